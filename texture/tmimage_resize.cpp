// The one translation unit that includes CImg: no display, no messages, no OpenMP (defining
// cimg_use_openmp at all would switch it on), and its exceptions end here.
#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

#include "texture/tmimage_resize.h"

#include <vector>

#include "foundation/tmsyslog.h"

namespace {

constexpr char kImageResizeChannel[] = "tmimage";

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

// One channel of the interleaved 8-bit texels as a float plane, each value / 255. Channels are kept as
// separate images (resampled one by one, which gives what resampling them together gives): each buffer is
// a quarter of a four-channel one, small enough for the heap to reuse its memory from call to call rather
// than map fresh pages every time.
cimg_library::CImg<float> ToPlane(const tmimage& image, uint32_t channel) {
    float scale[256];
    for (int v = 0; v < 256; ++v) scale[v] = static_cast<float>(v) / 255.0f;
    const uint64_t texels = uint64_t{image.width} * image.height;
    const uint32_t c = image.components;
    cimg_library::CImg<float> plane(image.width, image.height, 1, 1);
    float* out = plane.data();
    const uint8_t* in = image.pixels.data + channel;
    for (uint64_t i = 0; i < texels; ++i, in += c) out[i] = scale[*in];
    return plane;
}

// value x 255, truncated and clamped to 0..255 (NaN as 0).
uint8_t ToByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// A resampled plane back into one channel of the image's interleaved 8-bit texels.
void FromPlane(const cimg_library::CImg<float>& plane, uint32_t channel, tmimage& image) {
    const uint64_t texels = uint64_t{image.width} * image.height;
    const uint32_t c = image.components;
    const float* in = plane.data();
    uint8_t* out = image.pixels.data + channel;
    for (uint64_t i = 0; i < texels; ++i, out += c) *out = ToByte(in[i]);
}

tmfilename NameOf(const tmimage& image) {
    return tmfilename::FromView(image.name.View());
}

}  // namespace

struct tmimage_resampler::planes {
    std::vector<cimg_library::CImg<float>> channels;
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
        planes_ = std::make_unique<planes>();
        planes_->channels.reserve(source_->components);
        for (uint32_t k = 0; k < source_->components; ++k) planes_->channels.push_back(ToPlane(*source_, k));
    } catch (...) {
        tmsyslog::Error(kImageResizeChannel, "(image '%s' resize to %ux%u failed)\n", NameOf(*source_),
                        source_->width, source_->height);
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
        result.Allocate(width, height, image.components, 8, tmstring16::InitFromCString("img"));
        const int interpolation = CimgInterpolation(filter);
        for (uint32_t k = 0; k < image.components; ++k) {
            const cimg_library::CImg<float> resized = planes_->channels[k].get_resize(
                static_cast<int>(width), static_cast<int>(height), 1, 1, interpolation, 0, 0);
            if (resized.width() != static_cast<int>(width) || resized.height() != static_cast<int>(height)) {
                throw cimg_library::CImgInstanceException("unexpected size");
            }
            FromPlane(resized, k, result);
        }
    } catch (...) {
        tmsyslog::Error(kImageResizeChannel, "(image '%s' resize to %ux%u failed)\n", name, width, height);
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
