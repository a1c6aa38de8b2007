// Turning generated mesh pieces (tmxglmesh_data) into a geometry of a scene: checking, grouping pieces
// that can share a patch, building patches with their materials.

#include <utility>

#include "foundation/tmsyslog.h"
#include "xgl/tmhash_set.h"
#include "xgl/tmvertex_optimize.h"
#include "xgl/tmxgl_log.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene.h"

namespace {

bool SameBuildUniforms(const tmlist<tm_shader_fixed_uniform, 1>& a,
                       const tmlist<tm_shader_fixed_uniform, 1>& b) {
    // Uniform lists match only in the same order, with equal names, equal value counts and each
    // value equal under TmSameFloat.
    if (a.Count() != b.Count()) return false;
    for (uint64 i = 0; i < a.Count(); ++i) {
        if (a[i].uniform_name != b[i].uniform_name || a[i].value_list.Count() != b[i].value_list.Count()) {
            return false;
        }
        for (uint64 k = 0; k < a[i].value_list.Count(); ++k) {
            if (!TmSameFloat(a[i].value_list[k], b[i].value_list[k])) return false;
        }
    }
    return true;
}

bool SameSlot(const tm_tmtexture_index_pair& a, const tm_tmtexture_index_pair& b) {
    // Textures match only when Get returns the same pointer; every slot field, the texture name,
    // the repeat flags and uvscaling must agree as well.
    return a.texture.Get() == b.texture.Get() && a.slot.slot_number == b.slot.slot_number &&
           a.slot.uniform_name == b.slot.uniform_name && a.slot.kind == b.slot.kind &&
           a.slot.mode == b.slot.mode && a.slot.index_name_hash == b.slot.index_name_hash &&
           a.texture_name == b.texture_name && a.repeat_s == b.repeat_s && a.repeat_t == b.repeat_t &&
           TmSameFloat(a.uvscaling, b.uvscaling);
}

bool SameFormat(const tmxglvertex_format& a, const tmxglvertex_format& b) {
    // The header fields reject quickly; equal counts then make both word spans the same length for
    // the loop.
    if (a.vertex_size != b.vertex_size || a.packed_table != b.packed_table || a.count != b.count)
        return false;
    const std::span<const uint32> wa = a.Words();
    const std::span<const uint32> wb = b.Words();
    for (uint64 i = 0; i < wa.size(); ++i) {
        if (wa[i] != wb[i]) return false;
    }
    return true;
}

bool AllFloat(const tmxglvertex_format& format) {
    // A format with no words counts as all float.
    for (const uint32 word : format.Words()) {
        if (tmxglvertex_format::WordType(word) != tmxglvertex_format::kTypeFloat32) return false;
    }
    return true;
}

}  // namespace

bool tmxglmesh_data::CanMerge(const tmxglmesh_data& a, const tmxglmesh_data& b) {
    // The material name and the input name are not compared, so a group keeps the names of its
    // first input.
    if (a.shader_hint != b.shader_hint) return false;
    if (a.textures.Count() != b.textures.Count()) return false;
    for (uint64 i = 0; i < a.textures.Count(); ++i) {
        if (!SameSlot(a.textures[i], b.textures[i])) return false;
    }
    return SameBuildUniforms(a.uniforms, b.uniforms) && SameFormat(a.format, b.format);
}

tmxglpatch tmxglscene::BuildPatch(tmxglmesh_data& input, bool verbose) {
    int32 material_id = -1;
    // The first material that matches is reused. Otherwise a new one is appended and its index
    // taken, so later inputs can match it.
    for (uint64 i = 0; i < material_list.Count(); ++i) {
        if (material_list[i].MatchesMeshData(input)) {
            material_id = static_cast<int32>(i);
            break;
        }
    }
    if (material_id < 0) {
        material_list.Emplace(input.material_name, input.shader_hint, input.textures, input.uniforms);
        material_id = static_cast<int32>(material_list.Count() - 1);
    }

    tmxglpatch patch{tmstring8(input.name)};
    patch.material_id = material_id;
    patch.format = input.format;
    // vertex_size is in bytes; dividing by 4 gives floats. For example, 32 bytes gives 8 floats.
    const uint32 floats_per_vertex = input.format.vertex_size / 4;
    // A zero float count skips optimisation, which keeps the division below from running with 0.
    if (input.optimise && floats_per_vertex > 0) {
        const uint32 vertex_count = static_cast<uint32>(input.vertices.Count() / floats_per_vertex);
        OptimizeVertices(input.indices, input.vertices, vertex_count, floats_per_vertex, patch.index_list,
                         patch.vertices, verbose);
        // OptimizeVertices wrote into the patch's lists, so the input's lists are freed here.
        input.vertices.Destroy();
        input.indices.Destroy();
    } else {
        patch.vertices = std::move(input.vertices);
        patch.index_list = std::move(input.indices);
    }
    // The false argument reads the indices as triangles, so num_faces becomes the index count / 3.
    patch.SetLayoutFromFormat(false);
    return patch;
}

