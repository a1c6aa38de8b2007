/*
 * Reads length-prefixed strings out of binary payloads, decides how a 16-bit string must be
 * written as a text token, maps primitive ids to names, and checks numbers, bools and vectors read
 * from text. The payload path goes TmReadStoredText, then ReadVariableText, then the string Read
 * methods, which return the bytes consumed. The tmvalue_reading functions on tmstring16 text parse
 * the value with the tmvalue_text parsers and then classify the text. They return an empty
 * tmvalue_read or one oddity, checking in a fixed order. The token functions repeat, with
 * std::from_chars, the 8-bit parser's steps within kTokenWindow characters to predict its oddity.
 */
#include "reflection/tmprimitives.h"

#include <cmath>

#include "foundation/tmnumtext.h"

namespace {

// Bytes of a stored string up to its length or its first zero byte.
std::span<const uint8_t> UpToZero(std::span<const uint8_t> bytes) {
    // An empty span skips memchr, whose data pointer may be null.
    const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
    // The span is cut at the first zero byte: "ab\0c" gives "ab". Without a zero byte the whole
    // span is returned.
    return zero ? bytes.first(static_cast<const uint8_t*>(zero) - bytes.data()) : bytes;
}

// Variable-length strings use the low 32 bits of the stored length; read notes a payload too short for
// the length word, a stored length past the payload and a zero byte inside.
bool ReadVariableText(std::span<const uint8_t> payload, tmstored_text& stored, tmvalue_read& read) {
    // Only a payload under 8 bytes, too short for the length word, fails here. The note carries 0
    // and the payload's size.
    if (!TmReadStoredText(payload, stored)) {
        read.Note(tmvalue_read::Odd(tmvalue_oddity::kPayloadShort, 0, payload.size()));
        return false;
    }
    // This is judged on the full 64-bit length before masking. A stored length of 0x100000003 with
    // 3 bytes present is past the payload, yet reads as 3 bytes.
    const bool past_payload = stored.length > stored.present.size();
    const uint64_t length = stored.length & 0xffffffffu;
    // TmReadStoredText already capped present at the full length, so this only trims further when
    // the masked length is smaller.
    if (stored.present.size() > length) stored.present = stored.present.first(length);
    const uint64_t up_to_length = stored.present.size();
    stored.present = UpToZero(stored.present);
    // At most one note is made, and a zero byte takes precedence over a length past the payload.
    if (stored.present.size() < up_to_length) {
        read.Note(tmvalue_read::Odd(tmvalue_oddity::kZeroByte, 0, stored.present.size()));
    } else if (past_payload) {
        read.Note(tmvalue_read::Odd(tmvalue_oddity::kLengthPastPayload, 0, stored.present.size()));
    }
    // Notes do not fail the read. stored.consumed stays as TmReadStoredText computed it from the
    // unmasked length.
    return true;
}

bool IsSeparator16(char16_t u) {
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r';
}

}  // namespace

// The length word is copied raw in host byte order. present is the payload bytes that exist, up to
// that length. consumed is where the next value starts.
bool TmReadStoredText(std::span<const uint8_t> payload, tmstored_text& text) {
    if (payload.size() < 8) return false;
    std::memcpy(&text.length, payload.data(), 8);
    const uint64_t available = payload.size() - 8;
    const uint64_t present = std::min(text.length, available);
    text.present = payload.subspan(8, present);
    // 8 + length rounded up to 8, without overflow for any stored length.
    const uint64_t padded =
        text.length > available ? available : std::min(available, (text.length + 7) / 8 * 8);
    // With 20 payload bytes and length 5: available 12, padded 8, consumed 16. With length 30:
    // present 12 bytes, consumed 20. consumed never exceeds the payload size.
    text.consumed = 8 + padded;
    return true;
}

// It returns kBare for a non-empty text that does not start with a quote or '(' and holds no
// separator. So a"b is bare despite its quote. With a separator or empty text: no quote gives
// kQuoted, a quote without ')' gives kParenthesised, and a quote with ')' gives kNone.
tmstring_token TmStringTokenForm(std::u16string_view units) {
    bool plain = !units.empty() && units[0] != u'"' && units[0] != u'(';
    bool quote = false;
    bool close = false;
    for (const char16_t u : units) {
        plain = plain && !IsSeparator16(u);
        quote = quote || u == u'"';
        close = close || u == u')';
    }
    if (plain) return tmstring_token::kBare;
    if (!quote) return tmstring_token::kQuoted;
    return close ? tmstring_token::kNone : tmstring_token::kParenthesised;
}

