/*
 * Builds and places decals: a decal starts from a copied descriptor, SetPlacement stores its
 * texture frame as a 2x2 axis matrix with a centre and sizes, and MapToUv projects local points
 * through that frame into texture coordinates. AppendRectangle adds four outline corners.
 * BuildDecalGrid meshes a parallelogram as a regular grid, two triangles per cell, and returns an
 * empty mesh for input that is not finite or for grids past the point cap.
 */
#include "generation/tmairport_pd_decal.h"

#include <cmath>

namespace {

// Points along an edge: |edge| / cell truncated, at least 2; the cap plus one when that is out of reach.
double GridCount(const vector2_float64& edge, double cell_size) {
    // Truncated: an edge of 10 m with 3 m cells gives 3.
    const double count = std::trunc(Length(edge) * (1 / cell_size));
    // NaN fails this test as well, so an edge that is not finite gives cap + 1 and the caller's
    // product check rejects the grid.
    if (!(count <= kTmDecalGridMaxPoints)) return kTmDecalGridMaxPoints + 1;
    // At least 2, so that rows - 1 and cols - 1 are never zero in the divisions.
    return count < 2 ? 2 : count;
}

}  // namespace

tmairport_pd_decal tmairport_pd_decal::InitFromDesc(const tmairport_pd_decal_desc& desc) {
    tmairport_pd_decal decal;
    decal.desc = desc;
    return decal;
}

void tmairport_pd_decal::SetPlacement(const vector2_float64& new_centre, const vector2_float64& direction,
                                      double along, double across) {
    centre = new_centre;
    uv_axes[0] = direction.y;
    uv_axes[1] = -direction.x;
    uv_axes[2] = -direction.x;
    uv_axes[3] = -direction.y;
    across_size = across;
    // Stored negated because the v axis row is the negated direction; the two signs cancel in
    // MapToUv, so centre + along/2 * direction maps to v = offset.y + scale.y / 2.
    along_size = -along;
}

vector2_float64 tmairport_pd_decal::MapToUv(const vector2_float64& p, const vector2_float64& offset,
                                            const vector2_float64& scale) const {
    const vector2_float64 s = p - centre;
    // For direction (0, 1) and across 5, p = centre + (2.5, 0) gives u = offset.x + scale.x * 2.5
    // / 5.
    double u = offset.x + scale.x * (s.x * uv_axes[0] + s.y * uv_axes[2]) / across_size;
    double v = offset.y + scale.y * (s.x * uv_axes[1] + s.y * uv_axes[3]) / along_size;
    // An unplaced decal (size 0) would give 0/0 or an infinity here; its texture stays at the offset.
    if (!std::isfinite(u)) u = offset.x;
    if (!std::isfinite(v)) v = offset.y;
    return {u, v};
}

void tmairport_pd_decal::AppendRectangle(double a, double b, const vector2_float64& d,
                                         const vector2_float64& p) {
    // q is d turned a quarter left; for d = (1, 0) the four corners run counter-clockwise.
    const vector2_float64 q = {-d.y, d.x};
    const vector2_float64 half_a = (a / 2) * d;
    const vector2_float64 half_b = (b / 2) * q;
    outline.Add(p - half_a - half_b);
    outline.Add(p + half_a - half_b);
    outline.Add(p + half_a + half_b);
    outline.Add(p - half_a + half_b);
}

tmairport_pd_decal& AppendFromDesc(tmlist<tmairport_pd_decal>& list, const tmairport_pd_decal_desc& desc) {
    return list.Add(tmairport_pd_decal::InitFromDesc(desc));
}

tmmesh2d BuildDecalGrid(const vector2_float64& origin, const vector2_float64& edge1,
                        const vector2_float64& edge2, double cell_size) {
    tmmesh2d mesh;
    // The negated test also rejects a NaN cell size.
    if (!(cell_size > 0) || !std::isfinite(cell_size) || !IsFinite(origin) || !IsFinite(edge1) ||
        !IsFinite(edge2))
        return mesh;
    const double cols = GridCount(edge1, cell_size);
    const double rows = GridCount(edge2, cell_size);
    // Checked in doubles before the casts, so both counts fit in uint32.
    if (cols * rows > kTmDecalGridMaxPoints) return mesh;
    const uint32_t n_cols = static_cast<uint32_t>(cols);
    const uint32_t n_rows = static_cast<uint32_t>(rows);

    tmlist<vector2_float64> points;
    points.Reserve(uint64_t{n_cols} * n_rows);
    for (uint32_t i = 0; i < n_rows; ++i) {
        // The last row, i = rows - 1, lands exactly on origin + edge2.
        const vector2_float64 along2 = (i / (rows - 1)) * edge2;
        for (uint32_t j = 0; j < n_cols; ++j) points.Add(origin + (j / (cols - 1)) * edge1 + along2);
    }
    tmlist<uint32> indices;
    indices.Reserve(uint64_t{n_cols - 1} * (n_rows - 1) * 6);
    for (uint32_t i = 0; i + 1 < n_rows; ++i) {
        const uint32_t a = i * n_cols;
        const uint32_t b = a + n_cols;
        for (uint32_t j = 0; j + 1 < n_cols; ++j) {
            // Two triangles per cell: with 3 columns the first cell gives 0, 1, 3 and 1, 4, 3.
            for (const uint32_t k : {a + j, a + j + 1, b + j, a + j + 1, b + j + 1, b + j}) indices.Add(k);
        }
    }
    mesh.InitFromTriangles(points.Span(), indices.Span());
    return mesh;
}
