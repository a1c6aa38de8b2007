// Basis textures: ".basis" files and "type_basisu" ".ttx" records loaded as block-compressed levels, and
// what damaged or mismatched basis data gives.
#include "texture/tmtexture_basis.h"
#include "foundation/tmmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fuzz/texture_basis_checksums.h"
#include "tests/foundation/log_capture.h"
#include "tests/texture/image_test_util.h"
#include "tests/texture/texture_test_util.h"
#include "texture/tmimage_bc.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_codecs.h"
#include "texture/tmtexture_file.h"

namespace tmtexture_basis_test {

namespace {

// One basis file in the test data and what it holds: its size, its level count, whether it has
// alpha, and whether it is UASTC (true) or ETC1S (false). The tests use these to choose the
// expected block type and the PSNR floor.
struct basis_fixture {
    const char* name;
    int32_t width, height, levels;
    bool alpha, uastc;
};

// Covers ETC1S and UASTC, with and without alpha, and with and without mips, plus one size, 30x18,
// whose sides are neither multiples of 4 nor powers of two.
constexpr basis_fixture kBasisFixtures[] = {
    {"etc1s_rgb_mips.basis", 64, 64, 7, false, false}, {"etc1s_rgba_mips.basis", 32, 32, 6, true, false},
    {"uastc_rgb_mips.basis", 32, 32, 6, false, true},  {"uastc_rgba.basis", 32, 32, 1, true, true},
    {"etc1s_30x18.basis", 30, 18, 1, false, false},
};

// Every level of the file as RGBA texels, through the transcoder's uncompressed target.
std::vector<std::vector<uint8_t>> RgbaLevels(const std::vector<uint8_t>& file) {
    // Stays empty when the file does not open. A level that fails to describe or transcode ends
    // the loop, so the result can hold fewer than info.levels entries; ExpectLevelsShowTheFile
    // catches that by asserting the count.
    std::vector<std::vector<uint8_t>> levels;
    tmcodecs_basis_transcoder* t = nullptr;
    tmcodecs_basis_info info{};
    if (tmcodecs_basis_open(file.data(), file.size(), &t, &info) != TMCODECS_OK) return levels;
    if (tmcodecs_basis_start(t) == TMCODECS_OK) {
        for (uint32_t i = 0; i < info.levels; ++i) {
            tmcodecs_basis_level desc{};
            // The describe call gives the byte size of this level in the RGBA32 target, and the
            // buffer is sized from it before transcoding.
            if (tmcodecs_basis_describe_level(t, i, TMCODECS_TARGET_RGBA32, &desc) != TMCODECS_OK) break;
            std::vector<uint8_t> texels(desc.bytes);
            if (tmcodecs_basis_transcode_level(t, i, TMCODECS_TARGET_RGBA32, texels.data(), texels.size()) !=
                TMCODECS_OK)
                break;
            levels.push_back(std::move(texels));
        }
    }
    // Reached also when start fails; only a failed open returns before it, with no transcoder to
    // close.
    tmcodecs_basis_close(t);
    return levels;
}

// PSNR of the colour channels of two RGBA texel lists.
double ColourPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    size_t n = 0;
    // Bytes at index 3 mod 4 are alpha and are skipped, so n counts only R, G and B samples: two
    // 2-texel lists give n = 6.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3) continue;
        const double e = double(a[i]) - double(b[i]);
        sum += e * e;
        ++n;
    }
    // Lists of different sizes, or with no colour samples, give 0, which fails any positive floor.
    // The loop first runs over the shorter list, and only then is this checked.
    if (a.size() != b.size() || n == 0) return 0;
    // Identical colours give 99 instead of an infinite value. Otherwise the result is
    // 10·log10(255²·n/sum): a mean squared error of 1 gives about 48.1 dB.
    return sum == 0 ? 99.0 : 10.0 * TmLog10(255.0 * 255.0 * double(n) / sum);
}

