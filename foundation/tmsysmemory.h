#pragma once
// The engine's path to the heap for its own containers, and a chunked bump allocator.
//
// Every block from tmsysmemory::Alloc / Realloc carries a 16-byte header {base, total} directly in front of
// the data pointer, so a block can be grown or released from the data pointer alone.

#include <cstddef>
#include <cstdint>
#include <memory>

struct tmsysmemory_header {
    void* base;      // start of the underlying heap block (the header itself)
    uint64_t total;  // size of the underlying heap block in bytes, header included
};
static_assert(sizeof(tmsysmemory_header) == 16);

// A plain heap block without header (used by the LZ back end).
struct tmsysmemory_block {
    void* data = nullptr;  // usable bytes, null when empty
    void* base = nullptr;  // what goes back to the heap (equal to data)
    uint64_t size = 0;     // requested size in bytes
};

namespace tmsysmemory {

inline constexpr uint64_t kHeaderSize = sizeof(tmsysmemory_header);

// size usable bytes behind a header, uninitialised; null when the heap is exhausted or size + header
// does not fit 64 bits.
void* Alloc(uint64_t size);
// Releases a block of Alloc / Realloc; null is ignored.
void Free(void* p);
// p null: a new zero-filled block. Otherwise the block is resized (contents kept up to the smaller size,
// may move). Null on exhaustion, in which case p stays valid.
void* Realloc(void* p, uint64_t size);
// Header of a block of Alloc / Realloc.
const tmsysmemory_header* Header(const void* p);

// A block of exactly size bytes without header; alignment (at most 16) and tag are accepted for the
// caller's bookkeeping and not used. block.data is null on failure.
void AllocBlock(tmsysmemory_block& block, uint64_t size, bool zero, uint64_t alignment = 16,
                const char* tag = nullptr);
// Resizes a block of AllocBlock (an empty descriptor: allocates one) to size bytes, keeping its first
// min(old, new size) bytes; bytes beyond them are uninitialised. The heap grows the block in place where
// the memory behind it is free; a block it maps from the system (32 MiB and more whatever the heap's
// settings, 128 KiB and more in the program, which sets that threshold) is moved by remapping its pages,
// which copies nothing and leaves pages never written unmapped; other blocks are copied. False when the
// heap is exhausted or size is beyond what an object may span (PTRDIFF_MAX), the block then unchanged.
bool ResizeBlock(tmsysmemory_block& block, uint64_t size);
// Releases a block of AllocBlock and zeroes the descriptor; an empty descriptor is ignored.
void FreeBlock(tmsysmemory_block& block);

// The one out-of-memory handler of the containers: prints the failed request and terminates.
[[noreturn]] void OutOfMemory(uint64_t size);
// Alloc / Realloc for the containers, which never see a null result.
void* AllocOrDie(uint64_t size);
void* ReallocOrDie(void* p, uint64_t size);

}  // namespace tmsysmemory

// Chunked bump allocator: hands out 16-byte aligned, zero-filled pieces of chunk_size-byte chunks and
// releases them all at once when destroyed. Not thread-safe; the owner serialises use.
class tmsysmemory_arena {
public:
    explicit tmsysmemory_arena(uint64_t chunk_size = 0) : chunk_size(chunk_size) {}
    ~tmsysmemory_arena();
    tmsysmemory_arena(const tmsysmemory_arena&) = delete;
    tmsysmemory_arena& operator=(const tmsysmemory_arena&) = delete;

    // n bytes from the newest chunk, or from a new one when the rest does not hold n. A request larger
    // than chunk_size cannot be served and returns null.
    void* Alloc(uint64_t n);
    // Replaces the chunk table by one of max(capacity, 4) slots keeping the chunks in use.
    void ReserveChunks(uint64_t capacity);

    uint64_t chunk_count = 0;     // chunks in use
    uint64_t chunk_capacity = 0;  // slots of the chunk table
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> chunks;
    uint64_t chunk_size = 0;  // bytes per chunk, set before the first allocation
    uint64_t used = 0;        // bytes handed out from the newest chunk
};
