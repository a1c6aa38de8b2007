#pragma once
// Decoders of compressed blocks: a BC1, BC2 or BC3 source texture back into the texels of a tmimage. The
// block rules are those of the published S3TC formats. Pure functions of their arguments, callable from
// any thread.

#include <cstdint>

// BC1, BC2 and BC3 (S3TC: DXT1, DXT3, DXT5) blocks into 4-byte texels (R, G, B, alpha), row y of the output
// starting at texel y x width. Blocks come row of blocks by row of blocks, 8 bytes each for BC1, 16 for BC2
// and BC3, whose colour part is the second 8 bytes and whose first 8 bytes hold the alpha: sixteen 4-bit
// values for BC2 (widened by repeating them, v x 17), two end points and sixteen 3-bit indices for BC3.
// BC1 texels are opaque (alpha 255); the fourth colour of a BC1 block with c0 <= c1 is black. Texels of edge
// blocks outside the image are not written. False, with nothing written, when the blocks do not cover the
// image or the texels do not hold width x height x 4 bytes; the caller reports it.
bool DecodeBC1Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes);
bool DecodeBC2Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes);
bool DecodeBC3Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes);
