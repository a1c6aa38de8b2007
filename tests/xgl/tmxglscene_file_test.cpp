// Scene files: saving, loading into a scene (twice, from bundles and from disk), the mesh checks, texture
// loading from folders and the resolution of references within their file.

#include "xgl/tmxglscene_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "foundation/tmsysfile.h"
#include "tests/foundation/log_capture.h"
#include "tests/xgl/xgl_files_test_util.h"
#include "tests/xgl/xgl_test_util.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_file.h"

namespace tmxglscene_file_test {

namespace {

// A triangle patch: positions only (vf_size 3), vertices (i, 2i, 3i) for i = 0, 1, 2.
tmxglpatch TrianglePatch(int32 material_id) {
    // Positions only: three values per vertex at offset 0.
    tmxglpatch patch;
    patch.vf_size = 3;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    for (int i = 0; i < 3; ++i) {
        // Vertex i holds i, 2i and 3i, so the values are (0, 0, 0), (1, 2, 3) and (2, 4, 6).
        for (int c = 1; c <= 3; ++c) patch.vertices.Add(static_cast<float>(i * c));
    }
    // One triangle over all three vertices.
    for (uint32 i : {0u, 1u, 2u}) patch.index_list.Add(i);
    patch.num_faces = 1;
    patch.material_id = material_id;
    return patch;
}

tmxglgeometry& AddGeometry(tmxglscene& scene, int32 id, const char* name, int32 material_id = 0) {
    // Adds a geometry with one triangle patch naming the given material and returns a reference to
    // it in the list.
    tmxglgeometry& geometry = *scene.geometry_list.AddDefault();
    geometry.id = id;
    geometry.name = S8(name);
    geometry.patch_list.Add(TrianglePatch(material_id));
    return geometry;
}

void AddReference(tmxglscene& scene, const char* name, int32 ref_id) {
    // No target and the ref_name "target"; only the ref_id can tie the reference to a geometry
    // when loading.
    scene.reference_geometry_list.Emplace(S8(name), matrix4_float64(), nullptr, ref_id, S8("target"));
}

tmxglmaterial& AddMaterial(tmxglscene& scene, const char* name) {
    tmxglmaterial& material = *scene.material_list.AddDefault();
    material.name = S8(name);
    return material;
}

// A 4 x 4 rgba ".ttx" file.
void WriteTexture(const std::filesystem::path& path) {
    tmtexturevalue value;
    // Sixty-four bytes of 200: four components for each of the 4 x 4 texels.
    tmbytes data = tmbytes::InitFill(64, 200);
    value.Set(kTmTextureTypeRgba, kTmTextureTarget2d, 4, 4, 1, data, 1);
    ASSERT_TRUE(SaveTtxFile(tmtexture_handle::MakeShared(std::move(value)), PathOf(path), false));
}

std::vector<std::string> IndexNames(const tmxglmaterial& material) {
    // Index names of the material's slots in list order, so tests see which slots survived and
    // where they moved.
    std::vector<std::string> names;
    for (const tm_tmtexture_index_pair& pair : material.texture_list)
        names.emplace_back(pair.slot.index_name);
    return names;
}

int32 Load(const tmfilename& path, tmxglscene& output, const tmsysfile_bundle* bundle = nullptr) {
    // No texture folders, no texture loading and no slots to drop. The tests read 1 as a loaded
    // file and -1 as a refused one.
    return LoadScene(path, bundle, {}, false, {}, output);
}

TEST(XglSceneFile, SameFileTwiceShiftsTheSecondCopyAndKeepsItsReferencesOnItsOwnGeometries) {
    const scratch_folder scratch;
    tmxglscene file;
    AddMaterial(file, "paint");
    AddGeometry(file, 0, "hangar");
    AddGeometry(file, 5, "door");
    AddReference(file, "door_again", 5);
    // SaveScene takes the path, the scene, a compress flag and a text flag; here the file is
    // compressed binary.
    ASSERT_TRUE(SaveScene(scratch.File("hangar.tmb"), file, true, false));

    tmxglscene scene;
    ASSERT_EQ(Load(scratch.File("hangar.tmb"), scene), 1);
    // The second load of the same file goes into the same scene, so its ids must not clash with
    // the first copy's.
    ASSERT_EQ(Load(scratch.File("hangar.tmb"), scene), 1);
    // m = 5: (5 + 1001) + (1006 mod 1000) = 1012.
    ASSERT_EQ(scene.geometry_list.Count(), 4u);
    // The first copy keeps ids 0 and 5; both ids of the second copy move up by the same 1012.
    const int32 ids[] = {0, 5, 1012, 1017};
    for (uint64 g = 0; g < 4; ++g) EXPECT_EQ(scene.geometry_list[g].id, ids[g]) << g;
    ASSERT_EQ(scene.material_list.Count(), 2u);
    EXPECT_EQ(scene.geometry_list[1].patch_list[0].material_id, 0);
    // The second copy's patch names the second copy of the material: its id moves past the one
    // material loaded before.
    EXPECT_EQ(scene.geometry_list[3].patch_list[0].material_id, 1);
    ASSERT_EQ(scene.reference_geometry_list.Count(), 2u);
    // Each reference points at the door of its own copy: the first keeps ref_id 5, and the second
    // gets the shifted 1017.
    EXPECT_EQ(scene.reference_geometry_list[0].ref_id, 5);
    EXPECT_EQ(scene.reference_geometry_list[0].target, &scene.geometry_list[1]);
    EXPECT_EQ(scene.reference_geometry_list[1].ref_id, 1017);
    EXPECT_EQ(scene.reference_geometry_list[1].target, &scene.geometry_list[3]);
}

TEST(XglSceneFile, ReferencesResolveOnlyWithinTheirOwnFile) {
    const scratch_folder scratch;
    tmxglscene first;
    AddMaterial(first, "paint");
    AddGeometry(first, 3, "tower");
    // Uncompressed binary this time.
    ASSERT_TRUE(SaveScene(scratch.File("first.tmb"), first, false, false));

    // Three references that match nothing of this file around two that do: each dangling one is replaced by
    // the last reference, which is examined next.
    tmxglscene second;
    AddMaterial(second, "paint");
    AddGeometry(second, 0, "mast");
    AddGeometry(second, 1, "flag");
    AddReference(second, "to_first_file", 3);
    AddReference(second, "mast_copy", 0);
    AddReference(second, "nowhere", 77);
    AddReference(second, "flag_copy", 1);
    AddReference(second, "also_nowhere", -1);
    ASSERT_TRUE(SaveScene(scratch.File("second.tmb"), second, false, false));

    tmxglscene scene;
    ASSERT_EQ(Load(scratch.File("first.tmb"), scene), 1);
    ASSERT_EQ(Load(scratch.File("second.tmb"), scene), 1);
    // Trace: to_first_file dangles and is replaced by also_nowhere, which dangles and is replaced
    // by flag_copy, which is kept. Then mast_copy is kept, and nowhere, now last, is removed. That
    // leaves flag_copy and mast_copy.
    ASSERT_EQ(scene.reference_geometry_list.Count(), 2u);
    EXPECT_EQ(Str(scene.reference_geometry_list[0].name), "flag_copy");
    EXPECT_EQ(Str(scene.reference_geometry_list[1].name), "mast_copy");
    for (const tmxglgeometry_reference& reference : scene.reference_geometry_list) {
        ASSERT_NE(reference.target, nullptr);
        // Every surviving reference points at a geometry with its own id, after the shift applied
        // to the second file.
        EXPECT_EQ(reference.target->id, reference.ref_id);
        EXPECT_NE(reference.target, &scene.geometry_list[0]);  // never the first file's tower
    }
}

TEST(XglSceneFile, BundleIsLookedUpByFileNameAndFallsBackToDisk) {
    const scratch_folder scratch;
    tmxglscene on_disk;
    AddGeometry(on_disk, 0, "from_disk", -1);
    ASSERT_TRUE(SaveScene(scratch.File("model.tmb"), on_disk, true, false));
    tmxglscene in_bundle;
    AddGeometry(in_bundle, 0, "from_bundle", -1);
    // The binary form of a different scene, so the geometry name shows which source was read.
    const tmbytes bundled = BinaryForm(TmObjectRef(in_bundle));

    struct Case {
        const char* bundle_name;   // null: no bundle
        const char* bundle_bytes;  // null: the bundled scene
        const char* geometry;
    };
    // A bundle entry under the file's name is used; another name or bytes that are no property
    // file fall back to the file on disk, and the load still gives 1.
    const Case cases[] = {
        {nullptr, nullptr, "from_disk"},
        {"model.tmb", nullptr, "from_bundle"},
        {"other.tmb", nullptr, "from_disk"},
        {"model.tmb", "not a property file", "from_disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle_name ? c.bundle_name : "no bundle");
        tmsysfile_bundle bundle;
        // The bundle file is added under the bare file name, with an empty second argument.
        if (c.bundle_name)
            bundle.AddFile(S8(c.bundle_name), S8(""), c.bundle_bytes ? ToBytes(c.bundle_bytes) : bundled);
        tmxglscene scene;
        // The same disk path every time; only the bundle changes.
        ASSERT_EQ(Load(scratch.File("model.tmb"), scene, c.bundle_name ? &bundle : nullptr), 1);
        ASSERT_EQ(scene.geometry_list.Count(), 1u);
        EXPECT_EQ(Str(scene.geometry_list[0].name), c.geometry);
    }
}

// The scene a failed load must leave alone.
void ExpectUntouched(const tmxglscene& scene) {
    // The scene that the callers build with one material "kept" and one geometry of id 40, and no
    // references.
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    EXPECT_EQ(scene.geometry_list[0].id, 40);
    EXPECT_EQ(scene.material_list.Count(), 1u);
    EXPECT_EQ(scene.reference_geometry_list.Count(), 0u);
}

// Loading the file of geometry 'shed' into a scene that holds something fails with the one bad-mesh line
// and leaves the scene as it was.
void ExpectRefusedForBadMesh(const tmfilename& path, const std::string& reason) {
    // The scene already holds a material and geometry 40, so a partial load would show as extra
    // entries.
    tmxglscene scene;
    AddMaterial(scene, "kept");
    AddGeometry(scene, 40, "kept");
    log_capture log;
    EXPECT_EQ(Load(path, scene), -1);
    ExpectUntouched(scene);
    // The line names the file path, the geometry and the reason, in this layout.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (bad mesh data in '" + PathText(path) +
                                                       "':  geometry 'shed'  " + reason + ")"});
}

TEST(XglSceneFile, UnreadableFilesGiveMinusOneAndLeaveTheOutputUnchanged) {
    const scratch_folder scratch;
    // An empty file and one of plain text; the missing one is never written.
    WriteText(scratch.path / "empty.tmb", "");
    WriteText(scratch.path / "garbage.tmb", "this is not a scene file at all");
    for (const char* file : {"missing.tmb", "empty.tmb", "garbage.tmb"}) {
        SCOPED_TRACE(file);
        tmxglscene scene;
        AddMaterial(scene, "kept");
        AddGeometry(scene, 40, "kept");
        log_capture log;
        // Only the result and the untouched scene are checked; no log line is expected in any set
        // form.
        EXPECT_EQ(Load(scratch.File(file), scene), -1);
        ExpectUntouched(scene);
    }
}

// A scene file whose one geometry has a bad patch (after a good one) or a bad collision mesh.
struct bad_mesh_case {
    const char* what;
    // Changes the geometry after it is built and before it is saved.
    void (*spoil)(tmxglgeometry&);
    const char* reason;
};

TEST(XglSceneFile, MeshDataThatFailsTheChecksRefusesTheFileWithItsLine) {
    // Patch 1 is the second triangle. Ten values are nine plus one. Slot 4 starting at 2 with two
    // values ends past the vertex size 3. Value 4 falls in vertex 1 (4 / 3 = 1). The strip index 5
    // is checked like a list index.
    const bad_mesh_case cases[] = {
        {"index past the vertices", [](tmxglgeometry& g) { g.patch_list[1].index_list[2] = 9; },
         "patch 1: index 9 is not below the vertex count 3"},
        {"partial vertex", [](tmxglgeometry& g) { g.patch_list[1].vertices.Add(1.0f); },
         "patch 1: 10 values are not whole vertices"},
        {"vertex size", [](tmxglgeometry& g) { g.patch_list[1].vf_size = 0; },
         "patch 1: vertex size 0 is outside 3..64"},
        {"num_faces", [](tmxglgeometry& g) { g.patch_list[1].num_faces = 2; },
         "patch 1: num_faces 2 does not match 3 indices"},
        {"partial triangle", [](tmxglgeometry& g) { g.patch_list[1].index_list.Add(0); },
         "patch 1: 4 indices are not whole triangles"},
        {"no position", [](tmxglgeometry& g) { g.patch_list[1].vertex_attrib_size[0] = 2; },
         "patch 1: no position in attribute slot 0"},
        {"slot past the vertex",
         [](tmxglgeometry& g) {
             g.patch_list[1].vertex_attrib_size[4] = 2;
             g.patch_list[1].vertex_attrib_offset[4] = 2;
         },
         "patch 1: attribute slot 4 does not fit the vertex"},
        {"not finite",
         [](tmxglgeometry& g) { g.patch_list[1].vertices[4] = std::numeric_limits<float>::quiet_NaN(); },
         "patch 1: vertex 1 holds a value that is not finite"},
        {"strip index",
         [](tmxglgeometry& g) {
             g.patch_list[1].strip_index_list.Add(0);
             g.patch_list[1].strip_index_list.Add(5);
         },
         "patch 1: index 5 is not below the vertex count 3"},
        {"collision triangle", [](tmxglgeometry& g) { g.mesh_collision.face_indices_list.Add(0); },
         "collision mesh: 4 indices are not whole triangles"},
        {"collision index", [](tmxglgeometry& g) { g.mesh_collision.face_indices_list[1] = 3; },
         "collision mesh: index 3 is not below the point count 3"},
        {"collision point",
         [](tmxglgeometry& g) { g.mesh_collision.point_list[2].y = std::numeric_limits<float>::infinity(); },
         "collision mesh: point 2 holds a value that is not finite"},
    };
    const scratch_folder scratch;
    for (const bad_mesh_case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene file;
        AddMaterial(file, "paint");
        tmxglgeometry& geometry = AddGeometry(file, 1, "shed");
        geometry.patch_list.Add(TrianglePatch(0));
        // Three collision points, x = 0, 1 and 2, and one collision triangle over them.
        for (int i = 0; i < 3; ++i) geometry.mesh_collision.point_list.Add({1.0f * i, 0.0f, 0.5f});
        for (uint32 i : {0u, 1u, 2u}) geometry.mesh_collision.face_indices_list.Add(i);
        // The patch and collision mesh start valid, so each case spoils exactly one thing.
        c.spoil(geometry);
        const tmfilename path = scratch.File("bad.tmb");
        // The file saves even with the bad data; the checks run only on loading.
        ASSERT_TRUE(SaveScene(path, file, true, false));
        ExpectRefusedForBadMesh(path, c.reason);
    }
}

// A patch without vertices, or without indices (neither a list nor a strip), is dropped with one warning
// naming file, geometry and patch; the file loads. Beside a damaged patch the file is refused as before.
TEST(XglSceneFile, EmptyPatchesAreDroppedWithAWarningEach) {
    struct Case {
        const char* what;
        void (*empty)(tmxglpatch&);
    };
    const Case cases[] = {
        {"nothing at all, vertex size 0",
         [](tmxglpatch& p) {
             // A default patch: vertex size 0 and material id 5, past the file's one material.
             // Dropping comes first, so no material warning is expected.
             p = tmxglpatch();
             p.material_id = 5;
         }},
        {"vertices without indices",
         [](tmxglpatch& p) {
             p.index_list.Clear();
             p.num_faces = 0;
         }},
        {"indices without vertices", [](tmxglpatch& p) { p.vertices.Clear(); }},
    };
    const scratch_folder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene file;
        AddMaterial(file, "paint");
        tmxglgeometry& geometry = AddGeometry(file, 1, "shed");
        geometry.patch_list.Add(TrianglePatch(0));
        geometry.patch_list.Add(TrianglePatch(0));
        // Marks the third patch, which must become patch 1 after the drop.
        geometry.patch_list[2].vertices[0] = 7;
        c.empty(geometry.patch_list[1]);
        const tmfilename path = scratch.File("hollow.tmb");
        ASSERT_TRUE(SaveScene(path, file, true, false));

        {
            tmxglscene scene;
            log_capture log;
            ASSERT_EQ(Load(path, scene), 1);
            ASSERT_EQ(scene.geometry_list.Count(), 1u);
            const tmlist<tmxglpatch>& patches = scene.geometry_list[0].patch_list;
            ASSERT_EQ(patches.Count(), 2u);
            // The first patch is unchanged and the marked one follows it.
            EXPECT_EQ(patches[0].vertices[0], 0);
            EXPECT_EQ(patches[1].vertices[0], 7);
            EXPECT_EQ(log.Messages(),
                      std::vector<std::string>{"WARNING:  patch 1 of geometry 'shed' in '" + PathText(path) +
                                               "' has no indices or no vertices, dropped"});
        }

        // Now patch 2 of the file is damaged too; the whole file is refused, and the line numbers
        // the patch by its place in the file, not after the drop.
        geometry.patch_list[2].index_list[1] = 9;
        ASSERT_TRUE(SaveScene(path, file, true, false));
        ExpectRefusedForBadMesh(path, "patch 2: index 9 is not below the vertex count 3");
    }
}

