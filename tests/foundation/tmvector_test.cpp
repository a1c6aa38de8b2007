// The vector helpers: finiteness, the 32-bit fit of the vertex lists, a matrix's origin, log arguments.

#include "foundation/tmvector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "foundation/tmstring.h"
#include "foundation/tmsyslog_format.h"

namespace tmvector_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each two-component check ignores z. So a z beyond the largest float, or an infinite z, fails the
// three-component check but passes the x-and-y one. 1e39 is finite as a double but too large for
// float. A NaN fails both checks.
TEST(Vector, FiniteAndFitsFloat32ComponentByComponent) {
    struct Case {
        const char* what;
        vector3_float64 v;
        bool finite;        // all three components
        bool fits_float32;  // all three components
        bool finite_xy;     // the two-component form of x and y
        bool fits_float32_xy;
    };
    const Case cases[] = {
        {"ordinary", {1, -2, 3e30}, true, true, true, true},
        {"largest float", {FLT_MAX, -FLT_MAX, 0}, true, true, true, true},
        {"beyond the largest float in x", {1e39, 0, 0}, true, false, true, false},
        {"beyond the largest float in z", {0, 0, -3.5e38}, true, false, true, true},
        {"NaN in y", {0, kNaN, 0}, false, false, false, false},
        {"infinity in z", {0, 0, -kInf}, false, false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFinite(c.v), c.finite) << c.what;
        EXPECT_EQ(FitsFloat32(c.v), c.fits_float32) << c.what;
        const vector2_float64 xy{c.v.x, c.v.y};
        EXPECT_EQ(IsFinite(xy), c.finite_xy) << c.what;
        EXPECT_EQ(FitsFloat32(xy), c.fits_float32_xy) << c.what;
    }
}

TEST(Vector, OriginIsTheMatrixTranslation) {
    matrix4_float64 m;
    m.At(0, 3) = 10;
    m.At(1, 3) = -20;
    m.At(2, 3) = 0.5;
    // Only At(0,3), At(1,3) and At(2,3) form the origin, so this entry must not appear in it.
    m.At(0, 1) = 7;  // no part of the origin
    EXPECT_TRUE(Origin(m) == (vector3_float64{10, -20, 0.5}));
    // The identity matrix has zeros in those entries, so its origin is the zero vector.
    EXPECT_TRUE(Origin(matrix4_float64::Identity()) == (vector3_float64{}));
}

TEST(Vector, VectorsAreLogArgumentsInParentheses) {
    const vector2_float64 v2{1, 2};
    const vector3_float64 v3{0.25, -1.5, 8};
    tmstring8 out;
    // Each vector takes one format spec. Every component is formatted with it, and the results are
    // joined by spaces inside parentheses: %f gives six decimals, %.2f gives two.
    tmsyslog::ConvertMessage("%f %.2f", tmsyslog::MakeArgs(v2, v3), out);
    EXPECT_EQ(out.View(), "(1.000000 2.000000) (0.25 -1.50 8.00)");
}

}  // namespace

}  // namespace tmvector_test