// The colours of one level of BC1 (type 10) or BC3 (type 12) blocks.
std::vector<uint8_t> DecodeColours(const tmbytes& data, uint64_t offset, int32_t width, int32_t height,
                                   uint32_t type) {
    // bytes is the size of one level of this type at this size, and it bounds the range handed to
    // the block decoder.
    const uint64_t bytes = TextureLevelBytes(width, height, type);
    std::vector<uint8_t> texels(uint64_t(width) * height * 4);
    // A level reaching past the texture's data gives an empty list, which ColourPsnr turns into 0.
    if (offset + bytes > data.Size()) return {};
    // Any type other than kTmTextureTypeRgbDxt1 is decoded as BC3.
    const bool ok =
        type == kTmTextureTypeRgbDxt1
            ? DecodeBC1Blocks(data.data + offset, bytes, width, height, texels.data(), texels.size())
            : DecodeBC3Blocks(data.data + offset, bytes, width, height, texels.data(), texels.size());
    return ok ? texels : std::vector<uint8_t>{};
}

// Every level of a BC1 or BC3 texture, at its place in the data, shows the colours of the file's level.
void ExpectLevelsShowTheFile(const tmtexturevalue& texture, const std::vector<uint8_t>& file, int32_t levels,
                             double min_psnr, const std::string& what) {
    // The reference texels come from the transcoder's RGBA32 output of the file itself, not from
    // the texture under test.
    const std::vector<std::vector<uint8_t>> rgba = RgbaLevels(file);
    ASSERT_EQ(static_cast<int32_t>(rgba.size()), levels) << what;
    // Levels sit one after another from offset 0. Each next level halves width and height but
    // never goes below 1: a 64x64 file with 7 levels walks 64, 32, 16, 8, 4, 2, 1.
    uint64_t offset = 0;
    int32_t w = texture.width, h = texture.height;
    for (int32_t i = 0; i < levels; ++i) {
        EXPECT_GE(ColourPsnr(DecodeColours(texture.data, offset, w, h, texture.type), rgba[i]), min_psnr)
            << what << " level " << i;
        offset += TextureLevelBytes(w, h, texture.type);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

// For each fixture, LoadBasisFile must load without a log line and give DXT5 when the file has
// alpha or DXT1 when it has none. It must keep the file's size and level count and hold exactly
// the bytes of those levels. Each level is then checked against the transcoder's own RGBA output.
TEST(BasisFile, FixturesLoadAsBC1OrBC3LevelsOfTheirSize) {
    for (const basis_fixture& f : kBasisFixtures) {
        SCOPED_TRACE(f.name);
        log_capture log;
        tmtexturevalue texture;
        const tmfilename path = ToPath(TextureDataPath(f.name));
        ASSERT_TRUE(LoadBasisFile(path, texture));
        EXPECT_TRUE(log.Messages().empty());
        // Through LoadBasisFile, UASTC files also give BC1 or BC3; the type_basisu record path
        // below gives BC7 for them instead.
        const uint32_t type = f.alpha ? kTmTextureTypeRgbaDxt5 : kTmTextureTypeRgbDxt1;
        EXPECT_EQ(texture.type, type);
        EXPECT_EQ(Str(Path(texture.type_name.View())),
                  f.alpha ? "type_rgba_s3tc_dxt5" : "type_rgb_s3tc_dxt1");
        EXPECT_EQ(texture.target, kTmTextureTarget2d);
        EXPECT_EQ(texture.width, f.width);
        EXPECT_EQ(texture.height, f.height);
        EXPECT_EQ(texture.depth, 1);
        EXPECT_EQ(texture.nummipmap, f.levels);
        EXPECT_EQ(texture.data.Size(), TextureLevelsBytes(f.width, f.height, type, f.levels));
        EXPECT_TRUE(texture.path.Equals(path));
        // UASTC files get a lower floor (33) than ETC1S files (40).
        ExpectLevelsShowTheFile(texture, ReadBytes(TextureDataPath(f.name)), f.levels, f.uastc ? 33 : 40,
                                f.name);
    }
}

TEST(BasisFile, LoadTextureFindsAndSharesBasisFiles) {
    image_scratch_folder folder;
    // The fixture is copied under a new name so that LoadTexture has to find it by the stem
    // "ground".
    WriteBytes(folder.File("ground.basis"), ReadBytes(TextureDataPath("etc1s_rgba_mips.basis")));
    const tmtexture_handle first =
        LoadTexture(ToPath(folder.File("ground")), nullptr, 0, 1, 1.0f, false, true);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first.GetType(), kTmTextureTypeRgbaDxt5);
    EXPECT_EQ(first.GetMipCount(), 6);
    // The stored path is the file that was found, with its extension, not the stem that was passed
    // in.
    EXPECT_EQ(Str(first->path), folder.File("ground.basis"));
    const tmtexture_handle again =
        LoadTexture(ToPath(folder.File("ground")), nullptr, 0, 1, 1.0f, false, true);
    // The second load of the same stem returns the cached texture rather than reading the file
    // again into a new entry.
    EXPECT_TRUE(again == first);
}

// The basis fuzz targets write valid checksums into every input, as the one build of the codecs checks them:
// the repair gives each real file (written by the basisu tool) its own checksums back, byte for byte, and a
// file whose data or header was changed opens once repaired.
TEST(BasisFile, FuzzInputsGetTheChecksumsRealFilesCarry) {
    for (const basis_fixture& f : kBasisFixtures) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> file = ReadBytes(TextureDataPath(f.name));
        ASSERT_GT(file.size(), 14u);
        // An unchanged real file must come back identical.
        EXPECT_EQ(basis_fuzz::WithValidChecksums(file.data(), file.size()), file);
    }
    std::vector<uint8_t> changed = ReadBytes(TextureDataPath("etc1s_rgb_mips.basis"));
    changed[changed.size() - 1] ^= 0x10;  // in the last level's data
    changed[32] ^= 0x01;                  // in the header: its first user data word
    tmcodecs_basis_transcoder* t = nullptr;
    tmcodecs_basis_info info{};
    // Unrepaired, the changed bytes make open refuse the header.
    EXPECT_EQ(tmcodecs_basis_open(changed.data(), changed.size(), &t, &info), TMCODECS_INVALID_HEADER);
    const std::vector<uint8_t> repaired = basis_fuzz::WithValidChecksums(changed.data(), changed.size());
    EXPECT_NE(repaired, changed);
    const tmcodecs_status opened = tmcodecs_basis_open(repaired.data(), repaired.size(), &t, &info);
    // The repaired file only has to get past the header check; a later stage may still fail, so
    // close is called only on TMCODECS_OK.
    EXPECT_NE(opened, TMCODECS_INVALID_HEADER);
    if (opened == TMCODECS_OK) tmcodecs_basis_close(t);
    // Bytes too short for the fields, or whose sizes lie outside them, are handed on as they are.
    const std::vector<uint8_t> short_bytes(10, 0x42);
    EXPECT_EQ(basis_fuzz::WithValidChecksums(short_bytes.data(), short_bytes.size()), short_bytes);
}

