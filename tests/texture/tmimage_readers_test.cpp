// Image files: the fixtures against ImageMagick's own decode, the choice of reader, row order, and every
// refusal with its line.
#include "texture/tmimage_readers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "foundation/tmsysfile.h"
#include "tests/foundation/log_capture.h"
#include "tests/texture/image_test_util.h"
#include "texture/tmimage.h"

namespace tmimage_readers_test {

namespace {

// The first lines of the log that are not the reader's library reports (which vary with the library).
std::vector<std::string> ErrorLines(const log_capture& log) {
    std::vector<std::string> errors;
    for (const std::string& m : log.Messages()) {
        // A match at position 0 means the message starts with the error prefix. Library reports
        // such as the PNG warning checked below carry no prefix, so they are left out and tests do
        // not depend on library wording.
        if (m.rfind("ERROR:  ", 0) == 0) errors.push_back(m);
    }
    return errors;
}

// --- BMP files built byte by byte ---

void PutLe16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    // Writes v as two little-endian bytes at at and at + 1. The caller must have sized out to hold
    // them.
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    // Writes the low 32 bits of v little-endian, least significant byte first, at at..at + 3.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Describes the BMP header to write. The defaults give a plain 24-bit BITMAPINFOHEADER file:
// 40-byte header, compression 0, uncompressed BGR rows.
struct bmp_layout {
    int32_t width = 0;
    int32_t height = 0;  // negative: rows stored top row first
    uint32_t bit_count = 24;
    // Written as-is into the compression field. The tests use 0 (none), 1 (RLE), 3 (bit fields)
    // and 5 (PNG inside).
    uint32_t compression = 0;
    // 12 is the OS/2 core header, 40 the info header, and 56, 108 and 124 the longer Windows
    // forms. Pixel data starts at 14 + header_size.
    uint32_t header_size = 40;
};

// A BMP of the layout whose stored rows come from picture (RGB or RGBA texels, top row first); rows are
// padded to 4 bytes and written bottom-up for positive heights.
std::vector<uint8_t> MakeBmp(const bmp_layout& layout, const std::vector<uint8_t>& picture) {
    const uint32_t channels = layout.bit_count / 8;
    const uint32_t width = layout.width > 0 ? static_cast<uint32_t>(layout.width) : 0;
    // The negation goes through int64_t so that INT32_MIN gives 2147483648 instead of overflowing.
    const uint32_t rows = layout.height < 0 ? static_cast<uint32_t>(-int64_t{layout.height})
                                            : static_cast<uint32_t>(layout.height);
    // Each stored row is padded up to a multiple of 32 bits. For example, width 3 at 24 bits gives
    // (72 + 31) / 32 * 4 = 12 bytes, of which 9 hold texels.
    const uint32_t stored_row = (layout.bit_count * width + 31) / 32 * 4;
    const uint32_t offset = 14 + layout.header_size;
    // Room for the 40-byte header's fields even when the header claims to be shorter.
    std::vector<uint8_t> file(
        std::max<uint64_t>(54, offset + uint64_t{stored_row} * (picture.empty() ? 0 : rows)), 0);
    file[0] = 'B';
    file[1] = 'M';
    // The file-size field holds the real buffer size.
    PutLe32(file, 2, static_cast<uint32_t>(file.size()));
    PutLe32(file, 10, offset);
    PutLe32(file, 14, layout.header_size);
    PutLe32(file, 18, static_cast<uint32_t>(layout.width));
    // Negative heights are stored as their two's-complement bit pattern, as BMP expects for
    // top-down files.
    PutLe32(file, 22, static_cast<uint32_t>(layout.height));
    PutLe16(file, 26, 1);
    PutLe16(file, 28, layout.bit_count);
    PutLe32(file, 30, layout.compression);
    // Files made for refusal tests stop here, zero-filled past the header fields.
    if (picture.empty()) return file;
    for (uint32_t r = 0; r < rows; ++r) {
        // For positive heights the first stored row is the picture's bottom row. For example, with
        // 4 rows, stored row 0 takes source row 3.
        const uint32_t source_row = layout.height < 0 ? r : rows - 1 - r;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* texel = &picture[(uint64_t{source_row} * width + x) * channels];
            uint8_t* stored = &file[offset + uint64_t{r} * stored_row + x * channels];
            // BMP stores blue, green, red (and alpha), so the first and third channels are swapped
            // while copying.
            stored[0] = texel[2];
            stored[1] = texel[1];
            stored[2] = texel[0];
            if (channels == 4) stored[3] = texel[3];
        }
    }
    return file;
}

// Consecutive bytes differ by 7 (modulo 256), so any swapped row or channel changes the
// comparison.
std::vector<uint8_t> Ramp(size_t n, uint8_t start = 1) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(start + 7 * i);
    return bytes;
}

}  // namespace

