#pragma once
// "airports_problems.geojson": the run's problems map, a GeoJSON FeatureCollection (RFC 7946) written into
// the working folder beside "airports_all.kml" each run, for QGIS, GDAL or any GeoJSON viewer. One feature
// per problem line of each airport (tmairport_pd_export_result::located_problems, one per line of the
// batch summary), in the order of the run's results and each airport's problems (file order):
//
//   {"type":"Feature","geometry":{"type":"MultiPoint","coordinates":[[177.4432101,-17.7551234]]},
//    "properties":{"id":"3f2a...","level":"warning","kind":"crossing","airport":"nffn","icao":"NFFN",
//                  "folder":"in/nffn/","file":"nffn.tap","line":312,"offset":null,"element":"tarmacs[10]",
//                  "message":"...","places":1,"not_mapped":0,
//                  "points_a":"points[2]-points[3] crosses points[0]-points[1]; points[0] at 177.44 -17.75,
//                  ..."}}
//
// "line" is 0 where no line is known; "offset" is the byte a binary reader's line names in a file not in
// text form, null for none.
// Every geometry is a MultiPoint (one type for the whole layer, as GDAL's drivers and a Shapefile need it),
// or null for a problem without a place (a place off the globe, which only a damaged record holds, is none:
// ProblemPlaceIsOnGlobe). "places" counts the places the problem has, "not_mapped" those it
// did not keep (beyond kTmProblemMaxPlaces). "message" is the problem's line's, followed by the points of
// each further place that it does not name ("; place b: ...", ProblemMapMessage). "points_a", "points_b"
// ... name the points of the element that make each place kept (its letters as in the report's labels,
// tm_airport_pd_problem::place_points), with their coordinates as the file writes them: a property of its
// own for each place, so that an export that cuts long texts (a Shapefile's 254 bytes) still finds them;
// a place that names none has none. "id" follows a problem from run to run: 16 hex digits of the
// engine's name hash over airport, file, element and kind (and, for a problem without an element, its
// message), with "-2", "-3" ... after it for a later problem of the airport with the same. Longitudes are
// brought into [-180, 180], coordinates written with 7 decimals (about a centimetre). Texts are the UTF-8
// of the results; a byte that is not part of a UTF-8 sequence (a name the file system holds in another
// encoding) is written as "\xHH", as the console shows it (TmUtf8Showing), since JSON text is UTF-8
// throughout.

#include <span>

#include "converter/tmairport_pd_export.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

// The document (UTF-8).
tmstring8 MakeProblemsMap(std::span<const tmairport_pd_export_result> results);
// Writes the document to path (temporary name, then renamed; kept, when given, says whether the file held
// it already and was left as it is); false with an error line on the channel "zuz_oz" naming the path and
// the system's reason when it cannot be written.
bool WriteProblemsMap(const tmfilename& path, std::span<const tmairport_pd_export_result> results,
                      bool* kept = nullptr);

// Writes UTF-8 text to path (temporary name, then renamed), the map's and the report's way; a file that holds
// the text already is left as it is (its inode and time kept; *kept, when given, is then true, else false);
// false with the error line "(<what> '<path>' cannot be written: <the system's reason>)" on the channel
// "zuz_oz".
bool WriteProblemsFile(const tmfilename& path, const tmstring8& text, std::string_view what,
                       bool* kept = nullptr);

// Appends the UTF-8 bytes as the inside of a JSON string: '"' and '\' escaped, control characters as \u00XX,
// a byte that is not part of a UTF-8 sequence as "\xHH" (its backslash escaped, so the string reads "\xHH").
void AppendJsonText(tmstring8& out, std::string_view bytes);

// The problem's message on the map (see above): ProblemMessage, then "; place <letters>: <its points>"
// for each place kept whose points it does not name already.
tmstring8 ProblemMapMessage(const tm_airport_pd_problem& problem);

// The problem's id on the map (see above), before any "-2" that tells apart several of one airport.
tmstring8 ProblemMapId(std::string_view airport, const tm_airport_pd_problem& problem);
