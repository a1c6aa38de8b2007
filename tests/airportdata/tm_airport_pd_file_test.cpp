// TAP files: the real airports and the sample airfield load and convert, saving and reloading keeps the
// record, and load and save failures are reported with their lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmsysfile.h"
#include "reflection/tmrecord_numbers.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "tm_airport_pd_test_util.h"

namespace tm_airport_pd_file_test {

namespace {

using tap_test::Differences;
using tap_test::Snapshot;

constexpr double kDeg = kTmAirportPdDegToRad;

// Test airports live under TM_TEST_DATA_DIR in its airportdata folder, so these tests read fixed
// fixture files rather than anything they write.
tmfilename DataFile(const std::string& name) {
    return tmfilename::InitFromString8(std::string(TM_TEST_DATA_DIR) + "/airportdata/" + name);
}
// The sample airfield is read from the source tree's examples folder, so the tests check the same
// file the example ships.
tmfilename SampleFile() {
    return tmfilename::InitFromString8(std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap");
}
// The narrow text of a path serves both the std streams here and the expected log messages, which
// quote the path as the loader prints it.
std::string PathText(const tmfilename& path) {
    return std::string(path.ToString8().View());
}
// Binary mode returns CR bytes and compressed bytes unchanged; if the file cannot be opened the
// stream fails and the result is an empty string.
std::string ReadAll(const tmfilename& path) {
    std::ifstream in(PathText(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Binary mode keeps the CR and CR LF line ends built by WithLineEnds untranslated; the temporary
// stream is flushed and closed at the end of the statement, before any load reads the file.
void WriteAll(const tmfilename& path, const std::string& text) {
    std::ofstream(PathText(path), std::ios::binary) << text;
}

// A TAP text holding the given members of the root record.
std::string TapText(const std::string& members) {
    // Each member line must carry its own indentation and trailing newline; the root record is
    // closed by "    >" and the file record by ">".
    return "<[file][][]\n    <[tm_airport_pd][][]\n" + members + "    >\n>\n";
}

// Loads, through a file, a TAP text holding the given members of the root record.
bool LoadTapText(const std::string& members, tm_airport_pd& airport, bool convert) {
    // The fixture file lives in the scratch folder, and the load runs before the folder goes out
    // of scope.
    scratch_folder folder;
    const tmfilename path = folder.File("fixture.tap");
    WriteAll(path, TapText(members));
    return LoadAirportPd(airport, path, convert);
}

// Lon/lat in radians inside a box given in degrees.
bool Inside(const vector2_float64& p, double west, double east, double south, double north) {
    // The bounds are inclusive and are scaled by kDeg before comparing, so this check only suits
    // records loaded with conversion; x is compared with west and east, y with south and north.
    return p.x >= west * kDeg && p.x <= east * kDeg && p.y >= south * kDeg && p.y <= north * kDeg;
}

// Each case pairs a fixture with its expected list sizes and a degree box around the field; every
// converted tarmac point, line point and runway threshold must fall inside that box.
TEST(AirportPdFile, RealAirportsLoadConvertedWithEveryPointNearTheField) {
    struct Case {
        const char* file;
        const char* icao;
        uint64_t runway_pairs, tarmacs, lines, helipads, parking_positions, taxisigns, xrefs;
        double west, east, south, north;  // degrees
    };
    // For example, LSGY must load with 1 runway pair, 17 tarmacs and 2 xrefs, and every point must
    // lie within 6.59 to 6.64 east and 46.74 to 46.78 north.
    const Case kCases[] = {
        {"lsgy.tap", "LSGY", 1, 17, 1, 0, 3, 0, 2, 6.59, 6.64, 46.74, 46.78},
        {"nffn.tap", "NFFN", 2, 33, 363, 2, 21, 11, 5, 177.40, 177.48, -17.80, -17.72},
    };
    for (const Case& c : kCases) {
        // The capture is created before the load, so an empty message list means the load reported
        // nothing at all.
        log_capture log;
        tm_airport_pd airport;
        ASSERT_TRUE(LoadAirportPd(airport, DataFile(c.file), true)) << c.file;
        EXPECT_TRUE(log.Messages().empty()) << c.file;
        // A converted load clears in_degrees, which is what makes the radian box check below
        // meaningful.
        EXPECT_FALSE(airport.in_degrees);
        EXPECT_EQ(airport.icao.View(), c.icao);
        EXPECT_EQ(airport.runway_pairs.Count(), c.runway_pairs) << c.file;
        EXPECT_EQ(airport.tarmacs.Count(), c.tarmacs) << c.file;
        EXPECT_EQ(airport.lines.Count(), c.lines) << c.file;
        EXPECT_EQ(airport.helipads.Count(), c.helipads) << c.file;
        EXPECT_EQ(airport.parking_positions.Count(), c.parking_positions) << c.file;
        EXPECT_EQ(airport.taxisigns.Count(), c.taxisigns) << c.file;
        EXPECT_EQ(airport.xrefs.Count(), c.xrefs) << c.file;
        // Points are counted across tarmacs and lines so that the box checks cannot pass vacuously
        // on a record with no geometry.
        uint64_t points = 0;
        for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
            for (const vector2_float64& p : tarmac.points) {
                EXPECT_TRUE(Inside(p, c.west, c.east, c.south, c.north))
                    << c.file << " " << p.x << " " << p.y;
                ++points;
            }
        }
        for (const tm_airport_pd_line& line : airport.lines) {
            for (const vector2_float64& p : line.points) {
                EXPECT_TRUE(Inside(p, c.west, c.east, c.south, c.north))
                    << c.file << " " << p.x << " " << p.y;
                ++points;
            }
        }
        // Both ends of every runway pair are checked; a direction in [0, 2π) shows it was
        // converted to radians and lies within one turn.
        for (const tm_airport_pd_rwy_pair& pair : airport.runway_pairs) {
            for (const tm_airport_pd_rwy& end : pair.runway_pair) {
                EXPECT_TRUE(Inside(end.threshold, c.west, c.east, c.south, c.north)) << c.file;
                EXPECT_GE(end.direction, 0.0);
                EXPECT_LT(end.direction, 2 * M_PI);
            }
        }
        // More than 100 points must have been checked in each file.
        EXPECT_GT(points, 100u) << c.file;
    }
}

TEST(AirportPdFile, NadiKeepsItsTowerAndSignsAsWritten) {
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, DataFile("nffn.tap"), true));
    // Positions are compared exactly, so each expected value is formed the same way, as a degree
    // value times kDeg.
    EXPECT_EQ(airport.tower_position, (vector2_float64{177.446389 * kDeg, -17.758795 * kDeg}));
    // Heights, elevation and the name are not angles, and they come through as written.
    EXPECT_EQ(airport.tower_view_height, 42.672);
    EXPECT_EQ(airport.elevation, 17.9832);
    EXPECT_EQ(airport.name, tmstring16::InitFromCString("Nadi Intl"));
    // Taxi signs are placed in degrees and are not converted.
    const tm_airport_pd_taxisign& sign = airport.taxisigns[0];
    EXPECT_EQ(sign.position, (vector2_float64{177.44863732, -17.7505112}));
    EXPECT_EQ(sign.direction, 106.78);
    EXPECT_EQ(sign.sizetype, 2);
    EXPECT_EQ(sign.brightness, 0.5);
    ASSERT_EQ(sign.elements.Count(), 2u);
    EXPECT_EQ(sign.elements[1].value, tmstring8::InitFromCString("02-20"));
    // Unlike the sign's direction, a runway end's direction is converted: the expected value is
    // 37.5028134676804 degrees times kDeg.
    const tm_airport_pd_rwy& end = airport.runway_pairs[0].runway_pair[0];
    EXPECT_EQ(end.direction, 37.5028134676804 * kDeg);
    EXPECT_EQ(end.identifier, tmstring8::InitFromCString("02"));
}

TEST(AirportPdFile, SampleUsesEveryRecordTypeAndConvertsAsDocumented) {
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, SampleFile(), true));
    EXPECT_EQ(airport.icao.View(), "XSAF");
    // Every list of the root holds at least one element, and the nested record types are used too.
    const tmtype_desc* type = tm_airport_pd::GetTypeDesc();
    // The loop walks the record's reflected members, so any list member added to tm_airport_pd
    // fails this test until the sample holds an element of it.
    for (uint64_t i = 0; i < type->MemberCount(); ++i) {
        if (type->Member(i).IsList()) {
            EXPECT_GT(type->Member(i).GetCount(&airport), 0u) << type->Member(i).name.View();
        }
    }
    // Nested lists are not reached by the root-level loop, so the two that matter here are checked
    // by hand.
    ASSERT_FALSE(airport.buildings[0].roof_installations.IsEmpty());
    ASSERT_FALSE(airport.taxisigns[0].elements.IsEmpty());

