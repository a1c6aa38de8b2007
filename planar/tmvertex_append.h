#pragma once
// Vertex and index appends of the mesh builders (jetways, taxiway signs, buildings): vertices go into a
// flat float32 list, triangles into a uint32 list.
//
//   plain vertex    position x, y, z; normal x, y, z; texture u, v                    8 floats, 32 bytes
//   layered vertex  position x, y, z; texture layer; normal x, y, z; texture u, v     9 floats, 36 bytes
//
// A vertex that is not finite is not appended: the append returns false and writes one error line on
// "tap_create_helper" ("vertex position is broken: ..." with the values as given). A builder that must keep
// its faces whole asks the same test first (IsVertexAppendable / IsTransformedVertexAppendable) and drops
// the whole face, so that no index refers to a vertex that is missing.
//
//   const uint32_t first = static_cast<uint32_t>(floats.Count() / 8);
//   if (IsTransformedVertexAppendable(p0, n, uv0, m) && ... ) {
//       AppendTransformedVertex(p0, n, uv0, floats, m); ... AppendQuadIndices(first, indices);
//   }
//
// Matrices are row-major 4 x 4 doubles acting on row vectors: x' = m0 x + m4 y + m8 z + m12 (likewise y'
// with m1, m5, m9, m13 and z' with m2, m6, m10, m14); normals are turned by the same matrix without the
// translation and not normalised. Pure functions on their arguments; any thread.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"

inline constexpr uint32_t kTmPlainVertexFloats = 8;
inline constexpr uint32_t kTmLayeredVertexFloats = 9;

// True when position, normal and texture coordinates are all finite (also as float32).
bool IsVertexAppendable(const vector3_float64& position, const vector3_float64& normal,
                        const vector2_float64& uv);
// True when position, normal and texture coordinates are finite (also as float32) and so are the position
// and normal after the transformation by matrix.
bool IsTransformedVertexAppendable(const vector3_float64& position, const vector3_float64& normal,
                                   const vector2_float64& uv, const matrix4_float64& matrix);

// Appends a plain vertex; false (and an error line) when it is not appendable.
bool AppendVertex(const vector3_float64& position, const vector3_float64& normal, const vector2_float64& uv,
                  tmlist<float32>& floats);
// Appends a plain vertex after transforming position and normal by matrix; false (and an error line with the
// untransformed values) when it is not appendable.
bool AppendTransformedVertex(const vector3_float64& position, const vector3_float64& normal,
                             const vector2_float64& uv, tmlist<float32>& floats,
                             const matrix4_float64& matrix);
// As AppendTransformedVertex for a layered vertex of the texture layer.
bool AppendLayeredVertex(const vector3_float64& position, const vector3_float64& normal,
                         const vector2_float64& uv, int32_t layer, tmlist<float32>& floats,
                         const matrix4_float64& matrix);

// Appends a, b, c.
void AppendTriangleIndices(uint32_t a, uint32_t b, uint32_t c, tmlist<uint32>& indices);
// Appends n, n+1, n+2, n, n+2, n+3: the two triangles over four vertices appended in order around a quad.
void AppendQuadIndices(uint32_t n, tmlist<uint32>& indices);
