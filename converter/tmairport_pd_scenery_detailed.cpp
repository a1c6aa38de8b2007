/*
 * Builds the detailed airport record of a scenery place, starting from the base entry that
 * MakeBaseEntryFromScenery gives. Each runway then adds one pair of ends, and each helipad and
 * parking position adds one record. Every lon/lat position goes through LonLatToWebMercator, and
 * compass headings go through DirectionOfHeading.
 */
#include "converter/tmairport_pd_scenery_detailed.h"

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "worlddb/tmworld_airport_base_build.h"

namespace {

// A compass heading in degrees as a detailed record's direction: 90 - heading, wrapped into [0, 360]
// degrees by whole turns, in radians.
float64 DirectionOfHeading(float64 heading_degrees) {
    // Example: heading 135 gives 90 - 135 = -45, which wraps to 315 degrees, about 5.498 radians.
    return WrapToRange(90.0 - heading_degrees, 0.0, 360.0) * kTmRadiansPerDegree;
}

// The ends of one runway differ only in endpoint, threshold, name and approach light system; the
// caller passes the place's height as the elevation of both.
tmworld_airport_detailed_rwy EndOf(const vector2_float64& endpoint, const vector2_float64& threshold,
                                   const tmstring8& name, const tmstring8& appltsys, float64 elevation) {
    tmworld_airport_detailed_rwy end;
    end.endpoint = LonLatToWebMercator(endpoint);
    end.threshold = LonLatToWebMercator(threshold);
    end.identifier = name;
    end.appltsys = appltsys;
    end.elevation = elevation;
    return end;
}

}  // namespace

tmworld_airport_detailed BuildAirportDetailedFromScenery(const tmsimulator_scenery_place& place) {
    tmworld_airport_detailed detailed =
        tmworld_airport_detailed::InitFromBase(MakeBaseEntryFromScenery(place));

    for (const tmsimulator_runway& runway : place.runways) {
        // The new pair is filled in place through the reference, which is used only before the
        // next element is added.
        tmworld_airport_detailed_rwy_pair& pair = *detailed.runway_pairs.AddDefault();
        pair.runway_pair[0] =
            EndOf(runway.endpoint1, runway.threshold1, runway.name1, runway.appltsys1, place.height);
        pair.runway_pair[1] =
            EndOf(runway.endpoint2, runway.threshold2, runway.name2, runway.appltsys2, place.height);
        pair.width = runway.width;
    }
    for (const tmsimulator_helipad& helipad : place.helipads) {
        detailed.helipads.Add(tmworld_airport_detailed_helipad::InitWith(
            helipad.name, helipad.type_name, LonLatToWebMercator(helipad.position), helipad.radius,
            DirectionOfHeading(helipad.heading), helipad.height));
    }
    for (const tmsimulator_parking_position& parking : place.parking_positions) {
        detailed.parking_positions.Add(tmworld_airport_detailed_parking_position::InitWith(
            LonLatToWebMercator(parking.position), DirectionOfHeading(parking.heading), parking.size,
            parking.name, parking.tags));
    }

    // Without runways or helipads, position and tower position keep what InitFromBase set. The
    // ternary may read helipads[0] when there is no runway, because one pair is added per runway
    // and one helipad per helipad, so the counts match the place's own.
    if (detailed.runway_pairs.count > 0 || detailed.helipads.count > 0) {
        detailed.tower_position = LonLatToWebMercator(place.tower_position);
        detailed.position = place.runways.count > 0 ? LonLatToWebMercator(place.runways[0].endpoint1)
                                                    : LonLatToWebMercator(place.helipads[0].position);
    }
    return detailed;
}
