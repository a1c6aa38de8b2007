// Re-runs of the program over a small batch after one change each: exactly the airports the change touches
// are converted again, every other file keeps its inode and time, and the output tree is byte for byte what
// a fresh run over the same inputs writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"

namespace {

using namespace export_files_test;

// The batch: job 1 converts xgrd (a placement file alone), xobj (with a light configuration) and xpro (rings
// that cross and touch themselves, lines too short: problems told with their places), job 2 xful (a model,
// an animation and two images, one a colour image that takes an alpha companion), all bundled into tbf/.
void WriteBatch(const scratch_folder& folder) {
    CopyAirport(folder, "xgrd");
    CopyAirport(folder, "xobj");
    CopyAirport(folder, "xpro");
    WriteFullAirport(folder);
    ASSERT_TRUE(WriteSmoothPng(folder / "in/xful/wall_color.png", 16, 16, 3, 2));
}

std::string BatchConfig(bool debug_write) {
    const std::string bundles = "                <[string8][folder_output_file_bundles][tbf/]>\n";
    return ConfigText(
        {JobText({{"in/xgrd/", "out/", ""}, {"in/xobj/", "out/", ""}, {"in/xpro/", "out/", ""}}, bundles),
         JobText({{"in/xful/", "out/", ""}},
                 bundles + (debug_write ? "                <[bool][debug_write][true]>\n" : ""))});
}

struct run_outcome {
    int code = 0;
    std::vector<std::string> messages;
    std::set<std::string> up_to_date;  // the airports the run found up to date
};

run_outcome RunBatch(const scratch_folder& folder, const std::string& config,
                     const tarmacker_options& options = {}) {
    WriteFile(folder / "config.txt", config);
    run_outcome run;
    log_capture log;
    run.code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2, options);
    run.messages = log.Messages();
    for (const std::string& m : run.messages) {
        const size_t name = m.find("name='");
        if (m.rfind("airport ", 0) == 0 && m.ends_with("'  up to date") && name != std::string::npos)
            run.up_to_date.insert(m.substr(name + 6, m.size() - name - 6 - 13));
    }
    return run;
}

// A file's identity and time: the same after a run that did not write it.
struct file_state {
    ino_t inode = 0;
    int64_t time = 0;
    std::string bytes;
    bool operator==(const file_state&) const = default;
};

