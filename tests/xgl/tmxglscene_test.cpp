// The scene records: their registration (names, ids, member order and kinds), defaults, construction and
// moves, the material look-up of patches, and scenes read and written in every property-file form.

#include "xgl/tmxglscene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/common/tmtest_registration.h"
#include "tests/reflection/tm2file_test_util.h"
#include "tests/xgl/xgl_test_util.h"
#include "xgl/tmxglmesh_data.h"

namespace {

// The compile-time hash of the type name is pinned to the same 64-bit value that the registration
// test expects as the scene descriptor's id, so renaming the type fails here before any test runs.
static_assert("tmxglscene"_tmhash == 0x51fed7f59dd041b1);

// Each pair gives a descriptor and its expected "type: member:kind" line in file order. An empty
// result means every type matched; otherwise the returned text names the differences. Members such
// as bounds and a reference's target are not in these lines, and the round-trip test checks that
// they are never written.
TEST(XglRecords, TypesListTheirMembersInFileOrderWithTheirKinds) {
    EXPECT_EQ(TmRegistrationMismatches({
                  {tmxglscene::GetTypeDesc(),
                   "tmxglscene: material_list:list_tmxglmaterial geometry_list:pointer_list_tmxglgeometry "
                   "reference_geometry_list:list_tmxglgeometry_reference "
                   "virtual_geometry_list:list_tmxglgeometry_virtual"},
                  {tmxglgeometry::GetTypeDesc(),
                   "tmxglgeometry: id:int32 name:string8u tag:string8u matrix:matrix4_float64 "
                   "mesh_collision:tmxglmesh patch_list:list_tmxglpatch"},
                  {tmxglmesh::GetTypeDesc(),
                   "tmxglmesh: point_list:list_vector3_float32 face_indices_list:list_uint32"},
                  {tmxglgeometry_reference::GetTypeDesc(),
                   "tmxglgeometry_reference: name:string8u matrix:matrix4_float64 ref_id:int32 "
                   "ref_name:string8u"},
                  {tmxglgeometry_virtual::GetTypeDesc(),
                   "tmxglgeometry_virtual: name:string8u tag:string8u matrix:matrix4_float64"},
                  {tmxglmaterial::GetTypeDesc(),
                   "tmxglmaterial: name:string8u shader_hint:string8u "
                   "texture_list:list_tm_tmtexture_index_pair uniform_list:list_tm_shader_fixed_uniform"},
                  {tm_shader_fixed_uniform::GetTypeDesc(),
                   "tm_shader_fixed_uniform: uniform_name:string8u value_list:list_float32"},
                  {tm_tmtexture_index_pair::GetTypeDesc(),
                   "tm_tmtexture_index_pair: channel:string8u name:string8 repeat_s:bool repeat_t:bool "
                   "uvscaling:float32"},
                  {tmxglpatch::GetTypeDesc(),
                   "tmxglpatch: num_faces:uint32 material_id:int32 vf_size:int32 "
                   "vertex_attrib_size:array_int32 vertex_attrib_offset:array_int32 vertices:list_float32 "
                   "index_list:list_uint32 strip_index_list:list_uint32"},
              }),
              "");
    // The registered id is the name hash asserted at compile time above.
    EXPECT_EQ(tmxglscene::GetTypeDesc()->id, 0x51fed7f59dd041b1u);
}

TEST(XglRecords, DefaultsAreTheDocumentedOnes) {
    // Only the name is given; every other member must come out at its default.
    const tmxglpatch patch(S8("roof"));
    EXPECT_EQ(Str(patch.name), "roof");
    EXPECT_EQ(patch.material_id, -1);
    EXPECT_EQ(patch.num_faces, 0u);
    EXPECT_EQ(patch.vf_size, 0);
    // Each of the eight attribute slots starts with size 0 and offset -1, and each format word
    // starts with the same value.
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(patch.vertex_attrib_size[s], 0) << s;
        EXPECT_EQ(patch.vertex_attrib_offset[s], -1) << s;
        EXPECT_EQ(patch.format.words[s], 0x30500u) << s;
    }
    EXPECT_EQ(patch.format.vertex_size, 0u);
    EXPECT_EQ(patch.format.attribute_mask, 0u);
    EXPECT_EQ(patch.format.packed_table, 0u);
    EXPECT_EQ(patch.format.count, 0u);

