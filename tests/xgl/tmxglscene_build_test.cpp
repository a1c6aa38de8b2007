// Adding generated mesh pieces to a scene: the input checks, grouping, patches and their materials, and
// the material comparisons behind them.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/xgl/xgl_test_util.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene.h"

namespace {

// Copies a tmlist into a std::vector so that gtest can compare and print it.
template <class T>
std::vector<T> Vec(const tmlist<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}

// Adds the words in order, then Update derives size, mask and table from them.
tmxglvertex_format Format(std::initializer_list<uint32> words) {
    tmxglvertex_format format;
    format.count = 0;
    for (const uint32 w : words) format.words[format.count++] = w;
    format.Update();
    return format;
}
// Type 5 is four bytes a component: position and normal take 12 bytes each, the uv pair 8.
const uint32 kPosition = tmxglvertex_format::MakeWord(0, 5, 3);
const uint32 kNormal = tmxglvertex_format::MakeWord(1, 5, 3);
const uint32 kUv = tmxglvertex_format::MakeWord(2, 5, 2);

// An input of `vertices` vertices of the format (value k of vertex i is i + k / 10) and the indices.
tmxglmesh_data Input(const char* name, const tmxglvertex_format& format, uint32 vertices,
                     std::initializer_list<uint32> indices, const char* hint = "ground") {
    tmxglmesh_data data;
    data.name = S8(name);
    data.material_name = S8(std::string(name) + "_material");
    data.shader_hint = S8(hint);
    data.format = format;
    // Values per vertex are vertex_size / 4, also for non-float formats: the 16-byte half format
    // gets four values.
    const uint32 floats = format.vertex_size / 4;
    for (uint32 i = 0; i < vertices; ++i)
        for (uint32 k = 0; k < floats; ++k) data.vertices.Add(static_cast<float>(i) + k / 10.0f);
    for (const uint32 index : indices) data.indices.Add(index);
    return data;
}

// Each input is moved into the list, so the named variables are left emptied.
tmlist<tmxglmesh_data> Inputs(std::initializer_list<tmxglmesh_data*> inputs) {
    tmlist<tmxglmesh_data> list;
    for (tmxglmesh_data* input : inputs) list.Add(std::move(*input));
    return list;
}

tm_shader_fixed_uniform Uniform(const char* name, std::initializer_list<float> values) {
    tm_shader_fixed_uniform uniform;
    uniform.uniform_name = S8(name);
    for (const float v : values) uniform.value_list.Add(v);
    return uniform;
}

// Checks that each test releases every texture it puts in the cache.
class XglAddGeometry : public ::testing::Test {
protected:
    void SetUp() override { cached_before = tmtexture_cache::Count(); }
    void TearDown() override { EXPECT_EQ(tmtexture_cache::Count(), cached_before); }
    uint64 cached_before = 0;
};

TEST_F(XglAddGeometry, MergeableInputsShareOnePatchNamedAfterTheFirst) {
    // A has four vertices and B three, both position-only with the same material settings, so they
    // can merge.
    tmxglmesh_data a = Input("A", Format({kPosition}), 4, {0, 1, 2, 2, 1, 3});
    tmxglmesh_data b = Input("B", Format({kPosition}), 3, {0, 1, 2});
    tmlist<tmxglmesh_data> inputs = Inputs({&a, &b});
    tmxglscene scene;
    matrix4_float64 matrix;
    matrix.m[12] = 5;
    log_capture log;
    // With false nothing is logged here; the tests passing true get summary lines.
    tmxglgeometry* geometry = scene.AddGeometry(S8("apron"), matrix, inputs, false);
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    EXPECT_EQ(&scene.geometry_list[0], geometry);
    EXPECT_EQ(geometry->id, -1);
    EXPECT_EQ(Str(geometry->name), "apron");
    EXPECT_EQ(geometry->matrix.m[12], 5.0);
    ASSERT_EQ(geometry->patch_list.Count(), 1u);
    const tmxglpatch& patch = geometry->patch_list[0];
    EXPECT_EQ(Str(patch.name), "A");
    EXPECT_EQ(patch.VertexCount(), 7u);
    // B's indices are moved past A's four vertices: 0 1 2 becomes 4 5 6.
    EXPECT_EQ(Vec(patch.index_list), (std::vector<uint32>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
    EXPECT_EQ(patch.num_faces, 3u);
    EXPECT_EQ(patch.vf_size, 3);
    EXPECT_EQ(patch.format.vertex_size, 12u);
    EXPECT_EQ(patch.material_id, 0);
    ASSERT_EQ(scene.material_list.Count(), 1u);
    EXPECT_EQ(Str(scene.material_list[0].name), "A_material");
    EXPECT_EQ(ValidatePatch(patch), std::nullopt);
    // The group's first input was taken; later ones were copied.
    EXPECT_TRUE(inputs[0].vertices.IsEmpty());
    EXPECT_EQ(inputs[1].vertices.Count(), 9u);
}

TEST_F(XglAddGeometry, EqualMaterialsWithOtherFormatsGiveTwoPatchesOnOneMaterial) {
    // A and B share the shader hint but not the format; C has another hint.
    tmxglmesh_data a = Input("A", Format({kPosition}), 3, {0, 1, 2});
    tmxglmesh_data b = Input("B", Format({kPosition, kUv}), 3, {0, 1, 2});
    tmxglmesh_data c = Input("C", Format({kPosition}), 3, {0, 1, 2}, "other");
    tmlist<tmxglmesh_data> inputs = Inputs({&a, &b, &c});
    tmxglscene scene;
    log_capture log;
    tmxglgeometry* geometry = scene.AddGeometry(S8("g"), matrix4_float64(), inputs, true);
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->patch_list.Count(), 3u);
    EXPECT_EQ(geometry->patch_list[0].material_id, 0);
    EXPECT_EQ(geometry->patch_list[1].material_id, 0);
    // Position plus uv is 3 + 2 floats.
    EXPECT_EQ(geometry->patch_list[1].vf_size, 5);
    EXPECT_EQ(geometry->patch_list[2].material_id, 1);
    EXPECT_EQ(scene.material_list.Count(), 2u);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "AddGeometry 'g':  mesh_datas_in=3  mesh_datas_optimized=3  patches=3  "
                  "patches_combined=3",
                  "merging identicial materials:  geometries=1  materials=2  merge to a total "
                  "of 2 materials."}));
}

