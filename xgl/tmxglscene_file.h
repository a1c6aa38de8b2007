#pragma once
// Scene files: a tmxglscene stored as a property file (reflection/tm2file.h) of root type "tmxglscene",
// ".tmb" in the binary form (plain or compressed) and ".tmb.txt" in the text form; the reader tells the
// forms apart by content. Loading reads into a scene of its own, checks every patch and collision mesh,
// loads the textures, resolves the references within the file and merges the result into the caller's
// scene, so several files can be loaded into one scene.
//
//   tmxglscene scene;
//   if (LoadScene(model_path, nullptr, folders, true, {}, scene) < 0) ...   // logged; scene unchanged
//   SaveScene(output_path, scene, true, false);                            // compressed ".tmb"
//
// Threads: each call works on its own scene and files; textures go through the texture cache.

#include <cstdint>
#include <span>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "reflection/tmsysfile_bundle.h"
#include "xgl/tmxglscene.h"

// Writes the scene after storing every texture slot's values from its texture (SyncFromTexture): the text
// form when text is set, else the binary form, compressed (lzham, level 3) when compress is set. The
// writer's result (it logs a failure).
bool SaveScene(const tmfilename& path, tmxglscene& scene, bool compress, bool text);

// Reads a scene file and merges it into output. The file comes from the bundle when it holds the path's
// file name, else from disk. A file whose patches or collision meshes fail the mesh checks is refused with
// "(bad mesh data in '%s':  geometry '%s'  %s)" on "tmxgl"; a patch naming a material outside the file's
// list is left without material (one warning line); a patch without vertices or indices is dropped (one
// warning line, DropEmptyPatches in tmxgl_load_checks.h). With load_textures, every material first loses the
// slots whose index names are in drop_index_names, then looks its textures up in the folders (bundle
// first), and slots left without a texture are dropped, as are repeated index names. References resolve
// against the geometries of the same file; those that match none are dropped. Merging shifts the file's
// geometry ids and material indices past those of output. 1 when merged; -1 when the file could not be
// read, parsed or accepted, output unchanged.
int32 LoadScene(const tmfilename& path, const tmsysfile_bundle* bundle, std::span<const tmfilename> folders,
                bool load_textures, std::span<const tmstring8> drop_index_names, tmxglscene& output);
