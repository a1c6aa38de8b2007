// Resampling: the result equals CImg's resize of the same float planes for every filter.
#define cimg_display 0
// Together with cimg_display 0 above, CImg is built without a display window and prints no
// messages during the tests.
#define cimg_verbosity 0
#include <CImg.h>

#include "texture/tmimage_resize.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/texture/image_test_util.h"

namespace {

tmimage RandomImage(uint32_t width, uint32_t height, uint32_t components, uint32_t seed) {
    // A fixed seed makes every image, and so every comparison, the same on each run.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(uint64_t{width} * height * components);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return MakeImage(width, height, components, 8, bytes);
}

// The direct CImg call: planes of value / 255, resize, value * 255 truncated and clamped.
std::vector<uint8_t> CimgResize(const tmimage& image, uint32_t width, uint32_t height, int interpolation) {
    // CImg keeps each channel as its own plane, while tmimage interleaves channels per texel.
    cimg_library::CImg<float> planes(image.width, image.height, 1, image.components);
    cimg_forXYC(planes, x, y, c) {
        planes(x, y, 0, c) =
            image.pixels[(static_cast<uint64_t>(y) * image.width + x) * image.components + c] / 255.0f;
    }
    // Passing the interpolation code with boundary 0 and centring 0 is the reference call that
    // ResizeImage must reproduce exactly.
    planes.resize(static_cast<int>(width), static_cast<int>(height), 1, static_cast<int>(image.components),
                  interpolation, 0, 0);
    std::vector<uint8_t> out(uint64_t{width} * height * image.components);
    cimg_forXYC(planes, x, y, c) {
        const float v = planes(x, y, 0, c) * 255.0f;
        // Values are truncated, not rounded, and clamped to 0..255 because interpolation can
        // overshoot. For example, 127.9 becomes 127 and -3.2 becomes 0.
        out[(static_cast<uint64_t>(y) * width + x) * image.components + c] = v <= 0 ? 0
                                                                             : v >= 255
                                                                                 ? 255
                                                                                 : static_cast<uint8_t>(v);
    }
    return out;
}

}  // namespace

TEST(Resize, EveryFilterEqualsCimgOnTheSamePlanes) {
    struct Case {
        uint32_t filter;
        int interpolation;
    };
    const Case filters[] = {
        {kTmResizeNearest, 1}, {kTmResizeLinear, 3}, {kTmResizeLanczos, 6}, {2, 5}, {7, 5}};
    struct Size {
        uint32_t width, height, components, to_width, to_height;
    };
    const Size sizes[] = {
        {64, 32, 4, 32, 16}, {37, 23, 3, 64, 40}, {16, 16, 1, 5, 3}, {9, 9, 2, 1, 1}, {8, 4, 3, 8, 2}};
    uint32_t seed = 0;
    for (const Size& s : sizes) {
        const tmimage image = RandomImage(s.width, s.height, s.components, ++seed);
        for (const Case& f : filters) {
            const tmimage resized = ResizeImage(image, s.to_width, s.to_height, f.filter);
            ASSERT_TRUE(resized.IsValid());
            EXPECT_EQ(resized.width, s.to_width);
            EXPECT_EQ(resized.height, s.to_height);
            EXPECT_EQ(resized.components, s.components);
            EXPECT_EQ(resized.bits_per_component, 8u);
            EXPECT_TRUE(resized.name.EqualsString8("img"));
            EXPECT_EQ(PixelBytes(resized), CimgResize(image, s.to_width, s.to_height, f.interpolation))
                << s.width << "x" << s.height << " -> " << s.to_width << "x" << s.to_height << " filter "
                << f.filter;
        }
    }
}

