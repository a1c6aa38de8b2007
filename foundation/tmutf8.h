#pragma once
// UTF-8 and the engine's 16-bit units: checking bytes, decoding them (with a fallback for bytes that are not
// UTF-8) and encoding units. Code points above U+FFFF are surrogate pairs in units. The file layer and the
// property-file text reader and writer all convert through these functions.

#include <cstdint>
#include <string_view>

// How the bytes of a text become units.
enum class tmutf8_kind {
    kAscii,  // ASCII only: one unit per byte, whichever way it is read
    kUtf8,   // well-formed UTF-8 with characters beyond ASCII
    kOther,  // not UTF-8
};

// Bytes of the well-formed UTF-8 sequence that starts with the non-ASCII byte at p; 0 when it is ill-formed
// (a stray continuation byte, an overlong form, a surrogate, above U+10FFFF) or cut by end.
int TmUtf8SequenceLength(const uint8_t* p, const uint8_t* end);

// Checks n bytes: ASCII only, well-formed UTF-8 beyond ASCII, or not UTF-8.
tmutf8_kind TmUtf8Classify(const uint8_t* p, uint64_t n);

// Decodes n bytes of well-formed UTF-8 (TmUtf8Classify is not kOther) into out, which has room for n
// units; returns the units written.
uint64_t TmUtf8Decode(const uint8_t* p, uint64_t n, char16_t* out);

// Decodes any n bytes into out (room for n units): well-formed sequences as TmUtf8Decode does, and each
// byte of an ill-formed one as the unit escape + byte. Names from the system use escape 0xDC00: the bytes
// that are not UTF-8 become lone low surrogates 0xDC80..0xDCFF, which no well-formed sequence yields, and
// TmUtf8Encode with escaped_bytes writes them back as those bytes.
uint64_t TmUtf8DecodeEscaped(const uint8_t* p, uint64_t n, char16_t* out, char16_t escape);

// The most bytes TmUtf8Encode writes for one unit.
inline constexpr uint64_t kTmUtf8MaxBytesPerUnit = 3;

// Encodes units as UTF-8 into out (room for kTmUtf8MaxBytesPerUnit bytes per unit); returns the bytes
// written. A high surrogate followed by a low one is one code point; with escaped_bytes, a lone unit
// 0xDC80..0xDCFF is the byte it stands for (see TmUtf8DecodeEscaped); any other unit, a lone surrogate
// too, is written as its own code point.
uint64_t TmUtf8Encode(std::u16string_view units, uint8_t* out, bool escaped_bytes);

// What narrowing 16-bit text to bytes loses (tmstring8::InitFromString16 makes each unit above 255 a '?'):
// the first such unit's index and the code point it begins, a surrogate pair being one code point and a
// lone surrogate its own unit. Nothing lost: at is the text's length and code_point 0.
struct tmnarrowing_loss {
    uint64_t at = 0;
    char32_t code_point = 0;

    bool Lost() const { return code_point != 0; }
};
tmnarrowing_loss TmNarrowingLoss(std::u16string_view units);
