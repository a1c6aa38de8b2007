/*
 * Reads and writes interchange scene files and keeps each patch's material pointer in step with
 * its material_id. The record descriptions fix which members each record stores in the file and in
 * what order. Loading parses through tm2file, then FinishLoad checks the patches, loads the entry
 * textures and sets every patch's material pointer from its material_id; a parse failure or
 * refusal yields an empty scene. Saving goes the other way: material_id is rebuilt from the
 * pointer, then the records are written in text form, binary form or both.
 */
#include "xgl/tmxglscene_impexp.h"

#include <unordered_map>
#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_file.h"
#include "xgl/tmxgl_load_checks.h"

// Members in file order; where it differs from the declaration order, the file order rules.

TM_RECORD_BEGIN(tmxglscene_impexp)
    TM_MEMBER(material_list)
    TM_MEMBER(geometry_list)
    TM_MEMBER(reference_geometry_list)
    TM_MEMBER(virtual_geometry_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglmaterial_impexp)
    TM_MEMBER(name)
    TM_MEMBER(shader_hint)
    TM_MEMBER(texture_list)
    TM_MEMBER(uniform_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tm_tmtexture_index_pair_impexp)
    TM_MEMBER(channel)
    TM_MEMBER(name)
    TM_MEMBER(repeat_s)
    TM_MEMBER(repeat_t)
    TM_MEMBER(uvscaling)
TM_RECORD_END()

TM_RECORD_BEGIN(tm_shader_fixed_uniform_impexp)
    TM_MEMBER(uniform_name)
    TM_MEMBER(value_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglgeometry_impexp)
    TM_MEMBER(id)
    TM_MEMBER(name)
    TM_MEMBER(matrix)
    TM_MEMBER(matrix_local)
    TM_MEMBER(patch_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglpatch_impexp)
    TM_MEMBER(num_vertices)
    TM_MEMBER(num_faces)
    TM_MEMBER(material_id)
    TM_MEMBER(vertex_format_size)
    TM_MEMBER(vertex_attrib_size)
    TM_MEMBER(vertex_attrib_offset)
    TM_MEMBER(vertex_list)
    TM_MEMBER(index_list)
    TM_MEMBER(face_attrib_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglgeometry_reference_impexp)
    TM_MEMBER(name)
    TM_MEMBER(matrix)
    TM_MEMBER(ref_id)
    TM_MEMBER(ref_name)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglgeometry_virtual_impexp)
    TM_MEMBER(name)
    TM_MEMBER(matrix)
TM_RECORD_END()

tmxglmaterial_impexp* tmxglscene_impexp::GetMaterial(int32 material_id) const {
    // A negative id, including the -1 given to patches without a material, gives nullptr.
    if (material_id < 0) return nullptr;
    return material_list.At(static_cast<uint64>(material_id));
}

// Matches by pointer identity, scanning from the front, so an equal record elsewhere does not
// match; null and unlisted pointers give -1.
int32 tmxglscene_impexp::IndexOfMaterial(const tmxglmaterial_impexp* material) const {
    if (!material) return -1;
    for (uint64 i = 0; i < material_list.Count(); ++i) {
        if (material_list.At(i) == material) return static_cast<int32>(i);
    }
    return -1;
}

