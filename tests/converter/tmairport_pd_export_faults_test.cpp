// What a batch reports when an airport's output cannot be written, when its data leaves items out, and
// whose error lines belong to which airport: every failed write fails its airport alone (nothing of it
// written, its folder, bundles and database copies as an earlier run left them; the others untouched), and
// every error line logged while an airport is exported lands in that airport's result, in the same order on
// any number of threads.
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmsysfile.h"
#include "tests/converter/custom_model_test_util.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"
#include "worlddb/tmworld_airport_base_file.h"
#include "xgl/tmxgl_animation.h"

namespace tmairport_pd_export_faults_test {

namespace {

using namespace export_files_test;

const std::vector<std::string> kBundleFolders = {"tbf/", "flat/", "db/", "db_flat/"};

// Exports in/ into out/ with both bundle folders and both database folders, the interchange file on.
batch_run ExportAll(const scratch_folder& folder, uint32_t workers = 2) {
    return ExportBatch(folder,
                       {.output_folder = Path(folder / "out/"),
                        .bundles = Path(folder / "tbf/"),
                        .bundles_flat = Path(folder / "flat/"),
                        .airports_db = Path(folder / "db/"),
                        .airports_db_flat = Path(folder / "db_flat/"),
                        .debug_write_tgi = true},
                       workers);
}

const tmairport_pd_export_result* Find(const batch_run& run, const std::string& name) {
    for (const tmairport_pd_export_result& r : run.results) {
        if (r.name.View() == name) return &r;
    }
    return nullptr;
}

std::vector<std::string> Problems(const tmairport_pd_export_result& result) {
    std::vector<std::string> lines;
    for (const tmstring8& line : result.problems) lines.emplace_back(line.View());
    return lines;
}

// Every file of an airport below the output, bundle and database folders, with its bytes.
std::map<std::string, std::string> FilesOf(const scratch_folder& folder, const std::string& airport) {
    std::map<std::string, std::string> files;
    for (const std::string& name : FileNames(folder / ("out/" + airport)))
        files["out/" + airport + "/" + name] = ReadFile(folder / ("out/" + airport + "/" + name));
    for (const std::string& bundle_folder : kBundleFolders) {
        for (const std::string& name : FileNames(folder / bundle_folder)) {
            if (name.rfind(airport + ".", 0) == 0)
                files[bundle_folder + name] = ReadFile(folder / (bundle_folder + name));
        }
    }
    return files;
}

// A byte appended to the file, as an edit by hand: what the conversion record says was written is no
// longer there.
void ChangeByHand(const std::string& path) {
    WriteFile(path, ReadFile(path) + "!");
}

// Temporary files of whole-file writes left anywhere below the folder.
std::vector<std::string> Leftovers(const scratch_folder& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder.path)) {
        if (e.path().filename().string().rfind(".tm-", 0) == 0) names.push_back(e.path().string());
    }
    return names;
}

// Ends the seam with the scope, also when an assertion leaves the test early.
struct write_fault_scope {
    explicit write_fault_scope(tmsysfile::write_fault fail, int error = EIO) {
        tmsysfile::SetWriteFault(std::move(fail), error);
    }
    ~write_fault_scope() { tmsysfile::SetWriteFault(nullptr); }
};

// Every file below the bundle and database folders, with its bytes.
std::map<std::string, std::string> BundleFiles(const scratch_folder& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& bundle_folder : kBundleFolders) {
        for (const std::string& name : FileNames(folder / bundle_folder))
            files[bundle_folder + name] = ReadFile(folder / (bundle_folder + name));
    }
    return files;
}

