#pragma once
// Level encoding: one prepared image becomes the texture file of a conversion mode. The mip chain is
// resampled from the full image (Lanczos, tmimage_resize.h), every level is encoded by the block encoder of
// the mode and the levels, largest first, are written back to back as one ".ttx" texture (tmtexture_file.h)
// or one "ttc" container (tmtexture_ttc.h). The basis modes hand the whole image to the basis encoder
// instead, which makes its own mip chain; its file is the texture's data.
//
//   std::atomic<uint32> errors{0};
//   if (!EncodeTextureLevels(image, target, kTmTextureModeBC, true, true, errors)) return false;  // logged
//
// Encoders, each on the calling thread: BC formats by libsquish, one 4x4 block at a time (block rows top
// first, the texels outside small or edge levels masked out), with its iterative cluster fit; ETC2 by
// etcpak and basis files by basis_universal (tmtexture_codecs.h). Log lines go to channel
// "texture-compress"; every failure is an error line counted in the shared error counter.
//
// Threads: calls run on many threads at once, each on its own images and buffers; the encoders start no
// threads. The texture written passes through the shared texture cache only while it is saved.

#include <atomic>
#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmfunction.h"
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

// Where a texture file meant for a path is written instead: a temporary file of the caller's, which moves
// it into place later (tmsysfile_write_group). An empty path fails the write (the thread's file-layer error
// set). Called on the converting thread, just before the file is written.
using tmtexture_write_redirect = tmfunction<tmfilename(const tmfilename& path)>;

// The path a file meant for path goes to: path itself, or where the redirect (when given) says.
inline tmfilename TextureWritePath(const tmfilename& path, const tmtexture_write_redirect* redirect) {
    return redirect ? (*redirect)(path) : path;
}

// Encodes the image (1..4 channels; deeper than 8 bits reduced first) in the mode and writes the result to
// target, or with a redirect where it says for that file. Level 0 is the image's own size, and with with_mips
// every half size down to 1x1 follows (integer halving, a side never below 1), each resampled from the full
// image. By mode:
//   0      R, RG or RGBA levels (RGB widened to RGBA)           ".ttx"
//   1, 4   EncodeLevelBC                                         ".ttx"; 9 the same as a "ttc"
//   6      EncodeLevelEtc2 (3 or 4 channels)                     ".ttx"; 10 the same as a "ttc"
//   2, 3   EncodeBasisFile, ETC1S or UASTC: type 22, nummipmap the whole chain with mips, else 1   ".ttx"
//   8      EncodeBasisFile, ETC1S, as a "ttc" whose payload is never compressed
// A ".ttx" is saved with SaveTtxFile (lzham-compressed with compressed_file), its level count 1 without
// mips (ETC2 textures count two levels fewer than they hold, as TextureLevelCount says). A "ttc" goes to
// target with the extension "ttc" (tmttc_header: the image's size, the level count, format code
// 0x12345670 + mode - 7), lzham-compressed with compressed_file except in mode 8.
// ETC2 modes with other channel counts log "  etc2 texture adjustment: %u component input image is using
// uncompressed format" and store the levels raw, as mode 0 (a ".ttx").
// Failures, each an error line with the error count after its own increment, and false; nothing is written:
//   "(wrong number of incomponents=%d. errors=%u)" for a channel count outside 1..4;
//   "(unable to create bu image. errors=%u)" when the basis encoder fails (after its own line);
//   "compression returned an error %d" for a level that cannot be made or encoded;
//   "(unable to write texture '%s'. errors=%u)" when the file cannot be written;
//   "(texture mode %u is unknown. errors=%u)" for a mode outside the table.
bool EncodeTextureLevels(const tmimage& image, const tmfilename& target, uint32 mode, bool with_mips,
                         bool compressed_file, std::atomic<uint32>& errors,
                         const tmtexture_write_redirect* redirect = nullptr);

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

// Encodes one 8-bit level of 3 or 4 channels as ETC2 and appends its blocks (rows of blocks, top first; a
// level that is not whole blocks is padded with its last column and row) to output. Returns 16 (ETC2 RGB,
// 8 bytes a block) for 3 channels and 17 (ETC2 RGBA with EAC alpha, 16 bytes a block) for 4; on failure a
// negative code and nothing appended.
int32 EncodeLevelEtc2(const tmimage& level, uint32 channels, tmbytes& output);

// Encodes the image (8-bit, 1 to 4 channels, sides 1..16384) as one ".basis" file appended to output:
// copied to RGBA first (gray v as (v, v, v, 255), gray with alpha as (v, v, v, a), RGB with alpha 255);
// ETC1S at quality 255, or UASTC with uastc; linear metrics and mip filtering, the whole mip chain with
// with_mips; the compressor's default compression level; one thread. Failures log
// "unable to init basis compressor" or "unable to process image. code=%u" (not counted) and give false.
bool EncodeBasisFile(const tmimage& image, bool with_mips, bool uastc, tmbytes& output);
