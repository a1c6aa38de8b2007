#pragma once
// Problems of an airport's files told where the maker finds them (airportdata/tm_airport_pd_problem.h). The
// stages hand over what they find, naming the entry by its list and its index in the state's list; these
// functions name the element as the file does ("tarmacs[10]": its index in the placement file or the
// addendum, whatever entries were left out before, from the state's origins), look up the file line it
// begins on where the file is text, place the problem in degrees on the element as the file holds it, log
// one line naming all of it and keep the problem in the state's problems.
//
//   tmairport_pd_problem_scope scope(state, airport_name);      // the conversion's, around its stages
//   ReportRingProblem(state, airport_name, "tarmacs", i, tarmac.points.Span(), outline.Span(), false);
//   TellEntryProblem(nullptr, airport_name, kTmProblemLeftOut, true, "buildings", i, places, "...", "left
//   out");
//
// While a conversion's scope lives on the thread, what is told is gathered: when the scope ends, the file
// lines of all of it are looked up at once (each file read and walked once), the problems are sorted into
// file order (ProblemComesBefore) and each is logged then, so that the console tells an airport's problems
// in the order of its file; they join the state's problems. A stage that has no state at hand (the object
// builders) tells through the scope current on its thread, as GDAL's error handler stack lets any code
// beneath a scope report to it; without a scope (a builder run on its own) a problem is logged at once,
// named by the index it was given.
//
// Each line is "airport '<name>':  " and the problem's message (ProblemLineMessage, which ProblemLine
// makes again to find the line), an error or a warning as the problem's level says. Of an airport's
// problems of one kind, the first kTmProblemLinesPerKind (in file order) are logged; one line after them
// counts the rest ("airport 'x':  9980 more problems of kind 'left_out' after the first 20, ..."; an error
// when one of them is), which the state keeps in problem_count_lines; every problem joins the state's
// problems all the same, so that the problems map and report list each. One airport's state on one thread.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "airportdata/tm_airport_pd_problem.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_format.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"

// The lines an airport's problems of one kind are logged in one by one at most: a maker reads that many on
// the console, and the problems map and report list them all.
inline constexpr uint64_t kTmProblemLinesPerKind = 20;

// A point of a problem's element that the problem's text, or the words of one of its places
// (tm_airport_pd_problem::place_points), quotes with its coordinates as the element's file writes them
// (longitude first, every digit the file has), so that a search of the file finds it: "points[17] at
// 8.2015 46.9005". Where the file gives no text of it (a file not in text form), the coordinates are
// written as the engine's writer writes them ("%.15g").
struct tmairport_pd_problem_point {
    std::string_view member;  // the element's member that holds it: "points", "runway_pair[1].threshold"
    int64_t token = -1;       // its position in that member's list; -1: the member is the point itself
    vector2_float64 degrees;  // the point as loaded, longitude and latitude in degrees
    uint64_t at = 0;          // where in the words its coordinates go (AppendProblemPoints sets it)
    int64_t place = -1;       // the place whose words quote it (see TellProblem); -1: the problem's text
};

// The point's name in a problem's text: "points[17]", "runway_pair[1].threshold".
tmstring8 ProblemPointName(const tmairport_pd_problem_point& point);
// Appends "points[3] at <coordinates>, points[4] at <coordinates>" to text, the coordinates left for
// TellProblem to put in: each point's `at` is set to where they go.
void AppendProblemPoints(tmstring8& text, std::span<tmairport_pd_problem_point> points);
// The coordinates as the engine's writer writes a vector of degrees: "%.15g %.15g".
tmstring8 ProblemWrittenCoordinates(const vector2_float64& degrees);

// Gathers the problems told on the calling thread for one airport's conversion (see above). Made and ended on
// one thread; scopes do not nest.
class tmairport_pd_problem_scope {
public:
    tmairport_pd_problem_scope(tmairport_pd_convert_state& state, const tmstring16& airport_name);
    // Flush.
    ~tmairport_pd_problem_scope();
    tmairport_pd_problem_scope(const tmairport_pd_problem_scope&) = delete;
    tmairport_pd_problem_scope& operator=(const tmairport_pd_problem_scope&) = delete;

    // Looks up the file lines of what was told so far, sorts it, logs it and appends it to the state's
    // problems (which are then sorted as a whole).
    void Flush();
    // The state of the conversion whose problems the scope gathers.
    tmairport_pd_convert_state& State() { return state_; }

private:
    friend void TellProblemAndLine(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                                   tm_airport_pd_problem problem, const tmfilename& file,
                                   std::span<const tmairport_pd_problem_point> points, bool log_other);
    friend bool LogsPlacedLine(tmsyslog_level level, std::string_view format);

    // Lines of one kind (a problem's kind, or a fixed text's format) logged and not logged one by one.
    struct kind_lines {
        uint64_t logged = 0;
        uint64_t unlogged = 0;
        bool error = false;  // an error among those not logged
    };
    // Counts a line of the kind: true while it is to be logged.
    static bool CountLine(kind_lines& lines, bool error);
    // Logs the line that counts the lines of a kind not logged, and keeps it in the state.
    void LogCountLine(const kind_lines& lines, std::string_view what);

