/*
 * Checks a patch or a piece of mesh data before use by reducing both to one float layout, which
 * CheckLayout tests for vertex size, whole vertices, attribute fit and a position slot.
 * ValidatePatch copies the patch's stored sizes and offsets; ValidateMeshData first recomputes the
 * format header on a copy and requires it to equal the stored one, then builds a layout only for
 * all-float formats. Each check returns the first problem as text.
 */
#include "xgl/tmxglmesh_check.h"

#include <cmath>

#include "foundation/tmsyslog_format.h"

namespace {

constexpr uint32 kCheckSlots = 8;

template <class... A>
tmstring8 Problem(tmhashname format, const A&... args) {
    tmstring8 text;
    // The message is formatted into a string rather than logged, so the caller chooses the line.
    tmsyslog::ConvertMessage(format.View(), tmsyslog::MakeArgs(args...), text);
    return text;
}

// A vertex layout in floats, as a patch holds it or as a float format lays it out.
struct layout {
    int64 vf_size = 0;
    int32 size[kCheckSlots] = {};
    // An offset of -1 marks a slot that is absent.
    int32 offset[kCheckSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int64 stray_slot = -1;  // a format word naming a slot past 7
};

std::optional<tmstring8> CheckLayout(const layout& l, uint64 value_count) {
    // This range check comes first, so the divisor below is never zero.
    if (l.vf_size < 3 || l.vf_size > 64) return Problem("vertex size %d is outside 3..64", l.vf_size);
    if (value_count % static_cast<uint64>(l.vf_size) != 0) {
        return Problem("%u values are not whole vertices", value_count);
    }
    if (l.stray_slot >= 0) return Problem("attribute slot %u does not fit the vertex", l.stray_slot);
    for (uint32 s = 0; s < kCheckSlots; ++s) {
        // Absent or empty slots are skipped.
        if (l.offset[s] < 0 || l.size[s] < 1) continue;
        // The sum is taken in int64 so a large offset cannot wrap; with vf_size 8, offset 6 and
        // size 3, the sum of 9 fails.
        if (static_cast<int64>(l.offset[s]) + l.size[s] > l.vf_size) {
            return Problem("attribute slot %u does not fit the vertex", s);
        }
    }
    if (l.offset[0] < 0 || l.size[0] < 3) return Problem("no position in attribute slot 0");
    return std::nullopt;
}

std::optional<tmstring8> CheckTriangleList(const tmlist<uint32>& indices, uint64 vertex_count) {
    if (indices.Count() % 3 != 0) return Problem("%u indices are not whole triangles", indices.Count());
    for (const uint32 index : indices) {
        if (index >= vertex_count)
            return Problem("index %u is not below the vertex count %u", index, vertex_count);
    }
    return std::nullopt;
}

}  // namespace

std::optional<tmstring8> ValidatePatch(const tmxglpatch& patch) {
    layout l;
    l.vf_size = patch.vf_size;
    for (uint32 s = 0; s < kCheckSlots; ++s) {
        l.size[s] = patch.vertex_attrib_size[s];
        l.offset[s] = patch.vertex_attrib_offset[s];
    }
    if (auto problem = CheckLayout(l, patch.vertices.Count())) return problem;
    // The division is exact, since CheckLayout has confirmed whole vertices.
    const uint64 vertex_count = patch.vertices.Count() / static_cast<uint64>(l.vf_size);

    if (!patch.index_list.IsEmpty()) {
        if (patch.index_list.Count() % 3 != 0) {
            return Problem("%u indices are not whole triangles", patch.index_list.Count());
        }
        if (static_cast<uint64>(patch.num_faces) * 3 != patch.index_list.Count()) {
            return Problem("num_faces %u does not match %u indices", patch.num_faces,
                           patch.index_list.Count());
        }
        if (auto problem = CheckTriangleList(patch.index_list, vertex_count)) return problem;
    }
    if (!patch.strip_index_list.IsEmpty()) {
        // num_faces is tied to the strip only when there is no index list, and then it may not
        // exceed the strip's index count.
        if (patch.index_list.IsEmpty() && patch.num_faces > patch.strip_index_list.Count()) {
            return Problem("num_faces %u does not match %u indices", patch.num_faces,
                           patch.strip_index_list.Count());
        }
        for (const uint32 index : patch.strip_index_list) {
            // Restart markers are not vertex indices, so they are exempt from the range test.
            if (index != tmxglpatch::kStripRestart && index >= vertex_count) {
                return Problem("index %u is not below the vertex count %u", index, vertex_count);
            }
        }
    }

    // The vertex list holds whole vertices here, so this covers every value; value 10 with vf_size
    // 8 is reported as vertex 1.
    const uint64 used = vertex_count * static_cast<uint64>(l.vf_size);
    for (uint64 i = 0; i < used; ++i) {
        if (!std::isfinite(patch.vertices[i])) {
            return Problem("vertex %u holds a value that is not finite", i / static_cast<uint64>(l.vf_size));
        }
    }
    return std::nullopt;
}

std::optional<tmstring8> ValidateMeshData(const tmxglmesh_data& input) {
    const tmxglvertex_format& format = input.format;
    tmxglvertex_format recomputed = format;
    recomputed.Update();
    // A vertex size that is a nonzero multiple of 4 makes floats below a whole, nonzero count.
    if (format.count == 0 || format.count > tmxglvertex_format::kMaxWords || format.vertex_size == 0 ||
        format.vertex_size % 4 != 0 || recomputed.vertex_size != format.vertex_size ||
        recomputed.attribute_mask != format.attribute_mask ||
        recomputed.packed_table != format.packed_table) {
        return Problem("vertex format not computed");
    }

    bool all_float = true;
    for (const uint32 word : format.Words()) {
        all_float = all_float && tmxglvertex_format::WordType(word) == tmxglvertex_format::kTypeFloat32;
    }
    const uint64 floats = format.vertex_size / 4;
    if (all_float) {
        // The layout SetLayoutFromFormat will give the patch.
        layout l;
        for (const uint32 word : format.Words()) {
            const uint32 slot = tmxglvertex_format::WordSlot(word);
            const int32 components = static_cast<int32>(tmxglvertex_format::WordComponents(word));
            if (slot < kCheckSlots) {
                // Offsets are running float counts; slot 0 with 3 components, then slot 1 with 2,
                // gives offsets 0 and 3 and vf_size 5.
                l.offset[slot] = static_cast<int32>(l.vf_size);
                l.size[slot] = components;
            } else if (l.stray_slot < 0) {
                l.stray_slot = slot;
            }
            l.vf_size += components;
        }
        if (auto problem = CheckLayout(l, input.vertices.Count())) return problem;
    } else if (input.vertices.Count() % floats != 0) {
        return Problem("%u values are not whole vertices", input.vertices.Count());
    }
    // The vertex count is in whole vertices of floats values each.
    return CheckTriangleList(input.indices, input.vertices.Count() / floats);
}
