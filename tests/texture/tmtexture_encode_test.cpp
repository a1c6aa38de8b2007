// Level encoding: the BC blocks against libsquish's whole-image encoder, the mip chain, the raw levels and
// the failures of EncodeTextureLevels.
#include "texture/tmtexture_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/texture/convert_test_util.h"
#include "tests/texture/image_test_util.h"
#include "texture/tmimage_resize.h"

namespace {

// A range past the end records a failure and returns an empty vector, so the comparison fails
// instead of reading out of bounds.
std::vector<uint8_t> Slice(const tmbytes& bytes, uint64_t offset, uint64_t size) {
    EXPECT_LE(offset + size, bytes.Size());
    if (offset + size > bytes.Size()) return {};
    return std::vector<uint8_t>(bytes.data + offset, bytes.data + offset + size);
}

// Every level of the texture equals the reference encoding of the image resampled to the level's size
// (the image itself at level 0): libsquish for BC types, the level's texels (RGB widened) for raw ones.
void ExpectLevelsOf(const tmtexturevalue& texture, const tmimage& image, bool normal,
                    const std::string& what) {
    // The offset walks the levels as they are packed back to back. The width and height halve with
    // a floor of 1.
    uint64_t offset = 0;
    int32_t width = texture.width;
    int32_t height = texture.height;
    for (int32_t level = 0; level < texture.nummipmap; ++level) {
        const tmimage resized =
            ResizeImage(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height), kTmResizeLanczos);
        std::vector<uint8_t> expected;
        // Types numbered at or below kTmTextureTypeRgba are taken as raw levels. Every other type
        // is compared with libsquish.
        if (texture.type <= kTmTextureTypeRgba) {
            // Raw RGB levels are stored as RGBA, so a 3-component reference is widened before its
            // bytes are taken.
            const tmimage wide = resized.components == 3 ? tmimage::ConvertToRGBA(resized) : resized;
            expected = PixelBytes(wide);
        } else {
            expected = SquishCompressImage(resized, normal);
        }
        // The reference size and the slice size must both match TextureLevelBytes, so a wrong
        // block count fails before the byte comparison.
        const uint64_t size = TextureLevelBytes(width, height, texture.type);
        ASSERT_EQ(expected.size(), size) << what << " level " << level;
        ASSERT_EQ(Slice(texture.data, offset, size), expected) << what << " level " << level;
        offset += size;
        // For example, 64x32 runs 32x16, 16x8, 8x4, 4x2, 2x1, then 1x1, because max(0, 1) keeps a
        // side at 1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    // After the last level the offset must reach the end exactly, leaving no stray trailing bytes.
    EXPECT_EQ(offset, texture.data.Size()) << what;
}

// --- One level ---

TEST(BlockEncoding, EveryLayoutEqualsSquishsWholeImageEncoder) {
    struct Case {
        uint32_t channels;
        bool normal;
        int32_t type;
    };
    // One channel gives RGTC1, three give DXT1, and two or four give DXT5. With the normal-map
    // mode, two or three channels give RGTC2.
    const Case cases[] = {
        {1, false, kTmTextureTypeRRgtc1},  {2, false, kTmTextureTypeRgbaDxt5},
        {3, false, kTmTextureTypeRgbDxt1}, {4, false, kTmTextureTypeRgbaDxt5},
        {2, true, kTmTextureTypeRgRgtc2},  {3, true, kTmTextureTypeRgRgtc2},
    };
    // Whole blocks, edge blocks in both directions, and levels smaller than one block.
    const std::pair<uint32_t, uint32_t> sizes[] = {{16, 8}, {13, 7}, {5, 1}, {2, 2}, {1, 1}};
    for (const Case& c : cases) {
        for (const auto& [width, height] : sizes) {
            const std::string what = std::to_string(c.channels) + (c.normal ? " normal " : " ") +
                                     std::to_string(width) + "x" + std::to_string(height);
            const tmimage level = ConvertTestPicture(width, height, c.channels, width + height);
            tmbytes output = Bytes8({0xee});  // appended after what is there
            // The normal flag selects the normal-map mode, which changes both the type and the
            // reference encoding.
            const int32_t type = EncodeLevelBC(level, c.channels,
                                               c.normal ? kTmTextureModeBCNormal : kTmTextureModeBC, output);
            EXPECT_EQ(type, c.type) << what;
            // libsquish encodes the whole image at once and is the byte-exact reference, including
            // edge blocks padded inside the encoder.
            const std::vector<uint8_t> reference = SquishCompressImage(level, c.normal);
            ASSERT_EQ(output.Size(), 1 + reference.size()) << what;
            EXPECT_EQ(output[0], 0xee) << what;
            EXPECT_EQ(Slice(output, 1, reference.size()), reference) << what;
        }
    }
}

TEST(BlockEncoding, LevelsItCannotReadAppendNothing) {
    struct Case {
        const char* what;
        tmimage level;
        uint32_t channels;
        int32_t code;
    };
    tmimage deep = tmimage::InitSized(4, 4, 3, 16, Name16("deep"));
    // The channel count is judged before the level itself: the same empty tmimage gives the
    // channel code with 0 channels and the invalid code with 3.
    const Case cases[] = {
        {"five channels", tmimage::InitSized(4, 4, 5, 8, Name16("five")), 5, kTmEncodeLevelChannels},
        {"no channels", tmimage(), 0, kTmEncodeLevelChannels},
        {"count differs from the level's", ConvertTestPicture(4, 4, 3), 4, kTmEncodeLevelInvalid},
        {"16-bit level", deep, 3, kTmEncodeLevelInvalid},
        {"empty level", tmimage(), 3, kTmEncodeLevelInvalid},
    };
    for (const Case& c : cases) {
        // The output is prefilled so that any partial write on failure would show in the
        // comparison below.
        tmbytes output = Bytes8({1, 2, 3});
        EXPECT_EQ(EncodeLevelBC(c.level, c.channels, kTmTextureModeBC, output), c.code) << c.what;
        EXPECT_EQ(ToVector(output), (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
}

// x grows to the right, y downwards: decoded, red follows x and green follows y. libsquish 1.15 decodes
// BC4 and BC5 blocks only through their twin, the alpha half of a DXT5 block, so each half is decoded so.
TEST(BlockEncoding, NormalMapsDecodeWithXInRedAndYInGreen) {
    constexpr uint32_t kSide = 16;
    tmimage normal = tmimage::InitSized(kSide, kSide, 2, 8, Name16("normal"));
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // Red rises 0..240 with x and green falls 255..15 with y, so a swapped axis or channel
            // order shows as a large error.
            normal.pixels[(y * kSide + x) * 2] = static_cast<uint8_t>(x * 16);
            normal.pixels[(y * kSide + x) * 2 + 1] = static_cast<uint8_t>(255 - y * 16);
        }
    }
    tmbytes blocks;
    ASSERT_EQ(EncodeLevelBC(normal, 2, kTmTextureModeBCNormal, blocks), kTmTextureTypeRgRgtc2);
    // 16x16 is 4x4 blocks of 16 bytes each, 8 bytes for each channel.
    ASSERT_EQ(blocks.Size(), 16u * 16u);
    std::vector<uint8_t> decoded(kSide * kSide * 2);  // x, y per texel
    // Blocks are in row-major order, four per row: block b sits at column b % 4 and row b / 4.
    for (uint32_t b = 0; b < 16; ++b) {
        const uint32_t bx = b % 4;
        const uint32_t by = b / 4;
        for (uint32_t half = 0; half < 2; ++half) {
            // Each 8-byte half is placed in the alpha half of a zeroed DXT5 block, which comes
            // first in DXT5. Only the decoded alpha is read, so the zeroed colour half does not
            // matter.
            uint8_t dxt5[16] = {};
            std::copy_n(blocks.data + b * 16 + half * 8, 8, dxt5);
            uint8_t rgba[64];
            squish::Decompress(rgba, dxt5, squish::kDxt5);
            // Texels inside a block are row-major: i % 4 is the column and i / 4 is the row.
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = bx * 4 + i % 4;
                const uint32_t y = by * 4 + i / 4;
                // Half 0 fills the x slot and half 1 fills the y slot of each decoded texel.
                decoded[(y * kSide + x) * 2 + half] = rgba[i * 4 + 3];
            }
        }
    }
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // A tolerance of 4 allows for BC4/BC5 quantisation of the exact ramps.
            EXPECT_NEAR(decoded[(y * kSide + x) * 2], x * 16, 4) << x << "," << y;
            EXPECT_NEAR(decoded[(y * kSide + x) * 2 + 1], 255 - y * 16, 4) << x << "," << y;
        }
    }
}

