#include "generation/tmairport_pd_ground_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_problems.h"
#include "planar/tmlevel_sort.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmtriangulation.h"

namespace {

constexpr tmhashname kGroundMeshChannel = "application";

// Cells of a quarter metre: two points under 0.1 m apart lie in the same cell or in neighbouring ones.
// (x * 4 is exact, so the cells of two such points never differ by more than one.)
constexpr double kCellsPerMetre = 4;
// Cell numbers are held to this range; points that far out are only ever close when they are equal.
constexpr double kCellLimit = 4.0e18;

int64_t CellOf(double v) {
    const double cell = std::floor(v * kCellsPerMetre);
    if (!(cell > -kCellLimit)) return static_cast<int64_t>(-kCellLimit);
    if (!(cell < kCellLimit)) return static_cast<int64_t>(kCellLimit);
    return static_cast<int64_t>(cell);
}

// Different cells may share a key; that only adds candidates, which the distance test sorts out.
uint64_t CellKey(int64_t cx, int64_t cy) {
    return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
}

bool IsClose(const vector2_float64& u, const vector2_float64& a) {
    const double dx = u.x - a.x;
    const double dy = u.y - a.y;
    return dx * dx + dy * dy < kTmGroundFuseDistanceSquared;
}

// The points of one shape by cell: each key leads to the lowest point index of its cells, and next[] links
// the indices of one key in ascending order.
class point_grid {
public:
    explicit point_grid(const tmlist<vector2_float64>& points)
        : points_(points), next_(points.Count(), kNone) {
        heads_.reserve(points.Count());
        for (uint64_t n = points.Count(); n-- > 0;) {
            const vector2_float64& p = points[n];
            if (!IsFinite(p)) continue;  // never close to anything
            const uint32_t i = static_cast<uint32_t>(n);
            auto [slot, fresh] = heads_.try_emplace(CellKey(CellOf(p.x), CellOf(p.y)), i);
            if (!fresh) {
                next_[i] = slot->second;
                slot->second = i;
            }
            min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y)};
            max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y)};
        }
    }

    // The lowest index above after (-1: any) of a point close to a; kNone when there is none.
    int64_t NextClose(const vector2_float64& a, int64_t after) const {
        const int64_t cx = CellOf(a.x);
        const int64_t cy = CellOf(a.y);
        int64_t best = kNone;
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const auto head = heads_.find(CellKey(cx + dx, cy + dy));
                if (head == heads_.end()) continue;
                for (uint32_t i = head->second; i != kNone && (best == kNone || i < best); i = next_[i]) {
                    if (static_cast<int64_t>(i) <= after) continue;
                    if (IsClose(points_[i], a)) {
                        best = i;
                        break;
                    }
                }
            }
        }
        return best;
    }

    // False when a lies too far from every point (a margin well beyond 0.1 m; inclusive, because far out
    // the margin vanishes in rounding and only equal points are close).
    bool MayHaveClose(const vector2_float64& a) const {
        return a.x >= min_.x - 0.5 && a.x <= max_.x + 0.5 && a.y >= min_.y - 0.5 && a.y <= max_.y + 0.5;
    }

    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

private:
    const tmlist<vector2_float64>& points_;
    std::vector<uint32_t> next_;
    std::unordered_map<uint64_t, uint32_t> heads_;
    vector2_float64 min_ = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    vector2_float64 max_ = {-std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
};

}  // namespace

tmairport_pd_tarmac_polygon& AddTarmacPolygon(tmlist<tmairport_pd_tarmac_polygon>& polygons,
                                              tmlist<vector2_float64>&& outline, int32_t surface_type,
                                              const tmstring8& material, double brightness,
                                              const vector4_float32& color,
                                              const vector2_float64& texture_direction, int32_t level) {
    tmairport_pd_tarmac_polygon& polygon = *polygons.AddDefault();
    polygon.points = std::move(outline);
    polygon.surface_type = surface_type;
    polygon.material.CopyAssign(material);
    polygon.brightness = brightness;
    polygon.color = color;
    polygon.texture_direction = texture_direction;
    polygon.level = level;
    return polygon;
}

