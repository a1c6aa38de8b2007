// The ETC2 and basis encodings and the "ttc" outputs of the level encoder: ETC2 levels decoded by etcpak's
// decoder, basis files read back by the transcoder and checked by the basisu tool, containers holding what
// their ".ttx" twins hold.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tmmath.h"
#include "tests/foundation/log_capture.h"
#include "tests/texture/convert_test_util.h"
#include "tests/texture/image_test_util.h"
#include "texture/tmimage_resize.h"
#include "texture/tmtexture_codecs.h"
#include "texture/tmtexture_encode.h"
#include "texture/tmtexture_ttc.h"

namespace {

namespace fs = std::filesystem;

// PSNR of the first `channels` channels of RGBA texels against an 8-bit image of 3 or 4 channels.
double PsnrAgainst(const std::vector<uint8_t>& rgba, const tmimage& image, uint32_t channels) {
    // The texel count is taken in 64 bits so the product and the later `texels * 4` and `texels *
    // channels` cannot overflow 32 bits. A size mismatch returns 0, which fails every PSNR
    // threshold used below.
    const uint64_t texels = uint64_t{image.width} * image.height;
    if (rgba.size() != texels * 4) return 0;
    double sum = 0;
    for (uint64_t i = 0; i < texels; ++i)
        for (uint32_t k = 0; k < channels; ++k) {
            // `rgba` always has a stride of 4, while the image uses its own `components` stride.
            // Only the first `channels` of each are compared, so an alpha channel the image lacks
            // is ignored.
            const double e = double(rgba[i * 4 + k]) - double(image.pixels[i * image.components + k]);
            sum += e * e;
        }
    // A perfect match returns 99 dB, not infinity. Otherwise PSNR = 10·log10(255²·N/sum). For
    // example, a mean squared error of 1 over N samples gives 10·log10(65025) ≈ 48.1 dB.
    return sum == 0 ? 99.0 : 10.0 * TmLog10(255.0 * 255.0 * double(texels * channels) / sum);
}

// Smooth ramps of every channel over `span` texels, what ETC2 blocks (one or two base colours each) can
// hold: a mistake in the channel order or the block placement shows as a large error.
tmimage SmoothPicture(uint32_t width, uint32_t height, uint32_t channels, double span = 64) {
    tmimage image = tmimage::InitSized(width, height, channels, 8, Name16("smooth"));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // u and v clamp at 1 past `span`. With the default span of 64 on a 16x8 image, u only
            // runs from 0 to 15/64, so neighbouring texels differ by a few steps.
            const double u = std::min(x / span, 1.0), v = std::min(y / span, 1.0);
            // Each formula stays inside 0..255. R runs 40..220, G runs 200..50, B runs 60..160 and
            // A runs 255..55. A 3-channel image simply drops the alpha ramp.
            const double values[4] = {40 + 180 * u, 200 - 150 * v, 60 + 100 * u * v, 255 - 200 * u};
            for (uint32_t k = 0; k < channels; ++k)
                image.pixels[(uint64_t{y} * width + x) * channels + k] = static_cast<uint8_t>(values[k]);
        }
    return image;
}

// The block size comes from tmcodecs_etc2_size with the alpha flag as 0 or 1. The output is always
// 4 bytes per texel, whatever the channel count.
std::vector<uint8_t> DecodeEtc2(const uint8_t* blocks, uint32_t width, uint32_t height, bool alpha) {
    const uint64_t size = tmcodecs_etc2_size(width, height, alpha ? 1 : 0);
    std::vector<uint8_t> rgba(uint64_t{width} * height * 4);
    // EXPECT rather than ASSERT: on a decode failure the buffer stays zero-filled and is still
    // returned, so the PSNR check that follows fails too.
    EXPECT_EQ(tmcodecs_etc2_decode(blocks, size, width, height, alpha ? 1 : 0, rgba.data(), rgba.size()),
              TMCODECS_OK);
    return rgba;
}

