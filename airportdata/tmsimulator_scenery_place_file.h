#pragma once
// Scenery place files (".tsc"): one tmsimulator_scenery_place as a property file in text, binary or
// compressed form, recognised by content. Loading keeps the file's values (longitudes, latitudes and start
// headings in degrees; ToRadians converts them); saving writes what the place holds, so a place in radians
// is converted with ToDegrees first. Failures are logged as error lines on the channel "tmsimulator_place".
// Each call works on its own place and context; different places may be loaded and saved on different
// threads at once.

#include <cstdint>
#include <span>

#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "reflection/tm2file.h"

// True when every number of the place is finite and every lon/lat position (the members ToRadians
// converts, tmsimulator_scenery_place.h) lies in [-360, 360] x [-180, 180] degrees; a static object's
// position counts as lon/lat only in an angular coordinate system. Otherwise one error line on
// "tmsimulator_place", "(scenery place values refused: <words>)" naming the first offender in file order
// (tmlonlat_check.h), and false.
bool CheckSceneryPlaceValues(const tmsimulator_scenery_place& place);

// Loads the file at path into place, which is first reset to its defaults: members the file lacks read as
// their defaults, whatever the place held before, and checks its values (CheckSceneryPlaceValues). False,
// with "(error loading '<path>': <reason>)" as the last line, when the file is missing, empty, not a
// property file or malformed (the reason is the reader's, tm2file::failure; the place is then reset to its
// defaults: nothing half-read is handed on), or when a value fails the check (the reason names the
// offender and, in a text file, its line; the place keeps what was read). failure, when given, receives the
// reason. Unknown members are skipped; in the text form each unknown name is named once in a warning line
// with the file and its line. warnings, when given, holds the reader's warning lines, each with the element
// it is about, instead of logging them (tm2file::held_warnings); a load that fails logs them first.
bool LoadSceneryPlace(const tmfilename& path, tmsimulator_scenery_place& place, tmstring8* failure = nullptr,
                      tmlist<tm2file_warning>* warnings = nullptr);
// The same from property-file bytes held in memory (a file inside a bundle); name is the one the messages
// show.
bool LoadSceneryPlaceFromMemory(std::span<const uint8_t> bytes, const tmstring16& name,
                                tmsimulator_scenery_place& place, tmstring8* failure = nullptr);
// Writes place to path: compressed (lzham, level 3, no key), or with text set as UTF-8 text (the debug
// twin, by convention at the ".tsc" path with ".txt" appended). False, with "(error saving '%s')", when
// the file could not be written whole.
bool SaveSceneryPlace(const tmsimulator_scenery_place& place, const tmfilename& path, bool text);
