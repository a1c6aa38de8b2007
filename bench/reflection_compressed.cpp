// Saving and loading compressed property files: lzham at the savers' settings (mode 1, level 3) against
// deflate at zlib level 9 (mode 2, level 3), on a text-heavy record (many small records of names and
// codes) and a binary-heavy one (long lists of vectors and floats), about 20 MB of inner image each.
// Throughput counts the inner image's bytes; the file is written to and read from the temporary folder.
// Prints size ratio and MB/s of both codecs side by side after the run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "foundation/tmmath.h"
#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmrecord_desc.h"

namespace {

// A light or sign of an airport: mostly short texts.
struct bench_fixture {
    tmstring8 name;
    tmstring8 kind;
    tmstring8 surface;
    tmstring16 label;
    vector2_float64 position;
    float32 heading = 0;
    uint32 flags = 0;
    static const tmtype_desc* GetTypeDesc();
};
struct bench_text_heavy {
    tmlist<bench_fixture> fixtures;
    static const tmtype_desc* GetTypeDesc();
};

// A terrain mesh: long value lists.
struct bench_binary_heavy {
    tmlist<vector3_float64> positions;
    tmlist<vector3_float32> normals;
    tmlist<vector2_float32> uvs;
    tmlist<uint32> indices;
    tmlist<float32> heights;
    static const tmtype_desc* GetTypeDesc();
};

}  // namespace

TM_RECORD_BEGIN(bench_fixture)
    TM_MEMBER(name)
    TM_MEMBER(kind)
    TM_MEMBER(surface)
    TM_MEMBER(label)
    TM_MEMBER(position)
    TM_MEMBER(heading)
    TM_MEMBER(flags)
TM_RECORD_END()

TM_RECORD_BEGIN(bench_text_heavy)
    TM_MEMBER(fixtures)
TM_RECORD_END()

TM_RECORD_BEGIN(bench_binary_heavy)
    TM_MEMBER(positions)
    TM_MEMBER(normals)
    TM_MEMBER(uvs)
    TM_MEMBER(indices)
    TM_MEMBER(heights)
TM_RECORD_END()

namespace {

// The size each record is grown to, in bytes of its inner image: 20 << 20 = 20 × 1,048,576 =
// 20,971,520.
constexpr uint64_t kImageSize = 20u << 20;

// Serializes the whole record into a throwaway buffer and returns what WriteObjectRecord returns,
// which every caller uses as the image's byte count; each call costs a full write of the record.
uint64_t ImageSize(tmobject_ref source) {
    tmbytes image;
    return tm2file::WriteObjectRecord(image, source);
}

bench_text_heavy& TextHeavy() {
    // A function-local static, so the record is built once, on first use, and shared by every
    // BM_Save and BM_Load run; the fixed seed 17 makes the contents the same in every process.
    static bench_text_heavy record = [] {
        static constexpr const char* kKinds[] = {"taxiway_edge", "runway_centre", "apron_flood",
                                                 "stop_bar",     "guidance_sign", "stand_marker"};
        static constexpr const char* kSurfaces[] = {"asphalt", "concrete", "grass", "gravel"};
        std::mt19937_64 rng(17);
        std::uniform_real_distribution<double> lat(47.44, 47.47);
        std::uniform_real_distribution<double> lon(8.53, 8.58);
        bench_text_heavy r;
        char text[64];
        // The size is checked only after each batch of 10,000 fixtures, because each check writes
        // the whole record again; checking per fixture would make the fill quadratic. The record
        // can therefore pass kImageSize by up to one batch.
        for (uint64_t i = 0; ImageSize({bench_text_heavy::GetTypeDesc(), &r}) < kImageSize; ++i) {
            for (int k = 0; k < 10000; ++k) {
                bench_fixture& f = *r.fixtures.AddDefault();
                // The count is taken after AddDefault, so the first name is L00001_ followed by a
                // kind; the longest result (1 + 5 + 1 + 13 characters) fits text easily, and
                // snprintf truncates anything longer.
                std::snprintf(text, sizeof text, "L%05u_%s", static_cast<unsigned>(r.fixtures.Count()),
                              kKinds[rng() % 6]);
                f.name = tmstring8::InitFromCString(text);
                f.kind = tmstring8::InitFromCString(kKinds[rng() % 6]);
                f.surface = tmstring8::InitFromCString(kSurfaces[rng() % 4]);
                // Labels run from "Taxiway A0" to "Taxiway Z11".
                std::snprintf(text, sizeof text, "Taxiway %c%u", static_cast<char>('A' + rng() % 26),
                              static_cast<unsigned>(rng() % 12));
                f.label.AssignString8(text);
                // x holds the longitude and y the latitude.
                f.position = {lon(rng), lat(rng)};
                // Heading in tenths of a degree: rng() % 3600 gives 0 to 3599, i.e. 0.0 to 359.9.
                f.heading = static_cast<float>(rng() % 3600) / 10.0f;
                f.flags = static_cast<uint32_t>(rng() % 4);
            }
        }
        return r;
    }();
    return record;
}

bench_binary_heavy& BinaryHeavy() {
    static bench_binary_heavy record = [] {
        // A separate generator and seed from the text record, so building one record does not
        // shift the other's values.
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.0f, 0.02f);
        bench_binary_heavy r;
        // positions 24 + normals 12 + uvs 8 + 6 indices 24 + height 4 = 72 bytes per vertex
        const uint64_t vertices = kImageSize / 72;
        // Vertex i sits in column i % 1024 and row i / 1024, 2.5 apart; for example, i = 1025
        // gives x = 2.5, z = 2.5. With 291,271 vertices (20,971,520 / 72) the grid has 284 full
        // rows plus part of a 285th.
        const uint64_t side = 1024;
        for (uint64_t i = 0; i < vertices; ++i) {
            const double x = static_cast<double>(i % side) * 2.5;
            const double z = static_cast<double>(i / side) * 2.5;
            // A gentle wave of ±3 about 412, plus Gaussian noise with a standard deviation of
            // 0.02.
            const double y = 412.0 + 3.0 * TmSin(x * 0.01) * TmCos(z * 0.013) + noise(rng);
            r.positions.Add({x, y, z});
            r.normals.Add({noise(rng), 1.0f, noise(rng)});
            // Dividing by 2560 (1024 × 2.5, one row's width) makes u run from 0 up to just under 1
            // across a row.
            r.uvs.Add({static_cast<float>(x / 2560.0), static_cast<float>(z / 2560.0)});
            const uint32_t v = static_cast<uint32_t>(i);
            // Two triangles per vertex, (v, v+1, v+1024) and (v+1, v+1025, v+1024); the offsets
            // 1024 and 1025 reach the next row because the row stride equals side.
            for (const uint32_t index : {v, v + 1, v + 1024, v + 1, v + 1025, v + 1024}) r.indices.Add(index);
            r.heights.Add(static_cast<float>(y));
        }
        return r;
    }();
    return record;
}