    // An empty box has radius -1, min at the largest finite double and max at its negation, so min
    // lies above max. The 2D box keeps the same convention.
    const tmxglbounds bounds;
    EXPECT_TRUE(bounds.IsEmpty());
    EXPECT_EQ(bounds.radius, -1.0);
    EXPECT_EQ(bounds.min.x, 1.7976931348623157e308);
    EXPECT_EQ(bounds.max.z, -1.7976931348623157e308);
    const tmxglbounds2d bounds2d;
    EXPECT_TRUE(bounds2d.IsEmpty());
    EXPECT_EQ(bounds2d.min.y, 1.7976931348623157e308);
    EXPECT_EQ(bounds2d.max.x, -1.7976931348623157e308);

    const tmxglgeometry geometry;
    EXPECT_EQ(geometry.id, -1);
    EXPECT_TRUE(geometry.bounds.IsEmpty() && geometry.mesh_collision.bounds.IsEmpty());
    // The test i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of the 16-entry 4x4 array,
    // so the default matrix is the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(geometry.matrix.m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    // A reference's id defaults to 0, unlike a geometry's -1, and it starts with no target.
    EXPECT_EQ(tmxglgeometry_reference().ref_id, 0);
    EXPECT_EQ(tmxglgeometry_reference().target, nullptr);

    const tmxglmaterial material;
    EXPECT_EQ(material.diffuse_uv_scaling, 1.0);
    EXPECT_EQ(material.luminance_uv_scaling, 1.0);
    // Before anything is added, a material's uniform list has room for one uniform and a uniform's
    // value list for four values. FillScene adds five values to exceed that room.
    EXPECT_EQ(material.uniform_list.Capacity(), 1u);
    EXPECT_EQ(tm_shader_fixed_uniform().value_list.Capacity(), 4u);
}

TEST(XglRecords, DefaultSceneWritesFourEmptyListsInFileOrder) {
    tmxglscene scene;
    const std::string text = TextForm(TmObjectRef(scene));
    const char* order[] = {"[material_list]", "[geometry_list]", "[reference_geometry_list]",
                           "[virtual_geometry_list]"};
    // Each header must appear after the previous one. Starting from 0 also requires the first
    // header to follow the file's opening header.
    size_t previous = 0;
    for (const char* member : order) {
        const size_t at = text.find(member);
        ASSERT_NE(at, std::string::npos) << member;
        EXPECT_GT(at, previous) << member;
        previous = at;
    }
    // No "element" anywhere means every list was written empty.
    EXPECT_EQ(text.find("element"), std::string::npos);

    // The target is pre-filled with a material and a geometry, so the zero counts show that
    // loading an empty list clears it rather than leaving the old elements.
    tmxglscene loaded;
    loaded.material_list.AddDefault();
    loaded.geometry_list.AddDefault();
    ASSERT_TRUE(LoadBytes(text, TmObjectRef(loaded)));
    EXPECT_EQ(loaded.material_list.Count(), 0u);
    EXPECT_EQ(loaded.geometry_list.Count(), 0u);
    EXPECT_EQ(loaded.reference_geometry_list.Count(), 0u);
    EXPECT_EQ(loaded.virtual_geometry_list.Count(), 0u);
}

// A hand-written scene whose geometry has no "id" and whose records carry "bounds" members that no type
// registers: the id keeps its default and every bounds stays reset.
constexpr std::string_view kSceneWithoutIdAndWithBounds = R"(<[file][][]
<[tmxglscene][][]
    <[pointer_list_tmxglgeometry][geometry_list][]
        <[tmxglgeometry][element][0]
            <[string8u][name][hangar]>
            <[vector3_float64][bounds][1 2 3]>
            <[tmxglmesh][mesh_collision][]
                <[float64][bounds][5]>
                <[list_vector3_float32][point_list][(0 0 0) (1 0 0) (0 1 0) ]>
                <[list_uint32][face_indices_list][0 1 2 ]>
            >
            <[list_tmxglpatch][patch_list][]
                <[tmxglpatch][element][0]
                    <[float64][bounds][7]>
                    <[int32][vf_size][3]>
                >
            >
        >
    >
>
>
)";

