/*
 * Makes new 8-bit images from existing ones: normal maps from height maps through a wrapping Sobel
 * filter, two-channel normals from three-channel ones, reflection maps from a first channel, and
 * RGB joined with a separate alpha. BumpToNormal reads 16-bit heights as they are, while the other
 * makers first pass deeper inputs through EightBitMap into a local holder. The reference it
 * returns is valid only while that holder lives. Each output is allocated with all bytes 0, so
 * channels that are never written stay 0.
 */
#include "texture/tmimage_maps.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// The image itself when it is 8-bit, else a copy reduced to 8 bits in holder (empty when that fails).
const tmimage& EightBitMap(const tmimage& image, tmimage& holder) {
    if (image.bits_per_component == 8) return image;
    holder = image;
    // ReduceTo8Bits fails for unsupported depths or invalid images; clearing the copy makes it
    // invalid, so the callers' IsValid check turns it into an empty result.
    if (!holder.ReduceTo8Bits()) holder.Clear();
    return holder;
}

// Height of the texel's first channel, 8 or 16 bits.
double Height(const tmimage& image, uint64_t x, uint64_t y) {
    // 16-bit samples are little-endian, so the first channel is the low byte plus the high byte
    // shifted by 8.
    const uint8_t* p = image.pixels.data + (y * image.width + x) * image.TexelBytes();
    return image.bits_per_component == 8 ? p[0] : static_cast<double>(p[0] | p[1] << 8);
}

}  // namespace

tmimage BumpToNormal(const tmimage& image, double strength) {
    tmimage normal;
    if (!image.IsValid() || (image.bits_per_component != 8 && image.bits_per_component != 16)) return normal;
    normal.Allocate(image.width, image.height, 2, 8, tmstring16::InitFromCString("normal"));
    // 65280 is 255 x 256. A 16-bit map whose heights are an 8-bit map's times 256 scales dx, dy
    // and t alike and so gives the same normals.
    const double t = image.bits_per_component == 8 ? 255.0 : 65280.0;
    const uint64_t w = image.width;
    const uint64_t h = image.height;
    for (uint64_t y = 0; y < h; ++y) {
        // Rows wrap, so row 0 takes the last row as its upper neighbour. With a height of 1 both
        // neighbours are row 0 and dy is 0.
        const uint64_t up = (y + h - 1) % h;
        const uint64_t down = (y + 1) % h;
        for (uint64_t x = 0; x < w; ++x) {
            const uint64_t left = (x + w - 1) % w;
            const uint64_t right = (x + 1) % w;
            const double upper_left = Height(image, left, up);
            const double upper = Height(image, x, up);
            const double upper_right = Height(image, right, up);
            const double l = Height(image, left, y);
            const double r = Height(image, right, y);
            const double lower_left = Height(image, left, down);
            const double lower = Height(image, x, down);
            const double lower_right = Height(image, right, down);
            // On a flat area dx = dy = 0, the vector is (0, 0, t) and both stored channels become
            // 0.5 x 255 truncated, that is 127.
            const double dx = 2.0 * (l - r) + (upper_left + lower_left) - (upper_right + lower_right);
            const double dy = 2.0 * (lower - upper) + (lower_left + lower_right) - (upper_left + upper_right);
            const double nx = dx * strength;
            const double ny = dy * strength;
            const double length = std::sqrt(nx * nx + ny * ny + t * t);  // t > 0: never zero
            normal.SetPixelRGB(static_cast<uint32_t>(x), static_cast<uint32_t>(y), (nx / length + 1.0) * 0.5,
                               (ny / length + 1.0) * 0.5, 0.0);
        }
    }
    return normal;
}

tmimage NormalToTwoChannels(const tmimage& image) {
    tmimage normal;
    if (!image.IsValid()) return normal;
    normal.Allocate(image.width, image.height, 2, 8, tmstring16::InitFromCString("normal"));
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const std::array<double, 4> c = image.GetPixel(x, y);
            // For a 2-channel input GetPixel gives c[2] = 0, which maps to -1 here.
            double v[3] = {c[0] * 2.0 - 1.0, c[1] * 2.0 - 1.0, c[2] * 2.0 - 1.0};
            const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // The length is 0 only when the first three channels are all exactly 0.5; that texel
            // is stored as 127, 127.
            if (length > 0.0) {
                for (double& component : v) component /= length;
            }
            normal.SetPixelRGB(x, y, (v[0] + 1.0) * 0.5, (v[1] + 1.0) * 0.5, 0.0);
        }
    }
    return normal;
}

tmimage ReflectionFromImage(const tmimage& image, uint32_t channels) {
    tmimage reflection;
    tmimage holder;
    const tmimage& source = EightBitMap(image, holder);
    // This check comes after the reduction, so inputs of an unsupported depth also give an empty
    // image.
    if (!source.IsValid() || channels < 1 || channels > 4) return reflection;
    reflection.Allocate(source.width, source.height, channels, 8, tmstring16::InitFromCString("reflection"));
    const uint64_t texels = uint64_t{source.width} * source.height;
    const uint8_t* in = source.pixels.data;
    uint8_t* out = reflection.pixels.data;
    // Stepping by source.components picks the first channel of each texel, whatever the input's
    // channel count.
    for (uint64_t i = 0; i < texels; ++i) out[i * channels] = in[i * source.components];
    return reflection;
}

tmimage CombineRGBAlpha(const tmimage& rgb, const tmimage& alpha) {
    tmimage combined;
    tmimage rgb_holder;
    tmimage alpha_holder;
    const tmimage& colour = EightBitMap(rgb, rgb_holder);
    const tmimage& mask = EightBitMap(alpha, alpha_holder);
    // Sizes are compared after reduction. The mask may have any channel count, and only its first
    // channel is used.
    if (!colour.IsValid() || !mask.IsValid() || colour.components != 3 || colour.width != mask.width ||
        colour.height != mask.height) {
        return combined;
    }
    combined.Allocate(colour.width, colour.height, 4, 8, tmstring16::InitFromCString("specular"));
    const uint64_t texels = uint64_t{colour.width} * colour.height;
    const uint8_t* in = colour.pixels.data;
    const uint8_t* a = mask.pixels.data;
    uint8_t* out = combined.pixels.data;
    for (uint64_t i = 0; i < texels; ++i) {
        std::memcpy(out + 4 * i, in + 3 * i, 3);
        out[4 * i + 3] = a[i * mask.components];
    }
    return combined;
}