// --- Fixtures made by tests/data/texture/make-fixtures.sh ---

TEST(ImageFixtures, ReadersMatchImageMagicksDecodeInBothRowOrders) {
    struct Case {
        const char* file;
        uint32_t width, height, components, bits;
        const char* raw;  // ImageMagick's decode, top row first
    };
    const Case cases[] = {
        {"png_palette_trns.png", 4, 8, 4, 8, "rgba8"}, {"png_gray1.png", 8, 5, 1, 8, "gray8"},
        {"png_rgb16.png", 8, 6, 3, 16, "rgb16"},       {"png_gray_alpha.png", 8, 6, 2, 8, "graya8"},
        {"png_rgba.png", 8, 6, 4, 8, "rgba8"},         {"png_interlaced.png", 11, 9, 3, 8, "rgb8"},
        {"bmp_rgb24_w3.bmp", 3, 4, 3, 8, "rgb8"},      {"bmp_rgba32.bmp", 5, 4, 4, 8, "rgba8"},
        {"tiff_rgb.tif", 9, 7, 3, 8, "rgb8"},          {"tiff_rgb16.tif", 9, 7, 3, 16, "rgb16"},
        {"tiff_tiled.tif", 40, 24, 3, 8, "rgb8"},      {"tiff_palette.tif", 9, 7, 3, 8, "rgb8"},
        {"tiff_jpeg_rgb.tif", 16, 16, 3, 8, "rgb8"},   {"tiff_jpeg_ycbcr.tif", 16, 16, 3, 8, "rgb8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = TextureDataPath(c.file);
        const std::vector<uint8_t> expected = ReadBytes(path + "." + c.raw + ".raw");
        ASSERT_FALSE(expected.empty());
        // The same file is loaded in both row orders. The bottom-first load must equal the
        // reference with its rows reversed.
        for (const bool top_first : {true, false}) {
            log_capture log;
            const tmimage image = tmimage::Load(ToPath(path), top_first);
            ASSERT_TRUE(image.IsValid()) << log.Text();
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.components, c.components);
            EXPECT_EQ(image.bits_per_component, c.bits);
            EXPECT_TRUE(image.name.EqualsString8(path));
            // FlipRows reverses whole rows of RowBytes bytes, so it also checks that rows carry no
            // padding.
            EXPECT_EQ(PixelBytes(image), top_first ? expected : FlipRows(expected, image.RowBytes()))
                << "top_first " << top_first;
            // A successful load may log library reports, but no line with the error prefix.
            EXPECT_TRUE(ErrorLines(log).empty()) << log.Text();
        }
    }
}

