/*
 * Converts a placement record (radians) into the detailed airport record: base fields, tower,
 * runway pairs, helipads, glider winches, aerotows and parking positions. Lon/lat positions become
 * web-mercator units, and placement angles become compass angles through CompassFromTapAngle. The
 * lists are filled in input order first. The final block then reads them to force the tower and
 * choose the reference position, so it must stay after the loops.
 */
#include "generation/tmairport_pd_detailed.h"

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "worlddb/tmworld_airport_base_build.h"

namespace {

// A tower position (radians) whose squared length is above this is set.
constexpr double kTowerSetSquared = 0.001;
// A tower whose earth-centred position is nearer the centre than this (squared metres) was not set.
constexpr double kTowerEcefUnsetSquared = 0.1;
// Thresholds nearer than this (metres) give a runway no direction.
constexpr double kRunwayMinLength = 2.220446049250313e-16;

void SetTower(tmworld_airport_detailed& record, const vector2_float64& tower) {
    record.tower_position = LonLatToWebMercator(tower);
    record.tower_ecef = WebMercatorToEcef(record.tower_position, 0);
}

}  // namespace

double CompassFromTapAngle(double angle) {
    // Example: angle pi gives d = -90; trunc((360 + 90) / 360) = 1, so d becomes 270, i.e. west.
    // An angle of pi/2 gives d = 0, north.
    double d = 90 - angle * kTmDegreesPerRadian;
    if (d < 0) {
        d += 360 * std::trunc((360 - d) / 360);
    } else if (d > 360) {
        d -= 360 * std::trunc(d / 360);
    }
    return d * kTmRadiansPerDegree;
}

tmworld_airport_detailed_helipad& AppendHelipad(tmlist<tmworld_airport_detailed_helipad>& helipads,
                                                const tmworld_airport_detailed_helipad& helipad) {
    return helipads.Add(helipad);
}

tmworld_airport_detailed BuildAirportDetailed(const tm_airport_pd& airport) {
    tmworld_airport_detailed record =
        tmworld_airport_detailed::InitFromBase(MakeBaseEntryFromPlacement(airport));

    const vector2_float64& tower = airport.tower_position;
    // A tower at (0, 0) has squared length 0, at most 0.001, so it stays unset here.
    if (tower.x * tower.x + tower.y * tower.y > kTowerSetSquared) SetTower(record, tower);

    for (const tm_airport_pd_rwy_pair& pair : airport.runway_pairs) {
        const tm_airport_pd_rwy& end0 = pair.runway_pair[0];
        const tm_airport_pd_rwy& end1 = pair.runway_pair[1];
        const vector3_float64 p0 = LonLatToEcef(end0.threshold);
        const vector3_float64 p1 = LonLatToEcef(end1.threshold);
        const vector3_float64 d = p1 - p0;
        const double length = Length(d);
        // u points from end 0's threshold to end 1's. When the thresholds coincide, (0, 0, 1)
        // avoids dividing by zero, so the extensions are applied along the z axis.
        const vector3_float64 u = length > kRunwayMinLength ? d * (1 / length) : vector3_float64{0, 0, 1};
        // Each paved end moves outward beyond its own threshold. Example: thresholds 2000 m apart
        // with extensions of 100 m each give paved ends 2200 m apart.
        const vector3_float64 paved[2] = {p0 - u * end0.xtension, p1 + u * end1.xtension};
        // Members not assigned below keep the defaults of the added element.
        tmworld_airport_detailed_rwy_pair& detailed = *record.runway_pairs.AddDefault();
        for (int i = 0; i < 2; ++i) {
            const tm_airport_pd_rwy& end = pair.runway_pair[i];
            tmworld_airport_detailed_rwy& out = detailed.runway_pair[i];
            // endpoint is the extended paved end; threshold is the unextended threshold.
            out.endpoint = EcefToWebMercator(paved[i]);
            out.threshold = LonLatToWebMercator(end.threshold);
            out.identifier = end.identifier;
            out.appltsys = end.appltsys;
            out.elevation = end.elevation;
        }
        detailed.width = pair.width;
    }

    for (const tm_airport_pd_helipad& helipad : airport.helipads) {
        AppendHelipad(record.helipads,
                      tmworld_airport_detailed_helipad::InitWith(
                          tmstring16::InitFromString8(helipad.name.View()), helipad.type_name,
                          LonLatToWebMercator(helipad.position), helipad.radius,
                          CompassFromTapAngle(helipad.direction), helipad.height));
    }
    for (const tm_airport_pd_glider_winch& winch : airport.glider_winches) {
        record.glider_winches.Add(tmworld_airport_detailed_glider_winch::InitWith(
            tmstring16::InitFromString8(winch.name.View()), LonLatToWebMercator(winch.position),
            LonLatToWebMercator(winch.winch), winch.spacing));
    }
    for (const tm_airport_pd_glider_aerotow& aerotow : airport.glider_aerotows) {
        tmlist<vector2_float64> waypoints;
        waypoints.Reserve(aerotow.waypoints.Count());
        // Waypoints keep their order, converted one by one.
        for (const vector2_float64& p : aerotow.waypoints) waypoints.Add(LonLatToWebMercator(p));
        record.glider_aerotows.Add(tmworld_airport_detailed_glider_aerotow::InitWith(
            tmstring16::InitFromString8(aerotow.name.View()), LonLatToWebMercator(aerotow.position),
            CompassFromTapAngle(aerotow.direction), waypoints));
    }
    for (const tm_airport_pd_parking_position& parking : airport.parking_positions) {
        record.parking_positions.Add(tmworld_airport_detailed_parking_position::InitWith(
            LonLatToWebMercator(parking.position), CompassFromTapAngle(parking.direction), parking.radius,
            tmstring16::InitFromString8(parking.name.View()), parking.type));
    }

    if (!record.runway_pairs.IsEmpty() || !record.helipads.IsEmpty()) {
        // A point on the earth's surface lies far from the centre, so a near-zero tower_ecef means
        // SetTower never ran. It runs now even for a tower position at or near (0, 0).
        if (LengthSquared(record.tower_ecef) < kTowerEcefUnsetSquared)
            SetTower(record, airport.tower_position);
        if (!record.runway_pairs.IsEmpty()) {
            const tmworld_airport_detailed_rwy_pair& first = record.runway_pairs[0];
            record.position = Midpoint(first.runway_pair[0].endpoint, first.runway_pair[1].endpoint);
        }
        // When both exist, the first helipad's position replaces the runway midpoint.
        if (!record.helipads.IsEmpty()) record.position = record.helipads[0].position;
    }
    return record;
}
