// The image path of the texture conversion: naming rules, companions, size checks and fitting, the settings'
// modes, what is written and logged, and conversions of a whole folder on many threads.
#include "texture/tmtexture_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsysthread_parallel_for.h"
#include "tests/foundation/log_capture.h"
#include "tests/texture/convert_test_util.h"
#include "tests/texture/image_test_util.h"
#include "texture/tmimage_resize.h"
#include "texture/tmtexture_encode.h"

namespace tmtexture_convert_test {

namespace {

namespace fs = std::filesystem;

// kGrainy: colour ramps with grain, as photographs have, alpha (of four channels) 255; their encoded levels
// hardly compress.
enum class picture { kVaried, kColumns, kOpaque, kGrainy, kBroken };

// A source file of a case: an 8-bit PNG (or gray TIFF for ".tif") of the size and channels.
struct source_file {
    // name is relative to the folder WriteSource gets and may hold sub-folders, as
    // "a_bump.y/grass.png" does; its extension chooses PNG or TIFF and its stem the naming rules
    // the conversion applies.
    std::string name;
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    picture kind = picture::kVaried;
};

// kBroken never reaches here: WriteSource writes those bytes itself first.
tmimage SourcePicture(const source_file& file) {
    if (file.kind == picture::kColumns) return ConvertTestColumns(file.width, file.height, file.channels);
    if (file.kind == picture::kGrainy) {
        tmimage image = tmimage::InitSized(file.width, file.height, file.channels, 8, Name16("grainy"));
        // Seeded with the width, so a given size gets the same grain on every run and in every
        // thread's conversion of it.
        std::mt19937 random(file.width);
        uint8_t* p = image.pixels.data;
        for (uint32_t y = 0; y < file.height; ++y) {
            for (uint32_t x = 0; x < file.width; ++x) {
                // Ramps from 40 toward 210 across x and down y, and from 40 toward 120 along the
                // diagonal; at width 256, x = 255 gives 40 + 170 * 255 / 256 = 40 + 169 = 209.
                const int ramps[3] = {int(40 + 170 * x / file.width), int(40 + 170 * y / file.height),
                                      int(40 + 80 * (x + y) / (file.width + file.height))};
                for (uint32_t k = 0; k < file.channels; ++k, ++p) {
                    if (k == 3) {
                        *p = 255;  // the colours those of the same picture in three channels
                        continue;
                    }
                    // random() % 33 - 16 gives a grain from -16 to 16, added to the channel's
                    // ramp.
                    const int grain = static_cast<int>(random() % 33) - 16;
                    *p = static_cast<uint8_t>(std::clamp(ramps[k] + grain, 0, 255));
                }
            }
        }
        return image;
    }
    tmimage image = ConvertTestPicture(file.width, file.height, file.channels, file.width);
    // Every fourth byte from index 3 is the alpha of an RGBA texel, so kOpaque assumes four
    // channels.
    if (file.kind == picture::kOpaque) {
        for (uint64_t i = 3; i < image.pixels.Size(); i += 4) image.pixels[i] = 255;
    }
    return image;
}

void WriteSource(const std::string& folder, const source_file& file) {
    const std::string path = folder + "/" + file.name;
    fs::create_directories(fs::path(path).parent_path());
    // Seven bytes of text under the given name, so the extension still says PNG while the content
    // is none.
    if (file.kind == picture::kBroken) {
        WriteBytes(path, {'n', 'o', 't', ' ', 'p', 'n', 'g'});
        return;
    }
    const tmimage image = SourcePicture(file);
    // A name ending ".tif" goes to the gray-TIFF writer with the image's own size and components;
    // every other name becomes a PNG.
    const bool tiff = fs::path(path).extension() == ".tif";
    ASSERT_TRUE(
        tiff ? WriteConvertTestTiff(path, image.width, image.height, image.components, image.pixels.data)
             : WriteConvertTestPng(path, image))
        << path;
}

// Names of the files below the folder, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that does not exist yet gives an empty list rather than an exception from the
    // iterator.
    if (!fs::exists(folder)) return names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // Relative names keep sub-folders, such as "a_normal.x/grass.ttx", so nested output is
        // compared too.
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Replace(std::string text, const std::string& key, const std::string& value) {
    // The search resumes after the inserted value, so a value that contains the key is not
    // replaced again and the loop ends.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// A file made newer than everything written before it.
void MakeNewer(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, {1, 2, 3});
    // One hour ahead of the clock, so the file is newer than any source written during the test.
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::hours(1));
}

// "scaleto=..." and the companion lines have no line break: the log goes on after them on the same line.
// Tests end such a line so that later captures start at the beginning of one.
void EndRunOnLine() {
    tmsyslog::Info("dummy", "\n");
}

using settings_change = void (*)(tmtexture_convert_settings&);
// The settings_change of rows that keep every default.
void Defaults(tmtexture_convert_settings&) {}

TEST(ConvertTexture, NamingRulesSizesAndCompanions) {
    struct Case {
        const char* what;
        std::vector<source_file> files;
        std::string source;  // in the source folder
        std::string target;  // in the output folder; "" for the source's stem + ".ttx"
        settings_change change;
        std::string newer;  // a file of the output folder made newer than the sources first
        bool result;
        uint32_t errors;
        uint32_t successes;
        std::string written;  // what the call writes in the output folder ("" nothing)
        uint32_t type;
        int32_t width;
        int32_t height;
        int32_t nummipmap;
        std::vector<std::string>
            lines;  // in the log, in order; {src} and {dir} name the source and its folder
    };
    // Worked sizes: 1500 made square takes 1024, which is 476 away, over 2048, 548 away; 2048 a
    // side gives 12 levels, 1024 gives 11, 64 gives 7, 32 gives 6, 16 gives 5. Under defaults 1500
    // is refused as not a power of two and 2048x1024 as not square.
    const Case cases[] = {
        {"1500 with mips and no make_square",
         {{"big.png", 1500, 1500, 1, picture::kColumns}},
         "big.png",
         "",
         Defaults,
         "",
         false,
         1,
         0,
         "",
         0,
         0,
         0,
         0,
         {"ERROR:  (image '{src}' dimensions is not power of two -> 1500 x 1500. errors=1)"}},
        {"1500 made square takes the nearer 1024",
         {{"big.png", 1500, 1500, 1, picture::kColumns}},
         "big.png",
         "",
         [](tmtexture_convert_settings& s) {
             s.make_square = 1;
             // With the square power-of-two rule off, the 1500 side is fitted to a square instead
             // of refused.
             s.require_square_pow2 = 0;
             s.compressed_file = 0;  // lzham takes long over the big picture's repeating blocks
         },
         "",
         true,
         0,
         1,
         "big.ttx",
         kTmTextureTypeRRgtc1,
         1024,
         1024,
         11,
         {"scaleto=1024x1024  "}},
        {"1500 made square stays 1024 at max_size 1024",
         {{"big.png", 1500, 1500, 1, picture::kColumns}},
         "big.png",
         "",
         [](tmtexture_convert_settings& s) {
             s.make_square = 1;
             s.require_square_pow2 = 0;
             // max_size 1024 equals the fitted side, so the result is the one of the row above.
             s.max_size = 1024;
             s.compressed_file = 0;
         },
         "",
         true,
         0,
         1,
         "big.ttx",
         kTmTextureTypeRRgtc1,
         1024,
         1024,
         11,
         {"scaleto=1024x1024  "}},
        {"2048x1024 is not a square",
         {{"wide.png", 2048, 1024, 3, picture::kColumns}},
         "wide.png",
         "",
         Defaults,
         "",
         false,
         1,
         0,
         "",
         0,
         0,
         0,
         0,
         {"ERROR:  (texture is not square and n-power2 '{src}' (2048x1024x3). errors=1)"}},
        {"4096 scaled to max_size 2048 once",
         {{"huge.png", 4096, 4096, 1, picture::kColumns}},
         "huge.png",
         "",
         [](tmtexture_convert_settings& s) { s.compressed_file = 0; },
         "",
         true,
         0,
         1,
         "huge.ttx",
         kTmTextureTypeRRgtc1,
         2048,
         2048,
         12,
         {"scaleto=2048x2048  "}},
        {"bump map becomes the normal map",
         {{"x_bump.png", 64, 64, 1}},
         "x_bump.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "x_normal.ttx",
         kTmTextureTypeRgRgtc2,
         64,
         64,
         7,
         {}},
        {"bump map behind a newer normal map",
         {{"x_bump.png", 64, 64, 1}},
         "x_bump.png",
         "",
         Defaults,
         "x_normal.ttx",
         true,
         0,
         0,
         "",
         0,
         0,
         0,
         0,
         {}},
        {"normal map keeps two channels",
         {{"x_normal.png", 32, 32, 3}},
         "x_normal.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "x_normal.ttx",
         kTmTextureTypeRgRgtc2,
         32,
         32,
         6,
         {}},
        {"folders named like normal maps change nothing",
         {{"a_bump.y/grass.png", 32, 32, 3}},
         "a_bump.y/grass.png",
         "a_normal.x/grass.ttx",
         Defaults,
         "",
         true,
         0,
         1,
         "a_normal.x/grass.ttx",
         kTmTextureTypeRgbDxt1,
         32,
         32,
         6,
         {}},
        {"alpha companion skipped",
         {{"x_alpha.png", 32, 32, 1}},
         "x_alpha.png",
         "",
         Defaults,
         "",
         true,
         0,
         0,
         "",
         0,
         0,
         0,
         0,
         {}},
        {"decal alpha converted",
         {{"x_decal_alpha.png", 32, 32, 1}},
         "x_decal_alpha.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "x_decal_alpha.ttx",
         kTmTextureTypeRRgtc1,
         32,
         32,
         6,
         {}},
        {"previews skipped in any case",
         {{"old_PREVIEW_x.png", 32, 32, 3}},
         "old_PREVIEW_x.png",
         "",
         Defaults,
         "",
         true,
         0,
         0,
         "",
         0,
         0,
         0,
         0,
         {}},
        {"colour with its alpha companion",
         {{"x_color.png", 64, 64, 3}, {"x_color_alpha.tif", 64, 64, 1}},
         "x_color.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "x_color.ttx",
         kTmTextureTypeRgbaDxt5,
         64,
         64,
         7,
         {"  (color_alpha_combine)  "}},
        {"colour companion of another size",
         {{"x_color.png", 64, 64, 3}, {"x_color_alpha.tif", 32, 32, 1}},
         "x_color.png",
         "",
         Defaults,
         "",
         false,
         1,
         0,
         "",
         0,
         0,
         0,
         0,
         {"ERROR:  (unable to combine color_rgb '{src}' (64x64x3) and color_alpha '{dir}/x_color_alpha.tif' "
          "(32x32x1). errors=1)"}},
        {"specular with its alpha companion",
         {{"x_specular.png", 32, 32, 3}, {"x_specular_alpha.png", 32, 32, 1}},
         "x_specular.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "x_specular.ttx",
         kTmTextureTypeRgbaDxt5,
         32,
         32,
         6,
         {"  (specular_alpha_combine)  "}},
        {"specular without its companion",
         {{"x_specular.png", 32, 32, 3}},
         "x_specular.png",
         "",
         Defaults,
         "",
         false,
         1,
         0,
         "",
         0,
         0,
         0,
         0,
         {"ERROR:  (unable to combine specular_rgb '{src}' (32x32x3) and specular_alpha "
          "'{dir}/x_specular_alpha' "
          "(0x0x0). errors=1)"}},
        {"gloss map becomes a raw reflection map",
         {{"x_gloss.png", 64, 64, 3}},
         "x_gloss.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "x_reflection.ttx",
         kTmTextureTypeR,
         64,
         64,
         7,
         {"  (reflection_conversion)  "}},
        {"gloss map behind a newer reflection map",
         {{"x_gloss.png", 64, 64, 3}},
         "x_gloss.png",
         "",
         Defaults,
         "x_reflection.ttx",
         true,
         0,
         0,
         "",
         0,
         0,
         0,
         0,
         {}},
        {"one-channel reflection map",
         {{"x_reflection.png", 16, 16, 1}},
         "x_reflection.png",
         "",
         Defaults,
         "",
         false,
         1,
         0,
         "",
         0,
         0,
         0,
         0,
         {"ERROR:  (unable to convert reflection map '{src}' (16x16x1) wrong number of components. "
          "errors=1)"}},
        {"RGBA PNG with only white alpha",
         {{"opaque.png", 64, 64, 4, picture::kOpaque}},
         "opaque.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "opaque.ttx",
         kTmTextureTypeRgbDxt1,
         64,
         64,
         7,
         {"image '{src}' has 4 components but alpha channel is only white. converting to RGB"}},
        {"RGBA PNG with alpha",
         {{"leaf.png", 16, 16, 4}},
         "leaf.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "leaf.ttx",
         kTmTextureTypeRgbaDxt5,
         16,
         16,
         5,
         {}},
        {"gray with alpha",
         {{"fence.png", 16, 16, 2}},
         "fence.png",
         "",
         Defaults,
         "",
         true,
         0,
         1,
         "fence.ttx",
         kTmTextureTypeRgbaDxt5,
         16,
         16,
         5,
         {}},
        {"damaged file",
         {{"broken.png", 0, 0, 0, picture::kBroken}},
         "broken.png",
         "",
         Defaults,
         "",
         false,
         1,
         0,
         "",
         0,
         0,
         0,
         0,
         {"ERROR:  (texture '{src}' is invalid. errors=1)"}},
        {"white alpha from one channel",
         {{"glow.png", 32, 32, 1}},
         "glow.png",
         "",
         [](tmtexture_convert_settings& s) { s.white_alpha = 1; },
         "",
         true,
         0,
         1,
         "glow.ttx",
         kTmTextureTypeRgbaDxt5,
         32,
         32,
         6,
         {"converting one component image '{src}' 32x32 to white alpha"}},
        {"white alpha of an RGB image",
         {{"glow.png", 32, 16, 3}},
         "glow.png",
         "",
         [](tmtexture_convert_settings& s) {
             s.white_alpha = 1;
             // The square rule is off so the 32x16 picture passes the size checks and fails at the
             // white-alpha step, which wants one channel.
             s.require_square_pow2 = 0;
         },
         "",
         false,
         1,
         0,
         "",
         0,
         0,
         0,
         0,
         {"ERROR:  (expand alpha to white_alpha. image '{src}' is not a one component image. size=32 x 16. "
          "errors=1)"}},
        {"raw levels without compress",
         {{"grass.png", 16, 16, 3}},
         "grass.png",
         "",
         [](tmtexture_convert_settings& s) { s.compress = 0; },
         "",
         true,
         0,
         1,
         "grass.ttx",
         kTmTextureTypeRgba,
         16,
         16,
         5,
         {}},
        {"one level of any size without mips",
         {{"odd.png", 24, 12, 3}},
         "odd.png",
         "",
         [](tmtexture_convert_settings& s) {
             // Without mips and without the square rule, 24x12 is kept at its own size as one
             // level.
             s.mipmaps = 0;
             s.require_square_pow2 = 0;
         },
         "",
         true,
         0,
         1,
         "odd.ttx",
         kTmTextureTypeRgbDxt1,
         24,
         12,
         1,
         {}},
        {"extra halvings and a max_size below 1",
         {{"grass.png", 16, 16, 3}},
         "grass.png",
         "",
         [](tmtexture_convert_settings& s) {
             // 16 halved once is 8, and max_size 0 lies below 1, the smallest side there is, so
             // the texture is one level of 1x1.
             s.extra_halvings = 1;
             s.max_size = 0;
         },
         "",
         true,
         0,
         1,
         "grass.ttx",
         kTmTextureTypeRgbDxt1,
         1,
         1,
         1,
         {"scaleto=1x1  "}},
    };
    // Every row runs in a fresh scratch folder with its sources in src/ and its output in out/.
    for (const Case& c : cases) {
        image_scratch_folder folder;
        const std::string sources = folder.File("src");
        const std::string output = folder.File("out");
        fs::create_directories(output);
        for (const source_file& file : c.files) WriteSource(sources, file);
        // The newer file goes in before the listing, so it counts among what was there already and
        // its name must still be there afterwards.
        if (!c.newer.empty()) MakeNewer(output + "/" + c.newer);
        const std::vector<std::string> before = FilesBelow(output);
        const std::string source = sources + "/" + c.source;
        const std::string target =
            output + "/" + (c.target.empty() ? fs::path(c.source).stem().string() + ".ttx" : c.target);
        fs::create_directories(fs::path(target).parent_path());  // the export makes the output folders
        tmtexture_convert_settings settings;
        c.change(settings);
        std::atomic<uint32> errors{0};
        std::atomic<uint32> successes{0};
        // The capture starts here, so only this conversion's log is searched below.
        log_capture log;
        EXPECT_EQ(ConvertTexture(ToPath(source), ToPath(target), settings, errors, successes), c.result)
            << c.what;
        EndRunOnLine();
        EXPECT_EQ(errors.load(), c.errors) << c.what;
        EXPECT_EQ(successes.load(), c.successes) << c.what;

        // What was there plus at most the one written file; a stray or wrongly named file fails
        // the row.
        std::vector<std::string> expected_files = before;
        if (!c.written.empty()) expected_files.push_back(c.written);
        std::sort(expected_files.begin(), expected_files.end());
        EXPECT_EQ(FilesBelow(output), expected_files) << c.what;
        if (!c.written.empty()) {
            tmtexturevalue texture;
            ASSERT_TRUE(ReadConvertedTtx(output + "/" + c.written, texture)) << c.what;
            EXPECT_EQ(texture.type, c.type) << c.what;
            // The header's size, which for fitted rows is the size after scaling.
            EXPECT_EQ(texture.width, c.width) << c.what;
            EXPECT_EQ(texture.height, c.height) << c.what;
            EXPECT_EQ(texture.nummipmap, c.nummipmap) << c.what;
        }
        const std::string text = log.Text();
        size_t at = 0;
        // Lines must appear in the order listed, each searched for from the previous one's
        // position.
        for (const std::string& line : c.lines) {
            const std::string wanted =
                Replace(Replace(line, "{src}", source), "{dir}", fs::path(source).parent_path().string());
            at = text.find(wanted, at);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << wanted << "\n" << text;
            if (at == std::string::npos) break;
            // Searching again from one past the match finds any second copy, so each line must be
            // logged only once.
            EXPECT_EQ(text.find(wanted, at + 1), std::string::npos) << c.what << ": logged twice: " << wanted;
        }
        // Rows listing no lines must log no error at all; rows with lines are checked only for
        // those lines.
        if (c.lines.empty()) {
            EXPECT_EQ(text.find("ERROR:"), std::string::npos) << c.what << "\n" << text;
        }
    }
}

// The colour image takes the companion's first channel as alpha: the blocks are libsquish's of the combined
// texels.
TEST(ConvertTexture, ColourCompanionBecomesTheAlpha) {
    image_scratch_folder folder;
    const tmimage colour = ConvertTestPicture(16, 16, 3, 1);
    tmimage alpha = tmimage::InitSized(16, 16, 1, 8, Name16("alpha"));
    // i % 16 is the column, so each 4x4 block has one alpha: 40 in the left two block columns, 220
    // in the right two.
    for (uint32_t i = 0; i < 256; ++i) alpha.pixels[i] = static_cast<uint8_t>(i % 16 < 8 ? 40 : 220);
    ASSERT_TRUE(WriteConvertTestPng(folder.File("x_color.png"), colour));
    ASSERT_TRUE(WriteConvertTestTiff(folder.File("x_color_alpha.tif"), 16, 16, 1, alpha.pixels.data));
    std::atomic<uint32> errors{0};
    std::atomic<uint32> successes{0};
    tmtexture_convert_settings settings;
    // One level, so the written data is only the 16x16 blocks and compares with one call of
    // SquishCompressImage.
    settings.mipmaps = 0;
    ASSERT_TRUE(ConvertTexture(ToPath(folder.File("x_color.png")), ToPath(folder.File("x_color.ttx")),
                               settings, errors, successes));
    tmtexturevalue texture;
    ASSERT_TRUE(ReadConvertedTtx(folder.File("x_color.ttx"), texture));
    ASSERT_EQ(texture.type, kTmTextureTypeRgbaDxt5);
    tmimage combined = tmimage::InitSized(16, 16, 4, 8, Name16("combined"));
    for (uint32_t i = 0; i < 256; ++i) {
        // Three colour bytes and the companion's byte per texel, the texels the written blocks
        // must encode exactly.
        std::copy_n(colour.pixels.data + i * 3, 3, combined.pixels.data + i * 4);
        combined.pixels[i * 4 + 3] = alpha.pixels[i];
    }
    EXPECT_EQ(ToVector(texture.data), SquishCompressImage(combined, false));
}

// Texels of a gloss map whose first channel is below 255 are halved, then the first channel is stored raw.
TEST(ConvertTexture, GlossMapsBecomeHalvedOneChannelReflections) {
    image_scratch_folder folder;
    tmimage gloss = ConvertTestPicture(8, 8, 3, 0);
    // The first channel of texel (0, y) is byte y * 8 * 3, three bytes per texel and eight texels
    // per row.
    for (uint32_t y = 0; y < 8; ++y) gloss.pixels[y * 8 * 3] = 255;  // fully glossy first column
    ASSERT_TRUE(WriteConvertTestPng(folder.File("x_gloss.png"), gloss));
    std::atomic<uint32> errors{0};
    std::atomic<uint32> successes{0};
    tmtexture_convert_settings settings;
    // Under "ttx_etc2" the reflection map is still raw one-channel data; only the logged text says
    // "etc/pvr".
    settings.keyword = Str8("ttx_etc2");
    settings.mipmaps = 0;
    log_capture log;
    ASSERT_TRUE(ConvertTexture(ToPath(folder.File("x_gloss.png")), ToPath(folder.File("x_gloss.ttx")),
                               settings, errors, successes));
    EXPECT_NE(log.Text().find("  (reflection_conversion etc/pvr)  "), std::string::npos);
    // The target's own name goes unused: a gloss source writes x_reflection.ttx beside it.
    EXPECT_FALSE(fs::exists(folder.File("x_gloss.ttx")));
    tmtexturevalue texture;
    ASSERT_TRUE(ReadConvertedTtx(folder.File("x_reflection.ttx"), texture));
    EXPECT_EQ(texture.type, kTmTextureTypeR);
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 64; ++i) {
        const uint8_t first = gloss.pixels[i * 3];
        // A byte of 255 stays; any other is halved, 200 becoming 100.
        expected.push_back(first == 255 ? 255 : first >> 1);
    }
    EXPECT_EQ(ToVector(texture.data), expected);
}

