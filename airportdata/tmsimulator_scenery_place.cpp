#include "airportdata/tmsimulator_scenery_place.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsyslog.h"
#include "reflection/tmrecord_desc.h"

// --- Registrations, members in file order ---

TM_RECORD_BEGIN(tmsimulator_scenery_place)
    TM_MEMBER(sname)
    TM_MEMBER(lname)
    TM_MEMBER(icao)
    TM_MEMBER(country)
    TM_MEMBER(coordinate_system)
    TM_MEMBER(position)
    TM_MEMBER(height)
    TM_MEMBER(tower_position)
    TM_MEMBER(autoheight)
    TM_MEMBER(autoheight_method)
    TM_MEMBER(geometry)
    TM_MEMBER(objects)
    TM_MEMBER(objects_animated)
    TM_MEMBER(runways)
    TM_MEMBER(helipads)
    TM_MEMBER(start_positions)
    TM_MEMBER(parking_positions)
    TM_MEMBER(cultivation_files)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_runway)
    TM_MEMBER(endpoint1)
    TM_MEMBER(endpoint2)
    TM_MEMBER(threshold1)
    TM_MEMBER(threshold2)
    TM_MEMBER(width)
    TM_MEMBER(name1)
    TM_MEMBER(name2)
    TM_MEMBER(appltsys1)
    TM_MEMBER(appltsys2)
    TM_MEMBER(papi1)
    TM_MEMBER(papi2)
    TM_MEMBER(papi1_has_custom_position)
    TM_MEMBER(papi2_has_custom_position)
    TM_MEMBER(papi1_custom_position)
    TM_MEMBER(papi2_custom_position)
    TM_MEMBER(papi1_glide_slope)
    TM_MEMBER(papi2_glide_slope)
    TM_MEMBER(papi1_spacing)
    TM_MEMBER(papi2_spacing)
    TM_MEMBER(reil1)
    TM_MEMBER(reil2)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_helipad)
    TM_MEMBER(name)
    TM_MEMBER(type_name)
    TM_MEMBER(position)
    TM_MEMBER(radius)
    TM_MEMBER(heading)
    TM_MEMBER(height)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_parking_position)
    TM_MEMBER(position)
    TM_MEMBER(heading)
    TM_MEMBER(size)
    TM_MEMBER(name)
    TM_MEMBER(tags)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_startposition)
    TM_MEMBER(runway)
    TM_MEMBER(aircraft)
    TM_MEMBER(heading)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_scenery_object)
    TM_MEMBER(type)
    TM_MEMBER(tag)
    TM_MEMBER(geometry)
    TM_MEMBER(position)
    TM_MEMBER(coordinate_system)
    TM_MEMBER(autoheight_override)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_scenery_object_animated)
    TM_MEMBER(geometry)
    TM_MEMBER(animation)
    TM_MEMBER(position)
    TM_MEMBER(rot_in_degree)
    TM_MEMBER(duration)
    TM_MEMBER(time_scale)
    TM_MEMBER(autoheight)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_scenery_cultivation)
    TM_MEMBER(filename)
    TM_MEMBER(building_textures_folder)
    TM_MEMBER(auto_height)
    TM_MEMBER(use_height_offset)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_scenery_place_simple)
    TM_MEMBER(name)
    TM_MEMBER(coordinate_system)
    TM_MEMBER(autoheight)
    TM_MEMBER(geometry)
    TM_MEMBER(cultivation)
    TM_MEMBER(objects)
    TM_MEMBER(objects_animated)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsimulator_view_position)
    TM_MEMBER(position)
    TM_MEMBER(height)
    TM_MEMBER(name)
TM_RECORD_END()

namespace {

constexpr tmhashname kPlaceChannel = "tmsimulator_place";
constexpr tmhashname kNoDirection = "runway '%s/%s': the thresholds give no direction, 0 used\n";

// Direction at threshold 1 towards threshold 2 (radians in, radians out, in (-pi, pi]): the chord between
// the two points on the ellipsoid, projected into the horizontal plane at threshold 1. False when that
// projection has no length.
bool DirectionAtThreshold1(const tmsimulator_runway& runway, float64& angle) {
    const vector3_float64 p1 = LonLatToEcef(runway.threshold1);
    const vector3_float64 d = LonLatToEcef(runway.threshold2) - p1;
    const tmecef_frame frame = EcefLocalFrame(p1);
    const vector3_float64 horizontal = d - frame.normal * Dot(d, frame.normal);
    const float64 e = Dot(horizontal, frame.east);
    const float64 n = Dot(horizontal, frame.north);
    const float64 length = std::sqrt(e * e + n * n);
    // Also false for non-finite thresholds, whose length is NaN or infinite.
    if (!(length > 0) || !std::isfinite(length)) return false;
    const float64 a = PolarAngle(e / length, n / length);
    angle = a > kTmPi ? a - kTmTwoPi : a;
    return true;
}

// Callers write the direction into placement files; an undefined one must not turn into NaN there.
void WarnNoDirection(const tmsimulator_runway& runway) {
    tmsyslog::Warning(kPlaceChannel, kNoDirection, runway.name1, runway.name2);
}

// The direction at threshold 1 towards threshold 2, or with reverse set back from it, in (-pi, pi]; 0 when
// there is none, with the warning for the forward direction only: a runway is named once, not once per end.
float64 Direction(const tmsimulator_runway& runway, bool reverse) {
    float64 angle = 0;
    if (!DirectionAtThreshold1(runway, angle)) {
        if (!reverse) WarnNoDirection(runway);
        return 0;
    }
    if (!reverse) return angle;
    // Turning by pi keeps the result in (-pi, pi]: 0 becomes pi, pi becomes 0.
    return angle > 0 ? angle - kTmPi : angle + kTmPi;
}

// The members that hold longitudes and latitudes, by record; a static object's position depends on its
// coordinate system.
struct lonlat_members {
    const tmtype_desc* (*type)();
    std::array<std::string_view, 6> members;
};

constexpr lonlat_members kLonLatMembers[] = {
    {&tmsimulator_scenery_place::GetTypeDesc, {"position", "tower_position"}},
    {&tmsimulator_scenery_object_animated::GetTypeDesc, {"position"}},
    {&tmsimulator_runway::GetTypeDesc,
     {"endpoint1", "endpoint2", "threshold1", "threshold2", "papi1_custom_position",
      "papi2_custom_position"}},
    {&tmsimulator_helipad::GetTypeDesc, {"position"}},
    {&tmsimulator_startposition::GetTypeDesc, {"aircraft"}},
    {&tmsimulator_parking_position::GetTypeDesc, {"position"}},
};

}  // namespace