TEST(XglSceneFile, PatchNamingAMaterialOutsideTheFileLoadsWithoutMaterial) {
    const scratch_folder scratch;
    tmxglscene file;
    AddMaterial(file, "a");
    AddMaterial(file, "b");
    // The first patch names material 1; three more name 2 (one past the end), -4 and -1.
    tmxglgeometry& geometry = AddGeometry(file, 0, "pier", 1);
    geometry.patch_list.Add(TrianglePatch(2));
    geometry.patch_list.Add(TrianglePatch(-4));
    geometry.patch_list.Add(TrianglePatch(-1));
    ASSERT_TRUE(SaveScene(scratch.File("pier.tmb"), file, false, false));

    tmxglscene scene;
    // The scene already holds one material, so the file's material ids move up by one.
    AddMaterial(scene, "existing");
    log_capture log;
    ASSERT_EQ(Load(scratch.File("pier.tmb"), scene), 1);
    const tmxglgeometry& loaded = scene.geometry_list[0];
    ASSERT_EQ(loaded.patch_list.Count(), 4u);
    EXPECT_EQ(loaded.patch_list[0].material_id, 2);  // shifted past the one material there was
    EXPECT_EQ(loaded.patch_list[1].material_id, -1);
    EXPECT_EQ(loaded.patch_list[2].material_id, -1);
    EXPECT_EQ(loaded.patch_list[3].material_id, -1);
    const std::string path = PathText(scratch.File("pier.tmb"));
    // Ids 2 and -4 each give a warning naming the material count of the file; -1 already means no
    // material and gives none.
    const std::vector<std::string> expected = {
        "WARNING:  patch 1 of geometry 'pier' in '" + path + "' names material 2 of 2, left without material",
        "WARNING:  patch 2 of geometry 'pier' in '" + path +
            "' names material -4 of 2, left without material",
    };
    EXPECT_EQ(log.Messages(), expected);
}

