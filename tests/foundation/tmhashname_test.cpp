/*
 * Checks the name hash against fixed vectors, both at compile time and at run time, through every
 * entry point the tests use: the _tmhash literal suffix, the tmhashname constructor with and
 * without a length, TmHash, and TmHashUnits over 8-bit and 16-bit units. It also checks that the
 * step functions rebuild the same value, and that hashing a prefix and then continuing over the
 * rest equals hashing in one stage.
 */
#include "foundation/tmhashname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

static_assert(""_tmhash == 0xaf63bd4c8601b7dfull);
static_assert("object"_tmhash == 0x26d45b846b0825ceull);
static_assert(tmhashname("top_level").hash == 0xec5f6d20cb86e3c3ull);

TEST(NameHash, KnownVectors) {
    struct Case {
        const char* text;
        uint64_t hash;
    };
    const Case cases[] = {
        {"", 0xaf63bd4c8601b7dfull},
        {"object", 0x26d45b846b0825ceull},
        {"top_level", 0xec5f6d20cb86e3c3ull},
        {"string8u", 0xbdd1ac684b2ddb9dull},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(TmHash(text), c.hash) << c.text;
        // The explicit-length constructor must agree with TmHash on the same bytes, including the
        // empty string of length zero.
        EXPECT_EQ(tmhashname(text.c_str(), static_cast<uint32_t>(text.size())).hash, c.hash) << c.text;
    }
}

TEST(NameHash, SixteenBitUnitsHashTheirLowByte) {
    const char16_t object16[] = u"object";
    EXPECT_EQ(TmHashUnits(object16, 6), 0x26d45b846b0825ceull);
    // U+0141 contributes only 0x41, like "A".
    const char16_t l_stroke[] = {0x0141};
    // A 16-bit unit feeds only its low byte into the hash, so 0x0141 hashes exactly like the
    // single byte 0x41.
    EXPECT_EQ(TmHashUnits(l_stroke, 1), TmHash("A"));
}

TEST(NameHash, HighBytesAreUnsigned) {
    const char e_acute8[] = {static_cast<char>(0xE9)};
    const char16_t e_acute16[] = {0x00E9};
    // 0xE9 stored in a plain char can be negative, but the expected value feeds 233, so both
    // widths must treat the unit as unsigned.
    const uint64_t expected = TmHashFinish(TmHashStep(kTmHashOffsetBasis, 233));
    EXPECT_EQ(TmHashUnits(e_acute8, 1), expected);
    EXPECT_EQ(TmHashUnits(e_acute16, 1), expected);
}

TEST(NameHash, TwoStageHashOfLongLiteralMatchesOneStage) {
    static constexpr char literal[] =
        "(a rather long log format with more than sixty-seven characters in it: %s)\n";
    constexpr uint64_t one_stage = TmHash(literal);
    constexpr uint64_t from34 = TmHashFinish(
        TmHashContinue(tmhashname::HashPrefix34(literal), literal + 34, sizeof(literal) - 1 - 34));
    constexpr uint64_t from67 = TmHashFinish(
        TmHashContinue(tmhashname::HashPrefix67(literal), literal + 67, sizeof(literal) - 1 - 67));
    static_assert(from34 == one_stage && from67 == one_stage);
    EXPECT_EQ(tmhashname(literal).hash, one_stage);
}

}  // namespace
