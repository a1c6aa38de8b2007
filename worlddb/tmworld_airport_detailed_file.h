#pragma once
// Detailed airport files (".wad"): property files whose root record is one tmworld_airport_detailed, read
// in any of the three forms and completed by FinishAirportDetailed, written in compressed form (lzham,
// level 3) or as text. Failures are logged as error lines on the channel "tmworld_airport_detailed". Each
// call works on its own record; different records may be loaded and saved on different threads at once.

#include <cstdint>
#include <span>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "worlddb/tmworld_airport_detailed.h"

// Loads the file at path into the record and completes it (FinishAirportDetailed). With a non-empty
// overlay folder, the file of the same name with the extension "tmv" in that folder, when it holds more
// than 2 bytes, is then read over the record (its result is ignored and nothing is completed again). On
// failure: an error line naming the path and false; the record holds what the reader stored before
// failing and is not completed.
bool LoadAirportDetailed(const tmfilename& path, const tmfilename& overlay_folder,
                         tmworld_airport_detailed& record);
// Loads the file at path into the record as it is stored, without completing it: the values the file holds
// before FinishAirportDetailed derives or replaces any (a stored tower, for one). On failure: the error line
// of LoadAirportDetailed and false.
bool LoadAirportDetailedStored(const tmfilename& path, tmworld_airport_detailed& record);
// The same from bytes in memory, without an overlay; name only labels the messages.
bool LoadAirportDetailedFromMemory(std::span<const uint8_t> bytes, const tmstring16& name,
                                   tmworld_airport_detailed& record);
// Writes the stored members as a text property file (text set) or a compressed one. On failure: the
// error line "(error saving detailed airports file '%s')" and false.
bool SaveAirportDetailed(const tmworld_airport_detailed& record, const tmfilename& path, bool text);