// Every stored member survives SaveScene and LoadScene in the text, plain and compressed forms, and the
// independent text reader reads the text file into the same values.
TEST(XglSceneFile, EveryFormRoundTripsEveryStoredMember) {
    const scratch_folder scratch;
    tmxglscene scene;
    tmxglmaterial& material = AddMaterial(scene, "asphalt");
    material.shader_hint = S8("terrain_decal");
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("normal", S16("asphalt_nrm"), true));
    // Checked after loading as the material's normal_uv_scaling.
    material.texture_list.Last().uvscaling = 0.25f;
    tm_shader_fixed_uniform uniform;
    uniform.uniform_name = S8("tint");
    // Five values, one of them a third, which has no exact decimal form; the text form must still
    // bring back the same float.
    for (float v : {0.5f, 0.1f, 1.0f / 3.0f, 2.0f, 4.0f}) uniform.value_list.Add(v);
    material.AddUniform(std::move(uniform));
    AddMaterial(scene, "glass").shader_hint = S8("transparent");

    tmxglgeometry& terminal = AddGeometry(scene, 7, "terminal", 1);
    terminal.tag = S8("type_building");
    for (int i = 0; i < 16; ++i) terminal.matrix.m[i] = 0.5 * i - 1.25;
    for (int i = 0; i < 3; ++i) terminal.mesh_collision.point_list.Add({1.5f * i, -2.0f, 0.1f});
    for (uint32 i : {0u, 2u, 1u}) terminal.mesh_collision.face_indices_list.Add(i);
    // Vertex size 5: a position and slot 2 with two values at offset 3; twenty values make four
    // vertices.
    tmxglpatch& strips = terminal.patch_list.Emplace();
    strips.vf_size = 5;
    strips.vertex_attrib_size[0] = 3;
    strips.vertex_attrib_offset[0] = 0;
    strips.vertex_attrib_size[2] = 2;
    strips.vertex_attrib_offset[2] = 3;
    for (int i = 0; i < 20; ++i) strips.vertices.Add(0.1f * static_cast<float>(i));
    // Strip 0 1 2 3 gives two triangles and strip 3 2 1 gives one, so num_faces is 3.
    for (uint32 i : {0u, 1u, 2u, 3u, tmxglpatch::kStripRestart, 3u, 2u, 1u}) strips.strip_index_list.Add(i);
    strips.num_faces = 3;
    AddGeometry(scene, 8, "tower", -1);
    // The reference holds both a target and the matching ref_id 7.
    scene.reference_geometry_list.Emplace(S8("terminal_copy"), terminal.matrix, &terminal, 7, S8("terminal"));
    tmxglgeometry_virtual& marker = *scene.virtual_geometry_list.AddDefault();
    marker.name = S8("tower_view");
    marker.tag = S8("view");
    marker.matrix.m[12] = 100.5;

    struct Case {
        const char* file;
        bool compress;
        bool text;
        uint64 first_word;  // 0: text
    };
    // Text, plain binary and compressed forms, each with the first word its bytes should begin
    // with; text has none.
    const Case cases[] = {{"s.tmb.txt", false, true, 0},
                          {"s.tmb", false, false, kTmRecordHeaderSize},
                          {"s_lzham.tmb", true, false, kTmFileCompressedId}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(SaveScene(scratch.File(c.file), scene, c.compress, c.text));
        const tmbytes bytes = FileBytes(scratch.path / c.file);
        if (c.text) {
            EXPECT_TRUE(tm2file::StartsAsText(bytes.Span()));
            EXPECT_TRUE(SecondReaderAgrees(scratch.path / c.file, scene));
        } else if (c.compress) {
            // A compressed file begins with the compressed-file id.
            EXPECT_EQ(WordAt(bytes, 0), c.first_word);
        } else {
            // A plain binary file must not begin with that id.
            EXPECT_NE(WordAt(bytes, 0), kTmFileCompressedId);
        }
        tmxglscene loaded;
        ASSERT_EQ(Load(scratch.File(c.file), loaded), 1);
        // Every stored member comes back the same, whatever the form.
        EXPECT_TRUE(SameStoredValues(TmObjectRef(loaded), TmObjectRef(scene)));
        ASSERT_EQ(loaded.reference_geometry_list.Count(), 1u);
        // Loading points the reference at the loaded terminal, not at the saved scene's one.
        EXPECT_EQ(loaded.reference_geometry_list[0].target, &loaded.geometry_list[0]);
        EXPECT_EQ(loaded.material_list[0].normal_uv_scaling, 0.25);
    }
}

