// The triangulation kit on CGAL (tmtriangulation_kit.h). This is the only source that includes CGAL.
//
// Determinism: the result depends only on the outlines. Nothing here iterates CGAL's edges (its edge
// iterator picks one face of each edge by address) or orders anything by handle; faces and vertices are
// visited in container order, which follows from the sequence of operations alone, and maps keyed by
// handles are used for lookups only.

#include "planar/tmtriangulation_kit.h"
#include "foundation/tmmath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_no_edge_refinement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

#include "planar/tmring_crossing.h"

namespace tmtriangulation_kit {
namespace {

// ---- Pass 1: the outlines in exact arithmetic ----------------------------------------------------------

using exact_kernel = CGAL::Exact_predicates_exact_constructions_kernel;

struct outline_vertex_info {
    int32_t point = -1;  // index of the vertex's rounded point in pass 2, once it borders a region
};
struct outline_face_info {
    int32_t state = -1;  // index of the set of outlines whose inside holds the face
    int32_t order = -1;  // position in container order
};
using outline_vb = CGAL::Triangulation_vertex_base_with_info_2<outline_vertex_info, exact_kernel>;
using outline_fb =
    CGAL::Triangulation_face_base_with_info_2<outline_face_info, exact_kernel,
                                              CGAL::Constrained_triangulation_face_base_2<exact_kernel>>;
using outline_cdt =
    CGAL::Constrained_Delaunay_triangulation_2<exact_kernel,
                                               CGAL::Triangulation_data_structure_2<outline_vb, outline_fb>,
                                               CGAL::Exact_intersections_tag>;
using outline_triangulation = CGAL::Constrained_triangulation_plus_2<outline_cdt>;

// ---- Pass 2: the regions in floating point -------------------------------------------------------------

using float_kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

struct region_vertex_info {
    int32_t output = -1;  // index of the vertex in the output mesh, once a triangle uses it
};
struct region_face_info {
    int32_t component = -1;  // faces reachable from each other without crossing a constraint
    int32_t label = -1;      // owning outline, -1 outside every region
};
using region_vb =
    CGAL::Triangulation_vertex_base_with_info_2<region_vertex_info, float_kernel,
                                                CGAL::Delaunay_mesh_vertex_base_2<float_kernel>>;
using region_fb = CGAL::Triangulation_face_base_with_info_2<region_face_info, float_kernel,
                                                            CGAL::Delaunay_mesh_face_base_2<float_kernel>>;
using region_cdt = CGAL::Constrained_Delaunay_triangulation_2<
    float_kernel, CGAL::Triangulation_data_structure_2<region_vb, region_fb>, CGAL::Exact_predicates_tag>;

// Triangles with an edge shorter than this (in the points' units) are never refined: refinement near
// a tiny input feature would otherwise go on without end.
constexpr double kShortEdge = 1e-3;
// sin^2 of the largest smallest-angle bound refinement is known to meet (about 20.7 degrees).
constexpr double kMaxAngleBound = 0.125;
// Grid regions are refined only to rid them of triangles under this angle (degrees).
constexpr double kGridAngle = 1.0;
// Lattice nodes closer than this (in spacings) to a region's border are not added.
constexpr double kNodeClearance = 0.1;
// Split points closer than this to the previous one along an edge are not made.
constexpr double kMinPiece = 1e-3;
// Lattice coordinates beyond this would lose whole units in a double: such a lattice is not used.
constexpr double kMaxLatticeCoordinate = 4503599627370496.0 / 1024;  // 2^42

// The size criteria with one change: triangles with an edge under kShortEdge are never bad.
class region_criteria : public CGAL::Delaunay_mesh_size_criteria_2<region_cdt> {
    using base = CGAL::Delaunay_mesh_size_criteria_2<region_cdt>;

public:
    region_criteria(double angle_bound = kMaxAngleBound, double size_bound = 0)
        : CGAL::Delaunay_mesh_criteria_2<region_cdt>(angle_bound), base(angle_bound, size_bound) {}

    class Is_bad : public base::Is_bad {
    public:
        Is_bad(double angle_bound, double size_bound, const Geom_traits& traits)
            : base::Is_bad(angle_bound, size_bound, traits) {}

        using base::Is_bad::operator();
        CGAL::Mesh_2::Face_badness operator()(const region_cdt::Face_handle& face, Quality& quality) const {
            for (int i = 0; i < 3; ++i) {
                const float_kernel::Point_2& a = face->vertex(i)->point();
                const float_kernel::Point_2& b = face->vertex((i + 1) % 3)->point();
                if (CGAL::squared_distance(a, b) < kShortEdge * kShortEdge) {
                    quality = Quality(1, 0);
                    return CGAL::Mesh_2::NOT_BAD;
                }
            }
            return base::Is_bad::operator()(face, quality);
        }
    };

