/*
 * Checks type descriptors: members added by hand or through the record macros and builder, lookup
 * by name hash with bases searched afterwards, and the compact registration text. A type's
 * descriptor is built once, whichever thread asks first. Create makes an instance on the heap, or,
 * given a load state, from a pool that reuses freed blocks of exactly the instance size.
 * tmtest_kind is a minimal member kind for filling descriptors without real value types.
 */
#include "reflection/tmtype_desc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "reflection/tmrecord_desc.h"
#include "tests/common/tmtest_records.h"
#include "tests/common/tmtest_registration.h"

namespace {

// A plain member kind for building descriptors by hand.
class tmtest_kind final : public tmmember_desc {
public:
    using tmmember_desc::tmmember_desc;
    tmstring8 GetTypeName() const override { return tmstring8::InitFromCString("test"); }
};

// Member storage starts at four and grows by half the old capacity, rounded down: 4, 6, 9, 13 (9 +
// 4), then 19 (13 + 6). Each member keeps the offset it was given, here its index.
TEST(TypeDesc, MemberSlotsGrowFromFourByHalf) {
    tmtype_desc desc;
    desc.Init("tmtest"_tmhash, "tmtest");
    std::vector<uint64_t> capacities;
    for (int i = 0; i < 19; ++i) {
        desc.AddMember<tmtest_kind>("m", i, 0);
        if (capacities.empty() || capacities.back() != desc.MemberCapacity())
            capacities.push_back(desc.MemberCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{4, 6, 9, 13, 19}));
    EXPECT_EQ(desc.MemberCount(), 19u);
    for (uint64_t i = 0; i < desc.MemberCount(); ++i) {
        EXPECT_EQ(desc.Member(i).offset, static_cast<int32_t>(i));
    }
}

// Among own members, the first one registered under a duplicate name wins. Bases are searched only
// after own members, so the base's name member at offset 101 is shadowed, while shared_base is
// still found in the base. An unknown name, or any name in an empty descriptor, gives null.
TEST(TypeDesc, FindMemberComparesHashesFirstRegisteredWinsBasesSearchedAfter) {
    tmtype_desc base;
    base.Init("tmtest_base"_tmhash, "tmtest_base");
    const tmmember_desc& in_base = base.AddMember<tmtest_kind>("shared_base", 100, 0);
    base.AddMember<tmtest_kind>("name", 101, 0);

    tmtype_desc desc;
    desc.Init("tmtest"_tmhash, "tmtest");
    desc.AddBase(base);
    const tmmember_desc& first = desc.AddMember<tmtest_kind>("name", 0, 0);
    desc.AddMember<tmtest_kind>("name", 1, 0);

    EXPECT_EQ(desc.FindMember("name"_tmhash), &first);
    EXPECT_EQ(desc.FindMember("shared_base"_tmhash), &in_base);
    EXPECT_EQ(desc.FindMember("absent"_tmhash), nullptr);

    tmtype_desc empty;
    empty.Init("tmtest_empty"_tmhash, "tmtest_empty");
    EXPECT_EQ(empty.FindMember("name"_tmhash), nullptr);
    EXPECT_EQ(empty.FindMember(TmHash("")), nullptr);
}

// A second Init also clears the members added earlier. Destroy frees their storage as well,
// leaving capacity zero.
TEST(TypeDesc, InitDropsMembersAndDestroyReleasesThem) {
    tmtype_desc desc;
    desc.Init("a"_tmhash, "a");
    desc.AddMember<tmtest_kind>("x", 0, 0);
    desc.Init("b"_tmhash, "b");
    EXPECT_EQ(desc.MemberCount(), 0u);
    EXPECT_EQ(desc.id, "b"_tmhash);
    desc.AddMember<tmtest_kind>("y", 0, 0);
    desc.Destroy();
    EXPECT_EQ(desc.MemberCount(), 0u);
    EXPECT_EQ(desc.MemberCapacity(), 0u);
}

// A descriptor with only an id and a name has no way to construct an instance, so Create returns
// null with or without a pool.
TEST(TypeDesc, ADescriptorWithOnlyInitCreatesNothing) {
    tmtype_desc desc;
    desc.Init("tmtest"_tmhash, "tmtest");
    EXPECT_EQ(desc.Create(nullptr), nullptr);
    tminstance_pool pool;
    tm2file_load_state state{&pool};
    EXPECT_EQ(desc.Create(&state), nullptr);
}

TEST(TypeDesc, RecordIdIsTheHashOfItsNameAndMembersKeepRegistrationOrder) {
    const tmtype_desc* desc = tmtest_element::GetTypeDesc();
    EXPECT_EQ(desc->id, "tmtest_element"_tmhash);
    EXPECT_EQ(desc->name.View(), "tmtest_element");
    ASSERT_EQ(desc->MemberCount(), 3u);
    EXPECT_EQ(desc->Member(0).name.View(), "x");
    EXPECT_EQ(desc->Member(1).name.View(), "label");
    EXPECT_EQ(desc->Member(2).name.View(), "ids");
    EXPECT_EQ(desc->Member(0).offset, static_cast<int32_t>(offsetof(tmtest_element, x)));
    EXPECT_EQ(desc->Member(1).offset, static_cast<int32_t>(offsetof(tmtest_element, label)));
    EXPECT_EQ(desc->Member(2).offset, static_cast<int32_t>(offsetof(tmtest_element, ids)));
    // Lookup uses the registered name, so the C++ field embedded is found only as mesh.
    EXPECT_EQ(tmtest_schema::GetTypeDesc()->FindMember("mesh"_tmhash)->offset,
              static_cast<int32_t>(offsetof(tmtest_schema, embedded)));
    EXPECT_EQ(tmtest_schema::GetTypeDesc()->FindMember("embedded"_tmhash), nullptr);
}

// A record with the layout of another under its own type name registers the inherited members.
struct tmtest_rwy_end : tmtest_rwy {
    static const tmtype_desc* GetTypeDesc();
};
// The macro records offsets within the inherited tmtest_rwy layout; direction is registered under
// the name heading.
TM_RECORD_BEGIN(tmtest_rwy_end)
    TM_MEMBER(threshold)
    TM_MEMBER_NAMED("heading", direction)
TM_RECORD_END()

TEST(TypeDesc, DerivedRecordRegistersInheritedMembersAtTheirOffsets) {
    const tmtype_desc* desc = tmtest_rwy_end::GetTypeDesc();
    EXPECT_EQ(desc->name.View(), "tmtest_rwy_end");
    ASSERT_EQ(desc->MemberCount(), 2u);
    EXPECT_EQ(desc->Member(0).offset, static_cast<int32_t>(offsetof(tmtest_rwy, threshold)));
    EXPECT_EQ(desc->Member(1).offset, static_cast<int32_t>(offsetof(tmtest_rwy, direction)));
    EXPECT_EQ(desc->Member(1).GetTypeName().View(), "float64");

    tmtest_rwy_end end;
    // ParseText writes through the registered offset: heading sets direction to 1.25, and "3 4"
    // fills the vector's x and y.
    desc->FindMember("heading"_tmhash)->ParseText(&end, tmstring16::InitFromCString("1.25"));
    desc->FindMember("threshold"_tmhash)->ParseText(&end, tmstring16::InitFromCString("3 4"));
    EXPECT_EQ(end.direction, 1.25);
    EXPECT_EQ(end.threshold.y, 4.0);
}

// The compact registration text shows bases, member flags and an id that is not the name's hash, so that
// one string pins all of them.
struct tmtest_own_id {
    float64 x = 0;
    static const tmtype_desc* GetTypeDesc();
};
const tmtype_desc* tmtest_own_id::GetTypeDesc() {
    // The id 0x1234 is passed explicitly instead of the name's hash.
    static tmrecord_desc<tmtest_own_id> desc("tmtest_own_id", 0x1234, [](tmrecord_builder<tmtest_own_id>& b) {
        b.Member("x", &tmtest_own_id::x);
    });
    return &desc;
}

// The text is the name, any base in parentheses, then name:type for each member. A flag value
// follows an exclamation mark, and an id= suffix appears only for an own id.
// TmRegistrationMismatches reports only pairs whose text differs; the matching tmtest_rwy_end pair
// adds nothing.
TEST(TypeDesc, RegistrationTextShowsBasesFlagsAndOwnIds) {
    EXPECT_EQ(TmRegistrationText(*tmtest_rwy_end::GetTypeDesc()),
              "tmtest_rwy_end: threshold:vector2_float64 heading:float64");
    EXPECT_EQ(TmRegistrationText(*tmtest_based::GetTypeDesc()),
              "tmtest_based(tm_airport_pd_rwy): extra:float64");
    EXPECT_EQ(TmRegistrationText(*tmtest_own_id::GetTypeDesc()), "tmtest_own_id: x:float64 id=1234");
    // The empty builder leaves room for one member added by hand, which carries kFlagPolymorphic.
    tmrecord_desc<tmtest_own_id> flagged("tmtest_flagged", [](tmrecord_builder<tmtest_own_id>&) {});
    flagged.AddMember<tmmember_value<float64>>("x", 0, tmmember_desc::kFlagPolymorphic);
    EXPECT_EQ(TmRegistrationText(flagged), "tmtest_flagged: x:float64!100000");
    EXPECT_EQ(TmRegistrationMismatches({{tmtest_own_id::GetTypeDesc(), "tmtest_own_id: x:float64"},
                                        {tmtest_rwy_end::GetTypeDesc(),
                                         "tmtest_rwy_end: threshold:vector2_float64 heading:float64"}}),
              "expected: tmtest_own_id: x:float64\n   found: tmtest_own_id: x:float64 id=1234\n");
}

// Eight threads race on the first call. Each must receive the same descriptor, and it must hold
// all 38 members.
TEST(TypeDesc, GetterBuildsOneDescriptorWhateverThreadAsks) {
    std::vector<const tmtype_desc*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = tmtest_schema::GetTypeDesc(); });
    }
    for (std::thread& t : threads) t.join();
    for (const tmtype_desc* d : seen) EXPECT_EQ(d, tmtest_schema::GetTypeDesc());
    EXPECT_EQ(tmtest_schema::GetTypeDesc()->MemberCount(), 38u);
}