TEST(XglSceneFile, SaveStoresEachSlotsValuesFromItsTexture) {
    const scratch_folder scratch;
    tmxglscene scene;
    tmxglmaterial& material = AddMaterial(scene, "metal");
    material.texture_list.Add(tm_tmtexture_index_pair::InitWithTexture(
        tmtexture_slot::FindByHash("diffuse"_tmhash, 2), CachedTexture("textures/metal.ttx", 1, 0, 2.5f)));
    tm_tmtexture_index_pair& pair = material.texture_list[0];
    pair.repeat_s = true;
    pair.repeat_t = false;
    pair.uvscaling = 1.0f;
    // Saving writes the texture's values back into the pair before storing them.
    ASSERT_TRUE(SaveScene(scratch.File("metal.tmb"), scene, true, false));
    EXPECT_FALSE(pair.repeat_s);
    EXPECT_TRUE(pair.repeat_t);
    EXPECT_EQ(pair.uvscaling, 2.5f);

    tmxglscene loaded;
    ASSERT_EQ(Load(scratch.File("metal.tmb"), loaded), 1);
    const tm_tmtexture_index_pair& read = loaded.material_list[0].texture_list[0];
    // No texture loading here, so the slot has only the name, taken from the texture's file
    // without folder or extension.
    EXPECT_TRUE(read.texture.IsEmpty());
    EXPECT_EQ(Str(read.texture_name), "metal");
    EXPECT_FALSE(read.repeat_s);
    EXPECT_TRUE(read.repeat_t);
    EXPECT_EQ(read.uvscaling, 2.5f);
}