// ConvertedTexturePath names exactly the file the conversion writes (nothing for a skipped source): the
// ".ttc" beside the target in the "ttc" modes, the ".ttx" of normal and reflection maps in every mode.
TEST(ConvertedTexturePath, NamesTheFileTheConversionWrites) {
    struct Case {
        const char* source;
        uint32_t channels;
        const char* keyword;
        settings_change change;
        const char* written;  // "" nothing
    };
    // Raw levels: under "ttc_dxt" they are still written as ".ttx", as the table's raw row
    // expects.
    const auto raw = [](tmtexture_convert_settings& s) { s.compress = 0; };
    // white_alpha on a one-channel gloss map keeps the gloss name: the file is a_gloss.ttc, not a
    // reflection map.
    const auto white = [](tmtexture_convert_settings& s) { s.white_alpha = 1; };
    const Case cases[] = {
        {"a.png", 3, "ttx_dxt", Defaults, "a.ttx"},
        {"a.png", 3, "ttx_bu", Defaults, "a.ttx"},
        {"a.png", 3, "ttc_dxt", Defaults, "a.ttc"},
        {"a.png", 3, "ttc_bu", Defaults, "a.ttc"},
        {"a.png", 4, "ttc_etc2", Defaults, "a.ttc"},
        {"a.png", 3, "ttc_dxt", raw, "a.ttx"},
        {"a_bump.png", 3, "ttc_dxt", Defaults, "a_normal.ttx"},
        {"a_normal.png", 3, "ttc_etc2", Defaults, "a_normal.ttx"},
        {"a_gloss.png", 3, "ttc_dxt", Defaults, "a_reflection.ttx"},
        {"a_reflection.png", 3, "ttc_bu", Defaults, "a_reflection.ttx"},
        {"a_gloss.png", 1, "ttc_dxt", white, "a_gloss.ttc"},
        {"a_alpha.png", 3, "ttc_dxt", Defaults, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.keyword);
        image_scratch_folder folder;
        const std::string output = folder.File("out");
        fs::create_directories(output);
        // 8x8 sources whose channel count varies by row; the kind stays the default picture.
        WriteSource(folder.path, {c.source, 8, 8, c.channels});
        const tmfilename source = ToPath(folder.File(c.source));
        const tmfilename target = ToPath(output + "/" + fs::path(c.source).stem().string() + ".ttx");
        tmtexture_convert_settings settings;
        settings.keyword = Str8(c.keyword);
        c.change(settings);
        std::atomic<uint32> errors{0};
        std::atomic<uint32> successes{0};
        log_capture log;
        ASSERT_TRUE(ConvertTexture(source, target, settings, errors, successes));
        EndRunOnLine();
        // Asked after the conversion with the same source, target and settings, so the name can be
        // set against what appeared on disk.
        const tmfilename named = ConvertedTexturePath(source, target, settings);
        const std::vector<std::string> files = FilesBelow(output);
        // An empty written name marks a source the rules skip: no path and no file.
        if (*c.written == 0) {
            EXPECT_TRUE(named.IsEmpty());
            EXPECT_TRUE(files.empty());
            continue;
        }
        EXPECT_EQ(files, std::vector<std::string>{c.written});
        EXPECT_EQ(Str(named), output + "/" + c.written);
    }
}

