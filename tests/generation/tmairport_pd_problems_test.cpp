// Problems of a placement file told with their places: a ring the ground finds crossing or touching itself
// and a line too short to draw name the element as the file does (its index there, whatever was left out
// before), say how the ring meets itself, and place the problem in degrees on the element as the file holds
// it.

#include "generation/tmairport_pd_problems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_convert.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/airportdata/tm_airport_pd_problem_test_util.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmconvert_test_util.h"

namespace tmairport_pd_problems_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Placement records laid out in local metres about (8.2, 46.9) degrees.
const vector2_float64 kSite = {8.2 * kTmRadiansPerDegree, 46.9 * kTmRadiansPerDegree};

vector2_float64 Geo(const vector2_float64& local) {
    return LocalToGeodetic(kSite, local);
}

tm_airport_pd_tarmac Tarmac(const std::vector<vector2_float64>& local, int32_t level = 0) {
    tm_airport_pd_tarmac tarmac;
    for (const vector2_float64& p : local) tarmac.points.Add(Geo(p));
    tarmac.material = tmstring8::InitFromCString("asphalt_apron__typestd");
    tarmac.level = level;
    return tarmac;
}

tm_airport_pd_boundary Boundary(const std::vector<vector2_float64>& local) {
    tm_airport_pd_boundary boundary;
    for (const vector2_float64& p : local) boundary.points.Add(Geo(p));
    return boundary;
}

tm_airport_pd_line Line(const std::vector<vector2_float64>& local) {
    tm_airport_pd_line line;
    line.name = tmstring8::InitFromCString("yellow");
    for (const vector2_float64& p : local) line.points.Add(Geo(p));
    return line;
}

// A runway along the x axis and an apron north of it, which meet nothing.
tm_airport_pd Field() {
    tm_airport_pd airport;
    airport.icao.Assign("XFLD");
    tm_airport_pd_rwy_pair& pair = *airport.runway_pairs.AddDefault();
    pair.runway_pair[0].threshold = Geo({-400, 0});
    pair.runway_pair[1].threshold = Geo({400, 0});
    pair.width = 30;
    airport.tarmacs.Add(Tarmac({{-100, 40}, {100, 40}, {100, 120}, {-100, 120}}));
    return airport;
}

struct converted {
    tmairport_pd_convert_state state;
    tmairport_pd_scene scene;
    std::vector<std::string> log;
};

void Convert(converted& out, const tm_airport_pd& airport, bool fuse = false) {
    out.state.airport = airport;
    tmairport_pd_convert_settings settings;
    settings.fuse_close_ground_mesh_points = fuse;
    log_capture log;
    ConvertAirportRecords(out.state, tmstring16::InitFromCString("test"), settings, tm_airport_pd(),
                          convert_test::Resources(), tmairport_pd_detailed_file::kNone, out.scene);
    out.log = log.Messages();
}

// Metres between a place (degrees) and a point of the local frame.
double MetresFrom(const vector2_float64& degrees, const vector2_float64& local) {
    const vector2_float64 p = {degrees.x * kTmRadiansPerDegree, degrees.y * kTmRadiansPerDegree};
    return Length(GeodeticToLocal(kSite, p) - local);
}

