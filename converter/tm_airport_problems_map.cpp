/*
 * Builds a GeoJSON FeatureCollection of the located problems of export results and writes it
 * durably to a file. MakeProblemsMap walks each result's located problems in order and writes one
 * Feature per problem. Its geometry is a Point or MultiPoint of the problem's finite places, or
 * null when none is finite. Its properties are the airport name, element, kind, message, file,
 * line and place count. Every text goes through AppendJsonText, so it is well-formed UTF-8 escaped
 * for a JSON string. WriteProblemsMap passes the whole text to WriteProblemsFile, which logs an
 * error line and returns false when the write fails.
 */
#include "converter/tm_airport_problems_map.h"

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "foundation/tmnumtext.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"
#include "storage/tmsysfile_write_group.h"

namespace {

// GeoJSON positions list longitude first, so x is written first and wrapped into -180..180 (190
// becomes -170); latitude is written as it is.
void AppendPosition(tmstring8& out, const vector2_float64& degrees) {
    out.AppendChar('[');
    TmAppendShortest(out, WrapToRange(degrees.x, -180.0, 180.0));
    out.AppendChar(',');
    TmAppendShortest(out, degrees.y);
    out.AppendChar(']');
}

// Non-finite places are dropped first, so a problem whose places are all NaN or infinite gets a
// null geometry, which a GeoJSON Feature allows. The "places" property still reports the problem's
// own place_count.
void AppendGeometry(tmstring8& out, const tm_airport_pd_problem& problem) {
    tmlist<vector2_float64> places;
    for (const vector2_float64& p : problem.places) {
        if (IsFinite(p)) places.Add(p);
    }
    if (places.IsEmpty()) {
        out.AppendString8("null");
        return;
    }
    if (places.Count() == 1) {
        out.AppendString8("{\"type\":\"Point\",\"coordinates\":");
        AppendPosition(out, places[0]);
        out.AppendChar('}');
        return;
    }
    out.AppendString8("{\"type\":\"MultiPoint\",\"coordinates\":[");
    for (uint64_t i = 0; i < places.Count(); ++i) {
        if (i > 0) out.AppendChar(',');
        AppendPosition(out, places[i]);
    }
    out.AppendString8("]}");
}

// Each property starts with a comma, so one must already be written before it; MakeProblemsMap
// writes "airport" first for that reason.
void AppendProperty(tmstring8& out, std::string_view name, std::string_view text) {
    out.AppendString8(",\"");
    out.AppendString8(name);
    out.AppendString8("\":\"");
    AppendJsonText(out, text);
    out.AppendChar('"');
}

}  // namespace

void AppendJsonText(tmstring8& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : TmUtf8Replacing(bytes)) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (b == '"' || b == '\\') {
            out.AppendChar('\\');
            out.AppendChar(c);
        } else if (b < 0x20 || b == 0x7f) {
            out.AppendString8("\\u00");
            out.AppendChar(kHex[b >> 4]);
            out.AppendChar(kHex[b & 15]);
        } else {
            out.AppendChar(c);
        }
    }
}

// first puts a bare newline before the first feature and a comma plus newline before each later
// one, so features sit one per line with no trailing comma. With no located problems the features
// array is empty.
tmstring8 MakeProblemsMap(std::span<const tmairport_pd_export_result> results) {
    tmstring8 out;
    out.AppendString8("{\"type\":\"FeatureCollection\",\"features\":[");
    bool first = true;
    for (const tmairport_pd_export_result& result : results) {
        for (const tm_airport_pd_problem& problem : result.located_problems) {
            out.AppendString8(first ? "\n" : ",\n");
            first = false;
            out.AppendString8("{\"type\":\"Feature\",\"geometry\":");
            AppendGeometry(out, problem);
            out.AppendString8(",\"properties\":{\"airport\":\"");
            AppendJsonText(out, result.name.View());
            out.AppendChar('"');
            AppendProperty(out, "element", ProblemElement(problem).View());
            AppendProperty(out, "kind", problem.kind.View());
            AppendProperty(out, "message", ProblemMessage(problem).View());
            AppendProperty(out, "file", problem.file.View());
            out.AppendString8(",\"line\":");
            out.AppendString8(tmstring8::InitFromUint64(problem.line).View());
            out.AppendString8(",\"places\":");
            out.AppendString8(tmstring8::InitFromUint64(problem.place_count).View());
            out.AppendString8("}}");
        }
    }
    out.AppendString8("\n]}\n");
    return out;
}

bool WriteProblemsMap(const tmfilename& path, std::span<const tmairport_pd_export_result> results) {
    return WriteProblemsFile(path, MakeProblemsMap(results), "problems map");
}

// The text is copied into a byte buffer for the durable write; what names the file in the error
// line.
bool WriteProblemsFile(const tmfilename& path, const tmstring8& text, std::string_view what) {
    tmbytes bytes;
    bytes.AppendBytes(text.View().data(), text.View().size());
    // On the disk with its folder when it returns, as the commits' files are.
    if (tmsysfile::WriteFileDurably(path, bytes.Span())) return true;
    tmsyslog::Error("zuz_oz", "(%s '%s' cannot be written: %s)\n", what, path, tmsysfile::LastErrorText());
    return false;
}