TEST_F(XglAddGeometry, VerboseCountsInputsGroupsAndPatches) {
    // A and C share a format though B lies between them, so they fall into one group.
    tmxglmesh_data a = Input("A", Format({kPosition}), 3, {0, 1, 2});
    tmxglmesh_data b = Input("B", Format({kPosition, kNormal}), 3, {0, 1, 2});
    tmxglmesh_data c = Input("C", Format({kPosition}), 3, {0, 1, 2});
    tmlist<tmxglmesh_data> inputs = Inputs({&a, &b, &c});
    tmxglscene scene;
    log_capture log;
    ASSERT_NE(scene.AddGeometry(S8("g"), matrix4_float64(), inputs, true), nullptr);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"AddGeometry 'g':  mesh_datas_in=3  mesh_datas_optimized=2  "
                                       "patches=2  patches_combined=2"});
}

TEST_F(XglAddGeometry, NonFloatInputIsLeftOutAndAloneFails) {
    const tmxglvertex_format half = Format({kPosition, tmxglvertex_format::MakeWord(2, 1, 2)});  // 16 bytes
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone);
        tmxglmesh_data good = Input("good", Format({kPosition}), 3, {0, 1, 2});
        tmxglmesh_data bad = Input("halves", half, 3, {0, 1, 2});
        // The bad input comes first, so a skipped first input does not stop the good one.
        tmlist<tmxglmesh_data> inputs = alone ? Inputs({&bad}) : Inputs({&bad, &good});
        tmxglscene scene;
        log_capture log;
        tmxglgeometry* geometry = scene.AddGeometry(S8("signs"), matrix4_float64(), inputs, false);
        std::vector<std::string> expected = {
            "ERROR:  (geometry 'signs' and patch 'halves' -> do not use non float data type when creating "
            "tmxglpatch!)"};
        if (alone) {
            expected.push_back(
                "ERROR:  (AddGeometry 'signs' failed:  mesh_datas_in=1  mesh_datas_optimized=1)");
            // With no usable input, no geometry is added and nullptr comes back.
            EXPECT_EQ(geometry, nullptr);
            EXPECT_TRUE(scene.geometry_list.IsEmpty());
        } else {
            ASSERT_NE(geometry, nullptr);
            EXPECT_EQ(geometry->patch_list.Count(), 1u);
            EXPECT_EQ(Str(geometry->patch_list[0].name), "good");
        }
        EXPECT_EQ(log.Messages(), expected);
    }
}

