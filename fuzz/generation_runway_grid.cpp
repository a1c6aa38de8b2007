// Placement points through the generators' runway layouts and decal grids. Invariants: no crash or hang,
// layouts and grids hold only finite points and valid triangles, decal texture coordinates are finite.
//
// Input: fuzz/planar_polyline_input.h (the same form as fuzz/planar_polyline.cpp): geodetic points become
// one runway pair (the first two the thresholds, the third the extensions), local points one decal grid
// (the first point its corner, the next two its edges) unless the maximum edge byte asks for long edges.

#include <cmath>
#include <cstdint>

#include "generation/tmairport_pd_decal.h"
#include "generation/tmairport_pd_runway_layout.h"
#include "planar_polyline_input.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckRunway(const tmlist<vector2_float64>& points, const vector2_float64& reference, double width,
                 double spacing) {
    if (points.Count() < 2) return;
    tmlist<tm_airport_pd_rwy_pair> pairs;
    tm_airport_pd_rwy_pair& pair = *pairs.AddDefault();
    pair.runway_pair[0].threshold = points[0];
    pair.runway_pair[1].threshold = points[1];
    pair.runway_pair[0].xtension = points.Count() > 2 ? points[2].x * 1e3 : 0;
    pair.runway_pair[1].xtension = points.Count() > 2 ? points[2].y * 1e3 : 0;
    pair.width = width;
    const tmlist<tmairport_pd_runway_layout> layouts = BuildRunwayLayout(reference, pairs, spacing);
    for (const tmairport_pd_runway_layout& l : layouts) {
        for (const vector2_float64& p : l.corners) Check(IsFinite(p));
        Check(!l.edge_points.IsEmpty() && l.edge_points.Count() <= 2 * kTmRunwayMaxEdgePoints);
        for (const vector2_float64& p : l.edge_points) Check(IsFinite(p));
        Check(std::isfinite(l.threshold_stripe_length) && l.threshold_distance > 0);
    }
}

void CheckGrid(const tmlist<vector2_float64>& points, double cell) {
    if (points.Count() < 3) return;
    // Decal-sized edges (up to about 700 m): a few thousand points at the smallest cell.
    const tmmesh2d mesh = BuildDecalGrid(points[0], 0.25 * points[1], 0.25 * points[2], cell);
    Check(mesh.points.Count() <= kTmDecalGridMaxPoints && mesh.indices.Count() % 3 == 0);
    for (const vector2_float64& p : mesh.points) Check(IsFinite(p));
    for (const uint32_t i : mesh.indices) Check(i < mesh.points.Count());
    tmairport_pd_decal decal;
    decal.SetPlacement(points[0], {0.6, 0.8}, points[1].x, points[1].y);
    Check(IsFinite(decal.MapToUv(points[2], {0.5, 0.5}, {1, 1})));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmfuzz_polyline_input in;
    if (!TmFuzzReadPolylineInput(data, size, in)) return 0;
    if (in.geodetic) {
        CheckRunway(in.points, in.reference, in.width, in.cell);
    } else if (!in.long_edges) {
        CheckGrid(in.points, in.cell);
    }
    return 0;
}
