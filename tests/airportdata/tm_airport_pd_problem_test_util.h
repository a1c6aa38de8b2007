#pragma once
// Helpers of the tests of problems told with their places: the course an element name ("tarmacs[2]") stands
// for in a placement record, and how far a place lies from it, so that a test checks each place against the
// placement file itself.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmvector.h"

namespace problem_test {

// The points (as the record holds them) of the tarmac, boundary or line an element names, and whether they
// close a ring; null for another element or an index the record does not have.
inline const tmlist<vector2_float64>* ElementCourse(const tm_airport_pd& airport, std::string_view element,
                                                    bool& closed) {
    const size_t open = element.find('[');
    if (open == std::string_view::npos || element.back() != ']') return nullptr;
    const std::string_view list = element.substr(0, open);
    const uint64_t index = std::stoull(std::string(element.substr(open + 1, element.size() - open - 2)));
    closed = list != "lines";
    if (list == "tarmacs" && index < airport.tarmacs.Count()) return &airport.tarmacs[index].points;
    if (list == "boundaries" && index < airport.boundaries.Count()) return &airport.boundaries[index].points;
    if (list == "lines" && index < airport.lines.Count()) return &airport.lines[index].points;
    return nullptr;
}

// Metres from a place (longitude, latitude degrees) to the nearest edge of a course whose points are radians
// (a converting load's record), both taken straight in longitude and latitude as the file writes them,
// measured on the scale of the sphere there.
inline double MetresFromCourse(const vector2_float64& degrees, const tmlist<vector2_float64>& points,
                               bool closed) {
    const vector2_float64 p = {degrees.x * kTmRadiansPerDegree, degrees.y * kTmRadiansPerDegree};
    const double east = 6378137.0 * TmCos(p.y);
    const double north = 6378137.0;
    const auto metres = [&](const vector2_float64& q) { return vector2_float64{q.x * east, q.y * north}; };
    double best = std::numeric_limits<double>::infinity();
    const uint64_t n = points.Count();
    for (uint64_t i = 0; i < n; ++i) {
        if (!closed && i + 1 == n && n > 1) break;
        const vector2_float64 a = metres(points[i]);
        const vector2_float64 b = metres(points[(i + 1) % n]);
        const vector2_float64 d = metres(p) - a;
        const vector2_float64 along = b - a;
        const double length2 = LengthSquared(along);
        const double t = length2 > 0 ? std::clamp(Dot(d, along) / length2, 0.0, 1.0) : 0.0;
        best = std::min(best, Length(d - t * along));
    }
    return best;
}

// A number as the property writer writes it ("%.15g").
inline std::string Written(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// How often part occurs in text (occurrences may overlap).
inline size_t Occurrences(std::string_view text, std::string_view part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace problem_test
