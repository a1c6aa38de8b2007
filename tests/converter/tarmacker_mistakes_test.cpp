// A newcomer's first mistakes, each run through the program itself: every one is refused (-13, 243 to the
// shell) before anything is written, in lines that say what to write instead, each reason once, and no
// line names a function of the program's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "converter_test_util.h"
#include "tests/foundation/log_capture.h"

namespace tarmacker_mistakes_test {

namespace {

using namespace converter_test;

// Every entry below root with its bytes (folders as "<folder>"), but the log and the console's files.
std::map<std::string, std::string> Everything(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(e.path(), root).string();
        if (relative == "tm.log" || relative == "stdout.txt" || relative == "stderr.txt") continue;
        entries[relative] = e.is_regular_file() ? ReadFile(e.path().string()) : "<folder>";
    }
    return entries;
}

// The error and warning lines of a console text.
std::vector<std::string> Problems(const std::string& console) {
    std::vector<std::string> lines = LogMessages(console);
    std::erase_if(lines, [](const std::string& line) {
        return !line.starts_with("ERROR:") && !line.starts_with("WARNING:");
    });
    return lines;
}

// The one-pair configuration of in/ into out/, with its output folder's key and further job lines.
std::string OnePair(const std::string& output_key = "output_folder", const std::string& job_lines = "") {
    std::string text = ConfigText({JobText({{"in/", "out/", ""}}, job_lines)});
    text.replace(text.find("[output_folder]"), 15, "[" + output_key + "]");
    return text;
}

// The configuration a console text shows after "the smallest configuration that works": its lines from
// "<[file]" to the first line ">" as the console shows them (what a user copies); empty when it shows none.
std::string ShownConfiguration(const std::string& console) {
    const size_t intro = console.find("the smallest configuration that works");
    if (intro == std::string::npos) return {};
    std::string text;
    size_t at = console.find('\n', intro);
    while (at != std::string::npos && at + 1 < console.size()) {
        const size_t end = console.find('\n', at + 1);
        const std::string line =
            console.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        text += line + "\n";
        if (line == ">") break;
        at = end;
    }
    return text;
}

TEST(TarmackerMistakes, EachMistakeSaysWhatToWriteInstead) {
    struct Case {
        const char* what;
        std::string config;  // written as config.txt
        std::vector<std::string> arguments;
        std::vector<std::string> lines;  // the error and warning lines, "<folder>" the working folder
        bool usage = false;              // the usage with every option follows
        bool smallest = false;           // the smallest configuration that works follows
        int status = 243;                // -13: refused; 0: a valid configuration that does nothing
    };
    const std::string refused =
        "ERROR:  (failed to load config file 'config.txt': it is read strictly: refused for the line above)";
    const Case kCases[] = {
        {"a word other than true or false for a switch",
         OnePair("output_folder", "                <[bool][debug_write][yes]>\n"),
         {"config.txt"},
         {"WARNING:  config.txt:5:  'debug_write': neither true nor false: 'yes': write "
          "<[bool][debug_write][true]> or <[bool][debug_write][false]>",
          refused}},
        {"an empty configuration",
         "",
         {"config.txt"},
         {"ERROR:  (failed to load config file 'config.txt': it is empty)"},
         false,
         true},
        {"a configuration of blank lines",
         "\n  \n\n",
         {"config.txt"},
         {"ERROR:  (failed to load config file 'config.txt': it is too short to be a property file (5 "
          "bytes))"},
         false,
         true},
        {"a configuration without its root record",
         "<[file][][]\n>\n",
         {"config.txt"},
         {"ERROR:  (failed to load config file 'config.txt': it holds no root record, not a "
          "'tmairport_pd_configs')"},
         false,
         true},
        {"a configuration without jobs",
         ConfigText({}),
         {"config.txt"},
         {"WARNING:  (config 'config.txt' gives nothing to do: it lists no job, and no "
          "world_airports_base_db_input)"},
         false,
         true,
         0},
        {"jobs without folder pairs",
         ConfigText({JobText({}), JobText({})}),
         {"config.txt"},
         {"WARNING:  (config 'config.txt' gives nothing to do: its 2 jobs have no folder pair, and no "
          "world_airports_base_db_input)"},
         false,
         true,
         0},
        {"a misspelt key",
         OnePair("output_fodler"),
         {"config.txt"},
         {"WARNING:  config.txt:8:  unknown key 'output_fodler' in 'tmairport_pd_config_folder_pair': did "
          "you "
          "mean 'output_folder'?",
          refused}},
        {"a type tag other than the key's",
         OnePair("output_folder", "                <[string8][platform][mobile]>\n"),
         {"config.txt"},
         {"WARNING:  config.txt:5:  'platform': its type tag is 'string8u', not 'string8': write "
          "<[string8u][platform][mobile]>",
          refused}},
        {"a misspelt option",
         OnePair(),
         {"--convert_all", "config.txt"},
         {"ERROR:  (unknown option '--convert_all': did you mean '--convert-all'? tarmacker knows "
          "--convert-all, --settle-journals, --version, -h and --help)"},
         true},
        {"an option after the configuration file",
         OnePair(),
         {"config.txt", "--convert-all"},
         {"ERROR:  (the option '--convert-all' goes before the configuration file: tarmacker --convert-all "
          "config.txt)"},
         true},
        {"a configuration that is not there",
         OnePair(),
         {"my_config.txt"},
         {"ERROR:  (failed to load config file 'my_config.txt': No such file or directory: no file "
          "'<folder>/my_config.txt')"}},
        {"a placement file given as the configuration",
         OnePair(),
         {"in/xa/xa.tap"},
         {"ERROR:  (failed to load config file 'in/xa/xa.tap': it is a placement file ('tm_airport_pd'), not "
          "a "
          "configuration ('tmairport_pd_configs'): its folder belongs in the input_folder of a "
          "configuration's folder pair)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
        WriteFile(folder / "config.txt", c.config);
        const std::map<std::string, std::string> before = Everything(folder.path);
        const program_run run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, c.status);
        std::vector<std::string> expected = c.lines;
        for (std::string& line : expected) {
            if (const size_t at = line.find("<folder>"); at != std::string::npos)
                line.replace(at, 8, fs::canonical(folder.path).string());
        }
        EXPECT_EQ(Problems(run.err), expected);
        EXPECT_EQ(run.out.find("usage: tarmacker [--convert-all] <configuration file>") != std::string::npos,
                  c.usage);
        if (c.usage) {
            EXPECT_NE(run.out.find("  --convert-all   converts every airport again"), std::string::npos);
        }
        EXPECT_EQ(ShownConfiguration(run.out), c.smallest ? kAirportPdSmallestConfig : "");
        // No function of the program's own, and no line both skips and refuses.
        EXPECT_EQ((run.out + run.err).find("::"), std::string::npos);
        EXPECT_EQ(run.err.find("skipped"), std::string::npos);
        EXPECT_EQ(run.out.find("processing '"), std::string::npos);
        // A refused run writes nothing; a run that does nothing writes only its log and stat cache.
        std::map<std::string, std::string> after = Everything(folder.path);
        if (c.status == 0) after.erase("tm.stat_cache");
        EXPECT_TRUE(after == before) << "nothing is written";
    }
}

// A run of config.txt in folder (prefix: RunProgram's) that does not start: -13 (243), the one error line
// "(this run does not start: <why> in config 'config.txt')", "<folder>" in why standing for the folder's
// resolved path, no pair processed, no run's last line, and nothing written.
void ExpectRunDoesNotStart(const scratch_folder& folder, const std::string& prefix, std::string why) {
    const std::map<std::string, std::string> before = Everything(folder.path);
    const program_run run = RunProgram({"config.txt"}, prefix);
    EXPECT_EQ(run.status, 243);
    if (const size_t at = why.find("<folder>"); at != std::string::npos)
        why.replace(at, 8, fs::canonical(folder.path).string());
    EXPECT_EQ(Problems(run.err), std::vector<std::string>{"ERROR:  (this run does not start: " + why +
                                                          " in config 'config.txt')"});
    EXPECT_EQ(run.out.find("processing '"), std::string::npos);
    EXPECT_EQ(run.out.find("run:  "), std::string::npos);
    EXPECT_TRUE(Everything(folder.path) == before) << "nothing is written";
}

// A folder the run must create and cannot (a file stands in its way, or its parent cannot be written)
// refuses the run before any airport is converted, as a folder it cannot lock does: -13, one line with the
// system's first reason and the first folder that cannot be made, and nothing written: not the folders made
// for the run before it (they are removed again), no airport, no base list, no overview.
TEST(TarmackerMistakes, FolderTheRunCannotCreateIsRefusedBeforeAnyAirport) {
    struct Case {
        const char* what;
        std::string output_folder;
        std::string bundles;
        bool unprivileged;  // run as a user whom the permissions of ro/ stop
        std::string reason;
        std::string named;  // the folder named, below the working folder
        std::string key;    // what the line calls it
    };
    const Case kCases[] = {
        {"an output folder below a file", "blocker/out/", "a_bundles/", false, "Not a directory",
         "blocker/out/", "output_folder 'blocker/out/' of folder pair 1 of job 1"},
        {"an output folder named like a file", "blocker", "a_bundles/", false, "Not a directory", "blocker/",
         "output_folder 'blocker' of folder pair 1 of job 1"},
        {"a bundle folder below a file", "out/", "blocker/tbf/", false, "Not a directory", "blocker/tbf/",
         "folder_output_file_bundles 'blocker/tbf/' of job 1"},
        {"a bundle folder named like a file", "out/", "blocker/", false, "Not a directory", "blocker/",
         "folder_output_file_bundles 'blocker/' of job 1"},
        {"an output folder whose parent cannot be written", "ro/out/", "a_bundles/", true,
         "Permission denied", "ro/out/", "output_folder 'ro/out/' of folder pair 1 of job 1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
        WriteFile(folder / "blocker", "a file\n");
        fs::create_directories(folder / "ro");
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{"in/", c.output_folder, ""}},
                                      "                <[string8][folder_output_file_bundles][" + c.bundles +
                                          "]>\n                <[string8][folder_output_airports_db]"
                                          "[cdnorigin/ios/airports_db/]>\n")},
                             "        <[string8][world_airports_base_db_input][airports_base.bin]>\n"
                             "        <[string8][world_airports_base_db_output][airports_base.bin]>\n"));
        std::string prefix;
        if (c.unprivileged) {
            std::string why;
            if (!UnprivilegedPrefix(folder.path, prefix, why)) GTEST_SKIP() << why;
            ASSERT_EQ(chmod((folder / "ro").c_str(), 0555), 0);
        }
        ExpectRunDoesNotStart(
            folder, prefix,
            "a folder it writes cannot be created: " + c.reason + ": '<folder>/" + c.named + "', " + c.key);
        if (c.unprivileged) chmod((folder / "ro").c_str(), 0755);
    }
}

