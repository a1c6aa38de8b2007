#pragma once
// Values beyond what any airport holds, bounded where they enter the conversion (after the entries
// holding a value that is not finite are left out, before the reference point is chosen), so that a hostile
// file costs what a real one does and no stage makes numbers the geometry cannot hold. Each bound rests on
// a figure written beside it (the largest real value found, or the limit of the system that reads the
// value) and lies far beyond it: a real value converts unchanged. Each value beyond its bound is told in one
// warning at the value's line (tmairport_pd_problems.h), naming the value inside its element
// ("taxisigns[54].elements[4].value", "runway_pairs[0].runway_pair[1].xtension"):
//
//   signs      a taxiway sign's element texts together showing more than kTmTaxiSignMaxGlyphs glyphs (a
//              token in angle brackets counts as the glyphs it draws: one for an arrow), or more than
//              kTmTaxiSignMaxElements elements: the value the bound falls in cut after its last whole
//              glyph and the elements after it left out, named in the one line, kind "too_large"; a value
//              with a '<' that no '>' closes, which the layout ends there, cut there, kind "left_out"
//   texts      a ground text beyond kTmGroundTextMaxCharacters bytes; any other text of the placement record
//              (a name, an identifier, a material, a type) beyond kTmAirportMaxText bytes: cut there, at a
//              whole UTF-8 character and never inside a token ('<...>', '{...}'), kind "too_large"
//   points     a tarmac, boundary, line, building outline or aerotow route of more than kTmEntryMaxPoints
//              points: the entry left out, kind "left_out", placed at its first point
//   numbers    every number the conversion uses has a range at its element: a length, radius, height,
//              size, extension or elevation (kTmAirportMaxMetres, kTmAirportMaxExtent, the glyph cell of a
//              ground text between kTmGroundTextMinCell and kTmGroundTextMaxCell), an angle
//              (kTmAirportMaxDegrees), a light's colour, intensity and flashing, an animation's duration
//              and time scale, a custom model's position in its coordinate system, a roof installation's
//              position, sizes and headings. Beyond it the entry is left out, kind "left_out"; a runway's
//              number, or a member of the placement record itself, is set to 0 instead, kind "too_large"
//              (a runway decides how the whole airport is built: its value is refused, not the runway; a
//              width outside kTmRunwayMinWidth to kTmAirportMaxExtent leaves it out of the layout,
//              BuildRunwayLayout); a brightness, which only colours the ground, is set to its default,
//              kind "too_large". Where an entry's points lie is the reach's matter (DropDistantEntries).
//
// The entries left out leave the state's origins too, so that later problems still name the file's
// entries. One airport's state on one thread.

#include <cstdint>
#include <string_view>

#include "foundation/tmstring.h"
#include "generation/tmairport_pd_convert_state.h"

// Bytes of any text of the placement record but a sign's element values and a ground text. The longest are
// sign names, which spell the whole sign in marks of their own ("{@L}A{@Y}B{^r}"): the world's largest
// signs hold 167 bytes of text in 12 elements.
inline constexpr uint64_t kTmAirportMaxText = 1024;
// Glyphs a taxiway sign shows, all its elements together, and its elements. The world's largest signs
// (ebbr's two-sided signs) show 83 glyphs in 12 elements, 167 bytes with their arrows ("<leftdown>"). A
// glyph is drawn as one quad: a sign of 1024 costs what a small airport's signs do.
inline constexpr uint64_t kTmTaxiSignMaxGlyphs = 1024;
inline constexpr uint64_t kTmTaxiSignMaxElements = 64;
// Bytes of a ground text's value. Painted texts are a few words and arrows: the sample's
// "APRON<arrowleft>" holds 16; each glyph is a decal of the text's cell.
inline constexpr uint64_t kTmGroundTextMaxCharacters = 256;
// Points of one outline, course or route. nffn's largest tarmac holds 1,639.
inline constexpr uint64_t kTmEntryMaxPoints = 100000;
// Roof installations of one building (a rooftop's units, antennas, lights): a roof holds some tens.
inline constexpr uint64_t kTmRoofInstallationsMost = 1000;
// Metres of an elevation, a height that only places things or a runway's extension: the highest airport
// (Daocheng Yading) lies at 4,411 m, the longest runway (Qamdo Bamda) is 5,500 m long.
inline constexpr double kTmAirportMaxMetres = 10000;
// Metres of a width, radius, height or reach that the work grows with (a runway's width, a building's
// floors, a helipad, a jetway): the tallest control towers stand some 140 m, runways are at most some
// 100 m wide.
inline constexpr double kTmAirportMaxExtent = 1000;
// Metres of a runway's width below which it carries no aircraft (a microlight's wheels stand wider apart)
// and its markings have no room: the layout leaves it out.
inline constexpr double kTmRunwayMinWidth = 1;
// Metres of a ground text's glyph cell, whose decal grid grows with its square: runway designators, the
// largest letters painted on the ground, are 9 m tall. Below a centimetre a glyph is nobody's.
inline constexpr double kTmGroundTextMaxCell = 100;
inline constexpr double kTmGroundTextMinCell = 0.01;
// Degrees of an angle: files give one turn or less; ten turns.
inline constexpr double kTmAirportMaxDegrees = 3600;
// A ground's brightness: a share of the brightest ground colour (1; a brightness level n gives
// (n + 0.5) / 8), and the default a value beyond it is set to.
inline constexpr double kTmAirportMaxBrightness = 10;
inline constexpr double kTmAirportDefaultBrightness = 0.5;
// A light's colour channels (1 at full), its intensity (the lights of scene files reach 100) and its
// flashing (a pattern number up to 9, then shares of 1).
inline constexpr double kTmLightMaxColor = 10;
inline constexpr double kTmLightMaxIntensity = 1000;
inline constexpr double kTmLightMaxFlashing = 1000;
// Seconds of an animated object's cycle (the beacons and windsocks of the files at hand turn in seconds:
// the sample's beacon in 4) and its time scale (1 as files give it).
inline constexpr double kTmAnimationMaxSeconds = 86400;
inline constexpr double kTmAnimationMaxTimeScale = 1000;
// A custom model's position in "web_mercator" units: the map is 131072 units across (one turn of
// longitude), and in "swiss" metres: LV95's eastings run below 2,840,000 m, its northings below 1,300,000 m.
inline constexpr double kTmWebMercatorPlacementSize = 131072;
inline constexpr double kTmSwissGridMaxMetres = 3000000;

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
