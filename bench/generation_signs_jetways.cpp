// Taxiway signs, jetways and jetway extensions: one airport's work is CreateTaxiSigns of 1,000 signs
// (texts like a real airport's, one to three elements, every size type, a support mesh), CreateJetways of
// 300 jetways and CreateJetwayExtensions of 300 extensions.
//
// - Pool: 1 and 8 airports at once, one job per airport on a thread pool of 8 background workers, as the
//   batch export runs them.
// - Reference: the same airports converted one after another on one thread (no library builds these).
// - Control: the same on arithmetic alone (no lock, log or allocation), to show what parallelism the
//   machine offers during the run.
// Counters: signs per second (a thousand per airport). Printed afterwards: the time ratios, and the
// scaling of 8 airports on the pool against the same work on one thread (1.0 is linear). It should reach
// 0.7 but cannot reach 1.0: every sign adds three textures to the shared texture cache and removes them
// again under the cache's single lock, and every sign writes its layout lines to the log under the log's
// lock. The control shows how much of any shortfall is the machine's.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/tm_bench_ratio.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsysthread_pool.h"
#include "generation/tmairport_pd_jetways.h"
#include "generation/tmairport_pd_taxisigns.h"
#include "tests/common/tmtest_resource_scenes.h"

namespace {

constexpr int kSigns = 1000;
constexpr int kJetways = 300;
constexpr double kDegreesPerMetreEast = 1 / 6378137.0 * 57.29577951308232;
constexpr double kDegreesPerMetreNorth = 1 / 6335439.0 * 57.29577951308232;

struct airport_input {
    tmlist<tm_airport_pd_taxisign> signs;
    tmlist<tm_airport_pd_jetway> jetways;
    tmlist<tm_airport_pd_jetway_extension> extensions;
};

tm_airport_pd_taxisign_element Element(const char* type, const char* value) {
    tm_airport_pd_taxisign_element e;
    e.type = tmstring8::InitFromCString(type);
    e.value = tmstring8::InitFromCString(value);
    return e;
}

// One airport's records about the reference point (0, 0), spread over 2 km.
airport_input MakeAirport(uint32_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> metres(-1000, 1000), heading(0, 360), unit(0, 1);
    static const char* const kLetters[] = {"A", "B", "C", "D", "F", "G", "H", "K", "M", "N"};
    static const char* const kDestinations[] = {"A<RIGHT>", "<left>B", "<LEFT>G<RIGHT>", "09-27",
                                                "CARGO",    "<UP>A",   "B<RIGHTDOWN>",   "APRON 2"};
    static const char* const kRunways[] = {"09-27", "27-09", "02-20", "<HOLD0>", "09"};
    airport_input a;
    a.signs.Reserve(kSigns);
    for (int i = 0; i < kSigns; ++i) {
        tm_airport_pd_taxisign& s = a.signs.Emplace();
        s.position = {metres(random) * kDegreesPerMetreEast, metres(random) * kDegreesPerMetreNorth};
        s.direction = heading(random);
        s.name = tmstring8::InitFromCString("{@L}A{@R}09-27");
        s.sizetype = 1 + i % 5;
        s.elements.Add(Element("location", kLetters[i % 10]));
        switch (i % 4) {
            case 0:
                s.elements.Add(Element("runway", kRunways[i % 5]));
                break;
            case 1:
                s.elements.Add(Element("destination", kDestinations[i % 8]));
                break;
            case 2:
                s.elements.Add(Element("linebreak", ""));
                s.elements.Add(Element("destination", kDestinations[(i / 4) % 8]));
                break;
            default:
                s.elements.Add(Element("remainingrunway", i % 8 == 3 ? "3" : "<HALF>"));
                break;
        }
    }
    a.jetways.Reserve(kJetways);
    a.extensions.Reserve(kJetways);
    for (int i = 0; i < kJetways; ++i) {
        const double x = metres(random), y = metres(random), h = heading(random);
        tm_airport_pd_jetway& j = a.jetways.Emplace();
        j.position = {x * kDegreesPerMetreEast, y * kDegreesPerMetreNorth};
        j.direction = h;
        j.extension_direction = -40 + 80 * unit(random);
        j.extension_pitch = -4 + 8 * unit(random);
        j.extension_amount = 12 * unit(random);
        j.exit_direction = 90 * unit(random);
        j.mounting_elevation = 3 + 5 * unit(random);
        j.mounting_support = i % 3 != 0;
        j.docked = i % 2 == 0;
        // A walkway 15 to 40 m long towards the jetway's heading, both ends facing along it.
        tm_airport_pd_jetway_extension& e = a.extensions.Emplace();
        const double length = 15 + 25 * unit(random);
        const double r = h * 3.14159265358979323846 / 180;
        e.position = j.position;
        e.direction = h + 20 * (unit(random) - 0.5);
        e.mounting_elevation = 4;
        e.end_position = {(x + length * TmSin(r)) * kDegreesPerMetreEast,
                          (y + length * TmCos(r)) * kDegreesPerMetreNorth};
        e.end_direction = h + 180 + 20 * (unit(random) - 0.5);
        e.end_mounting_elevation = 3 + unit(random);
    }
    return a;
}

const tmxglscene& Resources() {
    static const tmxglscene* scene = new tmxglscene(TmTestTaxiSignResources());
    return *scene;
}

const std::vector<airport_input>& Airports() {
    static const std::vector<airport_input> airports = [] {
        std::vector<airport_input> list;
        for (uint32_t i = 0; i < 8; ++i) list.push_back(MakeAirport(30 + i));
        return list;
    }();
    return airports;
}

// One airport's signs, jetways and extensions; the scenes are dropped at the end, as the export drops an
// airport's scenes once its files are written.
uint64_t ConvertAirport(const airport_input& a) {
    static const tmstring16 name = tmstring16::InitFromString8("bench");
    tmxglscene signs, jetways, extensions;
    CreateTaxiSigns(signs, name, a.signs, {0, 0}, Resources());
    CreateJetways(jetways, name, a.jetways, {0, 0});
    CreateJetwayExtensions(extensions, name, a.extensions, {0, 0});
    return signs.geometry_list.Count() + jetways.virtual_geometry_list.Count() +
           extensions.geometry_list.Count();
}

// The control: arithmetic alone, about as long as one airport's work, with no lock, log or allocation. Its
// scaling on the pool is what the machine offers at the time of the run (other processes share it).
uint64_t Compute() {
    double x = 1;
    for (int i = 0; i < 12000000; ++i) x = x * 1.0000001 + 1e-9;
    benchmark::DoNotOptimize(x);
    return static_cast<uint64_t>(x);
}

void SetSignCounter(benchmark::State& state, int airports) {
    state.counters["signs/s"] = benchmark::Counter(
        static_cast<double>(kSigns) * airports * state.iterations(), benchmark::Counter::kIsRate);
}

void Prepare() {
    tmsyslog::SetFilePath("/dev/null");
    tmsyslog::SetEchoStream(nullptr);
    Airports();
    Resources();
}

void OneThread(benchmark::State& state, int airports, bool control) {
    Prepare();
    for (auto _ : state) {
        uint64_t made = 0;
        for (int i = 0; i < airports; ++i) made += control ? Compute() : ConvertAirport(Airports()[i]);
        benchmark::DoNotOptimize(made);
    }
    SetSignCounter(state, airports);
}

void Pool(benchmark::State& state, int airports, bool control) {
    Prepare();
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 8, 0, 8);
    std::vector<tmsysthread_job_handle> jobs;
    for (int i = 0; i < airports; ++i) jobs.push_back(tmsysthread_job::Create());
    for (auto _ : state) {
        for (int i = 0; i < airports; ++i) {
            const airport_input* input = &Airports()[i];
            tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow, jobs[i].get(),
                                   [input, control](uint64_t) {
                                       benchmark::DoNotOptimize(control ? Compute() : ConvertAirport(*input));
                                   });
        }
        for (tmsysthread_job_handle& job : jobs) job->Wait();
    }
    for (tmsysthread_job_handle& job : jobs) tmsysthread_job::WaitAndRelease(job);
    tmsysthread_pool::DestroyHandle(pool);
    SetSignCounter(state, airports);
}

}  // namespace

