// A million points through the geodesy of generated scenery, beside GeographicLib on the same points:
// - round trip: longitude/latitude/height -> ECEF -> moved by a local (east, north, up) offset -> lon/lat;
// - local frame: offsets from one fixed origin (an airport's reference point) -> ECEF -> lon/lat.
// Prints points per second of each and the speed ratio against GeographicLib.

#include <benchmark/benchmark.h>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"

namespace {

constexpr size_t kPoints = 1000000;
constexpr double kDeg = kTmPi / 180;

struct Points {
    std::vector<double> lon, lat, h;       // radians, metres
    std::vector<double> lon_deg, lat_deg;  // the same in degrees, GeographicLib's unit
    std::vector<double> east, north, up;   // local offsets, metres
};

const Points& TestPoints() {
    static const Points points = [] {
        Points p;
        std::mt19937_64 random(20240611);
        std::uniform_real_distribution<double> lon(-kTmPi, kTmPi), sin_lat(-1, 1), height(-100, 4500),
            offset(-5000, 5000), up(-50, 300);
        for (auto* v : {&p.lon, &p.lat, &p.h, &p.lon_deg, &p.lat_deg, &p.east, &p.north, &p.up})
            v->reserve(kPoints);
        for (size_t i = 0; i < kPoints; ++i) {
            // Uniform over the sphere's area, poles and antimeridian included.
            p.lon.push_back(lon(random));
            p.lat.push_back(TmAsin(sin_lat(random)));
            p.h.push_back(height(random));
            p.lon_deg.push_back(p.lon.back() / kDeg);
            p.lat_deg.push_back(p.lat.back() / kDeg);
            p.east.push_back(offset(random));
            p.north.push_back(offset(random));
            p.up.push_back(up(random));
        }
        return p;
    }();
    return points;
}

constexpr double kOriginLatDeg = 46.9124, kOriginLonDeg = 7.4982, kOriginH = 510;

// Runs one conversion per point over all points; the returned values are summed so none is optimised away.
template <class PerPoint>
void RunOverPoints(benchmark::State& state, PerPoint per_point) {
    for (auto _ : state) {
        double checksum = 0;
        for (size_t i = 0; i < kPoints; ++i) checksum += per_point(i);
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

void RoundTripEngine(benchmark::State& state) {
    const Points& p = TestPoints();
    RunOverPoints(state, [&p](size_t i) {
        const vector3_float64 ecef = LonLatHeightToEcef(p.lon[i], p.lat[i], p.h[i]);
        const vector3_float64 moved = EcefAddLocalOffset3(ecef, {p.east[i], p.north[i], p.up[i]});
        const vector2_float64 lon_lat = EcefToLonLat(moved);
        return lon_lat.x + lon_lat.y;
    });
}

void RoundTripGeographicLib(benchmark::State& state) {
    const Points& p = TestPoints();
    const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
    std::vector<double> rotation(9);
    RunOverPoints(state, [&](size_t i) {
        double x, y, z, lat, lon, h;
        // rotation takes local east-north-up into geocentric axes.
        earth.Forward(p.lat_deg[i], p.lon_deg[i], p.h[i], x, y, z, rotation);
        const double e = p.east[i], n = p.north[i], u = p.up[i];
        x += rotation[0] * e + rotation[1] * n + rotation[2] * u;
        y += rotation[3] * e + rotation[4] * n + rotation[5] * u;
        z += rotation[6] * e + rotation[7] * n + rotation[8] * u;
        earth.Reverse(x, y, z, lat, lon, h);
        return lat + lon;
    });
}

void LocalFrameEngine(benchmark::State& state) {
    const Points& p = TestPoints();
    const vector3_float64 origin = LonLatHeightToEcef(kOriginLonDeg * kDeg, kOriginLatDeg * kDeg, kOriginH);
    RunOverPoints(state, [&](size_t i) {
        const vector2_float64 lon_lat =
            EcefToLonLat(EcefAddLocalOffset3(origin, {p.east[i], p.north[i], p.up[i]}));
        return lon_lat.x + lon_lat.y;
    });
}

void LocalFrameGeographicLib(benchmark::State& state) {
    const Points& p = TestPoints();
    const GeographicLib::LocalCartesian local(kOriginLatDeg, kOriginLonDeg, kOriginH);
    RunOverPoints(state, [&](size_t i) {
        double lat, lon, h;
        local.Reverse(p.east[i], p.north[i], p.up[i], lat, lon, h);
        return lat + lon;
    });
}

BENCHMARK(RoundTripEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTripGeographicLib)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalFrameEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalFrameGeographicLib)->Unit(benchmark::kMillisecond);

// Console output plus, at the end, points per second and the engine's speed relative to GeographicLib.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* topic : {"RoundTrip", "LocalFrame"}) {
            const double engine = rates_[std::string(topic) + "Engine"];
            const double reference = rates_[std::string(topic) + "GeographicLib"];
            if (engine <= 0 || reference <= 0) continue;
            std::printf("%-10s engine %.3g points/s, GeographicLib %.3g points/s, ratio %.2f\n", topic,
                        engine, reference, engine / reference);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TestPoints();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