TEST(Etc2Encoding, LevelsDecodeToTheirTexelsAndKeepWhatWasThere) {
    struct Case {
        uint32_t channels;
        uint32_t width, height;
        int32_t type;
    };
    // Besides whole 4x4 blocks, 6x5 and 13x2 leave partial edge blocks and 1x1 is smaller than one
    // block. Both ETC2 types are covered.
    const Case cases[] = {{3, 16, 8, kTmTextureTypeRgbEtc2},
                          {4, 16, 8, kTmTextureTypeRgbaEtc2},
                          {3, 6, 5, kTmTextureTypeRgbEtc2},
                          {4, 1, 1, kTmTextureTypeRgbaEtc2},
                          {4, 13, 2, kTmTextureTypeRgbaEtc2}};
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.channels) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        const tmimage level = SmoothPicture(c.width, c.height, c.channels);
        // The 0xee byte already in the output shows that the encoder appends after existing bytes
        // rather than overwriting them.
        tmbytes output = Bytes8({0xee});
        ASSERT_EQ(EncodeLevelEtc2(level, c.channels, output), c.type) << what;
        // The output grows by exactly the ETC2 block size for the level. For 16x8 without alpha
        // that is 8 blocks.
        ASSERT_EQ(output.Size(), 1 + tmcodecs_etc2_size(c.width, c.height, c.channels == 4)) << what;
        EXPECT_EQ(output[0], 0xee) << what;
        const std::vector<uint8_t> rgba = DecodeEtc2(output.data + 1, c.width, c.height, c.channels == 4);
        // Decoding skips the sentinel byte. The smooth ramps must come back at 32 dB or better
        // over the image's own channels.
        EXPECT_GE(PsnrAgainst(rgba, level, c.channels), 32.0) << what;
    }
}