    Is_bad is_bad_object() const { return Is_bad(this->bound(), this->size_bound(), this->traits); }
};

using region_mesher = CGAL::Delaunay_mesher_no_edge_refinement_2<region_cdt, region_criteria>;

struct too_many_triangles {};

// The double nearest to an exact coordinate. The lazy number's own double depends on what was evaluated
// before, so it is never used; an interval of one double (an input coordinate) is the value itself.
double Nearest(const exact_kernel::FT& value) {
    const std::pair<double, double> approximate = CGAL::to_interval(value);
    if (approximate.first == approximate.second) return approximate.first;
    const auto& exact = value.exact();
    const std::pair<double, double> bounds = CGAL::to_interval(exact);
    if (bounds.first == bounds.second) return bounds.first;
    using exact_type = std::decay_t<decltype(exact)>;
    const exact_type below = exact - exact_type(bounds.first);
    const exact_type above = exact_type(bounds.second) - exact;
    return below <= above ? bounds.first : bounds.second;
}

// An edge between two owners, from pass 1: owner `left` lies to its left when going from a to b.
struct border_edge {
    uint32_t a = 0;
    uint32_t b = 0;
    int32_t left = -1;  // outline index, -1 outside every outline
    int32_t right = -1;
};

// One constrained piece of pass 2.
struct border_piece {
    uint32_t a = 0;
    uint32_t b = 0;
    int32_t left = -1;
    int32_t right = -1;
    double length = 0;
};

// The lattice of a grid outline: nodes at origin + (i u + j v) spacing.
struct lattice {
    bool usable = false;
    vector2_float64 origin;
    vector2_float64 u{1, 0};
    vector2_float64 v{0, 1};
    double spacing = 0;

    vector2_float64 ToLattice(const vector2_float64& p) const {
        const vector2_float64 d = p - origin;
        return {Dot(d, u) / spacing, Dot(d, v) / spacing};
    }
    vector2_float64 Node(double i, double j) const { return origin + u * (i * spacing) + v * (j * spacing); }
};

// How a region is refined: sin^2 of the smallest angle (0: no bound) and the longest edge (0: no bound).
struct refinement_setting {
    double angle_bound = 0;
    double size_bound = 0;
    bool operator==(const refinement_setting&) const = default;
    bool IsOff() const { return angle_bound == 0 && size_bound == 0; }
};

bool IsGrid(const tmtriangulation_shape& shape) {
    return shape.level >= 1000;
}

bool IsPositiveFinite(double value) {
    return std::isfinite(value) && value > 0;
}

refinement_setting SettingOf(const tmtriangulation_shape& shape) {
    refinement_setting setting;
    if (IsGrid(shape)) {
        const double s = TmSin(kGridAngle * std::numbers::pi / 180.0);
        setting.angle_bound = s * s;
        return setting;
    }
    if (IsPositiveFinite(shape.min_angle)) {
        const double s = TmSin(std::min(shape.min_angle, 90.0) * std::numbers::pi / 180.0);
        setting.angle_bound = std::min(kMaxAngleBound, s * s);
    }
    if (IsPositiveFinite(shape.edge_length)) setting.size_bound = shape.edge_length;
    return setting;
}

// The longest edge a side asks its border to be split to (twice the piece length), or 0 for none.
double MaxEdgeOf(const tmtriangulation_shape& shape) {
    if (IsGrid(shape) || !IsPositiveFinite(shape.edge_length)) return 0;
    return shape.edge_length;
}

lattice LatticeOf(const tmtriangulation_shape& shape) {
    lattice grid;
    if (!IsGrid(shape) || !IsPositiveFinite(shape.edge_length) || !std::isfinite(shape.grid_origin.x) ||
        !std::isfinite(shape.grid_origin.y))
        return grid;
    grid.origin = shape.grid_origin;
    grid.spacing = shape.edge_length;
    const double length = TmHypot(shape.direction.x, shape.direction.y);
    if (std::isfinite(length) && length > 0) {
        grid.u = {shape.direction.x / length, shape.direction.y / length};
        grid.v = {-grid.u.y, grid.u.x};
    }
    grid.usable = true;
    return grid;
}

// The parameters in (0, 1) where the segment from a to b (lattice coordinates) crosses lattice lines.
void AddLatticeCrossings(double a, double b, std::vector<double>& params) {
    if (a == b) return;
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    for (double k = std::floor(lo) + 1; k < hi; k += 1) params.push_back((k - a) / (b - a));
}

// Lattice lines crossed strictly inside the segment from a to b (lattice coordinates).
double LatticeCrossingCount(double a, double b) {
    if (a == b) return 0;
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    return std::max(0.0, std::ceil(hi) - std::floor(lo) - 1);
}

double SquaredDistanceToSegment(const vector2_float64& p, const vector2_float64& a,
                                const vector2_float64& b) {
    const vector2_float64 ab = b - a;
    const double length2 = LengthSquared(ab);
    double t = length2 > 0 ? Dot(p - a, ab) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return LengthSquared(p - (a + ab * t));
}

class kit {
public:
    kit(std::span<const tmtriangulation_shape> outlines, uint64_t max_triangles)
        : outlines_(outlines), max_triangles_(max_triangles) {}

