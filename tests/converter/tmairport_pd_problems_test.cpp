// The run's problems as the maker meets them: every problem line naming file line, element and coordinates,
// in file order, the summary's counts, the lines repeated by a run that finds the airport up to date, the
// GeoJSON problems map (read back by GDAL's ogrinfo and exported to a Shapefile by ogr2ogr) and the HTML
// report (opened in a headless Chromium), over tests/data/converter/xpro/xpro.tap, which holds one problem of
// each kind, and tests/data/converter/xclose/xclose.tap, whose rings need a close look.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "converter/tarmacker.h"
#include "converter/tmairport_pd_problems_drawing.h"
#include "converter/tmairport_pd_problems_map.h"
#include "converter/tmairport_pd_problems_report.h"
#include "converter/tmairport_pd_record.h"
#include "converter_test_util.h"
#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_convert.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/airportdata/tm_airport_pd_problem_test_util.h"
#include "tests/foundation/log_capture.h"
#include "tests/foundation/thread_cpu_time.h"
#include "texture/tmimage_readers.h"

namespace {

using namespace converter_test;

const std::string kFixture = TM_TEST_DATA_DIR "/converter/xpro/xpro.tap";
const std::string kCloseFixture = TM_TEST_DATA_DIR "/converter/xclose/xclose.tap";
const std::string kAddendumFixture = TM_TEST_DATA_DIR "/converter/xadd/";

// XPRO's problem lines in file order: the element, its file line, the kind, whether it is an error, what the
// line says after where it stands, and its places.
struct xpro_line {
    const char* element;
    const char* line;
    const char* kind;
    bool error;
    const char* text;
    size_t places;
};
// A far entry's line names the helipad that gives the reference point by its file line where the file is
// text: "@" stands for it.
const xpro_line kXproLines[] = {
    {"tarmacs[1]", "22", "out_of_reach", true,
     "points[0] lies 200.1 km from the reference point, farther than 100 km, at latitude 48.7000000, "
     "longitude 8.2000000: left out; points[0] at 8.2 48.7; the reference point is the position of "
     "helipads[0] ('xpro.tap'@) at 8.2 46.9",
     1},
    {"tarmacs[2]", "26", "crossing", false,
     "the ring crosses itself (points[0]-points[1] crosses points[2]-points[3]) at latitude 46.9005000, "
     "longitude 8.2015000: its ground is what the even-odd rule encloses; points[0] at 8.201 46.9, "
     "points[1] at 8.202 46.901, points[2] at 8.202 46.9, points[3] at 8.201 46.901",
     1},
    {"tarmacs[3]", "30", "touch", false,
     "the ring touches itself without crossing (points[2] and points[6] are one point) at latitude "
     "46.9005000, longitude 8.2035000: its ground is as drawn; points[2] at 8.2035 46.9005, points[6] at "
     "8.2035 46.9005",
     1},
    {"lines[0]", "36", "out_of_reach", true,
     "points[0] lies 200.1 km from the reference point, farther than 100 km, at latitude 48.7000000, "
     "longitude 8.2000000: left out; points[0] at 8.2 48.7; the reference point is the position of "
     "helipads[0] ('xpro.tap'@) at 8.2 46.9",
     1},
    {"lines[2]", "44", "short_line", true,
     "the line 'yellow' is too short to draw (it has 1 point, fewer than 2): left out; points[0] at 8.1997 "
     "46.8997",
     1},
    {"lines[3]", "48", "short_line", true,
     "the line 'white' is too short to draw (thinning at 0.05 m keeps no two of its 2 points apart): left "
     "out; points[0] at 8.1998 46.8998, points[1] at 8.1998004 46.8998",
     2},
};
const char kXproCounts[] =
    "1 ring crosses itself, 1 ring touches itself without crossing, 2 lines too short, 2 entries out of "
    "reach";

// The line's message after the airport: where it stands (with its file line where the file is text).
std::string XproMessage(const xpro_line& l, bool text) {
    std::string words = l.text;
    const size_t at = words.find('@');
    if (at != std::string::npos) words.replace(at, 1, text ? " line 12" : "");
    return std::string("'xpro.tap'") + (text ? std::string(" line ") + l.line : "") + ", " + l.element +
           ":  " + words;
}
std::string XproLine(const xpro_line& l, bool text) {
    return std::string(l.error ? "ERROR:  " : "WARNING:  ") + "airport 'xpro':  " + XproMessage(l, text);
}

// The configuration of one pair, in/ into out/.
void WriteConfig(const scratch_folder& folder) {
    WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
}

// The fixture in in/xpro/ (as text or in binary form), a clean airport in in/xa/, with close set the close-up
// fixture in in/xclose/ and, with broken set, a placement file that does not load in in/xbrk/; then the
// program run over in/ into out/.
std::vector<std::string> RunOnFixture(const scratch_folder& folder, bool text, bool broken = false,
                                      bool close = false, uint32_t threads = 2) {
    if (text) {
        WriteFile(folder / "in/xpro/xpro.tap", ReadFile(kFixture));
    } else {
        tm_airport_pd airport;
        EXPECT_TRUE(LoadAirportPd(airport, Path(kFixture), false));
        fs::create_directories(folder / "in/xpro");
        EXPECT_TRUE(SaveAirportPd(airport, Path(folder / "in/xpro/xpro.tap"), false));
    }
    WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
    if (broken) WriteFile(folder / "in/xbrk/xbrk.tap", BrokenTapText());
    if (close) WriteFile(folder / "in/xclose/xclose.tap", ReadFile(kCloseFixture));
    WriteConfig(folder);
    log_capture log;
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), threads), broken ? -104 : 0);
    return log.Messages();
}

// The summary's lines of one airport ("    LINE = '...'"), their text.
std::vector<std::string> SummaryLines(const std::vector<std::string>& messages, const std::string& airport) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& m : messages) {
        if (m.rfind("  PROBLEMS airport '", 0) == 0 || m.rfind("  ERROR airport '", 0) == 0)
            in = m.find("airport '" + airport + "'") != std::string::npos;
        if (in && m.rfind("    LINE = '", 0) == 0) lines.push_back(m.substr(12, m.size() - 13));
    }
    return lines;
}

// Each problem line of XPRO names the file, its line where the file is text, the element as the file names it
// (past the entries left out before, the far ones included) and the coordinates, once, in the order of the
// file on the console and in the summary; the summary counts the problems with places by kind, for the
// airport and the pair, and the run says where its map and report went.
TEST(ProblemsProgram, EachProblemNamesItsFileLineElementAndPlaceInFileOrder) {
    for (const bool text : {true, false}) {
        SCOPED_TRACE(text ? "text" : "binary");
        scratch_folder folder;
        const std::vector<std::string> messages = RunOnFixture(folder, text);
        std::vector<size_t> at;
        for (const xpro_line& l : kXproLines) {
            const std::string line = XproLine(l, text);
            EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1) << line;
            at.push_back(std::find(messages.begin(), messages.end(), line) - messages.begin());
        }
        std::vector<std::string> expected;
        for (const xpro_line& l : kXproLines) expected.push_back(XproLine(l, text));
        if (text) {
            EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << "the console tells them in file order";
            EXPECT_EQ(SummaryLines(messages, "xpro"), expected) << "so does the summary";
        } else {
            std::vector<std::string> summary = SummaryLines(messages, "xpro");
            std::sort(summary.begin(), summary.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(summary, expected);
        }
        EXPECT_TRUE(
            Contains(messages, std::string("  PROBLEMS airport 'xpro':  input_folder='in/xpro/'  lines=6  "
                                           "places:  ") +
                                   kXproCounts))
            << "the airport's counts";
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             std::string("  problems with places:  ") + kXproCounts),
                  1)
            << "the pair's counts";
        EXPECT_TRUE(Contains(messages, "  2 airports:  1 converted, 1 converted with problems, 0 failed"));
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             std::string("problems map 'airports_problems.geojson' and report "
                                         "'airports_problems.html' written:  ") +
                                 kXproCounts),
                  1);
    }
}

// The texts of a text placement file's list of points ("(8.2 46.9) (8.3 47)") by position, as the file
// writes them, found with plain string handling: the list member `member` of the element's lines.
std::vector<std::string> PointTexts(const std::string& file, const std::string& member) {
    std::vector<std::string> points;
    const size_t at = file.find("[" + member + "][");
    if (at == std::string::npos) return points;
    const size_t begin = at + member.size() + 3;
    const std::string list = file.substr(begin, file.find(']', begin) - begin);
    for (size_t open = list.find('('); open != std::string::npos; open = list.find('(', open + 1))
        points.push_back(list.substr(open + 1, list.find(')', open) - open - 1));
    return points;
}

// A ring crossing itself is told with both edges that cross, named by their points, each point quoted with
// its coordinates as the file writes them (XSLIVER writes the four with 14 decimals, which no writer of the
// engine writes): a search of the file for any of them finds it, on the element's line, and the two edges
// named do cross at the place the line gives. On the map and in the report the message is the line's.
TEST(ProblemsProgram, CrossingNamesBothEdgesPointsAsTheFileWritesThem) {
    scratch_folder folder;
    const std::string tap = ReadFile(TM_TEST_DATA_DIR "/converter/xsliver/xsliver.tap");
    WriteFile(folder / "in/xsliver/xsliver.tap", tap);
    WriteConfig(folder);
    log_capture log;
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    const std::vector<std::string> lines = SummaryLines(log.Messages(), "xsliver");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.rfind("WARNING:  airport 'xsliver':  'xsliver.tap' line 17, tarmacs[0]:  the ring crosses "
                         "itself (points[17]-points[18] crosses points[19]-points[20]) at latitude ",
                         0),
              0u)
        << line;
    const std::vector<std::string> points = PointTexts(tap, "points");
    ASSERT_EQ(points.size(), 90u);
    // The element's line in the file: the one that holds its points.
    std::istringstream file(tap);
    std::string element_line;
    for (int n = 1; std::getline(file, element_line) && n < 17; ++n) {
    }
    EXPECT_NE(element_line.find("[tm_airport_pd_tarmac][element][0]"), std::string::npos) << element_line;
    for (const int k : {17, 18, 19, 20}) {
        const std::string text = points[static_cast<size_t>(k)];
        // Not as the engine's writer would write these numbers: the file's own text.
        const double x = std::stod(text);
        const double y = std::stod(text.substr(text.find(' ')));
        EXPECT_NE(text, problem_test::Written(x) + " " + problem_test::Written(y));
        const std::string quoted = "points[" + std::to_string(k) + "] at " + text;
        EXPECT_EQ(problem_test::Occurrences(line, quoted), 1u) << quoted << "\n" << line;
        EXPECT_EQ(problem_test::Occurrences(tap, "(" + text + ")"), 1u) << "found by a search of the file";
    }
    // The edges named cross at the place: (17, 18) and (19, 20) on either side of it.
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(folder / "in/xsliver/xsliver.tap"), true));
    const tmlist<vector2_float64>& ring = airport.tarmacs[0].points;
    const size_t at = line.find("at latitude ");
    const double latitude = std::stod(line.substr(at + 12));
    const double longitude = std::stod(line.substr(line.find("longitude ", at) + 10));
    const vector2_float64 place = vector2_float64{longitude, latitude} * kTmRadiansPerDegree;
    const auto side = [&](const vector2_float64& a, const vector2_float64& b, const vector2_float64& p) {
        const vector2_float64 u = GeodeticToLocal(place, a), v = GeodeticToLocal(place, b),
                              q = GeodeticToLocal(place, p);
        return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x);
    };
    EXPECT_LT(side(ring[17], ring[18], ring[19]) * side(ring[17], ring[18], ring[20]), 0);
    EXPECT_LT(side(ring[19], ring[20], ring[17]) * side(ring[19], ring[20], ring[18]), 0);
    EXPECT_LT(problem_test::MetresFromCourse(
                  vector2_float64{longitude, latitude},
                  [&] {
                      tmlist<vector2_float64> edge;
                      edge.Add(ring[17]);
                      edge.Add(ring[18]);
                      return edge;
                  }(),
                  false),
              0.01);
    EXPECT_NE(ReadFile(folder / kTarmackerProblemsMapFile)
                  .find("points[17]-points[18] crosses points[19]-points[20]"),
              std::string::npos);
}

