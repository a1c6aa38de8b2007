#include "foundation/tmsysmemory.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "foundation/tmsyslog.h"

namespace tmsysmemory {

namespace {

bool TotalSize(uint64_t size, uint64_t& total) {
    if (size > std::numeric_limits<uint64_t>::max() - kHeaderSize ||
        size + kHeaderSize > std::numeric_limits<size_t>::max()) {
        return false;
    }
    total = size + kHeaderSize;
    return true;
}

void* WriteBlockHeader(void* base, uint64_t total) {
    auto* header = static_cast<tmsysmemory_header*>(base);
    header->base = base;
    header->total = total;
    return static_cast<uint8_t*>(base) + kHeaderSize;
}

}  // namespace

void* Alloc(uint64_t size) {
    uint64_t total = 0;
    if (!TotalSize(size, total)) return nullptr;
    void* base = std::malloc(total);
    return base ? WriteBlockHeader(base, total) : nullptr;
}

const tmsysmemory_header* Header(const void* p) {
    return reinterpret_cast<const tmsysmemory_header*>(static_cast<const uint8_t*>(p) - kHeaderSize);
}

void Free(void* p) {
    if (!p) return;
    std::free(Header(p)->base);
}

void* Realloc(void* p, uint64_t size) {
    uint64_t total = 0;
    if (!TotalSize(size, total)) return nullptr;
    if (!p) {
        void* base = std::calloc(1, total);
        return base ? WriteBlockHeader(base, total) : nullptr;
    }
    void* base = std::realloc(Header(p)->base, total);
    return base ? WriteBlockHeader(base, total) : nullptr;
}

void AllocBlock(tmsysmemory_block& block, uint64_t size, bool zero, uint64_t /*alignment*/,
                const char* /*tag*/) {
    block = {};
    if (size > std::numeric_limits<size_t>::max()) return;
    // malloc's blocks are 16-byte aligned on this platform, which covers the alignments asked for.
    void* data = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (!data) return;
    block.data = data;
    block.base = data;
    block.size = size;
}

bool ResizeBlock(tmsysmemory_block& block, uint64_t size) {
    // No object may be larger than a pointer difference can count; the heap refuses such a size anyway.
    if (size > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max())) return false;
    if (!block.data) {
        AllocBlock(block, size, false);
        return block.data != nullptr;
    }
    // glibc's realloc extends a heap block into free memory behind it and moves a mapped block with
    // mremap; only a heap block that cannot grow where it is gets copied.
    void* data = std::realloc(block.base, size ? size : 1);
    if (!data) return false;
    block.data = data;
    block.base = data;
    block.size = size;
    return true;
}

void FreeBlock(tmsysmemory_block& block) {
    if (!block.data) return;
    std::free(block.base);
    block = {};
}

void OutOfMemory(uint64_t size) {
    // Straight to the console, with the log's mark of its level: the log itself may need memory.
    const std::string_view mark = tmsyslog::MarkOf(tmsyslog_level::kError);
    std::fprintf(stderr, "%.*sout of memory (request of %llu bytes)\n", static_cast<int>(mark.size()),
                 mark.data(), static_cast<unsigned long long>(size));
    std::fflush(stderr);
    std::abort();
}

void* AllocOrDie(uint64_t size) {
    void* p = Alloc(size);
    if (!p) OutOfMemory(size);
    return p;
}

void* ReallocOrDie(void* p, uint64_t size) {
    void* q = Realloc(p, size);
    if (!q) OutOfMemory(size);
    return q;
}

}  // namespace tmsysmemory

tmsysmemory_arena::~tmsysmemory_arena() = default;

void tmsysmemory_arena::ReserveChunks(uint64_t capacity) {
    const uint64_t slots = capacity < 4 ? 4 : capacity;
    auto table = std::make_unique<std::unique_ptr<uint8_t[]>[]>(slots);
    for (uint64_t i = 0; i < chunk_count; ++i) table[i] = std::move(chunks[i]);
    chunks = std::move(table);
    chunk_capacity = slots;
}

void* tmsysmemory_arena::Alloc(uint64_t n) {
    if (n > chunk_size) return nullptr;  // no chunk can hold it; refuse instead of overrunning
    if (chunk_count == 0 || n > chunk_size - used) {
        if (chunk_count == chunk_capacity) ReserveChunks(chunk_capacity + chunk_capacity / 2);
        chunks[chunk_count] = std::make_unique<uint8_t[]>(chunk_size);  // value-initialised: zero-filled
        ++chunk_count;
        used = 0;
    }
    uint8_t* result = chunks[chunk_count - 1].get() + used;
    const uint64_t rounded = (n + 15) & ~uint64_t{15};
    used = rounded > chunk_size - used ? chunk_size : used + rounded;
    return result;
}