    EXPECT_EQ(airport.tower_position, (vector2_float64{8.2062 * kDeg, 46.90105 * kDeg}));
    // A runway end written at 270 degrees must come out as 270 times kDeg.
    EXPECT_EQ(airport.runway_pairs[0].runway_pair[1].direction, 270 * kDeg);
    EXPECT_EQ(airport.runway_pairs[0].runway_pair[1].xtension, 0);
    // The light's float32 direction is converted with the 32-bit factor, so its y component equals
    // 90.0f times kTmAirportPdDegToRad32; position.z and the falloff pair are not angles and keep
    // their written values.
    EXPECT_EQ(airport.lights[1].direction1, (vector3_float32{0, 90.0f * kTmAirportPdDegToRad32, 0}));
    EXPECT_EQ(airport.lights[1].position.z, 21);
    EXPECT_EQ(airport.lights[1].direction1_falloff, (vector2_float32{-2, -1}));
    // Kept as written: jetways, extensions, ground texts, custom models, roof parameters, object rotations.
    EXPECT_EQ(airport.jetways[0].position, (vector2_float64{8.20695, 46.90098}));
    EXPECT_EQ(airport.jetway_extensions[0].end_position, (vector2_float64{8.20695, 46.90098}));
    EXPECT_EQ(airport.groundtexts[0].position, (vector2_float64{8.2056, 46.90085}));
    EXPECT_EQ(airport.groundtexts[0].value, tmstring8::InitFromCString("APRON<arrowleft>"));
    EXPECT_EQ(airport.custom_models[0].position, (vector2_float64{68523.6406044444, 46154.1558372428}));
    // This roof parameter reads like a longitude, yet it stays in degrees, unlike the building
    // outline checked next.
    EXPECT_EQ(airport.buildings[0].roof_installations[0].params[0], 8.2055);
    EXPECT_EQ(airport.generic_objects[0].rotation_in_degree, 45);
    EXPECT_EQ(airport.buildings[0].outline[0], (vector2_float64{8.2052 * kDeg, 46.9011 * kDeg}));
}

// Loads the sample (converted or in degrees), saves it, and reloads the file without conversion: the file
// holds what the record held.
void ExpectSavedSampleReloadsEqual(bool convert, bool text) {
    // The trace labels every failure with the variant under test, since each test calls this
    // helper twice.
    SCOPED_TRACE(std::string(convert ? "radians" : "degrees") + (text ? " text" : " compressed"));
    scratch_folder folder;
    tm_airport_pd airport;
    // With convert false the record keeps its degrees, giving the second of the two starting
    // states.
    ASSERT_TRUE(LoadAirportPd(airport, SampleFile(), convert));
    const tmfilename path = folder.File("saved.tap");
    ASSERT_TRUE(SaveAirportPd(airport, path, text));
    const std::string stored = ReadAll(path);
    // Only the text form begins with the file record header, so its presence must match the text
    // flag exactly.
    EXPECT_EQ(stored.rfind("<[file][][]\n", 0) == 0, text);
    if (!text) {
        ASSERT_GE(stored.size(), 8u);
        uint64_t id = 0;
        // The first 8 bytes are read in host byte order and must equal the compressed container's
        // id.
        std::memcpy(&id, stored.data(), 8);
        EXPECT_EQ(id, kTmFileCompressedId);  // the compressed container, not a plain binary file
    }

    tm_airport_pd reloaded;
    // The reload runs without conversion, so the comparison is between the saved record and what
    // the file yields, with no conversion applied in between.
    ASSERT_TRUE(LoadAirportPd(reloaded, path, false));
    if (text) {
        // The text form writes 15 significant digits.
        EXPECT_EQ(TextForm(TmObjectRef(reloaded)), TextForm(TmObjectRef(airport)));
    } else {
        // The compressed form keeps full precision, so every member snapshot must match, and the
        // list of differences must be empty.
        EXPECT_EQ(Differences(Snapshot(reloaded), Snapshot(airport)), std::vector<std::string>{});
    }
    // A load without conversion leaves in_degrees set, whichever state the saved record was in.
    EXPECT_TRUE(reloaded.in_degrees);
}

TEST(AirportPdFile, SavedSampleReloadsEqualAsText) {
    ExpectSavedSampleReloadsEqual(true, true);
    ExpectSavedSampleReloadsEqual(false, true);
}

TEST(AirportPdFile, SavedSampleReloadsEqualCompressed) {
    ExpectSavedSampleReloadsEqual(true, false);
    ExpectSavedSampleReloadsEqual(false, false);
}

// The binary form of a degree record, loaded from memory with conversion, must equal the sample
// file loaded with conversion; the text and binary readers therefore convert alike.
TEST(AirportPdFile, BinaryFormLoadsLikeTheText) {
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, SampleFile(), false));
    const tmbytes binary = BinaryForm(TmObjectRef(airport));
    tm_airport_pd from_binary;
    ASSERT_TRUE(
        LoadAirportPdFromMemory(from_binary, binary.Span(), tmstring16::InitFromCString("binary"), true));
    // This reuses the first record, which relies on a second load starting from the defaults, as
    // the last test of the first group checks.
    ASSERT_TRUE(LoadAirportPd(airport, SampleFile(), true));
    EXPECT_EQ(Differences(Snapshot(from_binary), Snapshot(airport)), std::vector<std::string>{});
}

