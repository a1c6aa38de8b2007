#include "foundation/tmutf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmsysfile.h"

namespace {

const uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

std::u16string Decode(std::string_view bytes) {
    std::u16string units(bytes.size(), u'\0');
    units.resize(TmUtf8Decode(Bytes(bytes), bytes.size(), units.data()));
    return units;
}

std::string Encode(std::u16string_view units, tmutf8_form& form) {
    std::string bytes(units.size() * kTmUtf8MaxBytesPerUnit, '\0');
    const tmutf8_encoded encoded = TmUtf8Encode(units, reinterpret_cast<uint8_t*>(bytes.data()));
    bytes.resize(encoded.bytes);
    form = encoded.form;
    return bytes;
}

// The units in hexadecimal, for the failure messages.
std::string Shown(std::u16string_view units) {
    std::string text;
    for (const char16_t u : units) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(u));
        text += unit;
    }
    return text;
}

// Each ill-formed sequence is found by the check (at its first byte) and escaped byte by byte by the
// decoder, which goes on with the next byte; the units encode back to the very bytes.
// What a reader is shown keeps every well-formed sequence and shows each byte of none as "\xHH", the way
// back to the byte on disk: a stray continuation byte, an overlong form, a surrogate, a sequence cut short.
TEST(Utf8, ShowingKeepsSequencesAndShowsEachByteOfNoneByItsValue) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case kCases[] = {
        {"plain ASCII", "plain ASCII"},
        {"z\xc3\xbcrich \xe6\x9d\xb1 \xf0\x9f\x9b\xab", "z\xc3\xbcrich \xe6\x9d\xb1 \xf0\x9f\x9b\xab"},
        {"caf\xe9", "caf\\xE9"},
        {"\xff.tap", "\\xFF.tap"},
        {"\x80x", "\\x80x"},
        {"\xc0\xaf", "\\xC0\\xAF"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"cut \xe6\x9d", "cut \\xE6\\x9D"},
        {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
    };
    for (const Case& c : kCases) EXPECT_EQ(TmUtf8Showing(c.bytes), c.text) << c.bytes;
}

