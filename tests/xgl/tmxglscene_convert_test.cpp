// The conversions between interchange records and the scene model: what import leaves out and how patches
// follow their materials, uniforms, texture channels, and what export numbers, expands and writes back.

#include "xgl/tmxglscene_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tmsyslog.h"
#include "tests/foundation/log_capture.h"
#include "tests/xgl/xgl_files_test_util.h"
#include "tests/xgl/xgl_test_util.h"

namespace {

// Position-only triangle patch with vertex values (i, i + 0.5, -i) and the material id.
tmxglpatch_impexp ImpexpTriangle(int32 material_id) {
    tmxglpatch_impexp patch;
    // Three values per vertex, all of them the position in attribute slot 0, so a vertex is
    // exactly one position.
    patch.vertex_format_size = 3;
    patch.vertex_attrib_size[0] = 3;
    // Slots 1 to 7 get offset -1, which the import test later expects to see unchanged on slot 1;
    // slot 0 keeps its default offset.
    for (int s = 1; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    for (int i = 0; i < 3; ++i) {
        // The vertex list is interleaved: vertex i contributes i, i + 0.5 and -i in that order, so
        // the third vertex ends with -2.
        patch.vertex_list.Add(i);
        patch.vertex_list.Add(i + 0.5);
        patch.vertex_list.Add(-i);
    }
    // The one face lists its corners as 0, 2, 1, and the import test expects this order unchanged.
    for (uint32 i : {0u, 2u, 1u}) patch.index_list.Add(i);
    patch.num_vertices = 3;
    patch.num_faces = 1;
    // The id is not checked here: callers pass ids past the material list, and -1, to see how
    // conversion treats them.
    patch.material_id = material_id;
    return patch;
}

// Ends the log line the "not supported" messages leave open, so that the next capture starts on a line of
// its own.
void EndLogLine(const log_capture& log) {
    // An empty capture, or one whose last character is already a line end, gets nothing, so no
    // extra empty line is logged.
    const std::string text = log.Text();
    if (!text.empty() && text.back() != '\n') tmsyslog::Info("test", "\n");
}

// Builds a tmstring16 from raw UTF-16 units, which lets tests put units above 0xFF into names;
// import rejects such names with a "no uint8 string" line.
tmstring16 Wide(std::u16string_view units) {
    return tmstring16::FromView(units);
}

TEST(XglConvertImport, PatchesFollowTheirMaterialsPastOnesLeftOut) {
    struct Case {
        const char* what;
        std::u16string names[3];
        std::u16string hints[3];
        // Material names the converted scene keeps, in their order.
        std::vector<std::string> kept;
        std::vector<int32> ids;  // of patches naming 0, 1, 2, 3, -1
        // The one expected log line, or empty when the case logs nothing.
        std::string line;
    };
    // In "second name" material b is left out, so the patch naming 1 loses its material (-1) and
    // the patch naming 2 moves down to 1. Ids 3 and -1 name nothing in any case and stay -1.
    const Case cases[] = {
        {"all kept", {u"a", u"b", u"c"}, {u"", u"", u""}, {"a", "b", "c"}, {0, 1, 2, -1, -1}, ""},
        {"second name",
         {u"a", u"b\u0100", u"c"},
         {u"", u"", u""},
         {"a", "c"},
         {0, -1, 1, -1, -1},
         "ERROR:  (material 'b\xc4\x80' is not supported / no uint8 string)"},
        {"first hint",
         {u"a", u"b", u"c"},
         {u"\u2603", u"", u""},
         {"b", "c"},
         {-1, 0, 1, -1, -1},
         "ERROR:  (shader name hint '\xe2\x98\x83' is not supported / no uint8 string)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene_impexp source;
        for (int m = 0; m < 3; ++m)
            source.material_list.Emplace(Wide(c.names[m]))->shader_hint = Wide(c.hints[m]);
        tmxglgeometry_impexp& geometry = *source.geometry_list.AddDefault();
        // Five patches in one geometry, naming materials 0, 1 and 2, one past the end (3) and none
        // (-1), in the order the expected ids list them.
        for (int32 id : {0, 1, 2, 3, -1}) geometry.patch_list.Add(ImpexpTriangle(id));

        log_capture log;
        const tmxglscene scene = ConvertImpexpToScene(source);
        // The "not supported" line is left open, so it is ended before Messages is read and
        // compared.
        EndLogLine(log);
        std::vector<std::string> kept;
        for (const tmxglmaterial& material : scene.material_list) kept.push_back(Str(material.name));
        EXPECT_EQ(kept, c.kept);
        std::vector<int32> ids;
        for (const tmxglpatch& patch : scene.geometry_list[0].patch_list) ids.push_back(patch.material_id);
        EXPECT_EQ(ids, c.ids);
        // Each case logs at most one line, for the one name or hint it spoils.
        EXPECT_EQ(log.Messages(),
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

TEST(XglConvertImport, UniformsCarryFourValues) {
    struct Case {
        std::vector<float> values;
        std::vector<float> expected;
    };
    // Fewer than four values are padded with zeros to four; exactly four are copied; five give
    // four zeros, not the first four.
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},           {{0.5f}, {0.5f, 0, 0, 0}},       {{0.5f, 0.25f}, {0.5f, 0.25f, 0, 0}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}}, {{1, 2, 3, 4, 5}, {0, 0, 0, 0}},
    };
    tmxglscene_impexp source;
    // One material holds every case's uniform, so their order after conversion matches the case
    // order.
    tmxglmaterial_impexp& material = *source.material_list.Emplace(S16("m"));
    for (const Case& c : cases) {
        tm_shader_fixed_uniform_impexp& uniform = *material.uniform_list.AddDefault();
        // The name "u" plus the value count identifies each case's uniform after conversion.
        uniform.uniform_name = S16("u" + std::to_string(c.values.size()));
        for (float v : c.values) uniform.value_list.Add(v);
    }
    // A sixth uniform with a wide name and no values; it is left out, and the count check below
    // relies on that.
    material.uniform_list.AddDefault()->uniform_name = Wide(u"\u01c4color");

    log_capture log;
    const tmxglscene scene = ConvertImpexpToScene(source);
    EndLogLine(log);
    const tmxglmaterial& converted = scene.material_list[0];
    // Exactly one uniform per case: the wide-named one is gone and the rest keep their order.
    ASSERT_EQ(converted.uniform_list.Count(), std::size(cases));
    for (uint64 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const tm_shader_fixed_uniform& uniform = converted.uniform_list[i];
        EXPECT_EQ(Str(uniform.uniform_name), "u" + std::to_string(cases[i].values.size()));
        EXPECT_EQ(std::vector<float>(uniform.value_list.begin(), uniform.value_list.end()),
                  cases[i].expected);
    }
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (uniform name '\xc7\x84"
                                                       "color' is not supported / no uint8 string)"});
}

TEST(XglConvertImport, ChannelsNameSlotsOrTheEntryIsLeftOut) {
    // One shared texture handle for all six entries; its use count at the end shows how many
    // converted slots hold it.
    const tmtexture_handle texture = CachedTexture("textures/shared_grass.ttx");
    struct Case {
        std::u16string channel;
        const char* slot;  // null: left out
    };
    // Two channels name slots of the same name, "light" names the luminance slot, and the other
    // three name no slot and are left out.
    const Case cases[] = {
        {u"diffuse", "diffuse"}, {u"detail_normal", "detail_normal"}, {u"light", "luminance"},
        {u"shiny", nullptr},     {u"\u0164iffuse", nullptr},  // its low bytes spell "diffuse"
        {u"", nullptr},
    };
    tmxglscene_impexp source;
    tmxglmaterial_impexp& material = *source.material_list.Emplace(S16("grass"));
    for (const Case& c : cases) {
        tm_tmtexture_index_pair_impexp& entry = *material.texture_list.AddDefault();
        entry.channel = Wide(c.channel);
        entry.name = S16("tex");
        // Only repeat_t is set; the converted pairs must still report repeat_s false, so the flag
        // is copied and not guessed.
        entry.repeat_t = true;
        entry.uvscaling = 2.0f;
        entry.texture = texture;
    }
    log_capture log;
    const tmxglscene scene = ConvertImpexpToScene(source);
    std::vector<std::string> slots;
    for (const tm_tmtexture_index_pair& pair : scene.material_list[0].texture_list) {
        slots.emplace_back(pair.slot.index_name);
        // Every kept slot carries mode 3.
        EXPECT_EQ(pair.slot.mode, 3u);
        EXPECT_EQ(Str(pair.texture_name), "tex");
        EXPECT_FALSE(pair.repeat_s);
        EXPECT_TRUE(pair.repeat_t);
        EXPECT_EQ(pair.uvscaling, 2.0f);
        EXPECT_EQ(pair.texture, texture);
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"diffuse", "detail_normal", "luminance"}));
    EXPECT_EQ(texture.UseCount(), 1 + 6 + 3);  // this test, the entries, the slots
    // One line per left-out entry, in entry order, naming material, channel and texture; these
    // lines arrive as separate messages without an EndLogLine.
    const std::vector<std::string> expected = {
        "ERROR:  (material 'grass' uses unknown index name 'shiny' and texture 'tex')",
        "ERROR:  (material 'grass' uses unknown index name '\xc5\xa4iffuse' and texture 'tex')",
        "ERROR:  (material 'grass' uses unknown index name '' and texture 'tex')",
    };
    EXPECT_EQ(log.Messages(), expected);
}

