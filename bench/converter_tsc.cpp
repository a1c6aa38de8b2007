// The scene folder batch: 1,000 generated scene folders (a scene file with one static object, its model
// and an image each, in 10 entries) converted into placement files by BatchConvertTSC on its pool of
// max(1, H) workers, against the same scene conversion run as one std::async(std::launch::async) task per
// scene folder, all started before the first is waited for. The tasks keep every core busy with no bound on
// threads or memory, so the pool, which runs at most H scenes at once, should be no slower than they are.
// Both report the peak number of threads and the peak resident memory seen while they ran (sampled every 200
// microseconds from /proc/self/status). The thread count holds the calling thread and, beside each running
// scene, the one helper thread of the compressor writing its ".tgi" file: at most 2H + 1 for the pool.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "bench/tm_bench_ratio.h"
#include "bench/tm_bench_scratch.h"
#include "converter/tm_airport_pd_batch_convert.h"
#include "foundation/tmsyslog.h"
#include "xgl/tmxglscene_impexp.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScenes = 1000;
constexpr int kEntries = 10;

const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("tsc");
    return root;
}

tmfilename Path(const fs::path& path) {
    return tmfilename::InitFromString8(path.string());
}

// A model of a box's five faces (10 triangles, position / normal / uv), saved as text at path.
void SaveBoxModel(const fs::path& path) {
    tmxglscene_impexp model;
    tmxglmaterial_impexp& material = *model.material_list.Emplace(tmstring16::InitFromCString("walls"));
    tm_tmtexture_index_pair_impexp& texture = *material.texture_list.AddDefault();
    texture.channel = tmstring16::InitFromCString("diffuse");
    texture.name = tmstring16::InitFromCString("walls");
    tmxglgeometry_impexp& geometry = *model.geometry_list.AddDefault();
    geometry.name = tmstring16::InitFromCString("box");
    tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
    patch.material = &material;
    patch.vertex_format_size = 8;
    for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    const int sizes[3] = {3, 3, 2};
    for (int s = 0, offset = 0; s < 3; offset += sizes[s], ++s) {
        patch.vertex_attrib_size[s] = sizes[s];
        patch.vertex_attrib_offset[s] = offset;
    }
    const double faces[5][4][3] = {{{0, 0, 0}, {10, 0, 0}, {10, 0, 5}, {0, 0, 5}},
                                   {{10, 0, 0}, {10, 8, 0}, {10, 8, 5}, {10, 0, 5}},
                                   {{10, 8, 0}, {0, 8, 0}, {0, 8, 5}, {10, 8, 5}},
                                   {{0, 8, 0}, {0, 0, 0}, {0, 0, 5}, {0, 8, 5}},
                                   {{0, 0, 5}, {10, 0, 5}, {10, 8, 5}, {0, 8, 5}}};
    for (const auto& face : faces) {
        const uint32 first = patch.num_vertices;
        for (int c = 0; c < 4; ++c) {
            const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const double v : {face[c][0], face[c][1], face[c][2], 0.0, 0.0, 1.0, uv[c][0], uv[c][1]}) {
                patch.vertex_list.Add(v);
            }
            ++patch.num_vertices;
        }
        for (const uint32 i : {0u, 1u, 2u, 0u, 2u, 3u}) patch.index_list.Add(first + i);
        patch.num_faces += 2;
    }
    SaveGeometryImpexp(model, tmfilename(), Path(path));
}

// The scene folders, made once: in/e<k>/s<i>/ with s<i>.tsc (ICAO "S<i>"), a model and an image.
const fs::path& SceneFolders() {
    static const fs::path in = [] {
        const fs::path folder = Root() / "in";
        const fs::path model = Root() / "model.tgi";
        fs::create_directories(Root());
        SaveBoxModel(model);
        const std::string image(4096, '\x7f');
        for (int i = 0; i < kScenes; ++i) {
            const std::string name = "s" + std::to_string(i);
            const fs::path scene = folder / ("e" + std::to_string(i % kEntries)) / name;
            fs::create_directories(scene);
            tmsimulator_scenery_place place;
            place.icao = tmstring8::FromView("S" + std::to_string(i));
            place.sname.AssignString8("Scene " + name);
            place.coordinate_system = tmstring8::InitFromCString("lonlat");
            place.position = {8.0 + i * 1e-3, 47.0};
            tmsimulator_scenery_object& object = *place.objects.AddDefault();
            object.type = tmstring8::InitFromCString("object");
            object.geometry = tmstring8::FromView("hangar_" + name);
            object.position = {8.0 + i * 1e-3, 47.0, 400};
            SaveSceneryPlace(place, Path(scene / (name + ".tsc")), false);
            fs::copy_file(model, scene / ("hangar_" + name + ".tgi"));
            std::ofstream(scene / "walls.png", std::ios::binary) << image;
        }
        return folder;
    }();
    return in;
}

