#pragma once
// tm_airport_pd_problem: one problem line of an airport told where the maker finds it: its kind and level,
// the file, the file line the element begins on where the file is text, the element as the file names it
// (list name and index, "tarmacs[10]", or a member of the root record, "tower_position") and the places on
// the element (longitude, latitude in degrees, as the file writes positions) where they are finite. The
// conversion tells them (generation/tmairport_pd_problems.h); every other error and warning line of the
// airport becomes a problem of kind "other" (LocateProblemLines), so that each line of the batch summary is
// one problem with all it can say, and the run draws them on its problems map and report.
//
//   kind            what                                                  places
//   "crossing"      a ring (tarmac, boundary, runway) crosses itself:     where it crosses over
//                   the even-odd rule takes the ground, not the shape
//                   drawn
//   "touch"         a ring only touches itself (a point visited twice,    where it touches
//                   edges along each other, a spike of no width): the
//                   ground is the shape drawn
//   "short_line"    a painted line too short to be drawn                  its points
//   "out_of_reach"  an entry farther than 100 km from the reference       its first point out of reach
//                   point, left out (the tower position: set to 0)
//   "not_finite"    an entry holding a value that is not finite (left     none
//                   out), or a member of the root record (set to 0)
//   "left_out"      an entry the conversion leaves out or cannot build    where it is (its points where it
//                   (an outline of fewer than three distinct points, a    has few, else its first point or
//                   runway whose thresholds coincide, a building, a       position; the reference point
//                   number far beyond any airport ...), or the ground     for the ground)
//                   of an airport whose entries give none
//   "too_large"     a value far beyond any airport, bounded where it      where the entry is, for a
//                   enters the conversion: a text cut, a number of a      runway; none for the others
//                   runway or of the placement record set to 0, a
//                   brightness set to its default
//   "other"         any other error or warning line of the airport        none; file and line where the line
//                   (text is the whole line without its mark)             is a reader's "<file>:<line>:  "
//
// Plain data, registered as a record (tm_airport_pd_problems holds a list of them as a property file's
// root), so that a run can keep an airport's problems and report them again without converting it. The
// element is kept as its list and index and the words without the place, so that the text form, which has
// no escapes and cannot hold ']', holds every problem whose file name and line style hold none; the binary
// forms hold any.
//
// Problems of one airport are shown in file order (ProblemComesBefore): those with a file line by file (its
// name as lines show it, TmUtf8Showing, a reader's line and a told problem naming one file alike) and
// line, then those with an element or an offset but no line (a file not in text form), then those with
// neither, each group in the order told.

#include <cstdint>
#include <span>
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
inline constexpr std::string_view kTmProblemOutOfReach = "out_of_reach";
inline constexpr std::string_view kTmProblemNotFinite = "not_finite";
inline constexpr std::string_view kTmProblemLeftOut = "left_out";
inline constexpr std::string_view kTmProblemTooLarge = "too_large";
inline constexpr std::string_view kTmProblemOther = "other";
// Every kind, in the order counts and tables list them.
inline constexpr std::string_view kTmProblemKinds[] = {
    kTmProblemCrossing,  kTmProblemTouch,   kTmProblemShortLine, kTmProblemOutOfReach,
    kTmProblemNotFinite, kTmProblemLeftOut, kTmProblemTooLarge,  kTmProblemOther};

inline constexpr std::string_view kTmProblemError = "error";
inline constexpr std::string_view kTmProblemWarning = "warning";

// The most places a problem keeps; place_count tells how many there were.
inline constexpr uint32_t kTmProblemMaxPlaces = 100;

struct tm_airport_pd_problem {
    tmstring8 kind;                  // one of kTmProblemKinds
    tmstring8 level;                 // "error" or "warning": the mark of its line
    tmstring8 file;                  // the file's name (its last path part), UTF-8; empty: none
    tmstring8 list;                  // the element's list or member of the placement record; empty: none
    int64 index = -1;                // the element's index in that list as the file has it; -1: a member
    tmstring8 member;                // the value inside the element it is about ("runway_pair[1].xtension",
                                     // "elements[4].value"); empty: the element itself
    uint32 line = 0;                 // the file line (from 1) the value begins on; 0: none known
    int64 offset = -1;               // in a file not in text form, the byte the reader stopped at; -1: none
    tmstring8 text;                  // what the problem is, in words, after where it stands (ProblemMessage)
    tmlist<vector2_float64> places;  // longitude, latitude (degrees), at most kTmProblemMaxPlaces
    uint32 place_count = 0;          // places found, also those not kept
    // What makes each place kept: place_points[i] names the points of the element at places[i] with their
    // coordinates as its file writes them ("points[2]-points[3] crosses points[0]-points[1]; points[0] at
    // 8.2015 46.9005, ..."), so that a search of the file finds each; empty, or the list shorter than places,
    // where a place names none.
    tmlist<tmstring8> place_points;