TEST(XglConvertImport, GeometriesKeepTheirFieldsAndLosePatchesWithoutIndices) {
    tmxglscene_impexp source;
    tmxglgeometry_impexp& geometry = *source.geometry_list.AddDefault();
    geometry.id = 42;
    geometry.name = S16("Hangar_01");
    // Matrix elements 0, 0.75, 1.5 up to 15 * 0.75 in element 15, which the test reads back.
    for (int i = 0; i < 16; ++i) geometry.matrix.m[i] = i * 0.75;
    geometry.matrix_local.m[0] = 3;
    tmxglpatch_impexp with_indices = ImpexpTriangle(-1);
    // The stored value is a double; the scene keeps floats, so the comparison below is against
    // 0.1f.
    with_indices.vertex_list[1] = 0.1;  // becomes the float nearest to 0.1
    // Slot 6 with two values at offset 1, checked to be copied as it stands.
    with_indices.vertex_attrib_size[6] = 2;
    with_indices.vertex_attrib_offset[6] = 1;
    for (uint32 a : {1u}) with_indices.face_attrib_list.Add(a);
    tmxglpatch_impexp without_indices = ImpexpTriangle(-1);
    // With its index list cleared and no faces, this patch has nothing to draw and import leaves
    // it out.
    without_indices.index_list.Clear();
    without_indices.num_faces = 0;
    // The patch without indices goes first, so the kept one must become patch 0 of the converted
    // geometry.
    geometry.patch_list.Add(std::move(without_indices));
    geometry.patch_list.Add(std::move(with_indices));

    const tmxglscene scene = ConvertImpexpToScene(source);
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    const tmxglgeometry& converted = scene.geometry_list[0];
    EXPECT_EQ(converted.id, 42);
    EXPECT_EQ(Str(converted.name), "Hangar_01");
    // Import leaves the tag and the collision mesh empty.
    EXPECT_TRUE(converted.tag.IsEmpty());
    EXPECT_EQ(converted.matrix.m[15], 15 * 0.75);
    EXPECT_TRUE(converted.mesh_collision.point_list.IsEmpty());
    ASSERT_EQ(converted.patch_list.Count(), 1u);
    const tmxglpatch& patch = converted.patch_list[0];
    EXPECT_EQ(patch.num_faces, 1u);
    EXPECT_EQ(patch.vf_size, 3);
    ASSERT_EQ(patch.vertices.Count(), 9u);
    EXPECT_EQ(patch.vertices[1], 0.1f);
    // The ninth value is the last component of vertex 2, which ImpexpTriangle sets to -2.
    EXPECT_EQ(patch.vertices[8], -2.0f);
    EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()),
              (std::vector<uint32>{0, 2, 1}));
    EXPECT_TRUE(patch.strip_index_list.IsEmpty());
    EXPECT_EQ(patch.vertex_attrib_size[6], 2);
    EXPECT_EQ(patch.vertex_attrib_offset[6], 1);
    // The -1 that ImpexpTriangle gave slot 1 survives import.
    EXPECT_EQ(patch.vertex_attrib_offset[1], -1);
    EXPECT_EQ(patch.format.vertex_size, 0u);  // left uncomputed
}

