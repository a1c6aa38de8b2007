// Custom models.
//
// Dummies: ConvertVirtualDummies on 100,000 virtual geometries of a "lonlat" model (plant and light names,
// offsets within 500 m), each placed through the model's converter, read back as longitude and latitude
// and parsed into a plant or light of the cultivation; against GeographicLib's LocalCartesian::Reverse of
// the same offsets alone (its natural input, metres about an origin): the geodesy every dummy needs, so
// naming, placing and parsing the dummies around it may take 3x its time at most.
//
// The road: one model of 200,000 triangles in 1,000 geometries, each with a premade "__collision" geometry
// of 12 triangles, from its ".tgi" file through AddCustomModel (import with weld and strips, collision
// geometries set apart and their meshes moved into their geometries' frames, textured patches kept, tags,
// merge, scenery object); beside it the import alone, to show what the road adds to it.

#include <benchmark/benchmark.h>
#include <GeographicLib/LocalCartesian.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/tm_bench_ratio.h"
#include "bench/tm_bench_scratch.h"
#include "converter/tmairport_pd_custom_models.h"
#include "converter/tmairport_pd_custom_placement.h"
#include "foundation/tmsyslog.h"
#include "xgl/tmxglscene_import.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kDummies = 100000;
// The one origin of both dummy benchmarks: the model's position and the LocalCartesian frame are
// both built from it, so both convert the same offsets about the same point. The model takes {lon,
// lat}, while LocalCartesian takes latitude first.
constexpr double kLon = 8.5, kLat = 47.4, kHeight = 430;
constexpr int kGeometries = 1000;
// Each grid has 11 x 11 = 121 vertices and 10 x 10 x 2 = 200 triangles, so the 1,000 geometries
// give 200,000 triangles.
constexpr int kGridSide = 10;  // 10 x 10 quads: 200 triangles a geometry

// Created once, on the first call; main removes it after the benchmarks have run.
const fs::path& Root() {
    static const fs::path root = TmBenchScratchFolder("custom_models");
    return root;
}

tmstring8 Text8(const std::string& text) {
    return tmstring8::InitFromCountedText(text.size(), text.data());
}

// Built once and shared by both dummy benchmarks. The fixed seed 19 gives the same offsets on
// every run.
const tmlist<tmxglgeometry_virtual>& Dummies() {
    static const tmlist<tmxglgeometry_virtual> dummies = [] {
        const char* names[] = {"plant_type_fir_tspruce_s01500", "plant_type_oak_s2000_tbig",
                               "light_red_flash1_dummy",        "light_c20ff40_intensity50_dummy",
                               "plant_type_palm_virtual",       "light_blue_dummy"};
        // The six names are taken in turn, so dummy 7 gets names[1], the oak.
        std::mt19937_64 random(19);
        std::uniform_real_distribution<double> offset(-500, 500), up(0, 30);
        tmlist<tmxglgeometry_virtual> list;
        // Reserving all 100,000 slots up front keeps the list from regrowing while the dummies are
        // added.
        list.Reserve(kDummies);
        for (size_t i = 0; i < kDummies; ++i) {
            tmxglgeometry_virtual& v = *list.AddDefault();
            v.name = Text8(names[i % std::size(names)]);
            // Elements 12 to 14 of the matrix hold the dummy's offset: x and y within ±500 m,
            // height 0 to 30 m. BM_LocalCartesianReverse reads these same three elements.
            v.matrix.m[12] = offset(random);
            v.matrix.m[13] = offset(random);
            v.matrix.m[14] = up(random);
        }
        return list;
    }();
    return dummies;
}

void BM_ConvertVirtualDummies(benchmark::State& state) {
    tm_airport_pd_custom_model model;
    model.coordinate_system = Text8("lonlat");
    model.position = {kLon, kLat};
    model.elevation = kHeight;
    for (auto _ : state) {
        // The copy of the dummies, the target lists and the context are made outside the timing,
        // so each timed call starts from the same 100,000 dummies.
        state.PauseTiming();
        tmlist<tmxglgeometry_virtual> list = Dummies();
        cultivation target;
        // Reserving room for every dummy as a plant or as a light keeps list growth out of the
        // timed conversion.
        target.plant_list.Reserve(kDummies);
        target.light_list.Reserve(kDummies);
        tmairport_pd_dummy_context context;
        InitDummyContext(context, model, target);
        state.ResumeTiming();
        // DoNotOptimize keeps the result, and ClobberMemory makes the writes into target count, so
        // the conversion cannot be optimized away.
        benchmark::DoNotOptimize(ConvertVirtualDummies(list, context));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDummies));
}