TEST(AirportPdFile, SavingWritesRegistrationOrderAndReloadsTheSameRecord) {
    scratch_folder folder;
    const tmfilename shuffled = folder.File("shuffled.tap");
    // Members are written in reverse of their expected order, and the tarmac element is tagged
    // with type x and has no index, yet it loads.
    WriteAll(shuffled, TapText("        <[float64][elevation][433]>\n"
                               "        <[stringt8c][country][CH]>\n"
                               "        <[stringt8c][icao][LSGY]>\n"
                               "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"
                               "            <[x][element][]\n"
                               "                <[string8u][material][grass00]>\n"
                               "                <[list_vector2_float64][points][(6.6 46.7) (6.61 46.71) ]>\n"
                               "            >\n"
                               "        >\n"));
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, shuffled, false));
    const tmfilename saved = folder.File("saved.tap");
    ASSERT_TRUE(SaveAirportPd(airport, saved, true));
    const std::string text = ReadAll(saved);
    // The save writes members in registration order, whatever order the file used: icao before
    // country before elevation, and points before material inside a tarmac.
    EXPECT_LT(text.find("[icao][LSGY]"), text.find("[country][CH]"));
    EXPECT_LT(text.find("[country][CH]"), text.find("[elevation][433]"));
    EXPECT_LT(text.find("[points][(6.6 46.7) (6.61 46.71) ]"), text.find("[material][grass00]"));
    // The placeholder element is written back with its real type name and index 0.
    EXPECT_NE(text.find("            <[tm_airport_pd_tarmac][element][0]\n"), std::string::npos);

    tm_airport_pd reloaded;
    ASSERT_TRUE(LoadAirportPd(reloaded, saved, false));
    EXPECT_EQ(Differences(Snapshot(reloaded), Snapshot(airport)), std::vector<std::string>{});
}