// `from` must not exceed the length. For "ab" with '(' and ')': the resize gives "ab))", the move
// gives "aab)", then "(ab)". Data() is taken after Resize because the buffer may move.
void TmEncloseUnits(tmstring16& out, uint64_t from, char16_t opening, char16_t closing) {
    const uint64_t end = out.Length();
    out.Resize(end + 2, closing);
    char16_t* units = out.Data();
    std::memmove(units + from + 1, units + from, (end - from) * sizeof(char16_t));
    units[from] = opening;
}

// It returns 0 when the payload has no length word. Otherwise value gets the text up to its first
// zero byte and masked length, and the payload's consumed byte count is returned.
uint64_t tmprimitive<string8>::Read(std::span<const uint8_t> payload, string8& value, tmvalue_read& read) {
    tmstored_text stored;
    if (!ReadVariableText(payload, stored, read)) return 0;
    value.AssignText(stored.present.size(), reinterpret_cast<const char*>(stored.present.data()));
    return stored.consumed;
}

// Same steps as string8, into a string8u.
uint64_t tmprimitive<string8u>::Read(std::span<const uint8_t> payload, string8u& value, tmvalue_read& read) {
    tmstored_text stored;
    if (!ReadVariableText(payload, stored, read)) return 0;
    value.AssignText(stored.present.size(), reinterpret_cast<const char*>(stored.present.data()));
    return stored.consumed;
}

// Unknown ids give an empty view.
std::string_view TmPrimitiveNameOf(uint64_t id) {
    static constexpr std::pair<uint64_t, std::string_view> kNames[] = {
#define TM_PRIMITIVE_NAME_OF(T) {tmprimitive<T>::kId, tmprimitive<T>::kName.View()},
        TM_PRIMITIVE_NAME_OF(int8) TM_PRIMITIVE_NAME_OF(uint8) TM_PRIMITIVE_NAME_OF(uint16)
            TM_PRIMITIVE_NAME_OF(int32) TM_PRIMITIVE_NAME_OF(uint32) TM_PRIMITIVE_NAME_OF(int64)
                TM_PRIMITIVE_NAME_OF(uint64) TM_PRIMITIVE_NAME_OF(float32) TM_PRIMITIVE_NAME_OF(float64)
                    TM_PRIMITIVE_NAME_OF(bool) TM_PRIMITIVE_NAME_OF(vector2_float32)
                        TM_PRIMITIVE_NAME_OF(vector3_float32) TM_PRIMITIVE_NAME_OF(vector4_float32)
                            TM_PRIMITIVE_NAME_OF(vector2_float64) TM_PRIMITIVE_NAME_OF(vector3_float64)
                                TM_PRIMITIVE_NAME_OF(matrix4_float64) TM_PRIMITIVE_NAME_OF(quaternion_float64)
                                    TM_PRIMITIVE_NAME_OF(string8) TM_PRIMITIVE_NAME_OF(string8u)
                                        TM_PRIMITIVE_NAME_OF(stringt8c<3>) TM_PRIMITIVE_NAME_OF(stringt16c)
#undef TM_PRIMITIVE_NAME_OF
    };
    // A linear scan; if two primitives shared an id, the first listed would win.
    for (const auto& [primitive_id, name] : kNames) {
        if (primitive_id == id) return name;
    }
    return {};
}

// It matches "true" or "false" exactly, folding only ASCII capitals. "TRUE" reads true; "True " or
// "" return false and leave value untouched.
bool tmvalue_fast::ReadBool(std::string_view text, bool& value) {
    const auto is_word = [&](std::string_view word) {
        if (text.size() != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            const char c =
                text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
            if (c != word[i]) return false;
        }
        return true;
    };
    if (is_word("true")) {
        value = true;
    } else if (is_word("false")) {
        value = false;
    } else {
        return false;
    }
    return true;
}

