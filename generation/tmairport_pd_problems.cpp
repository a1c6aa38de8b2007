#include "generation/tmairport_pd_problems.h"

#include <cmath>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_format.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmring_crossing.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_lines.h"

namespace {

constexpr tmhashname kChannel = "application";
// Placement files give positions to about a millimetre (eight decimals of a degree), and the local frame
// bows an edge drawn straight in longitude and latitude by some millimetres over a few hundred metres: a
// corner within 1 cm of an edge (in the local frame, metres) was drawn on it.
constexpr double kOnEdge = 0.01;

template <class... A>
tmstring8 Format(std::string_view format, const A&... args) {
    tmstring8 text;
    tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), text);
    return text;
}

// The file line the element begins on; the placement file is read once, for the airport's first problem.
uint32_t SourceLine(tmairport_pd_convert_state& state, std::string_view element) {
    if (state.tap_path.IsEmpty()) return 0;
    if (!state.tap_read) {
        state.tap_read = true;
        if (tmsysfile::ReadFileWithin(state.tap_path, state.tap_bytes, kTmPropertyFileLimit) < 0)
            state.tap_bytes = tmbytes();
    }
    return TmSourceLineOf(state.tap_bytes.Span(), element);
}

// A problem of the state's placement file at the element: kind, file, element and line.
tm_airport_pd_problem StartProblem(tmairport_pd_convert_state& state, std::string_view kind,
                                   std::string_view list, uint64_t file_index) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kind);
    if (!state.tap_path.IsEmpty()) problem.file = state.tap_path.GetFileName().ToUtf8();
    problem.list = tmstring8::FromView(list);
    problem.index = static_cast<uint32>(file_index);
    problem.line = SourceLine(state, ProblemElement(problem).View());
    return problem;
}

vector2_float64 Degrees(const vector2_float64& radians) {
    return {radians.x * kTmDegreesPerRadian, radians.y * kTmDegreesPerRadian};
}

// " at latitude 46.9001234, longitude 8.2001234" and, for more places, " and N more places".
tmstring8 PlacesText(const tm_airport_pd_problem& problem) {
    if (problem.places.IsEmpty()) return {};
    tmstring8 text = Format(" at latitude %.7f, longitude %.7f", problem.places[0].y, problem.places[0].x);
    if (problem.place_count > 1) {
        text.AppendString8(
            Format(" and %u more place%s", problem.place_count - 1, problem.place_count == 2 ? "" : "s")
                .View());
    }
    return text;
}

// The problem is logged (error or warning) and kept.
void Keep(tmairport_pd_convert_state& state, const tmstring16& airport_name, tm_airport_pd_problem problem,
          bool error) {
    if (error) {
        tmsyslog::Error(kChannel, "airport '%s':  %s\n", airport_name, ProblemMessage(problem));
    } else {
        tmsyslog::Warning(kChannel, "airport '%s':  %s\n", airport_name, ProblemMessage(problem));
    }
    state.problems.Add(std::move(problem));
}

}  // namespace

void ReportRingProblem(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::span<const vector2_float64> drawn,
                       std::span<const vector2_float64> meshed, bool paved_hull) {
    // The drawn ring in the frame the outline was meshed in, point for point.
    std::vector<vector2_float64> local;
    local.reserve(drawn.size());
    for (const vector2_float64& p : drawn) local.push_back(GeodeticToLocal(state.reference_point, p));
    std::vector<tmring_contact> contacts = RingContacts(local, kOnEdge);
    const bool as_meshed = contacts.empty();
    if (as_meshed) contacts = RingContacts(meshed, kOnEdge);
    if (contacts.empty()) return;  // the triangulation and RingContacts never disagree on a ring

    bool crossing = false;
    for (const tmring_contact& contact : contacts) crossing = crossing || IsCrossingContact(contact.form);
    tm_airport_pd_problem problem = StartProblem(state, crossing ? kTmProblemCrossing : kTmProblemTouch, list,
                                                 state.origins.FileIndex(list, index));
    tmring_contact_form form = contacts[0].form;
    for (const tmring_contact& contact : contacts) {
        if (IsCrossingContact(contact.form) != crossing) continue;
        if (problem.place_count++ == 0) form = contact.form;
        if (problem.places.Count() >= kTmProblemMaxPlaces) continue;
        vector2_float64 place;
        if (as_meshed) {
            place = LocalToGeodetic(state.reference_point, contact.point);
        } else if (contact.form != tmring_contact_form::kEdgesCross) {
            place = drawn[contact.corner];
        } else {
            // On the drawn edge at the share of its length where the edges cross in the local frame, the
            // short way round in longitude as the frame takes it.
            const vector2_float64& a = drawn[contact.edge_start];
            const vector2_float64& b = drawn[contact.edge_end];
            place = {a.x + contact.along * WrapToRange(b.x - a.x, -kTmPi, kTmPi),
                     a.y + contact.along * (b.y - a.y)};
        }
        problem.places.Add(Degrees(place));
    }
    const std::string_view subject = paved_hull ? "the paved hull in its place"
                                     : as_meshed
                                         ? "the ring as meshed (points moved onto close points of other "
                                           "outlines)"
                                         : "the ring";
    problem.text = crossing
                       ? Format("%s crosses itself (%s)%s: its ground is what the even-odd rule encloses",
                                subject, RingContactWords(form), PlacesText(problem))
                       : Format("%s touches itself without crossing (%s)%s: its ground is as drawn", subject,
                                RingContactWords(form), PlacesText(problem));
    Keep(state, airport_name, std::move(problem), false);
}

void ReportLeftOutRing(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                       std::string_view list, uint64_t index, std::string_view reason, bool paved_hull) {
    tm_airport_pd_problem problem = StartProblem(state, {}, list, state.origins.FileIndex(list, index));
    tmsyslog::Warning(kChannel, "airport '%s':  %s%s:  left out of the ground: %s\n", airport_name,
                      ProblemWhere(problem), paved_hull ? " (the paved hull in its place)" : "", reason);
}

void ReportShortLine(tmairport_pd_convert_state& state, const tmstring16& airport_name, uint64_t index,
                     const tm_airport_pd_line& line, std::string_view why) {
    tm_airport_pd_problem problem =
        StartProblem(state, kTmProblemShortLine, "lines", state.origins.FileIndex("lines", index));
    problem.place_count = static_cast<uint32>(line.points.Count());
    for (uint64_t i = 0; i < line.points.Count() && i < kTmProblemMaxPlaces; ++i)
        problem.places.Add(Degrees(line.points[i]));
    tmstring8 first;
    if (!problem.places.IsEmpty())
        first = Format(", from latitude %.7f, longitude %.7f", problem.places[0].y, problem.places[0].x);
    problem.text = Format("the line '%s' is too short to draw (%s)%s: left out", line.name, why, first);
    Keep(state, airport_name, std::move(problem), true);
}
