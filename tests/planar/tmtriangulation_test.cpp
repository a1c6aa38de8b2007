/*
 * Exercises TriangulateShapes end to end: small helpers build shapes and shape lists, each test
 * triangulates them and passes the mesh to the independent checks in tmtriangulation_checks.h,
 * then pins what those checks cannot see, such as exact areas per region, lattice nodes,
 * refinement bounds and exact log lines. A log_capture opened before a call collects the lines
 * logged during it, so tests compare whole message lists, the empty list included. Tests that
 * start from SentinelMesh show that a failing call leaves the caller's mesh and bounds as they
 * were, while a succeeding one, even on an empty shape list, replaces all of it.
 */
#include "planar/tmtriangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/tmmath.h"
#include "tests/foundation/log_capture.h"
#include "tests/planar/tmtriangulation_checks.h"

namespace tmtriangulation_test {

namespace {

using namespace triangulation_test;

// Non-finite values go in as points, edge lengths and angles, to show that each is refused or
// treated as "no bound" instead of poisoning the mesh.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Points are added in the order given, so the caller fixes the orientation and any repeats;
// grid_origin and direction keep their defaults unless a test sets them afterwards.
tmtriangulation_shape Shape(int32_t level, double edge_length, double min_angle,
                            std::initializer_list<vector2_float64> points) {
    tmtriangulation_shape shape;
    shape.level = level;
    shape.edge_length = edge_length;
    shape.min_angle = min_angle;
    for (const vector2_float64& p : points) shape.points.Add(p);
    return shape;
}

// Corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1), which is counter-clockwise when x0 < x1 and y0 <
// y1. The zero defaults for edge_length and min_angle switch both refinement bounds off, as
// RefinedRegionMeetsItsBounds shows.
tmtriangulation_shape Square(int32_t level, double x0, double y0, double x1, double y1,
                             double edge_length = 0, double min_angle = 0) {
    return Shape(level, edge_length, min_angle, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

tmlist<tmtriangulation_shape> Shapes(std::initializer_list<tmtriangulation_shape> shapes) {
    tmlist<tmtriangulation_shape> list;
    for (const tmtriangulation_shape& shape : shapes) list.Add(shape);
    return list;
}

// The name is always "test", which is why every expected log line reads "triangulate 'test'". No
// report list is passed, so findings go to the log.
bool Triangulate(const tmlist<tmtriangulation_shape>& shapes, tmmesh2d& mesh) {
    return TriangulateShapes(shapes, tmstring8::InitFromCString("test"), mesh);
}

// Each angle comes from atan2(|cross|, dot), which stays accurate near 0 and 180 degrees and does
// not depend on orientation. Example, (0,0), (1,0), (0,1): the angle at a has cross 1 and dot 0,
// giving 90; at b, u=(-1,1) and v=(-1,0) give cross 1 and dot 1, so 45; the minimum is 45.
double MinAngleDegrees(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    const auto angle = [](const vector2_float64& p, const vector2_float64& q, const vector2_float64& r) {
        const vector2_float64 u = q - p, v = r - p;
        return TmAtan2(std::fabs(u.x * v.y - u.y * v.x), Dot(u, v)) * 180 / std::numbers::pi;
    };
    return std::min({angle(a, b, c), angle(b, c, a), angle(c, a, b)});
}

// An empty list counts as success, unlike "nothing left" in FailuresLeaveTheMeshAndListTheShapes,
// where shapes were given but none made a triangle. The sentinel's contents and bounds must be
// gone, with nothing logged.
TEST(Triangulation, NoShapesGiveAnEmptyMesh) {
    log_capture log;
    tmmesh2d mesh = SentinelMesh();
    EXPECT_TRUE(Triangulate({}, mesh));
    EXPECT_TRUE(mesh.points.IsEmpty());
    EXPECT_TRUE(mesh.indices.IsEmpty());
    EXPECT_TRUE(SameBounds(mesh.bounds, tmxglbounds2d()));
    EXPECT_TRUE(log.Messages().empty());
}

TEST(Triangulation, LastPointWithinToleranceOfTheFirstClosesTheOutline) {
    const std::initializer_list<vector2_float64> pentagon = {{0, 0}, {20, -3}, {26, 12}, {9, 21}, {-4, 10}};
    tmmesh2d open;
    // The pentagon without a repeated last point is the reference that each case is compared
    // against byte for byte.
    ASSERT_TRUE(Triangulate(Shapes({Shape(3, 6, 20, pentagon)}), open));
    struct Case {
        vector2_float64 last;
        bool same;
    };
    // The cases bracket the closing tolerance: an offset of 1e-4 in each coordinate still closes
    // the outline, while 2e-4 along x or 3e-4 along y adds a point of its own.
    const Case kCases[] = {
        {{0, 0}, true},        {{1e-4, -1e-4}, true},
        {{-1e-4, 1e-4}, true}, {{2e-4, 0}, false},  // a short closing edge of its own
        {{0, -3e-4}, false},
    };
    for (const Case& c : kCases) {
        tmtriangulation_shape shape = Shape(3, 6, 20, pentagon);
        shape.points.Add(c.last);
        const tmlist<tmtriangulation_shape> shapes = Shapes({shape});
        log_capture log;
        tmmesh2d mesh;
        ASSERT_TRUE(Triangulate(shapes, mesh));
        EXPECT_EQ(SameMesh(mesh, open), c.same) << c.last.x << " " << c.last.y;
        EXPECT_TRUE(log.Messages().empty());
        // Where the last point closes the outline, the outline without it is what the mesh must cover.
        CheckMesh(shapes, mesh, CoverOf(c.same ? Shapes({Shape(3, 6, 20, pentagon)}) : shapes));
    }
}

// The squares overlap in the 5 by 5 square from (5,5) to (10,10), area 25. Whichever comes first
// keeps its full 100 and the other gets 100 - 25 = 75. The levels stay 2 and 1 in both orders, so
// only list order decides.
TEST(Triangulation, EarlierOutlineKeepsTheGroundTheyShare) {
    struct Case {
        bool a_first;
        double area_a, area_b;
    };
    const Case kCases[] = {{true, 100, 75}, {false, 75, 100}};
    for (const Case& c : kCases) {
        const tmtriangulation_shape a = Square(2, 0, 0, 10, 10, 3, 20);
        const tmtriangulation_shape b = Square(1, 5, 5, 15, 15, 4, 20);
        const tmlist<tmtriangulation_shape> shapes = c.a_first ? Shapes({a, b}) : Shapes({b, a});
        tmmesh2d mesh;
        ASSERT_TRUE(Triangulate(shapes, mesh));
        const mesh_facts facts = CheckMesh(shapes, mesh, CoverOf(shapes));
        EXPECT_NEAR(facts.region_areas[c.a_first ? 0 : 1], c.area_a, 1e-9);
        EXPECT_NEAR(facts.region_areas[c.a_first ? 1 : 0], c.area_b, 1e-9);
    }
}

TEST(Triangulation, OutlineInsideAnEarlierOneAddsNothingAndSaysNothing) {
    const tmtriangulation_shape outer = Square(5, 0, 0, 30, 20, 7, 20);
    // The inner rectangle, 8 by 5, lies wholly inside the outer one, 30 by 20, and comes later, so
    // it must leave the mesh byte for byte as the outer one alone makes it, with no warning.
    const tmtriangulation_shape inner = Square(1, 4, 4, 12, 9, 2, 30);
    tmmesh2d alone;
    ASSERT_TRUE(Triangulate(Shapes({outer}), alone));

    log_capture log;
    tmmesh2d mesh;
    const tmlist<tmtriangulation_shape> shapes = Shapes({outer, inner});
    ASSERT_TRUE(Triangulate(shapes, mesh));
    EXPECT_TRUE(SameMesh(mesh, alone));
    EXPECT_TRUE(log.Messages().empty());

    // The other way round the inner outline is a region of its own and the outer one gets a hole.
    const tmlist<tmtriangulation_shape> reversed = Shapes({inner, outer});
    ASSERT_TRUE(Triangulate(reversed, mesh));
    const mesh_facts facts = CheckMesh(reversed, mesh, CoverOf(reversed));
    // First the inner region keeps 8 * 5 = 40, and the outer region keeps 600 - 40 = 560.
    EXPECT_NEAR(facts.region_areas[0], 40, 1e-9);
    EXPECT_NEAR(facts.region_areas[1], 560, 1e-9);
}

TEST(Triangulation, GridRegionPointsLieOnLatticeLinesOrTheBorder) {
    struct Case {
        const char* name;
        double angle;            // of the rectangle and the lattice, radians
        vector2_float64 offset;  // of the lattice origin from the rectangle's first corner, in spacings
        vector2_float64 direction_scale;  // direction = scale * unit direction ((0, 0): left to the default)
        int inner_nodes;                  // lattice nodes more than a tenth of a spacing inside
    };
    // Interior node counts follow from the offset. Offset 0 puts lattice lines at s = 1..9 and t =
    // 1..2, giving 9 * 2. Offset (0.35, 0.62) gives s = 0.35..9.35 and t = 0.62, 1.62, 2.62, so 10
    // * 3. Scale (3, 3) shows that the length of direction does not matter. The (0, 0) case
    // expects the default to line up with x, since its angle is 0.
    const Case kCases[] = {
        {"aligned with a corner", 0.5, {0, 0}, {3, 3}, 9 * 2},
        {"shifted lattice", 0.5, {0.35, 0.62}, {1, 1}, 10 * 3},
        {"default direction", 0.0, {0.5, 0.5}, {0, 0}, 10 * 3},
    };
    constexpr double kSpacing = 10;
    for (const Case& c : kCases) {
        const vector2_float64 u{TmCos(c.angle), TmSin(c.angle)};
        const vector2_float64 v{-u.y, u.x};
        const vector2_float64 corner{123.25, -40.5};
        const auto at = [&](double s, double t) { return corner + u * (s * kSpacing) + v * (t * kSpacing); };
        // The rectangle is 10 by 3 spacings, laid along u and v from corner, so s and t below run
        // from 0 to 10 and from 0 to 3.
        tmtriangulation_shape shape = Shape(1000, kSpacing, 0, {at(0, 0), at(10, 0), at(10, 3), at(0, 3)});
        shape.grid_origin = at(c.offset.x, c.offset.y);
        // The scale multiplies each component, so direction stays parallel to u only when both
        // scale components are equal, as they are in every case.
        shape.direction = {u.x * c.direction_scale.x, u.y * c.direction_scale.y};
        const tmlist<tmtriangulation_shape> shapes = Shapes({shape});
        tmmesh2d mesh;
        ASSERT_TRUE(Triangulate(shapes, mesh)) << c.name;
        CheckMesh(shapes, mesh, CoverOf(shapes));

        int nodes = 0;
        for (const vector2_float64& p : mesh.points) {
            const vector2_float64 d = p - corner;
            // The projection onto u and v gives the point's coordinates in spacings from corner.
            // Subtracting the offset gives lattice coordinates, whose integer values are lattice
            // lines, with a tolerance of 1e-9 spacings.
            const double s = Dot(d, u) / kSpacing, t = Dot(d, v) / kSpacing;
            const double ls = s - c.offset.x, lt = t - c.offset.y;  // lattice coordinates
            const bool on_border = std::fabs(s) < 1e-9 || std::fabs(s - 10) < 1e-9 || std::fabs(t) < 1e-9 ||
                                   std::fabs(t - 3) < 1e-9;
            const bool on_s_line = std::fabs(ls - std::round(ls)) < 1e-9;
            const bool on_t_line = std::fabs(lt - std::round(lt)) < 1e-9;
            EXPECT_TRUE(on_border || (on_s_line && on_t_line)) << c.name << " point " << s << " " << t;
            if (!on_border && on_s_line && on_t_line) ++nodes;
        }
        EXPECT_EQ(nodes, c.inner_nodes) << c.name;
    }
}

TEST(Triangulation, RefinedRegionMeetsItsBounds) {
    struct Case {
        double edge_length, min_angle;
        double max_edge, least_angle;  // expected bounds; 0: none
    };
    // Edge lengths or angles that are zero, negative, NaN or infinite switch their bound off. A
    // requested 25 degrees is expected to deliver only 20.7, so the angle bound is capped below
    // what was asked.
    const Case kCases[] = {
        {7, 25, 7, 20.7},   // the angle is clamped
        {5, 0, 5, 0},       // size only
        {0, 20, 0, 20},     // angle only
        {-3, kNaN, 0, 0},   // both off
        {kInf, -10, 0, 0},  // both off
        {12.5, 12, 12.5, 12},
    };
    const std::initializer_list<vector2_float64> outline = {{0, 0},   {60, -8}, {95, 20}, {80, 60},
                                                            {40, 75}, {5, 55},  {-12, 25}};
    for (const Case& c : kCases) {
        const tmlist<tmtriangulation_shape> shapes =
            Shapes({Shape(999, c.edge_length, c.min_angle, outline)});
        tmmesh2d mesh;
        ASSERT_TRUE(Triangulate(shapes, mesh));
        CheckMesh(shapes, mesh, CoverOf(shapes));
        double longest = 0, least = 180;
        // Triangles are consecutive triples of indices, so Count() / 3 of them.
        for (uint64_t t = 0; t < mesh.indices.Count() / 3; ++t) {
            const vector2_float64& a = mesh.points[mesh.indices[3 * t]];
            const vector2_float64& b = mesh.points[mesh.indices[3 * t + 1]];
            const vector2_float64& p = mesh.points[mesh.indices[3 * t + 2]];
            longest = std::max({longest, Length(b - a), Length(p - b), Length(a - p)});
            least = std::min(least, MinAngleDegrees(a, b, p));
        }
        if (c.max_edge > 0) {
            // Relative slack of 1e-12 on length and 1e-3 degrees on angle absorbs rounding in the
            // checks, not in the bound.
            EXPECT_LE(longest, c.max_edge * (1 + 1e-12)) << c.edge_length;
        }
        if (c.least_angle > 0) {
            EXPECT_GE(least, c.least_angle - 1e-3) << c.min_angle;
        }
        if (c.max_edge == 0 && c.least_angle == 0) {
            // With no refinement, a simple polygon with n corners gives n - 2 triangles, here 7 -
            // 2 = 5, so no points are added.
            EXPECT_EQ(mesh.indices.Count() / 3, 5u);  // the 7 corners alone
        }
    }
}

TEST(Triangulation, TrapsGiveValidMeshesAndTheirLines) {
    struct Case {
        const char* name;
        tmlist<tmtriangulation_shape> shapes;
        std::vector<std::string> messages;
        std::vector<std::vector<ring>> insides;  // empty: from the outlines
    };
    const tmtriangulation_shape pavement = Square(1, 0, 0, 10, 10, 3, 20);
    // Each case must still succeed and log exactly these lines, in shape order. A shape that is
    // fine, such as the pavement at index 1, adds no line. Where insides are given, they replace
    // the outline as the cover. The bowtie crosses at (5,5) and covers two triangles. The spur
    // from (10,0) up to (10,10) and back leaves the whole 20 by 10 rectangle.
    const std::vector<Case> kCases = {
        {"bowtie",
         Shapes({Shape(4, 2, 20, {{0, 0}, {10, 10}, {10, 0}, {0, 10}})}),
         {"WARNING:  (triangulate 'test':  shape 0  level=4 crosses itself)"},
         {{{{0, 0}, {5, 5}, {0, 10}}, {{10, 10}, {10, 0}, {5, 5}}}}},
        {"repeated points",
         Shapes({Shape(2, 3, 20,
                       {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}, {0, 0}})}),
         {},
         {}},
        {"zero-area and collinear rings beside a pavement",
         Shapes({Shape(3, 3, 20, {{0, 0}, {10, 0}, {5, 0}}), pavement,
                 Shape(3, 3, 20, {{2, 2}, {4, 4}, {6, 6}, {4, 4}}), Shape(0, 3, 20, {{1, 1}, {1, 1}}),
                 Shape(0, 3, 20, {{1, 1}, {kNaN, 1}, {3, 4}})}),
         {"WARNING:  (triangulate 'test':  shape 0  level=3  left out: no inside)",
          "WARNING:  (triangulate 'test':  shape 2  level=3  left out: no inside)",
          "WARNING:  (triangulate 'test':  shape 3  level=0  left out: fewer than three distinct points)",
          "WARNING:  (triangulate 'test':  shape 4  level=0  left out: non-finite point)"},
         {{}, {ring(pavement.points.begin(), pavement.points.end())}, {}, {}, {}}},
        {"hole in a corner of its pavement", Shapes({Square(26, 0, 0, 4, 4, 0, 0), pavement}), {}, {}},
        {"hole along an edge of its pavement", Shapes({Square(26, 3, 0, 6, 3, 0, 0), pavement}), {}, {}},
        {"hole touching a corner", Shapes({Shape(26, 0, 0, {{0, 0}, {3, 1}, {1, 3}}), pavement}), {}, {}},
        {"outline repeating an earlier one", Shapes({pavement, Square(26, 0, 0, 10, 10, 0, 0)}), {}, {}},
        {"outline tracing back over itself",
         Shapes({Shape(2, 3, 20, {{0, 0}, {10, 0}, {10, 10}, {10, 0}, {20, 0}, {20, 10}, {0, 10}})}),
         {"WARNING:  (triangulate 'test':  shape 0  level=2 crosses itself)"},
         {{{{0, 0}, {20, 0}, {20, 10}, {0, 10}}}}},
    };
    for (const Case& c : kCases) {
        log_capture log;
        tmmesh2d mesh;
        ASSERT_TRUE(Triangulate(c.shapes, mesh)) << c.name;
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
        SCOPED_TRACE(c.name);
        // An empty insides list means the outlines themselves are the cover; otherwise the
        // hand-written cover holds one entry per shape, empty for shapes that are left out.
        CheckMesh(c.shapes, mesh, c.insides.empty() ? CoverOf(c.shapes) : expected_cover{c.insides});
    }
}

// A caller that asks for the findings gets one report per shape, in the shapes' order, and the triangulation
// logs none of them itself: the caller names the shapes in its own lines. The mesh is the same either way.
TEST(Triangulation, ReportsReplaceTheShapesLines) {
    // Shape 4 passes through (65,5) twice, touching itself there, and is reported as crossing
    // itself like the bowtie at index 1. Shapes 2 and 3 are left out, yet each of the five still
    // gets a report.
    const tmlist<tmtriangulation_shape> shapes =
        Shapes({Square(1, 0, 0, 10, 10), Shape(4, 0, 0, {{20, 0}, {30, 10}, {30, 0}, {20, 10}}),
                Shape(0, 0, 0, {{1, 1}, {1, 1}}), Shape(3, 0, 0, {{40, 0}, {50, 0}, {45, 0}}),
                Shape(2, 0, 0, {{60, 0}, {70, 0}, {65, 5}, {70, 10}, {60, 10}, {65, 5}})});
    struct Expected {
        const char* left_out;
        bool crosses_itself;
    };
    const Expected kExpected[] = {{nullptr, false},
                                  {nullptr, true},
                                  {"fewer than three distinct points", false},
                                  {"no inside", false},
                                  {nullptr, true}};
    tmmesh2d told;
    ASSERT_TRUE(Triangulate(shapes, told));
    log_capture log;
    tmmesh2d mesh;
    tmlist<tmtriangulation_shape_report> reports;
    // With a report list passed, the same findings that Triangulate logged must arrive as reports
    // only, with the log staying empty.
    ASSERT_TRUE(TriangulateShapes(shapes, tmstring8::InitFromCString("test"), mesh, &reports));
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_EQ(reports.Count(), std::size(kExpected));
    for (uint64_t i = 0; i < reports.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(reports[i].left_out ? reports[i].left_out : ""),
                  std::string(kExpected[i].left_out ? kExpected[i].left_out : ""));
        EXPECT_EQ(reports[i].crosses_itself, kExpected[i].crosses_itself);
    }
    // The mesh is compared element by element with the logged run, so asking for reports must not
    // change a point or an index.
    ASSERT_EQ(mesh.points.Count(), told.points.Count());
    ASSERT_EQ(mesh.indices.Count(), told.indices.Count());
    for (uint64_t i = 0; i < mesh.points.Count(); ++i) EXPECT_EQ(mesh.points[i], told.points[i]);
    for (uint64_t i = 0; i < mesh.indices.Count(); ++i) EXPECT_EQ(mesh.indices[i], told.indices[i]);
}

TEST(Triangulation, MeshIsAlreadyCleanAndItsBoundsAreReset) {
    // The mesh replaces everything the caller's held, bounds included, and is in the form the scene
    // model's cleaning gives: cleaning it again (weld equal points in order of first use, drop degenerate
    // and repeated triangles) changes no byte.
    struct Case {
        const char* name;
        tmlist<tmtriangulation_shape> shapes;
    };
    const std::vector<Case> kCases = {
        {"one square", Shapes({Square(1, 0, 0, 10, 10, 3, 20)})},
        {"overlapping squares", Shapes({Square(2, 0, 0, 10, 10, 3, 20), Square(1, 5, 5, 15, 15, 4, 20)})},
        {"bowtie", Shapes({Shape(4, 2, 20, {{0, 0}, {10, 10}, {10, 0}, {0, 10}})})},
    };
    for (const Case& c : kCases) {
        log_capture log;
        // Bounds are set on the sentinel beforehand, so CheckCleanMesh can tell a reset from
        // bounds that were never written.
        tmmesh2d mesh = SentinelMesh();
        ASSERT_TRUE(Triangulate(c.shapes, mesh)) << c.name;
        SCOPED_TRACE(c.name);
        CheckCleanMesh(mesh);
    }
}

TEST(Triangulation, FailuresLeaveTheMeshAndListTheShapes) {
    struct Case {
        const char* name;
        tmlist<tmtriangulation_shape> shapes;
        std::vector<std::string> messages;
    };
    // A 2000 by 2000 square with a lattice spacing of 0.5 has 4000 by 4000 lattice cells, far
    // beyond the 2000000-triangle limit named in the expected error.
    tmtriangulation_shape fine_grid = Square(1000, 0, 0, 2000, 2000, 0.5, 0);
    fine_grid.direction = {0.25, 0};
    tmtriangulation_shape circle = Shape(2, 0, 0, {});
    // 1000001 outline points on a circle of radius 1000; the expected lines show the limit message
    // and the point count p.
    for (int i = 0; i < 1000001; ++i) {
        const double angle = 2 * std::numbers::pi * i / 1000001;
        circle.points.Add({1000 * TmCos(angle), 1000 * TmSin(angle)});
    }
    // After the error, every input shape gets a "shape:" line with its point count, level and dir,
    // including shapes that were already left out, as "nothing left" shows.
    const std::vector<Case> kCases = {
        {"too fine a size bound",
         Shapes({Square(3, 0, 0, 1000, 1000, 0.25, 0)}),
         {"ERROR:  (triangulate 'test':  more than 2000000 triangles)",
          "ERROR:  (triangulate 'test':  input_shapes=1 failed)", "  shape:  p=4  level=3  dir=0.000000"}},
        {"too fine a lattice",
         Shapes({fine_grid}),
         {"ERROR:  (triangulate 'test':  more than 2000000 triangles)",
          "ERROR:  (triangulate 'test':  input_shapes=1 failed)", "  shape:  p=4  level=1000  dir=0.250000"}},
        {"too many outline points",
         Shapes({circle}),
         {"ERROR:  (triangulate 'test':  more than 2000000 triangles)",
          "ERROR:  (triangulate 'test':  input_shapes=1 failed)",
          "  shape:  p=1000001  level=2  dir=0.000000"}},
        {"nothing left",
         Shapes({Shape(7, 0, 0, {{0, 0}, {1, 1}}), Shape(8, 0, 0, {{0, 0}, {1, 1}, {2, 2}})}),
         {"WARNING:  (triangulate 'test':  shape 0  level=7  left out: fewer than three distinct points)",
          "WARNING:  (triangulate 'test':  shape 1  level=8  left out: no inside)",
          "ERROR:  (triangulate 'test':  no triangle at all)",
          "ERROR:  (triangulate 'test':  input_shapes=2 failed)", "  shape:  p=2  level=7  dir=0.000000",
          "  shape:  p=3  level=8  dir=0.000000"}},
    };
    for (const Case& c : kCases) {
        log_capture log;
        tmmesh2d mesh = SentinelMesh();
        // On failure the call returns false, and the mesh and its bounds must still equal a fresh
        // sentinel, so nothing is written part way.
        EXPECT_FALSE(Triangulate(c.shapes, mesh)) << c.name;
        EXPECT_TRUE(SameMesh(mesh, SentinelMesh())) << c.name;
        EXPECT_TRUE(SameBounds(mesh.bounds, SentinelMesh().bounds)) << c.name;
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
    }
}

}  // namespace

}  // namespace tmtriangulation_test