    tmairport_pd_convert_state& state_;
    tmstring16 airport_name_;
    tmlist<tm_airport_pd_problem> told_;
    tmlist<tmfilename> paths_;  // the file of each told problem; empty: none
    tmlist<uint8> unlogged_;    // 1: a line of fixed text (kind "other") not logged yet (TellLoadWarnings)
    std::vector<std::vector<tmairport_pd_problem_point>> points_;    // the points each told problem quotes
    std::map<std::string, kind_lines, std::less<>> placed_formats_;  // the lines of fixed text, by format
    tmairport_pd_problem_scope* previous_ = nullptr;
};

// A problem's words, formatted as a log line's are (tmsyslog::ConvertMessage).
template <class... A>
tmstring8 ProblemText(std::string_view format, const A&... args) {
    tmstring8 text;
    tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), text);
    return text;
}

// Longitude and latitude in degrees of a point in radians.
vector2_float64 ProblemDegrees(const vector2_float64& radians);
// Adds a place (degrees) to the problem when it is finite and on the globe (ProblemPlaceIsOnGlobe): counted
// in place_count, kept up to kTmProblemMaxPlaces. True when it was kept (places' last one).
bool AddProblemPlace(tm_airport_pd_problem& problem, const vector2_float64& degrees);
// Adds a place (degrees, AddProblemPlace) and, where it is kept, the words that name the points of the
// element making it (place_points, the places before it given empty words where they have none; nothing
// for neither words nor points), quoting
// `points` with their coordinates after the words: "<words>; points[2] at <coordinates>, ..." (no words:
// the points alone). The points join `quoted` with their place set, for TellProblem to put the
// coordinates in. True when the place was kept.
bool AddProblemPlacePoints(tm_airport_pd_problem& problem, const vector2_float64& degrees,
                           std::string_view words, std::span<const tmairport_pd_problem_point> points,
                           std::vector<tmairport_pd_problem_point>& quoted);
// " at latitude 46.9001234, longitude 8.2001234" and, for more places, " and N more places"; empty without
// a place.
tmstring8 ProblemPlacesText(const tm_airport_pd_problem& problem);

// Tells a problem (see above). problem: kind, level, text, places and place_count set (place_points where
// its places name points); list and index name the entry as the state's list holds it now (index -1: a
// member of the root record; list empty: no element). With `file` given, the element is that file's (index
// as the file has it) instead of the state's placement file's or addendum's. state: the airport's, or null
// for the current scope's. points: the points of the element the text quotes (AppendProblemPoints; place
// -1) and those the words of place k quote (place_points[k]; place k), whose coordinates are put in from
// the element's file once its line is looked up.
void TellProblem(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                 tm_airport_pd_problem problem, const tmfilename& file = {},
                 std::span<const tmairport_pd_problem_point> points = {});

// TellProblem for a problem of kind "other" whose line is not logged yet (log_other set): its text, the
// line's message, is logged where the problems are (when the scope ends, in file order, counted with the
// kind's other lines; at once without one). With log_other clear, TellProblem itself.
void TellProblemAndLine(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                        tm_airport_pd_problem problem, const tmfilename& file,
                        std::span<const tmairport_pd_problem_point> points, bool log_other);

// Tells that entry `index` of the state's list `list` has a problem of `kind` (an error or a warning): its
// places (degrees; those not finite are passed over), then the text "<reason>, at latitude ..., longitude
// ...: <consequence>" (without the places part when it has none) and, for the points of the element it
// quotes (place -1), "; points[3] at <coordinates>, ..." (AppendProblemPoints). A point whose place is k
// is named by places[k] instead (AddProblemPlacePoints, without words).
void TellEntryProblem(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                      std::string_view kind, bool error, std::string_view list, int64_t index,
                      std::span<const vector2_float64> places, std::string_view reason,
                      std::string_view consequence, std::span<const tmairport_pd_problem_point> points = {});

// The airport's reference point (the state's), what it is and where the file gives it, for a problem that
// measures from it: "the middle of the thresholds of runway_pairs[0] ('x.tap' line 17) at 8.2 46.9", "the
// position of helipads[0] ('x.tap' line 10) at 8.2 46.9", "tower_position ('x.tap' line 5) at 8.2 46.9",
// "the middle of its tarmacs (no runway, helipad or tower given) at 8.2 46.9". The coordinates of a point
// the file gives are its text (tmairport_pd_problem_point); those of a middle as written by the engine's
// writer. What gives the point is the state's reference (tmairport_pd_reference_point.h), its entry named
// as the state's lists hold it now: word it before any entry is left out.
tmstring8 ReferencePointWords(const tmairport_pd_convert_state& state);

