// Painting a real airport (tests/data/airportdata/nffn.tap):
// - the lights along its light lines (PlaceLightsAlongLine at the cultivation fill's spacings: 25 m, 15 m,
//   3 m by kind), beside Boost.Geometry's line_interpolate at the same spacing followed by the same
//   orientation, conversion to longitude/latitude and cultivation append, in lights per second; and
//   Boost's interpolation alone, for the share the position search takes of the whole placement;
// - the runway markings, the painted lines and the ground texts (one per parking position, as the paint
//   digest test makes them) in decals per second (decal lines counted as decals).
// Prints the speed ratio of the light placement against the Boost-based one.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "bench/tm_bench_ratio.h"
#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_ground_texts.h"
#include "generation/tmairport_pd_lines.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "planar/tmlocal_coordinates.h"

namespace {

namespace bg = boost::geometry;
using bg_point = bg::model::d2::point_xy<double>;
using bg_line = bg::model::linestring<bg_point>;
using bg_points = bg::model::multi_point<bg_point>;

struct Airport {
    tmairport_pd_convert_state state;  // loaded, lines created
    tmlist<tmairport_pd_runway_layout> layouts;
    tmlist<tm_airport_pd_groundtext> texts;
    std::vector<bg_line> boost_lines;  // the light lines again
    std::vector<double> spacings;      // per light line
};

double Spacing(int32_t kind) {
    return kind == kTmLightLineTaxiwayEdge ? 25.0 : kind == kTmLightLineCentre ? 15.0 : 3.0;
}

const Airport& Nffn() {
    static const std::unique_ptr<Airport> airport = [] {
        auto a = std::make_unique<Airport>();
        const char* path = TM_SOURCE_DIR "/tests/data/airportdata/nffn.tap";
        if (!LoadAirportPd(a->state.airport, tmfilename::InitFromString8(path), true)) {
            std::fprintf(stderr, "cannot load %s\n", path);
            std::exit(1);
        }
        const tm_airport_pd_rwy_pair& pair = a->state.airport.runway_pairs[0];
        a->state.reference_point = Midpoint(pair.runway_pair[0].threshold, pair.runway_pair[1].threshold);
        a->layouts = BuildRunwayLayout(a->state.reference_point, a->state.airport.runway_pairs, 30.0);
        CreateLines(a->state, tmstring16::InitFromString8("NFFN"), a->state.airport.lines, true, 25.0,
                    0.7504915783575618, 0.05);
        for (const tmairport_pd_light_line& line : a->state.light_lines) {
            bg_line boost_line;
            for (const vector2_float64& p : line.points) boost_line.push_back({p.x, p.y});
            a->boost_lines.push_back(boost_line);
            a->spacings.push_back(Spacing(line.kind));
        }
        for (const tm_airport_pd_parking_position& parking : a->state.airport.parking_positions) {
            tm_airport_pd_groundtext text;
            text.position = {parking.position.x * 180 / kTmPi, parking.position.y * 180 / kTmPi};
            text.size = {1.5, 3.0};
            text.direction = parking.direction * 180 / kTmPi;
            text.value = tmstring8::FromView(std::string(parking.name.View()) + "<LB><arrowup>");
            text.background = tmstring8::InitFromCString("box");
            text.strokecolor = tmstring8::InitFromCString("black");
            text.pointing = tmstring8::InitFromCString("down");
            a->texts.Add(std::move(text));
        }
        return a;
    }();
    return *airport;
}

const tmstring8 kLightType = tmstring8::InitFromCString("center_line_light");
const tmstring8 kConfiguration = tmstring8::InitFromCString("gg");

void LightsEngine(benchmark::State& state) {
    const Airport& a = Nffn();
    uint64_t lights = 0;
    for (auto _ : state) {
        ::cultivation cultivation;
        for (uint64_t i = 0; i < a.state.light_lines.Count(); ++i) {
            PlaceLightsAlongLine(a.state, a.spacings[i], kLightType, kConfiguration, 0, 0.0,
                                 a.state.light_lines[i], cultivation);
        }
        lights = cultivation.airport_light_list.Count();
        benchmark::DoNotOptimize(cultivation.airport_light_list.data);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lights));
    state.counters["lights"] = static_cast<double>(lights);
}

