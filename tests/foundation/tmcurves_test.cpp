/*
 * Tests that Bezier paths flatten into polylines and that the 4x4 and N x N matrix routines
 * invert, factor and multiply correctly. Local helpers evaluate a cubic directly in Bernstein
 * form, locate each polyline point at a dyadic curve parameter, build paths and build matrices.
 * Flattening tests check end points, point counts, parameter order and chord flatness. Matrix
 * tests check the identity fallback for singular input, rejected inputs leaving the output
 * untouched, pivot choice, and products with the inverse landing within a rounding bound of the
 * identity.
 */
#include "foundation/tmcurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/tmmath.h"

namespace {

// Control distance of a cubic approximating a quarter of the unit circle.
constexpr double kQuarterCircleK = 0.5522847498307936;
// Runs from (1, 0) to (0, 1) with each control placed along the end tangent at distance
// kQuarterCircleK.
constexpr tmbezier_segment kQuarterCircle{{1, 0}, {1, kQuarterCircleK}, {kQuarterCircleK, 1}, {0, 1}};

// Bernstein form evaluated directly, independent of the flattener; at t = 0.5 the weights are 1/8,
// 3/8, 3/8, 1/8.
vector2_float64 Evaluate(const tmbezier_segment& s, double t) {
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * s.p0.x + b1 * s.c1.x + b2 * s.c2.x + b3 * s.p3.x,
            b0 * s.p0.y + b1 * s.c1.y + b2 * s.c2.y + b3 * s.p3.y};
}

// First parameter k / 2^max_depth after `after` at which the segment passes through the point, or -1.
double DyadicParameterOf(const tmbezier_segment& s, const vector2_float64& p, int max_depth, double after) {
    // The squared-distance threshold of 1e-24 means a point must lie within 1e-12 of the exact
    // curve value. Because the comparison with `after` is strict, successive calls give strictly
    // increasing parameters. A miss returns -1, which fails the callers' ASSERT_GT, since their
    // previous parameter is never negative.
    const int steps = 1 << max_depth;
    for (int k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        if (t > after && LengthSquared(Evaluate(s, t) - p) < 1e-24) return t;
    }
    return -1;
}

// Copies the segments into a tmlist in the order given.
tmlist<tmbezier_segment> Path(std::initializer_list<tmbezier_segment> segments) {
    tmlist<tmbezier_segment> path;
    for (const tmbezier_segment& s : segments) path.Add(s);
    return path;
}

