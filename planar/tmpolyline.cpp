#include "planar/tmpolyline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/tmcurves.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmplanar_predicates.h"

namespace {

constexpr tmhashname kPolylineChannel = "tap_create_helper";

// Squared distance from the origin above which a point is worth a word: 10 km in metres, and nothing a
// longitude/latitude in radians can reach.
constexpr double kFarSquared = 1e8;
// Pairs closer than 1 mm make no segment.
constexpr double kMinSegmentSquared = 1e-6;

vector2_float64 Normalised(const vector2_float64& v) {
    const double length = Length(v);
    return length > 0 ? v * (1 / length) : vector2_float64{};
}

// The input in local metres, without points that are not finite (before or after conversion).
tmlist<vector2_float64> ConvertPoints(const tmlist<vector2_float64>& points, bool geodetic,
                                      const vector2_float64& reference) {
    tmlist<vector2_float64> converted;
    converted.Reserve(points.Count());
    int32_t far_count = 0;
    for (const vector2_float64& p : points) {
        if (!IsFinite(p)) continue;
        if (p.x * p.x + p.y * p.y > kFarSquared)
            tmsyslog::Info(kPolylineChannel, "index %d:  p = %f\n", far_count++, p);
        const vector2_float64 local = geodetic ? GeodeticToLocal(reference, p) : p;
        if (IsFinite(local)) converted.Add(local);
    }
    return converted;
}

// Unit direction and length of a straight segment.
struct segment_axis {
    vector2_float64 u;
    double length = 0;
};
segment_axis AxisOf(const tmbezier_segment& s) {
    const vector2_float64 d = s.p3 - s.p0;
    const double length = Length(d);
    return {d * (1 / length), length};
}

// Bends segment j of the straight segments where the corners at both of its ends are gentle enough. The
// tangents come from the neighbours' straight end points, so the order segments are bent in does not
// matter.
tmbezier_segment BendSegment(const tmlist<tmbezier_segment>& straight, uint64_t j, bool ring,
                             double corner_length, double cos_corner) {
    const uint64_t n = straight.Count();
    tmbezier_segment s = straight[j];
    const segment_axis axis = AxisOf(s);
    const vector2_float64 u = axis.u;
    const double length = axis.length;

    bool start_smooth = false;
    double k0 = 0;
    vector2_float64 t0;
    if ((j > 0 || ring) && length < corner_length) {
        const segment_axis previous = AxisOf(straight[j > 0 ? j - 1 : n - 1]);
        if (previous.length > 0.001 && Dot(u, previous.u) > cos_corner) {
            const vector2_float64 q = previous.u;
            start_smooth = true;
            k0 = Cross(q, u);
            t0 = Normalised(q + u);
        }
    }
    bool end_smooth = false;
    double k1 = 0;
    vector2_float64 t1;
    if ((j + 1 < n || ring) && length < corner_length) {
        const segment_axis next = AxisOf(straight[j + 1 < n ? j + 1 : 0]);
        if (next.length > 0.001 && Dot(u, next.u) > cos_corner) {
            const vector2_float64 r = next.u;
            end_smooth = true;
            k1 = Cross(u, r);
            t1 = Normalised(u + r);
        }
    }
    if (!start_smooth || !end_smooth) return s;

    if (k0 * k1 < 0) {
        // An S bend: the controls follow the two tangents a quarter of the way in.
        s.c1 = s.p0 + (0.25 * length) * t0;
        s.c2 = s.p3 - (0.25 * length) * t1;
        return s;
    }
    if (Dot(t0, t1) >= 0.999) return s;
    // A bend one way: the controls lie halfway to where the two tangents meet.
    vector2_float64 ip;
    if (!LineIntersection(s.p0, s.p0 + t0, s.p3 + t1, s.p3, ip)) return s;
    const double p0ip = Length(s.p0 - ip);
    const double p3ip = Length(s.p3 - ip);
    if (p0ip <= 1.001 * length && p3ip <= 1.001 * length) {
        s.c1 = Midpoint(s.p0, ip);
        s.c2 = Midpoint(ip, s.p3);
        return s;
    }
    tmsyslog::Info(kPolylineChannel,
                   "segment ip too far off (spline=%.2f %.2f %.2f %.2f) -> ip=%.2f  p0ip=%.2f  p3ip=%.2f  "
                   "snorm=%.2f\n",
                   s.p0, s.c1, s.c2, s.p3, ip, p0ip, p3ip, length);
    return s;
}

// Pieces the edge a-b is cut into so that none is longer than max_edge: 1 unless the edge exceeds
// 1.25 * max_edge; capped.
double PiecesOf(double length, double max_edge) {
    if (!(max_edge > 0) || !(length > 1.25 * max_edge) || !(length <= std::numeric_limits<double>::max()))
        return 1;
    const double m = std::trunc(length / max_edge);
    return m <= kTmPolylineMaxPointsPerEdge ? m : kTmPolylineMaxPointsPerEdge;
}

// Every edge longer than 1.25 * max_edge gets evenly spaced points; the storage is exactly the result.
tmlist<vector2_float64> Resample(const tmlist<vector2_float64>& flat, double max_edge) {
    tmlist<vector2_float64> result;
    if (flat.IsEmpty()) return result;
    uint64_t total = 1;
    for (uint64_t i = 0; i + 1 < flat.Count(); ++i)
        total += static_cast<uint64_t>(PiecesOf(Length(flat[i + 1] - flat[i]), max_edge));
    result.Reserve(total);
    for (uint64_t i = 0; i + 1 < flat.Count(); ++i) {
        const vector2_float64 a = flat[i];
        const vector2_float64 edge = flat[i + 1] - a;
        result.Add(a);
        const double length = Length(edge);
        const double m = PiecesOf(length, max_edge);
        const double spacing = length / m;
        for (double k = 1; k < m; ++k) result.Add(a + (k * spacing / length) * edge);
    }
    result.Add(flat.Last());
    return result;
}

}  // namespace

