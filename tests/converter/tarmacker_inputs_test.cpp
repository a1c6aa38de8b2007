// What a run finds and what it tells: every input found or named (folders that cannot be read, names
// beyond ASCII, files below the search depth or holding "\"), every failure with the system's reason, the
// console's streams, the arguments, and a last line that tells the run's outcome.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "converter/tarmacker.h"
#include "converter_test_util.h"
#include "foundation/tmutf8.h"
#include "reflection/tm2file.h"
#include "reflection/tmsysfile_bundle.h"
#include "tests/foundation/log_capture.h"

namespace {

using namespace converter_test;

size_t CountStarting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

// A configuration of one job with one pair from in/ to out/ below the folder, written as config.txt.
std::string WriteOnePairConfig(const scratch_folder& folder, const std::string& job_members = "") {
    const std::string config = folder / "config.txt";
    WriteFile(config, ConfigText({JobText({{folder / "in/", folder / "out/", ""}}, job_members)}));
    return config;
}

// Folder permissions for a test; the scratch folder can be removed again afterwards, also when the test
// runs without root.
struct mode_scope {
    mode_scope(std::string path, mode_t mode) : path(std::move(path)) { ::chmod(this->path.c_str(), mode); }
    ~mode_scope() { ::chmod(path.c_str(), 0755); }
    std::string path;
};

// An input folder or a folder below it that the program may not read (a permissions or network-share
// problem) fails its pair with -104 and an error line naming the folder and the system's reason; the
// airports it can read still convert, and the last lines count the folder. A run that could then read no
// airport at all converts nothing and writes nothing: no pair's summary, no output folder.
TEST(TarmackerInputs, FolderThatCannotBeReadFailsItsPairNamingTheReason) {
    struct Case {
        const char* what;
        std::string locked;     // below the folder
        bool converts_a;        // in/a.tap is read
        std::string pair_line;  // the pair's last line; empty: none, and no output folder
    };
    const Case kCases[] = {
        {"a subfolder", "in/locked/", true,
         "  1 airport:  1 converted, 0 converted with problems, 0 failed, 1 folder failed"},
        {"the input folder", "in/", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
        WriteFile(folder / "in/locked/b.tap", TapText("XB", HelipadAndApronMembers()));
        const std::string config = WriteOnePairConfig(folder);
        std::string prefix;
        std::string why;
        if (!UnprivilegedPrefix(folder.path, prefix, why)) GTEST_SKIP() << why;
        const mode_scope locked(folder / c.locked, 0);
        const program_run run = RunProgram({config}, prefix);
        EXPECT_EQ(run.status, 152);
        const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
        const std::string line =
            "ERROR:  (folder '" + (folder / c.locked) +
            "' cannot be read: Permission denied: its placement files are not converted)";
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << ReadFile(folder / "tm.log");
        EXPECT_NE(run.err.find(line), std::string::npos) << "errors go to standard error";
        EXPECT_EQ(run.out.find(line), std::string::npos);
        EXPECT_EQ(fs::exists(folder / "out/xa/xa.tsc") || fs::exists(folder / "out/a/a.tsc"), c.converts_a);
        EXPECT_FALSE(fs::exists(folder / "out/b"));
        if (c.pair_line.empty()) {
            EXPECT_EQ(CountStarting(log, "  0 airports:"), 0u);
            EXPECT_FALSE(fs::exists(folder / "out"));
        } else {
            EXPECT_EQ(CountStarting(log, c.pair_line), 1u);
        }
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(),
                  std::string("run:  ") + (c.converts_a ? "1 airport" : "0 airports") +
                      " converted, 0 converted with problems, 0 failed, 1 folder failed:  exit code -104");
    }
}

// A configuration path with characters beyond ASCII (the argument is the path's UTF-8 bytes) loads, and its
// folders with such characters are read and written.
TEST(TarmackerInputs, ConfigurationPathWithAccentsLoads) {
    scratch_folder folder;
    WriteFile(folder / "\xc3\xafn/a.tap", TapText("XA", HelipadAndApronMembers()));
    const std::string config = folder / "d\xc3\xadr/c\xc3\xb6nfig.txt";
    WriteFile(config, ConfigText({JobText({{folder / "\xc3\xafn/", folder / "\xc3\xb6ut/", ""}})}));
    const program_run run = RunProgram({"d\xc3\xadr/c\xc3\xb6nfig.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "\xc3\xb6ut/a/a.tsc"));
    EXPECT_EQ(run.err, "");
}

// Names beyond Latin-1 keep their own characters: two airports whose names would both narrow to "??" are
// two airports with their own folders, files and bundles (the bundle names its files as stored names do),
// and every line of the log is UTF-8 naming the real file, a Latin-1 name's too.
TEST(TarmackerInputs, NamesBeyondLatin1AreTheirOwnAirports) {
    scratch_folder folder;
    const std::string narita = "\xe6\x88\x90\xe7\x94\xb0";  // U+6210 U+7530
    const std::string haneda = "\xe7\xbe\xbd\xe7\x94\xb0";  // U+7FBD U+7530
    const std::string zurich = "z\xc3\xbcrich";
    WriteFile(folder / ("in/" + narita + ".tap"), TapText("XNRT", HelipadAndApronMembers()));
    WriteFile(folder / ("in/" + haneda + ".tap"), TapText("XHND", HelipadAndApronMembers()));
    WriteFile(folder / ("in/" + zurich + ".tap"), TapText("XZRH", HelipadAndApronMembers()));
    const std::string config = WriteOnePairConfig(
        folder, "                <[string8][folder_output_file_bundles][" + (folder / "bundles/") + "]>\n");
    const program_run run = RunProgram({config});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : {narita, haneda, zurich}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(folder / ("out/" + name + "/" + name + ".tsc")));
        const std::string bundle_path = folder / ("bundles/" + name + ".tbf");
        ASSERT_TRUE(fs::exists(bundle_path));
        tmsysfile_bundle bundle;
        tm2file file;
        ASSERT_TRUE(file.LoadFile(tmfilename::InitFromUtf8(bundle_path), TmObjectRef(bundle)));
        EXPECT_TRUE(bundle.HasFile(tmfilename::InitFromUtf8(name + ".tsc"))) << "the bundle holds its files";
        EXPECT_TRUE(bundle.HasFile(tmfilename::InitFromUtf8(name + ".tmb")));
        // The scenery place names its scene as the bundle stores the files' names.
        tmsimulator_scenery_place place;
        ASSERT_TRUE(LoadSceneryPlace(tmfilename::InitFromUtf8(folder / ("out/" + name + "/" + name + ".tsc")),
                                     place));
        EXPECT_EQ(place.geometry.View(),
                  tmstring8::InitStoredName(tmstring16::InitFromUtf8(name).View()).View());
    }
    EXPECT_FALSE(fs::exists(folder / "out/??"));
    const std::string log = ReadFile(folder / "tm.log");
    EXPECT_NE(TmUtf8Classify(reinterpret_cast<const uint8_t*>(log.data()), log.size()).kind,
              tmutf8_kind::kOther);
    const std::vector<std::string> messages = LogMessages(log);
    for (const std::string& name : {narita, haneda, zurich}) {
        EXPECT_TRUE(Contains(messages, "  airport '" + name + "':")) << name;
        EXPECT_TRUE(Contains(messages, "'" + (folder / ("in/" + name + ".tap")) + "'")) << name;
    }
    EXPECT_FALSE(Contains(messages, "??"));
}

// Placement files the listing finds but the export does not convert are named and counted: a folder below
// the search depth (one warning naming it and the depth), a name holding "\" (one error line in the whole
// run, though the start-up check and the export both list the folder; a failed airport).
TEST(TarmackerInputs, PlacementFilesLeftOutAreNamedAndCounted) {
    scratch_folder folder;
    WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
    WriteFile(folder / "in/1/2/3/4/5/five.tap", TapText("XF", HelipadAndApronMembers()));
    WriteFile(folder / "in/1/2/3/4/5/6/six.tap", TapText("XS", HelipadAndApronMembers()));
    WriteFile(folder / "in/1/2/3/4/5/6/7/seven_addendum.tap", TapText("XS"));  // no airport of its own
    WriteFile(folder / "in/x\\y.tap", TapText("XY", HelipadAndApronMembers()));
    const std::string config = WriteOnePairConfig(folder);
    const program_run run = RunProgram({config});
    EXPECT_EQ(run.status, 152);
    const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
    EXPECT_EQ(
        CountStarting(log, "WARNING:  (folder '" + (folder / "in/1/2/3/4/5/6/") +
                               "' lies below the search depth of 5 folders: its 1 placement file is not "
                               "converted)"),
        1u);
    EXPECT_EQ(
        CountStarting(log, "ERROR:  (placement file '" + (folder / "in/x\\y.tap") +
                               "' is not converted: its name holds '\\', which separates folders here)"),
        1u);
    EXPECT_FALSE(Contains(log, "WARNING:  (file name")) << "the name is told once";
    EXPECT_TRUE(Contains(log, "  ERROR airport 'x\\y':"));
    EXPECT_EQ(CountStarting(log,
                            "  4 airports:  2 converted, 0 converted with problems, 1 failed, 1 below the "
                            "search depth"),
              1u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(
        log.back(),
        "run:  2 airports converted, 0 converted with problems, 1 failed, 0 folders failed:  exit code -104");
}

// A log file that cannot be written (here a folder of that name) is told once on standard error; the run
// goes on and converts.
TEST(TarmackerInputs, LogFileThatIsAFolderIsToldOnStandardError) {
    scratch_folder folder;
    fs::create_directories(folder / "tm.log");
    WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
    const program_run run = RunProgram({WriteOnePairConfig(folder)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.err,
        "ERROR:  (log file 'tm.log' cannot be opened: Is a directory; the log goes to the console only)\n");
    EXPECT_TRUE(fs::exists(folder / "out/a/a.tsc"));
    EXPECT_NE(run.out.find("run:  1 airport converted"), std::string::npos) << "the console has the lines";
}

// A working folder the program may not write to: one line on standard error for the log, one for each of
// the stat cache, the problems map and report, which go there too; the run goes on, and fails at its end
// (-104) for the map and report it could not write, which its last line names.
TEST(TarmackerInputs, UnwritableWorkingFolderIsToldOnStandardError) {
    scratch_folder folder;
    WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
    const std::string config = WriteOnePairConfig(folder);
    fs::create_directories(folder / "out");
    std::string prefix;
    std::string why;
    if (!UnprivilegedPrefix(folder.path, prefix, why)) GTEST_SKIP() << why;
    const mode_scope read_only(folder.path.string(), 0555);
    const program_run run = RunProgram({config}, prefix);
    EXPECT_EQ(run.status, 152);
    EXPECT_NE(run.out.find(", problems map not written, problems report not written:  exit code -104"),
              std::string::npos)
        << run.out;
    // The log's line comes before the log is set up, without a time.
    EXPECT_EQ(
        run.err.substr(0, run.err.find('\n')),
        "ERROR:  (log file 'tm.log' cannot be opened: Permission denied; the log goes to the console only)");
    const std::vector<std::string> lines = LogMessages(run.err);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 1, lines.end()),
        (std::vector<std::string>{
            "WARNING:  (stat cache 'tm.stat_cache' cannot be written: Permission denied: the next run "
            "digests "
            "its files)",
            "ERROR:  (problems map 'airports_problems.geojson' cannot be written: Permission denied)",
            "ERROR:  (problems report 'airports_problems.html' cannot be written: Permission denied)"}));
    EXPECT_TRUE(fs::exists(folder / "out/a/a.tsc"));
    EXPECT_FALSE(fs::exists(folder / "tm.log"));
    EXPECT_FALSE(fs::exists(folder / kTarmackerProblemsMapFile));
    EXPECT_FALSE(fs::exists(folder / kTarmackerProblemsReportFile));
}

// The usage asked for leaves the log file of the last run as it was, and makes none.
TEST(TarmackerInputs, HelpLeavesTheLogFileAsItWas) {
    for (const char* option : {"-h", "--help"}) {
        SCOPED_TRACE(option);
        for (const bool earlier_log : {true, false}) {
            scratch_folder folder;
            if (earlier_log) WriteFile(folder / "tm.log", "the last run's log\n");
            const program_run run = RunProgram({option});
            EXPECT_EQ(run.status, 0);
            EXPECT_NE(run.out.find("usage: tarmacker [--convert-all] <configuration file>"),
                      std::string::npos);
            if (earlier_log) {
                EXPECT_EQ(ReadFile(folder / "tm.log"), "the last run's log\n");
            } else {
                EXPECT_FALSE(fs::exists(folder / "tm.log"));
            }
        }
    }
}

// Exactly one configuration file runs: more, or an option after the file, print one line saying what to
// write instead and the usage, and end with -13 (243) before anything is converted.
TEST(TarmackerInputs, ArgumentsBeyondTheConfigurationEndWithMinus13) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case kCases[] = {
        {{"config.txt", "other.txt"}, "ERROR:  (tarmacker takes one configuration file: 2 given)"},
        {{"config.txt", "-h"}, "ERROR:  (the option '-h' takes no other argument: tarmacker -h)"},
        {{"config.txt", "config.txt", "config.txt"},
         "ERROR:  (tarmacker takes one configuration file: 3 given)"},
        {{"-h", "config.txt"}, "ERROR:  (the option '-h' takes no other argument: tarmacker -h)"},
        {{"--convert-all", "-x"},
         "ERROR:  ('-x' is no configuration file: tarmacker --convert-all <configuration file>)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        scratch_folder folder;
        WriteFile(folder / "in/a.tap", TapText("XA"));
        WriteOnePairConfig(folder);
        const program_run run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, 243);
        EXPECT_NE(run.out.find("usage: tarmacker [--convert-all] <configuration file>"), std::string::npos);
        EXPECT_EQ(LogMessages(run.err), std::vector<std::string>{c.line});
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
}

// A write on a full disk (the output folder on a small tmpfs, mounted in a mount namespace of the
// program's own) names the file and "No space left on device"; the airport fails and the run ends -104.
TEST(TarmackerInputs, FullDiskWriteNamesNoSpaceLeftOnDevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (std::system("unshare --mount -- sh -c 'mount -t tmpfs -o size=8k tmpfs /mnt' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine does not allow a tmpfs in a mount namespace (unshare --mount)";
    scratch_folder folder;
    WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
    fs::create_directories(folder / "out");
    const std::string config = WriteOnePairConfig(folder);
    // $0 is the program, "$@" its argument.
    const program_run run = RunProgram(
        {config}, "unshare --mount -- sh -c 'mount -t tmpfs -o size=8k tmpfs out && exec \"$0\" \"$@\"'");
    EXPECT_EQ(run.status, 152) << run.err;
    const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind("ERROR:  ", 0) == 0 && line.find("'" + (folder / "out/a/")) != std::string::npos &&
               line.find(": No space left on device") != std::string::npos;
    })) << ReadFile(folder / "tm.log");
    EXPECT_TRUE(Contains(log, "  ERROR airport 'a':"));
}

