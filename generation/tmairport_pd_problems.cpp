#include "generation/tmairport_pd_problems.h"

#include <cmath>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "foundation/tmsyslog_format.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmring_crossing.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_lines.h"

namespace {

constexpr tmhashname kChannel = "application";
// Placement files give positions to about a millimetre (eight decimals of a degree), and the local frame
// bows an edge drawn straight in longitude and latitude by some millimetres over a few hundred metres: a
// corner within 1 cm of an edge (in the local frame, metres) was drawn on it.
constexpr double kOnEdge = 0.01;

// The scope current on this thread.
thread_local tmairport_pd_problem_scope* t_scope = nullptr;

template <class... A>
tmstring8 Format(std::string_view format, const A&... args) {
    tmstring8 text;
    tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), text);
    return text;
}

// The problem's line on the log, now: the text ProblemLine makes of it again, which finds its line. A
// problem of kind "other" names the place of a line logged already (PlaceLoggedLine).
void LogProblem(const tmstring16& airport_name, const tm_airport_pd_problem& problem) {
    if (problem.kind.View() == kTmProblemOther) return;
    const tmsyslog_level level = ProblemIsError(problem) ? tmsyslog_level::kError : tmsyslog_level::kWarning;
    const tmstring8 airport = tmstring8::InitUtf8(airport_name.View());
    tmsyslog::Print(level, kChannel, "%s\n", tmsyslog::MakeArgs(ProblemLineMessage(airport.View(), problem)));
}

// Keeps a told problem in the state: the place of a logged line (kind "other") apart from the problems.
void KeepProblem(tmairport_pd_convert_state& state, tm_airport_pd_problem&& problem) {
    (problem.kind.View() == kTmProblemOther ? state.placed_lines : state.problems).Add(std::move(problem));
}

// Names the problem's element as its file does and the file it stands in (path: the file, for its line;
// empty when there is none): the state's origins give the index in the placement file or the addendum.
void NameElement(const tmairport_pd_convert_state* state, tm_airport_pd_problem& problem, tmfilename& path) {
    if (!problem.file.IsEmpty() || !state) return;
    bool addendum = false;
    if (!problem.list.IsEmpty() && problem.index >= 0) {
        problem.index = static_cast<int64_t>(
            state->origins.FileIndex(problem.list.View(), static_cast<uint64_t>(problem.index), &addendum));
    }
    path = addendum ? state->addendum_path : state->tap_path;
    if (!path.IsEmpty()) problem.file = path.GetFileName().ToUtf8();
}

// The file lines of the problems, each file read and walked once (an element is a path of one step, which
// TmSourceLinesOf finds in one walk; paths[k]: the file of problems[k]).
void LookUpLines(tmlist<tm_airport_pd_problem>& problems, const tmlist<tmfilename>& paths) {
    std::vector<bool> done(problems.Count(), false);
    for (uint64_t k = 0; k < problems.Count(); ++k) {
        if (done[k] || paths[k].IsEmpty()) continue;
        std::vector<uint64_t> of_file;
        std::vector<std::string> elements;
        for (uint64_t j = k; j < problems.Count(); ++j) {
            if (done[j] || !(paths[j] == paths[k])) continue;
            done[j] = true;
            const tmstring8 element = ProblemElement(problems[j]);
            if (element.IsEmpty()) continue;
            of_file.push_back(j);
            elements.emplace_back(element.View());
        }
        if (elements.empty()) continue;
        tmbytes bytes;
        if (tmsysfile::ReadFileWithin(paths[k], bytes, kTmPropertyFileLimit) < 0) continue;
        const std::vector<uint32_t> lines = TmSourceLinesOf(bytes.Span(), elements);
        for (size_t i = 0; i < of_file.size(); ++i) problems[of_file[i]].line = lines[i];
    }
}

}  // namespace

tmairport_pd_problem_scope::tmairport_pd_problem_scope(tmairport_pd_convert_state& state,
                                                       const tmstring16& airport_name)
    : state_(state), airport_name_(airport_name), previous_(t_scope) {
    t_scope = this;
}

tmairport_pd_problem_scope::~tmairport_pd_problem_scope() {
    Flush();
    t_scope = previous_;
}