// --- Runway ---

tmsimulator_runway tmsimulator_runway::InitWith(const tmsimulator_runway_end& end1,
                                                const tmsimulator_runway_end& end2, float64 width) {
    tmsimulator_runway runway;
    runway.name1 = end1.name;
    runway.endpoint1 = end1.endpoint;
    runway.threshold1 = end1.threshold;
    runway.appltsys1 = end1.appltsys;
    runway.papi1 = end1.papi;
    runway.reil1 = end1.reil;
    runway.name2 = end2.name;
    runway.endpoint2 = end2.endpoint;
    runway.threshold2 = end2.threshold;
    runway.appltsys2 = end2.appltsys;
    runway.papi2 = end2.papi;
    runway.reil2 = end2.reil;
    runway.width = width;
    return runway;
}

float64 tmsimulator_runway::GetDirection1() const {
    return Direction(*this, false);
}

float64 tmsimulator_runway::GetDirection2() const {
    return Direction(*this, true);
}

// --- Place ---

tmsimulator_scenery_place tmsimulator_scenery_place::InitWithCoordinateSystem(tmcoordinate_system code) {
    tmsimulator_scenery_place place;
    place.coordinate_system.AssignName(CoordinateSystemName(code));
    return place;
}

void tmsimulator_scenery_place::SetNames(const tmstring16& short_name, const tmstring16& long_name) {
    sname = short_name;
    lname = long_name;
}

void tmsimulator_scenery_place::SetGeometry(const tmstring8& geometry_name) {
    geometry = geometry_name;
}

void tmsimulator_scenery_place::SetAutoheight(bool value) {
    autoheight = value;
}

void tmsimulator_scenery_place::AddCultivationFile(const tmstring16& filename,
                                                   const tmstring16& building_textures_folder,
                                                   bool auto_height, bool use_height_offset) {
    tmsimulator_scenery_cultivation& file = *cultivation_files.AddDefault();
    file.filename = filename;
    file.building_textures_folder = building_textures_folder;
    file.auto_height = auto_height;
    file.use_height_offset = use_height_offset;
}

void tmsimulator_scenery_place::ClearCultivationFiles() {
    cultivation_files.Clear();
}

// "flat" names metres east, north and up in the geodesy, yet the places the export writes under "flat"
// hold longitudes and latitudes: here it counts as angular, like "lonlat", and the code read back for it is
// that of "lonlat". The scene conversion and the export rely on both.
bool IsAngularCoordinateSystem(const tmstring8& name) {
    return name.EqualsName("lonlat") || name.EqualsName("flat");
}

bool IsSceneryPlaceLonLat(const tmsimulator_scenery_place& place, const tmnumber_visit& v) {
    if (v.single || v.components < 2) return false;
    const tmnumber_step& step = v.path.back();
    // A static object holds lon/lat only in an angular coordinate system (its own, or the place's when it
    // names none); otherwise that system's units.
    if (step.record == tmsimulator_scenery_object::GetTypeDesc()) {
        const auto& object = *static_cast<const tmsimulator_scenery_object*>(v.record);
        const bool angular = IsAngularCoordinateSystem(
            object.coordinate_system.IsEmpty() ? place.coordinate_system : object.coordinate_system);
        return angular && v.Member() == "position";
    }
    for (const lonlat_members& row : kLonLatMembers) {
        if (row.type() != step.record) continue;
        return std::find(row.members.begin(), row.members.end(), v.Member()) != row.members.end();
    }
    return false;
}

void tmsimulator_scenery_place::ScaleAngles(float64 factor) {
    TmWalkNumbers({GetTypeDesc(), this}, [&](const tmnumber_visit& v) {
        if (IsSceneryPlaceLonLat(*this, v)) {
            double* xy = static_cast<double*>(v.value);
            xy[0] *= factor;
            xy[1] *= factor;
        }
        return true;
    });
    for (tmsimulator_startposition& start : start_positions) start.heading *= factor;
}

void tmsimulator_scenery_place::ToRadians() {
    ScaleAngles(kTmRadiansPerDegree);
}

void tmsimulator_scenery_place::ToDegrees() {
    ScaleAngles(kTmDegreesPerRadian);
}

tmcoordinate_system tmsimulator_scenery_place::GetCoordinateSystem() const {
    if (coordinate_system.EqualsName("swiss")) return tmcoordinate_system::swiss;
    if (IsAngularCoordinateSystem(coordinate_system)) return tmcoordinate_system::lonlat;
    return tmcoordinate_system::web_mercator;
}
