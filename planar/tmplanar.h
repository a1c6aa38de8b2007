#pragma once
// Planar primitives shared by the airport generators: the convex hull of a point cloud as a closed ring,
// the area of a closed ring and the meeting point of two lines. Coordinates are plane coordinates with y
// growing upward (local metres east and north, as the generators pass them); the operations are unit-free.
// Pure functions on their arguments; any thread.
//
//   tmlist<vector2_float64> ring;
//   ConvexHull(cloud, ring);        // clockwise, closed: ring[0] == ring.Last()
//   double area = 0;
//   PolygonArea(ring, area);

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"

// The convex hull of points as a clockwise closed ring that starts (and ends) at the point with the smallest
// x (the smallest y among equal x): the upper chain to the point with the greatest x, then the lower chain
// back. Points on an edge between two corners and repeated points are not corners. A ring always holds at
// least four entries: one distinct point p gives p, p, p, p; two (or all on one line, a the leftmost and b
// the rightmost) give a, b, a, a. Points with a NaN or infinite coordinate are left out first; when none is
// left the ring is empty. The ring's previous content is dropped (its storage kept). Always true.
bool ConvexHull(const tmlist<vector2_float64>& points, tmlist<vector2_float64>& ring);

// The area of a closed ring (last point repeating the first; no closing edge is added), never negative:
// |0.5 * sum (y[i-1] - y[i]) * (x[i-1] + x[i])| over i = 1..n-1 for n >= 4 points, else 0. Always true.
bool PolygonArea(const tmlist<vector2_float64>& ring, double& area);

// Where the infinite lines through p1, p2 and through p3, p4 meet. Parallel or coincident lines (or a NaN
// determinant): result (0, 0) and false. Otherwise the point is written and the result is true when both of
// its coordinates are finite.
bool LineIntersection(const vector2_float64& p1, const vector2_float64& p2, const vector2_float64& p3,
                      const vector2_float64& p4, vector2_float64& result);
