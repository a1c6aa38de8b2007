// What a TAP load does after reading: the check of every number and lon/lat position with its error lines,
// and the conversion of exactly the lon/lat and angle members from degrees to radians.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_numbers.h"
#include "tests/foundation/log_capture.h"
#include "tm_airport_pd_test_util.h"

namespace {

using tap_test::component;
using tap_test::Fill;
using tap_test::Snapshot;
using tap_test::snapshot;

// Copies the text out through its view so it compares with a plain string literal.
std::string Text8(const tmstring8& text) {
    return std::string(text.View());
}

// Matches a whole path segment rather than any shared start. For example, prefix
// "tarmacs[0].points" matches "tarmacs[0].points[1].y", but "lights[0].direction1" does not match
// "lights[0].direction10".
bool UnderPrefix(const std::string& key, const std::string& prefix) {
    // A key shorter than the prefix compares unequal here and is rejected.
    if (key.compare(0, prefix.size(), prefix) != 0) return false;
    // After the prefix, only the end of the key, a member step or an index may follow.
    return key.size() == prefix.size() || key[prefix.size()] == '.' || key[prefix.size()] == '[';
}

// Every registered member the conversion touches (with all its components unless one is named), in the
// filled record's paths; everything else must come through unchanged.
struct ConvertedCase {
    // Either a full snapshot key or the start of several keys. "animated_objects[0].position.x"
    // names a single component, so that position's z must come through unchanged.
    const char* path;
    int width;  // 8: multiplied by pi/180 as doubles; 4: in 32-bit floats
};
// The [0] and [1] indices exist because Fill appends one element to every list of records. The
// check after the loop catches any path here that names no key in the filled record.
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
    // Starting at 1 gives every number a distinct non-zero value, so an untouched member and a
    // multiplied one can never look alike.
    int counter = 1;
    Fill(tm_airport_pd::GetTypeDesc(), &airport, counter);
    const snapshot before = Snapshot(airport);
    ConvertAirportPdToRadians(airport);
    const snapshot after = Snapshot(airport);
    // Conversion must neither add nor remove registered values. A key missing afterwards would
    // make the at() lookup below throw.
    ASSERT_EQ(before.size(), after.size());

    std::map<std::string, int> matched;
    for (const auto& [key, old] : before) {
        const component& now = after.at(key);
        // The loop keeps the last match and does not break. The table's entries do not overlap, so
        // at most one row matches a key.
        const ConvertedCase* row = nullptr;
        for (const ConvertedCase& c : kConverted) {
            if (UnderPrefix(key, c.path)) row = &c;
        }
        // Non-angle values must be identical. Floats are compared by value and everything else by
        // bytes, because the other field is 0 or empty in both snapshots.
        if (!row) {
            EXPECT_EQ(now.value, old.value) << key << " changed";
            EXPECT_EQ(now.bytes, old.bytes) << key << " changed";
            continue;
        }
        // Counts how many keys each row covered, for the check after the loop.
        ++matched[row->path];
        // A wrong width in the table stops the test here instead of comparing under the wrong
        // rule.
        ASSERT_EQ(old.width, row->width) << key;
        if (row->width == 8) {
            // Exact equality: the conversion must multiply by the same double constant. For
            // example, an old 5 must become exactly 5 * kTmAirportPdDegToRad.
            EXPECT_EQ(now.value, old.value * kTmAirportPdDegToRad) << key;
        } else {
            // The old value is rounded to float and multiplied in float. A double product rounded
            // afterwards could differ in its last bit and fail the exact comparison.
            const float expected = static_cast<float>(old.value) * kTmAirportPdDegToRad32;
            EXPECT_EQ(now.value, static_cast<double>(expected)) << key;
        }
    }
    // Without this, a misspelt table path would match nothing and the test would still pass.
    for (const ConvertedCase& c : kConverted) EXPECT_GT(matched[c.path], 0) << c.path << " names no value";
    EXPECT_FALSE(airport.in_degrees);
}

