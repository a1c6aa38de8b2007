// The batch export of one folder pair: which placement files become airports, how many jobs run at once,
// where each airport's folder lies, and the summary with its error block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <mutex>
#include <regex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "converter/tmairport_pd_export_batch.h"
#include "converter_test_util.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_export_batch_test {

namespace {

using namespace converter_test;

const std::string kRule(92, '=');
const std::string kErrorsRule = "= ERRORS " + std::string(83, '=');
const std::string kProblemsRule = "= PROBLEMS " + std::string(81, '=');

struct run {
    tmlist<tmairport_pd_export_result> results;
    bool clean = false;
};

// The export of the placement files below input (ListPairAirports), with the filter setting as the
// configuration names it.
run Export(const std::string& input, const std::string& output, const std::string& setting = "",
           const std::vector<std::string>& filter = {}, uint32_t workers = 2) {
    const tmairport_pd_filter_setting filter_setting =
        AirportsFilterSettingOf(setting).value_or(tmairport_pd_filter_setting::kNone);
    tmairport_pd_export_settings settings{
        .output_folder = Path(output),
        .filter_setting = filter_setting,
        .convert = {.from_scene_folder = filter_setting == tmairport_pd_filter_setting::kTsc}};
    for (const std::string& text : filter) settings.airports_filter.Add(tmstring8::FromView(text));
    fs::create_directories(output);  // as the main loop does before the export
    run r;
    r.clean = ExportAirports(r.results, ListPairAirports(Path(input), settings), settings, workers);
    return r;
}

// A placement file with a comment of `padding` bytes: the same airport in a larger file.
std::string PaddedTapText(const std::string& icao, size_t padding) {
    return TapText(icao, padding == 0 ? "" : "        // " + std::string(padding, 'x') + "\n");
}

std::vector<std::string> Names(const tmlist<tmairport_pd_export_result>& results) {
    std::vector<std::string> names;
    for (const tmairport_pd_export_result& r : results) names.emplace_back(r.name.View());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Errors(const tmairport_pd_export_result& result) {
    std::vector<std::string> texts;
    for (const tmstring16& text : result.errors) texts.emplace_back(text.ToString8().View());
    return texts;
}

const tmairport_pd_export_result* Find(const tmlist<tmairport_pd_export_result>& results,
                                       const std::string& name) {
    for (const tmairport_pd_export_result& r : results) {
        if (r.name.View() == name) return &r;
    }
    return nullptr;
}

// The messages from the first summary rule on.
std::vector<std::string> Summary(const log_capture& log) {
    const std::vector<std::string> messages = log.Messages();
    const auto first = std::find(messages.begin(), messages.end(), kRule);
    return {first, messages.end()};
}

TEST(ExportBatch, PlacementFileAndItsAddendumAreOneAirport) {
    scratch_folder folder;
    WriteFile(folder / "in/a.tap", TapText("XA"));
    WriteFile(folder / "in/a_addendum.tap", TapText("XA"));
    WriteFile(folder / "in/sub/_addendum.tap", TapText("XB"));
    log_capture log;
    const run r = Export(folder / "in/", folder / "out/");
    EXPECT_TRUE(r.clean);
    EXPECT_EQ(Names(r.results), std::vector<std::string>{"a"});
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind("airport 0:  '", 0) == 0; }),
              1);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "airport 0:  '" + (folder / "in/a.tap") + "'"),
              messages.end());
    EXPECT_TRUE(fs::is_directory(folder / "out/a"));
}

