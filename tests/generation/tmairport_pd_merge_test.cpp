// Completing a placement record from its addendum and its scene file: which lists the addendum adds to
// (deep copies, in order), when its tower is taken, and how a scene file's objects and tower replace the
// airport's custom models and tower.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generation/tmairport_pd_merge.h"
#include "tests/foundation/log_capture.h"

namespace {

tmstring8 S(const char* text) {
    return tmstring8::InitFromCString(text);
}

// A custom model with only its name and type set.
tm_airport_pd_custom_model Model(const char* name, const char* type) {
    tm_airport_pd_custom_model model;
    model.name = S(name);
    model.type = S(type);
    return model;
}

// An airport with one entry in every list and a tower.
tm_airport_pd Airport() {
    tm_airport_pd airport;
    airport.tower_position = {0.15, 0.8};
    airport.tower_height = 20;
    airport.tower_view_height = 18;
    airport.runway_pairs.AddDefault();
    airport.tarmacs.AddDefault();
    airport.lines.AddDefault();
    airport.glider_winches.AddDefault()->name = S("own winch");
    airport.helipads.AddDefault()->name = S("own pad");
    airport.custom_models.Add(Model("own", "object"));
    return airport;
}

// The addendum's tower position {0, 0} is not longer than 0.1. So the airport keeps its tower and
// heights, and the addendum's winch is appended after the airport's own winch.
TEST(MergeAddendum, AddendumWithOnlyAWinchAddsItAndLeavesTheTower) {
    tm_airport_pd airport = Airport();
    tm_airport_pd addendum;
    tm_airport_pd_glider_winch& winch = *addendum.glider_winches.AddDefault();
    winch.name = S("addendum winch");
    winch.position = {0.1501, 0.8001};
    MergeAddendum(airport, addendum);
    ASSERT_EQ(airport.glider_winches.Count(), 2u);
    EXPECT_EQ(airport.glider_winches[0].name.View(), "own winch");
    EXPECT_EQ(airport.glider_winches[1].name.View(), "addendum winch");
    EXPECT_TRUE(airport.glider_winches[1].position == winch.position);
    EXPECT_TRUE(airport.tower_position == (vector2_float64{0.15, 0.8}));
    EXPECT_EQ(airport.tower_height, 20);
    EXPECT_EQ(airport.tower_view_height, 18);
    EXPECT_EQ(airport.helipads.Count(), 1u);
    EXPECT_EQ(airport.custom_models.Count(), 1u);
}

// Taking the tower replaces the position and both heights together. {0.06, 0.08001} has a length
// of about 0.100008, just over 0.1, so it is taken; {0.1, 0} and {0, -0.1} are exactly 0.1 and are
// not.
TEST(MergeAddendum, TowerTakenOnlyWhenItsPositionIsLongerThanATenthOfARadian) {
    struct Case {
        vector2_float64 tower;
        bool taken;
    };
    const Case kCases[] = {
        {{0, 0}, false},    {{0.1, 0}, false},  // exactly 0.1: not longer
        {{0, -0.1}, false}, {{0.06, 0.08001}, true}, {{-0.2, 0.01}, true},
    };
    for (const Case& c : kCases) {
        tm_airport_pd airport = Airport();
        tm_airport_pd addendum;
        addendum.tower_position = c.tower;
        // Heights of 0 show that the heights come with the position rather than being checked on
        // their own.
        addendum.tower_height = 0;  // taken with the position, also when 0
        addendum.tower_view_height = 0;
        MergeAddendum(airport, addendum);
        EXPECT_EQ(airport.tower_position == c.tower, c.taken) << c.tower.x << " " << c.tower.y;
        EXPECT_EQ(airport.tower_height, c.taken ? 0 : 20);
        EXPECT_EQ(airport.tower_view_height, c.taken ? 0 : 18);
    }
}

// Every list in the addendum gets one entry. Only the aerotow, taxisign, helipad, parking, xref,
// plant, jetway and custom-model lists reach the airport; the model keeps its coordinate system,
// position, elevation and override.
TEST(MergeAddendum, ObjectListsAreAppendedAsDeepCopiesAndTheRestIgnored) {
    tm_airport_pd airport = Airport();
    tm_airport_pd addendum;
    addendum.name = tmstring16::InitFromCString("Addendum");
    addendum.icao.Assign("ADDM");
    addendum.runway_pairs.AddDefault();
    addendum.tarmacs.AddDefault();
    addendum.boundaries.AddDefault();
    addendum.lines.AddDefault();
    addendum.airport_lights.AddDefault();
    addendum.lights.AddDefault();
    addendum.jetway_extensions.AddDefault();
    addendum.buildings.AddDefault();
    addendum.carlots.AddDefault();
    addendum.groundtexts.AddDefault();
    addendum.animated_objects.AddDefault();
    addendum.generic_objects.AddDefault();
    tm_airport_pd_glider_aerotow& aerotow = *addendum.glider_aerotows.AddDefault();
    aerotow.waypoints.Add({1, 2});
    aerotow.waypoints.Add({3, 4});
    tm_airport_pd_taxisign& sign = *addendum.taxisigns.AddDefault();
    sign.elements.AddDefault()->value = S("A");
    sign.elements.AddDefault()->value = S("B1");
    addendum.helipads.AddDefault()->name = S("pad");
    addendum.parking_positions.AddDefault()->name = S("gate 1");
    addendum.xrefs.AddDefault()->name = S("tree");
    addendum.plants.AddDefault()->species = S("oak");
    addendum.jetways.AddDefault()->extension_amount = 3;
    tm_airport_pd_custom_model& model = *addendum.custom_models.AddDefault();
    model = Model("terminal_b", "object");
    model.coordinate_system = S("lonlat");
    model.position = {8.5, 47.4};
    model.elevation = 432;
    model.autoheight_override = 1;

    MergeAddendum(airport, addendum);
    // Appended after the airport's own entries.
    EXPECT_EQ(airport.glider_aerotows.Count(), 1u);
    EXPECT_EQ(airport.taxisigns.Count(), 1u);
    ASSERT_EQ(airport.helipads.Count(), 2u);
    EXPECT_EQ(airport.helipads[1].name.View(), "pad");
    EXPECT_EQ(airport.parking_positions.Count(), 1u);
    EXPECT_EQ(airport.xrefs.Count(), 1u);
    EXPECT_EQ(airport.plants.Count(), 1u);
    EXPECT_EQ(airport.jetways.Count(), 1u);
    ASSERT_EQ(airport.custom_models.Count(), 2u);
    const tm_airport_pd_custom_model& copied = airport.custom_models[1];
    EXPECT_EQ(copied.name.View(), "terminal_b");
    EXPECT_EQ(copied.coordinate_system.View(), "lonlat");
    EXPECT_TRUE(copied.position == model.position);
    EXPECT_EQ(copied.elevation, 432);
    EXPECT_EQ(copied.autoheight_override, 1);
    // Deep copies: changing the addendum afterwards leaves the airport alone.
    aerotow.waypoints[0] = {9, 9};
    sign.elements[1].value = S("changed");
    EXPECT_TRUE(airport.glider_aerotows[0].waypoints[0] == (vector2_float64{1, 2}));
    ASSERT_EQ(airport.taxisigns[0].elements.Count(), 2u);
    EXPECT_EQ(airport.taxisigns[0].elements[1].value.View(), "B1");
    // Runways, pavements, lines, lights, buildings, car parks, texts and the identity stay the airport's.
    EXPECT_EQ(airport.runway_pairs.Count(), 1u);
    EXPECT_EQ(airport.tarmacs.Count(), 1u);
    EXPECT_EQ(airport.boundaries.Count(), 0u);
    EXPECT_EQ(airport.lines.Count(), 1u);
    EXPECT_EQ(airport.airport_lights.Count(), 0u);
    EXPECT_EQ(airport.lights.Count(), 0u);
    EXPECT_EQ(airport.jetway_extensions.Count(), 0u);
    EXPECT_EQ(airport.buildings.Count(), 0u);
    EXPECT_EQ(airport.carlots.Count(), 0u);
    EXPECT_EQ(airport.groundtexts.Count(), 0u);
    EXPECT_EQ(airport.animated_objects.Count(), 0u);
    EXPECT_EQ(airport.generic_objects.Count(), 0u);
    EXPECT_TRUE(airport.name.IsEmpty());
    EXPECT_TRUE(airport.icao.IsEmpty());
}

// Appending a list onto itself adds one copy of each original entry, in order, so two entries
// become four. An empty source changes nothing.
TEST(MergeAddendum, AppendRecordListCopiesOntoItself) {
    tmlist<tm_airport_pd_xref> xrefs;
    xrefs.AddDefault()->name = S("a");
    xrefs.AddDefault()->name = S("b");
    AppendRecordList(xrefs, xrefs);
    ASSERT_EQ(xrefs.Count(), 4u);
    EXPECT_EQ(xrefs[2].name.View(), "a");
    EXPECT_EQ(xrefs[3].name.View(), "b");
    tmlist<tm_airport_pd_xref> none;
    AppendRecordList(xrefs, none);
    EXPECT_EQ(xrefs.Count(), 4u);
}

// Sets the object's autoheight_override to 1 so the tests can show that UpdateFromSceneFile does
// not take it.
tmsimulator_scenery_object SceneObject(const char* type, const char* geometry, const char* coordinate_system,
                                       const vector3_float64& position) {
    tmsimulator_scenery_object object;
    object.type = S(type);
    object.geometry = S(geometry);
    object.coordinate_system = S(coordinate_system);
    object.position = position;
    object.autoheight_override = 1;
    return object;
}

// Both existing models are replaced by the two scene objects, in order. The geometry becomes the
// name, an empty coordinate system takes the scene's 'lonlat', z is dropped, the elevation is 0
// and the override is -1. The tower is given in degrees and stored in radians, for example 8.25 ×
// 0.0174533, while the heights stay 20 and 18.
TEST(UpdateFromSceneFile, SceneObjectsReplaceTheCustomModels) {
    tm_airport_pd airport = Airport();
    airport.custom_models.Add(Model("second", "decal"));
    tmsimulator_scenery_place place;
    place.coordinate_system = S("lonlat");
    place.tower_position = {8.25, 46.5};
    place.objects.Add(SceneObject("object", "terminal.tmb", "", {8.2, 46.9, 12}));
    place.objects.Add(SceneObject("ground", "apron.tgi", "web_mercator", {34000, 23000, 0}));

    log_capture log;
    UpdateFromSceneFile(airport, place, tmstring16::InitFromCString("xsaf"),
                        tmfilename::InitFromString8("in/xsaf.tsc"));
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "airport 'xsaf':  updating tap file with information from tsc 'in/xsaf.tsc' -> "
                  "(tower=(8.25 46.50))  (customs=2)"}));
    ASSERT_EQ(airport.custom_models.Count(), 2u);
    struct Case {
        const char* name;
        const char* type;
        const char* coordinate_system;  // empty in the scene: the scene's own
        vector2_float64 position;       // z dropped
    };
    const Case kCases[] = {{"terminal.tmb", "object", "lonlat", {8.2, 46.9}},
                           {"apron.tgi", "ground", "web_mercator", {34000, 23000}}};
    for (uint64_t i = 0; i < 2; ++i) {
        const tm_airport_pd_custom_model& model = airport.custom_models[i];
        EXPECT_EQ(model.name.View(), kCases[i].name);
        EXPECT_EQ(model.type.View(), kCases[i].type);
        EXPECT_EQ(model.coordinate_system.View(), kCases[i].coordinate_system);
        EXPECT_TRUE(model.position == kCases[i].position);
        EXPECT_EQ(model.elevation, 0);
        EXPECT_EQ(model.autoheight_override, -1);  // the object's own override is not taken
    }
    EXPECT_DOUBLE_EQ(airport.tower_position.x, 8.25 * 0.017453292519943295);
    EXPECT_DOUBLE_EQ(airport.tower_position.y, 46.5 * 0.017453292519943295);
    EXPECT_EQ(airport.tower_height, 20);
    EXPECT_EQ(airport.tower_view_height, 18);
}

