/*
 * Builds the run's HTML problems report and writes it. MakeProblemsReport keeps the results that
 * failed or have problems (ReportOrder), orders them stably by Rank, and derives the filter's
 * choices. It then writes the style sheets, the summary, the legend and the head table or index,
 * and one section per airport through AppendAirport. AppendAirport draws each section from the
 * drawing stored in the result: the whole-airport view, the numbered list of problems and the
 * close-ups. Filtering needs no script: hidden radio inputs come before the sections and the
 * index, and rules using the sibling combinator hide what the checked choice does not select.
 * Anchors are numbered by the airport's position in the run (i + 1), not its place in the report,
 * so table rows, index entries and sections agree.
 */
#include "converter/tmairport_pd_problems_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "converter/tmairport_pd_problems_drawing.h"
#include "converter/tmairport_pd_problems_map.h"
#include "converter/tmairports_kml.h"
#include "foundation/tmsyslog_format.h"

namespace {

// The attribute selectors key on the data-state, data-rank and data-kind values that
// AppendAirport, AppendProblem and AppendHead write. A kind colour here only matches if the kind
// name is spelled the same.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1em;color:#222;background:#fff;overflow-wrap:anywhere}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-bottom:.3em}"
    "table.airports,table.kinds{border-collapse:collapse;font-size:.9em}table.airports{width:100%}"
    "table.airports th,table.airports td,table.kinds th,table.kinds td{border-bottom:1px solid #ddd;"
    "padding:.2em .4em;text-align:left;vertical-align:top}"
    // A table's cells break between their words only (a path after its "/"), and a table wider than the
    // window scrolls in its own box, never the page.
    "th,td{overflow-wrap:normal;word-break:normal;hyphens:none}td code{overflow-wrap:break-word}"
    "div.table{max-width:100%;overflow-x:auto}"
    "table.kinds td.n{text-align:right}"
    "section.airport{border-top:1px solid #ccc;padding-top:.5em;margin-top:1.5em}"
    ".state{font-weight:normal;font-size:.8em;padding:.1em .4em;border-radius:.3em;background:#2b6cd4;"
    "color:#fff}"
    "section[data-state=failed] .state{background:#d7191c}td.outcome[data-state=failed]{color:#b00}"
    "section[data-rank=errors] .state{background:#b35900}"
    ".figure{display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start}"
    ".figure svg.airport-drawing{flex:1 1 480px;min-width:0;max-width:960px;height:auto;border:1px solid "
    "#bbb}"
    "ol.problems{flex:1 1 24em;min-width:0;max-width:50em;margin:0;padding-left:2.5em}"
    "ol.problems>li{margin-bottom:.5em}"
    "ul.places{margin:.2em 0;padding-left:1.2em;font-size:.9em}"
    ".noplace,.nocloseup,.unlabelled{color:#777;font-style:italic}"
    "li[data-kind=crossing]::marker{color:#d7191c;font-weight:bold}"
    "li[data-kind=touch]::marker{color:#2b6cd4;font-weight:bold}"
    "li[data-kind=short_line]::marker{color:#b0008a;font-weight:bold}"
    "li[data-kind=out_of_reach]::marker{color:#6a3d9a;font-weight:bold}"
    "li[data-kind=left_out]::marker{color:#00838f;font-weight:bold}"
    "li[data-kind=too_large]::marker{color:#e66101;font-weight:bold}"
    "li[data-kind=not_finite]::marker{color:#1a9641;font-weight:bold}"
    "li[data-kind=other]::marker{color:#666;font-weight:bold}"
    ".kind{font-weight:bold}ul.errors li{color:#b00}li[data-level=error]>.kind{color:#b00}"
    ".closeups{display:flex;flex-wrap:wrap;gap:.8em;margin-top:.8em}"
    "figure.closeup{margin:0;max-width:100%}"
    "figure.closeup svg{display:block;max-width:100%;height:auto;border:1px solid #bbb}"
    "figure.closeup figcaption{font-size:.85em;max-width:240px}"
    "code{font-family:monospace;font-size:.9em}"
    // The legend: a swatch and its words, wrapping.
    "ul.legend{display:flex;flex-wrap:wrap;gap:.3em 1.2em;list-style:none;padding:0;margin:.5em 0;"
    "font-size:.9em}ul.legend li{display:flex;align-items:center;gap:.3em}"
    "svg.swatch{width:18px;height:18px;flex:none;background:#f4f1e8;border:1px solid #ccc}"
    // The filter: a radio button per choice, hidden, checked through its label; what it leaves out is not
    // displayed.
    "input.show{position:absolute;opacity:0;width:1px;height:1px;margin:0}"
    "p.filters{display:flex;flex-wrap:wrap;gap:.3em;font-size:.9em}"
    "p.filters label,table.kinds label{cursor:pointer;border:1px solid #bbb;border-radius:.3em;"
    "padding:.05em .4em;white-space:nowrap}"
    "ul.index{display:flex;flex-wrap:wrap;gap:.2em 1em;list-style:none;padding:0;font-size:.9em}"
    "ul.index li[data-state=failed] a{color:#b00;font-weight:bold}";

// Formats through the log's message converter. The callers pass only fixed words, kind names, rank
// names and numbers through it. Texts from a result go through AppendXmlTextUtf8 separately.
template <class... A>
void AppendFormat(tmstring8& out, std::string_view format, const A&... args) {
    tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), out);
}

