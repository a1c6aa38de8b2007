// Triangulating airport ground: NFFN's outlines, and a large ground made of them (its pavements, holes and
// runways copied 3 x 3 so that the copies overlap, inside one boundary: about 300 pavements).
//
// With refinement off (no size or angle bounds, no grids) our triangulation is compared with a plain
// constrained Delaunay triangulation of the same outlines in CGAL (floating-point points, exact
// predicates), the least any triangulation of them costs; the ratio is printed after the runs. With the
// ground settings the figure is triangles per second.

#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/generation/tmtriangulation_ground.h"
#include "planar/tmtriangulation.h"
#include "tm_bench_ratio.h"

namespace {

using namespace triangulation_test;

const tmlist<tmtriangulation_shape>& Nffn() {
    static const tmlist<tmtriangulation_shape> shapes = [] {
        tmlist<tmtriangulation_shape> list;
        if (!LoadGroundShapes(std::string(TM_SOURCE_DIR) + "/tests/data/airportdata/nffn.tap",
                              kGroundTarmacMinAngle, list))
            std::fprintf(stderr, "cannot load nffn.tap\n");
        return list;
    }();
    return shapes;
}

// NFFN's pavements, holes and runways in 3 x 3 copies, each moved by 60 % of their extent from the last,
// inside one boundary rectangle; sorted by level as the ground is.
const tmlist<tmtriangulation_shape>& LargeGround() {
    static const tmlist<tmtriangulation_shape> shapes = [] {
        const tmlist<tmtriangulation_shape>& nffn = Nffn();
        vector2_float64 lo{1e300, 1e300}, hi{-1e300, -1e300};
        for (const tmtriangulation_shape& shape : nffn) {
            if (shape.level == 0) continue;
            for (const vector2_float64& p : shape.points) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
        }
        const vector2_float64 step = (hi - lo) * 0.6;
        tmlist<tmtriangulation_shape> list;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const vector2_float64 offset{step.x * column, step.y * row};
                for (const tmtriangulation_shape& shape : nffn) {
                    if (shape.level == 0) continue;
                    list.Add(MovedCopy(shape, offset, 0));
                }
            }
        }
        const vector2_float64 margin{100, 100};
        const vector2_float64 a = lo - margin, b = hi + step * 2 + margin;
        tmtriangulation_shape& boundary = *list.AddDefault();
        boundary.edge_length = 80.0;
        boundary.min_angle = 0.1;
        boundary.points.Add(a);
        boundary.points.Add({b.x, a.y});
        boundary.points.Add(b);
        boundary.points.Add({a.x, b.y});
        std::stable_sort(
            list.begin(), list.end(),
            [](const tmtriangulation_shape& x, const tmtriangulation_shape& y) { return x.level > y.level; });
        return list;
    }();
    return shapes;
}

// The same outlines with every bound off and no grids.
tmlist<tmtriangulation_shape> RefinementOff(const tmlist<tmtriangulation_shape>& shapes) {
    tmlist<tmtriangulation_shape> plain = shapes;
    for (tmtriangulation_shape& shape : plain) {
        shape.level = std::min(shape.level, 999);
        shape.edge_length = 0;
        shape.min_angle = 0;
    }
    return plain;
}

void RunOurs(benchmark::State& state, const tmlist<tmtriangulation_shape>& shapes) {
    uint64_t triangles = 0;
    for (auto _ : state) {
        tmmesh2d mesh;
        if (!TriangulateShapes(shapes, tmstring8::InitFromCString("bench"), mesh))
            state.SkipWithError("failed");
        triangles = mesh.indices.Count() / 3;
        benchmark::DoNotOptimize(mesh.points.data);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

void RunReference(benchmark::State& state, const tmlist<tmtriangulation_shape>& shapes) {
    using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using cdt = CGAL::Constrained_Delaunay_triangulation_2<kernel, CGAL::Default, CGAL::Exact_predicates_tag>;
    uint64_t faces = 0;
    for (auto _ : state) {
        cdt triangulation;
        std::vector<kernel::Point_2> points;
        for (const tmtriangulation_shape& shape : shapes) {
            points.clear();
            for (const vector2_float64& p : shape.points) points.emplace_back(p.x, p.y);
            triangulation.insert_constraint(points.begin(), points.end(), true);
        }
        faces = triangulation.number_of_faces();
        benchmark::DoNotOptimize(faces);
    }
    state.counters["triangles"] = static_cast<double>(faces);
}

void BM_Triangulate_Nffn_NoRefinement(benchmark::State& state) {
    RunOurs(state, RefinementOff(Nffn()));
}
void BM_CgalCdt_Nffn(benchmark::State& state) {
    RunReference(state, Nffn());
}
void BM_Triangulate_LargeGround_NoRefinement(benchmark::State& state) {
    RunOurs(state, RefinementOff(LargeGround()));
}
void BM_CgalCdt_LargeGround(benchmark::State& state) {
    RunReference(state, LargeGround());
}
void BM_Triangulate_Nffn_GroundSettings(benchmark::State& state) {
    RunOurs(state, Nffn());
}
void BM_Triangulate_LargeGround_GroundSettings(benchmark::State& state) {
    RunOurs(state, LargeGround());
}

BENCHMARK(BM_Triangulate_Nffn_NoRefinement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalCdt_Nffn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Triangulate_LargeGround_NoRefinement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalCdt_LargeGround)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Triangulate_Nffn_GroundSettings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Triangulate_LargeGround_GroundSettings)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("large ground: %llu outlines\n", static_cast<unsigned long long>(LargeGround().Count()));
    return TmBenchRunWithRatios(argc, argv,
                                {{"BM_Triangulate_Nffn_NoRefinement", "BM_CgalCdt_Nffn"},
                                 {"BM_Triangulate_LargeGround_NoRefinement", "BM_CgalCdt_LargeGround"}});
}
