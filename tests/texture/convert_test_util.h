#pragma once
// Helpers of the conversion and encoding tests: generated pictures, PNG and TIFF files written from them,
// ".ttx" results read back, and libsquish's whole-image encoder as the reference of the block encoding.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <png.h>
#include <squish.h>

#include "foundation/tmfilename.h"
#include "tests/texture/texture_test_util.h"
#include "texture/tmimage.h"
#include "texture/tmtexture.h"
#include "texture/tmtexture_file.h"

// A picture that differs from texel to texel: smooth ramps with a little structure, alpha (channel 3, or
// channel 1 of two) falling from left to right. seed varies it.
inline tmimage ConvertTestPicture(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed = 0) {
    tmimage image = tmimage::InitSized(width, height, channels, 8, tmstring16::InitFromCString("picture"));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.pixels.data + (uint64_t{y} * width + x) * channels;
            const uint32_t values[4] = {
                (x * 255 / (width > 1 ? width - 1 : 1) + seed * 17) & 255,
                (y * 255 / (height > 1 ? height - 1 : 1) + (x / 3) * 5) & 255,
                ((x + 2 * y) * 37 + seed * 29) & 255,
                255 - x * 200 / (width > 1 ? width - 1 : 1),
            };
            for (uint32_t k = 0; k < channels; ++k) {
                p[k] = static_cast<uint8_t>(channels == 2 && k == 1 ? values[3] : values[k % 4]);
            }
        }
    }
    return image;
}

// Columns of varying colour, every row alike: each 4x4 block holds at most four colours at every mip level,
// which keeps the encoder's cluster fit quick on big pictures.
inline tmimage ConvertTestColumns(uint32_t width, uint32_t height, uint32_t channels) {
    tmimage row = ConvertTestPicture(width, 1, channels, 3);
    tmimage image = tmimage::InitSized(width, height, channels, 8, tmstring16::InitFromCString("columns"));
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(image.pixels.data + y * image.RowBytes(), row.pixels.data, image.RowBytes());
    }
    return image;
}

// An 8-bit image of 1 to 4 channels as a PNG file (libpng's simplified writer).
inline bool WriteConvertTestPng(const std::string& path, const tmimage& image) {
    static const png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
    if (image.bits_per_component != 8 || image.components < 1 || image.components > 4) return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = kFormats[image.components - 1];
    png.flags = PNG_IMAGE_FLAG_FAST;  // big test pictures: quick zlib settings
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data, 0, nullptr) != 0;
}

// 8-bit gray or RGB texels (rows top first) as an uncompressed TIFF file. Defined in
// convert_test_tiff.cpp, apart from the engine's headers: libtiff's headers declare integer type names of
// their own that clash with the engine's.
bool WriteConvertTestTiff(const std::string& path, uint32_t width, uint32_t height, uint32_t components,
                          const uint8_t* texels);

// A ".ttx" file read back into texture; false when it cannot be read.
inline bool ReadConvertedTtx(const std::string& path, tmtexturevalue& texture) {
    return LoadTtxFile(tmfilename::InitFromString8(path), nullptr, texture);
}

// libsquish's whole-image encoder runs under OpenMP when the library is built with it: one thread keeps
// the reference from starting a team of threads per call.
inline void SquishOnOneThread() {
    using set_threads = void (*)(int);
    if (void* symbol = dlsym(RTLD_DEFAULT, "omp_set_num_threads")) reinterpret_cast<set_threads>(symbol)(1);
}

// The texels of an 8-bit level as libsquish reads them for the format: BC4 reads red, BC5 red and green,
// BC1 and BC3 all four (BC1 needs opaque alpha). Two channels in BC3 are gray with alpha.
inline std::vector<uint8_t> SquishTexels(const tmimage& level, bool normal) {
    const uint64_t texels = uint64_t{level.width} * level.height;
    std::vector<uint8_t> rgba(texels * 4, 0);
    const uint32_t c = level.components;
    for (uint64_t i = 0; i < texels; ++i) {
        const uint8_t* p = level.pixels.data + i * c;
        uint8_t* out = &rgba[i * 4];
        if (normal) {
            out[0] = p[0];
            out[1] = c >= 2 ? p[1] : 0;
            out[3] = 255;
        } else if (c == 1) {
            out[0] = p[0];  // BC4 reads red alone
            out[3] = 255;
        } else if (c == 2) {
            out[0] = out[1] = out[2] = p[0];
            out[3] = p[1];
        } else {
            std::memcpy(out, p, 3);
            out[3] = c == 4 ? p[3] : 255;
        }
    }
    return rgba;
}

// libsquish flags of a level: what the engine's BC encoding uses for it.
inline int SquishFlags(uint32_t channels, bool normal) {
    const int format = normal          ? squish::kBc5
                       : channels == 1 ? squish::kBc4
                       : channels == 3 ? squish::kDxt1
                                       : squish::kDxt5;
    return format | squish::kColourIterativeClusterFit;
}

// squish::CompressImage of the level with the flags.
inline std::vector<uint8_t> SquishCompressImage(const tmimage& level, bool normal) {
    SquishOnOneThread();
    const std::vector<uint8_t> rgba = SquishTexels(level, normal);
    const int flags = SquishFlags(level.components, normal);
    std::vector<uint8_t> blocks(static_cast<size_t>(squish::GetStorageRequirements(
        static_cast<int>(level.width), static_cast<int>(level.height), flags)));
    squish::CompressImage(rgba.data(), static_cast<int>(level.width), static_cast<int>(level.height),
                          blocks.data(), flags);
    return blocks;
}
