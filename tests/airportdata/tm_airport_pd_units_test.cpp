// What a TAP load does after reading: the range check of tarmac and line points with its error lines, and
// the conversion of exactly the lon/lat and angle members from degrees to radians.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "tests/foundation/log_capture.h"
#include "tm_airport_pd_test_util.h"

namespace {

using tap_test::component;
using tap_test::Fill;
using tap_test::Snapshot;
using tap_test::snapshot;

std::string Text8(const tmstring8& text) {
    return std::string(text.View());
}

bool UnderPrefix(const std::string& key, const std::string& prefix) {
    if (key.compare(0, prefix.size(), prefix) != 0) return false;
    return key.size() == prefix.size() || key[prefix.size()] == '.' || key[prefix.size()] == '[';
}

// Every registered member the conversion touches (with all its components unless one is named), in the
// filled record's paths; everything else must come through unchanged.
struct ConvertedCase {
    const char* path;
    int width;  // 8: multiplied by pi/180 as doubles; 4: in 32-bit floats
};
const ConvertedCase kConverted[] = {
    {"tower_position", 8},
    {"model_center", 8},
    {"runway_pairs[0].runway_pair[0].threshold", 8},
    {"runway_pairs[0].runway_pair[0].direction", 8},
    {"runway_pairs[0].runway_pair[1].threshold", 8},
    {"runway_pairs[0].runway_pair[1].direction", 8},
    {"tarmacs[0].points", 8},
    {"boundaries[0].points", 8},
    {"lines[0].points", 8},
    {"helipads[0].position", 8},
    {"helipads[0].direction", 8},
    {"glider_winches[0].position", 8},
    {"glider_winches[0].winch", 8},
    {"glider_aerotows[0].position", 8},
    {"glider_aerotows[0].direction", 8},
    {"glider_aerotows[0].waypoints", 8},
    {"parking_positions[0].position", 8},
    {"parking_positions[0].direction", 8},
    {"animated_objects[0].position.x", 8},
    {"animated_objects[0].position.y", 8},
    {"generic_objects[0].position.x", 8},
    {"generic_objects[0].position.y", 8},
    {"xrefs[0].position", 8},
    {"xrefs[0].direction", 8},
    {"plants[0].position", 8},
    {"carlots[0].position", 8},
    {"carlots[0].direction", 8},
    {"airport_lights[0].position", 8},
    {"airport_lights[0].direction", 8},
    {"buildings[0].position", 8},
    {"buildings[0].outline", 8},
    {"lights[0].position.x", 8},
    {"lights[0].position.y", 8},
    {"lights[0].direction1", 4},
};

TEST(AirportPdUnits, ConversionTouchesExactlyTheLonLatAndAngleMembers) {
    tm_airport_pd airport;
    int counter = 1;
    Fill(tm_airport_pd::GetTypeDesc(), &airport, counter);
    const snapshot before = Snapshot(airport);
    ConvertAirportPdToRadians(airport);
    const snapshot after = Snapshot(airport);
    ASSERT_EQ(before.size(), after.size());

    std::map<std::string, int> matched;
    for (const auto& [key, old] : before) {
        const component& now = after.at(key);
        const ConvertedCase* row = nullptr;
        for (const ConvertedCase& c : kConverted) {
            if (UnderPrefix(key, c.path)) row = &c;
        }
        if (!row) {
            EXPECT_EQ(now.value, old.value) << key << " changed";
            EXPECT_EQ(now.bytes, old.bytes) << key << " changed";
            continue;
        }
        ++matched[row->path];
        ASSERT_EQ(old.width, row->width) << key;
        if (row->width == 8) {
            EXPECT_EQ(now.value, old.value * kTmAirportPdDegToRad) << key;
        } else {
            const float expected = static_cast<float>(old.value) * kTmAirportPdDegToRad32;
            EXPECT_EQ(now.value, static_cast<double>(expected)) << key;
        }
    }
    for (const ConvertedCase& c : kConverted) EXPECT_GT(matched[c.path], 0) << c.path << " names no value";
    EXPECT_FALSE(airport.in_degrees);
}

TEST(AirportPdUnits, ConversionGivesTheRadiansOfKnownAngles) {
    tm_airport_pd airport;
    airport.tower_position = {90, 45};
    tm_airport_pd_light& light = *airport.lights.AddDefault();
    light.position = {180, -90, 250};
    light.direction1 = {180, 90, 0};
    light.direction2 = {-90, 45, 360};
    tm_airport_pd_helipad& helipad = *airport.helipads.AddDefault();
    helipad.direction = 180;
    helipad.height = 30;

    ConvertAirportPdToRadians(airport);

    EXPECT_DOUBLE_EQ(airport.tower_position.x, M_PI / 2);
    EXPECT_DOUBLE_EQ(airport.tower_position.y, M_PI / 4);
    EXPECT_DOUBLE_EQ(light.position.x, M_PI);
    EXPECT_DOUBLE_EQ(light.position.y, -M_PI / 2);
    EXPECT_EQ(light.position.z, 250);
    EXPECT_FLOAT_EQ(light.direction1.x, static_cast<float>(M_PI));
    EXPECT_FLOAT_EQ(light.direction1.y, static_cast<float>(M_PI / 2));
    EXPECT_EQ(light.direction1.z, 0.0f);
    EXPECT_EQ(light.direction1.x, 180.0f * 0.017453292f);  // 32-bit arithmetic, not a rounded double
    EXPECT_EQ(light.direction2,
              (vector3_float32{-90.0f * 0.017453292f, 45.0f * 0.017453292f, 360.0f * 0.017453292f}));
    EXPECT_EQ(light.direction1_falloff, (vector2_float32{-2, -1}));
    EXPECT_DOUBLE_EQ(helipad.direction, M_PI);
    EXPECT_EQ(helipad.height, 30);
}

TEST(AirportPdUnits, ConvertedRecordIsNotConvertedAgain) {
    tm_airport_pd airport;
    airport.tower_position = {90, 45};
    ConvertAirportPdToRadians(airport);
    ConvertAirportPdToRadians(airport);
    EXPECT_DOUBLE_EQ(airport.tower_position.x, M_PI / 2);
    EXPECT_TRUE(FinishAirportPdLoad(airport, true));
    EXPECT_DOUBLE_EQ(airport.tower_position.y, M_PI / 4);
}

// --- Range check ---

enum class place { kTarmac, kLine, kBoundary };

// A record whose second tarmac, line or boundary holds (1, 1) and then the point under test; the first
// ones are valid.
tm_airport_pd WithPoint(place where, vector2_float64 point) {
    tm_airport_pd airport;
    airport.tower_position = {90, 45};
    for (int i = 0; i < 2; ++i) {
        tm_airport_pd_tarmac& tarmac = *airport.tarmacs.AddDefault();
        tarmac.level = 3 * i;
        tarmac.material = tmstring8::InitFromCString(i ? "asphalt" : "grass");
        tarmac.points.Add({1, 1});
        if (i && where == place::kTarmac) tarmac.points.Add(point);
        tm_airport_pd_line& line = *airport.lines.AddDefault();
        line.name = tmstring8::InitFromCString(i ? "taxi_center" : "taxi_edge");
        line.points.Add({1, 1});
        if (i && where == place::kLine) line.points.Add(point);
        tm_airport_pd_boundary& boundary = *airport.boundaries.AddDefault();
        boundary.points.Add({1, 1});
        if (i && where == place::kBoundary) boundary.points.Add(point);
    }
    return airport;
}

TEST(AirportPdUnits, RangeCheckAcceptsTheClosedRangeAndNamesTheFirstPointOutside) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        place where;
        vector2_float64 point;
        const char* error;  // null: accepted
    };
    const Case kCases[] = {
        {place::kTarmac, {360, -180}, nullptr},
        {place::kTarmac, {-360, 180}, nullptr},
        {place::kTarmac,
         {360.0001, 0},
         "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(360.000100 0.000000))"},
        {place::kTarmac,
         {0, 180.5},
         "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(0.000000 180.500000))"},
        {place::kTarmac,
         {-360.5, 0},
         "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(-360.500000 0.000000))"},
        {place::kTarmac,
         {0, -181},
         "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(0.000000 -181.000000))"},
        {place::kTarmac,
         {kNaN, 0},
         "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(nan 0.000000))"},
        {place::kTarmac,
         {0, kNaN},
         "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(0.000000 nan))"},
        {place::kTarmac,
         {kInf, 0},
         "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(inf 0.000000))"},
        {place::kLine, {360, 180}, nullptr},
        {place::kLine,
         {360.0001, 0},
         "ERROR:  (ERROR:  line 1:  name='taxi_center'  point=(360.000100 0.000000))"},
        {place::kLine, {0, kNaN}, "ERROR:  (ERROR:  line 1:  name='taxi_center'  point=(0.000000 nan))"},
        {place::kBoundary, {500, 95}, nullptr},
        {place::kBoundary, {kNaN, kNaN}, nullptr},
    };
    for (const Case& c : kCases) {
        const std::string what = std::to_string(static_cast<int>(c.where)) + " (" +
                                 std::to_string(c.point.x) + ", " + std::to_string(c.point.y) + ")";
        log_capture log;
        tm_airport_pd airport = WithPoint(c.where, c.point);
        EXPECT_EQ(CheckAirportPdPoints(airport), c.error == nullptr) << what;
        const std::vector<std::string> expected =
            c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(), expected) << what;
    }
}

