/*
 * Implements the byte checks, decoding and encoding declared in tmutf8.h around one validator,
 * TmUtf8SequenceLength. Classify, Decode, CharacterCount, OffsetOfUnit, Showing and Encode's run
 * check all judge non-ASCII bytes through it, so they agree on what is well-formed. ASCII is
 * skipped or copied in 8-byte words, or 32- and 64-byte blocks in Classify, before falling back to
 * single bytes. Decode makes ill-formed bytes escapes; Encode turns escapes back into bytes and
 * keeps the worst tmutf8_form it meets. No state is shared; the helpers write through the caller's
 * out pointer and return it advanced.
 */
#include "foundation/tmutf8.h"

#include <algorithm>
#include <cstring>

namespace {

// Each byte's top bit: a word ANDed with this is non-zero exactly when one of its 8 bytes is 0x80
// or above, whatever the byte order.
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint32_t kReplacement = 0xfffd;
constexpr uint32_t kEscape = 0xdc00;  // an escape is kEscape + byte, for the bytes 0x80..0xff

// memcpy reads 8 possibly unaligned bytes; callers check that 8 remain before calling.
uint64_t LoadWord(const uint8_t* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return word;
}

// True when none of the 32 bytes at p is above 127.
bool IsAscii32(const uint8_t* p) {
    // One test covers 32 bytes by ORing four words; the caller guarantees 32 readable bytes.
    return !((LoadWord(p) | LoadWord(p + 8) | LoadWord(p + 16) | LoadWord(p + 24)) & kHighBits);
}

constexpr bool IsHighSurrogate(char16_t u) {
    return u >= 0xd800 && u <= 0xdbff;
}
constexpr bool IsLowSurrogate(char16_t u) {
    return u >= 0xdc00 && u <= 0xdfff;
}
constexpr bool IsEscape(char16_t u) {
    // Only 0xDC80..0xDCFF are escapes, since an ASCII byte is never escaped; 0xDC00..0xDC7F stay
    // lone low surrogates.
    return u >= kEscape + 0x80 && u <= kEscape + 0xff;
}

// The code point of a surrogate pair.
constexpr char32_t PairCode(char16_t high, char16_t low) {
    // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t{high} - 0xd800) << 10) + (low - 0xdc00u);
}

// The code point of a well-formed sequence of length bytes at p.
uint32_t SequenceCode(const uint8_t* p, int length) {
    // 0x7f >> length keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07. Example: C3 A9 gives
    // 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    uint32_t code = p[0] & (0x7f >> length);
    for (int k = 1; k < length; ++k) code = code << 6 | (p[k] & 0x3f);
    return code;
}

char16_t* PutUnits(uint32_t code, char16_t* out) {
    // Above U+FFFF the code less 0x10000 has 20 bits, the high 10 going to the first unit and the
    // low 10 to the second.
    if (code >= 0x10000) {
        code -= 0x10000;
        *out++ = static_cast<char16_t>(0xd800 + (code >> 10));
        *out++ = static_cast<char16_t>(0xdc00 + (code & 0x3ff));
    } else {
        *out++ = static_cast<char16_t>(code);
    }
    return out;
}

// The four-byte branch is reached only for pairs, whose two units take four bytes. A single unit
// takes at most three.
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

// Bytes the sequence at p takes under the decoding rule: a well-formed sequence whole, anything else one
// byte.
int StepAt(const uint8_t* p, const uint8_t* end) {
    // ASCII is answered here because TmUtf8SequenceLength expects a non-ASCII lead byte.
    if (*p < 0x80) return 1;
    const int length = TmUtf8SequenceLength(p, end);
    // An ill-formed byte is one step because decoding makes it exactly one escape.
    return length == 0 ? 1 : length;
}

// True when some byte of [p, end), bytes that escapes stand for, starts a well-formed sequence within them:
// they would decode to a character instead of to the escapes. Bytes after end cannot continue one (they
// begin a character, or there are none).
bool FormsSequence(const uint8_t* p, const uint8_t* end) {
    // Every byte is tried as a lead, not just the first. Example: escapes for 80 C3 A9: 0x80 leads
    // nothing, but C3 A9 decodes to U+00E9.
    for (; p < end; ++p) {
        if (TmUtf8SequenceLength(p, end) > 0) return true;
    }
    return false;
}

}  // namespace

int TmUtf8SequenceLength(const uint8_t* p, const uint8_t* end) {
    const uint8_t lead = *p;
    int length = 0;
    // These bounds reject overlong forms (E0 needs A0 or above, F0 needs 90 or above), surrogates
    // (ED at most 9F) and code points above U+10FFFF (F4 at most 8F). Leads C0, C1 and F5..FF keep
    // length 0.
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
    // The length test comes before p[1] is read, so a sequence cut by end is never read past it.
    // From the third byte on, only the continuation pattern needs checking.
    if (length == 0 || end - p < length || p[1] < low || p[1] > high) return 0;
    for (int k = 2; k < length; ++k) {
        if ((p[k] & 0xc0) != 0x80) return 0;
    }
    return length;
}

tmutf8_check TmUtf8Classify(const uint8_t* p, uint64_t n) {
    const uint8_t* const start = p;
    const uint8_t* const end = p + n;
    tmutf8_check check;
    while (p < end) {
        while (end - p >= 64 && IsAscii32(p) && IsAscii32(p + 32)) p += 64;
        while (end - p >= 32 && IsAscii32(p)) p += 32;
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = TmUtf8SequenceLength(p, end);
        // Returns at the first ill-formed byte. Example: 41 C3 A9 FF gives kOther at offset 3. The
        // kind stays kAscii until a multi-byte sequence passes.
        if (length == 0) return {tmutf8_kind::kOther, static_cast<uint64_t>(p - start)};
        check.kind = tmutf8_kind::kUtf8;
        p += length;
    }
    return check;
}

