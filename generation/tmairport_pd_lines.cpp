/*
 * Maps each TAP line record to a decal style and a kind of light line by its name. It then smooths
 * and thins the record's points and stores them in the convert state as a decal line, a light
 * line, both or neither. Styles and light kinds come from two constant tables that are searched in
 * order, the first exact name winning. The light-placing functions later read a stored light line
 * with its cumulative distances and add lights into the cultivation, either spread evenly along
 * the line or set just past each end. Every position is converted back to geodetic coordinates
 * about the state's reference point.
 */
#include "generation/tmairport_pd_lines.h"

#include <cmath>
#include <utility>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_format.h"
#include "generation/tmairport_pd_problems.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmpolyline.h"

namespace {

// Channel for the error about a line that has neither a decal style nor a light kind.
constexpr tmhashname kLinesChannel = "application";

// One decal style under up to three names. atlas chooses one of two materials, and u0 to u1 is the
// style's band across the texture.
struct line_style_row {
    std::string_view names[3];  // unused names empty
    int atlas;                  // 0: "airport_lines_00", 1: "airport_lines_01"
    double u0, u1;
    int32_t priority;
    double width;  // metres
};

// Many styles have a wider "_black" twin listed after them. A name may also appear in kLightKinds:
// "taxilight_v2_line" is both painted and lit, while "taxilight_line" is only lit.
constexpr line_style_row kLineStyles[] = {
    {{"yellow", "taxilight_v2_line"}, 0, 0.005, 0.024, 1, 0.5},
    {{"double_yellow"}, 0, 0.35, 0.378, 1, 1.0},
    {{"fat_yellow"}, 0, 0.915, 0.96, 1, 1.0},
    {{"white"}, 1, 0.005, 0.024, 1, 0.5},
    {{"holdshort", "hold_pos_a", "hold_pos_a_lighted"}, 0, 0.53, 0.591, 2, 2.35},
    {{"hold_pos_a_black", "hold_pos_a_lighted_black"}, 0, 0.601, 0.692, 2, 3.48},
    {{"hold_pos_b"}, 0, 0.847, 0.907, 2, 2.35},
    {{"hold_pos_b_black"}, 0, 0.748, 0.838, 2, 3.5},
    {{"inter_holding_pos"}, 0, 0.27, 0.289, 2, 0.3},
    {{"inter_holding_pos_black"}, 0, 0.299, 0.34, 2, 0.6},
    {{"non_move_area"}, 0, 0.547, 0.574, 2, 1.01},
    {{"non_move_area_black"}, 0, 0.702, 0.738, 2, 1.4},
    {{"equipment_parking_line"}, 1, 0.005, 0.024, 1, 0.3},
    {{"equipment_parking_line_black"}, 1, 0.035, 0.076, 1, 0.6},
    {{"pushback_line"}, 1, 0.088, 0.099, 1, 0.3},
    {{"pushback_line_black"}, 1, 0.124, 0.147, 0, 0.64},
    {{"restricted_standby_area"}, 1, 0.165, 0.209, 1, 0.4},
    {{"restricted_standby_area_dashed"}, 1, 0.219, 0.264, 1, 0.4},
    {{"stand_lead_in", "taxi_center", "taxi_center_lighted"}, 0, 0.005, 0.024, 1, 0.3},
    {{"stand_lead_in_black", "taxi_center_black", "taxi_center_lighted_black"}, 0, 0.035, 0.076, 0, 0.55},
    {{"stand_lead_in_blue", "taxi_center_blue", "taxi_center_lighted_blue"}, 1, 0.614, 0.633, 1, 0.3},
    {{"stand_lead_in_blue_black", "taxi_center_blue_black", "taxi_center_lighted_blue_black"},
     1,
     0.643,
     0.685,
     0,
     0.6},
    {{"stand_lead_in_blue_dashed"}, 1, 0.694, 0.713, 1, 0.3},
    {{"stand_lead_in_blue_dashed_black"}, 1, 0.724, 0.765, 0, 0.6},
    {{"stand_lead_in_dashed"}, 0, 0.27, 0.289, 1, 0.3},
    {{"stand_lead_in_dashed_black"}, 0, 0.299, 0.34, 0, 0.6},
    {{"stand_lead_in_orange", "taxi_center_orange", "taxi_center_lighted_orange"}, 1, 0.454, 0.473, 1, 0.3},
    {{"stand_lead_in_orange_black", "taxi_center_orange_black", "taxi_center_lighted_orange_black"},
     1,
     0.484,
     0.525,
     0,
     0.6},
    {{"stand_lead_in_orange_dashed"}, 1, 0.534, 0.553, 1, 0.3},
    {{"stand_lead_in_orange_dashed_black"}, 1, 0.563, 0.605, 0, 0.6},
    {{"stand_safety_line"}, 1, 0.37, 0.395, 1, 0.25},
    {{"stand_safety_line_b"}, 1, 0.271, 0.313, 1, 0.4},
    {{"stand_safety_line_b_dashed"}, 1, 0.319, 0.362, 1, 0.4},
    {{"stand_safety_line_white"}, 1, 0.404, 0.446, 1, 0.4},
    {{"taxi_center_enhanced", "taxi_center_enhanced_lighted"}, 0, 0.085, 0.158, 1, 1.2},
    {{"taxi_center_enhanced_black", "taxi_center_enhanced_lighted_black"}, 0, 0.17, 0.26, 0, 1.45},
    {{"taxi_edge"}, 0, 0.35, 0.378, 1, 0.5},
    {{"taxi_edge_black"}, 0, 0.388, 0.43, 0, 0.75},
    {{"taxi_edge_dashed"}, 0, 0.439, 0.467, 1, 0.5},
    {{"taxi_edge_dashed_black"}, 0, 0.477, 0.52, 0, 0.75},
};

struct light_kind_row {
    std::string_view name;
    int32_t kind;
};

// Names that make a light line, each with its kind. A name found here is stored as a light line
// whether or not it also has a decal style.
constexpr light_kind_row kLightKinds[] = {
    {"taxilight_line", kTmLightLineTaxiwayEdge},
    {"taxilight_v2_line", kTmLightLineCentre},
    {"taxi_center_lighted", kTmLightLineCentre},
    {"taxi_center_lighted_black", kTmLightLineCentre},
    {"taxi_center_lighted_blue", kTmLightLineCentre},
    {"taxi_center_lighted_blue_black", kTmLightLineCentre},
    {"taxi_center_lighted_orange", kTmLightLineCentre},
    {"taxi_center_lighted_orange_black", kTmLightLineCentre},
    {"taxi_center_enhanced_lighted", kTmLightLineCentre},
    {"taxi_center_enhanced_lighted_black", kTmLightLineCentre},
    {"holdshort", kTmLightLineHoldLine},
    {"hold_pos_a_lighted", kTmLightLineHoldLine},
    {"hold_pos_a_lighted_black", kTmLightLineHoldLine},
};

// Styles painted with their band as it is: the others get a margin of 0.005 each side.
constexpr std::string_view kUnwidenedStyles[] = {"yellow", "double_yellow", "fat_yellow",
                                                 "white",  "holdshort",     "taxilight_v2_line"};

// The match is by exact name, not by row: "holdshort" is unwidened while "hold_pos_a", in the same
// style row, is widened.
bool IsUnwidened(std::string_view name) {
    for (const std::string_view unwidened : kUnwidenedStyles) {
        if (name == unwidened) return true;
    }
    return false;
}

// The unit vector of v, or (0, 0) for a zero vector (whose light then faces 3 pi/2).
vector2_float64 UnitOrZero(const vector2_float64& v) {
    const double length = Length(v);
    if (!(length > 0)) return {0, 0};
    return v * (1 / length);
}

// Lights go at height 0, and the orientation is narrowed to float.
void AddLight(const tmairport_pd_convert_state& state, const vector2_float64& local, double orientation,
              const tmstring8& light_type, const tmstring8& configuration, uint32_t group,
              ::cultivation& cultivation) {
    const vector2_float64 position = LocalToGeodetic(state.reference_point, local);
    cultivation.AddAirportLight(light_type, configuration, {position.x, position.y, 0},
                                static_cast<float>(orientation), group);
}

}  // namespace

