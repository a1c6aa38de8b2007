// A scene folder as a TAP airport: the coordinate frame and SceneToLonLat (checked against GeographicLib),
// the airport header, runways with their material from the premade ground, helipads and parking positions,
// animated objects, static objects with their marker geometries (plants, lights, airport lights), custom
// model names, the premade ground as tarmacs, the boundary, the tower check and the batch code.

#include <gtest/gtest.h>
#include <GeographicLib/LocalCartesian.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "converter/tmairport_pd_tsc_convert.h"
#include "custom_model_test_util.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_tsc_convert_test {

namespace {

using namespace custom_model_test;
using converter_test::scratch_folder;

// Places hold longitude and latitude in radians, and the airport output is checked in degrees.
// Tests multiply by kRad going in and divide by it coming out, so 8.5 * kRad / kRad gives back
// 8.5.
constexpr double kRad = kTmPi / 180.0;

// Searches the whole captured log for a substring. A text ending in "\n" must match the end of a
// logged line, while a shorter text can match anywhere inside one.
bool HasLine(const log_capture& log, const std::string& text) {
    const std::string all = log.Text();
    return all.find(text) != std::string::npos;
}

// Counts occurrences, overlapping ones included, because the search restarts one past the last
// hit: "aa" in "aaa" counts 2. Tests use it to demand that an error is logged exactly once, not
// merely present.
size_t CountOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// A "lonlat" place in radians whose last object lies at 8.5 E, 47.4 N.
tmsimulator_scenery_place LonLatPlace() {
    tmsimulator_scenery_place place;
    place.icao = Text8("EDXX");
    place.sname = Text16("Test Field");
    place.country = Text8("de");
    // With "lonlat" the positions are read as radians and come out in degrees. Tests that need
    // another system override this field.
    place.coordinate_system = Text8("lonlat");
    place.height = 420;
    // The tower sits where Object() puts every object. Tests that need a distant tower set their
    // own.
    place.tower_position = {8.5 * kRad, 47.4 * kRad};
    return place;
}

// Every object sits at 8.5 E, 47.4 N in radians, with z as its height. The override defaults to 0;
// the marker-height test shows that 0 adds the object's height to its markers, -1 adds it only
// without auto height, and 1 never adds it.
tmsimulator_scenery_object Object(std::string_view type, std::string_view geometry,
                                  int32 autoheight_override = 0, double z = 0) {
    tmsimulator_scenery_object object;
    object.type = Text8(type);
    object.geometry = Text8(geometry);
    object.position = {8.5 * kRad, 47.4 * kRad, z};
    object.autoheight_override = autoheight_override;
    return object;
}

// A model with one small textured box-free triangle so that it stays a custom model, plus markers.
tmxglscene_impexp ModelWithMarkers(std::initializer_list<std::pair<const char*, matrix4_float64>> markers) {
    tmxglscene_impexp model;
    const int32 material = AddMaterial(model, "m", "");
    // This one real triangle gives the model geom=1 in the "adding ... as custom geometry" log
    // line, so the model stays a custom model after all its markers are taken out.
    AddGeometry(model, "body").patch_list.Add(TrianglePatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, material));
    for (const auto& [name, matrix] : markers) {
        // Each marker is a virtual geometry entry. Its name decides what the converter makes of
        // it, and its matrix places it in scene metres.
        tmxglgeometry_virtual_impexp& entry = *model.virtual_geometry_list.AddDefault();
        entry.name = Text16(name);
        entry.matrix = matrix;
    }
    return model;
}

// A model holding only markers.
tmxglscene_impexp MarkersOnly(std::initializer_list<std::pair<const char*, matrix4_float64>> markers) {
    tmxglscene_impexp model;
    // Without any geometry, nothing of the model is left once its markers are taken, so no custom
    // model is added.
    for (const auto& [name, matrix] : markers) {
        tmxglgeometry_virtual_impexp& entry = *model.virtual_geometry_list.AddDefault();
        entry.name = Text16(name);
        entry.matrix = matrix;
    }
    return model;
}

// The scene folder inside the scratch folder, created on first use.
std::string Folder(const scratch_folder& folder) {
    // create_directories does nothing when the folder exists, so Folder may be called any number
    // of times. The returned path ends in "/".
    std::filesystem::create_directories(folder.path / "scene");
    return folder / "scene/";
}

// Saves the model as file in the scene folder.
void SaveScene(const scratch_folder& folder, const std::string& file, tmxglscene_impexp& model) {
    Folder(folder);
    // The folder is made first so that SaveModel has somewhere to write.
    SaveModel(folder, "scene/" + file, model);
}

// Saves the model as file in the scene folder in the compressed binary form, which keeps every double as it
// is (the text form reads no "nan").
void SaveSceneBinary(const scratch_folder& folder, const std::string& file, tmxglscene_impexp& model) {
    Folder(folder);
    // Before saving, each patch's material is set from the model's table by its material_id, so
    // the saved patches carry their material.
    for (tmxglgeometry_impexp& geometry : model.geometry_list) {
        for (tmxglpatch_impexp& patch : geometry.patch_list)
            patch.material = model.GetMaterial(patch.material_id);
    }
    // An ASSERT inside a void helper only leaves this helper. The calling test keeps running with
    // the file missing.
    ASSERT_TRUE(SaveGeometryImpexp(model, converter_test::Path(folder / ("scene/" + file)), tmfilename()));
}

// The stem names the airport in log lines ("airport 'scene'") and picks the premade ground file
// "<stem>_rwy.tgi". Passing force = true turns ground objects into tarmacs when auto height is on,
// and it also builds the boundary.
tmairport_pd_tsc_result Convert(const std::string& folder, const tmsimulator_scenery_place& place,
                                bool force = false, const char* stem = "scene") {
    tmairport_pd_tsc_result result;
    // kTscDeprecatedModelNames is the list behind the "deprecated XREF model" warning in the
    // marker test.
    ConvertTSC(result, converter_test::Path(folder), Text16(stem), place, kTscDeprecatedModelNames, force);
    return result;
}

std::vector<std::string> GeometryNames(const tmairport_pd_tsc_result& result) {
    std::vector<std::string> names;
    // These are the file names of the written geometries, in output order, narrowed to 8-bit text
    // for comparison.
    for (const tmairport_pd_tsc_geometry& g : result.geometries) names.push_back(Std(g.name.ToString8()));
    return names;
}

// --- The coordinate frame ---

