#pragma once
// The detailed airport record (".wad") of a scene, straight from its scenery place: identity, runways,
// helipads and parking positions. The airport export builds the same record from a TAP airport by its
// own route (generation/); this is the route of the scene folder conversion.
//
//   tmworld_airport_detailed detailed = BuildAirportDetailedFromScenery(place);   // place in radians
//
// Units: the place's positions and runway ends in radians; helipad and parking headings in degrees, as
// the place keeps them. The record holds web-mercator units and radians. A pure function; any thread.

#include "airportdata/tmsimulator_scenery_place.h"
#include "worlddb/tmworld_airport_detailed.h"

// The detailed airport of the place: at most four base runways (runways first, then helipads), the
// country lower-cased ("usa" -> "us", "germany" -> "de", "nepal" -> "np", others cut to two characters),
// one runway pair per runway, one helipad per helipad and one parking position per parking position with
// direction (90 - heading) degrees wrapped into [0, 360] in radians; position and tower position from the
// first runway (or helipad) and the place when there is one of either.
tmworld_airport_detailed BuildAirportDetailedFromScenery(const tmsimulator_scenery_place& place);
