#pragma once
// The detailed airport record of a converted airport (the airport's ".wad"): identity, reference point,
// tower, runways with their paved ends, helipads, glider winches and aerotows and parking positions,
// derived from the placement record. Positions become web-mercator units (LonLatToWebMercator), headings
// compass angles.
//
//   scene.detailed = BuildAirportDetailed(state.airport);
//
// Input: a placement record converted to radians (positions longitude/latitude, angles counterclockwise
// from east). Output units as tmworld_airport_detailed.h gives them. The derived runway values are not set
// here; loading a ".wad" file computes them. Pure functions; any thread.

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "worlddb/tmworld_airport_detailed.h"

// The compass angle (radians clockwise from north, in [0, 2 pi]) of a placement angle (radians
// counterclockwise from east): 90 - a degrees, brought into [0, 360] by whole turns, as radians.
double CompassFromTapAngle(double angle);

// Appends a copy of helipad (name, type name, position, radius, direction, height) and returns it.
tmworld_airport_detailed_helipad& AppendHelipad(tmlist<tmworld_airport_detailed_helipad>& helipads,
                                                const tmworld_airport_detailed_helipad& helipad);

// The detailed record of the airport: the base fields (uid 0, codes, name cut to 32 characters, country,
// elevation), the tower when its position is set (squared length above 0.001 radians squared), every runway
// pair with its ends (thresholds, and the paved ends moved out by the extensions along the runway through
// the earth), helipads, glider winches and aerotows and parking positions in order. With runway pairs or
// helipads the tower is always set, and the reference point is the midpoint of the first runway's paved
// ends, or else (and over it) the first helipad.
tmworld_airport_detailed BuildAirportDetailed(const tm_airport_pd& airport);
