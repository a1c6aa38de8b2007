#pragma once
// "tmt" texture files, the engine's older texture format, read as a source of the texture conversion: a
// 32-byte header, then the payload (the levels back to back, largest first) from the payload offset to the
// end of the file. All numbers are little-endian.
//
//   offset  0 magic 12345    4 file type code    8 width    12 height    16 (not read)
//          20 payload offset 24 scramble key (0: plain)    28 check value of the scrambling
//
// File type codes and the texture types they give: 1 r, 2 rg, 3 rgba (3-byte texels widened, alpha 255),
// 4 rgba, 12 BC1 (rgb), 13 BC2, 14 BC3, 18 BC1 with alpha, 26 BC5, 27 BC4.
//
//   std::atomic<uint32> errors{0};
//   tmtexture_handle texture = ReadTmtTexture(path, errors);   // empty when the file cannot be used
//
// A file is untrusted: the payload offset must lie between the header's end and the file's end, both sides
// within 1..65536, and the texture keeps the whole levels the payload holds (at least level 0; nummipmap
// is their count). Scrambled payloads (a key other than 0) cannot be read: their descrambling is unknown.
//
// Threads: no shared state besides the texture cache the texture is made in.

#include <atomic>
#include <cstdint>

#include "foundation/tmfilename.h"
#include "reflection/tmprimitives.h"
#include "texture/tmtexture.h"

inline constexpr uint32 kTmTmtMagic = 12345;
inline constexpr uint32 kTmTmtHeaderSize = 32;

// The texture type of a file type code; false for a code outside the table.
bool TmtTextureType(uint32 file_type, uint32& type);

// Reads a "tmt" file into a texture of its own (made through the texture cache with bypass, named after
// the path, not clamped). An empty handle without a line for an empty, unreadable or over-1-GiB file, a
// wrong magic, a bad payload offset or side, or a payload short of level 0. Logged on "dummy", also with
// an empty handle: "(unsupported texture type for '%s'' -> %d. errors=%u)" (errors as it stands, not
// counted here) and "(tmt file '%s' is scrambled, which is not supported)".
tmtexture_handle ReadTmtTexture(const tmfilename& path, std::atomic<uint32>& errors);
