// The batch export and the base list step of the program.
//
// Batch: 2,000 small placement files (copies of examples/sample_airport/sample.tap) exported by
// ExportAirports with 1, 2 and all workers, against the same listing and the same per-airport job run by n
// plain std::threads that share an atomic index (no pool, no bound on outstanding jobs, no listing lines or
// summary). The plain threads are the least any batch of these jobs costs, so the ratio is what the pool, its
// bound and its lines add; they may cost the batch a tenth of its throughput at most (time ratio 1.11). The
// batch is also run with commits that write only their journals to the disk before the switch
// (tmsysfile::commit_sync::kJournal), beside the default that writes every new file and folder: what syncing
// each airport's files costs.
//
// The same scheduling with jobs of 1 ms (400 of them) against the same plain threads: what the batch costs
// once an airport's job does more than load its file.
//
// Base list step: 5,000 detailed airport files added to a base list of 50,000 entries (list loaded, files
// loaded, missing airports appended, list saved in both forms, KML written), against bare loads of the
// list and the same 5,000 files, one after another and on all threads. The step is also timed without its
// two saves, and the saves alone (the compressed form is lzham at level 3), since they dominate it. Loading
// the list and the files is the work the step cannot avoid, so without its saves the step may add a fifth to
// it at most (1.2x the bare loads).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/tm_bench_ratio.h"
#include "bench/tm_bench_scratch.h"
#include "converter/tmairport_base_update.h"
#include "converter/tmairport_pd_commit_queue.h"
#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsysthread_parallel_for.h"
#include "storage/tmsysfile_write_group.h"
#include "worlddb/tmworld_airport_base_file.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTaps = 2000;
constexpr int kWads = 5000;
constexpr int kBaseEntries = 50000;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("converter");
    return root;
}

tmfilename Path(const fs::path& path) {
    return tmfilename::InitFromString8(path.string());
}

// 2,000 copies of the sample airport in 20 folders.
const fs::path& TapFolder() {
    static const fs::path folder = [] {
        const fs::path in = Root() / "taps";
        std::ifstream source(std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap",
                             std::ios::binary);
        std::ostringstream text;
        text << source.rdbuf();
        for (int i = 0; i < kTaps; ++i) {
            const fs::path sub = in / ("group" + std::to_string(i % 20));
            fs::create_directories(sub);
            std::ofstream(sub / ("ap" + std::to_string(i) + ".tap"), std::ios::binary) << text.str();
        }
        return in;
    }();
    return folder;
}

// 5,000 detailed airports with two runways each, spread over the world, and a base list of 50,000 other
// entries.
const fs::path& WadFolder() {
    static const fs::path folder = [] {
        const fs::path db = Root() / "db";
        std::mt19937_64 random(17);
        std::uniform_real_distribution<double> lon(-3.1, 3.1), lat(-1.2, 1.2), offset(-0.0004, 0.0004);
        for (int i = 0; i < kWads; ++i) {
            tmworld_airport_detailed record;
            const std::string icao = "W" + std::to_string(i);
            record.icao.Assign(icao);
            record.name.Assign("Detailed airport " + icao);
            const double x = lon(random), y = lat(random);
            record.position = LonLatToWebMercator(x, y);
            for (int r = 0; r < 2; ++r) {
                tmworld_airport_detailed_rwy_pair& pair = *record.runway_pairs.AddDefault();
                pair.width = 45;
                pair.runway_pair[0].threshold = LonLatToWebMercator(x + offset(random), y + offset(random));
                pair.runway_pair[1].threshold = LonLatToWebMercator(x + offset(random), y + offset(random));
            }
            const fs::path sub = db / ("g" + std::to_string(i % 50));
            fs::create_directories(sub);
            SaveAirportDetailed(record, Path(sub / (icao + ".wad")), false);
        }
        tmworld_airport_base_list list;
        list.airports.Reserve(kBaseEntries);
        for (int i = 0; i < kBaseEntries; ++i) {
            tmworld_airport_base& entry = *list.airports.AddDefault();
            entry.icao.Assign("B" + std::to_string(i));
            entry.name.Assign("Base airport " + std::to_string(i));
            entry.rwys.Add(
                tmworld_airport_base_rwy::InitWith({100.0 + i * 1e-3, 200}, {100.0 + i * 1e-3, 201}, 2500));
        }
        SaveAirportBaseList(list, Path(Root() / "base.bin"), false);
        return db;
    }();
    return folder;
}

