#pragma once
// The 29 primitive types: the leaves of every stored record. Each has a fixed type name and type id, a
// constant type descriptor (tmtype_desc::Get<T>), one binary form (the payload of a value record) and one
// text form (the value text of a text property file). tmprimitive<T> holds all of it; the member kinds
// (tmmember_kinds.h) read and write values only through it.
//
//   binary: numbers little-endian at their width; vectors, quaternion and matrix component by component;
//           strings as a u64 length, the bytes, zero bytes up to a multiple of 8.
//   text:   integers in decimal, floats "%.15g" (float32 widened first), bools true/false, vectors as their
//           components separated by one blank, strings bare (no escapes; a string element of a list or
//           array in quotes or parentheses where a bare token would not give it back).
//
// Readers take everything from the payload they are given and never read past it: a fixed-width value
// whose payload is too short keeps its old value; a string takes at most the bytes that are present. Both
// readers tell how what they read departs from the writer's form (tmvalue_read), and the writers tell why a
// value would not read back (TmTextLoss, TmBinaryLoss, TmAppendElementText).

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>

#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"
#include "foundation/tmnumtext.h"
#include "foundation/tmstring.h"
#include "foundation/tmutf8.h"
#include "reflection/tmstringt.h"
#include "reflection/tmtype_desc.h"
#include "reflection/tmvalue_types.h"

static_assert(std::endian::native == std::endian::little, "binary forms are copied as little-endian memory");

using int8 = int8_t;
using uint8 = uint8_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using float32 = float;
using float64 = double;
// The two string primitives by their registered names: "string8" holds 16-bit text (stored as 8-bit),
// "string8u" holds 8-bit text.
using string8 = tmstring16;
using string8u = tmstring8;

// Type ids that files store; fixed constants, not name hashes (only "string8u" and "quaternion_float64"
// happen to equal the hash of their names).
namespace tmtype_id {
inline constexpr uint64_t kInt8 = 0xc324212624272126;
inline constexpr uint64_t kUint8 = 0x020202020256769e;
inline constexpr uint64_t kUint16 = 0xc231609164af169e;
inline constexpr uint64_t kInt32 = 0xc34634723ed123a2;
inline constexpr uint64_t kUint32 = 0xc23e709884af8c9e;
inline constexpr uint64_t kInt64 = 0x9fde9219ac209add;
inline constexpr uint64_t kUint64 = 0xf382702ad28e62bc;
inline constexpr uint64_t kFloat32 = 0xb8eaac75a0647f08;
inline constexpr uint64_t kFloat64 = 0xb82349a9e5cba34f;
inline constexpr uint64_t kBool = 0xc101010101010101;
inline constexpr uint64_t kVector2Float32 = 0x8a8e9f739a901835;
inline constexpr uint64_t kVector3Float32 = 0xa343cd24ade23425;
inline constexpr uint64_t kVector4Float32 = 0x64457f37658e3789;
inline constexpr uint64_t kVector2Float64 = 0xba736781080a9c0f;
inline constexpr uint64_t kVector3Float64 = 0xa343a2d3a4c23425;
inline constexpr uint64_t kMatrix4Float64 = 0x39890127a0ef821a;
inline constexpr uint64_t kQuaternionFloat64 = "quaternion_float64"_tmhash;
inline constexpr uint64_t kString8 = 0xa428768cbd736e62;
inline constexpr uint64_t kString8u = 0xbdd1ac684b2ddb9d;
inline constexpr uint64_t kStringt8c = 0x75277b826c6bf674;
inline constexpr uint64_t kStringt16c = 0x45d60b524be05215;
}  // namespace tmtype_id

static_assert(tmtype_id::kString8u == "string8u"_tmhash);
static_assert(tmtype_id::kQuaternionFloat64 == 0xbaaff7597da4879a);

// --- Shared pieces of the value forms ---

// Appends n raw bytes in memory order.
inline void TmWriteRaw(tmbytes& out, const void* bytes, uint64_t n) {
    out.AppendBytes(bytes, n);
}

// A stored string's head: the u64 length word and the bytes of the payload that follow it.
struct tmstored_text {
    uint64_t length = 0;               // the length word as stored
    std::span<const uint8_t> present;  // min(length, bytes present) bytes after the word
    uint64_t consumed = 0;             // 8 + length rounded up to 8, cut to the payload
};
// False (nothing read) when the payload cannot hold the length word.
bool TmReadStoredText(std::span<const uint8_t> payload, tmstored_text& text);
// Appends the u64 length, the n bytes that byte(i) gives and zero bytes up to a multiple of 8.
template <class ByteAt>
void TmWriteStoredText(tmbytes& out, uint64_t n, ByteAt byte) {
    const uint64_t start = out.Size();
    const uint64_t end = start + 8 + (n + 7) / 8 * 8;
    // Grown by the byte buffer's rule, as byte-by-byte appends would: many strings stay linear.
    if (end > out.Capacity())
        out.Reserve(std::max(end, tmlist_detail::GrownCapacity<uint8_t>(out.Capacity())));
    out.Resize(end);
    std::memcpy(out.data + start, &n, 8);
    for (uint64_t i = 0; i < n; ++i) out.data[start + 8 + i] = static_cast<uint8_t>(byte(i));
}

// Why a value would not read back as itself, in the words of a save's refusal ("property 'x' of type 'y'
// holds ..."; tm2file.h).
inline constexpr std::string_view kTmZeroByteLoss = "a zero byte, where its stored form ends";
inline constexpr std::string_view kTmZeroByteTextLoss = "a zero byte, where its text ends";
inline constexpr std::string_view kTmInfiniteTextLoss =
    "a number next to the largest, whose text of 15 digits reads back as infinity";
inline constexpr std::string_view kTmUngroupableLoss =
    "an element that needs quotes or parentheses and holds both '\"' and ')'";

// How a string element of a list or array is written so that the tokens of the value text give it back
// whole (TmForEachValueToken).
enum class tmstring_token {
    kBare,           // a plain token: not empty, no separator, not opening with '"' or '('
    kQuoted,         // otherwise, when it holds no '"': in double quotes
    kParenthesised,  // otherwise, when it holds no ')': in parentheses
    kNone,           // it holds both: no token gives it back
};
tmstring_token TmStringTokenForm(std::u16string_view units);
// Puts opening before the units of out from `from` on and closing after them.
void TmEncloseUnits(tmstring16& out, uint64_t from, char16_t opening, char16_t closing);