tmxglgeometry* tmxglscene::AddGeometry(const tmstring8& name, const matrix4_float64& matrix,
                                       tmlist<tmxglmesh_data>& inputs, bool verbose) {
    tmlist<tmxglmesh_data> groups;
    groups.Reserve(inputs.Count());
    for (tmxglmesh_data& input : inputs) {
        if (std::optional<tmstring8> problem = ValidateMeshData(input)) {
            tmsyslog::Error(kTmXglChannel, "(geometry '%s' and patch '%s' -> %s)\n", name, input.name,
                            *problem);
            continue;
        }
        tmxglmesh_data* group = nullptr;
        // First fit: the order of the inputs decides which group an input joins.
        for (tmxglmesh_data& candidate : groups) {
            if (tmxglmesh_data::CanMerge(candidate, input)) {
                group = &candidate;
                break;
            }
        }
        if (group == nullptr) {
            groups.Add(std::move(input));
            continue;
        }
        // base is the group's vertex count before appending, in bytes over bytes per vertex. For
        // example, 24 floats with vertex_size 32 give 3, so the input's index 0 becomes 3.
        const uint32 base = static_cast<uint32>(group->vertices.Count() * 4 / group->format.vertex_size);
        group->vertices.Append(input.vertices);
        // Appended as a range, which grows the list by half at a time: a group that gathers many inputs (a
        // sign's hundreds of supports) costs time linear in their indices, not their square.
        const uint64 first = group->indices.Count();
        group->indices.Append(input.indices);
        // Only the indices just appended are shifted by base.
        for (uint64 k = first; k < group->indices.Count(); ++k) group->indices[k] += base;
    }

    tmlist<tmxglpatch> patches;
    for (tmxglmesh_data& group : groups) {
        if (!AllFloat(group.format)) {
            tmsyslog::Error(kTmXglChannel,
                            "(geometry '%s' and patch '%s' -> do not use non float data type when creating "
                            "tmxglpatch!)\n",
                            name, group.name);
            continue;
        }
        tmxglpatch patch = BuildPatch(group, verbose);
        // A patch without vertices is dropped without a log line.
        if (patch.VertexCount() >= 1) patches.Add(std::move(patch));
    }

    // The counts include the inputs rejected by ValidateMeshData.
    const uint32 input_count = static_cast<uint32>(inputs.Count());
    const uint32 group_count = static_cast<uint32>(groups.Count());
    if (patches.IsEmpty()) {
        tmsyslog::Error(kTmXglChannel,
                        "(AddGeometry '%s' failed:  mesh_datas_in=%u  mesh_datas_optimized=%u)\n", name,
                        input_count, group_count);
        return nullptr;
    }
    const uint32 patch_count = static_cast<uint32>(patches.Count());
    if (verbose) {
        tmsyslog::Info(kTmXglChannel,
                       "AddGeometry '%s':  mesh_datas_in=%u  mesh_datas_optimized=%u  patches=%u  "
                       "patches_combined=%u\n",
                       name, input_count, group_count, patch_count, patch_count);
    }
    // geometry_list owns the new geometry, and the returned address stays valid while the list
    // grows.
    tmxglgeometry* geometry = geometry_list.Emplace(name, matrix, std::move(patches));
    // This runs after the append, so the new patches' material ids are remapped together with
    // everyone else's.
    MergeMaterials(verbose);
    return geometry;
}
