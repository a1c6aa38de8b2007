// Geometry interchange records and ".tgi" files: registration and defaults, material ids on save and load,
// the checks of loaded files, texture entries and the save paths.

#include "xgl/tmxglscene_impexp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/common/tmtest_registration.h"
#include "tests/foundation/log_capture.h"
#include "tests/xgl/xgl_files_test_util.h"
#include "tests/xgl/xgl_test_util.h"
#include "texture/tmtexture_file.h"

namespace tmxglscene_impexp_test {

namespace {

// Each type's registered description must match its text exactly: members in file order, each with
// its stored kind. The empty mismatch string means that reordering, renaming or retyping any
// stored member fails here.
TEST(XglImpexpRecords, TypesListTheirMembersInFileOrderWithTheirKinds) {
    EXPECT_EQ(TmRegistrationMismatches({
                  {tmxglscene_impexp::GetTypeDesc(),
                   "tmxglscene_impexp: material_list:pointer_list_tmxglmaterial_impexp "
                   "geometry_list:list_tmxglgeometry_impexp "
                   "reference_geometry_list:list_tmxglgeometry_reference_impexp "
                   "virtual_geometry_list:list_tmxglgeometry_virtual_impexp"},
                  {tmxglmaterial_impexp::GetTypeDesc(),
                   "tmxglmaterial_impexp: name:string8 shader_hint:string8 "
                   "texture_list:list_tm_tmtexture_index_pair_impexp "
                   "uniform_list:list_tm_shader_fixed_uniform_impexp"},
                  {tm_tmtexture_index_pair_impexp::GetTypeDesc(),
                   "tm_tmtexture_index_pair_impexp: channel:string8 name:string8 repeat_s:bool repeat_t:bool "
                   "uvscaling:float32"},
                  {tm_shader_fixed_uniform_impexp::GetTypeDesc(),
                   "tm_shader_fixed_uniform_impexp: uniform_name:string8 value_list:list_float32"},
                  {tmxglgeometry_impexp::GetTypeDesc(),
                   "tmxglgeometry_impexp: id:int32 name:string8 matrix:matrix4_float64 "
                   "matrix_local:matrix4_float64 patch_list:list_tmxglpatch_impexp"},
                  {tmxglpatch_impexp::GetTypeDesc(),
                   "tmxglpatch_impexp: num_vertices:uint32 num_faces:uint32 material_id:int32 "
                   "vertex_format_size:int32 vertex_attrib_size:array_int32 vertex_attrib_offset:array_int32 "
                   "vertex_list:list_float64 index_list:list_uint32 face_attrib_list:list_uint32"},
                  {tmxglgeometry_reference_impexp::GetTypeDesc(),
                   "tmxglgeometry_reference_impexp: name:string8 matrix:matrix4_float64 ref_id:int32 "
                   "ref_name:string8"},
                  {tmxglgeometry_virtual_impexp::GetTypeDesc(),
                   "tmxglgeometry_virtual_impexp: name:string8 matrix:matrix4_float64"},
              }),
              "");
}

TEST(XglImpexpRecords, DefaultsAreTheDocumentedOnes) {
    const tmxglpatch_impexp patch;
    EXPECT_EQ(patch.num_vertices, 0u);
    EXPECT_EQ(patch.material_id, 0);
    EXPECT_EQ(patch.material, nullptr);
    // All 8 attribute slots start with size 0 and offset 0, so a default patch has no vertex
    // layout at all.
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(patch.vertex_attrib_size[s], 0);
        EXPECT_EQ(patch.vertex_attrib_offset[s], 0);
    }
    const tmxglgeometry_impexp geometry;
    EXPECT_EQ(geometry.id, 0);
    for (int i = 0; i < 16; ++i) {
        // The expression i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal of a 4 by 4
        // matrix, so both matrices default to identity.
        EXPECT_EQ(geometry.matrix.m[i], i % 5 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(geometry.matrix_local.m[i], i % 5 == 0 ? 1.0 : 0.0);
    }
    const tm_tmtexture_index_pair_impexp entry;
    EXPECT_EQ(entry.uvscaling, 1.0f);
    EXPECT_FALSE(entry.repeat_s || entry.repeat_t);
    EXPECT_TRUE(entry.texture.IsEmpty());
    EXPECT_EQ(tmxglgeometry_reference_impexp().ref_id, 0);
    // The name constructor keeps the given name and leaves the texture list empty.
    const tmxglmaterial_impexp named(S16("steel"));
    EXPECT_EQ(Str(named.name), "steel");
    EXPECT_TRUE(named.texture_list.IsEmpty());
}

// A triangle patch: vertex (i, 2i, 3i) positions (vertex_format_size 3) and a material.
tmxglpatch_impexp Triangle(tmxglmaterial_impexp* material, int32 material_id = 0) {
    tmxglpatch_impexp patch;
    patch.vertex_format_size = 3;
    // Slot 0 holds the position: 3 values at the default offset 0. Every other slot gets offset
    // -1, which marks it unused; the "no position" validator case sets slot 0 to -1 to remove it.
    patch.vertex_attrib_size[0] = 3;
    for (int s = 1; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    for (int i = 0; i < 3; ++i) {
        // Vertex i gets the values (0.5i, i, 1.5i), 9 values in all. Vertex 0 is all zeros, which
        // the empty-patch test uses to recognise the first patch.
        for (int c = 1; c <= 3; ++c) patch.vertex_list.Add(i * c * 0.5);
    }
    // One triangle: 3 indices, so num_faces 1 agrees with 3 / 3.
    for (uint32 i : {0u, 1u, 2u}) patch.index_list.Add(i);
    patch.num_vertices = 3;
    patch.num_faces = 1;
    patch.material = material;
    // The id is set apart from the pointer so a test can plant a stale id and watch save replace
    // it.
    patch.material_id = material_id;
    return patch;
}

// Appends a default geometry whose id is its position in the list (0 for the first), so ids made
// through this helper run 0, 1, 2 in order.
tmxglgeometry_impexp& AddGeometry(tmxglscene_impexp& scene, const char* name) {
    tmxglgeometry_impexp& geometry = *scene.geometry_list.AddDefault();
    geometry.id = static_cast<int32>(scene.geometry_list.Count()) - 1;
    geometry.name = S16(name);
    return geometry;
}

// Flattens the patch material ids of all geometries in list order, so one vector compares a whole
// scene.
std::vector<int32> MaterialIds(const tmxglscene_impexp& scene) {
    std::vector<int32> ids;
    for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
        for (const tmxglpatch_impexp& patch : geometry.patch_list) ids.push_back(patch.material_id);
    }
    return ids;
}

// Save replaces each patch's material_id with the position of its material pointer in the scene's
// material_list. It writes -1 when the pointer is null or names a material outside that list. Load
// then turns the id back into a pointer.
TEST(XglImpexpFile, SaveWritesEachPatchsMaterialPositionAndLoadLinksIt) {
    const scratch_folder scratch;
    struct Case {
        const char* what;
        int materials;
        std::vector<int> patch_materials;  // index into the scene's materials, -1 none, 9 a foreign one
        std::vector<int32> ids;
    };
    const Case cases[] = {
        {"no materials", 0, {-1, -1}, {-1, -1}},
        {"shared material", 3, {1, 1, 2, -1}, {1, 1, 2, -1}},
        {"material of another scene", 2, {9, 0}, {-1, 0}},
    };
    tmxglmaterial_impexp foreign(S16("foreign"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene_impexp scene;
        for (int m = 0; m < c.materials; ++m) scene.material_list.Emplace(S16("m" + std::to_string(m)));
        tmxglgeometry_impexp& geometry = AddGeometry(scene, "g");
        for (int m : c.patch_materials) {
            // The value 9 selects the foreign material, which the saving scene does not own; the
            // "material of another scene" case expects -1 for it.
            tmxglmaterial_impexp* material = m < 0 ? nullptr : m == 9 ? &foreign : scene.material_list.At(m);
            geometry.patch_list.Add(Triangle(material, 77));  // the stale id is replaced
        }
        const tmfilename path = scratch.File("ids.tgi");
        // An empty binary name with a text name writes only the text form.
        ASSERT_TRUE(SaveGeometryImpexp(scene, tmfilename(), path));
        // Save rewrites the ids in the caller's scene itself, so the new ids show here even before
        // any load.
        EXPECT_EQ(MaterialIds(scene), c.ids);

        log_capture log;
        const tmxglscene_impexp loaded = LoadGeometryImpexp(path);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(MaterialIds(loaded), c.ids);
        ASSERT_EQ(loaded.geometry_list.Count(), 1u);
        for (const tmxglpatch_impexp& patch : loaded.geometry_list[0].patch_list)
            EXPECT_EQ(patch.material, loaded.GetMaterial(patch.material_id));
        // Only the shared-material case has 4 patches. It checks that two patches with id 1 point
        // to one material object, not one each.
        if (c.ids.size() == 4) {
            EXPECT_EQ(loaded.geometry_list[0].patch_list[0].material,
                      loaded.geometry_list[0].patch_list[1].material);
        }
    }
}

TEST(XglImpexpFile, PatchNamingAMaterialOutsideTheListLoadsUnlinkedWithAWarning) {
    const scratch_folder scratch;
    tmxglscene_impexp scene;
    for (const char* name : {"a", "b", "c"}) scene.material_list.Emplace(S16(name));
    tmxglgeometry_impexp& geometry = AddGeometry(scene, "jetty");
    geometry.patch_list.Add(Triangle(scene.material_list.At(2)));
    geometry.patch_list.Add(Triangle(scene.material_list.At(0)));
    geometry.patch_list.Add(Triangle(nullptr));
    const tmfilename path = scratch.File("range.tgi");
    // SaveGeometryImpexp would rewrite any planted id, so the ids are edited after that save. The
    // records are then written straight through tm2file, which keeps ids 5 and -7.
    ASSERT_TRUE(SaveGeometryImpexp(scene, path, tmfilename()));
    // The file names material 5 and -7 of 3: edit the records and write them without the id rewrite.
    scene.geometry_list[0].patch_list[0].material_id = 5;
    scene.geometry_list[0].patch_list[2].material_id = -7;
    tm2file context;
    ASSERT_TRUE(context.SaveFile(path, TmObjectRef(scene), 1, 3));

    log_capture log;
    const tmxglscene_impexp loaded = LoadGeometryImpexp(path);
    ASSERT_EQ(loaded.geometry_list.Count(), 1u);
    // Patch 0 (id 5) and patch 2 (id -7) fall outside the range 0..2 and load as -1, each with its
    // own warning. Patch 1 keeps id 0 and its link.
    EXPECT_EQ(MaterialIds(loaded), (std::vector<int32>{-1, 0, -1}));
    EXPECT_EQ(loaded.geometry_list[0].patch_list[0].material, nullptr);
    EXPECT_EQ(loaded.geometry_list[0].patch_list[1].material, loaded.material_list.At(0));
    const std::string p = PathText(path);
    const std::vector<std::string> expected = {
        "WARNING:  patch 0 of geometry 'jetty' in '" + p + "' names material 5 of 3, left without material",
        "WARNING:  patch 2 of geometry 'jetty' in '" + p + "' names material -7 of 3, left without material",
    };
    EXPECT_EQ(log.Messages(), expected);
}

// A refused or unreadable file loads as a scene with all four lists empty, never as part of one.
void ExpectEmpty(const tmxglscene_impexp& scene) {
    EXPECT_EQ(scene.material_list.Count(), 0u);
    EXPECT_EQ(scene.geometry_list.Count(), 0u);
    EXPECT_EQ(scene.reference_geometry_list.Count(), 0u);
    EXPECT_EQ(scene.virtual_geometry_list.Count(), 0u);
}

// Each failure logs two lines: the file-level error, then a geometry-level error that repeats the
// same reason.
TEST(XglImpexpFile, UnreadableFileGivesItsLineAndFourEmptyLists) {
    const scratch_folder scratch;
    WriteText(scratch.path / "garbage.tgi", "definitely not a property file");
    struct Case {
        const char* file;
        std::vector<std::string> lines;  // after the path is put in
    };
    const std::string missing = PathText(scratch.File("missing.tgi"));
    const std::string garbage = PathText(scratch.File("garbage.tgi"));
    // The reason quotes the first 16 characters of the file, "definitely not a", then an ellipsis.
    const std::string kGarbage =
        "it is neither text, compressed nor binary property data (it starts with \"definitely not a\"...)";
    // Only the missing-file line carries the "tm2file::LoadFile failed." prefix; the
    // unreadable-content line starts directly with the error.
    const Case cases[] = {
        {"missing.tgi",
         {"ERROR:  (tm2file::LoadFile failed. error loading file '" + missing +
              "': No such file or directory)",
          "ERROR:  (error loading geometry '" + missing + "': No such file or directory)"}},
        {"garbage.tgi",
         {"ERROR:  (error loading file '" + garbage + "': " + kGarbage + ")",
          "ERROR:  (error loading geometry '" + garbage + "': " + kGarbage + ")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        log_capture log;
        ExpectEmpty(LoadGeometryImpexp(scratch.File(c.file)));
        EXPECT_EQ(log.Messages(), c.lines);
    }
}

// Each case damages patch 1 of the second geometry in one way. The whole file is then refused and
// loads empty, and the log names the geometry, the patch and the failed check.
TEST(XglImpexpFile, PatchesThatFailTheValidatorRefuseTheFile) {
    struct Case {
        const char* what;
        void (*spoil)(tmxglpatch_impexp&);
        const char* reason;
    };
    const Case cases[] = {
        {"index", [](tmxglpatch_impexp& p) { p.index_list[2] = 9; },
         "index 9 is not below the vertex count 3"},
        {"partial vertex", [](tmxglpatch_impexp& p) { p.vertex_list.Add(1.0); },
         "10 values are not whole vertices"},
        {"vertex size", [](tmxglpatch_impexp& p) { p.vertex_format_size = 65; },
         "vertex size 65 is outside 3..64"},
        {"num_faces", [](tmxglpatch_impexp& p) { p.num_faces = 4; }, "num_faces 4 does not match 3 indices"},
        {"partial triangle", [](tmxglpatch_impexp& p) { p.index_list.Add(1); },
         "4 indices are not whole triangles"},
        {"no position", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[0] = -1; },
         "no position in attribute slot 0"},
        {"slot past the vertex",
         [](tmxglpatch_impexp& p) {
             // Slot 1 would cover values 1..3 of a vertex that has only 3 values (0..2), so it
             // runs past the end.
             p.vertex_attrib_size[1] = 3;
             p.vertex_attrib_offset[1] = 1;
         },
         "attribute slot 1 does not fit the vertex"},
        {"not a number",
         [](tmxglpatch_impexp& p) { p.vertex_list[7] = std::numeric_limits<double>::quiet_NaN(); },
         "vertex 2 holds a value that is not finite"},
        {"beyond the float range", [](tmxglpatch_impexp& p) { p.vertex_list[3] = 1e39; },
         "vertex 1 holds a value that is not finite"},
    };
    const scratch_folder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene_impexp scene;
        scene.material_list.Emplace(S16("m"));
        // The first geometry holds a valid patch, so the message has to name the failing geometry,
        // not simply the first one.
        AddGeometry(scene, "first").patch_list.Add(Triangle(scene.material_list.At(0)));
        tmxglgeometry_impexp& geometry = AddGeometry(scene, "second");
        geometry.patch_list.Add(Triangle(nullptr));
        geometry.patch_list.Add(Triangle(nullptr));
        c.spoil(geometry.patch_list[1]);
        const tmfilename path = scratch.File("bad.tgi");
        ASSERT_TRUE(SaveGeometryImpexp(scene, path, tmfilename()));

        log_capture log;
        ExpectEmpty(LoadGeometryImpexp(path));
        const std::string p = PathText(path);
        const std::vector<std::string> expected = {
            "ERROR:  (bad mesh data in '" + p + "':  geometry 'second'  patch 1: " + c.reason + ")",
            "ERROR:  (error loading geometry '" + p +
                "': a patch of it fails the mesh check (the line above))",
        };
        EXPECT_EQ(log.Messages(), expected);
    }
}

// A patch with no indices or no vertices is dropped with one warning naming file, geometry and patch; the
// other patches load in their order. Beside a patch that is damaged otherwise, it refuses the file as before,
// without the warning.
TEST(XglImpexpFile, EmptyPatchesAreDroppedWithAWarningEach) {
    struct Case {
        const char* what;
        void (*empty)(tmxglpatch_impexp&);
    };
    const Case cases[] = {
        {"nothing at all, vertex size 0", [](tmxglpatch_impexp& p) { p = tmxglpatch_impexp(); }},
        {"vertices without indices",
         [](tmxglpatch_impexp& p) {
             p.index_list.Clear();
             p.num_faces = 0;
         }},
        {"indices without vertices", [](tmxglpatch_impexp& p) { p.vertex_list.Clear(); }},
    };
    const scratch_folder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglscene_impexp scene;
        scene.material_list.Emplace(S16("m"));
        tmxglgeometry_impexp& geometry = AddGeometry(scene, "second");
        for (int i = 0; i < 3; ++i) geometry.patch_list.Add(Triangle(scene.material_list.At(0)));
        // Triangle's vertex 0 is all zeros, so a first value of 7 marks the original patch 2 after
        // the drop.
        geometry.patch_list[2].vertex_list[0] = 7;  // tells the last patch from the first
        c.empty(geometry.patch_list[1]);
        const tmfilename path = scratch.File("hollow.tgi");
        ASSERT_TRUE(SaveGeometryImpexp(scene, path, tmfilename()));

        {
            log_capture log;
            const tmxglscene_impexp loaded = LoadGeometryImpexp(path);
            ASSERT_EQ(loaded.geometry_list.Count(), 1u);
            const tmlist<tmxglpatch_impexp>& patches = loaded.geometry_list[0].patch_list;
            // Only the empty patch goes; the two others keep their order.
            ASSERT_EQ(patches.Count(), 2u);
            EXPECT_EQ(patches[0].vertex_list[0], 0);
            EXPECT_EQ(patches[1].vertex_list[0], 7);
            // After the drop the original patch 2 is at position 1 and still links material 0.
            EXPECT_EQ(patches[1].material, loaded.material_list.At(0));
            EXPECT_EQ(log.Messages(),
                      std::vector<std::string>{"WARNING:  patch 1 of geometry 'second' in '" +
                                               PathText(path) + "' has no indices or no vertices, dropped"});
        }

        // Now patch 2 names vertex 9 of 3 as well. The file is refused with only the error lines
        // and no drop warning. The error still numbers the patch 2, counting from before any drop.
        geometry.patch_list[2].index_list[1] = 9;
        ASSERT_TRUE(SaveGeometryImpexp(scene, path, tmfilename()));
        log_capture log;
        ExpectEmpty(LoadGeometryImpexp(path));
        const std::string p = PathText(path);
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{
                      "ERROR:  (bad mesh data in '" + p +
                          "':  geometry 'second'  patch 2: index 9 is not below the vertex count 3)",
                      "ERROR:  (error loading geometry '" + p +
                          "': a patch of it fails the mesh check (the line above))"}));
    }
}