// Rows are searched in order and empty name slots are skipped, so an empty name finds nothing. A
// match builds its atlas's material with a white tint and returns at once; the width becomes the
// style's line_scale, and u0 and u1 become u_start and u_end. "hold_pos_a_lighted" gives atlas 0,
// band 0.53 to 0.591, priority 2 and 2.35 m.
tmairport_pd_decal_desc_optional LineStyleForType(std::string_view name) {
    tmairport_pd_decal_desc_optional style;
    for (const line_style_row& row : kLineStyles) {
        for (const std::string_view row_name : row.names) {
            if (row_name.empty() || row_name != name) continue;
            tmairport_pd_decal_material material =
                row.atlas == 0 ? MakeDecalMaterial("airport_lines_00", "terrain_decal",
                                                   "tap_airport_lines_00", {1, 1, 1, 1})
                               : MakeDecalMaterial("airport_lines_01", "terrain_decal",
                                                   "tap_airport_lines_01", {1, 1, 1, 1});
            tmairport_pd_decal_desc_optional::MoveToOptional(
                style, tmairport_pd_decal_desc::Init(std::move(material), tmstring8(), row.u0, row.u1, 0, 1.0,
                                                     true, row.priority, row.width));
            return style;
        }
    }
    return style;
}

// The first row with the exact name gives its kind with found set; any other name gives the empty
// result.
tmairport_pd_light_line_type LightLineTypeForLine(std::string_view name) {
    for (const light_kind_row& row : kLightKinds) {
        if (row.name == name) return {row.kind, true};
    }
    return {};
}

