/*
 * Tests two converter steps. CheckGroundMesh checks a 2D triangle mesh, appends its border loops
 * to a list and logs refusals and warnings. AddTarmacsFromGround turns the patches of a ground
 * scene into tarmacs and ground points. Each CheckGroundMesh result is compared both with fixed
 * expectations and with GroundWalkReference, and captured log lines are counted by message text.
 * The tarmac tests build scenes from flat patches, texture-named materials and a fixed lon/lat
 * mapping, so every output point and material can be predicted.
 */
#include "converter/tmairport_pd_tsc_ground.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/converter/ground_mesh_walk.h"
#include "tests/foundation/log_capture.h"

namespace {

// Copies points and indices in order with no check that the indices fit the points, so tests can
// build meshes that the check must refuse.
tmmesh2d MeshOf(const std::vector<vector2_float64>& points, const std::vector<uint32>& indices) {
    tmmesh2d mesh;
    for (const vector2_float64& p : points) mesh.points.Add(p);
    for (const uint32 i : indices) mesh.indices.Add(i);
    return mesh;
}

// Counts lines that contain the text at least once, so a line holding it twice still adds only 1.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// Turns a loop into plain edge pairs for comparison with the reference walk, and on the way
// requires every edge written by the check to carry reserved == -1.
std::vector<ground_walk_edge> EdgesOf(const tmairport_pd_border_loop& loop) {
    std::vector<ground_walk_edge> edges;
    for (const tmairport_pd_border_edge& e : loop) {
        EXPECT_EQ(e.reserved, -1);
        edges.push_back({e.first, e.second});
    }
    return edges;
}

// Unit square numbered counter-clockwise; the indices {0, 1, 2, 0, 2, 3} make a quad of two
// triangles from it.
const std::vector<vector2_float64> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// A 3 x 3 square with a 1 x 1 square hole: outer corners 0-3, inner corners 4-7, eight triangles running
// counter-clockwise.
const std::vector<vector2_float64> kRing = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
// Each side of the ring is a quad between an outer and an inner edge, split into two triangles;
// for example outer 0-1 and inner 4-5 give 0-1-5 and 0-5-4.
const std::vector<uint32> kRingTriangles = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5,
                                            2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

TEST(CheckGroundMesh, ChecksMeshesAndChainsTheirBorders) {
    struct Case {
        const char* what;
        std::vector<vector2_float64> points;
        std::vector<uint32> indices;
        bool ok;
        std::vector<std::vector<ground_walk_edge>> loops;  // checked when not empty
        size_t loop_count;
        // Number of log lines expected to carry the "bogus" error and the "possible edge crossing"
        // warning.
        size_t bogus_lines;
        size_t crossing_lines;
    };
    // Each expected loop lists its edges in the order the chain yields them. For the quad, the
    // border edges 0-1, 1-2, 2-3 and 3-0 come out starting at 2-3 and end back at 2. A refused
    // mesh appends no loops and logs one bogus line. In the closed surface, triangles 0-1-2 and
    // 0-2-1 use each edge once in each direction, so no edge is border. Five indices make one
    // whole triangle, and the spare two are ignored.
    const Case cases[] = {
        {"quad", kSquare, {0, 1, 2, 0, 2, 3}, true, {{{2, 3}, {3, 0}, {0, 1}, {1, 2}}}, 1, 0, 0},
        {"single triangle", kSquare, {0, 1, 2}, true, {{{1, 2}, {2, 0}, {0, 1}}}, 1, 0, 0},
        {"ring: outer loop and hole",
         kRing,
         kRingTriangles,
         true,
         {{{7, 6}, {6, 5}, {5, 4}, {4, 7}}, {{2, 3}, {3, 0}, {0, 1}, {1, 2}}},
         2,
         0,
         0},
        // Two triangles touching at point 0: one loop through it twice.
        {"bow-tie",
         {{0, 0}, {1, 0}, {1, 1}, {-1, 0}, {-1, -1}},
         {0, 1, 2, 0, 3, 4},
         true,
         {{{3, 4}, {4, 0}, {0, 1}, {1, 2}, {2, 0}, {0, 3}}},
         1,
         0,
         1},
        {"three triangles on one edge",
         {{0, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}},
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         false,
         {},
         0,
         1,
         0},
        {"two triangles running one way along an edge",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0, 1, 2, 0, 1, 3},
         false,
         {},
         0,
         1,
         0},
        {"closed surface: no border",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0, 1, 2, 0, 2, 1},
         true,
         {},
         0,
         0,
         0},
        {"empty mesh", {}, {}, true, {}, 0, 0, 0},
        {"trailing indices of no whole triangle",
         kSquare,
         {0, 1, 2, 0, 2},
         true,
         {{{1, 2}, {2, 0}, {0, 1}}},
         1,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tmmesh2d mesh = MeshOf(c.points, c.indices);
        tmlist<tmairport_pd_border_loop> loops;
        // Since this loop is never removed, even on refusal, loop_count counts only the loops the
        // call appends after it.
        loops.AddDefault()->Add({7, 8, -1});  // an earlier loop stays first
        log_capture log;
        // The name given here is the one the log messages quote.
        EXPECT_EQ(CheckGroundMesh(tmstring16::InitFromString8("patch_3"), mesh, loops), c.ok);
        const std::vector<std::string> lines = log.Messages();

        ASSERT_EQ(loops.Count(), 1 + c.loop_count);
        EXPECT_EQ(loops[0].Count(), 1u);
        if (!c.loops.empty()) {
            for (size_t i = 0; i < c.loops.size(); ++i) EXPECT_EQ(EdgesOf(loops[1 + i]), c.loops[i]);
        }
        // The message text is matched exactly as the code logs it, spelling included.
        EXPECT_EQ(
            CountContaining(lines, "mesh 'patch_3' is bogus! (edgbes has more than two face neighbors)"),
            c.bogus_lines);
        EXPECT_EQ(
            CountContaining(lines, "WARNING:  possible edge crossing. zone creation with Fade2D will fail."),
            c.crossing_lines);
        // None of these meshes may produce the "not closed" warning.
        EXPECT_EQ(CountContaining(lines, "don't seem to be closed"), 0u);
        // The plain walk agrees on every case.
        const ground_walk_result reference = GroundWalkReference(mesh);
        EXPECT_EQ(reference.ok, c.ok);
        ASSERT_EQ(reference.loops.size(), c.loop_count);
        // The check's loops start at index 1 because of the pre-existing loop, while the reference
        // numbers its loops from 0.
        for (size_t i = 0; i < c.loop_count; ++i) EXPECT_EQ(EdgesOf(loops[1 + i]), reference.loops[i]);
        EXPECT_EQ(reference.crossings, c.crossing_lines);
    }
}

