// The image record and its pixel operations; Load dispatches to the readers (tmimage_readers.h).
#include "texture/tmimage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "texture/tmimage_readers.h"

namespace {

constexpr char kImageChannel[] = "tmimage";

// This reads two bytes as a little-endian value; for example, the bytes 0x34 and 0x12 give 0x1234.
uint16_t LoadSample16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Only the low 16 bits of v are stored; the bits above them are dropped.
void StoreSample16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// v clamped to 0..1, NaN as 0: float-to-integer conversion of an out-of-range value is undefined.
double Clamp01(double v) {
    // The negated comparison is false for NaN as well as for values at or below zero, so both
    // return 0.
    if (!(v > 0.0)) return 0.0;
    return v < 1.0 ? v : 1.0;
}

enum class image_reader { kNone, kPng, kTiff, kBmp };

// The match is on the extension exactly as given; callers lowercase it first.
image_reader ReaderForExtension(const tmstring8& extension) {
    if (extension.EqualsName("png")) return image_reader::kPng;
    if (extension.EqualsName("tif")) return image_reader::kTiff;
    if (extension.EqualsName("bmp")) return image_reader::kBmp;
    return image_reader::kNone;
}

// Stores up to count values (clamped, scaled, truncated) into the texel's channels; 8 and 16 bits only.
void WriteTexel(tmimage& image, uint32_t x, uint32_t y, const double* values, uint32_t count) {
    // Coordinates out of range, images without components and depths other than 8 or 16 bits
    // return without writing anything.
    if (x >= image.width || y >= image.height || image.components == 0) return;
    if (image.bits_per_component != 8 && image.bits_per_component != 16) return;
    // The texel's byte offset is its row-major index times the texel size; for example, (1, 2) in
    // a 4-wide 8-bit RGBA image is at (2*4+1)*4 = 36.
    const uint64_t offset = (uint64_t{y} * image.width + x) * image.TexelBytes();
    if (offset + image.TexelBytes() > image.pixels.Size()) return;
    uint8_t* p = image.pixels.data + offset;
    // Values beyond the image's channel count are ignored, and channels beyond count keep their
    // old bytes.
    const uint32_t n = std::min(image.components, count);
    for (uint32_t k = 0; k < n; ++k) {
        if (image.bits_per_component == 8) {
            // The scaled value is truncated; for example, 0.5 gives 127.5 and stores 127.
            p[k] = static_cast<uint8_t>(Clamp01(values[k]) * 255.0);
        } else {
            StoreSample16(p + 2 * k, static_cast<uint32_t>(Clamp01(values[k]) * 65535.0));
        }
    }
}

}  // namespace

tmimage tmimage::InitSized(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                           const tmstring16& name) {
    tmimage image;
    image.Allocate(width, height, components, bits, name);
    return image;
}

void tmimage::Allocate(uint32_t w, uint32_t h, uint32_t c, uint32_t bits, const tmstring16& image_name) {
    width = w;
    height = h;
    components = c;
    bits_per_component = bits;
    // The address check skips the assignment when the caller passes the image's own name.
    if (&image_name != &name) name = image_name;
    // The buffer is sized by ByteSize from the new dimensions and filled with zero bytes.
    pixels.AssignFill(ByteSize(), 0);
}

void tmimage::Clear() {
    width = 0;
    height = 0;
    components = 0;
    bits_per_component = 0;
    // Clear keeps the name; Destroy also releases it.
    pixels.Destroy();
}

void tmimage::Destroy() {
    Clear();
    name.Destroy();
}

bool tmimage::IsValid() const {
    return !pixels.IsEmpty() && width != 0 && height != 0 && components != 0 && bits_per_component != 0;
}