// The configuration shown after one that gives nothing to do, pasted from the console as it is shown (no time
// column on its lines), works as it stands once its input_folder names the folder of the user's placement
// files: it loads strictly, passes every check and converts them.
TEST(TarmackerMistakes, ShownSmallestConfigurationConvertsOnceItsInputFolderIsWritten) {
    scratch_folder folder;
    WriteFile(folder / "config.txt", "");
    const program_run refused = RunProgram({"config.txt"});
    EXPECT_EQ(refused.status, 243);
    std::string config = ShownConfiguration(refused.out);
    ASSERT_EQ(config, kAirportPdSmallestConfig);
    const std::string example = "[input_folder][/home/me/airports/]";
    const size_t at = config.find(example);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, example.size(), "[input_folder][in/]");
    WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
    WriteFile(folder / "config.txt", config);
    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Problems(run.err), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file(folder / "output/xa/xa.wad"));
}

// A run of config.txt in folder whose only pair finds nothing to convert: -104 (152), the pair's line and the
// run's after it, the run's last line counting the pair as a folder failed, and nothing written. Then, where
// fixed is given, the configuration written by config_of with it as the input folder converts the airport.
void ExpectNothingFoundUntilFixed(const scratch_folder& folder, const std::string& pair_line,
                                  const std::function<std::string(const std::string&)>& config_of,
                                  const std::string& fixed) {
    const std::map<std::string, std::string> before = Everything(folder.path);
    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(run.status, 152);
    EXPECT_EQ(Problems(run.err),
              (std::vector<std::string>{pair_line,
                                        "ERROR:  (this run finds no airport to convert in its input folder "
                                        "(see the line above): it converts nothing and writes nothing)"}));
    const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "run:  0 airports converted, 0 converted with problems, 0 failed, 1 folder failed:  exit "
              "code -104");
    EXPECT_EQ(run.out.find("processing '"), std::string::npos);
    EXPECT_TRUE(Everything(folder.path) == before) << "nothing is written";
    if (fixed.empty()) return;
    WriteFile(folder / "config.txt", config_of(fixed));
    const program_run converted = RunProgram({"config.txt"});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(LogMessages(ReadFile(folder / "tm.log")).back().substr(0, 20), "run:  1 airport conv");
}