// With no objects every custom model is removed. The tower is still set and converted from degrees
// to radians, including the negative longitude.
TEST(UpdateFromSceneFile, SceneWithoutObjectsRemovesEveryModelAndSetsTheTower) {
    tm_airport_pd airport = Airport();
    tmsimulator_scenery_place place;
    place.tower_position = {-10, 20};
    log_capture log;
    UpdateFromSceneFile(airport, place, tmstring16::InitFromCString("a"),
                        tmfilename::InitFromString8("a.tsc"));
    EXPECT_EQ(airport.custom_models.Count(), 0u);
    EXPECT_DOUBLE_EQ(airport.tower_position.x, -10 * 0.017453292519943295);
    EXPECT_DOUBLE_EQ(airport.tower_position.y, 20 * 0.017453292519943295);
}

// AddCustomModel returns a reference to the newly appended last entry. That entry has position {0,
// 0}, elevation 0, 'web_mercator', type 'object', an empty name and override -1.
TEST(AddCustomModel, NewModelHasTheDefaults) {
    tm_airport_pd airport;
    airport.custom_models.Add(Model("first", "decal"));
    tm_airport_pd_custom_model& model = airport.AddCustomModel();
    ASSERT_EQ(airport.custom_models.Count(), 2u);
    EXPECT_EQ(&model, &airport.custom_models[1]);
    EXPECT_TRUE(model.position == (vector2_float64{0, 0}));
    EXPECT_EQ(model.elevation, 0);
    EXPECT_EQ(model.coordinate_system.View(), "web_mercator");
    EXPECT_TRUE(model.name.IsEmpty());
    EXPECT_EQ(model.type.View(), "object");
    EXPECT_EQ(model.autoheight_override, -1);
}

}  // namespace