uint32_t Workers(const benchmark::State& state) {
    return state.range(0) == 0 ? GetHardwareConcurrency() : static_cast<uint32_t>(state.range(0));
}

void SetAirportCounters(benchmark::State& state, int airports) {
    state.counters["airports/s"] =
        benchmark::Counter(static_cast<double>(airports) * state.iterations(), benchmark::Counter::kIsRate);
}

// The batch as the program exports it, its commits syncing as sync says.
void ExportBatch(benchmark::State& state, tmsysfile::commit_sync sync) {
    tmsysfile::SetCommitSync(sync);
    const tmfilename input = Path(TapFolder());
    const tmairport_pd_export_settings settings{.output_folder = Path(Root() / "out/")};
    fs::create_directories(Root() / "out");
    for (auto _ : state) {
        tmlist<tmairport_pd_export_result> results;
        const bool clean =
            ExportAirports(results, ListPairAirports(input, settings), settings, Workers(state));
        if (!clean || results.Count() != kTaps) {
            state.SkipWithError("export failed");
            break;
        }
    }
    tmsysfile::SetCommitSync(tmsysfile::commit_sync::kEverything);
    state.counters["workers"] = Workers(state);
    SetAirportCounters(state, kTaps);
}

void BM_ExportAirports(benchmark::State& state) {
    ExportBatch(state, tmsysfile::commit_sync::kEverything);
}

// The batch with commits that sync only their journals, beside the default that syncs every new file and
// folder of a commit: what syncing each airport's files costs.
void BM_ExportAirportsSyncJournal(benchmark::State& state) {
    ExportBatch(state, tmsysfile::commit_sync::kJournal);
}

// The reference: the same listing and the same job body, run by n threads taking the next index from one
// atomic counter, its commits on the same committing threads as the batch's.
void BM_PlainThreads(benchmark::State& state) {
    const tmfilename input = Path(TapFolder());
    const tmairport_pd_export_settings settings{.output_folder = Path(Root() / "out/")};
    fs::create_directories(Root() / "out");
    for (auto _ : state) {
        const tmlist<tmfilename> paths = tmsysfile::ListFilesRecursive(input, u"*.tap", 5);
        tmlist<tmairport_pd_export_result> results;
        results.Resize(paths.Count());
        tmairport_pd_commit_queue commits(Workers(state));
        tmairport_pd_export_run run{settings, results, paths.Count(), nullptr, &commits};
        std::atomic<uint64_t> next{0};
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < Workers(state); ++t) {
            threads.emplace_back([&] {
                for (uint64_t i = next++; i < paths.Count(); i = next++) ExportAirport({&run, paths[i], i});
            });
        }
        for (std::thread& thread : threads) thread.join();
        commits.Drain();
        if (results.Count() != kTaps) {
            state.SkipWithError("reference failed");
            return;
        }
    }
    state.counters["workers"] = Workers(state);
    SetAirportCounters(state, kTaps);
}

// Spins for about 1 ms of this thread's CPU time.
void BusyMillisecond() {
    timespec start{}, now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    do {
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 1000000L);
}

constexpr int kBusyJobs = 400;

void BM_Jobs1ms(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<int> done{0};
        RunExportJobs(kBusyJobs, Workers(state), [&](uint64_t) -> tmsysthread_job::work {
            return [&](uint64_t) {
                BusyMillisecond();
                ++done;
            };
        });
        if (done.load() != kBusyJobs) state.SkipWithError("jobs lost");
    }
    state.counters["workers"] = Workers(state);
}