void BM_LocalCartesianReverse(benchmark::State& state) {
    const tmlist<tmxglgeometry_virtual>& dummies = Dummies();
    // Constructor order is latitude, longitude, height, the reverse of model.position.
    const GeographicLib::LocalCartesian frame(kLat, kLon, kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        // Allocated outside the timing, so only Reverse and the store are measured.
        std::vector<vector3_float64> out(kDummies);
        state.ResumeTiming();
        for (size_t i = 0; i < kDummies; ++i) {
            const double* m = dummies[i].matrix.m;
            double lat = 0, lon = 0, h = 0;
            frame.Reverse(m[12], m[13], m[14], lat, lon, h);
            // Stored as longitude, latitude, height, the order the model uses.
            out[i] = {lon, lat, h};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDummies));
}

// The road's model: 1,000 textured grids of 200 triangles, each with a collision box of 12 triangles.
const tmfilename& RoadModelPath() {
    // Written once as a .tgi file under Root() on the first call. The road benchmark and the plain
    // import both read this one file.
    static const tmfilename path = [] {
        fs::create_directories(Root());
        tmxglscene_impexp model;
        tmxglmaterial_impexp* material = model.material_list.Emplace(tmstring16::InitFromString8("concrete"));
        tm_tmtexture_index_pair_impexp& texture = *material->texture_list.AddDefault();
        texture.channel = tmstring16::InitFromString8("diffuse");
        texture.name = tmstring16::InitFromString8("concrete");
        // Each vertex has 8 values: attribute 0 is 3 values at offset 0, attribute 1 is 3 at
        // offset 3, attribute 2 is 2 at offset 6. The vertex loops below fill these with the
        // position, (0, 0, 1) and a pair scaled by 0.1. Every other slot is set to offset -1.
        const auto new_patch = [material] {
            tmxglpatch_impexp patch;
            patch.material = material;
            patch.vertex_format_size = 8;
            for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
            patch.vertex_attrib_size[0] = 3;
            patch.vertex_attrib_offset[0] = 0;
            patch.vertex_attrib_size[1] = 3;
            patch.vertex_attrib_offset[1] = 3;
            patch.vertex_attrib_size[2] = 2;
            patch.vertex_attrib_offset[2] = 6;
            return patch;
        };
        for (int g = 0; g < kGeometries; ++g) {
            const std::string name = "part_" + std::to_string(g);
            tmxglgeometry_impexp& geometry = *model.geometry_list.AddDefault();
            // Grids take the even ids and their collision boxes the odd ones, so all 2,000 ids
            // differ.
            geometry.id = 2 * g;
            geometry.name = tmstring16::InitFromString8(name);
            // Geometries are laid out in rows of 40, 12 m apart, leaving 2 m between the 10 m
            // grids. For example, g = 41 sits at (12, 12).
            geometry.matrix.m[12] = (g % 40) * 12.0;
            geometry.matrix.m[13] = (g / 40) * 12.0;
            tmxglpatch_impexp grid = new_patch();
            for (int y = 0; y <= kGridSide; ++y) {
                for (int x = 0; x <= kGridSide; ++x) {
                    // A gentle bump, so that no two triangles are coplanar neighbours only.
                    const double z = 0.05 * ((x * 7 + y * 3) % 5);
                    for (const double v : {double(x), double(y), z, 0.0, 0.0, 1.0, x * 0.1, y * 0.1})
                        grid.vertex_list.Add(v);
                }
            }
            for (int y = 0; y < kGridSide; ++y) {
                for (int x = 0; x < kGridSide; ++x) {
                    // a is the quad's corner, b the next vertex in the row, c the vertex above a
                    // and d the one above b. For y = 0, x = 0 this gives 0, 1, 11, 12, split into
                    // the triangles a-b-d and a-d-c.
                    const uint32 a = y * (kGridSide + 1) + x, b = a + 1, c = a + kGridSide + 1, d = c + 1;
                    for (const uint32 index : {a, b, d, a, d, c}) grid.index_list.Add(index);
                }
            }
            grid.num_vertices = (kGridSide + 1) * (kGridSide + 1);
            grid.num_faces = 2 * kGridSide * kGridSide;
            geometry.patch_list.Add(std::move(grid));

            // The model's "__collision" geometry for this part. It copies the part's matrix, so
            // the box sits where its grid sits.
            tmxglgeometry_impexp& collision = *model.geometry_list.AddDefault();
            collision.id = 2 * g + 1;
            collision.name = tmstring16::InitFromString8(name + "__collision");
            collision.matrix = geometry.matrix;
            tmxglpatch_impexp box = new_patch();
            for (int k = 0; k < 8; ++k) {
                // Bits 0, 1 and 2 of k choose x, y and z. For example, k = 5 gives the corner (10,
                // 0, 3) of a 10 x 10 x 3 box.
                const double x = (k & 1) ? 10 : 0, y = (k & 2) ? 10 : 0, z = (k & 4) ? 3 : 0;
                for (const double v : {x, y, z, 0.0, 0.0, 1.0, 0.0, 0.0}) box.vertex_list.Add(v);
            }
            // Two triangles for each of the box's six sides, making the 12 faces.
            const uint32 faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                      2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
            for (const uint32 index : faces) box.index_list.Add(index);
            box.num_vertices = 8;
            box.num_faces = 12;
            collision.patch_list.Add(std::move(box));
        }
        const tmfilename file = tmfilename::InitFromString8((Root() / "plant_site.tgi").string());
        SaveGeometryImpexp(model, file, tmfilename());
        return file;
    }();
    return path;
}

