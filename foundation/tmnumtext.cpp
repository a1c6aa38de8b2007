// Number texts of tmstring8 / tmstring16 and FormatToBuffer.
//
// Reading and writing go through std::from_chars / std::to_chars, which are exact and ignore the locale.
// The 16-bit parsers keep the C library's strtod / strtoll rules (white space, signs, hexadecimal floats,
// saturation); those rules are reproduced here around from_chars rather than by calling strtod, whose
// decimal point follows LC_NUMERIC.
#include "foundation/tmnumtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

namespace {

constexpr uint64_t kWholeText = 65535;  // characters the 8-bit value parsers read at most
constexpr uint64_t kHexWindow = 35;     // characters ParseHex32 looks at at most

constexpr bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}
constexpr bool IsHexDigit(char c) {
    return DigitValue(c) < 16;
}

// --- Integer to text ---

template <class String>
String IntegerText(bool negative, uint64_t magnitude, int64_t minimum_width, uint32_t base) {
    String result;
    if (base < 2 || base > 16) return result;
    char digits[64];  // base 2 needs at most 64 digits; to_chars writes a-f above 9
    const auto written =
        base == 10 ? std::to_chars(digits, digits + sizeof(digits), magnitude)  // the fast path
                   : std::to_chars(digits, digits + sizeof(digits), magnitude, static_cast<int>(base));
    const uint64_t count = static_cast<uint64_t>(written.ptr - digits);
    const uint64_t used = count + (negative ? 1 : 0);
    const uint64_t zeros = minimum_width > 0 && static_cast<uint64_t>(minimum_width) > used
                               ? static_cast<uint64_t>(minimum_width) - used
                               : 0;
    result.Reserve(used + zeros);
    if (negative) result.AppendChar('-');
    if (zeros > 0) result.Resize(result.Length() + zeros, '0');
    if constexpr (sizeof(typename String::unit_type) == 1) {
        result.AppendUnits(digits, count);
    } else {
        for (uint64_t i = 0; i < count; ++i) result.AppendChar(static_cast<char16_t>(digits[i]));
    }
    return result;
}

// Magnitude of a signed value; the smallest one has no positive counterpart in int64_t.
constexpr uint64_t Magnitude(int64_t value) {
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// --- Reading floating-point numbers ---

// The text of a number that from_chars found out of range: true when its magnitude lies above the range
// (the value then becomes infinity), false when below it (zero). Out-of-range texts are either far above
// 1 or far below it, so the sign of the decimal (hexadecimal: binary) exponent of the leading digit decides.
bool OutOfRangeIsOverflow(const char* first, const char* last, bool hex) {
    const char* p = first;
    if (p < last && (*p == '-' || *p == '+')) ++p;
    const auto digit = [hex](char c) { return hex ? IsHexDigit(c) : IsDigit(c); };
    const int64_t digit_scale = hex ? 4 : 1;
    int64_t lead = 0;  // exponent of the leading nonzero digit, in digits
    bool seen_nonzero = false;
    for (; p < last && digit(*p); ++p) {
        if (seen_nonzero || *p != '0') {
            seen_nonzero = true;
            ++lead;
        }
    }
    if (p < last && *p == '.') {
        for (++p; p < last && digit(*p); ++p) {
            if (seen_nonzero) continue;
            if (*p != '0')
                seen_nonzero = true;
            else
                --lead;
        }
    }
    int64_t exponent = 0;
    if (p < last && (*p == (hex ? 'p' : 'e') || *p == (hex ? 'P' : 'E'))) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '-' || *p == '+')) negative = *p++ == '-';
        for (; p < last && IsDigit(*p); ++p)
            exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    return lead * digit_scale + exponent > 0;
}

template <class F>
struct float_read {
    F value = 0;
    uint64_t used = 0;  // characters consumed; 0 when nothing could be read
};

