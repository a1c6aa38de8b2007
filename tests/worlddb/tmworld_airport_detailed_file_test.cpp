// Detailed airport files: loading completes the record, saving writes its stored members, the overlay
// beside a file and the failure lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/tmgeodesy.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "tests/worlddb/world_test_util.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace {

// Sample text airport file shared by the tests; the tower test below deletes an exact tower line
// from its text, so that line must stay in the file as written there.
const tmfilename kEddf = tmfilename::InitFromString8(TM_TEST_DATA_DIR "/worlddb/eddf.wad");

// Writes the bytes unchanged in binary mode, so no newline translation occurs; the stream closes
// when it goes out of scope, before any later read.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Loads the sample with an empty overlay folder and checks stored members, defaults and the values
// computed during loading.
TEST(AirportDetailedFile, LoadingFillsDefaultsAndDerivedValues) {
    tmworld_airport_detailed record;
    ASSERT_TRUE(LoadAirportDetailed(kEddf, tmfilename(), record));
    EXPECT_EQ(record.icao.View(), "EDDF");
    EXPECT_EQ(record.name.View(), "Frankfurt Main");
    EXPECT_EQ(record.time_zone, 1);
    ASSERT_EQ(record.runway_pairs.Count(), 1u);
    const tmworld_airport_detailed_rwy& end0 = record.runway_pairs[0].runway_pair[0];
    const tmworld_airport_detailed_rwy& end1 = record.runway_pairs[0].runway_pair[1];
    // Members the file leaves out keep their defaults.
    EXPECT_TRUE(end0.approach && end0.takeoff && end1.approach);
    EXPECT_FALSE(end1.takeoff);
    ASSERT_EQ(record.parking_positions.Count(), 1u);
    EXPECT_EQ(record.parking_positions[0].size, 40.0);
    // Derived: ten units of x at this latitude are a little under 4 km; end 0 lies west of end 1.
    EXPECT_GT(end0.derived_length, 3500);
    EXPECT_LT(end0.derived_length, 4500);
    // Both ends of a pair share one length, measured between the two thresholds.
    EXPECT_EQ(end1.derived_length, end0.derived_length);
    EXPECT_NEAR(AngleDifference(end0.derived_heading, 0), 0, 1e-9);
    EXPECT_NEAR(AngleDifference(end1.derived_heading, kTmPi), 0, 1e-9);
    // End 0's threshold sits a twentieth of the runway length in from its endpoint, while end 1's
    // threshold lies on its endpoint and so reads exactly zero.
    EXPECT_NEAR(end0.threshold_distance, end0.derived_length / 20, 1e-3);
    EXPECT_EQ(end1.threshold_distance, 0.0);
    // The stored tower is plausible and stays.
    EXPECT_EQ(record.tower_position, (vector2_float64{34328.5, 43406.5}));
    // tower_ecef is computed from the stored web-mercator tower at height 0.
    EXPECT_EQ(record.tower_ecef, WebMercatorToEcef(record.tower_position, 0.0));
}

