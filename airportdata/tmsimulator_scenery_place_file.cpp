#include "airportdata/tmsimulator_scenery_place_file.h"

#include <algorithm>
#include <array>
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

// The members that hold longitudes and latitudes (those ToRadians converts), by record; a static object's
// position depends on its coordinate system. Every other number only needs to be finite.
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

bool CheckSceneryPlaceValues(const tmsimulator_scenery_place& place) {
    const bool place_angular = IsAngularCoordinateSystem(place.coordinate_system);
    // The walk only reads; a tmobject_ref carries no constness.
    const tmobject_ref root{tmsimulator_scenery_place::GetTypeDesc(),
                            const_cast<tmsimulator_scenery_place*>(&place)};
    return TmCheckLonLatRecord(kChannel, root, [place_angular](const tmnumber_visit& v) {
        const tmnumber_step& step = v.path.back();
        // A static object holds lon/lat only in an angular coordinate system (its own, or the place's when
        // it names none); otherwise that system's units, which need only be finite.
        if (step.record == tmsimulator_scenery_object::GetTypeDesc()) {
            const auto& object = *static_cast<const tmsimulator_scenery_object*>(v.record);
            const bool angular = object.coordinate_system.IsEmpty()
                                     ? place_angular
                                     : IsAngularCoordinateSystem(object.coordinate_system);
            return angular && v.Member() == "position";
        }
        for (const lonlat_members& row : kLonLatMembers) {
            if (row.type() != step.record) continue;
            return std::find(row.members.begin(), row.members.end(), v.Member()) != row.members.end();
        }
        return false;
    });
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