// A data size that reaches past the file is refused before any checksum is computed over it, also where
// the header's checksum is valid and header size plus data size wrap around in 32 bits.
TEST(BasisFile, DataSizePastTheFileIsRefused) {
    const std::vector<uint8_t> file = ReadBytes(TextureDataPath("etc1s_rgb_mips.basis"));
    // The header size is read from bytes 4 and 5, little-endian.
    const uint32_t header = file[4] | (file[5] << 8);
    // Three data sizes: the largest 32-bit value; 2^32 minus the header size, so header plus data
    // size wraps to exactly 0 in 32 bits; and one byte more than the file holds after the header.
    const uint32_t kSizes[] = {0xFFFFFFFFu, 0xFFFFFFFFu - header + 1,
                               static_cast<uint32_t>(file.size()) - header + 1};
    for (const uint32_t data_size : kSizes) {
        SCOPED_TRACE(data_size);
        std::vector<uint8_t> changed = file;
        // The data size is written little-endian into bytes 8 to 11.
        for (int i = 0; i < 4; ++i) changed[8 + i] = static_cast<uint8_t>(data_size >> (8 * i));
        // Checksums are rewritten after the size is changed, so only the size check is left to
        // refuse the file.
        changed = basis_fuzz::WithValidChecksums(changed.data(), changed.size());
        tmcodecs_basis_transcoder* t = nullptr;
        tmcodecs_basis_info info{};
        EXPECT_EQ(tmcodecs_basis_open(changed.data(), changed.size(), &t, &info), TMCODECS_INVALID_HEADER);
        // On refusal no transcoder is handed back.
        EXPECT_EQ(t, nullptr);
    }
}

