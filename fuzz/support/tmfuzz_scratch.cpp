/*
 * Gives fuzz targets one scratch folder per process for files that readers must open by path, and
 * points the log at /dev/null before any input. The folder is made on first call with mkdtemp.
 * Each name maps to one path string whose pointer stays valid, because map nodes never move. At
 * process end the static's destructor removes the recorded files, then the folder.
 */
#include "tmfuzz_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "foundation/tmsyslog.h"

namespace {

// Before any input: the log of a target that sets no path of its own goes nowhere.
const bool kLogOff = (tmsyslog::SetFilePath("/dev/null"), true);

struct scratch_folder {
    std::string path;  // empty: none could be made
    std::map<std::string, std::string> files;

    scratch_folder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tm_fuzz_XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~scratch_folder() {
        if (path.empty()) return;
        for (const auto& file : files) std::remove(file.second.c_str());
        // The folder is removed last, since remove takes a folder only once it is empty.
        std::remove(path.c_str());
    }
};

scratch_folder& Scratch() {
    static scratch_folder folder;
    return folder;
}

}  // namespace

const char* TmFuzzScratchFile(const char* name) {
    (void)kLogOff;
    scratch_folder& scratch = Scratch();
    if (scratch.path.empty()) return nullptr;
    // A repeated name keeps its first entry, so each call returns the same pointer.
    auto [it, added] = scratch.files.try_emplace(name);
    if (added) it->second = scratch.path + "/" + name;
    return it->second.c_str();
}

bool TmFuzzWriteScratch(const char* path, const uint8_t* data, size_t size) {
    if (!path) return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose runs even after a short write, so the file is closed either way.
    return std::fclose(file) == 0 && written;
}
