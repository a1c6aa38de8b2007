#pragma once
// The sources of an airport's ground in a conversion state, as the conversion fills them before it builds
// the ground mesh: runway layouts, tarmac polygons (the outlines of tmtriangulation_ground.h with material,
// brightness, surface type and a texture direction along the longest raw edge) and boundary polygons. The
// paved hull that may replace a boundary is not made (the test airports have no boundary).

#include <string>
#include <string_view>
#include <utility>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmfilename.h"
#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_ground_mesh.h"
#include "generation/tmlocal_coordinates.h"
#include "generation/tmsurface_type.h"
#include "tests/generation/tmtriangulation_ground.h"

namespace ground_test {

// The unit vector of the longest edge of the closed ring of raw points (local metres), turned a quarter
// right for the runway-like apron materials; (1, 0) without an edge.
inline vector2_float64 GroundTextureDirection(const tm_airport_pd_tarmac& tarmac,
                                              const vector2_float64& reference) {
    const tmlist<vector2_float64> local = GeodeticListToLocal(tarmac.points, reference);
    vector2_float64 direction = {1, 0};
    double longest = 0;
    for (uint64_t j = 0; j < local.Count(); ++j) {
        const vector2_float64 d = local[(j + 1) % local.Count()] - local[j];
        const double squared = LengthSquared(d);
        if (squared > longest) {
            longest = squared;
            direction = (1 / std::sqrt(squared)) * d;
        }
    }
    const std::string_view m = tarmac.material.View();
    const bool turned = (m.size() >= 16 &&
                         (m.substr(0, 16) == "asphalt_runway__" || m.substr(0, 16) == "concrete_apron__")) ||
                        m == "grass01";
    return turned ? vector2_float64{direction.y, -direction.x} : direction;
}

// Fills the state's reference point, runway layouts, tarmac polygons and boundary polygons from airport
// (radians) about reference (radians).
inline void FillGroundSources(const tm_airport_pd& airport, const vector2_float64& reference,
                              tmairport_pd_convert_state& state) {
    state.reference_point = reference;
    state.runway_layouts = BuildRunwayLayout(reference, airport.runway_pairs, 30.0);
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
        AddTarmacPolygon(state.tarmac_polygons, triangulation_test::GroundTarmacOutline(tarmac, reference),
                         SurfaceTypeFromName(tarmac.material.View()), tarmac.material, tarmac.brightness,
                         {1, 1, 1, 1}, GroundTextureDirection(tarmac, reference), tarmac.level);
    }
    for (const tm_airport_pd_boundary& boundary : airport.boundaries) {
        AppendPointList(state.boundary_polygons,
                        triangulation_test::GroundBoundaryOutline(boundary, reference));
    }
}

// Loads the placement file at path into the state's airport and fills the ground sources about the
// conversion's reference point; false when it does not load.
inline bool LoadGroundState(const std::string& path, tmairport_pd_convert_state& state) {
    if (!LoadAirportPd(state.airport, tmfilename::InitFromString8(path), true)) return false;
    FillGroundSources(state.airport, triangulation_test::GroundReferencePoint(state.airport), state);
    return true;
}

}  // namespace ground_test