// Each case must make LoadBasisFile return false, log exactly one line with the path put in, and
// leave the data empty. Missing and empty files log "unable to load"; damaged data, a damaged
// header byte and text that is not basis log "invalid header".
TEST(BasisFile, UnreadableAndDamagedFilesLogTheirReason) {
    image_scratch_folder folder;
    std::vector<uint8_t> flipped = ReadBytes(TextureDataPath("etc1s_rgb_mips.basis"));
    flipped[flipped.size() / 2] ^= 0x10;  // caught by the data checksum
    std::vector<uint8_t> header_flipped = ReadBytes(TextureDataPath("etc1s_rgb_mips.basis"));
    // Byte 10 lies in bytes 8 to 11, which the test above fills with the data size.
    header_flipped[10] ^= 0x01;
    WriteBytes(folder.File("flipped.basis"), flipped);
    WriteBytes(folder.File("header.basis"), header_flipped);
    WriteBytes(folder.File("empty.basis"), {});
    WriteBytes(folder.File("text.basis"), {'n', 'o', 't', ' ', 'b', 'a', 's', 'i', 's'});
    struct Case {
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"missing.basis", "(unable to load bu file '%s')"},
        {"empty.basis", "(unable to load bu file '%s')"},
        {"flipped.basis", "(invalid header for bu file '%s')"},
        {"header.basis", "(invalid header for bu file '%s')"},
        {"text.basis", "(invalid header for bu file '%s')"},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmtexturevalue texture;
        const std::string path = folder.File(c.file);
        EXPECT_FALSE(LoadBasisFile(ToPath(path), texture)) << c.file;
        std::string line = c.line;
        // The case's %s is replaced by the full path in the scratch folder.
        line.replace(line.find("%s"), 2, path);
        // The two spaces after "ERROR:" are part of the logged line.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  " + line}) << c.file;
        EXPECT_TRUE(texture.data.IsEmpty()) << c.file;
    }
}

// A "type_basisu" record whose data is the basis file.
tmtexturevalue BasisRecord(const std::vector<uint8_t>& file, int32_t width, int32_t height,
                           int32_t nummipmap) {
    tmtexturevalue record = TtxRecord("type_basisu", width, height, nummipmap, 0);
    // The data is the whole basis file, unchanged; the size fields come from the caller, so a test
    // can make them disagree with the file.
    record.data = Bytes8(file);
    return record;
}

// A type_basisu record written with the lzham form must load without log lines as BC7 for UASTC,
// and as DXT5 or DXT1 for ETC1S depending on alpha, with the record's size and level count.
TEST(BasisTtx, RecordsLoadAsTheFilesFormat) {
    scratch_folder scratch;
    for (const basis_fixture& f : kBasisFixtures) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> file = ReadBytes(TextureDataPath(f.name));
        tmtexturevalue record = BasisRecord(file, f.width, f.height, f.levels);
        const tmfilename path = scratch.File(std::string(f.name) + ".ttx");
        ASSERT_TRUE(WriteTtx(path, record, ttx_form::kLzham));
        log_capture log;
        tmtexturevalue texture;
        ASSERT_TRUE(LoadTtxFile(path, nullptr, texture));
        EXPECT_TRUE(log.Messages().empty());
        const uint32_t type = f.uastc ? (f.alpha ? kTmTextureTypeRgbaBc7 : kTmTextureTypeRgbBc7)
                                      : (f.alpha ? kTmTextureTypeRgbaDxt5 : kTmTextureTypeRgbDxt1);
        EXPECT_EQ(texture.type, type);
        EXPECT_EQ(texture.width, f.width);
        EXPECT_EQ(texture.height, f.height);
        EXPECT_EQ(texture.nummipmap, f.levels);
        // Sized for the whole chain whatever the file holds; levels the file lacks stay zero.
        ASSERT_EQ(texture.data.Size(), TextureDataBytes(f.width, f.height, type, true));
        // held is the size of the levels the file has. For uastc_rgba.basis (one 32x32 level),
        // every byte after level 0 in the full chain must be zero.
        const uint64_t held = TextureLevelsBytes(f.width, f.height, type, f.levels);
        EXPECT_EQ(std::count(texture.data.begin() + held, texture.data.end(), 0),
                  static_cast<std::ptrdiff_t>(texture.data.Size() - held));
        if (f.uastc) {
            // BC7 level 0 against the file's own texels.
            std::vector<uint8_t> texels(uint64_t(f.width) * f.height * 4);
            // Only level 0 of the BC7 output is checked, with a floor of 45, above the 40 used for
            // the BC1 and BC3 levels.
            ASSERT_EQ(tmcodecs_bc7_decode(texture.data.data, TextureLevelBytes(f.width, f.height, type),
                                          f.width, f.height, texels.data(), texels.size()),
                      TMCODECS_OK);
            EXPECT_GE(ColourPsnr(texels, RgbaLevels(file)[0]), 45.0);
        } else {
            ExpectLevelsShowTheFile(texture, file, f.levels, 40, f.name);
        }
    }
}

