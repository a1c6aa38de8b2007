/*
 * Keeps a material's texture slots and its four cached uv factors in step, and compares materials
 * slot by slot. ClearTextures and RemoveDoubleTextures end in UpdateUvScaling, while
 * RemoveInvalidTextures leaves the factors as they were. MatchesMeshData and Equals share
 * SameMaterial, which checks the shader hint, then the uniforms, then the slots position by
 * position, so the same slots in another order do not match.
 */
#include "xgl/tmxglmaterial.h"

#include <utility>

#include "foundation/tmsyslog.h"
#include "reflection/tmrecord_desc.h"
#include "xgl/tmhash_set.h"
#include "xgl/tmxgl_log.h"
#include "xgl/tmxglmesh_data.h"

// The uv factors are not described here, so a material read through this description keeps them at
// their initial values until UpdateUvScaling runs.
TM_RECORD_BEGIN(tmxglmaterial)
    TM_MEMBER(name)
    TM_MEMBER(shader_hint)
    TM_MEMBER(texture_list)
    TM_MEMBER(uniform_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tm_shader_fixed_uniform)
    TM_MEMBER(uniform_name)
    TM_MEMBER(value_list)
TM_RECORD_END()

tmxglmaterial::tmxglmaterial(const tmstring8& name, const tmstring8& shader_hint,
                             const tmlist<tm_tmtexture_index_pair>& texture_list,
                             const tmlist<tm_shader_fixed_uniform, 1>& uniform_list)
    : name(name), shader_hint(shader_hint), texture_list(texture_list), uniform_list(uniform_list) {}

void tmxglmaterial::UpdateUvScaling() {
    // Resetting first means a slot that has gone away leaves no stale factor behind.
    diffuse_uv_scaling = 1.0;
    normal_uv_scaling = 1.0;
    specular_uv_scaling = 1.0;
    luminance_uv_scaling = 1.0;
    for (const tm_tmtexture_index_pair& pair : texture_list) {
        const double scaling = pair.uvscaling;
        // Unknown index names are ignored; for slots diffuse 2.0 then diffuse 0.5,
        // diffuse_uv_scaling ends at 0.5.
        switch (pair.slot.index_name_hash) {
            case "diffuse"_tmhash:
                diffuse_uv_scaling = scaling;
                break;
            case "normal"_tmhash:
                normal_uv_scaling = scaling;
                break;
            case "specular"_tmhash:
                specular_uv_scaling = scaling;
                break;
            case "luminance"_tmhash:
                luminance_uv_scaling = scaling;
                break;
            default:
                break;
        }
    }
}

bool tmxglmaterial::HasTextureSlot(uint64 index_name_hash) const {
    for (const tm_tmtexture_index_pair& pair : texture_list) {
        // Only the hash is compared, not the index name text.
        if (pair.slot.index_name_hash == index_name_hash) return true;
    }
    return false;
}

void tmxglmaterial::ClearTextures() {
    texture_list.Clear();
    UpdateUvScaling();
}

uint64 tmxglmaterial::RemoveInvalidTextures() {
    uint64 removed = 0;
    uint64 i = 0;
    while (i < texture_list.Count()) {
        if (!texture_list[i].IsInvalid()) {
            ++i;
            continue;
        }
        // i is not advanced, so the moved slot is tested next; [A bad, B, C bad] becomes [C, B],
        // then [B], with 2 removed.
        const uint64 last = texture_list.Count() - 1;
        // When the bad slot is already last, shrinking alone removes it.
        if (i != last) texture_list[i] = std::move(texture_list[last]);
        texture_list.Resize(last);
        ++removed;
    }
    return removed;
}

