// BMP files from untrusted bytes. Invariants: nothing reads outside the input (ASan), both row orders agree
// (texture_image_checks.h), and the image equals what a decoder written straight from the format's rules
// makes of the bytes — the same refusals, the same texels.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/tmsyslog.h"
#include "texture/tmimage_readers.h"
#include "texture_image_checks.h"

namespace {

uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The reference: texels top row first, or false for a refused file.
bool ReferenceDecode(const uint8_t* data, size_t size, uint32_t& components, std::vector<uint8_t>& texels,
                     uint32_t& width, uint32_t& height) {
    if (size < 54 || data[0] != 'B' || data[1] != 'M' || Le(data + 14, 4) < 40) return false;
    const int32_t w = static_cast<int32_t>(Le(data + 18, 4));
    const int32_t h = static_cast<int32_t>(Le(data + 22, 4));
    const uint32_t bits = Le(data + 28, 2);
    const uint32_t compression = Le(data + 30, 4);
    if ((bits != 24 && bits != 32) || (compression != 0 && compression != 3)) return false;
    if (w <= 0 || w > 32768 || h == 0 || h == INT_MIN || h > 32768 || h < -32768) return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h < 0 ? -h : h);
    components = bits / 8;
    if (uint64_t{width} * height * components > (uint64_t{1} << 30)) return false;
    const uint64_t offset = Le(data + 10, 4);
    const uint64_t stride = (uint64_t{bits} * width + 31) / 32 * 4;
    if (offset > size || (size - offset) / stride < height) return false;
    texels.resize(uint64_t{width} * height * components);
    for (uint32_t y = 0; y < height; ++y) {
        // Positive heights store the bottom row first.
        const uint32_t stored = h > 0 ? height - 1 - y : y;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* in = data + offset + stored * stride + uint64_t{x} * components;
            uint8_t* out = &texels[(uint64_t{y} * width + x) * components];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (components == 4) out[3] = in[3];
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tmimage image = TmFuzzReadBothWays(ReadBmpImage, {data, size}, "fuzz.bmp");
    TmFuzzCheckSizeProbe(ReadBmpImageSize, {data, size}, image);
    uint32_t components = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> texels;
    const bool expected = ReferenceDecode(data, size, components, texels, width, height);
    if (expected != image.IsValid()) __builtin_trap();
    if (!expected) return 0;
    if (image.width != width || image.height != height || image.components != components ||
        image.bits_per_component != 8 || image.pixels.Size() != texels.size() ||
        std::memcmp(image.pixels.data, texels.data(), texels.size()) != 0) {
        __builtin_trap();
    }
    return 0;
}
