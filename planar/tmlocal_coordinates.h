#pragma once
// The generators' local frame: metres east (x) and north (y) of the airport's reference point, z up.
// Placement files hold longitude and latitude in radians; GeodeticToLocal brings them into the frame by a
// second-order flat-earth formula on the WGS84 ellipsoid (good to about 2 cm at 1 km and 13 cm at 5 km from
// the reference point at mid latitudes); LocalToGeodetic goes back through earth-centred
// coordinates. The 4 x 4 matrices of the frame act on row vectors, x' = x*m0 + y*m4 + z*m8 + m12 (the
// element of row r, column c at m[4r + c]; matrix4_float64::At addresses the transpose and is not used
// here); a product A x B applies A first. Pure functions; any thread.
//
//   const vector2_float64 p = GeodeticToLocal(state.reference_point, threshold);   // metres
//   const vector2_float64 back = LocalToGeodetic(state.reference_point, p);        // radians

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "foundation/tmlist.h"
#include "foundation/tmmath.h"
#include "foundation/tmvector.h"

// Local metres (east, north) of a geodetic point (longitude, latitude in radians) about a reference point.
// The longitude difference is taken across the shorter way round (wrapped into [-pi, pi]), so that points
// either side of the 180th meridian, or written 0..360 against -180..180, lie next to each other.
inline vector2_float64 GeodeticToLocal(const vector2_float64& reference, const vector2_float64& point) {
    const double s = TmSin(reference.y);
    const double c = TmCos(reference.y);
    const double t = TmTan(reference.y);
    const double s2 = s * s;
    const double e = c * (6378137.0 + 21457.0 * s2) * WrapToRange(point.x - reference.x, -kTmPi, kTmPi);
    const double n = (6335439.0 + 64155.0 * s2) * (point.y - reference.y);
    // Second-order terms: meridians converge (east shrinks northward) and the parallel curves away from the
    // tangent (north drops with the square of east).
    const double east = e - 1.567855942887398e-07 * t * e * n;
    const double north = n + kTmCurvatureDropPerSquareMetre * t * east * east;
    return {east, north};
}

// GeodeticToLocal of every point, in order (a new list of exactly the input's count).
tmlist<vector2_float64> GeodeticListToLocal(const tmlist<vector2_float64>& points,
                                            const vector2_float64& reference);

// The geodetic point (longitude in [-pi, pi], latitude in [-pi/2, pi/2], radians) of a local point: the
// reference point on the ellipsoid, moved by the local offset along the earth's surface, converted back.
vector2_float64 LocalToGeodetic(const vector2_float64& reference, const vector2_float64& local);

// The rotation by angle (radians, counterclockwise looking down the axis) about a unit axis, for row
// vectors: (1, 0, 0) turned by pi/2 about (0, 0, 1) becomes (0, 1, 0).
matrix4_float64 RotationMatrixAxisAngle(double angle, const vector3_float64& axis);

// a becomes b x a: a point is transformed by b first, then by the old a. With a a translation and b a
// rotation, the result turns a point, then moves it.
void PreMultiplyMatrix4(matrix4_float64& a, const matrix4_float64& b);
