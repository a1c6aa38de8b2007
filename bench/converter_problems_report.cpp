// The problems report of a large batch as a scenery maker opens it: how long a headless Chromium takes to
// lay out the whole page, and how large the page is, for the report of this build and of each other build
// named in TM_BENCH_PROGRAMS ("name=path:name=path", e.g. the build of the commit before the report had
// close-ups), the reference being the first of those.
//
// Batch: 300 airports with problems: 135 copies each of tests/data/converter/xpro/xpro.tap (a problem of each
// kind) and tests/data/converter/xclose/xclose.tap (a sliver and a ring crossing itself three times), and 30
// copies of the real airport nffn (7,799 points) with a bow tie tarmac and a painted line out of reach added,
// each copy under a name of its own. Each program converts the batch once, in a working folder of its own
// (not measured); its report is then opened with a script at its end that forces the layout of the whole page
// and notes the time since the page was requested (performance.now()): the time measured. The process's
// wall time, Chromium's start included, is a counter beside it. Run it with --benchmark_repetitions=5 and
// --benchmark_enable_random_interleaving on a shared machine: the ratios printed at the end are of the
// medians.
//
// Size: each report's bytes, and of this build's the bytes of its close-ups (the <div class="closeups">
// blocks), so that what the report grew by can be held against what the close-ups take.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "bench/support/tm_bench_programs.h"
#include "bench/tm_bench_scratch.h"
#include "foundation/tmgeodesy.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEachSmall = 135;
constexpr int kLarge = 30;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("problems_report");
    return root;
}

// nffn with two problems added: a bow tie tarmac by its first runway end and a line 200 km north.
std::string LargeAirportText(const fs::path& folder) {
    tm_airport_pd airport;
    const fs::path source = fs::path(TM_SOURCE_DIR) / "tests/data/airportdata/nffn.tap";
    if (!LoadAirportPd(airport, tmfilename::InitFromUtf8(source.string()), false)) return {};
    const vector2_float64 at = airport.runway_pairs.IsEmpty()
                                   ? vector2_float64{178.56, -17.75}
                                   : airport.runway_pairs[0].runway_pair[0].threshold;
    tm_airport_pd_tarmac& bow_tie = *airport.tarmacs.AddDefault();
    for (const vector2_float64& d : {vector2_float64{0.001, 0.001}, vector2_float64{0.002, 0.002},
                                     vector2_float64{0.002, 0.001}, vector2_float64{0.001, 0.002}})
        bow_tie.points.Add(at + d);
    bow_tie.material = tmstring8::InitFromCString("asphalt_apron__typestd");
    tm_airport_pd_line& far = *airport.lines.AddDefault();
    far.points.Add(at + vector2_float64{0, 1.8});
    far.points.Add(at + vector2_float64{0.001, 1.8});
    far.name = tmstring8::InitFromCString("yellow");
    const fs::path path = folder / "nffn_problems.tap";
    if (!SaveAirportPd(airport, tmfilename::InitFromUtf8(path.string()), true)) return {};
    return TmBenchReadText(path);
}

// The input folder: the batch in groups of 30.
const fs::path& InputFolder() {
    static const fs::path folder = [] {
        const fs::path in = Root() / "in";
        fs::create_directories(Root());
        const std::string data = std::string(TM_SOURCE_DIR) + "/tests/data/converter/";
        const std::string texts[] = {TmBenchReadText(data + "xpro/xpro.tap"),
                                     TmBenchReadText(data + "xclose/xclose.tap"), LargeAirportText(Root())};
        int n = 0;
        const auto add = [&](const std::string& text) {
            const fs::path sub = in / ("group" + std::to_string(n / 30));
            fs::create_directories(sub);
            std::ofstream(sub / ("ap" + std::to_string(n) + ".tap"), std::ios::binary) << text;
            ++n;
        };
        for (int i = 0; i < kEachSmall; ++i) {
            add(texts[0]);
            add(texts[1]);
        }
        for (int i = 0; i < kLarge; ++i) add(texts[2]);
        return in;
    }();
    return folder;
}

using program = tm_bench_program;

// The program's report of the batch (converted once, in its own working folder); empty when it failed.
const std::string& Report(const program& p) {
    static std::map<std::string, std::string> reports;
    const auto found = reports.find(p.name);
    if (found != reports.end()) return found->second;
    const fs::path folder = Root() / "runs" / p.name;
    fs::create_directories(folder);
    std::ofstream(folder / "config.txt") << TmBenchConfigText((InputFolder() / "").string(), "out/");
    const std::string command =
        "cd '" + folder.string() + "' && '" + p.path + "' config.txt > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::string report;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        report = TmBenchReadText(folder / "airports_problems.html");
    return reports[p.name] = report;
}

