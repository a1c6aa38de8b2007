/*
 * Checks tmfunction's storage rules through its observable state. Closures of up to 32 bytes that
 * can move bytewise live inside the object, while larger ones or ones holding a std::string go to
 * a heap block. IsInlineTarget and Size report which applies. Moves, copies and swaps must keep
 * each target callable and empty the moved-from object. For heap targets they must hand over the
 * block without copying the closure.
 */
#include "foundation/tmfunction.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

TEST(Function, ThirtyTwoByteClosureIsInlineThirtyThreeIsNot) {
    std::array<char, 32> a32{};
    a32[31] = 5;
    // The closure is exactly its 32-byte captured array, the largest size kept inline.
    tmfunction<int()> f32([a32] { return int(a32[31]); });
    EXPECT_TRUE(f32.IsInlineTarget());
    EXPECT_EQ(f32.Size(), 32u);
    EXPECT_EQ(f32(), 5);

    std::array<char, 33> a33{};
    a33[32] = 6;
    tmfunction<int()> f33([a33] { return int(a33[32]); });
    EXPECT_FALSE(f33.IsInlineTarget());
    EXPECT_EQ(f33.Size(), 33u);
    EXPECT_EQ(f33(), 6);
}

TEST(Function, ClosuresThatCannotBeRelocatedBytewiseGoToTheHeap) {
    std::string text = "kept";
    // Capturing a std::string sends even a small closure to the heap. text.size() is 4, so the
    // calls return 5 and 6.
    tmfunction<uint64_t(uint64_t)> f([text](uint64_t i) { return text.size() + i; });
    EXPECT_FALSE(f.IsInlineTarget());
    tmfunction<uint64_t(uint64_t)> moved(std::move(f));
    EXPECT_EQ(moved(1), 5u);
    tmfunction<uint64_t(uint64_t)> copy(moved);
    EXPECT_EQ(copy(2), 6u);
}

TEST(Function, CopyingEmptyGivesEmpty) {
    tmfunction<void()> empty;
    tmfunction<void()> copy(empty);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(copy.IsInlineTarget());
    copy();  // does nothing
}

TEST(Function, MovingHeapCallableTransfersBlockWithoutCopy) {
    static int copies = 0;
    static int destroys = 0;
    struct Big {
        char pad[64] = {};
        Big() = default;
        Big(const Big&) { ++copies; }
        ~Big() { ++destroys; }
        int operator()() const { return 9; }
    };
    // Counters are reset again after construction, because building from the temporary Big{}
    // copies and destroys it. Only g's destruction at scope exit should remain.
    copies = destroys = 0;
    {
        tmfunction<int()> f{Big{}};
        const int copies_after_construction = copies;
        tmfunction<int()> g;
        tmfunction<int()>::Move(g, f);
        EXPECT_EQ(copies, copies_after_construction);
        EXPECT_TRUE(f.IsEmpty());
        EXPECT_TRUE(f.IsInlineTarget());
        EXPECT_EQ(g(), 9);
        destroys = 0;
    }
    EXPECT_EQ(destroys, 1);  // g's callable destroyed exactly once; f held nothing
}

TEST(Function, MovingInlineCallableEmptiesSource) {
    int x = 3;
    tmfunction<int()> f([&x] { return x; });
    tmfunction<int()> g(std::move(f));
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_EQ(g(), 3);
}

TEST(Function, SwapKeepsInlineTargetsInTheirOwnValue) {
    tmfunction<int()> a([] { return 1; });
    tmfunction<int()> b([] { return 2; });
    // Two inline targets are exchanged by value, and both stay inline.
    tmfunction<int()>::Swap(a, b);
    EXPECT_TRUE(a.IsInlineTarget());
    EXPECT_TRUE(b.IsInlineTarget());
    EXPECT_EQ(a(), 2);
    EXPECT_EQ(b(), 1);

    std::string s = "heap";
    tmfunction<int()> h([s] { return int(s.size()); });
    // Swapping with a heap target hands the block to a and the inline closure to h.
    tmfunction<int()>::Swap(a, h);
    EXPECT_FALSE(a.IsInlineTarget());
    EXPECT_TRUE(h.IsInlineTarget());
    EXPECT_EQ(a(), 4);
    EXPECT_EQ(h(), 2);
}

TEST(Function, ArgumentsAreForwardedByReference) {
    tmfunction<void(int&)> inc([](int& v) { ++v; });
    int v = 1;
    inc(v);
    EXPECT_EQ(v, 2);
    tmfunction<int(int, int)> cmp([](int a, int b) { return a - b; });
    EXPECT_EQ(cmp(5, 7), -2);
}

}  // namespace
