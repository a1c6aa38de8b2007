#pragma once
// WeldPatch: merges the vertices of one patch that agree within per-slot tolerances, as custom models
// arrive with every triangle corner its own vertex. Two vertices are equal when every component (up to 4)
// of every slot differs by less than the slot's tolerance, compared as doubles:
//
//   slot 0 (position) 0.0001   slot 1 (normal) 0.02   slot 2 0.001   slot 3 0.0005   slots 4-7 exactly
//
// Only vertices in the same tenth-of-a-unit cell can merge: the cell is each position component times 10,
// clamped to the int32 range and truncated toward zero, so 0.09999 and 0.10001 stay apart although they lie
// within the tolerance. Vertices are taken in order; each maps to the earliest earlier kept vertex it
// equals, or is kept itself (the first occurrence decides the values and the position of a vertex).
// Triangles are renumbered in their corner order; a triangle whose corners are no longer pairwise different
// has collapsed and is dropped.
//
//   WeldPatch(patch);
//   if (patch.num_faces == 0) { ... every triangle collapsed: the caller reports the geometry ... }
//
// Linear in the vertex count: exact duplicates are found by a hash of their values, the others by a search
// of their cell, which a cell holding many vertices indexes by a finer grid (same result as a plain scan of
// the cell in order).
//
// Threads: touches only the given patch and its own temporaries.

#include <cstdint>

#include "reflection/tmprimitives.h"
#include "xgl/tmxglscene.h"

// Welds in place: vertices (repacked: the slots' first 4 components of every kept vertex, every other
// float 0), index_list (the kept triangles), num_faces (their count) and strip_index_list (freed). A patch
// without indices, or one the patch validator (tmxglmesh_check.h) refuses, is left as it is. A patch whose
// triangles all collapse ends with num_faces 0.
void WeldPatch(tmxglpatch& patch);
