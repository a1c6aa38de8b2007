// Writes the model, animation and image files of examples/sample_airport/, everything there but the
// hand-written placement file sample.tap:
//
//   make_sample_airport <output folder>
//
// Models are in model metres (x east, y north, z up) about the model's origin, in text form:
//   - sample_hangar.tgi, the custom object model: a 30 m x 20 m hangar, 8 m high, with
//     - "hangar": walls and roof, two materials textured by sample_hangar_wall and sample_hangar_roof;
//     - "hangar__collision": a plain box a little larger, the premade collision mesh of "hangar";
//     - the virtual geometries "plant_type_oak_tbig_s01200" (an oak of 12 m beside the hangar) and
//       "light_red_flash1_dummy" (a red flashing light on the roof's north-east corner);
//   - beacon.tgi, the animated object's model: "beacon_housing", a grey box 0.8 m high, and "beacon_lamp",
//     an amber box on top of it, both coloured by a "base_color" uniform (values that float32 holds
//     exactly, so the text form reads as written);
//   - beacon.tma, its animation: "beacon_lamp" turns once about the vertical axis in 4 seconds, a key
//     frame every quarter turn.
// Images (24-bit BMP, 64 x 64, the textures the airport's conversion makes of them):
//   - sample_hangar_wall.bmp: grey-blue corrugated sheet, ribs every 8 texels;
//   - sample_hangar_roof.bmp: red-brown panels with a dark seam every 16 texels.
// The output depends on nothing but this program: the same bytes on every run.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "foundation/tmbyteorder.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmvector.h"
#include "xgl/tmxgl_animation.h"
#include "xgl/tmxglscene_impexp.h"

