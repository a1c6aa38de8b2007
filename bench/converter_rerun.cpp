// Re-runs of a batch over its own output: 2,000 copies of examples/sample_airport/sample.tap (in 20 folders),
// exported by ExportAirports on all cores with conversion records and a stat cache, as the program runs them:
// each run loads the cache (as from beside its log), has what aged at its end digested again, and saves it.
//
// - FullRun: over empty output folders, every airport converted: what a first run costs (records included).
// - RerunNothingChanged: over the full run's output, nothing changed: every airport is found up to date by
//   its record. The goal is at most 2 % of the full run, and no output's byte read: what a re-run cannot
//   avoid is reading 2,000 records and looking at the stat data of what they name. The counters say what it
//   read: files digested (the most of any run), bytes read through the system (rchar of /proc/self/io: the
//   records) and from the disk (read_bytes). The timed re-runs begin two seconds after the full run; one
//   right after it digests the outputs of its last two seconds, whose stat data are too young to be trusted,
//   and the count is printed at the end.
// - RerunNothingChangedCold: the same with the page cache dropped before each run (as root only: skipped
//   otherwise), the disk's share.
// - RerunOneChanged: one placement file changed between runs: that airport is converted, the 1,999 others
//   found up to date. Its reference is OneAirport, the same airport converted alone (a batch of one):
//   the re-run may cost that plus 2 % of the full run.
// - RerunOutputEdited: one output of one airport edited by hand with its size and time put back, as a sync
//   tool that keeps times would leave it: its change time gives it away, the digest confirms it, and exactly
//   that airport is converted again.
//
// The whole program (RunTarmacker in this process, started in a working folder of its own) over 2,000 copies
// of the sample with codes of their own, with bundles, database copies and a base list updated in place (as
// README's configuration has it):
// - ProgramFullRun: over empty folders: the reference of the re-runs.
// - ProgramRerunNothingChanged: nothing changed: every airport up to date and the base list step not done
//   again (its record holds; the run is skipped with the reason otherwise). Goal: 0.5 % of the full run.
// - ProgramRerunNothingChangedCrowded: the same with 2,000 unrelated files in the working folder and in the
//   input folder: texture names are looked for in the working folder, whose size must not count. Goal: the
//   same 0.5 %.
// - ProgramRerunOneChanged: one placement file's elevation changed between runs: that airport is converted,
//   its detailed airport file changes, and the base list step is done again, loading that file alone (the
//   others' facts are kept in tm.base_list_files) and leaving the list as it is (it keeps its entry of the
//   airport, with a warning that the airport now disagrees with it). Its reference is
//   ProgramOneAirport, the same airport converted alone by the program (its bundle and database copy
//   included): the re-run may cost the no-op re-run plus twice that.
//
// The ratios printed at the end are the ones the goals name.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "bench/tm_bench_ratio.h"
#include "bench/tm_bench_scratch.h"
#include "converter/tarmacker.h"
#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_export_batch.h"
#include "converter/tmsysprocess.h"
#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_stat_cache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTaps = 2000;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("rerun");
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

// The placement file that RerunOneChanged changes, and the output RerunOutputEdited edits.
fs::path ChangedTap() {
    return Root() / "taps/group7/ap7.tap";
}
fs::path EditedOutput() {
    return Root() / "out/ap8/ap8.tsc";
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
            .program_build = tmstring8::InitFromCString("objects:1 bench"),
            .convert_all = convert_all};
}

// What a run read: bytes through the system's read calls, bytes from the disk, and files the stat cache
// digested.
struct read_counts {
    uint64_t through_system = 0;
    uint64_t from_disk = 0;
    uint64_t digested = 0;

    static read_counts Now() {
        read_counts counts;
        std::ifstream io("/proc/self/io");
        for (std::string key; io >> key;) {
            uint64_t value = 0;
            io >> value;
            if (key == "rchar:") counts.through_system = value;
            if (key == "read_bytes:") counts.from_disk = value;
        }
        counts.digested = tmsysfile_stat_cache::Digested().files;
        return counts;
    }
    read_counts Since(const read_counts& before) const {
        return {through_system - before.through_system, from_disk - before.from_disk,
                digested - before.digested};
    }
};