TEST(Utf8, EveryByteDecodesAndEncodesBackToItself) {
    struct Case {
        std::string_view bytes;
        tmutf8_kind kind;
        uint64_t ill_formed_at;  // kOther only
        std::u16string_view units;
        uint64_t characters;
    };
    std::string long_ascii(141, 'a');
    long_ascii[100] = '\xff';
    std::u16string long_units(141, u'a');
    long_units[100] = u'\xdcff';
    const Case cases[] = {
        {"", tmutf8_kind::kAscii, 0, u"", 0},
        {"plain text", tmutf8_kind::kAscii, 0, u"plain text", 10},
        {"\xc3\xa9t\xc3\xa9", tmutf8_kind::kUtf8, 0, u"\u00e9t\u00e9", 3},
        {"\xc2\x80", tmutf8_kind::kUtf8, 0, u"\u0080", 1},
        {"\xdf\xbf", tmutf8_kind::kUtf8, 0, u"\u07ff", 1},
        {"\xe0\xa0\x80", tmutf8_kind::kUtf8, 0, u"\u0800", 1},
        {"\xe2\x82\xac", tmutf8_kind::kUtf8, 0, u"\u20ac", 1},
        {"\xed\x9f\xbf", tmutf8_kind::kUtf8, 0, u"\ud7ff", 1},
        {"\xee\x80\x80", tmutf8_kind::kUtf8, 0, u"\ue000", 1},
        {"\xef\xbb\xbf", tmutf8_kind::kUtf8, 0, u"\ufeff", 1},  // the byte-order mark is a character
        {"\xef\xbf\xbf", tmutf8_kind::kUtf8, 0, u"\uffff", 1},
        {"\xf0\x90\x80\x80", tmutf8_kind::kUtf8, 0, u"\xd800\xdc00", 1},
        {"\xf0\x9f\x98\x80", tmutf8_kind::kUtf8, 0, u"\xd83d\xde00", 1},
        {"\xf0\x9f\x92\x80", tmutf8_kind::kUtf8, 0, u"\xd83d\xdc80", 1},  // a low unit in the escapes' range
        {"\xf4\x8f\xbf\xbf", tmutf8_kind::kUtf8, 0, u"\xdbff\xdfff", 1},  // U+10FFFF
        {"a\x80z", tmutf8_kind::kOther, 1, u"a\xdc80z", 3},               // stray continuation
        {"\xc0\xaf", tmutf8_kind::kOther, 0, u"\xdcc0\xdcaf", 2},         // overlong '/'
        {"\xc1\xbf", tmutf8_kind::kOther, 0, u"\xdcc1\xdcbf", 2},
        {"\xe0\x80\xaf", tmutf8_kind::kOther, 0, u"\xdce0\xdc80\xdcaf", 3},  // overlong, 3 bytes
        {"\xe0\x9f\xbf", tmutf8_kind::kOther, 0, u"\xdce0\xdc9f\xdcbf", 3},
        {"\xf0\x8f\xbf\xbf", tmutf8_kind::kOther, 0, u"\xdcf0\xdc8f\xdcbf\xdcbf", 4},  // overlong, 4 bytes
        {"\xed\xa0\x80", tmutf8_kind::kOther, 0, u"\xdced\xdca0\xdc80", 3},            // a high surrogate
        {"\xed\xb0\x80", tmutf8_kind::kOther, 0, u"\xdced\xdcb0\xdc80", 3},            // a low surrogate
        {"\xf4\x90\x80\x80", tmutf8_kind::kOther, 0, u"\xdcf4\xdc90\xdc80\xdc80", 4},  // above U+10FFFF
        {"\xf5\x80\x80\x80", tmutf8_kind::kOther, 0, u"\xdcf5\xdc80\xdc80\xdc80", 4},
        {"\xf8\x88\x80\x80\x80", tmutf8_kind::kOther, 0, u"\xdcf8\xdc88\xdc80\xdc80\xdc80", 5},
        {"\xff\xfe", tmutf8_kind::kOther, 0, u"\xdcff\xdcfe", 2},
        {"\xc3", tmutf8_kind::kOther, 0, u"\xdcc3", 1},
        {"ab\xe2\x82", tmutf8_kind::kOther, 2, u"ab\xdce2\xdc82", 4},  // cut by the end
        {"\xe2\x82"
         "A",
         tmutf8_kind::kOther, 0,
         u"\xdce2\xdc82"
         u"A",
         3},                                                                     // cut by ASCII
        {"\xe2\x82\xc3\xa9", tmutf8_kind::kOther, 0, u"\xdce2\xdc82\u00e9", 3},  // cut, then valid
        {"\xed\x41\x80", tmutf8_kind::kOther, 0, u"\xdced\x41\xdc80", 3},        // lead without continuation
        {"\xc3\xa9\xef\xbb\xbf\xe9", tmutf8_kind::kOther, 5, u"\u00e9\ufeff\xdce9", 3},
        {long_ascii, tmutf8_kind::kOther, 100, long_units, 141},  // past the checks' 64- and 32-byte steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const tmutf8_check check = TmUtf8Classify(Bytes(c.bytes), c.bytes.size());
        EXPECT_EQ(check.kind, c.kind);
        if (c.kind == tmutf8_kind::kOther) {
            EXPECT_EQ(check.ill_formed_at, c.ill_formed_at);
        }
        EXPECT_EQ(TmUtf8IsAscii(Bytes(c.bytes), c.bytes.size()), c.kind == tmutf8_kind::kAscii);
        EXPECT_EQ(Decode(c.bytes), c.units);
        EXPECT_EQ(TmUtf8CharacterCount(Bytes(c.bytes), c.bytes.size()), c.characters);
        tmutf8_form form = tmutf8_form::kInexact;
        EXPECT_EQ(Encode(c.units, form), c.bytes);
        EXPECT_EQ(form, c.kind == tmutf8_kind::kOther ? tmutf8_form::kBytes : tmutf8_form::kText);
    }
}

// Every sequence of one and two bytes, and every sequence of three and four whose bytes after the first
// are taken from the values where the rules change: the decoding encodes back to the bytes, and the form
// tells whether they were UTF-8.
TEST(Utf8, RoundTripsOverEveryByteSequenceClass) {
    const std::vector<uint8_t> kEdges = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                         0xc1, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    uint64_t checked = 0;
    const auto check = [&](const std::string& bytes) {
        const std::u16string units = Decode(bytes);
        tmutf8_form form = tmutf8_form::kInexact;
        const bool same = Encode(units, form) == bytes;
        const bool utf8 = TmUtf8Classify(Bytes(bytes), bytes.size()).kind != tmutf8_kind::kOther;
        if (!same || form != (utf8 ? tmutf8_form::kText : tmutf8_form::kBytes)) {
            ADD_FAILURE() << testing::PrintToString(bytes) << " -> " << Shown(units);
        }
        ++checked;
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            const std::string two{static_cast<char>(a), static_cast<char>(b)};
            check(two);
            if (std::find(kEdges.begin(), kEdges.end(), b) == kEdges.end()) continue;
            for (const uint8_t c : kEdges) {
                check(two + static_cast<char>(c));
                if (a < 0xe0) continue;
                for (const uint8_t d : kEdges) check(two + static_cast<char>(c) + static_cast<char>(d));
            }
        }
    }
    EXPECT_GT(checked, 300000u);
}

