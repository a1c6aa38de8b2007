#include "foundation/tmcompress.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "foundation/tmbyteorder.h"
#include "foundation/tmlzham.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsysmemory.h"
#include "foundation/tmsysthread_pool.h"

namespace tmcompress {

namespace {

// ---------------------------------------------------------------------------------------------------------
// lzham's memory: plain blocks of the engine allocator, each with a 16-byte prefix holding the requested
// size (lzham asks for a block's size, and FreeBlock wants the whole block back).

constexpr uint64_t kLzPrefixSize = 16;
constexpr const char* kLzAllocatorTag = "lz_allocator";

// Allocations of the codecs' memory hooks that failed, process-wide: lzham compresses with a helper thread
// that allocates too, so a failure is told by this count moving during a call (a failure of another
// thread's call at the same time counts as well: memory is short for both then).
std::atomic<uint64_t> g_failed_allocations{0};

// Whether the codecs could not get memory since the watch was made.
class allocation_watch {
public:
    allocation_watch() : start_(g_failed_allocations.load(std::memory_order_relaxed)) {}
    bool Failed() const { return g_failed_allocations.load(std::memory_order_relaxed) != start_; }

private:
    uint64_t start_;
};

void CountFailedAllocation() {
    g_failed_allocations.fetch_add(1, std::memory_order_relaxed);
}

// The causes a failed call keeps as the thread's last error (tmsysfile::LastErrorText) and names in its
// line.
constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kBadData = "bad data";
constexpr const char* kOverLimitReason = "the data decompresses to more bytes than its reader takes";

// Keeps the cause of a failed codec call: memory, when the watch saw an allocation fail, else other.
const char* KeepCause(const allocation_watch& watch, int other_error, const char* other) {
    if (watch.Failed()) {
        tmsysfile::SetLastError(ENOMEM, kOutOfMemory);
        return kOutOfMemory;
    }
    tmsysfile::SetLastError(other_error, other);
    return other;
}

// Why lzham could not build a compressor: its settings (a dictionary size outside its range; the rest are
// the engine's own), or what it met on the way: memory, counted by the hooks or, for the stack of its
// helper thread, left in errno by the system (error); or a thread the system would not start.
const char* KeepBuildCause(const allocation_watch& watch, uint32_t dict_size_log2, int error) {
    static_assert(kMaxDictSizeLog2 == LZHAM_MAX_DICT_SIZE_LOG2_X64, "the engine's range is lzham's");
    if (dict_size_log2 < LZHAM_MIN_DICT_SIZE_LOG2 || dict_size_log2 > kMaxDictSizeLog2)
        return KeepCause(watch, EINVAL, "the compressor refused its settings");
    if (error == ENOMEM) return KeepCause(watch, ENOMEM, kOutOfMemory);
    return KeepCause(watch, error != 0 ? error : EAGAIN, "the compressor's helper thread cannot be started");
}

uint8_t* LzBase(void* p) {
    return static_cast<uint8_t*>(p) - kLzPrefixSize;
}

size_t LzSize(void* p, void* /*user*/) {
    if (!p) return 0;
    uint64_t size = 0;
    std::memcpy(&size, LzBase(p), sizeof size);
    return static_cast<size_t>(size);
}

// Whether a block of size bytes and its prefix fit 64 bits.
bool LzFits(size_t size) {
    return size <= std::numeric_limits<uint64_t>::max() - kLzPrefixSize;
}

// The engine block under a pointer lzham holds.
tmsysmemory_block LzBlock(void* p) {
    tmsysmemory_block block;
    block.data = LzBase(p);
    block.base = block.data;
    block.size = LzSize(p, nullptr) + kLzPrefixSize;
    return block;
}

// Records size in the block's prefix; the pointer lzham gets.
void* LzHandOut(const tmsysmemory_block& block, size_t size) {
    const uint64_t stored = size;
    std::memcpy(block.data, &stored, sizeof stored);
    return static_cast<uint8_t*>(block.data) + kLzPrefixSize;
}

void* LzAllocate(size_t size) {
    if (!LzFits(size)) return nullptr;
    tmsysmemory_block block;
    tmsysmemory::AllocBlock(block, size + kLzPrefixSize, false, 16, kLzAllocatorTag);
    if (!block.data) {
        CountFailedAllocation();
        return nullptr;
    }
    return LzHandOut(block, size);
}

void LzRelease(void* p) {
    tmsysmemory_block block = LzBlock(p);
    tmsysmemory::FreeBlock(block);
}

// lzham's one memory entry point: allocate (p null), free (size 0) or resize. lzham resizes only the
// blocks of its vectors, always as movable (its match list grows with the blocks of input it is given, to
// tens of MiB), and relies on realloc's promise that a block keeps its bytes up to the smaller size. How
// many of them the vector uses it does not say (it keeps its element count to itself), so every requested
// byte of the old block is kept: by the heap, which grows the block in place where it can and moves a
// large one by remapping its pages, copying only a small one (tmsysmemory::ResizeBlock). An unmovable
// block stays and null is returned.
void* LzRealloc(void* p, size_t size, size_t* actual_size, lzham_bool movable, void* /*user*/) {
    auto report = [actual_size](size_t n) {
        if (actual_size) *actual_size = n;
    };
    if (!p) {
        void* fresh = LzAllocate(size);
        report(fresh ? size : 0);
        return fresh;
    }
    if (size == 0) {
        LzRelease(p);
        report(0);
        return nullptr;
    }
    const size_t old_size = LzSize(p, nullptr);
    if (!movable || !LzFits(size)) {
        report(old_size);
        return nullptr;
    }
    tmsysmemory_block block = LzBlock(p);
    if (!tmsysmemory::ResizeBlock(block, size + kLzPrefixSize)) {
        CountFailedAllocation();
        report(old_size);
        return nullptr;
    }
    report(size);
    return LzHandOut(block, size);
}

// The hooks are process-wide in lzham; they are set once, before the first compressor or decompressor.
void InstallLzhamAllocator() {
    static const bool installed = [] {
        lzham_set_memory_callbacks(LzRealloc, LzSize, nullptr);
        return true;
    }();
    (void)installed;
}

// ---------------------------------------------------------------------------------------------------------
// Scratch buffers of the engine allocator; like the containers, they end the process when memory is out.

class scratch_block {
public:
    scratch_block(uint64_t size, const char* tag) {
        tmsysmemory::AllocBlock(block_, size, false, 16, tag);
        if (!block_.data) tmsysmemory::OutOfMemory(size);
    }
    ~scratch_block() { tmsysmemory::FreeBlock(block_); }
    scratch_block(const scratch_block&) = delete;
    scratch_block& operator=(const scratch_block&) = delete;