TEST(Etc2Encoding, LevelsItCannotReadAppendNothing) {
    struct Case {
        const char* what;
        tmimage level;
        uint32_t channels;
        int32_t code;
    };
    // One or two channels give the channel-count code. A count that differs from the level's, a
    // 16-bit level or an empty level give the invalid code.
    const Case cases[] = {
        {"one channel", ConvertTestPicture(4, 4, 1), 1, kTmEncodeLevelChannels},
        {"two channels", ConvertTestPicture(4, 4, 2), 2, kTmEncodeLevelChannels},
        {"count differs from the level's", ConvertTestPicture(4, 4, 3), 4, kTmEncodeLevelInvalid},
        {"16-bit level", tmimage::InitSized(4, 4, 3, 16, Name16("deep")), 3, kTmEncodeLevelInvalid},
        {"empty level", tmimage(), 3, kTmEncodeLevelInvalid},
    };
    for (const Case& c : cases) {
        // The output is prefilled so that any partial write on failure would show in the
        // comparison below.
        tmbytes output = Bytes8({1, 2, 3});
        EXPECT_EQ(EncodeLevelEtc2(c.level, c.channels, output), c.code) << c.what;
        EXPECT_EQ(ToVector(output), (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
}

// An RGBA 1024x1024 image in mode 6: every level down to 1x1 is held, two fewer are counted.
TEST(TextureLevels, RgbaMipChainOf1024InEtc2CountsNineOfElevenLevels) {
    image_scratch_folder folder;
    // A span of 1024 makes the ramps stretch over the whole image, so even the small resampled
    // levels stay smooth.
    const tmimage image = SmoothPicture(1024, 1024, 4, 1024);
    std::atomic<uint32> errors{0};
    const std::string target = folder.File("rgba.ttx");
    // log_capture collects what is logged during its scope, so an empty capture means the encode
    // logged nothing.
    log_capture log;
    ASSERT_TRUE(EncodeTextureLevels(image, ToPath(target), kTmTextureModeEtc2, true, true, errors));
    EXPECT_EQ(errors.load(), 0u);
    EXPECT_TRUE(log.Messages().empty());
    tmtexturevalue texture;
    ASSERT_TRUE(ReadConvertedTtx(target, texture));
    EXPECT_EQ(texture.type, kTmTextureTypeRgbaEtc2);
    EXPECT_EQ(texture.nummipmap, 9);
    // TextureLevelsBytes with 11 levels means the data holds every level from 1024 down to 1, even
    // though only 9 are counted.
    ASSERT_EQ(texture.data.Size(), TextureLevelsBytes(1024, 1024, kTmTextureTypeRgbaEtc2, 11));
    // Each level holds the encoding of the image resampled to its size; the large ones are checked for
    // quality (the few texels of the smallest levels span the whole image).
    const tmimage_resampler resampler(image);
    uint64_t offset = 0;
    // The side halves 1024, 512, …, 1, and halving 1 gives 0, which ends the loop after the
    // eleventh level.
    for (uint32_t side = 1024; side >= 1; side /= 2) {
        // Each smaller level is resampled from the full image with Lanczos, not from the previous
        // level, matching what the encoder is expected to do.
        const tmimage level = side == 1024 ? image : resampler.Resize(side, side, kTmResizeLanczos);
        tmbytes expected;
        // Re-encoding the same level must give byte-identical output, so the comparison depends on
        // the ETC2 encoder being deterministic.
        ASSERT_EQ(EncodeLevelEtc2(level, 4, expected), kTmTextureTypeRgbaEtc2);
        // The bounds are checked before std::equal reads from the texture data.
        ASSERT_LE(offset + expected.Size(), texture.data.Size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), texture.data.begin() + offset))
            << "level " << side;
        if (side >= 16) {
            EXPECT_GE(PsnrAgainst(DecodeEtc2(texture.data.data + offset, side, side, true), level, 4), 35.0)
                << "level " << side;
        }
        // Levels are packed back to back with no padding, so the next level starts right after
        // this one's bytes.
        offset += expected.Size();
    }
}

// Modes 9 and 10 write the levels of modes 1 and 6 into a "ttc" beside the target instead of a ".ttx".
TEST(TextureLevels, TtcModesHoldTheLevelsOfTheirTtxModes) {
    struct Case {
        uint32_t ttc_mode, ttx_mode, channels, format;
        bool mips, compressed;
    };
    // The cases cover both ttc modes with 3 and 4 channels, with and without mips, and with the
    // compressed flag on and off.
    const Case cases[] = {
        {kTmTextureModeTtcBC, kTmTextureModeBC, 3, kTmTtcFormatBC, true, true},
        {kTmTextureModeTtcBC, kTmTextureModeBC, 4, kTmTtcFormatBC, false, false},
        {kTmTextureModeTtcEtc2, kTmTextureModeEtc2, 3, kTmTtcFormatEtc2, true, false},
        {kTmTextureModeTtcEtc2, kTmTextureModeEtc2, 4, kTmTtcFormatEtc2, true, true},
    };
    for (const Case& c : cases) {
        const std::string what =
            "mode " + std::to_string(c.ttc_mode) + " channels " + std::to_string(c.channels);
        image_scratch_folder folder;
        const tmimage image = ConvertTestPicture(64, 32, c.channels, c.ttc_mode);
        std::atomic<uint32> errors{0};
        ASSERT_TRUE(EncodeTextureLevels(image, ToPath(folder.File("t.ttx")), c.ttc_mode, c.mips, c.compressed,
                                        errors))
            << what;
        // Although the target names a .ttx, a ttc mode must leave no .ttx behind.
        EXPECT_FALSE(fs::exists(folder.File("t.ttx"))) << what;
        // The twin is always written uncompressed so that its raw level bytes can be compared with
        // the ttc payload.
        ASSERT_TRUE(
            EncodeTextureLevels(image, ToPath(folder.File("twin.ttx")), c.ttx_mode, c.mips, false, errors))
            << what;
        tmtexturevalue twin;
        ASSERT_TRUE(ReadConvertedTtx(folder.File("twin.ttx"), twin)) << what;

        const std::vector<uint8_t> file = ReadBytes(folder.File("t.ttc"));
        ASSERT_GT(file.size(), 256u) << what;
        tmttc_header header;
        tmbytes payload;
        ASSERT_TRUE(ReadTtcFile(ToPath(folder.File("t.ttc")), header, payload)) << what;
        EXPECT_EQ(header.width, 64u) << what;
        EXPECT_EQ(header.height, 32u) << what;
        // 64x32 with mips gives 7 levels: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1.
        EXPECT_EQ(header.levels, c.mips ? 7u : 1u) << what;
        EXPECT_EQ(header.format, c.format) << what;
        EXPECT_EQ(header.reserved, 0u) << what;
        // The stored size differs from the raw size exactly when compression was requested.
        EXPECT_EQ(header.stored_size != header.raw_size, c.compressed) << what;
        // The payload as returned by ReadTtcFile must equal the twin's level bytes.
        EXPECT_EQ(ToVector(payload), ToVector(twin.data)) << what;
        // One counter is shared by both encodes in a case, so it stays 0 only if neither failed.
        EXPECT_EQ(errors.load(), 0u) << what;
    }
}

TEST(TextureLevels, Etc2ModesStoreOtherChannelCountsRawInATtx) {
    // Both the ETC2 mode and its ttc variant are run with one and two channels, which ETC2 cannot
    // hold.
    for (const uint32_t mode : {kTmTextureModeEtc2, kTmTextureModeTtcEtc2}) {
        for (const uint32_t channels : {1u, 2u}) {
            const std::string what = "mode " + std::to_string(mode) + " channels " + std::to_string(channels);
            image_scratch_folder folder;
            std::atomic<uint32> errors{0};
            log_capture log;
            ASSERT_TRUE(EncodeTextureLevels(ConvertTestPicture(16, 16, channels),
                                            ToPath(folder.File("t.ttx")), mode, true, true, errors))
                << what;
            // The log is searched as text, not per message, because the adjustment line may follow
            // an unfinished line in the same message.
            EXPECT_NE(log.Text().find("  etc2 texture adjustment: " + std::to_string(channels) +
                                      " component input image is using uncompressed format\n"),
                      std::string::npos)
                << what;
            // Even the ttc mode writes a raw .ttx for these channel counts and no .ttc.
            EXPECT_FALSE(fs::exists(folder.File("t.ttc"))) << what;
            tmtexturevalue texture;
            ASSERT_TRUE(ReadConvertedTtx(folder.File("t.ttx"), texture)) << what;
            EXPECT_EQ(texture.type, channels == 1 ? kTmTextureTypeR : kTmTextureTypeRg) << what;
            // 16x16 with mips gives 5 levels: 16, 8, 4, 2 and 1.
            EXPECT_EQ(texture.nummipmap, 5) << what;
        }
    }
}

// --- basis ---

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    // std::system returns a wait status. A command that did not exit normally, for example one
    // killed by a signal, maps to -1 so it never reads as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BasisTool() {
    return std::string(TM_SOURCE_DIR) + "/scripts/basisu";
}

