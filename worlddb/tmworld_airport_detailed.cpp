/*
 * Registers the detailed airport types with reflection, so the file reader and writer reach their
 * members by name. It also implements the InitWith builders and the seed of a detailed record from
 * a base entry. Only members listed in a record block are stored. The derived runway values,
 * tower_ecef, temperature and pressure are not listed, so files neither hold nor supply them. The
 * areas list is registered under the stored name "__Areas".
 */
#include "worlddb/tmworld_airport_detailed.h"

#include "foundation/tmgeodesy.h"
#include "reflection/tmrecord_desc.h"

// derived_heading, derived_length and threshold_distance are not listed, so a loaded end holds 0
// in them until they are computed.
TM_RECORD_BEGIN(tmworld_airport_detailed_rwy)
    TM_MEMBER(endpoint)
    TM_MEMBER(threshold)
    TM_MEMBER(identifier)
    TM_MEMBER(appltsys)
    TM_MEMBER(elevation)
    TM_MEMBER(approach)
    TM_MEMBER(takeoff)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_rwy_pair)
    TM_MEMBER(runway_pair)
    TM_MEMBER(width)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_helipad)
    TM_MEMBER(name)
    TM_MEMBER(type_name)
    TM_MEMBER(position)
    TM_MEMBER(radius)
    TM_MEMBER(direction)
    TM_MEMBER(height)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_parking_position)
    TM_MEMBER(position)
    TM_MEMBER(direction)
    TM_MEMBER(size)
    TM_MEMBER(name)
    TM_MEMBER(tags)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_glider_winch)
    TM_MEMBER(name)
    TM_MEMBER(position)
    TM_MEMBER(winch)
    TM_MEMBER(spacing)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_glider_aerotow)
    TM_MEMBER(name)
    TM_MEMBER(position)
    TM_MEMBER(direction)
    TM_MEMBER(waypoints)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_area)
    TM_MEMBER(Identifier)
    TM_MEMBER(Tags)
    TM_MEMBER(ReferencePoint)
    TM_MEMBER(Points)
    TM_MEMBER(Indices)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed)
    TM_MEMBER(uid)
    TM_MEMBER(icao)
    TM_MEMBER(iata)
    TM_MEMBER(name)
    TM_MEMBER(country)
    TM_MEMBER(elevation)
    TM_MEMBER(tags)
    TM_MEMBER(priority)
    TM_MEMBER(connections)
    TM_MEMBER(time_zone)
    TM_MEMBER(position)
    TM_MEMBER(tower_position)
    TM_MEMBER(runway_pairs)
    TM_MEMBER(helipads)
    TM_MEMBER(glider_winches)
    TM_MEMBER(glider_aerotows)
    TM_MEMBER(parking_positions)
    TM_MEMBER_NAMED("__Areas", areas)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_holdline)
    TM_MEMBER(name)
    TM_MEMBER(line)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_detailed_taxiway)
    TM_MEMBER(lines)
    TM_MEMBER(splines_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airports)
    TM_MEMBER(airports)
TM_RECORD_END()

tmworld_airport_detailed_helipad tmworld_airport_detailed_helipad::InitWith(const tmstring16& name,
                                                                            const tmstring8& type_name,
                                                                            const vector2_float64& position,
                                                                            float64 radius, float64 direction,
                                                                            float64 height) {
    // Starts from the member defaults; name and type_name come first in the call but are assigned
    // last.
    tmworld_airport_detailed_helipad helipad;
    helipad.position = position;
    helipad.radius = radius;
    helipad.direction = direction;
    helipad.height = height;
    helipad.name = name;
    helipad.type_name = type_name;
    return helipad;
}

tmworld_airport_detailed_parking_position tmworld_airport_detailed_parking_position::InitWith(
    const vector2_float64& position, float64 direction, float64 size, const tmstring16& name,
    const tmstring8& tags) {
    tmworld_airport_detailed_parking_position parking;
    parking.position = position;
    parking.direction = direction;
    // The caller's size replaces the default of 40, which applies only when a file leaves the
    // member out.
    parking.size = size;
    parking.name = name;
    parking.tags = tags;
    return parking;
}

tmworld_airport_detailed_glider_winch tmworld_airport_detailed_glider_winch::InitWith(
    const tmstring16& name, const vector2_float64& position, const vector2_float64& winch, float64 spacing) {
    // All four members come from the caller; nothing is derived.
    tmworld_airport_detailed_glider_winch launch;
    launch.name = name;
    launch.position = position;
    launch.winch = winch;
    launch.spacing = spacing;
    return launch;
}

tmworld_airport_detailed_glider_aerotow tmworld_airport_detailed_glider_aerotow::InitWith(
    const tmstring16& name, const vector2_float64& position, float64 direction,
    const tmlist<vector2_float64>& waypoints) {
    tmworld_airport_detailed_glider_aerotow aerotow;
    aerotow.name = name;
    aerotow.position = position;
    aerotow.direction = direction;
    aerotow.waypoints = waypoints;
    return aerotow;
}

tmworld_airport_detailed tmworld_airport_detailed::InitFromBase(const tmworld_airport_base& base) {
    // The lists, tower_position and tower_ecef keep their empty or zero defaults; only identity
    // and position are filled.
    tmworld_airport_detailed record;
    record.uid = base.uid;
    // The fixed texts have the same types in both records, so they are assigned whole, length
    // bytes included.
    record.icao = base.icao;
    record.iata = base.iata;
    record.name = base.name;
    record.country = base.country;
    record.elevation = base.elevation;
    record.tags = base.tags;
    record.priority = base.priority;
    record.connections = base.connections;
    record.time_zone = base.time_zone;
    // A base entry holds no separate position; the reference point is recovered from the two
    // 24-bit coordinates packed in uid, so it is exact only to 1/256 web-mercator unit.
    record.position = DecodePackedCoordinate(base.uid);
    return record;
}

vector3_float64 tmworld_airport_detailed::GetReferencePointEcef() const {
    // Uses position and elevation as they are at call time; for a record from InitFromBase, that
    // is the uid's packed position at the base elevation, widened to float64.
    return WebMercatorToEcef(position, static_cast<float64>(elevation));
}