TEST(ExportBatch, FilterSelectsOrDropsAirportsByTheirPath) {
    scratch_folder folder;
    WriteFile(folder / "in/EDDF.tap", TapText("EDDF"));
    WriteFile(folder / "in/lsgy/lsgy.tap", TapText("LSGY"));
    WriteFile(folder / "in/pacific/nffn.tap", TapText("NFFN"));
    struct Case {
        const char* what;
        std::string setting;
        std::vector<std::string> filter;
        std::vector<std::string> airports;
    };
    const std::vector<std::string> all = {"eddf", "lsgy", "nffn"};
    const Case kCases[] = {
        {"include, case ignored", "include", {"eddf", "PACIFIC"}, {"eddf", "nffn"}},
        {"include in capitals", "INCLUDE", {"eddf"}, {"eddf"}},
        {"exclude", "exclude", {"LSGY"}, {"eddf", "nffn"}},
        {"include nothing", "include", {"zzz"}, {}},
        {"empty text never matches", "include", {""}, {}},
        {"exclude with an empty text", "exclude", {""}, all},
        {"scene folders ignore the filter", "tsc", {"zzz"}, all},
        {"no setting", "", {"zzz"}, all},
        {"no filter texts", "include", {}, all},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        const run r = Export(folder / "in/", folder / "out/", c.setting, c.filter);
        EXPECT_TRUE(r.clean);
        EXPECT_EQ(Names(r.results), c.airports);
        if (c.airports.empty()) {
            // Nothing exported: only the closing rules and the outcome.
            std::vector<std::string> expected(3, kRule);
            expected.push_back("  0 airports:  0 converted, 0 converted with problems, 0 failed");
            EXPECT_EQ(Summary(log), expected);
        }
    }
}

// Converted airports (with or without problems) are listed first; then the failed ones with their errors
// and caught lines; then those converted with problems and their lines; then the outcome in numbers.
TEST(ExportBatch, SummaryListsAirportsThenErrorsThenProblemsThenTheOutcome) {
    tmlist<tmairport_pd_export_result> results;
    tmairport_pd_export_result& clean = results.Add({});
    clean.name = tmstring8::FromView("lsgy");
    clean.input_folder = Path("in/lsgy/");
    clean.input_shapes = 7;
    clean.input_points = 123;
    clean.ground_mesh_faces = 456;
    clean.custom_models = 2;
    tmairport_pd_export_result& failed = results.Add({});
    failed.name = tmstring8::FromView("nffn");
    failed.input_folder = Path("in/nffn/");
    failed.input_shapes = 7;
    failed.errors.Add(tmstring16::InitFromCString("first"));
    failed.errors.Add(tmstring16::InitFromCString("second"));
    failed.problems.Add(tmstring8::FromView("(cannot write file 'out/nffn/nffn.tmb')"));
    tmairport_pd_export_result& problems = results.Add({});
    problems.name = tmstring8::FromView("xsaf");
    problems.input_folder = Path("in/xsaf/");
    for (int i = 0; i < 23; ++i)
        problems.problems.Add(tmstring8::FromView("(line " + std::to_string(i) + ")"));
    log_capture log;
    LogExportSummary(results);
    std::vector<std::string> expected = {
        kRule,
        kRule,
        kRule,
        "  3 airports exported",
        "  airport 'lsgy':  input_shapes=(ns=007  np=00123)  ground_mesh=000456  cust_models=2  "
        "auto_height=1  input_folder='in/lsgy/'  error=0",
        "  airport 'xsaf':  input_shapes=(ns=000  np=00000)  ground_mesh=000000  cust_models=0  "
        "auto_height=1  input_folder='in/xsaf/'  error=0",
        kRule,
        kRule,
        kRule,
        kErrorsRule,
        kErrorsRule,
        kErrorsRule,
        "  ERROR airport 'nffn':  input_shapes=(ns=7  np=0)  ground_mesh=0  input_folder='in/nffn/'  error=1",
        "    ERROR = 'first'",
        "    ERROR = 'second'",
        "    LINE = '(cannot write file 'out/nffn/nffn.tmb')'",
        kErrorsRule,
        kErrorsRule,
        kErrorsRule,
        kProblemsRule,
        kProblemsRule,
        kProblemsRule,
        "  PROBLEMS airport 'xsaf':  input_folder='in/xsaf/'  lines=23",
    };
    for (int i = 0; i < 20; ++i) expected.push_back("    LINE = '(line " + std::to_string(i) + ")'");
    expected.insert(expected.end(),
                    {"    and 3 more", kProblemsRule, kProblemsRule, kProblemsRule, kRule, kRule, kRule,
                     "  3 airports:  1 converted, 1 converted with problems, 1 failed"});
    EXPECT_EQ(log.Messages(), expected);
}