// Text forms of single numbers and the number parsers the value forms use (tmprimitives.cpp).
namespace tmvalue_text {
void AppendInt64(tmstring16& out, int64_t value);
void AppendUint64(tmstring16& out, uint64_t value);
// "%.15g".
void AppendFloat64(tmstring16& out, double value);
// True for a finite value whose "%.15g" text reads back as an infinity (the text rounds it up beyond the
// largest double).
bool IsTextInfinite(double value);
// Value texts, one number after another (16-bit rules: strtod / strtof over a window from the cursor).
double ParseFloat64At(const tmstring16& text, int64_t& cursor);
float ParseFloat32At(const tmstring16& text, int64_t& cursor);
// List and array tokens (8-bit rules: exact, locale-free, one separator consumed after a number).
int64_t ParseInt64(std::string_view token);
uint64_t ParseUint64(std::string_view token);
double ParseFloat64At(std::string_view token, int64_t& cursor);
float ParseFloat32At(std::string_view token, int64_t& cursor);
// The token parsers read at most this many characters from where the number starts.
inline constexpr uint64_t kTokenWindow = 65535;
}  // namespace tmvalue_text

// True exactly when the text has at least 4 units whose first four spell "true" in any letter case.
bool TmParseBool(std::u16string_view text);

// One element token of a list or array value text.
struct tmvalue_token {
    std::string_view text;  // without the quotes or parentheses around it
    uint64_t offset = 0;   // units from the value text's start to the token's first unit, '(' or '"' included
    char opening = 0;      // '"' or '(' for a quoted or parenthesised token, else 0
    bool closed = true;    // false for a quoted or parenthesised token that the text ends inside
    char32_t lost = 0;     // a 16-bit token's first character above U+00FF, narrowed to '?'; 0: none
    uint64_t lost_at = 0;  // units from the value text's start to that character
};

