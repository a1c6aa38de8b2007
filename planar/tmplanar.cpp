/*
 * The planar primitives: the hull filters out non-finite points and hands the rest to
 * Boost.Geometry's convex_hull, then copies the closed clockwise ring back; area and line meeting
 * are plain double formulas that report through out-parameters.
 */
#include "planar/tmplanar.h"

#include <boost/geometry/algorithms/convex_hull.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <boost/geometry/strategies/strategies.hpp>
#include <cmath>

namespace {

namespace bg = boost::geometry;
using hull_point = bg::model::d2::point_xy<double>;
// Clockwise and closed: the orientation and closure the callers rely on.
using hull_ring = bg::model::ring<hull_point, true, true>;

}  // namespace

bool ConvexHull(const tmlist<vector2_float64>& points, tmlist<vector2_float64>& ring) {
    // Cleared first, so an empty input or one with no finite point leaves an empty ring.
    ring.Clear();
    bg::model::multi_point<hull_point> cloud;
    cloud.reserve(points.Count());
    for (const vector2_float64& p : points) {
        // A NaN would break the ordering the hull is built on; an infinity has no place on a ring.
        if (std::isfinite(p.x) && std::isfinite(p.y)) cloud.emplace_back(p.x, p.y);
    }
    if (cloud.empty()) return true;
    hull_ring hull;
    bg::convex_hull(cloud, hull);
    ring.Reserve(hull.size());
    for (const hull_point& p : hull) ring.Add({p.x(), p.y()});
    return true;
}

bool PolygonArea(const tmlist<vector2_float64>& ring, double& area) {
    const uint64_t n = ring.Count();
    double sum = 0;
    // A closed triangle already needs four entries, so shorter rings give 0.
    if (n >= 4) {
        // Unit square (0,0), (0,1), (1,1), (1,0), (0,0): the terms are 0, 0, 2, 0, so the sum is 2
        // and the area 1.
        for (uint64_t i = 1; i < n; ++i) sum += (ring[i - 1].y - ring[i].y) * (ring[i - 1].x + ring[i].x);
    }
    area = std::fabs(0.5 * sum);
    return true;
}

bool LineIntersection(const vector2_float64& p1, const vector2_float64& p2, const vector2_float64& p3,
                      const vector2_float64& p4, vector2_float64& result) {
    // The determinant of the two direction vectors, zero exactly when the lines are parallel or
    // coincide.
    const double d = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
    if (d == 0 || std::isnan(d)) {
        result = {0, 0};
        return false;
    }
    const double a = p1.x * p2.y - p2.x * p1.y;
    const double b = p3.x * p4.y - p4.x * p3.y;
    const double r = 1 / d;
    // Example: the lines through (0,0), (1,1) and through (0,1), (1,0) give d = -2, a = 0, b = -1,
    // so the result is (0.5, 0.5).
    result = {((p3.x - p4.x) * a - (p1.x - p2.x) * b) * r, ((p3.y - p4.y) * a - (p1.y - p2.y) * b) * r};
    // A tiny nonzero d can still push the point to infinity, which this check reports as false.
    return std::isfinite(result.x) && std::isfinite(result.y);
}
