// Painted lines and light lines: the two vocabularies, which products each line gives (and what is
// reported), the band widening, and where the lights along a line and beyond its ends stand and face.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_lines.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_lines_test {

namespace {

// On the equator the local frame is metres of longitude and latitude without second-order terms.
constexpr double kEastPerRadian = 6378137.0;
// Paired with kEastPerRadian so that Geodetic can turn local metres back into radians of latitude.
constexpr double kNorthPerRadian = 6335439.0;
// Passed unchanged to CreateLines by every CreateLines test below.
constexpr double kCornerAngle = 0.7504915783575618;

// Divides metres east and north by the metres per radian. This lets each test write a line in
// local metres while CreateLines receives longitude and latitude in radians.
vector2_float64 Geodetic(const vector2_float64& local) {
    return {local.x / kEastPerRadian, local.y / kNorthPerRadian};
}

// Builds a placement-file line with the given name whose points are the local metres converted to
// radians.
tm_airport_pd_line Line(const char* name, const std::vector<vector2_float64>& local_points) {
    tm_airport_pd_line line;
    line.name = tmstring8::InitFromCString(name);
    for (const vector2_float64& p : local_points) line.points.Add(Geodetic(p));
    return line;
}

// Light lines are built directly in local metres with no geodetic step, because the placement
// functions take the light line itself; kind is stored as given.
tmairport_pd_light_line LightLine(const std::vector<vector2_float64>& points, int32_t kind) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return tmairport_pd_light_line::Init(list, kind);
}

// Each name listed here maps to one atlas material with a single colour texture named 'tap_' +
// atlas + '_color'. Names are matched exactly, so these are all invalid: a capitalised spelling, a
// trailing space, the empty string, a name with lights but no paint ('taxilight_line'), and an
// unknown name.
TEST(LineStyles, StylesByExactName) {
    struct Case {
        const char* name;
        const char* atlas;
        double u0, u1;
        int32_t priority;
        double width;
    };
    const Case cases[] = {
        {"yellow", "airport_lines_00", 0.005, 0.024, 1, 0.5},
        {"taxilight_v2_line", "airport_lines_00", 0.005, 0.024, 1, 0.5},
        {"white", "airport_lines_01", 0.005, 0.024, 1, 0.5},
        {"hold_pos_a_lighted", "airport_lines_00", 0.53, 0.591, 2, 2.35},
        {"hold_pos_b_black", "airport_lines_00", 0.748, 0.838, 2, 3.5},
        {"pushback_line_black", "airport_lines_01", 0.124, 0.147, 0, 0.64},
        {"taxi_center_lighted_blue_black", "airport_lines_01", 0.643, 0.685, 0, 0.6},
        {"stand_lead_in_orange", "airport_lines_01", 0.454, 0.473, 1, 0.3},
        {"taxi_center_enhanced_lighted_black", "airport_lines_00", 0.17, 0.26, 0, 1.45},
        {"taxi_edge_dashed_black", "airport_lines_00", 0.477, 0.52, 0, 0.75},
    };
    for (const Case& c : cases) {
        const tmairport_pd_decal_desc_optional style = LineStyleForType(c.name);
        ASSERT_TRUE(style.valid) << c.name;
        EXPECT_EQ(style.desc.material.name.View(), c.atlas) << c.name;
        ASSERT_EQ(style.desc.material.texture_list.Count(), 1u) << c.name;
        EXPECT_EQ(style.desc.material.texture_list[0].texture_name,
                  tmstring16::InitFromString8(std::string("tap_") + c.atlas + "_color"))
            << c.name;
        EXPECT_EQ(style.desc.material.shader_hint.View(), "terrain_decal");
        EXPECT_EQ(style.desc.u_start, c.u0) << c.name;
        EXPECT_EQ(style.desc.u_end, c.u1) << c.name;
        EXPECT_EQ(style.desc.v_start, 0.0) << c.name;
        EXPECT_EQ(style.desc.v_end, 1.0) << c.name;
        EXPECT_EQ(style.desc.priority, c.priority) << c.name;
        EXPECT_EQ(style.desc.line_scale, c.width) << c.name;
        EXPECT_TRUE(style.desc.keep_aspect) << c.name;
        EXPECT_TRUE(style.desc.mesh_name.IsEmpty()) << c.name;
    }
    // An invalid result also leaves the description empty, with no material name and u_end 0.
    for (const char* none : {"taxilight_line", "Yellow", "yellow ", "runway", ""}) {
        const tmairport_pd_decal_desc_optional style = LineStyleForType(none);
        EXPECT_FALSE(style.valid) << none;
        EXPECT_TRUE(style.desc.material.name.IsEmpty()) << none;
        EXPECT_EQ(style.desc.u_end, 0.0) << none;
    }
}

