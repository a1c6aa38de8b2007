#pragma once
// tmairport_pd_runway_layout: everything the later stages need about one runway, derived once from its
// placement record: the geometry in local metres (thresholds, paved ends, corners, subdivided long edges,
// direction and normal), identifiers, material, surface type and contrast, the marking switches, and every
// marking dimension, chosen by the runway's width and its threshold distance. A plain in-memory record
// (neither reflected nor stored); it owns its lists and strings. Copies are deep, moves take the lists and
// strings over.
//
//   tmlist<tmairport_pd_runway_layout> layouts =
//       BuildRunwayLayout(state.reference_point, state.airport.runway_pairs, 30.0);
//
// End 0 and end 1 are the first and second end of the placement runway; every per-end pair holds end 0
// first. Points are local metres (tmlocal_coordinates.h), lengths metres.

#include <cstdint>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"

struct tmairport_pd_runway_layout {
    uint32 pair_index = 0;  // the runway pair it was built from: its index in the list given
    // The paved rectangle: 0 paved end 0 right, 1 paved end 0 left, 2 paved end 1 left, 3 paved end 1 right
    // ("left" is the side normal points to).
    vector2_float64 corners[4];
    // The long edges subdivided: edge_count points from corner 1 to corner 2, then edge_count from corner 3
    // to corner 0, both ends of each edge included (a single point per edge, its first corner, when the
    // pavement is shorter than two edge spacings).
    tmlist<vector2_float64> edge_points;
    // Corners 0, 1, 2, 3 and 0 again.
    tmlist<vector2_float64> outline;
    vector2_float64 start_threshold;        // threshold of end 0
    vector2_float64 marking_thresholds[2];  // origins the per-end markings are measured from
    vector2_float64 paved_ends[2];          // thresholds moved outward by their extensions
    float64 xtensions[2] = {0, 0};          // paved length beyond each threshold
    float64 width = 0;
    tmstring8 identifiers[2];   // the ends' identifiers, A-Z folded to a-z
    vector2_float64 direction;  // unit vector from threshold 0 to threshold 1
    vector2_float64 normal;     // direction turned a quarter left
    tmstring8 material;
    float64 brightness = 0;
    float32 ground_color[4] = {0, 0, 0, 0};  // zero as built; the ground geometry fills it
    int32 surface_type = 0;                  // SurfaceTypeFromName of material
    vector2_float64 centre;                  // midpoint of the thresholds
    vector2_float64 paved_centre;            // midpoint of the paved ends
    bool contrast = false;                   // brightness >= 0.6: the contrast textures and sizes
    bool marking_sidelines = false;
    bool marking_centreline = false;
    bool marking_threshold[2] = {false, false};
    bool marking_piano[2] = {false, false};
    bool marking_touchdown[2] = {false, false};
    bool marking_aimingpoint[2] = {false, false};
    bool marking_nonumbers[2] = {false, false};
    bool marking_skidmark[2] = {false, false};
    float64 marking_width = 0;            // width again, for the marking builders
    float64 threshold_distance = 0;       // between the thresholds
    float64 marking_cursors[2] = {0, 0};  // how far from each threshold the markings laid so far reach
    vector2_float64 marking_origins[2];   // the thresholds; the markings move them inward
    float64 threshold_bar_length = 0;     // along the runway
    float64 grass_marker_width = 0;       // across the runway
    int32 threshold_stripe_count = 0;     // both sides together
    float64 threshold_stripe_length = 0;
    float64 threshold_stripe_width = 0;
    float64 threshold_stripe_offset = 0;  // gap between the threshold bar and the stripes
    float64 designator_glyph_width = 0;   // across the runway
    float64 designator_glyph_length = 0;  // along the runway
    float64 designator_glyph_gap = 0;
    float64 aiming_half_gap = 0;  // centre line to the inner edge of an aiming-point or touchdown stripe
    float64 aiming_point_distance = 0;
    float64 aiming_point_length = 0;
    float64 aiming_point_width = 0;
    tmlist<float64> touchdown_distances;  // of the touchdown-zone stripe pairs from the threshold
    float64 touchdown_stripe_width = 0;
    float64 touchdown_stripe_length = 0;
    float64 arrow_scale = 0;
    float64 arrow_first_offset = 0;
    float64 arrow_spacing = 0;
    float64 arrowhead_length = 0;
    float64 arrowhead_width = 0;
    float64 arrow_shaft_length = 0;
    float64 arrow_shaft_width = 0;
    float64 side_stripe_width = 0;
    float64 side_stripe_length = 0;  // between the paved ends
    float64 edge_marker_gap = 0;
    float64 edge_marker_length = 0;
    float64 centre_stripe_width = 0;  // also of a grass edge marker
    float64 centre_stripe_gap = 0;
    float64 centre_stripe_length = 0;

    // Exchanges the contents of two layouts (the ground geometry sorts them).
    void Swap(tmairport_pd_runway_layout& other) noexcept;
};

// Longest subdivision of a runway edge, in points.
inline constexpr double kTmRunwayMaxEdgePoints = 100000;

// One layout per runway pair, in the pairs' order. reference_point: longitude/latitude (radians) of the
// local frame's origin; thresholds in radians; edge_spacing metres between the long edges' points. A runway
// whose thresholds coincide or whose width is not positive, below kTmRunwayMinWidth or beyond
// kTmAirportMaxExtent (tmairport_pd_entry_bounds.h) has no geometry: it gets no layout and is told
// as an error "left_out" at its thresholds, named by its element runway_pairs[i] (tmairport_pd_problems.h:
// through the conversion's problem scope where there is one, by its index in the list given without).
tmlist<tmairport_pd_runway_layout> BuildRunwayLayout(const vector2_float64& reference_point,
                                                     const tmlist<tm_airport_pd_rwy_pair>& runway_pairs,
                                                     double edge_spacing);
