// The detailed airport record built from a placement record: compass angles, the tower and the reference
// point by what the airport has, the runway ends and every list's conversion to web-mercator units.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_detailed.h"

namespace tmairport_pd_detailed_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds the 8-bit strings the placement records hold.
tmstring8 S(const char* text) {
    return tmstring8::InitFromCString(text);
}

// Degrees to radians, longitude first, the form the tests store in placement positions.
vector2_float64 Rad(double lon, double lat) {
    return {lon * kPi / 180, lat * kPi / 180};
}

// A pair with identifiers "09" and "27", approach lights on end 0 only, elevations 451.5 and 453
// and width 23; extensions are set per end.
tm_airport_pd_rwy_pair Runway(const vector2_float64& a, const vector2_float64& b, double xtension0,
                              double xtension1) {
    tm_airport_pd_rwy_pair pair;
    pair.runway_pair[0].threshold = a;
    pair.runway_pair[1].threshold = b;
    pair.runway_pair[0].xtension = xtension0;
    pair.runway_pair[1].xtension = xtension1;
    pair.runway_pair[0].identifier = S("09");
    pair.runway_pair[1].identifier = S("27");
    pair.runway_pair[0].appltsys = S("alsf2");
    pair.runway_pair[0].elevation = 451.5;
    pair.runway_pair[1].elevation = 453;
    pair.width = 23;
    return pair;
}

// A helipad of radius 12 and height 4 at the given position and placement angle.
tm_airport_pd_helipad Helipad(const vector2_float64& position, double direction) {
    tm_airport_pd_helipad helipad;
    helipad.position = position;
    helipad.direction = direction;
    helipad.radius = 12;
    helipad.height = 4;
    helipad.name = S("H1");
    helipad.type_name = S("roof");
    return helipad;
}

// The compass angle is π/2 minus the placement angle, moved by whole turns into 0 to 2π with 2π
// kept: -4π gives 4.5π, two turns down to π/2, and 5π gives -4.5π, three turns up to 3π/2.
TEST(DetailedAirport, CompassAngleOfPlacementAngles) {
    struct Case {
        double angle;
        double compass;
    };
    const Case kCases[] = {
        {0, kPi / 2},             // east
        {kPi / 2, 0},             // north
        {kPi, 3 * kPi / 2},       // west: 90 - 180 = -90 degrees, one turn up
        {-kPi / 2, kPi},          // south
        {-3 * kPi / 2, 2 * kPi},  // 360 degrees: inside the range
        {-4 * kPi, kPi / 2},      // 810 degrees: two turns down
        {5 * kPi, 3 * kPi / 2}    // -810 degrees: three turns up
    };
    for (const Case& c : kCases) EXPECT_NEAR(CompassFromTapAngle(c.angle), c.compass, 1e-12) << c.angle;
}

// With neither runways nor helipads the record copies the identity fields, cuts the name to its
// first 32 characters, stores the elevation as float and takes its position from
// DecodePackedCoordinate(0).
TEST(DetailedAirport, IdentityAndPositionWithoutRunwaysOrHelipads) {
    tm_airport_pd airport;
    airport.icao.Assign("XSAF");
    airport.iata.Assign("XSF");
    airport.name = tmstring16::InitFromCString("A name longer than thirty-two characters, cut");
    airport.country.Assign("CH");
    airport.elevation = 452.25;
    const tmworld_airport_detailed unset = BuildAirportDetailed(airport);
    EXPECT_EQ(unset.uid, 0u);
    EXPECT_EQ(unset.icao.View(), "XSAF");
    EXPECT_EQ(unset.iata.View(), "XSF");
    EXPECT_EQ(unset.name.View(), "A name longer than thirty-two ch");
    EXPECT_EQ(unset.country.View(), "CH");
    EXPECT_EQ(unset.elevation, 452.25f);
    EXPECT_TRUE(unset.position == DecodePackedCoordinate(0));  // as decoded from uid 0
    EXPECT_TRUE(unset.tower_position == (vector2_float64{0, 0}));
    EXPECT_TRUE(unset.tower_ecef == (vector3_float64{0, 0, 0}));

    // A tower sets only the tower fields, web mercator and ECEF at height 0; the reference
    // position does not move.
    airport.tower_position = Rad(8.2, 46.9);
    const tmworld_airport_detailed towered = BuildAirportDetailed(airport);
    EXPECT_TRUE(towered.tower_position == LonLatToWebMercator(airport.tower_position));
    EXPECT_TRUE(towered.tower_ecef == WebMercatorToEcef(towered.tower_position, 0));
    EXPECT_TRUE(towered.position == DecodePackedCoordinate(0));

    airport.tower_position = {0.02, 0.02};  // squared length 0.0008: not set
    EXPECT_TRUE(BuildAirportDetailed(airport).tower_position == (vector2_float64{0, 0}));
}

