/*
 * Checks a two-dimensional triangulation against the shapes it came from: CheckMesh rejects
 * indices beyond the point list, then welds exactly equal points. With those welded indices it
 * requires counterclockwise triangles, each directed edge used only once, and triangles grouped
 * region by region in shape order. Each region's triangle area must equal the area Boost.Geometry
 * computes for that shape's inside minus the insides before it. The border length must equal the
 * perimeter of their union, and no triangle may straddle two regions. CoverOf gives the cover a
 * test expects when each shape's own outline is its inside. Checksum, SameMesh, SentinelMesh,
 * SameBounds and CheckCleanMesh compare meshes byte by byte and check what a mesh holds.
 */
#include "tests/planar/tmtriangulation_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

// GCC sees uninitialised members inside Boost.Geometry's envelope code where there are none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The overlay algorithms reach Boost's R-tree, which still includes a header Boost itself marks deprecated;
// the note it prints is about Boost's internals, not about this file.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/difference.hpp>
#include <boost/geometry/algorithms/perimeter.hpp>
#include <boost/geometry/algorithms/union.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "planar/tmplanar_predicates.h"

namespace triangulation_test {

namespace {

namespace bg = boost::geometry;
using bg_point = bg::model::d2::point_xy<double>;
using bg_polygon = bg::model::polygon<bg_point, false, false>;  // counter-clockwise, open
using bg_area = bg::model::multi_polygon<bg_polygon>;

// Signed area, positive for counterclockwise corners: (0, 0), (1, 0), (0, 1) gives 0.5 and the
// reversed order gives -0.5.
double TriangleArea(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// The union of the rings as Boost.Geometry sees it.
bg_area AreaOf(const std::vector<ring>& rings) {
    bg_area area;
    for (const ring& r : rings) {
        bg_polygon polygon;
        for (const vector2_float64& p : r) polygon.outer().emplace_back(p.x, p.y);
        // Puts each ring into the counterclockwise open form the polygon type declares, so rings
        // given clockwise still count as positive area.
        bg::correct(polygon);
        // The negated test also drops rings whose area is NaN, along with zero-area rings such as
        // a collinear or repeated-point outline.
        if (!(std::fabs(bg::area(polygon)) > 0)) continue;
        // As a one-polygon area, so that every union here is the same instantiation of the overlay (it is
        // most of this file's compile time).
        bg_area grown;
        // The union goes into a separate result that then replaces the running area.
        bg::union_(area, bg_area{polygon}, grown);
        area = grown;
    }
    return area;
}

// Even-odd point test over one outline, with its edges sorted into horizontal bands so that a test only
// looks at the edges of the point's band (the same edges Holds counts).
class outline_locator {
public:
    // Keeps a reference to the outline, so the outline must outlive the locator; an empty outline
    // leaves no bands, and Holds then always answers false.
    explicit outline_locator(const tmlist<vector2_float64>& outline) : points_(outline) {
        const uint64_t n = outline.Count();
        if (n == 0) return;
        low_ = high_ = outline[0].y;
        for (const vector2_float64& p : outline) {
            low_ = std::min(low_, p.y);
            high_ = std::max(high_, p.y);
        }
        // About one band per four points, kept between 1 and 256: 100 points give 25 bands, and
        // 2000 points give 256.
        bands_.resize(std::clamp<uint64_t>(n / 4, 1, 256));
        // Edge (j, i) is filed under i, its end, in every band its y range touches, so a point's
        // band holds every edge that could cross its horizontal line.
        for (uint64_t i = 0, j = n - 1; i < n; j = i++) {
            const size_t first = Band(std::min(outline[i].y, outline[j].y));
            const size_t last = Band(std::max(outline[i].y, outline[j].y));
            for (size_t band = first; band <= last; ++band) bands_[band].push_back(static_cast<uint32_t>(i));
        }
    }

    bool Holds(const vector2_float64& p) const {
        // Points above, below or with a NaN y are outside before any band is chosen.
        if (bands_.empty() || !(p.y >= low_ && p.y <= high_)) return false;
        bool inside = false;
        const uint64_t n = points_.Count();
        for (const uint32_t i : bands_[Band(p.y)]) {
            const vector2_float64& a = points_[i];
            // The same previous-point edge the constructor filed under i.
            const vector2_float64& b = points_[(i + n - 1) % n];
            // The half-open test counts an edge only when it straddles p.y, so horizontal edges
            // never count and the division never meets a zero height.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    }

private:
    // For a flat outline, with high equal to low, everything goes to band 0; otherwise y maps
    // linearly, so with low 0, high 10 and 4 bands, y = 5 gives band 2, and y = 10 gives t = 4,
    // clamped to the last band 3.
    size_t Band(double y) const {
        if (!(high_ > low_)) return 0;
        const double t = (y - low_) / (high_ - low_) * static_cast<double>(bands_.size());
        return std::min(bands_.size() - 1, static_cast<size_t>(std::max(0.0, t)));
    }

    const tmlist<vector2_float64>& points_;
    double low_ = 0, high_ = 0;
    std::vector<std::vector<uint32_t>> bands_;
};

}  // namespace

// Even-odd: does the closed outline hold p?
bool Holds(const tmlist<vector2_float64>& outline, const vector2_float64& p) {
    // Scans every edge with the same half-open crossing rule as outline_locator::Holds, so the two
    // give the same verdicts; for an empty outline the loop never runs and the answer is false.
    bool inside = false;
    const uint64_t n = outline.Count();
    for (uint64_t i = 0, j = n - 1; i < n; j = i++) {
        const vector2_float64& a = outline[i];
        const vector2_float64& b = outline[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

expected_cover CoverOf(const tmlist<tmtriangulation_shape>& shapes) {
    expected_cover cover;
    for (const tmtriangulation_shape& shape : shapes)
        cover.insides.push_back({ring(shape.points.begin(), shape.points.end())});
    return cover;
}

mesh_facts CheckMesh(const tmlist<tmtriangulation_shape>& shapes, const tmmesh2d& mesh,
                     const expected_cover& cover) {
    mesh_facts facts;
    facts.region_areas.assign(shapes.Count(), 0.0);
    std::vector<bg_area> insides;
    for (const std::vector<ring>& rings : cover.insides) insides.push_back(AreaOf(rings));
    EXPECT_EQ(mesh.indices.Count() % 3, 0u);
    for (const vector2_float64& p : mesh.points) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    for (uint32_t index : mesh.indices) {
        if (index >= mesh.points.Count()) {
            ADD_FAILURE() << "index " << index << " beyond " << mesh.points.Count() << " points";
            // Stops before any triangle is read, so no point beyond the list is touched; the facts
            // returned have no triangles counted and zero areas.
            return facts;
        }
    }
    facts.triangles = mesh.indices.Count() / 3;

    // Weld exactly equal points.
    std::map<std::pair<double, double>, uint32_t> welded_index;
    std::vector<uint32_t> weld(mesh.points.Count());
    for (uint64_t i = 0; i < mesh.points.Count(); ++i) {
        const auto key = std::make_pair(mesh.points[i].x, mesh.points[i].y);
        // emplace keeps an existing key, so a repeated point takes its first index: (0, 0), (1,
        // 0), (0, 0) weld to 0, 1, 0. Since the map orders with <, 0.0 and -0.0 weld together.
        weld[i] = welded_index.emplace(key, static_cast<uint32_t>(welded_index.size())).first->second;
    }

    // The region holding p: the first shape with an inside whose outline holds it (even-odd), or -1.
    std::vector<outline_locator> locators;
    // Each locator refers to its shape's points, so shapes must stay alive and unchanged while
    // region_of is used.
    for (const tmtriangulation_shape& shape : shapes) locators.emplace_back(shape.points);
    const auto region_of = [&](const vector2_float64& p) {
        for (uint64_t s = 0; s < shapes.Count(); ++s) {
            // The first shape in order wins where outlines overlap, matching the expected regions
            // below; shapes whose inside has no area are never chosen.
            if (!insides[s].empty() && locators[s].Holds(p)) return static_cast<int>(s);
        }
        return -1;
    };

    const auto distance_to_outlines = [&](const vector2_float64& p) {
        double best = std::numeric_limits<double>::infinity();
        for (const tmtriangulation_shape& shape : shapes) {
            const uint64_t n = shape.points.Count();
            for (uint64_t i = 0; i < n; ++i) {
                const vector2_float64& a = shape.points[i];
                const vector2_float64 ab = shape.points[(i + 1) % n] - a;
                const double length2 = LengthSquared(ab);
                // A zero-length edge gives the distance to its single point instead of dividing by
                // zero.
                const double t = length2 > 0 ? std::clamp(Dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
                best = std::min(best, Length(p - (a + ab * t)));
            }
        }
        return best;
    };

    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    int bad_orientation = 0, repeated_edges = 0, unlabelled = 0, out_of_order = 0;
    int last_label = -1;
    for (uint64_t t = 0; t < facts.triangles; ++t) {
        const vector2_float64& a = mesh.points[mesh.indices[3 * t]];
        const vector2_float64& b = mesh.points[mesh.indices[3 * t + 1]];
        const vector2_float64& c = mesh.points[mesh.indices[3 * t + 2]];
        if (Orientation(a, b, c) <= 0) ++bad_orientation;
        for (int k = 0; k < 3; ++k) {
            const uint32_t from = weld[mesh.indices[3 * t + k]];
            const uint32_t to = weld[mesh.indices[3 * t + (k + 1) % 3]];
            // After welding, an interior edge appears once in each direction; a second use of the
            // same direction means two triangles overlap along it.
            if (++directed[{from, to}] > 1) ++repeated_edges;
        }
        const vector2_float64 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
        const int label = region_of(centroid);
        // A triangle thinner than the rounding of the border may be classified either way.
        if (label != last_label && distance_to_outlines(centroid) >= 1e-6) {
            if (label < 0) ++unlabelled;
            // Labels must not decrease: the labels 0, 0, 1, 0 count one fault, and a triangle with
            // label -1 after a labelled one counts both as unlabelled and as out of order.
            if (label < last_label) ++out_of_order;
            if (label >= 0) last_label = label;
        }
        if (label >= 0) facts.region_areas[label] += TriangleArea(a, b, c);
    }
    EXPECT_EQ(bad_orientation, 0) << "triangles not counter-clockwise";
    EXPECT_EQ(repeated_edges, 0) << "directed edges used twice after welding";
    EXPECT_EQ(unlabelled, 0) << "triangles outside every outline";
    EXPECT_EQ(out_of_order, 0) << "triangles not listed region by region in shape order";

    std::vector<std::pair<uint32_t, uint32_t>> border;
    for (const auto& [edge, count] : directed) {
        // Edges without a reverse lie on the outer boundary, so edges shared by neighbouring
        // regions cancel, and the sum is compared with the union's perimeter.
        if (!directed.count({edge.second, edge.first})) border.push_back(edge);
    }
    std::vector<vector2_float64> welded_points(welded_index.size());
    for (const auto& [key, index] : welded_index) welded_points[index] = {key.first, key.second};
    for (const auto& [from, to] : border)
        facts.boundary_length += Length(welded_points[to] - welded_points[from]);

    // Expected regions: each inside minus the union of the insides before it.
    bg_area before;
    double total = 0;
    std::vector<double> expected(shapes.Count(), 0.0);
    for (uint64_t s = 0; s < shapes.Count(); ++s) {
        bg_area region, grown;
        // Two unit squares overlapping by half give the second shape an expected area of 0.5, the
        // first keeping the overlap.
        bg::difference(insides[s], before, region);
        expected[s] = bg::area(region);
        bg::union_(before, insides[s], grown);
        before = grown;
    }
    total = bg::area(before);
    // The tolerance is relative to the union's area, with a floor so that an empty cover still has
    // a positive tolerance.
    const double tolerance = 1e-6 * std::max(total, 1e-12);
    double mesh_total = 0;
    for (uint64_t s = 0; s < shapes.Count(); ++s) {
        EXPECT_NEAR(facts.region_areas[s], expected[s], tolerance) << "region of shape " << s;
        mesh_total += facts.region_areas[s];
    }
    EXPECT_NEAR(mesh_total, total, tolerance) << "area of the union";
    const double perimeter = bg::perimeter(before);
    EXPECT_NEAR(facts.boundary_length, perimeter, 1e-6 * std::max(perimeter, 1e-12)) << "border of the union";

    // No triangle straddles a border between regions: points near its corners and edge midpoints belong to
    // the centroid's region, unless one of them lies within a rounding margin of an outline.
    int straddling = 0;
    for (uint64_t t = 0; t < facts.triangles; ++t) {
        const vector2_float64 tri[3] = {mesh.points[mesh.indices[3 * t]],
                                        mesh.points[mesh.indices[3 * t + 1]],
                                        mesh.points[mesh.indices[3 * t + 2]]};
        const vector2_float64 centroid{(tri[0].x + tri[1].x + tri[2].x) / 3,
                                       (tri[0].y + tri[1].y + tri[2].y) / 3};
        const int label = region_of(centroid);
        for (int k = 0; k < 6; ++k) {
            // Samples 0 to 2 aim at the corners, and samples 3 to 5 at edge midpoints: k = 5 takes
            // the midpoint of tri[2] and tri[0].
            const vector2_float64 target = k < 3 ? tri[k] : Midpoint(tri[k - 3], tri[(k - 2) % 3]);
            // Stopping at 98% of the way keeps samples strictly inside the triangle, off edges
            // shared with neighbours.
            const vector2_float64 sample = centroid + (target - centroid) * 0.98;
            if (region_of(sample) == label) continue;
            if (distance_to_outlines(sample) < 1e-6 || distance_to_outlines(centroid) < 1e-6) continue;
            ++straddling;
            // One bad sample is enough; each triangle counts at most once.
            break;
        }
    }
    EXPECT_EQ(straddling, 0) << "triangles straddling a border";
    return facts;
}

// FNV-1a 64 over the point bytes, then the index bytes.
uint64_t Checksum(const tmmesh2d& mesh) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    };
    // Raw bytes, so the hash tells 0.0 from -0.0 and depends on the machine's byte order; empty
    // lists are skipped so their data pointer is never read.
    if (!mesh.points.IsEmpty()) add(mesh.points.data, mesh.points.Count() * sizeof(vector2_float64));
    if (!mesh.indices.IsEmpty()) add(mesh.indices.data, mesh.indices.Count() * sizeof(uint32_t));
    return hash;
}

bool SameMesh(const tmmesh2d& a, const tmmesh2d& b) {
    if (a.points.Count() != b.points.Count() || a.indices.Count() != b.indices.Count()) return false;
    // With the counts already equal, two meshes without indices match only if neither has points;
    // bounds are never compared here.
    if (a.indices.IsEmpty()) return a.points.IsEmpty();
    return std::memcmp(a.points.data, b.points.data, a.points.Count() * sizeof(vector2_float64)) == 0 &&
           std::memcmp(a.indices.data, b.indices.data, a.indices.Count() * sizeof(uint32_t)) == 0;
}

// One point, one index and bounds all at (-7, -7), unlike a default-built mesh.
tmmesh2d SentinelMesh() {
    tmmesh2d mesh;
    mesh.points.Add({-7, -7});
    mesh.indices.Add(0);
    mesh.bounds.centre = {-7, -7};
    mesh.bounds.radius = 0;
    mesh.bounds.min = {-7, -7};
    mesh.bounds.max = {-7, -7};
    return mesh;
}

bool SameBounds(const tmxglbounds2d& a, const tmxglbounds2d& b) {
    // Exact comparison of every field, with no tolerance.
    return a.centre == b.centre && a.radius == b.radius && a.min == b.min && a.max == b.max;
}

void CheckCleanMesh(const tmmesh2d& mesh) {
    EXPECT_TRUE(SameBounds(mesh.bounds, tmxglbounds2d()));
    tmmesh2d cleaned;
    // Rebuilding from the mesh's own points and indices must change nothing, byte for byte, and
    // the bounds must stay default.
    cleaned.InitFromTriangles(mesh.points.Span(), mesh.indices.Span());
    EXPECT_TRUE(SameMesh(cleaned, mesh));
    EXPECT_EQ(cleaned.points.Count(), mesh.points.Count());
}

}  // namespace triangulation_test