    void Run(result& out, tmmesh2d& mesh) {
        out.outlines.clear();
        if (outlines_.empty()) {
            out.failed = failure::kNoTriangles;
            return;
        }
        // Every outline point is a vertex of the first triangulation, with about two triangles each.
        double points = 0;
        for (const tmtriangulation_shape& outline : outlines_)
            points += static_cast<double>(outline.points.Count());
        CheckPoints(points);
        std::vector<outline_report> reports(outlines_.size());
        BuildOutlines(reports);
        out.outlines = std::move(reports);
        if (border_.empty()) {
            out.failed = failure::kNoTriangles;
            return;
        }
        PlanRegions();
        BuildRegions();
        Refine();
        if (!Emit(mesh)) out.failed = failure::kNoTriangles;
    }

private:
    // Pass 1: inserts the outlines, finds each face's owner and collects the edges between owners with
    // their end points rounded to doubles.
    void BuildOutlines(std::vector<outline_report>& reports) {
        outline_triangulation triangulation;
        // Lookups only: the handles' addresses never decide an order.
        std::unordered_map<const void*, uint32_t> outline_of;
        std::vector<exact_kernel::Point_2> exact_points;
        for (uint32_t k = 0; k < outlines_.size(); ++k) {
            const tmlist<vector2_float64>& points = outlines_[k].points;
            exact_points.clear();
            for (const vector2_float64& p : points) exact_points.emplace_back(p.x, p.y);
            const auto id = triangulation.insert_constraint(exact_points.begin(), exact_points.end(), true);
            outline_of[id.vl_ptr()] = k;
            reports[k].crosses_itself = RingCrossesItself(points.Span());
        }
        if (triangulation.dimension() != 2) return;

        int32_t order = 0;
        for (auto face = triangulation.all_faces_begin(); face != triangulation.all_faces_end(); ++face)
            face->info().order = order++;

        // Per constrained edge, the outlines that run along it an odd number of times (sorted).
        struct vertex_pair_hash {
            size_t operator()(const std::pair<const void*, const void*>& key) const {
                return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
            }
        };
        const auto edge_key = [](outline_triangulation::Vertex_handle a,
                                 outline_triangulation::Vertex_handle b) {
            const void* pa = &*a;
            const void* pb = &*b;
            return std::less<const void*>()(pa, pb) ? std::make_pair(pa, pb) : std::make_pair(pb, pa);
        };
        std::unordered_map<std::pair<const void*, const void*>, uint32_t, vertex_pair_hash> toggles_of;
        std::vector<std::vector<uint32_t>> toggle_sets;  // each distinct set once
        std::map<std::vector<uint32_t>, uint32_t> toggle_set_index;
        std::vector<uint32_t> along;
        for (auto sub = triangulation.subconstraints_begin(); sub != triangulation.subconstraints_end();
             ++sub) {
            along.clear();
            for (auto& context : *sub->second) along.push_back(outline_of.at(context.id().vl_ptr()));
            std::sort(along.begin(), along.end());
            std::vector<uint32_t> odd;
            for (size_t t = 0; t < along.size();) {
                size_t end = t;
                while (end < along.size() && along[end] == along[t]) ++end;
                if ((end - t) % 2 == 1) odd.push_back(along[t]);
                t = end;
            }
            const auto [set, fresh] =
                toggle_set_index.emplace(odd, static_cast<uint32_t>(toggle_sets.size()));
            if (fresh) toggle_sets.push_back(std::move(odd));
            toggles_of[edge_key(sub->first.first, sub->first.second)] = set->second;
        }

        // Flood fill from the infinite faces: crossing a constrained edge toggles every outline that runs
        // along it an odd number of times.
        std::map<std::vector<uint32_t>, int32_t> state_index;
        std::vector<std::vector<uint32_t>> states;
        const auto intern = [&](std::vector<uint32_t>&& state) {
            const auto [it, fresh] = state_index.emplace(state, static_cast<int32_t>(states.size()));
            if (fresh) states.push_back(std::move(state));
            return it->second;
        };
        // The state reached from a state across an edge with a toggle set.
        std::map<std::pair<int32_t, uint32_t>, int32_t> crossed;
        std::deque<outline_triangulation::Face_handle> queue;
        const outline_triangulation::Face_handle start = triangulation.infinite_face();
        start->info().state = intern({});
        queue.push_back(start);
        std::vector<uint32_t> next;
        while (!queue.empty()) {
            const outline_triangulation::Face_handle face = queue.front();
            queue.pop_front();
            for (int i = 0; i < 3; ++i) {
                const outline_triangulation::Face_handle neighbour = face->neighbor(i);
                if (neighbour->info().state >= 0) continue;
                if (!face->is_constrained(i)) {
                    neighbour->info().state = face->info().state;
                } else {
                    const uint32_t toggle = toggles_of.at(
                        edge_key(face->vertex(triangulation.cw(i)), face->vertex(triangulation.ccw(i))));
                    const auto key = std::make_pair(face->info().state, toggle);
                    auto known = crossed.find(key);
                    if (known == crossed.end()) {
                        const std::vector<uint32_t>& current = states[face->info().state];
                        const std::vector<uint32_t>& odd = toggle_sets[toggle];
                        next.clear();
                        std::set_symmetric_difference(current.begin(), current.end(), odd.begin(), odd.end(),
                                                      std::back_inserter(next));
                        known = crossed.emplace(key, intern(std::vector<uint32_t>(next))).first;
                    }
                    neighbour->info().state = known->second;
                }
                queue.push_back(neighbour);
            }
        }

        std::vector<int32_t> owner_of_state(states.size(), -1);
        for (size_t s = 0; s < states.size(); ++s) {
            if (!states[s].empty()) owner_of_state[s] = static_cast<int32_t>(states[s].front());
        }
        std::vector<bool> state_used(states.size(), false);
        for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face)
            state_used[face->info().state] = true;
        for (size_t s = 0; s < states.size(); ++s) {
            if (!state_used[s]) continue;
            for (uint32_t k : states[s]) reports[k].has_inside = true;
        }