// The "id" member is absent, so it keeps -1. The unregistered "bounds" members are passed over
// without failing the load, and the members after them are still read.
TEST(XglRecords, GeometryWithoutIdReadsAsMinusOneAndBoundsStayReset) {
    tmxglscene scene;
    ASSERT_TRUE(LoadBytes(kSceneWithoutIdAndWithBounds, TmObjectRef(scene)));
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    const tmxglgeometry& geometry = scene.geometry_list[0];
    EXPECT_EQ(geometry.id, -1);
    EXPECT_EQ(Str(geometry.name), "hangar");
    EXPECT_TRUE(geometry.bounds.IsEmpty());
    EXPECT_EQ(geometry.mesh_collision.point_list.Count(), 3u);
    EXPECT_EQ(geometry.mesh_collision.face_indices_list.Count(), 3u);
    EXPECT_TRUE(geometry.mesh_collision.bounds.IsEmpty());
    ASSERT_EQ(geometry.patch_list.Count(), 1u);
    EXPECT_EQ(geometry.patch_list[0].vf_size, 3);
    EXPECT_TRUE(geometry.patch_list[0].bounds.IsEmpty());
}

// A scene with every stored member set: two geometries (one with a collision mesh and a patch with
// triangles and strips), a material with a slot bound to a clamped texture and one without a texture, two
// uniforms (the first with five values, past its inline room), a reference and a virtual geometry. Bounds
// are set too, to show that they are not written.
void FillScene(tmxglscene& scene, const tmtexture_handle& clamped) {
    // AddDefault returns a pointer to the new, default-built element.
    tmxglmaterial& material = *scene.material_list.AddDefault();
    material.name = S8("asphalt");
    material.shader_hint = S8("terrain_decal");
    // The texture was cached with clamp_s 1 and uv scale 2.5. Those values, not the pair's own
    // repeat_s and uvscaling, are what the round trip reads back.
    tm_tmtexture_index_pair& with_texture = material.texture_list.Add(
        tm_tmtexture_index_pair::InitWithTexture(tmtexture_slot::FindByHash("diffuse"_tmhash, 2), clamped));
    with_texture.repeat_s = true;  // the texture's clamp_s wins when written
    // This slot has only a 16-bit texture name and no texture handle.
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("normal", S16("asphalt_nrm"), true));
    material.texture_list.Last().uvscaling = 0.25f;
    tm_shader_fixed_uniform uniform;
    uniform.uniform_name = S8("tint");
    // Five values exceed the value list's inline room of four.
    for (float v : {0.5f, 0.25f, 1.0f, 2.0f, 4.0f}) uniform.value_list.Add(v);
    material.AddUniform(std::move(uniform));
    tm_shader_fixed_uniform second;
    second.uniform_name = S8("gloss");
    second.value_list.Add(0.75f);
    material.AddUniform(std::move(second));

    tmxglgeometry& geometry = *scene.geometry_list.AddDefault();
    geometry.id = 7;
    geometry.name = S8("terminal");
    geometry.tag = S8("type_building");
    // The entries run from -1.25 in steps of 0.5; for example, entry 3 is 0.5*3-1.25 = 0.25, which
    // the round trip checks.
    for (int i = 0; i < 16; ++i) geometry.matrix.m[i] = 0.5 * i - 1.25;
    geometry.bounds.radius = 3;
    geometry.mesh_collision.point_list.Add({1.5f, -2.0f, 0.25f});
    geometry.mesh_collision.point_list.Add({0, 4.0f, 8.0f});
    geometry.mesh_collision.point_list.Add({-1, 0, 2});
    for (uint32 i : {0u, 1u, 2u}) geometry.mesh_collision.face_indices_list.Add(i);
    tmxglpatch& patch = geometry.patch_list.Emplace(S8("walls"));
    patch.num_faces = 1;
    patch.material_id = 0;
    // The sizes of slot 0 (3 at offset 0) and slot 2 (2 at offset 3) add up to 5. The 15 values
    // below are three groups of 5 for the indices 0, 1 and 2.
    patch.vf_size = 5;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    patch.vertex_attrib_size[2] = 2;
    patch.vertex_attrib_offset[2] = 3;
    for (int i = 0; i < 15; ++i) patch.vertices.Add(0.125f * i);
    for (uint32 i : {0u, 1u, 2u}) patch.index_list.Add(i);
    // kStripRestart splits the list into two strips, 0 1 2 and 2 1 0. The round trip checks that
    // it survives at index 3.
    for (uint32 i : {0u, 1u, 2u, tmxglpatch::kStripRestart, 2u, 1u, 0u}) patch.strip_index_list.Add(i);
    patch.bounds.radius = 1;

    tmxglgeometry& other = *scene.geometry_list.AddDefault();
    other.id = 8;
    other.name = S8("tower");

    // The target is a raw pointer to the geometry just filled in. The ref_id 7 and ref_name repeat
    // that geometry's id and name, which are what the file stores.
    scene.reference_geometry_list.Emplace(S8("terminal_copy"), geometry.matrix, &geometry, 7, S8("terminal"));
    tmxglgeometry_virtual& marker = *scene.virtual_geometry_list.AddDefault();
    marker.name = S8("tower_view");
    marker.tag = S8("view");
    marker.matrix.m[12] = 100.5;
    marker.matrix.m[13] = -20.25;
    marker.matrix.m[14] = 30;
}

