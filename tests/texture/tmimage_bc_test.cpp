// BC1 / BC2 / BC3 decoding against libsquish's decoder, and the block rules the formats leave no doubt about.
#include "texture/tmimage_bc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <squish.h>

namespace {

enum class kind { kBC1, kBC2, kBC3 };

struct block_format {
    kind k;
    const char* name;
    size_t block_size;
    int squish_flags;
};
const block_format kFormats[] = {
    {kind::kBC1, "bc1", 8, squish::kDxt1},
    {kind::kBC2, "bc2", 16, squish::kDxt3},
    {kind::kBC3, "bc3", 16, squish::kDxt5},
};

bool DecodeBlocks(kind k, const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& texels) {
    const auto decode = k == kind::kBC1   ? DecodeBC1Blocks
                        : k == kind::kBC2 ? DecodeBC2Blocks
                                          : DecodeBC3Blocks;
    return decode(blocks.data(), blocks.size(), width, height, texels.data(), texels.size());
}
bool DecodeBlocks(bool bc1, const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& texels) {
    return DecodeBlocks(bc1 ? kind::kBC1 : kind::kBC3, blocks, width, height, texels);
}

// Every channel of every texel must match, except BC1's alpha: squish makes the fourth colour of a
// three-colour block transparent, ours is opaque black like every other BC1 texel.
void ExpectSameTexels(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& reference,
                      const block_format& format) {
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ(ours[i + k], reference[i + k]) << format.name << " texel " << i / 4;
        ASSERT_EQ(ours[i + 3], format.k == kind::kBC1 ? 255 : reference[i + 3])
            << format.name << " alpha of texel " << i / 4;
    }
}

// squish's block decoder over the blocks, keeping the texels inside the image. (Its whole-image decoder
// starts OpenMP threads whose start-up costs seconds on a busy machine.)
std::vector<uint8_t> SquishImage(const block_format& format, const std::vector<uint8_t>& blocks,
                                 uint32_t width, uint32_t height) {
    std::vector<uint8_t> image(width * height * 4);
    const uint8_t* block = blocks.data();
    for (uint32_t by = 0; by < height; by += 4) {
        for (uint32_t bx = 0; bx < width; bx += 4, block += format.block_size) {
            uint8_t texels[64];
            squish::Decompress(texels, block, format.squish_flags);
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
    for (const block_format& format : kFormats) {
        const size_t size = format.block_size;
        for (int n = 0; n < 10000; ++n) {
            std::vector<uint8_t> block(size);
            for (uint8_t& b : block) b = static_cast<uint8_t>(random());
            // Equal colour end points and both orders occur often enough to matter; so do equal alpha end
            // points (BC3 takes its six-value palette only when the first is the greater).
            if (n % 5 == 0) {
                block[size - 6] = block[size - 8];
                block[size - 5] = block[size - 7];
            }
            if (format.k == kind::kBC3 && n % 7 == 0) block[1] = block[0];
            std::vector<uint8_t> ours(16 * 4);
            ASSERT_TRUE(DecodeBlocks(format.k, block, 4, 4, ours));
            std::vector<uint8_t> reference(16 * 4);
            squish::Decompress(reference.data(), block.data(), format.squish_flags);
            ExpectSameTexels(ours, reference, format);
        }
    }
}

TEST(BlockDecoding, EverySizeUpToNineMatchesSquish) {
    std::mt19937 random(5);
    for (const block_format& format : kFormats) {
        for (uint32_t width = 1; width <= 9; ++width) {
            for (uint32_t height = 1; height <= 9; ++height) {
                const size_t count = ((width + 3) / 4) * ((height + 3) / 4);
                std::vector<uint8_t> blocks(count * format.block_size);
                for (uint8_t& b : blocks) b = static_cast<uint8_t>(random());
                // Texels the decoder must not write keep this value.
                std::vector<uint8_t> ours(width * height * 4 + 16, 0xa5);
                ASSERT_TRUE(DecodeBlocks(format.k, blocks, width, height, ours));
                for (size_t i = width * height * 4; i < ours.size(); ++i) ASSERT_EQ(ours[i], 0xa5);
                ours.resize(width * height * 4);
                ExpectSameTexels(ours, SquishImage(format, blocks, width, height), format);
            }
        }
    }
}

// The alpha rules written out: BC2's four bits repeated; BC3's sevenths when a0 > a1, else fifths with 0
// and 255 as the last two values, all with integer division.
TEST(BlockDecoding, AlphaPalettesOfBc2AndBc3) {
    struct Case {
        const char* what;
        kind k;
        std::vector<uint8_t> alpha;  // the block's first 8 bytes
        std::vector<uint8_t> first_eight;
    };
    // BC3 indices 0..7 for texels 0..7: 0b000, 001, 010, ... as a 24-bit little-endian run.
    const uint8_t b0 = 0b10001000, b1 = 0b11000110, b2 = 0b11111010;
    const Case cases[] = {
        {"bc2 nibbles low first",
         kind::kBC2,
         {0x10, 0x32, 0x54, 0x76, 0, 0, 0, 0xf0},
         {0, 17, 34, 51, 68, 85, 102, 119}},
        {"bc3 sevenths", kind::kBC3, {200, 10, b0, b1, b2, 0, 0, 0}, {200, 10, 172, 145, 118, 91, 64, 37}},
        {"bc3 fifths, 0 and 255",
         kind::kBC3,
         {10, 200, b0, b1, b2, 0, 0, 0},
         {10, 200, 48, 86, 124, 162, 0, 255}},
        {"bc3 equal end points", kind::kBC3, {90, 90, b0, b1, b2, 0, 0, 0}, {90, 90, 90, 90, 90, 90, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(16, 0);
        std::copy(c.alpha.begin(), c.alpha.end(), block.begin());
        std::vector<uint8_t> texels(64);
        ASSERT_TRUE(DecodeBlocks(c.k, block, 4, 4, texels)) << c.what;
        std::vector<uint8_t> alpha;
        for (size_t i = 0; i < 8; ++i) alpha.push_back(texels[4 * i + 3]);
        EXPECT_EQ(alpha, c.first_eight) << c.what;
        if (c.k == kind::kBC2) {
            EXPECT_EQ(texels[4 * 15 + 3], 255) << c.what;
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
    std::vector<uint8_t> bc3(16, 0xff);  // an opaque alpha block, then the colour block
    std::copy(bc1.begin(), bc1.end(), bc3.begin() + 8);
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
