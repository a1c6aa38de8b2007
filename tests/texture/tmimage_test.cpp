// The image record and its pixel operations: layouts, channel conversions, halving, texel access.
#include "texture/tmimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/texture/image_test_util.h"

namespace {

// Each value becomes two bytes, low byte first, as the 16-bit images store samples.
std::vector<uint8_t> Le16(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (const uint32_t v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return bytes;
}

template <class T>
std::vector<uint8_t> AsBytes(std::initializer_list<T> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    // Copies the values' in-memory representation, so float and double samples are compared bit
    // for bit.
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

}  // namespace

TEST(Image, SizedImagesAreZeroFilledWithTheLayoutsByteSize) {
    struct Case {
        uint32_t width, height, components, bits;
        uint64_t bytes;
    };
    const Case cases[] = {
        {3, 2, 3, 8, 18}, {3, 2, 1, 16, 12}, {5, 1, 4, 32, 80}, {2, 2, 1, 64, 32}, {1, 1, 2, 8, 2},
    };
    for (const Case& c : cases) {
        const tmimage image =
            tmimage::InitSized(c.width, c.height, c.components, c.bits, tmstring16::InitFromCString("n"));
        EXPECT_EQ(image.pixels.Size(), c.bytes) << c.width << "x" << c.height << "x" << c.components;
        EXPECT_EQ(image.ByteSize(), c.bytes);
        EXPECT_TRUE(image.IsValid());
        EXPECT_TRUE(image.name.EqualsString8("n"));
        for (const uint8_t b : image.pixels) EXPECT_EQ(b, 0);
    }
}

TEST(Image, ValidityNeedsPixelsAndEveryNumber) {
    tmimage image = tmimage::InitSized(2, 2, 1, 8, tmstring16::InitFromCString("kept"));
    EXPECT_TRUE(image.IsValid());
    tmimage no_components = image;
    no_components.components = 0;
    EXPECT_FALSE(no_components.IsValid());
    tmimage no_bits = image;
    no_bits.bits_per_component = 0;
    EXPECT_FALSE(no_bits.IsValid());

    // Clear drops the pixels and numbers but keeps the name. Only Destroy empties the name as
    // well.
    image.Clear();
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.components, 0u);
    EXPECT_TRUE(image.pixels.IsEmpty());
    EXPECT_TRUE(image.name.EqualsString8("kept"));
    image.Destroy();
    EXPECT_TRUE(image.name.IsEmpty());
    EXPECT_FALSE(tmimage().IsValid());
}

TEST(Image, CopiesOwnTheirPixelsAndMovesTakeThem) {
    tmimage a = MakeImage(2, 1, 1, 8, {1, 2});
    tmimage copy = a;
    // Changing the copy must leave the original's pixels alone.
    copy.pixels[0] = 9;
    EXPECT_EQ(a.pixels[0], 1);
    tmimage moved = std::move(copy);
    EXPECT_EQ(moved.pixels[0], 9);
    EXPECT_EQ(moved.width, 2u);
}

TEST(Image, SupportedSizesStopAtTheSideAndByteLimits) {
    struct Case {
        uint64_t width, height, components, bits;
        bool supported;
    };
    const Case cases[] = {
        {1, 1, 1, 8, true},           {32768, 1, 4, 8, true},
        {32769, 1, 1, 8, false},      {0, 5, 1, 8, false},
        {5, 0, 1, 8, false},          {16384, 16384, 4, 8, true},  // exactly 1 GiB
        {16384, 16384, 4, 16, false},                              // 2 GiB
        {32768, 32768, 1, 8, true},   {32768, 32768, 2, 8, false},
        {10, 10, 1, 4, true},  // below 8 bits the size is 0; readers report those themselves
        {10, 10, 5, 8, true},         {10, 10, uint64_t{1} << 40, 8, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmimage::IsSupportedSize(c.width, c.height, c.components, c.bits), c.supported)
            << c.width << "x" << c.height << "x" << c.components << "x" << c.bits;
    }
    log_capture log;
    // CheckSize logs the sides as given, including a negative height.
    EXPECT_FALSE(tmimage::CheckSize(ToPath("big.png"), 40000, -3, 1, 8));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (image 'big.png' has an unsupported size 40000x-3)"});
}

TEST(Image, HalvingAveragesTwoByTwoBlocksTruncating) {
    // 4x2 gray: blocks {1, 2, 3, 5} -> 11/4 = 2 and {255, 255, 255, 254} -> 254.
    tmimage image = MakeImage(4, 2, 1, 8, {1, 2, 255, 255, 3, 5, 255, 254});
    ASSERT_TRUE(image.HalveSize());
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(PixelBytes(image), (std::vector<uint8_t>{2, 254}));

    // 2x2 RGB: every channel on its own.
    tmimage rgb = MakeImage(2, 2, 3, 8, {0, 10, 200, 4, 10, 200, 8, 10, 201, 12, 11, 201});
    ASSERT_TRUE(rgb.HalveSize());
    // Channel 0 averages {0, 4, 8, 12} = 24 / 4 = 6. Channel 2 averages 802 / 4 = 200.5, truncated
    // to 200.
    EXPECT_EQ(PixelBytes(rgb), (std::vector<uint8_t>{6, 10, 200}));

    // 16-bit little-endian samples whose sum needs 18 bits.
    tmimage deep = MakeImage(2, 2, 1, 16, Le16({65535, 65535, 65535, 65532}));
    ASSERT_TRUE(deep.HalveSize());
    // (3 * 65535 + 65532) / 4 = 65534.25 truncates to 65534.
    EXPECT_EQ(PixelBytes(deep), Le16({65534}));
}

TEST(Image, HalvingASixBySixImageStopsAtThreeByThree) {
    log_capture log;
    tmimage image = tmimage::InitSized(6, 6, 1, 8, tmstring16::InitFromCString("six"));
    for (uint32_t i = 0; i < 36; ++i) image.pixels[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(image.HalveSize());
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(image.pixels.Size(), 9u);
    // Texel (1, 1) averages source texels (2..3, 2..3): 7 * (14 + 15 + 20 + 21) / 4 = 122.5.
    EXPECT_EQ(image.pixels[4], 122);
    const std::vector<uint8_t> before = PixelBytes(image);
    // A 3x3 image has odd sides, so halving fails and leaves the pixels as they were.
    EXPECT_FALSE(image.HalveSize());
    EXPECT_EQ(PixelBytes(image), before);
    // The line runs width x height straight into components x bits: 3x3 with 1 component of 8 bits
    // reads "3x31x8".
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  invalid image for resize to half (3x31x8)"});

    tmimage again = tmimage::InitSized(6, 6, 1, 8, tmstring16::InitFromCString("six"));
    // HalveUntil stops at 3x3 once halving fails, even though 3 is still above the limit of 2.
    again.HalveUntil(2);
    EXPECT_EQ(again.width, 3u);
    EXPECT_EQ(again.height, 3u);
}

TEST(Image, HalvingRefusesOddSidesOtherDepthsAndEmptyImages) {
    struct Case {
        tmimage image;
        const char* message;
    };
    Case cases[] = {
        {tmimage::InitSized(4, 3, 2, 8, {}), "ERROR:  invalid image for resize to half (4x32x8)"},
        {tmimage::InitSized(2, 2, 4, 32, {}), "ERROR:  invalid image for resize to half (2x24x32)"},
        {tmimage(), "ERROR:  invalid image for resize to half (0x00x0)"},
    };
    for (Case& c : cases) {
        log_capture log;
        EXPECT_FALSE(c.image.HalveSize());
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
}

TEST(Image, HalveUntilHalvesWhileEitherSideIsAboveTheLimit) {
    struct Case {
        uint32_t width, height, limit, expected_width, expected_height;
    };
    const Case cases[] = {
        {64, 16, 16, 16, 4}, {16, 64, 16, 4, 16}, {16, 16, 16, 16, 16}, {64, 64, 0, 1, 1}, {8, 8, 100, 8, 8},
    };
    for (const Case& c : cases) {
        log_capture log;  // halving 1x1 at limit 0 fails with its message
        tmimage image = tmimage::InitSized(c.width, c.height, 1, 16, {});
        image.HalveUntil(c.limit);
        EXPECT_EQ(image.width, c.expected_width) << c.width << "x" << c.height << " limit " << c.limit;
        EXPECT_EQ(image.height, c.expected_height);
        // Two bytes per texel confirm that the 16-bit depth survives each halving.
        EXPECT_EQ(image.pixels.Size(), uint64_t{c.expected_width} * c.expected_height * 2);
    }
}

TEST(Image, ConvertToRGBAAddsAnOpaqueChannelPerDepth) {
    const tmimage rgb8 = MakeImage(2, 1, 3, 8, {1, 2, 3, 4, 5, 6});
    const tmimage rgba8 = tmimage::ConvertToRGBA(rgb8);
    // A converted image gets "_rgba" appended to its name, while a four-channel copy keeps its
    // name.
    EXPECT_TRUE(rgba8.name.EqualsString8("img_rgba"));
    EXPECT_EQ(rgba8.components, 4u);
    // The added alpha is fully opaque for each depth: 255 at 8 bits, 65535 at 16 bits, and 1.0 for
    // float and double.
    EXPECT_EQ(PixelBytes(rgba8), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

    const tmimage rgba16 = tmimage::ConvertToRGBA(MakeImage(1, 1, 3, 16, Le16({1, 2, 3})));
    EXPECT_EQ(PixelBytes(rgba16), Le16({1, 2, 3, 65535}));

    const tmimage rgba32 =
        tmimage::ConvertToRGBA(MakeImage(1, 1, 3, 32, AsBytes<float>({0.25f, 2.0f, -1.0f})));
    // Float samples outside 0..1 are copied unchanged.
    EXPECT_EQ(PixelBytes(rgba32), AsBytes<float>({0.25f, 2.0f, -1.0f, 1.0f}));

    const tmimage rgba64 = tmimage::ConvertToRGBA(MakeImage(1, 1, 3, 64, AsBytes<double>({0.5, 0.0, 1.0})));
    EXPECT_EQ(PixelBytes(rgba64), AsBytes<double>({0.5, 0.0, 1.0, 1.0}));
}

TEST(Image, ConvertToRGBACopiesFourChannelsAndRefusesFewerThanThree) {
    tmimage rgba = MakeImage(1, 1, 4, 8, {9, 8, 7, 6});
    rgba.name = tmstring16::InitFromCString("mine");
    const tmimage copy = tmimage::ConvertToRGBA(rgba);
    EXPECT_EQ(PixelBytes(copy), PixelBytes(rgba));
    EXPECT_TRUE(copy.name.EqualsString8("mine"));
    for (const uint32_t components : {1u, 2u, 5u}) {
        // Only three or four channels are accepted. One, two or five give an invalid image.
        EXPECT_FALSE(tmimage::ConvertToRGBA(tmimage::InitSized(2, 2, components, 8, {})).IsValid())
            << components;
    }
    EXPECT_FALSE(tmimage::ConvertToRGBA(tmimage()).IsValid());
}

TEST(Image, ConvertToRGBKeepsTheFirstThreeChannels) {
    tmimage rgba = MakeImage(2, 1, 4, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    rgba.ConvertToRGB();
    EXPECT_EQ(rgba.components, 3u);
    // The fourth channel of each texel is dropped, packing texels into 3 bytes.
    EXPECT_EQ(PixelBytes(rgba), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));

    tmimage deep = MakeImage(1, 1, 4, 16, Le16({1000, 2000, 3000, 4000}));
    deep.ConvertToRGB();
    EXPECT_EQ(PixelBytes(deep), Le16({1000, 2000, 3000}));

    tmimage rgb = MakeImage(1, 1, 3, 8, {1, 2, 3});
    rgb.ConvertToRGB();
    EXPECT_EQ(PixelBytes(rgb), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Image, ConvertToRGBOfFewerThanThreeChannelsIsLoggedAndLeavesTheImage) {
    log_capture log;
    tmimage gray_alpha = MakeImage(2, 1, 2, 8, {1, 2, 3, 4});
    gray_alpha.name = tmstring16::InitFromCString("ga.png");
    gray_alpha.ConvertToRGB();
    // Fewer than three channels are left as they are, with one logged line.
    EXPECT_EQ(gray_alpha.components, 2u);
    EXPECT_EQ(PixelBytes(gray_alpha), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (image 'ga.png'  size=2x1  components=2  bpc=8  "
                                       "invalid for convertorgb)"});
}

TEST(Image, FlipVerticalExchangesRowsAroundTheMiddle) {
    tmimage image = MakeImage(2, 3, 1, 8, {1, 2, 3, 4, 5, 6});
    image.FlipVertical();
    // With three rows the middle row stays put, and rows 0 and 2 swap.
    EXPECT_EQ(PixelBytes(image), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
    tmimage even = MakeImage(1, 2, 2, 16, Le16({1, 2, 3, 4}));
    even.FlipVertical();
    EXPECT_EQ(PixelBytes(even), Le16({3, 4, 1, 2}));
}

TEST(Image, GetPixelScalesAndFillsUpByLayout) {
    struct Case {
        const char* what;
        tmimage image;
        std::array<double, 4> expected;
    };
    // The expected arrays record, per layout, how samples land in the four results: 51 / 255 = 0.2
    // and 13107 / 65535 = 0.2, while float and double samples are taken unscaled.
    Case cases[] = {
        {"gray8", MakeImage(1, 1, 1, 8, {51}), {0.2, 0, 0, 1}},
        {"gray+alpha8", MakeImage(1, 1, 2, 8, {255, 0}), {1, 0, 0, 1}},
        {"rgb8", MakeImage(1, 1, 3, 8, {0, 255, 51}), {0, 1, 0.2, 1}},
        {"rgba8", MakeImage(1, 1, 4, 8, {0, 0, 0, 0}), {0, 0, 0, 0}},
        {"rgb16", MakeImage(1, 1, 3, 16, Le16({65535, 0, 13107})), {1, 0, 0.2, 1}},
        {"ga32", MakeImage(1, 1, 2, 32, AsBytes<float>({-0.5f, 2.0f})), {-0.5, 2.0, 0, 1}},
        {"rgba64", MakeImage(1, 1, 4, 64, AsBytes<double>({0.75, 0.5, 0.25, 0.125})), {0.75, 0, 0, 1}},
        {"5 channels", MakeImage(1, 1, 5, 8, {255, 0, 255, 0, 255}), {1, 0, 1, 0}},
        {"24-bit samples", MakeImage(1, 1, 1, 24, {1, 2, 3}), {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const std::array<double, 4> got = c.image.GetPixel(0, 0);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-12) << c.what << " channel " << k;
    }
    const tmimage image = MakeImage(2, 1, 1, 8, {10, 20});
    // 8-bit samples are scaled by exactly 1 / 255.
    EXPECT_EQ(image.GetPixel(1, 0)[0], 20 / 255.0);
    // Coordinates outside the image, and an empty image, give all zeros.
    EXPECT_EQ(image.GetPixel(2, 0), (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(image.GetPixel(0, 1), (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(tmimage().GetPixel(0, 0), (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(Image, SetPixelClampsScalesAndTruncates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tmimage rgba = tmimage::InitSized(2, 1, 4, 8, {});
    rgba.SetPixel(1, 0, 0.5, -3.0, 7.0, nan);
    // 0.5 * 255 = 127.5 truncates to 127. -3 and 7 clamp to 0 and 255, and NaN becomes 0.
    EXPECT_EQ(PixelBytes(rgba), (std::vector<uint8_t>{0, 0, 0, 0, 127, 0, 255, 0}));

    tmimage deep = tmimage::InitSized(1, 1, 2, 16, {});
    deep.SetPixel(0, 0, 0.5, 1.0, 0.0, 0.0);
    // 0.5 * 65535 = 32767.5 truncates to 32767.
    EXPECT_EQ(PixelBytes(deep), Le16({32767, 65535}));

    // SetPixelRGB leaves a fourth channel alone.
    tmimage keep = MakeImage(1, 1, 4, 8, {1, 2, 3, 4});
    keep.SetPixelRGB(0, 0, 1.0, 1.0, 1.0);
    EXPECT_EQ(PixelBytes(keep), (std::vector<uint8_t>{255, 255, 255, 4}));
    tmimage gray = MakeImage(1, 1, 1, 8, {0});
    gray.SetPixelRGB(0, 0, 0.2, 1.0, 1.0);
    // A gray image takes only the first value: 0.2 * 255 = 51.
    EXPECT_EQ(PixelBytes(gray), (std::vector<uint8_t>{51}));
}

TEST(Image, SetPixelWritesNothingOutsideOrAtOtherDepths) {
    tmimage image = MakeImage(1, 1, 1, 8, {7});
    image.SetPixel(1, 0, 1, 1, 1, 1);
    image.SetPixel(0, 1, 1, 1, 1, 1);
    // Writes outside the image are ignored.
    EXPECT_EQ(PixelBytes(image), (std::vector<uint8_t>{7}));
    tmimage floats = MakeImage(1, 1, 1, 32, AsBytes<float>({0.25f}));
    floats.SetPixel(0, 0, 1, 1, 1, 1);
    // Float samples are not written at all.
    EXPECT_EQ(PixelBytes(floats), AsBytes<float>({0.25f}));
    tmimage empty;
    empty.SetPixelRGB(0, 0, 1, 1, 1);
    EXPECT_TRUE(empty.pixels.IsEmpty());
}

TEST(Image, ReduceTo8BitsRoundsDeepSamples) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        tmimage image;
        std::vector<uint8_t> expected;
    };
    Case cases[] = {
        {"16-bit", MakeImage(5, 1, 1, 16, Le16({0, 128, 129, 65535, 32896})), {0, 0, 1, 255, 128}},
        {"float",
         MakeImage(6, 1, 1, 32, AsBytes<float>({0.0f, 0.5f, 1.0f, -2.0f, 3.0f, 0.0019f})),
         {0, 128, 255, 0, 255, 0}},
        {"double", MakeImage(4, 1, 1, 64, AsBytes<double>({nan, 0.998, 0.002, 1e300})), {0, 254, 1, 255}},
        {"8-bit", MakeImage(2, 1, 1, 8, {3, 4}), {3, 4}},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.image.ReduceTo8Bits()) << c.what;
        EXPECT_EQ(c.image.bits_per_component, 8u);
        EXPECT_EQ(PixelBytes(c.image), c.expected) << c.what;
    }
    tmimage odd = MakeImage(1, 1, 1, 24, {1, 2, 3});
    // 24-bit samples are refused, and the depth stays as it was.
    EXPECT_FALSE(odd.ReduceTo8Bits());
    EXPECT_EQ(odd.bits_per_component, 24u);
    tmimage empty;
    EXPECT_FALSE(empty.ReduceTo8Bits());
}
