// Ground mesh shapes: the outlines of boundaries, tarmacs and runways with their levels and settings, their
// order, the fusing of close points against the plain pairwise loop, the counts, and NFFN's ground built
// from its conversion state.

#include "generation/tmairport_pd_ground_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "planar/tmlevel_sort.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmground_test_state.h"
#include "tests/generation/tmtriangulation_ground.h"

namespace tmairport_pd_ground_mesh_test {

namespace {

// Copies the points into a tmlist in the order given. The ring is left open: the first point is
// not repeated at the end.
tmlist<vector2_float64> Points(std::initializer_list<vector2_float64> points) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return list;
}

// Gives four corners, starting at (x0, y0) and turning counterclockwise when x1 > x0 and y1 > y0.
// There is no closing point, so each square adds exactly four points to the tests' point counts.
tmlist<vector2_float64> Square(double x0, double y0, double x1, double y1) {
    return Points({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A runway along +x from (x0, 0) to (x1, 0), width w, corners as the layout orders them.
tmairport_pd_runway_layout Runway(double x0, double x1, double w) {
    tmairport_pd_runway_layout layout;
    layout.direction = {1, 0};
    layout.normal = {0, 1};
    layout.width = w;
    layout.start_threshold = {x0, 0};
    layout.marking_thresholds[0] = {x0, 0};
    layout.marking_thresholds[1] = {x1, 0};
    // Corners 0 and 1 lie on the start edge at x0, below and then above the axis; corners 2 and 3
    // lie on the far edge at x1. The first test expects the shape's grid origin at corners[1],
    // which is (-500, 15) for a 30 m runway starting at -500.
    layout.corners[0] = {x0, -w / 2};
    layout.corners[1] = {x0, w / 2};
    layout.corners[2] = {x1, w / 2};
    layout.corners[3] = {x1, -w / 2};
    // The outline repeats corner 0 to close the ring, so it holds five points. The tests still
    // expect the runway's ground shape to hold only the four corners.
    for (const int c : {0, 1, 2, 3, 0}) layout.outline.Add(layout.corners[c]);
    layout.material = tmstring8::InitFromCString("asphalt_runway__type_std");
    layout.surface_type = 1;
    return layout;
}

// Every tarmac added here has surface type 1, material "asphalt", brightness 0.5, white colour and
// texture direction (1, 0). Only the outline and the level differ between cases, and the outline
// is moved into the list.
void AddTarmac(tmairport_pd_convert_state& state, tmlist<vector2_float64> outline, int32_t level) {
    AddTarmacPolygon(state.tarmac_polygons, std::move(outline), 1, tmstring8::InitFromCString("asphalt"), 0.5,
                     {1, 1, 1, 1}, {1, 0}, level);
}

// The pairwise loop the fusing stands for: every point of an earlier shape against every point of a later
// one.
uint64_t FuseLiterally(tmlist<tmtriangulation_shape>& shapes) {
    uint64_t fused = 0;
    // Shapes are visited in list order. A point of shape t that was already moved onto a point of
    // shape s is compared again, at its new place, when t later serves as the earlier shape, so
    // moves can chain.
    for (uint64_t s = 0; s + 1 < shapes.Count(); ++s) {
        for (uint64_t t = s + 1; t < shapes.Count(); ++t) {
            for (const vector2_float64& u : shapes[s].points) {
                for (vector2_float64& a : shapes[t].points) {
                    const double dx = u.x - a.x;
                    const double dy = u.y - a.y;
                    // Fuses when the squared distance is strictly under 0.01, i.e. closer than 0.1
                    // m. An offset of 0.05 gives 0.0025 and fuses; an offset of 0.1 gives a square
                    // just above 0.01 and does not. A NaN makes the comparison false, and infinite
                    // or 1e300 coordinates give a NaN or infinite square, so such points never
                    // fuse.
                    if (dx * dx + dy * dy < 0.01) {
                        // The later point takes the earlier point's exact value. A point that is
                        // already equal still counts, which is why a zero offset reports one fused
                        // point.
                        a = u;
                        ++fused;
                    }
                }
            }
        }
    }
    return fused;
}

// Compares the bytes rather than using ==, so a NaN coordinate matches itself. This lets the
// random test demand identical results even for non-finite points.
bool SameBits(const vector2_float64& a, const vector2_float64& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(GroundMesh, OneRunwayGivesOneGridShapeWithItsFourCornersAndAMesh) {
    tmairport_pd_convert_state state;
    state.airport.icao.Assign("TEST");
    state.runway_layouts.Add(Runway(-500, 500, 30));
    log_capture log;
    ASSERT_TRUE(BuildGroundMesh(state, 20.0, true));
    EXPECT_EQ(state.ground_shape_count, 1u);
    EXPECT_EQ(state.ground_point_count, 4u);
    ASSERT_EQ(state.ground_shapes.Count(), 1u);
    const tmtriangulation_shape& shape = state.ground_shapes[0];
    // Runway shapes start at level 1000. Their edge length is the width plus 0.1 (30 gives 30.1),
    // and their minimum angle is zero whatever angle BuildGroundMesh is given.
    EXPECT_EQ(shape.level, 1000);
    EXPECT_EQ(shape.edge_length, 30.1);
    EXPECT_EQ(shape.min_angle, 0.0);
    EXPECT_TRUE(shape.grid_origin == (vector2_float64{-500, 15}));
    EXPECT_TRUE(shape.direction == (vector2_float64{1, 0}));
    ASSERT_EQ(shape.points.Count(), 4u);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(shape.points[c] == state.runway_layouts[0].corners[c]) << c;
    // A rectangle needs at least two triangles, which is six indices.
    EXPECT_GE(state.ground_mesh.indices.Count(), 6u);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(GroundMesh, ShapesCarryTheirSettingsAndSortByLevelHighestFirst) {
    tmairport_pd_convert_state state;
    state.airport.icao.Assign("TEST");
    AppendPointList(state.boundary_polygons, Square(-2000, -2000, 2000, 2000));
    AddTarmac(state, Square(-100, -100, 100, 100), 0);
    AddTarmac(state, Square(-50, -50, 50, 50), 2);
    state.runway_layouts.Add(Runway(-300, 300, 20));
    state.runway_layouts.Add(Runway(-300, 300, 20));
    ASSERT_TRUE(BuildGroundMesh(state, 12.5, false));
    struct Expected {
        int32_t level;
        double edge_length, min_angle;
    };
    // Shapes come highest level first. The two runways take 1001 and 1000. The tarmacs take their
    // level plus one (2 becomes 3, 0 becomes 1), with edge 50 and the passed minimum angle 12.5.
    // The boundary comes last at level 0, with edge 80 and minimum angle 0.1. Five shapes of four
    // points make 20 points.
    const Expected expected[] = {
        {1001, 20.1, 0}, {1000, 20.1, 0}, {3, 50, 12.5}, {1, 50, 12.5}, {0, 80, 0.1}};
    ASSERT_EQ(state.ground_shapes.Count(), std::size(expected));
    EXPECT_EQ(state.ground_shape_count, 5u);
    EXPECT_EQ(state.ground_point_count, 20u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const tmtriangulation_shape& shape = state.ground_shapes[i];
        EXPECT_EQ(shape.level, expected[i].level) << i;
        EXPECT_EQ(shape.edge_length, expected[i].edge_length) << i;
        EXPECT_EQ(shape.min_angle, expected[i].min_angle) << i;
        // Only runway shapes carry a grid; the other shapes keep a zero origin and a zero
        // direction.
        if (shape.level < 1000) {
            EXPECT_TRUE(shape.grid_origin == (vector2_float64{0, 0})) << i;
            EXPECT_TRUE(shape.direction == (vector2_float64{0, 0})) << i;
        }
    }
    // The level-3 tarmac keeps the ground it shares with the level-1 one.
    EXPECT_TRUE(state.ground_shapes[2].points[0] == (vector2_float64{-50, -50}));
}

TEST(GroundMesh, TarmacLevelsBecomeShapeLevelsBelowTheRunwayGrid) {
    struct Case {
        int32_t tarmac_level;
        int32_t shape_level;
    };
    // A tarmac's shape level is its level plus one, capped at 999 so that it stays under the
    // runways' 1000. So 998 gives 999 and 999 stays 999. The int32 maximum also gives 999 instead
    // of overflowing, while the minimum simply gains one.
    const Case cases[] = {{0, 1},
                          {2, 3},
                          {-5, -4},
                          {997, 998},
                          {998, 999},
                          {999, 999},
                          {std::numeric_limits<int32_t>::max(), 999},
                          {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1}};
    for (const Case& c : cases) {
        tmairport_pd_convert_state state;
        AddTarmac(state, Square(0, 0, 10, 10), c.tarmac_level);
        log_capture log;
        // The return value is not checked, because only the level of the single shape matters
        // here.
        BuildGroundMesh(state, 0.1, false);
        ASSERT_EQ(state.ground_shapes.Count(), 1u);
        EXPECT_EQ(state.ground_shapes[0].level, c.shape_level) << c.tarmac_level;
    }
}

TEST(GroundMesh, EqualLevelsKeepTheOrderOfTheGroundBuildersPartitioning) {
    // The test airports' helper sorts with its own copy of the partitioning; both must agree on every tie.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Each round has one to forty shapes with levels 0 to 4, so most rounds hold many ties.
        const int n = 1 + static_cast<int>(random() % 40);
        tmlist<tmtriangulation_shape> a;
        for (int i = 0; i < n; ++i) {
            tmtriangulation_shape& shape = *a.AddDefault();
            shape.level = static_cast<int32_t>(random() % 5);
            // The edge length records the original index. Comparing it after sorting shows whether
            // tied shapes kept the same relative order in both sorts.
            shape.edge_length = i;  // tags the shape
        }
        tmlist<tmtriangulation_shape> b = a;
        SortByKeyDescending(a, [](const tmtriangulation_shape& s) { return s.level; });
        // SortGroundShapes takes an inclusive index range, hence n - 1, and is only called when
        // there are at least two shapes.
        if (n >= 2) triangulation_test::SortGroundShapes(b, 0, n - 1);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(a[i].edge_length, b[i].edge_length) << "round " << round << " position " << i;
            if (i > 0) {
                ASSERT_GE(a[i - 1].level, a[i].level);
            }
        }
    }
}

TEST(GroundMesh, FusingMovesATarmacCornerOntoARunwayCornerOnlyUnderTenCentimetres) {
    struct Case {
        double offset;  // metres east of the runway corner
        bool fuse;
        bool moves;
    };
    // The cases are: 0.05 m fuses and moves; exactly 0.1 m does not fuse; 0.05 m with fusing off
    // leaves the point alone; a zero offset fuses a point that was already in place.
    const Case cases[] = {{0.05, true, true}, {0.1, true, false}, {0.05, false, false}, {0.0, true, true}};
    for (const Case& c : cases) {
        tmairport_pd_convert_state state;
        state.airport.icao.Assign("TEST");
        // The corner at x = 0, so that the offsets are exact and 0.1 m is 0.1 (whose square is above 0.01).
        state.runway_layouts.Add(Runway(-400, 0, 30));
        const vector2_float64 corner = state.runway_layouts[0].corners[2];  // (0, 15)
        AddTarmac(state, Points({{c.offset, 15}, {100, 15}, {100, 100}, {0, 100}}), 0);
        log_capture log;
        ASSERT_TRUE(BuildGroundMesh(state, 0.1, c.fuse));
        // The runway at level 1000 sorts ahead of the tarmac at level 1, so the tarmac is the
        // second shape.
        const tmtriangulation_shape& tarmac = state.ground_shapes[1];
        EXPECT_EQ(tarmac.points[0] == corner, c.moves) << c.offset << " " << c.fuse;
        const std::vector<std::string> messages = log.Messages();
        if (c.moves) {
            ASSERT_EQ(messages.size(), 1u);
            // Two shapes of four points each give eight points, one of them fused. The message
            // appears only when a point was counted as fused.
            EXPECT_EQ(messages[0], "fusing close points:  shapes=2  total_points=8  fused_points=1");
        } else {
            // messages[0] is streamed only when the expectation fails, that is, only when the list
            // is not empty.
            EXPECT_TRUE(messages.empty()) << messages[0];
        }
    }
}

TEST(GroundMesh, FusingGivesThePairwiseLoopsResultOnRandomShapes) {
    std::mt19937 random(19);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    // Copies jittered by up to 0.12 m fall on both sides of the 0.1 m fusing distance.
    std::uniform_real_distribution<double> jitter(-0.12, 0.12);
    for (int round = 0; round < 300; ++round) {
        // Dense points in a small square, many within 0.1 m of several others, so that points move more
        // than once and chains form; a few repeated, huge or non-finite points besides.
        tmlist<tmtriangulation_shape> shapes;
        const int shape_count = 2 + static_cast<int>(random() % 5);
        std::vector<vector2_float64> pool;
        for (int s = 0; s < shape_count; ++s) {
            tmtriangulation_shape& shape = *shapes.AddDefault();
            // A shape can have no points at all.
            const int n = static_cast<int>(random() % 30);
            for (int i = 0; i < n; ++i) {
                vector2_float64 p = {coordinate(random), coordinate(random)};
                // Of the twenty kinds: 0 to 5 jitter an earlier point, 6 repeats one exactly, 7 to
                // 9 are huge, NaN or infinite, 10 lies on a 0.1 m lattice, and the rest are
                // uniform in the square.
                const unsigned kind = random() % 20;
                if (kind < 6 && !pool.empty()) {
                    p = pool[random() % pool.size()] + vector2_float64{jitter(random), jitter(random)};
                } else if (kind == 6 && !pool.empty()) {
                    p = pool[random() % pool.size()];
                } else if (kind == 7) {
                    p = {1e300, -1e300};
                } else if (kind == 8) {
                    p = {std::numeric_limits<double>::quiet_NaN(), 0};
                } else if (kind == 9) {
                    p = {std::numeric_limits<double>::infinity(), 0.05};
                } else if (kind == 10) {
                    // Lattice neighbours are 0.1 m apart up to rounding, so the strict comparison
                    // against 0.01 is exercised right at its edge.
                    p = {0.1 * static_cast<int>(random() % 5), 0.1 * static_cast<int>(random() % 5)};
                }
                shape.points.Add(p);
                pool.push_back(p);
            }
        }
        tmlist<tmtriangulation_shape> expected = shapes;
        // The literal loop runs on a copy. Both the fused count and every coordinate, bit for bit,
        // must match it.
        const uint64_t expected_count = FuseLiterally(expected);
        ASSERT_EQ(FuseCloseShapePoints(shapes), expected_count) << "round " << round;
        for (uint64_t s = 0; s < shapes.Count(); ++s) {
            for (uint64_t i = 0; i < shapes[s].points.Count(); ++i) {
                ASSERT_TRUE(SameBits(shapes[s].points[i], expected[s].points[i]))
                    << "round " << round << " shape " << s << " point " << i;
            }
        }
    }
}

TEST(GroundMesh, NoShapesLeaveTheMeshAndTheShapesAsTheyWere) {
    tmairport_pd_convert_state state;
    state.ground_mesh.points.Add({-7, -7});
    state.ground_mesh.indices.Add(0);
    AppendTriangulationShape(state.ground_shapes, 5, {0, 0}, 1, 1, {0, 0}, Square(0, 0, 1, 1));
    // The counts are set nonzero beforehand to show that BuildGroundMesh resets them to zero even
    // when it finds nothing to mesh.
    state.ground_shape_count = 9;
    state.ground_point_count = 9;
    log_capture log;
    // With no boundary, tarmac or runway, the call returns false. The prefilled mesh point and the
    // earlier shape list are left untouched.
    EXPECT_FALSE(BuildGroundMesh(state, 0.1, true));
    EXPECT_EQ(state.ground_shape_count, 0u);
    EXPECT_EQ(state.ground_point_count, 0u);
    EXPECT_EQ(state.ground_mesh.points.Count(), 1u);
    EXPECT_EQ(state.ground_shapes.Count(), 1u);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(GroundMesh, AddTarmacPolygonTakesTheOutlineOverAndKeepsTheValues) {
    tmlist<tmairport_pd_tarmac_polygon> polygons;
    for (int i = 0; i < 20; ++i) {
        tmlist<vector2_float64> outline = Square(i, 0, i + 1, 1);
        tmairport_pd_tarmac_polygon& added =
            AddTarmacPolygon(polygons, std::move(outline), 3, tmstring8::InitFromCString("concrete_apron"),
                             0.25, {0.1f, 0.2f, 0.3f, 0.4f}, {0, 1}, i);
        // The outline is moved into the new polygon, leaving the caller's list empty.
        EXPECT_TRUE(outline.IsEmpty());
        // The returned reference is the element just appended to the list.
        EXPECT_EQ(&added, &polygons[i]);
    }
    for (int i = 0; i < 20; ++i) {
        const tmairport_pd_tarmac_polygon& p = polygons[i];
        EXPECT_TRUE(p.points[0] == (vector2_float64{static_cast<double>(i), 0}));
        EXPECT_EQ(p.surface_type, 3);
        EXPECT_EQ(p.material.View(), "concrete_apron");
        EXPECT_EQ(p.brightness, 0.25);
        // z is the third colour component, 0.3f.
        EXPECT_EQ(p.color.z, 0.3f);
        EXPECT_TRUE(p.texture_direction == (vector2_float64{0, 1}));
        EXPECT_EQ(p.level, i);
    }
}

TEST(GroundMesh, NffnShapesAreTheConversionsOutlinesInTheirOrder) {
    tmairport_pd_convert_state state;
    const std::string path = TM_TEST_DATA_DIR "/airportdata/nffn.tap";
    // The state and the expected shapes both come from the same test airport file. The expected
    // shapes use the tarmac minimum angle that BuildGroundMesh is then given.
    ASSERT_TRUE(ground_test::LoadGroundState(path, state));
    tmlist<tmtriangulation_shape> expected;
    ASSERT_TRUE(
        triangulation_test::LoadGroundShapes(path, triangulation_test::kGroundTarmacMinAngle, expected));

    log_capture log;
    ASSERT_TRUE(BuildGroundMesh(state, triangulation_test::kGroundTarmacMinAngle, false));
    // The shapes must match in count, order and every field exactly, with the points compared by
    // ==.
    ASSERT_EQ(state.ground_shapes.Count(), expected.Count());
    uint64_t points = 0;
    for (uint64_t i = 0; i < expected.Count(); ++i) {
        const tmtriangulation_shape& a = state.ground_shapes[i];
        const tmtriangulation_shape& b = expected[i];
        EXPECT_EQ(a.level, b.level) << i;
        EXPECT_EQ(a.edge_length, b.edge_length) << i;
        EXPECT_EQ(a.min_angle, b.min_angle) << i;
        EXPECT_TRUE(a.grid_origin == b.grid_origin) << i;
        EXPECT_TRUE(a.direction == b.direction) << i;
        ASSERT_EQ(a.points.Count(), b.points.Count()) << i;
        for (uint64_t k = 0; k < a.points.Count(); ++k)
            EXPECT_TRUE(a.points[k] == b.points[k]) << i << " " << k;
        points += b.points.Count();
    }
    // The point count must equal the sum of the expected shapes' point counts.
    EXPECT_EQ(state.ground_point_count, points);
    EXPECT_GT(state.ground_mesh.indices.Count(), 0u);
}

}  // namespace

TEST(GroundMesh, APolygonWithoutItsEntryIsToldAsMeshedWhenItCrossesItself) {
    // Tarmac polygons given to the ground stage directly, as benchmarks do, have no entry in the airport:
    // a ring that crosses itself is told from its meshed outline.
    tmairport_pd_convert_state state;
    state.airport.icao.Assign("TEST");
    // The edges (0,0)–(100,100) and (100,0)–(0,100) cross at (50,50), making a bow tie that
    // crosses itself.
    AddTarmac(state, Points({{0, 0}, {100, 100}, {100, 0}, {0, 100}}), 0);
    log_capture log;
    BuildGroundMesh(state, 0.1, false);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message names the polygon by its index in the tarmac list.
    EXPECT_NE(messages[0].find("tarmacs[0]"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("the ring as meshed"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("crosses itself"), std::string::npos) << messages[0];
}

}  // namespace tmairport_pd_ground_mesh_test
