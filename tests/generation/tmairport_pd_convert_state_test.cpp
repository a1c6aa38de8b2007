// The conversion state and scene: construction, destruction with every list filled, light-line distances
// and the list helpers that take point lists over.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_glyphs.h"

namespace {

// Copies the points into a tmlist in the same order, so cases can be written as brace lists; an
// empty vector gives an empty list.
tmlist<vector2_float64> List(const std::vector<vector2_float64>& points) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return list;
}

// A default-built state owns no random generator, reads degrees with automatic height, and starts
// its ground bounds inverted (min at the largest value, max at its negative), which IsEmpty
// reports as empty.
TEST(ConvertState, FreshStateHasItsStartValuesAndDestroysCleanly) {
    tmairport_pd_convert_state state;
    EXPECT_FALSE(state.random);
    EXPECT_TRUE(state.airport.in_degrees);
    EXPECT_TRUE(state.airport.auto_height);
    EXPECT_EQ(state.reference_point, (vector2_float64{0, 0}));
    EXPECT_EQ(state.reference_ecef, (vector3_float64{0, 0, 0}));
    EXPECT_TRUE(state.ground_mesh.bounds.IsEmpty());
    EXPECT_EQ(state.ground_mesh.bounds.min.x, kTmXglBoundsLargest);
    EXPECT_EQ(state.ground_mesh.bounds.max.y, -kTmXglBoundsLargest);
    EXPECT_TRUE(state.ground_mesh.points.IsEmpty());
    EXPECT_TRUE(state.decals.IsEmpty() && state.decal_lines.IsEmpty() && state.light_lines.IsEmpty());
    EXPECT_TRUE(state.tarmac_polygons.IsEmpty() && state.boundary_polygons.IsEmpty());
    EXPECT_TRUE(state.runway_layouts.IsEmpty() && state.object_placements.IsEmpty());
    EXPECT_TRUE(state.ground_shapes.IsEmpty() && state.decal_meshes.IsEmpty() && state.paved_hull.IsEmpty());
    EXPECT_EQ(state.ground_shape_count, 0u);
    EXPECT_EQ(state.ground_point_count, 0u);
    EXPECT_EQ(state.line_smoothing_distance, 100.0);
}