// Index 4 into a list of 4 points is out of range, so the mesh is refused before any loop is
// added.
TEST(CheckGroundMesh, RefusesAnIndexPastThePoints) {
    const tmmesh2d mesh = MeshOf(kSquare, {0, 1, 2, 0, 2, 4});
    tmlist<tmairport_pd_border_loop> loops;
    log_capture log;
    EXPECT_FALSE(CheckGroundMesh(tmstring16::InitFromString8("g_0"), mesh, loops));
    EXPECT_EQ(loops.Count(), 0u);
    // Exactly one line is logged, and it carries both the ERROR marker and the offending index
    // with the point count.
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERROR:"), std::string::npos);
    EXPECT_NE(lines[0].find("mesh 'g_0' names point 4 of 4 points"), std::string::npos);
}

// Random triangle sets over few points: shared edges, bow-ties, holes and refused meshes in every mix. The
// loops, the refusal and the warnings equal the plain walk; every loop is closed (the border edges of a
// mesh that passes the check enter and leave each point equally often), so the "not closed" warning never
// comes.
TEST(CheckGroundMesh, EqualsThePlainWalkOnRandomTriangles) {
    // A fixed seed makes every round reproducible, so a failing round number can be replayed.
    std::mt19937 random(19);
    size_t accepted = 0, several_loops = 0;
    for (int round = 0; round < 400; ++round) {
        const uint32 point_count = 3 + random() % 12;
        const uint32 triangle_count = 1 + random() % 14;
        // Points are left default-constructed and only the random indices shape the topology; a
        // triangle may repeat a point or share edges in any direction.
        std::vector<vector2_float64> points(point_count);
        std::vector<uint32> indices;
        for (uint32 t = 0; t < 3 * triangle_count; ++t) indices.push_back(random() % point_count);
        const tmmesh2d mesh = MeshOf(points, indices);

        tmlist<tmairport_pd_border_loop> loops;
        log_capture log;
        const bool ok = CheckGroundMesh(tmstring16::InitFromString8("r"), mesh, loops);
        const ground_walk_result reference = GroundWalkReference(mesh);
        ASSERT_EQ(ok, reference.ok) << "round " << round;
        // Here the list starts empty, so the check's loop i lines up with the reference's loop i.
        ASSERT_EQ(loops.Count(), reference.loops.size()) << "round " << round;
        for (size_t i = 0; i < reference.loops.size(); ++i) {
            ASSERT_EQ(EdgesOf(loops[i]), reference.loops[i]) << "round " << round;
            // Each loop closes: its last edge ends where its first edge starts.
            EXPECT_EQ(loops[i].Last().second, loops[i][0].first);
        }
        const std::vector<std::string> lines = log.Messages();
        EXPECT_EQ(CountContaining(lines, "possible edge crossing"), reference.crossings);
        EXPECT_EQ(reference.open_loops, 0u);
        EXPECT_EQ(CountContaining(lines, "don't seem to be closed"), 0u);
        accepted += ok ? 1 : 0;
        several_loops += loops.Count() > 1 ? 1 : 0;
    }
    // The rounds cover both outcomes and meshes of several loops.
    EXPECT_GT(accepted, 40u);
    EXPECT_LT(accepted, 360u);
    EXPECT_GT(several_loops, 10u);
}

