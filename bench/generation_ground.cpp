// The ground and decal geometry of a real airport (tests/data/airportdata/nffn.tap):
// - the triangle assignment of its ground mesh: each triangle's test point against the runway outlines and
//   paved areas in their sorted order, first holder kept (the ring index with its boxes, as the ground
//   geometry does it), beside a Boost.Geometry rtree of the same rings' boxes with covered_by on the
//   candidates, the first in order kept; in triangles per second;
// - the whole ground geometry (inputs and AddGeometry), in triangles per second;
// - the decal meshing of its runway markings, painted lines and ground texts with the premodelled runway
//   decals, the inputs alone and the whole decal scene, in output triangles per second.
// Prints the speed ratio of the assignment against the rtree.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "../tests/generation/tmdecal_resource_meshes.h"
#include "../tests/generation/tmground_test_state.h"
#include "../tests/generation/tmpaint_test_airport.h"
#include "generation/tmairport_pd_decal_meshes.h"
#include "generation/tmairport_pd_ground_geometry.h"
#include "generation/tmairport_pd_ground_mesh.h"
#include "planar/tmlevel_sort.h"
#include "tm_bench_ratio.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using bg_point = bg::model::d2::point_xy<double>;
using bg_box = bg::model::box<bg_point>;
using bg_polygon = bg::model::polygon<bg_point>;
using bg_entry = std::pair<bg_box, size_t>;

