#pragma once
// Helpers of the world database tests.

#include <cmath>

#include "foundation/tmgeodesy.h"

// Difference of two angles (radians) brought into (-pi, pi]: headings that differ by whole turns, or sit
// on either side of +-pi, compare as equal.
inline double AngleDifference(double a, double b) {
    double d = std::fmod(a - b, kTmTwoPi);
    if (d > kTmPi) d -= kTmTwoPi;
    if (d <= -kTmPi) d += kTmTwoPi;
    return d;
}