// The summary of many airports, with names and error texts of many lengths up to most of a log line, at
// the widest line prefix (channel on, column 80): every line comes out whole, in order, and nothing else.
TEST(ExportBatch, LongSummaryKeepsEveryLineWholeAtTheWidestPrefix) {
    tmlist<tmairport_pd_export_result> results;
    std::vector<std::string> clean_lines, error_lines;
    for (uint32_t i = 0; i < 240; ++i) {
        tmairport_pd_export_result& r = results.Add({});
        const std::string name(1 + (i * 37) % 780, static_cast<char>('a' + i % 26));
        r.name = tmstring8::FromView(name);
        r.input_folder = Path("in/" + std::to_string(i) + "/");
        r.input_shapes = i;
        r.input_points = 3 * i;
        char numbers[160];
        if (i % 7 != 3) {
            std::snprintf(numbers, sizeof numbers, "input_shapes=(ns=%03u  np=%05u)  ground_mesh=%06u", i,
                          3 * i, 0u);
            clean_lines.push_back("  airport '" + name + "':  " + numbers +
                                  "  cust_models=0  auto_height=1  " + "input_folder='in/" +
                                  std::to_string(i) + "/'  error=0");
            continue;
        }
        const std::string text(1 + (i * 53) % 900, 'e');
        r.errors.Add(tmstring16::InitFromString8(text));
        std::snprintf(numbers, sizeof numbers, "input_shapes=(ns=%u  np=%u)  ground_mesh=0", i, 3 * i);
        error_lines.push_back("  ERROR airport '" + name + "':  " + numbers + "  input_folder='in/" +
                              std::to_string(i) + "/'  error=1");
        error_lines.push_back("    ERROR = '" + text + "'");
    }
    std::vector<std::string> expected(3, kRule);
    expected.push_back("  240 airports exported");
    expected.insert(expected.end(), clean_lines.begin(), clean_lines.end());
    expected.insert(expected.end(), 3, kRule);
    expected.insert(expected.end(), 3, kErrorsRule);
    expected.insert(expected.end(), error_lines.begin(), error_lines.end());
    expected.insert(expected.end(), 3, kErrorsRule);
    expected.insert(expected.end(), 3, kRule);
    expected.push_back("  240 airports:  206 converted, 0 converted with problems, 34 failed");

    log_capture log;
    tmsyslog::SetChannelPrefix(true);
    tmsyslog::SetColumn(80);
    LogExportSummary(results);
    std::vector<std::string> messages;
    for (const std::string& line : log.Lines()) {
        ASSERT_GT(line.size(), 80u);
        EXPECT_NE(line.find("-application:"), std::string::npos);
        messages.push_back(line.substr(80));
    }
    EXPECT_EQ(messages, expected);
}

// A placement file that does not load is not dropped silently: it gives a result with its error, the run
// is not clean, and the summary's error block names it, with the file line and the member of a value that
// cannot be true.
TEST(ExportBatch, PlacementFileThatDoesNotLoadGivesAnErrorResult) {
    scratch_folder folder;
    WriteFile(folder / "in/good.tap", TapText("XGOO"));
    WriteFile(folder / "in/broken.tap", BrokenTapText());
    WriteFile(folder / "in/empty.tap", "");
    log_capture log;
    const run r = Export(folder / "in/", folder / "out/");
    EXPECT_FALSE(r.clean);
    EXPECT_EQ(Names(r.results), (std::vector<std::string>{"broken", "empty", "good"}));
    struct Case {
        const char* name;
        const char* reason;  // the placement file's load failure, in every line that tells it
    };
    const Case kCases[] = {
        {"broken",
         "line 6: 'tarmacs[0].points[1]' = (400 46.9): a position outside [-360, 360] x [-180, 180] degrees"},
        {"empty", "it is empty"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const tmairport_pd_export_result* result = Find(r.results, c.name);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->Failed());
        const std::string path = folder / "in/" + std::string(c.name) + ".tap";
        const std::string error = "error loading tap '" + path + "': " + c.reason;
        EXPECT_EQ(Errors(*result), std::vector<std::string>{error});
        const std::vector<std::string> messages = log.Messages();
        for (const std::string& line :
             {"ERROR:  (" + error + ")", "ERROR:  BUMMER -> airport_name '" + std::string(c.name) + "'",
              "    ERROR = '" + error + "'"}) {
            EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end()) << line;
        }
    }
    EXPECT_TRUE(Errors(*Find(r.results, "good")).empty());
}

