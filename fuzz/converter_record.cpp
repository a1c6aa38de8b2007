// Fuzz target: the conversion record's loader (LoadAirportRecordFromBytes), on arbitrary bytes, as a record
// file that a crash, a copy or a person left in an airport folder; and the loader of what the base list
// step keeps of its files (LoadBaseListFilesFromBytes, "tm.base_list_files" in a working folder), which
// checks its bytes the same way.
//
// Input: the first byte chooses how the rest is read: even, as it is (the check sum decides, as on disk);
// odd, with its last 32 bytes replaced by the digits of the check sum of all before them, so that the
// property reader and the record's own checks behind the sum are reached; with its bit 1 set, as the base
// list step's files record. Nothing is read from or written to disk. Seeds: the demo's records of the
// sample airport and XPRO, each behind a 0 byte, the sample's with an input and an output stored as
// absolute paths, and the demo's tm.base_list_files behind a 3 byte (tests/converter/
// tmairport_pd_record_test.cpp checks that they load and says how they are made).
//
// Invariants checked:
// - a record that loads is exactly what this program writes of what it holds (its bytes written again are
//   the input), its check sum is the input's last 32 bytes, and every path a conversion record stores
//   converts to a read or an output that lies in or below its root (the input, resource or airport
//   folder), as the file layer takes the path apart, unless the stored path steps out with a ".." name of
//   its own (a bundle lies beside the airport folder), or is refused, without a crash (ASan: nothing read
//   outside the input);
// - a record that does not load says why, and is left empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "converter/tmairport_pd_record.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "storage/tmdigest.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// True when a name of the stored path (split at "/" and "\", as the file layer splits) is "..".
bool StepsUp(std::string_view path) {
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Whether path, taken apart as the file layer does (LexicalPath), is the folder root ("/.../") or lies
// below it, unless stored (the text it was made from) steps up; always that it is absolute, so that it
// never names a file relative to the working folder.
void CheckWithin(const tmfilename& path, std::u16string_view root, const tmstring8& stored) {
    const tmfilename lexical = tmsysfile::LexicalPath(path);
    Check(!lexical.IsEmpty() && lexical[0] == u'/');
    if (StepsUp(stored.View())) return;
    Check(lexical.View().starts_with(root) || lexical.View() == root.substr(0, root.size() - 1));
}

// The files record's invariants over the (prepared) bytes.
int CheckBaseListFiles(const tmbytes& bytes) {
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
    return 0;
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
    if ((data[0] & 2) != 0) return CheckBaseListFiles(bytes);
    tmairport_pd_record record;
    tmstring8 why;
    const tmairport_pd_record_load load = LoadAirportRecordFromBytes(
        bytes.Span(), tmfilename::InitFromString8("fuzz.conversion_record"), record, &why);
    Check(load != tmairport_pd_record_load::kNone);
    if (load == tmairport_pd_record_load::kDamaged) {
        Check(!why.IsEmpty());
        Check(record.program.IsEmpty() && record.inputs.IsEmpty() && record.outputs.IsEmpty());
        return 0;
    }
    tmbytes again;
    Check(AirportRecordBytes(record, tmfilename::InitFromString8("again"), again));
    Check(again.Size() == bytes.Size() && std::memcmp(again.data, bytes.data, bytes.Size()) == 0);
    Check(record.check_sum.View() ==
          std::string_view(reinterpret_cast<const char*>(bytes.data + bytes.Size() - kDigits), kDigits));
    const tmairport_pd_record_roots roots{
        tmfilename::InitFromString8("/in/a/"), tmfilename::InitFromString8("/resources/"),
        tmfilename::InitFromString8("/out/a/"), tmfilename::InitFromString8("/work/")};
    for (const tmairport_pd_record_read& stored : record.inputs) {
        tmsysfile_read read;
        if (!ReadOfRecord(stored, roots, read)) continue;
        CheckWithin(read.path,
                    stored.root.View() == "resources" ? u"/resources/"
                    : stored.root.View() == "working" ? u"/work/"
                                                      : u"/in/a/",
                    stored.path);
    }
    for (const tmairport_pd_record_output& output : record.outputs) {
        const tmfilename path = OutputOfRecord(output.path, roots);
        if (!path.IsEmpty()) CheckWithin(path, u"/out/a/", output.path);
    }
    return 0;
}
