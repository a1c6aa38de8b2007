// Buildings:
// - CreateTerminals of 1,000 synthetic terminals (star-shaped outlines of 8 to 200 points, each with a
//   rooftop unit), in microseconds per building;
// - the roofs alone: TriangulatePolygonEarClip of the same outlines beside CGAL's
//   Constrained_Delaunay_triangulation_2 (the outline inserted as a closed constraint, the inside faces
//   marked by nesting level), per outline size (8, 50, 200 points) and for one 4,096-point outline.
// Before timing, every outline's ear-clipped area is checked against CGAL's inside faces (relative 1e-9).
// An iteration handles 1,000 buildings or outlines, so its milliseconds are microseconds per building or
// outline (the 4,096-point case: one outline an iteration). Prints the ratios of ear clipping against CGAL.

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <random>
#include <vector>

#include "bench/tm_bench_ratio.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_buildings.h"
#include "planar/tmpolygon_earclip.h"
#include "tests/common/tmtest_resource_scenes.h"

namespace {

using outline = std::vector<vector2_float64>;

// A star-shaped counterclockwise outline of n points about (cx, cy): strictly increasing angles, radii
// between 40% and 100% of r, so it is simple and has many reflex corners.
outline StarOutline(std::mt19937_64& random, uint32_t n, double cx, double cy, double r) {
    // A jitter in [0.1, 0.9) keeps each angle inside its own 1/n of the circle, so angles strictly
    // increase: with n = 8, point 2 lies between 94.5° and 130.5°, point 3 between 139.5° and
    // 175.5°.
    std::uniform_real_distribution<double> jitter(0.1, 0.9);
    std::uniform_real_distribution<double> radius(0.4, 1.0);
    outline points;
    for (uint32_t i = 0; i < n; ++i) {
        const double angle = (i + jitter(random)) * 2 * 3.14159265358979323846 / n;
        const double rr = r * radius(random);
        points.push_back({cx + rr * TmCos(angle), cy + rr * TmSin(angle)});
    }
    return points;
}

// Each (min_points, max_points) pair is generated once and kept; keys and cache are parallel
// vectors, so keys[i] names cache[i].
const std::vector<outline>& Outlines(uint32_t min_points, uint32_t max_points) {
    static std::vector<std::vector<outline>> cache;
    static std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == std::make_pair(min_points, max_points)) return cache[i];
    }
    // The seed comes from the pair, so each set is the same in every run: (8, 200) seeds with 29 +
    // 8000 + 200 = 8229.
    std::mt19937_64 random(29 + min_points * 1000 + max_points);
    std::uniform_int_distribution<uint32_t> count(min_points, max_points);
    std::vector<outline> outlines;
    // Only an equal pair above 1000, the 4096-point case, gives a single outline; every other pair
    // gives 1000.
    const uint32_t n = min_points == max_points && min_points > 1000 ? 1 : 1000;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t points = count(random);
        // Outlines sit on a grid of 40 per row, 150 apart; the radius 20 + points × 0.25 is at
        // most 70 for 200 points, so the stars, at most 140 wide, do not overlap.
        outlines.push_back(
            StarOutline(random, points, (i % 40) * 150.0, (i / 40) * 150.0, 20 + points * 0.25));
    }
    keys.push_back({min_points, max_points});
    cache.push_back(std::move(outlines));
    return cache.back();
}

// --- CGAL reference: constrained Delaunay triangulation, inside faces by nesting level ---
using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
// -1 marks a face not yet reached; MarkDomains sets it to the face's nesting level.
struct face_info {
    int nesting = -1;
};
using vertex_base = CGAL::Triangulation_vertex_base_2<kernel>;
using face_base_info = CGAL::Triangulation_face_base_with_info_2<face_info, kernel>;
using face_base = CGAL::Constrained_triangulation_face_base_2<kernel, face_base_info>;
using tds = CGAL::Triangulation_data_structure_2<vertex_base, face_base>;
using cdt = CGAL::Constrained_Delaunay_triangulation_2<kernel, tds, CGAL::Exact_predicates_tag>;