        // The edges between owners, each once: from the face that comes first in container order.
        std::vector<vector2_float64> rounded;
        const auto point_of = [&](outline_triangulation::Vertex_handle vertex) {
            if (vertex->info().point < 0) {
                vertex->info().point = static_cast<int32_t>(rounded.size());
                rounded.push_back({Nearest(vertex->point().x()), Nearest(vertex->point().y())});
            }
            return static_cast<uint32_t>(vertex->info().point);
        };
        for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end();
             ++face) {
            const int32_t owner = owner_of_state[face->info().state];
            for (int i = 0; i < 3; ++i) {
                const outline_triangulation::Face_handle neighbour = face->neighbor(i);
                const bool outer = triangulation.is_infinite(neighbour);
                const int32_t other = outer ? -1 : owner_of_state[neighbour->info().state];
                if (owner == other) continue;
                if (!outer && neighbour->info().order < face->info().order) continue;
                border_edge edge;
                edge.a = point_of(face->vertex(triangulation.ccw(i)));
                edge.b = point_of(face->vertex(triangulation.cw(i)));
                edge.left = owner;
                edge.right = other;
                border_.push_back(edge);
            }
        }

        // Pass 2 starts from the border alone, in an order of its own: points by coordinates, edges by
        // their points. Outlines that change nothing about the border then change nothing about the mesh.
        std::vector<uint32_t> by_position(rounded.size());
        for (uint32_t i = 0; i < by_position.size(); ++i) by_position[i] = i;
        const auto less = [](const vector2_float64& a, const vector2_float64& b) {
            return a.x < b.x || (a.x == b.x && a.y < b.y);
        };
        std::sort(by_position.begin(), by_position.end(),
                  [&](uint32_t a, uint32_t b) { return less(rounded[a], rounded[b]); });
        std::vector<uint32_t> canonical(rounded.size());
        for (const uint32_t i : by_position) {
            if (points_.empty() || !(points_.back() == rounded[i])) points_.push_back(rounded[i]);
            canonical[i] = static_cast<uint32_t>(points_.size() - 1);
        }
        for (border_edge& edge : border_) {
            edge.a = canonical[edge.a];
            edge.b = canonical[edge.b];
        }
        std::sort(border_.begin(), border_.end(), [](const border_edge& x, const border_edge& y) {
            return std::tie(x.a, x.b, x.left, x.right) < std::tie(y.a, y.b, y.left, y.right);
        });
    }

