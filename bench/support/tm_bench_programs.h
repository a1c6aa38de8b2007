#pragma once
// The programs a benchmark that runs whole conversions compares: this build's (bin/tarmacker beside the
// benchmark's bench/ folder) first, then every "name=path" of TM_BENCH_PROGRAMS (':' between entries), so
// that another build (an earlier commit's) runs in the same process, on the same machine state.
//
//   TM_BENCH_PROGRAMS=before=/src/old/build/release/bin/tarmacker build/release/bench/bench_converter_...

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

struct tm_bench_program {
    std::string name;
    std::string path;
};

inline std::vector<tm_bench_program> TmBenchPrograms() {
    std::vector<tm_bench_program> programs;
    const std::filesystem::path own =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/tarmacker";
    programs.push_back({"this_build", own.string()});
    if (const char* list = std::getenv("TM_BENCH_PROGRAMS")) {
        std::stringstream entries(list);
        std::string entry;
        while (std::getline(entries, entry, ':')) {
            const size_t equals = entry.find('=');
            if (equals != std::string::npos)
                programs.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
        }
    }
    return programs;
}

// What one run of a program cost, as the kernel counted it.
struct tm_bench_run {
    bool ok = false;  // it ended with 0
    double wall_s = 0;
    double user_s = 0;
    double system_s = 0;
    double peak_mb = 0;  // its largest resident set
    uint64_t minor_faults = 0;
};

// Runs path on "config.txt" in folder (its working folder), its console output into console (a file there,
// or "/dev/null"), on CPU 0 alone when one_core.
inline tm_bench_run TmBenchRunProgram(const std::string& path, const std::filesystem::path& folder,
                                      const char* console, bool one_core = false) {
    tm_bench_run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        if (one_core) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(0, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        if (chdir(folder.c_str()) != 0) _exit(127);
        // Standard error shares standard output's file description: one offset, so that neither writes over
        // the other's lines.
        if (!std::freopen(console, "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0) _exit(127);
        execl(path.c_str(), path.c_str(), "config.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage kernel{};
    if (wait4(child, &status, 0, &kernel) != child) return run;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.user_s = seconds(kernel.ru_utime);
    run.system_s = seconds(kernel.ru_stime);
    run.peak_mb = static_cast<double>(kernel.ru_maxrss) / 1024;
    run.minor_faults = static_cast<uint64_t>(kernel.ru_minflt);
    return run;
}

// The configuration a run of the program reads: one desktop job with one folder pair, input_folder into
// output_folder (each ending with "/"), and job_members (whole lines of the job's keys, such as its bundle
// folders) before its pairs.
inline std::string TmBenchConfigText(const std::string& input_folder, const std::string& output_folder,
                                     const std::string& job_members = "") {
    return "<[file][][]\n"
           "    <[tmairport_pd_configs][][]\n"
           "        <[list_tmairport_pd_config][configs][]\n"
           "            <[tmairport_pd_config][element][0]\n"
           "                <[string8u][platform][desktop]>\n" +
           job_members +
           "                <[list_tmairport_pd_config_folder_pair][folder_pairs][]\n"
           "                    <[tmairport_pd_config_folder_pair][element][0]\n"
           "                        <[string8][input_folder][" +
           input_folder +
           "]>\n"
           "                        <[string8][output_folder][" +
           output_folder +
           "]>\n"
           "                    >\n"
           "                >\n"
           "            >\n"
           "        >\n"
           "    >\n"
           ">\n";
}

// The figures of the runs TmBenchTimeRuns made: their wall times and peak memories added up.
struct tm_bench_totals {
    double wall_s = 0;
    double peak_mb = 0;
    int runs = 0;
};

// Runs path once per iteration of state in folder, its output folder "out" removed first and its console
// lines into console.txt there; each run's wall time is the iteration's (manual time), its peak memory the
// counter peak_MB, and both are added to totals. False, with the benchmark skipped naming the console, when
// a run fails.
inline bool TmBenchTimeRuns(benchmark::State& state, const std::string& path,
                            const std::filesystem::path& folder, tm_bench_totals& totals) {
    for (auto _ : state) {
        std::filesystem::remove_all(folder / "out");
        const tm_bench_run usage = TmBenchRunProgram(path, folder, "console.txt");
        if (!usage.ok) {
            state.SkipWithError(
                ("the program failed (see " + (folder / "console.txt").string() + ")").c_str());
            return false;
        }
        state.SetIterationTime(usage.wall_s);
        totals.wall_s += usage.wall_s;
        totals.peak_mb += usage.peak_mb;
        ++totals.runs;
        state.counters["peak_MB"] = usage.peak_mb;
    }
    return true;
}