// A folder under the working folder: texture names in interchange files are paths from there.
class working_folder {
public:
    // The name is relative, so the folder lands under the current working folder. The process id
    // keeps parallel test processes apart.
    working_folder() : name("xgl_impexp_" + std::to_string(::getpid())) {
        std::filesystem::create_directories(name);
    }
    // Removing the whole folder also deletes the .ttx file that the test writes into it.
    ~working_folder() { std::filesystem::remove_all(name); }
    // Copying is deleted so only one object owns, and removes, the folder.
    working_folder(const working_folder&) = delete;
    working_folder& operator=(const working_folder&) = delete;

    std::string name;
};

// Texture names resolve from the working folder and have no extension: "grass" finds grass.ttx. A
// missing file or an empty name loads an empty texture with no message. A ".." component or an
// absolute path is refused with an error, even though both lead to the same file.
TEST(XglImpexpFile, TextureNamesArePathsFromTheWorkingFolderUnlessUnsafe) {
    const working_folder folder;
    {
        tmtexturevalue value;
        tmbytes data = tmbytes::InitFill(64, 1);
        value.Set(kTmTextureTypeRgba, kTmTextureTarget2d, 4, 4, 1, data, 1);
        ASSERT_TRUE(SaveTtxFile(tmtexture_handle::MakeShared(std::move(value)),
                                tmfilename::InitFromString8(folder.name + "/grass.ttx"), true));
    }
    // This absolute path names the very file that the first case loads, so refusing it depends on
    // the path's form, not on whether the file exists.
    const std::string absolute = std::filesystem::absolute(folder.name).string() + "/grass";
    struct Case {
        std::string name;
        bool repeat_s;
        bool loaded;
        std::string line;  // empty: none
    };
    const Case cases[] = {
        {folder.name + "/grass", false, true, ""},
        {folder.name + "/grass", true, true, ""},
        {folder.name + "/gravel", true, false, ""},
        {"", true, false, ""},
        {folder.name + "/../" + folder.name + "/grass", true, false, "'..' component"},
        {absolute, true, false, "absolute path"},
    };
    const scratch_folder scratch;
    const tmfilename path = scratch.File("textured.tgi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmxglscene_impexp scene;
        tmxglmaterial_impexp& material = *scene.material_list.Emplace(S16("grass"));
        tm_tmtexture_index_pair_impexp& entry = *material.texture_list.AddDefault();
        entry.channel = S16("diffuse");
        entry.name = S16(c.name);
        entry.repeat_s = c.repeat_s;
        // repeat_t is always true, so a loaded texture always has clamp T 0.
        entry.repeat_t = true;
        entry.uvscaling = 4.0f;
        ASSERT_TRUE(SaveGeometryImpexp(scene, tmfilename(), path));

        log_capture log;
        const tmxglscene_impexp loaded = LoadGeometryImpexp(path);
        ASSERT_EQ(loaded.material_list.Count(), 1u);
        const tm_tmtexture_index_pair_impexp& read = loaded.material_list[0].texture_list[0];
        // The name is kept as written even when the texture was not found or was refused.
        EXPECT_EQ(Str(read.name), c.name);
        EXPECT_EQ(read.texture.IsEmpty(), !c.loaded);
        if (c.loaded) {
            // Repeat maps to the opposite clamp flag: repeat_s true gives 0 and false gives 1. The
            // uvscaling of 4 is carried into the texture's uv_scale.
            EXPECT_EQ(read.texture.GetClampS(), c.repeat_s ? 0u : 1u);
            EXPECT_EQ(read.texture.GetClampT(), 0u);
            EXPECT_EQ(read.texture->uv_scale, 4.0f);
        }
        std::vector<std::string> expected;
        if (!c.line.empty()) {
            expected.push_back("ERROR:  (texture name '" + c.name + "' in '" + PathText(path) +
                               "' refused: " + c.line + ")");
        }
        EXPECT_EQ(log.Messages(), expected);
    }
}

