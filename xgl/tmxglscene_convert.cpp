/*
 * Converts between the interchange records and the scene model in both directions. Import handles
 * materials first and builds new_index, which maps each source material position to its scene
 * position or -1. The geometry pass then uses new_index to remap each patch's material_id, and
 * placements are copied last without resolving any target. Export writes every material in scene
 * order before any geometry, so a patch's material_id still indexes the matching output material.
 * Geometries are renumbered by list position, and references are resolved to those numbers through
 * two maps filled during the geometry pass.
 */
#include "xgl/tmxglscene_convert.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "foundation/tmsyslog.h"

namespace {

// The same channel name as the interchange loader in tmxglscene_impexp.cpp, so errors from
// conversion and loading land in one log.
constexpr tmhashname kSceneConvertChannel = "korvel-exporter";

// Used only on export, where every name is already 8-bit, so widening has no failure path.
tmstring16 Widen(std::string_view text) {
    return tmstring16::InitFromString8(text);
}

// --- Import ---

// The slot a channel names (mode 3), or the fallback row. A channel with a unit above 255 names none: its
// low bytes could spell another slot's name. "light" is the luminance texture.
tmtexture_slot SlotOfChannel(const tmstring16& channel) {
    // A name with any unit above 255 cannot be narrowed, so it goes straight to the fallback row
    // and no hash of a lossy copy is looked up.
    const std::optional<tmstring8> channel8 = tmstring8::TryFromString16(channel.View());
    if (!channel8) {
        tmtexture_slot fallback = kTmTextureSlotFallback;
        fallback.mode = 3;
        return fallback;
    }
    const uint64 hash = channel8->View() == "light" ? "luminance"_tmhash : channel8->Hash();
    return tmtexture_slot::FindByHash(hash, 3);
}

// Only index_name is compared, so any row sharing the fallback's index name counts as naming no
// slot.
bool IsFallback(const tmtexture_slot& row) {
    return row.index_name == kTmTextureSlotFallback.index_name;
}

void ImportTextures(const tmxglmaterial_impexp& source, tmxglmaterial& material) {
    for (const tm_tmtexture_index_pair_impexp& entry : source.texture_list) {
        const tmtexture_slot row = SlotOfChannel(entry.channel);
        // Such an entry is left out with an error line, and the remaining entries keep their
        // order.
        if (IsFallback(row)) {
            tmsyslog::Error(kSceneConvertChannel,
                            "(material '%s' uses unknown index name '%s' and texture '%s')\n", source.name,
                            entry.channel, entry.name);
            continue;
        }
        tm_tmtexture_index_pair pair;
        pair.slot = row;
        pair.texture_name.CopyAssign(entry.name);
        pair.repeat_s = entry.repeat_s;
        pair.repeat_t = entry.repeat_t;
        pair.uvscaling = entry.uvscaling;
        // The texture handle is copied, so the source record and the scene slot refer to the same
        // texture.
        pair.texture = entry.texture;
        material.texture_list.Add(std::move(pair));
    }
}

void ImportUniforms(const tmxglmaterial_impexp& source, tmxglmaterial& material) {
    for (const tm_shader_fixed_uniform_impexp& uniform : source.uniform_list) {
        // Every imported uniform carries exactly four values: 1 to 4 source values fill the front
        // and the rest stay zero, e.g. [0.5, 1] becomes [0.5, 1, 0, 0]. A uniform with 0 or more
        // than 4 values gives four zeros.
        float32 values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const uint64 n = uniform.value_list.Count();
        if (n >= 1 && n <= 4) {
            for (uint64 i = 0; i < n; ++i) values[i] = uniform.value_list[i];
        }
        // A name that cannot be narrowed drops the whole uniform, values included; the material
        // itself stays.
        std::optional<tmstring8> name = tmstring8::TryFromString16(uniform.uniform_name.View());
        if (!name) {
            tmsyslog::Error(kSceneConvertChannel, "(uniform name '%s' is not supported / no uint8 string)",
                            uniform.uniform_name);
            continue;
        }
        tm_shader_fixed_uniform out;
        out.uniform_name = std::move(*name);
        for (const float32 value : values) out.value_list.Add(value);
        material.AddUniform(std::move(out));
    }
}

// Appends the materials that the scene model can hold; new_index[i] is the position of source material i
// in the scene, -1 when it was left out.
void ImportMaterials(const tmxglscene_impexp& source, tmxglscene& scene, tmlist<int32>& new_index) {
    new_index.Reserve(source.material_list.Count());
    for (uint64 m = 0; m < source.material_list.Count(); ++m) {
        const tmxglmaterial_impexp& material = source.material_list[m];
        // Each source material gets -1 first, which keeps new_index aligned with the source even
        // when the material is skipped. Last() is overwritten only once both names convert.
        new_index.Add(-1);
        std::optional<tmstring8> name = tmstring8::TryFromString16(material.name.View());
        if (!name) {
            tmsyslog::Error(kSceneConvertChannel, "(material '%s' is not supported / no uint8 string)",
                            material.name);
            continue;
        }
        std::optional<tmstring8> hint = tmstring8::TryFromString16(material.shader_hint.View());
        if (!hint) {
            tmsyslog::Error(kSceneConvertChannel,
                            "(shader name hint '%s' is not supported / no uint8 string)",
                            material.shader_hint);
            continue;
        }
        // The position is taken before AddDefault. For example, source materials A, B (16-bit
        // name) and C give new_index [0, -1, 1].
        new_index.Last() = static_cast<int32>(scene.material_list.Count());
        tmxglmaterial& out = *scene.material_list.AddDefault();
        out.name = std::move(*name);
        out.shader_hint = std::move(*hint);
        ImportTextures(material, out);
        ImportUniforms(material, out);
    }
}

void ImportPatch(const tmxglpatch_impexp& source, const tmlist<int32>& new_index, tmxglpatch& patch) {
    patch.num_faces = source.num_faces;
    patch.vertices.Reserve(source.vertex_list.Count());
    // Each vertex value is narrowed from double to float; the count and layout stay the same.
    for (const float64 value : source.vertex_list) patch.vertices.Add(static_cast<float32>(value));
    patch.index_list = source.index_list;
    const int32 id = source.material_id;
    // Ids outside the source list, or pointing at a skipped material, become -1. With new_index
    // [0, -1, 1], id 2 becomes 1, while id 1 and id 5 become -1.
    patch.material_id =
        id >= 0 && static_cast<uint64>(id) < new_index.Count() ? new_index[static_cast<uint64>(id)] : -1;
    patch.vf_size = source.vertex_format_size;
    patch.vertex_attrib_size = source.vertex_attrib_size;
    patch.vertex_attrib_offset = source.vertex_attrib_offset;
}

void ImportGeometries(const tmxglscene_impexp& source, const tmlist<int32>& new_index, tmxglscene& scene) {
    for (const tmxglgeometry_impexp& geometry : source.geometry_list) {
        std::optional<tmstring8> name = tmstring8::TryFromString16(geometry.name.View());
        if (!name) {
            tmsyslog::Error(kSceneConvertChannel, "(geometry '%s' is not supported / no uint8 string)",
                            geometry.name);
            continue;
        }
        // Geometries keep their source id; import does no renumbering.
        tmxglgeometry& out = *scene.geometry_list.AddDefault();
        out.id = geometry.id;
        out.name = std::move(*name);
        out.matrix = geometry.matrix;
        for (const tmxglpatch_impexp& patch : geometry.patch_list) {
            // Patches without indices are skipped, so a scene geometry can hold fewer patches than
            // its source.
            if (patch.index_list.IsEmpty()) continue;
            ImportPatch(patch, new_index, *out.patch_list.AddDefault());
        }
    }
}

void ImportPlacements(const tmxglscene_impexp& source, tmxglscene& scene) {
    for (const tmxglgeometry_reference_impexp& reference : source.reference_geometry_list) {
        std::optional<tmstring8> name = tmstring8::TryFromString16(reference.name.View());
        std::optional<tmstring8> ref_name = tmstring8::TryFromString16(reference.ref_name.View());
        if (!name || !ref_name) {
            tmsyslog::Error(kSceneConvertChannel,
                            "(geometry '%s' and ref geometry '%s' is not supported / no uint8 string)",
                            reference.name, reference.ref_name);
            continue;
        }
        // The target pointer starts null; only ref_id and ref_name identify the geometry this
        // reference stands for.
        scene.reference_geometry_list.Emplace(*name, reference.matrix, nullptr, reference.ref_id, *ref_name);
    }
    for (const tmxglgeometry_virtual_impexp& virtual_geometry : source.virtual_geometry_list) {
        std::optional<tmstring8> name = tmstring8::TryFromString16(virtual_geometry.name.View());
        if (!name) {
            tmsyslog::Error(kSceneConvertChannel,
                            "(virtual geometry '%s' is not supported / no uint8 string)",
                            virtual_geometry.name);
            continue;
        }
        tmxglgeometry_virtual& out = *scene.virtual_geometry_list.AddDefault();
        out.name = std::move(*name);
        out.matrix = virtual_geometry.matrix;
    }
}

// --- Export ---

void ExportMaterial(tmxglmaterial& material, tmxglmaterial_impexp& out) {
    // The name was already set by the Emplace in ConvertSceneToImpexp, so only the hint is written
    // here.
    out.shader_hint = Widen(material.shader_hint.View());
    out.texture_list.Reserve(material.texture_list.Count());
    for (tm_tmtexture_index_pair& pair : material.texture_list) {
        tm_tmtexture_index_pair_impexp& entry = *out.texture_list.AddDefault();
        entry.channel = Widen(pair.slot.index_name);
        entry.name.CopyAssign(pair.GetTextureName());
        // A slot with a texture has its repeat flags recomputed from the texture's clamp flags
        // (clamp 0 means repeat). The result is written back into the scene slot, which is why
        // source is not const.
        if (pair.texture) {
            pair.repeat_s = pair.texture.GetClampS() == 0;
            pair.repeat_t = pair.texture.GetClampT() == 0;
        }
        entry.repeat_s = pair.repeat_s;
        entry.repeat_t = pair.repeat_t;
        entry.uvscaling = pair.uvscaling;
        entry.texture = pair.texture;
    }
    out.uniform_list.Reserve(material.uniform_list.Count());
    for (const tm_shader_fixed_uniform& uniform : material.uniform_list) {
        tm_shader_fixed_uniform_impexp& entry = *out.uniform_list.AddDefault();
        entry.uniform_name = Widen(uniform.uniform_name.View());
        entry.value_list.AppendRange(uniform.value_list.data, uniform.value_list.Count());
    }
}

void ExportPatch(const tmxglpatch& patch, const tmxglscene_impexp& out_scene, tmxglpatch_impexp& out) {
    const uint64 value_count = patch.vertices.Count();
    // Vertex count is the number of values divided by the vertex format size, e.g. 96 floats with
    // vf_size 8 give 12. A vf_size of 0 or below gives 0 rather than dividing.
    out.num_vertices =
        patch.vf_size > 0 ? static_cast<uint32>(value_count / static_cast<uint64>(patch.vf_size)) : 0;
    out.vertex_list.Reserve(value_count);
    for (const float32 value : patch.vertices) out.vertex_list.Add(static_cast<float64>(value));
    // Strips are expanded into a triangle list without their degenerate triangles.
    patch.AppendTriangleIndices(out.index_list, 0);
    // The face count comes from the expanded index list, not from the scene's num_faces; 36
    // indices give 12 faces.
    out.num_faces = static_cast<uint32>(out.index_list.Count() / 3);
    out.material_id = patch.material_id;
    // This looks up the output material list, which is already complete and holds the scene's
    // materials in the same order, so the id picks the matching exported record.
    out.material = out_scene.GetMaterial(patch.material_id);
    out.vertex_format_size = patch.vf_size;
    for (uint64 s = 0; s < 8; ++s) {
        const int32 size = patch.vertex_attrib_size[s];
        // Attribute sizes outside 1..4 are written as 0, e.g. 5 or -1 become 0; offsets pass
        // through unchanged.
        out.vertex_attrib_size[s] = size >= 1 && size <= 4 ? size : 0;
        out.vertex_attrib_offset[s] = patch.vertex_attrib_offset[s];
    }
}

// The new number of the geometry a reference resolves to, or -1: its target when that is a geometry of
// the scene, else the first geometry whose id is the reference's ref_id.
int64 ResolvedGeometry(const tmxglgeometry_reference& reference,
                       const std::unordered_map<const tmxglgeometry*, int32>& number_of,
                       const std::unordered_map<int32, int32>& number_of_id) {
    // The target pointer takes priority over ref_id. A target that is not in this scene's geometry
    // list falls through to the id look-up.
    if (reference.target) {
        const auto found = number_of.find(reference.target);
        if (found != number_of.end()) return found->second;
    }
    const auto found = number_of_id.find(reference.ref_id);
    return found == number_of_id.end() ? -1 : found->second;
}

}  // namespace

