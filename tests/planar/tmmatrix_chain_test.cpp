// Matrix chains: the rightmost matrix acts first, on MultiplyMatrix4's operand order.

#include <gtest/gtest.h>

#include "foundation/tmcurves.h"
#include "foundation/tmgeodesy.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmmatrix_chain.h"

namespace {

void ExpectNear(const vector3_float64& a, const vector3_float64& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

TEST(MatrixChain, RightmostMatrixActsFirst) {
    const matrix4_float64 tc = TranslationMatrix4({100, 200, 3});
    const matrix4_float64 rt = RotationZMatrix4(0.7);
    const matrix4_float64 to = TranslationMatrix4({-2, 5, 0.5});
    const matrix4_float64 rr = RotationZMatrix4(kTmHalfPi);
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
    MultiplyMatrix4(RotationZMatrix4(kTmHalfPi), result, TranslationMatrix4({1, 0, 0}));
    ExpectNear(TransformPoint4(result, {0, 0, 0}), {0, 1, 0}, "turn after move");
    ExpectNear(TransformPoint4(ChainMatrix4({RotationZMatrix4(kTmHalfPi), TranslationMatrix4({1, 0, 0})}),
                               {0, 0, 0}),
               {0, 1, 0}, "the chain agrees");
    matrix4_float64 a = TranslationMatrix4({1, 0, 0});
    PreMultiplyMatrix4(a, RotationZMatrix4(kTmHalfPi));
    ExpectNear(TransformPoint4(a, {0, 0, 0}), {1, 0, 0}, "extending a chain on the right acts first");
}

TEST(MatrixChain, BuildingBlocks) {
    ExpectNear(TransformPoint4(RotationZMatrix4(kTmHalfPi), {1, 0, 0}), {0, 1, 0}, "quarter turn");
    ExpectNear(TransformPoint4(TranslationMatrix4({1, 2, 3}), {1, 1, 1}), {2, 3, 4}, "move");
    const matrix4_float64 turn = RotationZMatrix4(1.1);
    const matrix4_float64 axis = RotationMatrixAxisAngle(1.1, {0, 0, 1});
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(turn.m[i], axis.m[i], 1e-15) << i;
    const matrix4_float64 empty = ChainMatrix4({});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(empty.m[i], matrix4_float64::Identity().m[i]) << i;
}

}  // namespace