    uint8_t* Data() const { return static_cast<uint8_t*>(block_.data); }

private:
    tmsysmemory_block block_;
};

// ---------------------------------------------------------------------------------------------------------
// The header of method 1.

struct lz_header {
    uint64_t uncompressed_size = 0;
    uint64_t total_size = 0;
    uint32_t dict_size_log2 = 0;
    uint32_t table_update_rate = 0;
};

void WriteLzHeader(uint8_t* p, const lz_header& header) {
    std::memset(p, 0, kHeaderSize);
    TmStoreLe32(p + 0, kHeaderSize);
    TmStoreLe32(p + 4, kHeaderMagic);
    TmStoreLe64(p + 8, header.uncompressed_size);
    TmStoreLe64(p + 16, header.total_size);
    TmStoreLe64(p + 40, kHeaderSignature);
    TmStoreLe32(p + 48, header.dict_size_log2);
    TmStoreLe32(p + 52, header.table_update_rate);
}

// A header is only taken when more than its 64 bytes are present; the total size is not relied on.
// An uncompressed size of 0 is accepted: it is what compressing an empty buffer writes, and no zlib stream
// starts like a header, so inflating it could only fail.
bool ReadHeader(std::span<const uint8_t> data, lz_header& header) {
    if (data.size() <= kHeaderSize) return false;
    const uint8_t* p = data.data();
    header.uncompressed_size = TmLoadLe64(p + 8);
    header.total_size = TmLoadLe64(p + 16);
    header.dict_size_log2 = TmLoadLe32(p + 48);
    header.table_update_rate = TmLoadLe32(p + 52);
    return TmLoadLe32(p + 0) == kHeaderSize && TmLoadLe32(p + 4) == kHeaderMagic && header.total_size != 0 &&
           TmLoadLe64(p + 40) == kHeaderSignature;
}

// ---------------------------------------------------------------------------------------------------------
// The pool of lzham decoder states, built before main and kept for the whole process.

lzham_decompress_params DecompressParams(uint32_t dict_size_log2, uint32_t table_update_rate) {
    lzham_decompress_params params{};
    params.m_struct_size = sizeof(lzham_decompress_params);
    params.m_dict_size_log2 = dict_size_log2;
    params.m_table_update_rate = table_update_rate;
    // Decoding straight into the destination, of a zlib-framed stream whose Adler-32 is checked.
    params.m_decompress_flags = LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED | LZHAM_DECOMP_FLAG_COMPUTE_ADLER32 |
                                LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM;
    return params;
}

struct lz_decompressor_entry {
    lzham_decompress_state_ptr state = nullptr;
    std::atomic<uint8_t> busy{0};
};

class lz_decompressor_pool {
public:
    lz_decompressor_pool() {
        InstallLzhamAllocator();
        const lzham_decompress_params params = DecompressParams(kDefaultDictSizeLog2, kTableUpdateRate);
        // A state that cannot be built now is built by its first re-initialisation.
        for (lz_decompressor_entry& entry : entries_) entry.state = lzham_decompress_init(&params);
    }
    ~lz_decompressor_pool() {
        for (lz_decompressor_entry& entry : entries_) lzham_decompress_deinit(entry.state);
    }
    lz_decompressor_pool(const lz_decompressor_pool&) = delete;
    lz_decompressor_pool& operator=(const lz_decompressor_pool&) = delete;

