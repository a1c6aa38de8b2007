/*
 * Turns each runway pair into a tmairport_pd_runway_layout. BuildRunwayLayout projects both
 * thresholds to local metres and refuses, through LogLeftOut, a pair without a usable direction or
 * width. Any other pair gets one new layout, filled by a fixed chain of helpers. The order
 * matters: CopyFromPair sets the width and extensions that SetGeometry needs, SetGeometry sets the
 * threshold distance that SetAimingPoint reads, and SetContrastSizes adds 0.4 m to sizes the
 * setters before it wrote, so it must run last. Marking sizes come from two descending tables, one
 * keyed by width and one by threshold distance.
 */
#include "generation/tmairport_pd_runway_layout.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "foundation/tmnumtext.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_entry_bounds.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmsurface_type.h"
#include "planar/tmlocal_coordinates.h"

namespace {

// Threshold marking sizes by runway width W (metres), the first row whose bound W reaches.
struct threshold_row {
    // A row applies when W >= min_width. The rows run from widest down, so the first match is the
    // largest bound W reaches. For example W = 50 takes the 45 m row: 12 stripes and glyphs 7 m
    // wide.
    double min_width;
    int32_t stripe_count;
    double glyph_width;
    double aiming_half_gap;
};
// Must stay in descending min_width order, because SetThresholdMarking takes the first match.
// Widths below 23 m fall through to the scaled narrow sizes.
constexpr threshold_row kThresholdRows[] = {
    {60, 16, 10.0, 9.0},
    {45, 12, 7.0, 9.0},
    {30, 8, 5.5, 7.0},
    {23, 6, 5.0, 5.0},
};

// Aiming point and touchdown zone by threshold distance L (metres), the first row whose bound L exceeds.
struct aiming_row {
    // Compared strictly (distance > above_distance). So L = 1500 skips the 1500 row and takes the
    // 1200 row: aiming point at 300 m and three touchdown pairs.
    double above_distance;
    double distance;
    double length;
    double width;
    int touchdown_pairs;  // at 150, 300, ... metres; 0: one pair at 300 metres
};
constexpr aiming_row kAimingRows[] = {
    {2400, 400.0, 60.0, 10.0, 5}, {1500, 300.0, 45.0, 8.0, 4}, {1200, 300.0, 45.0, 8.0, 3},
    {900, 250.0, 35.0, 6.0, 2},   {800, 150.0, 30.0, 6.0, 0},
};
// Used when no row matches, that is for threshold distances of 800 m and less.
constexpr aiming_row kShortRunway = {0, 150.0, 30.0, 4.0, 0};

// The runway has no geometry for reason, the value of its member `member` (the width, a threshold): an error
// at its thresholds, with what the reader said of that value where it warned (a width of "abc", read as 0).
void LogLeftOut(uint64_t index, const tm_airport_pd_rwy_pair& pair, std::string_view reason,
                std::string_view member) {
    // Both thresholds are converted for the problem's place and also serve as the quoted points
    // below.
    const vector2_float64 thresholds[2] = {ProblemDegrees(pair.runway_pair[0].threshold),
                                           ProblemDegrees(pair.runway_pair[1].threshold)};
    tmstring8 words = ProblemText("the runway '%s/%s' has no geometry (%s", pair.runway_pair[0].identifier,
                                  pair.runway_pair[1].identifier, reason);
    // A load warning the reader left for this entry's member, if there is one, is taken and put in
    // parentheses, so the words read "has no geometry (reason (warning))".
    if (const tmstring8 read = TakeLoadWarningHere("runway_pairs", static_cast<int64_t>(index), member);
        !read.IsEmpty()) {
        words.AppendString8(" (");
        words.AppendString8(read.View());
        words.AppendChar(')');
    }
    // Closes the parenthesis opened after "has no geometry".
    words.AppendChar(')');
    // Quoted by the text and each by its place.
    const tmairport_pd_problem_point quoted[4] = {{"runway_pair[0].threshold", -1, thresholds[0]},
                                                  {"runway_pair[1].threshold", -1, thresholds[1]},
                                                  {"runway_pair[0].threshold", -1, thresholds[0], 0, 0},
                                                  {"runway_pair[1].threshold", -1, thresholds[1], 0, 1}};
    // Told as an error (true) of kind kTmProblemLeftOut, naming runway_pairs[index], with the
    // consequence "left out".
    TellEntryProblem(nullptr, {}, kTmProblemLeftOut, true, "runway_pairs", static_cast<int64_t>(index),
                     thresholds, words.View(), "left out", quoted);
}

// Points a + k / (count - 1) * (b - a), k = 0 .. count - 1; only a for a count of 1.
void AppendEdge(tmlist<vector2_float64>& points, const vector2_float64& a, const vector2_float64& b,
                uint64_t count) {
    // A single point is handled apart because last = count - 1 = 0 would divide by zero below.
    if (count == 1) {
        points.Add(a);
        return;
    }
    const double last = static_cast<double>(count - 1);
    // k / last runs from 0 to 1, so the first point is a and the last is a + (b - a). For example
    // count 3 gives a, the midpoint and b.
    for (uint64_t k = 0; k < count; ++k) points.Add(a + (static_cast<double>(k) / last) * (b - a));
}

// Needs distance > 0 (the length of p1 - p0), with layout.width and xtensions already set by
// CopyFromPair. Writes every geometric field and the lengths derived from them.
void SetGeometry(tmairport_pd_runway_layout& layout, const vector2_float64& p0, const vector2_float64& p1,
                 double distance, double edge_spacing) {
    const vector2_float64 u = (p1 - p0) * (1 / distance);
    const vector2_float64 n = {-u.y, u.x};
    // The paved ends lie outside the thresholds: end 0 is moved back along -u by its extension,
    // end 1 forward along u by its own.
    const vector2_float64 e0 = p0 - layout.xtensions[0] * u;
    const vector2_float64 e1 = p1 + layout.xtensions[1] * u;
    const double h = layout.width * 0.5;
    layout.direction = u;
    layout.normal = n;
    layout.paved_ends[0] = e0;
    layout.paved_ends[1] = e1;
    layout.corners[0] = e0 - h * n;
    layout.corners[1] = e0 + h * n;
    layout.corners[2] = e1 + h * n;
    layout.corners[3] = e1 - h * n;

    const double pavement = Length(e1 - e0);
    // Points per edge are pavement / edge_spacing, truncated and clamped to 1 ..
    // kTmRunwayMaxEdgePoints; the negated tests also send NaN to the cap. For example 3060 m of
    // pavement at 30 m spacing gives 102 points per edge, 204 in all. A zero spacing gives an
    // infinite quotient and so the cap.
    double count = std::trunc(pavement * (1 / edge_spacing));
    if (!(count <= kTmRunwayMaxEdgePoints)) count = kTmRunwayMaxEdgePoints;
    if (!(count >= 1)) count = 1;
    const uint64_t edge_count = static_cast<uint64_t>(count);
    layout.edge_points.Reserve(2 * edge_count);
    // Corner 1 to 2, then 3 to 0, so the two edges run in opposite directions and together follow
    // the outline's order.
    AppendEdge(layout.edge_points, layout.corners[1], layout.corners[2], edge_count);
    AppendEdge(layout.edge_points, layout.corners[3], layout.corners[0], edge_count);
    layout.outline.Reserve(5);
    for (int i : {0, 1, 2, 3, 0}) layout.outline.Add(layout.corners[i]);

    layout.start_threshold = p0;
    layout.marking_thresholds[0] = p0;
    layout.marking_thresholds[1] = p1;
    layout.marking_origins[0] = p0;
    layout.marking_origins[1] = p1;
    layout.centre = Midpoint(p0, p1);
    layout.paved_centre = Midpoint(e0, e1);
    layout.threshold_distance = distance;
    layout.side_stripe_length = pavement;
}

void CopyFromPair(tmairport_pd_runway_layout& layout, const tm_airport_pd_rwy_pair& pair) {
    layout.width = pair.width;
    layout.marking_width = pair.width;
    layout.material.CopyAssign(pair.material);
    layout.brightness = pair.brightness;
    layout.marking_sidelines = pair.marking_sidelines;
    layout.marking_centreline = pair.marking_centreline;
    for (int end = 0; end < 2; ++end) {
        const tm_airport_pd_rwy& rwy = pair.runway_pair[end];
        layout.xtensions[end] = rwy.xtension;
        layout.identifiers[end].CopyAssign(rwy.identifier);
        layout.identifiers[end].ToLowerAscii();
        layout.marking_threshold[end] = rwy.marking_threshold;
        layout.marking_piano[end] = rwy.marking_piano;
        layout.marking_touchdown[end] = rwy.marking_touchdown;
        layout.marking_aimingpoint[end] = rwy.marking_aimingpoint;
        layout.marking_nonumbers[end] = rwy.marking_nonumbers;
        layout.marking_skidmark[end] = rwy.marking_skidmark;
    }
    layout.surface_type = SurfaceTypeFromName(pair.material.View());
    // Contrast selects the rimmed sizes set by SetContrastSizes and the contrast textures of the
    // markings.
    layout.contrast = pair.brightness >= 0.6;
}

// Reads layout.width. For example a 35 m runway stops at the 30 m row: 8 stripes, glyphs 5.5 m
// wide and 16.5 m long with a 1.83 m gap, aiming half gap 7 m. The stripe length, width and offset
// are 30, 2 and 6 m for every table row.
void SetThresholdMarking(tmairport_pd_runway_layout& layout) {
    const double w = layout.width;
    for (const threshold_row& row : kThresholdRows) {
        if (w >= row.min_width) {
            layout.threshold_stripe_count = row.stripe_count;
            layout.threshold_stripe_length = 30.0;
            layout.threshold_stripe_width = 2.0;
            layout.threshold_stripe_offset = 6.0;
            layout.designator_glyph_width = row.glyph_width;
            layout.designator_glyph_length = row.glyph_width * 3;
            layout.designator_glyph_gap = row.glyph_width / 3;
            layout.aiming_half_gap = row.aiming_half_gap;
            return;
        }
    }
    // Narrow runways: the stripes of a 23 m runway scaled down.
    layout.threshold_stripe_count = 4;
    // Scaled by w / 23. For example w = 18 gives stripes about 23.5 m long and 1.57 m wide, set
    // 4.70 m after the bar.
    layout.threshold_stripe_length = w * 30 / 23;
    layout.threshold_stripe_width = w * 2 / 23;
    layout.threshold_stripe_offset = w * 6 / 23;
    layout.designator_glyph_width = 2.0;
    layout.designator_glyph_length = 6.0;
    layout.designator_glyph_gap = 2.0 / 3;
    layout.aiming_half_gap = 3.0;
}

// Needs threshold_distance from SetGeometry, and appends to touchdown_distances, which is empty on
// a fresh layout. For example L = 2000 m takes the 1500 row: aiming point 300 m from the
// threshold, 45 by 8 m, touchdown pairs at 150, 300, 450 and 600 m.
void SetAimingPoint(tmairport_pd_runway_layout& layout) {
    const aiming_row* chosen = &kShortRunway;
    for (const aiming_row& row : kAimingRows) {
        if (layout.threshold_distance > row.above_distance) {
            chosen = &row;
            break;
        }
    }
    layout.aiming_point_distance = chosen->distance;
    layout.aiming_point_length = chosen->length;
    layout.aiming_point_width = chosen->width;
    if (chosen->touchdown_pairs == 0) {
        layout.touchdown_distances.Add(300.0);
    } else {
        for (int k = 1; k <= chosen->touchdown_pairs; ++k) layout.touchdown_distances.Add(150.0 * k);
    }
    // Runways 30 m and wider get 3 m stripes 37.5 m long; narrower ones get 1.8 m by 22.5 m.
    layout.touchdown_stripe_width = layout.width >= 30 ? 3.0 : 1.8;
    layout.touchdown_stripe_length = layout.touchdown_stripe_width * 12.5;
}

void SetFixedSizes(tmairport_pd_runway_layout& layout) {
    layout.threshold_bar_length = 2.0;
    layout.grass_marker_width = 4.0;
    layout.arrow_scale = 1.0;
    layout.arrow_first_offset = 35.0;
    layout.arrow_spacing = 60.0;
    layout.arrowhead_length = 15.0;
    layout.arrowhead_width = 5.0;
    layout.arrow_shaft_length = 20.0;
    layout.arrow_shaft_width = 1.0;
    layout.side_stripe_width = 1.0;
    layout.edge_marker_gap = 50.0;
    layout.edge_marker_length = 4.0;
    layout.centre_stripe_width = 0.9;
    layout.centre_stripe_gap = 20.0;
    layout.centre_stripe_length = 30.0;
}

// The contrast markings are drawn with a dark rim: 0.4 m larger.
void SetContrastSizes(tmairport_pd_runway_layout& layout) {
    // Each listed size grows by 0.4 m on top of the value already written; for example a 30 m
    // threshold stripe becomes 30.4 m. The arrow, side and centre-line sizes below are set
    // outright to their fixed values plus 0.4. Values not named here, such as gaps, offsets,
    // distances and edge_marker_length, stay as they were.
    for (double* size :
         {&layout.threshold_bar_length, &layout.grass_marker_width, &layout.threshold_stripe_length,
          &layout.threshold_stripe_width, &layout.designator_glyph_width, &layout.designator_glyph_length,
          &layout.aiming_point_length, &layout.aiming_point_width, &layout.touchdown_stripe_width,
          &layout.touchdown_stripe_length, &layout.side_stripe_length})
        *size += 0.4;
    layout.arrowhead_length = 15.4;
    layout.arrowhead_width = 5.4;
    layout.arrow_shaft_length = 20.4;
    layout.arrow_shaft_width = 1.4;
    layout.side_stripe_width = 1.4;
    layout.centre_stripe_width = 1.3;
    layout.centre_stripe_length = 30.4;
}

}  // namespace

