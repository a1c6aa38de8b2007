/*
 * Maps a material name to a surface type by searching it for known words.
 */
#include "generation/tmsurface_type.h"

int32_t SurfaceTypeFromName(std::string_view material) {
    if (material.find("asphalt") != std::string_view::npos) return kTmSurfaceAsphalt;
    if (material.find("grass") != std::string_view::npos) return kTmSurfaceGrass;
    if (material.find("concrete") != std::string_view::npos) return kTmSurfaceConcrete;
    // A name with none of the words, including an empty one, falls back to asphalt.
    return kTmSurfaceAsphalt;
}