// Each product below is made through the same helpers the conversion uses, so the state holds real
// nested lists rather than bare defaults.
TEST(ConvertState, StateAndSceneFullOfProductsDestroyAndMoveCleanly) {
    // Every owning member gets content; the sanitizer build checks that all of it is released once.
    tmairport_pd_convert_state state;
    state.random = std::make_unique<tmrandom>();
    state.random->Seed(19);
    state.airport.icao.Assign("NFFN");
    state.airport.tarmacs.AddDefault()->points.Add({1, 2});
    state.paved_hull = List({{0, 0}, {0, 1}, {1, 0}, {0, 0}});
    state.ground_mesh.points.Add({1, 1});
    state.ground_mesh.indices.Add(0);
    // The arguments after the list are level 1000, grid origin (1, 2), edge length 10, minimum
    // angle 0 and direction (1, 0); the assertions below check that order.
    AppendTriangulationShape(state.ground_shapes, 1000, {1, 2}, 10, 0, {1, 0},
                             List({{0, 0}, {1, 0}, {0, 1}}));
    tmmesh2d mesh;
    mesh.points.Add({2, 2});
    state.decal_meshes.Add(std::move(mesh));
    tmlist<tm_airport_pd_rwy_pair> pairs;
    tm_airport_pd_rwy_pair& pair = *pairs.AddDefault();
    // Only the second end's threshold is set, so the pair runs from the origin to a point just
    // east of it; BuildRunwayLayout gives one layout for it.
    pair.runway_pair[1].threshold = {0.0001, 0};
    pair.width = 30;
    state.runway_layouts = BuildRunwayLayout({0, 0}, pairs, 30);
    // AppendFromDesc returns the new decal, so the outline point goes straight into the stored
    // element; as the first decal its material is numbered 00.
    AppendFromDesc(state.decals, CharGlyphDescriptor('A', "white")).outline.Add({1, 1});
    tmairport_pd_decal_line& line = *state.decal_lines.AddDefault();
    line.points = List({{0, 0}, {5, 0}});
    line.width = 0.15;
    line.style = ArrowGlyphDescriptor("yellow", "LEFT");
    // A 3-4-5 segment, so the second distance is exactly 5 after the move.
    state.light_lines.Add(tmairport_pd_light_line::Init(List({{0, 0}, {3, 4}}), kTmLightLineCentre));
    tmairport_pd_tarmac_polygon& tarmac = *state.tarmac_polygons.AddDefault();
    tarmac.points = List({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    tarmac.material = tmstring8::InitFromCString("concrete_apron__0.5");
    tmlist<vector2_float64> boundary = List({{0, 0}, {9, 0}, {9, 9}, {0, 0}});
    // The boundary's buffer is taken over rather than copied, which leaves the local list empty.
    AppendPointList(state.boundary_polygons, std::move(boundary));
    tmairport_pd_object_placement& placement = *state.object_placements.AddDefault();
    placement.name = tmstring8::InitFromCString("windsock");

    EXPECT_TRUE(boundary.IsEmpty());  // NOLINT(bugprone-use-after-move): taken over
    EXPECT_EQ(state.boundary_polygons[0].Count(), 4u);
    ASSERT_EQ(state.runway_layouts.Count(), 1u);
    EXPECT_EQ(state.ground_shapes[0].level, 1000);
    EXPECT_EQ(state.ground_shapes[0].points.Count(), 3u);

    // Moving hands the generator to the new state and leaves the source's pointer null; the decal
    // and light line must read back unchanged from the moved-to state.
    tmairport_pd_convert_state moved = std::move(state);
    EXPECT_FALSE(state.random);  // NOLINT(bugprone-use-after-move): moved out
    EXPECT_TRUE(moved.random);
    EXPECT_EQ(moved.decals[0].desc.material.name.View(), "text_decal_00");
    EXPECT_EQ(moved.light_lines[0].distances[1], 5.0);

    // The scene's nested lists (cultivation xrefs, ground materials, runway pairs) must keep their
    // contents through a move as well.
    tmairport_pd_scene scene;
    scene.name = tmstring16::InitFromCString("Nadi");
    scene.cultivation.AddXref({1, 2, 3}, 0.5f, 1.0f, tmstring8::InitFromCString("windsock"));
    scene.ground.material_list.AddDefault()->name = tmstring8::InitFromCString("grass");
    scene.detailed.runway_pairs.AddDefault();
    tmairport_pd_scene other = std::move(scene);
    EXPECT_EQ(other.cultivation.xref_list.Count(), 1u);
    EXPECT_EQ(other.ground.material_list.Count(), 1u);
}

// Distances are running sums of segment lengths from the first point. In "a bend", (0,0) to (3,4)
// adds 5 and (3,4) to (3,10) adds 6, giving 11. The repeated point adds 0, one point gives a
// single 0 and an empty line gives no distances.
TEST(LightLine, DistancesRunAlongTheLine) {
    struct Case {
        const char* name;
        std::vector<vector2_float64> points;
        std::vector<double> distances;
    };
    const Case cases[] = {
        {"one point", {{4, 4}}, {0}},
        {"three collinear points 10 m apart", {{0, 0}, {10, 0}, {20, 0}}, {0, 10, 20}},
        {"a bend", {{0, 0}, {3, 4}, {3, 10}, {3, 10}}, {0, 5, 11, 11}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        const tmlist<vector2_float64> points = List(c.points);
        const tmairport_pd_light_line line = tmairport_pd_light_line::Init(points, kTmLightLineHoldLine);
        EXPECT_EQ(line.kind, kTmLightLineHoldLine) << c.name;
        EXPECT_EQ(line.points.Count(), points.Count()) << c.name;
        EXPECT_EQ(std::vector<double>(line.distances.begin(), line.distances.end()), c.distances) << c.name;
        const tmairport_pd_light_line copy = line;  // deep
        EXPECT_EQ(copy.distances.Count(), line.distances.Count()) << c.name;
    }
}

// Thirty appends make both outer lists grow several times while each inner buffer is moved in.
TEST(ConvertStateLists, PointListsAreTakenOverWhileListsGrow) {
    tmlist<tmlist<vector2_float64>> lists;
    tmlist<tmtriangulation_shape> shapes;
    for (int i = 0; i < 30; ++i) {
        tmlist<vector2_float64> points = List({{double(i), 0}, {double(i), 1}, {double(i) + 1, 0}});
        const vector2_float64* storage = points.data;
        AppendPointList(lists, std::move(points));
        // The same data pointer shows the inner list's buffer now belongs to the outer list and
        // was not copied.
        EXPECT_EQ(lists.Last().data, storage);
        tmlist<vector2_float64> outline = List({{0, 0}, {double(i), 1}, {1, 0}});
        const tmtriangulation_shape& shape =
            AppendTriangulationShape(shapes, i, {0.5, 0.5}, 2.0 * i, 20.0, {0, 1}, std::move(outline));
        // The returned reference is the stored last element, not a temporary copy.
        EXPECT_EQ(&shape, &shapes.Last());
        EXPECT_TRUE(outline.IsEmpty());  // NOLINT(bugprone-use-after-move): taken over
    }
    // Reading every entry after all thirty appends shows earlier elements kept their points and
    // fields through each regrowth.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(lists[i][0].x, i);
        EXPECT_EQ(shapes[i].level, i);
        EXPECT_EQ(shapes[i].edge_length, 2.0 * i);
        EXPECT_EQ(shapes[i].min_angle, 20.0);
        EXPECT_EQ(shapes[i].direction, (vector2_float64{0, 1}));
        EXPECT_EQ(shapes[i].grid_origin, (vector2_float64{0.5, 0.5}));
        EXPECT_EQ(shapes[i].points[1].x, i);
    }
}

}  // namespace
