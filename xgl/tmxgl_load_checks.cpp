/*
 * Implements the checks that loaders run over mesh data. Patch checks defer to ValidatePatch and
 * prefix its message with "patch <index>: ", while the collision mesh is checked here. Failure is
 * reported only through false and the reason text; callers log it.
 */
#include "xgl/tmxgl_load_checks.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "xgl/tmxglmesh_check.h"

namespace {

tmstring8 Printed(const char* format, auto... values) {
    char text[160];
    // Text longer than 159 characters is cut off by snprintf.
    std::snprintf(text, sizeof text, format, values...);
    return tmstring8::InitFromCString(text);
}

bool Refuse(const char* what, uint64 index, const tmstring8& problem, tmstring8& reason) {
    // Example: what "patch", index 3 and problem "x" give "patch 3: x".
    reason = Printed("%s %" PRIu64 ": ", what, index);
    reason.AppendString8(problem.View());
    return false;
}

}  // namespace

bool IsEmptyPatch(const tmxglpatch& patch) {
    // A scene patch is drawable with either triangle indices or strip indices.
    return patch.vertices.IsEmpty() || (patch.index_list.IsEmpty() && patch.strip_index_list.IsEmpty());
}

bool IsEmptyPatch(const tmxglpatch_impexp& patch) {
    return patch.vertex_list.IsEmpty() || patch.index_list.IsEmpty();
}

bool CheckScenePatch(const tmxglpatch& patch, uint64 index, tmstring8& reason) {
    const std::optional<tmstring8> problem = ValidatePatch(patch);
    return problem ? Refuse("patch", index, *problem, reason) : true;
}

bool CheckImpexpPatch(tmxglpatch_impexp& patch, uint64 index, tmstring8& reason) {
    // The scene patch the import makes of it: the values as floats (a double beyond the float range becomes
    // infinite there and is refused as such). The index list is lent, not copied.
    tmxglpatch converted;
    converted.num_faces = patch.num_faces;
    converted.vf_size = patch.vertex_format_size;
    converted.vertex_attrib_size = patch.vertex_attrib_size;
    converted.vertex_attrib_offset = patch.vertex_attrib_offset;
    const uint64 value_count = patch.vertex_list.Count();
    converted.vertices.Reserve(value_count);
    // The values are written into the reserved room, and count is then set to match.
    for (uint64 i = 0; i < value_count; ++i)
        converted.vertices.data[i] = static_cast<float32>(patch.vertex_list.data[i]);
    converted.vertices.count = value_count;
    // The swap lends the index list without copying it, and the second swap returns it; this is
    // why the patch is not const. In between, the patch holds the converted patch's empty list.
    std::swap(converted.index_list, patch.index_list);
    const std::optional<tmstring8> problem = ValidatePatch(converted);
    std::swap(converted.index_list, patch.index_list);
    return problem ? Refuse("patch", index, *problem, reason) : true;
}

bool CheckCollisionMesh(const tmxglmesh& mesh, tmstring8& reason) {
    const uint64 point_count = mesh.point_list.Count();
    const uint64 index_count = mesh.face_indices_list.Count();
    // Example: 7 indices fail here before any index is checked.
    if (index_count % 3 != 0) {
        reason = Printed("collision mesh: %" PRIu64 " indices are not whole triangles", index_count);
        return false;
    }
    for (const uint32 index : mesh.face_indices_list) {
        // Indices are checked before points, so a bad index is reported even when points are also
        // bad.
        if (index >= point_count) {
            reason = Printed("collision mesh: index %" PRIu32 " is not below the point count %" PRIu64, index,
                             point_count);
            return false;
        }
    }
    for (uint64 i = 0; i < point_count; ++i) {
        const vector3_float32& point = mesh.point_list[i];
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
            reason = Printed("collision mesh: point %" PRIu64 " holds a value that is not finite", i);
            return false;
        }
    }
    return true;
}
