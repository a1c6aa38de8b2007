// Patch layout: the byte-level format, attribute access, adding and removing attributes, transforms,
// triangles from index lists and strips (checked against meshoptimizer's strip reader), the meshes built
// from patches, and the one patch validator.

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/xgl/xgl_test_util.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene.h"

namespace tmxglpatch_test {

namespace {

// Restart marker inside strip lists; the random strip test also passes it to meshoptimizer as its
// restart index.
constexpr uint32 R = tmxglpatch::kStripRestart;

// Copies a tmlist into a std::vector so that gtest can compare and print it.
template <class T>
std::vector<T> Vec(const tmlist<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}
// Builds a tmlist from a vector in one AppendRange, in the same order.
tmlist<uint32> Indices(const std::vector<uint32>& values) {
    tmlist<uint32> list;
    list.AppendRange(values.data(), values.size());
    return list;
}

// Position (offset 0, 3 floats), normal (3, 3) and slot 4 (6, 2): vf_size 8. Vertex i holds 10 i + k at
// float k.
tmxglpatch EightFloatPatch(uint32 vertex_count) {
    tmxglpatch patch(S8("p"));
    // Only the float layout is set here; the format words are left for GetVertexFormat to derive
    // from this layout, as the first test checks.
    patch.vf_size = 8;
    patch.vertex_attrib_offset[0] = 0;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[1] = 3;
    patch.vertex_attrib_size[1] = 3;
    patch.vertex_attrib_offset[4] = 6;
    patch.vertex_attrib_size[4] = 2;
    // Vertex i fills floats 8 i to 8 i + 7, so float k of vertex 1 sits at index 8 + k, e.g.
    // vertices[15] holds 17.
    for (uint32 i = 0; i < vertex_count; ++i)
        for (uint32 k = 0; k < 8; ++k) patch.vertices.Add(static_cast<float>(10 * i + k));
    return patch;
}

// A position-only patch over the points with triangle indices.
tmxglpatch PositionPatch(const std::vector<std::array<float, 3>>& points, const std::vector<uint32>& indices,
                         bool strips = false) {
    tmxglpatch patch(S8("q"));
    patch.format.count = 1;
    // One word: slot 0, type 5 (four bytes a component, as FormatUpdateCountsBytesByType shows),
    // three components, i.e. a 12-byte position; Update derives the size, mask and table from it.
    patch.format.words[0] = tmxglvertex_format::MakeWord(0, 5, 3);
    patch.format.Update();
    for (const auto& p : points) patch.vertices.AppendRange(p.data(), 3);
    patch.index_list = Indices(indices);
    // With strips true this moves index_list into strip_index_list, which is why the strip tests
    // find index_list empty.
    patch.SetLayoutFromFormat(strips);
    // For strips num_faces is only size / 3; strip reading does not stop at it (eight strip
    // entries give num_faces 2 but three triangles below).
    if (strips) patch.num_faces = static_cast<uint32>(indices.size() / 3);
    return patch;
}

// Reads the triangles both through GetTriangles and through AppendTriangleIndices and fails the
// test if the two disagree in count or content.
std::vector<std::array<uint32, 3>> Triangles(const tmxglpatch& patch, uint32 base = 0) {
    tmlist<tmxface> faces;
    patch.GetTriangles(faces, base);
    std::vector<std::array<uint32, 3>> out;
    for (const tmxface& f : faces) out.push_back({f.face[0], f.face[1], f.face[2]});
    // Both extraction forms give the same triangles.
    tmlist<uint32> flat;
    patch.AppendTriangleIndices(flat, base);
    EXPECT_EQ(flat.Count(), 3 * out.size());
    // The second bound keeps the loop inside flat when the counts differ, so a mismatch shows as
    // failed expectations rather than an out-of-range read.
    for (size_t t = 0; t < out.size() && 3 * t + 2 < flat.Count(); ++t) {
        EXPECT_EQ((std::array<uint32, 3>{flat[3 * t], flat[3 * t + 1], flat[3 * t + 2]}), out[t]);
    }
    return out;
}

TEST(XglPatch, FormatFromLayoutGivesWordsSizeMaskAndPackedTable) {
    tmxglpatch patch = EightFloatPatch(2);
    const tmxglvertex_format& format = patch.GetVertexFormat();
    EXPECT_EQ(format.count, 3u);
    // The expected words put the byte offset in the top byte (0, 12, 24 bytes for float offsets 0,
    // 3, 6), then the component count, the type 5 and the slot in the low byte.
    EXPECT_EQ(format.words[0], 0x00030500u);
    EXPECT_EQ(format.words[1], 0x0C030501u);
    EXPECT_EQ(format.words[2], 0x18020504u);
    EXPECT_EQ(format.vertex_size, 32u);
    // Bits 0, 1 and 4: one bit for each slot present.
    EXPECT_EQ(format.attribute_mask, 0x13u);
    // One table byte per present slot, stored at the byte position equal to its slot number: bytes
    // 0, 1 and 4.
    EXPECT_EQ(format.packed_table, 0x30ull | 0x3Cull << 8 | 0x38ull << 32);
}

TEST(XglPatch, FormatUpdateCountsBytesByType) {
    struct Case {
        uint32 type;
        uint32 components;
        uint32 bytes;
    };
    // Bytes per case follow from type and count: type 5 gives 4 a component, types 1, 2, 4 and 6
    // give 2, types 0 and 7 give 1, and type 9 gives 0.
    const Case cases[] = {{5, 3, 12}, {0, 4, 4}, {1, 2, 4}, {2, 3, 6},
                          {4, 1, 2},  {6, 2, 4}, {7, 4, 4}, {9, 3, 0}};
    for (const Case& c : cases) {
        tmxglvertex_format format;
        format.count = 2;
        format.words[0] = tmxglvertex_format::MakeWord(3, c.type, c.components);
        format.words[1] = tmxglvertex_format::MakeWord(0, 5, 3);
        format.Update();
        // The position word after the tested word always adds its 12 bytes.
        EXPECT_EQ(format.vertex_size, c.bytes + 12) << c.type;
        // Words are laid out in order, so the second word starts right after the first word's
        // bytes.
        EXPECT_EQ(tmxglvertex_format::WordByteOffset(format.words[1]), c.bytes) << c.type;
        // Bits 0 and 3, for the position slot and slot 3.
        EXPECT_EQ(format.attribute_mask, 0x9u) << c.type;
    }
    // A word naming a slot past 7 has bytes but no mask bit or table byte.
    tmxglvertex_format format;
    format.count = 2;
    format.words[0] = tmxglvertex_format::MakeWord(0, 5, 3);
    // Slot 200 with two 4-byte components.
    format.words[1] = tmxglvertex_format::MakeWord(200, 5, 2);
    format.Update();
    // 12 position bytes plus the 8 bytes of the slot-200 word.
    EXPECT_EQ(format.vertex_size, 20u);
    EXPECT_EQ(format.attribute_mask, 1u);
    EXPECT_EQ(format.packed_table, 0x30u);
}

TEST(XglPatch, AddingThenRemovingAttributesMovesTheOtherSlots) {
    tmxglpatch patch = EightFloatPatch(3);
    // Derives the format first; the checks below then show AddAttribute and RemoveAttribute
    // keeping it in step (count 3 to 4, size 32 to 40 bytes).
    patch.GetVertexFormat();
    ASSERT_TRUE(patch.AddAttribute(5, 2));
    // The new slot is appended after the old last float: offset 8, and vf_size 8 + 2.
    EXPECT_EQ(patch.vf_size, 10);
    EXPECT_EQ(patch.vertex_attrib_offset[5], 8);
    EXPECT_EQ(patch.vertex_attrib_size[5], 2);
    EXPECT_EQ(patch.VertexCount(), 3u);
    // With 10 floats a vertex, vertex 1 spans 10 to 19: float 7 keeps 17, the new floats start at
    // zero, and vertex 2 starts at 20.
    EXPECT_EQ(patch.vertices[10 + 7], 17.0f);
    EXPECT_EQ(patch.vertices[10 + 8], 0.0f);
    EXPECT_EQ(patch.vertices[20 + 0], 20.0f);
    EXPECT_EQ(patch.format.vertex_size, 40u);
    EXPECT_EQ(patch.format.count, 4u);

    ASSERT_TRUE(patch.RemoveAttribute(1));
    // Dropping slot 1's three floats gives 10 - 3, and every slot above offset 3 slides down by 3.
    EXPECT_EQ(patch.vf_size, 7);
    EXPECT_EQ((std::vector<int32>{patch.vertex_attrib_offset[0], patch.vertex_attrib_offset[1],
                                  patch.vertex_attrib_offset[4], patch.vertex_attrib_offset[5]}),
              (std::vector<int32>{0, -1, 3, 5}));
    EXPECT_EQ(patch.vertex_attrib_size[1], 0);
    // Vertex 1 keeps position 10 11 12, slot 4 16 17 and the new slot's zeros.
    EXPECT_EQ(std::vector<float>(patch.vertices.begin() + 7, patch.vertices.begin() + 14),
              (std::vector<float>{10, 11, 12, 16, 17, 0, 0}));
    EXPECT_EQ(patch.format.vertex_size, 28u);
    // Bits 0, 4 and 5 remain after slot 1 is gone.
    EXPECT_EQ(patch.format.attribute_mask, 0x31u);
}

TEST(XglPatch, AttributeChangesThatCannotApplyLeaveThePatchAlone) {
    struct Case {
        const char* name;
        bool add;
        uint32 slot;
        int32 components;
    };
    // The failing inputs mark the accepted range: add needs an absent slot 0 to 7 and 1 to 4
    // components, remove needs a present slot.
    const Case cases[] = {
        {"add a present slot", true, 1, 2},  {"add no components", true, 5, 0},
        {"add five components", true, 5, 5}, {"add negative components", true, 5, -1},
        {"add slot 8", true, 8, 2},          {"remove an absent slot", false, 2, 0},
        {"remove slot 9", false, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmxglpatch patch = EightFloatPatch(2);
        // Snapshot to show that a refused change leaves the vertex data as it was.
        const std::vector<float> before = Vec(patch.vertices);
        EXPECT_FALSE(c.add ? patch.AddAttribute(c.slot, c.components) : patch.RemoveAttribute(c.slot));
        EXPECT_EQ(Vec(patch.vertices), before);
        EXPECT_EQ(patch.vf_size, 8);
    }
}

TEST(XglPatch, AttributeGettersFillMissingComponents) {
    tmxglpatch patch = EightFloatPatch(2);
    patch.vertex_attrib_offset[2] = 6;  // slot 2 shares slot 4's floats, one component
    patch.vertex_attrib_size[2] = 1;
    // Slot 5 overlaps floats 1 to 4; overlapping slots are allowed by the getters.
    patch.vertex_attrib_offset[5] = 1;
    patch.vertex_attrib_size[5] = 4;
    patch.vertex_attrib_offset[6] = 6;
    patch.vertex_attrib_size[6] = 2;
    struct Case {
        vector4_float32 got;
        vector4_float32 expected;
    };
    // A present slot reads its own components and pads the rest with 0, while an absent slot (3,
    // or 9 past the table) reads (0, 0, 0, 1).
    const Case cases[] = {
        {patch.GetAttribute2(1), {16, 0, 0, 0}},    {patch.GetAttribute4(1), {16, 17, 0, 0}},
        {patch.GetAttribute5(1), {11, 12, 13, 14}}, {patch.GetAttribute6(0), {6, 7, 0, 0}},
        {patch.GetAttribute(1, 0), {3, 4, 5, 0}},   {patch.GetAttribute(3, 0), {0, 0, 0, 1}},
        {patch.GetAttribute(9, 0), {0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    // A fresh patch has no slot 2, so it reads as absent.
    EXPECT_EQ(EightFloatPatch(1).GetAttribute2(0), (vector4_float32{0, 0, 0, 1}));

    const float values[] = {-1, -2, -3, -4};
    patch.SetAttribute4(1, values);  // two components written
    EXPECT_EQ(patch.GetAttribute4(1), (vector4_float32{-1, -2, 0, 0}));
    // Slot 2 shares float 6 with slot 4, so the write through slot 4 shows through slot 2 as well.
    EXPECT_EQ(patch.GetAttribute2(1), (vector4_float32{-1, 0, 0, 0}));
    const std::vector<float> before = Vec(patch.vertices);
    patch.SetAttribute3(1, values);  // slot 3 absent: nothing
    EXPECT_EQ(Vec(patch.vertices), before);
    // A two-value span writes only x and y; z keeps vertex 0's 2.
    patch.SetPosition(0, std::span<const float>(values, 2));
    EXPECT_EQ(patch.GetPosition(0), (vector3_float32{-1, -2, 2}));
}

TEST(XglPatch, TransformMovesPositionsAndRenormalisesNormals) {
    tmxglpatch patch = EightFloatPatch(3);
    for (uint32 i = 0; i < 3; ++i) {
        const float normal[] = {0, 0, 2};
        patch.SetAttribute(1, i, normal);
    }
    matrix4_float64 m;  // rotate a quarter turn about z, scale z by 0, then move by (5, 6, 7)
    // Read column-major, as the expected positions confirm: x' = -y + 5, y' = x + 6 and z' = 0 z +
    // 7.
    m.m[0] = 0, m.m[1] = 1, m.m[4] = -1, m.m[5] = 0, m.m[10] = 0;
    m.m[12] = 5, m.m[13] = 6, m.m[14] = 7;
    patch.TransformVertices(m, 1, 100);  // cut to vertices 1 and 2
    EXPECT_EQ(patch.GetPosition(0), (vector3_float32{0, 1, 2}));
    // Vertex 1 at (10, 11, 12) goes to (-11 + 5, 10 + 6, 7); vertex 0 was before the start and
    // stays.
    EXPECT_EQ(patch.GetPosition(1), (vector3_float32{5 - 11, 6 + 10, 7}));
    EXPECT_EQ(patch.GetPosition(2), (vector3_float32{5 - 21, 6 + 20, 7}));
    // The normal (0, 0, 2) loses its z under the zero scale; the w of a three-component slot reads
    // 0.
    EXPECT_EQ(patch.GetAttribute(1, 1), (vector4_float32{0, 0, 1, 0}));  // zero length -> (0, 0, 1)

    const float normal[] = {3, 0, 4};
    patch.SetAttribute(1, 2, normal);
    matrix4_float64 identity;
    // A default-constructed matrix acts as identity, so only the renormalisation of vertex 2
    // shows: (3, 0, 4) has length 5.
    patch.TransformVertices(identity, 2, 1);
    EXPECT_EQ(patch.GetAttribute(1, 2), (vector4_float32{0.6f, 0, 0.8f, 0}));
    const std::vector<float> before = Vec(patch.vertices);
    // A start equal to the vertex count selects no vertex.
    patch.TransformVertices(m, 3, 1);
    EXPECT_EQ(Vec(patch.vertices), before);
}

TEST(XglPatch, StripsReadAsTheirTriangles) {
    struct Case {
        const char* name;
        std::vector<uint32> strip;
        uint32 base;
        std::vector<std::array<uint32, 3>> triangles;
    };
    // Windows alternate winding: the second window (1, 2, 3) comes out as (3, 2, 1). Restart
    // begins a new strip, a window with equal indices yields nothing but still flips the winding,
    // and base is added to each index.
    const Case cases[] = {
        {"restart between strips", {0, 1, 2, 3, R, 4, 5, 6}, 0, {{0, 1, 2}, {3, 2, 1}, {4, 5, 6}}},
        {"equal indices skip a window and count for the winding", {0, 1, 1, 2, 3}, 0, {{1, 2, 3}}},
        {"base added", {0, 1, 2, 3}, 10, {{10, 11, 12}, {13, 12, 11}}},
        {"shorter than a triangle", {0, 1}, 0, {}},
        {"restart only", {R, R, R}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight default points are enough for every index in the cases.
        tmxglpatch patch = PositionPatch(std::vector<std::array<float, 3>>(8), c.strip, true);
        EXPECT_TRUE(patch.index_list.IsEmpty());
        EXPECT_EQ(Triangles(patch, c.base), c.triangles);
    }
}

TEST(XglPatch, TriangleListsGiveTheirFirstNumFacesTriangles) {
    tmxglpatch patch = PositionPatch(std::vector<std::array<float, 3>>(4), {0, 1, 2, 2, 1, 3});
    EXPECT_EQ(patch.num_faces, 2u);
    // Base 1 is added to each index: (0, 1, 2) becomes (1, 2, 3).
    EXPECT_EQ(Triangles(patch, 1), (std::vector<std::array<uint32, 3>>{{1, 2, 3}, {3, 2, 4}}));
    patch.num_faces = 1;
    EXPECT_EQ(Triangles(patch), (std::vector<std::array<uint32, 3>>{{0, 1, 2}}));
    // A damaged count reads no further than the list and reserves no more than it can yield.
    patch.num_faces = 0xFFFFFFFFu;
    tmlist<uint32> out;
    patch.AppendTriangleIndices(out, 0);
    // Two triangles from six indices, whatever num_faces says.
    EXPECT_EQ(out.Count(), 6u);
    EXPECT_LE(out.Capacity(), 6u);
}

// Triangles of a strip as meshoptimizer's reader gives them, each turned to start at its smallest index.
std::vector<std::array<uint32, 3>> Canonical(std::vector<std::array<uint32, 3>> triangles) {
    // Rotating keeps each triangle's winding but lets triangles that start at another corner
    // compare equal.
    for (auto& t : triangles) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return triangles;
}

TEST(XglPatch, RandomStripsReadAsMeshoptimizerReadsThem) {
    // A fixed seed keeps the forty rounds the same on every run.
    std::mt19937 rng(19);
    for (int round = 0; round < 40; ++round) {
        // A jittered grid with some triangles left out, so that strips break and restart.
        const uint32 w = 2 + rng() % 12, h = 2 + rng() % 12;
        std::vector<uint32> indices;
        for (uint32 y = 0; y < h; ++y) {
            for (uint32 x = 0; x < w; ++x) {
                // a and b are a cell's lower corners, c and d the corners one grid row up.
                const uint32 a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
                // Each triangle is kept in four cases out of five (rng() % 5 is nonzero).
                if (rng() % 5) indices.insert(indices.end(), {a, b, c});
                if (rng() % 5) indices.insert(indices.end(), {b, d, c});
            }
        }
        const size_t vertex_count = (w + 1) * (h + 1);
        // With 0 meshoptimizer joins strips through degenerate triangles; with R it writes the
        // restart marker between them.
        for (const uint32 restart : {0u, R}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " restart " << restart);
            std::vector<uint32> strip(meshopt_stripifyBound(indices.size()));
            strip.resize(
                meshopt_stripify(strip.data(), indices.data(), indices.size(), vertex_count, restart));
            std::vector<uint32> list(meshopt_unstripifyBound(strip.size()));
            // meshoptimizer's reader drops the degenerate triangles, so expected holds only real
            // triangles.
            list.resize(meshopt_unstripify(list.data(), strip.data(), strip.size(), restart));
            std::vector<std::array<uint32, 3>> expected;
            for (size_t t = 0; t < list.size(); t += 3)
                expected.push_back({list[t], list[t + 1], list[t + 2]});

            tmxglpatch patch = PositionPatch(std::vector<std::array<float, 3>>(vertex_count), strip, true);
            EXPECT_EQ(Canonical(Triangles(patch)), Canonical(expected));
            // Stripifying keeps every input triangle, so nothing is lost on the way.
            EXPECT_EQ(expected.size(), indices.size() / 3);
        }
    }
}

TEST(XglPatch, LayoutFromFormatLaysOutEveryWordAsFloats) {
    tmxglpatch patch(S8("roof"));
    patch.format.count = 4;
    patch.format.words[0] = tmxglvertex_format::MakeWord(0, 5, 3);
    patch.format.words[1] = tmxglvertex_format::MakeWord(2, 1, 2);   // 16-bit: laid out as 2 floats
    patch.format.words[2] = tmxglvertex_format::MakeWord(12, 5, 1);  // no slot 12: one float, no slot
    patch.format.words[3] = tmxglvertex_format::MakeWord(1, 5, 3);
    patch.format.Update();
    patch.index_list = Indices({0, 1, 2, 3, 4, 5, 6});
    log_capture log;
    // The non-float word is reported once and still laid out.
    patch.SetLayoutFromFormat(false);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (patch 'roof' -> do not use non float data type "
                                       "when creating tmxglpatch!)"});
    // Seven indices give 7 / 3 = 2 whole triangles.
    EXPECT_EQ(patch.num_faces, 2u);
    // Floats in word order: position 3, slot 2's 2, slot 12's 1 and slot 1's 3, i.e. 9; so slot 1
    // sits at offset 6 after the slot-12 float.
    EXPECT_EQ(patch.vf_size, 9);
    EXPECT_EQ((std::vector<int32>(patch.vertex_attrib_offset.begin(), patch.vertex_attrib_offset.end())),
              (std::vector<int32>{0, 6, 3, -1, -1, -1, -1, -1}));
    EXPECT_EQ((std::vector<int32>(patch.vertex_attrib_size.begin(), patch.vertex_attrib_size.end())),
              (std::vector<int32>{3, 3, 2, 0, 0, 0, 0, 0}));

    // With strips the lists are exchanged and num_faces is left as it was.
    patch.num_faces = 7;
    patch.SetLayoutFromFormat(true);
    EXPECT_TRUE(patch.index_list.IsEmpty());
    EXPECT_EQ(patch.strip_index_list.Count(), 7u);
    EXPECT_EQ(patch.num_faces, 7u);
}

TEST(XglPatch, CollisionMeshJoinsPatchesAndWeldsTheirPoints) {
    tmxglgeometry geometry;
    geometry.name = S8("hangar");
    geometry.matrix.m[12] = 100;  // not applied
    geometry.patch_list.Add(PositionPatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    // Second patch: a strip sharing two points with the first, plus one new point.
    geometry.patch_list.Add(PositionPatch({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {1, 0, 2}, true));
    const tmxglmesh mesh = geometry.BuildMesh();
    // The two shared points are welded, so only (1, 1, 0) is new.
    EXPECT_EQ(mesh.point_list.Count(), 4u);
    EXPECT_EQ(mesh.point_list[3], (vector3_float32{1, 1, 0}));
    // The strip window (1, 0, 2) names the second patch's points (0, 1, 0), (1, 0, 0) and (1, 1,
    // 0), which are mesh points 2, 1 and 3.
    EXPECT_EQ(Vec(mesh.face_indices_list), (std::vector<uint32>{0, 1, 2, 2, 1, 3}));
    // Building the mesh leaves its bounds empty.
    EXPECT_TRUE(mesh.bounds.IsEmpty());
}

TEST(XglPatch, CollisionMeshOfAPatchWithoutVerticesOrIndicesFails) {
    for (const bool no_vertices : {true, false}) {
        tmxglgeometry geometry;
        geometry.name = S8("tower");
        geometry.patch_list.Add(PositionPatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
        // The added default patch has neither vertices nor indices; in the other round it is
        // replaced by one with vertices but no indices.
        tmxglpatch& bad = *geometry.patch_list.AddDefault();
        if (!no_vertices) bad = PositionPatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
        log_capture log;
        const tmxglmesh mesh = geometry.BuildMesh();
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"ERROR:  (error creating mesh from patch list for 'tower')"});
        // One bad patch empties the whole mesh, the good patch included.
        EXPECT_TRUE(mesh.point_list.IsEmpty() && mesh.face_indices_list.IsEmpty());
    }
}

TEST(XglPatch, PlacedPatchMeshAppliesTheMatrixInDouble) {
    // Point 3 equals point 1; (3 2 0) is another triangle on input indices and stays as (1 2 0).
    const tmxglpatch patch = PositionPatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2, 3, 2, 0});
    matrix4_float64 m;
    m.m[0] = 2;
    m.m[12] = 1e9;
    m.m[14] = 0.1;
    tmmesh3d mesh;
    mesh.InitFromPatch(patch, m);
    // Point 3 welds into point 1, so three points remain.
    ASSERT_EQ(mesh.points.Count(), 3u);
    EXPECT_EQ(mesh.points[1].x, 1e9 + 2);  // a float would have lost the 2
    EXPECT_EQ(mesh.points[1].z, 0.1);
    // The input triangle (3, 2, 0) reads as (1, 2, 0) after the weld.
    EXPECT_EQ(Vec(mesh.face_indices), (std::vector<uint32>{0, 1, 2, 1, 2, 0}));
    EXPECT_TRUE(mesh.bounds.IsEmpty());
}

TEST(XglPatch, CollisionMeshTransformComputesInDouble) {
    tmxglmesh mesh;
    mesh.point_list.Add({1, 2, 4});
    mesh.bounds.radius = 4;
    matrix4_float64 m;
    m.m[1] = 16777216;  // 2^24: in float, 2^24 + 1 + 1 would round each 1 away
    m.m[5] = 0.5;
    m.m[9] = 0.25;
    m.m[14] = -4;
    mesh.Transform(m);
    // y' = 16777216 times 1 + 0.5 times 2 + 0.25 times 4 = 16777218, which float can hold; z' = 4
    // - 4 = 0 and x stays 1.
    EXPECT_EQ(mesh.point_list[0], (vector3_float32{1, 16777218.0f, 0}));
    // Transform empties the bounds that were set to radius 4.
    EXPECT_TRUE(mesh.bounds.IsEmpty());
}

// --- The validator ---

TEST(XglPatchCheck, SoundPatchesPass) {
    EXPECT_EQ(ValidatePatch(PositionPatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})), std::nullopt);
    // A strip with a restart marker passes.
    EXPECT_EQ(ValidatePatch(PositionPatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, R, 2, 1, 0}, true)),
              std::nullopt);
    tmxglpatch no_indices = EightFloatPatch(4);
    no_indices.num_faces = 99;  // nothing to count against
    EXPECT_EQ(ValidatePatch(no_indices), std::nullopt);
}

