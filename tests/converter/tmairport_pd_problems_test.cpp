// The run's problems told with their places, as the maker meets them: the lines naming file line, element
// and coordinates, the summary's counts, the GeoJSON problems map (read back by GDAL's ogrinfo) and the HTML
// report (opened in a headless Chromium), over tests/data/converter/xpro/xpro.tap, which holds one problem
// of each kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "converter/tarmacker.h"
#include "converter/tmairport_pd_problems_drawing.h"
#include "converter/tmairport_pd_problems_map.h"
#include "converter/tmairport_pd_problems_report.h"
#include "converter_test_util.h"
#include "tests/airportdata/tm_airport_pd_problem_test_util.h"
#include "tests/foundation/log_capture.h"
#include "texture/tmimage_readers.h"

namespace {

using namespace converter_test;

const std::string kFixture = TM_TEST_DATA_DIR "/converter/xpro/xpro.tap";

// The fixture in in/xpro/ (as text or in binary form), a clean airport in in/xa/ and, with broken set, a
// placement file that does not load in in/xbrk/; then the program run over in/ into out/.
std::vector<std::string> RunOnFixture(const scratch_folder& folder, bool text, bool broken = false) {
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
    WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
    log_capture log;
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), broken ? -104 : 0);
    return log.Messages();
}

// One feature as ogrinfo lists it: its fields by name, and its geometry's positions (longitude, latitude).
struct ogr_feature {
    std::map<std::string, std::string> fields;
    std::string geometry;  // the WKT type: POINT, MULTIPOINT; empty for none
    std::vector<vector2_float64> positions;
};

// The features of a GeoJSON file as GDAL's ogrinfo reads them; empty with ok false when it cannot.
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

// Each problem of the fixture is told in one line naming the file, its line where the file is text, the
// element as the file names it (past the entries left out before) and the coordinates; the summary counts
// rings that cross apart from rings that only touch, for the airport and the pair, and the run says where its
// map and report went.
TEST(ProblemsProgram, EachProblemNamesItsFileLineElementAndPlace) {
    struct Case {
        const char* what;
        bool text;
        std::vector<std::string> lines;
    };
    const Case kCases[] = {
        {"text",
         true,
         {"'xpro.tap' line 44, lines[2]:  the line 'yellow' is too short to draw (it has 1 point, fewer than "
          "2), "
          "from latitude 46.8997000, longitude 8.1997000: left out",
          "'xpro.tap' line 48, lines[3]:  the line 'white' is too short to draw (thinning at 0.05 m keeps no "
          "two "
          "of its 2 points apart), from latitude 46.8998000, longitude 8.1998000: left out",
          "'xpro.tap' line 30, tarmacs[3]:  the ring touches itself without crossing (a point visited twice) "
          "at "
          "latitude 46.9005000, longitude 8.2035000: its ground is as drawn",
          "'xpro.tap' line 26, tarmacs[2]:  the ring crosses itself (two edges cross) at latitude "
          "46.9005000, "
          "longitude 8.2015000: its ground is what the even-odd rule encloses"}},
        {"binary",
         false,
         {"'xpro.tap', lines[2]:  the line 'yellow' is too short to draw (it has 1 point, fewer than 2), "
          "from "
          "latitude 46.8997000, longitude 8.1997000: left out",
          "'xpro.tap', lines[3]:  the line 'white' is too short to draw (thinning at 0.05 m keeps no two of "
          "its 2 "
          "points apart), from latitude 46.8998000, longitude 8.1998000: left out",
          "'xpro.tap', tarmacs[3]:  the ring touches itself without crossing (a point visited twice) at "
          "latitude "
          "46.9005000, longitude 8.2035000: its ground is as drawn",
          "'xpro.tap', tarmacs[2]:  the ring crosses itself (two edges cross) at latitude 46.9005000, "
          "longitude "
          "8.2015000: its ground is what the even-odd rule encloses"}},
    };
    const std::string counts =
        "1 ring crosses itself, 1 ring touches itself without crossing, 2 lines too short";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        const std::vector<std::string> messages = RunOnFixture(folder, c.text);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const std::string mark = i < 2 ? "ERROR:  " : "WARNING:  ";
            EXPECT_EQ(std::count(messages.begin(), messages.end(), mark + "airport 'xpro':  " + c.lines[i]),
                      1)
                << c.lines[i];
        }
        EXPECT_TRUE(Contains(
            messages, "  PROBLEMS airport 'xpro':  input_folder='in/xpro/'  lines=6  places:  " + counts))
            << "the airport's counts";
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "  problems with places:  " + counts), 1)
            << "the pair's counts";
        EXPECT_TRUE(Contains(messages, "  2 airports:  1 converted, 1 converted with problems, 0 failed"));
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             "problems map 'airports_problems.geojson' and report 'airports_problems.html' "
                             "written:  " +
                                 counts),
                  1);
    }
}