// With no tower, a runway puts the tower at longitude and latitude 0 converted, not at the zero
// vector, and the reference position becomes the midpoint of the runway endpoints.
TEST(DetailedAirport, RunwayWithoutTowerGetsTheTowerAtTheOrigin) {
    tm_airport_pd airport;
    airport.runway_pairs.Add(Runway(Rad(8.2, 46.9), Rad(8.21, 46.9), 60, 0));
    const tmworld_airport_detailed record = BuildAirportDetailed(airport);
    EXPECT_TRUE(record.tower_position == LonLatToWebMercator(vector2_float64{0, 0}));
    EXPECT_TRUE(record.tower_ecef == WebMercatorToEcef(record.tower_position, 0));
    ASSERT_EQ(record.runway_pairs.Count(), 1u);
    const tmworld_airport_detailed_rwy_pair& pair = record.runway_pairs[0];
    EXPECT_TRUE(record.position == Midpoint(pair.runway_pair[0].endpoint, pair.runway_pair[1].endpoint));
}

// End 1 lies 0.0105 degrees east, so end 0 extended 60 m must move west to a smaller x, while end
// 1's zero extension leaves it on its threshold; both ends allow approach and takeoff and
// derived_length stays 0.
TEST(DetailedAirport, RunwayEndsMoveOutByTheirExtensions) {
    tm_airport_pd airport;
    airport.tower_position = Rad(8.2062, 46.90105);
    const vector2_float64 a = Rad(8.2, 46.9), b = Rad(8.2105, 46.9);
    airport.runway_pairs.Add(Runway(a, b, 60, 0));
    const tmworld_airport_detailed record = BuildAirportDetailed(airport);
    ASSERT_EQ(record.runway_pairs.Count(), 1u);
    const tmworld_airport_detailed_rwy_pair& pair = record.runway_pairs[0];
    EXPECT_EQ(pair.width, 23);
    const tmworld_airport_detailed_rwy& end0 = pair.runway_pair[0];
    const tmworld_airport_detailed_rwy& end1 = pair.runway_pair[1];
    EXPECT_TRUE(end0.threshold == LonLatToWebMercator(a));
    EXPECT_TRUE(end1.threshold == LonLatToWebMercator(b));
    EXPECT_EQ(end0.identifier.View(), "09");
    EXPECT_EQ(end1.identifier.View(), "27");
    EXPECT_EQ(end0.appltsys.View(), "alsf2");
    EXPECT_EQ(end0.elevation, 451.5);
    EXPECT_EQ(end1.elevation, 453);
    EXPECT_TRUE(end0.approach && end0.takeoff && end1.approach && end1.takeoff);
    EXPECT_EQ(end0.derived_length, 0);
    // End 0 lies 60 m beyond its threshold, away from end 1; end 1 is its threshold.
    const double metres = Length(WebMercatorToEcef(end0.endpoint, 0) - LonLatToEcef(a));
    EXPECT_NEAR(metres, 60, 1e-3);
    EXPECT_LT(end0.endpoint.x, end0.threshold.x);
    EXPECT_NEAR(end1.endpoint.x, end1.threshold.x, 1e-9);
    EXPECT_NEAR(end1.endpoint.y, end1.threshold.y, 1e-9);
    EXPECT_TRUE(record.position == Midpoint(end0.endpoint, end1.endpoint));
    EXPECT_TRUE(record.tower_position == LonLatToWebMercator(airport.tower_position));
}

// Equal thresholds give no direction, so extensions run along the ECEF z axis, end 0 100 m toward
// -z and end 1 50 m toward +z, and no endpoint comes out NaN or infinite.
TEST(DetailedAirport, CoincidentThresholdsExtendAlongTheEarthAxis) {
    tm_airport_pd airport;
    const vector2_float64 a = Rad(8.2, 46.9);
    airport.runway_pairs.Add(Runway(a, a, 100, 50));
    const tmworld_airport_detailed record = BuildAirportDetailed(airport);
    const tmworld_airport_detailed_rwy_pair& pair = record.runway_pairs[0];
    const vector3_float64 p = LonLatToEcef(a);
    EXPECT_TRUE(pair.runway_pair[0].endpoint == EcefToWebMercator(p - vector3_float64{0, 0, 100}));
    EXPECT_TRUE(pair.runway_pair[1].endpoint == EcefToWebMercator(p + vector3_float64{0, 0, 50}));
    for (const tmworld_airport_detailed_rwy& end : pair.runway_pair) {
        EXPECT_TRUE(std::isfinite(end.endpoint.x) && std::isfinite(end.endpoint.y));
    }
}

