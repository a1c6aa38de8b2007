#pragma once
// OptimizeGeometryMesh: one patch reordered for the graphics hardware with meshoptimizer (vertex cache,
// overdraw and vertex fetch order), and its triangle list turned into a single strip when the strip is
// clearly shorter: fewer than 80 percent of the list's indices (the "5p threshold" of its messages).
//
//   OptimizeGeometryMesh(patch, {}, tmstring16::InitFromString8(geometry.name.View()), false);
//   if (!patch.strip_index_list.IsEmpty()) patch.FreeIndexList();   // keep the strip only
//
// The library aborts on data it does not expect (an index past the vertex count, a vertex wider than 256
// bytes, a partial triangle), so every patch passes the patch validator (tmxglmesh_check.h) first; one that
// does not is left unchanged after "(mesh optimisation skipped for '%s': %s)" on "korvel-exporter".
//
// Strips are joined by degenerate triangles (no restart index), which the strip reader skips.
//
// Threads: touches only the given patch, its own buffers and the log.

#include <cstdint>
#include <span>

#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglscene.h"

// The adoption rule: a strip of strip_count indices replaces a triangle list of list_count indices when it
// needs fewer than 80 percent of them (5 x strip < 4 x list, in integers) and, when a previous strip of
// previous_count indices (not 0) exists, it is also shorter than that one.
bool IsStripWorthKeeping(uint64 strip_count, uint64 list_count, uint64 previous_count);

// Reorders the patch in place (vertices, index_list, strip_index_list, num_faces). Only the index count of
// previous_strip is used. Steps:
//  1. Triangles with two equal corners are left out of the working list L, each after the warning
//     "WARNING:  degenerate triangle for object '%s'." ("korvel-exporter").
//  2. On a copy V of the vertices and on L: cache order for strips, overdraw order (threshold 1.01) and fetch
//     order (V reordered, L renumbered); then the strip S of L.
//  3. When IsStripWorthKeeping(|S|, |L|, |previous|): with log, "geometry '%s' -> (strip v2 improvement
//     ...)"; the patch takes V (cut to the vertices L uses), L and S, and num_faces = |L| / 3.
//  4. When the patch's strip is then still not shorter than 80 percent of its list (only a patch that
//     already carried a strip and kept it), "... (NOT WORTH IT with 5p threshold))" whatever log says, and
//     the patch takes a list-only ordering of the original L (cache, overdraw, fetch order) without strip.
// A patch whose strip is not short enough and that carried no strip is left exactly as it was. A patch
// without indices is left as it is.
void OptimizeGeometryMesh(tmxglpatch& patch, std::span<const uint32> previous_strip, const tmstring16& name,
                          bool log);