// A scene holding every stored member, with values the text form writes exactly.
tmxglscene_impexp FullScene() {
    tmxglscene_impexp scene;
    tmxglmaterial_impexp& material = *scene.material_list.Emplace(S16("concrete"));
    material.shader_hint = S16("object_solid");
    tm_tmtexture_index_pair_impexp& entry = *material.texture_list.AddDefault();
    entry.channel = S16("diffuse");
    entry.name = S16("textures/concrete_01");
    entry.repeat_s = true;
    entry.uvscaling = 0.5f;
    tm_shader_fixed_uniform_impexp& uniform = *material.uniform_list.AddDefault();
    uniform.uniform_name = S16("base_color");
    for (float v : {0.25f, 0.5f, 0.75f, 1.0f, 0.1f}) uniform.value_list.Add(v);
    // This name starts with a unit above 255, which the round-trip test uses to tell the binary
    // form from the text form.
    scene.material_list.Emplace(tmstring16::FromView(u"\u0101rvore"));

    tmxglgeometry_impexp& geometry = AddGeometry(scene, "terminal");
    // The values run from -1 to 0.875 in steps of 0.125. Each is an exact binary fraction, so the
    // text form writes it back exactly.
    for (int i = 0; i < 16; ++i) geometry.matrix.m[i] = 0.125 * i - 1;
    geometry.matrix_local.m[13] = 7.5;
    tmxglpatch_impexp patch = Triangle(scene.material_list.At(1));
    // A vertex is now 5 values: the position in slot 0 (values 0..2) and slot 5 with 2 values at
    // offset 3. The 15 values below make 3 vertices.
    patch.vertex_format_size = 5;
    patch.vertex_attrib_size[5] = 2;
    patch.vertex_attrib_offset[5] = 3;
    patch.vertex_list.Clear();
    for (int i = 0; i < 15; ++i) patch.vertex_list.Add(0.25 * i - 1.5);
    for (uint32 a : {1u, 0u}) patch.face_attrib_list.Add(a);
    // These 3 indices follow Triangle's 0, 1, 2, making 6 indices, 2 faces to match num_faces 2
    // and the two face attributes.
    for (uint32 i : {2u, 1u, 0u}) patch.index_list.Add(i);
    patch.num_faces = 2;
    geometry.patch_list.Add(std::move(patch));
    // A second geometry with id 1 and no patches, so an empty patch list is saved and loaded too.
    AddGeometry(scene, "tower");
    tmxglgeometry_reference_impexp& reference = *scene.reference_geometry_list.AddDefault();
    reference.name = S16("terminal_b");
    reference.matrix.m[12] = -40.5;
    // ref_id 0 and ref_name "terminal" both match the first geometry's id and name.
    reference.ref_id = 0;
    reference.ref_name = S16("terminal");
    tmxglgeometry_virtual_impexp& marker = *scene.virtual_geometry_list.AddDefault();
    marker.name = S16("atc_view");
    marker.matrix.m[14] = 32;
    return scene;
}