void tmairport_pd_problem_scope::Flush() {
    if (told_.IsEmpty()) return;
    tmlist<tm_airport_pd_problem> told = std::move(told_);
    const tmlist<tmfilename> paths = std::move(paths_);
    told_ = {};
    paths_ = {};
    LookUpLines(told, paths);
    SortProblems(told);
    for (tm_airport_pd_problem& problem : told) {
        LogProblem(airport_name_, problem);
        KeepProblem(state_, std::move(problem));
    }
    SortProblems(state_.problems);
    SortProblems(state_.placed_lines);
}

vector2_float64 ProblemDegrees(const vector2_float64& radians) {
    return {radians.x * kTmDegreesPerRadian, radians.y * kTmDegreesPerRadian};
}

void AddProblemPlace(tm_airport_pd_problem& problem, const vector2_float64& degrees) {
    // A position off the globe (a typo, a number overflowing) is no place either.
    if (!ProblemPlaceIsOnGlobe(degrees)) return;
    ++problem.place_count;
    if (problem.places.Count() < kTmProblemMaxPlaces) problem.places.Add(degrees);
}

tmstring8 ProblemPlacesText(const tm_airport_pd_problem& problem) {
    if (problem.places.IsEmpty()) return {};
    tmstring8 text = Format(" at latitude %.7f, longitude %.7f", problem.places[0].y, problem.places[0].x);
    if (problem.place_count > 1) {
        text.AppendString8(
            Format(" and %u more place%s", problem.place_count - 1, problem.place_count == 2 ? "" : "s")
                .View());
    }
    return text;
}

void TellProblem(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                 tm_airport_pd_problem problem, const tmfilename& file) {
    tmairport_pd_problem_scope* scope = t_scope;
    if (!state && scope) state = &scope->state_;
    const bool gathered = scope && state == &scope->state_;
    tmfilename path = file;
    if (!file.IsEmpty()) {
        problem.file = file.GetFileName().ToUtf8();
    } else {
        NameElement(state, problem, path);
    }
    if (gathered) {
        scope->told_.Add(std::move(problem));
        scope->paths_.Add(std::move(path));
        return;
    }
    const tmstring8 element = ProblemElement(problem);
    if (!path.IsEmpty() && !element.IsEmpty()) problem.line = TmSourceLineOf(path, element.View());
    LogProblem(airport_name, problem);
    if (state) KeepProblem(*state, std::move(problem));
}

void TellEntryProblem(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                      std::string_view kind, bool error, std::string_view list, int64_t index,
                      std::span<const vector2_float64> places, std::string_view reason,
                      std::string_view consequence) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kind);
    problem.level = tmstring8::FromView(error ? kTmProblemError : kTmProblemWarning);
    problem.list = tmstring8::FromView(list);
    problem.index = index;
    for (const vector2_float64& place : places) AddProblemPlace(problem, place);
    problem.text = tmstring8::FromView(reason);
    if (!problem.places.IsEmpty()) {
        problem.text.AppendChar(',');
        problem.text.AppendString8(ProblemPlacesText(problem).View());
    }
    problem.text.AppendString8(": ");
    problem.text.AppendString8(consequence);
    TellProblem(state, airport_name, std::move(problem));
}

void PlaceLoggedLine(tmairport_pd_convert_state* state, tmsyslog_level level, std::string_view message,
                     const tmairport_pd_line_place& place, const tmfilename& file) {
    if (place.list.empty()) return;
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kTmProblemOther);
    problem.level =
        tmstring8::FromView(level == tmsyslog_level::kWarning ? kTmProblemWarning : kTmProblemError);
    // The text as the capture keeps the line, so that the line finds it.
    const tmstring8 line = tmsyslog_capture::LineOf(level, message);
    tmsyslog_level ignored = level;
    problem.text = tmstring8::FromView(tmsyslog_capture::MessageOf(line.View(), ignored));
    problem.list = tmstring8::FromView(place.list);
    problem.index = place.index;
    problem.member = tmstring8::FromView(place.member);
    TellProblem(state, {}, std::move(problem), file);
}

