#include "generation/tmairport_pd_problems.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "foundation/tmsyslog_format.h"
#include "generation/tmairport_pd_reference_point.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmring_crossing.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_lines.h"
#include "reflection/tmprimitives.h"

namespace {

constexpr tmhashname kProblemsChannel = "application";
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
// problem of kind "other" names the place of a line logged already (PlaceLoggedLine), unless log_other says
// its line is still to be logged (TellLoadWarnings).
void LogProblem(const tmstring16& airport_name, const tm_airport_pd_problem& problem,
                bool log_other = false) {
    if (problem.kind.View() == kTmProblemOther && !log_other) return;
    const tmsyslog_level level = ProblemIsError(problem) ? tmsyslog_level::kError : tmsyslog_level::kWarning;
    const tmstring8 airport = tmstring8::InitUtf8(airport_name.View());
    tmsyslog::Print(level, kProblemsChannel, "%s\n",
                    tmsyslog::MakeArgs(ProblemLineMessage(airport.View(), problem)));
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

// Puts the coordinates of `points` (place `place`'s, or the text's for -1) into `words`, which quote them
// at their `at`: each as texts[k] gives it (the element's file's), where it is empty as the engine's writer
// would write it.
void PutCoordinates(tmstring8& words, int64_t place, std::span<const tmairport_pd_problem_point> points,
                    std::span<const std::string> texts) {
    tmstring8 text;
    uint64_t from = 0;
    bool any = false;
    for (size_t k = 0; k < points.size(); ++k) {
        if (points[k].place != place) continue;
        any = true;
        const uint64_t at = std::min<uint64_t>(std::max(points[k].at, from), words.Length());
        text.AppendString8(words.View().substr(from, at - from));
        if (texts[k].empty()) {
            text.AppendString8(ProblemWrittenCoordinates(points[k].degrees).View());
        } else {
            text.AppendString8(texts[k]);
        }
        from = at;
    }
    if (!any) return;
    text.AppendString8(words.View().substr(from));
    words = std::move(text);
}

// Puts the coordinates of the points a problem quotes into its text and its places' words (texts[k]: the
// file's text of points[k], empty where it gives none).
void PutPointTexts(tm_airport_pd_problem& problem, std::span<const tmairport_pd_problem_point> points,
                   std::span<const std::string> texts) {
    if (points.empty()) return;
    PutCoordinates(problem.text, -1, points, texts);
    for (uint64_t i = 0; i < problem.place_points.Count(); ++i)
        PutCoordinates(problem.place_points[i], static_cast<int64_t>(i), points, texts);
}

// The file lines of the problems and the texts of the points they quote, each file read and walked once for
// all of its problems (TmSourceLookUp; paths[k]: the file of problems[k], points[k] the points it quotes).
void LookUpLines(tmlist<tm_airport_pd_problem>& problems, const tmlist<tmfilename>& paths,
                 const std::vector<std::vector<tmairport_pd_problem_point>>& points) {
    // Where the answer for a point is: its query and the position of its token there.
    struct point_answer {
        size_t query = 0;
        size_t slot = 0;
    };
    std::vector<bool> done(problems.Count(), false);
    for (uint64_t k = 0; k < problems.Count(); ++k) {
        if (done[k]) continue;
        std::vector<uint64_t> of_file;
        for (uint64_t j = k; j < problems.Count(); ++j) {
            if (done[j] || !(paths[j] == paths[k])) continue;
            done[j] = true;
            of_file.push_back(j);
        }
        tmbytes bytes;
        if (paths[k].IsEmpty() || tmsysfile::ReadFileWithin(paths[k], bytes, kTmPropertyFileLimit) < 0)
            bytes = {};
        // A query for each problem's element (its line) and one for each member of it whose points the
        // problem quotes.
        std::vector<tmsource_query> queries;
        std::vector<size_t> element_query(of_file.size());
        std::vector<std::vector<point_answer>> answers_of(of_file.size());
        for (size_t i = 0; i < of_file.size(); ++i) {
            const tmstring8 element = ProblemElement(problems[of_file[i]]);
            element_query[i] = queries.size();
            queries.push_back({std::string(element.View()), {}});
            if (element.IsEmpty()) continue;
            const size_t first_member = queries.size();
            for (const tmairport_pd_problem_point& point : points[of_file[i]]) {
                std::string path(element.View());
                path += '.';
                path += point.member;
                size_t q = first_member;
                while (q < queries.size() && queries[q].path != path) ++q;
                if (q == queries.size()) queries.push_back({std::move(path), {}});
                answers_of[i].push_back({q, queries[q].tokens.size()});
                queries[q].tokens.push_back(point.token < 0 ? kTmWholeValue
                                                            : static_cast<uint64_t>(point.token));
            }
        }
        const std::vector<tmsource_answer> answers =
            bytes.IsEmpty() ? std::vector<tmsource_answer>() : TmSourceLookUp(bytes.Span(), queries);
        for (size_t i = 0; i < of_file.size(); ++i) {
            tm_airport_pd_problem& problem = problems[of_file[i]];
            const std::vector<tmairport_pd_problem_point>& quoted = points[of_file[i]];
            // A reader's line keeps the line it names.
            if (!queries[element_query[i]].path.empty() && problem.line == 0)
                problem.line = answers.empty() ? 0 : answers[element_query[i]].line;
            if (answers.empty()) {
                PutPointTexts(problem, quoted, std::vector<std::string>(quoted.size()));
                continue;
            }
            std::vector<std::string> texts(quoted.size());
            for (size_t m = 0; m < answers_of[i].size(); ++m)
                texts[m] = answers[answers_of[i][m].query].texts[answers_of[i][m].slot];
            PutPointTexts(problem, quoted, texts);
        }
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
    const std::vector<std::vector<tmairport_pd_problem_point>> points = std::move(points_);
    const tmlist<uint8> unlogged = std::move(unlogged_);
    told_ = {};
    paths_ = {};
    unlogged_ = {};
    points_.clear();
    LookUpLines(told, paths, points);
    // In file order (as SortProblems orders them), each with whether its line is still to be logged.
    std::vector<uint64_t> order(told.Count());
    std::iota(order.begin(), order.end(), uint64_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](uint64_t a, uint64_t b) { return ProblemComesBefore(told[a], told[b]); });
    // Of each kind the first lines, then one that counts the rest; every problem is kept.
    std::map<std::string, kind_lines, std::less<>> kinds;
    for (const uint64_t k : order) {
        tm_airport_pd_problem& problem = told[k];
        // The place of a line logged already (or counted, LogsPlacedLine), unless it is still to be logged.
        const bool log_other = unlogged[k] != 0;
        if ((problem.kind.View() != kTmProblemOther || log_other) &&
            CountLine(kinds[std::string(problem.kind.View())], ProblemIsError(problem)))
            LogProblem(airport_name_, problem, log_other);
        KeepProblem(state_, std::move(problem));
    }
    for (const auto& [kind, lines] : kinds) LogCountLine(lines, Format("problems of kind '%s'", kind).View());
    for (const auto& [format, lines] : placed_formats_) {
        // The format as its lines show it, without the line break that ends it.
        std::string_view shown = format;
        while (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
        LogCountLine(lines, Format("lines of the form \"%s\"", shown).View());
    }
    placed_formats_.clear();
    SortProblems(state_.problems);
    SortProblems(state_.placed_lines);
}

bool tmairport_pd_problem_scope::CountLine(kind_lines& lines, bool error) {
    if (lines.logged < kTmProblemLinesPerKind) {
        ++lines.logged;
        return true;
    }
    ++lines.unlogged;
    lines.error = lines.error || error;
    return false;
}

void tmairport_pd_problem_scope::LogCountLine(const kind_lines& lines, std::string_view what) {
    if (lines.unlogged == 0) return;
    const tmstring8 message = Format(
        "airport '%s':  %u more %s after the first %u, not logged one by one: the problems map and "
        "report list each",
        tmstring8::InitUtf8(airport_name_.View()), lines.unlogged, what, lines.logged);
    tmsyslog::Print(lines.error ? tmsyslog_level::kError : tmsyslog_level::kWarning, kProblemsChannel, "%s\n",
                    tmsyslog::MakeArgs(message));
    state_.problem_count_lines.Add(message);
}

bool LogsPlacedLine(tmsyslog_level level, std::string_view format) {
    tmairport_pd_problem_scope* scope = t_scope;
    if (!scope) return true;
    const auto found = scope->placed_formats_.find(format);
    auto& lines =
        found != scope->placed_formats_.end() ? found->second : scope->placed_formats_[std::string(format)];
    return tmairport_pd_problem_scope::CountLine(lines, level == tmsyslog_level::kError);
}

vector2_float64 ProblemDegrees(const vector2_float64& radians) {
    return {radians.x * kTmDegreesPerRadian, radians.y * kTmDegreesPerRadian};
}

bool AddProblemPlace(tm_airport_pd_problem& problem, const vector2_float64& degrees) {
    // A position off the globe (a typo, a number overflowing) is no place either.
    if (!ProblemPlaceIsOnGlobe(degrees)) return false;
    ++problem.place_count;
    if (problem.places.Count() >= kTmProblemMaxPlaces) return false;
    problem.places.Add(degrees);
    return true;
}

bool AddProblemPlacePoints(tm_airport_pd_problem& problem, const vector2_float64& degrees,
                           std::string_view words, std::span<const tmairport_pd_problem_point> points,
                           std::vector<tmairport_pd_problem_point>& quoted) {
    if (!AddProblemPlace(problem, degrees)) return false;
    if (words.empty() && points.empty()) return true;
    const uint64_t place = problem.places.Count() - 1;
    while (problem.place_points.Count() <= place) problem.place_points.AddDefault();
    tmstring8& named = problem.place_points[place];
    named = tmstring8::FromView(words);
    if (points.empty()) return true;
    if (!words.empty()) named.AppendString8("; ");
    std::vector<tmairport_pd_problem_point> own(points.begin(), points.end());
    AppendProblemPoints(named, own);
    for (tmairport_pd_problem_point& point : own) {
        point.place = static_cast<int64_t>(place);
        quoted.push_back(point);
    }
    return true;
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

tmstring8 ProblemPointName(const tmairport_pd_problem_point& point) {
    tmstring8 name = tmstring8::FromView(point.member);
    if (point.token >= 0) {
        name.AppendChar('[');
        name.AppendString8(tmstring8::InitFromUint64(static_cast<uint64_t>(point.token)).View());
        name.AppendChar(']');
    }
    return name;
}

void AppendProblemPoints(tmstring8& text, std::span<tmairport_pd_problem_point> points) {
    for (size_t k = 0; k < points.size(); ++k) {
        if (k > 0) text.AppendString8(", ");
        text.AppendString8(ProblemPointName(points[k]).View());
        text.AppendString8(" at ");
        points[k].at = text.Length();
    }
}

tmstring8 ProblemWrittenCoordinates(const vector2_float64& degrees) {
    tmstring16 text;
    tmvalue_text::AppendFloat64(text, degrees.x);
    text.AppendChar(u' ');
    tmvalue_text::AppendFloat64(text, degrees.y);
    return text.ToUtf8();
}

void TellProblem(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                 tm_airport_pd_problem problem, const tmfilename& file,
                 std::span<const tmairport_pd_problem_point> points) {
    TellProblemAndLine(state, airport_name, std::move(problem), file, points, false);
}

void TellProblemAndLine(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                        tm_airport_pd_problem problem, const tmfilename& file,
                        std::span<const tmairport_pd_problem_point> points, bool log_other) {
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
        scope->unlogged_.Add(log_other ? 1 : 0);
        scope->points_.emplace_back(points.begin(), points.end());
        return;
    }
    tmlist<tm_airport_pd_problem> one;
    one.Add(std::move(problem));
    tmlist<tmfilename> paths;
    paths.Add(std::move(path));
    LookUpLines(one, paths, {std::vector<tmairport_pd_problem_point>(points.begin(), points.end())});
    problem = std::move(one[0]);
    LogProblem(airport_name, problem, log_other);
    if (state) KeepProblem(*state, std::move(problem));
}

void TellEntryProblem(tmairport_pd_convert_state* state, const tmstring16& airport_name,
                      std::string_view kind, bool error, std::string_view list, int64_t index,
                      std::span<const vector2_float64> places, std::string_view reason,
                      std::string_view consequence, std::span<const tmairport_pd_problem_point> points) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kind);
    problem.level = tmstring8::FromView(error ? kTmProblemError : kTmProblemWarning);
    problem.list = tmstring8::FromView(list);
    problem.index = index;
    // The text's points, then each place with the points that name it.
    std::vector<tmairport_pd_problem_point> quoted;
    for (const tmairport_pd_problem_point& point : points) {
        if (point.place < 0) quoted.push_back(point);
    }
    const size_t text_points = quoted.size();
    for (size_t k = 0; k < places.size(); ++k) {
        std::vector<tmairport_pd_problem_point> own;
        for (const tmairport_pd_problem_point& point : points) {
            if (point.place == static_cast<int64_t>(k)) own.push_back(point);
        }
        AddProblemPlacePoints(problem, places[k], {}, own, quoted);
    }
    problem.text = tmstring8::FromView(reason);
    if (!problem.places.IsEmpty()) {
        problem.text.AppendChar(',');
        problem.text.AppendString8(ProblemPlacesText(problem).View());
    }
    problem.text.AppendString8(": ");
    problem.text.AppendString8(consequence);
    if (text_points > 0) {
        problem.text.AppendString8("; ");
        AppendProblemPoints(problem.text, std::span<tmairport_pd_problem_point>(quoted.data(), text_points));
    }
    TellProblem(state, airport_name, std::move(problem), {}, quoted);
}

tmstring8 TakeLoadWarning(tmairport_pd_convert_state& state, std::string_view list, int64_t index,
                          std::string_view member) {
    if (state.load_warnings.IsEmpty() || list.empty()) return {};
    bool addendum = false;
    tmstring8 path = tmstring8::FromView(list);
    if (index >= 0) {
        const uint64_t file_index = state.origins.FileIndex(list, static_cast<uint64_t>(index), &addendum);
        path.AppendChar('[');
        path.AppendString8(tmstring8::InitFromUint64(file_index).View());
        path.AppendChar(']');
    }
    if (!member.empty()) {
        path.AppendChar('.');
        path.AppendString8(member);
    }
    using source = tmairport_pd_load_warning::source;
    for (tmairport_pd_load_warning& held : state.load_warnings) {
        if (held.taken || held.from != (addendum ? source::kAddendum : source::kPlacement)) continue;
        // The reader names a list of numbers as a whole ("points"), the stages the number in it
        // ("points[3]").
        const std::string_view at = held.warning.path.View();
        const std::string_view value = path.View();
        if (value != at && !(value.starts_with(at) && value.size() > at.size() && value[at.size()] == '['))
            continue;
        held.taken = true;
        return held.warning.words;
    }
    return {};
}

tmstring8 TakeLoadWarningHere(std::string_view list, int64_t index, std::string_view member) {
    return t_scope ? TakeLoadWarning(t_scope->State(), list, index, member) : tmstring8();
}

void TellLoadWarnings(tmairport_pd_convert_state& state) {
    using source = tmairport_pd_load_warning::source;
    for (const tmairport_pd_load_warning& held : state.load_warnings) {
        if (held.taken) continue;
        tm_airport_pd_problem problem = ProblemOfLine(
            tmsyslog_capture::LineOf(tmsyslog_level::kWarning, held.warning.message.View()).View());
        SetProblemElement(problem, held.warning.path.View());
        const tmfilename& file = held.from == source::kPlacement  ? state.tap_path
                                 : held.from == source::kAddendum ? state.addendum_path
                                                                  : held.file;
        TellProblemAndLine(&state, {}, std::move(problem), file, {}, true);
    }
    state.load_warnings.Clear();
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

namespace {

// What the ring does at a place, naming its points (their positions in the drawn ring, which are the
// element's points as the file lists them): "points[2]-points[3] crosses points[0]-points[1]", "points[3]
// and points[6] are one point", ...; the points named are added to quoted, each once.
tmstring8 ContactWords(const tmring_contact& contact, std::span<const vector2_float64> drawn,
                       std::vector<tmairport_pd_problem_point>& quoted) {
    const auto name = [&](uint32_t k) {
        const bool known = std::any_of(
            quoted.begin(), quoted.end(),
            [&](const tmairport_pd_problem_point& p) { return p.token == static_cast<int64_t>(k); });
        if (!known && k < drawn.size())
            quoted.push_back({"points", static_cast<int64_t>(k), ProblemDegrees(drawn[k])});
        return Format("points[%u]", k);
    };
    const auto edge = [&](uint32_t a, uint32_t b) {
        tmstring8 words = name(a);
        words.AppendChar('-');
        words.AppendString8(name(b).View());
        return words;
    };
    const bool other_edge = contact.other_start != kTmRingNone;
    const bool again = contact.other_corner != kTmRingNone;
    switch (contact.form) {
        case tmring_contact_form::kEdgesCross: {
            // Named in the order read: this edge, then the other.
            const tmstring8 one = edge(contact.edge_start, contact.edge_end);
            const tmstring8 other = other_edge ? edge(contact.other_start, contact.other_end)
                                               : tmstring8::InitFromCString("another edge");
            return Format("%s crosses %s", one, other);
        }
        case tmring_contact_form::kSpike:
            return Format("%s is the tip of a spike of no width", name(contact.corner));
        default:
            break;
    }
    tmstring8 words = name(contact.corner);
    if (again) {
        words.AppendString8(" and ");
        words.AppendString8(name(contact.other_corner).View());
        words.AppendString8(" are one point");
    }
    if (other_edge) {
        words.AppendString8(" on ");
        words.AppendString8(edge(contact.other_start, contact.other_end).View());
    }
    switch (contact.form) {
        case tmring_contact_form::kCornerCross:
            words.AppendString8(", where it crosses over");
            break;
        case tmring_contact_form::kPointTwice:
            if (!again) words.AppendString8(" is visited twice");
            break;
        case tmring_contact_form::kCornerOnEdge:
            if (!other_edge) words.AppendString8(" lies on another edge");
            break;
        case tmring_contact_form::kEdgesOverlap:
            words.AppendString8(", where two edges run along each other");
            break;
        default:
            break;
    }
    return words;
}

}  // namespace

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
    const tmring_contact* first = nullptr;
    // The points each place names, after the text's (those of the first place).
    std::vector<tmairport_pd_problem_point> quoted;
    std::vector<tmairport_pd_problem_point> place_quoted;
    const bool drawn_points = !as_meshed && !paved_hull;
    for (const tmring_contact& contact : contacts) {
        if (IsCrossingContact(contact.form) != crossing) continue;
        if (!first) first = &contact;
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
        // The ring as drawn names the points that meet at each place, with their coordinates as the file
        // writes them; the meshed outline's points are none of the file's. Only the kept places are named.
        if (!drawn_points || problem.places.Count() >= kTmProblemMaxPlaces) {
            AddProblemPlace(problem, ProblemDegrees(place));
            continue;
        }
        std::vector<tmairport_pd_problem_point> own;
        const tmstring8 words = ContactWords(contact, drawn, own);
        AddProblemPlacePoints(problem, ProblemDegrees(place), words.View(), own, place_quoted);
    }
    const tmstring8 how = !drawn_points ? tmstring8::FromView(RingContactWords(first->form))
                                        : ContactWords(*first, drawn, quoted);
    const std::string_view subject = paved_hull ? "the paved hull in its place"
                                     : as_meshed
                                         ? "the ring as meshed (points moved onto close points of other "
                                           "outlines)"
                                         : "the ring";
    problem.text = crossing
                       ? Format("%s crosses itself (%s)%s: its ground is what the even-odd rule encloses",
                                subject, how, ProblemPlacesText(problem))
                       : Format("%s touches itself without crossing (%s)%s: its ground is as drawn", subject,
                                how, ProblemPlacesText(problem));
    if (!quoted.empty()) {
        problem.text.AppendString8("; ");
        AppendProblemPoints(problem.text, quoted);
    }
    quoted.insert(quoted.end(), place_quoted.begin(), place_quoted.end());
    TellProblem(&state, airport_name, std::move(problem), {}, quoted);
}

void ReportLeftOutRing(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::string_view reason, bool paved_hull) {
    // Where the entry is: its distinct points, which are few when it is left out for having few.
    std::vector<vector2_float64> places;
    std::vector<tmairport_pd_problem_point> quoted;
    const tmlist<tm_airport_pd_tarmac>& tarmacs = state.airport.tarmacs;
    const tmlist<tm_airport_pd_boundary>& boundaries = state.airport.boundaries;
    const tmlist<vector2_float64>* points = nullptr;
    if (!paved_hull && list == "tarmacs" && index < tarmacs.Count()) points = &tarmacs[index].points;
    if (!paved_hull && list == "boundaries" && index < boundaries.Count()) points = &boundaries[index].points;
    if (points) {
        for (uint64_t k = 0; k < points->Count(); ++k) {
            const vector2_float64 degrees = ProblemDegrees((*points)[k]);
            bool seen = false;
            for (const vector2_float64& q : places) seen = seen || q == degrees;
            if (seen) continue;
            places.push_back(degrees);
            quoted.push_back({"points", static_cast<int64_t>(k), degrees});
            if (places.size() > 3) break;
        }
        // Many distinct points: the outline encloses nothing; its first point tells where it is.
        if (places.size() > 3) {
            places.resize(1);
            quoted.resize(1);
        }
        // Each place is the point the text quotes.
        const size_t count = quoted.size();
        for (size_t k = 0; k < count; ++k) {
            quoted.push_back(quoted[k]);
            quoted.back().place = static_cast<int64_t>(k);
        }
    }
    tmstring8 words = tmstring8::FromView(reason);
    if (paved_hull) words.AppendString8(" (the paved hull in its place)");
    TellEntryProblem(&state, airport_name, kTmProblemLeftOut, false, list, static_cast<int64_t>(index),
                     places, words.View(), "left out of the ground", quoted);
}

void ReportShortLine(tmairport_pd_convert_state& state, const tmstring16& airport_name, uint64_t index,
                     const tm_airport_pd_line& line, std::string_view why) {
    // The line's points with their coordinates as the file writes them, the first few of a longer one.
    constexpr uint64_t kQuoted = 4;
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kTmProblemShortLine);
    problem.level = tmstring8::FromView(kTmProblemError);
    problem.list = tmstring8::InitFromCString("lines");
    problem.index = static_cast<int64_t>(index);
    std::vector<tmairport_pd_problem_point> quoted;
    std::vector<tmairport_pd_problem_point> place_quoted;  // each place is a point
    for (uint64_t k = 0; k < line.points.Count(); ++k) {
        const vector2_float64 degrees = ProblemDegrees(line.points[k]);
        const tmairport_pd_problem_point point{"points", static_cast<int64_t>(k), degrees};
        AddProblemPlacePoints(problem, degrees, {}, {&point, 1}, place_quoted);
        if (k < kQuoted) quoted.push_back(point);
    }
    problem.text = Format("the line '%s' is too short to draw (%s): left out", line.name, why);
    if (!quoted.empty()) {
        problem.text.AppendString8("; ");
        AppendProblemPoints(problem.text, quoted);
        if (line.points.Count() > kQuoted)
            problem.text.AppendString8(Format(" and %u more points", line.points.Count() - kQuoted).View());
    }
    quoted.insert(quoted.end(), place_quoted.begin(), place_quoted.end());
    TellProblem(&state, airport_name, std::move(problem), {}, quoted);
}