TEST(SceneFrame, ReferenceIsTheLastObjectOrTheOriginWithoutObjects) {
    tmsimulator_scenery_place place = LonLatPlace();
    // With no objects the reference is all zeros, so SceneToLonLat(0, 0) gives longitude 0,
    // latitude 0.
    EXPECT_EQ(MakeSceneFrame(place).reference.x, 0);
    EXPECT_EQ(MakeSceneFrame(place).reference.y, 0);
    EXPECT_EQ(MakeSceneFrame(place).reference.z, 0);
    // Without objects the frame sits at longitude 0, latitude 0.
    const vector2_float64 origin = SceneToLonLat(MakeSceneFrame(place), 0, 0);
    EXPECT_NEAR(origin.x, 0, 1e-12);
    EXPECT_NEAR(origin.y, 0, 1e-12);

    // Two objects are added so the test can show that the last one, not the first, sets the
    // reference.
    place.objects.Add(Object("object", "a"));
    place.objects.Add(Object("object", "b", 0, 7));
    // Moving the last object to 9 E makes it differ from the first, so reference.x = 9 * kRad
    // proves which object was used. Its z of 7 shows the height is taken too.
    place.objects[1].position.x = 9 * kRad;
    const tmairport_pd_tsc_frame frame = MakeSceneFrame(place);
    EXPECT_EQ(frame.reference.x, 9 * kRad);
    EXPECT_EQ(frame.reference.z, 7);
}

TEST(SceneFrame, SceneToLonLatAgreesWithGeographicLib) {
    // A scene point (x, y) lies x metres east and y metres north of the reference, as far as the systems'
    // scales (a mean earth radius or the Mercator sphere) allow: a few per mille on the ellipsoid.
    struct Case {
        const char* coordinate_system;
        vector3_float64 reference;
        double lon, lat;  // of the reference, degrees (NaN: not checked exactly)
    };
    // This mirrors the web_mercator forward mapping: y = 65536 − ln(tan(π/4 + φ/2)) · 65536/π, and
    // x below = 65536 · (1 + lon/180). The reference then maps back exactly to 8.5 E, 47.4 N.
    const double mercator_y = 65536.0 - TmLog(TmTan(kTmPi / 4 + 47.4 * kRad / 2)) * 65536.0 / kTmPi;
    // The "swiss" case has NaN for lon and lat, so only its metre offsets are checked. The last
    // case puts the reference 0.0005 degrees west of 180, so the +100 m east offset crosses the
    // antimeridian.
    const Case cases[] = {
        {"lonlat", {8.5 * kRad, 47.4 * kRad, 0}, 8.5, 47.4},
        {"flat", {-122.3 * kRad, 37.6 * kRad, 0}, -122.3, 37.6},
        {"web_mercator", {65536.0 * (1 + 8.5 / 180), mercator_y, 0}, 8.5, 47.4},
        {"", {65536.0 * (1 + 8.5 / 180), mercator_y, 0}, 8.5, 47.4},  // any other name: web_mercator
        {"swiss", {2600000, 1200000, 0}, NAN, NAN},
        // Just west of the antimeridian: points east of it come out near -180.
        {"lonlat", {179.9995 * kRad, -33.9 * kRad, 0}, 179.9995, -33.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.coordinate_system) + " " + std::to_string(c.lon));
        tmsimulator_scenery_place place = LonLatPlace();
        place.coordinate_system = Text8(c.coordinate_system);
        place.objects.Add(Object("object", "a"));
        place.objects[0].position = c.reference;
        const tmairport_pd_tsc_frame frame = MakeSceneFrame(place);
        // Scene point (0, 0) is the reference itself, so for known systems it must give the case's
        // lon and lat to 1e-9 degrees.
        const vector2_float64 origin = SceneToLonLat(frame, 0, 0);
        if (!std::isnan(c.lon)) {
            EXPECT_NEAR(origin.x, c.lon, 1e-9);
            EXPECT_NEAR(origin.y, c.lat, 1e-9);
        }
        // GeographicLib's LocalCartesian, centred on that origin at height 0, returns
        // east-north-up metres on the WGS84 ellipsoid. Forward on each converted point must then
        // give back the scene offset.
        const GeographicLib::LocalCartesian local(origin.y, origin.x, 0);
        // The two offsets have opposite signs east, so both directions are checked.
        for (const vector2_float64 offset : {vector2_float64{100, 200}, vector2_float64{-250, 40}}) {
            const vector2_float64 p = SceneToLonLat(frame, offset.x, offset.y);
            // These bounds catch a longitude that goes past 180 instead of wrapping to near -180
            // in the antimeridian case.
            EXPECT_GE(p.x, -180.0);
            EXPECT_LE(p.x, 180.0);
            double x = 0, y = 0, z = 0;
            local.Forward(p.y, p.x, 0, x, y, z);
            // The tolerance is 0.5 % of each component: 200 m north may be off by 1 m, and -250 m
            // east by 1.25 m.
            EXPECT_NEAR(x, offset.x, 0.005 * std::fabs(offset.x));
            EXPECT_NEAR(y, offset.y, 0.005 * std::fabs(offset.y));
        }
    }
}

// --- Header, runways, helipads, parking positions ---

