// The runway material lookup in a ground scene (which textured patch lies under a point, and the material
// name its texture stands for) and the vocabulary of airport light names.

#include <gtest/gtest.h>

#include <string>

#include "converter/tmairport_pd_scene_names.h"
#include "custom_model_test_util.h"
#include "foundation/tmgeodesy.h"
#include "xgl/tmxglscene_convert.h"

namespace tmairport_pd_scene_material_test {

namespace {

using namespace custom_model_test;

constexpr double kRad = kTmPi / 180.0;

// A "lonlat" frame at 8.5 E, 47.4 N: scene points are metres east and north of it.
struct lonlat_frame {
    vector3_float64 reference{8.5 * kRad, 47.4 * kRad, 0};
    tmcoordinate_converter converter;
    vector3_float64 scale{1, 1, 1};

    lonlat_frame() {
        bool swiss = false;
        SelectCoordinateConverter(tmcoordinate_system::lonlat, reference, converter, scale, swiss);
    }
    // Web-mercator units of the scene point (x, y) metres.
    vector2_float64 At(double x, double y) const {
        return LonLatToWebMercator(reference.x + x * scale.x, reference.y + y * scale.y);
    }
    bool Lookup(const tmxglscene& ground, double x, double y, tmstring8& material) const {
        return ParseSceneMaterialName(At(x, y), ground, converter, scale, reference, material);
    }
};

// A ground scene whose geometries each hold one 100 m square patch with the given texture ("" for a
// material without texture), moved east by the given metres.
struct ground_patch {
    const char* texture;
    double east = 0;
};
tmxglscene Ground(std::initializer_list<ground_patch> patches) {
    tmxglscene_impexp model;
    int i = 0;
    for (const ground_patch& p : patches) {
        const std::string name = "g" + std::to_string(i++);
        const int32 material = AddMaterial(model, name, p.texture);
        AddGeometry(model, name, MoveTo({p.east, 0, 0})).patch_list.Add(SquarePatch(100, 0, material));
    }
    for (tmxglgeometry_impexp& geometry : model.geometry_list) {
        for (tmxglpatch_impexp& patch : geometry.patch_list)
            patch.material = model.GetMaterial(patch.material_id);
    }
    return ConvertImpexpToScene(model);
}

TEST(SceneMaterialName, TextureNameOfThePatchUnderThePointGivesTheMaterial) {
    struct Case {
        const char* texture;
        const char* material;  // null: the texture names no material
    };
    const Case cases[] = {
        {"asphalt_runway__typestd__brightness06x", "asphalt_runway__typestd__brightness6"},
        {"asphalt_runway__typeconcrete__brightness07", "asphalt_runway__typeconcrete__brightness7"},
        {"asphalt_runway__typestd__brightness", "asphalt_runway__typestd__brightness0"},  // no number
        {"asphalt_runway__typestd__brightnessxx", "asphalt_runway__typestd__brightness0"},
        {"asphalt_runway__typestd__brightness123", "asphalt_runway__typestd__brightness12"},
        {"grass00_color", "grass00_color"},
        {"grass01_color", "grass01_color"},
        {"grass02_color", nullptr},
        {"asphalt_runway__typestd", nullptr},
        {"asphalt_runway__brightness06", nullptr},
        {"asphalt", nullptr},
    };
    const lonlat_frame frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        const tmxglscene ground = Ground({{c.texture}});
        tmstring8 material = tmstring8::InitFromCString("before");
        EXPECT_EQ(frame.Lookup(ground, 30, 60, material), c.material != nullptr);
        EXPECT_EQ(std::string(material.View()), c.material ? c.material : "before");
    }
}

TEST(SceneMaterialName, OnlyTexturedPatchesUnderThePointTakePart) {
    const lonlat_frame frame;
    // The first patch has no texture, the second names no material, the third is elsewhere: the fourth
    // decides. The geometries' matrices place the patches.
    const tmxglscene ground = Ground({{""},
                                      {"concrete_plain"},
                                      {"asphalt_runway__typea__brightness01", 500},
                                      {"asphalt_runway__typeb__brightness02"}});
    tmstring8 material;
    ASSERT_TRUE(frame.Lookup(ground, 70, 20, material));
    EXPECT_EQ(material.View(), "asphalt_runway__typeb__brightness2");
    ASSERT_TRUE(frame.Lookup(ground, 550, 50, material));
    EXPECT_EQ(material.View(), "asphalt_runway__typea__brightness1");

    // Beside every patch, and in an empty scene, nothing is found and the material stays.
    material = tmstring8::InitFromCString("kept");
    EXPECT_FALSE(frame.Lookup(ground, 300, 50, material));
    EXPECT_FALSE(frame.Lookup(ground, 50, -1, material));
    EXPECT_FALSE(frame.Lookup(Ground({}), 50, 50, material));
    EXPECT_EQ(material.View(), "kept");
}

TEST(SceneMaterialName, EachTriangleCountsByTheEvenOddRule) {
    const lonlat_frame frame;
    const tmxglscene ground = Ground({{"grass01_color"}});
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {1, 99, true},  // upper-left triangle
        {99, 1, true},  // lower-right triangle
        {50, 50.001, true}, {100.5, 50, false}, {-0.5, 50, false}, {50, 100.5, false},
    };
    for (const Case& c : cases) {
        tmstring8 material;
        EXPECT_EQ(frame.Lookup(ground, c.x, c.y, material), c.inside) << c.x << " " << c.y;
    }
}

TEST(SceneAirportLightName, TheVocabularyIsExact) {
    EXPECT_EQ(kSceneAirportLightNames.size(), 14u);
    for (const std::string_view name : kSceneAirportLightNames) {
        EXPECT_TRUE(name.starts_with("al_")) << name;
        EXPECT_TRUE(IsSceneAirportLightName(name)) << name;
        EXPECT_FALSE(IsSceneTaxiwayLightName(name)) << name;
    }
    for (const char* name : {"taxilight", "taxilight01", "al_taxiway_00_light"}) {
        EXPECT_TRUE(IsSceneTaxiwayLightName(name)) << name;
        EXPECT_FALSE(IsSceneAirportLightName(name)) << name;
    }
    for (const char* name : {"AL_RUNWAY_EDGE_LIGHT", "al_runway_edge_light_virtual", "runway_edge_light",
                             "al_runway_edge", "", "Taxilight", "taxilight02", "al_taxiway_02_light"}) {
        EXPECT_FALSE(IsSceneAirportLightName(name)) << name;
        EXPECT_FALSE(IsSceneTaxiwayLightName(name)) << name;
    }
}

}  // namespace

}  // namespace tmairport_pd_scene_material_test