// A kind in the legend, the tables and the filter; a kind no conversion tells (a record's) as it is.
std::string_view KindTitle(std::string_view kind) {
    if (kind == kTmProblemCrossing) return "crosses itself";
    if (kind == kTmProblemTouch) return "touches itself";
    if (kind == kTmProblemShortLine) return "short line";
    if (kind == kTmProblemOutOfReach) return "out of reach";
    if (kind == kTmProblemNotFinite) return "not finite";
    if (kind == kTmProblemLeftOut) return "left out";
    if (kind == kTmProblemTooLarge) return "too large";
    if (kind == kTmProblemOther) return "other error or warning";
    return kind;
}

// A problem's kind in the list: for kind "other", its level.
std::string_view KindWords(const tm_airport_pd_problem& problem) {
    // Kind "other" covers both levels, so the list says "error" or "warning" by ProblemIsError
    // instead of "other error or warning".
    if (problem.kind.View() == kTmProblemOther) return ProblemIsError(problem) ? "error" : "warning";
    return KindTitle(problem.kind.View());
}

bool InReport(const tmairport_pd_export_result& r) {
    // An airport that converted without any problem line is left out of the report entirely: no
    // section, no row, no index entry.
    return r.Failed() || !r.problems.IsEmpty() || !r.located_problems.IsEmpty();
}

// Where an airport stands in the report: those that failed first, then those with errors, then those with
// warnings only.
enum class report_rank { kFailed, kErrors, kWarnings };

// The enum's order is the report's order. A failure outranks everything. Any error among the
// located problems ranks the airport as having errors, as does any raw line starting with "ERROR".
report_rank Rank(const tmairport_pd_export_result& r) {
    if (r.Failed()) return report_rank::kFailed;
    for (const tm_airport_pd_problem& problem : r.located_problems) {
        if (ProblemIsError(problem)) return report_rank::kErrors;
    }
    // A result whose lines were not located (none is, but a record may say so) by the lines' marks.
    for (const tmstring8& line : r.problems) {
        if (line.View().starts_with("ERROR")) return report_rank::kErrors;
    }
    return report_rank::kWarnings;
}

// These names are both the data-rank values and the suffixes of the filter's ids, "show-failed"
// and so on. The warnings case falls through to the return after the switch.
std::string_view RankName(report_rank rank) {
    switch (rank) {
        case report_rank::kFailed:
            return "failed";
        case report_rank::kErrors:
            return "errors";
        case report_rank::kWarnings:
            break;
    }
    return "warnings";
}

// The results in the report, in its order (by Rank, the run's order within each).
std::vector<uint64_t> ReportOrder(std::span<const tmairport_pd_export_result> results) {
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < results.size(); ++i) {
        if (InReport(results[i])) order.push_back(i);
    }
    // A stable sort keeps the run's order within each rank. Rank is computed again on each
    // comparison because nothing is cached.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint64_t a, uint64_t b) { return Rank(results[a]) < Rank(results[b]); });
    return order;
}

// True when the result has a problem of the kind (one of kTmProblemKinds).
bool HasKind(const tmairport_pd_export_result& r, std::string_view kind) {
    // Matches the kind exactly. A record's kind outside kTmProblemKinds is never asked for here.
    return std::any_of(r.located_problems.begin(), r.located_problems.end(),
                       [&](const tm_airport_pd_problem& p) { return p.kind.View() == kind; });
}

// The attributes a filter selects an airport by: its rank and the kinds of its problems among
// kTmProblemKinds (" data-rank=\"errors\" data-kinds=\"crossing touch\"").
void AppendFilterData(tmstring8& out, const tmairport_pd_export_result& r) {
    // Kinds are written space-separated in the order of kTmProblemKinds, which is the word list
    // that the "~=" selectors of FilterChoices match.
    AppendFormat(out, " data-rank=\"%s\" data-kinds=\"", RankName(Rank(r)));
    bool first = true;
    for (const std::string_view kind : kTmProblemKinds) {
        if (!HasKind(r, kind)) continue;
        if (!first) out.AppendChar(' ');
        first = false;
        out.AppendString8(kind);
    }
    out.AppendChar('"');
}

