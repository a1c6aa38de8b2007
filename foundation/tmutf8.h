#pragma once
// UTF-8 and the engine's 16-bit units: one decoder, one encoder and the checks of bytes that go with them.
// Strings, paths, the log and the property-file text reader and writer all convert through these functions,
// so a text has one UTF-8 form wherever it goes. Code points above U+FFFF are surrogate pairs in units.
//
// The rule for what is not UTF-8, both ways:
// - Decoding: each well-formed sequence is its character; each byte that is not part of one (a stray
//   continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, a sequence cut short)
//   becomes the unit 0xDC00 + byte, 0xDC80..0xDCFF, an escape. No well-formed sequence yields a lone low
//   surrogate, so any bytes decode, and they encode back to themselves: a name the system lists that is not
//   UTF-8 names the same file again.
// - Encoding: a surrogate pair is its character, an escape is its byte, any other unit below 0xD800 or above
//   0xDFFF is its character. A lone surrogate that is no escape (a high surrogate without its low one, a low
//   one outside 0xDC80..0xDCFF) stands for no character and no byte: it is written as U+FFFD and the
//   encoding is inexact. So is one of escapes whose bytes happen to form a well-formed sequence (such units
//   never come from decoding). Every other encoding is exact: its bytes decode to its units again, so two
//   different texts never give one exact form, and where a text must name one thing (a path) an inexact
//   one is refused instead of being taken for another's.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

// What a check of bytes found.
enum class tmutf8_kind {
    kAscii,  // ASCII only: one unit per byte, whichever way it is read
    kUtf8,   // well-formed UTF-8 with characters beyond ASCII
    kOther,  // not UTF-8: some byte is not part of a well-formed sequence
};

struct tmutf8_check {
    tmutf8_kind kind = tmutf8_kind::kAscii;
    uint64_t ill_formed_at = 0;  // kOther: the offset of the first byte that is not part of a sequence
};

// How the bytes of an encoding stand to its units.
enum class tmutf8_form {
    kText,     // well-formed UTF-8 that decodes to the units
    kBytes,    // decodes to the units, but holds the bytes of escapes: not UTF-8 text
    kInexact,  // decodes to other units (a lone surrogate that is no escape, or escapes forming a sequence)
};

struct tmutf8_encoded {
    uint64_t bytes = 0;  // bytes written
    tmutf8_form form = tmutf8_form::kText;
};

// The byte-order mark, which a UTF-8 text may begin with.
inline constexpr uint8_t kTmUtf8ByteOrderMark[] = {0xef, 0xbb, 0xbf};

// The most bytes TmUtf8Encode writes for one unit.
inline constexpr uint64_t kTmUtf8MaxBytesPerUnit = 3;

// Bytes of the well-formed sequence that starts with the non-ASCII byte at p; 0 when it is ill-formed or
// cut by end.
int TmUtf8SequenceLength(const uint8_t* p, const uint8_t* end);

// Checks n bytes: ASCII only, well-formed UTF-8 beyond ASCII, or not UTF-8 (and where that shows first).
tmutf8_check TmUtf8Classify(const uint8_t* p, uint64_t n);

// True when none of the n bytes is above 127.
bool TmUtf8IsAscii(const uint8_t* p, uint64_t n);

// True when the n bytes begin with the byte-order mark.
bool TmUtf8StartsWithByteOrderMark(const uint8_t* p, uint64_t n);

// Decodes n bytes into out, which has room for n units (no byte gives more than one unit); returns the
// units written. Bytes that are not UTF-8 become escapes (see above).
uint64_t TmUtf8Decode(const uint8_t* p, uint64_t n, char16_t* out);

// The characters the n bytes decode to: each well-formed sequence one, each escaped byte one.
uint64_t TmUtf8CharacterCount(const uint8_t* p, uint64_t n);

// The offset of the bytes that decode to unit k of the n bytes (the start of its sequence; for the second
// unit of a pair, the offset after that sequence); n when they decode to fewer units.
uint64_t TmUtf8OffsetOfUnit(const uint8_t* p, uint64_t n, uint64_t k);

// Encodes units as UTF-8 into out (room for kTmUtf8MaxBytesPerUnit bytes per unit), by the rule above.
tmutf8_encoded TmUtf8Encode(std::u16string_view units, uint8_t* out);

// The bytes as they are shown to a reader (the log and console, the problems map and report): each
// well-formed sequence as it is, each byte that is not part of one as the four characters "\xHH" (its value
// in two upper-case hex digits), so that a name the file system holds in another encoding shows the same way
// everywhere and leads back to the byte on disk ("caf\xE9.tap"). The result is ASCII where the bytes are
// not UTF-8 and UTF-8 throughout.
std::string TmUtf8Showing(std::string_view bytes);

// What narrowing 16-bit text to bytes loses (tmstring8::AssignNarrowed makes each unit above 255 a '?'):
// the first such unit's index and the code point it begins, a surrogate pair being one code point and a
// lone surrogate its own unit. Nothing lost: at is the text's length and code_point 0.
struct tmnarrowing_loss {
    uint64_t at = 0;
    char32_t code_point = 0;

    bool Lost() const { return code_point != 0; }
};
tmnarrowing_loss TmNarrowingLoss(std::u16string_view units);