TEST(AirportPdUnits, ConversionGivesTheRadiansOfKnownAngles) {
    tm_airport_pd airport;
    // 90 and 45 degrees should give pi/2 and pi/4.
    airport.tower_position = {90, 45};
    tm_airport_pd_light& light = *airport.lights.AddDefault();
    // Only x and y are lon/lat. The z of 250 must stay as it is.
    light.position = {180, -90, 250};
    light.direction1 = {180, 90, 0};
    // All three direction components are angles, including z, so 360 is converted as well.
    light.direction2 = {-90, 45, 360};
    tm_airport_pd_helipad& helipad = *airport.helipads.AddDefault();
    helipad.direction = 180;
    helipad.height = 30;

    ConvertAirportPdToRadians(airport);

    EXPECT_DOUBLE_EQ(airport.tower_position.x, M_PI / 2);
    EXPECT_DOUBLE_EQ(airport.tower_position.y, M_PI / 4);
    EXPECT_DOUBLE_EQ(light.position.x, M_PI);
    EXPECT_DOUBLE_EQ(light.position.y, -M_PI / 2);
    // Unlike the direction vectors, a light's position keeps its third component.
    EXPECT_EQ(light.position.z, 250);
    EXPECT_FLOAT_EQ(light.direction1.x, static_cast<float>(M_PI));
    EXPECT_FLOAT_EQ(light.direction1.y, static_cast<float>(M_PI / 2));
    EXPECT_EQ(light.direction1.z, 0.0f);
    EXPECT_EQ(light.direction1.x, 180.0f * 0.017453292f);  // 32-bit arithmetic, not a rounded double
    // Every component of direction2 goes through the same float multiplication as direction1.
    EXPECT_EQ(light.direction2,
              (vector3_float32{-90.0f * 0.017453292f, 45.0f * 0.017453292f, 360.0f * 0.017453292f}));
    // The falloff is never set, and it must keep what AddDefault gave it.
    EXPECT_EQ(light.direction1_falloff, (vector2_float32{-2, -1}));
    EXPECT_DOUBLE_EQ(helipad.direction, M_PI);
    // A height is not an angle and stays 30.
    EXPECT_EQ(helipad.height, 30);
}

TEST(AirportPdUnits, ConvertedRecordIsNotConvertedAgain) {
    tm_airport_pd airport;
    airport.tower_position = {90, 45};
    ConvertAirportPdToRadians(airport);
    // The second call must do nothing. Multiplying again would turn pi/2 into about 0.0274.
    ConvertAirportPdToRadians(airport);
    EXPECT_DOUBLE_EQ(airport.tower_position.x, M_PI / 2);
    // The full load step on an already converted record still succeeds and does not convert y a
    // second time.
    EXPECT_TRUE(FinishAirportPdLoad(airport, true));
    EXPECT_DOUBLE_EQ(airport.tower_position.y, M_PI / 4);
}

// --- Range check ---

enum class place { kTarmac, kLine, kBoundary };

