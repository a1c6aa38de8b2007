// Whole runs of the program's main loop, the base list update and the KML overview.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "converter/tmairport_base_update.h"
#include "converter/tmairports_kml.h"
#include "converter_test_util.h"
#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_read_log.h"
#include "storage/tmsysfile_stat_cache.h"
#include "tests/foundation/log_capture.h"
#include "worlddb/tmworld_airport_base_build.h"
#include "worlddb/tmworld_airport_base_file.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace tarmacker_run_test {

namespace {

using namespace converter_test;

// The placemark names of an overview, in order.
std::vector<std::string> PlacemarkNames(const std::string& kml) {
    std::vector<std::string> names;
    for (size_t at = kml.find("<name>ap_"); at != std::string::npos; at = kml.find("<name>ap_", at + 1)) {
        names.push_back(kml.substr(at + 6, kml.find("</name>", at) - at - 6));
    }
    return names;
}

// A base list file holding entries with the given codes.
void SaveBaseList(const std::string& path, const std::vector<std::string>& icaos) {
    tmworld_airport_base_list list;
    for (const std::string& icao : icaos) list.airports.AddDefault()->icao.Assign(icao);
    ASSERT_TRUE(SaveAirportBaseList(list, Path(path), false));
}

std::vector<std::string> LoadBaseListCodes(const std::string& path) {
    tmworld_airport_base_list list;
    std::vector<std::string> codes;
    if (!LoadAirportBaseList(list, Path(path))) return {"<does not load>"};
    for (const tmworld_airport_base& entry : list.airports) codes.emplace_back(entry.icao.View());
    return codes;
}

std::string BaseListMembers(const std::string& input, const std::string& output) {
    return "        <[string8][world_airports_base_db_input][" + input + "]>\n" +
           "        <[string8][world_airports_base_db_output][" + output + "]>\n";
}

TEST(TarmackerRun, ForcedJobExportsNothing) {
    scratch_folder folder;
    log_capture log;
    WriteFile(folder / "in/a.tap", TapText("XA"));
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{folder / "in/", folder / "out/", ""}},
                                  "                <[bool][force_tap_ground_from_c4d][true]>\n")}));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_FALSE(Contains(log.Messages(), "processing '"));
    EXPECT_FALSE(fs::exists(folder / "out"));
}

// A pair whose placement file does not load (here an empty one) and a pair whose input folder is missing
// do not stop the run: the next pair is converted, the base list and the overview are written over what
// was converted, the summary names the broken file, and the run ends with -104.
TEST(TarmackerRun, FailingPairsNeverStopTheRun) {
    scratch_folder folder;
    log_capture log;
    WriteFile(folder / "in1/broken.tap", "");
    WriteFile(folder / "in3/a.tap", TapText("XA"));
    SaveBaseList(folder / "list.bin", {"ABCD"});
    ASSERT_TRUE(SaveDetailedAirport(folder / "cdnorigin/ios/airports_db/efgh.wad", "EFGH", 8.5, 47.4));
    WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in1/", folder / "out1/", ""},
                                                          {folder / "in2/", folder / "out2/", ""},
                                                          {folder / "in3/", folder / "out3/", ""}})},
                                                BaseListMembers(folder / "list.bin", folder / "list.bin")));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_TRUE(Contains(messages, "ERROR:  error converting"));
    EXPECT_TRUE(Contains(messages, "  ERROR airport 'broken':"));
    EXPECT_TRUE(Contains(
        messages, "    ERROR = 'error loading tap '" + (folder / "in1/broken.tap") + "': it is empty'"));
    EXPECT_TRUE(
        Contains(messages, "ERROR:  (input folder '" + (folder / "in2/") +
                               "' of folder pair 2 of job 1 does not exist: nothing of it is converted; "
                               "the nearest placement files lie beside it, in '" +
                               (folder / "in1/") + "' ('broken.tap'): write <[string8][input_folder][" +
                               (folder / "in1/") + "]>)"));
    EXPECT_FALSE(fs::exists(folder / "out1/broken")) << "no folder for an airport that did not load";
    EXPECT_FALSE(fs::exists(folder / "out2")) << "no output folder for a missing input folder";
    EXPECT_TRUE(fs::exists(folder / "out3/a/a.tsc"));
    EXPECT_EQ(LoadBaseListCodes(folder / "list.bin"), (std::vector<std::string>{"ABCD", "EFGH"}));
    EXPECT_TRUE(fs::exists(folder / "list.bin.txt"));
    EXPECT_EQ(PlacemarkNames(ReadFile(folder / kTarmackerKmlFile)), std::vector<std::string>{"ap_EFGH"});
}