TEST(ConvertTsc, HeaderComesFromTheDetailedAirportAndRunwaysFromThePlace) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    tmsimulator_runway runway;
    // endpoint1 lies 0.001 degrees west of threshold1. At 47.4 N that is about 111.32 km × cos
    // 47.4° / 1000 ≈ 75.4 m, the xtension expected for end 1.
    runway.endpoint1 = {8.499 * kRad, 47.4 * kRad};
    runway.threshold1 = {8.5 * kRad, 47.4 * kRad};
    runway.threshold2 = {8.52 * kRad, 47.4 * kRad};
    // endpoint2 equals threshold2, so end 2 has no extension.
    runway.endpoint2 = {8.52 * kRad, 47.4 * kRad};
    runway.name1 = Text8("09");
    runway.name2 = Text8("27");
    runway.reil1 = Text8("uni");
    runway.papi2 = Text8("left");
    runway.width = 40;
    place.runways.Add(runway);
    // This tower differs from the object position, so degrees for the tower can only come from
    // this field.
    place.tower_position = {8.51 * kRad, 47.41 * kRad};

    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    const tm_airport_pd& airport = result.airport;
    EXPECT_EQ(airport.icao.View(), "EDXX");
    EXPECT_EQ(airport.name.View(), u"Test Field");
    // The short name is the same as the full name, both from sname.
    EXPECT_EQ(airport.name_short.View(), u"Test Field");
    EXPECT_EQ(airport.elevation, 420);
    EXPECT_TRUE(airport.in_degrees);
    EXPECT_NEAR(airport.tower_position.x, 8.51, 1e-9);
    EXPECT_NEAR(airport.tower_position.y, 47.41, 1e-9);
    // The detailed airport holds the runway too, not only the simplified one.
    EXPECT_EQ(result.detailed.runway_pairs.count, 1u);

    ASSERT_EQ(airport.runway_pairs.count, 1u);
    const tm_airport_pd_rwy_pair& pair = airport.runway_pairs[0];
    EXPECT_NEAR(pair.runway_pair[0].threshold.x, 8.5, 1e-12);
    EXPECT_NEAR(pair.runway_pair[1].threshold.x, 8.52, 1e-12);
    EXPECT_NEAR(pair.runway_pair[0].xtension, 75.5, 0.5);  // 0.001 degrees of longitude at 47.4 N
    EXPECT_NEAR(pair.runway_pair[1].xtension, 0, 1e-9);
    // Eastward runway: end 1 heads 90 degrees, end 2 heads 270 (as 90 - (-180)).
    EXPECT_NEAR(pair.runway_pair[0].direction, 90, 0.01);
    // Adding 360 and taking fmod maps both -90 and 270 to 270, so either form passes.
    EXPECT_NEAR(std::fmod(pair.runway_pair[1].direction + 360, 360), 270, 0.01);
    EXPECT_EQ(pair.runway_pair[0].identifier.View(), "09");
    EXPECT_EQ(pair.runway_pair[1].identifier.View(), "27");
    EXPECT_EQ(pair.runway_pair[0].reil.View(), "uni");
    EXPECT_EQ(pair.runway_pair[1].papi.View(), "left");
    for (const tm_airport_pd_rwy& end : pair.runway_pair) {
        EXPECT_TRUE(end.approach && end.takeoff && end.marking_piano && end.marking_touchdown &&
                    end.marking_threshold && end.marking_aimingpoint && end.marking_skidmark);
        EXPECT_FALSE(end.marking_nonumbers);
        EXPECT_EQ(end.elevation, 420);
    }
    EXPECT_EQ(pair.width, 40);
    EXPECT_TRUE(pair.marking_sidelines && pair.marking_centreline);
    // Without premade ground the pair gets brightness 0.5 along with the default material below.
    EXPECT_EQ(pair.brightness, 0.5);
    // No premade ground: the default material and the line naming the scene.
    EXPECT_EQ(pair.material.View(), "asphalt_runway__typestd__brightness6");
    // The line names the stem "scene" given to Convert, not the ICAO code.
    EXPECT_TRUE(HasLine(log, "airport 'scene':  no runway material found\n"));
    EXPECT_EQ(result.geometries.count, 0u);
}

TEST(ConvertTsc, RunwayMaterialComesFromThePremadeGroundAtTheThresholdsMidpoint) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    // This object has no file, but it still sets the frame reference that the ground square is
    // measured from.
    place.objects.Add(Object("object", "missing"));  // the frame: R at 8.5 E, 47.4 N
    tmsimulator_runway runway;
    runway.threshold1 = runway.endpoint1 = {8.5 * kRad, 47.4 * kRad};
    runway.threshold2 = runway.endpoint2 = {8.52 * kRad, 47.4 * kRad};
    place.runways.Add(runway);
    // The midpoint lies about 755 m east of R; the square covers 500..1000 m east, -250..250 m north.
    tmxglscene_impexp ground;
    // The texture ends in "brightness06x", yet the runway material expected below ends in
    // "brightness6". The test pins that rewrite while keeping "typeconcrete".
    const int32 material = AddMaterial(ground, "m", "asphalt_runway__typeconcrete__brightness06x");
    // SquarePatch(500, ...) moved to (500, -250) spans east 500..1000 and north -250..250, so the
    // midpoint about 755 m east falls inside it.
    AddGeometry(ground, "runway", MoveTo({500, -250, 0})).patch_list.Add(SquarePatch(500, 0, material));
    SaveScene(folder, "Scene_RWY.tgi", ground);  // found whatever the letter case

    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    ASSERT_EQ(result.airport.runway_pairs.count, 1u);
    EXPECT_EQ(result.airport.runway_pairs[0].material.View(), "asphalt_runway__typeconcrete__brightness6");
    EXPECT_FALSE(HasLine(log, "no runway material found"));
    // Without force the premade ground only supplies materials: it is neither written as geometry
    // nor turned into tarmacs.
    EXPECT_EQ(result.geometries.count, 0u);  // the ground is not written
    EXPECT_EQ(result.airport.tarmacs.count, 0u);
}

TEST(ConvertTsc, HelipadAndParkingHeadingsPassThroughWhilePositionsBecomeDegrees) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    tmsimulator_helipad helipad;
    helipad.position = {8.5 * kRad, 47.4 * kRad};
    helipad.heading = 123;
    helipad.radius = 15;
    helipad.height = 2;
    helipad.name = tmstring16::FromView(u"H\u0101");  // a unit above 255 is narrowed to '?'
    helipad.type_name = Text8("square");
    place.helipads.Add(helipad);
    tmsimulator_parking_position parking;
    parking.position = {8.51 * kRad, 47.41 * kRad};
    parking.heading = 271;
    // The parking size is carried over as the stand's radius, and tags become its type below.
    parking.size = 36;
    parking.name = Text16("A1");
    parking.tags = Text8("ga");
    place.parking_positions.Add(parking);

    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    ASSERT_EQ(result.airport.helipads.count, 1u);
    const tm_airport_pd_helipad& pad = result.airport.helipads[0];
    EXPECT_NEAR(pad.position.x, 8.5, 1e-12);
    EXPECT_NEAR(pad.position.y, 47.4, 1e-12);
    // Headings are copied as given, 123 and 271, while positions are converted from radians.
    EXPECT_EQ(pad.direction, 123);
    EXPECT_EQ(pad.radius, 15);
    EXPECT_EQ(pad.height, 2);
    EXPECT_EQ(pad.name.View(), "H?");
    EXPECT_EQ(pad.type_name.View(), "square");
    ASSERT_EQ(result.airport.parking_positions.count, 1u);
    const tm_airport_pd_parking_position& stand = result.airport.parking_positions[0];
    EXPECT_NEAR(stand.position.x, 8.51, 1e-12);
    EXPECT_NEAR(stand.position.y, 47.41, 1e-12);
    EXPECT_EQ(stand.direction, 271);
    EXPECT_EQ(stand.radius, 36);
    EXPECT_EQ(stand.type.View(), "ga");
    EXPECT_EQ(stand.name.View(), "A1");
}