// from_chars over [first, last) in the given format; an out-of-range value becomes the infinity or the zero
// of its sign, as strtod gives it.
template <class F>
[[gnu::always_inline]] inline float_read<F> ReadFloatText(const char* first, const char* last,
                                                          std::chars_format format) {
    if (first == last) return {};
    float_read<F> r;
    const auto [ptr, ec] = std::from_chars(first, last, r.value, format);
    if (ec == std::errc::invalid_argument) return {};
    if (ec == std::errc::result_out_of_range) {
        const bool negative = *first == '-';
        const F magnitude = OutOfRangeIsOverflow(first, ptr, format == std::chars_format::hex)
                                ? std::numeric_limits<F>::infinity()
                                : F(0);
        r.value = negative ? -magnitude : magnitude;
    }
    r.used = static_cast<uint64_t>(ptr - first);
    return r;
}

// strtod's reading of the window: white space, a sign, then a decimal or "0x" hexadecimal number, an
// infinity or a NaN.
template <class F>
float_read<F> ReadFloatLikeStrtod(const char* first, const char* last) {
    const char* p = first;
    while (p < last && IsCSpace(*p)) ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == last || *p == '-' || *p == '+') return {};  // from_chars would take a second sign
    float_read<F> r;
    if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const bool digits_follow =
            last - p >= 3 && (IsHexDigit(p[2]) || (p[2] == '.' && last - p >= 4 && IsHexDigit(p[3])));
        if (digits_follow) {
            r = ReadFloatText<F>(p + 2, last, std::chars_format::hex);
            r.used += 2;
        } else {
            r = {F(0), 1};  // "0x" without hexadecimal digits reads as the "0"
        }
    } else {
        r = ReadFloatText<F>(p, last, std::chars_format::general);
        if (r.used == 0) return {};
    }
    r.used += static_cast<uint64_t>(p - first);
    if (negative) r.value = -r.value;
    return r;
}

// --- Reading integers ---

// strtoull's reading in the given base (0: by prefix, else 2 to 36): white space, a sign, a "0x" prefix in
// bases 0 and 16, then digits.
tminteger_read ReadIntegerLikeStrtol(const char* first, const char* last, int32_t base) {
    if (base != 0 && (base < 2 || base > 36)) return {};
    tminteger_read r;
    const char* p = first;
    while (p < last && IsCSpace(*p)) ++p;
    if (p < last && (*p == '+' || *p == '-')) r.negative = *p++ == '-';
    const bool hex_prefix = last - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2]);
    if ((base == 0 || base == 16) && hex_prefix) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p < last && *p == '0' ? 8 : 10;
    }
    const char* digits = p;
    for (; p < last && DigitValue(*p) < base; ++p) {
        const uint64_t d = static_cast<uint64_t>(DigitValue(*p));
        if (r.magnitude > (std::numeric_limits<uint64_t>::max() - d) / static_cast<uint64_t>(base))
            r.overflow = true;
        r.magnitude = r.magnitude * static_cast<uint64_t>(base) + d;
    }
    if (p == digits) return {};
    r.used = static_cast<uint64_t>(p - first);
    return r;
}

// strtoll's saturation.
int64_t SignedLikeStrtoll(const tminteger_read& r) {
    constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
    if (r.negative) {
        if (r.overflow || r.magnitude >= kMinMagnitude) return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(r.magnitude);
    }
    if (r.overflow || r.magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(r.magnitude);
}

// strtoull's saturation and negation (a negative text gives the value's two's complement).
uint64_t UnsignedLikeStrtoull(const tminteger_read& r) {
    if (r.overflow) return std::numeric_limits<uint64_t>::max();
    return r.negative ? uint64_t{0} - r.magnitude : r.magnitude;
}

// --- The cursor parsers of tmstring8 ---

// Position of the number at the cursor after blanks and one '+', or nothing when the cursor is outside the
// text or only blanks remain (the cursor then follows the blanks).
[[gnu::always_inline]] inline bool SkipToNumber8(std::string_view text, int64_t& cursor) {
    if (cursor < 0 || static_cast<uint64_t>(cursor) >= text.size()) return false;
    uint64_t c = static_cast<uint64_t>(cursor);
    while (c < text.size() && text[c] == ' ') ++c;
    cursor = static_cast<int64_t>(c);
    if (c == text.size()) return false;
    if (text[c] == '+') cursor = static_cast<int64_t>(++c);
    return true;
}

// Moves the cursor past a read of `used` characters and the one separator after it (one character when
// nothing was read), never past the end of the text.
void AdvancePast8(std::string_view text, int64_t& cursor, uint64_t used) {
    cursor = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(cursor) + used + 1, text.size()));
}

