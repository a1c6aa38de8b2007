/*
 * Builds decal descriptors and the materials they carry. Init fills a fresh descriptor from its
 * arguments and derives the texture rectangle's centre and size. InitMasked reuses Init and then
 * sets the mask flag, so both share one derivation. MakeDecalMaterial assembles a material from
 * string views and adds its colour uniform through AppendFloat4, which can also be used on any
 * uniform list.
 */
#include "generation/tmairport_pd_decal_desc.h"

#include <utility>

tmairport_pd_decal_desc tmairport_pd_decal_desc::Init(tmairport_pd_decal_material material,
                                                      tmstring8 mesh_name, double u_start, double u_end,
                                                      double v_start, double v_end, bool keep_aspect,
                                                      int32_t priority, double line_scale) {
    tmairport_pd_decal_desc desc;
    desc.material = std::move(material);
    desc.line_scale = line_scale;
    desc.priority = priority;
    desc.mesh_name = std::move(mesh_name);
    desc.u_start = u_start;
    desc.v_start = v_start;
    desc.u_end = u_end;
    desc.v_end = v_end;
    desc.keep_aspect = keep_aspect;
    // With u 0.25..0.75 and v 1..0 the centre is (0.5, 0.5) and the size (0.5, -1): the size keeps
    // the sign of a backwards rectangle.
    desc.uv_centre = {(u_start + u_end) / 2, (v_start + v_end) / 2};
    desc.uv_size = {u_end - u_start, v_end - v_start};
    desc.anchor = {0, 0};
    desc.axis = {1, 0};
    return desc;
}

tmairport_pd_decal_desc tmairport_pd_decal_desc::InitMasked(tmairport_pd_decal_material material,
                                                            tmstring8 mesh_name, double u_start, double u_end,
                                                            double v_start, double v_end, bool keep_aspect,
                                                            bool mask_layout, int32_t priority) {
    // Init takes priority before line_scale, and line_scale is fixed at 0 here; Init leaves
    // mask_layout false, so it is set afterwards.
    tmairport_pd_decal_desc desc = Init(std::move(material), std::move(mesh_name), u_start, u_end, v_start,
                                        v_end, keep_aspect, priority, 0.0);
    desc.mask_layout = mask_layout;
    return desc;
}

tmairport_pd_decal_material MakeDecalMaterial(std::string_view name, std::string_view shader_hint,
                                              std::string_view texture, const vector4_float32& base_color) {
    tmairport_pd_decal_material material;
    material.name = tmstring8::FromView(name);
    material.shader_hint = tmstring8::FromView(shader_hint);
    tmstring16 texture_name = tmstring16::InitFromString8(texture);
    // The suffix is appended before the name becomes the slot's: "tap_gt_00" becomes
    // "tap_gt_00_color".
    texture_name.AppendString8("_color");
    material.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName("diffuse", texture_name, true));
    AppendFloat4(material.uniform_list, "base_color", base_color);
    return material;
}

tm_shader_fixed_uniform& AppendFloat4(tmlist<tm_shader_fixed_uniform>& list, std::string_view name,
                                      const vector4_float32& value) {
    // The uniform is appended first and then filled in place, so the returned reference points
    // into the list.
    tm_shader_fixed_uniform& uniform = *list.AddDefault();
    uniform.uniform_name = tmstring8::FromView(name);
    // The values go in x, y, z, w order, four floats per uniform.
    for (const float v : {value.x, value.y, value.z, value.w}) uniform.value_list.Add(v);
    return uniform;
}