uint64_t FuseCloseShapePoints(tmlist<tmtriangulation_shape>& shapes) {
    uint64_t fused = 0;
    for (uint64_t s = 0; s + 1 < shapes.Count(); ++s) {
        const tmlist<vector2_float64>& fixed = shapes[s].points;
        if (fixed.IsEmpty()) continue;
        const point_grid grid(fixed);
        for (uint64_t t = s + 1; t < shapes.Count(); ++t) {
            for (vector2_float64& a : shapes[t].points) {
                if (!grid.MayHaveClose(a)) continue;
                // Between two moves the point stands still, so the next point of s it meets is the first
                // close one after the last it moved to.
                for (int64_t k = grid.NextClose(a, -1); k != point_grid::kNone; k = grid.NextClose(a, k)) {
                    a = fixed[static_cast<uint64_t>(k)];
                    ++fused;
                }
            }
        }
    }
    return fused;
}

namespace {

// What a ground outline was made from: entry `index` of the state's boundary polygons, tarmac polygons or
// runway layouts.
struct ground_source {
    enum class kind : uint8_t { kBoundary, kTarmac, kRunway };
    kind from = kind::kBoundary;
    uint32_t index = 0;
};

// Tells what the triangulation found of each outline, naming what it was made from: a tarmac or boundary
// by its element and place (tmairport_pd_problems.h), a runway layout by its index.
void TellShapeReports(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                      const std::vector<ground_source>& sources,
                      const tmlist<tmtriangulation_shape_report>& reports) {
    for (uint64_t k = 0; k < reports.Count() && k < sources.size(); ++k) {
        const tmtriangulation_shape_report& report = reports[k];
        const ground_source& source = sources[k];
        const tmtriangulation_shape& shape = state.ground_shapes[k];
        if (!report.left_out && !report.crosses_itself) continue;
        const bool paved_hull = source.from == ground_source::kind::kBoundary && source.index == 0 &&
                                state.paved_hull_in_boundary;
        if (source.from == ground_source::kind::kRunway) {
            // Named by the runway pair the layout was built from, placed at its thresholds.
            const tmairport_pd_runway_layout* layout =
                source.index < state.runway_layouts.Count() ? &state.runway_layouts[source.index] : nullptr;
            const int64_t pair = layout ? layout->pair_index : -1;
            std::vector<vector2_float64> places;
            // Each place is a threshold of the pair (end 0's first), named as the file gives it.
            std::vector<tmairport_pd_problem_point> thresholds;
            if (layout) {
                const vector2_float64 far_end =
                    layout->start_threshold + layout->threshold_distance * layout->direction;
                for (const vector2_float64& threshold : {layout->start_threshold, far_end}) {
                    places.push_back(ProblemDegrees(LocalToGeodetic(state.reference_point, threshold)));
                    const int64_t end = static_cast<int64_t>(thresholds.size());
                    thresholds.push_back({end == 0 ? "runway_pair[0].threshold" : "runway_pair[1].threshold",
                                          -1, places.back(), 0, end});
                }
            }
            if (report.left_out) {
                TellEntryProblem(&state, airport_name, kTmProblemLeftOut, false, "runway_pairs", pair, places,
                                 ProblemText("its paved rectangle: %s", report.left_out).View(),
                                 "left out of the ground", thresholds);
            } else {
                TellEntryProblem(&state, airport_name, kTmProblemCrossing, false, "runway_pairs", pair,
                                 places, "its paved rectangle crosses itself",
                                 "its ground is what the even-odd rule encloses", thresholds);
            }
            continue;
        }
        const bool tarmac = source.from == ground_source::kind::kTarmac;
        const std::string_view list = tarmac ? "tarmacs" : "boundaries";
        if (report.left_out) {
            ReportLeftOutRing(state, airport_name, list, source.index, report.left_out, paved_hull);
            continue;
        }
        // The drawn ring of the entry the outline was made from; the paved hull in a boundary's place was
        // drawn by no one, and polygons given without their entries (the state's lists filled directly) have
        // none: those are told as meshed.
        std::span<const vector2_float64> drawn;
        if (tarmac && source.index < state.airport.tarmacs.Count()) {
            drawn = state.airport.tarmacs[source.index].points.Span();
        } else if (!tarmac && !paved_hull && source.index < state.airport.boundaries.Count()) {
            drawn = state.airport.boundaries[source.index].points.Span();
        }
        ReportRingProblem(state, airport_name, list, source.index, drawn, shape.points.Span(), paved_hull);
    }
}

}  // namespace