void CreateLines(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                 const tmlist<tm_airport_pd_line>& lines, bool smooth, double corner_length,
                 double corner_angle, double thin_distance) {
    // A record with fewer than two points is reported and skipped. Otherwise its points are
    // smoothed into local points, a two-point line never being smoothed, and then thinned at
    // thin_distance.
    for (uint64_t index = 0; index < lines.Count(); ++index) {
        const tm_airport_pd_line& line = lines[index];
        if (line.points.Count() < 2) {
            ReportShortLine(state, airport_name, index, line,
                            line.points.Count() == 1 ? "it has 1 point, fewer than 2" : "it has no point");
            continue;
        }
        const tmlist<vector2_float64> smoothed =
            SmoothPolyline(line.points, true, state.reference_point, state.line_smoothing_distance,
                           smooth && line.points.Count() != 2, corner_length, corner_angle, false, 0.05, 6);
        tmlist<vector2_float64> points = ThinPolyline(smoothed, thin_distance);
        if (points.Count() < 2) {
            // The rule that left too little: the joining of ends closer than 0.1 m when thinning the line as
            // drawn keeps two points, else the thinning.
            const bool joined =
                ThinPolyline(GeodeticListToLocal(line.points, state.reference_point), thin_distance)
                    .Count() >= 2;
            tmstring8 why;
            // The message carries either the close distance or thin_distance, together with the
            // record's point count.
            tmsyslog::ConvertMessage(
                joined ? "its ends lie closer than %.2f m and are joined into one point"
                       : "thinning at %.2f m keeps no two of its %u points apart",
                tmsyslog::MakeArgs(joined ? kTmPolylineCloseDistance : thin_distance, line.points.Count()),
                why);
            ReportShortLine(state, airport_name, index, line, why.View());
            continue;
        }

        const std::string_view name = line.name.View();
        const tmairport_pd_light_line_type light = LightLineTypeForLine(name);
        // The light line is made from points before they are moved into the decal line, so both
        // lines follow the same thinned points.
        if (light.found) state.light_lines.Add(tmairport_pd_light_line::Init(points, light.kind));
        tmairport_pd_decal_desc_optional style = LineStyleForType(name);
        if (style.valid) {
            tmairport_pd_decal_line decal_line;
            decal_line.width = style.desc.line_scale;
            if (!IsUnwidened(name)) {
                // The band gains a margin of 0.005 each side and the line its share of width; the texture's
                // centre and size stay those of the band.
                const double band = style.desc.u_end - style.desc.u_start;
                decal_line.width = (0.01 / band + 1) * decal_line.width;
                style.desc.u_start -= 0.005;
                style.desc.u_end += 0.005;
            }
            decal_line.style = std::move(style.desc);
            decal_line.points = std::move(points);
            state.decal_lines.Add(std::move(decal_line));
        }
        // This is reached only when the name is in neither table, and the line is then dropped.
        if (!style.valid && !light.found) {
            LogPlacedLine({"lines", static_cast<int64_t>(index), "name"}, tmsyslog_level::kError,
                          kLinesChannel, "airport '%s':  (no decal material or object line found for '%s')\n",
                          airport_name, line.name);
        }
    }
}

