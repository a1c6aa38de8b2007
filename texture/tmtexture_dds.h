#pragma once
// DirectDraw Surface files ("dds") with DXT1, DXT3 or DXT5 blocks, read as a source of the texture
// conversion. Of the published layout these fields are read: the magic "DDS " (bytes 0..3), the height
// (offset 12), the width (16), the mip-map count (28), the pixel-format flags (80; the four-character-code
// flag 4 must be set) and the four-character code (84); the levels follow from byte 128, largest first.
//
// A DDS stores its rows top first, the engine's textures bottom first: every level of 4x4 texels or more
// is flipped vertically by exchanging its block rows and reversing the texel rows inside each block.
//
//   tmtexture_handle texture = ReadDdsTexture(path, settings);   // empty when the file cannot be used
//
// A file is untrusted: both sides must lie within 1..65536 and every level (mip-map count, at least 1 and
// at most a full chain) must lie inside the file.
//
// Threads: no shared state besides the texture cache the texture is made in.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "texture/tmtexture.h"
#include "texture/tmtexture_convert.h"

inline constexpr uint32 kTmDdsHeaderSize = 128;

// Reverse the four texel rows inside each of count consecutive blocks: DXT1 (8 bytes: the colour index
// rows, bytes 4..7), DXT3 (16 bytes: the 16-bit explicit alpha rows, bytes 0..7, and the colour index
// rows, bytes 12..15), DXT5 (16 bytes: the 12-bit rows of the 48-bit alpha index field, bytes 2..7, and
// bytes 12..15).
void FlipDxt1Blocks(uint8* blocks, uint64 count);
void FlipDxt3Blocks(uint8* blocks, uint64 count);
void FlipDxt5Blocks(uint8* blocks, uint64 count);

// Reads a "dds" file into a texture of its own (made through the texture cache with bypass, named "aa",
// clamped): DXT1 type 10, DXT3 type 11, DXT5 type 12, every level flipped; nummipmap = the levels read.
// With settings.drop_alpha, DXT3 and DXT5 keep only their colour blocks, as DXT1 (type 10, half the data):
// those blocks always use four colours, so a block whose first colour is below its second has them
// exchanged and its indices remapped (XOR 0x55555555), and one whose colours are equal has its indices
// set to 0 (DXT1 would read index 3 of such blocks as black). An empty handle without a line when the file
// has 128 bytes or fewer, a wrong magic or format, a side outside 1..65536 or a level beyond its end.
tmtexture_handle ReadDdsTexture(const tmfilename& path, const tmtexture_convert_settings& settings);
