// Compression of realistic engine data: lzham at the savers' settings (method 1, level 3, dictionary
// 2^21) against zlib at level 9, on a text-form property file of names and numbers and a binary file of
// float records, about 25 MB each. Prints size ratio and throughput side by side after the run.
//
// The small files of one converted airport (detailed airport, scenery place, cultivation, scene, bundle),
// compressed as the savers do, against the same files through lzham's own interface with a compressor
// built for each file (what every save did before compressor states were kept): time and page faults per
// airport. A batch writes these by the thousand, and building the compressor, not compressing, was most
// of their cost.
//
// The files of larger airports on every core, small ones first, then files that make a kept compressor's
// match list grow to 100-200 MiB: page faults and system time of the whole process per airport, and the
// wall time, against compressors built per file. Growing a kept compressor's blocks must cost no more
// than building one per file did: the blocks move without being copied.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "foundation/tmcompress.h"
#include "foundation/tmlzham.h"
#include "foundation/tmmath.h"

namespace {

constexpr uint64_t kDataSize = 25u << 20;

// Text form of a property file: nested records with names and doubles written with 15 digits.
tmbytes TextProperties() {
    static constexpr const char* kNames[] = {"latitude",  "longitude", "heading", "width",      "length",
                                             "elevation", "name",      "surface", "light_type", "position"};
    static constexpr const char* kValues[] = {"09L",   "27R",          "asphalt",     "concrete",
                                              "grass", "taxiway_edge", "apron_flood", "stand_12"};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> lat(47.40, 47.50);
    tmbytes out;
    char line[160];
    uint64_t record = 0;
    while (out.Size() < kDataSize) {
        int n = std::snprintf(line, sizeof line, "<[tm_airport_pd_light][element][%" PRIu64 "]>\n", record++);
        out.AppendBytes(line, static_cast<uint64_t>(n));
        for (int m = 0; m < 8; ++m) {
            const char* name = kNames[rng() % std::size(kNames)];
            if (rng() % 4 == 0) {
                n = std::snprintf(line, sizeof line, "    <[string8][%s][%s]>\n", name,
                                  kValues[rng() % std::size(kValues)]);
            } else {
                n = std::snprintf(line, sizeof line, "    <[float64][%s][%.15g]>\n", name, lat(rng));
            }
            out.AppendBytes(line, static_cast<uint64_t>(n));
        }
        out.AppendBytes("</>\n", 4);
    }
    out.Resize(kDataSize);
    return out;
}

// Binary records as geometry and placement files hold them: a type id, positions on a smooth surface with
// noise, normals, a colour and flags.
tmbytes BinaryRecords() {
    struct record {
        uint64_t type_id;
        float position[3];
        float normal[3];
        uint32_t colour;
        uint32_t flags;
    };
    static_assert(sizeof(record) == 40);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    tmbytes out;
    const uint64_t count = kDataSize / sizeof(record);
    out.Reserve(count * sizeof(record));
    for (uint64_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 1024) * 0.5f;
        const float z = static_cast<float>(i / 1024) * 0.5f;
        record r{};
        r.type_id = 0x8addd68094d22db6ull + (i % 3);
        r.position[0] = x;
        r.position[1] = 3.0f * TmSin(x * 0.01f) * TmCos(z * 0.013f) + noise(rng);
        r.position[2] = z;
        r.normal[0] = noise(rng);
        r.normal[1] = 1.0f;
        r.normal[2] = noise(rng);
        r.colour = 0xff808080u + static_cast<uint32_t>(rng() % 16);
        r.flags = static_cast<uint32_t>(i % 7 == 0);
        out.AppendBytes(&r, sizeof r);
    }
    return out;
}

struct data_set {
    const char* name;
    tmbytes bytes;
};

data_set& DataSet(int index) {
    static data_set sets[] = {{"text", TextProperties()}, {"binary", BinaryRecords()}};
    return sets[index];
}