// The characters a cursor parser may read: at most maximum from the cursor.
std::string_view Window8(std::string_view text, int64_t cursor, uint64_t maximum) {
    return text.substr(static_cast<uint64_t>(cursor), maximum);
}

// Inlined into each exported parser: list values call these once per element.
template <class F>
[[gnu::always_inline]] inline F ParseFloatAt8(std::string_view text, int64_t& cursor, uint64_t maximum) {
    if (!SkipToNumber8(text, cursor)) return 0;
    const std::string_view window = Window8(text, cursor, maximum);
    const float_read<F> r =
        ReadFloatText<F>(window.data(), window.data() + window.size(), std::chars_format::general);
    AdvancePast8(text, cursor, r.used);
    return r.value;
}

template <class I>
[[gnu::always_inline]] inline I ParseIntegerAt8(std::string_view text, int64_t& cursor, uint64_t maximum) {
    if (!SkipToNumber8(text, cursor)) return 0;
    const std::string_view window = Window8(text, cursor, maximum);
    I value = 0;
    const auto [ptr, ec] = std::from_chars(window.data(), window.data() + window.size(), value, 10);
    const uint64_t used = ec == std::errc::invalid_argument ? 0 : static_cast<uint64_t>(ptr - window.data());
    AdvancePast8(text, cursor, used);
    return ec == std::errc{} ? value : 0;  // out of range: every digit consumed, the value is 0
}

// --- The cursor parsers of tmstring16 ---

// The window of a 16-bit parser as 8-bit characters: at most `limit` units from the cursor, up to a zero
// unit (the C library would stop there), units above 127 as '?'.
struct window16 {
    char chars[kTmIntegerWindow16];
    uint64_t count = 0;
};

window16 Window16(std::u16string_view text, uint64_t cursor, uint64_t limit) {
    window16 w;
    const uint64_t n = std::min<uint64_t>({limit, kTmIntegerWindow16, text.size() - cursor});
    while (w.count < n && text[cursor + w.count] != 0) {
        const char16_t u = text[cursor + w.count];
        w.chars[w.count++] = u < 128 ? static_cast<char>(u) : '?';
    }
    return w;
}

bool CursorInside(uint64_t length, int64_t cursor) {
    return cursor >= 0 && static_cast<uint64_t>(cursor) < length;
}

template <class F>
F ParseFloatAt16(std::u16string_view text, int64_t& cursor) {
    if (!CursorInside(text.size(), cursor)) return 0;
    const window16 w = Window16(text, static_cast<uint64_t>(cursor), kTmFloatWindow16);
    const float_read<F> r = ReadFloatLikeStrtod<F>(w.chars, w.chars + w.count);
    cursor += static_cast<int64_t>(r.used);
    return r.value;
}

// Components read one after another from position 0 by the string's cursor parser.
template <class F, size_t N, class String>
std::array<F, N> ParseComponents(const String& text) {
    std::array<F, N> values{};
    int64_t cursor = 0;
    for (F& v : values) {
        if constexpr (sizeof(typename String::unit_type) == 1) {
            if constexpr (std::is_same_v<F, float>)
                v = text.ParseFloat32At(cursor, kWholeText);
            else
                v = text.ParseFloat64At(cursor, kWholeText);
        } else {
            if constexpr (std::is_same_v<F, float>)
                v = text.ParseFloat32At(cursor);
            else
                v = text.ParseFloat64At(cursor);
        }
    }
    return values;
}

