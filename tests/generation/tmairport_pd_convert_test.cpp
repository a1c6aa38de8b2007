// The airport conversion driver: the seed and reference point, which path an airport takes, the tarmac and
// boundary outlines with the paved hull, the detailed record beside the file, the entries and values that
// are not finite, the optional files found beside the placement file, and airports built to trip it up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmsimulator_scenery_place_file.h"
#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_detailed.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmpolyline.h"
#include "planar/tmring_crossing.h"
#include "tests/airportdata/tm_airport_pd_problem_test_util.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmconvert_test_util.h"
#include "tests/reflection/tm2file_test_util.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace tmairport_pd_convert_test {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Codes and materials are 8-bit strings in the records. Name gives the 16-bit form that airport
// names and the scene's name take.
tmstring8 S(const char* text) {
    return tmstring8::InitFromCString(text);
}
tmstring16 Name(const char* text) {
    return tmstring16::InitFromCString(text);
}
// Converts degrees to the radians that placement records hold in memory. Rad(8.2, 46.9), the site
// every fixture is built around, is about (0.1431, 0.8186).
vector2_float64 Rad(double lon, double lat) {
    return {lon * kPi / 180, lat * kPi / 180};
}

// Placement records laid out in local metres about (8.2, 46.9) degrees.
const vector2_float64 kSite = Rad(8.2, 46.9);
// Maps local metres about kSite to radians, so fixtures can be drawn in metres. Geo({0, 0}) is the
// site itself: a helipad placed there is reported at longitude 8.2, latitude 46.9 in the left-out
// ground test.
vector2_float64 Geo(const vector2_float64& local) {
    return LocalToGeodetic(kSite, local);
}

// Builds a runway pair whose two thresholds, given in local metres, are its ends, named 09 and 27,
// with threshold markings at both. With the default 30 m width, a runway from (-400, 0) to (400,
// 0) has its corners at y = -15 and 15, as the paved cloud test checks.
tm_airport_pd_rwy_pair Runway(const vector2_float64& a, const vector2_float64& b, double width = 30) {
    tm_airport_pd_rwy_pair pair;
    pair.runway_pair[0].threshold = Geo(a);
    pair.runway_pair[1].threshold = Geo(b);
    pair.runway_pair[0].identifier = S("09");
    pair.runway_pair[1].identifier = S("27");
    pair.runway_pair[0].marking_threshold = true;
    pair.runway_pair[1].marking_threshold = true;
    pair.width = width;
    pair.material = S("asphalt_runway__typestd__brightness6");
    return pair;
}

// Builds a tarmac from local points. Its material alone can fix its texture direction, and its
// level is carried unchanged into the tarmac polygon (level 2 in the tarmac polygon test).
tm_airport_pd_tarmac Tarmac(const std::vector<vector2_float64>& local, const char* material = "concrete",
                            int32_t level = 0) {
    tm_airport_pd_tarmac tarmac;
    for (const vector2_float64& p : local) tarmac.points.Add(Geo(p));
    tarmac.material = S(material);
    tarmac.level = level;
    return tarmac;
}

// Gives the four corners of an axis-aligned square of side 2 * half, from the lower left, turning
// counter-clockwise. Square({0, 0}, 9) is the heliport boundary whose corners lie 18 m apart.
std::vector<vector2_float64> Square(const vector2_float64& centre, double half) {
    return {centre + vector2_float64{-half, -half}, centre + vector2_float64{half, -half},
            centre + vector2_float64{half, half}, centre + vector2_float64{-half, half}};
}

// Boundary and Line take local points the same way as Tarmac, converting each through Geo.
tm_airport_pd_boundary Boundary(const std::vector<vector2_float64>& local) {
    tm_airport_pd_boundary boundary;
    for (const vector2_float64& p : local) boundary.points.Add(Geo(p));
    return boundary;
}

tm_airport_pd_line Line(const char* name, const std::vector<vector2_float64>& local) {
    tm_airport_pd_line line;
    line.name = S(name);
    for (const vector2_float64& p : local) line.points.Add(Geo(p));
    return line;
}

// A small airport: a runway along x, an apron beside it, a painted line and a lighted centre line.
tm_airport_pd SmallAirport() {
    // This code is what the detailed record carries when it is built from this airport, and it
    // seeds the airport's random draws.
    tm_airport_pd airport;
    airport.icao.Assign("XSAF");
    airport.name = Name("Small Field");
    // The tower lies off the runway, so it becomes the reference point only when the runway is
    // gone or left out.
    airport.tower_position = Geo({100, 150});
    // An 800 m runway along x centred on the site. While it stays, the middle of its thresholds,
    // local (0, 0), is the reference point.
    airport.runway_pairs.Add(Runway({-400, 0}, {400, 0}));
    airport.tarmacs.Add(Tarmac({{-100, 40}, {100, 40}, {100, 120}, {-100, 120}}, "concrete_apron__typestd"));
    // Six points about 15 m apart along a gentle bend. The smoothing test compares this line's
    // point count before and after conversion to see whether smoothing rounded it.
    airport.lines.Add(Line("yellow", {{-90, 50}, {-75, 51}, {-60, 54}, {-45, 58}, {-30, 60}, {-15, 60}}));
    // The lights the conversion places are expected along this line, at y = 60 between x = -90 and
    // 90.
    airport.lines.Add(Line("taxilight_line", {{-90, 60}, {90, 60}}));
    return airport;
}

// The small airport as a file holds it: its positions in degrees.
tm_airport_pd SmallAirportInDegrees() {
    // Only the tower, the runway thresholds, the tarmacs and the lines are scaled. Anything a test
    // adds afterwards, such as a taxisign, must already be in degrees, as the missing-meshes test
    // sets it.
    tm_airport_pd airport = SmallAirport();
    // Scales a point in place by 180 / pi: (0.1431, 0.8186) radians becomes about (8.2, 46.9)
    // degrees.
    const auto degrees = [](vector2_float64& p) { p = p * (180 / kPi); };
    degrees(airport.tower_position);
    for (tm_airport_pd_rwy_pair& pair : airport.runway_pairs) {
        for (tm_airport_pd_rwy& end : pair.runway_pair) degrees(end.threshold);
    }
    for (tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
        for (vector2_float64& p : tarmac.points) degrees(p);
    }
    for (tm_airport_pd_line& line : airport.lines) {
        for (vector2_float64& p : line.points) degrees(p);
    }
    return airport;
}

// Holds what one conversion leaves behind. The state and scene sit behind unique_ptrs, so
// returning a converted by value moves only the pointers and leaves both objects where the
// conversion built them.
struct converted {
    std::unique_ptr<tmairport_pd_convert_state> state = std::make_unique<tmairport_pd_convert_state>();
    std::unique_ptr<tmairport_pd_scene> scene = std::make_unique<tmairport_pd_scene>();
    std::vector<std::string> log;

    // Any captured line that contains text counts. A test may therefore give just the opening of a
    // message, as the out-of-reach test does with text ending in " lies ".
    bool Logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

// Runs the record-level conversion on a copy of airport in a fresh state, named "test", with no
// detailed file beside it. The detailed record is therefore built from the airport itself, and
// only messages logged during the call are kept.
converted Convert(const tm_airport_pd& airport, const tmairport_pd_convert_settings& settings = {},
                  const tm_airport_pd& addendum = tm_airport_pd(),
                  const tmxglscene& resources = convert_test::Resources()) {
    converted c;
    c.state->airport = airport;
    // The capture lives for the conversion call alone, so messages logged before or after it do
    // not reach c.log.
    log_capture log;
    ConvertAirportRecords(*c.state, Name("test"), settings, addendum, resources,
                          tmairport_pd_detailed_file::kNone, *c.scene);
    c.log = log.Messages();
    return c;
}

// Counts every geometry the scene places: ground, objects, decals and virtual parts. The
// lines-only path and a failed load must both give zero. Lights and cultivation entries are not
// counted.
uint64_t GeometryCount(const tmairport_pd_scene& scene) {
    return scene.ground.geometry_list.Count() + scene.objects.geometry_list.Count() +
           scene.decals.geometry_list.Count() + scene.objects.virtual_geometry_list.Count();
}

TEST(ConvertAirport, RandomSeedFromTheIcaoCode) {
    // From tests/generation/airport_random_seed.py.
    struct Case {
        const char* icao;
        uint32_t seed;
    };
    const Case kCases[] = {
        {"", 0x0287864d},     {"EDDF", 0x85e811e0}, {"EDDG", 0xdba5b987},
        {"XSAF", 0x1a6e4745}, {"LSGY", 0xd10dcf08}, {"NFFN", 0x7e59629b},
    };
    // For each code the seed function's value is checked. Then SeedAirportRandom must leave the
    // state's generator byte for byte equal to one seeded with that value; the empty code has a
    // seed of its own too.
    for (const Case& c : kCases) {
        EXPECT_EQ(AirportRandomSeed(c.icao), c.seed) << c.icao;
        tmairport_pd_convert_state state;
        state.airport.icao.Assign(c.icao);
        // Seeding with 1 first shows that SeedAirportRandom reseeds a generator already in place
        // rather than keeping its draws.
        state.random = std::make_unique<tmrandom>();
        state.random->Seed(1);
        SeedAirportRandom(state);
        tmrandom expected;
        expected.Seed(c.seed);
        ASSERT_TRUE(state.random);
        // memcmp compares the generator's whole state as raw bytes, so a match means the two
        // generators hold exactly the same state.
        EXPECT_EQ(std::memcmp(state.random.get(), &expected, sizeof(tmrandom)), 0) << c.icao;
    }
}

// The reference point comes from the runway first, then a helipad, then the tower. With thresholds
// at longitudes 8.2 and 8.21, the runway's middle, (8.205, 46.9), wins whatever else the airport
// has.
TEST(ConvertAirport, ReferencePointByWhatTheAirportHas) {
    tm_airport_pd_helipad helipad;
    helipad.position = Rad(8.3, 46.8);
    struct Case {
        const char* name;
        bool runway, helipad;
        vector2_float64 expected;
    };
    const Case kCases[] = {
        {"runway, helipad and tower", true, true, Rad(8.205, 46.9)},
        {"helipad and tower", false, true, Rad(8.3, 46.8)},
        {"tower", false, false, Rad(8.1, 47.0)},
    };
    for (const Case& c : kCases) {
        tm_airport_pd airport;
        airport.tower_position = Rad(8.1, 47.0);
        if (c.runway) {
            tm_airport_pd_rwy_pair& pair = *airport.runway_pairs.AddDefault();
            pair.runway_pair[0].threshold = Rad(8.2, 46.9);
            pair.runway_pair[1].threshold = Rad(8.21, 46.9);
        }
        // Once there is no runway, the helipad at (8.3, 46.8) wins over the tower at (8.1, 47.0).
        if (c.helipad) airport.helipads.Add(helipad);
        const vector2_float64 p = AirportReferencePoint(airport);
        EXPECT_NEAR(p.x, c.expected.x, 1e-15) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-15) << c.name;
        tmairport_pd_convert_state state;
        state.airport = airport;
        // SetReferencePoint must store the very point AirportReferencePoint returns, together with
        // its earth-centred form.
        SetReferencePoint(state);
        EXPECT_TRUE(state.reference_point == p);
        EXPECT_TRUE(state.reference_ecef == LonLatToEcef(p));
    }
}