bool BuildGroundMesh(tmairport_pd_convert_state& state, double triangulate_min_angle,
                     bool fuse_close_ground_mesh_points, const tmstring16& airport_name) {
    tmlist<tmtriangulation_shape> shapes;
    std::vector<ground_source> sources;
    const uint64_t count =
        state.boundary_polygons.Count() + state.tarmac_polygons.Count() + state.runway_layouts.Count();
    shapes.Reserve(count);
    sources.reserve(count);
    for (uint64_t i = 0; i < state.boundary_polygons.Count(); ++i) {
        AppendTriangulationShape(shapes, 0, {0, 0}, 80.0, 0.1, {0, 0},
                                 tmlist<vector2_float64>(state.boundary_polygons[i]));
        sources.push_back({ground_source::kind::kBoundary, static_cast<uint32_t>(i)});
    }
    for (uint64_t i = 0; i < state.tarmac_polygons.Count(); ++i) {
        const tmairport_pd_tarmac_polygon& tarmac = state.tarmac_polygons[i];
        AppendTriangulationShape(shapes, GroundShapeLevelOfTarmac(tarmac.level), {0, 0}, 50.0,
                                 triangulate_min_angle, {0, 0}, tmlist<vector2_float64>(tarmac.points));
        sources.push_back({ground_source::kind::kTarmac, static_cast<uint32_t>(i)});
    }
    for (uint64_t i = 0; i < state.runway_layouts.Count(); ++i) {
        const tmairport_pd_runway_layout& layout = state.runway_layouts[i];
        tmlist<vector2_float64> corners;
        for (const vector2_float64& corner : layout.corners) corners.Add(corner);
        AppendTriangulationShape(shapes, 1000 + static_cast<int32_t>(i),
                                 layout.marking_thresholds[0] + (layout.width / 2) * layout.normal,
                                 layout.width + 0.1, 0, layout.direction, std::move(corners));
        sources.push_back({ground_source::kind::kRunway, static_cast<uint32_t>(i)});
    }

    state.ground_shape_count = shapes.Count();
    state.ground_point_count = 0;
    for (const tmtriangulation_shape& shape : shapes) state.ground_point_count += shape.points.Count();
    if (shapes.IsEmpty()) return false;

    // The sources move with their shapes.
    const tmtriangulation_shape* first = shapes.data;
    SortByKeyDescending(
        shapes, [](const tmtriangulation_shape& shape) { return shape.level; },
        [&](tmtriangulation_shape& a, tmtriangulation_shape& b) {
            std::swap(a, b);
            std::swap(sources[&a - first], sources[&b - first]);
        });

    if (fuse_close_ground_mesh_points && shapes.Count() >= 2) {
        const uint64_t fused = FuseCloseShapePoints(shapes);
        if (fused != 0) {
            tmsyslog::Info(kGroundMeshChannel,
                           "fusing close points:  shapes=%u  total_points=%u  fused_points=%u\n",
                           state.ground_shape_count, state.ground_point_count, fused);
        }
    }

    state.ground_shapes = std::move(shapes);
    const tmstring8 name = tmstring8::FromView(state.airport.icao.View());
    tmlist<tmtriangulation_shape_report> reports;
    const bool meshed = TriangulateShapes(state.ground_shapes, name, state.ground_mesh, &reports);
    TellShapeReports(state, airport_name.IsEmpty() ? tmstring16::InitFromUtf8(name.View()) : airport_name,
                     sources, reports);
    return meshed;
}
