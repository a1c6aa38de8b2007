// Premodelled resource meshes: the looked-up names against the generators, the built meshes (sizes,
// texture rectangles, materials, windings), the files (same bytes every run, loaded without a line), the
// start-up check, and the meshes placed through the generators that use them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tmmath.h"
#include "generation/tmairport_pd_resources.h"
#include "generation/tmairport_pd_rooftop.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "generation/tmairport_pd_taxisigns.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene_convert.h"
#include "xgl/tmxglscene_import.h"

namespace tmairport_pd_resources_test {

namespace {

namespace fs = std::filesystem;

// Each constant divides 180/pi by a radius, which gives the degrees that one metre of arc spans on
// a circle of that radius. The generators take positions in degrees about a {0, 0} reference, so
// multiplying metres by these places test objects at chosen metre offsets.
constexpr double kDegreesPerMetreEast = 180.0 / (3.14159265358979323846 * 6378137.0);
constexpr double kDegreesPerMetreNorth = 180.0 / (3.14159265358979323846 * 6335439.0);

// The resource folder as the program names it: with its final separator.
tmfilename FolderOf(const scratch_folder& folder) {
    return tmfilename::InitFromString8(folder.path.string() + "/");
}

// Reads the whole file in binary mode. A file that cannot be opened yields an empty string, and
// the byte comparison test checks for that case before it compares two runs.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Linear scan that returns the first geometry whose name matches exactly, or nullptr when none
// does. Callers either assert non-null or compare against nullptr to test that a mesh is absent.
const tmxglgeometry* FindGeometry(const tmxglscene& scene, std::string_view name) {
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        if (scene.geometry_list[g].name.View() == name) return &scene.geometry_list[g];
    }
    return nullptr;
}

// Starts inverted at plus and minus 1e30 so that the first Add sets both corners. A box that never
// receives a point keeps lo above hi.
struct box3 {
    vector3_float64 lo = {1e30, 1e30, 1e30};
    vector3_float64 hi = {-1e30, -1e30, -1e30};
    void Add(const vector3_float64& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

// Positions are stored as float32 and widened here to double, so exact EXPECT_EQ checks against
// 0.0 compare the stored float values themselves.
box3 PatchBox(const tmxglpatch& patch) {
    box3 box;
    for (uint32_t v = 0; v < patch.VertexCount(); ++v) {
        const vector3_float32 p = patch.GetPosition(v);
        box.Add({p.x, p.y, p.z});
    }
    return box;
}

// Drops the fourth component of a four-wide attribute read. The tests read slot 1 through this as
// the vertex normal.
vector3_float64 Attribute3(const tmxglpatch& patch, uint32_t slot, uint32_t v) {
    const vector4_float32 a = patch.GetAttribute(slot, v);
    return {a.x, a.y, a.z};
}

// The first texture slot's channel and name, and whether it repeats both ways.
struct material_view {
    std::string name, shader, channel, texture;
    bool repeats = false;
    // Counts of the whole texture and uniform lists, not only of the first slot.
    uint64_t textures = 0, uniforms = 0;
};

// Leaves every string empty and both counts zero when the scene has no material for the patch's
// material_id, so the string expectations then fail instead of dereferencing null.
material_view Material(const tmxglscene& scene, const tmxglpatch& patch) {
    material_view view;
    const tmxglmaterial* material = scene.GetMaterial(patch.material_id);
    if (material == nullptr) return view;
    view.name = material->name.View();
    view.shader = material->shader_hint.View();
    view.textures = material->texture_list.Count();
    view.uniforms = material->uniform_list.Count();
    if (!material->texture_list.IsEmpty()) {
        const tm_tmtexture_index_pair& slot = material->texture_list[0];
        view.channel = slot.GetChannel().View();
        view.texture = slot.texture_name.ToString8().View();
        view.repeats = slot.repeat_s && slot.repeat_t;
    }
    return view;
}

// Flattens the names of every resource file in table order. Repeats across files are kept so that
// the uniqueness check below can catch them.
std::vector<std::string> AllNames() {
    std::vector<std::string> names;
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles)
        for (const std::string_view name : file.names) names.emplace_back(name);
    return names;
}

TEST(ResourceMeshes, NamesAreTheOnesTheGeneratorsLookUp) {
    // Rooftop objects: the collections in order.
    ASSERT_EQ(std::size(kTmRoofObjectNames), 5u);
    for (int32_t k = 0; k < 5; ++k) {
        std::string_view name;
        vector2_float64 footprint;
        // Fills name and footprint through its out parameters. Only the name is checked here.
        RooftopCollectionSize(k, name, footprint);
        EXPECT_EQ(name, kTmRoofObjectNames[k]);
    }
    // Runway decals: every premodelled mesh a marking or digit descriptor names is listed, and every listed
    // name is named by one.
    std::set<std::string> named;
    // Both the plain and the contrast variants are collected, because they name different meshes.
    for (const bool contrast : {false, true}) {
        for (char digit = '0'; digit <= '9'; ++digit)
            named.insert(std::string(MakeDigitDecal(digit, contrast).desc.mesh_name.View()));
        // Sweeps past both ends of the marking types, from -1 to 20. A descriptor with an empty
        // mesh name uses no premodelled mesh and is skipped.
        for (int32_t type = -1; type <= 20; ++type) {
            const tmairport_pd_decal_desc desc = MakeMarkingDecal(type, contrast);
            if (!desc.mesh_name.IsEmpty()) named.insert(std::string(desc.mesh_name.View()));
        }
    }
    const std::set<std::string> listed(std::begin(kTmRunwayIdentifierNames),
                                       std::end(kTmRunwayIdentifierNames));
    // Set equality fails both for a listed name that no descriptor uses and for a used name that
    // is not listed.
    EXPECT_EQ(listed, named);
    // Pins the array length. Duplicate entries in the array would vanish in the set comparison
    // above, but they change this count.
    EXPECT_EQ(std::size(kTmRunwayIdentifierNames), 42u);

    // One list: each name once, lower case, in its file.
    const std::vector<std::string> all = AllNames();
    // The set is as large as the list only when no name repeats, whether within a file or across
    // files.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    for (const std::string& name : all) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
        EXPECT_EQ(name, lower);
    }
}

TEST(ResourceMeshes, FilesHoldEachNameWithTheSuffixAndIdentityMatrices) {
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        SCOPED_TRACE(std::string(file.path));
        // Builds one file's model in memory, without touching disk.
        const tmxglscene_impexp model = BuildResourceMeshes(file);
        // One geometry per listed name, in the listed order, which the index-by-index name check
        // below relies on.
        ASSERT_EQ(model.geometry_list.Count(), file.names.size());
        for (uint64_t g = 0; g < model.geometry_list.Count(); ++g) {
            const tmxglgeometry_impexp& geometry = model.geometry_list[g];
            // File geometries carry the listed name plus "_mesh". The loaded scene is looked up by
            // the bare name.
            EXPECT_EQ(std::string(geometry.name.ToString8().View()), std::string(file.names[g]) + "_mesh");
            EXPECT_EQ(geometry.patch_list.Count(), 1u);
            for (int i = 0; i < 16; ++i) {
                // i % 5 == 0 is true for indices 0, 5, 10 and 15, the diagonal of a 4x4 matrix.
                // Both matrices must therefore be the exact identity.
                EXPECT_EQ(geometry.matrix.m[i], i % 5 == 0 ? 1.0 : 0.0);
                EXPECT_EQ(geometry.matrix_local.m[i], i % 5 == 0 ? 1.0 : 0.0);
            }
        }
    }
}