// The library's RGBA reader delivers colours multiplied by their (unassociated) alpha.
TEST(ImageFixtures, RgbaTiffComesPremultipliedByTheLibrarysRgbaReader) {
    // The .raw reference holds straight colours. The load must equal each colour times alpha /
    // 255, within 1 for rounding.
    const std::string path = TextureDataPath("tiff_rgba_lzw.tif");
    const std::vector<uint8_t> straight = ReadBytes(path + ".rgba8.raw");
    const tmimage image = tmimage::Load(ToPath(path), true);
    ASSERT_TRUE(image.IsValid());
    ASSERT_EQ(image.pixels.Size(), straight.size());
    for (size_t i = 0; i < straight.size(); i += 4) {
        const uint32_t a = straight[i + 3];
        for (size_t k = 0; k < 3; ++k) {
            // Example: a straight colour 200 with alpha 128 must load as about 200 * 128 / 255 ≈
            // 100.4.
            EXPECT_NEAR(image.pixels[i + k], straight[i + k] * a / 255.0, 1.0) << "texel " << i / 4;
        }
        // Alpha itself passes through unchanged.
        EXPECT_EQ(image.pixels[i + 3], a);
    }
}

TEST(ImageFixtures, RefusedBmpFormsLogTheirLine) {
    struct Case {
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"bmp_os2.bmp", "ERROR:  (os21 bmp format not supported)"},
        {"bmp_palette8.bmp", "ERROR:  (cannot load bmp with bit count 8)"},
    };
    // Each refused fixture logs exactly two lines: the BMP reader's reason, then tmimage::Load's
    // general failure line.
    for (const Case& c : cases) {
        log_capture log;
        const std::string path = TextureDataPath(c.file);
        EXPECT_FALSE(tmimage::Load(ToPath(path), true).IsValid());
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{c.line, "ERROR:  (unable to load image '" + path + "')"}));
    }
}

// --- Choice of reader ---

TEST(ImageLoad, ExtensionChoosesTheReaderIgnoringCase) {
    image_scratch_folder folder;
    const std::vector<uint8_t> png = ReadBytes(TextureDataPath("png_rgba.png"));
    const std::vector<uint8_t> bmp = ReadBytes(TextureDataPath("bmp_rgb24_w3.bmp"));
    const std::vector<uint8_t> tif = ReadBytes(TextureDataPath("tiff_rgb.tif"));
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint32_t components;  // 0: no reader
    };
    // The reader follows the extension alone, in any letter case. ".tiff", ".jpg", ".jpeg",
    // ".tga", ".gif" and ".dds" have none, so they fail even with valid bytes.
    const Case cases[] = {
        {"a.png", &png, 4}, {"b.PNG", &png, 4},  {"c.bmp", &bmp, 3}, {"d.Bmp", &bmp, 3},  {"e.tif", &tif, 3},
        {"f.TIF", &tif, 3}, {"g.tiff", &tif, 0}, {"h.jpg", &png, 0}, {"i.jpeg", &png, 0}, {"j.tga", &bmp, 0},
        {"k.gif", &png, 0}, {"l.dds", &png, 0},  {"m.bmp", &png, 0},  // a PNG under a BMP name
    };
    for (const Case& c : cases) {
        log_capture log;
        const std::string path = folder.File(c.name);
        WriteBytes(path, *c.bytes);
        const tmimage image = tmimage::Load(ToPath(path), true);
        EXPECT_EQ(image.components, c.components) << c.name;
        if (c.components == 0) {
            EXPECT_FALSE(image.IsValid());
            ASSERT_FALSE(log.Messages().empty());
            // Only the last line is checked because the reader that refused may log its own reason
            // first.
            EXPECT_EQ(log.Messages().back(), "ERROR:  (unable to load image '" + path + "')") << c.name;
        } else {
            EXPECT_TRUE(image.name.EqualsString8(path));
        }
    }
}

