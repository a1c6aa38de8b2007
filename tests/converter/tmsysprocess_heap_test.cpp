// How the program's heap gives large blocks back.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "converter/tmsysprocess.h"
#include "tests/foundation/sanitizer_heap.h"

namespace {

// A block of the size with every byte written (so that it is resident and not optimised away).
void* TouchedBlock(size_t size) {
    void* volatile block = std::malloc(size);
    if (block) std::memset(block, 1, size);
    return block;
}

// After one airport has freed a large buffer, the next airport's buffers of a smaller size must still come
// from the system and go back to it when freed, rather than stay resident inside the heap.
TEST(TmSysProcessHeap, LargeBlocksGoBackToTheSystemAfterBiggerOnesWereFreed) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the heap statistics are the GNU C library's";
#else
    if (kSanitizerHeap) GTEST_SKIP() << "a sanitizer's allocator replaces the C library's heap";
    ASSERT_TRUE(tmsysprocess::LimitRetainedHeap());
    for (const size_t size : {size_t{16} << 20, size_t{6} << 20}) std::free(TouchedBlock(size));

    for (const size_t size : {size_t{256} << 10, size_t{1} << 20, size_t{4} << 20}) {
        SCOPED_TRACE(size);
        const size_t before = mallinfo2().hblkhd;
        void* block = TouchedBlock(size);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(mallinfo2().hblkhd, before + size);  // taken from the system
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, before);  // and given back
    }
#endif
}

// An airport's many small blocks, freed together, stay in the heap up to 1 MiB, so that the next airport
// takes them again without the heap going back to the system for each; beyond that the heap gives back.
TEST(TmSysProcessHeap, FreedSmallBlocksStayUpToOneMebibyte) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the heap statistics are the GNU C library's";
#else
    if (kSanitizerHeap) GTEST_SKIP() << "a sanitizer's allocator replaces the C library's heap";
    ASSERT_TRUE(tmsysprocess::LimitRetainedHeap());
    constexpr size_t kBlock = 4 << 10;
    for (const size_t total : {size_t{960} << 10, size_t{4} << 20}) {
        SCOPED_TRACE(total);
        std::vector<void*> blocks;
        for (size_t taken = 0; taken < total; taken += kBlock) blocks.push_back(TouchedBlock(kBlock));
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
        const size_t kept = mallinfo2().keepcost;
        if (total < (size_t{1} << 20)) {
            // Kept for the next airport: by default the heap would keep at most its 128 KiB pad.
            EXPECT_GE(kept, size_t{384} << 10);
        } else {
            EXPECT_LE(kept, (size_t{1} << 20) + (size_t{128} << 10)) << "given back beyond 1 MiB and the pad";
        }
    }
#endif
}

}  // namespace