// Oversized values do not fail the load; each is cut to its limit and the load still returns true.
TEST(AirportPdFile, FileLimitsKeepTheFirstEntries) {
    tm_airport_pd airport;
    ASSERT_TRUE(
        LoadTapText("        <[stringt8c][icao][ABCDEFGHIJ]>\n"
                    "        <[stringt8c][iata][ABCDE]>\n"
                    "        <[stringt8c][country][CHE]>\n"
                    "        <[list_tm_airport_pd_rwy_pair][runway_pairs][]\n"
                    "            <[tm_airport_pd_rwy_pair][element][0]\n"
                    "                <[array_tm_airport_pd_rwy][runway_pair][]\n"
                    "                    <[tm_airport_pd_rwy][element][0]\n"
                    "                        <[string8u][identifier][09]>\n"
                    "                    >\n"
                    "                    <[tm_airport_pd_rwy][element][1]\n"
                    "                        <[string8u][identifier][27]>\n"
                    "                    >\n"
                    "                    <[tm_airport_pd_rwy][element][2]\n"
                    "                        <[string8u][identifier][99]>\n"
                    "                    >\n"
                    "                >\n"
                    "            >\n"
                    "        >\n"
                    "        <[list_tm_airport_pd_building][buildings][]\n"
                    "            <[tm_airport_pd_building][element][0]\n"
                    "                <[list_tm_airport_pd_roof_installation][roof_installations][]\n"
                    "                    <[tm_airport_pd_roof_installation][element][0]\n"
                    "                        <[list_fixed_float64][params][1 2 3 4 5 6 7 8 ]>\n"
                    "                    >\n"
                    "                >\n"
                    "            >\n"
                    "        >\n",
                    airport, true));
    // Ten icao characters keep six, five iata keep three, and three country keep two.
    EXPECT_EQ(airport.icao.View(), "ABCDEF");
    EXPECT_EQ(airport.iata.View(), "ABC");
    EXPECT_EQ(airport.country.View(), "CH");
    ASSERT_EQ(airport.runway_pairs.Count(), 1u);
    // The runway_pair array keeps its first two ends, so the third, "99", is dropped.
    EXPECT_EQ(airport.runway_pairs[0].runway_pair[0].identifier, tmstring8::InitFromCString("09"));
    EXPECT_EQ(airport.runway_pairs[0].runway_pair[1].identifier, tmstring8::InitFromCString("27"));
    // The fixed list holds at most 6 entries, so of "1 2 3 4 5 6 7 8" it keeps 1 to 6.
    const tmlist_fixed<float64, 6>& params = airport.buildings[0].roof_installations[0].params;
    ASSERT_EQ(params.Count(), 6u);
    EXPECT_EQ(params[0], 1);
    EXPECT_EQ(params[5], 6);
}