TEST_F(XglAddGeometry, InputsThatFailTheCheckAreLeftOutWithTheirReason) {
    struct Case {
        const char* reason;
        void (*damage)(tmxglmesh_data&);
    };
    const Case cases[] = {
        {"vertex format not computed", [](tmxglmesh_data& d) { d.format.count = 0; }},
        {"vertex format not computed", [](tmxglmesh_data& d) { d.format.count = 9; }},
        {"vertex format not computed", [](tmxglmesh_data& d) { d.format.ClearHeader(); }},
        {"vertex format not computed", [](tmxglmesh_data& d) { d.format.vertex_size = 14; }},
        {"vertex format not computed", [](tmxglmesh_data& d) { d.format.words[0] = kUv; }},
        {"vertex size 2 is outside 3..64",
         [](tmxglmesh_data& d) { d.format = Format({tmxglvertex_format::MakeWord(0, 5, 2)}); }},
        {"7 values are not whole vertices", [](tmxglmesh_data& d) { d.vertices.Resize(7); }},
        {"attribute slot 9 does not fit the vertex",
         [](tmxglmesh_data& d) {
             d.format = Format({kPosition, tmxglvertex_format::MakeWord(9, 5, 0)});
         }},
        {"no position in attribute slot 0", [](tmxglmesh_data& d) { d.format = Format({kNormal}); }},
        {"4 indices are not whole triangles", [](tmxglmesh_data& d) { d.indices.Add(0); }},
        {"index 3 is not below the vertex count 3", [](tmxglmesh_data& d) { d.indices[2] = 3; }},
        {"index 3 is not below the vertex count 3",
         [](tmxglmesh_data& d) {  // not float: the index range is still checked
             // Type 2 with six components is 12 bytes, i.e. three values, so the three vertices
             // still count right.
             d.format = Format({tmxglvertex_format::MakeWord(0, 2, 6)});
             d.indices[2] = 3;
         }},
        {"9 values are not whole vertices",
         [](tmxglmesh_data& d) {  // 8 bytes: 2 floats a vertex
             d.format =
                 Format({tmxglvertex_format::MakeWord(0, 7, 1), tmxglvertex_format::MakeWord(1, 1, 2)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Only bad is damaged; good follows it and must still become the only patch.
        tmxglmesh_data bad = Input("bad", Format({kPosition}), 3, {0, 1, 2});
        c.damage(bad);
        tmxglmesh_data good = Input("good", Format({kPosition}), 3, {0, 1, 2});
        tmlist<tmxglmesh_data> inputs = Inputs({&bad, &good});
        tmxglscene scene;
        log_capture log;
        tmxglgeometry* geometry = scene.AddGeometry(S8("g"), matrix4_float64(), inputs, false);
        // The reason is logged once, prefixed with the geometry and input names.
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{std::string("ERROR:  (geometry 'g' and patch 'bad' -> ") +
                                           c.reason + ")"});
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(geometry->patch_list.Count(), 1u);
        EXPECT_EQ(Str(geometry->patch_list[0].name), "good");
    }
}

TEST_F(XglAddGeometry, EmptyInputsMakeNoPatch) {
    // An input with no vertices and no indices.
    tmxglmesh_data empty = Input("nothing", Format({kPosition}), 0, {});
    tmlist<tmxglmesh_data> inputs = Inputs({&empty});
    tmxglscene scene;
    log_capture log;
    EXPECT_EQ(scene.AddGeometry(S8("g"), matrix4_float64(), inputs, false), nullptr);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "ERROR:  (AddGeometry 'g' failed:  mesh_datas_in=1  mesh_datas_optimized=1)"});
    // The material it was given stays.
    EXPECT_EQ(scene.material_list.Count(), 1u);
}

TEST_F(XglAddGeometry, OptimisedInputsShareTheirEqualVertices) {
    // Built with six vertices, then its values are overwritten with the corners below.
    tmxglmesh_data data = Input("quad", Format({kPosition, kUv}), 6, {0, 1, 2, 3, 4, 5});
    // Vertices 3 and 4 repeat 2 and 1: two triangles of one quad, written out as a soup.
    const float corners[6][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1},
                                 {0, 1, 0, 0, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}};
    // Value i belongs to vertex i / 5, at float i % 5.
    for (uint32 i = 0; i < 30; ++i) data.vertices[i] = corners[i / 5][i % 5];
    data.optimise = true;
    tmlist<tmxglmesh_data> inputs = Inputs({&data});
    tmxglscene scene;
    log_capture log;
    tmxglgeometry* geometry = scene.AddGeometry(S8("g"), matrix4_float64(), inputs, true);
    ASSERT_NE(geometry, nullptr);
    const tmxglpatch& patch = geometry->patch_list[0];
    // The two repeated corners merge, so six vertices become four and the indices are rewritten.
    EXPECT_EQ(patch.VertexCount(), 4u);
    EXPECT_EQ(Vec(patch.index_list), (std::vector<uint32>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(patch.num_faces, 2u);
    EXPECT_EQ(patch.vertex_attrib_offset[2], 3);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages()[0],
              "optimize vertices:  orig: faces=2  vertices=6  ->  optimized: faces=2  vertices=4");
}

TEST_F(XglAddGeometry, AnEqualSceneMaterialIsReusedUntouched) {
    tmxglscene scene;
    // Scene material 0 matches the input below; material 1 has the same hint but not its uniform
    // or texture slot.
    tmxglmaterial& existing = *scene.material_list.AddDefault();
    existing.name = S8("kept name");
    existing.shader_hint = S8("ground");
    existing.uniform_list.Add(Uniform("colour", {1, 0.5f, 0}));
    existing.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("diffuse", S16("asphalt"), true));
    existing.diffuse_uv_scaling = 3.0;
    scene.material_list.AddDefault()->shader_hint = S8("ground");  // no uniform, no slot: not equal

    tmxglmesh_data data = Input("A", Format({kPosition}), 3, {0, 1, 2});
    // -0.0 compares equal to 0, so the uniform matches.
    data.uniforms.Add(Uniform("colour", {1, 0.5f, -0.0f}));
    data.textures.Add(tm_tmtexture_index_pair::InitByIndexName("diffuse", S16("asphalt"), true));
    tmlist<tmxglmesh_data> inputs = Inputs({&data});
    tmxglgeometry* geometry = scene.AddGeometry(S8("g"), matrix4_float64(), inputs, false);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->patch_list[0].material_id, 0);
    // The existing material is reused, so no new one is added and its name and uv scaling stay.
    ASSERT_EQ(scene.material_list.Count(), 2u);
    EXPECT_EQ(Str(scene.material_list[0].name), "kept name");
    EXPECT_EQ(scene.material_list[0].diffuse_uv_scaling, 3.0);
}