// Exports the listing as the program does, with the stat cache at cache_path; the up-to-date count goes to
// up_to_date (when given). False when an airport failed or the count is off.
bool Export(const tmairport_pd_pair_listing& listing, tmairport_pd_export_settings settings,
            uint64_t expected, const fs::path& cache_path, uint64_t* up_to_date = nullptr) {
    tmsysfile_stat_cache cache;
    cache.Load(Path(cache_path));
    settings.stat_cache = &cache;
    tmlist<tmairport_pd_export_result> results;
    const bool exported =
        ExportAirports(results, listing, settings, GetHardwareConcurrency()) && results.Count() == expected;
    cache.ConfirmRacy();
    cache.Save(Path(cache_path));
    if (up_to_date) {
        *up_to_date = static_cast<uint64_t>(
            std::count_if(results.begin(), results.end(),
                          [](const tmairport_pd_export_result& r) { return r.up_to_date; }));
    }
    return exported;
}

fs::path CachePath() {
    return Root() / "tm.stat_cache";
}

// What the first re-run read right after the full run: its outputs of the last two seconds are too young
// for their stat data to be trusted, so it digests them (a later re-run does not).
read_counts g_right_after;

// The output of a full run, made once, and a re-run right after it; the timed re-runs begin two seconds
// after the full run ended, as a batch is run again.
void EnsureFullOutput() {
    static const bool made = [] {
        fs::remove_all(Root() / "out");
        fs::remove(CachePath());
        fs::create_directories(Root() / "out");
        tmairport_pd_export_settings settings = Settings();
        const bool exported =
            Export(ListPairAirports(Path(TapFolder()), settings), settings, kTaps, CachePath());
        const auto ended = std::chrono::steady_clock::now();
        const read_counts before = read_counts::Now();
        const bool again =
            Export(ListPairAirports(Path(TapFolder()), settings), settings, kTaps, CachePath());
        g_right_after = read_counts::Now().Since(before);
        std::this_thread::sleep_until(ended + std::chrono::milliseconds(2100));
        return exported && again;
    }();
    (void)made;
}

void BM_FullRun(benchmark::State& state) {
    const tmairport_pd_export_settings settings = Settings();
    const tmairport_pd_pair_listing listing = ListPairAirports(Path(TapFolder()), settings);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(Root() / "full");
        fs::remove(Root() / "full.stat_cache");
        fs::create_directories(Root() / "full");
        state.ResumeTiming();
        tmairport_pd_export_settings full = settings;
        full.output_folder = Path(Root() / "full/");
        if (!Export(listing, full, kTaps, Root() / "full.stat_cache")) {
            state.SkipWithError("export failed");
            break;
        }
    }
}

// A re-run of the whole batch that must convert exactly `converted` airports; false, the benchmark skipped
// with the reason, otherwise. read (when given) receives what it read.
bool Rerun(benchmark::State& state, uint64_t converted, read_counts* read = nullptr) {
    const tmairport_pd_export_settings settings = Settings();
    const read_counts before = read_counts::Now();
    uint64_t up_to_date = 0;
    const bool exported =
        Export(ListPairAirports(Path(TapFolder()), settings), settings, kTaps, CachePath(), &up_to_date);
    if (read) *read = read_counts::Now().Since(before);
    if (exported && up_to_date == kTaps - converted) return true;
    static std::string why;
    why = "the re-run converted " + std::to_string(kTaps - up_to_date) + " airports, not " +
          std::to_string(converted);
    state.SkipWithError(why.c_str());
    return false;
}

// Drops the page cache, so that the next run reads from the disk; false where this process may not.
bool DropPageCache() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return static_cast<bool>(drop);
}

void RerunNothingChanged(benchmark::State& state, bool cold) {
    EnsureFullOutput();
    uint64_t digested = 0;
    read_counts total;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            if (!DropPageCache()) {
                state.SkipWithError("dropping the page cache needs root");
                break;
            }
            state.ResumeTiming();
        }
        read_counts read;
        if (!Rerun(state, 0, &read)) break;
        digested = std::max(digested, read.digested);
        total.through_system += read.through_system;
        total.from_disk += read.from_disk;
    }
    state.counters["digested"] = static_cast<double>(digested);
    state.counters["read_MB"] = benchmark::Counter(static_cast<double>(total.through_system) / 1e6,
                                                   benchmark::Counter::kAvgIterations);
    state.counters["disk_MB"] =
        benchmark::Counter(static_cast<double>(total.from_disk) / 1e6, benchmark::Counter::kAvgIterations);
}

void BM_RerunNothingChanged(benchmark::State& state) {
    RerunNothingChanged(state, false);
}

