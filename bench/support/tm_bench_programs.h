#pragma once
// The programs a benchmark that runs whole conversions compares: this build's (bin/tarmacker beside the
// benchmark's bench/ folder) first, then every "name=path" of TM_BENCH_PROGRAMS (':' between entries), so
// that another build (an earlier commit's) runs in the same process, on the same machine state.
//
//   TM_BENCH_PROGRAMS=before=/src/old/build/release/bin/tarmacker build/release/bench/bench_converter_...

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
