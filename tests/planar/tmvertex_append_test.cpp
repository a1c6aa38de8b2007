// Vertex and index appends: the two vertex layouts, the transformation, and vertices that are refused.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "planar/tmlocal_coordinates.h"
#include "planar/tmvertex_append.h"
#include "tests/foundation/log_capture.h"

namespace tmvertex_append_test {

namespace {

// Non-finite values and 1e39, which is finite as a double but beyond float range, are the inputs
// the refusal test feeds in.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the list into std::vector, so EXPECT_EQ compares and prints the whole content at once.
std::vector<float> Floats(const tmlist<float32>& list) {
    return {list.begin(), list.end()};
}
std::vector<uint32_t> Indices(const tmlist<uint32>& list) {
    return {list.begin(), list.end()};
}

// Turn a quarter about z, then move by (10, 20, 30).
matrix4_float64 TurnAndMove() {
    matrix4_float64 m;
    m.m[12] = 10;
    m.m[13] = 20;
    m.m[14] = 30;
    PreMultiplyMatrix4(m, RotationMatrixAxisAngle(kTmHalfPi, {0, 0, 1}));
    return m;
}

// The plain layout puts position, normal and texture coordinate in that order, as floats. Values
// such as 1e6 and 0.1 are narrowed from double, which is why the expected list uses float
// literals.
TEST(VertexAppend, PlainVertexLayout) {
    tmlist<float32> floats;
    EXPECT_TRUE(AppendVertex({1, 2, 3}, {0, 0, 1}, {0.25, 0.75}, floats));
    EXPECT_TRUE(AppendVertex({-1.5, 1e6, 0.1}, {0.6, 0.8, 0}, {-2, 3}, floats));
    EXPECT_EQ(Floats(floats),
              (std::vector<float>{1, 2, 3, 0, 0, 1, 0.25f, 0.75f, -1.5f, 1e6f, 0.1f, 0.6f, 0.8f, 0, -2, 3}));
    EXPECT_EQ(floats.Count(), 2u * kTmPlainVertexFloats);
}

TEST(VertexAppend, TransformedVertexTurnsPositionAndNormalAndMovesOnlyThePosition) {
    tmlist<float32> floats;
    // The turn applies before the move: the position is turned and then moved, while the normal is
    // only turned.
    EXPECT_TRUE(AppendTransformedVertex({1, 0, 0}, {0, 2, 0}, {0.5, 0.5}, floats, TurnAndMove()));
    // (1, 0, 0) -> (0, 1, 0) -> (10, 21, 30); the normal (0, 2, 0) -> (-2, 0, 0), not normalised.
    const std::vector<float> v = Floats(floats);
    ASSERT_EQ(v.size(), kTmPlainVertexFloats);
    const std::vector<float> expected = {10, 21, 30, -2, 0, 0, 0.5f, 0.5f};
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-6) << i;
}

TEST(VertexAppend, LayeredVertexPutsTheLayerAfterThePosition) {
    tmlist<float32> floats;
    // The layer 21 equals the moved y by chance; it is the fourth float because it comes right
    // after the position. The normal (0,0,1) lies on the turning axis, so it comes out unchanged.
    EXPECT_TRUE(AppendLayeredVertex({1, 0, 0}, {0, 0, 1}, {0.125, 1}, 21, floats, TurnAndMove()));
    const std::vector<float> v = Floats(floats);
    ASSERT_EQ(v.size(), kTmLayeredVertexFloats);
    const std::vector<float> expected = {10, 21, 30, 21, 0, 0, 1, 0.125f, 1};
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-6) << i;
}

TEST(VertexAppend, Indices) {
    tmlist<uint32> indices;
    // A quad at base 4 becomes triangles 4,5,6 and 4,6,7, sharing the diagonal 4-6. Triangle
    // indices are appended exactly as given.
    AppendQuadIndices(4, indices);
    EXPECT_EQ(Indices(indices), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
    AppendTriangleIndices(9, 3, 1, indices);
    EXPECT_EQ(Indices(indices), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7, 9, 3, 1}));
}