// "latitude 46.9005000, longitude 8.2015000".
void AppendPlace(tmstring8& out, const vector2_float64& degrees) {
    // Latitude is y and comes first. The longitude is printed as stored, without the map's
    // wrapping into [-180, 180].
    AppendFormat(out, "latitude %.7f, longitude %.7f", degrees.y, degrees.x);
}

// True when the problem has a place on the globe (a stored one may hold none but numbers off it).
bool HasPlaceOnGlobe(const tm_airport_pd_problem& problem) {
    // Decides whether the list shows a problem as "(no place)".
    return std::any_of(problem.places.begin(), problem.places.end(), ProblemPlaceIsOnGlobe);
}

// The problems of an airport counted by kind: "2 crosses itself, 2 short lines, 1 left out".
void AppendCounts(tmstring8& out, const tmairport_pd_export_result& r) {
    // For each kind the loop counts the problems and remembers the last one, only so that
    // KindWords can be asked for its words. For 2 crossings and 3 short lines the result reads "2
    // crosses itself, 3 short lines". Kinds with no problem are skipped without a separator.
    bool first = true;
    for (const std::string_view kind : kTmProblemKinds) {
        uint64_t count = 0;
        const tm_airport_pd_problem* one = nullptr;
        for (const tm_airport_pd_problem& problem : r.located_problems) {
            if (problem.kind.View() != kind) continue;
            ++count;
            one = &problem;
        }
        if (count == 0) continue;
        out.AppendString8(first ? "" : ", ");
        first = false;
        AppendFormat(out, "<span class=\"count\" data-kind=\"%s\">%u ", kind, count);
        // "other" is written as such, because KindWords would give only the level of the one
        // remembered problem, and the count may cover both levels.
        if (kind == kTmProblemOther) {
            out.AppendString8("other");
        } else if (kind == kTmProblemShortLine && count > 1) {
            out.AppendString8("short lines");
        } else {
            AppendXmlTextUtf8(out, KindWords(*one));
        }
        out.AppendString8("</span>");
    }
}

// A swatch of the legend: a mark of the kind, or an outline of the layer's class, as the drawings show them.
void AppendMarkSwatch(tmstring8& out, std::string_view kind) {
    // The swatch uses the same g.marks, data-kind and circle.mark structure as the drawings'
    // marks, so the shared style sheet colours it the same way.
    AppendFormat(out,
                 "<svg class=\"swatch\" viewBox=\"0 0 18 18\"><g class=\"marks\" data-kind=\"%s\"><circle "
                 "class=\"mark\" cx=\"9\" cy=\"9\" r=\"5.5\"/></g></svg>",
                 kind);
}

void AppendLegend(tmstring8& out) {
    out.AppendString8("<ul class=\"legend\">\n");
    // The kinds that have places, which the drawings mark.
    for (const std::string_view kind : kTmProblemKinds) {
        // The legend skips these two kinds, which, as the comment above says, are not among the
        // kinds the drawings mark.
        if (kind == kTmProblemNotFinite || kind == kTmProblemOther) continue;
        out.AppendString8("<li>");
        AppendMarkSwatch(out, kind);
        AppendFormat(out, "%s</li>\n", KindTitle(kind));
    }
    // The outlines, as the whole airport's drawing and a close-up show them.
    const struct {
        const char* drawing;
        const char* layer;
        const char* shape;
        const char* words;
    } kOutlines[] = {
        {"airport-drawing", "boundaries", "<rect x=\"2\" y=\"2\" width=\"14\" height=\"14\"/>", "boundary"},
        {"airport-drawing", "tarmacs", "<rect x=\"2\" y=\"4\" width=\"14\" height=\"10\"/>", "tarmac"},
        {"airport-drawing", "runways", "<rect x=\"1\" y=\"7\" width=\"16\" height=\"4\"/>", "runway"},
        {"airport-drawing", "lines", "<path d=\"M2 14L16 4\"/>", "painted line"},
        {"closeup-drawing", "element", "<rect x=\"3\" y=\"3\" width=\"12\" height=\"12\"/>",
         "the problem's element (close-ups)"},
    };
    for (const auto& o : kOutlines) {
        AppendFormat(
            out, "<li><svg class=\"swatch %s\" viewBox=\"0 0 18 18\"><g class=\"%s\">%s</g></svg>%s</li>\n",
            o.drawing, o.layer, o.shape, o.words);
    }
    out.AppendString8("</ul>\n");
}