// A run of two pairs, one of which fails: each pair ends with its own line, and after them (and after the
// base list step) one line sums the whole run with the exit code it ends with. On the console, error lines
// go to standard error, the others to standard output, and together they read as the log file.
TEST(TarmackerInputs, LastLineSumsTheWholeRun) {
    scratch_folder folder;
    WriteFile(folder / "in1/a.tap", TapText("XA", HelipadAndApronMembers()));
    WriteFile(folder / "in1/b.tap", TapText("XB", HelipadAndApronMembers()));
    WriteFile(folder / "in2/broken.tap", BrokenTapText());
    WriteFile(
        folder / "config.txt",
        ConfigText(
            {JobText({{folder / "in1/", folder / "out1/", ""}, {folder / "in2/", folder / "out2/", ""}})},
            "        <[string8][world_airports_base_db_input][list.bin]>\n"
            "        <[string8][world_airports_base_db_output][list.bin]>\n"));
    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(run.status, 152);
    const std::string tm_log = ReadFile(folder / "tm.log");
    const std::vector<std::string> log = LogMessages(tm_log);
    EXPECT_EQ(CountStarting(log, "  2 airports:  2 converted, 0 converted with problems, 0 failed"), 1u);
    EXPECT_EQ(CountStarting(log, "  1 airport:  0 converted, 0 converted with problems, 1 failed"), 1u);
    EXPECT_TRUE(Contains(log, "airports_all.kml")) << "the base list step ran before the last line";
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "run:  2 airports converted, 0 converted with problems, 1 failed, 0 folders failed, base list "
              "updated, KML written (0 airports):  exit code -104");

    for (const std::string& line : LogMessages(run.err)) {
        EXPECT_TRUE(line.rfind("ERROR:  ", 0) == 0 || line.rfind("WARNING:  ", 0) == 0 ||
                    line.rfind("    ", 0) == 0)
            << line;
    }
    const std::vector<std::string> out = LogMessages(run.out);
    EXPECT_EQ(CountStarting(out, "ERROR:  ") + CountStarting(out, "WARNING:  "), 0u);
    EXPECT_NE(run.err.find("ERROR:  error converting"), std::string::npos);
    EXPECT_EQ(run.out.size() + run.err.size(), tm_log.size());
    const program_run together = [&] {
        const int status =
            std::system(("'" + std::string(TM_TARMACKER_PATH) + "' config.txt > both.txt 2>&1").c_str());
        program_run r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }();
    EXPECT_EQ(together.status, 152);
    // The times differ from run to run; the texts come in the order of the log file.
    EXPECT_EQ(LogMessages(ReadFile(folder / "both.txt")), LogMessages(ReadFile(folder / "tm.log")));
}