TEST_F(XglAddGeometry, CanMergeComparesEverythingButTheMaterialName) {
    struct Case {
        const char* name;
        bool merges;
        void (*change)(tmxglmesh_data&);
    };
    // Material name, input name and the optimise flag do not block a merge; shader hint, uniforms,
    // texture slots and format words do.
    const Case cases[] = {
        {"material name", true, [](tmxglmesh_data& d) { d.material_name = S8("else"); }},
        {"input name", true, [](tmxglmesh_data& d) { d.name = S8("else"); }},
        {"optimise flag", true, [](tmxglmesh_data& d) { d.optimise = true; }},
        {"signed zero uniform", true, [](tmxglmesh_data& d) { d.uniforms[0].value_list[2] = -0.0f; }},
        {"shader hint", false, [](tmxglmesh_data& d) { d.shader_hint = S8("else"); }},
        {"uniform value", false, [](tmxglmesh_data& d) { d.uniforms[0].value_list[1] = 0.25f; }},
        {"uniform name", false, [](tmxglmesh_data& d) { d.uniforms[0].uniform_name = S8("else"); }},
        {"uniform count", false, [](tmxglmesh_data& d) { d.uniforms.Add(Uniform("more", {})); }},
        {"slot repeat", false, [](tmxglmesh_data& d) { d.textures[0].repeat_t = false; }},
        {"slot uv scaling", false, [](tmxglmesh_data& d) { d.textures[0].uvscaling = 2; }},
        {"slot texture name", false, [](tmxglmesh_data& d) { d.textures[0].texture_name = S16("grass"); }},
        {"slot row", false, [](tmxglmesh_data& d) { d.textures[0].SetIndexName("normal"); }},
        {"vertex size", false,
         [](tmxglmesh_data& d) {
             d.format = Format({kPosition, kUv});
         }},
        // 16-bit types 1 and 2 give the same vertex size and packed table: only the words tell them apart.
        {"format words", false,
         [](tmxglmesh_data& d) {
             d.format = Format({kPosition, tmxglvertex_format::MakeWord(2, 2, 2)});
         }},
    };
    // Each case starts from two identical inputs with a 16-bit uv slot, one uniform and one named
    // texture slot.
    auto make = [] {
        tmxglmesh_data d =
            Input("A", Format({kPosition, tmxglvertex_format::MakeWord(2, 1, 2)}), 3, {0, 1, 2});
        d.uniforms.Add(Uniform("colour", {1, 0.5f, 0}));
        d.textures.Add(tm_tmtexture_index_pair::InitByIndexName("diffuse", S16("asphalt"), true));
        return d;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tmxglmesh_data a = make();
        tmxglmesh_data b = make();
        // The two copies must merge before the change, so a refusal is due to that change alone.
        ASSERT_TRUE(tmxglmesh_data::CanMerge(a, b));
        c.change(b);
        EXPECT_EQ(tmxglmesh_data::CanMerge(a, b), c.merges);
    }
    // Slots compare their texture objects.
    tmxglmesh_data a = make();
    tmxglmesh_data b = make();
    const tmtexture_handle texture = CachedTexture("t/asphalt.ttx");
    a.textures[0].SetTexture(texture);
    // A texture object on one side only blocks the merge.
    EXPECT_FALSE(tmxglmesh_data::CanMerge(a, b));
    b.textures[0].SetTexture(CachedTexture("u/asphalt.ttx"));
    EXPECT_FALSE(tmxglmesh_data::CanMerge(a, b));  // another texture object, though named alike
    b.textures[0].SetTexture(texture);
    EXPECT_TRUE(tmxglmesh_data::CanMerge(a, b));
}

