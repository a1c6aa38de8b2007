// BC1 / BC2 / BC3 block decoding.
#include "texture/tmimage_bc.h"

#include <algorithm>
#include <cstring>

namespace {

enum class block_kind { kBC1, kBC2, kBC3 };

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

// The colours of the 16 texels of one colour block as RGB bytes; alpha is left alone. BC2 and BC3 blocks,
// and BC1 blocks with c0 > c1, interpolate at the thirds; other BC1 blocks take the midpoint and black.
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
    }
}

// BC2 alpha: sixteen 4-bit values, texel i in bits 4i to 4i + 3, widened to 8 bits by repeating them.
void DecodeExplicitAlpha(const uint8_t* block, uint8_t (&texels)[16][4]) {
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t v = (block[i / 2] >> (4 * (i % 2))) & 0xf;
        texels[i][3] = static_cast<uint8_t>(v | v << 4);
    }
}

// BC3 alpha: end points a0 and a1, then sixteen 3-bit indices (texel i in bits 3i to 3i + 2 of the 48-bit
// little-endian field). a0 > a1 interpolates six values between them at sevenths; otherwise four at fifths,
// followed by 0 and 255. Integer division.
void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t (&texels)[16][4]) {
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    uint32_t palette[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k) palette[1 + k] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; ++k) palette[1 + k] = ((5 - k) * a0 + k * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t indices = 0;
    for (uint32_t b = 0; b < 6; ++b) indices |= uint64_t{block[2 + b]} << (8 * b);
    for (uint32_t i = 0; i < 16; ++i) texels[i][3] = static_cast<uint8_t>(palette[(indices >> (3 * i)) & 7]);
}

bool DecodeBlocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height, uint8_t* out,
                  uint64_t out_bytes, block_kind kind) {
    const bool bc1 = kind == block_kind::kBC1;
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
            switch (kind) {
                case block_kind::kBC1:
                    for (uint8_t(&texel)[4] : texels) texel[3] = 255;
                    break;
                case block_kind::kBC2:
                    DecodeExplicitAlpha(block, texels);
                    break;
                case block_kind::kBC3:
                    DecodeInterpolatedAlpha(block, texels);
                    break;
            }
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
    return DecodeBlocks(blocks, block_bytes, width, height, texels, texel_bytes, block_kind::kBC1);
}

bool DecodeBC2Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes) {
    return DecodeBlocks(blocks, block_bytes, width, height, texels, texel_bytes, block_kind::kBC2);
}

bool DecodeBC3Blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                     uint8_t* texels, uint64_t texel_bytes) {
    return DecodeBlocks(blocks, block_bytes, width, height, texels, texel_bytes, block_kind::kBC3);
}
