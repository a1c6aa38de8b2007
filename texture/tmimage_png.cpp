// PNG reader over libpng's classic interface, reading from the file's bytes in memory.
//
// libpng reports errors by longjmp to the frame that called setjmp. The functions that call setjmp hold no
// objects with destructors (a longjmp over one would skip it); everything that owns memory lives in the
// caller, and the error callback logs the library's text before it jumps.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "foundation/tmsyslog.h"
#include "texture/tmimage_readers.h"

namespace {

constexpr char kImagePngChannel[] = "tmimage";
constexpr size_t kSignatureBytes = 4;

// The bytes being read and the name for messages; libpng's io and error pointer.
struct png_source {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    const tmfilename* name = nullptr;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t n) {
    png_source& source = *static_cast<png_source*>(png_get_io_ptr(png));
    if (n > source.size - source.position) png_error(png, "Read Error");
    std::memcpy(out, source.data + source.position, n);
    source.position += n;
}

void LogPngText(const png_source& source, bool error, const char* text) {
    if (error) {
        tmsyslog::Error(kImagePngChannel, "(loading png '%s'= %s)\n", *source.name, text);
    } else {
        tmsyslog::Info(kImagePngChannel, "(loading png '%s'= %s)\n", *source.name, text);
    }
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp text) {
    LogPngText(*static_cast<const png_source*>(png_get_error_ptr(png)), true, text);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp text) {
    LogPngText(*static_cast<const png_source*>(png_get_error_ptr(png)), false, text);
}

// Owns the read and information structures.
struct png_structs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~png_structs() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct png_header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;
    bool transparency = false;
    size_t row_bytes = 0;  // of a transformed row
};

// Reads the header and requests the transformations; false after a library error (already logged).
// Holds no objects with destructors: see the file comment.
bool ReadPngHeader(png_structp png, png_infop info, png_header* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, kSignatureBytes);
    png_set_user_limits(png, kTmImageMaxSide, kTmImageMaxSide);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth, &header->color_type,
                 &interlace, nullptr, nullptr);
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_packing(png);
    if (header->bit_depth == 16) png_set_swap(png);
    if (header->color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (header->color_type == PNG_COLOR_TYPE_GRAY && header->bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (header->transparency) png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->row_bytes = png_get_rowbytes(png, info);
    return true;
}

// Decodes every row into its place; false after a library error (already logged). No objects with
// destructors here either.
bool ReadPngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

}  // namespace

bool LoadPngImage(const tmfilename& path, bool top_first, tmimage& image) {
    image = tmimage();
    tmbytes bytes;
    tmstring8 reason;
    if (!ReadImageFileBytes(path, bytes, reason)) {
        tmsyslog::Error(kImagePngChannel, "(loading png '%s'= open failed: %s)\n", path, reason);
        return false;
    }
    return ReadPngImage(bytes.Span(), path, top_first, image);
}

bool ReadPngImage(std::span<const uint8_t> bytes, const tmfilename& name, bool top_first, tmimage& image) {
    image = tmimage();
    if (bytes.size() < kSignatureBytes) {
        tmsyslog::Error(kImagePngChannel, "(loading png '%s'= unable to read signature)\n", name);
        return false;
    }
    if (png_sig_cmp(bytes.data(), 0, kSignatureBytes) != 0) {
        tmsyslog::Error(kImagePngChannel, "(loading png '%s'= not a png type)\n", name);
        return false;
    }
    png_source source{bytes.data(), bytes.size(), kSignatureBytes, &name};
    png_structs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnPngWarning);
    if (!structs.png) {
        tmsyslog::Error(kImagePngChannel, "(loading png '%s'= png_ptr invalid)\n", name);
        return false;
    }
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info) {
        tmsyslog::Error(kImagePngChannel, "(loading png '%s'= info_ptr invalid)\n", name);
        return false;
    }
    png_set_read_fn(structs.png, &source, ReadPngBytes);

    png_header header;
    if (!ReadPngHeader(structs.png, structs.info, &header)) return false;
    uint32_t components = 0;
    switch (header.color_type) {
        case PNG_COLOR_TYPE_GRAY:
            components = 1;
            break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_PALETTE:
            components = 3;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            components = 2;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            components = 4;
            break;
        default:
            tmsyslog::Error(kImagePngChannel, "(loading png '%s'= unknown/unsupported color type (%u))\n",
                            name, header.color_type);
            return false;
    }
    if (header.transparency && (components == 1 || components == 3)) ++components;
    const uint32_t bits = header.bit_depth == 16 ? 16 : 8;
    if (!tmimage::CheckSize(name, header.width, header.height, components, bits)) return false;
    if (header.row_bytes != uint64_t{header.width} * components * (bits / 8)) {
        // The transformations above always give this layout; anything else is not decoded into it.
        tmsyslog::Error(kImagePngChannel, "(loading png '%s'= unknown/unsupported color type (%u))\n", name,
                        header.color_type);
        return false;
    }

    image.Allocate(header.width, header.height, components, bits, name.ToString16());
    tmlist<png_bytep> rows;
    rows.Resize(header.height);
    const uint64_t row_bytes = image.RowBytes();
    for (uint32_t y = 0; y < header.height; ++y) {
        // Without top_first the file's first (top) row is stored last.
        const uint32_t place = top_first ? y : header.height - 1 - y;
        rows[y] = image.pixels.data + uint64_t{place} * row_bytes;
    }
    if (!ReadPngRows(structs.png, rows.data)) {
        image.Clear();
        return false;
    }
    return true;
}

bool ReadPngImageSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height) {
    constexpr uint64_t kSignatureLength = 8;
    constexpr uint64_t kChunkHeadBytes = 8;  // length and name
    if (bytes.size() < kSignatureLength || png_sig_cmp(bytes.data(), 0, kSignatureLength) != 0) return false;
    // As libpng reads: unknown chunks before the header chunk are passed over, and no chunk is longer than
    // 2^31 - 1 bytes.
    for (uint64_t at = kSignatureLength; bytes.size() - at >= kChunkHeadBytes;) {
        const uint32_t length = png_get_uint_32(bytes.data() + at);
        if (length > PNG_UINT_31_MAX) return false;
        if (std::memcmp(bytes.data() + at + 4, "IHDR", 4) == 0) {
            if (bytes.size() - at - kChunkHeadBytes < 8) return false;
            width = png_get_uint_32(bytes.data() + at + kChunkHeadBytes);
            height = png_get_uint_32(bytes.data() + at + kChunkHeadBytes + 4);
            return width >= 1 && width <= kTmImageMaxSide && height >= 1 && height <= kTmImageMaxSide;
        }
        at += kChunkHeadBytes + length + 4;  // and the checksum
        if (at > bytes.size()) return false;
    }
    return false;
}
