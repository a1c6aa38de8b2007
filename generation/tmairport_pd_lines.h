#pragma once
// Painted lines and light lines. A placement line whose name is a line style becomes a decal line, a band
// of a line atlas along the smoothed line (meshed later by the decal meshing); a line whose name denotes
// lights becomes a light line, along which the cultivation fill places airport lights with
// PlaceLightsAlongLine and PlaceLineEndLights. One line can give both.
//
//   CreateLines(state, airport_name, state.airport.lines, true, 25.0, 0.7504915783575618, 0.05);
//   for (const tmairport_pd_light_line& line : state.light_lines)   // a kind-2 line
//       PlaceLightsAlongLine(state, 15.0, center_line_light, gg, 0, 0.0, line, scene.cultivation);
//
// Points are local metres about the state's reference point, headings radians. CreateLines logs its
// problems on "application" and skips the line; the other functions are silent. One airport's state on one
// thread.

#include <cstdint>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_decal_desc.h"
#include "worlddb/tmterrain_cultivation.h"

// The light-line kind of a line name, and whether the name has one.
struct tmairport_pd_light_line_type {
    int32_t kind = 0;  // kTmLightLine*
    bool found = false;
};

// The line style of a name, compared exactly: a band u_start..u_end across one of the line atlases
// ("airport_lines_00", "airport_lines_01") over its whole height, keep_aspect set, the drawing priority, and
// the line's width in metres as line_scale. Not valid for a name without a style ("taxilight_line" included).
tmairport_pd_decal_desc_optional LineStyleForType(std::string_view name);

// The light-line kind of a name, compared exactly: "taxilight_line" 0 (taxiway edge lights), the lighted
// centre lines 2, the lighted hold lines 3.
tmairport_pd_light_line_type LightLineTypeForLine(std::string_view name);

// For each placement line (longitude, latitude radians) in order: smoothed about the state's reference
// point with the state's line_smoothing_distance (a line of exactly two points is never smoothed), thinned
// at thin_distance metres; a line with a style is appended to the state's decal_lines (its band widened by
// 0.005 each side and its width in proportion, except the plain yellow, white and hold-short styles), a
// line with a light kind once to light_lines. corner_length metres and corner_angle radians are handed to
// the smoothing. Lines of fewer than two points before or after smoothing are skipped and told as the
// state's problems, each with an error line naming the element and its place (ReportShortLine,
// tmairport_pd_problems.h); names in neither vocabulary are reported with an error line on "application"
// naming airport_name and are skipped.
void CreateLines(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                 const tmlist<tm_airport_pd_line>& lines, bool smooth, double corner_length,
                 double corner_angle, double thin_distance);

// A heading (radians) brought into [0, 2 pi] by whole turns, the turns counted by truncation.
double WrapHeading(double heading);

// Airport lights along a light line, spacing metres apart: at both ends and evenly between them from an
// offset of spacing plus half the remainder, none closer than 0.9 of that offset to the end. Each light
// stands on the line at height 0 (converted about the state's reference point), turned by
// WrapHeading(pi/2 - angle of its edge + heading_offset). Nothing for a line of fewer than two points or a
// spacing that is not positive and finite.
void PlaceLightsAlongLine(const tmairport_pd_convert_state& state, double spacing,
                          const tmstring8& light_type, const tmstring8& configuration, uint32_t group,
                          double heading_offset, const tmairport_pd_light_line& line,
                          ::cultivation& cultivation);

// Two airport lights distance metres beyond the ends of a light line, the start light first, facing a
// quarter turn from the line's own light orientation. Nothing for a line of fewer than two points.
void PlaceLineEndLights(const tmairport_pd_convert_state& state, double distance, const tmstring8& light_type,
                        const tmstring8& configuration, uint32_t group, const tmairport_pd_light_line& line,
                        ::cultivation& cultivation);
