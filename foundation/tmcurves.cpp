#include "foundation/tmcurves.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Squared distance below which a control point counts as lying on its end point.
constexpr double kStraightControlDistanceSq = 1e-12;
// Capacity of a fresh polyline.
constexpr uint64_t kPolylineInitialCapacity = 4;

// Squared distance of m from the chord a-b; a chord of length 0 measures to a.
inline double SquaredDistanceToChord(const vector2_float64& m, const vector2_float64& a,
                                     const vector2_float64& b) {
    const vector2_float64 chord = b - a;
    const double chord_length_sq = LengthSquared(chord);
    double u = Dot(m - a, chord);
    if (chord_length_sq > 0) u /= chord_length_sq;
    u = std::clamp(u, 0.0, 1.0);
    return LengthSquared(m - (a + chord * u));
}

}  // namespace

tmlist<vector2_float64> FlattenBezierPath(const tmlist<tmbezier_segment>& segments, double tolerance,
                                          int32_t max_depth) {
    tmlist<vector2_float64> polyline;
    if (segments.IsEmpty()) return polyline;
    polyline.Reserve(kPolylineInitialCapacity);
    polyline.Add(segments[0].p0);
    for (const tmbezier_segment& s : segments) {
        const bool straight = LengthSquared(s.c1 - s.p0) <= kStraightControlDistanceSq &&
                              LengthSquared(s.c2 - s.p3) <= kStraightControlDistanceSq;
        if (straight) {
            polyline.Add(s.p3);
        } else {
            FlattenBezierSegment(s.p0, s.c1, s.c2, s.p3, tolerance, 0, max_depth, polyline);
        }
    }
    return polyline;
}

void FlattenBezierSegment(const vector2_float64& p0, const vector2_float64& p1, const vector2_float64& p2,
                          const vector2_float64& p3, double tolerance, int32_t depth, int32_t max_depth,
                          tmlist<vector2_float64>& polyline) {
    const double tolerance_sq = tolerance * tolerance;
    // The left halves recurse; the right half of each split is walked by this loop.
    vector2_float64 a = p0;
    vector2_float64 b = p1;
    vector2_float64 c = p2;
    const vector2_float64 d = p3;
    for (;;) {
        // A piece at the depth limit ends with its end point even when it is still curved, so the
        // polyline always reaches the segment's end.
        if (depth >= max_depth) break;
        const vector2_float64 q0 = Midpoint(a, b);
        const vector2_float64 q1 = Midpoint(b, c);
        const vector2_float64 q2 = Midpoint(c, d);
        const vector2_float64 r0 = Midpoint(q0, q1);
        const vector2_float64 r1 = Midpoint(q1, q2);
        const vector2_float64 m = Midpoint(r0, r1);
        if (SquaredDistanceToChord(m, a, d) <= tolerance_sq) break;
        ++depth;
        FlattenBezierSegment(a, q0, r0, m, tolerance, depth, max_depth, polyline);
        a = m;
        b = r1;
        c = q2;
    }
    polyline.Add(d);
}

bool LuDecompose(double* matrix, int32_t n, int32_t* pivots, double* parity) {
    if (n < 1 || n > kTmMatrixMaxN) return false;
    const auto at = [matrix, n](int32_t r, int32_t c) -> double& { return matrix[r * n + c]; };
    // A pivot this small relative to the largest entry of its original row is rounding noise of a
    // singular matrix (elimination error grows with n); legitimate transforms stay far above it.
    const double singular_threshold = 16.0 * n * DBL_EPSILON;

    double scale[kTmMatrixMaxN];
    for (int32_t i = 0; i < n; ++i) {
        double largest = 0;
        for (int32_t j = 0; j < n; ++j) largest = std::max(largest, std::fabs(at(i, j)));
        if (!(largest > 0)) return false;
        scale[i] = 1.0 / largest;
    }
    *parity = 1;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < j; ++i) {
            double sum = at(i, j);
            for (int32_t k = 0; k < i; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        double best = 0;
        int32_t pivot_row = j;
        for (int32_t i = j; i < n; ++i) {
            double sum = at(i, j);
            for (int32_t k = 0; k < j; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            // Ties go to the later row.
            const double weight = scale[i] * std::fabs(sum);
            if (weight >= best) {
                best = weight;
                pivot_row = i;
            }
        }
        if (pivot_row != j) {
            for (int32_t k = 0; k < n; ++k) std::swap(at(pivot_row, k), at(j, k));
            *parity = -*parity;
            scale[pivot_row] = scale[j];
        }
        pivots[j] = pivot_row;
        if (!(best > singular_threshold)) return false;
        const double pivot = at(j, j);
        for (int32_t i = j + 1; i < n; ++i) at(i, j) /= pivot;
    }
    return true;
}

void LuBackSubstitute(const double* decomposed, int32_t n, const int32_t* pivots, double* b) {
    const auto at = [decomposed, n](int32_t r, int32_t c) { return decomposed[r * n + c]; };
    // Forward substitution starts at the first non-zero entry of the permuted right-hand side.
    int32_t first_nonzero = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t row = pivots[i];
        double sum = b[row];
        b[row] = b[i];
        if (first_nonzero >= 0) {
            for (int32_t j = first_nonzero; j < i; ++j) sum -= at(i, j) * b[j];
        } else if (sum != 0) {
            first_nonzero = i;
        }
        b[i] = sum;
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int32_t j = i + 1; j < n; ++j) sum -= at(i, j) * b[j];
        b[i] = sum / at(i, i);
    }
}

bool InvertMatrixN(const double* matrix, double* result, int32_t n) {
    if (n < 1 || n > kTmMatrixMaxN) return false;
    double lu[kTmMatrixMaxN * kTmMatrixMaxN];
    std::memcpy(lu, matrix, sizeof(double) * n * n);
    // Infinities and NaNs would pass through pivoting and poison every entry of the inverse.
    for (int32_t i = 0; i < n * n; ++i) {
        if (!std::isfinite(lu[i])) return false;
    }
    int32_t pivots[kTmMatrixMaxN];
    double parity = 1;
    if (!LuDecompose(lu, n, pivots, &parity)) return false;
    double inverse[kTmMatrixMaxN * kTmMatrixMaxN];
    for (int32_t column = 0; column < n; ++column) {
        double x[kTmMatrixMaxN] = {};
        x[column] = 1;
        LuBackSubstitute(lu, n, pivots, x);
        for (int32_t row = 0; row < n; ++row) inverse[row * n + column] = x[row];
    }
    std::memcpy(result, inverse, sizeof(double) * n * n);
    return true;
}

matrix4_float64 InvertMatrix4(const matrix4_float64& matrix) {
    matrix4_float64 result = matrix4_float64::Identity();
    InvertMatrixN(matrix.m, result.m, 4);
    return result;
}

void MultiplyMatrix4(const matrix4_float64& self, matrix4_float64& result, const matrix4_float64& other) {
    matrix4_float64 product;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            product.m[4 * c + r] = self.m[r] * other.m[4 * c] + self.m[4 + r] * other.m[4 * c + 1] +
                                   self.m[8 + r] * other.m[4 * c + 2] + self.m[12 + r] * other.m[4 * c + 3];
        }
    }
    result = product;
}
