#pragma once
// Curves and matrices: flattening of cubic Bézier paths into polylines, inversion of small square matrices
// by LU decomposition, and the product of two 4 x 4 matrices. Pure functions; callable from any thread;
// nothing here logs or throws.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"

// One cubic Bézier segment: start p0, controls c1 and c2, end p3 (8 doubles in this order). In a path each
// segment is expected to start where the previous one ended.
struct tmbezier_segment {
    vector2_float64 p0;
    vector2_float64 c1;
    vector2_float64 c2;
    vector2_float64 p3;
};
static_assert(sizeof(tmbezier_segment) == 8 * sizeof(double));

// Largest n that InvertMatrixN and LuDecompose accept; their working copy lives on the stack.
inline constexpr int32_t kTmMatrixMaxN = 8;

// Polyline through a path of segments: the first segment's start, then per segment the end points of its
// flat pieces from left to right, always ending with the segment's end. A segment whose controls lie on
// its end points (squared distance at most 1e-12) adds only its end. Pieces are split until the curve
// midpoint lies within tolerance of the chord or max_depth halvings are reached. No segments: empty list.
tmlist<vector2_float64> FlattenBezierPath(const tmlist<tmbezier_segment>& segments, double tolerance,
                                          int32_t max_depth);

// Appends the points of one segment (p0 excluded, p3 always last) to the polyline; depth is the number of
// halvings already made, so a piece at depth >= max_depth is taken as flat.
void FlattenBezierSegment(const vector2_float64& p0, const vector2_float64& p1, const vector2_float64& p2,
                          const vector2_float64& p3, double tolerance, int32_t depth, int32_t max_depth,
                          tmlist<vector2_float64>& polyline);

// Inverse of a 4 x 4 matrix; the identity when the matrix is singular or holds a non-finite value.
matrix4_float64 InvertMatrix4(const matrix4_float64& matrix);

// Inverse of an n x n matrix stored row by row (the storage order does not matter for inversion) into
// result, which may alias matrix. False, result untouched, when n is outside 1..8, an entry is not finite
// or the matrix is singular (see LuDecompose).
bool InvertMatrixN(const double* matrix, double* result, int32_t n);

// In-place LU decomposition (Crout, partial pivoting with implicit row scaling) of an n x n row-major
// matrix; pivots[j] receives the row exchanged with row j, parity +1 or -1 the sign of the permutation.
// False when n is outside 1..8 or the matrix is singular: a zero row, or a pivot that, measured against
// the largest magnitude of its original row, is at most 16 * n * 2^-52 (rounding noise of elimination,
// not information). Singular matrices with very unevenly scaled entries may still slip past and give
// huge entries. On failure the matrix is partly decomposed and must not be used.
bool LuDecompose(double* matrix, int32_t n, int32_t* pivots, double* parity);

// Solves A x = b in place for the decomposed matrix of LuDecompose and its pivots; b becomes x.
void LuBackSubstitute(const double* decomposed, int32_t n, const int32_t* pivots, double* b);

// result = self x other with element (r, c) at m[4 c + r]: result[4c + r] = sum_k self[4k + r] other[4c + k].
// Read as row-major matrices of row vectors this is other x self (other acts first). result may alias
// either operand.
void MultiplyMatrix4(const matrix4_float64& self, matrix4_float64& result, const matrix4_float64& other);
