#pragma once
// tmimage: the uncompressed picture the texture conversion works on. The images beside an airport (BMP,
// PNG and TIFF files) are read into it, converted between channel layouts, scaled down by halves and handed
// to the block encoders.
//
// Pixels are rows back to back without padding, each texel holding its channels in order; samples are
// unsigned 8- or 16-bit integers (16-bit little-endian), 32-bit floats or 64-bit doubles. Row order is
// chosen by the reader's top_first flag: set, the first stored row is the top of the picture; unset, the
// bottom (the file's rows are reversed where needed).
//
//   tmimage image = tmimage::Load(path, /*top_first=*/true);   // failures are logged on "tmimage"
//   if (!image.IsValid()) return false;
//   image.ReduceTo8Bits();
//   image.HalveUntil(1024);
//
// The readers take any bytes: sizes are checked before anything is allocated (sides 1..32768, at most
// 1 GiB of pixels), nothing reads outside the file's bytes, and a failure leaves an empty image and one
// error line naming the file. Images are plain values owned by one thread; images are read on many threads
// at once.

#include <array>
#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"

// Largest side of an image, in texels.
inline constexpr uint32_t kTmImageMaxSide = 32768;
// Largest pixel buffer of an image, and largest image file read, in bytes.
inline constexpr uint64_t kTmImageMaxBytes = uint64_t{1} << 30;

struct tmimage {
    uint32_t width = 0;               // texels per row
    uint32_t height = 0;              // rows
    uint32_t components = 0;          // channels per texel: 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA (TIFF: more)
    uint32_t bits_per_component = 0;  // 8 or 16 (unsigned), 32 (float), 64 (double)
    tmbytes pixels;                   // width x components x (bits / 8) x height bytes
    tmstring16 name;                  // the path the image was read from, or its maker's name for it

    // An image of the given layout, all bytes 0. The size is the caller's: check outside input first
    // (IsSupportedSize).
    static tmimage InitSized(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                             const tmstring16& name);
    // The same on this record: fields, name, and pixels of the byte size, all bytes 0.
    void Allocate(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                  const tmstring16& name);
    // Numbers 0 and pixels freed; the name is kept.
    void Clear();
    // Everything freed, the name too.
    void Destroy();

    // Pixels present and every number non-zero.
    bool IsValid() const;
    // Bytes of one sample, one texel, one row and the whole picture for the current fields.
    uint32_t SampleBytes() const { return bits_per_component / 8; }
    uint64_t TexelBytes() const { return uint64_t{components} * SampleBytes(); }
    uint64_t RowBytes() const { return uint64_t{width} * TexelBytes(); }
    uint64_t ByteSize() const { return RowBytes() * height; }

    // Sides 1..kTmImageMaxSide and a byte size of at most kTmImageMaxBytes (depths below 8 bits give a byte
    // size of 0 and pass: the readers report those themselves).
    static bool IsSupportedSize(uint64_t width, uint64_t height, uint64_t components, uint64_t bits);
    // IsSupportedSize, else the error line "(image '%s' has an unsupported size %dx%d)" with name, width and
    // height.
    static bool CheckSize(const tmfilename& name, int64_t width, int64_t height, uint64_t components,
                          uint64_t bits);

    // Reads a BMP, PNG or TIFF file chosen by the path's extension; a path without an extension is tried
    // with ".png", ".jpg", ".jpeg", ".tif", ".tga", ".gif" and ".bmp" appended, the first existing one
    // deciding. A missing or empty file logs "(image '%s' not found)"; every later failure logs "(unable to
    // load image '%s')" after the reader's own line. The result is named after the path; empty on failure.
    static tmimage Load(const tmfilename& path, bool top_first);

    // 4 channels: a copy. 3 channels: a new image "img_rgba" with an opaque fourth channel (255, 65535 or
    // 1.0 by depth). Any other count: an empty image.
    static tmimage ConvertToRGBA(const tmimage& source);
    // In place to the first three channels. Fewer than three: the error line "(image '%s'  size=%ux%u
    // components=%u  bpc=%u  invalid for convertorgb)" and unchanged.
    void ConvertToRGB();
    // In place to 8 bits per channel: 16-bit samples as (v * 255 + 32767) / 65535, floats and doubles
    // clamped to 0..1 (NaN as 0) and rounded from v * 255. False (unchanged) for other depths and invalid
    // images; an 8-bit image is left as it is (true).
    bool ReduceTo8Bits();

    // Row j is exchanged with row height - 1 - j.
    void FlipVertical();
    // In place to half width and half height, each sample the truncated mean of its 2x2 block. Needs pixels,
    // even sides and 8 or 16 bits; otherwise the error line "invalid image for resize to half (%dx%d%dx%d)"
    // and false.
    bool HalveSize();
    // Halves while the width or the height is above the limit; stops at the first halving that fails.
    void HalveUntil(uint32_t limit);

    // The texel's channels scaled to 0..1 (floats as they are) and filled up as (c0, 0, 0, 1),
    // (c0, c1, 0, 1), (c0, c1, c2, 1) or all four; 64-bit images give (c0, 0, 0, 1), other depths
    // (0, 0, 0, 1); outside the image or without channels (0, 0, 0, 0).
    std::array<double, 4> GetPixel(uint32_t x, uint32_t y) const;
    // Writes the values clamped to 0..1 (NaN as 0) and scaled to the 8- or 16-bit range (truncated) into as
    // many channels as the texel has (SetPixelRGB at most three). Other depths and positions outside the
    // image are not written.
    void SetPixelRGB(uint32_t x, uint32_t y, double r, double g, double b);
    void SetPixel(uint32_t x, uint32_t y, double r, double g, double b, double a);
};
