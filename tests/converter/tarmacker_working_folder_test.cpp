// Runs of one configuration started from different working folders, and re-runs with nothing changed: the
// working folder is read only where texture names are looked for, and seen there; a re-run with nothing
// changed writes no file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "converter/tarmacker.h"
#include "converter/tmairport_pd_record.h"
#include "tests/converter/converter_test_util.h"
#include "tests/foundation/log_capture.h"

namespace tarmacker_working_folder_test {

namespace {

using namespace converter_test;

struct run_result {
    int code = 0;
    std::vector<std::string> messages;
};

// Runs the configuration at config (absolute) with the working folder set to working for the run.
run_result RunFrom(const fs::path& working, const std::string& config) {
    const fs::path previous = fs::current_path();
    fs::create_directories(working);
    fs::current_path(working);
    run_result run;
    {
        log_capture log;
        run.code = RunTarmacker(tmstring8::FromView(config), 2);
        run.messages = log.Messages();
    }
    fs::current_path(previous);
    return run;
}

// The sample airport (its custom model's textures and the premodelled meshes' textures are looked for in
// the working folder) converted from <folder>/in into output (absolute).
std::string SampleConfig(const scratch_folder& folder, const std::string& output) {
    return ConfigText({JobText({{folder / "in/", folder / output, ""}})});
}

// The sample, and beside it an airport of the sample's placement file whose name its scenery place file
// keeps as '?' (a warning that names that file goes into the record).
void CopySample(const scratch_folder& folder) {
    fs::create_directories(folder / "in/sample");
    fs::copy(fs::path(TM_SOURCE_DIR) / "examples/sample_airport", folder / "in/sample",
             fs::copy_options::recursive);
    std::string tap = ReadFile(folder / "in/sample/sample.tap");
    tap.replace(tap.find("[Sample Field]"), 14,
                "[\xc5\x81\xc3\xb3"
                "d\xc5\xba Field]");  // Łódź
    tap.replace(tap.find("[XSAF]"), 6, "[XLOD]");
    WriteFile(folder / "in/lodz/lodz.tap", tap);
}

// A file named as a premodelled mesh's texture, as a user's folder may hold one (any image will do: a
// ".bmp" is found and then refused by the texture loader, with a line).
void PutTextureNamedLikeAMeshsOne(const fs::path& working) {
    fs::create_directories(working);
    fs::copy_file(fs::path(TM_SOURCE_DIR) / "examples/sample_airport/sample_hangar_roof.bmp",
                  working / "corners_concrete_00_color.bmp");
}

// One configuration from two working folders that hold no such texture gives the same records and
// outputs, byte for byte, and the second run converts nothing; from a third that holds a file named like a
// premodelled mesh's texture, the re-run converts the airport again and leaves what a fresh run from there
// writes.
TEST(TarmackerWorkingFolder, RecordsAreTheSameFromAnyFolderAndATextureThereIsSeen) {
    scratch_folder folder;
    CopySample(folder);
    WriteFile(folder / "config.txt", SampleConfig(folder, "out/"));
    WriteFile(folder / "fresh.txt", SampleConfig(folder, "fresh/"));

    ASSERT_EQ(RunFrom(folder / "w1", folder / "config.txt").code, 0);
    const std::map<std::string, std::string> first = FilesBelow(folder.path / "out");
    ASSERT_TRUE(first.contains("sample/sample.conversion_record"));
    ASSERT_NE(first.at("lodz/lodz.conversion_record").find("file 'lodz.tsc': property 'lname'"),
              std::string::npos);
    const run_result again = RunFrom(folder / "w2", folder / "config.txt");
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(Contains(again.messages, "converted with problems (1 up to date)")) << "nothing converted";
    EXPECT_TRUE(Contains(again.messages, "airport converted (1 up to date)")) << "nothing converted";
    EXPECT_TRUE(FilesBelow(folder.path / "out") == first);
    // A fresh conversion from the second folder writes the same bytes, its record included.
    ASSERT_EQ(RunFrom(folder / "w2", folder / "fresh.txt").code, 0);
    EXPECT_TRUE(FilesBelow(folder.path / "fresh") == first);

    PutTextureNamedLikeAMeshsOne(folder.path / "w3");
    const run_result seen = RunFrom(folder / "w3", folder / "config.txt");
    EXPECT_TRUE(
        Contains(seen.messages,
                 "(airport 'sample' is converted again: 'corners_concrete_00_color.bmp' has appeared)"));
    fs::remove_all(folder.path / "fresh");
    RunFrom(folder / "w3", folder / "fresh.txt");
    const std::map<std::string, std::string> from_third = FilesBelow(folder.path / "out");
    EXPECT_TRUE(from_third == FilesBelow(folder.path / "fresh"));
    EXPECT_NE(from_third.at("sample/sample.conversion_record"), first.at("sample/sample.conversion_record"));
}

// A pair whose input folder is the working folder ("./"): a texture name looked for there is the working
// folder's, not the placement file's, though the two are one folder. After the placement file moved into a
// subfolder, a texture put into the working folder under a name the conversion looks for is seen there: the
// airport is converted again, and its folder holds what a fresh run writes.
TEST(TarmackerWorkingFolder, TextureInTheWorkingFolderIsSeenAfterThePlacementFileMoved) {
    scratch_folder folder;
    const fs::path working = folder.path / "w";
    fs::create_directories(working);
    fs::copy(fs::path(TM_SOURCE_DIR) / "examples/sample_airport", working, fs::copy_options::recursive);
    WriteFile(folder / "config.txt", ConfigText({JobText({{"./", folder / "out/", ""}})}));
    WriteFile(folder / "fresh.txt", ConfigText({JobText({{"./", folder / "fresh/", ""}})}));
    ASSERT_EQ(RunFrom(working, folder / "config.txt").code, 0);

    fs::create_directories(working / "sub");
    for (const auto& e : fs::directory_iterator(fs::path(TM_SOURCE_DIR) / "examples/sample_airport"))
        fs::rename(working / e.path().filename(), working / "sub" / e.path().filename());
    fs::copy_file(folder.path / "out/sample/sample_hangar_roof.ttx",
                  working / "corners_concrete_00_color.ttx");
    const run_result again = RunFrom(working, folder / "config.txt");
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(
        Contains(again.messages,
                 "(airport 'sample' is converted again: 'corners_concrete_00_color.ttx' has appeared)"))
        << "found up to date";
    ASSERT_EQ(RunFrom(working, folder / "fresh.txt").code, 0);
    EXPECT_TRUE(FilesBelow(folder.path / "out") == FilesBelow(folder.path / "fresh"));
}

// The sample's folder with bundles and database copies, and a base list extended from lists/in.bin (there
// is none) into lists/out.bin, all relative to the working folder.
std::string BaseListConfig() {
    return ConfigText({JobText({{"in/", "out/", ""}},
                               "                <[string8][folder_output_file_bundles][tbf/]>\n"
                               "                <[string8][folder_output_airports_db][" +
                                   std::string(kTarmackerAirportsDbFolder) + "]>\n")},
                      "        <[string8][world_airports_base_db_input][lists/in.bin]>\n"
                      "        <[string8][world_airports_base_db_output][lists/out.bin]>\n");
}

// Every file a run writes into its working folder (with a base list, which the configuration names with its
// text twin) is named by the usage -h prints, and by the banner every run begins with.
TEST(TarmackerWorkingFolder, UsageAndBannerNameEveryFileARunWritesThere) {
    scratch_folder folder;
    CopySample(folder);
    WriteFile(folder / "config.txt", BaseListConfig());
    fs::create_directories(folder / "lists");
    const program_run run = RunProgram({"config.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string banner = run.out.substr(0, run.out.find("resource folder ="));
    const program_run help = RunProgram({"-h"});
    ASSERT_EQ(help.status, 0) << help.err;
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(folder.path)) {
        const std::string name = e.path().filename().string();
        // The configuration and the test's own captures of the console are not the run's.
        if (e.is_regular_file() && name != "config.txt" && name != "stdout.txt" && name != "stderr.txt")
            written.push_back(name);
    }
    EXPECT_GE(written.size(), 6u);  // the log, stat cache, base list record, overview, problems map, report
    for (const std::string& name : written) {
        EXPECT_NE(help.out.find(name), std::string::npos) << name << " is not named by -h";
        EXPECT_NE(banner.find(name), std::string::npos) << name << " is not named by the banner";
    }
}

// What tells whether a file was written again: its inode and its times.
using written_state = std::tuple<ino_t, int64_t, int64_t, int64_t, int64_t>;

std::map<std::string, written_state> States(const fs::path& root) {
    std::map<std::string, written_state> states;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        struct stat st {};
        if (::stat(e.path().c_str(), &st) != 0) continue;
        states[fs::relative(e.path(), root).string()] = {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                                                         st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    }
    return states;
}

// A re-run with nothing changed writes no file but the log and the stat cache: airport folders, bundles,
// database copies, the base list, its twin, the overview, the problems map and report, the records all keep
// their inode and times; the base list step is not done again (its lines are repeated from its record).
TEST(TarmackerWorkingFolder, RerunWithNothingChangedWritesNoFile) {
    scratch_folder folder;
    CopySample(folder);
    const std::string config = BaseListConfig();
    WriteFile(folder / "config.txt", config);
    fs::create_directories(folder / "lists");
    const run_result first = RunFrom(folder.path, folder / "config.txt");
    ASSERT_EQ(first.code, 0);
    ASSERT_TRUE(Contains(first.messages, "(airport not in database:  icao='XSAF'"));
    std::map<std::string, written_state> before = States(folder.path);
    before.erase("tm.log");  // where the log goes (the test's log goes elsewhere)
    ASSERT_EQ(before.erase(kTarmackerStatCacheFile), 1u);
    for (const char* kept :
         {"lists/out.bin", "lists/out.bin.txt", kTarmackerKmlFile, kTarmackerBaseListRecordFile,
          kTarmackerProblemsMapFile, "tbf/sample.tbf", "out/sample/sample.conversion_record"})
        ASSERT_TRUE(before.contains(kept)) << kept;

    const run_result again = RunFrom(folder.path, folder / "config.txt");
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(Contains(again.messages, "base list unchanged, KML unchanged (2 airports)"));
    EXPECT_TRUE(Contains(again.messages, "(earlier base list step) (airport not in database:  icao='XSAF'"))
        << "the base list step was done again";
    std::map<std::string, written_state> after = States(folder.path);
    after.erase("tm.log");
    after.erase(kTarmackerStatCacheFile);
    EXPECT_TRUE(after == before);
    for (const auto& [path, state] : after) {
        const auto was = before.find(path);
        EXPECT_TRUE(was != before.end() && was->second == state) << path << " was written again";
    }
}

// The base list step's records of another user (in a shared working folder) are not taken: the step is done
// again, and its records, of the same bytes, become this user's files, so that the run after repeats the
// step from its record instead of doing it again on every run.
TEST(TarmackerWorkingFolder, AnotherUsersBaseListRecordsOfTheSameBytesAreTakenOverOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user (chown)";
    constexpr uid_t kOtherUser = 4242;
    scratch_folder folder;
    CopySample(folder);
    WriteFile(folder / "config.txt", BaseListConfig());
    fs::create_directories(folder / "lists");
    ASSERT_EQ(RunFrom(folder.path, folder / "config.txt").code, 0);
    const std::string records[] = {kTarmackerBaseListRecordFile, kTarmackerBaseListFilesFile};
    std::map<std::string, std::string> bytes;
    for (const std::string& record : records) {
        bytes[record] = ReadFile(folder / record);
        ASSERT_EQ(::chown((folder / record).c_str(), kOtherUser, kOtherUser), 0) << record;
    }

    const run_result again = RunFrom(folder.path, folder / "config.txt");
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(Contains(again.messages, "(the base list step is done again: its base list record '"))
        << "another user's record is not taken";
    for (const std::string& record : records) {
        EXPECT_EQ(ReadFile(folder / record), bytes[record]) << record << ": the step writes the same bytes";
        struct stat st {};
        ASSERT_EQ(::stat((folder / record).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid()) << record << " is this user's now";
    }

    const run_result third = RunFrom(folder.path, folder / "config.txt");
    EXPECT_EQ(third.code, 0);
    EXPECT_TRUE(Contains(third.messages, "(earlier base list step) (airport not in database:  icao='XSAF'"))
        << "the base list step was done again";
    EXPECT_FALSE(Contains(third.messages, "(the base list step is done again"));
}

// The same inputs with the base list step done from scratch: what its list, twin and overview hold.
std::map<std::string, std::string> ForcedStep(const scratch_folder& folder, const std::string& config,
                                              const std::vector<std::string>& lists) {
    fs::remove(folder / kTarmackerBaseListRecordFile);
    fs::remove(folder / kTarmackerBaseListFilesFile);
    EXPECT_EQ(RunFrom(folder.path, config).code, 0);
    std::map<std::string, std::string> files;
    for (const std::string& list : lists) {
        for (const std::string& path : {list, list + ".txt"}) files[path] = ReadFile(folder / path);
    }
    files[kTarmackerKmlFile] = ReadFile(folder / kTarmackerKmlFile);
    return files;
}

// The line that tells how many detailed airport files a step done again loaded.
constexpr char kLoadedLine[] = "(base list step: ";

// A run does the base list step again exactly when something it read or wrote is not as its record says,
// or an airport was converted, and then loads only the detailed airport files whose bytes are not those it
// took its facts from, and leaves what a step from scratch writes; the run after it is up to date.
TEST(TarmackerWorkingFolder, BaseListStepIsDoneAgainWhenWhatItReadChanged) {
    const std::string config = BaseListConfig();
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&)> change;
        std::string line;    // says why the step is done again; empty: no line
        std::string loaded;  // says how many files it loaded: "<n> of <m>"; empty: no such line
        std::function<void(const scratch_folder&)> before_first = [](const scratch_folder&) {};
    };
    const std::string db = kTarmackerAirportsDbFolder;
    const Case cases[] = {
        {"a detailed airport put into the database folder by hand",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(SaveDetailedAirport(f / (db + "xnew.wad"), "XNEW", 8, 47));
         },
         "(the base list step is done again: '" + db + "xnew.wad' has appeared)", "1 of 3"},
        {"the list it extends edited",
         [](const scratch_folder& f) { ASSERT_TRUE(fs::copy_file(f / "lists/out.bin", f / "lists/in.bin")); },
         "(the base list step is done again: 'lists/in.bin' has appeared)", "0 of 2"},
        {"its overview edited", [](const scratch_folder& f) { WriteFile(f / kTarmackerKmlFile, "edited"); },
         "(the base list step is done again: 'airports_all.kml' is not as it was written)", "0 of 2"},
        {"its record deleted", [](const scratch_folder& f) { fs::remove(f / kTarmackerBaseListRecordFile); },
         "", "0 of 2"},
        {"its record damaged",
         [](const scratch_folder& f) {
             std::string bytes = ReadFile(f / kTarmackerBaseListRecordFile);
             bytes[bytes.size() / 2] ^= 1;
             WriteFile(f / kTarmackerBaseListRecordFile, bytes);
         },
         "(the base list step is done again: its base list record 'tm.base_list_record' fails its check "
         "sum)",
         "0 of 2"},
        {"an airport converted again, its detailed airport moved",
         [](const scratch_folder& f) {
             std::string tap = ReadFile(f / "in/lodz/lodz.tap");
             tap.replace(tap.find("[elevation][452]"), 16, "[elevation][460]");
             WriteFile(f / "in/lodz/lodz.tap", tap);
         },
         "", "1 of 2"},
        // An airport's database copy is its output: the airport is converted again, which puts its bytes
        // back, and the step loads nothing.
        {"a database copy replaced by another airport's",
         [&](const scratch_folder& f) {
             fs::copy_file(f / (db + "lodz.wad"), f / (db + "sample.wad"),
                           fs::copy_options::overwrite_existing);
         },
         "", "0 of 2"},
        {"a detailed airport of no airport of the run moved",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(SaveDetailedAirport(f / (db + "xnew.wad"), "XNEW", 9, 47));
         },
         "(the base list step is done again: '" + db + "xnew.wad' has changed)", "1 of 3",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(SaveDetailedAirport(f / (db + "xnew.wad"), "XNEW", 8, 47));
         }},
        {"a detailed airport of no airport of the run removed",
         [&](const scratch_folder& f) { fs::remove(f / (db + "xnew.wad")); },
         "(the base list step is done again: '" + db + "xnew.wad' has gone)", "0 of 2",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(SaveDetailedAirport(f / (db + "xnew.wad"), "XNEW", 8, 47));
         }},
        {"its files record damaged, and its record deleted",
         [](const scratch_folder& f) {
             std::string bytes = ReadFile(f / kTarmackerBaseListFilesFile);
             bytes[bytes.size() / 3] ^= 1;
             WriteFile(f / kTarmackerBaseListFilesFile, bytes);
             fs::remove(f / kTarmackerBaseListRecordFile);
         },
         "(the base list step loads every detailed airport file: its base list files record "
         "'tm.base_list_files' fails its check sum)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopySample(folder);
        WriteFile(folder / "config.txt", config);
        fs::create_directories(folder / "lists");
        c.before_first(folder);
        ASSERT_EQ(RunFrom(folder.path, folder / "config.txt").code, 0);
        c.change(folder);
        const run_result again = RunFrom(folder.path, folder / "config.txt");
        EXPECT_EQ(again.code, 0);
        if (!c.line.empty()) {
            EXPECT_TRUE(Contains(again.messages, c.line));
        }
        if (c.loaded.empty()) {
            EXPECT_FALSE(Contains(again.messages, kLoadedLine));
        } else {
            EXPECT_TRUE(Contains(again.messages, kLoadedLine + c.loaded + " detailed airport files loaded"));
        }
        EXPECT_FALSE(Contains(again.messages, "(earlier base list step)"));
        // The run after it is up to date.
        const run_result third = RunFrom(folder.path, folder / "config.txt");
        EXPECT_FALSE(Contains(third.messages, "(the base list step is done again"));
        EXPECT_TRUE(Contains(third.messages, "base list unchanged, KML unchanged"));
        std::map<std::string, std::string> left;
        for (const char* path : {"lists/out.bin", "lists/out.bin.txt", kTarmackerKmlFile})
            left[path] = ReadFile(folder / path);
        EXPECT_TRUE(left == ForcedStep(folder, folder / "config.txt", {"lists/out.bin"}));
    }
}