// Any set other than 0 selects the binary-heavy record.
tmobject_ref Record(int set) {
    return set == 0 ? tmobject_ref{bench_text_heavy::GetTypeDesc(), &TextHeavy()}
                    : tmobject_ref{bench_binary_heavy::GetTypeDesc(), &BinaryHeavy()};
}
constexpr const char* kSetNames[] = {"text-heavy", "binary-heavy"};

struct codec {
    const char* name;
    int32_t mode;
};
// Level 3 is the best level of both: lzham's level 4 and zlib's level 9.
constexpr codec kCodecs[] = {{"lzham L3", 1}, {"deflate L9", 2}};
// Passed with both codecs' modes, so the pair compares codecs at one level setting.
constexpr int32_t kLevel = 3;

tmfilename FilePath(int set, int codec_index) {
    // The process id keeps concurrent runs of this program from sharing files; within one process
    // a set and codec always map to the same path, which lets BM_Load find BM_Save's file and lets
    // main remove exactly these four.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tm_bench_compressed_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(set) + "_" + std::to_string(codec_index) + ".tmc");
    return tmfilename::InitFromString8(path.string());
}

struct figures {
    uint64_t image_size = 0;
    uint64_t file_size = 0;
    double save_mb_s = 0;
    double load_mb_s = 0;
};
// Default-constructed by operator[] on first access, so a pair that never ran prints zeros in the
// summary.
std::map<std::pair<int, int>, figures> g_figures;  // (data set, codec) -> figures

double MegabytesPerSecond(uint64_t bytes, std::chrono::steady_clock::duration elapsed) {
    // Megabytes here are 2^20 bytes: 20 MiB in 0.5 s gives 40.
    return static_cast<double>(bytes) / (1 << 20) / std::chrono::duration<double>(elapsed).count();
}

// One measured pair of data set (argument 0) and codec (argument 1).
struct bench_run {
    // Members are initialized in declaration order: source needs set, image_size needs source.
    // Reordering the fields below would read them uninitialized. The first run also pays for
    // building the record here, outside the timed loop.
    explicit bench_run(const benchmark::State& state)
        : set(static_cast<int>(state.range(0))),
          codec_index(static_cast<int>(state.range(1))),
          source(Record(set)),
          image_size(ImageSize(source)),
          path(FilePath(set, codec_index)) {}