TEST(XglConvertImport, RecordsWithWideNamesAreLeftOutWithTheirLines) {
    tmxglscene_impexp source;
    // The first geometry has a wide name and is left out; the second, plain "pier", is kept.
    source.geometry_list.AddDefault()->name = Wide(u"pier\u0400");
    source.geometry_list.AddDefault()->name = S16("pier");
    // Either a wide name or a wide ref_name is enough to leave a reference out, so only "c"
    // remains.
    const std::u16string names[][2] = {{u"a\u0400", u"pier"}, {u"b", u"pier\u0400"}, {u"c", u"pier"}};
    for (const auto& [name, ref_name] : names) {
        tmxglgeometry_reference_impexp& reference = *source.reference_geometry_list.AddDefault();
        reference.name = Wide(name);
        reference.ref_name = Wide(ref_name);
        // The ref_id is copied but import does not resolve it: the kept reference's target stays
        // null.
        reference.ref_id = 1;
    }
    // The first virtual geometry is left out for its wide name; the second is kept with its
    // matrix.
    source.virtual_geometry_list.AddDefault()->name = Wide(u"\u0400view");
    tmxglgeometry_virtual_impexp& kept = *source.virtual_geometry_list.AddDefault();
    kept.name = S16("view");
    kept.matrix.m[12] = 5;

    log_capture log;
    const tmxglscene scene = ConvertImpexpToScene(source);
    EndLogLine(log);
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    EXPECT_EQ(Str(scene.geometry_list[0].name), "pier");
    ASSERT_EQ(scene.reference_geometry_list.Count(), 1u);
    EXPECT_EQ(Str(scene.reference_geometry_list[0].name), "c");
    EXPECT_EQ(scene.reference_geometry_list[0].ref_id, 1);
    EXPECT_EQ(scene.reference_geometry_list[0].target, nullptr);
    ASSERT_EQ(scene.virtual_geometry_list.Count(), 1u);
    EXPECT_EQ(scene.virtual_geometry_list[0].matrix.m[12], 5.0);
    // The "not supported" lines have no line end of their own: consecutive ones share a line.
    const std::vector<std::string> expected = {
        "ERROR:  (geometry 'pier\xd0\x80' is not supported / no uint8 string)"
        "ERROR:  (geometry 'a\xd0\x80' and ref geometry 'pier' is not supported / no uint8 string)"
        "ERROR:  (geometry 'b' and ref geometry 'pier\xd0\x80' is not supported / no uint8 string)"
        "ERROR:  (virtual geometry '\xd0\x80view' is not supported / no uint8 string)"};
    // All four lines arrive as one message because none of them ends its line.
    EXPECT_EQ(log.Messages(), expected);
}

