// Matrix chains: the rightmost matrix acts first, on MultiplyMatrix4's operand order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/tmcurves.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmmatrix_chain.h"

namespace {

// The absolute tolerance applies to each component separately; the rotation tests below tighten it
// to 1e-15.
void ExpectNear(const vector3_float64& a, const vector3_float64& b, const char* what,
                double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(MatrixChain, RightmostMatrixActsFirst) {
    const matrix4_float64 tc = TranslationMatrix4({100, 200, 3});
    const matrix4_float64 rt = RotationZMatrix4(0.7);
    const matrix4_float64 to = TranslationMatrix4({-2, 5, 0.5});
    const matrix4_float64 rr = RotationZMatrix4(kTmHalfPi);
    // The chain lists tc, rt, to, rr, so a point is moved by rr first and by tc last, the same
    // order as the four single steps below.
    const matrix4_float64 chain = ChainMatrix4({tc, rt, to, rr});
    for (const vector3_float64 p :
         {vector3_float64{0, 0, 0}, vector3_float64{1, 2, 3}, vector3_float64{-7, 0.5, 0}}) {
        vector3_float64 step = TransformPoint4(rr, p);
        step = TransformPoint4(to, step);
        step = TransformPoint4(rt, step);
        step = TransformPoint4(tc, step);
        ExpectNear(TransformPoint4(chain, p), step, "chain against one step at a time");
    }
}

TEST(MatrixChain, MultiplyMatrix4AppliesItsLastOperandFirst) {
    // Move by (1, 0, 0) then turn a quarter: (0, 0, 0) lands on (0, 1, 0); the other order leaves (1, 0, 0).
    matrix4_float64 result;
    // The product here is the turn after the move: (0, 0, 0) goes to (1, 0, 0) and then, turned a
    // quarter, to (0, 1, 0).
    MultiplyMatrix4(RotationZMatrix4(kTmHalfPi), result, TranslationMatrix4({1, 0, 0}));
    ExpectNear(TransformPoint4(result, {0, 0, 0}), {0, 1, 0}, "turn after move");
    ExpectNear(TransformPoint4(ChainMatrix4({RotationZMatrix4(kTmHalfPi), TranslationMatrix4({1, 0, 0})}),
                               {0, 0, 0}),
               {0, 1, 0}, "the chain agrees");
    matrix4_float64 a = TranslationMatrix4({1, 0, 0});
    // The rotation is placed before the translation, so the origin, left unchanged by the turn, is
    // then moved to (1, 0, 0).
    PreMultiplyMatrix4(a, RotationZMatrix4(kTmHalfPi));
    ExpectNear(TransformPoint4(a, {0, 0, 0}), {1, 0, 0}, "extending a chain on the right acts first");
}

TEST(MatrixChain, BuildingBlocks) {
    ExpectNear(TransformPoint4(RotationZMatrix4(kTmHalfPi), {1, 0, 0}), {0, 1, 0}, "quarter turn");
    ExpectNear(TransformPoint4(TranslationMatrix4({1, 2, 3}), {1, 1, 1}), {2, 3, 4}, "move");
    const matrix4_float64 turn = RotationZMatrix4(1.1);
    // The z rotation must match an axis-angle rotation about +z element by element, so both
    // builders share one handedness.
    const matrix4_float64 axis = RotationMatrixAxisAngle(1.1, {0, 0, 1});
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(turn.m[i], axis.m[i], 1e-15) << i;
    // A chain with no matrices has to be exactly the identity, which leaves every point unchanged.
    const matrix4_float64 empty = ChainMatrix4({});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(empty.m[i], matrix4_float64::Identity().m[i]) << i;
}

TEST(MatrixChain, RotationAboutYRaisesThePlusXEnd) {
    const matrix4_float64 m = RotationYMatrix4(0.3);
    // A positive angle lifts the +x end: (1, 0, 0) goes to about (0.955, 0, 0.296) for 0.3
    // radians, and +z tips towards -x.
    ExpectNear(TransformPoint4(m, {1, 0, 0}), {TmCos(0.3), 0, TmSin(0.3)}, "x", 1e-15);
    ExpectNear(TransformPoint4(m, {0, 1, 0}), {0, 1, 0}, "y", 1e-15);
    ExpectNear(TransformPoint4(m, {0, 0, 1}), {-TmSin(0.3), 0, TmCos(0.3)}, "z", 1e-15);
}

TEST(MatrixChain, FiniteMatrixHasNoNaNOrInfinityInAnyElement) {
    EXPECT_TRUE(IsFiniteMatrix4(matrix4_float64::Identity()));
    // Translations near 1e300 composed with a rotation stay finite, since the rotation entries are
    // no larger than 1 in size.
    EXPECT_TRUE(IsFiniteMatrix4(ChainMatrix4({TranslationMatrix4({1e300, -1e300, 0}), RotationZMatrix4(2)})));
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        // Each of the 16 elements is spoiled on its own, the w column included, so a check that
        // skipped any one of them would be caught.
        for (int i = 0; i < 16; ++i) {
            matrix4_float64 m = matrix4_float64::Identity();
            m.m[i] = bad;
            EXPECT_FALSE(IsFiniteMatrix4(m)) << i << " " << bad;
        }
    }
}

}  // namespace