struct codec {
    const char* name;
    uint32_t method;
    uint32_t level;
};
constexpr codec kCodecs[] = {{"lzham", tmcompress::kMethodLzham, 3}, {"zlib", tmcompress::kMethodDeflate, 9}};

struct figures {
    uint64_t compressed_size = 0;
    double compress_mb_s = 0;
    double decompress_mb_s = 0;
};
std::map<std::pair<int, int>, figures> g_figures;  // (data set, codec) -> figures

double MegabytesPerSecond(uint64_t bytes, std::chrono::steady_clock::duration elapsed) {
    return static_cast<double>(bytes) / (1 << 20) / std::chrono::duration<double>(elapsed).count();
}

void BM_Compress(benchmark::State& state) {
    const int set = static_cast<int>(state.range(0));
    const codec& c = kCodecs[state.range(1)];
    const tmbytes& source = DataSet(set).bytes;
    tmbytes out;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!tmcompress::Compress(source, out, c.method, c.level, tmcompress::kDefaultDictSizeLog2)) {
            state.SkipWithError("compression failed");
            return;
        }
        const double rate = MegabytesPerSecond(source.Size(), std::chrono::steady_clock::now() - start);
        figures& f = g_figures[{set, static_cast<int>(state.range(1))}];
        f.compressed_size = out.Size();
        f.compress_mb_s = std::max(f.compress_mb_s, rate);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.Size()));
    state.counters["ratio"] = static_cast<double>(source.Size()) / static_cast<double>(out.Size());
    state.SetLabel(std::string(DataSet(set).name) + " " + c.name);
}

void BM_Decompress(benchmark::State& state) {
    const int set = static_cast<int>(state.range(0));
    const codec& c = kCodecs[state.range(1)];
    const tmbytes& source = DataSet(set).bytes;
    tmbytes packed;
    if (!tmcompress::Compress(source, packed, c.method, c.level, tmcompress::kDefaultDictSizeLog2)) {
        state.SkipWithError("compression failed");
        return;
    }
    tmbytes out;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!tmcompress::Decompress(packed, out, static_cast<uint32_t>(source.Size()), 0) ||
            out.Size() != source.Size()) {
            state.SkipWithError("decompression failed");
            return;
        }
        const double rate = MegabytesPerSecond(source.Size(), std::chrono::steady_clock::now() - start);
        figures& f = g_figures[{set, static_cast<int>(state.range(1))}];
        f.decompress_mb_s = std::max(f.decompress_mb_s, rate);
    }
    if (std::memcmp(out.data, source.data, source.Size()) != 0) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.Size()));
    state.SetLabel(std::string(DataSet(set).name) + " " + c.name);
}

BENCHMARK(BM_Compress)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Decompress)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The raw sizes of a small airport's compressed files, in the order the export writes them.
constexpr uint64_t kAirportFiles[] = {5200, 4800, 4100, 61000, 26000, 4100};

// Consecutive pieces of the text data set, one of each size.
std::vector<tmbytes> TextPieces(std::span<const uint64_t> sizes) {
    const tmbytes& text = DataSet(0).bytes;
    std::vector<tmbytes> out;
    uint64_t offset = 0;
    for (const uint64_t size : sizes) {
        tmbytes file;
        file.AppendBytes(text.data + offset, size);
        offset += size;
        out.push_back(std::move(file));
    }
    return out;
}

const std::vector<tmbytes>& AirportFiles() {
    static const std::vector<tmbytes> files = TextPieces(kAirportFiles);
    return files;
}

// Compressed as the savers compress: the thread's kept compressor.
uint64_t CompressKept(const tmbytes& file, tmbytes& out) {
    return tmcompress::Compress(file, out, tmcompress::kMethodLzham, 3, tmcompress::kDefaultDictSizeLog2)
               ? out.Size()
               : 0;
}

