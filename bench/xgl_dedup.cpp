// Cleaning triangle soups and building geometry.
//
// Meshes, each given as a soup (every corner its own vertex):
//   grid    about 1 M triangles of a generated 708 x 708 grid, 8 floats per corner (position, normal, uv)
//   ground  the tarmacs of tests/data/airportdata/nffn.tap in local metres (a flat projection about their
//           mean), triangulated as a constrained Delaunay triangulation and refined by Delaunay_mesher_2
//           (CGAL), with the same 8 floats per corner
// OptimizeVertices runs on the 8-float corners, tmmesh2d::InitFromTriangles on the 2-D double points. The
// references in the same run weld the same soups with meshoptimizer (meshopt_generateVertexRemap, then
// meshopt_remapVertexBuffer and meshopt_remapIndexBuffer) and with a std::unordered_map from vertex to
// index. Goals: at most 2 x meshoptimizer, faster than std::unordered_map.
//
// Geometry building: 5,000 AddGeometry calls over 2,000 materials (each call one quad of the material
// call % 2000) beside the same calls with the material merge done by plain one-by-one removal
// (tests/xgl/merge_materials_pairwise.h). Goal: 10 x faster.
//
// The soups run three times each, the call sequences once; ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmfilename.h"
#include "tests/xgl/merge_materials_pairwise.h"
#include "tm_bench_ratio.h"
#include "xgl/tmvertex_optimize.h"
#include "xgl/tmxglmesh.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene.h"

namespace {

constexpr uint32 kFloats = 8;

// One mesh as a soup: 2-D points and 8-float vertices, three per triangle, and the index list 0 .. n - 1.
struct soup {
    std::vector<vector2_float64> points;
    tmlist<float32> values;
    tmlist<uint32> indices;
};

void AddCorner(soup& s, double x, double y) {
    s.points.push_back({x, y});
    const float v[kFloats] = {static_cast<float>(x),       static_cast<float>(y),      0, 0, 0, 1,
                              static_cast<float>(x * 0.1), static_cast<float>(y * 0.1)};
    s.values.AppendRange(v, kFloats);
    s.indices.Add(static_cast<uint32>(s.indices.Count()));
}

const soup& Grid() {
    static const soup grid = [] {
        constexpr uint32 side = 708;  // 2 x 708^2 = 1,002,528 triangles
        soup s;
        s.points.reserve(6ull * side * side);
        s.values.Reserve(6ull * side * side * kFloats);
        s.indices.Reserve(6ull * side * side);
        for (uint32 y = 0; y < side; ++y) {
            for (uint32 x = 0; x < side; ++x) {
                const double x0 = x * 2.5, y0 = y * 2.5, x1 = x0 + 2.5, y1 = y0 + 2.5;
                AddCorner(s, x0, y0), AddCorner(s, x1, y0), AddCorner(s, x0, y1);
                AddCorner(s, x1, y0), AddCorner(s, x1, y1), AddCorner(s, x0, y1);
            }
        }
        return s;
    }();
    return grid;
}

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using vertex_base = CGAL::Delaunay_mesh_vertex_base_2<kernel>;
using face_base = CGAL::Delaunay_mesh_face_base_2<kernel>;
using tds = CGAL::Triangulation_data_structure_2<vertex_base, face_base>;
using cdt = CGAL::Constrained_Delaunay_triangulation_2<kernel, tds, CGAL::Exact_predicates_tag>;
using criteria = CGAL::Delaunay_mesh_size_criteria_2<cdt>;

const soup& Ground() {
    static const soup ground = [] {
        soup s;
        tm_airport_pd airport;
        const tmfilename path = tmfilename::InitFromString8(TM_SOURCE_DIR "/tests/data/airportdata/nffn.tap");
        if (!LoadAirportPd(airport, path, true)) {
            std::fprintf(stderr, "xgl_dedup: cannot load nffn.tap\n");
            return s;
        }
        // A flat projection about the mean of the outline points (radians in, metres out).
        double lon0 = 0, lat0 = 0, n = 0;
        for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
            for (const vector2_float64& p : tarmac.points) lon0 += p.x, lat0 += p.y, n += 1;
        }
        lon0 /= n, lat0 /= n;
        constexpr double kEarthRadius = 6371000.0;
        const double cos_lat = std::cos(lat0);
        cdt triangulation;
        for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
            std::vector<kernel::Point_2> ring;
            for (const vector2_float64& p : tarmac.points) {
                ring.emplace_back(kEarthRadius * cos_lat * (p.x - lon0), kEarthRadius * (p.y - lat0));
            }
            for (size_t i = 0; i < ring.size(); ++i) {
                const kernel::Point_2& a = ring[i];
                const kernel::Point_2& b = ring[(i + 1) % ring.size()];
                if (a != b) triangulation.insert_constraint(a, b);
            }
        }
        CGAL::refine_Delaunay_mesh_2(triangulation, criteria(0.125, 4.0));
        for (auto f = triangulation.finite_faces_begin(); f != triangulation.finite_faces_end(); ++f) {
            if (!f->is_in_domain()) continue;
            for (int k = 0; k < 3; ++k) AddCorner(s, f->vertex(k)->point().x(), f->vertex(k)->point().y());
        }
        std::printf("ground mesh: %zu tarmacs, %zu triangles, %zu vertices in the triangulation\n",
                    static_cast<size_t>(airport.tarmacs.Count()), s.points.size() / 3,
                    static_cast<size_t>(triangulation.number_of_vertices()));
        return s;
    }();
    return ground;
}