// --- FormatToBuffer ---

// Characters written into a buffer of fixed capacity; what does not fit is dropped.
class bounded_writer {
public:
    bounded_writer(char* out, uint64_t capacity) : out_(out), capacity_(capacity) {}
    void Put(char c) {
        if (count_ < capacity_) out_[count_++] = c;
    }
    void Put(std::string_view text) {
        for (const char c : text) Put(c);
    }
    void Repeat(char c, uint64_t n) {
        for (uint64_t i = 0; i < n && count_ < capacity_; ++i) out_[count_++] = c;
    }
    uint64_t Count() const { return count_; }

private:
    char* out_;
    uint64_t capacity_;
    uint64_t count_ = 0;
};

using conversion_spec = tmformat_conversion;

constexpr int64_t kMaxPrecision = kTmFormatMaxPrecision;

// Reads the conversion after a '%' at format[i]; false for a malformed one. i ends after the letter.
bool ReadConversion(std::string_view format, uint64_t& i, conversion_spec& spec) {
    TmReadFormatFields(format, i, spec);
    if (spec.precision > kMaxPrecision) return false;
    // Length modifiers say nothing here: the value's kind gives its width.
    constexpr std::string_view kModifiers = "hlLqjztI";
    while (i < format.size() && (kModifiers.find(format[i]) != std::string_view::npos || IsDigit(format[i])))
        ++i;
    if (i == format.size()) return false;
    spec.letter = format[i++];
    constexpr std::string_view kLetters = "diouxXcsfFeEgGaA";
    return kLetters.find(spec.letter) != std::string_view::npos;
}

// Writes sign, prefix and body padded to the field width.
void WriteField(bounded_writer& out, const conversion_spec& spec, std::string_view sign,
                std::string_view prefix, std::string_view body, bool zero_pad) {
    const uint64_t used = sign.size() + prefix.size() + body.size();
    const uint64_t pad = spec.width > used ? spec.width - used : 0;
    if (!spec.left && !zero_pad) out.Repeat(' ', pad);
    out.Put(sign);
    out.Put(prefix);
    if (!spec.left && zero_pad) out.Repeat('0', pad);
    out.Put(body);
    if (spec.left) out.Repeat(' ', pad);
}

std::string_view SignText(bool negative, const conversion_spec& spec) {
    if (negative) return "-";
    if (spec.plus) return "+";
    if (spec.space) return " ";
    return "";
}

void WriteInteger(bounded_writer& out, const conversion_spec& spec, bool negative, uint64_t magnitude,
                  bool is_signed) {
    if (spec.letter == 'c') {
        const char c = static_cast<char>(magnitude & 0xff);
        WriteField(out, spec, "", "", std::string_view(&c, 1), false);
        return;
    }
    const bool hex = spec.letter == 'x' || spec.letter == 'X';
    const uint32_t base = hex ? 16 : spec.letter == 'o' ? 8 : 10;
    if (base != 10 && negative) {  // the bits of the value, as printf reads a negative int64 by %x
        magnitude = uint64_t{0} - magnitude;
        negative = false;
    }
    const char* digit_set = spec.letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[64 + kMaxPrecision];
    uint64_t n = 0;
    for (uint64_t m = magnitude; m != 0; m /= base) digits[n++] = digit_set[m % base];
    const uint64_t minimum = spec.precision < 0 ? 1 : static_cast<uint64_t>(spec.precision);
    while (n < minimum) digits[n++] = '0';
    if (base == 8 && spec.alternate && (n == 0 || digits[n - 1] != '0')) digits[n++] = '0';
    std::reverse(digits, digits + n);
    std::string_view prefix;
    if (hex && spec.alternate && magnitude != 0) prefix = spec.letter == 'X' ? "0X" : "0x";
    const std::string_view sign = base == 10 && is_signed ? SignText(negative, spec) : "";
    WriteField(out, spec, sign, prefix, std::string_view(digits, n),
               spec.zero && !spec.left && spec.precision < 0);
}