// Adds members the sample lacks (an aerotow and an area), saves in text form and checks that a
// reload restores them alongside the sample's own members.
TEST(AirportDetailedFile, SavedRecordReadsBackWithItsStoredMembers) {
    scratch_folder folder;
    tmworld_airport_detailed loaded;
    ASSERT_TRUE(LoadAirportDetailed(kEddf, tmfilename(), loaded));
    // The waypoints use .5 and .75 fractions, which doubles hold exactly, so the exact comparison
    // after the text round trip below is fair.
    loaded.glider_aerotows.Add(tmworld_airport_detailed_glider_aerotow::InitWith(
        tmstring16::InitFromCString("tow"), {34330, 43400}, 0.5, [] {
            tmlist<vector2_float64> points;
            points.Add({34331, 43401});
            points.Add({34332.5, 43402.75});
            return points;
        }()));
    // AddDefault appends a default area and returns a pointer to it, which is filled in place.
    tmworld_airport_detailed_area& area = *loaded.areas.AddDefault();
    area.Identifier = tmstring8::InitFromCString("apron 1");
    area.Points.Add({1.5f, 2.5f});
    area.Indices.Add(0);

    const tmfilename path = folder.File("eddf.wad.txt");
    // true asks for the text form; the next test shows that false writes the compressed form.
    ASSERT_TRUE(SaveAirportDetailed(loaded, path, true));
    // The saved text must hold the area list under its member name __Areas.
    EXPECT_NE(ToString([&] {
                  tmbytes bytes;
                  tmsysfile::ReadFile(path, bytes, 0, 0);
                  return bytes;
              }())
                  .find("<[list_tmworld_airport_detailed_area][__Areas][]"),
              std::string::npos);
    tmworld_airport_detailed again;
    ASSERT_TRUE(LoadAirportDetailed(path, tmfilename(), again));
    EXPECT_EQ(again.icao, loaded.icao);
    EXPECT_EQ(again.tower_position, loaded.tower_position);
    ASSERT_EQ(again.runway_pairs.Count(), 1u);
    EXPECT_EQ(again.runway_pairs[0].runway_pair[1].identifier.View(), "27");
    EXPECT_FALSE(again.runway_pairs[0].runway_pair[1].takeoff);
    // Loading completes the record again from the same thresholds, so the length matches the first
    // load.
    EXPECT_EQ(again.runway_pairs[0].runway_pair[0].derived_length,
              loaded.runway_pairs[0].runway_pair[0].derived_length);
    ASSERT_EQ(again.glider_aerotows.Count(), 1u);
    ASSERT_EQ(again.glider_aerotows[0].waypoints.Count(), 2u);
    EXPECT_EQ(again.glider_aerotows[0].waypoints[1], (vector2_float64{34332.5, 43402.75}));
    ASSERT_EQ(again.areas.Count(), 1u);
    EXPECT_EQ(again.areas[0].Identifier.View(), "apron 1");
    EXPECT_EQ(again.areas[0].Points[0], (vector2_float32{1.5f, 2.5f}));
}

// Saves one record both compressed and as text and checks that both reload to the same object.
TEST(AirportDetailedFile, CompressedFileReadsBackLikeItsTextTwin) {
    scratch_folder folder;
    tmworld_airport_detailed loaded;
    ASSERT_TRUE(LoadAirportDetailed(kEddf, tmfilename(), loaded));
    const tmfilename compressed = folder.File("eddf.wad");
    const tmfilename text = folder.File("eddf.wad.txt");
    ASSERT_TRUE(SaveAirportDetailed(loaded, compressed, false));
    ASSERT_TRUE(SaveAirportDetailed(loaded, text, true));
    tmbytes head;
    // ReadFile returns the number of bytes read; the first word of a compressed file is its format
    // identifier.
    ASSERT_EQ(tmsysfile::ReadFile(compressed, head, 0, 8), 8);
    EXPECT_EQ(WordAt(head, 0), kTmFileCompressedId);
    tmworld_airport_detailed from_compressed;
    tmworld_airport_detailed from_text;
    ASSERT_TRUE(LoadAirportDetailed(compressed, tmfilename(), from_compressed));
    ASSERT_TRUE(LoadAirportDetailed(text, tmfilename(), from_text));
    // Sizes are compared first so a mismatch shows up plainly before the full byte comparison.
    EXPECT_EQ(BinaryForm(TmObjectRef(from_compressed)).Size(), BinaryForm(TmObjectRef(from_text)).Size());
    EXPECT_EQ(ToString(BinaryForm(TmObjectRef(from_compressed))),
              ToString(BinaryForm(TmObjectRef(from_text))));
    EXPECT_EQ(from_compressed.helipads[0].radius, 15.0);
}

