// Placement outlines and runways through the generators' geometry floor: polyline smoothing and thinning,
// convex hulls and ring areas, runway layouts and decal grids. TAP points arrive finite and in range
// (|longitude| <= 2 pi, |latitude| <= pi radians); local outlines stay within 10,000 km. Invariants: no
// crash or hang, every point produced is finite, resampled edges stay below twice the maximum edge (short of
// the per-edge cap), thinning keeps its spacing, hulls are closed convex rings around every input point,
// layouts and grids hold only finite points and valid triangles.
//
// Input: byte 0 holds the switches (bit 0 geodetic, bit 1 smooth, bit 2 closed); bytes 1-8 the settings
// (max edge, corner length, corner angle, tolerance, depth, thinning distance, grid cell, runway width);
// then up to 253 4-byte points, two 16-bit values each, scaled into the range of the switch. Settings stay
// near what the generators pass, so that one input cannot ask for millions of points.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_decal.h"
#include "generation/tmairport_pd_runway_layout.h"
#include "planar/tmplanar.h"
#include "planar/tmpolyline.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool IsFinite(const vector2_float64& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A 16-bit value scaled onto [-range, range].
double Scaled(const uint8_t* bytes, double range) {
    uint16_t v = 0;
    std::memcpy(&v, bytes, 2);
    return (v / 32767.5 - 1.0) * range;
}

void CheckSmoothing(const tmlist<vector2_float64>& points, bool geodetic, const vector2_float64& reference,
                    double max_edge, bool smooth, double corner_length, double corner_angle, bool closed,
                    double tolerance, int32_t depth) {
    const tmlist<vector2_float64> result = SmoothPolyline(
        points, geodetic, reference, max_edge, smooth, corner_length, corner_angle, closed, tolerance, depth);
    if (!smooth) Check(result.Count() <= points.Count());
    vector2_float64 low = {1e300, 1e300};
    vector2_float64 high = {-1e300, -1e300};
    for (const vector2_float64& p : result) {
        Check(IsFinite(p));
        low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y)};
        high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y)};
    }
    // Every piece of a resampled edge is shorter than two maximum edges, unless the edge needed more than
    // the capped number of pieces (it cannot be longer than the result's extent).
    if (smooth && max_edge > 0 && !result.IsEmpty() &&
        Length(high - low) < max_edge * kTmPolylineMaxPointsPerEdge) {
        for (uint64_t i = 0; i + 1 < result.Count(); ++i)
            Check(Length(result[i + 1] - result[i]) <= 2 * max_edge * (1 + 1e-9));
    }
}

void CheckThinning(const tmlist<vector2_float64>& points, double distance) {
    const tmlist<vector2_float64> kept = ThinPolyline(points, distance);
    Check(kept.Count() <= points.Count() + (points.IsEmpty() ? 0 : 1));
    for (uint64_t i = 1; i < kept.Count(); ++i)
        Check(LengthSquared(kept[i] - kept[i - 1]) > distance * distance);
}

void CheckHull(const tmlist<vector2_float64>& points) {
    tmlist<vector2_float64> ring;
    Check(ConvexHull(points, ring));
    if (ring.IsEmpty()) {
        Check(points.IsEmpty());
        return;
    }
    Check(ring.Count() >= 4 && ring[0] == ring.Last());
    double extent = 0;
    for (const vector2_float64& p : points)
        extent = std::fmax(extent, std::fmax(std::fabs(p.x), std::fabs(p.y)));
    for (uint64_t i = 0; i + 1 < ring.Count(); ++i) {
        const vector2_float64 a = ring[i];
        const vector2_float64 b = ring[i + 1];
        for (const vector2_float64& p : points) {
            const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            Check(cross <= 1e-9 * extent * extent + 1e-300);
        }
    }
    double area = -1;
    Check(PolygonArea(ring, area) && area >= 0 && std::isfinite(area));
    Check(std::isfinite(PolygonTwiceArea(ring)));
}