    // Splits the border edges for the sides' settings and lattices and finds the lattice nodes; fails
    // before anything is built when the points alone would exceed the budget.
    void PlanRegions() {
        const size_t count = outlines_.size();
        lattices_.resize(count);
        for (size_t k = 0; k < count; ++k) lattices_[k] = LatticeOf(outlines_[k]);

        // A lattice whose coordinates over its region's border do not stay well inside a double's whole
        // numbers is not used (the region is then only refined).
        for (const border_edge& edge : border_) {
            for (const int32_t side : {edge.left, edge.right}) {
                if (side < 0 || !lattices_[side].usable) continue;
                for (const uint32_t end : {edge.a, edge.b}) {
                    const vector2_float64 q = lattices_[side].ToLattice(points_[end]);
                    if (!(std::fabs(q.x) < kMaxLatticeCoordinate && std::fabs(q.y) < kMaxLatticeCoordinate))
                        lattices_[side].usable = false;
                }
            }
        }

        // Count first: split points of every edge.
        double planned = static_cast<double>(points_.size());
        for (const border_edge& edge : border_) {
            const vector2_float64 a = points_[edge.a];
            const vector2_float64 b = points_[edge.b];
            for (const int32_t side : {edge.left, edge.right}) {
                if (side < 0 || !lattices_[side].usable) continue;
                const vector2_float64 qa = lattices_[side].ToLattice(a);
                const vector2_float64 qb = lattices_[side].ToLattice(b);
                planned += LatticeCrossingCount(qa.x, qb.x) + LatticeCrossingCount(qa.y, qb.y);
            }
            const double max_edge = PieceBound(edge);
            if (max_edge > 0) planned += std::ceil(Length(b - a) / max_edge);
            CheckPoints(planned);
        }

        // Split the edges into pieces.
        std::vector<double> params;
        std::vector<uint32_t> chain;
        for (const border_edge& edge : border_) {
            const vector2_float64 a = points_[edge.a];
            const vector2_float64 b = points_[edge.b];
            if (a == b) continue;
            const double length = Length(b - a);
            params.clear();
            for (const int32_t side : {edge.left, edge.right}) {
                if (side < 0 || !lattices_[side].usable) continue;
                const vector2_float64 qa = lattices_[side].ToLattice(a);
                const vector2_float64 qb = lattices_[side].ToLattice(b);
                AddLatticeCrossings(qa.x, qb.x, params);
                AddLatticeCrossings(qa.y, qb.y, params);
            }
            std::sort(params.begin(), params.end());
            std::vector<double> kept{0.0};
            for (const double t : params) {
                if ((t - kept.back()) * length >= kMinPiece && (1 - t) * length >= kMinPiece)
                    kept.push_back(t);
            }
            kept.push_back(1.0);

            const double max_edge = PieceBound(edge);
            chain.clear();
            chain.push_back(edge.a);
            for (size_t k = 0; k + 1 < kept.size(); ++k) {
                const double piece = (kept[k + 1] - kept[k]) * length;
                if (max_edge > 0 && piece > max_edge) {
                    const double parts = std::ceil(piece / max_edge);
                    for (double m = 1; m < parts; m += 1)
                        chain.push_back(AddPoint(a, b, kept[k] + (kept[k + 1] - kept[k]) * (m / parts)));
                }
                chain.push_back(k + 2 == kept.size() ? edge.b : AddPoint(a, b, kept[k + 1]));
            }
            for (size_t k = 0; k + 1 < chain.size(); ++k) {
                border_piece piece;
                piece.a = chain[k];
                piece.b = chain[k + 1];
                piece.left = edge.left;
                piece.right = edge.right;
                piece.length = Length(points_[piece.b] - points_[piece.a]);
                pieces_.push_back(piece);
            }
        }

        // Lattice nodes, region by region.
        for (size_t k = 0; k < count; ++k) {
            if (lattices_[k].usable) AddLatticeNodes(static_cast<int32_t>(k));
        }
    }

    // Half the smaller longest edge of an edge's two sides; 0 when neither side bounds its edges.
    double PieceBound(const border_edge& edge) const {
        double bound = std::numeric_limits<double>::infinity();
        for (const int32_t side : {edge.left, edge.right}) {
            if (side < 0) continue;
            const double max_edge = MaxEdgeOf(outlines_[side]);
            if (max_edge > 0) bound = std::min(bound, max_edge);
        }
        return std::isfinite(bound) ? bound / 2 : 0;
    }