TEST(ResourceMeshes, ResourceSceneHoldsEveryNameOnceWithAPatch) {
    scratch_folder folder;
    ASSERT_TRUE(SaveResourceMeshes(FolderOf(folder)));
    // The capture starts after saving, so only loading and building must stay silent.
    log_capture log;
    const tmxglscene loaded = LoadResourceScene(FolderOf(folder));
    const tmxglscene built = BuildResourceScene();
    EXPECT_EQ(log.Messages(), std::vector<std::string>());
    // The file round trip and the in-memory build must agree. Each must hold every bare name
    // exactly once, each with at least one patch.
    for (const tmxglscene* scene : {&loaded, &built}) {
        std::map<std::string, int> count;
        for (uint64_t g = 0; g < scene->geometry_list.Count(); ++g) {
            const tmxglgeometry& geometry = scene->geometry_list[g];
            ++count[std::string(geometry.name.View())];
            EXPECT_FALSE(geometry.patch_list.IsEmpty()) << geometry.name.View();
        }
        for (const std::string& name : AllNames()) EXPECT_EQ(count[name], 1) << name;
        // Together with the per-name counts of 1, this rules out any geometry that is not in the
        // name list.
        EXPECT_EQ(count.size(), AllNames().size());
    }
}

TEST(ResourceMeshes, FilesAreTheSameBytesOnEveryRun) {
    // Two separate folders, so the second save cannot reuse or overwrite the first save's files.
    scratch_folder first, second;
    ASSERT_TRUE(SaveResourceMeshes(FolderOf(first)));
    ASSERT_TRUE(SaveResourceMeshes(FolderOf(second)));
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        const std::string a = ReadBytes(first.path / file.path);
        EXPECT_FALSE(a.empty()) << file.path;
        EXPECT_EQ(a, ReadBytes(second.path / file.path)) << file.path;
        // Text property files, so that a difference shows in review.
        EXPECT_EQ(a.rfind("<[file][][]", 0), 0u) << file.path;
    }
}