// The program on a placement file whose runway list is misspelt (one flipped byte): the airport loads
// without runways and is converted, but the reader's warning makes it an airport converted with problems:
// its PROBLEMS block shows the warning line naming the file, its line and the unknown name, and the
// summary's last line counts it. The same file spelt right converts without problems.
TEST(TarmackerProgram, WarningOfAMisspeltListMakesTheAirportConvertedWithProblems) {
    const std::string fixture = ReadFile(std::string(TM_TEST_DATA_DIR) + "/converter/xrwf/xrwf.tap");
    ASSERT_NE(fixture.find("[runwaf_pairs]"), std::string::npos);
    std::string spelt_right = fixture;
    spelt_right.replace(spelt_right.find("[runwaf_pairs]"), 14, "[runway_pairs]");
    struct Case {
        const char* what;
        std::string tap;
        bool with_problems;
        std::string outcome;  // the summary's last line between the airport count and the failed ones
    };
    const std::string problem_rule = "= PROBLEMS " + std::string(81, '=');
    const Case kCases[] = {
        {"misspelt", fixture, true, "0 converted, 1 converted with problems"},
        {"spelt right", spelt_right, false, "1 converted, 0 converted with problems"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        const std::string tap = folder / "in/xrwf/xrwf.tap";
        WriteFile(tap, c.tap);
        WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in/", folder / "out/", ""}})}));
        const program_run run = RunProgram({folder / "config.txt"});
        ASSERT_NE(run.status, -1) << "the program exited";
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(fs::exists(folder / "out/xrwf/xrwf.tsc"));

        const std::vector<std::string> messages = LogMessages(ReadFile(folder / "tm.log"));
        const auto outcome = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
            return m.rfind("  1 airport:  ", 0) == 0;
        });
        ASSERT_NE(outcome, messages.end());
        EXPECT_EQ(*outcome, "  1 airport:  " + c.outcome + ", 0 failed");
        const auto first = std::find(messages.begin(), messages.end(), problem_rule);
        if (!c.with_problems) {
            EXPECT_EQ(first, messages.end());
            continue;
        }
        ASSERT_GE(messages.end() - first, 8);
        const std::vector<std::string> block(first, first + 8);
        const std::vector<std::string> expected = {
            problem_rule,
            problem_rule,
            problem_rule,
            "  PROBLEMS airport 'xrwf':  input_folder='" + (folder / "in/xrwf/") + "'  lines=2",
            "    LINE = 'WARNING:  " + tap + ":6:  unknown key 'runwaf_pairs' skipped'",
            // Without its runways the airport gives no geometry: its empty scene is a problem too.
            "    LINE = 'WARNING:  airport 'xrwf':  the conversion gives no ground, object or decal geometry "
            "and "
            "no custom model adds any: its scene is empty (it has no runway or helipad: its tarmacs, "
            "boundaries "
            "and painted lines are made into geometry only beside one)'",
            problem_rule,
            problem_rule,
        };
        EXPECT_EQ(block, expected);
    }
}

// Started with standard streams closed, the program opens "/dev/null" on them before it opens any file, so
// no file takes their numbers: tm.log holds each line once, exactly as a run with every stream open writes
// it (information, warning and error lines alike), and the run succeeds with its outputs.
TEST(TarmackerProgram, ClosedStandardStreamsLeaveTheLogAsAnOpenRunWritesIt) {
    struct Case {
        const char* what;
        const char* redirections;
    };
    const Case kCases[] = {
        {"standard output closed", ">&- 2> stderr.txt"},
        {"standard error closed", "2>&- > stdout.txt"},
        {"standard input and error closed", "<&- 2>&- > stdout.txt"},
        {"all three closed", "<&- >&- 2>&-"},
    };
    // A run that logs on both streams: a warning of the checks (a database folder without a bundle folder)
    // and the base list step's error line for the airport it adds.
    const auto run = [](const scratch_folder& folder, const std::string& redirections) {
        WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
        ASSERT_TRUE(SaveDetailedAirport(folder / "cdnorigin/ios/airports_db/efgh.wad", "EFGH", 8.5, 47.4));
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{"in/", "out/", ""}},
                                      "                <[string8][folder_output_airports_db][db/]>\n")},
                             BaseListMembers("list.bin", "list.bin")));
        const int status =
            std::system(("'" + std::string(TM_TARMACKER_PATH) + "' config.txt " + redirections).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(fs::exists(folder / "out/a/a.tsc"));
        EXPECT_EQ(LoadBaseListCodes(folder / "list.bin"), std::vector<std::string>{"EFGH"});
    };
    std::vector<std::string> open_run;
    {
        scratch_folder folder;
        run(folder, "> stdout.txt 2> stderr.txt");
        open_run = LogMessages(ReadFile(folder / "tm.log"));
        ASSERT_TRUE(Contains(open_run, "WARNING:  folder_output_airports_db 'db/'"));
        ASSERT_TRUE(Contains(open_run, "ERROR:  (airport not in database:  icao='EFGH'"));
        ASSERT_TRUE(Contains(open_run, "run:  1 airport converted"));
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        run(folder, c.redirections);
        EXPECT_EQ(LogMessages(ReadFile(folder / "tm.log")), open_run);
    }
}

