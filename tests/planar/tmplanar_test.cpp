// Convex hull rings, ring areas and line intersections.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "planar/tmplanar.h"

namespace {

// Builds a tmlist from a braced vector so each case can be written inline. The points keep the
// order they are given in.
tmlist<vector2_float64> List(const std::vector<vector2_float64>& points) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return list;
}

// Coordinates are compared exactly, so an output ring must reproduce the input values bit for bit.
// The count check is an ASSERT so the loop never indexes past the end of actual.
void ExpectPoints(const tmlist<vector2_float64>& actual, const std::vector<vector2_float64>& expected,
                  const char* name) {
    ASSERT_EQ(actual.Count(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << name << " point " << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << name << " point " << i;
    }
}

// NaN and infinity feed the cases that check points with non-finite coordinates are left out of
// the hull.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ConvexHull, RingsAreClockwiseClosedAndStartAtTheLowestLeftPoint) {
    struct Case {
        const char* name;
        std::vector<vector2_float64> points;
        std::vector<vector2_float64> ring;
    };
    // Degenerate inputs still give four-point rings. Collinear or two-point input yields the two
    // ends, then the first point twice, e.g. (0,0),(2,2),(0,0),(0,0); one point is repeated four
    // times. Empty or all non-finite input yields an empty ring.
    const Case cases[] = {
        {"square with its centre",
         {{1, 1}, {0, 0}, {0.5, 0.5}, {1, 0}, {0, 1}},
         {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"three points on a line", {{1, 1}, {2, 2}, {0, 0}}, {{0, 0}, {2, 2}, {0, 0}, {0, 0}}},
        {"vertical line: lowest end first", {{0, 1}, {0, 2}, {0, 0}}, {{0, 0}, {0, 2}, {0, 0}, {0, 0}}},
        {"one point", {{3, -4}}, {{3, -4}, {3, -4}, {3, -4}, {3, -4}}},
        {"one point repeated", {{3, -4}, {3, -4}, {3, -4}}, {{3, -4}, {3, -4}, {3, -4}, {3, -4}}},
        {"two points", {{5, 1}, {-2, 3}}, {{-2, 3}, {5, 1}, {-2, 3}, {-2, 3}}},
        {"edge midpoints are not corners",
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},
         {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}},
        {"triangle given counter-clockwise", {{0, 0}, {4, 0}, {0, 3}}, {{0, 0}, {0, 3}, {4, 0}, {0, 0}}},
        {"empty", {}, {}},
        {"points that are not finite are left out",
         {{kNaN, 0}, {0, 0}, {1, kInf}, {1, 0}, {-kInf, 5}, {0, 1}},
         {{0, 0}, {0, 1}, {1, 0}, {0, 0}}},
        {"only points that are not finite", {{kNaN, kNaN}, {kInf, 0}}, {}},
    };
    for (const Case& c : cases) {
        // Prefilling two (9,9) points shows that ConvexHull clears the output rather than
        // appending to it.
        tmlist<vector2_float64> ring = List({{9, 9}, {9, 9}});  // stale content is dropped
        // Every case expects true, including empty and all non-finite input, so the return value
        // does not signal an empty hull.
        EXPECT_TRUE(ConvexHull(List(c.points), ring)) << c.name;
        ExpectPoints(ring, c.ring, c.name);
    }
}

// With 64 reserved and a four-point result, neither the buffer pointer nor the capacity may
// change, so the hull is written into the ring's existing storage.
TEST(ConvexHull, KeepsTheRingsStorage) {
    tmlist<vector2_float64> ring;
    ring.Reserve(64);
    const vector2_float64* storage = ring.data;
    ConvexHull(List({{0, 0}, {1, 0}, {0, 1}}), ring);
    EXPECT_EQ(ring.data, storage);
    EXPECT_EQ(ring.Capacity(), 64u);
}

