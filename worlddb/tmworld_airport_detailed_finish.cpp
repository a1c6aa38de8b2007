#include "worlddb/tmworld_airport_detailed_finish.h"

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kDetailedFinishChannel = "tmworld_airport_detailed";

constexpr double kTowerMissingSquared = 1.0;   // squared metres from the earth's centre
constexpr double kTowerRangeSquared = 1e8;     // (10 km)^2 from the reference point
constexpr double kTowerBesideRunway = 50.0;    // metres right of the centre line
constexpr double kTowerAboveRunway = 10.0;     // metres above the ellipsoid at the midpoint
constexpr double kTowerAboveReference = 30.0;  // metres above the reference point
constexpr double kNoDirection = 0x1p-52;       // lengths up to this have no direction

// True when the tower is missing or implausible. Written so that a non-finite tower (from a file holding
// NaN or infinity) is replaced as well instead of staying NaN.
bool TowerNeedsPlacing(const vector3_float64& tower, const vector3_float64& reference) {
    return !(LengthSquared(tower) >= kTowerMissingSquared) ||
           !(LengthSquared(tower - reference) <= kTowerRangeSquared);
}

// Unit vector along v, or (0, 0, 1) when v is too short to have a direction.
vector3_float64 DirectionOr(const vector3_float64& v) {
    const double length = Length(v);
    return length > kNoDirection ? v * (1.0 / length) : vector3_float64{0, 0, 1};
}

// Heading of the direction d at a point with the local frame, radians in (-pi, pi] counterclockwise from
// east; false when d has no horizontal part (coincident thresholds), the heading is then 0.
bool HeadingIn(const tmecef_frame& frame, const vector3_float64& d, double& heading) {
    const vector3_float64 horizontal = d - frame.normal * Dot(d, frame.normal);
    const double east = Dot(frame.east, horizontal);
    const double north = Dot(frame.north, horizontal);
    heading = 0;
    if (!(east * east + north * north > 0)) return false;
    heading = PolarAngle(east, north);
    if (heading > kTmPi) heading -= kTmTwoPi;
    return true;
}

// The derived values of one runway pair; places the tower beside it when the tower needs placing.
void FinishRunwayPair(tmworld_airport_detailed& record, tmworld_airport_detailed_rwy_pair& pair,
                      const vector3_float64& reference) {
    tmworld_airport_detailed_rwy& end0 = pair.runway_pair[0];
    tmworld_airport_detailed_rwy& end1 = pair.runway_pair[1];
    const vector3_float64 t0 = WebMercatorToEcef(end0.threshold, 0.0);
    const vector3_float64 t1 = WebMercatorToEcef(end1.threshold, 0.0);
    const double length = Length(t0 - t1);
    end0.derived_length = length;
    end1.derived_length = length;
    end0.threshold_distance = Length(t0 - WebMercatorToEcef(end0.endpoint, 0.0));
    end1.threshold_distance = Length(t1 - WebMercatorToEcef(end1.endpoint, 0.0));

    const vector3_float64 midpoint = (t0 + t1) * 0.5;
    const tmecef_frame frame = EcefLocalFrame(midpoint);
    const vector3_float64 d = t1 - t0;
    double heading = 0;
    const bool has_direction = HeadingIn(frame, d, heading);
    if (!has_direction) {
        tmsyslog::Warning(kDetailedFinishChannel,
                          "airport '%s': runway '%s'/'%s' has coincident thresholds, headings set to 0\n",
                          record.icao.View(), end0.identifier, end1.identifier);
    }
    end0.derived_heading = heading;
    end1.derived_heading = !has_direction ? 0.0 : heading > 0 ? heading - kTmPi : heading + kTmPi;

    if (!TowerNeedsPlacing(record.tower_ecef, reference)) return;
    // d x n points to the right of d.
    const vector3_float64 side = DirectionOr(Cross(DirectionOr(d), frame.normal));
    record.tower_ecef = midpoint + side * kTowerBesideRunway + frame.normal * kTowerAboveRunway;
    record.tower_position = EcefToWebMercator(record.tower_ecef);
}

}  // namespace

void FinishAirportDetailed(tmworld_airport_detailed& record) {
    record.tower_ecef = WebMercatorToEcef(record.tower_position, 0.0);
    const vector3_float64 reference = record.GetReferencePointEcef();
    for (tmworld_airport_detailed_rwy_pair& pair : record.runway_pairs)
        FinishRunwayPair(record, pair, reference);
    if (!TowerNeedsPlacing(record.tower_ecef, reference)) return;
    record.tower_ecef = reference + EcefNormal(reference) * kTowerAboveReference;
    record.tower_position = EcefToWebMercator(record.tower_ecef);
}