void tmxglmaterial::RemoveDoubleTextures() {
    if (texture_list.Count() > 1) {
        for (uint64 i = 0; i < texture_list.Count(); ++i) {
            uint64 j = i + 1;
            while (j < texture_list.Count()) {
                // The references are taken again on each pass because RemoveAt shifts later slots.
                const tm_tmtexture_index_pair& kept = texture_list[i];
                const tm_tmtexture_index_pair& later = texture_list[j];
                if (later.slot.index_name_hash != kept.slot.index_name_hash) {
                    ++j;
                    continue;
                }
                tmsyslog::Error(kTmXglChannel, "(remove double index name texture (%s %s) -> (%s %s)\n",
                                kept.slot.index_name, kept.texture_name, later.slot.index_name,
                                later.texture_name);
                // j stays put, since the following slot shifts into position j.
                texture_list.RemoveAt(j);
            }
        }
    }
    // This runs even with zero or one slot, so the factors always reflect the list.
    UpdateUvScaling();
}

// --- Comparisons ---

namespace {

bool SameMaterialUniforms(const tmlist<tm_shader_fixed_uniform, 1>& a,
                          const tmlist<tm_shader_fixed_uniform, 1>& b) {
    if (a.Count() != b.Count()) return false;
    for (uint64 i = 0; i < a.Count(); ++i) {
        const tm_shader_fixed_uniform& u = a[i];
        const tm_shader_fixed_uniform& v = b[i];
        // Uniforms are paired by position, so equal sets in another order compare unequal.
        if (u.uniform_name != v.uniform_name || u.value_list.Count() != v.value_list.Count()) return false;
        for (uint64 k = 0; k < u.value_list.Count(); ++k) {
            if (!TmSameFloat(u.value_list[k], v.value_list[k])) return false;
        }
    }
    return true;
}

// The slot rule, m being the slot of the side whose texture decides the branch.
bool SlotMatches(tm_tmtexture_index_pair& m, tm_tmtexture_index_pair& o) {
    // Only m decides the branch, so swapping the arguments can change the result when just one
    // side holds a texture.
    if (const tmtexturevalue* mt = m.texture.Get()) {
        const tmtexturevalue* ot = o.texture.Get();
        if (ot == nullptr || m.slot.index_name_hash != o.slot.index_name_hash) return false;
        // The same texture object matches without comparing its fields.
        if (mt == ot) return true;
        return mt->clamp_s == ot->clamp_s && mt->clamp_t == ot->clamp_t && mt->path == ot->path &&
               TmSameFloat(mt->uv_scale, ot->uv_scale);
    }
    return m.GetTextureName() == o.GetTextureName() && m.slot.index_name == o.slot.index_name &&
           m.GetClampS() == o.GetClampS() && m.GetClampT() == o.GetClampT() &&
           TmSameFloat(m.uvscaling, o.uvscaling);
}

bool SameMaterial(const tmstring8& hint, const tmlist<tm_shader_fixed_uniform, 1>& uniforms,
                  tmlist<tm_tmtexture_index_pair>& slots, const tmstring8& other_hint,
                  const tmlist<tm_shader_fixed_uniform, 1>& other_uniforms,
                  tmlist<tm_tmtexture_index_pair>& other_slots) {
    // The hint and uniforms are checked before any slot is visited.
    if (hint != other_hint || !SameMaterialUniforms(uniforms, other_uniforms)) return false;
    if (slots.Count() != other_slots.Count()) return false;
    for (uint64 i = 0; i < slots.Count(); ++i) {
        if (!SlotMatches(slots[i], other_slots[i])) return false;
    }
    return true;
}

}  // namespace

bool tmxglmaterial::MatchesMeshData(tmxglmesh_data& input) {
    // This material's slots go first, so its textures choose the slot rule.
    return SameMaterial(shader_hint, uniform_list, texture_list, input.shader_hint, input.uniforms,
                        input.textures);
}

bool tmxglmaterial::Equals(tmxglmaterial& other) {
    return SameMaterial(shader_hint, uniform_list, texture_list, other.shader_hint, other.uniform_list,
                        other.texture_list);
}
