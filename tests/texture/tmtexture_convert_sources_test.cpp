// The conversion of textures already in an engine format: ".ttx" and "tmt" saved as they are, "dds" saved
// or encoded again, "ttc" written again; and what unusable sources give.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/texture/convert_test_util.h"
#include "tests/texture/image_test_util.h"
#include "texture/tmtexture_convert.h"
#include "texture/tmtexture_dds.h"
#include "texture/tmtexture_encode.h"
#include "texture/tmtexture_ttc.h"

namespace tmtexture_convert_sources_test {

namespace {

namespace fs = std::filesystem;

// What one conversion gave: its return value, the two counters it raised from zero, and every log
// message it produced, in order.
struct outcome {
    bool result = false;
    uint32_t errors = 0;
    uint32_t successes = 0;
    std::vector<std::string> messages;
};

// Runs ConvertTexture with fresh counters and a log capture that lives only for this call, so
// messages of earlier conversions in the same test never reach out.messages; the atomics are what
// ConvertTexture takes, read back as plain numbers.
outcome Convert(const std::string& source, const std::string& target,
                const tmtexture_convert_settings& settings) {
    outcome out;
    std::atomic<uint32> errors{0}, successes{0};
    log_capture log;
    out.result = ConvertTexture(ToPath(source), ToPath(target), settings, errors, successes);
    out.errors = errors.load();
    out.successes = successes.load();
    out.messages = log.Messages();
    return out;
}

// Matches a whole message exactly, not a part of one, so the wording, the path and the errors=
// count must all agree.
bool HasMessage(const outcome& out, const std::string& message) {
    return std::find(out.messages.begin(), out.messages.end(), message) != out.messages.end();
}

// Names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
    // Folders are left out, and the sort makes the result comparable with a literal list whatever
    // order the directory gives.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each ".ttx" source is first made by the encoder itself, so a real file of each mode is fed back
// in: a 32x16 picture of 3 channels in BC mode, one of 4 channels in the basis mode.
TEST(ConvertSources, TtxSourcesAreSavedAsTheyAreOrAsTranscoded) {
    image_scratch_folder folder;
    std::atomic<uint32> errors{0};
    ASSERT_TRUE(EncodeTextureLevels(ConvertTestPicture(32, 16, 3), ToPath(folder.File("bc.ttx")),
                                    kTmTextureModeBC, true, true, errors));
    ASSERT_TRUE(EncodeTextureLevels(ConvertTestPicture(32, 16, 4), ToPath(folder.File("bu.ttx")),
                                    kTmTextureModeBasisEtc1s, true, true, errors));
    fs::create_directories(folder.File("out"));
    struct Case {
        const char* name;
        uint32_t type;
        int32_t nummipmap;
    };
    // A 32x16 chain runs 32x16, 16x8, 8x4, 4x2, 2x1, 1x1, six levels; the basis source comes back
    // as DXT5.
    const Case cases[] = {{"bc", kTmTextureTypeRgbDxt1, 6}, {"bu", kTmTextureTypeRgbaDxt5, 6}};
    for (const Case& c : cases) {
        const std::string target = folder.File(std::string("out/") + c.name + ".ttx");
        const outcome out =
            Convert(folder.File(std::string(c.name) + ".ttx"), target, tmtexture_convert_settings());
        EXPECT_TRUE(out.result) << c.name;
        EXPECT_EQ(out.successes, 1u) << c.name;
        EXPECT_EQ(out.errors, 0u) << c.name;
        // The source is read through the same reader as the written file, so for the basis source
        // both sides hold the form that reader gives and the bytes compare directly.
        tmtexturevalue source, written;
        ASSERT_TRUE(ReadConvertedTtx(folder.File(std::string(c.name) + ".ttx"), source)) << c.name;
        ASSERT_TRUE(ReadConvertedTtx(target, written)) << c.name;
        EXPECT_EQ(written.type, c.type) << c.name;
        EXPECT_EQ(written.nummipmap, c.nummipmap) << c.name;
        EXPECT_EQ(ToVector(written.data), ToVector(source.data)) << c.name;
    }
}

// A 32-byte header of words at fixed offsets, then the payload as given; the word at 20 is 32, the
// length of that header, and the key goes to offset 24, where 9 makes the "keyed" file count as
// scrambled while 0 does not.
std::vector<uint8_t> Tmt(uint32_t file_type, uint32_t width, uint32_t height, uint32_t key,
                         const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes(32, 0);
    PutWord(bytes, 0, 12345);
    PutWord(bytes, 4, file_type);
    PutWord(bytes, 8, width);
    PutWord(bytes, 12, height);
    PutWord(bytes, 20, 32);
    PutWord(bytes, 24, key);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

TEST(ConvertSources, TmtSourcesBecomeTtxOrAreRefused) {
    image_scratch_folder folder;
    fs::create_directories(folder.File("out"));
    // 16 + 4 + 1 are the texel counts of a 4x4 picture's levels 4x4, 2x2 and 1x1, three bytes
    // each, which is why the written texture has 3 levels.
    std::vector<uint8_t> rgb(3 * (16 + 4 + 1));
    // Byte i is i * 5 cut to 8 bits, so neighbouring bytes differ and a shifted copy would show;
    // rgb[62] is 310 mod 256 = 54.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 5);
    // rgb.tmt has type 3, the one converted; five.tmt differs only in its type, keyed.tmt only in
    // its key.
    WriteBytes(folder.File("rgb.tmt"), Tmt(3, 4, 4, 0, rgb));
    WriteBytes(folder.File("five.tmt"), Tmt(5, 4, 4, 0, rgb));
    WriteBytes(folder.File("keyed.tmt"), Tmt(3, 4, 4, 9, rgb));

    const outcome good =
        Convert(folder.File("rgb.tmt"), folder.File("out/rgb.ttx"), tmtexture_convert_settings());
    EXPECT_TRUE(good.result);
    EXPECT_EQ(good.successes, 1u);
    tmtexturevalue texture;
    ASSERT_TRUE(ReadConvertedTtx(folder.File("out/rgb.ttx"), texture));
    // The three-channel levels are widened to RGBA, 4 bytes per texel, so 4 * 21 = 84 bytes in
    // all.
    EXPECT_EQ(texture.type, kTmTextureTypeRgba);
    EXPECT_EQ(texture.nummipmap, 3);
    ASSERT_EQ(texture.data.Size(), 4u * 21);
    // Texel 20 is the last of the 21, the 1x1 level: its third byte must equal the source's
    // rgb[62] (54) and its fourth is the added opaque 255.
    EXPECT_EQ(texture.data[4 * 20 + 2], rgb[3 * 20 + 2]);
    EXPECT_EQ(texture.data[4 * 20 + 3], 255);

    struct Case {
        const char* name;
        std::string first_line;
    };
    // For "five" the first line shows errors=0 while the later "is invalid" line shows errors=1,
    // and out.errors ends at 1: each refused source raises the count once.
    const Case cases[] = {
        {"five", "ERROR:  (unsupported texture type for '" + folder.File("five.tmt") + "'' -> 5. errors=0)"},
        {"keyed",
         "ERROR:  (tmt file '" + folder.File("keyed.tmt") + "' is scrambled, which is not supported)"},
        {"missing", "ERROR:  (texture '" + folder.File("missing.tmt") + "' is invalid. errors=1)"},
    };
    for (const Case& c : cases) {
        // "missing" names no file on disk, so that case covers a source that cannot be opened at
        // all.
        const std::string source = folder.File(std::string(c.name) + ".tmt");
        const outcome out =
            Convert(source, folder.File(std::string("out/") + c.name + ".ttx"), tmtexture_convert_settings());
        EXPECT_FALSE(out.result) << c.name;
        EXPECT_EQ(out.errors, 1u) << c.name;
        EXPECT_EQ(out.successes, 0u) << c.name;
        ASSERT_FALSE(out.messages.empty()) << c.name;
        EXPECT_EQ(out.messages.front(), c.first_line) << c.name;
        EXPECT_TRUE(HasMessage(out, "ERROR:  (texture '" + source + "' is invalid. errors=1)")) << c.name;
        // A refused source leaves no file at the target, not even an empty one.
        EXPECT_FALSE(fs::exists(folder.File(std::string("out/") + c.name + ".ttx"))) << c.name;
    }
    // A target that cannot be written fails the conversion.
    const outcome unwritable =
        Convert(folder.File("rgb.tmt"), folder.File("none/rgb.ttx"), tmtexture_convert_settings());
    // "none" is never created under the scratch folder, so opening the target fails with the
    // system's "No such file or directory".
    EXPECT_FALSE(unwritable.result);
    EXPECT_EQ(unwritable.errors, 1u);
    EXPECT_TRUE(HasMessage(unwritable, "ERROR:  (unable to write texture '" + folder.File("none/rgb.ttx") +
                                           "': No such file or directory. errors=1)"));
}

// A "dds" keeps its blocks when it holds the levels the settings want and the platform takes BC; otherwise
// its level 0 is decoded and encoded in the platform's mode.
TEST(ConvertSources, DdsSourcesAreSavedOrEncodedAgain) {
    // One row per source and settings: keyword picks the platform's mode and container, mipmaps
    // and drop_alpha go straight into the settings.
    struct Case {
        const char* what;
        const char* fixture;
        const char* keyword;
        uint8_t mipmaps, drop_alpha;
        const char* written;  // file name in the output folder
        uint32_t type;        // of the ".ttx" (0 for a "ttc")
        int32_t nummipmap;
        bool as_it_is;  // the blocks of the file, flipped
    };
    // Level counts, worked: a 24x20 source with mips wanted gives 24x20, 12x10, 6x5, 3x2, 1x1,
    // five levels; the 32x32 fixtures give their 4 levels in every case that wants mips, kept or
    // encoded again, and 1 when none are wanted. Under "ttx_bu" the row still expects a DXT1
    // texture.
    const Case cases[] = {
        {"mips kept", "dxt1_32x32_mips.dds", "ttx_dxt", 1, 0, "t.ttx", kTmTextureTypeRgbDxt1, 4, true},
        {"dxt5 kept", "dxt5_32x32_mips.dds", "ttx_dxt", 1, 0, "t.ttx", kTmTextureTypeRgbaDxt5, 4, true},
        {"alpha dropped", "dxt5_32x32_mips.dds", "ttx_dxt", 1, 1, "t.ttx", kTmTextureTypeRgbDxt1, 4, true},
        {"one level, no mips wanted", "dxt1_24x20.dds", "ttx_dxt", 0, 0, "t.ttx", kTmTextureTypeRgbDxt1, 1,
         true},
        {"one level, mips wanted", "dxt1_24x20.dds", "ttx_dxt", 1, 0, "t.ttx", kTmTextureTypeRgbDxt1, 5,
         false},
        {"etc2 of rgb", "dxt1_32x32_mips.dds", "ttx_etc2", 1, 0, "t.ttx", kTmTextureTypeRgbEtc2, 4, false},
        {"etc2 of rgba", "dxt5_32x32_mips.dds", "ttx_etc2", 0, 0, "t.ttx", kTmTextureTypeRgbaEtc2, 1, false},
        {"etc2, alpha dropped", "dxt5_32x32_mips.dds", "ttx_etc2", 1, 1, "t.ttx", kTmTextureTypeRgbEtc2, 4,
         false},
        {"basis", "dxt1_24x20.dds", "ttx_bu", 1, 0, "t.ttx", kTmTextureTypeRgbDxt1, 5, false},
        {"ttc levels", "dxt1_24x20.dds", "ttc_dxt", 1, 0, "t.ttc", 0, 5, false},
    };
    // A scratch folder per case, so FilesIn sees only what that one conversion wrote.
    for (const Case& c : cases) {
        image_scratch_folder folder;
        tmtexture_convert_settings settings;
        settings.keyword = Str8(c.keyword);
        settings.mipmaps = c.mipmaps;
        settings.drop_alpha = c.drop_alpha;
        const std::string source = TextureDataPath(c.fixture);
        // The target is always "t.ttx"; in the "ttc" mode the conversion writes "t.ttc" instead,
        // and the listing below proves no ".ttx" is left beside it.
        const outcome out = Convert(source, folder.File("t.ttx"), settings);
        EXPECT_TRUE(out.result) << c.what;
        EXPECT_EQ(out.successes, 1u) << c.what;
        EXPECT_EQ(out.errors, 0u) << c.what;
        EXPECT_EQ(FilesIn(folder.path), std::vector<std::string>{c.written}) << c.what;
        EXPECT_EQ(out.messages.back(), "") << c.what;  // the closing "\n"
        // Type 0 marks the container row: its header's format and level count are checked, not its
        // texels.
        if (c.type == 0) {
            tmttc_header header;
            tmbytes payload;
            ASSERT_TRUE(ReadTtcFile(ToPath(folder.File(c.written)), header, payload)) << c.what;
            EXPECT_EQ(header.format, kTmTtcFormatBC) << c.what;
            EXPECT_EQ(header.levels, static_cast<uint32_t>(c.nummipmap)) << c.what;
            continue;
        }
        tmtexturevalue texture;
        ASSERT_TRUE(ReadConvertedTtx(folder.File(c.written), texture)) << c.what;
        EXPECT_EQ(texture.type, c.type) << c.what;
        EXPECT_EQ(texture.nummipmap, c.nummipmap) << c.what;
        // Only kept rows compare bytes; the reference comes from ReadDdsTexture with the same
        // settings, so whatever that reader does to the blocks is on both sides.
        if (c.as_it_is) {
            const tmtexture_handle read = ReadDdsTexture(ToPath(source), settings);
            ASSERT_FALSE(read.IsEmpty()) << c.what;
            EXPECT_EQ(ToVector(texture.data), ToVector(read.GetData())) << c.what;
        }
    }
}

// The alpha of each texel of 4x4 blocks of one level, decoded by libsquish.
std::vector<uint8_t> SquishAlpha(const uint8_t* blocks, uint32_t width, uint32_t height, int flags) {
    // One alpha byte per texel, row-major, width * height in all; width and height are taken as
    // multiples of 4.
    std::vector<uint8_t> alpha(size_t{width} * height);
    const uint8_t* block = blocks;
    // Blocks are read a row of blocks at a time, left to right, 16 bytes apart, the size of a DXT3
    // or DXT5 block.
    for (uint32_t by = 0; by < height; by += 4) {
        for (uint32_t bx = 0; bx < width; bx += 4, block += 16) {
            uint8_t texels[64];
            // Decompress writes the block's 16 texels as RGBA, 64 bytes, in rows of four.
            squish::Decompress(texels, block, flags);
            // Texel i of a block sits at row i / 4 and column i % 4 of it; for the block at bx 4,
            // by 0 of an 8-wide image, i = 5 lands at (0 + 1) * 8 + 4 + 1 = 13.
            for (uint32_t i = 0; i < 16; ++i) alpha[(by + i / 4) * width + bx + i % 4] = texels[4 * i + 3];
        }
    }
    return alpha;
}

// A DXT3 or DXT5 source of one level, encoded again because mips are wanted, keeps its transparent and
// half-transparent texels: the written BC3 level shows the alpha of the source.
TEST(ConvertSources, DdsAlphaSurvivesEncodingAgain) {
    const std::vector<uint8_t> colour = {0x1f, 0xf8, 0x1f, 0xf8, 0, 0, 0, 0};  // magenta, all index 0
    // DXT3: four blocks of 4-bit alpha: columns of 0 and 15, all 8, all 15, rows of 0, 5, 10, 15.
    const std::vector<std::vector<uint8_t>> dxt3_alpha = {
        {0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0},
        {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
        {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
        {0x00, 0x00, 0x55, 0x55, 0xaa, 0xaa, 0xff, 0xff},
    };
    // DXT5: end points 255 and 0 with every texel on index 1 (0), index 0 (255), or the upper half
    // transparent; the last block uses the five-value palette's 0 and 255.
    const std::vector<std::vector<uint8_t>> dxt5_alpha = {
        {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24},  // index 1 everywhere: transparent
        {255, 0, 0, 0, 0, 0, 0, 0},                    // index 0 everywhere: opaque
        {255, 0, 0x49, 0x92, 0x24, 0, 0, 0},           // rows 0 and 1 transparent, rows 2 and 3 opaque
        {0, 255, 0xb6, 0x6d, 0xdb, 0xff, 0xff, 0xff},  // rows 0, 1: index 6 (0); rows 2, 3: index 7 (255)
    };
    // Each fourcc comes with its alpha blocks and the squish flag that decodes the source in its
    // own format.
    struct Case {
        const char* fourcc;
        const std::vector<std::vector<uint8_t>>* alpha;
        int squish_format;
    };
    const Case cases[] = {{"DXT3", &dxt3_alpha, squish::kDxt3}, {"DXT5", &dxt5_alpha, squish::kDxt5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        image_scratch_folder folder;
        std::vector<uint8_t> payload;
        // Each block is its 8 alpha bytes followed by the shared 8 colour bytes, the order both
        // block kinds store them in; four blocks cover the 8x8 picture.
        for (const std::vector<uint8_t>& alpha : *c.alpha) {
            payload.insert(payload.end(), alpha.begin(), alpha.end());
            payload.insert(payload.end(), colour.begin(), colour.end());
        }
        const std::string source = folder.File("a.dds");
        // One level only, so with mipmaps wanted the source cannot be kept and is decoded and
        // encoded again.
        WriteBytes(source, DdsFile(c.fourcc, 8, 8, 1, payload));
        tmtexture_convert_settings settings;
        settings.mipmaps = 1;
        const outcome out = Convert(source, folder.File("a.ttx"), settings);
        ASSERT_TRUE(out.result);
        tmtexturevalue written;
        ASSERT_TRUE(ReadConvertedTtx(folder.File("a.ttx"), written));
        ASSERT_EQ(written.type, kTmTextureTypeRgbaDxt5);
        // 8x8 gives sides of 8, 4, 2 and 1, four levels.
        ASSERT_EQ(written.nummipmap, 4);
        const tmtexture_handle read = ReadDdsTexture(ToPath(source), settings);
        ASSERT_FALSE(read.IsEmpty());
        // The expected alpha is decoded from what the DDS reader gives, in the source's own
        // format; the written data is always decoded as DXT5.
        const std::vector<uint8_t> expected = SquishAlpha(read.GetData().data, 8, 8, c.squish_format);
        ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0) << "the fixture has transparent texels";
        // Only the first four blocks of the written data are read, which make its level 0 at 8x8.
        const std::vector<uint8_t> got = SquishAlpha(written.data.data, 8, 8, squish::kDxt5);
        // Each texel may differ by at most 2, so small rounding by the encoder passes while a lost
        // transparent texel (0 against 255) does not.
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 2) << "texel " << i;
    }
}

TEST(ConvertSources, UnusableDdsSourcesFail) {
    image_scratch_folder folder;
    // 200 bytes of 1 are no DDS file, so reading fails before anything is written.
    WriteBytes(folder.File("bad.dds"), std::vector<uint8_t>(200, 1));
    const outcome out = Convert(folder.File("bad.dds"), folder.File("bad.ttx"), tmtexture_convert_settings());
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.errors, 1u);
    // Exactly two messages: the failure line and the closing "" that ends it.
    EXPECT_EQ(out.messages,
              (std::vector<std::string>{
                  "ERROR:  (texture '" + folder.File("bad.dds") + "' is invalid. errors=1)", ""}));
    EXPECT_FALSE(fs::exists(folder.File("bad.ttx")));

    // Encoding again fails: the encoder's error and the conversion's are both counted.
    const std::string source = TextureDataPath("dxt1_24x20.dds");
    // Default settings want mips and the 24x20 fixture has one level, so it is encoded again, as
    // in the DDS rows above, and the encoder's write into the absent "none" folder fails.
    const outcome unwritable = Convert(source, folder.File("none/t.ttx"), tmtexture_convert_settings());
    EXPECT_FALSE(unwritable.result);
    EXPECT_EQ(unwritable.errors, 2u);
    EXPECT_TRUE(HasMessage(unwritable, "ERROR:  (unable to write texture '" + folder.File("none/t.ttx") +
                                           "': No such file or directory. errors=1)"));
    // The conversion's line comes after the encoder's and shows errors=2, since the encoder's
    // failure already counted one.
    EXPECT_TRUE(HasMessage(unwritable, "ERROR:  (texture '" + source + "' issue compressing. errors=2)"));
}

TEST(ConvertSources, TtcSourcesAreWrittenAgainCompressed) {
    image_scratch_folder folder;
    fs::create_directories(folder.File("out"));
    // Byte i is i / 7, runs of seven equal bytes that a compressor shrinks, so stored_size ends
    // below raw_size.
    std::vector<uint8_t> payload(4000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i / 7);
    tmttc_header header;
    header.width = 32;
    header.height = 16;
    header.levels = 6;
    header.format = kTmTtcFormatEtc2;
    // Stored uncompressed, so the size check below passes only if the conversion compresses the
    // payload anew.
    ASSERT_TRUE(WriteTtcFile(ToPath(folder.File("x.ttc")), header, Bytes8(payload), kTmTtcCompressionNone));

    const outcome out = Convert(folder.File("x.ttc"), folder.File("out/x.ttx"), tmtexture_convert_settings());
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.successes, 1u);
    // The target says x.ttx, but a "ttc" source is written as x.ttc and nothing else lands in
    // "out".
    EXPECT_EQ(FilesIn(folder.File("out")), std::vector<std::string>{"x.ttc"});
    tmttc_header read;
    tmbytes back;
    ASSERT_TRUE(ReadTtcFile(ToPath(folder.File("out/x.ttc")), read, back));
    // The payload comes back byte for byte after the compression.
    EXPECT_EQ(ToVector(back), payload);
    EXPECT_LT(read.stored_size, read.raw_size);  // lzham
    EXPECT_EQ(read.width, 32u);
    EXPECT_EQ(read.height, 16u);
    EXPECT_EQ(read.levels, 6u);
    EXPECT_EQ(read.format, kTmTtcFormatEtc2);

    // Equal sizes that run past the end of the file.
    std::vector<uint8_t> bytes = ReadBytes(folder.File("x.ttc"));
    // 4001 is one byte more than the 4000 the file holds, set in both size words so they still
    // agree with each other.
    PutWord(bytes, 12, 4001);
    PutWord(bytes, 16, 4001);
    WriteBytes(folder.File("long.ttc"), bytes);
    const outcome bad =
        Convert(folder.File("long.ttc"), folder.File("out/long.ttx"), tmtexture_convert_settings());
    EXPECT_FALSE(bad.result);
    EXPECT_EQ(bad.errors, 1u);
    EXPECT_EQ(bad.messages,
              (std::vector<std::string>{
                  "ERROR:  (ttc file '" + folder.File("long.ttc") + "' is invalid. errors=1)", ""}));
    // The bad source writes nothing, under either name.
    EXPECT_FALSE(fs::exists(folder.File("out/long.ttc")));
}

}  // namespace

}  // namespace tmtexture_convert_sources_test