TEST(Resize, ShrinkingByHalfWithLanczosAveragesBlocks) {
    // A 2x2 block of 0 and 255 texels becomes one texel near the middle, never ringing past the range.
    const tmimage image = MakeImage(4, 2, 1, 8, {0, 255, 255, 255, 255, 0, 255, 255});
    const tmimage resized = ResizeImage(image, 2, 1, kTmResizeLanczos);
    ASSERT_TRUE(resized.IsValid());
    // The left 2x2 block holds two 0 and two 255 texels, averaging 127.5, and the result must stay
    // within the range.
    EXPECT_NEAR(resized.pixels[0], 127, 1);
    EXPECT_NEAR(resized.pixels[1], 254, 1);
}

TEST(Resize, SameSizeIsACopyAndDeepImagesAreReducedFirst) {
    const tmimage image = RandomImage(6, 5, 3, 3);
    const tmimage same = ResizeImage(image, 6, 5, kTmResizeLanczos);
    // The same size returns the pixels unchanged.
    EXPECT_EQ(PixelBytes(same), PixelBytes(image));
    EXPECT_TRUE(same.name.EqualsString8("test"));

    // 16-bit samples 257 * v resize like the 8-bit samples v.
    tmimage deep = tmimage::InitSized(6, 5, 3, 16, tmstring16::InitFromCString("deep"));
    for (uint64_t i = 0; i < image.pixels.Size(); ++i) {
        // Writing v into both bytes makes the little-endian 16-bit sample 257 * v, which reduces
        // back to exactly v.
        deep.pixels[2 * i] = image.pixels[i];
        deep.pixels[2 * i + 1] = image.pixels[i];
    }
    EXPECT_EQ(PixelBytes(ResizeImage(deep, 3, 2, kTmResizeLinear)),
              PixelBytes(ResizeImage(image, 3, 2, kTmResizeLinear)));
    const tmimage deep_same = ResizeImage(deep, 6, 5, kTmResizeLinear);
    // Even without resampling, a 16-bit image comes back reduced to 8 bits.
    EXPECT_EQ(deep_same.bits_per_component, 8u);
    EXPECT_EQ(PixelBytes(deep_same), PixelBytes(image));
}

TEST(Resize, InvalidImagesAndSizesGiveEmptyImages) {
    EXPECT_FALSE(ResizeImage(tmimage(), 4, 4, kTmResizeLanczos).IsValid());
    const tmimage image = RandomImage(4, 4, 3, 9);
    struct Case {
        uint32_t width, height;
        const char* line;
    };
    const Case cases[] = {
        {0, 4, "ERROR:  (image 'test' has an unsupported size 0x4)"},
        {4, 0, "ERROR:  (image 'test' has an unsupported size 4x0)"},
        {40000, 4, "ERROR:  (image 'test' has an unsupported size 40000x4)"},
    };
    for (const Case& c : cases) {
        log_capture log;
        // Sides of 0 or above 32768 are refused with one logged line naming the image.
        EXPECT_FALSE(ResizeImage(image, c.width, c.height, kTmResizeLanczos).IsValid());
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.line});
    }
}

TEST(Resize, ResamplerLevelsEqualResizeImageOfTheFullImage) {
    const tmimage image = RandomImage(32, 16, 4, 11);
    const tmimage_resampler resampler(image);
    ASSERT_TRUE(resampler.IsValid());
    // side runs 32, 16, 8, 4, 2, 1. Halving 1 gives 0, which ends the loop.
    for (uint32_t side = 32; side >= 1; side /= 2) {
        // Heights run 16, 8, 4, 2, 1, 1, so the last two levels keep one row.
        const uint32_t height = std::max(1u, side / 2);
        const tmimage level = resampler.Resize(side, height, kTmResizeLanczos);
        EXPECT_EQ(PixelBytes(level), PixelBytes(ResizeImage(image, side, height, kTmResizeLanczos))) << side;
    }
    // A resampler built from an invalid image is invalid, and its Resize gives an invalid image.
    EXPECT_FALSE(tmimage_resampler(tmimage()).IsValid());
    EXPECT_FALSE(tmimage_resampler(tmimage()).Resize(2, 2, kTmResizeLinear).IsValid());
}
