#include "converter/tmairport_pd_problems_report.h"

#include "converter/tm_airports_kml.h"
#include "converter/tmairport_pd_problems_map.h"
#include "foundation/tmsyslog_format.h"

namespace {

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-bottom:.3em}"
    "section.airport{border-top:1px solid #ccc;padding-top:.5em;margin-top:1.5em}"
    ".state{font-weight:normal;font-size:.8em;padding:.1em "
    ".4em;border-radius:.3em;background:#f28e00;color:#fff}"
    "section[data-state=failed] .state{background:#d7191c}"
    ".figure{display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start}"
    ".figure svg{border:1px solid #bbb;flex:none}"
    "ol.problems{flex:1 1 24em;min-width:18em;max-width:50em;margin:0;padding-left:2em}"
    "ol.problems li{margin-bottom:.5em}"
    "li[data-kind=crossing]::marker{color:#d7191c;font-weight:bold}"
    "li[data-kind=touch]::marker{color:#f28e00;font-weight:bold}"
    "li[data-kind=short_line]::marker{color:#b0008a;font-weight:bold}"
    ".kind{font-weight:bold}ul.errors li{color:#b00}"
    "code,ul.lines{font-family:monospace;font-size:.9em}ul.lines{padding-left:1.2em}";

template <class... A>
void AppendFormat(tmstring8& out, std::string_view format, const A&... args) {
    tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), out);
}

std::string_view KindWords(std::string_view kind) {
    if (kind == kTmProblemCrossing) return "crosses itself";
    if (kind == kTmProblemTouch) return "touches itself";
    if (kind == kTmProblemShortLine) return "short line";
    return kind;
}

bool InReport(const tmairport_pd_export_result& r) {
    return r.Failed() || !r.problems.IsEmpty() || !r.located_problems.IsEmpty();
}

void AppendAirport(tmstring8& out, const tmairport_pd_export_result& r, uint64_t number) {
    const bool failed = r.Failed();
    AppendFormat(out, "<section class=\"airport\" id=\"airport-%u\" data-airport=\"", number);
    AppendXmlTextUtf8(out, r.name.View());
    AppendFormat(out, "\" data-state=\"%s\">\n<h2>", failed ? "failed" : "problems");
    AppendXmlTextUtf8(out, r.name.View());
    AppendFormat(out, " <span class=\"state\">%s</span></h2>\n<p class=\"folder\">input folder <code>",
                 failed ? "failed" : "converted with problems");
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
    if (!r.located_problems.IsEmpty()) {
        out.AppendString8("<div class=\"figure\">\n");
        out.AppendString8(r.drawing.View());
        out.AppendString8("\n<ol class=\"problems\">\n");
        for (uint64_t k = 0; k < r.located_problems.Count(); ++k) {
            const tm_airport_pd_problem& problem = r.located_problems[k];
            AppendFormat(
                out, "<li class=\"problem\" id=\"airport-%u-problem-%u\" data-problem=\"%u\" data-kind=\"",
                number, k + 1, k + 1);
            AppendXmlTextUtf8(out, problem.kind.View());
            out.AppendString8("\"><span class=\"kind\">");
            AppendXmlTextUtf8(out, KindWords(problem.kind.View()));
            out.AppendString8(":</span> ");
            AppendXmlTextUtf8(out, ProblemMessage(problem).View());
            out.AppendString8("</li>\n");
        }
        out.AppendString8("</ol>\n</div>\n");
    }
    if (!r.problems.IsEmpty()) {
        AppendFormat(out,
                     "<details class=\"lines\"%s><summary>%u error and warning line%s</summary>\n<ul "
                     "class=\"lines\">\n",
                     r.located_problems.IsEmpty() ? " open" : "", r.problems.Count(),
                     r.problems.Count() == 1 ? "" : "s");
        for (const tmstring8& line : r.problems) {
            out.AppendString8("<li>");
            AppendXmlTextUtf8(out, line.View());
            out.AppendString8("</li>\n");
        }
        out.AppendString8("</ul>\n</details>\n");
    }
    out.AppendString8("</section>\n");
}

}  // namespace

tmstring8 MakeProblemsReport(std::span<const tmairport_pd_export_result> results,
                             const tmairport_pd_export_counts& counts) {
    tmstring8 out;
    out.AppendString8(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>tarmacker: problems of the run</title>\n<style>");
    out.AppendString8(kStyle);
    out.AppendString8(
        "</style>\n</head>\n<body>\n<h1>tarmacker: problems of the run</h1>\n<p class=\"summary\">");
    AppendFormat(out, "%u airports: %u converted, %u converted with problems, %u failed", counts.Airports(),
                 counts.converted, counts.with_problems, counts.failed);
    if (counts.below_depth > 0) AppendFormat(out, ", %u below the search depth", counts.below_depth);
    if (counts.folders_failed > 0) AppendFormat(out, ", %u folders failed", counts.folders_failed);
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
        out.AppendString8("<nav>\n<ul class=\"airports\">\n");
        for (uint64_t i = 0; i < results.size(); ++i) {
            if (!InReport(results[i])) continue;
            AppendFormat(out, "<li><a href=\"#airport-%u\">", i + 1);
            AppendXmlTextUtf8(out, results[i].name.View());
            AppendFormat(out, "</a> %s</li>\n", results[i].Failed() ? "(failed)" : "");
        }
        out.AppendString8("</ul>\n</nav>\n");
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