// With a redirect, every file the conversion writes goes where the redirect says for it: the rules name
// the file as without one (the redirect is asked for that name), the bytes are those of a conversion
// without a redirect, and nothing beside the target changes. The caller has judged what is up to date, so
// a newer normal or reflection map beside the target does not stop the conversion. A redirect that gives
// no path fails the conversion with a line naming the file.
TEST(ConvertTexture, RedirectedWritesGoWhereTheRedirectSays) {
    struct Case {
        const char* source;
        const char* keyword;
        const char* newer;    // a file beside the target made newer than the source first ("" none)
        const char* written;  // the file the conversion writes
    };
    const Case cases[] = {
        {"a.png", "ttx_dxt", "", "a.ttx"},
        {"a.png", "ttc_dxt", "", "a.ttc"},
        {"a_bump.png", "ttx_dxt", "a_normal.ttx", "a_normal.ttx"},
        {"a_gloss.png", "ttx_bu", "a_reflection.ttx", "a_reflection.ttx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.keyword);
        image_scratch_folder folder;
        WriteSource(folder.path, {c.source, 8, 8, 3});
        const tmfilename source = ToPath(folder.File(c.source));
        const std::string stem = fs::path(c.source).stem().string();
        tmtexture_convert_settings settings;
        settings.keyword = Str8(c.keyword);
        std::atomic<uint32> errors{0};
        std::atomic<uint32> successes{0};
        // One capture holds the log of both conversions; its text is not checked.
        log_capture log;
        // The bytes a conversion without a redirect writes.
        fs::create_directories(folder.File("plain"));
        // Same counters as the redirected conversion, so successes reaches 2 after both.
        ASSERT_TRUE(ConvertTexture(source, ToPath(folder.File("plain/" + stem + ".ttx")), settings, errors,
                                   successes));

        const std::string output = folder.File("out");
        // MakeNewer creates out/ itself; the listing taken afterwards includes the newer file.
        if (*c.newer) MakeNewer(output + "/" + c.newer);
        fs::create_directories(output);
        const std::vector<std::string> before = FilesBelow(output);
        fs::create_directories(folder.File("staged"));
        std::vector<std::string> asked;
        // Records every path it is asked about and sends the write to staged/ under the same file
        // name.
        const tmtexture_write_redirect redirect = [&](const tmfilename& path) {
            asked.push_back(Str(path));
            return ToPath(folder.File("staged/" + Str(path.GetFileName())));
        };
        ASSERT_TRUE(ConvertTexture(source, ToPath(output + "/" + stem + ".ttx"), settings, errors, successes,
                                   &redirect));
        EndRunOnLine();
        // Asked exactly once, with the name the rules give in out/, though nothing is written
        // there.
        EXPECT_EQ(asked, std::vector<std::string>{output + "/" + c.written});
        EXPECT_EQ(FilesBelow(output), before);
        if (*c.newer) {
            // The newer file beside the target keeps its three bytes: the conversion went ahead,
            // yet wrote only through the redirect.
            EXPECT_EQ(ReadBytes(output + "/" + c.newer), (std::vector<uint8_t>{1, 2, 3}));
        }
        EXPECT_EQ(FilesBelow(folder.File("staged")), std::vector<std::string>{c.written});
        EXPECT_EQ(ReadBytes(folder.File("staged/") + c.written),
                  ReadBytes(folder.File("plain/") + c.written));
        EXPECT_EQ(errors.load(), 0u);
        EXPECT_EQ(successes.load(), 2u);

        // An empty tmfilename is the redirect's refusal.
        const tmtexture_write_redirect refuse = [](const tmfilename&) { return tmfilename(); };
        log_capture refused;
        EXPECT_FALSE(ConvertTexture(source, ToPath(output + "/" + stem + ".ttx"), settings, errors, successes,
                                    &refuse));
        EndRunOnLine();
        // The counter stood at 0 before, so the refused write adds exactly one error.
        EXPECT_EQ(errors.load(), 1u);
        EXPECT_NE(refused.Text().find("ERROR:  (unable to write texture '" + output + "/" + c.written + "'"),
                  std::string::npos)
            << refused.Text();
        // A refused write leaves out/ as it was.
        EXPECT_EQ(FilesBelow(output), before);
    }
}

TEST(FitTextureSize, SizesFollowTheSettings) {
    struct Case {
        uint32_t width;
        uint32_t height;
        settings_change change;
        uint32_t fitted_width;  // 0: refused
        uint32_t fitted_height;
    };
    // Worked: 4096 under defaults goes to max_size 2048; 64x32 and 48x48 break the square
    // power-of-two rule; 64x32 at max_size 16 keeps its 2:1 shape as 16x8 and 64x4 at 8 becomes
    // 8x1; 64 with 4 extra halvings is 64 / 16 = 4, within max_size 32. For make_square, 40 is 8
    // from 32 and 24 from 64, so 32; 48 is 16 from both, so 64; 24 is 8 from both, so 32.
    const Case cases[] = {
        {64, 64, Defaults, 64, 64},
        {4096, 4096, Defaults, 2048, 2048},
        {64, 32, Defaults, 0, 0},
        {48, 48, Defaults, 0, 0},
        {64, 32, [](tmtexture_convert_settings& s) { s.require_square_pow2 = 0; }, 64, 32},
        {64, 32, [](tmtexture_convert_settings& s) { s.require_square_pow2 = 0, s.max_size = 16; }, 16, 8},
        {1, 1, [](tmtexture_convert_settings& s) { s.extra_halvings = 3; }, 1, 1},
        {64, 4, [](tmtexture_convert_settings& s) { s.require_square_pow2 = 0, s.max_size = 8; }, 8, 1},
        // make_square: the nearer power of two of the larger side; a tie takes the larger.
        {1500, 700, [](tmtexture_convert_settings& s) { s.require_square_pow2 = 0, s.make_square = 1; }, 1024,
         1024},
        {48, 20, [](tmtexture_convert_settings& s) { s.require_square_pow2 = 0, s.make_square = 1; }, 64, 64},
        {40, 20, [](tmtexture_convert_settings& s) { s.require_square_pow2 = 0, s.make_square = 1; }, 32, 32},
        {24, 24, [](tmtexture_convert_settings& s) { s.require_square_pow2 = 0, s.make_square = 1; }, 32, 32},
        {64, 64, [](tmtexture_convert_settings& s) { s.extra_halvings = 2, s.max_size = 8; }, 8, 8},
        {64, 64, [](tmtexture_convert_settings& s) { s.extra_halvings = 4, s.max_size = 32; }, 4, 4},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        // One channel, so any refusal message ends in "x1".
        const tmimage image = ConvertTestColumns(c.width, c.height, 1);
        tmtexture_convert_settings settings;
        c.change(settings);
        std::atomic<uint32> errors{0};
        log_capture log;
        // The path only names the source in messages; no file is read.
        const tmimage fitted = FitTextureSize(ToPath("src.png"), image, settings, errors);
        EndRunOnLine();
        if (c.fitted_width == 0) {
            EXPECT_FALSE(fitted.IsValid()) << what;
            EXPECT_EQ(errors.load(), 1u) << what;
            // Lines without a line break ("scaleto=...") run on into the next message: look for the text.
            EXPECT_NE(log.Text().find("ERROR:  (texture is not square and n-power2 'src.png' (" + what +
                                      "x1). errors=1)\n"),
                      std::string::npos)
                << what << "\n"
                << log.Text();
            continue;
        }
        EXPECT_EQ(errors.load(), 0u) << what;
        ASSERT_EQ(fitted.width, c.fitted_width) << what;
        ASSERT_EQ(fitted.height, c.fitted_height) << what;
        // Fitting that keeps the size must log no scaleto line; any change must log one.
        const bool changed = c.fitted_width != c.width || c.fitted_height != c.height;
        const std::string scaled =
            "scaleto=" + std::to_string(c.fitted_width) + "x" + std::to_string(c.fitted_height);
        EXPECT_EQ(log.Text().find(scaled) != std::string::npos, changed) << what << "\n" << log.Text();
        // One resampling of the original picture, never a chain of halvings.
        const tmimage expected =
            changed ? ResizeImage(image, c.fitted_width, c.fitted_height, kTmResizeLanczos) : image;
        // Comparing every pixel byte against one Lanczos resize of the source catches a result
        // made of repeated halvings.
        EXPECT_EQ(PixelBytes(fitted), PixelBytes(expected)) << what;
    }
}

// The export's listing of the fixture folder: "*.tif", then "*.png", then "*.bmp", each sorted.
std::vector<std::string> FixtureSources() {
    const tmfilename folder = ToPath(TextureDataPath("convert_folder"));
    std::vector<std::string> names;
    // A name's place in this list is its index in ConvertFolder's results, so serial and parallel
    // runs compare entry by entry.
    for (const char16_t* pattern : {u"*.tif", u"*.png", u"*.bmp"}) {
        for (const tmfilename& name : tmsysfile::ListFiles(folder, pattern))
            names.emplace_back(name.ToUtf8().View());
    }
    return names;
}

// Totals of a folder conversion and the return value of each source, by index.
struct folder_run {
    uint32_t errors = 0;
    uint32_t successes = 0;
    std::vector<bool> results;
};

folder_run ConvertFolder(const std::vector<std::string>& names, const std::string& output, uint32_t threads,
                         const char* keyword = "ttx_dxt") {
    tmtexture_convert_settings settings;
    settings.keyword = Str8(keyword);
    std::atomic<uint32> errors{0};
    std::atomic<uint32> successes{0};
    // char rather than bool: std::vector<bool> packs its elements into shared words, so threads
    // storing neighbouring results would write the same word; one char each keeps the writes
    // apart.
    std::vector<char> results(names.size(), 0);
    // Counters and settings are shared by every call; a call writes only its own results entry.
    const auto convert = [&](uint64_t i) {
        const std::string source = TextureDataPath("convert_folder/" + names[i]);
        // The target is named after the source's stem; the rules may still write another name,
        // such as a normal map's, in that folder.
        const std::string target = output + "/" + fs::path(names[i]).stem().string() + ".ttx";
        results[i] = ConvertTexture(ToPath(source), ToPath(target), settings, errors, successes) ? 1 : 0;
    };
    if (threads == 1) {
        for (uint64_t i = 0; i < names.size(); ++i) convert(i);
    } else {
        // A single thread keeps to the calling thread; any other count hands the indices to the
        // parallel helper.
        tmsysthread_parallel_for::DoWork(names.size(), threads, convert);
    }
    // Copied into bools so runs compare with ==.
    return {errors.load(), successes.load(), std::vector<bool>(results.begin(), results.end())};
}

TEST(ConvertFolderThreads, EightThreadsWriteTheBytesOfASerialRun) {
    const std::vector<std::string> names = FixtureSources();
    // 16 fixtures: 11 written, 2 failing and 3 skipped add up to it.
    ASSERT_EQ(names.size(), 16u);
    image_scratch_folder folder;
    const std::string serial = folder.File("serial");
    const std::string parallel = folder.File("parallel");
    fs::create_directories(serial);
    fs::create_directories(parallel);
    log_capture log;
    const folder_run one = ConvertFolder(names, serial, 1);
    // One capture holds the log of both runs; it is not checked here.
    const folder_run eight = ConvertFolder(names, parallel, 8);
    // broken.png and odd.bmp fail; the two companions and the preview are skipped.
    EXPECT_EQ(one.errors, 2u);
    EXPECT_EQ(one.successes, 11u);
    EXPECT_EQ(eight.errors, one.errors);
    EXPECT_EQ(eight.successes, one.successes);
    EXPECT_EQ(eight.results, one.results);
    const std::vector<std::string> written = FilesBelow(serial);
    EXPECT_EQ(written,
              (std::vector<std::string>{"deep.ttx", "grass.ttx", "leaf.ttx", "mask.ttx",
                                        "metal_reflection.ttx", "road_decal_alpha.ttx", "roof_specular.ttx",
                                        "sky.ttx", "stone_normal.ttx", "tile_normal.ttx", "wall_color.ttx"}));
    ASSERT_EQ(FilesBelow(parallel), written);
    // Byte equality per file: running on eight threads must not change any output.
    for (const std::string& name : written)
        EXPECT_EQ(ReadBytes(parallel + "/" + name), ReadBytes(serial + "/" + name)) << name;
}

// The ETC2 and basis encoders, and the containers, give every thread's conversion the bytes of a lone one.
TEST(ConvertFolderThreads, EveryEncoderWritesTheBytesOfASerialRun) {
    const std::vector<std::string> names = FixtureSources();
    // Under "ttc_etc2" most files end in ".ttc" while normal and reflection maps still write
    // ".ttx", so names differ from the other keywords but the count stays 11.
    for (const char* keyword : {"ttx_etc2", "ttx_bu", "ttc_etc2"}) {
        image_scratch_folder folder;
        const std::string serial = folder.File("serial");
        const std::string parallel = folder.File("parallel");
        fs::create_directories(serial);
        fs::create_directories(parallel);
        log_capture log;
        const folder_run one = ConvertFolder(names, serial, 1, keyword);
        const folder_run eight = ConvertFolder(names, parallel, 8, keyword);
        // Errors are not fixed per keyword, only required to match between the two runs.
        EXPECT_EQ(one.successes, 11u) << keyword;
        EXPECT_EQ(eight.errors, one.errors) << keyword;
        EXPECT_EQ(eight.successes, one.successes) << keyword;
        EXPECT_EQ(eight.results, one.results) << keyword;
        const std::vector<std::string> written = FilesBelow(serial);
        EXPECT_EQ(written.size(), 11u) << keyword;
        ASSERT_EQ(FilesBelow(parallel), written) << keyword;
        for (const std::string& name : written)
            EXPECT_EQ(ReadBytes(parallel + "/" + name), ReadBytes(serial + "/" + name))
                << keyword << " " << name;
    }
}

// x_bump.png and x_normal.png both write x_normal.ttx: converted at once, one whole file remains, the one
// either conversion writes alone.
TEST(ConvertFolderThreads, TwoSourcesOfOneTargetLeaveOneWholeFile) {
    image_scratch_folder folder;
    const std::string sources = folder.File("src");
    WriteSource(sources, {"x_bump.png", 64, 64, 1});
    WriteSource(sources, {"x_normal.png", 64, 64, 3});
    const tmtexture_convert_settings settings;
    const std::string names[] = {"x_bump", "x_normal"};
    std::vector<uint8_t> alone[2];
    log_capture log;
    for (int k = 0; k < 2; ++k) {
        const std::string output = folder.File("alone_" + names[k]);
        fs::create_directories(output);
        std::atomic<uint32> errors{0};
        std::atomic<uint32> successes{0};
        ASSERT_TRUE(ConvertTexture(ToPath(sources + "/" + names[k] + ".png"),
                                   ToPath(output + "/" + names[k] + ".ttx"), settings, errors, successes));
        // Either source writes x_normal.ttx, whatever its own target name says.
        alone[k] = ReadBytes(output + "/x_normal.ttx");
        ASSERT_FALSE(alone[k].empty());
    }
    // The two files must differ, else the check below could not tell whose file survived.
    ASSERT_NE(alone[0], alone[1]);
    // Four rounds, each in a fresh folder, give the two threads several chances to interleave.
    for (int round = 0; round < 4; ++round) {
        const std::string output = folder.File("both_" + std::to_string(round));
        fs::create_directories(output);
        std::atomic<uint32> errors{0};
        std::atomic<uint32> successes{0};
        tmsysthread_parallel_for::DoWork(2, 2, [&](uint64_t k) {
            ConvertTexture(ToPath(sources + "/" + names[k] + ".png"),
                           ToPath(output + "/" + names[k] + ".ttx"), settings, errors, successes);
        });
        EXPECT_EQ(FilesBelow(output), std::vector<std::string>{"x_normal.ttx"});
        const std::vector<uint8_t> result = ReadBytes(output + "/x_normal.ttx");
        // A mix of both files or a cut-off one matches neither.
        EXPECT_TRUE(result == alone[0] || result == alone[1]) << "round " << round;
    }
}

}  // namespace