// Every write of one airport's export is made to fail in turn (as on a full disk), once over empty folders
// and once over what an earlier good run of another version of the airport left: the airport fails with an
// error naming the file (or, for a texture, its image), a line of its own names the file with the system's
// reason "No space left on device", it gets no new bundle and no
// new database copy (the earlier run's stay byte for byte, and over empty folders nothing of it appears),
// leaves no temporary file, and the other airport of the batch comes out byte for byte as in a clean run.
TEST(ExportFaults, EveryFailingWriteFailsItsAirportAloneAndLeavesTheOthersAsTheyWere) {
    scratch_folder folder;
    WriteFullAirport(folder, 300);
    CopyAirport(folder, "xgrd");
    ASSERT_TRUE(ExportAll(folder).clean);
    const std::map<std::string, std::string> earlier = BundleFiles(folder);
    fs::create_directories(folder / "earlier");
    for (const char* output : {"out", "tbf", "flat", "db", "db_flat"})
        fs::rename(folder / output, folder / ("earlier/" + std::string(output)));
    WriteFullAirport(folder);

    std::vector<std::string> targets;
    {
        std::mutex mutex;
        const write_fault_scope record([&](const tmfilename& target) {
            const std::lock_guard lock(mutex);
            targets.emplace_back(target.ToString8().View());
            return false;
        });
        const batch_run clean = ExportAll(folder);
        ASSERT_TRUE(clean.clean);
        ASSERT_NE(Find(clean, "xful"), nullptr);
        EXPECT_TRUE(Find(clean, "xful")->errors.IsEmpty());
    }
    const std::map<std::string, std::string> xgrd_clean = FilesOf(folder, "xgrd");
    ASSERT_FALSE(xgrd_clean.empty());
    for (const auto& [path, bytes] : FilesOf(folder, "xful")) {
        if (path.rfind("out/", 0) == 0 || path.rfind("db", 0) == 0) continue;
        EXPECT_NE(bytes, earlier.at(path)) << path << ": the earlier run's file differs, so a kept one shows";
    }

    std::vector<std::string> xful_targets;
    std::vector<std::string> kinds;
    for (const std::string& target : targets) {
        if (target.find("xful") == std::string::npos) continue;
        xful_targets.push_back(target);
        kinds.push_back(target.substr(folder.path.string().size() + 1));
    }
    std::sort(kinds.begin(), kinds.end());
    // Each kind of output appears, so the sweep below covers each of them.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"db/xful.wad", "db_flat/xful.wad", "flat/xful.tbf", "flat/xful.wad",
                                        "out/xful/beacon.tma", "out/xful/beacon.tmb", "out/xful/tex0.ttx",
                                        "out/xful/xful.conversion_record", "out/xful/xful.tgi",
                                        "out/xful/xful.tmb", "out/xful/xful.toc", "out/xful/xful.tsc",
                                        "out/xful/xful.wad", "tbf/xful.tbf", "tbf/xful.wad"}));

    for (const bool over_earlier_run : {false, true}) {
        for (const std::string& failing : xful_targets) {
            SCOPED_TRACE(failing + (over_earlier_run ? " over an earlier run" : " over empty folders"));
            for (const char* output : {"out", "tbf", "flat", "db", "db_flat"}) {
                fs::remove_all(folder / output);
                if (over_earlier_run) {
                    fs::copy(folder / ("earlier/" + std::string(output)), folder / output,
                             fs::copy_options::recursive);
                }
            }
            // The earlier texture was changed by hand, so that it is converted (and written) again.
            if (over_earlier_run) ChangeByHand(folder / "out/xful/tex0.ttx");
            batch_run run;
            {
                const write_fault_scope fail(
                    [&](const tmfilename& target) { return target.ToString8().View() == failing; }, ENOSPC);
                run = ExportAll(folder);
            }
            EXPECT_FALSE(run.clean);
            const tmairport_pd_export_result* xful = Find(run, "xful");
            ASSERT_NE(xful, nullptr);
            EXPECT_TRUE(xful->Failed());
            const std::vector<std::string> errors = ErrorTexts(*xful);
            const std::vector<std::string> lines = Problems(*xful);
            const auto names = [&](const std::string& text) {
                return text.find(failing) != std::string::npos;
            };
            EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), names) ||
                        std::any_of(lines.begin(), lines.end(), names))
                << "the failing file is named";
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return names(line) && line.find(": No space left on device") != std::string::npos;
            })) << "a line names the failing file with the system's reason";
            EXPECT_TRUE(std::find(run.messages.begin(), run.messages.end(),
                                  "= ERRORS " + std::string(83, '=')) != run.messages.end());
            std::map<std::string, std::string> bundles = BundleFiles(folder);
            std::map<std::string, std::string> expected =
                over_earlier_run ? earlier : std::map<std::string, std::string>{};
            // Only the failed airport's entries are compared: xgrd gets its new bundle.
            std::erase_if(bundles,
                          [](const auto& entry) { return entry.first.find("xful.") == std::string::npos; });
            std::erase_if(expected,
                          [](const auto& entry) { return entry.first.find("xful.") == std::string::npos; });
            EXPECT_TRUE(bundles == expected)
                << "the bundle and database folders hold the earlier run's files of "
                   "the failed airport, unchanged, or nothing of it";
            const tmairport_pd_export_result* xgrd = Find(run, "xgrd");
            ASSERT_NE(xgrd, nullptr);
            EXPECT_FALSE(xgrd->Failed());
            EXPECT_EQ(FilesOf(folder, "xgrd"), xgrd_clean);
            EXPECT_TRUE(Leftovers(folder).empty());
        }
    }

    // Failing earlier, at its placement file, the airport keeps the earlier run's files the same way.
    for (const char* output : {"out", "tbf", "flat", "db", "db_flat"}) {
        fs::remove_all(folder / output);
        fs::copy(folder / ("earlier/" + std::string(output)), folder / output, fs::copy_options::recursive);
    }
    WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
    const batch_run broken = ExportAll(folder);
    ASSERT_NE(Find(broken, "xful"), nullptr);
    EXPECT_TRUE(Find(broken, "xful")->Failed());
    EXPECT_TRUE(BundleFiles(folder) == earlier)
        << "a placement file that does not load changes nothing there";
}