// Only the first four units count, so "Truex" is true while "yes" and "tru" are false.
bool TmParseBool(std::u16string_view text) {
    constexpr char16_t kTrue[] = u"true";
    if (text.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        const char16_t u =
            text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + (u'a' - u'A')) : text[i];
        if (u != kTrue[i]) return false;
    }
    return true;
}

uint64_t TmCountValueTokens(std::u16string_view text) {
    uint64_t count = 0;
    // The callback counts each token it is handed and returns true.
    TmForEachValueToken(text, [&](const tmvalue_token&) { return ++count, true; });
    return count;
}
uint64_t TmCountValueTokens(std::string_view text) {
    uint64_t count = 0;
    TmForEachValueToken(text, [&](const tmvalue_token&) { return ++count, true; });
    return count;
}

// An estimate for presizing. For 100000 characters with 500 tokens in the first 4096: 100000 /
// 4096 = 24 blocks gives 12000, plus 750 + 16 makes 12766. That is capped at size / element_size.
// It returns 0 below 65536 characters or for element_size 0.
uint64_t TmExpectedValueTokens(std::string_view text, uint64_t element_size) {
    constexpr uint64_t kSample = 4096;
    if (text.size() < 16 * kSample || element_size == 0) return 0;
    const uint64_t sampled = TmCountValueTokens(text.substr(0, kSample));
    const uint64_t scaled = text.size() / kSample * sampled;
    return std::min(scaled + scaled / 16 + 16, text.size() / element_size);
}

// Each token's text is copied into its own tmstring8, in order.
tmlist<tmstring8, 8> SplitValueTokens(std::u16string_view text) {
    tmlist<tmstring8, 8> tokens;
    TmForEachValueToken(text, [&](const tmvalue_token& token) {
        tokens.Add(tmstring8::FromView(token.text));
        return true;
    });
    return tokens;
}

namespace tmvalue_text {

// Each Append formats into a temporary tmstring16 and appends its view.
void AppendInt64(tmstring16& out, int64_t value) {
    out.AppendString16(tmstring16::InitFromInt64(value).View());
}
void AppendUint64(tmstring16& out, uint64_t value) {
    out.AppendString16(tmstring16::InitFromUint64(value).View());
}
void AppendFloat64(tmstring16& out, double value) {
    out.AppendString16(tmstring16::InitFromFloat64(value).View());
}

bool IsTextInfinite(double value) {
    // Only the doubles of the top 15-digit step of the range: the rest never round up so far.
    if (!std::isfinite(value) || std::fabs(value) < 1.7976931348623e308) return false;
    // The value is formatted and parsed back; it is text-infinite when that text reads as an
    // infinity.
    int64_t cursor = 0;
    return std::isinf(tmstring16::InitFromFloat64(value).ParseFloat64At(cursor));
}

double ParseFloat64At(const tmstring16& text, int64_t& cursor) {
    return text.ParseFloat64At(cursor);
}
float ParseFloat32At(const tmstring16& text, int64_t& cursor) {
    return text.ParseFloat32At(cursor);
}

// These 8-bit parsers start at the token's first character and read at most kTokenWindow
// characters.
int64_t ParseInt64(std::string_view token) {
    int64_t cursor = 0;
    return TmParseInt64At(token, cursor, kTokenWindow);
}
uint64_t ParseUint64(std::string_view token) {
    int64_t cursor = 0;
    return TmParseUint64At(token, cursor, kTokenWindow);
}
double ParseFloat64At(std::string_view token, int64_t& cursor) {
    return TmParseFloat64At(token, cursor, kTokenWindow);
}
float ParseFloat32At(std::string_view token, int64_t& cursor) {
    return TmParseFloat32At(token, cursor, kTokenWindow);
}

}  // namespace tmvalue_text

