#pragma once
// UTF-8 by rules of its own, for the fuzz targets that check the engine's decoder and the text reader: the
// Unicode standard's lists of well-formed sequences (a lead byte, continuation bytes, the least code point
// of each length, no surrogates, nothing above U+10FFFF), taken one sequence at a time. Written apart from
// foundation/tmutf8, which checks the second byte's range by its lead byte instead.

#include <cstddef>
#include <cstdint>
#include <span>

struct tmfuzz_utf8_sequence {
    uint32_t code = 0;
    size_t length = 0;  // bytes; 0 when the bytes from k on begin no well-formed sequence
};

// The well-formed sequence that starts at text[k] (k < size).
inline tmfuzz_utf8_sequence TmFuzzUtf8SequenceAt(std::span<const uint8_t> text, size_t k) {
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const uint8_t lead = text[k];
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        length = 1;
        code = lead;
    } else if (lead >= 0xc0 && lead < 0xe0) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead < 0xf0) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead < 0xf8) {
        length = 4;
        code = lead & 0x07;
    }
    if (length == 0 || k + length > text.size()) return {};
    for (size_t j = 1; j < length; ++j) {
        if ((text[k + j] & 0xc0) != 0x80) return {};
        code = code << 6 | (text[k + j] & 0x3f);
    }
    if (code < kLeast[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return {};
    return {code, length};
}

// Appends the code point's units (a surrogate pair above U+FFFF) through add(char16_t).
template <class Add>
void TmFuzzPutUnits(uint32_t code, Add add) {
    if (code >= 0x10000) {
        add(static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10)));
        add(static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff)));
    } else {
        add(static_cast<char16_t>(code));
    }
}
