#include "airportdata/tmsimulator_scenery_place_file.h"

#include "airportdata/tmlonlat_check.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tmsimulator_place";
constexpr tmhashname kSaveFailed = "(error saving '%s')\n";
constexpr int32_t kModeLzham = 1;
constexpr int32_t kLevel = 3;

// The end of a load that failed for reason: the loader's line, and the reason for the caller.
bool FailedLoad(std::u16string_view name, const tmstring8& reason, tmstring8* failure) {
    tmsyslog::Error(kChannel, "(error loading '%s': %s)\n", name, reason);
    if (failure) *failure = reason;
    return false;
}

}  // namespace

bool CheckSceneryPlaceValues(const tmsimulator_scenery_place& place) {
    // The walk only reads; a tmobject_ref carries no constness.
    const tmobject_ref root{tmsimulator_scenery_place::GetTypeDesc(),
                            const_cast<tmsimulator_scenery_place*>(&place)};
    return TmCheckLonLatRecord(kChannel, root,
                               [&place](const tmnumber_visit& v) { return IsSceneryPlaceLonLat(place, v); });
}

bool LoadSceneryPlace(const tmfilename& path, tmsimulator_scenery_place& place, tmstring8* failure) {
    place = tmsimulator_scenery_place();
    tm2file file;
    const bool read = file.LoadFile(path, TmObjectRef(place));
    if (read && CheckSceneryPlaceValues(place)) return true;
    if (!read) place = tmsimulator_scenery_place();  // nothing half-read is handed on
    return FailedLoad(path.View(), read ? tmstring8::FromView(kTmLonLatCheckFailed) : file.failure, failure);
}

bool LoadSceneryPlaceFromMemory(std::span<const uint8_t> bytes, const tmstring16& name,
                                tmsimulator_scenery_place& place, tmstring8* failure) {
    place = tmsimulator_scenery_place();
    tm2file file;
    const bool read = file.LoadFromMemory(bytes, name, TmObjectRef(place));
    if (read && CheckSceneryPlaceValues(place)) return true;
    if (!read) place = tmsimulator_scenery_place();
    return FailedLoad(name.View(), read ? tmstring8::FromView(kTmLonLatCheckFailed) : file.failure, failure);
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
