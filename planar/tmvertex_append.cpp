/*
 * Converts double-precision vertices into float32 entries of a flat list, optionally passing
 * position and normal through a matrix first. Each append runs the matching appendable test before
 * writing, so a rejected vertex adds no float and logs its untransformed values, and the list
 * grows by whole vertices only. The index helpers append without any check against the vertex
 * count.
 */
#include "planar/tmvertex_append.h"

#include <cmath>
#include <initializer_list>

#include "foundation/tmsyslog.h"
#include "planar/tmmatrix_chain.h"

namespace {

constexpr tmhashname kVertexAppendChannel = "tap_create_helper";

// Applies only the upper 3 x 3 part (elements 0–2, 4–6, 8–10), leaving out the translation in
// 12–14, and does not renormalise: a uniform scale of 2 returns a normal twice as long.
vector3_float64 TransformNormal(const matrix4_float64& m, const vector3_float64& n) {
    const double* a = m.m;
    return {a[0] * n.x + a[4] * n.y + a[8] * n.z, a[1] * n.x + a[5] * n.y + a[9] * n.z,
            a[2] * n.x + a[6] * n.y + a[10] * n.z};
}

void LogBroken(const vector3_float64& position, const vector3_float64& normal, const vector2_float64& uv) {
    tmsyslog::Error(kVertexAppendChannel, "vertex position is broken:  v=%f  n=%f  t=%f\n", position, normal,
                    uv);
}

// Each double is narrowed to float32 here; callers run the float32 range test first, so no value
// becomes infinite in this cast.
void AddFloats(tmlist<float32>& floats, std::initializer_list<double> values) {
    for (const double v : values) floats.Add(static_cast<float32>(v));
}

}  // namespace

bool IsVertexAppendable(const vector3_float64& position, const vector3_float64& normal,
                        const vector2_float64& uv) {
    // Finite, and finite still as the float32 the vertex list stores.
    return FitsFloat32(position) && FitsFloat32(normal) && FitsFloat32(uv);
}

bool IsTransformedVertexAppendable(const vector3_float64& position, const vector3_float64& normal,
                                   const vector2_float64& uv, const matrix4_float64& matrix) {
    // The transformed results are tested as well, because a finite input can still leave float32
    // range once the matrix has been applied.
    return IsVertexAppendable(position, normal, uv) && FitsFloat32(TransformPoint4(matrix, position)) &&
           FitsFloat32(TransformNormal(matrix, normal));
}

bool AppendVertex(const vector3_float64& position, const vector3_float64& normal, const vector2_float64& uv,
                  tmlist<float32>& floats) {
    if (!IsVertexAppendable(position, normal, uv)) {
        LogBroken(position, normal, uv);
        return false;
    }
    AddFloats(floats, {position.x, position.y, position.z, normal.x, normal.y, normal.z, uv.x, uv.y});
    return true;
}

bool AppendTransformedVertex(const vector3_float64& position, const vector3_float64& normal,
                             const vector2_float64& uv, tmlist<float32>& floats,
                             const matrix4_float64& matrix) {
    if (!IsTransformedVertexAppendable(position, normal, uv, matrix)) {
        LogBroken(position, normal, uv);
        return false;
    }
    const vector3_float64 p = TransformPoint4(matrix, position);
    const vector3_float64 n = TransformNormal(matrix, normal);
    AddFloats(floats, {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    return true;
}

bool AppendLayeredVertex(const vector3_float64& position, const vector3_float64& normal,
                         const vector2_float64& uv, int32_t layer, tmlist<float32>& floats,
                         const matrix4_float64& matrix) {
    if (!IsTransformedVertexAppendable(position, normal, uv, matrix)) {
        tmsyslog::Error(kVertexAppendChannel, "vertex position is broken:  v=%f  n=%f  t=%f  ti=%d\n",
                        position, normal, uv, layer);
        return false;
    }
    const vector3_float64 p = TransformPoint4(matrix, position);
    const vector3_float64 n = TransformNormal(matrix, normal);
    // The layer takes the fourth slot as a float, between position and normal, giving 9 floats per
    // vertex; float32 holds it exactly only up to magnitude 16777216.
    AddFloats(floats, {p.x, p.y, p.z, static_cast<double>(layer), n.x, n.y, n.z, uv.x, uv.y});
    return true;
}

void AppendTriangleIndices(uint32_t a, uint32_t b, uint32_t c, tmlist<uint32>& indices) {
    for (const uint32_t i : {a, b, c}) indices.Add(i);
}

void AppendQuadIndices(uint32_t n, tmlist<uint32>& indices) {
    // The two triangles share the diagonal n to n+2; with n = 4 this appends 4, 5, 6, 4, 6, 7.
    for (const uint32_t i : {n, n + 1, n + 2, n, n + 2, n + 3}) indices.Add(i);
}
