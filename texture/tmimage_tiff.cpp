// TIFF reader over libtiff, reading from the file's bytes in memory through client procedures.
//
// The library's error and warning reports go to handlers given with each open (never to the process-wide
// handlers, which would print them): each report is logged, and the errors are counted in the read's own
// counter, so reads on different threads do not see each other's reports.
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "texture/tmimage_readers.h"

// Samples of 16 bits and more are delivered in the host's order; images hold them little-endian.
static_assert(std::endian::native == std::endian::little, "the TIFF reader assumes a little-endian host");

namespace {

constexpr char kImageTiffChannel[] = "tmimage";

// --- The file's bytes as a read-only libtiff stream ---

struct tiff_source {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
};

tmsize_t ReadTiffBytes(thandle_t handle, void* out, tmsize_t n) {
    tiff_source& source = *static_cast<tiff_source*>(handle);
    if (n <= 0 || source.position >= source.size) return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), source.size - source.position);
    std::memcpy(out, source.data + source.position, count);
    source.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteTiffBytes(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
    tiff_source& source = *static_cast<tiff_source*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = source.position;
    } else if (whence == SEEK_END) {
        base = source.size;
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    // A relative offset arrives as the unsigned image of a signed one; moving before the start fails.
    if (whence != SEEK_SET && static_cast<int64_t>(offset) < 0 && uint64_t{0} - offset > base) {
        return static_cast<toff_t>(-1);
    }
    source.position = base + offset;  // past the end is allowed; reads there return nothing
    return source.position;
}

int CloseTiff(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    return static_cast<tiff_source*>(handle)->size;
}

// The bytes are already in memory: the library may read them in place.
int MapTiff(thandle_t handle, void** base, toff_t* size) {
    const tiff_source& source = *static_cast<tiff_source*>(handle);
    *base = const_cast<uint8_t*>(source.data);
    *size = source.size;
    return 1;
}

void UnmapTiff(thandle_t, void*, toff_t) {}

// --- Reports ---

struct tiff_report {
    uint32_t errors = 0;
};

// The library's text, formatted into at most 511 characters.
void FormatTiffText(char (&text)[512], const char* format, va_list arguments) {
    text[0] = 0;
    if (format) std::vsnprintf(text, sizeof text, format, arguments);
}

int OnTiffError(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
    char text[512];
    FormatTiffText(text, format, arguments);
    // "(ERROR:  text)": the parentheses are information around the error, whose mark is the log's.
    tmsyslog::Info(kImageTiffChannel, "(");
    tmsyslog::Error(kImageTiffChannel, "%s", static_cast<const char*>(text));
    tmsyslog::Info(kImageTiffChannel, ")");
    ++static_cast<tiff_report*>(user_data)->errors;
    return 1;  // handled: the process-wide handler stays silent
}

int OnTiffWarning(TIFF*, void*, const char*, const char* format, va_list arguments) {
    char text[512];
    FormatTiffText(text, format, arguments);
    if (!std::strstr(text, "Unknown field with tag")) {
        // "(WARNING:  text)": the parentheses are information around the warning, whose mark is the log's.
        tmsyslog::Info(kImageTiffChannel, "(");
        tmsyslog::Warning(kImageTiffChannel, "%s", static_cast<const char*>(text));
        tmsyslog::Info(kImageTiffChannel, ")");
    }
    return 1;
}

// The handlers of a read that only looks: nothing is logged, errors are counted.
int CountTiffError(TIFF*, void* user_data, const char*, const char*, va_list) {
    ++static_cast<tiff_report*>(user_data)->errors;
    return 1;
}

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct tiff_options {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    ~tiff_options() { TIFFOpenOptionsFree(options); }
};

struct tiff_file {
    TIFF* tif = nullptr;
    ~tiff_file() {
        if (tif) TIFFClose(tif);
    }
};

// The bytes opened as a TIFF file (tif null when the library refuses them), the library's reports going to
// the two handlers with the open's report; name appears only in the library's messages.
struct tiff_open {
    tiff_source source;
    tiff_report report;
    tiff_options options;
    tiff_file file;

    tiff_open(std::span<const uint8_t> bytes, const char* name, TIFFErrorHandlerExtR on_error,
              TIFFErrorHandlerExtR on_warning)
        : source{bytes.data(), bytes.size(), 0} {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, static_cast<tmsize_t>(kTmImageMaxBytes));
        TIFFOpenOptionsSetErrorHandlerExtR(options.options, on_error, &report);
        TIFFOpenOptionsSetWarningHandlerExtR(options.options, on_warning, &report);
        file.tif = TIFFClientOpenExt(name, "r", &source, ReadTiffBytes, WriteTiffBytes, SeekTiff, CloseTiff,
                                     TiffSize, MapTiff, UnmapTiff, options.options);
    }
    tiff_open(const tiff_open&) = delete;
    tiff_open& operator=(const tiff_open&) = delete;
};

