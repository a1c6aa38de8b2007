#pragma once
// "airports_problems.geojson": the run's problems map, a GeoJSON FeatureCollection (RFC 7946) written into
// the working folder beside "airports_all.kml" each run, for QGIS or any GeoJSON viewer. One feature per
// problem an airport's conversion told with its places (tm_airport_pd_export_result::located_problems), in
// the order of the run's results and each airport's problems:
//
//   {"type":"Feature","geometry":{"type":"Point","coordinates":[177.4432101,-17.7551234]},
//    "properties":{"airport":"nffn","element":"tarmacs[10]","kind":"crossing","message":"...",
//                  "file":"nffn.tap","line":312,"places":1}}
//
// The geometry is a Point for a problem with one place, a MultiPoint for more (those the problem keeps;
// "places" counts all it found) and null for none; longitudes are brought into [-180, 180], numbers written
// in their shortest form that reads back exactly. Texts are the UTF-8 of the results; a byte that is not
// part of a UTF-8 sequence (a name the file system holds in another encoding) becomes U+FFFD, as JSON text
// is UTF-8 throughout.

#include <span>

#include "converter/tm_airport_pd_export.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

// The document (UTF-8).
tmstring8 MakeProblemsMap(std::span<const tmairport_pd_export_result> results);
// Writes the document to path (temporary name, then renamed); false with an error line on the channel
// "zuz_oz" naming the path and the system's reason when it cannot be written.
bool WriteProblemsMap(const tmfilename& path, std::span<const tmairport_pd_export_result> results);

// Writes UTF-8 text to path (temporary name, then renamed), the map's and the report's way; false with the
// error line "(<what> '<path>' cannot be written: <the system's reason>)" on the channel "zuz_oz".
bool WriteProblemsFile(const tmfilename& path, const tmstring8& text, std::string_view what);

// Appends the UTF-8 bytes as the inside of a JSON string: '"' and '\' escaped, control characters as \u00XX,
// a byte that is not part of a UTF-8 sequence as U+FFFD.
void AppendJsonText(tmstring8& out, std::string_view bytes);
