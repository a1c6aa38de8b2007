#include "planar/tmmatrix_chain.h"

#include <cmath>

#include "foundation/tmcurves.h"
#include "foundation/tmmath.h"
#include "planar/tmlocal_coordinates.h"

namespace {

// The turn by angle in the plane of axes i and j (rows and columns i, j of the identity): axis i turns
// towards axis j for a positive angle.
matrix4_float64 AxisRotation(double angle, int i, int j) {
    const double s = TmSin(angle);
    const double c = TmCos(angle);
    matrix4_float64 m = matrix4_float64::Identity();
    m.m[4 * i + i] = c;
    m.m[4 * i + j] = s;
    m.m[4 * j + i] = -s;
    m.m[4 * j + j] = c;
    return m;
}

}  // namespace

matrix4_float64 ChainMatrix4(std::initializer_list<matrix4_float64> chain) {
    matrix4_float64 result = matrix4_float64::Identity();
    for (const matrix4_float64& m : chain) PreMultiplyMatrix4(result, m);
    return result;
}

matrix4_float64 TranslationMatrix4(const vector3_float64& offset) {
    matrix4_float64 m = matrix4_float64::Identity();
    m.m[12] = offset.x;
    m.m[13] = offset.y;
    m.m[14] = offset.z;
    return m;
}

matrix4_float64 RotationZMatrix4(double angle) {
    return AxisRotation(angle, 0, 1);
}

matrix4_float64 RotationYMatrix4(double angle) {
    return AxisRotation(angle, 0, 2);
}

vector3_float64 TransformPoint4(const matrix4_float64& matrix, const vector3_float64& point) {
    const double* a = matrix.m;
    return {a[0] * point.x + a[4] * point.y + a[8] * point.z + a[12],
            a[1] * point.x + a[5] * point.y + a[9] * point.z + a[13],
            a[2] * point.x + a[6] * point.y + a[10] * point.z + a[14]};
}

bool IsFiniteMatrix4(const matrix4_float64& matrix) {
    for (const double v : matrix.m) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}
