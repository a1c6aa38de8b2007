// Whole airport conversions: the sample airport, LSGY and NFFN (../shared/airports from the project root when
// it is there, else the copies in tests/data/airportdata) converted from their files by ConvertAirport, with
// the resource meshes loaded from a resource folder as the program does, on one thread:
// - seconds per airport, and after the runs each stage's share of the conversion time;
// - the ground stage (BuildGroundMesh on the airport's ground outlines) beside a bare CGAL refinement of the
//   same ground shapes: each shape's outline alone as a constrained Delaunay triangulation, refined with its
//   own edge-length and angle bounds (runway lattices by edge length and 1 degree), the least a mesher
//   pays for the same outlines without resolving where they overlap; the ratio is printed;
// - the log: the lines one conversion writes and the cost of one such line (written and flushed to a file
//   under the log's lock), alone and with eight threads logging at once, from which the share of a
//   conversion's time that goes to logging is printed.
//
// The bare refinement is the least any mesher of these outlines pays, so the ground stage, which also
// resolves their overlaps, should stay within 1.5 times it; NFFN, a large airport, should convert in under a
// second on one core.

#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_ground_mesh.h"
#include "generation/tmairport_pd_resources.h"
#include "planar/tmtriangulation.h"
#include "tm_bench_ratio.h"

