/*
 * Builds the airport overview as one UTF-16 string and writes it out as UTF-8. A fixed header
 * declares the schema and opens the folder. Each placemark then gets its ICAO bytes escaped by
 * AppendXmlText and its coordinates written as longitude, latitude and a zero altitude. Closing
 * tags end the document.
 */
#include "converter/tmairports_kml.h"

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"

const char* XmlEntity(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        default:
            return nullptr;
    }
}

void AppendXmlText(tmstring16& out, std::string_view bytes) {
    for (const char c : bytes) {
        // The cast makes bytes 128 to 255 compare as those numbers rather than as negative chars.
        const uint8_t b = static_cast<uint8_t>(c);
        if (const char* entity = XmlEntity(c)) {
            out.AppendString8(entity);
        } else {
            // For example, byte 0xE9 becomes U+00E9, while 0x85 and 0x1F become '?'.
            out.AppendChar(b < 32 || (b >= 127 && b < 160) ? u'?' : static_cast<char16_t>(b));
        }
    }
}

void AppendXmlTextUtf8(tmstring8& out, std::string_view bytes) {
    for (const char c : TmUtf8Showing(bytes)) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (const char* entity = XmlEntity(c)) {
            out.AppendString8(entity);
        } else if ((b < 0x20 && b != '\n') || b == 0x7f) {
            // These three bytes are the UTF-8 encoding of U+FFFD.
            out.AppendString8("\xef\xbf\xbd");
        } else {
            out.AppendChar(c);
        }
    }
}

tmstring16 MakeAirportsKml(std::span<const tmairports_kml_placemark> placemarks) {
    tmstring16 kml;
    kml.AppendString8(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
        "<Document id=\"root_doc\">\n"
        "<Schema name=\"korvel_coverage_important_airports\" id=\"korvel_coverage_important_airports\">\n"
        "<SimpleField name=\"longitude\" type=\"float\"></SimpleField>\n"
        "<SimpleField name=\"latitude\" type=\"float\"></SimpleField>\n"
        "<SimpleField name=\"radius[met\" type=\"float\"></SimpleField>\n"
        "<SimpleField name=\"area_sqkm\" type=\"float\"></SimpleField>\n"
        "<SimpleField name=\"name\" type=\"string\"></SimpleField>\n"
        "</Schema>\n"
        "<Folder><name>korvel_coverage_important_airports</name>\n");
    for (const tmairports_kml_placemark& placemark : placemarks) {
        kml.AppendString8("  <Placemark>\n    <name>ap_");
        AppendXmlText(kml, placemark.icao.View());
        kml.AppendString8("</name>\n    <Point><coordinates>");
        // KML orders a coordinate as longitude, then latitude, then altitude.
        kml.AppendString16(tmstring16::InitFromFloat64(placemark.longitude).View());
        kml.AppendChar(u',');
        kml.AppendString16(tmstring16::InitFromFloat64(placemark.latitude).View());
        kml.AppendString8(",0</coordinates></Point>\n  </Placemark>\n");
    }
    kml.AppendString8("</Folder>\n</Document></kml>\n");
    return kml;
}

bool WriteAirportsKml(const tmfilename& path, std::span<const tmairports_kml_placemark> placemarks) {
    // The temporary document lives until the end of this statement, so its view stays valid for
    // the write.
    if (tmsysfile::WriteTextUtf8(path, MakeAirportsKml(placemarks).View())) return true;
    tmsyslog::Error("zuz_oz", "(error writing the airport overview '%s': %s)\n", path,
                    tmsysfile::LastErrorText());
    return false;
}