// 5,000 triangles that touch only at point 0, listed in shuffled order: the chain passes point 0 once per
// triangle and must pick, each time, the earliest of thousands of remaining edges that leave it.
TEST(CheckGroundMesh, FanTouchingAtOnePointEqualsThePlainWalk) {
    // Triangle i uses point 0 and its own points 1 + 2i and 2 + 2i, so no edge is shared and every
    // edge is border.
    const uint32 count = 5000;
    std::vector<uint32> order(count);
    for (uint32 i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(19));
    // There are 1 + 2 * 5000 = 10001 points; their positions stay default-constructed because only
    // the indices matter here.
    std::vector<vector2_float64> points(1 + 2 * count);
    std::vector<uint32> indices;
    for (const uint32 i : order) {
        for (const uint32 k : {0u, 1 + 2 * i, 2 + 2 * i}) indices.push_back(k);
    }
    const tmmesh2d mesh = MeshOf(points, indices);
    tmlist<tmairport_pd_border_loop> loops;
    log_capture log;
    // The mesh must be accepted, because no edge has more than one face.
    ASSERT_TRUE(CheckGroundMesh(tmstring16::InitFromString8("fan"), mesh, loops));
    const ground_walk_result reference = GroundWalkReference(mesh);
    ASSERT_EQ(loops.Count(), reference.loops.size());
    for (size_t i = 0; i < reference.loops.size(); ++i) EXPECT_EQ(EdgesOf(loops[i]), reference.loops[i]);
    EXPECT_EQ(CountContaining(log.Messages(), "possible edge crossing"), reference.crossings);
}

// --- The tarmac conversion ---

tmxglpatch FlatPatch(const std::vector<vector2_float64>& points, const std::vector<uint32>& indices,
                     int32 material_id) {
    // Each vertex is three floats, with attribute 0 (the position) taking all three at offset 0; z
    // is always 0, and num_faces counts only the whole triangles.
    tmxglpatch patch;
    patch.vf_size = 3;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    for (const vector2_float64& p : points) {
        const float v[3] = {static_cast<float>(p.x), static_cast<float>(p.y), 0.0f};
        patch.vertices.AppendRange(v, 3);
    }
    for (const uint32 i : indices) patch.index_list.Add(i);
    patch.num_faces = static_cast<uint32>(indices.size() / 3);
    patch.material_id = material_id;
    return patch;
}

// Adds a material; an empty texture name adds no texture slot.
int32 AddMaterial(tmxglscene& scene, const char* name, const char* texture) {
    tmxglmaterial& material = *scene.material_list.AddDefault();
    material.name.AppendString8(name);
    if (*texture != '\0') {
        material.texture_list.AddDefault()->texture_name = tmstring16::InitFromString8(texture);
    }
    return static_cast<int32>(scene.material_list.Count() - 1);
}

void AddGeometry(tmxglscene& scene, const char* name, tmlist<tmxglpatch>&& patches,
                 const matrix4_float64& matrix = {}) {
    // Later tests that pass no matrix expect the points unmoved, as the ring test's unshifted
    // coordinates show.
    scene.geometry_list.Add(tmxglgeometry(tmstring8::InitFromCString(name), matrix, std::move(patches)));
}