// Why a problem with a place on the globe has no close-up.
std::string_view NoCloseUpWords(const tm_airport_pd_problem& problem) {
    // Called only for a problem that has a place on the globe but no close-up view. Out-of-reach
    // problems get their own explanation.
    if (problem.kind.View() == kTmProblemOutOfReach)
        return "no close-up: its place lies farther than 100 km from the airport's reference point, beyond "
               "the "
               "drawing; the message says how far";
    return "no close-up: its places lie beyond the airport's drawing";
}

// "2m to 2x", "2a, 2c": the labels of places (indices, ascending) of problem number, runs of three or more
// as their ends.
void AppendPlaceLabels(tmstring8& out, const std::vector<uint64_t>& places, uint64_t number, uint64_t count) {
    // Assumes ascending indices. For places {0, 1, 2, 4} of problem 2 the result is "2a to 2c,
    // 2e". A run of two, such as {0, 1}, stays "2a, 2b", because end >= i + 2 fails and i advances
    // by one.
    for (uint64_t i = 0; i < places.size();) {
        uint64_t end = i;
        while (end + 1 < places.size() && places[end + 1] == places[end] + 1) ++end;
        if (i > 0) out.AppendString8(", ");
        out.AppendString8(ProblemPlaceLabel(number, places[i], count).View());
        if (end >= i + 2) {
            out.AppendString8(" to ");
            out.AppendString8(ProblemPlaceLabel(number, places[end], count).View());
            i = end + 1;
        } else {
            ++i;
        }
    }
}

// without_close_up: the places (indices) the whole drawing marks that no close-up of the problem shows.
void AppendProblem(tmstring8& out, const tm_airport_pd_problem& problem, uint64_t airport, uint64_t number,
                   bool close_up, const std::vector<uint64_t>& without_close_up) {
    // The id "airport-<n>-problem-<k>" is the target of the close-ups' caption links, so both must
    // use the same airport and problem numbers.
    AppendFormat(out, "<li class=\"problem\" id=\"airport-%u-problem-%u\" data-problem=\"%u\" data-kind=\"",
                 airport, number, number);
    AppendXmlTextUtf8(out, problem.kind.View());
    out.AppendString8("\" data-level=\"");
    AppendXmlTextUtf8(out, problem.level.View());
    AppendFormat(out, "\" data-line=\"%u\" data-places=\"%u\"><span class=\"kind\">", problem.line,
                 problem.places.Count());
    AppendXmlTextUtf8(out, KindWords(problem));
    out.AppendString8(":</span> ");
    AppendXmlTextUtf8(out, ProblemMessage(problem).View());
    // Without a place on the globe, nothing about close-ups or places applies, so the item closes
    // here.
    if (!HasPlaceOnGlobe(problem)) {
        out.AppendString8(" <span class=\"noplace\">(no place)</span></li>\n");
        return;
    }
    // When the problem has no close-up at all, only the reason is given, and without_close_up is
    // ignored.
    if (!close_up) {
        out.AppendString8(" <span class=\"nocloseup\">(");
        out.AppendString8(NoCloseUpWords(problem));
        out.AppendString8(")</span>");
    } else if (!without_close_up.empty()) {
        out.AppendString8(" <span class=\"nocloseup\">(no close-up for ");
        AppendPlaceLabels(out, without_close_up, number, problem.place_count);
        AppendFormat(out,
                     ", %u of its %u places: a problem gets at most %u close-ups; the drawing marks every "
                     "place)</span>",
                     without_close_up.size(), problem.place_count, kTmProblemMaxCloseUps);
    }
    // One place: the message gives its coordinates.
    if (problem.place_count == 1) {
        out.AppendString8("</li>\n");
        return;
    }
    // Every place kept, with its label; a long list folded.
    const bool folded = problem.places.Count() > 6;
    if (folded) AppendFormat(out, "\n<details><summary>%u places</summary>", problem.places.Count());
    out.AppendString8("\n<ul class=\"places\">\n");
    for (uint64_t i = 0; i < problem.places.Count(); ++i) {
        // Places off the globe are skipped, but i still counts them, so the letters match the
        // drawing's labels of the same places.
        if (!ProblemPlaceIsOnGlobe(problem.places[i])) continue;
        const tmstring8 label = ProblemPlaceLabel(number, i, problem.place_count);
        out.AppendString8("<li data-place=\"");
        out.AppendString8(label.View());
        out.AppendString8("\">");
        out.AppendString8(label.View());
        out.AppendString8(": ");
        AppendPlace(out, problem.places[i]);
        // The points of the element that make it, as the file writes them.
        if (i < problem.place_points.Count() && !problem.place_points[i].IsEmpty()) {
            out.AppendString8(": <span class=\"points\">");
            AppendXmlTextUtf8(out, problem.place_points[i].View());
            out.AppendString8("</span>");
        }
        out.AppendString8("</li>\n");
    }
    // Places beyond those kept are only counted. Neither the list nor the drawing has them.
    if (problem.place_count > problem.places.Count())
        AppendFormat(out, "<li>and %u more, not kept</li>\n", problem.place_count - problem.places.Count());
    out.AppendString8("</ul>");
    if (folded) out.AppendString8("</details>");
    out.AppendString8("</li>\n");
}