// Every code of the database folder is listed already: nothing is added, the list is saved again in
// both forms, and the overview still names every file.
TEST(BaseListUpdate, CompleteListIsSavedInBothFormsAndTheOverviewNamesEveryFile) {
    scratch_folder folder;
    log_capture log;
    SaveBaseList(folder / "in.bin", {"ABCD", "EFGH"});
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/abcd.wad", "ABCD", 8.5, 47.4));
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/sub/efgh.wad", "EFGH", 9.5, 48.4));
    EXPECT_TRUE(UpdateAirportBaseList(Path(folder / "in.bin"), Path(folder / "out.bin"), Path(folder / "db/"),
                                      Path(folder / "overview.kml"))
                    .Succeeded());
    EXPECT_EQ(LoadBaseListCodes(folder / "out.bin"), (std::vector<std::string>{"ABCD", "EFGH"}));
    EXPECT_EQ(LoadBaseListCodes(folder / "out.bin.txt"), (std::vector<std::string>{"ABCD", "EFGH"}));
    EXPECT_EQ(ReadFile(folder / "out.bin.txt").rfind("<[file][][]", 0), 0u) << "the twin is text";
    EXPECT_EQ(PlacemarkNames(ReadFile(folder / "overview.kml")),
              (std::vector<std::string>{"ap_ABCD", "ap_EFGH"}));
    EXPECT_FALSE(Contains(log.Messages(), "airport not in database"));
}

// An airport counts as listed by the code its file holds, ASCII case ignored: a lower-case entry counts,
// and so does a file named otherwise. A missing list starts empty; files that do not load or have no
// position are left out everywhere.
TEST(BaseListUpdate, MissingAirportsAreAddedInListOrder) {
    scratch_folder folder;
    log_capture log;
    SaveBaseList(folder / "in.bin", {"abcd"});
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/sample.wad", "ABCD", 8.5, 47.4));
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/b/zzzz.wad", "ZZZZ", 9.5, 48.4));
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/a/yyyy.wad", "YYYY", 10.5, 49.4));
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/a/nowhere.wad", "NOWH",
                                    std::numeric_limits<double>::quiet_NaN(), 0));
    WriteFile(folder / "db/garbage.wad", "not a detailed airport");
    EXPECT_TRUE(UpdateAirportBaseList(Path(folder / "in.bin"), Path(folder / "out.bin"), Path(folder / "db/"),
                                      Path(folder / "overview.kml"))
                    .Succeeded());
    // Each level's files first (sorted), then its folders.
    EXPECT_EQ(LoadBaseListCodes(folder / "out.bin"), (std::vector<std::string>{"abcd", "YYYY", "ZZZZ"}));
    EXPECT_EQ(PlacemarkNames(ReadFile(folder / "overview.kml")),
              (std::vector<std::string>{"ap_ABCD", "ap_YYYY", "ap_ZZZZ"}));
    const std::vector<std::string> messages = log.Messages();
    EXPECT_TRUE(Contains(messages, "ERROR:  (airport not in database:  icao='YYYY'  tbf='" +
                                       (folder / "db/a/yyyy.wad") + "' -> loading wad file)"));
    for (const char* name : {"db/garbage.wad", "db/a/nowhere.wad"}) {
        EXPECT_TRUE(Contains(messages, "(detailed airport file '" + (folder / name) +
                                           "' does not load or has no position: left out)"))
            << name;
    }

    // Missing input: an empty list to start from.
    EXPECT_TRUE(UpdateAirportBaseList(Path(folder / "none.bin"), Path(folder / "fresh.bin"),
                                      Path(folder / "db/"), Path(folder / "overview.kml"))
                    .Succeeded());
    EXPECT_EQ(LoadBaseListCodes(folder / "fresh.bin"), (std::vector<std::string>{"ABCD", "YYYY", "ZZZZ"}));
}

// The error and warning lines of the log, in order.
std::vector<std::string> ProblemLines(const std::vector<std::string>& messages) {
    std::vector<std::string> lines;
    for (const std::string& m : messages) {
        if (m.rfind("ERROR:", 0) == 0 || m.rfind("WARNING:", 0) == 0) lines.push_back(m);
    }
    return lines;
}