// --- Animated objects ---

TEST(ConvertTsc, AnimatedObjectsNeedTheirModelAndAnimation) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    tmxglscene_impexp model = ModelWithMarkers({});
    // The file is "Windsock.TGI" and the object says "windsock": the match ignores letter case,
    // and the written geometry is named in lower case, "windsock.tgi".
    SaveScene(folder, "Windsock.TGI", model);
    // Only the .tma's presence matters here; its contents are a placeholder text.
    converter_test::WriteFile(folder / "scene/windsock.tma", "animation");
    // flag has its .tgi but no .tma, empty has an empty .tgi, and none has no files at all. All
    // three are dropped with the same "has no tgi" error.
    SaveScene(folder, "flag.tgi", model);  // no flag.tma
    converter_test::WriteFile(folder / "scene/empty.tgi", "");
    converter_test::WriteFile(folder / "scene/empty.tma", "animation");
    for (const char* name : {"windsock", "flag", "empty", "none"}) {
        tmsimulator_scenery_object_animated& object = *place.objects_animated.AddDefault();
        object.geometry = Text8(name);
        object.animation = Text8("swing");
        object.position = {8.5 * kRad, 47.4 * kRad, 3};
        object.rot_in_degree = 45;
        object.duration = 2;
        object.time_scale = 0.5;
        object.autoheight = false;
    }
    // Only the kept object asks for auto height. The result shows this as autoheight_override -1.
    place.objects_animated[0].autoheight = true;

    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    ASSERT_EQ(result.airport.animated_objects.count, 1u);
    const tm_airport_pd_animated_object& object = result.airport.animated_objects[0];
    EXPECT_EQ(object.geometry.View(), "windsock");
    EXPECT_EQ(object.animation.View(), "swing");
    EXPECT_NEAR(object.position.x, 8.5, 1e-12);
    EXPECT_NEAR(object.position.y, 47.4, 1e-12);
    EXPECT_EQ(object.position.z, 3);
    EXPECT_EQ(object.rotation_in_degree, 45);
    EXPECT_EQ(object.duration, 2);
    EXPECT_EQ(object.time_scale, 0.5);
    EXPECT_EQ(object.autoheight_override, -1);
    EXPECT_EQ(GeometryNames(result), std::vector<std::string>{"windsock.tgi"});
    // The written geometry keeps the model's one body geometry.
    EXPECT_EQ(result.geometries[0].scene.geometry_list.count, 1u);
    const std::string text = log.Text();
    // Each dropped object is reported exactly once, not once per file checked.
    for (const char* name : {"flag", "empty", "none"})
        EXPECT_EQ(CountOf(text, std::string("ERROR:  scene:  animated object '") + name + "' has no tgi\n"),
                  1u);
}

// --- Static objects and their markers ---

TEST(ConvertTsc, GroundObjectsAreModelsUnlessForcedWithAutoHeight) {
    struct Case {
        bool force;
        bool autoheight;
        bool ground_is_model;
    };
    // Each case is force, place auto height, and whether the ground-type objects stay custom
    // models. Only force together with auto height takes them out.
    const Case cases[] = {
        {false, true, true}, {false, false, true}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.force) + std::to_string(c.autoheight));
        const scratch_folder folder;
        tmsimulator_scenery_place place = LonLatPlace();
        place.autoheight = c.autoheight;
        // "Object" and "tree" never come out as custom models in any case: type names match
        // exactly, and unknown types are dropped.
        for (const char* type : {"ground", "ground_mesh", "decal", "object", "object_transparent_atc",
                                 "object_transparent_bac", "object_transparent_banc", "Object", "tree"}) {
            std::string name = std::string("m_") + type;
            tmxglscene_impexp model = ModelWithMarkers({});
            SaveScene(folder, "" + name + ".tgi", model);
            place.objects.Add(Object(type, name));
        }
        const log_capture log;
        const tmairport_pd_tsc_result result = Convert(Folder(folder), place, c.force);
        std::vector<std::string> types;
        for (const tm_airport_pd_custom_model& m : result.airport.custom_models) types.push_back(Std(m.type));
        std::vector<std::string> expected = {"object", "object_transparent_atc", "object_transparent_bac",
                                             "object_transparent_banc"};
        // Ground types are inserted in front because they come first in object order.
        if (c.ground_is_model) expected.insert(expected.begin(), {"ground", "ground_mesh", "decal"});
        EXPECT_EQ(types, expected);
        EXPECT_EQ(result.airport.auto_height, c.autoheight);
        // The warning appears exactly when auto height is off, with or without force.
        EXPECT_EQ(
            HasLine(log, "WARNING:  airport 'scene' uses auto height false. using premade ground mesh\n"),
            !c.autoheight);
    }
}