// Every run with folder pairs writes the map and the report, also when nothing has a problem; a run
// without pairs (the base list alone) has no airports to report and leaves the last run's as they are.
TEST(ProblemsProgram, RunsWithPairsWriteTheMapAndReport) {
    scratch_folder folder;
    WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
    WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_EQ(ReadFile(folder / kTarmackerProblemsMapFile),
              "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n");
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    EXPECT_NE(
        report.find("<p class=\"summary\">1 airports: 1 converted, 0 converted with problems, 0 failed</p>"),
        std::string::npos)
        << report;
    EXPECT_EQ(report.find("<section"), std::string::npos);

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

// The problems map, read by GDAL: one feature per problem, with its airport, element, kind, message, file,
// line and place count, and every position of each kind on the element it names in the placement file.
TEST(ProblemsMap, OgrinfoReadsOneFeaturePerProblemOnItsElement) {
    if (!ToolAvailable("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin)";
    scratch_folder folder;
    const std::vector<std::string> log = RunOnFixture(folder, true);
    bool ok = false;
    const std::vector<ogr_feature> features = OgrFeatures(folder / kTarmackerProblemsMapFile, ok);
    ASSERT_TRUE(ok) << ReadFile("ogrinfo.txt");
    struct Case {
        const char* kind;
        const char* element;
        const char* line;
        const char* places;
        const char* geometry;
    };
    const Case kCases[] = {
        {"short_line", "lines[2]", "44", "1", "POINT"},
        {"short_line", "lines[3]", "48", "2", "MULTIPOINT"},
        {"touch", "tarmacs[3]", "30", "1", "POINT"},
        {"crossing", "tarmacs[2]", "26", "1", "POINT"},
    };
    ASSERT_EQ(features.size(), std::size(kCases)) << ReadFile("ogrinfo.txt");
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(kFixture), true));
    for (size_t i = 0; i < features.size(); ++i) {
        const Case& c = kCases[i];
        const ogr_feature& feature = features[i];
        SCOPED_TRACE(c.element);
        EXPECT_EQ(feature.fields.at("airport"), "xpro");
        EXPECT_EQ(feature.fields.at("kind"), c.kind);
        EXPECT_EQ(feature.fields.at("element"), c.element);
        EXPECT_EQ(feature.fields.at("file"), "xpro.tap");
        EXPECT_EQ(feature.fields.at("line"), c.line);
        EXPECT_EQ(feature.fields.at("places"), c.places);
        EXPECT_TRUE(Contains(log, "airport 'xpro':  " + feature.fields.at("message")))
            << "the message is the line's";
        EXPECT_EQ(feature.geometry, c.geometry);
        ASSERT_EQ(std::to_string(feature.positions.size()), c.places);
        bool closed = false;
        const tmlist<vector2_float64>* course = problem_test::ElementCourse(airport, c.element, closed);
        ASSERT_NE(course, nullptr);
        for (const vector2_float64& position : feature.positions)
            EXPECT_LT(problem_test::MetresFromCourse(position, *course, closed), 1e-6);
    }
}

// Texts of any bytes give valid GeoJSON that reads back as written (a byte that is no UTF-8 as U+FFFD),
// longitudes beyond 180 are brought round, and a problem without places is a feature without a geometry.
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
        {"bad\xff byte", "bad\xef\xbf\xbd byte"},
        {"tab\there", "tab\there"},
    };
    for (const auto& name : kNames) {
        tmairport_pd_export_result& result = *results.AddDefault();
        result.name = tmstring8::InitFromCString(name.name);
        tm_airport_pd_problem& problem = *result.located_problems.AddDefault();
        problem.kind = tmstring8::InitFromCString("crossing");
        problem.list = tmstring8::InitFromCString("tarmacs");
        problem.text = tmstring8::InitFromCString(name.name);
        problem.places.Add({190, -17.5});
        problem.place_count = 1;
    }
    results[3].located_problems[0].places.Resize(0);
    ASSERT_TRUE(WriteProblemsMap(Path(folder / "map.geojson"), results.Span()));
    bool ok = false;
    const std::vector<ogr_feature> features = OgrFeatures(folder / "map.geojson", ok);
    ASSERT_TRUE(ok) << ReadFile("ogrinfo.txt");
    ASSERT_EQ(features.size(), 4u) << ReadFile("ogrinfo.txt");
    for (size_t i = 0; i < features.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(features[i].fields.at("airport"), kNames[i].shown);
        EXPECT_EQ(features[i].fields.at("message"), std::string("tarmacs[0]:  ") + kNames[i].shown);
        if (i == 3) {
            EXPECT_TRUE(features[i].positions.empty());
            continue;
        }
        ASSERT_EQ(features[i].positions.size(), 1u);
        EXPECT_EQ(features[i].positions[0].x, -170);
        EXPECT_EQ(features[i].positions[0].y, -17.5);
    }
}

