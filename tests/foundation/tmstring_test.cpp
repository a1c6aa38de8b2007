/*
 * Pins the behaviour of the 8-bit and 16-bit string types and the free text helpers. This covers
 * inline and heap storage with its growth rules, counted text that stops at a zero byte, and
 * narrowing and widening between bytes and 16-bit units. It also covers the UTF-8 and stored forms
 * of names, searches, comparisons, hashes, substrings and moves, and the edit distance behind
 * misspelling hints. Most tests are tables run in one loop, with each failure tagged by the case's
 * text. Several cases pass an argument that points into the string being changed, so the text must
 * be read before it is overwritten.
 */
#include "foundation/tmstring.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "foundation/tmfilename.h"

namespace {

using namespace std::string_view_literals;

// What a growth case leaves behind.
struct Shape {
    uint64_t length;
    uint64_t capacity;
    bool is_inline;
};

// Works for both tmstring8 and tmstring16, since it uses only Length, Capacity and IsInline.
template <class S>
Shape ShapeOf(const S& s) {
    return {s.Length(), s.Capacity(), s.IsInline()};
}

// Beyond the inline size, InitFill gives a heap buffer of exactly n. The capacity cases rely on
// this: Filled(80) has capacity 80 and Filled(90) keeps 90.
tmstring8 Filled(uint64_t n) {
    return tmstring8::InitFill(n, 'x');
}

TEST(String, CapacitiesFollowTheGrowthRules) {
    struct Case {
        const char* what;
        // A plain function pointer, so every lambda in the table must be captureless.
        Shape (*make)();
        Shape expected;
    };
    // Inline capacity is 36 bytes for tmstring8 and 48 units for tmstring16. When an append
    // overflows, the new capacity is the larger of the need and a growth step of cap·3/2 + 64
    // (8-bit) or cap·3/2 + 32 (16-bit). So 36 gives 118, 118 gives 241, 100 gives 214 and 48 gives
    // 104, while 300 appended to an empty string needs more than 118 and takes 300.
    const Case cases[] = {
        {"36 appended chars stay inline",
         [] {
             tmstring8 s;
             for (int i = 0; i < 36; ++i) s.AppendChar('a');
             return ShapeOf(s);
         },
         {36, 36, true}},
        {"the 37th char moves to 36*3/2+64",
         [] {
             tmstring8 s;
             for (int i = 0; i < 37; ++i) s.AppendChar('a');
             return ShapeOf(s);
         },
         {37, 118, false}},
        {"a full heap string grows by half plus 64",
         [] {
             tmstring8 s;
             for (int i = 0; i < 119; ++i) s.AppendChar('a');
             return ShapeOf(s);
         },
         {119, 118 * 3 / 2 + 64, false}},
        {"48 units stay inline",
         [] {
             tmstring16 s;
             for (int i = 0; i < 48; ++i) s.AppendChar(u'a');
             return ShapeOf(s);
         },
         {48, 48, true}},
        {"the 49th unit moves to 48*3/2+32",
         [] {
             tmstring16 s;
             for (int i = 0; i < 49; ++i) s.AppendChar(u'a');
             return ShapeOf(s);
         },
         {49, 104, false}},
        {"construction from 100 chars is exact",
         [] { return ShapeOf(tmstring8::InitFromCountedText(100, std::string(100, 'c').c_str())); },
         {100, 100, false}},
        {"one char appended to the exact 100 gives 214",
         [] {
             tmstring8 s = tmstring8::InitFromCountedText(100, std::string(100, 'c').c_str());
             s.AppendChar('d');
             return ShapeOf(s);
         },
         {101, 214, false}},
        {"300 chars appended to an empty string take exactly 300",
         [] {
             tmstring8 s;
             s.AppendString8(std::string(300, 'y'));
             return ShapeOf(s);
         },
         {300, 300, false}},
        {"50 chars appended to an empty string take the growth step",
         [] {
             tmstring8 s;
             s.AppendString8(std::string(50, 'y'));
             return ShapeOf(s);
         },
         {50, 118, false}},
        {"a copy is sized to the length",
         [] {
             tmstring8 s = Filled(37);
             s.AppendChar('z');  // capacity 118 now
             const tmstring8 copy(s);
             return ShapeOf(copy);
         },
         {38, 38, false}},
        {"a copy of a short heap string is inline",
         [] {
             tmstring8 s = Filled(100);
             // The copy is sized to its 10 bytes, which fit inline, so it takes no heap buffer.
             s.Truncate(10);
             const tmstring8 copy(s);
             return ShapeOf(copy);
         },
         {10, 36, true}},
        {"copy-assignment beyond the capacity is exact",
         [] {
             tmstring8 s = Filled(40);
             s.CopyAssign(Filled(77));
             return ShapeOf(s);
         },
         {77, 77, false}},
        {"copy-assignment within the capacity keeps the buffer",
         [] {
             tmstring8 s = Filled(80);
             s.CopyAssign(Filled(50));
             return ShapeOf(s);
         },
         {50, 80, false}},
        {"Reserve is exact",
         [] {
             tmstring8 s = Filled(5);
             s.Reserve(200);
             return ShapeOf(s);
         },
         {5, 200, false}},
        {"Reserve below the inline size stays inline",
         [] {
             tmstring8 s;
             s.Reserve(20);
             return ShapeOf(s);
         },
         {0, 36, true}},
        {"Reserve never shrinks",
         [] {
             tmstring8 s = Filled(90);
             s.Reserve(60);
             return ShapeOf(s);
         },
         {90, 90, false}},
        {"ClearReserve drops the text and takes exactly n",
         [] {
             tmstring8 s = Filled(300);
             s.ClearReserve(100);
             return ShapeOf(s);
         },
         {0, 100, false}},
        {"ClearReserve of a small n returns inline",
         [] {
             tmstring8 s = Filled(300);
             // 36 is exactly the inline capacity, so no heap buffer is kept.
             s.ClearReserve(36);
             return ShapeOf(s);
         },
         {0, 36, true}},
        {"Clear keeps the heap buffer",
         [] {
             tmstring8 s = Filled(300);
             s.Clear();
             return ShapeOf(s);
         },
         {0, 300, false}},
        {"Destroy returns to the inline buffer",
         [] {
             tmstring8 s = Filled(300);
             s.Destroy();
             return ShapeOf(s);
         },
         {0, 36, true}},
        {"16-bit InitReserve", [] { return ShapeOf(tmstring16::InitReserve(60)); }, {0, 60, false}},
        {"16-bit InitReserve of a small n is inline",
         [] { return ShapeOf(tmstring16::InitReserve(10)); },
         {0, 48, true}},
        {"16-bit AssignText reserves the whole count",
         [] {
             tmstring16 s;
             // The capacity follows the count 80 even though the text ends after three bytes at
             // the literal's zero.
             s.AssignText(80, "abc");
             return ShapeOf(s);
         },
         {3, 80, false}},
        {"16-bit string appended beyond the step takes exactly the need",
         [] {
             tmstring16 s;
             s.AppendString8(std::string(300, 'y'));
             return ShapeOf(s);
         },
         {300, 300, false}},
    };
    for (const Case& c : cases) {
        const Shape got = c.make();
        EXPECT_EQ(got.length, c.expected.length) << c.what;
        EXPECT_EQ(got.capacity, c.expected.capacity) << c.what;
        EXPECT_EQ(got.is_inline, c.expected.is_inline) << c.what;
    }
}

TEST(String, GrowthKeepsTheText) {
    tmstring8 s;
    std::string expected;
    // 1000 appends cross the inline limit and several heap growth steps, and each step must carry
    // the text over.
    for (int i = 0; i < 1000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        s.AppendChar(c);
        expected.push_back(c);
    }
    EXPECT_EQ(s.View(), expected);
    tmstring16 w = tmstring16::InitFromString8("0123456789");
    // Raising the capacity of a 10-unit inline string moves it to a 500-unit buffer without
    // changing the text.
    w.SetCapacity(500);
    EXPECT_TRUE(w.EqualsString8("0123456789"));
    EXPECT_EQ(w.Capacity(), 500u);
}

// The one narrowing of 16-bit text to bytes: each unit above 255 becomes '?', and it says what it lost: how
// many units, where the first was and which character it was (a surrogate pair as one code point).
TEST(String, NarrowingReplacesUnitsAbove255AndSaysWhatItLost) {
    struct Case {
        std::u16string_view units;
        std::string_view narrowed;
        uint64_t lost;
        uint64_t first_at;
        char32_t first;
    };
    const Case cases[] = {
        {u"abc", "abc", 0, 0, 0},
        {u"\u00fc", "\xfc", 0, 0, 0},
        {u"a\u0100b", "a?b", 1, 1, 0x100},
        {u"\u20ac", "?", 1, 0, 0x20ac},
        {u"\u0141\u00f3d\u017a",
         "?\xf3"
         "d?",
         2, 0, 0x141},
        {u"x\xd83d\xde00", "x??", 2, 1, 0x1f600},  // a pair: two units, one character
        {u"\xdcff", "?", 1, 0, 0xdcff},            // a lone surrogate is named as it is
        {u"", "", 0, 0, 0},
        {std::u16string_view(u"a\0b", 3), std::string_view("a\0b", 3), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.narrowed));
        EXPECT_EQ(tmstring8::InitFromString16(c.units).View(), c.narrowed);
        EXPECT_EQ(tmstring16::FromView(c.units).ToString8().View(), c.narrowed);
        // Filling to 100 puts the target on the heap, so the capacity check below shows
        // AssignNarrowed reuses that buffer.
        tmstring8 reused = tmstring8::InitFill(100, 'x');
        const tmstring8::narrowing lost = reused.AssignNarrowed(c.units);
        EXPECT_EQ(reused.View(), c.narrowed);
        EXPECT_EQ(reused.Capacity(), 100u) << "the buffer is kept";
        EXPECT_EQ(lost.lost, c.lost);
        EXPECT_EQ(lost.first_at, c.first_at);
        // first is a char32_t. A surrogate pair is reported as the one code point it forms, while
        // lost still counts both units.
        EXPECT_EQ(static_cast<uint32_t>(lost.first), static_cast<uint32_t>(c.first));
        reused.AssignString16(c.units);
        EXPECT_EQ(reused.View(), c.narrowed);
        // TryFromString16 gives a value only when no unit was replaced.
        const std::optional<tmstring8> exact = tmstring8::TryFromString16(c.units);
        ASSERT_EQ(exact.has_value(), c.lost == 0);
        if (exact) {
            EXPECT_EQ(exact->View(), c.narrowed);
        }
    }
}