TEST(ConvexHull, HullOfACloudEnclosesEveryPointAndIsConvex) {
    // A deterministic scatter: the ring must turn one way only and keep every point on its inner side.
    tmlist<vector2_float64> cloud;
    // 500 points on a spiral: the angle grows by the golden angle in radians and the radius by
    // sqrt(i). The 0.25*(i%7) x shift and the 0.6 y squash break the symmetry, giving the hull
    // many uneven corners.
    for (int i = 0; i < 500; ++i) {
        const double a = i * 2.399963;  // golden angle
        const double r = std::sqrt(i) * 3.0;
        cloud.Add({r * std::cos(a) + 0.25 * (i % 7), r * std::sin(a) * 0.6});
    }
    tmlist<vector2_float64> ring;
    ConvexHull(cloud, ring);
    // The smallest proper hull here is a triangle plus its repeated start, so four points.
    ASSERT_GE(ring.Count(), 4u);
    EXPECT_EQ(ring[0], ring.Last());
    // The bound i + 1 < Count visits every edge, the closing one included, because the last point
    // repeats the first.
    for (uint64_t i = 0; i + 1 < ring.Count(); ++i) {
        const vector2_float64 a = ring[i];
        const vector2_float64 b = ring[i + 1];
        for (const vector2_float64& p : cloud) {
            // Clockwise ring: every point lies right of (or on) each edge.
            const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            // A positive cross product means the point is left of the edge. The 1e-9 slack lets
            // points lying on an edge pass despite rounding.
            ASSERT_LE(cross, 1e-9) << "edge " << i;
        }
    }
}

TEST(PolygonArea, AreaOfClosedRingsIsPositiveWhateverTheirTurn) {
    struct Case {
        const char* name;
        std::vector<vector2_float64> ring;
        double area;
    };
    const Case cases[] = {
        {"unit square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, 1.0},
        {"unit square counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 1.0},
        {"three points", {{0, 0}, {4, 0}, {0, 3}}, 0.0},
        {"closed triangle", {{0, 0}, {4, 0}, {0, 3}, {0, 0}}, 6.0},
        // A 4 x 3 rectangle without its closing edge from (1,4) back to (1,1): 15, not 12.
        {"ring that does not repeat its first point", {{1, 1}, {5, 1}, {5, 4}, {1, 4}}, 15.0},
        {"empty", {}, 0.0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows PolygonArea writes a value even for empty input, where 0 is
        // expected.
        double area = -1;
        EXPECT_TRUE(PolygonArea(List(c.ring), area)) << c.name;
        EXPECT_DOUBLE_EQ(area, c.area) << c.name;
    }
}

TEST(LineIntersection, MeetingPointsOfInfiniteLines) {
    struct Case {
        const char* name;
        vector2_float64 p1, p2, p3, p4;
        bool meets;
        vector2_float64 point;
    };
    const Case cases[] = {
        {"diagonals of the unit square", {0, 0}, {1, 1}, {0, 1}, {1, 0}, true, {0.5, 0.5}},
        {"outside both segments", {0, 0}, {1, 0}, {5, 1}, {5, 2}, true, {5, 0}},
        {"parallel lines", {0, 0}, {1, 1}, {0, 1}, {1, 2}, false, {0, 0}},
        {"one line twice", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false, {0, 0}},
        {"a line of one point", {1, 1}, {1, 1}, {0, 1}, {1, 0}, false, {0, 0}},
        {"NaN coordinates", {kNaN, 0}, {1, 1}, {0, 1}, {1, 0}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        // Presetting (7,7) shows that on failure the result is reset to (0,0), not left untouched.
        vector2_float64 result{7, 7};
        // Parallel lines, one line given twice, a line through one repeated point and NaN
        // coordinates all return false.
        EXPECT_EQ(LineIntersection(c.p1, c.p2, c.p3, c.p4, result), c.meets) << c.name;
        EXPECT_DOUBLE_EQ(result.x, c.point.x) << c.name;
        EXPECT_DOUBLE_EQ(result.y, c.point.y) << c.name;
    }
}

TEST(LineIntersection, NearlyParallelLinesMeetFarAwayOrNotAtAll) {
    vector2_float64 result;
    // A tiny angle: the point is far but finite.
    EXPECT_TRUE(LineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1 - 1e-9}, result));
    // y = 0 and y = 1 - 1e-9·x meet where 1e-9·x = 1, so x = 1e9. The 1e3 tolerance absorbs
    // rounding in the tiny slope.
    EXPECT_NEAR(result.x, 1e9, 1e3);
    // So close to parallel that the point overflows: written, but not a meeting point.
    EXPECT_FALSE(LineIntersection({0, 0}, {1e300, 0}, {0, 1e300}, {1e300, 1e300 * (1 - 1e-15)}, result));
}

}  // namespace
