#pragma once
// Cleaning triangle soups: one pass over a triangle index list that
//   - drops a triangle with two equal indices,
//   - drops a triangle that repeats an earlier one on the same input indices in the same rotation sense
//     ((1 2 0) repeats (0 1 2); (0 2 1) does not),
//   - welds points (or whole vertices) whose coordinates compare equal (TmSameFloat: no tolerance, +0 and
//     -0 alike), numbering them in the order kept triangles first use them,
//   - drops a triangle whose corners collapse after welding (it still counts as seen for repeats).
// Points no kept triangle uses are not copied. Repeats are judged on input indices, so two triangles that
// become equal only through welding both stay.
//
// DeduplicateMesh is the point form (2-D and 3-D, float or double); OptimizeVertices (tmvertex_optimize.h)
// the whole-vertex form. tmmesh2d::InitFromTriangles, tmxglgeometry::BuildMesh and tmmesh3d::InitFromPatch
// are built on them.
//
// A triangle with an index at or past the point count names no point and is skipped (producers and loaders
// check indices first; this only keeps a bad list from being read out of bounds).

#include <cstdint>
#include <span>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmhash_set.h"

// The cleaned mesh of points and triangles (three indices each) is appended to out_points and
// out_indices, which are expected empty.
void DeduplicateMesh(std::span<const vector2_float64> points, std::span<const uint32> indices,
                     tmlist<vector2_float64>& out_points, tmlist<uint32>& out_indices);
void DeduplicateMesh(std::span<const vector3_float32> points, std::span<const uint32> indices,
                     tmlist<vector3_float32>& out_points, tmlist<uint32>& out_indices);
void DeduplicateMesh(std::span<const vector3_float64> points, std::span<const uint32> indices,
                     tmlist<vector3_float64>& out_points, tmlist<uint32>& out_indices);

namespace tmmesh_dedup_detail {

inline constexpr uint32 kUnset = 0xFFFFFFFFu;

// The shared pass. hash_point(i) gives point i's 64-bit hash, same_point(i, j) whether points i and j
// weld, emit_point(i) appends point i to the caller's output; out_indices receives the kept triangles.
// Returns how many points were emitted.
//
// Two shortcuts keep the result identical to looking everything up: an input point keeps the new index it
// was given (later corners naming it need no hash), and triangles are only entered into the triangle set
// once one arrives whose three corners were all seen before (no earlier triangle can equal a triangle with
// an unseen corner; the earlier triangles are entered then), so a soup pays nothing for the repeat test.
template <class HashPoint, class SamePoint, class EmitPoint>
uint32 Deduplicate(std::span<const uint32> indices, uint64 point_count, HashPoint&& hash_point,
                   SamePoint&& same_point, EmitPoint&& emit_point, tmlist<uint32>& out_indices) {
    const uint64 triangle_count = indices.size() / 3;
    tmlist<uint32> new_index;  // per input point: its output index, or kUnset
    new_index.Resize(point_count);
    for (uint32& n : new_index) n = kUnset;
    tmhash_set<tmhash_ref> point_set(point_count);
    tmhash_set<tmhash_triple> triangle_set(0);
    bool triangle_set_live = false;
    uint32 emitted = 0;
    // Room for every index up front: kept triangles are written straight into it.
    out_indices.Reserve(out_indices.Count() + triangle_count * 3);
    uint32* out = out_indices.data + out_indices.Count();

    // Hashes of corners a few triangles ahead, whose home slots are fetched while earlier triangles are
    // worked on (the slot loads are the cost of a large mesh). Entry p % kRing holds corner position p.
    constexpr uint64 kAhead = 16;
    constexpr uint64 kRing = 64;
    uint64 ring_hash[kRing];
    uint64 ring_position[kRing];  // position + 1; 0: empty
    for (uint64& p : ring_position) p = 0;
    auto look_ahead = [&](uint64 t) {
        if (t >= triangle_count) return;
        for (uint64 p = 3 * t; p < 3 * t + 3; ++p) {
            const uint32 corner = indices[p];
            if (corner >= point_count || new_index[corner] != kUnset) continue;
            const uint64 hash = hash_point(corner);
            ring_hash[p % kRing] = hash;
            ring_position[p % kRing] = p + 1;
            point_set.Prefetch(TmHashFold32(hash));
        }
    };
    for (uint64 t = 0; t < kAhead; ++t) look_ahead(t);

    auto map_corner = [&](uint64 position, uint32 corner) -> uint32 {
        uint32& mapped = new_index[corner];
        if (mapped != kUnset) return mapped;
        const uint64 hash = ring_position[position % kRing] == position + 1 ? ring_hash[position % kRing]
                                                                            : hash_point(corner);
        const tmhash_ref entry{TmHashFold32(hash), corner};
        const auto [stored, inserted] =
            point_set.Insert(entry, [&](const tmhash_ref& e) { return same_point(e.ref, corner); });
        if (inserted) {
            emit_point(corner);
            mapped = emitted++;
        } else {
            mapped = new_index[stored->ref];
        }
        return mapped;
    };

    for (uint64 t = 0; t < triangle_count; ++t) {
        look_ahead(t + kAhead);
        const uint32 i0 = indices[3 * t];
        const uint32 i1 = indices[3 * t + 1];
        const uint32 i2 = indices[3 * t + 2];
        if (i0 >= point_count || i1 >= point_count || i2 >= point_count) continue;
        if (i0 == i1 || i1 == i2 || i0 == i2) continue;
        const bool all_seen = new_index[i0] != kUnset && new_index[i1] != kUnset && new_index[i2] != kUnset;
        if (all_seen && !triangle_set_live) {
            // Every earlier triangle that passed the two tests above is in the set by now, and none of them
            // repeats another (a repeat has all corners seen).
            triangle_set = tmhash_set<tmhash_triple>(triangle_count);
            for (uint64 e = 0; e < t; ++e) {
                const uint32 a = indices[3 * e], b = indices[3 * e + 1], c = indices[3 * e + 2];
                if (a >= point_count || b >= point_count || c >= point_count) continue;
                if (a == b || b == c || a == c) continue;
                triangle_set.Insert(TmRotateTriple(a, b, c), [](const tmhash_triple&) { return false; });
            }
            triangle_set_live = true;
        }
        if (triangle_set_live) {
            const tmhash_triple triple = TmRotateTriple(i0, i1, i2);
            const bool inserted =
                triangle_set
                    .Insert(triple,
                            [&](const tmhash_triple& e) {
                                return e.a == triple.a && e.b == triple.b && e.c == triple.c;
                            })
                    .second;
            if (!inserted) continue;
        }
        const uint32 n0 = map_corner(3 * t, i0);
        const uint32 n1 = map_corner(3 * t + 1, i1);
        const uint32 n2 = map_corner(3 * t + 2, i2);
        if (n0 == n1 || n1 == n2 || n0 == n2) continue;
        out[0] = n0;
        out[1] = n1;
        out[2] = n2;
        out += 3;
    }
    out_indices.count = static_cast<uint64>(out - out_indices.data);
    return emitted;
}

}  // namespace tmmesh_dedup_detail
