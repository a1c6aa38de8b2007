// Completion of detailed airports: runway headings, lengths and threshold distances, and the tower rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "tests/foundation/log_capture.h"
#include "tests/worlddb/world_test_util.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "worlddb/tmworld_airport_detailed_finish.h"

namespace {

// Reference point of the test airport (about 37 degrees north) in web-mercator units.
constexpr vector2_float64 kReference{34000, 40000};
// Elevation of the test airport; a fallback tower stands 30 m above it.
constexpr float kElevation = 420.0f;

// The web-mercator point east and north metres from a point, along the ground.
vector2_float64 Offset(const vector2_float64& from, double east, double north) {
    // Converts to ECEF at height 0, adds the local east and north offset there, and converts back,
    // so offsets are ground metres rather than web-mercator units.
    return EcefToWebMercator(EcefAddLocalOffset2(WebMercatorToEcef(from, 0.0), {east, north}));
}

// Endpoints start equal to the thresholds, so threshold distances are zero unless a test moves
// them; the identifiers 09 and 27 appear in the coincidence warning.
tmworld_airport_detailed_rwy_pair Pair(const vector2_float64& threshold0, const vector2_float64& threshold1) {
    tmworld_airport_detailed_rwy_pair pair;
    pair.runway_pair[0].threshold = threshold0;
    pair.runway_pair[0].endpoint = threshold0;
    pair.runway_pair[1].threshold = threshold1;
    pair.runway_pair[1].endpoint = threshold1;
    pair.runway_pair[0].identifier = tmstring8::InitFromCString("09");
    pair.runway_pair[1].identifier = tmstring8::InitFromCString("27");
    return pair;
}

// A bare record with only the reference point, the elevation and an ICAO code, so completion must
// place the tower itself.
tmworld_airport_detailed Airport() {
    tmworld_airport_detailed record;
    record.icao.Assign("TEST");
    record.position = kReference;
    record.elevation = kElevation;
    return record;
}

// Average of the two thresholds in ECEF at height 0; the tower placement tests measure from this
// point.
vector3_float64 MidpointOf(const tmworld_airport_detailed_rwy_pair& pair) {
    return (WebMercatorToEcef(pair.runway_pair[0].threshold, 0.0) +
            WebMercatorToEcef(pair.runway_pair[1].threshold, 0.0)) *
           0.5;
}

// Headings are angles from east, counterclockwise with north at pi/2, and lie in (-pi, pi]. For
// example, in the due-north case end 0 points north (pi/2) and end 1 points south (-pi/2).
TEST(AirportFinish, HeadingsPointFromEachThresholdTowardsTheOther) {
    struct Case {
        const char* what;
        vector2_float64 threshold0, threshold1;
        double heading0, heading1;
    };
    const vector2_float64 p = kReference;
    const Case kCases[] = {
        {"due east", {p.x - 0.5, p.y}, {p.x + 0.5, p.y}, 0, kTmPi},
        {"due north", {p.x, p.y - 0.5}, {p.x, p.y + 0.5}, kTmHalfPi, -kTmHalfPi},
        {"due west", {p.x + 0.5, p.y}, {p.x - 0.5, p.y}, kTmPi, 0},
        {"due south", {p.x, p.y + 0.5}, {p.x, p.y - 0.5}, -kTmHalfPi, kTmHalfPi},
        {"north-east", Offset(p, -700, -700), Offset(p, 700, 700), kTmPi / 4, -3 * kTmPi / 4},
        {"south-west", Offset(p, 700, 700), Offset(p, -700, -700), -3 * kTmPi / 4, kTmPi / 4},
        {"short runway due east", {p.x - 1e-6, p.y}, {p.x + 1e-6, p.y}, 0, kTmPi},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmworld_airport_detailed record = Airport();
        record.runway_pairs.Add(Pair(c.threshold0, c.threshold1));
        FinishAirportDetailed(record);
        const tmworld_airport_detailed_rwy_pair& pair = record.runway_pairs[0];
        EXPECT_NEAR(AngleDifference(pair.runway_pair[0].derived_heading, c.heading0), 0, 1e-6);
        EXPECT_NEAR(AngleDifference(pair.runway_pair[1].derived_heading, c.heading1), 0, 1e-6);
        for (const tmworld_airport_detailed_rwy& end : pair.runway_pair) {
            EXPECT_GT(end.derived_heading, -kTmPi);
            EXPECT_LE(end.derived_heading, kTmPi);
        }
    }
}

// Length is measured between the thresholds, and each threshold distance between a threshold and
// its own endpoint. In the short-runway case, end 1 has its threshold 10 m east and its endpoint
// 40 m east, giving a distance of 30 m while the length stays 20 m.
TEST(AirportFinish, LengthsAndThresholdDistancesAreMetresBetweenTheGroundPoints) {
    struct Case {
        const char* what;
        double east0, east1;          // thresholds, metres east of the reference point
        double endpoint0, endpoint1;  // endpoints, metres east of the reference point
        double length, distance0, distance1;
    };
    const Case kCases[] = {
        {"thresholds at the ends", -1000, 1000, -1000, 1000, 2000, 0, 0},
        {"displaced thresholds", -1000, 1000, -1300, 1150, 2000, 300, 150},
        {"short runway", -10, 10, -10, 40, 20, 0, 30},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmworld_airport_detailed record = Airport();
        tmworld_airport_detailed_rwy_pair& pair =
            record.runway_pairs.Add(Pair(Offset(kReference, c.east0, 0), Offset(kReference, c.east1, 0)));
        pair.runway_pair[0].endpoint = Offset(kReference, c.endpoint0, 0);
        pair.runway_pair[1].endpoint = Offset(kReference, c.endpoint1, 0);
        // Two Offset conversions can differ in their last bits, so an endpoint meant to coincide
        // with its threshold is copied from it; this keeps the exact-zero checks below meaningful.
        if (c.endpoint0 == c.east0) pair.runway_pair[0].endpoint = pair.runway_pair[0].threshold;
        if (c.endpoint1 == c.east1) pair.runway_pair[1].endpoint = pair.runway_pair[1].threshold;
        FinishAirportDetailed(record);
        const tmworld_airport_detailed_rwy& end0 = record.runway_pairs[0].runway_pair[0];
        const tmworld_airport_detailed_rwy& end1 = record.runway_pairs[0].runway_pair[1];
        EXPECT_NEAR(end0.derived_length, c.length, 1e-3);
        EXPECT_EQ(end1.derived_length, end0.derived_length);
        // A threshold on its endpoint is exactly 0 away.
        if (c.distance0 == 0) {
            EXPECT_EQ(end0.threshold_distance, 0.0);
        }
        if (c.distance1 == 0) {
            EXPECT_EQ(end1.threshold_distance, 0.0);
        }
        EXPECT_NEAR(end0.threshold_distance, c.distance0, 1e-3);
        EXPECT_NEAR(end1.threshold_distance, c.distance1, 1e-3);
    }
}

// Identical thresholds give zero heading and zero length, still produce a finite tower within 10
// km, and log exactly one warning naming the airport and both runway ends.
TEST(AirportFinish, CoincidentThresholdsGiveHeadingZeroAndAWarning) {
    log_capture log;
    tmworld_airport_detailed record = Airport();
    record.runway_pairs.Add(Pair(kReference, kReference));
    FinishAirportDetailed(record);
    for (const tmworld_airport_detailed_rwy& end : record.runway_pairs[0].runway_pair) {
        EXPECT_EQ(end.derived_heading, 0.0);
        EXPECT_EQ(end.derived_length, 0.0);
    }
    EXPECT_TRUE(std::isfinite(record.tower_ecef.x) && std::isfinite(record.tower_ecef.y) &&
                std::isfinite(record.tower_ecef.z));
    EXPECT_LT(Length(record.tower_ecef - record.GetReferencePointEcef()), 1e4);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "WARNING:  airport 'TEST': runway '09'/'27' has coincident thresholds, headings set to 0");
}