void BM_RerunNothingChangedCold(benchmark::State& state) {
    RerunNothingChanged(state, true);
}

void BM_RerunOneChanged(benchmark::State& state) {
    EnsureFullOutput();
    const std::string text = SampleText();
    // Across the calls the benchmark makes: each iteration gives the file other bytes than the last.
    static bool other = false;
    for (auto _ : state) {
        state.PauseTiming();
        other = !other;
        std::ofstream(ChangedTap(), std::ios::binary) << text << (other ? "\n" : "");
        state.ResumeTiming();
        if (!Rerun(state, 1)) break;
    }
}

void BM_RerunOutputEdited(benchmark::State& state) {
    EnsureFullOutput();
    for (auto _ : state) {
        state.PauseTiming();
        // One byte of the output another, its size and modification time as they were.
        struct stat before {};
        ::stat(EditedOutput().c_str(), &before);
        std::fstream file(EditedOutput(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(40);
        const char byte = static_cast<char>(file.get() ^ 0x20);
        file.seekp(40);
        file.put(byte);
        file.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, EditedOutput().c_str(), times, 0);
        state.ResumeTiming();
        if (!Rerun(state, 1)) break;
    }
}

// The reference: the changed airport converted alone.
void BM_OneAirport(benchmark::State& state) {
    EnsureFullOutput();
    tmairport_pd_pair_listing listing;
    listing.paths.Add(Path(ChangedTap()));
    const tmairport_pd_export_settings settings = Settings(true);
    for (auto _ : state) {
        if (!Export(listing, settings, 1, CachePath())) {
            state.SkipWithError("export failed");
            break;
        }
    }
}

// --- The whole program ---

constexpr int kProgramTaps = 2000;

fs::path ProgramFolder() {
    return Root() / "program";
}

// The program's configuration: one job converting in/ into out/, with bundles in tbf/ and database copies,
// and the root's members base_list (the base list's input and output, or nothing).
std::string ProgramConfig(const std::string& base_list) {
    return "<[file][][]\n    <[tmairport_pd_configs][][]\n" + base_list +
           "        <[list_tmairport_pd_config][configs][]\n"
           "            <[tmairport_pd_config][element][0]\n"
           "                <[string8][folder_output_file_bundles][tbf/]>\n"
           "                <[string8][folder_output_airports_db][cdnorigin/ios/airports_db/]>\n"
           "                <[list_tmairport_pd_config_folder_pair][folder_pairs][]\n"
           "                    <[tmairport_pd_config_folder_pair][element][0]\n"
           "                        <[string8][input_folder][in/]>\n"
           "                        <[string8][output_folder][out/]>\n"
           "                    >\n                >\n            >\n        >\n    >\n>\n";
}

// The placement files (a code of its own for each, so that the base list gains each), the configuration
// and the list's folder, made once.
void EnsureProgramInputs() {
    static const bool made = [] {
        const std::string text = SampleText();
        for (int i = 0; i < kProgramTaps; ++i) {
            const fs::path sub = ProgramFolder() / "in" / ("group" + std::to_string(i % 20));
            fs::create_directories(sub);
            std::string code = "X";
            for (int k = 0, n = i; k < 3; ++k, n /= 26) code += static_cast<char>('A' + n % 26);
            std::string tap = text;
            const size_t at = tap.find("[XSAF]");
            if (at != std::string::npos) tap.replace(at, 6, "[" + code + "]");
            std::ofstream(sub / ("ap" + std::to_string(i) + ".tap"), std::ios::binary) << tap;
        }
        fs::create_directories(ProgramFolder() / "lists");
        std::ofstream(ProgramFolder() / "config.txt") << ProgramConfig(
            "        <[string8][world_airports_base_db_input][lists/base.bin]>\n"
            "        <[string8][world_airports_base_db_output][lists/base.bin]>\n");
        return true;
    }();
    (void)made;
}

// What a program run left: its exit code, whether its last line says the base list step was not done
// again ("base list unchanged, KML unchanged") with every airport up to date, and whether it converted one
// airport and loaded its detailed airport file alone.
struct program_outcome {
    int code = 0;
    bool nothing_done = false;
    bool one_done = false;
};

// Runs the program in folder (its working folder) as `tarmacker config.txt` does, its lines into a log file
// there (no console), read back for the outcome.
program_outcome RunProgram(const fs::path& folder = ProgramFolder(), const tarmacker_options& options = {}) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::FILE* null = std::fopen("/dev/null", "w");
    tmsyslog::SetEchoStreams(null, null);
    tmsyslog::SetFilePath((folder / "tm.log").string());
    fs::remove(folder / "tm.log");
    program_outcome outcome;
    outcome.code = RunTarmacker(tmstring8::FromView((folder / "config.txt").string()),
                                GetHardwareConcurrency(), options);
    tmsyslog::SetFilePath("/dev/null");
    tmsyslog::SetEchoStreams(stdout, stderr);
    std::fclose(null);
    fs::current_path(previous);
    std::ifstream log_file(folder / "tm.log");
    const std::string all{std::istreambuf_iterator<char>(log_file), {}};
    const std::string taps = std::to_string(kProgramTaps);
    outcome.nothing_done =
        all.find(taps + " converted with problems (" + taps + " up to date)") != std::string::npos &&
        all.find("base list unchanged, KML unchanged") != std::string::npos &&
        all.find("(the base list step is done again") == std::string::npos;
    outcome.one_done =
        all.find(taps + " converted with problems (" + std::to_string(kProgramTaps - 1) + " up to date)") !=
            std::string::npos &&
        all.find("(base list step: 1 of " + taps + " detailed airport files loaded") != std::string::npos &&
        all.find("base list unchanged") != std::string::npos;
    return outcome;
}

