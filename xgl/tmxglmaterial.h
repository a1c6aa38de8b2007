#pragma once
// Materials of the scene model: a name, a shader hint, texture slots (tmtexture_slot.h) and constant shader
// parameters (uniforms), plus four uv scaling factors derived from the slots. A patch refers to its
// material by index (tmxglscene::GetMaterial).
//
//   tmxglmaterial material(name, shader_hint, texture_slots, uniforms);   // copies; textures shared
//   material.RemoveDoubleTextures();      // one slot per index name; the uv factors follow the slots
//
// Records are not synchronised: a material belongs to one scene, used by one job at a time.

#include <cstdint>
#include <span>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmsysfile_bundle.h"
#include "reflection/tmtype_desc.h"
#include "xgl/tmtexture_slot.h"

struct tmxglmesh_data;

// One constant shader parameter. "tm_shader_fixed_uniform" in files: "uniform_name", "value_list".
struct tm_shader_fixed_uniform {
    tmstring8 uniform_name;
    tmlist<float32, 4> value_list;  // up to 4 values inline

    static const tmtype_desc* GetTypeDesc();
};

// "tmxglmaterial" in files: "name", "shader_hint", "texture_list", "uniform_list". The uv scaling factors
// are derived from the slots (UpdateUvScaling) and never stored.
struct tmxglmaterial {
    tmstring8 name;
    tmstring8 shader_hint;
    tmlist<tm_tmtexture_index_pair> texture_list;
    tmlist<tm_shader_fixed_uniform, 1> uniform_list;  // one uniform inline
    float64 diffuse_uv_scaling = 1.0;
    float64 normal_uv_scaling = 1.0;
    float64 specular_uv_scaling = 1.0;
    float64 luminance_uv_scaling = 1.0;

    tmxglmaterial() = default;
    // InitCopy: copies of the four (the textures shared); the uv scaling factors are 1.
    tmxglmaterial(const tmstring8& name, const tmstring8& shader_hint,
                  const tmlist<tm_tmtexture_index_pair>& texture_list,
                  const tmlist<tm_shader_fixed_uniform, 1>& uniform_list);

    void SetShaderHint(const tmstring8& hint) { shader_hint.CopyAssign(hint); }
    // Appends the uniform, moved in.
    void AddUniform(tm_shader_fixed_uniform&& uniform) { uniform_list.Add(std::move(uniform)); }

    // The four factors become 1, then each slot in list order stores its uvscaling in the factor of its
    // index name ("diffuse", "normal", "specular", "luminance"); a later slot overrides an earlier one.
    void UpdateUvScaling();
    // True when a slot has the index-name hash.
    bool HasTextureSlot(uint64 index_name_hash) const;
    // Drops every slot, then UpdateUvScaling.
    void ClearTextures();
    // Removes every slot without a texture (one IsInvalid line each) by moving the last slot into its place
    // (order not kept; the moved slot is examined next). Returns how many went.
    uint64 RemoveInvalidTextures();
    // With more than one slot: for each slot in order, every later slot of the same index name is removed
    // (order of the rest kept) after "(remove double index name texture (%s %s) -> (%s %s)" on "tmxgl"
    // naming the kept and the removed slot (index name, texture name). Then UpdateUvScaling in every case.
    void RemoveDoubleTextures();

    // Loads the texture of every slot from the first folder that holds its texture name (as ".ttx" in the
    // bundle or on disk, else ".basis", ".bmp", ".png", ".tif" on disk; names are joined with
    // tmsysfile::JoinSafe, so one that could leave the folder is refused with its line). Found: the
    // texture comes through the texture cache, clamped as the slot's current texture or else as the slot
    // does not repeat, and replaces the slot's texture (an empty handle when the load fails); a loaded
    // texture also sets the slot's texture name and repeat flags. Not found: "(texture '%s' not found)" on
    // "tmxgl", the slot unchanged. True when some slot's texture was not found. tmxglmaterial_textures.cpp.
    bool LoadTextures(const tmsysfile_bundle* bundle, std::span<const tmfilename> folders);

    // --- Comparisons; material names are not compared, floats compare by TmSameFloat (tmhash_set.h) ---

    // The input would get this material: equal shader hints, uniform lists (names, value counts, values)
    // and texture slots position by position by the slot rule, this material's slot first. The slot rule
    // for a slot m and the other side's slot o: when m holds a texture, o holds one too with the same
    // clamp flags, path and uv scale, and the slots have the same index-name hash; when m holds none,
    // their texture names (GetTextureName, which refreshes a name from its texture), index names, clamp
    // flags (GetClampS, GetClampT) and uvscaling values are equal.
    bool MatchesMeshData(tmxglmesh_data& input);
    // The same rule between two materials, this one's slots first.
    bool Equals(tmxglmaterial& other);

    static const tmtype_desc* GetTypeDesc();
};
