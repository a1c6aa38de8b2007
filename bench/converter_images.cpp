// The image conversion of airports ("desktop" textures: BC levels by libsquish's iterative cluster fit, lzham
// files). The BC encoder dominates: a 1024x1024 picture takes tens of seconds of one core.
//
// One airport with 16 PNG pictures of 1024x1024 (4 RGBA, 12 RGB): the first run converts all of them, the
// up-to-date run finds every texture newer than its picture and written for the platform and converts
// nothing. The up-to-date run compares file times and reads each texture's head (its type and sides, not its
// levels), so it should take a fiftieth of the first run at most (time ratio 0.02); more would mean it reads
// or encodes pictures or levels it need not.
//
// Four airports at once (four threads, as four pool workers of a batch), each running its own parallel loop
// over its 8 pictures of 512x512 (2 RGBA, 6 RGB; smaller to keep the run in minutes): with the process's
// encode slots (at most one conversion per hardware thread in the whole process) against the plain nested
// loops (no slots: up to airports x hardware threads conversions at once). Both report the process's peak
// resident size during the run ("peak_rss_MB", reset before each run through /proc/self/clear_refs;
// "start_rss_MB" is the resident size at the reset) and the CPU seconds of all threads ("cpu_s") beside the
// time. On a machine shared with other work, the nested loops' many threads win a larger share of the cores,
// so compare cpu_s as well as the wall time.
//
// The pictures are generated into a temporary folder that is removed at the end.

#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/tm_bench_ratio.h"
#include "bench/tm_bench_scratch.h"
#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_images.h"
#include "converter/tmsysprocess.h"
#include "foundation/tmsyslog.h"

namespace {

namespace fs = std::filesystem;

// The pictures of one airport.
struct picture_set {
    int images;
    int rgba_images;  // the first ones
    uint32_t side;
};
constexpr picture_set kOneAirport{16, 4, 1024};
constexpr picture_set kEachOfFour{8, 2, 512};
constexpr int kAirports = 4;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("converter_images");
    return root;
}

tmfilename FolderPath(const fs::path& folder) {
    return tmfilename::InitFromString8(folder.string() + "/");
}

// A picture with structure and noise (smooth fields alone would make the block encoders' work too easy).
std::vector<uint8_t> MakePicture(uint32_t side, uint32_t channels, uint32_t seed) {
    std::vector<uint8_t> pixels(size_t{side} * side * channels);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* texel = &pixels[(size_t{y} * side + x) * channels];
            const int tile = ((x / 64 + y / 64 + seed) % 3) * 60;
            for (uint32_t c = 0; c < channels; ++c) {
                const int base =
                    c == 3 ? ((x / 128) % 2 ? 255 : 96) : tile + int((x * (c + 1) + y * (3 - c)) % 97);
                texel[c] = static_cast<uint8_t>(std::clamp(base + noise(random), 0, 255));
            }
        }
    }
    return pixels;
}

bool WritePng(const fs::path& path, uint32_t side, uint32_t channels, const std::vector<uint8_t>& pixels) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = side;
    png.height = side;
    png.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png.flags = PNG_IMAGE_FLAG_FAST;
    return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// The folders of airport a: "one" for the single airport (0 only), "four" for the four at once.
fs::path InputFolder(const char* part, int airport) {
    return Root() / part / ("in" + std::to_string(airport));
}

fs::path OutputFolder(const char* part, int airport) {
    return Root() / part / ("out" + std::to_string(airport));
}

// Writes the pictures of airports 0..airports-1 of the part (each airport the same ones) and dates them an
// hour back, so that every texture written afterwards is newer.
bool WriteInputs(const char* part, const picture_set& set, int airports) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < set.images; ++i)
        pictures.push_back(MakePicture(set.side, i < set.rgba_images ? 4 : 3, static_cast<uint32_t>(i + 1)));
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int a = 0; a < airports; ++a) {
        fs::create_directories(InputFolder(part, a));
        fs::create_directories(OutputFolder(part, a));
        for (int i = 0; i < set.images; ++i) {
            const fs::path path = InputFolder(part, a) / ("texture_" + std::to_string(i) + ".png");
            if (!WritePng(path, set.side, i < set.rgba_images ? 4 : 3, pictures[i])) return false;
            fs::last_write_time(path, past);
        }
    }
    return true;
}

bool OneAirportInputs() {
    static const bool written = WriteInputs("one", kOneAirport, 1);
    return written;
}

