#pragma once
// Resampling of 8-bit images to any size through CImg, as the texture conversion scales images and builds
// mip levels. CImg is confined to tmimage_resize.cpp.

#include <cstdint>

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