// "Marks not labelled where they crowd: 3b, 4." after a drawing whose labels did not all fit.
void AppendUnlabelled(tmstring8& out, const tmlist<tmstring8>& unlabelled, std::string_view element) {
    // element is "p" under the whole drawing and "span" inside a close-up's caption.
    if (unlabelled.IsEmpty()) return;
    AppendFormat(out, "<%s class=\"unlabelled\">Marks not labelled where they crowd: ", element);
    for (uint64_t i = 0; i < unlabelled.Count(); ++i) {
        if (i > 0) out.AppendString8(", ");
        out.AppendString8(unlabelled[i].View());
    }
    AppendFormat(out, ".</%s>", element);
}

void AppendAirport(tmstring8& out, const tmairport_pd_export_result& r, uint64_t number) {
    const bool failed = r.Failed();
    const report_rank rank = Rank(r);
    AppendFormat(out, "<section class=\"airport\" id=\"airport-%u\" data-airport=\"", number);
    AppendXmlTextUtf8(out, r.name.View());
    AppendFormat(out, "\" data-state=\"%s\"", failed ? "failed" : "problems");
    AppendFilterData(out, r);
    out.AppendString8(">\n<h2>");
    AppendXmlTextUtf8(out, r.name.View());
    AppendFormat(out, " <span class=\"state\">%s</span></h2>\n<p class=\"folder\">",
                 failed                         ? "failed"
                 : rank == report_rank::kErrors ? "converted with errors"
                                                : "converted with warnings");
    if (!r.icao.IsEmpty()) {
        out.AppendString8("ICAO <code class=\"icao\">");
        AppendXmlTextUtf8(out, r.icao.View());
        out.AppendString8("</code>, ");
    }
    out.AppendString8("input folder <code>");
    AppendXmlTextUtf8(out, r.input_folder.ToUtf8().View());
    out.AppendString8("</code></p>\n");
    if (failed) {
        out.AppendString8("<ul class=\"errors\">\n");
        for (const tmstring16& error : r.errors) {
            out.AppendString8("<li>");
            AppendXmlTextUtf8(out, tmstring8::InitUtf8(error.View()).View());
            out.AppendString8("</li>\n");
        }
        out.AppendString8("</ul>\n");
    }
    const std::span<const tm_airport_pd_problem> problems = r.located_problems.Span();
    const tmlist<uint64_t> numbers = PlacedProblemNumbers(problems);
    const tmlist<tmairport_pd_drawing_view>& views = r.drawing.views;
    // The problems (by number) that have a close-up, and of each the places the whole drawing marks and
    // those its close-ups show.
    std::vector<bool> close_up(problems.size() + 1, false);
    std::vector<std::vector<bool>> marked(problems.size() + 1);
    std::vector<std::vector<bool>> shown_close(problems.size() + 1);
    for (uint64_t k = 1; k <= problems.size(); ++k) {
        marked[k].assign(problems[k - 1].places.Count(), false);
        shown_close[k].assign(problems[k - 1].places.Count(), false);
    }
    // Views and marks whose ordinal or place index falls outside the lists are skipped, so a
    // damaged record cannot index out of range.
    for (const tmairport_pd_drawing_view& view : views) {
        if (view.problem >= 0 && static_cast<uint64_t>(view.problem) < numbers.Count())
            close_up[numbers[static_cast<uint64_t>(view.problem)]] = true;
        for (const tmairport_pd_drawing_mark& mark : view.marks) {
            if (mark.problem >= numbers.Count()) continue;
            const uint64_t k = numbers[mark.problem];
            if (k > problems.size() || mark.place >= marked[k].size()) continue;
            // A close-up shows the places of its own problem.
            if (view.problem < 0) {
                marked[k][mark.place] = true;
            } else if (mark.problem == static_cast<uint32_t>(view.problem)) {
                shown_close[k][mark.place] = true;
            }
        }
    }
    if (!problems.empty()) {
        out.AppendString8("<div class=\"figure\">\n");
        tmlist<tmstring8> unlabelled;
        // The whole drawing is drawn only when the first view is the whole-airport view (problem
        // -1).
        if (!views.IsEmpty() && views[0].problem < 0) {
            AppendProblemsView(out, views[0], problems, numbers.Span(), &unlabelled);
            out.AppendChar('\n');
        }
        out.AppendString8("<ol class=\"problems\">\n");
        for (uint64_t k = 0; k < problems.size(); ++k) {
            std::vector<uint64_t> without_close_up;
            // A place is listed as lacking a close-up only if the whole drawing marks it. Places
            // outside the whole view never appear here.
            for (uint64_t i = 0; i < marked[k + 1].size(); ++i) {
                if (marked[k + 1][i] && !shown_close[k + 1][i]) without_close_up.push_back(i);
            }
            AppendProblem(out, problems[k], number, k + 1, close_up[k + 1], without_close_up);
        }
        out.AppendString8("</ol>\n</div>\n");
        AppendUnlabelled(out, unlabelled, "p");
    }
    bool close_ups = false;
    // Gives repeated close-ups of a problem distinct ids. The first is "airport-3-closeup-5", the
    // second "airport-3-closeup-5-2".
    std::vector<uint64_t> shown(problems.size() + 1, 0);  // close-ups of each problem so far
    for (const tmairport_pd_drawing_view& view : views) {
        if (view.problem < 0 || static_cast<uint64_t>(view.problem) >= numbers.Count()) continue;
        if (!close_ups) out.AppendString8("<div class=\"closeups\">\n");
        close_ups = true;
        const uint64_t k = numbers[static_cast<uint64_t>(view.problem)];
        const uint64_t nth = ++shown[k];
        AppendFormat(out, "<figure class=\"closeup\" id=\"airport-%u-closeup-%u", number, k);
        if (nth > 1) AppendFormat(out, "-%u", nth);
        AppendFormat(out, "\" data-problem=\"%u\">\n", k);
        tmlist<tmstring8> unlabelled;
        AppendProblemsView(out, view, problems, numbers.Span(), &unlabelled);
        AppendFormat(out, "\n<figcaption><a href=\"#airport-%u-problem-%u\">%u</a> ", number, k, k);
        AppendXmlTextUtf8(out, KindWords(problems[k - 1]));
        // The caption lists the labels of this close-up's own marks, in the order they are stored,
        // only for problems with more than one place.
        if (problems[k - 1].place_count > 1) {
            // The places it shows, by their labels.
            out.AppendString8(" (");
            bool first = true;
            for (const tmairport_pd_drawing_mark& mark : view.marks) {
                if (mark.problem != static_cast<uint32_t>(view.problem)) continue;
                if (!first) out.AppendString8(", ");
                first = false;
                out.AppendString8(ProblemPlaceLabel(k, mark.place, problems[k - 1].place_count).View());
            }
            out.AppendChar(')');
        }
        // A sound view gives its width in metres: 240 units at 0.25 m a unit reads "60.0 m
        // across". Otherwise no width is claimed.
        if (ProblemsViewIsSound(view))
            AppendFormat(out, ", %.1f m across", view.width * view.metres_per_unit);
        AppendUnlabelled(out, unlabelled, "span");
        out.AppendString8("</figcaption>\n</figure>\n");
    }
    if (close_ups) out.AppendString8("</div>\n");
    out.AppendString8("</section>\n");
}

