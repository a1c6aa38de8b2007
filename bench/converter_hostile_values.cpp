// A real airport with one hostile value, converted by the program as a scenery maker runs it, against the
// same airport as it is: wall time and peak memory (the child's maximum resident set, wait4) of each, their
// ratios to the real file's, and whether the run warned once, at the value's line.
//
// Airport: nffn (tests/data/airportdata/nffn.tap, a medium airport of 2,026 lines, the largest real airport
// the repository holds), and copies of it with one value each far beyond what any airport holds:
//   sign        a taxiway sign element of 1,000,000 letters (taxisigns[0].elements[0].value)
//   ground_text a ground text of 1,000,000 letters (a ground text list added before the signs)
//   identifier  a runway identifier of 1,000,000 digits (runway_pairs[0].runway_pair[0].identifier)
//   line_name   a painted line's style name of 1,000,000 letters (lines[0].name)
//   points      a tarmac of 1,000,000 points (tarmacs[0].points, 28 MB of text)
//   extension   a runway extension of 1e308 m (runway_pairs[0].runway_pair[0].xtension)
//   width       a runway 1e-308 m wide (runway_pairs[0].width), narrower than any: told at the runway
//   model       a custom model at x = 1e308 (a custom model list added before the signs)
//   duration    an animation of 1e308 s (an animated object list added before the signs)
//   intensity   a light intensity of 1e308, beyond float32: read as infinity (a light list added)
// and one with a real value as large as the world's largest:
//   world_sign  taxisigns[0] as large as the world's largest signs (12 elements, 167 bytes, arrows written
//               "<leftdown>"): no line at all, every element drawn
// A hostile value is bounded where it enters the conversion: each copy should convert within 3 times the
// real file's time and 2 times its memory, with one line (a warning, or the error of an entry left out)
// naming the line of the value. The table at the end says so for each (means over the iterations).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/tm_bench_programs.h"
#include "bench/tm_bench_scratch.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "tests/generation/tmworld_sized_sign.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kHuge = 1000000;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("hostile_values");
    return root;
}

// One copy of the airport: its text (until it is written) and the line (from 1) of the hostile value; 0 for
// the real file.
struct airport_case {
    std::string name;
    std::string text;
    size_t line = 0;
};

size_t LineAt(const std::string& text, size_t at) {
    size_t line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n' ? 1 : 0;
    return line;
}

// The text with the first `what` after `after` replaced by `with`; the line of the replacement.
airport_case Replaced(const std::string& name, const std::string& text, const std::string& what,
                      const std::string& with, const std::string& after = "") {
    airport_case c{name, text, 0};
    const size_t at = c.text.find(what, after.empty() ? 0 : c.text.find(after));
    if (at == std::string::npos) return c;
    c.text.replace(at, what.size(), with);
    c.line = LineAt(c.text, at);
    return c;
}

std::vector<airport_case> Cases() {
    const std::string real = TmBenchReadText(fs::path(TM_SOURCE_DIR) / "tests/data/airportdata/nffn.tap");
    std::vector<airport_case> cases;
    cases.push_back({"real", real, 0});
    cases.push_back(Replaced("sign", real, "<[string8u][value][A]>",
                             "<[string8u][value][" + std::string(kHuge, 'A') + "]>"));
    const std::string signs = "        <[list_tm_airport_pd_taxisign]";
    cases.push_back(Replaced("ground_text", real, signs,
                             "        <[list_tm_airport_pd_groundtext][groundtexts][]\n"
                             "            <[tm_airport_pd_groundtext][element][0]\n"
                             "                <[vector2_float64][position][177.4467 -17.7513]>\n"
                             "                <[vector2_float64][size][1 2]>\n"
                             "                <[string8u][value][" +
                                 std::string(kHuge, 'B') + "]>\n            >\n        >\n" + signs));
    cases.back().line += 4;
    cases.push_back(Replaced("identifier", real, "<[string8u][identifier][02]>",
                             "<[string8u][identifier][" + std::string(kHuge, '1') + "]>"));
    cases.push_back(Replaced("line_name", real, "<[string8u][name][taxi_edge_black]>",
                             "<[string8u][name][" + std::string(kHuge, 'x') + "]>", "[lines]"));
    std::string ring;
    for (size_t k = 0; k < kHuge; ++k) {
        const double a = 2 * kTmPi * static_cast<double>(k) / kHuge;
        char point[64];
        std::snprintf(point, sizeof point, "(%.8f %.8f) ", 177.4467 + 0.002 * TmCos(a),
                      -17.7513 + 0.002 * TmSin(a));
        ring += point;
    }
    const size_t first_tarmac = real.find("<[list_vector2_float64][points][", real.find("[tarmacs]"));
    const size_t end = real.find("]>", first_tarmac);
    cases.push_back(Replaced("points", real, real.substr(first_tarmac, end + 2 - first_tarmac),
                             "<[list_vector2_float64][points][" + ring + "]>"));
    cases.push_back(Replaced("extension", real, "<[float64][xtension][0]>", "<[float64][xtension][1e308]>"));
    const size_t width_at = real.find("<[float64][width][");
    cases.push_back(Replaced("width", real, real.substr(width_at, real.find("]>", width_at) + 2 - width_at),
                             "<[float64][width][1e-308]>"));
    // The runway left out of the layout is told at the runway's line, with its thresholds.
    cases.back().line = LineAt(real, real.find("<[tm_airport_pd_rwy_pair][element][0]"));
    // A list of one entry, added on one line before the signs: the line of its value is that line.
    const auto added = [&](const std::string& name, const std::string& list) {
        cases.push_back(Replaced(name, real, signs, list + "\n" + signs));
    };
    added(
        "model",
        "        <[list_tm_airport_pd_custom_model][custom_models][]<[tm_airport_pd_custom_model][element][0]"
        "<[vector2_float64][position][1e308 46154.1]><[string8u][name][hangar]>>>");
    added("duration",
          "        <[list_tm_airport_pd_animated_object][animated_objects][]"
          "<[tm_airport_pd_animated_object][element][0]<[string8u][geometry][beacon]>"
          "<[vector3_float64][position][177.4467 -17.7513 20]><[float64][duration][1e308]>>>");
    added("intensity",
          "        <[list_tm_airport_pd_light][lights][]<[tm_airport_pd_light][element][0]"
          "<[vector3_float64][position][177.4467 -17.7513 1]><[float32][intensity][1e308]>>>");
    // The world's largest signs: 12 elements, 167 bytes, 82 glyphs (a real value: no line), in place of the
    // first sign's two elements, whose opening and closing stay.
    const std::string first_sign =
        "<[string8u][type][location]>\n                        <[string8u][value][A]>";
    const std::string world = TmWorldSizedSignElements(true);
    // The sign's second element, "02-20", goes with the first's replacement.
    cases.push_back(Replaced("world_sign", real,
                             first_sign + "\n                    >\n                    "
                                          "<[tm_airport_pd_taxisign_element][element][1]\n"
                                          "                        <[string8u][type][runway]>\n"
                                          "                        <[string8u][value][02-20]>",
                             world));
    cases.back().line = 0;  // a real value: no line
    return cases;
}

