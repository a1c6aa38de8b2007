// How the program's heap gives large blocks back.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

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

}  // namespace