// Adds the decimal point that '#' asks for when the digits have none (before an exponent, if any).
uint64_t ForcePoint(char* text, uint64_t n, uint64_t capacity, char exponent_letter) {
    const std::string_view body(text, n);
    if (body.find('.') != std::string_view::npos || n + 1 > capacity) return n;
    const uint64_t at = std::min<uint64_t>(body.find(exponent_letter), n);
    std::copy_backward(text + at, text + n, text + n + 1);
    text[at] = '.';
    return n + 1;
}

// %g with '#': the style that %g would choose, keeping trailing zeros.
std::to_chars_result GeneralKeepingZeros(char* first, char* last, double magnitude, int64_t precision) {
    const int p = static_cast<int>(precision == 0 ? 1 : precision);
    const auto probe = std::to_chars(first, last, magnitude, std::chars_format::scientific, p - 1);
    const std::string_view text(first, static_cast<size_t>(probe.ptr - first));
    int x = 0;
    const size_t e = text.find('e');
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), x);
    if (p > x && x >= -4) return std::to_chars(first, last, magnitude, std::chars_format::fixed, p - 1 - x);
    return probe;
}

void WriteFloat(bounded_writer& out, const conversion_spec& spec, double value) {
    char letter = spec.letter;
    if (std::string_view("fFeEgGaA").find(letter) == std::string_view::npos) letter = 'f';
    const bool upper = letter >= 'A' && letter <= 'Z';
    const char style = static_cast<char>(upper ? letter - 'A' + 'a' : letter);
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    char body[kMaxPrecision + 400];  // up to 309 integer digits, the point and the precision
    uint64_t n = 0;
    std::string_view prefix;
    if (!std::isfinite(magnitude)) {
        const std::string_view text = std::isnan(magnitude) ? "nan" : "inf";
        n = text.copy(body, text.size());
    } else {
        const int precision = spec.precision < 0 ? 6 : static_cast<int>(spec.precision);
        char* const last = body + sizeof(body) - 1;  // one place kept for a '#' point
        std::to_chars_result r{};
        switch (style) {
            case 'f':
                r = std::to_chars(body, last, magnitude, std::chars_format::fixed, precision);
                break;
            case 'e':
                r = std::to_chars(body, last, magnitude, std::chars_format::scientific, precision);
                break;
            case 'g':
                r = spec.alternate
                        ? GeneralKeepingZeros(body, last, magnitude, precision)
                        : std::to_chars(body, last, magnitude, std::chars_format::general, precision);
                break;
            default:
                r = spec.precision < 0
                        ? std::to_chars(body, last, magnitude, std::chars_format::hex)
                        : std::to_chars(body, last, magnitude, std::chars_format::hex, precision);
                prefix = upper ? "0X" : "0x";
                break;
        }
        if (r.ec != std::errc{}) return;  // cannot happen with this buffer
        n = static_cast<uint64_t>(r.ptr - body);
        if (spec.alternate) n = ForcePoint(body, n, sizeof(body), style == 'a' ? 'p' : 'e');
    }
    if (upper)
        std::transform(body, body + n, body, [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    WriteField(out, spec, SignText(negative, spec), prefix, std::string_view(body, n),
               spec.zero && !spec.left && std::isfinite(magnitude));
}

void WriteValue(bounded_writer& out, const conversion_spec& spec, const tmformat_value& value) {
    switch (value.type) {
        case tmformat_value::kind::kInt64:
            WriteInteger(out, spec, value.i < 0, Magnitude(value.i), true);
            break;
        case tmformat_value::kind::kUint64:
            WriteInteger(out, spec, false, value.u, false);
            break;
        case tmformat_value::kind::kFloat64:
            WriteFloat(out, spec, value.f);
            break;
        case tmformat_value::kind::kText: {
            const uint64_t n = spec.precision < 0 ? value.text.size()
                                                  : std::min<uint64_t>(value.text.size(), spec.precision);
            WriteField(out, spec, "", "", value.text.substr(0, n), false);
            break;
        }
    }
}

}  // namespace

void TmReadFormatFields(std::string_view format, uint64_t& i, tmformat_conversion& spec) {
    constexpr uint64_t kMaxWidth = 1'000'000;  // wider fields would be cut by any buffer anyway
    for (; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '-')
            spec.left = true;
        else if (c == '+')
            spec.plus = true;
        else if (c == ' ')
            spec.space = true;
        else if (c == '#')
            spec.alternate = true;
        else if (c == '0')
            spec.zero = true;
        else
            break;
    }
    for (; i < format.size() && IsDigit(format[i]); ++i) {
        spec.width = std::min<uint64_t>(spec.width * 10 + static_cast<uint64_t>(format[i] - '0'), kMaxWidth);
    }
    if (i < format.size() && format[i] == '.') {
        spec.precision = 0;
        for (++i; i < format.size() && IsDigit(format[i]); ++i) {
            spec.precision = std::min<int64_t>(spec.precision * 10 + (format[i] - '0'), kMaxPrecision + 1);
        }
    }
}