inline bool TmIsValueSeparator(char c) {
    return c <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// The element tokens of a list or array value text, one after another: blanks, TABs, LFs and CRs
// separate; a token opened by '"' ends at the next '"', one opened by '(' at the next ')' (no nesting,
// separators inside belong to it); a token that reaches the end of the text ends there. Units above 255
// become '?'. The text is 16-bit units or bytes (each byte one unit). visit(const tmvalue_token&) returns
// false to stop; the token's text is valid during the call.
template <class Unit, class Visit>
void TmForEachValueToken(std::basic_string_view<Unit> text, Visit visit) {
    const auto is_separator = [](Unit u) {
        return u <= ' ' && (u == ' ' || u == '\t' || u == '\n' || u == '\r');
    };
    const Unit* const units = text.data();
    const size_t n = text.size();
    tmstring8 narrowed;  // a 16-bit token narrowed
    size_t i = 0;
    while (i < n) {
        if (is_separator(units[i])) {
            ++i;
            continue;
        }
        tmvalue_token token;
        token.offset = i;
        // A quoted or parenthesised token runs to its closing character, a plain one to the next separator.
        Unit closing = 0;
        if (units[i] == '"') closing = '"';
        if (units[i] == '(') closing = ')';
        if (closing) token.opening = static_cast<char>(units[i++]);
        const size_t start = i;
        if (closing) {
            i = std::min(text.find(closing, i), n);  // memchr for bytes
        } else {
            while (i < n && !is_separator(units[i])) ++i;
        }
        if constexpr (sizeof(Unit) == 1) {
            token.text = std::string_view(reinterpret_cast<const char*>(units + start), i - start);
        } else {
            const std::u16string_view units16 = text.substr(start, i - start);
            const tmstring8::narrowing loss = narrowed.AssignNarrowed(units16);
            token.text = narrowed.View();
            token.lost = loss.first;
            token.lost_at = start + (loss.lost > 0 ? loss.first_at : units16.size());
        }
        if (closing) {
            token.closed = i < n;
            if (token.closed) ++i;  // past the closing character
        }
        if (!visit(static_cast<const tmvalue_token&>(token))) return;
    }
}

// The writer's forms, read fast. A number is an optional sign and a decimal number as std::from_chars reads
// it (digits with an optional point and exponent, inf, infinity, nan; no hexadecimal, no second sign); an
// integer lies within its type's bounds, without a '-' when it is unsigned; a floating-point number below
// its type's range reads as the zero of its sign, as strtod gives it (one above it is left to the parsers). A
// text is taken here only where the format's own parsers (tmprimitive<T>::ReadText and ReadToken) read the
// same value from it and find nothing odd, so these are short cuts for the texts the writer produces, never
// other readings.
namespace tmvalue_fast {

inline const char* SkipSeparators(const char* p, const char* end) {
    while (p < end && TmIsValueSeparator(*p)) ++p;
    return p;
}

// The integer at p; the end of its digits, or null when there is none of type I (value unchanged).
template <class I>
const char* ReadInteger(const char* p, const char* end, I& value) {
    bool negative = false;
    if (p < end && (*p == '+' || (std::is_signed_v<I> && *p == '-'))) negative = *p++ == '-';
    uint64_t magnitude = 0;
    const auto [next, ec] = std::from_chars(p, end, magnitude);
    if (ec != std::errc{}) return nullptr;  // no digits (also a second sign), or beyond 64 bits
    const uint64_t most = static_cast<uint64_t>(std::numeric_limits<I>::max());
    if (magnitude > most + (negative ? 1 : 0)) return nullptr;
    value = static_cast<I>(negative ? uint64_t{0} - magnitude : magnitude);  // modulo 2^64, then narrowed
    return next;
}

// The floating-point number at p; its end, or null when there is none of type F (value unchanged).
template <class F>
const char* ReadFloat(const char* p, const char* end, F& value) {
    if (p < end && *p == '+') {
        ++p;
        if (p < end && *p == '-') return nullptr;
    }
    F read = 0;
    const auto [next, ec] = std::from_chars(p, end, read, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return nullptr;
    if (ec == std::errc::result_out_of_range) {
        // Rare: the lenient parser of the same characters tells the infinity from the zero. A number beyond
        // the type, which reads as an infinity, is no text of the writer's.
        const std::string_view number(p, static_cast<size_t>(next - p));
        int64_t cursor = 0;
        if constexpr (std::is_same_v<F, float>) {
            read = TmParseFloat32At(number, cursor, number.size());
        } else {
            read = TmParseFloat64At(number, cursor, number.size());
        }
        if (std::isinf(read)) return nullptr;
    }
    value = read;
    return next;
}

template <class S>
const char* ReadNumber(const char* p, const char* end, S& value) {
    if constexpr (std::is_floating_point_v<S>) {
        return ReadFloat(p, end, value);
    } else {
        return ReadInteger(p, end, value);
    }
}

// A value text of exactly K numbers with nothing else around and between them but separators, each number
// within its parser's window; false otherwise (the values are then unspecified).
template <class S, size_t K>
bool ReadNumbers(std::string_view text, std::array<S, K>& values) {
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = p + text.size();
    for (S& value : values) {
        const char* const cursor = p;
        p = SkipSeparators(p, end);
        const char* const next = ReadNumber(p, end, value);
        if (!next || (next < end && !TmIsValueSeparator(*next))) return false;
        // The 16-bit parsers look at a floating-point number from their cursor (the end of the number
        // before), at an integer from the start of the text.
        if (std::is_floating_point_v<S> ? next - cursor > kTmFloatWindow16
                                        : next - begin > kTmIntegerWindow16)
            return false;
        p = next;
    }
    return SkipSeparators(p, end) == end;
}

// A list or array element token of K numbers as the writer groups them: a closed parenthesised group,
// blanks before the first number, one separator and any blanks between two, separators after the last (the
// 8-bit parser steps over exactly one character after a number and then over blanks only).
template <class S, size_t K>
[[gnu::always_inline]] inline bool ReadGroup(const tmvalue_token& token, std::array<S, K>& values) {
    if (token.opening != '(' || !token.closed) return false;
    const char* p = token.text.data();
    const char* const end = p + token.text.size();
    for (size_t k = 0; k < K; ++k) {
        if (k > 0) {
            if (p == end || !TmIsValueSeparator(*p)) return false;
            ++p;
        }
        while (p < end && *p == ' ') ++p;
        const char* const next = ReadFloat(p, end, values[k]);
        if (!next || static_cast<uint64_t>(next - p) > tmvalue_text::kTokenWindow) return false;
        p = next;
    }
    return SkipSeparators(p, end) == end;
}

// The word true or false in any letter case, alone.
bool ReadBool(std::string_view text, bool& value);

}  // namespace tmvalue_fast

// The format's readings of value texts: the value its parsers give for any text, and how the text departs
// from the writer's form (tmprimitives.cpp).
namespace tmvalue_reading {

// One integer value text by the 16-bit parser (strtoll, or strtoull when unsigned, over the first 64 units,
// saturating at 64 bits): its 64-bit result in bits, which the type cuts to its own width; judged against
// the type's largest value `highest`.
tmvalue_read Integer(const tmstring16& text, bool is_signed, uint64_t highest, uint64_t& bits);
// count floating-point numbers read one after another by the 16-bit parser (strtof or strtod at a cursor
// that moves past what each one used; a number that cannot be read is 0, and so is every one after it).
tmvalue_read Floats(const tmstring16& text, uint32_t count, float* values);
tmvalue_read Doubles(const tmstring16& text, uint32_t count, double* values);
// TmParseBool of the text.
tmvalue_read Bool(const tmstring16& text, bool& value);

// How an element token departs from the writer's form; its value is read by the type's ParseToken. A token
// of one integer or floating-point number (8-bit parser: one '+', from_chars, the rest not read):
tmvalue_oddity IntegerToken(const tmvalue_token& token, bool is_signed, uint64_t highest);
// single: float32 (else float64), whose range a number beyond reads as an infinity.
tmvalue_oddity FloatToken(const tmvalue_token& token, bool single);
// A token of count numbers, which the writer puts in parentheses.
tmvalue_oddity GroupToken(const tmvalue_token& token, uint32_t count, bool single);
// A bool token (TmParseBool of its units).
tmvalue_oddity BoolToken(const tmvalue_token& token, bool value);

}  // namespace tmvalue_reading

// The number of tokens TmForEachValueToken visits (containers of records make one element per token).
uint64_t TmCountValueTokens(std::u16string_view text);
uint64_t TmCountValueTokens(std::string_view text);

// Elements to reserve for a long byte value text before its tokens are read: its length times the token
// count of its first 4 KiB per byte, with a little room, but never more bytes of elements (element_size
// each) than the text has. 0 for texts under 64 KiB, whose lists grow cheaply. Not 0 only when the text
// holds a token.
uint64_t TmExpectedValueTokens(std::string_view text, uint64_t element_size);

// The tokens of TmForEachValueToken as a list.
tmlist<tmstring8, 8> SplitValueTokens(std::u16string_view text);

// --- tmprimitive<T>: the value forms of each primitive ---
//
//   kName, kId       registered name and type id
//   kWidth           binary width of a fixed-width value; 0 for strings
//   kGrouped         written in parentheses as an element of a list or array (vectors)
//   Write            appends the binary form
//   Read             reads the binary form from the payload, returns the bytes used (0: nothing read,
//                    the value is unchanged)
//   AppendText       appends the text form
//   ParseText        strings only: reads a value text as far as it goes (any_text's ReadText)
//   ParseToken       reads one list or array element token's text (8-bit parsers), as far as it goes
//   ReadText         reads a value text (16-bit parsers) as far as it goes, telling how the text departs
//                    from the writer's form (tmvalue_read)
//   ReadToken        ParseToken of a token, telling how the token departs from the writer's form
//   ReadFast         numbers, bools, vectors: a value text in the writer's form (tmvalue_fast); false,
//                    the value then unspecified, for any other text, which ReadText reads
//   ReadTokenFast    the same for an element token; ReadToken reads the others
//   ReadNumberAt     one-number types: the writer's number at a position of a text; its end, or null

template <class T>
struct tmprimitive;

template <class T>
concept tm_primitive = requires {
    { tmprimitive<T>::kId } -> std::convertible_to<uint64_t>;
};

// Primitives whose list token is one number (TmReadValueTokens reads those straight from the text).
template <class T>
concept tm_one_number_token = requires {
    requires tmprimitive<T>::kOneNumber;
};

namespace tmprimitive_detail {

template <class T>
struct fixed_width {
    static constexpr uint64_t kWidth = sizeof(T);
    static void Write(tmbytes& out, const T& value) { TmWriteRaw(out, &value, sizeof(T)); }
    static uint64_t Read(std::span<const uint8_t> payload, T& value) {
        if (payload.size() < sizeof(T)) return 0;
        std::memcpy(static_cast<void*>(&value), payload.data(), sizeof(T));
        return sizeof(T);
    }
};

template <class T>
struct integer : fixed_width<T> {
    static constexpr bool kGrouped = false;
    static void AppendText(tmstring16& out, const T& value) {
        if constexpr (std::is_signed_v<T>) {
            tmvalue_text::AppendInt64(out, value);
        } else {
            tmvalue_text::AppendUint64(out, value);
        }
    }
    // The parsed 64-bit value keeps its low bits: "300" as int8 is 44, "-1" as uint8 is 255.
    static void ParseToken(std::string_view token, T& value) {
        if constexpr (std::is_signed_v<T>) {
            value = static_cast<T>(tmvalue_text::ParseInt64(token));
        } else {
            value = static_cast<T>(tmvalue_text::ParseUint64(token));
        }
    }
    static tmvalue_read ReadText(const tmstring16& text, T& value) {
        uint64_t bits = 0;
        const tmvalue_read read =
            tmvalue_reading::Integer(text, std::is_signed_v<T>, std::numeric_limits<T>::max(), bits);
        value = static_cast<T>(bits);
        return read;
    }
    static tmvalue_oddity ReadToken(const tmvalue_token& token, T& value) {
        ParseToken(token.text, value);
        return tmvalue_reading::IntegerToken(token, std::is_signed_v<T>, std::numeric_limits<T>::max());
    }
    static bool ReadFast(std::string_view text, T& value) {
        std::array<T, 1> number;
        if (!tmvalue_fast::ReadNumbers(text, number)) return false;
        value = number[0];
        return true;
    }
    static bool ReadTokenFast(const tmvalue_token& token, T& value) {
        const char* const end = token.text.data() + token.text.size();
        return token.opening == 0 && ReadNumberAt(token.text.data(), end, value) == end &&
               token.text.size() <= tmvalue_text::kTokenWindow;
    }
    // A token is one number (see TmReadValueTokens).
    static constexpr bool kOneNumber = true;
    static const char* ReadNumberAt(const char* p, const char* end, T& value) {
        return tmvalue_fast::ReadInteger(p, end, value);
    }
};

// Vectors, the quaternion and the matrix: K components of S, stored and written in memory order.
template <class T, class S, size_t K>
struct components : fixed_width<T> {
    static_assert(sizeof(T) == sizeof(S) * K, "component types hold their components and nothing else");
    static constexpr bool kGrouped = true;
    using array = std::array<S, K>;

    static void AppendText(tmstring16& out, const T& value) {
        const array c = std::bit_cast<array>(value);
        for (size_t i = 0; i < K; ++i) {
            if (i) out.AppendChar(u' ');
            tmvalue_text::AppendFloat64(out, static_cast<double>(c[i]));
        }
    }
    // A finite double next to the largest, whose text rounds up beyond it (a float's never does).
    static std::string_view TextLossOf(const T& value) {
        if constexpr (std::is_same_v<S, double>) {
            for (const double c : std::bit_cast<array>(value)) {
                if (tmvalue_text::IsTextInfinite(c)) return kTmInfiniteTextLoss;
            }
        }
        return {};
    }
    // Every component from its own parser call; once one cannot be read, the rest are 0 as well.
    template <class Text>
    static void ParseComponents(const Text& text, T& value) {
        array c{};
        int64_t cursor = 0;
        for (size_t i = 0; i < K; ++i) {
            if constexpr (std::is_same_v<S, float>) {
                c[i] = tmvalue_text::ParseFloat32At(text, cursor);
            } else {
                c[i] = tmvalue_text::ParseFloat64At(text, cursor);
            }
        }
        value = std::bit_cast<T>(c);
    }
    static void ParseToken(std::string_view token, T& value) { ParseComponents(token, value); }
    static tmvalue_read ReadText(const tmstring16& text, T& value) {
        array c{};
        tmvalue_read read;
        if constexpr (std::is_same_v<S, float>) {
            read = tmvalue_reading::Floats(text, K, c.data());
        } else {
            read = tmvalue_reading::Doubles(text, K, c.data());
        }
        value = std::bit_cast<T>(c);
        return read;
    }
    static tmvalue_oddity ReadToken(const tmvalue_token& token, T& value) {
        ParseToken(token.text, value);
        if constexpr (K == 1) {
            return tmvalue_reading::FloatToken(token, std::is_same_v<S, float>);
        } else {
            return tmvalue_reading::GroupToken(token, K, std::is_same_v<S, float>);
        }
    }
    static bool ReadFast(std::string_view text, T& value) {
        array c;
        if (!tmvalue_fast::ReadNumbers(text, c)) return false;
        value = std::bit_cast<T>(c);
        return true;
    }
    static bool ReadTokenFast(const tmvalue_token& token, T& value) {
        if constexpr (K == 1) {
            const char* const end = token.text.data() + token.text.size();
            return token.opening == 0 && ReadNumberAt(token.text.data(), end, value) == end &&
                   token.text.size() <= tmvalue_text::kTokenWindow;
        } else {
            array c;
            if (!tmvalue_fast::ReadGroup(token, c)) return false;
            value = std::bit_cast<T>(c);
            return true;
        }
    }
    // A single float's token is one number (see TmReadValueTokens); vectors are parenthesised groups.
    static constexpr bool kOneNumber = K == 1;
    static const char* ReadNumberAt(const char* p, const char* end, T& value) requires(K == 1) {
        S number = 0;
        const char* const next = tmvalue_fast::ReadFloat(p, end, number);
        if (next) value = std::bit_cast<T>(number);
        return next;
    }
};

template <class T>
struct floating : components<T, T, 1> {
    static constexpr bool kGrouped = false;
};
template <class T>
using floats = components<T, float, sizeof(T) / sizeof(float)>;
template <class T>
using doubles = components<T, double, sizeof(T) / sizeof(double)>;

}  // namespace tmprimitive_detail

#define TM_PRIMITIVE_NAME(type_name, type_id)      \
    static constexpr tmhashname kName = type_name; \
    static constexpr uint64_t kId = type_id;

// The numbers, vectors, matrix and quaternion: one line each, their value forms from the shared pieces.
#define TM_PRIMITIVE(type, forms, type_name, type_id)      \
    template <>                                            \
    struct tmprimitive<type> : tmprimitive_detail::forms { \
        TM_PRIMITIVE_NAME(type_name, type_id)              \
    };

TM_PRIMITIVE(int8, integer<int8>, "int8", tmtype_id::kInt8)
TM_PRIMITIVE(uint8, integer<uint8>, "uint8", tmtype_id::kUint8)
TM_PRIMITIVE(uint16, integer<uint16>, "uint16", tmtype_id::kUint16)
TM_PRIMITIVE(int32, integer<int32>, "int32", tmtype_id::kInt32)
TM_PRIMITIVE(uint32, integer<uint32>, "uint32", tmtype_id::kUint32)
TM_PRIMITIVE(int64, integer<int64>, "int64", tmtype_id::kInt64)
TM_PRIMITIVE(uint64, integer<uint64>, "uint64", tmtype_id::kUint64)
TM_PRIMITIVE(float32, floating<float32>, "float32", tmtype_id::kFloat32)
TM_PRIMITIVE(float64, floating<float64>, "float64", tmtype_id::kFloat64)
TM_PRIMITIVE(vector2_float32, floats<vector2_float32>, "vector2_float32", tmtype_id::kVector2Float32)
TM_PRIMITIVE(vector3_float32, floats<vector3_float32>, "vector3_float32", tmtype_id::kVector3Float32)
TM_PRIMITIVE(vector4_float32, floats<vector4_float32>, "vector4_float32", tmtype_id::kVector4Float32)
TM_PRIMITIVE(vector2_float64, doubles<vector2_float64>, "vector2_float64", tmtype_id::kVector2Float64)
TM_PRIMITIVE(vector3_float64, doubles<vector3_float64>, "vector3_float64", tmtype_id::kVector3Float64)
TM_PRIMITIVE(matrix4_float64, doubles<matrix4_float64>, "matrix4_float64", tmtype_id::kMatrix4Float64)
TM_PRIMITIVE(quaternion_float64, doubles<quaternion_float64>, "quaternion_float64",
             tmtype_id::kQuaternionFloat64)

// One byte, 0 or 1; any non-zero stored byte reads as true.
template <>
struct tmprimitive<bool> {
    TM_PRIMITIVE_NAME("bool", tmtype_id::kBool)
    static constexpr uint64_t kWidth = 1;
    static constexpr bool kGrouped = false;
    static void Write(tmbytes& out, const bool& value) { out.Add(static_cast<uint8_t>(value ? 1 : 0)); }
    static uint64_t Read(std::span<const uint8_t> payload, bool& value) {
        if (payload.empty()) return 0;
        value = payload[0] != 0;
        return 1;
    }
    static void AppendText(tmstring16& out, const bool& value) {
        out.AppendString8(value ? std::string_view("true") : std::string_view("false"));
    }
    static void ParseToken(std::string_view token, bool& value) {
        value = TmParseBool(tmstring16::InitFromString8(token).View());
    }
    static tmvalue_read ReadText(const tmstring16& text, bool& value) {
        return tmvalue_reading::Bool(text, value);
    }
    static tmvalue_oddity ReadToken(const tmvalue_token& token, bool& value) {
        ParseToken(token.text, value);
        return tmvalue_reading::BoolToken(token, value);
    }
    static bool ReadFast(std::string_view text, bool& value) { return tmvalue_fast::ReadBool(text, value); }
    static bool ReadTokenFast(const tmvalue_token& token, bool& value) {
        return token.opening == 0 && tmvalue_fast::ReadBool(token.text, value);
    }
};

namespace tmprimitive_detail {

// The text readings of the strings (Forms: their tmprimitive): a string's text is its value, and an element
// token is a string whatever it holds; what departs from the writer's form is a text the string cannot
// hold as it is (Forms::TextLoss: a character beyond 8 bits, a text beyond a fixed capacity), of which the
// first is named; TmReadValueTokens names a token's characters beyond 8 bits (see tm_fast_text).
template <class Forms, class T>
struct any_text {
    static tmvalue_read ReadText(const tmstring16& text, T& value) {
        Forms::ParseText(text, value);
        return Forms::TextLoss(text.View());
    }
    static tmvalue_oddity ReadToken(const tmvalue_token& token, T& value) {
        Forms::ParseToken(token.text, value);
        return tmvalue_oddity::kNone;
    }
};

}  // namespace tmprimitive_detail

// "string8": 16-bit text in memory, one byte per unit in files (units above 255 become '?'); text as is.
template <>
struct tmprimitive<string8> : tmprimitive_detail::any_text<tmprimitive<string8>, string8> {
    TM_PRIMITIVE_NAME("string8", tmtype_id::kString8)
    static constexpr uint64_t kWidth = 0;
    static constexpr bool kGrouped = false;
    static void Write(tmbytes& out, const string8& value) {
        TmWriteStoredText(out, value.Length(), [&](uint64_t i) { return value[i] < 256 ? value[i] : u'?'; });
    }
    // The bytes up to the stored length (its low 32 bits) or the first zero byte, each widened to a unit;
    // read tells how the payload departs from the writer's form.
    static uint64_t Read(std::span<const uint8_t> payload, string8& value, tmvalue_read& read);
    static uint64_t Read(std::span<const uint8_t> payload, string8& value) {
        tmvalue_read read;
        return Read(payload, value, read);
    }
    // Its stored form ends at a zero unit.
    static std::string_view BinaryLoss(const string8& value) {
        return value.View().find(u'\0') != std::u16string_view::npos ? kTmZeroByteLoss : std::string_view();
    }
    static void AppendText(tmstring16& out, const string8& value) { out.AppendString16(value.View()); }
    static void ParseText(const tmstring16& text, string8& value) { value.CopyAssign(text); }
    static void ParseToken(std::string_view token, string8& value) { value.AssignString8(token); }
    // Every text is its value.
    static tmvalue_read TextLoss(std::u16string_view /*text*/) { return {}; }
};

// "string8u": 8-bit text in memory and in files; in text each byte is one unit.
template <>
struct tmprimitive<string8u> : tmprimitive_detail::any_text<tmprimitive<string8u>, string8u> {
    TM_PRIMITIVE_NAME("string8u", tmtype_id::kString8u)
    static constexpr uint64_t kWidth = 0;
    static constexpr bool kGrouped = false;
    static void Write(tmbytes& out, const string8u& value) {
        TmWriteStoredText(out, value.Length(), [&](uint64_t i) { return value[i]; });
    }
    // The bytes up to the stored length (its low 32 bits) or the first zero byte; read tells how the
    // payload departs from the writer's form.
    static uint64_t Read(std::span<const uint8_t> payload, string8u& value, tmvalue_read& read);
    static uint64_t Read(std::span<const uint8_t> payload, string8u& value) {
        tmvalue_read read;
        return Read(payload, value, read);
    }
    // Its stored form and its text end at a zero byte.
    static std::string_view BinaryLoss(const string8u& value) {
        return value.View().find('\0') != std::string_view::npos ? kTmZeroByteLoss : std::string_view();
    }
    static std::string_view TextLossOf(const string8u& value) {
        return value.View().find('\0') != std::string_view::npos ? kTmZeroByteTextLoss : std::string_view();
    }
    // Each byte as one unit, up to the first zero byte.
    static void AppendText(tmstring16& out, const string8u& value) {
        out.AppendText(value.Length(), value.Data());
    }
    // Units above 255 become '?'.
    static void ParseText(const tmstring16& text, string8u& value) { value = text.ToString8(); }
    static void ParseToken(std::string_view token, string8u& value) {
        value.Clear();
        value.AppendString8(token);
    }
    // The first character that does not fit a byte.
    static tmvalue_read TextLoss(std::u16string_view text) {
        const tmnarrowing_loss loss = TmNarrowingLoss(text);
        if (!loss.Lost()) return {};
        return tmvalue_read::Odd(tmvalue_oddity::kNarrowed, loss.at, loss.code_point);
    }
};

namespace tmprimitive_detail {

// The fixed-capacity strings: a stored or parsed text is cut to the capacity; characters past the length
// are zero.
template <class T>
struct fixed_text : any_text<fixed_text<T>, T> {
    static constexpr uint64_t kWidth = 0;
    static constexpr bool kGrouped = false;
    using unit = std::remove_extent_t<decltype(T::text)>;

    // Only the low byte of each unit is stored (no '?' for stringt16c units, which hold bytes anyway).
    static void Write(tmbytes& out, const T& value) {
        TmWriteStoredText(out, value.Length(),
                          [&](uint64_t i) { return static_cast<uint8_t>(value.text[i]); });
    }
    // n = the stored length cut to the capacity and to the bytes present; zero bytes are characters too.
    static uint64_t Read(std::span<const uint8_t> payload, T& value, tmvalue_read& read) {
        tmstored_text stored;
        if (!TmReadStoredText(payload, stored)) {
            read.Note(tmvalue_read::Odd(tmvalue_oddity::kPayloadShort, 0, payload.size()));
            return 0;
        }
        SetBytes(value, stored.present.data(), stored.present.size());
        if (stored.length > stored.present.size()) {
            read.Note(tmvalue_read::Odd(tmvalue_oddity::kLengthPastPayload, 0, stored.present.size()));
        } else if (stored.length > T::kCapacity) {
            read.Note(tmvalue_read::Odd(tmvalue_oddity::kCut, 0, T::kCapacity));
        }
        return stored.consumed;
    }
    static uint64_t Read(std::span<const uint8_t> payload, T& value) {
        tmvalue_read read;
        return Read(payload, value, read);
    }
    static void AppendText(tmstring16& out, const T& value) {
        for (uint32_t i = 0; i < value.Length(); ++i) out.AppendChar(static_cast<uint8_t>(value.text[i]));
    }
    // Unit i becomes character i (its low 8 bits); nothing is trimmed.
    static void ParseText(const tmstring16& text, T& value) {
        const uint64_t n = std::min<uint64_t>(text.Length(), T::kCapacity);
        value = T{};
        for (uint64_t i = 0; i < n; ++i) {
            value.text[i] = static_cast<unit>(static_cast<uint8_t>(text[i] & 0xff));
        }
        value.length = static_cast<uint8_t>(n);
    }
    static void ParseToken(std::string_view token, T& value) {
        SetBytes(value, reinterpret_cast<const uint8_t*>(token.data()), token.size());
    }
    // The first character that does not fit a byte within the capacity, else a text beyond it.
    static tmvalue_read TextLoss(std::u16string_view text) {
        const tmnarrowing_loss loss = TmNarrowingLoss(text.substr(0, T::kCapacity));
        if (loss.Lost())
            return tmvalue_read::Odd(tmvalue_oddity::kNarrowedToLowByte, loss.at, loss.code_point);
        if (text.size() > T::kCapacity)
            return tmvalue_read::Odd(tmvalue_oddity::kCut, T::kCapacity, T::kCapacity);
        return {};
    }
    static void SetBytes(T& value, const uint8_t* bytes, uint64_t count) {
        const uint64_t n = std::min<uint64_t>(count, T::kCapacity);
        value = T{};
        for (uint64_t i = 0; i < n; ++i) value.text[i] = static_cast<unit>(bytes[i]);
        value.length = static_cast<uint8_t>(n);
    }
};

}  // namespace tmprimitive_detail

template <uint32_t N>
struct tmprimitive<stringt8c<N>> : tmprimitive_detail::fixed_text<stringt8c<N>> {
    TM_PRIMITIVE_NAME("stringt8c", tmtype_id::kStringt8c)
};

template <>
struct tmprimitive<stringt16c> : tmprimitive_detail::fixed_text<stringt16c> {
    TM_PRIMITIVE_NAME("stringt16c", tmtype_id::kStringt16c)
};

#undef TM_PRIMITIVE
#undef TM_PRIMITIVE_NAME

// Primitives with a writer's form to read fast (numbers, bools, vectors). A string's text is its value, and
// a string element is its token whatever it holds (the writer puts one in quotes or parentheses where a bare
// token would not give it back, TmStringTokenForm).
template <class T>
concept tm_fast_text = requires(std::string_view text, T& value) {
    { tmprimitive<T>::ReadFast(text, value) } -> std::same_as<bool>;
};

// --- Generic entry points ---

// Appends the binary form of a value.
template <tm_primitive T>
void TmWriteValue(tmbytes& out, const T& value) {
    tmprimitive<T>::Write(out, value);
}
// Reads a value's binary form from the payload; returns the bytes used (0: the value is unchanged).
template <tm_primitive T>
uint64_t TmReadValue(std::span<const uint8_t> payload, T& value) {
    return tmprimitive<T>::Read(payload, value);
}
// Appends the text form of a value.
template <tm_primitive T>
void TmAppendValue(tmstring16& out, const T& value) {
    tmprimitive<T>::AppendText(out, value);
}
// Why a value's binary form would not read back as the value (the reason's words after "holds"); empty when
// it would. Only a string's zero byte, where its stored form ends, is lost: a string8's units above 255 are
// stored as '?' by the form itself.
template <tm_primitive T>
std::string_view TmBinaryLoss(const T& value) {
    if constexpr (requires { tmprimitive<T>::BinaryLoss(value); }) {
        return tmprimitive<T>::BinaryLoss(value);
    } else {
        return {};
    }
}
// Why a value's own text would not read back as the value, by what the value holds (an 8-bit string's zero
// byte, where its text ends; a double whose text rounds up beyond the largest); empty when it would. A
// number's text otherwise keeps 15 significant digits, which is the form's precision, not a loss. The
// characters that no value text can hold are found in the text written (tm2file::WriteText).
template <tm_primitive T>
std::string_view TmTextLoss(const T& value) {
    if constexpr (requires { tmprimitive<T>::TextLossOf(value); }) {
        return tmprimitive<T>::TextLossOf(value);
    } else {
        return {};
    }
}

// Appends the text of a list or array element, then one blank: numbers and words as their text form,
// vectors in parentheses, strings as one token (TmStringTokenForm). Returns why the element would not read
// back as itself (TmTextLoss, or a string that no token gives back); empty when it would.
template <tm_primitive T>
std::string_view TmAppendElementText(tmstring16& out, const T& value) {
    if constexpr (tm_fast_text<T>) {
        if constexpr (tmprimitive<T>::kGrouped) out.AppendChar(u'(');
        tmprimitive<T>::AppendText(out, value);
        if constexpr (tmprimitive<T>::kGrouped) out.AppendChar(u')');
        out.AppendChar(u' ');
        return TmTextLoss(value);
    } else {
        const uint64_t start = out.Length();
        tmprimitive<T>::AppendText(out, value);
        const tmstring_token form = TmStringTokenForm(out.View().substr(start));
        if (form == tmstring_token::kQuoted || form == tmstring_token::kParenthesised) {
            const bool quoted = form == tmstring_token::kQuoted;
            TmEncloseUnits(out, start, quoted ? u'"' : u'(', quoted ? u'"' : u')');
        }
        out.AppendChar(u' ');
        const std::string_view loss = TmTextLoss(value);
        if (!loss.empty()) return loss;
        return form == tmstring_token::kNone ? kTmUngroupableLoss : std::string_view();
    }
}

// Reads a value text into value as the format's parsers read it, and tells how the text departs from the
// writer's form. A string's text is always its value.
template <tm_primitive T>
tmvalue_read TmParseValueText(const tmstring16& text, T& value) {
    using traits = tmprimitive<T>;
    if constexpr (tm_fast_text<T>) {
        // A number or a word holds only ASCII characters: narrowed, units above 127 keep it from reading.
        const tmstring8 narrowed = text.ToString8();
        if (traits::ReadFast(narrowed.View(), value)) return {};
    }
    return traits::ReadText(text, value);
}
// TmParseValueText for a text of bytes, each byte one unit; units is scratch storage.
template <tm_primitive T>
tmvalue_read TmParseValueBytes(std::string_view text, T& value, tmstring16& units) {
    using traits = tmprimitive<T>;
    if constexpr (tm_fast_text<T>) {
        if (traits::ReadFast(text, value)) return {};
    }
    TmWidenBytes(text, units);
    return traits::ReadText(units, value);
}

// One element token into value as the 8-bit parsers read it; how the token departs from the writer's form.
template <tm_primitive T>
tmvalue_oddity TmReadValueToken(const tmvalue_token& token, T& value) {
    using traits = tmprimitive<T>;
    if constexpr (tm_fast_text<T>) {
        if (traits::ReadTokenFast(token, value)) return tmvalue_oddity::kNone;
    }
    return traits::ReadToken(token, value);
}

// Reads the element tokens of a list or array value text (TmForEachValueToken) into the elements that
// element() gives one after another, each by TmReadValueToken, until it gives null (a full container: the
// tokens left are not read, kSurplus). The result names the first token that departs from the writer's form.
template <tm_primitive T, class Unit, class ElementAt>
tmvalue_read TmReadValueTokens(std::basic_string_view<Unit> text, ElementAt element) {
    tmvalue_read read;
    const auto note = [&read](tmvalue_oddity oddity, uint64_t at) {
        if (oddity != tmvalue_oddity::kNone) read.Note(tmvalue_read::Odd(oddity, at));
    };
    if constexpr (sizeof(Unit) == 1 && tm_one_number_token<T>) {
        // One number per token: a plain token's number is read straight from the text and must end at a
        // separator; the rest goes through ReadToken.
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* p = begin;
        while (p < end) {
            const char c = *p;
            if (TmIsValueSeparator(c)) {
                ++p;
                continue;
            }
            T* const value = element();
            if (!value) {
                note(tmvalue_oddity::kSurplus, static_cast<uint64_t>(p - begin));
                break;
            }
            tmvalue_token token;
            token.offset = static_cast<uint64_t>(p - begin);
            if (c != '"' && c != '(') {
                const char* const next = tmprimitive<T>::ReadNumberAt(p, end, *value);
                if (next && (next == end || TmIsValueSeparator(*next)) &&
                    static_cast<uint64_t>(next - p) <= tmvalue_text::kTokenWindow) {
                    p = next;
                    continue;
                }
                const char* stop = p;
                while (stop < end && !TmIsValueSeparator(*stop)) ++stop;
                token.text = std::string_view(p, static_cast<size_t>(stop - p));
                p = stop;
            } else {
                const char* const start = p + 1;
                const void* close =
                    std::memchr(start, c == '"' ? '"' : ')', static_cast<size_t>(end - start));
                const char* const stop = close ? static_cast<const char*>(close) : end;
                token.text = std::string_view(start, static_cast<size_t>(stop - start));
                token.opening = c;
                token.closed = close != nullptr;
                p = close ? stop + 1 : end;
            }
            // ReadTokenFast would take neither token: it reads a plain token's number as ReadNumberAt just
            // failed to (separators never belong to a number), and no quoted or parenthesised one.
            note(tmprimitive<T>::ReadToken(token, *value), token.offset);
        }
    } else {
        TmForEachValueToken(text, [&](const tmvalue_token& token) {
            T* const value = element();
            if (!value) {
                note(tmvalue_oddity::kSurplus, token.offset);
                return false;
            }
            note(TmReadValueToken(token, *value), token.offset);
            // A string token's character beyond 8 bits became '?' (a number's token reads no number).
            if (token.lost && !tm_fast_text<T>)
                read.Note(tmvalue_read::Odd(tmvalue_oddity::kNarrowed, token.lost_at, token.lost));
            return true;
        });
    }
    return read;
}

// Reads a value's binary form from the start of a payload; returns the bytes used (0: the value is
// unchanged) and notes in read how the value departs from the writer's form: a payload too short for it, a
// string's own departures (a zero byte inside, a stored length past the payload or beyond a fixed capacity).
template <tm_primitive T>
uint64_t TmReadValueNoting(std::span<const uint8_t> payload, T& value, tmvalue_read& read) {
    if constexpr (requires { tmprimitive<T>::Read(payload, value, read); }) {
        return tmprimitive<T>::Read(payload, value, read);
    } else {
        const uint64_t used = tmprimitive<T>::Read(payload, value);
        if (used == 0) read.Note(tmvalue_read::Odd(tmvalue_oddity::kPayloadShort, 0, payload.size()));
        return used;
    }
}
// Reads a value record's payload, which holds one value; how it departs from the writer's form, bytes after
// the value included. A payload too short for the value leaves it unchanged.
template <tm_primitive T>
tmvalue_read TmReadValuePayload(std::span<const uint8_t> payload, T& value) {
    tmvalue_read read;
    const uint64_t used = TmReadValueNoting(payload, value, read);
    if (used > 0 && used < payload.size())
        read.Note(tmvalue_read::Odd(tmvalue_oddity::kPayloadLonger, 0, payload.size() - used));
    return read;
}

// Lists of values, binary: the list becomes empty, then holds the payload's whole elements. Fixed-width
// elements: count = payload size / width (a partial last element is not read) and a list too small for
// them gets storage of exactly that count; strings are read one after another while a length word fits.
// Returns how the payload departs from the writer's form (bytes after the last whole element, a string's
// own departures).
template <tm_primitive T, uint64_t N>
tmvalue_read TmReadValueList(tmlist<T, N>& list, std::span<const uint8_t> payload) {
    using traits = tmprimitive<T>;
    list.Clear();
    tmvalue_read read;
    uint64_t position = 0;
    if constexpr (traits::kWidth > 0) {
        const uint64_t n = payload.size() / traits::kWidth;
        if (n > list.Capacity()) list.ClearReserve(n);
        if constexpr (std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool> &&
                      traits::kWidth == sizeof(T)) {
            if (n) std::memcpy(static_cast<void*>(list.data), payload.data(), n * sizeof(T));
            list.count = n;
        } else {
            for (uint64_t i = 0; i < n; ++i) {
                traits::Read(payload.subspan(i * traits::kWidth), *list.AddDefault());
            }
        }
        position = n * traits::kWidth;
    } else {
        while (payload.size() - position >= 8) {
            position += TmReadValueNoting(payload.subspan(position), *list.AddDefault(), read);
        }
    }
    if (position < payload.size())
        read.Note(tmvalue_read::Odd(tmvalue_oddity::kPayloadLonger, 0, payload.size() - position));
    return read;
}

// The list of 2D points read from a binary payload of 16 bytes per point; surplus bytes are ignored.
inline tmvalue_read TmReadBinaryPoints(tmlist<vector2_float64>& list, std::span<const uint8_t> payload) {
    return TmReadValueList(list, payload);
}

// The registered name of the primitive type whose type id is id ("float32"); empty for any other id.
std::string_view TmPrimitiveNameOf(uint64_t id);

// --- Constant descriptors ---

template <tm_primitive T>
class tmprimitive_desc final : public tmtype_desc {
public:
    constexpr tmprimitive_desc() : tmtype_desc(tmprimitive<T>::kId, tmprimitive<T>::kName) {}

    uint64_t InstanceSize() const override { return sizeof(T); }
    // The default value: zero, empty, the identity matrix, the quaternion (1, 0, 0, 0).
    void ConstructInstance(void* storage) const override { ::new (storage) T(); }
    void DestructInstance(void* instance) const override { static_cast<T*>(instance)->~T(); }

    static const tmprimitive_desc instance;
};

// Constant-initialised: usable from any static initialiser, no start-up work.
template <tm_primitive T>
constinit const tmprimitive_desc<T> tmprimitive_desc<T>::instance{};

template <class T>
const tmtype_desc* tmtype_desc::Get() {
    static_assert(tm_primitive<T>,
                  "tmtype_desc::Get<T> serves the primitive types; records have T::GetTypeDesc");
    return &tmprimitive_desc<T>::instance;
}
