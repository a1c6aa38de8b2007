#pragma once
// The ground outlines of a real airport for the triangulation tests and benchmark, built the way the airport
// conversion builds them with its default settings, from the conversion's own pieces:
//
//   frame     local metres about the conversion's reference point (AirportReferencePoint)
//   tarmacs   TarmacOutline: smoothed (corners under 64.5 degrees rounded, edges resampled to 100 m) and
//             thinned at 5 cm
//   boundary  BoundaryOutline: smoothed (edges resampled to 100 m) and thinned at 25 m; the conversion may
//   put
//             the enlarged hull of the paved areas in place of one, which is not done here (the test
//             airports have no boundary)
//   runways   the paved rectangles of the runway layouts, meshed as grids along the runway
//
// with their meshing settings, sorted by level from high to low (runways, tarmacs by level, boundaries) in
// the order the ground builder's sort gives shapes of equal level. Fusing of close points is off, as by
// default.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmfilename.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_runway_layout.h"
#include "planar/tmtriangulation_shape.h"

namespace triangulation_test {

// The smallest angle (degrees) of refined tarmac triangles in the default configuration.
inline constexpr double kGroundTarmacMinAngle = 0.1;

// Sorts shapes by level, highest first, with the ground builder's quicksort over [lo, hi]: shapes of equal
// level end up in the order it gives them, which decides who keeps the ground they share.
inline void SortGroundShapes(tmlist<tmtriangulation_shape>& shapes, int64_t lo, int64_t hi) {
    if (lo == hi) return;
    const int32_t pivot = shapes[static_cast<uint64_t>((lo + hi) / 2)].level;
    int64_t i = lo, j = hi;
    while (j >= i) {
        while (shapes[static_cast<uint64_t>(i)].level > pivot) ++i;
        while (shapes[static_cast<uint64_t>(j)].level < pivot) --j;
        if (i < j) std::swap(shapes[static_cast<uint64_t>(i)], shapes[static_cast<uint64_t>(j)]);
        if (j >= i) {
            ++i;
            --j;
        }
    }
    if (lo < j) SortGroundShapes(shapes, lo, j);
    if (i < hi) SortGroundShapes(shapes, i, hi);
}

// The ground outlines of an airport record (positions in radians) with the given tarmac minimum angle.
inline tmlist<tmtriangulation_shape> GroundShapes(const tm_airport_pd& airport, double tarmac_min_angle) {
    const vector2_float64 reference = AirportReferencePoint(airport);
    const tmlist<tmairport_pd_runway_layout> layouts =
        BuildRunwayLayout(reference, airport.runway_pairs, 30.0);
    tmlist<tmlist<vector2_float64>> tarmacs;
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs)
        tarmacs.Add(TarmacOutline(tarmac, reference, 100.0, true));

    tmlist<tmtriangulation_shape> shapes;
    for (const tm_airport_pd_boundary& boundary : airport.boundaries) {
        tmtriangulation_shape& shape = *shapes.AddDefault();
        shape.edge_length = 80.0;
        shape.min_angle = 0.1;
        shape.points = BoundaryOutline(boundary.points, true, reference, 100.0, true);
    }
    for (uint64_t i = 0; i < tarmacs.Count(); ++i) {
        tmtriangulation_shape& shape = *shapes.AddDefault();
        shape.level = airport.tarmacs[i].level + 1;
        shape.edge_length = 50.0;
        shape.min_angle = tarmac_min_angle;
        shape.points = tarmacs[i];
    }
    for (uint64_t i = 0; i < layouts.Count(); ++i) {
        const tmairport_pd_runway_layout& layout = layouts[i];
        tmtriangulation_shape& shape = *shapes.AddDefault();
        shape.level = 1000 + static_cast<int32_t>(i);
        shape.edge_length = layout.width + 0.1;
        shape.grid_origin = layout.marking_thresholds[0] + layout.normal * (layout.width / 2);
        shape.direction = layout.direction;
        for (const vector2_float64& corner : layout.corners) shape.points.Add(corner);
    }
    if (shapes.Count() >= 2) SortGroundShapes(shapes, 0, static_cast<int64_t>(shapes.Count()) - 1);
    return shapes;
}

// The ground outlines of the placement file at path; false when it does not load.
inline bool LoadGroundShapes(const std::string& path, double tarmac_min_angle,
                             tmlist<tmtriangulation_shape>& shapes) {
    tm_airport_pd airport;
    if (!LoadAirportPd(airport, tmfilename::InitFromString8(path), true)) return false;
    shapes = GroundShapes(airport, tarmac_min_angle);
    return true;
}

// The outline moved by offset and turned by angle (radians) about its first point.
inline tmtriangulation_shape MovedCopy(const tmtriangulation_shape& shape, const vector2_float64& offset,
                                       double angle) {
    tmtriangulation_shape copy = shape;
    const vector2_float64 pivot = shape.points[0];
    const double c = TmCos(angle), s = TmSin(angle);
    const auto move = [&](const vector2_float64& p) {
        const vector2_float64 d = p - pivot;
        return pivot + vector2_float64{c * d.x - s * d.y, s * d.x + c * d.y} + offset;
    };
    for (vector2_float64& p : copy.points) p = move(p);
    copy.grid_origin = move(shape.grid_origin);
    copy.direction = {c * shape.direction.x - s * shape.direction.y,
                      s * shape.direction.x + c * shape.direction.y};
    return copy;
}

}  // namespace triangulation_test