// A far entry tells how far it lies and from what: the reference point, here XPRO's helipad, named as its
// element with its file line and its position as the file writes it. The line named holds the helipad, the
// line after it the position, and the far point's text stands on the far entry's line.
TEST(ProblemsProgram, FarEntryTellsItsDistanceAndTheReferencePointWithItsLine) {
    scratch_folder folder;
    const std::vector<std::string> messages = RunOnFixture(folder, true);
    const std::vector<std::string> lines = SummaryLines(messages, "xpro");
    std::vector<std::string> file_lines;
    std::istringstream in(ReadFile(kFixture));
    for (std::string l; std::getline(in, l);) file_lines.push_back(l);
    ASSERT_GT(file_lines.size(), 40u);
    EXPECT_NE(file_lines[11].find("<[tm_airport_pd_helipad][element][0]"), std::string::npos) << "line 12";
    EXPECT_NE(file_lines[12].find("[position][8.2 46.9]"), std::string::npos) << "line 13";
    const struct {
        const char* element;
        size_t line;  // the element's file line
    } kFar[] = {{"tarmacs[1]", 22}, {"lines[0]", 36}};
    for (const auto& far : kFar) {
        SCOPED_TRACE(far.element);
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(std::string(far.element) + ":  points[0] lies ") != std::string::npos;
        });
        ASSERT_NE(found, lines.end());
        const std::string& line = *found;
        const double km = std::stod(line.substr(line.find(" lies ") + 6));
        // 1.8 degrees of latitude north of the helipad: 200.1 km on the ellipsoid there.
        EXPECT_NEAR(km, 200.1, 0.15) << line;
        EXPECT_TRUE(
            line.ends_with(": left out; points[0] at 8.2 48.7; the reference point is the position of "
                           "helipads[0] ('xpro.tap' line 12) at 8.2 46.9"))
            << line;
        EXPECT_NE(file_lines[far.line].find("(8.2 48.7)"), std::string::npos) << file_lines[far.line];
    }
}

// A runway whose thresholds coincide is one problem: one line, naming the airport by its name (never by its
// ICAO code, as the base list step's completion of its detailed airport file would), with its element, its
// file line and both thresholds as the file writes them, and one feature of the map; the base list step,
// which loads that file again, tells nothing more of it.
TEST(ProblemsProgram, RunwayWhoseThresholdsCoincideIsOneProblemWithAMapRow) {
    scratch_folder folder;
    const std::string runway =
        "        <[list_tm_airport_pd_rwy_pair][runway_pairs][]\n"
        "            <[tm_airport_pd_rwy_pair][element][0]\n"
        "                <[array_tm_airport_pd_rwy][runway_pair][]\n"
        "                    <[tm_airport_pd_rwy][element][0]\n"
        "                        <[vector2_float64][threshold][8.2 46.9]>\n"
        "                        <[string8u][identifier][09]>\n"
        "                    >\n"
        "                    <[tm_airport_pd_rwy][element][1]\n"
        "                        <[vector2_float64][threshold][8.2 46.9]>\n"
        "                        <[string8u][identifier][27]>\n"
        "                    >\n"
        "                >\n"
        "                <[float64][width][30]>\n"
        "            >\n"
        "        >\n";
    WriteFile(folder / "in/xrwc/xrwc.tap", TapText("XRWC", HelipadAndApronMembers() + runway));
    const std::string job_members =
        "                <[string8][folder_output_file_bundles][tbf/]>\n"
        "                <[string8][folder_output_airports_db][cdnorigin/ios/airports_db/]>\n";
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{"in/", "out/", ""}}, job_members)},
                         "        <[string8][world_airports_base_db_input][list.bin]>\n"
                         "        <[string8][world_airports_base_db_output][list.bin]>\n"));
    log_capture log;
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_TRUE(fs::exists(folder / "cdnorigin/ios/airports_db/xrwc.wad")) << "the base list step loaded it";
    std::vector<std::string> told;
    for (const std::string& m : messages) {
        if ((m.rfind("ERROR", 0) == 0 || m.rfind("WARNING", 0) == 0) &&
            (m.find("09") != std::string::npos || m.find("threshold") != std::string::npos))
            told.push_back(m);
    }
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    const std::string& line = told[0];
    EXPECT_EQ(line.rfind("ERROR:  airport 'xrwc':  'xrwc.tap' line ", 0), 0u) << line;
    EXPECT_NE(line.find(", runway_pairs[0]:  the runway '09/27' has no geometry (its thresholds coincide)"),
              std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(
        "left out; runway_pair[0].threshold at 8.2 46.9, runway_pair[1].threshold at 8.2 46.9"))
        << line;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1);
    EXPECT_EQ(SummaryLines(messages, "xrwc"), std::vector<std::string>{line.substr(0)});
    const std::string map = ReadFile(folder / kTarmackerProblemsMapFile);
    EXPECT_EQ(problem_test::Occurrences(map, "\"element\":\"runway_pairs[0]\""), 1u) << map;
    EXPECT_EQ(problem_test::Occurrences(map, "\"type\":\"Feature\""), 1u) << map;
    EXPECT_EQ(problem_test::Occurrences(ReadFile(folder / kTarmackerProblemsReportFile),
                                        "data-kind=\"left_out\" data-level=\"error\""),
              1u);
}

// Every run with folder pairs writes the map and the report, also when nothing has a problem; a run
// without pairs (the base list alone) has no airports to report and leaves the last run's as they are.
TEST(ProblemsProgram, RunsWithPairsWriteTheMapAndReport) {
    scratch_folder folder;
    WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
    WriteConfig(folder);
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_EQ(ReadFile(folder / kTarmackerProblemsMapFile),
              "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n");
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    EXPECT_NE(
        report.find("<p class=\"summary\">1 airport: 1 converted, 0 converted with problems, 0 failed</p>"),
        std::string::npos)
        << report;
    EXPECT_EQ(report.find("<section"), std::string::npos);
    EXPECT_EQ(report.find("<table"), std::string::npos) << "no table without an airport to list";

    const std::string earlier_map = ReadFile(folder / kTarmackerProblemsMapFile);
    WriteFile(folder / "config.txt",
              ConfigText({},
                         "        <[string8][world_airports_base_db_input][list.bin]>\n"
                         "        <[string8][world_airports_base_db_output][list.bin]>\n"));
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_TRUE(fs::exists(folder / "list.bin")) << "the base list step ran";
    EXPECT_EQ(ReadFile(folder / kTarmackerProblemsMapFile), earlier_map);
    EXPECT_EQ(ReadFile(folder / kTarmackerProblemsReportFile), report);
}

// The report without the line naming its configuration, whose path is the scratch folder's.
std::string WithoutConfiguration(std::string report) {
    const size_t at = report.find("<p class=\"configuration\">");
    if (at != std::string::npos) report.erase(at, report.find("</p>", at) + 4 - at);
    return report;
}

// The map and the report come out the same, byte for byte, whatever the number of threads the airports are
// converted on (the report's head names the configuration, here in a folder of each run's own).
TEST(ProblemsProgram, MapAndReportAreTheSameForAnyThreadCount) {
    std::string map;
    std::string report;
    for (const uint32_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        scratch_folder folder;
        RunOnFixture(folder, true, true, true, threads);
        const std::string this_report = ReadFile(folder / kTarmackerProblemsReportFile);
        EXPECT_NE(this_report.find("<p class=\"configuration\">Configuration <code>" +
                                   (folder / "config.txt") + "</code></p>"),
                  std::string::npos);
        if (map.empty()) {
            map = ReadFile(folder / kTarmackerProblemsMapFile);
            report = WithoutConfiguration(this_report);
            EXPECT_NE(report.find("closeup-drawing"), std::string::npos);
            continue;
        }
        EXPECT_EQ(ReadFile(folder / kTarmackerProblemsMapFile), map);
        EXPECT_EQ(WithoutConfiguration(this_report), report);
    }
}