// Tells that entry `index` of the state's list `list` is left out for a point out of the conversion's reach
// (kind "out_of_reach", an error, placed there): "<point> lies <distance> km from the reference point,
// farther than 100 km, at latitude ..., longitude ...: left out; <point> at <coordinates>; the reference
// point is <reference>" (reference: ReferencePointWords). With index -1, `list` is a member of the airport
// itself (the tower position), which is "set to 0, as not given" and not quoted again.
void ReportOutOfReach(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                      std::string_view list, int64_t index, const vector2_float64& place,
                      tmairport_pd_problem_point point, std::string_view reference);

// The element a line of fixed text is about, as TellProblem names it: list and index as the state's list
// holds them, member the value inside the entry ("material"; empty: the entry). No list: no element.
struct tmairport_pd_line_place {
    std::string_view list{};
    int64_t index = -1;
    std::string_view member{};
};

// Names the place of a line that was just logged with a fixed text (level and message as logged; the line is
// not logged again and keeps its words), and the file when it is not the placement file or the addendum. It
// is told as a problem of kind "other" whose text is the line's, so that the batch summary's row of that line
// (LocateProblemLines) names the file, the line and the element. state: as TellProblem's. A place without a
// list names nothing.
void PlaceLoggedLine(tmairport_pd_convert_state* state, tmsyslog_level level, std::string_view message,
                     const tmairport_pd_line_place& place, const tmfilename& file = {});

// True when a line of fixed text of this format is to be logged for the airport whose scope is current on
// the thread: the first kTmProblemLinesPerKind of a format are, the rest are counted for one line when the
// scope ends (as the told problems of a kind are). True without a scope.
bool LogsPlacedLine(tmsyslog_level level, std::string_view format);

// The reader's warning held about the value `member` ("intensity", "runway_pair[1].xtension", "points[17]")
// of entry `index` of the state's list `list` (index -1: `list` is a member of the placement record; member
// empty: the entry), taken so that the stage acting on the value tells it in its own one line: the
// warning's words ("'intensity': beyond float32, read as infinity: '1e39'"); empty when the reader said
// nothing of that value (or the state holds no such warning).
tmstring8 TakeLoadWarning(tmairport_pd_convert_state& state, std::string_view list, int64_t index,
                          std::string_view member);
// The same for a stage without the state at hand (the builders): through the scope current on the thread;
// empty without one.
tmstring8 TakeLoadWarningHere(std::string_view list, int64_t index, std::string_view member);

// Tells the readers' warnings about the airport's files (placement file, addendum, scene file) that no
// stage took (TakeLoadWarning), each as its line of fixed text at the element it is about: a problem
// "other" logged when the scope ends, in file order with the airport's other problems, keeping the
// reader's words, file and line. Through the state's scope where one lives on the thread.
void TellLoadWarnings(tmairport_pd_convert_state& state);

// Logs a line of fixed text as tmsyslog::Print does (the same channel, format and arguments) and names its
// place (PlaceLoggedLine, through the scope current on the thread). A line with a place is logged while its
// format has had fewer than kTmProblemLinesPerKind lines (LogsPlacedLine); its place is named either way,
// so that its row is in the problems map and report.
template <class... A>
void LogPlacedLine(const tmairport_pd_line_place& place, tmsyslog_level level, tmhashname channel,
                   tmhashname format, const A&... args) {
    if (place.list.empty()) {
        tmsyslog::Print(level, channel, format, tmsyslog::MakeArgs(args...));
        return;
    }
    if (LogsPlacedLine(level, format.View()))
        tmsyslog::Print(level, channel, format, tmsyslog::MakeArgs(args...));
    PlaceLoggedLine(nullptr, level, ProblemText(format.View(), args...).View(), place);
}

// Entry `index` of the state's list `list` ("tarmacs" or "boundaries", the placement record's member),
// whose outline the ground triangulation found crossing or touching itself as meshed (`meshed`, local
// metres). The places are where the ring as drawn (`drawn`, the entry's points, radians) meets itself in
// the local frame (RingContacts): the crossing ones when there are any ("crossing"), else the touching
// ones ("touch"), each a point of the ring or a point on one of its edges, in degrees. Where the drawn
// ring meets itself nowhere (its outline was changed to be meshed: points moved onto close points of
// other outlines) or paved_hull is set (the paved hull took the boundary's place; drawn is then empty),
// the places are the meshed outline's, converted back to degrees, and the line says so. A warning.
void ReportRingProblem(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::span<const vector2_float64> drawn,
                       std::span<const vector2_float64> meshed, bool paved_hull);

// The outline of entry `index` of the state's list `list` was left out of the ground for `reason`: a
// warning "left_out" naming the element, its places the entry's distinct points (a hull in a boundary's
// place: none).
void ReportLeftOutRing(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::string_view reason, bool paved_hull);

// Entry `index` of the state's lines (`line`) was left out as too short, `why` in words: an error line
// naming the element, its style name and its first point, and a problem "short_line" whose places are its
// points.
void ReportShortLine(tmairport_pd_convert_state& state, const tmstring16& airport_name, uint64_t index,
                     const tm_airport_pd_line& line, std::string_view why);
