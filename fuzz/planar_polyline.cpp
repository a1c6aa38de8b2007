// Placement outlines through the toolkit's plane geometry: polyline smoothing, thinning and simplification,
// convex hulls, ring areas, the exact predicates and where a ring meets itself. TAP points arrive finite and
// in range (|longitude| <= 2 pi, |latitude|
// <= pi radians); local outlines stay within 10,000 km. Invariants: no crash or hang, every point produced is
// finite, resampled edges stay below twice the maximum edge (short of the per-edge cap), thinning keeps its
// spacing, hulls are closed convex rings around every input point with a finite area; the orientation of
// consecutive points and whether consecutive edges meet agree with rational arithmetic; a simplified
// course keeps input points in order with every dropped one within the tolerance; a ring's places where it
// meets itself (exactly and within a snap) are found exactly when RingCrossesItself says it meets itself,
// each on a point of the ring or at its share of the edge it names.
//
// Input: fuzz/planar_polyline_input.h (the same form as fuzz/generation_runway_grid.cpp).

#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <cstdint>
#include <vector>

#include "planar/tmconvex_hull.h"
#include "planar/tmplanar_predicates.h"
#include "planar/tmpolyline.h"
#include "planar/tmring_crossing.h"
#include "planar_polyline_input.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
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
    ConvexHull(points, ring);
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
    Check(std::isfinite(TwiceSignedArea(ring.Span())));
}

int RationalOrientation(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    using rational = boost::multiprecision::cpp_rational;
    const rational det = (rational(b.x) - rational(a.x)) * (rational(c.y) - rational(a.y)) -
                         (rational(b.y) - rational(a.y)) * (rational(c.x) - rational(a.x));
    return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

// Every three consecutive points: the orientation against rational arithmetic; edges i and i + 2, when
// far from parallel, meet exactly when their ends lie on both sides of (or on) each other's lines.
void CheckPredicates(const tmlist<vector2_float64>& points) {
    for (uint64_t i = 0; i + 2 < points.Count(); ++i) {
        const vector2_float64& a = points[i];
        const vector2_float64& b = points[i + 1];
        const vector2_float64& c = points[i + 2];
        const int expected = RationalOrientation(a, b, c);
        Check(Orientation(a, b, c) == expected && Orientation(c, a, b) == expected &&
              Orientation(b, a, c) == -expected);
        if (i + 3 >= points.Count()) continue;
        const vector2_float64& d = points[i + 3];
        const double rxs = Cross(b - a, d - c);
        if (rxs * rxs <= LengthSquared(b - a) * LengthSquared(d - c) * 1e-5) continue;
        const bool meet = RationalOrientation(a, b, c) * RationalOrientation(a, b, d) <= 0 &&
                          RationalOrientation(c, d, a) * RationalOrientation(c, d, b) <= 0;
        Check(IntersectSegments(a, b, c, d).count == (meet ? 1u : 0u));
    }
}

void CheckSimplification(const tmlist<vector2_float64>& points, double tolerance) {
    const tmlist<vector2_float64> kept = SimplifyPolyline(points.Span(), tolerance);
    if (points.Count() < 3) {
        Check(kept.Count() == points.Count());
        return;
    }
    Check(kept.Count() >= 2 && kept[0] == points[0] && kept.Last() == points.Last());
    uint64_t at = 0;
    for (uint64_t k = 1; k < kept.Count(); ++k) {
        uint64_t next = at + 1;
        while (next < points.Count() && !(points[next] == kept[k])) ++next;
        Check(next < points.Count());
        const vector2_float64 a = points[at];
        const vector2_float64 along = points[next] - a;
        const double length2 = LengthSquared(along);
        for (uint64_t i = at + 1; i < next; ++i) {
            const vector2_float64 d = points[i] - a;
            const double t = length2 > 0 ? std::fmin(1.0, std::fmax(0.0, Dot(d, along) / length2)) : 0.0;
            Check(Length(d - t * along) <= tolerance * (1 + 1e-9) + 1e-9);
        }
        at = next;
    }
}

void CheckRingContacts(const tmlist<vector2_float64>& points, double snap) {
    const bool crosses = RingCrossesItself(points.Span());
    for (const double s : {0.0, snap}) {
        const std::vector<tmring_contact> contacts = RingContacts(points.Span(), s);
        Check(contacts.empty() == !crosses);
        for (const tmring_contact& contact : contacts) {
            Check(IsFinite(contact.point));
            if (contact.form != tmring_contact_form::kEdgesCross) {
                Check(contact.corner < points.Count() && points[contact.corner] == contact.point);
                // Another visit of the place is that point again; an edge through it is an edge of the ring.
                Check(contact.other_corner == kTmRingNone ||
                      (contact.other_corner < points.Count() && contact.other_corner != contact.corner &&
                       points[contact.other_corner] == contact.point));
                Check((contact.other_start == kTmRingNone) == (contact.other_end == kTmRingNone));
                Check(contact.other_start == kTmRingNone ||
                      (contact.other_start < points.Count() && contact.other_end < points.Count()));
                continue;
            }
            Check(contact.edge_start < points.Count() && contact.edge_end < points.Count());
            Check(contact.other_start < points.Count() && contact.other_end < points.Count());
            Check(contact.other_start != contact.edge_start);
            Check(contact.along >= 0 && contact.along <= 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmfuzz_polyline_input in;
    if (!TmFuzzReadPolylineInput(data, size, in)) return 0;
    CheckSmoothing(in.points, in.geodetic, in.reference, in.max_edge, in.smooth, in.corner_length,
                   in.corner_angle, in.closed, in.tolerance, in.depth);
    CheckThinning(in.points, in.thin);
    CheckHull(in.points);
    CheckPredicates(in.points);
    CheckSimplification(in.points, in.thin);
    CheckRingContacts(in.points, in.tolerance);
    return 0;
}
