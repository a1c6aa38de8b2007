// Fixed-capacity strings, inline lists, null objects and the round trip of every value member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reflection/tmmember_kinds.h"
#include "tests/common/tmtest_records.h"

namespace tmfixed_inline_accessor_kinds_test {

namespace {

// Looks the member up by the hash of its name; the name must belong to tmtest_schema.
const tmmember_desc& SchemaMember(const char* name) {
    const tmmember_desc* member = tmtest_schema::GetTypeDesc()->FindMember(TmHash(name));
    EXPECT_NE(member, nullptr) << name;
    return *member;
}
// Writes the member's text into a fresh tmstring16 and copies its units out, so the tests compare
// plain std::u16string values.
std::u16string TextOf(const tmmember_desc& member, const void* object) {
    tmstring16 out;
    member.WriteText(out, object);
    return std::u16string(out.View());
}
void Parse(const tmmember_desc& member, void* object, std::u16string_view text) {
    member.ParseText(object, tmstring16::FromView(text));
}
// Views the bytes as the span the binary readers take, without copying them.
std::span<const uint8_t> Span(const tmbytes& bytes) {
    return {bytes.data, bytes.Size()};
}
// Gives a string's stored binary form. The tests expect 8 + 264 bytes for 260 characters: an
// 8-byte length word, then the text rounded up to a multiple of 8.
tmbytes StoredText(std::string_view text) {
    tmbytes out;
    TmWriteValue(out, tmstring8::FromView(text));
    return out;
}
// Widens each byte to one 16-bit unit; it is used only on ASCII text here, which stays unchanged.
std::u16string Widen(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

TEST(FixedStrings, TextIsCutToTheCapacity) {
    struct Case {
        std::u16string text;
        std::string kept;
    };
    const Case kCases[] = {
        {u"EDDF", "EDDF"},
        {u"ABCDEFGH", "ABCDEF"},
        {u"", ""},
        {u" X Y ", " X Y "},
    };
    for (const Case& c : kCases) {
        tmtest_schema schema;
        // The field starts full, so the loop below can check that a parse zeroes every slot past
        // the new length instead of leaving old bytes there.
        schema.icao.Assign("ZZZZZZ");
        Parse(SchemaMember("icao"), &schema, c.text);
        EXPECT_EQ(schema.icao.View(), c.kept);
        EXPECT_EQ(schema.icao.length, c.kept.size());
        // 6 is icao's character capacity, one less than its stringt8c<7> argument, as "ABCDEFGH"
        // cut to "ABCDEF" shows.
        for (uint32_t i = schema.icao.length; i < 6; ++i) EXPECT_EQ(schema.icao.text[i], 0) << i;
    }
}

TEST(FixedStrings, LongTextOrStoredStringKeepsTheFirstThirtyTwoCharacters) {
    const std::string long_text(260, 'n');
    tmtest_schema schema;
    const tmmember_desc& usage = SchemaMember("usage");  // 16 characters
    Parse(usage, &schema, Widen(long_text));
    EXPECT_EQ(schema.usage.View(), long_text.substr(0, 16));

    stringt8c<33> name;
    // Parses through tmprimitive with no member descriptor, to show that the cut to 32 comes from
    // the stringt8c<33> type itself.
    tmprimitive<stringt8c<33>>::ParseText(tmstring16::FromView(Widen(long_text)), name);
    EXPECT_EQ(name.View(), long_text.substr(0, 32));
    stringt8c<33> stored;
    // TmReadValue returns the bytes it consumed: the whole 8 + 264 of the stored string, even
    // though only 32 characters fit.
    EXPECT_EQ(TmReadValue(Span(StoredText(long_text)), stored), 8u + 264u);
    EXPECT_EQ(stored.View(), long_text.substr(0, 32));
}

TEST(FixedStrings, SixteenBitFieldKeepsTheLowByteOfEachUnit) {
    tmtest_schema schema;
    const tmmember_desc& local = SchemaMember("local_name");
    Parse(local, &schema, u"\u00e9\u0142");
    ASSERT_EQ(schema.local_name.length, 2);
    EXPECT_EQ(schema.local_name.text[0], 0x00e9);
    EXPECT_EQ(schema.local_name.text[1], 0x0042);
    EXPECT_EQ(TextOf(local, &schema), u"\u00e9B");
    tmbytes out;
    local.WriteBinary(out, &schema);
    // 16 bytes: an 8-byte length word, then the two character bytes at offsets 8 and 9, padded to
    // 8.
    ASSERT_EQ(out.Size(), 16u);
    EXPECT_EQ(out[8], 0xe9);
    EXPECT_EQ(out[9], 0x42);
}

TEST(FixedStrings, StoredStringLongerThanTheFieldKeepsItsFirstCharactersAndZerosTheRest) {
    stringt8c<5> icao = stringt8c<5>::From("WXYZ");
    // A stringt8c<5> holds 4 characters, so "ABCDEFGH" keeps "ABCD".
    TmReadValue(Span(StoredText("ABCDEFGH")), icao);
    EXPECT_EQ(icao.View(), "ABCD");
    stringt8c<9> roof = stringt8c<9>::From("12345678");
    TmReadValue(Span(StoredText("ab")), roof);
    EXPECT_EQ(roof.View(), "ab");
    // Slots 2 to 7 held "345678" before the read; the read must zero them, up to roof's capacity
    // of 8.
    for (int i = 2; i < 8; ++i) EXPECT_EQ(roof.text[i], 0) << i;
    // A stored length beyond the record takes only the bytes inside it.
    tmbytes lying = StoredText("abc");
    // The length word now claims 30 bytes, but after the cut to 11 bytes only 3 text bytes follow
    // the 8-byte length, so the read gives "abc" in place of the earlier "ab".
    lying[0] = 30;
    lying.Resize(11);
    TmReadValue(Span(lying), roof);
    EXPECT_EQ(roof.View(), "abc");
}

TEST(FixedStrings, PrintableAsciiSurvivesTheTextForm) {
    std::string printable;
    for (char c = ' '; c <= '~'; ++c) {
        if (c != ']') printable += c;
    }
    // Every printable ASCII character except ']' is covered, in slices of 16, which is usage's
    // capacity; the last slice is shorter.
    for (size_t start = 0; start < printable.size(); start += 16) {
        tmtest_schema source;
        source.usage.Assign(printable.substr(start, 16));
        const tmmember_desc& usage = SchemaMember("usage");
        tmtest_schema target;
        Parse(usage, &target, TextOf(usage, &source));
        EXPECT_EQ(target.usage, source.usage) << start;
    }
}

TEST(InlineLists, FloatListStaysInlineUpToFourThenGrowsToTwentyTwo) {
    tmtest_schema schema;
    const tmmember_desc& uniforms = SchemaMember("uniforms");
    // AppendElement returns the new element's address, which is written through a float32 cast.
    for (int i = 0; i < 4; ++i) *static_cast<float32*>(uniforms.AppendElement(&schema, nullptr)) = i;
    EXPECT_TRUE(schema.uniforms.IsInline());
    uniforms.AppendElement(&schema, nullptr);
    EXPECT_FALSE(schema.uniforms.IsInline());
    // The fifth append moves the list out of its 4 inline slots to storage with capacity 22, and
    // the values written before the move are kept.
    EXPECT_EQ(schema.uniforms.Capacity(), 22u);
    EXPECT_EQ(schema.uniforms[3], 3.0f);

    tmtest_schema parsed;
    Parse(uniforms, &parsed, u"1 2 3");
    EXPECT_TRUE(parsed.uniforms.IsInline());
    // Parsing five values gives capacity exactly 5, not the 22 that an append past the inline
    // slots gives.
    Parse(uniforms, &parsed, u"1 2 3 4 5");
    EXPECT_EQ(parsed.uniforms.Capacity(), 5u);
    EXPECT_EQ(parsed.uniforms[4], 5.0f);

    tmtest_schema read;
    tmbytes payload;
    for (float v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f}) TmWriteValue(payload, v);
    // 24 bytes give 6 floats and capacity exactly 6. The next read, of 8 bytes, replaces them with
    // 2 values instead of appending.
    uniforms.ReadBinary(Span(payload), &read);
    EXPECT_EQ(read.uniforms.Count(), 6u);
    EXPECT_EQ(read.uniforms.Capacity(), 6u);
    uniforms.ReadBinary(Span(payload).first(8), &read);
    EXPECT_EQ(read.uniforms.Count(), 2u);
}

TEST(InlineLists, RecordListWithOneInlineElementGrowsToFive) {
    tmtest_schema schema;
    const tmmember_desc& list = SchemaMember("inline_elements");
    // inline_elements has one inline slot. The second append moves it to capacity 5, and the label
    // set on the first element must survive the move.
    list.AppendElement(&schema, nullptr);
    EXPECT_TRUE(schema.inline_elements.IsInline());
    static_cast<tmtest_element*>(list.GetElementAddress(&schema, 0))->label =
        tmstring8::InitFromCString("first");
    list.AppendElement(&schema, nullptr);
    EXPECT_FALSE(schema.inline_elements.IsInline());
    EXPECT_EQ(schema.inline_elements.Capacity(), 5u);
    EXPECT_EQ(schema.inline_elements[0].label.View(), "first");
    // Clear drops the elements but keeps the capacity of 5.
    list.Clear(&schema);
    EXPECT_EQ(list.GetCount(&schema), 0u);
    EXPECT_EQ(schema.inline_elements.Capacity(), 5u);
}

// Every member of both record types takes a null object, including tmtest_accessed's getter/setter
// members; no call may change anything, and no member may report an address for null.
TEST(MemberKinds, ReadAndParseWithANullObjectChangeNothing) {
    const tmtype_desc* desc = tmtest_schema::GetTypeDesc();
    const tmbytes payload = StoredText("some bytes for any kind");
    for (uint64_t i = 0; i < desc->MemberCount(); ++i) {
        const tmmember_desc& m = desc->Member(i);
        m.ReadBinary(Span(payload), nullptr);
        m.ParseText(nullptr, tmstring16::InitFromCString("1 2 (3 4)"));
        EXPECT_EQ(m.GetMemberAddress(nullptr), nullptr) << m.name.View();
    }
    const tmtype_desc* accessed = tmtest_accessed::GetTypeDesc();
    for (uint64_t i = 0; i < accessed->MemberCount(); ++i) {
        accessed->Member(i).ReadBinary(Span(payload), nullptr);
        accessed->Member(i).ParseText(nullptr, tmstring16::InitFromCString("true"));
    }
}

// A record whose value members all differ from their defaults.
tmtest_schema FilledSchema() {
    // uniforms gets 5 values below, one past its 4 inline slots, so its round trip goes through
    // the grown storage.
    tmtest_schema s;
    s.i8 = -100;
    s.u8 = 200;
    s.u16 = 40000;
    s.i32 = -123456;
    s.u32 = 3000000000u;
    s.u64 = 0xfedcba9876543210ull;
    s.f32 = 0.375f;
    s.f64 = -1234.5;
    s.flag = false;
    s.v2f = {0.5f, -0.25f};
    s.v3f = {1, -2, 3.5f};
    s.v4f = {4, 3, 2, 1};
    s.v2d = {8.125, -7};
    s.v3d = {-1, 0.5, 1e10};
    for (int i = 0; i < 16; ++i) s.matrix.m[i] = i * 0.5;
    s.rotation = {0.5, -0.5, 0.5, -0.5};
    s.name = tmstring16::InitFromCString("Zurich airport");
    s.code = tmstring8::InitFromCString("LSZH-batch");
    s.icao.Assign("LSZH");
    s.usage.Assign("terminal");
    s.local_name.Assign(u"Z\u00fcrich");
    for (uint8 b : {0, 1, 255}) s.bytes.Add(b);
    s.raw.AppendBytes("raw", 3);
    s.points.Add({1, 2});
    s.points.Add({-3, 4.5});
    s.words.Add(tmstring8::InitFromCString("one"));
    s.words.Add(tmstring8::InitFromCString("two"));
    for (float v : {1.f, 2.f, 3.f, 4.f, 5.f}) s.uniforms.Add(v);
    s.heights = {{10, 20}};
    s.quad = {{1, 2, 3, 4}};
    s.positions = {{{1, 2, 3}, {4, 5, 6}}};
    s.texts = {{tmstring8::InitFromCString("north"), tmstring8::InitFromCString("south")}};
    for (double v : {0.5, 1.5, 2.5}) s.params.Add(v);
    for (float v : {1.f, 2.f}) s.outline.Add({v, -v});
    return s;
}

TEST(MemberKinds, EveryValueMemberRoundTripsThroughBinaryAndText) {
    const tmtest_schema source = FilledSchema();
    const tmtype_desc* desc = tmtest_schema::GetTypeDesc();
    int value_members = 0;
    for (uint64_t i = 0; i < desc->MemberCount(); ++i) {
        const tmmember_desc& m = desc->Member(i);
        // Compound members are skipped. The others are counted, so the final check for 32 catches
        // a value member added without a value here, or one dropped.
        if (m.IsCompound()) continue;
        ++value_members;
        const std::u16string expected = TextOf(m, &source);
        tmtest_schema fresh;
        // A member left at its default would round-trip trivially, so each one must differ from a
        // fresh record.
        EXPECT_NE(TextOf(m, &fresh), expected) << m.name.View() << " must differ from its default";

        tmbytes payload;
        m.WriteBinary(payload, &source);
        tmtest_schema from_binary;
        m.ReadBinary(Span(payload), &from_binary);
        EXPECT_EQ(TextOf(m, &from_binary), expected) << m.name.View();
        tmbytes again;
        m.WriteBinary(again, &from_binary);
        // Writing the read record again must give exactly the bytes that were read.
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()),
                  std::vector<uint8_t>(payload.begin(), payload.end()))
            << m.name.View();

        tmtest_schema from_text;
        Parse(m, &from_text, expected);
        EXPECT_EQ(TextOf(m, &from_text), expected) << m.name.View();
    }
    EXPECT_EQ(value_members, 32);
}

}  // namespace

}  // namespace tmfixed_inline_accessor_kinds_test