tmstring8 ReferencePointWords(const tmairport_pd_convert_state& state) {
    using source = tmairport_pd_reference_source;
    const tmairport_pd_reference_point& reference = state.reference;
    // What gives the reference point: an element of the file and its member, or a middle of places.
    std::string_view list;
    std::string_view member;
    tmstring8 what;
    switch (reference.source) {
        case source::kRunwayPair:
            list = "runway_pairs";
            what = tmstring8::InitFromCString("the middle of the thresholds of ");
            break;
        case source::kHelipad:
            list = "helipads";
            member = "position";
            what = tmstring8::InitFromCString("the position of ");
            break;
        case source::kTower:
            member = "tower_position";
            break;
        case source::kOutlines:
            return Format(reference.passed_over
                              ? "the middle of its %s where most of its entries lie (no runway, helipad or "
                                "tower lies there) at %s"
                              : "the middle of its %s (no runway, helipad or tower given) at %s",
                          reference.outlines,
                          ProblemWrittenCoordinates(ProblemDegrees(state.reference_point)));
        case source::kUnset:
            return Format("tower_position, not given, at %s",
                          ProblemWrittenCoordinates(ProblemDegrees(state.reference_point)));
        case source::kMajority:
            return Format(
                "where most of its entries lie (no runway, helipad, tower or outline lies there) at %s",
                ProblemWrittenCoordinates(ProblemDegrees(state.reference_point)));
    }
    tm_airport_pd_problem element;
    element.list = tmstring8::FromView(list.empty() ? member : list);
    element.index = list.empty() ? -1 : 0;
    tmfilename path;
    if (!list.empty()) {
        bool addendum = false;
        element.index = static_cast<int64_t>(state.origins.FileIndex(list, reference.index, &addendum));
        path = addendum ? state.addendum_path : state.tap_path;
    } else {
        path = state.tap_path;
    }
    tmbytes bytes;
    if (path.IsEmpty() || tmsysfile::ReadFileWithin(path, bytes, kTmPropertyFileLimit) < 0) bytes = {};
    const tmstring8 name = ProblemElement(element);
    tmstring8 words = what;
    words.AppendString8(name.View());
    const uint32_t line = bytes.IsEmpty() ? 0 : TmSourceLineOf(bytes.Span(), name.View());
    if (line != 0) {
        words.AppendString8(Format(" ('%s' line %u)", path.GetFileName().ToUtf8(), line).View());
    } else if (!path.IsEmpty()) {
        words.AppendString8(Format(" ('%s')", path.GetFileName().ToUtf8()).View());
    }
    tmstring8 coordinates = ProblemWrittenCoordinates(ProblemDegrees(state.reference_point));
    if (!member.empty() && !bytes.IsEmpty()) {
        const uint64_t whole = kTmWholeValue;
        const std::string at =
            list.empty() ? std::string(member) : std::string(name.View()) + "." + std::string(member);
        const std::vector<std::string> text = TmSourceTokensOf(bytes.Span(), at, {&whole, 1});
        if (!text[0].empty()) coordinates = tmstring8::FromView(text[0]);
    }
    words.AppendString8(" at ");
    words.AppendString8(coordinates.View());
    return words;
}

