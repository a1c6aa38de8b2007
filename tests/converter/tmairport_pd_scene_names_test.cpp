// The light and plant dummy grammars: what a name must look like, the colour words and fields, the
// intensity and flashing, plant types, species and sizes, and fields cut off by the end of the name.
#include <gtest/gtest.h>

#include <string>

#include "converter/tmairport_pd_scene_names.h"

namespace {

TEST(LightDummyName, ColourIntensityAndFlashingFollowTheName) {
    struct Case {
        const char* name;
        vector3_float32 colour;
        float intensity;
        float flashing;
    };
    const vector3_float32 white{1, 1, 1};
    const vector3_float32 orange{0.9058824f, 0.5960785f, 0.1647059f};
    const Case cases[] = {
        {"light_dummy", white, 1, 0},
        {"light_red_dummy", {1, 0, 0}, 1, 0},
        {"light_RED_dummy", {1, 0, 0}, 1, 0},
        {"light_yellow_dummy", {1, 1, 0}, 1, 0},
        {"light_green_dummy", {0, 1, 0}, 1, 0},
        {"light_red_blue_dummy", {0, 0, 1}, 1, 0},  // the later word of the list wins
        {"light_blue_red_dummy", {0, 0, 1}, 1, 0},  // whatever the order in the name
        {"light_orange_green_dummy", orange, 1, 0},
        {"light_cff8000_dummy", {1, 128 * 0.003921569f, 0}, 1, 0},
        {"light_red_c00ff00_dummy", {0, 1, 0}, 1, 0},  // the explicit colour replaces the word
        {"light_cff8000x_dummy", white, 1, 0},         // no "_" after the six digits
        {"light_c12_dummy", white, 1, 0},              // no "_" eight characters after "_c"
        {"light_czzzzzz_dummy", {0, 0, 0}, 1, 0},      // no hexadecimal digits: 0
        {"light_intensity200_dummy", white, 100, 0},
        {"light_intensity0.0_dummy", white, 0.01f, 0},
        {"light_intensity5_dummy", white, 5, 0},
        {"light_intensity-4_dummy", white, 0.01f, 0},
        {"light_intensitynan_dummy", white, 0.01f, 0},
        {"light_intensityinf_dummy", white, 100, 0},
        {"light_flash3_intensity5_dummy", white, 10, 3},
        {"light_intensity5_flash7_dummy", white, 10, 7},
        {"light_flashx_dummy", white, 10, 0},
        {"light_blue_flash_dummy", {0, 0, 1}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tmairport_pd_light_dummy result = ParseLightDummyName(c.name, {8.5, 47.4}, 431.5);
        ASSERT_TRUE(result.valid);
        const tm_airport_pd_light& light = result.light;
        EXPECT_FLOAT_EQ(light.color.x, c.colour.x);
        EXPECT_FLOAT_EQ(light.color.y, c.colour.y);
        EXPECT_FLOAT_EQ(light.color.z, c.colour.z);
        EXPECT_FLOAT_EQ(light.intensity, c.intensity);
        EXPECT_EQ(light.flashing.x, c.flashing);
        EXPECT_EQ(light.flashing.y, 0);
        EXPECT_EQ(light.flashing.z, 1);
        EXPECT_EQ(light.flashing.w, 0);
        EXPECT_EQ(light.position.x, 8.5);
        EXPECT_EQ(light.position.y, 47.4);
        EXPECT_EQ(light.position.z, 431.5);
        EXPECT_EQ(light.direction1.x, 0);
        EXPECT_EQ(light.direction1.z, 0);
        EXPECT_EQ(light.direction1_falloff.x, -2);
        EXPECT_EQ(light.direction1_falloff.y, -1);
        EXPECT_EQ(light.direction2_falloff.x, -2);
        EXPECT_EQ(light.group_index, 0u);
    }
}

TEST(LightDummyName, NamesThatAreNoLightDummies) {
    for (const char* name : {"", "light_", "_dummy", "light_DUMMY", "LIGHT_red_dummy", "light_red_dummy_",
                             "xlight_red_dummy", "lamp_dummy", "light_red_dummy.001"}) {
        const tmairport_pd_light_dummy result = ParseLightDummyName(name, {1, 2}, 3);
        EXPECT_FALSE(result.valid) << name;
        EXPECT_EQ(result.light.intensity, 0) << name;
    }
}

TEST(DummyNames, FieldsCutByTheEndOfTheNameReadNothingPastIt) {
    // Each name is a view into a longer text: the characters after it must not count.
    const std::string light_text = "light_c_dummy_ffffff";
    // "_c" at 5 wants its "_" at 13, one past the name.
    const tmairport_pd_light_dummy light =
        ParseLightDummyName(std::string_view(light_text).substr(0, 13), {}, 0);
    ASSERT_TRUE(light.valid);
    EXPECT_EQ(light.light.color.x, 1);
    EXPECT_EQ(light.light.color.y, 1);
    EXPECT_EQ(light.light.color.z, 1);

    const std::string plant_text = "plant_type_oak_s10000";
    // The size field holds "1" only: 1 cm, clamped to 5 cm (the whole text would give 100 m).
    const tmairport_pd_plant_dummy plant =
        ParsePlantDummyName(std::string_view(plant_text).substr(0, 17), {}, 0);
    ASSERT_TRUE(plant.valid);
    EXPECT_FLOAT_EQ(plant.max_height, 0.0525f);
}

TEST(PlantDummyName, TypeSpeciesAndSizeFollowTheName) {
    struct Case {
        const char* name;
        const char* type;
        const char* species;
        float min_height, max_height;
    };
    const Case cases[] = {
        {"plant_type_fir_tspruce_s01500", "conifer", "spruce", 14.25f, 15.75f},
        {"PLANT_TYPE_FIR_TSPRUCE_S01500", "conifer", "spruce", 14.25f, 15.75f},
        {"plant_type_oak_s2000_tbig", "oak", "big", 0, 0},  // "2000_" is no number
        {"plant_type_palm_virtual", "palm", "", 0, 0},
        {"plant_type_palm_VIRTUAL", "palm", "", 0, 0},
        {"plant_type_birch", "birch", "", 0, 0},
        {"plant_type_", "", "", 0, 0},
        {"plant_type__tx", "", "", 0, 0},  // "_t" opens the rest: no species
        {"plant_type_oak_txx", "oak", "", 0, 0},
        {"plant_type_oak_txxx", "oak", "", 0, 0},
        {"plant_type_oak_txxxx", "oak", "xxxx", 0, 0},
        {"plant_type_oak_t_s00100", "oak", "_s00100", 0.95f,
         1.05f},                                                 // a "_" opening the species does not cut
        {"plant_type_oak_s00001", "oak", "", 0.0475f, 0.0525f},  // clamped to 5 cm
        {"plant_type_oak_s99999", "oak", "", 95, 105},           // clamped to 100 m
        {"plant_type_oak_s-1000", "oak", "", 0.0475f, 0.0525f},
        {"plant_type_oak_s(100)", "oak", "", 0.0475f, 0.0525f},  // a number by its characters, read as 0
        {"plant_type_oak_s1", "oak", "", 0.0475f, 0.0525f},      // cut by the end: "1" is 1 cm
        {"plant_type_oak_s", "oak", "", 0, 0},                   // nothing after it
        {"plant_type_oak_s12.5x", "oak", "", 0, 0},
        {"tree_plant_type_elm_tsmall", "elm", "small", 0, 0},  // the rest follows the first marker
        {"plant_type_verylongtypename_tverylongspecies", "verylongtype", "verylong", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tmairport_pd_plant_dummy result = ParsePlantDummyName(c.name, {350.5, -33.9}, 12.25);
        ASSERT_TRUE(result.valid);
        EXPECT_EQ(result.type.View(), c.type);
        EXPECT_EQ(result.species.View(), c.species);
        EXPECT_FLOAT_EQ(result.min_height, c.min_height);
        EXPECT_FLOAT_EQ(result.max_height, c.max_height);
        EXPECT_EQ(result.position.x, 350.5);
        EXPECT_EQ(result.position.y, -33.9);
        EXPECT_EQ(result.altitude, 12.25f);
    }
}

TEST(PlantDummyName, NamesWithoutTheMarkerAreNoPlants) {
    for (const char* name : {"", "plant_typ_oak", "plant-type_oak", "light_red_dummy", "planttype_oak"}) {
        const tmairport_pd_plant_dummy result = ParsePlantDummyName(name, {1, 2}, 3);
        EXPECT_FALSE(result.valid) << name;
        EXPECT_EQ(result.position.x, 0) << name;
        EXPECT_EQ(result.altitude, 0) << name;
        EXPECT_TRUE(result.type.IsEmpty()) << name;
    }
}

}  // namespace
