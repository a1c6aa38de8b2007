#pragma once
// Decoders of compressed colour blocks: a BC1 or BC3 source texture back into the texels of a tmimage.
// The block rules are those of the published S3TC formats; the alpha parts are not read and every decoded
// alpha byte is 255. Pure functions of their arguments, callable from any thread.

#include <cstdint>

// BC1 and BC3 (S3TC) colour blocks into 4-byte texels (R, G, B, 255), row y of the output starting at
// texel y x width. Blocks come row of blocks by row of blocks, 8 bytes each for BC1, 16 for BC3 (whose
// colour part is the second 8 bytes, its alpha part is not read). Texels of edge blocks outside the image
// are not written. False, with nothing written, when the blocks do not cover the image or the texels do not
// hold width x height x 4 bytes; the caller reports it.
bool DecodeBC1Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes);
bool DecodeBC3Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes);