// Without a stored tower, the tower stands 50 m to the right of the direction from end 0 to end 1
// and 10 m above the midpoint. An eastbound runway therefore puts it 50 m south, and a westbound
// one puts it 50 m north.
TEST(AirportFinish, MissingTowerStandsFiftyMetresRightOfTheFirstRunway) {
    struct Case {
        const char* what;
        double east0, east1;
        double north_of_midpoint;
    };
    const Case kCases[] = {
        {"runway towards east: tower south", -1000, 1000, -50},
        {"runway towards west: tower north", 1000, -1000, 50},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmworld_airport_detailed record = Airport();
        const tmworld_airport_detailed_rwy_pair& pair =
            record.runway_pairs.Add(Pair(Offset(kReference, c.east0, 0), Offset(kReference, c.east1, 0)));
        FinishAirportDetailed(record);
        const vector3_float64 midpoint = MidpointOf(pair);
        const tmecef_frame frame = EcefLocalFrame(midpoint);
        const vector3_float64 offset = record.tower_ecef - midpoint;
        EXPECT_NEAR(Dot(offset, frame.north), c.north_of_midpoint, 1e-6);
        EXPECT_NEAR(Dot(offset, frame.east), 0, 1e-6);
        EXPECT_NEAR(Dot(offset, frame.normal), 10, 1e-6);
        // The web-mercator tower names the same place (its height is not kept).
        EXPECT_LT(Length(WebMercatorToEcef(record.tower_position, 10.0) - record.tower_ecef), 0.2);
    }
}