// A record whose second tarmac, line or boundary holds (1, 1) and then the point under test; the first
// ones are valid.
tm_airport_pd WithPoint(place where, vector2_float64 point) {
    // The tower at (90, 45) is valid, so any error can only come from the point under test.
    tm_airport_pd airport;
    airport.tower_position = {90, 45};
    // Two elements of each kind: the first stays valid, and only the second gets the point. The
    // reported path is therefore always "...[1].points[1]".
    for (int i = 0; i < 2; ++i) {
        tm_airport_pd_tarmac& tarmac = *airport.tarmacs.AddDefault();
        // Levels 0 and 3 and the two materials make the tarmacs distinct. The load test checks
        // that "asphalt" survives.
        tarmac.level = 3 * i;
        tarmac.material = tmstring8::InitFromCString(i ? "asphalt" : "grass");
        tarmac.points.Add({1, 1});
        // The point goes after (1, 1), so it is the second point of the second element.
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

// Each case builds a fresh record and expects either no log line or exactly the one given.
TEST(AirportPdUnits, RangeCheckAcceptsTheClosedRangeAndNamesTheFirstPointOutside) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        place where;
        vector2_float64 point;
        std::string error;  // empty: accepted
    };
    // The path of the point and its shortest text (1e308 as "1e+308", not 309 digits).
    const auto refused = [](const std::string& path, const std::string& value, bool finite) {
        // One log line: the path, the values in shortest text, then which rule failed.
        return "ERROR:  (airport values refused: '" + path + "' = " + value +
               (finite ? ": a position outside [-360, 360] x [-180, 180] degrees)"
                       : ": not a finite number)");
    };
    // ±360 and ±180 are accepted because the range is closed. 360.0001 lies just outside it. 1e308
    // is finite, so it fails the range and is not reported as a non-finite number.
    const Case kCases[] = {
        {place::kTarmac, {360, -180}, ""},
        {place::kTarmac, {-360, 180}, ""},
        {place::kTarmac, {360.0001, 0}, refused("tarmacs[1].points[1]", "(360.0001 0)", true)},
        {place::kTarmac, {0, 180.5}, refused("tarmacs[1].points[1]", "(0 180.5)", true)},
        {place::kTarmac, {-360.5, 0}, refused("tarmacs[1].points[1]", "(-360.5 0)", true)},
        {place::kTarmac, {0, -181}, refused("tarmacs[1].points[1]", "(0 -181)", true)},
        {place::kTarmac, {kNaN, 0}, refused("tarmacs[1].points[1]", "(nan 0)", false)},
        {place::kTarmac, {0, kNaN}, refused("tarmacs[1].points[1]", "(0 nan)", false)},
        {place::kTarmac, {kInf, 0}, refused("tarmacs[1].points[1]", "(inf 0)", false)},
        {place::kLine, {360, 180}, ""},
        {place::kLine, {360.0001, 0}, refused("lines[1].points[1]", "(360.0001 0)", true)},
        {place::kLine, {0, kNaN}, refused("lines[1].points[1]", "(0 nan)", false)},
        {place::kBoundary, {-360, 180}, ""},
        {place::kBoundary, {500, 95}, refused("boundaries[1].points[1]", "(500 95)", true)},
        {place::kBoundary, {kNaN, kNaN}, refused("boundaries[1].points[1]", "(nan nan)", false)},
        {place::kBoundary, {0, 1e308}, refused("boundaries[1].points[1]", "(0 1e+308)", true)},
    };
    for (const Case& c : kCases) {
        // Failure label. std::to_string prints six decimals, so 360.0001 shows as "360.000100".
        const std::string what = std::to_string(static_cast<int>(c.where)) + " (" +
                                 std::to_string(c.point.x) + ", " + std::to_string(c.point.y) + ")";
        // A new capture per case, so one case's lines never leak into the next case's comparison.
        log_capture log;
        tm_airport_pd airport = WithPoint(c.where, c.point);
        // The check must return true exactly when the case expects no error line.
        EXPECT_EQ(CheckAirportPdValues(airport), c.error.empty()) << what;
        const std::vector<std::string> expected =
            c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error};
        // Compares the whole list, so a second or duplicate line also fails.
        EXPECT_EQ(log.Messages(), expected) << what;
    }
}

// An airport with one element in every list, every position inside the range.
tm_airport_pd OneOfEach() {
    // (8.5, 47.25) lies inside the range, so the undamaged record passes.
    const vector2_float64 p{8.5, 47.25};
    tm_airport_pd a;
    a.tower_position = a.model_center = p;
    a.runway_pairs.AddDefault()->runway_pair[1].threshold = p;
    // Far outside the degree range, yet the record passes. The damage table below shows that
    // custom_models positions are only checked for finiteness.
    a.custom_models.AddDefault()->position = {2600000.5, 1200000.25};  // Swiss grid metres
    a.jetway_extensions.AddDefault()->end_position = p;
    a.jetways.AddDefault()->position = p;
    tm_airport_pd_building& building = *a.buildings.AddDefault();
    // Three outline points so a case can damage outline[2].
    building.outline.Add(p);
    building.outline.Add(p);
    building.outline.Add(p);
    // Two params so a case can damage params[1].
    building.roof_installations.AddDefault()->params.Add(1.5);
    building.roof_installations[0].params.Add(2.5);
    a.groundtexts.AddDefault()->position = p;
    a.taxisigns.AddDefault()->position = p;
    // The z of 400 is allowed, because only x and y of these positions are range-checked.
    a.animated_objects.AddDefault()->position = {8.5, 47.25, 400};
    a.generic_objects.AddDefault()->position = {8.5, 47.25, 400};
    a.tarmacs.AddDefault()->points.Add(p);
    a.boundaries.AddDefault()->points.Add(p);
    a.lines.AddDefault()->points.Add(p);
    a.helipads.AddDefault()->position = p;
    a.glider_winches.AddDefault()->winch = p;
    // Two waypoints so a case can damage waypoints[1].
    a.glider_aerotows.AddDefault()->waypoints.Add(p);
    a.glider_aerotows[0].waypoints.Add(p);
    a.parking_positions.AddDefault()->position = p;
    a.xrefs.AddDefault()->position = p;
    a.plants.AddDefault()->position = p;
    a.airport_lights.AddDefault()->position = p;
    a.lights.AddDefault()->position = {8.5, 47.25, 400};
    a.carlots.AddDefault()->position = p;
    return a;
}

