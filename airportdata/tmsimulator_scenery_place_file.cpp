#include "airportdata/tmsimulator_scenery_place_file.h"

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tmsimulator_place";
constexpr tmhashname kLoadFailed = "(error loading '%s')\n";
constexpr tmhashname kSaveFailed = "(error saving '%s')\n";
constexpr int32_t kModeLzham = 1;
constexpr int32_t kLevel = 3;

}  // namespace

bool LoadSceneryPlace(const tmfilename& path, tmsimulator_scenery_place& place) {
    place = tmsimulator_scenery_place();
    tm2file file;
    if (file.LoadFile(path, TmObjectRef(place))) return true;
    tmsyslog::Error(kChannel, kLoadFailed, path);
    return false;
}

bool LoadSceneryPlaceFromMemory(std::span<const uint8_t> bytes, const tmstring16& name,
                                tmsimulator_scenery_place& place) {
    place = tmsimulator_scenery_place();
    tm2file file;
    if (file.LoadFromMemory(bytes, name, TmObjectRef(place))) return true;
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
