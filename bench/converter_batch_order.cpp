// The order in which a batch starts its airports. A country's batch is mostly small airports with a few
// large ones, and the large ones may well sort last: started last, each runs alone while the other workers
// have nothing left, and the batch ends long after total work / cores. The batch therefore starts the
// largest placement file first. Here: 30 small airports (copies of LSGY) and 2 large ones (copies of NFFN)
// named so that they come last in list order, each exported whole (ExportAirport: conversion, files) as the
// program does it, with the resource meshes loaded from a resource folder; real conversions, no stand-in.
//
// Compared in the same run, on 2, 4 and all cores, on the batch's own pool (RunExportJobs), in rounds that
// run each of these once (the first of them rotating), so that all meet the same load of the machine:
// - list order (the reference): the jobs started in list order, as the batch did before;
// - largest first: the jobs started in ExportStartOrder, as ExportAirports starts them;
// - ExportAirports itself (listing, duplicate check and summary included) over the same folder.
// The floor on n cores is max(total work / n, the longest airport), total work being the sum of the 32
// airports' times measured one after another before the rounds. Reported per core count: each way's
// median seconds, total work / cores, the floor, each median over the floor and the ratio largest first /
// list order (below 1: largest first ends sooner).
//
// LSGY and NFFN come from ../shared/airports beside the project when they are there, else from the copies
// in tests/data/airportdata.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_resources.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSmall = 30;
constexpr int kLarge = 2;

// Inputs, outputs and resource meshes of the run, removed at its end.
const fs::path kRoot = fs::temp_directory_path() / ("tm_bench_batch_order_" + std::to_string(::getpid()));

// The folder as the converter takes it, ending with "/".
tmfilename Folder(const fs::path& path) {
    tmfilename folder = tmfilename::InitFromString8(path.string());
    folder.AppendString8("/");
    return folder;
}

fs::path AirportPath(const char* name) {
    const fs::path shared =
        fs::path(TM_SOURCE_DIR) / "../shared/airports" / name / (std::string(name) + ".tap");
    if (fs::exists(shared)) return shared;
    return fs::path(TM_SOURCE_DIR) / "tests/data/airportdata" / (std::string(name) + ".tap");
}