// The script a test adds to a copy of the report: for each airport section, what a browser made of it, as
// one line in an element of its own ("name|state|drawing width x height|marks|circles|circles inside the
// drawing|problem items|marks' problems"), which the dumped DOM then holds.
const char kDomCheck[] = R"(<script>
const lines = [];
for (const s of document.querySelectorAll('section.airport')) {
  const svg = s.querySelector('svg.airport-drawing');
  const box = svg ? svg.getBoundingClientRect() : null;
  const marks = svg ? [...svg.querySelectorAll('g.mark')] : [];
  let circles = 0, inside = 0;
  for (const m of marks) for (const c of m.querySelectorAll('circle')) {
    ++circles;
    const b = c.getBoundingClientRect();
    if (b.width > 0 && b.left >= box.left && b.right <= box.right && b.top >= box.top && b.bottom <= box.bottom) ++inside;
  }
  const items = [...s.querySelectorAll('ol.problems > li')].map(li => li.dataset.problem + ':' + li.dataset.kind);
  lines.push([s.dataset.airport, s.dataset.state, box ? Math.round(box.width) + 'x' + Math.round(box.height) : 'none',
              marks.length, circles, inside, items.join(','),
              marks.map(m => m.dataset.problem + ':' + m.dataset.kind).join(',')].join('|'));
}
const out = document.createElement('pre');
out.id = 'dom-check';
out.textContent = lines.join('\n');
document.body.appendChild(out);
</script>
)";

// The report in a real browser: it loads nothing from anywhere else; each airport with problems has its
// section (a failed one too), the airport with problems told with their places its drawing, with one mark per
// problem inside it, of the problem's kind and number, beside the numbered list of the problems; and the page
// as drawn is no blank: the marks' colours and the tarmacs' grey are on it.
TEST(ProblemsReport, BrowserShowsEachProblemAirportsDrawingAndMarks) {
    if (!ToolAvailable("chromium")) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    scratch_folder folder;
    RunOnFixture(folder, true, true);
    const std::string report = ReadFile(folder / kTarmackerProblemsReportFile);
    for (const char* outside : {"src=", "url(", "@import", "<link", "<script", "href=\"http", "@font-face"})
        EXPECT_EQ(report.find(outside), std::string::npos) << outside;

    std::string checked = report;
    checked.insert(checked.rfind("</body>"), kDomCheck);
    WriteFile(folder / "checked.html", checked);
    const std::string browser =
        "chromium --headless --no-sandbox --disable-gpu --no-first-run --window-size=1400,1200 ";
    ASSERT_EQ(std::system(
                  (browser + "--dump-dom 'file://" + (folder / "checked.html") + "' > dom.txt 2> browser.txt")
                      .c_str()),
              0)
        << ReadFile("browser.txt");
    const std::string dom = ReadFile("dom.txt");
    const size_t start = dom.find("<pre id=\"dom-check\">");
    ASSERT_NE(start, std::string::npos) << dom;
    const size_t from = dom.find('>', start) + 1;
    std::vector<std::string> sections;
    std::istringstream lines(dom.substr(from, dom.find("</pre>", from) - from));
    for (std::string line; std::getline(lines, line);) sections.push_back(line);
    EXPECT_EQ(sections.size(), 2u);
    ASSERT_TRUE(std::any_of(sections.begin(), sections.end(),
                            [](const std::string& s) { return s.rfind("xpro|", 0) == 0; }));
    for (const std::string& section : sections) {
        std::vector<std::string> parts(1);
        for (const char c : section) {
            if (c == '|') {
                parts.emplace_back();
            } else {
                parts.back() += c;
            }
        }
        ASSERT_EQ(parts.size(), 8u) << section;
        if (parts[0] == "xbrk") {
            EXPECT_EQ(parts[1], "failed");
            EXPECT_EQ(parts[2], "none") << "no drawing without a problem with a place";
            continue;
        }
        EXPECT_EQ(parts[0], "xpro");
        EXPECT_EQ(parts[1], "problems");
        EXPECT_NE(parts[2], "none");
        EXPECT_EQ(parts[3], "4") << "a mark per problem";
        EXPECT_EQ(parts[4], "5") << "a circle per place";
        EXPECT_EQ(parts[5], "5") << "every circle inside the drawing";
        const std::string problems = "1:short_line,2:short_line,3:touch,4:crossing";
        EXPECT_EQ(parts[6], problems);
        EXPECT_EQ(parts[7], problems) << "the marks carry the listed problems' numbers and kinds";
    }

    ASSERT_EQ(std::system((browser + "--screenshot='" + (folder / "shot.png") + "' 'file://" +
                           (folder / kTarmackerProblemsReportFile) + "' > /dev/null 2> browser.txt")
                              .c_str()),
              0)
        << ReadFile("browser.txt");
    tmimage shot;
    ASSERT_TRUE(LoadPngImage(Path(folder / "shot.png"), true, shot));
    ASSERT_GE(shot.components, 3u);
    ASSERT_EQ(shot.bits_per_component, 8u);
    // Pixels near a colour of the drawing: the crossing's mark (#d7191c), the touch's (#f28e00) and a
    // tarmac's fill (#a9a9a9 at 0.8 over the ground's #f4f1e8).
    const auto near = [&](uint64_t at, int r, int g, int b) {
        const uint8_t* p = shot.pixels.data + at;
        return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    };
    uint64_t crossing = 0, touch = 0, tarmac = 0;
    for (uint64_t at = 0; at + 2 < shot.pixels.Count(); at += shot.components) {
        crossing += near(at, 0xd7, 0x19, 0x1c);
        touch += near(at, 0xf2, 0x8e, 0x00);
        tarmac += near(at, 0xb8, 0xb7, 0xb4);
    }
    EXPECT_GT(crossing, 20u);
    EXPECT_GT(touch, 20u);
    EXPECT_GT(tarmac, 1000u);
}

