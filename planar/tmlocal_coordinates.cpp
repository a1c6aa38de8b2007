/*
 * The out-of-line parts of the local frame: the list form of GeodeticToLocal, the way back to
 * longitude and latitude, and the row-vector rotation and chaining used to place models.
 */
#include "planar/tmlocal_coordinates.h"

#include "foundation/tmcurves.h"
#include "foundation/tmmath.h"

tmlist<vector2_float64> GeodeticListToLocal(const tmlist<vector2_float64>& points,
                                            const vector2_float64& reference) {
    tmlist<vector2_float64> local;
    local.Reserve(points.Count());
    // Each point is converted on its own about the same reference, so the output keeps the input's
    // order and count.
    for (const vector2_float64& p : points) local.Add(GeodeticToLocal(reference, p));
    return local;
}

vector2_float64 LocalToGeodetic(const vector2_float64& reference, const vector2_float64& local) {
    const vector3_float64 origin = LonLatToEcef(reference);
    // The local offset is applied in earth-centred coordinates at the reference point and the
    // result converted back; the wraps then keep longitude and latitude in their stated ranges.
    const vector2_float64 lon_lat = EcefToLonLat(EcefAddLocalOffset2(origin, local));
    return {WrapToRange(lon_lat.x, -kTmPi, kTmPi), WrapToRange(lon_lat.y, -kTmHalfPi, kTmHalfPi)};
}

matrix4_float64 RotationMatrixAxisAngle(double angle, const vector3_float64& axis) {
    const double s = TmSin(angle);
    const double c = TmCos(angle);
    const double f = 1 - c;
    const double x = axis.x;
    const double y = axis.y;
    const double z = axis.z;
    matrix4_float64 m;
    // Row-major for row vectors. With angle pi/2 and axis (0, 0, 1), s = 1, c = 0, f = 1, so the
    // first row is (0, 1, 0, 0) and (1, 0, 0) maps to (0, 1, 0); the last row and column hold no
    // translation.
    const double rows[16] = {x * x * f + c,
                             x * y * f + z * s,
                             x * z * f - y * s,
                             0,
                             x * y * f - z * s,
                             y * y * f + c,
                             y * z * f + x * s,
                             0,
                             x * z * f + y * s,
                             y * z * f - x * s,
                             z * z * f + c,
                             0,
                             0,
                             0,
                             0,
                             1};
    for (int i = 0; i < 16; ++i) m.m[i] = rows[i];
    return m;
}

void PreMultiplyMatrix4(matrix4_float64& a, const matrix4_float64& b) {
    // MultiplyMatrix4 (self, result, other) gives other x self in this layout.
    MultiplyMatrix4(a, a, b);
}