int64_t FormatValueToBuffer(char* buffer, uint64_t buffer_size, const tmformat_conversion& spec,
                            const tmformat_value& value) {
    if (!buffer || buffer_size == 0) return -1;
    if (spec.precision > kMaxPrecision) {
        buffer[0] = 0;
        return -1;
    }
    bounded_writer out(buffer, buffer_size - 1);
    WriteValue(out, spec, value);
    buffer[out.Count()] = 0;
    return static_cast<int64_t>(out.Count());
}

int64_t FormatToBuffer(char* buffer, uint64_t buffer_size, uint64_t maximum_count, std::string_view format,
                       std::span<const tmformat_value> values) {
    if (!buffer || buffer_size == 0) return -1;
    bounded_writer out(buffer, std::min(maximum_count, buffer_size - 1));
    uint64_t next_value = 0;
    for (uint64_t i = 0; i < format.size();) {
        const char c = format[i++];
        if (c != '%') {
            out.Put(c);
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out.Put('%');
            ++i;
            continue;
        }
        conversion_spec spec;
        if (!ReadConversion(format, i, spec) || next_value == values.size()) {
            buffer[0] = 0;
            return -1;
        }
        WriteValue(out, spec, values[next_value++]);
    }
    buffer[out.Count()] = 0;
    return static_cast<int64_t>(out.Count());
}

// --- tmstring8 ---

tmstring8 tmstring8::InitFromInt64(int64_t value, int64_t minimum_width, uint32_t base) {
    return IntegerText<tmstring8>(value < 0, Magnitude(value), minimum_width, base);
}

tmstring8 tmstring8::InitFromUint64(uint64_t value, int64_t minimum_width, uint32_t base) {
    return IntegerText<tmstring8>(false, value, minimum_width, base);
}

tmstring8 tmstring8::InitFromFloat64Fixed(double value, uint32_t width, uint32_t precision, bool plus) {
    // The format the caller's numbers describe, e.g. "%+12.2f"; the field width has at most two digits.
    char format[16];
    const bool general = precision > 15;
    const int64_t n =
        FormatToBuffer(format, sizeof(format), kTmFormatTruncate, "%%%s%u.%u%s", plus ? "+" : "",
                       std::min<uint32_t>(width, 99), general ? 15u : precision, general ? "g" : "f");
    char text[512];  // 309 integer digits, a sign, a point, 15 decimals and a 99-character field fit
    const int64_t count = n < 0 ? -1
                                : FormatToBuffer(text, sizeof(text), kTmFormatTruncate,
                                                 std::string_view(format, static_cast<uint64_t>(n)), value);
    return count < 0 ? tmstring8() : InitFromCountedText(static_cast<uint64_t>(count), text);
}

