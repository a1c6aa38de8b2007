#pragma once
// Number texts: the conversions between numbers and the engine's strings (declared as members of tmstring8
// and tmstring16, defined in tmnumtext.cpp) and FormatToBuffer, the engine's bounded, typed formatter.
//
// Everything here is locale-independent: numbers are read and written as the "C" locale does, whatever
// LC_NUMERIC says, and nothing calls setlocale. Formats are interpreted here, never handed to printf.
// No state is kept; every function may be called from any thread.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "foundation/tmstring.h"

// One value for FormatToBuffer. Its kind decides how it is written; a conversion letter only picks the
// style within the kind (see FormatToBuffer).
struct tmformat_value {
    enum class kind : uint8_t { kInt64, kUint64, kFloat64, kText };

    kind type = kind::kInt64;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string_view text;

    static tmformat_value Int64(int64_t v) {
        tmformat_value r;
        r.i = v;
        return r;
    }
    static tmformat_value Uint64(uint64_t v) {
        tmformat_value r;
        r.type = kind::kUint64;
        r.u = v;
        return r;
    }
    static tmformat_value Float64(double v) {
        tmformat_value r;
        r.type = kind::kFloat64;
        r.f = v;
        return r;
    }
    // The text is not copied: it must outlive the formatting call.
    static tmformat_value Text(std::string_view v) {
        tmformat_value r;
        r.type = kind::kText;
        r.text = v;
        return r;
    }
};

// The value of a built-in argument (engine types convert to std::string_view or a number).
template <std::signed_integral T>
tmformat_value TmFormatValue(T v) {
    return tmformat_value::Int64(v);
}
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) tmformat_value TmFormatValue(T v) {
    return tmformat_value::Uint64(v);
}
inline tmformat_value TmFormatValue(bool v) {
    return tmformat_value::Uint64(v ? 1 : 0);
}
inline tmformat_value TmFormatValue(double v) {
    return tmformat_value::Float64(v);
}
inline tmformat_value TmFormatValue(float v) {
    return tmformat_value::Float64(v);
}
inline tmformat_value TmFormatValue(std::string_view v) {
    return tmformat_value::Text(v);
}
inline tmformat_value TmFormatValue(const char* v) {
    return tmformat_value::Text(v ? v : "");
}

// Appends the shortest decimal text that reads back as exactly the value ("46.9", "1e+308", "-0", "inf",
// "nan"), as std::to_chars writes it without a format: what a line shows of a value read from a file.
void TmAppendShortest(tmstring8& out, double value);
// The same for a 32-bit float: the shortest text that reads back as exactly that float.
void TmAppendShortest(tmstring8& out, float value);

// The cursor parsers of tmstring8 (ParseFloat64At and the others, same rules) over any 8-bit text; the
// string members forward to these.
double TmParseFloat64At(std::string_view text, int64_t& cursor, uint64_t maximum);
float TmParseFloat32At(std::string_view text, int64_t& cursor, uint64_t maximum);
int64_t TmParseInt64At(std::string_view text, int64_t& cursor, uint64_t maximum);
uint64_t TmParseUint64At(std::string_view text, int64_t& cursor, uint64_t maximum);

// The units the 16-bit cursor parsers look at: a floating-point number within kTmFloatWindow16 from the
// cursor, an integer within at most kTmIntegerWindow16.
inline constexpr int64_t kTmFloatWindow16 = 35;
inline constexpr int64_t kTmIntegerWindow16 = 64;

// What the 16-bit integer parsers (tmstring16::ParseInt64At, ParseUint64At) read at a cursor before they
// saturate it into their result: the units used (0 when there is no number), the sign and the magnitude.
struct tminteger_read {
    uint64_t used = 0;
    bool negative = false;
    bool overflow = false;  // the magnitude exceeds 64 bits
    uint64_t magnitude = 0;
};

// The read of tmstring16::ParseInt64At / ParseUint64At (same cursor, base and maximum rules); the cursor
// moves past the units used.
tminteger_read TmReadInteger16At(std::u16string_view text, int64_t& cursor, int32_t base, uint64_t maximum);

// The values those parsers give for a read: saturated to the type's range as strtoll and strtoull do (a
// negative text read as unsigned gives the two's complement of its magnitude); 0 for no number.
int64_t TmInt64Of(const tminteger_read& read);
uint64_t TmUint64Of(const tminteger_read& read);

// FormatToBuffer's maximum count meaning "as much as the buffer holds".
inline constexpr uint64_t kTmFormatTruncate = ~uint64_t{0};

// Formats the values by a printf-style format into buffer (buffer_size bytes) and ends the text with a zero
// byte. The text is cut to min(maximum_count, buffer_size - 1) characters; the result is the number of
// characters written, or -1 when the format is bad (a conversion without a value, '*', '%n', an unknown
// letter, a precision above 400) or the buffer is null or empty (the buffer then holds "" when it can).
// Conversions: flags "-+ #0", width, precision and length modifiers as printf takes them. Integer values
// are written in decimal except for 'x', 'X' (hexadecimal), 'o' (octal) and 'c' (one character); floating
// values by 'f', 'F', 'e', 'E', 'g', 'G', 'a' or 'A', and as 'f' under any other letter; texts as 's'.
int64_t FormatToBuffer(char* buffer, uint64_t buffer_size, uint64_t maximum_count, std::string_view format,
                       std::span<const tmformat_value> values);

// One conversion of a format: its flags, field width, precision (-1: none) and letter.
struct tmformat_conversion {
    bool left = false;       // '-'
    bool plus = false;       // '+'
    bool space = false;      // ' '
    bool alternate = false;  // '#'
    bool zero = false;       // '0'
    uint64_t width = 0;
    int64_t precision = -1;
    char letter = 0;
};

// The largest precision FormatToBuffer writes.
inline constexpr int64_t kTmFormatMaxPrecision = 400;

// Reads the flags ("-+ #0" in any order and number), the field width and the "." precision of a conversion
// from format[i] (just after its '%') into spec; i ends at the first character that is none of these. The
// width is capped at 1000000 and the precision at kTmFormatMaxPrecision + 1. The one reader of conversions:
// FormatToBuffer and the log's message conversions both use it.
void TmReadFormatFields(std::string_view format, uint64_t& i, tmformat_conversion& spec);

// Writes one value by one conversion as FormatToBuffer would, ending the text with a zero byte; the number
// of characters written, or -1 when the buffer is null or empty or the precision is above the limit.
int64_t FormatValueToBuffer(char* buffer, uint64_t buffer_size, const tmformat_conversion& spec,
                            const tmformat_value& value);

template <class... A>
int64_t FormatToBuffer(char* buffer, uint64_t buffer_size, uint64_t maximum_count, std::string_view format,
                       const A&... values) {
    const tmformat_value list[] = {TmFormatValue(values)..., tmformat_value{}};
    return FormatToBuffer(buffer, buffer_size, maximum_count, format,
                          std::span<const tmformat_value>(list, sizeof...(A)));
}
