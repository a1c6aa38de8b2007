#pragma once
// Custom geometry import: one modelling tool's ".tgi" file made into a scene ready to be placed. The
// pieces of the scene model run in a fixed order:
//
//   load (tmxglscene_impexp.h) -> smooth marked normals (tmnormal_smoothing.h) -> convert
//   (tmxglscene_convert.h) -> "_virtual" suffixes off virtual names -> weld every patch (tmmesh_weld.h)
//   -> optionally optimise every patch and keep only a strip that is short enough (tmmesh_optimize.h)
//
//   tmxglscene model;
//   if (ImportGeometry(input_folder_path, model, type != "decal", verbose)) { ... place model ... }
//
// The model is built in a scene of its own and swapped into the output only when every step succeeded, so
// a failed import leaves the output as it was.
//
// Threads: each call works on its own scenes; the texture cache and the log have their own locks.

#include "foundation/tmfilename.h"
#include "xgl/tmxglscene.h"
#include "xgl/tmxglscene_impexp.h"

// True when the file at path imported: the output's previous contents are destroyed and replaced by the
// model. False, output untouched, when the file is missing or empty (size 0 or less, nothing logged), does
// not load (the loader's line), holds neither geometries nor virtual geometries (nothing logged), or a
// patch loses all its triangles in the weld ("(bad geometry '%s' for '%s')" with the path and the
// geometry's name, an error on "dummy"). optimise runs the mesh optimisation on every patch; log is handed
// to the normal smoothing.
bool ImportGeometry(const tmfilename& path, tmxglscene& output, bool optimise, bool log);

// The import after loading, for a model read some other way (the path names it in the lines): from the
// check for geometries on, with the same results. The model is consumed.
bool ImportGeometryModel(tmxglscene_impexp&& model, const tmfilename& path, tmxglscene& output, bool optimise,
                         bool log);
