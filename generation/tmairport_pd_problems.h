#pragma once
// Problems of a placement file told where the maker finds them (airportdata/tm_airport_pd_problem.h). The
// stages hand over what they find; these functions name the element as the file does ("tarmacs[10]": its
// index in the file, whatever entries were left out before, from the state's origins), look up the file
// line it begins on where the file is text, place the problem in degrees on the element as the file holds
// it, log one line naming all of it and keep the problem in the state's problems.
//
//   ReportRingProblem(state, airport_name, "tarmacs", i, tarmac.points.Span(), outline.Span(), false);
//   ReportShortLine(state, airport_name, i, line, "its ends lie closer than 0.1 m and are joined");
//
// A ring's line is a warning on "application" (crossing and touching alike: the ground is made either way),
// a short line's an error (the line is left out). One airport's state on one thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "airportdata/tm_airport_pd_problem.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"

// Entry `index` of the state's list `list` ("tarmacs" or "boundaries", the placement record's member),
// whose outline the ground triangulation found crossing or touching itself as meshed (`meshed`, local
// metres). The places are where the ring as drawn (`drawn`, the entry's points, radians) meets itself in
// the local frame (RingContacts): the crossing ones when there are any ("crossing"), else the touching
// ones ("touch"), each a point of the ring or a point on one of its edges, in degrees. Where the drawn
// ring meets itself nowhere (its outline was changed to be meshed: points moved onto close points of
// other outlines) or paved_hull is set (the paved hull took the boundary's place; drawn is then empty),
// the places are the meshed outline's, converted back to degrees, and the line says so.
void ReportRingProblem(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::span<const vector2_float64> drawn,
                       std::span<const vector2_float64> meshed, bool paved_hull);

// The outline of entry `index` of the state's list `list` was left out of the ground for `reason`: a
// warning naming the element (no problem is kept: the ring encloses nothing).
void ReportLeftOutRing(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::string_view reason, bool paved_hull);

// Entry `index` of the state's lines (`line`) was left out as too short, `why` in words: an error line
// naming the element, its style name and its first point, and a problem "short_line" whose places are its
// points.
//
// Each line is "airport '<name>':  " and the problem's message (ProblemMessage, tm_airport_pd_problem.h).
void ReportShortLine(tmairport_pd_convert_state& state, const tmstring16& airport_name, uint64_t index,
                     const tm_airport_pd_line& line, std::string_view why);