// A missing image is not found, an empty one is empty, and one that cannot be read says why.
TEST(ImageLoad, MissingEmptyAndUnreadableFilesSayWhich) {
    image_scratch_folder folder;
    // An existing zero-byte file is told apart from a missing one.
    WriteBytes(folder.File("empty.png"), {});
    // A directory with an image name exists but cannot be read. Its reason comes from the system
    // error text.
    std::filesystem::create_directories(folder.File("folder.png"));
    struct Case {
        const char* name;
        const char* says;
    };
    const Case kCases[] = {{"missing.png", "not found"},
                           {"empty.png", "is empty"},
                           {"missing.jpg", "not found"},
                           {"folder.png", "cannot be read: Is a directory"}};
    for (const Case& c : kCases) {
        log_capture log;
        const std::string path = folder.File(c.name);
        EXPECT_FALSE(tmimage::Load(ToPath(path), false).IsValid());
        // Each of these failures yields a single line, without the general "unable to load image"
        // line. A missing .jpg is reported as not found before any reader would be chosen.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (image '" + path + "' " + c.says + ")"});
    }
}

// An image file over the limit is refused by its size, before anything of it is read, with the reason in
// the reader's line; each reader's line gives the words ReadImageFileBytes keeps.
TEST(ImageLoad, FileOverTheLimitIsRefusedByItsSize) {
    image_scratch_folder folder;
    struct Case {
        const char* name;
        // Each reader is called directly so that its own wording around the shared reason is
        // checked.
        bool (*load)(const tmfilename&, bool, tmimage&);
        const char* line;  // "$" for the path, "%" for the reason
    };
    const Case kCases[] = {
        {"huge.png", LoadPngImage, "ERROR:  (loading png '$'= open failed: %)"},
        {"huge.bmp", LoadBmpImage, "ERROR:  (unable to open file '$': %)"},
        {"huge.tif", LoadTiffImage, "ERROR:  (loading tif '$' failed: %"},
    };
    // kTmImageMaxBytes + 1 bytes is shown rounded to one decimal as 1.0 GiB.
    const std::string reason = "it is 1.0 GiB, more than the 1 GiB an image file may hold";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        // The file is created empty and then grown, so no real gigabyte is written.
        WriteBytes(path, {});
        std::filesystem::resize_file(path, kTmImageMaxBytes + 1);  // sparse: no disk space taken
        tmbytes bytes;
        tmstring8 why;
        EXPECT_FALSE(ReadImageFileBytes(ToPath(path), bytes, why));
        EXPECT_EQ(std::string(why.View()), reason);
        // Zero capacity shows the size was refused before any buffer was reserved.
        EXPECT_EQ(bytes.Capacity(), 0u);
        // ReadImageFileBytes leaves EFBIG as the last system error so callers can tell this
        // refusal from an open failure.
        EXPECT_EQ(tmsysfile::LastError(), EFBIG);
        log_capture log;
        tmimage image;
        EXPECT_FALSE(c.load(ToPath(path), false, image));
        std::string line = c.line;
        // The path and reason are put into the template before the readers' single lines are
        // compared.
        line.replace(line.find('$'), 1, path);
        line.replace(line.find('%'), 1, reason);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{line});
    }
}

TEST(ImageLoad, PathWithoutExtensionTakesTheFirstExistingCandidate) {
    const std::vector<uint8_t> png = ReadBytes(TextureDataPath("png_rgba.png"));
    const std::vector<uint8_t> bmp = ReadBytes(TextureDataPath("bmp_rgb24_w3.bmp"));
    const std::vector<uint8_t> tif = ReadBytes(TextureDataPath("tiff_rgb16.tif"));
    struct Case {
        std::vector<std::pair<const char*, const std::vector<uint8_t>*>> files;
        uint32_t components, bits;  // 0: unable to load
    };
    const std::vector<uint8_t> nothing;
    // The candidates show the search order: .png before .tif before .bmp, and .jpg and .gif before
    // .bmp. Bit depth 16 marks the TIFF fixture.
    const Case cases[] = {
        {{{"x.bmp", &bmp}}, 3, 8},
        {{{"x.bmp", &bmp}, {"x.tif", &tif}}, 3, 16},
        {{{"x.bmp", &bmp}, {"x.tif", &tif}, {"x.png", &png}}, 4, 8},
        {{{"x.bmp", &bmp}, {"x.jpg", &png}}, 0, 0},      // ".jpg" comes first and has no reader
        {{{"x.bmp", &bmp}, {"x.gif", &png}}, 0, 0},      // so does ".gif" before ".bmp"
        {{{"x.bmp", &bmp}, {"x.png", &nothing}}, 3, 8},  // an empty candidate does not count
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps one case's candidates from leaking into the next.
        image_scratch_folder folder;
        for (const auto& [name, bytes] : c.files) WriteBytes(folder.File(name), *bytes);
        log_capture log;
        const std::string path = folder.File("x");
        const tmimage image = tmimage::Load(ToPath(path), true);
        EXPECT_EQ(image.components, c.components) << c.files.size();
        EXPECT_EQ(image.bits_per_component, c.bits);
        if (c.components) {
            EXPECT_TRUE(image.name.EqualsString8(path));
        } else {
            // When nothing loads, whether nothing exists or the first candidate has no reader,
            // exactly one line is logged.
            EXPECT_EQ(log.Messages(),
                      std::vector<std::string>{"ERROR:  (unable to load image '" + path + "')"});
        }
    }
}