// --- Layouts ---

// Channels kept from the library's RGBA texels: palette images become RGB; two channels are gray and alpha.
uint32_t RgbaComponents(uint16_t photometric, uint16_t samples) {
    if (photometric == PHOTOMETRIC_PALETTE) return 3;
    return samples < 4 ? samples : 4;
}

// Stores the first `components` channels of an RGBA texel (gray+alpha takes red and alpha).
inline void StoreRgbaTexel(uint32_t rgba, uint32_t components, uint8_t* out) {
    const uint8_t r = static_cast<uint8_t>(TIFFGetR(rgba));
    switch (components) {
        case 1:
            out[0] = r;
            break;
        case 2:
            out[0] = r;
            out[1] = static_cast<uint8_t>(TIFFGetA(rgba));
            break;
        case 3:
            out[0] = r;
            out[1] = static_cast<uint8_t>(TIFFGetG(rgba));
            out[2] = static_cast<uint8_t>(TIFFGetB(rgba));
            break;
        default:
            out[0] = r;
            out[1] = static_cast<uint8_t>(TIFFGetG(rgba));
            out[2] = static_cast<uint8_t>(TIFFGetB(rgba));
            out[3] = static_cast<uint8_t>(TIFFGetA(rgba));
            break;
    }
}

// The library's RGBA reader can decode this image; its reason is logged as an error report when not.
bool RgbaReadable(TIFF* tif) {
    char reason[1024] = {};
    if (TIFFRGBAImageOK(tif, reason)) return true;
    tmsyslog::Info(kImageTiffChannel, "(");
    tmsyslog::Error(kImageTiffChannel, "%s", static_cast<const char*>(reason));
    tmsyslog::Info(kImageTiffChannel, ")");
    return false;
}

// Tiled images, tile by tile through the RGBA reader, 8 bits per channel. The tiles arrive bottom row
// first; only their texels inside the picture are stored, and a tile that cannot be read leaves its area 0.
// (libtiff 4.5 misplaces the rows of edge tiles narrower than a tile for gray images with extra samples.)
bool ReadTiled(TIFF* tif, uint32_t tile_width, uint32_t tile_length, uint32_t components, bool top_first,
               tmimage& image) {
    // Checked once here: an image the reader cannot decode would otherwise be reported once per tile.
    if (!RgbaReadable(tif)) return false;
    tmlist<uint32_t> tile;
    tile.Resize(uint64_t{tile_width} * tile_length);
    const uint64_t row_bytes = image.RowBytes();
    for (uint32_t row = 0; row < image.height; row += tile_length) {
        for (uint32_t column = 0; column < image.width; column += tile_width) {
            if (!TIFFReadRGBATile(tif, column, row, tile.data)) continue;
            const uint32_t rows = std::min(tile_length, image.height - row);
            const uint32_t columns = std::min(tile_width, image.width - column);
            for (uint32_t i = 0; i < rows; ++i) {
                const uint32_t* in = tile.data + uint64_t{tile_length - 1 - i} * tile_width;
                uint8_t* out =
                    image.pixels.data + (uint64_t{row} + i) * row_bytes + uint64_t{column} * components;
                for (uint32_t j = 0; j < columns; ++j, out += components)
                    StoreRgbaTexel(in[j], components, out);
            }
        }
    }
    if (!top_first) image.FlipVertical();
    return true;
}

// Untiled images through the RGBA reader, oriented as asked; four channels are read in place.
bool ReadRgba(TIFF* tif, const tmfilename& name, bool top_first, tmimage& image) {
    const int orientation = top_first ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT;
    const uint64_t texels = uint64_t{image.width} * image.height;
    bool read = false;
    if (image.components == 4) {
        read = TIFFReadRGBAImageOriented(tif, image.width, image.height,
                                         reinterpret_cast<uint32_t*>(image.pixels.data), orientation, 0);
    } else if (RgbaReadable(tif)) {
        tmlist<uint32_t> raster;
        raster.Resize(texels);
        read = TIFFReadRGBAImageOriented(tif, image.width, image.height, raster.data, orientation, 0);
        if (read) {
            uint8_t* out = image.pixels.data;
            for (uint64_t i = 0; i < texels; ++i, out += image.components) {
                StoreRgbaTexel(raster[i], image.components, out);
            }
        }
    }
    if (!read) {
        tmsyslog::Error(kImageTiffChannel, "(loading tif '%s' TIFFReadRGBAImageOriented failed)\n", name);
        image.Clear();
        return false;
    }
    return true;
}