double TmParseFloat64At(std::string_view text, int64_t& cursor, uint64_t maximum) {
    return ParseFloatAt8<double>(text, cursor, maximum);
}
float TmParseFloat32At(std::string_view text, int64_t& cursor, uint64_t maximum) {
    return ParseFloatAt8<float>(text, cursor, maximum);
}
int64_t TmParseInt64At(std::string_view text, int64_t& cursor, uint64_t maximum) {
    return ParseIntegerAt8<int64_t>(text, cursor, maximum);
}
uint64_t TmParseUint64At(std::string_view text, int64_t& cursor, uint64_t maximum) {
    return ParseIntegerAt8<uint64_t>(text, cursor, maximum);
}

double tmstring8::ParseFloat64At(int64_t& cursor, uint64_t maximum) const {
    return TmParseFloat64At(View(), cursor, maximum);
}
float tmstring8::ParseFloat32At(int64_t& cursor, uint64_t maximum) const {
    return TmParseFloat32At(View(), cursor, maximum);
}
int64_t tmstring8::ParseInt64At(int64_t& cursor, uint64_t maximum) const {
    return TmParseInt64At(View(), cursor, maximum);
}
uint64_t tmstring8::ParseUint64At(int64_t& cursor, uint64_t maximum) const {
    return TmParseUint64At(View(), cursor, maximum);
}

double tmstring8::ParseFloat64() const {
    int64_t cursor = 0;
    return ParseFloat64At(cursor, kWholeText);
}
float tmstring8::ParseFloat32() const {
    int64_t cursor = 0;
    return ParseFloat32At(cursor, kWholeText);
}

int64_t tmstring8::ParseInt64(uint64_t start, uint64_t maximum) const {
    if (start >= Length()) return 0;
    int64_t cursor = static_cast<int64_t>(start);
    return ParseInt64At(cursor, maximum);
}
uint64_t tmstring8::ParseUint64(uint64_t start, uint64_t maximum) const {
    if (start >= Length()) return 0;
    int64_t cursor = static_cast<int64_t>(start);
    return ParseUint64At(cursor, maximum);
}

uint32_t tmstring8::ParseHex32(uint64_t start, uint64_t maximum) const {
    if (start >= Length()) return 0;
    const std::string_view window = View().substr(start, std::min(maximum, kHexWindow));
    const tminteger_read r = ReadIntegerLikeStrtol(window.data(), window.data() + window.size(), 16);
    // unsigned long has 32 bits in the runtime whose strtoul this follows: saturate there.
    if (r.overflow || r.magnitude > 0xffffffffu) return 0xffffffffu;
    const uint32_t magnitude = static_cast<uint32_t>(r.magnitude);
    return r.negative ? 0u - magnitude : magnitude;
}

std::array<double, 2> tmstring8::ParseVector2Float64() const {
    return ParseComponents<double, 2>(*this);
}
std::array<float, 2> tmstring8::ParseVector2Float32() const {
    return ParseComponents<float, 2>(*this);
}
std::array<double, 3> tmstring8::ParseVector3Float64() const {
    return ParseComponents<double, 3>(*this);
}
std::array<float, 3> tmstring8::ParseVector3Float32() const {
    return ParseComponents<float, 3>(*this);
}

// --- tmstring16 ---

tmstring16 tmstring16::InitFromInt64(int64_t value, int64_t minimum_width, uint32_t base) {
    return IntegerText<tmstring16>(value < 0, Magnitude(value), minimum_width, base);
}

tmstring16 tmstring16::InitFromUint64(uint64_t value, int64_t minimum_width, uint32_t base) {
    return IntegerText<tmstring16>(false, value, minimum_width, base);
}