// The scene holds the only use of the cached texture made inside the block, so the cache count
// must return to this value once the scene is gone.
TEST(XglRecords, FullSceneRoundTripsThroughEveryFormIdentically) {
    const uint64 cached_before = tmtexture_cache::Count();
    {
        tmxglscene scene;
        // The arguments are clamp_s 1, clamp_t 0 and uv scale 2.5.
        FillScene(scene, CachedTexture("textures/asphalt.ttx", 1, 0, 2.5f));
        const std::string text = TextForm(TmObjectRef(scene));
        // No "bounds" anywhere shows that bounds are never written, even though FillScene set two
        // of them.
        EXPECT_EQ(text.find("bounds"), std::string::npos);
        EXPECT_NE(text.find("<[bool][repeat_s][false]>"), std::string::npos);
        EXPECT_NE(text.find("<[float32][uvscaling][2.5]>"), std::string::npos);

        tmxglscene from_text;
        ASSERT_TRUE(LoadBytes(text, TmObjectRef(from_text)));
        tmxglscene from_binary;
        // Each form is read from the result of the previous one: text, binary, a file saved with
        // 1, then a file saved with 2. A value lost at any step makes the final text differ.
        ASSERT_TRUE(LoadBytes(BinaryForm(TmObjectRef(from_text)), TmObjectRef(from_binary)));
        scratch_folder scratch;
        tm2file file;
        ASSERT_TRUE(file.SaveFile(scratch.File("scene.tmb"), TmObjectRef(from_binary), 1, 3));
        tmxglscene from_lzham;
        ASSERT_TRUE(file.LoadFile(scratch.File("scene.tmb"), TmObjectRef(from_lzham)));
        ASSERT_TRUE(file.SaveFile(scratch.File("scene_deflate.tmb"), TmObjectRef(from_lzham), 2, 3));
        tmxglscene from_deflate;
        ASSERT_TRUE(file.LoadFile(scratch.File("scene_deflate.tmb"), TmObjectRef(from_deflate)));

        // After four conversions the text must match the first text byte for byte.
        EXPECT_EQ(TextForm(TmObjectRef(from_deflate)), text);
        ASSERT_EQ(from_deflate.geometry_list.Count(), 2u);
        const tmxglpatch& patch = from_deflate.geometry_list[0].patch_list[0];
        EXPECT_EQ(patch.vertex_attrib_offset[2], 3);
        EXPECT_EQ(patch.vertex_attrib_offset[1], -1);
        EXPECT_EQ(patch.strip_index_list[3], tmxglpatch::kStripRestart);
        EXPECT_TRUE(patch.bounds.IsEmpty());
        EXPECT_EQ(from_deflate.geometry_list[0].matrix.m[3], 0.25);
        const tmxglmaterial& material = from_deflate.material_list[0];
        ASSERT_EQ(material.texture_list.Count(), 2u);
        // Loading gives no texture handle back; only the name is left, "asphalt" from
        // "textures/asphalt.ttx".
        EXPECT_TRUE(material.texture_list[0].texture.IsEmpty());
        EXPECT_EQ(Str(material.texture_list[0].texture_name), "asphalt");
        EXPECT_FALSE(material.texture_list[0].repeat_s);
        EXPECT_EQ(material.texture_list[0].uvscaling, 2.5f);
        EXPECT_EQ(material.texture_list[1].slot, tmtexture_slot::FindByNumber(15));
        ASSERT_EQ(material.uniform_list.Count(), 2u);
        EXPECT_EQ(material.uniform_list[0].value_list.Count(), 5u);
        EXPECT_EQ(material.uniform_list[0].value_list[4], 4.0f);
        const tmxglgeometry_reference& reference = from_deflate.reference_geometry_list[0];
        EXPECT_EQ(reference.ref_id, 7);
        EXPECT_EQ(reference.target, nullptr);  // targets are set by the scene loader
    }
    EXPECT_EQ(tmtexture_cache::Count(), cached_before);
}

