#include "planar/tmpolygon_earclip.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/tmmath.h"
#include "planar/tmplanar_predicates.h"

namespace {

constexpr double kMinDoubleArea = 1e-10;

// A convex corner with area: the turn from u over v to w is counterclockwise, exactly, and its triangle's
// doubled area is at least kMinDoubleArea.
bool IsConvexCorner(const vector2_float64& u, const vector2_float64& v, const vector2_float64& w) {
    return TwiceSignedArea(u, v, w) >= kMinDoubleArea && Orientation(u, v, w) > 0;
}

// Even-odd crossing test of p against the triangle t (EdgeCrossesRayRight on each edge).
bool Inside(const vector2_float64& p, const vector2_float64 (&t)[3]) {
    bool inside = false;
    for (int i = 0, j = 2; i < 3; j = i++) {
        if (EdgeCrossesRayRight(t[i], t[j], p)) inside = !inside;
    }
    return inside;
}

// The working polygon: the polygon indices still in play and their coordinates, all in working order, so
// that the ear test scans memory in order.
struct working_polygon {
    std::vector<uint32_t> index;
    std::vector<double> x;
    std::vector<double> y;

    uint32_t Count() const { return static_cast<uint32_t>(index.size()); }

    void Remove(uint32_t position) {
        index.erase(index.begin() + position);
        x.erase(x.begin() + position);
        y.erase(y.begin() + position);
    }

    // Twice the area against the perimeter: true when nothing of substance is left.
    bool IsDegenerate() const {
        const uint32_t n = Count();
        std::vector<vector2_float64> ring(n);
        double perimeter = 0;
        for (uint32_t i = 0, j = n - 1; i < n; j = i++) {
            ring[i] = {x[i], y[i]};
            perimeter += TmHypot(x[i] - x[j], y[i] - y[j]);
        }
        return std::fabs(TwiceSignedArea(ring)) <= kMinDoubleArea * (1 + perimeter * perimeter);
    }
};

}  // namespace

bool IsEarTriangle(std::span<const double> x, std::span<const double> y, uint32_t pu, uint32_t pv,
                   uint32_t pw) {
    const vector2_float64 t[3] = {{x[pu], y[pu]}, {x[pv], y[pv]}, {x[pw], y[pw]}};
    if (!IsConvexCorner(t[0], t[1], t[2])) return false;
    // A point of the triangle's bounding box can be inside; one outside it never is (no edge straddles its
    // height, or every straddling edge is crossed, an even number), so the box test only saves work.
    const double min_x = std::min({t[0].x, t[1].x, t[2].x});
    const double max_x = std::max({t[0].x, t[1].x, t[2].x});
    const double min_y = std::min({t[0].y, t[1].y, t[2].y});
    const double max_y = std::max({t[0].y, t[1].y, t[2].y});
    const uint32_t n = static_cast<uint32_t>(x.size());
    const double* xs = x.data();
    const double* ys = y.data();
    for (uint32_t j = 0; j < n; ++j) {
        const double px = xs[j];
        const double py = ys[j];
        if (px < min_x || px > max_x || py < min_y || py > max_y) continue;
        if (j == pu || j == pv || j == pw) continue;
        if (Inside({px, py}, t)) return false;
    }
    return true;
}

bool TriangulatePolygonEarClip(std::span<const vector2_float64> polygon, tmlist<tmxface>& triangles) {
    triangles.Clear();
    const uint32_t n = static_cast<uint32_t>(polygon.size());
    if (n < 3) return true;
    working_polygon w;
    w.index.resize(n);
    w.x.resize(n);
    w.y.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        w.index[i] = i;
        w.x[i] = polygon[i].x;
        w.y[i] = polygon[i].y;
    }
    triangles.Reserve(n - 2);
    uint64_t budget = 2ull * n;
    uint32_t pu = n - 1;  // the triple starts at the last position: (n - 1, 0, 1)
    while (w.Count() > 2) {
        if (budget == 0) {
            if (w.IsDegenerate()) return true;
            triangles.Clear();
            return false;
        }
        const uint32_t m = w.Count();
        const uint32_t pv = pu + 1 == m ? 0 : pu + 1;
        const uint32_t pw = pv + 1 == m ? 0 : pv + 1;
        if (IsEarTriangle(w.x, w.y, pu, pv, pw)) {
            triangles.Add(tmxface{{w.index[pu], w.index[pv], w.index[pw]}});
            w.Remove(pv);
            budget = 2ull * w.Count();
            // The next triple starts at w, which moved down one place when it came after v.
            pu = pw > pv ? pw - 1 : pw;
        } else {
            --budget;
            pu = pv;
        }
    }
    return true;
}