TEST(AirportPdUnits, ValueCheckNamesTheFirstOffenderOfEveryList) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr float kNaN32 = std::numeric_limits<float>::quiet_NaN();
    using change = void (*)(tm_airport_pd&);
    struct Case {
        change damage;
        const char* line;  // null: accepted
    };
    const Case kCases[] = {
        {[](tm_airport_pd&) {}, nullptr},
        {[](tm_airport_pd& a) { a.elevation = kNaN; }, "'elevation' = nan: not a finite number"},
        {[](tm_airport_pd& a) { a.tower_position.x = kInf; },
         "'tower_position' = (inf 47.25): not a finite number"},
        {[](tm_airport_pd& a) { a.model_center.y = -180.5; },
         "'model_center' = (8.5 -180.5): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) {
             // Both coordinates are out of range, and the line shows the whole point.
             a.runway_pairs[0].runway_pair[1].threshold = {999, -999};
         },
         "'runway_pairs[0].runway_pair[1].threshold' = (999 -999): a position outside [-360, 360] x [-180, "
         "180] degrees"},
        {[](tm_airport_pd& a) { a.runway_pairs[0].runway_pair[0].direction = -kInf; },
         "'runway_pairs[0].runway_pair[0].direction' = -inf: not a finite number"},
        {[](tm_airport_pd& a) { a.runway_pairs[0].width = kNaN; },
         "'runway_pairs[0].width' = nan: not a finite number"},
        {[](tm_airport_pd& a) { a.custom_models[0].position.x = 1e9; }, nullptr},  // its own system
        {[](tm_airport_pd& a) { a.custom_models[0].position.x = kInf; },
         "'custom_models[0].position' = (inf 1200000.25): not a finite number"},
        {[](tm_airport_pd& a) { a.jetway_extensions[0].end_position.x = 361; },
         "'jetway_extensions[0].end_position' = (361 47.25): a position outside [-360, 360] x [-180, 180] "
         "degrees"},
        {[](tm_airport_pd& a) { a.jetways[0].position.y = kNaN; },
         "'jetways[0].position' = (8.5 nan): not a finite number"},
        {[](tm_airport_pd& a) { a.jetways[0].mounting_elevation = kInf; },
         "'jetways[0].mounting_elevation' = inf: not a finite number"},
        {[](tm_airport_pd& a) { a.buildings[0].outline[2].x = 400; },
         "'buildings[0].outline[2]' = (400 47.25): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) { a.buildings[0].roof_installations[0].params[1] = kNaN; },
         "'buildings[0].roof_installations[0].params[1]' = nan: not a finite number"},
        {[](tm_airport_pd& a) { a.groundtexts[0].position.y = 91e3; },
         "'groundtexts[0].position' = (8.5 91000): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) { a.taxisigns[0].position.x = -kInf; },
         "'taxisigns[0].position' = (-inf 47.25): not a finite number"},
        {[](tm_airport_pd& a) { a.animated_objects[0].position.z = kInf; },
         "'animated_objects[0].position' = (8.5 47.25 inf): not a finite number"},
        {[](tm_airport_pd& a) { a.generic_objects[0].size.y = kNaN; },
         "'generic_objects[0].size' = (0 nan 0): not a finite number"},
        {[](tm_airport_pd& a) { a.tarmacs[0].brightness = kNaN; },
         "'tarmacs[0].brightness' = nan: not a finite number"},
        {[](tm_airport_pd& a) { a.helipads[0].position.x = 1e3; },
         "'helipads[0].position' = (1000 47.25): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) { a.glider_winches[0].winch.y = 200; },
         "'glider_winches[0].winch' = (8.5 200): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) { a.glider_aerotows[0].waypoints[1].x = kNaN; },
         "'glider_aerotows[0].waypoints[1]' = (nan 47.25): not a finite number"},
        {[](tm_airport_pd& a) {
             // Both NaN still give one line, not one per coordinate.
             a.parking_positions[0].position = {kNaN, kNaN};
         },
         "'parking_positions[0].position' = (nan nan): not a finite number"},
        {[](tm_airport_pd& a) { a.xrefs[0].position.x = -400; },
         "'xrefs[0].position' = (-400 47.25): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) { a.plants[0].height = kInf; },
         "'plants[0].height' = inf: not a finite number"},
        {[](tm_airport_pd& a) { a.airport_lights[0].position.y = 181; },
         "'airport_lights[0].position' = (8.5 181): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) { a.lights[0].color.y = kNaN32; },
         "'lights[0].color' = (1 nan 1): not a finite number"},
        {[](tm_airport_pd& a) { a.lights[0].position.x = 500; },
         "'lights[0].position' = (500 47.25 400): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tm_airport_pd& a) { a.carlots[0].position.x = kNaN; },
         "'carlots[0].position' = (nan 47.25): not a finite number"},
        {[](tm_airport_pd& a) {
             // Damaged first, but parking positions come after runway pairs. The line names the
             // threshold, whose y is still 0 because OneOfEach only set runway_pair[1].
             a.parking_positions[0].position.x = 999;
             a.runway_pairs[0].runway_pair[0].threshold.x = 999;
         },
         "'runway_pairs[0].runway_pair[0].threshold' = (999 0): a position outside [-360, 360] x [-180, 180] "
         "degrees"},  // the first in file order
    };
    for (const Case& c : kCases) {
        // Labels any failure with the expected line.
        SCOPED_TRACE(c.line ? c.line : "accepted");
        tm_airport_pd airport = OneOfEach();
        // The capture starts after the damage, so only the check's own lines are compared.
        c.damage(airport);
        log_capture log;
        // True only for the cases that expect no line.
        EXPECT_EQ(CheckAirportPdValues(airport), c.line == nullptr);
        const std::vector<std::string> expected =
            c.line ? std::vector<std::string>{"ERROR:  (airport values refused: " + std::string(c.line) + ")"}
                   : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(), expected);
    }
}