// A run that finds XPRO up to date does not convert it, and still tells its problem lines on standard error,
// each marked as its earlier conversion's, in file order, as a compiler cache repeats a cached compile's
// warnings; its map and report are the first run's, byte for byte.
TEST(ProblemsProgram, UpToDateRunRepeatsTheProblemLinesOnStandardError) {
    scratch_folder folder;
    WriteFile(folder / "in/xpro/xpro.tap", ReadFile(kFixture));
    WriteConfig(folder);
    const program_run first = RunProgram({"config.txt"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string map = ReadFile(folder / kTarmackerProblemsMapFile);
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    const program_run again = RunProgram({"config.txt"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("name='xpro'  up to date"), std::string::npos) << again.out;
    std::vector<std::string> expected;
    for (const xpro_line& l : kXproLines) {
        expected.push_back(std::string(l.error ? "ERROR:  " : "WARNING:  ") +
                           "(earlier conversion) airport 'xpro':  " + XproMessage(l, true));
    }
    EXPECT_EQ(LogMessages(again.err), expected) << again.err;
    std::vector<std::string> first_lines;
    for (const std::string& m : LogMessages(first.err)) {
        if (m.find("airport 'xpro':  ") != std::string::npos) first_lines.push_back(m);
    }
    ASSERT_EQ(first_lines.size(), expected.size()) << first.err;
    EXPECT_EQ(ReadFile(folder / kTarmackerProblemsMapFile), map);
    EXPECT_EQ(ReadFile(folder / kTarmackerProblemsReportFile), report);
}

// One feature as ogrinfo lists it: its fields by name, and its geometry's positions (longitude, latitude).
struct ogr_feature {
    std::map<std::string, std::string> fields;
    std::string geometry;  // the WKT type: MULTIPOINT; empty for none
    std::vector<vector2_float64> positions;
};

// The features of a file as GDAL's ogrinfo reads them; empty with ok false when it cannot.
std::vector<ogr_feature> OgrFeatures(const std::string& path, bool& ok) {
    std::vector<ogr_feature> features;
    ok = std::system(("ogrinfo -ro -al '" + path + "' > ogrinfo.txt 2>&1").c_str()) == 0;
    std::istringstream in(ReadFile("ogrinfo.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("OGRFeature(", 0) == 0) {
            features.emplace_back();
            continue;
        }
        if (features.empty() || line.rfind("  ", 0) != 0) continue;
        ogr_feature& feature = features.back();
        const size_t equals = line.find(") = ");
        if (equals != std::string::npos) {
            feature.fields[line.substr(2, line.find(" (") - 2)] = line.substr(equals + 4);
            continue;
        }
        const size_t open = line.find(" (");
        if (open == std::string::npos) continue;
        feature.geometry = line.substr(2, open - 2);
        std::string numbers = line.substr(open);
        std::replace_if(
            numbers.begin(), numbers.end(), [](char c) { return c == '(' || c == ')' || c == ','; }, ' ');
        std::istringstream values(numbers);
        for (vector2_float64 p; values >> p.x >> p.y;) feature.positions.push_back(p);
    }
    return features;
}

// What `ogrinfo -so` says of a file's layer: its geometry type and feature count.
std::string OgrSummary(const std::string& path) {
    std::system(("ogrinfo -ro -so -al '" + path + "' > ogrinfo_so.txt 2>&1").c_str());
    std::istringstream in(ReadFile("ogrinfo_so.txt"));
    std::string summary;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Geometry: ", 0) == 0 || line.rfind("Feature Count: ", 0) == 0) summary += line + "\n";
    }
    return summary;
}

// A placement file that does not load is one row wherever its problems are listed (the summary, the map,
// the report): the loader's line, with its file and the reason, whatever form the failure takes (an empty
// file, bytes of no property form, a text or binary file cut short, a value that cannot be true), though the
// property reader names the failure too. An addendum that does not load is one row of its airport, which
// converts without it.
TEST(ProblemsProgram, PlacementFileThatDoesNotLoadIsOneRow) {
    tm_airport_pd xpro;
    ASSERT_TRUE(LoadAirportPd(xpro, Path(kFixture), false));
    scratch_folder saved;
    ASSERT_TRUE(SaveAirportPd(xpro, Path(saved / "binary.tap"), false));
    const std::string binary = ReadFile(saved / "binary.tap");
    const std::string text = ReadFile(kFixture);
    struct Case {
        const char* what;
        std::string file;      // in/x/x.tap
        std::string addendum;  // in/x/x_addendum.tap; empty: none
        std::string reason;    // the row's, after the file
    };
    const Case kCases[] = {
        {"an empty file", "", "", "it is empty"},
        {"bytes of no property form", "garbage bytes here\n", "",
         "it is neither text, compressed nor binary property data (it starts with \"garbage bytes he\"...)"},
        {"a text file cut inside an element", text.substr(0, 1200), "",
         "line 23: the text ends inside an open element"},
        {"a binary file cut short", binary.substr(0, binary.size() - 64), "",
         "its size field says " + std::to_string(binary.size()) + " bytes, the file has " +
             std::to_string(binary.size() - 64) + ": it is cut short or has bytes appended"},
        {"a value that cannot be true", BrokenTapText(), "",
         "line 6: 'tarmacs[0].points[1]' = (400 46.9): a position outside [-360, 360] x [-180, 180] degrees"},
        {"an addendum of no property form", TapText("X", HelipadAndApronMembers()), "garbage\n",
         "it is too short to be a property file (8 bytes)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/x/x.tap", c.file);
        const std::string failed = c.addendum.empty() ? "in/x/x.tap" : "in/x/x_addendum.tap";
        if (!c.addendum.empty()) WriteFile(folder / failed, c.addendum);
        WriteConfig(folder);
        std::vector<std::string> messages;
        {
            log_capture log;
            EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2),
                      c.addendum.empty() ? -104 : 0);
            messages = log.Messages();
        }
        const std::string row = "ERROR:  (error loading airport pd file '" + failed + "': " + c.reason + ")";
        EXPECT_EQ(SummaryLines(messages, "x"), std::vector<std::string>{row});
        const std::string map = ReadFile(folder / kTarmackerProblemsMapFile);
        size_t features = 0;
        for (size_t at = map.find("\"airport\":\"x\""); at != std::string::npos;
             at = map.find("\"airport\":\"x\"", at + 1))
            ++features;
        EXPECT_EQ(features, 1u) << map;
        const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
        size_t rows = 0;
        for (size_t at = report.find("<li class=\"problem\""); at != std::string::npos;
             at = report.find("<li class=\"problem\"", at + 1))
            ++rows;
        EXPECT_EQ(rows, 1u);
    }
}

// A property of a feature line of the map ("\"name\":\"...\""), its text; empty for none. The texts read
// here hold no quote or backslash.
std::string MapProperty(const std::string& feature, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = feature.find(key);
    if (at == std::string::npos) return {};
    const size_t begin = at + key.size();
    return feature.substr(begin, feature.find('"', begin) - begin);
}

// The "points[n] at <text>" parts of a place's words (after their last "; "), by n.
std::map<int, std::string> QuotedPoints(const std::string& words) {
    std::map<int, std::string> points;
    const size_t semicolon = words.rfind("; ");
    std::string rest = semicolon == std::string::npos ? words : words.substr(semicolon + 2);
    while (!rest.empty()) {
        const size_t comma = rest.find(", ");
        const std::string one = rest.substr(0, comma);
        const size_t at = one.find("] at ");
        if (one.rfind("points[", 0) == 0 && at != std::string::npos)
            points[std::stoi(one.substr(7))] = one.substr(at + 5);
        if (comma == std::string::npos) break;
        rest = rest.substr(comma + 2);
    }
    return points;
}

// A ring crossing itself at three places (XCLOSE's sawtooth, tarmacs[1]) names the points that make each
// place, not only the first: on the map in a property of its own per place ("points_a", "points_b",
// "points_c"), each point with the coordinates its file writes, and in the message after the first place's;
// in the report each place's item beside its coordinates. An export to a Shapefile, which cuts texts at 254
// bytes, keeps each place's points whole.
TEST(ProblemsProgram, EveryPlaceOfAProblemNamesItsPointsOnTheMapAndInTheReport) {
    scratch_folder folder;
    RunOnFixture(folder, true, false, true);
    const std::string tap = ReadFile(kCloseFixture);
    // The sawtooth's points as its file writes them: the second list of points.
    const std::vector<std::string> points =
        PointTexts(tap.substr(tap.find("<[tm_airport_pd_tarmac][element][1]")), "points");
    ASSERT_EQ(points.size(), 6u);
    const std::string map = ReadFile(folder / kTarmackerProblemsMapFile);
    std::string feature;
    std::istringstream features(map);
    for (std::string line; std::getline(features, line);) {
        if (line.find("\"airport\":\"xclose\"") != std::string::npos &&
            line.find("\"element\":\"tarmacs[1]\"") != std::string::npos)
            feature = line;
    }
    ASSERT_FALSE(feature.empty()) << map;
    EXPECT_NE(feature.find("\"places\":3,"), std::string::npos) << feature;
    const std::string message = MapProperty(feature, "message");
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    const size_t section = report.find("data-airport=\"xclose\"");
    ASSERT_NE(section, std::string::npos);
    std::vector<std::string> places;
    for (const char* letter : {"a", "b", "c"}) {
        SCOPED_TRACE(letter);
        const std::string words = MapProperty(feature, std::string("points_") + letter);
        places.push_back(words);
        EXPECT_NE(words.find(" crosses points["), std::string::npos) << words;
        const std::map<int, std::string> quoted = QuotedPoints(words);
        EXPECT_GE(quoted.size(), 2u) << words;
        for (const auto& [k, text] : quoted) {
            ASSERT_LT(static_cast<size_t>(k), points.size());
            EXPECT_EQ(text, points[static_cast<size_t>(k)]) << "as the file writes points[" << k << "]";
            EXPECT_NE(message.find("points[" + std::to_string(k) + "] at " + text), std::string::npos)
                << "the message names it too: " << message;
        }
        if (std::string(letter) != "a") {
            EXPECT_NE(message.find(std::string("; place ") + letter + ": " + words), std::string::npos)
                << message;
        }
        // The report's item of the place: its label, coordinates and these words.
        const size_t item = report.find(std::string("<li data-place=\"2") + letter + "\">", section);
        ASSERT_NE(item, std::string::npos);
        const std::string li = report.substr(item, report.find("</li>", item) - item);
        EXPECT_NE(li.find("<span class=\"points\">" + words + "</span>"), std::string::npos) << li;
    }
    EXPECT_NE(places[0], places[1]);
    EXPECT_NE(places[1], places[2]);
    EXPECT_NE(places[0], places[2]);
    if (!ToolAvailable("ogr2ogr") || !ToolAvailable("ogrinfo")) return;
    const std::string path = folder / kTarmackerProblemsMapFile;
    ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' shp '" + path + "' > ogr2ogr.txt 2>&1").c_str()), 0)
        << ReadFile("ogr2ogr.txt");
    bool ok = false;
    const std::vector<ogr_feature> exported = OgrFeatures(folder / "shp", ok);
    ASSERT_TRUE(ok) << ReadFile("ogrinfo.txt");
    const auto sawtooth = std::find_if(exported.begin(), exported.end(), [](const ogr_feature& f) {
        return f.fields.count("airport") && f.fields.at("airport") == "xclose" && f.fields.count("element") &&
               f.fields.at("element") == "tarmacs[1]";
    });
    ASSERT_NE(sawtooth, exported.end()) << ReadFile("ogrinfo.txt");
    EXPECT_LT(sawtooth->fields.at("message").size(), message.size()) << "the export cuts the message";
    EXPECT_EQ(sawtooth->fields.at("points_a"), places[0]);
    EXPECT_EQ(sawtooth->fields.at("points_b"), places[1]);
    EXPECT_EQ(sawtooth->fields.at("points_c"), places[2]);
}

// An airport with many problems of one kind (25 painted lines of one point each, all too short) logs the
// first 20 in file order and one line that counts the rest; the map has a feature and the report an item for
// each of the 25, none for the counting line.
TEST(ProblemsProgram, ManyProblemsOfAKindLogTheFirstLinesAndMapEveryOne) {
    constexpr int kLines = 25;
    std::string lines = "        <[list_tm_airport_pd_line][lines][]\n";
    for (int i = 0; i < kLines; ++i) {
        lines += "            <[tm_airport_pd_line][element][" + std::to_string(i) + "]\n" +
                 "                <[list_vector2_float64][points][(8.2001 46.90" + std::to_string(10 + i) +
                 ")]>\n                <[string8u][name][yellow]>\n            >\n";
    }
    lines += "        >\n";
    scratch_folder folder;
    WriteFile(folder / "in/xmany/xmany.tap", TapText("XMNY", HelipadAndApronMembers() + lines));
    WriteConfig(folder);
    log_capture log;
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    std::vector<int> logged;
    int counting = 0;
    for (const std::string& m : log.Messages()) {
        const size_t at = m.find(", lines[");
        if (m.rfind("ERROR:  airport 'xmany':  'xmany.tap' line ", 0) == 0 && at != std::string::npos &&
            m.find("is too short to draw") != std::string::npos)
            logged.push_back(std::stoi(m.substr(at + 8)));
        if (m ==
            "ERROR:  airport 'xmany':  5 more problems of kind 'short_line' after the first 20, not "
            "logged one by one: the problems map and report list each")
            ++counting;
    }
    std::vector<int> first(20);
    for (int i = 0; i < 20; ++i) first[static_cast<size_t>(i)] = i;
    EXPECT_EQ(logged, first) << "the first 20 in file order";
    EXPECT_EQ(counting, 1) << ::testing::PrintToString(log.Messages());
    const std::string map = ReadFile(folder / kTarmackerProblemsMapFile);
    EXPECT_EQ(problem_test::Occurrences(map, "\"kind\":\"short_line\""), static_cast<size_t>(kLines));
    EXPECT_EQ(problem_test::Occurrences(map, "\"type\":\"Feature\""), static_cast<size_t>(kLines)) << map;
    EXPECT_EQ(map.find("more problems of kind"), std::string::npos);
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    EXPECT_EQ(problem_test::Occurrences(report, "<li class=\"problem\""), static_cast<size_t>(kLines));
    EXPECT_EQ(report.find("more problems of kind"), std::string::npos);
}

// The problems map, read by GDAL: one feature per problem line of the summary, XPRO's in file order and the
// failed airport's lines too (without a place); every geometry a MultiPoint, so that GDAL gives the layer one
// type; each feature with its level, kind, airport, ICAO, folder, file, line, element, message (the line's),
// place count and id, and every position on the element it names in the placement file.
TEST(ProblemsMap, OgrinfoReadsOneFeaturePerProblemLineOnItsElement) {
    if (!ToolAvailable("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin)";
    scratch_folder folder;
    const std::vector<std::string> log = RunOnFixture(folder, true, true);
    bool ok = false;
    const std::string map = folder / kTarmackerProblemsMapFile;
    const std::vector<ogr_feature> features = OgrFeatures(map, ok);
    ASSERT_TRUE(ok) << ReadFile("ogrinfo.txt");
    const std::vector<std::string> broken = SummaryLines(log, "xbrk");
    ASSERT_FALSE(broken.empty());
    ASSERT_EQ(features.size(), std::size(kXproLines) + broken.size()) << ReadFile("ogrinfo.txt");
    EXPECT_NE(OgrSummary(map).find("Geometry: Multi Point\n"), std::string::npos)
        << ReadFile("ogrinfo_so.txt");
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(kFixture), true));
    std::vector<std::string> ids;
    size_t xpro = 0;  // XPRO's features so far
    for (const ogr_feature& feature : features) {
        ids.push_back(feature.fields.at("id"));
        if (feature.fields.at("airport") == "xbrk") {
            EXPECT_EQ(feature.fields.at("kind"), "other");
            EXPECT_EQ(feature.fields.at("level"), "error");
            EXPECT_TRUE(feature.geometry.empty()) << "no place: no geometry";
            EXPECT_TRUE(Contains(broken, feature.fields.at("message")));
            continue;
        }
        ASSERT_LT(xpro, std::size(kXproLines));
        const xpro_line& c = kXproLines[xpro++];
        SCOPED_TRACE(c.element);
        EXPECT_EQ(feature.fields.at("airport"), "xpro");
        EXPECT_EQ(feature.fields.at("icao"), "XPRO");
        EXPECT_EQ(feature.fields.at("folder"), "in/xpro/");
        EXPECT_EQ(feature.fields.at("level"), c.error ? "error" : "warning");
        EXPECT_EQ(feature.fields.at("kind"), c.kind);
        EXPECT_EQ(feature.fields.at("element"), c.element);
        EXPECT_EQ(feature.fields.at("file"), "xpro.tap");
        EXPECT_EQ(feature.fields.at("line"), c.line);
        EXPECT_EQ(feature.fields.at("places"), std::to_string(c.places));
        EXPECT_EQ(feature.fields.at("not_mapped"), "0");
        EXPECT_EQ(feature.fields.at("message"), XproMessage(c, true)) << "the message is the line's";
        EXPECT_EQ(feature.geometry, "MULTIPOINT");
        ASSERT_EQ(feature.positions.size(), c.places);
        bool closed = false;
        const tmlist<vector2_float64>* course = problem_test::ElementCourse(airport, c.element, closed);
        ASSERT_NE(course, nullptr);
        for (const vector2_float64& position : feature.positions)
            EXPECT_LT(problem_test::MetresFromCourse(position, *course, closed), 0.01);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "every feature has an id of its own";
}

// The usual tools take the map as it is: an export to a Shapefile keeps every feature, those without a place
// too, as one Multi Point layer.
TEST(ProblemsMap, ShapefileExportKeepsEveryFeature) {
    if (!ToolAvailable("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed (Debian package gdal-bin)";
    scratch_folder folder;
    RunOnFixture(folder, true, true);
    const std::string map = folder / kTarmackerProblemsMapFile;
    const std::string summary = OgrSummary(map);
    ASSERT_NE(summary.find("Feature Count: "), std::string::npos) << ReadFile("ogrinfo_so.txt");
    ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' shp '" + map + "' > ogr2ogr.txt 2>&1").c_str()), 0)
        << ReadFile("ogr2ogr.txt");
    EXPECT_EQ(OgrSummary(folder / "shp"), summary) << ReadFile("ogr2ogr.txt");
    EXPECT_NE(summary.find("Geometry: Multi Point"), std::string::npos);
}

// Texts of any bytes give valid GeoJSON that reads back as written (a byte that is no UTF-8 as "\xHH", as the
// console shows it), longitudes beyond 180 are brought round, coordinates have 7 decimals, a problem without
// places is a feature without a geometry, and ids stay the same from run to run, told apart within an
// airport.
TEST(ProblemsMap, AnyTextsAndPositionsGiveValidGeoJson) {
    if (!ToolAvailable("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin)";
    scratch_folder folder;
    tmlist<tmairport_pd_export_result> results;
    const struct {
        const char* name;
        const char* shown;
    } kNames[] = {
        {"quote\"and\\backslash", "quote\"and\\backslash"},
        {"z\xc3\xbcrich \xe6\x9d\xb1", "z\xc3\xbcrich \xe6\x9d\xb1"},
        {"bad\xff byte", "bad\\xFF byte"},
        {"tab\there", "tab\there"},
    };
    for (const auto& name : kNames) {
        tmairport_pd_export_result& result = *results.AddDefault();
        result.name = tmstring8::InitFromCString(name.name);
        result.icao = tmstring8::InitFromCString(name.name);
        for (int twice = 0; twice < 2; ++twice) {
            tm_airport_pd_problem& problem = *result.located_problems.AddDefault();
            problem.kind = tmstring8::InitFromCString("crossing");
            problem.level = tmstring8::InitFromCString("warning");
            problem.list = tmstring8::InitFromCString("tarmacs");
            problem.index = 0;
            problem.text = tmstring8::InitFromCString(name.name);
            problem.places.Add({190, -17.5});
            problem.place_count = 1;
        }
    }
    results[3].located_problems[0].places.Resize(0);
    ASSERT_TRUE(WriteProblemsMap(Path(folder / "map.geojson"), results.Span()));
    const std::string text = ReadFile(folder / "map.geojson");
    EXPECT_NE(text.find("[-170.0000000,-17.5000000]"), std::string::npos) << text;
    EXPECT_EQ(MakeProblemsMap(results.Span()).View(), text) << "the same results give the same map";
    bool ok = false;
    const std::vector<ogr_feature> features = OgrFeatures(folder / "map.geojson", ok);
    ASSERT_TRUE(ok) << ReadFile("ogrinfo.txt");
    ASSERT_EQ(features.size(), 8u) << ReadFile("ogrinfo.txt");
    for (size_t i = 0; i < features.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& name = kNames[i / 2];
        EXPECT_EQ(features[i].fields.at("airport"), name.shown);
        EXPECT_EQ(features[i].fields.at("icao"), name.shown);
        EXPECT_EQ(features[i].fields.at("message"), std::string("tarmacs[0]:  ") + name.shown);
        const std::string id(ProblemMapId(name.name, results[i / 2].located_problems[i % 2]).View());
        EXPECT_EQ(id.size(), 16u);
        EXPECT_EQ(features[i].fields.at("id"), i % 2 == 0 ? id : id + "-2");
        if (i == 6) {
            EXPECT_TRUE(features[i].positions.empty());
            continue;
        }
        ASSERT_EQ(features[i].positions.size(), 1u);
        EXPECT_EQ(features[i].positions[0].x, -170);
        EXPECT_EQ(features[i].positions[0].y, -17.5);
    }
}

// The script a test adds to a copy of the report: for each airport section what a browser made of it, as one
// line ("name|state|drawing|problems|marks|hits|close-ups|sliver|inside|labels"): whether it has a drawing;
// each listed problem as number:kind:line:places; each mark of the drawing by its label; how many marks of
// the drawing and the close-ups the pointer finds at their centre and inside their disc (the mark itself, or
// one of its problem where places coincide); the close-ups by problem; for each close-up its CSS pixels per
// metre; how many marks of the drawing and the close-ups lie wholly inside their picture; and how many labels
// lie inside their picture and clear of every other label and every disc. Then a line says whether the page
// is wider than the window, one how many words of the tables' cells (headers and data) break across lines (a
// path may break after its "/" only), one how many scale bars and their lengths lie inside their close-up and
// clear of every disc, and two give the colour of each kind's swatch in the table of kinds and of each
// problem's number in the lists.
const char kDomCheck[] = R"(<script>
const lines = [];
const hits = m => {
  m.scrollIntoView({block: 'center', inline: 'center'});
  const b = m.getBoundingClientRect();
  const points = [[b.left + b.width / 2, b.top + b.height / 2], [b.left + b.width * 0.4, b.top + b.height * 0.6]];
  return points.every(([x, y]) => {
    const e = document.elementFromPoint(x, y);
    return e && e.matches('circle.mark') && (e === m || e.parentNode.dataset.problem === m.parentNode.dataset.problem);
  });
};
const within = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
    inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
for (const s of document.querySelectorAll('section.airport')) {
  const svg = s.querySelector('svg.airport-drawing');
  const marks = svg ? [...svg.querySelectorAll('circle.mark')] : [];
  const closeups = [...s.querySelectorAll('figure.closeup')];
  const all = [...marks];
  for (const f of closeups) all.push(...f.querySelectorAll('circle.mark'));
  const items = [...s.querySelectorAll('ol.problems > li')].map(li =>
      [li.dataset.problem, li.dataset.kind, li.dataset.line, li.dataset.places].join(':'));
  const scales = closeups.map(f => {
    const c = f.querySelector('svg');
    return f.dataset.problem + ':' + (c.getBoundingClientRect().width / parseFloat(c.dataset.metres)).toFixed(2);
  });
  const pictures = [...(svg ? [svg] : []), ...closeups.map(f => f.querySelector('svg'))];
  let inside = 0, clear = 0, labels = 0;
  for (const picture of pictures) {
    const frame = picture.getBoundingClientRect();
    const discs = [...picture.querySelectorAll('circle.mark')].map(c => c.getBoundingClientRect());
    inside += discs.filter(d => within(d, frame)).length;
    const texts = [...picture.querySelectorAll('g.marks text')].map(t => t.getBoundingClientRect());
    labels += texts.length;
    clear += texts.filter((t, i) => within(t, frame) && texts.every((o, j) => i === j || apart(t, o)) &&
                                    discs.every(d => apart(t, d))).length;
  }
  lines.push([s.dataset.airport, s.dataset.state, svg ? 'drawing' : 'none', items.join(','),
              marks.map(m => m.dataset.place).join(','), all.filter(hits).length + '/' + all.length,
              closeups.map(f => f.dataset.problem).join(','), scales.join(','),
              inside + '/' + all.length, clear + '/' + labels].join('|'));
}
const root = document.documentElement;
lines.push('wide|' + root.scrollWidth + '|' + root.clientWidth);
// A cell breaks a word when one of its words takes more than one line box.
let broken = 0, words = 0;
for (const cell of document.querySelectorAll('th, td')) {
  const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    for (const m of text.data.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(text, m.index);
      range.setEnd(text, m.index + m[0].length);
      ++words;
      if (range.getClientRects().length > 1) ++broken;
    }
  }
}
lines.push('cells|' + broken + '|' + words);
let clear = 0, bars = 0;
for (const svg of document.querySelectorAll('svg.closeup-drawing')) {
  const frame = svg.getBoundingClientRect();
  const discs = [...svg.querySelectorAll('circle.mark')].map(c => c.getBoundingClientRect());
  for (const bar of svg.querySelectorAll('text.scale, path.scale')) {
    const b = bar.getBoundingClientRect();
    ++bars;
    if (within(b, frame) && discs.every(d => apart(b, d))) ++clear;
  }
}
lines.push('scales|' + clear + '|' + bars);
lines.push('swatches|' + [...document.querySelectorAll('table.kinds tr[data-kind]')].map(tr =>
    tr.dataset.kind + '=' + getComputedStyle(tr.querySelector('circle.mark')).stroke).join(';'));
lines.push('numbers|' + [...document.querySelectorAll('li.problem')].map(li =>
    li.dataset.kind + '=' + getComputedStyle(li, '::marker').color).join(';'));
const out = document.createElement('pre');
out.id = 'dom-check';
out.textContent = lines.join('\n');
document.body.appendChild(out);
</script>
)";

const char kBrowser[] = "chromium --headless --no-sandbox --disable-gpu --no-first-run ";

// The page as a headless Chromium of that window size makes it: the text of the element with that id.
std::string BrowserDom(const scratch_folder& folder, const std::string& page, const std::string& size,
                       bool& ok) {
    const std::string command = std::string(kBrowser) + "--window-size=" + size + " --dump-dom 'file://" +
                                (folder / page) + "' > dom.txt 2> browser.txt";
    ok = std::system(command.c_str()) == 0;
    return ReadFile("dom.txt");
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The lines of kDomCheck that a browser of that window size gives for a copy of the report, by their first
// field.
std::map<std::string, std::vector<std::string>> DomCheck(const scratch_folder& folder,
                                                         const std::string& report, const std::string& size) {
    std::string checked = report;
    checked.insert(checked.rfind("</body>"), kDomCheck);
    WriteFile(folder / "checked.html", checked);
    bool ok = false;
    const std::string dom = BrowserDom(folder, "checked.html", size, ok);
    std::map<std::string, std::vector<std::string>> sections;
    EXPECT_TRUE(ok) << ReadFile("browser.txt");
    const size_t start = dom.find("<pre id=\"dom-check\">");
    EXPECT_NE(start, std::string::npos) << dom;
    if (start == std::string::npos) return sections;
    const size_t from = dom.find('>', start) + 1;
    std::istringstream lines(dom.substr(from, dom.find("</pre>", from) - from));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> parts = Split(line, '|');
        sections[parts[0]] = parts;
    }
    return sections;
}

// The report in a real browser, 700 pixels wide: it loads nothing from anywhere else and is no wider than the
// window; each airport with problems has its section (a failed one first, then those with errors, then those
// with warnings only) listing every problem in file order, with its places or none; every place within reach
// is a numbered mark ("2a", "2b", "2c" for the ring that crosses itself three times) which the pointer finds
// over its whole disc; every mark of every close-up and of the drawing lies wholly inside its picture, and
// every label inside it and clear of every other label and disc; every problem with a place within reach has
// a close-up, the sliver of 0.3 m at least 12 pixels wide in its own, and the places of XSPREAD, 300 m apart,
// one each; no word of a table cell breaks and every scale bar lies clear of every mark, also 360 pixels
// wide, where nothing scrolls sideways either; and the page as drawn is no blank: the marks' colours and the
// tarmacs' grey are on it.
TEST(ProblemsReport, BrowserShowsEveryProblemItsNumberedPlacesAndCloseUps) {
    if (!ToolAvailable("chromium")) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    scratch_folder folder;
    for (const char* name : {"xsliver", "xspread"}) {
        const std::string tap = std::string(name) + "/" + name + ".tap";
        WriteFile(folder / ("in/" + tap), ReadFile(TM_TEST_DATA_DIR "/converter/" + tap));
    }
    RunOnFixture(folder, true, true, true);
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    for (const char* outside : {"src=", "url(", "@import", "<link", "<script", "href=\"http", "@font-face"})
        EXPECT_EQ(report.find(outside), std::string::npos) << outside;
    // Failed first, then errors, then warnings only.
    const std::vector<size_t> at = {
        report.find("data-airport=\"xbrk\""), report.find("data-airport=\"xpro\""),
        report.find("data-airport=\"xclose\""), report.find("data-airport=\"xsliver\"")};
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << "failed, errors, warnings";
    EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0);

    std::map<std::string, std::vector<std::string>> sections = DomCheck(folder, report, "700,900");
    ASSERT_EQ(sections.count("wide"), 1u);
    EXPECT_LE(std::stoi(sections["wide"][1]), std::stoi(sections["wide"][2])) << "no sideways scrolling";
    ASSERT_EQ(sections.count("cells"), 1u);
    EXPECT_EQ(sections["cells"][1], "0") << "of " << sections["cells"][2] << " words of the tables' cells";
    ASSERT_EQ(sections.count("scales"), 1u);
    EXPECT_EQ(sections["scales"][1], sections["scales"][2]) << "scale bars inside and clear of every disc";
    EXPECT_EQ(sections.size(), 10u) << "xpro, xclose, xsliver, xspread, xbrk, the width, the cells, the "
                                       "scales, the swatches and the numbers";

    const std::vector<std::string>& xbrk = sections["xbrk"];
    ASSERT_EQ(xbrk.size(), 10u);
    EXPECT_EQ(xbrk[1], "failed");
    EXPECT_EQ(xbrk[2], "none") << "no drawing without a problem with a place";
    EXPECT_EQ(xbrk[3], "1:other:6:0") << "its failed load is one problem, on its line, without a place";

    const std::vector<std::string>& xpro = sections["xpro"];
    ASSERT_EQ(xpro.size(), 10u);
    EXPECT_EQ(xpro[1], "problems");
    EXPECT_EQ(xpro[2], "drawing");
    std::string items;
    for (size_t i = 0; i < std::size(kXproLines); ++i) {
        const xpro_line& l = kXproLines[i];
        items += (i ? "," : "") + std::to_string(i + 1) + ":" + l.kind + ":" + l.line + ":" +
                 std::to_string(l.places);
    }
    EXPECT_EQ(xpro[3], items) << "every problem, in file order";
    EXPECT_EQ(xpro[4], "2,3,5,6a,6b") << "every place within reach a numbered mark";
    EXPECT_EQ(xpro[5], "10/10") << "the pointer finds every mark over its disc";
    EXPECT_EQ(xpro[6], "2,3,5,6") << "a close-up per problem with a place within reach";
    EXPECT_EQ(xpro[8], "10/10") << "every mark inside its picture";
    EXPECT_EQ(Split(xpro[9], '/')[0], Split(xpro[9], '/')[1]) << "every label inside and clear";

    const std::vector<std::string>& xclose = sections["xclose"];
    ASSERT_EQ(xclose.size(), 10u);
    EXPECT_EQ(xclose[3], "1:crossing:26:1,2:crossing:30:3");
    EXPECT_EQ(xclose[4], "1,2a,2b,2c") << "the three places of one problem, each numbered";
    EXPECT_EQ(xclose[5], "8/8");
    EXPECT_EQ(xclose[6], "1,2");
    const std::vector<std::string> scales = Split(xclose[7], ',');
    ASSERT_EQ(scales.size(), 2u);
    ASSERT_EQ(scales[0].rfind("1:", 0), 0u);
    EXPECT_GE(0.3 * std::stod(scales[0].substr(2)), 12) << "the sliver of 0.3 m in pixels of its close-up";
    EXPECT_EQ(xclose[8], "8/8");
    EXPECT_EQ(Split(xclose[9], '/')[0], Split(xclose[9], '/')[1]);

    for (const char* name : {"xsliver", "xspread"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string>& s = sections[name];
        ASSERT_EQ(s.size(), 10u);
        const std::vector<std::string> pointer = Split(s[5], '/');
        EXPECT_EQ(pointer[0], pointer[1]);
        EXPECT_EQ(s[8], s[5]) << "every mark inside its picture";
        EXPECT_EQ(Split(s[9], '/')[0], Split(s[9], '/')[1]) << "every label inside and clear";
    }
    EXPECT_EQ(sections["xsliver"][6], "1");
    EXPECT_EQ(sections["xspread"][6], "1,1,1") << "three places 300 m apart: three close-ups";
    EXPECT_EQ(sections["xspread"][5], "6/6");

    // As narrow as a phone: still no word of a cell broken, nothing scrolled sideways, the scales clear.
    sections = DomCheck(folder, report, "360,800");
    EXPECT_EQ(sections["cells"][1], "0") << "of " << sections["cells"][2] << " words of the tables' cells";
    EXPECT_EQ(sections["scales"][1], sections["scales"][2]);
    EXPECT_LE(std::stoi(sections["wide"][1]), std::stoi(sections["wide"][2])) << "no sideways scrolling";

    ASSERT_EQ(std::system((std::string(kBrowser) + "--window-size=1400,2400 --screenshot='" +
                           (folder / "shot.png") + "' 'file://" + (folder / kTarmackerProblemsReportFile) +
                           "' > /dev/null 2> browser.txt")
                              .c_str()),
              0)
        << ReadFile("browser.txt");
    tmimage shot;
    ASSERT_TRUE(LoadPngImage(Path(folder / "shot.png"), true, shot));
    ASSERT_GE(shot.components, 3u);
    ASSERT_EQ(shot.bits_per_component, 8u);
    // Pixels near a colour of the drawing: the crossing's mark (#d7191c), the touch's (#2b6cd4) and a
    // tarmac's fill (#a9a9a9 at 0.8 over the ground's #f4f1e8).
    const auto near = [&](uint64_t at, int r, int g, int b) {
        const uint8_t* p = shot.pixels.data + at;
        return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    };
    uint64_t crossing = 0, touch = 0, tarmac = 0;
    for (uint64_t at = 0; at + 2 < shot.pixels.Count(); at += shot.components) {
        crossing += near(at, 0xd7, 0x19, 0x1c);
        touch += near(at, 0x2b, 0x6c, 0xd4);
        tarmac += near(at, 0xb8, 0xb7, 0xb4);
    }
    EXPECT_GT(crossing, 20u);
    EXPECT_GT(touch, 20u);
    EXPECT_GT(tarmac, 1000u);
}

// The script a test adds to a copy of the report of a large batch: how far down the first airport's section
// begins as the page opens (the head's height), then the sections and index entries shown, each as
// name:rank, as the page opens (choice "all") and with each of the choices checked in turn, as a click checks
// it. One page load answers for every choice.
std::string ShownCheck(const std::vector<std::string>& choices) {
    std::string list;
    for (const std::string& choice : choices) list += (list.empty() ? "'" : ", '") + choice + "'";
    return R"(<script>
const shown = e => e.offsetParent !== null;
const first = document.querySelector('section.airport');
const lines = ['head|' + (first ? Math.round(first.getBoundingClientRect().top + window.scrollY) : -1)];
const note = choice => {
  lines.push('sections ' + choice + '|' + [...document.querySelectorAll('section.airport')].filter(shown)
      .map(s => s.dataset.airport + ':' + s.dataset.rank).join(','));
  lines.push('index ' + choice + '|' + [...document.querySelectorAll('ul.index li')].filter(shown)
      .map(li => li.querySelector('a').textContent + ':' + li.dataset.rank).join(','));
};
note('all');
for (const choice of [)" +
           list + R"(]) {
  const radio = document.getElementById('show-' + choice);
  if (radio === null) continue;
  radio.checked = true;
  note(choice);
}
const out = document.createElement('pre');
out.id = 'shown-check';
out.textContent = lines.join('\n');
document.body.appendChild(out);
</script>
)";
}

// The report of a batch of 33 airports with problems (30 copies of XPRO, with errors; XCLOSE, with warnings
// only; two that fail): its head stays short, a table of the kinds and an index of the airports' names in
// place of a row each, the failed first, then those with errors, then those with warnings; and its filter,
// a choice of radio buttons without script, shows only the airports of the choice, sections and index alike.
TEST(ProblemsReport, LargeBatchHeadStaysShortAndFiltersWithoutScript) {
    if (!ToolAvailable("chromium")) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    scratch_folder folder;
    for (int i = 0; i < 30; ++i)
        WriteFile(folder / ("in/p" + std::to_string(i) + "/p" + std::to_string(i) + ".tap"),
                  ReadFile(kFixture));
    WriteFile(folder / "in/close/close.tap", ReadFile(kCloseFixture));
    WriteFile(folder / "in/brk1/brk1.tap", BrokenTapText());
    WriteFile(folder / "in/brk2/brk2.tap", BrokenTapText());
    WriteConfig(folder);
    {
        log_capture log;
        ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
    }
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    EXPECT_EQ(report.find("<table class=\"airports\">"), std::string::npos) << "no row per airport";
    EXPECT_NE(report.find("<table class=\"kinds\">"), std::string::npos);
    EXPECT_NE(report.find("<ul class=\"index\">"), std::string::npos);

    struct choice {
        const char* name;
        std::string expected;  // the sections shown
    };
    const std::vector<std::string> choices = {"failed", "warnings", "errors", "crossing", "touch"};
    EXPECT_NE(report.find("id=\"show-all\" checked>"), std::string::npos) << "the page opens on all";
    for (const std::string& c : choices)
        EXPECT_NE(report.find("id=\"show-" + c + "\">"), std::string::npos) << c;
    std::string page = report;
    page.insert(page.rfind("</body>"), ShownCheck(choices));
    WriteFile(folder / "shown.html", page);
    bool ok = false;
    const std::string dom = BrowserDom(folder, "shown.html", "1400,900", ok);
    ASSERT_TRUE(ok) << ReadFile("browser.txt");
    std::map<std::string, std::string> lines;
    const size_t start = dom.find("<pre id=\"shown-check\">");
    ASSERT_NE(start, std::string::npos) << dom;
    const size_t from = dom.find('>', start) + 1;
    std::istringstream in(dom.substr(from, dom.find("</pre>", from) - from));
    for (std::string line; std::getline(in, line);) {
        const size_t bar = line.find('|');
        lines[line.substr(0, bar)] = line.substr(bar + 1);
    }
    ASSERT_EQ(lines.size(), 1 + 2 * (1 + choices.size()));
    EXPECT_LT(std::stoi(lines["head"]), 900) << "the head fits a screen";
    // Every airport, failed first, then errors, then warnings only, in the run's order within each.
    const std::vector<std::string> entries = Split(lines["index all"], ',');
    ASSERT_EQ(entries.size(), 33u);
    EXPECT_EQ(entries[0], "brk1:failed");
    EXPECT_EQ(entries[1], "brk2:failed");
    for (size_t i = 2; i < 32; ++i) EXPECT_NE(entries[i].find(":errors"), std::string::npos) << entries[i];
    EXPECT_EQ(entries[32], "close:warnings");
    EXPECT_EQ(lines["sections all"], lines["index all"]) << "the sections in the index's order";
    std::string errors;
    for (size_t i = 2; i < 32; ++i) errors += (i > 2 ? "," : "") + entries[i];
    const choice kChoices[] = {
        {"failed", "brk1:failed,brk2:failed"},
        {"warnings", "close:warnings"},
        {"errors", errors},
        {"crossing", errors + ",close:warnings"},
        {"touch", errors},
    };
    for (const choice& c : kChoices) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines["sections " + std::string(c.name)], c.expected);
        EXPECT_EQ(lines["index " + std::string(c.name)], c.expected);
    }
}

// A conversion record is stored text that anyone may have written: names, kinds, levels, files, elements and
// messages that hold markup are shown as text in the report, never as elements, and the drawing (numbers
// only) gives nothing but outlines and marks.
TEST(ProblemsReport, StoredTextsNeverBecomeMarkup) {
    if (!ToolAvailable("chromium")) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    scratch_folder folder;
    const tmstring8 hostile =
        tmstring8::InitFromCString("<script>alert(1)</script>\"'><img src=x onerror=alert(2)>");
    tmairport_pd_record record;
    record.icao = hostile;
    record.problems.Add(hostile);
    tm_airport_pd_problem& problem = *record.located_problems.AddDefault();
    for (tmstring8* text : {&problem.kind, &problem.level, &problem.file, &problem.list, &problem.text})
        *text = hostile;
    problem.index = 1;
    problem.places.Add({8.2, 46.9});
    problem.place_count = 1;
    tm_airport_pd airport;
    record.drawing = MakeProblemsDrawing(airport, record.located_problems.Span());
    ASSERT_FALSE(record.drawing.views.IsEmpty());
    fs::create_directories(folder / "out/x");
    const tmfilename path = AirportRecordPath(Path(folder / "out/x/"), tmstring8::InitFromCString("x"));
    ASSERT_TRUE(SaveAirportRecord(record, path));
    tmairport_pd_record stored;
    ASSERT_EQ(LoadAirportRecord(path, stored), tmairport_pd_record_load::kLoaded);

    tmlist<tmairport_pd_export_result> results;
    tmairport_pd_export_result& result = *results.AddDefault();
    // A name whose bytes are not UTF-8 is shown as the console shows it, by the byte's value.
    result.name = hostile;
    result.name.AppendString8("caf\xe9");
    result.input_folder = tmfilename::InitFromUtf8(hostile.View());
    result.problems = stored.problems;
    result.located_problems = stored.located_problems;
    result.icao = stored.icao;
    result.drawing = stored.drawing;
    result.errors.Add(tmstring16::InitFromUtf8(hostile.View()));
    ASSERT_TRUE(
        WriteProblemsReport(Path(folder / "report.html"), results.Span(), tmairport_pd_export_counts{}));
    bool ok = false;
    const std::string dom = BrowserDom(folder, "report.html", "700,900", ok);
    ASSERT_TRUE(ok) << ReadFile("browser.txt");
    EXPECT_NE(dom.find("<section"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos) << "no script element";
    EXPECT_EQ(dom.find("<img"), std::string::npos) << "no image element";
    EXPECT_NE(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << "the text, shown";
    EXPECT_NE(dom.find("caf\\xE9"), std::string::npos) << "the byte 0xE9 shown as \\xE9";
    EXPECT_NE(dom.find("class=\"mark\""), std::string::npos) << "the drawing's mark";
}

// The report of an airport with a problem of each kind, as narrow as a phone (360 pixels): no word of a
// table cell is broken ("LSMM", "with warnings"), nothing scrolls sideways, each kind has a colour of its
// own in the table of kinds and in the list, and a close-up whose mark lies in its lower left corner, where
// the scale bar went, shows its scale clear of every disc.
TEST(ProblemsReport, NarrowPageKeepsWordsWholeKindsApartAndScalesClear) {
    if (!ToolAvailable("chromium")) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    scratch_folder folder;
    tmlist<tmairport_pd_export_result> results;
    tmairport_pd_export_result& result = *results.AddDefault();
    result.name = tmstring8::InitFromCString("lsmm");
    result.icao = tmstring8::InitFromCString("LSMM");
    result.input_folder = tmfilename::InitFromUtf8("/home/maker/scenery/airports/switzerland/lsmm/");
    for (const std::string_view kind : kTmProblemKinds) {
        tm_airport_pd_problem& problem = *result.located_problems.AddDefault();
        problem.kind = tmstring8::FromView(kind);
        problem.level = tmstring8::FromView(kTmProblemWarning);
        problem.file = tmstring8::InitFromCString("lsmm.tap");
        problem.text = tmstring8::InitFromCString("a problem of its kind");
    }
    // The crossing at two places 48 m apart east and north: the close-up that holds both puts the first a
    // tenth of its side from its left and lower edges.
    tm_airport_pd_problem& crossing = result.located_problems[0];
    crossing.places.Add({8.2, 46.9});
    crossing.places.Add({8.2006308, 46.9004317});
    crossing.place_count = 2;
    for (const tm_airport_pd_problem& problem : result.located_problems)
        result.problems.Add(ProblemLine("lsmm", problem));
    tm_airport_pd airport;
    airport.helipads.AddDefault()->position = vector2_float64{8.2, 46.9} * kTmRadiansPerDegree;
    result.drawing = MakeProblemsDrawing(airport, result.located_problems.Span());
    ASSERT_EQ(result.drawing.views.Count(), 2u) << "the whole airport and one close-up";
    const tmairport_pd_drawing_view& close_up = result.drawing.views[1];
    ASSERT_EQ(close_up.marks.Count(), 2u);
    EXPECT_LT(close_up.marks[0].x, 400) << "the mark in the lower left corner";
    EXPECT_GT(close_up.marks[0].y, (close_up.height - 40) * 10);

    const std::string report(MakeProblemsReport(results.Span(), tmairport_pd_export_counts{}).View());
    std::map<std::string, std::vector<std::string>> checked = DomCheck(folder, report, "360,800");
    ASSERT_EQ(checked.size(), 6u) << "lsmm, the width, the cells, the scales, the swatches and the numbers";
    EXPECT_EQ(checked["cells"][1], "0") << "of " << checked["cells"][2] << " words of the tables' cells";
    EXPECT_LE(std::stoi(checked["wide"][1]), std::stoi(checked["wide"][2])) << "no sideways scrolling";
    EXPECT_EQ(checked["scales"][2], "2") << "the close-up's bar and its length";
    EXPECT_EQ(checked["scales"][1], checked["scales"][2]) << "inside the picture, clear of every disc";
    for (const char* list : {"swatches", "numbers"}) {
        SCOPED_TRACE(list);
        std::map<std::string, std::string> colour_of;  // kind by colour
        const std::vector<std::string> entries = Split(checked[list][1], ';');
        EXPECT_EQ(entries.size(), std::size(kTmProblemKinds));
        for (const std::string& entry : entries) {
            const size_t equals = entry.find('=');
            ASSERT_NE(equals, std::string::npos) << entry;
            const auto [at, fresh] = colour_of.emplace(entry.substr(equals + 1), entry.substr(0, equals));
            EXPECT_TRUE(fresh) << entry.substr(0, equals) << " has the colour of " << at->second;
        }
    }
}

// A conversion record may also hold numbers that are none: a close-up whose scale is not a number (not
// finite, 0 or below, or overflowing across its width; a view of no width) is drawn without a scale bar and
// its caption says no size, and a place that is not finite or lies off the globe is neither drawn, listed
// nor mapped; the problem's other place is, as ever. Neither the report nor the map writes "nan" or "inf".
TEST(ProblemsReport, NumbersAStoredRecordHoldsThatAreNoneAreLeftOut) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double metres_per_unit;
        int32_t width;
        vector2_float64 place;  // the problem's second place, degrees
        bool sound;             // the view and the place are sound
    };
    const Case kCases[] = {
        {"sound", 0.25, kTmProblemCloseUpSize, {8.2002, 46.9002}, true},
        {"scale not a number, longitude not a number", kNaN, kTmProblemCloseUpSize, {kNaN, 46.9}, false},
        {"scale infinite, latitude infinite", kInf, kTmProblemCloseUpSize, {8.2, -kInf}, false},
        {"scale 0, latitude beyond the pole", 0, kTmProblemCloseUpSize, {8.2, 95}, false},
        {"scale below 0, longitude beyond 360", -0.25, kTmProblemCloseUpSize, {400, 46.9}, false},
        {"width in metres overflowing", 1e308, kTmProblemCloseUpSize, {8.2, -90.5}, false},
        {"no width", 0.25, -kTmProblemCloseUpSize, {-361, 0}, false},
    };
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmlist<tmairport_pd_export_result> results;
        tmairport_pd_export_result& result = *results.AddDefault();
        result.name = tmstring8::InitFromCString("x");
        tm_airport_pd_problem& problem = *result.located_problems.AddDefault();
        problem.kind = tmstring8::InitFromCString("crossing");
        problem.level = tmstring8::InitFromCString("warning");
        problem.text = tmstring8::InitFromCString("the ring crosses itself");
        problem.places.Add({8.2, 46.9});
        problem.places.Add(c.place);
        problem.place_count = 2;
        result.problems.Add(ProblemLine("x", problem));
        // The drawing as made of the sound place alone; then the close-up's scale as the record holds it.
        tm_airport_pd airport;
        airport.helipads.AddDefault()->position = vector2_float64{8.2, 46.9} * kTmRadiansPerDegree;
        tm_airport_pd_problem sound = problem;
        sound.places.Resize(1);
        result.drawing = MakeProblemsDrawing(airport, {&sound, 1});
        ASSERT_EQ(result.drawing.views.Count(), 2u);
        tmairport_pd_drawing_view& close_up = result.drawing.views[1];
        close_up.metres_per_unit = c.metres_per_unit;
        close_up.width = c.width;
        EXPECT_EQ(ProblemsViewIsSound(close_up), c.sound);
        EXPECT_EQ(ProblemPlaceIsOnGlobe(c.place), c.sound);
        // Drawn again from the stored problem, the place off the globe is not marked.
        const tmairport_pd_problems_drawing again =
            MakeProblemsDrawing(airport, result.located_problems.Span());
        ASSERT_EQ(again.views.Count(), 2u);
        EXPECT_EQ(again.views[1].marks.Count(), c.sound ? 2u : 1u);

        const std::string report(MakeProblemsReport(results.Span(), tmairport_pd_export_counts{}).View());
        const std::string map(MakeProblemsMap(results.Span()).View());
        for (const std::string& text : {report, map}) {
            EXPECT_EQ(lower(text).find("nan"), std::string::npos) << text;
            EXPECT_EQ(lower(text).find("inf"), std::string::npos) << text;
        }
        EXPECT_EQ(report.find("<path class=\"scale\"") != std::string::npos, c.sound);
        EXPECT_EQ(report.find("data-metres=") != std::string::npos, c.sound);
        EXPECT_EQ(report.find(" m across</figcaption>") != std::string::npos, c.sound);
        EXPECT_NE(report.find("<li data-place=\"1a\">1a: latitude 46.9000000, longitude 8.2000000</li>"),
                  std::string::npos);
        EXPECT_EQ(report.find("<li data-place=\"1b\">") != std::string::npos, c.sound);
        const std::string coordinates = "\"coordinates\":[[8.2000000,46.9000000]";
        EXPECT_NE(map.find(coordinates + (c.sound ? ",[8.2002000,46.9002000]]" : "]")), std::string::npos)
            << map;
    }
}