namespace {

// The white space strtod and strtoll skip.
bool IsCSpace(char16_t u) {
    // Covers space and the codes tab through carriage return, including vertical tab and form
    // feed.
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The first unit at or after `from` that is no white space; the text's length when there is none.
uint64_t PastSpace(std::u16string_view text, uint64_t from) {
    while (from < text.size() && IsCSpace(text[from])) ++from;
    return from;
}

// Nothing read: an empty text (blanks and line ends only) or one that holds no number.
tmvalue_read NothingRead(std::u16string_view text) {
    // "  " gives kEmpty; "abc" or "x1" give kNoNumber.
    return tmvalue_read::Odd(
        PastSpace(text, 0) == text.size() ? tmvalue_oddity::kEmpty : tmvalue_oddity::kNoNumber, 0);
}

// True when the 16-bit number read from `from` to `to` is hexadecimal ("0x" after white space and sign).
bool IsHexadecimal(std::u16string_view text, uint64_t from, uint64_t to) {
    // Cutting the view at `to` keeps the space skip inside this number. More than two units must
    // follow the sign, so "0x" alone is not hexadecimal but "-0x1F" is.
    uint64_t p = PastSpace(text.substr(0, to), from);
    if (p < to && (text[p] == u'+' || text[p] == u'-')) ++p;
    return to - p > 2 && text[p] == u'0' && (text[p + 1] == u'x' || text[p + 1] == u'X');
}

// True when units hold a digit: a number that reads as an infinity without one is the text of one.
template <class Unit>
bool HoldsDigit(std::basic_string_view<Unit> units) {
    // "inf" holds no digit, so an infinity read from it is not reported as out of range.
    for (const Unit u : units) {
        if (u >= '0' && u <= '9') return true;
    }
    return false;
}

// The oddity of a number read as an infinity from a number's text: beyond its type.
template <class F>
constexpr tmvalue_oddity kBeyond =
    std::is_same_v<F, float> ? tmvalue_oddity::kBeyondFloat32 : tmvalue_oddity::kBeyondFloat64;

// All components are parsed from one running cursor. Only one oddity is reported, in this order:
// nothing read, too few numbers, text left after them, hexadecimal, then beyond the type.
template <class F>
tmvalue_read ReadComponents(const tmstring16& text, uint32_t count, F* values) {
    const std::u16string_view units = text.View();
    int64_t cursor = 0;
    uint32_t read = 0;
    bool hexadecimal = false;
    bool beyond = false;
    for (uint32_t k = 0; k < count; ++k) {
        const int64_t before = cursor;
        if constexpr (std::is_same_v<F, float>) {
            values[k] = tmvalue_text::ParseFloat32At(text, cursor);
        } else {
            values[k] = tmvalue_text::ParseFloat64At(text, cursor);
        }
        if (cursor == before) continue;  // this number and every later one are 0
        // A stalled cursor stays stalled, so read counts only the leading components that parsed.
        ++read;
        const std::u16string_view number =
            units.substr(static_cast<uint64_t>(before), static_cast<uint64_t>(cursor - before));
        hexadecimal =
            hexadecimal || IsHexadecimal(units, static_cast<uint64_t>(before), static_cast<uint64_t>(cursor));
        // "1e999" marks beyond; "-inf" does not.
        beyond = beyond || (std::isinf(values[k]) && HoldsDigit(number));
    }
    if (read == 0) return NothingRead(units);
    const uint64_t rest = static_cast<uint64_t>(cursor);
    const bool rest_empty = PastSpace(units, rest) == units.size();
    // For count 3: "1 2" gives kMissing; "1 2 x" gives kTrailing.
    if (read < count)
        return tmvalue_read::Odd(rest_empty ? tmvalue_oddity::kMissing : tmvalue_oddity::kTrailing, 0);
    if (!rest_empty) {
        // Another number after white space is one more component; anything else is text after the number.
        int64_t probe = cursor;
        tmvalue_text::ParseFloat64At(text, probe);
        // rest is below the size here because the rest is not blank. For count 3: "1 2 3 4" gives
        // kExtra; "1 2 3x" and "1 2 3 x" give kTrailing.
        const bool extra = IsCSpace(units[rest]) && probe != cursor;
        return tmvalue_read::Odd(extra ? tmvalue_oddity::kExtra : tmvalue_oddity::kTrailing, 0);
    }
    // Hexadecimal and beyond are reported only when the count and the end of the text check out.
    if (hexadecimal) return tmvalue_read::Odd(tmvalue_oddity::kHexadecimal, 0);
    if (beyond) return tmvalue_read::Odd(kBeyond<F>, 0);
    return {};
}

// True when the 8-bit parser's number text (a decimal number as from_chars reads it) lies beyond float32
// (single) or float64 and so reads as an infinity.
bool IsBeyond(std::string_view number, bool single) {
    // The number is parsed again with a window of its own length.
    if (!HoldsDigit(number)) return false;
    int64_t cursor = 0;
    const double value = single ? TmParseFloat32At(number, cursor, number.size())
                                : TmParseFloat64At(number, cursor, number.size());
    return std::isinf(value);
}

// The 8-bit parser's view of a token's number: after one '+', what from_chars reads from at most the
// token window's characters.
std::string_view TokenNumber(const tmvalue_token& token) {
    // std::from_chars accepts neither leading white space nor '+'. So spaces (not tabs) and one
    // '+' are stepped over first.
    std::string_view text = token.text;
    size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p < text.size() && text[p] == '+') ++p;
    return text.substr(p, tmvalue_text::kTokenWindow);
}

}  // namespace

