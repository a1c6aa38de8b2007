#pragma once
// The one check of mesh data before it is used: every loader runs ValidatePatch on the patches it read,
// and tmxglscene::AddGeometry runs ValidateMeshData on each input. Either gives nothing for sound data, or
// the first problem found, in words a log line can carry:
//   "vertex format not computed"                 (mesh data: no words, more than 8, or a header that is
//                                                 not the one the words give)
//   "vertex size %d is outside 3..64"            (floats per vertex)
//   "%u values are not whole vertices"
//   "attribute slot %u does not fit the vertex"
//   "no position in attribute slot 0"            (slot 0 needs 3 components or more)
//   "%u indices are not whole triangles"
//   "num_faces %u does not match %u indices"     (a strip patch's num_faces may not pass its strip count)
//   "index %u is not below the vertex count %u"  (restart indices of strips excepted)
//   "vertex %u holds a value that is not finite" (patches only)
// A patch without indices is not checked for num_faces. Mesh data with a word of another type than float32
// is checked for its header, whole vertices (vertex size / 4 floats), whole triangles and index range only:
// AddGeometry reports such inputs in its own words.
//
//   if (std::optional<tmstring8> problem = ValidatePatch(patch)) { ... log *problem, refuse the file ... }

#include <optional>

#include "foundation/tmstring.h"
#include "xgl/tmxglmesh_data.h"
#include "xgl/tmxglscene.h"

std::optional<tmstring8> ValidatePatch(const tmxglpatch& patch);
std::optional<tmstring8> ValidateMeshData(const tmxglmesh_data& input);