// The drawing of a real airport (tests/data/airportdata/nffn.tap: 33 tarmacs, 363 painted lines, 7,799
// points) at the whole view's resolution: a few kilobytes, a mark per place of a problem with places, titled
// with its message, inside the picture, and a close-up per such problem. An entry out of the conversion's
// reach is left out, so that it does not shrink the airport to a dot: the drawing stays as it was.
TEST(ProblemsDrawing, RealAirportIsDrawnSmallWithItsMarks) {
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(TM_TEST_DATA_DIR "/airportdata/nffn.tap"), true));
    const auto degrees = [](const vector2_float64& radians) { return radians * kTmDegreesPerRadian; };
    tmlist<tm_airport_pd_problem> problems;
    const std::vector<std::vector<vector2_float64>> places = {
        {degrees(airport.tarmacs[0].points[0])},
        {},
        {degrees(airport.tarmacs[5].points[2]), degrees(airport.lines[10].points[0])}};
    for (const std::vector<vector2_float64>& at : places) {
        tm_airport_pd_problem& problem = *problems.AddDefault();
        problem.kind = tmstring8::InitFromCString(at.size() == 2 ? "touch" : "crossing");
        problem.list = tmstring8::InitFromCString("tarmacs");
        problem.index = at.size() == 2 ? 5 : 0;
        problem.text = tmstring8::InitFromCString("the ring <crosses> itself & more");
        for (const vector2_float64& p : at) problem.places.Add(p);
        problem.place_count = static_cast<uint32>(at.size());
    }
    const tmairport_pd_problems_drawing drawing = MakeProblemsDrawing(airport, problems.Span());
    ASSERT_EQ(drawing.views.Count(), 4u)
        << "the whole airport and a close-up per place of the problems with places, apart as they are";
    EXPECT_EQ(drawing.views[0].problem, -1);
    EXPECT_EQ(drawing.views[1].problem, 0);
    EXPECT_EQ(drawing.views[2].problem, 1);
    EXPECT_EQ(drawing.views[3].problem, 1);
    tmstring8 out;
    const tmlist<uint64_t> numbers = PlacedProblemNumbers(problems.Span());
    AppendProblemsView(out, drawing.views[0], problems.Span(), numbers.Span());
    const std::string svg(out.View());
    EXPECT_LT(svg.size(), 24u * 1024) << "simplified to the drawing's resolution";
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<circle class=\"mark\""), 3u) << "a mark per place; none for the problem without places";
    EXPECT_EQ(count("<circle class=\"mark\" data-place=\"3b\""), 1u) << "marks keep the problems' numbers";
    EXPECT_EQ(count(">3b</text>"), 1u) << "each mark labelled";
    EXPECT_EQ(
        count("<g class=\"marks\" data-problem=\"3\" data-kind=\"touch\"><title>3. tarmacs[5]:  the ring "
              "&lt;crosses&gt; itself &amp; more</title>"),
        1u)
        << "the marks of a problem are titled with its message";
    EXPECT_EQ(count("<circle "), 3u);
    EXPECT_EQ(count("<g class=\"tarmacs\""), 1u);
    EXPECT_EQ(count("<g class=\"runways\""), 1u);
    EXPECT_EQ(count("<g class=\"lines\""), 1u);
    const tmairport_pd_drawing_view& view = drawing.views[0];
    EXPECT_LE(std::max(view.width, view.height), kTmProblemDrawingSize);
    // Every disc's centre inside the picture.
    size_t discs = 0;
    for (size_t at = svg.find("<circle "); at != std::string::npos; at = svg.find("<circle ", at + 1)) {
        const std::string disc = svg.substr(at, svg.find("/>", at) - at);
        const size_t cx = disc.find(" cx=\"");
        const size_t cy = disc.find(" cy=\"");
        ASSERT_NE(cx, std::string::npos) << disc;
        ASSERT_NE(cy, std::string::npos) << disc;
        const double x = std::stod(disc.substr(cx + 5));
        const double y = std::stod(disc.substr(cy + 5));
        EXPECT_TRUE(x >= 0 && x <= view.width && y >= 0 && y <= view.height) << x << " " << y;
        ++discs;
    }
    EXPECT_EQ(discs, 3u) << "every disc's centre checked";
    for (uint64_t v = 1; v < drawing.views.Count(); ++v) {
        const tmairport_pd_drawing_view& close_up = drawing.views[v];
        EXPECT_EQ(close_up.width, kTmProblemCloseUpSize);
        EXPECT_TRUE(std::any_of(
            close_up.parts.begin(), close_up.parts.end(),
            [](const tmairport_pd_drawing_part& part) { return part.layer == kTmDrawingElementRing; }))
            << "the element outlined in its close-up";
    }

    tm_airport_pd far = airport;
    tm_airport_pd_tarmac& distant = *far.tarmacs.AddDefault();
    for (const vector2_float64& p : airport.tarmacs[0].points)
        distant.points.Add(p + vector2_float64{0, 0.05});
    tmstring8 far_out;
    AppendProblemsView(far_out, MakeProblemsDrawing(far, problems.Span()).views[0], problems.Span(),
                       numbers.Span());
    EXPECT_EQ(std::string(far_out.View()), svg);
}

