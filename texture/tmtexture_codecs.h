#pragma once
// The block codecs of the texture files, linked from the tmcodecs library (codecs/src/lib.rs): the basis
// file encoder and transcoder (basis_universal), the ETC2 encoder (etcpak), and the ETC2 and BC7 decoders
// that the tests check encoded blocks with.
//
// Every function checks its pointers and sizes first and answers with a status; bad input, a damaged file or
// a short buffer never aborts. Texels are 8 bits a channel, rows top first, tightly packed. Sides are in
// texels and never 0.
//
//   tmcodecs_basis_transcoder* t = nullptr;
//   tmcodecs_basis_info info;
//   if (tmcodecs_basis_open(bytes, size, &t, &info) == TMCODECS_OK && tmcodecs_basis_start(t) == TMCODECS_OK)
//       each level: tmcodecs_basis_describe_level (its size), then tmcodecs_basis_transcode_level;
//   tmcodecs_basis_close(t);
//
// Threads: every function may run on many threads at once; one transcoder belongs to one thread at a time.

#include <cstddef>
#include <cstdint>

// Largest side of an image the basis encoder takes, and largest basis file the transcoder opens.
inline constexpr uint32_t kTmcodecsBasisMaxEncodeSide = 16384;
inline constexpr size_t kTmcodecsBasisMaxFileBytes = size_t{1} << 30;
// Largest side of an ETC2 or BC7 level.
inline constexpr uint32_t kTmcodecsMaxBlockSide = 65536;

