// Fuzz target: the one UTF-8 decoder and encoder of foundation/tmutf8 against a decoder written from the
// Unicode standard's rules (utf8_reference.h), on bytes and on 16-bit units.
//
// Input: a first byte whose lowest bit chooses the mode, then bytes (0) or little-endian 16-bit units (1;
// an odd last byte is widened alone).
//
// Invariants checked:
// - bytes: the check finds them ASCII, UTF-8 or not, and the first byte that is not part of a sequence,
//   as the reference does; the decoding is the reference's (each byte outside a sequence the escape
//   0xDC00 + byte); it encodes back to the very bytes, in form kText for UTF-8 and kBytes otherwise; the
//   character count and the offsets of units agree with the decoding; shown to a reader, each sequence stays
//   and each byte outside one is "\xHH";
// - units: the encoding decodes to the units exactly when it says it is exact; its form is kText exactly
//   when the units hold no lone surrogate; it never takes more than 3 bytes per unit; the one narrowing
//   loses exactly the units above 255.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "foundation/tmstring.h"
#include "foundation/tmutf8.h"
#include "utf8_reference.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckBytes(std::span<const uint8_t> bytes) {
    const uint64_t n = bytes.size();
    // The reference: sequences as the standard lists them, every other byte escaped.
    std::u16string expected;
    std::vector<uint64_t> offsets;  // per unit, where its bytes begin (the second of a pair: after them)
    uint64_t characters = 0;
    bool ascii = true;
    uint64_t ill_formed_at = n;
    std::string shown;  // as TmUtf8Showing shows the bytes
    for (size_t k = 0; k < n;) {
        const tmfuzz_utf8_sequence sequence = TmFuzzUtf8SequenceAt(bytes, k);
        ascii = ascii && bytes[k] < 0x80;
        ++characters;
        if (sequence.length == 0) {
            if (ill_formed_at == n) ill_formed_at = k;
            expected += static_cast<char16_t>(0xdc00 + bytes[k]);
            offsets.push_back(k);
            shown += "\\x";
            shown += "0123456789ABCDEF"[bytes[k] >> 4];
            shown += "0123456789ABCDEF"[bytes[k] & 15];
            ++k;
            continue;
        }
        shown.append(reinterpret_cast<const char*>(bytes.data() + k), sequence.length);
        TmFuzzPutUnits(sequence.code, [&](char16_t u) { expected += u; });
        offsets.push_back(k);
        if (sequence.code >= 0x10000) offsets.push_back(k + sequence.length);
        k += sequence.length;
    }

    const tmutf8_check check = TmUtf8Classify(bytes.data(), n);
    const tmutf8_kind kind = ill_formed_at < n ? tmutf8_kind::kOther
                             : ascii           ? tmutf8_kind::kAscii
                                               : tmutf8_kind::kUtf8;
    Check(check.kind == kind);
    Check(kind != tmutf8_kind::kOther || check.ill_formed_at == ill_formed_at);
    Check(TmUtf8IsAscii(bytes.data(), n) == ascii);
    Check(TmUtf8CharacterCount(bytes.data(), n) == characters);
    Check(TmUtf8Showing({reinterpret_cast<const char*>(bytes.data()), n}) == shown);

    std::u16string units(n, u'\0');
    units.resize(TmUtf8Decode(bytes.data(), n, units.data()));
    Check(units == expected);
    for (uint64_t k = 0; k <= units.size(); ++k) {
        Check(TmUtf8OffsetOfUnit(bytes.data(), n, k) == (k < offsets.size() ? offsets[k] : n));
    }

    std::string again(units.size() * kTmUtf8MaxBytesPerUnit, '\0');
    const tmutf8_encoded encoded = TmUtf8Encode(units, reinterpret_cast<uint8_t*>(again.data()));
    again.resize(encoded.bytes);
    Check(again == std::string(reinterpret_cast<const char*>(bytes.data()), n));
    Check(encoded.form == (kind == tmutf8_kind::kOther ? tmutf8_form::kBytes : tmutf8_form::kText));
}

void CheckUnits(std::u16string_view units) {
    std::string bytes(units.size() * kTmUtf8MaxBytesPerUnit, '\0');
    const tmutf8_encoded encoded = TmUtf8Encode(units, reinterpret_cast<uint8_t*>(bytes.data()));
    Check(encoded.bytes <= bytes.size());
    bytes.resize(encoded.bytes);
    std::u16string back(bytes.size(), u'\0');
    back.resize(TmUtf8Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back.data()));
    Check((back == units) == (encoded.form != tmutf8_form::kInexact));

    bool lone = false;
    uint64_t above_255 = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        above_255 += u > 0xff ? 1 : 0;
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
            units[i + 1] <= 0xdfff) {
            above_255 += 1;
            ++i;
        } else if (u >= 0xd800 && u <= 0xdfff) {
            lone = true;
        }
    }
    Check((encoded.form == tmutf8_form::kText) == !lone);

    tmstring8 narrowed;
    Check(narrowed.AssignNarrowed(units).lost == above_255);
    Check(narrowed.Length() == units.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        CheckBytes(rest);
        return 0;
    }
    std::u16string units;
    for (size_t i = 0; i < rest.size(); i += 2) {
        units += static_cast<char16_t>(rest[i] | (i + 1 < rest.size() ? rest[i + 1] << 8 : 0));
    }
    CheckUnits(units);
    return 0;
}
