#pragma once
// Colours of the generated ground: the named paint colours of ground texts and the base colours of ground
// materials by brightness or by a preset number. A colour is four float32 values r, g, b, a (x, y, z, w of
// vector4_float32), each in 0..1; the arithmetic is single precision. Pure functions; any thread.

#include <cstdint>
#include <string_view>

#include "reflection/tmprimitives.h"

// The paint colour of a name compared exactly ("black", "red", "yellow", "green", "blue"); any other name,
// "white" and "Red" included, is the light grey 180/255. Alpha 1.
vector4_float32 ColorFromName(std::string_view name);

// The base colour of a ground material of the given type at a brightness (0 black, 1 full): per channel
// the curve through (0, 0) and (1, k) for k = 195/255, 200/255, 205/255, or 185/255, 200/255, 215/255 for
// a type that begins with "blue" in any case. Alpha 1.
vector4_float32 BaseColorFromBrightness(std::string_view type, double brightness);
// The same at an integer brightness level n, the brightness (n + 0.5) / 8.
vector4_float32 BaseColorFromBrightnessLevel(std::string_view type, int32_t level);

// The base colour preset of a variation number 1..5; any other number gives the default (88, 107, 76)/255.
vector4_float32 BaseColorFromVariation(int32_t variation);