// Each GetMaterial call must return null for a negative id or an id at or past the count,
// including the largest int32. The const overload must return the same pointer as the non-const
// one.
TEST(XglRecords, GetMaterialIsRangeChecked) {
    tmxglscene scene;
    scene.material_list.AddDefault()->name = S8("first");
    scene.material_list.AddDefault()->name = S8("second");
    struct Case {
        int32 material_id;
        const char* name;  // null: no material
    };
    const Case cases[] = {{-1, nullptr}, {-7, nullptr}, {0, "first"},
                          {1, "second"}, {2, nullptr},  {2147483647, nullptr}};
    // A const view of the same scene, used to call the const overload.
    const tmxglscene& const_scene = scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material_id);
        const tmxglmaterial* material = scene.GetMaterial(c.material_id);
        EXPECT_EQ(const_scene.GetMaterial(c.material_id), material);
        if (!c.name) {
            EXPECT_EQ(material, nullptr);
        } else {
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(Str(material->name), c.name);
        }
    }
}

// The reference stores a raw pointer into geometry_list. That pointer stays valid only because
// moving and swapping scenes keep every geometry at its address.
TEST(XglRecords, SceneMovesAndSwapsKeepGeometryAddresses) {
    tmxglscene scene;
    tmxglgeometry* geometry = scene.geometry_list.AddDefault();
    scene.reference_geometry_list.Emplace(S8("again"), matrix4_float64(), geometry, 0, S8(""));
    scene.material_list.AddDefault();

    tmxglscene moved(std::move(scene));
    // The moved-from scene is left with an empty geometry list.
    EXPECT_EQ(scene.geometry_list.Count(), 0u);
    ASSERT_EQ(moved.geometry_list.Count(), 1u);
    EXPECT_EQ(&moved.geometry_list[0], geometry);
    EXPECT_EQ(moved.reference_geometry_list[0].target, geometry);

    tmxglscene other;
    other.virtual_geometry_list.AddDefault();
    // Swap exchanges all four lists; the geometry and the reference that points at it move to
    // other together.
    moved.Swap(other);
    EXPECT_EQ(moved.geometry_list.Count(), 0u);
    EXPECT_EQ(moved.material_list.Count(), 0u);
    EXPECT_EQ(moved.virtual_geometry_list.Count(), 1u);
    EXPECT_EQ(&other.geometry_list[0], geometry);
    EXPECT_EQ(other.material_list.Count(), 1u);
    EXPECT_EQ(other.reference_geometry_list[0].target, geometry);
}

