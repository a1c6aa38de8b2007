#pragma once
// The engine's two text types: tmstring8 (bytes, Latin-1 when widened) and tmstring16 (16-bit units).
// Both are counted, keep short texts inline and grow on the tmsysmemory heap; see tmstring_base.h for the
// storage rules. Operations that read a character pointer with a count stop at its first zero unit, and so
// do the substrings, which are built that way. A string is used by one thread at a time.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/tmstring_base.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"

class tmstring16;

// 8-bit string: 36 characters inline, a full string grows to capacity * 3/2 + 64.
class tmstring8 : public tmstring_base<tmstring8, char, 36, 64, tmstring_growth::kToNeed, true> {
public:
    // n copies of c.
    static tmstring8 InitFill(uint64_t n, char c);
    // At most count characters of text, stopping at a zero byte; null text gives an empty string.
    static tmstring8 InitFromCountedText(uint64_t count, const char* text);
    static tmstring8 InitFromTextCount(const char* text, uint64_t count) {
        return InitFromCountedText(count, text);
    }
    // A zero-terminated text; null gives an empty string.
    static tmstring8 InitFromCString(const char* text);
    // Every unit above 255 becomes '?', the others their byte.
    static tmstring8 InitFromString16(std::u16string_view units);
    // A value only when no unit is above 255.
    static std::optional<tmstring8> TryFromString16(std::u16string_view units);
    // The units as UTF-8 (TmUtf8Encode), the 8-bit form of names and paths on this system: a surrogate pair
    // is one character, an escape 0xDC80..0xDCFF the byte it stands for (a byte of a name from the system
    // that is not UTF-8, see tmstring16::InitFromUtf8), a lone surrogate that is no escape U+FFFD.
    static tmstring8 InitUtf8(std::u16string_view units);
    // The same in place; the form tells whether the bytes decode to the units again (two different texts
    // never give one exact form: a caller that names something by the bytes refuses kInexact).
    tmutf8_form AssignUtf8(std::u16string_view units);
    // The one form of a name that a file stores as 8-bit text, read back one unit per byte (a bundle's
    // entries, the names a scenery place file gives them): each unit as its byte when none is above 255;
    // otherwise the name's UTF-8 (InitUtf8), where the one-byte form would turn units into "?", an escape
    // as the byte it stands for. The one-byte form keeps every Latin-1 name as its bytes, which stored
    // bundles and their readers rely on, and so gives every byte string to some Latin-1 name: another name
    // can give the same bytes as one of them (the escape of a byte that is not UTF-8 on disk, "caf\xE9",
    // and "café"; a name beyond Latin-1 and the Latin-1 letters of its UTF-8). Whoever stores several names
    // side by side compares their stored forms and refuses two that are equal.
    static tmstring8 InitStoredName(std::u16string_view units);
    // a's text then b's text, each up to a zero byte.
    static tmstring8 InitConcatNames(tmnametext a, tmnametext b);
    // c followed by the text.
    static tmstring8 InitCharConcat(char c, std::string_view text);

    // Length 0, then at most count characters of text up to a zero byte.
    void AssignText(uint64_t count, const char* text);
    // What a narrowing of units to bytes lost.
    struct narrowing {
        uint64_t lost = 0;      // units above 255, each written as '?'
        uint64_t first_at = 0;  // the position of the first of them
        char32_t first = 0;     // its character (a surrogate pair as one code point); 0 when none was lost
    };
    // Length 0, then each unit up to 255 as its byte and each unit above as '?' (the one narrowing of 16-bit
    // text to 8-bit text); tells what was lost. The buffer is kept when it holds the units.
    narrowing AssignNarrowed(std::u16string_view units);
    // AssignNarrowed, when what was lost does not matter.
    void AssignString16(std::u16string_view units) { AssignNarrowed(units); }
    void AssignName(tmnametext name) { AssignText(name.length, name.text); }

    // Appends every character of the text (zero bytes included).
    void AppendString8(std::string_view text) { AppendUnits(text.data(), text.size()); }
    // Appends at most count characters, stopping at a zero byte; null appends nothing.
    void AppendText(uint64_t count, const char* text);
    tmstring8 ConcatString8(std::string_view text) const { return Concat(text); }

    // The text reader of the 8-bit string primitive: destination becomes a copy of source.
    static void ToString8(const tmstring8& source, tmstring8& destination) { destination.CopyAssign(source); }

    // Same length and every byte equal to its unit.
    bool EqualsString16(std::u16string_view units) const;
    // Not empty and every byte a digit 0-9 or one of ( ) + - .
    bool IsNumber() const;

    // --- Number texts, defined in tmnumtext.cpp (locale-independent; see tmnumtext.h) ---