void BM_CustomModelRoad(benchmark::State& state) {
    // Building the file before the loop keeps its creation out of the measurement.
    RoadModelPath();
    tm_airport_pd_custom_model model;
    model.name = Text8("plant_site");
    model.coordinate_system = Text8("lonlat");
    model.position = {kLon, kLat};
    model.elevation = kHeight;
    uint64 triangles = 0;
    for (auto _ : state) {
        // A fresh output scene and context for each iteration, made outside the timing, so
        // AddCustomModel always adds to an empty scene.
        state.PauseTiming();
        tmxglscene output;
        tmairport_pd_scene scene;
        tmairport_pd_custom_model_context context = MakeCustomModelContext(
            output, scene, Text8("bench"), tmfilename::InitFromString8(Root().string() + "/"), false);
        state.ResumeTiming();
        if (!AddCustomModel(context, model)) state.SkipWithError("the model did not load");
        // Counting the collision triangles is untimed. Each iteration resets the count, so the
        // counter reports the last iteration's total.
        state.PauseTiming();
        triangles = 0;
        for (uint64 g = 0; g < output.geometry_list.Count(); ++g) {
            // face_indices_list holds three indices per triangle.
            triangles += output.geometry_list[g].mesh_collision.face_indices_list.Count() / 3;
        }
        state.ResumeTiming();
    }
    state.counters["collision_triangles"] = static_cast<double>(triangles);
}

void BM_ImportGeometryAlone(benchmark::State& state) {
    const tmfilename& path = RoadModelPath();
    for (auto _ : state) {
        tmxglscene scene;
        if (!ImportGeometry(path, scene, true, false)) state.SkipWithError("the model did not load");
        benchmark::DoNotOptimize(scene.geometry_list.Count());
    }
}

BENCHMARK(BM_ConvertVirtualDummies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalCartesianReverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomModelRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGeometryAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The converter's log lines go nowhere, so they don't mix with the benchmark output.
    tmsyslog::SetFilePath("/dev/null");
    // Each pair names a benchmark and the baseline it is reported against: the dummies against the
    // bare geodesy, and the road against the import alone.
    const int result = TmBenchRunWithRatios(argc, argv,
                                            {{"BM_ConvertVirtualDummies", "BM_LocalCartesianReverse"},
                                             {"BM_CustomModelRoad", "BM_ImportGeometryAlone"}});
    // The scratch folder and the road's model file are removed once every benchmark has run.
    fs::remove_all(Root());
    return result;
}
