// Scene-wide edits: merging scenes (id offsets, material shifts, refusal), collapsing equal materials
// (checked against plain one-by-one removal), virtual geometries and tags.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/xgl/merge_materials_pairwise.h"
#include "tests/xgl/xgl_test_util.h"
#include "xgl/tmxglscene.h"

namespace tmxglscene_merge_test {

namespace {

// A geometry with one patch per material id.
tmxglgeometry* AddGeometry(tmxglscene& scene, int32 id, std::initializer_list<int32> material_ids = {}) {
    // The geometry is named "g" followed by its id. It gets one patch for each listed material id,
    // in order.
    tmxglgeometry* geometry = scene.geometry_list.AddDefault();
    geometry->id = id;
    geometry->name = S8("g" + std::to_string(id));
    for (const int32 material_id : material_ids) geometry->patch_list.AddDefault()->material_id = material_id;
    return geometry;
}
tmxglmaterial& AddMaterial(tmxglscene& scene, const char* name, const char* hint = "ground") {
    tmxglmaterial& material = *scene.material_list.AddDefault();
    material.name = S8(name);
    material.shader_hint = S8(hint);
    return material;
}
// Ids are collected geometry by geometry and patch by patch, so a change in order shows up as a
// mismatch.
std::vector<int32> MaterialIds(const tmxglscene& scene) {
    std::vector<int32> ids;
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g)
        for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) ids.push_back(patch.material_id);
    return ids;
}
std::vector<std::string> MaterialNames(const tmxglscene& scene) {
    std::vector<std::string> names;
    for (const tmxglmaterial& material : scene.material_list) names.push_back(Str(material.name));
    return names;
}

TEST(XglMerge, IdOffsetGrowsPastTheLargestIdToTheNextRoundThousandAndMore) {
    struct Case {
        int32 largest;
        int32 shifted;
    };
    // Each pair gives the scene's largest geometry id and the id at which the other scene's
    // geometry 0 must land. Every expected value lies above the largest id.
    const Case cases[] = {{0, 1002}, {5, 1012}, {999, 2000}, {1500, 3002}};
    for (const Case& c : cases) {
        tmxglscene scene;
        AddGeometry(scene, -1);
        AddGeometry(scene, c.largest);
        tmxglscene other;
        AddGeometry(other, 0);
        ASSERT_TRUE(scene.Merge(other));
        EXPECT_EQ(scene.geometry_list[2].id, c.shifted) << c.largest;
    }
}

TEST(XglMerge, MovesEverythingInWithShiftedIdsAndMaterials) {
    tmxglscene scene;
    for (int32 id = 0; id < 3; ++id) AddGeometry(scene, id, {id});
    for (const char* name : {"m0", "m1", "m2"}) AddMaterial(scene, name);
    scene.virtual_geometry_list.AddDefault()->name = S8("v0");

    tmxglscene other;
    AddGeometry(other, 0, {0, -1});
    tmxglgeometry* target = AddGeometry(other, 1, {1});
    other.reference_geometry_list.Emplace(S8("again"), matrix4_float64(), target, 1, S8("g1"));
    AddMaterial(other, "o0");
    AddMaterial(other, "o1");
    other.virtual_geometry_list.AddDefault()->name = S8("v1");

    ASSERT_TRUE(scene.Merge(other));
    ASSERT_EQ(scene.geometry_list.Count(), 5u);
    // The other scene's ids 0 and 1 land at 1006 and 1007. Its references follow: ref_id becomes
    // 1007 and target still points at the same moved geometry.
    EXPECT_EQ(scene.geometry_list[3].id, 1006);
    EXPECT_EQ(scene.geometry_list[4].id, 1007);
    EXPECT_EQ(&scene.geometry_list[4], target);  // geometries keep their addresses
    ASSERT_EQ(scene.reference_geometry_list.Count(), 1u);
    EXPECT_EQ(scene.reference_geometry_list[0].ref_id, 1007);
    EXPECT_EQ(scene.reference_geometry_list[0].target, target);
    // The scene already had 3 materials, so the other scene's material ids 0 and 1 become 3 and 4,
    // while -1 stays -1.
    EXPECT_EQ(MaterialIds(scene), (std::vector<int32>{0, 1, 2, 3, -1, 4}));
    EXPECT_EQ(MaterialNames(scene), (std::vector<std::string>{"m0", "m1", "m2", "o0", "o1"}));
    ASSERT_EQ(scene.virtual_geometry_list.Count(), 2u);
    EXPECT_EQ(Str(scene.virtual_geometry_list[1].name), "v1");

    // Merge moves rather than copies, so every list in the other scene is left empty.
    EXPECT_TRUE(other.geometry_list.IsEmpty());
    EXPECT_TRUE(other.material_list.IsEmpty());
    EXPECT_TRUE(other.reference_geometry_list.IsEmpty());
    EXPECT_TRUE(other.virtual_geometry_list.IsEmpty());
}