void CheckRunway(const tmlist<vector2_float64>& points, const vector2_float64& reference, double width,
                 double spacing) {
    if (points.Count() < 2) return;
    tmlist<tm_airport_pd_rwy_pair> pairs;
    tm_airport_pd_rwy_pair& pair = *pairs.AddDefault();
    pair.runway_pair[0].threshold = points[0];
    pair.runway_pair[1].threshold = points[1];
    pair.runway_pair[0].xtension = points.Count() > 2 ? points[2].x * 1e3 : 0;
    pair.runway_pair[1].xtension = points.Count() > 2 ? points[2].y * 1e3 : 0;
    pair.width = width;
    const tmlist<tmairport_pd_runway_layout> layouts = BuildRunwayLayout(reference, pairs, spacing);
    for (const tmairport_pd_runway_layout& l : layouts) {
        for (const vector2_float64& p : l.corners) Check(IsFinite(p));
        Check(!l.edge_points.IsEmpty() && l.edge_points.Count() <= 2 * kTmRunwayMaxEdgePoints);
        for (const vector2_float64& p : l.edge_points) Check(IsFinite(p));
        Check(std::isfinite(l.threshold_stripe_length) && l.threshold_distance > 0);
    }
}

void CheckGrid(const tmlist<vector2_float64>& points, double cell) {
    if (points.Count() < 3) return;
    // Decal-sized edges (up to about 700 m): a few thousand points at the smallest cell.
    const tmmesh2d mesh = BuildDecalGrid(points[0], 0.25 * points[1], 0.25 * points[2], cell);
    Check(mesh.points.Count() <= kTmDecalGridMaxPoints && mesh.indices.Count() % 3 == 0);
    for (const vector2_float64& p : mesh.points) Check(IsFinite(p));
    for (const uint32_t i : mesh.indices) Check(i < mesh.points.Count());
    tmairport_pd_decal decal;
    decal.SetPlacement(points[0], {0.6, 0.8}, points[1].x, points[1].y);
    Check(IsFinite(decal.MapToUv(points[2], {0.5, 0.5}, {1, 1})));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The smoothing reports far points; the lines are not what is checked.
    tmsyslog::SetFilePath("/dev/null");
    tmsyslog::SetEchoStream(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > 1024) return 0;
    const bool geodetic = data[0] & 1;
    const bool smooth = data[0] & 2;
    const bool closed = data[0] & 4;
    const double max_edge = data[1] < 5 ? -data[1] : data[1] * 2.0;  // 0, -1 .. -4, 10 .. 510 m
    const double corner_length = data[2] * 0.5;                      // 0 .. 127.5 m
    const double corner_angle = data[3] * (kTmPi / 128);             // 0 .. 2 pi
    const double tolerance = data[4] == 0 ? 0 : 1.0 / data[4];       // 0, 1 m .. 4 mm
    const int32_t depth = data[5] % 9;                               // 0 .. 8 halvings
    const double thin = data[6] * 0.05;                              // 0 .. 12.75 m
    const double cell = data[7] == 255 ? 0 : 10.0 + data[7];         // 0, 10 .. 264 m
    const double width = data[8] - 10.0;                             // -10 .. 245 m
    const vector2_float64 reference = geodetic ? vector2_float64{0.3, -0.2} : vector2_float64{0, 0};

    tmlist<vector2_float64> points;
    for (size_t at = 9; at + 4 <= size; at += 4) {
        if (geodetic) {
            // Near the reference (about +-60 km), so that smoothing and resampling have work to do.
            points.Add({reference.x + Scaled(data + at, 0.01), reference.y + Scaled(data + at + 2, 0.01)});
        } else {
            // Up to 2 km, or along x up to 1,000 km when the maximum edge is long.
            points.Add({Scaled(data + at, data[1] < 128 ? 2000.0 : 1e6), Scaled(data + at + 2, 2000.0)});
        }
    }
    CheckSmoothing(points, geodetic, reference, max_edge, smooth, corner_length, corner_angle, closed,
                   tolerance, depth);
    CheckThinning(points, thin);
    CheckHull(points);
    if (geodetic) {
        CheckRunway(points, reference, width, cell);
    } else if (data[1] < 128) {
        CheckGrid(points, cell);
    }
    return 0;
}
