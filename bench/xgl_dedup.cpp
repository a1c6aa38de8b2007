// Cleaning triangle soups and building geometry.
//
// Meshes: the grid and ground soups of xgl_bench_meshes.h (8 floats per corner).
// OptimizeVertices runs on the 8-float corners, tmmesh2d::InitFromTriangles on the 2-D double points. The
// references in the same run weld the same soups with meshoptimizer (meshopt_generateVertexRemap, then
// meshopt_remapVertexBuffer and meshopt_remapIndexBuffer) and with a std::unordered_map from vertex to
// index. meshoptimizer's remap is a tuned weld and the hash map the plain one: OptimizeVertices should stay
// within 2 x the first and beat the second.
//
// Geometry building: 5,000 AddGeometry calls over 2,000 materials (each call one quad of the material
// call % 2000) beside the same calls with the material merge done by plain one-by-one removal
// (tests/xgl/merge_materials_pairwise.h), quadratic in the materials: the merge in AddGeometry is worth its
// code only when it is at least 10 x faster.
//
// The soups run three times each, the call sequences once; ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bench/xgl_bench_meshes.h"
#include "tests/xgl/merge_materials_pairwise.h"
#include "tm_bench_ratio.h"
#include "xgl/tmvertex_optimize.h"
#include "xgl/tmxglmesh.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene.h"

namespace {

constexpr uint32 kFloats = kTmBenchSoupFloats;
using soup = tm_bench_soup;

const soup& Mesh(int64_t which) {
    return TmBenchSoup(which);
}
const char* MeshName(int64_t which) {
    return TmBenchSoupName(which);
}

void Report(benchmark::State& state, const soup& s, uint64 vertices_out) {
    state.counters["triangles"] = static_cast<double>(s.indices.Count() / 3);
    state.counters["vertices_out"] = static_cast<double>(vertices_out);
    state.SetLabel(MeshName(state.range(0)));
}

// --- 8-float vertices ---

void BM_OptimizeVertices(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    for (auto _ : state) {
        tmlist<uint32> out_indices;
        tmlist<float32> out_values;
        OptimizeVertices(s.indices, s.values, static_cast<uint32>(s.indices.Count()), kFloats, out_indices,
                         out_values, false);
        out_count = out_values.Count() / kFloats;
        benchmark::DoNotOptimize(out_indices.data);
    }
    Report(state, s, out_count);
}

void BM_MeshoptRemapVertices(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    for (auto _ : state)
        TmBenchMeshoptWeld<kFloats * 4>(s.values.data, s.indices.data, s.indices.Count(), out_count);
    Report(state, s, out_count);
}

void BM_UnorderedMapVertices(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    using key = std::array<float, kFloats>;
    for (auto _ : state) {
        TmBenchUnorderedMapWeld<key>(
            s.indices.Count(),
            [&](uint64 i) {
                key k;
                std::memcpy(k.data(), s.values.data + i * kFloats, sizeof(k));
                return k;
            },
            out_count);
    }
    Report(state, s, out_count);
}

// --- 2-D double points ---

void BM_InitFromTriangles(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    for (auto _ : state) {
        tmmesh2d mesh;
        mesh.InitFromTriangles(s.points, s.indices.Span());
        out_count = mesh.points.Count();
        benchmark::DoNotOptimize(mesh.indices.data);
    }
    Report(state, s, out_count);
}

void BM_MeshoptRemapPoints(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    for (auto _ : state)
        TmBenchMeshoptWeld<16>(s.points.data(), s.indices.data, s.indices.Count(), out_count);
    Report(state, s, out_count);
}

void BM_UnorderedMapPoints(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    using key = std::array<double, 2>;
    for (auto _ : state) {
        TmBenchUnorderedMapWeld<key>(
            s.indices.Count(),
            [&](uint64 i) {
                return key{s.points[i].x, s.points[i].y};
            },
            out_count);
    }
    Report(state, s, out_count);
}

// --- Geometry building ---

constexpr uint32 kCalls = 5000;
constexpr uint32 kMaterials = 2000;

// Call i's input: one quad (position and uv) whose material is number i % 2000: one of 8 shader hints, a
// colour uniform and a diffuse slot of one of 50 texture names.
tmxglmesh_data QuadInput(uint32 call) {
    static const char* hints[] = {"ground",   "decal",  "marking", "sign",
                                  "building", "jetway", "light",   "grass"};
    const uint32 m = call % kMaterials;
    tmxglvertex_format format;
    format.count = 2;
    format.words[0] = tmxglvertex_format::MakeWord(0, 5, 3);
    format.words[1] = tmxglvertex_format::MakeWord(2, 5, 2);
    format.Update();
    tmlist<float32> vertices;
    const float v[20] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    vertices.AppendRange(v, 20);
    tmlist<uint32> indices;
    const uint32 idx[6] = {0, 1, 2, 2, 1, 3};
    indices.AppendRange(idx, 6);
    const std::string name = "quad" + std::to_string(call);
    const std::string material = "material" + std::to_string(m);
    tmxglmesh_data data = tmxglmesh_data::InitMove(
        tmstring8::InitFromCString(name.c_str()), tmstring8::InitFromCString(material.c_str()),
        tmstring8::InitFromCString(hints[m % 8]), format, std::move(vertices), std::move(indices), false);
    tm_shader_fixed_uniform& colour = *data.uniforms.AddDefault();
    colour.uniform_name = tmstring8::InitFromCString("colour");
    const float rgba[4] = {static_cast<float>(m % 10) / 10, static_cast<float>(m / 10 % 10) / 10,
                           static_cast<float>(m / 100) / 20, 1};
    colour.value_list.AppendRange(rgba, 4);
    const std::string texture = "texture" + std::to_string(m % 50);
    data.textures.Add(tm_tmtexture_index_pair::InitByIndexName(
        "diffuse", tmstring16::InitFromCString(texture.c_str()), true));
    return data;
}

const std::vector<tmlist<tmxglmesh_data>>& CallInputs() {
    static const std::vector<tmlist<tmxglmesh_data>> inputs = [] {
        std::vector<tmlist<tmxglmesh_data>> all(kCalls);
        for (uint32 i = 0; i < kCalls; ++i) all[i].Add(QuadInput(i));
        return all;
    }();
    return inputs;
}

std::vector<tmlist<tmxglmesh_data>> CopyInputs() {
    std::vector<tmlist<tmxglmesh_data>> copies;
    copies.reserve(kCalls);
    for (const tmlist<tmxglmesh_data>& inputs : CallInputs()) {
        tmlist<tmxglmesh_data>& copy = copies.emplace_back();
        for (const tmxglmesh_data& input : inputs) {
            tmxglmesh_data& d = *copy.AddDefault();
            d = tmxglmesh_data::InitCopy(input.name, input.material_name, input.shader_hint, input.format,
                                         input.vertices, input.indices, input.optimise);
            d.textures = input.textures;
            d.uniforms = input.uniforms;
        }
    }
    return copies;
}

void BM_AddGeometryCalls(benchmark::State& state) {
    uint64 materials = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<tmlist<tmxglmesh_data>> inputs = CopyInputs();
        state.ResumeTiming();
        tmxglscene scene;
        for (uint32 i = 0; i < kCalls; ++i) {
            scene.AddGeometry(tmstring8::InitFromCString("g"), matrix4_float64(), inputs[i], false);
        }
        materials = scene.material_list.Count();
        state.PauseTiming();
        scene = tmxglscene();
        state.ResumeTiming();
    }
    state.counters["materials"] = static_cast<double>(materials);
}

