/*
 * Builds whole-quad appends on top of the single-vertex appends. Each public function packs its
 * layout, layer, matrix and float list into a shape_target and passes it to Quad. AppendCorners
 * tests all four corners before writing any of them. If a corner fails, that corner only produces
 * its error line and the quad is dropped. Otherwise the first new vertex index is read from the
 * float count, the four vertices are appended, and AppendQuadIndices adds the six indices.
 */
#include "planar/tmshape_append.h"

#include "planar/tmvertex_append.h"

namespace {

enum class layout { kPlain, kTransformed, kLayered };

struct shape_target {
    layout kind;
    int32_t layer;
    const matrix4_float64* matrix;
    tmlist<float32>& floats;
};

// Transformed and layered targets are both tested against the matrix; only the plain layout is
// tested untransformed.
bool Appendable(const shape_target& target, const tmshape_vertex& v) {
    if (target.kind == layout::kPlain) return IsVertexAppendable(v.position, v.normal, v.uv);
    return IsTransformedVertexAppendable(v.position, v.normal, v.uv, *target.matrix);
}

// Appends (or, for a vertex that fails the test, only logs) one vertex through the single-vertex append.
bool AppendOne(const shape_target& target, const tmshape_vertex& v) {
    switch (target.kind) {
        case layout::kPlain:
            return AppendVertex(v.position, v.normal, v.uv, target.floats);
        case layout::kTransformed:
            return AppendTransformedVertex(v.position, v.normal, v.uv, target.floats, *target.matrix);
        case layout::kLayered:
            break;
    }
    return AppendLayeredVertex(v.position, v.normal, v.uv, target.layer, target.floats, *target.matrix);
}

// Appends all four corners, or none (the failing ones logged); the first new vertex index through first.
bool AppendCorners(const shape_target& target, const tmshape_vertex (&corners)[4], uint32_t& first) {
    bool whole = true;
    for (const tmshape_vertex& v : corners) {
        if (!Appendable(target, v)) {
            AppendOne(target, v);  // writes the error line, appends nothing
            whole = false;
        }
    }
    if (!whole) return false;
    const uint32_t per_vertex =
        target.kind == layout::kLayered ? kTmLayeredVertexFloats : kTmPlainVertexFloats;
    // Taken before any of the four appends, so it counts only the vertices already in the list: 72
    // floats of the layered layout (9 each) give first = 8.
    first = static_cast<uint32_t>(target.floats.Count() / per_vertex);
    // Every corner passed Appendable above, so the appends' results go unchecked here.
    for (const tmshape_vertex& v : corners) AppendOne(target, v);
    return true;
}

bool Quad(const shape_target& target, const tmshape_vertex (&corners)[4], tmlist<uint32>& indices) {
    uint32_t first = 0;
    if (!AppendCorners(target, corners, first)) return false;
    // Called only after all four vertices are in, so indices first through first+3 name vertices
    // that exist.
    AppendQuadIndices(first, indices);
    return true;
}

tmxglvertex_format FormatOf(uint32_t position_components) {
    tmxglvertex_format format;
    constexpr uint32_t kFloat = tmxglvertex_format::kTypeFloat32;
    // Only slot 0's width differs between layouts, 3 or 4, giving 8 or 9 floats per vertex.
    format.words[0] = tmxglvertex_format::MakeWord(0, kFloat, position_components);
    format.words[1] = tmxglvertex_format::MakeWord(1, kFloat, 3);
    format.words[2] = tmxglvertex_format::MakeWord(4, kFloat, 2);
    format.count = 3;
    format.Update();
    return format;
}

}  // namespace

tmxglvertex_format PlainVertexFormat() {
    return FormatOf(3);
}

tmxglvertex_format LayeredVertexFormat() {
    return FormatOf(4);
}

bool AppendQuad(const tmshape_vertex (&corners)[4], tmlist<float32>& floats, tmlist<uint32>& indices) {
    // The plain layout needs no matrix: for kPlain neither Appendable nor AppendOne dereferences
    // it.
    return Quad({layout::kPlain, 0, nullptr, floats}, corners, indices);
}

bool AppendTransformedQuad(const tmshape_vertex (&corners)[4], const matrix4_float64& matrix,
                           tmlist<float32>& floats, tmlist<uint32>& indices) {
    return Quad({layout::kTransformed, 0, &matrix, floats}, corners, indices);
}

bool AppendLayeredQuad(const tmshape_vertex (&corners)[4], int32_t layer, const matrix4_float64& matrix,
                       tmlist<float32>& floats, tmlist<uint32>& indices) {
    return Quad({layout::kLayered, layer, &matrix, floats}, corners, indices);
}