    bool Save() const {
        tm2file file;
        return file.SaveFile(path, source, kCodecs[codec_index].mode, kLevel);
    }
    figures& Figures() const { return g_figures[{set, codec_index}]; }
    // Throughput over the inner image and the label, once the iterations are done.
    void Report(benchmark::State& state) const {
        // Counts inner-image bytes rather than file bytes, so both codecs are rated on the same
        // byte count.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image_size));
        state.SetLabel(std::string(kSetNames[set]) + " " + kCodecs[codec_index].name);
    }

    int set;
    int codec_index;
    tmobject_ref source;
    uint64_t image_size;
    tmfilename path;
};

void BM_Save(benchmark::State& state) {
    const bench_run run(state);
    for (auto _ : state) {
        // Timed by hand as well, so the best single save can be kept in the figures independently
        // of the benchmark's own totals.
        const auto start = std::chrono::steady_clock::now();
        if (!run.Save()) {
            state.SkipWithError("save failed");
            return;
        }
        const double rate = MegabytesPerSecond(run.image_size, std::chrono::steady_clock::now() - start);
        figures& f = run.Figures();
        // Keeps the highest rate seen across iterations and repeated runs of the same pair.
        f.save_mb_s = std::max(f.save_mb_s, rate);
        f.image_size = run.image_size;
        f.file_size = static_cast<uint64_t>(tmsysfile::GetFileSize(run.path));
    }
    // Image size over file size: a 20 MiB image saved as a 5 MiB file gives 4.0.
    state.counters["ratio"] =
        static_cast<double>(run.image_size) / static_cast<double>(tmsysfile::GetFileSize(run.path));
    run.Report(state);
}

void BM_Load(benchmark::State& state) {
    const bench_run run(state);
    // Reuses the file BM_Save left behind (registered first, so run first); only when its size is
    // not positive is it saved once here, untimed.
    if (tmsysfile::GetFileSize(run.path) <= 0 && !run.Save()) {
        state.SkipWithError("save failed");
        return;
    }
    const tmtype_desc* type = run.source.type;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tm2file file;
        // A fresh instance per iteration, so every load starts from an empty record; its creation
        // falls inside the timed span.
        void* target = type->Create(nullptr);
        const bool ok = file.LoadFile(run.path, {type, target});
        // Taken before the check so that re-serializing and destroying the result do not count
        // towards the load rate.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        // Only the re-serialized size is compared with the source's, not its bytes.
        const bool same = ok && ImageSize({type, target}) == run.image_size;
        // Destroyed before the failure check, so the skip path leaves no instance behind.
        type->DestroyInstance(target);
        state.ResumeTiming();
        if (!same) {
            state.SkipWithError("load failed or differs");
            return;
        }
        figures& f = run.Figures();
        f.load_mb_s = std::max(f.load_mb_s, MegabytesPerSecond(run.image_size, elapsed));
    }
    run.Report(state);
}

// Four runs, set × codec: (0,0), (0,1), (1,0), (1,1). One iteration each, since every save writes
// about 20 MiB; real time because the work includes disk I/O.
BENCHMARK(BM_Save)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Load)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PrintSummary() {
    std::printf("\n%-13s %8s %12s %12s %14s %14s %14s %14s\n", "record", "image MB", "lzham ratio",
                "deflate ratio", "lzham save", "deflate save", "lzham load", "deflate load");
    for (int set = 0; set < 2; ++set) {
        // Codec index 0 is the lzham entry of kCodecs, 1 the deflate entry.
        const figures& lz = g_figures[{set, 0}];
        const figures& z = g_figures[{set, 1}];
        auto ratio = [](const figures& f) {
            // A pair that never saved has a file_size of 0 and shows a ratio of 0 instead of
            // dividing by zero.
            return f.file_size ? static_cast<double>(f.image_size) / static_cast<double>(f.file_size) : 0.0;
        };
        std::printf("%-13s %8.1f %12.2f %12.2f %9.2f MB/s %9.2f MB/s %9.1f MB/s %9.1f MB/s\n", kSetNames[set],
                    static_cast<double>(lz.image_size) / (1 << 20), ratio(lz), ratio(z), lz.save_mb_s,
                    z.save_mb_s, lz.load_mb_s, z.load_mb_s);
        // Skipped when deflate never saved. For example, a 4 MiB lzham file against a 5 MiB
        // deflate file prints 80.0%.
        if (z.file_size) {
            std::printf("%-13s lzham file is %.1f%% of deflate's\n", "",
                        100.0 * static_cast<double>(lz.file_size) / static_cast<double>(z.file_size));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after Shutdown, so the table follows the benchmark's own report.
    PrintSummary();
    for (int set = 0; set < 2; ++set) {
        // Rebuilds the same four paths (same pid); std::filesystem::remove returns false for a
        // file that was never written.
        for (int c = 0; c < 2; ++c) std::filesystem::remove(std::string(FilePath(set, c).ToString8().View()));
    }
    return 0;
}