// A step with the memory of an earlier one takes each unchanged file's facts from it and tells every line
// a step from scratch tells, in its place: a file's loading and completion lines (the latter not of a told
// airport), the lines of an entry the list gains (not of one it has), a converted airport that disagrees
// with its entry, a duplicate code, a file that does not load; and it writes the same list and overview.
TEST(BaseListUpdate, KnownFilesGiveTheLinesAndFilesOfAStepFromScratch) {
    struct Case {
        const char* what;
        std::vector<std::string> listed;  // the list's entries before the step
        std::vector<std::string> converted, told;
    };
    const Case cases[] = {
        {"nothing listed", {}, {}, {}},
        {"an airport told, another converted and listed", {"XAAA", "XNOR"}, {"a"}, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        SaveBaseList(folder / "in.bin", c.listed);
        ASSERT_TRUE(SaveDetailedAirport(folder / "db/a.wad", "XAAA", 8.5, 47.4));
        ASSERT_TRUE(SaveDetailedAirport(folder / "db/sub/twin.wad", "xaaa", 8.6, 47.5));
        WriteFile(folder / "db/garbage.wad", "not a detailed airport");
        {
            // A runway whose thresholds coincide (its completion warns) and an airport without runways (no
            // entry, with an error line where the list would gain it).
            tmworld_airport_detailed record;
            record.icao.Assign("XBBB");
            record.name.Assign("Coinciding");
            record.position = {33500, 22000};
            tmworld_airport_detailed_rwy_pair& pair = *record.runway_pairs.AddDefault();
            pair.runway_pair[0].threshold = pair.runway_pair[1].threshold = record.position;
            ASSERT_TRUE(SaveAirportDetailed(record, Path(folder / "db/b.wad"), false));
            record.icao.Assign("XNOR");
            record.name.Assign("No runway");
            record.runway_pairs.Clear();
            ASSERT_TRUE(SaveAirportDetailed(record, Path(folder / "db/norunway.wad"), false));
        }
        tmlist<tmstring8> converted;
        for (const std::string& name : c.converted) converted.Add(tmstring8::FromView(name));
        tmlist<tmstring8> told;
        for (const std::string& name : c.told) told.Add(tmstring8::FromView(name));
        const std::vector<std::string> outputs = {"out.bin", "out.bin.txt", "overview.kml"};
        // A step (with memory or without), from an empty output folder: its problem lines and files.
        const auto step = [&](bool with_memory) {
            for (const std::string& output : outputs) fs::remove(folder / output);
            fs::remove(folder / "record");
            tmsysfile_stat_cache cache;
            tmsysfile_read_check check(&cache);
            const tmairport_base_update_memory memory{Path(folder / "record"),
                                                      tmstring8::InitFromCString("objects:1 test"), &check,
                                                      Path(folder / "files")};
            log_capture log;
            EXPECT_TRUE(UpdateAirportBaseList(Path(folder / "in.bin"), Path(folder / "out.bin"),
                                              Path(folder / "db/"), Path(folder / "overview.kml"), &converted,
                                              &told, with_memory ? &memory : nullptr)
                            .Succeeded());
            std::vector<std::string> result = ProblemLines(log.Messages());
            for (const std::string& output : outputs) result.push_back(ReadFile(folder / output));
            const std::vector<std::string> messages = log.Messages();
            const auto loaded = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
                return m.rfind("(base list step: ", 0) == 0;
            });
            result.push_back(loaded == messages.end() ? "" : loaded->substr(0, loaded->find(" detailed")));
            return result;
        };
        std::vector<std::string> scratch = step(false);
        ASSERT_GT(scratch.size(), 5u);
        EXPECT_EQ(step(true), scratch) << "a first step with memory takes nothing from it";
        scratch.back() = "(base list step: 0 of 5";
        EXPECT_EQ(step(true), scratch) << "every file's facts come from the memory";
        const std::string all = [&] {
            std::string text;
            for (size_t i = 0; i + 4 < scratch.size(); ++i) text += scratch[i] + "\n";
            return text;
        }();
        EXPECT_EQ(all.find("has coincident thresholds") != std::string::npos, c.told.empty()) << all;
        EXPECT_EQ(all.find("no valid runway or helipad") != std::string::npos, c.listed.empty()) << all;
        EXPECT_EQ(all.find("disagrees with its base list entry") != std::string::npos, !c.converted.empty())
            << all;
        EXPECT_NE(all.find("both hold airport 'XAAA'"), std::string::npos) << all;
        EXPECT_NE(all.find("garbage.wad' does not load or has no position"), std::string::npos) << all;
    }
}

TEST(BaseListUpdate, LongitudeBeyond180IsWrittenWest) {
    scratch_folder folder;
    log_capture log;
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/east.wad", "EAST", 190, -17.5));
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/west.wad", "WEST", -10, 17.5));
    EXPECT_TRUE(UpdateAirportBaseList(Path(folder / "none.bin"), Path(folder / "out.bin"),
                                      Path(folder / "db/"), Path(folder / "overview.kml"))
                    .Succeeded());
    const std::string kml = ReadFile(folder / "overview.kml");
    const auto coordinates = [&](const std::string& name) {
        const size_t at = kml.find("<coordinates>", kml.find("ap_" + name)) + 13;
        double longitude = 0, latitude = 0, height = 1;
        EXPECT_EQ(std::sscanf(kml.c_str() + at, "%lf,%lf,%lf", &longitude, &latitude, &height), 3);
        EXPECT_EQ(height, 0);
        return std::pair(longitude, latitude);
    };
    EXPECT_NEAR(coordinates("EAST").first, -170, 1e-9);
    EXPECT_NEAR(coordinates("EAST").second, -17.5, 1e-6);
    EXPECT_NEAR(coordinates("WEST").first, -10, 1e-9);
}