bool FourAirportInputs() {
    static const bool written = WriteInputs("four", kEachOfFour, kAirports);
    return written;
}

void ClearOutput(const char* part, int airport) {
    fs::remove_all(OutputFolder(part, airport));
    fs::create_directories(OutputFolder(part, airport));
}

// Converts the pictures of the part's airport a, its textures moved into place together as an export does;
// the number converted, or -1 when a conversion failed.
int64_t ConvertAirport(const char* part, int airport, tmencode_slots* slots) {
    tmairport_pd_export_result result;
    tmsysfile_write_group group;
    const uint64 queued =
        ConvertAirportImages(FolderPath(InputFolder(part, airport)), FolderPath(OutputFolder(part, airport)),
                             tmairport_pd_platform::kDesktop, group, result, nullptr, slots);
    return result.errors.IsEmpty() && group.Commit() ? static_cast<int64_t>(queued) : -1;
}

// The process's resident size ("VmRSS") or its peak ("VmHWM") in MiB; 0 when the kernel does not say.
double StatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    }
    return 0;
}

// CPU seconds of the whole process so far (all threads, user and system).
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Gives freed heap memory back and starts a new peak; the resident size at that moment, in MiB.
double ResetPeakRss() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusMiB("VmRSS:");
}

void BM_OneAirportFirstRun(benchmark::State& state) {
    if (!OneAirportInputs()) {
        state.SkipWithError("inputs not written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ClearOutput("one", 0);
        state.ResumeTiming();
        if (ConvertAirport("one", 0, &EncodeSlots()) != kOneAirport.images) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    state.counters["images"] = kOneAirport.images;
}

void BM_OneAirportUpToDate(benchmark::State& state) {
    if (!OneAirportInputs()) {
        state.SkipWithError("inputs not written");
        return;
    }
    ClearOutput("one", 0);
    if (ConvertAirport("one", 0, &EncodeSlots()) != kOneAirport.images) {
        state.SkipWithError("first run failed");
        return;
    }
    for (auto _ : state) {
        if (ConvertAirport("one", 0, &EncodeSlots()) != 0) {
            state.SkipWithError("an up-to-date texture was converted again");
            return;
        }
    }
    state.counters["images"] = kOneAirport.images;
}

// Four airports on four threads, each converting all its pictures; slots null: the plain nested loops.
void RunFourAirports(benchmark::State& state, tmencode_slots* slots) {
    if (!FourAirportInputs()) {
        state.SkipWithError("inputs not written");
        return;
    }
    double peak = 0, start = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int a = 0; a < kAirports; ++a) ClearOutput("four", a);
        start = std::max(start, ResetPeakRss());
        const double cpu_before = ProcessCpuSeconds();
        state.ResumeTiming();
        std::vector<int64_t> converted(kAirports, 0);
        std::vector<std::thread> threads;
        for (int a = 0; a < kAirports; ++a)
            threads.emplace_back([a, slots, &converted] { converted[a] = ConvertAirport("four", a, slots); });
        for (std::thread& thread : threads) thread.join();
        state.PauseTiming();
        peak = std::max(peak, StatusMiB("VmHWM:"));
        cpu += ProcessCpuSeconds() - cpu_before;
        state.ResumeTiming();
        for (const int64_t count : converted) {
            if (count != kEachOfFour.images) {
                state.SkipWithError("conversion failed");
                return;
            }
        }
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["start_rss_MB"] = start;
    state.counters["peak_rss_MB"] = peak;
    state.counters["images"] = kEachOfFour.images * kAirports;
    state.counters["slots"] = slots ? slots->Count() : 0;
}

void BM_FourAirportsEncodeSlots(benchmark::State& state) {
    RunFourAirports(state, &EncodeSlots());
}

void BM_FourAirportsNestedLoops(benchmark::State& state) {
    RunFourAirports(state, nullptr);
}

BENCHMARK(BM_OneAirportFirstRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneAirportUpToDate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourAirportsEncodeSlots)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourAirportsNestedLoops)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetFilePath("/dev/null");
    tmsysprocess::LimitRetainedHeap();  // as the program does
    const int result = TmBenchRunWithRatios(
        argc, argv,
        {{"BM_OneAirportUpToDate/real_time", "BM_OneAirportFirstRun/iterations:1/real_time"},
         {"BM_FourAirportsEncodeSlots/iterations:1/real_time",
          "BM_FourAirportsNestedLoops/iterations:1/real_time"}});
    fs::remove_all(Root());
    return result;
}