// A pair that finds nothing to convert where it looks says what its input folder holds instead, in one
// warning, so that the usual first mistakes show: scene folders one level too high for a "tsc" pair (or the
// input folder itself one), placement files in a "tsc" pair, scene folders in a pair without the setting,
// placement files all left out by the filter, files of other kinds, nothing at all. A run that finds no
// airport anywhere then ends with -104 (152); a pair that finds an airport says nothing of the kind.
TEST(TarmackerInputs, PairThatFindsNothingToConvertSaysWhatItsInputHolds) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // below the scratch folder, each with some bytes
        pair_text pair;
        std::string job_members;
        std::string found;  // the warning's words after its colon; empty: no warning
    };
    const std::string kTscLooks =
        "WARNING:  (input folder 'in/' of folder pair 1 of job 1 holds no scene folder where a \"tsc\" pair "
        "looks for them: ";
    const std::string kTapLooks =
        "WARNING:  (input folder 'in/' of folder pair 1 of job 1 holds no placement file to convert: ";
    const Case kCases[] = {
        {"scene folders one level too high",
         {"in/lsgy/lsgy.tsc", "in/lsgy/ground.png", "in/nffn/NFFN.tsc", "in/tex/a.png"},
         {"in/", "out/", "tsc", "mid/"},
         "",
         kTscLooks +
             "it holds 2 scene folders one level too high ('lsgy/' and 'nffn/'): scene folders are "
             "looked for at '<input_folder>/<group>/<scene>/'; put them in a folder of their own below "
             "it, or give the folder above it as input_folder)"},
        {"the input folder is a scene folder",
         {"lsgy/lsgy.tsc", "lsgy/tex/a.png"},
         {"lsgy/", "out/", "tsc", "mid/"},
         "",
         "WARNING:  (input folder 'lsgy/' of folder pair 1 of job 1 holds no scene folder where a \"tsc\" "
         "pair looks for them: it is itself a scene folder (it holds 'lsgy.tsc'), two levels too high: scene "
         "folders are looked for at '<input_folder>/<group>/<scene>/'; give the folder two levels above it "
         "as "
         "input_folder)"},
        {"placement files in a tsc pair",
         {"in/a/a.tap", "in/b.tap", "in/c.tap"},
         {"in/", "out/", "tsc", "mid/"},
         "",
         kTscLooks +
             "it holds 3 placement files ('b.tap', 'c.tap' and 1 more) and no scene folder: a \"tsc\" "
             "pair converts scene folders, a pair without that setting exports placement files)"},
        {"scene folders without the tsc setting",
         {"in/group/lsgy/lsgy.tsc", "in/__old/x/x.tsc"},
         {"in/", "out/", ""},
         "",
         kTapLooks + "it holds 1 scene folder ('group/lsgy/') and no placement file: a pair converts scene "
                     "folders with airports_filter_setting \"tsc\" and an intermediate_folder)"},
        {"placement files the filter leaves out",
         {"in/lsgy.tap", "in/x/lsgy_addendum.tap"},
         {"in/", "out/", "include"},
         "<[list_string8u][airports_filter][nffn ]>\n",
         kTapLooks + "it holds 2 placement files ('lsgy.tap' and 'x/lsgy_addendum.tap'), all left out: 1 "
                     "addendum file, 1 dropped by the job's airports_filter (airports_filter_setting "
                     "\"include\"))"},
        {"files of other kinds",
         {"in/a.wad", "in/b.WAD", "in/x/c.png", "in/x/y/README", "in/x/y/d.tsc"},
         {"in/", "out/", ""},
         "",
         kTapLooks +
             "it holds 5 files, none a placement file: 2 '.wad', 1 without extension, 1 '.png', 1 more, "
             "in 3 folders)"},
        {"an empty folder", {}, {"in/", "out/", ""}, "", kTapLooks + "it is empty)"},
        {"a placement file", {"in/a/a.tap"}, {"in/", "out/", ""}, "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        fs::create_directories(folder / c.pair.input_folder);
        for (const std::string& file : c.files)
            WriteFile(folder / file,
                      file.ends_with(".tap") ? TapText("XA", HelipadAndApronMembers()) : "bytes");
        WriteFile(folder / "config.txt", ConfigText({JobText({c.pair}, c.job_members)}));
        const program_run run = RunProgram({"config.txt"});
        EXPECT_EQ(run.status, c.found.empty() ? 0 : 152) << run.err;
        std::vector<std::string> warnings;
        for (const std::string& line : LogMessages(run.err))
            if (line.rfind("WARNING:", 0) == 0) warnings.push_back(line);
        EXPECT_EQ(warnings, c.found.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.found});
    }
}

