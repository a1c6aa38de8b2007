// Convex hull rings.

#include <gtest/gtest.h>

#include <boost/geometry/algorithms/convex_hull.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <boost/geometry/strategies/strategies.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/tmmath.h"
#include "planar/tmconvex_hull.h"
#include "planar/tmplanar_predicates.h"

namespace tmconvex_hull_test {

namespace {

tmlist<vector2_float64> List(const std::vector<vector2_float64>& points) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return list;
}

void ExpectPoints(const tmlist<vector2_float64>& actual, const std::vector<vector2_float64>& expected,
                  const char* name) {
    ASSERT_EQ(actual.Count(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << name << " point " << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << name << " point " << i;
    }
}

// Boost.Geometry's hull of the points as a clockwise closed ring: the reference where its side test is exact
// (small whole numbers and binary fractions of them).
std::vector<vector2_float64> BoostHull(const tmlist<vector2_float64>& points) {
    namespace bg = boost::geometry;
    using point = bg::model::d2::point_xy<double>;
    bg::model::multi_point<point> cloud;
    for (const vector2_float64& p : points) cloud.emplace_back(p.x, p.y);
    bg::model::ring<point, true, true> hull;
    bg::convex_hull(cloud, hull);
    std::vector<vector2_float64> ring;
    for (const point& p : hull) ring.push_back({p.x(), p.y()});
    return ring;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ConvexHull, RingsAreClockwiseClosedAndStartAtTheLowestLeftPoint) {
    struct Case {
        const char* name;
        std::vector<vector2_float64> points;
        std::vector<vector2_float64> ring;
    };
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
        tmlist<vector2_float64> ring = List({{9, 9}, {9, 9}});  // stale content is dropped
        ConvexHull(List(c.points), ring);
        ExpectPoints(ring, c.ring, c.name);
    }
}

// Clouds on a small grid hold many points on one line and many repeated points: the ring is Boost.Geometry's,
// entry for entry.
TEST(ConvexHull, GridCloudsGiveBoostGeometrysRing) {
    uint64_t state = 12345;
    const auto next = [&state](uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    for (int cloud_index = 0; cloud_index < 2000; ++cloud_index) {
        const uint64_t size = 1 + next(40);
        const uint64_t extent = 1 + next(8);
        // Every other cloud moved and scaled by powers of two: still exact for both.
        const double scale = cloud_index % 2 ? 0.25 : 1;
        const double shift = cloud_index % 2 ? 1024 : 0;
        tmlist<vector2_float64> cloud;
        for (uint64_t i = 0; i < size; ++i)
            cloud.Add({static_cast<double>(next(extent + 1)) * scale + shift,
                       static_cast<double>(next(extent + 1)) * scale - shift});
        tmlist<vector2_float64> ring;
        ConvexHull(cloud, ring);
        ExpectPoints(ring, BoostHull(cloud), ("cloud " + std::to_string(cloud_index)).c_str());
        if (HasFailure()) break;
    }
}

// A point off the line through two others by the last bit of its coordinate is a corner when it lies outside
// the line, however small the turn; exactly on the line it is none.
TEST(ConvexHull, APointAHairOffAnEdgeIsDecidedExactly) {
    const double hair = std::nextafter(0.5, 1.0);
    const vector2_float64 a{0, 0};
    const vector2_float64 b{1, 1};
    const vector2_float64 off{0.5, hair};
    ASSERT_EQ(Orientation(a, b, off), 1);  // left of a to b: above the line
    tmlist<vector2_float64> ring;
    ConvexHull(List({a, b, off}), ring);
    ExpectPoints(ring, {a, off, b, a}, "a hair above");
    ConvexHull(List({a, b, {0.5, 0.5}}), ring);
    ExpectPoints(ring, {a, b, a, a}, "on the line");
    const vector2_float64 under{hair, 0.5};
    ASSERT_EQ(Orientation(a, b, under), -1);
    ConvexHull(List({a, b, under}), ring);
    ExpectPoints(ring, {a, b, under, a}, "a hair below");
}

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
    for (int i = 0; i < 500; ++i) {
        const double a = i * 2.399963;  // golden angle
        const double r = std::sqrt(i) * 3.0;
        cloud.Add({r * TmCos(a) + 0.25 * (i % 7), r * TmSin(a) * 0.6});
    }
    tmlist<vector2_float64> ring;
    ConvexHull(cloud, ring);
    ASSERT_GE(ring.Count(), 4u);
    EXPECT_EQ(ring[0], ring.Last());
    for (uint64_t i = 0; i + 1 < ring.Count(); ++i) {
        const vector2_float64 a = ring[i];
        const vector2_float64 b = ring[i + 1];
        for (const vector2_float64& p : cloud) {
            // Clockwise ring: every point lies right of (or on) each edge.
            const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            ASSERT_LE(cross, 1e-9) << "edge " << i;
        }
    }
}

}  // namespace

}  // namespace tmconvex_hull_test
