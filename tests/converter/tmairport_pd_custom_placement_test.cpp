// Custom object models on the earth: coordinate-system codes, dummies placed by the model's origin and
// scales (checked against GeographicLib's LocalCartesian), the tower from a model geometry or an xref, and
// deprecated models.
#include <gtest/gtest.h>
#include <GeographicLib/LocalCartesian.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "converter/tmairport_pd_custom_models.h"
#include "converter/tmairport_pd_custom_placement.h"
#include "custom_model_test_util.h"
#include "foundation/tmmath.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_custom_placement_test {

namespace {

using namespace converter_test;
using namespace custom_model_test;

// Factor from degrees to radians (pi / 180); the lonlat and flat cases and the web Mercator
// formula below feed angles through it.
constexpr double kRadians = 0.017453292519943295;
// Factor from radians to degrees (180 / pi), used to turn the radians from WebMercatorToLonLat
// back into degrees for GeographicLib.
constexpr double kDegrees = 57.29577951308232;

// Collects the scene's virtual geometry names in list order, so the tests can see which virtuals
// survived a conversion and in what order.
std::vector<std::string> VirtualNames(const tmxglscene& scene) {
    std::vector<std::string> names;
    for (const tmxglgeometry_virtual& v : scene.virtual_geometry_list) names.emplace_back(v.name.View());
    return names;
}

// A one-square object model with the given virtual geometries, saved as folder/<name>.tgi.
void SaveObjectModel(const scratch_folder& folder, const std::string& name,
                     const std::vector<std::pair<std::string, vector3_float64>>& virtuals,
                     const std::vector<std::pair<std::string, vector3_float64>>& geometries = {
                         {"body", {}}}) {
    // The model has one material "m", one geometry per entry with a single square patch, and the
    // given virtuals. By default that is one "body" geometry at the origin.
    tmxglscene_impexp model;
    const int32 m = AddMaterial(model, "m", "t");
    for (const auto& [geometry, at] : geometries)
        AddGeometry(model, geometry, MoveTo(at)).patch_list.Add(SquarePatch(1, 0, m));
    for (const auto& [v, at] : virtuals) AddVirtual(model, v, at);
    SaveModel(folder, name + ".tgi", model);
}

// CoordinateSystemFromName must match the names exactly. Case, trailing blanks, empty text and
// near names all fail, and the table expects "flat" to read as the lonlat code.
TEST(CustomPlacement, CoordinateSystemCodesAreReadExactly) {
    struct Case {
        const char* name;
        bool known;
        tmcoordinate_system code;
    };
    const Case cases[] = {
        {"swiss", true, tmcoordinate_system::swiss},
        {"web_mercator", true, tmcoordinate_system::web_mercator},
        {"lonlat", true, tmcoordinate_system::lonlat},
        {"flat", true, tmcoordinate_system::lonlat},
        {"Lonlat", false, tmcoordinate_system::flat},
        {"lonlat ", false, tmcoordinate_system::flat},
        {"", false, tmcoordinate_system::flat},
        {"mercator", false, tmcoordinate_system::flat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from flat shows that a failed lookup writes nothing: the unknown cases expect
        // flat back.
        tmcoordinate_system code = tmcoordinate_system::flat;  // left alone when the name is unknown
        EXPECT_EQ(CoordinateSystemFromName(c.name, code), c.known);
        EXPECT_EQ(code, c.code);
    }
}

// Each case places a dummy at the model origin and one at (10, 20, 0). GeographicLib then measures
// the second from the first on the ellipsoid, which is independent of the converter's own scale
// formulas.
TEST(CustomPlacement, DummyLandsWhereLocalCartesianPutsTheOffsetInEverySystem) {
    // A dummy at (10, 20, 0) of a model lies about 10 m east and 20 m north of the dummy at the model's
    // origin; the scales use a mean earth radius (or the Mercator sphere), so the distances on the
    // ellipsoid differ by a few per mille: 10.03 m east and 20.00 m north at 47.4 degrees.
    struct Case {
        const char* coordinate_system;
        vector2_float64 position;
        double east, north;
        // The swiss case starts from grid metres, so its origin is not pinned to exact degrees.
        // Only the offset between the two dummies is checked there.
        bool exact_origin;  // the origin dummy lies at 8.5, 47.4 degrees
    };
    // Web Mercator position on a grid of 131072 units, with x growing eastward from longitude -180
    // and y shrinking northward from 65536 at the equator. For 8.5 degrees east, x is 65536 * (1 +
    // 8.5 / 180), about 68630.8.
    const vector2_float64 mercator = {
        65536.0 * (1 + 8.5 / 180), 65536.0 - TmLog(TmTan(kTmPi / 4 + 47.4 * kRadians / 2)) * 65536.0 / kTmPi};
    const Case cases[] = {
        {"lonlat", {8.5, 47.4}, 10.03, 20.00, true},
        {"flat", {8.5 * kRadians, 47.4 * kRadians}, 10.03, 20.00, true},
        {"web_mercator", mercator, 10.02, 19.97, true},
        // Swiss grid metres near the grid's origin, where grid north is true north.
        {"swiss", {2600000, 1200000}, 10.0, 20.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate_system);
        const tm_airport_pd_custom_model model = Model("m", "object", c.coordinate_system, c.position, 430);
        cultivation target;
        tmairport_pd_dummy_context context;
        ASSERT_TRUE(InitDummyContext(context, model, target));
        // The first dummy sits at the model origin and gives the reference point. The second is
        // offset by 10 m east and 20 m north in model units.
        for (const vector3_float64 at : {vector3_float64{0, 0, 0}, vector3_float64{10, 20, 0}}) {
            tmxglgeometry_virtual dummy;
            dummy.name = Text8("plant_type_oak");
            dummy.matrix = MoveTo(at);
            ASSERT_TRUE(ConvertVirtualDummy(dummy, context));
        }
        ASSERT_EQ(target.plant_list.Count(), 2u);
        const plant& origin = target.plant_list[0];
        const plant& p = target.plant_list[1];
        // The dummy's z of 0 plus the model altitude of 430 gives the altitude, stored as a float.
        EXPECT_EQ(p.altitude, 430.0f);
        if (c.exact_origin) {
            EXPECT_NEAR(origin.position.x, 8.5, 1e-9);
            EXPECT_NEAR(origin.position.y, 47.4, 1e-9);
        }
        // LocalCartesian takes latitude first, so position.y is latitude and position.x is
        // longitude.
        const GeographicLib::LocalCartesian frame(origin.position.y, origin.position.x, 430);
        double x = 0, y = 0, z = 0;
        frame.Forward(p.position.y, p.position.x, 430, x, y, z);
        // The tolerance is 0.5 percent of each expected distance. That covers rounding of the
        // expected values but not a wrong axis or scale.
        EXPECT_NEAR(x, c.east, 0.005 * c.east);
        EXPECT_NEAR(y, c.north, 0.005 * c.north);
    }
}

// A model at longitude -10 must give a light at 350. Longitudes are wrapped into 0 to 360 degrees
// rather than left negative.
TEST(CustomPlacement, DummyLongitudeRunsFromZeroTo360Degrees) {
    cultivation target;
    tmairport_pd_dummy_context context;
    const tm_airport_pd_custom_model model = Model("m", "object", "lonlat", {-10, 20}, 0);
    ASSERT_TRUE(InitDummyContext(context, model, target));
    tmxglgeometry_virtual dummy;
    dummy.name = Text8("light_red_dummy");
    ASSERT_TRUE(ConvertVirtualDummy(dummy, context));
    ASSERT_EQ(target.light_list.Count(), 1u);
    EXPECT_NEAR(target.light_list[0].position.x, 350.0, 1e-9);
    EXPECT_NEAR(target.light_list[0].position.y, 20.0, 1e-9);
}

// The four virtuals are plant, door, light, window. Removing index 0 moves window there, giving
// window, door, light. The light, now last, is simply dropped, which leaves window, door and a
// count of 2.
TEST(CustomPlacement, ConvertedDummiesLeaveTheListTheLastMovingIntoTheirPlace) {
    cultivation target;
    tmairport_pd_dummy_context context;
    const tm_airport_pd_custom_model model = Model("m", "object", "lonlat", {8.5, 47.4}, 400);
    ASSERT_TRUE(InitDummyContext(context, model, target));
    tmxglscene scene;
    for (const char* name : {"plant_type_fir_tspruce_s01500", "door", "light_blue_dummy", "window"}) {
        tmxglgeometry_virtual v;
        v.name = Text8(name);
        v.matrix = MoveTo({1, 2, 3});
        scene.AddVirtualGeometry(v);
    }
    EXPECT_EQ(ConvertVirtualDummies(scene.virtual_geometry_list, context), 2u);
    EXPECT_EQ(VirtualNames(scene), (std::vector<std::string>{"window", "door"}));
    ASSERT_EQ(target.plant_list.Count(), 1u);
    EXPECT_EQ(target.plant_list[0].group.View(), "conifer");
    EXPECT_EQ(target.plant_list[0].species.View(), "spruce");
    // 14.25 and 15.75 are 0.95 and 1.05 times 15.
    EXPECT_EQ(target.plant_list[0].height_range.x, 14.25f);
    EXPECT_EQ(target.plant_list[0].height_range.y, 15.75f);
    // Model altitude 400 plus the dummy's z of 3.
    EXPECT_EQ(target.plant_list[0].altitude, 403.0f);
    ASSERT_EQ(target.light_list.Count(), 1u);
    // A blue light dummy sets the colour's blue channel to full.
    EXPECT_EQ(target.light_list[0].color.z, 1.0f);
    EXPECT_EQ(target.light_list[0].position.z, 403.0);
}

// Matching is against whole names, ignoring letter case. Truncated names, extra suffixes, other
// numbers and the empty name are not deprecated.
TEST(CustomPlacement, DeprecatedModelNamesIgnoreCaseButNotSuffixes) {
    struct Case {
        const char* name;
        bool deprecated;
    };
    const Case cases[] = {
        {"cateringtruck01part", true},
        {"CATERINGTRUCK01PART", true},
        {"CateringTruck02Part", true},
        {"cateringtruck01part_x", false},
        {"cateringtruck03part", false},
        {"cateringtruck01par", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDeprecatedModelName(c.name), c.deprecated) << c.name;
}

// The plant and light dummies become cultivation entries. The exact-case-insensitive deprecated
// virtual is dropped. "bench" and the suffixed name stay as virtuals in the output scene.
TEST(CustomPlacement, ObjectModelLosesDummiesAndDeprecatedVirtualsThroughTheRoad) {
    const scratch_folder folder;
    SaveObjectModel(folder, "apron",
                    {{"plant_type_palm_virtual", {5, 5, 0}},
                     {"CATERINGTRUCK01PART", {1, 0, 0}},
                     {"cateringtruck01part_x", {2, 0, 0}},
                     {"light_orange_green_dummy", {3, 0, 0}},
                     {"bench", {4, 0, 0}}});
    airport_fixture airport(folder);
    ASSERT_TRUE(AddCustomModel(airport.context, Model("apron", "object", "lonlat", {8.5, 47.4}, 400)));
    std::vector<std::string> names = VirtualNames(airport.output);
    // Sorted because converting dummies reorders the remaining virtuals by moving the last one
    // into each freed slot.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bench", "cateringtruck01part_x"}));
    ASSERT_EQ(airport.scene.cultivation.plant_list.Count(), 1u);
    EXPECT_EQ(airport.scene.cultivation.plant_list[0].group.View(), "palm");
    ASSERT_EQ(airport.scene.cultivation.light_list.Count(), 1u);
    // The orange_green light must keep the red channel the converter assigns to that colour name.
    EXPECT_FLOAT_EQ(airport.scene.cultivation.light_list[0].color.x, 0.9058824f);
    for (const tmxglgeometry_virtual& v : airport.output.virtual_geometry_list) {
        // Every kept virtual is tagged with the solid object type and the model name, so it can be
        // traced back to its model.
        EXPECT_EQ(v.tag.View(), "type_object_solid apron");
    }
}

// Placement needs a type starting with "object" and a recognised coordinate system. Otherwise the
// model still counts as a scenery object, but its two virtuals stay unconverted and its "tower"
// geometry sets no tower.
TEST(CustomPlacement, OnlyRecognisedObjectModelsFromInterchangeFilesArePlaced) {
    const scratch_folder folder;
    SaveObjectModel(folder, "m", {{"plant_type_oak", {0, 0, 0}}, {"cateringtruck02part", {0, 0, 0}}},
                    {{"tower", {0, 0, 0}}});
    struct Case {
        const char* type;
        const char* coordinate_system;
        bool placed;
    };
    const Case cases[] = {
        {"object", "lonlat", true},
        {"object_transparent_atc", "lonlat", true},
        {"object_transparent_bac", "swiss", true},
        {"object_transparent_banc", "web_mercator", true},
        {"object", "Lonlat", false},  // not recognised: merged and placed, nothing converted
        {"object", "", false},
        {"", "lonlat", false},  // the table reads it as an object, the placement wants the word
        {"hangar", "lonlat", false},
        {"ground", "lonlat", false},
        {"decal", "lonlat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.coordinate_system);
        // A fresh fixture per case, since tower_found, once set, would stop later cases from
        // finding the tower.
        airport_fixture airport(folder);
        const log_capture log;
        ASSERT_TRUE(
            AddCustomModel(airport.context, Model("m", c.type, c.coordinate_system, {8.5, 47.4}, 400)));
        EXPECT_EQ(airport.scene.cultivation.plant_list.Count(), c.placed ? 1u : 0u);
        EXPECT_EQ(airport.output.virtual_geometry_list.Count(), c.placed ? 0u : 2u);
        EXPECT_EQ(airport.context.tower_found, c.placed);
        EXPECT_EQ(airport.context.scenery_objects.Count(), 1u);
    }
}

TEST(CustomPlacement, TowerGeometryGivesTheTowerOnlyWithoutAUsableOne) {
    const scratch_folder folder;
    SaveObjectModel(
        folder, "site", {},
        {{"mobile_lighttower_01", {-50, 0, 0}}, {"Main_TOWER", {30, -40, 0}}, {"tower_b", {90, 90, 0}}});
    SaveObjectModel(folder, "second", {}, {{"tower", {500, 500, 0}}});

    {
        airport_fixture airport(folder);
        ASSERT_FALSE(airport.context.tower_found);
        const log_capture log;
        ASSERT_TRUE(AddCustomModel(airport.context, Model("site", "object", "lonlat", {8.5, 47.4}, 400)));
        ASSERT_TRUE(AddCustomModel(airport.context, Model("second", "object", "lonlat", {8.5, 47.4}, 400)));
        EXPECT_TRUE(airport.context.tower_found);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                      "airport 'xtst':  tower position through geometry 'Main_TOWER' found"});
        // The first tower geometry of the first model: 30 m east and 40 m south of the origin.
        const vector2_float64 lon_lat = WebMercatorToLonLat(airport.scene.detailed.tower_position);
        const GeographicLib::LocalCartesian frame(47.4, 8.5, 400);
        double x = 0, y = 0, z = 0;
        frame.Forward(lon_lat.y * kDegrees, lon_lat.x * kDegrees, 400, x, y, z);
        // 30.1 rather than 30: the converter's spherical scale differs from the ellipsoid by a few
        // per mille east-west.
        EXPECT_NEAR(x, 30.1, 0.005 * 30);
        EXPECT_NEAR(y, -40.0, 0.005 * 40);
        // With the tower already found, the xref search does nothing and reports false.
        EXPECT_FALSE(TowerFromCustomModelXrefs(airport.context));
    }
    {
        // The fixture flag gives an existing tower within 10 km. Model geometry is then not
        // searched, so no message is logged and the position is unchanged.
        airport_fixture airport(folder, true);  // a tower within 10 km: no search
        const vector2_float64 before = airport.scene.detailed.tower_position;
        const log_capture log;
        ASSERT_TRUE(AddCustomModel(airport.context, Model("site", "object", "lonlat", {8.5, 47.4}, 400)));
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(airport.scene.detailed.tower_position, before);
    }
}

TEST(CustomPlacement, TowerAtANonFinitePositionIsPassedOver) {
    cultivation target;
    tmairport_pd_dummy_context context;
    const tm_airport_pd_custom_model model = Model("m", "object", "lonlat", {8.5, 47.4}, 400);
    ASSERT_TRUE(InitDummyContext(context, model, target));
    tmxglscene scene;
    // The NaN tower geometry comes first. It must be passed over in favour of the one at x = 25,
    // leaving a finite position and exactly one log line.
    for (const double x : {std::nan(""), 25.0}) {
        tmxglgeometry& geometry = *scene.geometry_list.AddDefault();
        geometry.name = Text8("tower");
        geometry.matrix = MoveTo({x, 0, 0});
    }
    tmworld_airport_detailed detailed;
    const log_capture log;
    ASSERT_TRUE(TowerFromModelGeometry(scene, context, detailed, Text8("xtst")));
    EXPECT_TRUE(std::isfinite(detailed.tower_position.x));
    EXPECT_TRUE(std::isfinite(detailed.tower_position.y));
    EXPECT_EQ(log.Messages().size(), 1u);

    cultivation xrefs;
    // An xref tower with a NaN longitude is rejected, and the target's tower position stays at its
    // default of 0.
    xrefs.AddXref({std::nan(""), 47.4, 0}, 0, 1, Text8("tower"));
    tmworld_airport_detailed untouched;
    EXPECT_FALSE(TowerFromXref(xrefs, untouched, Text8("xtst")));
    EXPECT_EQ(untouched.tower_position.x, 0);
}

// The limit is inclusive: exactly 10000 m is usable and 10000.1 m is not. The offset is added
// along the ECEF z axis, so it is a straight-line distance from the reference point.
TEST(CustomPlacement, TowerIsUsableWithin10KilometresOfTheReferencePoint) {
    struct Case {
        double offset;  // metres from the reference point
        bool usable;
    };
    const Case cases[] = {{0, true}, {9999.9, true}, {10000, true}, {10000.1, false}, {6.4e6, false}};
    for (const Case& c : cases) {
        tmworld_airport_detailed detailed;
        detailed.position = LonLatToWebMercator(8.5 * kRadians, 47.4 * kRadians);
        detailed.elevation = 450;
        detailed.tower_ecef = detailed.GetReferencePointEcef() + vector3_float64{0, 0, c.offset};
        EXPECT_EQ(TowerPositionUsable(detailed), c.usable) << c.offset;
    }
}

// In list order, "mobile_lighttower" is not a tower and "Control_Tower_3" matches, case ignored.
// The later plain "tower" xref is never reached.
TEST(CustomPlacement, XrefNamedAsTowerGivesTheTowerAfterTheModels) {
    const scratch_folder folder;
    airport_fixture airport(folder);
    airport.scene.cultivation.AddXref({8.51, 47.41, 0}, 0, 1, Text8("mobile_lighttower"));
    airport.scene.cultivation.AddXref({8.52, 47.42, 0}, 0, 1, Text8("Control_Tower_3"));
    airport.scene.cultivation.AddXref({8.53, 47.43, 0}, 0, 1, Text8("tower"));
    const log_capture log;
    EXPECT_TRUE(TowerFromCustomModelXrefs(airport.context));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "airport 'xtst':  tower position through xref 'Control_Tower_3' found"});
    const vector2_float64 expected = LonLatToWebMercator(8.52 * kRadians, 47.42 * kRadians);
    // The xref's degrees are stored as web Mercator, built here from the same radians conversion.
    EXPECT_EQ(airport.scene.detailed.tower_position, expected);
    // Found once: a second call changes nothing.
    EXPECT_FALSE(TowerFromCustomModelXrefs(airport.context));

    // With an existing usable tower, the xref search is skipped and returns false.
    airport_fixture near(folder, true);
    near.scene.cultivation.AddXref({8.52, 47.42, 0}, 0, 1, Text8("tower"));
    EXPECT_FALSE(TowerFromCustomModelXrefs(near.context));
}

}  // namespace

}  // namespace tmairport_pd_custom_placement_test