class XglMaterialCompare : public XglAddGeometry {
protected:
    // A material holding only the ground hint and the one slot, so a comparison depends on that
    // slot alone.
    static tmxglmaterial Material(tm_tmtexture_index_pair slot) {
        tmxglmaterial material;
        material.shader_hint = S8("ground");
        material.texture_list.Add(std::move(slot));
        return material;
    }
    // A slot bound to a cached texture loaded with the given clamp and uv scale.
    static tm_tmtexture_index_pair Loaded(const char* path, uint32 clamp_s = 0, float uv_scale = 1.0f,
                                          const char* index_name = "diffuse") {
        return tm_tmtexture_index_pair::InitWithTexture(tmtexture_slot::FindByHash(TmHash(index_name), 2),
                                                        CachedTexture(path, clamp_s, 0, uv_scale));
    }
    // A slot holding only a texture name and its repeat flag.
    static tm_tmtexture_index_pair Named(const char* name, bool repeat = true,
                                         const char* index_name = "diffuse") {
        return tm_tmtexture_index_pair::InitByIndexName(index_name, S16(name), repeat);
    }
};

TEST_F(XglMaterialCompare, SlotRuleFollowsTheFirstMaterialsSlot) {
    struct Case {
        const char* name;
        tm_tmtexture_index_pair first;
        tm_tmtexture_index_pair second;
        bool equal;
    };
    // Not const, so each case's slots can be moved into its materials.
    Case cases[] = {
        {"one texture in both", Loaded("x/asphalt.ttx"), Loaded("x/asphalt.ttx"), true},
        {"texture against none", Loaded("x/asphalt.ttx"), Named("asphalt"), false},
        {"other path", Loaded("x/asphalt.ttx"), Loaded("y/asphalt.ttx"), false},
        {"other clamp", Loaded("x/asphalt.ttx"), Loaded("x/asphalt.ttx", 1), false},
        {"other uv scale", Loaded("x/asphalt.ttx", 0, 2), Loaded("x/asphalt.ttx", 0, 1), false},
        {"other slot", Loaded("x/asphalt.ttx"), Loaded("x/asphalt.ttx", 0, 1, "normal"), false},
        {"names alike", Named("asphalt"), Named("asphalt"), true},
        {"names differ", Named("asphalt"), Named("concrete"), false},
        {"repeat differs", Named("asphalt"), Named("asphalt", false), false},
        {"index names differ", Named("asphalt"), Named("asphalt", true, "normal"), false},
        // A loaded slot on the second side answers with its texture's name and clamp flags.
        {"name against a loaded texture", Named("asphalt"), Loaded("z/asphalt.ttx"), true},
        {"clamped texture against repeat", Named("asphalt"), Loaded("z/asphalt.ttx", 1), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmxglmaterial first = Material(std::move(c.first));
        tmxglmaterial second = Material(std::move(c.second));
        EXPECT_EQ(first.Equals(second), c.equal);
        tmxglmesh_data input;
        input.shader_hint = S8("ground");
        input.textures = second.texture_list;
        // MatchesMeshData gives the same answer as Equals for an input carrying the second
        // material's hint and slots.
        EXPECT_EQ(first.MatchesMeshData(input), c.equal);
    }
    tmxglmaterial a = Material(Named("asphalt"));
    a.name = S8("a");
    tmxglmaterial b = Material(Named("asphalt"));
    b.uniform_list.Add(Uniform("colour", {1}));
    EXPECT_FALSE(a.Equals(b));
    a.uniform_list.Add(Uniform("colour", {1}));
    EXPECT_TRUE(a.Equals(b));  // names are not compared
    b.shader_hint = S8("decal");
    EXPECT_FALSE(a.Equals(b));
}

}  // namespace
