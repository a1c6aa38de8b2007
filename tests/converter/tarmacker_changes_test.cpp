// Re-runs of the program over a small batch after one change each: exactly the airports the change touches
// are converted again, every other file keeps its inode and time, and the output tree is byte for byte what
// a fresh run of the changed inputs into empty folders writes (records included: they hold content alone).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "converter/tarmacker.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_stat_cache.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"

namespace {

using namespace export_files_test;

// The batch: job 1 converts xgrd (a placement file alone), xobj (with a light configuration) and xpro (rings
// that cross and touch themselves, lines too short: problems told with their places), job 2 xful (a model,
// an animation and three images: a colour image that takes an alpha companion and a BMP that an edit keeps
// at its size), all bundled into tbf/.
void WriteBatch(const scratch_folder& folder) {
    CopyAirport(folder, "xgrd");
    CopyAirport(folder, "xobj");
    CopyAirport(folder, "xpro");
    WriteFullAirport(folder);
    ASSERT_TRUE(WriteSmoothPng(folder / "in/xful/wall_color.png", 16, 16, 3, 2));
    WriteBmp(folder / "in/xful/sign.bmp", 16);
}

// A second airport named xgrd (in/twin/xgrd/, of another elevation: other bytes), in a job of its own ahead
// of the others, into out2/: its pair shares no folder with xgrd's unless both bundle, so both are exported.
enum class xgrd_twin : uint8_t { kNone, kWithoutBundles, kBundled };

void WriteXgrdTwin(const scratch_folder& folder) {
    const std::string tap = CopyAirport(folder, "xgrd", "in/twin");
    std::string bytes = ReadFile(tap);
    bytes.replace(bytes.find("[elevation][450]"), 16, "[elevation][451]");
    WriteFile(tap, bytes);
}

// How a run is configured.
struct batch_config {
    bool debug_write = false;           // job 2's
    std::string out = "out/";           // every pair's output folder
    bool xgrd_without_bundles = false;  // xgrd's pair in a job of its own, without a bundle folder
    std::string xful_input = "in/xful/";
    xgrd_twin twin = xgrd_twin::kNone;
    bool operator==(const batch_config&) const = default;
};

std::string BatchConfig(const batch_config& c) {
    const std::string bundles = "                <[string8][folder_output_file_bundles][tbf/]>\n";
    std::vector<pair_text> first = {{"in/xobj/", c.out, ""}, {"in/xpro/", c.out, ""}};
    if (!c.xgrd_without_bundles) first.insert(first.begin(), {"in/xgrd/", c.out, ""});
    std::vector<std::string> jobs = {
        JobText(first, bundles),
        JobText({{c.xful_input, c.out, ""}},
                bundles + (c.debug_write ? "                <[bool][debug_write][true]>\n" : ""))};
    if (c.xgrd_without_bundles) jobs.push_back(JobText({{"in/xgrd/", c.out, ""}}));
    if (c.twin != xgrd_twin::kNone)
        jobs.insert(jobs.begin(),
                    JobText({{"in/twin/xgrd/", "out2/", ""}}, c.twin == xgrd_twin::kBundled ? bundles : ""));
    return ConfigText(jobs);
}

// Rewrites the file with other bytes of its size, and puts its modification time back, as `touch -r`,
// `cp -p`, `rsync -t` or an unpacked archive do: only its change time (and perhaps its inode) tells.
void EditKeepingSizeAndTime(const std::string& path, const std::function<void(std::string&)>& edit) {
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::string bytes = ReadFile(path);
    const size_t size = bytes.size();
    edit(bytes);
    ASSERT_EQ(bytes.size(), size);
    ASSERT_NE(bytes, ReadFile(path));
    WriteFile(path, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Replaces the first text with another of its length.
std::function<void(std::string&)> Replace(const std::string& text, const std::string& by) {
    return [=](std::string& bytes) {
        const size_t at = bytes.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        bytes.replace(at, text.size(), by);
    };
}

// A texel of the BMP another grey.
void OtherTexel(std::string& bytes) {
    bytes[60] = static_cast<char>(bytes[60] ^ 0x40);
}

struct run_outcome {
    int code = 0;
    std::vector<std::string> messages;
    std::set<std::string> up_to_date;  // the airports the run found up to date
};

run_outcome RunBatch(const scratch_folder& folder, const batch_config& config,
                     const tarmacker_options& options = {}) {
    WriteFile(folder / "config.txt", BatchConfig(config));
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

// The folders the runs write into.
constexpr const char* kOutputFolders[] = {"out", "out2", "tbf"};

// Every file the runs write (below kOutputFolders), relative to the folder.
std::map<std::string, file_state> Outputs(const scratch_folder& folder) {
    std::map<std::string, file_state> files;
    for (const char* top : kOutputFolders) {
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
    // The drawings, not the legend's swatches.
    const std::string drawing = "<svg xmlns=";
    for (size_t at = report.find(drawing); at != std::string::npos; at = report.find(drawing, at + 1))
        drawings.push_back(report.substr(at, report.find("</svg>", at) - at));
    return drawings;
}

// Files the file layer reads, for a row that touches them all.
std::vector<std::string> InputFiles(const scratch_folder& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder / "in")) {
        if (e.is_regular_file()) files.push_back(e.path().string());
    }
    return files;
}

// Writes the batch and converts it a first time: nothing is up to date.
void ConvertFirst(const scratch_folder& folder, const batch_config& config,
                  const std::function<void(const scratch_folder&)>& before_first) {
    ASSERT_NO_FATAL_FAILURE(WriteBatch(folder));
    if (before_first) {
        ASSERT_NO_FATAL_FAILURE(before_first(folder));
    }
    const run_outcome first = RunBatch(folder, config);
    ASSERT_EQ(first.code, 0);
    EXPECT_TRUE(first.up_to_date.empty());
}

// How many objects the process has loaded: another one makes another program.
int LoadedObjects() {
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* objects) {
            ++*static_cast<int*>(objects);
            return 0;
        },
        &count);
    return count;
}

TEST(TarmackerChanges, EachChangeConvertsExactlyTheAirportsItTouches) {
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&)> change;
        std::set<std::string> converted;  // converted again; the others up to date
        batch_config now = {};            // the configuration of the re-run (and of the fresh run)
        tarmacker_options options = {};
        std::vector<std::string> lines = {};  // logged by the re-run
        batch_config first = {};              // the configuration of the first run
        std::function<void(const scratch_folder&)> before_first = {};
        bool then_digests_nothing = false;  // a run after the re-run digests no file
    };
    const auto older = [](const std::string& path) {
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    };
    // The program with another object in the process, as it is with another library (LD_PRELOAD, another
    // version of a library it links): it stays loaded for the rows after it, whose program it is then.
    const auto load = [](const char* library) {
        return
            [library](const scratch_folder&) { ASSERT_NE(dlopen(library, RTLD_NOW), nullptr) << dlerror(); };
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
        {"setting of one job", [](const scratch_folder&) {}, {"xful"}, {.debug_write = true}},
        {"program rebuilt: its textures are converted again",
         [](const scratch_folder&) {},
         kAll,
         {},
         {.program_build = tmstring8::InitFromCString("objects:1 another")},
         {"(airport 'xful' is converted again: the program has changed)",
          "  converting 3 image files in parallel"}},
        {"another shared library loaded",
         load(TM_TEST_LOADED_OBJECT_PATH),
         kAll,
         {},
         {},
         {"(airport 'xgrd' is converted again: the program has changed)",
          "  converting 3 image files in parallel"}},
        {"another shared library without a build identifier loaded",
         load(TM_TEST_LOADED_OBJECT_NO_ID_PATH),
         kAll,
         {},
         {},
         {"(airport 'xpro' is converted again: the program has changed)"}},
        {"output deleted", [](const scratch_folder& f) { fs::remove(f / "out/xobj/xobj.tsc"); }, {"xobj"}},
        {"output changed by hand",
         [](const scratch_folder& f) { WriteFile(f / "tbf/xgrd.tbf", ReadFile(f / "tbf/xgrd.tbf") + "!"); },
         {"xgrd"}},
        {"output edited by hand, size and time put back",
         [](const scratch_folder& f) { EditKeepingSizeAndTime(f / "out/xobj/xobj.wad", OtherTexel); },
         {"xobj"}},
        {"--convert-all", [](const scratch_folder&) {}, kAll, {}, {.convert_all = true, .program_build = {}}},
        {"a record with a flipped byte",
         [](const scratch_folder& f) {
             std::string record = ReadFile(f / "out/xgrd/xgrd.conversion_record");
             record[record.size() / 2] = static_cast<char>(record[record.size() / 2] ^ 0x04);
             WriteFile(f / "out/xgrd/xgrd.conversion_record", record);
         },
         {"xgrd"},
         {},
         {},
         {"(airport 'xgrd' is converted again: its conversion record 'out/xgrd/xgrd.conversion_record' fails "
          "its check sum)"}},
        // An input of each kind edited with its size and time put back, right after the run that read it.
        {"placement file edited, size and time put back",
         [](const scratch_folder& f) {
             EditKeepingSizeAndTime(f / "in/xgrd/xgrd.tap", Replace("[elevation][450]", "[elevation][451]"));
         },
         {"xgrd"},
         {},
         {},
         {"(airport 'xgrd' is converted again: 'in/xgrd/xgrd.tap' has changed)"}},
        {"image edited, size and time put back",
         [](const scratch_folder& f) { EditKeepingSizeAndTime(f / "in/xful/sign.bmp", OtherTexel); },
         {"xful"},
         {},
         {},
         {"  converting 1 image file in parallel"}},
        {"model edited, size and time put back",
         [](const scratch_folder& f) {
             using namespace custom_model_test;
             const std::string path = f / "in/xful/beacon.tgi";
             const std::string before = ReadFile(path);
             tmxglscene_impexp model;
             const int32 material = AddMaterial(model, "lamp", "");
             AddGeometry(model, "beacon_light").patch_list.Add(SquarePatch(3, 0, material));
             SaveModel(f, "in/xful/edited.tgi", model);
             const std::string edited = ReadFile(f / "in/xful/edited.tgi");
             fs::remove(f / "in/xful/edited.tgi");
             EditKeepingSizeAndTime(path, [&](std::string& bytes) { bytes = edited; });
         },
         {"xful"}},
        {"light configuration edited, size and time put back",
         [](const scratch_folder& f) {
             EditKeepingSizeAndTime(f / "in/xobj/light_config.tmc", Replace("190.0005", "190.0009"));
         },
         {"xobj"}},
        {"a linked input moved to a file of the same size and time",
         [](const scratch_folder& f) {
             fs::remove(f / "in/xobj/light_config.tmc");
             fs::create_symlink("../../store/lights_b.tmc", f / "in/xobj/light_config.tmc");
         },
         {"xobj"},
         {},
         {},
         {},
         {},
         [](const scratch_folder& f) {
             fs::create_directories(f / "store");
             fs::rename(f / "in/xobj/light_config.tmc", f / "store/lights_a.tmc");
             fs::copy_file(f / "store/lights_a.tmc", f / "store/lights_b.tmc");
             EditKeepingSizeAndTime(f / "store/lights_b.tmc", Replace("190.0005", "190.0009"));
             fs::last_write_time(f / "store/lights_b.tmc", fs::last_write_time(f / "store/lights_a.tmc"));
             fs::create_symlink("../../store/lights_a.tmc", f / "in/xobj/light_config.tmc");
         }},
        // What a conversion no longer writes goes with its commit.
        {"debug_write turned off", [](const scratch_folder&) {}, {"xful"}, {}, {}, {}, {.debug_write = true}},
        {"an image deleted",
         [](const scratch_folder& f) { fs::remove(f / "in/xful/tex0.png"); },
         {"xful"},
         {},
         {},
         {"(airport 'xful' is converted again: 'in/xful/tex0.png' has gone)"}},
        {"an animation that no longer loads",
         [](const scratch_folder& f) { WriteFile(f / "in/xful/beacon.tma", ""); },
         {"xful"}},
        {"an airport moved to a job without bundles",
         [](const scratch_folder&) {},
         {"xgrd"},
         {.xgrd_without_bundles = true},
         {},
         {"(airport 'xgrd' is converted again: the settings have changed)"}},
        // The bundle another airport of its name writes in this run stays, though xgrd's record names a
        // bundle of that name, which xgrd no longer writes.
        {"an airport moved to a job without bundles, a twin of its name bundled ahead of it",
         [](const scratch_folder&) {},
         {"xgrd"},
         {.xgrd_without_bundles = true, .twin = xgrd_twin::kBundled},
         {},
         {},
         {.twin = xgrd_twin::kWithoutBundles},
         WriteXgrdTwin},
        {"--convert-all after an image's edit that kept its size and time",
         [](const scratch_folder& f) { EditKeepingSizeAndTime(f / "in/xful/sign.bmp", OtherTexel); },
         kAll,
         {},
         {.convert_all = true, .program_build = {}},
         {"  converting 3 image files in parallel"}},
        {"placement file moved to a folder with another image of that name, the old one kept",
         [](const scratch_folder& f) {
             fs::copy(f / "in/xful", f / "in/xful2", fs::copy_options::recursive);
             EditKeepingSizeAndTime(f / "in/xful2/sign.bmp", OtherTexel);
         },
         {"xful"},
         {.xful_input = "in/xful2/"},
         {},
         {"(airport 'xful' is converted again: 'in/xful2/sign.bmp' has changed)",
          "  converting 1 image file in parallel"}},
        // Nothing changed for the output: nothing is converted.
        {"the output folder spelt ./out/", [](const scratch_folder&) {}, {}, {.out = "./out/"}},
        {"an airport's inputs moved to a folder of another name",
         [](const scratch_folder& f) { fs::rename(f / "in/xful", f / "in/Moved Here"); },
         {},
         {.xful_input = "in/Moved Here/"}},
        {"every input touched",
         [](const scratch_folder& f) {
             for (const std::string& file : InputFiles(f))
                 fs::last_write_time(file, fs::file_time_type::clock::now());
             // Once the touch lies further back than the racy margin, its digest is the last one needed.
             std::this_thread::sleep_for(std::chrono::nanoseconds(tmsysfile_content::kRacyNs + 100'000'000));
         },
         {},
         {},
         {},
         {},
         {},
         {},
         true},
        {"the stat cache deleted",
         [](const scratch_folder& f) { fs::remove(f / kTarmackerStatCacheFile); },
         {}},
    };
    // A row whose first run is the usual one starts from a copy of the folder of one such run, made once
    // (a copy costs a small part of a conversion) and made again after a row loaded another object.
    std::unique_ptr<scratch_folder> usual;
    int usual_objects = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const bool usual_first = !c.before_first && c.first == batch_config{};
        if (usual_first && (!usual || usual_objects != LoadedObjects())) {
            usual.reset();
            usual = std::make_unique<scratch_folder>();
            usual_objects = LoadedObjects();
            ASSERT_NO_FATAL_FAILURE(ConvertFirst(*usual, {}, {}));
        }
        scratch_folder folder;
        if (usual_first) {
            ASSERT_TRUE(CopyTreeWithTimes(usual->path, folder.path));
        } else {
            ASSERT_NO_FATAL_FAILURE(ConvertFirst(folder, c.first, c.before_first));
        }
        c.change(folder);
        const std::map<std::string, file_state> before = Outputs(folder);

        const run_outcome again = RunBatch(folder, c.now, c.options);
        EXPECT_EQ(again.code, 0);
        std::set<std::string> up_to_date;
        std::set_difference(kAll.begin(), kAll.end(), c.converted.begin(), c.converted.end(),
                            std::inserter(up_to_date, up_to_date.begin()));
        EXPECT_EQ(again.up_to_date, up_to_date);
        for (const std::string& line : c.lines) EXPECT_TRUE(Contains(again.messages, line)) << line;
        const std::string map = ProblemsMap(folder);
        EXPECT_NE(map.find("\"xpro\""), std::string::npos);
        EXPECT_EQ(Drawings(folder).size(), 5u)
            << "XPRO's drawing and the close-ups of its four problems within reach";

        // A file whose bytes stay the same is not written again, in an airport converted again too.
        const std::map<std::string, file_state> after = Outputs(folder);
        for (const auto& [path, state] : after) {
            const auto earlier = before.find(path);
            if (earlier == before.end() || earlier->second.bytes != state.bytes) continue;
            EXPECT_TRUE(earlier->second == state) << path << " was written again with the same bytes";
        }
        if (c.then_digests_nothing) {
            const tmsysfile_stat_cache::digests digested = tmsysfile_stat_cache::Digested();
            const run_outcome third = RunBatch(folder, c.now, c.options);
            EXPECT_EQ(third.up_to_date, kAll);
            EXPECT_EQ(tmsysfile_stat_cache::Digested().files, digested.files)
                << "the run after digests nothing";
        }

        // What the re-run left is what a fresh run of the changed inputs into empty folders writes, and the
        // re-run's summary tells the fresh run's problems.
        for (const char* top : kOutputFolders) fs::remove_all(folder / top);
        fs::remove(folder / kTarmackerStatCacheFile);
        const run_outcome fresh = RunBatch(folder, c.now, c.options);
        ASSERT_EQ(fresh.code, 0);
        const std::map<std::string, std::string> fresh_bytes = Bytes(Outputs(folder));
        for (const auto& [path, bytes] : fresh_bytes) {
            const auto left = after.find(path);
            if (left == after.end() || left->second.bytes != bytes) ADD_FAILURE() << path << " differs";
        }
        for (const auto& [path, state] : after) {
            if (!fresh_bytes.contains(path)) ADD_FAILURE() << path << " is not a fresh run's";
        }
        EXPECT_EQ(ProblemsMap(folder), map);
        EXPECT_EQ(ProblemBlocks(again.messages), ProblemBlocks(fresh.messages));
    }
}

