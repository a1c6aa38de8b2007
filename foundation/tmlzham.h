#pragma once
// lzham's C interface, from the header in the sources of the codec's crate: the codecs folder's CMake hands
// its path to everything that links tmcodecs as TM_LZHAM_HEADER. Included by the stream compression, its
// tests and its benchmark.

#include TM_LZHAM_HEADER

// The stream compression fills these structures field by field: a codec version with other layouts would
// need the code looked at again.
static_assert(sizeof(lzham_compress_params) == 48);
static_assert(sizeof(lzham_decompress_params) == 40);

// The engine's lzham compression settings for a level of lzham's (0 fastest to 4 best), a dictionary size
// and the helper threads of its match finding (0 or 1: the same bytes with either): deterministic output
// (the same bytes on every run and machine), ratio before decoding speed, zlib-style framing with an
// Adler-32.
inline lzham_compress_params TmLzhamCompressParams(lzham_compress_level level, lzham_uint32 dict_size_log2,
                                                   lzham_int32 helper_threads) {
    lzham_compress_params params{};
    params.m_struct_size = sizeof(lzham_compress_params);
    params.m_dict_size_log2 = dict_size_log2;
    params.m_level = level;
    params.m_table_update_rate = 20;
    params.m_max_helper_threads = helper_threads;
    params.m_compress_flags = LZHAM_COMP_FLAG_DETERMINISTIC_PARSING |
                              LZHAM_COMP_FLAG_TRADEOFF_DECOMPRESSION_RATE_FOR_COMP_RATIO |
                              LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM;
    return params;
}
