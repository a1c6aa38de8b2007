#pragma once
// DrawAirportProblems: an airport's placement record drawn as an SVG picture with its problems
// (airportdata/tm_airport_pd_problem.h) marked, for the run's report (tmairport_pd_problems_report.h).
//
//   const tmstring8 svg = DrawAirportProblems(airport, result.located_problems);
//
// The picture shows the boundaries, tarmacs, runways and painted lines of the record from above, north up,
// in the airport's local frame (tmlocal_coordinates.h about AirportReferencePoint), fitted into at most
// kTmProblemDrawingSize pixels a side. Entries with a point that is not finite or lies farther than
// kTmAirportReach from the reference point are left out, as the conversion leaves them out. Outlines are
// simplified to the picture's resolution (whole pixels, points within half a pixel of the course of their
// neighbours dropped, rings under a pixel wide left out), each ring a path of its own and each layer of
// lines one path, so that the picture of a large airport stays some tens of kilobytes and a whole world's
// report stays small. Every problem with
// places gets a mark, a group <g class="mark" data-problem="<its number from 1>" data-kind="<its kind>">
// holding its message as a title (shown where the pointer rests on it), a circle at each place and, at the
// first, its number.
//
// The picture depends only on the record and the problems: an airport can be drawn again from its placement
// file (loaded with conversion, as the conversion loads it) and its stored problems. Any thread.

#include <span>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tm_airport_pd_problem.h"
#include "foundation/tmstring.h"

// The larger side of a drawing, pixels.
inline constexpr int kTmProblemDrawingSize = 800;

// The SVG element (UTF-8 text, "<svg" to "</svg>") of the airport with its problems. airport: radians, as a
// converting load gives it (tm_airport_pd_file.h); problems: places in degrees.
tmstring8 DrawAirportProblems(const tm_airport_pd& airport, std::span<const tm_airport_pd_problem> problems);
