// The log and the job pool, each against its reference in one run:
// - log throughput in lines per second, echoed to a console stream (/dev/null) and appended to a file, from
//   one thread and from eight; and the two ways of appending a line to the file: keeping it open and
//   flushing per line (what the log does) against opening and closing it per line (checked to give the
//   same file contents);
// - the per-job cost of the pool against a std::thread and a std::async per job on the same work.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tmsyslog.h"
#include "foundation/tmsysthread_parallel_for.h"
#include "foundation/tmsysthread_pool.h"
#include "tm_bench_ratio.h"

namespace {

// The process id in the name, as in "tm_bench_runtime_<pid>_log.log", keeps two runs at once from
// appending to each other's files.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("tm_bench_runtime_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// --- Log ---

// The log writes to a scratch file and echoes to /dev/null for the whole run.
struct log_setup {
    // The file path, echo stream, prefix and column are all set before Init is called, so the log
    // starts with them.
    log_setup() : path(TempPath("log.log")), console(std::fopen("/dev/null", "wb")) {
        tmsyslog::SetFilePath(path);
        tmsyslog::SetEchoStream(console);
        tmsyslog::SetChannelPrefix(false);
        tmsyslog::SetColumn(16);
        tmsyslog::Init(true, false);
    }
    // The echo stream is set back to stdout before the /dev/null stream is closed, so the log
    // never holds a closed FILE*; the scratch file is removed last.
    ~log_setup() {
        tmsyslog::Init(false, false);
        tmsyslog::SetEchoStream(stdout);
        tmsyslog::SetFilePath("tm.log");
        if (console) std::fclose(console);
        std::filesystem::remove(path);
    }
    std::string path;
    std::FILE* console;
};

// i is local, so under Threads(8) every thread numbers its own lines; each iteration logs one
// line, so items per second are lines per second.
void LogLines(benchmark::State& state) {
    const std::string airport = "LSZH";
    int64_t i = 0;
    for (auto _ : state) {
        tmsyslog::Info("application", "(airport %s: %d of %d converted, %.2f s)\n", airport.c_str(), ++i, 500,
                       1.25);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same lines for both file strategies.
std::string Line(int64_t i) {
    // For i = 3 this gives "        1.25:   (airport LSZH: 3 of 500 converted)\n".
    return "        1.25:   (airport LSZH: " + std::to_string(i) + " of 500 converted)\n";
}

// Only the write and flush are inside the timed loop; opening, closing and removing the file are
// not counted.
void AppendKeptOpen(benchmark::State& state) {
    const std::string path = TempPath("kept_open.log");
    std::FILE* f = std::fopen(path.c_str(), "ab");
    int64_t i = 0;
    for (auto _ : state) {
        const std::string line = Line(++i);
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
    }
    std::fclose(f);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}

// Each line pays one fopen and one fclose inside the timed loop; append mode lets the file grow
// across iterations.
void AppendOpenPerLine(benchmark::State& state) {
    const std::string path = TempPath("open_per_line.log");
    int64_t i = 0;
    for (auto _ : state) {
        const std::string line = Line(++i);
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Both strategies, 2000 lines each, leave the same bytes in the file, also while the file is read in between.
bool SameFileContents() {
    const std::string a = TempPath("same_a.log"), b = TempPath("same_b.log");
    std::FILE* kept = std::fopen(a.c_str(), "ab");
    // If file a cannot be opened the result is false and the loop never runs; a false comparison
    // also ends the loop early.
    bool same = kept != nullptr;
    for (int64_t i = 0; same && i < 2000; ++i) {
        const std::string line = Line(i);
        std::fwrite(line.data(), 1, line.size(), kept);
        std::fflush(kept);
        std::FILE* f = std::fopen(b.c_str(), "ab");
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
        // Compares at i = 0, 500, 1000 and 1500 while a is still open, so its flushed lines must
        // already be in the file.
        if (i % 500 == 0) same = ReadAll(a) == ReadAll(b);
    }
    if (kept) std::fclose(kept);
    // Requiring a to be non-empty keeps two files that both failed to be written from counting as
    // the same.
    same = same && ReadAll(a) == ReadAll(b) && !ReadAll(a).empty();
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    return same;
}

// --- Jobs ---

constexpr int kJobsPerIteration = 64;

// About a microsecond of arithmetic, the same for every runner.
uint64_t Work(uint64_t seed) {
    // seed | 1 makes the start odd, so seeds 2k and 2k+1 start alike, e.g. 0 and 1 or 2 and 3, and
    // return the same value.
    uint64_t x = seed | 1;
    for (int i = 0; i < 400; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

void JobsInline(benchmark::State& state) {
    uint64_t results[kJobsPerIteration];
    for (auto _ : state) {
        for (int j = 0; j < kJobsPerIteration; ++j) results[j] = Work(j);
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}

void JobsPool(benchmark::State& state) {
    // The pool and the 64 job handles are made once outside the timed loop and reused, so each
    // iteration times only posting and waiting.
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, GetHardwareConcurrency(), 0);
    std::vector<tmsysthread_job_handle> jobs;
    for (int j = 0; j < kJobsPerIteration; ++j) jobs.push_back(tmsysthread_job::Create());
    uint64_t results[kJobsPerIteration];
    for (auto _ : state) {
        for (int j = 0; j < kJobsPerIteration; ++j) {
            // Each job writes only its own slot results[j], j being captured by value; the
            // uint64_t argument is ignored.
            tmsysthread_pool::Post(pool.get(), 2, jobs[j].get(),
                                   [&results, j](uint64_t) { results[j] = Work(j); });
        }
        // Waiting on all jobs before DoNotOptimize makes sure all 64 results are written and no
        // job is reposted while still running.
        for (tmsysthread_job_handle& job : jobs) job->Wait();
        benchmark::DoNotOptimize(results);
    }
    for (tmsysthread_job_handle& job : jobs) tmsysthread_job::WaitAndRelease(job);
    tmsysthread_pool::DestroyHandle(pool);
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}

// Thread creation and joining for all 64 jobs fall inside every iteration, so they are part of the
// per-job cost.
void JobsStdThread(benchmark::State& state) {
    uint64_t results[kJobsPerIteration];
    for (auto _ : state) {
        std::vector<std::thread> threads;
        threads.reserve(kJobsPerIteration);
        for (int j = 0; j < kJobsPerIteration; ++j)
            threads.emplace_back([&results, j] { results[j] = Work(j); });
        for (std::thread& t : threads) t.join();
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}

void JobsStdAsync(benchmark::State& state) {
    uint64_t results[kJobsPerIteration];
    for (auto _ : state) {
        std::vector<std::future<void>> futures;
        futures.reserve(kJobsPerIteration);
        for (int j = 0; j < kJobsPerIteration; ++j) {
            // std::launch::async keeps the task from being deferred until get, so every launch
            // starts asynchronous work.
            futures.push_back(std::async(std::launch::async, [&results, j] { results[j] = Work(j); }));
        }
        for (std::future<void>& f : futures) f.get();
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}

void JobsParallelFor(benchmark::State& state) {
    uint64_t results[kJobsPerIteration];
    for (auto _ : state) {
        tmsysthread_parallel_for::DoWorkAllThreads(kJobsPerIteration,
                                                   [&results](uint64_t j) { results[j] = Work(j); });
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}

}  // namespace

int main(int argc, char** argv) {
    // Lives for the whole of main, so every log benchmark writes to the scratch file and
    // /dev/null, and the log settings are restored only after the contents check.
    const log_setup log;
    benchmark::RegisterBenchmark("Log/file+console", LogLines)->Unit(benchmark::kMicrosecond);
    // The same benchmark again under the same name, run by eight threads at once and timed by wall
    // clock.
    benchmark::RegisterBenchmark("Log/file+console", LogLines)
        ->Threads(8)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("LogFile/kept-open-flush", AppendKeptOpen)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("LogFile/open-per-line", AppendOpenPerLine)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs64/inline", JobsInline)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs64/tmsysthread_pool", JobsPool)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs64/parallel_for", JobsParallelFor)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs64/std::thread", JobsStdThread)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs64/std::async", JobsStdAsync)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);

    // The "/real_time" suffix appears where UseRealTime was set, as the library appends it to
    // those names; the LogFile pair runs without it.
    const int result =
        TmBenchRunWithRatios(argc, argv,
                             {{"LogFile/kept-open-flush", "LogFile/open-per-line"},
                              {"Jobs64/tmsysthread_pool/real_time", "Jobs64/std::thread/real_time"},
                              {"Jobs64/tmsysthread_pool/real_time", "Jobs64/std::async/real_time"},
                              {"Jobs64/parallel_for/real_time", "Jobs64/std::thread/real_time"}});
    // The contents check runs after the benchmarks and is only printed; the exit code stays the
    // benchmarks' result.
    std::printf("kept-open and open-per-line give identical file contents: %s\n",
                SameFileContents() ? "yes" : "NO");
    return result;
}
