// TIFF layouts the fixtures do not cover, written here with libtiff: raw and RGBA-reader layouts, tiles,
// refusals, the library's reports and reads on many threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include "tests/foundation/log_capture.h"
#include "tests/texture/image_test_util.h"
#include "texture/tmimage.h"
#include "texture/tmimage_readers.h"

namespace {

struct tiff_layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 3;
    uint16_t bits = 8;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sample_format = SAMPLEFORMAT_UINT;
    uint16_t extra_kind = EXTRASAMPLE_UNSPECIFIED;  // of samples beyond the photometric's own
    uint32_t tile = 0;                              // tile side; 0 writes strips of 2 rows
    uint16_t compression = COMPRESSION_NONE;
    uint16_t ink_set = 0;  // for separated (CMYK) images: 0 leaves the tag out
};

uint16_t ColourSamples(uint16_t photometric) {
    if (photometric == PHOTOMETRIC_SEPARATED) return 4;
    return photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ? 3 : 1;
}

// A TIFF of the layout from picture: rows top first, samples interleaved, rows packed to whole bytes. A
// palette image gets the colour map entry i = (i, 255 - i, i / 2) x 257.
std::vector<uint8_t> MakeTiff(const tiff_layout& layout, const std::vector<uint8_t>& picture) {
    image_scratch_folder folder;
    const std::string path = folder.File("t.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.sample_format);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.ink_set) TIFFSetField(tif, TIFFTAG_INKSET, layout.ink_set);
    const uint16_t colour = ColourSamples(layout.photometric);
    if (layout.samples > colour) {
        std::vector<uint16_t> kinds(layout.samples - colour, EXTRASAMPLE_UNSPECIFIED);
        kinds[0] = layout.extra_kind;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(kinds.size()), kinds.data());
    }
    std::vector<uint16_t> map[3];
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        const uint32_t entries = 1u << layout.bits;
        for (uint32_t i = 0; i < entries; ++i) {
            map[0].push_back(static_cast<uint16_t>((i & 0xff) * 257));
            map[1].push_back(static_cast<uint16_t>((255 - (i & 0xff)) * 257));
            map[2].push_back(static_cast<uint16_t>((i & 0xff) / 2 * 257));
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    const uint64_t row_bytes = (uint64_t{layout.width} * layout.samples * layout.bits + 7) / 8;
    EXPECT_EQ(picture.size(), row_bytes * layout.height);
    const uint32_t sample_bytes = layout.bits / 8;
    if (layout.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tile);
        const uint64_t texel = uint64_t{layout.samples} * sample_bytes;
        std::vector<uint8_t> tile(layout.tile * layout.tile * texel);
        for (uint32_t y = 0; y < layout.height; y += layout.tile) {
            for (uint32_t x = 0; x < layout.width; x += layout.tile) {
                std::fill(tile.begin(), tile.end(), 0xee);  // outside the picture: must not show
                for (uint32_t r = 0; r < layout.tile && y + r < layout.height; ++r) {
                    const uint32_t columns = std::min(layout.tile, layout.width - x);
                    std::memcpy(&tile[r * layout.tile * texel], &picture[(y + r) * row_bytes + x * texel],
                                columns * texel);
                }
                EXPECT_GE(TIFFWriteTile(tif, tile.data(), x, y, 0, 0), 0);
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        if (layout.planar == PLANARCONFIG_SEPARATE) {
            std::vector<uint8_t> row(layout.width * sample_bytes);
            for (uint16_t s = 0; s < layout.samples; ++s) {
                for (uint32_t y = 0; y < layout.height; ++y) {
                    for (uint32_t x = 0; x < layout.width; ++x) {
                        std::memcpy(
                            &row[x * sample_bytes],
                            &picture[y * row_bytes + (uint64_t{x} * layout.samples + s) * sample_bytes],
                            sample_bytes);
                    }
                    EXPECT_GE(TIFFWriteScanline(tif, row.data(), y, s), 0);
                }
            }
        } else {
            std::vector<uint8_t> row(row_bytes);
            for (uint32_t y = 0; y < layout.height; ++y) {
                std::memcpy(row.data(), &picture[y * row_bytes], row_bytes);
                EXPECT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
            }
        }
    }
    TIFFClose(tif);
    return ReadBytes(path);
}

std::vector<uint8_t> Ramp(size_t n, uint8_t start = 1, uint8_t step = 7) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(start + step * i);
    return bytes;
}

template <class T>
std::vector<uint8_t> AsBytes(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The library's reports are logged as "(ERROR:  %s)" and "(WARNING:  %s)" without a line break, so the next
// message continues their line. A capture here starts and ends at a line start (the breaks go to
// /dev/null), so that captures never run into each other.
void EndOpenLogLine() {
    tmsyslog::SetFilePath("/dev/null");
    tmsyslog::Info("tmimage", "\n");
    tmsyslog::SetFilePath("tm.log");
}
struct log_line_end {
    log_line_end() { EndOpenLogLine(); }
    ~log_line_end() { EndOpenLogLine(); }
};
struct report_capture {
    log_line_end end;
    log_capture log;
};

// The reader's own error messages ("ERROR:  " not inside a library report), each up to its line's end.
std::vector<std::string> ReaderErrors(const std::string& text) {
    std::vector<std::string> errors;
    for (size_t at = text.find("ERROR:  "); at != std::string::npos; at = text.find("ERROR:  ", at + 1)) {
        if (at > 0 && text[at - 1] == '(') continue;
        errors.push_back(text.substr(at, text.find('\n', at) - at));
    }
    return errors;
}

size_t CountOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The first IFD entry of a little-endian TIFF with the tag gets another tag number.
void RenameTag(std::vector<uint8_t>& file, uint16_t tag, uint16_t renamed) {
    ASSERT_EQ(file[0], 'I');
    const uint32_t ifd = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
    const uint32_t entries = file[ifd] | file[ifd + 1] << 8;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* entry = &file[ifd + 2 + 12 * i];
        if ((entry[0] | entry[1] << 8) == tag) {
            entry[0] = static_cast<uint8_t>(renamed);
            entry[1] = static_cast<uint8_t>(renamed >> 8);
            return;
        }
    }
    FAIL() << "no tag " << tag;
}

}  // namespace

