#include "foundation/tmutf8.h"

#include <cstring>

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t LoadWord(const uint8_t* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return word;
}

// The code point of a well-formed sequence of length bytes at p.
uint32_t SequenceCode(const uint8_t* p, int length) {
    uint32_t code = p[0] & (0x7f >> length);
    for (int k = 1; k < length; ++k) code = code << 6 | (p[k] & 0x3f);
    return code;
}

char16_t* PutUnits(uint32_t code, char16_t* out) {
    if (code >= 0x10000) {
        code -= 0x10000;
        *out++ = static_cast<char16_t>(0xd800 + (code >> 10));
        *out++ = static_cast<char16_t>(0xdc00 + (code & 0x3ff));
    } else {
        *out++ = static_cast<char16_t>(code);
    }
    return out;
}

uint8_t* PutCode(uint32_t code, uint8_t* out) {
    if (code < 0x80) {
        *out++ = static_cast<uint8_t>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<uint8_t>(0xc0 | (code >> 6));
        *out++ = static_cast<uint8_t>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        *out++ = static_cast<uint8_t>(0xe0 | (code >> 12));
        *out++ = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3f));
        *out++ = static_cast<uint8_t>(0x80 | (code & 0x3f));
    } else {
        *out++ = static_cast<uint8_t>(0xf0 | (code >> 18));
        *out++ = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3f));
        *out++ = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3f));
        *out++ = static_cast<uint8_t>(0x80 | (code & 0x3f));
    }
    return out;
}

}  // namespace

int TmUtf8SequenceLength(const uint8_t* p, const uint8_t* end) {
    const uint8_t lead = *p;
    int length = 0;
    uint8_t low = 0x80;  // the range of the second byte, which depends on the lead byte
    uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    }
    if (length == 0 || end - p < length || p[1] < low || p[1] > high) return 0;
    for (int k = 2; k < length; ++k) {
        if ((p[k] & 0xc0) != 0x80) return 0;
    }
    return length;
}

tmutf8_kind TmUtf8Classify(const uint8_t* p, uint64_t n) {
    const uint8_t* const end = p + n;
    bool ascii = true;
    while (p < end) {
        while (end - p >= 64 &&
               !((LoadWord(p) | LoadWord(p + 8) | LoadWord(p + 16) | LoadWord(p + 24) | LoadWord(p + 32) |
                  LoadWord(p + 40) | LoadWord(p + 48) | LoadWord(p + 56)) &
                 kHighBits)) {
            p += 64;
        }
        while (end - p >= 32 &&
               !((LoadWord(p) | LoadWord(p + 8) | LoadWord(p + 16) | LoadWord(p + 24)) & kHighBits)) {
            p += 32;
        }
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = TmUtf8SequenceLength(p, end);
        if (length == 0) return tmutf8_kind::kOther;
        ascii = false;
        p += length;
    }
    return ascii ? tmutf8_kind::kAscii : tmutf8_kind::kUtf8;
}

uint64_t TmUtf8Decode(const uint8_t* p, uint64_t n, char16_t* out) {
    const uint8_t* const end = p + n;
    char16_t* const first = out;
    while (p < end) {
        while (end - p >= 8 && !(LoadWord(p) & kHighBits)) {
            for (int k = 0; k < 8; ++k) out[k] = p[k];
            p += 8;
            out += 8;
        }
        if (p == end) break;
        const uint8_t lead = *p;
        if (lead < 0x80) {
            *out++ = lead;
            ++p;
            continue;
        }
        const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        out = PutUnits(SequenceCode(p, length), out);
        p += length;
    }
    return static_cast<uint64_t>(out - first);
}

uint64_t TmUtf8DecodeEscaped(const uint8_t* p, uint64_t n, char16_t* out, char16_t escape) {
    const uint8_t* const end = p + n;
    char16_t* const first = out;
    while (p < end) {
        if (*p < 0x80) {
            *out++ = *p++;
            continue;
        }
        const int length = TmUtf8SequenceLength(p, end);
        if (length == 0) {
            *out++ = static_cast<char16_t>(escape + *p++);
            continue;
        }
        out = PutUnits(SequenceCode(p, length), out);
        p += length;
    }
    return static_cast<uint64_t>(out - first);
}

uint64_t TmUtf8Encode(std::u16string_view units, uint8_t* out, bool escaped_bytes) {
    uint8_t* const first = out;
    const uint64_t n = units.size();
    for (uint64_t i = 0; i < n; ++i) {
        // A run of ASCII units (most of every text): one byte each.
        while (i < n && units[i] < 0x80) *out++ = static_cast<uint8_t>(units[i++]);
        if (i == n) break;
        const char16_t u = units[i];
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < n && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
            out = PutCode(0x10000 + ((u - 0xd800u) << 10) + (units[i + 1] - 0xdc00u), out);
            ++i;
        } else if (escaped_bytes && u >= 0xdc80 && u <= 0xdcff) {
            *out++ = static_cast<uint8_t>(u - 0xdc00);
        } else {
            out = PutCode(u, out);
        }
    }
    return static_cast<uint64_t>(out - first);
}

tmnarrowing_loss TmNarrowingLoss(std::u16string_view units) {
    for (uint64_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u <= 0xff) continue;
        const bool pair = u >= 0xd800 && u < 0xdc00 && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
                          units[i + 1] < 0xe000;
        return {i, pair ? 0x10000 + ((char32_t{u} - 0xd800) << 10) + (units[i + 1] - 0xdc00) : char32_t{u}};
    }
    return {units.size(), 0};
}
