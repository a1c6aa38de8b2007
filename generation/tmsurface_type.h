#pragma once
// Surface types of paved and unpaved ground, read from material names. The runway layout, the tarmac
// polygons and the ground geometry share this one reading, so a runway and a paved area of the same
// material always get the same surface.

#include <cstdint>
#include <string_view>

inline constexpr int32_t kTmSurfaceGrass = 0;
inline constexpr int32_t kTmSurfaceAsphalt = 1;
inline constexpr int32_t kTmSurfaceConcrete = 3;

// The surface type a material name stands for, by case-sensitive substring, first match winning:
// "asphalt" asphalt, else "grass" grass, else "concrete" concrete, else asphalt ("Asphalt_runway" holds
// none of the three words and is asphalt by default).
int32_t SurfaceTypeFromName(std::string_view material);