// Light kinds are also looked up by exact name: 'hold_pos_a' and 'taxi_center' have no light kind,
// and the upper-case spelling is not found.
TEST(LineStyles, LightKindsByExactName) {
    struct Case {
        const char* name;
        bool found;
        int32_t kind;
    };
    const Case cases[] = {
        {"taxilight_line", true, 0},
        {"taxilight_v2_line", true, 2},
        {"taxi_center_lighted_orange_black", true, 2},
        {"taxi_center_enhanced_lighted", true, 2},
        {"holdshort", true, 3},
        {"hold_pos_a_lighted_black", true, 3},
        {"hold_pos_a", false, 0},
        {"taxi_center", false, 0},
        {"TAXILIGHT_LINE", false, 0},
    };
    for (const Case& c : cases) {
        const tmairport_pd_light_line_type type = LightLineTypeForLine(c.name);
        EXPECT_EQ(type.found, c.found) << c.name;
        // The kind is checked only for names that are found.
        if (c.found) {
            EXPECT_EQ(type.kind, c.kind) << c.name;
        }
    }
}

// The conversion state CreateLines fills, plus the log messages it wrote while running.
struct created {
    tmairport_pd_convert_state state;
    std::vector<std::string> log;
};

void Create(created& out, const std::vector<tm_airport_pd_line>& lines, bool smooth = true) {
    tmlist<tm_airport_pd_line> list;
    for (const tm_airport_pd_line& line : lines) list.Add(line);
    log_capture log;
    CreateLines(out.state, tmstring16::InitFromString8("NTST"), list, smooth, 25.0, kCornerAngle, 0.05);
    out.log = log.Messages();
}

// Uses an L of two 40 m edges. Each name gives paint only, paint plus a light line, a light line
// only, or nothing and one error line naming it.
TEST(CreateLines, EachNameGivesItsProductsOrAnErrorLine) {
    struct Case {
        const char* name;
        uint64_t decal_lines;
        uint64_t light_lines;
        int32_t kind;
        std::vector<std::string> log;
    };
    const std::vector<vector2_float64> l_shape = {{0, 0}, {40, 0}, {40, 40}};
    const Case cases[] = {
        {"white", 1, 0, 0, {}},
        {"taxi_center_lighted", 1, 1, kTmLightLineCentre, {}},
        {"taxilight_line", 0, 1, kTmLightLineTaxiwayEdge, {}},
        {"holdshort", 1, 1, kTmLightLineHoldLine, {}},
        {"runway",
         0,
         0,
         0,
         {"ERROR:  airport 'NTST':  (no decal material or object line found for 'runway')"}},
    };
    for (const Case& c : cases) {
        created out;
        Create(out, {Line(c.name, l_shape)});
        EXPECT_EQ(out.state.decal_lines.Count(), c.decal_lines) << c.name;
        // A lighted line is appended once.
        ASSERT_EQ(out.state.light_lines.Count(), c.light_lines) << c.name;
        EXPECT_EQ(out.log, c.log) << c.name;
        if (c.light_lines == 0) continue;
        const tmairport_pd_light_line& light = out.state.light_lines[0];
        EXPECT_EQ(light.kind, c.kind) << c.name;
        // Every light point carries a distance alongside it.
        EXPECT_EQ(light.distances.Count(), light.points.Count()) << c.name;
        if (c.decal_lines == 0) continue;
        const tmlist<vector2_float64>& painted = out.state.decal_lines[0].points;
        // When a name gives both products, the light line follows the painted points one for one.
        ASSERT_EQ(painted.Count(), light.points.Count()) << c.name;
        for (uint64_t i = 0; i < painted.Count(); ++i) EXPECT_EQ(painted[i], light.points[i]) << c.name;
    }
}