TEST(VertexAppend, VerticesThatAreNotFiniteAreRefusedWithOneErrorLine) {
    enum Kind { kPlain, kTransformed, kLayered };
    struct Case {
        const char* name;
        Kind kind;
        vector3_float64 position, normal;
        vector2_float64 uv;
        matrix4_float64 matrix;
        const char* message;  // prefix
    };
    matrix4_float64 moved_to_infinity;
    moved_to_infinity.m[13] = kInf;
    matrix4_float64 broken_turn;
    broken_turn.m[5] = kNaN;
    const matrix4_float64 identity;
    // Transformed cases have finite inputs but fail after the matrix is applied. The message still
    // prints the untransformed position, normal and texture coordinate, and the layered message
    // adds ti with the layer. 1e39 fails because it overflows to infinity when stored as a float.
    const Case cases[] = {
        {"NaN normal",
         kPlain,
         {1, 2, 3},
         {0, kNaN, 1},
         {0, 0},
         identity,
         "ERROR:  vertex position is broken:  v=(1.000000 2.000000 3.000000)  n=("},
        {"infinite position",
         kPlain,
         {kInf, 0, 0},
         {0, 0, 1},
         {0, 0},
         identity,
         "ERROR:  vertex position is broken:  v=("},
        {"NaN texture coordinate",
         kPlain,
         {0, 0, 0},
         {0, 0, 1},
         {kNaN, 0},
         identity,
         "ERROR:  vertex position is broken:  v="},
        {"beyond float range",
         kPlain,
         {1e39, 0, 0},
         {0, 0, 1},
         {0, 0},
         identity,
         "ERROR:  vertex position is broken:  v="},
        {"NaN normal, transformed",
         kTransformed,
         {1, 2, 3},
         {kNaN, 0, 1},
         {0, 0},
         TurnAndMove(),
         "ERROR:  vertex position is broken:  v=(1.000000 2.000000 3.000000)"},
        {"infinite translation",
         kTransformed,
         {1, 2, 3},
         {0, 0, 1},
         {0, 0},
         moved_to_infinity,
         "ERROR:  vertex position is broken:  v=(1.000000 2.000000 3.000000)  n=(0.000000 0.000000 1.000000) "
         " t=(0.000000 0.000000)"},
        {"NaN in the turn",
         kTransformed,
         {1, 2, 3},
         {0, 0, 1},
         {0, 0},
         broken_turn,
         "ERROR:  vertex position is broken:"},
        {"NaN texture coordinate, transformed",
         kTransformed,
         {1, 2, 3},
         {0, 0, 1},
         {0, kInf},
         identity,
         "ERROR:  vertex position is broken:"},
        {"layered, infinite translation",
         kLayered,
         {1, 2, 3},
         {0, 0, 1},
         {0.5, 0.5},
         moved_to_infinity,
         "ERROR:  vertex position is broken:  v=(1.000000 2.000000 3.000000)  n=(0.000000 0.000000 1.000000) "
         " "
         "t=(0.500000 0.500000)  ti=7"},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmlist<float32> floats;
        // The preexisting 42 shows that a refused vertex appends nothing at all, not even the
        // floats that come before its broken part.
        floats.Add(42);  // what was there stays
        bool appended = true;
        bool appendable = true;
        switch (c.kind) {
            case kPlain:
                appendable = IsVertexAppendable(c.position, c.normal, c.uv);
                appended = AppendVertex(c.position, c.normal, c.uv, floats);
                break;
            case kTransformed:
                appendable = IsTransformedVertexAppendable(c.position, c.normal, c.uv, c.matrix);
                appended = AppendTransformedVertex(c.position, c.normal, c.uv, floats, c.matrix);
                break;
            case kLayered:
                // The layered append has no check of its own: the transformed check must predict
                // its refusal too.
                appendable = IsTransformedVertexAppendable(c.position, c.normal, c.uv, c.matrix);
                appended = AppendLayeredVertex(c.position, c.normal, c.uv, 7, floats, c.matrix);
                break;
        }
        EXPECT_FALSE(appendable) << c.name;
        EXPECT_FALSE(appended) << c.name;
        EXPECT_EQ(Floats(floats), std::vector<float>{42}) << c.name;
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        // Only the prefix is pinned, so the way NaN or infinity prints in the rest of the line is
        // left open.
        EXPECT_EQ(messages[0].substr(0, std::string(c.message).size()), c.message) << c.name;
    }
}

TEST(VertexAppend, AFaceBuilderCanDropAWholeQuad) {
    // Four corners, one broken: the builder asks first and appends neither vertices nor indices.
    const vector3_float64 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, kNaN}, {0, 1, 0}};
    const matrix4_float64 m = TurnAndMove();
    bool whole = true;
    // The && stops at the first refused corner. With one NaN z, the builder knows before appending
    // anything that the whole quad must go.
    for (const vector3_float64& c : corners)
        whole = whole && IsTransformedVertexAppendable(c, {0, 0, 1}, {0, 0}, m);
    EXPECT_FALSE(whole);
    bool good = true;
    for (const vector3_float64& c : corners)
        good = good && IsTransformedVertexAppendable({c.x, c.y, 0}, {0, 0, 1}, {0, 0}, m);
    EXPECT_TRUE(good);
}

}  // namespace

}  // namespace tmvertex_append_test
