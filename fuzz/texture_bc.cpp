// BC1 / BC2 / BC3 block decoding of untrusted bytes. Input: width - 1 and height - 1 (one byte each; bit 6
// of the first chooses BC2 or BC3 over BC1, bit 6 of the second BC2 over BC3), then the blocks. Invariants:
// the decoders succeed exactly when the blocks cover the image, never write outside it (ASan, and a guard
// band that must stay untouched), and every texel equals what a per-texel decoder written straight from
// the block rules gives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "texture/tmimage_bc.h"

namespace {

enum class kind { kBC1, kBC2, kBC3 };

// The alpha of texel i of a BC2 or BC3 block (its first 8 bytes) by the rules.
uint32_t ReferenceAlpha(const uint8_t* block, uint32_t i, kind k) {
    if (k == kind::kBC2) {
        const uint32_t v = i % 2 ? block[i / 2] >> 4 : block[i / 2] & 15;
        return v * 17;
    }
    const uint32_t bit = 16 + 3 * i;
    const uint32_t index = ((block[bit / 8] | (bit / 8 < 7 ? block[bit / 8 + 1] << 8 : 0)) >> (bit % 8)) & 7;
    const uint32_t a0 = block[0], a1 = block[1];
    if (index < 2) return index == 0 ? a0 : a1;
    if (a0 > a1) return ((8 - index) * a0 + (index - 1) * a1) / 7;
    if (index == 6) return 0;
    if (index == 7) return 255;
    return ((6 - index) * a0 + (index - 1) * a1) / 5;
}

// Texel (x, y) of the image by the rules, as R, G, B, A.
void ReferenceTexel(const uint8_t* blocks, uint32_t width, uint32_t x, uint32_t y, kind k, uint8_t* out) {
    const bool bc1 = k == kind::kBC1;
    const uint32_t blocks_per_row = (width + 3) / 4;
    const uint8_t* start = blocks + (uint64_t{y / 4} * blocks_per_row + x / 4) * (bc1 ? 8 : 16);
    const uint8_t* block = start + (bc1 ? 0 : 8);
    const uint32_t c[2] = {uint32_t{block[0]} | uint32_t{block[1]} << 8,
                           uint32_t{block[2]} | uint32_t{block[3]} << 8};
    const uint32_t i = (y % 4) * 4 + x % 4;
    const uint32_t index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
    for (int channel = 0; channel < 3; ++channel) {
        uint32_t e[2];
        for (int n = 0; n < 2; ++n) {
            if (channel == 1) {
                const uint32_t g = (c[n] >> 5) & 63;
                e[n] = g * 4 + g / 16;
            } else {
                const uint32_t v = channel == 0 ? c[n] >> 11 : c[n] & 31;
                e[n] = v * 8 + v / 4;
            }
        }
        uint32_t value = 0;
        if (index < 2) {
            value = e[index];
        } else if (!bc1 || c[0] > c[1]) {
            value = index == 2 ? (2 * e[0] + e[1]) / 3 : (e[0] + 2 * e[1]) / 3;
        } else {
            value = index == 2 ? (e[0] + e[1]) / 2 : 0;
        }
        out[channel] = static_cast<uint8_t>(value);
    }
    out[3] = static_cast<uint8_t>(bc1 ? 255 : ReferenceAlpha(start, i, k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t width = data[0] % 64 + 1;
    const uint32_t height = data[1] % 64 + 1;
    const kind k = (data[0] & 64) == 0 ? kind::kBC1 : (data[1] & 64) != 0 ? kind::kBC2 : kind::kBC3;
    const bool bc1 = k == kind::kBC1;
    const uint8_t* blocks = data + 2;
    const uint64_t block_bytes = size - 2;
    const uint64_t needed = uint64_t{(width + 3) / 4} * ((height + 3) / 4) * (bc1 ? 8 : 16);
    constexpr uint64_t kGuard = 64;
    std::vector<uint8_t> texels(uint64_t{width} * height * 4 + kGuard, 0xa5);
    const uint64_t texel_bytes = uint64_t{width} * height * 4;
    const auto decode = bc1 ? DecodeBC1Blocks : k == kind::kBC2 ? DecodeBC2Blocks : DecodeBC3Blocks;
    const bool decoded = decode(blocks, block_bytes, width, height, texels.data(), texel_bytes);
    if (decoded != (block_bytes >= needed)) __builtin_trap();
    for (uint64_t i = texel_bytes; i < texels.size(); ++i) {
        if (texels[i] != 0xa5) __builtin_trap();
    }
    if (!decoded) {
        for (uint64_t i = 0; i < texel_bytes; ++i) {
            if (texels[i] != 0xa5) __builtin_trap();
        }
        return 0;
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t expected[4];
            ReferenceTexel(blocks, width, x, y, k, expected);
            for (int c = 0; c < 4; ++c) {
                if (texels[(uint64_t{y} * width + x) * 4 + c] != expected[c]) __builtin_trap();
            }
        }
    }
    return 0;
}