// The savers' lzham settings through lzham's interface, a compressor built and freed for the file (what
// every save did before compressor states were kept); out must hold the stream.
uint64_t CompressFresh(const tmbytes& file, std::vector<uint8_t>& out) {
    static const lzham_compress_params params =
        TmLzhamCompressParams(LZHAM_COMP_LEVEL_UBER, tmcompress::kDefaultDictSizeLog2, 1);
    lzham_compress_state_ptr compressor = lzham_compress_init(&params);
    size_t in_size = file.Size();
    size_t out_size = out.size();
    const lzham_compress_status_t status =
        lzham_compress2(compressor, file.data, &in_size, out.data(), &out_size, LZHAM_FINISH);
    lzham_compress_deinit(compressor);
    return status == LZHAM_COMP_STATUS_SUCCESS ? out_size : 0;
}

struct process_usage {
    uint64_t minor_faults = 0;
    double system_s = 0;
};

// The whole process's, all threads summed.
process_usage ProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {static_cast<uint64_t>(usage.ru_minflt),
            static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6};
}

uint64_t MinorFaults() {
    return ProcessUsage().minor_faults;
}

struct airport_figures {
    double ms = 0;
    double faults = 0;
    double system_ms = 0;  // of the growing files only
};
airport_figures g_kept;
airport_figures g_fresh;

template <class Compress>
void CompressAirports(benchmark::State& state, airport_figures& figures, Compress compress) {
    const std::vector<tmbytes>& files = AirportFiles();
    const uint64_t faults = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    uint64_t written = 0;
    for (auto _ : state) {
        for (const tmbytes& file : files) {
            const uint64_t size = compress(file);
            if (size == 0) {
                state.SkipWithError("compression failed");
                return;
            }
            written += size;
        }
    }
    const double airports = static_cast<double>(state.iterations());
    figures.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                 airports;
    figures.faults = static_cast<double>(MinorFaults() - faults) / airports;
    state.counters["faults"] = figures.faults;
    benchmark::DoNotOptimize(written);
}

void BM_AirportFilesKeptCompressor(benchmark::State& state) {
    tmbytes out;
    CompressAirports(state, g_kept, [&](const tmbytes& file) { return CompressKept(file, out); });
}

// The reference: a compressor built and freed per file.
void BM_AirportFilesFreshCompressor(benchmark::State& state) {
    std::vector<uint8_t> out(1 << 17);
    CompressAirports(state, g_fresh, [&](const tmbytes& file) { return CompressFresh(file, out); });
}

BENCHMARK(BM_AirportFilesKeptCompressor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AirportFilesFreshCompressor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raw sizes of a larger airport's compressed files: the small ones, then a ground scene, a texture
// and the bundle. After the small files a thread's kept compressor holds a match list sized for 61,000
// bytes (lzham's probes times its block: 45 MiB at level 3, little of it written); the larger files grow
// it to 132 MiB and 192 MiB (a full block), where a compressor built per file allocates it once.
constexpr uint64_t kGrowingFiles[] = {5200, 4800, 4100, 61000, 26000, 4100, 180000, 30000, 1500000};
constexpr int kGrowingAirportsPerThread = 2;

const std::vector<tmbytes>& GrowingFiles() {
    static const std::vector<tmbytes> files = TextPieces(kGrowingFiles);
    return files;
}

airport_figures g_growing_kept;  // ms: wall time per iteration
airport_figures g_growing_fresh;

// One thread per core, each compressing the growing files of kGrowingAirportsPerThread airports with
// compress(file) (its compressed size, 0 on failure); page faults and system time per airport.
template <class Compress>
void CompressGrowingOnAllCores(benchmark::State& state, airport_figures& figures, Compress compress) {
    const std::vector<tmbytes>& files = GrowingFiles();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const process_usage before = ProcessUsage();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::atomic<int> failed{0};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int airport = 0; airport < kGrowingAirportsPerThread; ++airport) {
                    for (const tmbytes& file : files) {
                        if (compress(file) == 0) ++failed;
                    }
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
        if (failed.load() != 0) {
            state.SkipWithError("compression failed");
            return;
        }
    }
    const process_usage after = ProcessUsage();
    const double iterations = static_cast<double>(state.iterations());
    const double airports = iterations * threads * kGrowingAirportsPerThread;
    figures.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                 iterations;
    figures.faults = static_cast<double>(after.minor_faults - before.minor_faults) / airports;
    figures.system_ms = (after.system_s - before.system_s) * 1000.0 / airports;
    state.counters["faults/airport"] = figures.faults;
    state.counters["sys_ms/airport"] = figures.system_ms;
    state.counters["threads"] = threads;
}

