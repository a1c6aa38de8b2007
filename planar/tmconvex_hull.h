#pragma once
// The convex hull of a point cloud as a closed ring, built by Andrew's monotone chain: the points sorted by
// x (then y), an upper and a lower chain from the leftmost to the rightmost point. Which side of a line a
// point lies on is decided exactly (Orientation, tmplanar_predicates.h): rounding never decides whether a
// point nearly on an edge is a corner. Coordinates are plane coordinates with y growing upward (local
// metres east and north, as the generators pass them); the operation is unit-free. Pure function on its
// arguments; any thread.
//
//   tmlist<vector2_float64> ring;
//   ConvexHull(cloud, ring);        // clockwise, closed: ring[0] == ring.Last()

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"

// The convex hull of points as a clockwise closed ring that starts (and ends) at the point with the smallest
// x (the smallest y among equal x): the upper chain to the point with the greatest x, then the lower chain
// back. Points on an edge between two corners and repeated points are not corners. A ring always holds at
// least four entries: one distinct point p gives p, p, p, p; two (or all on one line, a the leftmost and b
// the rightmost) give a, b, a, a. Points with a NaN or infinite coordinate are left out first; when none is
// left the ring is empty. The ring's previous content is dropped (its storage kept).
void ConvexHull(const tmlist<vector2_float64>& points, tmlist<vector2_float64>& ring);