// A widened band grows by 0.005 in u on each side. For example, taxi_edge's 0.35..0.378 becomes
// 0.345..0.383, and its width grows by the same ratio: 0.5 × (0.01 / 0.028 + 1) ≈ 0.679. The
// uv_centre and uv_size keep the unwidened texture's values. 'white', 'holdshort' and
// 'taxilight_v2_line' keep their style's band and width exactly.
TEST(CreateLines, BandsWidenExceptThePlainStyles) {
    struct Case {
        const char* name;
        double u0, u1;
        double width;
        double centre, size;  // of the texture, kept from the style
    };
    const Case cases[] = {
        {"taxi_edge", 0.345, 0.383, (0.01 / (0.378 - 0.35) + 1) * 0.5, (0.35 + 0.378) / 2, 0.378 - 0.35},
        {"white", 0.005, 0.024, 0.5, (0.005 + 0.024) / 2, 0.024 - 0.005},
        {"holdshort", 0.53, 0.591, 2.35, (0.53 + 0.591) / 2, 0.591 - 0.53},
        {"taxilight_v2_line", 0.005, 0.024, 0.5, (0.005 + 0.024) / 2, 0.024 - 0.005},
        {"hold_pos_a", 0.525, 0.596, (0.01 / (0.591 - 0.53) + 1) * 2.35, (0.53 + 0.591) / 2, 0.591 - 0.53},
    };
    for (const Case& c : cases) {
        created out;
        Create(out, {Line(c.name, {{0, 0}, {300, 0}})});
        ASSERT_EQ(out.state.decal_lines.Count(), 1u) << c.name;
        const tmairport_pd_decal_line& line = out.state.decal_lines[0];
        EXPECT_DOUBLE_EQ(line.style.u_start, c.u0) << c.name;
        EXPECT_DOUBLE_EQ(line.style.u_end, c.u1) << c.name;
        EXPECT_DOUBLE_EQ(line.width, c.width) << c.name;
        EXPECT_DOUBLE_EQ(line.style.uv_centre.x, c.centre) << c.name;
        EXPECT_DOUBLE_EQ(line.style.uv_size.x, c.size) << c.name;
        // Two points are never smoothed or resampled, even 300 m apart with smoothing on.
        ASSERT_EQ(line.points.Count(), 2u) << c.name;
        EXPECT_NEAR(line.points[1].x, 300, 1e-9) << c.name;
    }
}

// A right-angle corner between two 300 m edges is smoothed into more than three points, and no
// resampled edge is longer than 125 m.
TEST(CreateLines, LongerLinesAreSmoothedAndResampled) {
    created out;
    Create(out, {Line("white", {{0, 0}, {300, 0}, {300, 300}})});
    ASSERT_EQ(out.state.decal_lines.Count(), 1u);
    const tmlist<vector2_float64>& points = out.state.decal_lines[0].points;
    EXPECT_GT(points.Count(), 3u);
    // The 1e-9 allows for rounding when the resampled points are computed.
    for (uint64_t i = 1; i < points.Count(); ++i) EXPECT_LE(Length(points[i] - points[i - 1]), 125.0 + 1e-9);
}

