/*
 * Turns a converted airport placement into a scenery place in radians, with a flat coordinate
 * system. BuildSceneryPlace copies identity, elevation and tower, and adds a cultivation file when
 * a scene name is given. It then appends runways through SceneryRunwayOf, helipads and parking
 * positions through AddHelipad and AddParkingPosition, and one animated object per placement
 * entry. Headings are stored in degrees.
 */
#include "converter/tmairport_pd_scenery_place.h"

#include "foundation/tmgeodesy.h"

namespace {

// Distance between the two thresholds' earth-centred points at or below which they count as one
// point and no direction can be formed from them.
constexpr double kCoincident = 2.220446049250313e-16;

// Longitude and latitude of an earth-centred point, the longitude in (-pi, pi].
vector2_float64 LonLatOf(const vector3_float64& point) {
    vector2_float64 lon_lat = EcefToLonLat(point);
    // A longitude above pi is moved down by one turn, e.g. 3.5 becomes about -2.783.
    if (lon_lat.x > kTmPi) lon_lat.x -= kTmTwoPi;
    return lon_lat;
}

// The threshold comes from the placement end as given; only the endpoint is computed by the
// caller.
tmsimulator_runway_end RunwayEnd(const tm_airport_pd_rwy& end, const vector2_float64& endpoint) {
    tmsimulator_runway_end out;
    out.name = end.identifier;
    out.endpoint = endpoint;
    out.threshold = end.threshold;
    out.appltsys = end.appltsys;
    out.papi = end.papi;
    out.reil = end.reil;
    return out;
}

}  // namespace

// The object is appended by value, so later changes to the caller's object do not reach the place.
void AddSceneryObject(tmsimulator_scenery_place& place, const tmsimulator_scenery_object& object) {
    place.objects.Add(object);
}

tmsimulator_helipad& AddHelipad(tmlist<tmsimulator_helipad>& helipads, const tmstring8& name,
                                const tmstring8& type_name, const vector2_float64& position, float64 radius,
                                float64 heading, float64 height) {
    // The new element is filled in place; the name is widened from 8 to 16 bits, and the other
    // values are stored unchanged.
    tmsimulator_helipad& helipad = *helipads.AddDefault();
    helipad.name = tmstring16::InitFromString8(name.View());
    helipad.type_name = type_name;
    helipad.position = position;
    helipad.radius = radius;
    helipad.heading = heading;
    helipad.height = height;
    return helipad;
}

tmsimulator_parking_position& AddParkingPosition(tmlist<tmsimulator_parking_position>& positions,
                                                 const vector2_float64& position, float64 heading,
                                                 float64 size, const tmstring8& name, const tmstring8& tags) {
    tmsimulator_parking_position& parking = *positions.AddDefault();
    parking.position = position;
    parking.heading = heading;
    parking.size = size;
    parking.name = tmstring16::InitFromString8(name.View());
    parking.tags = tags;
    return parking;
}

tmsimulator_runway SceneryRunwayOf(const tm_airport_pd_rwy_pair& pair) {
    const tm_airport_pd_rwy& first = pair.runway_pair[0];
    const tm_airport_pd_rwy& second = pair.runway_pair[1];
    const vector3_float64 p1 = LonLatToEcef(first.threshold);
    const vector3_float64 p2 = LonLatToEcef(second.threshold);
    // The thresholds are placed on the earth-centred frame so the runway axis is a straight chord
    // between them.
    const double distance = Length(p2 - p1);
    const vector3_float64 direction =
        distance <= kCoincident ? vector3_float64{0, 0, 1} : (p2 - p1) * (1 / distance);
    // Each end moves outward, the first against the direction and the second along it. Example:
    // thresholds 3000 m apart with first.xtension 60 give endpoint1 60 m before threshold1 on the
    // line away from threshold2.
    const vector2_float64 endpoint1 = LonLatOf(p1 - direction * first.xtension);
    const vector2_float64 endpoint2 = LonLatOf(p2 + direction * second.xtension);
    return tmsimulator_runway::InitWith(RunwayEnd(first, endpoint1), RunwayEnd(second, endpoint2),
                                        pair.width);
}

tmsimulator_scenery_place BuildSceneryPlace(const tmairport_pd_convert_state& state,
                                            const tmstring16& scene_name, bool auto_height_on_ground,
                                            bool use_height_offset) {
    const tm_airport_pd& airport = state.airport;
    tmsimulator_scenery_place place =
        tmsimulator_scenery_place::InitWithCoordinateSystem(tmcoordinate_system::flat);
    place.SetNames(airport.name_short, airport.name);
    place.position = state.reference_point;
    place.icao = tmstring8::FromView(airport.icao.View());
    place.country = tmstring8::FromView(airport.country.View());
    place.height = airport.elevation;
    place.tower_position = airport.tower_position;
    // The file names the cultivation as the bundle does: in the stored form of names (the UTF-8 bytes of a
    // name beyond Latin-1), a unit per byte, which the 8-bit file form keeps.
    if (!scene_name.IsEmpty()) {
        const tmstring8 stored = tmstring8::InitStoredName(scene_name.View());
        place.AddCultivationFile(tmstring16::InitFromString8(stored.View()), {}, auto_height_on_ground,
                                 use_height_offset);
    }

    // Runways follow the placement's pair order.
    for (const tm_airport_pd_rwy_pair& pair : airport.runway_pairs) place.runways.Add(SceneryRunwayOf(pair));
    for (const tm_airport_pd_helipad& h : airport.helipads) {
        // Directions are radians in the placement and degrees in the place, e.g. pi/2 becomes 90.
        AddHelipad(place.helipads, h.name, h.type_name, h.position, h.radius,
                   h.direction * kTmDegreesPerRadian, h.height);
    }
    for (const tm_airport_pd_parking_position& p : airport.parking_positions) {
        // The parking radius is stored as the size and the parking type as the tags.
        AddParkingPosition(place.parking_positions, p.position, p.direction * kTmDegreesPerRadian, p.radius,
                           p.name, p.type);
    }
    for (const tm_airport_pd_animated_object& o : airport.animated_objects) {
        tmsimulator_scenery_object_animated& animated = *place.objects_animated.AddDefault();
        animated.geometry = o.geometry;
        animated.animation = o.animation;
        animated.position = o.position;
        animated.rot_in_degree = o.rotation_in_degree;
        animated.duration = o.duration;
        animated.time_scale = o.time_scale;
        // Any non-zero override counts as autoheight, and zero counts as none.
        animated.autoheight = o.autoheight_override != 0;
    }
    return place;
}