// Two placement files with one airport name would write one airport folder: the later in list order is
// not exported and its error names both files, also when it is the larger file and so starts first.
TEST(ExportBatch, SecondPlacementFileOfOneNameIsNotExported) {
    struct Case {
        const char* what;
        size_t first_padding, second_padding;
    };
    const Case kCases[] = {
        {"files of one size", 0, 0},
        {"the later file is larger and starts first", 0, 4000},
        {"the earlier file is larger", 4000, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/a/X.tap", PaddedTapText("XA", c.first_padding));
        WriteFile(folder / "in/b/x.tap", PaddedTapText("XB", c.second_padding));
        for (const uint32_t workers : {1u, 2u}) {
            SCOPED_TRACE(workers);
            log_capture log;
            const run r = Export(folder / "in/", folder / "out/", "", {}, workers);
            EXPECT_FALSE(r.clean);
            ASSERT_EQ(r.results.Count(), 2u);
            EXPECT_EQ(std::string(r.results[0].input_folder.ToString8().View()), folder / "in/a/");
            EXPECT_TRUE(Errors(r.results[0]).empty());
            const tmairport_pd_export_result& second = r.results[1];
            EXPECT_EQ(std::string(second.input_folder.ToString8().View()), folder / "in/b/");
            EXPECT_EQ(Errors(second), std::vector<std::string>{"not exported: '" + (folder / "in/b/x.tap") +
                                                               "' has the airport name of '" +
                                                               (folder / "in/a/X.tap") + "'"});
        }
    }
}

// Jobs start with the largest placement file; files of one size, and files that cannot be sized (last),
// keep their list order.
TEST(ExportBatch, StartOrderIsLargestFileFirstThenListOrder) {
    scratch_folder folder;
    WriteFile(folder / "a.tap", PaddedTapText("XA", 100));
    WriteFile(folder / "b.tap", PaddedTapText("XB", 3000));
    WriteFile(folder / "c.tap", PaddedTapText("XC", 100));
    WriteFile(folder / "d.tap", PaddedTapText("XD", 900));
    tmlist<tmfilename> paths;
    for (const char* name : {"a.tap", "gone.tap", "b.tap", "c.tap", "gone2.tap", "d.tap"})
        paths.Add(Path(folder / name));
    const tmlist<uint64_t> order = ExportStartOrder(paths);
    EXPECT_EQ(std::vector<uint64_t>(order.begin(), order.end()), (std::vector<uint64_t>{2, 5, 0, 3, 1, 4}));
    EXPECT_TRUE(ExportStartOrder(tmlist<tmfilename>()).IsEmpty());
}

// The airports start largest file first (with one worker the progress lines show that order), yet the
// results and the summary keep the list order on any number of workers.
TEST(ExportBatch, ResultsAndSummaryKeepListOrderWhileLargestFilesStartFirst) {
    scratch_folder folder;
    const std::vector<std::pair<std::string, size_t>> airports = {
        {"a", 0}, {"b", 6000}, {"c", 0}, {"d", 3000}, {"e", 10}};
    for (const auto& [name, padding] : airports)
        WriteFile(folder / ("in/" + name + ".tap"), PaddedTapText("XA", padding));
    const std::vector<std::string> list_order = {"a", "b", "c", "d", "e"};
    for (const uint32_t workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        log_capture log;
        const run r = Export(folder / "in/", folder / "out/", "", {}, workers);
        EXPECT_TRUE(r.clean);
        std::vector<std::string> results;
        for (const tmairport_pd_export_result& result : r.results) results.emplace_back(result.name.View());
        EXPECT_EQ(results, list_order);
        std::vector<std::string> started, summary;
        for (const std::string& message : log.Messages()) {
            if (message.rfind("airport ", 0) == 0 && message.find("/5:  name='") != std::string::npos)
                started.push_back(message.substr(message.find("name='") + 6, 1));
            if (message.rfind("  airport '", 0) == 0) summary.push_back(message.substr(11, 1));
        }
        EXPECT_EQ(summary, list_order);
        if (workers == 1) {
            EXPECT_EQ(started, (std::vector<std::string>{"b", "d", "e", "a", "c"}));
        }
    }
}

// The first placement file of each name wins in list order also while workers make the next jobs
// themselves: three folders with the same four names give four airports from the first folder and eight
// errors, each naming its file and the first one.
TEST(ExportBatch, RepeatedNamesOnManyWorkersKeepTheFirstInListOrder) {
    scratch_folder folder;
    const std::vector<std::string> subfolders = {"a", "b", "c"};
    const std::vector<std::string> names = {"n0", "n1", "n2", "n3"};
    for (const std::string& sub : subfolders) {
        for (const std::string& name : names)
            WriteFile(folder / ("in/" + sub + "/" + name + ".tap"), TapText("XA"));
    }
    log_capture log;
    const std::string in = folder / "in/";
    const run r = Export(in, folder / "out/", "", {}, 4);
    EXPECT_FALSE(r.clean);
    ASSERT_EQ(r.results.Count(), 12u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        int clean = 0;
        for (const tmairport_pd_export_result& result : r.results) {
            if (std::string(result.name.View()) != name) continue;
            const std::string sub(result.input_folder.ToString8().View().substr(in.size(), 1));
            if (result.errors.IsEmpty()) {
                ++clean;
                EXPECT_EQ(sub, "a");
                continue;
            }
            EXPECT_EQ(Errors(result),
                      std::vector<std::string>{
                          "not exported: '" + (folder / ("in/" + sub + "/" + name + ".tap")) +
                          "' has the airport name of '" + (folder / ("in/a/" + name + ".tap")) + "'"});
        }
        EXPECT_EQ(clean, 1);
    }
}

// The last folder "country_<code>" above a placement file puts its airport under <code>; a code that
// cannot name a folder is left out with a warning.
TEST(ExportBatch, CountryFolderPutsTheAirportOneLevelDeeper) {
    struct Case {
        std::string tap;
        std::string folder;  // the airport's folder below out/
        std::string warning;
    };
    const Case kCases[] = {
        {"country_xx/ap.tap", "xx/ap", ""},
        {"country_aa/country_xx/ap.tap", "xx/ap", ""},
        {"country_de/sub/deeper/ap.tap", "de/ap", ""},
        {"country_/ap.tap", "ap", ""},
        {"AP.Final.TAP", "ap.final", ""},
        {"country_../ap.tap", "ap",
         "WARNING:  country '..' of airport 'ap' cannot name a folder ('..' component): left out"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tap);
        scratch_folder folder;
        WriteFile(folder / ("in/" + c.tap), TapText("XA"));
        log_capture log;
        const run r = Export(folder / "in/", folder / "out/");
        EXPECT_TRUE(r.clean);
        EXPECT_TRUE(fs::is_directory(folder / ("out/" + c.folder)));
        const std::vector<std::string> messages = log.Messages();
        if (!c.warning.empty()) {
            EXPECT_NE(std::find(messages.begin(), messages.end(), c.warning), messages.end());
        }
    }
}

// A "country_" at the very start of the path is no country folder.
TEST(ExportBatch, CountryAtTheStartOfThePathIsNoCountry) {
    scratch_folder folder;
    WriteFile(folder / "country_xx/ap.tap", TapText("XA"));
    log_capture log;
    const run r = Export("country_xx/", folder / "out/");
    EXPECT_TRUE(r.clean);
    EXPECT_TRUE(fs::is_directory(folder / "out/ap"));
    EXPECT_FALSE(fs::exists(folder / "out/xx"));
}

// The demo airports (the sample, lsgy and nffn), three copies of each, exported on 8 workers: every line of
// the log holds one message, whole. Messages written in two calls ("merging identicial materials: ..."
// continued by "  merge to a total of ...") are finished on their own line while other workers log; no
// line starts inside another.
TEST(ExportBatch, EightWorkersOverTheDemoAirportsLogOneMessageALine) {
    scratch_folder folder;
    for (int copy = 1; copy <= 3; ++copy) {
        const std::string n = std::to_string(copy);
        fs::create_directories(folder / ("in/sample" + n));
        fs::copy(fs::path(TM_SOURCE_DIR) / "examples/sample_airport", folder / ("in/sample" + n));
        fs::rename(folder / ("in/sample" + n + "/sample.tap"),
                   folder / ("in/sample" + n + "/sample" + n + ".tap"));
        for (const std::string real : {"lsgy", "nffn"}) {
            fs::create_directories(folder / ("in/" + real + n));
            fs::copy_file(fs::path(TM_TEST_DATA_DIR) / "airportdata" / (real + ".tap"),
                          folder / ("in/" + real + n + "/" + real + n + ".tap"));
        }
    }
    const log_capture log;
    const run r = Export(folder / "in/", folder / "out/", "", {}, 8);
    EXPECT_TRUE(r.clean);
    EXPECT_EQ(r.results.Count(), 9u);

    const std::regex prefix(" *[0-9]+\\.[0-9]{2}:   ");
    const std::regex prefix_inside("[0-9]\\.[0-9]{2}:   ");
    const std::regex merging(
        "merging identicial materials:  geometries=[0-9]+  materials=[0-9]+  merge to a total of [0-9]+ "
        "materials\\.");
    // Messages that begin a line of their own: found anywhere else, they were glued to another.
    const std::regex line_start("(airport [0-9]+/[0-9]+:  name=|airport [0-9]+:  '|merging identicial)");
    uint64_t merges = 0;
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GT(lines.size(), 50u);
    for (const std::string& line : lines) {
        std::smatch start;
        ASSERT_TRUE(std::regex_search(line, start, prefix, std::regex_constants::match_continuous)) << line;
        const std::string message = line.substr(start.length());
        EXPECT_FALSE(std::regex_search(message, prefix_inside)) << line;
        std::smatch found;
        if (std::regex_search(message, found, line_start)) {
            EXPECT_EQ(found.position(), 0) << line;
        }
        if (message.starts_with("merging identicial")) {
            ++merges;
            EXPECT_TRUE(std::regex_match(message, merging)) << line;
        }
    }
    EXPECT_GE(merges, 9u) << "each airport merges materials at least once";
}

// The calling thread keeps at most n works outstanding: with 4 workers, the fifth work is made and posted
// only after one of the first four has ended.
TEST(ExportJobs, FifthJobWaitsUntilOneOfFourEnds) {
    std::counting_semaphore<8> permits(0);
    std::atomic<int> made{0};
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::thread runner([&] {
        RunExportJobs(5, 4, [&](uint64_t) -> tmsysthread_job::work {
            ++made;
            return [&](uint64_t) {
                ++started;
                permits.acquire();
                ++ended;
            };
        });
    });
    const auto wait_for = [](const std::atomic<int>& value, int n) {
        for (int i = 0; i < 2000 && value.load() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return value.load();
    };
    EXPECT_EQ(wait_for(started, 4), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(made.load(), 4);
    EXPECT_EQ(started.load(), 4);
    permits.release();
    EXPECT_EQ(wait_for(started, 5), 5);
    EXPECT_EQ(made.load(), 5);
    permits.release(4);
    runner.join();
    EXPECT_EQ(ended.load(), 5);
}

// Zero workers count as one; empty works are skipped; every other work runs once.
TEST(ExportJobs, EveryWorkRunsOnceWithAnyWorkerCount) {
    for (const uint32_t workers : {0u, 1u, 3u, 16u}) {
        SCOPED_TRACE(workers);
        std::mutex lock;
        std::vector<int> runs(40, 0);
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        RunExportJobs(runs.size(), workers, [&](uint64_t i) -> tmsysthread_job::work {
            if (i % 10 == 9) return {};
            return [&, i](uint64_t) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --running;
                const std::lock_guard guard(lock);
                ++runs[i];
            };
        });
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], i % 10 == 9 ? 0 : 1) << i;
        EXPECT_LE(most.load(), static_cast<int>(std::max(1u, workers)));
    }
}

