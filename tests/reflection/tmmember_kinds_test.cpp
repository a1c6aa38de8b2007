/*
 * Tests how each kind of reflected member names its type, reports its kind, grows, removes
 * elements, and reads and writes its text and binary forms. The kinds are plain values, fixed
 * strings, growable, inline, fixed and pointer lists, arrays, embedded records and getter/setter
 * members. Most tests look members up by name in tmtest_schema's or tmtest_accessed's type
 * descriptor, drive them only through tmmember_desc calls, and then check the record's typed
 * fields. tmtest_element::live counts records built minus records destroyed, which shows when
 * lists create or free them. Later tests cover the runway records' registration and compare
 * parsing from bytes with parsing from 16-bit units.
 */
#include "reflection/tmmember_kinds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/tmtest_records.h"

namespace tmmember_kinds_test {

namespace {

const tmmember_desc& SchemaMember(const char* name) {
    const tmmember_desc* member = tmtest_schema::GetTypeDesc()->FindMember(TmHash(name));
    EXPECT_NE(member, nullptr) << name;
    return *member;
}
const tmmember_desc& AccessedMember(const char* name) {
    const tmmember_desc* member = tmtest_accessed::GetTypeDesc()->FindMember(TmHash(name));
    EXPECT_NE(member, nullptr) << name;
    return *member;
}
std::string Narrow(const tmstring16& text) {
    return std::string(text.ToString8().View());
}
// Returns the member's text as 8-bit, so the expectations can use plain string literals.
std::string TextOf(const tmmember_desc& member, const void* object) {
    tmstring16 out;
    member.WriteText(out, object);
    return Narrow(out);
}
// The length comes from char_traits, so the text must be zero-terminated and cannot carry a zero
// unit.
void Parse(const tmmember_desc& member, void* object, const char16_t* text) {
    member.ParseText(object, tmstring16::InitFromUnits(std::char_traits<char16_t>::length(text), text));
}
tmbytes BinaryOf(const tmmember_desc& member, const void* object) {
    tmbytes out;
    member.WriteBinary(out, object);
    return out;
}
std::span<const uint8_t> Span(const tmbytes& bytes) {
    return {bytes.data, bytes.Size()};
}
// Writes each value in turn with TmWriteValue, so Payload(1.0, 2.0) is 16 bytes holding two
// doubles.
template <class... T>
tmbytes Payload(const T&... values) {
    tmbytes out;
    (TmWriteValue(out, values), ...);
    return out;
}

// List, array and pointer-list kinds add a prefix to the element's name, and fixed lists add
// "list_fixed_". The stringt8c name carries no capacity, so icao and usage share it.
TEST(MemberKinds, TypeNamesFollowTheKindAndTheElementType) {
    struct Case {
        const char* member;
        const char* type_name;
    };
    const Case kCases[] = {
        {"i8", "int8"},
        {"f64", "float64"},
        {"matrix", "matrix4_float64"},
        {"rotation", "quaternion_float64"},
        {"name", "string8"},
        {"code", "string8u"},
        {"icao", "stringt8c"},
        {"usage", "stringt8c"},
        {"local_name", "stringt16c"},
        {"bytes", "list_uint8"},
        {"raw", "list_uint8"},
        {"points", "list_vector2_float64"},
        {"words", "list_string8u"},
        {"uniforms", "list_float32"},
        {"heights", "array_float32"},
        {"quad", "array_uint32"},
        {"positions", "array_vector3_float64"},
        {"texts", "array_string8u"},
        {"params", "list_fixed_float64"},
        {"outline", "list_fixed_vector2_float32"},
        {"elements", "list_tmtest_element"},
        {"inline_elements", "list_tmtest_element"},
        {"ends", "array_tmtest_element"},
        {"slots", "list_fixed_tmtest_element"},
        {"owned", "pointer_list_tmtest_element"},
        {"mesh", "tmtest_element"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(SchemaMember(c.member).GetTypeName().View(), c.type_name) << c.member;
    }
    const Case kAccessed[] = {
        {"channel", "string8u"}, {"name", "string8"}, {"repeat_s", "bool"}, {"uvscaling", "float32"}};
    for (const Case& c : kAccessed) {
        EXPECT_EQ(AccessedMember(c.member).GetTypeName().View(), c.type_name) << c.member;
    }
}

// icao and usage share a type name, but each has its own value type, stringt8c<7> and
// stringt8c<17>.
TEST(MemberKinds, DispatchFlagsAndValueTypesPerKindClass) {
    struct Case {
        const char* member;
        bool compound;
        bool list;
        bool array;
        bool fixed_list;
        const tmtype_desc* value_type;
    };
    const tmtype_desc* element = tmtest_element::GetTypeDesc();
    const Case kCases[] = {
        {"f32", false, false, false, false, tmtype_desc::Get<float32>()},
        {"icao", false, false, false, false, tmtype_desc::Get<stringt8c<7>>()},
        {"usage", false, false, false, false, tmtype_desc::Get<stringt8c<17>>()},
        {"points", false, true, false, false, tmtype_desc::Get<vector2_float64>()},
        {"uniforms", false, true, false, false, tmtype_desc::Get<float32>()},
        {"params", false, true, false, true, tmtype_desc::Get<float64>()},
        {"outline", false, true, false, true, tmtype_desc::Get<vector2_float32>()},
        {"quad", false, false, true, false, tmtype_desc::Get<uint32>()},
        {"texts", false, false, true, false, tmtype_desc::Get<string8u>()},
        {"elements", true, true, false, false, element},
        {"inline_elements", true, true, false, false, element},
        {"slots", true, true, false, true, element},
        {"owned", true, true, false, false, element},
        {"ends", true, false, true, false, element},
        {"mesh", true, false, false, false, element},
    };
    for (const Case& c : kCases) {
        const tmmember_desc& m = SchemaMember(c.member);
        EXPECT_EQ(m.IsCompound(), c.compound) << c.member;
        EXPECT_EQ(m.IsList(), c.list) << c.member;
        EXPECT_EQ(m.IsArray(), c.array) << c.member;
        EXPECT_EQ(m.IsFixedList(), c.fixed_list) << c.member;
        EXPECT_EQ(m.GetValueType(), c.value_type) << c.member;
    }
    const tmmember_desc& channel = AccessedMember("channel");
    // channel is a getter/setter member with a string value, so none of the kind flags are set.
    EXPECT_FALSE(channel.IsCompound() || channel.IsList() || channel.IsArray() || channel.IsFixedList());
    EXPECT_EQ(channel.GetValueType(), tmtype_desc::Get<string8u>());
}

TEST(MemberKinds, RecordListGrowsToFourTenNineteenThirtyTwo) {
    tmtest_schema schema;
    const tmmember_desc& elements = SchemaMember("elements");
    std::vector<uint64_t> capacities;
    for (int i = 0; i < 20; ++i) {
        auto* added = static_cast<tmtest_element*>(elements.AppendElement(&schema, nullptr));
        ASSERT_NE(added, nullptr);
        // Each new element comes with x = 1.5 from tmtest_element's default.
        EXPECT_EQ(added->x, 1.5);
        added->x = i;
        if (i == 0 || i == 4 || i == 10 || i == 19) capacities.push_back(schema.elements.Capacity());
    }
    // The appends are the 1st, 5th, 11th and 20th. Each step here equals the old capacity times
    // 3/2 plus 4, rounded down: 4 to 10, 10 to 19, 19 to 32.
    EXPECT_EQ(capacities, (std::vector<uint64_t>{4, 10, 19, 32}));
    EXPECT_EQ(elements.GetCount(&schema), 20u);
    EXPECT_EQ(static_cast<tmtest_element*>(elements.GetElementAddress(&schema, 19))->x, 19);
    // Index 20 equals the count, so it is one past the last element and gives nullptr.
    EXPECT_EQ(elements.GetElementAddress(&schema, 20), nullptr);
}

TEST(MemberKinds, ReaderReservesTheStoredCountOnlyWhenTheListIsTooSmall) {
    // The binary reader's steps: Clear, Reserve(stored count), one append per stored element.
    struct Case {
        uint64_t capacity_before;
        uint64_t capacity_after;
    };
    // With capacity 10, reserving 3 keeps 10. With capacity 2, the reserve grows the list to
    // exactly 3, not by the growth steps, and the three appends then fit.
    for (const Case c : {Case{10, 10}, Case{2, 3}}) {
        tmtest_schema schema;
        schema.elements.Reserve(c.capacity_before);
        schema.elements.AddDefault();
        const tmmember_desc& elements = SchemaMember("elements");
        const int live = tmtest_element::live;
        elements.Clear(&schema);
        // Clear destroys the one default element, which live shows as one fewer record.
        EXPECT_EQ(tmtest_element::live, live - 1);
        elements.Reserve(&schema, 3);
        for (int i = 0; i < 3; ++i) elements.AppendElement(&schema, nullptr);
        EXPECT_EQ(schema.elements.Count(), 3u);
        EXPECT_EQ(schema.elements.Capacity(), c.capacity_after);
    }
}

// A growable list gives up the elements its test names, in order and with their first indices, and keeps the
// rest in order in its storage; no other kind removes anything.
TEST(MemberKinds, GrowableListsRemoveTheElementsNamedAndKeepTheOrder) {
    tmtest_schema schema;
    // Reserving 8 first means the six adds never reallocate, so the later check on the storage
    // pointer is meaningful.
    schema.elements.Reserve(8);
    for (int i = 0; i < 6; ++i) schema.elements.AddDefault()->x = i;
    for (int i = 0; i < 5; ++i) schema.points.Add({static_cast<double>(i), 0});
    const tmtest_element* storage = schema.elements.data;
    std::vector<uint64_t> seen;
    // The predicate gets every index once, in order, together with the element's address. It picks
    // 1, 3 and 5, leaving x values 0, 2 and 4, which is 2.0 * i.
    const auto odd = [&](uint64_t index, void*) {
        seen.push_back(index);
        return index % 2 == 1;
    };
    const int live = tmtest_element::live;
    EXPECT_EQ(SchemaMember("elements").RemoveElementsIf(&schema, odd), 3u);
    EXPECT_EQ(tmtest_element::live, live - 3);  // the removed ones destroyed
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(schema.elements.Count(), 3u);
    // Removal compacts in place: the same storage and the same capacity of 8.
    EXPECT_EQ(schema.elements.data, storage);
    EXPECT_EQ(schema.elements.Capacity(), 8u);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(schema.elements[i].x, 2.0 * i);
    // This predicate goes by the element's value; only the point with x == 0 goes, and the others
    // move up by one.
    const auto first_point = [](uint64_t, void* element) {
        return static_cast<vector2_float64*>(element)->x == 0;
    };
    EXPECT_EQ(SchemaMember("points").RemoveElementsIf(&schema, first_point), 1u);
    EXPECT_EQ(schema.points.Count(), 4u);
    EXPECT_EQ(schema.points[0].x, 1);

    // TmTestFillRich gives the other members content. Then the fixed list, pointer list, record
    // array, fixed value list, float array, embedded record and plain value all remove 0 and keep
    // their counts, even with a predicate that picks everything.
    TmTestFillRich(schema);
    const auto all = [](uint64_t, void*) { return true; };
    for (const char* member : {"slots", "owned", "ends", "params", "heights", "mesh", "f64"}) {
        const uint64_t count = SchemaMember(member).GetCount(&schema);
        EXPECT_EQ(SchemaMember(member).RemoveElementsIf(&schema, all), 0u) << member;
        EXPECT_EQ(SchemaMember(member).GetCount(&schema), count) << member;
    }
}

TEST(MemberKinds, ValueListTextKeepsTheLowBitsOfIntegers) {
    tmtest_schema schema;
    schema.bytes.Add(9);
    Parse(SchemaMember("bytes"), &schema, u"1 300");
    ASSERT_EQ(schema.bytes.Count(), 2u);
    EXPECT_EQ(schema.bytes[0], 1);
    // Parsing replaces the earlier 9, and 300 keeps its low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(schema.bytes[1], 44);
    // Every element of a value list's text is followed by a blank, so the text ends with one.
    EXPECT_EQ(TextOf(SchemaMember("bytes"), &schema), "1 44 ");
}

TEST(MemberKinds, PointListIsWrittenInParenthesesAndAsSixteenBytesPerPoint) {
    tmtest_schema schema;
    schema.points.Add({1, 2});
    schema.points.Add({3, 4});
    const tmmember_desc& points = SchemaMember("points");
    EXPECT_EQ(TextOf(points, &schema), "(1 2) (3 4) ");
    // 2 points, each 2 doubles of 8 bytes, make 32 bytes, with no count stored.
    EXPECT_EQ(BinaryOf(points, &schema).Size(), 32u);

    points.ReadBinary(Span(Payload(1.0, 2.0, 3.0, 4.0, 5.0, 6.0)), &schema);
    ASSERT_EQ(schema.points.Count(), 3u);
    EXPECT_EQ(schema.points[2], (vector2_float64{5, 6}));
    points.ReadBinary(Span(Payload(1.0, 2.0, 3.0, 4.0, 5.0)), &schema);
    // The read replaces the three points; its 40 bytes hold two whole points and half a third.
    EXPECT_EQ(schema.points.Count(), 2u);  // the partial last point is not read

    Parse(points, &schema, u"(0.5 1) (2 3) (4 5)");
    ASSERT_EQ(schema.points.Count(), 3u);
    EXPECT_EQ(schema.points[0], (vector2_float64{0.5, 1}));
}

TEST(MemberKinds, PayloadShorterThanOneElementEmptiesAValueList) {
    tmtest_schema schema;
    schema.uniforms.Add(1);
    const uint8_t three[3] = {1, 2, 3};
    // 3 bytes are less than one 4-byte float, so the list ends empty instead of keeping its
    // earlier value.
    SchemaMember("uniforms").ReadBinary(three, &schema);
    EXPECT_EQ(schema.uniforms.Count(), 0u);
}

// String elements are written bare where a bare token gives them back, else in quotes (or parentheses when
// they hold a quote); an element that holds both a quote and ')' and needs one of them cannot be written.
TEST(MemberKinds, StringListsRoundTripBinaryAndAreWrittenAsOneTokenEach) {
    tmtest_schema source;
    for (const char* w : {"alpha", "", "a longer word of text"}) {
        source.words.Add(tmstring8::InitFromCString(w));
    }
    const tmmember_desc& words = SchemaMember("words");
    const tmbytes stored = BinaryOf(words, &source);
    // Each string takes an 8-byte length plus its text rounded up to 8: "alpha" 8 + 8, the empty
    // string 8 + 0, the 21-character text 8 + 24.
    EXPECT_EQ(stored.Size(), 16u + 8u + 32u);
    tmtest_schema target;
    target.words.Add(tmstring8::InitFromCString("old"));
    // The read replaces "old" rather than appending after it.
    words.ReadBinary(Span(stored), &target);
    ASSERT_EQ(target.words.Count(), 3u);
    EXPECT_EQ(target.words[2].View(), "a longer word of text");
    EXPECT_EQ(TextOf(words, &source), "alpha \"\" \"a longer word of text\" ");
    struct Case {
        const char* element;
        std::string text;  // the list's text of the one element
        bool writable;
    };
    // "x\"" has no blank and does not open with a quote or a parenthesis, so it stays bare. The
    // last case needs grouping for its blank, but it holds both '"' and ')', so neither quotes nor
    // parentheses can hold it.
    const Case kCases[] = {
        {"plain", "plain ", true},
        {"say \"hi\"", "(say \"hi\") ", true},
        {"(a b)", "\"(a b)\" ", true},
        {"\"q", "(\"q) ", true},
        {"(x\"", "((x\") ", true},
        {"x\"", "x\" ", true},
        {"line\nend", "\"line\nend\" ", true},
        {"(a \"b\")", "(a \"b\") ", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.element);
        tmtest_schema one;
        one.words.Add(tmstring8::InitFromCString(c.element));
        tmstring16 text;
        // An empty result means the element was writable. For the one that is not, the expected
        // text is still the parenthesised form.
        EXPECT_EQ(words.WriteText(text, &one).empty(), c.writable);
        EXPECT_EQ(std::string(text.ToString8().View()), c.text);
        if (!c.writable) continue;
        tmtest_schema back;
        // IsWritersForm shows that the text read back is in exactly the form the writer produces.
        EXPECT_TRUE(words.ParseText(&back, text).IsWritersForm());
        ASSERT_EQ(back.words.Count(), 1u);
        EXPECT_EQ(back.words[0].View(), c.element);
    }
    // A cut payload gives the strings that start inside it, the last one cut short.
    words.ReadBinary(Span(stored).first(36), &target);
    ASSERT_EQ(target.words.Count(), 3u);
    EXPECT_EQ(target.words[2].View(), "a lo");
    // 30 bytes leave 6 after the first two strings, fewer than a length word needs.
    words.ReadBinary(Span(stored).first(30), &target);  // no room for the third length word
    EXPECT_EQ(target.words.Count(), 2u);
}

TEST(MemberKinds, ArrayCountIsFixedAndReadersStopAtItsEnd) {
    tmtest_schema schema;
    const tmmember_desc& quad = SchemaMember("quad");
    EXPECT_EQ(quad.GetCount(&schema), 4u);
    EXPECT_EQ(quad.GetElementAddress(&schema, 3), &schema.quad[3]);
    EXPECT_EQ(quad.GetElementAddress(&schema, 4), nullptr);

    schema.quad = {{9, 9, 9, 9}};
    // Two stored values fill only the first two slots, and the rest keep 9. The five below stop
    // after the fourth.
    quad.ReadBinary(Span(Payload(uint32{1}, uint32{2})), &schema);
    EXPECT_EQ(schema.quad, (tmarray<uint32, 4>{{1, 2, 9, 9}}));
    quad.ReadBinary(Span(Payload(uint32{5}, uint32{6}, uint32{7}, uint32{8}, uint32{10})), &schema);
    EXPECT_EQ(schema.quad, (tmarray<uint32, 4>{{5, 6, 7, 8}}));
    EXPECT_EQ(BinaryOf(quad, &schema).Size(), 16u);

    const tmmember_desc& heights = SchemaMember("heights");
    schema.heights = {{7, 8}};
    // "5" sets only the first height, and "1 2 3" has its 3 ignored.
    Parse(heights, &schema, u"5");
    EXPECT_EQ(schema.heights, (tmarray<float32, 2>{{5, 8}}));
    Parse(heights, &schema, u"1 2 3");
    EXPECT_EQ(schema.heights, (tmarray<float32, 2>{{1, 2}}));

    const tmmember_desc& positions = SchemaMember("positions");
    schema.positions = {{{1, 2, 3}, {4, 5, 6}}};
    EXPECT_EQ(TextOf(positions, &schema), "(1 2 3) (4 5 6) ");
    // 2 positions of 3 doubles, each 8 bytes, make 48 bytes.
    EXPECT_EQ(BinaryOf(positions, &schema).Size(), 48u);

    const tmmember_desc& ends = SchemaMember("ends");
    EXPECT_EQ(ends.GetCount(&schema), 2u);
    EXPECT_EQ(ends.GetElementAddress(&schema, 1), &schema.ends[1]);
    EXPECT_EQ(ends.GetElementAddress(&schema, 2), nullptr);
}

// A full fixed list of values keeps its first values; an append hands out its last value again, which the
// caller then overwrites.
TEST(MemberKinds, FullFixedListKeepsFirstValuesAndAnAppendGivesTheLast) {
    tmtest_schema schema;
    const tmmember_desc& params = SchemaMember("params");
    // params holds 6 values, so eight stored values keep the first six.
    params.ReadBinary(Span(Payload(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0)), &schema);
    ASSERT_EQ(schema.params.Count(), 6u);
    EXPECT_EQ(schema.params[5], 6.0);
    // At full capacity AppendElement hands out the last slot without resetting it and without
    // changing the count; a caller writing to it replaces the sixth value.
    EXPECT_EQ(params.AppendElement(&schema, nullptr), &schema.params.items[5]);
    EXPECT_EQ(schema.params[5], 6.0) << "not reset";
    EXPECT_EQ(params.GetCount(&schema), 6u);
    EXPECT_EQ(params.GetElementAddress(&schema, 5), &schema.params.items[5]);
    EXPECT_EQ(params.GetElementAddress(&schema, 6), nullptr);
    EXPECT_EQ(TextOf(params, &schema), "1 2 3 4 5 6 ");
    EXPECT_EQ(BinaryOf(params, &schema).Size(), 48u);
    params.Clear(&schema);
    EXPECT_EQ(params.GetCount(&schema), 0u);
    EXPECT_EQ(params.GetElementAddress(&schema, 0), nullptr);
}

TEST(MemberKinds, FixedValueListAppendsAcrossReadsUpToItsCapacity) {
    tmtest_schema schema;
    const tmmember_desc& outline = SchemaMember("outline");
    Parse(outline, &schema, u"(1 2) (3 4) (5 6)");
    // A second parse appends to what the first one read, so the list ends with six pairs.
    Parse(outline, &schema, u"(7 8) (9 10) (11 12)");
    ASSERT_EQ(schema.outline.Count(), 6u);
    EXPECT_EQ(schema.outline[5], (vector2_float32{11, 12}));

    schema.outline.Clear();
    Parse(outline, &schema, u"(1 2) (3 4)");
    EXPECT_EQ(TextOf(outline, &schema), "(1 2) (3 4) ");
    schema.outline.Clear();
    Parse(outline, &schema,
          u"(0 0) (1 1) (2 2) (3 3) (4 4) (5 5) (6 6) (7 7) (8 8) (9 9) (10 10) (11 11) (12 12) "
          u"(13 13) (14 14) (15 15) (16 16)");
    // Capacity is 16: of the 17 pairs, the last, (16 16), is dropped.
    ASSERT_EQ(schema.outline.Count(), 16u);
    EXPECT_EQ(schema.outline[15], (vector2_float32{15, 15}));

    // A partial last value of a binary payload is not read.
    tmtest_schema other;
    const tmbytes payload = Payload(1.0, 2.0);
    // 12 bytes hold one double and half of another, so one value is read.
    SchemaMember("params").ReadBinary(Span(payload).first(12), &other);
    EXPECT_EQ(other.params.Count(), 1u);
}

// Appends to a full fixed list of records give its last record as it is: a fifth stored record read into
// it overwrites what it stores, and the fourth keeps the rest.
TEST(MemberKinds, FixedRecordListReadsAFifthStoredRecordIntoItsFourth) {
    tmtest_schema schema;
    const tmmember_desc& slots = SchemaMember("slots");
    slots.Clear(&schema);
    for (int stored = 0; stored < 5; ++stored) {
        auto* slot = static_cast<tmtest_element*>(slots.AppendElement(&schema, nullptr));
        ASSERT_NE(slot, nullptr);
        // The first four appends give reset slots with x = 1.5. The fifth gives slot 3 again,
        // still holding x = 3 from the step before; writing 4 there replaces x, while the label
        // "fourth" stays.
        EXPECT_EQ(slot->x, stored < 4 ? 1.5 : 3.0)
            << "a new slot is reset, the last one handed out again is not";
        slot->x = stored;
        if (stored == 3) slot->label.AssignName("fourth");
    }
    ASSERT_EQ(slots.GetCount(&schema), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(schema.slots[i].x, i);
    EXPECT_EQ(schema.slots[3].x, 4);
    EXPECT_EQ(schema.slots[3].label.View(), "fourth");
}

TEST(MemberKinds, PointerListOwnsItsRecordsAndFreesThemOnClear) {
    const int live = tmtest_element::live;
    {
        tmtest_schema schema;
        const tmmember_desc& owned = SchemaMember("owned");
        std::vector<void*> addresses;
        for (int i = 0; i < 9; ++i) {
            auto* record = static_cast<tmtest_element*>(owned.AppendElement(&schema, nullptr));
            record->label = tmstring8::InitFromCString("a label long enough to live on the heap, not inline");
            addresses.push_back(record);
        }
        EXPECT_EQ(schema.owned.Capacity(), 20u);  // 8, then 8 * 3/2 + 8
        // Every record keeps the address it got at its append, even after the list's pointer
        // storage grew from 8 to 20.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(owned.GetElementAddress(&schema, i), addresses[i]) << i;
        EXPECT_EQ(owned.GetElementAddress(&schema, 9), nullptr);
        const int before_clear = tmtest_element::live;
        owned.Clear(&schema);
        // Clear destroys all nine records but keeps the capacity of 20.
        EXPECT_EQ(tmtest_element::live, before_clear - 9);
        EXPECT_EQ(schema.owned.Capacity(), 20u);
        owned.AppendElement(&schema, nullptr);
        // Reserve sets the capacity to exactly 50.
        owned.Reserve(&schema, 50);
        EXPECT_EQ(schema.owned.Capacity(), 50u);
        tmtest_schema copy = schema;
        // The copy builds its own records, so its first element has another address.
        EXPECT_NE(&copy.owned[0], &schema.owned[0]);
    }
    // Leaving the scope destroys every record built inside it, including the copy's.
    EXPECT_EQ(tmtest_element::live, live);
}

TEST(MemberKinds, PointerListHandsRecordsOverOrDropsThemWithTheLastTakingTheirPlace) {
    const int live = tmtest_element::live;
    {
        tmpointer_list<tmtest_element> list;
        std::vector<tmtest_element*> addresses;
        for (int i = 0; i < 5; ++i) {
            tmtest_element* record = list.AddDefault();
            record->x = i;
            addresses.push_back(record);
        }
        tmpointer_list<tmtest_element> apart;
        list.MoveOutMovingLast(1, apart);  // 0 4 2 3, apart: 1
        list.MoveOutMovingLast(3, apart);  // the last itself: 0 4 2, apart: 1 3
        ASSERT_EQ(list.Count(), 3u);
        ASSERT_EQ(apart.Count(), 2u);
        EXPECT_EQ(list.At(0), addresses[0]);
        EXPECT_EQ(list.At(1), addresses[4]);
        EXPECT_EQ(list.At(2), addresses[2]);
        EXPECT_EQ(apart.At(0), addresses[1]);  // the records keep their addresses
        EXPECT_EQ(apart.At(1), addresses[3]);
        // Moving records out destroys none: all five still count.
        EXPECT_EQ(tmtest_element::live, live + 5);

        list.RemoveMovingLast(0);  // 2 4
        ASSERT_EQ(list.Count(), 2u);
        EXPECT_EQ(list[0].x, 2);
        EXPECT_EQ(list[1].x, 4);
        // RemoveMovingLast destroys its record, so one fewer is live.
        EXPECT_EQ(tmtest_element::live, live + 4);
        list.RemoveMovingLast(1);
        list.RemoveMovingLast(0);
        EXPECT_TRUE(list.IsEmpty());
        // The two that remain live are the ones moved into apart; they go when apart leaves the
        // scope.
        EXPECT_EQ(tmtest_element::live, live + 2);
    }
    EXPECT_EQ(tmtest_element::live, live);
}

TEST(MemberKinds, EmbeddedRecordIsAddressedInPlace) {
    tmtest_schema schema;
    const tmmember_desc& mesh = SchemaMember("mesh");
    // The member is named mesh, but its address is the field embedded.
    EXPECT_EQ(mesh.GetMemberAddress(&schema), &schema.embedded);
    EXPECT_EQ(mesh.GetCount(&schema), 0u);
    // A record has no text conversion, so its text is the phrase "no conversion defined". A list
    // of records gives that phrase once per element, each followed by a blank.
    EXPECT_EQ(TextOf(mesh, &schema), "no conversion defined");
    schema.elements.AddDefault();
    schema.elements.AddDefault();
    EXPECT_EQ(TextOf(SchemaMember("elements"), &schema), "no conversion defined no conversion defined ");
}

TEST(MemberKinds, AccessorMembersGoThroughGetterAndSetter) {
    tmtest_accessed source;
    source.channel_value = tmstring8::InitFromCString("normal");
    source.name_value = tmstring16::InitFromCString("tex.png");
    source.repeat_value = true;
    source.scale_value = 0.25f;
    tmtest_accessed target;
    for (const char* name : {"channel", "name", "repeat_s", "uvscaling"}) {
        const tmmember_desc& m = AccessedMember(name);
        // Getter/setter members report no address and a count of 0; values pass only through the
        // getter and the setter.
        EXPECT_EQ(m.GetMemberAddress(&source), nullptr);
        EXPECT_EQ(m.GetCount(&source), 0u);
        m.ReadBinary(Span(BinaryOf(m, &source)), &target);
        EXPECT_EQ(TextOf(m, &target), TextOf(m, &source)) << name;
    }
    EXPECT_EQ(TextOf(AccessedMember("uvscaling"), &source), "0.25");

    // The setter applies its own checks: an unknown channel is refused and the value kept.
    Parse(AccessedMember("channel"), &target, u"specular");
    EXPECT_EQ(target.channel_value.View(), "normal");
    Parse(AccessedMember("channel"), &target, u"diffuse");
    EXPECT_EQ(target.channel_value.View(), "diffuse");
    // The bool parser takes "TRUE" as true and "1" as false.
    Parse(AccessedMember("repeat_s"), &target, u"TRUE");
    EXPECT_TRUE(target.repeat_value);
    Parse(AccessedMember("repeat_s"), &target, u"1");
    EXPECT_FALSE(target.repeat_value);
    // A payload too short for the value leaves it alone.
    AccessedMember("uvscaling").ReadBinary(Span(Payload(uint16{1})), &target);
    EXPECT_EQ(target.scale_value, 0.25f);
}

TEST(MemberKinds, TypedAccessorBindsOnlyToTheMembersOwnValueType) {
    tmtest_schema schema;
    // A tmmember_accessor<T> binds only when T is exactly the member's value type. The checks
    // below cover a different fixed-string size, float64 against a float32 member, a uint8
    // accessor against a list and an array, and a getter/setter member.
    tmmember_accessor<float64> f64;
    ASSERT_TRUE(TmBindAccessor(SchemaMember("f64"), &schema, f64));
    EXPECT_EQ(f64.object, &schema);
    schema.f64 = 12.5;
    EXPECT_EQ(f64.Read(), 12.5);

    tmmember_accessor<stringt8c<9>> short_text;
    EXPECT_FALSE(TmBindAccessor(SchemaMember("usage"), &schema, short_text));
    EXPECT_FALSE(short_text.IsBound());
    tmmember_accessor<stringt8c<17>> usage;
    schema.usage.Assign("terminal");
    ASSERT_TRUE(TmBindAccessor(SchemaMember("usage"), &schema, usage));
    EXPECT_EQ(usage.Read().View(), "terminal");

    tmmember_accessor<tmtest_element> record;
    schema.embedded.label = tmstring8::InitFromCString("copied");
    ASSERT_TRUE(TmBindAccessor(SchemaMember("mesh"), &schema, record));
    // Read gives back the embedded record with the label set on schema.
    EXPECT_EQ(record.Read().label.View(), "copied");

    // A rebinding replaces the callable; a refused one leaves the accessor as it was.
    tmtest_schema other;
    other.f64 = -1;
    ASSERT_TRUE(TmBindAccessor(SchemaMember("f64"), &other, f64));
    EXPECT_EQ(f64.Read(), -1);
    // A refused bind leaves the object and the callable from the last successful bind, so Read
    // still gives other's -1.
    EXPECT_FALSE(TmBindAccessor(SchemaMember("f32"), &schema, f64));
    EXPECT_EQ(f64.object, &other);
    EXPECT_EQ(f64.Read(), -1);
    tmmember_accessor<uint8> bytes;
    EXPECT_FALSE(TmBindAccessor(SchemaMember("bytes"), &schema, bytes));
    EXPECT_FALSE(TmBindAccessor(SchemaMember("quad"), &schema, bytes));
    tmmember_accessor<float32> scale;
    tmtest_accessed accessed;
    EXPECT_FALSE(TmBindAccessor(AccessedMember("uvscaling"), &accessed, scale));
}

}  // namespace

namespace {

TEST(MemberKinds, RunwayRecordsCarryTheirRegisteredNamesInTheirKindNames) {
    const tmtype_desc* airport = tmtest_airport::GetTypeDesc();
    const tmtype_desc* pair = tmtest_rwy_pair::GetTypeDesc();
    // The airport's id is the hash of its registered name, and its list kinds are named after the
    // registered element names.
    EXPECT_EQ(airport->id, "tm_airport_pd"_tmhash);
    EXPECT_EQ(airport->FindMember("runway_pairs"_tmhash)->GetTypeName().View(),
              "list_tm_airport_pd_rwy_pair");
    EXPECT_EQ(pair->FindMember("runway_pair"_tmhash)->GetTypeName().View(), "array_tm_airport_pd_rwy");
    EXPECT_EQ(pair->FindMember("width"_tmhash)->GetTypeName().View(), "float64");
    EXPECT_EQ(pair->FindMember("material"_tmhash)->GetTypeName().View(), "string8u");
    EXPECT_EQ(pair->FindMember("runway_pair"_tmhash)->GetValueType(), tmtest_rwy::GetTypeDesc());
}

TEST(MemberKinds, RegistrationOrderIsTheCallOrderWhateverTheDeclarationOrder) {
    const tmtype_desc* pair = tmtest_rwy_pair::GetTypeDesc();
    const char* kOrder[] = {"runway_pair",       "width", "material", "brightness", "marking_sidelines",
                            "marking_centreline"};
    ASSERT_EQ(pair->MemberCount(), std::size(kOrder));
    for (uint64_t i = 0; i < pair->MemberCount(); ++i) EXPECT_EQ(pair->Member(i).name.View(), kOrder[i]);
    tmtest_rwy_pair value;
    value.marking_sidelines = true;
    tmbytes out;
    // Members 4 and 5 are the two marking flags in registration order. The bytes 1 and 0 show each
    // bool stored as one byte, in that order.
    pair->Member(4).WriteBinary(out, &value);
    pair->Member(5).WriteBinary(out, &value);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), (std::vector<uint8_t>{1, 0}));
}

TEST(MemberKinds, ArrayOfRecordsTakesAtMostItsCountOfStoredElements) {
    // The readers' steps for an array of records: element k of the file goes to GetElementAddress(k).
    const tmmember_desc& ends = *tmtest_rwy_pair::GetTypeDesc()->FindMember("runway_pair"_tmhash);
    struct Case {
        int stored;
        double second_end_direction;
    };
    for (const Case c : {Case{3, 1}, Case{1, -5}}) {
        tmtest_rwy_pair pair;
        pair.runway_pair[1].direction = -5;
        int placed = 0;
        for (int k = 0; k < c.stored; ++k) {
            auto* end = static_cast<tmtest_rwy*>(ends.GetElementAddress(&pair, k));
            // Indices past the array's two ends give nullptr, so extra stored records are skipped;
            // with one stored record the second end keeps -5.
            if (!end) continue;
            end->direction = k;
            ++placed;
        }
        EXPECT_EQ(placed, std::min(c.stored, 2));
        EXPECT_EQ(pair.runway_pair[0].direction, 0);
        EXPECT_EQ(pair.runway_pair[1].direction, c.second_end_direction);
    }
}

}  // namespace

namespace {

TEST(MemberKinds, ReadBinaryAtHandsOnOnlyThePartOfThePayloadInsideTheBuffer) {
    tmbytes buffer;
    for (double v : {9.0, 1.0, 2.0, 3.0}) TmWriteValue(buffer, v);
    tmtest_schema schema;
    const tmmember_desc& params = SchemaMember("params");
    // The buffer holds 32 bytes. From offset 8 the length of 1000 is cut to the remaining 24
    // bytes, which are the doubles 1, 2 and 3.
    params.ReadBinaryAt(buffer, 8, 1000, &schema);  // the length reaches past the buffer's end
    ASSERT_EQ(schema.params.Count(), 3u);
    EXPECT_EQ(schema.params[0], 1.0);
    params.ReadBinaryAt(buffer, 40, 8, &schema);  // the position lies past it
    // A position past the end hands on nothing, and the list keeps its three values instead of
    // being emptied.
    EXPECT_EQ(schema.params.Count(), 3u);
    const tmmember_desc& f64 = SchemaMember("f64");
    f64.ReadBinaryAt(buffer, 0, 4, &schema);  // shorter than the value: unchanged
    // Four bytes are too few for a double, so f64 keeps the record's starting value of 2.5.
    EXPECT_EQ(schema.f64, 2.5);
    f64.ReadBinaryAt(buffer, 24, 8, &schema);
    // Offset 24 is the fourth double written, 3.0.
    EXPECT_EQ(schema.f64, 3.0);
}

}  // namespace

namespace {

TEST(MemberKinds, ByteTextsParseLikeTheirUnits) {
    // Every byte is the unit of the same value: each value member reads the bytes as it reads the units,
    // and finds the same first token that does not read whole. Numbers ending inside their token, signs
    // without digits, quotes and parentheses beside plain tokens, values out of range, and digit runs
    // longer than the parsers' window.
    const std::string kTexts[] = {
        "",
        "7",
        "-1 300 2",
        "(1 2) (3 4) ",
        "(1.5 -2.5 3 4",
        "true",
        "0x1p3",
        " 12.25e1 x",
        "\"a b\" c \"d",
        "caf\xe9 \xff\x80",
        std::string("a\0b", 3),
        "1\n2\r3\t4",
        "+ +5 +-5 - -x 5+ 1e 1e+ 1.5abc .5 5. 0x10 1,2",
        "\"3\"4 (5)6 7\"8\" 9(10)",
        "1e999 -1e999 1e-999 99999999999999999999 -9223372036854775809 4294967296",
        "+\t+\n+",
        std::string(70000, '0') + "12 3",
        "1" + std::string(70000, '0') + " 4",
        "2." + std::string(70000, '5') + "e1 -",
    };
    const tmtype_desc& type = *tmtest_schema::GetTypeDesc();
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        if (member.IsCompound()) continue;
        for (const std::string& text : kTexts) {
            SCOPED_TRACE(std::string(member.name.View()) + " <- " + testing::PrintToString(text));
            std::u16string units;
            // Each byte goes through uint8_t, so it becomes a unit of the same value and is not
            // sign-extended; both parsers then see the same characters, 0xE9 and the zero byte
            // included.
            for (const char c : text) units += static_cast<char16_t>(static_cast<uint8_t>(c));
            tmtest_schema from_units;
            tmtest_schema from_bytes;
            const tmvalue_read unit_read = member.ParseText(&from_units, tmstring16::FromView(units));
            tmstring16 scratch;
            const tmvalue_read byte_read = member.ParseTextBytes(&from_bytes, text, scratch);
            // Both records are compared through their binary forms, which cover every value kind
            // byte for byte.
            const tmbytes expected = BinaryOf(member, &from_units);
            const tmbytes read = BinaryOf(member, &from_bytes);
            EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()),
                      std::vector<uint8_t>(expected.begin(), expected.end()));
            // Beyond the value, the two reads must report the same oddity and the same token
            // position.
            EXPECT_EQ(byte_read.oddity, unit_read.oddity) << "the same departure from the writer's form";
            EXPECT_EQ(byte_read.at, unit_read.at) << "at the same token";
        }
    }
}