TEST(ConvertTsc, CustomModelTakesTheObjectsPlacementAndAShortenedName) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    struct Case {
        const char* geometry;
        const char* coordinate_system;  // of the object ("" takes the place's "lonlat")
        const char* name;               // of the custom model and its file
    };
    // A long name is shortened to its first and last "_" parts (a_b_c_d → a_d). When that name is
    // taken, ignoring case, the full name is used instead. When the full name is taken as well,
    // "_2" is added. A repeated geometry gets back the name it had the first time.
    const Case cases[] = {
        {"hangar_big_v2", "", "hangar_v2"},
        {"a_b_c_d", "web_mercator", "a_d"},
        {"a_d", "flat", "a_d_2"},  // already short, but a_d is taken by another model: numbered
        {"tower", "swiss", "tower"},
        {"_lead", "", "_lead"},                      // "_" first: kept
        {"hangar_small_v2", "", "hangar_small_v2"},  // its short name meets hangar_v2: the full name
        {"hangar_big_v2", "", "hangar_v2"},          // the same model again keeps its short name
        {"HANGAR_x_V2", "", "HANGAR_x_V2"},          // its short name meets hangar_v2 without regard to case
        {"hangar_v2", "", "hangar_v2_2"},            // full name taken by hangar_big_v2's short one: numbered
        {"hangar_v2", "", "hangar_v2_2"},            // the same model again: the same numbered name
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        tmxglscene_impexp model = ModelWithMarkers({});
        SaveScene(folder, std::string() + c.geometry + ".tgi", model);
        // Override 1 and height 12.5 must come through unchanged on every custom model.
        tmsimulator_scenery_object object = Object("object", c.geometry, 1, 12.5);
        object.coordinate_system = Text8(c.coordinate_system);
        // A swiss object gets a metre-sized x, so its position is plainly not in radians.
        object.position.x = std::string(c.coordinate_system) == "swiss" ? 2600000 : object.position.x;
        place.objects.Add(object);
    }
    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    // Ten objects give ten models and ten geometries. A repeated geometry still gets its own
    // entries, in object order.
    ASSERT_EQ(result.airport.custom_models.count, std::size(cases));
    ASSERT_EQ(result.geometries.count, std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.geometry);
        const tm_airport_pd_custom_model& model = result.airport.custom_models[i];
        const std::string expected_name = c.name;
        EXPECT_EQ(Std(model.name), expected_name);
        EXPECT_EQ(Std(result.geometries[i].name.ToString8()), expected_name + ".tgi");
        // An empty object system falls back to the place's "lonlat".
        const std::string system = *c.coordinate_system ? c.coordinate_system : "lonlat";
        EXPECT_EQ(Std(model.coordinate_system), system);
        // Degrees only for "lonlat"; "flat" keeps radians, the other systems their own units.
        const double x = place.objects[i].position.x;
        // Only lonlat is divided by kRad: 8.5 * kRad becomes 8.5, while the swiss 2600000 stays
        // 2600000.
        EXPECT_DOUBLE_EQ(model.position.x, system == "lonlat" ? x / kRad : x);
        // y was never changed, so lonlat gives 47.4 degrees and every other system keeps 47.4 *
        // kRad.
        EXPECT_DOUBLE_EQ(model.position.y, system == "lonlat" ? 47.4 : 47.4 * kRad);
        EXPECT_EQ(model.elevation, 12.5);
        EXPECT_EQ(model.autoheight_override, 1);
        EXPECT_EQ(Std(model.type), "object");
        EXPECT_TRUE(HasLine(log, "adding '" + expected_name + "' as custom geometry.  geom=1  vgeom=0\n"));
    }
}

TEST(ConvertTsc, ShortenedNameKeepsClearOfAnAnimatedObjectsFile) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    tmxglscene_impexp sock = ModelWithMarkers({});
    SaveScene(folder, "wind_sock.tgi", sock);
    converter_test::WriteFile(folder / "scene/wind_sock.tma", "animation");
    tmxglscene_impexp big = ModelWithMarkers({});
    // This name would shorten to "wind_sock", the animated object's file, so it must keep its full
    // name.
    SaveScene(folder, "wind_big_sock.tgi", big);
    place.objects_animated.AddDefault()->geometry = Text8("wind_sock");
    place.objects.Add(Object("object", "wind_big_sock"));
    // The animated object's own model is written again under the same file name. That is why
    // "wind_sock.tgi" appears twice below.
    place.objects.Add(Object("object", "wind_sock"));  // the animated object's own model: the same file
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    EXPECT_EQ(GeometryNames(result),
              (std::vector<std::string>{"wind_sock.tgi", "wind_big_sock.tgi", "wind_sock.tgi"}));
    ASSERT_EQ(result.airport.custom_models.count, 2u);
    EXPECT_EQ(Std(result.airport.custom_models[0].name), "wind_big_sock");
    EXPECT_EQ(Std(result.airport.custom_models[1].name), "wind_sock");
}

TEST(ConvertTsc, MissingEmptyOrMarkerOnlyModelsAddNoCustomModel) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    converter_test::WriteFile(folder / "scene/empty.tgi", "");
    // A file whose contents cannot be read as a model counts like a missing one.
    converter_test::WriteFile(folder / "scene/broken.tgi", "not a property file");
    tmxglscene_impexp lights = MarkersOnly({{"light_red_dummy", MoveTo({1, 2, 3})}});
    SaveScene(folder, "lights.tgi", lights);
    // "../scene/lights" leads back to the same file, yet it yields no second light. Only the plain
    // "lights" object gives one.
    for (const char* name : {"missing", "empty", "broken", "lights", "../scene/lights"})
        place.objects.Add(Object("object", name));
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    EXPECT_EQ(result.airport.custom_models.count, 0u);
    EXPECT_EQ(result.geometries.count, 0u);
    EXPECT_EQ(result.airport.lights.count, 1u);  // the name leaving the folder is refused
}

