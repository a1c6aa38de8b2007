// Fuzz target: the commit journal's reader (tmsysfile::RecoverJournal), on arbitrary bytes in a journal file.
//
// Input: the bytes of the journal. The recovery is given a scope that holds no folder and may take none, so
// that a journal that passes its checks is refused at its roots: nothing but the journal is read (the
// folders it names are at most looked at) and no file is touched.
//
// Invariants checked:
// - the journal is either unreadable or refused (a journal that passes its checks names at least one
//   target, and no root is held), with a reason;
// - a refused journal's targets are absolute paths of files in folders ("/" first, not last), the copies
//   it names are files of its own name (in the roots that hold its bytes), and its label holds no control
//   character;
// - an unreadable journal names no target;
// - the journal file is left as it was.
// The journal's folder (in the temporary folder) is removed when the fuzzer ends.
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

const std::filesystem::path& JournalFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("tm_fuzz_journal_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    // Nothing of the run stays behind it. Registered once the path is made, so that it runs before the
    // path's own end.
    static const bool removed_at_exit = std::atexit([] {
                                            std::error_code ignored;
                                            std::filesystem::remove_all(JournalFolder(), ignored);
                                        }) == 0;
    (void)removed_at_exit;
    return folder;
}

const std::string& JournalPath() {
    static const std::string path = (JournalFolder() / ".tm-1-1.journal").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(JournalPath(), std::ios::binary | std::ios::trunc) << bytes;
    const tmsysfile_journal_recovery r =
        tmsysfile::RecoverJournal(tmfilename::InitFromString8(JournalPath()), {});
    Check(r.result == tmsysfile_journal_recovery::kUnreadable ||
          r.result == tmsysfile_journal_recovery::kRefused);
    Check(!r.reason.IsEmpty());
    Check(!r.other_user);
    Check(r.files.IsEmpty() && r.removed.IsEmpty());
    if (r.result == tmsysfile_journal_recovery::kRefused) {
        Check(!r.targets.IsEmpty());
        for (const tmfilename& target : r.targets) {
            Check(target.Length() > 1 && target[0] == u'/' && target[target.Length() - 1] != u'/');
            Check(!target.GetFolder().IsEmpty());
        }
        for (const tmfilename& copy : r.copies)
            Check(copy.GetFileName() == tmfilename::FromView(u".tm-1-1.journal"));
        for (const char c : r.label.View()) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    } else {
        Check(r.targets.IsEmpty());
    }
    std::ifstream in(JournalPath(), std::ios::binary);
    Check(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
    return 0;
}