// A list that exists but does not load is kept byte for byte: nothing is saved, the overview is still
// written, and the run ends with -104.
TEST(BaseListUpdate, CorruptListIsKeptByteForByte) {
    scratch_folder folder;
    log_capture log;
    std::string corrupt(200, '\0');
    for (size_t i = 0; i < corrupt.size(); ++i) corrupt[i] = static_cast<char>(i * 37 + 11);
    WriteFile(folder / "list.bin", corrupt);
    ASSERT_TRUE(SaveDetailedAirport(folder / "cdnorigin/ios/airports_db/efgh.wad", "EFGH", 8.5, 47.4));
    WriteFile(folder / "config.txt",
              ConfigText({}, BaseListMembers(folder / "list.bin", folder / "list.bin")));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
    EXPECT_EQ(ReadFile(folder / "list.bin"), corrupt);
    EXPECT_FALSE(fs::exists(folder / "list.bin.txt"));
    EXPECT_EQ(PlacemarkNames(ReadFile(folder / kTarmackerKmlFile)), std::vector<std::string>{"ap_EFGH"});
    EXPECT_TRUE(Contains(log.Messages(), "(airport base list '" + (folder / "list.bin") +
                                             "' does not load: it is left as it is)"));
}

// Whatever part of the base list step fails, the run ends with -104 and its last line names the part; a
// step that did everything says so too. The list, its text twin and the overview are written together or
// not at all: one that cannot be written (the disk is full) leaves the others as they were. The run's
// airport is converted all the same.
TEST(BaseListUpdate, LastLineNamesThePartOfTheStepThatFailed) {
    struct Case {
        const char* what;
        bool corrupt_list;  // the list read does not load
        const char* full;   // the file whose write finds the disk full; null: none
        const char* step;   // the last line's words for the step
        int expected;
    };
    const Case kCases[] = {
        {"all done", false, nullptr, "base list updated, KML written (1 airport)", 0},
        {"a list that does not load", true, nullptr, "base list not read, KML written (1 airport)", -104},
        {"a list that cannot be written", false, "list.bin.txt", "base list not written, KML not written",
         -104},
        {"an overview that cannot be written", false, kTarmackerKmlFile,
         "base list not written, KML not written", -104},
        {"neither", true, kTarmackerKmlFile, "base list not read, KML not written", -104},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
        ASSERT_TRUE(SaveDetailedAirport(folder / "cdnorigin/ios/airports_db/efgh.wad", "EFGH", 8.5, 47.4));
        if (c.corrupt_list) WriteFile(folder / "list.bin", "no list");
        WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in/", folder / "out/", ""}})},
                                                    BaseListMembers("list.bin", "list.bin")));
        log_capture log;
        if (c.full) {
            const std::string full = c.full;
            tmsysfile::SetWriteFault(
                [full](const tmfilename& target) { return target.GetFileName().ToUtf8().View() == full; },
                ENOSPC);
        }
        const int code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
        tmsysfile::SetWriteFault(nullptr);
        EXPECT_EQ(code, c.expected);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(),
                  "run:  1 airport converted, 0 converted with problems, 0 failed, 0 folders "
                  "failed, " +
                      std::string(c.step) + ":  exit code " + std::to_string(c.expected));
        EXPECT_TRUE(fs::exists(folder / "out/a/a.tsc"));
    }
}

// The base list and the overview are made from "cdnorigin/ios/airports_db/" below the working folder. A job
// whose database copies go elsewhere is warned about, and the run's last line says what the step read: no
// airport, where a run over the right folder places its airport.
TEST(BaseListUpdate, LastLineSaysHowManyAirportsTheOverviewPlaces) {
    struct Case {
        const char* database_folder;
        const char* warning;  // a part of it; empty: none
        const char* step;
    };
    const Case kCases[] = {
        {"db/",
         "folder_output_airports_db 'db/' of job 1 in config 'config.txt' is not "
         "'cdnorigin/ios/airports_db/'",
         "KML written (0 airports)"},
        {"cdnorigin/ios/airports_db/", "", "KML written (1 airport)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.database_folder);
        scratch_folder folder;
        WriteFile(folder / "in/xa.tap", TapText("XA", HelipadAndApronMembers()));
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{"in/", "out/", ""}},
                                      "<[string8][folder_output_file_bundles][bundles/]>\n"
                                      "<[string8][folder_output_airports_db][" +
                                          std::string(c.database_folder) + "]>\n")},
                             BaseListMembers("list.bin", "list.bin")));
        const program_run run = RunProgram({"config.txt"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(folder / (std::string(c.database_folder) + "xa.wad")));
        const std::vector<std::string> errors = LogMessages(run.err);
        if (*c.warning) {
            EXPECT_TRUE(Contains(errors, std::string("WARNING:  ") + c.warning)) << run.err;
        } else {
            EXPECT_FALSE(Contains(errors, "WARNING")) << run.err;
        }
        const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(),
                  "run:  1 airport converted, 0 converted with problems, 0 failed, 0 folders failed, "
                  "base list updated, " +
                      std::string(c.step) + ":  exit code 0");
    }
}

