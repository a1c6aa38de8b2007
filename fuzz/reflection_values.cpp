// Feeds untrusted payloads and value texts to every member kind of a record that holds one member of
// each kind. Invariants: nothing reads outside the payload (ASan), fixed strings and fixed lists stay
// within their capacity, and the binary form of a value is stable once it has been read back.
//
// Input: byte 0 picks the member (its low 6 bits) and the form (bit 7: text); the rest is the payload,
// or for text the UTF-16LE units of the value text.

#include <cstdint>
#include <cstring>

#include "tests/common/tmtest_records.h"

namespace {

bool SameBytes(const tmbytes& a, const tmbytes& b) {
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.data, b.data, a.Size()) == 0);
}

void CheckBounds(const tmtest_schema& r) {
    if (r.icao.length > 6 || r.usage.length > 16 || r.local_name.length > 32) __builtin_trap();
    if (r.params.count > 6 || r.outline.count > 16 || r.slots.count > 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const tmtype_desc* desc = tmtest_schema::GetTypeDesc();
    const tmmember_desc& member = desc->Member((data[0] & 0x3f) % desc->MemberCount());
    const bool text_form = (data[0] & 0x80) != 0;
    const std::span<const uint8_t> payload(data + 1, size - 1);

    tmtest_schema record;
    if (text_form) {
        tmstring16 text;
        for (size_t i = 0; i + 1 < payload.size(); i += 2) {
            text.AppendChar(static_cast<char16_t>(payload[i] | payload[i + 1] << 8));
        }
        member.ParseText(&record, text);
    } else {
        member.ReadBinary(payload, &record);
    }
    CheckBounds(record);
    for (uint64_t i = 0; i < member.GetCount(&record); ++i) {
        if (!member.GetElementAddress(&record, i)) __builtin_trap();
    }

    // Once a value has been through its binary form (which may drop the bytes after a zero byte of a
    // string), writing, reading and writing it again gives the same bytes.
    tmbytes written;
    member.WriteBinary(written, &record);
    tmtest_schema normalised;
    member.ReadBinary(std::span<const uint8_t>(written.data, written.Size()), &normalised);
    CheckBounds(normalised);
    tmbytes first;
    member.WriteBinary(first, &normalised);
    tmtest_schema again;
    member.ReadBinary(std::span<const uint8_t>(first.data, first.Size()), &again);
    tmbytes second;
    member.WriteBinary(second, &again);
    if (!SameBytes(first, second)) __builtin_trap();

    tmstring16 text;
    member.WriteText(text, &record);
    tmtest_schema from_text;
    member.ParseText(&from_text, text);
    CheckBounds(from_text);
    return 0;
}