// Each line left out is named as the placement file names it, with its style, the rule that left too little
// of it (quoted with its own threshold: ends closer than 0.1 m are joined (the 7.6 cm line, whose two
// points thinning at 5 cm would keep), or thinning at 5 cm keeps no two points (the 1 cm line)) and its
// points; each is kept as a problem "short_line" whose places are its points in degrees.
TEST(CreateLines, BogusLinesAreReportedAndSkipped) {
    // Of the five lines only lines[3], the 10 m white line, is drawn. The only lighted line is the
    // 1 cm one, which is left out, so no light line remains.
    created out;
    Create(out, {Line("white", {{0, 0}}), Line("white", {}), Line("taxilight_line", {{0, 0}, {0.01, 0}}),
                 Line("white", {{0, 0}, {10, 0}}), Line("yellow", {{0, 0}, {0.076, 0}})});
    EXPECT_EQ(out.state.decal_lines.Count(), 1u);
    EXPECT_TRUE(out.state.light_lines.IsEmpty());
    // Each point quoted with its coordinates as the engine's writer writes them (the record has no file).
    const std::vector<std::string> expected = {
        "ERROR:  airport 'NTST':  lines[0]:  the line 'white' is too short to draw (it has 1 point, fewer "
        "than 2): left out; points[0] at 0 0",
        "ERROR:  airport 'NTST':  lines[1]:  the line 'white' is too short to draw (it has no point): left "
        "out",
        "ERROR:  airport 'NTST':  lines[2]:  the line 'taxilight_line' is too short to draw (thinning at "
        "0.05 m keeps no two of its 2 points apart): left out; points[0] at 0 0, points[1] at "
        "8.98315284119522e-08 0",
        "ERROR:  airport 'NTST':  lines[4]:  the line 'yellow' is too short to draw (its ends lie closer "
        "than 0.10 m and are joined into one point): left out; points[0] at 0 0, points[1] at "
        "6.82719615930836e-07 0",
    };
    EXPECT_EQ(out.log, expected);
    struct kept {
        const char* element;
        uint32_t places;
    };
    // lines[3] is drawn and so has no problem; the line with no points keeps a problem with zero
    // places.
    const kept kKept[] = {{"lines[0]", 1}, {"lines[1]", 0}, {"lines[2]", 2}, {"lines[4]", 2}};
    ASSERT_EQ(out.state.problems.Count(), std::size(kKept));
    for (uint64_t i = 0; i < std::size(kKept); ++i) {
        const tm_airport_pd_problem& problem = out.state.problems[i];
        SCOPED_TRACE(kKept[i].element);
        EXPECT_EQ(problem.kind.View(), kTmProblemShortLine);
        EXPECT_EQ(ProblemElement(problem).View(), kKept[i].element);
        EXPECT_EQ(problem.place_count, kKept[i].places);
        ASSERT_EQ(problem.places.Count(), kKept[i].places);
        // The problem's message is the log line with its airport prefix removed.
        EXPECT_EQ(ProblemMessage(problem).View(),
                  expected[i].substr(std::string("ERROR:  airport 'NTST':  ").size()));
    }
    // The places are the line's points in degrees: the 7.6 cm line's second point 7.6 cm east of its first.
    const tmlist<vector2_float64>& places = out.state.problems[3].places;
    // Degrees × radians per degree × metres per radian east turns the difference back into the
    // 0.076 m the line was built with.
    EXPECT_NEAR((places[1].x - places[0].x) * kTmRadiansPerDegree * kEastPerRadian, 0.076, 1e-9);
    EXPECT_EQ(places[1].y, places[0].y);
}