// Removes the tower from the sample so that completion must place one, then checks that saving and
// reloading keeps the placed tower.
TEST(AirportDetailedFile, LoadedRecordGainsTheTowerPlacedWhenItWasCompleted) {
    scratch_folder folder;
    std::ifstream in(std::string(kEddf.ToString8().View()), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tower = "<[vector2_float64][tower_position][34328.5 43406.5]>";
    // find returns npos if the sample no longer holds this exact text, and replace then throws.
    text.replace(text.find(tower), tower.size(), "");
    WriteFile(folder.path / "notower.wad", text);

    tmworld_airport_detailed record;
    ASSERT_TRUE(LoadAirportDetailed(folder.File("notower.wad"), tmfilename(), record));
    // The placed tower lies within 10 km (1e4 m) of the reference point.
    EXPECT_LT(Length(record.tower_ecef - record.GetReferencePointEcef()), 1e4);
    const tmfilename saved = folder.File("saved.wad");
    ASSERT_TRUE(SaveAirportDetailed(record, saved, true));
    tmworld_airport_detailed again;
    ASSERT_TRUE(LoadAirportDetailed(saved, tmfilename(), again));
    // The reloaded file now carries the placed tower as a stored member, so it comes back at the
    // same coordinates.
    EXPECT_NEAR(again.tower_position.x, record.tower_position.x, 1e-9);
    EXPECT_NEAR(again.tower_position.y, record.tower_position.y, 1e-9);
}

// The overlay is looked up as eddf.tmv in the folder given as the second argument, and its members
// are read over the completed record.
TEST(AirportDetailedFile, OverlayBesideTheFileIsReadOverTheCompletedRecord) {
    const std::string overlay_text =
        "<[file][][]\n    <[tmworld_airport_detailed][][]\n        <[stringt8c][name][Overlaid]>\n"
        "        <[vector2_float64][tower_position][1 1]>\n    >\n>\n";
    struct Case {
        const char* what;
        std::string overlay;  // bytes of the overlay file; "absent": none
        bool slash;           // the overlay folder is given with its trailing '/'
        const char* name;
    };
    // The folder works with or without its trailing slash; a two-byte file is not taken as an
    // overlay, and a missing file leaves the sample's name in place.
    const Case kCases[] = {
        {"overlay applied", overlay_text, true, "Overlaid"},
        {"folder without its slash", overlay_text, false, "Overlaid"},
        {"two bytes are no overlay", "<[", true, "Frankfurt Main"},
        {"no overlay file", "absent", true, "Frankfurt Main"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        if (c.overlay != "absent") WriteFile(folder.path / "eddf.tmv", c.overlay);
        std::string folder_text = folder.path.string();
        if (c.slash) folder_text += "/";
        tmworld_airport_detailed record;
        ASSERT_TRUE(LoadAirportDetailed(kEddf, tmfilename::InitFromString8(folder_text), record));
        EXPECT_EQ(record.name.View(), c.name);
        if (std::string(c.name) == "Overlaid") {
            // The overlay comes after completion: its tower is taken as it is, tower_ecef is not renewed.
            EXPECT_EQ(record.tower_position, (vector2_float64{1, 1}));
            // tower_ecef still comes from the file's own tower, not from the overlay's point (1,
            // 1).
            EXPECT_EQ(record.tower_ecef, WebMercatorToEcef({34328.5, 43406.5}, 0.0));
        }
    }
}

// Loading a missing file or one of unknown format must fail, log the path with a reason and leave
// completion undone; a failed save logs the path alone.
TEST(AirportDetailedFile, FailuresAreLoggedWithThePathAndLeaveTheRecordIncomplete) {
    scratch_folder folder;
    log_capture log;
    // Forty 0x7f bytes match none of the known formats; the message quotes only the first 16
    // bytes, escaped, followed by "...".
    WriteFile(folder.path / "broken.wad", std::string(40, '\x7f'));
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case kCases[] = {
        {"missing.wad", "No such file or directory"},
        {"broken.wad",
         "it is neither text, compressed nor binary property data (it starts with "
         "\"\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\\x7f\"...)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        tmworld_airport_detailed record;
        const tmfilename path = folder.File(c.name);
        EXPECT_FALSE(LoadAirportDetailed(path, tmfilename(), record));
        // A zero tower_ecef shows that completion never ran.
        EXPECT_EQ(record.tower_ecef, (vector3_float64{}));
        EXPECT_NE(log.Text().find("ERROR:  (error loading detailed airports file '" +
                                  std::string(path.ToString8().View()) + "': " + c.reason + ")"),
                  std::string::npos)
            << log.Text();
    }
    // The folders on this path do not exist, so the file cannot be created.
    const tmfilename unwritable = folder.File("no/such/folder/x.wad");
    EXPECT_FALSE(SaveAirportDetailed(tmworld_airport_detailed(), unwritable, true));
    EXPECT_NE(log.Text().find("ERROR:  (error saving detailed airports file '" +
                              std::string(unwritable.ToString8().View()) + "')"),
              std::string::npos);
}

}  // namespace