// Every number the record registers is checked wherever it sits, so a member added to a placement record
// is checked without being listed anywhere: each one not finite fails the check with one line naming it,
// and a value of 400 fails exactly the longitude/latitude members.
TEST(AirportPdUnits, EveryRegisteredNumberIsCheckedAndOnlyPositionsForTheirRange) {
    tm_airport_pd airport;
    int counter = 1;
    // Fill first, so every list holds elements and the walk reaches nested numbers.
    Fill(tm_airport_pd::GetTypeDesc(), &airport, counter);
    uint64_t numbers = 0;
    // Sets every component of every number to 1, which is finite and inside the lon/lat range. The
    // undamaged record must therefore pass. `single` selects float32 or float64 storage.
    TmWalkNumbers(TmObjectRef(airport), [&](const tmnumber_visit& v) {
        for (uint32_t i = 0; i < v.components; ++i) {
            if (v.single) static_cast<float32*>(v.value)[i] = 1;
            if (!v.single) static_cast<float64*>(v.value)[i] = 1;
        }
        ++numbers;
        return true;
    });
    ASSERT_TRUE(CheckAirportPdValues(airport));
    // A lower bound showing that the walk reached the nested lists and not only the top-level
    // members.
    ASSERT_GT(numbers, 60u);

    // Sets the first component of the k-th number; the name of its member.
    const auto set = [](tm_airport_pd& record, uint64_t k, double value) {
        std::string member;
        uint64_t at = 0;
        TmWalkNumbers(TmObjectRef(record), [&](const tmnumber_visit& v) {
            // Skips visits until the k-th one.
            if (at++ != k) return true;
            // Changes only the first component. For a point, a bad x alone must be enough to fail.
            if (v.single) static_cast<float32*>(v.value)[0] = static_cast<float32>(value);
            if (!v.single) static_cast<float64*>(v.value)[0] = value;
            // Joins the member names of the path without indices, giving names like
            // "buildings.outline".
            member = std::string(v.path.front().member->name.View());
            for (const tmnumber_step& step : v.path.subspan(1))
                member += "." + std::string(step.member->name.View());
            // Returns false once the target has been changed.
            return false;
        });
        return member;
    };
    std::vector<std::string> out_of_range;
    for (uint64_t k = 0; k < numbers; ++k) {
        // A fresh copy per number, so exactly one value is damaged at a time.
        tm_airport_pd spoilt = airport;
        const std::string member = set(spoilt, k, std::numeric_limits<double>::quiet_NaN());
        {
            const log_capture log;
            EXPECT_FALSE(CheckAirportPdValues(spoilt)) << member;
            // Every number, wherever it sits, must fail the check with exactly one line.
            ASSERT_EQ(log.Lines().size(), 1u) << member;
        }
        // Sets the same number to 400 to find which members are range-checked.
        tm_airport_pd far = airport;
        set(far, k, 400);
        const log_capture log;
        // Several numbers of one member give the same name on consecutive k, and it is kept once.
        // A list of points that Fill gave two entries is one example.
        if (!CheckAirportPdValues(far) && (out_of_range.empty() || out_of_range.back() != member))
            out_of_range.push_back(member);
    }
    // Only these lon/lat members fail at 400, in the order the walk reaches them. Directions,
    // heights, sizes and custom_models.position accept 400.
    EXPECT_EQ(out_of_range, (std::vector<std::string>{"tower_position",
                                                      "model_center",
                                                      "runway_pairs.runway_pair.threshold",
                                                      "jetway_extensions.position",
                                                      "jetway_extensions.end_position",
                                                      "jetways.position",
                                                      "buildings.position",
                                                      "buildings.outline",
                                                      "groundtexts.position",
                                                      "taxisigns.position",
                                                      "animated_objects.position",
                                                      "generic_objects.position",
                                                      "tarmacs.points",
                                                      "boundaries.points",
                                                      "lines.points",
                                                      "helipads.position",
                                                      "glider_winches.position",
                                                      "glider_winches.winch",
                                                      "glider_aerotows.position",
                                                      "glider_aerotows.waypoints",
                                                      "parking_positions.position",
                                                      "xrefs.position",
                                                      "plants.position",
                                                      "airport_lights.position",
                                                      "lights.position",
                                                      "carlots.position"}));
}

