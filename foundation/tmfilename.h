#pragma once
// The engine's path type: a 16-bit string with 114 units inline and the operations that take paths apart
// and put them together. Both '/' and '\' are separators on input; the paths the engine builds use '/'.
// A path is used by one thread at a time.

#include <cstdint>
#include <string_view>

#include "foundation/tmstring.h"

// 114 units inline; a unit appended to a full path grows it to capacity * 3/2 + 32, and an append of several
// units grows it by that rule as often as it takes.
class tmfilename : public tmstring_base<tmfilename, char16_t, 114, 32, tmstring_growth::kUnitByUnit, false> {
public:
    // Every byte widened to the unit of the same value (zero bytes included).
    static tmfilename InitFromString8(std::string_view text);
    static tmfilename InitFromName(tmnametext name);
    // A path of this system given as UTF-8 bytes (a command-line argument, a name the system lists), decoded
    // as tmstring16::InitFromUtf8 decodes, so that ToUtf8 gives the same bytes back.
    static tmfilename InitFromUtf8(std::string_view bytes);
    // min(count, other's length - start) units from start; empty when start >= the other's length.
    static tmfilename InitSubstring(const tmfilename& other, uint64_t start, uint64_t count) {
        return other.Substring(start, count);
    }
    // Every run of separators becomes one '/'. A source beginning with two backslashes keeps them (a Windows
    // network path); a leading '//' is an ordinary run and becomes '/'.
    static tmfilename InitNormalized(std::u16string_view source);

    void AppendString16(std::u16string_view units) { AppendUnits(units.data(), units.size()); }
    void AppendString8(std::string_view text) { AppendBytes(text.data(), text.size()); }

    // New paths: this then the other text; no separator is inserted.
    tmfilename ConcatFilename(const tmfilename& other) const { return Concat(other); }
    tmfilename ConcatString16(std::u16string_view units) const { return Concat(units); }
    tmfilename ConcatString8(std::string_view text) const {
        return ConcatName(tmnametext(text.data(), text.size()));
    }
    template <size_t N>
    tmfilename ConcatLiteral(const char (&literal)[N]) const {
        return ConcatName(literal);
    }
    template <size_t N>
    bool EqualsLiteral(const char (&literal)[N]) const {
        return EqualsName(literal);
    }

    // New 8-bit string; units above 255 become '?'.
    tmstring8 ToString8() const { return tmstring8::InitFromString16(View()); }
    tmstring16 ToString16() const { return tmstring16::FromView(View()); }
    // New 8-bit string: the path as the system takes it, UTF-8 (tmstring8::InitUtf8; the file layer refuses
    // a path whose form is inexact, see tmstring8::AssignUtf8).
    tmstring8 ToUtf8() const { return tmstring8::InitUtf8(View()); }

    // --- Path parts. Position 0 never counts as a separator: "/x" has no folder and the file name "/x". ---

    // Up to and including the last separator; empty when there is none.
    tmfilename GetFolder() const;
    // The units after the last separator (empty when the path ends with one); the whole path when there is
    // none.
    tmfilename GetFileName() const;
    tmstring8 GetFileName8() const { return GetFileName().ToString8(); }
    // The file name cut before its last '.' when that dot is not its first unit.
    tmfilename GetFileStem() const;
    // The file name up to, not including, its first '.'.
    tmstring8 GetFileStem8() const;
    // The units after the extension's dot: the last '.' of the file name, above position 0 of the path.
    // Dots in folder names do not count: "a.b/c" has no extension.
    tmstring8 GetExtension8() const;
    // destination becomes source cut before its extension's dot (a copy when there is none); source and
    // destination may be the same path.
    static void StripExtension(const tmfilename& source, tmfilename& destination);
    // Cuts the extension (if any), then appends '.' and the extension's text.
    void SetExtension(tmnametext extension);

    friend bool operator==(const tmfilename& a, const tmfilename& b) { return a.Equals(b); }

private:
    // Position of the last separator above position 0, kTmNotFound when there is none.
    uint64_t LastSeparator() const;
    // Position of the extension's dot, kTmNotFound when the path has no extension.
    uint64_t ExtensionDot() const;
};

static_assert(sizeof(tmfilename) == 248);

// True for a path separator: '/' and '\\' alike.
constexpr bool TmIsPathSeparator(char16_t u) {
    return u == u'/' || u == u'\\';
}

// Log argument: the path's units (written as UTF-8).
inline tmsyslog_arg TmLogArg(const tmfilename& v) {
    return TmLogArgText(v.Data(), v.Length(), kTmLogString16);
}
