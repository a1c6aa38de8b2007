/*
 * Reads a DXT1, DXT3 or DXT5 DDS file into a cached 2-D texture, with every level turned upside
 * down block by block. FlipLevel exchanges whole block rows, then hands every block to the
 * format's Flip*Blocks function, which reverses the texel rows inside it. ReadDdsTexture checks
 * the header, bounds the level count, flips each level in place in the file buffer, and with
 * drop_alpha rewrites DXT3 and DXT5 colour halves as DXT1 blocks through ColourBlockAsDxt1.
 */
#include "texture/tmtexture_dds.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/tmbyteorder.h"
#include "foundation/tmsysfile.h"
#include "texture/tmimage.h"
#include "texture/tmtexture_cache.h"

namespace {

constexpr uint32 kMaxDdsSide = 65536;
constexpr uint32 kFourCCFlag = 4;

// Reverses the four index bytes at p (one byte per texel row).
void ReverseRowBytes(uint8* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

using flip_fn = void (*)(uint8*, uint64);

// Flips one level of bw x bh blocks vertically: block rows exchanged end for end, every block's texel rows
// reversed.
void FlipLevel(uint8* level, uint32 bw, uint32 bh, uint32 block_bytes, flip_fn flip_blocks) {
    const uint64 row_bytes = uint64{bw} * block_bytes;
    // Only bh / 2 pairs are exchanged: with bh = 5, rows 0<->4 and 1<->3 swap and row 2 stays;
    // every block, the middle row's included, still gets its texel rows reversed.
    for (uint32 k = 0; k < bh / 2; ++k)
        std::swap_ranges(level + k * row_bytes, level + (k + 1) * row_bytes,
                         level + (bh - 1 - k) * row_bytes);
    flip_blocks(level, uint64{bw} * bh);
}

// A DXT3 or DXT5 colour block as a DXT1 block of the same colours (see ReadDdsTexture).
void ColourBlockAsDxt1(const uint8* in, uint8* out) {
    std::memcpy(out, in, 8);
    const uint32 c0 = uint32{out[0]} | uint32{out[1]} << 8;
    const uint32 c1 = uint32{out[2]} | uint32{out[3]} << 8;
    // DXT1 reads c0 <= c1 as its three-colour mode with transparency, while DXT3 and DXT5 colour
    // always uses four colours; swapping the endpoints and XOR 0x55555555 on the 2-bit indices
    // maps 0<->1 and 2<->3, the same colours in DXT1's four-colour order.
    if (c0 < c1) {
        std::swap(out[0], out[2]);
        std::swap(out[1], out[3]);
        TmStoreLe32(out + 4, TmLoadLe32(out + 4) ^ 0x55555555u);
    } else if (c0 == c1) {
        TmStoreLe32(out + 4, 0);
    }
}

}  // namespace

void FlipDxt1Blocks(uint8* blocks, uint64 count) {
    for (uint64 i = 0; i < count; ++i) ReverseRowBytes(blocks + i * 8 + 4);
}

void FlipDxt3Blocks(uint8* blocks, uint64 count) {
    for (uint64 i = 0; i < count; ++i) {
        uint8* b = blocks + i * 16;
        // The alpha half holds two bytes (four 4-bit texels) per texel row: rows 0 and 3 exchange,
        // then rows 1 and 2.
        std::swap(b[0], b[6]);
        std::swap(b[1], b[7]);
        std::swap(b[2], b[4]);
        std::swap(b[3], b[5]);
        ReverseRowBytes(b + 12);
    }
}

void FlipDxt5Blocks(uint8* blocks, uint64 count) {
    for (uint64 i = 0; i < count; ++i) {
        uint8* b = blocks + i * 16;
        uint64 bits = 0;
        // Bytes 2 to 7 hold 48 bits of 3-bit alpha indices, 12 bits per texel row; the rows are
        // reassembled in reverse order.
        for (int k = 0; k < 6; ++k) bits |= uint64{b[2 + k]} << (8 * k);
        uint64 flipped = 0;
        for (int row = 0; row < 4; ++row) flipped |= ((bits >> (12 * row)) & 0xfff) << (12 * (3 - row));
        for (int k = 0; k < 6; ++k) b[2 + k] = static_cast<uint8>(flipped >> (8 * k));
        ReverseRowBytes(b + 12);
    }
}

tmtexture_handle ReadDdsTexture(const tmfilename& path, const tmtexture_convert_settings& settings) {
    tmbytes file;
    // A file no larger than the header holds no level and gives an empty handle, as does every
    // failed check below.
    if (tmsysfile::ReadFileWithin(path, file, kTmImageMaxBytes) <= int64{kTmDdsHeaderSize})
        return tmtexture_handle();
    const uint8* h = file.data;
    if (std::memcmp(h, "DDS ", 4) != 0 || (TmLoadLe32(h + 80) & kFourCCFlag) == 0) return tmtexture_handle();
    uint32 type = 0;
    uint32 block_bytes = 16;
    flip_fn flip_blocks = nullptr;
    if (std::memcmp(h + 84, "DXT1", 4) == 0) {
        type = kTmTextureTypeRgbDxt1;
        block_bytes = 8;
        flip_blocks = FlipDxt1Blocks;
    } else if (std::memcmp(h + 84, "DXT3", 4) == 0) {
        type = kTmTextureTypeRgbaDxt3;
        flip_blocks = FlipDxt3Blocks;
    } else if (std::memcmp(h + 84, "DXT5", 4) == 0) {
        type = kTmTextureTypeRgbaDxt5;
        flip_blocks = FlipDxt5Blocks;
    } else {
        return tmtexture_handle();
    }
    const uint32 height = TmLoadLe32(h + 12);
    const uint32 width = TmLoadLe32(h + 16);
    if (width < 1 || width > kMaxDdsSide || height < 1 || height > kMaxDdsSide) return tmtexture_handle();
    const int32 w = static_cast<int32>(width);
    const int32 h_side = static_cast<int32>(height);
    // A count past the 1x1 level would repeat it: the chain ends there.
    const int32 levels = std::clamp(static_cast<int32>(std::min<uint32>(TmLoadLe32(h + 28), 1u << 30)), 1,
                                    TextureLevelCount(w, h_side, type));

    uint8* payload = file.data + kTmDdsHeaderSize;
    const uint64 payload_bytes = file.Size() - kTmDdsHeaderSize;
    uint64 offset = 0;
    for (int32 level = 0, lw = w, lh = h_side; level < levels; ++level) {
        const uint32 bw = (static_cast<uint32>(lw) + 3) / 4;
        const uint32 bh = (static_cast<uint32>(lh) + 3) / 4;
        const uint64 bytes = uint64{bw} * bh * block_bytes;
        // Comparing with the remaining bytes cannot overflow, since offset never passes
        // payload_bytes; a 256x128 DXT1 level is 64x32 blocks, 16384 bytes.
        if (bytes > payload_bytes - offset) return tmtexture_handle();
        // Levels with a side below 4 are left as they were read.
        if (lw >= 4 && lh >= 4) FlipLevel(payload + offset, bw, bh, block_bytes, flip_blocks);
        offset += bytes;
        lw = std::max(lw / 2, 1);
        lh = std::max(lh / 2, 1);
    }

    tmbytes data;
    // The colour block is the second 8 bytes of each 16-byte block, so the output is half the
    // size.
    if (settings.drop_alpha && block_bytes == 16) {
        type = kTmTextureTypeRgbDxt1;
        const uint64 blocks = offset / 16;
        data.Resize(blocks * 8);
        for (uint64 i = 0; i < blocks; ++i) ColourBlockAsDxt1(payload + i * 16 + 8, data.data + i * 8);
    } else {
        data.AppendBytes(payload, offset);
    }
    file.Destroy();

    tmtexture_handle texture = tmtexture_cache::FindOrCreate2D(tmstring16::InitFromCString("aa"), type, w,
                                                               h_side, nullptr, levels < 2, 1, 1, true);
    texture->data = std::move(data);
    // The clamped count is stored, which may be lower than the header's.
    texture->nummipmap = levels;
    return texture;
}
