// The close-ups of the problems report as a maker looks at them: each is centred on its problem's places and
// drawn at a scale where the fault shows, every mark of it lies wholly inside it, and every place within the
// airport's reach is marked in one. Checked over every problem of the fixtures with places (XPRO, one of each
// kind; XCLOSE, a sliver and a sawtooth; XSLIVER, a sliver cut off by two edges of an apron of 90 points as
// tarmacs[300] of a large European airport has one; XSPREAD, tarmacs[16] crossing itself at three places
// 300 m apart, as a large American airport's does) and of the real airport nffn with a sliver cut into one of
// its tarmacs, a bow tie beside its runway and a line 200 km away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "converter/tarmacker.h"
#include "converter/tmairport_pd_problems_drawing.h"
#include "converter/tmairport_pd_problems_report.h"
#include "converter/tmairport_pd_record.h"
#include "converter_test_util.h"
#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_convert.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/foundation/log_capture.h"

namespace {

using namespace converter_test;

// The radius of a mark's disc in a close-up, units.
constexpr double kDisc = 6;

// nffn (tests/data/airportdata/nffn.tap) with problems cut into its real outlines: the longest edge of its
// first tarmac doubled back on itself, cutting off a sliver 0.29 m wide and 2.4 m long as XSLIVER's; a bow
// tie tarmac beside its first runway end; and a painted line 200 km north. Written as text.
std::string NffnWithProblems(const scratch_folder& folder) {
    tm_airport_pd airport;
    EXPECT_TRUE(LoadAirportPd(airport, Path(TM_TEST_DATA_DIR "/airportdata/nffn.tap"), false));
    if (airport.tarmacs.IsEmpty() || airport.runway_pairs.IsEmpty()) return {};
    const auto radians = [](const vector2_float64& degrees) { return degrees * kTmRadiansPerDegree; };
    const auto degrees = [](const vector2_float64& r) { return r * kTmDegreesPerRadian; };
    tmlist<vector2_float64>& ring = airport.tarmacs[0].points;
    uint64_t longest = 0;
    double length = 0;
    const vector2_float64 origin = radians(ring[0]);
    for (uint64_t k = 0; k + 1 < ring.Count(); ++k) {
        const double l =
            Length(GeodeticToLocal(origin, radians(ring[k + 1])) - GeodeticToLocal(origin, radians(ring[k])));
        if (l > length) {
            length = l;
            longest = k;
        }
    }
    EXPECT_GT(length, 20.0) << "an edge long enough for the detour";
    // The detour, in metres along the edge (u) and to its left (n) from its middle: 0.29 m on, back 2.4 m
    // and 0.29 m to the right (the sliver's tip), then across the edge at its middle to 7.2 m on and 0.87 m
    // to the left, as XSLIVER's points 18 to 20.
    const vector2_float64 a = radians(ring[longest]);
    const vector2_float64 b_local = GeodeticToLocal(a, radians(ring[longest + 1]));
    const vector2_float64 u = b_local * (1 / Length(b_local));
    const vector2_float64 n = {-u.y, u.x};
    const double middle = Length(b_local) / 2;
    tmlist<vector2_float64> detoured;
    for (uint64_t k = 0; k <= longest; ++k) detoured.Add(ring[k]);
    for (const vector2_float64& local :
         {(middle + 0.29) * u, (middle - 2.4) * u - 0.29 * n, (middle + 7.2) * u + 0.87 * n})
        detoured.Add(degrees(LocalToGeodetic(a, local)));
    for (uint64_t k = longest + 1; k < ring.Count(); ++k) detoured.Add(ring[k]);
    ring = std::move(detoured);

    const vector2_float64 at = airport.runway_pairs[0].runway_pair[0].threshold;
    tm_airport_pd_tarmac& bow_tie = *airport.tarmacs.AddDefault();
    for (const vector2_float64& d : {vector2_float64{0.001, 0.001}, vector2_float64{0.002, 0.002},
                                     vector2_float64{0.002, 0.001}, vector2_float64{0.001, 0.002}})
        bow_tie.points.Add(at + d);
    bow_tie.material = tmstring8::InitFromCString("asphalt_apron__typestd");
    tm_airport_pd_line& far = *airport.lines.AddDefault();
    far.points.Add(at + vector2_float64{0, 1.8});
    far.points.Add(at + vector2_float64{0.001, 1.8});
    far.name = tmstring8::InitFromCString("yellow");
    const std::string path = folder / "nffn_problems.tap";
    EXPECT_TRUE(SaveAirportPd(airport, Path(path), true));
    return ReadFile(path);
}

// The fixtures by name, each in in/<name>/<name>.tap.
const std::map<std::string, std::string>& Fixtures() {
    static const std::map<std::string, std::string> fixtures = {
        {"xpro", TM_TEST_DATA_DIR "/converter/xpro/xpro.tap"},
        {"xclose", TM_TEST_DATA_DIR "/converter/xclose/xclose.tap"},
        {"xsliver", TM_TEST_DATA_DIR "/converter/xsliver/xsliver.tap"},
        {"xspread", TM_TEST_DATA_DIR "/converter/xspread/xspread.tap"},
    };
    return fixtures;
}

// One airport as its conversion record keeps it for the report, with its placement record (converted).
struct converted_airport {
    tmairport_pd_record record;
    tm_airport_pd airport;
};

// Converts the fixtures and nffn with problems in one run; their records by name.
std::map<std::string, converted_airport> ConvertAll(const scratch_folder& folder) {
    std::map<std::string, std::string> texts;
    for (const auto& [name, path] : Fixtures()) texts[name] = ReadFile(path);
    texts["nffn"] = NffnWithProblems(folder);
    for (const auto& [name, text] : texts) WriteFile(folder / ("in/" + name + "/" + name + ".tap"), text);
    WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
    {
        log_capture log;
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    }
    std::map<std::string, converted_airport> airports;
    for (const auto& [name, text] : texts) {
        converted_airport& a = airports[name];
        const tmstring8 stem = tmstring8::FromView(name);
        EXPECT_EQ(LoadAirportRecord(AirportRecordPath(Path(folder / ("out/" + name + "/")), stem), a.record),
                  tmairport_pd_record_load::kLoaded)
            << name;
        EXPECT_TRUE(LoadAirportPd(a.airport, Path(folder / ("in/" + name + "/" + name + ".tap")), true))
            << name;
    }
    return airports;
}

// A view's marks of one problem (by ordinal).
std::vector<const tmairport_pd_drawing_mark*> MarksOf(const tmairport_pd_drawing_view& view,
                                                      uint32_t ordinal) {
    std::vector<const tmairport_pd_drawing_mark*> marks;
    for (const tmairport_pd_drawing_mark& mark : view.marks) {
        if (mark.problem == ordinal) marks.push_back(&mark);
    }
    return marks;
}

// A problem's place (degrees) in metres east and north of another.
vector2_float64 MetresFrom(const vector2_float64& from, const vector2_float64& to) {
    return GeodeticToLocal(from * kTmRadiansPerDegree, to * kTmRadiansPerDegree);
}

// Every close-up of every problem with places: it holds a mark of its problem, every mark of it lies wholly
// inside it, it is centred on its problem's marks, a ring's close-up outlines the ring; every place within
// the airport's reach is marked in a close-up of its problem, and a problem with none there (a far entry) has
// none. Then the cases that called for it: the sliver of XSLIVER (and the one cut into nffn) shown whole
// about its crossing, its 0.29 m at 11 units or more; XSPREAD's three places 300 m apart each in a close-up
// of its own; XCLOSE's sawtooth, 30 m apart, in one.
TEST(ProblemsCloseUps, EveryCloseUpIsCentredOnItsProblemsMarksAndHoldsThem) {
    scratch_folder folder;
    const std::map<std::string, converted_airport> airports = ConvertAll(folder);
    ASSERT_EQ(airports.size(), 5u);
    uint64_t checked = 0;
    for (const auto& [name, a] : airports) {
        SCOPED_TRACE(name);
        const std::span<const tm_airport_pd_problem> problems = a.record.located_problems.Span();
        const tmlist<uint64_t> numbers = PlacedProblemNumbers(problems);
        ASSERT_FALSE(numbers.IsEmpty()) << "every fixture has problems with places";
        const vector2_float64 reference = AirportReferencePoint(a.airport);
        for (uint32_t ordinal = 0; ordinal < numbers.Count(); ++ordinal) {
            const tm_airport_pd_problem& problem = problems[numbers[ordinal] - 1];
            SCOPED_TRACE(std::string(ProblemMessage(problem).View()));
            std::vector<uint32_t> near;
            for (uint32_t i = 0; i < problem.places.Count(); ++i) {
                const vector2_float64 local =
                    GeodeticToLocal(reference, problem.places[i] * kTmRadiansPerDegree);
                if (Length(local) <= kTmAirportReach) near.push_back(i);
            }
            std::vector<const tmairport_pd_drawing_view*> views;
            for (const tmairport_pd_drawing_view& view : a.record.drawing.views) {
                if (view.problem == static_cast<int32_t>(ordinal)) views.push_back(&view);
            }
            if (near.empty()) {
                EXPECT_TRUE(views.empty()) << "a place beyond the drawing has no close-up";
                EXPECT_EQ(problem.kind.View(), kTmProblemOutOfReach);
                continue;
            }
            ASSERT_FALSE(views.empty());
            std::vector<bool> marked(problem.places.Count(), false);
            for (const tmairport_pd_drawing_view* view : views) {
                EXPECT_EQ(view->width, kTmProblemCloseUpSize);
                EXPECT_EQ(view->height, kTmProblemCloseUpSize);
                const std::vector<const tmairport_pd_drawing_mark*> own = MarksOf(*view, ordinal);
                ASSERT_FALSE(own.empty()) << "a close-up holds its problem's marks";
                for (const tmairport_pd_drawing_mark& mark : view->marks) {
                    EXPECT_GE(mark.x / 10.0 - kDisc, 0);
                    EXPECT_LE(mark.x / 10.0 + kDisc, view->width);
                    EXPECT_GE(mark.y / 10.0 - kDisc, 0);
                    EXPECT_LE(mark.y / 10.0 + kDisc, view->height);
                }
                double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
                for (const tmairport_pd_drawing_mark* mark : own) {
                    marked[mark->place] = true;
                    left = std::min(left, mark->x / 10.0);
                    right = std::max(right, mark->x / 10.0);
                    top = std::min(top, mark->y / 10.0);
                    bottom = std::max(bottom, mark->y / 10.0);
                }
                EXPECT_NEAR((left + right) / 2, view->width / 2.0, 1.0) << "centred on its places";
                EXPECT_NEAR((top + bottom) / 2, view->height / 2.0, 1.0) << "centred on its places";
                if (problem.list.View() == "tarmacs") {
                    EXPECT_TRUE(std::any_of(
                        view->parts.begin(), view->parts.end(),
                        [](const tmairport_pd_drawing_part& p) { return p.layer == kTmDrawingElementRing; }))
                        << "the ring outlined";
                }
                ++checked;
            }
            for (const uint32_t i : near) EXPECT_TRUE(marked[i]) << "place " << i << " marked in a close-up";
        }
    }
    EXPECT_EQ(checked, 12u) << "close-ups checked: XPRO's 4, XCLOSE's 2, XSLIVER's 1, XSPREAD's 3, nffn's 2";

    // The slivers: one close-up about the crossing that shows all of the loop it cuts off, out to its tip
    // 2.4 m away, at a scale where its 0.29 m take 11 units or more.
    for (const char* name : {"xsliver", "nffn"}) {
        SCOPED_TRACE(name);
        const converted_airport& a = airports.at(name);
        const tm_airport_pd_problem* sliver = nullptr;
        uint32_t ordinal = 0;
        const tmlist<uint64_t> numbers = PlacedProblemNumbers(a.record.located_problems.Span());
        for (uint32_t k = 0; k < numbers.Count(); ++k) {
            const tm_airport_pd_problem& p = a.record.located_problems[numbers[k] - 1];
            if (p.kind.View() == kTmProblemCrossing && ProblemElement(p).View() == "tarmacs[0]") {
                sliver = &p;
                ordinal = k;
            }
        }
        ASSERT_NE(sliver, nullptr);
        ASSERT_EQ(sliver->places.Count(), 1u);
        std::vector<const tmairport_pd_drawing_view*> views;
        for (const tmairport_pd_drawing_view& view : a.record.drawing.views) {
            if (view.problem == static_cast<int32_t>(ordinal)) views.push_back(&view);
        }
        ASSERT_EQ(views.size(), 1u);
        const double across = views[0]->width * views[0]->metres_per_unit;
        // The tip: the loop's corner farthest from the crossing, among the points the message names.
        double tip = 0;
        const tmlist<vector2_float64>& ring = a.airport.tarmacs[0].points;
        for (const vector2_float64& p : ring) {
            const double d = Length(MetresFrom(sliver->places[0], p * kTmDegreesPerRadian));
            if (d < 3.0) tip = std::max(tip, d);
        }
        EXPECT_GT(tip, 2.3);
        EXPECT_GT(across / 2, tip) << "the loop's tip inside the close-up";
        EXPECT_GE(0.29 / views[0]->metres_per_unit, 11.0) << across << " m across";
    }

    // XSPREAD's places, 300 m apart: a close-up each, each of one mark at its centre.
    const converted_airport& spread = airports.at("xspread");
    ASSERT_EQ(spread.record.located_problems.Count(), 1u);
    EXPECT_EQ(ProblemElement(spread.record.located_problems[0]).View(), "tarmacs[16]");
    ASSERT_EQ(spread.record.located_problems[0].places.Count(), 3u);
    ASSERT_EQ(spread.record.drawing.views.Count(), 4u);
    for (uint32_t v = 1; v < 4; ++v) {
        const tmairport_pd_drawing_view& view = spread.record.drawing.views[v];
        ASSERT_EQ(view.marks.Count(), 1u);
        EXPECT_EQ(view.marks[0].place, v - 1);
        EXPECT_LE(view.width * view.metres_per_unit, 60.0 + 1e-9);
    }

    // XCLOSE's sawtooth, its places 30 m apart: one close-up holds all three.
    const converted_airport& close = airports.at("xclose");
    ASSERT_EQ(close.record.drawing.views.Count(), 3u);
    EXPECT_EQ(close.record.drawing.views[2].marks.Count(), 3u);
    EXPECT_LE(close.record.drawing.views[2].width * close.record.drawing.views[2].metres_per_unit, 150.0);
}

// A problem whose place lies beyond the drawing (an entry left out for lying 200 km away) has no close-up,
// and the report's list says why, beside its message, which tells how far it lies.
TEST(ProblemsCloseUps, FarEntryHasNoCloseUpAndTheListSaysWhy) {
    scratch_folder folder;
    WriteFile(folder / "in/xpro/xpro.tap", ReadFile(Fixtures().at("xpro")));
    WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
    {
        log_capture log;
        ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    }
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    for (const int problem : {1, 4}) {
        SCOPED_TRACE(problem);
        const std::string id = "airport-1-problem-" + std::to_string(problem);
        const size_t item = report.find("<li class=\"problem\" id=\"" + id + "\"");
        ASSERT_NE(item, std::string::npos);
        const std::string text = report.substr(item, report.find("</li>", item) - item);
        EXPECT_NE(text.find("lies 200.1 km from the reference point"), std::string::npos) << text;
        EXPECT_NE(text.find("<span class=\"nocloseup\">(no close-up: its place lies farther than 100 km from "
                            "the airport's reference point, beyond the drawing"),
                  std::string::npos)
            << text;
        EXPECT_EQ(report.find("id=\"airport-1-closeup-" + std::to_string(problem) + "\""), std::string::npos);
    }
    for (const int problem : {2, 3, 5, 6}) {
        EXPECT_NE(report.find("id=\"airport-1-closeup-" + std::to_string(problem) + "\""), std::string::npos)
            << problem;
    }
}

// A ring that touches itself at more places than a problem gets close-ups (24 places 400 m apart, as a
// large French airport's tarmac does): the first 12 get one each, and the list says which places have none
// and why, so that no place seems forgotten; a problem whose places all have close-ups says nothing of it.
TEST(ProblemsCloseUps, PlacesBeyondTheCloseUpsAreNamedInTheList) {
    struct Case {
        const char* what;
        int places;
        std::string note;  // the words after the message; empty: none
    };
    const Case kCases[] = {
        {"24 places", 24,
         "<span class=\"nocloseup\">(no close-up for 1m to 1x, 12 of its 24 places: a problem gets at most "
         "12 "
         "close-ups; the drawing marks every place)</span>"},
        {"14 places", 14,
         "<span class=\"nocloseup\">(no close-up for 1m, 1n, 2 of its 14 places: a problem gets at most 12 "
         "close-ups; the drawing marks every place)</span>"},
        {"12 places", 12, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tm_airport_pd airport;
        airport.helipads.AddDefault()->position = vector2_float64{8.2, 46.9} * kTmRadiansPerDegree;
        tmlist<tmairport_pd_export_result> results;
        tmairport_pd_export_result& result = *results.AddDefault();
        result.name = tmstring8::InitFromCString("xmany");
        tm_airport_pd_problem& problem = *result.located_problems.AddDefault();
        problem.kind = tmstring8::FromView(kTmProblemTouch);
        problem.level = tmstring8::FromView(kTmProblemWarning);
        problem.list = tmstring8::InitFromCString("tarmacs");
        problem.index = 30;
        problem.text = tmstring8::InitFromCString("the ring touches itself");
        // 400 m apart along a parallel: each place its own window.
        for (int i = 0; i < c.places; ++i) problem.places.Add({8.2 + 0.00525 * (i - c.places / 2), 46.9});
        problem.place_count = static_cast<uint32>(c.places);
        result.problems.Add(ProblemLine("xmany", problem));
        result.drawing = MakeProblemsDrawing(airport, result.located_problems.Span());
        ASSERT_EQ(result.drawing.views.Count(), 1u + std::min<uint64_t>(c.places, kTmProblemMaxCloseUps));
        ASSERT_EQ(result.drawing.views[0].marks.Count(), static_cast<uint64_t>(c.places))
            << "the whole drawing marks every place";
        const std::string report(MakeProblemsReport(results.Span(), tmairport_pd_export_counts{}).View());
        const size_t item = report.find("<li class=\"problem\"");
        ASSERT_NE(item, std::string::npos);
        const size_t message = report.find("the ring touches itself", item);
        ASSERT_NE(message, std::string::npos);
        const std::string after = report.substr(message + 23, report.find('\n', message) - message - 23);
        if (c.note.empty()) {
            EXPECT_EQ(after.find("nocloseup"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after.substr(0, c.note.size() + 1), " " + c.note) << after;
        }
    }
}

}  // namespace
