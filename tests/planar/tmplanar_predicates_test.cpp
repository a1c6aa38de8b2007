// The plane predicates: exact orientation (against rational arithmetic), the even-odd edge test, twice
// signed areas of triangles and rings, line and segment intersections.

#include "planar/tmplanar_predicates.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tmplanar_predicates_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The orientation in rational arithmetic: the reference the exact predicate is held to.
int RationalOrientation(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    using rational = boost::multiprecision::cpp_rational;
    const rational det = (rational(b.x) - rational(a.x)) * (rational(c.y) - rational(a.y)) -
                         (rational(b.y) - rational(a.y)) * (rational(c.x) - rational(a.x));
    return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

int SignOf(double value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

TEST(Orientation, SignsOfTurnsLinesAndRepeatedPoints) {
    struct Case {
        const char* name;
        vector2_float64 a, b, c;
        int sign;
    };
    const Case cases[] = {
        {"counterclockwise", {0, 0}, {1, 0}, {0, 1}, 1},
        {"clockwise", {0, 0}, {0, 1}, {1, 0}, -1},
        {"on one line", {0, 0}, {1, 1}, {3, 3}, 0},
        {"on one line, c between", {-2, 4}, {6, -4}, {1, 1}, 0},
        {"two points the same", {5, 5}, {5, 5}, {1, 2}, 0},
        {"far from the origin", {1e15, 1e15}, {1e15 + 1, 1e15}, {1e15, 1e15 + 1}, 1},
        {"tiny coordinates", {0, 0}, {1e-130, 0}, {0, 1e-130}, 1},
        {"NaN", {kNaN, 0}, {1, 0}, {0, 1}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Orientation(c.a, c.b, c.c), c.sign) << c.name;
}

TEST(Orientation, AgreesWithRationalArithmeticWhereDoublesDoNot) {
    // Points a hair's breadth off the line through b and c (the grid of every representable point near
    // (0.5, 0.5)), then random near-collinear triples far from the origin: the double determinant gets
    // thousands of signs wrong, the predicate none, whichever of the three points comes first.
    int wrong_double_signs = 0;
    const auto check = [&](const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
        const int expected = RationalOrientation(a, b, c);
        ASSERT_EQ(Orientation(a, b, c), expected) << a.x << " " << a.y;
        ASSERT_EQ(Orientation(b, c, a), expected) << a.x << " " << a.y;
        ASSERT_EQ(Orientation(b, a, c), -expected) << a.x << " " << a.y;
        if (SignOf(TwiceSignedArea(a, b, c)) != expected) ++wrong_double_signs;
    };
    for (int i = 0; i < 128; ++i) {
        for (int j = 0; j < 128; ++j) check({0.5 + i * 0x1p-53, 0.5 + j * 0x1p-53}, {12, 12}, {24, 24});
    }
    std::mt19937_64 random(43);
    std::uniform_real_distribution<double> coordinate(-5000, 5000);
    std::uniform_real_distribution<double> along(-0.5, 1.5);
    for (int k = 0; k < 20000; ++k) {
        const vector2_float64 offset{3.5e6, -1.25e6};
        const vector2_float64 b = vector2_float64{coordinate(random), coordinate(random)} + offset;
        const vector2_float64 c = vector2_float64{coordinate(random), coordinate(random)} + offset;
        const double t = along(random);
        check(b + (c - b) * t, b, c);
    }
    EXPECT_GT(wrong_double_signs, 1000);
}

TEST(EdgeCrossesRayRight, HalfOpenEvenOddRuleDecidedExactly) {
    struct Case {
        const char* name;
        vector2_float64 a, b, p;
        bool crosses;
    };
    const Case cases[] = {
        {"upward edge right of p", {2, -1}, {2, 1}, {0, 0}, true},
        {"downward edge right of p", {2, 1}, {2, -1}, {0, 0}, true},
        {"edge left of p", {-2, -1}, {-2, 1}, {0, 0}, false},
        {"p on the edge", {-1, -1}, {1, 1}, {0, 0}, false},
        {"edge above p", {-1, 1}, {3, 2}, {0, 0}, false},
        {"upper end at p's height does not count", {2, 0}, {2, -1}, {0, 0}, false},
        {"lower end at p's height counts", {2, 0}, {2, 1}, {0, 0}, true},
        {"horizontal edge at p's height", {1, 0}, {3, 0}, {0, 0}, false},
        // p lies left of the edge; dividing in doubles puts the crossing left of p.
        {"p within rounding of the edge",
         {-0x1.8ff41044e2466p+8, -0x1.60aae986f8646p+9},
         {-0x1.c882a57c960cp+6, 0x1.d2e8e86da6128p+9},
         {-0x1.645fd6373bf48p+7, 0x1.1b39a5abea59ap+9},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EdgeCrossesRayRight(c.a, c.b, c.p), c.crosses) << c.name;
        const bool straddles = (c.a.y > c.p.y) != (c.b.y > c.p.y);
        EXPECT_EQ(straddles && RationalOrientation(c.a, c.b, c.p) == (c.b.y > c.a.y ? 1 : -1), c.crosses)
            << c.name;
    }
}

TEST(TwiceSignedArea, TrianglesAndRingsPositiveCounterclockwise) {
    EXPECT_EQ(TwiceSignedArea({1, 1}, {5, 1}, {1, 4}), 12);
    EXPECT_EQ(TwiceSignedArea({1, 1}, {1, 4}, {5, 1}), -12);
    struct Case {
        const char* name;
        std::vector<vector2_float64> ring;
        double twice_area;
    };
    const Case cases[] = {
        {"4 x 3 rectangle", {{1, 1}, {5, 1}, {5, 4}, {1, 4}}, 24},
        {"the same repeating its first point", {{1, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}}, 24},
        {"the same clockwise", {{1, 1}, {1, 4}, {5, 4}, {5, 1}, {1, 1}}, -24},
        {"figure eight: its loops cancel", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0},
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 12},
        {"two points", {{0, 0}, {4, 3}}, 0},
        {"one point", {{3, 3}}, 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TwiceSignedArea(c.ring), c.twice_area) << c.name;
}

TEST(TwiceSignedArea, ClosedRingSumsItsEdgesInOrder) {
    // The closing edge comes first in the sum; a ring that repeats its first point gets an exact 0 from it,
    // so its area is the plain sum of its edges in order, bit for bit.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-3000, 3000);
    for (int k = 0; k < 200; ++k) {
        std::vector<vector2_float64> ring(3 + k % 20);
        for (vector2_float64& p : ring) p = {coordinate(random), coordinate(random)};
        ring.push_back(ring[0]);
        double sum = 0;
        for (size_t i = 0; i + 1 < ring.size(); ++i)
            sum += ring[i].x * ring[i + 1].y - ring[i].y * ring[i + 1].x;
        EXPECT_EQ(TwiceSignedArea(ring), sum) << k;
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
        vector2_float64 result{7, 7};
        EXPECT_EQ(LineIntersection(c.p1, c.p2, c.p3, c.p4, result), c.meets) << c.name;
        EXPECT_DOUBLE_EQ(result.x, c.point.x) << c.name;
        EXPECT_DOUBLE_EQ(result.y, c.point.y) << c.name;
    }
}

TEST(LineIntersection, NearlyParallelLinesMeetFarAwayOrNotAtAll) {
    vector2_float64 result;
    // A tiny angle: the point is far but finite.
    EXPECT_TRUE(LineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1 - 1e-9}, result));
    EXPECT_NEAR(result.x, 1e9, 1e3);
    // So close to parallel that the point overflows: written, but not a meeting point.
    EXPECT_FALSE(LineIntersection({0, 0}, {1e300, 0}, {0, 1e300}, {1e300, 1e300 * (1 - 1e-15)}, result));
}

TEST(IntersectSegments, SegmentsMeetByCrossingTouchingOrOverlapping) {
    struct Case {
        const char* name;
        vector2_float64 a0, a1, b0, b1;
        std::vector<vector2_float64> expected;
    };
    const Case cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, {{1, 1}}},
        {"touching at an end", {0, 0}, {1, 0}, {1, 0}, {1, 1}, {{1, 0}}},
        {"an end on the other segment", {0, 0}, {4, 2}, {2, 1}, {1, 5}, {{2, 1}}},
        {"apart", {0, 0}, {1, 0}, {2, -1}, {2, 1}, {}},
        {"parallel, apart", {0, 0}, {4, 0}, {0, 1}, {4, 1}, {}},
        {"collinear overlap", {0, 0}, {4, 0}, {3, 0}, {7, 0}, {{3, 0}, {4, 0}}},
        {"collinear, reversed inside", {0, 0}, {4, 0}, {3, 0}, {1, 0}, {{1, 0}, {3, 0}}},
        {"collinear, touching", {0, 0}, {4, 0}, {4, 0}, {6, 0}, {{4, 0}}},
        {"collinear, disjoint", {0, 0}, {4, 0}, {5, 0}, {7, 0}, {}},
        // Within 0.18 degrees of one line: overlapping, though 1 cm apart.
        {"nearly collinear overlap", {0, 0}, {10, 0}, {5, 0.01}, {15, 0.01}, {{5, 0}, {10, 0}}},
        {"a point on a segment", {2, 0}, {2, 0}, {0, 0}, {4, 0}, {{2, 0}}},
        {"a point off a segment", {2, 1}, {2, 1}, {0, 0}, {4, 0}, {}},
        {"two equal points", {2, 1}, {2, 1}, {2, 1}, {2, 1}, {{2, 1}}},
        // b0 lies within rounding of a's line, on the same side as b1: no common point, though dividing in
        // doubles puts the crossing on both segments.
        {"an end within rounding of the other segment",
         {0x1.0b24c119a35fp+5, 0x1.c6d0e523536d8p+4},
         {0x1.ab611ee13ap-7, -0x1.81c0041878d9bp+6},
         {0x1.6d278d77e12d5p+4, -0x1.63b5becb8b86p+3},
         {0x1.44f1b4702a18cp+5, -0x1.a6d9dee5d7e88p+3},
         {}},
    };
    for (const Case& c : cases) {
        const tmsegment_intersection hits = IntersectSegments(c.a0, c.a1, c.b0, c.b1);
        ASSERT_EQ(hits.count, c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(hits.points[i].x, c.expected[i].x, 1e-12) << c.name;
            EXPECT_NEAR(hits.points[i].y, c.expected[i].y, 1e-12) << c.name;
        }
    }
}

