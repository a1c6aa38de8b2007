// BC1 / BC3 colour-block decoding.
#include "texture/tmimage_bc.h"

#include <algorithm>
#include <cstring>

namespace {

struct rgb8 {
    uint32_t r, g, b;
};

// 5:6:5 to 8 bits per channel, the high bits repeated into the low ones.
rgb8 Widen565(uint32_t v) {
    const uint32_t r = (v >> 11) & 0x1f;
    const uint32_t g = (v >> 5) & 0x3f;
    const uint32_t b = v & 0x1f;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// The 16 texels of one colour block as RGBA bytes. BC3 blocks, and BC1 blocks with c0 > c1, interpolate at
// the thirds; other BC1 blocks take the midpoint and black.
void DecodeColourBlock(const uint8_t* block, bool bc1, uint8_t (&texels)[16][4]) {
    const uint32_t c0 = block[0] | block[1] << 8;
    const uint32_t c1 = block[2] | block[3] << 8;
    const rgb8 a = Widen565(c0);
    const rgb8 b = Widen565(c1);
    rgb8 palette[4] = {a, b, {}, {}};
    if (!bc1 || c0 > c1) {
        palette[2] = {(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
        palette[3] = {(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3};
    } else {
        palette[2] = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
        palette[3] = {0, 0, 0};
    }
    const uint32_t indices =
        block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
    for (uint32_t i = 0; i < 16; ++i) {
        const rgb8& c = palette[(indices >> (2 * i)) & 3];
        texels[i][0] = static_cast<uint8_t>(c.r);
        texels[i][1] = static_cast<uint8_t>(c.g);
        texels[i][2] = static_cast<uint8_t>(c.b);
        texels[i][3] = 255;
    }
}

bool DecodeBlocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height, uint8_t* out,
                  uint64_t out_bytes, bool bc1) {
    const uint64_t block_size = bc1 ? 8 : 16;
    const uint64_t blocks_x = (uint64_t{width} + 3) / 4;
    const uint64_t blocks_y = (uint64_t{height} + 3) / 4;
    if (blocks_x * blocks_y > block_bytes / block_size) return false;
    if (uint64_t{width} * height > out_bytes / 4) return false;
    const uint8_t* block = blocks;
    for (uint64_t by = 0; by < blocks_y; ++by) {
        for (uint64_t bx = 0; bx < blocks_x; ++bx, block += block_size) {
            uint8_t texels[16][4];
            DecodeColourBlock(bc1 ? block : block + 8, bc1, texels);
            const uint64_t x0 = bx * 4;
            const uint64_t y0 = by * 4;
            const uint64_t columns = std::min<uint64_t>(4, width - x0);
            const uint64_t rows = std::min<uint64_t>(4, height - y0);
            for (uint64_t row = 0; row < rows; ++row) {
                std::memcpy(out + ((y0 + row) * width + x0) * 4, texels[row * 4], columns * 4);
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeBC1Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes) {
    return DecodeBlocks(blocks, block_bytes, width, height, texels, texel_bytes, true);
}

bool DecodeBC3Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes) {
    return DecodeBlocks(blocks, block_bytes, width, height, texels, texel_bytes, false);
}
