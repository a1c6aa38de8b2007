#pragma once
// The airport base list file: a property file whose root record is a tmworld_airport_base_list, read in
// any of the three forms and written in compressed form (lzham, level 3) or as text. Failures are logged
// as error lines on the channel "tmworld_airport_base". Each call works on its own list; different lists
// may be loaded and saved on different threads at once.

#include <cstdint>
#include <span>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "worlddb/tmworld_airport_base.h"

// Loads the file at path into the list (text, binary or compressed form, told apart by content). On
// failure: an error line naming the path and false; what the reader stored before failing stays.
bool LoadAirportBaseList(tmworld_airport_base_list& list, const tmfilename& path);
// The same from bytes in memory; name only labels the messages.
bool LoadAirportBaseListFromMemory(tmworld_airport_base_list& list, std::span<const uint8_t> bytes,
                                   const tmstring16& name);
// Writes the list as a text property file (text set) or as a compressed one. On failure: an error line
// naming the path and false.
bool SaveAirportBaseList(const tmworld_airport_base_list& list, const tmfilename& path, bool text);