namespace {

tmstring16 Text16(std::string_view text) {
    return tmstring16::InitFromString8(text);
}

// Position (slot 0), normal (slot 1) and texture coordinates (slot 2): 8 values a vertex.
tmxglpatch_impexp NewPatch(tmxglmaterial_impexp* material, int32 material_id) {
    tmxglpatch_impexp patch;
    patch.material = material;
    patch.material_id = material_id;
    patch.vertex_format_size = 8;
    for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    const int32 sizes[3] = {3, 3, 2};
    for (int s = 0, offset = 0; s < 3; offset += sizes[s], ++s) {
        patch.vertex_attrib_size[s] = sizes[s];
        patch.vertex_attrib_offset[s] = offset;
    }
    return patch;
}

// A quad a, b, c, d (counterclockwise seen from outside) with the face normal; the texture repeats every
// 4 m along a-b and b-c.
void AddQuad(tmxglpatch_impexp& patch, const vector3_float64& a, const vector3_float64& b,
             const vector3_float64& c, const vector3_float64& d, const vector3_float64& normal) {
    const double u = Length(b - a) / 4.0;
    const double v = Length(c - b) / 4.0;
    const vector3_float64 corners[4] = {a, b, c, d};
    const double uv[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    const uint32 first = patch.num_vertices;
    for (int k = 0; k < 4; ++k) {
        const double values[8] = {corners[k].x, corners[k].y, corners[k].z, normal.x,
                                  normal.y,     normal.z,     uv[k][0],     uv[k][1]};
        for (const double value : values) patch.vertex_list.Add(value);
    }
    for (const uint32 index : {0u, 1u, 2u, 0u, 2u, 3u}) patch.index_list.Add(first + index);
    patch.num_vertices += 4;
    patch.num_faces += 2;
}

// The four walls of the box [x0, x1] x [y0, y1] x [0, h].
void AddWalls(tmxglpatch_impexp& patch, double x0, double y0, double x1, double y1, double h) {
    AddQuad(patch, {x0, y0, 0}, {x1, y0, 0}, {x1, y0, h}, {x0, y0, h}, {0, -1, 0});
    AddQuad(patch, {x1, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x1, y0, h}, {1, 0, 0});
    AddQuad(patch, {x1, y1, 0}, {x0, y1, 0}, {x0, y1, h}, {x1, y1, h}, {0, 1, 0});
    AddQuad(patch, {x0, y1, 0}, {x0, y0, 0}, {x0, y0, h}, {x0, y1, h}, {-1, 0, 0});
}

void AddRoof(tmxglpatch_impexp& patch, double x0, double y0, double x1, double y1, double h) {
    AddQuad(patch, {x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}, {0, 0, 1});
}

// The box [x0, x1] x [y0, y1] x [0, h] without its floor.
void AddBox(tmxglpatch_impexp& patch, double x0, double y0, double x1, double y1, double h) {
    AddWalls(patch, x0, y0, x1, y1, h);
    AddRoof(patch, x0, y0, x1, y1, h);
}

tmxglscene_impexp SampleHangar() {
    tmxglscene_impexp model;
    tmxglmaterial_impexp* wall = model.material_list.Emplace(Text16("hangar_wall"));
    tmxglmaterial_impexp* roof = model.material_list.Emplace(Text16("hangar_roof"));
    for (auto [material, texture] :
         {std::pair{wall, "sample_hangar_wall"}, std::pair{roof, "sample_hangar_roof"}}) {
        tm_tmtexture_index_pair_impexp& entry = *material->texture_list.AddDefault();
        entry.channel = Text16("diffuse");
        entry.name = Text16(texture);
        entry.repeat_s = true;
        entry.repeat_t = true;
    }

    tmxglgeometry_impexp& hangar = *model.geometry_list.AddDefault();
    hangar.id = 0;
    hangar.name = Text16("hangar");
    tmxglpatch_impexp walls = NewPatch(wall, 0);
    AddWalls(walls, -15, -10, 15, 10, 8);
    tmxglpatch_impexp top = NewPatch(roof, 1);
    AddRoof(top, -15, -10, 15, 10, 8);
    hangar.patch_list.Add(std::move(walls));
    hangar.patch_list.Add(std::move(top));

    tmxglgeometry_impexp& collision = *model.geometry_list.AddDefault();
    collision.id = 1;
    collision.name = Text16("hangar__collision");
    tmxglpatch_impexp box = NewPatch(wall, 0);
    AddBox(box, -15.5, -10.5, 15.5, 10.5, 8.5);
    collision.patch_list.Add(std::move(box));

    const std::pair<std::string_view, vector3_float64> dummies[] = {
        {"plant_type_oak_tbig_s01200", {-22, 16, 0}},
        {"light_red_flash1_dummy", {15, 10, 8.5}},
    };
    for (const auto& [name, at] : dummies) {
        tmxglgeometry_virtual_impexp& dummy = *model.virtual_geometry_list.AddDefault();
        dummy.name = Text16(name);
        dummy.matrix.m[12] = at.x;
        dummy.matrix.m[13] = at.y;
        dummy.matrix.m[14] = at.z;
    }
    return model;
}

// The beacon's lamp turns about its own origin, which its matrix lifts onto the housing.
constexpr double kBeaconHousingHeight = 0.8;
constexpr double kBeaconTurnSeconds = 4;

tmxglscene_impexp Beacon() {
    tmxglscene_impexp model;
    const std::pair<std::string_view, vector4_float32> colours[] = {
        {"beacon_housing", {0.5f, 0.5625f, 0.625f, 1}},
        {"beacon_lamp", {1, 0.875f, 0.25f, 1}},
    };
    tmxglmaterial_impexp* materials[2] = {};
    for (int m = 0; m < 2; ++m) {
        const auto& [name, colour] = colours[m];
        tmxglmaterial_impexp* material = materials[m] = model.material_list.Emplace(Text16(name));
        tm_shader_fixed_uniform_impexp& uniform = *material->uniform_list.AddDefault();
        uniform.uniform_name = Text16("base_color");
        for (const float32 value : {colour.x, colour.y, colour.z, colour.w}) uniform.value_list.Add(value);
    }

    tmxglgeometry_impexp& housing = *model.geometry_list.AddDefault();
    housing.id = 0;
    housing.name = Text16("beacon_housing");
    tmxglpatch_impexp housing_box = NewPatch(materials[0], 0);
    AddBox(housing_box, -0.3, -0.3, 0.3, 0.3, kBeaconHousingHeight);
    housing.patch_list.Add(std::move(housing_box));

    tmxglgeometry_impexp& lamp = *model.geometry_list.AddDefault();
    lamp.id = 1;
    lamp.name = Text16("beacon_lamp");
    lamp.matrix.m[14] = kBeaconHousingHeight;
    tmxglpatch_impexp lamp_box = NewPatch(materials[1], 1);
    AddBox(lamp_box, -0.25, -0.15, 0.25, 0.15, 0.3);
    lamp.patch_list.Add(std::move(lamp_box));
    return model;
}

// One turn of "beacon_lamp" about z: a key frame every quarter turn, the orientation (w first) that of
// the angle turned so far. The values are exact or correctly rounded square roots, the same everywhere.
tmxgl_animation BeaconSpin() {
    tmxgl_animation animation;
    animation.duration = kBeaconTurnSeconds;
    tmxgl_animation_sequence& sequence = *animation.sequence_list.AddDefault();
    sequence.geometry_name = tmstring8::InitFromCString("beacon_lamp");
    const double half = std::sqrt(0.5);
    const double quarter_turns[5][2] = {{1, 0}, {half, half}, {0, 1}, {-half, half}, {-1, 0}};
    for (int k = 0; k < 5; ++k) {
        tmxgl_animation_frame& frame = *sequence.frame_data_list.AddDefault();
        frame.time = kBeaconTurnSeconds * k / 4;
        frame.position = {0, 0, kBeaconHousingHeight};
        frame.orientation.w = quarter_turns[k][0];
        frame.orientation.z = quarter_turns[k][1];
    }
    return animation;
}

struct rgb {
    uint8_t r, g, b;
};

constexpr int kImageSide = 64;

// A 24-bit BMP of kImageSide texels a side, rows bottom-up (as the header's positive height says), each
// texel coloured by texel(x, y) with y counted from the top.
template <typename Texel>
tmbytes Bmp(Texel texel) {
    constexpr uint32_t kHeaderBytes = 14 + 40;
    constexpr uint32_t kPixelBytes = kImageSide * kImageSide * 3;  // rows of 192 bytes need no padding
    tmbytes bytes = tmbytes::InitFill(kHeaderBytes + kPixelBytes, 0);
    uint8_t* p = bytes.Span().data();
    p[0] = 'B';
    p[1] = 'M';
    TmStoreLe32(p + 2, kHeaderBytes + kPixelBytes);
    TmStoreLe32(p + 10, kHeaderBytes);
    uint8_t* info = p + 14;
    TmStoreLe32(info, 40);
    TmStoreLe32(info + 4, kImageSide);
    TmStoreLe32(info + 8, kImageSide);
    info[12] = 1;   // planes
    info[14] = 24;  // bits per pixel; compression 0: none
    TmStoreLe32(info + 20, kPixelBytes);
    uint8_t* pixel = p + kHeaderBytes;
    for (int row = kImageSide - 1; row >= 0; --row) {
        for (int x = 0; x < kImageSide; ++x) {
            const rgb c = texel(x, row);
            *pixel++ = c.b;
            *pixel++ = c.g;
            *pixel++ = c.r;
        }
    }
    return bytes;
}

tmbytes HangarWall() {
    return Bmp([](int x, int) {
        const uint8_t shade = x % 8 < 4 ? 170 : 140;
        return rgb{static_cast<uint8_t>(shade - 10), shade, static_cast<uint8_t>(shade + 12)};
    });
}

tmbytes HangarRoof() {
    return Bmp([](int x, int y) { return x % 16 == 0 || y % 16 == 0 ? rgb{80, 40, 35} : rgb{128, 62, 50}; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_airport <output folder>\n");
        return 2;
    }
    const auto path = [&](std::string_view name) {
        tmfilename file = tmfilename::InitFromString8(argv[1]);
        file.AppendString8("/");
        file.AppendString8(name);
        return file;
    };
    tmxglscene_impexp hangar = SampleHangar();
    tmxglscene_impexp beacon = Beacon();
    const bool written = SaveGeometryImpexp(hangar, tmfilename(), path("sample_hangar.tgi")) &&
                         SaveGeometryImpexp(beacon, tmfilename(), path("beacon.tgi")) &&
                         SaveAnimation(BeaconSpin(), tmfilename(), path("beacon.tma")) &&
                         tmsysfile::WriteFile(path("sample_hangar_wall.bmp"), HangarWall()) &&
                         tmsysfile::WriteFile(path("sample_hangar_roof.bmp"), HangarRoof());
    return written ? 0 : 1;
}