void BM_GrowingFilesKeptCompressor(benchmark::State& state) {
    CompressGrowingOnAllCores(state, g_growing_kept, [](const tmbytes& file) {
        tmbytes out;
        return CompressKept(file, out);
    });
}

// The reference: a compressor built and freed per file, as before compressor states were kept; its match
// list is allocated once per file, at the size the file needs.
void BM_GrowingFilesFreshCompressor(benchmark::State& state) {
    CompressGrowingOnAllCores(state, g_growing_fresh, [](const tmbytes& file) {
        std::vector<uint8_t> out(file.Size() + (file.Size() >> 1) + 1024);
        return CompressFresh(file, out);
    });
}

BENCHMARK(BM_GrowingFilesKeptCompressor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrowingFilesFreshCompressor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintSummary() {
    if (g_fresh.ms > 0) {
        std::printf(
            "\nsix files of an airport: kept compressor %.2f ms, %.0f page faults; built per file "
            "%.2f ms, %.0f page faults; ratio %.3f in time\n",
            g_kept.ms, g_kept.faults, g_fresh.ms, g_fresh.faults, g_kept.ms / g_fresh.ms);
    }
    if (g_growing_fresh.ms > 0 && g_growing_kept.ms > 0) {
        std::printf(
            "\ngrowing files on every core, per airport: kept compressors %.0f page faults, %.1f ms system "
            "time; built per file %.0f page faults, %.1f ms system time; ratios %.3f in faults, %.3f in "
            "system time, %.3f in wall time\n",
            g_growing_kept.faults, g_growing_kept.system_ms, g_growing_fresh.faults,
            g_growing_fresh.system_ms, g_growing_kept.faults / g_growing_fresh.faults,
            g_growing_kept.system_ms / g_growing_fresh.system_ms, g_growing_kept.ms / g_growing_fresh.ms);
    }
    std::printf("\n%-8s %8s %12s %12s %12s %12s %12s %12s\n", "data", "MB", "lzham ratio", "zlib ratio",
                "lzham c MB/s", "zlib c MB/s", "lzham d MB/s", "zlib d MB/s");
    for (int set = 0; set < 2; ++set) {
        const figures& lz = g_figures[{set, 0}];
        const figures& z = g_figures[{set, 1}];
        const double size = static_cast<double>(DataSet(set).bytes.Size());
        auto ratio = [size](const figures& f) { return f.compressed_size ? size / f.compressed_size : 0.0; };
        std::printf("%-8s %8.1f %12.2f %12.2f %12.2f %12.2f %12.1f %12.1f\n", DataSet(set).name,
                    size / (1 << 20), ratio(lz), ratio(z), lz.compress_mb_s, z.compress_mb_s,
                    lz.decompress_mb_s, z.decompress_mb_s);
        if (z.compressed_size) {
            std::printf(
                "%-8s lzham output is %.1f%% of zlib's\n", "",
                100.0 * static_cast<double>(lz.compressed_size) / static_cast<double>(z.compressed_size));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The program's heap setting (tmsysprocess::LimitRetainedHeap): blocks of 128 KiB and more come from the
    // system and go back to it when freed, so a compressor built per file faults its tables in each time.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