// One ring of each form the ground meets: what kind of problem it is, how the line says the ring meets
// itself, and where: every place lies on the ring as the record holds it, the first where the fixture has
// it, and the line logged is the problem's own message.
TEST(GroundProblems, RingsAreToldWithTheirElementFormAndPlace) {
    struct Case {
        const char* what;
        std::vector<vector2_float64> ring;  // local metres: a tarmac after the field's apron, or its boundary
        bool boundary;
        std::string kind;
        std::string words;
        vector2_float64 place;  // local metres
        // A tarmac above it whose first point lies within 0.1 m of two of the ring's, which the ground mesh
        // joins onto it (empty: none).
        std::vector<vector2_float64> joining = {};
    };
    const Case kCases[] = {
        {"bow tie",
         {{-200, -200}, {200, -100}, {200, -200}, {-200, -100}},
         false,
         "crossing",
         "the ring crosses itself (points[0]-points[1] crosses points[2]-points[3]) at ",
         {0, -150}},
        {"bow tie through a corner passed twice",
         {{-200, -200}, {0, -150}, {200, -100}, {200, -200}, {0, -150}, {-200, -100}},
         false,
         "crossing",
         "the ring crosses itself (points[1] and points[4] are one point, where it crosses over) at ",
         {0, -150}},
        {"two lobes sharing a corner",
         {{-200, -200}, {0, -200}, {0, -150}, {200, -150}, {200, -100}, {0, -100}, {0, -150}, {-200, -150}},
         false,
         "touch",
         "the ring touches itself without crossing (points[2] and points[6] are one point) at ",
         {0, -150}},
        {"corner on an edge",
         {{-200, -200}, {200, -200}, {200, -100}, {0, -200}, {-200, -100}},
         false,
         "touch",
         "the ring touches itself without crossing (points[3] on points[0]-points[1]) at ",
         {0, -200}},
        {"spike",
         {{-200, -200}, {200, -200}, {200, -100}, {0, -100}, {0, -50}, {0, -100}, {-200, -100}},
         false,
         "touch",
         "the ring touches itself without crossing (points[3] and points[5] are one point, where two edges "
         "run along each other) at ",
         {0, -100}},
        {"boundary crossing itself",
         {{-150, 200}, {150, 400}, {150, 200}, {-150, 400}},
         true,
         "crossing",
         "the ring crosses itself (points[0]-points[1] crosses points[2]-points[3]) at ",
         {0, 300}},
        {"two corners 4 cm apart, joined onto another outline's point",
         {{-200, -200},
          {0, -200},
          {0, -150},
          {200, -150},
          {200, -100},
          {0, -100},
          {0, -149.96},
          {-200, -149.96}},
         false,
         "touch",
         "the ring as meshed (points moved onto close points of other outlines) touches itself without "
         "crossing "
         "(a point visited twice) at ",
         {0, -149.98},
         {{0, -149.98}, {10, -160}, {20, -149.98}, {10, -140}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tm_airport_pd airport = Field();
        if (c.boundary) {
            airport.boundaries.Add(Boundary(c.ring));
        } else {
            airport.tarmacs.Add(Tarmac(c.ring));
        }
        if (!c.joining.empty()) airport.tarmacs.Add(Tarmac(c.joining, 5));
        const std::string element = c.boundary ? "boundaries[0]" : "tarmacs[1]";
        converted r;
        Convert(r, airport, !c.joining.empty());
        ASSERT_EQ(r.state.problems.Count(), 1u);
        const tm_airport_pd_problem& problem = r.state.problems[0];
        EXPECT_EQ(problem.kind.View(), c.kind);
        EXPECT_EQ(ProblemElement(problem).View(), element);
        EXPECT_TRUE(problem.file.IsEmpty()) << "converted from memory";
        EXPECT_EQ(problem.line, 0u);
        EXPECT_EQ(std::string(problem.text.View()).rfind(c.words, 0), 0u) << problem.text.View();
        EXPECT_EQ(
            std::count(r.log.begin(), r.log.end(),
                       "WARNING:  airport 'test':  " + element + ":  " + std::string(problem.text.View())),
            1);
        ASSERT_GE(problem.places.Count(), 1u);
        EXPECT_EQ(problem.place_count, problem.places.Count());
        EXPECT_LT(MetresFrom(problem.places[0], c.place), 0.01);
        const tmlist<vector2_float64>& ring =
            c.boundary ? airport.boundaries[0].points : airport.tarmacs[1].points;
        for (const vector2_float64& place : problem.places) {
            // Joined points moved up to 2 cm; every other place is on the ring as drawn.
            EXPECT_LT(problem_test::MetresFromCourse(place, ring, true), c.joining.empty() ? 1e-6 : 0.03);
        }
        // The ring as drawn quotes each point it names, once, with its coordinates as the engine's writer
        // writes them (no file here): longitude first, 15 digits.
        const std::string text(problem.text.View());
        size_t quoted = 0;
        for (size_t k = 0; k < ring.Count(); ++k) {
            const std::string name = "points[" + std::to_string(k) + "]";
            if (text.find(name + "-") == std::string::npos && text.find(name + " ") == std::string::npos &&
                text.find(name + ")") == std::string::npos)
                continue;
            const vector2_float64 degrees = ring[k] * kTmDegreesPerRadian;
            const std::string at =
                name + " at " + problem_test::Written(degrees.x) + " " + problem_test::Written(degrees.y);
            EXPECT_EQ(problem_test::Occurrences(text, at), 1u) << at << "\n" << text;
            ++quoted;
        }
        EXPECT_EQ(quoted > 0, c.joining.empty()) << "the meshed outline's points are none of the file's";
    }
}

// The line the log writes of a told problem is the text ProblemLine makes of the problem again, whatever
// the airport's name (one holding a byte that is not UTF-8, none at all), so that the lines of a batch's
// summary are found to be the told problems'.
TEST(GroundProblems, LoggedLineIsTheOneProblemLineMakesAgain) {
    struct Case {
        const char* what;
        std::string name;  // UTF-8
    };
    const Case kCases[] = {{"a name", "test"}, {"a byte that is not UTF-8", "x\xff"}, {"no name", ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const bool error : {true, false}) {
            log_capture log;
            TellEntryProblem(nullptr, tmstring16::InitFromUtf8(c.name), kTmProblemLeftOut, error, "tarmacs",
                             3, {}, "fewer than three distinct points", "left out");
            tm_airport_pd_problem problem;
            problem.kind = tmstring8::FromView(kTmProblemLeftOut);
            problem.level = tmstring8::FromView(error ? kTmProblemError : kTmProblemWarning);
            problem.list = tmstring8::InitFromCString("tarmacs");
            problem.index = 3;
            problem.text = tmstring8::InitFromCString("fewer than three distinct points: left out");
            const std::string line(ProblemLine(c.name, problem).View());
            EXPECT_EQ(log.Messages(), std::vector<std::string>{line});
            EXPECT_EQ(line.ends_with("tarmacs[3]:  fewer than three distinct points: left out"), true)
                << line;
        }
    }
}

// Many problems of one kind, or lines of one fixed text, log their first kTmProblemLinesPerKind lines in file
// order and then one line counting the rest; the state keeps every problem and place, and the counting lines
// apart.
TEST(GroundProblems, ManyOfOneKindLogTheFirstLinesAndCountTheRest) {
    constexpr int kMany = 25;
    tm_airport_pd airport = Field();
    airport.runway_pairs[0].material = tmstring8::InitFromCString("asphalt_runway__typestd");
    for (int i = 0; i < kMany; ++i) {
        // A line of one point (too short), and an apron of a material no one knows, side by side.
        airport.lines.Add(Line({{10.0 * i, 300}}));
        tm_airport_pd_tarmac& apron =
            airport.tarmacs.Add(Tarmac({{10.0 * i, 400}, {10.0 * i + 5, 400}, {10.0 * i + 5, 405}}));
        apron.material = tmstring8::InitFromCString("bogus");
    }
    converted r;
    Convert(r, airport);
    struct Case {
        const char* what;
        std::string logged;    // how each logged line begins
        std::string counting;  // the line that counts the rest
        uint64_t kept;         // problems or placed lines the state keeps of it
    };
    const uint64_t short_lines = static_cast<uint64_t>(
        std::count_if(r.state.problems.begin(), r.state.problems.end(),
                      [](const tm_airport_pd_problem& p) { return p.kind.View() == kTmProblemShortLine; }));
    const uint64_t bogus = static_cast<uint64_t>(std::count_if(
        r.state.placed_lines.begin(), r.state.placed_lines.end(), [](const tm_airport_pd_problem& p) {
            return p.text.View() == "(invalid material name -> 'bogus')";
        }));
    const Case kCases[] = {
        {"told problems", "ERROR:  airport 'test':  lines[",
         "ERROR:  airport 'test':  5 more problems of kind 'short_line' after the first 20, not logged one "
         "by "
         "one: the problems map and report list each",
         short_lines},
        {"lines of fixed text", "ERROR:  (invalid material name -> 'bogus')",
         "ERROR:  airport 'test':  5 more lines of the form \"(invalid material name -> '%s')\" after the "
         "first 20, not logged one by one: the problems map and report list each",
         bogus},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> logged;
        for (const std::string& line : r.log) {
            if (line.rfind(c.logged, 0) == 0) logged.push_back(line);
        }
        EXPECT_EQ(logged.size(), kTmProblemLinesPerKind) << ::testing::PrintToString(r.log);
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), c.counting), 1) << ::testing::PrintToString(r.log);
        EXPECT_EQ(c.kept, static_cast<uint64_t>(kMany));
        const std::string message = c.counting.substr(c.counting.find("airport 'test'"));
        EXPECT_EQ(std::count_if(r.state.problem_count_lines.begin(), r.state.problem_count_lines.end(),
                                [&](const tmstring8& m) { return m.View() == message; }),
                  1);
    }
    // The first in file order: lines[0] to lines[19] (lines[0] of the field holds none).
    for (int i = 0; i < static_cast<int>(kTmProblemLinesPerKind); ++i) {
        const std::string start = "ERROR:  airport 'test':  lines[" + std::to_string(i) + "]:  ";
        EXPECT_TRUE(std::any_of(r.log.begin(), r.log.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0;
        })) << start;
    }
}