// Floods from start across edges that are not constrained, giving every reached face the same
// level; a constrained edge whose neighbour is unreached goes to border, to start the next level
// from.
void MarkDomains(cdt& t, cdt::Face_handle start, int level, std::list<cdt::Edge>& border) {
    if (start->info().nesting != -1) return;
    std::list<cdt::Face_handle> queue;
    queue.push_back(start);
    while (!queue.empty()) {
        cdt::Face_handle f = queue.front();
        queue.pop_front();
        if (f->info().nesting != -1) continue;
        f->info().nesting = level;
        for (int i = 0; i < 3; ++i) {
            const cdt::Edge e(f, i);
            cdt::Face_handle n = f->neighbor(i);
            if (n->info().nesting == -1) {
                if (t.is_constrained(e)) {
                    border.push_back(e);
                } else {
                    queue.push_back(n);
                }
            }
        }
    }
}

// Twice the area of the inside faces.
double CgalRoof(const outline& points) {
    cdt t;
    std::vector<cdt::Vertex_handle> handles;
    handles.reserve(points.size());
    for (const vector2_float64& p : points) handles.push_back(t.insert(kernel::Point_2(p.x, p.y)));
    for (size_t i = 0; i < handles.size(); ++i)
        t.insert_constraint(handles[i], handles[(i + 1) % handles.size()]);
    std::list<cdt::Edge> border;
    // The infinite face starts level 0, the outside; each crossing of a constraint adds one, so
    // faces inside the outline get level 1.
    MarkDomains(t, t.infinite_face(), 0, border);
    while (!border.empty()) {
        const cdt::Edge e = border.front();
        border.pop_front();
        cdt::Face_handle n = e.first->neighbor(e.second);
        if (n->info().nesting == -1) MarkDomains(t, n, e.first->info().nesting + 1, border);
    }
    double twice_area = 0;
    for (cdt::Finite_faces_iterator f = t.finite_faces_begin(); f != t.finite_faces_end(); ++f) {
        // Only odd levels are inside; level 0 and any even level are outside the outline.
        if (f->info().nesting % 2 != 1) continue;
        const kernel::Point_2& a = f->vertex(0)->point();
        const kernel::Point_2& b = f->vertex(1)->point();
        const kernel::Point_2& c = f->vertex(2)->point();
        // Twice the signed triangle area, positive for counterclockwise faces; for the triangle
        // (0,0), (2,0), (0,2) it is 4.
        twice_area += (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
    }
    return twice_area;
}

// Triangles index into points, so their summed cross products give twice the roof area in the same
// units as CgalRoof.
double EarClipRoof(const outline& points, tmlist<tmxface>& triangles) {
    TriangulatePolygonEarClip(points, triangles);
    double twice_area = 0;
    for (const tmxface& f : triangles) {
        const vector2_float64& a = points[f.face[0]];
        const vector2_float64& b = points[f.face[1]];
        const vector2_float64& c = points[f.face[2]];
        twice_area += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
    return twice_area;
}

void CheckAreas(const std::vector<outline>& outlines) {
    // Keyed by the address of the cached set, so each set is checked once even though its EarClip
    // and Cgal benchmarks both call this.
    static std::vector<const void*> checked;
    for (const void* p : checked) {
        if (p == &outlines) return;
    }
    checked.push_back(&outlines);
    tmlist<tmxface> triangles;
    for (const outline& points : outlines) {
        const double ours = EarClipRoof(points, triangles);
        const double reference = CgalRoof(points);
        // A simple outline of n points clips into n − 2 triangles, e.g. 6 for 8 points; the area
        // must match CGAL's within 1e-9 of its size.
        if (triangles.Count() != points.size() - 2 ||
            std::fabs(ours - reference) > 1e-9 * std::fabs(reference)) {
            std::fprintf(stderr, "roof of %zu points: area %.12g against CGAL's %.12g\n", points.size(), ours,
                         reference);
            // Aborts rather than timing a triangulation that gives the wrong roof.
            std::abort();
        }
    }
}

void EarClip(benchmark::State& state, uint32_t min_points, uint32_t max_points) {
    const std::vector<outline>& outlines = Outlines(min_points, max_points);
    CheckAreas(outlines);
    // Declared once outside the loops and passed to every call.
    tmlist<tmxface> triangles;
    for (auto _ : state) {
        for (const outline& points : outlines) {
            TriangulatePolygonEarClip(points, triangles);
            benchmark::DoNotOptimize(triangles.data);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * outlines.size()));
}

void Cgal(benchmark::State& state, uint32_t min_points, uint32_t max_points) {
    const std::vector<outline>& outlines = Outlines(min_points, max_points);
    CheckAreas(outlines);
    for (auto _ : state) {
        // The whole triangulation, constraint insertion and inside marking is timed per outline.
        for (const outline& points : outlines) benchmark::DoNotOptimize(CgalRoof(points));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * outlines.size()));
}

// --- CreateTerminals of 1,000 terminals ---
void Terminals(benchmark::State& state) {
    tmsyslog::SetFilePath("/dev/null");
    const std::vector<outline>& outlines = Outlines(8, 200);
    tmlist<tm_airport_pd_building> buildings;
    // The buildings are built from the mixed 8-to-200-point outlines outside the timed loop.
    for (size_t i = 0; i < outlines.size(); ++i) {
        tm_airport_pd_building& b = buildings.Emplace();
        // i cycles the type through three values, the group through 0 to 5 and the height from 10
        // to 34.
        b.type = tmstring8::InitFromCString(i % 3 == 0 ? "terminal" : i % 3 == 1 ? "warehouse" : "hotel");
        b.group_id = static_cast<uint32>(i % 6);
        b.height = 10 + i % 25;
        for (const vector2_float64& p : outlines[i]) b.outline.Add({p.x / 6378137.0, p.y / 6335439.0});
        // Repeating the first point closes the outline, so an 8-point star is stored as 9 points.
        b.outline.Add(b.outline[0]);
        tm_airport_pd_roof_installation& unit = b.roof_installations.Emplace();
        unit.type = tmstring8::InitFromCString("rooftop_hvac_unit");
        const vector2_float64 c = outlines[i][0];
        unit.params.Add(c.x * 180 / (kTmPi * 6378137.0) * 0.999);
        unit.params.Add(c.y * 180 / (kTmPi * 6335439.0) * 0.999);
        unit.params.Add(30);
    }
    const tmxglscene resources = TmTestRooftopResources();
    const tmstring16 airport = tmstring16::InitFromString8("bench");
    for (auto _ : state) {
        // A fresh scene each iteration, so every CreateTerminals call starts from an empty output.
        tmxglscene out;
        CreateTerminals(out, airport, buildings, {0, 0}, resources);
        benchmark::DoNotOptimize(out.geometry_list.Count());
    }
    // Items are buildings, 1000 per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * buildings.Count()));
}

}  // namespace

