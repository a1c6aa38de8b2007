#pragma once
// "airports_all.kml": an OGC KML 2.2 overview with one point placemark "ap_<icao>" per airport, written
// as UTF-8 after the base list update. The ICAO codes come from detailed airport files and may hold any
// bytes: each byte becomes the character of the same number, XML's five special characters become
// entities and control characters become '?', so that every code gives a well-formed document.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

// One airport of the overview: its code and its reference point in degrees (longitude in (-180, 180]).
struct tmairports_kml_placemark {
    tmstring8 icao;
    double longitude = 0;
    double latitude = 0;
};

// The entity XML (and HTML) writes for one of its five special characters ('&', '<', '>', '"', '\''), or
// null for any other.
const char* XmlEntity(char c);
// Appends UTF-8 bytes as XML (and HTML) character data in UTF-8: the five special characters as entities
// (XmlEntity), control characters but line breaks as U+FFFD, the replacement character, and each byte that
// is not part of a UTF-8 sequence as "\xHH" (TmUtf8Showing, as the log shows it).
void AppendXmlTextUtf8(tmstring8& out, std::string_view bytes);
// Appends the bytes as XML character data: '&', '<', '>', '"' and '\'' as entities; bytes below 32, 127
// and 128 to 159 (control characters) as '?'; any other byte as the character of its number.
void AppendXmlText(tmstring16& out, std::string_view bytes);
// The whole document, one line per element as the overview's readers expect; numbers as "%.15g".
tmstring16 MakeAirportsKml(std::span<const tmairports_kml_placemark> placemarks);
// Writes the document to path (temporary name, then renamed); false with an error line on the channel
// "zuz_oz" when it cannot be written.
bool WriteAirportsKml(const tmfilename& path, std::span<const tmairports_kml_placemark> placemarks);
