// Whether a ring crosses itself (RingCrossesItself), on the rings the ground outlines give: the tarmac
// outlines and boundaries of two real airports (tests/data/airportdata/lsgy.tap and nffn.tap) smoothed with
// the conversion driver's settings, and a jittered ring of 20000 points for the sweep's growth. The
// reference is CGAL's is_simple_2 (a sweep with exact predicates), the test the triangulation kit ran on
// every outline it received before it took RingCrossesItself; both run on the same rings. The smoothing of
// the real outlines is measured beside them, so that the test's share of an outline's preparation is seen.

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "bench/tm_bench_ratio.h"
#include "foundation/tmmath.h"
#include "planar/tmpolyline.h"
#include "planar/tmring_crossing.h"

namespace {

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

// The driver's settings: max edge 100 m; tarmacs rounded under 64.5 degrees within 25 m at 0.2 m, depth 5,
// thinned at 5 cm; boundaries rounded under 90 degrees at 0.5 m, depth 6, thinned at 25 m.
constexpr double kMaxEdge = 100.0;

struct outline_input {
    tmlist<vector2_float64> points;  // radians
    vector2_float64 reference;
    bool boundary = false;
};

std::vector<outline_input> LoadOutlines() {
    std::vector<outline_input> inputs;
    for (const char* name : {"lsgy", "nffn"}) {
        const std::string path = std::string(TM_SOURCE_DIR "/tests/data/airportdata/") + name + ".tap";
        tm_airport_pd airport;
        if (!LoadAirportPd(airport, tmfilename::InitFromString8(path), true)) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            std::exit(1);
        }
        const tm_airport_pd_rwy_pair& pair = airport.runway_pairs[0];
        const vector2_float64 reference =
            Midpoint(pair.runway_pair[0].threshold, pair.runway_pair[1].threshold);
        for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs)
            inputs.push_back({tarmac.points, reference});
        for (const tm_airport_pd_boundary& b : airport.boundaries)
            inputs.push_back({b.points, reference, true});
    }
    return inputs;
}

tmlist<vector2_float64> Smooth(const outline_input& in) {
    if (in.boundary) {
        return ThinPolyline(SmoothPolyline(in.points, true, in.reference, kMaxEdge, true, 10000.0,
                                           1.5707963267948966, true, 0.5, 6),
                            25.0);
    }
    return ThinPolyline(
        SmoothPolyline(in.points, true, in.reference, kMaxEdge, true, 25.0, 1.1257373675363427, true, 0.2, 5),
        0.05);
}

const std::vector<outline_input>& Inputs() {
    static const std::vector<outline_input> inputs = LoadOutlines();
    return inputs;
}

const std::vector<tmlist<vector2_float64>>& RealRings() {
    static const std::vector<tmlist<vector2_float64>> rings = [] {
        std::vector<tmlist<vector2_float64>> smoothed;
        for (const outline_input& in : Inputs()) smoothed.push_back(Smooth(in));
        return smoothed;
    }();
    return rings;
}

const std::vector<tmlist<vector2_float64>>& LargeRing() {
    static const std::vector<tmlist<vector2_float64>> ring = [] {
        std::mt19937 random(19);
        std::uniform_real_distribution<double> jitter(-0.05, 0.05);
        tmlist<vector2_float64> points;
        constexpr int kPoints = 20000;
        for (int i = 0; i < kPoints; ++i) {
            const double a = 2 * M_PI * i / kPoints;
            const double r = 1500 + 300 * TmSin(7 * a);
            points.Add({r * TmCos(a) + jitter(random), r * TmSin(a) + jitter(random)});
        }
        return std::vector<tmlist<vector2_float64>>{points};
    }();
    return ring;
}

// The rings as the triangulation kit receives them: repeated neighbours and the closing point dropped.
std::vector<std::vector<kernel::Point_2>> CgalRings(const std::vector<tmlist<vector2_float64>>& rings) {
    std::vector<std::vector<kernel::Point_2>> out;
    for (const tmlist<vector2_float64>& ring : rings) {
        std::vector<kernel::Point_2> points;
        for (const vector2_float64& p : ring) {
            const kernel::Point_2 q(p.x, p.y);
            if (points.empty() || points.back() != q) points.push_back(q);
        }
        while (points.size() >= 2 && points.back() == points.front()) points.pop_back();
        out.push_back(std::move(points));
    }
    return out;
}

uint64_t PointCount(const std::vector<tmlist<vector2_float64>>& rings) {
    uint64_t n = 0;
    for (const tmlist<vector2_float64>& ring : rings) n += ring.Count();
    return n;
}

void RunEngine(benchmark::State& state, const std::vector<tmlist<vector2_float64>>& rings) {
    int crossing = 0;
    for (auto _ : state) {
        crossing = 0;
        for (const tmlist<vector2_float64>& ring : rings) crossing += RingCrossesItself(ring.Span());
        benchmark::DoNotOptimize(crossing);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PointCount(rings)));
    state.counters["rings"] = static_cast<double>(rings.size());
    state.counters["crossing"] = crossing;
}

void RunCgal(benchmark::State& state, const std::vector<tmlist<vector2_float64>>& rings) {
    const std::vector<std::vector<kernel::Point_2>> cgal = CgalRings(rings);
    int crossing = 0;
    for (auto _ : state) {
        crossing = 0;
        for (const std::vector<kernel::Point_2>& ring : cgal) {
            if (ring.size() >= 3) crossing += !CGAL::is_simple_2(ring.begin(), ring.end(), kernel());
        }
        benchmark::DoNotOptimize(crossing);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PointCount(rings)));
    state.counters["crossing"] = crossing;
}

void RealOutlinesEngine(benchmark::State& state) {
    RunEngine(state, RealRings());
}
void RealOutlinesCgalIsSimple(benchmark::State& state) {
    RunCgal(state, RealRings());
}
void RealOutlinesSmoothing(benchmark::State& state) {
    for (auto _ : state) {
        for (const outline_input& in : Inputs()) {
            const tmlist<vector2_float64> ring = Smooth(in);
            benchmark::DoNotOptimize(ring.data);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PointCount(RealRings())));
}
void LargeRingEngine(benchmark::State& state) {
    RunEngine(state, LargeRing());
}
void LargeRingCgalIsSimple(benchmark::State& state) {
    RunCgal(state, LargeRing());
}

BENCHMARK(RealOutlinesEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(RealOutlinesCgalIsSimple)->Unit(benchmark::kMicrosecond);
BENCHMARK(RealOutlinesSmoothing)->Unit(benchmark::kMicrosecond);
BENCHMARK(LargeRingEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(LargeRingCgalIsSimple)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RealRings();
    LargeRing();
    return TmBenchRunWithRatios(argc, argv,
                                {{"RealOutlinesEngine", "RealOutlinesCgalIsSimple"},
                                 {"RealOutlinesEngine", "RealOutlinesSmoothing"},
                                 {"LargeRingEngine", "LargeRingCgalIsSimple"}});
}