// in/small_00/small_00.tap .. in/small_29/ (LSGY), then in/zlarge_0/zlarge_0.tap and in/zlarge_1/ (NFFN):
// the large airports last in list order.
const fs::path& InputFolder() {
    static const fs::path in = [] {
        const fs::path folder = kRoot / "in";
        const auto copy = [&](const fs::path& source, const std::string& name) {
            fs::create_directories(folder / name);
            fs::copy_file(source, folder / name / (name + ".tap"), fs::copy_options::overwrite_existing);
        };
        for (int i = 0; i < kSmall; ++i)
            copy(AirportPath("lsgy"), "small_" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        for (int i = 0; i < kLarge; ++i) copy(AirportPath("nffn"), "zlarge_" + std::to_string(i));
        return folder;
    }();
    return in;
}

const tmairport_pd_export_settings& Settings() {
    static const tmairport_pd_export_settings settings = [] {
        fs::create_directories(kRoot / "out");
        tmairport_pd_export_settings s{.output_folder = Folder(kRoot / "out"),
                                       .resource_folder = Folder(kRoot / "resources")};
        if (!SaveResourceMeshes(s.resource_folder))
            std::fprintf(stderr, "the resource meshes were not written\n");
        return s;
    }();
    return settings;
}

// The placement files in list order, as ExportAirports lists them.
const tmlist<tmfilename>& Paths() {
    static const tmlist<tmfilename> paths = tmsysfile::ListFilesRecursive(Folder(InputFolder()), u"*.tap", 5);
    return paths;
}

// What the jobs of one batch share: a result slot per airport, the lock and the counters.
struct batch_run {
    tmlist<tmairport_pd_export_result> results = SlotPerAirport();
    tmairport_pd_export_run run{Settings(), results, Paths().Count()};

    static tmlist<tmairport_pd_export_result> SlotPerAirport() {
        tmlist<tmairport_pd_export_result> slots;
        slots.Resize(Paths().Count());
        return slots;
    }
    // Exports airport i of Paths() on this thread.
    void Export(uint64_t i) { ExportAirport({&run, Paths()[i], i}); }

    bool Clean() const { return run.failed.load() == 0 && run.progress.load() == Paths().Count(); }
};

// Exports the airports of Paths() on the batch's pool, started in the given order; false when an airport
// failed.
bool RunBatch(const tmlist<uint64_t>& order, uint32_t workers) {
    batch_run run;
    RunExportJobs(order.Count(), workers, [&](uint64_t k) -> tmsysthread_job::work {
        return [&run, i = order[k]](uint64_t) { run.Export(i); };
    });
    return run.Clean();
}

struct work_figures {
    double total = 0;    // seconds, the airports one after another
    double longest = 0;  // seconds, the slowest airport
};

// Every airport exported alone on this thread, once to warm up and once timed.
const work_figures& Work() {
    static const work_figures figures = [] {
        work_figures w;
        for (int pass = 0; pass < 2; ++pass) {
            w = {};
            batch_run run;
            for (uint64_t i = 0; i < Paths().Count(); ++i) {
                const auto start = std::chrono::steady_clock::now();
                run.Export(i);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                w.total += seconds;
                w.longest = std::max(w.longest, seconds);
            }
            if (!run.Clean()) std::fprintf(stderr, "an airport failed on its own\n");
        }
        return w;
    }();
    return figures;
}

uint32_t Workers(const benchmark::State& state) {
    return state.range(0) == 0 ? GetHardwareConcurrency() : static_cast<uint32_t>(state.range(0));
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The three ways of running the batch, timed in the same rounds.
enum arm { kListOrder, kLargestFirst, kExportAirports, kArms };
constexpr const char* kArmNames[kArms] = {"list_order_s", "largest_first_s", "export_airports_s"};

bool RunArm(int which, uint32_t workers) {
    static const tmlist<uint64_t> list_order = [] {
        tmlist<uint64_t> order;
        for (uint64_t i = 0; i < Paths().Count(); ++i) order.Add(i);
        return order;
    }();
    switch (which) {
        case kListOrder:
            return RunBatch(list_order, workers);
        case kLargestFirst:
            return RunBatch(ExportStartOrder(Paths()), workers);
        default: {
            tmlist<tmairport_pd_export_result> results;
            return ExportAirports(results, ListPairAirports(Folder(InputFolder()), Settings()), Settings(),
                                  workers) &&
                   results.Count() == Paths().Count();
        }
    }
}

// Each iteration is one round: the batch in list order, largest first and through ExportAirports, the arm
// that goes first rotating from round to round, so that all three meet the same load of the machine. The
// counters are each arm's median seconds, the floor and each median over the floor; the ratio largest
// first / list order is the one to read.
void BM_StartOrder(benchmark::State& state) {
    const uint32_t workers = Workers(state);
    const double floor = std::max(Work().total / workers, Work().longest);
    std::vector<double> seconds[kArms];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < kArms; ++k) {
            const int which = (round + k) % kArms;
            const auto start = std::chrono::steady_clock::now();
            if (!RunArm(which, workers)) {
                state.SkipWithError("an airport failed");
                return;
            }
            seconds[which].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        ++round;
    }
    state.counters["workers"] = workers;
    state.counters["work_per_core_s"] = Work().total / workers;
    state.counters["floor_s"] = floor;
    for (int which = 0; which < kArms; ++which) state.counters[kArmNames[which]] = Median(seconds[which]);
    state.counters["largest_over_list"] = Median(seconds[kLargestFirst]) / Median(seconds[kListOrder]);
    state.counters["list_over_floor"] = Median(seconds[kListOrder]) / floor;
    state.counters["largest_over_floor"] = Median(seconds[kLargestFirst]) / floor;
}

BENCHMARK(BM_StartOrder)->Arg(2)->Arg(4)->Arg(0)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetEchoStream(nullptr);
    tmsyslog::SetFilePath("/dev/null");
    std::printf("batch: %d x LSGY then %d x NFFN; total work %.3f s, longest airport %.3f s\n", kSmall,
                kLarge, Work().total, Work().longest);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(kRoot);
    return 0;
}