TEST(XglImpexpFile, EveryFormRoundTripsEveryStoredMember) {
    const scratch_folder scratch;
    tmxglscene_impexp scene = FullScene();
    ASSERT_TRUE(SaveGeometryImpexp(scene, scratch.File("full.tgi"), scratch.File("full.tgi.txt")));
    // The binary file starts with the compressed-file id word.
    EXPECT_EQ(WordAt(FileBytes(scratch.path / "full.tgi"), 0), kTmFileCompressedId);
    // The text file is also checked by a second reader, so it does not rest on this loader alone.
    EXPECT_TRUE(SecondReaderAgrees(scratch.path / "full.tgi.txt", scene));
    for (const char* file : {"full.tgi", "full.tgi.txt"}) {
        SCOPED_TRACE(file);
        log_capture log;
        tmxglscene_impexp loaded = LoadGeometryImpexp(scratch.File(file));
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(SameStoredValues(TmObjectRef(loaded), TmObjectRef(scene)));
        ASSERT_EQ(loaded.geometry_list.Count(), 2u);
        // The material pointer is linked again on load from the saved id 1.
        EXPECT_EQ(loaded.geometry_list[0].patch_list[0].material, loaded.material_list.At(1));
        // The binary form stores 16-bit names as 8-bit text ('?' for units above 255); the text form
        // keeps them.
        const bool text = std::string(file).ends_with(".txt");
        EXPECT_EQ(loaded.material_list[1].name.View()[0], text ? u'\u0101' : u'?');
    }
    const tmbytes bytes = FileBytes(scratch.path / "full.tgi");
    // The bytes come with the file's name, and must load the same as the file on disk.
    tmxglscene_impexp from_memory = LoadGeometryImpexpFromMemory(bytes.Span(), scratch.File("full.tgi"));
    EXPECT_TRUE(SameStoredValues(TmObjectRef(from_memory), TmObjectRef(scene)));
}

