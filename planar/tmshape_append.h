#pragma once
// Whole-quad appends of the mesh builders (buildings, rooftop objects, taxiway signs, jetway tubes): a quad
// goes into the vertex and index lists complete or not at all. Every vertex of the quad is tested as the
// single-vertex appends of tmvertex_append.h test it; when one fails, that append's error line is written
// for each failing vertex and the quad is dropped, so no index ever points past the vertices.
//
//   const tmshape_vertex quad[4] = {{p0, n, {0, 0}}, {p1, n, {1, 0}}, {p2, n, {1, 1}}, {p3, n, {0, 1}}};
//   AppendLayeredQuad(quad, layer, matrix, floats, indices);   // 4 vertices + n, n+1, n+2, n, n+2, n+3
//
// The first new vertex's index is the vertex count of the list before the append (floats.Count() divided by
// the layout's floats per vertex), so a list must hold one layout only. Quads are four vertices in order
// around the face. The result is true when the quad was appended. Pure functions on their arguments; any
// thread.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglmesh.h"

// One corner of a shape: position, normal (metres, unit-free) and texture coordinates.
struct tmshape_vertex {
    vector3_float64 position;
    vector3_float64 normal;
    vector2_float64 uv;
};

// The mesh input formats of the two layouts, header computed: slot 0 the position (3 floats, or 4 with the
// texture layer as the fourth), slot 1 the normal (3), slot 4 the texture coordinates (2); 32 or 36 bytes.
tmxglvertex_format PlainVertexFormat();
tmxglvertex_format LayeredVertexFormat();

// Plain vertices (8 floats each), untransformed.
bool AppendQuad(const tmshape_vertex (&corners)[4], tmlist<float32>& floats, tmlist<uint32>& indices);

// Plain vertices (8 floats each), position and normal transformed by matrix.
bool AppendTransformedQuad(const tmshape_vertex (&corners)[4], const matrix4_float64& matrix,
                           tmlist<float32>& floats, tmlist<uint32>& indices);

// Layered vertices (9 floats each, the texture layer after the position), transformed by matrix.
bool AppendLayeredQuad(const tmshape_vertex (&corners)[4], int32_t layer, const matrix4_float64& matrix,
                       tmlist<float32>& floats, tmlist<uint32>& indices);
