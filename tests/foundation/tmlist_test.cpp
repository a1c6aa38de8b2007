/*
 * Pins tmlist behaviour: the capacity sequences of automatic growth for several element sizes, and
 * exact sizing for Reserve, Copy, Append and ShrinkTo. It checks that Clear keeps storage, that
 * the list copes with adding its own elements, the lists with an inline area, and the tmbytes byte
 * list. Tracked counts live objects and carries a self-pointer, so any bytewise move of an element
 * that is not relocatable, or any missed destructor, shows up as a failed Intact() or a nonzero
 * live count.
 */
#include "foundation/tmlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exactly 24 bytes, so the first expected growth sequence belongs to 24-byte elements.
struct Record24 {
    double a = 1.0;
    double b = 2.0;
    double c = 3.0;
};
static_assert(sizeof(Record24) == 24);

struct Point {
    double x = 0;
    double y = 0;
};

// Counts constructions and destructions and is not bytewise relocatable (it points at itself).
struct Tracked {
    // Constructions minus destructions; tests reset it to 0 and expect 0 after the list's scope
    // ends.
    static inline int live = 0;
    int value = 0;
    // Every constructor re-initialises self to the new address and assignment leaves it alone, so
    // only a raw byte copy leaves self pointing at the old slot.
    Tracked* self = this;
    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    Tracked(Tracked&& o) noexcept : value(o.value) {
        ++live;
        o.value = -1;
    }
    Tracked& operator=(const Tracked& o) {
        value = o.value;
        return *this;
    }
    Tracked& operator=(Tracked&& o) noexcept {
        value = o.value;
        o.value = -1;
        return *this;
    }
    ~Tracked() { --live; }
    bool Intact() const { return self == this; }
};
// A heap-only list of Tracked counts as relocatable although Tracked does not, while a list with
// an inline area of four does not.
static_assert(!tm_is_relocatable<Tracked>::value);
static_assert(tm_is_relocatable<tmlist<Tracked>>::value);
static_assert(!tm_is_relocatable<tmlist<Tracked, 4>>::value);

template <class List>
std::vector<uint64_t> CapacitiesWhileAppending(List& list, int appends) {
    std::vector<uint64_t> seen;
    for (int i = 0; i < appends; ++i) {
        list.AddDefault();
        if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
    }
    return seen;
}

TEST(List, GrowthRuleDependsOnElementSize) {
    tmlist<Record24> records;
    EXPECT_EQ(CapacitiesWhileAppending(records, 32), (std::vector<uint64_t>{4, 10, 19, 32}));
    tmlist<float> floats;
    EXPECT_EQ(CapacitiesWhileAppending(floats, 76), (std::vector<uint64_t>{16, 40, 76}));
    tmlist<uint8_t> bytes;
    EXPECT_EQ(CapacitiesWhileAppending(bytes, 304), (std::vector<uint64_t>{64, 160, 304}));
    tmlist<Point> points;
    EXPECT_EQ(CapacitiesWhileAppending(points, 10), (std::vector<uint64_t>{4, 10}));
    struct Three {
        float v[3];
    };
    tmlist<Three> triples;
    // A 12-byte element starts at capacity 5, and five appends never grow it.
    EXPECT_EQ(CapacitiesWhileAppending(triples, 5), (std::vector<uint64_t>{5}));
}

TEST(List, EmptyListIsAllZero) {
    tmlist<Point> list;
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.Capacity(), 0u);
    EXPECT_EQ(sizeof(list), 24u);
}

TEST(List, AppendingRangeBeyondGrowthTakesExactNeed) {
    tmlist<std::string> target;
    for (int i = 0; i < 10; ++i) target.Add(std::to_string(i));
    // The list holds 10 and is asserted at capacity exactly 10, so the Append of 100 below must
    // grow.
    target.Reserve(10);
    ASSERT_EQ(target.Capacity(), 10u);
    tmlist<std::string> source;
    for (int i = 0; i < 100; ++i) source.Add("p" + std::to_string(i));
    // 10 + 100 needs 110, and the capacity is exactly 110 rather than a step of the growth rule.
    target.Append(source);
    EXPECT_EQ(target.Capacity(), 110u);
    EXPECT_EQ(target.count, 110u);
    EXPECT_EQ(target[9], "9");
    EXPECT_EQ(target[109], "p99");
}

