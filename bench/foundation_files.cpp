// What the file layer's look at a file and its copy cost beside the bare system calls.
//
// Stat data (tmsysfile::StatOf) carry the mount that holds the file: one statx(2) where the kernel gives a
// unique mount id (Linux 6.8 on), and on older kernels a statfs of the file more (its file system's own id
// and kind). Both forms are measured against a bare stat(2) of the same file, the least any look costs; a
// re-run looks at every input and output once.
//
// A copy over a target that holds the source's bytes already (a scene pair's re-run copies its images and
// animations again) compares the two files and leaves the target; it is measured against the copy that
// writes the target anew (a target of other bytes), which every copy was before: reading twice should cost
// less than writing, and the target keeps its inode.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/tmsysfile.h"
#include "tm_bench_ratio.h"
#include "tm_bench_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    return TmBenchScratchFolderMade("files");
}

// A file of n bytes of one value at name in the folder, written once.
std::string FileOf(const std::string& name, int64_t n, char value) {
    const fs::path path = Folder() / name;
    if (!fs::exists(path))
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(n), value);
    return path.string();
}

void BM_StatOf(benchmark::State& state, bool unique) {
    const tmfilename path = tmfilename::InitFromString8(FileOf("stat.bin", 1000, 's'));
    tmsysfile::SetUniqueMountIds(unique);
    for (auto _ : state) {
        tmsysfile_stat stat;
        if (!tmsysfile::StatOf(path, stat)) state.SkipWithError("no stat data");
        benchmark::DoNotOptimize(stat.mount);
    }
    tmsysfile::SetUniqueMountIds(true);
}
BENCHMARK_CAPTURE(BM_StatOf, unique_mount_id, true);
BENCHMARK_CAPTURE(BM_StatOf, older_kernels, false);

void BM_BareStat(benchmark::State& state) {
    const std::string path = FileOf("stat.bin", 1000, 's');
    for (auto _ : state) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) state.SkipWithError("no stat");
        benchmark::DoNotOptimize(st.st_ino);
    }
}
BENCHMARK(BM_BareStat);

// A copy of 4 MiB over a target of the same bytes (kept) or of other bytes (written anew each time).
void BM_Copy(benchmark::State& state, bool same) {
    constexpr int64_t kBytes = 4 << 20;
    const tmfilename source = tmfilename::InitFromString8(FileOf("source.bin", kBytes, 's'));
    const std::string target = (Folder() / (same ? "kept.bin" : "written.bin")).string();
    const tmfilename target_path = tmfilename::InitFromString8(target);
    if (!tmsysfile::CopyFile(source, target_path)) state.SkipWithError("no copy");
    for (auto _ : state) {
        if (!same) {
            state.PauseTiming();
            std::fstream(target, std::ios::binary | std::ios::in | std::ios::out).put('t');
            state.ResumeTiming();
        }
        if (!tmsysfile::CopyFile(source, target_path)) state.SkipWithError("no copy");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK_CAPTURE(BM_Copy, over_the_same_bytes, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Copy, over_other_bytes, false)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return TmBenchRunWithRatios(argc, argv,
                                {{"BM_StatOf/unique_mount_id", "BM_BareStat"},
                                 {"BM_StatOf/older_kernels", "BM_BareStat"},
                                 {"BM_Copy/over_the_same_bytes", "BM_Copy/over_other_bytes"}});
}