// Save returns true only when at least one form is requested and every requested form is written.
// A failing form does not stop the other one from being written.
TEST(XglImpexpFile, SaveIsTrueOnlyWhenEveryRequestedFormIsWritten) {
    const scratch_folder scratch;
    const std::string missing = (scratch.path / "no_such_folder").string() + "/";
    struct Case {
        std::string binary;
        std::string text;
        bool result;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"", "", false, {}},
        {"", "t.tgi", true, {"t.tgi"}},
        {"b.tgi", "", true, {"b.tgi"}},
        {"bt.tgi", "bt.tgi.txt", true, {"bt.tgi", "bt.tgi.txt"}},
        {missing + "x.tgi", "x.tgi.txt", false, {"x.tgi.txt"}},
        {"y.tgi", missing + "y.tgi.txt", false, {"y.tgi"}},
        {missing + "z.tgi", missing + "z.tgi.txt", false, {}},
    };
    // One capture spans all cases and is never checked, so it only keeps the failing saves'
    // messages out of the test output.
    log_capture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary + " | " + c.text);
        // A fresh folder for each case, so the listing shows only that case's files.
        const scratch_folder out;
        const auto path = [&](const std::string& name) {
            if (name.empty()) return tmfilename();
            // Names under the missing folder are used as they stand so that writing them fails;
            // all other names go into this case's folder.
            return name.rfind(missing, 0) == 0 ? tmfilename::InitFromString8(name) : out.File(name);
        };
        tmxglscene_impexp scene = FullScene();
        EXPECT_EQ(SaveGeometryImpexp(scene, path(c.binary), path(c.text)), c.result);
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(out.path))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
        for (const std::string& file : written) {
            const bool text = tm2file::StartsAsText(FileBytes(out.path / file).Span());
            // A file must be text when its name has ".txt", or when only the text form was asked
            // for; "t.tgi" is text despite its name.
            EXPECT_EQ(text, file.find(".txt") != std::string::npos || c.binary.empty()) << file;
        }
    }
}

}  // namespace

}  // namespace tmxglscene_impexp_test