// A surrogate pair is one character and an escape its byte; a lone surrogate that is no escape becomes
// U+FFFD, and escapes whose bytes form a sequence read back as that character: both encodings are inexact,
// all others decode to their units again.
TEST(Utf8, EncodingIsExactOrSaysSo) {
    struct Case {
        std::u16string_view units;
        std::string_view bytes;
        tmutf8_form form;
    };
    const Case cases[] = {
        {u"abc", "abc", tmutf8_form::kText},
        {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac", tmutf8_form::kText},
        {u"\xd83d\xde00", "\xf0\x9f\x98\x80", tmutf8_form::kText},
        {u"\xd83d\xdc80", "\xf0\x9f\x92\x80", tmutf8_form::kText},  // the low unit of a pair is no escape
        {u"\xdc80", "\x80", tmutf8_form::kBytes},
        {u"\xdcff", "\xff", tmutf8_form::kBytes},
        {u"\xdced\xdcb0\xdc80", "\xed\xb0\x80", tmutf8_form::kBytes},  // the bytes of a surrogate's form
        {u"a\xdce2\xdc82z", "a\xe2\x82z", tmutf8_form::kBytes},
        {u"\xdcc3\u00a9", "\xc3\xc2\xa9", tmutf8_form::kBytes},  // an escape before a character
        {u"\u00e9\xdca9", "\xc3\xa9\xa9", tmutf8_form::kBytes},  // and after one
        {u"\xdcc3\xdca9", "\xc3\xa9", tmutf8_form::kInexact},    // read back as U+00E9
        {u"\xdce2\xdc82\xdcac", "\xe2\x82\xac", tmutf8_form::kInexact},
        {u"\xdc00", "\xef\xbf\xbd", tmutf8_form::kInexact},
        {u"\xdc7f", "\xef\xbf\xbd", tmutf8_form::kInexact},  // 0x7F is ASCII, no escaped byte
        {u"\xdd00", "\xef\xbf\xbd", tmutf8_form::kInexact},
        {u"\xd800z", "\xef\xbf\xbdz", tmutf8_form::kInexact},
        {u"ab\xd800", "ab\xef\xbf\xbd", tmutf8_form::kInexact},
        {u"\xdfff\xd800", "\xef\xbf\xbd\xef\xbf\xbd", tmutf8_form::kInexact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.units));
        tmutf8_form form = tmutf8_form::kText;
        EXPECT_EQ(Encode(c.units, form), c.bytes);
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(Decode(c.bytes) == c.units, c.form != tmutf8_form::kInexact);
    }
}

// Random texts of the units where the rule decides something: an encoding is exact exactly when its bytes
// decode to the text, so no two different texts share an exact form (a lone 0xDC00 and the escapes
// DCED DCB0 DC80 among them).
TEST(Utf8, ExactFormsOfDifferentTextsDiffer) {
    const std::u16string kAlphabet =
        u"a\u00e9\u4e2d\xd83d\xde00\xdc80\xdcc3\xdca9\xdce2\xdc82\xdcac\xdced"
        u"\xdcb0\xdc00\xd800\xdfff";
    std::mt19937 random(19);
    std::map<std::string, std::u16string> exact;
    for (int i = 0; i < 40000; ++i) {
        std::u16string units;
        const int length = static_cast<int>(random() % 7);
        for (int k = 0; k < length; ++k) units += kAlphabet[random() % kAlphabet.size()];
        tmutf8_form form = tmutf8_form::kText;
        const std::string bytes = Encode(units, form);
        const bool back = Decode(bytes) == units;
        EXPECT_EQ(back, form != tmutf8_form::kInexact) << Shown(units);
        if (!back) continue;
        const auto [it, fresh] = exact.try_emplace(bytes, units);
        EXPECT_TRUE(fresh || it->second == units) << Shown(units) << " and " << Shown(it->second);
    }
    EXPECT_GT(exact.size(), 1000u);
}

// The offset of a unit counts a pair as two units and an escaped byte as one.
TEST(Utf8, OffsetsOfUnits) {
    const std::string_view text =
        "a\xc3\xa9\xf0\x9f\x98\x80\xff"
        "b";                                               // a, U+00E9, U+1F600, 0xFF, b
    const uint64_t kOffsets[] = {0, 1, 3, 7, 7, 8, 9, 9};  // units 0 to 7; unit 3 is a pair's second
    for (uint64_t k = 0; k < std::size(kOffsets); ++k) {
        EXPECT_EQ(TmUtf8OffsetOfUnit(Bytes(text), text.size(), k), kOffsets[k]) << k;
    }
}

// The text writer encodes long texts in pieces: a surrogate pair across a piece's end stays one code point.
TEST(Utf8, LongTextsKeepPairsAcrossPieces) {
    for (const size_t before : {65534u, 65535u, 65536u, 131071u}) {
        std::u16string text(before, u'a');
        text += u"\xd83d\xde00\u00e9";
        tmbytes out;
        ASSERT_EQ(Utf16ToUtf8(text, out), 0);
        const std::string bytes(reinterpret_cast<const char*>(out.data), out.Size());
        EXPECT_EQ(bytes, std::string(before, 'a') + "\xf0\x9f\x98\x80\xc3\xa9") << before;
    }
}

}  // namespace
