/*
 * Adapts the generic deduplicator of tmmesh_dedup.h to vertices of a fixed number of floats. It
 * supplies hash, equality and copy callbacks over the raw value array, and Deduplicate writes the
 * new indices.
 */
#include "xgl/tmvertex_optimize.h"

#include <algorithm>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "xgl/tmmesh_dedup.h"
#include "xgl/tmxgl_log.h"

void OptimizeVertices(const tmlist<uint32>& indices, const tmlist<float32>& values, uint32 vertex_count,
                      uint32 values_per_vertex, tmlist<uint32>& out_indices, tmlist<float32>& out_values,
                      bool verbose) {
    const uint64 width = values_per_vertex;
    // A width of 0 means no vertices, which avoids dividing by zero. Example: 10 values of width 3
    // with vertex_count 5 gives 3.
    const uint64 present = width == 0 ? 0 : std::min<uint64>(vertex_count, values.Count() / width);
    out_indices.Reserve(out_indices.Count() + indices.Count());
    // Every vertex fits in the room reserved up front, so kept vertices are copied straight into it.
    out_values.Reserve(out_values.Count() + present * width);
    // A raw write pointer past the existing values; it stays inside the room reserved above.
    float32* out = out_values.data + out_values.Count();
    const float32* const base = values.data;

    const uint32 emitted = tmmesh_dedup_detail::Deduplicate(
        indices.Span(), present, [&](uint32 i) { return HashFloatArray(base + i * width, width); },
        [&](uint32 i, uint32 j) {
            const float32* a = base + i * width;
            const float32* b = base + j * width;
            for (uint64 k = 0; k < width; ++k) {
                if (!TmSameFloat(a[k], b[k])) return false;
            }
            return true;
        },
        [&](uint32 i) {
            std::memcpy(out, base + i * width, width * sizeof(float32));
            out += width;
        },
        out_indices);
    // The count is set by hand because the copy callback bypassed the list's append.
    out_values.count = static_cast<uint64>(out - out_values.data);

    if (verbose) {
        tmsyslog::Info(
            kTmXglChannel,
            "optimize vertices:  orig: faces=%u  vertices=%u  ->  optimized: faces=%u  vertices=%u\n",
            static_cast<uint32>(indices.Count() / 3), vertex_count,
            static_cast<uint32>(out_indices.Count() / 3), emitted);
    }
}