// The workers share the calling thread's cores: while every worker is busy, a worker on every core has no
// core to spare (its image loop and compressions stay on it), and fewer workers than cores get their part
// of the rest. The caller keeps its own setting.
TEST(ExportJobs, BusyWorkersShareTheCallersCores) {
    struct Case {
        uint32_t caller_spare;  // the calling thread's spare cores: it may use one more core
        uint32_t works;         // as many workers as works, all busy at once
        uint32_t expected;      // each work's spare cores
    };
    const Case cases[] = {
        {6, 7, 0}, {7, 8, 0}, {3, 8, 0}, {7, 2, 3}, {7, 3, 1}, {7, 1, 7}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.works << " workers on " << c.caller_spare + 1 << " cores");
        const tmsysthread_spare_cores caller(c.caller_spare);
        std::latch all_busy(c.works);
        std::mutex lock;
        std::vector<uint32_t> seen;
        RunExportJobs(c.works, c.works, [&](uint64_t) -> tmsysthread_job::work {
            return [&](uint64_t) {
                {
                    const std::lock_guard guard(lock);
                    seen.push_back(GetSpareCores());
                }
                all_busy.arrive_and_wait();  // no worker ends before every work has looked
            };
        });
        EXPECT_EQ(seen, std::vector<uint32_t>(c.works, c.expected));
        EXPECT_EQ(GetSpareCores(), c.caller_spare);
    }
}