    // Takes a free entry, waiting (yielding between scans) while all are busy.
    lz_decompressor_entry& Acquire() {
        for (;;) {
            for (lz_decompressor_entry& entry : entries_) {
                uint8_t expected = 0;
                if (entry.busy.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return entry;
            }
            std::this_thread::yield();
        }
    }
    static void Release(lz_decompressor_entry& entry) { entry.busy.exchange(0, std::memory_order_release); }

    uint32_t BusyCount() const {
        uint32_t n = 0;
        for (const lz_decompressor_entry& entry : entries_)
            n += entry.busy.load(std::memory_order_relaxed) != 0;
        return n;
    }

private:
    std::array<lz_decompressor_entry, kDecompressorPoolSize> entries_;
};

lz_decompressor_pool& DecompressorPool() {
    static lz_decompressor_pool pool;
    return pool;
}

[[maybe_unused]] const bool kPoolBuiltAtStartup = (DecompressorPool(), true);

// Holds a pool entry for one decompression and gives it back on every way out.
class lz_lease {
public:
    lz_lease() : entry_(DecompressorPool().Acquire()) {}
    ~lz_lease() { lz_decompressor_pool::Release(entry_); }
    lz_lease(const lz_lease&) = delete;
    lz_lease& operator=(const lz_lease&) = delete;