// Without runways, helipads and a tower (its position (0, 0)) the reference point is the centre of the
// bounding box of the lines' points, else of the tarmacs', the boundaries' or the parking positions'.
TEST(ConvertAirport, ReferencePointWithoutRunwayHelipadOrTowerIsTheMiddleOfTheOutlines) {
    // Builds a tmlist from a brace list, so each case can set a whole outline in one line.
    const auto points = [](std::initializer_list<vector2_float64> list) {
        tmlist<vector2_float64> out;
        for (const vector2_float64& p : list) out.Add(p);
        return out;
    };
    struct Case {
        const char* name;
        bool lines, tarmacs, boundaries, parking, tower, helipad;
        vector2_float64 expected;
        const char* what;  // "" when the outlines give no centre
    };
    // Bounding box centres in degrees. The lines span 8.19 to 8.21 and 46.9 to 46.92, giving (8.2,
    // 46.91); the tarmacs give (8.35, 46.55), the boundaries (8.0, 47.25) and the parking
    // positions (7.55, 46.65). With a tower or helipad set the point is theirs, yet the outline
    // centre is still reported as the lines'.
    const Case kCases[] = {
        {"lines before everything", true, true, true, true, false, false, Rad(8.2, 46.91), "lines"},
        {"tarmacs without lines", false, true, true, true, false, false, Rad(8.35, 46.55), "tarmacs"},
        {"boundaries", false, false, true, true, false, false, Rad(8.0, 47.25), "boundaries"},
        {"parking positions last", false, false, false, true, false, false, Rad(7.55, 46.65),
         "parking positions"},
        {"a tower set wins", true, true, true, true, true, false, Rad(8.1, 47.0), "lines"},
        {"a helipad wins", true, false, false, false, true, true, Rad(8.3, 46.8), "lines"},
        {"nothing at all: the tower's (0, 0)", false, false, false, false, false, false, {0, 0}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        tm_airport_pd airport;
        // The second line has a single point, yet it still widens the box westward to 8.19.
        if (c.lines) {
            airport.lines.AddDefault()->points = points({Rad(8.2, 46.9), Rad(8.21, 46.92)});
            airport.lines.AddDefault()->points = points({Rad(8.19, 46.91)});
        }
        if (c.tarmacs) airport.tarmacs.AddDefault()->points = points({Rad(8.3, 46.5), Rad(8.4, 46.6)});
        if (c.boundaries) airport.boundaries.AddDefault()->points = points({Rad(7.9, 47.2), Rad(8.1, 47.3)});
        if (c.parking) {
            airport.parking_positions.AddDefault()->position = Rad(7.5, 46.7);
            airport.parking_positions.AddDefault()->position = Rad(7.6, 46.6);
        }
        if (c.tower) airport.tower_position = Rad(8.1, 47.0);
        if (c.helipad) airport.helipads.AddDefault()->position = Rad(8.3, 46.8);
        const vector2_float64 p = AirportReferencePoint(airport);
        EXPECT_NEAR(p.x, c.expected.x, 1e-15);
        EXPECT_NEAR(p.y, c.expected.y, 1e-15);
        vector2_float64 centre;
        std::string_view what;
        // AirportOutlineCentre tells whether any outline gives a centre and names which one. It
        // returns false with an empty name when the airport has no outline, as in the last case.
        EXPECT_EQ(AirportOutlineCentre(airport, centre, what), *c.what != 0);
        EXPECT_EQ(what, c.what);
    }
    // Longitudes are taken the short way round from the first point.
    tm_airport_pd across;
    // The second point, written at -179.97, is read the short way from 179.99 as 180.03. The box
    // therefore spans 179.99 to 180.03 and its centre is 180.01, left past 180 rather than wrapped
    // to -179.99. Latitudes -17 and -17.02 give -17.01.
    across.lines.AddDefault()->points = points({Rad(179.99, -17), Rad(-179.97, -17.02)});
    const vector2_float64 p = AirportReferencePoint(across);
    EXPECT_NEAR(p.x, Rad(180.01, 0).x, 1e-12);
    EXPECT_NEAR(p.y, Rad(0, -17.01).y, 1e-12);
}

// An airport of lines alone, without runways, helipads or tower, converts about its lines: nothing is out
// of reach, the lines give their decal and light lines and the lights lie at the lines; one information
// line tells where the reference point came from.
TEST(ConvertAirport, LinesOnlyAirportWithoutTowerConvertsAboutItsLines) {
    // SmallAirport without its runway, and with the tower set to (0, 0), which counts as no tower.
    tm_airport_pd airport = SmallAirport();
    airport.runway_pairs.Clear();
    airport.tower_position = {0, 0};
    const converted r = Convert(airport);
    // A reference point at the tower's (0, 0) would put every line thousands of kilometres off, so
    // no out-of-reach line may appear.
    EXPECT_FALSE(r.Logged("farther than 100 km"));
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(),
                         "airport 'test':  no runway, helipad or tower:  reference point at the middle of "
                         "its lines"),
              1);
    // The lines' box spans x from -90 to 90 and y from 50 to 60, so its centre lies at (0, 55) in
    // the site's frame.
    EXPECT_NEAR(Length(GeodeticToLocal(kSite, r.state->reference_point) - vector2_float64{0, 55}), 0, 1e-3);
    EXPECT_EQ(r.state->airport.lines.Count(), 2u);
    EXPECT_EQ(r.state->decal_lines.Count(), 1u);
    EXPECT_EQ(r.state->light_lines.Count(), 1u);
    ASSERT_GT(r.scene->cultivation.airport_light_list.Count(), 0u);
    // Every light must lie on the taxilight line: within 1 m of y = 60, and within about a metre
    // of its ends at x = -90 and 90.
    for (const airport_light& light : r.scene->cultivation.airport_light_list) {
        const vector2_float64 local = GeodeticToLocal(kSite, {light.position.x, light.position.y});
        EXPECT_NEAR(local.y, 60, 1) << local.x;
        EXPECT_LE(std::fabs(local.x), 91);
    }
    EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
}