// The program itself: run again, it finds the batch up to date; with "--convert-all" before the configuration
// it converts every airport again and writes no file whose bytes stay the same; the option alone, or after
// the configuration, is refused (-13, 243 to the shell) with the usage; "-h" names it.
TEST(TarmackerChanges, ConvertAllOptionConvertsEveryAirportAgain) {
    scratch_folder folder;
    WriteBatch(folder);
    WriteFile(folder / "config.txt", BatchConfig({}));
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

// The program copied with its resources into another folder is the same program: its first run over the
// batch finds every airport up to date (the record knows the resources by their content, never by where
// they lie).
TEST(TarmackerChanges, ProgramCopiedWithItsResourcesElsewhereConvertsNothing) {
    scratch_folder folder;
    WriteBatch(folder);
    WriteFile(folder / "config.txt", BatchConfig({}));
    ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
    const fs::path program(TM_TARMACKER_PATH);
    fs::create_directories(folder / "elsewhere/bin");
    fs::copy_file(program, folder / "elsewhere/bin/tarmacker");
    fs::copy(program.parent_path().parent_path() / "tarmacker_objects",
             folder / "elsewhere/tarmacker_objects", fs::copy_options::recursive);
    const std::map<std::string, file_state> before = Outputs(folder);
    ASSERT_EQ(std::system("./elsewhere/bin/tarmacker config.txt > stdout.txt 2> stderr.txt"), 0);
    const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
    EXPECT_TRUE(Contains(log, "resource folder = '" + (folder / "elsewhere/bin/../") + "'"));
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& m) { return m.ends_with("up to date"); }),
        4);
    EXPECT_TRUE(Outputs(folder) == before) << "nothing was written";
}