// A stored tower within 10 km of the reference point is kept. Otherwise it moves beside the first
// runway if that spot is in range, or else to 30 m above the reference point.
TEST(AirportFinish, TowerIsKeptWithinTenKilometresAndReplacedBeyond) {
    struct Case {
        const char* what;
        double tower_east;   // metres east of the reference point
        double runway_east;  // the runway's midpoint, metres east of the reference point; NaN: no runway
        bool kept;
        bool beside_runway;  // else 30 m above the reference point
    };
    const double kNoRunway = std::numeric_limits<double>::quiet_NaN();
    const Case kCases[] = {
        {"5 km away is kept", 5000, 0, true, false},
        {"5 km away without runways is kept", 5000, kNoRunway, true, false},
        {"20 km away is replaced beside the runway", 20000, 0, false, true},
        {"20 km away, runway 15 km away: above the reference point", 20000, 15000, false, false},
        {"20 km away without runways: above the reference point", 20000, kNoRunway, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmworld_airport_detailed record = Airport();
        record.tower_position = Offset(kReference, c.tower_east, 0);
        const vector2_float64 stored = record.tower_position;
        if (!std::isnan(c.runway_east)) {
            record.runway_pairs.Add(Pair(Offset(kReference, c.runway_east - 1000, 0),
                                         Offset(kReference, c.runway_east + 1000, 0)));
        }
        FinishAirportDetailed(record);
        const vector3_float64 reference = record.GetReferencePointEcef();
        if (c.kept) {
            EXPECT_EQ(record.tower_position, stored);
            EXPECT_EQ(record.tower_ecef, WebMercatorToEcef(stored, 0.0));
            continue;
        }
        // 1e8 is the square of 10 km in metres, the range the replacement must respect.
        EXPECT_LE(LengthSquared(record.tower_ecef - reference), 1e8);
        if (c.beside_runway) {
            EXPECT_NEAR(Length(record.tower_ecef - MidpointOf(record.runway_pairs[0])),
                        std::sqrt(50.0 * 50 + 10 * 10), 1e-6);
        } else {
            const vector3_float64 expected = WebMercatorToEcef(kReference, kElevation + 30.0);
            EXPECT_LT(Length(record.tower_ecef - expected), 1e-3);
            EXPECT_NEAR(record.tower_position.x, kReference.x,
                        1e-6);  // web-mercator units: below a millimetre
            EXPECT_NEAR(record.tower_position.y, kReference.y, 1e-6);
        }
    }
}

// Runways are tried in order, and the first one whose tower spot lies within range is used; a
// first runway 15 km away is skipped in favour of the second.
TEST(AirportFinish, FirstRunwayThatPlacesTheTowerWithinRangeDecides) {
    struct Case {
        const char* what;
        double first_east, second_east;  // runway midpoints, metres east of the reference point
        int decides;                     // index of the runway the tower stands beside
    };
    const Case kCases[] = {
        {"both near: the first", -2000, 3000, 0},
        {"first too far: the second", 15000, 3000, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmworld_airport_detailed record = Airport();
        for (double east : {c.first_east, c.second_east}) {
            record.runway_pairs.Add(
                Pair(Offset(kReference, east - 500, 0), Offset(kReference, east + 500, 0)));
        }
        FinishAirportDetailed(record);
        EXPECT_NEAR(Length(record.tower_ecef - MidpointOf(record.runway_pairs[c.decides])),
                    std::sqrt(50.0 * 50 + 10 * 10), 1e-6);
    }
}

// A NaN or infinite coordinate counts as no tower; with no runways, the tower falls back to 30 m
// above the reference point.
TEST(AirportFinish, NonFiniteTowerIsReplaced) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    for (const vector2_float64& tower : {vector2_float64{kNaN, 40000}, vector2_float64{34000, kInf}}) {
        tmworld_airport_detailed record = Airport();
        record.tower_position = tower;
        FinishAirportDetailed(record);
        EXPECT_TRUE(std::isfinite(record.tower_position.x) && std::isfinite(record.tower_position.y));
        EXPECT_LT(Length(record.tower_ecef - WebMercatorToEcef(kReference, kElevation + 30.0)), 1e-3);
    }
}

}  // namespace