TEST(XglSceneFile, SaveReportsAWriteThatFails) {
    const scratch_folder scratch;
    tmxglscene scene;
    AddGeometry(scene, 0, "a", -1);
    log_capture log;
    for (bool text : {false, true}) {
        // Both the binary and the text save fail when the folder does not exist.
        EXPECT_FALSE(SaveScene(PathOf(scratch.path / "missing" / "a.tmb"), scene, true, text));
    }
    // A failed save must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "missing"));
}

// --- Textures ---

struct texture_folders {
    // Two folders; grass only in "two", rock in both, and a texture beside them that no name
    // should reach.
    scratch_folder scratch;
    std::vector<tmfilename> folders;

    texture_folders() {
        for (const char* name : {"one", "two"}) {
            std::filesystem::create_directories(scratch.path / name);
            folders.push_back(PathOf(scratch.path / name));
        }
        WriteTexture(scratch.path / "two" / "grass.ttx");
        WriteTexture(scratch.path / "one" / "rock.ttx");
        WriteTexture(scratch.path / "two" / "rock.ttx");
        WriteTexture(scratch.path / "secret.ttx");
    }
};

TEST(XglMaterialTextures, FirstFolderHoldingTheNameWinsAndSetsTheSlot) {
    const texture_folders tf;
    tmxglmaterial material;
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("diffuse", S16("grass"), false));
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("normal", S16("rock"), true));
    material.texture_list[1].uvscaling = 3.0f;
    log_capture log;
    // False means every slot found its texture; the tests read true as at least one failure.
    EXPECT_FALSE(material.LoadTextures(nullptr, tf.folders));
    EXPECT_TRUE(log.Messages().empty());

    const tm_tmtexture_index_pair& grass = material.texture_list[0];
    ASSERT_FALSE(grass.texture.IsEmpty());
    // Grass is only in the second folder and is found there.
    EXPECT_EQ(PathText(grass.texture->path), PathText(PathOf(tf.scratch.path / "two" / "grass.ttx")));
    // The slot did not repeat, and the texture's clamp flag in s follows it.
    EXPECT_EQ(grass.texture.GetClampS(), 1u);  // the slot did not repeat: clamped
    EXPECT_FALSE(grass.repeat_s);
    const tm_tmtexture_index_pair& rock = material.texture_list[1];
    ASSERT_FALSE(rock.texture.IsEmpty());
    // Rock is in both folders: the first in the list wins.
    EXPECT_EQ(PathText(rock.texture->path), PathText(PathOf(tf.scratch.path / "one" / "rock.ttx")));
    // The slot repeats, so the texture does not clamp in t.
    EXPECT_EQ(rock.texture.GetClampT(), 0u);
    EXPECT_TRUE(rock.repeat_t);
    EXPECT_EQ(Str(rock.texture_name), "rock");
}