tmlist<vector2_float64> SmoothPolyline(const tmlist<vector2_float64>& points, bool geodetic,
                                       const vector2_float64& reference, double max_edge, bool smooth,
                                       double corner_length, double corner_angle, bool closed,
                                       double tolerance, int32_t depth) {
    tmlist<vector2_float64> converted = ConvertPoints(points, geodetic, reference);
    if (converted.IsEmpty()) return converted;

    bool already_closed = false;
    if (Length(converted.Last() - converted[0]) < kTmPolylineCloseDistance) {
        converted.Last() = converted[0];
        already_closed = true;
    }
    if (!smooth) return converted;
    const bool ring = closed || already_closed;

    tmlist<tmbezier_segment> straight;
    for (uint64_t i = 1; i < converted.Count(); ++i) {
        const vector2_float64 a = converted[i - 1];
        const vector2_float64 b = converted[i];
        if (LengthSquared(b - a) > kMinSegmentSquared) straight.Add({a, a, b, b});
    }
    if (closed && !already_closed)
        straight.Add({converted.Last(), converted.Last(), converted[0], converted[0]});
    if (straight.IsEmpty()) return {};

    const double cos_corner = TmCos(corner_angle);
    tmlist<tmbezier_segment> segments;
    segments.Reserve(straight.Count());
    for (uint64_t j = 0; j < straight.Count(); ++j) {
        const tmbezier_segment& s = segments.Add(BendSegment(straight, j, ring, corner_length, cos_corner));
        if (s.c2.x * s.c2.x + s.c2.y * s.c2.y > kFarSquared)
            tmsyslog::Info(kPolylineChannel, "sp = %f %f %f %f\n", s.p0, s.c1, s.c2, s.p3);
    }
    return Resample(FlattenBezierPath(segments, tolerance, depth), max_edge);
}

tmlist<vector2_float64> ThinPolyline(const tmlist<vector2_float64>& points, double min_distance) {
    tmlist<vector2_float64> kept;
    if (points.IsEmpty()) return kept;
    const double limit = min_distance * min_distance;
    kept.Add(points[0]);
    for (const vector2_float64& p : points) {
        if (LengthSquared(p - kept.Last()) > limit) kept.Add(p);
    }
    return kept;
}

tmlist<vector2_float64> SimplifyPolyline(std::span<const vector2_float64> points, double tolerance) {
    tmlist<vector2_float64> kept;
    const size_t n = points.size();
    if (n < 3) {
        for (const vector2_float64& p : points) kept.Add(p);
        return kept;
    }
    // Pieces [first, last] still to split, last-in first-out, so that points are marked in order.
    std::vector<uint8_t> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<size_t, size_t>> pieces = {{0, n - 1}};
    const double limit = tolerance * tolerance;
    while (!pieces.empty()) {
        const auto [first, last] = pieces.back();
        pieces.pop_back();
        const vector2_float64& a = points[first];
        const vector2_float64 along = points[last] - a;
        const double length2 = LengthSquared(along);
        size_t farthest = first;
        double farthest2 = limit;
        for (size_t i = first + 1; i < last; ++i) {
            const vector2_float64 d = points[i] - a;
            // Squared distance to the segment (to a, for a segment of no length).
            double distance2 = LengthSquared(d);
            if (length2 > 0) {
                const double t = std::clamp(Dot(d, along) / length2, 0.0, 1.0);
                distance2 = LengthSquared(d - t * along);
            }
            if (distance2 > farthest2) {
                farthest2 = distance2;
                farthest = i;
            }
        }
        if (farthest == first) continue;
        keep[farthest] = 1;
        pieces.push_back({farthest, last});
        pieces.push_back({first, farthest});
    }
    for (size_t i = 0; i < n; ++i) {
        if (keep[i]) kept.Add(points[i]);
    }
    return kept;
}
