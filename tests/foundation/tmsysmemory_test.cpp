#include "foundation/tmsysmemory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "tests/foundation/sanitizer_heap.h"

namespace {

TEST(SysMemory, HeaderPrecedesEveryBlock) {
    void* p = tmsysmemory::Alloc(100);
    ASSERT_NE(p, nullptr);
    const tmsysmemory_header* h = tmsysmemory::Header(p);
    EXPECT_EQ(h->base, static_cast<uint8_t*>(p) - 16);
    EXPECT_EQ(h->total, 116u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    tmsysmemory::Free(p);
}

TEST(SysMemory, ReallocOfNullIsZeroFilledAndGrowthKeepsContents) {
    auto* p = static_cast<uint8_t*>(tmsysmemory::Realloc(nullptr, 64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
    for (int i = 0; i < 64; ++i) p[i] = static_cast<uint8_t>(i);
    p = static_cast<uint8_t*>(tmsysmemory::Realloc(p, 4096));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], i);
    EXPECT_EQ(tmsysmemory::Header(p)->total, 4096u + 16u);
    p = static_cast<uint8_t*>(tmsysmemory::Realloc(p, 8));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], i);
    tmsysmemory::Free(p);
}

TEST(SysMemory, NullAndEmptyReleasesDoNothing) {
    tmsysmemory::Free(nullptr);
    tmsysmemory_block empty;
    tmsysmemory::FreeBlock(empty);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(SysMemory, SizeWhoseHeaderOverflowsFailsInsteadOfWrapping) {
    const uint64_t huge = std::numeric_limits<uint64_t>::max() - 8;
    EXPECT_EQ(tmsysmemory::Alloc(huge), nullptr);
    void* p = tmsysmemory::Alloc(8);
    EXPECT_EQ(tmsysmemory::Realloc(p, huge), nullptr);  // the old block stays valid
    tmsysmemory::Free(p);
    EXPECT_DEATH(tmsysmemory::AllocOrDie(huge), "out of memory");
}

TEST(SysMemory, BlocksCarryNoHeader) {
    tmsysmemory_block block;
    tmsysmemory::AllocBlock(block, 48, true, 16, "lz_allocator");
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(block.base, block.data);
    EXPECT_EQ(block.size, 48u);
    const auto* bytes = static_cast<const uint8_t*>(block.data);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(bytes[i], 0);
    tmsysmemory::FreeBlock(block);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.base, nullptr);
    EXPECT_EQ(block.size, 0u);
}

// A byte pattern that tells every offset of a block from its neighbours.
uint8_t PatternByte(uint64_t i) {
    return static_cast<uint8_t>(i * 7 + (i >> 12));
}

// Growing or shrinking a block keeps its bytes up to the smaller size, whether the heap extends it where
// it is, copies it, or remaps the pages of a block it took from the system (those of 32 MiB and more, in
// any setting of the C library's heap); an empty descriptor gets a new block.
TEST(SysMemory, ResizedBlockKeepsItsBytesUpToTheSmallerSize) {
    struct Case {
        uint64_t from;  // 0: an empty descriptor
        uint64_t to;
    };
    const Case kCases[] = {
        {0, 100},
        {100, 5000},
        {5000, 100},
        {64 << 10, 1 << 20},
        {1 << 20, 48 << 20},
        {48 << 20, 96 << 20},
        {96 << 20, 4096},
        {300, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        tmsysmemory_block block;
        if (c.from != 0) {
            tmsysmemory::AllocBlock(block, c.from, false);
            ASSERT_NE(block.data, nullptr);
            auto* bytes = static_cast<uint8_t*>(block.data);
            for (uint64_t i = 0; i < c.from; ++i) bytes[i] = PatternByte(i);
        }
        ASSERT_TRUE(tmsysmemory::ResizeBlock(block, c.to));
        ASSERT_NE(block.data, nullptr);
        EXPECT_EQ(block.base, block.data);
        EXPECT_EQ(block.size, c.to);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % 16, 0u);
        auto* bytes = static_cast<uint8_t*>(block.data);
        uint64_t differing = 0;
        for (uint64_t i = 0; i < std::min(c.from, c.to); ++i) differing += bytes[i] != PatternByte(i);
        EXPECT_EQ(differing, 0u);
        if (c.to != 0) bytes[c.to - 1] = 1;  // the whole new size is the block's
        tmsysmemory::FreeBlock(block);
    }
}