bool tmimage::IsSupportedSize(uint64_t w, uint64_t h, uint64_t c, uint64_t bits) {
    // Each side must lie between 1 and kTmImageMaxSide.
    if (w < 1 || w > kTmImageMaxSide || h < 1 || h > kTmImageMaxSide) return false;
    // Components and depth must fit in 32 bits, the width they are stored in.
    if (c > UINT32_MAX || bits > UINT32_MAX) return false;
    const uint64_t texel_bytes = c * (bits / 8);  // below 2^61
    // The byte limit is divided by the texel size instead of multiplying the texel count by it, so
    // the product w*h*texel_bytes is never formed.
    return texel_bytes == 0 || w * h <= kTmImageMaxBytes / texel_bytes;
}

bool tmimage::CheckSize(const tmfilename& image_name, int64_t w, int64_t h, uint64_t c, uint64_t bits) {
    // Negative sizes from a reader are rejected before they are turned into unsigned values.
    if (w >= 0 && h >= 0 && IsSupportedSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h), c, bits)) {
        return true;
    }
    tmsyslog::Error(kImageChannel, "(image '%s' has an unsupported size %dx%d)\n", image_name, w, h);
    return false;
}

tmimage tmimage::Load(const tmfilename& path, bool top_first) {
    tmimage image;
    tmstring8 extension = path.GetExtension8();
    extension.ToLowerAscii();
    image_reader reader = image_reader::kNone;
    tmfilename file = path;
    // With an extension given, the file must exist and be non-empty. The message distinguishes an
    // empty file, a missing one (ENOENT) and any other error.
    if (!extension.IsEmpty()) {
        const int64_t size = tmsysfile::GetFileSize(path);
        if (size < 1) {
            if (size == 0) {
                tmsyslog::Error(kImageChannel, "(image '%s' is empty)\n", path);
            } else if (tmsysfile::LastError() == ENOENT) {
                tmsyslog::Error(kImageChannel, "(image '%s' not found)\n", path);
            } else {
                tmsyslog::Error(kImageChannel, "(image '%s' cannot be read: %s)\n", path,
                                tmsysfile::LastErrorText());
            }
            return image;
        }
        // An extension no reader handles gives kNone and ends in the failure message below.
        reader = ReaderForExtension(extension);
    } else {
        // The first of these that exists decides, even when no reader takes it.
        static constexpr const char* kTried[] = {"png", "jpg", "jpeg", "tif", "tga", "gif", "bmp"};
        for (const char* tried : kTried) {
            // For example, "grass" is tried as "grass.png", then "grass.jpg", and so on in the
            // order listed.
            tmfilename candidate = path.ConcatLiteral(".");
            candidate.AppendString8(tried);
            if (tmsysfile::GetFileSize(candidate) >= 1) {
                file = std::move(candidate);
                reader = ReaderForExtension(tmstring8::InitFromCString(tried));
                break;
            }
        }
    }
    switch (reader) {
        case image_reader::kPng:
            LoadPngImage(file, top_first, image);
            break;
        case image_reader::kTiff:
            LoadTiffImage(file, top_first, image);
            break;
        case image_reader::kBmp:
            LoadBmpImage(file, top_first, image);
            break;
        case image_reader::kNone:
            break;
    }
    // Whatever went wrong, whether a missing reader or a reader that failed, the image comes back
    // cleared and the requested path is logged.
    if (!image.IsValid()) {
        image.Clear();
        tmsyslog::Error(kImageChannel, "(unable to load image '%s')\n", path);
        return image;
    }
    // The image is named after the path as requested, not after the file found with an added
    // extension.
    image.name = path.ToString16();
    return image;
}

