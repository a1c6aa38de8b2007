#pragma once
// The sources of an airport's ground in a conversion state, filled by the conversion's own stages as it fills
// them before it builds the ground mesh: reference point and runway layouts, tarmac polygons, boundary
// polygons and, with a boundary, the paved hull that may replace the first one.

#include <string>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmfilename.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_convert_state.h"

namespace ground_test {

// Fills the state's reference point, runway layouts, tarmac polygons and boundary polygons from its airport
// (radians), with the default settings.
inline void FillGroundSources(tmairport_pd_convert_state& state) {
    const tmstring16 name = tmstring16::InitFromString8(state.airport.icao.View());
    PrepareAirport(state, name);
    AddGroundOutlines(state, name, true);
}

// Loads the placement file at path into the state's airport and fills the ground sources; false when it does
// not load.
inline bool LoadGroundState(const std::string& path, tmairport_pd_convert_state& state) {
    if (!LoadAirportPd(state.airport, tmfilename::InitFromString8(path), true)) return false;
    FillGroundSources(state);
    return true;
}

}  // namespace ground_test