void BM_PlainThreads1ms(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<int> next{0}, done{0};
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < Workers(state); ++t) {
            threads.emplace_back([&] {
                for (int i = next++; i < kBusyJobs; i = next++) {
                    BusyMillisecond();
                    ++done;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        if (done.load() != kBusyJobs) state.SkipWithError("jobs lost");
    }
    state.counters["workers"] = Workers(state);
}

void BM_BaseListStep(benchmark::State& state) {
    const tmfilename db = Path(WadFolder() / "");
    for (auto _ : state) {
        if (!UpdateAirportBaseList(Path(Root() / "base.bin"), Path(Root() / "base_out.bin"), db,
                                   Path(Root() / "airports_all.kml"))
                 .Succeeded()) {
            state.SkipWithError("base list step failed");
            return;
        }
    }
    state.counters["entries_out"] = static_cast<double>(kBaseEntries + kWads);
    SetAirportCounters(state, kWads);
}

// The step without its saves: the list loaded, the files loaded and appended, the KML written.
void BM_BaseListStepWithoutSaves(benchmark::State& state) {
    const tmfilename db = Path(WadFolder() / "");
    for (auto _ : state) {
        tmworld_airport_base_list list;
        if (!LoadAirportBaseList(list, Path(Root() / "base.bin"))) {
            state.SkipWithError("list load failed");
            return;
        }
        const tmlist<tmairports_kml_placemark> placemarks = AddDetailedAirports(list, db);
        if (list.airports.Count() != kBaseEntries + kWads ||
            !WriteAirportsKml(Path(Root() / "airports_all.kml"), placemarks.Span())) {
            state.SkipWithError("step failed");
            return;
        }
    }
    SetAirportCounters(state, kWads);
}

// The two saves of the step alone: 55,000 entries, compressed and as text.
void BM_BaseListSaves(benchmark::State& state) {
    tmworld_airport_base_list list;
    LoadAirportBaseList(list, Path(Root() / "base.bin"));
    AddDetailedAirports(list, Path(WadFolder() / ""));
    for (auto _ : state) {
        if (!SaveAirportBaseList(list, Path(Root() / "saved.bin"), false) ||
            !SaveAirportBaseList(list, Path(Root() / "saved.bin.txt"), true)) {
            state.SkipWithError("save failed");
            return;
        }
    }
}

// The reference: loading the list and the 5,000 files and nothing else; the files on 1 or all threads.
void BM_BareLoads(benchmark::State& state) {
    const tmlist<tmfilename> paths = tmsysfile::ListFilesRecursive(Path(WadFolder() / ""), u"*.wad", 4);
    for (auto _ : state) {
        tmworld_airport_base_list list;
        if (!LoadAirportBaseList(list, Path(Root() / "base.bin"))) {
            state.SkipWithError("list load failed");
            return;
        }
        std::atomic<uint64_t> loaded{0};
        tmsysthread_parallel_for::DoWork(paths.Count(), static_cast<uint32_t>(state.range(0)),
                                         [&](uint64_t i) {
                                             tmworld_airport_detailed record;
                                             if (LoadAirportDetailed(paths[i], tmfilename(), record))
                                                 ++loaded;
                                         });
        if (loaded.load() != kWads) {
            state.SkipWithError("load failed");
            return;
        }
    }
    SetAirportCounters(state, kWads);
}

BENCHMARK(BM_ExportAirports)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportAirportsSyncJournal)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainThreads)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs1ms)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainThreads1ms)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaseListStep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaseListStepWithoutSaves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaseListSaves)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLoads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetFilePath("/dev/null");
    const int result =
        TmBenchRunWithRatios(argc, argv,
                             {{"BM_ExportAirports/1/real_time", "BM_PlainThreads/1/real_time"},
                              {"BM_ExportAirports/2/real_time", "BM_PlainThreads/2/real_time"},
                              {"BM_ExportAirports/0/real_time", "BM_PlainThreads/0/real_time"},
                              {"BM_ExportAirports/0/real_time", "BM_ExportAirportsSyncJournal/0/real_time"},
                              {"BM_Jobs1ms/1/real_time", "BM_PlainThreads1ms/1/real_time"},
                              {"BM_Jobs1ms/2/real_time", "BM_PlainThreads1ms/2/real_time"},
                              {"BM_Jobs1ms/0/real_time", "BM_PlainThreads1ms/0/real_time"},
                              {"BM_BaseListStep/iterations:1/real_time", "BM_BareLoads/1/real_time"},
                              {"BM_BaseListStep/iterations:1/real_time", "BM_BareLoads/0/real_time"},
                              {"BM_BaseListStepWithoutSaves/real_time", "BM_BareLoads/1/real_time"},
                              {"BM_BaseListStepWithoutSaves/real_time", "BM_BareLoads/0/real_time"}});
    fs::remove_all(Root());
    return result;
}