TEST(String, CountedTextStopsAtZeroByte) {
    const char text[] = {'a', 'b', '\0', 'c', 'd'};
    // Both argument orders read at most the count and stop at the first zero byte.
    EXPECT_EQ(tmstring8::InitFromCountedText(5, text).View(), "ab");
    EXPECT_EQ(tmstring8::InitFromTextCount(text, 5).View(), "ab");
    EXPECT_EQ(tmstring8::InitFromCountedText(1, text).View(), "a");
    // A null text gives an empty string whatever the count.
    EXPECT_TRUE(tmstring8::InitFromCountedText(3, nullptr).IsEmpty());
    EXPECT_TRUE(tmstring8::InitFromCString(nullptr).IsEmpty());
    EXPECT_TRUE(tmstring16::InitFromCountedText(5, text).EqualsString8("ab"));
    EXPECT_TRUE(tmstring16::InitFromText(nullptr, 5).IsEmpty());
    EXPECT_TRUE(tmstring16::InitFromCString(nullptr).IsEmpty());
    const char16_t units[] = {u'x', u'\0', u'y'};
    EXPECT_EQ(tmstring16::InitFromUnits(3, units).View(), u"x");
    EXPECT_TRUE(tmstring16::InitFromUnits(3, nullptr).IsEmpty());

    tmstring8 s = tmstring8::InitFromCString("x");
    s.AppendText(5, text);
    EXPECT_EQ(s.View(), "xab");
    // Appending null text leaves the string unchanged.
    s.AppendText(5, nullptr);
    EXPECT_EQ(s.View(), "xab");
    s.AssignText(2, text + 3);
    EXPECT_EQ(s.View(), "cd");

    // Whole strings are appended with their zero bytes.
    const tmstring8 with_zero = tmstring8::FromView(std::string_view(text, 5));
    tmstring8 t;
    t.AppendString8(with_zero);
    EXPECT_EQ(t.Length(), 5u);
    // The 16-bit string takes 8-bit strings as counted text.
    EXPECT_TRUE(tmstring16::InitFromString8(with_zero).EqualsString8("ab"));
}

