#include "foundation/tmsysmemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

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
