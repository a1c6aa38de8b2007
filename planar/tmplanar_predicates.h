#pragma once
// The plane predicates and measures of the toolkit, in one place: cross products and twice signed areas
// (floating-point values), the exact orientation of three points, the even-odd rule's edge test, where two
// lines meet and what two segments have in common. Coordinates are plane coordinates with y growing upward
// (local metres east and north, as the generators pass them); the operations are unit-free.
//
// Values and decisions are kept apart. Cross, TwiceSignedArea and LineIntersection compute values in plain
// double arithmetic, in the order written below, so that the same inputs give the same bits everywhere.
// Orientation and EdgeCrossesRayRight decide which side of a line a point lies on; they are exact, so that
// no rounding can make a point lie on both sides of a line or a reflex corner look convex.
//
//   if (Orientation(a, b, c) > 0) { ... c lies left of the line from a to b ... }
//   const double twice_area = TwiceSignedArea(ring.Span());   // > 0: counterclockwise
//
// Pure functions; any thread.

#include <cmath>
#include <cstdint>
#include <span>

#include "foundation/tmvector.h"

// a.x * b.y - a.y * b.x: the z of the cross product, twice the signed area of the triangle 0, a, b.
inline double Cross(const vector2_float64& a, const vector2_float64& b) {
    return a.x * b.y - a.y * b.x;
}

// (b - a) x (c - a), computed as (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x): twice the signed area
// of the triangle a, b, c, positive when it turns counterclockwise. A value: its sign may be wrong by
// rounding when the three points are close to a line; Orientation gives the sign exactly.
inline double TwiceSignedArea(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Twice the signed area of the ring (positive counterclockwise), closed by an edge from its last point
// back to its first: the sum of Cross(p[i - 1], p[i]) over i = 0 .. n - 1, where p[-1] is the last point,
// added in that order (the closing edge first). A ring whose last point repeats its first gets an exact 0
// from the closing edge: its area is the plain sum over its edges in order. 0 for fewer than 3 points.
double TwiceSignedArea(std::span<const vector2_float64> ring);

namespace tmplanar_detail {

// The bound on the error of the double orientation relative to the sum of its two products' magnitudes,
// (3 + 16 eps) eps with eps = 2^-53 (Shewchuk, "Adaptive Precision Floating-Point Arithmetic and Fast Robust
// Geometric Predicates", 1997).
inline constexpr double kOrientationBound = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;

// The sign of (b - a) x (c - a) from an exact sum of the exact parts of its six products.
int ExactOrientation(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c);

}  // namespace tmplanar_detail

// The sign of (b - a) x (c - a) in exact arithmetic: 1 when c lies left of the line from a to b (a, b, c turn
// counterclockwise), -1 when right, 0 when the three points lie on one line (or two of them coincide).
// Exact for finite coordinates of magnitude 1e-140 to 1e140 (or 0): a double computation decides the clear
// cases (inline), an exact sum of the products' exact parts the others. A NaN gives 0.
inline int Orientation(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    const double left = (b.x - a.x) * (c.y - a.y);
    const double right = (b.y - a.y) * (c.x - a.x);
    const double det = left - right;
    const double bound = tmplanar_detail::kOrientationBound * (std::fabs(left) + std::fabs(right));
    if (det > bound) return 1;
    if (-det > bound) return -1;
    return tmplanar_detail::ExactOrientation(a, b, c);
}

// The even-odd rule's test of one edge: true when the edge from a to b crosses the ray from p towards
// growing x. The edge counts when exactly one of its ends lies strictly above p (a.y > p.y differs from
// b.y > p.y) and p lies left of where the edge crosses p's height, decided exactly (Orientation), so that a
// point is inside a ring when an odd number of its edges count.
inline bool EdgeCrossesRayRight(const vector2_float64& a, const vector2_float64& b,
                                const vector2_float64& p) {
    if ((a.y > p.y) == (b.y > p.y)) return false;
    // p.x < a.x + (b.x - a.x) (p.y - a.y) / (b.y - a.y), multiplied out by b.y - a.y.
    return Orientation(a, b, p) == (b.y > a.y ? 1 : -1);
}

// Where the infinite lines through p1, p2 and through p3, p4 meet. Parallel or coincident lines (or a NaN
// determinant): result (0, 0) and false. Otherwise the point is written and the result is true when both of
// its coordinates are finite.
bool LineIntersection(const vector2_float64& p1, const vector2_float64& p2, const vector2_float64& p3,
                      const vector2_float64& p4, vector2_float64& result);

// What two segments have in common: no point, one point, or for segments along one line the two ends of
// their overlap.
struct tmsegment_intersection {
    uint32_t count = 0;
    vector2_float64 points[2];
};

// The common points of the segments a0 .. a1 and b0 .. b1, with r = a1 - a0 and s = b1 - b0:
// - both of no length: their point when a0 == b0;
// - one of no length: its point when it lies on the other segment, within the tolerance below;
// - parallel, cross(r, s)^2 <= |r|^2 |s|^2 1e-5 (within about 0.18 degrees): apart when b0 lies farther off
//   a's line than that tolerance allows, else the ends of the overlap of their projections onto a's line
//   (one point when they only touch): nearly collinear segments count as overlapping;
// - otherwise the crossing point a0 + r t when the segments meet, decided exactly (each one's ends lie on
//   both sides of, or on, the other's line); the point itself is rounded.
tmsegment_intersection IntersectSegments(const vector2_float64& a0, const vector2_float64& a1,
                                         const vector2_float64& b0, const vector2_float64& b1);