namespace {

constexpr tmhashname kImpexpChannel = "korvel-exporter";

void LogLoadFailure(const tmfilename& path, const tmstring8& reason) {
    tmsyslog::Error(kImpexpChannel, "(error loading geometry '%s': %s)\n", path, reason);
}

// The checks every loaded file passes before anything of it is used: each patch that is not empty passes
// the patch validator (the first failure refuses the file), a material_id outside the material list
// becomes -1 with a warning, and the empty patches are dropped with a warning each.
bool AcceptLoadedImpexp(tmxglscene_impexp& scene, const tmfilename& path) {
    // Validation runs before anything is changed, so a refused file returns with its patches
    // exactly as parsed.
    for (tmxglgeometry_impexp& geometry : scene.geometry_list) {
        for (uint64 p = 0; p < geometry.patch_list.Count(); ++p) {
            if (IsEmptyPatch(geometry.patch_list[p])) continue;
            tmstring8 reason;
            if (!CheckImpexpPatch(geometry.patch_list[p], p, reason)) {
                LogBadMeshData(kImpexpChannel, path, geometry.name.View(), reason);
                return false;
            }
        }
    }
    // material_id is fixed before empty patches are dropped, so the patch numbers in these
    // warnings are positions in the file.
    const uint64 material_count = scene.material_list.Count();
    for (tmxglgeometry_impexp& geometry : scene.geometry_list) {
        for (uint64 p = 0; p < geometry.patch_list.Count(); ++p) {
            tmxglpatch_impexp& patch = geometry.patch_list[p];
            if (IsEmptyPatch(patch) || IsMaterialIdInRange(patch.material_id, material_count)) continue;
            LogMaterialOutOfRange(kImpexpChannel, p, geometry.name.View(), path, patch.material_id,
                                  material_count);
            patch.material_id = -1;
        }
    }
    for (tmxglgeometry_impexp& geometry : scene.geometry_list)
        DropEmptyPatches(kImpexpChannel, geometry, path);
    return true;
}

// Texture names are paths as the modelling tool wrote them; a name that could reach outside the working
// folder is refused. A name without a texture file leaves the entry without texture, silently.
void LoadEntryTextures(tmxglscene_impexp& scene, const tmfilename& path) {
    for (uint64 m = 0; m < scene.material_list.Count(); ++m) {
        for (tm_tmtexture_index_pair_impexp& entry : scene.material_list[m].texture_list) {
            // An entry without a name keeps no texture and logs nothing.
            if (entry.name.IsEmpty()) continue;
            if (const char* reason = tmsysfile::UnsafeNameReason(entry.name.View())) {
                tmsyslog::Error(kImpexpChannel, "(texture name '%s' in '%s' refused: %s)\n", entry.name, path,
                                reason);
                continue;
            }
            const tmfilename name = tmfilename::FromView(entry.name.View());
            if (!TextureFileExists(name, false)) continue;
            // Clamp flags are the inverse of the repeat flags: a true repeat_s asks for clamp 0, a
            // false one for clamp 1.
            entry.texture = LoadTexture(name, nullptr, entry.repeat_s ? 0u : 1u, entry.repeat_t ? 0u : 1u,
                                        entry.uvscaling, false, true);
        }
    }
}

void LinkMaterials(tmxglscene_impexp& scene) {
    for (tmxglgeometry_impexp& geometry : scene.geometry_list) {
        for (tmxglpatch_impexp& patch : geometry.patch_list)
            patch.material = scene.GetMaterial(patch.material_id);
    }
}

// Everything after a successful parse; an empty scene when the file is refused.
tmxglscene_impexp FinishLoad(tmxglscene_impexp&& scene, const tmfilename& path) {
    // A refused file gives an empty scene, the same result as a parse failure; only the log line
    // tells the two apart.
    if (!AcceptLoadedImpexp(scene, path)) {
        LogLoadFailure(path,
                       tmstring8::InitFromCString("a patch of it fails the mesh check (the line above)"));
        return tmxglscene_impexp();
    }
    LoadEntryTextures(scene, path);
    LinkMaterials(scene);
    return std::move(scene);
}

}  // namespace

tmxglscene_impexp LoadGeometryImpexp(tmfilename path) {
    tmxglscene_impexp scene;
    tm2file context;
    if (!context.LoadFile(path, TmObjectRef(scene))) {
        LogLoadFailure(path, context.failure);
        return tmxglscene_impexp();
    }
    return FinishLoad(std::move(scene), path);
}

tmxglscene_impexp LoadGeometryImpexpFromMemory(std::span<const uint8_t> bytes, const tmfilename& name) {
    tmxglscene_impexp scene;
    tm2file context;
    // name is both the source name given to the parser and the name in log lines; nothing is read
    // from disk.
    if (!context.LoadFromMemory(bytes, name.ToString16(), TmObjectRef(scene))) {
        LogLoadFailure(name, context.failure);
        return tmxglscene_impexp();
    }
    return FinishLoad(std::move(scene), name);
}

bool SaveGeometryImpexp(tmxglscene_impexp& scene, tmfilename binary_path, tmfilename text_path) {
    // One look-up table instead of a scan of the material list per patch; the first entry of a material
    // listed twice wins.
    std::unordered_map<const tmxglmaterial_impexp*, int32> index_of;
    index_of.reserve(scene.material_list.Count());
    for (uint64 i = 0; i < scene.material_list.Count(); ++i)
        index_of.emplace(scene.material_list.At(i), static_cast<int32>(i));
    for (tmxglgeometry_impexp& geometry : scene.geometry_list) {
        for (tmxglpatch_impexp& patch : geometry.patch_list) {
            const auto found = patch.material ? index_of.find(patch.material) : index_of.end();
            // Every patch's material_id is rewritten from its pointer. A null pointer, or one to a
            // record not in material_list, becomes -1.
            patch.material_id = found == index_of.end() ? -1 : found->second;
        }
    }
    // With both paths empty, nothing is written and false is returned, although the material ids
    // have already been rewritten above.
    if (text_path.IsEmpty() && binary_path.IsEmpty()) return false;
    bool written = true;
    tm2file context;
    // Each save call sits left of the &&, so the binary write still runs when the text write
    // fails. written ends true only when every requested write succeeded.
    if (!text_path.IsEmpty()) written = context.SaveFileText(text_path, TmObjectRef(scene)) && written;
    // The binary form uses the same compression arguments that SaveScene passes when compress is
    // set.
    if (!binary_path.IsEmpty()) written = context.SaveFile(binary_path, TmObjectRef(scene), 1, 3) && written;
    return written;
}