bool TmUtf8IsAscii(const uint8_t* p, uint64_t n) {
    const uint8_t* const end = p + n;
    for (; end - p >= 8; p += 8) {
        if (LoadWord(p) & kHighBits) return false;
    }
    for (; p < end; ++p) {
        if (*p >= 0x80) return false;
    }
    return true;
}

bool TmUtf8StartsWithByteOrderMark(const uint8_t* p, uint64_t n) {
    return n >= sizeof kTmUtf8ByteOrderMark &&
           std::memcmp(p, kTmUtf8ByteOrderMark, sizeof kTmUtf8ByteOrderMark) == 0;
}

uint64_t TmUtf8Decode(const uint8_t* p, uint64_t n, char16_t* out) {
    const uint8_t* const end = p + n;
    char16_t* const first = out;
    while (p < end) {
        // Eight ASCII bytes widen straight to eight units.
        while (end - p >= 8 && !(LoadWord(p) & kHighBits)) {
            for (int k = 0; k < 8; ++k) out[k] = p[k];
            p += 8;
            out += 8;
        }
        if (p == end) break;
        if (*p < 0x80) {
            *out++ = *p++;
            continue;
        }
        const int length = TmUtf8SequenceLength(p, end);
        if (length == 0) {
            *out++ = static_cast<char16_t>(kEscape + *p++);
            continue;
        }
        // Only a four-byte sequence gives two units, so units never outnumber bytes.
        out = PutUnits(SequenceCode(p, length), out);
        p += length;
    }
    return static_cast<uint64_t>(out - first);
}

uint64_t TmUtf8CharacterCount(const uint8_t* p, uint64_t n) {
    const uint8_t* const end = p + n;
    uint64_t count = 0;
    // Each step is one character; zero bytes give 0.
    for (; p < end; ++count) p += StepAt(p, end);
    return count;
}

uint64_t TmUtf8OffsetOfUnit(const uint8_t* p, uint64_t n, uint64_t k) {
    const uint8_t* const start = p;
    const uint8_t* const end = p + n;
    for (uint64_t units = 0; p < end && units < k;) {
        const int step = StepAt(p, end);
        // Only a four-byte sequence counts two units. For the second unit of a pair the loop
        // overshoots: F0 9F 98 80 with k = 1 returns 4.
        units += step == 4 ? 2 : 1;
        p += step;
    }
    return static_cast<uint64_t>(p - start);
}

tmutf8_encoded TmUtf8Encode(std::u16string_view units, uint8_t* out) {
    uint8_t* const first = out;
    tmutf8_form form = tmutf8_form::kText;
    // form only grows, by declaration order kText < kBytes < kInexact.
    const auto worse = [&form](tmutf8_form f) { form = std::max(form, f); };
    // The bytes of the run of escapes being written, checked when the run ends.
    uint8_t* run = nullptr;
    const auto end_run = [&] {
        // A run is judged only once it ends, because a sequence can span several escapes: 0xDCC3
        // 0xDCA9 write C3 A9, which decodes to U+00E9, so the encoding is inexact.
        if (run && FormsSequence(run, out)) worse(tmutf8_form::kInexact);
        run = nullptr;
    };
    const uint64_t n = units.size();
    for (uint64_t i = 0; i < n;) {
        const char16_t u = units[i];
        if (u < 0x80) {
            // A run of ASCII units (most of every text): one byte each.
            end_run();
            do {
                *out++ = static_cast<uint8_t>(units[i++]);
            } while (i < n && units[i] < 0x80);
            continue;
        }
        if (IsEscape(u)) {
            // Keeps where the run's first escape byte went; later escapes extend it.
            if (!run) run = out;
            *out++ = static_cast<uint8_t>(u - kEscape);
            worse(tmutf8_form::kBytes);
            ++i;
            continue;
        }
        end_run();
        // A high surrogate that is last, or is not followed by a low one, falls through to U+FFFD.
        if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(units[i + 1])) {
            out = PutCode(PairCode(u, units[i + 1]), out);
            i += 2;
            continue;
        }
        if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            out = PutCode(kReplacement, out);
            worse(tmutf8_form::kInexact);
        } else {
            // Any other unit here is 0x80 or above, outside the surrogates: two or three bytes.
            out = PutCode(u, out);
        }
        ++i;
    }
    // Closes a run of escapes that reaches the end.
    end_run();
    return {static_cast<uint64_t>(out - first), form};
}

tmnarrowing_loss TmNarrowingLoss(std::u16string_view units) {
    for (uint64_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // Units up to 0xFF survive narrowing.
        if (u <= 0xff) continue;
        // The index stays the high unit's; the pair's code point is reported.
        const bool pair = IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]);
        return {i, pair ? PairCode(u, units[i + 1]) : char32_t{u}};
    }
    return {units.size(), 0};
}

std::string TmUtf8Showing(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Only a lower bound: each ill-formed byte grows to four characters.
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = p + bytes.size();
    while (p < end) {
        const int length = *p < 0x80 ? 1 : TmUtf8SequenceLength(p, end);
        if (length == 0) {
            text += "\\x";
            // Example: byte 0xE9 gives kHex[0xE] = 'E' then kHex[9] = '9'.
            text += kHex[*p >> 4];
            text += kHex[*p & 15];
            ++p;
            continue;
        }
        text.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        p += length;
    }
    return text;
}
