#include "airportdata/tmsimulator_scenery_place_file.h"

#include "airportdata/tmlonlat_check.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_lines.h"

namespace {

constexpr tmhashname kPlaceFileChannel = "tmsimulator_place";
constexpr tmhashname kSaveFailed = "(error saving '%s')\n";
constexpr int32_t kModeLzham = 1;
constexpr int32_t kLevel = 3;

// The end of a load that failed for reason: the loader's line, and the reason for the caller.
bool FailedPlaceLoad(std::u16string_view name, const tmstring8& reason, tmstring8* failure) {
    tmsyslog::Error(kPlaceFileChannel, "(error loading '%s': %s)\n", name, reason);
    if (failure) *failure = reason;
    return false;
}

// The value check; the first offender goes to offender.
bool PassesValueCheck(const tmsimulator_scenery_place& place, tmlonlat_offender& offender) {
    // The walk only reads; a tmobject_ref carries no constness.
    const tmobject_ref root{tmsimulator_scenery_place::GetTypeDesc(),
                            const_cast<tmsimulator_scenery_place*>(&place)};
    return TmCheckLonLatRecord(
        root, [&place](const tmnumber_visit& v) { return IsSceneryPlaceLonLat(place, v); }, &offender);
}

}  // namespace

bool CheckSceneryPlaceValues(const tmsimulator_scenery_place& place) {
    tmlonlat_offender offender;
    if (PassesValueCheck(place, offender)) return true;
    tmsyslog::Error(kPlaceFileChannel, "(scenery place values refused: %s)\n", offender.words);
    return false;
}

bool LoadSceneryPlace(const tmfilename& path, tmsimulator_scenery_place& place, tmstring8* failure,
                      tmlist<tm2file_warning>* warnings) {
    place = tmsimulator_scenery_place();
    tm2file file;
    file.held_warnings = warnings;
    if (!file.LoadFile(path, TmObjectRef(place))) {
        place = tmsimulator_scenery_place();  // nothing half-read is handed on
        return FailedPlaceLoad(path.View(), file.failure, failure);
    }
    tmlonlat_offender offender;
    if (PassesValueCheck(place, offender)) return true;
    // The file is read again for the line: the buffer was normalised in place.
    const uint32_t line = TmSourceLineOf(path, offender.path.View());
    file.LogHeldWarnings();
    return FailedPlaceLoad(path.View(), TmLonLatFailure(offender, line), failure);
}

bool LoadSceneryPlaceFromMemory(std::span<const uint8_t> bytes, const tmstring16& name,
                                tmsimulator_scenery_place& place, tmstring8* failure) {
    place = tmsimulator_scenery_place();
    tm2file file;
    if (!file.LoadFromMemory(bytes, name, TmObjectRef(place))) {
        place = tmsimulator_scenery_place();
        return FailedPlaceLoad(name.View(), file.failure, failure);
    }
    tmlonlat_offender offender;
    if (PassesValueCheck(place, offender)) return true;
    const uint32_t line = TmSourceLineOf(bytes, offender.path.View());
    return FailedPlaceLoad(name.View(), TmLonLatFailure(offender, line), failure);
}

bool SaveSceneryPlace(const tmsimulator_scenery_place& place, const tmfilename& path, bool text) {
    // The writers only read the object; tmobject_ref is untyped and not const.
    const tmobject_ref source = TmObjectRef(const_cast<tmsimulator_scenery_place&>(place));
    tm2file file;
    const bool saved =
        text ? file.SaveFileText(path, source) : file.SaveFile(path, source, kModeLzham, kLevel);
    if (!saved) tmsyslog::Error(kPlaceFileChannel, kSaveFailed, path);
    return saved;
}
