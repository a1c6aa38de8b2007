#pragma once
// The engine's two text types: tmstring8 (bytes, Latin-1 when widened) and tmstring16 (16-bit units).
// Both are counted, keep short texts inline and grow on the tmsysmemory heap; see tmstring_base.h for the
// storage rules. Operations that read a character pointer with a count stop at its first zero unit, and so
// do the substrings, which are built that way. A string is used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/tmstring_base.h"

class tmstring16;

// 8-bit string: 36 characters inline, a full string grows to capacity * 3/2 + 64.
class tmstring8 : public tmstring_base<tmstring8, char, 36, 64, tmstring_growth::kToNeed, true> {
public:
    // n copies of c.
    static tmstring8 InitFill(uint64_t n, char c);
    // At most count characters of text, stopping at a zero byte; null text gives an empty string.
    static tmstring8 InitFromCountedText(uint64_t count, const char* text);
    static tmstring8 InitFromTextCount(const char* text, uint64_t count) { return InitFromCountedText(count, text); }
    // A zero-terminated text; null gives an empty string.
    static tmstring8 InitFromCString(const char* text);
    // Every unit above 255 becomes '?', the others their byte.
    static tmstring8 InitFromString16(std::u16string_view units);
    // A value only when no unit is above 255.
    static std::optional<tmstring8> TryFromString16(std::u16string_view units);
    // a's text then b's text, each up to a zero byte.
    static tmstring8 InitConcatNames(tmnametext a, tmnametext b);
    // c followed by the text.
    static tmstring8 InitCharConcat(char c, std::string_view text);

    // Length 0, then at most count characters of text up to a zero byte.
    void AssignText(uint64_t count, const char* text);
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
    static tmstring16 InitFromText(const char* text, uint64_t count) { return InitFromCountedText(count, text); }
    // At most count units, stopping at a zero unit; null gives an empty string.
    static tmstring16 InitFromUnits(uint64_t count, const char16_t* units);
    // The bytes widened, stopping at a zero byte.
    static tmstring16 InitFromString8(std::string_view text) { return InitFromCountedText(text.size(), text.data()); }
    static tmstring16 InitFromName(tmnametext name);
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
    // The text reader of the 16-bit string primitive: destination becomes a copy of source.
    static void ToString16(const tmstring16& source, tmstring16& destination) { destination.CopyAssign(source); }

    // Same length and every unit equal to its byte.
    bool EqualsString8(std::string_view text) const;

    friend bool operator==(const tmstring16& a, const tmstring16& b) { return a.Equals(b); }
};

static_assert(sizeof(tmstring8) == 56 && sizeof(tmstring16) == 112);
