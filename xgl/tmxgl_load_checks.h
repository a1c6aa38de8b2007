#pragma once
// The checks the scene and interchange loaders run over mesh data read from files before any of it is
// used, and their two log lines. A patch is checked by the one patch validator of the mesh code; an
// interchange patch is checked as the scene patch it converts into, so what a loader accepts also converts
// into valid scene patches.

#include <cstdint>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmhashname.h"
#include "foundation/tmstring.h"
#include "foundation/tmsyslog.h"
#include "xgl/tmxglmesh.h"
#include "xgl/tmxglscene.h"
#include "xgl/tmxglscene_impexp.h"

// A patch with nothing to draw: no vertex values, or no indices (for a scene patch neither a triangle list
// nor a strip). The loaders drop such patches (DropEmptyPatches) instead of checking them, so one empty
// patch does not cost the file.
bool IsEmptyPatch(const tmxglpatch& patch);
bool IsEmptyPatch(const tmxglpatch_impexp& patch);

// True when the patch passes; else reason = "patch <index>: <what is wrong>".
bool CheckScenePatch(const tmxglpatch& patch, uint64 index, tmstring8& reason);
// As CheckScenePatch for the scene patch the interchange patch converts into (values as floats). The
// patch is left as it was.
bool CheckImpexpPatch(tmxglpatch_impexp& patch, uint64 index, tmstring8& reason);
// True when the collision mesh holds whole triangles of indices below its point count and finite points;
// else reason = "collision mesh: <what is wrong>".
bool CheckCollisionMesh(const tmxglmesh& mesh, tmstring8& reason);

// 0 <= material_id < material_count, or -1 (no material).
inline bool IsMaterialIdInRange(int32 material_id, uint64 material_count) {
    return material_id == -1 || (material_id >= 0 && static_cast<uint64>(material_id) < material_count);
}

// "(bad mesh data in '<path>':  geometry '<name>'  <reason>)" as an error on the channel.
template <class Name>
void LogBadMeshData(tmhashname channel, const tmfilename& path, const Name& geometry_name,
                    const tmstring8& reason) {
    tmsyslog::Error(channel, "(bad mesh data in '%s':  geometry '%s'  %s)\n", path, geometry_name, reason);
}

// The warning for a patch whose material_id names no material of its file.
template <class Name>
void LogMaterialOutOfRange(tmhashname channel, uint64 patch_index, const Name& geometry_name,
                           const tmfilename& path, int32 material_id, uint64 material_count) {
    tmsyslog::Warning(channel,
                      "patch %u of geometry '%s' in '%s' names material %d of %u, left without "
                      "material\n",
                      patch_index, geometry_name, path, material_id, material_count);
}

// Removes the geometry's empty patches (IsEmptyPatch), keeping the order of the others, each with the
// warning "patch <index> of geometry '<name>' in '<path>' has no indices or no vertices, dropped" on the
// channel; the indices are those the patches had in the file. Returns how many went.
template <class Geometry>
uint64 DropEmptyPatches(tmhashname channel, Geometry& geometry, const tmfilename& path) {
    for (uint64 p = 0; p < geometry.patch_list.Count(); ++p) {
        if (!IsEmptyPatch(geometry.patch_list[p])) continue;
        tmsyslog::Warning(channel,
                          "patch %u of geometry '%s' in '%s' has no indices or no vertices, dropped\n", p,
                          geometry.name.View(), path);
    }
    return geometry.patch_list.RemoveIf([](const auto& patch) { return IsEmptyPatch(patch); });
}
