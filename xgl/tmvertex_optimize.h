#pragma once
// OptimizeVertices: the whole-vertex form of the mesh cleaning of tmmesh_dedup.h. It compacts an indexed
// triangle mesh whose vertices are runs of 32-bit floats of any width: degenerate triangles and triangles
// repeating an earlier one (on input indices, same rotation sense) are dropped, vertices whose values all
// compare equal (TmSameFloat) are merged, and new vertex and index lists are emitted with the vertices in
// the order kept triangles first use them; a triangle collapsing after merging is dropped.
//
//   tmlist<uint32> out_indices;
//   tmlist<float32> out_values;
//   OptimizeVertices(indices, values, values.Count() / 8, 8, out_indices, out_values, false);
//
// Pure function of its inputs; any thread.

#include <cstdint>

#include "foundation/tmlist.h"
#include "reflection/tmprimitives.h"

// indices: three per triangle, each below vertex_count (a triangle with an index at or past it is
// skipped); values: values_per_vertex floats per vertex (a vertex_count beyond the values present is cut to
// them). The inputs are not changed; the results are appended to out_indices and out_values, which are
// expected empty. With verbose: "optimize vertices:  orig: faces=%u  vertices=%u  ->  optimized: faces=%u
// vertices=%u" on "tmxgl" (information).
void OptimizeVertices(const tmlist<uint32>& indices, const tmlist<float32>& values, uint32 vertex_count,
                      uint32 values_per_vertex, tmlist<uint32>& out_indices, tmlist<float32>& out_values,
                      bool verbose);