// An airport whose conversion gives no geometry, and has no custom model to add any, is named in a warning
// that says why; any geometry, or a custom model, keeps it quiet.
TEST(ConvertAirport, EmptySceneIsWarnedOf) {
    // Each case edits a fresh SmallAirport through a captureless lambda held as a plain function
    // pointer, then converts it with or without the scene-folder setting.
    struct Case {
        const char* what;
        void (*edit)(tm_airport_pd&);
        bool from_scene_folder;
        const char* why;  // null: no warning
    };
    // The reason differs by path: no runway or helipad, a scene folder, or a helipad with nothing
    // else around it. A runway, or a custom model, keeps the warning away.
    const Case kCases[] = {
        {"tarmacs and lines without runway or helipad", [](tm_airport_pd& a) { a.runway_pairs.Clear(); },
         false,
         "it has no runway or helipad: its tarmacs, boundaries and painted lines are made into geometry only "
         "beside one"},
        {"made from a scene folder, without models", [](tm_airport_pd&) {}, true,
         "made from a scene folder: only its painted lines are converted, into lights"},
        {"a helipad and nothing else",
         [](tm_airport_pd& a) {
             // Replacing the whole airport leaves only a helipad at the site, with no tarmacs or
             // lines to make geometry from.
             a = tm_airport_pd();
             a.helipads.AddDefault()->position = Geo({0, 0});
         },
         false, "none of its entries gave geometry"},
        {"a runway", [](tm_airport_pd&) {}, false, nullptr},
        {"no runway, but a custom model",
         [](tm_airport_pd& a) {
             a.runway_pairs.Clear();
             // A custom model of type "object" counts as adding geometry, although none is
             // converted here.
             a.custom_models.AddDefault()->type = S("object");
         },
         false, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tm_airport_pd airport = SmallAirport();
        c.edit(airport);
        tmairport_pd_convert_settings settings;
        settings.from_scene_folder = c.from_scene_folder;
        const converted r = Convert(airport, settings);
        const std::string warning =
            "WARNING:  airport 'test':  the conversion gives no ground, object or decal "
            "geometry and no custom model adds any: its scene is empty";
        if (c.why) {
            // The reason follows the warning in parentheses, so the whole text is matched.
            EXPECT_TRUE(r.Logged(warning + " (" + c.why + ")"));
        } else {
            EXPECT_FALSE(r.Logged(warning));
        }
    }
}

// Each case gives two thresholds 0.001 degree apart in latitude near -17, their longitudes either
// side of 180 or written past it. The expected longitude is their middle, taken the short way.
TEST(ConvertAirport, ReferencePointOfARunwayAcrossTheDateLineLiesBetweenItsEnds) {
    struct Case {
        double lon0, lon1, expected;  // degrees
    };
    // 179.98 and -179.96 lie 0.06 degree apart across the meridian, so the middle is 180.01. With
    // -179.99 first the middle is -180.0, since it is measured from the first threshold. 179.0 and
    // 181.0 give 180.0 with no wrap at all.
    const Case kCases[] = {
        {179.99, -179.99, 180.0}, {-179.99, 179.99, -180.0}, {179.98, -179.96, 180.01},
        {10.0, 10.02, 10.01},     {179.0, 181.0, 180.0},  // written past 180
    };
    for (const Case& c : kCases) {
        tm_airport_pd airport;
        tm_airport_pd_rwy_pair& pair = *airport.runway_pairs.AddDefault();
        pair.runway_pair[0].threshold = Rad(c.lon0, -17);
        pair.runway_pair[1].threshold = Rad(c.lon1, -17.001);
        const vector2_float64 p = AirportReferencePoint(airport);
        EXPECT_NEAR(p.x, c.expected * kPi / 180, 1e-12) << c.lon0 << " " << c.lon1;
        // Latitudes -17 and -17.001 average to -17.0005.
        EXPECT_NEAR(p.y, -17.0005 * kPi / 180, 1e-12);
        // Both thresholds lie the same short way from it.
        const vector2_float64 a = GeodeticToLocal(p, pair.runway_pair[0].threshold);
        const vector2_float64 b = GeodeticToLocal(p, pair.runway_pair[1].threshold);
        EXPECT_NEAR(Length(a), Length(b), 1e-5 * Length(a));
        EXPECT_LT(Length(a), 120000);
    }
}

TEST(ConvertAirport, LinesOnlyPathByCustomModelTypeOriginAndRunways) {
    struct Case {
        const char* name;
        std::vector<const char*> model_types;
        bool from_scene_folder;
        bool runway, helipad;
        bool lines_only;
    };
    // IsLinesOnlyAirport is true for a custom model whose type is exactly "decal" (not "Decal",
    // "decals" or "decal "), for an airport from a scene folder, and for one with neither runway
    // nor helipad. A helipad alone keeps the full path.
    const Case kCases[] = {
        {"plain", {}, false, true, false, false},
        {"a decal model", {"object", "decal"}, false, true, false, true},
        {"Decal", {"Decal"}, false, true, false, false},
        {"decals", {"decals"}, false, true, false, false},
        {"decal with a space", {"decal "}, false, true, false, false},
        {"scene folder", {}, true, true, false, true},
        {"no runways, no helipads", {}, false, false, false, true},
        {"helipad only", {}, false, false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        tm_airport_pd airport = SmallAirport();
        if (!c.runway) airport.runway_pairs.Clear();
        if (c.helipad) {
            // The helipad gives the airport a landing place, which keeps it on the full path
            // although its runway is gone.
            tm_airport_pd_helipad& helipad = *airport.helipads.AddDefault();
            helipad.position = Geo({0, 0});
            helipad.radius = 10;
        }
        for (const char* type : c.model_types) airport.custom_models.AddDefault()->type = S(type);
        EXPECT_EQ(IsLinesOnlyAirport(airport, c.from_scene_folder), c.lines_only);
        tmairport_pd_convert_settings settings;
        settings.from_scene_folder = c.from_scene_folder;
        // The same airport then goes through the whole conversion with the same setting, so the
        // path the predicate names is the one checked below.
        const converted r = Convert(airport, settings);
        const tmairport_pd_scene& scene = *r.scene;
        // Lines give decal lines and light lines on both paths; the cultivation and detailed record are
        // built.
        EXPECT_EQ(r.state->decal_lines.Count(), 1u);
        EXPECT_EQ(r.state->light_lines.Count(), 1u);
        EXPECT_GT(scene.cultivation.airport_light_list.Count(), 0u);
        EXPECT_EQ(scene.detailed.icao.View(), "XSAF");
        EXPECT_EQ(scene.name.View(), u"test");
        // The lines-only path makes no ground, object or decal geometry, and leaves the tarmac
        // polygons, decals and ground mesh empty. The full path gives one ground geometry, decals,
        // and the apron's single tarmac polygon.
        if (c.lines_only) {
            EXPECT_EQ(GeometryCount(scene), 0u);
            EXPECT_TRUE(r.state->tarmac_polygons.IsEmpty());
            EXPECT_TRUE(r.state->decals.IsEmpty());
            EXPECT_TRUE(r.state->ground_mesh.indices.IsEmpty());
        } else {
            EXPECT_EQ(scene.ground.geometry_list.Count(), 1u);
            EXPECT_GT(scene.decals.geometry_list.Count(), 0u);
            EXPECT_EQ(r.state->tarmac_polygons.Count(), 1u);
        }
        EXPECT_EQ(convert_test::FirstNonFinite(scene), "");
    }
}

TEST(ConvertAirport, OnlyTheFullPathSmoothsLinesWhatever) {
    // The line bends gently along edges of about 15 m: smoothing rounds it with extra points.
    const uint64_t raw = SmallAirport().lines[0].points.Count();
    struct Case {
        bool lines_only;
        bool smooth;
        bool rounded;
    };
    // Columns are lines-only, the smoothing setting, and whether the line comes out rounded. The
    // full path rounds whatever the setting; the lines-only path rounds only when smoothing is on.
    const Case kCases[] = {
        {false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
    for (const Case& c : kCases) {
        tmairport_pd_convert_settings settings;
        // from_scene_folder is how a case puts the airport on the lines-only path.
        settings.from_scene_folder = c.lines_only;
        settings.smooth_lines_and_areas = c.smooth;
        const converted r = Convert(SmallAirport(), settings);
        ASSERT_EQ(r.state->decal_lines.Count(), 1u);
        // The first decal line's point count alone tells whether smoothing added points.
        EXPECT_EQ(r.state->decal_lines[0].points.Count() > raw, c.rounded)
            << "lines only " << c.lines_only << ", smooth " << c.smooth;
    }
}

TEST(ConvertAirport, TextureDirectionAlongTheLongestEdge) {
    // A 100 by 20 m rectangle whose longest edges run along x.
    const std::vector<vector2_float64> long_x = {{0, 0}, {100, 0}, {100, 20}, {0, 20}};
    const std::vector<vector2_float64> square = {{0, 0}, {0, 50}, {50, 50}, {50, 0}};  // ties: the first edge
    const std::vector<vector2_float64> closing = {{0, 0}, {10, 10}, {80, 0}};          // the closing edge
    const std::vector<vector2_float64> repeated = {{0, 0}, {0, 0}, {0, 30}, {0, 30}};  // up and down tie
    struct Case {
        const char* material;
        std::vector<vector2_float64> points;
        vector2_float64 expected;
    };
    // Materials beginning with "asphalt_runway__" or "concrete_apron__", or exactly "grass01",
    // take (0, -1) whatever the shape. "asphalt_runway_" is one character short,
    // "xasphalt_runway__" does not start with the prefix, and "grass01_dry" and "Grass01" are not
    // equal to it. Any other material follows its longest edge, the first on ties, with the
    // closing edge included. In closing, the edges are about 14.1, 70.7 and 80 m, so the closing
    // edge from (80, 0) to (0, 0) gives (-1, 0).
    const Case kCases[] = {
        {"concrete", long_x, {1, 0}},
        {"asphalt_runway__typestd", long_x, {0, -1}},
        {"concrete_apron__", long_x, {0, -1}},
        {"grass01", long_x, {0, -1}},
        {"asphalt_runway_", long_x, {1, 0}},  // 15 characters
        {"asphalt_runway__", long_x, {0, -1}},
        {"xasphalt_runway__", long_x, {1, 0}},
        {"grass01_dry", long_x, {1, 0}},
        {"Grass01", long_x, {1, 0}},
        {"concrete", square, {0, 1}},
        {"concrete", closing, {-1, 0}},
        {"concrete", repeated, {0, 1}},
        {"concrete", {{5, 5}}, {1, 0}},
        {"concrete", {}, {1, 0}},
        {"grass01", {{5, 5}, {5, 5}}, {0, -1}},
    };
    // Directions are unit vectors in the frame about the site given as the second argument. An
    // outline of one point or none has no edge and falls back to (1, 0), while the material rule
    // needs no edge, as the two-point grass01 shows.
    for (const Case& c : kCases) {
        const vector2_float64 d = TarmacTextureDirection(Tarmac(c.points, c.material), kSite);
        EXPECT_NEAR(d.x, c.expected.x, 1e-6) << c.material << " " << c.points.size();
        EXPECT_NEAR(d.y, c.expected.y, 1e-6) << c.material << " " << c.points.size();
    }
}

TEST(ConvertAirport, TarmacPolygonsKeepTheirOrderAndReportTooFewPoints) {
    tmairport_pd_convert_state state;
    // Four tarmacs: a grass square on level 2, one of a single point, one of none, and a sliver 40
    // m long and 1 cm wide. The loop below reads how many points the sliver keeps after smoothing
    // rather than assuming it.
    state.airport.tarmacs.Add(Tarmac(Square({0, 0}, 30), "grass01", 2));
    state.airport.tarmacs.Add(Tarmac({{5, 5}}, "asphalt_taxiway"));
    state.airport.tarmacs.Add(Tarmac({}, "empty"));
    state.airport.tarmacs.Add(Tarmac({{0, 0}, {40, 0}, {40, 0.01}}, "concrete"));
    // AddTarmacPolygons works in the frame about the state's reference point, which is set by hand
    // here since PrepareAirport is not run.
    state.reference_point = kSite;
    log_capture log;
    AddTarmacPolygons(state, Name("small"), true);
    // No tarmac is dropped for having too few points, so each polygon keeps the index of its
    // tarmac.
    ASSERT_EQ(state.tarmac_polygons.Count(), 4u);  // all kept
    EXPECT_EQ(state.tarmac_polygons[0].material.View(), "grass01");
    EXPECT_EQ(state.tarmac_polygons[0].surface_type, 0);
    EXPECT_EQ(state.tarmac_polygons[0].level, 2);
    EXPECT_TRUE(state.tarmac_polygons[0].color.w == 1.0f);
    EXPECT_EQ(state.tarmac_polygons[1].surface_type, 1);
    EXPECT_EQ(state.tarmac_polygons[3].surface_type, 3);
    std::vector<std::string> expected;
    // Tarmacs 1 and 2 must end with at most two points. The sliver may keep more; only tarmacs
    // with two points or fewer are expected in the log, in index order.
    for (uint64_t i = 1; i < 4; ++i) {
        const uint64_t n = state.tarmac_polygons[i].points.Count();
        if (i < 3) {
            EXPECT_LE(n, 2u);
        }
        if (n > 2) continue;
        expected.push_back("ERROR:  airport 'small':  tarmacs[" + std::to_string(i) + "]:  its outline ('" +
                           std::string(state.airport.tarmacs[i].material.View()) + "') has " +
                           std::to_string(n) + " points after smoothing");
    }
    // Each named by its element, at its first point where it has one.
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        // rfind at position 0 succeeds only when the message starts with expected[k]. The point
        // written between the prefix and the ending is not checked.
        EXPECT_EQ(messages[k].rfind(expected[k], 0), 0u) << messages[k];
        EXPECT_TRUE(messages[k].ends_with(": too few for an area")) << messages[k];
    }
}

TEST(ConvertAirport, PavedCloudPushesPointsAwayFromItsCentre) {
    tmairport_pd_convert_state state;
    tmlist<vector2_float64> points;
    // These five points have a bounding box from -10 to 10 in x and from -5 to 5 in y, centred on
    // (0, 0).
    for (const vector2_float64 p : {vector2_float64{-10, 0}, {10, 0}, {0, 0}, {0, 5}, {0, -5}}) points.Add(p);
    // An empty boundary polygon is added first to show that boundaries stay out of the cloud: the
    // count stays at five.
    AppendPointList(state.boundary_polygons, {});  // not part of the cloud
    tmairport_pd_tarmac_polygon& polygon = *state.tarmac_polygons.AddDefault();
    polygon.points = points;
    const tmlist<vector2_float64> cloud = PavedCloud(state);
    ASSERT_EQ(cloud.Count(), 5u);
    // Each point moves 100 m straight away from the centre: (-10, 0) goes to (-110, 0) and (0, 5)
    // to (0, 105). The centre point (0, 0) has no direction and stays where it is.
    const vector2_float64 expected[] = {{-110, 0}, {110, 0}, {0, 0}, {0, 105}, {0, -105}};
    for (uint64_t i = 0; i < 5; ++i) EXPECT_TRUE(cloud[i] == expected[i]) << i;

    // A runway adds its corners and a point 100 m beside each end, across it; the box's centre is the
    // runway's middle, so every point moves 100 m straight away from it.
    tmairport_pd_convert_state runway;
    runway.airport.runway_pairs.Add(Runway({-400, 0}, {400, 0}));
    // PrepareAirport runs first, so the state has its runway laid out about a reference point
    // before the cloud is read.
    PrepareAirport(runway, Name("runway"));
    const tmlist<vector2_float64> with_runway = PavedCloud(runway);
    // The first four points are the corners at half the 30 m width; the next four lie 100 m either
    // side of each end, across the runway.
    const vector2_float64 raw[] = {{-400, -15}, {-400, 15},   {400, 15},   {400, -15},
                                   {-400, 100}, {-400, -100}, {400, -100}, {400, 100}};
    ASSERT_EQ(with_runway.Count(), 8u);
    for (uint64_t i = 0; i < 8; ++i) {
        // Each raw point p is pushed 100 m along p / |p|. For example, (400, 15), about 400.28 m
        // from the middle, moves to about (499.93, 18.75).
        const vector2_float64 pushed = raw[i] + (100 / Length(raw[i])) * raw[i];
        // The 5 cm tolerance covers the round trip through geodetic coordinates.
        EXPECT_NEAR(with_runway[i].x, pushed.x, 0.05) << i;
        EXPECT_NEAR(with_runway[i].y, pushed.y, 0.05) << i;
    }
    // An empty state gives an empty cloud.
    EXPECT_TRUE(PavedCloud(tmairport_pd_convert_state()).IsEmpty());
}

// The state after the ground outlines of an airport with the small airport's runway and apron and the given
// boundaries (local metres).
std::unique_ptr<tmairport_pd_convert_state> Outlines(
    const std::vector<std::vector<vector2_float64>>& boundaries, bool with_paving = true) {
    // with_paving false takes away the runway and the tarmacs and puts a helipad at the site, so
    // the airport keeps a landing place but nothing paved.
    auto state = std::make_unique<tmairport_pd_convert_state>();
    state->airport = SmallAirport();
    if (!with_paving) {
        state->airport.runway_pairs.Clear();
        state->airport.tarmacs.Clear();
        state->airport.helipads.AddDefault()->position = Geo({0, 0});
    }
    for (const auto& b : boundaries) state->airport.boundaries.Add(Boundary(b));
    // Preparation comes first, since AddGroundOutlines works on the prepared state and its
    // reference point.
    PrepareAirport(*state, Name("x"));
    AddGroundOutlines(*state, Name("x"), true);
    return state;
}

// Compares exactly, point by point, once the counts agree.
bool SamePoints(const tmlist<vector2_float64>& a, const tmlist<vector2_float64>& b) {
    if (a.Count() != b.Count()) return false;
    for (uint64_t i = 0; i < a.Count(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// A boundary ring (radians) smoothed with the boundary smoothing's numbers, before thinning: edges under
// 10 km between corners turning by less than 90 degrees rounded, flattened to 0.5 m in at most 6 halvings,
// resampled to the state's smoothing distance about its reference point.
tmlist<vector2_float64> SmoothedBoundary(const tmlist<vector2_float64>& points,
                                         const tmairport_pd_convert_state& s) {
    return SmoothPolyline(points, true, s.reference_point, s.line_smoothing_distance, true, 10000.0,
                          1.5707963267948966, true, 0.5, 6);
}

TEST(ConvertAirport, PavedHullReplacesOnlyALargerFirstBoundary) {
    // large is a 3 km square about the site, small a 400 m square centred 60 m along y, and other
    // a 1 km square whose x runs from 2.5 to 3.5 km.
    const std::vector<vector2_float64> large = Square({0, 0}, 1500);
    const std::vector<vector2_float64> small = Square({0, 60}, 200);
    const std::vector<vector2_float64> other = Square({3000, 0}, 500);
    // outline gives what a drawn boundary becomes, and hull_outline what the paved hull becomes.
    // The hull is passed with false where drawn rings pass true.
    const auto outline = [](const tmairport_pd_convert_state& s, const std::vector<vector2_float64>& local) {
        return BoundaryOutline(Boundary(local).points, true, s.reference_point, s.line_smoothing_distance,
                               true);
    };
    const auto hull_outline = [](const tmairport_pd_convert_state& s) {
        return BoundaryOutline(s.paved_hull, false, s.reference_point, s.line_smoothing_distance, true);
    };

    {
        SCOPED_TRACE("no boundary: no hull, no boundary polygons");
        const auto s = Outlines({});
        EXPECT_TRUE(s->paved_hull.IsEmpty());
        EXPECT_TRUE(s->boundary_polygons.IsEmpty());
    }
    {
        SCOPED_TRACE("a boundary larger than the hull is replaced");
        const auto s = Outlines({large});
        ASSERT_FALSE(s->paved_hull.IsEmpty());
        // The hull repeats its first point at its end.
        EXPECT_TRUE(s->paved_hull[0] == s->paved_hull.Last());
        ASSERT_EQ(s->boundary_polygons.Count(), 1u);
        EXPECT_TRUE(SamePoints(s->boundary_polygons[0], hull_outline(*s)));
        // The hull holds the runway (800 m plus 100 m pushed out, then 10 % more) but not the boundary.
        double lo = 1e9, hi = -1e9;
        // Only x is measured: the runway lies along x, so the span there shows the hull's size.
        for (const vector2_float64& p : s->paved_hull) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        EXPECT_NEAR(hi - lo, (800 + 200) * 1.1, 1.0);
    }
    {
        SCOPED_TRACE("a boundary smaller than the hull stays");
        // small is smaller than the hull, so it keeps its own outline.
        const auto s = Outlines({small});
        EXPECT_FALSE(s->paved_hull.IsEmpty());
        ASSERT_EQ(s->boundary_polygons.Count(), 1u);
        EXPECT_TRUE(SamePoints(s->boundary_polygons[0], outline(*s, small)));
    }
    {
        SCOPED_TRACE("two boundaries: the first, compared, is replaced; the second stays");
        // other lies beyond the hull along x and keeps its own smoothed outline, since only the
        // first boundary is compared.
        const auto s = Outlines({large, other});
        ASSERT_EQ(s->boundary_polygons.Count(), 2u);
        EXPECT_TRUE(SamePoints(s->boundary_polygons[0], hull_outline(*s)));
        EXPECT_TRUE(SamePoints(s->boundary_polygons[1], outline(*s, other)));
    }
    {
        SCOPED_TRACE("a first boundary without points has no area: nothing replaced");
        // The empty ring stays first as an empty polygon, and large, compared with nothing, keeps
        // its own outline.
        const auto s = Outlines({{}, large});
        ASSERT_EQ(s->boundary_polygons.Count(), 2u);
        EXPECT_TRUE(s->boundary_polygons[0].IsEmpty());
        EXPECT_TRUE(SamePoints(s->boundary_polygons[1], outline(*s, large)));
    }
    {
        SCOPED_TRACE("a helipad without paving: no cloud, no hull");
        // Without runway or tarmac the cloud is empty, so there is no hull and the large boundary
        // keeps its own outline.
        const auto s = Outlines({large}, false);
        EXPECT_TRUE(s->paved_hull.IsEmpty());
        ASSERT_EQ(s->boundary_polygons.Count(), 1u);
        EXPECT_TRUE(SamePoints(s->boundary_polygons[0], outline(*s, large)));
    }
}

// A boundary that is a simple polygon as drawn (tests/data/generation/xnck.tap: two lobes joined by a narrow
// neck) but crosses itself once smoothed: the ground takes it unsmoothed, with a line saying so, and the
// triangulation finds no crossing to report. A tarmac of that shape likewise.
TEST(ConvertAirport, OutlineThatSmoothingMakesCrossItselfIsUsedUnsmoothed) {
    tm_airport_pd airport;
    ASSERT_TRUE(
        LoadAirportPd(airport, tmfilename::InitFromString8(TM_TEST_DATA_DIR "/generation/xnck.tap"), true));
    ASSERT_EQ(airport.boundaries.Count(), 1u);
    // Converted with the default settings, which smooth boundaries; the message checked below
    // needs that.
    const converted r = Convert(airport);
    const tmairport_pd_convert_state& s = *r.state;
    const tmlist<vector2_float64>& points = airport.boundaries[0].points;

    // What the fixture shows: smoothed (and thinned) the ring crosses itself, as drawn it does not.
    const tmlist<vector2_float64> smoothed = ThinPolyline(SmoothedBoundary(points, s), 25.0);
    ASSERT_TRUE(RingCrossesItself(smoothed.Span()));
    const tmlist<vector2_float64> unsmoothed =
        BoundaryOutline(points, true, s.reference_point, s.line_smoothing_distance, false);
    ASSERT_FALSE(RingCrossesItself(unsmoothed.Span()));

    ASSERT_EQ(s.boundary_polygons.Count(), 1u);
    // The polygon the ground takes is exactly the unsmoothed outline.
    EXPECT_TRUE(SamePoints(s.boundary_polygons[0], unsmoothed));
    tmground_outline_notes notes;
    // The notes come from a second call that smooths. unsmoothed records the fallback, and
    // unthinned stays false because the unsmoothed ring, once thinned, does not cross.
    BoundaryOutline(points, true, s.reference_point, s.line_smoothing_distance, true, &notes);
    EXPECT_TRUE(notes.unsmoothed);
    EXPECT_FALSE(notes.unthinned);
    EXPECT_TRUE(
        r.Logged("airport 'test':  boundary 0:  the smoothed outline crosses itself where the drawn one "
                 "does not: used unsmoothed"));
    // The triangulation's own crossing message must not appear, since the ring it receives does
    // not cross.
    EXPECT_FALSE(r.Logged("the ring crosses itself"));
    EXPECT_EQ(r.scene->ground.geometry_list.Count(), 1u);
    // A tarmac of the same shape a tenth the size (its neck 20 m long and 2 m wide, inside the tarmac
    // smoothing's 25 m): the same rule.
    tm_airport_pd paved = SmallAirport();
    std::vector<vector2_float64> neck;
    // The twelve points are scaled by 0.1 and moved 300 m along y, clear of the runway and apron.
    // The neck then runs from x = -10 to 10 between y = 299 and 301.
    for (const vector2_float64& p : std::vector<vector2_float64>{{100, 10},
                                                                 {-100, 10},
                                                                 {-150, 100},
                                                                 {-350, 100},
                                                                 {-350, -100},
                                                                 {-150, -100},
                                                                 {-100, -10},
                                                                 {100, -10},
                                                                 {150, -100},
                                                                 {350, -100},
                                                                 {350, 100},
                                                                 {150, 100}})
        neck.push_back(0.1 * p + vector2_float64{0, 300});
    // Added after the apron, so it is tarmac 1 in the message and in paved.tarmacs[1].
    paved.tarmacs.Add(Tarmac(neck, "concrete_apron__typestd"));
    const converted with_tarmac = Convert(paved);
    tmground_outline_notes tarmac_notes;
    TarmacOutline(paved.tarmacs[1], with_tarmac.state->reference_point, 100.0, true, &tarmac_notes);
    EXPECT_TRUE(tarmac_notes.unsmoothed);
    EXPECT_TRUE(
        with_tarmac.Logged("airport 'test':  tarmac 1:  the smoothed outline crosses itself where the "
                           "drawn one does not: used unsmoothed"));
    EXPECT_FALSE(with_tarmac.Logged("the ring crosses itself"));
    // A boundary that crosses itself as drawn still does, smoothed or not, and is told so.
    tm_airport_pd eight = SmallAirport();
    // The edges from (-150, 200) to (150, 400) and from (150, 200) to (-150, 400) cross, so the
    // ring crosses as drawn and the crossing is reported with its edge numbers.
    eight.boundaries.Add(Boundary({{-150, 200}, {150, 400}, {150, 200}, {-150, 400}}));
    EXPECT_TRUE(
        Convert(eight).Logged("airport 'test':  boundaries[0]:  the ring crosses itself (points[0]-points[1] "
                              "crosses points[2]-points[3]) at "));
}

// A boundary that 25 m thinning makes cross itself: the corner (15, -15) lies within 25 m of the point before
// it, so thinning drops it, and the edge left in its place passes over the tip of a spike that reaches down
// between the two. The drawn ring does not cross: the ground takes it as drawn, smoothed or not, with a
// line saying so.
TEST(ConvertAirport, OutlineThatThinningMakesCrossItselfIsUsedAsDrawn) {
    // The helipad keeps the airport on the full path and gives the reference point its place at
    // local (50, 50).
    tm_airport_pd airport;
    airport.icao.Assign("XHEL");
    airport.helipads.AddDefault()->position = Geo({50, 50});
    airport.boundaries.Add(Boundary({{0, 0},
                                     {15, -15},
                                     {30, 0},
                                     {100, 0},
                                     {100, 100},
                                     {18, 100},
                                     {15, -5},
                                     {12, 100},
                                     {-70, 100},
                                     {-70, 0}}));
    const tmlist<vector2_float64>& points = airport.boundaries[0].points;
    struct case_ {
        bool smooth;
        bool unsmoothed;
        const char* line;
    };
    // One case without smoothing and one with. Either way the ring falls back to the drawn one;
    // the message names the steps that made it cross, and only the smoothed case sets unsmoothed.
    for (const case_& c : {case_{false, false,
                                 "airport 'test':  boundary 0:  the thinned outline crosses itself where the "
                                 "drawn one does not: used as drawn"},
                           case_{true, true,
                                 "airport 'test':  boundary 0:  the smoothed and thinned outline crosses "
                                 "itself where the drawn one does not: used as drawn"}}) {
        SCOPED_TRACE(c.smooth ? "smoothed" : "not smoothed");
        tmairport_pd_convert_settings settings;
        settings.smooth_lines_and_areas = c.smooth;
        const converted r = Convert(airport, settings);
        const tmairport_pd_convert_state& s = *r.state;
        // The drawn ring in local metres about the reference point, neither smoothed nor thinned.
        const tmlist<vector2_float64> drawn = GeodeticListToLocal(points, s.reference_point);
        ASSERT_FALSE(RingCrossesItself(drawn.Span()));
        ASSERT_TRUE(RingCrossesItself(ThinPolyline(drawn, 25.0).Span()))
            << "the fixture crosses once thinned";

        ASSERT_EQ(s.boundary_polygons.Count(), 1u);
        // The polygon is the drawn ring itself, not even smoothed.
        EXPECT_TRUE(SamePoints(s.boundary_polygons[0], drawn));
        tmground_outline_notes notes;
        BoundaryOutline(points, true, s.reference_point, s.line_smoothing_distance, c.smooth, &notes);
        EXPECT_EQ(notes.unsmoothed, c.unsmoothed);
        EXPECT_TRUE(notes.unthinned);
        // thinned_to_few stays false: thinning left enough points, and it was the crossing that
        // undid it.
        EXPECT_FALSE(notes.thinned_to_few);
        EXPECT_TRUE(r.Logged(c.line));
        // No "used unsmoothed" line appears: the fallback goes straight to the drawn ring.
        EXPECT_FALSE(r.Logged("used unsmoothed"));
        EXPECT_FALSE(r.Logged("the ring crosses itself"));
        EXPECT_EQ(r.scene->ground.geometry_list.Count(), 1u);
    }
}

// A heliport's boundary of four corners 18 m apart: thinning at 25 m would leave two of them, so it keeps
// the points smoothing gave it and the ground has its area.
TEST(ConvertAirport, SmallBoundaryThatThinningWouldUndoKeepsItsPoints) {
    tm_airport_pd airport;
    airport.icao.Assign("XHEL");
    airport.helipads.AddDefault()->position = Geo({0, 0});
    // Corners 18 m apart, closer than the 25 m thinning distance.
    airport.boundaries.Add(Boundary(Square({0, 0}, 9)));
    const converted r = Convert(airport);
    const tmairport_pd_convert_state& s = *r.state;
    const tmlist<vector2_float64> smoothed = SmoothedBoundary(airport.boundaries[0].points, s);
    ASSERT_LT(ThinPolyline(smoothed, 25.0).Count(), 4u) << "the fixture thins to fewer than three points";
    ASSERT_EQ(s.boundary_polygons.Count(), 1u);
    // The polygon is the smoothed ring, taken before thinning.
    EXPECT_TRUE(SamePoints(s.boundary_polygons[0], smoothed));
    EXPECT_TRUE(
        r.Logged("airport 'test':  boundary 0:  thinning at 25.00 m would leave fewer than three points: "
                 "its " +
                 std::to_string(smoothed.Count()) + " points are kept"));
    // The triangulation's complaint about fewer than three distinct points must not appear, since
    // the kept points mesh.
    EXPECT_FALSE(r.Logged("fewer than three distinct points"));
    ASSERT_EQ(r.scene->ground.geometry_list.Count(), 1u);
    EXPECT_GT(s.ground_mesh.indices.Count(), 0u);

    // A boundary of which thinning leaves three points or more is thinned as ever.
    tm_airport_pd larger = airport;
    // A 60 m square, whose corners lie farther apart than the thinning distance. s from the first
    // conversion still serves, since both airports take their reference point from the same
    // helipad.
    larger.boundaries[0] = Boundary(Square({0, 0}, 30));
    const converted thinned = Convert(larger);
    EXPECT_FALSE(thinned.Logged("thinning at"));
    EXPECT_TRUE(SamePoints(thinned.state->boundary_polygons[0],
                           ThinPolyline(SmoothedBoundary(larger.boundaries[0].points, s), 25.0)));
}

TEST(ConvertAirport, RunwaysAndOutlinesOutOfReachAreLeftOut) {
    // A latitude typo puts one tarmac point 5,200 km south; resampled every 100 m and meshed, such an outline
    // would take minutes.
    tm_airport_pd airport = SmallAirport();
    // -5,200,000 m along y puts the third point far out of reach, while the next tarmac's third
    // point, at 99 km, stays within it.
    airport.tarmacs.Add(Tarmac({{0, 0}, {50, 0}, {50, -5200000}}));
    airport.tarmacs.Add(Tarmac({{0, 0}, {50, 0}, {50, -99000}}));  // within 100 km: kept
    // The fourth point, at (-100000, 60000), lies about 116.6 km out.
    airport.boundaries.Add(Boundary({{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-100000, 60000}}));
    airport.lines.Add(Line("yellow", {{0, 0}, {0, 150000}}));
    // This runway's second threshold lies 150 km along x, so the pair is out of reach. The runway
    // after it stays.
    airport.runway_pairs.Add(Runway({-400, 200}, {150000, 200}));
    airport.runway_pairs.Add(Runway({-400, 300}, {400, 300}));
    const converted r = Convert(airport);
    // Each an error naming its element and its first point out of reach, how far that lies and what the
    // reference point is (the middle of the first runway's thresholds).
    const struct {
        // Each far element is named with the member, and the point index, of its first point out
        // of reach. The far line is lines[2] because SmallAirport already has two.
        const char* element;
        const char* point;
    } kFar[] = {{"runway_pairs[1]", "runway_pair[1].threshold"},
                {"tarmacs[1]", "points[2]"},
                {"boundaries[0]", "points[3]"},
                {"lines[2]", "points[1]"}};
    for (const auto& far : kFar) {
        EXPECT_TRUE(
            r.Logged(std::string("ERROR:  airport 'test':  ") + far.element + ":  " + far.point + " lies "))
            << far.element;
    }
    ASSERT_EQ(r.state->problems.Count(), 4u);
    for (const tm_airport_pd_problem& problem : r.state->problems) {
        EXPECT_EQ(problem.kind.View(), kTmProblemOutOfReach);
        ASSERT_EQ(problem.places.Count(), 1u);
        // Problem places are written in degrees and are turned back to radians to measure them.
        const vector2_float64 place = {problem.places[0].x * kTmRadiansPerDegree,
                                       problem.places[0].y * kTmRadiansPerDegree};
        const double metres = Length(GeodeticToLocal(r.state->reference_point, place));
        EXPECT_GT(metres, kTmAirportReach);
        const std::string text(problem.text.View());
        const size_t lies = text.find(" lies ");
        ASSERT_NE(lies, std::string::npos) << text;
        // The number after " lies " is the distance in kilometres.
        const double km = std::stod(text.substr(lies + 6));
        EXPECT_GT(km, 100) << text;
        // The local frame's flat approximation is close enough to tell the distance a latitude typo makes.
        EXPECT_NEAR(km, metres / 1000, metres / 1000 * 0.02) << text;
        EXPECT_NE(text.find(" km from the reference point, farther than 100 km, at latitude "),
                  std::string::npos)
            << text;
        EXPECT_TRUE(
            text.ends_with("; the reference point is the middle of the thresholds of runway_pairs[0] "
                           "at " +
                           problem_test::Written(r.state->reference_point.x * kTmDegreesPerRadian) + " " +
                           problem_test::Written(r.state->reference_point.y * kTmDegreesPerRadian)))
            << text;
    }
    // What is left: three runways less the far one, three tarmacs less the far one, no boundary,
    // and the small airport's two lines. The ground still has its one geometry.
    EXPECT_EQ(r.state->airport.runway_pairs.Count(), 2u);
    EXPECT_EQ(r.state->runway_layouts.Count(), 2u);
    EXPECT_EQ(r.state->airport.tarmacs.Count(), 2u);
    EXPECT_EQ(r.state->tarmac_polygons.Count(), 2u);
    EXPECT_TRUE(r.state->airport.boundaries.IsEmpty());
    EXPECT_EQ(r.state->airport.lines.Count(), 2u);
    EXPECT_EQ(r.scene->ground.geometry_list.Count(), 1u);
    EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
}

// One bad entry does not carry the reference point away: where most of the airport's places lie apart from
// the first source (a threshold typed at longitude 0 puts the runway's middle hundreds of kilometres off),
// the next source that lies with them gives it; where they agree, the first source gives it exactly.
TEST(ConvertAirport, ReferencePointPassesOverASourceApartFromMostEntries) {
    using source = tmairport_pd_reference_source;
    // 835 km south of the site, the far place used throughout.
    const vector2_float64 far_away = Geo({0, -835000});
    struct Case {
        const char* name;
        void (*edit)(tm_airport_pd&);
        source expected;
        uint64_t index;
        bool passed_over;
    };
    // Sets one threshold's longitude to 0 radians. At latitude 46.9, that puts the runway's middle
    // about 310 km west of the site.
    static constexpr auto kTypo = [](tm_airport_pd& a) { a.runway_pairs[0].runway_pair[0].threshold.x = 0; };
    // The cases walk the order of sources: a second sound runway, then the tower, then the middle
    // of the lines, then a second helipad. Where the far entries are outnumbered, or only match
    // the rest, the first source stays and nothing is passed over.
    const Case kCases[] = {
        {"sound: the first runway", [](tm_airport_pd&) {}, source::kRunwayPair, 0, false},
        {"threshold at longitude 0, a second runway",
         [](tm_airport_pd& a) {
             kTypo(a);
             a.runway_pairs.Add(Runway({-400, 300}, {400, 300}));
         },
         source::kRunwayPair, 1, true},
        {"threshold at longitude 0: the tower next", [](tm_airport_pd& a) { kTypo(a); }, source::kTower, 0,
         true},
        {"threshold at longitude 0, no tower: the middle of the lines",
         [](tm_airport_pd& a) {
             kTypo(a);
             a.tower_position = {0, 0};
         },
         source::kOutlines, 0, true},
        {"a far first helipad, no runway",
         [](tm_airport_pd& a) {
             a.runway_pairs.Clear();
             a.helipads.AddDefault()->position = Geo({0, -835000});
             a.helipads.AddDefault()->position = Geo({0, 200});
         },
         source::kHelipad, 1, true},
        {"a far tower, no runway or helipad",
         [](tm_airport_pd& a) {
             a.runway_pairs.Clear();
             a.tower_position = Geo({0, -835000});
         },
         source::kOutlines, 0, true},
        {"one far line drags the middle of the lines",
         [](tm_airport_pd& a) {
             a.runway_pairs.Clear();
             a.tower_position = {0, 0};
             a.lines.Add(Line("yellow", {{0, -835000}, {10, -835000}}));
         },
         source::kOutlines, 0, true},
        {"far entries among many that agree",
         [](tm_airport_pd& a) {
             a.tarmacs.Add(Tarmac(Square({0, -835000}, 50)));
             // Taxisigns keep degrees, hence the scaling.
             a.taxisigns.AddDefault()->position = Geo({0, -835000}) * (180 / kPi);
         },
         source::kRunwayPair, 0, false},
        {"as many places apart as with it: the rule's source stays",
         [](tm_airport_pd& a) {
             a.tower_position = {0, 0};
             a.lines.Clear();
             a.tarmacs.Add(Tarmac(Square({0, -835000}, 50)));
         },
         source::kRunwayPair, 0, false},
        {"a lone runway longer than the reach keeps its middle",
         [](tm_airport_pd& a) {
             // A runway of 250 km with nothing else: its middle stays, although each threshold
             // lies 125 km from it.
             a = tm_airport_pd();
             a.runway_pairs.Add(Runway({0, 0}, {250000, 0}));
         },
         source::kRunwayPair, 0, false},
        {"positions alone, no tower: where they lie",
         [](tm_airport_pd& a) {
             // Two xrefs 30 m apart and nothing else. With no runway, helipad, tower or outline,
             // the point comes from where the positions lie, and the check below expects the first
             // xref's position.
             a = tm_airport_pd();
             a.xrefs.AddDefault()->position = Geo({0, 0});
             a.xrefs.AddDefault()->position = Geo({30, 0});
         },
         source::kMajority, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        tm_airport_pd airport = SmallAirport();
        c.edit(airport);
        const tmairport_pd_reference_point r = ChooseReferencePoint(airport);
        EXPECT_EQ(r.source, c.expected);
        EXPECT_EQ(r.passed_over, c.passed_over);
        EXPECT_TRUE(AirportReferencePoint(airport) == r.point);
        vector2_float64 expected;
        switch (c.expected) {
            case source::kRunwayPair: {
                ASSERT_EQ(r.index, c.index);
                const vector2_float64& a = airport.runway_pairs[c.index].runway_pair[0].threshold;
                const vector2_float64& b = airport.runway_pairs[c.index].runway_pair[1].threshold;
                // The runway's middle, with the longitude taken the short way from the first
                // threshold, as in the date-line test.
                expected = {a.x + WrapToRange(b.x - a.x, -kTmPi, kTmPi) / 2, (a.y + b.y) * 0.5};
                break;
            }
            case source::kHelipad:
                ASSERT_EQ(r.index, c.index);
                expected = airport.helipads[c.index].position;
                break;
            case source::kTower:
                expected = airport.tower_position;
                break;
            case source::kOutlines: {
                // The middle of the lines that lie at the site.
                EXPECT_EQ(r.outlines, "lines");
                // Expected from a copy without the lines whose first point lies more than 1 km
                // from the site, so the far line drops out of the centre.
                tm_airport_pd near = airport;
                near.lines.RemoveIf([&](const tm_airport_pd_line& line) {
                    return Length(GeodeticToLocal(kSite, line.points[0])) > 1000;
                });
                std::string_view what;
                ASSERT_TRUE(AirportOutlineCentre(near, expected, what));
                break;
            }
            default:
                expected = airport.xrefs[0].position;
                break;
        }
        // Exact equality: the chosen point must be the source's own value.
        EXPECT_TRUE(r.point == expected) << r.point.x << " " << r.point.y;
        EXPECT_FALSE(r.point == far_away);
    }
}

// Every kind of positioned entry is measured from the reference point at its first point out of reach,
// whether the record keeps it in radians or in degrees; an airport at the site has none.
TEST(ConvertAirport, EveryPositionedKindIsMeasuredFromTheReferencePoint) {
    // site lies 20 m along both axes from kSite, and far 835 km along -y. Their degree forms serve
    // the kinds the record keeps in degrees.
    const vector2_float64 site = Geo({20, 20});
    const vector2_float64 far = Geo({0, -835000});
    // Jetway extensions, jetways, groundtexts and taxisigns take these degree forms below; every
    // other kind takes radians.
    const vector2_float64 site_degrees = site * (180 / kPi);
    const vector2_float64 far_degrees = far * (180 / kPi);
    tm_airport_pd airport = SmallAirport();
    airport.tower_position = site;
    airport.boundaries.Add(Boundary(Square({0, 0}, 500)));
    airport.helipads.AddDefault()->position = site;
    tm_airport_pd_glider_winch& winch = *airport.glider_winches.AddDefault();
    winch.position = winch.winch = site;
    tm_airport_pd_glider_aerotow& aerotow = *airport.glider_aerotows.AddDefault();
    aerotow.position = site;
    aerotow.waypoints.Add(site);
    aerotow.waypoints.Add(site);
    airport.parking_positions.AddDefault()->position = site;
    airport.xrefs.AddDefault()->position = site;
    airport.plants.AddDefault()->position = site;
    airport.airport_lights.AddDefault()->position = site;
    // Lights, animated objects and generic objects carry a third value (4, 3 and 0 here) beside
    // their position.
    airport.lights.AddDefault()->position = {site.x, site.y, 4};
    tm_airport_pd_jetway_extension& extension = *airport.jetway_extensions.AddDefault();
    extension.position = extension.end_position = site_degrees;
    airport.jetways.AddDefault()->position = site_degrees;
    tm_airport_pd_building& building = *airport.buildings.AddDefault();
    building.position = site;
    for (const vector2_float64& p : Square({20, 20}, 10)) building.outline.Add(Geo(p));
    airport.animated_objects.AddDefault()->position = {site.x, site.y, 3};
    airport.generic_objects.AddDefault()->position = {site.x, site.y, 0};
    airport.carlots.AddDefault()->position = site;
    airport.groundtexts.AddDefault()->position = site_degrees;
    airport.taxisigns.AddDefault()->position = site_degrees;
    const vector2_float64 reference = AirportReferencePoint(airport);
    // As built, the airport has no entry out of reach. Each case then moves exactly one point far
    // away.
    ASSERT_TRUE(FarEntries(airport, reference).empty());

    struct Case {
        const char* list;
        std::string_view member;
        // token is the index of the far point within member, or -1 when member is a single
        // position.
        int64_t token;
        void (*edit)(tm_airport_pd&, const vector2_float64& far, const vector2_float64& far_degrees);
    };
    using V = const vector2_float64&;
    const Case kCases[] = {
        {"runway_pairs", "runway_pair[1].threshold", -1,
         [](tm_airport_pd& a, V f, V) { a.runway_pairs[0].runway_pair[1].threshold = f; }},
        {"jetway_extensions", "end_position", -1,
         [](tm_airport_pd& a, V, V d) { a.jetway_extensions[0].end_position = d; }},
        {"jetways", "position", -1, [](tm_airport_pd& a, V, V d) { a.jetways[0].position = d; }},
        {"buildings", "outline", 2, [](tm_airport_pd& a, V f, V) { a.buildings[0].outline[2] = f; }},
        {"groundtexts", "position", -1, [](tm_airport_pd& a, V, V d) { a.groundtexts[0].position = d; }},
        {"taxisigns", "position", -1, [](tm_airport_pd& a, V, V d) { a.taxisigns[0].position = d; }},
        {"animated_objects", "position", -1,
         [](tm_airport_pd& a, V f, V) {
             a.animated_objects[0].position = {f.x, f.y, 3};
         }},
        {"generic_objects", "position", -1,
         [](tm_airport_pd& a, V f, V) {
             a.generic_objects[0].position = {f.x, f.y, 0};
         }},
        {"tarmacs", "points", 3, [](tm_airport_pd& a, V f, V) { a.tarmacs[0].points[3] = f; }},
        {"boundaries", "points", 1, [](tm_airport_pd& a, V f, V) { a.boundaries[0].points[1] = f; }},
        {"lines", "points", 0, [](tm_airport_pd& a, V f, V) { a.lines[1].points[0] = f; }},
        {"helipads", "position", -1, [](tm_airport_pd& a, V f, V) { a.helipads[0].position = f; }},
        {"glider_winches", "winch", -1, [](tm_airport_pd& a, V f, V) { a.glider_winches[0].winch = f; }},
        {"glider_aerotows", "waypoints", 1,
         [](tm_airport_pd& a, V f, V) { a.glider_aerotows[0].waypoints[1] = f; }},
        {"parking_positions", "position", -1,
         [](tm_airport_pd& a, V f, V) { a.parking_positions[0].position = f; }},
        {"xrefs", "position", -1, [](tm_airport_pd& a, V f, V) { a.xrefs[0].position = f; }},
        {"plants", "position", -1, [](tm_airport_pd& a, V f, V) { a.plants[0].position = f; }},
        {"airport_lights", "position", -1,
         [](tm_airport_pd& a, V f, V) { a.airport_lights[0].position = f; }},
        {"lights", "position", -1,
         [](tm_airport_pd& a, V f, V) {
             a.lights[0].position = {f.x, f.y, 4};
         }},
        {"carlots", "position", -1, [](tm_airport_pd& a, V f, V) { a.carlots[0].position = f; }},
        {"tower_position", "tower_position", -1, [](tm_airport_pd& a, V f, V) { a.tower_position = f; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.list);
        tm_airport_pd changed = airport;
        c.edit(changed, far, far_degrees);
        // A single far entry moves the reference point by less than 1 km.
        EXPECT_LT(Length(GeodeticToLocal(reference, AirportReferencePoint(changed))), 1000)
            << "one entry does not carry it away";
        const std::vector<tmairport_pd_far_entry> found = FarEntries(changed, reference);
        ASSERT_EQ(found.size(), 1u);
        const tmairport_pd_far_entry& entry = found[0];
        EXPECT_EQ(entry.list, c.list);
        const bool tower = std::string_view(c.list) == "tower_position";
        // The tower is not a list entry, so its index is -1. The far line is lines[1]; every other
        // far entry is the first of its list.
        EXPECT_EQ(entry.index, tower ? -1 : std::string_view(c.list) == "lines" ? 1 : 0);
        EXPECT_EQ(entry.member, c.member);
        EXPECT_EQ(entry.token, c.token);
        // The reported place is in radians, even for the kinds kept in degrees.
        EXPECT_NEAR(entry.place.y, far.y, 1e-12);

        // Left out, the others kept; a tower out of reach is no tower.
        tm_airport_pd left = changed;
        std::vector<std::string> lists;
        // The callback runs once for each list that lost entries, with one flag per entry, and
        // exactly one flag is set.
        LeaveOutFarEntries(left, found, [&](std::string_view list, const std::vector<bool>& dropped) {
            lists.emplace_back(list);
            EXPECT_EQ(std::count(dropped.begin(), dropped.end(), true), 1);
        });
        // A far tower belongs to no list: it is set to (0, 0) instead of being dropped.
        EXPECT_EQ(lists, tower ? std::vector<std::string>{} : std::vector<std::string>{c.list});
        EXPECT_TRUE(FarEntries(left, reference).empty());
        const bool runway = std::string_view(c.list) == "runway_pairs";
        // Leaving out a runway pair takes two votes from the reference count; any other entry
        // takes one.
        EXPECT_EQ(ReferenceVotes(left).size(), ReferenceVotes(changed).size() - (runway ? 2 : 1));
        if (tower) {
            EXPECT_TRUE(left.tower_position == vector2_float64{});
        }
    }
}

// A runway threshold typed at longitude 0 costs that runway and one line naming it: the reference point
// stays at the airport, and its tarmacs, lines and ground are made as ever.
TEST(ConvertAirport, OneThresholdFarAwayCostsItsRunwayAlone) {
    tm_airport_pd airport = SmallAirport();
    airport.boundaries.Add(Boundary(Square({0, 60}, 600)));
    const converted sound = Convert(airport);
    // The first threshold's longitude is set to 0 radians, hundreds of kilometres west of the
    // site.
    airport.runway_pairs[0].runway_pair[0].threshold.x = 0;
    const converted r = Convert(airport);
    ASSERT_EQ(r.state->problems.Count(), 1u);
    const tm_airport_pd_problem& problem = r.state->problems[0];
    EXPECT_EQ(problem.kind.View(), kTmProblemOutOfReach);
    EXPECT_EQ(problem.list.View(), "runway_pairs");
    EXPECT_EQ(problem.index, 0);
    ASSERT_EQ(problem.places.Count(), 1u);
    EXPECT_EQ(problem.places[0].x, 0);
    const std::string text(problem.text.View());
    EXPECT_TRUE(text.starts_with("runway_pair[0].threshold lies ")) << text;
    // The tower now gives the reference point, and the message ends by naming it with its position
    // in degrees.
    EXPECT_TRUE(text.ends_with("the reference point is tower_position at " +
                               problem_test::Written(airport.tower_position.x * kTmDegreesPerRadian) + " " +
                               problem_test::Written(airport.tower_position.y * kTmDegreesPerRadian)))
        << text;
    EXPECT_TRUE(r.state->reference_point == airport.tower_position);
    EXPECT_TRUE(r.state->airport.runway_pairs.IsEmpty());
    EXPECT_TRUE(r.state->runway_layouts.IsEmpty());
    EXPECT_EQ(r.state->airport.tarmacs.Count(), 1u);
    EXPECT_EQ(r.state->airport.boundaries.Count(), 1u);
    EXPECT_EQ(r.state->airport.lines.Count(), 2u);
    // The runway's loss leaves the number of decal lines as in the sound conversion.
    EXPECT_EQ(r.state->decal_lines.Count(), sound.state->decal_lines.Count());
    EXPECT_EQ(r.state->tarmac_polygons.Count(), 1u);
    ASSERT_EQ(r.scene->ground.geometry_list.Count(), 1u);
    EXPECT_GT(r.state->ground_mesh.indices.Count(), 0u);
    // The detailed record has no runway pair either.
    EXPECT_EQ(r.scene->detailed.runway_pairs.Count(), 0u);
    EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
}

// A tower out of reach is told where the file gives it and counts as not given.
TEST(ConvertAirport, TowerOutOfReachIsToldAndNotTaken) {
    tm_airport_pd airport = SmallAirport();
    // 835 km south, so the message's distance starts with "83".
    airport.tower_position = Geo({0, -835000});
    const converted r = Convert(airport);
    ASSERT_EQ(r.state->problems.Count(), 1u);
    const tm_airport_pd_problem& problem = r.state->problems[0];
    EXPECT_EQ(problem.kind.View(), kTmProblemOutOfReach);
    EXPECT_EQ(problem.list.View(), "tower_position");
    EXPECT_EQ(problem.index, -1);
    const std::string text(problem.text.View());
    EXPECT_TRUE(text.starts_with("tower_position lies 83")) << text;
    EXPECT_NE(text.find(": set to 0, as not given; the reference point is the middle of the thresholds of "
                        "runway_pairs[0] at "),
              std::string::npos)
        << text;
    // Set to (0, 0), the tower counts as not given. The runway stays and is laid out.
    EXPECT_TRUE(r.state->airport.tower_position == vector2_float64{});
    EXPECT_EQ(r.state->runway_layouts.Count(), 1u);
}

// An airport with runways, tarmacs or boundaries whose ground comes out empty is an error placed at its
// reference point, instead of the scene's line that names neither the airport nor a place; an airport with
// nothing to make ground of keeps that line.
TEST(ConvertAirport, AirportLeftWithoutGroundIsAnErrorPlacedAtIt) {
    struct Case {
        const char* name;
        bool far_tarmac;  // a tarmac out of reach of the helipad
        bool told;
    };
    const Case kCases[] = {{"every tarmac out of reach", true, true},
                           {"a helipad and nothing else", false, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        tm_airport_pd airport;
        airport.icao.Assign("XHEL");
        airport.helipads.AddDefault()->position = Geo({0, 0});
        // A tarmac 200 km along y, out of reach of the helipad. Leaving it out leaves the airport
        // nothing to make ground of.
        if (c.far_tarmac) airport.tarmacs.Add(Tarmac(Square({0, 200000}, 50)));
        const converted r = Convert(airport);
        EXPECT_TRUE(r.scene->ground.geometry_list.IsEmpty());
        const auto* row = std::find_if(r.state->problems.begin(), r.state->problems.end(),
                                       [](const tm_airport_pd_problem& p) { return p.list.IsEmpty(); });
        ASSERT_EQ(row != r.state->problems.end(), c.told);
        // The scene's generic ground line appears exactly when the airport-level error does not.
        EXPECT_EQ(r.Logged("AddGeometry 'ground' failed"), !c.told);
        if (!c.told) continue;
        EXPECT_EQ(row->kind.View(), kTmProblemLeftOut);
        EXPECT_TRUE(ProblemIsError(*row));
        ASSERT_EQ(row->places.Count(), 1u);
        // The place is written in degrees: it is the helipad at the site.
        EXPECT_NEAR(row->places[0].x, 8.2, 1e-9);
        EXPECT_NEAR(row->places[0].y, 46.9, 1e-9);
        EXPECT_TRUE(
            r.Logged("ERROR:  airport 'test':  none of the airport's runways, tarmacs and boundaries "
                     "gives ground, at latitude 46.9000000, longitude 8.2000000: its scene has no "
                     "ground"));
    }
}

TEST(ConvertAirport, EntriesThatAreNotFiniteAreLeftOutWithALine) {
    tm_airport_pd airport = SmallAirport();
    // The first helipad is sound, the second has a NaN radius, and the third, named "kept",
    // becomes helipads[1] once the second is left out.
    airport.helipads.AddDefault()->position = Geo({0, 300});
    airport.helipads.AddDefault()->radius = kNaN;
    airport.helipads.AddDefault()->name = S("kept");
    tm_airport_pd_building& building = *airport.buildings.AddDefault();
    building.type = S("terminal");
    building.outline.Add({kNaN, 0.8});
    airport.jetways.AddDefault()->extension_pitch = std::numeric_limits<double>::infinity();
    // A default jetway extension holds only finite values, so it stays.
    airport.jetway_extensions.AddDefault();
    airport.taxisigns.AddDefault()->brightness = kNaN;
    airport.lights.AddDefault()->direction1.y = std::numeric_limits<float>::quiet_NaN();
    airport.xrefs.AddDefault()->height_offset = kNaN;
    airport.carlots.AddDefault()->direction = -std::numeric_limits<double>::infinity();
    airport.groundtexts.AddDefault()->size.y = kNaN;
    airport.lines.AddDefault()->points.Add({kNaN, kNaN});
    airport.tower_position.y = kNaN;
    airport.tower_height = kNaN;
    airport.elevation = kNaN;
    airport.custom_models.AddDefault()->position.x = kNaN;  // read by the export: left out alike

    log_capture log;
    DropNonFiniteEntries(airport, Name("trap"));
    // Single values (elevation, tower position, tower height) come first and are set to 0. Then
    // the lists follow in a fixed order, each entry with a non-finite value left out under the
    // index it had.
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "ERROR:  airport 'trap':  elevation:  holds a value that is not finite: set to 0",
                  "ERROR:  airport 'trap':  tower_position:  holds a value that is not finite: set to 0",
                  "ERROR:  airport 'trap':  tower_height:  holds a value that is not finite: set to 0",
                  "ERROR:  airport 'trap':  custom_models[0]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  jetways[0]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  buildings[0]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  groundtexts[0]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  taxisigns[0]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  lines[2]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  helipads[1]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  xrefs[0]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  lights[0]:  holds a value that is not finite: left out",
                  "ERROR:  airport 'trap':  carlots[0]:  holds a value that is not finite: left out"}));
    EXPECT_TRUE(airport.tower_position == (vector2_float64{0, 0}));
    EXPECT_EQ(airport.tower_height, 0);
    EXPECT_EQ(airport.elevation, 0);
    ASSERT_EQ(airport.helipads.Count(), 2u);
    EXPECT_EQ(airport.helipads[1].name.View(), "kept");
    EXPECT_EQ(airport.lines.Count(), 2u);
    EXPECT_EQ(airport.jetway_extensions.Count(), 1u);
    EXPECT_EQ(airport.buildings.Count(), 0u);
    EXPECT_EQ(airport.custom_models.Count(), 0u);
}

// Adds a one-triangle geometry named name to scene, then writes z into the third float of its
// first patch's vertex data, so a NaN there makes the geometry non-finite. It returns the
// geometry, or null when AddGeometry gives none.
tmxglgeometry* AddTriangle(tmxglscene& scene, const char* name, float z) {
    tmlist<tmxglmesh_data> inputs;
    tmxglmesh_data& input = inputs.Emplace();
    input.name = S(name);
    input.material_name = S("m");
    tmxglvertex_format format;
    format.words[0] = 0x30500;
    format.count = 1;
    format.Update();
    input.format = format;
    for (const float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) input.vertices.Add(v);
    for (const uint32 i : {0u, 1u, 2u}) input.indices.Add(i);
    tmxglgeometry* geometry = scene.AddGeometry(S(name), matrix4_float64::Identity(), inputs, false);
    if (geometry) geometry->patch_list[0].vertices[2] = z;
    return geometry;
}

TEST(ConvertAirport, FinalCheckLeavesOutWhatIsNotFinite) {
    tmairport_pd_scene scene;
    const float nan_f = std::numeric_limits<float>::quiet_NaN();
    // Five object geometries: the second has a NaN vertex and the fourth a NaN in its matrix. The
    // first, third and last must survive.
    const tmxglgeometry* first = AddTriangle(scene.objects, "first", 0);
    AddTriangle(scene.objects, "bad vertex", nan_f);
    const tmxglgeometry* third = AddTriangle(scene.objects, "third", 1);
    AddTriangle(scene.objects, "bad matrix", 0)->matrix.m[13] = kNaN;
    const tmxglgeometry* last = AddTriangle(scene.objects, "last", 2);
    tmxglgeometry_virtual part;
    part.name = S("jetway_base");
    // The same part is added twice; the second copy has a NaN in its matrix.
    scene.objects.AddVirtualGeometry(part);
    part.matrix.m[0] = kNaN;
    scene.objects.AddVirtualGeometry(part);
    AddTriangle(scene.ground, "ground", 0);
    // A non-finite detailed position is set to 0 rather than dropped. Helipad 1 and the aerotow
    // with a NaN waypoint are left out, and the xref with a NaN position is left out by the
    // cultivation, which logs its own line.
    scene.detailed.position = {kNaN, 1};
    scene.detailed.helipads.AddDefault()->position = {1, 2};
    scene.detailed.helipads.AddDefault()->direction = kNaN;
    scene.detailed.glider_aerotows.AddDefault()->waypoints.Add({kNaN, 0});
    scene.cultivation.AddXref({kNaN, 0, 0}, 0, 1, S("car_00"));

    log_capture log;
    SanitizeConvertedScene(scene, Name("trap"));
    ASSERT_EQ(scene.objects.geometry_list.Count(), 3u);
    EXPECT_EQ(&scene.objects.geometry_list[0], first);  // order and addresses kept
    EXPECT_EQ(&scene.objects.geometry_list[1], third);
    EXPECT_EQ(&scene.objects.geometry_list[2], last);
    EXPECT_EQ(scene.objects.virtual_geometry_list.Count(), 1u);
    EXPECT_EQ(scene.ground.geometry_list.Count(), 1u);
    EXPECT_TRUE(scene.detailed.position == (vector2_float64{0, 0}));
    EXPECT_EQ(scene.detailed.helipads.Count(), 1u);
    EXPECT_EQ(scene.detailed.glider_aerotows.Count(), 0u);
    EXPECT_EQ(scene.cultivation.xref_list.Count(), 0u);
    EXPECT_EQ(convert_test::FirstNonFinite(scene), "");
    const std::vector<std::string> messages = log.Messages();
    const std::vector<std::string> expected = {
        "ERROR:  (airport 'trap':  geometry 'bad vertex' holds a value that is not finite, left out)",
        "ERROR:  (airport 'trap':  geometry 'bad matrix' holds a value that is not finite, left out)",
        "ERROR:  (airport 'trap':  placed part 'jetway_base' holds a value that is not finite, left out)",
        "ERROR:  airport 'trap':  detailed position holds a value that is not finite: set to 0",
        "ERROR:  airport 'trap':  detailed helipad 1 holds a value that is not finite: left out",
        "ERROR:  airport 'trap':  detailed glider aerotow 0 holds a value that is not finite: left out"};
    ASSERT_GE(messages.size(), expected.size());
    for (uint64_t i = 0; i < expected.size(); ++i) EXPECT_EQ(messages[i], expected[i]);
    EXPECT_EQ(messages.size(), expected.size() + 1);  // and the cultivation's own line

    // A detailed record read from its file: its entries are named there, by their elements.
    tmairport_pd_scene read;
    read.detailed.helipads.AddDefault();
    read.detailed.helipads.AddDefault()->direction = kNaN;
    log_capture read_log;
    // Passing the file name makes the messages name the file's base name and the entry's element.
    SanitizeConvertedScene(read, Name("trap"), tmfilename::InitFromUtf8("in/trap/trap.wad"));
    ASSERT_FALSE(read_log.Messages().empty());
    EXPECT_EQ(
        read_log.Messages()[0],
        "ERROR:  airport 'trap':  'trap.wad', helipads[1]:  holds a value that is not finite: left out");
}

TEST(ConvertAirport, DetailedRecordFromTheFileBesideOrBuilt) {
    tm_airport_pd airport = SmallAirport();
    airport.glider_winches.AddDefault()->name = S("own winch");
    tm_airport_pd addendum;
    tm_airport_pd_glider_winch& winch = *addendum.glider_winches.AddDefault();
    winch.name = S("addendum winch");
    winch.position = Geo({10, 10});
    addendum.glider_aerotows.AddDefault()->waypoints.Add(Geo({0, 5000}));
    addendum.helipads.AddDefault();  // only launches are taken from the addendum

    // A record as a file beside the airport would give it, with its own code, position, tower and
    // winch.
    tmworld_airport_detailed file_record;
    file_record.icao.Assign("FILE");
    file_record.position = {34000, 23000};
    file_record.tower_position = {34001, 23001};
    file_record.glider_winches.AddDefault()->name = tmstring16::InitFromCString("file winch");

    struct Case {
        const char* name;
        tmairport_pd_detailed_file file;
        vector2_float64 position;
        bool empty_addendum;
        const char* icao;
        std::vector<std::u16string> winches;
        uint64_t aerotows;
        const char* line;
    };
    // Loaded and finite, the file's record is kept and gains the addendum's winch and aerotow;
    // without an addendum it is kept as it is. A non-finite position or an unreadable file
    // rebuilds it from the airport, with one line saying why, and no file rebuilds it silently.
    // Every case ends without helipads.
    const Case kCases[] = {
        {"kept, gains the addendum's launches",
         tmairport_pd_detailed_file::kLoaded,
         {34000, 23000},
         false,
         "FILE",
         {u"file winch", u"addendum winch"},
         1,
         nullptr},
        {"kept as it is without an addendum",
         tmairport_pd_detailed_file::kLoaded,
         {34000, 23000},
         true,
         "FILE",
         {u"file winch"},
         0,
         nullptr},
        {"position not finite",
         tmairport_pd_detailed_file::kLoaded,
         {kNaN, 23000},
         false,
         "XSAF",
         {u"own winch"},
         0,
         "holds a position or tower that is not finite"},
        {"unreadable",
         tmairport_pd_detailed_file::kUnreadable,
         {34000, 23000},
         false,
         "XSAF",
         {u"own winch"},
         0,
         "could not be read"},
        {"none",
         tmairport_pd_detailed_file::kNone,
         {34000, 23000},
         false,
         "XSAF",
         {u"own winch"},
         0,
         nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        tmworld_airport_detailed detailed = file_record;
        // Only the position varies between cases; everything else comes from file_record.
        detailed.position = c.position;
        log_capture log;
        BuildSceneDetailed(airport, c.empty_addendum ? tm_airport_pd() : addendum, c.file, Name("xsaf"),
                           detailed);
        EXPECT_EQ(detailed.icao.View(), c.icao);
        std::vector<std::u16string> winches;
        for (const tmworld_airport_detailed_glider_winch& w : detailed.glider_winches)
            winches.emplace_back(w.name.View());
        EXPECT_EQ(winches, c.winches);
        EXPECT_EQ(detailed.glider_aerotows.Count(), c.aerotows);
        EXPECT_EQ(detailed.helipads.Count(), 0u);
        if (c.line) {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_NE(log.Messages()[0].find(c.line), std::string::npos) << log.Messages()[0];
            EXPECT_NE(log.Messages()[0].find("airport 'xsaf'"), std::string::npos);
        } else {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

// --- Files beside the placement file ---

tmfilename Path(const std::filesystem::path& path) {
    // Turns a filesystem path into the converter's file name through its 8-bit string.
    return tmfilename::InitFromString8(path.string());
}

// A scratch folder with resource meshes saved under "resources", beside which each test writes
// xsaf.tap and the files that go with it.
struct file_airport {
    scratch_folder folder;
    tmfilename resources;
    file_airport() {
        resources = Path(folder.path / "resources");
        // The resource folder is passed with a trailing slash.
        resources.AppendString8("/");
        EXPECT_TRUE(SaveResourceMeshes(resources));
    }
    tmfilename Tap() const { return Path(folder.path / "xsaf.tap"); }
    void Write(const std::string& name, const std::string& bytes) const {
        // Writes the bytes as given, so an empty string gives an empty file.
        std::ofstream(folder.path / name, std::ios::binary) << bytes;
    }
};

// Runs the file-level conversion of xsaf.tap with default settings and the given resource folder,
// expecting it to succeed, and keeps its log.
converted ConvertFile(const file_airport& files, const tmfilename& resource_folder) {
    converted c;
    log_capture log;
    EXPECT_TRUE(ConvertAirport(*c.state, Name("xsaf"), files.Tap(), tmairport_pd_convert_settings{},
                               resource_folder, *c.scene));
    c.log = log.Messages();
    return c;
}

TEST(ConvertAirportFiles, AddendumSceneFileAndDetailedFileFoundIgnoringCase) {
    file_airport files;
    tm_airport_pd airport = SmallAirportInDegrees();
    // A custom model that the scene file's objects must replace.
    airport.custom_models.AddDefault()->name = S("replaced");
    ASSERT_TRUE(SaveAirportPd(airport, files.Tap(), true));
    tm_airport_pd addendum;
    tm_airport_pd_glider_winch& winch = *addendum.glider_winches.AddDefault();
    winch.name = S("addendum winch");
    // In degrees, as files write them.
    winch.position = {8.205, 46.902};  // degrees in the file, at the airport
    winch.winch = {8.21, 46.903};
    addendum.tower_position = {8.21, 46.91};  // degrees in the file
    addendum.tower_height = 31;
    // The files beside are found whatever the case of their names: XSAF_Addendum.TAP, xsaf.TSC and
    // Xsaf.wad all go with xsaf.tap.
    ASSERT_TRUE(SaveAirportPd(addendum, Path(files.folder.path / "XSAF_Addendum.TAP"), true));
    tmsimulator_scenery_place place;
    place.coordinate_system = S("lonlat");
    place.tower_position = {8.2062, 46.90105};
    place.objects.AddDefault()->geometry = S("terminal.tmb");
    ASSERT_TRUE(SaveSceneryPlace(place, Path(files.folder.path / "xsaf.TSC"), false));
    tmworld_airport_detailed wad;
    wad.icao.Assign("WADF");
    wad.position = {34000, 23000};
    wad.tower_position = {34001, 23001};
    ASSERT_TRUE(SaveAirportDetailed(wad, Path(files.folder.path / "Xsaf.wad"), false));

    const converted r = ConvertFile(files, files.resources);
    const tm_airport_pd& merged = r.state->airport;
    ASSERT_EQ(merged.glider_winches.Count(), 1u);
    EXPECT_EQ(merged.glider_winches[0].name.View(), "addendum winch");
    EXPECT_EQ(merged.tower_height, 31);  // from the addendum
    ASSERT_EQ(merged.custom_models.Count(), 1u);
    EXPECT_EQ(merged.custom_models[0].name.View(), "terminal.tmb");   // the scene file's
    // The scene file's tower wins over both the addendum's and the placement file's.
    EXPECT_NEAR(merged.tower_position.x, 8.2062 * kPi / 180, 1e-15);  // the scene file's tower wins
    EXPECT_TRUE(r.Logged("merging airport tap addendum '"));
    EXPECT_TRUE(r.Logged("XSAF_Addendum.TAP'"));
    EXPECT_TRUE(r.Logged("updating tap file with information from tsc '"));
    // The ".wad" is kept and gains the addendum's winch.
    EXPECT_EQ(r.scene->detailed.icao.View(), "WADF");
    ASSERT_EQ(r.scene->detailed.glider_winches.Count(), 1u);
    EXPECT_EQ(r.scene->detailed.glider_winches[0].name.View(), u"addendum winch");
    EXPECT_GT(r.scene->ground.geometry_list.Count(), 0u);
    EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
}

TEST(ConvertAirportFiles, BadOrEmptyFilesBesideChangeNothing) {
    file_airport files;
    ASSERT_TRUE(SaveAirportPd(SmallAirportInDegrees(), files.Tap(), true));
    files.Write("xsaf_addendum.tap", "");  // empty: missing
    tmsimulator_scenery_place place;
    // A scene file with a NaN tower: none of it is taken, neither its tower nor its object.
    place.tower_position = {kNaN, 46.9};
    place.objects.AddDefault()->geometry = S("never");
    ASSERT_TRUE(SaveSceneryPlace(place, Path(files.folder.path / "xsaf.tsc"), false));
    // Not a property file, so the detailed record is built from the tap.
    files.Write("xsaf.wad", "not a property file");

    const converted r = ConvertFile(files, files.resources);
    EXPECT_FALSE(r.Logged("merging airport tap addendum"));
    EXPECT_FALSE(r.Logged("updating tap file"));
    EXPECT_TRUE(r.Logged("(error loading '"));
    EXPECT_TRUE(r.state->airport.custom_models.IsEmpty());
    // Still the small airport's own tower.
    EXPECT_NEAR(r.state->airport.tower_position.x, Geo({100, 150}).x, 1e-12);
    EXPECT_TRUE(
        r.Logged("(airport 'xsaf':  the detailed airport file could not be read; the record is built from "
                 "the tap)"));
    EXPECT_EQ(r.scene->detailed.icao.View(), "XSAF");
    EXPECT_EQ(r.scene->detailed.runway_pairs.Count(), 1u);
    EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
}

// The readers' warnings about the airport's files (placement file, addendum, scene file) are told where the
// airport's problems are: each names its file, its line and the element it is about, logged once.
TEST(ConvertAirportFiles, ReaderWarningsOfEachFileNameTheirElement) {
    file_airport files;
    // Writes the record's text form with the first occurrence of find replaced by with, failing
    // when find is absent.
    const auto saved_with = [&](tmobject_ref record, const char* name, const std::string& find,
                                const std::string& with) {
        std::string text = TextForm(record);
        const size_t at = text.find(find);
        ASSERT_NE(at, std::string::npos) << find;
        text.replace(at, find.size(), with);
        files.Write(name, text);
    };
    tm_airport_pd airport = SmallAirportInDegrees();
    // Misspells the runway's width key in the placement file.
    saved_with(TmObjectRef(airport), "xsaf.tap", "[width]", "[widht]");
    tm_airport_pd addendum;
    addendum.glider_winches.AddDefault()->name = S("winch");
    // Puts a unit after the spacing number in the addendum.
    saved_with(TmObjectRef(addendum), "xsaf_addendum.tap", "<[float64][spacing][20]>",
               "<[float64][spacing][20 m]>");
    tmsimulator_scenery_place place;
    place.coordinate_system = S("lonlat");
    place.tower_position = {8.2062, 46.90105};
    place.objects.AddDefault()->geometry = S("terminal.tmb");
    // Misspells the object's geometry key in the scene file.
    saved_with(TmObjectRef(place), "xsaf.tsc", "[geometry][terminal.tmb]", "[geometyr][terminal.tmb]");

    const converted r = ConvertFile(files, files.resources);
    struct Case {
        const char* file;
        const char* element;
        const char* words;
    };
    const Case kCases[] = {
        {"xsaf.tap", "runway_pairs[0].widht", "unknown key 'widht' skipped"},
        {"xsaf_addendum.tap", "glider_winches[0].spacing",
         "'spacing': text after the number not read: '20 m'"},
        {"xsaf.tsc", "objects[0].geometyr", "unknown key 'geometyr' skipped"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.element);
        int rows = 0;
        // Exactly one reader problem must match each element. It must name its file and a line
        // above 0, carry the reader's words, and be logged exactly once.
        for (const tm_airport_pd_problem& problem : r.state->placed_lines) {
            if (ProblemElement(problem).View() != c.element) continue;
            ++rows;
            EXPECT_EQ(problem.file.View(), c.file);
            EXPECT_GT(problem.line, 0u);
            EXPECT_NE(problem.text.View().find(c.words), std::string_view::npos) << problem.text.View();
            EXPECT_EQ(std::count(r.log.begin(), r.log.end(), ProblemLine("xsaf", problem).View()), 1);
        }
        EXPECT_EQ(rows, 1);
    }
}

TEST(ConvertAirportFiles, AddendumThatFailsItsCheckAddsNothing) {
    file_airport files;
    ASSERT_TRUE(SaveAirportPd(SmallAirportInDegrees(), files.Tap(), true));
    tm_airport_pd addendum;
    addendum.glider_winches.AddDefault()->position = {500, 0};  // outside the lon/lat range
    ASSERT_TRUE(SaveAirportPd(addendum, Path(files.folder.path / "xsaf_addendum.tap"), true));
    tmworld_airport_detailed wad;
    // A finite ".wad" position keeps the record from the file, so only the addendum could have
    // added a winch to it.
    wad.position = {34000, 23000};
    ASSERT_TRUE(SaveAirportDetailed(wad, Path(files.folder.path / "xsaf.wad"), false));
    const converted r = ConvertFile(files, files.resources);
    EXPECT_FALSE(r.Logged("merging airport tap addendum"));
    EXPECT_TRUE(r.state->airport.glider_winches.IsEmpty());
    EXPECT_TRUE(r.scene->detailed.glider_winches.IsEmpty());  // the failed addendum gives the ".wad" nothing
}

TEST(ConvertAirportFiles, UnloadablePlacementFileFails) {
    file_airport files;
    // A placement file whose only value, a tower at longitude 500 degrees, lies out of range on
    // its third line.
    files.Write(
        "xsaf.tap",
        "<[file][][]\n    <[tm_airport_pd][][]\n        <[vector2_float64][tower_position][500 0]>\n    "
        ">\n>\n");
    converted c;
    log_capture log;
    EXPECT_FALSE(ConvertAirport(*c.state, Name("xsaf"), files.Tap(), tmairport_pd_convert_settings{},
                                files.resources, *c.scene));
    ASSERT_FALSE(log.Messages().empty());
    const std::string kOutOfRange =
        "line 3: 'tower_position' = (500 0): a position outside [-360, 360] x [-180, 180] degrees";
    EXPECT_EQ(log.Messages().back(), "ERROR:  (error loading tap '" +
                                         (files.folder.path / "xsaf.tap").string() + "': " + kOutOfRange +
                                         ")");
    // load_failure keeps the reason without the file name.
    EXPECT_EQ(std::string(c.state->load_failure.View()), kOutOfRange);
    EXPECT_EQ(GeometryCount(*c.scene), 0u);
    // The same state, reused on a file that does not exist, takes the system's reason.
    tmairport_pd_scene missing_scene;
    EXPECT_FALSE(ConvertAirport(*c.state, Name("none"), Path(files.folder.path / "none.tap"),
                                tmairport_pd_convert_settings{}, files.resources, missing_scene));
    EXPECT_EQ(std::string(c.state->load_failure.View()), "No such file or directory");
}

TEST(ConvertAirportFiles, MissingResourceMeshesLeaveTheirUsersWithout) {
    file_airport files;
    tm_airport_pd airport = SmallAirportInDegrees();
    tm_airport_pd_taxisign& sign = *airport.taxisigns.AddDefault();
    // The taxisign is given in degrees, 30 m along y from the site, since the record keeps
    // taxisigns in degrees.
    sign.position = {Geo({0, 30}).x * 180 / kPi, Geo({0, 30}).y * 180 / kPi};
    sign.sizetype = 2;
    tm_airport_pd_taxisign_element& element = *sign.elements.AddDefault();
    element.type = S("location");
    element.value = S("A");
    ASSERT_TRUE(SaveAirportPd(airport, files.Tap(), true));
    // A resource folder that does not exist, so no resource mesh loads.
    tmfilename empty = Path(files.folder.path / "no_resources");
    empty.AppendString8("/");
    const converted r = ConvertFile(files, empty);
    // Without the designator meshes the runway has no identifier decals, and the missing mesh
    // names appear in the log.
    EXPECT_TRUE(r.Logged("rwy_identifier_decal_"));  // the runway designators are missed, and said so
    // The one object geometry must have no support patch for the sign.
    ASSERT_EQ(r.scene->objects.geometry_list.Count(), 1u);
    for (const tmxglpatch& patch : r.scene->objects.geometry_list[0].patch_list)
        EXPECT_NE(patch.name.View(), "taxisign_support");
    EXPECT_GT(r.scene->ground.geometry_list.Count(), 0u);
    EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
}

TEST(ConvertAirportFiles, SampleAirportHasEveryKindOfObject) {
    // The sample airport kept with the sources: every kind of object must come out of it, with no
    // ERROR line in the log.
    const std::filesystem::path sample =
        std::filesystem::path(TM_SOURCE_DIR) / "examples/sample_airport/sample.tap";
    file_airport files;
    converted r;
    {
        log_capture log;
        ASSERT_TRUE(ConvertAirport(*r.state, Name("sample"), Path(sample), tmairport_pd_convert_settings{},
                                   files.resources, *r.scene));
        r.log = log.Messages();
    }
    const tmairport_pd_scene& scene = *r.scene;
    // Each flag is set once its kind is found among the objects, virtual parts or decals; cars are
    // counted among the cultivation's xrefs.
    bool sign_with_support = false, terminal = false, hangar = false, jetway = false, decal = false;
    for (uint64_t g = 0; g < scene.objects.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = scene.objects.geometry_list[g];
        if (geometry.name.View() == "taxi_sign") {
            for (const tmxglpatch& patch : geometry.patch_list)
                sign_with_support |= patch.name.View() == "taxisign_support";
        }
        terminal |= geometry.name.View().starts_with("terminal");
    }
    for (const tmxglgeometry_virtual& part : scene.objects.virtual_geometry_list) {
        hangar |= part.name.View().starts_with("hangar_");
        jetway |= part.name.View().starts_with("jetway_");
    }
    for (uint64_t g = 0; g < scene.decals.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : scene.decals.geometry_list[g].patch_list)
            decal |= patch.name.View().starts_with("rwy_identifier_decal_");
    }
    uint64_t cars = 0;
    for (const xref& x : scene.cultivation.xref_list) cars += x.name.View().starts_with("car_");
    EXPECT_TRUE(sign_with_support);
    EXPECT_TRUE(terminal);
    EXPECT_TRUE(hangar);
    EXPECT_TRUE(jetway);
    EXPECT_TRUE(decal);
    EXPECT_GT(cars, 0u);
    EXPECT_EQ(scene.ground.geometry_list.Count(), 1u);
    EXPECT_EQ(scene.detailed.icao.View(), "XSAF");
    EXPECT_EQ(convert_test::FirstNonFinite(scene), "");
    for (const std::string& line : r.log) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

// --- Airports built to trip the conversion up ---

TEST(ConvertAirport, TrapsConvertWithTheirLinesAndFiniteOutput) {
    struct Case {
        const char* name;
        void (*edit)(tm_airport_pd&);
        std::vector<std::string> lines;  // each somewhere in the log
    };
    // Converted whole, the not-finite messages name the member, such as helipads[0].position,
    // where DropNonFiniteEntries called alone names only the element.
    const Case kCases[] = {
        {"figure-eight tarmac",
         [](tm_airport_pd& a) {
             // The edges from (-200, -200) to (200, -100) and from (200, -200) to (-200, -100)
             // cross.
             a.tarmacs.Add(Tarmac({{-200, -200}, {200, -100}, {200, -200}, {-200, -100}}, "asphalt_x", 1));
         },
         {"airport 'test':  tarmacs[1]:  the ring crosses itself (points[0]-points[1] crosses "
          "points[2]-points[3]) at latitude "}},
        {"overlapping runways",
         [](tm_airport_pd& a) {
             // A copy of the first runway on top of it, then a 45 m runway across both at an
             // angle: the overlapping ground must still mesh into one geometry.
             a.runway_pairs.Add(Runway({-400, 0}, {400, 0}));
             a.runway_pairs.Add(Runway({-300, -100}, {300, 100}, 45));
         },
         {}},
        {"no boundary, no tower",
         [](tm_airport_pd& a) {
             a.tower_position = {0, 0};
         },
         {}},
        {"a boundary",
         [](tm_airport_pd& a) {
             a.boundaries.Add(Boundary(Square({0, 0}, 2000)));
         },
         {}},
        {"non-ASCII name and ICAO",
         [](tm_airport_pd& a) {
             // A two-character ICAO code in UTF-8 and a name with non-ASCII letters must pass
             // through the conversion.
             a.icao.Assign("\xc3\x9c\xc3\xa9");
             a.name = tmstring16::FromView(u"Z\u00fcrich \u6771\u4eac");
         },
         {}},
        {"NaN in a helipad",
         [](tm_airport_pd& a) {
             a.helipads.AddDefault()->position = {kNaN, 0.8};
         },
         {"helipads[0].position:  holds a value that is not finite: left out"}},
        {"NaN in a building",
         [](tm_airport_pd& a) {
             tm_airport_pd_building& b = *a.buildings.AddDefault();
             b.type = S("terminal");
             b.height = kNaN;
             for (const vector2_float64& p : Square({0, 200}, 20)) b.outline.Add(Geo(p));
         },
         {"buildings[0].height:  holds a value that is not finite: left out"}},
        {"NaN in a jetway",
         [](tm_airport_pd& a) { a.jetways.AddDefault()->direction = kNaN; },
         {"jetways[0].direction:  holds a value that is not finite: left out"}},
        {"NaN tower",
         [](tm_airport_pd& a) {
             a.tower_position = {kNaN, kNaN};
         },
         {"tower_position:  holds a value that is not finite: set to 0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        tm_airport_pd airport = SmallAirport();
        c.edit(airport);
        const converted r = Convert(airport);
        // Each expected line may stand anywhere in the log. Every case must still give one ground
        // geometry and no value that is not finite.
        for (const std::string& line : c.lines) EXPECT_TRUE(r.Logged(line)) << line;
        EXPECT_EQ(r.scene->ground.geometry_list.Count(), 1u);
        EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
    }
}

TEST(ConvertAirport, SiteAcrossTheDateLineStaysSmall) {
    tm_airport_pd airport;
    airport.icao.Assign("NZXX");
    // The site sits on the 180th meridian, so thresholds at -600 and 600 m fall either side of it.
    const vector2_float64 site = Rad(180, -17);
    const auto at = [&](const vector2_float64& local) { return LocalToGeodetic(site, local); };
    tm_airport_pd_rwy_pair& pair = *airport.runway_pairs.AddDefault();
    pair.runway_pair[0].threshold = at({-600, 0});
    pair.runway_pair[1].threshold = at({600, 10});
    pair.runway_pair[0].identifier = S("09");
    pair.runway_pair[1].identifier = S("27");
    pair.width = 30;
    pair.material = S("asphalt_runway__typestd");
    tm_airport_pd_tarmac& apron = *airport.tarmacs.AddDefault();
    for (const vector2_float64& p : Square({0, 100}, 80)) apron.points.Add(at(p));
    apron.material = S("concrete_apron__typestd");
    tm_airport_pd_boundary& boundary = *airport.boundaries.AddDefault();
    // A 6 km square boundary about the site.
    for (const vector2_float64& p : Square({0, 0}, 3000)) boundary.points.Add(at(p));
    tm_airport_pd_carlot& carlot = *airport.carlots.AddDefault();
    carlot.position = at({0, 200});
    carlot.rows = 2;
    carlot.columns = 4;
    // Longitudes either side of the meridian, as files write them.
    ASSERT_LT(pair.runway_pair[0].threshold.x * pair.runway_pair[1].threshold.x, 0);

    const converted r = Convert(airport);
    // The reference longitude lies within 1e-4 of pi or -pi.
    EXPECT_NEAR(std::fabs(r.state->reference_point.x), kPi, 1e-4);
    ASSERT_EQ(r.scene->ground.geometry_list.Count(), 1u);
    for (const vector2_float64& p : r.state->ground_mesh.points) {
        // Ground mesh points are local metres. A point measured the long way round the meridian
        // would lie thousands of kilometres out.
        ASSERT_LT(std::fabs(p.x), 4000) << "the ground reaches round the earth";
        ASSERT_LT(std::fabs(p.y), 4000);
    }
    // Decal vertices must stay local too.
    for (uint64_t g = 0; g < r.scene->decals.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : r.scene->decals.geometry_list[g].patch_list) {
            for (uint32 v = 0; v < patch.VertexCount(); ++v)
                ASSERT_LT(std::fabs(patch.GetPosition(v).x), 4000.0f);
        }
    }
    EXPECT_GT(r.scene->cultivation.xref_list.Count(), 0u);
    for (const xref& car : r.scene->cultivation.xref_list) {
        // Car positions are in radians, kept within [-pi, pi] and close to the meridian.
        EXPECT_LE(std::fabs(car.position.x), kPi);
        EXPECT_NEAR(std::fabs(car.position.x), kPi, 1e-4);
    }
    EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
}

TEST(ConvertAirport, SameAirportTwiceMakesTheSameChoices) {
    const std::filesystem::path path =
        std::filesystem::path(TM_SOURCE_DIR) / "examples/sample_airport/sample.tap";
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(path), true));
    // Two conversions of the same airport must end with equal generators, and the same cars in the
    // same order at the same places.
    const converted a = Convert(airport);
    const converted b = Convert(airport);
    EXPECT_EQ(std::memcmp(a.state->random.get(), b.state->random.get(), sizeof(tmrandom)), 0);
    ASSERT_EQ(a.scene->cultivation.xref_list.Count(), b.scene->cultivation.xref_list.Count());
    for (uint64_t i = 0; i < a.scene->cultivation.xref_list.Count(); ++i) {
        EXPECT_TRUE(a.scene->cultivation.xref_list[i].position == b.scene->cultivation.xref_list[i].position);
        EXPECT_EQ(a.scene->cultivation.xref_list[i].name.View(),
                  b.scene->cultivation.xref_list[i].name.View());
    }
    // One character more or less of the ICAO code: other draws.
    airport.icao.Assign("XSAG");
    const converted c = Convert(airport);
    // A different code gives a different seed, so the generator's state ends differently.
    EXPECT_NE(std::memcmp(a.state->random.get(), c.state->random.get(), sizeof(tmrandom)), 0);
}

}  // namespace

}  // namespace tmairport_pd_convert_test