namespace {

// The settings the export fills for its platforms: desktop BC levels up to 2048 texels a side, mobile and
// ios basis files up to 1024; the same with limits of 64 and 32, so that images beyond a platform's limit
// stay quick to encode; desktop without mip levels.
enum class platform { kDesktop, kMobile, kDesktop64, kMobile32, kDesktopNoMips };

tmtexture_convert_settings PlatformSettings(platform p) {
    tmtexture_convert_settings settings;  // the desktop platform's
    // Mobile platforms take the basis keyword and a 1024 limit; kMobile32 then has its limit
    // lowered to 32 below.
    if (p == platform::kMobile || p == platform::kMobile32) {
        settings.keyword = Str8("ttx_bu");
        settings.max_size = 1024;
    }
    if (p == platform::kDesktop64) settings.max_size = 64;
    if (p == platform::kMobile32) settings.max_size = 32;
    if (p == platform::kDesktopNoMips) settings.mipmaps = 0;
    return settings;
}

// The source converted into out/ under the platform's settings; the file written (ConvertedTexturePath).
std::string ConvertSource(const image_scratch_folder& folder, const source_file& file, platform p) {
    // Writes the source, converts it into out/ and returns the name ConvertedTexturePath gives,
    // which is empty for a source the rules skip.
    WriteSource(folder.path, file);
    const tmfilename source = ToPath(folder.File(file.name));
    const tmfilename target = ToPath(folder.File("out/" + fs::path(file.name).stem().string() + ".ttx"));
    fs::create_directories(folder.File("out"));
    const tmtexture_convert_settings settings = PlatformSettings(p);
    std::atomic<uint32> errors{0};
    std::atomic<uint32> successes{0};
    // EXPECT rather than ASSERT, so the name is still returned when the conversion fails.
    EXPECT_TRUE(ConvertTexture(source, target, settings, errors, successes));
    EndRunOnLine();
    return Str(ConvertedTexturePath(source, target, settings));
}

}  // namespace

