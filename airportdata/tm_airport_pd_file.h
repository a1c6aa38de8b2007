#pragma once
// TAP files: loading a tm_airport_pd (read, value check, degrees to radians) and saving one. The steps
// after the read are separate functions so that records built in memory go through the same checks.
// Failures are logged as error lines on the channel "tm_airport_pd". Each call works on its own record;
// different records may be loaded and saved on different threads at once.

#include <cstdint>
#include <span>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmlonlat_check.h"
#include "foundation/tmfilename.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmstring.h"
#include "reflection/tm2file.h"

// pi/180 as the nearest 64-bit float, and the nearest 32-bit float for the light directions.
inline constexpr double kTmAirportPdDegToRad = kTmRadiansPerDegree;
inline constexpr float kTmAirportPdDegToRad32 = static_cast<float>(kTmAirportPdDegToRad);

// True when every number of the record is finite and every lon/lat position (the marked members of
// tm_airport_pd.h, and the positions of jetways, jetway extensions, ground texts and taxiway signs, which
// stay in degrees) lies in [-360, 360] x [-180, 180] degrees. Custom model positions, in their own
// coordinate system, need only be finite. Otherwise false, with the first offender in file order
// (tmlonlat_check.h) in offender, or, without one, logged as "(airport values refused: <words>)".
bool CheckAirportPdValues(const tm_airport_pd& airport, tmlonlat_offender* offender = nullptr);

// Multiplies every lon/lat and angle member (tm_airport_pd.h) by pi/180, the light directions in 32-bit
// arithmetic, and clears in_degrees. A record whose in_degrees is already false is left alone.
void ConvertAirportPdToRadians(tm_airport_pd& airport);

// What a load does after the file was read: the value check, then, with convert set, the conversion to
// radians. False (record left in degrees) when the value check fails, the offender as CheckAirportPdValues
// gives it. With keep_non_finite, only the positions are checked (tm_airport_pd_load_options).
bool FinishAirportPdLoad(tm_airport_pd& airport, bool convert, tmlonlat_offender* offender = nullptr,
                         bool keep_non_finite = false);

// Where a failed load stands in its file, as far as the loader knows it: the line of a text (0: none, or a
// file not in text form), and the value that failed the check as a path from the root record
// ("taxisigns[0].position"; empty for a file without a reading).
struct tm_airport_pd_load_place {
    uint32_t line = 0;
    tmstring8 path;
};

// How a load reads for a caller that tells the record's problems itself, where it tells its own (the
// conversion, which names each in the airport's problems); the defaults are a plain load's.
struct tm_airport_pd_load_options {
    // Set: the reader's warnings are held there, each with the element it is about, instead of logged; a load
    // that fails logs them before its failure line.
    tmlist<tm2file_warning>* warnings = nullptr;
    // Numbers that are not finite pass the value check, the positions' longitude and latitude aside: the
    // caller leaves out the entries that hold one (a number beyond float32, read as infinity, costs its
    // entry, not the airport).
    bool keep_non_finite = false;
};

// Loads a TAP file in any of the three forms into airport, which is first reset to the defaults (so a
// record used before converts like a fresh one), then checks its values and, with convert set, converts
// it to radians. Unknown members are skipped; the reader names each unknown name in a warning line with the
// file and its line (or offset), so that a misspelt list is seen.
// False, with "(error loading airport pd file '<path>': <reason>)" as the last line, when the file cannot
// be read (the reason is the reader's, tm2file::failure; the record is then reset to its defaults: nothing
// half-read is handed on), holds a NUL character in a string (the reason names its line and member: no
// output file of the airport can hold it, so its conversion would fail at the writing) or fails the value
// check (the reason names the offender and, in a text file, its line: "line 32: 'tarmacs[3].points[5]' =
// (400 46.9): a position outside ..."; the record keeps what was read, in degrees). failure, when given,
// receives the reason.
// place, when given, receives where the failure stands in the file (tm_airport_pd_load_place); options: how
// it reads (tm_airport_pd_load_options).
bool LoadAirportPd(tm_airport_pd& airport, const tmfilename& path, bool convert, tmstring8* failure = nullptr,
                   tm_airport_pd_load_place* place = nullptr, const tm_airport_pd_load_options& options = {});
// The same over TAP bytes held in memory; name stands for the file in messages.
bool LoadAirportPdFromMemory(tm_airport_pd& airport, std::span<const uint8_t> bytes, const tmstring16& name,
                             bool convert, tmstring8* failure = nullptr,
                             tm_airport_pd_load_place* place = nullptr,
                             const tm_airport_pd_load_options& options = {});
// Writes airport as it is (no conversion back to degrees): the text form with text set, else the
// compressed form (lzham, level 3). False with "(error saving airport pd file '%s')" when the file could
// not be written.
bool SaveAirportPd(const tm_airport_pd& airport, const tmfilename& path, bool text);