TEST(XglMerge, IntoAnEmptySceneTakesTheListsUnchanged) {
    tmxglscene scene;
    tmxglscene other;
    tmxglgeometry* g = AddGeometry(other, 7, {1, -1});
    other.reference_geometry_list.Emplace(S8("r"), matrix4_float64(), g, 7, S8("g7"));
    AddMaterial(other, "a");
    AddMaterial(other, "b");
    ASSERT_TRUE(scene.Merge(other));
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    // With nothing in the target scene, neither ids nor material ids are shifted, and the geometry
    // keeps its address.
    EXPECT_EQ(&scene.geometry_list[0], g);
    EXPECT_EQ(g->id, 7);
    EXPECT_EQ(scene.reference_geometry_list[0].ref_id, 7);
    EXPECT_EQ(MaterialIds(scene), (std::vector<int32>{1, -1}));
    EXPECT_EQ(MaterialNames(scene), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(other.geometry_list.IsEmpty() && other.material_list.IsEmpty());
}

// When every geometry in the scene has id -1, there is no largest id to clear, and id 4 and the
// matching ref_id stay unchanged.
TEST(XglMerge, GeometriesWithoutIdsShiftNothing) {
    tmxglscene scene;
    AddGeometry(scene, -1);
    AddGeometry(scene, -1);
    tmxglscene other;
    AddGeometry(other, 4);
    other.reference_geometry_list.AddDefault()->ref_id = 4;
    ASSERT_TRUE(scene.Merge(other));
    EXPECT_EQ(scene.geometry_list[2].id, 4);
    EXPECT_EQ(scene.reference_geometry_list[0].ref_id, 4);
}

TEST(XglMerge, IdsThatWouldPassTheInt32RangeRefuseTheMerge) {
    struct Case {
        const char* name;
        int32 largest;
        int32 other_id;
        int32 ref_id;
    };
    const int32 max = std::numeric_limits<int32>::max();
    // The cases overflow through a geometry id, through a reference id (references count too), or
    // through the scene's largest id already being the maximum, even though the other geometry has
    // id -1.
    const Case cases[] = {
        {"geometry id", 2147480000, 5000, 0},
        {"reference id", 2146000000, 0, 1500000},
        {"largest id itself", max, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmxglscene scene;
        AddGeometry(scene, c.largest, {0});
        AddMaterial(scene, "m");
        tmxglscene other;
        AddGeometry(other, c.other_id, {0});
        other.reference_geometry_list.AddDefault()->ref_id = c.ref_id;
        AddMaterial(other, "o");
        log_capture log;
        EXPECT_FALSE(scene.Merge(other));
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"ERROR:  (merge refused: geometry ids would pass 2147483647)"});
        // A refused merge leaves both scenes as they were: no lists are moved, and the other
        // scene's ids, ref_ids and material ids are not shifted.
        EXPECT_EQ(scene.geometry_list.Count(), 1u);
        EXPECT_EQ(scene.material_list.Count(), 1u);
        ASSERT_EQ(other.geometry_list.Count(), 1u);
        EXPECT_EQ(other.geometry_list[0].id, c.other_id);
        EXPECT_EQ(other.reference_geometry_list[0].ref_id, c.ref_id);
        EXPECT_EQ(MaterialIds(other), std::vector<int32>{0});
    }
    // Landing exactly on the limit still merges.
    tmxglscene scene;
    AddGeometry(scene, 2147000000);
    const int64 offset = 2147001001 + 1;
    tmxglscene other;
    // The other geometry's id is chosen so that adding the offset lands it exactly on the int32
    // maximum.
    AddGeometry(other, static_cast<int32>(max - offset));
    ASSERT_TRUE(scene.Merge(other));
    EXPECT_EQ(scene.geometry_list[1].id, max);
}

TEST(XglMergeMaterials, LaterEqualMaterialsGoToTheFirst) {
    tmxglscene scene;
    AddGeometry(scene, -1, {0, 1, 2, -1, 4});
    AddMaterial(scene, "A");
    AddMaterial(scene, "B", "decal");
    AddMaterial(scene, "A'");
    log_capture log;
    // A and A' differ only in name and still merge, so names are not compared. B differs by its
    // shader hint and stays separate.
    scene.MergeMaterials(true);
    EXPECT_EQ(MaterialNames(scene), (std::vector<std::string>{"A", "B"}));
    // -1 names no material and stays; an id past the list moves down like every id past a removal.
    EXPECT_EQ(MaterialIds(scene), (std::vector<int32>{0, 1, 0, -1, 3}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"merging identicial materials:  geometries=1  "
                                                       "materials=3  merge to a total of 2 materials."});
}

// With a single material nothing runs: no log line appears, and even the out-of-range id 3 is left
// alone.
TEST(XglMergeMaterials, OneMaterialRunsNothing) {
    tmxglscene scene;
    AddGeometry(scene, -1, {0, 3});
    AddMaterial(scene, "only");
    log_capture log;
    scene.MergeMaterials(true);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(MaterialIds(scene), (std::vector<int32>{0, 3}));
}

class XglMergeMaterialsRandom : public ::testing::Test {
protected:
    // The texture cache count must be the same after the test as before, so scenes that hold
    // texture handles must not leave cache entries behind.
    void SetUp() override { cached_before = tmtexture_cache::Count(); }
    void TearDown() override { EXPECT_EQ(tmtexture_cache::Count(), cached_before); }
    uint64 cached_before = 0;
};

