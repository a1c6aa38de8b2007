#include "converter/tmairport_pd_problems_report.h"

#include <algorithm>

#include "converter/tmairport_pd_problems_drawing.h"
#include "converter/tmairport_pd_problems_map.h"
#include "converter/tmairports_kml.h"
#include "foundation/tmsyslog_format.h"

namespace {

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1em;color:#222;background:#fff;overflow-wrap:anywhere}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-bottom:.3em}"
    "table.airports{border-collapse:collapse;width:100%;font-size:.9em}"
    "table.airports th,table.airports td{border-bottom:1px solid #ddd;padding:.2em .4em;text-align:left;"
    "vertical-align:top}"
    "section.airport{border-top:1px solid #ccc;padding-top:.5em;margin-top:1.5em}"
    ".state{font-weight:normal;font-size:.8em;padding:.1em .4em;border-radius:.3em;background:#2b6cd4;"
    "color:#fff}"
    "section[data-state=failed] .state{background:#d7191c}td.outcome[data-state=failed]{color:#b00}"
    ".figure{display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start}"
    ".figure svg.airport-drawing{flex:1 1 480px;min-width:0;max-width:960px;height:auto;border:1px solid "
    "#bbb}"
    "ol.problems{flex:1 1 24em;min-width:0;max-width:50em;margin:0;padding-left:2.5em}"
    "ol.problems>li{margin-bottom:.5em}"
    "ul.places{margin:.2em 0;padding-left:1.2em;font-size:.9em}"
    ".noplace{color:#777;font-style:italic}"
    "li[data-kind=crossing]::marker{color:#d7191c;font-weight:bold}"
    "li[data-kind=touch]::marker{color:#2b6cd4;font-weight:bold}"
    "li[data-kind=short_line]::marker{color:#b0008a;font-weight:bold}"
    "li[data-kind=out_of_reach]::marker{color:#6a3d9a;font-weight:bold}"
    "li[data-kind=left_out]::marker{color:#00838f;font-weight:bold}"
    ".kind{font-weight:bold}ul.errors li{color:#b00}li[data-level=error]>.kind{color:#b00}"
    ".closeups{display:flex;flex-wrap:wrap;gap:.8em;margin-top:.8em}"
    "figure.closeup{margin:0;max-width:100%}"
    "figure.closeup svg{display:block;max-width:100%;height:auto;border:1px solid #bbb}"
    "figure.closeup figcaption{font-size:.85em;max-width:240px}"
    "code{font-family:monospace;font-size:.9em}";

template <class... A>
void AppendFormat(tmstring8& out, std::string_view format, const A&... args) {
    tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), out);
}

// What a kind is called in the list and the table.
std::string_view KindWords(const tm_airport_pd_problem& problem) {
    const std::string_view kind = problem.kind.View();
    if (kind == kTmProblemCrossing) return "crosses itself";
    if (kind == kTmProblemTouch) return "touches itself";
    if (kind == kTmProblemShortLine) return "short line";
    if (kind == kTmProblemOutOfReach) return "out of reach";
    if (kind == kTmProblemNotFinite) return "not finite";
    if (kind == kTmProblemLeftOut) return "left out";
    if (kind == kTmProblemTooLarge) return "too large";
    if (kind == kTmProblemOther) return ProblemIsError(problem) ? "error" : "warning";
    return kind;
}

bool InReport(const tmairport_pd_export_result& r) {
    return r.Failed() || !r.problems.IsEmpty() || !r.located_problems.IsEmpty();
}

// "latitude 46.9005000, longitude 8.2015000".
void AppendPlace(tmstring8& out, const vector2_float64& degrees) {
    AppendFormat(out, "latitude %.7f, longitude %.7f", degrees.y, degrees.x);
}

// True when the problem has a place on the globe (a stored one may hold none but numbers off it).
bool HasPlaceOnGlobe(const tm_airport_pd_problem& problem) {
    return std::any_of(problem.places.begin(), problem.places.end(), ProblemPlaceIsOnGlobe);
}

