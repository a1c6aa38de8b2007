// BMP reader: the 14-byte file header, the information header (40 bytes or one of its longer successors)
// and uncompressed 24- or 32-bit rows, each padded to a multiple of 4 bytes. Rows are stored bottom-up when
// the header's height is positive and top-down when it is negative.
#include <climits>
#include <cstdlib>

#include "foundation/tmbyteorder.h"
#include "foundation/tmsyslog.h"
#include "texture/tmimage_readers.h"

namespace {

constexpr char kImageBmpChannel[] = "tmimage";
constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kInfoHeaderBytes = 40;

uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool LoadBmpImage(const tmfilename& path, bool top_first, tmimage& image) {
    image = tmimage();
    tmbytes bytes;
    tmstring8 reason;
    if (!ReadImageFileBytes(path, bytes, reason)) {
        tmsyslog::Error(kImageBmpChannel, "(unable to open file '%s': %s)\n", path, reason);
        return false;
    }
    return ReadBmpImage(bytes.Span(), path, top_first, image);
}

bool ReadBmpImage(std::span<const uint8_t> bytes, const tmfilename& name, bool top_first, tmimage& image) {
    image = tmimage();
    const uint8_t* file = bytes.data();
    const uint64_t size = bytes.size();
    if (size < kFileHeaderBytes || file[0] != 'B' || file[1] != 'M') {
        tmsyslog::Error(kImageBmpChannel, "(not a bmp)\n");
        return false;
    }
    const uint32_t pixel_offset = TmLoadLe32(file + 10);
    // The header's own size comes first: the 12-byte OS/2 form (and anything else below 40 bytes) has other
    // fields at the places read below.
    if (size < kFileHeaderBytes + 4) {
        tmsyslog::Error(kImageBmpChannel, "(not a bmp)\n");
        return false;
    }
    const uint8_t* info = file + kFileHeaderBytes;
    if (TmLoadLe32(info) < kInfoHeaderBytes) {
        tmsyslog::Error(kImageBmpChannel, "(os21 bmp format not supported)\n");
        return false;
    }
    if (size < kFileHeaderBytes + kInfoHeaderBytes) {
        tmsyslog::Error(kImageBmpChannel, "(not a bmp)\n");
        return false;
    }
    const int32_t header_width = static_cast<int32_t>(TmLoadLe32(info + 4));
    const int32_t header_height = static_cast<int32_t>(TmLoadLe32(info + 8));
    const uint32_t bit_count = LoadLe16(info + 14);
    const uint32_t compression = TmLoadLe32(info + 16);
    if (bit_count != 24 && bit_count != 32) {
        tmsyslog::Error(kImageBmpChannel, "(cannot load bmp with bit count %d)\n", bit_count);
        return false;
    }
    if (compression != 0 && compression != 3) {
        tmsyslog::Error(kImageBmpChannel, "(compressed bmp not supported)\n");
        return false;
    }
    const uint32_t components = bit_count / 8;
    // A height of INT_MIN has no absolute value; a width of 0 or below names no picture.
    if (header_width <= 0 || header_height == 0 || header_height == INT_MIN) {
        tmsyslog::Error(kImageBmpChannel, "(image '%s' has an unsupported size %dx%d)\n", name, header_width,
                        header_height);
        return false;
    }
    const uint32_t width = static_cast<uint32_t>(header_width);
    const uint32_t height = static_cast<uint32_t>(std::abs(header_height));
    if (!tmimage::CheckSize(name, header_width, header_height < 0 ? -int64_t{header_height} : header_height,
                            components, 8)) {
        return false;
    }
    const uint64_t stored_row = (uint64_t{bit_count} * width + 31) / 32 * 4;
    // Every row must lie within the file before anything is allocated.
    const uint64_t available = pixel_offset <= size ? size - pixel_offset : 0;
    const uint64_t whole_rows = available / stored_row;
    if (whole_rows < height) {
        tmsyslog::Error(kImageBmpChannel, "(scanline %d: read error)\n", whole_rows);
        return false;
    }

    image.Allocate(width, height, components, 8, name.ToString16());
    const uint64_t row_bytes = image.RowBytes();
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = file + pixel_offset + y * stored_row;
        uint8_t* out = image.pixels.data + y * row_bytes;
        if (components == 3) {
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
    }
    // Positive heights store the bottom row first, negative ones the top row.
    if ((!top_first && header_height < 0) || (top_first && header_height > 0)) image.FlipVertical();
    return true;
}

bool ReadBmpImageSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height) {
    // The checks of ReadBmpImage that decide whether the sides are read, and how.
    if (bytes.size() < kFileHeaderBytes + kInfoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint8_t* info = bytes.data() + kFileHeaderBytes;
    if (TmLoadLe32(info) < kInfoHeaderBytes) return false;
    const int32_t header_width = static_cast<int32_t>(TmLoadLe32(info + 4));
    const int32_t header_height = static_cast<int32_t>(TmLoadLe32(info + 8));
    if (header_width <= 0 || header_height == 0 || header_height == INT_MIN) return false;
    width = static_cast<uint32_t>(header_width);
    height = static_cast<uint32_t>(std::abs(header_height));
    return width <= kTmImageMaxSide && height <= kTmImageMaxSide;
}
