/*
 * Tests the conversions between numbers and text in tmstring8, tmstring16, the free Tm* functions
 * and FormatToBuffer. Cursor parsers read from an int64 position, move it past what they consumed
 * and return 0 when nothing can be read. The 8-bit parsers step over one separator or stray
 * character, while the 16-bit parsers follow strtod and strtoll inside a fixed window. Most
 * expectations are checked against snprintf, strtod, strtof, strtoll or strtoull, either on fixed
 * tables or on random samples with fixed seeds, so every run sees the same inputs. A fixture
 * switches LC_NUMERIC to a comma locale to show that the conversions ignore it.
 */
#include "foundation/tmnumtext.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t kUint64Max = std::numeric_limits<uint64_t>::max();

// S8 and S16 build strings directly from views, whereas W widens each byte to one 16-bit unit.
tmstring8 S8(std::string_view text) {
    return tmstring8::FromView(text);
}
tmstring16 S16(std::u16string_view text) {
    return tmstring16::FromView(text);
}
// 16-bit text of ASCII bytes.
tmstring16 W(std::string_view text) {
    return tmstring16::InitFromCountedText(text.size(), text.data());
}
std::string Str(const tmstring8& s) {
    return std::string(s.View());
}
// The 16-bit text goes through ToString8, so expectations can be written as plain ASCII strings.
std::string Str(const tmstring16& s) {
    return Str(s.ToString8());
}

// Doubles compared bit for bit, except that every NaN equals every NaN.
bool SameDouble(double a, double b) {
    // NaN is checked first because NaN never compares equal to itself. The bit comparison then
    // separates -0.0 from 0.0, which == would treat as equal.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// This uses the current C locale, which the CommaLocale fixture depends on. Output longer than
// 1023 characters is cut; the longest here, "%.200f" of 1e300, is about 502 characters.
std::string CFormat(const char* format, double value) {
    char text[1024];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// --- 8-bit cursor parsers ---

// One call of a cursor parser: the value it gives and where the cursor is afterwards.
struct Step {
    double value;
    int64_t cursor;
};

struct CursorCase {
    std::string_view text;
    // The most characters a single call may read, 65535 for "no practical limit".
    uint64_t maximum;
    std::vector<Step> steps;  // successive calls from cursor 0
};

TEST(NumText8, CursorParsersStepOverOneSeparatorAndStrayCharacters) {
    // For "1 2 3", the first call reads 1 and steps over the space, ending at 2. The last call
    // starts at the end, returns 0 and leaves the cursor at 5. A stray 'x' or a lone '-' is
    // consumed and yields 0. With a maximum of 2, "12345" yields 12, and the '3' after it is
    // stepped over as the separator, so the next call reads 45.
    const CursorCase cases[] = {
        {"1 2 3", 65535, {{1, 2}, {2, 4}, {3, 5}, {0, 5}}},
        {"x5", 65535, {{0, 1}, {5, 2}}},
        {"+7", 65535, {{7, 2}}},
        {"- 7", 65535, {{0, 1}, {7, 3}}},
        {"  12,5", 65535, {{12, 5}, {5, 6}}},
        {"12345", 2, {{12, 3}, {45, 5}}},
        {"   ", 65535, {{0, 3}, {0, 3}}},
        {"\t5", 65535, {{0, 1}, {5, 2}}},  // only the space character is a blank
        {"+", 65535, {{0, 1}}},
        {"++5", 65535, {{0, 2}, {5, 3}}},  // one '+' is skipped, the second is a stray character
        {"-3", 65535, {{-3, 2}}},
        {"7", 0, {{0, 1}}},  // nothing may be read
        {"", 65535, {{0, 0}}},
    };
    for (const CursorCase& c : cases) {
        const tmstring8 text = S8(c.text);
        int64_t float_cursor = 0;
        int64_t int_cursor = 0;
        // The integer parser must match the float parser step by step, giving the truncated value
        // and the same cursor.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(text.ParseFloat64At(float_cursor, c.maximum), c.steps[i].value)
                << c.text << " call " << i;
            EXPECT_EQ(float_cursor, c.steps[i].cursor) << c.text << " call " << i;
            EXPECT_EQ(text.ParseInt64At(int_cursor, c.maximum), static_cast<int64_t>(c.steps[i].value))
                << c.text << " call " << i;
            EXPECT_EQ(int_cursor, c.steps[i].cursor) << c.text << " call " << i;
        }
        // The same over a view of a longer text: the digits after the view are not read.
        const std::string longer = std::string(c.text) + "999";
        // The view stops right before "999", so the free functions must honour the view length
        // even though the digits continue in memory.
        const std::string_view view(longer.data(), c.text.size());
        int64_t view_cursor = 0;
        int64_t view_int_cursor = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(TmParseFloat64At(view, view_cursor, c.maximum), c.steps[i].value)
                << c.text << " call " << i;
            EXPECT_EQ(view_cursor, c.steps[i].cursor) << c.text << " call " << i;
            EXPECT_EQ(TmParseInt64At(view, view_int_cursor, c.maximum),
                      static_cast<int64_t>(c.steps[i].value))
                << c.text << " call " << i;
        }
    }
}