// Every file the runs write (below out/ and tbf/), relative to the folder.
std::map<std::string, file_state> Outputs(const scratch_folder& folder) {
    std::map<std::string, file_state> files;
    for (const char* top : {"out", "tbf"}) {
        if (!fs::exists(folder / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(folder / top)) {
            if (!e.is_regular_file()) continue;
            struct stat st {};
            EXPECT_EQ(stat(e.path().c_str(), &st), 0);
            files[fs::relative(e.path(), folder.path).string()] = {
                st.st_ino, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec,
                ReadFile(e.path().string())};
        }
    }
    return files;
}

std::map<std::string, std::string> Bytes(const std::map<std::string, file_state>& files) {
    std::map<std::string, std::string> bytes;
    for (const auto& [path, state] : files) bytes[path] = state.bytes;
    return bytes;
}

// The summary's lines of airports converted with problems and of failed ones.
std::vector<std::string> ProblemBlocks(const std::vector<std::string>& messages) {
    std::vector<std::string> lines;
    for (const std::string& m : messages) {
        if (m.rfind("  PROBLEMS airport", 0) == 0 || m.rfind("  ERROR airport", 0) == 0 ||
            m.rfind("    LINE = ", 0) == 0)
            lines.push_back(m);
    }
    return lines;
}

const std::set<std::string> kAll = {"xful", "xgrd", "xobj", "xpro"};

// The run's problems map, and the drawings of its report.
std::string ProblemsMap(const scratch_folder& folder) {
    return ReadFile(folder / "airports_problems.geojson");
}
std::vector<std::string> Drawings(const scratch_folder& folder) {
    const std::string report = ReadFile(folder / "airports_problems.html");
    std::vector<std::string> drawings;
    for (size_t at = report.find("<svg"); at != std::string::npos; at = report.find("<svg", at + 1))
        drawings.push_back(report.substr(at, report.find("</svg>", at) - at));
    return drawings;
}

TEST(TarmackerChanges, EachChangeConvertsExactlyTheAirportsItTouches) {
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&)> change;
        std::set<std::string> converted;  // converted again; the others up to date
        bool debug_write = false;         // job 2's setting for the second run
        tarmacker_options options = {};
    };
    const auto older = [](const std::string& path) {
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    };
    const Case kCases[] = {
        {"nothing", [](const scratch_folder&) {}, {}},
        {"placement file",
         [](const scratch_folder& f) {
             WriteFile(f / "in/xgrd/xgrd.tap", ReadFile(f / "in/xgrd/xgrd.tap") + "\n");
         },
         {"xgrd"}},
        {"image, newer time",
         [](const scratch_folder& f) { ASSERT_TRUE(WriteSmoothPng(f / "in/xful/tex0.png", 32, 32, 3, 9)); },
         {"xful"}},
        {"image, older time",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(WriteSmoothPng(f / "in/xful/tex0.png", 32, 32, 3, 9));
             older(f / "in/xful/tex0.png");
         },
         {"xful"}},
        {"alpha companion image added",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(WriteSmoothPng(f / "in/xful/wall_color_alpha.png", 16, 16, 1, 4));
             older(f / "in/xful/wall_color_alpha.png");
         },
         {"xful"}},
        {"model",
         [](const scratch_folder& f) {
             using namespace custom_model_test;
             tmxglscene_impexp model;
             const int32 material = AddMaterial(model, "lamp", "");
             AddGeometry(model, "beacon_light").patch_list.Add(SquarePatch(3, 0, material));
             SaveModel(f, "in/xful/beacon.tgi", model);
         },
         {"xful"}},
        {"light configuration",
         [](const scratch_folder& f) {
             WriteFile(f / "in/xobj/light_config.tmc", ReadFile(f / "in/xobj/light_config.tmc") + "\n");
         },
         {"xobj"}},
        {"setting of one job", [](const scratch_folder&) {}, {"xful"}, true},
        {"program version",
         [](const scratch_folder&) {},
         kAll,
         false,
         {.program_build = tmstring8::InitFromCString("build-id:another")}},
        {"output deleted", [](const scratch_folder& f) { fs::remove(f / "out/xobj/xobj.tsc"); }, {"xobj"}},
        {"output changed by hand",
         [](const scratch_folder& f) { WriteFile(f / "tbf/xgrd.tbf", ReadFile(f / "tbf/xgrd.tbf") + "!"); },
         {"xgrd"}},
        {"--convert-all",
         [](const scratch_folder&) {},
         kAll,
         false,
         {.convert_all = true, .program_build = {}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteBatch(folder);
        const run_outcome first = RunBatch(folder, BatchConfig(false));
        ASSERT_EQ(first.code, 0);
        EXPECT_TRUE(first.up_to_date.empty());
        c.change(folder);
        const std::map<std::string, file_state> before = Outputs(folder);

        const run_outcome again = RunBatch(folder, BatchConfig(c.debug_write), c.options);
        EXPECT_EQ(again.code, 0);
        std::set<std::string> up_to_date;
        std::set_difference(kAll.begin(), kAll.end(), c.converted.begin(), c.converted.end(),
                            std::inserter(up_to_date, up_to_date.begin()));
        EXPECT_EQ(again.up_to_date, up_to_date);
        EXPECT_EQ(ProblemBlocks(again.messages), ProblemBlocks(first.messages));
        const std::string map = ProblemsMap(folder);
        EXPECT_NE(map.find("\"xpro\""), std::string::npos);
        EXPECT_EQ(Drawings(folder).size(), 7u) << "XPRO's drawing and the close-ups of its six problems";

        // A file whose bytes stay the same is not written again, in an airport converted again too.
        const std::map<std::string, file_state> after = Outputs(folder);
        for (const auto& [path, state] : after) {
            const auto earlier = before.find(path);
            if (earlier == before.end() || earlier->second.bytes != state.bytes) continue;
            EXPECT_TRUE(earlier->second == state) << path << " was written again with the same bytes";
        }

        // What the re-run left is what a fresh run over the same inputs writes.
        for (const char* top : {"out", "tbf"}) fs::remove_all(folder / top);
        const run_outcome fresh = RunBatch(folder, BatchConfig(c.debug_write), c.options);
        ASSERT_EQ(fresh.code, 0);
        EXPECT_TRUE(Bytes(Outputs(folder)) == Bytes(after)) << "the output tree differs from a fresh run's";
        EXPECT_EQ(ProblemsMap(folder), map);
        EXPECT_EQ(ProblemBlocks(fresh.messages), ProblemBlocks(first.messages));
    }
}

// The program itself: run again, it finds the batch up to date; with "--convert-all" before the configuration
// it converts every airport again and writes no file whose bytes stay the same; the option alone, or after
// the configuration, is refused (-13, 243 to the shell) with the usage; "-h" names it.
TEST(TarmackerChanges, ConvertAllOptionConvertsEveryAirportAgain) {
    scratch_folder folder;
    WriteBatch(folder);
    WriteFile(folder / "config.txt", BatchConfig(false));
    ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
    const auto up_to_date = [&] {
        const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& m) { return m.ends_with("up to date"); });
    };
    ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
    EXPECT_EQ(up_to_date(), 4);
    const std::map<std::string, file_state> before = Outputs(folder);
    ASSERT_EQ(RunProgram({"--convert-all", "config.txt"}).status, 0);
    EXPECT_EQ(up_to_date(), 0);
    EXPECT_TRUE(Outputs(folder) == before) << "no file was written again";

    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    const Case kCases[] = {
        {{"--convert-all"}, "ERROR:  (tarmacker takes the configuration file after '--convert-all')"},
        {{"config.txt", "--convert-all"},
         "ERROR:  (the option '--convert-all' goes before the configuration file: tarmacker --convert-all "
         "config.txt)"},
    };
    for (const Case& c : kCases) {
        const program_run run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, 243);
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("usage: tarmacker [--convert-all] <configuration file>"), std::string::npos);
    }
    const program_run help = RunProgram({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tarmacker [--convert-all] <configuration file>"), std::string::npos);
    EXPECT_NE(help.out.find("  --convert-all   converts every airport again"), std::string::npos);
}

}  // namespace
