// The detailed airport of a scenery place: identity, runway pairs, helipads, parking positions and where
// the airport and its tower lie.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "converter/tmairport_pd_scenery_detailed.h"
#include "foundation/tmgeodesy.h"
#include "worlddb/tmworld_airport_base_build.h"

namespace tmairport_pd_scenery_detailed_test {

namespace {

// Factor from degrees to radians; all positions here are built in radians, the unit the scenery
// records hold.
constexpr double kRad = kTmPi / 180.0;

// The longitude goes in x and the latitude in y, the order the geodesy helpers such as
// LonLatToWebMercator read.
vector2_float64 Radians(double lon, double lat) {
    return {lon * kRad, lat * kRad};
}

// Both sides are web-mercator values computed from the same radians. An absolute 1e-9 therefore
// only allows rounding, not a different projection.
void ExpectNear(const vector2_float64& a, const vector2_float64& b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

// A runway along the parallel at lat, starting at lon, with its ends 0.01 degrees beyond the thresholds.
tmsimulator_runway Runway(double lon, double lat, const char* name1, const char* name2) {
    // The thresholds lie 0.02 degrees apart in longitude, with each endpoint 0.01 degrees further
    // out. Only the first end gets an approach lighting system, so the second end shows what the
    // builder puts in for an unset one.
    tmsimulator_runway runway;
    runway.endpoint1 = Radians(lon - 0.01, lat);
    runway.threshold1 = Radians(lon, lat);
    runway.threshold2 = Radians(lon + 0.02, lat);
    runway.endpoint2 = Radians(lon + 0.03, lat);
    runway.name1 = tmstring8::InitFromCString(name1);
    runway.name2 = tmstring8::InitFromCString(name2);
    runway.appltsys1 = tmstring8::InitFromCString("alsf2");
    runway.width = 30;
    return runway;
}

tmsimulator_helipad Helipad(double lon, double lat, double heading) {
    tmsimulator_helipad helipad;
    helipad.position = Radians(lon, lat);
    helipad.heading = heading;
    helipad.radius = 12;
    helipad.height = 3;
    helipad.name = tmstring16::InitFromCString("h1");
    return helipad;
}

// Height 420 is expected back as the airport elevation and as the elevation of every runway end.
// The country "Germany" is expected as "de".
tmsimulator_scenery_place Place() {
    tmsimulator_scenery_place place;
    place.icao = tmstring8::InitFromCString("EDXX");
    place.sname = tmstring16::InitFromCString("Test Field");
    place.country = tmstring8::InitFromCString("Germany");
    place.height = 420;
    place.tower_position = Radians(8.51, 47.41);
    return place;
}

// Five identical runways at latitudes 47.40 to 47.44. The detailed airport must keep all five
// pairs, while the base entry stops at four.
TEST(SceneryDetailedTest, EveryRunwayBecomesAPairWhileOnlyFourBaseRunwaysAreKept) {
    tmsimulator_scenery_place place = Place();
    for (int i = 0; i < 5; ++i) place.runways.Add(Runway(8.5, 47.4 + 0.01 * i, "09", "27"));
    place.helipads.Add(Helipad(8.6, 47.5, 0));

    const tmworld_airport_detailed detailed = BuildAirportDetailedFromScenery(place);
    ASSERT_EQ(detailed.runway_pairs.count, 5u);
    EXPECT_EQ(MakeBaseEntryFromScenery(place).rwys.Count(), 4u);  // helipads add no base runway then

    // Index 4 is the runway that the base entry drops, so this shows it still reaches the detailed
    // pairs whole.
    const tmworld_airport_detailed_rwy_pair& pair = detailed.runway_pairs[4];
    const tmsimulator_runway& runway = place.runways[4];
    ExpectNear(pair.runway_pair[0].endpoint, LonLatToWebMercator(runway.endpoint1));
    ExpectNear(pair.runway_pair[0].threshold, LonLatToWebMercator(runway.threshold1));
    ExpectNear(pair.runway_pair[1].endpoint, LonLatToWebMercator(runway.endpoint2));
    ExpectNear(pair.runway_pair[1].threshold, LonLatToWebMercator(runway.threshold2));
    EXPECT_EQ(pair.runway_pair[0].identifier.View(), "09");
    EXPECT_EQ(pair.runway_pair[1].identifier.View(), "27");
    EXPECT_EQ(pair.runway_pair[0].appltsys.View(), "alsf2");
    // The second end's lighting was never set by Runway, yet it comes out as "std".
    EXPECT_EQ(pair.runway_pair[1].appltsys.View(), "std");
    EXPECT_EQ(pair.runway_pair[0].elevation, 420);
    EXPECT_EQ(pair.runway_pair[1].elevation, 420);
    // Each pair allows approach at its first end and takeoff at its second.
    EXPECT_TRUE(pair.runway_pair[0].approach && pair.runway_pair[1].takeoff);
    EXPECT_EQ(pair.width, 30);

    // Identity from the place; position at the first runway's first end, tower from the place.
    EXPECT_EQ(detailed.icao.View(), "EDXX");
    EXPECT_EQ(detailed.name.View(), "Test Field");
    // The country name is turned into a lowercase two-letter code; the last test holds more cases.
    EXPECT_EQ(detailed.country.View(), "de");
    EXPECT_EQ(detailed.elevation, 420.0f);
    EXPECT_EQ(detailed.uid, 0u);
    // With runways present, the airport position comes from the first runway's first endpoint, not
    // its threshold, and not from the helipads.
    ExpectNear(detailed.position, LonLatToWebMercator(place.runways[0].endpoint1));
    ExpectNear(detailed.tower_position, LonLatToWebMercator(place.tower_position));
    ASSERT_EQ(detailed.helipads.count, 1u);
}

// Without runways, the first helipad takes over as the source of the airport position.
TEST(SceneryDetailedTest, HelipadsAloneGiveThePositionOfTheFirstHelipad) {
    tmsimulator_scenery_place place = Place();
    place.helipads.Add(Helipad(8.6, 47.5, 0));
    place.helipads.Add(Helipad(8.7, 47.6, 0));

    const tmworld_airport_detailed detailed = BuildAirportDetailedFromScenery(place);
    EXPECT_EQ(detailed.runway_pairs.count, 0u);
    ASSERT_EQ(detailed.helipads.count, 2u);
    ExpectNear(detailed.position, LonLatToWebMercator(place.helipads[0].position));
    ExpectNear(detailed.tower_position, LonLatToWebMercator(place.tower_position));
    const tmworld_airport_detailed_helipad& pad = detailed.helipads[1];
    ExpectNear(pad.position, LonLatToWebMercator(place.helipads[1].position));
    EXPECT_EQ(pad.radius, 12);
    EXPECT_EQ(pad.height, 3);
    // Helipad names stay UTF-16, which is why the comparison uses a u"" literal.
    EXPECT_EQ(pad.name.View(), u"h1");
    EXPECT_EQ(pad.type_name.View(), "none");
}

// Only a parking position here, so neither runways nor helipads fix the position. The position
// stays the base entry's decoded packed 0, and the tower stays {0, 0} even though Place() sets a
// tower position.
TEST(SceneryDetailedTest, NeitherRunwaysNorHelipadsKeepThePositionOfTheBaseEntry) {
    tmsimulator_scenery_place place = Place();
    tmsimulator_parking_position parking;
    parking.position = Radians(8.5, 47.4);
    place.parking_positions.Add(parking);

    const tmworld_airport_detailed detailed = BuildAirportDetailedFromScenery(place);
    ExpectNear(detailed.position, DecodePackedCoordinate(0));
    ExpectNear(detailed.tower_position, {0, 0});
    EXPECT_EQ(detailed.parking_positions.count, 1u);
}

// Each expected direction is w(90 - heading) degrees in radians, where w wraps into [0, 360] with
// 360 kept. Heading 180 gives -90, wrapped to 270, which is 1.5 pi. Heading 450 gives -360, which
// w maps to 360, not 0.
TEST(SceneryDetailedTest, HeadingsBecomeDirectionsFromEastWrappedIntoOneTurn) {
    struct Case {
        double heading;  // degrees, clockwise from north
        double direction;
    };
    const Case cases[] = {
        {0, kTmPi / 2},     {90, 0},
        {180, 1.5 * kTmPi}, {450, 2 * kTmPi},  // w(-360) = 360: the wrap keeps a whole turn
        {-270, 2 * kTmPi},                     // 360 lies inside [0, 360]
        {540, 1.5 * kTmPi},                    // w(-450) = 270
        {-400, 130 * kRad},                    // w(490) = 130
        {-300, 30 * kRad},                     // w(390) = 30
    };
    // Each case builds a fresh place with one helipad and one parking position at the same
    // heading. Both conversions must then land on the same direction.
    for (const Case& c : cases) {
        tmsimulator_scenery_place place = Place();
        place.helipads.Add(Helipad(8.5, 47.4, c.heading));
        tmsimulator_parking_position parking;
        parking.position = Radians(8.5, 47.4);
        parking.heading = c.heading;
        parking.size = 36;
        parking.name = tmstring16::InitFromCString("A1");
        parking.tags = tmstring8::InitFromCString("ga");
        place.parking_positions.Add(parking);

        const tmworld_airport_detailed detailed = BuildAirportDetailedFromScenery(place);
        // The 1e-12 tolerance leaves no room for an off-by-a-turn result such as 0 instead of 2
        // pi.
        EXPECT_NEAR(detailed.helipads[0].direction, c.direction, 1e-12) << c.heading;
        const tmworld_airport_detailed_parking_position& stand = detailed.parking_positions[0];
        EXPECT_NEAR(stand.direction, c.direction, 1e-12) << c.heading;
        ExpectNear(stand.position, LonLatToWebMercator(parking.position));
        EXPECT_EQ(stand.size, 36);
        EXPECT_EQ(stand.name.View(), u"A1");
        EXPECT_EQ(stand.tags.View(), "ga");
    }
}

// The table pins the mapping as it stands. "Switzerland" gives "sw", an input that is already two
// letters ("at") is kept, and an empty country stays empty.
TEST(SceneryDetailedTest, CountryNamesBecomeTwoLetterCodes) {
    struct Case {
        const char* country;
        const char* code;
    };
    const Case cases[] = {
        {"USA", "us"}, {"Germany", "de"}, {"NEPAL", "np"}, {"Switzerland", "sw"}, {"at", "at"}, {"", ""},
    };
    for (const Case& c : cases) {
        tmsimulator_scenery_place place = Place();
        place.country = tmstring8::InitFromCString(c.country);
        EXPECT_EQ(std::string(BuildAirportDetailedFromScenery(place).country.View()), c.code) << c.country;
    }
}

}  // namespace

}  // namespace tmairport_pd_scenery_detailed_test
