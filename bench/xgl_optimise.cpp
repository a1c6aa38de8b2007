// Patch processing of custom model import and export.
//
// Weld: WeldPatch on the grid and ground soups of xgl_bench_meshes.h (8 floats a corner; every vertex of a
// soup has exact duplicates) beside the same soups welded by meshoptimizer (meshopt_generateVertexRemap,
// meshopt_remapVertexBuffer, meshopt_remapIndexBuffer) and by a std::unordered_map from vertex to index.
// WeldPatch also merges vertices within tolerances, which meshoptimizer's exact remap does not, so it may
// take 3 x meshoptimizer's time at most.
//
// Optimisation: OptimizeGeometryMesh on the two welded patches, with meshoptimizer's analyzers before and
// after (vertex cache of 16: ACMR and ATVR; overdraw; vertex fetch overfetch) and the strip's length per
// triangle list index.
//
// Smoothing: ProcessNormalSmoothing on a facade of about 100,000 corners (a wall of quads in the y-z plane,
// every corner its own vertex, every eighth triangle marked) beside the multimap walk it replaces
// (tests/xgl/normal_smoothing_walk.h), which is quadratic on a wall of equal x: the smoothing must give the
// same normals (counter "identical") and be at least 20 x faster.
//
// Each runs once; ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bench/xgl_bench_meshes.h"
#include "tests/xgl/normal_smoothing_walk.h"
#include "tm_bench_ratio.h"
#include "xgl/tmmesh_optimize.h"
#include "xgl/tmmesh_weld.h"
#include "xgl/tmnormal_smoothing.h"
#include "xgl/tmxglscene.h"

namespace {

constexpr uint32 kFloats = kTmBenchSoupFloats;

// The soup as a patch: position (slot 0), normal (slot 1), uv (slot 2).
tmxglpatch SoupPatch(const tm_bench_soup& soup) {
    tmxglpatch patch;
    patch.vf_size = kFloats;
    const int32 sizes[3] = {3, 3, 2};
    for (int s = 0, offset = 0; s < 3; offset += sizes[s], ++s) {
        patch.vertex_attrib_size[s] = sizes[s];
        patch.vertex_attrib_offset[s] = offset;
    }
    patch.vertices = soup.values;
    patch.index_list = soup.indices;
    patch.num_faces = static_cast<uint32>(soup.indices.Count() / 3);
    return patch;
}

const tmxglpatch& WeldedPatch(int64_t which) {
    static tmxglpatch welded[2];
    static bool made[2] = {false, false};
    if (!made[which]) {
        welded[which] = SoupPatch(TmBenchSoup(which));
        WeldPatch(welded[which]);
        made[which] = true;
    }
    return welded[which];
}

// --- Weld ---

void BM_WeldPatch(benchmark::State& state) {
    const tm_bench_soup& soup = TmBenchSoup(state.range(0));
    const tmxglpatch source = SoupPatch(soup);
    uint64 kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tmxglpatch patch = source;
        state.ResumeTiming();
        WeldPatch(patch);
        kept = patch.VertexCount();
        benchmark::DoNotOptimize(patch.index_list.data);
    }
    state.counters["triangles"] = static_cast<double>(soup.indices.Count() / 3);
    state.counters["vertices_out"] = static_cast<double>(kept);
    state.SetLabel(TmBenchSoupName(state.range(0)));
}

void BM_MeshoptWeld(benchmark::State& state) {
    const tm_bench_soup& soup = TmBenchSoup(state.range(0));
    uint64 kept = 0;
    for (auto _ : state) {
        TmBenchMeshoptWeld<kFloats * 4>(soup.values.data, soup.indices.data, soup.indices.Count(), kept);
    }
    state.counters["vertices_out"] = static_cast<double>(kept);
    state.SetLabel(TmBenchSoupName(state.range(0)));
}

void BM_UnorderedMapWeld(benchmark::State& state) {
    const tm_bench_soup& soup = TmBenchSoup(state.range(0));
    uint64 kept = 0;
    using key = std::array<float, kFloats>;
    for (auto _ : state) {
        TmBenchUnorderedMapWeld<key>(
            soup.indices.Count(),
            [&](uint64 i) {
                key k;
                std::memcpy(k.data(), soup.values.data + i * kFloats, sizeof(k));
                return k;
            },
            kept);
    }
    state.counters["vertices_out"] = static_cast<double>(kept);
    state.SetLabel(TmBenchSoupName(state.range(0)));
}

// --- Optimisation ---

struct mesh_figures {
    double acmr, atvr, overdraw, overfetch;
};

mesh_figures Analyse(const tmxglpatch& patch) {
    const uint32* indices = patch.index_list.data;
    const uint64 count = patch.index_list.Count();
    const uint32 vertices = patch.VertexCount();
    const meshopt_VertexCacheStatistics cache =
        meshopt_analyzeVertexCache(indices, count, vertices, 16, 0, 0);
    const meshopt_OverdrawStatistics overdraw =
        meshopt_analyzeOverdraw(indices, count, patch.vertices.data, vertices, kFloats * 4);
    const meshopt_VertexFetchStatistics fetch =
        meshopt_analyzeVertexFetch(indices, count, vertices, kFloats * 4);
    return {cache.acmr, cache.atvr, overdraw.overdraw, fetch.overfetch};
}