// The box of a polygon's outer ring (Boost's own envelope trips a maybe-uninitialized warning in its
// headers).
bg_box Envelope(const bg_polygon& polygon) {
    bg_point low(polygon.outer().front().x(), polygon.outer().front().y());
    bg_point high = low;
    for (const bg_point& p : polygon.outer()) {
        low = bg_point(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
        high = bg_point(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
    }
    return bg_box(low, high);
}

const char* const kNffn = TM_SOURCE_DIR "/tests/data/airportdata/nffn.tap";

struct Ground {
    tmairport_pd_convert_state state;                   // ground sources and mesh
    std::vector<const tmlist<vector2_float64>*> rings;  // runways by surface type, then tarmacs by level
    std::vector<vector2_float64> test_points;           // one per ground triangle
    std::vector<bg_polygon> polygons;                   // the rings again
    bgi::rtree<bg_entry, bgi::quadratic<16>> rtree;
};

const Ground& Nffn() {
    static const std::unique_ptr<Ground> ground = [] {
        auto g = std::make_unique<Ground>();
        if (!ground_test::LoadGroundState(kNffn, g->state) || !BuildGroundMesh(g->state, 0.1, false)) {
            std::fprintf(stderr, "cannot build the ground of %s\n", kNffn);
            std::exit(1);
        }
        const tmairport_pd_convert_state& s = g->state;
        tmlist<uint32> runways, tarmacs;
        for (uint64_t i = 0; i < s.runway_layouts.Count(); ++i) runways.Add(static_cast<uint32>(i));
        for (uint64_t i = 0; i < s.tarmac_polygons.Count(); ++i) tarmacs.Add(static_cast<uint32>(i));
        SortByKeyDescending(runways, [&](uint32 i) { return s.runway_layouts[i].surface_type; });
        SortByKeyDescending(tarmacs, [&](uint32 i) { return s.tarmac_polygons[i].level; });
        for (const uint32 i : runways) g->rings.push_back(&s.runway_layouts[i].outline);
        for (const uint32 i : tarmacs) g->rings.push_back(&s.tarmac_polygons[i].points);

        const tmmesh2d& mesh = s.ground_mesh;
        for (uint64_t t = 0; t + 2 < mesh.indices.Count(); t += 3) {
            g->test_points.push_back(GroundTestPoint(mesh.points[mesh.indices[t]],
                                                     mesh.points[mesh.indices[t + 1]],
                                                     mesh.points[mesh.indices[t + 2]]));
        }
        std::vector<bg_entry> entries;
        for (size_t i = 0; i < g->rings.size(); ++i) {
            bg_polygon polygon;
            for (const vector2_float64& p : *g->rings[i]) bg::append(polygon.outer(), bg_point(p.x, p.y));
            bg::correct(polygon);
            entries.emplace_back(Envelope(polygon), i);
            g->polygons.push_back(std::move(polygon));
        }
        g->rtree = bgi::rtree<bg_entry, bgi::quadratic<16>>(entries.begin(), entries.end());

        // How often the two answers differ (points on a shared edge may go either way).
        tmairport_pd_ring_index index;
        for (const tmlist<vector2_float64>* ring : g->rings) index.Add(*ring);
        uint64_t differ = 0;
        std::vector<bg_entry> hits;
        for (const vector2_float64& q : g->test_points) {
            hits.clear();
            const bg_point p(q.x, q.y);
            g->rtree.query(bgi::intersects(p), std::back_inserter(hits));
            int64_t first = -1;
            for (const bg_entry& hit : hits) {
                const int64_t i = static_cast<int64_t>(hit.second);
                if ((first < 0 || i < first) && bg::covered_by(p, g->polygons[hit.second])) first = i;
            }
            differ += first != index.FirstHolding(q);
        }
        std::printf("NFFN ground: %zu triangles, %zu rings; the rtree answers %llu points differently\n",
                    g->test_points.size(), g->rings.size(), static_cast<unsigned long long>(differ));
        return g;
    }();
    return *ground;
}

void AssignEngine(benchmark::State& state) {
    const Ground& g = Nffn();
    for (auto _ : state) {
        tmairport_pd_ring_index index;
        for (const tmlist<vector2_float64>* ring : g.rings) index.Add(*ring);
        int64_t sum = 0;
        for (const vector2_float64& q : g.test_points) sum += index.FirstHolding(q);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g.test_points.size()));
}

// The rtree is built in the loop too, as the index is.
void AssignBoostRtree(benchmark::State& state) {
    const Ground& g = Nffn();
    std::vector<bg_entry> hits;
    for (auto _ : state) {
        std::vector<bg_entry> entries;
        entries.reserve(g.polygons.size());
        for (size_t i = 0; i < g.polygons.size(); ++i) entries.emplace_back(Envelope(g.polygons[i]), i);
        const bgi::rtree<bg_entry, bgi::quadratic<16>> rtree(entries.begin(), entries.end());
        int64_t sum = 0;
        for (const vector2_float64& q : g.test_points) {
            hits.clear();
            const bg_point p(q.x, q.y);
            rtree.query(bgi::intersects(p), std::back_inserter(hits));
            int64_t first = -1;
            for (const bg_entry& hit : hits) {
                const int64_t i = static_cast<int64_t>(hit.second);
                if ((first < 0 || i < first) && bg::covered_by(p, g.polygons[hit.second])) first = i;
            }
            sum += first;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g.test_points.size()));
}

void GroundGeometryWhole(benchmark::State& state) {
    const Ground& g = Nffn();
    for (auto _ : state) {
        tmxglscene scene =
            CreateGroundGeometry(g.state.ground_mesh, g.state.tarmac_polygons, g.state.runway_layouts);
        benchmark::DoNotOptimize(scene.geometry_list.Count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g.test_points.size()));
}

struct Decals {
    tmairport_pd_convert_state state;  // painted
    tmxglscene resources;
    uint64_t triangles = 0;  // of the whole decal scene
};

const Decals& NffnDecals() {
    static const std::unique_ptr<Decals> decals = [] {
        auto d = std::make_unique<Decals>();
        if (!paint_test::PaintAirport(kNffn, d->state)) {
            std::fprintf(stderr, "cannot load %s\n", kNffn);
            std::exit(1);
        }
        d->resources = decal_test::RunwayIdentifierScene();
        tmlist<tmmesh2d> meshes;
        tmxglscene scene = CreateDecalMeshes(d->state.airport, 10.0, d->state.decals, d->state.decal_lines,
                                             meshes, d->resources);
        for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
            for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) d->triangles += patch.num_faces;
        }
        std::printf("NFFN decals: %llu decals, %llu lines, %llu triangles\n",
                    static_cast<unsigned long long>(d->state.decals.Count()),
                    static_cast<unsigned long long>(d->state.decal_lines.Count()),
                    static_cast<unsigned long long>(d->triangles));
        return d;
    }();
    return *decals;
}

void DecalInputs(benchmark::State& state) {
    const Decals& d = NffnDecals();
    for (auto _ : state) {
        tmlist<tmmesh2d> meshes;
        tmlist<tmairport_pd_decal_mesh_input> inputs = MakeDecalMeshInputs(
            d.state.airport, 10.0, d.state.decals, d.state.decal_lines, meshes, d.resources);
        benchmark::DoNotOptimize(inputs.Count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.triangles));
}

void DecalScene(benchmark::State& state) {
    const Decals& d = NffnDecals();
    for (auto _ : state) {
        tmlist<tmmesh2d> meshes;
        tmxglscene scene = CreateDecalMeshes(d.state.airport, 10.0, d.state.decals, d.state.decal_lines,
                                             meshes, d.resources);
        benchmark::DoNotOptimize(scene.geometry_list.Count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.triangles));
}

BENCHMARK(AssignEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(AssignBoostRtree)->Unit(benchmark::kMicrosecond);
BENCHMARK(GroundGeometryWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecalInputs)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecalScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return TmBenchRunWithRatios(argc, argv, {{"AssignEngine", "AssignBoostRtree"}});
}
