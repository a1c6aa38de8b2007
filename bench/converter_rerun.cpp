// Re-runs of a batch over its own output: 2,000 copies of examples/sample_airport/sample.tap (in 20 folders),
// exported by ExportAirports on all cores with conversion records, as the program runs them.
//
// - FullRun: over empty output folders, every airport converted: what a first run costs (records included).
// - RerunNothingChanged: over the full run's output, nothing changed: every airport is found up to date by
//   its record. The goal is at most 2 % of the full run: what a re-run cannot avoid is reading 2,000 records
//   and looking at what they name.
// - RerunOneChanged: one placement file changed between runs: that airport is converted, the 1,999 others
//   found up to date. Its reference is OneAirport, the same airport converted alone (a batch of one):
//   the re-run may cost that plus 2 % of the full run.
//
// The ratios printed at the end are the ones the goals name.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench/tm_bench_ratio.h"
#include "converter/tm_airport_pd_export.h"
#include "converter/tm_airport_pd_export_batch.h"
#include "foundation/tmsyslog.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTaps = 2000;

const fs::path& Root() {
    static const fs::path root = fs::temp_directory_path() / ("tm_bench_rerun_" + std::to_string(::getpid()));
    return root;
}

tmfilename Path(const fs::path& path) {
    return tmfilename::InitFromString8(path.string());
}

std::string SampleText() {
    std::ifstream source(std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap",
                         std::ios::binary);
    std::ostringstream text;
    text << source.rdbuf();
    return text.str();
}

// The placement file that RerunOneChanged changes.
fs::path ChangedTap() {
    return Root() / "taps/group7/ap7.tap";
}

const fs::path& TapFolder() {
    static const fs::path folder = [] {
        const fs::path in = Root() / "taps";
        const std::string text = SampleText();
        for (int i = 0; i < kTaps; ++i) {
            const fs::path sub = in / ("group" + std::to_string(i % 20));
            fs::create_directories(sub);
            std::ofstream(sub / ("ap" + std::to_string(i) + ".tap"), std::ios::binary) << text;
        }
        return in;
    }();
    return folder;
}

tmairport_pd_export_settings Settings(bool convert_all = false) {
    return {.output_folder = Path(Root() / "out/"),
            .program_build = tmstring8::InitFromCString("build-id:bench"),
            .convert_all = convert_all};
}

// Exports the listing; false when an airport failed or the count is off.
bool Export(const tmairport_pd_pair_listing& listing, const tmairport_pd_export_settings& settings,
            uint64_t expected) {
    tmlist<tmairport_pd_export_result> results;
    return ExportAirports(results, listing, settings, GetHardwareConcurrency()) &&
           results.Count() == expected;
}

// The output of a full run, made once.
void EnsureFullOutput() {
    static const bool made = [] {
        fs::remove_all(Root() / "out");
        fs::create_directories(Root() / "out");
        const tmairport_pd_export_settings settings = Settings();
        return Export(ListPairAirports(Path(TapFolder()), settings), settings, kTaps);
    }();
    (void)made;
}

void BM_FullRun(benchmark::State& state) {
    const tmairport_pd_export_settings settings = Settings();
    const tmairport_pd_pair_listing listing = ListPairAirports(Path(TapFolder()), settings);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(Root() / "full");
        fs::create_directories(Root() / "full");
        state.ResumeTiming();
        tmairport_pd_export_settings full = settings;
        full.output_folder = Path(Root() / "full/");
        if (!Export(listing, full, kTaps)) state.SkipWithError("export failed");
    }
}

void BM_RerunNothingChanged(benchmark::State& state) {
    EnsureFullOutput();
    const tmairport_pd_export_settings settings = Settings();
    for (auto _ : state) {
        if (!Export(ListPairAirports(Path(TapFolder()), settings), settings, kTaps))
            state.SkipWithError("export failed");
    }
}

void BM_RerunOneChanged(benchmark::State& state) {
    EnsureFullOutput();
    const tmairport_pd_export_settings settings = Settings();
    const std::string text = SampleText();
    bool other = false;
    for (auto _ : state) {
        state.PauseTiming();
        other = !other;
        std::ofstream(ChangedTap(), std::ios::binary) << text << (other ? "\n" : "");
        state.ResumeTiming();
        if (!Export(ListPairAirports(Path(TapFolder()), settings), settings, kTaps))
            state.SkipWithError("export failed");
    }
}

// The reference: the changed airport converted alone.
void BM_OneAirport(benchmark::State& state) {
    EnsureFullOutput();
    tmairport_pd_pair_listing listing;
    listing.paths.Add(Path(ChangedTap()));
    const tmairport_pd_export_settings settings = Settings(true);
    for (auto _ : state) {
        if (!Export(listing, settings, 1)) state.SkipWithError("export failed");
    }
}

BENCHMARK(BM_FullRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RerunNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RerunOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OneAirport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetFilePath("/dev/null");
    benchmark::Initialize(&argc, argv);
    tm_bench_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(
        {{"BM_RerunNothingChanged/min_time:2.000/real_time", "BM_FullRun/iterations:3/real_time"},
         {"BM_RerunOneChanged/min_time:2.000/real_time", "BM_FullRun/iterations:3/real_time"},
         {"BM_RerunOneChanged/min_time:2.000/real_time", "BM_OneAirport/min_time:2.000/real_time"}});
    const auto& t = reporter.times;
    const auto full = t.find("BM_FullRun/iterations:3/real_time");
    const auto one = t.find("BM_OneAirport/min_time:2.000/real_time");
    const auto changed = t.find("BM_RerunOneChanged/min_time:2.000/real_time");
    if (full != t.end() && one != t.end() && changed != t.end()) {
        std::printf("one changed airport: %.1f ms over converting it alone, %.2f %% of the full run\n",
                    changed->second - one->second, 100.0 * (changed->second - one->second) / full->second);
    }
    fs::remove_all(Root());
    benchmark::Shutdown();
    return 0;
}