TEST(XglMaterialTextures, BundleFileUnderTheJoinedNameIsUsed) {
    const texture_folders tf;
    tmsysfile_bundle bundle;
    tmtexturevalue value;
    tmbytes data = tmbytes::InitFill(16 * 4 * 4, 9);
    value.Set(kTmTextureTypeRgba, kTmTextureTarget2d, 8, 8, 1, data, 1);
    // Folder "one" joined with the name plus ".ttx"; no such file exists on disk.
    const tmfilename bundled = PathOf(tf.scratch.path / "one" / "moss.ttx");
    bundle.AddFile(bundled.ToString8(), S8(""), BinaryForm(TmObjectRef(value)));
    tmxglmaterial material;
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("diffuse", S16("moss"), true));
    EXPECT_FALSE(material.LoadTextures(&bundle, tf.folders));
    ASSERT_FALSE(material.texture_list[0].texture.IsEmpty());
    // Width 8 can only come from the bundled value, since WriteTexture writes 4 x 4.
    EXPECT_EQ(material.texture_list[0].texture.GetWidth(), 8);
}

TEST(XglMaterialTextures, MissingAndRefusedNamesLeaveTheSlotAndReportTrue) {
    const texture_folders tf;
    struct Case {
        const char* name;
        const char* line;
    };
    // A missing name, a name leaving the folder (though the file it points to exists), and an
    // empty name; each leaves the slot empty and logs one line.
    const Case cases[] = {
        {"sand", "ERROR:  (texture 'sand' not found)"},
        {"../secret", "ERROR:  (unsafe file name '../secret': '..' component)"},
        {"", "ERROR:  (texture '' not found)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmxglmaterial material;
        material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("diffuse", S16(c.name), true));
        log_capture log;
        // True reports that a slot stayed without a texture; the slot and its name remain.
        EXPECT_TRUE(material.LoadTextures(nullptr, tf.folders));
        EXPECT_TRUE(material.texture_list[0].texture.IsEmpty());
        EXPECT_EQ(Str(material.texture_list[0].texture_name), c.name);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.line});
    }
}