// --- Export ---

tmxglpatch ScenePatch(int32 material_id) {
    tmxglpatch patch;
    // Four floats per vertex: a three-value position at offset 0 and one value in slot 7 at offset
    // 3.
    patch.vf_size = 4;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    patch.vertex_attrib_size[7] = 1;
    patch.vertex_attrib_offset[7] = 3;
    // Sixteen values, so four vertices holding 0.0, 0.1 up to 1.5.
    for (int i = 0; i < 16; ++i) patch.vertices.Add(0.1f * static_cast<float>(i));
    // Two triangles sharing the edge from vertex 1 to vertex 2.
    for (uint32 i : {0u, 1u, 2u, 2u, 1u, 3u}) patch.index_list.Add(i);
    patch.num_faces = 2;
    patch.material_id = material_id;
    return patch;
}

TEST(XglConvertExport, GeometriesAreNumberedAndReferencesFollowTheirGeometry) {
    tmxglscene scene;
    // The ids 10, 20 and 30 are replaced on export by the list positions 0, 1 and 2.
    for (int32 id : {10, 20, 30}) {
        tmxglgeometry& geometry = *scene.geometry_list.AddDefault();
        geometry.id = id;
        geometry.name = S8("g" + std::to_string(id));
        geometry.patch_list.Add(ScenePatch(-1));
    }
    // Not in the scene's list, but with the same id 30 as the scene's third geometry.
    tmxglgeometry foreign;
    foreign.id = 30;
    foreign.name = S8("foreign");
    struct Case {
        const char* name;
        tmxglgeometry* target;
        int32 ref_id;
        int32 written_id;
        const char* written_name;
    };
    // "by id": ref_id 20 matches the second geometry, written as id 1 and name g20. "target
    // elsewhere": the foreign target is not in the list, so ref_id 10 finds the first geometry, 0.
    // "nothing": 99 matches none and both stored values are written as they are.
    const Case cases[] = {
        {"by id", nullptr, 20, 1, "g20"},
        {"by target", &scene.geometry_list[2], 10, 2, "g30"},  // the target wins over a stale ref_id
        {"target elsewhere", &foreign, 10, 0, "g10"},          // not a geometry of this scene: by id
        {"nothing", nullptr, 99, 99, "stored"},
    };
    // Arguments are the name, the matrix, the target, the ref_id and the stored ref_name, "stored"
    // for every case.
    for (const Case& c : cases)
        scene.reference_geometry_list.Emplace(S8(c.name), matrix4_float64(), c.target, c.ref_id,
                                              S8("stored"));

    const tmxglscene_impexp out = ConvertSceneToImpexp(scene);
    ASSERT_EQ(out.geometry_list.Count(), 3u);
    // Exported ids are the positions in the list, whatever the scene ids were.
    for (int32 g = 0; g < 3; ++g) EXPECT_EQ(out.geometry_list[g].id, g);
    ASSERT_EQ(out.reference_geometry_list.Count(), std::size(cases));
    for (uint64 r = 0; r < std::size(cases); ++r) {
        SCOPED_TRACE(cases[r].name);
        EXPECT_EQ(out.reference_geometry_list[r].ref_id, cases[r].written_id);
        EXPECT_EQ(Str(out.reference_geometry_list[r].ref_name), cases[r].written_name);
        EXPECT_EQ(Str(out.reference_geometry_list[r].name), cases[r].name);
    }
}