// The same calls, each ending with the one-by-one material merge instead of the keyed one: the parts
// of AddGeometry (check, patch, geometry) then MergeMaterialsPairwise.
void BM_AddGeometryCallsPairwiseMerge(benchmark::State& state) {
    uint64 materials = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<tmlist<tmxglmesh_data>> inputs = CopyInputs();
        state.ResumeTiming();
        tmxglscene scene;
        for (uint32 i = 0; i < kCalls; ++i) {
            tmlist<tmxglpatch> patches;
            for (tmxglmesh_data& input : inputs[i]) {
                if (ValidateMeshData(input)) continue;
                tmxglpatch patch = scene.BuildPatch(input, false);
                if (patch.VertexCount() >= 1) patches.Add(std::move(patch));
            }
            if (patches.IsEmpty()) continue;
            scene.geometry_list.Emplace(tmstring8::InitFromCString("g"), matrix4_float64(),
                                        std::move(patches));
            MergeMaterialsPairwise(scene);
        }
        materials = scene.material_list.Count();
        state.PauseTiming();
        scene = tmxglscene();
        state.ResumeTiming();
    }
    state.counters["materials"] = static_cast<double>(materials);
}

constexpr int kSoupRuns = 3;
BENCHMARK(BM_OptimizeVertices)->Arg(0)->Arg(1)->Iterations(kSoupRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptRemapVertices)->Arg(0)->Arg(1)->Iterations(kSoupRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapVertices)->Arg(0)->Arg(1)->Iterations(kSoupRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitFromTriangles)->Arg(0)->Arg(1)->Iterations(kSoupRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptRemapPoints)->Arg(0)->Arg(1)->Iterations(kSoupRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapPoints)->Arg(0)->Arg(1)->Iterations(kSoupRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddGeometryCalls)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddGeometryCallsPairwiseMerge)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<tm_bench_pair> pairs;
    for (const char* mesh : {"/0", "/1"}) {
        const std::string suffix = std::string(mesh) + "/iterations:" + std::to_string(kSoupRuns);
        for (const char* reference : {"BM_MeshoptRemapVertices", "BM_UnorderedMapVertices"})
            pairs.push_back({"BM_OptimizeVertices" + suffix, reference + suffix});
        for (const char* reference : {"BM_MeshoptRemapPoints", "BM_UnorderedMapPoints"})
            pairs.push_back({"BM_InitFromTriangles" + suffix, reference + suffix});
    }
    pairs.push_back({"BM_AddGeometryCalls/iterations:1", "BM_AddGeometryCallsPairwiseMerge/iterations:1"});
    return TmBenchRunWithRatios(argc, argv, pairs);
}
