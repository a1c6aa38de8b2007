#include "foundation/tmutf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmsysfile.h"

namespace {

const uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

std::u16string DecodeEscaped(std::string_view bytes) {
    std::u16string units(bytes.size(), u'\0');
    units.resize(TmUtf8DecodeEscaped(Bytes(bytes), bytes.size(), units.data(), 0xdc00));
    return units;
}

std::string Encode(std::u16string_view units, bool escaped_bytes) {
    std::string bytes(units.size() * kTmUtf8MaxBytesPerUnit, '\0');
    bytes.resize(TmUtf8Encode(units, reinterpret_cast<uint8_t*>(bytes.data()), escaped_bytes));
    return bytes;
}

// Each ill-formed sequence is refused by the check and escaped byte by byte by the lenient decoder, which
// goes on with the next byte; the escaped units encode back to the very bytes.
TEST(Utf8, IllFormedBytesAreRefusedAndEscapedByteByByte) {
    struct Case {
        std::string_view bytes;
        tmutf8_kind kind;
        std::u16string_view units;  // decoded with escape 0xDC00
    };
    const Case cases[] = {
        {"", tmutf8_kind::kAscii, u""},
        {"plain text", tmutf8_kind::kAscii, u"plain text"},
        {"\xc3\xa9t\xc3\xa9", tmutf8_kind::kUtf8, u"\u00e9t\u00e9"},
        {"\xe2\x82\xac", tmutf8_kind::kUtf8, u"\u20ac"},
        {"\xf0\x9f\x98\x80", tmutf8_kind::kUtf8, u"\xd83d\xde00"},
        {"\xf4\x8f\xbf\xbf", tmutf8_kind::kUtf8, u"\xdbff\xdfff"},               // U+10FFFF
        {"a\x80z", tmutf8_kind::kOther, u"a\xdc80z"},                            // stray continuation
        {"\xc0\xaf", tmutf8_kind::kOther, u"\xdcc0\xdcaf"},                      // overlong '/'
        {"\xe0\x80\xaf", tmutf8_kind::kOther, u"\xdce0\xdc80\xdcaf"},            // overlong, 3 bytes
        {"\xed\xa0\x80", tmutf8_kind::kOther, u"\xdced\xdca0\xdc80"},            // a surrogate
        {"\xf4\x90\x80\x80", tmutf8_kind::kOther, u"\xdcf4\xdc90\xdc80\xdc80"},  // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", tmutf8_kind::kOther, u"\xdcf8\xdc88\xdc80\xdc80\xdc80"},
        {"ab\xe2\x82", tmutf8_kind::kOther, u"ab\xdce2\xdc82"},            // cut by the end
        {"\xe2\x82\xc3\xa9", tmutf8_kind::kOther, u"\xdce2\xdc82\u00e9"},  // cut, then valid
        {"\xff\xfe", tmutf8_kind::kOther, u"\xdcff\xdcfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(TmUtf8Classify(Bytes(c.bytes), c.bytes.size()), c.kind);
        EXPECT_EQ(DecodeEscaped(c.bytes), c.units);
        EXPECT_EQ(Encode(c.units, true), c.bytes);
        if (c.kind != tmutf8_kind::kOther) {
            std::u16string units(c.bytes.size(), u'\0');
            units.resize(TmUtf8Decode(Bytes(c.bytes), c.bytes.size(), units.data()));
            EXPECT_EQ(units, c.units);
        }
    }
}

// Without escaped bytes every lone surrogate is its own code point; with them only 0xDC80..0xDCFF stand
// for bytes. A pair is one code point either way.
TEST(Utf8, LoneSurrogatesAreCodePointsUnlessTheyStandForBytes) {
    struct Case {
        std::u16string_view units;
        std::string_view plain;
        std::string_view escaped;
    };
    const Case cases[] = {
        {u"\xdc80", "\xed\xb2\x80", "\x80"},
        {u"\xdcff", "\xed\xb3\xbf", "\xff"},
        {u"\xdc7f", "\xed\xb1\xbf", "\xed\xb1\xbf"},  // not a byte: 0x7F is ASCII
        {u"\xdd00", "\xed\xb4\x80", "\xed\xb4\x80"},
        {u"\xd800z", "\xed\xa0\x80z", "\xed\xa0\x80z"},
        {u"\xd83d\xde00", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {u"\xd83d\xdc80", "\xf0\x9f\x92\x80", "\xf0\x9f\x92\x80"},  // a low unit of a pair is no byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.units, false), c.plain);
        EXPECT_EQ(Encode(c.units, true), c.escaped);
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
