/*
 * Tests the reflection primitives: type descriptors for numbers, vectors, matrices and strings,
 * their binary payloads through TmWriteValue and TmReadValue, their text form through
 * TmAppendValue and tmprimitive<T>::ReadText, and the helpers SplitValueTokens, TmParseBool and
 * TmReadBinaryPoints. The helpers at the top turn a value into bytes or text and back, so each
 * test compares plain std::vector or std::string results with literals. Tests share no state; each
 * builds its own buffers, and the last two pin the byte buffer's growth rule.
 */
#include "reflection/tmprimitives.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace tmprimitives_test {

namespace {

// Writes one value into a fresh buffer, so the result holds only that value's payload and Size()
// is its encoded length.
template <class T>
tmbytes BinaryOf(const T& value) {
    tmbytes out;
    TmWriteValue(out, value);
    return out;
}
// Produces the text form in a tmstring16, then narrows it to std::string so tests can compare it
// with plain literals.
template <class T>
std::string TextOf(const T& value) {
    tmstring16 out;
    TmAppendValue(out, value);
    return std::string(out.ToString8().View());
}
template <class T>
T FromText(const char* text) {
    // Starts from T{}; for quaternion_float64 that is the identity, so any zeros seen after
    // reading were written by ReadText itself.
    T value{};
    tmprimitive<T>::ReadText(tmstring16::InitFromCString(text), value);  // the value, whatever the oddity
    return value;
}
// Readers take a span, so this views the buffer's bytes in place rather than copying them.
std::span<const uint8_t> Span(const tmbytes& bytes) {
    return {bytes.data, bytes.Size()};
}
std::vector<uint8_t> Vec(const tmbytes& bytes) {
    return {bytes.begin(), bytes.end()};
}
// Builds a payload from literal bytes, used to feed readers truncated or odd input.
tmbytes Bytes(std::initializer_list<uint8_t> values) {
    tmbytes out;
    for (uint8_t v : values) out.Add(v);
    return out;
}

// One expected row per descriptor; size is a lower bound on the instance size, not an exact value.
struct DescCase {
    const tmtype_desc* desc;
    const char* name;
    uint64_t id;
    uint64_t size;
};

TEST(Primitives, DescriptorsCarryTheFixedNamesIdsAndSizes) {
    const DescCase kCases[] = {
        {tmtype_desc::Get<int8>(), "int8", 0xc324212624272126, 1},
        {tmtype_desc::Get<uint8>(), "uint8", 0x020202020256769e, 1},
        {tmtype_desc::Get<uint16>(), "uint16", 0xc231609164af169e, 2},
        {tmtype_desc::Get<int32>(), "int32", 0xc34634723ed123a2, 4},
        {tmtype_desc::Get<uint32>(), "uint32", 0xc23e709884af8c9e, 4},
        {tmtype_desc::Get<int64>(), "int64", 0x9fde9219ac209add, 8},
        {tmtype_desc::Get<uint64>(), "uint64", 0xf382702ad28e62bc, 8},
        {tmtype_desc::Get<float32>(), "float32", 0xb8eaac75a0647f08, 4},
        {tmtype_desc::Get<float64>(), "float64", 0xb82349a9e5cba34f, 8},
        {tmtype_desc::Get<bool>(), "bool", 0xc101010101010101, 1},
        {tmtype_desc::Get<vector2_float32>(), "vector2_float32", 0x8a8e9f739a901835, 8},
        {tmtype_desc::Get<vector3_float32>(), "vector3_float32", 0xa343cd24ade23425, 12},
        {tmtype_desc::Get<vector4_float32>(), "vector4_float32", 0x64457f37658e3789, 16},
        {tmtype_desc::Get<vector2_float64>(), "vector2_float64", 0xba736781080a9c0f, 16},
        {tmtype_desc::Get<vector3_float64>(), "vector3_float64", 0xa343a2d3a4c23425, 24},
        {tmtype_desc::Get<matrix4_float64>(), "matrix4_float64", 0x39890127a0ef821a, 128},
        {tmtype_desc::Get<quaternion_float64>(), "quaternion_float64", 0xbaaff7597da4879a, 32},
        {tmtype_desc::Get<string8>(), "string8", 0xa428768cbd736e62, sizeof(tmstring16)},
        {tmtype_desc::Get<string8u>(), "string8u", 0xbdd1ac684b2ddb9d, sizeof(tmstring8)},
        {tmtype_desc::Get<stringt8c<3>>(), "stringt8c", 0x75277b826c6bf674, 3},
        {tmtype_desc::Get<stringt8c<4>>(), "stringt8c", 0x75277b826c6bf674, 4},
        {tmtype_desc::Get<stringt8c<5>>(), "stringt8c", 0x75277b826c6bf674, 5},
        {tmtype_desc::Get<stringt8c<7>>(), "stringt8c", 0x75277b826c6bf674, 7},
        {tmtype_desc::Get<stringt8c<8>>(), "stringt8c", 0x75277b826c6bf674, 8},
        {tmtype_desc::Get<stringt8c<9>>(), "stringt8c", 0x75277b826c6bf674, 9},
        {tmtype_desc::Get<stringt8c<13>>(), "stringt8c", 0x75277b826c6bf674, 13},
        {tmtype_desc::Get<stringt8c<17>>(), "stringt8c", 0x75277b826c6bf674, 17},
        {tmtype_desc::Get<stringt8c<33>>(), "stringt8c", 0x75277b826c6bf674, 33},
        {tmtype_desc::Get<stringt16c>(), "stringt16c", 0x45d60b524be05215, 65},
    };
    // Pins the row count so a dropped row fails the build instead of silently testing less.
    static_assert(std::size(kCases) == 29);
    for (const DescCase& c : kCases) {
        EXPECT_EQ(c.desc->name.View(), c.name);
        EXPECT_EQ(c.desc->id, c.id) << c.name;
        // Compared with EXPECT_LE, so a descriptor may report a larger instance; the string rows
        // use sizeof of the in-memory string object, not the payload length.
        EXPECT_LE(c.size, c.desc->InstanceSize()) << c.name;
        EXPECT_EQ(c.desc->MemberCount(), 0u) << c.name;
        // The stored name hash must match TmHash of the same name, so lookups by hash and by name
        // agree.
        EXPECT_EQ(c.desc->name.hash, TmHash(c.name)) << c.name;
    }
    // The nine capacities are nine descriptors sharing one name and id.
    EXPECT_NE(tmtype_desc::Get<stringt8c<9>>(), tmtype_desc::Get<stringt8c<17>>());
    // The test requires float64 and double to resolve to the very same descriptor pointer.
    EXPECT_EQ(tmtype_desc::Get<float64>(), tmtype_desc::Get<double>());
}

// Creates an instance through the descriptor, copies the value out, then destroys the instance, so
// the returned copy does not depend on it.
template <class T>
T CreatedDefault() {
    const tmtype_desc* desc = tmtype_desc::Get<T>();
    void* instance = desc->Create(nullptr);
    EXPECT_NE(instance, nullptr);
    T value = *static_cast<T*>(instance);
    desc->DestroyInstance(instance);
    return value;
}

TEST(Primitives, CreateGivesTheDefaultValues) {
    EXPECT_EQ(CreatedDefault<int32>(), 0);
    EXPECT_EQ(CreatedDefault<float64>(), 0.0);
    EXPECT_EQ(CreatedDefault<bool>(), false);
    EXPECT_EQ(CreatedDefault<vector3_float64>(), (vector3_float64{0, 0, 0}));
    EXPECT_EQ(CreatedDefault<quaternion_float64>(), (quaternion_float64{1, 0, 0, 0}));
    EXPECT_TRUE(CreatedDefault<string8>().IsEmpty());
    EXPECT_TRUE(CreatedDefault<stringt8c<17>>().IsEmpty());
    const matrix4_float64 m = CreatedDefault<matrix4_float64>();
    // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of a 4 by 4 array, so the default is
    // the identity matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
}

TEST(Primitives, FixedWidthValuesAreLittleEndianAtTheirWidth) {
    EXPECT_EQ(Vec(BinaryOf<int8>(-2)), (std::vector<uint8_t>{0xfe}));
    EXPECT_EQ(Vec(BinaryOf<uint16>(0x1234)), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(Vec(BinaryOf<int32>(-1)), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(Vec(BinaryOf<uint64>(0x0102030405060708)), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Vec(BinaryOf(true)), (std::vector<uint8_t>{1}));
    // 1.0f has the bit pattern 0x3f800000, which little-endian order writes as 00 00 80 3f.
    EXPECT_EQ(Vec(BinaryOf<float32>(1.0f)), (std::vector<uint8_t>{0, 0, 0x80, 0x3f}));
    struct Case {
        const char* type;
        uint64_t size;
    };
    const Case kSizes[] = {
        {"vector2_float32", BinaryOf(vector2_float32{}).Size()},
        {"vector3_float32", BinaryOf(vector3_float32{}).Size()},
        {"vector4_float32", BinaryOf(vector4_float32{}).Size()},
        {"vector2_float64", BinaryOf(vector2_float64{}).Size()},
        {"vector3_float64", BinaryOf(vector3_float64{}).Size()},
        {"quaternion_float64", BinaryOf(quaternion_float64{}).Size()},
        {"matrix4_float64", BinaryOf(matrix4_float64{}).Size()},
    };
    // Each size is component count times width: vector3_float32 is 3 × 4 = 12, quaternion_float64
    // is 4 × 8 = 32, matrix4_float64 is 16 × 8 = 128.
    const uint64_t kExpected[] = {8, 12, 16, 16, 24, 32, 128};
    for (size_t i = 0; i < std::size(kSizes); ++i) EXPECT_EQ(kSizes[i].size, kExpected[i]) << kSizes[i].type;
}

TEST(Primitives, StringPayloadIsLengthWordBytesAndPaddingToEight) {
    struct Case {
        const char* text;
        uint64_t payload;
    };
    // An 8-byte length word plus the characters, rounded up to a multiple of 8: "" gives 8,
    // "abcde" gives 8 + 5 = 13, rounded to 16, and "abcdefghi" gives 17, rounded to 24.
    const Case kCases[] = {{"", 8}, {"abcde", 16}, {"abcdefgh", 16}, {"abcdefghi", 24}};
    for (const Case& c : kCases) {
        EXPECT_EQ(BinaryOf(tmstring8::InitFromCString(c.text)).Size(), c.payload) << c.text;
        EXPECT_EQ(BinaryOf(tmstring16::InitFromCString(c.text)).Size(), c.payload) << c.text;
        EXPECT_EQ(BinaryOf(stringt8c<33>::From(c.text)).Size(), c.payload) << c.text;
        EXPECT_EQ(BinaryOf(stringt16c::From(tmstring16::InitFromCString(c.text).View())).Size(), c.payload)
            << c.text;
    }
    EXPECT_EQ(Vec(BinaryOf(tmstring8::InitFromCString("abcde"))),
              (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
}

TEST(Primitives, String8StoresUnitsAbove255AsQuestionMarkButItsTextKeepsThem) {
    tmstring16 value = tmstring16::InitFromCString("a");
    // One unit is above 255 and the other is not, so the stored form shows which units survive the
    // one-byte payload.
    value.AppendChar(u'\u0142');
    value.AppendChar(u'\u00e9');
    const tmbytes stored = BinaryOf(value);
    tmstring16 read;
    // Three units take 8 + 3 = 11 bytes, padded to 16; U+0142 comes back as '?' while U+00E9 fits
    // in a byte and survives.
    EXPECT_EQ(TmReadValue(Span(stored), read), 16u);
    EXPECT_EQ(read.View(), std::u16string_view(u"a?\u00e9"));
    tmstring16 text;
    TmAppendValue(text, value);
    EXPECT_EQ(text.View(), value.View());
}

TEST(Primitives, String8uWithZeroByteIsWrittenWholeAndReadUpToTheZero) {
    tmstring8 value = tmstring8::FromView(std::string_view("ab\0cd", 5));
    const tmbytes stored = BinaryOf(value);
    // The zero byte does not end the write: 8 + 5 = 13 bytes, padded to 16, and stored[11] is the
    // fourth character, 'c'.
    EXPECT_EQ(stored.Size(), 16u);
    EXPECT_EQ(stored[11], 'c');
    tmstring8 read = tmstring8::InitFromCString("old");
    TmReadValue(Span(stored), read);
    // Reading stops at the zero byte and replaces the old contents entirely rather than
    // overwriting only a prefix.
    EXPECT_EQ(read.View(), "ab");
}

TEST(Primitives, ReadersNeverReadPastThePayload) {
    // A float64 payload of 4 bytes leaves the value as it was.
    double d = 7.0;
    // A float64 needs 8 bytes, so a 4-byte payload consumes nothing and leaves d unchanged.
    EXPECT_EQ(TmReadValue(Span(Bytes({0, 0, 0, 0})), d), 0u);
    EXPECT_EQ(d, 7.0);
    // A string whose stored length exceeds the bytes present takes only those bytes.
    tmstring8 s;
    // The length word says 200, but only two characters follow; the reader takes "xy" and reports
    // all 10 bytes as consumed.
    EXPECT_EQ(TmReadValue(Span(Bytes({200, 0, 0, 0, 0, 0, 0, 0, 'x', 'y'})), s), 10u);
    EXPECT_EQ(s.View(), "xy");
    // A huge length word is no problem either.
    tmstring16 w;
    TmReadValue(Span(Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'q'})), w);
    EXPECT_EQ(w.View(), std::u16string_view(u"q"));
    // Fewer than 8 bytes hold no length word: nothing is read.
    s = tmstring8::InitFromCString("kept");
    EXPECT_EQ(TmReadValue(Span(Bytes({1, 0, 0})), s), 0u);
    EXPECT_EQ(s.View(), "kept");
}

TEST(Primitives, BoolReadsAnyNonZeroByteAsTrue) {
    bool b = false;
    // A byte of 2 is not a canonical bool, yet it still reads as true.
    TmReadValue(Span(Bytes({2})), b);
    EXPECT_TRUE(b);
    TmReadValue(Span(Bytes({0})), b);
    EXPECT_FALSE(b);
}

TEST(Primitives, Float32OfOneTenthIsWrittenWidenedAndReadBackBitExact) {
    const float tenth = 0.1f;
    // 0.1f widened to double is 0.1000000014901161..., printed with 15 significant digits; parsing
    // that back rounds to the same float bits.
    EXPECT_EQ(TextOf(tenth), "0.100000001490116");
    const float read = FromText<float32>("0.100000001490116");
    EXPECT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(tenth));
    EXPECT_EQ(TextOf(2.5), "2.5");
    // Components are separated by single spaces, and whole values print without a decimal point or
    // trailing zeros.
    EXPECT_EQ(TextOf(vector3_float32{1, 2.5f, -3}), "1 2.5 -3");
    EXPECT_EQ(TextOf(quaternion_float64{}), "1 0 0 0");
}

TEST(Primitives, IntegerTextsKeepTheLowBits) {
    // Only the low bits are kept: 300 − 256 = 44, −1 becomes 255 in eight bits, and 65537 = 65536
    // + 1 leaves 1 in sixteen bits.
    EXPECT_EQ(FromText<int8>("300"), 44);
    EXPECT_EQ(FromText<uint8>("-1"), 255);
    EXPECT_EQ(FromText<uint32>("-1"), 0xffffffffu);
    EXPECT_EQ(FromText<int32>("-7"), -7);
    EXPECT_EQ(FromText<uint16>("65537"), 1);
    // Text that is not a number reads as 0.
    EXPECT_EQ(FromText<int32>("abc"), 0);
    EXPECT_EQ(TextOf<int32>(-42), "-42");
    EXPECT_EQ(TextOf<uint64>(18446744073709551615ull), "18446744073709551615");
}

TEST(Primitives, BoolTextIsTrueOnlyForTheWordTrueInAnyCase) {
    struct Case {
        const char16_t* text;
        bool value;
    };
    // True exactly when the text starts with "true" in any case: "trueish" counts, but " true"
    // fails on its leading space, and "1" and "yes" are false.
    const Case kCases[] = {{u"true", true}, {u"True", true},  {u"TRUE", true}, {u"trueish", true},
                           {u"1", false},   {u"yes", false},  {u"tru", false}, {u" true", false},
                           {u"", false},    {u"false", false}};
    for (const Case& c : kCases) {
        EXPECT_EQ(TmParseBool(c.text), c.value) << tmstring8::InitFromString16(c.text).View();
    }
    EXPECT_EQ(TextOf(true), "true");
    EXPECT_EQ(TextOf(false), "false");
}

TEST(Primitives, MissingOrUnreadableVectorComponentsAreZero) {
    EXPECT_EQ(FromText<vector3_float32>("1 2"), (vector3_float32{1, 2, 0}));
    // Parsing stops at the first unreadable token, so the readable 3 after "x" is dropped and
    // stays 0.
    EXPECT_EQ(FromText<vector3_float32>("1 x 3"), (vector3_float32{1, 0, 0}));
    EXPECT_EQ(FromText<vector3_float64>("1 2"), (vector3_float64{1, 2, 0}));
    // Empty text zeroes every component even though the starting value was the identity
    // quaternion.
    EXPECT_EQ(FromText<quaternion_float64>(""), (quaternion_float64{0, 0, 0, 0}));
    const matrix4_float64 zero = FromText<matrix4_float64>("");
    for (double v : zero.m) EXPECT_EQ(v, 0.0);
}

TEST(Primitives, SplitValueTokensSeparatesPlainQuotedAndParenthesisedTokens) {
    struct Case {
        const char16_t* text;
        std::vector<std::string> tokens;
    };
    // Spaces, tabs, CR and LF separate tokens; quotes and parentheses group. An unclosed "(" runs
    // to the end, a quote inside a plain token stays literal, parentheses do not nest, so "(a (b)
    // c" closes at the first ")", and units above 255 become '?'.
    const Case kCases[] = {
        {u"a (d e)f", {"a", "d e", "f"}},
        {u"\"b c\"", {"b c"}},
        {u"(1 2", {"1 2"}},
        {u"", {}},
        {u" \t\r\n ", {}},
        {u"(", {""}},
        {u"x\"y (z", {"x\"y", "z"}},
        {u"(a (b) c", {"a (b", "c"}},
        {u"1\t2\n3\r4", {"1", "2", "3", "4"}},
        {u"\u0142x", {"?x"}},
    };
    for (const Case& c : kCases) {
        const tmlist<tmstring8, 8> tokens = SplitValueTokens(c.text);
        std::vector<std::string> got;
        for (const tmstring8& t : tokens) got.emplace_back(t.View());
        EXPECT_EQ(got, c.tokens) << tmstring8::InitFromString16(c.text).View();
    }
}

TEST(Primitives, SplitValueTokensKeepsEightInlineThenGrowsToSixteen) {
    // Eight tokens still fit the list's eight inline slots.
    EXPECT_TRUE(SplitValueTokens(u"1 2 3 4 5 6 7 8").IsInline());
    const tmlist<tmstring8, 8> nine = SplitValueTokens(u"1 2 3 4 5 6 7 8 9");
    EXPECT_FALSE(nine.IsInline());
    EXPECT_EQ(nine.Capacity(), 16u);
    // After moving to the heap at 16 slots, the seventeenth token grows the list to 28 slots.
    EXPECT_EQ(SplitValueTokens(u"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17").Capacity(), 28u);
}

TEST(Primitives, BinaryPointsIgnoreSurplusBytesAndAllocateExactly) {
    tmbytes payload;
    // Each point takes two doubles, or 16 bytes, so 40 bytes give 2 points and 8 surplus bytes
    // that are ignored.
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) TmWriteValue(payload, v);  // 40 bytes: 2 points + 8
    tmlist<vector2_float64> points;
    TmReadBinaryPoints(points, Span(payload));
    ASSERT_EQ(points.Count(), 2u);
    EXPECT_EQ(points.Capacity(), 2u);
    EXPECT_EQ(points[1], (vector2_float64{3, 4}));
    // 15 bytes are less than one 16-byte point: the list empties but keeps its storage of 2.
    TmReadBinaryPoints(points, Span(payload).first(15));
    EXPECT_EQ(points.Count(), 0u);
    EXPECT_EQ(points.Capacity(), 2u);
}

TEST(Primitives, ByteBufferGrowsByHalfPlusSixtyFour) {
    tmbytes out;
    std::vector<uint64_t> capacities;
    for (int i = 0; i < 304; ++i) {
        // Single bytes make each capacity step visible, and 304 writes exactly fill the third
        // buffer.
        TmWriteValue(out, static_cast<uint8>(i));
        if (capacities.empty() || capacities.back() != out.Capacity()) capacities.push_back(out.Capacity());
    }
    // Each step adds half the capacity plus 64: 64 + 32 + 64 = 160, and 160 + 80 + 64 = 304.
    EXPECT_EQ(capacities, (std::vector<uint64_t>{64, 160, 304}));
}

}  // namespace

namespace {

TEST(Primitives, StringPayloadsGrowTheBufferByItsRuleNotToTheExactSize) {
    tmbytes out;
    // "8 chars!" is 8 characters, so each payload is 8 + 8 = 16 bytes, and 100 writes make 1600.
    for (int i = 0; i < 100; ++i) TmWriteValue(out, tmstring8::InitFromCString("8 chars!"));
    EXPECT_EQ(out.Size(), 1600u);
    // The last step crosses 1600 from 1330, giving 1330 + 665 + 64 = 2059 rather than the exact
    // 1600.
    EXPECT_EQ(out.Capacity(), 2059u);  // 64, 160, 304, 520, 844, 1330, 2059
}

}  // namespace

}  // namespace tmprimitives_test
