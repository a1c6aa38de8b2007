#pragma once
// tm_airport_pd_problem: a problem of an airport's placement file told where the maker finds it: the file,
// the element as the file names it (list name and index, "tarmacs[10]"), the file line the element begins
// on where the file is text, and the places on the element (longitude, latitude in degrees, as the file
// writes positions). The conversion finds them (generation/tmairport_pd_problems.h), the export hands them
// on with the airport's result, and the run draws them on its problems map and report.
//
//   kind           what                                         places
//   "crossing"     a ring (tarmac, boundary) crosses itself:    where it crosses over
//                  the even-odd rule takes the ground, not
//                  the shape drawn
//   "touch"        a ring only touches itself (a point visited  where it touches
//                  twice, edges along each other, a spike of
//                  no width): the ground is the shape drawn
//   "short_line"   a painted line too short to be drawn         its points
//
// Plain data, registered as a record (tm_airport_pd_problems holds a list of them as a property file's
// root), so that a run can keep an airport's problems and report them again without converting it. The
// element is kept as its list and index and the words without the place, so that the text form, which has
// no escapes and cannot hold ']', holds every problem whose file name and line style hold none; the binary
// forms hold any.

#include <cstdint>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmrecord_desc.h"
#include "reflection/tmtype_desc.h"

inline constexpr std::string_view kTmProblemCrossing = "crossing";
inline constexpr std::string_view kTmProblemTouch = "touch";
inline constexpr std::string_view kTmProblemShortLine = "short_line";

// The most places a problem keeps; place_count tells how many there were.
inline constexpr uint32_t kTmProblemMaxPlaces = 20;

struct tm_airport_pd_problem {
    tmstring8 kind;                  // "crossing", "touch" or "short_line"
    tmstring8 file;                  // the placement file's name (its last path part), UTF-8; empty: none
    tmstring8 list;                  // the element's list, the placement record's member: "tarmacs"
    uint32 index = 0;                // the element's index in that list as the file has it
    uint32 line = 0;                 // the file line (from 1) the element begins on; 0: the file is not text
    tmstring8 text;                  // what the problem is, in words, after its place (ProblemMessage)
    tmlist<vector2_float64> places;  // longitude, latitude (degrees), at most kTmProblemMaxPlaces
    uint32 place_count = 0;          // places found, also those not kept

    static const tmtype_desc* GetTypeDesc();
};

// The root of a property file of problems.
struct tm_airport_pd_problems {
    tmlist<tm_airport_pd_problem> problems;

    static const tmtype_desc* GetTypeDesc();
};

// The element as the file names it: "tarmacs[10]".
tmstring8 ProblemElement(const tm_airport_pd_problem& problem);
// Where the problem stands: "'nffn.tap' line 312, tarmacs[10]"; without a line (a file not in text form)
// "'nffn.tap', tarmacs[10]"; without a file "tarmacs[10]".
tmstring8 ProblemWhere(const tm_airport_pd_problem& problem);
// The problem as its line tells it: where it stands, two blanks after a colon, then its text.
tmstring8 ProblemMessage(const tm_airport_pd_problem& problem);