// Each place of a problem names the points of its element that make it, with their coordinates (as the
// engine's writer writes them, for a record converted from memory): a line too short to draw at each of its
// points, an outline left out of the ground at each of its distinct points, a ring crossing itself at each
// crossing by the edges that cross.
TEST(GroundProblems, EachPlaceNamesThePointsThatMakeIt) {
    tm_airport_pd airport = Field();
    airport.lines.Add(Line({{0, 200}, {0.01, 200}, {0.02, 200}}));
    airport.tarmacs.Add(Tarmac({{300, 300}, {310, 300}, {300, 300}}));
    // A sawtooth whose teeth cross its base three times.
    airport.tarmacs.Add(
        Tarmac({{-300, 300}, {-280, 330}, {-260, 290}, {-240, 330}, {-220, 290}, {-200, 310}}));
    converted r;
    Convert(r, airport);
    struct Case {
        const char* kind;
        const char* element;
        std::vector<std::string> places;  // what each place's words begin with
    };
    const Case kCases[] = {
        {"short_line", "lines[0]", {"points[0] at ", "points[1] at ", "points[2] at "}},
        {"left_out", "tarmacs[1]", {"points[0] at ", "points[1] at "}},
        {"crossing", "tarmacs[2]", {"points[", "points[", "points["}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.element);
        const auto found = std::find_if(r.state.problems.begin(), r.state.problems.end(), [&](const auto& p) {
            return p.kind.View() == c.kind && ProblemElement(p).View() == c.element &&
                   p.places.Count() == c.places.size();
        });
        ASSERT_NE(found, r.state.problems.end()) << ::testing::PrintToString(r.log);
        const tm_airport_pd_problem& problem = *found;
        ASSERT_EQ(problem.places.Count(), c.places.size());
        ASSERT_EQ(problem.place_points.Count(), c.places.size());
        const tm_airport_pd& held = r.state.airport;
        for (size_t k = 0; k < c.places.size(); ++k) {
            const std::string words(problem.place_points[k].View());
            EXPECT_EQ(words.rfind(c.places[k], 0), 0u) << words;
            // Each point named is quoted with its coordinates, which lie at the place.
            for (size_t at = words.find("] at "); at != std::string::npos; at = words.find("] at ", at + 1)) {
                const size_t open = words.rfind('[', at);
                const size_t index = std::stoul(words.substr(open + 1));
                const std::string list = c.element[0] == 'l' ? "lines" : "tarmacs";
                const size_t entry = std::stoul(std::string(c.element).substr(list.size() + 1));
                const vector2_float64& point =
                    list == "lines" ? held.lines[entry].points[index] : held.tarmacs[entry].points[index];
                const vector2_float64 degrees = ProblemDegrees(point);
                EXPECT_EQ(words.substr(at + 5, words.find(',', at) - at - 5),
                          problem_test::Written(degrees.x) + " " + problem_test::Written(degrees.y))
                    << words;
            }
        }
        if (c.kind == std::string("crossing")) {
            EXPECT_NE(problem.place_points[0].View(), problem.place_points[1].View());
            EXPECT_NE(problem.place_points[1].View(), problem.place_points[2].View());
            EXPECT_NE(std::string(problem.place_points[0].View()).find(" crosses points["),
                      std::string::npos);
        }
    }
}