// Every kind of texture a platform writes (opaque, white-alpha and alpha colour, gray, gray and alpha,
// normal and reflection maps; small, 256 grainy texels, beyond the limit; with and without mips) is one
// the platform's settings write, as its head and the image's header tell; another platform's settings take
// it only where they write the same file (normal and reflection maps within both limits).
TEST(TextureFileWrittenBy, EachPlatformsTexturesAreItsOwnAndOthersOnlyWhereWrittenAlike) {
    struct Case {
        const char* what;
        source_file source;
        platform writer;
        uint32_t type;  // of the texture written
        int32_t side;
        platform other;
        bool other_too;  // the other platform's settings take it as theirs
    };
    // Sides are the source's unless a limit cuts them: 128 becomes 64 at kDesktop64 and 32 at
    // kMobile32. A bump map of 32 lies within both limits, so the other platform accepts it; one
    // of 64 goes past the mobile limit, so it does not.
    const Case cases[] = {
        {"desktop opaque RGB",
         {"apron.png", 16, 16, 3},
         platform::kDesktop,
         kTmTextureTypeRgbDxt1,
         16,
         platform::kMobile,
         false},
        {"desktop opaque grainy RGB, 256",
         {"apron.png", 256, 256, 3, picture::kGrainy},
         platform::kDesktop,
         kTmTextureTypeRgbDxt1,
         256,
         platform::kMobile,
         false},
        {"desktop RGBA with white alpha",
         {"apron.png", 16, 16, 4, picture::kOpaque},
         platform::kDesktop,
         kTmTextureTypeRgbDxt1,
         16,
         platform::kMobile,
         false},
        {"desktop RGBA",
         {"fence.png", 16, 16, 4},
         platform::kDesktop,
         kTmTextureTypeRgbaDxt5,
         16,
         platform::kMobile,
         false},
        {"desktop gray",
         {"mask.png", 16, 16, 1},
         platform::kDesktop,
         kTmTextureTypeRRgtc1,
         16,
         platform::kMobile,
         false},
        {"desktop gray and alpha",
         {"mask.png", 16, 16, 2},
         platform::kDesktop,
         kTmTextureTypeRgbaDxt5,
         16,
         platform::kMobile,
         false},
        {"desktop TIFF",
         {"apron.tif", 16, 16, 3},
         platform::kDesktop,
         kTmTextureTypeRgbDxt1,
         16,
         platform::kMobile,
         false},
        {"desktop bump map",
         {"ramp_bump.png", 16, 16, 1},
         platform::kDesktop,
         kTmTextureTypeRgRgtc2,
         16,
         platform::kMobile,
         true},
        {"desktop normal map",
         {"ramp_normal.png", 16, 16, 3},
         platform::kDesktop,
         kTmTextureTypeRgRgtc2,
         16,
         platform::kMobile,
         true},
        {"desktop gloss map",
         {"glass_gloss.png", 16, 16, 3},
         platform::kDesktop,
         kTmTextureTypeR,
         16,
         platform::kMobile,
         true},
        {"mobile opaque RGB",
         {"apron.png", 16, 16, 3},
         platform::kMobile,
         kTmTextureTypeBasisu,
         16,
         platform::kDesktop,
         false},
        {"mobile opaque grainy RGB, 256",
         {"apron.png", 256, 256, 3, picture::kGrainy},
         platform::kMobile,
         kTmTextureTypeBasisu,
         256,
         platform::kDesktop,
         false},
        {"mobile grainy RGBA with white alpha, 256",
         {"apron.png", 256, 256, 4, picture::kGrainy},
         platform::kMobile,
         kTmTextureTypeBasisu,
         256,
         platform::kDesktop,
         false},
        {"mobile RGBA",
         {"fence.png", 16, 16, 4},
         platform::kMobile,
         kTmTextureTypeBasisu,
         16,
         platform::kDesktop,
         false},
        {"mobile gray",
         {"mask.png", 16, 16, 1},
         platform::kMobile,
         kTmTextureTypeBasisu,
         16,
         platform::kDesktop,
         false},
        {"mobile bump map",
         {"ramp_bump.png", 16, 16, 1},
         platform::kMobile,
         kTmTextureTypeRgRgtc2,
         16,
         platform::kDesktop,
         true},
        {"mobile gloss map",
         {"glass_gloss.png", 16, 16, 3},
         platform::kMobile,
         kTmTextureTypeR,
         16,
         platform::kDesktop,
         true},
        {"desktop beyond its limit",
         {"apron.png", 128, 128, 3},
         platform::kDesktop64,
         kTmTextureTypeRgbDxt1,
         64,
         platform::kMobile32,
         false},
        {"mobile beyond its limit",
         {"apron.png", 128, 128, 3},
         platform::kMobile32,
         kTmTextureTypeBasisu,
         32,
         platform::kDesktop64,
         false},
        {"desktop bump map beyond the mobile limit",
         {"ramp_bump.png", 64, 64, 1},
         platform::kDesktop64,
         kTmTextureTypeRgRgtc2,
         64,
         platform::kMobile32,
         false},
        {"mobile bump map of an image desktop writes larger",
         {"ramp_bump.png", 128, 128, 1},
         platform::kMobile32,
         kTmTextureTypeRgRgtc2,
         32,
         platform::kDesktop64,
         false},
        {"mobile gloss map of an image desktop writes larger",
         {"glass_gloss.png", 64, 64, 3},
         platform::kMobile32,
         kTmTextureTypeR,
         32,
         platform::kDesktop64,
         false},
        {"bump map within both limits",
         {"ramp_bump.png", 32, 32, 1},
         platform::kMobile32,
         kTmTextureTypeRgRgtc2,
         32,
         platform::kDesktop64,
         true},
        {"desktop without mips",
         {"apron.png", 16, 16, 3},
         platform::kDesktopNoMips,
         kTmTextureTypeRgbDxt1,
         16,
         platform::kDesktop,
         false},
        {"desktop with mips, asked without",
         {"apron.png", 16, 16, 3},
         platform::kDesktop,
         kTmTextureTypeRgbDxt1,
         16,
         platform::kDesktopNoMips,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image_scratch_folder folder;
        const std::string written = ConvertSource(folder, c.source, c.writer);
        tmtexturevalue head;
        // Only the file's head is read, enough for its type and size.
        EXPECT_TRUE(LoadTtxFileHead(ToPath(written), head));
        EXPECT_EQ(head.type, c.type);
        EXPECT_EQ(head.width, c.side);
        EXPECT_EQ(head.height, c.side);
        const tmfilename source = ToPath(folder.File(c.source.name));
        log_capture log;
        // The writer's own settings accept every file they wrote.
        EXPECT_TRUE(TextureFileWrittenBy(source, ToPath(written), PlatformSettings(c.writer)));
        EXPECT_EQ(TextureFileWrittenBy(source, ToPath(written), PlatformSettings(c.other)), c.other_too);
        // Neither check logs anything, even when the answer is no.
        EXPECT_TRUE(log.Messages().empty());
    }
}

// A texture that its image no longer makes, or that is no texture, is not the platform's; nor is one whose
// image is gone or cannot be read.
TEST(TextureFileWrittenBy, TexturesTheImageDoesNotMakeAreNotThePlatforms) {
    struct Case {
        const char* what;
        source_file image_now;             // written over the image after the conversion ("": removed)
        std::vector<uint8_t> texture_now;  // written over the texture after the conversion (empty: kept)
    };
    // 24 is not a power of two, so the defaults now refuse the image; sides of 32 or 8 would make
    // a texture of another size. An empty name removes the image.
    const Case cases[] = {
        {"the image is larger now", {"apron.png", 32, 32, 3}, {}},
        {"the image is smaller now", {"apron.png", 8, 8, 3}, {}},
        {"the image is now refused for its size", {"apron.png", 24, 24, 3}, {}},
        {"the image is now broken", {"apron.png", 16, 16, 3, picture::kBroken}, {}},
        {"the image is gone", {"", 0, 0, 0}, {}},
        {"the texture is no texture", {"apron.png", 16, 16, 3}, {'n', 'o', 't', ' ', 't', 't', 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image_scratch_folder folder;
        const std::string written = ConvertSource(folder, {"apron.png", 16, 16, 3}, platform::kDesktop);
        const tmfilename source = ToPath(folder.File("apron.png"));
        // The check passes before any change, so the no that follows comes from the change alone.
        ASSERT_TRUE(TextureFileWrittenBy(source, ToPath(written), PlatformSettings(platform::kDesktop)));
        if (c.image_now.name.empty()) {
            fs::remove(folder.File("apron.png"));
        } else {
            WriteSource(folder.path, c.image_now);
        }
        // The texture is overwritten with seven bytes of text, which are no texture.
        if (!c.texture_now.empty()) WriteBytes(written, c.texture_now);
        log_capture log;
        EXPECT_FALSE(TextureFileWrittenBy(source, ToPath(written), PlatformSettings(platform::kDesktop)));
        EXPECT_TRUE(log.Messages().empty());
    }
}

// What a conversion finds of the file it writes: nothing for a source the rules skip, a texture to write
// when it is missing or not newer than its image, one to keep when it is newer and the platform's (a "ttc"
// container by its age alone), one to write again when it is newer but another platform's.
TEST(TextureFreshness, AgeAndThePlatformDecide) {
    // Ages are taken against the image's write time.
    enum class age { kMissing, kOlder, kEqual, kNewer };
    struct Case {
        const char* what;
        const char* image;
        platform writer;
        age texture_age;
        const char* written;  // "": the file ConvertedTexturePath names under the asked settings
        tmtexture_freshness freshness;
    };
    const Case cases[] = {
        {"an alpha companion", "apron_alpha.png", platform::kMobile32, age::kNewer, "",
         tmtexture_freshness::kNothing},
        {"missing", "apron.png", platform::kMobile32, age::kMissing, "", tmtexture_freshness::kStale},
        {"older than its image", "apron.png", platform::kMobile32, age::kOlder, "",
         tmtexture_freshness::kStale},
        {"as old as its image", "apron.png", platform::kMobile32, age::kEqual, "",
         tmtexture_freshness::kStale},
        {"newer and the platform's", "apron.png", platform::kMobile32, age::kNewer, "",
         tmtexture_freshness::kCurrent},
        {"a derived map, newer and the platform's", "ramp_bump.png", platform::kMobile32, age::kNewer, "",
         tmtexture_freshness::kCurrent},
        {"newer but the other platform's", "apron.png", platform::kDesktop, age::kNewer, "",
         tmtexture_freshness::kForeign},
        {"a derived map, older and the other platform's", "ramp_bump.png", platform::kDesktop64, age::kOlder,
         "", tmtexture_freshness::kStale},
        {"a newer container", "apron.png", platform::kMobile32, age::kNewer, "apron.ttc",
         tmtexture_freshness::kCurrent},
    };
    // The asked settings are always kMobile32's; the writer varies, so some files come from other
    // platforms' settings.
    const tmtexture_convert_settings asked = PlatformSettings(platform::kMobile32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image_scratch_folder folder;
        const source_file file{c.image, 64, 64, 3};
        std::string written = ConvertSource(folder, file, c.writer);
        const tmfilename source = ToPath(folder.File(c.image));
        const tmfilename target = ToPath(folder.File("out/" + fs::path(c.image).stem().string() + ".ttx"));
        // A named file is replaced by three bytes under that name; only its age can then decide.
        if (*c.written != 0) {
            written = folder.File("out/") + c.written;
            WriteBytes(written, {1, 2, 3});
        } else {
            // Otherwise the file written must be the one ConvertedTexturePath names under the
            // asked settings, empty for the companion.
            ASSERT_EQ(Str(ConvertedTexturePath(source, target, asked)), written);
        }
        // Read after the conversion, so the older, equal and newer times below are 5 seconds from
        // the image's own.
        const auto image_time = fs::last_write_time(folder.File(c.image));
        if (c.texture_age == age::kMissing) fs::remove(written);
        if (c.texture_age == age::kOlder) fs::last_write_time(written, image_time - std::chrono::seconds(5));
        if (c.texture_age == age::kEqual) fs::last_write_time(written, image_time);
        // The companion leaves no file, so there is no time to set for it.
        if (c.texture_age == age::kNewer && !written.empty())
            fs::last_write_time(written, image_time + std::chrono::seconds(5));
        // Freshness comes from the asked settings alone, whichever platform wrote the file.
        EXPECT_EQ(TextureFreshness(source, ToPath(written), asked), c.freshness);
    }
}

}  // namespace tmtexture_convert_test
