#pragma once
// The plain ground mesh walk, written straight from its rules, that CheckGroundMesh must equal (tests, the
// fuzz target and the benchmark use it): edges in an ordered map keyed by (smaller, larger point), border
// edges in key order, loops chained by searching the remaining edges from the front (taking an edge moves
// the last remaining one into its place), and per loop a count over every point of the mesh. Quadratic in
// the border edges and in points times loops; standard containers only.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "xgl/tmxglmesh.h"

struct ground_walk_edge {
    uint32_t first = 0;
    uint32_t second = 0;
    friend bool operator==(const ground_walk_edge&, const ground_walk_edge&) = default;
};

struct ground_walk_result {
    bool ok = true;                                    // false: an edge used twice in one direction
    std::vector<std::vector<ground_walk_edge>> loops;  // empty when not ok
    uint64_t open_loops = 0;                           // "don't seem to be closed" lines
    uint64_t crossings = 0;                            // "possible edge crossing" lines
};

// Every index of mesh must name a point.
inline ground_walk_result GroundWalkReference(const tmmesh2d& mesh) {
    struct record {
        uint32_t first, second;
        int64_t first_triangle, second_triangle;
        uint32_t forward, backward;
    };
    std::map<std::pair<uint32_t, uint32_t>, record> edges;
    const uint64_t triangles = mesh.indices.Count() / 3;
    for (uint64_t t = 0; t < triangles; ++t) {
        const uint32_t c[3] = {mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]};
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = c[k], b = c[(k + 1) % 3];
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto found = edges.find(key);
            if (found == edges.end()) {
                edges.emplace(key, record{a, b, static_cast<int64_t>(t), -1, 1, 0});
                continue;
            }
            record& r = found->second;
            if (a == r.first)
                ++r.forward;
            else
                ++r.backward;
            if (r.forward == 1 && r.backward == 1) r.second_triangle = static_cast<int64_t>(t);
        }
    }

    ground_walk_result result;
    for (const auto& [key, r] : edges) {
        if (r.forward >= 2 || r.backward >= 2) {
            result.ok = false;
            return result;
        }
    }
    std::vector<ground_walk_edge> remaining;
    for (const auto& [key, r] : edges) {
        if (r.forward == 1 && r.backward == 0) remaining.push_back({r.first, r.second});
    }
    while (!remaining.empty()) {
        std::vector<ground_walk_edge> loop{remaining.back()};
        remaining.pop_back();
        for (;;) {
            size_t i = 0;
            while (i < remaining.size() && remaining[i].first != loop.back().second) ++i;
            if (i == remaining.size()) break;
            loop.push_back(remaining[i]);
            remaining[i] = remaining.back();
            remaining.pop_back();
        }
        result.loops.push_back(std::move(loop));
    }
    for (const std::vector<ground_walk_edge>& loop : result.loops) {
        if (loop.back().second != loop.front().first) ++result.open_loops;
        std::vector<uint32_t> count(mesh.points.Count(), 0);
        for (const ground_walk_edge& e : loop) {
            ++count[e.first];
            ++count[e.second];
        }
        for (const uint32_t n : count) {
            if (n != 0 && n != 2) ++result.crossings;
        }
    }
    return result;
}