// --- The whole program, one write of an airport failing at a time ---

// Every write of the airport "xful" in a run with text twins, interchange file and both bundle and both
// database folders (its folder's files, the animated object's model and animation, the texture, the
// bundles, the bundle copy, the ".wad" beside each bundle and the database copies), relative to the scratch
// folder.
const char* const kAirportWrites[] = {
    "out/xful/xful.toc",
    "out/xful/xful.toc.txt",
    "out/xful/xful.tmb",
    "out/xful/xful.tmb.txt",
    "out/xful/xful.tgi",
    "out/xful/beacon.tmb",
    "out/xful/beacon.tmb.txt",
    "out/xful/beacon.tma",
    "out/xful/beacon.tma.txt",
    "out/xful/tex0.ttx",
    "out/xful/xful.wad",
    "out/xful/xful.wad.txt",
    "out/xful/xful.tsc",
    "out/xful/xful.tsc.txt",
    "tbf/xful.tbf",
    "tbf/xful.wad",
    "flat/xful.tbf",
    "flat/xful.wad",
    "db/xful.wad",
    "db_flat/xful.wad",
    "out/xful/xful.conversion_record",
};
const char* const kRunOutputs[] = {"out", "tbf", "flat", "db", "db_flat"};

// The configuration of those runs over the scratch folder's in/.
std::string WholeAirportConfig(const scratch_folder& folder) {
    std::string members;
    for (const auto& [key, output] : {std::pair{"folder_output_file_bundles", "tbf/"},
                                      {"folder_output_file_bundles_flat", "flat/"},
                                      {"folder_output_airports_db", "db/"},
                                      {"folder_output_airports_db_flat", "db_flat/"}}) {
        members += "                <[string8][" + std::string(key) + "][" + (folder / output) + "]>\n";
    }
    members +=
        "                <[bool][debug_write][true]>\n                <[bool][debug_write_tgi][true]>\n";
    return ConfigText({JobText({{folder / "in/", folder / "out/", ""}}, members)});
}

// A file as a run left it: its bytes and its identity (a file written again with the same bytes is
// another one).
struct file_state {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const file_state&) const = default;
};

// Every file of the airport below the outputs of the run, with its state.
std::map<std::string, file_state> AirportFiles(const scratch_folder& folder, const std::string& airport) {
    std::map<std::string, file_state> files;
    for (const char* output : kRunOutputs) {
        if (!fs::exists(folder / output)) continue;
        for (const auto& e : fs::recursive_directory_iterator(folder / output)) {
            const std::string relative = fs::relative(e.path(), folder.path).string();
            if (!e.is_regular_file() || relative.find(airport) == std::string::npos) continue;
            struct stat status {};
            EXPECT_EQ(::stat(e.path().c_str(), &status), 0);
            files[relative] = {ReadFile(e.path().string()), status.st_ino};
        }
    }
    return files;
}

