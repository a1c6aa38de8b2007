#pragma once
// Properties every image reader keeps on any input: a read with top_first succeeds exactly when the read
// without it does, and their rows are each other's in reverse order; a read image is valid, within the size
// limits, its pixels exactly the layout's byte size; a failed read leaves an empty image. The format's size
// probe tells the sides of every image its reader reads.

#include <cstdint>
#include <cstring>
#include <span>

#include "foundation/tmfilename.h"
#include "texture/tmimage.h"

using tmfuzz_image_reader = bool (*)(std::span<const uint8_t>, const tmfilename&, bool, tmimage&);

inline void TmFuzzCheckImage(bool read, const tmimage& image) {
    if (!read) {
        if (image.IsValid() || !image.pixels.IsEmpty()) __builtin_trap();
        return;
    }
    if (!image.IsValid()) __builtin_trap();
    if (!tmimage::IsSupportedSize(image.width, image.height, image.components, image.bits_per_component)) {
        __builtin_trap();
    }
    if (image.pixels.Size() != image.ByteSize()) __builtin_trap();
}

// Reads the bytes in both row orders and checks the properties; returns the top-first image.
inline tmimage TmFuzzReadBothWays(tmfuzz_image_reader reader, std::span<const uint8_t> bytes,
                                  const char* name) {
    const tmfilename path = tmfilename::InitFromString8(name);
    tmimage top;
    const bool read_top = reader(bytes, path, true, top);
    TmFuzzCheckImage(read_top, top);
    tmimage bottom;
    const bool read_bottom = reader(bytes, path, false, bottom);
    TmFuzzCheckImage(read_bottom, bottom);
    if (read_top != read_bottom) __builtin_trap();
    if (!read_top) return top;
    if (top.width != bottom.width || top.height != bottom.height || top.components != bottom.components ||
        top.bits_per_component != bottom.bits_per_component) {
        __builtin_trap();
    }
    const uint64_t row = top.RowBytes();
    for (uint64_t y = 0; y < top.height; ++y) {
        if (std::memcmp(top.pixels.data + y * row, bottom.pixels.data + (top.height - 1 - y) * row, row) !=
            0) {
            __builtin_trap();
        }
    }
    return top;
}

using tmfuzz_size_probe = bool (*)(std::span<const uint8_t>, uint32_t&, uint32_t&);

// Runs the size probe on the bytes; for an image that was read it must tell the image's sides.
inline void TmFuzzCheckSizeProbe(tmfuzz_size_probe probe, std::span<const uint8_t> bytes,
                                 const tmimage& image) {
    uint32_t width = 0;
    uint32_t height = 0;
    const bool told = probe(bytes, width, height);
    if (image.IsValid() && (!told || width != image.width || height != image.height)) __builtin_trap();
}