TEST(AirportPdFile, ElementsLeftOutOfTheFileGetTheirDefaults) {
    tm_airport_pd airport;
    ASSERT_TRUE(
        LoadTapText("        <[list_tm_airport_pd_light][lights][]\n"
                    "            <[tm_airport_pd_light][element][0]\n"
                    "                <[vector3_float64][position][8.2 46.9 1]>\n"
                    "            >\n"
                    "        >\n"
                    "        <[list_tm_airport_pd_jetway][jetways][]\n"
                    "            <[tm_airport_pd_jetway][element][0]\n"
                    "            >\n"
                    "        >\n"
                    "        <[list_tm_airport_pd_custom_model][custom_models][]\n"
                    "            <[tm_airport_pd_custom_model][element][0]\n"
                    "                <[string8u][name][hangar]>\n"
                    "            >\n"
                    "        >\n"
                    "        <[list_tm_airport_pd_groundtext][groundtexts][]\n"
                    "            <[tm_airport_pd_groundtext][element][0]\n"
                    "            >\n"
                    "        >\n",
                    airport, true));
    // The light gives only a position; every other checked field of it must hold its default, as
    // must the empty jetway and groundtext and the custom model that gives only a name.
    ASSERT_EQ(airport.lights.Count(), 1u);
    EXPECT_EQ(airport.lights[0].direction1_falloff, (vector2_float32{-2, -1}));
    EXPECT_EQ(airport.lights[0].color, (vector3_float32{1, 1, 1}));
    EXPECT_EQ(airport.lights[0].intensity, 0);
    EXPECT_EQ(airport.lights[0].flashing, (vector4_float32{0, 0, 1, 0}));
    EXPECT_EQ(airport.jetways[0].mounting_elevation, 4.5);
    EXPECT_TRUE(airport.jetways[0].mounting_support);
    EXPECT_EQ(airport.custom_models[0].coordinate_system, tmstring8::InitFromCString("web_mercator"));
    EXPECT_EQ(airport.custom_models[0].type, tmstring8::InitFromCString("object"));
    EXPECT_EQ(airport.custom_models[0].autoheight_override, -1);
    EXPECT_EQ(airport.groundtexts[0].textcolor, tmstring8::InitFromCString("white"));
    // auto_height is never written in this file, so the root's default shows as true.
    EXPECT_TRUE(airport.auto_height);
}