// Millisecond units over 1000 items per iteration read as microseconds per building.
BENCHMARK(Terminals)->Name("CreateTerminals/1000_buildings_8_200_points")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EarClip, mixed, 8, 200)
    ->Name("EarClip/1000_outlines_8_200_points")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cgal, mixed, 8, 200)
    ->Name("Cgal/1000_outlines_8_200_points")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EarClip, p8, 8, 8)->Name("EarClip/1000_outlines_8_points")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cgal, p8, 8, 8)->Name("Cgal/1000_outlines_8_points")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EarClip, p50, 50, 50)
    ->Name("EarClip/1000_outlines_50_points")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cgal, p50, 50, 50)->Name("Cgal/1000_outlines_50_points")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EarClip, p200, 200, 200)
    ->Name("EarClip/1000_outlines_200_points")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cgal, p200, 200, 200)->Name("Cgal/1000_outlines_200_points")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EarClip, p4096, 4096, 4096)
    ->Name("EarClip/1_outline_4096_points")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cgal, p4096, 4096, 4096)->Name("Cgal/1_outline_4096_points")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Ear clipping is paired with CGAL on each outline set; the CreateTerminals benchmark is not
    // in the list, so it gets no ratio.
    return TmBenchRunWithRatios(argc, argv,
                                {{"EarClip/1000_outlines_8_200_points", "Cgal/1000_outlines_8_200_points"},
                                 {"EarClip/1000_outlines_8_points", "Cgal/1000_outlines_8_points"},
                                 {"EarClip/1000_outlines_50_points", "Cgal/1000_outlines_50_points"},
                                 {"EarClip/1000_outlines_200_points", "Cgal/1000_outlines_200_points"},
                                 {"EarClip/1_outline_4096_points", "Cgal/1_outline_4096_points"}});
}