TEST(ResourceMeshes, PatchesPassTheValidatorAndFaceTheirNormals) {
    const tmxglscene scene = BuildResourceScene();
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = scene.geometry_list[g];
        for (const tmxglpatch& patch : geometry.patch_list) {
            SCOPED_TRACE(std::string(geometry.name.View()));
            // ValidatePatch returns std::nullopt when the patch has no problem.
            EXPECT_EQ(ValidatePatch(patch), std::nullopt);
            // Indices come in whole triangles. The walk below reads three at a time.
            ASSERT_EQ(patch.index_list.Count() % 3, 0u);
            for (uint64_t t = 0; t < patch.index_list.Count(); t += 3) {
                const uint32_t i[3] = {patch.index_list[t], patch.index_list[t + 1], patch.index_list[t + 2]};
                const vector3_float32 a = patch.GetPosition(i[0]);
                const vector3_float32 b = patch.GetPosition(i[1]);
                const vector3_float32 c = patch.GetPosition(i[2]);
                // The cross product (b - a) x (c - a) points along the side from which a, b, c run
                // counter-clockwise. Its length is twice the triangle's area.
                const vector3_float64 face = Cross(vector3_float64{b.x - a.x, b.y - a.y, b.z - a.z},
                                                   {c.x - a.x, c.y - a.y, c.z - a.z});
                for (const uint32_t v : i) {
                    const vector3_float64 n = Attribute3(patch, 1, v);
                    EXPECT_NEAR(Length(n), 1.0, 1e-6);
                    // Every face is flat: its vertex normals are its face normal.
                    EXPECT_NEAR(Dot(face, n), Length(face), 1e-6 * Length(face)) << "triangle " << t / 3;
                }
            }
        }
    }
}

TEST(ResourceMeshes, ImportingTheFilesLogsNothing) {
    scratch_folder folder;
    ASSERT_TRUE(SaveResourceMeshes(FolderOf(folder)));
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        SCOPED_TRACE(std::string(file.path));
        // Each file is loaded by its own full path rather than through the resource folder.
        const tmfilename path = tmfilename::InitFromString8((folder.path / file.path).string());
        log_capture log;
        // First path: the property-file loader followed by conversion to a scene.
        tmxglscene_impexp model = LoadGeometryImpexp(path);
        const tmxglscene scene = ConvertImpexpToScene(model);
        EXPECT_EQ(scene.geometry_list.Count(), file.names.size());
        // The custom model import welds and optimises: the meshes come through it whole as well.
        tmxglscene imported;
        // Second path: the general geometry import. One capture covers both paths for this file.
        EXPECT_TRUE(ImportGeometry(path, imported, true, true));
        EXPECT_EQ(imported.geometry_list.Count(), file.names.size());
        EXPECT_EQ(log.Messages(), std::vector<std::string>());
    }
}