TEST(XglConvertExport, PatchesBecomeTriangleListsWithTheirLayout) {
    tmxglscene scene;
    scene.material_list.AddDefault()->name = S8("a");
    tmxglgeometry& geometry = *scene.geometry_list.AddDefault();
    geometry.name = S8("sign");
    // The world matrix is copied; the local matrix is written as identity, with 1 on the diagonal
    // and 0 in the translation.
    geometry.matrix.m[12] = 3;
    tmxglpatch listed = ScenePatch(0);
    listed.vertex_attrib_size[7] = 5;  // not a component count the interchange knows
    geometry.patch_list.Add(std::move(listed));
    // Material 4 is past the one material the scene has: the id is written unchanged but with no
    // material pointer.
    tmxglpatch strips = ScenePatch(4);
    strips.index_list.Clear();
    // Two strips separated by the restart value.
    for (uint32 i : {0u, 1u, 2u, 3u, tmxglpatch::kStripRestart, 1u, 1u, 2u, 3u})
        strips.strip_index_list.Add(i);
    // Four faces stored, but only three triangles are written, and the exported num_faces counts
    // those.
    strips.num_faces = 4;
    geometry.patch_list.Add(std::move(strips));

    const tmxglscene_impexp out = ConvertSceneToImpexp(scene);
    const tmxglgeometry_impexp& exported = out.geometry_list[0];
    EXPECT_EQ(Str(exported.name), "sign");
    EXPECT_EQ(exported.matrix.m[12], 3.0);
    EXPECT_EQ(exported.matrix_local.m[12], 0.0);
    EXPECT_EQ(exported.matrix_local.m[5], 1.0);
    ASSERT_EQ(exported.patch_list.Count(), 2u);
    const tmxglpatch_impexp& first = exported.patch_list[0];
    EXPECT_EQ(first.num_vertices, 4u);
    EXPECT_EQ(first.num_faces, 2u);
    EXPECT_EQ(first.vertex_format_size, 4);
    // The float 0.1f is widened to double, not rounded to the decimal 0.1.
    EXPECT_EQ(first.vertex_list[1], static_cast<double>(0.1f));
    EXPECT_EQ(first.vertex_attrib_size[0], 3);
    // An unknown component count in slot 7 is written as 0 while its offset 3 is kept.
    EXPECT_EQ(first.vertex_attrib_size[7], 0);
    EXPECT_EQ(first.vertex_attrib_offset[7], 3);
    EXPECT_EQ(first.vertex_attrib_offset[1], -1);
    EXPECT_TRUE(first.face_attrib_list.IsEmpty());
    EXPECT_EQ(first.material_id, 0);
    // The exported patch points at the exported material its id names.
    EXPECT_EQ(first.material, out.material_list.At(0));
    // Strip 0 1 2 3 | 1 1 2 3: (0 1 2), (3 2 1), then (1 1 2) is degenerate and turns the winding.
    const tmxglpatch_impexp& second = exported.patch_list[1];
    EXPECT_EQ(std::vector<uint32>(second.index_list.begin(), second.index_list.end()),
              (std::vector<uint32>{0, 1, 2, 3, 2, 1, 3, 2, 1}));
    EXPECT_EQ(second.num_faces, 3u);
    EXPECT_EQ(second.material_id, 4);
    EXPECT_EQ(second.material, nullptr);
}