TEST(List, ClearKeepsStorageForReuse) {
    tmlist<Point> list;
    for (int i = 0; i < 10; ++i) list.AddDefault();
    const Point* storage = list.data;
    const uint64_t capacity = list.Capacity();
    // Clear zeroes the count but keeps the block: refilling to the old capacity keeps the same
    // pointer, and one more element forces growth.
    list.Clear();
    EXPECT_EQ(list.count, 0u);
    for (uint64_t i = 0; i < capacity; ++i) list.AddDefault();
    EXPECT_EQ(list.data, storage);
    list.AddDefault();
    EXPECT_NE(list.Capacity(), capacity);
}

TEST(List, CopyTakesExactlyTheSourceCount) {
    tmlist<Point> list;
    for (int i = 0; i < 5; ++i) list.Add(Point{double(i), double(-i)});
    ASSERT_EQ(list.Capacity(), 10u);
    // Copy allocates the source count (5), not its capacity (10); copying an empty list allocates
    // nothing.
    tmlist<Point> copy = tmlist<Point>::Copy(list);
    EXPECT_EQ(copy.Capacity(), 5u);
    EXPECT_EQ(copy[4].y, -4.0);
    tmlist<Point> empty;
    tmlist<Point> empty_copy(empty);
    EXPECT_EQ(empty_copy.data, nullptr);
}

