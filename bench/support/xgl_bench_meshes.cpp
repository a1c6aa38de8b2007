// The shared benchmark meshes of xgl_bench_meshes.h; the only benchmark file that includes CGAL.

#include "bench/xgl_bench_meshes.h"
#include "foundation/tmmath.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <cmath>
#include <cstdio>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmfilename.h"

namespace {

// Appends one corner as its own vertex: the point, then the floats x, y, 0, 0, 0, 1, x × 0.1, y ×
// 0.1, then an index equal to the vertex count before the call. Corners are never shared, so every
// three consecutive calls make one triangle.
void AddCorner(tm_bench_soup& s, double x, double y) {
    s.points.push_back({x, y});
    const float v[kTmBenchSoupFloats] = {static_cast<float>(x),       static_cast<float>(y),      0, 0, 0, 1,
                                         static_cast<float>(x * 0.1), static_cast<float>(y * 0.1)};
    s.values.AppendRange(v, kTmBenchSoupFloats);
    s.indices.Add(static_cast<uint32>(s.indices.Count()));
}

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using vertex_base = CGAL::Delaunay_mesh_vertex_base_2<kernel>;
using face_base = CGAL::Delaunay_mesh_face_base_2<kernel>;
using tds = CGAL::Triangulation_data_structure_2<vertex_base, face_base>;
using cdt = CGAL::Constrained_Delaunay_triangulation_2<kernel, tds, CGAL::Exact_predicates_tag>;
using criteria = CGAL::Delaunay_mesh_size_criteria_2<cdt>;

}  // namespace

const tm_bench_soup& TmBenchGridSoup() {
    static const tm_bench_soup grid = [] {
        constexpr uint32 side = 708;  // 2 x 708^2 = 1,002,528 triangles
        tm_bench_soup s;
        // Six corners per cell (two triangles, none shared): 6 × 708² = 3,007,584 points, reserved
        // up front.
        s.points.reserve(6ull * side * side);
        s.values.Reserve(6ull * side * side * kTmBenchSoupFloats);
        s.indices.Reserve(6ull * side * side);
        for (uint32 y = 0; y < side; ++y) {
            for (uint32 x = 0; x < side; ++x) {
                const double x0 = x * 2.5, y0 = y * 2.5, x1 = x0 + 2.5, y1 = y0 + 2.5;
                // Two counter-clockwise triangles split each 2.5 × 2.5 cell along its diagonal
                // from (x1, y0) to (x0, y1); the corners on that diagonal are written twice.
                AddCorner(s, x0, y0), AddCorner(s, x1, y0), AddCorner(s, x0, y1);
                AddCorner(s, x1, y0), AddCorner(s, x1, y1), AddCorner(s, x0, y1);
            }
        }
        return s;
    }();
    return grid;
}

const tm_bench_soup& TmBenchGroundSoup() {
    static const tm_bench_soup ground = [] {
        tm_bench_soup s;
        tm_airport_pd airport;
        const tmfilename path = tmfilename::InitFromString8(TM_SOURCE_DIR "/tests/data/airportdata/nffn.tap");
        // On a load failure the empty soup is returned and, being static, stays empty for the rest
        // of the process.
        if (!LoadAirportPd(airport, path, true)) {
            std::fprintf(stderr, "bench: cannot load nffn.tap\n");
            return s;
        }
        // A flat projection about the mean of the outline points (radians in, metres out).
        double lon0 = 0, lat0 = 0, n = 0;
        for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
            for (const vector2_float64& p : tarmac.points) lon0 += p.x, lat0 += p.y, n += 1;
        }
        // The projection is centred on the mean of all tarmac points, which keeps the metre
        // coordinates small.
        lon0 /= n, lat0 /= n;
        constexpr double kEarthRadius = 6371000.0;
        const double cos_lat = TmCos(lat0);
        cdt triangulation;
        for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
            std::vector<kernel::Point_2> ring;
            for (const vector2_float64& p : tarmac.points) {
                // Equirectangular: x = R · cos(lat0) · Δlon and y = R · Δlat. For example, Δlat =
                // 1e-5 rad gives 63.71 m.
                ring.emplace_back(kEarthRadius * cos_lat * (p.x - lon0), kEarthRadius * (p.y - lat0));
            }
            for (size_t i = 0; i < ring.size(); ++i) {
                const kernel::Point_2& a = ring[i];
                // The modulo closes each ring, linking the last point back to the first; repeated
                // consecutive points give no edge.
                const kernel::Point_2& b = ring[(i + 1) % ring.size()];
                if (a != b) triangulation.insert_constraint(a, b);
            }
        }
        // 0.125 is the shape bound, corresponding to a smallest angle of about 20.6°, and 4.0 is
        // the longest edge allowed, in metres here.
        CGAL::refine_Delaunay_mesh_2(triangulation, criteria(0.125, 4.0));
        for (auto f = triangulation.finite_faces_begin(); f != triangulation.finite_faces_end(); ++f) {
            // Only faces the refinement marks as inside the constrained outlines become triangles;
            // the outside and enclosed holes are dropped.
            if (!f->is_in_domain()) continue;
            for (int k = 0; k < 3; ++k) AddCorner(s, f->vertex(k)->point().x(), f->vertex(k)->point().y());
        }
        std::printf("ground mesh: %zu tarmacs, %zu triangles, %zu vertices in the triangulation\n",
                    static_cast<size_t>(airport.tarmacs.Count()), s.points.size() / 3,
                    static_cast<size_t>(triangulation.number_of_vertices()));
        return s;
    }();
    return ground;
}
