// BC1 / BC3 decoding against libsquish's decoder, and the block rules the formats leave no doubt about.
#include "texture/tmimage_bc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <squish.h>

namespace {

bool DecodeBlocks(bool bc1, const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& texels) {
    return bc1 ? DecodeBC1Blocks(blocks.data(), blocks.size(), width, height, texels.data(), texels.size())
               : DecodeBC3Blocks(blocks.data(), blocks.size(), width, height, texels.data(), texels.size());
}

// Red, green and blue of every texel must match; alpha is 255 (the alpha parts are not read).
void ExpectSameColours(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& reference,
                       const char* what) {
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) ASSERT_EQ(ours[i + k], reference[i + k]) << what << " texel " << i / 4;
        ASSERT_EQ(ours[i + 3], 255) << what << " texel " << i / 4;
    }
}

// squish's block decoder over the blocks, keeping the texels inside the image. (Its whole-image decoder
// starts OpenMP threads whose start-up costs seconds on a busy machine.)
std::vector<uint8_t> SquishImage(bool bc1, const std::vector<uint8_t>& blocks, uint32_t width,
                                 uint32_t height) {
    std::vector<uint8_t> image(width * height * 4);
    const uint8_t* block = blocks.data();
    for (uint32_t by = 0; by < height; by += 4) {
        for (uint32_t bx = 0; bx < width; bx += 4, block += bc1 ? 8 : 16) {
            uint8_t texels[64];
            squish::Decompress(texels, block, bc1 ? squish::kDxt1 : squish::kDxt5);
            for (uint32_t y = by; y < height && y < by + 4; ++y) {
                for (uint32_t x = bx; x < width && x < bx + 4; ++x) {
                    std::copy_n(&texels[((y - by) * 4 + (x - bx)) * 4], 4, &image[(y * width + x) * 4]);
                }
            }
        }
    }
    return image;
}

}  // namespace

TEST(BlockDecoding, RandomBlocksMatchSquish) {
    std::mt19937 random(19);
    for (const bool bc1 : {true, false}) {
        const size_t block_size = bc1 ? 8 : 16;
        for (int n = 0; n < 10000; ++n) {
            std::vector<uint8_t> block(block_size);
            for (uint8_t& b : block) b = static_cast<uint8_t>(random());
            // Equal end points and both orders occur often enough to matter.
            if (n % 5 == 0) {
                block[block_size - 6] = block[block_size - 8];
                block[block_size - 5] = block[block_size - 7];
            }
            std::vector<uint8_t> ours(16 * 4);
            ASSERT_TRUE(DecodeBlocks(bc1, block, 4, 4, ours));
            std::vector<uint8_t> reference(16 * 4);
            squish::Decompress(reference.data(), block.data(), bc1 ? squish::kDxt1 : squish::kDxt5);
            ExpectSameColours(ours, reference, bc1 ? "bc1" : "bc3");
        }
    }
}

TEST(BlockDecoding, EverySizeUpToNineMatchesSquish) {
    std::mt19937 random(5);
    for (const bool bc1 : {true, false}) {
        for (uint32_t width = 1; width <= 9; ++width) {
            for (uint32_t height = 1; height <= 9; ++height) {
                const size_t count = ((width + 3) / 4) * ((height + 3) / 4);
                std::vector<uint8_t> blocks(count * (bc1 ? 8 : 16));
                for (uint8_t& b : blocks) b = static_cast<uint8_t>(random());
                // Texels the decoder must not write keep this value.
                std::vector<uint8_t> ours(width * height * 4 + 16, 0xa5);
                ASSERT_TRUE(DecodeBlocks(bc1, blocks, width, height, ours));
                for (size_t i = width * height * 4; i < ours.size(); ++i) ASSERT_EQ(ours[i], 0xa5);
                ours.resize(width * height * 4);
                const std::vector<uint8_t> reference = SquishImage(bc1, blocks, width, height);
                ExpectSameColours(ours, reference, bc1 ? "bc1" : "bc3");
            }
        }
    }
}

TEST(BlockDecoding, EqualEndPointsInBc1GiveTheColourAndBlack) {
    // c0 = c1 = 0xf81f (magenta): indices 0..3 in the first four texels.
    const std::vector<uint8_t> bc1 = {0x1f, 0xf8, 0x1f, 0xf8, 0b11100100, 0, 0, 0};
    std::vector<uint8_t> texels(64);
    ASSERT_TRUE(DecodeBlocks(true, bc1, 4, 4, texels));
    const std::vector<uint8_t> first_four(texels.begin(), texels.begin() + 16);
    EXPECT_EQ(first_four,
              (std::vector<uint8_t>{255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 0, 0, 0, 255}));
    // The same colours in a BC3 colour block interpolate at the thirds: all four are magenta.
    std::vector<uint8_t> bc3(8, 0);
    bc3.insert(bc3.end(), bc1.begin(), bc1.end());
    ASSERT_TRUE(DecodeBlocks(false, bc3, 4, 4, texels));
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + 12, texels.begin() + 16),
              (std::vector<uint8_t>{255, 0, 255, 255}));
}

TEST(BlockDecoding, ThirdsAndMidpointsUseIntegerDivision) {
    // c0 = pure red (0xf800), c1 = black: four colours 255, 0, 170, 85 in red.
    const std::vector<uint8_t> four = {0x00, 0xf8, 0x00, 0x00, 0b11100100, 0, 0, 0};
    // c0 = black, c1 = red (c0 <= c1): 0, 255, 127, black.
    const std::vector<uint8_t> three = {0x00, 0x00, 0x00, 0xf8, 0b11100100, 0, 0, 0};
    std::vector<uint8_t> texels(64);
    ASSERT_TRUE(DecodeBlocks(true, four, 4, 4, texels));
    EXPECT_EQ((std::vector<uint8_t>{texels[0], texels[4], texels[8], texels[12]}),
              (std::vector<uint8_t>{255, 0, 170, 85}));
    ASSERT_TRUE(DecodeBlocks(true, three, 4, 4, texels));
    EXPECT_EQ((std::vector<uint8_t>{texels[0], texels[4], texels[8], texels[12]}),
              (std::vector<uint8_t>{0, 255, 127, 0}));
}

TEST(BlockDecoding, BlocksThatDoNotCoverTheImageWriteNothing) {
    struct Case {
        bool bc1;
        uint32_t width, height;
        size_t block_bytes, texel_bytes;
        bool decoded;
    };
    const Case cases[] = {
        {true, 8, 4, 16, 128, true},  {true, 8, 4, 15, 128, false}, {true, 5, 5, 32, 100, true},
        {true, 5, 5, 24, 100, false}, {false, 4, 4, 16, 64, true},  {false, 4, 4, 8, 64, false},
        {false, 9, 1, 48, 36, true},  {false, 9, 1, 47, 36, false}, {true, 4, 4, 8, 63, false},
        {true, 0, 4, 0, 0, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> blocks(c.block_bytes, 0x55);
        std::vector<uint8_t> texels(c.texel_bytes, 0xa5);
        EXPECT_EQ(DecodeBlocks(c.bc1, blocks, c.width, c.height, texels), c.decoded)
            << c.width << "x" << c.height << " " << c.block_bytes;
        if (!c.decoded) {
            for (const uint8_t t : texels) ASSERT_EQ(t, 0xa5);
        }
    }
}