TEST(ResourceMeshes, RoofObjectsAreBoxesOfTheirFootprintStandingOnTheRoof) {
    const tmxglscene scene = BuildResourceScene();
    // Expected heights for collections 0 to 4, in the order RooftopCollectionSize is indexed.
    const double heights[5] = {1.2, 1.8, 0.9, 1.6, 1.0};
    for (int32_t k = 0; k < 5; ++k) {
        std::string_view name;
        vector2_float64 footprint;
        RooftopCollectionSize(k, name, footprint);
        SCOPED_TRACE(std::string(name));
        const tmxglgeometry* geometry = FindGeometry(scene, name);
        ASSERT_NE(geometry, nullptr);
        const tmxglpatch& patch = geometry->patch_list[0];
        EXPECT_EQ(patch.vf_size, 8);  // 32 bytes: position, normal, texture coordinates
        // Attribute slots 0, 1 and 4 are read below as position, normal and texture coordinates.
        EXPECT_TRUE(patch.HasAttribute(0) && patch.HasAttribute(1) && patch.HasAttribute(4));
        const box3 box = PatchBox(patch);
        EXPECT_NEAR(box.lo.x, -footprint.x / 2, 1e-6);
        EXPECT_NEAR(box.hi.x, footprint.x / 2, 1e-6);
        EXPECT_NEAR(box.lo.y, -footprint.y / 2, 1e-6);
        EXPECT_NEAR(box.hi.y, footprint.y / 2, 1e-6);
        // Exactly zero: each object stands on the roof plane with no gap or sinking.
        EXPECT_EQ(box.lo.z, 0.0);
        EXPECT_NEAR(box.hi.z, heights[k], 1e-6);
        // Walls take the texture as the rooftop buildings' walls: v = 13/30 + z/60.
        for (uint32_t v = 0; v < patch.VertexCount(); ++v) {
            // Keeps only vertices with a horizontal normal, that is, wall vertices. Tops have a
            // normal z of 1. For collection 0, a wall vertex at the 1.2 m top must have v = 0.4333
            // + 0.02 = 0.4533.
            if (patch.GetAttribute(1, v).z != 0) continue;
            EXPECT_NEAR(patch.GetAttribute(4, v).y, 13.0 / 30 + patch.GetPosition(v).z / 60, 1e-6);
        }
        const material_view m = Material(scene, patch);
        EXPECT_EQ(m.name, "rooftop_objects_mat");
        EXPECT_EQ(m.shader, "terrain_bldg");
        EXPECT_EQ(m.channel, "diffuse");
        EXPECT_EQ(m.texture, "corners_concrete_00_color");
        EXPECT_TRUE(m.repeats);
        EXPECT_EQ(m.textures, 1u);
    }
}

TEST(ResourceMeshes, SignSupportHangsFromTheCaseBottom) {
    const tmxglscene scene = BuildResourceScene();
    // The support is looked up by its bare name, as the sign generator uses it.
    const tmxglgeometry* geometry = FindGeometry(scene, "taxisign_support");
    ASSERT_NE(geometry, nullptr);
    const tmxglpatch& patch = geometry->patch_list[0];
    EXPECT_EQ(patch.vf_size, 8);
    const box3 box = PatchBox(patch);
    // The top sits exactly at z 0, the case bottom, and the post hangs 0.6 m below it.
    EXPECT_EQ(box.hi.z, 0.0);
    EXPECT_NEAR(box.lo.z, -0.6, 1e-6);
    EXPECT_NEAR(box.hi.x - box.lo.x, 0.06, 1e-6);
    EXPECT_NEAR(box.hi.y - box.lo.y, 0.06, 1e-6);
    // lo + hi near zero means the 0.06 m square section is centred on the origin in x and y.
    EXPECT_NEAR(box.hi.x + box.lo.x, 0, 1e-7);
    EXPECT_NEAR(box.hi.y + box.lo.y, 0, 1e-7);
    for (uint32_t v = 0; v < patch.VertexCount(); ++v) {
        const vector4_float32 uv = patch.GetAttribute(4, v);
        // Every texture coordinate must fall in the quarter of the case texture with u from 0.5 to
        // 1 and v from 0 to 0.25.
        EXPECT_TRUE(uv.x >= 0.5f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 0.25f) << uv.x << " " << uv.y;
    }
    const material_view m = Material(scene, patch);
    EXPECT_EQ(m.name, "taxisign_support_mat");
    EXPECT_EQ(m.shader, "terrain_bldg");
    EXPECT_EQ(m.channel, "diffuse");
    EXPECT_EQ(m.texture, "tap_taxisigns_case_color");
    EXPECT_TRUE(m.repeats);
}