TEST(String, IsNumberAcceptsDigitsSignsDotsAndParentheses) {
    struct Case {
        std::string_view text;
        bool number;
    };
    // Only the character set is checked. "+." passes with no digit, while an exponent, a hex
    // prefix, a comma or a trailing space fails, and the empty text is not a number.
    const Case cases[] = {
        {"", false},    {"(1.5)", true}, {"1e5", false}, {"-42", true},  {"+.", true},
        {"12 ", false}, {"0x1", false},  {"7", true},    {"1,5", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tmstring8::FromView(c.text).IsNumber(), c.number) << c.text;
}

TEST(String, ReplaceAllNeverSearchesItsOwnReplacement) {
    struct Case {
        std::string_view text, needle, replacement, result;
    };
    // Scanning resumes after each inserted replacement, so "aaa" with a → ba gives bababa rather
    // than looping, and "aa" → "aaaa" stops after one pass. An empty needle changes nothing. Text
    // holding a zero byte is handled over its full length.
    const Case cases[] = {
        {"aaa", "a", "ba", "bababa"},
        {"abc", "", "x", "abc"},
        {"hello world", "o", "0", "hell0 w0rld"},
        {"abab", "ab", "", ""},
        {"xyz", "q", "r", "xyz"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"aa", "aa", "aaaa", "aaaa"},
        {std::string_view("a\0ba", 4), "b", "cc", std::string_view("a\0cca", 5)},
    };
    for (const Case& c : cases) {
        tmstring8 s = tmstring8::FromView(c.text);
        s.ReplaceAll(c.needle, c.replacement);
        EXPECT_EQ(s.View(), c.result) << c.text << " / " << c.needle;

        // The same cases run on tmstring16, with the needle and replacement also passed as 16-bit
        // strings.
        tmstring16 w = tmstring16::InitFromName(tmnametext(c.text.data(), c.text.size()));
        w.ReplaceAll(tmstring16::InitFromName(tmnametext(c.needle.data(), c.needle.size())),
                     tmstring16::InitFromName(tmnametext(c.replacement.data(), c.replacement.size())));
        EXPECT_TRUE(w.Equals(tmstring16::InitFromName(tmnametext(c.result.data(), c.result.size()))))
            << c.text;
    }
}

TEST(String, ReplaceAllGrowsLikeCutAndAppend) {
    // 30 chars inline; replacing the first char by 40 needs 70 > 36: max(70, 118) = 118.
    tmstring8 s = tmstring8::FromView(std::string(30, 'a'));
    s.ReplaceAll("a", std::string(40, 'b'));
    EXPECT_EQ(s.Length(), 30u * 40u);
    EXPECT_EQ(s.View(), std::string(1200, 'b'));
    EXPECT_FALSE(s.IsInline());
}

TEST(String, ReplaceAllWithItselfAsNeedle) {
    tmstring8 s = tmstring8::FromView("abc");
    // The needle is the string itself, so it must be read before the string is rewritten. The
    // whole text matches once and becomes "xy".
    s.ReplaceAll(s, "xy");
    EXPECT_EQ(s.View(), "xy");
    tmstring8 t = tmstring8::FromView("ab");
    // Here the replacement is the string itself. The result "aab" shows the original "ab" was
    // inserted, not text already changed.
    t.ReplaceAll("b", t);
    EXPECT_EQ(t.View(), "aab");
}

TEST(String, CompareGivesFirstByteDifferenceOrLengthOrder) {
    struct Case {
        std::string_view a, b;
        int result;
    };
    // The result is the difference of the first differing units taken as unsigned, so 0xE9 − 'a'
    // is positive. When one text is a prefix of the other, the result is −1 or 1 by length.
    const Case cases[] = {
        {"abc", "abd", -1},        {"abd", "abc", 1},     {"ab", "abc", -1},
        {"abc", "ab", 1},          {"abc", "abc", 0},     {"", "", 0},
        {"\xe9", "a", 0xe9 - 'a'}, {"a", "z", 'a' - 'z'}, {"", "a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmstring8::FromView(c.a).Compare(c.b), c.result) << c.a << " vs " << c.b;
    }
    // 16-bit units are compared the same way, giving 0x141 − 'A'.
    EXPECT_EQ(tmstring16::FromView(u"\u0141").Compare(u"A"), 0x141 - 'A');
}

TEST(String, SearchesFindFirstAndLastPositions) {
    const tmstring8 s = tmstring8::FromView("abcABCabc");
    struct Case {
        const char* what;
        uint64_t got, expected;
    };
    // Positions count from 0. An empty needle, a start past the end and a needle longer than the
    // text each give kTmNotFound. The NoCase forms fold only ASCII letters, so the cases pairing
    // 0xC9 with 0xE9 find nothing.
    const Case cases[] = {
        {"Find", s.Find("bc", 0), 1},
        {"Find from", s.Find("bc", 2), 7},
        {"Find from end", s.Find("bc", 8), kTmNotFound},
        {"Find from past end", s.Find("bc", 100), kTmNotFound},
        {"Find empty", s.Find("", 0), kTmNotFound},
        {"Find longer", s.Find("abcABCabcd", 0), kTmNotFound},
        {"FindName", s.FindName("BC", 0), 4},
        {"FindName empty", s.FindName("", 0), kTmNotFound},
        {"FindNameNoCase", s.FindNameNoCase("BC", 0), 1},
        {"FindNameNoCase from", s.FindNameNoCase("bc", 2), 4},
        {"FindNoCase", s.FindNoCase("CAB"), 2},
        {"FindNoCase empty", s.FindNoCase(""), kTmNotFound},
        {"FindChar", s.FindChar('c', 0), 2},
        {"FindChar from", s.FindChar('c', 3), 8},
        {"FindChar none", s.FindChar('z', 0), kTmNotFound},
        {"FindLast", s.FindLast("abc"), 6},
        {"FindLast empty", s.FindLast(""), kTmNotFound},
        {"FindLastChar", s.FindLastChar('A'), 3},
        {"FindLastChar none", s.FindLastChar('q'), kTmNotFound},
        {"16-bit Find", tmstring16::FromView(u"x\u00e9y\u00e9").Find(u"\u00e9", 2), 3},
        {"16-bit FindNameNoCase", tmstring16::FromView(u"Hello").FindNameNoCase("LLO", 0), 2},
        {"16-bit FindNameNoCase folds only ASCII", tmstring16::FromView(u"\u00c9").FindNameNoCase("\xe9", 0),
         kTmNotFound},
        {"TmFindNoCase on a view", TmFindNoCase("floor_TYPE_decal", "type_decal"), 6},
        {"TmFindNoCase from", TmFindNoCase(s.View(), "ABC", 1), 3},
        {"TmFindNoCase empty needle", TmFindNoCase("abc", ""), kTmNotFound},
        {"TmFindNoCase longer needle", TmFindNoCase("ab", "abc"), kTmNotFound},
        {"TmFindNoCase folds only ASCII", TmFindNoCase("\xc9", "\xe9"), kTmNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Each byte becomes the unit of its value, zero bytes and bytes above 127 included; what the units held
// before is gone.
TEST(String, WideningBytesGivesOneUnitPerByte) {
    tmstring16 units = tmstring16::FromView(u"stale text longer than the bytes");
    TmWidenBytes(std::string_view("a\0\xe9\xff", 4), units);
    EXPECT_EQ(units.View(), (std::u16string_view(u"a\0\u00e9\u00ff", 4)));
    TmWidenBytes("", units);
    EXPECT_TRUE(units.IsEmpty());
}

TEST(String, EqualityNeedsSameLengthAndUnits) {
    const tmstring8 s = tmstring8::FromView("abc");
    EXPECT_TRUE(s.Equals("abc"));
    EXPECT_FALSE(s.Equals("abC"));
    EXPECT_FALSE(s.Equals("ab"));
    EXPECT_TRUE(s == tmstring8::InitFromCString("abc"));
    EXPECT_TRUE(s.EqualsName("abc"));
    EXPECT_FALSE(s.EqualsName("abcd"));
    EXPECT_TRUE(s.EqualsString16(u"abc"));
    EXPECT_FALSE(s.EqualsString16(u"ab\u0163"));
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_TRUE(s.StartsWith("ab"));
    // A prefix longer than the text fails, and the empty prefix matches.
    EXPECT_FALSE(s.StartsWith("abcd"));
    // A name byte 0xE9 is the unit U+00E9, never the sign-extended U+FFE9.
    EXPECT_TRUE(tmstring16::FromView(u"\u00e9").EqualsName("\xe9"));
    EXPECT_FALSE(tmstring16::FromView(u"\uffe9").EqualsName("\xe9"));
    EXPECT_TRUE(tmstring16::FromView(u"\u00e9t\u00e9").EqualsString8("\xe9t\xe9"));
    EXPECT_TRUE(tmstring8::FromView("\xe9").EqualsString16(u"\u00e9"));
}

TEST(String, HashesEqualTheLiteralNameHash) {
    static constexpr tmhashname object("object");
    // The runtime hash of a string equals the compile-time hash of a name with the same bytes.
    EXPECT_EQ(tmstring8::FromView("object").Hash(), object.hash);
    EXPECT_EQ(tmstring16::InitFromName(object).Hash(), 0x26d45b846b0825ceull);
    // The empty string hashes to a fixed nonzero constant rather than 0.
    EXPECT_EQ(tmstring8().Hash(), 0xaf63bd4c8601b7dfull);
    EXPECT_EQ(tmstring8::FromView("top_level").Hash(), "top_level"_tmhash);
    EXPECT_EQ(tmstring8::FromView("\xe9").Hash(), "\xe9"_tmhash);
    EXPECT_EQ(tmstring16::FromView(u"\u00e9").Hash(), "\xe9"_tmhash);
    // The expectations fit hashing the low byte of each 16-bit unit: 0x141 has low byte 0x41, so
    // it hashes like "A".
    EXPECT_EQ(tmstring16::FromView(u"\u0141").Hash(), "A"_tmhash);
    // A long heap string hashes like its text.
    const std::string long_text(500, 'q');
    EXPECT_EQ(tmstring8::FromView(long_text).Hash(), TmHash(long_text));
}

TEST(String, SubstringsClampToTheText) {
    const tmstring8 s = tmstring8::FromView("abcdef");
    struct Case {
        const char* what;
        tmstring8 got;
        std::string_view expected;
    };
    // Left, Right and Tail clamp their counts. Mid takes first and last positions inclusively, so
    // Mid(1, 3) is "bcd" and Mid(3, 2) is empty. Substring takes a start and a count, and Tail(n)
    // drops the first n units.
    const Case cases[] = {
        {"Left", s.Left(3), "abc"},
        {"Left long", s.Left(10), "abcdef"},
        {"Left 0", s.Left(0), ""},
        {"Right", s.Right(2), "ef"},
        {"Right long", s.Right(10), "abcdef"},
        {"Mid", s.Mid(1, 3), "bcd"},
        {"Mid one", s.Mid(2, 2), "c"},
        {"Mid clamps last", s.Mid(4, 100), "ef"},
        {"Mid clamps huge last", s.Mid(0, kTmNotFound), "abcdef"},
        {"Mid past end", s.Mid(6, 7), ""},
        {"Mid reversed", s.Mid(3, 2), ""},
        {"Substring", s.Substring(2, 2), "cd"},
        {"Substring clamps", s.Substring(4, 10), "ef"},
        {"Substring huge count", s.Substring(1, kTmNotFound), "bcdef"},
        {"Substring past end", s.Substring(6, 1), ""},
        {"Substring of 0", s.Substring(1, 0), ""},
        {"Tail", s.Tail(2), "cdef"},
        {"Tail at end", s.Tail(6), ""},
        {"Tail past end", s.Tail(60), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got.View(), c.expected) << c.what;

    // Substrings are counted text: they end at a zero byte.
    const tmstring8 with_zero = tmstring8::FromView(std::string_view("ab\0cd", 5));
    // Left(5) would cover all five bytes but ends at the zero at position 2; Tail(3) starts just
    // after it.
    EXPECT_EQ(with_zero.Left(5).View(), "ab");
    EXPECT_EQ(with_zero.Tail(3).View(), "cd");

    const tmstring16 w = tmstring16::FromView(u"abcdef");
    EXPECT_EQ(w.Right(2).View(), u"ef");
    EXPECT_EQ(w.Substring(1, 3).View(), u"bcd");
    EXPECT_EQ(w.Tail(4).View(), u"ef");
    EXPECT_TRUE(w.Tail(7).IsEmpty());
}

TEST(String, SubstringOfHeapTextIsSizedExactly) {
    const tmstring8 s = Filled(500);
    // A substring is allocated to its own length, not to the source's 500.
    const tmstring8 part = s.Substring(10, 200);
    EXPECT_EQ(part.Length(), 200u);
    EXPECT_EQ(part.Capacity(), 200u);
}

TEST(String, MoveAssignCoversAllFourStorageCases) {
    struct Case {
        const char* what;
        uint64_t destination_length, source_length;
        bool swapped;  // heap/heap: the source ends with the destination's former text
    };
    // Only heap-to-heap swaps buffers; in the other cases the source ends empty and inline. The
    // destination ends inline only when both strings were inline. An inline destination takes a
    // heap source's buffer pointer, and a heap destination keeps its own buffer for an inline
    // source.
    const Case cases[] = {
        {"inline <- inline", 5, 7, false},
        {"inline <- heap", 5, 70, false},
        {"heap <- inline", 50, 7, false},
        {"heap <- heap", 50, 70, true},
    };
    for (const Case& c : cases) {
        tmstring8 destination = tmstring8::InitFill(c.destination_length, 'd');
        tmstring8 source = tmstring8::InitFill(c.source_length, 's');
        const bool destination_was_inline = destination.IsInline();
        const char* source_heap = source.IsInline() ? nullptr : source.Data();
        destination.MoveAssign(source);
        EXPECT_EQ(destination.View(), std::string(c.source_length, 's')) << c.what;
        if (source_heap && destination_was_inline) {
            EXPECT_EQ(destination.Data(), source_heap) << c.what;  // the buffer was taken, not copied
        }
        if (c.swapped) {
            EXPECT_EQ(source.View(), std::string(c.destination_length, 'd')) << c.what;
        } else {
            EXPECT_TRUE(source.IsEmpty()) << c.what;
            EXPECT_TRUE(source.IsInline()) << c.what;
        }
        EXPECT_EQ(destination.IsInline(), destination_was_inline && !source_heap) << c.what;
    }
    tmstring8 self = Filled(50);
    // Moving a string into itself must leave its text as it was.
    self.MoveAssign(self);
    EXPECT_EQ(self.Length(), 50u);

    tmstring16 a = tmstring16::InitFromString8(std::string(60, 'a'));
    tmstring16 b = tmstring16::InitFromString8(std::string(70, 'b'));
    // The 16-bit move operator follows the same rule: both are heap strings, so b ends holding a's
    // 60 units.
    a = std::move(b);
    EXPECT_EQ(a.Length(), 70u);
    EXPECT_EQ(b.Length(), 60u);  // NOLINT(bugprone-use-after-move): heap/heap swaps
}

TEST(String, MoveConstructionRepointsInlineText) {
    tmstring8 inline_source = tmstring8::FromView("short");
    const tmstring8 moved(std::move(inline_source));
    EXPECT_TRUE(moved.IsInline());
    // Inline text lives inside the object, so after the move Data must point into moved's own
    // bytes, not into inline_source.
    EXPECT_GE(moved.Data(), reinterpret_cast<const char*>(&moved));
    EXPECT_LT(moved.Data(), reinterpret_cast<const char*>(&moved + 1));
    EXPECT_EQ(moved.View(), "short");
    EXPECT_TRUE(inline_source.IsEmpty());  // NOLINT(bugprone-use-after-move)

    tmstring8 heap_source = Filled(100);
    const char* buffer = heap_source.Data();
    const tmstring8 took(std::move(heap_source));
    // A heap buffer changes owner without copying, keeping its capacity; the source drops back to
    // its empty inline state.
    EXPECT_EQ(took.Data(), buffer);
    EXPECT_EQ(took.Capacity(), 100u);
    EXPECT_TRUE(heap_source.IsInline());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(heap_source.IsEmpty());
}

TEST(String, AppendingItselfSurvivesTheMoveToTheHeap) {
    tmstring8 s = Filled(30);
    // 30 + 30 exceeds the 36 inline bytes, so the append moves to the heap while its argument is
    // the old inline text. That text must be read before the inline buffer is reused.
    s.AppendString8(s);
    EXPECT_EQ(s.View(), std::string(60, 'x'));
    // The view points into s's own buffer.
    s.AppendString8(s.View().substr(10, 20));
    EXPECT_EQ(s.Length(), 80u);
    tmstring16 w = tmstring16::InitFromString8(std::string(40, 'w'));
    // 40 + 40 units exceed the 48-unit inline limit, which gives the same aliasing on the 16-bit
    // side.
    w.AppendString16(w);
    EXPECT_TRUE(w.EqualsString8(std::string(80, 'w')));
}

TEST(String, ConstructionAndConcatenationForms) {
    struct Case {
        const char* what;
        tmstring8 got;
        std::string_view expected;
    };
    const tmstring8 base = tmstring8::FromView("ab");
    // A name argument ends at its first zero byte, so "a\0b" contributes only "a". In the 16-bit
    // cases, ToString8 narrows units above 255 to '?'.
    const Case cases[] = {
        {"InitFill", tmstring8::InitFill(3, 'z'), "zzz"},
        {"InitFill 0", tmstring8::InitFill(0, 'z'), ""},
        {"InitFromCString", tmstring8::InitFromCString("hello"), "hello"},
        {"InitConcatNames", tmstring8::InitConcatNames("ab", "cd"), "abcd"},
        {"InitConcatNames stops at zero", tmstring8::InitConcatNames("a\0b", "c"), "ac"},
        {"InitCharConcat", tmstring8::InitCharConcat('_', base), "_ab"},
        {"ConcatString8", base.ConcatString8("cd"), "abcd"},
        {"ConcatName", base.ConcatName(tmhashname(".wad")), "ab.wad"},
        {"ConcatChar", base.ConcatChar('!'), "ab!"},
        {"16-bit narrowed", tmstring16::InitConcat8And16("x", u"\u0100y").ToString8(), "x?y"},
        {"16-bit name and text", tmstring16::InitConcatNameAnd16("n:", u"v").ToString8(), "n:v"},
        {"16-bit from CString", tmstring16::InitFromCString("\xe9t\xe9").ToString8(), "\xe9t\xe9"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got.View(), c.expected) << c.what;

    tmstring8 assigned;
    assigned.AssignName("name");
    EXPECT_EQ(assigned.View(), "name");
    tmstring16 w;
    w.AppendName("ab");
    w.AppendChar(u'\u0100');
    w.AppendString8("cd");
    w.AppendText(2, "efg");
    EXPECT_EQ(w.View(), u"ab\u0100cdef");
    w.AssignString8("x");
    EXPECT_EQ(w.View(), u"x");
    tmstring16 copy;
    // ToString16 and ToString8 copy into an out parameter, which then compares equal to the
    // source.
    tmstring16::ToString16(w, copy);
    EXPECT_TRUE(copy == w);
    tmstring8 copy8;
    tmstring8::ToString8(base, copy8);
    EXPECT_TRUE(copy8 == base);
}

TEST(String, EditingInPlace) {
    tmstring8 s = tmstring8::FromView("Hello, World \xc9!");
    s.ToLowerAscii();
    EXPECT_EQ(s.View(), "hello, world \xc9!");  // only A-Z fold
    s.ToUpperAscii();
    EXPECT_EQ(s.View(), "HELLO, WORLD \xc9!");
    // Truncating beyond the 15-byte length changes nothing, while DropLast beyond the length
    // empties the string.
    s.Truncate(100);
    EXPECT_EQ(s.Length(), 15u);
    s.Truncate(5);
    EXPECT_EQ(s.View(), "HELLO");
    s.DropLast(2);
    EXPECT_EQ(s.View(), "HEL");
    s.DropLast(10);
    EXPECT_TRUE(s.IsEmpty());
    s.AppendChar('a');
    // Copy-assigning a string to itself keeps its text.
    s.CopyAssign(s);
    EXPECT_EQ(s.View(), "a");
}

TEST(String, CopyAssignmentFromOwnTextIsSafe) {
    tmstring8 s = tmstring8::FromView("0123456789");
    // The source lies inside s's own buffer and overlaps the destination. The result "3456" shows
    // every byte was read before it was overwritten.
    s.AssignText(4, s.Data() + 3);
    EXPECT_EQ(s.View(), "3456");
}

// Names of this system are UTF-8: any 16-bit text of characters goes there and back, the bytes of a name
// that is not UTF-8 (escapes 0xDC80..0xDCFF) too, and two texts never give one exact form: a text that has
// none (a lone surrogate that is no escape, escapes whose bytes make a character) is told as inexact.
TEST(String, Utf8FormOfNamesRoundTrips) {
    struct Case {
        std::u16string units;
        std::string bytes;
        tmutf8_form form;
    };
    // The 200-unit case goes beyond inline storage, so the heap path of each conversion is also
    // covered.
    const Case kCases[] = {
        {u"plain.tap", "plain.tap", tmutf8_form::kText},
        {u"z\u00fcrich", "z\xc3\xbcrich", tmutf8_form::kText},
        {u"\u6210\u7530.tap", "\xe6\x88\x90\xe7\x94\xb0.tap", tmutf8_form::kText},
        {u"\xd83d\xde00", "\xf0\x9f\x98\x80", tmutf8_form::kText},
        {u"a\xdcfc", "a\xfc", tmutf8_form::kBytes},  // a byte of a name that is not UTF-8
        {u"\xdced\xdcb0\xdc80", "\xed\xb0\x80", tmutf8_form::kBytes},
        {u"", "", tmutf8_form::kText},
        {std::u16string(200, u'\xdcfc'), std::string(200, '\xfc'), tmutf8_form::kBytes},  // beyond inline
        {u"\xdc00", "\xef\xbf\xbd", tmutf8_form::kInexact},  // not the bytes of the escapes above
        {u"\xdcc3\xdca9", "\xc3\xa9", tmutf8_form::kInexact},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(tmstring8::InitUtf8(c.units).View(), c.bytes);
        tmstring8 assigned = tmstring8::InitFromCString("old");
        EXPECT_EQ(assigned.AssignUtf8(c.units), c.form);
        EXPECT_EQ(assigned.View(), c.bytes);
        EXPECT_EQ(tmfilename::FromView(c.units).ToUtf8().View(), c.bytes);
        // Inexact output does not read back to the same units, so the reverse conversions are
        // checked only for the other forms.
        if (c.form == tmutf8_form::kInexact) continue;
        EXPECT_EQ(tmstring16::InitFromUtf8(c.bytes).View(), c.units);
        EXPECT_EQ(tmfilename::InitFromUtf8(c.bytes).View(), c.units);
    }
    // Two different characters must give different bytes.
    EXPECT_NE(tmstring8::InitUtf8(u"\u6210").View(), tmstring8::InitUtf8(u"\u7530").View());
}

// A name stored in a file read back one unit per byte keeps the byte form where it fits, and is UTF-8
// where that would turn characters into "?"; InitFromStoredName reads either back, and different bytes
// never give one name.
TEST(String, StoredNameIsBytesWhereTheyFitAndUtf8Else) {
    struct Case {
        std::u16string_view name;
        std::string_view stored;
    };
    // The cases fit this read-back rule: UTF-8 is used only where it yields a unit above 255, and
    // otherwise each byte becomes one unit. Because the units stay at or below 255, "\xc3\xa9"
    // reads back as two units, as InitStoredName stored them.
    const Case kCases[] = {
        {u"lszh", "lszh"},
        {u"caf\u00e9.ttx", "caf\xe9.ttx"},
        {u"\u6210.ttx", "\xe6\x88\x90.ttx"},
        {u"\u00c3\u00a9", "\xc3\xa9"},  // bytes that are UTF-8 of a Latin-1 character are kept as bytes
        {u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
        {std::u16string_view(u"a\0b", 3), std::string_view("a\0b", 3)},
        {u"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.stored));
        EXPECT_EQ(tmstring8::InitStoredName(c.name).View(), c.stored);
        EXPECT_EQ(tmstring16::InitFromStoredName(c.stored).View(), c.name);
    }
    // An incomplete multi-byte sequence is read back one unit per byte.
    EXPECT_EQ(tmstring16::InitFromStoredName("\xe6\x88").View(), std::u16string_view(u"\u00e6\u0088"));
    EXPECT_NE(tmstring8::InitStoredName(u"\u6210.ttx").View(),
              tmstring8::InitStoredName(u"\u7530.ttx").View());
}

// How far a misspelt name is from a known one: one edit for a letter inserted, removed, replaced or two
// neighbours swapped, letter case aside. A swap counts once, but no part of the text is edited twice
// ("ca" to "abc" takes 3, where a swap and an insertion into it would take 2).
TEST(String, EditDistanceCountsInsertionsRemovalsReplacementsAndSwaps) {
    struct Case {
        std::string_view a;
        std::string_view b;
        uint64_t distance;
    };
    // Each pair is checked in both orders, so the distance must be symmetric. "smooth_lines" needs
    // 10 insertions to reach the longer name, one for each extra byte.
    const Case kCases[] = {
        {"output_folder", "output_folder", 0},
        {"Output_Folder", "output_folder", 0},
        {"output_fodler", "output_folder", 1},
        {"outputfolder", "output_folder", 1},
        {"--convert_all", "--convert-all", 1},
        {"kitten", "sitting", 3},
        {"", "abc", 3},
        {"abc", "", 3},
        {"ab", "ba", 1},
        {"ca", "abc", 3},
        {"smooth_lines", "smooth_lines_and_areas", 10},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(TmEditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(TmEditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

// The nearest name is offered only where it is a likely misspelling: at most a third of the text's length
// away (one letter is never near: any other is one edit from it); of names equally near, the first.
TEST(String, NearestNameIsOnlyALikelyMisspelling) {
    const std::string_view keys[] = {"input_folder", "intermediate_folder", "output_folder",
                                     "airports_filter_setting"};
    struct Case {
        std::string_view text;
        std::string_view nearest;
    };
    // The bound depends on the text's length: for "-x", a third of 2 is below one edit, so "-h" is
    // not offered.
    const Case kCases[] = {
        {"output_fodler", "output_folder"},
        {"inptu_folder", "input_folder"},
        {"OUTPUT_FOLDER", "output_folder"},
        {"airport_filter_settings", "airports_filter_setting"},
        {"intermediate", ""},  // 7 edits from its key: a third of 12 is 4
        {"platform", ""},
        {"", ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(TmNearestName(c.text, keys), c.nearest) << c.text;
    const std::string_view ties[] = {"abcx", "abcy"};
    // Both keys are one edit from "abcz", and the first in the array wins.
    EXPECT_EQ(TmNearestName("abcz", ties), "abcx");
    const std::string_view options[] = {"--convert-all", "--version", "-h", "--help"};
    EXPECT_EQ(TmNearestName("--convert_all", options), "--convert-all");
    EXPECT_EQ(TmNearestName("--verison", options), "--version");
    EXPECT_EQ(TmNearestName("-x", options), "");
    // An empty key list gives an empty result.
    EXPECT_EQ(TmNearestName("abc", {}), "");
}

TEST(String, CountIsSaidInTheSingularWhereItIsOne) {
    // Only a count of 1 takes the singular form; 0 takes the plural.
    EXPECT_EQ(TmCounted(0, "airport", "airports").View(), "0 airports");
    EXPECT_EQ(TmCounted(1, "airport", "airports").View(), "1 airport");
    EXPECT_EQ(TmCounted(2, "ended run's commit", "ended runs' commits").View(), "2 ended runs' commits");
}

}  // namespace
