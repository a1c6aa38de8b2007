// Loading and saving a large generated airport (about 200k tarmac and line points, thousands of lights,
// plants and objects) as a TAP file in the text, binary and compressed forms. Loads include the range check
// and the conversion to radians; the conversion alone runs as its own benchmark. Throughput is given in
// bytes of the file per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmmath.h"
#include "reflection/tm2file.h"

namespace {

// Deterministic values in [0, 1) (a 64-bit LCG's high bits).
struct sequence {
    // The state starts at a fixed value, so every run generates the same airport and the same file
    // sizes, and timings can be compared across runs.
    uint64_t state = 0x9e3779b97f4a7c15ull;
    double Next() {
        // One step of a 64-bit linear congruential generator; unsigned arithmetic wraps modulo
        // 2^64, so the multiply and add cannot overflow.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Shifting right by 11 keeps the top 53 bits, which a double holds exactly; scaling by
        // 2^-53 maps them to [0, 1), so the largest, 2^53 - 1, gives just under 1.
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
};

tmstring8 Text(const char* text) {
    return tmstring8::InitFromCString(text);
}

// A field of about 4 x 2 km around (8.2 E, 46.9 N), in degrees as a TAP file holds it.
tm_airport_pd MakeLargeAirport() {
    // With kSpan 0.05, point gives longitudes in [8.2, 8.25) and latitudes in [46.9, 46.95)
    // degrees.
    constexpr double kLon = 8.2, kLat = 46.9, kSpan = 0.05;
    sequence random;
    // x is drawn before y; every value after depends on the order of draws, so adding or
    // reordering a draw anywhere changes the whole generated airport.
    const auto point = [&] {
        return vector2_float64{kLon + kSpan * random.Next(), kLat + kSpan * random.Next()};
    };
    // A wobbly ring or polyline of n points around a centre.
    const auto shape = [&](tmlist<vector2_float64>& points, int n, double radius) {
        // Radius is in degrees, like the points; each point lies 0.8 to 1.2 times radius from the
        // centre, so radius 0.002 gives distances in [0.0016, 0.0024).
        const vector2_float64 centre = point();
        points.Reserve(static_cast<uint64_t>(n));
        for (int i = 0; i < n; ++i) {
            // The angle advances 2*pi/n per point, so n points go once round; the last stops one
            // step short of the first, leaving the ring open.
            const double angle = 2 * M_PI * i / n;
            const double r = radius * (0.8 + 0.4 * random.Next());
            points.Add({centre.x + r * TmCos(angle), centre.y + r * TmSin(angle)});
        }
    };

    tm_airport_pd airport;
    airport.icao.Assign("XBIG");
    airport.name = tmstring16::InitFromCString("Generated Field");
    airport.elevation = 450;
    airport.tower_position = point();
    // Eight runway pairs; each end gets its own random threshold and a direction in [0, 360)
    // degrees.
    for (int i = 0; i < 8; ++i) {
        tm_airport_pd_rwy_pair& pair = *airport.runway_pairs.AddDefault();
        pair.width = 45;
        pair.material = Text("asphalt_runway__typestd__brightness6");
        for (tm_airport_pd_rwy& end : pair.runway_pair) {
            end.threshold = point();
            end.direction = 360 * random.Next();
            end.identifier = Text("09");
            end.marking_threshold = true;
        }
    }
    for (int i = 0; i < 1000; ++i) {
        tm_airport_pd_tarmac& tarmac = *airport.tarmacs.AddDefault();
        // 1,000 tarmacs of 100 points and 2,000 lines of 50 points make the 200,000 points
        // PointCount reports.
        shape(tarmac.points, 100, 0.002);
        tarmac.level = i % 3;
        tarmac.material = Text(i % 2 ? "asphalt_apron__typestd" : "concrete_apron__typestd");
    }
    for (int i = 0; i < 2000; ++i) {
        tm_airport_pd_line& line = *airport.lines.AddDefault();
        shape(line.points, 50, 0.001);
        line.name = Text(i % 2 ? "taxi_center_black" : "taxi_edge_black");
    }
    // One boundary ring of 400 points with radius 0.03 degrees, wider than the field's 0.05 span
    // allows inside it, so points can fall outside [kLon, kLon + kSpan).
    shape(airport.boundaries.AddDefault()->points, 400, 0.03);
    for (int i = 0; i < 5000; ++i) {
        tm_airport_pd_light& light = *airport.lights.AddDefault();
        const vector2_float64 p = point();
        light.position = {p.x, p.y, 0.3};
        light.direction1 = {static_cast<float>(360 * random.Next()), 0, 0};
        light.intensity = 10;
        light.group_index = static_cast<uint32_t>(i % 7);
    }
    for (int i = 0; i < 5000; ++i) {
        tm_airport_pd_plant& plant = *airport.plants.AddDefault();
        plant.position = point();
        plant.height = 5 + 15 * random.Next();
        plant.type = Text("tree");
        plant.species = Text(i % 2 ? "oak" : "birch");
    }
    for (int i = 0; i < 2000; ++i) {
        tm_airport_pd_airportlight& light = *airport.airport_lights.AddDefault();
        light.position = point();
        light.direction = 360 * random.Next();
        light.name = Text("edge");
        light.configuration = Text("taxiway_edge_blue");
        light.group = Text("taxiway");
    }
    for (int i = 0; i < 1000; ++i) {
        tm_airport_pd_xref& xref = *airport.xrefs.AddDefault();
        xref.position = point();
        xref.name = Text("windsock");
        tm_airport_pd_parking_position& parking = *airport.parking_positions.AddDefault();
        parking.position = point();
        parking.radius = 20;
        parking.name = Text("Stand");
    }
    for (int i = 0; i < 200; ++i) {
        tm_airport_pd_building& building = *airport.buildings.AddDefault();
        building.position = point();
        building.type = Text("terminal");
        building.height = 12;
        shape(building.outline, 40, 0.0005);
        tm_airport_pd_roof_installation& roof = *building.roof_installations.AddDefault();
        roof.type = Text("rectangle");
        // Each roof gets the same five parameters; the first two are the field's reference corner,
        // not the building's drawn position.
        for (double v : {kLon, kLat, 40.0, 12.0, 90.0}) roof.params.Add(v);
    }
    for (int i = 0; i < 300; ++i) {
        tm_airport_pd_taxisign& sign = *airport.taxisigns.AddDefault();
        sign.position = point();
        sign.sizetype = 2;
        tm_airport_pd_taxisign_element& element = *sign.elements.AddDefault();
        element.type = Text("location");
        element.value = Text("A");
    }
    return airport;
}

// The airport is built once, on first use, and shared by every benchmark; each benchmark first
// calls it outside its timing loop, so generation is never timed.
const tm_airport_pd& LargeAirport() {
    static const tm_airport_pd airport = MakeLargeAirport();
    return airport;
}

// Only tarmac and line points are counted; boundary and building outline points are left out.
uint64_t PointCount(const tm_airport_pd& airport) {
    uint64_t n = 0;
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) n += tarmac.points.Count();
    for (const tm_airport_pd_line& line : airport.lines) n += line.points.Count();
    return n;
}

enum class form { kText, kBinary, kCompressed };

const char* FormName(form f) {
    switch (f) {
        case form::kText:
            return "text";
        case form::kBinary:
            return "binary";
        case form::kCompressed:
            return "compressed";
    }
    // Reached only for a value outside the three enumerators; it also gives the function a return
    // on every path.
    return "";
}

std::filesystem::path Folder() {
    // The folder name carries the process id, so two runs at once do not overwrite each other's
    // files; it is created on the first call only.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tm_bench_tap_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

tmfilename PathOf(form f) {
    return tmfilename::InitFromString8((Folder() / (std::string(FormName(f)) + ".tap")).string());
}

// The airport saved in the form; binary has no TAP saver of its own and goes through tm2file.
bool Save(const tm_airport_pd& airport, form f) {
    // The binary form passes mode 0 and level 3 to tm2file::SaveFile; the reference needs a
    // non-const pointer, hence the const_cast.
    if (f == form::kBinary) {
        tm2file file;
        return file.SaveFile(PathOf(f), {tm_airport_pd::GetTypeDesc(), const_cast<tm_airport_pd*>(&airport)},
                             0, 3);
    }
    return SaveAirportPd(airport, PathOf(f), f == form::kText);
}

int64_t FileSize(form f) {
    std::error_code error;
    // A failed size query counts as 0 bytes, so throughput then reads as zero instead of stopping
    // the benchmark.
    const auto size = std::filesystem::file_size(std::string(PathOf(f).ToString8().View()), error);
    return error ? 0 : static_cast<int64_t>(size);
}

void BM_SaveTap(benchmark::State& state, form f) {
    const tm_airport_pd& airport = LargeAirport();
    for (auto _ : state) {
        if (!Save(airport, f)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    // Throughput uses the size of the file as the last save left it, times the iteration count.
    state.SetBytesProcessed(state.iterations() * FileSize(f));
    state.counters["file_MB"] = static_cast<double>(FileSize(f)) / 1e6;
}

void BM_LoadTap(benchmark::State& state, form f) {
    // The file in this form is written once, before timing, so every timed load reads the same
    // file.
    if (!Save(LargeAirport(), f)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        // A fresh record each iteration, so no values from the previous load carry over.
        tm_airport_pd airport;
        if (!LoadAirportPd(airport, PathOf(f), true)) {
            state.SkipWithError("load failed");
            return;
        }
        // Keeps the compiler from dropping the load as unused.
        benchmark::DoNotOptimize(airport.tarmacs.data);
    }
    state.SetBytesProcessed(state.iterations() * FileSize(f));
    state.counters["points"] = static_cast<double>(PointCount(LargeAirport()));
}

// The range check and the conversion of a loaded record, without the file.
void BM_CheckAndConvertTap(benchmark::State& state) {
    for (auto _ : state) {
        // Copying the airport is untimed; a fresh copy each pass matters because the conversion
        // changes the record, and each pass must start from degrees.
        state.PauseTiming();
        tm_airport_pd airport = LargeAirport();
        state.ResumeTiming();
        if (!FinishAirportPdLoad(airport, true)) {
            state.SkipWithError("range check failed");
            return;
        }
        benchmark::DoNotOptimize(airport.tarmacs.data);
    }
    state.counters["points"] = static_cast<double>(PointCount(LargeAirport()));
}

// Each form saves to its own file, named after the form, in the shared folder.
BENCHMARK_CAPTURE(BM_SaveTap, text, form::kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTap, binary, form::kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTap, compressed, form::kCompressed)->Unit(benchmark::kMillisecond);
// Each load benchmark writes its own file first, so it does not depend on the save benchmarks
// having run.
BENCHMARK_CAPTURE(BM_LoadTap, text, form::kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTap, binary, form::kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTap, compressed, form::kCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAndConvertTap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Folder() creates the folder if no benchmark did (all filtered out), and it is then removed
    // at once; files are left only if the process ends early.
    std::filesystem::remove_all(Folder());
    return 0;
}