TEST(XglConvertExport, MaterialsTakeRepeatFlagsFromTheirTexturesAndStoreThemBack) {
    tmxglscene scene;
    tmxglmaterial& material = *scene.material_list.AddDefault();
    material.name = S8("fence");
    material.shader_hint = S8("alpha_test");
    const tmtexture_handle clamped = CachedTexture("textures/fence_alpha.ttx", 1, 0);
    material.texture_list.Add(
        tm_tmtexture_index_pair::InitWithTexture(tmtexture_slot::FindByHash("diffuse"_tmhash, 2), clamped));
    // This value is expected to be overwritten by the texture's own flag.
    material.texture_list[0].repeat_s = true;  // stale: the texture clamps in s
    material.texture_list[0].repeat_t = false;
    material.texture_list[0].uvscaling = 0.5f;
    // No texture behind this entry: its flags are written as stored, repeat_s true and repeat_t
    // false.
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("normal", S16("fence_nrm"), true));
    material.texture_list[1].repeat_t = false;
    tm_shader_fixed_uniform uniform;
    uniform.uniform_name = S8("tint");
    for (float v : {1.0f, 0.5f, 0.25f, 0.0f}) uniform.value_list.Add(v);
    material.AddUniform(std::move(uniform));

    // The scene is not const here: export writes the texture's flags back into the scene's pair,
    // as the checks below show.
    const tmxglscene_impexp out = ConvertSceneToImpexp(scene);
    const tmxglmaterial_impexp& exported = out.material_list[0];
    EXPECT_EQ(Str(exported.name), "fence");
    EXPECT_EQ(Str(exported.shader_hint), "alpha_test");
    ASSERT_EQ(exported.texture_list.Count(), 2u);
    const tm_tmtexture_index_pair_impexp& diffuse = exported.texture_list[0];
    EXPECT_EQ(Str(diffuse.channel), "diffuse");
    // The name comes from the texture's file, without folder or extension.
    EXPECT_EQ(Str(diffuse.name), "fence_alpha");
    EXPECT_FALSE(diffuse.repeat_s);
    EXPECT_TRUE(diffuse.repeat_t);
    EXPECT_EQ(diffuse.uvscaling, 0.5f);
    EXPECT_EQ(diffuse.texture, clamped);
    // The stale flags in the scene's own pair now match the texture as well.
    EXPECT_FALSE(material.texture_list[0].repeat_s);
    EXPECT_TRUE(material.texture_list[0].repeat_t);
    const tm_tmtexture_index_pair_impexp& normal = exported.texture_list[1];
    EXPECT_EQ(Str(normal.channel), "normal");
    EXPECT_EQ(Str(normal.name), "fence_nrm");
    EXPECT_TRUE(normal.repeat_s);
    EXPECT_FALSE(normal.repeat_t);
    // An entry without a texture exports an empty handle.
    EXPECT_TRUE(normal.texture.IsEmpty());
    ASSERT_EQ(exported.uniform_list.Count(), 1u);
    EXPECT_EQ(Str(exported.uniform_list[0].uniform_name), "tint");
    EXPECT_EQ(std::vector<float>(exported.uniform_list[0].value_list.begin(),
                                 exported.uniform_list[0].value_list.end()),
              (std::vector<float>{1.0f, 0.5f, 0.25f, 0.0f}));
}

