#pragma once
// The part of lzham's C interface that the stream compression uses (the codec is linked from the
// tmcodecs library). Only tmcompress.cpp includes this header.

#include <cstddef>
#include <cstdint>

extern "C" {

using lzham_uint8 = unsigned char;
using lzham_int32 = int32_t;
using lzham_uint32 = uint32_t;
using lzham_bool = unsigned int;

// Memory hooks: realloc(null, n) allocates, realloc(p, 0) frees, realloc(p, n) resizes (moving the block
// only when movable is set; otherwise null when it cannot grow in place). Blocks are 16-byte aligned.
using lzham_realloc_func = void* (*)(void* p, size_t size, size_t* actual_size, lzham_bool movable,
                                     void* user);
using lzham_msize_func = size_t (*)(void* p, void* user);
void lzham_set_memory_callbacks(lzham_realloc_func realloc_func, lzham_msize_func msize_func, void* user);

enum lzham_flush_t : uint32_t {
    LZHAM_NO_FLUSH = 0,
    LZHAM_SYNC_FLUSH = 2,
    LZHAM_FULL_FLUSH = 3,
    LZHAM_FINISH = 4
};

enum lzham_compress_status_t : uint32_t {
    LZHAM_COMP_STATUS_NOT_FINISHED = 0,
    LZHAM_COMP_STATUS_NEEDS_MORE_INPUT = 1,
    LZHAM_COMP_STATUS_HAS_MORE_OUTPUT = 2,
    LZHAM_COMP_STATUS_SUCCESS = 3,  // the first of the final codes, everything above is a failure
    LZHAM_COMP_STATUS_FAILED = 4,
    LZHAM_COMP_STATUS_FAILED_INITIALIZING = 5,
    LZHAM_COMP_STATUS_INVALID_PARAMETER = 6,
    LZHAM_COMP_STATUS_OUTPUT_BUF_TOO_SMALL = 7,
};

enum lzham_compress_flags : uint32_t {
    LZHAM_COMP_FLAG_EXTREME_PARSING = 2,
    LZHAM_COMP_FLAG_DETERMINISTIC_PARSING = 4,
    LZHAM_COMP_FLAG_TRADEOFF_DECOMPRESSION_RATE_FOR_COMP_RATIO = 16,
    LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM = 32,
};

struct lzham_compress_params {
    lzham_uint32 m_struct_size;  // sizeof(lzham_compress_params)
    lzham_uint32 m_dict_size_log2;
    uint32_t m_level;  // 0 fastest .. 4 uber
    lzham_uint32 m_table_update_rate;
    lzham_int32 m_max_helper_threads;
    lzham_uint32 m_compress_flags;
    lzham_uint32 m_num_seed_bytes;
    const void* m_pSeed_bytes;
    lzham_uint32 m_table_max_update_interval;
    lzham_uint32 m_table_update_interval_slow_rate;
};
static_assert(sizeof(lzham_compress_params) == 48);

using lzham_compress_state_ptr = void*;
lzham_compress_state_ptr lzham_compress_init(const lzham_compress_params* params);
// Releases the compressor; returns the Adler-32 of the source.
lzham_uint32 lzham_compress_deinit(lzham_compress_state_ptr state);
lzham_compress_status_t lzham_compress2(lzham_compress_state_ptr state, const lzham_uint8* in,
                                        size_t* in_size, lzham_uint8* out, size_t* out_size,
                                        lzham_flush_t flush);
// One-call compression of a whole buffer (the tests compare the streaming path against it).
lzham_compress_status_t lzham_compress_memory(const lzham_compress_params* params, lzham_uint8* out,
                                              size_t* out_size, const lzham_uint8* in, size_t in_size,
                                              lzham_uint32* adler32);

enum lzham_decompress_status_t : uint32_t {
    LZHAM_DECOMP_STATUS_NOT_FINISHED = 0,
    LZHAM_DECOMP_STATUS_HAS_MORE_OUTPUT = 1,
    LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT = 2,
    LZHAM_DECOMP_STATUS_SUCCESS = 3,  // the first of the final codes, everything above is a failure
    LZHAM_DECOMP_STATUS_FAILED_INITIALIZING = 4,
    LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL = 5,
};

enum lzham_decompress_flags : uint32_t {
    LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED = 1,
    LZHAM_DECOMP_FLAG_COMPUTE_ADLER32 = 2,
    LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM = 4,
};

struct lzham_decompress_params {
    lzham_uint32 m_struct_size;  // sizeof(lzham_decompress_params)
    lzham_uint32 m_dict_size_log2;
    lzham_uint32 m_table_update_rate;
    lzham_uint32 m_decompress_flags;
    lzham_uint32 m_num_seed_bytes;
    const void* m_pSeed_bytes;
    lzham_uint32 m_table_max_update_interval;
    lzham_uint32 m_table_update_interval_slow_rate;
};
static_assert(sizeof(lzham_decompress_params) == 40);

using lzham_decompress_state_ptr = void*;
lzham_decompress_state_ptr lzham_decompress_init(const lzham_decompress_params* params);
// Resets state for a new stream; null (state unchanged) when the parameters are refused or memory is out.
lzham_decompress_state_ptr lzham_decompress_reinit(lzham_decompress_state_ptr state,
                                                   const lzham_decompress_params* params);
lzham_uint32 lzham_decompress_deinit(lzham_decompress_state_ptr state);
lzham_decompress_status_t lzham_decompress(lzham_decompress_state_ptr state, const lzham_uint8* in,
                                           size_t* in_size, lzham_uint8* out, size_t* out_size,
                                           lzham_bool no_more_input);

}  // extern "C"