// Whole turns are added until the heading lies from 0 to 2 pi, with both ends reachable. So 0
// stays 0 and 2 pi stays 2 pi, while -pi/2 becomes 3 pi/2 and 5 pi becomes pi.
TEST(LightPlacement, WrapHeadingCountsWholeTurns) {
    struct Case {
        double heading;
        double wrapped;
    };
    const Case cases[] = {
        {0, 0},
        {-kTmHalfPi, 3 * kTmHalfPi},
        {kTmTwoPi, kTmTwoPi},  // the upper end stays
        {5 * kTmPi, kTmPi},
        {-4 * kTmPi, kTmTwoPi},  // (2 pi + 4 pi) / 2 pi whole turns: lands on the upper end
        {-kTmTwoPi - 1, kTmTwoPi - 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(WrapHeading(c.heading), c.wrapped, 1e-12) << c.heading;
}

// One expected light: its place in local metres about the state's reference point, and its
// orientation.
struct placed_light {
    vector2_float64 local;  // expected
    double orientation;
};

// Checks the lights in list order. Each expected local place is converted with the state's
// reference point and must match within 1e-13, stand at height 0 and have the given type and
// configuration and group 0. Orientations are compared as floats.
void ExpectLights(const ::cultivation& cultivation, const tmairport_pd_convert_state& state,
                  const std::vector<placed_light>& expected, const char* type, const char* configuration,
                  const std::string& what) {
    ASSERT_EQ(cultivation.airport_light_list.Count(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const airport_light& light = cultivation.airport_light_list[i];
        const vector2_float64 geodetic = LocalToGeodetic(state.reference_point, expected[i].local);
        EXPECT_NEAR(light.position.x, geodetic.x, 1e-13) << what << " light " << i;
        EXPECT_NEAR(light.position.y, geodetic.y, 1e-13) << what << " light " << i;
        EXPECT_EQ(light.position.z, 0.0) << what;
        EXPECT_FLOAT_EQ(static_cast<float>(light.orientation), static_cast<float>(expected[i].orientation))
            << what << " light " << i;
        EXPECT_EQ(light.type_name.View(), type) << what;
        EXPECT_EQ(light.configuration.View(), configuration) << what;
        EXPECT_EQ(light.group_index, 0u) << what;
    }
}

// Orientation is pi/2 minus the edge's direction angle, wrapped, plus the offset, so 0 faces north
// and pi/2 east. Each case has both end lights plus interior lights spaced by the spacing from a
// first one at f. In the 110 m case the interior lights are 30, 55 and 80.
TEST(LightPlacement, LightsAlongALineKeepTheirSpacingFromAnOffset) {
    struct Case {
        std::string what;
        std::vector<vector2_float64> points;
        double spacing;
        double offset;
        std::vector<placed_light> lights;
    };
    const double east = kTmHalfPi;  // W(pi/2 - 0)
    const Case cases[] = {
        // L 110, s 25: r 5, f 30, g 83.
        {"straight 110 m",
         {{0, 0}, {110, 0}},
         25,
         0,
         {{{0, 0}, east}, {{30, 0}, east}, {{55, 0}, east}, {{80, 0}, east}, {{110, 0}, east}}},
        // Round the corner: a light exactly on the corner takes the edge after it.
        {"corner at 55 m",
         {{0, 0}, {55, 0}, {55, 55}},
         25,
         0,
         {{{0, 0}, east}, {{30, 0}, east}, {{55, 0}, 0}, {{55, 25}, 0}, {{55, 55}, 0}}},
        // L 10, s 25: g = -17, only the ends.
        {"10 m", {{0, 0}, {0, 10}}, 25, 0, {{{0, 0}, 0}, {{0, 10}, 0}}},
        // The hold line's centre lights: r 1, f 4, g 16.4; turned by pi/2.
        {"hold line",
         {{0, 0}, {20, 0}},
         3,
         kTmHalfPi,
         {{{0, 0}, kTmPi},
          {{4, 0}, kTmPi},
          {{7, 0}, kTmPi},
          {{10, 0}, kTmPi},
          {{13, 0}, kTmPi},
          {{16, 0}, kTmPi},
          {{20, 0}, kTmPi}}},
        // Heading west: pi/2 - pi wraps to 3 pi/2.
        {"westward", {{0, 0}, {-10, 0}}, 25, 0, {{{0, 0}, 3 * kTmHalfPi}, {{-10, 0}, 3 * kTmHalfPi}}},
    };
    for (const Case& c : cases) {
        tmairport_pd_convert_state state;
        // A non-zero reference point makes ExpectLights also check the conversion from local to
        // geodetic, so placement that ignored it would fail.
        state.reference_point = {0.1, -0.2};
        ::cultivation cultivation;
        PlaceLightsAlongLine(state, c.spacing, tmstring8::InitFromCString("center_line_light"),
                             tmstring8::InitFromCString("gg"), 0, c.offset, LightLine(c.points, 2),
                             cultivation);
        ExpectLights(cultivation, state, c.lights, "center_line_light", "gg", c.what);
    }
}

// An end light stands 1.5 m beyond each end along that end's own edge. In the bent case the start
// light is 1.5 m south of the northward first edge, facing pi/2. The end light is 1.5 m east of
// the eastward last edge, facing pi.
TEST(LightPlacement, LineEndLightsStandBeyondBothEnds) {
    struct Case {
        std::string what;
        std::vector<vector2_float64> points;
        std::vector<placed_light> lights;
    };
    const Case cases[] = {
        // W(pi/2 - pi) - pi/2 = pi at the start, W(pi/2 - 0) + pi/2 = pi at the end.
        {"west to east", {{0, 0}, {20, 0}}, {{{-1.5, 0}, kTmPi}, {{21.5, 0}, kTmPi}}},
        {"south to north, bent", {{0, 0}, {0, 10}, {10, 10}}, {{{0, -1.5}, kTmHalfPi}, {{11.5, 10}, kTmPi}}},
    };
    for (const Case& c : cases) {
        tmairport_pd_convert_state state;
        ::cultivation cultivation;
        PlaceLineEndLights(state, 1.5, tmstring8::InitFromCString("runway_guard_light"),
                           tmstring8::InitFromCString("yy"), 0, LightLine(c.points, 3), cultivation);
        ExpectLights(cultivation, state, c.lights, "runway_guard_light", "yy", c.what);
    }
}

// The one-point lines and the zero spacing place nothing.
TEST(LightPlacement, LinesOfOnePointOrRepeatedPointsStayFinite) {
    tmairport_pd_convert_state state;
    ::cultivation cultivation;
    const tmstring8 type = tmstring8::InitFromCString("taxiway_00_light");
    const tmstring8 configuration = tmstring8::InitFromCString("b");
    PlaceLightsAlongLine(state, 25, type, configuration, 0, 0, LightLine({{5, 5}}, 0), cultivation);
    PlaceLineEndLights(state, 1.5, type, configuration, 0, LightLine({{5, 5}}, 3), cultivation);
    PlaceLightsAlongLine(state, 0, type, configuration, 0, 0, LightLine({{0, 0}, {10, 0}}, 0), cultivation);
    EXPECT_TRUE(cultivation.airport_light_list.IsEmpty());
    // A line whose last edge has no length: the end light stands on the last point.
    PlaceLightsAlongLine(state, 25, type, configuration, 0, 0, LightLine({{0, 0}, {10, 0}, {10, 0}}, 0),
                         cultivation);
    PlaceLineEndLights(state, 1.5, type, configuration, 0, LightLine({{0, 0}, {0, 0}}, 3), cultivation);
    // Four lights are placed. The 10 m line is shorter than the 25 m spacing, so it gets only its
    // two ends, and the zero-length line gets its two end lights.
    ASSERT_EQ(cultivation.airport_light_list.Count(), 4u);
    for (const airport_light& light : cultivation.airport_light_list) {
        EXPECT_TRUE(std::isfinite(light.position.x) && std::isfinite(light.position.y)) << light.orientation;
        EXPECT_TRUE(std::isfinite(light.orientation));
    }
}

}  // namespace

}  // namespace tmairport_pd_lines_test
