// Fuzz target: the commit journal's reader (tmsysfile::RecoverJournal), on arbitrary bytes in a journal file.
//
// Input: the bytes of the journal. The recovery is given a folder filter that refuses every folder, so that
// nothing but the journal is ever read and no file is touched.
//
// Invariants checked:
// - the journal is either unreadable or refused (a journal that passes its checks names at least one
//   target, and every folder is refused), with a reason;
// - a refused journal's targets are absolute paths of files in folders ("/" first, not last), each of
//   them asked about, and its label holds no control character;
// - an unreadable journal asks about no folder and names no target;
// - the journal file is left as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_write_group.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::string& JournalPath() {
    static const std::string path = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tm_fuzz_journal_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return (folder / ".tm-1-1.journal").string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(JournalPath(), std::ios::binary | std::ios::trunc) << bytes;
    uint64_t asked = 0;
    const tmsysfile_journal_recovery r =
        tmsysfile::RecoverJournal(tmfilename::InitFromString8(JournalPath()), [&](const tmfilename& folder) {
            ++asked;
            Check(!folder.IsEmpty() && folder[0] == u'/' && folder[folder.Length() - 1] == u'/');
            return false;
        });
    Check(r.result == tmsysfile_journal_recovery::kUnreadable ||
          r.result == tmsysfile_journal_recovery::kRefused);
    Check(!r.reason.IsEmpty());
    if (r.result == tmsysfile_journal_recovery::kRefused) {
        Check(!r.targets.IsEmpty() && asked >= 1);
        for (const tmfilename& target : r.targets) {
            Check(target.Length() > 1 && target[0] == u'/' && target[target.Length() - 1] != u'/');
            Check(!target.GetFolder().IsEmpty());
        }
        for (const char c : r.label.View()) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    } else {
        Check(asked == 0 && r.targets.IsEmpty());
    }
    std::ifstream in(JournalPath(), std::ios::binary);
    Check(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
    return 0;
}
