#pragma once
// Benchmark helper: runs the registered benchmarks and afterwards prints, for each pair (engine, reference)
// of benchmark names, both times per iteration and their ratio (below 1: the engine is faster).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct tm_bench_pair {
    std::string engine;
    std::string reference;
};

class tm_bench_ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    // Prints one line per pair whose two benchmarks ran.
    void PrintRatios(const std::vector<tm_bench_pair>& pairs) const {
        std::printf("\n%-72s %12s %12s %8s\n", "engine vs reference (time per iteration)", "engine",
                    "reference", "ratio");
        for (const tm_bench_pair& pair : pairs) {
            const auto engine = times.find(pair.engine);
            const auto reference = times.find(pair.reference);
            if (engine == times.end() || reference == times.end()) continue;
            std::printf("%-72s %12.1f %12.1f %8.3f\n", (pair.engine + " / " + pair.reference).c_str(),
                        engine->second, reference->second, engine->second / reference->second);
        }
    }

    std::map<std::string, double> times;
};

// Initialises Google Benchmark, runs what is registered and prints the ratios of the pairs.
inline int TmBenchRunWithRatios(int argc, char** argv, const std::vector<tm_bench_pair>& pairs) {
    benchmark::Initialize(&argc, argv);
    tm_bench_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios(pairs);
    return 0;
}