TEST(AirportPdFile, LoadFailuresAreReportedAndLeaveTheRecordInDegrees) {
    scratch_folder folder;
    struct Case {
        const char* name;
        // The tail holds only the last messages; lower layers may log before the loader's own
        // line.
        const char* content;            // null: no file
        std::vector<std::string> tail;  // the last log messages
    };
    const std::string bad_tarmac = TapText(
        "        <[vector2_float64][tower_position][90 45]>\n"
        "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"
        "            <[tm_airport_pd_tarmac][element][0]\n"
        "                <[list_vector2_float64][points][(1 1) ]>\n"
        "            >\n"
        "            <[tm_airport_pd_tarmac][element][1]\n"
        "                <[list_vector2_float64][points][(1 1) (360.0001 0) ]>\n"
        "                <[int32][level][2]>\n"
        "                <[string8u][material][asphalt_apron__typestd]>\n"
        "            >\n"
        "        >\n");
    const Case kCases[] = {
        {"missing.tap", nullptr, {"ERROR:  (error loading airport pd file '$': No such file or directory)"}},
        {"empty.tap", "", {"ERROR:  (error loading airport pd file '$': it is empty)"}},
        {"short.tap",
         "<[file][]",
         {"ERROR:  (error loading airport pd file '$': it is too short to be a property file (9 bytes))"}},
        {"bad_tarmac.tap",
         bad_tarmac.c_str(),
         {"ERROR:  (error loading airport pd file '$': line 9: 'tarmacs[1].points[1]' = (360.0001 0): a "
          "position outside [-360, 360] x [-180, 180] degrees)"}},
    };
    for (const Case& c : kCases) {
        const tmfilename path = folder.File(c.name);
        // The missing.tap case writes nothing, so its path does not exist.
        if (c.content) WriteAll(path, c.content);
        log_capture log;
        tm_airport_pd airport;
        tmstring8 failure;
        EXPECT_FALSE(LoadAirportPd(airport, path, true, &failure)) << c.name;
        // A failed converted load still leaves in_degrees set, so no partial conversion is
        // reported as radians.
        EXPECT_TRUE(airport.in_degrees) << c.name;
        std::vector<std::string> messages = log.Messages();
        ASSERT_GE(messages.size(), c.tail.size()) << c.name;
        // All but the last tail.size() messages are dropped before comparing.
        messages.erase(messages.begin(), messages.end() - static_cast<std::ptrdiff_t>(c.tail.size()));
        std::vector<std::string> expected = c.tail;
        for (std::string& line : expected) {
            // Each '$' stands for the fixture's path, which is only known once the scratch folder
            // exists.
            const size_t at = line.find('$');
            if (at != std::string::npos) line.replace(at, 1, PathText(path));
        }
        EXPECT_EQ(messages, expected) << c.name;
        // The failure out-parameter holds exactly the reason text that follows the path in the
        // logged line.
        EXPECT_EQ(expected.back(), "ERROR:  (error loading airport pd file '" + PathText(path) +
                                       "': " + std::string(failure.View()) + ")")
            << "the caller is given the reason of the loader's line";
        if (std::string(c.name) == "bad_tarmac.tap") {
            // Members read before the failing line keep their values, still in degrees: the tower
            // stays at (90, 45).
            EXPECT_EQ(airport.tower_position, (vector2_float64{90, 45}));
        }
    }
}

