// The one translation unit that includes CImg: no display, no messages, no OpenMP (defining
// cimg_use_openmp at all would switch it on), and its exceptions end here.
#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

#include "texture/tmimage_resize.h"

#include "foundation/tmsyslog.h"

namespace {

constexpr char kChannel[] = "tmimage";

// CImg's interpolation types: 1 nearest neighbour, 3 linear, 5 cubic, 6 Lanczos.
int CimgInterpolation(uint32_t filter) {
    switch (filter) {
        case kTmResizeNearest:
            return 1;
        case kTmResizeLinear:
            return 3;
        case kTmResizeLanczos:
            return 6;
        default:
            return 5;
    }
}

// Interleaved 8-bit channels into one float plane per channel, each value / 255.
cimg_library::CImg<float> ToPlanes(const tmimage& image) {
    float scale[256];
    for (int v = 0; v < 256; ++v) scale[v] = static_cast<float>(v) / 255.0f;
    const uint64_t texels = uint64_t{image.width} * image.height;
    const uint32_t c = image.components;
    cimg_library::CImg<float> planes(image.width, image.height, 1, c);
    const uint8_t* in = image.pixels.data;
    for (uint32_t k = 0; k < c; ++k) {
        float* out = planes.data(0, 0, 0, k);
        const uint8_t* p = in + k;
        for (uint64_t i = 0; i < texels; ++i, p += c) out[i] = scale[*p];
    }
    return planes;
}

// value x 255, truncated and clamped to 0..255 (NaN as 0).
uint8_t ToByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

tmimage ResizeImage(const tmimage& image, uint32_t width, uint32_t height, uint32_t filter) {
    if (!image.IsValid()) return tmimage();
    if (image.bits_per_component != 8) {
        tmimage reduced = image;
        if (!reduced.ReduceTo8Bits()) return tmimage();
        return ResizeImage(reduced, width, height, filter);
    }
    if (width == image.width && height == image.height) return image;
    const tmfilename name = tmfilename::FromView(image.name.View());
    if (!tmimage::CheckSize(name, width, height, image.components, 8)) return tmimage();
    tmimage result;
    try {
        const cimg_library::CImg<float> resized =
            ToPlanes(image).get_resize(static_cast<int>(width), static_cast<int>(height), 1,
                                       static_cast<int>(image.components), CimgInterpolation(filter), 0, 0);
        if (resized.width() != static_cast<int>(width) || resized.height() != static_cast<int>(height)) {
            throw cimg_library::CImgInstanceException("unexpected size");
        }
        result.Allocate(width, height, image.components, 8, tmstring16::InitFromCString("img"));
        const uint64_t texels = uint64_t{width} * height;
        const uint32_t c = image.components;
        for (uint32_t k = 0; k < c; ++k) {
            const float* in = resized.data(0, 0, 0, k);
            uint8_t* out = result.pixels.data + k;
            for (uint64_t i = 0; i < texels; ++i, out += c) *out = ToByte(in[i]);
        }
    } catch (...) {
        tmsyslog::Error(kChannel, "(image '%s' resize to %ux%u failed)\n", name, width, height);
        return tmimage();
    }
    return result;
}
