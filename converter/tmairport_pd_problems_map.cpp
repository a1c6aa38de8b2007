/*
 * Turns the run's results into the GeoJSON problems map and writes it to disk. MakeProblemsMap
 * walks each result's located problems in order and emits one Feature per problem. The geometry
 * comes from AppendGeometry, and the properties come from AppendProperty and AppendNumber, each of
 * which starts with a comma, so "id" has to be written first. The id is ProblemMapId's hash, made
 * unique within one airport by counting repeats in a map that is reset for each result.
 * WriteProblemsFile, which the report also uses, leaves a file that already holds the bytes alone
 * and otherwise writes it durably, logging on failure.
 */
#include "converter/tmairport_pd_problems_map.h"

#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "converter/tmairport_pd_problems_drawing.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmhashname.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"
#include "storage/tmsysfile_write_group.h"

namespace {

// A coordinate with 7 decimals, whatever the locale.
void AppendCoordinate(tmstring8& out, double degrees) {
    // std::to_chars does not depend on the locale. With 7 fixed decimals, 8.2015 becomes
    // "8.2015000". If the fixed form does not fit the 48 bytes, nothing is appended.
    char text[48];
    const auto [end, error] = std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 7);
    out.AppendString8(std::string_view(text, error == std::errc() ? static_cast<size_t>(end - text) : 0));
}

void AppendPosition(tmstring8& out, const vector2_float64& degrees) {
    out.AppendChar('[');
    // GeoJSON positions are [longitude, latitude], so x goes first and only x is wrapped: 190 is
    // written as -170. Latitude is written as it stands.
    AppendCoordinate(out, WrapToRange(degrees.x, -180.0, 180.0));
    out.AppendChar(',');
    AppendCoordinate(out, degrees.y);
    out.AppendChar(']');
}

// A MultiPoint of the places on the globe, or null.
void AppendGeometry(tmstring8& out, const tm_airport_pd_problem& problem) {
    // first stays true until a place passes ProblemPlaceIsOnGlobe. With no such place the geometry
    // is the JSON null, never an empty MultiPoint.
    bool first = true;
    for (const vector2_float64& p : problem.places) {
        if (!ProblemPlaceIsOnGlobe(p)) continue;
        out.AppendString8(first ? "{\"type\":\"MultiPoint\",\"coordinates\":[" : ",");
        first = false;
        AppendPosition(out, p);
    }
    out.AppendString8(first ? "null" : "]}");
}

// The leading comma means a property can only follow one already written, which is the "id" that
// MakeProblemsMap opens the properties with.
void AppendProperty(tmstring8& out, std::string_view name, std::string_view text) {
    out.AppendString8(",\"");
    out.AppendString8(name);
    out.AppendString8("\":\"");
    AppendJsonText(out, text);
    out.AppendChar('"');
}

void AppendNumber(tmstring8& out, std::string_view name, uint64_t value) {
    out.AppendString8(",\"");
    out.AppendString8(name);
    out.AppendString8("\":");
    out.AppendString8(tmstring8::InitFromUint64(value).View());
}

// True when the message names every point the words of a place quote ("<words>; points[3] at 8.2 46.9,
// points[4] at ..."): the part after their last "; ", each of its ", "-parted names with coordinates.
bool NamesPlacePoints(std::string_view message, std::string_view words) {
    // For words "edges cross; points[3] at 8.2 46.9, points[4] at 8.3 46.9", the tail after the
    // last "; " is split at ", " into two names, and each name must occur in the message.
    // Coordinates are separated by spaces, not ", ", so they stay inside their name. Words without
    // "; " are split whole.
    const uint64_t semicolon = words.rfind("; ");
    std::string_view points = semicolon == std::string_view::npos ? words : words.substr(semicolon + 2);
    while (!points.empty()) {
        const uint64_t comma = points.find(", ");
        const std::string_view one = points.substr(0, comma);
        if (message.find(one) == std::string_view::npos) return false;
        if (comma == std::string_view::npos) break;
        points.remove_prefix(comma + 2);
    }
    return true;
}

}  // namespace

tmstring8 ProblemMapMessage(const tm_airport_pd_problem& problem) {
    tmstring8 message = ProblemMessage(problem);
    // The loop is bounded by both counts, so words for places that were not kept are never added.
    // Place 1 is written as "; place b: ...".
    for (uint64_t i = 0; i < problem.place_points.Count() && i < problem.places.Count(); ++i) {
        const tmstring8& words = problem.place_points[i];
        if (words.IsEmpty() || NamesPlacePoints(message.View(), words.View())) continue;
        message.AppendString8("; place ");
        message.AppendString8(ProblemPlaceLetters(i).View());
        message.AppendString8(": ");
        message.AppendString8(words.View());
    }
    return message;
}