bool HaveBasisTool() {
    // The static local runs the version probe only once per process. The notice is still printed
    // on every call while the tool is missing.
    static const bool have = RunCommand(BasisTool() + " -version >/dev/null 2>&1") == 0;
    if (!have)
        std::printf("basisu tool missing (scripts/install-deps installs it): files not checked by it\n");
    return have;
}

// The basisu tool validates the file and unpacks its images.
void ExpectBasisToolAccepts(const std::vector<uint8_t>& file, const std::string& folder,
                            const std::string& what) {
    // Without the tool the external checks are skipped and the test does not fail.
    if (!HaveBasisTool()) return;
    const std::string path = folder + "/check.basis";
    WriteBytes(path, file);
    EXPECT_EQ(RunCommand(BasisTool() + " -validate -file '" + path + "' >/dev/null 2>&1"), 0) << what;
    EXPECT_EQ(
        RunCommand("cd '" + folder + "' && " + BasisTool() + " -unpack -file '" + path + "' >/dev/null 2>&1"),
        0)
        << what;
}

tmcodecs_basis_info BasisInfo(const std::vector<uint8_t>& file) {
    // The info is zero-initialised, so if opening fails every field reads 0 and the callers'
    // checks fail as well.
    tmcodecs_basis_info info{};
    tmcodecs_basis_transcoder* t = nullptr;
    EXPECT_EQ(tmcodecs_basis_open(file.data(), file.size(), &t, &info), TMCODECS_OK);
    tmcodecs_basis_close(t);
    return info;
}