TEST(SysMemory, ResizeBeyondTheAddressSpaceFailsAndKeepsTheBlock) {
    tmsysmemory_block block;
    tmsysmemory::AllocBlock(block, 64, false);
    ASSERT_NE(block.data, nullptr);
    std::memset(block.data, 0x5a, 64);
    const tmsysmemory_block before = block;
    EXPECT_FALSE(tmsysmemory::ResizeBlock(block, std::numeric_limits<uint64_t>::max() - 8));
    EXPECT_EQ(block.data, before.data);
    EXPECT_EQ(block.size, 64u);
    EXPECT_EQ(static_cast<const uint8_t*>(block.data)[63], 0x5a);
    tmsysmemory::FreeBlock(block);
}

uint64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt);
}

// A large block that grows keeps its pages where they are, mapped or not: the C library remaps them
// instead of copying, so pages never written are not faulted in (a copy would fault twice as many pages
// as the old block has: each read of an unwritten one, each write of the new block).
TEST(SysMemory, LargeBlockGrowsWithoutFaultingInItsPages) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the remapping is the GNU C library's";
#else
    if (kSanitizerHeap) GTEST_SKIP() << "a sanitizer's allocator replaces the C library's heap";
    constexpr uint64_t kOld = uint64_t{64} << 20;  // 16,384 pages, above any mapping threshold of the heap
    constexpr uint64_t kPage = 4096;
    tmsysmemory_block block;
    tmsysmemory::AllocBlock(block, kOld, false);
    ASSERT_NE(block.data, nullptr);
    auto* bytes = static_cast<uint8_t*>(block.data);
    for (uint64_t i = 0; i < kOld; i += 64 * kPage) bytes[i] = PatternByte(i);  // one page in 64 written
    const uint64_t faults = MinorFaults();
    ASSERT_TRUE(tmsysmemory::ResizeBlock(block, 3 * kOld));
    EXPECT_LT(MinorFaults() - faults, 64u);
    bytes = static_cast<uint8_t*>(block.data);
    uint64_t differing = 0;
    for (uint64_t i = 0; i < kOld; i += 64 * kPage) differing += bytes[i] != PatternByte(i);
    EXPECT_EQ(differing, 0u);
    tmsysmemory::FreeBlock(block);
#endif
}

TEST(SysMemoryArena, OneByteRequestsLieSixteenBytesApart) {
    tmsysmemory_arena arena(256);
    auto* a = static_cast<uint8_t*>(arena.Alloc(1));
    auto* b = static_cast<uint8_t*>(arena.Alloc(1));
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(a[0], 0);
}

TEST(SysMemoryArena, RequestThatDoesNotFitStartsNewChunk) {
    tmsysmemory_arena arena(64);
    arena.Alloc(40);
    EXPECT_EQ(arena.used, 48u);
    void* second = arena.Alloc(32);
    EXPECT_EQ(arena.chunk_count, 2u);
    EXPECT_EQ(second, arena.chunks[1].get());
    EXPECT_EQ(arena.used, 32u);
}

TEST(SysMemoryArena, ChunkTableGrowsByHalf) {
    tmsysmemory_arena arena(16);
    const uint64_t expected_capacity[] = {4, 4, 4, 4, 6, 6, 9, 9, 9, 13};
    for (uint64_t i = 0; i < 10; ++i) {
        ASSERT_NE(arena.Alloc(16), nullptr);
        EXPECT_EQ(arena.chunk_count, i + 1);
        EXPECT_EQ(arena.chunk_capacity, expected_capacity[i]) << "chunk " << i + 1;
    }
}

TEST(SysMemoryArena, RequestLargerThanChunkIsRefused) {
    tmsysmemory_arena arena(64);
    EXPECT_EQ(arena.Alloc(65), nullptr);
    EXPECT_EQ(arena.chunk_count, 0u);
    EXPECT_NE(arena.Alloc(64), nullptr);
    EXPECT_EQ(arena.used, 64u);
}

}  // namespace