// Helipads take the reference position from the first helipad instead of the runway midpoint;
// directions become compass angles, 0 to π/2 and π/2 to 0, and the name turns 16-bit while the
// type name stays 8-bit.
TEST(DetailedAirport, HelipadWinsTheReferencePointOverTheRunway) {
    tm_airport_pd airport;
    airport.runway_pairs.Add(Runway(Rad(8.2, 46.9), Rad(8.21, 46.9), 0, 0));
    airport.helipads.Add(Helipad(Rad(8.205, 46.902), 0));
    airport.helipads.Add(Helipad(Rad(8.206, 46.902), kPi / 2));
    const tmworld_airport_detailed record = BuildAirportDetailed(airport);
    ASSERT_EQ(record.helipads.Count(), 2u);
    EXPECT_TRUE(record.position == record.helipads[0].position);
    const tmworld_airport_detailed_helipad& h = record.helipads[0];
    EXPECT_TRUE(h.position == LonLatToWebMercator(Rad(8.205, 46.902)));
    EXPECT_EQ(h.radius, 12);
    EXPECT_EQ(h.height, 4);
    EXPECT_NEAR(h.direction, kPi / 2, 1e-15);  // east: 90 degrees
    EXPECT_NEAR(record.helipads[1].direction, 0, 1e-15);
    EXPECT_EQ(h.name.View(), u"H1");
    EXPECT_EQ(h.type_name.View(), "roof");
}

// Winch points, aerotow waypoints and parking positions convert to web mercator; directions become
// compass angles, aerotow 0 to π/2 and parking π/2 - π, one turn up to 3π/2, and the parking
// radius becomes size and its type the tags.
TEST(DetailedAirport, GliderLaunchesAndParkingPositionsConverted) {
    tm_airport_pd airport;
    tm_airport_pd_glider_winch& winch = *airport.glider_winches.AddDefault();
    winch.name = S("W");
    winch.position = Rad(8.2, 46.9);
    winch.winch = Rad(8.21, 46.9);
    winch.spacing = 15;
    tm_airport_pd_glider_aerotow& aerotow = *airport.glider_aerotows.AddDefault();
    aerotow.name = S("T");
    aerotow.position = Rad(8.2, 46.91);
    aerotow.direction = 0;
    aerotow.waypoints.Add(Rad(8.3, 47.0));
    aerotow.waypoints.Add(Rad(8.4, 47.1));
    tm_airport_pd_parking_position& parking = *airport.parking_positions.AddDefault();
    parking.name = S("G1");
    parking.type = S("gate heavy");
    parking.position = Rad(8.205, 46.899);
    parking.direction = kPi;
    parking.radius = 35;
    const tmworld_airport_detailed record = BuildAirportDetailed(airport);

    ASSERT_EQ(record.glider_winches.Count(), 1u);
    EXPECT_EQ(record.glider_winches[0].name.View(), u"W");
    EXPECT_TRUE(record.glider_winches[0].position == LonLatToWebMercator(winch.position));
    EXPECT_TRUE(record.glider_winches[0].winch == LonLatToWebMercator(winch.winch));
    EXPECT_EQ(record.glider_winches[0].spacing, 15);
    ASSERT_EQ(record.glider_aerotows.Count(), 1u);
    const tmworld_airport_detailed_glider_aerotow& tow = record.glider_aerotows[0];
    EXPECT_NEAR(tow.direction, kPi / 2, 1e-15);
    ASSERT_EQ(tow.waypoints.Count(), 2u);
    EXPECT_TRUE(tow.waypoints[1] == LonLatToWebMercator(aerotow.waypoints[1]));
    ASSERT_EQ(record.parking_positions.Count(), 1u);
    const tmworld_airport_detailed_parking_position& p = record.parking_positions[0];
    EXPECT_TRUE(p.position == LonLatToWebMercator(parking.position));
    EXPECT_NEAR(p.direction, 3 * kPi / 2, 1e-12);
    EXPECT_EQ(p.size, 35);
    EXPECT_EQ(p.name.View(), u"G1");
    EXPECT_EQ(p.tags.View(), "gate heavy");
    // Neither runways nor helipads: no tower, position from uid 0.
    EXPECT_TRUE(record.position == DecodePackedCoordinate(0));
    EXPECT_TRUE(record.tower_ecef == (vector3_float64{0, 0, 0}));
}

// AppendHelipad copies the record and returns the new element, so setting radius through it
// changes only that element across 40 appends, and the source pad keeps radius 3.
TEST(DetailedAirport, AppendHelipadCopiesTheRecord) {
    tmlist<tmworld_airport_detailed_helipad> helipads;
    const tmworld_airport_detailed_helipad pad =
        tmworld_airport_detailed_helipad::InitWith(tmstring16::InitFromCString("P"), S("t"), {1, 2}, 3, 4, 5);
    for (int i = 0; i < 40; ++i) AppendHelipad(helipads, pad).radius = i;
    ASSERT_EQ(helipads.Count(), 40u);
    EXPECT_EQ(helipads[39].radius, 39);
    EXPECT_TRUE(helipads[39].position == pad.position);
    EXPECT_EQ(helipads[39].name.View(), u"P");
    EXPECT_EQ(pad.radius, 3);
}

}  // namespace

}  // namespace tmairport_pd_detailed_test