TEST(ImageLoad, ReadersOfMissingFilesLogTheirOpenLine) {
    log_capture log;
    const tmfilename path = ToPath("/nonexistent/x.img");
    tmimage image;
    // The three readers are called in order BMP, PNG, TIFF, and the expected lines follow that
    // order, each in its reader's own format.
    EXPECT_FALSE(LoadBmpImage(path, true, image));
    EXPECT_FALSE(LoadPngImage(path, true, image));
    EXPECT_FALSE(LoadTiffImage(path, true, image));
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "ERROR:  (unable to open file '/nonexistent/x.img': No such file or directory)",
                  "ERROR:  (loading png '/nonexistent/x.img'= open failed: No such file or directory)",
                  "ERROR:  (loading tif '/nonexistent/x.img' failed: No such file or directory",
              }));
}

// --- BMP ---

TEST(ImageBmp, RowOrderFollowsTheHeightsSignAndTopFirst) {
    // Width 3, 24 bits: stored rows of 12 bytes, image rows of 9.
    const std::vector<uint8_t> picture = Ramp(3 * 4 * 3);
    // flipped tells whether the result is the picture reversed row by row. It depends only on
    // top_first, not on the sign of the stored height.
    struct Case {
        int32_t height;
        bool top_first;
        bool flipped;
    };
    const Case cases[] = {{4, true, false}, {4, false, true}, {-4, true, false}, {-4, false, true}};
    for (const Case& c : cases) {
        // Height 4 stores rows bottom-up and -4 stores them top-down. The reader must undo either
        // layout.
        const std::vector<uint8_t> file = MakeBmp({3, c.height, 24, 0, 40}, picture);
        // 54 header bytes plus 4 rows of 12 padded bytes.
        ASSERT_EQ(file.size(), 54u + 4 * 12);
        tmimage image;
        ASSERT_TRUE(ReadBmpImage(file, ToPath("t.bmp"), c.top_first, image));
        // Image rows drop the BMP padding: 3 texels * 3 bytes = 9, not 12.
        EXPECT_EQ(image.RowBytes(), 9u);
        EXPECT_EQ(PixelBytes(image), c.flipped ? FlipRows(picture, 9) : picture)
            << "height " << c.height << " top_first " << c.top_first;
    }
}

TEST(ImageBmp, ThirtyTwoBitsKeepAlphaWithOrWithoutBitFields) {
    const std::vector<uint8_t> picture = Ramp(2 * 2 * 4);
    // Compression 3 (bit fields) is tried with every header size. MakeBmp leaves any colour masks
    // zero-filled, and alpha must still come through as stored.
    for (const uint32_t compression : {0u, 3u}) {
        // Pixel data starts at 14 + header, so the reader must use the offset field rather than
        // assume 54.
        for (const uint32_t header : {40u, 56u, 108u, 124u}) {
            tmimage image;
            ASSERT_TRUE(ReadBmpImage(MakeBmp({2, -2, 32, compression, header}, picture), ToPath("t.bmp"),
                                     true, image));
            EXPECT_EQ(image.components, 4u);
            // Height -2 stores rows top-down, so with top_first the bytes must equal the picture
            // unchanged.
            EXPECT_EQ(PixelBytes(image), picture) << compression << " " << header;
        }
    }
}