// --- Whole textures ---

TEST(TextureLevels, RgbMipChainOf1024IsElevenBC1Levels) {
    image_scratch_folder folder;
    // 1024x1024 RGB with mips must give 11 levels, from 1024 down to 1.
    const tmimage image = ConvertTestColumns(1024, 1024, 3);
    std::atomic<uint32> errors{0};
    const std::string target = folder.File("rgb.ttx");
    log_capture log;
    ASSERT_TRUE(EncodeTextureLevels(image, ToPath(target), kTmTextureModeBC, true, true, errors));
    EXPECT_EQ(errors.load(), 0u);
    EXPECT_TRUE(log.Messages().empty());
    tmtexturevalue texture;
    ASSERT_TRUE(ReadConvertedTtx(target, texture));
    EXPECT_EQ(texture.type, kTmTextureTypeRgbDxt1);
    EXPECT_EQ(texture.width, 1024);
    EXPECT_EQ(texture.height, 1024);
    EXPECT_EQ(texture.nummipmap, 11);
    // The 4x4, 2x2 and 1x1 levels take one 8-byte block each.
    EXPECT_EQ(texture.data.Size(), 8 * (65536u + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1 + 1 + 1));
    // Every level is checked byte for byte against libsquish on the Lanczos-resampled image.
    ExpectLevelsOf(texture, image, false, "rgb 1024");
}

