// Whole-quad appends: a quad lands complete with its indices, or not at all.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "planar/tmmatrix_chain.h"
#include "planar/tmshape_append.h"
#include "planar/tmvertex_append.h"
#include "tests/foundation/log_capture.h"

namespace tmshape_append_test {

namespace {

// Its y is written into chosen quad corners to break their positions; a NaN is never equal to
// itself, so any check on it fails.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the index list into a std::vector so that EXPECT_EQ can compare it with a literal and
// print both sides on failure.
std::vector<uint32_t> IndexVector(const tmlist<uint32>& list) {
    return {list.begin(), list.end()};
}

// A unit square in the z = 0 plane, counterclockwise, normal +z, with texture coordinates equal to
// its x and y, so a moved corner is easy to tell from its untouched uv.
const tmshape_vertex kQuad[4] = {{{0, 0, 0}, {0, 0, 1}, {0, 0}},
                                 {{1, 0, 0}, {0, 0, 1}, {1, 0}},
                                 {{1, 1, 0}, {0, 0, 1}, {1, 1}},
                                 {{0, 1, 0}, {0, 0, 1}, {0, 1}}};

enum class layout_kind { kPlain, kTransformed, kLayered };

// Dispatches one quad to one of the three append paths; the plain path ignores m, and the layered
// path always passes 5 as its extra value, which the tests later find as the fourth float of a
// layered vertex and as "ti=5" in log lines.
bool AppendShape(layout_kind layout, const tmshape_vertex (&quad)[4], const matrix4_float64& m,
                 tmlist<float32>& floats, tmlist<uint32>& indices) {
    switch (layout) {
        case layout_kind::kPlain:
            return AppendQuad(quad, floats, indices);
        case layout_kind::kTransformed:
            return AppendTransformedQuad(quad, m, floats, indices);
        case layout_kind::kLayered:
            break;
    }
    return AppendLayeredQuad(quad, 5, m, floats, indices);
}

// The format test ties these constants to the vertex sizes: 32 bytes give the plain count and 36
// bytes the layered one.
uint32_t FloatsPerVertex(layout_kind layout) {
    return layout == layout_kind::kLayered ? kTmLayeredVertexFloats : kTmPlainVertexFloats;
}

TEST(ShapeAppend, QuadsIndexFromTheVerticesAlreadyInTheList) {
    const matrix4_float64 move = TranslationMatrix4({10, 20, 30});
    for (const layout_kind layout : {layout_kind::kPlain, layout_kind::kTransformed, layout_kind::kLayered}) {
        tmlist<float32> floats;
        tmlist<uint32> indices;
        const uint32_t per_vertex = FloatsPerVertex(layout);
        // Zeroed vertices placed first, so the indices must start from the existing vertex count
        // rather than from 0.
        for (uint32_t i = 0; i < 2 * per_vertex; ++i) floats.Add(0);  // two vertices already there
        ASSERT_TRUE(AppendShape(layout, kQuad, move, floats, indices));
        ASSERT_TRUE(AppendShape(layout, kQuad, move, floats, indices));
        // Each quad becomes the two triangles (0, 1, 2) and (0, 2, 3), offset by the vertices
        // already present: 2 for the first quad, then 2 + 4 = 6 for the second.
        EXPECT_EQ(IndexVector(indices), (std::vector<uint32_t>{2, 3, 4, 2, 4, 5, 6, 7, 8, 6, 8, 9}));
        EXPECT_EQ(floats.Count(), 10u * per_vertex);
        // The third corner of the quad (1, 1, 0), moved when the layout transforms.
        const float* corner = floats.begin() + 4 * per_vertex;
        // The translation moves x by 10 on the transforming paths, so corner 2's x becomes 1 + 10
        // = 11; the plain path leaves it at 1.
        const float shift = layout == layout_kind::kPlain ? 0.0f : 10.0f;
        EXPECT_FLOAT_EQ(corner[0], 1 + shift);
        if (layout == layout_kind::kLayered) {
            EXPECT_FLOAT_EQ(corner[3], 5.0f);
        }
    }
}

TEST(ShapeAppend, ABrokenCornerDropsTheWholeQuadWithOneLinePerBrokenCorner) {
    struct Case {
        const char* name;
        layout_kind layout;
        std::vector<int> broken;  // corners given a NaN position
        bool huge_matrix;         // finite corners, but the transform overflows
        size_t lines;
    };
    const Case cases[] = {
        {"plain, last corner", layout_kind::kPlain, {3}, false, 1},
        {"layered, first and third", layout_kind::kLayered, {0, 2}, false, 2},
        {"transformed, second", layout_kind::kTransformed, {1}, false, 1},
        {"layered, second", layout_kind::kLayered, {1}, false, 1},
        {"plain, first", layout_kind::kPlain, {0}, false, 1},
        {"layered, transform overflows", layout_kind::kLayered, {}, true, 3},
        {"transformed, transform overflows", layout_kind::kTransformed, {}, true, 3},
    };
    for (const Case& c : cases) {
        tmshape_vertex quad[4] = {kQuad[0], kQuad[1], kQuad[2], kQuad[3]};
        for (const int i : c.broken) quad[i].position.y = kNaN;
        // Scaling by 1e300 overflows every corner with a non-zero x or y: all but corner 0.
        matrix4_float64 m = matrix4_float64::Identity();
        // Elements 0 and 5 lie on the diagonal and scale x and y; 1e10 × 1e300 goes beyond the
        // largest double, so every corner with a non-zero x or y gets an infinite position:
        // corners 1, 2 and 3, hence three log lines.
        if (c.huge_matrix) m.m[0] = m.m[5] = 1e300;
        for (tmshape_vertex& v : quad)
            if (c.huge_matrix) v.position = {v.position.x * 1e10, v.position.y * 1e10, 0};

        log_capture log;
        tmlist<float32> floats;
        tmlist<uint32> indices;
        // One vertex of 7s and one index already present; after a failed append both lists must
        // still hold exactly these, so nothing from the dropped quad may remain.
        for (uint32_t i = 0; i < FloatsPerVertex(c.layout); ++i) floats.Add(7);
        indices.Add(0);
        EXPECT_FALSE(AppendShape(c.layout, quad, m, floats, indices)) << c.name;
        EXPECT_EQ(floats.Count(), FloatsPerVertex(c.layout)) << c.name;
        EXPECT_EQ(IndexVector(indices), std::vector<uint32_t>{0}) << c.name;
        const std::vector<std::string> messages = log.Messages();
        EXPECT_EQ(messages.size(), c.lines) << c.name;
        for (const std::string& m : messages)
            EXPECT_EQ(m.rfind("ERROR:  vertex position is broken:", 0), 0u) << c.name << ": " << m;
        if (c.layout == layout_kind::kLayered && !messages.empty()) {
            EXPECT_NE(messages[0].find("ti=5"), std::string::npos) << c.name;
        }

        // The next whole quad indexes from the vertices that are really there.
        EXPECT_TRUE(AppendShape(c.layout, kQuad, matrix4_float64::Identity(), floats, indices)) << c.name;
        // The next quad must index from the single vertex that is really present, giving 1, 2, 3,
        // 1, 3, 4 after the old 0, not from any count left over by the dropped quad.
        EXPECT_EQ(IndexVector(indices), (std::vector<uint32_t>{0, 1, 2, 3, 1, 3, 4})) << c.name;
    }
}

TEST(ShapeAppend, InfiniteTextureCoordinatesDropTheQuad) {
    tmshape_vertex quad[4] = {kQuad[0], kQuad[1], kQuad[2], kQuad[3]};
    quad[2].uv.x = kInf;
    log_capture log;
    tmlist<float32> floats;
    tmlist<uint32> indices;
    // A non-finite texture coordinate drops the quad just as a broken position does, and logs one
    // line for the one bad corner.
    EXPECT_FALSE(AppendLayeredQuad(quad, 1, matrix4_float64::Identity(), floats, indices));
    EXPECT_EQ(floats.Count(), 0u);
    EXPECT_EQ(indices.Count(), 0u);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(ShapeAppend, FormatsDescribeTheTwoLayouts) {
    struct Case {
        tmxglvertex_format format;
        uint32_t bytes;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {PlainVertexFormat(), 32, {0x00030500, 0x0C030501, 0x18020504}},
        {LayeredVertexFormat(), 36, {0x00040500, 0x10030501, 0x1C020504}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.format.vertex_size, c.bytes);
        // Dividing the byte size by four gives the float count, which ties each format to the
        // constant the append code uses for its stride.
        EXPECT_EQ(c.format.vertex_size / 4, c.bytes == 32 ? kTmPlainVertexFloats : kTmLayeredVertexFloats);
        EXPECT_EQ(c.format.attribute_mask, 0x13u);
        const auto words = c.format.Words();
        EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.end()), c.words);
    }
}

}  // namespace

}  // namespace tmshape_append_test