    lz_decompressor_entry& Entry() const { return entry_; }

private:
    lz_decompressor_entry& entry_;
};

// The longest match of an lzham stream, in bytes.
constexpr uint64_t kLzMaxMatch = 257;

// The stream of DecompressHead (after the header), and whether it is whole (its header's total size).
struct lz_head_input {
    std::span<const uint8_t> stream;
    bool whole = false;
};

struct lz_head_run {
    lzham_decompress_status_t status = LZHAM_DECOMP_STATUS_FAILED_INITIALIZING;
    size_t out_size = 0;  // bytes written, as the decoder tells them on success
};

// Decodes input into the room of room_size bytes at room with entry's state, reset for params: unbuffered,
// the decoder writes the room's bytes in order from its start and stops at the first literal, match or
// stored block that does not fit (see DecompressHead), or where the stream fails.
lz_head_run LzDecodeHead(lz_decompressor_entry& entry, const lzham_decompress_params& params,
                         const lz_head_input& input, uint8_t* room, uint64_t room_size) {
    lz_head_run run;
    lzham_decompress_state_ptr state = lzham_decompress_reinit(entry.state, &params);
    if (!state) return run;
    entry.state = state;
    uint64_t consumed = 0;
    run.status = LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT;
    while (run.status == LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT && consumed < input.stream.size()) {
        const uint64_t piece = std::min<uint64_t>(kLzMaxMatch, input.stream.size() - consumed);
        const bool last = consumed + piece == input.stream.size();
        size_t in_size = piece;
        // Unbuffered, the decoder is handed the start of the room on every call.
        run.out_size = room_size;
        run.status = lzham_decompress(state, input.stream.data() + consumed, &in_size, room, &run.out_size,
                                      last && input.whole);
        if (in_size == 0 && run.status == LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT) break;
        consumed += in_size;
    }
    return run;
}

// ---------------------------------------------------------------------------------------------------------
// lzham compressor states kept for reuse, one per thread. Building one allocates its dictionary and match
// tables and clears them (megabytes, each page faulted in afresh, as the heap hands such blocks straight
// back to the system, and unmapped again when it is freed, which interrupts every other core running a
// thread of the process to flush its TLB), which for the small files a batch writes by the thousand costs
// more than compressing them; a state that is reset instead keeps its pages and gives the same bytes. A
// state is kept whatever the size of its input: a batch's worker compresses a large file or two per
// airport between the small ones, and a state freed after each of them cost a 306-airport batch 4 s of
// system time (6.4 s against 2.6 s on seven workers). What it keeps grows with the largest input it met,
// about 10 MB after 64 KiB and 20 MB after an input that fills lzham's block of 256 KiB (its match list
// spans more address space, of which only the pages its matches were written to are resident). Kept by its
// thread, a state's memory stays with the heap of that thread and goes when the thread ends (a batch's
// workers end with their folder pair), where a state passed from thread to thread would pin blocks in
// every heap it met.
//
// The match finding runs on a helper thread of the state's own beside the parse where the calling thread
// has a spare core (GetSpareCores, tmsysthread_pool.h), on the calling thread before the parse where it has
// none: a helper that has no core to itself only takes turns with the thread that waits for it, which spins
// and then sleeps in lzham's wait for its matches. One helper finds the matches a compression without one
// finds, in the same order, and the deterministic parsing does not depend on when they arrive: the same
// bytes either way, at every level. A state is built for one of the two and built again when the thread's
// setting changes.

class lz_kept_compressor {
public:
    lz_kept_compressor() = default;
    // A state in use is left as it is: the thread's objects end in the middle of a compression only when
    // lzham ends the process from inside it (its failure exit, when memory runs out where it cannot fail
    // softly), and freeing the state under the compression still running would crash that exit.
    ~lz_kept_compressor() {
        if (!in_use_) Drop();
    }
    lz_kept_compressor(const lz_kept_compressor&) = delete;
    lz_kept_compressor& operator=(const lz_kept_compressor&) = delete;

    // The thread's state reset for params (built anew when it was built for others), in use until
    // Release; null when lzham cannot build one, errno then holding what the system said on the way (it is
    // cleared before a build).
    lzham_compress_state_ptr Take(const lzham_compress_params& params) {
        const uint32_t level = static_cast<uint32_t>(params.m_level);
        const int32_t helpers = params.m_max_helper_threads;
        lzham_compress_state_ptr state = nullptr;
        if (state_ && dict_size_log2_ == params.m_dict_size_log2 && level_ == level && helpers_ == helpers) {
            state = lzham_compress_reinit(state_);
        }
        if (!state) {
            Drop();
            errno = 0;
            state = lzham_compress_init(&params);
        }
        state_ = state;
        dict_size_log2_ = params.m_dict_size_log2;
        level_ = level;
        helpers_ = helpers;
        in_use_ = state != nullptr;
        return state;
    }
    // The compression is over; keep: the state may serve again (else it is freed).
    void Release(bool keep) {
        in_use_ = false;
        if (!keep) Drop();
    }

private:
    void Drop() {
        lzham_compress_deinit(state_);
        state_ = nullptr;
    }

    lzham_compress_state_ptr state_ = nullptr;
    uint32_t dict_size_log2_ = 0;  // the parameters the state was built with
    uint32_t level_ = 0;
    int32_t helpers_ = 0;
    bool in_use_ = false;
};

thread_local lz_kept_compressor t_kept_compressor;

// The compressor state of one compression: the thread's kept one. Done(keep) says whether it may serve
// again: not after a failure, when it is freed with the lease.
class lz_compressor_lease {
public:
    explicit lz_compressor_lease(const lzham_compress_params& params)
        : state_(t_kept_compressor.Take(params)) {}
    ~lz_compressor_lease() { t_kept_compressor.Release(keep_); }
    lz_compressor_lease(const lz_compressor_lease&) = delete;
    lz_compressor_lease& operator=(const lz_compressor_lease&) = delete;