TEST(AirportPdUnits, OnlyTheFirstInvalidPointIsReported) {
    log_capture log;
    tm_airport_pd airport = WithPoint(place::kTarmac, {400, 0});
    airport.tarmacs[1].points.Add({500, 0});
    airport.lines[0].points.Add({600, 0});
    EXPECT_FALSE(CheckAirportPdPoints(airport));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "ERROR:  (ERROR:  tarmac 1:  level=3  mat='asphalt'  point=(400.000000 0.000000))"});
}

TEST(AirportPdUnits, FailedRangeCheckLeavesTheRecordInDegrees) {
    log_capture log;
    tm_airport_pd airport = WithPoint(place::kLine, {0, 200});
    EXPECT_FALSE(FinishAirportPdLoad(airport, true));
    EXPECT_TRUE(airport.in_degrees);
    EXPECT_EQ(airport.tower_position, (vector2_float64{90, 45}));
    EXPECT_EQ(airport.lines[1].points[1], (vector2_float64{0, 200}));
}

TEST(AirportPdUnits, LoadStepsConvertOnlyWhenAsked) {
    struct Case {
        bool convert;
        bool in_degrees_after;
        vector2_float64 tower;
        vector2_float64 boundary_point;
    };
    const Case kCases[] = {
        {false, true, {90, 45}, {500, 95}},
        {true, false, {M_PI / 2, M_PI / 4}, {500 * kTmAirportPdDegToRad, 95 * kTmAirportPdDegToRad}},
    };
    for (const Case& c : kCases) {
        tm_airport_pd airport = WithPoint(place::kBoundary, {500, 95});
        EXPECT_TRUE(FinishAirportPdLoad(airport, c.convert));
        EXPECT_EQ(airport.in_degrees, c.in_degrees_after);
        EXPECT_DOUBLE_EQ(airport.tower_position.x, c.tower.x);
        EXPECT_DOUBLE_EQ(airport.tower_position.y, c.tower.y);
        EXPECT_EQ(airport.boundaries[1].points[1], c.boundary_point);
        EXPECT_EQ(Text8(airport.tarmacs[1].material), "asphalt");
    }
}

}  // namespace