    uint32_t AddPoint(const vector2_float64& a, const vector2_float64& b, double t) {
        points_.push_back(a + (b - a) * t);
        return static_cast<uint32_t>(points_.size() - 1);
    }

    // Each point adds about two triangles.
    void CheckPoints(double points) const {
        if (2 * points > static_cast<double>(max_triangles_)) throw too_many_triangles{};
    }

    // The lattice nodes inside region k (even-odd over its border edges) and more than kNodeClearance
    // spacings from its border. Row by row in lattice coordinates; nodes are counted before any is made.
    void AddLatticeNodes(int32_t k) {
        const lattice& grid = lattices_[k];
        struct lattice_edge {
            vector2_float64 a, b;
        };
        std::vector<lattice_edge> edges;
        double row_min = std::numeric_limits<double>::infinity();
        double row_max = -row_min;
        for (const border_edge& edge : border_) {
            if (edge.left != k && edge.right != k) continue;
            const lattice_edge e{grid.ToLattice(points_[edge.a]), grid.ToLattice(points_[edge.b])};
            if (e.a == e.b) continue;
            row_min = std::min({row_min, e.a.y, e.b.y});
            row_max = std::max({row_max, e.a.y, e.b.y});
            edges.push_back(e);
        }
        if (edges.empty()) return;
        const double first_row = std::ceil(row_min);
        const double last_row = std::floor(row_max);
        if (last_row < first_row) return;
        // Every row strictly inside the border's extent crosses it, and those crossings were counted as
        // split points: the row count is within the budget here.
        const size_t rows = static_cast<size_t>(last_row - first_row) + 1;

        // Edges near each row (within the clearance), then the inside intervals of each row.
        std::vector<std::vector<uint32_t>> near(rows);
        for (uint32_t e = 0; e < edges.size(); ++e) {
            const double lo =
                std::max(first_row, std::ceil(std::min(edges[e].a.y, edges[e].b.y) - kNodeClearance));
            const double hi =
                std::min(last_row, std::floor(std::max(edges[e].a.y, edges[e].b.y) + kNodeClearance));
            for (double j = lo; j <= hi; j += 1) near[static_cast<size_t>(j - first_row)].push_back(e);
        }
        struct interval {
            double first, last;  // node columns, inclusive
        };
        std::vector<std::vector<interval>> inside(rows);
        double nodes = 0;
        std::vector<double> crossings;
        for (size_t r = 0; r < rows; ++r) {
            const double j = first_row + static_cast<double>(r);
            crossings.clear();
            for (const uint32_t e : near[r]) {
                const lattice_edge& edge = edges[e];
                if ((edge.a.y <= j) == (edge.b.y <= j)) continue;
                crossings.push_back(edge.a.x +
                                    (j - edge.a.y) / (edge.b.y - edge.a.y) * (edge.b.x - edge.a.x));
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t c = 0; c + 1 < crossings.size(); c += 2) {
                const interval span{std::floor(crossings[c]) + 1, std::ceil(crossings[c + 1]) - 1};
                if (span.last < span.first) continue;
                inside[r].push_back(span);
                nodes += span.last - span.first + 1;
            }
        }
        CheckPoints(static_cast<double>(points_.size()) + nodes);

        std::vector<double> columns;
        std::vector<bool> clear;
        for (size_t r = 0; r < rows; ++r) {
            if (inside[r].empty()) continue;
            const double j = first_row + static_cast<double>(r);
            columns.clear();
            for (const interval& span : inside[r]) {
                for (double i = span.first; i <= span.last; i += 1) columns.push_back(i);
            }
            clear.assign(columns.size(), true);
            for (const uint32_t e : near[r]) {
                const lattice_edge& edge = edges[e];
                // The columns the edge can come within the clearance of.
                double t0 = 0, t1 = 1;
                if (edge.a.y != edge.b.y) {
                    t0 = (j - kNodeClearance - edge.a.y) / (edge.b.y - edge.a.y);
                    t1 = (j + kNodeClearance - edge.a.y) / (edge.b.y - edge.a.y);
                    if (t1 < t0) std::swap(t0, t1);
                    t0 = std::max(t0, 0.0);
                    t1 = std::min(t1, 1.0);
                    if (t1 < t0) continue;
                }
                const double x0 = edge.a.x + (edge.b.x - edge.a.x) * t0;
                const double x1 = edge.a.x + (edge.b.x - edge.a.x) * t1;
                const double lo = std::min(x0, x1) - kNodeClearance;
                const double hi = std::max(x0, x1) + kNodeClearance;
                auto it = std::lower_bound(columns.begin(), columns.end(), lo);
                for (; it != columns.end() && *it <= hi; ++it) {
                    const vector2_float64 node{*it, j};
                    if (SquaredDistanceToSegment(node, edge.a, edge.b) <= kNodeClearance * kNodeClearance)
                        clear[it - columns.begin()] = false;
                }
            }
            for (size_t c = 0; c < columns.size(); ++c) {
                if (clear[c]) points_.push_back(grid.Node(columns[c], j));
            }
        }
    }