tmimage tmimage::ConvertToRGBA(const tmimage& source) {
    // An image that already has four components is returned as a copy, unchanged.
    if (source.components == 4) return source;
    tmimage result;
    if (source.components != 3 || !source.IsValid()) return result;
    const uint32_t sample = source.SampleBytes();
    if (sample == 0) return result;
    result.Allocate(source.width, source.height, 4, source.bits_per_component,
                    tmstring16::InitFromCString("img_rgba"));
    // The opaque value of the depth, as stored bytes.
    uint8_t opaque[8] = {};
    // The opaque alpha for each depth is 0xff, the 16-bit value 0xffff little-endian, float 1.0,
    // or double 1.0.
    switch (source.bits_per_component) {
        case 8:
            opaque[0] = 0xff;
            break;
        case 16:
            StoreSample16(opaque, 0xffff);
            break;
        case 32: {
            const float one = 1.0f;
            std::memcpy(opaque, &one, sizeof one);
            break;
        }
        case 64: {
            const double one = 1.0;
            std::memcpy(opaque, &one, sizeof one);
            break;
        }
        default:
            break;  // other depths: the fourth channel stays 0
    }
    const uint64_t texels = uint64_t{source.width} * source.height;
    const uint8_t* in = source.pixels.data;
    uint8_t* out = result.pixels.data;
    // Each texel copies its three samples and then appends one alpha sample; for example, a 2x1
    // 8-bit image grows from 6 to 8 bytes.
    for (uint64_t i = 0; i < texels; ++i) {
        std::memcpy(out, in, 3 * sample);
        std::memcpy(out + 3 * sample, opaque, sample);
        in += 3 * sample;
        out += 4 * sample;
    }
    return result;
}

void tmimage::ConvertToRGB() {
    // Images with fewer than three components are logged and left unchanged.
    if (components < 3) {
        tmsyslog::Error(kImageChannel,
                        "(image '%s'  size=%ux%u  components=%u  bpc=%u  invalid for convertorgb)\n", name,
                        width, height, components, bits_per_component);
        return;
    }
    if (components == 3) return;
    const uint64_t keep = 3 * uint64_t{SampleBytes()};
    const uint64_t stride = TexelBytes();
    const uint64_t texels = pixels.IsEmpty() ? 0 : uint64_t{width} * height;
    uint8_t* p = pixels.data;
    // This works in place from the front. Texel i moves from i*stride down to i*keep, so no write
    // reaches bytes not yet read; for example, in 8-bit RGBA, texel 1 moves from byte 4 to byte 3.
    // The ranges can overlap, so memmove is used.
    for (uint64_t i = 0; i < texels; ++i) std::memmove(p + i * keep, p + i * stride, keep);
    components = 3;
    // The buffer shrinks only after the compaction.
    pixels.Resize(ByteSize());
}

bool tmimage::ReduceTo8Bits() {
    if (!IsValid()) return false;
    if (bits_per_component == 8) return true;
    // Other depths return false and leave the pixels as they were.
    if (bits_per_component != 16 && bits_per_component != 32 && bits_per_component != 64) return false;
    const uint64_t samples = uint64_t{width} * height * components;
    const uint32_t sample = SampleBytes();
    tmbytes reduced;
    reduced.Resize(samples);
    const uint8_t* in = pixels.data;
    for (uint64_t i = 0; i < samples; ++i, in += sample) {
        uint32_t v = 0;
        if (bits_per_component == 16) {
            // This scales with rounding to nearest. For example, 65535 gives 255, 32768 gives 128
            // and 128 gives 0; the largest sum, 65535*255+32767, fits in 32 bits.
            v = (uint32_t{LoadSample16(in)} * 255 + 32767) / 65535;
        } else {
            double value = 0;
            if (bits_per_component == 32) {
                float f;
                std::memcpy(&f, in, sizeof f);
                value = f;
            } else {
                std::memcpy(&value, in, sizeof value);
            }
            // Float samples are clamped to 0..1 and rounded, so 0.5 gives 128 and NaN gives 0.
            v = static_cast<uint32_t>(Clamp01(value) * 255.0 + 0.5);
        }
        reduced.data[i] = static_cast<uint8_t>(v);
    }
    pixels = std::move(reduced);
    bits_per_component = 8;
    return true;
}

