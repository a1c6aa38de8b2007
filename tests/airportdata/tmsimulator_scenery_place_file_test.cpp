// Scenery place files: loading keeps the stored degrees and the defaults of what a file leaves out, the
// forms round-trip, and failures are reported on the place's channel.

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "airportdata/tmlonlat_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"

namespace tmsimulator_scenery_place_file_test {

namespace {

// Every fixture-based test reads this one file: LoadFixture, the exact-text comparisons and the
// misspelling test all take their expected values from it, so editing the fixture changes what
// those tests expect.
const std::string kFixture = std::string(TM_TEST_DATA_DIR) + "/airportdata/scenery_place_ekch.tsc.txt";

std::string ReadAll(const std::string& path) {
    // The file is opened in binary mode so its line endings stay as they are on disk, because the
    // comparisons against the writer's output are byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
std::string ReadAll(const tmfilename& path) {
    // This overload goes through the file name's 8-bit form so the same std::ifstream path handles
    // tmfilename values.
    return ReadAll(std::string(path.ToString8().View()));
}

// Strings are turned into std::string so that EXPECT_EQ compares them as text and prints readable
// values when a check fails.
std::string Narrow(const tmstring16& text) {
    return std::string(text.ToString8().View());
}
std::string Narrow(const tmstring8& text) {
    return std::string(text.View());
}

bool HasMessage(const log_capture& log, const std::string& text) {
    // Only a whole, exact line counts as a match, not a substring; callers use this where other
    // lines may also be logged.
    for (const std::string& message : log.Messages()) {
        if (message == text) return true;
    }
    return false;
}

tmsimulator_scenery_place LoadFixture() {
    tmsimulator_scenery_place place;
    // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void; if
    // the load fails, the place is still returned and the checks that follow report their own
    // mismatches.
    EXPECT_TRUE(LoadSceneryPlace(tmfilename::InitFromString8(kFixture), place));
    return place;
}

TEST(SceneryPlaceFile, LoadingKeepsTheStoredDegreesAndNames) {
    const tmsimulator_scenery_place place = LoadFixture();
    EXPECT_EQ(Narrow(place.sname), "Kastrup");
    // The count is in 16-bit units, and the next line shows that a two-byte UTF-8 letter in the
    // file becomes a single unit.
    EXPECT_EQ(place.lname.Length(), 27u);
    EXPECT_EQ(place.lname[1], u'\u00f8');  // UTF-8 in the file, one 16-bit unit in memory
    EXPECT_EQ(Narrow(place.icao), "EKCH");
    EXPECT_EQ(Narrow(place.coordinate_system), "flat");
    EXPECT_EQ(place.GetCoordinateSystem(), tmcoordinate_system::lonlat);
    // Exact equality: the loader leaves the value in the degrees the file holds, and the text
    // parses to the same double as this literal.
    EXPECT_EQ(place.position.x, 12.6560555555556);
    EXPECT_EQ(place.height, 5.2);
    ASSERT_EQ(place.objects.Count(), 2u);
    // The second object keeps a grid value in the millions without any scaling, so the loader does
    // not treat this object's position as an angle.
    EXPECT_EQ(place.objects[1].position.x, 2600000.5);
    // A stored 1 replaces the element default of -1 that the records test checks.
    EXPECT_EQ(place.objects[1].autoheight_override, 1);
    ASSERT_EQ(place.runways.Count(), 2u);
    const tmsimulator_runway& runway = place.runways[0];
    EXPECT_EQ(Narrow(runway.name1) + "/" + Narrow(runway.name2), "04L/22R");
    EXPECT_EQ(runway.threshold2.x, 12.6731);
    EXPECT_TRUE(runway.papi1_has_custom_position);
    EXPECT_EQ(runway.papi2_glide_slope, 3.2);
    EXPECT_EQ(Narrow(runway.reil2), "uni");
    ASSERT_EQ(place.start_positions.Count(), 2u);
    EXPECT_EQ(place.start_positions[0].heading, 90.0);  // degrees until ToRadians
    EXPECT_EQ(place.start_positions[1].heading, -90.0);
    ASSERT_EQ(place.parking_positions.Count(), 2u);
    EXPECT_EQ(place.parking_positions[1].GetSize(), 18.5);
    EXPECT_EQ(Narrow(place.parking_positions[0].GetTags()), "heavy jetway");
    EXPECT_EQ(Narrow(place.parking_positions[1].GetName()), "GA 3");
    ASSERT_EQ(place.objects_animated.Count(), 1u);
    EXPECT_EQ(place.objects_animated[0].rot_in_degree, 45.0);
    ASSERT_EQ(place.cultivation_files.Count(), 1u);
    EXPECT_EQ(Narrow(place.cultivation_files[0].filename), "ekch.toc");

    // The fixture is in the writer's own layout, so writing it again gives the same text.
    EXPECT_EQ(TextForm(TmObjectRef(const_cast<tmsimulator_scenery_place&>(place))), ReadAll(kFixture));
}

TEST(SceneryPlaceFile, EveryFormReadsBackToTheSameText) {
    const std::string expected = ReadAll(kFixture);
    // The scratch folder provides a separate path for each file that is written, so the three
    // forms do not overwrite one another.
    const scratch_folder folder;
    tmsimulator_scenery_place place = LoadFixture();

    // Text twin.
    const tmfilename text_path = folder.File("ekch.tsc.txt");
    // The third argument true selects the text form, which must match the fixture byte for byte.
    ASSERT_TRUE(SaveSceneryPlace(place, text_path, true));
    EXPECT_EQ(ReadAll(text_path), expected);

    // Plain binary, as another tool may write it.
    tmsimulator_scenery_place from_binary;
    // The in-memory loader takes the serialized bytes and a display name; the error tests show
    // this name is what failure lines cite in place of a path.
    ASSERT_TRUE(LoadSceneryPlaceFromMemory(BinaryForm(TmObjectRef(place)).Span(),
                                           tmstring16::InitFromCString("ekch.bin"), from_binary));
    EXPECT_EQ(TextForm(TmObjectRef(from_binary)), expected);

    // Compressed, as the export writes it: text -> compressed -> text.
    const tmfilename compressed_path = folder.File("ekch.tsc");
    // false selects the compressed form; the same LoadSceneryPlace call then reads it back without
    // being told which form the file has.
    ASSERT_TRUE(SaveSceneryPlace(place, compressed_path, false));
    tmsimulator_scenery_place from_compressed;
    ASSERT_TRUE(LoadSceneryPlace(compressed_path, from_compressed));
    const tmfilename twin_path = folder.File("ekch_again.tsc.txt");
    // Compressed bytes are not compared directly; the check goes through the text form, which has
    // a single fixed layout.
    ASSERT_TRUE(SaveSceneryPlace(from_compressed, twin_path, true));
    EXPECT_EQ(ReadAll(twin_path), expected);
}

TEST(SceneryPlaceFile, PlaceSavedInDegreesReadsBackToTheRadiansItWasBuiltWith) {
    tmsimulator_scenery_place built =
        tmsimulator_scenery_place::InitWithCoordinateSystem(tmcoordinate_system::flat);
    // The values are in radians: 0.2208873 rad is about 12.656 degrees and 0.9707194 rad about
    // 55.62 degrees, close to the fixture's place.
    built.position = {0.2208873, 0.9707194};
    tmsimulator_runway& runway = *built.runways.AddDefault();
    runway.threshold1 = {0.2204110, 0.9707571};
    runway.threshold2 = {0.2211803, 0.9707659};
    built.helipads.AddDefault()->position = {0.2206973, 0.9706943};
    built.parking_positions.AddDefault()->position = {0.2208053, 0.9708981};
    tmsimulator_scenery_object& object = *built.objects.AddDefault();
    // z = 4 is a height and is not an angle, so the conversions must leave it untouched (checked
    // exactly below).
    object.position = {0.2207100, 0.9708000, 4};
    // This copy keeps the radians to compare against after the trip to degrees, through a file,
    // and back.
    const tmsimulator_scenery_place in_radians = built;

    // Files hold degrees, so the place is converted before saving, and the loaded copy is
    // converted back with ToRadians before comparing.
    built.ToDegrees();
    const scratch_folder folder;
    for (const bool text : {true, false}) {
        const tmfilename path = folder.File(text ? "place.tsc.txt" : "place.tsc");
        ASSERT_TRUE(SaveSceneryPlace(built, path, text));
        tmsimulator_scenery_place loaded;
        ASSERT_TRUE(LoadSceneryPlace(path, loaded));
        loaded.ToRadians();
        // The text form keeps 15 significant digits of the degrees.
        const double tolerance = text ? 1e-14 : 4e-16;
        // The check is relative to b on each axis, so a zero expected coordinate would require
        // exact equality; every coordinate used here is nonzero.
        const auto near = [tolerance](const vector2_float64& a, const vector2_float64& b) {
            return std::fabs(a.x - b.x) <= tolerance * std::fabs(b.x) &&
                   std::fabs(a.y - b.y) <= tolerance * std::fabs(b.y);
        };
        EXPECT_TRUE(near(loaded.position, in_radians.position)) << text;
        EXPECT_TRUE(near(loaded.runways[0].threshold1, in_radians.runways[0].threshold1)) << text;
        EXPECT_TRUE(near(loaded.runways[0].threshold2, in_radians.runways[0].threshold2)) << text;
        EXPECT_TRUE(near(loaded.helipads[0].position, in_radians.helipads[0].position)) << text;
        EXPECT_TRUE(near(loaded.parking_positions[0].position, in_radians.parking_positions[0].position))
            << text;
        const vector3_float64& p = loaded.objects[0].position;
        EXPECT_TRUE(near({p.x, p.y}, {in_radians.objects[0].position.x, in_radians.objects[0].position.y}))
            << text;
        EXPECT_EQ(p.z, 4.0);
        // The runway direction is derived from both thresholds, so it is checked with an absolute
        // bound instead of the per-coordinate relative one.
        EXPECT_NEAR(loaded.runways[0].GetDirection1(), in_radians.runways[0].GetDirection1(), 1e-9) << text;
    }
}

// Inside a place: a text holding one list with one element whose body is the given member lines.
std::string PlaceWithElement(const std::string& list, const std::string& element, const std::string& body) {
    // The body lines are inserted exactly as given, without the surrounding indentation, so the
    // loads below rely on the reader accepting them that way; the element is always index 0 of the
    // named list.
    return "<[file][][]\n    <[tmsimulator_scenery_place][][]\n        <[list_" + element + "][" + list +
           "][]\n            <[" + element + "][element][0]\n" + body +
           "            >\n        >\n    >\n>\n";
}

TEST(SceneryPlaceFile, MembersAFileLeavesOutReadAsTheirDefaults) {
    const std::string runway = PlaceWithElement("runways", "tmsimulator_runway",
                                                "<[vector2_float64][endpoint1][1 2]>\n"
                                                "<[vector2_float64][endpoint2][3 4]>\n"
                                                "<[vector2_float64][threshold1][1.5 2.5]>\n"
                                                "<[vector2_float64][threshold2][2.5 3.5]>\n");
    tmsimulator_scenery_place place;
    // Only the thresholds and endpoints are written, so every other runway member must come from
    // the element default that the list appends.
    ASSERT_TRUE(LoadSceneryPlaceFromMemory(Bytes(runway), tmstring16::InitFromCString("runway"), place));
    ASSERT_EQ(place.runways.Count(), 1u);
    const tmsimulator_runway& r = place.runways[0];
    EXPECT_EQ(r.threshold2.y, 3.5);
    EXPECT_EQ(r.width, 45.72);
    EXPECT_EQ(Narrow(r.appltsys1) + Narrow(r.appltsys2) + Narrow(r.papi1) + Narrow(r.papi2),
              "stdstdrightright");
    EXPECT_EQ(r.papi1_glide_slope + r.papi2_glide_slope, 6.0);
    EXPECT_EQ(r.papi1_spacing + r.papi2_spacing, 12.0);
    EXPECT_EQ(Narrow(r.reil1) + Narrow(r.reil2), "nonenone");
    // The root was not named in the text either, so its members also keep their construction
    // defaults.
    EXPECT_EQ(Narrow(place.sname), "(none)");  // the root's own defaults too
    EXPECT_TRUE(place.autoheight);

    const std::string helipad =
        PlaceWithElement("helipads", "tmsimulator_helipad", "<[vector2_float64][position][8 47]>\n");
    // The same place object is reused for each load; the last check of this test confirms that an
    // earlier load's runway does not survive a later load.
    ASSERT_TRUE(LoadSceneryPlaceFromMemory(Bytes(helipad), tmstring16::InitFromCString("helipad"), place));
    ASSERT_EQ(place.helipads.Count(), 1u);
    EXPECT_EQ(Narrow(place.helipads[0].name) + "/" + Narrow(place.helipads[0].type_name), "none/none");
    EXPECT_EQ(place.helipads[0].radius, 10.0);

    const std::string parking =
        PlaceWithElement("parking_positions", "tmsimulator_parking_position", "<[string8][name][A1]>\n");
    ASSERT_TRUE(LoadSceneryPlaceFromMemory(Bytes(parking), tmstring16::InitFromCString("parking"), place));
    ASSERT_EQ(place.parking_positions.Count(), 1u);
    EXPECT_EQ(place.parking_positions[0].size, 40.0);

    const std::string cultivation = PlaceWithElement("cultivation_files", "tmsimulator_scenery_cultivation",
                                                     "<[string8][filename][a.toc]>\n");
    ASSERT_TRUE(LoadSceneryPlaceFromMemory(Bytes(cultivation), tmstring16::InitFromCString("c"), place));
    ASSERT_EQ(place.cultivation_files.Count(), 1u);
    EXPECT_TRUE(place.cultivation_files[0].auto_height);
    EXPECT_EQ(place.runways.Count(), 0u);  // each load starts from a default place
}

// A misspelt member name is skipped, and named once, with the file and its first line, however many
// records hold it: the runways' widths read as their default and the rest of the place as stored.
TEST(SceneryPlaceFile, MisspeltMemberIsNamedOnceWithItsFileAndFirstLine) {
    // Every occurrence is replaced with a misspelling of the same length, so the offsets found by
    // the search stay valid; the position after the replaced text no longer matches, so the loop
    // moves on.
    std::string text = ReadAll(kFixture);
    size_t first_line = 0;
    for (size_t at = text.find("][width]["); at != std::string::npos; at = text.find("][width][", at)) {
        // The line number is 1 plus the newlines before the first hit: a hit on the third line has
        // two newlines before it, which gives 3.
        if (first_line == 0) first_line = 1 + std::count(text.begin(), text.begin() + at, '\n');
        text.replace(at, 9, "][wdith][");
    }
    // If the fixture had no width member, first_line would stay 0 and the warning check would be
    // meaningless.
    ASSERT_GT(first_line, 0u);
    const scratch_folder folder;
    const tmfilename path = folder.File("misspelt.tsc.txt");
    {
        std::ofstream out(std::string(path.ToString8().View()), std::ios::binary);
        out << text;
    }
    log_capture log;
    tmsimulator_scenery_place place;
    // An unknown key is not a failure; the load still returns true.
    ASSERT_TRUE(LoadSceneryPlace(path, place));
    // There is exactly one line, although every runway record holds the misspelt key.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"WARNING:  " + std::string(path.ToString8().View()) + ":" +
                                       std::to_string(first_line) + ":  unknown key 'wdith' skipped"});
    tmsimulator_scenery_place expected = LoadFixture();
    ASSERT_EQ(place.runways.Count(), expected.runways.Count());
    // The skipped key leaves each width at the value of a default-constructed runway, so the
    // expected place gets the same widths before the text forms are compared.
    for (tmsimulator_runway& runway : expected.runways) runway.width = tmsimulator_runway().width;
    EXPECT_EQ(TextForm(TmObjectRef(place)), TextForm(TmObjectRef(expected)));
}

TEST(SceneryPlaceFile, UnreadableFilesFailWithTheLoadErrorLine) {
    const scratch_folder folder;
    const tmfilename empty = folder.File("empty.tsc");
    // Creates a zero-byte file for the "it is empty" case.
    std::ofstream(std::string(empty.ToString8().View())).close();
    const tmfilename short_file = folder.File("short.tsc");
    // The file holds only the 11 bytes of a text header, which is below what the loader accepts as
    // a property file.
    std::ofstream(std::string(short_file.ToString8().View())) << "<[file][][]";  // 11 bytes
    const tmfilename long_binary = folder.File("long.tsc");
    {
        tmsimulator_scenery_place place;
        std::string binary = ToString(BinaryForm(TmObjectRef(place)));
        // One extra byte makes the file one byte longer than the size recorded inside it, so the
        // expected reason quotes binary_size - 1 and binary_size.
        binary.push_back('\0');  // the root size no longer spans the file
        std::ofstream(std::string(long_binary.ToString8().View()), std::ios::binary) << binary;
    }
    const uint64_t binary_size = tmsysfile::GetFileSize(long_binary);
    struct Case {
        tmfilename path;
        std::string reason;  // the loader's line's words after the file's name
    };
    const Case kCases[] = {
        {folder.File("missing.tsc"), "No such file or directory"},
        {empty, "it is empty"},
        {short_file, "it is too short to be a property file (11 bytes)"},
        {long_binary, "its size field says " + std::to_string(binary_size - 1) + " bytes, the file has " +
                          std::to_string(binary_size)},
    };
    // Each case gets its own capture and a fresh place, so lines from an earlier case cannot
    // satisfy a later check.
    for (const Case& c : kCases) {
        const log_capture log;
        tmsimulator_scenery_place place;
        // The non-default name shows that a failed load still resets the place to its defaults.
        place.sname = tmstring16::InitFromCString("stale");
        tmstring8 failure;
        // The optional out-parameter receives only the reason, which is the logged line without
        // the "error loading" prefix and the file name.
        EXPECT_FALSE(LoadSceneryPlace(c.path, place, &failure));
        EXPECT_EQ(std::string(failure.View()), c.reason);
        const std::string expected =
            "ERROR:  (error loading '" + std::string(c.path.ToString8().View()) + "': " + c.reason + ")";
        EXPECT_TRUE(HasMessage(log, expected)) << log.Text();
        EXPECT_EQ(Narrow(place.sname), "(none)");  // reset although nothing was read
    }
    const log_capture log;
    tmsimulator_scenery_place place;
    // An empty span fails with the same reason as an empty file, under the display name that was
    // given.
    EXPECT_FALSE(LoadSceneryPlaceFromMemory({}, tmstring16::InitFromCString("bundle/ekch.tsc"), place));
    EXPECT_TRUE(HasMessage(log, "ERROR:  (error loading 'bundle/ekch.tsc': it is empty)")) << log.Text();
}

TEST(SceneryPlaceFile, ValuesOutOfRangeOrNotFiniteFailNamingTheFirstOffenderAndTheFile) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    using change = void (*)(tmsimulator_scenery_place&);
    struct Case {
        change damage;
        const char* line;  // null: accepted
    };
    // The fixture (coordinate system "flat") holds a lon/lat object, a Swiss grid object, an animated
    // object, runways, helipads, start and parking positions.
    const Case kCases[] = {
        {[](tmsimulator_scenery_place&) {}, nullptr},
        {[](tmsimulator_scenery_place& p) { p.position.y = kNaN; },
         "'position' = (12.6560555555556 nan): not a finite number"},
        {[](tmsimulator_scenery_place& p) { p.height = kInf; }, "'height' = inf: not a finite number"},
        {[](tmsimulator_scenery_place& p) { p.objects[0].position.x = 400; },
         "'objects[0].position' = (400 55.6295 0): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tmsimulator_scenery_place& p) { p.objects[1].position.x = 2.6e7; }, nullptr},  // Swiss grid
        {[](tmsimulator_scenery_place& p) { p.objects[1].position.z = kNaN; },
         "'objects[1].position' = (2600000.5 1200000.25 nan): not a finite number"},
        {[](tmsimulator_scenery_place& p) { p.objects_animated[0].time_scale = kInf; },
         "'objects_animated[0].time_scale' = inf: not a finite number"},
        {[](tmsimulator_scenery_place& p) {
             // Both coordinates are outside the allowed ranges; the message quotes the whole pair
             // as stored.
             p.runways[0].threshold2 = {999, -999};
         },
         "'runways[0].threshold2' = (999 -999): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tmsimulator_scenery_place& p) { p.runways[0].papi1_custom_position.x = kNaN; },
         "'runways[0].papi1_custom_position' = (nan 55.6219): not a finite number"},
        {[](tmsimulator_scenery_place& p) { p.helipads[0].position.x = -361; },
         "'helipads[0].position' = (-361 55.6192): a position outside [-360, 360] x [-180, 180] degrees"},
        {[](tmsimulator_scenery_place& p) { p.start_positions[0].heading = kNaN; },
         "'start_positions[0].heading' = nan: not a finite number"},
        {[](tmsimulator_scenery_place& p) { p.parking_positions[0].position.y = kNaN; },
         "'parking_positions[0].position' = (12.6512 nan): not a finite number"},
    };
    // The assertions that follow guard the indexing in the damage lambdas against a fixture that
    // has fewer entries.
    const tmsimulator_scenery_place fixture = LoadFixture();
    ASSERT_GE(fixture.objects.Count(), 2u);
    ASSERT_FALSE(fixture.runways.IsEmpty());
    ASSERT_FALSE(fixture.helipads.IsEmpty());
    ASSERT_FALSE(fixture.start_positions.IsEmpty());
    ASSERT_FALSE(fixture.parking_positions.IsEmpty());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line ? c.line : "accepted");
        // Each case damages its own copy, so only one offender is present at a time.
        tmsimulator_scenery_place place = fixture;
        c.damage(place);
        {
            const log_capture log;
            // The check returns true only when nothing is refused, and it writes exactly one
            // refusal line naming the member path and its value.
            EXPECT_EQ(CheckSceneryPlaceValues(place), c.line == nullptr);
            const std::vector<std::string> expected =
                c.line ? std::vector<std::string>{"ERROR:  (scenery place values refused: " +
                                                  std::string(c.line) + ")"}
                       : std::vector<std::string>{};
            EXPECT_EQ(log.Messages(), expected);
        }
        // A load of the same place in binary form fails with one line naming the file and the offender.
        const log_capture log;
        tmsimulator_scenery_place loaded;
        // Loading the damaged place's binary form runs the same value check; only the prefix
        // changes, to the loading error with the display name.
        EXPECT_EQ(LoadSceneryPlaceFromMemory(BinaryForm(TmObjectRef(place)).Span(),
                                             tmstring16::InitFromCString("bundle/ekch.tsc"), loaded),
                  c.line == nullptr);
        // For the accepted cases no log content is required, only the successful load.
        if (c.line) {
            const std::vector<std::string> expected = {
                "ERROR:  (error loading 'bundle/ekch.tsc': " + std::string(c.line) + ")"};
            EXPECT_EQ(log.Messages(), expected);
        }
    }
}

TEST(SceneryPlaceFile, AFileThatCannotBeWrittenFailsWithTheSaveErrorLine) {
    const scratch_folder folder;
    const tmfilename blocker = folder.File("file");
    std::ofstream(std::string(blocker.ToString8().View())) << "x";
    // The parent "folder" is a regular file, so the path cannot be created and the save has to
    // fail.
    const tmfilename path = folder.File("file/place.tsc.txt");  // a folder that is a file
    const log_capture log;
    const tmsimulator_scenery_place place;
    // A default place is enough, because the failure comes from the path and not from the content.
    EXPECT_FALSE(SaveSceneryPlace(place, path, true));
    EXPECT_TRUE(HasMessage(log, "ERROR:  (error saving '" + std::string(path.ToString8().View()) + "')"))
        << log.Text();
}

}  // namespace

}  // namespace tmsimulator_scenery_place_file_test
