// What problems and long lists cost, converted by the program as a scenery maker runs it: wall time and
// peak memory (the child's maximum resident set, wait4) of an airport with many problems or a very long
// list, against the same airport with a tenth of them, run in the same process one after the other.
// Problems are told with the file lines of their elements and the points they quote as the file writes
// them; that lookup walks each file once for all of its problems, so ten times the problems should cost
// about ten times as much, never a hundred. A list far longer than any airport's is cut at its bound,
// so a list of 1,000,000 entries should cost about what one of 100,000 does, and tell it in one line.
//
// Airport: nffn (tests/data/airportdata/nffn.tap, the largest real airport the repository holds), with
//   empty_tarmacs   n tarmacs without points (each left out: two problems and a line of fixed text)
//   empty_runways   n runway pairs without thresholds (each out of reach at 0 0); the list is cut at its
//                   bound of 100, so the larger count costs what the smaller does
//   far_tarmacs     n tarmacs of three points 200 km north (each out of reach, quoting its point with
//                   the coordinates its file writes)
//   list_<name>     a list of n entries: empty tarmacs, empty runway pairs (the largest entries), lights,
//                   ground texts; cut at its bound (10,000 to 100,000), with one warning naming its first
//                   entry left out
// The table at the end gives each pair's figures (means over the iterations) and whether the larger
// costs at most 12 times the smaller's time and, for the lists, stays under 1 GB with one line naming the
// bound. The console lines of each run go to console.txt in its folder.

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

namespace {

namespace fs = std::filesystem;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("problems_linear");
    return root;
}

// A pair of airports: the smaller one (the reference) and the larger one, of one kind.
struct airport_pair {
    std::string kind;
    size_t small = 0;
    size_t large = 0;
    bool list = false;  // a list beyond its bound: the larger must stay under 1 GB with one bound line
};

const airport_pair kPairs[] = {
    {"empty_tarmacs", 1250, 12500, false},        {"empty_runways", 400, 4000, false},
    {"far_tarmacs", 1250, 12500, false},          {"list_tarmacs", 100000, 1000000, true},
    {"list_runway_pairs", 100000, 1000000, true}, {"list_lights", 100000, 1000000, true},
    {"list_groundtexts", 100000, 1000000, true},
};

std::string Name(const std::string& kind, size_t count) {
    return kind + "_" + std::to_string(count);
}

// The list's type and member, and one entry's body (its members, indented), for each kind.
struct entry_form {
    const char* type;
    const char* member;
    std::string body;
};

entry_form FormOf(const std::string& kind) {
    if (kind == "empty_runways" || kind == "list_runway_pairs")
        return {"tm_airport_pd_rwy_pair", "runway_pairs", ""};
    if (kind == "far_tarmacs") {
        return {"tm_airport_pd_tarmac", "tarmacs",
                "                <[list_vector2_float64][points][(177.4467 -15.9513) (177.4487 -15.9513) "
                "(177.4477 -15.9503)]>\n                <[string8u][material][asphalt_apron__typestd]>\n"};
    }
    if (kind == "list_lights") {
        return {"tm_airport_pd_light", "lights",
                "                <[vector3_float64][position][177.4467 -17.7513 0]>\n"
                "                <[float32][intensity][1]>\n"};
    }
    if (kind == "list_groundtexts") {
        return {"tm_airport_pd_groundtext", "groundtexts",
                "                <[vector2_float64][position][177.4467 -17.7513]>\n"
                "                <[vector2_float64][size][1 2]>\n"};
    }
    return {"tm_airport_pd_tarmac", "tarmacs", ""};
}