// Scene metres to "degrees": a fixed scale and offset, so that every output point can be predicted.
vector2_float64 TestLonLat(float64 x, float64 y) {
    // For example, scene point (110, 70) maps to (8.11, 47.07).
    return {8.0 + x * 0.001, 47.0 + y * 0.001};
}

// Maps each expected scene point through TestLonLat and compares it with EXPECT_DOUBLE_EQ, after
// requiring equal counts.
void ExpectPoints(const tmlist<vector2_float64>& actual, const std::vector<vector2_float64>& scene_points) {
    ASSERT_EQ(actual.Count(), scene_points.size());
    for (size_t i = 0; i < scene_points.size(); ++i) {
        const vector2_float64 expected = TestLonLat(scene_points[i].x, scene_points[i].y);
        EXPECT_DOUBLE_EQ(actual[i].x, expected.x) << i;
        EXPECT_DOUBLE_EQ(actual[i].y, expected.y) << i;
    }
}

TEST(AddTarmacsFromGround, QuadBecomesOneTarmacOfFivePoints) {
    tmxglscene ground;
    const int32 m = AddMaterial(ground, "apron", "asphalt_runway__typeconcrete__brightness07");
    tmlist<tmxglpatch> patches;
    patches.Add(FlatPatch({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, {0, 1, 2, 0, 2, 3}, m));
    matrix4_float64 placed;
    // Elements 12 and 13 hold the translation, so scene point (100, 50) lands at (110, 70).
    placed.m[12] = 10;  // geometry moved 10 m east, 20 m north
    placed.m[13] = 20;
    AddGeometry(ground, "ground", std::move(patches), placed);

    tm_airport_pd airport;
    airport.tarmacs.AddDefault()->level = 3;  // earlier tarmacs stay
    tmlist<vector2_float64> ground_points;
    AddTarmacsFromGround(airport, ground_points, ground, TestLonLat);

    ASSERT_EQ(airport.tarmacs.Count(), 2u);
    EXPECT_EQ(airport.tarmacs[0].level, 3);
    const tm_airport_pd_tarmac& tarmac = airport.tarmacs[1];
    // A tarmac made from the ground gets level 1; the pre-existing tarmac keeps level 3 and its
    // place.
    EXPECT_EQ(tarmac.level, 1);
    // Per the texture table below, "runway" becomes "apron", the "__brightness07" suffix is
    // dropped, and 07 yields brightness 0.9.
    EXPECT_EQ(std::string(tarmac.material.View()), "asphalt_apron__typeconcrete");
    EXPECT_NEAR(tarmac.brightness, 0.9, 1e-12);
    // Loop 2-3, 3-0, 0-1, 1-2: its first points, then the first again.
    ExpectPoints(tarmac.points, {{110, 70}, {10, 70}, {10, 20}, {110, 20}, {110, 70}});
    // Ground points take each loop's points once, without the repeated closing point.
    ExpectPoints(ground_points, {{110, 70}, {10, 70}, {10, 20}, {110, 20}});
}

TEST(AddTarmacsFromGround, ClockwiseLoopBecomesAHoleAtLevelTen) {
    tmxglscene ground;
    const int32 m = AddMaterial(ground, "apron", "concrete__typestd__brightness06");
    tmlist<tmxglpatch> patches;
    patches.Add(FlatPatch(kRing, kRingTriangles, m));
    AddGeometry(ground, "ground", std::move(patches));

    tm_airport_pd airport;
    tmlist<vector2_float64> ground_points;
    AddTarmacsFromGround(airport, ground_points, ground, TestLonLat);

    ASSERT_EQ(airport.tarmacs.Count(), 2u);
    // The clockwise inner loop becomes the hole tarmac: material "hole", level 10 and an exact
    // brightness of 0.5.
    const tm_airport_pd_tarmac& hole = airport.tarmacs[0];
    EXPECT_EQ(std::string(hole.material.View()), "hole");
    EXPECT_EQ(hole.level, 10);
    EXPECT_EQ(hole.brightness, 0.5);
    // The patch's points are numbered by first use, so the inner loop comes first from (1, 2).
    ExpectPoints(hole.points, {{1, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}});
    const tm_airport_pd_tarmac& outer = airport.tarmacs[1];
    EXPECT_EQ(std::string(outer.material.View()), "concrete__typestd");
    EXPECT_EQ(outer.level, 1);
    EXPECT_NEAR(outer.brightness, 0.8, 1e-12);
    ExpectPoints(outer.points, {{3, 3}, {0, 3}, {0, 0}, {3, 0}, {3, 3}});
    // Both loops feed the ground points, hole first and without closing points: 4 + 4 = 8 points.
    ExpectPoints(ground_points, {{1, 2}, {2, 2}, {2, 1}, {1, 1}, {3, 3}, {0, 3}, {0, 0}, {3, 0}});
}

TEST(AddTarmacsFromGround, TextureNameGivesMaterialAndBrightness) {
    struct Case {
        const char* texture;
        const char* material;
        float64 brightness;
    };
    // Pairs each texture name with the expected material and brightness. "06x" still gives 0.8, so
    // trailing characters after the digits are ignored. A bare "__brightness" gives 0.0, and
    // values such as 08 and 15 both give 1.0. "grass00_color" becomes "grass01_color", and the
    // "concrete" forms all map to "asphalt_apron__typestd" at 0.8.
    const Case cases[] = {
        {"asphalt_runway__typeconcrete__brightness07", "asphalt_apron__typeconcrete", 0.9},
        {"asphalt_runway__typeconcrete__brightness06", "asphalt_apron__typeconcrete", 0.8},
        {"asphalt_runway__typeconcrete__brightness00", "asphalt_apron__typeconcrete", 0.0},
        {"asphalt_runway__typeconcrete__brightness08", "asphalt_apron__typeconcrete", 1.0},
        {"asphalt_runway__typeconcrete__brightness15", "asphalt_apron__typeconcrete", 1.0},
        {"asphalt_runway__typeconcrete__brightness3", "asphalt_apron__typeconcrete", 0.4},
        {"asphalt_runway__typeconcrete__brightness06x", "asphalt_apron__typeconcrete", 0.8},
        {"asphalt_runway__typeconcrete__brightness", "asphalt_apron__typeconcrete", 0.0},
        {"a_runway_b_runway__typec__brightness01", "a_apron_b_apron__typec", 0.1},
        {"grass00_color", "grass01_color", 0.5},
        {"grass01_color", "grass01_color", 0.5},
        {"concrete", "asphalt_apron__typestd", 0.8},
        {"concrete__typeconcrete", "asphalt_apron__typestd", 0.8},
        {"concrete__brightness07", "asphalt_apron__typestd", 0.8},
        {"asphalt__type__brightness07", "asphalt", 0.5},  // an empty type leaves the brightness alone
        {"asphalt__brightness07__typex", "asphalt__brightness07", 0.5},  // "__brightness" before "__type"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        tmxglscene ground;
        const int32 m = AddMaterial(ground, "apron", c.texture);
        tmlist<tmxglpatch> patches;
        patches.Add(FlatPatch(kSquare, {0, 1, 2, 0, 2, 3}, m));
        AddGeometry(ground, "ground", std::move(patches));
        tm_airport_pd airport;
        tmlist<vector2_float64> ground_points;
        AddTarmacsFromGround(airport, ground_points, ground, TestLonLat);
        ASSERT_EQ(airport.tarmacs.Count(), 1u);
        EXPECT_EQ(std::string(airport.tarmacs[0].material.View()), c.material);
        EXPECT_NEAR(airport.tarmacs[0].brightness, c.brightness, 1e-12);
        // Every case yields one tarmac at level 1, whatever the texture.
        EXPECT_EQ(airport.tarmacs[0].level, 1);
    }
}

TEST(AddTarmacsFromGround, PatchesWithoutTarmacStillGiveGroundPoints) {
    struct Case {
        const char* what;
        const char* material;
        const char* texture;
        bool with_material;
    };
    // A runway material name, a material with no texture, and a material id of -1 each give no
    // tarmac.
    const Case cases[] = {
        {"runway patch", "terrain_rwy_t1g0r0d0d0", "asphalt_runway__typestd__brightness06", true},
        {"material without texture", "apron", "", true},
        {"no material", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene ground;
        const int32 m = c.with_material ? AddMaterial(ground, c.material, c.texture) : -1;
        tmlist<tmxglpatch> patches;
        patches.Add(FlatPatch(kSquare, {0, 1, 2, 0, 2, 3}, m));
        AddGeometry(ground, "ground", std::move(patches));
        tm_airport_pd airport;
        tmlist<vector2_float64> ground_points;
        AddTarmacsFromGround(airport, ground_points, ground, TestLonLat);
        EXPECT_EQ(airport.tarmacs.Count(), 0u);
        // Even with no tarmac, each patch still adds its loop's four ground points.
        ExpectPoints(ground_points, {{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    }
}

TEST(AddTarmacsFromGround, BogusPatchGivesNoTarmacAndNamesThePatch) {
    tmxglscene ground;
    const int32 m = AddMaterial(ground, "apron", "asphalt_runway__typestd__brightness06");
    tmlist<tmxglpatch> patches;
    // The first patch is a valid quad; the second is refused.
    patches.Add(FlatPatch(kSquare, {0, 1, 2, 0, 2, 3}, m));
    // Three triangles on the edge 0-1.
    patches.Add(FlatPatch({{0, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4}, m));
    // Patch messages name the mesh as the geometry name followed by "_" and the patch index, here
    // "apron_west_1" for the second patch.
    AddGeometry(ground, "apron_west", std::move(patches));

    tm_airport_pd airport;
    tmlist<vector2_float64> ground_points;
    log_capture log;
    AddTarmacsFromGround(airport, ground_points, ground, TestLonLat);
    // The refused patch adds neither a tarmac nor ground points, so only the quad's 4 points
    // appear, along with one ERROR line.
    EXPECT_EQ(airport.tarmacs.Count(), 1u);  // the first patch only
    EXPECT_EQ(ground_points.Count(), 4u);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERROR:"), std::string::npos);
    EXPECT_NE(lines[0].find("mesh 'apron_west_1' is bogus! (edgbes has more than two face neighbors)"),
              std::string::npos);
}

// The empty patch adds nothing and the lone triangle is still accepted.
TEST(AddTarmacsFromGround, EmptyPatchGivesNothingAndALoneTriangleFourPoints) {
    tmxglscene ground;
    const int32 m = AddMaterial(ground, "apron", "asphalt_runway__typestd__brightness06");
    tmlist<tmxglpatch> patches;
    patches.Add(FlatPatch({}, {}, m));
    patches.Add(FlatPatch(kSquare, {0, 1, 2}, m));
    AddGeometry(ground, "ground", std::move(patches));
    tm_airport_pd airport;
    tmlist<vector2_float64> ground_points;
    AddTarmacsFromGround(airport, ground_points, ground, TestLonLat);
    ASSERT_EQ(airport.tarmacs.Count(), 1u);
    // The tarmac holds 3 loop points plus the repeated first point, while the ground points hold
    // just the 3.
    EXPECT_EQ(airport.tarmacs[0].points.Count(), 4u);
    EXPECT_EQ(ground_points.Count(), 3u);
}

TEST(AddTarmacsFromGround, LoopWithAPointOfNoPositionIsLeftOut) {
    tmxglscene ground;
    const int32 m = AddMaterial(ground, "apron", "asphalt_runway__typestd__brightness06");
    tmlist<tmxglpatch> patches;
    patches.Add(FlatPatch(kSquare, {0, 1, 2, 0, 2, 3}, m));
    patches.Add(FlatPatch({{10, 0}, {11, 0}, {11, 1}}, {0, 1, 2}, m));
    AddGeometry(ground, "ground", std::move(patches));
    // Any x above 10.5 maps to a NaN longitude, so the second patch's points at x = 11 have no
    // position.
    const auto to_lon_lat = [](float64 x, float64 y) {
        return x > 10.5 ? vector2_float64{std::numeric_limits<float64>::quiet_NaN(), y} : TestLonLat(x, y);
    };
    tm_airport_pd airport;
    tmlist<vector2_float64> ground_points;
    log_capture log;
    AddTarmacsFromGround(airport, ground_points, ground, to_lon_lat);
    // The loop with a NaN point is dropped whole: it adds neither a tarmac nor ground points, and
    // the first patch's tarmac stays.
    ASSERT_EQ(airport.tarmacs.Count(), 1u);
    ExpectPoints(ground_points, {{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    for (const vector2_float64& p : airport.tarmacs[0].points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The one logged line names the mesh "ground_1", the second patch of geometry "ground".
    EXPECT_NE(lines[0].find("mesh 'ground_1' has a border point without a position"), std::string::npos);
}

}  // namespace