    // Pass 2: the points, then the pieces as constraints, then the region labels.
    void BuildRegions() {
        std::vector<float_kernel::Point_2> points;
        points.reserve(points_.size());
        for (const vector2_float64& p : points_) points.emplace_back(p.x, p.y);
        std::vector<std::size_t> order(points.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        using sort_traits =
            CGAL::Spatial_sort_traits_adapter_2<float_kernel,
                                                CGAL::Pointer_property_map<float_kernel::Point_2>::type>;
        CGAL::spatial_sort(order.begin(), order.end(), sort_traits(CGAL::make_property_map(points)));

        vertices_.assign(points.size(), region_cdt::Vertex_handle());
        region_cdt::Face_handle hint;
        for (const std::size_t i : order) {
            vertices_[i] = cdt_.insert(points[i], hint);
            hint = vertices_[i]->face();
        }
        for (const border_piece& piece : pieces_) {
            if (vertices_[piece.a] != vertices_[piece.b])
                cdt_.insert_constraint(vertices_[piece.a], vertices_[piece.b]);
        }
        Label();
    }

    // Labels every face with its region. Faces reachable from each other without crossing a constraint
    // form a component; each piece votes, with its length, for its left owner in the component on its left
    // and for its right owner in the one on its right; the heaviest vote wins (ties: the smaller index,
    // outside first). The component of the infinite faces is outside.
    void Label() {
        for (auto face = cdt_.all_faces_begin(); face != cdt_.all_faces_end(); ++face)
            face->info().component = -1;
        int32_t components = 0;
        std::vector<region_cdt::Face_handle> stack;
        for (auto face = cdt_.all_faces_begin(); face != cdt_.all_faces_end(); ++face) {
            if (face->info().component >= 0) continue;
            face->info().component = components;
            stack.push_back(face);
            while (!stack.empty()) {
                const region_cdt::Face_handle current = stack.back();
                stack.pop_back();
                for (int i = 0; i < 3; ++i) {
                    const region_cdt::Face_handle neighbour = current->neighbor(i);
                    if (current->is_constrained(i) || neighbour->info().component >= 0) continue;
                    neighbour->info().component = components;
                    stack.push_back(neighbour);
                }
            }
            ++components;
        }

        std::vector<std::vector<std::pair<int32_t, double>>> votes(components);
        const auto vote = [&](region_cdt::Face_handle face, int32_t owner, double weight) {
            if (cdt_.is_infinite(face)) return;
            auto& list = votes[face->info().component];
            for (auto& entry : list) {
                if (entry.first == owner) {
                    entry.second += weight;
                    return;
                }
            }
            list.emplace_back(owner, weight);
        };
        for (const border_piece& piece : pieces_) {
            const region_cdt::Vertex_handle va = vertices_[piece.a];
            const region_cdt::Vertex_handle vb = vertices_[piece.b];
            region_cdt::Face_handle face;
            int i = 0;
            if (va == vb || !cdt_.is_edge(va, vb, face, i)) continue;
            region_cdt::Face_handle left = face;
            region_cdt::Face_handle right = face->neighbor(i);
            if (face->vertex(cdt_.ccw(i)) != va) std::swap(left, right);
            vote(left, piece.left, piece.length);
            vote(right, piece.right, piece.length);
        }
        std::vector<int32_t> label(components, -1);
        for (int32_t c = 0; c < components; ++c) {
            double best = -1;
            for (const auto& [owner, weight] : votes[c]) {
                if (weight > best || (weight == best && owner < label[c])) {
                    best = weight;
                    label[c] = owner;
                }
            }
        }
        label[cdt_.infinite_face()->info().component] = -1;
        labelled_ = 0;
        for (auto face = cdt_.all_faces_begin(); face != cdt_.all_faces_end(); ++face) {
            face->info().label = cdt_.is_infinite(face) ? -1 : label[face->info().component];
            if (face->info().label >= 0) ++labelled_;
        }
    }

    // One refinement run per distinct setting, in the order the settings first occur among the outlines.
    void Refine() {
        std::vector<refinement_setting> settings;
        std::vector<int32_t> run_of(outlines_.size(), -1);
        for (size_t k = 0; k < outlines_.size(); ++k) {
            const refinement_setting setting = SettingOf(outlines_[k]);
            if (setting.IsOff()) continue;
            const auto it = std::find(settings.begin(), settings.end(), setting);
            run_of[k] = static_cast<int32_t>(it - settings.begin());
            if (it == settings.end()) settings.push_back(setting);
        }
        for (size_t run = 0; run < settings.size(); ++run) {
            const refinement_setting& setting = settings[run];
            double area = 0;
            bool any = false;
            for (auto face = cdt_.all_faces_begin(); face != cdt_.all_faces_end(); ++face) {
                const int32_t label = face->info().label;
                const bool in_run = label >= 0 && run_of[label] == static_cast<int32_t>(run);
                face->set_in_domain(in_run);
                if (!in_run) continue;
                any = true;
                area += cdt_.triangle(face).area();
            }
            if (!any) continue;
            // A triangle with edges up to the size bound covers at most sqrt(3)/4 of its square.
            if (setting.size_bound > 0) {
                const double least = area / (std::sqrt(3.0) / 4 * setting.size_bound * setting.size_bound);
                if (static_cast<double>(labelled_) + least > static_cast<double>(max_triangles_))
                    throw too_many_triangles{};
            }

            region_mesher mesher(cdt_, region_criteria(setting.angle_bound, setting.size_bound));
            mesher.init(true);
            // Every point lands inside a region and adds two triangles to it.
            const uint64_t vertices_before = cdt_.number_of_vertices();
            const auto check = [&] {
                if (labelled_ + 2 * (cdt_.number_of_vertices() - vertices_before) > max_triangles_)
                    throw too_many_triangles{};
            };
            uint64_t steps = 0;
            while (!mesher.is_refinement_done()) {
                mesher.step_by_step_refine_mesh();
                if (++steps % 1024 == 0) check();
            }
            check();
            Label();
        }
    }

    // The labelled faces, region by region in outline order and in container order within a region,
    // with their points numbered in order of first use and the bounds reset. False when there is none.
    bool Emit(tmmesh2d& mesh) {
        std::vector<std::vector<region_cdt::Face_handle>> regions(outlines_.size());
        uint64_t triangles = 0;
        for (auto face = cdt_.finite_faces_begin(); face != cdt_.finite_faces_end(); ++face) {
            if (face->info().label < 0) continue;
            regions[face->info().label].push_back(face);
            ++triangles;
        }
        if (triangles == 0) return false;
        if (triangles > max_triangles_) throw too_many_triangles{};

        tmmesh2d built;
        built.indices.Reserve(3 * triangles);
        for (const auto& region : regions) {
            for (const region_cdt::Face_handle& face : region) {
                for (int i = 0; i < 3; ++i) {
                    const region_cdt::Vertex_handle vertex = face->vertex(i);
                    if (vertex->info().output < 0) {
                        vertex->info().output = static_cast<int32_t>(built.points.Count());
                        built.points.Add({vertex->point().x(), vertex->point().y()});
                    }
                    built.indices.Add(static_cast<uint32_t>(vertex->info().output));
                }
            }
        }
        mesh = std::move(built);
        return true;
    }

    std::span<const tmtriangulation_shape> outlines_;
    uint64_t max_triangles_;
    std::vector<vector2_float64> points_;  // pass-2 points: border vertices, split points, lattice nodes
    std::vector<border_edge> border_;
    std::vector<border_piece> pieces_;
    std::vector<lattice> lattices_;
    region_cdt cdt_;
    std::vector<region_cdt::Vertex_handle> vertices_;  // of each pass-2 point
    uint64_t labelled_ = 0;                            // finite faces with a region
};

}  // namespace

result Triangulate(std::span<const tmtriangulation_shape> outlines, uint64_t max_triangles, tmmesh2d& mesh) {
    result out;
    try {
        kit k(outlines, max_triangles);
        k.Run(out, mesh);
    } catch (const too_many_triangles&) {
        out.failed = failure::kTooManyTriangles;
    } catch (const std::exception& e) {
        out.failed = failure::kKitError;
        out.detail = e.what();
    } catch (...) {
        out.failed = failure::kKitError;
        out.detail = "unknown exception";
    }
    return out;
}

}  // namespace tmtriangulation_kit