TEST(ResourceMeshes, RunwayDecalsSpanTheirElementSizeAndShowTheirTextureRectangle) {
    const tmxglscene scene = BuildResourceScene();
    for (const std::string_view name : kTmRunwayIdentifierNames) {
        SCOPED_TRACE(std::string(name));
        // The contrast flag comes from the name, and the matching descriptor is then searched only
        // among variants with that flag.
        const bool contrast = name.ends_with("_contrast");
        // The descriptor that names this mesh.
        tmairport_pd_decal_desc desc;
        // Searches the digit and marking descriptors for the one naming this mesh. If several
        // match, the last one wins.
        for (char digit = '0'; digit <= '9'; ++digit) {
            tmairport_pd_decal_desc_optional d = MakeDigitDecal(digit, contrast);
            if (d.desc.mesh_name.View() == name) desc = d.desc;
        }
        for (int32_t type = 0; type <= 17; ++type) {
            tmairport_pd_decal_desc d = MakeMarkingDecal(type, contrast);
            if (d.mesh_name.View() == name) desc = d;
        }
        // Fails when no descriptor names the mesh, because the default descriptor's mesh name does
        // not match.
        ASSERT_EQ(desc.mesh_name.View(), name);

        const tmxglgeometry* geometry = FindGeometry(scene, name);
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(geometry->patch_list.Count(), 1u);
        const tmxglpatch& patch = geometry->patch_list[0];
        // The plain decal layout: position, normal, slots 4 and 5, 40 bytes.
        EXPECT_EQ(patch.vf_size, 10);
        // Offsets in floats per attribute slot. A value of -1 means the slot is absent. Position
        // starts at 0, the normal at 3, slot 4 at 6 and slot 5 at 8, which fills the 10 floats.
        const int32_t offsets[8] = {0, 3, -1, -1, 6, 8, -1, -1};
        for (int s = 0; s < 8; ++s) EXPECT_EQ(patch.vertex_attrib_offset[s], offsets[s]) << s;

        // The decal's size comes from its name alone, and the mesh must span exactly that size
        // about the origin.
        const vector2_float64 size = DecalElementSize(name);
        const box3 box = PatchBox(patch);
        EXPECT_NEAR(box.lo.x, -size.x / 2, 1e-5);
        EXPECT_NEAR(box.hi.x, size.x / 2, 1e-5);
        EXPECT_NEAR(box.lo.y, -size.y / 2, 1e-5);
        EXPECT_NEAR(box.hi.y, size.y / 2, 1e-5);
        // Flat in the z = 0 plane, with every normal straight up.
        EXPECT_EQ(box.lo.z, 0.0);
        EXPECT_EQ(box.hi.z, 0.0);
        for (uint32_t v = 0; v < patch.VertexCount(); ++v) {
            const vector3_float32 p = patch.GetPosition(v);
            const vector3_float64 n = Attribute3(patch, 1, v);
            EXPECT_EQ(n.x, 0.0);
            EXPECT_EQ(n.y, 0.0);
            EXPECT_EQ(n.z, 1.0);
            // x maps linearly from -size.x/2 to +size.x/2 onto u_start to u_end, so the left edge
            // gets u_start and the right edge u_end. v maps the same way from y, but it is stored
            // flipped as 1 - v. At y = -size.y/2, for instance, the stored value is 1 - v_start.
            const double u = desc.u_start + (p.x / size.x + 0.5) * (desc.u_end - desc.u_start);
            const double stored_v = 1 - (desc.v_start + (p.y / size.y + 0.5) * (desc.v_end - desc.v_start));
            const vector4_float32 t4 = patch.GetAttribute(4, v);
            const vector4_float32 t5 = patch.GetAttribute(5, v);
            EXPECT_NEAR(t4.x, u, 1e-6) << v;
            EXPECT_NEAR(t4.y, stored_v, 1e-6) << v;
            // Slot 5 must be an exact copy of slot 4.
            EXPECT_EQ(t5.x, t4.x);
            EXPECT_EQ(t5.y, t4.y);
        }
        // The decal meshing scales by the distance of the first two vertices over their slot 5 distance.
        const vector4_float32 a = patch.GetAttribute(5, 0);
        const vector4_float32 b = patch.GetAttribute(5, 1);
        // Slot 5 must differ between vertices 0 and 1. A zero slot 5 distance would leave the
        // ratio described above undefined.
        EXPECT_TRUE(a.x != b.x || a.y != b.y);
        // Cells of at most 10 m: every triangle edge is within 10 m along each axis.
        for (uint64_t t = 0; t < patch.index_list.Count(); t += 3) {
            for (int e = 0; e < 3; ++e) {
                const vector3_float32 p = patch.GetPosition(patch.index_list[t + e]);
                const vector3_float32 q = patch.GetPosition(patch.index_list[t + (e + 1) % 3]);
                EXPECT_LE(std::fabs(p.x - q.x), 10.0 + 1e-5);
                EXPECT_LE(std::fabs(p.y - q.y), 10.0 + 1e-5);
            }
        }
        const material_view m = Material(scene, patch);
        EXPECT_EQ(m.name, "decal_01");
        EXPECT_EQ(m.shader, "terrain_decal");
        EXPECT_EQ(m.channel, "diffuse");
        // Only the texture depends on the contrast flag. The material name and the shader are the
        // same for both variants.
        EXPECT_EQ(m.texture, contrast ? "tap_rwy_decal_variant_03_color" : "tap_rwy_decal_variant_02_color");
        EXPECT_TRUE(m.repeats);
        EXPECT_EQ(m.textures, 1u);
        EXPECT_EQ(m.uniforms, 0u);
    }
}