// The problems of an airport counted by kind: "2 crosses itself, 2 short lines, 1 left out".
void AppendCounts(tmstring8& out, const tmairport_pd_export_result& r) {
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

void AppendProblem(tmstring8& out, const tm_airport_pd_problem& problem, uint64_t airport, uint64_t number) {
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
    if (!HasPlaceOnGlobe(problem)) {
        out.AppendString8(" <span class=\"noplace\">(no place)</span></li>\n");
        return;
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
        if (!ProblemPlaceIsOnGlobe(problem.places[i])) continue;
        const tmstring8 label = ProblemPlaceLabel(number, i, problem.place_count);
        out.AppendString8("<li data-place=\"");
        out.AppendString8(label.View());
        out.AppendString8("\">");
        out.AppendString8(label.View());
        out.AppendString8(": ");
        AppendPlace(out, problem.places[i]);
        out.AppendString8("</li>\n");
    }
    if (problem.place_count > problem.places.Count())
        AppendFormat(out, "<li>and %u more, not kept</li>\n", problem.place_count - problem.places.Count());
    out.AppendString8("</ul>");
    if (folded) out.AppendString8("</details>");
    out.AppendString8("</li>\n");
}

void AppendAirport(tmstring8& out, const tmairport_pd_export_result& r, uint64_t number) {
    const bool failed = r.Failed();
    AppendFormat(out, "<section class=\"airport\" id=\"airport-%u\" data-airport=\"", number);
    AppendXmlTextUtf8(out, r.name.View());
    AppendFormat(out, "\" data-state=\"%s\">\n<h2>", failed ? "failed" : "problems");
    AppendXmlTextUtf8(out, r.name.View());
    AppendFormat(out, " <span class=\"state\">%s</span></h2>\n<p class=\"folder\">",
                 failed ? "failed" : "converted with problems");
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
    if (!problems.empty()) {
        out.AppendString8("<div class=\"figure\">\n");
        if (!views.IsEmpty() && views[0].problem < 0) {
            AppendProblemsView(out, views[0], problems, numbers.Span());
            out.AppendChar('\n');
        }
        out.AppendString8("<ol class=\"problems\">\n");
        for (uint64_t k = 0; k < problems.size(); ++k) AppendProblem(out, problems[k], number, k + 1);
        out.AppendString8("</ol>\n</div>\n");
    }
    bool close_ups = false;
    for (const tmairport_pd_drawing_view& view : views) {
        if (view.problem < 0 || static_cast<uint64_t>(view.problem) >= numbers.Count()) continue;
        if (!close_ups) out.AppendString8("<div class=\"closeups\">\n");
        close_ups = true;
        const uint64_t k = numbers[static_cast<uint64_t>(view.problem)];
        AppendFormat(out, "<figure class=\"closeup\" id=\"airport-%u-closeup-%u\" data-problem=\"%u\">\n",
                     number, k, k);
        AppendProblemsView(out, view, problems, numbers.Span());
        AppendFormat(out, "\n<figcaption><a href=\"#airport-%u-problem-%u\">%u</a> ", number, k, k);
        AppendXmlTextUtf8(out, KindWords(problems[k - 1]));
        if (ProblemsViewIsSound(view))
            AppendFormat(out, ", %.1f m across", view.width * view.metres_per_unit);
        out.AppendString8("</figcaption>\n</figure>\n");
    }
    if (close_ups) out.AppendString8("</div>\n");
    out.AppendString8("</section>\n");
}

}  // namespace

tmstring8 MakeProblemsReport(std::span<const tmairport_pd_export_result> results,
                             const tmairport_pd_export_counts& counts) {
    tmstring8 out;
    out.AppendString8(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>tarmacker: problems of the run</title>\n<style>");
    out.AppendString8(kStyle);
    out.AppendString8(ProblemsDrawingStyle());
    out.AppendString8(
        "</style>\n</head>\n<body>\n<h1>tarmacker: problems of the run</h1>\n<p class=\"summary\">");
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
    if (counts.places.Total() > 0) {
        out.AppendString8("Problems with places: ");
        AppendXmlTextUtf8(out, counts.places.Words().View());
    } else {
        out.AppendString8("No problem with a place.");
    }
    out.AppendString8("</p>\n");
    uint64_t shown = 0;
    for (const tmairport_pd_export_result& r : results) shown += InReport(r) ? 1 : 0;
    if (shown > 0) {
        out.AppendString8(
            "<table class=\"airports\">\n<thead><tr><th>airport</th><th>ICAO</th><th>input folder</th>"
            "<th>state</th><th>problems</th></tr></thead>\n<tbody>\n");
        for (uint64_t i = 0; i < results.size(); ++i) {
            const tmairport_pd_export_result& r = results[i];
            if (!InReport(r)) continue;
            AppendFormat(out, "<tr><td><a href=\"#airport-%u\">", i + 1);
            AppendXmlTextUtf8(out, r.name.View());
            out.AppendString8("</a></td><td>");
            AppendXmlTextUtf8(out, r.icao.View());
            out.AppendString8("</td><td><code>");
            AppendXmlTextUtf8(out, r.input_folder.ToUtf8().View());
            AppendFormat(out, "</code></td><td class=\"outcome\" data-state=\"%s\">%s</td><td>",
                         r.Failed() ? "failed" : "problems", r.Failed() ? "failed" : "with problems");
            AppendCounts(out, r);
            out.AppendString8("</td></tr>\n");
        }
        out.AppendString8("</tbody>\n</table>\n");
    }
    for (uint64_t i = 0; i < results.size(); ++i) {
        if (InReport(results[i])) AppendAirport(out, results[i], i + 1);
    }
    out.AppendString8("</body>\n</html>\n");
    return out;
}

bool WriteProblemsReport(const tmfilename& path, std::span<const tmairport_pd_export_result> results,
                         const tmairport_pd_export_counts& counts) {
    return WriteProblemsFile(path, MakeProblemsReport(results, counts), "problems report");
}