// Runs the program over the scratch folder; its exit code and log.
std::pair<int, std::vector<std::string>> RunWholeAirport(const scratch_folder& folder) {
    WriteFile(folder / "config.txt", WholeAirportConfig(folder));
    log_capture log;
    const int code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
    return {code, log.Messages()};
}

// What the cases share: the input (the airport xful and the small airport xgrd) and, in earlier/, what an
// earlier good run of another version of xful left in the outputs.
class WholeAirport : public testing::TestWithParam<std::tuple<const char*, bool>> {
protected:
    static void SetUpTestSuite() {
        shared_ = new scratch_folder;
        const scratch_folder& folder = *shared_;
        WriteFullAirport(folder, 300);
        CopyAirport(folder, "xgrd");
        ASSERT_EQ(RunWholeAirport(folder).first, 0);
        fs::create_directories(folder / "earlier");
        for (const char* output : kRunOutputs)
            fs::rename(folder / output, folder / ("earlier/" + std::string(output)));
        WriteFullAirport(folder);
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    // The shared input, and with earlier the earlier run's outputs, copied into folder.
    static void Prepare(const scratch_folder& folder, bool earlier) {
        fs::copy(*shared_ / "in", folder / "in", fs::copy_options::recursive);
        if (!earlier) return;
        for (const char* output : kRunOutputs) {
            fs::copy(*shared_ / ("earlier/" + std::string(output)), folder / output,
                     fs::copy_options::recursive);
        }
        // The earlier texture was changed by hand, so that the run converts (and writes) it again.
        ChangeByHand(folder / "out/xful/tex0.ttx");
    }

    static scratch_folder* shared_;
};
scratch_folder* WholeAirport::shared_ = nullptr;

// The table below holds every write of the airport: a clean run asks the seam about exactly these.
TEST_F(WholeAirport, TheCasesCoverEveryWriteOfTheAirport) {
    scratch_folder folder;
    Prepare(folder, false);
    std::vector<std::string> written;
    {
        std::mutex mutex;
        const write_fault_scope record([&](const tmfilename& target) {
            const std::string path = std::string(target.ToString8().View());
            const std::lock_guard lock(mutex);
            if (path.find("xful") != std::string::npos)
                written.push_back(fs::relative(path, folder.path).string());
            return false;
        });
        EXPECT_EQ(RunWholeAirport(folder).first, 0);
    }
    std::sort(written.begin(), written.end());
    std::vector<std::string> table(std::begin(kAirportWrites), std::end(kAirportWrites));
    std::sort(table.begin(), table.end());
    EXPECT_EQ(written, table);
}

// One write of the airport fails for want of space, over what an earlier good run left or over empty
// folders. The airport fails (its error block names the file with the system's reason, the run ends with
// -104) and nothing of it changes: the earlier run's files stay, byte for byte and not even written again,
// or, over empty folders, no file of it and no airport folder is left. No temporary file stays, and the
// other airport of the run is written.
TEST_P(WholeAirport, AFailingWriteLeavesTheAirportAsItWas) {
    const auto [failing, earlier] = GetParam();
    scratch_folder folder;
    Prepare(folder, earlier);
    const std::map<std::string, file_state> before = AirportFiles(folder, "xful");
    ASSERT_EQ(before.empty(), !earlier);
    const std::string target = folder / failing;
    std::atomic<bool> failed{false};
    std::pair<int, std::vector<std::string>> run;
    {
        const write_fault_scope fail(
            [&](const tmfilename& path) {
                const bool hit = path.ToString8().View() == target;
                if (hit) failed = true;
                return hit;
            },
            ENOSPC);
        run = RunWholeAirport(folder);
    }
    ASSERT_TRUE(failed) << "the write was made";
    EXPECT_EQ(run.first, -104);
    const std::vector<std::string>& messages = run.second;
    const auto has = [&](const std::function<bool(const std::string&)>& match) {
        return std::any_of(messages.begin(), messages.end(), match);
    };
    EXPECT_TRUE(has([](const std::string& m) { return m.rfind("  ERROR airport 'xful':", 0) == 0; }));
    EXPECT_FALSE(has([](const std::string& m) { return m.rfind("  ERROR airport 'xgrd':", 0) == 0; }));
    EXPECT_TRUE(has([&](const std::string& m) {
        return m.find(target) != std::string::npos &&
               m.find(": No space left on device") != std::string::npos;
    })) << "a line names the file with the system's reason";

    EXPECT_TRUE(AirportFiles(folder, "xful") == before) << "the airport's files are as they were";
    if (!earlier) {
        EXPECT_FALSE(fs::exists(folder / "out/xful")) << "the airport folder made for it is gone";
    }
    EXPECT_TRUE(fs::exists(folder / "out/xgrd/xgrd.tsc"));
    EXPECT_TRUE(fs::exists(folder / "tbf/xgrd.tbf"));
    EXPECT_TRUE(Leftovers(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, WholeAirport,
                         testing::Combine(testing::ValuesIn(kAirportWrites), testing::Bool()),
                         [](const testing::TestParamInfo<WholeAirport::ParamType>& info) {
                             std::string name = std::get<0>(info.param);
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name + (std::get<1>(info.param) ? "_over_an_earlier_run" : "_from_empty");
                         });

// The whole program over outputs that cannot be written by their nature: an airport folder whose path is
// a file, and (through the seam, since a root run writes anyway) an airport folder that refuses every
// write. The airport fails, the run goes on and ends with -104. (A bundle folder that is a file is a folder
// the run cannot create: refused before any work, TarmackerMistakes.)
TEST(ExportFaults, ProgramEndsWithMinus104WhenAnAirportsOutputCannotBeWritten) {
    struct Case {
        const char* what;
        std::string bundle_folder;  // relative to the scratch folder
        bool airport_folder_is_a_file;
        bool refuse_airport_folder;
        std::string error;  // the start of the failed airport's error text
    };
    const Case kCases[] = {
        {"airport folder path is a file", "tbf/", true, false, "airport folder '"},
        {"airport folder refuses writes", "tbf/", false, true, "file '"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopyAirport(folder, "xgrd");
        WriteFile(folder / "in2/xa/xa.tap", TapText("XA"));
        if (c.airport_folder_is_a_file) WriteFile(folder / "out/xgrd", "a file where the folder would go");
        WriteFile(folder / "config.txt",
                  ConfigText({JobText(
                      {{folder / "in/", folder / "out/", ""}, {folder / "in2/", folder / "out/", ""}},
                      "                <[string8][folder_output_file_bundles][" + (folder / c.bundle_folder) +
                          "]>\n")}));
        const std::string refused = folder / "out/xgrd/";
        const write_fault_scope fail([&](const tmfilename& target) {
            return c.refuse_airport_folder && target.ToString8().View().starts_with(refused);
        });
        log_capture log;
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
        const std::vector<std::string> messages = log.Messages();
        const auto has = [&](const std::string& start) {
            return std::any_of(messages.begin(), messages.end(),
                               [&](const std::string& m) { return m.rfind(start, 0) == 0; });
        };
        EXPECT_TRUE(has("  ERROR airport 'xgrd':"));
        EXPECT_TRUE(has("    ERROR = '" + c.error));
        EXPECT_TRUE(has("  1 airport:  0 converted, 0 converted with problems, 1 failed"));
        EXPECT_TRUE(has("  airport 'xa':") || has("  ERROR airport 'xa':")) << "the next pair ran";
        EXPECT_FALSE(fs::exists(folder / (c.bundle_folder + "xgrd.tbf")));
    }
}

// An airport converted with items left out (a custom model and an animated object without files, an animated
// object whose files are empty) is converted: it is listed with its lines under PROBLEMS and the run ends
// with 0.
TEST(ExportFaults, AirportWithItemsLeftOutIsListedUnderProblemsAndTheRunSucceeds) {
    scratch_folder folder;
    CopyAirport(folder, "xgrd");
    WriteFile(folder / "in/xprb/xprb.tap",
              TapText("XPRB",
                      "        <[list_tm_airport_pd_custom_model][custom_models][]\n"
                      "            <[tm_airport_pd_custom_model][element][0]\n"
                      "                <[string8u][name][hangar_gone]>\n"
                      "            >\n        >\n"
                      "        <[list_tm_airport_pd_animated_object][animated_objects][]\n"
                      "            <[tm_airport_pd_animated_object][element][0]\n"
                      "                <[string8u][geometry][beacon]>\n"
                      "            >\n"
                      "            <[tm_airport_pd_animated_object][element][1]\n"
                      "                <[string8u][geometry][windsock]>\n"
                      "            >\n        >\n"));
    WriteFile(folder / "in/xprb/windsock.tgi", "");
    WriteFile(folder / "in/xprb/windsock.tma", "");
    WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in/", folder / "out/", ""}})}));
    log_capture log;
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    const std::vector<std::string> messages = log.Messages();
    const std::string rule = "= PROBLEMS " + std::string(81, '=');
    const auto block = std::find(messages.begin(), messages.end(), rule);
    ASSERT_NE(block, messages.end());
    const auto airport = std::find_if(block, messages.end(), [](const std::string& m) {
        return m.rfind("  PROBLEMS airport 'xprb':  input_folder='", 0) == 0;
    });
    ASSERT_NE(airport, messages.end());
    const std::string in = folder / "in/xprb/";
    for (const std::string& line :
         {"    LINE = 'ERROR:  (custom model 'hangar_gone' of airport 'xprb':  neither '" + in +
              "hangar_gone.tgi' nor '" + in + "hangar_gone.tmb' found)'",
          "    LINE = 'ERROR:  (animated object 'beacon' of airport 'xprb':  'beacon.tgi' not found in '" +
              in + "')'",
          "    LINE = 'ERROR:  (animated object 'beacon' of airport 'xprb':  'beacon.tma' not found in '" +
              in + "')'",
          "    LINE = 'ERROR:  (animated object 'windsock' of airport 'xprb':  '" + in +
              "windsock.tgi' is empty)'",
          "    LINE = 'ERROR:  (animated object 'windsock' of airport 'xprb':  '" + in +
              "windsock.tma' is empty)'"}) {
        EXPECT_NE(std::find(airport, messages.end(), line), messages.end()) << line;
    }
    EXPECT_TRUE(fs::exists(folder / "out/xprb/xprb.tsc"));
    EXPECT_TRUE(std::find(messages.begin(), messages.end(), "= ERRORS " + std::string(83, '=')) ==
                messages.end());
}

// Error lines raised on the image loop's threads reach their airport's result, in image order, the same on
// one batch worker and on eight; two airports' lines never mix.
TEST(ExportFaults, LinesOfPoolWorkersReachTheirAirportInTheSameOrderOnAnyWorkerCount) {
    scratch_folder folder;
    for (const char* airport : {"xim1", "xim2"}) {
        const std::string base = folder / ("in/" + std::string(airport) + "/");
        WriteFile(base + airport + ".tap", TapText(std::string("X") + airport));
        for (int i = 0; i < 6; ++i) WriteFile(base + "broken" + std::to_string(i) + ".png", "not an image");
    }
    std::vector<std::string> first[2];
    for (const uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        fs::remove_all(folder / "out");
        const batch_run run = ExportAll(folder, workers);
        ASSERT_EQ(run.results.Count(), 2u);
        for (int a = 0; a < 2; ++a) {
            const std::string name = a == 0 ? "xim1" : "xim2";
            const tmairport_pd_export_result* r = Find(run, name);
            ASSERT_NE(r, nullptr);
            const std::vector<std::string> lines = Problems(*r);
            // Each broken image is named, in order, and no line names the other airport's folder.
            size_t at = 0;
            for (int i = 0; i < 6; ++i) {
                const std::string image = "in/" + name + "/broken" + std::to_string(i) + ".png";
                const auto found =
                    std::find_if(lines.begin() + static_cast<long>(at), lines.end(),
                                 [&](const std::string& l) { return l.find(image) != std::string::npos; });
                ASSERT_NE(found, lines.end()) << image;
                at = static_cast<size_t>(found - lines.begin()) + 1;
            }
            const std::string other = a == 0 ? "in/xim2/" : "in/xim1/";
            EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(other) != std::string::npos;
            }));
            if (workers == 1) {
                first[a] = lines;
            } else {
                EXPECT_EQ(lines, first[a]);
            }
        }
    }
}

// The base list counts an airport by the code its detailed airport holds: a placement file named otherwise
// ("sample.tap" of XSAF) is listed once however often the list is fed back in.
TEST(ExportFaults, BaseListFedBackInKeepsOneEntryPerAirport) {
    scratch_folder folder;
    WriteFile(folder / "in/sample/sample.tap",
              TapText("XSAF",
                      "        <[list_tm_airport_pd_helipad][helipads][]\n"
                      "            <[tm_airport_pd_helipad][element][0]\n"
                      "                <[vector2_float64][position][8.2 46.9]>\n"
                      "                <[float64][radius][10]>\n"
                      "            >\n        >\n"));
    CopyAirport(folder, "xgrd");
    WriteFile(
        folder / "config.txt",
        ConfigText(
            {JobText({{folder / "in/", folder / "out/", ""}},
                     "                <[string8][folder_output_file_bundles][bundles/]>\n"
                     "                <[string8][folder_output_airports_db][cdnorigin/ios/airports_db/]>\n")},
            "        <[string8][world_airports_base_db_input][list.bin]>\n"
            "        <[string8][world_airports_base_db_output][list.bin]>\n"));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        log_capture log;
        ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
        tmworld_airport_base_list list;
        ASSERT_TRUE(LoadAirportBaseList(list, Path(folder / "list.bin")));
        std::vector<std::string> codes;
        for (const tmworld_airport_base& entry : list.airports) codes.emplace_back(entry.icao.View());
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<std::string>{"XGRD", "XSAF"}));
    }
}

}  // namespace

