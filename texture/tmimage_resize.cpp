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

// Interleaved 8-bit channels into one float plane per channel, each value / 255, in one pass over the
// texels.
cimg_library::CImg<float> ToPlanes(const tmimage& image) {
    float scale[256];
    for (int v = 0; v < 256; ++v) scale[v] = static_cast<float>(v) / 255.0f;
    const uint64_t texels = uint64_t{image.width} * image.height;
    const uint32_t c = image.components;
    cimg_library::CImg<float> planes(image.width, image.height, 1, c);
    const uint8_t* in = image.pixels.data;
    if (c == 4) {
        float* r = planes.data(0, 0, 0, 0);
        float* g = planes.data(0, 0, 0, 1);
        float* b = planes.data(0, 0, 0, 2);
        float* a = planes.data(0, 0, 0, 3);
        for (uint64_t i = 0; i < texels; ++i, in += 4) {
            r[i] = scale[in[0]];
            g[i] = scale[in[1]];
            b[i] = scale[in[2]];
            a[i] = scale[in[3]];
        }
    } else if (c == 3) {
        float* r = planes.data(0, 0, 0, 0);
        float* g = planes.data(0, 0, 0, 1);
        float* b = planes.data(0, 0, 0, 2);
        for (uint64_t i = 0; i < texels; ++i, in += 3) {
            r[i] = scale[in[0]];
            g[i] = scale[in[1]];
            b[i] = scale[in[2]];
        }
    } else {
        for (uint32_t k = 0; k < c; ++k) {
            float* out = planes.data(0, 0, 0, k);
            const uint8_t* p = in + k;
            for (uint64_t i = 0; i < texels; ++i, p += c) out[i] = scale[*p];
        }
    }
    return planes;
}

// value x 255, truncated and clamped to 0..255 (NaN as 0).
uint8_t ToByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// The planes back into the image's interleaved 8-bit channels, in one pass over the texels.
void FromPlanes(const cimg_library::CImg<float>& planes, tmimage& image) {
    const uint64_t texels = uint64_t{image.width} * image.height;
    const uint32_t c = image.components;
    uint8_t* out = image.pixels.data;
    if (c == 4 || c == 3) {
        const float* r = planes.data(0, 0, 0, 0);
        const float* g = planes.data(0, 0, 0, 1);
        const float* b = planes.data(0, 0, 0, 2);
        const float* a = c == 4 ? planes.data(0, 0, 0, 3) : nullptr;
        for (uint64_t i = 0; i < texels; ++i, out += c) {
            out[0] = ToByte(r[i]);
            out[1] = ToByte(g[i]);
            out[2] = ToByte(b[i]);
            if (a) out[3] = ToByte(a[i]);
        }
        return;
    }
    for (uint32_t k = 0; k < c; ++k) {
        const float* in = planes.data(0, 0, 0, k);
        uint8_t* p = out + k;
        for (uint64_t i = 0; i < texels; ++i, p += c) *p = ToByte(in[i]);
    }
}

tmfilename NameOf(const tmimage& image) {
    return tmfilename::FromView(image.name.View());
}

}  // namespace

struct tmimage_resampler::planes {
    cimg_library::CImg<float> channels;
};

tmimage_resampler::tmimage_resampler(const tmimage& image) {
    if (!image.IsValid()) return;
    source_ = &image;
    if (image.bits_per_component != 8) {
        reduced_ = image;
        if (!reduced_.ReduceTo8Bits()) {
            source_ = nullptr;
            return;
        }
        source_ = &reduced_;
    }
    try {
        planes_ = std::make_unique<planes>(planes{ToPlanes(*source_)});
    } catch (...) {
        tmsyslog::Error(kChannel, "(image '%s' resize to %ux%u failed)\n", NameOf(*source_), source_->width,
                        source_->height);
        planes_.reset();
    }
}

tmimage_resampler::~tmimage_resampler() = default;

tmimage tmimage_resampler::Resize(uint32_t width, uint32_t height, uint32_t filter) const {
    if (!planes_) return tmimage();
    const tmimage& image = *source_;
    if (width == image.width && height == image.height) return image;
    const tmfilename name = NameOf(image);
    if (!tmimage::CheckSize(name, width, height, image.components, 8)) return tmimage();
    tmimage result;
    try {
        const uint32_t c = image.components;
        const cimg_library::CImg<float> resized =
            planes_->channels.get_resize(static_cast<int>(width), static_cast<int>(height), 1,
                                         static_cast<int>(c), CimgInterpolation(filter), 0, 0);
        if (resized.width() != static_cast<int>(width) || resized.height() != static_cast<int>(height)) {
            throw cimg_library::CImgInstanceException("unexpected size");
        }
        result.Allocate(width, height, c, 8, tmstring16::InitFromCString("img"));
        FromPlanes(resized, result);
    } catch (...) {
        tmsyslog::Error(kChannel, "(image '%s' resize to %ux%u failed)\n", name, width, height);
        return tmimage();
    }
    return result;
}

tmimage ResizeImage(const tmimage& image, uint32_t width, uint32_t height, uint32_t filter) {
    if (!image.IsValid()) return tmimage();
    if (width == image.width && height == image.height && image.bits_per_component == 8) return image;
    // A size that cannot be made is refused before the planes are built.
    if (!tmimage::CheckSize(NameOf(image), width, height, image.components, 8)) return tmimage();
    return tmimage_resampler(image).Resize(width, height, filter);
}
