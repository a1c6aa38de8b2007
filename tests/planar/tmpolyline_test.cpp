// Smoothing, resampling, closing and thinning of polylines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/tmmath.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmpolyline.h"
#include "tests/foundation/log_capture.h"

namespace tmpolyline_test {

namespace {

constexpr double kDeg = kTmPi / 180;
constexpr double kAngle43 = 0.7504915783575618;
constexpr double kAngle64_5 = 1.1257373675363427;

tmlist<vector2_float64> List(const std::vector<vector2_float64>& points) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return list;
}

// Local input (not geodetic) with the tarmac row's curve settings unless told otherwise.
struct smoothing {
    double max_edge = 100.0;
    bool smooth = true;
    double corner_length = 25.0;
    double corner_angle = kAngle64_5;
    bool closed = false;
    double tolerance = 0.05;
    int32_t depth = 6;

    tmlist<vector2_float64> Run(const tmlist<vector2_float64>& points) const {
        return SmoothPolyline(points, false, {0, 0}, max_edge, smooth, corner_length, corner_angle, closed,
                              tolerance, depth);
    }
};

void ExpectPoints(const tmlist<vector2_float64>& actual, const std::vector<vector2_float64>& expected,
                  const std::string& name, double tolerance = 0) {
    ASSERT_EQ(actual.Count(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << name << " point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << name << " point " << i;
    }
}

TEST(SmoothPolyline, LongEdgesGetEvenlySpacedPoints) {
    struct Case {
        double length;
        std::vector<double> inserted;  // distances of the inserted points from the start
    };
    const Case cases[] = {
        {100, {}},                // not longer than max_edge
        {120, {}},                // not above 1.25 * max_edge
        {125, {}},                // exactly 1.25 * max_edge
        {199, {}},                // two pieces would be shorter, but m = trunc(1.99) = 1
        {250, {125}},             // m = 2
        {300, {100, 200}},        // m = 3
        {399.9, {133.3, 266.6}},  // m = 3, d = 133.3
    };
    for (const Case& c : cases) {
        // A straight two-point line along a diagonal, so both coordinates are interpolated.
        const vector2_float64 u = {0.6, 0.8};
        const vector2_float64 start = {10, -5};
        std::vector<vector2_float64> expected = {start};
        for (double d : c.inserted) expected.push_back(start + d * u);
        expected.push_back(start + c.length * u);
        const tmlist<vector2_float64> result = smoothing().Run(List({start, start + c.length * u}));
        ExpectPoints(result, expected, "length " + std::to_string(c.length), 1e-9);
    }
}

TEST(SmoothPolyline, ResamplingIsOffWithoutAPositiveMaximum) {
    for (double max_edge : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        smoothing s;
        s.max_edge = max_edge;
        ExpectPoints(s.Run(List({{0, 0}, {1000, 0}})), {{0, 0}, {1000, 0}},
                     "max edge " + std::to_string(max_edge));
    }
}

TEST(SmoothPolyline, ResamplingOfOneEdgeIsCapped) {
    smoothing s;
    s.max_edge = 1e-3;
    const tmlist<vector2_float64> result = s.Run(List({{0, 0}, {1e6, 0}}));
    ASSERT_EQ(result.Count(), static_cast<uint64_t>(kTmPolylineMaxPointsPerEdge) + 1);
    EXPECT_EQ(result.Capacity(), result.Count());
    EXPECT_DOUBLE_EQ(result[1].x, 10.0);
    EXPECT_EQ(result.Last().x, 1e6);
}

TEST(SmoothPolyline, SquareRingStaysSquare) {
    // 90-degree corners are sharper than 64.5 degrees: nothing is curved.
    const std::vector<vector2_float64> square = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    const std::vector<vector2_float64> ring = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
    smoothing s;
    s.closed = true;
    ExpectPoints(s.Run(List(square)), ring, "closed by the flag");
    ExpectPoints(s.Run(List(ring)), ring, "already closed");
    s.closed = false;
    ExpectPoints(s.Run(List(ring)), ring, "already closed, flag unset");
}

TEST(SmoothPolyline, RegularTwelveGonIsRounded) {
    // 10 m sides, 30-degree corners, every one gentler than 43 degrees: every side bows out towards the
    // circumscribed circle through the meeting point of its corners' bisector tangents.
    const double circumradius = 10 / (2 * TmSin(15 * kDeg));
    const double apothem = circumradius * TmCos(15 * kDeg);
    std::vector<vector2_float64> corners;
    for (int i = 0; i < 12; ++i)
        corners.push_back({circumradius * TmCos(i * 30 * kDeg), circumradius * TmSin(i * 30 * kDeg)});
    smoothing s;
    s.corner_angle = kAngle43;
    s.closed = true;
    const tmlist<vector2_float64> result = s.Run(List(corners));
    ASSERT_GT(result.Count(), 12u * 4);
    EXPECT_EQ(result[0], result.Last());
    // The corners stay on the outline, in order.
    uint64_t next = 0;
    for (const vector2_float64& p : result) {
        if (next < corners.size() && p == corners[next]) ++next;
    }
    EXPECT_EQ(next, corners.size());
    // Between the corners the outline lies outside the polygon and inside the circle; every side's middle
    // is at (5 (p0 + p3) + 6 ip) / 16 of the curve, 19.16 m from the centre.
    int bowed_sides = 0;
    for (int side = 0; side < 12; ++side) {
        const double middle = (side * 30 + 15) * kDeg;
        double farthest = 0;
        for (const vector2_float64& p : result) {
            const double r = Length(p);
            EXPECT_GE(r, apothem - 1e-9);
            EXPECT_LE(r, circumradius + 1e-9);
            // Points within 2 degrees of the side's middle direction.
            if (std::fabs(WrapToRange(TmAtan2(p.y, p.x) - middle, -kTmPi, kTmPi)) < 2 * kDeg)
                farthest = std::max(farthest, r);
        }
        if (std::fabs(farthest - (5 * 2 * apothem + 6 * circumradius / TmCos(15 * kDeg)) / 16) < 0.01)
            ++bowed_sides;
    }
    EXPECT_EQ(bowed_sides, 12);
}

TEST(SmoothPolyline, EndNearTheStartClosesTheRing) {
    const std::vector<vector2_float64> drawn = {{0, 0}, {30, 0}, {30, 30}, {0.03, 0.04}};  // 5 cm short
    const std::vector<vector2_float64> ring = {{0, 0}, {30, 0}, {30, 30}, {0, 0}};
    smoothing s;
    s.smooth = false;
    ExpectPoints(s.Run(List(drawn)), ring, "unsmoothed: the last point is the first");
    s.smooth = true;
    ExpectPoints(s.Run(List(drawn)), ring, "smoothed open line");
    s.closed = true;
    ExpectPoints(s.Run(List(drawn)), ring, "closed: no extra closing edge");
    // 10 cm is not close: the line stays open, and the flag adds the closing edge.
    const std::vector<vector2_float64> open = {{0, 0}, {30, 0}, {30, 30}, {0.06, 0.08}};
    ExpectPoints(s.Run(List(open)), {{0, 0}, {30, 0}, {30, 30}, {0.06, 0.08}, {0, 0}}, "closing edge");
    s.closed = false;
    ExpectPoints(s.Run(List(open)), open, "open");
}

TEST(SmoothPolyline, OpenLineEndsStayStraight) {
    // Three collinear points: nothing to curve; only the long edge is resampled.
    smoothing s;
    s.corner_angle = kAngle43;
    ExpectPoints(s.Run(List({{0, 0}, {10, 0}, {310, 0}})), {{0, 0}, {10, 0}, {110, 0}, {210, 0}, {310, 0}},
                 "collinear", 1e-12);
    // A gentle bend in an open line of two edges: each edge is first or last, so neither is curved.
    ExpectPoints(s.Run(List({{0, 0}, {10, 0}, {20, 1}})), {{0, 0}, {10, 0}, {20, 1}}, "two edges");
}

TEST(SmoothPolyline, EmptyResults) {
    smoothing s;
    EXPECT_TRUE(s.Run(List({})).IsEmpty());
    // One point is a ring of nothing: no segment.
    EXPECT_TRUE(s.Run(List({{5, 5}})).IsEmpty());
    // All within a millimetre of each other and not closed.
    EXPECT_TRUE(s.Run(List({{5, 5}, {5.0005, 5}, {5.0009, 5}})).IsEmpty());
    // Unsmoothed, the points come back as converted.
    s.smooth = false;
    ExpectPoints(s.Run(List({{5, 5}})), {{5, 5}}, "one point unsmoothed");
}

TEST(SmoothPolyline, PointsThatAreNotFiniteAreSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    smoothing s;
    ExpectPoints(s.Run(List({{nan, 0}, {0, 0}, {inf, 1}, {50, 0}, {1, -inf}})), {{0, 0}, {50, 0}}, "local");
    const tmlist<vector2_float64> geodetic =
        SmoothPolyline(List({{nan, 0}, {8 * kDeg, 47 * kDeg}, {0, inf}}), true, {8 * kDeg, 47 * kDeg}, 100,
                       true, 25, kAngle43, false, 0.05, 6);
    EXPECT_TRUE(geodetic.IsEmpty());  // a single point makes no segment
}

TEST(SmoothPolyline, GeodeticInputIsConvertedAboutTheReference) {
    const vector2_float64 reference = {-157.9 * kDeg, 21.3 * kDeg};
    tmlist<vector2_float64> points;
    for (int i = 0; i < 6; ++i) points.Add({(-157.9 + 0.0003 * i) * kDeg, (21.3 + 0.0002 * (i % 2)) * kDeg});
    const tmlist<vector2_float64> converted =
        SmoothPolyline(points, true, reference, 100, false, 25, kAngle43, false, 0.05, 6);
    const tmlist<vector2_float64> expected = GeodeticListToLocal(points, reference);
    ASSERT_EQ(converted.Count(), expected.Count());
    for (uint64_t i = 0; i < expected.Count(); ++i) EXPECT_EQ(converted[i], expected[i]) << i;
}

TEST(SmoothPolyline, FarPointsAndUnfittableCurvesAreReported) {
    struct Case {
        const char* name;
        std::vector<vector2_float64> points;
        double corner_angle;
        std::vector<std::string> prefixes;  // of the lines written, in order
    };
    const Case cases[] = {
        {"points beyond 10 km",
         {{5, 5}, {20000, 0}, {0, -10001}},
         kAngle43,
         {"index 0:  p = (20000.000000 0.000000)", "index 1:  p = (0.000000 -10001.000000)"}},
        // A triangle with corners of 90 and 160 degrees along its base, under an angle limit of 3 rad: the
        // bisector tangents meet beyond the base's length, so the base stays straight and is reported.
        {"tangents meeting too far away",
         {{0, 0}, {10, 0}, {0, 10 * TmTan(20 * kDeg)}},
         3.0,
         {"segment ip too far off (spline=(0.00 0.00) (0.00 0.00) (10.00 0.00) (10.00 0.00)) -> ip="}},
    };
    for (const Case& c : cases) {
        log_capture log;
        smoothing s;
        s.closed = true;
        s.corner_length = 100;
        s.corner_angle = c.corner_angle;
        const tmlist<vector2_float64> result = s.Run(List(c.points));
        EXPECT_FALSE(result.IsEmpty()) << c.name;
        const std::vector<std::string> messages = log.Messages();
        ASSERT_GE(messages.size(), c.prefixes.size()) << c.name;
        for (size_t i = 0; i < c.prefixes.size(); ++i)
            EXPECT_EQ(messages[i].substr(0, c.prefixes[i].size()), c.prefixes[i]) << c.name;
        for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    }
}

TEST(SmoothPolyline, CurvesFarFromTheOriginAreReported) {
    // A gently curved ring 20 km out: every far input point and every far curve control is mentioned.
    std::vector<vector2_float64> ring;
    for (int i = 0; i < 8; ++i)
        ring.push_back({20000 + 10 * TmCos(i * 45 * kDeg), 10 * TmSin(i * 45 * kDeg)});
    log_capture log;
    smoothing s;
    s.closed = true;
    s.corner_angle = kAngle64_5;
    s.Run(List(ring));
    int index_lines = 0;
    int control_lines = 0;
    for (const std::string& m : log.Messages()) {
        if (m.rfind("index ", 0) == 0) ++index_lines;
        if (m.rfind("sp = (", 0) == 0) ++control_lines;
    }
    EXPECT_EQ(index_lines, 8);
    EXPECT_EQ(control_lines, 8);
}

TEST(ThinPolyline, KeepsPointsFartherThanTheDistanceFromTheLastKept) {
    struct Case {
        const char* name;
        std::vector<vector2_float64> points;
        double distance;
        std::vector<vector2_float64> kept;
    };
    const Case cases[] = {
        {"close middle point", {{0, 0}, {0.01, 0}, {1, 0}}, 0.05, {{0, 0}, {1, 0}}},
        {"exactly the distance is not farther", {{0, 0}, {3, 4}, {6, 8}, {6, 8.5}}, 5, {{0, 0}, {6, 8}}},
        {"measured from the last kept, not the previous",
         {{0, 0}, {0.04, 0}, {0.08, 0}, {0.12, 0}},
         0.05,
         {{0, 0}, {0.08, 0}}},
        {"one point", {{2, 2}}, 10, {{2, 2}}},
        {"zero distance drops only repeats", {{1, 1}, {1, 1}, {2, 1}, {2, 1}}, 0, {{1, 1}, {2, 1}}},
        {"empty", {}, 1, {}},
    };
    for (const Case& c : cases) ExpectPoints(ThinPolyline(List(c.points), c.distance), c.kept, c.name);
}

TEST(CopyPointList, CopiesAndSelfCopyKeepsTheList) {
    tmlist<vector2_float64> source = List({{1, 2}, {3, 4}});
    tmlist<vector2_float64> destination = List({{9, 9}, {9, 9}, {9, 9}});
    CopyPointList(destination, source);
    ExpectPoints(destination, {{1, 2}, {3, 4}}, "copy");
    CopyPointList(source, source);
    ExpectPoints(source, {{1, 2}, {3, 4}}, "self");
}

// Simplification to a tolerance: points within it of the course between their kept neighbours go, the ends
// and every point that bends the course by more stay, in order; a ring keeps its closing point.
TEST(SimplifyPolyline, KeepsTheCourseWithinTheTolerance) {
    struct Case {
        const char* what;
        std::vector<vector2_float64> points;
        std::vector<vector2_float64> kept;
    };
    const Case kCases[] = {
        {"straight with points along it", {{0, 0}, {1, 0.1}, {2, -0.1}, {3, 0}}, {{0, 0}, {3, 0}}},
        {"a corner", {{0, 0}, {5, 0.2}, {10, 0}, {10, 5}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
        {"a bend just beyond the tolerance", {{0, 0}, {5, 0.6}, {10, 0}}, {{0, 0}, {5, 0.6}, {10, 0}}},
        {"a closed ring",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"a spike back to the start", {{0, 0}, {10, 0}, {0, 0.2}}, {{0, 0}, {10, 0}, {0, 0.2}}},
        {"two points", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : kCases) {
        ExpectPoints(SimplifyPolyline(c.points, 0.5), c.kept, c.what);
    }
}

// On random courses every point dropped lies within the tolerance of the simplified course's piece that
// spans it, and the kept points are the input's, in order.
TEST(SimplifyPolyline, DroppedPointsLieWithinTheTolerance) {
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 1);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<vector2_float64> points = {{0, 0}};
        const int n = 2 + static_cast<int>(random() % 300);
        for (int i = 1; i < n; ++i)
            points.push_back(points.back() + vector2_float64{1 + step(random), step(random)});
        const double tolerance = 0.25 * (1 + trial % 4);
        const tmlist<vector2_float64> kept = SimplifyPolyline(points, tolerance);
        ASSERT_GE(kept.Count(), 2u);
        size_t at = 0;  // the input index of the last kept point
        for (uint64_t k = 1; k < kept.Count(); ++k) {
            size_t next = at + 1;
            while (next < points.size() && !(points[next] == kept[k])) ++next;
            ASSERT_LT(next, points.size()) << "kept points are the input's, in order";
            const vector2_float64 a = points[at], b = points[next];
            for (size_t i = at + 1; i < next; ++i) {
                const vector2_float64 d = points[i] - a, along = b - a;
                const double t = std::clamp(Dot(d, along) / LengthSquared(along), 0.0, 1.0);
                EXPECT_LE(Length(d - t * along), tolerance + 1e-12) << "trial " << trial << " point " << i;
            }
            at = next;
        }
        EXPECT_EQ(at, points.size() - 1);
    }
}

}  // namespace

}  // namespace tmpolyline_test