// A view of the overview's size crowded with `count` marks of three problems: one in ten on a spot shared
// by many, one in twenty scattered over the view, the rest in a dense cluster.
tmairport_pd_drawing_view CrowdedView(uint32_t count) {
    tmairport_pd_drawing_view view;
    view.problem = -1;
    view.width = kTmProblemDrawingSize;
    view.height = 600;
    view.metres_per_unit = 0.5;
    std::mt19937 random(5);
    for (uint32_t i = 0; i < count; ++i) {
        tmairport_pd_drawing_mark& mark = *view.marks.AddDefault();
        mark.problem = i % 3;
        mark.place = i / 3;
        if (i % 10 == 0) {
            mark.x = 4000;  // one spot shared by many
            mark.y = 3000;
        } else if (i % 20 == 1) {
            mark.x = static_cast<int32>(random() % 8000);  // a scatter over the view
            mark.y = static_cast<int32>(random() % 6000);
        } else {
            mark.x = 1000 + static_cast<int32>(random() % 800);  // a dense cluster
            mark.y = 1000 + static_cast<int32>(random() % 800);
        }
    }
    return view;
}

// A view crowded with marks (20,000: a dense cluster, coinciding places and a scatter, as a damaged or huge
// record may hold): every mark is drawn, and its label too, shared with the marks on its spot ("1a,1b,..."),
// or listed as not labelled; no two labels drawn overlap, nor a label and a disc, nor does a label leave the
// view (with a label's box as the font's line of 14 units and under 10 units a character). Its labels are
// placed in time proportional to the marks: drawing it takes at most four times as long as drawing a view of
// a tenth of the marks ten times over (by this thread's processor time, the least of three runs, measured in
// the same run), where labels that were each checked against every other would take ten times as long.
TEST(ProblemsDrawing, LabelsOfACrowdedViewNeverOverlap) {
    tmlist<tm_airport_pd_problem> problems;
    for (int k = 0; k < 3; ++k) {
        tm_airport_pd_problem& p = *problems.AddDefault();
        p.kind = tmstring8::InitFromCString(k == 0 ? "crossing" : "touch");
        p.text = tmstring8::InitFromCString("crowded");
        p.places.Add({8.2, 46.9});
        p.place_count = 7000;
    }
    const tmairport_pd_drawing_view view = CrowdedView(20000);
    const tmairport_pd_drawing_view tenth = CrowdedView(2000);
    const tmlist<uint64_t> numbers = PlacedProblemNumbers(problems.Span());
    tmstring8 out;
    tmlist<tmstring8> unlabelled;
    const double crowded = LeastThreadCpuSeconds(3, [&] {
        out = tmstring8();
        unlabelled = tmlist<tmstring8>();
        AppendProblemsView(out, view, problems.Span(), numbers.Span(), &unlabelled);
    });
    const double tenths = LeastThreadCpuSeconds(3, [&] {
        for (int k = 0; k < 10; ++k) {
            tmstring8 small;
            AppendProblemsView(small, tenth, problems.Span(), numbers.Span());
        }
    });
    EXPECT_LT(crowded, 4 * tenths) << "20,000 marks in " << crowded << " s, 2,000 ten times in " << tenths
                                   << " s";
    RecordProperty("crowded_seconds", std::to_string(crowded));
    RecordProperty("tenths_seconds", std::to_string(tenths));
    const std::string svg(out.View());
    EXPECT_EQ(problem_test::Occurrences(svg, "<circle class=\"mark\""), 20000u);
    struct box {
        double left, top, right, bottom;
    };
    std::vector<box> texts;
    size_t labelled = 0;
    for (size_t at = svg.find("<text x=\""); at != std::string::npos; at = svg.find("<text x=\"", at + 1)) {
        const double x = std::stod(svg.substr(at + 9));
        const double y = std::stod(svg.substr(svg.find(" y=\"", at) + 4));
        const size_t open = svg.find('>', at) + 1;
        const std::string label = svg.substr(open, svg.find("</text>", open) - open);
        // "1a,1b,1c,1d+5": four labels shown, five more sharing the spot.
        const size_t plus = label.find('+');
        labelled += static_cast<size_t>(std::count(label.begin(), label.end(), ',')) + 1 +
                    (plus == std::string::npos ? 0 : std::stoul(label.substr(plus + 1)));
        texts.push_back({x - 1.5, y - 13, x + 10.0 * static_cast<double>(label.size()) + 1.5, y + 4});
    }
    const auto apart = [](const box& a, const box& b) {
        return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        const box& t = texts[i];
        EXPECT_TRUE(t.left >= 0 && t.top >= 0 && t.right <= view.width && t.bottom <= view.height) << i;
        for (size_t j = i + 1; j < texts.size(); ++j) ASSERT_TRUE(apart(t, texts[j])) << i << " " << j;
        for (const tmairport_pd_drawing_mark& mark : view.marks) {
            const box disc = {mark.x / 10.0 - 7, mark.y / 10.0 - 7, mark.x / 10.0 + 7, mark.y / 10.0 + 7};
            ASSERT_TRUE(apart(t, disc)) << i;
        }
    }
    // Every mark's label drawn or listed: alone, with those of its spot, or as one not labelled (a listed
    // label counts its spot's marks likewise).
    size_t listed = 0;
    for (const tmstring8& label : unlabelled) {
        const std::string l(label.View());
        const size_t plus = l.find('+');
        listed += static_cast<size_t>(std::count(l.begin(), l.end(), ',')) + 1 +
                  (plus == std::string::npos ? 0 : std::stoul(l.substr(plus + 1)));
    }
    EXPECT_EQ(labelled + listed, 20000u);
    EXPECT_GT(texts.size(), 20u) << "the scatter labelled where there is room";
}

