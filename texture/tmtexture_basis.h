#pragma once
// Basis textures: ".basis" files and the basis data that "type_basisu" ".ttx" records carry, transcoded into
// block-compressed levels (BC1, BC3 or BC7) that a tmtexturevalue holds.
//
// The transcoder is not part of this build yet: both functions fail, so such textures are reported as not
// loadable by their callers' lines.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "texture/tmtexture.h"

// Loads a ".basis" file into texture (every level of its first image, BC3 with alpha, else BC1). False on
// failure.
bool LoadBasisFile(const tmfilename& path, tmtexturevalue& texture);

// Transcodes the basis file in source into output (the levels back to back); width and height become the
// image's size and type the decoded type code. name is used in the failure lines. False on failure.
bool TranscodeBasisData(const tmstring8& name, const tmbytes& source, tmbytes& output, uint32& width,
                        uint32& height, uint32& type);