// Run after run, the last line says what the base list step changed: a list and an overview whose bytes stay
// are "unchanged" (and keep their inode). An airport converted again that the list already holds keeps its
// first entry, as the step prescribes; where the airport now gives other runways, elevation or position,
// one warning names it, its file and the fields, so that the list and the overview never disagree in
// silence.
TEST(BaseListUpdate, LastLineSaysWhatStayedAndAKeptEntryThatDisagreesIsNamed) {
    struct Case {
        const char* what;
        std::string members;  // of the placement file
        const char* step;     // the last line's words for the step
        const char* warning;  // empty: none
    };
    const std::string elevation = "        <[float64][elevation][500]>\n";
    std::string moved = HelipadAndApronMembers();
    moved.replace(moved.find("8.2 46.9"), 8, "8.2 46.8");
    const Case kCases[] = {
        {"the first run", HelipadAndApronMembers(), "base list updated, KML written (1 airport)", ""},
        {"nothing changed", HelipadAndApronMembers(), "base list unchanged, KML unchanged (1 airport)", ""},
        {"another elevation", elevation + HelipadAndApronMembers(),
         "base list unchanged, KML unchanged (1 airport)", "in elevation: kept as listed)"},
        {"its helipad moved", moved, "base list unchanged, KML written (1 airport)",
         "in runways: kept as listed)"},
        {"its entry placed elsewhere", moved, "base list unchanged, KML unchanged (1 airport)",
         "in position: kept as listed)"},
    };
    scratch_folder folder;
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{"in/", "out/", ""}},
                                  "<[string8][folder_output_file_bundles][bundles/]>\n"
                                  "<[string8][folder_output_airports_db][" +
                                      std::string(kTarmackerAirportsDbFolder) + "]>\n")},
                         BaseListMembers("list.bin", "list.bin")));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder / "in/xa.tap", TapText("XA", c.members));
        const bool placed_elsewhere = std::string(c.what) == "its entry placed elsewhere";
        if (placed_elsewhere) {
            // The entry the airport gives, with a position (its uid) some web-mercator units away.
            tmworld_airport_detailed record;
            ASSERT_TRUE(LoadAirportDetailedStored(Path(folder / "cdnorigin/ios/airports_db/xa.wad"), record));
            tmworld_airport_base_list list;
            ASSERT_TRUE(MakeBaseListEntry(record, Path("xa.wad"), *list.airports.AddDefault()));
            const uint64_t x = static_cast<uint64_t>((record.position.x + 3) * 256);
            const uint64_t y = static_cast<uint64_t>(record.position.y * 256);
            list.airports[0].uid = x << 40 | y << 16;
            ASSERT_TRUE(SaveAirportBaseList(list, Path(folder / "list.bin"), false));
            ASSERT_TRUE(SaveAirportBaseList(list, Path(folder / "list.bin.txt"), true));
        }
        struct stat list_before {};
        stat((folder / "list.bin").c_str(), &list_before);
        const program_run run =
            placed_elsewhere ? RunProgram({"--convert-all", "config.txt"}) : RunProgram({"config.txt"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), std::string("run:  1 airport converted") +
                                  (std::string(c.what) == "nothing changed" ? " (1 up to date)" : "") +
                                  ", 0 converted with problems, 0 failed, 0 folders failed, " + c.step +
                                  ":  exit code 0");
        const std::string warning =
            "WARNING:  (airport 'XA' of 'cdnorigin/ios/airports_db/xa.wad' disagrees "
            "with its base list entry " +
            std::string(c.warning);
        EXPECT_EQ(std::count_if(
                      log.begin(), log.end(),
                      [&](const std::string& m) { return m.find("disagrees with") != std::string::npos; }),
                  *c.warning ? 1 : 0);
        if (*c.warning) {
            EXPECT_TRUE(Contains(log, warning)) << warning;
        }
        struct stat list_after {};
        ASSERT_EQ(stat((folder / "list.bin").c_str(), &list_after), 0);
        if (std::string(c.step).starts_with("base list unchanged")) {
            EXPECT_EQ(list_after.st_ino, list_before.st_ino);
        }
    }
}

