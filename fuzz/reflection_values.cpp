// Feeds untrusted payloads and value texts to every member kind of a record that holds one member of
// each kind. Invariants: nothing reads outside the payload (ASan), fixed strings and fixed lists stay
// within their capacity, and the binary form of a value is stable once it has been read back.
//
// Input: byte 0 picks the member (its low 6 bits) and the form (bit 7: text); the rest is the payload,
// or for text the UTF-16LE units of the value text.

#include <cstdint>
#include <cstring>

#include "reflection/tmrecord_desc.h"

namespace {

struct tmfuzz_element {
    float64 x = 0;
    tmstring8 label;
    static const tmtype_desc* GetTypeDesc();
};

struct tmfuzz_record {
    int8 i8 = 0;
    uint16 u16 = 0;
    int32 i32 = 0;
    uint64 u64 = 0;
    float32 f32 = 0;
    float64 f64 = 0;
    bool flag = false;
    vector2_float32 v2f;
    vector3_float64 v3d;
    matrix4_float64 matrix;
    quaternion_float64 rotation;
    tmstring16 name;
    tmstring8 code;
    stringt8c<7> icao;
    stringt8c<33> long_name;
    stringt16c local_name;
    tmlist<uint8> bytes;
    tmlist<uint32> ids;
    tmlist<vector2_float64> points;
    tmlist<tmstring8> words;
    tmlist<float32, 4> uniforms;
    tmarray<uint32, 4> quad;
    tmarray<vector3_float64, 2> positions;
    tmarray<tmstring8, 2> pair_of_texts;
    tmlist_fixed<float64, 6> params;
    tmlist_fixed<vector2_float32, 16> outline;
    tmlist<tmfuzz_element> elements;
    tmlist_fixed<tmfuzz_element, 4> slots;
    tmarray<tmfuzz_element, 2> ends;
    tmpointer_list<tmfuzz_element> owned;
    tmfuzz_element embedded;
    static const tmtype_desc* GetTypeDesc();
};

}  // namespace

TM_RECORD_BEGIN(tmfuzz_element)
    TM_MEMBER(x)
    TM_MEMBER(label)
TM_RECORD_END()

TM_RECORD_BEGIN(tmfuzz_record)
    TM_MEMBER(i8)
    TM_MEMBER(u16)
    TM_MEMBER(i32)
    TM_MEMBER(u64)
    TM_MEMBER(f32)
    TM_MEMBER(f64)
    TM_MEMBER(flag)
    TM_MEMBER(v2f)
    TM_MEMBER(v3d)
    TM_MEMBER(matrix)
    TM_MEMBER(rotation)
    TM_MEMBER(name)
    TM_MEMBER(code)
    TM_MEMBER(icao)
    TM_MEMBER(long_name)
    TM_MEMBER(local_name)
    TM_MEMBER(bytes)
    TM_MEMBER(ids)
    TM_MEMBER(points)
    TM_MEMBER(words)
    TM_MEMBER(uniforms)
    TM_MEMBER(quad)
    TM_MEMBER(positions)
    TM_MEMBER(pair_of_texts)
    TM_MEMBER(params)
    TM_MEMBER(outline)
    TM_MEMBER(elements)
    TM_MEMBER(slots)
    TM_MEMBER(ends)
    TM_MEMBER(owned)
    TM_MEMBER(embedded)
TM_RECORD_END()

namespace {

bool SameBytes(const tmbytes& a, const tmbytes& b) {
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.data, b.data, a.Size()) == 0);
}

void CheckBounds(const tmfuzz_record& r) {
    if (r.icao.length > 6 || r.long_name.length > 32 || r.local_name.length > 32) __builtin_trap();
    if (r.params.count > 6 || r.outline.count > 16 || r.slots.count > 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const tmtype_desc* desc = tmfuzz_record::GetTypeDesc();
    const tmmember_desc& member = desc->Member((data[0] & 0x3f) % desc->MemberCount());
    const bool text_form = (data[0] & 0x80) != 0;
    const std::span<const uint8_t> payload(data + 1, size - 1);

    tmfuzz_record record;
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
    tmfuzz_record normalised;
    member.ReadBinary(std::span<const uint8_t>(written.data, written.Size()), &normalised);
    CheckBounds(normalised);
    tmbytes first;
    member.WriteBinary(first, &normalised);
    tmfuzz_record again;
    member.ReadBinary(std::span<const uint8_t>(first.data, first.Size()), &again);
    tmbytes second;
    member.WriteBinary(second, &again);
    if (!SameBytes(first, second)) __builtin_trap();

    tmstring16 text;
    member.WriteText(text, &record);
    tmfuzz_record from_text;
    member.ParseText(&from_text, text);
    CheckBounds(from_text);
    return 0;
}
