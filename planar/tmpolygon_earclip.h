#pragma once
// Ear clipping of one simple polygon given counterclockwise: the roofs of generated buildings. The clipper
// walks the polygon's points in a working list, cuts off one ear (a convex corner whose triangle holds no
// other remaining point) at a time and stops when two points remain. A corner that is no ear costs one try of
// a budget of twice the remaining point count, renewed after every ear; when the budget runs out the
// polygon is taken as not triangulable, unless what remains is degenerate (no area to speak of, such as three
// collinear points left by an L-shaped outline), in which case the ears found cover the polygon.
//
//   tmlist<tmxface> triangles;
//   if (!TriangulatePolygonEarClip(outline, triangles)) { ... no roof ... }
//
// Triangles are index triples into the polygon, counterclockwise, in the order found. The work grows with
// the cube of the point count in the worst case; callers bound the count. Pure functions; any thread.

#include <cstdint>
#include <span>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "xgl/tmxglmesh.h"

// Fills triangles (emptied first). True when the polygon is covered: every ear was cut, or the budget ran
// out on a degenerate remainder (twice its area at most 1e-10 * (1 + perimeter^2)), or the polygon has fewer
// than 3 points (no triangles). False, with no triangles, when the budget ran out on a remainder with area
// (a clockwise polygon among others).
bool TriangulatePolygonEarClip(std::span<const vector2_float64> polygon, tmlist<tmxface>& triangles);

// The clipper's ear test on the working list, its points' coordinates x and y in working order, for the
// triple at positions pu, pv, pw: the triangle turns counterclockwise (exactly, Orientation) with a doubled
// signed area of at least 1e-10, and no point of the working list at another position lies inside it by
// the even-odd crossing test (decided exactly, EdgeCrossesRayRight).
bool IsEarTriangle(std::span<const double> x, std::span<const double> y, uint32_t pu, uint32_t pv,
                   uint32_t pw);