TEST(XglPatchCheck, EachProblemHasItsReason) {
    struct Case {
        const char* reason;
        void (*damage)(tmxglpatch&);
    };
    // Each damage breaks one rule: vf_size in 3 to 64, whole vertices, every slot inside the
    // vertex, a 3-float position in slot 0, whole triangles, num_faces matching the list, indices
    // below the vertex count, and finite values.
    const Case cases[] = {
        {"vertex size 2 is outside 3..64", [](tmxglpatch& p) { p.vf_size = 2; }},
        {"vertex size 65 is outside 3..64", [](tmxglpatch& p) { p.vf_size = 65; }},
        {"vertex size -3 is outside 3..64", [](tmxglpatch& p) { p.vf_size = -3; }},
        {"31 values are not whole vertices", [](tmxglpatch& p) { p.vertices.Resize(31); }},
        {"attribute slot 4 does not fit the vertex", [](tmxglpatch& p) { p.vertex_attrib_size[4] = 3; }},
        {"attribute slot 7 does not fit the vertex",
         [](tmxglpatch& p) { p.vertex_attrib_offset[7] = 8, p.vertex_attrib_size[7] = 1; }},
        {"no position in attribute slot 0", [](tmxglpatch& p) { p.vertex_attrib_offset[0] = -1; }},
        {"no position in attribute slot 0", [](tmxglpatch& p) { p.vertex_attrib_size[0] = 2; }},
        {"4 indices are not whole triangles", [](tmxglpatch& p) { p.index_list.Add(0); }},
        {"num_faces 2 does not match 3 indices", [](tmxglpatch& p) { p.num_faces = 2; }},
        {"index 4 is not below the vertex count 4", [](tmxglpatch& p) { p.index_list[1] = 4; }},
        {"index 9 is not below the vertex count 4",
         [](tmxglpatch& p) {
             // Strip indices are range-checked too.
             p.strip_index_list = Indices({0, 1, 9});
         }},
        {"num_faces 5 does not match 4 indices",
         [](tmxglpatch& p) {
             // Strip lists are also checked against num_faces.
             p.index_list.Destroy(), p.strip_index_list = Indices({0, 1, 2, 3}), p.num_faces = 5;
         }},
        {"vertex 2 holds a value that is not finite", [](tmxglpatch& p) { p.vertices[2 * 8 + 7] = NAN; }},
        {"vertex 3 holds a value that is not finite", [](tmxglpatch& p) { p.vertices[3 * 8] = -INFINITY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Four vertices of eight floats with one triangle, so the first failing rule is the one
        // each damage breaks.
        tmxglpatch patch = EightFloatPatch(4);
        patch.index_list = Indices({0, 1, 2});
        patch.num_faces = 1;
        // The patch must pass before the damage, so the reason is due to that damage alone.
        ASSERT_EQ(ValidatePatch(patch), std::nullopt);
        c.damage(patch);
        const std::optional<tmstring8> reason = ValidatePatch(patch);
        ASSERT_TRUE(reason.has_value());
        EXPECT_EQ(Str(*reason), c.reason);
    }
}

}  // namespace

}  // namespace tmxglpatch_test