// A folder of the database folder that the program may not read (permissions, a network share) is named in
// an error line with the system's reason: its airports are in neither the list nor the overview, which are
// written with the rest, and the last line counts the folder, so that it explains the run's -104. Run as
// an unprivileged user, whom the permissions stop.
TEST(BaseListUpdate, DatabaseFolderThatCannotBeReadIsNamedAndFailsTheStep) {
    struct Case {
        const char* what;
        std::string locked;                   // below the working folder
        std::vector<std::string> listed;      // the list's codes afterwards
        std::vector<std::string> placemarks;  // the overview's
    };
    const std::string database = kTarmackerAirportsDbFolder;
    const Case kCases[] = {
        {"a subfolder", database + "locked/", {"EFGH"}, {"ap_EFGH"}},
        {"the database folder", database, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
        ASSERT_TRUE(SaveDetailedAirport(folder / (database + "efgh.wad"), "EFGH", 8.5, 47.4));
        ASSERT_TRUE(SaveDetailedAirport(folder / (database + "locked/abcd.wad"), "ABCD", 9.5, 48.4));
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{"in/", "out/", ""}})}, BaseListMembers("list.bin", "list.bin")));
        std::string prefix;
        std::string why;
        if (!UnprivilegedPrefix(folder.path, prefix, why)) GTEST_SKIP() << why;
        ASSERT_EQ(::chmod((folder / c.locked).c_str(), 0), 0);
        const program_run run = RunProgram({"config.txt"}, prefix);
        ::chmod((folder / c.locked).c_str(), 0755);
        EXPECT_EQ(run.status, 152);
        const std::string line = "ERROR:  (folder '" + c.locked +
                                 "' cannot be read: Permission denied: its detailed airport files are left "
                                 "out of the base list and the overview)";
        const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << ReadFile(folder / "tm.log");
        EXPECT_NE(run.err.find(line), std::string::npos) << "errors go to standard error";
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(),
                  "run:  1 airport converted, 0 converted with problems, 0 failed, 0 folders failed, "
                  "1 database folder not read, base list updated, KML written (" +
                      std::to_string(c.placemarks.size()) +
                      (c.placemarks.size() == 1 ? " airport" : " airports") + "):  exit code -104");
        EXPECT_EQ(LoadBaseListCodes(folder / "list.bin"), c.listed);
        EXPECT_EQ(PlacemarkNames(ReadFile(folder / kTarmackerKmlFile)), c.placemarks);
    }
}

// A name of the database folder that holds '\', which separates folders here, is left out of the list and
// the overview: a file with a warning naming it, a folder with an error line, counted as a folder not read,
// which fails the step. The list and the overview are written with the rest.
TEST(BaseListUpdate, NamesHoldingABackslashAreLeftOutAndNamed) {
    scratch_folder folder;
    log_capture log;
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/abcd.wad", "ABCD", 8.5, 47.4));
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/file.wad", "XYXY", 9.5, 48.4));
    ASSERT_TRUE(SaveDetailedAirport(folder / "db/sub/efgh.wad", "EFGH", 10.5, 49.4));
    fs::rename(folder / "db/file.wad", folder / "db/x\\y.wad");
    fs::rename(folder / "db/sub", folder / "db/p\\q");
    const tmairport_base_update_outcome outcome =
        UpdateAirportBaseList(Path(folder / "none.bin"), Path(folder / "out.bin"), Path(folder / "db/"),
                              Path(folder / "overview.kml"));
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(outcome.folders_not_read, 1u);
    EXPECT_TRUE(outcome.list_read && outcome.list_written && outcome.kml_written);
    EXPECT_EQ(LoadBaseListCodes(folder / "out.bin"), std::vector<std::string>{"ABCD"});
    EXPECT_EQ(PlacemarkNames(ReadFile(folder / "overview.kml")), std::vector<std::string>{"ap_ABCD"});
    const std::vector<std::string> messages = log.Messages();
    EXPECT_TRUE(Contains(messages, "WARNING:  (detailed airport file '" + (folder / "db/x\\y.wad") +
                                       "' is not read: its name holds '\\', which separates folders here: "
                                       "left out)"));
    EXPECT_TRUE(Contains(messages, "ERROR:  (folder '" + (folder / "db/p\\q") +
                                       "' is not searched: its name holds '\\', which separates folders "
                                       "here: its detailed airport files are left out of the base list and "
                                       "the overview)"));
}

// The longitude and latitude of every placemark of an overview, by name.
std::map<std::string, std::pair<double, double>> PlacemarkPoints(const std::string& kml) {
    std::map<std::string, std::pair<double, double>> points;
    for (size_t at = kml.find("<name>ap_"); at != std::string::npos; at = kml.find("<name>ap_", at + 1)) {
        const std::string name = kml.substr(at + 6, kml.find("</name>", at) - at - 6);
        double longitude = 0, latitude = 0;
        const size_t c = kml.find("<coordinates>", at) + 13;
        EXPECT_EQ(std::sscanf(kml.c_str() + c, "%lf,%lf", &longitude, &latitude), 2) << name;
        points[name] = {longitude, latitude};
    }
    return points;
}