TEST(NumText8, IntegersOutOfRangeConsumeTheirDigitsAndGiveZero) {
    struct Case {
        std::string_view text;
        int64_t as_signed;
        uint64_t as_unsigned;
        int64_t signed_cursor;
        int64_t unsigned_cursor;
    };
    // Digits beyond the range are still consumed. "9223372036854775808 5" moves the cursor past
    // the 19 digits and the space to 20, and the signed result is 0. The unsigned parser reads
    // only the '-' of a negative number, so its cursor stops at 1 and it returns 0.
    const Case cases[] = {
        {"9223372036854775807", kInt64Max, 9223372036854775807u, 19, 19},
        {"9223372036854775808 5", 0, 9223372036854775808u, 20, 20},
        {"-9223372036854775808", kInt64Min, 0, 20, 1},
        {"-9223372036854775809", 0, 0, 20, 1},
        {"18446744073709551615", 0, kUint64Max, 20, 20},
        {"18446744073709551616", 0, 0, 20, 20},
        {"-1", -1, 0, 2, 1},
        {"007", 7, 7, 3, 3},
    };
    for (const Case& c : cases) {
        const tmstring8 text = S8(c.text);
        int64_t cursor = 0;
        EXPECT_EQ(text.ParseInt64At(cursor, 65535), c.as_signed) << c.text;
        EXPECT_EQ(cursor, c.signed_cursor) << c.text;
        cursor = 0;
        EXPECT_EQ(text.ParseUint64At(cursor, 65535), c.as_unsigned) << c.text;
        EXPECT_EQ(cursor, c.unsigned_cursor) << c.text;
    }
}