void ReportOutOfReach(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                      std::string_view list, int64_t index, const vector2_float64& place,
                      tmairport_pd_problem_point point, std::string_view reference) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kTmProblemOutOfReach);
    problem.level = tmstring8::FromView(kTmProblemError);
    problem.list = tmstring8::FromView(list);
    problem.index = index;
    AddProblemPlace(problem, ProblemDegrees(place));
    // The distance over the earth: the straight one through it taken round a sphere of the earth's mean
    // radius, within some kilometres of the ellipsoid's across a continent.
    constexpr double kMeanRadius = 6371008.8;
    const double chord = Length(LonLatToEcef(place) - state.reference_ecef);
    const double metres = 2 * kMeanRadius * TmAsin(std::min(1.0, chord / (2 * kMeanRadius)));
    const tmstring8 name = ProblemPointName(point);
    // A member of the airport itself (the tower position) is its own point: its line quotes it.
    const bool entry = index >= 0;
    problem.text = Format("%s lies %s km from the reference point, farther than 100 km%s%s: %s; ", name,
                          Format("%.1f", std::isfinite(metres) ? metres / 1000 : 0.0),
                          problem.places.IsEmpty() ? "" : ",", ProblemPlacesText(problem),
                          entry ? "left out" : "set to 0, as not given");
    std::vector<tmairport_pd_problem_point> quoted;
    if (entry) {
        quoted.push_back(point);
        AppendProblemPoints(problem.text, quoted);
        problem.text.AppendString8("; ");
    }
    problem.text.AppendString8("the reference point is ");
    problem.text.AppendString8(reference);
    TellProblem(&state, airport_name, std::move(problem), {}, quoted);
}
