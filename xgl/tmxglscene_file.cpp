#include "xgl/tmxglscene_file.h"

#include <unordered_map>
#include <utility>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "xgl/tmxgl_load_checks.h"
#include "xgl/tmxgl_log.h"

namespace {

// Room reserved in the scene a file is read into before reading; the lists still grow past it.
constexpr uint64 kLoadGeometries = 1024;
constexpr uint64 kLoadMaterials = 1024;
constexpr uint64 kLoadReferences = 512;
constexpr uint64 kLoadVirtuals = 4096;

void ReserveForLoad(tmxglscene& scene) {
    scene.geometry_list.Reserve(kLoadGeometries);
    scene.material_list.Reserve(kLoadMaterials);
    scene.reference_geometry_list.Reserve(kLoadReferences);
    scene.virtual_geometry_list.Reserve(kLoadVirtuals);
}

// The bundle's copy of the file (looked up by the path's file name) when it holds one that parses, else the
// disk file. A failed parse can leave part of a scene behind, so each attempt reads into a fresh scene.
bool ReadScene(const tmfilename& path, const tmsysfile_bundle* bundle, tmxglscene& out) {
    if (bundle) {
        const tmfilename file_name = path.GetFileName();
        if (const tmsysfile_bundle_file* file = bundle->FindFile(file_name)) {
            tmxglscene from_bundle;
            ReserveForLoad(from_bundle);
            tm2file context;
            if (context.LoadFromMemory(file->data.Span(), file_name.ToString16(), TmObjectRef(from_bundle))) {
                out = std::move(from_bundle);
                return true;
            }
        }
    }
    ReserveForLoad(out);
    tm2file context;
    return context.LoadFile(path, TmObjectRef(out));
}

// Every patch that is not empty passes the patch validator and every collision mesh the mesh check; the
// first failure refuses the file. A material_id outside the file's material list becomes -1 with a
// warning; the empty patches are dropped with a warning each.
bool AcceptLoadedScene(tmxglscene& scene, const tmfilename& path) {
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = scene.geometry_list[g];
        tmstring8 reason;
        if (!CheckCollisionMesh(geometry.mesh_collision, reason)) {
            LogBadMeshData(kTmXglChannel, path, geometry.name.View(), reason);
            return false;
        }
        for (uint64 p = 0; p < geometry.patch_list.Count(); ++p) {
            if (IsEmptyPatch(geometry.patch_list[p])) continue;
            if (!CheckScenePatch(geometry.patch_list[p], p, reason)) {
                LogBadMeshData(kTmXglChannel, path, geometry.name.View(), reason);
                return false;
            }
        }
    }
    const uint64 material_count = scene.material_list.Count();
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        tmxglgeometry& geometry = scene.geometry_list[g];
        for (uint64 p = 0; p < geometry.patch_list.Count(); ++p) {
            tmxglpatch& patch = geometry.patch_list[p];
            if (IsEmptyPatch(patch) || IsMaterialIdInRange(patch.material_id, material_count)) continue;
            LogMaterialOutOfRange(kTmXglChannel, p, geometry.name.View(), path, patch.material_id,
                                  material_count);
            patch.material_id = -1;
        }
    }
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g)
        DropEmptyPatches(kTmXglChannel, scene.geometry_list[g], path);
    return true;
}

// Removes the slots whose index name is listed: a material with one slot loses it when its name is listed;
// otherwise a listed slot is replaced by the last slot, which is examined next.
void DropListedSlots(tmxglmaterial& material, std::span<const tmstring8> drop_index_names) {
    if (drop_index_names.empty()) return;
    const auto listed = [&](const tm_tmtexture_index_pair& pair) {
        for (const tmstring8& name : drop_index_names) {
            if (name.Equals(pair.slot.index_name)) return true;
        }
        return false;
    };
    tmlist<tm_tmtexture_index_pair>& slots = material.texture_list;
    uint64 i = 0;
    while (i < slots.Count()) {
        if (!listed(slots[i])) {
            ++i;
            continue;
        }
        const uint64 last = slots.Count() - 1;
        if (i != last) slots[i] = std::move(slots[last]);
        slots.Resize(last);
    }
}

void LoadMaterialTextures(tmxglscene& scene, const tmsysfile_bundle* bundle,
                          std::span<const tmfilename> folders, std::span<const tmstring8> drop_index_names) {
    for (tmxglmaterial& material : scene.material_list) {
        DropListedSlots(material, drop_index_names);
        material.UpdateUvScaling();
        material.LoadTextures(bundle, folders);
    }
    for (tmxglmaterial& material : scene.material_list) {
        material.RemoveInvalidTextures();
        material.RemoveDoubleTextures();
    }
}

// Each reference points at the first geometry of the same file with its ref_id; one that matches none is
// replaced by the last reference, which is examined next.
void ResolveReferences(tmxglscene& scene) {
    tmlist<tmxglgeometry_reference>& references = scene.reference_geometry_list;
    if (references.IsEmpty()) return;
    std::unordered_map<int32, tmxglgeometry*> first_with_id;
    first_with_id.reserve(scene.geometry_list.Count());
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g)
        first_with_id.emplace(scene.geometry_list[g].id, scene.geometry_list.At(g));
    uint64 i = 0;
    while (i < references.Count()) {
        tmxglgeometry_reference& reference = references[i];
        const auto found = first_with_id.find(reference.ref_id);
        reference.target = found == first_with_id.end() ? nullptr : found->second;
        if (reference.target) {
            ++i;
            continue;
        }
        const uint64 last = references.Count() - 1;
        if (i != last) references[i] = std::move(references[last]);
        references.Resize(last);
    }
}

}  // namespace

bool SaveScene(const tmfilename& path, tmxglscene& scene, bool compress, bool text) {
    for (tmxglmaterial& material : scene.material_list) {
        for (tm_tmtexture_index_pair& pair : material.texture_list) pair.SyncFromTexture();
    }
    tm2file context;
    if (text) return context.SaveFileText(path, TmObjectRef(scene));
    return context.SaveFile(path, TmObjectRef(scene), compress ? 1 : 0, 3);
}

int32 LoadScene(const tmfilename& path, const tmsysfile_bundle* bundle, std::span<const tmfilename> folders,
                bool load_textures, std::span<const tmstring8> drop_index_names, tmxglscene& output) {
    tmxglscene loaded;
    if (!ReadScene(path, bundle, loaded)) return -1;
    if (!AcceptLoadedScene(loaded, path)) return -1;
    if (load_textures) LoadMaterialTextures(loaded, bundle, folders, drop_index_names);
    ResolveReferences(loaded);
    for (tmxglmaterial& material : loaded.material_list) material.UpdateUvScaling();
    if (!output.Merge(loaded)) return -1;
    return 1;
}
