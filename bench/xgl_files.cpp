// Geometry interchange files: a model of one million vertices (a 1000 x 1000 grid, position, normal and
// texture coordinates, eight doubles a vertex, about two million triangles) saved and loaded as text,
// plain binary and compressed binary through SaveGeometryImpexp / LoadGeometryImpexp (disk, checks and
// all), beside the limits of the same run: a bare std::to_chars pass writing the same numbers with 15
// significant digits, and a bare std::from_chars scan over every number of the saved text. The time ratio
// of the text load to the scan is printed after the runs: the load converts the same numbers and adds only
// the file's structure and checks, so it should stay within 2 x the scan.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

#include "bench/support/tm_bench_number_scan.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "tm_bench_ratio.h"
#include "xgl/tmxglscene_impexp.h"

namespace {

constexpr uint32 kSide = 1000;  // vertices along each side of the grid
constexpr int32 kValuesPerVertex = 8;

tmxglscene_impexp MakeModel() {
    std::mt19937 random(2306);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    tmxglscene_impexp scene;
    tmxglmaterial_impexp& material = *scene.material_list.Emplace(tmstring16::InitFromCString("apron"));
    material.shader_hint = tmstring16::InitFromCString("object_solid");
    tmxglgeometry_impexp& geometry = *scene.geometry_list.AddDefault();
    geometry.name = tmstring16::InitFromCString("apron_grid");
    tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
    patch.vertex_format_size = kValuesPerVertex;
    const int32 sizes[8] = {3, 3, 0, 0, 0, 2, 0, 0};
    const int32 offsets[8] = {0, 3, -1, -1, -1, 6, -1, -1};
    for (int s = 0; s < 8; ++s) {
        patch.vertex_attrib_size[s] = sizes[s];
        patch.vertex_attrib_offset[s] = offsets[s];
    }
    patch.vertex_list.Reserve(uint64{kSide} * kSide * kValuesPerVertex);
    for (uint32 y = 0; y < kSide; ++y) {
        for (uint32 x = 0; x < kSide; ++x) {
            // Values as a scene exports them: floats widened to doubles.
            const float values[kValuesPerVertex] = {0.75f * x + jitter(random),
                                                    0.75f * y + jitter(random),
                                                    jitter(random),
                                                    jitter(random),
                                                    jitter(random),
                                                    1.0f,
                                                    x / 64.0f + jitter(random),
                                                    y / 64.0f + jitter(random)};
            for (const float v : values) patch.vertex_list.Add(v);
        }
    }
    patch.index_list.Reserve(uint64{kSide - 1} * (kSide - 1) * 6);
    for (uint32 y = 0; y + 1 < kSide; ++y) {
        for (uint32 x = 0; x + 1 < kSide; ++x) {
            const uint32 a = y * kSide + x;
            for (const uint32 i : {a, a + 1, a + kSide, a + 1, a + kSide + 1, a + kSide})
                patch.index_list.Add(i);
        }
    }
    patch.num_vertices = kSide * kSide;
    patch.num_faces = static_cast<uint32>(patch.index_list.Count() / 3);
    patch.material_id = 0;
    patch.material = scene.material_list.At(0);
    return scene;
}

tmxglscene_impexp& Model() {
    static tmxglscene_impexp model = MakeModel();
    return model;
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tm_bench_xgl_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

tmfilename File(const char* name) {
    return tmfilename::InitFromString8((Folder() / name).string());
}

enum class form { kText, kBinary, kCompressed };

const char* FileName(form f) {
    return f == form::kText ? "model.tgi.txt" : f == form::kBinary ? "model.tgi" : "model_lzham.tgi";
}

bool Save(form f) {
    switch (f) {
        case form::kText:
            return SaveGeometryImpexp(Model(), tmfilename(), File(FileName(f)));
        case form::kCompressed:
            return SaveGeometryImpexp(Model(), File(FileName(f)), tmfilename());
        case form::kBinary: {
            tm2file context;
            return context.SaveFile(File(FileName(f)), TmObjectRef(Model()), 0, 3);
        }
    }
    return false;
}

void BM_Save(benchmark::State& state, form f) {
    for (auto _ : state) {
        if (!Save(f)) state.SkipWithError("save");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            tmsysfile::GetFileSize(File(FileName(f))));
}

void BM_Load(benchmark::State& state, form f) {
    if (tmsysfile::GetFileSize(File(FileName(f))) <= 0 && !Save(f)) state.SkipWithError("save");
    for (auto _ : state) {
        tmxglscene_impexp loaded = LoadGeometryImpexp(File(FileName(f)));
        if (loaded.geometry_list.IsEmpty()) state.SkipWithError("load");
        benchmark::DoNotOptimize(loaded.geometry_list.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            tmsysfile::GetFileSize(File(FileName(f))));
}

// The limit of the text save: every vertex value and index written with std::to_chars (15 significant
// digits, as the text form writes them) into one buffer, nothing else.
void BM_ToCharsPass(benchmark::State& state) {
    const tmxglpatch_impexp& patch = Model().geometry_list[0].patch_list[0];
    std::string out;
    for (auto _ : state) {
        out.clear();
        out.reserve(160u << 20);
        char number[32];
        for (const double v : patch.vertex_list) {
            const auto r = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 15);
            out.append(number, r.ptr);
            out.push_back(' ');
        }
        for (const uint32 i : patch.index_list) {
            const auto r = std::to_chars(number, number + sizeof number, i);
            out.append(number, r.ptr);
            out.push_back(' ');
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

// The limit of the text load: std::from_chars over every number of the saved text file, nothing else.
void BM_FromCharsScan(benchmark::State& state) {
    if (tmsysfile::GetFileSize(File(FileName(form::kText))) <= 0 && !Save(form::kText))
        state.SkipWithError("save");
    tmbytes text;
    tmsysfile::ReadFile(File(FileName(form::kText)), text, 0, ~uint64{0});
    TmBenchFromCharsScan(state, text);
}

BENCHMARK_CAPTURE(BM_Save, Text, form::kText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsPass)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, Text, form::kText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsScan)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, Binary, form::kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, Binary, form::kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, Compressed, form::kCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, Compressed, form::kCompressed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetFilePath("/dev/null");
    const tmxglpatch_impexp& patch = Model().geometry_list[0].patch_list[0];
    std::printf("model: %u vertices, %u triangles, %llu values\n", patch.num_vertices, patch.num_faces,
                static_cast<unsigned long long>(patch.vertex_list.Count()));
    const int result = TmBenchRunWithRatios(
        argc, argv, {{"BM_Load/Text", "BM_FromCharsScan"}, {"BM_Save/Text", "BM_ToCharsPass"}});
    std::filesystem::remove_all(Folder());
    return result;
}
