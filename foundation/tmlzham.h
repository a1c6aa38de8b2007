#pragma once
// lzham's C interface, from the header in the sources of the codec's crate: the codecs folder's CMake hands
// its path to everything that links tmcodecs as TM_LZHAM_HEADER. Included by the stream compression and its
// tests.

#include TM_LZHAM_HEADER

// The stream compression fills these structures field by field: a codec version with other layouts would
// need the code looked at again.
static_assert(sizeof(lzham_compress_params) == 48);
static_assert(sizeof(lzham_decompress_params) == 40);
