/*
 * Wraps the property-file reader and the world-file writer for the base list, turning each failure
 * into one error line and a false return. Loading hands the reader a reflected reference to the
 * caller's list, which it fills in place.
 */
#include "worlddb/tmworld_airport_base_file.h"

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmworld_file_forms.h"

namespace {

constexpr tmhashname kBaseFileChannel = "tmworld_airport_base";

}  // namespace

bool LoadAirportBaseList(tmworld_airport_base_list& list, const tmfilename& path) {
    tm2file file;
    // The reader's failure text follows the path in the message and gives the cause.
    if (file.LoadFile(path, TmObjectRef(list))) return true;
    tmsyslog::Error(kBaseFileChannel, "(error loading airport base list file '%s': %s)\n", path,
                    file.failure);
    return false;
}

bool LoadAirportBaseListFromMemory(tmworld_airport_base_list& list, std::span<const uint8_t> bytes,
                                   const tmstring16& name) {
    tm2file file;
    if (file.LoadFromMemory(bytes, name, TmObjectRef(list))) return true;
    tmsyslog::Error(kBaseFileChannel, "(error loading airport base list file '%s': %s)\n", name,
                    file.failure);
    return false;
}

bool SaveAirportBaseList(const tmworld_airport_base_list& list, const tmfilename& path, bool text) {
    // The writer gives no reason, so the error line names only the path.
    if (TmSaveWorldFile(TmConstObjectRef(list), path, text)) return true;
    tmsyslog::Error(kBaseFileChannel, "(error saving airport base list file '%s')\n", path);
    return false;
}
