#pragma once
// Bounding volumes of meshes and geometries: a sphere (centre, radius) and a box (min, max) in the units of
// the points they enclose. They are derived from the points and never stored in files. The reset state
// means "nothing enclosed": radius -1, min the largest double and max its negative, so that the first
// point included sets both corners.

#include <limits>

#include "foundation/tmvector.h"

inline constexpr double kTmXglBoundsLargest = std::numeric_limits<double>::max();

struct tmxglbounds {
    vector3_float64 centre;
    double radius = -1.0;
    vector3_float64 min{kTmXglBoundsLargest, kTmXglBoundsLargest, kTmXglBoundsLargest};
    vector3_float64 max{-kTmXglBoundsLargest, -kTmXglBoundsLargest, -kTmXglBoundsLargest};

    void Reset() { *this = tmxglbounds(); }
    bool IsEmpty() const { return radius == -1.0; }
};

struct tmxglbounds2d {
    vector2_float64 centre;
    double radius = -1.0;
    vector2_float64 min{kTmXglBoundsLargest, kTmXglBoundsLargest};
    vector2_float64 max{-kTmXglBoundsLargest, -kTmXglBoundsLargest};

    void Reset() { *this = tmxglbounds2d(); }
    bool IsEmpty() const { return radius == -1.0; }
};