    // Digits of the value in base 2..16 (a-f above 9) after a '-' for a negative value, with zeros after the
    // sign until sign and digits fill minimum_width (negative: no padding); any other base gives "".
    static tmstring8 InitFromInt64(int64_t value, int64_t minimum_width = 0, uint32_t base = 10);
    static tmstring8 InitFromUint64(uint64_t value, int64_t minimum_width = 0, uint32_t base = 10);
    // printf's "%[+]<width>.<precision>f", right-aligned; a precision above 15 gives 15 significant digits
    // ("%<width>.15g"); widths above 99 count as 99.
    static tmstring8 InitFromFloat64Fixed(double value, uint32_t width, uint32_t precision, bool plus);

    // Cursor parsers: blanks and one '+' skipped, then an exact from_chars read of at most `maximum`
    // characters; the cursor moves past the number and one separator (or one character when nothing could be
    // read) and never past the end. Unreadable or out-of-range integers give 0.
    double ParseFloat64At(int64_t& cursor, uint64_t maximum) const;
    float ParseFloat32At(int64_t& cursor, uint64_t maximum) const;
    int64_t ParseInt64At(int64_t& cursor, uint64_t maximum) const;
    uint64_t ParseUint64At(int64_t& cursor, uint64_t maximum) const;
    // The value at position 0 (at most 65535 characters).
    double ParseFloat64() const;
    float ParseFloat32() const;
    // The value at start, read over at most `maximum` characters.
    int64_t ParseInt64(uint64_t start = 0, uint64_t maximum = 65535) const;
    uint64_t ParseUint64(uint64_t start = 0, uint64_t maximum = 65535) const;
    // strtoul base 16 (32-bit unsigned long) over min(maximum, 35, length - start) characters; 0 past the
    // end.
    uint32_t ParseHex32(uint64_t start = 0, uint64_t maximum = 35) const;
    // Components read one after another by the cursor parser from position 0; missing ones are 0.
    std::array<double, 2> ParseVector2Float64() const;
    std::array<float, 2> ParseVector2Float32() const;
    std::array<double, 3> ParseVector3Float64() const;
    std::array<float, 3> ParseVector3Float32() const;

    friend bool operator==(const tmstring8& a, const tmstring8& b) { return a.Equals(b); }
};

// 16-bit string: 48 units inline, a full string grows to capacity * 3/2 + 32. 8-bit text is widened byte
// for byte (0-255).
class tmstring16 : public tmstring_base<tmstring16, char16_t, 48, 32, tmstring_growth::kToNeed, true> {
public:
    // Empty with capacity n (on the heap when n > 48).
    static tmstring16 InitReserve(uint64_t n);
    // At most count bytes widened, stopping at a zero byte; null text gives an empty string.
    static tmstring16 InitFromCountedText(uint64_t count, const char* text);
    static tmstring16 InitFromText(const char* text, uint64_t count) {
        return InitFromCountedText(count, text);
    }
    // At most count units, stopping at a zero unit; null gives an empty string.
    static tmstring16 InitFromUnits(uint64_t count, const char16_t* units);
    // The bytes widened, stopping at a zero byte.
    static tmstring16 InitFromString8(std::string_view text) {
        return InitFromCountedText(text.size(), text.data());
    }
    static tmstring16 InitFromName(tmnametext name);
    // The units of UTF-8 bytes (a name or path of this system), decoded by TmUtf8Decode: each byte that is
    // not part of a well-formed sequence becomes the escape 0xDC00 + byte, so that tmstring8::InitUtf8
    // gives the same bytes back.
    static tmstring16 InitFromUtf8(std::string_view bytes);
    // The name that 8-bit text in a file gives in the stored form of names (tmstring8::InitStoredName reads
    // back): the bytes decoded as UTF-8 when they are well-formed and hold a character above U+00FF, else
    // each byte widened (text that is not UTF-8 read one byte per character, as the text form reads it).
    // Different bytes never give one name.
    static tmstring16 InitFromStoredName(std::string_view bytes);
    // A zero-terminated 8-bit text widened; null gives an empty string.
    static tmstring16 InitFromCString(const char* text);
    // The widened 8-bit text followed by the units.
    static tmstring16 InitConcat8And16(std::string_view text, std::u16string_view units);
    static tmstring16 InitConcatNameAnd16(tmnametext name, std::u16string_view units);

    // Length 0; null text leaves it empty; else the capacity is raised to exactly count when smaller and at
    // most count bytes are widened, stopping at a zero byte.
    void AssignText(uint64_t count, const char* text);
    void AssignString8(std::string_view text) { AssignText(text.size(), text.data()); }

    void AppendString16(std::u16string_view units) { AppendUnits(units.data(), units.size()); }
    // Appends at most count bytes widened, stopping at a zero byte; null appends nothing.
    void AppendText(uint64_t count, const char* text);
    void AppendString8(std::string_view text) { AppendText(text.size(), text.data()); }