tmxglscene ConvertImpexpToScene(const tmxglscene_impexp& source) {
    tmxglscene scene;
    tmlist<int32> new_index;
    // Materials must come first because ImportGeometries needs the finished new_index.
    ImportMaterials(source, scene, new_index);
    ImportGeometries(source, new_index, scene);
    ImportPlacements(source, scene);
    return scene;
}

tmxglscene_impexp ConvertSceneToImpexp(tmxglscene& source) {
    tmxglscene_impexp out;
    out.material_list.Reserve(source.material_list.Count());
    for (tmxglmaterial& material : source.material_list)
        ExportMaterial(material, *out.material_list.Emplace(Widen(material.name.View())));

    const uint64 geometry_count = source.geometry_list.Count();
    std::unordered_map<const tmxglgeometry*, int32> number_of;
    std::unordered_map<int32, int32> number_of_id;
    number_of.reserve(geometry_count);
    number_of_id.reserve(geometry_count);
    out.geometry_list.Reserve(geometry_count);
    for (uint64 g = 0; g < geometry_count; ++g) {
        const tmxglgeometry& geometry = source.geometry_list[g];
        // The new number always equals g, since each source geometry adds exactly one record. The
        // reference pass relies on this when it indexes source.geometry_list with a resolved
        // number.
        const int32 number = static_cast<int32>(out.geometry_list.Count());
        number_of.emplace(&geometry, number);
        // emplace keeps the first entry for a repeated id, so a ref_id resolves to the first
        // geometry with that id.
        number_of_id.emplace(geometry.id, number);
        tmxglgeometry_impexp& entry = *out.geometry_list.AddDefault();
        // The written id is the new number, not the scene id; a geometry with id 40 in third
        // position is written with id 2.
        entry.id = number;
        entry.name = Widen(geometry.name.View());
        entry.matrix = geometry.matrix;
        entry.patch_list.Reserve(geometry.patch_list.Count());
        for (const tmxglpatch& patch : geometry.patch_list)
            ExportPatch(patch, out, *entry.patch_list.AddDefault());
    }

    out.reference_geometry_list.Reserve(source.reference_geometry_list.Count());
    for (const tmxglgeometry_reference& reference : source.reference_geometry_list) {
        tmxglgeometry_reference_impexp& entry = *out.reference_geometry_list.AddDefault();
        entry.name = Widen(reference.name.View());
        entry.matrix = reference.matrix;
        const int64 resolved = ResolvedGeometry(reference, number_of, number_of_id);
        // A resolved reference takes the new number and that geometry's name. For example, a
        // ref_id of 40 matching the third geometry is written as ref_id 2.
        if (resolved >= 0) {
            entry.ref_id = static_cast<int32>(resolved);
            entry.ref_name = Widen(source.geometry_list[static_cast<uint64>(resolved)].name.View());
        } else {
            entry.ref_id = reference.ref_id;
            entry.ref_name = Widen(reference.ref_name.View());
        }
    }
    out.virtual_geometry_list.Reserve(source.virtual_geometry_list.Count());
    for (const tmxglgeometry_virtual& virtual_geometry : source.virtual_geometry_list) {
        tmxglgeometry_virtual_impexp& entry = *out.virtual_geometry_list.AddDefault();
        entry.name = Widen(virtual_geometry.name.View());
        entry.matrix = virtual_geometry.matrix;
    }
    return out;
}
