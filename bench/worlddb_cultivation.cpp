// Saving and loading the cultivation of a large airport: a million plants and 100,000 lights, in the
// binary form, in the compressed form the converter writes (lzham, level 3) and compressed with deflate at
// the same level, through files as the converter writes them. Throughput is given in bytes of the record's
// binary form (about 295 MB). The binary form is the reference: after the runs the ratio compressed / binary
// of each pair is printed (above 1: the compressed form is slower).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "tm_bench_ratio.h"
#include "worlddb/tmterrain_cultivation.h"
#include "worlddb/tmworld_file_forms.h"

namespace {

constexpr uint64_t kPlants = 1000000;
constexpr uint64_t kLights = 100000;

// Plants on a jittered grid around an airport in degrees, with a handful of groups and species; lights
// along lines with a few colours.
const cultivation& Source() {
    static const cultivation source = [] {
        cultivation c;
        c.plant_list.Reserve(kPlants);
        c.light_list.Reserve(kLights);
        const char* const groups[] = {"conifer", "deciduous", "shrub", "palm_tall"};
        const char* const species[] = {"pinus", "quercus", "fagus", "betula", "acer"};
        uint64_t state = 0x9e3779b97f4a7c15ull;
        const auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return static_cast<double>(state >> 11) / 9007199254740992.0;
        };
        for (uint64_t i = 0; i < kPlants; ++i) {
            const double x = 8.5 + 0.04 * static_cast<double>(i % 1000) / 1000 + 0.00002 * next();
            const double y = 47.4 + 0.04 * static_cast<double>(i / 1000) / 1000 + 0.00002 * next();
            c.AddPlant({x, y}, static_cast<float>(420 + 10 * next()),
                       {2, static_cast<float>(6 + 10 * next())}, tmstring8::InitFromCString(groups[i % 4]),
                       tmstring8::InitFromCString(species[i % 5]));
        }
        for (uint64_t i = 0; i < kLights; ++i) {
            const double t = static_cast<double>(i) / kLights;
            const float blue = (i % 3 == 0) ? 1.0f : 0.2f;
            c.AddLight({8.5 + 0.04 * t, 47.4 + 0.001 * static_cast<double>(i % 40), 0.3}, {0.2f, 0.4f, blue},
                       1.5f, static_cast<uint32>(i % 8), {0, 0, 1, 0});
        }
        return c;
    }();
    return source;
}

// Bytes of the binary form of the source: the throughput of every form is given in these, so that the
// figures compare the work done on the same record.
int64_t RecordBytes() {
    static const int64_t bytes = [] {
        tmbytes image;
        tm2file::WriteBinary(image, TmConstObjectRef(Source()));
        return static_cast<int64_t>(image.Size());
    }();
    return bytes;
}

struct form {
    const char* name;
    int32 mode;
    int64_t save_iterations;  // the lzham save takes minutes
};
const form kForms[] = {{"binary", 0, 3}, {"lzham3", 1, 1}, {"deflate3", 2, 3}};

std::string FilePath(const form& f) {
    return (std::filesystem::temp_directory_path() /
            ("bench_cultivation_" + std::to_string(::getpid()) + "_" + f.name + ".toc"))
        .string();
}

void Save(benchmark::State& state, form f) {
    const tmfilename path = tmfilename::InitFromString8(FilePath(f));
    for (auto _ : state) {
        state.PauseTiming();
        cultivation copy = Source();
        state.ResumeTiming();
        if (!SaveCultivation(copy, path, false, f.mode, 3)) {
            state.SkipWithError("the save failed");
            return;
        }
        state.PauseTiming();
        copy = cultivation();  // released outside the timing
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(tmsysfile::GetFileSize(path)) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * RecordBytes());
}

void Load(benchmark::State& state, form f) {
    const tmfilename path = tmfilename::InitFromString8(FilePath(f));
    if (tmsysfile::GetFileSize(path) <= 0) {
        state.SkipWithError("no file saved in this form");
        return;
    }
    for (auto _ : state) {
        cultivation read;
        tm2file file;
        if (!file.LoadFile(path, TmObjectRef(read)) || read.plant_list.Count() != kPlants ||
            read.light_list.Count() != kLights) {
            state.SkipWithError("the load failed");
            return;
        }
        state.PauseTiming();
        read = cultivation();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * RecordBytes());
}

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetFilePath("/dev/null");
    RecordBytes();
    for (const form& f : kForms) {
        benchmark::RegisterBenchmark((std::string("Save/") + f.name).c_str(), Save, f)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(f.save_iterations);
    }
    for (const form& f : kForms) {
        benchmark::RegisterBenchmark((std::string("Load/") + f.name).c_str(), Load, f)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    tm_bench_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"Save/lzham3/iterations:1", "Save/binary/iterations:3"},
                          {"Save/deflate3/iterations:3", "Save/binary/iterations:3"},
                          {"Load/lzham3/iterations:3", "Load/binary/iterations:3"},
                          {"Load/deflate3/iterations:3", "Load/binary/iterations:3"}});
    for (const form& f : kForms) std::filesystem::remove(FilePath(f));
    benchmark::Shutdown();
    return 0;
}