TEST(IntersectSegments, CrossingSegmentsAgreeWithRationalArithmetic) {
    // One segment's end near the other's line, the two far from parallel: whether they meet follows the
    // exact sides of the four ends.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::uniform_real_distribution<double> along(0.1, 0.9);
    int meeting = 0;
    for (int k = 0; k < 20000; ++k) {
        const vector2_float64 a0{coordinate(random), coordinate(random)};
        const vector2_float64 a1{coordinate(random), coordinate(random)};
        const vector2_float64 b0 = a0 + (a1 - a0) * along(random);
        const vector2_float64 b1{coordinate(random), coordinate(random)};
        const double rxs = Cross(a1 - a0, b1 - b0);
        if (rxs * rxs <= LengthSquared(a1 - a0) * LengthSquared(b1 - b0) * 1e-5) continue;
        const bool meet = RationalOrientation(a0, a1, b0) * RationalOrientation(a0, a1, b1) <= 0 &&
                          RationalOrientation(b0, b1, a0) * RationalOrientation(b0, b1, a1) <= 0;
        ASSERT_EQ(IntersectSegments(a0, a1, b0, b1).count, meet ? 1u : 0u) << k;
        if (meet) ++meeting;
    }
    EXPECT_GT(meeting, 1000);
}

}  // namespace

}  // namespace tmplanar_predicates_test