TEST(ImageBmp, RefusalsLogTheirLineAndAllocateNothing) {
    const std::vector<uint8_t> good = MakeBmp({3, 4, 24, 0, 40}, Ramp(36));
    std::vector<uint8_t> truncated = good;
    // 54 + 24 + 11 bytes: the rows are stored bottom-up, so scanline 2 is the third stored row and
    // lacks one byte.
    truncated.resize(54 + 12 * 2 + 11);  // two whole rows and most of a third
    std::vector<uint8_t> offset_past_end = good;
    // An offset of 1000 lies past the 102-byte file, so even the first scanline cannot be read.
    PutLe32(offset_past_end, 10, 1000);
    std::vector<uint8_t> not_bm = good;
    not_bm[1] = 'A';
    std::vector<uint8_t> short_info = good;
    // 40 bytes holds the file header but not all of the 40-byte info header that follows it.
    short_info.resize(40);
    // 16000 * 16000 * 4 = 1,024,000,000 bytes passes the 1 GiB size check, but the file holds none
    // of those rows.
    std::vector<uint8_t> huge_rows = MakeBmp({16000, 16000, 32, 0, 40}, {});  // just below 1 GiB
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string line;
    };
    const Case cases[] = {
        {"empty", {}, "(not a bmp)"},
        {"one byte", {'B'}, "(not a bmp)"},
        {"not BM", not_bm, "(not a bmp)"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 16), "(not a bmp)"},
        {"info cut", short_info, "(not a bmp)"},
        {"os/2 header", MakeBmp({3, 4, 24, 0, 12}, {}), "(os21 bmp format not supported)"},
        {"short header", MakeBmp({3, 4, 24, 0, 20}, {}), "(os21 bmp format not supported)"},
        {"8 bits", MakeBmp({3, 4, 8, 0, 40}, {}), "(cannot load bmp with bit count 8)"},
        {"16 bits", MakeBmp({3, 4, 16, 3, 40}, {}), "(cannot load bmp with bit count 16)"},
        {"rle", MakeBmp({3, 4, 24, 1, 40}, {}), "(compressed bmp not supported)"},
        {"png inside", MakeBmp({3, 4, 32, 5, 40}, {}), "(compressed bmp not supported)"},
        {"width 0", MakeBmp({0, 4, 24, 0, 40}, {}), "(image 't.bmp' has an unsupported size 0x4)"},
        {"width negative", MakeBmp({-3, 4, 24, 0, 40}, {}), "(image 't.bmp' has an unsupported size -3x4)"},
        {"height 0", MakeBmp({3, 0, 24, 0, 40}, {}), "(image 't.bmp' has an unsupported size 3x0)"},
        {"height INT_MIN", MakeBmp({3, INT32_MIN, 24, 0, 40}, {}),
         "(image 't.bmp' has an unsupported size 3x-2147483648)"},
        {"too wide", MakeBmp({32769, 1, 24, 0, 40}, {}), "(image 't.bmp' has an unsupported size 32769x1)"},
        {"too tall", MakeBmp({1, -40000, 24, 0, 40}, {}), "(image 't.bmp' has an unsupported size 1x40000)"},
        {"rows missing", huge_rows, "(scanline 0: read error)"},
        {"truncated", truncated, "(scanline 2: read error)"},
        {"offset past end", offset_past_end, "(scanline 0: read error)"},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmimage image;
        EXPECT_FALSE(ReadBmpImage(c.bytes, ToPath("t.bmp"), true, image)) << c.what;
        EXPECT_FALSE(image.IsValid());
        // Every refusal leaves the pixel buffer empty, including read errors after the header was
        // accepted.
        EXPECT_TRUE(image.pixels.IsEmpty());
        // Each refusal logs exactly one line, with the error prefix.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  " + c.line}) << c.what;
    }
}