void TmAppendShortest(tmstring8& out, double value) {
    char text[32];  // "-2.2250738585072014e-308" is the longest
    const auto r = std::to_chars(text, text + sizeof(text), value);
    out.AppendString8(std::string_view(text, static_cast<size_t>(r.ptr - text)));
}

void TmAppendShortest(tmstring8& out, float value) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof(text), value);
    out.AppendString8(std::string_view(text, static_cast<size_t>(r.ptr - text)));
}

tmstring16 tmstring16::InitFromFloat64(double value) {
    char text[32];  // "-1.23456789012345e-308" is the longest
    const auto r = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 15);
    return InitFromCountedText(static_cast<uint64_t>(r.ptr - text), text);
}

tmstring16 tmstring16::InitFormatFloat64(double value, std::string_view format) {
    char text[32];
    const int64_t n = FormatToBuffer(text, sizeof(text), kTmFormatTruncate, format, value);
    return n < 0 ? tmstring16() : InitFromCountedText(static_cast<uint64_t>(n), text);
}

double tmstring16::ParseFloat64At(int64_t& cursor) const {
    return ParseFloatAt16<double>(View(), cursor);
}
float tmstring16::ParseFloat32At(int64_t& cursor) const {
    return ParseFloatAt16<float>(View(), cursor);
}

tminteger_read TmReadInteger16At(std::u16string_view text, int64_t& cursor, int32_t base, uint64_t maximum) {
    if (!CursorInside(text.size(), cursor)) return {};
    const window16 w = Window16(text, static_cast<uint64_t>(cursor), maximum);
    const tminteger_read r = ReadIntegerLikeStrtol(w.chars, w.chars + w.count, base);
    cursor += static_cast<int64_t>(r.used);
    return r;
}

int64_t TmInt64Of(const tminteger_read& read) {
    return read.used == 0 ? 0 : SignedLikeStrtoll(read);
}
uint64_t TmUint64Of(const tminteger_read& read) {
    return read.used == 0 ? 0 : UnsignedLikeStrtoull(read);
}

int64_t tmstring16::ParseInt64At(int64_t& cursor, int32_t base, uint64_t maximum) const {
    return TmInt64Of(TmReadInteger16At(View(), cursor, base, maximum));
}
uint64_t tmstring16::ParseUint64At(int64_t& cursor, int32_t base, uint64_t maximum) const {
    return TmUint64Of(TmReadInteger16At(View(), cursor, base, maximum));
}

double tmstring16::ParseFloat64() const {
    int64_t cursor = 0;
    return ParseFloat64At(cursor);
}
float tmstring16::ParseFloat32() const {
    int64_t cursor = 0;
    return ParseFloat32At(cursor);
}

int64_t tmstring16::ParseInt64(uint64_t start, uint64_t maximum) const {
    if (start >= Length()) return 0;
    int64_t cursor = static_cast<int64_t>(start);
    return ParseInt64At(cursor, 10, maximum);
}
uint64_t tmstring16::ParseUint64(uint64_t start, uint64_t maximum) const {
    if (start >= Length()) return 0;
    int64_t cursor = static_cast<int64_t>(start);
    return ParseUint64At(cursor, 10, maximum);
}

std::array<double, 2> tmstring16::ParseVector2Float64() const {
    return ParseComponents<double, 2>(*this);
}
std::array<float, 2> tmstring16::ParseVector2Float32() const {
    return ParseComponents<float, 2>(*this);
}
std::array<double, 3> tmstring16::ParseVector3Float64() const {
    return ParseComponents<double, 3>(*this);
}
std::array<float, 3> tmstring16::ParseVector3Float32() const {
    return ParseComponents<float, 3>(*this);
}
std::array<float, 4> tmstring16::ParseVector4Float32() const {
    return ParseComponents<float, 4>(*this);
}
std::array<double, 4> tmstring16::ParseQuaternion() const {
    return ParseComponents<double, 4>(*this);
}
std::array<double, 16> tmstring16::ParseMatrix4() const {
    return ParseComponents<double, 16>(*this);
}
