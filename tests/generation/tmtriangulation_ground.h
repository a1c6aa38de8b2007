#pragma once
// The ground outlines of a real airport for the triangulation tests and benchmark: its boundary polygons,
// tarmacs and runways, in local metres, with the ground meshing settings, sorted by level from high to low
// (runways, then tarmacs by level, then the boundary).
//
// The placement file is in degrees of longitude and latitude; the tests project it with a plain
// equirectangular projection about the first runway's first threshold. The converter's own projection
// will replace it, and meshes pinned by checksum will change with it.

#include <algorithm>
#include <cmath>
#include <string>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmfilename.h"
#include "generation/tmtriangulation_shape.h"

namespace triangulation_test {

struct ground_projection {
    double lon0 = 0, lat0 = 0;  // radians
    vector2_float64 ToLocal(const vector2_float64& lonlat) const {
        constexpr double kRadius = 6378137.0;
        return {(lonlat.x - lon0) * std::cos(lat0) * kRadius, (lonlat.y - lat0) * kRadius};
    }
};

// The ground outlines of the placement file at path; false when it does not load.
inline bool LoadGroundShapes(const std::string& path, double tarmac_min_angle,
                             tmlist<tmtriangulation_shape>& shapes) {
    tm_airport_pd airport;
    if (!LoadAirportPd(airport, tmfilename::InitFromString8(path), true)) return false;
    if (airport.runway_pairs.IsEmpty()) return false;
    const vector2_float64 reference = airport.runway_pairs[0].runway_pair[0].threshold;
    const ground_projection projection{reference.x, reference.y};

    shapes = tmlist<tmtriangulation_shape>();
    for (const tm_airport_pd_boundary& boundary : airport.boundaries) {
        tmtriangulation_shape& shape = *shapes.AddDefault();
        shape.level = 0;
        shape.edge_length = 80.0;
        shape.min_angle = 0.1;
        for (const vector2_float64& p : boundary.points) shape.points.Add(projection.ToLocal(p));
    }
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
        tmtriangulation_shape& shape = *shapes.AddDefault();
        shape.level = tarmac.level + 1;
        shape.edge_length = 50.0;
        shape.min_angle = tarmac_min_angle;
        for (const vector2_float64& p : tarmac.points) shape.points.Add(projection.ToLocal(p));
    }
    for (uint64_t i = 0; i < airport.runway_pairs.Count(); ++i) {
        const tm_airport_pd_rwy_pair& pair = airport.runway_pairs[i];
        const vector2_float64 t0 = projection.ToLocal(pair.runway_pair[0].threshold);
        const vector2_float64 t1 = projection.ToLocal(pair.runway_pair[1].threshold);
        const double length = Length(t1 - t0);
        const vector2_float64 direction = (t1 - t0) * (1.0 / length);
        const vector2_float64 normal{-direction.y, direction.x};  // to the left
        const vector2_float64 half = normal * (pair.width / 2);
        tmtriangulation_shape& shape = *shapes.AddDefault();
        shape.level = 1000 + static_cast<int32_t>(i);
        shape.edge_length = pair.width + 0.1;
        shape.min_angle = 0;
        shape.grid_origin = t0 + half;
        shape.direction = direction;
        shape.points.Add(t0 - half);
        shape.points.Add(t1 - half);
        shape.points.Add(t1 + half);
        shape.points.Add(t0 + half);
    }
    std::stable_sort(
        shapes.begin(), shapes.end(),
        [](const tmtriangulation_shape& a, const tmtriangulation_shape& b) { return a.level > b.level; });
    return true;
}

// The outline moved by offset and turned by angle (radians) about its first point.
inline tmtriangulation_shape MovedCopy(const tmtriangulation_shape& shape, const vector2_float64& offset,
                                       double angle) {
    tmtriangulation_shape copy = shape;
    const vector2_float64 pivot = shape.points[0];
    const double c = std::cos(angle), s = std::sin(angle);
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