void ReportRingProblem(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::span<const vector2_float64> drawn,
                       std::span<const vector2_float64> meshed, bool paved_hull) {
    // The drawn ring in the frame the outline was meshed in, point for point.
    std::vector<vector2_float64> local;
    local.reserve(drawn.size());
    for (const vector2_float64& p : drawn) local.push_back(GeodeticToLocal(state.reference_point, p));
    std::vector<tmring_contact> contacts = RingContacts(local, kOnEdge);
    const bool as_meshed = contacts.empty();
    if (as_meshed) contacts = RingContacts(meshed, kOnEdge);
    if (contacts.empty()) return;  // the triangulation and RingContacts never disagree on a ring

    bool crossing = false;
    for (const tmring_contact& contact : contacts) crossing = crossing || IsCrossingContact(contact.form);
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(crossing ? kTmProblemCrossing : kTmProblemTouch);
    problem.level = tmstring8::FromView(kTmProblemWarning);
    problem.list = tmstring8::FromView(list);
    problem.index = static_cast<int64_t>(index);
    tmring_contact_form form = contacts[0].form;
    bool first = true;
    for (const tmring_contact& contact : contacts) {
        if (IsCrossingContact(contact.form) != crossing) continue;
        if (first) form = contact.form;
        first = false;
        vector2_float64 place;
        if (as_meshed) {
            place = LocalToGeodetic(state.reference_point, contact.point);
        } else if (contact.form != tmring_contact_form::kEdgesCross) {
            place = drawn[contact.corner];
        } else {
            // On the drawn edge at the share of its length where the edges cross in the local frame, the
            // short way round in longitude as the frame takes it.
            const vector2_float64& a = drawn[contact.edge_start];
            const vector2_float64& b = drawn[contact.edge_end];
            place = {a.x + contact.along * WrapToRange(b.x - a.x, -kTmPi, kTmPi),
                     a.y + contact.along * (b.y - a.y)};
        }
        AddProblemPlace(problem, ProblemDegrees(place));
    }
    const std::string_view subject = paved_hull ? "the paved hull in its place"
                                     : as_meshed
                                         ? "the ring as meshed (points moved onto close points of other "
                                           "outlines)"
                                         : "the ring";
    problem.text = crossing
                       ? Format("%s crosses itself (%s)%s: its ground is what the even-odd rule encloses",
                                subject, RingContactWords(form), ProblemPlacesText(problem))
                       : Format("%s touches itself without crossing (%s)%s: its ground is as drawn", subject,
                                RingContactWords(form), ProblemPlacesText(problem));
    TellProblem(&state, airport_name, std::move(problem));
}

void ReportLeftOutRing(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::string_view reason, bool paved_hull) {
    // Where the entry is: its distinct points, which are few when it is left out for having few.
    std::vector<vector2_float64> places;
    const tmlist<tm_airport_pd_tarmac>& tarmacs = state.airport.tarmacs;
    const tmlist<tm_airport_pd_boundary>& boundaries = state.airport.boundaries;
    const tmlist<vector2_float64>* points = nullptr;
    if (!paved_hull && list == "tarmacs" && index < tarmacs.Count()) points = &tarmacs[index].points;
    if (!paved_hull && list == "boundaries" && index < boundaries.Count()) points = &boundaries[index].points;
    if (points) {
        for (const vector2_float64& p : *points) {
            const vector2_float64 degrees = ProblemDegrees(p);
            bool seen = false;
            for (const vector2_float64& q : places) seen = seen || q == degrees;
            if (!seen) places.push_back(degrees);
            if (places.size() > 3) break;
        }
        // Many distinct points: the outline encloses nothing; its first point tells where it is.
        if (places.size() > 3) places.resize(1);
    }
    tmstring8 words = tmstring8::FromView(reason);
    if (paved_hull) words.AppendString8(" (the paved hull in its place)");
    TellEntryProblem(&state, airport_name, kTmProblemLeftOut, false, list, static_cast<int64_t>(index),
                     places, words.View(), "left out of the ground");
}

void ReportShortLine(tmairport_pd_convert_state& state, const tmstring16& airport_name, uint64_t index,
                     const tm_airport_pd_line& line, std::string_view why) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kTmProblemShortLine);
    problem.level = tmstring8::FromView(kTmProblemError);
    problem.list = tmstring8::InitFromCString("lines");
    problem.index = static_cast<int64_t>(index);
    for (const vector2_float64& p : line.points) AddProblemPlace(problem, ProblemDegrees(p));
    tmstring8 first;
    if (!problem.places.IsEmpty())
        first = Format(", from latitude %.7f, longitude %.7f", problem.places[0].y, problem.places[0].x);
    problem.text = Format("the line '%s' is too short to draw (%s)%s: left out", line.name, why, first);
    TellProblem(&state, airport_name, std::move(problem));
}
