// The generators' local frame and polyline smoothing:
// - GeodeticListToLocal of a million points within 5 km of an airport's reference point, beside
//   GeographicLib's LocalCartesian::Forward on the same points (its natural input, degrees);
// - SmoothPolyline of a real airport's tarmac outlines and painted lines (tests/data/airportdata/nffn.tap)
//   with the conversion driver's settings, in input points per second (and output points per second).
// Prints the speed ratio of the conversion against GeographicLib.

#include <benchmark/benchmark.h>
#include <GeographicLib/LocalCartesian.hpp>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "bench/tm_bench_ratio.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmpolyline.h"

namespace {

constexpr size_t kPoints = 1000000;
constexpr double kDeg = kTmPi / 180;
// Nadi, Fiji: near the 180th meridian, so the longitude wrap is on the measured path.
constexpr double kLonDeg = 177.4431, kLatDeg = -17.7554;

struct Points {
    tmlist<vector2_float64> radians;
    std::vector<double> lon_deg, lat_deg;
};

const Points& TestPoints() {
    static const Points points = [] {
        Points p;
        std::mt19937_64 random(20240611);
        // About +-5 km in both directions.
        std::uniform_real_distribution<double> dlon(-0.047, 0.047), dlat(-0.045, 0.045);
        p.radians.Reserve(kPoints);
        p.lon_deg.reserve(kPoints);
        p.lat_deg.reserve(kPoints);
        for (size_t i = 0; i < kPoints; ++i) {
            p.lon_deg.push_back(kLonDeg + dlon(random));
            p.lat_deg.push_back(kLatDeg + dlat(random));
            p.radians.Add({p.lon_deg.back() * kDeg, p.lat_deg.back() * kDeg});
        }
        return p;
    }();
    return points;
}

void GeodeticListToLocalEngine(benchmark::State& state) {
    const Points& p = TestPoints();
    const vector2_float64 reference = {kLonDeg * kDeg, kLatDeg * kDeg};
    for (auto _ : state) {
        const tmlist<vector2_float64> local = GeodeticListToLocal(p.radians, reference);
        benchmark::DoNotOptimize(local.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

void LocalCartesianForward(benchmark::State& state) {
    const Points& p = TestPoints();
    const GeographicLib::LocalCartesian frame(kLatDeg, kLonDeg, 0);
    for (auto _ : state) {
        std::vector<vector2_float64> local(kPoints);
        for (size_t i = 0; i < kPoints; ++i) {
            double x = 0, y = 0, z = 0;
            frame.Forward(p.lat_deg[i], p.lon_deg[i], 0, x, y, z);
            local[i] = {x, y};
        }
        benchmark::DoNotOptimize(local.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

struct Airport {
    tm_airport_pd record;
    vector2_float64 reference;
};

const Airport& Nffn() {
    static const Airport airport = [] {
        Airport a;
        const tmfilename path = tmfilename::InitFromString8(TM_SOURCE_DIR "/tests/data/airportdata/nffn.tap");
        if (!LoadAirportPd(a.record, path, true)) {
            std::fprintf(stderr, "cannot load %s\n", TM_SOURCE_DIR "/tests/data/airportdata/nffn.tap");
            std::exit(1);
        }
        // The driver's reference point: the middle of the first runway.
        a.reference = a.record.tower_position;
        if (!a.record.runway_pairs.IsEmpty()) {
            const tm_airport_pd_rwy_pair& pair = a.record.runway_pairs[0];
            a.reference = Midpoint(pair.runway_pair[0].threshold, pair.runway_pair[1].threshold);
        }
        return a;
    }();
    return airport;
}

template <class Smooth>
void RunSmoothing(benchmark::State& state, Smooth smooth) {
    uint64_t in = 0;
    uint64_t out = 0;
    for (auto _ : state) {
        in = 0;
        out = 0;
        smooth(in, out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in));
    state.counters["out_points/s"] =
        benchmark::Counter(static_cast<double>(out), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["in_points"] = static_cast<double>(in);
    state.counters["out_points"] = static_cast<double>(out);
}

// Tarmac outlines: max edge 100 m, corners under 64.5 degrees within 25 m rounded, closed, 0.2 m, depth 5.
void SmoothTarmacs(benchmark::State& state) {
    const Airport& a = Nffn();
    RunSmoothing(state, [&a](uint64_t& in, uint64_t& out) {
        for (const tm_airport_pd_tarmac& tarmac : a.record.tarmacs) {
            const tmlist<vector2_float64> outline = SmoothPolyline(
                tarmac.points, true, a.reference, 100.0, true, 25.0, 1.1257373675363427, true, 0.2, 5);
            in += tarmac.points.Count();
            out += outline.Count();
            benchmark::DoNotOptimize(outline.data);
        }
    });
}

// Painted lines: corners under 43 degrees within 25 m rounded, open, 0.05 m, depth 6; a two-point line is
// never smoothed.
void SmoothLines(benchmark::State& state) {
    const Airport& a = Nffn();
    RunSmoothing(state, [&a](uint64_t& in, uint64_t& out) {
        for (const tm_airport_pd_line& line : a.record.lines) {
            if (line.points.Count() < 2) continue;
            const tmlist<vector2_float64> points =
                SmoothPolyline(line.points, true, a.reference, 100.0, line.points.Count() != 2, 25.0,
                               0.7504915783575618, false, 0.05, 6);
            in += line.points.Count();
            out += points.Count();
            benchmark::DoNotOptimize(points.data);
        }
    });
}

BENCHMARK(GeodeticListToLocalEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalCartesianForward)->Unit(benchmark::kMillisecond);
BENCHMARK(SmoothTarmacs)->Unit(benchmark::kMillisecond);
BENCHMARK(SmoothLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TestPoints();
    Nffn();
    return TmBenchRunWithRatios(argc, argv, {{"GeodeticListToLocalEngine", "LocalCartesianForward"}});
}