TEST(BezierFlattening, SingleSegmentPolylinesStartAndEndOnTheSegmentAndFollowTheCurve) {
    struct Case {
        const char* name;
        tmbezier_segment segment;
        double tolerance;
        int32_t max_depth;
        uint64_t expected_count;
    };
    // Counts are polyline points, so pieces + 1. Zero tolerance at depth 4 subdivides fully into
    // 2^4 pieces, giving 17 points. An expected_count of 0 skips the count check. For the loop,
    // the midpoint at t = 0.5 is x = 3/8 - 3/8 = 0 and y = 3/8 + 3/8 = 0.75, which decides 0.76
    // against 0.74.
    const Case cases[] = {
        {"straight segment gives start and end", {{0, 0}, {0, 0}, {10, 5}, {10, 5}}, 0.01, 10, 2},
        {"controls within 1e-6 of the ends count as straight",
         {{0, 0}, {1e-7, 0}, {10, 5 + 1e-7}, {10, 5}},
         1e-9,
         10,
         2},
        {"quarter circle at tolerance 0.01 takes eight pieces", kQuarterCircle, 0.01, 10, 9},
        {"a coarse tolerance takes the chord", kQuarterCircle, 0.5, 10, 2},
        {"depth 0 still ends with the end point", kQuarterCircle, 0.01, 0, 2},
        {"depth 1 caps at two pieces", kQuarterCircle, 1e-9, 1, 3},
        {"negative depth gives start and end", kQuarterCircle, 0.01, -3, 2},
        {"zero tolerance stops at the depth limit", kQuarterCircle, 0.0, 4, 17},
        // Start and end coincide: the curve midpoint (0, 0.75) is measured against the start point.
        {"closed loop within tolerance of its start is one piece",
         {{0, 0}, {1, 1}, {-1, 1}, {0, 0}},
         0.76,
         8,
         2},
        {"closed loop beyond tolerance is split", {{0, 0}, {1, 1}, {-1, 1}, {0, 0}}, 0.74, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tmlist<vector2_float64> polyline =
            FlattenBezierPath(Path({c.segment}), c.tolerance, c.max_depth);
        if (c.expected_count) {
            EXPECT_EQ(polyline.Count(), c.expected_count);
        }
        // ASSERT ends the case here, so the indexing below only runs with at least two points.
        ASSERT_GE(polyline.Count(), 2u);
        EXPECT_EQ(polyline[0], c.segment.p0);
        EXPECT_EQ(polyline.Last(), c.segment.p3);
        // Every point is a curve point at a dyadic parameter, in increasing order.
        const int search_depth = std::min(std::max(c.max_depth, 0), 10);
        // Starting at 0 skips the start point (t = 0) and requires every later point to sit at a
        // larger parameter.
        double previous = 0;
        for (uint64_t i = 1; i < polyline.Count(); ++i) {
            const double t = DyadicParameterOf(c.segment, polyline[i], search_depth, previous);
            ASSERT_GT(t, previous) << "point " << i;
            previous = t;
        }
    }
}

TEST(BezierFlattening, PiecesAreFlatWithinToleranceBeforeTheDepthLimit) {
    const double tolerance = 0.001;
    // Depth 20 lets tolerance, not the depth limit, end subdivision; the depth-10 search below
    // relies on pieces not being finer than 1/1024.
    const tmlist<vector2_float64> polyline = FlattenBezierPath(Path({kQuarterCircle}), tolerance, 20);
    double t0 = 0;
    for (uint64_t i = 1; i < polyline.Count(); ++i) {
        const double t1 = DyadicParameterOf(kQuarterCircle, polyline[i], 10, t0);
        ASSERT_GT(t1, t0);
        // The curve's midpoint over the piece lies within tolerance of its chord.
        const vector2_float64 a = polyline[i - 1], b = polyline[i];
        const vector2_float64 m = Evaluate(kQuarterCircle, (t0 + t1) / 2);
        const vector2_float64 chord = b - a;
        // The 2D cross product of the chord with a-to-m; divided by the chord length it gives m's
        // perpendicular distance from the chord's line.
        const double cross = chord.x * (m.y - a.y) - chord.y * (m.x - a.x);
        EXPECT_LE(std::fabs(cross) / Length(chord), tolerance);
        t0 = t1;
    }
}

TEST(BezierFlattening, PathJoinsSegmentsWithoutRepeatingSharedPoints) {
    const tmbezier_segment straight{{0, 1}, {0, 1}, {1, 0}, {1, 0}};
    const tmbezier_segment back{{0, 1}, {0, 1}, {-2, -2}, {-2, -2}};
    const tmlist<vector2_float64> polyline =
        FlattenBezierPath(Path({straight, kQuarterCircle, back}), 0.01, 10);
    // The straight segment gives 2 points, the quarter circle 8 more after its shared start (1,
    // 0), and the return segment 1 more after the shared (0, 1). That is 11 in all, with the
    // quarter circle's end at index 9.
    ASSERT_EQ(polyline.Count(), 1u + 1u + 8u + 1u);
    EXPECT_EQ(polyline[0], (vector2_float64{0, 1}));
    EXPECT_EQ(polyline[1], (vector2_float64{1, 0}));
    EXPECT_EQ(polyline[9], (vector2_float64{0, 1}));
    EXPECT_EQ(polyline[10], (vector2_float64{-2, -2}));
    // No two consecutive points are equal, so each shared join appears once.
    for (uint64_t i = 1; i < polyline.Count(); ++i) EXPECT_FALSE(polyline[i] == polyline[i - 1]) << i;
}

TEST(BezierFlattening, EmptyPathGivesEmptyPolylineAndAFreshOneStartsAtCapacityFour) {
    const tmlist<tmbezier_segment> none;
    const tmlist<vector2_float64> empty = FlattenBezierPath(none, 0.01, 10);
    EXPECT_EQ(empty.Count(), 0u);
    const tmlist<vector2_float64> two = FlattenBezierPath(Path({{{0, 0}, {0, 0}, {1, 1}, {1, 1}}}), 0.01, 10);
    // Two points fit in the initial capacity of four.
    EXPECT_EQ(two.Capacity(), 4u);
}

TEST(BezierFlattening, SegmentAppendsToAnExistingPolyline) {
    tmlist<vector2_float64> polyline;
    polyline.Add({7, 7});
    // Arguments are the four points, tolerance, current depth 0, maximum depth 10, then the output
    // list. The count of 9 (the existing point plus 8) shows the segment appends everything after
    // its start, but not the start itself.
    FlattenBezierSegment(kQuarterCircle.p0, kQuarterCircle.c1, kQuarterCircle.c2, kQuarterCircle.p3, 0.01, 0,
                         10, polyline);
    ASSERT_EQ(polyline.Count(), 9u);
    EXPECT_EQ(polyline[0], (vector2_float64{7, 7}));
    EXPECT_EQ(polyline.Last(), kQuarterCircle.p3);
    // Entering past the depth limit still ends the segment.
    FlattenBezierSegment({0, 1}, {5, 5}, {-5, 5}, {3, 3}, 0.01, 12, 10, polyline);
    EXPECT_EQ(polyline.Last(), (vector2_float64{3, 3}));
}

matrix4_float64 Diagonal(double a, double b, double c, double d) {
    matrix4_float64 m;
    // Indices 0, 5, 10 and 15 are the diagonal whichever storage order is used.
    m.m[0] = a, m.m[5] = b, m.m[10] = c, m.m[15] = d;
    return m;
}

matrix4_float64 FromValues(std::initializer_list<double> values) {
    matrix4_float64 m;
    // Values fill storage order. The MultiplyMatrix4 test shows At(r, c) reads m[c * 4 + r], so
    // each group of four values is a column. In zero_row below, for example, m[1], m[5], m[9] and
    // m[13] are all 0, which makes row 1 zero.
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

// A rotation about (1, 2, 2)/3 by 0.7 rad, scaled by (2, 0.5, 3), moved by (100, -2000, 35), in storage
// order.
matrix4_float64 AffineTransform() {
    // The axis (1, 2, 2)/3 has unit length because 1 + 4 + 4 = 9, so the matrix below is the
    // standard axis-angle rotation.
    const double x = 1.0 / 3, y = 2.0 / 3, z = 2.0 / 3, s = TmSin(0.7), c = TmCos(0.7), f = 1 - c;
    const double rotation[3][3] = {{x * x * f + c, x * y * f - z * s, x * z * f + y * s},
                                   {x * y * f + z * s, y * y * f + c, y * z * f - x * s},
                                   {x * z * f - y * s, y * z * f + x * s, z * z * f + c}};
    const double scale[3] = {2, 0.5, 3};
    matrix4_float64 m;
    for (int r = 0; r < 3; ++r) {
        // Scaling column col by scale[col] forms rotation times scale.
        for (int col = 0; col < 3; ++col) m.At(r, col) = rotation[r][col] * scale[col];
    }
    m.At(0, 3) = 100, m.At(1, 3) = -2000, m.At(2, 3) = 35;
    return m;
}

void ExpectMatrixNear(const matrix4_float64& actual, const matrix4_float64& expected, double tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// a x b is the identity up to rounding: each element within a small multiple of the rounding bound of
// its dot product (translations of far-away placements cancel large terms).
void ExpectProductIsIdentity(const matrix4_float64& a, const matrix4_float64& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0, bound = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.At(r, k) * b.At(k, c);
                // bound sums the magnitudes of the terms, so cancellation of large translation
                // terms widens the allowed error in proportion.
                bound += std::fabs(a.At(r, k) * b.At(k, c));
            }
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-14 * std::max(bound, 1.0)) << r << "," << c;
        }
    }
}