// Untiled gray or RGB rows as stored, one scanline at a time, each into its final place.
bool ReadScanlines(TIFF* tif, bool top_first, tmimage& image) {
    const uint64_t row_bytes = image.RowBytes();
    for (uint32_t row = 0; row < image.height; ++row) {
        const uint32_t place = top_first ? row : image.height - 1 - row;
        if (TIFFReadScanline(tif, image.pixels.data + uint64_t{place} * row_bytes, row, 0) < 0) {
            image.Clear();
            return false;
        }
    }
    return true;
}

}  // namespace

bool LoadTiffImage(const tmfilename& path, bool top_first, tmimage& image) {
    image = tmimage();
    tmbytes bytes;
    tmstring8 reason;
    if (!ReadImageFileBytes(path, bytes, reason)) {
        tmsyslog::Error(kImageTiffChannel, "(loading tif '%s' failed: %s\n", path, reason);
        return false;
    }
    return ReadTiffImage(bytes.Span(), path, top_first, image);
}

bool ReadTiffImage(std::span<const uint8_t> bytes, const tmfilename& name, bool top_first, tmimage& image) {
    image = tmimage();
    // The name only appears in the library's messages; UTF-8 like every path handed to the system.
    tmstring8 utf8_name = name.ToUtf8();
    utf8_name.AppendChar('\0');
    tiff_open tiff(bytes, utf8_name.Data(), OnTiffError, OnTiffWarning);
    const tiff_report& report = tiff.report;
    if (!tiff.file.tif) {
        tmsyslog::Error(kImageTiffChannel, "(loading tif '%s' failed\n", name);
        return false;
    }
    TIFF* tif = tiff.file.tif;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint32_t tile_width = 0;
    uint32_t tile_length = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool tiled = TIFFIsTiled(tif) != 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_length);
    }
    if (report.errors != 0) return false;
    if (tiled && (samples > 4 || tile_width == 0 || tile_length == 0 ||
                  uint64_t{tile_width} * tile_length > kTmImageMaxBytes / 4)) {
        tmsyslog::Error(kImageTiffChannel, "(unsupported tiled tif '%s' -> (tile %ux%u) (%ux%ux%ux%u))\n",
                        name, tile_width, tile_length, width, height, samples, bits);
        return false;
    }
    // Pixels of a size 0 (depths below 8 bits, no samples) cannot be reserved.
    if (bits < 8 || samples == 0) {
        if (!tmimage::CheckSize(name, width, height, 1, 8)) return false;
        tmsyslog::Error(kImageTiffChannel, "(loading tif '%s' mem reserve failed)\n", name);
        return false;
    }
    uint16_t photometric = 0xffff;  // none: the RGBA reader reports it
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = 0xffff;

    if (tiled) {
        // 8 bits per channel whatever the stored depth.
        const uint32_t components = RgbaComponents(photometric, samples);
        if (!tmimage::CheckSize(name, width, height, components, 8)) return false;
        image.Allocate(width, height, components, 8, name.ToString16());
        if (!ReadTiled(tif, tile_width, tile_length, components, top_first, image)) {
            image.Clear();
            return false;
        }
        return true;
    }
    if (!tmimage::CheckSize(name, width, height, samples, bits)) return false;
    if (samples == 4 && bits == 8) {
        image.Allocate(width, height, 4, 8, name.ToString16());
        return ReadRgba(tif, name, top_first, image);
    }
    // Raw rows only for depths the image holds as they are stored.
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64) {
        tmsyslog::Error(kImageTiffChannel, "(loading tif '%s' mem reserve failed)\n", name);
        return false;
    }
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool raw = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB) &&
                     (planar == PLANARCONFIG_CONTIG || samples == 1) &&
                     TIFFScanlineSize64(tif) == uint64_t{width} * samples * (bits / 8);
    if (report.errors != 0) return false;
    if (raw) {
        image.Allocate(width, height, samples, bits, name.ToString16());
        return ReadScanlines(tif, top_first, image);
    }
    // Everything else becomes 8-bit RGBA first; its raster must fit the same limit as an image.
    if (!tmimage::CheckSize(name, width, height, 4, 8)) return false;
    image.Allocate(width, height, RgbaComponents(photometric, samples), 8, name.ToString16());
    return ReadRgba(tif, name, top_first, image);
}

bool ReadTiffImageSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height) {
    tiff_open tiff(bytes, "size", CountTiffError, IgnoreTiffWarning);
    if (!tiff.file.tif) return false;
    // The fields ReadTiffImage takes its sides from.
    width = 0;
    height = 0;
    TIFFGetField(tiff.file.tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.file.tif, TIFFTAG_IMAGELENGTH, &height);
    return tiff.report.errors == 0 && width >= 1 && width <= kTmImageMaxSide && height >= 1 &&
           height <= kTmImageMaxSide;
}
