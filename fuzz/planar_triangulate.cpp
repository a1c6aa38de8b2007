// Triangulation of a few outlines with small integer coordinates and settings picked from tables that
// include off, unusable and too-fine values (too fine to be met within the budget, so every run stays
// short). Invariants: the call returns (within the libFuzzer timeout); on success every index is in
// range, every point finite, every triangle counter-clockwise in exact arithmetic, no directed edge used
// twice, the mesh within the triangle budget and within the outlines' bounding box, already clean (cleaning
// it again changes nothing), its bounds reset, and a second call gives the same bytes; on failure the mesh
// is untouched, bounds included.
//
// Input: one byte for the shape count (1 to 4), then per shape: level, edge length, minimum angle, grid
// origin x and y, direction x and y, point count (0 to 11), then two bytes per point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "foundation/tmsyslog.h"
#include "planar/tmplanar_predicates.h"
#include "planar/tmtriangulation.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kLevels[] = {0, 1, 2, 999, 1000, 1001, -5, 26};
constexpr double kEdgeLengths[] = {0, -1, kNaN, kInf, 0.5, 1, 2.5, 7, 1e-9, 0.75};
constexpr double kMinAngles[] = {0, 10, 20, 30, kNaN, -5, 90, 200};

struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    // A small signed number: -8 to 8 in halves.
    double Coordinate() { return (static_cast<int>(Next() % 33) - 16) * 0.5; }
};

bool Same(const tmmesh2d& a, const tmmesh2d& b) {
    if (a.points.Count() != b.points.Count() || a.indices.Count() != b.indices.Count()) return false;
    if (a.indices.IsEmpty()) return a.points.IsEmpty();
    return std::memcmp(a.points.data, b.points.data, a.points.Count() * sizeof(vector2_float64)) == 0 &&
           std::memcmp(a.indices.data, b.indices.data, a.indices.Count() * sizeof(uint32_t)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader in{data, size};
    tmlist<tmtriangulation_shape> shapes;
    const int count = 1 + in.Next() % 4;
    vector2_float64 lo{kInf, kInf}, hi{-kInf, -kInf};
    for (int s = 0; s < count; ++s) {
        tmtriangulation_shape& shape = *shapes.AddDefault();
        shape.level = kLevels[in.Next() % std::size(kLevels)];
        shape.edge_length = kEdgeLengths[in.Next() % std::size(kEdgeLengths)];
        shape.min_angle = kMinAngles[in.Next() % std::size(kMinAngles)];
        shape.grid_origin = {in.Coordinate(), in.Coordinate()};
        shape.direction = {static_cast<double>(in.Next() % 5) - 2, static_cast<double>(in.Next() % 5) - 2};
        const int points = in.Next() % 12;
        for (int p = 0; p < points; ++p) {
            const vector2_float64 point{in.Coordinate(), in.Coordinate()};
            shape.points.Add(point);
            lo = {std::min(lo.x, point.x), std::min(lo.y, point.y)};
            hi = {std::max(hi.x, point.x), std::max(hi.y, point.y)};
        }
    }

    const tmstring8 name = tmstring8::InitFromCString("fuzz");
    tmmesh2d mesh;
    mesh.points.Add({-99, -99});
    mesh.bounds.radius = 0;
    if (!TriangulateShapes(shapes, name, mesh)) {
        if (mesh.points.Count() != 1 || mesh.points[0].x != -99 || !mesh.indices.IsEmpty()) __builtin_trap();
        if (mesh.bounds.radius != 0) __builtin_trap();
        return 0;
    }
    if (!mesh.bounds.IsEmpty()) __builtin_trap();

    const uint64_t triangles = mesh.indices.Count() / 3;
    if (mesh.indices.Count() % 3 != 0 || triangles > kTmTriangulationMaxTriangles) __builtin_trap();
    for (const vector2_float64& p : mesh.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) __builtin_trap();
        if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y) __builtin_trap();
    }
    for (const uint32_t index : mesh.indices) {
        if (index >= mesh.points.Count()) __builtin_trap();
    }
    std::map<std::pair<double, double>, uint32_t> weld;
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    const auto welded = [&](uint32_t index) {
        const vector2_float64& p = mesh.points[index];
        return weld.emplace(std::make_pair(p.x, p.y), static_cast<uint32_t>(weld.size())).first->second;
    };
    for (uint64_t t = 0; t < triangles; ++t) {
        const uint32_t* corner = &mesh.indices[3 * t];
        if (Orientation(mesh.points[corner[0]], mesh.points[corner[1]], mesh.points[corner[2]]) <= 0)
            __builtin_trap();
        for (int k = 0; k < 3; ++k) {
            if (++directed[{welded(corner[k]), welded(corner[(k + 1) % 3])}] > 1) __builtin_trap();
        }
    }

    tmmesh2d cleaned;
    cleaned.InitFromTriangles(mesh.points.Span(), mesh.indices.Span());
    if (!Same(mesh, cleaned)) __builtin_trap();

    tmmesh2d again;
    if (!TriangulateShapes(shapes, name, again) || !Same(mesh, again)) __builtin_trap();
    return 0;
}
