#pragma once
// The normal smoothing written the direct way, as the reference the grid search is checked and measured
// against: every corner an entry of a std::multimap keyed by position x (equal keys in fill order); a
// marked corner finds the first entry with its x and walks forward while the key before is below x +
// tolerance, then backward while the key after is above x - tolerance. Every unmarked entry the walk meets
// within the tolerance is a candidate, the first entry included, in the order met. Quadratic on a wall of
// equal x; for tests and benchmarks only.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "xgl/tmxglscene_impexp.h"

inline uint32_t SmoothNormalsByWalk(tmxglgeometry_impexp& geometry, double tolerance) {
    struct walk_entry {
        double p[3];
        double n[3];
        bool marked;
    };
    // Both slots with 3 components inside the vertex, triangles below num_faces and the index list whose
    // corners name vertices present.
    auto takes_part = [](const tmxglpatch_impexp& patch) {
        for (int slot = 0; slot < 2; ++slot) {
            const int64_t offset = patch.vertex_attrib_offset[slot];
            if (offset < 0 || patch.vertex_attrib_size[slot] < 3 || offset + 3 > patch.vertex_format_size)
                return false;
        }
        return patch.vertex_format_size >= 1;
    };
    auto triangles = [](const tmxglpatch_impexp& patch) {
        const uint64_t n = patch.index_list.Count() / 3;
        return patch.num_faces < n ? patch.num_faces : n;
    };
    auto inside = [](const tmxglpatch_impexp& patch, uint64_t t) {
        const uint64_t vertices = patch.vertex_list.Count() / patch.vertex_format_size;
        for (int k = 0; k < 3; ++k) {
            if (patch.index_list[3 * t + k] >= vertices) return false;
        }
        return true;
    };
    auto marked = [](const tmxglpatch_impexp& patch, uint64_t t) {
        return t < patch.face_attrib_list.Count() && patch.face_attrib_list[t] == 1;
    };

    std::multimap<double, walk_entry> entries;
    for (const tmxglpatch_impexp& patch : geometry.patch_list) {
        if (!takes_part(patch)) continue;
        for (uint64_t t = 0; t < triangles(patch); ++t) {
            if (!inside(patch, t)) continue;
            for (int k = 0; k < 3; ++k) {
                const double* v =
                    patch.vertex_list.data + patch.index_list[3 * t + k] * patch.vertex_format_size;
                const double* p = v + patch.vertex_attrib_offset[0];
                const double* n = v + patch.vertex_attrib_offset[1];
                entries.emplace(p[0], walk_entry{{p[0], p[1], p[2]}, {n[0], n[1], n[2]}, marked(patch, t)});
            }
        }
    }

    uint32_t smoothed = 0;
    for (tmxglpatch_impexp& patch : geometry.patch_list) {
        if (!takes_part(patch)) continue;
        for (uint64_t t = 0; t < triangles(patch); ++t) {
            if (!marked(patch, t) || !inside(patch, t)) continue;
            for (int k = 0; k < 3; ++k) {
                double* v = patch.vertex_list.data + patch.index_list[3 * t + k] * patch.vertex_format_size;
                const double* p = v + patch.vertex_attrib_offset[0];
                double* n = v + patch.vertex_attrib_offset[1];
                const auto anchor = entries.lower_bound(p[0]);
                if (anchor == entries.end() || anchor->first != p[0]) continue;

                std::vector<const walk_entry*> candidates;
                auto examine = [&](const walk_entry& e) {
                    const double dx = e.p[0] - p[0], dy = e.p[1] - p[1], dz = e.p[2] - p[2];
                    if (!e.marked && std::sqrt(dx * dx + dy * dy + dz * dz) < tolerance)
                        candidates.push_back(&e);
                };
                examine(anchor->second);
                for (auto it = anchor; it->first < p[0] + tolerance;) {
                    const auto next = std::next(it);
                    if (next == entries.end()) break;
                    examine(next->second);
                    it = next;
                }
                for (auto it = anchor; it != entries.begin() && it->first > p[0] - tolerance;) {
                    it = std::prev(it);
                    examine(it->second);
                }
                if (candidates.empty()) continue;

                double best[3] = {n[0], n[1], n[2]};
                double threshold = 0.2;
                for (const walk_entry* c : candidates) {
                    const double d = n[0] * c->n[0] + n[1] * c->n[1] + n[2] * c->n[2];
                    if (d > threshold) {
                        best[0] = c->n[0], best[1] = c->n[1], best[2] = c->n[2];
                        threshold = d;
                    }
                }
                const double length = std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
                if (length > DBL_EPSILON) {
                    n[0] = best[0] / length, n[1] = best[1] / length, n[2] = best[2] / length;
                } else {
                    n[0] = 0, n[1] = 0, n[2] = 1;
                }
                ++smoothed;
            }
        }
    }
    return smoothed;
}