// Boost's points at the same spacing from the start, then the end point; oriented along their edge and
// converted and appended as the engine does.
void LightsBoostInterpolate(benchmark::State& state) {
    const Airport& a = Nffn();
    uint64_t lights = 0;
    for (auto _ : state) {
        ::cultivation cultivation;
        for (size_t i = 0; i < a.boost_lines.size(); ++i) {
            bg_points points;
            bg::line_interpolate(a.boost_lines[i], a.spacings[i], points);
            // Each light faces along the way from the light before it (Boost does not say on which edge a
            // point lies).
            bg_point previous = a.boost_lines[i].front();
            const bg_point& second = a.boost_lines[i][1];
            const auto add = [&](const bg_point& p, double dx, double dy) {
                const vector2_float64 position = LocalToGeodetic(a.state.reference_point, {p.x(), p.y()});
                const double heading = WrapHeading(kTmHalfPi - PolarAngle(dx, dy));
                cultivation.AddAirportLight(kLightType, kConfiguration, {position.x, position.y, 0},
                                            static_cast<float>(heading), 0);
            };
            add(previous, second.x() - previous.x(), second.y() - previous.y());
            for (const bg_point& p : points) {
                add(p, p.x() - previous.x(), p.y() - previous.y());
                previous = p;
            }
        }
        lights = cultivation.airport_light_list.Count();
        benchmark::DoNotOptimize(cultivation.airport_light_list.data);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lights));
    state.counters["lights"] = static_cast<double>(lights);
}

// Boost's interpolation alone, for the share it takes of the placement.
void LightsBoostInterpolateOnly(benchmark::State& state) {
    const Airport& a = Nffn();
    uint64_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (size_t i = 0; i < a.boost_lines.size(); ++i) {
            bg_points points;
            bg::line_interpolate(a.boost_lines[i], a.spacings[i], points);
            count += points.size() + 1;
            benchmark::DoNotOptimize(points.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

template <class Paint>
void RunPaint(benchmark::State& state, Paint paint) {
    uint64_t made = 0;
    for (auto _ : state) made = paint();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * made));
    state.counters["decals"] = static_cast<double>(made);
}

void PaintMarkings(benchmark::State& state) {
    const Airport& a = Nffn();
    RunPaint(state, [&a] {
        tmlist<tmairport_pd_runway_layout> layouts = a.layouts;
        tmrandom random;
        random.Seed(19);
        tmlist<tmairport_pd_decal> decals;
        tmlist<tmairport_pd_object_placement> placements;
        CreateRunwayMarkings(a.state.reference_point, random, layouts, decals, placements);
        return decals.Count();
    });
}

void PaintLines(benchmark::State& state) {
    const Airport& a = Nffn();
    RunPaint(state, [&a] {
        tmairport_pd_convert_state lines_state;
        lines_state.reference_point = a.state.reference_point;
        CreateLines(lines_state, tmstring16::InitFromString8("NFFN"), a.state.airport.lines, true, 25.0,
                    0.7504915783575618, 0.05);
        return lines_state.decal_lines.Count();
    });
}

void PaintTexts(benchmark::State& state) {
    const Airport& a = Nffn();
    RunPaint(state, [&a] {
        tmlist<tmairport_pd_decal> decals;
        tmlist<tmairport_pd_decal_line> lines;
        CreateGroundTexts(a.texts, a.state.reference_point, 100.0, decals, lines);
        return decals.Count() + lines.Count();
    });
}

BENCHMARK(LightsEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(LightsBoostInterpolate)->Unit(benchmark::kMicrosecond);
BENCHMARK(LightsBoostInterpolateOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintMarkings)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Nffn();
    return TmBenchRunWithRatios(argc, argv, {{"LightsEngine", "LightsBoostInterpolate"}});
}
