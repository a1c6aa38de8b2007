// The scenery place of an exported airport, built from placement records in memory (radians): runway
// endpoints from the thresholds and extensions, helipads, parking positions, animated objects and the
// cultivation reference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "converter/tmairport_pd_scenery_place.h"
#include "foundation/tmgeodesy.h"

namespace tmairport_pd_scenery_place_test {

namespace {

// Factor from degrees to radians for the placement records, which are held in radians.
constexpr double kRad = kTmPi / 180;

// Shorthand for building an 8-bit string from a C literal.
tmstring8 S(const char* text) {
    return tmstring8::InitFromCString(text);
}

// Only the thresholds and the extensions vary between tests. The fixed fields are set on different
// ends: approach lighting on the first, PAPI and REIL on the second. This lets the test check that
// each end's fields land on the matching numbered field of the scenery runway.
tm_airport_pd_rwy_pair Pair(const vector2_float64& first, const vector2_float64& second, double xt1,
                            double xt2) {
    tm_airport_pd_rwy_pair pair;
    pair.runway_pair[0].threshold = first;
    pair.runway_pair[1].threshold = second;
    pair.runway_pair[0].xtension = xt1;
    pair.runway_pair[1].xtension = xt2;
    pair.runway_pair[0].identifier = S("09");
    pair.runway_pair[1].identifier = S("27");
    pair.runway_pair[0].appltsys = S("alsf2");
    pair.runway_pair[1].papi = S("left");
    pair.runway_pair[1].reil = S("uni");
    pair.width = 45;
    return pair;
}

// Metres between two points given as longitude and latitude (radians) on the ellipsoid.
double Metres(const vector2_float64& a, const vector2_float64& b) {
    return Length(LonLatToEcef(a) - LonLatToEcef(b));
}

TEST(SceneryPlace, RunwayEndpointsLieTheirExtensionsBeyondTheThresholds) {
    const vector2_float64 t1{8.2 * kRad, 46.9 * kRad};
    const vector2_float64 t2{8.22 * kRad, 46.9 * kRad};
    // The first end has extension 0 and the second 300 m, so only endpoint2 should move.
    const tmsimulator_runway runway = SceneryRunwayOf(Pair(t1, t2, 0, 300));
    // No extension: the endpoint is the threshold, up to the round trip through earth-centred coordinates.
    EXPECT_NEAR(runway.endpoint1.x, t1.x, 1e-14);
    EXPECT_NEAR(runway.endpoint1.y, t1.y, 1e-14);
    // The 300 m extension must be measured from the second threshold, to within a centimetre.
    EXPECT_NEAR(Metres(runway.endpoint2, t2), 300, 0.01);
    // t2 lies east of t1, so continuing away from t1 raises the longitude.
    EXPECT_GT(runway.endpoint2.x, t2.x) << "beyond the second threshold, away from the first";
    EXPECT_EQ(runway.threshold1, t1);
    EXPECT_EQ(runway.threshold2, t2);
    EXPECT_EQ(runway.name1.View(), "09");
    EXPECT_EQ(runway.name2.View(), "27");
    EXPECT_EQ(runway.appltsys1.View(), "alsf2");
    EXPECT_EQ(runway.papi2.View(), "left");
    EXPECT_EQ(runway.reil2.View(), "uni");
    EXPECT_EQ(runway.width, 45);
    EXPECT_FALSE(runway.papi1_has_custom_position);
}

// Thresholds that coincide have no direction between them: both ends move along the earth's axis.
TEST(SceneryPlace, CoincidentThresholdsMoveTheEndsAlongTheAxis) {
    const vector2_float64 t{8.2 * kRad, 46.9 * kRad};
    // Extensions of 100 m and 250 m on a runway of zero length.
    const tmsimulator_runway runway = SceneryRunwayOf(Pair(t, t, 100, 250));
    const vector3_float64 p = LonLatToEcef(t);
    // The expected ends are rebuilt the same way the builder must form them. The first end moves
    // 100 m down the earth-centred z axis, the second 250 m up.
    const vector2_float64 e1 = EcefToLonLat(p - vector3_float64{0, 0, 100});
    const vector2_float64 e2 = EcefToLonLat(p + vector3_float64{0, 0, 250});
    EXPECT_DOUBLE_EQ(runway.endpoint1.x, e1.x);
    EXPECT_DOUBLE_EQ(runway.endpoint1.y, e1.y);
    EXPECT_DOUBLE_EQ(runway.endpoint2.x, e2.x);
    EXPECT_DOUBLE_EQ(runway.endpoint2.y, e2.y);
    // Lower z means a lower latitude in the northern hemisphere, and higher z a higher one.
    EXPECT_LT(runway.endpoint1.y, t.y);
    EXPECT_GT(runway.endpoint2.y, t.y);
}

// A runway across the 180th meridian: the endpoint beyond it gets a longitude just above -pi.
TEST(SceneryPlace, EndpointAcrossTheDateLineIsJustAboveMinusPi) {
    // The thresholds are about 160 m apart at 17.7 degrees south. Going 400 m east of 179.9995
    // degrees passes 180, so the longitude must wrap to the negative side.
    const vector2_float64 t1{179.998 * kRad, -17.7 * kRad};
    const vector2_float64 t2{179.9995 * kRad, -17.7 * kRad};
    const tmsimulator_runway runway = SceneryRunwayOf(Pair(t1, t2, 50, 400));
    EXPECT_GT(runway.endpoint2.x, -kTmPi);
    EXPECT_LT(runway.endpoint2.x, -kTmPi + 0.01 * kRad);  // 400 m east of 179.9995 degrees
    EXPECT_LT(runway.endpoint1.x, kTmPi);
    // The 50 m extension west of t1 stays east of 179.99 degrees, so endpoint1 does not wrap.
    EXPECT_GT(runway.endpoint1.x, 179.99 * kRad);
    const vector2_float64 unwrapped{runway.endpoint2.x + kTmTwoPi, runway.endpoint2.y};
    // Adding a full turn gives the same earth-centred point, so the wrapped endpoint is still
    // exactly the 400 m extension from t2.
    EXPECT_NEAR(Metres(unwrapped, t2), 400, 0.01);
}

// One record of each kind, filled in the convert state. The reference point differs from every
// record's position so that its use can be told apart.
TEST(SceneryPlace, PlaceTakesTheAirportsRecordsInOrder) {
    tmairport_pd_convert_state state;
    tm_airport_pd& airport = state.airport;
    airport.icao.Assign("XPLC");
    airport.country.Assign("CH");
    airport.name = tmstring16::InitFromCString("Long Name");
    airport.name_short = tmstring16::InitFromCString("Short");
    airport.elevation = 433;
    airport.tower_position = {8.201 * kRad, 46.9 * kRad};
    state.reference_point = {8.2 * kRad, 46.9 * kRad};
    airport.runway_pairs.Add(Pair({8.2 * kRad, 46.9 * kRad}, {8.21 * kRad, 46.9 * kRad}, 0, 0));
    tm_airport_pd_helipad& helipad = *airport.helipads.AddDefault();
    helipad.name = S("H1");
    helipad.type_name = S("hospital");
    helipad.position = {8.202 * kRad, 46.9 * kRad};
    helipad.radius = 12;
    helipad.direction = kTmHalfPi;
    helipad.height = 30;
    tm_airport_pd_parking_position& parking = *airport.parking_positions.AddDefault();
    parking.name = S("A1");
    parking.type = S("gate_heavy");
    parking.position = {8.203 * kRad, 46.9 * kRad};
    parking.direction = kTmPi;
    parking.radius = 36;
    // The three override values -1, 0 and 1 give three otherwise equal objects; only their
    // autoheight differs.
    for (const int32 override : {-1, 0, 1}) {
        tm_airport_pd_animated_object& o = *airport.animated_objects.AddDefault();
        o.geometry = S("beacon");
        o.animation = S("spin");
        o.position = {8.204 * kRad, 46.9 * kRad, 20};
        o.rotation_in_degree = 15;
        o.duration = 4;
        o.time_scale = 0.5;
        o.autoheight_override = override;
    }

    // The place is built from the state with scene name "xplc". The cultivation file checked below
    // comes out with auto_height true and use_height_offset false.
    const tmsimulator_scenery_place place =
        BuildSceneryPlace(state, tmstring16::InitFromCString("xplc"), true, false);
    EXPECT_EQ(place.coordinate_system.View(), "flat");
    EXPECT_EQ(std::u16string(place.sname.View()), u"Short");
    EXPECT_EQ(std::u16string(place.lname.View()), u"Long Name");
    EXPECT_EQ(place.icao.View(), "XPLC");
    EXPECT_EQ(place.country.View(), "CH");
    EXPECT_EQ(place.height, 433);
    // The place position is the state's reference point, not the tower or any runway.
    EXPECT_EQ(place.position, state.reference_point);
    EXPECT_EQ(place.tower_position, airport.tower_position);
    ASSERT_EQ(place.cultivation_files.Count(), 1u);
    EXPECT_EQ(std::u16string(place.cultivation_files[0].filename.View()), u"xplc");
    EXPECT_TRUE(place.cultivation_files[0].building_textures_folder.IsEmpty());
    EXPECT_TRUE(place.cultivation_files[0].auto_height);
    EXPECT_FALSE(place.cultivation_files[0].use_height_offset);
    EXPECT_EQ(place.runways.Count(), 1u);

    ASSERT_EQ(place.helipads.Count(), 1u);
    EXPECT_EQ(std::u16string(place.helipads[0].name.View()), u"H1");
    EXPECT_EQ(place.helipads[0].type_name.View(), "hospital");
    EXPECT_EQ(place.helipads[0].position, helipad.position);
    EXPECT_EQ(place.helipads[0].radius, 12);
    // A direction of pi/2 radians comes back as heading 90 degrees, and pi as 180. No turn from
    // east to north is applied here.
    EXPECT_DOUBLE_EQ(place.helipads[0].heading, 90) << "degrees";
    EXPECT_EQ(place.helipads[0].height, 30);

    ASSERT_EQ(place.parking_positions.Count(), 1u);
    EXPECT_EQ(std::u16string(place.parking_positions[0].name.View()), u"A1");
    // The parking type string becomes the scenery tags.
    EXPECT_EQ(place.parking_positions[0].tags.View(), "gate_heavy");
    EXPECT_DOUBLE_EQ(place.parking_positions[0].heading, 180);
    EXPECT_EQ(place.parking_positions[0].size, 36);

    ASSERT_EQ(place.objects_animated.Count(), 3u);
    // -1 leaves the default autoheight, which is true; 0 and 1 force false and true.
    const bool kAutoheight[] = {true, false, true};  // override -1 (not overridden), 0, 1
    for (uint64_t i = 0; i < 3; ++i) {
        const tmsimulator_scenery_object_animated& a = place.objects_animated[i];
        EXPECT_EQ(a.autoheight, kAutoheight[i]) << i;
        EXPECT_EQ(a.geometry.View(), "beacon");
        EXPECT_EQ(a.animation.View(), "spin");
        EXPECT_EQ(a.position.z, 20);
        EXPECT_EQ(a.rot_in_degree, 15);
        EXPECT_EQ(a.duration, 4);
        EXPECT_EQ(a.time_scale, 0.5);
    }
    // Animated objects go only to the animated list and add nothing to the plain objects.
    EXPECT_TRUE(place.objects.IsEmpty());

    // A scene without a name gives no cultivation file.
    EXPECT_TRUE(BuildSceneryPlace(state, tmstring16(), true, false).cultivation_files.IsEmpty());
}

// The cultivation file is named as the bundle stores names: a name of characters up to U+00FF as it is, one
// beyond by its UTF-8 bytes, a unit per byte, which the place's 8-bit file form keeps whole.
TEST(SceneryPlace, CultivationFileIsNamedInTheStoredFormOfNames) {
    // A default state is enough, since only the scene name decides the cultivation file name.
    tmairport_pd_convert_state state;
    struct Case {
        std::u16string scene;
        std::u16string filename;
    };
    const Case kCases[] = {{u"z\u00fcrich", u"z\u00fcrich"},
                           {u"\u6210\u7530", u"\u00e6\u0088\u0090\u00e7\u0094\u00b0"}};
    for (const Case& c : kCases) {
        const tmsimulator_scenery_place place =
            BuildSceneryPlace(state, tmstring16::FromView(c.scene), true, false);
        ASSERT_EQ(place.cultivation_files.Count(), 1u);
        EXPECT_EQ(place.cultivation_files[0].filename.View(), c.filename);
    }
}

// Forty appends to each list, with every value checked only afterwards. Entries added early must
// survive any growth of the lists caused by later appends.
TEST(SceneryPlace, AppendedEntriesKeepTheirValuesWhileTheListsGrow) {
    tmsimulator_scenery_place place;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "p" + std::to_string(i);
        // Each index gets its own position x, heading 2i and name, so any entry that moved wrongly
        // shows up at its index.
        AddParkingPosition(place.parking_positions, {double(i), 1}, 2.0 * i, 30, tmstring8::FromView(name),
                           S("tag"));
        AddHelipad(place.helipads, tmstring8::FromView(name), S("type"), {1, double(i)}, 10, 3.0 * i, 5);
        tmsimulator_scenery_object object;
        object.tag = tmstring8::FromView(name);
        AddSceneryObject(place, object);
    }
    ASSERT_EQ(place.parking_positions.Count(), 40u);
    for (uint64_t i = 0; i < 40; ++i) {
        const std::string name = "p" + std::to_string(i);
        // The names are ASCII, so widening each byte gives the expected UTF-16 name.
        const std::u16string expected(name.begin(), name.end());
        EXPECT_EQ(std::u16string(place.parking_positions[i].name.View()), expected);
        EXPECT_EQ(place.parking_positions[i].heading, 2.0 * i);
        EXPECT_EQ(std::u16string(place.helipads[i].name.View()), expected);
        EXPECT_EQ(place.helipads[i].heading, 3.0 * i);
        EXPECT_EQ(place.helipads[i].position.y, double(i));
        EXPECT_EQ(std::string(place.objects[i].tag.View()), name);
    }
}

}  // namespace

}  // namespace tmairport_pd_scenery_place_test