TEST(Matrix, InvertMatrix4GivesTheInverseOrTheIdentityForSingularMatrices) {
    const matrix4_float64 identity = matrix4_float64::Identity();
    matrix4_float64 zero_row = FromValues({1, 0, 0, 0, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 1});
    struct Case {
        const char* name;
        matrix4_float64 matrix;
        matrix4_float64 expected;
    };
    const Case cases[] = {
        {"identity", identity, identity},
        {"diagonal", Diagonal(2, 4, 8, 16), Diagonal(0.5, 0.25, 0.125, 0.0625)},
        {"zero row", zero_row, identity},
        {"all zero", FromValues({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), identity},
        {"rank 2 without a zero row", FromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         identity},
        {"two equal columns", FromValues({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0}), identity},
        {"non-finite entry", Diagonal(2, NAN, 8, 16), identity},
        {"infinite entry", Diagonal(2, INFINITY, 8, 16), identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Diagonal inverses are powers of two and exact, so the 1e-15 tolerance only absorbs
        // rounding in the general path.
        ExpectMatrixNear(InvertMatrix4(c.matrix), c.expected, 1e-15);
    }
}

TEST(Matrix, InverseOfAnAffineTransformUndoesIt) {
    struct Case {
        const char* name;
        matrix4_float64 matrix;
    };
    matrix4_float64 tiny_scale = AffineTransform();
    // Storage elements 0-11 are the three linear columns; the translation column m[12..14] keeps
    // its unscaled values.
    for (int i = 0; i < 12; ++i) tiny_scale.m[i] *= 1e-6;
    tiny_scale.At(0, 3) = 6378137;  // tiny model placed at earth-centred metres
    const Case cases[] = {{"rotation, scale and translation", AffineTransform()},
                          {"micrometre scale far from the origin", tiny_scale},
                          {"diagonal spanning 1e-8 to 1e8", Diagonal(1e-8, 1, 1e8, 3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        matrix4_float64 inverse;
        // Raw storage plus size; the boolean reports success.
        ASSERT_TRUE(InvertMatrixN(c.matrix.m, inverse.m, 4));
        ExpectProductIsIdentity(c.matrix, inverse);
        ExpectProductIsIdentity(inverse, c.matrix);
    }
}

TEST(Matrix, InvertMatrixNRejectsBadSizesAndSingularMatricesLeavingTheResultUntouched) {
    struct Case {
        const char* name;
        int32_t n;
        std::vector<double> matrix;
    };
    const Case cases[] = {
        {"n = 9 exceeds the working storage", 9, std::vector<double>(81, 1.0)},
        {"n = 0", 0, std::vector<double>(1, 1.0)},
        {"negative n", -2, std::vector<double>(4, 1.0)},
        {"zero row", 3, {1, 2, 3, 0, 0, 0, 4, 5, 6}},
        {"rank 2 with no zero row", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"exactly proportional rows", 2, {1, 2, 2, 4}},
        {"NaN entry", 2, {1, NAN, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight extra sentinel slots check that nothing is written past the matrix either; n = 0
        // still gets a one-element matrix.
        std::vector<double> result(c.matrix.size() + 8, -7.0);
        EXPECT_FALSE(InvertMatrixN(c.matrix.data(), result.data(), c.n));
        for (double v : result) EXPECT_EQ(v, -7.0);
    }
}

TEST(Matrix, InvertMatrixNInvertsEverySizeUpToEightInPlace) {
    for (int32_t n = 1; n <= kTmMatrixMaxN; ++n) {
        SCOPED_TRACE(n);
        // Diagonally dominant with varied signs: well conditioned for every n.
        std::vector<double> a(n * n);
        for (int32_t r = 0; r < n; ++r) {
            // Off-diagonal entries fall in -2..2; for example, r = 0 and c = 1 gives 3 % 5 - 2 =
            // 1.
            for (int32_t c = 0; c < n; ++c) a[r * n + c] = r == c ? 10.0 + r : ((r * 7 + c * 3) % 5) - 2.0;
        }
        std::vector<double> inverse = a;
        // The same buffer serves as input and output; `a` is kept as the original for the check
        // below.
        ASSERT_TRUE(InvertMatrixN(inverse.data(), inverse.data(), n));
        for (int32_t r = 0; r < n; ++r) {
            for (int32_t c = 0; c < n; ++c) {
                double sum = 0;
                for (int32_t k = 0; k < n; ++k) sum += a[r * n + k] * inverse[k * n + c];
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-14);
            }
        }
    }
}

TEST(Matrix, LuDecomposePivotsOnTheLargestScaledEntryPreferringLaterRows) {
    // Both rows of column 0 weigh 1 after scaling: the later row wins and the parity flips.
    double tie[4] = {1, 0, 1, 1};
    int32_t pivots[2] = {-1, -1};
    double parity = 0;
    ASSERT_TRUE(LuDecompose(tie, 2, pivots, &parity));
    // pivots[0] names the row swapped into position 0, and one swap makes the parity -1.
    EXPECT_EQ(pivots[0], 1);
    EXPECT_EQ(parity, -1);
    // Implicit scaling: row 0 (3, 1000) weighs 0.003 in column 0 against row 1's 1.
    double scaled[4] = {3, 1000, 2, 1};
    ASSERT_TRUE(LuDecompose(scaled, 2, pivots, &parity));
    EXPECT_EQ(pivots[0], 1);
    double b[2] = {1003, 3};  // A (1, 1)
    // Solves in place in b using the stored factors and pivot rows; the expected solution is (1,
    // 1).
    LuBackSubstitute(scaled, 2, pivots, b);
    EXPECT_NEAR(b[0], 1, 1e-12);
    EXPECT_NEAR(b[1], 1, 1e-12);
}

TEST(Matrix, MultiplyMatrix4FollowsTheColumnIndexConvention) {
    matrix4_float64 a, b;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = i + 1;
        // Entries are small integers (a from 1..16, b from -3..3), so every sum is exact and
        // EXPECT_EQ can compare without tolerance.
        b.m[i] = (i * 5 % 7) - 3;
    }
    matrix4_float64 product;
    // The result goes in the middle argument, between the left and right operands.
    MultiplyMatrix4(a, product, b);
    EXPECT_EQ(product.m[0], a.m[0] * b.m[0] + a.m[4] * b.m[1] + a.m[8] * b.m[2] + a.m[12] * b.m[3]);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.At(r, k) * b.At(k, c);
            EXPECT_EQ(product.At(r, c), sum) << r << "," << c;
        }
    }
    struct Case {
        const char* name;
        matrix4_float64 left, right, expected;
    };
    const Case cases[] = {{"matrix times identity", a, matrix4_float64::Identity(), a},
                          {"identity times matrix", matrix4_float64::Identity(), a, a}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        matrix4_float64 result;
        MultiplyMatrix4(c.left, result, c.right);
        ExpectMatrixNear(result, c.expected, 0);
    }
    // The result may be either operand.
    matrix4_float64 in_place = a;
    // Aliasing the result with the left operand, and then below with the right one, must give the
    // same product as separate storage.
    MultiplyMatrix4(in_place, in_place, b);
    ExpectMatrixNear(in_place, product, 0);
    in_place = b;
    MultiplyMatrix4(a, in_place, in_place);
    ExpectMatrixNear(in_place, product, 0);
}

}  // namespace
