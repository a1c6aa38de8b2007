// Writes examples/sample_airport/sample_hangar.tgi, the sample airport's custom object model, in text form:
//
//   make_sample_hangar <output path>
//
// A 30 m x 20 m hangar, 8 m high, in model metres (x east, y north, z up) about the model's origin, with
//   - "hangar": walls and roof, two textured materials;
//   - "hangar__collision": a plain box a little larger, the premade collision mesh of "hangar";
//   - the virtual geometries "plant_type_oak_tbig_s01200" (an oak of 12 m beside the hangar) and
//     "light_red_flash1_dummy" (a red flashing light on the roof's north-east corner).
// The output depends on nothing but this program: the same bytes on every run.

#include <cstdio>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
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
    AddWalls(box, -15.5, -10.5, 15.5, 10.5, 8.5);
    AddRoof(box, -15.5, -10.5, 15.5, 10.5, 8.5);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_hangar <output path>\n");
        return 2;
    }
    tmxglscene_impexp model = SampleHangar();
    return SaveGeometryImpexp(model, tmfilename(), tmfilename::InitFromString8(argv[1])) ? 0 : 1;
}