struct figures {
    tm_bench_totals totals;
    std::string warning;   // the run's warnings about the airport, as the console shows them
    bool at_line = false;  // one warning, naming the value's line
};
std::map<std::string, figures> g_figures;

// Writes each case's folder and lets go of its text: a child's peak memory counts what the benchmark held
// when it was forked.
void WriteCases(std::vector<airport_case>& cases) {
    for (airport_case& c : cases) {
        const fs::path folder = Root() / c.name;
        fs::create_directories(folder / "in" / c.name);
        std::ofstream(folder / "in" / c.name / (c.name + ".tap"), std::ios::binary) << c.text;
        std::ofstream(folder / "config.txt") << TmBenchConfigText("in/", "out/");
        std::string().swap(c.text);
    }
}

void BM_Convert(benchmark::State& state, const tm_bench_program& program, const airport_case& c) {
    const fs::path folder = Root() / c.name;
    figures& f = g_figures[c.name];
    if (!TmBenchTimeRuns(state, program.path, folder, f.totals)) return;
    std::istringstream console(TmBenchReadText(folder / "console.txt"));
    int warnings = 0;
    f.warning.clear();
    for (std::string line; std::getline(console, line);) {
        // The run's own lines, not the summary's copies of them ("LINE = '...'").
        if (line.find("LINE = '") != std::string::npos) continue;
        const bool warning = line.find("WARNING:  airport '" + c.name + "'") != std::string::npos;
        const bool error = line.find("ERROR:  airport '" + c.name + "'") != std::string::npos;
        if (!warning && !error) continue;
        ++warnings;
        f.warning = line.substr(line.find(warning ? "WARNING:" : "ERROR:"), 160);
    }
    const std::string at = "'" + c.name + ".tap' line " + std::to_string(c.line) + ",";
    f.at_line = c.line == 0 ? warnings == 0 : warnings == 1 && f.warning.find(at) != std::string::npos;
}

void PrintTable(const std::vector<airport_case>& cases) {
    const tm_bench_totals& real = g_figures["real"].totals;
    if (real.runs == 0) return;
    const double real_s = real.wall_s / real.runs;
    const double real_mb = real.peak_mb / real.runs;
    std::printf("\n%-12s %9s %9s %11s %12s %6s  %s\n", "airport", "wall s", "peak MB", "time/real",
                "memory/real", "within", "the line (one, at the value's line; none for a real value)");
    for (const airport_case& c : cases) {
        const figures& f = g_figures[c.name];
        const tm_bench_totals& t = f.totals;
        if (t.runs == 0) continue;
        const double s = t.wall_s / t.runs;
        const double mb = t.peak_mb / t.runs;
        const bool within = s <= 3 * real_s && mb <= 2 * real_mb;
        std::printf("%-12s %9.3f %9.1f %11.2f %12.2f %6s  %s%s\n", c.name.c_str(), s, mb, s / real_s,
                    mb / real_mb, within ? "yes" : "NO", f.at_line ? "" : "(NOT AT ITS LINE) ",
                    f.warning.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<airport_case> cases = Cases();
    WriteCases(cases);
    const tm_bench_program program = TmBenchPrograms().front();
    for (const airport_case& c : cases) {
        benchmark::RegisterBenchmark(("BM_Convert/" + c.name).c_str(), BM_Convert, program, c)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable(cases);
    fs::remove_all(Root());
    return 0;
}
