// Where an airport stands, on a real airport (NFFN, tests/data/airportdata/nffn.tap: 2 runways, 11 signs, 33
// tarmacs, 363 lines, 2 helipads, 21 parking positions, 5 windsocks):
// - ChooseReferencePoint and FarEntries, the reference point and the reach check of every positioned entry,
//   on the airport as it is (its entries agree with its first runway) and with its first threshold typed at
//   longitude 0 (the runway is passed over and the place most entries lie near is found);
// - beside a bare loop that measures every point of those entries from a fixed point with GeodeticToLocal,
//   the least any reach check pays (one local-frame distance per point);
// - beside one whole conversion of the airport (ConvertAirportRecords with the resource meshes built in
//   memory), to show the check's share of it.
// Prints the ratios. The check reads each point once or twice (votes and reach), so it should stay within a
// few times the bare loop and well under a hundredth of a conversion.

#include <benchmark/benchmark.h>

#include <string>

#include "airportdata/tm_airport_pd_file.h"
#include "bench/tm_bench_ratio.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_reference_point.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/generation/tmconvert_test_util.h"

namespace {

const tm_airport_pd& Airport() {
    static const tm_airport_pd airport = [] {
        tm_airport_pd a;
        const std::string path = std::string(TM_SOURCE_DIR) + "/tests/data/airportdata/nffn.tap";
        if (!LoadAirportPd(a, tmfilename::InitFromString8(path), true)) std::abort();
        return a;
    }();
    return airport;
}

const tm_airport_pd& TypedAirport() {
    static const tm_airport_pd airport = [] {
        tm_airport_pd a = Airport();
        a.runway_pairs[0].runway_pair[0].threshold.x = 0;
        return a;
    }();
    return airport;
}

void ChooseAndCheck(benchmark::State& state, const tm_airport_pd& airport) {
    for (auto _ : state) {
        const tmairport_pd_reference_point reference = ChooseReferencePoint(airport);
        const std::vector<tmairport_pd_far_entry> far = FarEntries(airport, reference.point);
        benchmark::DoNotOptimize(far.data());
    }
}

void BM_ReachSound(benchmark::State& state) {
    ChooseAndCheck(state, Airport());
}
BENCHMARK(BM_ReachSound)->Unit(benchmark::kMicrosecond);

void BM_ReachTypedThreshold(benchmark::State& state) {
    ChooseAndCheck(state, TypedAirport());
}
BENCHMARK(BM_ReachTypedThreshold)->Unit(benchmark::kMicrosecond);

// Every point of the entries the check measures (outlines, lines, runways, positions), as one list.
tmlist<vector2_float64> EntryPoints(const tm_airport_pd& a) {
    tmlist<vector2_float64> points;
    for (const auto& pair : a.runway_pairs) {
        for (const auto& end : pair.runway_pair) points.Add(end.threshold);
    }
    for (const auto& tarmac : a.tarmacs) points.Append(tarmac.points);
    for (const auto& boundary : a.boundaries) points.Append(boundary.points);
    for (const auto& line : a.lines) points.Append(line.points);
    for (const auto& sign : a.taxisigns) points.Add(sign.position * kTmRadiansPerDegree);
    for (const auto& helipad : a.helipads) points.Add(helipad.position);
    for (const auto& parking : a.parking_positions) points.Add(parking.position);
    for (const auto& xref : a.xrefs) points.Add(xref.position);
    return points;
}

void BM_BareDistanceLoop(benchmark::State& state) {
    const tmlist<vector2_float64> points = EntryPoints(Airport());
    const vector2_float64 reference = points[0];
    for (auto _ : state) {
        uint64_t near = 0;
        for (const vector2_float64& p : points) near += Length(GeodeticToLocal(reference, p)) <= 100000.0;
        benchmark::DoNotOptimize(near);
    }
    state.counters["points"] = static_cast<double>(points.Count());
}
BENCHMARK(BM_BareDistanceLoop)->Unit(benchmark::kMicrosecond);

void BM_WholeConversion(benchmark::State& state) {
    const tmxglscene& resources = convert_test::Resources();
    tmsyslog::SetFilePath("/dev/null");
    for (auto _ : state) {
        tmairport_pd_convert_state convert;
        tmairport_pd_scene scene;
        convert.airport = Airport();
        ConvertAirportRecords(convert, tmstring16::InitFromCString("nffn"), tmairport_pd_convert_settings{},
                              tm_airport_pd(), resources, tmairport_pd_detailed_file::kNone, scene);
        benchmark::DoNotOptimize(scene.ground.geometry_list.Count());
    }
}
BENCHMARK(BM_WholeConversion)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return TmBenchRunWithRatios(argc, argv,
                                {{"BM_ReachSound", "BM_BareDistanceLoop"},
                                 {"BM_ReachTypedThreshold", "BM_BareDistanceLoop"},
                                 {"BM_ReachSound", "BM_WholeConversion"}});
}