void tmimage::FlipVertical() {
    const uint64_t row = RowBytes();
    if (pixels.Size() < row * height || row == 0) return;
    uint8_t* p = pixels.data;
    for (uint32_t j = 0; j < height / 2; ++j) {
        // Row j swaps with row height-1-j; for an odd height, the middle row stays where it is.
        std::swap_ranges(p + j * row, p + (j + 1) * row, p + (uint64_t{height} - 1 - j) * row);
    }
}

bool tmimage::HalveSize() {
    // Both sides must be even and the depth 8 or 16 bits; otherwise the call logs an error and
    // leaves the image unchanged.
    if (pixels.IsEmpty() || width % 2 != 0 || height % 2 != 0 ||
        (bits_per_component != 8 && bits_per_component != 16)) {
        tmsyslog::Error(kImageChannel, "invalid image for resize to half (%dx%d%dx%d)\n", width, height,
                        components, bits_per_component);
        return false;
    }
    const uint32_t half_width = width / 2;
    const uint32_t half_height = height / 2;
    const uint64_t samples_per_row = uint64_t{width} * components;
    const uint64_t half_samples_per_row = uint64_t{half_width} * components;
    const uint64_t c = components;
    // In place: output row y is written after input rows 2y and 2y+1 were read, and it lies before them.
    if (bits_per_component == 8) {
        uint8_t* p = pixels.data;
        for (uint32_t y = 0; y < half_height; ++y) {
            const uint8_t* top = p + 2 * uint64_t{y} * samples_per_row;
            const uint8_t* bottom = top + samples_per_row;
            uint8_t* out = p + uint64_t{y} * half_samples_per_row;
            for (uint64_t x = 0; x < half_width; ++x) {
                for (uint64_t k = 0; k < c; ++k) {
                    const uint64_t i = 2 * x * c + k;
                    // This is the truncated mean of the 2x2 block; for example, 1, 2, 2 and 2 sum
                    // to 7, and 7>>2 gives 1.
                    out[x * c + k] =
                        static_cast<uint8_t>((top[i] + top[i + c] + bottom[i] + bottom[i + c]) >> 2);
                }
            }
        }
    } else {
        uint8_t* p = pixels.data;
        for (uint32_t y = 0; y < half_height; ++y) {
            // For 16-bit images, every sample offset is doubled to bytes.
            const uint8_t* top = p + 2 * uint64_t{y} * samples_per_row * 2;
            const uint8_t* bottom = top + samples_per_row * 2;
            uint8_t* out = p + uint64_t{y} * half_samples_per_row * 2;
            for (uint64_t x = 0; x < half_width; ++x) {
                for (uint64_t k = 0; k < c; ++k) {
                    const uint64_t i = (2 * x * c + k) * 2;
                    // Four 16-bit samples sum to at most 262140, so the sum fits in 32 bits.
                    const uint32_t sum = uint32_t{LoadSample16(top + i)} + LoadSample16(top + i + 2 * c) +
                                         LoadSample16(bottom + i) + LoadSample16(bottom + i + 2 * c);
                    StoreSample16(out + (x * c + k) * 2, sum >> 2);
                }
            }
        }
    }
    width = half_width;
    height = half_height;
    // The buffer is shrunk only after all output rows are written.
    pixels.Resize(ByteSize());
    return true;
}

void tmimage::HalveUntil(uint32_t limit) {
    // The image is halved until both sides are within limit; for example, 1024x512 with limit 256
    // becomes 512x256, then 256x128. It stops early at the first odd side or unsupported depth.
    while (limit < width || limit < height) {
        if (!HalveSize()) return;
    }
}

