// Runway layouts: geometry in the local frame, marking sizes by width and threshold distance, contrast
// sizes, surface types, and the runways that are left out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generation/tmairport_pd_runway_layout.h"
#include "generation/tmsurface_type.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_runway_layout_test {

namespace {

// On the equator the local frame is exactly metres of longitude and latitude with no second-order terms,
// so thresholds can be placed at exact local positions.
const vector2_float64 kReference = {0, 0};

// The longitude (radians) whose local east about kReference is metres: exactly where a longitude gives it
// (the bounds of the marking tables do), else within an ulp.
double LongitudeForEast(double metres) {
    // First guess: on the equator the local east grows by 6378137 m per radian of longitude, so
    // 500 m starts at about 7.84e-5 rad and is usually already exact or within an ulp.
    double lon = metres / 6378137.0;
    // Nudge the longitude one ulp at a time towards the wanted east, for at most 8 steps; if no
    // step hits it exactly, the last longitude tried is returned.
    for (int step = 0; step < 8 && GeodeticToLocal(kReference, {lon, 0}).x != metres; ++step)
        lon = std::nextafter(lon, GeodeticToLocal(kReference, {lon, 0}).x < metres ? 1.0 : -1.0);
    return lon;
}

// Threshold 0 lies at east0 and threshold 1 at east1, both on the equator, so the runway's
// direction runs from east0 to east1. Brightness, extensions and every marking switch keep the
// values of a default-constructed pair.
tm_airport_pd_rwy_pair Runway(double east0, double east1, double width, const char* id0 = "09",
                              const char* id1 = "27") {
    tm_airport_pd_rwy_pair pair;
    // Thresholds are given as {longitude, latitude} in radians; latitude 0 keeps each runway on
    // the equator, where kReference makes the frame exact.
    pair.runway_pair[0].threshold = {LongitudeForEast(east0), 0};
    pair.runway_pair[1].threshold = {LongitudeForEast(east1), 0};
    pair.runway_pair[0].identifier = tmstring8::InitFromCString(id0);
    pair.runway_pair[1].identifier = tmstring8::InitFromCString(id1);
    pair.width = width;
    pair.material = tmstring8::InitFromCString("asphalt_runway_00");
    return pair;
}

// A runway whose local threshold distance is exactly distance (searched over a few start longitudes: not
// every distance is a product of a longitude and the equator's metres per radian).
tm_airport_pd_rwy_pair RunwayOfLength(double distance, double width) {
    // Each start longitude is tried in turn, 0 to 999e-9 rad. From it the end longitude is
    // estimated and nudged up to 4 ulps, and the exact difference of local east values is compared
    // with distance.
    for (int start = 0; start < 1000; ++start) {
        const double lon0 = start * 1e-9;
        const double east0 = GeodeticToLocal(kReference, {lon0, 0}).x;
        // Divide by the same metres per radian as LongitudeForEast to land near east0 + distance.
        double lon1 = (east0 + distance) / 6378137.0;
        for (int step = 0; step < 4; ++step) {
            const double d = GeodeticToLocal(kReference, {lon1, 0}).x - east0;
            if (d == distance) {
                // Runway(0, 0, width) only supplies the identifiers, width and material; the
                // coinciding thresholds it sets are replaced straight away.
                tm_airport_pd_rwy_pair pair = Runway(0, 0, width);
                pair.runway_pair[0].threshold = {lon0, 0};
                pair.runway_pair[1].threshold = {lon1, 0};
                return pair;
            }
            lon1 = std::nextafter(lon1, d < distance ? 1.0 : -1.0);
        }
    }
    // ADD_FAILURE records the failure but lets the test go on, with a runway whose length is only
    // close to distance.
    ADD_FAILURE() << "no runway of length " << distance;
    return Runway(0, distance, width);
}

// One pair goes in, and exactly one layout is expected out, built with the given spacing of edge
// points (30 m by default).
tmairport_pd_runway_layout BuildOne(const tm_airport_pd_rwy_pair& pair, double edge_spacing = 30.0) {
    tmlist<tm_airport_pd_rwy_pair> pairs;
    pairs.Add(pair);
    tmlist<tmairport_pd_runway_layout> layouts = BuildRunwayLayout(kReference, pairs, edge_spacing);
    EXPECT_EQ(layouts.Count(), 1u);
    // If the pair was left out, a default layout is returned so the caller's checks still run and
    // report against it.
    return layouts.IsEmpty() ? tmairport_pd_runway_layout() : std::move(layouts[0]);
}

// Positions are compared within 1e-9 m, enough for the exact equator frame.
void ExpectPoint(const vector2_float64& actual, const vector2_float64& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

// Width bands shown by the table: 60 m and wider gets 16 stripes and 10 m glyphs, 45 to 60 gets
// 12, 30 to 45 gets 8, 23 to 30 gets 6, and under 23 gets 4. Under 23 the stripe sizes also shrink
// by width / 23, e.g. width 10 gives stripes 10 * 30 / 23 ≈ 13.04 m long.
TEST(RunwayLayout, ThresholdMarkingFollowsTheWidth) {
    struct Case {
        double width;
        int32_t stripes;
        double stripe_length, stripe_width, stripe_offset;
        double glyph_width, glyph_length, glyph_gap, aiming_half_gap;
        double touchdown_width;
    };
    // Each band edge appears with a width on both sides (60 and 59, 45 and 44.9, 30 and 29.9, 23
    // and 22.9). The lower bound of each band is therefore pinned as inclusive.
    const Case cases[] = {
        {75, 16, 30, 2, 6, 10, 30, 10.0 / 3, 9, 3.0},
        {60, 16, 30, 2, 6, 10, 30, 10.0 / 3, 9, 3.0},
        {59, 12, 30, 2, 6, 7, 21, 7.0 / 3, 9, 3.0},
        {45, 12, 30, 2, 6, 7, 21, 7.0 / 3, 9, 3.0},
        {44.9, 8, 30, 2, 6, 5.5, 16.5, 5.5 / 3, 7, 3.0},
        {30, 8, 30, 2, 6, 5.5, 16.5, 5.5 / 3, 7, 3.0},
        {29.9, 6, 30, 2, 6, 5, 15, 5.0 / 3, 5, 1.8},
        {23, 6, 30, 2, 6, 5, 15, 5.0 / 3, 5, 1.8},
        {22.9, 4, 22.9 * 30 / 23, 22.9 * 2 / 23, 22.9 * 6 / 23, 2, 6, 2.0 / 3, 3, 1.8},
        {10, 4, 10.0 * 30 / 23, 10.0 * 2 / 23, 10.0 * 6 / 23, 2, 6, 2.0 / 3, 3, 1.8},
    };
    for (const Case& c : cases) {
        // A 1000 m runway, so only the width changes from case to case.
        const tmairport_pd_runway_layout layout = BuildOne(Runway(-500, 500, c.width));
        const std::string name = "width " + std::to_string(c.width);
        EXPECT_EQ(layout.threshold_stripe_count, c.stripes) << name;
        EXPECT_DOUBLE_EQ(layout.threshold_stripe_length, c.stripe_length) << name;
        EXPECT_DOUBLE_EQ(layout.threshold_stripe_width, c.stripe_width) << name;
        EXPECT_DOUBLE_EQ(layout.threshold_stripe_offset, c.stripe_offset) << name;
        EXPECT_DOUBLE_EQ(layout.designator_glyph_width, c.glyph_width) << name;
        EXPECT_DOUBLE_EQ(layout.designator_glyph_length, c.glyph_length) << name;
        EXPECT_DOUBLE_EQ(layout.designator_glyph_gap, c.glyph_gap) << name;
        EXPECT_DOUBLE_EQ(layout.aiming_half_gap, c.aiming_half_gap) << name;
        EXPECT_DOUBLE_EQ(layout.touchdown_stripe_width, c.touchdown_width) << name;
        // The touchdown stripe is 12.5 times its width: 3.0 m gives 37.5 m and 1.8 m gives 22.5 m.
        EXPECT_DOUBLE_EQ(layout.touchdown_stripe_length, c.touchdown_width * 12.5) << name;
        EXPECT_EQ(layout.width, c.width) << name;
        EXPECT_EQ(layout.marking_width, c.width) << name;
    }
}

// Distance bands shown by the table: over 2400 m gets the aiming point at 400 m and five touchdown
// distances. 1500 to 2400 gets 300 m and four, and exactly 1500 drops to three. Distances of 800 m
// or less narrow the aiming point from 6 to 4 m.
TEST(RunwayLayout, AimingPointFollowsTheThresholdDistance) {
    struct Case {
        double distance;
        double aiming_distance, aiming_length, aiming_width;
        std::vector<double> touchdown;
    };
    // Pairs such as 2400.01/2400, 1500.5/1500 and 800.5/800 show that each band's upper distance
    // belongs to the band below.
    const Case cases[] = {
        {3000, 400, 60, 10, {150, 300, 450, 600, 750}},
        {2400.01, 400, 60, 10, {150, 300, 450, 600, 750}},
        {2400, 300, 45, 8, {150, 300, 450, 600}},
        {1500.5, 300, 45, 8, {150, 300, 450, 600}},
        {1500, 300, 45, 8, {150, 300, 450}},
        {1200, 250, 35, 6, {150, 300}},
        {900, 150, 30, 6, {300}},
        {800.5, 150, 30, 6, {300}},
        {800, 150, 30, 4, {300}},
        {300, 150, 30, 4, {300}},
    };
    for (const Case& c : cases) {
        // RunwayOfLength makes the threshold distance exact, so each band edge is tested at its
        // value and not an ulp beside it.
        const tmairport_pd_runway_layout layout = BuildOne(RunwayOfLength(c.distance, 30));
        const std::string name = "distance " + std::to_string(c.distance);
        // ASSERT stops the case if the distance came out inexact, since every later expectation
        // would then test the wrong side of an edge.
        ASSERT_EQ(layout.threshold_distance, c.distance) << name;
        EXPECT_EQ(layout.aiming_point_distance, c.aiming_distance) << name;
        EXPECT_EQ(layout.aiming_point_length, c.aiming_length) << name;
        EXPECT_EQ(layout.aiming_point_width, c.aiming_width) << name;
        ASSERT_EQ(layout.touchdown_distances.Count(), c.touchdown.size()) << name;
        for (size_t i = 0; i < c.touchdown.size(); ++i)
            EXPECT_EQ(layout.touchdown_distances[i], c.touchdown[i]) << name;
    }
}

// Contrast is on from brightness 0.6 upwards (0.6 on, 0.59 off). It adds 0.4 m to some sizes and
// swaps fixed values into others, and it leaves counts, offsets, gaps and distances alone.
TEST(RunwayLayout, ContrastFromBrightnessEnlargesTheMarkings) {
    struct Case {
        double brightness;
        bool contrast;
    };
    // 0.6 and 0.59 pin the boundary; 1.0 and 0.5 sit well inside either side.
    const Case cases[] = {{0.6, true}, {0.59, false}, {1.0, true}, {0.5, false}};
    for (const Case& c : cases) {
        // 2000 m by 45 m: the 45 m band gives 12 stripes and 7 m glyphs, the distance gives the
        // 300 m aiming point and four touchdown distances, and the side stripe is 2000 m long.
        tm_airport_pd_rwy_pair pair = Runway(-1000, 1000, 45);
        pair.brightness = c.brightness;
        const tmairport_pd_runway_layout l = BuildOne(pair);
        const std::string name = "brightness " + std::to_string(c.brightness);
        EXPECT_EQ(l.contrast, c.contrast) << name;
        EXPECT_EQ(l.brightness, c.brightness) << name;
        // Enlargement when contrast is on: e.g. the threshold bar grows from 2.0 to 2.4 m.
        const double plus = c.contrast ? 0.4 : 0.0;
        // Enlarged by 0.4 m.
        EXPECT_DOUBLE_EQ(l.threshold_bar_length, 2.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.grass_marker_width, 4.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.threshold_stripe_length, 30.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.threshold_stripe_width, 2.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.designator_glyph_width, 7.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.designator_glyph_length, 21.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.aiming_point_length, 45.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.aiming_point_width, 8.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.touchdown_stripe_width, 3.0 + plus) << name;
        EXPECT_DOUBLE_EQ(l.touchdown_stripe_length, 37.5 + plus) << name;
        EXPECT_DOUBLE_EQ(l.side_stripe_length, 2000.0 + plus) << name;
        // Replaced.
        EXPECT_EQ(l.arrowhead_length, c.contrast ? 15.4 : 15.0) << name;
        EXPECT_EQ(l.arrowhead_width, c.contrast ? 5.4 : 5.0) << name;
        EXPECT_EQ(l.arrow_shaft_length, c.contrast ? 20.4 : 20.0) << name;
        EXPECT_EQ(l.arrow_shaft_width, c.contrast ? 1.4 : 1.0) << name;
        EXPECT_EQ(l.side_stripe_width, c.contrast ? 1.4 : 1.0) << name;
        EXPECT_EQ(l.centre_stripe_width, c.contrast ? 1.3 : 0.9) << name;
        EXPECT_EQ(l.centre_stripe_length, c.contrast ? 30.4 : 30.0) << name;
        // Kept.
        EXPECT_EQ(l.threshold_stripe_count, 12) << name;
        EXPECT_EQ(l.threshold_stripe_offset, 6.0) << name;
        EXPECT_EQ(l.designator_glyph_gap, 7.0 / 3) << name;
        EXPECT_EQ(l.aiming_half_gap, 9.0) << name;
        EXPECT_EQ(l.aiming_point_distance, 300.0) << name;
        EXPECT_EQ(l.touchdown_distances.Count(), 4u) << name;
        EXPECT_EQ(l.arrow_scale, 1.0) << name;
        EXPECT_EQ(l.arrow_first_offset, 35.0) << name;
        EXPECT_EQ(l.arrow_spacing, 60.0) << name;
        EXPECT_EQ(l.edge_marker_gap, 50.0) << name;
        EXPECT_EQ(l.edge_marker_length, 4.0) << name;
        EXPECT_EQ(l.centre_stripe_gap, 20.0) << name;
    }
}

// The cases show that matching is case sensitive ("GRASS" is not grass) and that asphalt is the
// fallback for empty and unrecognised names. A name holding both "grass" and "concrete" counts as
// grass, and one holding "concrete" and "asphalt" counts as asphalt.
TEST(RunwayLayout, SurfaceTypeFromTheMaterialName) {
    struct Case {
        const char* material;
        int32_t surface;
    };
    const Case cases[] = {
        {"asphalt_runway_00", kTmSurfaceAsphalt},
        {"Asphalt_runway", kTmSurfaceAsphalt},
        {"grass01", kTmSurfaceGrass},
        {"concrete_apron__0.5", kTmSurfaceConcrete},
        {"grass_and_concrete", kTmSurfaceGrass},
        {"concrete_with_asphalt", kTmSurfaceAsphalt},
        {"GRASS", kTmSurfaceAsphalt},
        {"", kTmSurfaceAsphalt},
    };
    for (const Case& c : cases) {
        // The free function and the built layout must agree on every name.
        EXPECT_EQ(SurfaceTypeFromName(c.material), c.surface) << c.material;
        tm_airport_pd_rwy_pair pair = Runway(-500, 500, 30);
        pair.material = tmstring8::InitFromCString(c.material);
        const tmairport_pd_runway_layout layout = BuildOne(pair);
        EXPECT_EQ(layout.surface_type, c.surface) << c.material;
        // The material name is kept in the layout exactly as given, including its case.
        EXPECT_EQ(layout.material.View(), c.material);
    }
}

// Runway 1000 m by 30 m, centred on the reference; its direction is +x and its normal, to the left
// of the direction, is +y.
TEST(RunwayLayout, GeometryOfAThousandByThirtyMetreRunway) {
    tm_airport_pd_rwy_pair pair = Runway(-500, 500, 30, "09L", "27R");
    const tmairport_pd_runway_layout l = BuildOne(pair);
    ExpectPoint(l.direction, {1, 0}, "direction");
    ExpectPoint(l.normal, {0, 1}, "normal");
    ExpectPoint(l.start_threshold, {-500, 0}, "start threshold");
    ExpectPoint(l.marking_thresholds[1], {500, 0}, "threshold 1");
    ExpectPoint(l.marking_origins[0], {-500, 0}, "origin 0");
    ExpectPoint(l.centre, {0, 0}, "centre");
    // Right of end 0, left of end 0, left of end 1, right of end 1.
    const vector2_float64 corners[4] = {{-500, -15}, {-500, 15}, {500, 15}, {500, -15}};
    // The corners lie half the width (15 m) off the centre line at each threshold.
    for (int i = 0; i < 4; ++i) ExpectPoint(l.corners[i], corners[i], "corner " + std::to_string(i));
    // The outline closes on itself: five points, with the fifth repeating corner 0.
    ASSERT_EQ(l.outline.Count(), 5u);
    for (int i = 0; i < 5; ++i) ExpectPoint(l.outline[i], corners[i % 4], "outline " + std::to_string(i));
    // trunc(1000 / 30) = 33 points a long edge, 31.25 m apart, corners included.
    ASSERT_EQ(l.edge_points.Count(), 66u);
    // The left edge runs from end 0 to end 1 and the right edge back from end 1 to end 0. 33
    // points span 32 intervals, so 1000 / 32 = 31.25 m apart, and both corners are included.
    for (int k = 0; k < 33; ++k) {
        ExpectPoint(l.edge_points[k], {-500 + 31.25 * k, 15}, "left edge " + std::to_string(k));
        ExpectPoint(l.edge_points[33 + k], {500 - 31.25 * k, -15}, "right edge " + std::to_string(k));
    }
    // Identifiers are lower-cased: "09L" becomes "09l".
    EXPECT_EQ(l.identifiers[0].View(), "09l");
    EXPECT_EQ(l.identifiers[1].View(), "27r");
    EXPECT_EQ(l.threshold_distance, 1000);
    EXPECT_EQ(l.side_stripe_length, 1000);
    // The marking cursor and the ground colour start at zero; the marking code moves the cursor
    // later.
    EXPECT_EQ(l.marking_cursors[0], 0);
    EXPECT_EQ(l.ground_color[0], 0);
}

// Each extension moves its paved end outward along the runway, and the thresholds stay where they
// are. The corners, paved centre, side stripe and edge points then follow the paved ends.
TEST(RunwayLayout, ExtensionsMoveThePavedEnds) {
    tm_airport_pd_rwy_pair pair = Runway(0, 1000, 40);
    pair.runway_pair[0].xtension = 50;
    pair.runway_pair[1].xtension = 100;
    const tmairport_pd_runway_layout l = BuildOne(pair);
    // End 0 moves 50 m back against the direction, and end 1 moves 100 m on past threshold 1.
    ExpectPoint(l.paved_ends[0], {-50, 0}, "paved end 0");
    ExpectPoint(l.paved_ends[1], {1100, 0}, "paved end 1");
    // The paved centre is (-50 + 1100) / 2 = 525, while the centre stays halfway between the
    // thresholds at 500.
    ExpectPoint(l.paved_centre, {525, 0}, "paved centre");
    ExpectPoint(l.centre, {500, 0}, "centre");
    ExpectPoint(l.corners[0], {-50, -20}, "corner 0");
    ExpectPoint(l.corners[2], {1100, 20}, "corner 2");
    EXPECT_EQ(l.xtensions[0], 50);
    EXPECT_EQ(l.xtensions[1], 100);
    // Side stripe over the paved length: 1000 + 50 + 100 = 1150 m.
    EXPECT_DOUBLE_EQ(l.side_stripe_length, 1150);
    // Edge spacing is measured over the paved length as well.
    EXPECT_EQ(l.edge_points.Count(), 2u * 38);  // trunc(1150 / 30)
}

// A runway built by hand, with no identifiers or material, checks the orientation for a runway
// that does not run east.
TEST(RunwayLayout, DirectionAndNormalOfARunwayRunningNorth) {
    tm_airport_pd_rwy_pair pair;
    pair.runway_pair[0].threshold = {0, 0};
    // 800 / 6335439 rad of latitude puts threshold 1 800 m north on the equator.
    pair.runway_pair[1].threshold = {0, 800 / 6335439.0};
    pair.width = 20;
    const tmairport_pd_runway_layout l = BuildOne(pair);
    ExpectPoint(l.direction, {0, 1}, "direction");
    // The normal is the direction turned a quarter turn to the left: north (0, 1) gives west (-1,
    // 0).
    ExpectPoint(l.normal, {-1, 0}, "normal");
    // Corner 0 is threshold 0 minus half the width along the normal: 0 - 10 * (-1, 0) = (10, 0).
    ExpectPoint(l.corners[0], {10, 0}, "corner 0: right of end 0 is east");
}

// Points per edge follow trunc(length / spacing), at least one and at most 100000. A zero spacing,
// or 4000 / 1e-3 = 4e6, hits the cap; a negative spacing or a quotient under 2 gives only the
// edge's first corner.
TEST(RunwayLayout, EdgeCountLimits) {
    struct Case {
        const char* name;
        double length, spacing;
        uint64_t per_edge;
    };
    // 59 / 30 ≈ 1.97 truncates to 1 and 60 / 30 gives 2, so the quotient is truncated, not
    // rounded.
    const Case cases[] = {
        {"shorter than two spacings: the edge's first corner", 59, 30, 1},
        {"exactly two spacings", 60, 30, 2},
        {"spacing zero: capped", 1000, 0, 100000},
        {"tiny spacing: capped", 4000, 1e-3, 100000},
        {"negative spacing: one point", 1000, -30, 1},
    };
    for (const Case& c : cases) {
        const tmairport_pd_runway_layout l = BuildOne(Runway(0, c.length, 30), c.spacing);
        // Both edges have the same count; the left edge starts at corner 1 and the right edge at
        // corner 3.
        ASSERT_EQ(l.edge_points.Count(), 2 * c.per_edge) << c.name;
        ExpectPoint(l.edge_points[0], l.corners[1], c.name);
        ExpectPoint(l.edge_points[c.per_edge], l.corners[3], c.name);
        // With more than one point, the left edge ends exactly on corner 2.
        if (c.per_edge > 1) ExpectPoint(l.edge_points[c.per_edge - 1], l.corners[2], c.name);
    }
}

// Pairs with coinciding thresholds, or with a width of zero, NaN or a negative value, are dropped
// with one logged error each. The survivors keep their input order.
TEST(RunwayLayout, RunwaysWithoutDirectionOrWidthAreLeftOut) {
    tmlist<tm_airport_pd_rwy_pair> pairs;
    pairs.Add(Runway(-500, 500, 30, "09", "27"));
    // Both thresholds at east 100 m: no direction can be formed.
    pairs.Add(Runway(100, 100, 30, "18", "36"));
    pairs.Add(Runway(-500, 500, 0, "04", "22"));
    pairs.Add(Runway(-500, 500, std::numeric_limits<double>::quiet_NaN(), "05", "23"));
    pairs.Add(Runway(-500, 500, -10, "06", "24"));
    pairs.Add(Runway(-700, 700, 45, "08", "26"));
    log_capture log;
    const tmlist<tmairport_pd_runway_layout> layouts = BuildRunwayLayout(kReference, pairs, 30.0);
    // Only the first and last pairs survive.
    ASSERT_EQ(layouts.Count(), 2u);
    EXPECT_EQ(layouts[0].identifiers[0].View(), "09");
    EXPECT_EQ(layouts[1].identifiers[0].View(), "08");
    EXPECT_EQ(layouts[0].pair_index, 0u);
    // pair_index is the position in the input list, so 5 is kept even though the layout is second
    // in the output.
    EXPECT_EQ(layouts[1].pair_index, 5u) << "a layout names the runway pair it was built from";
    // Each named by its element and placed at its thresholds.
    const std::vector<std::string> expected = {
        "ERROR:  runway_pairs[1]:  the runway '18/36' has no geometry (its thresholds coincide), at "
        "latitude ",
        "ERROR:  runway_pairs[2]:  the runway '04/22' has no geometry (its width is not positive), at "
        "latitude ",
        "ERROR:  runway_pairs[3]:  the runway '05/23' has no geometry (its width is not positive), at "
        "latitude ",
        "ERROR:  runway_pairs[4]:  the runway '06/24' has no geometry (its width is not positive), at "
        "latitude ",
    };
    // One message is expected per dropped pair, in input order; NaN is reported the same way as
    // zero and negative widths.
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the latitude value
        // after it is not compared.
        EXPECT_EQ(messages[i].rfind(expected[i], 0), 0u) << messages[i];
        EXPECT_NE(messages[i].find(" and 1 more place: left out"), std::string::npos) << messages[i];
    }
}

// An empty input gives an empty output.
TEST(RunwayLayout, NoRunwaysNoLayouts) {
    EXPECT_TRUE(BuildRunwayLayout(kReference, tmlist<tm_airport_pd_rwy_pair>(), 30.0).IsEmpty());
}

// Switches set on the pair apply to the whole runway. Switches set on an end are copied to index 0
// or 1 of the layout's arrays, and anything not set stays false.
TEST(RunwayLayout, MarkingSwitchesAreCopiedPerEnd) {
    tm_airport_pd_rwy_pair pair = Runway(-500, 500, 30);
    pair.marking_sidelines = true;
    pair.runway_pair[0].marking_piano = true;
    pair.runway_pair[0].marking_skidmark = true;
    pair.runway_pair[1].marking_threshold = true;
    pair.runway_pair[1].marking_touchdown = true;
    pair.runway_pair[1].marking_aimingpoint = true;
    pair.runway_pair[1].marking_nonumbers = true;
    const tmairport_pd_runway_layout l = BuildOne(pair);
    // Sidelines were switched on for the pair and centreline was not.
    EXPECT_TRUE(l.marking_sidelines);
    EXPECT_FALSE(l.marking_centreline);
    EXPECT_TRUE(l.marking_piano[0]);
    EXPECT_FALSE(l.marking_piano[1]);
    EXPECT_TRUE(l.marking_skidmark[0]);
    EXPECT_FALSE(l.marking_skidmark[1]);
    EXPECT_FALSE(l.marking_threshold[0]);
    EXPECT_TRUE(l.marking_threshold[1]);
    EXPECT_TRUE(l.marking_touchdown[1]);
    EXPECT_TRUE(l.marking_aimingpoint[1]);
    EXPECT_TRUE(l.marking_nonumbers[1]);
    EXPECT_FALSE(l.marking_nonumbers[0]);
}

// A copy owns its own lists; Swap exchanges every field, lists included; a move empties the
// source's lists.
TEST(RunwayLayout, CopiesMovesAndSwapsKeepEveryList) {
    tmairport_pd_runway_layout a = BuildOne(Runway(-500, 500, 30, "09", "27"));
    tmairport_pd_runway_layout b = BuildOne(Runway(0, 2500, 60, "12", "30"));
    const tmairport_pd_runway_layout copy = a;
    EXPECT_EQ(copy.edge_points.Count(), a.edge_points.Count());
    // Different data pointers with equal counts show that the copy duplicated the edge points
    // instead of sharing them.
    EXPECT_NE(copy.edge_points.data, a.edge_points.data);
    a.Swap(b);
    EXPECT_EQ(a.identifiers[0].View(), "12");
    EXPECT_EQ(b.identifiers[0].View(), "09");
    // After the swap, a holds the 2500 m runway, which is over 2400 m and so has five touchdown
    // distances.
    EXPECT_EQ(a.touchdown_distances.Count(), 5u);
    EXPECT_EQ(b.edge_points.Count(), copy.edge_points.Count());
    const tmairport_pd_runway_layout moved = std::move(a);
    EXPECT_EQ(moved.identifiers[1].View(), "30");
    // The moved-from layout is read on purpose here, to check that it is left empty.
    EXPECT_TRUE(a.edge_points.IsEmpty());  // NOLINT(bugprone-use-after-move): moves leave the source empty
}

}  // namespace

}  // namespace tmairport_pd_runway_layout_test