TEST(TextureLevels, BasisModesWriteOneBasisFileAsTheData) {
    struct Case {
        uint32_t mode;
        uint32_t channels;
        bool mips;
        int32_t nummipmap;
        uint32_t loaded_type;  // the type the ".ttx" loads as
    };
    // ETC1S data loads as DXT1 without alpha (1 or 3 channels) or DXT5 with alpha. UASTC loads as
    // the BC7 type with or without alpha.
    const Case cases[] = {
        {kTmTextureModeBasisEtc1s, 3, true, 7, kTmTextureTypeRgbDxt1},
        {kTmTextureModeBasisEtc1s, 4, false, 1, kTmTextureTypeRgbaDxt5},
        {kTmTextureModeBasisEtc1s, 1, true, 7, kTmTextureTypeRgbDxt1},
        {kTmTextureModeBasisUastc, 3, false, 1, kTmTextureTypeRgbBc7},
        {kTmTextureModeBasisUastc, 2, true, 7, kTmTextureTypeRgbaBc7},
    };
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + " channels " +
                                 std::to_string(c.channels) + (c.mips ? " mips" : "");
        image_scratch_folder folder;
        std::atomic<uint32> errors{0};
        log_capture log;
        ASSERT_TRUE(EncodeTextureLevels(ConvertTestPicture(64, 32, c.channels), ToPath(folder.File("t.ttx")),
                                        c.mode, c.mips, true, errors))
            << what;
        EXPECT_TRUE(log.Messages().empty()) << what;

        // The record as stored: type 22, its data the basis file.
        tmtexturevalue record;
        // tm2file loads the record exactly as stored. ReadConvertedTtx is used further down to see
        // the type the file loads as.
        tm2file reader;
        ASSERT_TRUE(reader.LoadFile(ToPath(folder.File("t.ttx")), TmObjectRef(record))) << what;
        EXPECT_EQ(std::string(record.type_name.View()), "type_basisu") << what;
        EXPECT_EQ(record.width, 64) << what;
        EXPECT_EQ(record.height, 32) << what;
        EXPECT_EQ(record.nummipmap, c.nummipmap) << what;
        const std::vector<uint8_t> file = ToVector(record.data);
        const tmcodecs_basis_info info = BasisInfo(file);
        EXPECT_EQ(info.width, 64u) << what;
        EXPECT_EQ(info.height, 32u) << what;
        // 64x32 with mips again gives 7 levels inside the basis file.
        EXPECT_EQ(info.levels, c.mips ? 7u : 1u) << what;
        EXPECT_EQ(info.uastc, c.mode == kTmTextureModeBasisUastc ? 1u : 0u) << what;
        // Only even channel counts (2 and 4) carry alpha, per the RGBA layout checked in
        // ChannelLayoutsBecomeRgba.
        EXPECT_EQ(info.has_alpha, c.channels % 2 == 0 ? 1u : 0u) << what;
        ExpectBasisToolAccepts(file, folder.path, what);

        tmtexturevalue texture;
        ASSERT_TRUE(ReadConvertedTtx(folder.File("t.ttx"), texture)) << what;
        EXPECT_EQ(texture.type, c.loaded_type) << what;
        EXPECT_EQ(texture.nummipmap, c.nummipmap) << what;
    }
}

