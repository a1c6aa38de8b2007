#include "planar/tmconvex_hull.h"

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

void ConvexHull(const tmlist<vector2_float64>& points, tmlist<vector2_float64>& ring) {
    ring.Clear();
    bg::model::multi_point<hull_point> cloud;
    cloud.reserve(points.Count());
    for (const vector2_float64& p : points) {
        // A NaN would break the ordering the hull is built on; an infinity has no place on a ring.
        if (std::isfinite(p.x) && std::isfinite(p.y)) cloud.emplace_back(p.x, p.y);
    }
    if (cloud.empty()) return;
    hull_ring hull;
    bg::convex_hull(cloud, hull);
    ring.Reserve(hull.size());
    for (const hull_point& p : hull) ring.Add({p.x(), p.y()});
}