// The same program run for another account is the same program: run for an account the password file does
// not list (whose name the C library looks up through the name services' modules, which it loads into the
// process for that), it finds the batch that root converted up to date.
TEST(TarmackerChanges, ProgramRunForAnAccountNotInThePasswordFileConvertsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs the program for another account";
    uid_t unlisted = 4242;
    while (getpwuid(unlisted) != nullptr) ++unlisted;
    scratch_folder folder;
    WriteBatch(folder);
    WriteFile(folder / "config.txt", BatchConfig({}));
    ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
    const std::map<std::string, file_state> before = Outputs(folder);
    std::string prefix;
    std::string why;
    if (!AsUserPrefix(folder.path, unlisted, "a user the password file does not list", prefix, why))
        GTEST_SKIP() << why;
    const program_run run = RunProgram({"config.txt"}, prefix);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& m) { return m.ends_with("up to date"); }),
        4);
    EXPECT_FALSE(Contains(log, "(airport 'xgrd' is converted again: the program has changed)"));
    EXPECT_TRUE(Outputs(folder) == before) << "nothing was written";
}

// Two copies of one input folder, each converted in a folder of its own (another path, another machine),
// give byte for byte the same records, as every other file.
TEST(TarmackerChanges, TwoCopiesOfOneInputFolderWriteTheSameRecords) {
    std::map<std::string, std::string> first;
    for (int copy = 0; copy < 2; ++copy) {
        scratch_folder folder;
        if (copy == 1) fs::create_directories(folder / "deeper");
        WriteBatch(folder);
        ASSERT_EQ(RunBatch(folder, {}).code, 0);
        const std::map<std::string, std::string> bytes = Bytes(Outputs(folder));
        if (copy == 0) {
            first = bytes;
            continue;
        }
        ASSERT_EQ(bytes.size(), first.size());
        for (const auto& [path, content] : bytes) {
            if (!IsConversionRecord(path)) continue;
            EXPECT_TRUE(first.at(path) == content) << path;
        }
        EXPECT_TRUE(bytes == first);
    }
}