    static const tmtype_desc* GetTypeDesc();
};

// The root of a property file of problems.
struct tm_airport_pd_problems {
    tmlist<tm_airport_pd_problem> problems;

    static const tmtype_desc* GetTypeDesc();
};

// True for an error, false for a warning.
bool ProblemIsError(const tm_airport_pd_problem& problem);
// True for a place (longitude, latitude in degrees) that is finite and on the globe: latitude within 90,
// longitude within 360 degrees. Any other is no place: a problem is not told with it (AddProblemPlace),
// and one a stored problem holds (a damaged record) is neither drawn, listed nor mapped.
bool ProblemPlaceIsOnGlobe(const vector2_float64& degrees);
// The element as the file names it, with the value inside it the problem is about: "tarmacs[10]",
// "tower_position", "taxisigns[54].elements[4].value"; empty for none.
tmstring8 ProblemElement(const tm_airport_pd_problem& problem);
// Sets the problem's element from a value's path from the root record, as the loaders name it: its first
// step with a position is the list and the index, the rest the member ("taxisigns[0].elements[4].value":
// taxisigns, 0, elements[4].value); a path whose first step has none is a member of the root record
// ("tower_position"). An empty path names no element.
void SetProblemElement(tm_airport_pd_problem& problem, std::string_view path);
// Where the problem stands: "'nffn.tap' line 312, tarmacs[10]"; without a line (a file not in text form)
// "'nffn.tap', tarmacs[10]" or, where a binary reader told its offset, "'nffn.tap' offset 4096, ..."; without
// a file "tarmacs[10]"; without an element "'nffn.tap' line 312" or "'nffn.tap'"; empty for none.
tmstring8 ProblemWhere(const tm_airport_pd_problem& problem);
// The problem as its line tells it after the airport: where it stands, two blanks after a colon, then its
// text; the text alone where it stands nowhere, and for kind "other".
tmstring8 ProblemMessage(const tm_airport_pd_problem& problem);
// The problem's line after its mark, as the log writes it when the problem is told (generation/
// tmairport_pd_problems.h): "airport '<airport>':  " and its message; the message alone for an empty
// airport name, and for kind "other" (its text). airport: the airport's name, UTF-8 (a byte that is not
// part of a sequence shown as "\xHH", as the log shows it).
tmstring8 ProblemLineMessage(std::string_view airport, const tm_airport_pd_problem& problem);
// The problem's line as the log's capture keeps it (tmsyslog_capture::LineOf): its mark and
// ProblemLineMessage, the very text the log made of it when it was told.
tmstring8 ProblemLine(std::string_view airport, const tm_airport_pd_problem& problem);

// A problem of kind "other" for an error or warning line as the capture keeps it: the level from its mark,
// the text the line without it; a line of the text reader, "<path>:<line>:  ...", also gives the file (the
// path's last part, as the line shows it: a byte that is not UTF-8 as "\xHH") and its line, and one of the
// binary reader, "<path>: offset <n>:  ...", the file and the offset.
tm_airport_pd_problem ProblemOfLine(std::string_view line);

// The order problems of an airport are shown in (see above); a strict weak order.
bool ProblemComesBefore(const tm_airport_pd_problem& a, const tm_airport_pd_problem& b);
// Sorts by ProblemComesBefore, keeping the order told among equals.
void SortProblems(tmlist<tm_airport_pd_problem>& problems);

// The airport's problem lines (as the capture keeps them, in order) each as a problem, sorted: the problem
// told for it (its line is ProblemLine of the told problem) where there is one, else ProblemOfLine; told
// problems no line matched come after the lines' own. airport: the name the lines give, UTF-8.
tmlist<tm_airport_pd_problem> LocateProblemLines(std::span<const tmstring8> lines,
                                                 std::span<const tm_airport_pd_problem> told,
                                                 std::string_view airport);