// The script at the end of the page: the time from the page's request to its whole layout, in milliseconds.
constexpr char kTiming[] =
    "<script>document.documentElement.getBoundingClientRect();"
    "const laid=performance.now();"
    "const t=document.createElement('pre');t.id='laid-out';t.textContent=String(laid);"
    "document.body.appendChild(t);</script>\n";

struct render {
    bool ok = false;
    double laid_out_ms = 0;
    double wall_s = 0;
};

render Render(const program& p) {
    render r;
    const std::string& report = Report(p);
    if (report.empty()) return r;
    const fs::path folder = Root() / "runs" / p.name;
    std::string timed = report;
    const size_t end = timed.rfind("</body>");
    timed.insert(end == std::string::npos ? timed.size() : end, kTiming);
    std::ofstream(folder / "timed.html", std::ios::binary) << timed;
    const std::string command =
        "chromium --headless --no-sandbox --disable-gpu --no-first-run --window-size=1400,900 --dump-dom "
        "'file://" +
        (folder / "timed.html").string() + "' > '" + (folder / "dom.txt").string() + "' 2> /dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string dom = TmBenchReadText(folder / "dom.txt");
    const size_t at = dom.find("<pre id=\"laid-out\">");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return r;
    r.laid_out_ms = std::stod(dom.substr(dom.find('>', at) + 1));
    r.ok = true;
    return r;
}

std::map<std::string, std::vector<double>> g_laid_out;  // program name -> seconds of each run

void BM_RenderReport(benchmark::State& state, const program& p) {
    for (auto _ : state) {
        const render r = Render(p);
        if (!r.ok) {
            state.SkipWithError(("no report to render from " + p.path).c_str());
            return;
        }
        state.SetIterationTime(r.laid_out_ms / 1000);
        state.counters["chromium_wall_s"] = r.wall_s;
        g_laid_out[p.name].push_back(r.laid_out_ms / 1000);
    }
    state.counters["report_bytes"] = static_cast<double>(Report(p).size());
}

// The bytes of the close-ups in a report.
uint64_t CloseUpBytes(const std::string& report) {
    uint64_t bytes = 0;
    const std::string open = "<div class=\"closeups\">";
    for (size_t at = report.find(open); at != std::string::npos; at = report.find(open, at + 1)) {
        const size_t end = report.find("</div>", at);
        if (end == std::string::npos) break;
        bytes += end + 6 - at;
    }
    return bytes;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintFigures(const std::vector<program>& programs) {
    std::printf("\n%-16s %14s %14s %14s %10s %10s\n", "report of", "bytes", "close-up bytes", "other bytes",
                "median ms", "runs");
    for (const program& p : programs) {
        const std::string& report = Report(p);
        const auto runs = g_laid_out.find(p.name);
        const uint64_t close_ups = CloseUpBytes(report);
        std::printf("%-16s %14zu %14llu %14llu %10.1f %10zu\n", p.name.c_str(), report.size(),
                    static_cast<unsigned long long>(close_ups),
                    static_cast<unsigned long long>(report.size() - close_ups),
                    runs == g_laid_out.end() ? 0.0 : Median(runs->second) * 1000,
                    runs == g_laid_out.end() ? size_t{0} : runs->second.size());
    }
    if (programs.size() < 2) {
        std::printf("(no reference: name the reference build in TM_BENCH_PROGRAMS=name=path)\n");
        return;
    }
    const program& own = programs.front();
    const program& reference = programs[1];
    const auto a = g_laid_out.find(own.name);
    const auto b = g_laid_out.find(reference.name);
    if (a == g_laid_out.end() || b == g_laid_out.end()) return;
    const double grown =
        static_cast<double>(Report(own).size()) - static_cast<double>(Report(reference).size());
    std::printf(
        "\n%s over %s: layout time (median) %.3f; bytes grown %.0f, of which its close-ups take %llu "
        "(%.3f)\n",
        own.name.c_str(), reference.name.c_str(), Median(a->second) / Median(b->second), grown,
        static_cast<unsigned long long>(CloseUpBytes(Report(own))),
        grown / static_cast<double>(std::max<uint64_t>(1, CloseUpBytes(Report(own)))));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<program> programs = TmBenchPrograms();
    for (const program& p : programs) {
        const std::string name = "BM_RenderReport/" + p.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_RenderReport, p)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InputFolder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintFigures(programs);
    fs::remove_all(Root());
    return 0;
}