// Samples the process's thread count and resident memory until stopped; keeps the peaks.
class peak_sampler {
public:
    peak_sampler() : thread_([this] { Loop(); }) {}
    ~peak_sampler() { Stop(); }
    void Stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
    }
    // Threads besides the sampler itself.
    int PeakThreads() const { return peak_threads_ - 1; }
    double PeakRssMb() const { return peak_rss_kb_ / 1024.0; }

private:
    void Loop() {
        while (!stop_) {
            std::ifstream status("/proc/self/status");
            std::string key;
            long value = 0;
            while (status >> key) {
                if (key == "Threads:" && status >> value) peak_threads_ = std::max<int>(peak_threads_, value);
                if (key == "VmRSS:" && status >> value) peak_rss_kb_ = std::max(peak_rss_kb_, value);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::atomic<bool> stop_{false};
    int peak_threads_ = 0;
    long peak_rss_kb_ = 0;
    std::thread thread_;
};

void Report(benchmark::State& state, const peak_sampler& sampler) {
    state.counters["peak_threads"] = sampler.PeakThreads();
    state.counters["peak_rss_MB"] = sampler.PeakRssMb();
    state.counters["H"] = GetHardwareConcurrency();
    state.counters["scenes/s"] =
        benchmark::Counter(static_cast<double>(kScenes) * state.iterations(), benchmark::Counter::kIsRate);
}

uint64_t CountWritten(const fs::path& folder) {
    uint64_t count = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        count += e.path().extension() == ".tap";
    }
    return count;
}

void BM_BatchConvertTSC_Pool(benchmark::State& state) {
    const tmfilename in = Path(SceneFolders() / "");
    const fs::path out = Root() / "out_pool";
    peak_sampler sampler;
    for (auto _ : state) {
        fs::remove_all(out);
        if (!tm_airport_pd_batch_convert::BatchConvertTSC(
                FindTSCTasks({.input_folder = in, .intermediate_folder = Path(out / "")}))) {
            state.SkipWithError("batch failed");
            return;
        }
    }
    sampler.Stop();
    if (CountWritten(out) != kScenes) state.SkipWithError("scenes missing");
    Report(state, sampler);
}

// The reference: the same scene folders, each converted on its own std::async task.
void BM_BatchConvertTSC_AsyncEach(benchmark::State& state) {
    const tmfilename in = Path(SceneFolders() / "");
    const fs::path out = Root() / "out_async";
    peak_sampler sampler;
    for (auto _ : state) {
        fs::remove_all(out);
        const tmlist<tmairport_pd_tsc_task> tasks =
            FindTSCTasks({.input_folder = in, .intermediate_folder = Path(out / "")}).tasks;
        std::vector<std::future<bool>> futures;
        futures.reserve(tasks.Count());
        for (const tmairport_pd_tsc_task& task : tasks) {
            futures.push_back(std::async(std::launch::async, [&task] { return ConvertTSCFolder(task); }));
        }
        bool converted = true;
        for (std::future<bool>& future : futures) converted &= future.get();
        if (!converted) {
            state.SkipWithError("reference failed");
            return;
        }
    }
    sampler.Stop();
    if (CountWritten(out) != kScenes) state.SkipWithError("scenes missing");
    Report(state, sampler);
}

BENCHMARK(BM_BatchConvertTSC_Pool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BatchConvertTSC_AsyncEach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Quiet: the per-scene lines would dominate the run.
    tmsyslog::SetEchoStream(nullptr);
    tmsyslog::SetFilePath("/dev/null");
    const int code = TmBenchRunWithRatios(argc, argv,
                                          {{"BM_BatchConvertTSC_Pool/iterations:3/real_time",
                                            "BM_BatchConvertTSC_AsyncEach/iterations:3/real_time"}});
    fs::remove_all(Root());
    return code;
}