// Runs the configuration (text) from the folder, as config.txt there.
run_result RunConfig(const scratch_folder& folder, const std::string& config) {
    WriteFile(folder / "config.txt", config);
    return RunFrom(folder.path, folder / "config.txt");
}

// The sample's airports converted from in_folder with bundles and database copies, the base list extended
// from input into output.
std::string ListConfig(const std::string& in_folder, const std::string& input, const std::string& output) {
    return ConfigText({JobText({{in_folder, "out/", ""}},
                               "                <[string8][folder_output_file_bundles][tbf/]>\n"
                               "                <[string8][folder_output_airports_db][" +
                                   std::string(kTarmackerAirportsDbFolder) + "]>\n")},
                      "        <[string8][world_airports_base_db_input][" + input + "]>\n" +
                          "        <[string8][world_airports_base_db_output][" + output + "]>\n");
}

// A base list updated in place (input and output one file, as README's configuration has it) is up to date
// in the run after the one that changed it: that run converts nothing and does not do the step again, tells
// no line of it (the list holds every airport the earlier step added) and writes no file of it; and what
// the list holds is what a step from scratch over it writes.
TEST(TarmackerWorkingFolder, BaseListUpdatedInPlaceIsUpToDateInTheNextRun) {
    struct Case {
        const char* what;
        std::string input, output;
    };
    const Case cases[] = {
        {"one path", "lists/base.bin", "lists/base.bin"},
        {"one file spelt two ways", "lists/base.bin", "./lists/../lists/base.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopySample(folder);
        fs::create_directories(folder / "lists");
        const std::string config = ListConfig("in/", c.input, c.output);
        const run_result first = RunConfig(folder, config);
        ASSERT_EQ(first.code, 0);
        ASSERT_TRUE(Contains(first.messages, "(airport not in database:  icao='XSAF'"));
        std::map<std::string, written_state> before = States(folder.path);
        for (int run = 2; run <= 3; ++run) {
            SCOPED_TRACE(run);
            const run_result again = RunConfig(folder, config);
            EXPECT_EQ(again.code, 0);
            EXPECT_TRUE(Contains(again.messages, "airport converted (1 up to date)"));
            EXPECT_TRUE(Contains(again.messages, "base list unchanged, KML unchanged (2 airports)"));
            EXPECT_FALSE(Contains(again.messages, "(the base list step is done again"));
            EXPECT_FALSE(Contains(again.messages, kLoadedLine));
            EXPECT_FALSE(Contains(again.messages, "airport not in database"));
            std::map<std::string, written_state> after = States(folder.path);
            for (const char* path : {"lists/base.bin", "lists/base.bin.txt", kTarmackerKmlFile,
                                     kTarmackerBaseListRecordFile, kTarmackerBaseListFilesFile})
                EXPECT_TRUE(after.at(path) == before.at(path)) << path << " was written again";
        }
        std::map<std::string, std::string> left;
        for (const char* path : {"lists/base.bin", "lists/base.bin.txt", kTarmackerKmlFile})
            left[path] = ReadFile(folder / path);
        EXPECT_TRUE(left == ForcedStep(folder, folder / "config.txt", {"lists/base.bin"}));
    }
}

// Two configurations run in turn from one folder, each converting airports of its own into the same
// database folder: once each has caught up with the other's airports, every switch finds its airports up to
// date and does the base list step again (other airports are told) without loading a detailed airport file
// or writing a file of the step, whether they share their list or each has one; and what it leaves is what
// a step from scratch writes.
TEST(TarmackerWorkingFolder, TwoConfigurationsInTurnRedoOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::string lists[2];  // each configuration's, updated in place
    };
    const Case cases[] = {
        {"one list", {"lists/base.bin", "lists/base.bin"}},
        {"a list each", {"lists/first.bin", "lists/second.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopySample(folder);
        fs::create_directories(folder / "lists");
        const std::string configs[] = {ListConfig("in/sample/", c.lists[0], c.lists[0]),
                                       ListConfig("in/lodz/", c.lists[1], c.lists[1])};
        // The first configuration's list gains the second's airport in its second run.
        for (int run = 0; run < 3; ++run) ASSERT_EQ(RunConfig(folder, configs[run % 2]).code, 0);
        for (int run = 3; run < 6; ++run) {
            SCOPED_TRACE(run);
            const std::map<std::string, written_state> before = States(folder.path);
            const run_result again = RunConfig(folder, configs[run % 2]);
            EXPECT_EQ(again.code, 0);
            EXPECT_TRUE(Contains(again.messages, "(1 up to date)"));
            EXPECT_TRUE(
                Contains(again.messages, "(the base list step is done again: the settings have changed)"));
            EXPECT_TRUE(Contains(again.messages, kLoadedLine + std::string("0 of 2 detailed airport files")));
            const std::map<std::string, written_state> after = States(folder.path);
            for (const std::string& path : {c.lists[0], c.lists[0] + ".txt", c.lists[1], c.lists[1] + ".txt",
                                            std::string(kTarmackerKmlFile)})
                EXPECT_TRUE(after.at(path) == before.at(path)) << path << " was written again";
        }
        // The step keeps one entry per list it wrote.
        tmairport_base_list_files kept;
        ASSERT_EQ(LoadBaseListFiles(Path(folder / kTarmackerBaseListFilesFile), kept),
                  tmairport_pd_record_load::kLoaded);
        std::set<std::string> lists;
        for (const tmairport_base_list_written& written : kept.lists)
            lists.insert(std::string(written.path.View()));
        EXPECT_EQ(kept.lists.Count(), lists.size());
        EXPECT_EQ(lists, (std::set<std::string>{c.lists[0], c.lists[1]}));
        // The last run was the second configuration's.
        std::map<std::string, std::string> left;
        for (const std::string& path : {c.lists[1], c.lists[1] + ".txt", std::string(kTarmackerKmlFile)})
            left[path] = ReadFile(folder / path);
        EXPECT_TRUE(left == ForcedStep(folder, folder / "config.txt", {c.lists[1]}));
    }
}

}  // namespace

}  // namespace tarmacker_working_folder_test