TEST(ConvertTsc, MarkersBecomePlantsLightsAndAirportLights) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    place.autoheight = true;
    tmxglscene_impexp model = ModelWithMarkers({
        {"Light_Red_Dummy_VIRTUAL", MoveTo({10, 20, 5})},
        {"light_blue_dummy_virtual", MoveTo({11, 21, 6})},
        {"LIGHT_BLUE_DUMMY_VIRTUAL", MoveTo({12, 22, 7})},  // only the exact name is ignored
        {"al_runway_edge_light", RotateZThenMove(30 * kRad, {30, 40, 1})},
        {"al_papi_2_light_virtual", MoveTo({31, 41, 1})},
        {"taxilight", RotateZThenMove(30 * kRad, {50, 60, 2})},
        {"AL_TAXIWAY_00_LIGHT", MoveTo({51, 61, 2})},
        {"plant_type_fir_tspruce_s01500_virtual", MoveTo({70, 80, 4})},
        {"CateringTruck01Part_virtual", MoveTo({90, 90, 0})},
        {"door", MoveTo({1, 1, 1})},
        {"al_runway_edge_lights", MoveTo({2, 2, 2})},
    });
    SaveScene(folder, "apron.tgi", model);
    place.objects.Add(Object("object", "apron", 0, 100));

    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    const tmairport_pd_tsc_frame frame = MakeSceneFrame(place);
    const tm_airport_pd& airport = result.airport;

    ASSERT_EQ(airport.lights.count, 2u);
    EXPECT_EQ(airport.lights[0].color.x, 1);
    EXPECT_EQ(airport.lights[0].color.z, 0);
    const vector2_float64 light_at = SceneToLonLat(frame, 10, 20);
    // Exact equality holds because the test converts with the same frame and the same
    // SceneToLonLat.
    EXPECT_EQ(airport.lights[0].position.x, light_at.x);
    EXPECT_EQ(airport.lights[0].position.y, light_at.y);
    EXPECT_EQ(airport.lights[0].position.z, 5);  // lights take no object height
    EXPECT_EQ(airport.lights[1].color.z, 1);
    EXPECT_EQ(airport.lights[1].position.z, 7);
    EXPECT_TRUE(HasLine(log,
                        "ignoring virtual name = 'light_blue_dummy_virtual' -> color=(0.00 0.00 1.00)  "
                        "intensity=1.00  group=0  flashing=(0.00 0.00 1.00 0.00)  pos=(11.00 21.00 6.00)\n"));

    // There are four airport lights: edge, papi, taxilight and AL_TAXIWAY_00_LIGHT. The plural
    // "al_runway_edge_lights" and "door" are no markers and stay with the model.
    ASSERT_EQ(airport.airport_lights.count, 4u);
    struct Expected {
        const char* name;
        double direction;
        double altitude;
    };
    // The heading is 90 minus the marker's turn, so 30 degrees gives 60, and no turn gives 90.
    // Taxiway lights get 0 even when turned. Altitude is object height 100 plus marker z: 1 gives
    // 101, 2 gives 102.
    const Expected expected[] = {{"runway_edge_light", 60, 101},
                                 {"papi_2_light", 90, 101},
                                 {"taxiway_light", 0, 102},
                                 {"taxiway_light", 0, 102}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(Std(airport.airport_lights[i].name), expected[i].name);
        EXPECT_NEAR(airport.airport_lights[i].direction, expected[i].direction, 1e-9);
        EXPECT_EQ(airport.airport_lights[i].altitude, expected[i].altitude);
        EXPECT_EQ(Std(airport.airport_lights[i].group), "0");
        EXPECT_TRUE(airport.airport_lights[i].configuration.IsEmpty());
    }
    const vector2_float64 edge_at = SceneToLonLat(frame, 30, 40);
    EXPECT_EQ(airport.airport_lights[0].position.x, edge_at.x);
    EXPECT_EQ(airport.airport_lights[0].position.y, edge_at.y);

    ASSERT_EQ(airport.plants.count, 1u);
    EXPECT_EQ(Std(airport.plants[0].type), "conifer");
    EXPECT_EQ(Std(airport.plants[0].species), "spruce");
    EXPECT_NEAR(airport.plants[0].height, 15, 1e-5);
    // 100 + 4: with auto height on and override 0, the object's height is added to the plant's
    // marker z.
    EXPECT_EQ(airport.plants[0].altitude, 104);

    // The deprecated name is logged in lower case, and the marker is not kept with the model.
    EXPECT_TRUE(HasLine(log, "WARNING:  Airport 'scene' used deprecated XREF model 'cateringtruck01part'\n"));
    // What is no marker stays with the model.
    ASSERT_EQ(airport.custom_models.count, 1u);
    ASSERT_EQ(result.geometries.count, 1u);
    const tmxglscene_impexp& kept = result.geometries[0].scene;
    ASSERT_EQ(kept.virtual_geometry_list.count, 2u);
    EXPECT_EQ(kept.virtual_geometry_list[0].name.View(), u"door");
    EXPECT_EQ(kept.virtual_geometry_list[1].name.View(), u"al_runway_edge_lights");
    EXPECT_TRUE(HasLine(log, "adding 'apron' as custom geometry.  geom=1  vgeom=2\n"));
}

TEST(ConvertTsc, MarkerHeadingFollowsTheRotationAboutUp) {
    struct Case {
        double degrees;  // counterclockwise rotation of the marker
        double heading;
    };
    // Heading = 90 − degrees, wrapped into (-180, 180]: -45 gives 135, 120 gives -30, 179 gives
    // -89.
    const Case cases[] = {{0, 90}, {30, 60}, {-45, 135}, {120, -30}, {179, -89}};
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    tmxglscene_impexp model;
    for (const Case& c : cases) {
        tmxglgeometry_virtual_impexp& entry = *model.virtual_geometry_list.AddDefault();
        entry.name = Text16("al_runway_end_light");
        entry.matrix = RotateZThenMove(c.degrees * kRad, {1, 2, 0});
    }
    SaveScene(folder, "ends.tgi", model);
    place.objects.Add(Object("object", "ends"));
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    ASSERT_EQ(result.airport.airport_lights.count, std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(result.airport.airport_lights[i].direction, cases[i].heading, 1e-9) << cases[i].degrees;
    // With no real geometry and every marker taken, no custom model remains.
    EXPECT_EQ(result.airport.custom_models.count, 0u);  // nothing left of the model
}

TEST(ConvertTsc, MarkerHeightFollowsTheObjectsAutoHeightOverride) {
    struct Case {
        bool autoheight;
        int32 override_value;
        bool adds;
    };
    // Object height 50 is added unless the override is 1, or the override is -1 with auto height
    // on.
    const Case cases[] = {{true, 0, true},  {true, -1, false}, {true, 1, false},
                          {false, 0, true}, {false, -1, true}, {false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoheight) + " " + std::to_string(c.override_value));
        const scratch_folder folder;
        tmsimulator_scenery_place place = LonLatPlace();
        place.autoheight = c.autoheight;
        tmxglscene_impexp model =
            MarkersOnly({{"plant_type_oak", MoveTo({0, 0, 3})}, {"al_helipad_beacon", MoveTo({0, 0, 3})}});
        SaveScene(folder, "m.tgi", model);
        place.objects.Add(Object("object", "m", c.override_value, 50));
        const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
        ASSERT_EQ(result.airport.plants.count, 1u);
        ASSERT_EQ(result.airport.airport_lights.count, 1u);
        // When height is not added, the plant keeps its marker z of 3, while the airport light's
        // altitude drops to 0.
        EXPECT_EQ(result.airport.plants[0].altitude, c.adds ? 53 : 3);
        EXPECT_EQ(result.airport.airport_lights[0].altitude, c.adds ? 53 : 0);
    }
}

// --- Premade ground, boundary, tower ---