namespace {

// Names from the input folder never lead out of the output folder: "..tap" names the airport ".", which is
// refused; a file name holding "\" (one name on this system) is not read as a path: it is not converted and
// counts as a failed airport under its own name; the temporary files a killed run left in an airport folder
// go when the airport is written again.
TEST(ExportFaults, InputNamesStayInsideTheirFoldersAndKilledRunsLeaveNothing) {
    scratch_folder folder;
    CopyAirport(folder, "xgrd");
    WriteFile(folder / "in/dots/..tap", TapText("XDOT"));
    fs::create_directories(folder / "in/x");
    WriteFile(folder / "in/x\\..\\..\\evil.tap", TapText("XEVL"));
    WriteFile(folder / "evil.tap", TapText("XEVL"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string stale = ".tm-" + std::to_string(child) + "-4.tmp";
    WriteFile(folder / ("out/xgrd/" + stale), "half a scene");

    const batch_run run = ExportAll(folder);
    EXPECT_FALSE(run.clean);
    std::vector<std::string> names;
    for (const tmairport_pd_export_result& r : run.results) names.emplace_back(r.name.View());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "x\\..\\..\\evil", "xgrd"}));
    const tmairport_pd_export_result* evil = Find(run, "x\\..\\..\\evil");
    ASSERT_NE(evil, nullptr);
    EXPECT_TRUE(evil->Failed());
    EXPECT_EQ(std::string(evil->input_folder.ToUtf8().View()), folder / "in/");
    const tmairport_pd_export_result* dot = Find(run, ".");
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(dot->Failed());
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(folder / "out"))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"xgrd"}) << "nothing of '.' in the output root";
    EXPECT_FALSE(fs::exists(folder / "out/..tmb"));
    EXPECT_FALSE(fs::exists(folder / "evil") || fs::exists(folder / "out/evil"));
    EXPECT_FALSE(fs::exists(folder / ("out/xgrd/" + stale)));
    EXPECT_TRUE(fs::exists(folder / "out/xgrd/xgrd.tsc"));
}

}  // namespace

}  // namespace tmairport_pd_export_faults_test
