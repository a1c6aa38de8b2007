// Saving and loading an airport base list of 50,000 entries in each of the three file forms (text, binary,
// compressed), through the file layer, beside a copy of the same entries in memory (the floor any load
// must stay above). Prints entries per second, file bytes per second and the file sizes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/tm_bench_ratio.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_base_file.h"

namespace {

// Builds a fixed list of 50,000 generated airport entries once, then times saving it and loading
// it back in text, binary and compressed form, beside a raw in-memory copy of the same entries.
// SampleList is shared by every benchmark, and PathOf gives each form its own file in a folder
// tied to the process. BM_Load saves its own file before timing, so it does not depend on BM_Save
// having run first. main prints each load's time ratio to the copy and then deletes the folder.
constexpr uint64_t kEntries = 50000;

// Airports spread over the world grid, each with one to four runways and codes and names of realistic
// lengths.
const tmworld_airport_base_list& SampleList() {
    // A function-local static, so the list is built once, on first call, and reused by every
    // benchmark.
    static const tmworld_airport_base_list list = [] {
        tmworld_airport_base_list result;
        result.airports.Reserve(kEntries);
        // A fixed seed gives the same entries on every run, so file sizes and timings stay
        // comparable between runs.
        std::mt19937_64 random(12);
        std::uniform_real_distribution<double> grid(0, 65536), offset(-0.01, 0.01), length(600, 4500);
        std::uniform_int_distribution<int> letter('A', 'Z'), runways(1, 4), zone(-12, 14);
        for (uint64_t i = 0; i < kEntries; ++i) {
            std::string icao, name = "Airport ";
            for (int k = 0; k < 4; ++k) icao += static_cast<char>(letter(random));
            // Adding 'a' - 'A' turns each drawn capital into lower case, so the name part is 16
            // lower-case letters.
            for (int k = 0; k < 16; ++k) name += static_cast<char>(letter(random) + ('a' - 'A'));
            const vector2_float64 centre{grid(random), grid(random)};
            tmworld_airport_base_rwys rwys;
            // The draw gives one to four runways; each runway's two ends lie within ±0.01 of the
            // centre.
            for (int k = runways(random); k > 0; --k) {
                rwys.Add(
                    tmworld_airport_base_rwy::InitWith({centre.x + offset(random), centre.y + offset(random)},
                                                       {centre.x + offset(random), centre.y + offset(random)},
                                                       static_cast<float32>(length(random))));
            }
            // The id packs the scaled coordinates: centre (1.5, 2.0) gives 384 << 40 | 512 << 16.
            // Since x, y < 65536, each scaled value is below 2^24, so x fills bits 40 to 63 and y
            // fills bits 16 to 39.
            tmworld_airport_base& entry = result.airports.Add(tmworld_airport_base::InitWithLocalName(
                static_cast<uint64_t>(centre.x * 256) << 40 | static_cast<uint64_t>(centre.y * 256) << 16,
                tmstring8::FromView(icao), tmstring8::FromView(icao.substr(1)),
                tmstring16::InitFromString8(name), tmstring16::InitFromString8(name),
                tmstring8::InitFromCString("XX"), static_cast<float32>(grid(random) / 20),
                static_cast<int8>(zone(random)), {rwys.begin(), rwys.end()}));
            // Each entry's priority is its index, so no two entries share one.
            entry.priority = static_cast<uint32>(i);
        }
        return result;
    }();
    return list;
}

enum class form { text, binary, compressed };

const char* Name(form f) {
    // Any value other than text or binary maps to "compressed".
    return f == form::text ? "text" : f == form::binary ? "binary" : "compressed";
}

tmfilename PathOf(form f) {
    // The process id in the folder name keeps runs that happen at the same time from sharing
    // files.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tm_bench_base_list_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return tmfilename::InitFromString8((folder / (std::string("base_") + Name(f))).string());
}

bool Save(form f, const tmfilename& path) {
    // The binary form goes through the general tm2file save. The text and compressed forms go
    // through SaveAirportBaseList, where the flag selects text.
    if (f == form::binary) {
        tm2file file;
        return file.SaveFile(path, TmObjectRef(const_cast<tmworld_airport_base_list&>(SampleList())), 0, 0);
    }
    return SaveAirportBaseList(SampleList(), path, f == form::text);
}

void SetCounters(benchmark::State& state, const tmfilename& path) {
    // The size is read after the timing loop, so it is the size of the file from the last save.
    const int64_t size = tmsysfile::GetFileSize(path);
    // kIsRate divides the total by the elapsed time, so a run with n iterations reports n × 50,000
    // entries per second of run time.
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(kEntries) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_MB/s"] =
        benchmark::Counter(static_cast<double>(size) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

void BM_Save(benchmark::State& state, form f) {
    // Called here so the one-time list build happens outside the timed loop.
    SampleList();
    const tmfilename path = PathOf(f);
    for (auto _ : state) {
        if (!Save(f, path)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    SetCounters(state, path);
}

void BM_Load(benchmark::State& state, form f) {
    const tmfilename path = PathOf(f);
    // Saves before timing, so the file exists in this form however the benchmarks are filtered or
    // ordered.
    if (!Save(f, path)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        tmworld_airport_base_list list;
        // A load that succeeds but returns the wrong number of entries is still treated as a
        // failure.
        if (!LoadAirportBaseList(list, path) || list.airports.Count() != kEntries) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(list.airports.data);
    }
    SetCounters(state, path);
}

// The floor: the entries copied into a fresh list, no file and no parsing.
void BM_CopyInMemory(benchmark::State& state) {
    const tmworld_airport_base_list& source = SampleList();
    for (auto _ : state) {
        tmworld_airport_base_list copy;
        copy.airports.Reserve(source.airports.Count());
        // Copies the entries' raw bytes with no per-entry construction. The list's count is set by
        // hand afterwards, because the raw copy does not change it.
        std::memcpy(static_cast<void*>(copy.airports.data), source.airports.data,
                    source.airports.Count() * sizeof(tmworld_airport_base));
        copy.airports.count = source.airports.Count();
        benchmark::DoNotOptimize(copy.airports.data);
    }
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(kEntries) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Save, text, form::text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, text, form::text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, binary, form::binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, binary, form::binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, compressed, form::compressed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, compressed, form::compressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Log output is sent to /dev/null so log writes do not run during the timing.
    tmsyslog::SetFilePath("/dev/null");
    const int result = TmBenchRunWithRatios(argc, argv,
                                            {{"BM_Load/text", "BM_CopyInMemory"},
                                             {"BM_Load/binary", "BM_CopyInMemory"},
                                             {"BM_Load/compressed", "BM_CopyInMemory"}});
    // All forms share one folder, so removing the folder of the text path deletes every file.
    std::filesystem::remove_all(
        std::filesystem::path(std::string(PathOf(form::text).GetFolder().ToString8().View())));
    return result;
}