namespace tmvalue_reading {

tmvalue_read Integer(const tmstring16& text, bool is_signed, uint64_t highest, uint64_t& bits) {
    const std::u16string_view units = text.View();
    int64_t cursor = 0;
    // It reads base 10 with a window of 65536 units.
    const tminteger_read d = TmReadInteger16At(units, cursor, 10, 65536);
    // bits holds the parser's value even when an oddity is returned.
    bits = is_signed ? static_cast<uint64_t>(TmInt64Of(d)) : TmUint64Of(d);
    if (d.used == 0) return NothingRead(units);
    const uint64_t end = d.used;
    // Signed values may reach highest, or highest + 1 when negative: with 127, "-128" fits and
    // "128" does not. Unsigned values allow a minus sign only on zero, as in "-0", and a magnitude
    // up to highest.
    const bool in_range =
        !d.overflow &&
        (is_signed ? d.magnitude <= highest + (d.negative ? 1 : 0) : !d.negative || d.magnitude == 0) &&
        (is_signed || d.magnitude <= highest);
    if (!in_range) return tmvalue_read::Odd(tmvalue_oddity::kOutOfRange, 0);
    // Range is checked before the end, so "999x" for a byte gives kOutOfRange, not kTrailing.
    if (PastSpace(units, end) != units.size()) return tmvalue_read::Odd(tmvalue_oddity::kTrailing, 0);
    return {};
}

tmvalue_read Floats(const tmstring16& text, uint32_t count, float* values) {
    return ReadComponents(text, count, values);
}
tmvalue_read Doubles(const tmstring16& text, uint32_t count, double* values) {
    return ReadComponents(text, count, values);
}

// value is the parser's reading. The text is accepted only when, trimmed, it is the word true or
// false in any case and agrees with value. "truex" reads as true and gives kReadAsTrue; "FALSE "
// gives no oddity.
tmvalue_read Bool(const tmstring16& text, bool& value) {
    value = TmParseBool(text.View());
    // The words alone, or with separators around them where that keeps the word's value: the parser reads
    // the first four units, so " true" reads as false.
    const std::u16string_view units = text.View();
    const auto separator = [](char16_t u) { return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r'; };
    uint64_t first = 0;
    uint64_t last = units.size();
    while (first < last && separator(units[first])) ++first;
    while (last > first && separator(units[last - 1])) --last;
    bool word = false;
    // Text over five units is never a bare word, so it is not converted.
    if (last - first <= 5 &&
        tmvalue_fast::ReadBool(tmstring16::FromView(units.substr(first, last - first)).ToString8().View(),
                               word) &&
        word == value)
        return {};
    return tmvalue_read::Odd(value ? tmvalue_oddity::kReadAsTrue : tmvalue_oddity::kReadAsFalse, 0);
}

tmvalue_oddity IntegerToken(const tmvalue_token& token, bool is_signed, uint64_t highest) {
    // A token with an opening character is a list form, not a scalar.
    if (token.opening) return tmvalue_oddity::kListForm;
    const std::string_view number = TokenNumber(token);
    const char* const first = number.data();
    const char* const last = first + number.size();
    bool in_range = false;
    const char* end = first;
    if (is_signed) {
        int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::invalid_argument) return tmvalue_oddity::kNoNumber;
        // For highest 127 the range is -128 to 127. std::errc::result_out_of_range leaves in_range
        // false.
        in_range = ec == std::errc{} && value <= static_cast<int64_t>(highest) &&
                   value >= -static_cast<int64_t>(highest) - 1;
        end = ptr;
    } else {
        // A negative number is no unsigned one: the parser reads nothing and stores 0.
        if (last - first >= 2 && first[0] == '-' && first[1] >= '0' && first[1] <= '9')
            return tmvalue_oddity::kOutOfRange;
        uint64_t value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::invalid_argument) return tmvalue_oddity::kNoNumber;
        in_range = ec == std::errc{} && value <= highest;
        end = ptr;
    }
    if (!in_range) return tmvalue_oddity::kOutOfRange;
    // The end is compared with the whole token, not the window. So "12a", or digits running past
    // kTokenWindow, give kTrailing.
    return end == token.text.data() + token.text.size() ? tmvalue_oddity::kNone : tmvalue_oddity::kTrailing;
}