void AppendJsonText(tmstring8& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : TmUtf8Showing(bytes)) {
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

tmstring8 ProblemMapId(std::string_view airport, const tm_airport_pd_problem& problem) {
    const tmstring8 element = ProblemElement(problem);
    // Each field is followed by a zero byte, so field boundaries count: airport "ab" with file "c"
    // hashes differently from "a" with "bc". The message joins the hash only when the element is
    // empty. The result is written in base 16 over 16 digits.
    uint64_t h = kTmHashOffsetBasis;
    const auto add = [&h](std::string_view text) {
        h = TmHashContinue(h, text.data(), text.size());
        h = TmHashStep(h, 0);
    };
    add(airport);
    add(problem.file.View());
    add(element.View());
    add(problem.kind.View());
    if (element.IsEmpty()) add(problem.text.View());
    return tmstring8::InitFromUint64(TmHashFinish(h), 16, 16);
}

tmstring8 MakeProblemsMap(std::span<const tmairport_pd_export_result> results) {
    tmstring8 out;
    out.AppendString8("{\"type\":\"FeatureCollection\",\"features\":[");
    bool first = true;
    for (const tmairport_pd_export_result& result : results) {
        const tmstring8 folder = result.input_folder.ToUtf8();
        // The counts are per result, so the same id in two airports gets no suffix. They are per
        // airport because the airport's name is hashed into the id.
        std::map<std::string, uint64_t> ids;
        for (const tm_airport_pd_problem& problem : result.located_problems) {
            out.AppendString8(first ? "\n" : ",\n");
            first = false;
            out.AppendString8("{\"type\":\"Feature\",\"geometry\":");
            AppendGeometry(out, problem);
            out.AppendString8(",\"properties\":{\"id\":\"");
            tmstring8 id = ProblemMapId(result.name.View(), problem);
            // The map's value starts at 0, so the first problem with an id counts 1 and keeps the
            // bare id. The second gets "-2", the third "-3".
            const uint64_t seen = ++ids[std::string(id.View())];
            if (seen > 1) {
                id.AppendChar('-');
                id.AppendString8(tmstring8::InitFromUint64(seen).View());
            }
            out.AppendString8(id.View());
            out.AppendChar('"');
            AppendProperty(out, "level", problem.level.View());
            AppendProperty(out, "kind", problem.kind.View());
            AppendProperty(out, "airport", result.name.View());
            AppendProperty(out, "icao", result.icao.View());
            AppendProperty(out, "folder", folder.View());
            AppendProperty(out, "file", problem.file.View());
            AppendNumber(out, "line", problem.line);
            // A negative offset means that no byte offset is known, and it is written as null.
            if (problem.offset >= 0) {
                AppendNumber(out, "offset", static_cast<uint64_t>(problem.offset));
            } else {
                out.AppendString8(",\"offset\":null");
            }
            AppendProperty(out, "element", ProblemElement(problem).View());
            AppendProperty(out, "message", ProblemMapMessage(problem).View());
            AppendNumber(out, "places", problem.place_count);
            // The comparison keeps the unsigned subtraction from wrapping when a record holds
            // fewer places than it has kept. In that case not_mapped is 0.
            AppendNumber(out, "not_mapped",
                         problem.place_count > problem.places.Count()
                             ? problem.place_count - problem.places.Count()
                             : 0);
            // Each kept place with points gets its own property, "points_a", "points_b", and so
            // on, named by the same letters as the report's labels.
            for (uint64_t i = 0; i < problem.place_points.Count() && i < problem.places.Count(); ++i) {
                if (problem.place_points[i].IsEmpty()) continue;
                tmstring8 name = tmstring8::InitFromCString("points_");
                name.AppendString8(ProblemPlaceLetters(i).View());
                AppendProperty(out, name.View(), problem.place_points[i].View());
            }
            out.AppendString8("}}");
        }
    }
    out.AppendString8("\n]}\n");
    return out;
}

bool WriteProblemsMap(const tmfilename& path, std::span<const tmairport_pd_export_result> results,
                      bool* kept) {
    return WriteProblemsFile(path, MakeProblemsMap(results), "problems map", kept);
}

// Turns the text into bytes so that it can be compared with what the file holds and then written.
bool WriteProblemsFile(const tmfilename& path, const tmstring8& text, std::string_view what, bool* kept) {
    tmbytes bytes;
    bytes.AppendBytes(text.View().data(), text.View().size());
    // A file that holds these bytes already stays as it is (its inode and time kept), as every output does;
    // else it is on the disk with its folder when this returns, as the commits' files are.
    const bool held = tmsysfile::HoldsBytes(path, bytes.Span());
    // kept is set before any write is tried. It is true only when the file already held these
    // exact bytes.
    if (kept) *kept = held;
    if (held || tmsysfile::WriteFileDurably(path, bytes.Span())) return true;
    // This is reached only when the file differed and the durable write failed.
    tmsyslog::Error("zuz_oz", "(%s '%s' cannot be written: %s)\n", what, path, tmsysfile::LastErrorText());
    return false;
}