TEST(BasisTtx, ImageOfAnotherSizeThanTheRecordFails) {
    // A 256x256 basis image in a record that says 512x512.
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i / 4) % 251);
    tmcodecs_bytes encoded{};
    ASSERT_EQ(tmcodecs_basis_encode(texels.data(), texels.size(), 256, 256, 0, 0, &encoded, nullptr),
              TMCODECS_OK);
    const std::vector<uint8_t> file(encoded.data, encoded.data + encoded.size);
    // The encoded bytes are copied into file before they are freed.
    tmcodecs_bytes_free(&encoded);

    scratch_folder scratch;
    // The record says 512x512 with 10 levels, while the data holds a 256x256 image.
    tmtexturevalue record = BasisRecord(file, 512, 512, 10);
    const tmfilename path = scratch.File("big.ttx");
    ASSERT_TRUE(WriteTtx(path, record, ttx_form::kBinary));
    log_capture log;
    tmtexturevalue texture;
    EXPECT_FALSE(LoadTtxFile(path, nullptr, texture));
    // A single error line names both sizes and the ttx path.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "ERROR:  (wrong decoded image size:  expected=512x512  actual=256x256  file='" + Str(path) +
                  "')"});
}

TEST(BasisTtx, DamagedBasisDataFailsWithTheDecodeLine) {
    scratch_folder scratch;
    std::vector<uint8_t> file = ReadBytes(TextureDataPath("etc1s_30x18.basis"));
    // A bit is flipped three bytes from the end, in the image data, so the load fails at decoding
    // with one line naming the ttx path.
    file[file.size() - 3] ^= 0x40;
    tmtexturevalue record = BasisRecord(file, 30, 18, 1);
    const tmfilename path = scratch.File("damaged.ttx");
    ASSERT_TRUE(WriteTtx(path, record, ttx_form::kBinary));
    log_capture log;
    tmtexturevalue texture;
    EXPECT_FALSE(LoadTtxFile(path, nullptr, texture));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (failed to decode bu image data for '" + Str(path) + "')"});
}

// TranscodeBasisData is given kTmTextureTypeBasisu and must replace type, width and height with
// the file's values. The output must be sized for the full mip chain of the result.
TEST(BasisTranscode, TypesFollowTheFilesFormatAndAlpha) {
    for (const basis_fixture& f : kBasisFixtures) {
        SCOPED_TRACE(f.name);
        const tmbytes source = Bytes8(ReadBytes(TextureDataPath(f.name)));
        // The output starts with 3 bytes, so the size check shows the output is replaced and not
        // appended to.
        tmbytes output = Bytes8({1, 2, 3});
        uint32 width = 0, height = 0, type = kTmTextureTypeBasisu;
        ASSERT_TRUE(TranscodeBasisData(Str8("name"), source, output, width, height, type));
        // 10 and 12 are the BC1 and BC3 types named in DecodeColours's comment.
        EXPECT_EQ(type, f.uastc ? (f.alpha ? 24u : 23u) : (f.alpha ? 12u : 10u));
        EXPECT_EQ(width, static_cast<uint32>(f.width));
        EXPECT_EQ(height, static_cast<uint32>(f.height));
        EXPECT_EQ(output.Size(), TextureDataBytes(f.width, f.height, type, true));
    }
    log_capture log;
    tmbytes output;
    uint32 width = 0, height = 0, type = 0;
    // Four bytes cannot be opened: the call returns false and logs nothing, unlike LoadBasisFile,
    // which logs a line for each failure.
    EXPECT_FALSE(TranscodeBasisData(Str8("name"), Bytes8({1, 2, 3, 4}), output, width, height, type));
    EXPECT_TRUE(log.Messages().empty());  // a file that cannot be opened fails quietly
}

}  // namespace

}  // namespace tmtexture_basis_test