// Real time: the pool's work runs on its workers while the benchmark's thread waits.
BENCHMARK_CAPTURE(OneThread, one, 1, false)
    ->Name("OneThread/1_airport")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pool, one, 1, false)->Name("Pool/1_airport")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OneThread, eight, 8, false)
    ->Name("OneThread/8_airports")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pool, eight, 8, false)
    ->Name("Pool/8_airports")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OneThread, control, 8, true)
    ->Name("OneThread/8_computes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pool, control, 8, true)
    ->Name("Pool/8_computes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tm_bench_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios({{"Pool/1_airport/real_time", "OneThread/1_airport/real_time"},
                          {"Pool/8_airports/real_time", "OneThread/8_airports/real_time"},
                          {"Pool/8_computes/real_time", "OneThread/8_computes/real_time"}});
    const auto scaling = [&](const char* pool, const char* one) {
        const auto p = reporter.times.find(pool);
        const auto o = reporter.times.find(one);
        return p == reporter.times.end() || o == reporter.times.end() ? 0.0 : o->second / p->second / 8;
    };
    const double signs = scaling("Pool/8_airports/real_time", "OneThread/8_airports/real_time");
    const double machine = scaling("Pool/8_computes/real_time", "OneThread/8_computes/real_time");
    std::printf(
        "\nscaling on 8 workers (1.0 is linear): signs, jetways and extensions %.2f (goal 0.7); "
        "arithmetic alone %.2f (what the machine offers now)\n",
        signs, machine);
    return 0;
}
