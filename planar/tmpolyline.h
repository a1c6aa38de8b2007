#pragma once
// Polylines of the generators: hand-drawn placement outlines and lines become rounded, evenly resampled
// point lists in local metres (SmoothPolyline); close points are thinned out (ThinPolyline). Pure functions
// on their arguments (the smoothing writes information lines on "tap_create_helper" about suspicious input);
// any thread.
//
//   // a tarmac outline: radians in, local metres out, corners under 64.5 degrees rounded
//   tmlist<vector2_float64> outline = SmoothPolyline(tarmac.points, true, state.reference_point, 100.0,
//                                                    true, 25.0, 1.1257373675363427, true, 0.2, 5);
//   outline = ThinPolyline(outline, 0.05);

#include <cstdint>
#include <span>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"

// A polyline whose last point lies closer than this to its first (metres) is a closed ring.
inline constexpr double kTmPolylineCloseDistance = 0.1;

// Most points SmoothPolyline inserts into one edge; an edge longer than this many max_edge lengths gets
// points spaced more widely.
inline constexpr double kTmPolylineMaxPointsPerEdge = 100000;

// Smooths and resamples a polyline into local metres:
// - points: (longitude, latitude) radians when geodetic is set (converted about reference with
//   GeodeticToLocal), else local metres; a point with a NaN or infinite coordinate is skipped;
// - a last point within 0.1 m of the first is set onto it and the polyline counts as a closed ring, whatever
//   closed says; with closed set an open polyline gets a closing edge;
// - with smooth unset the converted points are returned as they are;
// - with smooth set, an edge shorter than corner_length whose corners at both ends turn by less than
//   corner_angle (radians) becomes a cubic curve tangent to the corner bisectors, flattened to within
//   tolerance metres in at most depth halvings; the first and last edge of an open polyline stay straight.
//   Points within 1 mm of their predecessor are dropped;
// - finally every edge longer than 1.25 * max_edge (with max_edge > 0) gets evenly spaced points so that
//   no piece exceeds it (at most kTmPolylineMaxPointsPerEdge pieces an edge).
// Empty when nothing is left to smooth. Points beyond 10 km of the origin and curves that cannot be fitted
// are reported on "tap_create_helper" (information) and do not stop the smoothing.
tmlist<vector2_float64> SmoothPolyline(const tmlist<vector2_float64>& points, bool geodetic,
                                       const vector2_float64& reference, double max_edge, bool smooth,
                                       double corner_length, double corner_angle, bool closed,
                                       double tolerance, int32_t depth);

// The first point, then every point farther than min_distance (strictly) from the last one kept.
tmlist<vector2_float64> ThinPolyline(const tmlist<vector2_float64>& points, double min_distance);

// The points of a polyline that keep its course within tolerance (Douglas-Peucker): the first and the last
// point, and between two kept points the one farthest from the segment joining them whenever that is
// farther than tolerance, again on each side. A closed ring is given with its first point repeated at the
// end (so both ends are kept). A point of the result is one of the input's, in order; fewer than 3 points
// come back as they are.
tmlist<vector2_float64> SimplifyPolyline(std::span<const vector2_float64> points, double tolerance);

// destination becomes a copy of source (nothing happens when they are the same list).
inline void CopyPointList(tmlist<vector2_float64>& destination, const tmlist<vector2_float64>& source) {
    destination = source;
}