void RemoveProgramOutput() {
    for (const char* name :
         {"out", "tbf", "cdnorigin", "lists", "tm.stat_cache", "tm.base_list_record", "tm.base_list_files",
          "airports_all.kml", "airports_problems.geojson", "airports_problems.html"})
        fs::remove_all(ProgramFolder() / name);
    fs::create_directories(ProgramFolder() / "lists");
}

// The full run's output, and a re-run after it; the timed re-runs begin two seconds after the full run.
void EnsureProgramOutput() {
    static const bool made = [] {
        EnsureProgramInputs();
        RemoveProgramOutput();
        const bool full = RunProgram().code == 0;
        const auto ended = std::chrono::steady_clock::now();
        const bool again = RunProgram().code == 0;
        std::this_thread::sleep_until(ended + std::chrono::milliseconds(2100));
        return full && again;
    }();
    (void)made;
}

void BM_ProgramFullRun(benchmark::State& state) {
    EnsureProgramInputs();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveProgramOutput();
        state.ResumeTiming();
        if (RunProgram().code != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    // The re-runs that follow start over this output.
}

// 2,000 files of no concern to the program in the working folder and the input folder, while it lives.
class unrelated_files {
public:
    unrelated_files() {
        for (const fs::path& folder : {ProgramFolder(), ProgramFolder() / "in"}) {
            for (int i = 0; i < 2000; ++i)
                std::ofstream(folder / ("unrelated_" + std::to_string(i) + ".txt")) << i;
        }
    }
    ~unrelated_files() {
        for (const fs::path& folder : {ProgramFolder(), ProgramFolder() / "in"}) {
            for (int i = 0; i < 2000; ++i) fs::remove(folder / ("unrelated_" + std::to_string(i) + ".txt"));
        }
    }
    unrelated_files(const unrelated_files&) = delete;
    unrelated_files& operator=(const unrelated_files&) = delete;
};

// Runs the program once per iteration, after change (untimed), until a run does not end as expected says;
// the benchmark is then skipped with why.
void ProgramRerun(
    benchmark::State& state, bool program_outcome::*expected, const char* why,
    const std::function<void()>& change = [] {}) {
    for (auto _ : state) {
        state.PauseTiming();
        change();
        state.ResumeTiming();
        const program_outcome outcome = RunProgram();
        if (outcome.code != 0 || !(outcome.*expected)) {
            state.SkipWithError(why);
            break;
        }
    }
}

constexpr char kNotNothingDone[] = "the re-run converted an airport or did the base list step again";

void BM_ProgramRerunNothingChanged(benchmark::State& state) {
    EnsureProgramOutput();
    ProgramRerun(state, &program_outcome::nothing_done, kNotNothingDone);
}

void BM_ProgramRerunNothingChangedCrowded(benchmark::State& state) {
    EnsureProgramOutput();
    const unrelated_files crowd;
    ProgramRerun(state, &program_outcome::nothing_done, kNotNothingDone);
}

// The placement file ProgramRerunOneChanged changes, and its text with the airport's elevation (metres).
fs::path ProgramChangedTap() {
    return ProgramFolder() / "in/group7/ap7.tap";
}
std::string WithElevation(const std::string& tap, int metres) {
    std::string text = tap;
    const std::string from = "[elevation][452]";
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), "[elevation][" + std::to_string(metres) + "]");
    return text;
}