// The check of the start-up and what a conversion still loads: a complete folder, a missing file, a file
// without one name, and a file that does not load.
TEST(ResourceMeshes, CheckNamesEachMissingFileAndMeshAndTheRestLoads) {
    struct Case {
        const char* what;
        int file;                               // the file to spoil, -1: none
        const char* remove;                     // a geometry left out of it; null: the file is missing
        const char* garbage;                    // written in place of the file
        std::vector<std::string> lines;         // with %F for the spoilt file's path
        std::vector<std::string> loader_lines;  // before the check's, with %F likewise
    };
    const Case cases[] = {
        {"complete", -1, nullptr, nullptr, {}, {}},
        {"missing file",
         1,
         nullptr,
         nullptr,
         {"ERROR:  (resource meshes '%F' cannot be loaded: taxiway sign supports will be missing)"},
         {}},
        {"file without collection_02",
         0,
         "collection_02_mesh",
         nullptr,
         {"ERROR:  (resource mesh 'collection_02' is missing from '%F')"},
         {}},
        {"file that does not parse",
         2,
         nullptr,
         "<[file][][]\n    <[tmxglscene_impexp][][]\n",
         {"ERROR:  (resource meshes '%F' cannot be loaded: runway designators and markings will be missing)"},
         {"ERROR:  (error loading file '%F': line 2: the text ends inside an open element)",
          "ERROR:  (error loading geometry '%F': line 2: the text ends inside an open element)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        ASSERT_TRUE(SaveResourceMeshes(FolderOf(folder)));
        std::string spoilt;
        std::vector<std::string> gone;
        // The chosen file is spoilt in one of three ways: overwritten with garbage, deleted, or
        // rewritten without one geometry.
        if (c.file >= 0) {
            const tmairport_pd_resource_file& file = kTmResourceMeshFiles[c.file];
            spoilt = (folder.path / file.path).string();
            if (c.garbage != nullptr) {
                // Unloadable text takes every mesh of the file with it.
                std::ofstream(spoilt, std::ios::binary) << c.garbage;
                for (const std::string_view name : file.names) gone.emplace_back(name);
            } else if (c.remove == nullptr) {
                fs::remove(spoilt);
                for (const std::string_view name : file.names) gone.emplace_back(name);
            } else {
                // Rebuilds the file's model and saves it again without the named geometry. The
                // bare name recorded as gone drops the 5 characters of "_mesh".
                tmxglscene_impexp model = BuildResourceMeshes(file);
                tmlist<tmxglgeometry_impexp> kept;
                for (tmxglgeometry_impexp& geometry : model.geometry_list) {
                    if (geometry.name.ToString8().View() == c.remove)
                        gone.emplace_back(
                            geometry.name.ToString8().View().substr(0, geometry.name.Length() - 5));
                    else
                        kept.Add(std::move(geometry));
                }
                model.geometry_list = std::move(kept);
                ASSERT_TRUE(SaveGeometryImpexp(model, tmfilename(), tmfilename::InitFromString8(spoilt)));
            }
        }
        std::vector<std::string> expected;
        // Iterates over copies of the lines, so the replacement leaves the cases untouched. Loader
        // lines come first, then the check's own lines. Every line must contain %F, because
        // replace at npos would throw std::out_of_range.
        for (std::vector<std::string> lines : {c.loader_lines, c.lines}) {
            for (std::string& line : lines) expected.push_back(line.replace(line.find("%F"), 2, spoilt));
        }
        {
            log_capture log;
            // The check must report success exactly when no check lines are expected.
            EXPECT_EQ(CheckResourceMeshes(FolderOf(folder)), c.lines.empty());
            EXPECT_EQ(log.Messages(), expected);
        }
        // This capture swallows the loader's messages, which the block above already checked.
        log_capture quiet;
        const tmxglscene scene = LoadResourceScene(FolderOf(folder));
        // Every mesh outside the spoilt part must still load, and every mesh inside it must be
        // absent.
        for (const std::string& name : AllNames()) {
            const bool missing = std::find(gone.begin(), gone.end(), name) != gone.end();
            EXPECT_EQ(FindGeometry(scene, name) == nullptr, missing) << name;
        }
    }
}

// Through the sign generator: a size type 3 sign wide enough for two supports stands on two posts that
// reach from the case bottom into the ground.
TEST(ResourceMeshes, SizeTypeThreeSignStandsOnTwoSupportsThatReachTheGround) {
    const tmxglscene resources = BuildResourceScene();
    tm_airport_pd_taxisign sign;
    // Size type 3 is the size that the expected two posts rely on.
    sign.sizetype = 3;
    sign.direction = 30;
    sign.name = tmstring8::InitFromCString("sign");
    // The sign is placed 25 m east and 40 m south of the {0, 0} reference.
    sign.position = {25 * kDegreesPerMetreEast, -40 * kDegreesPerMetreNorth};
    tm_airport_pd_taxisign_element element;
    element.type = tmstring8::InitFromCString("location");
    element.value = tmstring8::InitFromCString("B2");
    sign.elements.Add(element);
    tmlist<tm_airport_pd_taxisign> signs;
    signs.Add(sign);
    tmxglscene out;
    {
        log_capture log;
        // The capture is only there to keep generator messages out of the test output. They are
        // not checked.
        CreateTaxiSigns(out, tmstring16::InitFromString8("XTST"), signs, {0, 0}, resources);
    }
    ASSERT_EQ(out.geometry_list.Count(), 1u);
    const tmxglgeometry& geometry = out.geometry_list[0];
    // The lift is the height of the case bottom above the ground, and the posts must reach up to
    // it.
    const double lift = TaxiSignSize(3).lift;
    std::vector<double> post_y;  // sign frame, along the sign
    double lowest = 1e30, highest = -1e30;
    for (const tmxglpatch& patch : geometry.patch_list) {
        if (patch.name.View() != "taxisign_support") continue;
        for (uint32_t v = 0; v < patch.VertexCount(); ++v) {
            const vector3_float32 p = patch.GetPosition(v);
            // Applies the z row of the geometry's matrix, with m[14] as the translation, to get
            // each vertex's height above the ground. x and y stay in the sign's frame.
            const double z = p.x * geometry.matrix.m[2] + p.y * geometry.matrix.m[6] +
                             p.z * geometry.matrix.m[10] + geometry.matrix.m[14];
            lowest = std::min(lowest, z);
            highest = std::max(highest, z);
            post_y.push_back(p.y);
        }
    }
    ASSERT_FALSE(post_y.empty());
    // After sorting, each gap larger than 0.1 m between neighbouring y values starts a new post. A
    // 0.06 m wide post never splits, so posts at y = -1 and y = +1 would give one gap of about
    // 1.94 m, and therefore 2 posts.
    std::sort(post_y.begin(), post_y.end());
    int posts = 1;
    for (size_t i = 1; i < post_y.size(); ++i) posts += post_y[i] - post_y[i - 1] > 0.1 ? 1 : 0;
    EXPECT_EQ(posts, 2);
    EXPECT_LE(lowest, 0.0);            // into the ground
    EXPECT_NEAR(highest, lift, 1e-5);  // up to the case bottom
}

// Through the rooftop installations: the objects of a turned rectangle, for every collection, stay inside
// it on the roof and do not overlap.
TEST(ResourceMeshes, RectangleObjectsStayInsideWithoutOverlapping) {
    const tmxglscene resources = BuildResourceScene();
    const vector2_float64 centre = {20, -10};
    const double along = 80, across = 50, heading = 30, roof = 12;
    // The heading is measured clockwise from north. 90 - heading gives the angle from east, so
    // heading 30 gives 60 degrees.
    const double angle = (90 - heading) * 3.14159265358979323846 / 180;
    const vector2_float64 d = {TmCos(angle), TmSin(angle)};
    // q is d turned 90 degrees counter-clockwise, giving the rectangle's across direction.
    const vector2_float64 q = {-d.y, d.x};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        tm_airport_pd_roof_installation rectangle;
        rectangle.type = tmstring8::InitFromCString("rectangle");
        // Parameter order: longitude, latitude, along, across, heading.
        for (const double p :
             {centre.x * kDegreesPerMetreEast, centre.y * kDegreesPerMetreNorth, along, across, heading})
            rectangle.params.Add(p);
        tmlist<tm_airport_pd_roof_installation> installations;
        installations.Add(rectangle);
        const tmstring16 airport = tmstring16::InitFromString8("XTST");
        const tmstring8 building = tmstring8::InitFromCString("terminal");
        tmlist<tmxglmesh_data> inputs;
        tmlist<float32> floats;
        tmlist<uint32> indices;
        const tmairport_pd_rooftop_target target{airport, building, {0, 0}, resources, inputs};
        // Installation 0 takes collection (t + 1) mod 5.
        AddRoofInstallations(target, installations, roof, (k + 4) % 5, 2, 24, floats, indices);
        // At least two objects are needed so that the overlap check has a pair to compare.
        ASSERT_GE(inputs.Count(), 2u);

        struct rect {
            double a0, a1, c0, c1;  // along and across the rectangle, about its centre
        };
        std::vector<rect> objects;
        for (const tmxglmesh_data& input : inputs) {
            EXPECT_EQ(input.name.View(), kTmRoofObjectNames[k]);
            // vertex_size is in bytes, so dividing by 4 gives floats per vertex. The loop stops
            // before any trailing partial vertex.
            const uint32_t stride = input.format.vertex_size / 4;
            rect r = {1e30, -1e30, 1e30, -1e30};
            for (uint64_t i = 0; i + stride <= input.vertices.Count(); i += stride) {
                // The first two floats of a vertex are x and y in local metres. Subtracting the
                // centre and projecting onto d and q gives coordinates in the rectangle's own
                // frame.
                const vector2_float64 s = vector2_float64{input.vertices[i], input.vertices[i + 1]} - centre;
                const double a = Dot(s, d), c = Dot(s, q);
                r = {std::min(r.a0, a), std::max(r.a1, a), std::min(r.c0, c), std::max(r.c1, c)};
                EXPECT_GE(input.vertices[i + 2], roof - 1e-4);
            }
            EXPECT_GE(r.a0, -along / 2 - 1e-4);
            EXPECT_LE(r.a1, along / 2 + 1e-4);
            EXPECT_GE(r.c0, -across / 2 - 1e-4);
            EXPECT_LE(r.c1, across / 2 + 1e-4);
            objects.push_back(r);
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            for (size_t j = i + 1; j < objects.size(); ++j) {
                const rect& a = objects[i];
                const rect& b = objects[j];
                // Two boxes in the rectangle's frame are apart when they separate along either
                // axis. The 1e-4 slack lets objects that touch count as apart.
                const bool apart =
                    a.a1 <= b.a0 + 1e-4 || b.a1 <= a.a0 + 1e-4 || a.c1 <= b.c0 + 1e-4 || b.c1 <= a.c0 + 1e-4;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        }
    }
}

}  // namespace

}  // namespace tmairport_pd_resources_test
