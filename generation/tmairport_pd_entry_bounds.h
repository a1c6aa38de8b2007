#pragma once
// Values far beyond what any airport holds, bounded where they enter the conversion (after the entries
// holding a value that is not finite are left out, before the reference point is chosen), so that a hostile
// file costs what a real one does and no stage makes numbers the geometry cannot hold. Each bound is told
// as a warning at the value's line (tmairport_pd_problems.h), naming the value inside its element
// ("taxisigns[54].elements[4].value", "runway_pairs[0].runway_pair[1].xtension"):
//
//   texts      a taxiway sign's element texts together beyond kTmTaxiSignMaxCharacters, or more than
//              kTmTaxiSignMaxElements elements; a ground text beyond kTmGroundTextMaxCharacters; any other
//              text of the placement record (a name, an identifier, a material, a type) beyond
//              kTmAirportMaxText bytes: cut there (at a whole UTF-8 character), kind "too_large"
//   points     a tarmac, boundary, line, building outline or aerotow route of more than kTmEntryMaxPoints
//              points: the entry left out, kind "left_out", placed at its first point
//   numbers    a length, radius, height, size, extension or elevation beyond its bound (kTmAirportMaxMetres,
//              kTmAirportMaxExtent, kTmGroundTextMaxCell), an angle beyond kTmAirportMaxDegrees: the entry
//              left out, kind "left_out"; a runway's extension, elevation or heading, or a member of the
//              placement record itself, set to 0 instead, kind "too_large" (a runway decides how the whole
//              airport is built: its value is refused, not the runway; a width beyond any runway leaves it
//              out of the layout, BuildRunwayLayout). Where an entry's points lie is the reach's matter
//              (DropDistantEntries, out of reach beyond 100 km).
//
// The entries left out leave the state's origins too, so that later problems still name the file's
// entries. One airport's state on one thread.

#include <cstdint>
#include <string_view>

#include "foundation/tmstring.h"
#include "generation/tmairport_pd_convert_state.h"

// Bytes of any text of the placement record.
inline constexpr uint64_t kTmAirportMaxText = 256;
// Characters (bytes) of a taxiway sign's element texts together, and its elements: a sign of this many
// letters is some 70 m long.
inline constexpr uint64_t kTmTaxiSignMaxCharacters = 128;
inline constexpr uint64_t kTmTaxiSignMaxElements = 64;
// Characters (bytes) of a ground text's value.
inline constexpr uint64_t kTmGroundTextMaxCharacters = 128;
// Points of one outline, course or route.
inline constexpr uint64_t kTmEntryMaxPoints = 100000;
// Roof installations of one building (a rooftop's units, antennas, lights): a roof holds some tens.
inline constexpr uint64_t kTmRoofInstallationsMost = 1000;
// Metres of an elevation, a height that only places things or a runway's extension; of a width, radius,
// height or reach that the work grows with (a runway's width, a building's floors); of a ground text's glyph
// cell, whose decal grid grows with its square. Degrees of an angle (ten turns).
inline constexpr double kTmAirportMaxMetres = 10000;
inline constexpr double kTmAirportMaxExtent = 1000;
inline constexpr double kTmGroundTextMaxCell = 100;
inline constexpr double kTmAirportMaxDegrees = 3600;

// Bounds the values of the state's placement record (see above), telling each bound.
void BoundEntryValues(tmairport_pd_convert_state& state, const tmstring16& airport_name);

// Leaves out the entries of each list of the state's placement record beyond the most any airport holds
// (each list's bound rests on the longest of the world's airports, tmairport_pd_entry_bounds.cpp), and of
// each building's roof installations beyond kTmRoofInstallationsMost: one warning "too_large" for the list,
// naming its first entry left out, which leaves the state's origins with the rest. Runs first of all, so
// that a hostile list costs no more than a real one in every later step and tells no more problems.
void BoundListLengths(tmairport_pd_convert_state& state, const tmstring16& airport_name);
// The most entries the list `member` of the placement record keeps ("tarmacs": 100000); 0 for a member that
// is no such list.
uint64_t AirportListBound(std::string_view member);