TEST(TextureLevels, TtcBasisModeStoresTheFileUncompressed) {
    // Both values of the compressed flag must give the same stored layout.
    for (const bool compressed : {true, false}) {
        image_scratch_folder folder;
        std::atomic<uint32> errors{0};
        ASSERT_TRUE(EncodeTextureLevels(ConvertTestPicture(32, 32, 4), ToPath(folder.File("t.ttx")),
                                        kTmTextureModeTtcBasis, true, compressed, errors));
        EXPECT_FALSE(fs::exists(folder.File("t.ttx")));
        tmttc_header header;
        tmbytes payload;
        ASSERT_TRUE(ReadTtcFile(ToPath(folder.File("t.ttc")), header, payload));
        EXPECT_EQ(header.format, kTmTtcFormatBasis);
        // The basis payload is stored with its stored size equal to its raw size even when
        // compression was requested.
        EXPECT_EQ(header.stored_size, header.raw_size);
        EXPECT_EQ(header.width, 32u);
        // 32x32 with mips gives 6 levels: 32, 16, 8, 4, 2 and 1.
        EXPECT_EQ(header.levels, 6u);
        const std::vector<uint8_t> file = ToVector(payload);
        // Each BasisInfo call opens and closes its own transcoder on the same bytes.
        EXPECT_EQ(BasisInfo(file).levels, 6u);
        EXPECT_EQ(BasisInfo(file).has_alpha, 1u);
        ExpectBasisToolAccepts(file, folder.path, compressed ? "compressed" : "plain");
    }
}

// Images of 1 to 4 channels enter the basis encoder as RGBA: gray spread over the colours, alpha from the
// second or fourth channel, else opaque.
TEST(BasisEncoding, ChannelLayoutsBecomeRgba) {
    for (uint32_t channels = 1; channels <= 4; ++channels) {
        const tmimage image = ConvertTestColumns(32, 32, channels);
        // The sentinel 9 shows that EncodeBasisFile appends rather than overwriting.
        tmbytes output = Bytes8({9});
        ASSERT_TRUE(EncodeBasisFile(image, false, true, output)) << channels;
        EXPECT_EQ(output[0], 9);
        // The basis file is everything after the sentinel byte.
        const std::vector<uint8_t> file(output.data + 1, output.data + output.Size());
        tmcodecs_basis_transcoder* t = nullptr;
        tmcodecs_basis_info info{};
        ASSERT_EQ(tmcodecs_basis_open(file.data(), file.size(), &t, &info), TMCODECS_OK);
        // tmcodecs_basis_start is called before any level is transcoded.
        ASSERT_EQ(tmcodecs_basis_start(t), TMCODECS_OK);
        // RGBA32 output takes 4 bytes per texel for the 32x32 level 0.
        std::vector<uint8_t> rgba(32 * 32 * 4);
        ASSERT_EQ(tmcodecs_basis_transcode_level(t, 0, TMCODECS_TARGET_RGBA32, rgba.data(), rgba.size()),
                  TMCODECS_OK);
        tmcodecs_basis_close(t);
        // The RGBA the encoder was meant to see.
        tmimage expected = tmimage::InitSized(32, 32, 4, 8, Name16("rgba"));
        // This builds the expected expansion. For example, a 2-channel texel (100, 30) becomes
        // (100, 100, 100, 30), and a 3-channel texel gets alpha 255.
        for (uint32_t i = 0; i < 32 * 32; ++i) {
            const uint8_t* p = image.pixels.data + i * channels;
            uint8_t* q = expected.pixels.data + i * 4;
            q[0] = p[0];
            q[1] = channels >= 3 ? p[1] : p[0];
            q[2] = channels >= 3 ? p[2] : p[0];
            q[3] = channels == 2 ? p[1] : channels == 4 ? p[3] : 255;
        }
        // The comparison covers all four channels, so a wrong alpha source or a missing opaque
        // fill would show as a large error.
        EXPECT_GE(PsnrAgainst(rgba, expected, 4), 38.0) << channels;
        EXPECT_EQ(info.has_alpha, channels % 2 == 0 ? 1u : 0u) << channels;
    }
    log_capture log;
    tmbytes output;
    // A width of 16385 and an empty image are both rejected.
    EXPECT_FALSE(EncodeBasisFile(tmimage::InitSized(16385, 1, 1, 8, Name16("wide")), false, false, output));
    EXPECT_FALSE(EncodeBasisFile(tmimage(), false, false, output));
    // No bytes are appended on failure.
    EXPECT_TRUE(output.IsEmpty());
    // Each failed call logs the same error line once, with two spaces after the prefix.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"ERROR:  unable to init basis compressor",
                                                        "ERROR:  unable to init basis compressor"}));
}

}  // namespace
