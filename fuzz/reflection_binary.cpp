// Loads untrusted bytes as a binary property file. Invariants: nothing reads outside the buffer (ASan),
// every record walk ends, fixed strings and fixed lists stay within their capacity, and once a record
// has been read, its binary form reads back to the same bytes without a single line.
//
// Input: the file's bytes. The root size field is set to the input's size (when there is room for it), so
// that every input passes the size check and reaches the record reader; the same bytes are also read as a
// decompressed inner image (an object record at offset 0).

#include <cstdint>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "reflection_propfile_record.h"

namespace {

bool SameBytes(const tmbytes& a, const tmbytes& b) {
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.data, b.data, a.Size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // unknown and malformed records log a line each
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tm2file file;
    file.buffer.AppendBytes(data, size);
    if (size >= kTmRecordHeaderSize) {
        const uint64_t n = size;
        std::memcpy(file.buffer.data + 16, &n, 8);
    }
    tmtest_schema record;
    file.LoadFromMemory(file.buffer.Span(), tmstring16(), TmObjectRef(record));
    TmFuzzCheckBounds(record);

    tmtest_schema image;
    file.buffer.Clear();
    file.buffer.AppendBytes(data, size);
    file.ReadObjectRecord(TmObjectRef(image));
    TmFuzzCheckBounds(image);

    // What was read writes a well-formed file, which reads back to the same bytes.
    tmbytes first;
    tm2file::WriteBinary(first, TmObjectRef(record));
    tmtest_schema again;
    tmsyslog_capture capture;
    if (!file.LoadFromMemory(first.Span(), tmstring16(), TmObjectRef(again))) __builtin_trap();
    if (!capture.Take().IsEmpty()) __builtin_trap();  // the writer's own bytes
    tmbytes second;
    tm2file::WriteBinary(second, TmObjectRef(again));
    if (!SameBytes(first, second)) __builtin_trap();
    return 0;
}