// A path as text that may break after each of its separators only ("in/<wbr>xpro/<wbr>").
void AppendPathBreakingAfterSeparators(tmstring8& out, std::string_view path) {
    // "in/xpro/" becomes "in/<wbr>xpro/". No <wbr> follows the last piece, because the path is
    // empty by then. Both "/" and "\" count as separators.
    while (!path.empty()) {
        const size_t slash = path.find_first_of("/\\");
        const size_t end = slash == std::string_view::npos ? path.size() : slash + 1;
        AppendXmlTextUtf8(out, path.substr(0, end));
        path.remove_prefix(end);
        if (!path.empty()) out.AppendString8("<wbr>");
    }
}

// The choices of the filter, in order: every airport, by rank, by kind.
struct filter_choice {
    // A radio button's id and its label's for attribute. The filter style sheet also selects on
    // this id.
    std::string id;     // of its radio button, "show-<what>"
    std::string words;  // its label
    std::string rule;   // the selector of what it leaves shown among the sections, rows and index entries
};

std::vector<filter_choice> FilterChoices(std::span<const tmairport_pd_export_result> results,
                                         const std::vector<uint64_t>& order) {
    std::vector<filter_choice> choices;
    // "all" has an empty rule, so AppendFilterStyle writes no hiding rule for it. It is first,
    // which makes it the choice that AppendHead checks.
    choices.push_back({"show-all", "all", ""});
    const struct {
        report_rank rank;
        const char* words;
    } kRanks[] = {{report_rank::kFailed, "failed"},
                  {report_rank::kErrors, "with errors"},
                  {report_rank::kWarnings, "with warnings only"}};
    // A rank with no airport in the report gets no choice. The label carries the count, as in
    // "failed (2)", and the rule selects "[data-rank=failed]".
    for (const auto& r : kRanks) {
        const uint64_t n = static_cast<uint64_t>(std::count_if(
            order.begin(), order.end(), [&](uint64_t i) { return Rank(results[i]) == r.rank; }));
        if (n == 0) continue;
        const std::string name(RankName(r.rank));
        choices.push_back({"show-" + name, std::string(r.words) + " (" + std::to_string(n) + ")",
                           "[data-rank=" + name + "]"});
    }
    for (const std::string_view kind : kTmProblemKinds) {
        const uint64_t n = static_cast<uint64_t>(
            std::count_if(order.begin(), order.end(), [&](uint64_t i) { return HasKind(results[i], kind); }));
        if (n == 0) continue;
        choices.push_back({"show-" + std::string(kind),
                           std::string(KindTitle(kind)) + " (" + std::to_string(n) + ")",
                           "[data-kinds~=" + std::string(kind) + "]"});
    }
    return choices;
}

