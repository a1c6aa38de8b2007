#pragma once
// The premodelled runway decals for the decal meshing tests and benchmark: the resource scene as a
// conversion loads it (geometry names lower case, without their file suffix), built in memory from the
// same function the shipped files are written from.

#include "generation/tmairport_pd_resources.h"
#include "xgl/tmxglscene.h"

namespace decal_test {

// The resource scene: the 42 runway designator and marking meshes "rwy_identifier_decal_..." (with the
// rooftop objects and the sign support).
inline tmxglscene RunwayIdentifierScene() {
    return BuildResourceScene();
}

}  // namespace decal_test
