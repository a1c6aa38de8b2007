#pragma once
// Basis textures: ".basis" files and the basis data that "type_basisu" ".ttx" records carry, transcoded into
// block-compressed levels (BC1, BC3 or BC7) that a tmtexturevalue holds, through the basis_universal
// transcoder (tmtexture_codecs.h).
//
//   tmtexturevalue texture;
//   if (!LoadBasisFile(path, texture)) return false;       // logged on "tmxgl"
//   // texture: type 10 or 12, the image's size before padding, every level back to back
//
// A basis file is untrusted: the transcoder checks its header and checksums first, files above 1 GiB and
// sides above 65536 are refused, and every level must have the size of its place in the mip chain (half
// the one before, never below 1) before it is written.
//
// Threads: no shared state; each call has a transcoder of its own.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "texture/tmtexture.h"

// Loads a ".basis" file into texture: every level of its first image, as BC3 (type 12) when the image has
// alpha, else BC1 (type 10), whatever the file's own format; nummipmap = the image's levels, path = path.
// False on failure with one of "(unable to load bu file '%s')", "(invalid header for bu file '%s')",
// "(invalid file info for bu file '%s')", "(invalid image info for bu file '%s')" on "tmxgl"; a file whose
// levels cannot be transcoded fails without a line of its own (the caller names the file).
bool LoadBasisFile(const tmfilename& path, tmtexturevalue& texture);

// Transcodes the basis file in source into output: UASTC files into BC7 (type 24 with alpha, else 23),
// ETC1S files into BC3 (12) with alpha, else BC1 (10). The output is sized, zero-filled, for the whole mip
// chain of the image (its size before padding) and holds the file's levels back to back from its start;
// width, height and type become the image's size and the decoded type (type's value on entry is not
// read). A file that cannot be opened gives false without a line; a failed start or level logs the
// "image decoding error:" lines on "tmxgl" with name. False on failure.
bool TranscodeBasisData(const tmstring8& name, const tmbytes& source, tmbytes& output, uint32& width,
                        uint32& height, uint32& type);