// The filter's style: for each choice but "all", what it leaves out is not displayed, and its label is
// marked while it is chosen.
void AppendFilterStyle(tmstring8& out, const std::vector<filter_choice>& choices) {
    // For "#show-failed" this writes
    // "#show-failed:checked~section.airport:not([data-rank=failed]){display:none}". Such a rule
    // reaches only elements that follow the radio input under the same parent.
    for (const filter_choice& c : choices) {
        AppendFormat(out, "#%s:checked~p.filters label[for=%s]{background:#222;color:#fff}", c.id, c.id);
        if (c.rule.empty()) continue;
        for (const char* what : {"section.airport", "table.airports tbody tr", "ul.index li"})
            AppendFormat(out, "#%s:checked~%s:not(%s){display:none}", c.id, what, c.rule);
    }
}

// At most this many airports get a row each in the head table; more are listed in the short index.
constexpr uint64_t kTableRows = 20;

// The head: the kinds' counts, the filter and the airports, as a table of one row each for a short list,
// else as an index of their names.
void AppendHead(tmstring8& out, std::span<const tmairport_pd_export_result> results,
                const std::vector<uint64_t>& order, const std::vector<filter_choice>& choices) {
    // The radios are written first and with one name, so they come before everything the filter
    // hides, and only one is checked at a time, at first "all".
    for (uint64_t k = 0; k < choices.size(); ++k)
        AppendFormat(out, "<input type=\"radio\" class=\"show\" name=\"show\" id=\"%s\"%s>\n", choices[k].id,
                     k == 0 ? " checked" : "");
    out.AppendString8("<p class=\"filters\">Show: ");
    for (const filter_choice& c : choices) AppendFormat(out, "<label for=\"%s\">%s</label> ", c.id, c.words);
    out.AppendString8("</p>\n");
    // Problems and airports by kind.
    out.AppendString8(
        "<div class=\"table\"><table class=\"kinds\">\n"
        "<thead><tr><th>kind</th><th>problems</th><th>airports</th></tr></thead>\n<tbody>\n");
    // Counts cover only the airports in the report. A kind appears here exactly when FilterChoices
    // made a choice for it, so the label's "show-<kind>" always names an existing radio button.
    for (const std::string_view kind : kTmProblemKinds) {
        uint64_t problems = 0;
        uint64_t airports = 0;
        for (const uint64_t i : order) {
            const uint64_t n = static_cast<uint64_t>(
                std::count_if(results[i].located_problems.begin(), results[i].located_problems.end(),
                              [&](const tm_airport_pd_problem& p) { return p.kind.View() == kind; }));
            problems += n;
            airports += n > 0 ? 1 : 0;
        }
        if (problems == 0) continue;
        AppendFormat(out, "<tr data-kind=\"%s\"><td>", kind);
        AppendMarkSwatch(out, kind);
        AppendFormat(
            out,
            " <label for=\"show-%s\">%s</label></td><td class=\"n\">%u</td><td class=\"n\">%u</td></tr>\n",
            kind, KindTitle(kind), problems, airports);
    }
    out.AppendString8("</tbody>\n</table></div>\n");
    if (order.size() <= kTableRows) {
        out.AppendString8(
            "<div class=\"table\"><table class=\"airports\">\n"
            "<thead><tr><th>airport</th><th>ICAO</th><th>input folder</th><th>state</th><th>problems</th>"
            "</tr></thead>\n<tbody>\n");
        for (const uint64_t i : order) {
            const tmairport_pd_export_result& r = results[i];
            out.AppendString8("<tr");
            AppendFilterData(out, r);
            // The link target "airport-<i + 1>" is the id that AppendAirport gets through
            // MakeProblemsReport's i + 1.
            AppendFormat(out, "><td><a href=\"#airport-%u\">", i + 1);
            AppendXmlTextUtf8(out, r.name.View());
            out.AppendString8("</a></td><td>");
            AppendXmlTextUtf8(out, r.icao.View());
            out.AppendString8("</td><td><code>");
            AppendPathBreakingAfterSeparators(out, r.input_folder.ToUtf8().View());
            const report_rank rank = Rank(r);
            // data-state distinguishes only failed from not failed. The words distinguish errors
            // from warnings by Rank.
            AppendFormat(out, "</code></td><td class=\"outcome\" data-state=\"%s\">%s</td><td>",
                         r.Failed() ? "failed" : "problems",
                         rank == report_rank::kFailed   ? "failed"
                         : rank == report_rank::kErrors ? "with errors"
                                                        : "with warnings");
            AppendCounts(out, r);
            out.AppendString8("</td></tr>\n");
        }
        out.AppendString8("</tbody>\n</table></div>\n");
        return;
    }
    // A long list: the airports by name, the failed ones first, each linked to its section.
    out.AppendString8("<ul class=\"index\">\n");
    for (const uint64_t i : order) {
        const tmairport_pd_export_result& r = results[i];
        AppendFormat(out, "<li data-state=\"%s\"", r.Failed() ? "failed" : "problems");
        AppendFilterData(out, r);
        AppendFormat(out, "><a href=\"#airport-%u\">", i + 1);
        AppendXmlTextUtf8(out, r.name.View());
        // Shows the larger of the located problems and the raw lines, so an airport whose lines
        // were not located still shows a count.
        AppendFormat(out, "</a> (%u)</li>\n",
                     std::max<uint64_t>(r.located_problems.Count(), r.problems.Count()));
    }
    out.AppendString8("</ul>\n");
}

}  // namespace