    lzham_compress_state_ptr State() const { return state_; }
    void Done(bool keep) { keep_ = keep; }

private:
    lzham_compress_state_ptr state_;
    bool keep_ = false;
};

// ---------------------------------------------------------------------------------------------------------
// zlib through the engine allocator.

void* ZAlloc(void* /*opaque*/, uInt items, uInt size) {
    void* p = tmsysmemory::Alloc(static_cast<uint64_t>(items) * size);
    if (!p) CountFailedAllocation();
    return p;
}
void ZFree(void* /*opaque*/, void* p) {
    tmsysmemory::Free(p);
}

z_stream NewZStream() {
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    return z;
}

// zlib counts in 32 bits; larger buffers are fed to it in pieces of 1 GiB.
constexpr uint64_t kZChunk = uint64_t{1} << 30;

uInt ZChunk(uint64_t n) {
    return static_cast<uInt>(std::min(n, kZChunk));
}

// The inflater's failure statuses in the numbers the log line has always shown: -1 corrupt data,
// -2 Adler-32 mismatch, -3 bad parameter, -4 stream ended early.
constexpr int kInflateFailed = -1;
constexpr int kInflateAdlerMismatch = -2;
constexpr int kInflateBadParam = -3;
constexpr int kInflateTruncated = -4;

int InflateFailureStatus(int zlib_status, const z_stream& z) {
    if (zlib_status == Z_STREAM_ERROR) return kInflateBadParam;
    if (zlib_status == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect data check") == 0) {
        return kInflateAdlerMismatch;
    }
    return kInflateFailed;
}

bool CheckOffset(std::span<const uint8_t> source, uint32_t offset) {
    if (offset <= source.size()) return true;
    tmsysfile::SetLastError(EINVAL, kBadData);
    LogError("(offset %u lies beyond the end of the %u source bytes)\n", offset, source.size());
    return false;
}

// zlib's statuses of memory and of everything else.
const char* KeepZlibCause(int zlib_status, const allocation_watch& watch, const char* other) {
    if (zlib_status == Z_MEM_ERROR) {
        tmsysfile::SetLastError(ENOMEM, kOutOfMemory);
        return kOutOfMemory;
    }
    return KeepCause(watch, EINVAL, other);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

bool Compress(std::span<const uint8_t> source, tmbytes& destination, uint32_t method, uint32_t level,
              uint32_t dict_size_log2) {
    switch (method) {
        case kMethodDeflate:
            return CompressDeflate(source, destination, level);
        case kMethodLzham:
            return CompressLzham(source, destination, level, dict_size_log2);
        default:
            tmsysfile::SetLastError(EINVAL, "no such compression method");
            return false;
    }
}

bool CompressDeflate(std::span<const uint8_t> source, tmbytes& destination, uint32_t level) {
    tmsysfile::ClearLastError();
    const allocation_watch watch;
    const int zlib_level = level == 0 ? 3 : level == 1 ? 5 : level == 2 ? 7 : 9;
    z_stream z = NewZStream();
    if (const int init = deflateInit(&z, zlib_level); init != Z_OK) {
        const char* cause = KeepZlibCause(init, watch, "the compressor refused its settings");
        LogError("failed to init compressor (level=%d): %s\n", zlib_level, cause);
        return false;
    }
    // The bound holds any input, also empty and incompressible ones, so one pass always finishes.
    const uint64_t bound = deflateBound(&z, static_cast<uLong>(source.size()));
    const scratch_block out(bound, "tmcompress");
    z.next_out = out.Data();
    uint64_t in_left = source.size();
    uint64_t out_left = bound;
    z.next_in = const_cast<Bytef*>(source.data());  // zlib's interface is not const; it only reads
    int status = Z_OK;
    while (status == Z_OK || status == Z_BUF_ERROR) {
        if (z.avail_in == 0) {
            z.avail_in = ZChunk(in_left);
            in_left -= z.avail_in;
        }
        if (z.avail_out == 0) {
            z.avail_out = ZChunk(out_left);
            out_left -= z.avail_out;
        }
        const uInt avail_in = z.avail_in;
        const uInt avail_out = z.avail_out;
        status = deflate(&z, in_left == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && z.avail_in == avail_in && z.avail_out == avail_out) break;  // stuck
    }
    const uint64_t produced = bound - out_left - z.avail_out;
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        const char* cause = KeepZlibCause(status, watch, "the compressor failed");
        LogError("compressor failed with status %d! (%s)\n", status, cause);
        return false;
    }
    destination.Clear();
    destination.AppendBytes(out.Data(), produced);
    return true;
}

bool CompressLzham(std::span<const uint8_t> source, tmbytes& destination, uint32_t level,
                   uint32_t dict_size_log2) {
    tmsysfile::ClearLastError();
    InstallLzhamAllocator();
    const allocation_watch watch;
    destination.AssignFill(kHeaderSize, 0);

    const lzham_compress_params params =
        TmLzhamCompressParams(static_cast<lzham_compress_level>(level <= 3 ? level + 1 : 0), dict_size_log2,
                              GetSpareCores() > 0 ? 1 : 0);
    static_assert(kTableUpdateRate == 20, "the header's table update rate is the settings'");

    constexpr size_t kPiece = 65536;
    uint64_t consumed = 0;
    uint32_t status = LZHAM_COMP_STATUS_FAILED_INITIALIZING;
    int build_error = 0;  // errno after a compressor that could not be built
    {
        lz_compressor_lease compressor(params);
        if (lzham_compress_state_ptr state = compressor.State()) {
            const scratch_block piece(kPiece, kLzAllocatorTag);
            do {
                size_t in_size = source.size() - consumed;
                size_t out_size = kPiece;
                status = lzham_compress2(state, source.data() + consumed, &in_size, piece.Data(), &out_size,
                                         LZHAM_FINISH);
                consumed += in_size;
                destination.AppendBytes(piece.Data(), out_size);
            } while (status < LZHAM_COMP_STATUS_SUCCESS);
            compressor.Done(status == LZHAM_COMP_STATUS_SUCCESS && consumed == source.size());
        } else {
            build_error = errno;
        }
    }
    if (status != LZHAM_COMP_STATUS_SUCCESS) {
        const char* cause = status == LZHAM_COMP_STATUS_FAILED_INITIALIZING
                                ? KeepBuildCause(watch, dict_size_log2, build_error)
                                : KeepCause(watch, EINVAL, "the compressor failed");
        LogError("compression failed with status %d (%s)\n", status, cause);
        return false;
    }
    if (consumed != source.size()) {
        tmsysfile::SetLastError(EINVAL, "the compressor stopped before the end of its input");
        LogError("compressor failed to consume entire input file!\n");
        return false;
    }
    lz_header header;
    header.uncompressed_size = source.size();
    header.total_size = destination.Size();
    header.dict_size_log2 = dict_size_log2;
    header.table_update_rate = kTableUpdateRate;
    WriteLzHeader(destination.data, header);
    return true;
}

bool Decompress(std::span<const uint8_t> source, tmbytes& destination, uint32_t expected_size,
                uint32_t offset, uint64_t limit) {
    tmsysfile::ClearLastError();
    if (!CheckOffset(source, offset)) return false;
    const std::span<const uint8_t> data = source.subspan(offset);
    lz_header header;
    if (!ReadHeader(data, header))
        return DecompressDeflate(source, destination, expected_size, offset, limit);
    const allocation_watch watch;
    if (header.dict_size_log2 > kMaxDictSizeLog2) {
        tmsysfile::SetLastError(EINVAL, kBadData);
        return false;
    }
    if (header.uncompressed_size > limit) {
        tmsysfile::SetLastError(EFBIG, kOverLimitReason);
        LogError("(lzham header claims %u uncompressed bytes, more than the limit of %u)\n",
                 header.uncompressed_size, limit);
        return false;
    }
    const uint64_t compressed_size = data.size() - kHeaderSize;
    if (header.uncompressed_size > kMaxLzhamExpansion * compressed_size) {
        tmsysfile::SetLastError(EINVAL, kBadData);
        LogError("(lzham header claims %u uncompressed bytes, more than %u compressed bytes can hold)\n",
                 header.uncompressed_size, compressed_size);
        return false;
    }
    if (expected_size != 0 && header.uncompressed_size != expected_size) {
        tmsysfile::SetLastError(EINVAL, kBadData);
        LogError("(lzham header claims %u uncompressed bytes, the file records %u)\n",
                 header.uncompressed_size, expected_size);
        return false;
    }

    const lz_lease lease;
    lz_decompressor_entry& entry = lease.Entry();
    const lzham_decompress_params params = DecompressParams(header.dict_size_log2, header.table_update_rate);
    lzham_decompress_state_ptr state = lzham_decompress_reinit(entry.state, &params);
    if (!state) {
        // lzham refuses a dictionary below its smallest; otherwise it could not get its memory.
        const char* cause = KeepCause(watch, EINVAL, kBadData);
        LogError("(lzham_lib_decompress_init failed: %s)\n", cause);
        return false;
    }
    entry.state = state;

    // A successful decode writes every byte, so the buffer is not zero-filled first (a forged size then costs
    // address space, not time); a failed one leaves the destination empty.
    const uint64_t size = header.uncompressed_size;
    if (size > destination.Capacity()) {
        destination.ClearReserve(size);
    } else {
        destination.Clear();
    }
    destination.count = size;
    size_t in_size = compressed_size;
    size_t out_size = size;
    const lzham_decompress_status_t status =
        lzham_decompress(state, data.data() + kHeaderSize, &in_size, destination.data, &out_size, true);
    if (status != LZHAM_DECOMP_STATUS_SUCCESS) {
        const char* cause = KeepCause(watch, EINVAL, kBadData);
        LogError("(lzham_lib_decompress failed with status %d (%d %d    %d %d): %s)\n",
                 static_cast<uint32_t>(status), in_size, out_size, data.size(), size, cause);
        destination.Clear();
        return false;
    }
    if (out_size != size) {
        tmsysfile::SetLastError(EINVAL, kBadData);
        LogError("(lzham stream ended after %u of the %u bytes its header claims)\n", out_size, size);
        destination.Clear();
        return false;
    }
    return true;
}

bool DecompressDeflate(std::span<const uint8_t> source, tmbytes& destination, uint32_t expected_size,
                       uint32_t offset, uint64_t limit) {
    tmsysfile::ClearLastError();
    const allocation_watch watch;
    if (!CheckOffset(source, offset)) return false;
    if (expected_size > limit) {
        tmsysfile::SetLastError(EFBIG, kOverLimitReason);
        LogError("(expected size of %u bytes exceeds the limit of %u)\n", expected_size, limit);
        return false;
    }
    z_stream z = NewZStream();
    if (const int init = inflateInit(&z); init != Z_OK) {
        const char* cause = KeepZlibCause(init, watch, kBadData);
        LogError("tinfl_decompress() failed with status %d! (%s)\n", kInflateFailed, cause);
        return false;
    }
    destination.AssignFill(expected_size, 0);

    // With an expected size the stream is inflated straight into the destination; bytes beyond it (and,
    // without one, all bytes) pass through the window, which is appended or dropped.
    constexpr uint32_t kWindowSize = 32768;
    const scratch_block window(kWindowSize, "tmcompress");
    const std::span<const uint8_t> data = source.subspan(offset);
    uint64_t in_left = data.size();
    z.next_in = const_cast<Bytef*>(data.data());  // zlib's interface is not const; it only reads
    uint64_t total_out = 0;
    int failure = 0;
    int failed_status = Z_OK;
    for (;;) {
        if (z.avail_in == 0) {
            z.avail_in = ZChunk(in_left);
            in_left -= z.avail_in;
        }
        const bool into_destination = total_out < expected_size;
        z.next_out = into_destination ? destination.data + total_out : window.Data();
        z.avail_out = into_destination ? ZChunk(expected_size - total_out) : kWindowSize;
        const uInt avail_out = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        const uInt produced = avail_out - z.avail_out;
        total_out += produced;
        if (!into_destination && expected_size == 0) destination.AppendBytes(window.Data(), produced);
        if (total_out > limit) {
            tmsysfile::SetLastError(EFBIG, kOverLimitReason);
            LogError("(zlib stream inflates to more than the limit of %u bytes)\n", limit);
            inflateEnd(&z);
            return false;
        }
        if (status == Z_STREAM_END) break;
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR && z.avail_in == 0 && in_left == 0) {
            failure = kInflateTruncated;
        } else if (status != Z_BUF_ERROR) {
            failure = InflateFailureStatus(status, z);
            failed_status = status;
        } else {
            continue;
        }
        break;
    }
    inflateEnd(&z);
    if (failure != 0) {
        const char* cause = KeepZlibCause(failed_status, watch, kBadData);
        LogError("tinfl_decompress() failed with status %d! (%s)\n", failure, cause);
        return false;
    }
    return true;
}

bool DecompressHead(std::span<const uint8_t> source, tmbytes& destination, uint64_t count, uint32_t offset) {
    destination.Clear();
    if (!CheckOffset(source, offset)) return false;
    const std::span<const uint8_t> data = source.subspan(offset);
    lz_header header;
    if (!ReadHeader(data, header)) {
        // A zlib stream: inflated until the head is there, the room growing with what comes out (a count
        // far beyond the stream costs no memory).
        z_stream z = NewZStream();
        if (inflateInit(&z) != Z_OK) return false;
        const uint64_t want = std::min<uint64_t>(count, kMaxDecompressedSize);
        constexpr uint64_t kStep = uint64_t{1} << 16;
        z.next_in = const_cast<Bytef*>(data.data());  // zlib's interface is not const; it only reads
        z.avail_in = ZChunk(data.size());
        uint64_t produced = 0;
        int status = Z_OK;
        while (produced < want && status == Z_OK) {
            const uint64_t room = std::min(want - produced, kStep);
            destination.Resize(produced + room);
            z.next_out = destination.data + produced;
            z.avail_out = ZChunk(room);
            status = inflate(&z, Z_NO_FLUSH);
            produced += room - z.avail_out;
        }
        inflateEnd(&z);
        const bool headed = produced == want || status == Z_STREAM_END;
        destination.Resize(headed ? produced : 0);
        return headed;
    }
    if (header.dict_size_log2 > kMaxDictSizeLog2) return false;
    const uint64_t want = std::min(count, header.uncompressed_size);
    // The decoder writes straight into the room it is given and stops where the room ends (a literal or a
    // match that does not fit, which it reports as a failure); a match is at most kLzMaxMatch bytes, so
    // everything before the room's last kLzMaxMatch bytes is decoded by then. A stored (raw) block is copied
    // as far as the input at hand reaches, but refused whole when that copy does not fit: the input is
    // therefore handed over kLzMaxMatch bytes at a time, so that a refused copy too leaves everything before
    // the room's last kLzMaxMatch bytes decoded. A stream whose whole output fits the room ends normally, its
    // checksum checked. No room larger than the bytes at hand can fill is made: a forged size then costs
    // nothing, and a head beyond them fails at once.
    const uint64_t room = std::min(header.uncompressed_size, want + 2 * kLzMaxMatch);
    if (room > kMaxLzhamExpansion * (data.size() - kHeaderSize)) return false;
    const bool whole_output = room == header.uncompressed_size;
    // Told that its input ends, the decoder would read on as if zeros followed: only the last piece of a
    // whole stream (as its header gives the size) is handed over as the end; the start of one makes it ask
    // for more instead.
    const lz_head_input input{data.subspan(kHeaderSize), data.size() >= header.total_size};

    const lz_lease lease;
    const lzham_decompress_params params = DecompressParams(header.dict_size_log2, header.table_update_rate);
    destination.AssignFill(room, 0);
    const lz_head_run run = LzDecodeHead(lease.Entry(), params, input, destination.data, room);
    bool headed = false;
    if (whole_output) {
        headed = run.status == LZHAM_DECOMP_STATUS_SUCCESS && run.out_size == room;
    } else if (run.status == LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL ||
               run.status == LZHAM_DECOMP_STATUS_FAILED_BAD_CODE) {
        // A damaged stream stops with the same statuses anywhere (a match reaching before the output's
        // start, a block of no known type): the head is there only when the decoder wrote all of it. It
        // writes the room's bytes in order from the start, so a byte from the head's last on that differs
        // from the zero fill says it did; when all of them are zero, the stream is decoded again over a
        // fill of 0xff, and the head's last byte is zero only when the decoder wrote it.
        const uint8_t* head_end = destination.data + want;
        headed = want == 0 ||
                 std::any_of(head_end - 1, head_end + (room - want), [](uint8_t b) { return b != 0; });
        if (!headed) {
            std::memset(destination.data, 0xff, room);
            LzDecodeHead(lease.Entry(), params, input, destination.data, room);
            headed = destination.data[want - 1] == 0;
        }
    }
    destination.Resize(headed ? want : 0);
    return headed;
}

uint32_t BusyDecompressorCount() {
    return DecompressorPool().BusyCount();
}

}  // namespace tmcompress
