// The commit journal's reader (tmsysfile::RecoverJournal) on journals of 40,000 and 1,000,000 replaced files,
// against the least any reader of such a file does: reading its bytes and computing their check sum
// (XXH3-128) once. The journal's last file repeats its first, so that the recovery reads and checks the whole
// journal and then refuses it without acting on anything: what is timed is the reading. The reader checks
// every field and every name against all others (a hash set), so it should stay linear: a few times the bare
// read and sum at most, and a million files in well under a second.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/tmsysfile.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_write_group.h"
#include "tm_bench_ratio.h"
#include "tm_bench_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    return TmBenchScratchFolderMade("journal");
}

// A journal of n replaced files in one folder below a root that does not exist, written once per size.
const std::string& JournalOf(int64_t n) {
    static std::string paths[2];
    std::string& path = paths[n > 100000 ? 1 : 0];
    if (!path.empty()) return path;
    path = (Folder() / (".tm-1-" + std::to_string(n) + ".journal")).string();
    const std::string root = "/nonexistent/tm_bench_journal/out/";
    std::string bytes = "tarmacker commit journal 2\nlabel 14\nairport 'xful'\ntaken 1797000000000000000\n";
    bytes +=
        "roots 1\nroot " + std::to_string(root.size()) + "\n" + root + "\nfolders 1\nfolder 0 5\nxful/\n";
    bytes += "reached 64768 1201 " + std::to_string(root.size() + 5) + "\n" + root + "xful/\nfiles " +
             std::to_string(n) + "\n";
    const std::string identity =
        " 12345 1797000000123456789 1797000000123456789 0123456789abcdef0123456789abcdef\n";
    for (int64_t i = 0; i < n; ++i) {
        // The last file repeats the first: the reader reads and checks every byte before it finds that.
        const std::string name = "texture_" + std::to_string(i == n - 1 ? 0 : i) + ".ttx";
        bytes += "file 0 1 " + std::to_string(name.size()) + "\n" + name + "\n";
        bytes += "old 64768 " + std::to_string(2000000 + i) + identity;
        bytes += "new 64768 " + std::to_string(4000000 + i) + identity;
        const std::string staged = ".tm-4711-" + std::to_string(1000000 + 2 * i) + ".tmp";
        const std::string parked = ".tm-4711-" + std::to_string(1000001 + 2 * i) + ".tmp";
        bytes += "staged " + std::to_string(staged.size()) + "\n" + staged + "\n";
        bytes += "parked " + std::to_string(parked.size()) + "\n" + parked + "\n";
    }
    bytes += "end " + std::string(TmDigestOf(std::string_view(bytes)).ToText().View()) + "\n";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void BM_JournalRecovery(benchmark::State& state) {
    const tmfilename path = tmfilename::InitFromString8(JournalOf(state.range(0)));
    for (auto _ : state) {
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(path, {});
        if (r.result != tmsysfile_journal_recovery::kUnreadable ||
            r.reason.View() != "it names a target twice")
            state.SkipWithError(std::string(r.reason.View()).c_str());
        benchmark::DoNotOptimize(r.reason.Length());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(JournalOf(state.range(0))));
}
BENCHMARK(BM_JournalRecovery)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The reference: the same file's bytes read and summed once.
void BM_ReadAndSum(benchmark::State& state) {
    const std::string& path = JournalOf(state.range(0));
    for (auto _ : state) {
        std::string bytes(fs::file_size(path), '\0');
        std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(TmDigestOf(std::string_view(bytes)));
    }
}
BENCHMARK(BM_ReadAndSum)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return TmBenchRunWithRatios(
        argc, argv,
        {{"BM_JournalRecovery/40000/min_time:1.000", "BM_ReadAndSum/40000/min_time:1.000"},
         {"BM_JournalRecovery/1000000/min_time:1.000", "BM_ReadAndSum/1000000/min_time:1.000"}});
}
