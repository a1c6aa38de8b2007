// Fuzz target: the loader of what the base list step keeps of its files (LoadBaseListFilesFromBytes), on
// arbitrary bytes, as a "tm.base_list_files" that a crash, a copy or a person left in a working folder.
//
// Input: the first byte chooses how the rest is read: even, as it is (the check sum decides, as on disk);
// odd, with its last 32 bytes replaced by the digits of the check sum of all before them, so that the
// property reader and the record's own checks behind the sum are reached. Nothing is read from or written
// to disk. Seed: the demo's record (its three airports, one list), behind a 1 byte (tests/converter/
// tmairport_pd_record_test.cpp checks that it loads and says how it is made).
//
// Invariants checked:
// - a record that loads is exactly what this program writes of what it holds (its bytes written again are
//   the input) and its check sum is the input's last 32 bytes; no stored value is read outside the input
//   (ASan);
// - a record that does not load says why, and is left empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "converter/tmairport_pd_record.h"
#include "foundation/tmsyslog.h"
#include "storage/tmdigest.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    tmbytes bytes;
    bytes.AppendBytes(data + 1, size - 1);
    constexpr size_t kDigits = 32;
    if ((data[0] & 1) != 0 && bytes.Size() >= kDigits) {
        const tmstring8 sum =
            TmDigestOf(std::span<const uint8_t>(bytes.data, bytes.Size() - kDigits)).ToText();
        std::memcpy(bytes.data + bytes.Size() - kDigits, sum.View().data(), kDigits);
    }
    tmairport_base_list_files files;
    tmstring8 why;
    const tmairport_pd_record_load load = LoadBaseListFilesFromBytes(
        bytes.Span(), tmfilename::InitFromString8("fuzz.base_list_files"), files, &why);
    Check(load != tmairport_pd_record_load::kNone);
    if (load == tmairport_pd_record_load::kDamaged) {
        Check(!why.IsEmpty());
        Check(files.program.IsEmpty() && files.files.IsEmpty() && files.lists.IsEmpty());
        return 0;
    }
    tmbytes again;
    Check(BaseListFilesBytes(files, tmfilename::InitFromString8("again"), again));
    Check(again.Size() == bytes.Size() && std::memcmp(again.data, bytes.data, bytes.Size()) == 0);
    Check(files.check_sum.View() ==
          std::string_view(reinterpret_cast<const char*>(bytes.data + bytes.Size() - kDigits), kDigits));
    return 0;
}