const soup& Mesh(int64_t which) {
    return which == 0 ? Grid() : Ground();
}
const char* MeshName(int64_t which) {
    return which == 0 ? "grid" : "ground";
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

template <size_t Bytes>
void MeshoptWeld(const void* vertices, const uint32* indices, uint64 count, uint64& out_count) {
    std::vector<uint32> remap(count);
    const size_t unique = meshopt_generateVertexRemap(remap.data(), indices, count, vertices, count, Bytes);
    std::vector<unsigned char> out_vertices(unique * Bytes);
    std::vector<uint32> out_indices(count);
    meshopt_remapVertexBuffer(out_vertices.data(), vertices, count, Bytes, remap.data());
    meshopt_remapIndexBuffer(out_indices.data(), indices, count, remap.data());
    out_count = unique;
    benchmark::DoNotOptimize(out_vertices.data());
    benchmark::DoNotOptimize(out_indices.data());
}

void BM_MeshoptRemapVertices(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    for (auto _ : state)
        MeshoptWeld<kFloats * 4>(s.values.data, s.indices.data, s.indices.Count(), out_count);
    Report(state, s, out_count);
}

// std::hash of every component, combined.
template <class Key>
struct key_hash {
    size_t operator()(const Key& key) const {
        size_t seed = 0;
        for (const auto v : key)
            seed ^= std::hash<std::decay_t<decltype(v)>>()(v) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        return seed;
    }
};

template <class Key, class Get>
void UnorderedMapWeld(uint64 count, Get&& get, uint64& out_count) {
    std::unordered_map<Key, uint32, key_hash<Key>> map;
    map.reserve(count);
    std::vector<Key> out_vertices;
    std::vector<uint32> out_indices(count);
    for (uint64 i = 0; i < count; ++i) {
        const Key key = get(i);
        const auto [it, inserted] = map.emplace(key, static_cast<uint32>(out_vertices.size()));
        if (inserted) out_vertices.push_back(key);
        out_indices[i] = it->second;
    }
    out_count = out_vertices.size();
    benchmark::DoNotOptimize(out_indices.data());
}

void BM_UnorderedMapVertices(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    using key = std::array<float, kFloats>;
    for (auto _ : state) {
        UnorderedMapWeld<key>(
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
    for (auto _ : state) MeshoptWeld<16>(s.points.data(), s.indices.data, s.indices.Count(), out_count);
    Report(state, s, out_count);
}

void BM_UnorderedMapPoints(benchmark::State& state) {
    const soup& s = Mesh(state.range(0));
    uint64 out_count = 0;
    using key = std::array<double, 2>;
    for (auto _ : state) {
        UnorderedMapWeld<key>(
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