TEST(AirportPdUnits, OnlyTheFirstInvalidPointIsReported) {
    log_capture log;
    // (400, 0) becomes tarmacs[1].points[1].
    tm_airport_pd airport = WithPoint(place::kTarmac, {400, 0});
    // Later invalid points: one further along the same tarmac, and one in lines[0]. The walk
    // reaches lines after tarmacs, so list order decides, not the smaller index.
    airport.tarmacs[1].points.Add({500, 0});
    airport.lines[0].points.Add({600, 0});
    EXPECT_FALSE(CheckAirportPdValues(airport));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (airport values refused: 'tarmacs[1].points[1]' = (400 0): a "
                                       "position outside [-360, 360] x [-180, 180] degrees)"});
}

TEST(AirportPdUnits, FailedRangeCheckLeavesTheRecordInDegrees) {
    log_capture log;
    tm_airport_pd airport = WithPoint(place::kLine, {0, 200});
    // The y of 200 fails the check, so the load step returns false without converting.
    EXPECT_FALSE(FinishAirportPdLoad(airport, true));
    // The record stays in degrees, with the valid tower untouched as well.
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
    // Without conversion, values stay in degrees and the flag stays set. With conversion, both the
    // tower and the boundary point become radians.
    const Case kCases[] = {
        {false, true, {90, 45}, {170, -85}},
        {true, false, {M_PI / 2, M_PI / 4}, {170 * kTmAirportPdDegToRad, -85 * kTmAirportPdDegToRad}},
    };
    for (const Case& c : kCases) {
        // (170, -85) is inside the range, so the check passes in both cases.
        tm_airport_pd airport = WithPoint(place::kBoundary, {170, -85});
        EXPECT_TRUE(FinishAirportPdLoad(airport, c.convert));
        EXPECT_EQ(airport.in_degrees, c.in_degrees_after);
        EXPECT_DOUBLE_EQ(airport.tower_position.x, c.tower.x);
        EXPECT_DOUBLE_EQ(airport.tower_position.y, c.tower.y);
        // Exact comparison: the point is multiplied by the same double constant the case uses.
        EXPECT_EQ(airport.boundaries[1].points[1], c.boundary_point);
        // Text members pass through the load steps unchanged.
        EXPECT_EQ(Text8(airport.tarmacs[1].material), "asphalt");
    }
}

}  // namespace