    // New 8-bit string; units above 255 become '?'.
    tmstring8 ToString8() const { return tmstring8::InitFromString16(View()); }
    // New 8-bit string: the units as UTF-8 (tmstring8::InitUtf8).
    tmstring8 ToUtf8() const { return tmstring8::InitUtf8(View()); }
    // The text reader of the 16-bit string primitive: destination becomes a copy of source.
    static void ToString16(const tmstring16& source, tmstring16& destination) {
        destination.CopyAssign(source);
    }

    // Same length and every unit equal to its byte.
    bool EqualsString8(std::string_view text) const;

    // --- Number texts, defined in tmnumtext.cpp (locale-independent; see tmnumtext.h) ---

    // As tmstring8::InitFromInt64 / InitFromUint64, as 16-bit text.
    static tmstring16 InitFromInt64(int64_t value, int64_t minimum_width = 0, uint32_t base = 10);
    static tmstring16 InitFromUint64(uint64_t value, int64_t minimum_width = 0, uint32_t base = 10);
    // printf's "%.15g".
    static tmstring16 InitFromFloat64(double value);
    // The value formatted by a one-value format (FormatToBuffer), cut to 31 characters; "" for a bad format.
    static tmstring16 InitFormatFloat64(double value, std::string_view format);

    // Cursor parsers with the C library's strtod / strtof / strtoll / strtoull rules (leading white space,
    // a sign, hexadecimal floats, saturating integers) over a window of 35 units (64 and at most `maximum`
    // for integers; units above 127 read as '?'). The cursor moves past exactly what was read; when nothing
    // could be read it stays and the result is 0.
    double ParseFloat64At(int64_t& cursor) const;
    float ParseFloat32At(int64_t& cursor) const;
    int64_t ParseInt64At(int64_t& cursor, int32_t base, uint64_t maximum) const;
    uint64_t ParseUint64At(int64_t& cursor, int32_t base, uint64_t maximum) const;
    // The value at position 0.
    double ParseFloat64() const;
    float ParseFloat32() const;
    // The value at start in base 10.
    int64_t ParseInt64(uint64_t start = 0, uint64_t maximum = 64) const;
    uint64_t ParseUint64(uint64_t start = 0, uint64_t maximum = 64) const;
    // Components read one after another by the cursor parser from position 0; missing ones are 0.
    std::array<double, 2> ParseVector2Float64() const;
    std::array<float, 2> ParseVector2Float32() const;
    std::array<double, 3> ParseVector3Float64() const;
    std::array<float, 3> ParseVector3Float32() const;
    std::array<float, 4> ParseVector4Float32() const;
    // 4 doubles in stored order (an empty text gives zeros, not the identity).
    std::array<double, 4> ParseQuaternion() const;
    // 16 doubles in stored order (an empty text gives zeros, not the identity).
    std::array<double, 16> ParseMatrix4() const;

    friend bool operator==(const tmstring16& a, const tmstring16& b) { return a.Equals(b); }
};

static_assert(sizeof(tmstring8) == 56 && sizeof(tmstring16) == 112);

// units becomes the text with each byte one unit (0-255), zero bytes included.
void TmWidenBytes(std::string_view text, tmstring16& units);

// How many edits turn a into b: a character inserted, removed or replaced, or two neighbours swapped, A-Z
// and a-z compared without case (every other byte as it is). How far a misspelt name is from a known one.
uint64_t TmEditDistance(std::string_view a, std::string_view b);
// The name nearest to text by TmEditDistance, when it is near enough to be what text misspells: at most a
// third of text's length away (so "-x" is near no option: any one letter is one edit from it); of names
// equally near, the first. Empty for none.
std::string_view TmNearestName(std::string_view text, std::span<const std::string_view> names);

// "<count> <one>" when count is 1, else "<count> <many>": "1 airport", "2 airports", "0 airports".
tmstring8 TmCounted(uint64_t count, std::string_view one, std::string_view many);

// First position >= from where needle occurs in text, A-Z and a-z compared without case (every other byte
// as it is); kTmNotFound for none or an empty needle.
inline uint64_t TmFindNoCase(std::string_view text, std::string_view needle, uint64_t from = 0) {
    return tmstring_detail::Search(text.data(), text.size(), needle.data(), needle.size(), from, true);
}

// Log arguments: the characters of a tmstring8; a tmstring16's units (written as UTF-8).
inline tmsyslog_arg TmLogArg(const tmstring8& v) {
    return TmLogArgText(v.Data(), v.Length(), kTmLogString8);
}
inline tmsyslog_arg TmLogArg(const tmstring16& v) {
    return TmLogArgText(v.Data(), v.Length(), kTmLogString16);
}