// A name that a file's 8-bit text keeps as '?' (characters above U+00FF) is told in a warning that names the
// file the user finds by its name, never the temporary one it was written to nor the folder it lies in, so
// that the airport's record, which keeps its lines, is the same on every conversion and in any folder.
TEST(TarmackerChanges, NarrowedNameIsToldOfTheDeliveredFileAndTheRecordStaysTheSame) {
    scratch_folder folder;
    CopyAirport(folder, "xgrd");
    std::string tap = ReadFile(folder / "in/xgrd/xgrd.tap");
    tap.replace(tap.find("Ground Only"), 11,
                "\xc5\x81\xc3\xb3"
                "d\xc5\xba Port");  // Łódź
    WriteFile(folder / "in/xgrd/xgrd.tap", tap);
    WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
    std::vector<std::string> records;
    for (int run = 0; run < 2; ++run) {
        log_capture log;
        const tarmacker_options convert_all{.convert_all = true, .program_build = {}};
        ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2, convert_all), 0);
        EXPECT_TRUE(Contains(log.Messages(),
                             "WARNING:  (tm2file::SaveFile: file 'xgrd.tsc': property "
                             "'lname' of type 'tmsimulator_scenery_place' holds characters above "
                             "U+00FF, saved as '?')"));
        EXPECT_FALSE(Contains(log.Messages(), ".tmp"));
        records.push_back(ReadFile(folder / "out/xgrd/xgrd.conversion_record"));
    }
    EXPECT_TRUE(records[0] == records[1]);
}

}  // namespace