TEST(TextureLevels, ModesAndLayoutsGiveTheirTypesAndLevels) {
    struct Case {
        uint32_t channels;
        uint32_t mode;
        bool mips;
        uint32_t type;
        int32_t nummipmap;
    };
    const Case cases[] = {
        {3, kTmTextureModeRaw, true, kTmTextureTypeRgba, 7},  // widened to RGBA
        {1, kTmTextureModeRaw, true, kTmTextureTypeR, 7},
        {2, kTmTextureModeRaw, false, kTmTextureTypeRg, 1},
        {4, kTmTextureModeRaw, true, kTmTextureTypeRgba, 7},
        {1, kTmTextureModeBC, true, kTmTextureTypeRRgtc1, 7},
        {2, kTmTextureModeBC, true, kTmTextureTypeRgbaDxt5, 7},
        {3, kTmTextureModeBC, false, kTmTextureTypeRgbDxt1, 1},
        {4, kTmTextureModeBC, true, kTmTextureTypeRgbaDxt5, 7},
        {2, kTmTextureModeBCNormal, true, kTmTextureTypeRgRgtc2, 7},
        {1, kTmTextureModeEtc2, true, kTmTextureTypeR, 7},  // stored raw, see the adjustment line below
    };
    image_scratch_folder folder;
    for (const Case& c : cases) {
        const std::string what = "channels " + std::to_string(c.channels) + " mode " +
                                 std::to_string(c.mode) + (c.mips ? " mips" : "");
        // The mode is also passed to ConvertTestPicture, as in the ttc test.
        const tmimage image = ConvertTestPicture(64, 32, c.channels, c.mode);
        const std::string target = folder.File("t.ttx");
        std::atomic<uint32> errors{0};
        log_capture log;
        // The output is written uncompressed.
        ASSERT_TRUE(EncodeTextureLevels(image, ToPath(target), c.mode, c.mips, false, errors)) << what;
        EXPECT_EQ(errors.load(), 0u) << what;
        // The ETC2 case with one channel falls back to raw storage and logs the adjustment line,
        // so only it may log.
        if (c.mode == kTmTextureModeEtc2) {
            // The line may run on from an unfinished one before it: look for its text.
            EXPECT_NE(log.Text().find("  etc2 texture adjustment: 1 component input image is using "
                                      "uncompressed format\n"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(log.Messages().empty()) << what;
        }
        tmtexturevalue texture;
        ASSERT_TRUE(ReadConvertedTtx(target, texture)) << what;
        EXPECT_EQ(texture.type, c.type) << what;
        EXPECT_EQ(texture.width, 64) << what;
        EXPECT_EQ(texture.height, 32) << what;
        EXPECT_EQ(texture.nummipmap, c.nummipmap) << what;
        // The normal-map reference is used only for the normal-map mode.
        ExpectLevelsOf(texture, image, c.mode == kTmTextureModeBCNormal, what);
    }
}

TEST(TextureLevels, DeepImagesAreEncodedFromTheirEightBitForm) {
    image_scratch_folder folder;
    tmimage deep = tmimage::InitSized(8, 8, 3, 16, Name16("deep"));
    // Each byte of the 8x8x3 16-bit buffer gets i·29+3 wrapped to 8 bits, which gives varied
    // samples.
    for (uint64_t i = 0; i < deep.pixels.Size(); ++i) deep.pixels[i] = static_cast<uint8_t>(i * 29 + 3);
    tmimage reduced = deep;
    // The reference comes from reducing a copy to 8 bits. The encoder must produce the same levels
    // from the 16-bit input.
    ASSERT_TRUE(reduced.ReduceTo8Bits());
    std::atomic<uint32> errors{0};
    const std::string target = folder.File("deep.ttx");
    ASSERT_TRUE(EncodeTextureLevels(deep, ToPath(target), kTmTextureModeBC, true, true, errors));
    tmtexturevalue texture;
    ASSERT_TRUE(ReadConvertedTtx(target, texture));
    // 8x8 with mips gives 4 levels: 8, 4, 2 and 1.
    EXPECT_EQ(texture.nummipmap, 4);
    ExpectLevelsOf(texture, reduced, false, "deep");
}

TEST(TextureLevels, FailuresAreCountedLinesAndWriteNothing) {
    image_scratch_folder folder;
    struct Case {
        const char* what;
        tmimage image;
        uint32_t mode;
        std::string target;
        std::string line;
    };
    // The target's parent folder does not exist, so writing either output file fails.
    const std::string missing_folder = folder.File("missing/t.ttx");
    const Case cases[] = {
        {"five channels", tmimage::InitSized(8, 8, 5, 8, Name16("five")), kTmTextureModeBC,
         folder.File("t.ttx"), "(wrong number of incomponents=5. errors=4)"},
        {"no image", tmimage(), kTmTextureModeRaw, folder.File("t.ttx"),
         "(wrong number of incomponents=0. errors=4)"},
        {"basis side above the encoder's", tmimage::InitSized(16385, 1, 1, 8, Name16("wide")),
         kTmTextureModeBasisEtc1s, folder.File("t.ttx"), "(unable to create bu image. errors=4)"},
        {"unknown mode", ConvertTestPicture(8, 8, 3), 5, folder.File("t.ttx"),
         "(texture mode 5 is unknown. errors=4)"},
        {"ttc folder missing", ConvertTestPicture(8, 8, 3), kTmTextureModeTtcEtc2, missing_folder,
         "(unable to write texture '" + folder.File("missing/t.ttc") +
             "': No such file or directory. errors=4)"},
        {"folder missing", ConvertTestPicture(8, 8, 3), kTmTextureModeBC, missing_folder,
         "(unable to write texture '" + missing_folder + "': No such file or directory. errors=4)"},
    };
    for (const Case& c : cases) {
        // The counter starts at 3, so each message must show the incremented value 4, proving
        // exactly one increment per failure.
        std::atomic<uint32> errors{3};
        log_capture log;
        EXPECT_FALSE(EncodeTextureLevels(c.image, ToPath(c.target), c.mode, true, true, errors)) << c.what;
        EXPECT_EQ(errors.load(), 4u) << c.what;
        const std::vector<std::string> messages = log.Messages();
        // The expected line is matched as a whole message, with the ERROR prefix followed by two
        // spaces.
        EXPECT_NE(std::find(messages.begin(), messages.end(), "ERROR:  " + c.line), messages.end())
            << c.what << "\n"
            << log.Text();
        // The folder is shared by all cases, so no failing case may have left a t.ttx behind.
        EXPECT_FALSE(std::filesystem::exists(folder.File("t.ttx"))) << c.what;
    }
}

}  // namespace
