// Normal, reflection and combined images of the material naming rules. Expected texels are worked out by
// hand from the rules (normalise, map -1..1 to 0..255, truncate).
#include "texture/tmimage_maps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/texture/image_test_util.h"

namespace {

// An image whose first channel is height(x, y) (16-bit samples little-endian); other channels 0.
tmimage HeightImage(uint32_t width, uint32_t height, uint32_t channels, uint32_t bits,
                    const std::function<uint32_t(uint32_t, uint32_t)>& value) {
    // Pixels are not filled here: only the first sample of each texel is written, so every other
    // channel keeps whatever InitSized leaves in it.
    tmimage image = tmimage::InitSized(width, height, channels, bits, tmstring16::InitFromCString("height"));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // TexelBytes is the step between texels, so a 16-bit, 3-channel image moves 6 bytes
            // per texel.
            uint8_t* p = image.pixels.data + (uint64_t{y} * width + x) * image.TexelBytes();
            const uint32_t v = value(x, y);
            // The low byte is written first. For 8-bit images the value is truncated to that byte,
            // and the 8-bit ramps here stay below 256.
            p[0] = static_cast<uint8_t>(v);
            // 16-bit samples get the high byte second: 2560 * 3 = 7680 stores 0x00 and then 0x1e.
            if (bits == 16) p[1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return image;
}

// Reads the texel as two 8-bit channels with a 2-byte stride. The tests check components and bits
// before probing.
std::pair<int, int> TexelXY(const tmimage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.pixels.data + (uint64_t{y} * image.width + x) * 2;
    return {p[0], p[1]};
}

TEST(BumpToNormal, SobelGradientWrapsAroundTheEdges) {
    struct Probe {
        uint32_t x, y;
        int nx, ny;
    };
    struct Case {
        const char* what;
        uint32_t bits;
        uint32_t channels;
        std::function<uint32_t(uint32_t, uint32_t)> height;
        double strength;
        std::vector<Probe> probes;
    };
    // A ramp of 10 per texel: inside, dx = -80 against t = 255 gives x = (1 - 80/267.25) / 2 -> 89; at both
    // wrapped edges the step back to 0 gives dx = 240 -> 214.
    const Case cases[] = {
        {"flat", 8, 1, [](uint32_t, uint32_t) { return 77u; }, 1.0, {{0, 0, 127, 127}, {5, 3, 127, 127}}},
        {"ramp in x",
         8,
         1,
         [](uint32_t x, uint32_t) { return 10 * x; },
         1.0,
         {{3, 2, 89, 127}, {0, 2, 214, 127}, {7, 5, 214, 127}}},
        // "Upper" is the previous stored row: heights growing downwards give dy = +80 -> 165.
        {"ramp in y", 8, 3, [](uint32_t, uint32_t y) { return 10 * y; }, 1.0, {{4, 3, 127, 165}}},
        {"16-bit ramp", 16, 1, [](uint32_t x, uint32_t) { return 2560 * x; }, 1.0, {{3, 2, 89, 127}}},
        {"strength 0", 8, 1, [](uint32_t x, uint32_t) { return 10 * x; }, 0.0, {{3, 2, 127, 127}}},
    };
    // The 16-bit ramp climbs 2560 per texel, which is 10 * 256, and expects the same 89 as the
    // 8-bit ramp of 10. Strength 0 turns the same ramp flat at 127.
    for (const Case& c : cases) {
        // Every case uses an 8x6 image, so probes at x = 0, x = 7 and y = 5 sit on the edges where
        // neighbours wrap.
        const tmimage normal = BumpToNormal(HeightImage(8, 6, c.channels, c.bits, c.height), c.strength);
        ASSERT_TRUE(normal.IsValid()) << c.what;
        // The result is two 8-bit channels of the input's size, whatever the input's channel count
        // or sample depth.
        EXPECT_EQ(normal.components, 2u) << c.what;
        EXPECT_EQ(normal.bits_per_component, 8u) << c.what;
        EXPECT_EQ(normal.width, 8u) << c.what;
        EXPECT_EQ(normal.height, 6u) << c.what;
        for (const Probe& p : c.probes) {
            EXPECT_EQ(TexelXY(normal, p.x, p.y), std::make_pair(p.nx, p.ny))
                << c.what << " at " << p.x << "," << p.y;
        }
    }
}

// An empty image and an image with 32-bit samples both give an invalid result.
TEST(BumpToNormal, ImagesWithoutIntegerSamplesGiveNothing) {
    EXPECT_FALSE(BumpToNormal(tmimage(), 1.0).IsValid());
    EXPECT_FALSE(
        BumpToNormal(tmimage::InitSized(4, 4, 1, 32, tmstring16::InitFromCString("f")), 1.0).IsValid());
}

TEST(NormalToTwoChannels, NormalisesTheFirstThreeChannels) {
    struct Case {
        uint32_t channels;
        std::vector<uint8_t> texel;
        int x, y;
    };
    const Case cases[] = {
        {3, {255, 255, 255}, 201, 201},  // (1, 1, 1) / sqrt(3)
        {3, {0, 0, 0}, 53, 53},          // (-1, -1, -1) / sqrt(3)
        {4, {255, 0, 127, 9}, 217, 37},  // (1, -1, ~0) / sqrt(2); alpha unread
        {2, {255, 255}, 201, 201},       // the missing third channel reads 0, that is -1
        {1, {255}, 201, 53},
    };
    // Worked value: 1/sqrt(3) = 0.577 maps to (0.577 + 1) / 2 * 255 = 201.1 and truncates to 201.
    // Its negative gives 53.9 and truncates to 53.
    for (const Case& c : cases) {
        // Each case is a single texel, so the expected pair is that texel's x and y.
        const tmimage normal = NormalToTwoChannels(MakeImage(1, 1, c.channels, 8, c.texel));
        ASSERT_EQ(normal.components, 2u) << c.channels;
        EXPECT_EQ(TexelXY(normal, 0, 0), std::make_pair(c.x, c.y)) << c.channels;
    }
}

TEST(ReflectionFromImage, KeepsTheFirstChannelOnly) {
    const tmimage rgb = MakeImage(2, 1, 3, 8, {10, 20, 30, 250, 40, 50});
    EXPECT_EQ(PixelBytes(ReflectionFromImage(rgb, 1)), (std::vector<uint8_t>{10, 250}));
    // Asking for two channels keeps the first channel and fills the second with 0.
    EXPECT_EQ(PixelBytes(ReflectionFromImage(rgb, 2)), (std::vector<uint8_t>{10, 0, 250, 0}));
    const tmimage deep = MakeImage(1, 1, 3, 16, {0xff, 0xff, 0, 0, 0, 0});
    // A 16-bit sample of 0xffff comes out as the 8-bit value 255.
    EXPECT_EQ(PixelBytes(ReflectionFromImage(deep, 1)), (std::vector<uint8_t>{255}));
    // A channel count of 0 or 5 gives an invalid image.
    EXPECT_FALSE(ReflectionFromImage(rgb, 0).IsValid());
    EXPECT_FALSE(ReflectionFromImage(rgb, 5).IsValid());
    EXPECT_FALSE(ReflectionFromImage(tmimage(), 1).IsValid());
}

TEST(CombineRGBAlpha, TakesTheAlphaImagesFirstChannel) {
    const tmimage rgb = MakeImage(2, 1, 3, 8, {1, 2, 3, 4, 5, 6});
    const tmimage gray_alpha = MakeImage(2, 1, 2, 8, {100, 7, 200, 8});
    // The alpha image's second channel (7 and 8) is dropped. Only its first channel becomes alpha.
    const tmimage combined = CombineRGBAlpha(rgb, gray_alpha);
    EXPECT_EQ(combined.components, 4u);
    EXPECT_EQ(PixelBytes(combined), (std::vector<uint8_t>{1, 2, 3, 100, 4, 5, 6, 200}));
    // Sizes or channel counts that do not fit.
    EXPECT_FALSE(CombineRGBAlpha(rgb, MakeImage(1, 1, 1, 8, {1})).IsValid());
    // A colour image with four channels is rejected even when the sizes agree.
    EXPECT_FALSE(CombineRGBAlpha(MakeImage(1, 1, 4, 8, {1, 2, 3, 4}), MakeImage(1, 1, 1, 8, {1})).IsValid());
    EXPECT_FALSE(CombineRGBAlpha(rgb, tmimage()).IsValid());
}

}  // namespace
