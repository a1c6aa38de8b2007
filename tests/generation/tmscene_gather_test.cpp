// Gathering small scenes: the same result as merging them one by one, with the lists grown ahead.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generation/tmscene_gather.h"
#include "planar/tmshape_append.h"
#include "planar/tmvertex_append.h"

namespace {

// A scene of one triangle geometry (with the given id) on a material of its own, and a placed part.
tmxglscene Part(int k, int32 id) {
    tmxglscene scene;
    tmlist<tmxglmesh_data> inputs;
    tmxglmesh_data& input = inputs.Emplace();
    input.name = tmstring8::InitFromCString(("patch_" + std::to_string(k)).c_str());
    // k % 3 gives only three material names, mat_0 to mat_2, over the forty parts, so every merge
    // after the third brings a material name the target already holds.
    input.material_name = tmstring8::InitFromCString(("mat_" + std::to_string(k % 3)).c_str());
    input.shader_hint = tmstring8::InitFromCString(k % 3 == 0 ? "a" : k % 3 == 1 ? "b" : "c");
    input.format = PlainVertexFormat();
    AppendVertex({0, 0, 0}, {0, 0, 1}, {0, 0}, input.vertices);
    AppendVertex({1, 0, 0}, {0, 0, 1}, {1, 0}, input.vertices);
    AppendVertex({0, 1, 0}, {0, 0, 1}, {0, 1}, input.vertices);
    AppendTriangleIndices(0, 1, 2, input.indices);
    // The id is set on the geometry AddGeometry returns, so each part's one geometry carries the
    // id under test.
    scene
        .AddGeometry(tmstring8::InitFromCString(("g_" + std::to_string(k)).c_str()),
                     matrix4_float64::Identity(), inputs, false)
        ->id = id;
    // A virtual geometry with only a name, so the merge of the virtual list is checked as well.
    tmxglgeometry_virtual placed;
    placed.name = tmstring8::InitFromCString(("v_" + std::to_string(k)).c_str());
    scene.AddVirtualGeometry(placed);
    return scene;
}

// Lists in scene order, compared with the defaulted ==, so a different order or numbering counts
// as a difference.
struct summary {
    std::vector<std::string> geometries, virtuals, materials;
    std::vector<int32> ids, material_ids;
    bool operator==(const summary&) const = default;
};

summary Summarise(const tmxglscene& scene) {
    summary s;
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        s.geometries.push_back(std::string(scene.geometry_list[g].name.View()));
        s.ids.push_back(scene.geometry_list[g].id);
        // The patches' material ids are kept as well as the names, so renumbering on merge is
        // compared too.
        for (const tmxglpatch& p : scene.geometry_list[g].patch_list) s.material_ids.push_back(p.material_id);
    }
    for (const tmxglgeometry_virtual& v : scene.virtual_geometry_list)
        s.virtuals.push_back(std::string(v.name.View()));
    for (const tmxglmaterial& m : scene.material_list) s.materials.push_back(std::string(m.name.View()));
    return s;
}

TEST(SceneGather, GatheringGivesWhatMergingGivesAndGrowsTheListsAhead) {
    // Each id is given to every geometry of a run, covering a negative, a zero and a positive id.
    for (const int32 id : {-1, 0, 7}) {
        tmxglscene merged, gathered;
        for (int k = 0; k < 40; ++k) {
            tmxglscene a = Part(k, id);
            // Two equal copies, since MergeGrowing is expected to leave its source with empty
            // geometry and material lists.
            tmxglscene b = Part(k, id);
            ASSERT_TRUE(merged.Merge(a));
            ASSERT_TRUE(MergeGrowing(gathered, b));
            EXPECT_EQ(b.geometry_list.Count(), 0u);
            EXPECT_EQ(b.material_list.Count(), 0u);
        }
        EXPECT_EQ(Summarise(gathered), Summarise(merged)) << id;
        // Grown by half again at a time, not to the exact count on every merge.
        EXPECT_GT(gathered.material_list.Capacity(), gathered.material_list.Count()) << id;
        // Geometry g came from Part(g), so its first patch must resolve to mat_(g % 3) in the
        // gathered list; for example geometry 4 resolves to mat_1.
        for (uint64_t g = 0; g < gathered.geometry_list.Count(); ++g) {
            const tmxglmaterial* m =
                gathered.GetMaterial(gathered.geometry_list[g].patch_list[0].material_id);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(std::string(m->name.View()), "mat_" + std::to_string(g % 3));
        }
    }
}

}  // namespace
