#pragma once
// Images made from images by the naming rules of the material system: normal maps from height (bump) maps,
// normal maps reduced to their two stored components, reflection maps, and colour images combined with a
// separate alpha image. Each returns a new 8-bit image and leaves its input alone; deeper inputs are read
// as they are (16 bits) or reduced to 8 bits first. Pure functions of their arguments, any thread.

#include <cstdint>

#include "texture/tmimage.h"

// A normal map "normal" of the image's size with 2 channels (x, y) from the height in the first channel of
// an 8- or 16-bit image: per texel a 3x3 Sobel gradient over the neighbours, wrapping around the edges
// ("upper" is the previous stored row), dx = 2(left - right) + (upper left + lower left) - (upper right +
// lower right), dy = 2(lower - upper) + (lower left + lower right) - (upper left + upper right); the vector
// (dx·strength, dy·strength, t), t = 255 for 8 bits and 65280 for 16 bits, normalised, and its x and y
// mapped from -1..1 to 0..255 (truncated). Other depths and invalid images give an empty image.
tmimage BumpToNormal(const tmimage& image, double strength);

// A normal map "normal" with 2 channels: each texel's first three channels (tmimage::GetPixel, missing ones
// 0) mapped from 0..1 to -1..1, normalised (a zero vector stays zero), mapped back and stored as x, y.
tmimage NormalToTwoChannels(const tmimage& image);

// A new image "reflection" with the given channel count (1..4): its first channel is the image's first
// channel, the others are 0. Invalid images and other counts give an empty image.
tmimage ReflectionFromImage(const tmimage& image, uint32_t channels);

// A new 4-channel image "specular": the three colour channels of rgb and the first channel of alpha. Needs
// rgb with 3 channels and alpha of the same size; otherwise an empty image.
tmimage CombineRGBAlpha(const tmimage& rgb, const tmimage& alpha);
