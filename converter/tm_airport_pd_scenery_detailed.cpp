/*
 * Returns a default-built detailed airport, whatever scenery place it is given.
 */
#include "converter/tm_airport_pd_scenery_detailed.h"

tmworld_airport_detailed BuildAirportDetailedFromScenery(const tmsimulator_scenery_place& place) {
    (void)place;
    return {};
}