void BM_ProgramRerunOneChanged(benchmark::State& state) {
    EnsureProgramOutput();
    // Across the calls the benchmark makes: the text as made, and each iteration gives the airport another
    // elevation than the last.
    static const std::string tap = TmBenchReadText(ProgramChangedTap());
    static int metres = 452;
    ProgramRerun(state, &program_outcome::one_done,
                 "the re-run did not convert the one airport and load its file alone", [] {
                     metres = metres == 452 ? 453 : 452;
                     std::ofstream(ProgramChangedTap(), std::ios::binary) << WithElevation(tap, metres);
                 });
}

// The reference: the changed airport converted alone by the program, with its bundle and database copy, in a
// working folder of its own (no base list).
void BM_ProgramOneAirport(benchmark::State& state) {
    EnsureProgramInputs();
    const fs::path folder = ProgramFolder() / "one";
    fs::create_directories(folder / "in");
    fs::copy_file(ProgramChangedTap(), folder / "in/ap7.tap", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "config.txt") << ProgramConfig("");
    tarmacker_options options;
    options.convert_all = true;
    for (auto _ : state) {
        if (RunProgram(folder, options).code != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
}

BENCHMARK(BM_FullRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RerunNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RerunNothingChangedCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RerunOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RerunOutputEdited)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OneAirport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ProgramFullRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProgramRerunNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ProgramRerunNothingChangedCrowded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ProgramRerunOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ProgramOneAirport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    // The heap as the program keeps it (TarmackerMain).
    tmsysprocess::LimitRetainedHeap();
    tmsyslog::SetFilePath("/dev/null");
    benchmark::Initialize(&argc, argv);
    tm_bench_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string full = "BM_FullRun/iterations:3/real_time";
    const std::string one = "BM_OneAirport/min_time:2.000/real_time";
    const std::string changed = "BM_RerunOneChanged/min_time:2.000/real_time";
    const std::string edited = "BM_RerunOutputEdited/min_time:2.000/real_time";
    const std::string program_full = "BM_ProgramFullRun/iterations:1/real_time";
    reporter.PrintRatios({{"BM_ProgramRerunNothingChanged/min_time:2.000/real_time", program_full},
                          {"BM_ProgramRerunNothingChangedCrowded/min_time:2.000/real_time", program_full},
                          {"BM_RerunNothingChanged/min_time:2.000/real_time", full},
                          {"BM_RerunNothingChangedCold/iterations:3/real_time", full},
                          {changed, full},
                          {changed, one},
                          {edited, one}});
    std::printf("the re-run right after the full run digested %llu files; the timed ones began 2 s later\n",
                static_cast<unsigned long long>(g_right_after.digested));
    const auto& t = reporter.times;
    // The one-airport re-run of the program against the no-op re-run plus twice that airport's conversion.
    const std::string program_changed = "BM_ProgramRerunOneChanged/min_time:2.000/real_time";
    const std::string program_noop = "BM_ProgramRerunNothingChanged/min_time:2.000/real_time";
    const std::string program_one = "BM_ProgramOneAirport/min_time:2.000/real_time";
    if (t.contains(program_changed) && t.contains(program_noop) && t.contains(program_one)) {
        const double budget = t.at(program_noop) + 2 * t.at(program_one);
        std::printf(
            "%s: %.1f ms; the no-op re-run %.1f ms + 2 x the airport alone %.1f ms = %.1f ms; ratio %.3f "
            "(goal: at most 1)\n",
            program_changed.c_str(), t.at(program_changed), t.at(program_noop), t.at(program_one), budget,
            t.at(program_changed) / budget);
    }
    for (const std::string& rerun : {changed, edited}) {
        if (t.contains(full) && t.contains(one) && t.contains(rerun)) {
            std::printf("%s: %.1f ms over converting one airport alone, %.2f %% of the full run\n",
                        rerun.c_str(), t.at(rerun) - t.at(one),
                        100.0 * (t.at(rerun) - t.at(one)) / t.at(full));
        }
    }
    fs::remove_all(Root());
    benchmark::Shutdown();
    return 0;
}
