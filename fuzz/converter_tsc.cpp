// Scenes from untrusted scenery place bytes (any form the loader recognises), converted by ConvertTSC in a
// small fixed scene folder: "fuzz_rwy.tgi", a premade ground (an apron ring around a hole, a runway strip),
// and "hangar_big_v2.tgi", a model with light, plant, airport light and taxiway light dummies. Seeds name
// them as static objects; an odd input length asks for the forced ground.
//
// Invariants checked for every place that loads:
// - every number of the placement record is finite and every TAP lon/lat point lies in [-360, 360] x
//   [-180, 180] degrees (the placement loader's own check agrees);
// - the detailed record holds only finite numbers;
// - tarmacs appear only with the forced ground, each a closed outline of at least four points;
// - every model file name to be written passes the file layer's safe join and ends with ".tgi".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include <unistd.h>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmsimulator_scenery_place_file.h"
#include "airportdata_checks.h"
#include "converter/tmairport_pd_tsc_convert.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "xgl/tmxglscene_impexp.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

tmfilename g_scene_folder;
std::filesystem::path g_scene_path;

void RemoveSceneFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_scene_path, ignored);
}

tmxglpatch_impexp& AddPatch(tmxglgeometry_impexp& geometry, tmxglmaterial_impexp& material) {
    tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
    patch.material = &material;
    patch.vertex_format_size = 8;
    const int32 sizes[8] = {3, 3, 2, 0, 0, 0, 0, 0};
    const int32 offsets[8] = {0, 3, 6, -1, -1, -1, -1, -1};
    for (int s = 0; s < 8; ++s) {
        patch.vertex_attrib_size[s] = sizes[s];
        patch.vertex_attrib_offset[s] = offsets[s];
    }
    return patch;
}

void AddVertex(tmxglpatch_impexp& patch, double x, double y) {
    for (const double v : {x, y, 0.0, 0.0, 0.0, 1.0, x * 0.1, y * 0.1}) patch.vertex_list.Add(v);
    ++patch.num_vertices;
}

void AddTriangle(tmxglpatch_impexp& patch, uint32 a, uint32 b, uint32 c) {
    for (const uint32 i : {a, b, c}) patch.index_list.Add(i);
    ++patch.num_faces;
}

tmxglmaterial_impexp& AddMaterial(tmxglscene_impexp& model, const char* name, const char* texture) {
    tmxglmaterial_impexp& material = *model.material_list.Emplace(tmstring16::InitFromCString(name));
    tm_tmtexture_index_pair_impexp& entry = *material.texture_list.AddDefault();
    entry.channel = tmstring16::InitFromCString("diffuse");
    entry.name = tmstring16::InitFromCString(texture);
    return material;
}

void SaveGround(const tmfilename& path) {
    tmxglscene_impexp model;
    tmxglmaterial_impexp& apron = AddMaterial(model, "apron", "asphalt_runway__typeconcrete__brightness07");
    tmxglmaterial_impexp& runway = AddMaterial(model, "terrain_rwy_t1g0r0d0d0", "runway");
    tmxglgeometry_impexp& ground = *model.geometry_list.AddDefault();
    ground.name = tmstring16::InitFromCString("ground");
    tmxglpatch_impexp& ring = AddPatch(ground, apron);
    const double outer[4][2] = {{-100, 40}, {100, 40}, {100, 200}, {-100, 200}};
    const double inner[4][2] = {{-20, 100}, {20, 100}, {20, 140}, {-20, 140}};
    for (const auto& p : outer) AddVertex(ring, p[0], p[1]);
    for (const auto& p : inner) AddVertex(ring, p[0], p[1]);
    for (uint32 i = 0; i < 4; ++i) {
        const uint32 j = (i + 1) % 4;
        AddTriangle(ring, i, j, 4 + j);
        AddTriangle(ring, i, 4 + j, 4 + i);
    }
    tmxglpatch_impexp& strip = AddPatch(ground, runway);
    const double quad[4][2] = {{-430, -15}, {430, -15}, {430, 15}, {-430, 15}};
    for (const auto& p : quad) AddVertex(strip, p[0], p[1]);
    AddTriangle(strip, 0, 1, 2);
    AddTriangle(strip, 0, 2, 3);
    SaveGeometryImpexp(model, tmfilename(), path);
}