// The drawing of a real airport (tests/data/airportdata/nffn.tap: 33 tarmacs, 363 painted lines, 7,799
// points) at the drawing's resolution: a few kilobytes, a mark per problem with places, titled with its
// message, and a circle per place, inside the picture. An entry out of the conversion's reach is left out, so
// that it does not shrink the airport to a dot: the drawing stays as it was.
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
        problem.text = tmstring8::InitFromCString("the ring <crosses> itself & more");
        for (const vector2_float64& p : at) problem.places.Add(p);
    }
    const std::string svg(DrawAirportProblems(airport, problems.Span()).View());
    EXPECT_LT(svg.size(), 24u * 1024) << "simplified to the drawing's resolution";
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<g class=\"mark\""), 2u) << "the problem without places has no mark";
    EXPECT_EQ(count("data-problem=\"3\" data-kind=\"touch\""), 1u) << "marks keep the problems' numbers";
    EXPECT_EQ(count("<circle "), 3u);
    EXPECT_EQ(count("<title>3. tarmacs[0]:  the ring &lt;crosses&gt; itself &amp; more</title>"), 1u)
        << "a mark's title is its problem's message";
    EXPECT_EQ(count("<g class=\"tarmacs\""), 1u);
    EXPECT_EQ(count("<g class=\"runways\""), 1u);
    EXPECT_EQ(count("<g class=\"lines\""), 1u);
    const size_t width = std::stoul(svg.substr(svg.find("width=\"") + 7));
    const size_t height = std::stoul(svg.substr(svg.find("height=\"") + 8));
    EXPECT_LE(std::max(width, height), static_cast<size_t>(kTmProblemDrawingSize));
    for (size_t at = svg.find("<circle cx=\""); at != std::string::npos;
         at = svg.find("<circle cx=\"", at + 1)) {
        const double x = std::stod(svg.substr(at + 12));
        const double y = std::stod(svg.substr(svg.find("cy=\"", at) + 4));
        EXPECT_TRUE(x >= 0 && x <= width && y >= 0 && y <= height) << x << " " << y;
    }

    tm_airport_pd far = airport;
    tm_airport_pd_tarmac& distant = *far.tarmacs.AddDefault();
    for (const vector2_float64& p : airport.tarmacs[0].points)
        distant.points.Add(p + vector2_float64{0, 0.05});
    EXPECT_EQ(std::string(DrawAirportProblems(far, problems.Span()).View()), svg);
}

}  // namespace