// The checks run in order: list form, no number, text after the number, beyond the type. An
// out-of-range error from from_chars is not returned directly; IsBeyond decides that case.
tmvalue_oddity FloatToken(const tmvalue_token& token, bool single) {
    if (token.opening) return tmvalue_oddity::kListForm;
    const std::string_view number = TokenNumber(token);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::invalid_argument) return tmvalue_oddity::kNoNumber;
    if (ptr != token.text.data() + token.text.size()) return tmvalue_oddity::kTrailing;
    // Only the characters from_chars consumed are checked, so an infinity read from "inf" passes.
    if (IsBeyond(number.substr(0, static_cast<size_t>(ptr - number.data())), single))
        return single ? kBeyond<float> : kBeyond<double>;
    return tmvalue_oddity::kNone;
}

tmvalue_oddity GroupToken(const tmvalue_token& token, uint32_t count, bool single) {
    // A group must open with '(' and be closed.
    if (token.opening != '(' || !token.closed) return tmvalue_oddity::kListForm;
    // The 8-bit parser's steps: blanks, one '+', a number, then exactly one character.
    const std::string_view text = token.text;
    size_t p = 0;
    bool beyond = false;
    for (uint32_t k = 0; k < count; ++k) {
        if (k > 0) {
            // Between components exactly one separator character is required; the skip below
            // covers only spaces. A missing component or a parse failure makes the whole token a
            // list form.
            if (p >= text.size() || !TmIsValueSeparator(text[p])) return tmvalue_oddity::kListForm;
            ++p;
        }
        while (p < text.size() && text[p] == ' ') ++p;
        if (p < text.size() && text[p] == '+') ++p;
        const std::string_view window = text.substr(p, tmvalue_text::kTokenWindow);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(window.data(), window.data() + window.size(), value);
        if (ec == std::errc::invalid_argument) return tmvalue_oddity::kListForm;
        beyond = beyond || IsBeyond(window.substr(0, static_cast<size_t>(ptr - window.data())), single);
        // window lies inside text, so ptr - text.data() is the position just past this number.
        p = static_cast<size_t>(ptr - text.data());
    }
    while (p < text.size() && TmIsValueSeparator(text[p])) ++p;
    // Only separators may follow the last component. For count 2, a third number leaves p short of
    // the end and gives kListForm.
    if (p != text.size()) return tmvalue_oddity::kListForm;
    if (beyond) return single ? kBeyond<float> : kBeyond<double>;
    return tmvalue_oddity::kNone;
}

// It uses the same exact-word rule as Bool, without trimming. " true" therefore reports
// kReadAsTrue or kReadAsFalse after the value given.
tmvalue_oddity BoolToken(const tmvalue_token& token, bool value) {
    if (token.opening) return tmvalue_oddity::kListForm;
    bool word = false;
    if (tmvalue_fast::ReadBool(token.text, word) && word == value) return tmvalue_oddity::kNone;
    return value ? tmvalue_oddity::kReadAsTrue : tmvalue_oddity::kReadAsFalse;
}

}  // namespace tmvalue_reading