TEST(AirportPdFile, SaveFailureIsReported) {
    scratch_folder folder;
    // The parent folder does not exist, so both the text save and the compressed save must fail.
    const tmfilename path = folder.File("no_such_folder/x.tap");
    for (const bool text : {true, false}) {
        log_capture log;
        tm_airport_pd airport;
        EXPECT_FALSE(SaveAirportPd(airport, path, text));
        const std::vector<std::string> messages = log.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "ERROR:  (error saving airport pd file '" + PathText(path) + "')");
    }
}

TEST(AirportPdFile, NameHoldingAClosingBracketIsRefusedAsTextAndKeptCompressed) {
    scratch_folder folder;
    tm_airport_pd airport;
    tm_airport_pd_parking_position& gate = *airport.parking_positions.AddDefault();
    // ']' would end a value in the text form; the second parking position checks that nothing
    // after the odd name is disturbed.
    gate.name = tmstring8::InitFromCString("Gate ]A[ >x");
    gate.position = {8.5, 47.25};
    airport.parking_positions.AddDefault()->name = tmstring8::InitFromCString("after");

    const tmfilename text_path = folder.File("bracket.tap.txt");
    {
        log_capture log;
        EXPECT_FALSE(SaveAirportPd(airport, text_path, true));
        const std::vector<std::string> expected = {
            "ERROR:  (tm2file::SaveFileText failed. error writing file '" + PathText(text_path) +
                "': property 'name' of type 'tm_airport_pd_parking_position' holds ']', which the text form "
                "cannot hold)",
            "ERROR:  (error saving airport pd file '" + PathText(text_path) + "')"};
        EXPECT_EQ(log.Messages(), expected);
        // A refused text save must leave no partial file behind.
        EXPECT_FALSE(std::filesystem::exists(PathText(text_path)));
    }

    const tmfilename path = folder.File("bracket.tap");
    // The compressed form stores the name byte for byte, so it saves and reloads intact.
    ASSERT_TRUE(SaveAirportPd(airport, path, false));
    tm_airport_pd read;
    ASSERT_TRUE(LoadAirportPd(read, path, false));
    ASSERT_EQ(read.parking_positions.Count(), 2u);
    EXPECT_EQ(read.parking_positions[0].name, tmstring8::InitFromCString("Gate ]A[ >x"));
    EXPECT_EQ(read.parking_positions[1].name, tmstring8::InitFromCString("after"));
}

TEST(AirportPdFile, SecondLoadIntoTheSameRecordStartsFromTheDefaults) {
    tm_airport_pd airport;
    // The first load fills Nadi's lists, including its taxi signs; the second must replace all of
    // them rather than merge.
    ASSERT_TRUE(LoadAirportPd(airport, DataFile("nffn.tap"), true));
    ASSERT_TRUE(LoadAirportPd(airport, DataFile("lsgy.tap"), true));
    tm_airport_pd fresh;
    ASSERT_TRUE(LoadAirportPd(fresh, DataFile("lsgy.tap"), true));
    EXPECT_EQ(Differences(Snapshot(airport), Snapshot(fresh)), std::vector<std::string>{});
    EXPECT_FALSE(airport.in_degrees);
    EXPECT_TRUE(airport.taxisigns.IsEmpty());  // Nadi's signs are gone
}

}  // namespace