TEST(List, NonRelocatableElementsAreMovedProperly) {
    Tracked::live = 0;
    {
        tmlist<Tracked> list;
        // Fifty emplaces reallocate several times; Intact on every element proves each relocation
        // went through Tracked's constructors.
        for (int i = 0; i < 50; ++i) list.Emplace(i);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(list[i].value, i);
            EXPECT_TRUE(list[i].Intact()) << i;
        }
        EXPECT_EQ(Tracked::live, 50);
        list.RemoveAt(0);
        EXPECT_EQ(list[0].value, 1);
        // After RemoveAt(0) the values are 1..49; the evens 2..48 number 24, leaving 25 odd values
        // 1, 3, …, 49, and live drops to 25, so removed elements are destroyed.
        EXPECT_EQ(list.RemoveIf([](const Tracked& t) { return t.value % 2 == 0; }), 24u);
        EXPECT_EQ(list.count, 25u);
        EXPECT_EQ(list[1].value, 3);
        EXPECT_EQ(Tracked::live, 25);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(List, AddingOwnElementWhileFullCopiesItFirst) {
    tmlist<std::string> list;
    for (int i = 0; i < 4; ++i) list.Add(std::string(40, char('a' + i)));
    ASSERT_EQ(list.count, list.Capacity());
    // The list is full, so growing frees the block list[0] lives in; the result shows the argument
    // was copied before the move.
    list.Add(list[0]);
    EXPECT_EQ(list[4], std::string(40, 'a'));
    list.Resize(list.Capacity());
    // After Resize to capacity the list is full again; appending its own first three elements must
    // read them before reallocating, so the last appended is the 'c' string.
    list.AppendRange(list.data, 3);
    EXPECT_EQ(list[list.count - 1], std::string(40, 'c'));
}

TEST(List, ReserveIsExactAndOnlyGrows) {
    tmlist<Point> list;
    // Reserve gives exactly the requested capacity, and a smaller request leaves it unchanged.
    list.Reserve(7);
    EXPECT_EQ(list.Capacity(), 7u);
    list.Reserve(3);
    EXPECT_EQ(list.Capacity(), 7u);
    list.Destroy();
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(list.Capacity(), 0u);
}

TEST(List, ReserveOfHeapStorageKeepsTheElements) {
    // Relocatable elements grow in place: small blocks, blocks the heap maps on its own, lists of lists.
    tmlist<Point> points;
    for (int i = 0; i < 100; ++i) points.Add(Point{1.0 * i, -1.0 * i});
    tmlist<tmlist<int>> lists;
    for (int i = 0; i < 10; ++i) lists.AddDefault()->Add(i);
    // Capacities of 150, 65536 and 4194304 elements; each step rechecks count and contents, and
    // lists[9][0] shows the inner lists' storage survives being relocated.
    for (const uint64_t capacity : {uint64_t{150}, uint64_t{1} << 16, uint64_t{1} << 22}) {
        points.Reserve(capacity);
        lists.Reserve(capacity);
        EXPECT_EQ(points.Capacity(), capacity);
        ASSERT_EQ(points.Count(), 100u);
        EXPECT_EQ(points[99].y, -99);
        ASSERT_EQ(lists.Count(), 10u);
        EXPECT_EQ(lists[9][0], 9);
    }
}

// Heap storage ends at exactly max(n, count) elements, small blocks and blocks the heap maps on its own
// alike; a request at or above the capacity, and a list whose elements fit its inline area, keep their
// storage.
TEST(List, ShrinkToKeepsTheElementsInExactStorage) {
    struct Case {
        uint64_t count;
        uint64_t capacity;
        uint64_t n;
        uint64_t expected;
    };
    const uint64_t big = uint64_t{1} << 22;
    // Traced: 100 of 150 to 0 gives max(0, 100) = 100; to 120 gives 120; 1000 of 2^22 to 0 gives
    // 1000 and to 5000 gives 5000; 7 of 7 is already exact; 7 of 20 to 30 is above the capacity,
    // so it stays 20.
    for (const Case& c : {Case{100, 150, 0, 100}, Case{100, 150, 120, 120}, Case{1000, big, 0, 1000},
                          Case{1000, big, 5000, 5000}, Case{7, 7, 0, 7}, Case{7, 20, 30, 20}}) {
        SCOPED_TRACE(testing::Message() << c.count << " of " << c.capacity << " to " << c.n);
        tmlist<Point> points;
        points.Reserve(c.capacity);
        for (uint64_t i = 0; i < c.count; ++i) points.Add(Point{1.0 * i, -1.0 * i});
        const Point* const before = points.data;
        points.ShrinkTo(c.n);
        EXPECT_EQ(points.Capacity(), c.expected);
        ASSERT_EQ(points.Count(), c.count);
        for (uint64_t i = 0; i < c.count; ++i) ASSERT_EQ(points[i].y, -1.0 * i);
        // Only when the capacity is unchanged must the block be the same one.
        if (c.expected == c.capacity) {
            EXPECT_EQ(points.data, before);
        }
        // Adding after the shrink shows the list still grows from exactly sized storage.
        points.Add(Point{});
        EXPECT_EQ(points.Count(), c.count + 1);
    }
    Tracked::live = 0;
    {
        tmlist<Tracked, 4> list;
        for (int i = 0; i < 11; ++i) list.Emplace(i);
        // Eleven elements are on the heap, so ShrinkTo(0) gives exactly 11 and moves each element
        // through its constructors.
        list.ShrinkTo(0);
        EXPECT_EQ(list.Capacity(), 11u);
        for (int i = 0; i < 11; ++i) EXPECT_TRUE(list[i].Intact() && list[i].value == i) << i;
        EXPECT_EQ(Tracked::live, 11);
        tmlist<Tracked, 4> small;
        small.Emplace(1);
        // One element fits the inline area, so the list stays inline with capacity 4.
        small.ShrinkTo(0);
        EXPECT_TRUE(small.IsInline());
        EXPECT_EQ(small.Capacity(), 4u);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(InlineList, FifthRecordLeavesInlineAreaForTen) {
    Tracked::live = 0;
    {
        tmlist<Tracked, 4> list;
        EXPECT_TRUE(list.IsInline());
        EXPECT_EQ(list.Capacity(), 4u);
        for (int i = 0; i < 4; ++i) list.Emplace(i);
        EXPECT_TRUE(list.IsInline());
        // The fifth element leaves the inline area of four for a heap block of 10; four floats
        // with the same inline area grow to 22 instead.
        list.Emplace(4);
        EXPECT_FALSE(list.IsInline());
        EXPECT_EQ(list.Capacity(), 10u);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(list[i].Intact() && list[i].value == i);
    }
    EXPECT_EQ(Tracked::live, 0);
    tmlist<float, 4> floats;
    for (int i = 0; i < 5; ++i) floats.Add(float(i));
    EXPECT_EQ(floats.Capacity(), 22u);
}

TEST(InlineList, MovingTakesHeapStorageOrMovesInlineElements) {
    tmlist<Tracked, 4> small;
    small.Emplace(7);
    // An inline source has its elements moved one by one, leaving its count at 0.
    tmlist<Tracked, 4> moved(std::move(small));
    EXPECT_TRUE(moved.IsInline());
    EXPECT_EQ(moved[0].value, 7);
    EXPECT_TRUE(moved[0].Intact());
    EXPECT_EQ(small.count, 0u);

    tmlist<Tracked, 4> big;
    for (int i = 0; i < 6; ++i) big.Emplace(i);
    const Tracked* heap = big.data;
    // A heap source hands over its pointer and drops back to an empty inline state.
    tmlist<Tracked, 4> taken(std::move(big));
    EXPECT_EQ(taken.data, heap);
    EXPECT_TRUE(big.IsInline());
    EXPECT_EQ(big.count, 0u);
}

TEST(InlineList, ReserveAndClearReserve) {
    tmlist<int, 4> list;
    // A request within the inline four stays inline; Reserve(9) moves to a heap block of exactly 9
    // and keeps the element.
    list.Reserve(4);
    EXPECT_TRUE(list.IsInline());
    list.Add(1);
    list.Reserve(9);
    EXPECT_FALSE(list.IsInline());
    EXPECT_EQ(list.Capacity(), 9u);
    EXPECT_EQ(list[0], 1);
    // ClearReserve empties the list and returns to the inline area when 3 fits in it; 12 needs a
    // heap block of exactly 12.
    list.ClearReserve(3);
    EXPECT_TRUE(list.IsInline());
    EXPECT_EQ(list.count, 0u);
    list.ClearReserve(12);
    EXPECT_FALSE(list.IsInline());
    EXPECT_EQ(list.Capacity(), 12u);
}

TEST(Bytes, AssignFillReplacesSmallStorageExactly) {
    struct Case {
        uint64_t initial_capacity;
        uint64_t fill;
        uint64_t expected_capacity;
    };
    // Capacity 3 filled with 5 is replaced by exactly 5; capacity 10 already holds 5 and is kept;
    // 0 with 0 stays without storage.
    const Case cases[] = {{3, 5, 5}, {10, 5, 10}, {0, 0, 0}};
    for (const Case& c : cases) {
        tmbytes bytes;
        bytes.Reserve(c.initial_capacity);
        bytes.Resize(c.initial_capacity);
        for (uint64_t i = 0; i < c.initial_capacity; ++i) bytes[i] = 0xAA;
        bytes.AssignFill(c.fill, 0);
        EXPECT_EQ(bytes.Size(), c.fill);
        EXPECT_EQ(bytes.Capacity(), c.expected_capacity);
        for (uint64_t i = 0; i < c.fill; ++i) EXPECT_EQ(bytes[i], 0);
    }
}

TEST(Bytes, InitFillOfZeroHasNoStorage) {
    // A zero-length fill allocates nothing.
    EXPECT_EQ(tmbytes::InitFill(0, 7).data, nullptr);
    tmbytes three = tmbytes::InitFill(3, 7);
    EXPECT_EQ(three.Size(), 3u);
    EXPECT_EQ(three[2], 7);
}

TEST(Bytes, AppendAndResizeGrowByTheByteRule) {
    tmbytes bytes;
    // The first three bytes take the byte list's first growth step of 64; after Resize(64) fills
    // it, one more byte grows to 160, and the bytes Resize added read 0.
    bytes.AppendBytes("abc", 3);
    EXPECT_EQ(bytes.Capacity(), 64u);
    bytes.Resize(64);
    bytes.AppendBytes("d", 1);
    EXPECT_EQ(bytes.Capacity(), 160u);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[64], 'd');
}

}  // namespace
