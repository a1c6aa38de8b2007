#pragma once
// Texture files: resolving a texture name to a file, reading ".ttx" files into textures and writing them.
//
// A ".ttx" file is a property file (reflection/tm2file.h) whose root record is one tmtexturevalue; it is
// read in any of the three forms (text, binary, compressed) and written in the binary form, compressed by
// lzham when asked. What a file claims is checked before the texture is accepted: both sides 1..65536 and
// data holding the levels its type and level count need (a file short of levels keeps the whole ones it
// holds, with a warning; without a whole first level it is refused).
//
// Names given to these functions are paths the program built; names taken from files (a material's texture
// names) are joined to folders only by FindTextureInFolders, through tmsysfile::JoinSafe. On disk a
// candidate is taken as spelt when it exists, else resolved without regard to ASCII case
// (tmsysfile::ResolveNoCase); names inside a bundle match exactly.
//
// Threads: no shared state; a texture being read belongs to its loader (under its lock when cached).

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "reflection/tmsysfile_bundle.h"
#include "texture/tmtexture.h"

// Resolves a texture name to its file. A name shorter than 5 units: false, out untouched. Else the name
// with the extension "ttx" (replacing one, or appended): true when the bundle holds it or it exists on disk
// with at least one byte. Then, unless ttx_only, the extensions "basis", "bmp", "png", "tif" on disk in this
// order. Found: out = the file's path as it exists; not found: out = name, false.
bool FindTextureFile(const tmfilename& name, tmfilename& out, const tmsysfile_bundle* bundle, bool ttx_only);
// FindTextureFile without a bundle.
bool TextureFileExists(const tmfilename& name, bool ttx_only);

// The first folder that holds a material's texture: for each folder in order the candidate is the folder
// joined to texture_name (JoinSafe: a name that could leave the folder is refused with its line, and the
// result is false), tried when longer than 4 units with "ttx" (in the bundle or on disk) and then "basis",
// "bmp", "png", "tif" on disk. Found: candidate = the path as it exists, without its extension; true. An
// empty name is not looked for.
bool FindTextureInFolders(std::span<const tmfilename> folders, std::u16string_view texture_name,
                          const tmsysfile_bundle* bundle, tmfilename& candidate);

// Reads the ".ttx" file at path into texture: from the bundle's file of that exact name when the bundle
// holds one and it parses, else from disk. False with "(failed to load texture '%s')" on "tmxgl" when
// neither read succeeds, when a side lies outside 1..65536 or when the data does not hold even the first
// level of the type. Data shorter than min(max(nummipmap, 1), TextureLevelCount) levels loads with the
// whole levels it holds: nummipmap becomes their count, with the warning "texture '%s' holds %d of its %d
// levels, loaded with %d" on "tmxgl". A type name that falls back to rgba with the unknown-typename line
// keeps its data unchecked. The texture's path becomes path. A "type_basisu" record is transcoded into
// block-compressed levels (tmtexture_basis.h).
bool LoadTtxFile(const tmfilename& path, const tmsysfile_bundle* bundle, tmtexturevalue& texture);

// What a ".ttx" file says of itself, read from its head alone (reflection/tm2file_head.h): the type and
// target (names and codes), the sides, the depth and the level count; the levels are not read (data stays
// as it was). False, without a line, when the file cannot be read so far or names a type or target this
// engine does not know.
bool LoadTtxFileHead(const tmfilename& path, tmtexturevalue& head);

// Writes the texture as a ".ttx" file: binary, compressed by lzham (level 3) when compressed is set. The file
// is written under a temporary name and renamed into place, so a reader never sees half a file. A texture
// without data bytes: "(unable to save texture '%s', no memory block exists)" on "tmxgl", nothing written,
// false.
bool SaveTtxFile(const tmtexture_handle& texture, const tmfilename& path, bool compressed);
