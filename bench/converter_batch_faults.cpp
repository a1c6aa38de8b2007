// The program on a batch as scenery makers run it, measured from outside: minor page faults, system time
// and wall time of the whole run on all cores, as the kernel counts them for the child process (wait4).
//
// Batch: the 2,000 copies of the sample airport that bench/converter_batch.cpp converts, and kLarge copies
// of the real airport nffn (a medium airport: its scene alone is megabytes before compression), so that
// every worker compresses files of all sizes one after another, as on real airports: small ones, then
// larger ones that make lzham's match list grow from the size the small ones left it to tens of MiB and
// up to 192 MiB.
//
// Programs: the tarmacker built beside this benchmark, and every other build named in TM_BENCH_PROGRAMS
// ("name=path:name=path", e.g. builds of earlier commits): one benchmark each (BM_Batch/<name>), every
// run in an empty output folder. The reference is this build on one core (BM_Batch/this_build/one_core,
// the CPUs limited as taskset does): each program's wall time over it is the inverse of what the cores
// give, its faults and system time over it what the cores cost. The means of each program are also
// shown over this build's on all cores. Run it with --benchmark_repetitions and
// --benchmark_enable_random_interleaving to take turns between the programs on a shared machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

constexpr int kSmall = 2000;
constexpr int kLarge = 100;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("batch_faults");
    return root;
}

// The real airport nffn, the repository's copy.
fs::path LargeAirport() {
    return fs::path(TM_SOURCE_DIR) / "tests/data/airportdata/nffn.tap";
}

// The input folder: the small airports in 20 folders, the large ones in 5.
const fs::path& InputFolder() {
    static const fs::path folder = [] {
        const fs::path in = Root() / "in";
        const std::string small =
            TmBenchReadText(fs::path(TM_SOURCE_DIR) / "examples/sample_airport/sample.tap");
        const std::string large = TmBenchReadText(LargeAirport());
        for (int i = 0; i < kSmall; ++i) {
            const fs::path sub = in / ("group" + std::to_string(i % 20));
            fs::create_directories(sub);
            std::ofstream(sub / ("ap" + std::to_string(i) + ".tap"), std::ios::binary) << small;
        }
        for (int i = 0; i < kLarge; ++i) {
            const fs::path sub = in / ("large" + std::to_string(i % 5));
            fs::create_directories(sub);
            std::ofstream(sub / ("big" + std::to_string(i) + ".tap"), std::ios::binary) << large;
        }
        return in;
    }();
    return folder;
}

// The job's bundle and database folders below output (absolute paths): the batch writes bundles and database
// copies too.
std::string BundleMembers(const fs::path& output) {
    return "                <[string8][folder_output_file_bundles][" + (output / "bundles/").string() +
           "]>\n                <[string8][folder_output_airports_db][" +
           (output / "cdnorigin/ios/airports_db/").string() + "]>\n";
}

using program = tm_bench_program;

struct figures {
    double wall_s = 0;
    double system_s = 0;
    double faults = 0;
    int runs = 0;
};
std::map<std::string, figures> g_figures;  // benchmark name -> sums over its runs

void BM_Batch(benchmark::State& state, const program& p, bool one_core, const std::string& name) {
    std::string folder_name = name.substr(name.find('/') + 1);
    std::replace(folder_name.begin(), folder_name.end(), '/', '_');
    const fs::path folder = Root() / "runs" / folder_name;
    for (auto _ : state) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "config.txt")
            << TmBenchConfigText((InputFolder() / "").string(), (folder / "out" / "airports/").string(),
                                 BundleMembers(folder / "out"));
        // The program's lines go to its tm.log; its console output is not part of the measurement.
        const tm_bench_run usage = TmBenchRunProgram(p.path, folder, "/dev/null", one_core);
        if (!usage.ok) {
            state.SkipWithError(
                ("the program failed: " + p.path + " (see " + folder.string() + "/tm.log)").c_str());
            return;
        }
        state.SetIterationTime(usage.wall_s);
        state.counters["faults"] = static_cast<double>(usage.minor_faults);
        state.counters["sys_s"] = usage.system_s;
        state.counters["user_s"] = usage.user_s;
        figures& f = g_figures[name];
        f.wall_s += usage.wall_s;
        f.system_s += usage.system_s;
        f.faults += static_cast<double>(usage.minor_faults);
        ++f.runs;
    }
    state.counters["airports"] = kSmall + kLarge;
}

// Means per run of each benchmark that ran, and their ratios to the one-core reference and to the first
// program on all cores.
void PrintRatios(const std::vector<std::string>& all_cores, const std::string& reference) {
    auto mean = [](const std::string& name, figures& out) {
        const auto it = g_figures.find(name);
        if (it == g_figures.end() || it->second.runs == 0) return false;
        const double n = it->second.runs;
        out = {it->second.wall_s / n, it->second.system_s / n, it->second.faults / n, 1};
        return true;
    };
    figures one_core;
    figures first;
    const bool have_one_core = mean(reference, one_core);
    const bool have_first = mean(all_cores.front(), first);
    std::printf("\n%-34s %8s %8s %11s | %-22s | %-22s\n", "means per run", "wall s", "system s", "faults",
                "  over one core", ("  over " + all_cores.front()).c_str());
    std::printf("%-34s %8s %8s %11s | %6s %7s %7s | %6s %7s %7s\n", "", "", "", "", "wall", "system",
                "faults", "wall", "system", "faults");
    std::vector<std::string> names = all_cores;
    names.push_back(reference);
    for (const std::string& name : names) {
        figures f;
        if (!mean(name, f)) continue;
        std::printf("%-34s %8.2f %8.2f %11.0f |", name.c_str(), f.wall_s, f.system_s, f.faults);
        for (const auto& [have, base] : {std::pair{have_one_core, one_core}, std::pair{have_first, first}}) {
            if (have) {
                std::printf(" %6.3f %7.3f %7.3f |", f.wall_s / base.wall_s, f.system_s / base.system_s,
                            f.faults / base.faults);
            } else {
                std::printf(" %22s |", "");
            }
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<program> programs = TmBenchPrograms();
    std::vector<std::string> all_cores;
    for (const program& p : programs) {
        const std::string name = "BM_Batch/" + p.name;
        all_cores.push_back(name);
        benchmark::RegisterBenchmark(name.c_str(), BM_Batch, p, false, name)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    const std::string reference = "BM_Batch/" + programs.front().name + "/one_core";
    benchmark::RegisterBenchmark(reference.c_str(), BM_Batch, programs.front(), true, reference)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InputFolder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios(all_cores, reference);
    fs::remove_all(Root());
    return 0;
}