// Scenes drawn from small pools so that equal materials are common, with signed zeros and NaN uniform
// values (NaN compares equal to every value), loaded and unloaded slots, and patch ids of every kind.
void RandomScene(std::mt19937& rng, const std::vector<tmtexture_handle>& textures, tmxglscene& scene) {
    const float values[] = {0.0f, -0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()};
    const char* hints[] = {"ground", "decal"};
    const char* names[] = {"asphalt", "grass"};
    const char* index_names[] = {"diffuse", "normal"};
    // Between 0 and 39 materials are made. Patch ids later come from rng() % (count + 3) - 1,
    // giving -1, every valid id, and up to two ids past the end. With count 0, for example, the
    // ids are -1, 0 and 1.
    const uint32 count = rng() % 40;
    for (uint32 i = 0; i < count; ++i) {
        tmxglmaterial& material = AddMaterial(scene, ("m" + std::to_string(i)).c_str(), hints[rng() % 2]);
        const uint32 uniforms = rng() % 2;
        for (uint32 u = 0; u < uniforms; ++u) {
            tm_shader_fixed_uniform& uniform = *material.uniform_list.AddDefault();
            uniform.uniform_name = S8("colour");
            const uint32 n = 1 + rng() % 2;
            // NaN (index 3) can be picked only when the inner draw selects 4 values. Otherwise
            // values come from the two zeros and 1.
            for (uint32 k = 0; k < n; ++k) uniform.value_list.Add(values[rng() % (rng() % 8 == 0 ? 4 : 3)]);
        }
        const uint32 slots = rng() % 3;
        for (uint32 s = 0; s < slots; ++s) {
            const char* index_name = index_names[rng() % 2];
            // About one slot in three holds a loaded texture handle. The rest name a texture by
            // index name with one of two names and a 0 or 1 flag.
            if (rng() % 3 == 0) {
                material.texture_list.Add(tm_tmtexture_index_pair::InitWithTexture(
                    tmtexture_slot::FindByHash(TmHash(index_name), 2), textures[rng() % textures.size()]));
            } else {
                material.texture_list.Add(
                    tm_tmtexture_index_pair::InitByIndexName(index_name, S16(names[rng() % 2]), rng() % 2));
            }
        }
    }
    const uint32 geometries = 1 + rng() % 3;
    for (uint32 g = 0; g < geometries; ++g) {
        tmxglgeometry* geometry = AddGeometry(scene, -1);
        const uint32 patches = rng() % 6;
        for (uint32 p = 0; p < patches; ++p) {
            geometry->patch_list.AddDefault()->material_id = static_cast<int32>(rng() % (count + 3)) - 1;
        }
    }
}

TEST_F(XglMergeMaterialsRandom, EqualsOneByOneRemovalOnRandomScenes) {
    // The pool holds the same file loaded twice with a different second argument, an equal file
    // name in another folder, and a different file with extra arguments. These handles test which
    // texture differences make materials unequal.
    const std::vector<tmtexture_handle> textures = {
        CachedTexture("a/asphalt.ttx"), CachedTexture("a/asphalt.ttx", 1), CachedTexture("b/asphalt.ttx"),
        CachedTexture("b/grass.ttx", 0, 0, 2.0f)};
    for (uint32 seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        tmxglscene merged;
        RandomScene(rng, textures, merged);
        // A second generator with the same seed builds an identical scene. That copy goes through
        // the reference one-by-one removal, and the two results must match in names and patch ids.
        std::mt19937 same(seed);
        tmxglscene expected;
        RandomScene(same, textures, expected);
        merged.MergeMaterials(false);
        MergeMaterialsPairwise(expected);
        ASSERT_EQ(MaterialNames(merged), MaterialNames(expected));
        ASSERT_EQ(MaterialIds(merged), MaterialIds(expected));
    }
}

TEST(XglSceneEdits, TagsReachGeometriesAndVirtualsOnly) {
    tmxglscene scene;
    AddGeometry(scene, 1);
    tmxglgeometry_virtual v;
    v.name = S8("marker");
    v.matrix.m[12] = 3;
    // AddVirtualGeometry stores its own copy each time: two adds give two entries carrying the
    // name and matrix, while SetTags leaves the caller's v untagged.
    scene.AddVirtualGeometry(v);
    scene.AddVirtualGeometry(v);
    scene.reference_geometry_list.AddDefault()->name = S8("ref");
    scene.SetTags(S8("airport"));
    EXPECT_EQ(Str(scene.geometry_list[0].tag), "airport");
    ASSERT_EQ(scene.virtual_geometry_list.Count(), 2u);
    EXPECT_EQ(Str(scene.virtual_geometry_list[1].tag), "airport");
    EXPECT_EQ(Str(scene.virtual_geometry_list[1].name), "marker");
    EXPECT_EQ(scene.virtual_geometry_list[1].matrix.m[12], 3.0);
    EXPECT_TRUE(v.tag.IsEmpty());
}

}  // namespace

}  // namespace tmxglscene_merge_test