TEST(ImageTiff, LayoutsReadAsStoredOrThroughTheRgbaReader) {
    const std::vector<uint8_t> rgb = Ramp(5 * 3 * 3);
    const std::vector<uint8_t> gray = Ramp(5 * 3);
    const std::vector<uint8_t> gray_alpha = Ramp(5 * 3 * 2, 3, 11);
    // libtiff 4.5 misplaces rows of narrow edge tiles of gray images with extra samples: whole tiles only.
    const std::vector<uint8_t> gray_alpha_tile = Ramp(16 * 16 * 2, 3, 11);
    const std::vector<uint8_t> five = Ramp(4 * 3 * 5);
    const std::vector<uint16_t> deep = {0, 1, 256, 65535, 4660, 22136, 300,  40000,
                                        7, 9, 11,  13,    15,   17,    65534};
    const std::vector<float> floats = {0.0f, 0.5f, -1.0f, 2.5f, 1e-3f, 7.0f};
    const std::vector<double> doubles = {0.25, -0.5, 1.0, 3.0};
    // 16-bit samples that are whole multiples of 257 come out of the RGBA reader as the exact 8-bit value.
    std::vector<uint16_t> deep_rgb;
    for (const uint8_t v : rgb) deep_rgb.push_back(static_cast<uint16_t>(v * 257));
    std::vector<uint8_t> inverted = gray;
    for (uint8_t& v : inverted) v = static_cast<uint8_t>(255 - v);
    std::vector<uint8_t> palette_rgb;
    for (const uint8_t i : gray) {
        palette_rgb.insert(palette_rgb.end(),
                           {i, static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
    }
    struct Case {
        const char* what;
        tiff_layout layout;
        std::vector<uint8_t> picture;
        uint32_t components, bits;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"gray", {5, 3, 1, 8, PHOTOMETRIC_MINISBLACK}, gray, 1, 8, gray},
        {"gray+alpha", {5, 3, 2, 8, PHOTOMETRIC_MINISBLACK}, gray_alpha, 2, 8, gray_alpha},
        {"gray 16", {5, 3, 1, 16, PHOTOMETRIC_MINISBLACK}, AsBytes(deep), 1, 16, AsBytes(deep)},
        {"gray float",
         {3, 2, 1, 32, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP},
         AsBytes(floats),
         1,
         32,
         AsBytes(floats)},
        {"gray+alpha double",
         {1, 2, 2, 64, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP},
         AsBytes(doubles),
         2,
         64,
         AsBytes(doubles)},
        {"rgb deflate",
         {5, 3, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNSPECIFIED, 0,
          COMPRESSION_ADOBE_DEFLATE},
         rgb,
         3,
         8,
         rgb},
        {"five samples", {4, 3, 5, 8, PHOTOMETRIC_RGB}, five, 5, 8, five},
        {"separate planes", {5, 3, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE}, rgb, 3, 8, rgb},
        {"separate planes 16",
         {5, 3, 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE},
         AsBytes(deep_rgb),
         3,
         8,
         rgb},
        {"min-is-white", {5, 3, 1, 8, PHOTOMETRIC_MINISWHITE}, gray, 1, 8, inverted},
        {"palette", {5, 3, 1, 8, PHOTOMETRIC_PALETTE}, gray, 3, 8, palette_rgb},
        {"tiled rgb",
         {5, 3, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNSPECIFIED, 16},
         rgb,
         3,
         8,
         rgb},
        {"tiled gray+alpha",
         {16, 16, 2, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT,
          EXTRASAMPLE_ASSOCALPHA, 16},
         gray_alpha_tile,
         2,
         8,
         gray_alpha_tile},
        {"tiled rgb 16",
         {5, 3, 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNSPECIFIED, 16},
         AsBytes(deep_rgb),
         3,
         8,
         rgb},
        {"tiled palette",
         {5, 3, 1, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNSPECIFIED,
          16},
         gray,
         3,
         8,
         palette_rgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = MakeTiff(c.layout, c.picture);
        for (const bool top_first : {true, false}) {
            report_capture capture;
            const log_capture& log = capture.log;
            tmimage image;
            ASSERT_TRUE(ReadTiffImage(file, ToPath("t.tif"), top_first, image)) << log.Text();
            EXPECT_EQ(image.width, c.layout.width);
            EXPECT_EQ(image.height, c.layout.height);
            EXPECT_EQ(image.components, c.components);
            EXPECT_EQ(image.bits_per_component, c.bits);
            EXPECT_EQ(PixelBytes(image), top_first ? c.expected : FlipRows(c.expected, image.RowBytes()));
            EXPECT_TRUE(log.Messages().empty()) << log.Text();
        }
    }
}

TEST(ImageTiff, TilesReachingPastThePictureStoreOnlyItsTexels) {
    // 37 x 21 in 16 x 16 tiles: the last column and row of tiles are partly outside.
    const std::vector<uint8_t> rgb = Ramp(37 * 21 * 3, 5, 3);
    const std::vector<uint8_t> file =
        MakeTiff({37, 21, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, 16}, rgb);
    tmimage image;
    ASSERT_TRUE(ReadTiffImage(file, ToPath("t.tif"), true, image));
    EXPECT_EQ(PixelBytes(image), rgb);
}

TEST(ImageTiff, RefusalsLogTheirLine) {
    // 12-bit rows: 5 samples of 12 bits take 8 bytes.
    const tiff_layout twelve = {5, 2, 1, 12, PHOTOMETRIC_MINISBLACK};
    const tiff_layout bilevel = {16, 2, 1, 1, PHOTOMETRIC_MINISWHITE};
    const tiff_layout palette4 = {4, 2, 1, 4, PHOTOMETRIC_PALETTE};
    const tiff_layout tiled_five = {20, 20, 5, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT,
                                    0,  16};
    const tiff_layout wide = {40000, 1, 1, 8, PHOTOMETRIC_MINISBLACK};
    // Layouts the library's RGBA reader cannot decode: inks other than CMYK, an unknown photometric.
    const tiff_layout multi_ink = {4,
                                   2,
                                   4,
                                   8,
                                   PHOTOMETRIC_SEPARATED,
                                   PLANARCONFIG_CONTIG,
                                   SAMPLEFORMAT_UINT,
                                   0,
                                   0,
                                   COMPRESSION_NONE,
                                   INKSET_MULTIINK};
    const tiff_layout unknown_photometric = {4, 2, 3, 8, 99};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string line;
    };
    const Case cases[] = {
        {"4 inks", MakeTiff(multi_ink, Ramp(32)), "(loading tif 'x.tif' TIFFReadRGBAImageOriented failed)"},
        {"photometric 99", MakeTiff(unknown_photometric, Ramp(24)),
         "(loading tif 'x.tif' TIFFReadRGBAImageOriented failed)"},
        {"12 bits", MakeTiff(twelve, Ramp(16)), "(loading tif 'x.tif' mem reserve failed)"},
        {"1 bit", MakeTiff(bilevel, Ramp(4)), "(loading tif 'x.tif' mem reserve failed)"},
        {"4-bit palette", MakeTiff(palette4, Ramp(4)), "(loading tif 'x.tif' mem reserve failed)"},
        {"5 samples tiled", MakeTiff(tiled_five, Ramp(20 * 20 * 5)),
         "(unsupported tiled tif 'x.tif' -> (tile 16x16) (20x20x5x8))"},
        {"too wide", MakeTiff(wide, std::vector<uint8_t>(40000)),
         "(image 'x.tif' has an unsupported size 40000x1)"},
        {"not a tiff", {'I', 'I', 42, 0, 'n', 'o', 'p', 'e'}, "(loading tif 'x.tif' failed"},
        {"empty", {}, "(loading tif 'x.tif' failed"},
    };
    for (const Case& c : cases) {
        report_capture capture;
        tmimage image;
        EXPECT_FALSE(ReadTiffImage(c.file, ToPath("x.tif"), true, image)) << c.what;
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(ReaderErrors(capture.log.Text()), std::vector<std::string>{"ERROR:  " + c.line})
            << c.what << "\n"
            << capture.log.Text();
    }
}

TEST(ImageTiff, DamagedDataFailsWithTheLibrarysReport) {
    const std::vector<uint8_t> rgb = Ramp(8 * 8 * 3);
    struct Case {
        const char* what;
        tiff_layout layout;
    };
    const Case cases[] = {
        {"raw rows",
         {8, 8, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, 0, COMPRESSION_LZW}},
        {"rgba reader",
         {8, 8, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, SAMPLEFORMAT_UINT, 0, 0, COMPRESSION_LZW}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = MakeTiff(c.layout, rgb);
        // The strips follow the 8-byte header; the directory comes after them. Garble the strips.
        for (size_t i = 8; i < 40; ++i) file[i] = 0xff;
        report_capture capture;
        tmimage image;
        const bool read = ReadTiffImage(file, ToPath("x.tif"), true, image);
        EXPECT_GE(CountOf(capture.log.Text(), "(ERROR:  "), 1u) << c.what << "\n" << capture.log.Text();
        if (std::string(c.what) == "raw rows") {
            EXPECT_FALSE(read);
            EXPECT_FALSE(image.IsValid());
        }
    }
}

TEST(ImageTiff, UnknownTagWarningsAreDroppedAndOthersLogged) {
    std::vector<uint8_t> file = ReadBytes(TextureDataPath("tiff_rgb.tif"));
    RenameTag(file, 319, 65000);  // the last entry: the directory stays sorted
    {
        report_capture capture;
        tmimage image;
        EXPECT_TRUE(ReadTiffImage(file, ToPath("x.tif"), true, image));
        EXPECT_EQ(capture.log.Text(), "");
    }
    // Without its photometric tag the library guesses, and says so.
    RenameTag(file, TIFFTAG_PHOTOMETRIC, 65001);
    report_capture capture;
    tmimage image;
    EXPECT_TRUE(ReadTiffImage(file, ToPath("x.tif"), true, image));
    const std::string text = capture.log.Text();
    EXPECT_EQ(text.find("Unknown field with tag"), std::string::npos) << text;
    EXPECT_GE(CountOf(text, "(WARNING:  "), 1u) << text;
    EXPECT_EQ(CountOf(text, "(ERROR:  "), 0u) << text;
}

TEST(ImageTiff, LibraryReportsAreLoggedNeverPrinted) {
    std::vector<uint8_t> tiff =
        MakeTiff({8, 8, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, 0, 0, COMPRESSION_LZW},
                 Ramp(8 * 8 * 3));
    for (size_t i = 8; i < 40; ++i) tiff[i] = 0xff;
    std::vector<uint8_t> png = ReadBytes(TextureDataPath("png_rgba.png"));
    png.resize(png.size() - 30);

    image_scratch_folder folder;
    const std::string captured = folder.File("stderr.txt");
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* sink = std::fopen(captured.c_str(), "w");
    ASSERT_NE(sink, nullptr);
    ::dup2(::fileno(sink), 2);
    std::string text;
    {
        report_capture capture;
        tmimage image;
        ReadTiffImage(tiff, ToPath("x.tif"), true, image);
        ReadTiffImage({}, ToPath("y.tif"), true, image);
        ReadPngImage(png, ToPath("z.png"), true, image);
        text = capture.log.Text();
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(sink);
    EXPECT_EQ(ReadBytes(captured).size(), 0u);
    EXPECT_GE(CountOf(text, "(ERROR:  "), 2u) << text;
    EXPECT_NE(text.find("(loading png 'z.png'= "), std::string::npos) << text;
}

TEST(ImageTiff, ReportsOfOneReadDoNotFailReadsOnOtherThreads) {
    const std::vector<uint8_t> good = ReadBytes(TextureDataPath("tiff_rgb.tif"));
    const std::vector<uint8_t> bad = {'I', 'I', 42, 0, 'n', 'o', 'p', 'e'};  // reports errors on every read
    const log_line_end end;
    tmsyslog::SetFilePath("/dev/null");
    std::vector<int> good_reads(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                tmimage image;
                if (t % 2) {
                    ReadTiffImage(bad, ToPath("bad.tif"), true, image);
                } else if (ReadTiffImage(good, ToPath("good.tif"), true, image) && image.width == 9) {
                    ++good_reads[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    tmsyslog::SetFilePath("tm.log");
    for (int t = 0; t < 8; t += 2) EXPECT_EQ(good_reads[t], 60) << "thread " << t;
}
