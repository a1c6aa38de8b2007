#include "xgl/tmmesh_optimize.h"

#include <meshoptimizer.h>

#include <optional>
#include <utility>

#include "foundation/tmsyslog.h"
#include "xgl/tmxglmesh_check.h"

namespace {

constexpr tmhashname kMeshOptimizeChannel = "korvel-exporter";
constexpr float kOverdrawThreshold = 1.01f;

// The patch's triangles without the degenerate ones (two equal corners), each of those reported when warn
// is set.
tmlist<uint32> NonDegenerateTriangles(const tmxglpatch& patch, const tmstring16& name, bool warn) {
    tmlist<uint32> list;
    list.Reserve(patch.index_list.Count());
    const uint32* idx = patch.index_list.data;
    for (uint64 i = 0; i + 2 < patch.index_list.Count(); i += 3) {
        const uint32 a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (a == b || b == c || a == c) {
            if (warn) tmsyslog::Warning(kMeshOptimizeChannel, "degenerate triangle for object '%s'.\n", name);
            continue;
        }
        list.Add(a);
        list.Add(b);
        list.Add(c);
    }
    return list;
}

// Overdraw order, then fetch order: the vertices are reordered in place and cut to the vertices the list
// uses (the library leaves the old values in the tail), the list renumbered.
void OrderForOverdrawAndFetch(tmlist<float32>& vertices, tmlist<uint32>& list, uint32 vertex_count,
                              uint64 floats_per_vertex, int32 position_offset) {
    const uint64 stride = 4 * floats_per_vertex;
    meshopt_optimizeOverdraw(list.data, list.data, list.Count(), vertices.data + position_offset,
                             vertex_count, stride, kOverdrawThreshold);
    const uint64 used = meshopt_optimizeVertexFetch(vertices.data, list.data, list.Count(), vertices.data,
                                                    vertex_count, stride);
    vertices.Resize(used * floats_per_vertex);
}

}  // namespace

bool IsStripWorthKeeping(uint64 strip_count, uint64 list_count, uint64 previous_count) {
    // Integers: 0.8 as a double is slightly above 4/5 and would let a strip of exactly 80 percent pass.
    // Counts are list lengths, far below 2^61, so the products cannot wrap.
    return strip_count * 5 < list_count * 4 && (previous_count == 0 || strip_count < previous_count);
}

void OptimizeGeometryMesh(tmxglpatch& patch, std::span<const uint32> previous_strip, const tmstring16& name,
                          bool log) {
    if (patch.index_list.IsEmpty()) return;
    if (const std::optional<tmstring8> problem = ValidatePatch(patch)) {
        tmsyslog::Error(kMeshOptimizeChannel, "(mesh optimisation skipped for '%s': %s)\n", name, *problem);
        return;
    }
    const uint32 vertex_count = patch.VertexCount();
    const uint64 floats = static_cast<uint64>(patch.vf_size);
    const int32 position_offset = patch.vertex_attrib_offset[0];
    const uint64 previous_count = previous_strip.size();

    // 1-2. Strip attempt on copies.
    tmlist<uint32> list = NonDegenerateTriangles(patch, name, true);
    const uint64 n = list.Count();
    tmlist<float32> vertices = patch.vertices;
    meshopt_optimizeVertexCacheStrip(list.data, list.data, n, vertex_count);
    OrderForOverdrawAndFetch(vertices, list, vertex_count, floats, position_offset);
    tmlist<uint32> strip;
    strip.Resize(meshopt_stripifyBound(n));  // zeros
    strip.Resize(meshopt_stripify(strip.data, list.data, n, vertex_count, 0));

    // 3. Adoption.
    if (IsStripWorthKeeping(strip.Count(), n, previous_count)) {
        if (log) {
            tmsyslog::Info(kMeshOptimizeChannel,
                           "geometry '%s' -> (strip v2 improvement (verts=%d  faces=%d) -> ni=%6d/%6d -> "
                           "nsi=%6d  prev_nsi=%d)\n",
                           name, vertex_count, patch.num_faces, patch.index_list.Count(), n, strip.Count(),
                           previous_count);
        }
        patch.vertices = std::move(vertices);
        patch.index_list = std::move(list);
        patch.strip_index_list = std::move(strip);
        patch.num_faces = static_cast<uint32>(n / 3);
        return;
    }

    // 4. List fallback, for a patch that carries a strip too long to keep.
    const uint64 list_count = patch.index_list.Count();
    const uint64 strip_count = patch.strip_index_list.Count();
    if (strip_count * 5 < list_count * 4) return;
    tmsyslog::Info(kMeshOptimizeChannel,
                   "geometry '%s' -> (strip v2c (verts=%d  faces=%d) -> ni=%6d -> nsi=%6d  prev_nsi=%d (NOT "
                   "WORTH IT with 5p threshold))\n",
                   name, vertex_count, patch.num_faces, list_count, strip_count, previous_count);
    tmlist<uint32> plain = NonDegenerateTriangles(patch, name, false);
    tmlist<float32> plain_vertices = patch.vertices;
    meshopt_optimizeVertexCache(plain.data, plain.data, plain.Count(), vertex_count);
    OrderForOverdrawAndFetch(plain_vertices, plain, vertex_count, floats, position_offset);
    patch.vertices = std::move(plain_vertices);
    patch.num_faces = static_cast<uint32>(plain.Count() / 3);
    patch.index_list = std::move(plain);
    patch.strip_index_list.Destroy();
}