// A ground patch: a 300 m square with a 100 m square hole in its middle, eight counterclockwise triangles.
tmxglpatch_impexp RingPatch(int32 material) {
    tmxglpatch_impexp patch = PatchWithLayout({3, 3, 2}, material);
    // Corners 0..3 are the outer square and 4..7 the hole. Each side of the ring is split into two
    // triangles below.
    const double corners[8][2] = {{0, 0},     {300, 0},   {300, 300}, {0, 300},
                                  {100, 100}, {200, 100}, {200, 200}, {100, 200}};
    for (const auto& p : corners) AddVertex(patch, {p[0], p[1], 0, 0, 0, 1, 0, 0});
    const uint32 triangles[8][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                    {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& t : triangles) AddTriangle(patch, t[0], t[1], t[2]);
    return patch;
}

TEST(ConvertTsc, ForcedGroundBecomesTarmacsAndShapesTheBoundary) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    place.autoheight = true;
    place.tower_position = {8.5 * kRad, 47.4 * kRad};
    place.helipads.AddDefault()->position = {8.5 * kRad, 47.4 * kRad};  // the tower counts with a helipad
    tmxglscene_impexp ground;
    // This runway texture yields an apron tarmac "asphalt_apron__typeconcrete" with brightness
    // 0.9.
    const int32 concrete = AddMaterial(ground, "c", "asphalt_runway__typeconcrete__brightness07");
    AddGeometry(ground, "apron").patch_list.Add(RingPatch(concrete));
    const int32 bare = AddMaterial(ground, "b", "");  // no texture: points only
    // The field spans -400..-300 east and north. Its points only widen the boundary.
    AddGeometry(ground, "field", MoveTo({-400, -400, 0})).patch_list.Add(SquarePatch(100, 0, bare));
    SaveScene(folder, "scene_rwy.tgi", ground);
    tmxglscene_impexp model = ModelWithMarkers({});
    SaveScene(folder, "ground.tgi", model);
    // With force and auto height, this ground object becomes no custom model.
    place.objects.Add(Object("ground", "ground"));

    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place, true);
    const tm_airport_pd& airport = result.airport;
    EXPECT_EQ(airport.custom_models.count, 0u);
    // The ring gives two tarmacs, its outline and its hole. The untextured field gives none.
    ASSERT_EQ(airport.tarmacs.count, 2u);
    int holes = 0;
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
        // Each outline is closed: four corners plus the first one repeated, with points[0] equal
        // to points[4].
        ASSERT_EQ(tarmac.points.count, 5u);
        EXPECT_EQ(tarmac.points[0].x, tarmac.points[4].x);
        if (tarmac.material.View() == "hole") {
            ++holes;
            // The hole is laid at level 10, above the outline's level 1.
            EXPECT_EQ(tarmac.level, 10);
        } else {
            EXPECT_EQ(tarmac.level, 1);
            EXPECT_EQ(Std(tarmac.material), "asphalt_apron__typeconcrete");
            EXPECT_NEAR(tarmac.brightness, 0.9, 1e-12);
        }
    }
    EXPECT_EQ(holes, 1);

    // The boundary is the hull of every ground point, the untextured field's included.
    const tmairport_pd_tsc_frame frame = MakeSceneFrame(place);
    ASSERT_EQ(airport.boundaries.count, 1u);
    const tmlist<vector2_float64>& hull = airport.boundaries[0].points;
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
    for (const vector2_float64& p : hull) {
        west = std::min(west, p.x);
        east = std::max(east, p.x);
        south = std::min(south, p.y);
        north = std::max(north, p.y);
    }
    EXPECT_NEAR(west, SceneToLonLat(frame, -400, 0).x, 1e-9);
    EXPECT_NEAR(east, SceneToLonLat(frame, 300, 0).x, 1e-9);
    EXPECT_NEAR(south, SceneToLonLat(frame, 0, -400).y, 1e-9);
    EXPECT_NEAR(north, SceneToLonLat(frame, 0, 300).y, 1e-9);
    // The model centre is the midpoint of the hull's east-west and south-north extent.
    EXPECT_NEAR(airport.model_center.x, (west + east) / 2, 1e-12);
    EXPECT_NEAR(airport.model_center.y, (south + north) / 2, 1e-12);
    // The tower lies within a few hundred metres of the centre: no tower line.
    EXPECT_FALSE(HasLine(log, "invalid tower position"));
}

TEST(ConvertTsc, TowerFarFromTheModelCentreIsOnlyReported) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    // Two degrees of longitude at 47.4 N is about 150 km from the field.
    place.tower_position = {10.5 * kRad, 47.4 * kRad};                  // two degrees east
    place.helipads.AddDefault()->position = {8.5 * kRad, 47.4 * kRad};  // the tower counts with a helipad
    tmxglscene_impexp ground;
    const int32 grass = AddMaterial(ground, "g", "grass00_color");
    AddGeometry(ground, "field").patch_list.Add(SquarePatch(100, 0, grass));
    SaveScene(folder, "scene_rwy.tgi", ground);
    place.objects.Add(Object("object", "none"));

    {
        const log_capture log;
        const tmairport_pd_tsc_result result = Convert(Folder(folder), place, true);
        ASSERT_EQ(result.airport.boundaries.count, 1u);
        // The far tower is only logged. Its position is kept as given, in degrees.
        EXPECT_NEAR(result.airport.tower_position.x, 10.5, 1e-9);  // kept as the place gives it
        EXPECT_TRUE(
            HasLine(log,
                    "invalid tower position. attempting to set tower position through xref/custom model "
                    "heuristics...\n"));
    }
    {
        // Without a boundary there is no model centre to compare with.
        const log_capture log;
        // Without force no boundary is built, the model centre stays 0, and no tower check runs.
        const tmairport_pd_tsc_result result = Convert(Folder(folder), place, false);
        EXPECT_EQ(result.airport.boundaries.count, 0u);
        EXPECT_EQ(result.airport.model_center.x, 0);
        EXPECT_FALSE(HasLine(log, "invalid tower position"));
    }
}