void BM_OptimizeGeometryMesh(benchmark::State& state) {
    const tmxglpatch& welded = WeldedPatch(state.range(0));
    const tmstring16 name = tmstring16::InitFromCString(TmBenchSoupName(state.range(0)));
    tmxglpatch patch;
    for (auto _ : state) {
        state.PauseTiming();
        patch = welded;
        state.ResumeTiming();
        OptimizeGeometryMesh(patch, {}, name, false);
    }
    const mesh_figures before = Analyse(welded);
    const mesh_figures after = Analyse(patch);
    state.counters["triangles"] = static_cast<double>(welded.num_faces);
    state.counters["acmr_before"] = before.acmr;
    state.counters["acmr_after"] = after.acmr;
    state.counters["atvr_before"] = before.atvr;
    state.counters["atvr_after"] = after.atvr;
    state.counters["overdraw_before"] = before.overdraw;
    state.counters["overdraw_after"] = after.overdraw;
    state.counters["overfetch_before"] = before.overfetch;
    state.counters["overfetch_after"] = after.overfetch;
    state.counters["strip_per_list"] =
        static_cast<double>(patch.strip_index_list.Count()) / static_cast<double>(patch.index_list.Count());
    state.SetLabel(TmBenchSoupName(state.range(0)));
}

// --- Smoothing ---

// side x side quads of a wall at x = 12.5 in the y-z plane, 0.5 units apart, as a soup: unmarked normals
// (1, 0, 0), every eighth triangle marked with normal (0.8, 0.6, 0).
const tmxglgeometry_impexp& Facade() {
    static const tmxglgeometry_impexp facade = [] {
        constexpr uint32 side = 129;  // 2 x 129^2 x 3 = 99,846 corners
        tmxglgeometry_impexp geometry;
        tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
        patch.vertex_format_size = 6;
        for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
        patch.vertex_attrib_size[0] = 3;
        patch.vertex_attrib_offset[0] = 0;
        patch.vertex_attrib_size[1] = 3;
        patch.vertex_attrib_offset[1] = 3;
        auto corner = [&](uint32 y, uint32 z, bool marked) {
            const double v[6] = {12.5, 0.5 * y, 0.5 * z, marked ? 0.8 : 1.0, marked ? 0.6 : 0.0, 0.0};
            patch.vertex_list.AppendRange(v, 6);
            patch.index_list.Add(static_cast<uint32>(patch.index_list.Count()));
        };
        for (uint32 z = 0; z < side; ++z) {
            for (uint32 y = 0; y < side; ++y) {
                for (uint32 half = 0; half < 2; ++half) {
                    const bool marked = patch.face_attrib_list.Count() % 8 == 0;
                    if (half == 0)
                        corner(y, z, marked), corner(y + 1, z, marked), corner(y, z + 1, marked);
                    else
                        corner(y + 1, z, marked), corner(y + 1, z + 1, marked), corner(y, z + 1, marked);
                    patch.face_attrib_list.Add(marked ? 1u : 0u);
                }
            }
        }
        patch.num_faces = static_cast<uint32>(patch.face_attrib_list.Count());
        patch.num_vertices = static_cast<uint32>(patch.vertex_list.Count() / 6);
        return geometry;
    }();
    return facade;
}

void BM_SmoothingGrid(benchmark::State& state) {
    uint32 smoothed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tmxglgeometry_impexp geometry = Facade();
        state.ResumeTiming();
        smoothed = ProcessNormalSmoothing(geometry, 0.001, false);
    }
    state.counters["corners"] = static_cast<double>(Facade().patch_list[0].index_list.Count());
    state.counters["smoothed"] = smoothed;
}

void BM_SmoothingMultimapWalk(benchmark::State& state) {
    uint32 smoothed = 0;
    tmxglgeometry_impexp walked;
    for (auto _ : state) {
        state.PauseTiming();
        walked = Facade();
        state.ResumeTiming();
        smoothed = SmoothNormalsByWalk(walked, 0.001);
    }
    tmxglgeometry_impexp grid = Facade();
    const uint32 grid_smoothed = ProcessNormalSmoothing(grid, 0.001, false);
    const tmlist<float64>& a = grid.patch_list[0].vertex_list;
    const tmlist<float64>& b = walked.patch_list[0].vertex_list;
    const bool identical = grid_smoothed == smoothed && a.Count() == b.Count() &&
                           std::memcmp(a.data, b.data, a.Count() * sizeof(float64)) == 0;
    state.counters["smoothed"] = smoothed;
    state.counters["identical"] = identical ? 1 : 0;
}

BENCHMARK(BM_WeldPatch)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptWeld)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapWeld)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizeGeometryMesh)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothingGrid)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothingMultimapWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<tm_bench_pair> pairs;
    for (const char* mesh : {"/0", "/1"}) {
        const std::string suffix = std::string(mesh) + "/iterations:1";
        for (const char* reference : {"BM_MeshoptWeld", "BM_UnorderedMapWeld"})
            pairs.push_back({"BM_WeldPatch" + suffix, reference + suffix});
    }
    pairs.push_back({"BM_SmoothingGrid/iterations:1", "BM_SmoothingMultimapWalk/iterations:1"});
    return TmBenchRunWithRatios(argc, argv, pairs);
}
