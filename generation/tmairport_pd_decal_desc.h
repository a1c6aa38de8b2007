#pragma once
// How one kind of flat ground marking looks: its material (texture slots, shader hint, base colour), the
// part of the texture it shows, whether it is a premodelled mesh or a painted area, and the drawing group
// (priority) it lands in. Runway markings, painted line styles and ground-text glyphs build descriptors;
// decals and decal lines carry copies; the decal meshing reads them. Plain in-memory records (neither
// reflected nor stored) that own their strings and lists: copies are deep, moves take them over.
//
//   tmairport_pd_decal_desc glyph = tmairport_pd_decal_desc::Init(
//       MakeDecalMaterial("text_decal_00", "terrain_decal", "tap_gt_00", ColorFromName(colour)),
//       tmstring8(), u_start, u_end, v_start, v_end, false, 1, 0.0);
//
// Texture coordinates are unit-free; a rectangle may run backwards (start above end), which mirrors it and
// gives a negative size.

#include <cstdint>
#include <string_view>
#include <utility>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmtexture_slot.h"
#include "xgl/tmxglmaterial.h"

// The material of a descriptor: becomes the mesh input's material name, shader hint, slots and uniforms.
struct tmairport_pd_decal_material {
    tmstring8 name;
    tmstring8 shader_hint;  // e.g. "terrain_decal"
    tmlist<tm_tmtexture_index_pair> texture_list;
    tmlist<tm_shader_fixed_uniform> uniform_list;  // e.g. "base_color"
};

struct tmairport_pd_decal_desc {
    tmairport_pd_decal_material material;
    float64 line_scale = 0;    // a parameter of painted line styles; 0 for runway markings and digits
    int32 priority = 0;        // drawing group 0..19
    tmstring8 mesh_name;       // premodelled decal mesh; empty for a flat decal
    bool mask_layout = false;  // the mesh carries a third texture coordinate set for the "decal_alpha" mask
    float64 u_start = 0;
    float64 v_start = 0;
    float64 u_end = 0;
    float64 v_end = 0;
    bool keep_aspect = false;   // the texture stretches along the decal in proportion to its width
    vector2_float64 uv_centre;  // ((u_start + u_end) / 2, (v_start + v_end) / 2)
    vector2_float64 uv_size;    // (u_end - u_start, v_end - v_start)
    vector2_float64 anchor;     // (0, 0); a decal gets its real anchor and axis from its producer
    vector2_float64 axis;       // (1, 0) when built by Init or InitMasked

    // A descriptor of the material and mesh name (both moved in) showing the texture rectangle; no mask
    // layout, the centre and size derived, anchor (0, 0) and axis (1, 0). Note the argument order u_start,
    // u_end, v_start, v_end.
    static tmairport_pd_decal_desc Init(tmairport_pd_decal_material material, tmstring8 mesh_name,
                                        double u_start, double u_end, double v_start, double v_end,
                                        bool keep_aspect, int32_t priority, double line_scale);
    // The same with the mask layout given and line_scale 0.
    static tmairport_pd_decal_desc InitMasked(tmairport_pd_decal_material material, tmstring8 mesh_name,
                                              double u_start, double u_end, double v_start, double v_end,
                                              bool keep_aspect, bool mask_layout, int32_t priority);
};

// A descriptor that may be missing: valid false and every field zero when there is none.
struct tmairport_pd_decal_desc_optional {
    tmairport_pd_decal_desc desc;
    bool valid = false;

    // Takes the descriptor over (the source is left empty) and marks it valid.
    static void MoveToOptional(tmairport_pd_decal_desc_optional& out, tmairport_pd_decal_desc&& desc) {
        out.desc = std::move(desc);
        out.valid = true;
    }
};

// A material with one texture slot "diffuse" showing texture followed by "_color", repeating both ways, and
// one uniform "base_color" of base_color's four values (r, g, b, a).
tmairport_pd_decal_material MakeDecalMaterial(std::string_view name, std::string_view shader_hint,
                                              std::string_view texture, const vector4_float32& base_color);

// Appends a uniform of that name with the four values and returns it.
tm_shader_fixed_uniform& AppendFloat4(tmlist<tm_shader_fixed_uniform>& list, std::string_view name,
                                      const vector4_float32& value);