// nffn with `count` entries of the kind appended to their list (after its own entries, or as a list of
// their own where nffn has none).
std::string AirportText(const std::string& real, const std::string& kind, size_t count) {
    const entry_form form = FormOf(kind);
    const std::string head = std::string("        <[list_") + form.type + "][" + form.member + "][]\n";
    size_t at = real.find(head);
    size_t first = 0;
    std::string text;
    if (at != std::string::npos) {
        const size_t end = real.find("\n        >\n", at) + 1;
        const std::string opening = std::string("<[") + form.type + "][element][";
        for (size_t p = real.find(opening, at); p < end; p = real.find(opening, p + 1)) ++first;
        text = real.substr(0, end);
        at = end;
    } else {
        at = real.find("        <[list_tm_airport_pd_taxisign]");
        text = real.substr(0, at) + head;
    }
    text.reserve(real.size() + count * (60 + form.body.size()));
    for (size_t i = 0; i < count; ++i) {
        text += std::string("            <[") + form.type + "][element][" + std::to_string(first + i) + "]\n";
        text += form.body;
        text += "            >\n";
    }
    if (first == 0) text += "        >\n";
    text += real.substr(at);
    return text;
}

// Writes the airport's folder, one at a time: a child's peak memory counts what the benchmark held when it
// was forked.
void WriteAirport(const std::string& real, const std::string& kind, size_t count) {
    const std::string name = Name(kind, count);
    const fs::path folder = Root() / name;
    fs::create_directories(folder / "in" / name);
    std::ofstream(folder / "in" / name / (name + ".tap"), std::ios::binary) << AirportText(real, kind, count);
    std::ofstream(folder / "config.txt") << TmBenchConfigText("in/", "out/");
}

struct figures {
    tm_bench_totals totals;
    int lines = 0;        // the airport's error and warning lines on the console
    int bound_lines = 0;  // of them, those that tell a list cut at its bound
};
std::map<std::string, figures> g_figures;

void BM_Convert(benchmark::State& state, const tm_bench_program& program, const std::string& name) {
    const fs::path folder = Root() / name;
    figures& f = g_figures[name];
    if (!TmBenchTimeRuns(state, program.path, folder, f.totals)) return;
    std::istringstream console(TmBenchReadText(folder / "console.txt"));
    f.lines = 0;
    f.bound_lines = 0;
    for (std::string line; std::getline(console, line);) {
        // A line of its own (past the time), not the summary's repetition of one.
        size_t p = line.find_first_not_of(" 0123456789.");
        if (p != std::string::npos && line[p] == ':') p = line.find_first_not_of(' ', p + 1);
        if (p == std::string::npos ||
            (line.compare(p, 8, "ERROR:  ") != 0 && line.compare(p, 10, "WARNING:  ") != 0))
            continue;
        ++f.lines;
        if (line.find("entries, more than the") != std::string::npos) ++f.bound_lines;
    }
}

void PrintTable() {
    std::printf("\n%-18s %9s %9s %9s %9s %9s %10s %8s %7s  %s\n", "airport", "smaller", "wall s", "peak MB",
                "larger", "wall s", "peak MB", "time x", "lines", "within (12x; lists: < 1 GB, one line)");
    for (const airport_pair& pair : kPairs) {
        const tm_bench_totals& s = g_figures[Name(pair.kind, pair.small)].totals;
        const figures& large = g_figures[Name(pair.kind, pair.large)];
        const tm_bench_totals& l = large.totals;
        if (s.runs == 0 || l.runs == 0) continue;
        const double small_s = s.wall_s / s.runs;
        const double large_s = l.wall_s / l.runs;
        const double large_mb = l.peak_mb / l.runs;
        bool within = large_s <= 12 * small_s;
        if (pair.list) within = within && large_mb < 1024 && large.bound_lines == 1;
        std::printf("%-18s %9zu %9.3f %9.1f %9zu %9.3f %10.1f %8.2f %7d  %s\n", pair.kind.c_str(), pair.small,
                    small_s, s.peak_mb / s.runs, pair.large, large_s, large_mb, large_s / small_s,
                    large.lines, within ? "yes" : "NO");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string real = TmBenchReadText(fs::path(TM_SOURCE_DIR) / "tests/data/airportdata/nffn.tap");
    const tm_bench_program program = TmBenchPrograms().front();
    for (const airport_pair& pair : kPairs) {
        for (const size_t count : {pair.small, pair.large}) {
            WriteAirport(real, pair.kind, count);
            benchmark::RegisterBenchmark(("BM_Convert/" + Name(pair.kind, count)).c_str(), BM_Convert,
                                         program, Name(pair.kind, count))
                ->Iterations(pair.list ? 1 : 3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    fs::remove_all(Root());
    return 0;
}
