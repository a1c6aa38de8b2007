// Ear clipping of roof outlines: the order of the ears, the budget, degenerate remainders, and the area.

#include <gtest/gtest.h>

#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/strategies/cartesian/area.hpp>
#include <cmath>
#include <vector>

#include "foundation/tmmath.h"
#include "planar/tmplanar_predicates.h"
#include "planar/tmpolygon_earclip.h"

namespace {

using triple = std::vector<uint32_t>;

std::vector<triple> Clip(const std::vector<vector2_float64>& polygon, bool* complete = nullptr) {
    tmlist<tmxface> triangles;
    const bool ok = TriangulatePolygonEarClip(polygon, triangles);
    if (complete) *complete = ok;
    std::vector<triple> out;
    for (const tmxface& f : triangles) out.push_back({f.face[0], f.face[1], f.face[2]});
    return out;
}

// The clipper's ear test on a working list given as its points in working order.
bool IsEar(const std::vector<vector2_float64>& working, uint32_t pu, uint32_t pv, uint32_t pw) {
    std::vector<double> x;
    std::vector<double> y;
    for (const vector2_float64& p : working) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    return IsEarTriangle(x, y, pu, pv, pw);
}

double BoostArea(const std::vector<vector2_float64>& polygon) {
    using point = boost::geometry::model::d2::point_xy<double>;
    boost::geometry::model::polygon<point, false> p;  // counterclockwise
    for (const vector2_float64& v : polygon) p.outer().push_back(point(v.x, v.y));
    p.outer().push_back(point(polygon[0].x, polygon[0].y));
    return boost::geometry::area(p);
}

double TriangleArea(const std::vector<vector2_float64>& polygon, const std::vector<triple>& triangles) {
    double area = 0;
    for (const triple& t : triangles) {
        const vector2_float64 a = polygon[t[0]], b = polygon[t[1]], c = polygon[t[2]];
        area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area;
}

TEST(EarClip, EarsComeInTheOrderOfTheWalk) {
    struct Case {
        const char* name;
        std::vector<vector2_float64> polygon;
        std::vector<triple> expected;
        bool complete;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 0, 1}, {1, 2, 3}}, true},
        {"clockwise square", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, {}, false},
        {"first triple holds point 3",
         {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}},
         {{1, 2, 3}, {3, 4, 0}, {0, 1, 3}},
         true},
        {"L with the inner corner at (12, 10)",
         {{0, 0}, {20, 0}, {20, 10}, {12, 10}, {12, 20}, {0, 20}},
         {{5, 0, 1}, {1, 2, 3}, {3, 4, 5}, {5, 1, 3}},
         true},
        // The three points left (1, 3, 5) are collinear: the budget runs out on nothing, the ears stand.
        {"plain L",
         {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}},
         {{5, 0, 1}, {1, 2, 3}, {3, 4, 5}},
         true},
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {{2, 0, 1}}, true},
        {"two points", {{0, 0}, {1, 0}}, {}, true},
        {"all collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}, true},
        // A bow tie: after one ear the rest turns clockwise and has area.
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {}, false},
    };
    for (const Case& c : cases) {
        bool complete = false;
        EXPECT_EQ(Clip(c.polygon, &complete), c.expected) << c.name;
        EXPECT_EQ(complete, c.complete) << c.name;
    }
}

TEST(EarClip, EarTestNeedsPositiveAreaAndNoPointInside) {
    const std::vector<vector2_float64> polygon = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
    EXPECT_FALSE(IsEar(polygon, 4, 0, 1));  // point 3 inside
    EXPECT_TRUE(IsEar(polygon, 1, 2, 3));
    EXPECT_FALSE(IsEar(polygon, 2, 3, 4));  // reflex corner
    // The working list once point 3 is cut off: positions 3, 0, 1 are the points 4, 0, 1.
    const std::vector<vector2_float64> without_3 = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_TRUE(IsEar(without_3, 3, 0, 1));
    const std::vector<vector2_float64> thin = {{0, 0}, {1, 0}, {2, 1e-11}};
    EXPECT_FALSE(IsEar(thin, 0, 1, 2));  // doubled area 1e-11
}

TEST(EarClip, PointAHairInsideTheEarBlocksIt) {
    // Point 3 lies on the diagonal from 2 to 0 as closely as doubles allow, inside the triangle 0, 1, 2 in
    // exact arithmetic (left of the diagonal), where dividing in doubles put it outside.
    const std::vector<vector2_float64> polygon = {{-0x1.b26aae846cee4p+3, 0x1.e7491c0694718p+3},
                                                  {0x1.1c08da6c6277p+2, -0x1.77d54eb6ede44p+5},
                                                  {0x1.a9266defb4774p+3, -0x1.90939320acedcp+4},
                                                  {0x1.3101ecc0d381p-1, -0x1.80e7e90543028p+2}};
    ASSERT_EQ(Orientation(polygon[2], polygon[0], polygon[3]), 1);
    EXPECT_FALSE(IsEar(polygon, 0, 1, 2));
}

TEST(EarClip, RoofAreaEqualsTheOutlineArea) {
    // Star-shaped and comb-shaped outlines with many reflex corners, counterclockwise.
    std::vector<std::vector<vector2_float64>> polygons;
    for (const int spikes : {5, 17, 60}) {
        std::vector<vector2_float64> star;
        for (int i = 0; i < 2 * spikes; ++i) {
            const double angle = 3.141592653589793 * i / spikes;
            const double r = i % 2 ? 12.5 : 40.0 + (i % 7);
            star.push_back({r * TmCos(angle) + 1000, r * TmSin(angle) - 500});
        }
        polygons.push_back(star);
    }
    std::vector<vector2_float64> comb = {{0, 0}, {100, 0}, {100, 30}};
    for (int tooth = 9; tooth >= 0; --tooth) {
        const double x = tooth * 10.0;
        comb.insert(comb.end(), {{x + 8, 30}, {x + 8, 10}, {x + 2, 10}, {x + 2, 30}});
    }
    comb.push_back({0, 30});
    polygons.push_back(comb);
    for (const auto& polygon : polygons) {
        bool complete = false;
        const std::vector<triple> triangles = Clip(polygon, &complete);
        EXPECT_TRUE(complete);
        EXPECT_EQ(triangles.size(), polygon.size() - 2);
        EXPECT_NEAR(TriangleArea(polygon, triangles), BoostArea(polygon), 1e-9 * BoostArea(polygon));
    }
}

}  // namespace