// --- PNG ---

TEST(ImagePng, RefusalsLogTheirLine) {
    const std::vector<uint8_t> good = ReadBytes(TextureDataPath("png_rgba.png"));
    ASSERT_GT(good.size(), 60u);
    std::vector<uint8_t> bad_crc = good;
    // Byte 29 is the first checksum byte of the header chunk: 8 signature bytes, 4 length bytes, 4
    // type bytes and 13 data bytes come before it.
    bad_crc[29] ^= 0xff;  // the header chunk's checksum
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string first_line;
    };
    const Case cases[] = {
        {"three bytes", {0x89, 'P', 'N'}, "(loading png 'p.png'= unable to read signature)"},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a'}, "(loading png 'p.png'= not a png type)"},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8),
         "(loading png 'p.png'= Read Error)"},
        {"cut in the data", std::vector<uint8_t>(good.begin(), good.end() - 30), "(loading png 'p.png'= "},
        {"header checksum", bad_crc, "(loading png 'p.png'= IHDR: CRC error)"},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmimage image;
        EXPECT_FALSE(ReadPngImage(c.bytes, ToPath("p.png"), true, image)) << c.what;
        EXPECT_FALSE(image.IsValid());
        const std::vector<std::string> errors = ErrorLines(log);
        ASSERT_EQ(errors.size(), 1u) << c.what << "\n" << log.Text();
        // Only the first error line is compared, as a prefix.
        EXPECT_EQ(errors[0].rfind("ERROR:  " + c.first_line, 0), 0u) << c.what << ": " << errors[0];
    }
}

// A PNG signature, a header chunk (with its checksum) and an empty data chunk.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type) {
    // Holds the 8-byte PNG signature, then the header chunk's length of 13 and its type.
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a,
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (const uint32_t v : {width, height}) {
        // Width and height are written big-endian, as PNG requires.
        for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Depth and colour type, then compression, filter and interlace all set to 0.
    file.insert(file.end(), {depth, colour_type, 0, 0, 0});
    // The chunk checksum covers the type and data, 4 + 13 = 17 bytes starting after the length
    // field at byte 12.
    const uLong crc = crc32(0, file.data() + 12, 17);
    for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    // The header is read up to the first data chunk: an empty one.
    file.insert(file.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e});
    return file;
}

TEST(ImagePng, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
    {
        // Sides beyond 32768: the library refuses the header itself, after a warning that says why.
        log_capture log;
        tmimage image;
        // Colour type 0 is grayscale, so only the width of 40000 is out of range.
        EXPECT_FALSE(ReadPngImage(PngHeaderOnly(40000, 1, 8, 0), ToPath("w.png"), true, image));
        EXPECT_EQ(ErrorLines(log),
                  std::vector<std::string>{"ERROR:  (loading png 'w.png'= Invalid IHDR data)"});
        // The library's warning carries no error prefix; it is the first logged message and
        // explains the error line.
        EXPECT_EQ(log.Messages().front(), "(loading png 'w.png'= Image width exceeds user limit in IHDR)");
    }
    // Sides within the limit but more than 1 GiB of pixels: refused before anything is allocated.
    log_capture log;
    tmimage image;
    // Colour type 6 is 8-bit RGBA: 20000 * 20000 * 4 = 1.6e9 bytes, more than 1 GiB, although each
    // side is within 32768.
    EXPECT_FALSE(ReadPngImage(PngHeaderOnly(20000, 20000, 8, 6), ToPath("w.png"), true, image));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (image 'w.png' has an unsupported size 20000x20000)"});
}

