#pragma once
// Resampling of 8-bit images to any size through CImg, as the texture conversion scales images and builds
// mip levels. CImg is confined to tmimage_resize.cpp.

#include <cstdint>
#include <memory>

#include "texture/tmimage.h"

// Filters of ResizeImage; any other number selects cubic interpolation.
inline constexpr uint32_t kTmResizeNearest = 0;
inline constexpr uint32_t kTmResizeLinear = 1;
inline constexpr uint32_t kTmResizeLanczos = 3;

// A new 8-bit image "img" of width x height with the image's channel count: the channels as floats
// (value / 255) in planes, resampled by CImg (boundary conditions 0, no centring; when shrinking, its
// Lanczos filter averages the covered texels) and written back as value x 255, truncated and clamped to
// 0..255. The same size gives a copy. Deeper images are first reduced to 8 bits (tmimage::ReduceTo8Bits).
// An invalid image gives an empty one; an unsupported target size or a failed resampling gives an empty
// image after an error line on "tmimage". Any thread; single-threaded inside.
tmimage ResizeImage(const tmimage& image, uint32_t width, uint32_t height, uint32_t filter);

// One image's channels as the float planes ResizeImage resamples, converted once, so that a mip chain of
// several sizes is made from one conversion; Resize gives what ResizeImage gives for the same image. The
// image must outlive the resampler (an 8-bit image is not copied). Used by one thread at a time.
class tmimage_resampler {
public:
    // An invalid image leaves the resampler invalid (every Resize gives an empty image).
    explicit tmimage_resampler(const tmimage& image);
    ~tmimage_resampler();
    tmimage_resampler(const tmimage_resampler&) = delete;
    tmimage_resampler& operator=(const tmimage_resampler&) = delete;

    bool IsValid() const { return planes_ != nullptr; }
    // ResizeImage (image, width, height, filter) of the image given at construction.
    tmimage Resize(uint32_t width, uint32_t height, uint32_t filter) const;

private:
    struct planes;
    const tmimage* source_ = nullptr;  // 8 bits per channel: the image itself or reduced_
    tmimage reduced_;                  // a deeper image reduced to 8 bits
    std::unique_ptr<planes> planes_;
};