TEST(XglRecords, GeometryTakesOverThePatchLists) {
    tmlist<tmxglpatch> patches;
    patches.Emplace(S8("a"));
    patches.Emplace(S8("b"));
    matrix4_float64 matrix;
    matrix.m[12] = 5;
    // The constructor takes the patch list by move, leaving the caller's list empty, and sets the
    // id to -1 and the tag to empty.
    tmxglgeometry geometry(S8("shed"), matrix, std::move(patches));
    EXPECT_EQ(patches.Count(), 0u);
    EXPECT_EQ(geometry.id, -1);
    EXPECT_EQ(Str(geometry.name), "shed");
    EXPECT_TRUE(geometry.tag.IsEmpty());
    EXPECT_EQ(geometry.matrix.m[12], 5.0);
    ASSERT_EQ(geometry.patch_list.Count(), 2u);
    EXPECT_EQ(Str(geometry.patch_list[1].name), "b");

    tmlist<tmxglpatch> replacement;
    replacement.Emplace(S8("c"));
    // SetPatchList replaces the list by move; the old patches "a" and "b" are dropped.
    geometry.SetPatchList(std::move(replacement));
    EXPECT_EQ(replacement.Count(), 0u);
    ASSERT_EQ(geometry.patch_list.Count(), 1u);
    EXPECT_EQ(Str(geometry.patch_list[0].name), "c");

    tmxglpatch& patch = geometry.patch_list[0];
    patch.index_list.Add(1);
    patch.strip_index_list.Add(1);
    // FreeIndexList releases the index list's storage, so its capacity drops to 0, and it leaves
    // the strip list as it was.
    patch.FreeIndexList();
    EXPECT_EQ(patch.index_list.Count(), 0u);
    EXPECT_EQ(patch.index_list.Capacity(), 0u);
    EXPECT_EQ(patch.strip_index_list.Count(), 1u);
}

TEST(XglRecords, Mesh2dMovesLeaveTheSourceWithResetBounds) {
    tmmesh2d source;
    source.points.Add({1, 2});
    source.indices.Add(0);
    source.bounds.radius = 4;
    source.bounds.min = {1, 2};

    // The move takes the lists and bounds and resets the source's bounds to the empty box.
    tmmesh2d taken(std::move(source));
    EXPECT_EQ(taken.points.Count(), 1u);
    EXPECT_EQ(taken.bounds.radius, 4.0);
    EXPECT_EQ(source.points.Count(), 0u);
    EXPECT_EQ(source.indices.Count(), 0u);
    EXPECT_TRUE(source.bounds.IsEmpty());
    EXPECT_EQ(source.bounds.min.x, 1.7976931348623157e308);

    // Move-assignment exchanges the lists: the source gets the target's old ones.
    tmmesh2d target;
    target.points.Add({7, 7});
    target.points.Add({8, 8});
    target = std::move(taken);
    EXPECT_EQ(target.points.Count(), 1u);
    EXPECT_EQ(target.bounds.radius, 4.0);
    // The two points that target held before the assignment now belong to taken, and taken's
    // bounds are reset.
    EXPECT_EQ(taken.points.Count(), 2u);
    EXPECT_TRUE(taken.bounds.IsEmpty());
}

TEST(XglRecords, MeshDataInitMoveTakesTheListsAndInitCopyCopiesThem) {
    tmxglvertex_format format;
    format.count = 2;
    format.words[1] = 0x0C030501;
    format.vertex_size = 24;
    tmlist<float32> vertices;
    vertices.Add(1.0f);
    tmlist<uint32> indices;
    indices.Add(0);

    // InitCopy leaves the caller's lists in place; InitMove, below, empties them.
    const tmxglmesh_data copied =
        tmxglmesh_data::InitCopy(S8("ground"), S8("grass"), S8("terrain"), format, vertices, indices, true);
    EXPECT_EQ(vertices.Count(), 1u);
    EXPECT_EQ(copied.vertices.Count(), 1u);
    EXPECT_TRUE(copied.optimise);

    const tmxglmesh_data moved = tmxglmesh_data::InitMove(S8("ground"), S8("grass"), S8("terrain"), format,
                                                          std::move(vertices), std::move(indices), false);
    EXPECT_EQ(vertices.Count(), 0u);
    EXPECT_EQ(indices.Count(), 0u);
    // Both ways of building must give the same names, format and data, and no textures or
    // uniforms.
    for (const tmxglmesh_data* data : {&copied, &moved}) {
        EXPECT_EQ(Str(data->name), "ground");
        EXPECT_EQ(Str(data->material_name), "grass");
        EXPECT_EQ(Str(data->shader_hint), "terrain");
        EXPECT_EQ(data->format.count, 2u);
        EXPECT_EQ(data->format.words[1], 0x0C030501u);
        EXPECT_EQ(data->format.vertex_size, 24u);
        EXPECT_EQ(data->vertices[0], 1.0f);
        EXPECT_EQ(data->indices.Count(), 1u);
        EXPECT_EQ(data->textures.Count(), 0u);
        EXPECT_EQ(data->uniforms.Count(), 0u);
    }
    EXPECT_FALSE(moved.optimise);
}

}  // namespace