void SaveHangar(const tmfilename& path) {
    tmxglscene_impexp model;
    tmxglmaterial_impexp& walls = AddMaterial(model, "walls", "hangar");
    tmxglgeometry_impexp& body = *model.geometry_list.AddDefault();
    body.name = tmstring16::InitFromCString("body");
    tmxglpatch_impexp& patch = AddPatch(body, walls);
    for (const auto& p : {std::pair{0.0, 0.0}, {20.0, 0.0}, {20.0, 20.0}, {0.0, 20.0}}) {
        AddVertex(patch, p.first, p.second);
    }
    AddTriangle(patch, 0, 1, 2);
    AddTriangle(patch, 0, 2, 3);
    const char* dummies[] = {"Light_Red_Dummy_VIRTUAL",      "light_blue_dummy_virtual",
                             "al_runway_edge_light_virtual", "taxilight",
                             "cateringtruck01part_virtual",  "tree_oak_10_20_virtual"};
    double x = 0;
    for (const char* name : dummies) {
        tmxglgeometry_virtual_impexp& entry = *model.virtual_geometry_list.AddDefault();
        entry.name = tmstring16::InitFromCString(name);
        entry.matrix.m[12] = x += 7;
        entry.matrix.m[13] = 3;
        entry.matrix.m[14] = 1;
    }
    SaveGeometryImpexp(model, tmfilename(), path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");
    g_scene_path = std::filesystem::temp_directory_path() / ("tm_fuzz_tsc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_scene_path);
    std::atexit(RemoveSceneFolder);
    g_scene_folder = tmfilename::InitFromString8(g_scene_path.string() + "/");
    SaveGround(g_scene_folder.ConcatLiteral("fuzz_rwy.tgi"));
    SaveHangar(g_scene_folder.ConcatLiteral("hangar_big_v2.tgi"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tmstring16 stem = tmstring16::InitFromCString("fuzz");
    tmsimulator_scenery_place place;
    if (!LoadSceneryPlaceFromMemory(std::span<const uint8_t>(data, size), stem, place)) return 0;
    place.ToRadians();
    const bool forced = size % 2 == 1;
    tmairport_pd_tsc_result result;
    ConvertTSC(result, g_scene_folder, stem, place, kTscDeprecatedModelNames, forced);

    tm_airport_pd& airport = result.airport;
    Check(TmFuzzAllFinite(*tm_airport_pd::GetTypeDesc(), &airport));
    Check(TmFuzzAllFinite(*tmworld_airport_detailed::GetTypeDesc(), &result.detailed));
    Check(CheckAirportPdValues(airport));
    // Beside the loader's check, by the fuzz targets' own reading of the ranges.
    Check(TmFuzzLonLatInRange(airport.tower_position, 1) && TmFuzzLonLatInRange(airport.model_center, 1));
    for (const tm_airport_pd_rwy_pair& pair : airport.runway_pairs) {
        for (const tm_airport_pd_rwy& end : pair.runway_pair) Check(TmFuzzLonLatInRange(end.threshold, 1));
    }
    for (const tm_airport_pd_boundary& boundary : airport.boundaries) {
        Check(TmFuzzLonLatInRange(boundary.points, 1));
    }
    Check(forced || airport.tarmacs.IsEmpty());
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
        Check(TmFuzzLonLatInRange(tarmac.points, 1));
        Check(tarmac.points.Count() >= 4);
        Check(tarmac.points[0].x == tarmac.points.Last().x && tarmac.points[0].y == tarmac.points.Last().y);
    }
    for (const tm_airport_pd_airportlight& light : airport.airport_lights) {
        Check(TmFuzzLonLatInRange(light.position, 1));
    }
    for (const tm_airport_pd_plant& plant : airport.plants) Check(TmFuzzLonLatInRange(plant.position, 1));
    for (const tmairport_pd_tsc_geometry& geometry : result.geometries) {
        tmfilename path;
        Check(tmsysfile::UnsafeNameReason(geometry.name.View()) == nullptr);
        Check(tmsysfile::JoinSafe(g_scene_folder, geometry.name.View(), path));
        Check(geometry.name.EndsWithName(".tgi"));
    }
    return 0;
}
