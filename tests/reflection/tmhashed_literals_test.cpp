/*
 * Checks that tmhashed_literal, tmhashname and the _tmhash suffix compute at compile time the same
 * hash that TmHash and the string types' Hash give at run time, and tests the helpers that
 * compare, assign or set extensions from literals. The static_asserts pin hash values, so a change
 * to the hash function fails the build. The tests then match those compile-time values against
 * run-time hashes of the same text, including the split prefix/continue/finish path used for
 * literals longer than 100 characters.
 */
#include "reflection/tmhashed_literals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Literal hashes are compile-time constants.
static_assert(tmhashed_literal("papi1_glide_slope").Hash() == 0xeb4791c0f45ccde6);
static_assert(tmhashed_literal("top_level").Hash() == 0xec5f6d20cb86e3c3);
static_assert(tmhashed_literal("object").Hash() == 0x26d45b846b0825ce);
static_assert(tmhashed_literal("tmfile_properties").Hash() == 0xb47a95fb198206d0);
static_assert(tmhashed_literal("").Hash() == 0xaf63bd4c8601b7df);
static_assert(tmhashed_literal("tmsysfile_bundle").Hash() == 0x8addd68094d22db6);
static_assert(tmhashed_literal("tmworld_airports").Hash() == 0x0942e0e9339bb05d);
// name.length counts the characters without the terminating zero: 17 for "papi1_glide_slope".
static_assert(tmhashed_literal("papi1_glide_slope").name.length == 17);
static_assert("num_vertices"_tmhash == 0xad116f20f6912ba9);

TEST(HashedLiteral, RunTimeHashOfTheSameTextAgreesWithCompileTime) {
    struct Case {
        tmhashname literal;
        const char* text;
    };
    constexpr Case kCases[] = {
        {"papi1_glide_slope", "papi1_glide_slope"},
        {"(tm2file::LoadFile failed. error loading file '%s')\n",
         "(tm2file::LoadFile failed. error loading file '%s')\n"},
        {"(error loading '%s')\n", "(error loading '%s')\n"},
        {"", ""},
    };
    for (const Case& c : kCases) {
        const tmstring8 read_from_file = tmstring8::InitFromCString(c.text);
        // The same text hashed as an 8-bit and as a 16-bit string must give the literal's hash, so
        // the hash follows the characters, not the unit width.
        EXPECT_EQ(read_from_file.Hash(), c.literal.hash) << c.text;
        EXPECT_EQ(tmstring16::InitFromCString(c.text).Hash(), c.literal.hash) << c.text;
        EXPECT_EQ(c.literal.length, std::string(c.text).size());
    }
    // An escape counts as one character, so the '\n' is one of the 52.
    EXPECT_EQ(tmhashname("(tm2file::LoadFile failed. error loading file '%s')\n").length, 52u);
    EXPECT_EQ(tmhashname("(error loading '%s')\n").length, 21u);
}

TEST(HashedLiteral, HashContinuedFromTheHundredCharacterPrefixEqualsOnePass) {
    constexpr char kLong[] =
        "a literal of well over one hundred characters, long enough to need the prefix hash of the first "
        "hundred characters and then some more";
    // The text must be over 100 characters, so that TmHashContinue has a tail left after the
    // 100-character prefix.
    static_assert(sizeof(kLong) - 1 > 100);
    // The tail starts at kLong + 100 and is sizeof(kLong) - 101 long, which leaves out the
    // terminating zero. The static_assert checks the split hash at compile time and EXPECT_EQ
    // checks it at run time.
    constexpr uint64_t continued =
        TmHashFinish(TmHashContinue(TmHashPrefix100(kLong), kLong + 100, sizeof(kLong) - 101));
    static_assert(continued == tmhashname(kLong).hash);
    EXPECT_EQ(TmHashFinish(TmHashContinue(TmHashPrefix100(kLong), kLong + 100, sizeof(kLong) - 101)),
              TmHash(kLong));
}

TEST(HashedLiteral, KeywordIsRecognisedByHashAndLetterCaseMatters) {
    constexpr tmhashname kKeyword = "flat";
    EXPECT_TRUE(TmIsKeyword(tmstring8::InitFromCString("flat"), kKeyword));
    // The match is exact: a different letter case fails, and so does a trailing blank.
    EXPECT_FALSE(TmIsKeyword(tmstring8::InitFromCString("FLAT"), kKeyword));
    EXPECT_FALSE(TmIsKeyword(tmstring8::InitFromCString("flat "), kKeyword));
}

TEST(HashedLiteral, EqualsLiteral8NeedsExactlyEightEqualBytes) {
    struct Case {
        const char* text;
        bool equal;
    };
    const Case kCases[] = {
        {"taxiway1", true}, {"taxiway", false}, {"taxiway12", false}, {"Taxiway1", false}, {"", false},
    };
    for (const Case& c : kCases) {
        // Exactly the 8 bytes must match: a shorter text, a longer one, one in another case and
        // the empty text all fail.
        EXPECT_EQ(TmEqualsLiteral8(tmstring8::InitFromCString(c.text), "taxiway1"), c.equal) << c.text;
    }
}

TEST(HashedLiteral, AssignLiteralReplacesALongerText) {
    tmstring8 text = tmstring8::InitFromCString("a much longer text than the literal");
    TmAssignLiteral(text, "desktop");
    EXPECT_EQ(text.View(), "desktop");
}

TEST(HashedLiteral, SetExtensionLiteral3ReplacesOrAppends) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case kCases[] = {
        {"images/ground.tif", "images/ground.png"},
        {"images/ground", "images/ground.png"},
        {"im.ages/ground", "im.ages/ground.png"},
    };
    for (const Case& c : kCases) {
        tmfilename path = tmfilename::InitFromString8(c.path);
        // A path without an extension gets ".png" appended, and a dot in a folder name such as
        // "im.ages" is not taken for an extension.
        TmSetExtensionLiteral3(path, "png");
        EXPECT_TRUE(path.EqualsName(tmnametext(c.expected, std::char_traits<char>::length(c.expected))))
            << c.path;
    }
}

}  // namespace