// An input folder one level off holds no placement file: the pair's warning names the nearest folder that
// holds some and the input_folder that finds them (one level too high: below it, deeper than the 5 levels
// searched; one too low: above it; a sibling: beside it), and a run that finds no airport anywhere ends
// with -104 (152) having written nothing: no output folder, base list, overview, problems map, report or
// stat cache. Written as the warning says, the configuration converts the airport. A pair beside one that
// converts gets the same warning, and the run goes on.
TEST(TarmackerMistakes, InputFolderOneLevelOffNamesTheFolderThatFindsThePlacementFiles) {
    struct Case {
        const char* what;
        std::string input_folder;
        std::string warning;       // the words after "holds no placement file to convert: "
        std::string fixed;         // the input_folder the warning says to write; empty: none
        bool second_pair = false;  // a second pair, of in/xb/, converts
    };
    const std::string kNearest = "; the nearest placement files lie ";
    const Case kCases[] = {
        {"one level too high", "deep",
         "it holds 6 folders and no other file" + kNearest +
             "below it, deeper than the 5 folder levels searched, in 'deep/eu/a/b/c/d/xd/' ('xd.tap'): write "
             "<[string8][input_folder][deep/eu/]>",
         "deep/eu/"},
        {"one level too low", "in/xa/textures/",
         "it holds 2 files, none a placement file: 2 '.png'" + kNearest +
             "above it, in 'in/xa/' ('xa.tap'): write <[string8][input_folder][in/xa/]>",
         "in/xa/"},
        {"a sibling", "in/xc/",
         "it holds 1 file, none a placement file: 1 '.wad'" + kNearest +
             "beside it, in 'in/xa/' ('xa.tap'): write <[string8][input_folder][in/xa/]>",
         "in/xa/"},
        {"a sibling's tree", "trees/mine",
         "it is empty" + kNearest +
             "beside it, in 'trees/other/two/xs/' ('xs.tap'): write <[string8][input_folder][trees/other/]>",
         "trees/other/"},
        {"nothing near", "far/away/", "it is empty", ""},
        {"beside a pair that converts", "in/xa/textures/",
         "it holds 2 files, none a placement file: 2 '.png'" + kNearest +
             "above it, in 'in/xa/' ('xa.tap'): write <[string8][input_folder][in/xa/]>",
         "", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        const std::string tap = TapText("XA", HelipadAndApronMembers());
        WriteFile(folder / "deep/eu/a/b/c/d/xd/xd.tap", tap);
        WriteFile(folder / "in/xa/xa.tap", tap);
        WriteFile(folder / "in/xa/textures/wall.png", "png");
        WriteFile(folder / "in/xa/textures/roof.png", "png");
        WriteFile(folder / "in/xc/xc.wad", "wad");
        fs::create_directories(folder / "in/xb");
        if (c.second_pair) WriteFile(folder / "in/xb/xb.tap", tap);
        fs::create_directories(folder / "trees/mine");
        WriteFile(folder / "trees/other/two/xs/xs.tap", tap);
        WriteFile(folder / "trees/other/two/xs/xs_addendum.tap", tap);
        fs::create_directories(folder / "far/away");
        const auto config_of = [&](const std::string& input_folder) {
            std::vector<pair_text> pairs = {{input_folder, "out/", ""}};
            if (c.second_pair) pairs.push_back({"in/xb/", "out/", ""});
            return ConfigText(
                {JobText(pairs, "                <[string8][folder_output_file_bundles][bundles/]>\n")},
                "        <[string8][world_airports_base_db_input][airports_base.bin]>\n"
                "        <[string8][world_airports_base_db_output][airports_base.bin]>\n");
        };
        WriteFile(folder / "config.txt", config_of(c.input_folder));
        const std::string warning =
            "WARNING:  (input folder '" + c.input_folder +
            "' of folder pair 1 of job 1 holds no placement file to convert: " + c.warning + ")";
        if (c.second_pair) {
            const program_run run = RunProgram({"config.txt"});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(Problems(run.err), std::vector<std::string>{warning});
            EXPECT_TRUE(fs::is_regular_file(folder / "out/xb/xb.wad"));
            EXPECT_TRUE(fs::is_regular_file(folder / "airports_all.kml"));
            continue;
        }
        ExpectNothingFoundUntilFixed(folder, warning, config_of, c.fixed);
    }
}

// An input folder that is no folder (one level too deep or misspelt, and missing; the placement file itself)
// converts nothing: its line names the nearest folder that holds placement files and the input_folder that
// finds them (missing: above it, or beside it in the tree of the nearest folder above it that exists; a file:
// its own folder), the run ends with -104 (152) having written nothing, and written as the line says, the
// configuration converts the airport. Nothing near (nothing beside a folder below the root is), nothing
// named; and a "tsc" pair, which looks for scene folders, is told no placement files.
TEST(TarmackerMistakes, InputFolderThatIsNoFolderNamesTheFolderThatFindsThePlacementFiles) {
    struct Case {
        const char* what;
        std::string input_folder;
        std::string why;    // the words after "of folder pair 1 of job 1 "
        std::string fixed;  // the input_folder the line says to write; empty: none
        std::string setting = {};
    };
    const std::string kNearest = ": nothing of it is converted; the nearest placement files lie ";
    const Case kCases[] = {
        {"one level too deep, missing", "in/xa/xa/",
         "does not exist" + kNearest +
             "above it, in 'in/xa/' ('xa.tap'): write <[string8][input_folder][in/xa/]>",
         "in/xa/"},
        {"a misspelt folder, missing", "airport/",
         "does not exist" + kNearest +
             "beside it, in 'airports/lsgy/' ('lsgy.tap'): write <[string8][input_folder][airports/]>",
         "airports/"},
        {"a misspelt folder above a missing one", "airprots/lsgy/",
         "does not exist" + kNearest +
             "beside it, in 'airports/lsgy/' ('lsgy.tap'): write <[string8][input_folder][airports/]>",
         "airports/"},
        {"the placement file itself", "in/xa/xa.tap",
         "is not a folder" + kNearest +
             "in its own folder, 'in/xa/' ('xa.tap'): write <[string8][input_folder][in/xa/]>",
         "in/xa/"},
        {"missing, nothing near", "far/away/gone/", "does not exist: nothing of it is converted", ""},
        // "<missing>": a name the root does not hold; beside it lies the whole system, nothing near it.
        {"missing below the root", "/<missing>/xa/", "does not exist: nothing of it is converted", ""},
        {"a \"tsc\" pair's, missing", "in/xa/xa/", "does not exist: nothing of it is converted", "", "tsc"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        std::string input_folder = c.input_folder;
        if (const size_t at = input_folder.find("<missing>"); at != std::string::npos)
            input_folder.replace(at, 9, folder.path.filename().string() + "_missing");
        const std::string tap = TapText("XA", HelipadAndApronMembers());
        WriteFile(folder / "in/xa/xa.tap", tap);
        WriteFile(folder / "airports/lsgy/lsgy.tap", tap);
        fs::create_directories(folder / "far/away");
        const auto config_of = [&](const std::string& input_folder) {
            return ConfigText(
                {JobText({{input_folder, "out/", c.setting, c.setting.empty() ? "" : "mid/"}},
                         "                <[string8][folder_output_file_bundles][bundles/]>\n")},
                "        <[string8][world_airports_base_db_input][airports_base.bin]>\n"
                "        <[string8][world_airports_base_db_output][airports_base.bin]>\n");
        };
        WriteFile(folder / "config.txt", config_of(input_folder));
        ExpectNothingFoundUntilFixed(
            folder, "ERROR:  (input folder '" + input_folder + "' of folder pair 1 of job 1 " + c.why + ")",
            config_of, c.fixed);
    }
}

// A base list step that could not read or write its files is refused before any work, as a folder the run
// cannot create is: -13, one line saying what and naming the path and its key, and nothing written (no
// airport converted first, only to fail at the end).
TEST(TarmackerMistakes, BaseListFileThatCannotBeReadOrWrittenIsRefusedBeforeAnyAirport) {
    struct Case {
        const char* what;
        std::string input;   // world_airports_base_db_input
        std::string output;  // world_airports_base_db_output
        std::string line;    // "<folder>" the working folder, resolved
        bool unprivileged = false;
    };
    const Case kCases[] = {
        {"a folder as the list read", "lists/", "list.bin",
         "the base list it reads cannot be read: Is a directory: world_airports_base_db_input 'lists/'"},
        {"a list read below a file", "blocker/list.bin", "list.bin",
         "the base list it reads cannot be read: Not a directory: world_airports_base_db_input "
         "'blocker/list.bin'"},
        {"a folder as the list written", "list.bin", "lists",
         "the base list it writes is a folder: 'lists', world_airports_base_db_output 'lists'"},
        {"a folder as the text twin", "list.bin", "twin",
         "the text twin of the base list it writes is a folder: 'twin.txt', beside "
         "world_airports_base_db_output 'twin'"},
        {"a folder as the overview", "list.bin", "list.bin",
         "the overview it writes is a folder: 'airports_all.kml', in the working folder"},
        {"the list written into a missing folder", "list.bin", "missing/list.bin",
         "the folder of the base list it writes does not exist: '<folder>/missing/', "
         "world_airports_base_db_output 'missing/list.bin'"},
        {"the list written below a file", "list.bin", "blocker/list.bin",
         "the folder of the base list it writes is a file: '<folder>/blocker/', "
         "world_airports_base_db_output "
         "'blocker/list.bin'"},
        // Last: where the program cannot be run unprivileged, the test ends here.
        {"a list it cannot read", "ro/list.bin", "list.bin",
         "the base list it reads cannot be read: Permission denied: world_airports_base_db_input "
         "'ro/list.bin'",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
        WriteFile(folder / "blocker", "a file\n");
        fs::create_directories(folder / "lists");
        fs::create_directories(folder / "twin.txt");
        if (std::string(c.what) == "a folder as the overview")
            fs::create_directories(folder / kTarmackerKmlFile);
        WriteFile(folder / "ro/list.bin", "a list");
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{"in/", "out/", ""}})},
                             "        <[string8][world_airports_base_db_input][" + c.input +
                                 "]>\n"
                                 "        <[string8][world_airports_base_db_output][" +
                                 c.output + "]>\n"));
        std::string prefix;
        if (c.unprivileged) {
            std::string why;
            if (!UnprivilegedPrefix(folder.path, prefix, why)) GTEST_SKIP() << why;
            ASSERT_EQ(chmod((folder / "ro/list.bin").c_str(), 0), 0);
        }
        ExpectRunDoesNotStart(folder, prefix, c.line);
        if (c.unprivileged) chmod((folder / "ro/list.bin").c_str(), 0644);
    }
}

