#pragma once
// Helpers of the airport conversion tests, benchmark and fuzz target: the resource scene as a conversion
// loads it (built in memory), the search for a value of a converted airport that is not finite, and the
// converted airport written as files (each scene part's ".tmb", their ".tgi" text, the ".toc" and the
// ".wad") read back as bytes.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_resources.h"
#include "worlddb/tmworld_airport_detailed_file.h"
#include "xgl/tmxglscene_convert.h"
#include "xgl/tmxglscene_file.h"
#include "xgl/tmxglscene_impexp.h"

namespace convert_test {

// The resource meshes as a conversion loads them; built once, then only read (any thread).
inline const tmxglscene& Resources() {
    static const tmxglscene scene = BuildResourceScene();
    return scene;
}

// Describes the first value of the converted airport that is NaN or infinite: a vertex, matrix or collision
// point of a scene part, a position, direction or other number of the cultivation or the detailed record.
// Empty when every value is finite.
inline std::string FirstNonFinite(const tmairport_pd_scene& scene) {
    std::string where;
    const auto check = [&where](double v, const std::string& what) {
        if (where.empty() && !std::isfinite(v)) where = what;
    };
    const auto check_matrix = [&](const matrix4_float64& m, const std::string& what) {
        for (const double v : m.m) check(v, what + " matrix");
    };
    const std::pair<const tmxglscene*, const char*> parts[] = {
        {&scene.ground, "ground"}, {&scene.objects, "objects"}, {&scene.decals, "decals"}};
    for (const auto& [part, name] : parts) {
        for (uint64_t g = 0; g < part->geometry_list.Count(); ++g) {
            const tmxglgeometry& geometry = part->geometry_list[g];
            const std::string what =
                std::string(name) + " geometry '" + std::string(geometry.name.View()) + "'";
            check_matrix(geometry.matrix, what);
            for (const tmxglpatch& patch : geometry.patch_list) {
                for (const float v : patch.vertices) check(v, what + " vertex");
            }
            for (const vector3_float32& p : geometry.mesh_collision.point_list) {
                check(p.x, what + " collision");
                check(p.y, what + " collision");
                check(p.z, what + " collision");
            }
        }
        for (const tmxglgeometry_virtual& v : part->virtual_geometry_list)
            check_matrix(v.matrix, std::string(name) + " part '" + std::string(v.name.View()) + "'");
        for (const tmxglgeometry_reference& r : part->reference_geometry_list)
            check_matrix(r.matrix, std::string(name) + " reference");
        for (const tmxglmaterial& material : part->material_list) {
            for (const tm_shader_fixed_uniform& uniform : material.uniform_list) {
                for (const float v : uniform.value_list) check(v, std::string(name) + " material uniform");
            }
        }
    }
    const ::cultivation& c = scene.cultivation;
    for (const xref& x : c.xref_list) {
        for (const double v :
             {x.position.x, x.position.y, x.position.z, double(x.direction), double(x.scale_factor)})
            check(v, "cultivation xref");
    }
    for (const plant& p : c.plant_list) {
        for (const double v : {p.position.x, p.position.y, double(p.altitude), double(p.height_range.x),
                               double(p.height_range.y)})
            check(v, "cultivation plant");
    }
    for (const airport_light& a : c.airport_light_list) {
        for (const double v : {a.position.x, a.position.y, a.position.z, a.orientation})
            check(v, "cultivation airport light");
    }
    for (const light& l : c.light_list) {
        for (const double v : {l.position.x, l.position.y, l.position.z, double(l.intensity),
                               double(l.color.x), double(l.color.y), double(l.color.z)})
            check(v, "cultivation light");
    }
    const tmworld_airport_detailed& d = scene.detailed;
    for (const double v :
         {d.position.x, d.position.y, d.tower_position.x, d.tower_position.y, double(d.elevation)})
        check(v, "detailed record");
    for (const tmworld_airport_detailed_rwy_pair& pair : d.runway_pairs) {
        check(pair.width, "detailed runway");
        for (const tmworld_airport_detailed_rwy& end : pair.runway_pair) {
            for (const double v :
                 {end.endpoint.x, end.endpoint.y, end.threshold.x, end.threshold.y, end.elevation})
                check(v, "detailed runway");
        }
    }
    for (const tmworld_airport_detailed_helipad& h : d.helipads) {
        for (const double v : {h.position.x, h.position.y, h.radius, h.direction, h.height})
            check(v, "detailed helipad");
    }
    for (const tmworld_airport_detailed_glider_winch& w : d.glider_winches) {
        for (const double v : {w.position.x, w.position.y, w.winch.x, w.winch.y, w.spacing})
            check(v, "detailed winch");
    }
    for (const tmworld_airport_detailed_glider_aerotow& a : d.glider_aerotows) {
        for (const double v : {a.position.x, a.position.y, a.direction}) check(v, "detailed aerotow");
        for (const vector2_float64& p : a.waypoints) {
            check(p.x, "detailed aerotow waypoint");
            check(p.y, "detailed aerotow waypoint");
        }
    }
    for (const tmworld_airport_detailed_parking_position& p : d.parking_positions) {
        for (const double v : {p.position.x, p.position.y, p.direction, p.size}) check(v, "detailed parking");
    }
    return where;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The files of a converted airport, as bytes.
struct airport_files {
    std::string tmb[3];  // ground, objects, decals
    std::string tgi[3];  // their interchange text
    std::string toc;
    std::string wad;
    bool operator==(const airport_files&) const = default;
};

// Writes the airport's files into folder (which must exist) and reads them back: compressed as the converter
// writes them, or with compressed unset the same records uncompressed (the binary ".tmb" and ".toc", the
// ".wad" as text), which are quicker and show every byte of the records. The cultivation drops its entries
// that are not finite first.
inline airport_files SaveConvertedAirport(tmairport_pd_scene& scene, const std::filesystem::path& folder,
                                          bool compressed = true) {
    airport_files files;
    const auto file = [&folder](const std::string& name) {
        return tmfilename::InitFromString8((folder / name).string());
    };
    tmxglscene* parts[] = {&scene.ground, &scene.objects, &scene.decals};
    const char* names[] = {"ground", "objects", "decals"};
    for (int i = 0; i < 3; ++i) {
        const std::string tmb = std::string(names[i]) + ".tmb";
        const std::string tgi = std::string(names[i]) + ".tgi.txt";
        SaveScene(file(tmb), *parts[i], compressed, false);
        tmxglscene_impexp impexp = ConvertSceneToImpexp(*parts[i]);
        SaveGeometryImpexp(impexp, tmfilename(), file(tgi));
        files.tmb[i] = ReadBytes(folder / tmb);
        files.tgi[i] = ReadBytes(folder / tgi);
    }
    SaveCultivation(scene.cultivation, file("airport.toc"), false, compressed ? 1 : 0, 3);
    SaveAirportDetailed(scene.detailed, file("airport.wad"), !compressed);
    files.toc = ReadBytes(folder / "airport.toc");
    files.wad = ReadBytes(folder / "airport.wad");
    return files;
}

}  // namespace convert_test
