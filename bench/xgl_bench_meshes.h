#pragma once
// The meshes the scene model's benchmarks share, each a soup (every triangle corner its own vertex) of 8
// floats a corner (position, normal (0, 0, 1), uv = position / 10), and the two welds they are measured
// against.
//
//   grid    about 1 M triangles of a generated 708 x 708 grid
//   ground  the tarmacs of tests/data/airportdata/nffn.tap in local metres (a flat projection about their
//           mean), triangulated as a constrained Delaunay triangulation and refined by Delaunay_mesher_2
//           (CGAL; support/xgl_bench_meshes.cpp is the one file that includes it)
//
// Each mesh is built once, on first use.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"

inline constexpr uint32 kTmBenchSoupFloats = 8;

// 2-D points and 8-float vertices, three per triangle, and the index list 0 .. n - 1.
struct tm_bench_soup {
    std::vector<vector2_float64> points;
    tmlist<float32> values;
    tmlist<uint32> indices;
};

const tm_bench_soup& TmBenchGridSoup();
const tm_bench_soup& TmBenchGroundSoup();
// 0: the grid, 1: the ground.
inline const tm_bench_soup& TmBenchSoup(int64_t which) {
    return which == 0 ? TmBenchGridSoup() : TmBenchGroundSoup();
}
inline const char* TmBenchSoupName(int64_t which) {
    return which == 0 ? "grid" : "ground";
}

// meshoptimizer's weld of exact duplicates: meshopt_generateVertexRemap, then meshopt_remapVertexBuffer and
// meshopt_remapIndexBuffer, over count vertices of Bytes bytes; out_count = the vertices kept.
template <size_t Bytes>
void TmBenchMeshoptWeld(const void* vertices, const uint32* indices, uint64 count, uint64& out_count) {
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

// std::hash of every component, combined.
template <class Key>
struct tm_bench_key_hash {
    size_t operator()(const Key& key) const {
        size_t seed = 0;
        for (const auto v : key)
            seed ^= std::hash<std::decay_t<decltype(v)>>()(v) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        return seed;
    }
};

// A weld of exact duplicates through a std::unordered_map from vertex (get(i)) to index.
template <class Key, class Get>
void TmBenchUnorderedMapWeld(uint64 count, Get&& get, uint64& out_count) {
    std::unordered_map<Key, uint32, tm_bench_key_hash<Key>> map;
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