// README's examples of an input folder one level off (too low; too deep, and missing) are the program's own
// lines for those folders.
TEST(TarmackerMistakes, ReadmesInputFolderExamplesAreTheProgramsLines) {
    const std::string readme = ReadFile(std::string(TM_SOURCE_DIR) + "/README.md");
    for (const std::string input_folder : {"airports/lsgy/textures/", "airports/lsgy/lsgy/"}) {
        SCOPED_TRACE(input_folder);
        const std::string opening = "(input folder '" + input_folder + "'";
        const size_t at = readme.find(opening);
        ASSERT_NE(at, std::string::npos) << "README shows no such input folder";
        const size_t start = readme.find_first_not_of(' ', readme.rfind('\n', at) + 1);
        const std::string example = readme.substr(start, readme.find('\n', at) - start);
        scratch_folder folder;
        WriteFile(folder / "airports/lsgy/lsgy.tap", TapText("LSGY", HelipadAndApronMembers()));
        WriteFile(folder / "airports/lsgy/textures/wall.png", "png");
        WriteFile(folder / "airports/lsgy/textures/roof.png", "png");
        WriteFile(folder / "config.txt", ConfigText({JobText({{input_folder, "out/", ""}})}));
        const program_run run = RunProgram({"config.txt"});
        EXPECT_EQ(run.status, 152);
        const std::vector<std::string> problems = Problems(run.err);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems[0], example);
    }
}