// The input folder a pair names must be a folder: missing, or a file, the pair fails with a line that says
// which; a "tsc" pair's skipped scene folder counts as failed on the pair's last line.
TEST(TarmackerInputs, InputFolderThatIsNoFolderAndSkippedScenesFailTheirPair) {
    scratch_folder folder;
    WriteFile(folder / "file_in", "a file");
    WriteFile(folder / "scenes/entry/xbad/xbad.tsc", "not a scenery place file");
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{folder / "missing_in/", folder / "out1/", ""},
                                   {folder / "file_in", folder / "out2/", ""},
                                   {folder / "scenes/", folder / "out3/", "tsc", folder / "mid/"}})}));
    log_capture log;
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_TRUE(
        Contains(messages, "ERROR:  (input folder '" + (folder / "missing_in/") +
                               "' of folder pair 1 of job 1 does not exist: nothing of it is converted)"));
    EXPECT_TRUE(
        Contains(messages, "ERROR:  (input folder '" + (folder / "file_in") +
                               "' of folder pair 2 of job 1 is not a folder: nothing of it is converted)"));
    EXPECT_EQ(CountStarting(messages, "  1 airport:  0 converted, 0 converted with problems, 1 failed"), 1u);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(
        messages.back(),
        "run:  0 airports converted, 0 converted with problems, 1 failed, 2 folders failed:  exit code -104");
}

}  // namespace