TEST(NumText8, FloatsReadExactlyIncludingInfinityAndNaN) {
    struct Case {
        std::string_view text;
        double value;
        int64_t cursor;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The out-of-range cases give an infinity or a zero carrying the sign of the text. The two
    // long-mantissa cases show that the exponent is applied to the whole mantissa: 1e-27 times
    // 1e340 overflows, and 1e32 times 1e-360 underflows. In "1e" the lone 'e' is stepped over as
    // the separator.
    const Case cases[] = {
        {"0.1", 0.1, 3},
        {"2.2250738585072014e-308", 2.2250738585072014e-308, 23},
        {"4.9e-324", 4.9e-324, 8},
        {"1e400", kInf, 5},  // out of range: the infinity or zero strtod would give
        {"-1e400", -kInf, 6},
        {"1e-400", 0.0, 6},
        {"-1e-400", -0.0, 7},
        {"0.000000000000000000000000001e340", kInf, 33},
        {"100000000000000000000000000000000e-360", 0.0, 38},
        {"inf", kInf, 3},
        {"-Infinity", -kInf, 9},
        {"nan", nan, 3},
        {"0x10", 0, 2},  // no hexadecimal: "0" then 'x' is the separator
        {"1.5e3,", 1500, 6},
        {".5", 0.5, 2},
        {"1e", 1, 2},
    };
    for (const Case& c : cases) {
        int64_t cursor = 0;
        const double value = S8(c.text).ParseFloat64At(cursor, 65535);
        EXPECT_TRUE(SameDouble(value, c.value)) << c.text << " gave " << value;
        EXPECT_EQ(cursor, c.cursor) << c.text;
    }
    // float32 is read directly, not rounded twice through double.
    EXPECT_EQ(S8("0.1").ParseFloat32(), 0.1f);
    // The halfway point between 1 and the next float is 1 + 2^-24. This text lies just above it,
    // so a direct read rounds up. Reading through double would land exactly on the halfway value,
    // and ties-to-even would then give 1.0f.
    EXPECT_EQ(S8("1.00000005960464477539062500001").ParseFloat32(), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(S8("1e39").ParseFloat32(), std::numeric_limits<float>::infinity());
}

TEST(NumText8, CursorOutsideTheTextReadsNothing) {
    const tmstring8 text = S8("12");
    // The starts -1, 2 (the text length), 100 and the int64 minimum all lie outside "12": nothing
    // is read and the cursor keeps its value.
    for (const int64_t start : {int64_t{-1}, int64_t{2}, int64_t{100}, kInt64Min}) {
        int64_t cursor = start;
        EXPECT_EQ(text.ParseFloat64At(cursor, 65535), 0.0);
        EXPECT_EQ(text.ParseUint64At(cursor, 65535), 0u);
        EXPECT_EQ(cursor, start);
    }
    // The first argument is the start index and the second the most characters to read: from index
    // 1 of "123456", three characters give 234.
    EXPECT_EQ(text.ParseInt64(5, 10), 0);
    EXPECT_EQ(text.ParseInt64(1, 10), 2);
    EXPECT_EQ(S8("123456").ParseUint64(1, 3), 234u);
}

TEST(NumText8, Hex32FollowsStrtoulWithA32BitResult) {
    struct Case {
        std::string_view text;
        uint64_t start;
        uint64_t maximum;
        uint32_t value;
    };
    // Like strtoul, a '-' negates in 32 bits, so "-1" gives all ones and "-ffffffff" gives 1.
    // Values above 32 bits saturate to 0xffffffff whatever their sign. A start of 2 on "7f" is the
    // end of the text and gives 0. Only 35 characters are looked at.
    const Case cases[] = {
        {"ff", 0, 35, 0xff},
        {"0xFF", 0, 35, 0xff},
        {"  1a", 0, 35, 0x1a},
        {"\t+c0ffee", 0, 35, 0xc0ffee},
        {"-1", 0, 35, 0xffffffffu},
        {"-ffffffff", 0, 35, 1},
        {"ffffffff", 0, 35, 0xffffffffu},
        {"100000000", 0, 35, 0xffffffffu},
        {"-100000000", 0, 35, 0xffffffffu},
        {"fff", 0, 2, 0xff},
        {"xx7f", 2, 35, 0x7f},
        {"7f", 2, 35, 0},
        {"7f", 9, 35, 0},
        {"g", 0, 35, 0},
        {"0x", 0, 35, 0},
        {"000000000000000000000000000000000001", 0, 100, 0},  // the 36th character is not read
        {"00000000000000000000000000000000001", 0, 100, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(S8(c.text).ParseHex32(c.start, c.maximum), c.value) << c.text;
}

TEST(NumText8, VectorsReadEveryComponentWithMissingOnesZero) {
    struct Case {
        std::string_view text;
        std::array<double, 3> value;
    };
    // The three-component read makes three cursor calls, and a call that reads nothing still fills
    // its component with 0 before the next call moves on.
    const Case cases[] = {
        {"1,2", {1, 2, 0}},     {"1 2 3", {1, 2, 3}},
        {"(1 2 3)", {0, 1, 2}},  // the failed read at '(' still fills a component
        {"", {0, 0, 0}},        {"0.5 -1e3", {0.5, -1000, 0}},
    };
    for (const Case& c : cases) {
        const tmstring8 text = S8(c.text);
        EXPECT_EQ(text.ParseVector3Float64(), c.value) << c.text;
        const std::array<double, 2> two = {c.value[0], c.value[1]};
        EXPECT_EQ(text.ParseVector2Float64(), two) << c.text;
        // The float version is expected to equal each double result narrowed to float.
        const std::array<float, 3> floats = {static_cast<float>(c.value[0]), static_cast<float>(c.value[1]),
                                             static_cast<float>(c.value[2])};
        EXPECT_EQ(text.ParseVector3Float32(), floats) << c.text;
    }
    EXPECT_EQ(S8("0.1 0.2").ParseVector2Float32(), (std::array<float, 2>{0.1f, 0.2f}));
}

// --- 16-bit cursor parsers ---

TEST(NumText16, FloatParsersFollowStrtodAndStopAtTheFirstUnreadCharacter) {
    struct Case {
        std::u16string_view text;
        double value;
        int64_t cursor;
    };
    // Leading blanks follow isspace, so tab, newline, vertical tab, form feed and carriage return
    // are all skipped. Hex floats are accepted: "0x1p3" is 8 and "0x.8" is 0.5. When nothing
    // follows "0x", only the '0' is read and the cursor stops at 1. "+-1" has no number at all, so
    // the cursor stays at 0.
    const Case cases[] = {
        {u" 1.5", 1.5, 4},
        {u"1,2", 1, 1},
        {u",2", 0, 0},
        {u"\t\n\v\f\r 7", 7, 7},
        {u"+-1", 0, 0},
        {u"-inf", -kInf, 4},
        {u"0x1p3", 8, 5},
        {u"0x.8", 0.5, 4},
        {u"-0X1.8P1", -3, 8},
        {u"0x", 0, 1},
        {u"0xg", 0, 1},
        {u"0x-1", 0, 1},
        {u"1e400", kInf, 5},
        {u"-1e-400", -0.0, 7},
        {u"\u00e95", 0, 0},  // a unit above 127 reads as '?'
        {u"5\u00e9", 5, 1},
        {u"1\u01002", 1, 1},
        {u"", 0, 0},
        {u"0000000000000000000000000000000000005", 0, 35},  // a window of 35 units
        {u"1.00000000000000000000000000000000000000001", 1, 35},
    };
    for (const Case& c : cases) {
        int64_t cursor = 0;
        const double value = S16(c.text).ParseFloat64At(cursor);
        EXPECT_TRUE(SameDouble(value, c.value)) << Str(S16(c.text)) << " gave " << value;
        EXPECT_EQ(cursor, c.cursor) << Str(S16(c.text));
    }
    // A zero unit inside the text ends the read, as it would for a C string, so only "12" is read.
    const tmstring16 zero_inside =
        S16(std::u16string_view(u"12\0"
                                u"3",
                                4));
    int64_t cursor = 0;
    EXPECT_EQ(zero_inside.ParseFloat64At(cursor), 12.0);
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(W("0.1").ParseFloat32(), 0.1f);
    EXPECT_EQ(W("1e39").ParseFloat32(), std::numeric_limits<float>::infinity());
}

TEST(NumText16, IntegerParsersFollowStrtollAndStrtoull) {
    struct Case {
        std::string_view text;
        int32_t base;
        uint64_t maximum;
        int64_t as_signed;
        uint64_t as_unsigned;
        int64_t cursor;
    };
    // Results saturate like strtoll and strtoull: twenty 9s give the int64 maximum and the uint64
    // maximum, and "-1" read as unsigned gives the uint64 maximum. Bases 1 and 37 are rejected
    // with cursor 0. Base 0 detects "0x" and a leading-zero octal, so "010" is 8. Unlike the 8-bit
    // parser, a maximum of 2 on "12345" leaves the cursor right after "12". With a maximum of 100,
    // the 67-digit text still stops at 64 units.
    const Case cases[] = {
        {"300", 10, 64, 300, 300, 3},
        {"-1", 10, 64, -1, kUint64Max, 2},
        {"  +42x", 10, 64, 42, 42, 5},
        {"x", 10, 64, 0, 0, 0},
        {"99999999999999999999", 10, 64, kInt64Max, kUint64Max, 20},
        {"-99999999999999999999", 10, 64, kInt64Min, kUint64Max, 21},
        {"-9223372036854775808", 10, 64, kInt64Min, 9223372036854775808u, 20},
        {"0x1F", 16, 64, 31, 31, 4},
        {"0x1F", 10, 64, 0, 0, 1},
        {"0x1F", 0, 64, 31, 31, 4},
        {"010", 0, 64, 8, 8, 3},
        {"0xz", 16, 64, 0, 0, 1},
        {"12", 1, 64, 0, 0, 0},
        {"12", 37, 64, 0, 0, 0},
        {"z", 36, 64, 35, 35, 1},
        {"12345", 10, 2, 12, 12, 2},
        {"1234567890123456789012345678901234567890123456789012345678901234567", 10, 100, kInt64Max,
         kUint64Max, 64},
    };
    for (const Case& c : cases) {
        const tmstring16 text = W(c.text);
        int64_t cursor = 0;
        EXPECT_EQ(text.ParseInt64At(cursor, c.base, c.maximum), c.as_signed) << c.text << " base " << c.base;
        EXPECT_EQ(cursor, c.cursor) << c.text << " base " << c.base;
        cursor = 0;
        EXPECT_EQ(text.ParseUint64At(cursor, c.base, c.maximum), c.as_unsigned)
            << c.text << " base " << c.base;
        EXPECT_EQ(cursor, c.cursor) << c.text << " base " << c.base;
    }
    // Here the argument is the start index: "a 17" from index 2 gives 17, and index 2 of "17" is
    // the end of the text. The casts show what a caller gets by narrowing: 300 as int8 is 300 -
    // 256 = 44.
    EXPECT_EQ(W("a 17").ParseInt64(2), 17);
    EXPECT_EQ(W("17").ParseUint64(2), 0u);
    EXPECT_EQ(static_cast<uint32_t>(W("-1").ParseUint64()), 0xffffffffu);
    EXPECT_EQ(static_cast<int8_t>(W("300").ParseInt64()), 44);
}

// The read behind the 16-bit integer parsers keeps what their saturated values lose: the sign, the magnitude
// and whether it passed 64 bits.
TEST(NumText16, IntegerReadKeepsSignAndMagnitudeBeforeSaturation) {
    struct Case {
        std::string_view text;
        uint64_t used;
        bool negative;
        bool overflow;
        uint64_t magnitude;
    };
    // The trailing space of " \t-0012 " is not counted, so used is 7. For "- 1" no digits follow
    // the sign, and, as with strtoll, nothing counts as used.
    const Case cases[] = {
        {" \t-0012 ", 7, true, false, 12},
        {"+18446744073709551615", 21, false, false, kUint64Max},
        {"-18446744073709551616", 21, true, true, 0},  // the magnitude then says nothing
        {"- 1", 0, false, false, 0},
        {"", 0, false, false, 0},
    };
    for (const Case& c : cases) {
        const tmstring16 text = W(c.text);
        int64_t cursor = 0;
        const tminteger_read r = TmReadInteger16At(text.View(), cursor, 10, 64);
        EXPECT_EQ(r.used, c.used) << c.text;
        EXPECT_EQ(cursor, static_cast<int64_t>(c.used)) << c.text;
        EXPECT_EQ(r.negative, c.negative) << c.text;
        EXPECT_EQ(r.overflow, c.overflow) << c.text;
        // Once overflow is set the magnitude is not checked.
        if (!c.overflow) {
            EXPECT_EQ(r.magnitude, c.magnitude) << c.text;
        }
        int64_t again = 0;
        // TmInt64Of and TmUint64Of must reproduce the saturated results of the ordinary 16-bit
        // parsers from the same read.
        EXPECT_EQ(TmInt64Of(r), text.ParseInt64At(again, 10, 64)) << c.text;
        again = 0;
        EXPECT_EQ(TmUint64Of(r), text.ParseUint64At(again, 10, 64)) << c.text;
    }
}

// The 16-bit parsers against the C library itself (the test runs in the "C" locale) on texts built from
// the pieces that steer strtod and strtoll.
TEST(NumText16, ParsersAgreeWithTheCLibraryOnGeneratedTexts) {
    // The pieces include signs, blanks, hex markers, exponent parts, inf, nan and extreme
    // exponents, so random joins hit most branches of strtod and strtoll.
    const char* const pieces[] = {"0", "1",  "9",  "7",  ".",   "e",     "E",      "+",   "-",
                                  " ", "\t", "x",  "X",  "p",   "a",     "f",      "inf", "nan",
                                  "(", ")",  "0x", "e-", "e+3", "1e308", "9e-320", "z"};
    // The fixed seed 7 makes the 20000 texts the same on every run.
    std::mt19937_64 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        const tmstring16 wide = W(text);
        // The float parsers read at most 35 units, so strtod is given the same first 35
        // characters. Texts have at most six pieces of up to six characters, 36 in all, below the
        // 64-unit integer limit, so the integer checks use the whole text.
        const std::string window = text.substr(0, 35);

        char* end = nullptr;
        const double expected = std::strtod(window.c_str(), &end);
        int64_t cursor = 0;
        const double value = wide.ParseFloat64At(cursor);
        ASSERT_TRUE(SameDouble(value, expected))
            << "'" << text << "' gave " << value << ", strtod " << expected;
        ASSERT_EQ(cursor, end - window.c_str()) << "'" << text << "'";

        const float expected_f = std::strtof(window.c_str(), &end);
        cursor = 0;
        ASSERT_TRUE(SameDouble(wide.ParseFloat32At(cursor), expected_f)) << "'" << text << "'";
        ASSERT_EQ(cursor, end - window.c_str()) << "'" << text << "'";

        // Base 0 exercises prefix detection, while 16 and 36 make letters such as a, f, x and z
        // count as digits.
        for (const int base : {0, 10, 16, 36}) {
            const long long expected_ll = std::strtoll(text.c_str(), &end, base);
            cursor = 0;
            ASSERT_EQ(wide.ParseInt64At(cursor, base, 64), expected_ll) << "'" << text << "' base " << base;
            ASSERT_EQ(cursor, end - text.c_str()) << "'" << text << "' base " << base;
            const unsigned long long expected_ull = std::strtoull(text.c_str(), &end, base);
            cursor = 0;
            ASSERT_EQ(wide.ParseUint64At(cursor, base, 64), expected_ull) << "'" << text << "' base " << base;
        }
    }
}

TEST(NumText16, VectorsStopAtTheFirstUnreadableComponent) {
    // A 16-bit vector read stops at ',' and leaves the later components 0, whereas the 8-bit read
    // steps over the comma.
    EXPECT_EQ(W("1,2").ParseVector2Float64(), (std::array<double, 2>{1, 0}));
    EXPECT_EQ(S8("1,2").ParseVector2Float64(), (std::array<double, 2>{1, 2}));
    EXPECT_EQ(W("1 2").ParseVector3Float64(), (std::array<double, 3>{1, 2, 0}));
    EXPECT_EQ(W("1 x 3").ParseVector3Float32(), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(W("0.1 0.2 0.3 0.4").ParseVector4Float32(), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(W("").ParseQuaternion(), (std::array<double, 4>{}));
    EXPECT_EQ(W("").ParseMatrix4(), (std::array<double, 16>{}));
    std::array<double, 16> matrix{};
    std::string text;
    // The values run from -3 to 4.5 in steps of 0.5. Each is exact in binary and short in decimal,
    // so the written text reads back to the same double.
    for (int i = 0; i < 16; ++i) {
        matrix[i] = i * 0.5 - 3;
        text += Str(tmstring16::InitFromFloat64(matrix[i])) + " ";
    }
    EXPECT_EQ(W(text).ParseMatrix4(), matrix);
    EXPECT_EQ(W("1 0 0 0").ParseQuaternion(), (std::array<double, 4>{1, 0, 0, 0}));
}

// --- Numbers to text ---

TEST(NumText, IntegersAreWrittenInBases2To16WithZerosAfterTheSign) {
    struct Case {
        int64_t value;
        int64_t width;
        uint32_t base;
        std::string_view text;
    };
    // The width counts the sign and the zeros go after it: -5 at width 4 gives "-005". A width
    // smaller than the digits cuts nothing, and a negative width adds nothing. Bases outside 2 to
    // 16 give empty text. The int64 minimum is written without overflowing its negation.
    const Case cases[] = {
        {-5, 4, 10, "-005"},
        {255, 0, 16, "ff"},
        {5, 0, 1, ""},
        {5, 0, 17, ""},
        {5, 0, 0, ""},
        {kInt64Min, 0, 10, "-9223372036854775808"},
        {kInt64Min, 0, 16, "-8000000000000000"},
        {kInt64Max, 0, 2,
         std::string_view("111111111111111111111111111111111111111111111111111111111111111")},
        {0, 0, 10, "0"},
        {0, 3, 2, "000"},
        {-1, -1, 10, "-1"},
        {-1, 2, 10, "-1"},
        {123, 2, 10, "123"},
        {7, 2, 10, "07"},
        {-255, 6, 16, "-000ff"},
        {35, 0, 12, "2b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(tmstring8::InitFromInt64(c.value, c.width, c.base)), c.text)
            << c.value << " base " << c.base;
        EXPECT_EQ(Str(tmstring16::InitFromInt64(c.value, c.width, c.base)), c.text)
            << c.value << " base " << c.base;
    }
    EXPECT_EQ(Str(tmstring8::InitFromUint64(kUint64Max, 0, 2)), std::string(64, '1'));
    EXPECT_EQ(Str(tmstring8::InitFromUint64(kUint64Max, 0, 16)), "ffffffffffffffff");
    EXPECT_EQ(Str(tmstring16::InitFromUint64(kUint64Max)), "18446744073709551615");
    // The second argument is the width, so 0 padded to 2 becomes "00".
    EXPECT_EQ(Str(tmstring8::InitFromUint64(0, 2)), "00");
    EXPECT_EQ(Str(tmstring8::InitFromUint64(12, 0, 18)), "");
}

TEST(NumText, FixedFloatTextsFollowTheFormatTheArgumentsDescribe) {
    struct Case {
        double value;
        uint32_t width;
        uint32_t precision;
        bool plus;
        std::string_view text;
    };
    // Each case is also compared with snprintf of the format built below. A precision above 15
    // switches to %g with 15 significant digits, so 3.14159 with width 12 and precision 20 is
    // formatted as "%12.15g". A default string_view has null data and marks 1e300 as checked only
    // against snprintf.
    const Case cases[] = {
        {3.14159, 12, 2, false, "        3.14"},
        {3.14159, 12, 20, false, "     3.14159"},  // %12.15g
        {2.0 / 3.0, 0, 16, false, "0.666666666666667"},
        {2.5, 0, 1, true, "+2.5"},
        {-2.5, 6, 1, true, "  -2.5"},
        {0.0, 5, 0, false, "    0"},
        {1e300, 0, 15, false, std::string_view()},  // compared with snprintf below
        {kInf, 12, 2, false, "         inf"},
        {-kInf, 0, 2, true, "-inf"},
        {1234.5678, 9, 15, false, "1234.567800000000034"},
    };
    for (const Case& c : cases) {
        const std::string text = Str(tmstring8::InitFromFloat64Fixed(c.value, c.width, c.precision, c.plus));
        if (c.text.data()) {
            EXPECT_EQ(text, c.text) << c.value;
        }
        char format[32];
        // The format is built as "%" plus an optional '+', the width, '.', the precision capped at
        // 15, and then 'g' when the cap applied or 'f' otherwise.
        std::snprintf(format, sizeof(format), "%%%s%u.%u%s", c.plus ? "+" : "", c.width,
                      c.precision > 15 ? 15 : c.precision, c.precision > 15 ? "g" : "f");
        EXPECT_EQ(text, CFormat(format, c.value)) << format;
    }
    // The field width has two digits at most.
    EXPECT_EQ(tmstring8::InitFromFloat64Fixed(1.0, 150, 1, false).Length(), 99u);
}

TEST(NumText, Float64TextIsPercentG15) {
    struct Case {
        double value;
        std::string_view text;
    };
    // 1e15 has sixteen digits, more than %.15g keeps, so it switches to exponent form, while 1e14
    // is written out in full. NaN keeps its sign.
    const Case cases[] = {
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {2.0 / 3.0, "0.666666666666667"},
        {-0.0, "-0"},
        {1e-5, "1e-05"},
        {123456789012345678.0, "1.23456789012346e+17"},
        {100000000000000.0, "100000000000000"},
        {1e15, "1e+15"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
        {-std::numeric_limits<double>::max(), "-1.79769313486232e+308"},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(tmstring16::InitFromFloat64(c.value)), c.text);
    // Fifteen digits do not carry every double: the text form loses the last bits.
    EXPECT_NE(W(Str(tmstring16::InitFromFloat64(0.1 + 0.2))).ParseFloat64(), 0.1 + 0.2);
}

TEST(NumText, Float64TextEqualsSnprintfOnARandomSample) {
    std::mt19937_64 random(1601);
    std::uniform_real_distribution<double> plain(-1e6, 1e6);
    // Taking i modulo 3 cycles through raw bit patterns, plain values in ±1e6 and values rounded
    // to three decimals, 100000 of each.
    for (int i = 0; i < 300000; ++i) {
        double value;
        switch (i % 3) {
            case 0:
                value = std::bit_cast<double>(random());
                break;  // every exponent, NaNs and infinities
            case 1:
                value = plain(random);
                break;
            default:
                value = std::round(plain(random) * 1000) / 1000;
                break;  // short decimals
        }
        ASSERT_EQ(Str(tmstring16::InitFromFloat64(value)), CFormat("%.15g", value)) << std::hexfloat << value;
    }
}

// --- FormatToBuffer ---

TEST(FormatToBuffer, ConversionsMatchPrintfForFloats) {
    const char* const formats[] = {"%f",       "%.0f", "%#.0f",   "%12.3f",   "%-12.3f|", "%+f",   "% f",
                                   "%012.3f",  "%e",   "%.0e",    "%#.0e",    "%E",       "%g",    "%G",
                                   "%.3g",     "%#g",  "%#.3g",   "%#.0g",    "%a",       "%A",    "%.3a",
                                   "%20.10a",  "%F",   "%+08.2e", "%-+9.2g|", "%010f",    "%.17g", "%5.1f",
                                   "x=%.2f m", "%.0g", "%#10.4g", "%.200f"};
    const double values[] = {0.0,      -0.0,      1.0,
                             -2.5,     0.1,       123456.789,
                             1e-10,    9.9999999, 1e300,
                             -1e-300,  1e21,      0.5,
                             1.5,      2.5,       std::numeric_limits<double>::denorm_min(),
                             kInf,     -kInf,     std::numeric_limits<double>::quiet_NaN(),
                             100000.0, 0.0001,    0.00001};
    for (const char* format : formats) {
        for (const double value : values) {
            char text[1024];
            // Beyond the text itself, the result must equal the length of the text written, not
            // counting the terminator.
            const int64_t n = FormatToBuffer(text, sizeof(text), kTmFormatTruncate, format, value);
            const std::string expected = CFormat(format, value);
            EXPECT_EQ(std::string(text), expected) << format << " of " << value;
            EXPECT_EQ(n, static_cast<int64_t>(expected.size())) << format << " of " << value;
        }
    }
}

TEST(FormatToBuffer, ConversionsMatchPrintfForIntegersAndTexts) {
    struct Case {
        const char* ours;
        const char* printf_format;  // the same with the length modifier printf needs
    };
    // Our formats take no length modifier for a 64-bit value. The printf side adds ll and passes
    // the value as long long, and the I64 prefix is also accepted.
    const Case cases[] = {
        {"%d", "%lld"},       {"%5d", "%5lld"}, {"%-5d|", "%-5lld|"}, {"%05d", "%05lld"},
        {"%+d", "%+lld"},     {"% d", "% lld"}, {"%.3d", "%.3lld"},   {"%08.3d", "%08.3lld"},
        {"%.0d", "%.0lld"},   {"%x", "%llx"},   {"%#X", "%#llX"},     {"%#o", "%#llo"},
        {"%#.0o", "%#.0llo"}, {"%i", "%lli"},   {"%lld", "%lld"},     {"%I64d", "%lld"}};
    const int64_t values[] = {0, 1, -1, 42, -42, 255, kInt64Max, kInt64Min};
    for (const Case& c : cases) {
        for (const int64_t value : values) {
            char text[128];
            char expected[128];
            FormatToBuffer(text, sizeof(text), kTmFormatTruncate, c.ours, value);
            std::snprintf(expected, sizeof(expected), c.printf_format, static_cast<long long>(value));
            EXPECT_STREQ(text, expected) << c.ours << " of " << value;
        }
    }
    struct TextCase {
        const char* format;
        std::string_view text;
        const char* expected;
    };
    // For %c, an empty text writes nothing.
    const TextCase texts[] = {{"%s", "abc", "abc"},
                              {"[%5s]", "abc", "[  abc]"},
                              {"[%-5s]", "abc", "[abc  ]"},
                              {"%.2s", "abc", "ab"},
                              {"%s", "", ""},
                              {"%c", "", ""}};
    for (const TextCase& c : texts) {
        char text[64];
        FormatToBuffer(text, sizeof(text), kTmFormatTruncate, c.format, c.text);
        EXPECT_STREQ(text, c.expected) << c.format;
    }
}

TEST(FormatToBuffer, ValuesAreWrittenByTheirKind) {
    struct Case {
        const char* format;
        tmformat_value value;
        const char* expected;
    };
    // A value is written according to its own kind, not the conversion letter. A Float64 under %d
    // uses %f rules, giving "2.500000", and keeps the width and precision of "%5.1d". -1 under %x
    // gives sixteen f digits from its 64-bit two's complement. An unsigned value ignores '+', and
    // a Text value is copied as it is.
    const Case cases[] = {
        {"%d", tmformat_value::Float64(2.5), "2.500000"},
        {"%5.1d", tmformat_value::Float64(2.5), "  2.5"},
        {"%s", tmformat_value::Int64(-42), "-42"},
        {"%x", tmformat_value::Int64(-1), "ffffffffffffffff"},
        {"%d", tmformat_value::Uint64(kUint64Max), "18446744073709551615"},
        {"%+u", tmformat_value::Uint64(5), "5"},
        {"%c", tmformat_value::Int64('A'), "A"},
        {"%f", tmformat_value::Text("text"), "text"},
        {"100%% %d", tmformat_value::Int64(1), "100% 1"},
    };
    for (const Case& c : cases) {
        char text[64];
        FormatToBuffer(text, sizeof(text), kTmFormatTruncate, c.format, std::span(&c.value, 1));
        EXPECT_STREQ(text, c.expected) << c.format;
    }
}

TEST(FormatToBuffer, OverlongTextsAreCutAndBadFormatsFail) {
    struct Case {
        uint64_t buffer_size;
        uint64_t maximum;
        const char* format;
        int64_t result;
        const char* text;
    };
    // A 5-byte buffer holds four characters plus the terminator, and the result is 4. A maximum of
    // 3 limits the output even with a larger buffer, and a 1-byte buffer gets only the terminator.
    // Rejected formats return -1 and leave the buffer as an empty string. A huge width is cut to
    // the 63 characters that fit in 64 bytes.
    const Case cases[] = {
        {5, kTmFormatTruncate, "hello %s", 4, "hell"},
        {64, 3, "hello %s", 3, "hel"},
        {1, kTmFormatTruncate, "hello", 0, ""},
        {64, kTmFormatTruncate, "%d %d", -1, ""},  // one value for two conversions
        {64, kTmFormatTruncate, "%n", -1, ""},
        {64, kTmFormatTruncate, "%*d", -1, ""},
        {64, kTmFormatTruncate, "%.401f", -1, ""},
        {64, kTmFormatTruncate, "%k", -1, ""},
        {64, kTmFormatTruncate, "abc %", -1, ""},
        {64, kTmFormatTruncate, "%1000000000000000d", 63, nullptr},  // width beyond the buffer: cut
    };
    for (const Case& c : cases) {
        char text[64] = "untouched";
        EXPECT_EQ(FormatToBuffer(text, c.buffer_size, c.maximum, c.format, "world"), c.result) << c.format;
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.format;
        }
    }
    char text[4] = "abc";
    // A zero size or a null buffer returns -1, and the buffer keeps its earlier contents.
    EXPECT_EQ(FormatToBuffer(text, 0, kTmFormatTruncate, "x"), -1);
    EXPECT_EQ(FormatToBuffer(nullptr, 10, kTmFormatTruncate, "x"), -1);
    EXPECT_STREQ(text, "abc");
}

TEST(FormatToBuffer, RandomFloatConversionsMatchPrintf) {
    std::mt19937_64 random(1113);
    const std::string_view letters = "feEgGaAF";
    const std::string_view flags = "-+ #0";
    // Each flag is added with chance 1/4, a width of 0 to 29 and a precision of 0 to 24 each with
    // chance 1/2. Odd steps use raw bit patterns, and even steps use integers below 100000 scaled
    // by 2^-40 to 2^39.
    for (int i = 0; i < 50000; ++i) {
        std::string format = "%";
        for (const char flag : flags) {
            if (random() % 4 == 0) format += flag;
        }
        if (random() % 2) format += std::to_string(random() % 30);
        if (random() % 2) format += "." + std::to_string(random() % 25);
        format += letters[random() % letters.size()];
        const double value = i % 2 ? std::bit_cast<double>(random())
                                   : std::ldexp(double(random() % 100000), int(random() % 80) - 40);
        char text[512];
        FormatToBuffer(text, sizeof(text), kTmFormatTruncate, format, value);
        ASSERT_EQ(std::string(text), CFormat(format.c_str(), value))
            << format << " of " << std::hexfloat << value;
    }
}

TEST(NumText, FormattedFloat16TextHasAtMost31Characters) {
    // "1." plus 29 zeros is 31 characters, the cap, so "%.40f" is cut there. An unknown
    // conversion, or two conversions for one value, gives empty text.
    EXPECT_EQ(Str(tmstring16::InitFormatFloat64(3.14159, "%.3f")), "3.142");
    EXPECT_EQ(Str(tmstring16::InitFormatFloat64(2.5, "%08.2f m")), "00002.50 m");
    EXPECT_EQ(Str(tmstring16::InitFormatFloat64(1.0, "%.40f")), "1." + std::string(29, '0'));
    EXPECT_EQ(Str(tmstring16::InitFormatFloat64(1.0, "%q")), "");
    EXPECT_EQ(Str(tmstring16::InitFormatFloat64(1.0, "%f %f")), "");
}

// --- Locale independence ---

// Selects a locale whose decimal separator is ',' (scripts/install-deps builds de_DE.UTF-8).
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // If the locale is missing, the test is skipped. The assertion confirms that snprintf now
        // writes a decimal comma, so the checks below test something real.
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            GTEST_SKIP() << "the de_DE.UTF-8 locale is missing: run scripts/install-deps";
        }
        ASSERT_EQ(CFormat("%.1f", 1.5), "1,5");  // the C library now writes decimal commas
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(CommaLocale, NumberTextsIgnoreTheDecimalSeparatorOfTheLocale) {
    EXPECT_EQ(Str(tmstring16::InitFromFloat64(1.5)), "1.5");
    EXPECT_EQ(Str(tmstring8::InitFromFloat64Fixed(1.5, 0, 2, false)), "1.50");
    EXPECT_EQ(Str(tmstring16::InitFormatFloat64(1.5, "%.1e")), "1.5e+00");
    EXPECT_EQ(W("1.5").ParseFloat64(), 1.5);
    // In this locale the 16-bit parser still stops at ',', giving 1. The 8-bit float32 parser
    // reads only the '0' of "0x1.8p1", while the 16-bit one reads the hex float 1.5 × 2 = 3.
    EXPECT_EQ(W("1,5").ParseFloat64(), 1.0);
    EXPECT_EQ(S8("1.5").ParseFloat64(), 1.5);
    EXPECT_EQ(S8("0x1.8p1").ParseFloat32(), 0.0f);
    EXPECT_EQ(W("0x1.8p1").ParseFloat32(), 3.0f);
}

}  // namespace

namespace {

TEST(NumTextShortest, WritesTheShortestTextThatReadsBackExactly) {
    struct Case {
        double value;
        const char* text;
    };
    // Each text is the fewest digits that strtod reads back to the same double: 46.9 needs only
    // three, and 1/3 needs sixteen. Finite values are checked by that round trip.
    const Case cases[] = {
        {46.9, "46.9"},
        {400, "400"},
        {1e308, "1e+308"},
        {-0.0, "-0"},
        {5e-324, "5e-324"},
        {1.0 / 3, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        tmstring8 text;
        TmAppendShortest(text, c.value);
        EXPECT_EQ(std::string(text.View()), c.text);
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtod(std::string(text.View()).c_str(), nullptr), c.value) << c.text;
        }
    }
    // A float is written by its own shortest text, not by the double it widens to.
    tmstring8 single;
    // With the float overload, the shortest float text of 0.1f is "0.1". Widening to double first
    // would give a value needing many more digits.
    TmAppendShortest(single, 0.1f);
    EXPECT_EQ(std::string(single.View()), "0.1");
    EXPECT_EQ(std::strtof(std::string(single.View()).c_str(), nullptr), 0.1f);
}

}  // namespace