// Entries left out before the ground is made (a value that is not finite, named by that value, a point out of
// reach) shift the lists the stages see, never the elements a problem or a line about an outline names: those
// are the file's.
TEST(GroundProblems, ElementsKeepTheFilesIndexWhenEntriesAreLeftOut) {
    tm_airport_pd airport = Field();
    airport.tarmacs.Add(Tarmac({{0, 0}, {10, 0}, {10, 10}}));
    airport.tarmacs[1].points[1].x = kNaN;
    airport.tarmacs.Add(Tarmac({{0, 200000}, {10, 200000}, {10, 200010}}));
    airport.tarmacs.Add(Tarmac({{-200, -200}, {200, -100}, {200, -200}, {-200, -100}}));
    airport.tarmacs.Add(Tarmac({{300, 300}}));
    airport.lines.Add(Line({{0, 200000}, {10, 200000}}));
    airport.lines.Add(Line({{kNaN, 0}, {10, 0}}));
    airport.lines.Add(Line({{50, 50}}));
    converted r;
    Convert(r, airport);
    std::vector<std::string> elements;
    for (const tm_airport_pd_problem& problem : r.state.problems)
        elements.push_back(std::string(problem.kind.View()) + " " +
                           std::string(ProblemElement(problem).View()));
    std::sort(elements.begin(), elements.end());
    // (A local point that is not finite has a finite place far away, as the geodesy maps it.)
    EXPECT_EQ(elements, (std::vector<std::string>{"crossing tarmacs[3]", "left_out tarmacs[4]",
                                                  "left_out tarmacs[4]", "not_finite tarmacs[1].points[1]",
                                                  "out_of_reach lines[0]", "out_of_reach lines[1]",
                                                  "out_of_reach tarmacs[2]", "short_line lines[2]"}));
    ASSERT_NE(r.state.origins.Of("tarmacs"), nullptr);
    EXPECT_EQ(r.state.origins.Of("tarmacs")->Count(), 3u);
    EXPECT_EQ((*r.state.origins.Of("tarmacs"))[1], 3u);
    // The tarmac of one point, whose outline the ground leaves out, is named by its index in the file and
    // placed at its point, and so are the entries left out for their reach.
    const auto logged = [&](const std::string& start, const std::string& end) {
        return std::any_of(r.log.begin(), r.log.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0 && line.ends_with(end);
        });
    };
    EXPECT_TRUE(
        logged("ERROR:  airport 'test':  tarmacs[4]:  its outline ('asphalt_apron__typestd') has 0 points "
               "after smoothing, at latitude ",
               ": too few for an area"))
        << ::testing::PrintToString(r.log);
    EXPECT_TRUE(
        logged("WARNING:  airport 'test':  tarmacs[4]:  fewer than three distinct points, at latitude ",
               ": left out of the ground; points[0] at 8.20393731982687 46.9026985283452"))
        << ::testing::PrintToString(r.log);
    // The far entry: how far, and from what (the field's runway, converted from memory: no file line).
    EXPECT_TRUE(
        logged("ERROR:  airport 'test':  tarmacs[2]:  points[0] lies 200.0 km from the reference "
               "point, farther than 100 km, at latitude ",
               ": left out; points[0] at 8.2 48.6990752415186; the reference point is the middle of "
               "the thresholds of runway_pairs[0] at 8.2 46.8999998796458"))
        << ::testing::PrintToString(r.log);
}

}  // namespace

}  // namespace tmairport_pd_problems_test
