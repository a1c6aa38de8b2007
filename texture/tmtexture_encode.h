#pragma once
// Level encoding: one prepared image becomes the texture file of a conversion mode. The mip chain is
// resampled from the full image (Lanczos, tmimage_resize.h), every level is encoded by the block encoder of
// the mode and the levels, largest first, are written back to back as one ".ttx" texture (tmtexture_file.h).
//
//   std::atomic<uint32> errors{0};
//   if (!EncodeTextureLevels(image, target, kTmTextureModeBC, true, true, errors)) return false;  // logged
//
// The BC formats are encoded by libsquish, one 4x4 block at a time on the calling thread (block rows top
// first, the texels outside small or edge levels masked out), with its iterative cluster fit. Log lines go
// to channel "texture-compress"; every failure is an error line counted in the shared error counter.
//
// Threads: calls run on many threads at once, each on its own images and buffers; the encoder starts no
// threads. The texture written passes through the shared texture cache only while it is saved.

#include <atomic>
#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "reflection/tmprimitives.h"
#include "texture/tmimage.h"

// Conversion modes.
enum : uint32 {
    kTmTextureModeRaw = 0,         // ".ttx", levels stored as they are (R, RG or RGBA)
    kTmTextureModeBC = 1,          // ".ttx", BC1 (RGB), BC3 (RGBA, gray+alpha) or BC4 (one channel)
    kTmTextureModeBasisEtc1s = 2,  // ".ttx", one basis file, ETC1S
    kTmTextureModeBasisUastc = 3,  // ".ttx", one basis file, UASTC
    kTmTextureModeBCNormal = 4,    // ".ttx", BC5 of a two-channel normal map
    kTmTextureModeEtc2 = 6,        // ".ttx", ETC2 RGB or RGBA
    kTmTextureModeTtcBasis = 8,    // "ttc", one basis file, ETC1S
    kTmTextureModeTtcBC = 9,       // "ttc", levels as in mode 1
    kTmTextureModeTtcEtc2 = 10,    // "ttc", levels as in mode 6
};

// Encodes the image (1..4 channels; deeper than 8 bits reduced first) in the mode and writes the result to
// target: level 0 is the image's own size, and with with_mips every half size down to 1x1 follows (integer
// halving, a side never below 1), each resampled from the full image. Modes 1 and 4 encode each level with
// EncodeLevelBC; mode 0 stores R, RG or RGBA levels (RGB widened to RGBA). The texture is saved with
// SaveTtxFile (lzham-compressed with compressed_file), its level count 1 without mips.
// Failures, each an error line with the error count after its own increment, and false:
//   "(wrong number of incomponents=%d. errors=%u)" for a channel count outside 1..4;
//   "compression returned an error %d" for a level that cannot be made or encoded (nothing is written);
//   "(unable to write texture '%s'. errors=%u)" when the file cannot be written;
//   "(texture mode %u is not available. errors=%u)" for the modes whose encoders or containers are not part
//   of this build yet: 2, 3, 8, 9, and 6 and 10 with 3 or 4 channels (any other number too).
// ETC2 modes with other channel counts log "  etc2 texture adjustment: %u component input image is using
// uncompressed format" and store the levels raw.
bool EncodeTextureLevels(const tmimage& image, const tmfilename& target, uint32 mode, bool with_mips,
                         bool compressed_file, std::atomic<uint32>& errors);

// Error codes of EncodeLevelBC.
enum : int32 {
    kTmEncodeLevelInvalid = -1,   // the level is not an 8-bit image of the stated channel count
    kTmEncodeLevelChannels = -2,  // a channel count outside 1..4
};

// Encodes one 8-bit level of `channels` channels and appends its blocks (rows of blocks, top first) to
// output. Returns the texture type code: mode 4 gives BC5 with x (channel 0) in red and y (channel 1, 0
// when missing) in green, 15; other modes by channel count: 1 BC4 of the channel, 14; 2 BC3 of (v, v, v, a),
// 12; 3 BC1, 10; 4 BC3, 12. On failure a negative code (kTmEncodeLevel...) and nothing appended.
int32 EncodeLevelBC(const tmimage& level, uint32 channels, uint32 mode, tmbytes& output);
