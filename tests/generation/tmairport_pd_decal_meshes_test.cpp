// Decal meshes: flat decals as grids and triangulations with their texture, mask and detail coordinates,
// premodelled decals scaled, turned and moved from the resource scene (and drawn exactly as the same decal
// drawn flat), decal lines as strips, the grouping by priority, the problems that leave a decal out, and
// NFFN's painted decals meshed whole.

#include "generation/tmairport_pd_decal_meshes.h"
#include "foundation/tmmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "generation/tmairport_pd_runway_markings.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmdecal_resource_meshes.h"
#include "tests/generation/tmpaint_test_airport.h"
#include "xgl/tmxglmesh_check.h"

namespace tmairport_pd_decal_meshes_test {

namespace {

// Tests for building decal geometry. Decals come from Placed, FlatDesc and Line; each test runs
// MakeDecalMeshInputs through Make, or CreateDecalMeshes directly, and checks the mesh inputs, the
// 2D meshes and the captured log lines. The area helpers compare triangle coverage with the
// outline: the triangle sums are signed, so they also check that triangles wind counter-clockwise.
// AddPremodelled writes a fan-triangulated mesh into a resource scene, and premodelled decals are
// found there by their mesh_name. A decal whose mesh_name is empty is meshed flat from its
// outline.
constexpr double kPi = 3.141592653589793;
constexpr uint32_t kPlain = 10;  // floats of a plain decal vertex

// The ICAO set here is the one that appears in the "bad decal lines" error message.
tm_airport_pd Airport() {
    tm_airport_pd airport;
    airport.icao.Assign("NFFN");
    return airport;
}

// Copies the points in order; an empty brace list gives an empty outline.
tmlist<vector2_float64> Points(std::initializer_list<vector2_float64> points) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return list;
}

// A decal of desc placed as the runway markings place theirs: the rectangle of length along d and width
// across centred on centre, the same placement, anchored at the centre with the given axis.
tmairport_pd_decal Placed(tmairport_pd_decal_desc desc, const vector2_float64& centre,
                          const vector2_float64& d, double along, double across,
                          const vector2_float64& axis) {
    desc.anchor = centre;
    desc.axis = axis;
    tmairport_pd_decal decal = tmairport_pd_decal::InitFromDesc(desc);
    // The outline and the placement get the same rectangle, so the flat and premodelled paths both
    // work from one decal shape.
    decal.AppendRectangle(along, across, d, centre);
    decal.SetPlacement(centre, d, along, across);
    return decal;
}

// A flat glyph decal of priority p.
tmairport_pd_decal_desc FlatDesc(int32_t priority = 3) {
    tmairport_pd_decal_desc desc = MakeMarkingDecal(kTmMarkingThresholdStripe, false);
    // An empty mesh_name makes the decal flat: the NFFN test below uses the same test to pick flat
    // decals out.
    desc.mesh_name = tmstring8();
    desc.priority = priority;
    return desc;
}

// A decal line with material "line" and the given priority. In the line tests, u runs from 0.25 on
// the left edge to 0.5 on the right, and v advances by 0.25 / width per metre.
tmairport_pd_decal_line Line(std::initializer_list<vector2_float64> points, double width,
                             int32_t priority = 3) {
    tmairport_pd_decal_line line;
    line.points = Points(points);
    line.width = width;
    line.style =
        tmairport_pd_decal_desc::Init(MakeDecalMaterial("line", "terrain_decal", "lines", {1, 1, 1, 1}),
                                      tmstring8(), 0.25, 0.5, 0.0, 1.0, true, priority, 0.2);
    return line;
}

// Everything one call of MakeDecalMeshInputs produces: its inputs, the 2D meshes it appended, and
// the log lines written during the call.
struct made {
    tmlist<tmairport_pd_decal_mesh_input> inputs;
    tmlist<tmmesh2d> meshes;
    std::vector<std::string> log;
};

made Make(const tmlist<tmairport_pd_decal>& decals, const tmlist<tmairport_pd_decal_line>& lines,
          const tmxglscene& resources, double cell_size = 10.0) {
    made result;
    // The capture is opened before the call and read after it, so it holds only the messages of
    // this one call.
    log_capture log;
    result.inputs = MakeDecalMeshInputs(Airport(), cell_size, decals, lines, result.meshes, resources);
    result.log = log.Messages();
    return result;
}

// Float offset of an attribute slot in a format's vertex; -1 when absent.
int SlotOffset(const tmxglvertex_format& format, uint32_t slot) {
    for (const uint32_t word : format.Words()) {
        if (tmxglvertex_format::WordSlot(word) == slot)
            return static_cast<int>(tmxglvertex_format::WordByteOffset(word) / 4);
    }
    return -1;
}

// Cross product of b - a and c - a. It is positive for counter-clockwise order; for example (0,
// 0), (1, 0), (0, 1) gives 1.
double TwiceArea(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Area of an input's triangles (positions in floats 0, 1 of each vertex).
double InputArea(const tmxglmesh_data& input) {
    // vertex_size is in bytes, so a 48-byte vertex gives a stride of 12 floats.
    const uint32_t floats = input.format.vertex_size / 4;
    double area = 0;
    // Only whole triangles are summed, and each is signed, so a clockwise triangle lowers the
    // total instead of adding to it.
    for (uint64_t t = 0; t + 2 < input.indices.Count(); t += 3) {
        vector2_float64 p[3];
        for (int c = 0; c < 3; ++c) {
            const float* f = &input.vertices[input.indices[t + c] * floats];
            p[c] = {f[0], f[1]};
        }
        area += TwiceArea(p[0], p[1], p[2]) / 2;
    }
    return area;
}

// Signed area of a 2D mesh, summed the same way as InputArea but over its double-precision points.
double MeshArea(const tmmesh2d& mesh) {
    double area = 0;
    for (uint64_t t = 0; t + 2 < mesh.indices.Count(); t += 3) {
        area += TwiceArea(mesh.points[mesh.indices[t]], mesh.points[mesh.indices[t + 1]],
                          mesh.points[mesh.indices[t + 2]]) /
                2;
    }
    return area;
}

// Shoelace sum. The absolute value accepts either winding; for example, the unit square gives 1.
// An empty outline skips the loop, so the modulo never runs, and the result is 0.
double OutlineArea(const tmlist<vector2_float64>& outline) {
    double twice = 0;
    for (uint64_t i = 0; i < outline.Count(); ++i) {
        const vector2_float64& a = outline[i];
        const vector2_float64& b = outline[(i + 1) % outline.Count()];
        twice += a.x * b.y - a.y * b.x;
    }
    return std::fabs(twice) / 2;
}

// A premodelled mesh of the given vertices (x, y, z, u, v, and when slot5 two more), a fan of triangles,
// its material with the given texture slots, as geometry `name` of a scene.
struct premodelled {
    // Each vertex is x, y, z, u, v and then any extra floats, which are copied after the fixed
    // part in order.
    std::vector<std::vector<float>> vertices;
    bool slot5 = false;
    // When set, the format's fourth word is replaced by its fifth, so the extra pair is written
    // under that word instead.
    bool slot6 = false;
    std::vector<const char*> texture_slots = {"diffuse"};
};
// Each vertex is written as its position, then the fixed floats 0, 0, 1, then u, v, then any
// extras. Indices form a fan from vertex 0: three vertices give 0 1 2, four give 0 1 2 0 2 3, and
// fewer than three give none. Each texture slot gets a texture named after it with "_texture"
// appended. The material is "resource_material" with hint "terrain_bldg"; the tests check that the
// decal code keeps the name and replaces the hint.
void AddPremodelled(tmxglscene& scene, const char* name, const premodelled& mesh) {
    tmxglvertex_format format;
    uint32_t words[] = {0x30500, 0xc030501, 0x18020504, 0x20020505, 0x20020506};
    format.count = 3;
    // Three format words by default, and a fourth only when the vertices carry an extra pair.
    if (mesh.slot5) format.count = 4;
    if (mesh.slot6) {
        format.count = 4;
        words[3] = words[4];
    }
    for (uint64_t i = 0; i < format.count; ++i) format.words[i] = words[i];
    format.Update();
    tmlist<float32> vertices;
    for (const std::vector<float>& v : mesh.vertices) {
        const float values[] = {v[0], v[1], v[2], 0, 0, 1, v[3], v[4]};
        vertices.AppendRange(values, 8);
        for (size_t i = 5; i < v.size(); ++i) vertices.Add(v[i]);
    }
    tmlist<uint32> indices;
    for (uint32_t i = 1; i + 1 < mesh.vertices.size(); ++i) {
        for (const uint32_t k : {0u, i, i + 1}) indices.Add(k);
    }
    tmlist<tmxglmesh_data> inputs;
    tmxglmesh_data& input = inputs.Add(tmxglmesh_data::InitMove(
        tmstring8::InitFromCString(name), tmstring8::InitFromCString("resource_material"),
        tmstring8::InitFromCString("terrain_bldg"), format, std::move(vertices), std::move(indices), false));
    for (const char* slot : mesh.texture_slots) {
        input.textures.Add(tm_tmtexture_index_pair::InitByIndexName(
            slot, tmstring16::InitFromString8(std::string(slot) + "_texture"), true));
    }
    // Because this is an ASSERT inside a void function, a failure only returns from
    // AddPremodelled, and the calling test then goes on.
    ASSERT_NE(scene.AddGeometry(tmstring8::InitFromCString(name), matrix4_float64::Identity(), inputs, false),
              nullptr);
}

// A 30 m by 2 m flat rectangle with cell size 10 gives a 2D mesh of 6 points and 4 triangles.
TEST(DecalMeshes, ThirtyByTwoMetreRectangleIsAGridOfTwoColumnsAndThreeRows) {
    tmlist<tmairport_pd_decal> decals;
    decals.Add(Placed(FlatDesc(), {100, 50}, {0, 1}, 30, 2, {0, -1}));
    const made m = Make(decals, {}, tmxglscene());
    EXPECT_TRUE(m.log.empty());
    ASSERT_EQ(m.meshes.Count(), 1u);
    EXPECT_EQ(m.meshes[0].points.Count(), 6u);
    EXPECT_EQ(m.meshes[0].indices.Count(), 12u);
    ASSERT_EQ(m.inputs.Count(), 1u);
    const tmxglmesh_data& input = m.inputs[0].input;
    EXPECT_EQ(m.inputs[0].priority, 3);
    // The name is the mesh name (empty here) followed by "__priority3"; compare the premodelled
    // name checked in the scaling test.
    EXPECT_EQ(input.name.View(), "__priority3");
    EXPECT_EQ(input.material_name.View(), "decal_01");
    EXPECT_EQ(input.shader_hint.View(), "terrain_decal");
    EXPECT_EQ(input.format.vertex_size, 40u);
    // The input is unindexed: each of the 12 triangle corners is its own 10-float vertex, and
    // index i is simply i.
    EXPECT_EQ(input.vertices.Count(), 12u * kPlain);
    ASSERT_EQ(input.indices.Count(), 12u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(input.indices[i], i);
    // 30 times 2 gives 60; a positive sum means every triangle winds counter-clockwise.
    EXPECT_NEAR(InputArea(input), 60, 1e-9);
}

TEST(DecalMeshes, FlatDecalsCoverTheirOutlines) {
    struct Case {
        const char* what;
        tmlist<vector2_float64> outline;
        double grid_edge_length;
    };
    // A zero grid_edge_length uses the default grid and a positive one sets the grid spacing. For
    // the concave outline, the shoelace sum is 0 + 100 - 30 + 50 + 0 = 120, so its area is 60.
    const Case cases[] = {
        {"rectangle", Points({{0, 0}, {24, 0}, {24, 7}, {0, 7}}), 0},
        {"parallelogram", Points({{0, 0}, {20, 5}, {22, 12}, {2, 7}}), 0},
        {"triangle", Points({{0, 0}, {10, 0}, {3, 8}}), 2.0},
        {"box with a point", Points({{0, 0}, {8, 0}, {8, 3}, {5, 3}, {4, 4.5}, {3, 3}, {0, 3}}), 1.75},
        {"concave", Points({{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}), 0},
    };
    for (const Case& c : cases) {
        // The placement rectangle stays the same in every case; only the outline and grid settings
        // are replaced.
        tmairport_pd_decal decal = Placed(FlatDesc(), {4, 2}, {1, 0}, 10, 4, {1, 0});
        decal.outline = c.outline;
        decal.grid_edge_length = c.grid_edge_length;
        decal.grid_direction = {1, 0};
        tmlist<tmairport_pd_decal> decals;
        decals.Add(decal);
        const made m = Make(decals, {}, tmxglscene());
        ASSERT_EQ(m.inputs.Count(), 1u) << c.what;
        ASSERT_EQ(m.meshes.Count(), 1u) << c.what;
        // The double-precision 2D mesh must match to a relative 1e-9, while the float input allows
        // 1e-6.
        EXPECT_NEAR(MeshArea(m.meshes[0]), OutlineArea(c.outline), 1e-9 * OutlineArea(c.outline)) << c.what;
        EXPECT_NEAR(InputArea(m.inputs[0].input), OutlineArea(c.outline), 1e-6 * OutlineArea(c.outline))
            << c.what;
        EXPECT_TRUE(m.log.empty()) << c.what;
    }
}

TEST(DecalMeshes, FlatDecalsThatCannotBeMeshedAreLeftOut) {
    struct Case {
        const char* what;
        tmlist<vector2_float64> outline;
        double cell_size;
    };
    // Each case fails in its own way: too few points, zero area, a zero cell size, or a NaN
    // coordinate. Every one must log the same triangulate error and produce neither an input nor a
    // mesh.
    const Case cases[] = {
        {"no outline", {}, 10},
        {"two points", Points({{0, 0}, {1, 0}}), 10},
        {"collinear", Points({{0, 0}, {1, 0}, {2, 0}}), 10},
        {"no cell size", Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 0},
        {"not finite", Points({{0, 0}, {1, std::numeric_limits<double>::quiet_NaN()}, {1, 1}, {0, 1}}), 10},
    };
    for (const Case& c : cases) {
        tmairport_pd_decal decal = Placed(FlatDesc(), {0, 0}, {1, 0}, 1, 1, {1, 0});
        decal.outline = c.outline;
        tmlist<tmairport_pd_decal> decals;
        decals.Add(decal);
        const made m = Make(decals, {}, tmxglscene(), c.cell_size);
        EXPECT_TRUE(m.inputs.IsEmpty()) << c.what;
        EXPECT_TRUE(m.meshes.IsEmpty()) << c.what;
        bool logged = false;
        for (const std::string& line : m.log)
            logged = logged || line == "ERROR:  (failed to triangulate decal info)";
        EXPECT_TRUE(logged) << c.what;
    }
}

TEST(DecalMeshes, FlatDecalVerticesCarryColourMaskAndDetailCoordinates) {
    // A threshold bar: masked, and its texture keeps its aspect: along the decal it runs -a/b times the
    // colour band's width per decal length.
    const double a = 30, b = 3;
    const vector2_float64 c = {10, 20};
    const vector2_float64 d = {0.6, 0.8};
    const vector2_float64 n = {-d.y, d.x};
    const tmairport_pd_decal_desc bar = MakeMarkingDecal(kTmMarkingThresholdBar, false);
    ASSERT_TRUE(bar.mask_layout && bar.keep_aspect);
    tmlist<tmairport_pd_decal> decals;
    decals.Add(Placed(bar, c, d, a, b, {0, 1}));
    const made m = Make(decals, {}, tmxglscene());
    ASSERT_EQ(m.inputs.Count(), 1u);
    const tmxglmesh_data& input = m.inputs[0].input;
    // The mask layout adds one more float pair: 12 floats instead of the 10 of a plain vertex.
    EXPECT_EQ(input.format.vertex_size, 48u);
    EXPECT_EQ(input.textures.Count(), 2u);

    // Expected values at the points the grid holds: the centre of the short ends and the corners.
    const double su = bar.uv_size.x;
    struct Expected {
        vector2_float64 p;
        vector2_float64 mask, colour;
    };
    std::vector<Expected> expected;
    // s runs along the decal and t across it, each at plus or minus one half, so the four points
    // are the rectangle's corners.
    for (const double s : {-0.5, 0.5}) {
        for (const double t : {-0.5, 0.5}) {
            // s along (d), t across: across runs along (d.y, -d.x) = -n.
            const vector2_float64 p = c + (s * a) * d + (-t * b) * n;
            const vector2_float64 mask = {0.0305 + 0.051 * t, 0.5 + (-a / b) * 0.051 * s};
            const vector2_float64 colour = {bar.uv_centre.x + su * t, bar.uv_centre.y + (-a / b) * su * s};
            expected.push_back({p, mask, colour});
        }
    }
    for (const Expected& e : expected) {
        bool found = false;
        // Steps through 12-float vertices. Because the input is unindexed, a corner shared by
        // several triangles appears several times, and every copy is checked.
        for (uint64_t v = 0; v + 12 <= input.vertices.Count(); v += 12) {
            const float* f = &input.vertices[v];
            if (std::fabs(f[0] - e.p.x) > 1e-4 || std::fabs(f[1] - e.p.y) > 1e-4) continue;
            found = true;
            EXPECT_EQ(f[2], 0.0f);
            EXPECT_EQ(f[5], 1.0f);
            EXPECT_NEAR(f[6], e.mask.x, 1e-6);
            EXPECT_NEAR(f[7], e.mask.y, 1e-6);
            // Detail: (axis.x s.y - axis.y s.x, axis.x s.x + axis.y s.y) / 2 with axis (0, 1).
            const vector2_float64 s = e.p - c;
            // With axis (0, 1) the formula above reduces to (-s.x / 2, s.y / 2).
            EXPECT_NEAR(f[8], -s.x / 2, 1e-5);
            EXPECT_NEAR(f[9], s.y / 2, 1e-5);
            EXPECT_NEAR(f[10], e.colour.x, 1e-6);
            EXPECT_NEAR(f[11], e.colour.y, 1e-6);
        }
        EXPECT_TRUE(found) << e.p.x << " " << e.p.y;
    }
}

TEST(DecalMeshes, PremodelledMeshIsScaledTurnedToItsAxisAndMovedToItsAnchor) {
    // A contrast digit 10.4 m wide and 30.4 m long scales the mesh by -10.4/10.0108830806 across and
    // -30.4/27.0270062049 along; the mesh's y axis then turns onto the decal's axis.
    tmxglscene resources;
    premodelled mesh;
    mesh.slot5 = true;
    mesh.vertices = {
        {1, 2, 0.5f, 0.25f, 0.75f, 0, 0}, {-1, 2, 0, 0.75f, 0.75f, 1, 0}, {0, -3, 0, 0.5f, 0.25f, 0, 1}};
    AddPremodelled(resources, "rwy_identifier_decal_7_contrast", mesh);
    // Both factors are negative, so the mesh is mirrored along and across before it is turned.
    const double kx = -10.4 / 10.0108830806;
    const double ky = -30.4 / 27.0270062049;
    struct Case {
        vector2_float64 axis;
        double theta;
    };
    // theta is the turn that takes the mesh's y axis, rotated to (-sin theta, cos theta), onto the
    // decal axis. For example, 1.5 pi takes it to (1, 0). The zero axis is expected to turn the
    // same way as (1, 0). For (0.6, 0.8), sin theta is -0.6 and cos theta is 0.8.
    const Case cases[] = {{{0, 1}, 0},         {{1, 0}, 1.5 * kPi},
                          {{0, 0}, 1.5 * kPi}, {{-1, 0}, 0.5 * kPi},
                          {{0, -1}, kPi},      {{0.6, 0.8}, TmAtan2(-0.6, 0.8) + 2 * kPi}};
    const vector2_float64 anchor = {-250.5, 1200.25};
    for (const Case& c : cases) {
        tmairport_pd_decal_desc desc = MakeDigitDecal('7', true).desc;
        tmlist<tmairport_pd_decal> decals;
        decals.Add(Placed(desc, anchor, {0, 1}, 30.4, 10.4, c.axis));
        const made m = Make(decals, {}, resources);
        ASSERT_EQ(m.inputs.Count(), 1u);
        const tmxglmesh_data& input = m.inputs[0].input;
        EXPECT_EQ(input.name.View(), "rwy_identifier_decal_7_contrast__priority3");
        ASSERT_EQ(input.vertices.Count(), 3u * kPlain);
        for (uint32_t i = 0; i < 3; ++i) {
            const float* f = &input.vertices[i * kPlain];
            // Scale first, then rotate by theta, then translate to the anchor, which is far from
            // the origin so float rounding shows up; hence the 2e-4 tolerance.
            const double x = kx * mesh.vertices[i][0], y = ky * mesh.vertices[i][1];
            const double ct = TmCos(c.theta), st = TmSin(c.theta);
            EXPECT_NEAR(f[0], anchor.x + x * ct - y * st, 2e-4) << c.axis.x << " " << c.axis.y << " " << i;
            EXPECT_NEAR(f[1], anchor.y + x * st + y * ct, 2e-4) << c.axis.x << " " << c.axis.y << " " << i;
            // The mesh height is passed through unscaled.
            EXPECT_EQ(f[2], mesh.vertices[i][2]);
            EXPECT_NEAR(f[5], 1.0, 1e-7);
        }
        EXPECT_TRUE(m.log.empty());
    }
}

TEST(DecalMeshes, PremodelledTextureAndDetailCoordinatesAreFlippedAndScaled) {
    struct Case {
        const char* what;
        bool slot5;
        std::vector<std::vector<float>> vertices;
        // n is the expected detail scale: the detail coordinates equal the flipped texture
        // coordinates times n.
        double n;
        bool logged;
    };
    const std::vector<std::vector<float>> plain = {
        {0, 0, 0, 0.25f, 0.5f}, {3, 4, 0, 0.75f, 0.25f}, {0, 4, 0, 0.1f, 0.9f}};
    const Case cases[] = {
        // N = 0.2 |p1 - p0| / |d1 - d0| = 0.2 * 5 / 0.5.
        {"distinct detail",
         true,
         {{0, 0, 0, 0.25f, 0.5f, 0, 0}, {3, 4, 0, 0.75f, 0.25f, 0.3f, 0.4f}, {0, 4, 0, 0.1f, 0.9f, 0, 1}},
         2.0,
         false},
        {"no detail slot", false, plain, 1.0, true},
        {"equal detail",
         true,
         {{0, 0, 0, 0.25f, 0.5f, 1, 1}, {3, 4, 0, 0.75f, 0.25f, 1, 1}, {0, 4, 0, 0.1f, 0.9f, 0, 1}},
         1.0,
         true},
    };
    for (const Case& c : cases) {
        tmxglscene resources;
        premodelled mesh;
        mesh.slot5 = c.slot5;
        mesh.vertices = c.vertices;
        AddPremodelled(resources, "rwy_identifier_decal_piano", mesh);
        tmlist<tmairport_pd_decal> decals;
        const tmairport_pd_decal_desc desc = MakeMarkingDecal(kTmMarkingThresholdStripe, false);
        // Two identical decals use the one resource mesh. In the fallback cases, the single
        // expected log line shows the missing detail scale is reported once per mesh, not once per
        // decal.
        for (int k = 0; k < 2; ++k) decals.Add(Placed(desc, {0, 0}, {0, 1}, 29.1000000402, 1.64, {0, 1}));
        const made m = Make(decals, {}, resources);
        ASSERT_EQ(m.inputs.Count(), 2u) << c.what;
        for (const tmairport_pd_decal_mesh_input& held : m.inputs) {
            const tmxglmesh_data& input = held.input;
            EXPECT_EQ(input.format.vertex_size, 40u) << c.what;
            for (uint32_t i = 0; i < 3; ++i) {
                const float* f = &input.vertices[i * kPlain];
                const double u = c.vertices[i][3];
                // The output v is flipped, 1 - v, and the detail pair follows the flipped value.
                const double v = 1 - static_cast<double>(c.vertices[i][4]);
                EXPECT_NEAR(f[6], u, 1e-7) << c.what << i;
                EXPECT_NEAR(f[7], v, 1e-7) << c.what << i;
                EXPECT_NEAR(f[8], u * c.n, 1e-6) << c.what << i;
                EXPECT_NEAR(f[9], v * c.n, 1e-6) << c.what << i;
            }
        }
        if (c.logged) {
            ASSERT_EQ(m.log.size(), 1u) << c.what;
            EXPECT_EQ(m.log[0],
                      "ERROR:  (premodelled mesh 'rwy_identifier_decal_piano' has no detail scale, 1 used)");
        } else {
            EXPECT_TRUE(m.log.empty()) << c.what;
        }
    }
}

TEST(DecalMeshes, PremodelledMaskSlotAndMaterialSlots) {
    struct Case {
        const char* what;
        bool slot6;
        std::vector<const char*> slots;
        std::vector<std::string> kept;
        bool masked;
    };
    // Of the listed slots, detail_diffuse is dropped and the rest keep their order. The output
    // gets a mask pair only when decal_alpha is among the slots.
    const Case cases[] = {
        {"plain", false, {"diffuse", "detail_diffuse"}, {"diffuse"}, false},
        {"mask slot added", false, {"diffuse", "decal_alpha"}, {"diffuse", "decal_alpha"}, true},
        {"mask slot flipped",
         true,
         {"detail_diffuse", "decal_alpha", "diffuse"},
         {"decal_alpha", "diffuse"},
         true},
    };
    for (const Case& c : cases) {
        tmxglscene resources;
        premodelled mesh;
        mesh.slot6 = c.slot6;
        mesh.texture_slots = c.slots;
        mesh.vertices = {{0, 0, 0, 0.25f, 0.5f, 0.1f, 0.2f},
                         {3, 4, 0, 0.75f, 0.25f, 0.3f, 0.4f},
                         {0, 4, 0, 0.1f, 0.9f, 0.5f, 0.6f}};
        if (!c.slot6) {
            // Trimming to five floats leaves the mesh without an extra pair, so any mask values
            // must come from the decal code itself.
            for (std::vector<float>& v : mesh.vertices) v.resize(5);
        }
        AddPremodelled(resources, "rwy_identifier_decal_t", mesh);
        tmlist<tmairport_pd_decal> decals;
        decals.Add(Placed(MakeMarkingDecal(kTmMarkingLetterT, false), {0, 0}, {0, 1}, 26.2, 9.2, {0, 1}));
        const made m = Make(decals, {}, resources);
        ASSERT_EQ(m.inputs.Count(), 1u) << c.what;
        const tmxglmesh_data& input = m.inputs[0].input;
        EXPECT_EQ(input.material_name.View(), "resource_material") << c.what;
        EXPECT_EQ(input.shader_hint.View(), "terrain_decal") << c.what;
        std::vector<std::string> kept;
        for (const tm_tmtexture_index_pair& slot : input.textures)
            kept.push_back(std::string(slot.slot.index_name));
        EXPECT_EQ(kept, c.kept) << c.what;
        // The uniforms are the decal's, not the resource material's (which has none).
        ASSERT_EQ(input.uniforms.Count(), 1u) << c.what;
        EXPECT_EQ(input.uniforms[0].uniform_name.View(), "base_color");
        const int offset6 = SlotOffset(input.format, 6);
        EXPECT_EQ(offset6 >= 0, c.masked) << c.what;
        EXPECT_EQ(SlotOffset(input.format, 5) >= 0, true) << c.what;
        if (offset6 >= 0) {
            const uint32_t floats = input.format.vertex_size / 4;
            for (uint32_t i = 0; i < 3; ++i) {
                const float* f = &input.vertices[i * floats + offset6];
                // Without a mask pair in the mesh, the expected mask is (0, 1): x is 0, and y is 1
                // - 0 after the same flip as v.
                const double x = c.slot6 ? mesh.vertices[i][5] : 0.0;
                const double y = c.slot6 ? mesh.vertices[i][6] : 0.0;
                EXPECT_NEAR(f[0], x, 1e-7) << c.what << i;
                EXPECT_NEAR(f[1], 1 - y, 1e-7) << c.what << i;
            }
        }
    }
}

TEST(DecalMeshes, MissingPremodelledMeshIsLoggedOnceAndMakesNoInput) {
    tmxglscene resources;
    tmlist<tmxglpatch> no_patches;
    // A geometry with no patches is treated like an absent one: "rwy_identifier_decal_c" exists,
    // yet is reported missing.
    resources.geometry_list.Add(tmxglgeometry(tmstring8::InitFromCString("rwy_identifier_decal_c"),
                                              matrix4_float64::Identity(), std::move(no_patches)));
    tmlist<tmairport_pd_decal> decals;
    // Each missing name is used three times but logged once, in order of first use; the uppercase
    // name is logged as written.
    for (int k = 0; k < 3; ++k) {
        decals.Add(Placed(MakeDigitDecal('4', false).desc, {0, 0}, {0, 1}, 26, 9, {0, 1}));
        decals.Add(Placed(MakeMarkingDecal(kTmMarkingLetterC, false), {0, 0}, {0, 1}, 26, 9, {0, 1}));
    }
    tmairport_pd_decal_desc upper = MakeDigitDecal('4', false).desc;
    upper.mesh_name = tmstring8::InitFromCString("RWY_IDENTIFIER_DECAL_4");
    decals.Add(Placed(upper, {0, 0}, {0, 1}, 26, 9, {0, 1}));
    const made m = Make(decals, {}, resources);
    EXPECT_TRUE(m.inputs.IsEmpty());
    const std::vector<std::string> expected = {
        "ERROR:  (failed to locate premodelled mesh 'rwy_identifier_decal_4')",
        "ERROR:  (failed to locate premodelled mesh 'rwy_identifier_decal_c')",
        "ERROR:  (failed to locate premodelled mesh 'RWY_IDENTIFIER_DECAL_4')"};
    EXPECT_EQ(m.log, expected);
}

TEST(DecalMeshes, PremodelledRunwayDecalsLookAsTheSameDecalDrawnFlat) {
    const tmxglscene resources = decal_test::RunwayIdentifierScene();
    const vector2_float64 d = {TmCos(0.3), TmSin(0.3)};
    struct Case {
        const char* what;
        tmairport_pd_decal_desc desc;
        double along, across;
    };
    const Case cases[] = {
        {"digit", MakeDigitDecal('7', false).desc, 26.5, 9.5},
        {"contrast digit", MakeDigitDecal('7', true).desc, 30.4, 10.4},
        {"piano stripe", MakeMarkingDecal(kTmMarkingThresholdStripe, false), 30, 1.8},
        {"arrowhead", MakeMarkingDecal(kTmMarkingArrowhead, false), 17.5, 5.6},
        {"contrast arrowhead", MakeMarkingDecal(kTmMarkingArrowhead, true), 18.7, 6.3},
    };
    for (const Case& c : cases) {
        // Placed as the markings place them: axis against the direction, far from the origin.
        const tmairport_pd_decal decal = Placed(c.desc, {1234.5, -876.25}, d, c.along, c.across, -1.0 * d);
        tmlist<tmairport_pd_decal> premodelled;
        premodelled.Add(decal);
        const made pm = Make(premodelled, {}, resources);
        ASSERT_EQ(pm.inputs.Count(), 1u) << c.what;
        EXPECT_TRUE(pm.log.empty()) << c.what;
        const tmxglmesh_data& input = pm.inputs[0].input;
        const uint32_t floats = input.format.vertex_size / 4;
        const int o4 = SlotOffset(input.format, 4);
        const int o5 = SlotOffset(input.format, 5);
        ASSERT_GE(o4, 0);
        ASSERT_GE(o5, 0);
        // Each premodelled vertex's slot-4 pair must equal what the same decal maps to flat at
        // that position; the slot-5 pair only has to be finite.
        for (uint64_t v = 0; v + floats <= input.vertices.Count(); v += floats) {
            const float* f = &input.vertices[v];
            const vector2_float64 flat =
                decal.MapToUv({f[0], f[1]}, decal.desc.uv_centre, decal.desc.uv_size);
            EXPECT_NEAR(f[o4], flat.x, 1e-5) << c.what << " vertex " << v / floats;
            EXPECT_NEAR(f[o4 + 1], flat.y, 1e-5) << c.what << " vertex " << v / floats;
            EXPECT_TRUE(std::isfinite(f[o5]) && std::isfinite(f[o5 + 1]));
        }
        // After scaling, the premodelled mesh must cover the placement rectangle exactly: along
        // times across.
        EXPECT_NEAR(InputArea(input), c.along * c.across, 1e-5 * c.along * c.across) << c.what;

        tmairport_pd_decal flat_decal = decal;
        // Clearing mesh_name gives the same decal meshed flat, whose material must equal the
        // premodelled one.
        flat_decal.desc.mesh_name = tmstring8();
        tmlist<tmairport_pd_decal> flat;
        flat.Add(flat_decal);
        const made fm = Make(flat, {}, resources);
        ASSERT_EQ(fm.inputs.Count(), 1u) << c.what;
        const tmxglmesh_data& flat_input = fm.inputs[0].input;
        tmxglmaterial premodelled_material(input.material_name, input.shader_hint, input.textures,
                                           input.uniforms);
        tmxglmaterial flat_material(flat_input.material_name, flat_input.shader_hint, flat_input.textures,
                                    flat_input.uniforms);
        EXPECT_TRUE(premodelled_material.Equals(flat_material)) << c.what;
        EXPECT_EQ(input.material_name.View(), flat_input.material_name.View());
    }
}

TEST(DecalMeshes, TwoPointLineIsOneQuadFromUStartOnTheLeftToUEndOnTheRight) {
    tmlist<tmairport_pd_decal_line> lines;
    lines.Add(Line({{10, 5}, {10, 25}}, 0.2));
    const made m = Make({}, lines, tmxglscene());
    EXPECT_TRUE(m.log.empty());
    ASSERT_EQ(m.meshes.Count(), 1u);
    EXPECT_EQ(m.meshes[0].points.Count(), 4u);
    EXPECT_EQ(m.meshes[0].indices.Count(), 6u);
    ASSERT_EQ(m.inputs.Count(), 1u);
    const tmxglmesh_data& input = m.inputs[0].input;
    EXPECT_EQ(input.name.View(), "decal_line__priority3");
    EXPECT_EQ(input.material_name.View(), "line");
    ASSERT_EQ(input.vertices.Count(), 6u * kPlain);
    // Along +y the left side is -x. e = (u size / width) v size = 0.25 / 0.2.
    const double e = 0.25 / 0.2 * 1.0;
    struct Expected {
        double x, y, u, v;
    };
    const vector2_float64 l0 = {9.9, 5}, r0 = {10.1, 5}, l1 = {9.9, 25}, r1 = {10.1, 25};
    const Expected expected[] = {{l0.x, l0.y, 0.25, 0},     {r0.x, r0.y, 0.5, 0},
                                 {r1.x, r1.y, 0.5, 20 * e}, {l0.x, l0.y, 0.25, 0},
                                 {r1.x, r1.y, 0.5, 20 * e}, {l1.x, l1.y, 0.25, 20 * e}};
    for (uint32_t i = 0; i < 6; ++i) {
        const float* f = &input.vertices[i * kPlain];
        // The first vertex of the current triangle: i / 3 * 3 is 0 for i up to 2 and 3 after. The
        // detail pair is measured from it, with x and y swapped.
        const float* first = &input.vertices[(i / 3 * 3) * kPlain];
        EXPECT_NEAR(f[0], expected[i].x, 1e-5) << i;
        EXPECT_NEAR(f[1], expected[i].y, 1e-5) << i;
        EXPECT_EQ(f[5], 1.0f);
        EXPECT_NEAR(f[6], expected[i].u, 1e-7) << i;
        EXPECT_NEAR(f[7], expected[i].v, 1e-5) << i;
        EXPECT_NEAR(f[8], (f[1] - first[1]) / 2, 1e-5) << i;
        EXPECT_NEAR(f[9], (f[0] - first[0]) / 2, 1e-5) << i;
        EXPECT_EQ(input.indices[i], i);
    }
}

TEST(DecalMeshes, BentLineMitresItsInnerPointAndAdvancesVByTheMeanEdge) {
    tmlist<tmairport_pd_decal_line> lines;
    // A right-angle bend, and the same with points under 1 mm after the corner and after the end.
    lines.Add(Line({{0, 0}, {10, 0}, {10, 10}}, 2));
    // Points less than 1 mm after the previous one are dropped, so this line must give exactly the
    // same strip as the first.
    lines.Add(Line({{0, 0}, {10, 0}, {10, 0}, {10.0005, 0}, {10, 10}, {10, 10.0004}}, 2));
    const made m = Make({}, lines, tmxglscene());
    ASSERT_EQ(m.inputs.Count(), 2u);
    EXPECT_TRUE(m.log.empty());
    const double e = 0.25 / 2;
    // Strip vertices: L0 (0, 1), R0 (0, -1), L1 (10 - 1, 1), R1 (10 + 1, -1), L2 (9, 10), R2 (11, 10).
    // Edges: left 9 then 9, right 11 then 11. v at the corner: e (9 + 11) / 2 = 10 e on both sides; at the
    // end the left adds 9 e, the right 11 e.
    struct Expected {
        double x, y, u, v;
    };
    const Expected strip[] = {{0, 1, 0.25, 0},       {0, -1, 0.5, 0},       {9, 1, 0.25, 10 * e},
                              {11, -1, 0.5, 10 * e}, {9, 10, 0.25, 19 * e}, {11, 10, 0.5, 21 * e}};
    // Two quads, one per edge, each split into the triangles (L, R, R') and (L, R', L').
    const uint32_t order[] = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
    for (const tmairport_pd_decal_mesh_input& held : m.inputs) {
        const tmxglmesh_data& input = held.input;
        ASSERT_EQ(input.vertices.Count(), 12u * kPlain);
        for (uint32_t i = 0; i < 12; ++i) {
            const float* f = &input.vertices[i * kPlain];
            const Expected& x = strip[order[i]];
            EXPECT_NEAR(f[0], x.x, 1e-5) << i;
            EXPECT_NEAR(f[1], x.y, 1e-5) << i;
            EXPECT_NEAR(f[6], x.u, 1e-7) << i;
            EXPECT_NEAR(f[7], x.v, 1e-5) << i;
        }
    }
}

TEST(DecalMeshes, BadDecalLinesAreLoggedAndLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tmlist<tmairport_pd_decal_line> lines;
    // In order: a single point; no points; two points 0.5 mm apart, which collapse to one; zero,
    // negative, and infinite width; and a NaN point. Each line logs one message.
    lines.Add(Line({{0, 0}}, 1));
    lines.Add(Line({}, 1));
    lines.Add(Line({{0, 0}, {0.0005, 0}}, 1));
    lines.Add(Line({{0, 0}, {5, 0}}, 0));
    lines.Add(Line({{0, 0}, {5, 0}}, -1));
    lines.Add(Line({{0, 0}, {5, nan}}, 1));
    lines.Add(Line({{0, 0}, {5, 0}}, std::numeric_limits<double>::infinity()));
    const made m = Make({}, lines, tmxglscene());
    EXPECT_TRUE(m.inputs.IsEmpty());
    EXPECT_TRUE(m.meshes.IsEmpty());
    EXPECT_EQ(m.log, std::vector<std::string>(lines.Count(), "ERROR:  airport 'NFFN':  bad decal lines"));
}

TEST(DecalMeshes, InputsOfOnePriorityBecomeOneGeometry) {
    tmlist<tmairport_pd_decal> decals;
    decals.Add(Placed(FlatDesc(3), {0, 0}, {0, 1}, 30, 2, {0, 1}));
    decals.Add(Placed(FlatDesc(20), {50, 0}, {0, 1}, 30, 2, {0, 1}));
    decals.Add(Placed(FlatDesc(3), {100, 0}, {0, 1}, 30, 2, {0, 1}));
    decals.Add(Placed(FlatDesc(0), {150, 0}, {0, 1}, 4, 2, {0, 1}));
    tmlist<tmairport_pd_decal_line> lines;
    lines.Add(Line({{0, 100}, {50, 100}}, 1, 3));
    lines.Add(Line({{0, 200}, {50, 200}}, 1, -1));
    lines.Add(Line({{0, 300}, {50, 300}}, 1, 20));
    tmlist<tmmesh2d> meshes;
    log_capture log;
    // Priorities 0 through 19 are kept. The log counts the dropped inputs per priority, but all
    // seven 2D meshes are still made, including those of the dropped decals and lines.
    tmxglscene scene = CreateDecalMeshes(Airport(), 10.0, decals, lines, meshes, tmxglscene());
    const std::vector<std::string> expected_log = {
        "(1 decal meshes of priority -1 left out: priorities run from 0 to 19)",
        "(2 decal meshes of priority 20 left out: priorities run from 0 to 19)"};
    EXPECT_EQ(log.Messages(), expected_log);
    EXPECT_EQ(meshes.Count(), 7u);
    ASSERT_EQ(scene.geometry_list.Count(), 2u);
    // Priority 0 is one 4 m by 2 m quad, 2 faces. Priority 3 is two 30 m by 2 m glyphs of 4 faces
    // each plus a one-quad line of 2 faces.
    const uint32_t expected_faces[] = {2, 4 + 4 + 2};
    // Geometries come out in ascending priority order, each named decals__priority followed by the
    // number.
    const char* expected_names[] = {"decals__priority0", "decals__priority3"};
    for (uint64_t g = 0; g < 2; ++g) {
        const tmxglgeometry& geometry = scene.geometry_list[g];
        EXPECT_EQ(geometry.name.View(), expected_names[g]);
        uint32_t faces = 0;
        for (const tmxglpatch& patch : geometry.patch_list) {
            EXPECT_FALSE(ValidatePatch(patch).has_value());
            faces += patch.num_faces;
        }
        EXPECT_EQ(faces, expected_faces[g]) << g;
    }
    // The glyph decals share their material; the line has its own.
    EXPECT_EQ(scene.geometry_list[1].patch_list.Count(), 2u);
}

TEST(DecalMeshes, NffnDecalsAllMeshWithTheRunwayIdentifierMeshes) {
    tmairport_pd_convert_state state;
    // The test airport is painted from test data; its decals and lines then feed both parts below.
    ASSERT_TRUE(paint_test::PaintAirport(TM_TEST_DATA_DIR "/airportdata/nffn.tap", state));
    const tmxglscene resources = decal_test::RunwayIdentifierScene();

    // Flat decals one at a time: each covers its outline, counter-clockwise; the float vertices some hundred
    // metres out are good to about 1e-4 m each, which moves the area by up to that much per metre of outline.
    uint64_t flat = 0;
    for (const tmairport_pd_decal& decal : state.decals) {
        if (!decal.desc.mesh_name.IsEmpty()) continue;
        tmlist<tmairport_pd_decal> one;
        one.Add(decal);
        const made m = Make(one, {}, resources);
        ASSERT_EQ(m.inputs.Count(), 1u) << flat;
        ASSERT_EQ(m.meshes.Count(), 1u) << flat;
        const double area = OutlineArea(decal.outline);
        EXPECT_NEAR(MeshArea(m.meshes[0]), area, 1e-9 * area) << flat;
        double perimeter = 0;
        for (uint64_t i = 0; i < decal.outline.Count(); ++i)
            perimeter += Length(decal.outline[(i + 1) % decal.outline.Count()] - decal.outline[i]);
        // The float tolerance grows with the perimeter, as the comment above explains: about 2e-4
        // per metre of outline.
        EXPECT_NEAR(InputArea(m.inputs[0].input), area, 2e-4 * perimeter) << flat;
        ++flat;
    }
    // Ensures the loop actually covered a substantial set of flat decals and did not pass
    // trivially on an empty list.
    EXPECT_GT(flat, 100u);

    log_capture log;
    tmxglscene scene = CreateDecalMeshes(state.airport, 10.0, state.decals, state.decal_lines,
                                         state.decal_meshes, resources);
    // With the runway identifier resources available, painting and meshing the whole airport must
    // log nothing.
    EXPECT_EQ(log.Messages(), std::vector<std::string>());
    // The expected count is one 2D mesh per flat decal and per line, and none for the premodelled
    // decals.
    EXPECT_EQ(state.decal_meshes.Count(), flat + state.decal_lines.Count());
    EXPECT_GE(scene.geometry_list.Count(), 2u);
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            EXPECT_FALSE(ValidatePatch(patch).has_value()) << scene.geometry_list[g].name.View();
            for (const float v : patch.vertices) ASSERT_TRUE(std::isfinite(v));
        }
    }
}

}  // namespace

}  // namespace tmairport_pd_decal_meshes_test
