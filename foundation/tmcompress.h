#pragma once
// Stream compression of the engine's compressed files.
//
// Method 0 writes a bare zlib stream (RFC 1950). Method 1 writes an lzham stream (zlib-style framing)
// behind this engine's 64-byte header:
//
//   offset size field
//    0     4    header size, 64
//    4     4    magic 0xa810bef4
//    8     8    uncompressed size in bytes
//   16     8    total size: header plus lzham stream, in bytes
//   24    16    reserved, 0
//   40     8    signature 0x17f34df32797945c
//   48     4    dictionary size log2
//   52     4    table update rate, 20
//   56     8    reserved, 0
//
// All fields little-endian. Decompression needs no method: data that starts with a valid header is decoded
// with lzham, anything else is inflated as a zlib stream. Every size read from a stream or passed in from
// a file is checked: nothing decompresses to more than kMaxDecompressedSize bytes.
//
// A call that fails keeps its cause as the calling thread's last error (tmsysfile::LastError and
// LastErrorText), which its line names too: "out of memory" (ENOMEM: the codec could not get its memory),
// "bad data" (EINVAL: a stream that is damaged, cut short or claims what it cannot hold), the size limit
// (EFBIG), or the compressor's own failure (EINVAL). Each call clears the kept reason when it starts.
//
// Thread-safety: every function may run on any number of threads at once. lzham decompression shares a
// process-wide pool of kDecompressorPoolSize decoder states; a caller beyond that waits for a free one.
// lzham compression keeps one encoder state per thread and resets it for the thread's next input (the same
// bytes at a fraction of the cost for small inputs), so a thread that compressed holds 10 to 20 MB until
// it ends. It finds its matches on a helper thread beside the calling one where the calling thread has a
// spare core (GetSpareCores, tmsysthread_pool.h), else on the calling thread: the same bytes either way.

#include <cstdint>
#include <span>

#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"
#include "foundation/tmsyslog.h"

namespace tmcompress {

inline constexpr uint32_t kMethodDeflate = 0;
inline constexpr uint32_t kMethodLzham = 1;

inline constexpr uint32_t kHeaderSize = 64;
inline constexpr uint32_t kHeaderMagic = 0xa810bef4u;
inline constexpr uint64_t kHeaderSignature = 0x17f34df32797945cull;
inline constexpr uint32_t kTableUpdateRate = 20;
// The dictionary size log2 of this engine's files.
inline constexpr uint32_t kDefaultDictSizeLog2 = 21;
// The largest dictionary size log2 the decoder accepts; lzham's smallest is 15.
inline constexpr uint32_t kMaxDictSizeLog2 = 29;
// No stream is decompressed to more bytes than this (1 GiB): sizes come from files.
inline constexpr uint64_t kMaxDecompressedSize = uint64_t{1} << 30;
// An lzham stream cannot expand beyond this factor: a match is at most 257 bytes and costs at least one
// bit, so 2056 is the ceiling (long runs of zeros reach about 1700). A header claiming more than this
// many bytes per compressed byte is forged, and decoding garbage up to its size would only burn time.
inline constexpr uint64_t kMaxLzhamExpansion = 4096;
inline constexpr uint32_t kDecompressorPoolSize = 16;

// source compressed with method (kMethodDeflate or kMethodLzham) at level 0 (fastest) to 3 (best; any
// other level compresses like 3 with deflate and like lzham's fastest level with lzham) into destination,
// replacing its contents. dict_size_log2 is lzham's dictionary size (15 to 29), unused by deflate.
// An unknown method returns false without a message; every other failure logs on "tmcompress".
bool Compress(std::span<const uint8_t> source, tmbytes& destination, uint32_t method, uint32_t level,
              uint32_t dict_size_log2);
// Deflate into a zlib stream at zlib level 3, 5, 7 or 9 for level 0, 1, 2 and anything else. On failure
// the destination is untouched.
bool CompressDeflate(std::span<const uint8_t> source, tmbytes& destination, uint32_t level);
// The header and an lzham stream at lzham level 1, 2, 3, 4 for level 0 to 3 and 0 for anything else.
// On failure the destination holds the zeroed header and whatever was produced.
bool CompressLzham(std::span<const uint8_t> source, tmbytes& destination, uint32_t level,
                   uint32_t dict_size_log2);

inline bool Compress(const tmbytes& source, tmbytes& destination, uint32_t method, uint32_t level,
                     uint32_t dict_size_log2) {
    return Compress(source.Span(), destination, method, level, dict_size_log2);
}

// Decodes the data at offset in source into destination, replacing its contents. expected_size is the
// uncompressed size the caller's file records (0: none). With lzham, a header whose size differs from a
// given expected size is refused. A zlib stream yields exactly expected_size bytes when one is given: a
// longer stream is cut there, a complete shorter one is followed by zero bytes; without one, all it holds.
// A truncated or corrupt stream (checksums are verified), an offset beyond the source and any size above
// limit (kMaxDecompressedSize unless a caller needs less) fail; after a failed lzham decode the destination
// is empty.
bool Decompress(std::span<const uint8_t> source, tmbytes& destination, uint32_t expected_size,
                uint32_t offset, uint64_t limit = kMaxDecompressedSize);
inline bool Decompress(const tmbytes& source, tmbytes& destination, uint32_t expected_size, uint32_t offset,
                       uint64_t limit = kMaxDecompressedSize) {
    return Decompress(source.Span(), destination, expected_size, offset, limit);
}
// The first count bytes (fewer when the stream holds fewer) that Decompress would give for the data at
// offset, decoded no further than a few hundred bytes past them, so that the head of a large stream costs
// what its first bytes cost. source may be only the start of the data (the first part of a file): false,
// destination empty, when the bytes it holds do not reach the head, or the decoder fails before it. The
// stream's checksum covers the whole stream, so a head is not checked (a stream damaged inside its head
// may give other bytes); callers check what they read from it. Nothing is logged.
bool DecompressHead(std::span<const uint8_t> source, tmbytes& destination, uint64_t count, uint32_t offset);
// The inflate path of Decompress, for data known to be a zlib stream.
bool DecompressDeflate(std::span<const uint8_t> source, tmbytes& destination, uint32_t expected_size,
                       uint32_t offset, uint64_t limit = kMaxDecompressedSize);

// Logs an error line on the channel "tmcompress".
template <class... Args>
void LogError(tmhashname format, const Args&... args) {
    tmsyslog::Error("tmcompress", format, args...);
}

// Pool entries taken right now (for tests and diagnostics; a snapshot under concurrency).
uint32_t BusyDecompressorCount();

}  // namespace tmcompress