namespace {

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using vertex_base = CGAL::Delaunay_mesh_vertex_base_2<kernel>;
using face_base = CGAL::Delaunay_mesh_face_base_2<kernel>;
using tds = CGAL::Triangulation_data_structure_2<vertex_base, face_base>;
using cdt = CGAL::Constrained_Delaunay_triangulation_2<kernel, tds, CGAL::Exact_predicates_tag>;
using criteria = CGAL::Delaunay_mesh_size_criteria_2<cdt>;

constexpr double kPi = 3.14159265358979323846;

struct airport {
    const char* name;
    std::string path;
    tmairport_pd_convert_state ground;     // the ground sources, ready for BuildGroundMesh
    tmlist<tmtriangulation_shape> shapes;  // the shapes BuildGroundMesh hands to the triangulation
    tmairport_pd_convert_profile profile;  // summed over the timed conversions
    uint64_t conversions = 0;
    uint64_t log_lines = 0;  // of one conversion
};

std::string AirportPath(const char* name) {
    const std::string shared =
        std::string(TM_SOURCE_DIR) + "/../shared/airports/" + name + "/" + name + ".tap";
    if (std::filesystem::exists(shared)) return shared;
    return std::string(TM_SOURCE_DIR) + "/tests/data/airportdata/" + name + ".tap";
}

std::filesystem::path Scratch() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("tm_bench_convert_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

const tmfilename& ResourceFolder() {
    static const tmfilename folder = [] {
        tmfilename f = tmfilename::InitFromString8((Scratch() / "resources").string());
        f.AppendString8("/");
        if (!SaveResourceMeshes(f)) std::fprintf(stderr, "the resource meshes could not be written\n");
        return f;
    }();
    return folder;
}

std::vector<std::unique_ptr<airport>>& Airports() {
    static std::vector<std::unique_ptr<airport>> list = [] {
        std::vector<std::unique_ptr<airport>> a;
        const std::pair<const char*, std::string> inputs[] = {
            {"sample", std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap"},
            {"lsgy", AirportPath("lsgy")},
            {"nffn", AirportPath("nffn")}};
        for (const auto& [name, path] : inputs) {
            auto entry = std::make_unique<airport>();
            entry->name = name;
            entry->path = path;
            // The log lines of one conversion.
            const std::filesystem::path log = Scratch() / (std::string(name) + ".log");
            tmsyslog::SetFilePath(log.string());
            {
                tmairport_pd_convert_state state;
                tmairport_pd_scene scene;
                if (!ConvertAirport(state, tmstring16::InitFromCString(name),
                                    tmfilename::InitFromString8(path), tmairport_pd_convert_settings{},
                                    ResourceFolder(), scene))
                    std::fprintf(stderr, "cannot convert %s\n", path.c_str());
                entry->shapes = state.ground_shapes;
            }
            std::ifstream in(log);
            entry->log_lines = static_cast<uint64_t>(
                std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
            // The ground sources as the conversion fills them before its ground stage.
            if (LoadAirportPd(entry->ground.airport, tmfilename::InitFromString8(path), true)) {
                const tmstring16 n = tmstring16::InitFromCString(name);
                PrepareAirport(entry->ground, n);
                AddGroundOutlines(entry->ground, n, true);
            }
            a.push_back(std::move(entry));
        }
        tmsyslog::SetFilePath((Scratch() / "tm.log").string());
        return a;
    }();
    return list;
}

void SetUp() {
    tmsyslog::SetEchoStream(nullptr);
    ResourceFolder();
    Airports();
    tmsyslog::SetFilePath((Scratch() / "tm.log").string());
}

void BM_Convert(benchmark::State& state) {
    SetUp();
    airport& a = *Airports()[static_cast<size_t>(state.range(0))];
    state.SetLabel(a.name);
    const tmfilename path = tmfilename::InitFromString8(a.path);
    const tmstring16 name = tmstring16::InitFromCString(a.name);
    for (auto _ : state) {
        tmairport_pd_convert_state s;
        tmairport_pd_scene scene;
        ConvertAirport(s, name, path, tmairport_pd_convert_settings{}, ResourceFolder(), scene, &a.profile);
        ++a.conversions;
        benchmark::DoNotOptimize(scene.ground.geometry_list.Count());
    }
    state.counters["log_lines"] = static_cast<double>(a.log_lines);
}

void BM_GroundStage(benchmark::State& state) {
    SetUp();
    const airport& a = *Airports()[static_cast<size_t>(state.range(0))];
    state.SetLabel(a.name);
    uint64_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tmairport_pd_convert_state s;
        s.airport.icao = a.ground.airport.icao;
        s.reference_point = a.ground.reference_point;
        s.runway_layouts = a.ground.runway_layouts;
        s.tarmac_polygons = a.ground.tarmac_polygons;
        s.boundary_polygons = a.ground.boundary_polygons;
        state.ResumeTiming();
        BuildGroundMesh(s, 0.1, false);
        triangles = s.ground_mesh.indices.Count() / 3;
        state.PauseTiming();
        s = tmairport_pd_convert_state();  // freed outside the timing
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

// The triangulation alone (TriangulateShapes) of the shapes the ground stage builds.
void BM_TriangulateShapes(benchmark::State& state) {
    SetUp();
    const airport& a = *Airports()[static_cast<size_t>(state.range(0))];
    state.SetLabel(a.name);
    for (auto _ : state) {
        tmmesh2d mesh;
        TriangulateShapes(a.shapes, tmstring8::InitFromCString(a.name), mesh);
        benchmark::DoNotOptimize(mesh.indices.Count());
    }
}

void BM_CgalRefinement(benchmark::State& state) {
    SetUp();
    const airport& a = *Airports()[static_cast<size_t>(state.range(0))];
    state.SetLabel(a.name);
    uint64_t faces = 0;
    std::vector<kernel::Point_2> points;
    for (auto _ : state) {
        faces = 0;
        for (const tmtriangulation_shape& shape : a.shapes) {
            cdt triangulation;
            points.clear();
            for (const vector2_float64& p : shape.points) points.emplace_back(p.x, p.y);
            triangulation.insert_constraint(points.begin(), points.end(), true);
            const double degrees = shape.level >= 1000 ? 1.0 : std::min(shape.min_angle, 20.7);
            const double s = TmSin(degrees * kPi / 180);
            CGAL::refine_Delaunay_mesh_2(triangulation, criteria(s * s, shape.edge_length));
            for (auto f = triangulation.finite_faces_begin(); f != triangulation.finite_faces_end(); ++f)
                faces += f->is_in_domain();
        }
        benchmark::DoNotOptimize(faces);
    }
    state.counters["triangles"] = static_cast<double>(faces);
}

// One log line of the length the generators write, to a file, flushed.
void BM_LogLine(benchmark::State& state) {
    SetUp();
    static const tmstring16 name = tmstring16::InitFromCString("nffn");
    for (auto _ : state) {
        tmsyslog::Info("tap_create_taxisigns", "airport '%s':  taxi sign %u  '%s'  glyphs=%u  width=%.3f\n",
                       name, 17u, "{@L}A{@R}02-20", 12u, 3.25);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Convert)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroundStage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateShapes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalRefinement)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogLine)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tm_bench_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const char* kNames[] = {"sample", "lsgy", "nffn"};
    std::vector<tm_bench_pair> pairs;
    for (int i = 0; i < 3; ++i) {
        pairs.push_back({"BM_GroundStage/" + std::to_string(i), "BM_CgalRefinement/" + std::to_string(i)});
    }
    std::printf("\nground stage vs bare CGAL refinement (%s, %s, %s):", kNames[0], kNames[1], kNames[2]);
    reporter.PrintRatios(pairs);

    const auto time_of = [&](const std::string& n) {
        const auto it = reporter.times.find(n);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    const double line_us = time_of("BM_LogLine");
    const double line8_us = time_of("BM_LogLine/real_time/threads:8");
    std::printf("\nstage shares of a conversion (summed over the timed runs):\n");
    for (int i = 0; i < 3; ++i) {
        const airport& a = *Airports()[static_cast<size_t>(i)];
        double total = 0;
        for (const double s : a.profile.seconds) total += s;
        if (a.conversions == 0 || total <= 0) continue;
        std::printf("  %-7s %8.2f ms per airport, %llu log lines:", a.name, 1e3 * total / a.conversions,
                    static_cast<unsigned long long>(a.log_lines));
        for (int s = 0; s < kTmConvertStageCount; ++s) {
            const double share = a.profile.seconds[s] / total;
            if (share >= 0.005)
                std::printf("  %s %.1f%%", std::string(ConvertStageName(s)).c_str(), 100 * share);
        }
        std::printf("\n");
        for (int s = 0; s < kTmConvertStageCount; ++s) {
            if (s != kTmStageGroundMesh && a.profile.seconds[s] > total / 3)
                std::printf("    stage over a third of the time: %s\n",
                            std::string(ConvertStageName(s)).c_str());
        }
        const double per_airport_us = 1e6 * total / a.conversions;
        if (line_us > 0) {
            // line8_us: the wall time each of eight threads writing at once waits for one of its lines.
            std::printf(
                "    logging: %.1f%% of the conversion alone, %.1f%% with eight airports logging at once\n",
                100 * a.log_lines * line_us / per_airport_us, 100 * a.log_lines * line8_us / per_airport_us);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(Scratch(), ignored);
    return 0;
}