// Brings h into [0, 2 pi] by whole turns: -0.5 gives 2 pi - 0.5, 7 gives 7 - 2 pi, and -2 pi gives
// 2 pi. A NaN fails both tests and comes back unchanged.
double WrapHeading(double h) {
    if (h < 0) return h + kTmTwoPi * std::trunc((kTmTwoPi - h) / kTmTwoPi);
    if (h > kTmTwoPi) return h - kTmTwoPi * std::trunc(h / kTmTwoPi);
    return h;
}

void PlaceLightsAlongLine(const tmairport_pd_convert_state& state, double spacing,
                          const tmstring8& light_type, const tmstring8& configuration, uint32_t group,
                          double heading_offset, const tmairport_pd_light_line& line,
                          ::cultivation& cultivation) {
    // line.distances[k] is used as the distance along the line at point k. Fewer than two
    // distances, fewer points than distances, or a spacing that is not positive and finite places
    // nothing.
    const uint64_t count = line.distances.Count();
    if (count < 2 || line.points.Count() < count) return;
    if (!(spacing > 0) || !std::isfinite(spacing)) return;
    const double total = line.distances[count - 1];
    // r is half the length left over after whole spacings, so the spare length is split between
    // both ends. With total 105 and spacing 10, steps is 10.5, r is 2.5 and first is 12.5. Lights
    // then go at 0, 12.5, 22.5 and so on up to 92.5, then at 105, leaving 12.5 m gaps at both
    // ends.
    const double steps = total / spacing;
    const double r = (steps - std::trunc(steps)) * spacing * 0.5;
    // r is below half a spacing, so the first light after the start is always one spacing further.
    const double first = r >= spacing / 2 ? r : r + spacing;
    // In exact numbers the last inner light falls at total - first. The 0.9 keeps that light in
    // despite rounding, while the next one, a spacing later, stays out. When total is below first,
    // as with 5 m at spacing 10, only the two ends get a light.
    const double last_inner = total - 0.9 * first;

    // Positions only grow, so the edge search goes on from the previous light's edge; the direction and
    // the orientation belong to the edge.
    uint64_t m = 1;
    uint64_t edge = 0;  // the edge u and orientation were taken from; none yet
    vector2_float64 u;
    double orientation = 0;
    const auto place = [&](double l) {
        while (m < count - 1 && !(line.distances[m] > l)) ++m;
        if (edge != m) {
            edge = m;
            u = UnitOrZero(line.points[m] - line.points[m - 1]);
            // pi/2 minus the polar angle turns a counterclockwise angle from east into one
            // clockwise from north. An edge running north gives 0 plus heading_offset, and one
            // running east gives pi/2.
            orientation = WrapHeading(kTmHalfPi - PolarAngle(u.x, u.y) + heading_offset);
        }
        const vector2_float64 local = line.points[m] + (l - line.distances[m]) * u;
        AddLight(state, local, orientation, light_type, configuration, group, cultivation);
    };
    // Both ends always get a light, even at total 0, where the two fall on the same point.
    place(0);
    for (double k = 0;; ++k) {
        const double l = first + k * spacing;
        if (!(l < last_inner)) break;
        place(l);
    }
    place(total);
}

void PlaceLineEndLights(const tmairport_pd_convert_state& state, double distance, const tmstring8& light_type,
                        const tmstring8& configuration, uint32_t group, const tmairport_pd_light_line& line,
                        ::cultivation& cultivation) {
    const uint64_t count = line.distances.Count();
    if (count < 2 || line.points.Count() < count) return;
    const tmlist<vector2_float64>& p = line.points;
    // e0 and e1 point outward along the end edges, so the lights sit distance metres past each
    // end. Their orientations are the outward heading turned by -pi/2 and +pi/2 with no second
    // wrap, so they can fall outside [0, 2 pi]. For a straight line running east, both lights get
    // pi.
    const vector2_float64 e0 = UnitOrZero(p[0] - p[1]);
    AddLight(state, p[0] + distance * e0, WrapHeading(kTmHalfPi - PolarAngle(e0.x, e0.y)) - kTmHalfPi,
             light_type, configuration, group, cultivation);
    const vector2_float64 e1 = UnitOrZero(p[count - 1] - p[count - 2]);
    AddLight(state, p[count - 1] + distance * e1, WrapHeading(kTmHalfPi - PolarAngle(e1.x, e1.y)) + kTmHalfPi,
             light_type, configuration, group, cultivation);
}
