#pragma once
// The premodelled runway decals as the resource scene holds them after loading (geometry names lower case,
// without their file suffix), made here in memory for the decal meshing tests and benchmark:
//
//   "rwy_identifier_decal_" + 0-9, c, h, l, r, t, aimpoint, arrowhead, arrowshaft, centerstripe, piano,
//   tdzone, each also with "_contrast": 42 geometries of one patch each
//
// Each is a flat grid at z = 0 spanning its DecalElementSize (x across, y along), centred on the origin,
// with cells of at most 10 m, normals +z, vertices row by row (x running fastest) and triangles
// counter-clockwise seen from +z. Slot 4 maps the texture rectangle of the marking's descriptor so that the
// mesh looks as the same decal drawn flat: u = us + (x/sx + 1/2)(ue - us), stored v = 1 - (vs + (y/sy +
// 1/2)(ve - vs)) (the meshing flips v). Slot 5 repeats slot 4. Material "decal_01", shader "terrain_decal",
// "diffuse" "tap_rwy_decal_variant_02_color" ("_03_color" for contrast), repeating, no uniforms.

#include <cmath>
#include <string>
#include <string_view>

#include "generation/tmairport_pd_runway_markings.h"
#include "xgl/tmxglmesh_data.h"
#include "xgl/tmxglscene.h"

namespace decal_test {

// The descriptor whose texture rectangle the premodelled mesh of suffix shows (suffix without the prefix
// and without "_contrast").
inline tmairport_pd_decal_desc ResourceDecalDesc(std::string_view suffix, bool contrast) {
    if (suffix.size() == 1 && suffix[0] >= '0' && suffix[0] <= '9')
        return MakeDigitDecal(suffix[0], contrast).desc;
    struct row {
        std::string_view suffix;
        int32_t type;
    };
    static constexpr row kRows[] = {
        {"c", kTmMarkingLetterC},
        {"h", kTmMarkingLetterH},
        {"l", kTmMarkingLetterL},
        {"r", kTmMarkingLetterR},
        {"t", kTmMarkingLetterT},
        {"aimpoint", kTmMarkingAimingPoint},
        {"arrowhead", kTmMarkingArrowhead},
        {"arrowshaft", kTmMarkingArrowShaft},
        {"centerstripe", kTmMarkingCentreStripe},
        {"piano", kTmMarkingThresholdStripe},
        {"tdzone", kTmMarkingTouchdownZone},
    };
    for (const row& r : kRows) {
        if (r.suffix == suffix) return MakeMarkingDecal(r.type, contrast);
    }
    return {};
}

// The mesh input of one premodelled decal mesh named as its descriptor names it.
inline tmxglmesh_data ResourceDecalMesh(const tmairport_pd_decal_desc& desc, bool contrast) {
    const vector2_float64 size = DecalElementSize(desc.mesh_name.View());
    const int columns = std::max(1, static_cast<int>(std::ceil(size.x / 10)));
    const int rows = std::max(1, static_cast<int>(std::ceil(size.y / 10)));
    tmxglvertex_format format;
    const uint32_t words[] = {0x30500, 0xc030501, 0x18020504, 0x20020505};
    for (int i = 0; i < 4; ++i) format.words[i] = words[i];
    format.count = 4;
    format.Update();

    tmlist<float32> vertices;
    for (int j = 0; j <= rows; ++j) {
        const double y = size.y * (static_cast<double>(j) / rows - 0.5);
        for (int i = 0; i <= columns; ++i) {
            const double x = size.x * (static_cast<double>(i) / columns - 0.5);
            const double u = desc.u_start + (x / size.x + 0.5) * (desc.u_end - desc.u_start);
            const double v = 1 - (desc.v_start + (y / size.y + 0.5) * (desc.v_end - desc.v_start));
            for (const double value : {x, y, 0.0, 0.0, 0.0, 1.0, u, v, u, v})
                vertices.Add(static_cast<float>(value));
        }
    }
    tmlist<uint32> indices;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const uint32_t a = static_cast<uint32_t>(j * (columns + 1) + i);
            const uint32_t b = a + 1;
            const uint32_t c = b + static_cast<uint32_t>(columns + 1);
            const uint32_t d = a + static_cast<uint32_t>(columns + 1);
            for (const uint32_t k : {a, b, c, a, c, d}) indices.Add(k);
        }
    }
    tmxglmesh_data input = tmxglmesh_data::InitMove(desc.mesh_name, tmstring8::InitFromCString("decal_01"),
                                                    tmstring8::InitFromCString("terrain_decal"), format,
                                                    std::move(vertices), std::move(indices), false);
    input.textures.Add(tm_tmtexture_index_pair::InitByIndexName(
        "diffuse",
        tmstring16::InitFromString8(contrast ? "tap_rwy_decal_variant_03_color"
                                             : "tap_rwy_decal_variant_02_color"),
        true));
    return input;
}

// The 42 premodelled runway decals in one scene.
inline tmxglscene RunwayIdentifierScene() {
    static constexpr std::string_view kSuffixes[] = {"0",
                                                     "1",
                                                     "2",
                                                     "3",
                                                     "4",
                                                     "5",
                                                     "6",
                                                     "7",
                                                     "8",
                                                     "9",
                                                     "c",
                                                     "h",
                                                     "l",
                                                     "r",
                                                     "t",
                                                     "aimpoint",
                                                     "arrowhead",
                                                     "arrowshaft",
                                                     "centerstripe",
                                                     "piano",
                                                     "tdzone"};
    tmxglscene scene;
    for (const bool contrast : {false, true}) {
        for (const std::string_view suffix : kSuffixes) {
            const tmairport_pd_decal_desc desc = ResourceDecalDesc(suffix, contrast);
            tmlist<tmxglmesh_data> inputs;
            inputs.Add(ResourceDecalMesh(desc, contrast));
            scene.AddGeometry(desc.mesh_name, matrix4_float64::Identity(), inputs, false);
        }
    }
    return scene;
}

}  // namespace decal_test
