// The float vectors' finiteness and log arguments.

#include "reflection/tmvalue_types.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/tmstring.h"
#include "foundation/tmsyslog_format.h"

namespace {

// Each case checks the same components at three widths, so a bad value counts only where that
// width includes it. NaN in z spoils the four- and three-component forms but not the two-component
// form; infinity in w spoils only the four-component form.
TEST(ValueTypes, FloatVectorsAreFiniteWhenEveryComponentIs) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        vector4_float32 v;
        bool finite4;  // the four components
        bool finite3;  // the three-component form of x, y and z
        bool finite2;  // the two-component form of x and y
    };
    const Case cases[] = {
        {"ordinary", {1, -2, 3, 4}, true, true, true},
        {"NaN in x", {kNaN, 0, 0, 0}, false, false, false},
        {"infinity in y", {0, -kInf, 0, 0}, false, false, false},
        {"NaN in z", {0, 0, kNaN, 0}, false, false, true},
        {"infinity in w", {0, 0, 0, kInf}, false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFinite(c.v), c.finite4) << c.what;
        EXPECT_EQ(IsFinite(vector3_float32{c.v.x, c.v.y, c.v.z}), c.finite3) << c.what;
        EXPECT_EQ(IsFinite(vector2_float32{c.v.x, c.v.y}), c.finite2) << c.what;
    }
}

TEST(ValueTypes, FloatVectorsAreLogArgumentsInParentheses) {
    const vector2_float32 v2{0.5f, 1.5f};
    const vector3_float32 v3{1, 2, 3};
    const vector4_float32 v4{4, 3, 2, 1};
    tmstring8 out;
    // Each vector is one argument: its conversion formats every component, and the results are
    // written space-separated in parentheses, so %.1f on v2 gives (0.5 1.5).
    tmsyslog::ConvertMessage("%.1f %.0f %.0f", tmsyslog::MakeArgs(v2, v3, v4), out);
    EXPECT_EQ(out.View(), "(0.5 1.5) (1 2 3) (4 3 2 1)");
}

}  // namespace