// The sides of an image from its header: every fixture the readers read has the sides they give it, also a
// TIFF whose directory lies behind the first 4 KiB (tiff_tiled.tif); an OS/2 BMP header has its sides
// elsewhere and tells none.
TEST(ImageFileSize, FixturesHaveTheSidesTheirReadersGive) {
    const char* const kFixtures[] = {
        "png_gray1.png",     "png_gray_alpha.png",  "png_interlaced.png", "png_palette_trns.png",
        "png_rgb16.png",     "png_rgba.png",        "bmp_rgb24_w3.bmp",   "bmp_rgba32.bmp",
        "tiff_jpeg_rgb.tif", "tiff_jpeg_ycbcr.tif", "tiff_palette.tif",   "tiff_rgb.tif",
        "tiff_rgb16.tif",    "tiff_rgba_lzw.tif",   "tiff_tiled.tif",
    };
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        // The full decode gives the reference sides that the header-only read must agree with.
        const tmimage image = tmimage::Load(ToPath(TextureDataPath(name)), true);
        ASSERT_TRUE(image.IsValid());
        uint32_t width = 0;
        uint32_t height = 0;
        log_capture log;
        ASSERT_TRUE(ReadImageFileSize(ToPath(TextureDataPath(name)), width, height));
        EXPECT_EQ(width, image.width);
        EXPECT_EQ(height, image.height);
        // A successful header read logs nothing.
        EXPECT_TRUE(log.Messages().empty());
    }
    // Only a file larger than 4 KiB shows that the directory past that point is found.
    EXPECT_GT(ReadBytes(TextureDataPath("tiff_tiled.tif")).size(), 4096u);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_FALSE(ReadImageFileSize(ToPath(TextureDataPath("bmp_os2.bmp")), width, height));
}

// Files whose header tells no sides, and names no reader takes, give false without a line; an extension
// in capitals is taken as the reader takes it.
TEST(ImageFileSize, FilesThatTellNoSidesGiveFalseWithoutALine) {
    const std::vector<uint8_t> png = ReadBytes(TextureDataPath("png_rgba.png"));
    const std::vector<uint8_t> bmp = ReadBytes(TextureDataPath("bmp_rgb24_w3.bmp"));
    const std::vector<uint8_t> tiff = ReadBytes(TextureDataPath("tiff_rgb.tif"));
    std::vector<uint8_t> png_zero_width = png;
    // Bytes 16..19 are the header chunk's width field.
    std::fill(png_zero_width.begin() + 16, png_zero_width.begin() + 20, 0);
    std::vector<uint8_t> bmp_zero_height = bmp;
    // Byte 22 is where the BMP info header keeps the height.
    PutWord(bmp_zero_height, 22, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool told;
    };
    const Case kCases[] = {
        {"capitals.PNG", png, true},
        {"empty.png", {}, false},
        {"cut_before_the_sides.png", std::vector<uint8_t>(png.begin(), png.begin() + 20), false},
        {"zero_width.png", png_zero_width, false},
        {"bmp_bytes.png", bmp, false},
        {"zero_height.bmp", bmp_zero_height, false},
        {"cut_header.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 40), false},
        {"cut_directory.tif", std::vector<uint8_t>(tiff.begin(), tiff.begin() + 200), false},
        {"png_bytes.tif", png, false},
        {"png_bytes.jpg", png, false},
        {"no_extension", png, false},
    };
    image_scratch_folder folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder.File(c.name), c.bytes);
        uint32_t width = 0;
        uint32_t height = 0;
        log_capture log;
        EXPECT_EQ(ReadImageFileSize(ToPath(folder.File(c.name)), width, height), c.told);
        // Unlike the readers, the size probe logs nothing on any failure.
        EXPECT_TRUE(log.Messages().empty());
        if (c.told) {
            // The sides of png_rgba.png, the only file in the cases that reports them.
            EXPECT_EQ(width, 8u);
            EXPECT_EQ(height, 6u);
        }
    }
}

}  // namespace tmimage_readers_test