// The banner and the usage asked for name every option and everything a run writes.
TEST(TarmackerProgram, BannerAndHelpNameEveryOptionAndEverythingARunWrites) {
    log_capture log;
    LogTarmackerBanner();
    std::string banner;
    for (const std::string& line : log.Messages()) banner += line + "\n";
    scratch_folder folder;
    const program_run help = RunProgram({"-h"});
    EXPECT_EQ(help.status, 0);
    const std::vector<std::string> kBoth = {"tm.stat_cache",
                                            "--convert-all",
                                            "--version",
                                            "-h",
                                            "--help",
                                            "airports_all.kml",
                                            "airports_problems.geojson",
                                            "airports_problems.html",
                                            "tm.log",
                                            "base list",
                                            "bundle"};
    for (const std::string& word : kBoth) {
        EXPECT_NE(banner.find(word), std::string::npos) << word;
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    EXPECT_NE(banner.find("conversion record"), std::string::npos);
    EXPECT_NE(help.out.find("<airport>.conversion_record"), std::string::npos);
    // Every file a run reads and writes.
    for (const char* named :
         {"output_folder", "intermediate_folder", "world_airports_base_db_output", "the configuration file",
          "input_folder", "world_airports_base_db_input", "cdnorigin/ios/airports_db/", "tarmacker_objects/",
          ".tm-<n>-<n>.journal", ".tm-<n>-<n>.tmp", "the conversion records"})
        EXPECT_NE(help.out.find(named), std::string::npos) << named;
}

}  // namespace

}  // namespace tarmacker_mistakes_test
