#pragma once
// Helpers of the custom model tests: interchange models built in code (boxes, single triangles, materials
// with texture names, virtual geometries), saved as ".tgi" files into a scratch folder, and an airport
// export context around an output scene and an airport scene.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "converter/tmairport_pd_custom_models.h"
#include "foundation/tmfilename.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmstring.h"
#include "generation/tmairport_pd_convert_state.h"
#include "tests/converter/converter_test_util.h"
#include "xgl/tmxglscene_impexp.h"

namespace custom_model_test {

inline tmstring8 Text8(std::string_view text) {
    return tmstring8::InitFromCountedText(text.size(), text.data());
}
inline tmstring16 Text16(std::string_view text) {
    return tmstring16::InitFromString8(text);
}
inline std::string Std(const tmstring8& text) {
    return std::string(text.View());
}
inline std::string Std(const tmfilename& path) {
    return std::string(path.ToString8().View());
}

// A row-vector matrix: rotation by angle (radians, counterclockwise about z), then the translation.
inline matrix4_float64 RotateZThenMove(double angle, const vector3_float64& move) {
    matrix4_float64 m;
    const double c = TmCos(angle), s = TmSin(angle);
    m.m[0] = c;
    m.m[1] = s;
    m.m[4] = -s;
    m.m[5] = c;
    m.m[12] = move.x;
    m.m[13] = move.y;
    m.m[14] = move.z;
    return m;
}
inline matrix4_float64 MoveTo(const vector3_float64& move) {
    return RotateZThenMove(0, move);
}

// A vertex layout of the interchange patch: the components of slots 0.. in order (0: slot absent).
inline tmxglpatch_impexp PatchWithLayout(std::initializer_list<int32> sizes, int32 material_id) {
    tmxglpatch_impexp patch;
    patch.material_id = material_id;
    for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    int32 offset = 0;
    int s = 0;
    for (const int32 size : sizes) {
        if (size > 0) {
            patch.vertex_attrib_size[s] = size;
            patch.vertex_attrib_offset[s] = offset;
            offset += size;
        }
        ++s;
    }
    patch.vertex_format_size = offset;
    return patch;
}

// Appends a vertex (its values in layout order) and returns its index.
inline uint32 AddVertex(tmxglpatch_impexp& patch, std::initializer_list<double> values) {
    for (const double v : values) patch.vertex_list.Add(v);
    patch.num_vertices = static_cast<uint32>(patch.vertex_list.Count() / patch.vertex_format_size);
    return patch.num_vertices - 1;
}
inline void AddTriangle(tmxglpatch_impexp& patch, uint32 a, uint32 b, uint32 c) {
    patch.index_list.Add(a);
    patch.index_list.Add(b);
    patch.index_list.Add(c);
    patch.num_faces = static_cast<uint32>(patch.index_list.Count() / 3);
}

// A triangle of position (slot 0), normal (slot 1) and uv (slot 2) over the three corners.
inline tmxglpatch_impexp TrianglePatch(const vector3_float64 (&corners)[3], int32 material_id) {
    tmxglpatch_impexp patch = PatchWithLayout({3, 3, 2}, material_id);
    for (const vector3_float64& p : corners) AddVertex(patch, {p.x, p.y, p.z, 0, 0, 1, p.x, p.y});
    AddTriangle(patch, 0, 1, 2);
    return patch;
}

// A flat square of side `size` at height z, two triangles, position / normal / uv.
inline tmxglpatch_impexp SquarePatch(double size, double z, int32 material_id) {
    tmxglpatch_impexp patch = PatchWithLayout({3, 3, 2}, material_id);
    AddVertex(patch, {0, 0, z, 0, 0, 1, 0, 0});
    AddVertex(patch, {size, 0, z, 0, 0, 1, 1, 0});
    AddVertex(patch, {size, size, z, 0, 0, 1, 1, 1});
    AddVertex(patch, {0, size, z, 0, 0, 1, 0, 1});
    AddTriangle(patch, 0, 1, 2);
    AddTriangle(patch, 0, 2, 3);
    return patch;
}

// A material with a diffuse texture of that name (none for an empty name) and a shader hint.
inline int32 AddMaterial(tmxglscene_impexp& model, std::string_view name, std::string_view texture,
                         std::string_view shader = "") {
    tmxglmaterial_impexp& material = *model.material_list.Emplace(Text16(name));
    material.shader_hint = Text16(shader);
    if (!texture.empty()) {
        tm_tmtexture_index_pair_impexp& entry = *material.texture_list.AddDefault();
        entry.channel = Text16("diffuse");
        entry.name = Text16(texture);
        entry.repeat_s = true;
        entry.repeat_t = true;
    }
    return static_cast<int32>(model.material_list.Count() - 1);
}

inline tmxglgeometry_impexp& AddGeometry(tmxglscene_impexp& model, std::string_view name,
                                         const matrix4_float64& matrix = {}) {
    tmxglgeometry_impexp& geometry = *model.geometry_list.AddDefault();
    geometry.id = static_cast<int32>(model.geometry_list.Count() - 1);
    geometry.name = Text16(name);
    geometry.matrix = matrix;
    return geometry;
}

inline void AddVirtual(tmxglscene_impexp& model, std::string_view name, const vector3_float64& at) {
    tmxglgeometry_virtual_impexp& entry = *model.virtual_geometry_list.AddDefault();
    entry.name = Text16(name);
    entry.matrix = MoveTo(at);
}

// Saves the model in text form as folder/file; patches name their materials by material_id here (the writer
// takes the id from the material pointer, which this sets first).
inline void SaveModel(const converter_test::scratch_folder& folder, const std::string& file,
                      tmxglscene_impexp& model) {
    for (tmxglgeometry_impexp& geometry : model.geometry_list) {
        for (tmxglpatch_impexp& patch : geometry.patch_list)
            patch.material = model.GetMaterial(patch.material_id);
    }
    ASSERT_TRUE(SaveGeometryImpexp(model, tmfilename(), converter_test::Path(folder / file)));
}

inline tm_airport_pd_custom_model Model(std::string_view name, std::string_view type,
                                        std::string_view coordinate_system = "web_mercator",
                                        const vector2_float64& position = {68523.64, 46154.16},
                                        double elevation = 452) {
    tm_airport_pd_custom_model model;
    model.name = Text8(name);
    model.type = Text8(type);
    model.coordinate_system = Text8(coordinate_system);
    model.position = position;
    model.elevation = elevation;
    model.autoheight_override = 1;
    return model;
}

// An airport whose detailed record has its reference point at (lon, lat) degrees, elevation 450 m, and its
// tower far away (no usable tower) unless tower_near is set.
inline void InitAirport(tmairport_pd_scene& scene, double lon, double lat, bool tower_near) {
    constexpr double kRadians = 0.017453292519943295;
    scene.detailed.position = LonLatToWebMercator(lon * kRadians, lat * kRadians);
    scene.detailed.elevation = 450;
    scene.detailed.tower_ecef = tower_near
                                    ? scene.detailed.GetReferencePointEcef() + vector3_float64{300, 0, 0}
                                    : vector3_float64{0, 0, 0};
}

// An output scene, an airport scene and the export context of one airport, reading from the folder.
struct airport_fixture {
    tmxglscene output;
    tmairport_pd_scene scene;
    tmairport_pd_custom_model_context context;

    explicit airport_fixture(const converter_test::scratch_folder& folder, bool tower_near = false) {
        InitAirport(scene, 8.5, 47.4, tower_near);
        context =
            MakeCustomModelContext(output, scene, Text8("xtst"), converter_test::Path(folder / ""), false);
    }
    airport_fixture(const airport_fixture&) = delete;
    airport_fixture& operator=(const airport_fixture&) = delete;
};

}  // namespace custom_model_test