extern "C" {

enum tmcodecs_status : uint32_t {
    TMCODECS_OK = 0,
    TMCODECS_INVALID_ARGUMENT = 1,  // null pointer, side 0 or above the limit, input size not as stated
    TMCODECS_OUTPUT_TOO_SMALL = 2,
    TMCODECS_INVALID_HEADER = 3,      // basis header or checksum
    TMCODECS_INVALID_FILE_INFO = 4,   // basis file information
    TMCODECS_INVALID_IMAGE_INFO = 5,  // basis image 0 missing, empty or unreadable
    TMCODECS_START_FAILED = 6,        // the transcoder could not start (or was not started)
    TMCODECS_INVALID_LEVEL = 7,       // level past the image's levels, or its description unreadable
    TMCODECS_TRANSCODE_FAILED = 8,
    TMCODECS_ENCODER_INIT_FAILED = 9,
    TMCODECS_ENCODER_PROCESS_FAILED = 10,  // the compressor's own code comes through process_code
    TMCODECS_OUT_OF_MEMORY = 11,
};

// Transcoder targets; the numbers are the transcoder's own format numbers (logged as such).
enum tmcodecs_basis_target : uint32_t {
    TMCODECS_TARGET_ETC2_RGBA = 1,  // ETC2 RGB with EAC alpha, 16 bytes a block
    TMCODECS_TARGET_BC1_RGB = 2,    // 8 bytes a block
    TMCODECS_TARGET_BC3_RGBA = 3,   // 16 bytes a block
    TMCODECS_TARGET_BC7_RGBA = 6,   // 16 bytes a block
    TMCODECS_TARGET_RGBA32 = 13,    // 4 bytes a texel
};

// A block of bytes allocated by the library; release it with tmcodecs_bytes_free.
struct tmcodecs_bytes {
    uint8_t* data;
    size_t size;
};
// Frees the block and empties the record; a null pointer or an empty record does nothing.
void tmcodecs_bytes_free(tmcodecs_bytes* bytes);

// ---- basis files ----

// Encodes one RGBA image (rgba_size = width*height*4) into a complete ".basis" file in *out: ETC1S at
// quality 255, or UASTC when uastc is non-zero; linear colour metrics and mip filtering; the whole mip chain
// down to 1x1 when with_mips is non-zero; the compressor's default compression level; one thread (the
// caller's). TMCODECS_ENCODER_INIT_FAILED when the compressor refuses its parameters,
// TMCODECS_ENCODER_PROCESS_FAILED with the compressor's code in *process_code (may be null) when it fails.
tmcodecs_status tmcodecs_basis_encode(const uint8_t* rgba, size_t rgba_size, uint32_t width, uint32_t height,
                                      int with_mips, int uastc, tmcodecs_bytes* out, uint32_t* process_code);

struct tmcodecs_basis_info {
    uint32_t width;  // image 0, before padding to whole blocks
    uint32_t height;
    uint32_t levels;     // mip levels of image 0, at least 1
    uint32_t has_alpha;  // 1 when the image carries alpha
    uint32_t uastc;      // 1 for a UASTC 4x4 file, 0 for ETC1S
};

struct tmcodecs_basis_level {
    uint32_t width;  // before padding
    uint32_t height;
    uint32_t blocks;  // 4x4 blocks of the padded level
    uint64_t bytes;   // size of the level in the asked target
};

struct tmcodecs_basis_transcoder;

// Opens a basis file of 1 byte to kTmcodecsBasisMaxFileBytes (the bytes are copied): checks the header, every
// size and offset it claims (codebooks, tables, slice descriptions and every slice's data within the file,
// every slice's block counts those of its sides) and all checksums (TMCODECS_INVALID_HEADER), reads the file
// information (TMCODECS_INVALID_FILE_INFO) and the information of image 0 (TMCODECS_INVALID_IMAGE_INFO). On
// TMCODECS_OK *out is a transcoder to close with tmcodecs_basis_close, else null.
tmcodecs_status tmcodecs_basis_open(const uint8_t* data, size_t size, tmcodecs_basis_transcoder** out,
                                    tmcodecs_basis_info* info);
// Prepares transcoding (decodes the file's codebooks); TMCODECS_START_FAILED when the file's data is bad.
tmcodecs_status tmcodecs_basis_start(tmcodecs_basis_transcoder* transcoder);
// Describes a level of image 0 and its size in the target; needs no start.
tmcodecs_status tmcodecs_basis_describe_level(const tmcodecs_basis_transcoder* transcoder, uint32_t level,
                                              tmcodecs_basis_target target, tmcodecs_basis_level* desc);
// Transcodes a level of image 0 (no decode flags) into out[0, desc.bytes); out_size may be larger. Blocks
// are in rows, top first; RGBA32 holds width*height texels.
tmcodecs_status tmcodecs_basis_transcode_level(tmcodecs_basis_transcoder* transcoder, uint32_t level,
                                               tmcodecs_basis_target target, uint8_t* out, size_t out_size);
// Ends transcoding and frees the transcoder; null does nothing.
void tmcodecs_basis_close(tmcodecs_basis_transcoder* transcoder);

// ---- ETC2 ----

// Encoded size of a level in ETC2 RGB (8 bytes a block) or, with alpha non-zero, ETC2 RGBA (16 bytes a
// block); 0 for a side outside 1..kTmcodecsMaxBlockSide.
uint64_t tmcodecs_etc2_size(uint32_t width, uint32_t height, int alpha);
// Encodes one level given as BGRA texels (blue first; bgra_size = width*height*4) into
// tmcodecs_etc2_size(width, height, alpha) bytes of out: blocks in rows, top first. A side that is not a
// multiple of 4 is padded by repeating the last column and row. Without alpha the fourth byte is ignored.
// Every block is encoded both ways etcpak chooses modes (without heuristics: the better of ETC1 and
// planar; with them: planar, T/H against ETC1, or ETC1, by the block's luma) and keeps the encoding that
// decodes closer to its texels (squared error; alpha too with alpha). The bytes are the same for any thread
// count and on every processor (etcpak's scalar build, or its SSE 4.1 build, which writes the same blocks).
tmcodecs_status tmcodecs_etc2_encode(const uint8_t* bgra, size_t bgra_size, uint32_t width, uint32_t height,
                                     int alpha, uint8_t* out, size_t out_size);

// ---- decoders ----

// Decode ETC2 RGB (alpha 0) or ETC2 RGBA blocks, or BC7 blocks, of a level (blocks_size exactly the level's
// block bytes) into width*height RGBA texels (red first) at the start of rgba.
tmcodecs_status tmcodecs_etc2_decode(const uint8_t* blocks, size_t blocks_size, uint32_t width,
                                     uint32_t height, int alpha, uint8_t* rgba, size_t rgba_size);
tmcodecs_status tmcodecs_bc7_decode(const uint8_t* blocks, size_t blocks_size, uint32_t width,
                                    uint32_t height, uint8_t* rgba, size_t rgba_size);

// ---- the processor ----

// Which code of the codecs the processor picks, as text: "basis_universal:sse4.1 etcpak:sse4.1" on an x86-64
// processor with SSE3, SSSE3, SSE 4.1 and POPCNT, "plain" in place of "sse4.1" for a codec whose features
// are missing (the codecs are built for the x86-64 baseline and run on every x86-64 processor). It changes no
// byte: the faster code writes what the plain code writes, and the codecs' maths is the engine's
// (foundation/tmmath.h). A static string.
const char* tmcodecs_cpu_features();

}  // extern "C"
