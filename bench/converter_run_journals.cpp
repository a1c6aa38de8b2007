// The start of a run looks for journals in its folders and in the folders one and two levels below them
// that a link leads to (an airport folder kept on another disk holds a copy of its commit's journal of its
// own). Measured over an output folder of 2,000 airport folders with no journal anywhere, every tenth
// airport folder a link to a folder elsewhere, in the two layouts a configuration gives: "<country>/<name>/"
// (20 country folders of 100) and "<name>/" (2,000 airport folders directly in the output folder):
// - StartTwoLevels, StartOneLevel: RecoverRunJournals, the look for journals a run starts with.
// - SweepEveryAirportFolder, the reference: what every run does anyway before it judges its airports, one
//   listing of each airport folder (tmsysfile::RemoveStaleTemporaries, which finds nothing to remove).
// The look should cost well under that pass in the two-level layout (it lists the country folders and the
// linked airport folders), and about that pass in the one-level one (it lists each airport folder once).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/tm_bench_ratio.h"
#include "bench/tm_bench_scratch.h"
#include "converter/tmairport_pd_run_journals.h"
#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_folder_lock.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAirports = 2000;
constexpr int kPerCountry = 100;
constexpr int kLinkedEvery = 10;

const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path made = TmBenchScratchFolder("run_journals");
        fs::create_directories(made);
        return made;
    }();
    static const bool removed_at_exit = std::atexit([] {
                                            std::error_code ignored;
                                            fs::remove_all(Folder(), ignored);
                                        }) == 0;
    (void)removed_at_exit;
    return folder;
}

// The output folder of the layout (made once), and its airport folders as a run names them.
struct output_tree {
    fs::path output;
    std::vector<tmfilename> airports;
};

const output_tree& TreeOf(bool two_levels) {
    static output_tree trees[2];
    output_tree& tree = trees[two_levels ? 1 : 0];
    if (!tree.airports.empty()) return tree;
    tree.output = Folder() / (two_levels ? "out2" : "out1");
    const fs::path elsewhere = Folder() / (two_levels ? "disk2" : "disk1");
    for (int i = 0; i < kAirports; ++i) {
        const std::string name = "x" + std::to_string(i);
        const fs::path parent =
            two_levels ? tree.output / ("c" + std::to_string(i / kPerCountry)) : tree.output;
        fs::create_directories(parent);
        fs::path airport = parent / name;
        if (i % kLinkedEvery == 0) {
            fs::create_directories(elsewhere / name);
            fs::create_directory_symlink(elsewhere / name, airport);
        } else {
            fs::create_directories(airport);
        }
        // An airport folder's files: its scene, textures and record.
        for (const char* file : {"a.wad", "a.tsc", "a.ttx", "a.conversion_record"})
            std::ofstream(airport / file) << "x";
        tree.airports.push_back(tmfilename::InitFromString8(airport.string() + "/"));
    }
    return tree;
}

void Start(benchmark::State& state, bool two_levels) {
    const output_tree& tree = TreeOf(two_levels);
    const tmfilename output = tmfilename::InitFromString8(tree.output.string() + "/");
    tmlist<tmfilename> outputs;
    outputs.Add(output);
    tmlist<tmsysfile_folder_lock> locks;
    tmsysfile_folder_lock lock;
    if (lock.Acquire(output) != tmsysfile_folder_lock::kHeld) {
        state.SkipWithError("the output folder cannot be locked");
        return;
    }
    locks.Add(std::move(lock));
    for (auto _ : state) {
        const tmairport_pd_run_journals journals = RecoverRunJournals(locks, outputs);
        if (!journals.kept.IsEmpty()) state.SkipWithError("a journal was found");
        benchmark::DoNotOptimize(journals.kept_files.Count());
    }
}

void BM_StartTwoLevels(benchmark::State& state) {
    Start(state, true);
}

void BM_StartOneLevel(benchmark::State& state) {
    Start(state, false);
}

void BM_SweepEveryAirportFolder(benchmark::State& state) {
    const output_tree& tree = TreeOf(true);
    for (auto _ : state) {
        uint64_t removed = 0;
        for (const tmfilename& airport : tree.airports) removed += tmsysfile::RemoveStaleTemporaries(airport);
        if (removed != 0) state.SkipWithError("a temporary file was removed");
        benchmark::DoNotOptimize(removed);
    }
}

BENCHMARK(BM_StartTwoLevels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_StartOneLevel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_SweepEveryAirportFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
    const std::string reference = "BM_SweepEveryAirportFolder/min_time:1.000/real_time";
    return TmBenchRunWithRatios(argc, argv,
                                {{"BM_StartTwoLevels/min_time:1.000/real_time", reference},
                                 {"BM_StartOneLevel/min_time:1.000/real_time", reference}});
}
