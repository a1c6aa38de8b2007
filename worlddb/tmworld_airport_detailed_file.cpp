/*
 * Reads detailed airport records from a file or from memory, and writes them. The path load runs
 * in a fixed order: the stored record through LoadAirportDetailedStored, then
 * FinishAirportDetailed, then an optional overlay from a separate folder read over the completed
 * record. The memory load completes without an overlay, and saving goes through TmSaveWorldFile.
 * Each failure logs an error line on one channel and returns false.
 */
#include "worlddb/tmworld_airport_detailed_file.h"

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmworld_airport_detailed_finish.h"
#include "worlddb/tmworld_file_forms.h"

namespace {

constexpr tmhashname kDetailedFileChannel = "tmworld_airport_detailed";
// An overlay file of this size or less holds nothing worth reading.
constexpr int64_t kEmptyOverlaySize = 2;

// Reads the overlay beside an airport's file over the record, when there is one.
void ApplyOverlay(const tmfilename& path, const tmfilename& overlay_folder,
                  tmworld_airport_detailed& record) {
    // The overlay shares the airport file's name with the extension replaced, so a path ending in
    // abcd.wad looks for abcd.tmv in the overlay folder.
    tmfilename name = path.GetFileName();
    name.SetExtension("tmv");
    tmfilename overlay;
    // When the join fails there is no overlay, and the completed record stands as it is.
    if (!tmsysfile::JoinSafe(overlay_folder, name.View(), overlay)) return;
    if (tmsysfile::GetFileSize(overlay) <= kEmptyOverlaySize) return;
    tm2file file;
    // The result is ignored. A failing overlay leaves whatever it stored, and overlaid values are
    // not derived again.
    file.LoadFile(overlay, TmObjectRef(record));
}

}  // namespace

bool LoadAirportDetailedStored(const tmfilename& path, tmworld_airport_detailed& record) {
    tm2file file;
    if (file.LoadFile(path, TmObjectRef(record))) return true;
    // Callers go on without the airport; the line says which file it was.
    tmsyslog::Error(kDetailedFileChannel, "(error loading detailed airports file '%s': %s)\n", path,
                    file.failure);
    return false;
}

bool LoadAirportDetailed(const tmfilename& path, const tmfilename& overlay_folder,
                         tmworld_airport_detailed& record) {
    if (!LoadAirportDetailedStored(path, record)) return false;
    FinishAirportDetailed(record);
    if (!overlay_folder.IsEmpty()) ApplyOverlay(path, overlay_folder, record);
    return true;
}

bool LoadAirportDetailedFromMemory(std::span<const uint8_t> bytes, const tmstring16& name,
                                   tmworld_airport_detailed& record) {
    tm2file file;
    if (!file.LoadFromMemory(bytes, name, TmObjectRef(record))) {
        tmsyslog::Error(kDetailedFileChannel, "(error loading detailed airports file '%s': %s)\n", name,
                        file.failure);
        return false;
    }
    FinishAirportDetailed(record);
    return true;
}

bool SaveAirportDetailed(const tmworld_airport_detailed& record, const tmfilename& path, bool text) {
    if (TmSaveWorldFile(TmConstObjectRef(record), path, text)) return true;
    tmsyslog::Error(kDetailedFileChannel, "(error saving detailed airports file '%s')\n", path);
    return false;
}
