#include "airportdata/tmsimulator_scenery_place_file.h"

#include <string_view>

#include "airportdata/tmlonlat_check.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tmsimulator_place";
constexpr tmhashname kLoadFailed = "(error loading '%s')\n";
constexpr tmhashname kSaveFailed = "(error saving '%s')\n";
constexpr int32_t kModeLzham = 1;
constexpr int32_t kLevel = 3;

}  // namespace

bool CheckSceneryPlaceValues(const tmsimulator_scenery_place& place) {
    tmlonlat_check check(kChannel);
    const auto each = [&check](std::string_view list, const auto& elements, auto members) {
        for (uint64_t i = 0; i < elements.Count() && check.Passed(); ++i) {
            check.Record(list, i);
            members(elements[i]);
        }
    };
    const bool place_angular = IsAngularCoordinateSystem(place.coordinate_system);

    check.Root("tmsimulator_scenery_place");
    check.LonLat("position", place.position);
    check.Value("height", place.height);
    check.LonLat("tower_position", place.tower_position);
    // A static object holds lon/lat only in an angular coordinate system (its own, or the place's when it
    // names none); otherwise that system's units, which need only be finite.
    each("objects", place.objects, [&](const tmsimulator_scenery_object& object) {
        const bool angular = object.coordinate_system.IsEmpty()
                                 ? place_angular
                                 : IsAngularCoordinateSystem(object.coordinate_system);
        if (angular) {
            check.LonLat("position", object.position);
        } else {
            check.Value("position", object.position);
        }
    });
    each("objects_animated", place.objects_animated, [&](const tmsimulator_scenery_object_animated& object) {
        check.LonLat("position", object.position);
        check.Value("rot_in_degree", object.rot_in_degree);
        check.Value("duration", object.duration);
        check.Value("time_scale", object.time_scale);
    });
    each("runways", place.runways, [&](const tmsimulator_runway& runway) {
        check.LonLat("endpoint1", runway.endpoint1);
        check.LonLat("endpoint2", runway.endpoint2);
        check.LonLat("threshold1", runway.threshold1);
        check.LonLat("threshold2", runway.threshold2);
        check.Value("width", runway.width);
        check.LonLat("papi1_custom_position", runway.papi1_custom_position);
        check.LonLat("papi2_custom_position", runway.papi2_custom_position);
        check.Value("papi1_glide_slope", runway.papi1_glide_slope);
        check.Value("papi2_glide_slope", runway.papi2_glide_slope);
        check.Value("papi1_spacing", runway.papi1_spacing);
        check.Value("papi2_spacing", runway.papi2_spacing);
    });
    each("helipads", place.helipads, [&](const tmsimulator_helipad& helipad) {
        check.LonLat("position", helipad.position);
        check.Value("radius", helipad.radius);
        check.Value("heading", helipad.heading);
        check.Value("height", helipad.height);
    });
    each("start_positions", place.start_positions, [&](const tmsimulator_startposition& start) {
        check.LonLat("aircraft", start.aircraft);
        check.Value("heading", start.heading);
    });
    each("parking_positions", place.parking_positions, [&](const tmsimulator_parking_position& parking) {
        check.LonLat("position", parking.position);
        check.Value("heading", parking.heading);
        check.Value("size", parking.size);
    });
    return check.Passed();
}

bool LoadSceneryPlace(const tmfilename& path, tmsimulator_scenery_place& place) {
    place = tmsimulator_scenery_place();
    tm2file file;
    const bool read = file.LoadFile(path, TmObjectRef(place));
    if (read && CheckSceneryPlaceValues(place)) return true;
    if (!read) place = tmsimulator_scenery_place();  // nothing half-read is handed on
    tmsyslog::Error(kChannel, kLoadFailed, path);
    return false;
}

bool LoadSceneryPlaceFromMemory(std::span<const uint8_t> bytes, const tmstring16& name,
                                tmsimulator_scenery_place& place) {
    place = tmsimulator_scenery_place();
    tm2file file;
    const bool read = file.LoadFromMemory(bytes, name, TmObjectRef(place));
    if (read && CheckSceneryPlaceValues(place)) return true;
    if (!read) place = tmsimulator_scenery_place();
    tmsyslog::Error(kChannel, kLoadFailed, name);
    return false;
}

bool SaveSceneryPlace(const tmsimulator_scenery_place& place, const tmfilename& path, bool text) {
    // The writers only read the object; tmobject_ref is untyped and not const.
    const tmobject_ref source = TmObjectRef(const_cast<tmsimulator_scenery_place&>(place));
    tm2file file;
    const bool saved =
        text ? file.SaveFileText(path, source) : file.SaveFile(path, source, kModeLzham, kLevel);
    if (!saved) tmsyslog::Error(kChannel, kSaveFailed, path);
    return saved;
}