TEST(ConvertTsc, PlacementsThatAreNotFiniteAreLeftOutWithAnError) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    place.autoheight = true;
    place.helipads.AddDefault()->position = {8.5 * kRad, 47.4 * kRad};
    matrix4_float64 turned_nan = MoveTo({1, 2, 0});
    // A non-finite entry in the turning part, not the offset, must still drop the marker.
    turned_nan.m[0] = NAN;
    tmxglscene_impexp model = ModelWithMarkers({{"light_red_dummy", MoveTo({NAN, 2, 0})},
                                                {"light_green_dummy", MoveTo({1, INFINITY, 0})},
                                                {"plant_type_oak", MoveTo({1, 2, -INFINITY})},
                                                {"al_runway_end_light", turned_nan},
                                                {"light_blue_dummy", MoveTo({1, 2, 3})}});
    // The binary form is needed because the text form reads no "nan".
    SaveSceneBinary(folder, "m.tgi", model);
    place.objects.Add(Object("object", "m"));
    // A ground geometry that cannot be placed gives neither tarmacs nor boundary points.
    tmxglscene_impexp ground;
    const int32 grass = AddMaterial(ground, "g", "grass00_color");
    matrix4_float64 broken = MoveTo({0, 0, 0});
    // One matrix entry of the "broken" geometry is set to NaN, so none of its points can be
    // placed.
    broken.m[13] = NAN;
    AddGeometry(ground, "broken", broken).patch_list.Add(SquarePatch(100, 0, grass));
    AddGeometry(ground, "field", MoveTo({-50, -50, 0})).patch_list.Add(SquarePatch(100, 0, grass));
    SaveSceneBinary(folder, "scene_rwy.tgi", ground);

    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place, true);
    const tm_airport_pd& airport = result.airport;
    // Only the finite blue light survives. The four non-finite markers are each reported once
    // below.
    ASSERT_EQ(airport.lights.count, 1u);
    EXPECT_EQ(airport.lights[0].color.z, 1);
    EXPECT_EQ(airport.plants.count + airport.airport_lights.count, 0u);
    const std::string text = log.Text();
    for (const char* name :
         {"light_red_dummy", "light_green_dummy", "plant_type_oak", "al_runway_end_light"}) {
        EXPECT_EQ(CountOf(text, std::string("ERROR:  scene:  virtual geometry '") + name +
                                    "' of 'm' has no finite placement\n"),
                  1u)
            << name;
    }
    EXPECT_NE(text.find("(geometry 'broken' in '"), std::string::npos);
    // Only "field" gives a tarmac, and every one of its points is finite.
    ASSERT_EQ(airport.tarmacs.count, 1u);
    for (const vector2_float64& p : airport.tarmacs[0].points) EXPECT_TRUE(std::isfinite(p.x + p.y));
    ASSERT_EQ(airport.boundaries.count, 1u);
    // The boundary comes from the field alone, which lies within 50 m of the reference, far inside
    // 0.01 degrees.
    for (const vector2_float64& p : airport.boundaries[0].points) {
        EXPECT_NEAR(p.x, 8.5, 0.01);
        EXPECT_NEAR(p.y, 47.4, 0.01);
    }
    EXPECT_TRUE(std::isfinite(airport.model_center.x + airport.model_center.y));
}

TEST(ConvertTsc, HeightBeyondTheElevationsRangeBecomesZeroWithAnError) {
    const scratch_folder folder;
    tmsimulator_scenery_place place = LonLatPlace();
    place.height = 4.5e63;  // finite, but not as the 32-bit elevation of the airport's base entry
    const log_capture log;
    const tmairport_pd_tsc_result result = Convert(Folder(folder), place);
    // The detailed airport and the simplified one both get 0.
    EXPECT_EQ(result.detailed.elevation, 0);
    EXPECT_EQ(result.airport.elevation, 0);
    EXPECT_EQ(
        CountOf(log.Text(), "ERROR:  scene:  height does not fit the airport's 32-bit elevation, set to 0\n"),
        1u)
        << log.Text();

    // 3.0e38 is below the float maximum of about 3.4e38, so it is kept as a float and no error is
    // logged.
    place.height = 3.0e38;  // still a 32-bit float
    const log_capture quiet;
    EXPECT_EQ(Convert(Folder(folder), place).airport.elevation, static_cast<float>(3.0e38));
    EXPECT_EQ(quiet.Text().find("does not fit"), std::string::npos);
}

// --- Batch code ---

TEST(ConvertTsc, BatchCodeComesFromTheCountryAndStateFolders) {
    struct Case {
        const char* folder;
        const char* code;
    };
    // The code is a fixed prefix plus the text after "country_" up to the next "/" or the end. It
    // gets "_" and the state only when a country is found, and both are searched from the start of
    // the path.
    const Case cases[] = {
        {"/in/country_de/state_by/edxx/", "korvel_c4d_de_by"},
        {"/in/state_by/country_ch/lszh/", "korvel_c4d_ch_by"},  // both found from the start of the path
        {"/in/country_at/lowi/", "korvel_c4d_at"},
        {"/in/state_by/edxx/", "korvel_c4d_"},  // no "country_": no state either
        {"/in/edxx/", "korvel_c4d_"},
        {"/in/x/country_d", "korvel_c4d_d"},  // clipped to the path
        {"/in/x/country_", "korvel_c4d_"},
        {"/in/country_us/state_", "korvel_c4d_us_"},
        {"/in/Country_de/", "korvel_c4d_"},  // exact spelling
    };
    for (const Case& c : cases) {
        const log_capture log;
        const tmairport_pd_tsc_result result = Convert(c.folder, LonLatPlace());
        EXPECT_EQ(Std(result.airport.batch_code), c.code) << c.folder;
    }
    const log_capture log;
    Convert("/in/country_de/state_by/edxx/", LonLatPlace());
    // "/in/" is 4 characters, so "country_" starts at index 4. "/in/country_de/" is 15 characters,
    // so "state_" starts at index 15.
    EXPECT_TRUE(HasLine(log, "airport_folder=/in/country_de/state_by/edxx/  4\n"));
    EXPECT_TRUE(HasLine(log, "airport_folder=/in/country_de/state_by/edxx/  15\n"));
}

TEST(ConvertTsc, EmptyPlaceGivesAnEmptyAirport) {
    const log_capture log;
    const tmsimulator_scenery_place place;
    // An unknown folder and force still give no error entries and no output, only the bare prefix
    // as batch code.
    const tmairport_pd_tsc_result result = Convert("/nowhere/", place, true);
    EXPECT_TRUE(result.airport.icao.IsEmpty());
    EXPECT_EQ(result.airport.runway_pairs.count + result.airport.custom_models.count +
                  result.airport.tarmacs.count + result.airport.boundaries.count,
              0u);
    EXPECT_EQ(result.geometries.count, 0u);
    EXPECT_EQ(Std(result.airport.batch_code), "korvel_c4d_");
}

}  // namespace

}  // namespace tmairport_pd_tsc_convert_test