TEST(XglSceneFile, LoadingTexturesDropsListedSlotsThenSlotsWithoutTextures) {
    const texture_folders tf;
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> slots;  // index name, texture name
        std::vector<std::string> drop;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"one slot listed", {{"normal", "rock"}}, {"normal"}, {}},
        {"listed slot replaced by the last",
         {{"normal", "rock"}, {"diffuse", "grass"}, {"specular", "rock"}},
         {"normal"},
         {"specular", "diffuse"}},
        {"two listed",
         {{"normal", "rock"}, {"diffuse", "grass"}, {"specular", "rock"}},
         {"specular", "normal"},
         {"diffuse"}},
        {"nothing listed", {{"normal", "rock"}, {"diffuse", "grass"}}, {}, {"normal", "diffuse"}},
        {"texture missing", {{"normal", "sand"}, {"diffuse", "grass"}}, {}, {"diffuse"}},
        {"refused name", {{"diffuse", "../secret"}, {"normal", "rock"}}, {}, {"normal"}},
        {"index name twice", {{"diffuse", "rock"}, {"diffuse", "grass"}}, {}, {"diffuse"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene file;
        tmxglmaterial& material = AddMaterial(file, "m");
        for (const auto& [index_name, texture_name] : c.slots)
            material.texture_list.Add(
                tm_tmtexture_index_pair::InitByIndexName(index_name, S16(texture_name), true));
        AddGeometry(file, 0, "g");
        const tmfilename path = PathOf(tf.scratch.path / "m.tmb");
        // The scene file lies beside the texture folders, in the scratch root.
        ASSERT_TRUE(SaveScene(path, file, false, false));

        std::vector<tmstring8> drop;
        for (const std::string& name : c.drop) drop.push_back(S8(name));
        tmxglscene scene;
        log_capture log;
        // Texture loading on, with the drop list; unlike Load, this passes the folders.
        ASSERT_EQ(LoadScene(path, nullptr, tf.folders, true, drop, scene), 1);
        EXPECT_EQ(IndexNames(scene.material_list[0]), c.kept);
        // Every slot still there after loading has a texture.
        for (const tm_tmtexture_index_pair& pair : scene.material_list[0].texture_list)
            EXPECT_FALSE(pair.texture.IsEmpty());
    }
}

TEST(XglSceneFile, WithoutTextureLoadingSlotsStayAsStored) {
    const texture_folders tf;
    tmxglscene file;
    tmxglmaterial& material = AddMaterial(file, "m");
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("normal", S16("sand"), true));
    // Two slots with the same index name, one with a missing texture; both survive here.
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("normal", S16("rock"), true));
    const tmfilename path = PathOf(tf.scratch.path / "m.tmb");
    ASSERT_TRUE(SaveScene(path, file, false, false));
    const tmstring8 drop[] = {S8("normal")};
    tmxglscene scene;
    log_capture log;
    // With texture loading off, neither the drop list nor the missing texture removes a slot.
    ASSERT_EQ(LoadScene(path, nullptr, tf.folders, false, drop, scene), 1);
    EXPECT_EQ(IndexNames(scene.material_list[0]), (std::vector<std::string>{"normal", "normal"}));
    EXPECT_TRUE(scene.material_list[0].texture_list[1].texture.IsEmpty());
    // No texture lookup runs, so nothing is logged.
    EXPECT_TRUE(log.Messages().empty());
}

}  // namespace

}  // namespace tmxglscene_file_test