std::array<double, 4> tmimage::GetPixel(uint32_t x, uint32_t y) const {
    // Coordinates out of range, or an image without components, give all zeros.
    if (x >= width || y >= height || components == 0) return {0, 0, 0, 0};
    // Channels the image lacks default to 0, 0, 0 and 1, so a 3-component image reads with alpha
    // 1.
    std::array<double, 4> c = {0, 0, 0, 1};
    const uint64_t offset = (uint64_t{y} * width + x) * TexelBytes();
    // A texel that lies past the end of the buffer reads as opaque black.
    if (offset + TexelBytes() > pixels.Size() || TexelBytes() == 0) return c;
    const uint8_t* p = pixels.data + offset;
    const uint32_t n = std::min<uint32_t>(components, 4);
    switch (bits_per_component) {
        case 8:
            for (uint32_t k = 0; k < n; ++k) c[k] = p[k] / 255.0;
            break;
        case 16:
            for (uint32_t k = 0; k < n; ++k) c[k] = LoadSample16(p + 2 * k) / 65535.0;
            break;
        case 32:
            for (uint32_t k = 0; k < n; ++k) {
                float f;
                std::memcpy(&f, p + 4 * k, sizeof f);
                c[k] = f;
            }
            break;
        case 64:
            std::memcpy(&c[0], p, sizeof(double));
            break;
        default:
            break;
    }
    return c;
}

void tmimage::SetPixelRGB(uint32_t x, uint32_t y, double r, double g, double b) {
    // With only three values, a fourth channel keeps its stored alpha.
    const double values[3] = {r, g, b};
    WriteTexel(*this, x, y, values, 3);
}

void tmimage::SetPixel(uint32_t x, uint32_t y, double r, double g, double b, double a) {
    const double values[4] = {r, g, b, a};
    WriteTexel(*this, x, y, values, 4);
}

bool ReadImageFileBytes(const tmfilename& path, tmbytes& bytes, tmstring8& reason) {
    bytes.Clear();
    uint64_t size = 0;
    // The file is read up to kTmImageMaxBytes; size receives the length used in the over-limit
    // message.
    const int64_t read = tmsysfile::ReadFileWithin(path, bytes, kTmImageMaxBytes, &size);
    if (read > 0) return true;
    if (read == tmsysfile::kOverLimit) {
        reason = tmstring8::InitFromCString("it is ");
        reason.AppendString8(tmsysfile::SizeText(size).View());
        reason.AppendString8(", more than the ");
        reason.AppendString8(tmsysfile::SizeText(kTmImageMaxBytes).View());
        reason.AppendString8(" an image file may hold");
    } else {
        // kNothingAtOffset is reported as an empty file; any other failure is reported with the
        // system's error text.
        reason = read == tmsysfile::kNothingAtOffset ? tmstring8::InitFromCString("it is empty")
                                                     : tmsysfile::LastErrorText();
    }
    // On failure, the partly filled buffer is released before returning.
    bytes.Destroy();
    return false;
}

bool ReadImageFileSize(const tmfilename& path, uint32_t& width, uint32_t& height) {
    tmstring8 extension = path.GetExtension8();
    extension.ToLowerAscii();
    // The probe is chosen by extension; an extension without a reader returns false before
    // anything is read.
    bool (*probe)(std::span<const uint8_t>, uint32_t&, uint32_t&) = nullptr;
    switch (ReaderForExtension(extension)) {
        case image_reader::kPng:
            probe = ReadPngImageSize;
            break;
        case image_reader::kTiff:
            probe = ReadTiffImageSize;
            break;
        case image_reader::kBmp:
            probe = ReadBmpImageSize;
            break;
        case image_reader::kNone:
            return false;
    }
    // The header of a PNG or BMP file lies at its start; a TIFF file's first directory often at its end.
    constexpr uint64_t kFirstRead = 4096;
    tmbytes bytes;
    const int64_t read = tmsysfile::ReadFile(path, bytes, 0, kFirstRead);
    if (read < 1) return false;
    if (probe(bytes.Span(), width, height)) return true;
    if (static_cast<uint64_t>(read) < kFirstRead) return false;  // that was the whole file
    tmstring8 reason;
    // When the first 4096 bytes do not hold the header, the whole file is read, within the image
    // byte limit, and probed again.
    return ReadImageFileBytes(path, bytes, reason) && probe(bytes.Span(), width, height);
}
