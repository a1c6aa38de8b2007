#pragma once
// The records of the binary form (tm2file.h) as its readers see them: the header of a record and the size
// a reader steps by. Shared by the full reader (tm2file_binary.cpp), the head reader (tm2file_head.cpp) and
// the form detection (tm2file.cpp).

#include <cstdint>
#include <cstring>
#include <span>

#include "foundation/tmhashname.h"
#include "reflection/tm2file.h"

namespace tm2file_records {

// The name hashes of a plain file's two outer records: the top_level record and the object record in it.
inline constexpr uint64_t kTopLevelHash = "top_level"_tmhash;
inline constexpr uint64_t kObjectHash = "object"_tmhash;
static_assert(kTopLevelHash == 0xec5f6d20cb86e3c3ull && kObjectHash == 0x26d45b846b0825ceull);

// A record's size A rounded up to 8: where the next record starts, and a value record's B.
constexpr uint64_t PaddedSize(uint64_t a) {
    return (a + 7) / 8 * 8;
}

struct record_head {
    uint64_t offset = 0;  // of the record in the bytes read
    uint64_t type_id = 0;
    uint64_t name_hash = 0;
    uint64_t a = 0;  // the record's size
    uint64_t b = 0;  // where its children (or its padding) begin

    uint64_t ChildrenBegin() const { return offset + b; }
    uint64_t End() const { return offset + a; }
    // A compound record's children lie between its header and its end.
    bool HasValidChildren() const { return b >= kTmRecordHeaderSize && b <= a; }
    // A value record's B is its A padded to 8; a record whose B disagrees has a damaged size.
    bool HasValuePadding() const { return b == PaddedSize(a); }
};

// The head of the record at offset when its header lies inside bytes and its A covers at least the header.
inline bool ReadHead(std::span<const uint8_t> bytes, uint64_t offset, record_head& head) {
    if (offset > bytes.size() || bytes.size() - offset < kTmRecordHeaderSize) return false;
    uint64_t words[4];
    std::memcpy(words, bytes.data() + offset, sizeof words);
    head = {offset, words[0], words[1], words[2], words[3]};
    return head.a >= kTmRecordHeaderSize;
}

}  // namespace tm2file_records