// ReportOrder also sets the sections' order, and the filter's choices are derived from it, so
// choices count only airports that appear.
tmstring8 MakeProblemsReport(std::span<const tmairport_pd_export_result> results,
                             const tmairport_pd_export_counts& counts, std::string_view configuration) {
    const std::vector<uint64_t> order = ReportOrder(results);
    const std::vector<filter_choice> choices = FilterChoices(results, order);
    tmstring8 out;
    out.AppendString8(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>tarmacker: problems of the run</title>\n<style>");
    out.AppendString8(kStyle);
    out.AppendString8(ProblemsDrawingStyle());
    // With no airport in the report there is no filter, legend or head, and the page ends after
    // its summary.
    if (!order.empty()) AppendFilterStyle(out, choices);
    out.AppendString8(
        "</style>\n</head>\n<body>\n<h1>tarmacker: problems of the run</h1>\n<p class=\"configuration\">"
        "Configuration <code>");
    AppendXmlTextUtf8(out, configuration);
    out.AppendString8("</code></p>\n<p class=\"summary\">");
    out.AppendString8(TmCounted(counts.Airports(), "airport", "airports").View());
    AppendFormat(out, ": %u converted, %u converted with problems, %u failed", counts.converted,
                 counts.with_problems, counts.failed);
    if (counts.below_depth > 0) AppendFormat(out, ", %u below the search depth", counts.below_depth);
    if (counts.folders_failed > 0) {
        out.AppendString8(", ");
        out.AppendString8(TmCounted(counts.folders_failed, "folder", "folders").View());
        out.AppendString8(" failed");
    }
    out.AppendString8("</p>\n<p class=\"places\">");
    // The places summary is escaped because it comes from the counts' own words, not from fixed
    // text.
    if (counts.places.Total() > 0) {
        out.AppendString8("Problems with places: ");
        AppendXmlTextUtf8(out, counts.places.Words().View());
    } else {
        out.AppendString8("No problem with a place.");
    }
    out.AppendString8("</p>\n");
    if (!order.empty()) {
        AppendLegend(out);
        AppendHead(out, results, order, choices);
    }
    // Each airport's number is its index in the run plus 1, the same number the head's links use.
    for (const uint64_t i : order) AppendAirport(out, results[i], i + 1);
    out.AppendString8("</body>\n</html>\n");
    return out;
}

bool WriteProblemsReport(const tmfilename& path, std::span<const tmairport_pd_export_result> results,
                         const tmairport_pd_export_counts& counts, std::string_view configuration,
                         bool* kept) {
    // Written the same way as the map: a file that already holds the same text is left untouched.
    return WriteProblemsFile(path, MakeProblemsReport(results, counts, configuration), "problems report",
                             kept);
}
