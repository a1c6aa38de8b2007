// Runs of one configuration started from different working folders, and re-runs with nothing changed: the
// working folder is read only where texture names are looked for, and seen there; a re-run with nothing
// changed writes no file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "converter/tarmacker.h"
#include "tests/converter/converter_test_util.h"
#include "tests/foundation/log_capture.h"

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

// A run that converts no airport does the base list step again exactly when something it read or wrote is
// not as its record says, and then leaves what a run without the record writes.
TEST(TarmackerWorkingFolder, BaseListStepIsDoneAgainWhenWhatItReadChanged) {
    const std::string config = BaseListConfig();
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&)> change;
        std::string line;  // says why the step is done again; empty: no line
    };
    const std::string db = kTarmackerAirportsDbFolder;
    const Case cases[] = {
        {"a detailed airport put into the database folder by hand",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(SaveDetailedAirport(f / (db + "xnew.wad"), "XNEW", 8, 47));
         },
         "(the base list step is done again: '" + db + "xnew.wad' has appeared)"},
        {"the list it extends edited",
         [](const scratch_folder& f) { ASSERT_TRUE(fs::copy_file(f / "lists/out.bin", f / "lists/in.bin")); },
         "(the base list step is done again: 'lists/in.bin' has appeared)"},
        {"its overview edited", [](const scratch_folder& f) { WriteFile(f / kTarmackerKmlFile, "edited"); },
         "(the base list step is done again: 'airports_all.kml' is not as it was written)"},
        {"its record deleted", [](const scratch_folder& f) { fs::remove(f / kTarmackerBaseListRecordFile); },
         ""},
        {"its record damaged",
         [](const scratch_folder& f) {
             std::string bytes = ReadFile(f / kTarmackerBaseListRecordFile);
             bytes[bytes.size() / 2] ^= 1;
             WriteFile(f / kTarmackerBaseListRecordFile, bytes);
         },
         "(the base list step is done again: its base list record 'tm.base_list_record' fails its check "
         "sum)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopySample(folder);
        WriteFile(folder / "config.txt", config);
        fs::create_directories(folder / "lists");
        ASSERT_EQ(RunFrom(folder.path, folder / "config.txt").code, 0);
        c.change(folder);
        const run_result again = RunFrom(folder.path, folder / "config.txt");
        EXPECT_EQ(again.code, 0);
        if (!c.line.empty()) {
            EXPECT_TRUE(Contains(again.messages, c.line));
        }
        EXPECT_FALSE(Contains(again.messages, "(earlier base list step)"));
        const std::string list = ReadFile(folder / "lists/out.bin");
        const std::string kml = ReadFile(folder / kTarmackerKmlFile);
        // The same inputs without a record: the same list and overview.
        fs::remove(folder / kTarmackerBaseListRecordFile);
        ASSERT_EQ(RunFrom(folder.path, folder / "config.txt").code, 0);
        EXPECT_TRUE(ReadFile(folder / "lists/out.bin") == list);
        EXPECT_TRUE(ReadFile(folder / kTarmackerKmlFile) == kml);
    }
}

}  // namespace