// An airport and its addendum (tests/data/converter/xadd/), each with a problem: every problem names its own
// file, the element by its index there (past the entry left out before it) and the line it begins on. The
// origins lead from each entry of the state's lists to its file and index there and back, and from an entry
// no list holds (left out, or past a file's entries) to none; the drawing outlines the element a problem
// names only in the file it names.
TEST(ProblemsAddendum, EachProblemNamesItsOwnFileElementAndLine) {
    scratch_folder folder;
    for (const std::string name : {"xadd.tap", "xadd_addendum.tap"})
        WriteFile(folder / name, ReadFile(kAddendumFixture + name));
    tmairport_pd_convert_state state;
    tmairport_pd_scene scene;
    {
        log_capture log;
        ASSERT_TRUE(ConvertAirport(state, tmstring16::InitFromCString("xadd"), Path(folder / "xadd.tap"),
                                   tmairport_pd_convert_settings{}, tmfilename(), scene));
    }
    struct told {
        const char* file;
        const char* element;
        uint32_t line;
        const char* kind;
    };
    const told kTold[] = {
        {"xadd.tap", "tarmacs[1]", 20, "out_of_reach"},
        {"xadd.tap", "tarmacs[2]", 24, "crossing"},
        // The overflowing jetways are left out where they enter the conversion, at their values' lines.
        {"xadd.tap", "jetways[0].extension_amount", 33, "left_out"},
        {"xadd_addendum.tap", "jetways[1].extension_amount", 11, "left_out"},
    };
    std::vector<std::string> expected;
    for (const told& t : kTold)
        expected.push_back(std::string(t.file) + "|" + t.element + "|" + std::to_string(t.line) + "|" +
                           t.kind);
    std::vector<std::string> found;
    for (const tm_airport_pd_problem& p : state.problems) {
        found.push_back(std::string(p.file.View()) + "|" + std::string(ProblemElement(p).View()) + "|" +
                        std::to_string(p.line) + "|" + std::string(p.kind.View()));
    }
    EXPECT_EQ(found, expected);

    struct origin {
        const char* list;
        int64_t state_index;  // -1: none
        uint64_t file_index;
        bool addendum;
    };
    const origin kOrigins[] = {
        {"tarmacs", 0, 0, false}, {"tarmacs", -1, 1, false}, {"tarmacs", 1, 2, false},
        {"tarmacs", -1, 0, true}, {"jetways", -1, 0, false}, {"jetways", -1, 1, false},
        {"jetways", 0, 0, true},  {"jetways", -1, 1, true},  {"jetways", -1, 2, true},
    };
    for (const origin& o : kOrigins) {
        SCOPED_TRACE(std::string(o.list) + (o.addendum ? " addendum " : " ") + std::to_string(o.file_index));
        EXPECT_EQ(state.origins.StateIndex(o.list, o.file_index, o.addendum), o.state_index);
        if (o.state_index < 0) continue;
        bool addendum = !o.addendum;
        EXPECT_EQ(state.origins.FileIndex(o.list, static_cast<uint64_t>(o.state_index), &addendum),
                  o.file_index);
        EXPECT_EQ(addendum, o.addendum);
    }
    EXPECT_EQ(state.airport.tarmacs.Count(), 2u);
    EXPECT_EQ(state.airport.jetways.Count(), 1u);

    struct outlined {
        const char* file;
        int64_t index;          // of tarmacs in that file
        vector2_float64 place;  // degrees
        bool element;           // its close-up outlines the element
    };
    const outlined kOutlined[] = {
        {"xadd.tap", 0, {8.2005, 46.8995}, true},
        {"xadd.tap", 2, {8.2015, 46.9005}, true},
        {"xadd.tap", 1, {8.2005, 46.8995}, false},
        {"xadd_addendum.tap", 0, {8.2005, 46.8995}, false},
    };
    for (const outlined& o : kOutlined) {
        SCOPED_TRACE(std::string(o.file) + " tarmacs[" + std::to_string(o.index) + "]");
        tm_airport_pd_problem problem;
        problem.kind = tmstring8::FromView(kTmProblemTouch);
        problem.file = tmstring8::InitFromCString(o.file);
        problem.list = tmstring8::InitFromCString("tarmacs");
        problem.index = o.index;
        problem.places.Add(o.place);
        problem.place_count = 1;
        const tmairport_pd_problems_drawing drawing =
            MakeProblemsDrawing(state.airport, {&problem, 1}, &state.origins, "xadd_addendum.tap");
        ASSERT_EQ(drawing.views.Count(), 2u);
        const tmlist<tmairport_pd_drawing_part>& parts = drawing.views[1].parts;
        EXPECT_EQ(
            std::any_of(parts.begin(), parts.end(),
                        [](const tmairport_pd_drawing_part& p) { return p.layer == kTmDrawingElementRing; }),
            o.element);
    }
}

}  // namespace