// A long value text reserves its list's storage from an estimate and reads every element as a short
// one does; a list too small ends with storage of exactly its count, one large enough keeps its storage
// (also one just large enough, below the estimate).
TEST(MemberKinds, LongValueListEndsWithTheStorageAShortOneWouldHave) {
    std::string text;
    // Builds over 200000 characters of values 0 to 255, with a double blank after every seventh,
    // then three tokens that are not bare integers. The final quoted "7" still reads as 7, as the
    // check for the last element expects.
    for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i % 256) + (i % 7 == 0 ? "  " : " ");
    text += "(9) 1.5 \"7\"";
    const tmmember_desc& member = SchemaMember("bytes");
    tmtest_schema from_units;
    const std::u16string units(text.begin(), text.end());
    member.ParseText(&from_units, tmstring16::FromView(units));
    const uint64_t count = from_units.bytes.Count();
    ASSERT_GT(count, 50000u);
    // Capacities 0 and 100 are too small, so the storage must end at exactly count. count itself
    // and 1 << 20 are large enough and are kept, which std::max(before, count) expresses.
    for (const uint64_t capacity : {uint64_t{0}, uint64_t{100}, count, uint64_t{1} << 20}) {
        SCOPED_TRACE(capacity);
        tmtest_schema from_bytes;
        from_bytes.bytes.Reserve(capacity);
        const uint64_t before = from_bytes.bytes.Capacity();
        tmstring16 scratch;
        member.ParseTextBytes(&from_bytes, text, scratch);
        ASSERT_EQ(from_bytes.bytes.Count(), count);
        EXPECT_EQ(from_bytes.bytes.Last(), 7u);
        // The bytes elements are one byte each, so memcmp over count bytes compares every element.
        EXPECT_EQ(std::memcmp(from_bytes.bytes.data, from_units.bytes.data, count), 0);
        EXPECT_EQ(from_bytes.bytes.Capacity(), std::max(before, count));
    }
}

}  // namespace

}  // namespace tmmember_kinds_test