// A worker that finds no work left hands its core to those still working: a work running on takes the
// cores of the others' workers as they end.
TEST(ExportJobs, WorkerWithoutWorkLeftHandsItsCoreToTheOthers) {
    const tmsysthread_spare_cores caller(7);  // 8 cores
    std::latch first_seen(1);
    uint32_t while_both_work = 0;
    uint32_t after_the_other_ended = 0;
    RunExportJobs(2, 2, [&](uint64_t i) -> tmsysthread_job::work {
        if (i == 0) return [&](uint64_t) { first_seen.wait(); };
        return [&](uint64_t) {
            while_both_work = GetSpareCores();
            first_seen.count_down();
            for (int k = 0; k < 2000 && GetSpareCores() != 7; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            after_the_other_ended = GetSpareCores();
        };
    });
    EXPECT_EQ(while_both_work, 3u);
    EXPECT_EQ(after_the_other_ended, 7u);
}

// Workers that end a work make the next one themselves: the works are still made one at a time and in
// index order, never more than max(1, n) of them made and not yet ended.
TEST(ExportJobs, WorksAreMadeOneAtATimeInIndexOrder) {
    for (const uint32_t workers : {1u, 2u, 5u}) {
        SCOPED_TRACE(workers);
        constexpr uint64_t kCount = 300;
        std::vector<uint64_t> order;  // written only inside make_work
        std::atomic<int> making{0};
        std::atomic<int> overlapping{0};
        std::atomic<int> outstanding{0};
        std::atomic<int> most{0};
        RunExportJobs(kCount, workers, [&](uint64_t i) -> tmsysthread_job::work {
            if (++making != 1) ++overlapping;
            order.push_back(i);
            std::this_thread::yield();
            const int now = ++outstanding;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            --making;
            if (i % 7 == 3) {
                --outstanding;
                return {};
            }
            return [&](uint64_t) {
                std::this_thread::yield();
                --outstanding;
            };
        });
        EXPECT_EQ(overlapping.load(), 0);
        ASSERT_EQ(order.size(), kCount);
        for (uint64_t i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
        EXPECT_LE(most.load(), static_cast<int>(workers));
        EXPECT_EQ(outstanding.load(), 0);
    }
}

}  // namespace

}  // namespace tmairport_pd_export_batch_test