// Airports without runway or helipad (pavements, a tower or none) converted and listed by a whole run whose
// database folder is given as an absolute path: the overview places the one with a tower at its tower and
// leaves the other out with a warning naming its code and file, never putting either near a pole; the base
// list refuses both, naming code and file.
TEST(AirportsKml, AirportWithoutRunwayIsPlacedAtItsTowerOrLeftOut) {
    scratch_folder folder;
    log_capture log;
    const std::string tarmac =
        "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"
        "            <[tm_airport_pd_tarmac][element][0]\n"
        "                <[list_vector2_float64][points][(8.2 46.9) (8.202 46.9) (8.202 46.901) (8.2 "
        "46.901)]>\n"
        "                <[string8u][material][concrete_apron__typestd]>\n"
        "            >\n        >\n";
    WriteFile(folder / "in/xtwr.tap",
              TapText("XTWR", "        <[vector2_float64][tower_position][8.2015 46.9005]>\n" + tarmac));
    WriteFile(folder / "in/xnot.tap", TapText("XNOT", tarmac));
    ASSERT_TRUE(SaveDetailedAirport(folder / "cdnorigin/ios/airports_db/xrwy.wad", "XRWY", 9.5, 47.5));
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{folder / "in/", folder / "out/", ""}},
                                  "                <[string8][folder_output_file_bundles][bundles/]>\n"
                                  "                <[string8][folder_output_airports_db][" +
                                      (folder / "cdnorigin/ios/airports_db/") + "]>\n")},
                         BaseListMembers("list.bin", "list.bin")));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);

    const std::map<std::string, std::pair<double, double>> points =
        PlacemarkPoints(ReadFile(folder / kTarmackerKmlFile));
    ASSERT_EQ(points.size(), 2u);
    ASSERT_TRUE(points.contains("ap_XTWR"));
    EXPECT_NEAR(points.at("ap_XTWR").first, 8.2015, 1e-9);
    EXPECT_NEAR(points.at("ap_XTWR").second, 46.9005, 1e-9);
    EXPECT_TRUE(points.contains("ap_XRWY"));
    for (const auto& [name, point] : points) EXPECT_GT(point.second, -89) << name;

    const std::vector<std::string> messages = log.Messages();
    // The database folder, given absolute, is the one the base list step reads below the working folder.
    EXPECT_FALSE(Contains(messages, "WARNING:  folder_output_airports_db"));
    EXPECT_TRUE(Contains(messages,
                         "WARNING:  (airport 'XNOT' of detailed airport file "
                         "'cdnorigin/ios/airports_db/xnot.wad' has no position and no tower: left out "
                         "of the overview)"));
    for (const auto& [code, file] : {std::pair("XNOT", "xnot"), std::pair("XTWR", "xtwr")}) {
        EXPECT_TRUE(
            Contains(messages, std::string("ERROR:  (no valid runway or helipad defined. invalid airport "
                                           "'')  icao='") +
                                   code + "'  file='cdnorigin/ios/airports_db/" + file + ".wad'"))
            << code;
    }
    EXPECT_EQ(LoadBaseListCodes(folder / "list.bin"), std::vector<std::string>{"XRWY"});
}

TEST(AirportsKml, CodesAreEscapedAndControlCharactersReplaced) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case kCases[] = {
        {"EDDF", u"EDDF"},
        {"&<>\"'", u"&amp;&lt;&gt;&quot;&apos;"},
        {std::string("a\0b\x1f\x7f", 5), u"a?b??"},
        {"\x80\x9f\xa0\xe9\xff", u"??\u00a0\u00e9\u00ff"},
    };
    for (const Case& c : kCases) {
        tmstring16 out;
        AppendXmlText(out, c.bytes);
        EXPECT_EQ(std::u16string(out.View()), c.text);
    }
}

// The overview of a whole run, checked by outside readers: well-formed XML, and one "ap_<icao>" feature
// per detailed airport file for a KML reader.
TEST(AirportsKml, OverviewOfARunReadsBackWithOutsideTools) {
    scratch_folder folder;
    log_capture log;
    const std::vector<std::string> codes = {"EDDF", "A&<B", std::string("X\x01Y"), "\xe9t\xe9"};
    for (size_t i = 0; i < codes.size(); ++i) {
        ASSERT_TRUE(SaveDetailedAirport(folder / ("cdnorigin/ios/airports_db/f" + std::to_string(i) + ".wad"),
                                        codes[i], 10.0 * i - 15, 5.0 * i));
    }
    WriteFile(folder / "config.txt",
              ConfigText({}, BaseListMembers(folder / "list.bin", folder / "list.bin")));
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_EQ(LoadBaseListCodes(folder / "list.bin").size(), codes.size());
    if (!ToolAvailable("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils)";
    }
    EXPECT_EQ(std::system("xmllint --noout airports_all.kml"), 0);
    if (!ToolAvailable("ogrinfo")) {
        GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin)";
    }
    ASSERT_EQ(std::system("ogrinfo -ro -al airports_all.kml > ogrinfo.txt 2>&1"), 0);
    const std::string listing = ReadFile(folder / "ogrinfo.txt");
    for (const char* name : {"ap_EDDF", "ap_A&<B", "ap_X?Y", "ap_\xc3\xa9t\xc3\xa9"}) {
        EXPECT_NE(listing.find(std::string("Name (String) = ") + name + "\n"), std::string::npos)
            << name << "\n"
            << listing;
    }
    EXPECT_NE(listing.find("Feature Count: 4"), std::string::npos) << listing;
}

}  // namespace

}  // namespace tarmacker_run_test