// The live counter and the default x of 1.5 show that the heap instance was constructed;
// DestroyInstance runs its destructor.
TEST(TypeDesc, CreateOnTheHeapGivesTheRecordDefaults) {
    const tmtype_desc* desc = tmtest_element::GetTypeDesc();
    const int live = tmtest_element::live;
    void* instance = desc->Create(nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(tmtest_element::live, live + 1);
    EXPECT_EQ(static_cast<tmtest_element*>(instance)->x, 1.5);
    desc->DestroyInstance(instance);
    EXPECT_EQ(tmtest_element::live, live);
}

// A free block is reused only when its size equals InstanceSize, and the 8-byte block never does.
// A reused block is constructed again, so the x of 9 written before release reads back as 1.5.
TEST(TypeDesc, CreateWithAPoolReusesABlockOfTheSameSizeOnly) {
    const tmtype_desc* desc = tmtest_element::GetTypeDesc();
    tminstance_pool pool;
    tm2file_load_state state{&pool};
    uint8_t other_block[8];
    pool.free_blocks.Add({other_block, 8});

    // Only a block of another size: a new arena block, the free list unchanged.
    void* first = desc->Create(&state);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.free_blocks.Count(), 1u);
    EXPECT_EQ(pool.arena.chunk_count, 1u);

    // Released, its block is taken again and the list shrinks by one.
    static_cast<tmtest_element*>(first)->x = 9;
    pool.Release(*desc, first);
    EXPECT_EQ(pool.free_blocks.Count(), 2u);
    void* second = desc->Create(&state);
    EXPECT_EQ(second, first);
    EXPECT_EQ(static_cast<tmtest_element*>(second)->x, 1.5);
    ASSERT_EQ(pool.free_blocks.Count(), 1u);
    EXPECT_EQ(pool.free_blocks[0].block, other_block);
    pool.Release(*desc, second);

    // A matching entry without a block falls back to the arena.
    tminstance_pool empty_entry;
    // An entry of the right size with no block is removed from the free list, and the instance
    // comes from the arena instead.
    empty_entry.free_blocks.Add({nullptr, desc->InstanceSize()});
    tm2file_load_state empty_state{&empty_entry};
    void* fresh = desc->Create(&empty_state);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(empty_entry.free_blocks.Count(), 0u);
    empty_entry.Release(*desc, fresh);
}

// Offsets include padding, such as between the one-byte a and the double b, and hold for class
// members such as tmlist and the fixed string.
TEST(TypeDesc, MemberOffsetIsTheOffsetOfTheMemberPointer) {
    struct Plain {
        int8 a;
        double b;
        tmlist<int32> c;
        stringt8c<5> d;
    };
    EXPECT_EQ(TmMemberOffset(&Plain::a), static_cast<int32_t>(offsetof(Plain, a)));
    EXPECT_EQ(TmMemberOffset(&Plain::b), static_cast<int32_t>(offsetof(Plain, b)));
    EXPECT_EQ(TmMemberOffset(&Plain::c), static_cast<int32_t>(offsetof(Plain, c)));
    EXPECT_EQ(TmMemberOffset(&Plain::d), static_cast<int32_t>(offsetof(Plain, d)));
}

}  // namespace