namespace {

// The text form's line ends written as LF, as a lone CR, as CR LF, or the three in turn.
std::string WithLineEnds(const std::string& text, int style) {
    std::string out;
    int line = 0;
    for (const char c : text) {
        if (c != '\n') {
            out += c;
            continue;
        }
        const int end = style < 3 ? style : line % 3;
        out += end == 0 ? "\n" : end == 1 ? "\r" : "\r\n";
        ++line;
    }
    return out;
}

// The line (from 1) of the byte at `at`: LF, CR LF and a lone CR each end one line.
uint32_t LineOfByte(const std::string& text, size_t at) {
    uint32_t line = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

// Where the number written `number` stands as a whole token of the text; npos when it does not.
size_t FindNumberToken(const std::string& text, const std::string& number) {
    // Separators are space, parentheses and square brackets, so "0.01" is rejected inside "0.011"
    // because a '1' follows it.
    const auto separator = [](char c) { return c == ' ' || c == '(' || c == ')' || c == '[' || c == ']'; };
    for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
        // A match at byte 0 is never taken; the text form always starts with '<', so this loses
        // nothing.
        if (at > 0 && separator(text[at - 1]) &&
            (at + number.size() >= text.size() || separator(text[at + number.size()])))
            return at;
    }
    return std::string::npos;
}

}  // namespace

// Every number of every placement record that the value check refuses (here each made infinite in turn, in
// a file whose lines end in LF, a lone CR, CR LF or all three) fails the load with the line it stands on.
TEST(AirportPdFile, EveryRefusedNumberNamesItsLine) {
    tm_airport_pd filled;
    int counter = 0;
    // Fill gives every member and list a value, so every numeric field of every placement record
    // appears in the text.
    tap_test::Fill(tm_airport_pd::GetTypeDesc(), &filled, counter);
    // Every number a value of its own that passes the check (k / 1000 degrees), as the writer writes it.
    std::vector<std::string> numbers;
    // Each component gets its own value k/1000 (0.001, 0.002, and so on); these stay inside the
    // degree ranges and make each number findable on its own.
    TmWalkNumbers(TmObjectRef(filled), [&](const tmnumber_visit& v) {
        for (uint32_t i = 0; i < v.components; ++i) {
            const double value = static_cast<double>(numbers.size() + 1) / 1000;
            char written[32];
            if (v.single) {
                static_cast<float32*>(v.value)[i] = static_cast<float32>(value);
                // A float32 is printed as the widened float, as the writer writes it, so its
                // digits are searched for rather than those of k/1000.
                std::snprintf(written, sizeof written, "%.15g",
                              static_cast<double>(static_cast<float32>(value)));
            } else {
                static_cast<float64*>(v.value)[i] = value;
                std::snprintf(written, sizeof written, "%.15g", value);
            }
            numbers.emplace_back(written);
        }
        return true;
    });
    const std::string text = TextForm(TmObjectRef(filled));
    // Every line-end style is tried, including style 3, where the three ends are mixed within one
    // file.
    for (int style = 0; style < 4; ++style) {
        const std::string file = WithLineEnds(text, style);
        int tried = 0;
        for (const std::string& number : numbers) {
            const size_t at = FindNumberToken(file, number);
            // Numbers that do not stand as a whole token in the text are skipped.
            if (at == std::string::npos) continue;
            std::string damaged = file;
            // "1e999" overflows a double, so the member is read as infinite, a value the check
            // refuses.
            damaged.replace(at, number.size(), "1e999");
            tm_airport_pd airport;
            tmstring8 failure;
            log_capture log;
            const bool loaded = LoadAirportPdFromMemory(
                airport, std::span(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size()),
                tmstring16::InitFromCString("x.tap"), true, &failure);
            if (loaded) continue;  // not a number the check reads (an integer member)
            ++tried;
            // The replacement holds no line end, so the damaged text keeps the original line
            // numbering; the failure must begin with "line N: ".
            const std::string expected = "line " + std::to_string(LineOfByte(damaged, at)) + ": ";
            EXPECT_EQ(std::string(failure.View()).substr(0, expected.size()), expected)
                << "style " << style << ", value " << number << ": " << failure.View();
        }
        // More than 100 refused numbers are required in each style, so the test cannot pass by
        // skipping almost everything.
        EXPECT_GT(tried, 100) << style;
    }
}

}  // namespace tm_airport_pd_file_test