void tmairport_pd_runway_layout::Swap(tmairport_pd_runway_layout& other) noexcept {
    // std::swap moves the whole record through a temporary and two move assignments, so the lists
    // and strings are handed over rather than copied.
    std::swap(*this, other);
}

tmlist<tmairport_pd_runway_layout> BuildRunwayLayout(const vector2_float64& reference_point,
                                                     const tmlist<tm_airport_pd_rwy_pair>& runway_pairs,
                                                     double edge_spacing) {
    tmlist<tmairport_pd_runway_layout> layouts;
    // Indices follow the input list. A refused pair makes no layout, so pair_index keeps the way
    // back to the pair.
    for (uint64_t i = 0; i < runway_pairs.Count(); ++i) {
        const tm_airport_pd_rwy_pair& pair = runway_pairs[i];
        const vector2_float64 p0 = GeodeticToLocal(reference_point, pair.runway_pair[0].threshold);
        const vector2_float64 p1 = GeodeticToLocal(reference_point, pair.runway_pair[1].threshold);
        const double distance = Length(p1 - p0);
        // Without a direction or a width the runway has no rectangle, and every marking would be NaN.
        if (!(distance > 0)) {
            LogLeftOut(i, pair, "its thresholds coincide", "runway_pair[1].threshold");
            continue;
        }
        if (!(pair.width > 0)) {
            LogLeftOut(i, pair, "its width is not positive", "width");
            continue;
        }
        if (pair.width > kTmAirportMaxExtent || pair.width < kTmRunwayMinWidth) {
            tmstring8 width;
            TmAppendShortest(width, pair.width);
            const bool wide = pair.width > kTmAirportMaxExtent;
            tmstring8 bound;
            TmAppendShortest(bound, wide ? kTmAirportMaxExtent : kTmRunwayMinWidth);
            LogLeftOut(i, pair,
                       ProblemText("its width of %s m is %s any runway (at %s %s m)", width,
                                   wide ? "beyond" : "narrower than", wide ? "most" : "least", bound)
                           .View(),
                       "width");
            continue;
        }
        // The reference into layouts is used only until the next AddDefault, which comes in a
        // later iteration after every setter has run.
        tmairport_pd_runway_layout& layout = *layouts.AddDefault();
        layout.pair_index = static_cast<uint32>(i);
        CopyFromPair(layout, pair);
        SetGeometry(layout, p0, p1, distance, edge_spacing);
        SetThresholdMarking(layout);
        SetAimingPoint(layout);
        SetFixedSizes(layout);
        if (layout.contrast) SetContrastSizes(layout);
    }
    return layouts;
}