// An interchange scene in the form export writes: geometries numbered from 0, identity local matrices,
// triangle lists, no face attributes, every material id in range, uniforms of four values.
tmxglscene_impexp ExportShapedScene() {
    tmxglscene_impexp source;
    // Two materials, each with one diffuse entry and one uniform of four values.
    for (const char* name : {"roof", "glass"}) {
        tmxglmaterial_impexp& material = *source.material_list.Emplace(S16(name));
        material.shader_hint = S16("object_solid");
        tm_tmtexture_index_pair_impexp& entry = *material.texture_list.AddDefault();
        entry.channel = S16("diffuse");
        entry.name = S16(std::string(name) + "_d");
        // Only repeat_s is set; repeat_t keeps its default.
        entry.repeat_s = true;
        entry.uvscaling = 0.25f;
        tm_shader_fixed_uniform_impexp& uniform = *material.uniform_list.AddDefault();
        uniform.uniform_name = S16("base_color");
        for (float v : {0.5f, 0.5f, 0.5f, 1.0f}) uniform.value_list.Add(v);
    }
    for (int g = 0; g < 2; ++g) {
        tmxglgeometry_impexp& geometry = *source.geometry_list.AddDefault();
        geometry.id = g;
        geometry.name = S16("part" + std::to_string(g));
        geometry.matrix.m[12] = 10.0 * g;
        // Material ids 1, 0 and -1, each either a material in the list or none.
        for (int32 m : {1, 0, -1}) {
            tmxglpatch_impexp patch = ImpexpTriangle(m);
            // The material pointer is taken from the id, as export does for every patch.
            patch.material = source.GetMaterial(m);
            geometry.patch_list.Add(std::move(patch));
        }
    }
    // A reference whose ref_id and ref_name both name the second geometry.
    tmxglgeometry_reference_impexp& reference = *source.reference_geometry_list.AddDefault();
    reference.name = S16("part1_again");
    reference.ref_id = 1;
    reference.ref_name = S16("part1");
    reference.matrix.m[13] = -4;
    tmxglgeometry_virtual_impexp& marker = *source.virtual_geometry_list.AddDefault();
    marker.name = S16("marker");
    return source;
}

TEST(XglConvert, InterchangeThroughASceneAndBackIsStable) {
    const scratch_folder scratch;
    tmxglscene_impexp source = ExportShapedScene();
    // Saved first, so what the round trip compares against is what the file loader produced.
    ASSERT_TRUE(SaveGeometryImpexp(source, tmfilename(), scratch.File("first.tgi")));
    // The capture covers the load, both conversions and the second save; all of them must stay
    // silent.
    log_capture log;
    const tmxglscene_impexp loaded = LoadGeometryImpexp(scratch.File("first.tgi"));
    tmxglscene scene = ConvertImpexpToScene(loaded);
    tmxglscene_impexp again = ConvertSceneToImpexp(scene);
    // Export of the imported scene must store the same values as the source record.
    EXPECT_TRUE(SameStoredValues(TmObjectRef(again), TmObjectRef(source)));
    ASSERT_TRUE(SaveGeometryImpexp(again, tmfilename(), scratch.File("second.tgi")));
    // The two files must match byte for byte, not merely in the values they load into.
    EXPECT_EQ(FileText(scratch.path / "second.tgi"), FileText(scratch.path / "first.tgi"));
    // An independent text reader must read the second file into the same record.
    EXPECT_TRUE(SecondReaderAgrees(scratch.path / "second.tgi", again));
    EXPECT_TRUE(log.Messages().empty());
}

}  // namespace
