// Scene folders to placement files: finding the scene folders of a "tsc" pair, what each scene writes into
// the intermediate folder, the scenes that are skipped, and the program running such a pair.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmsimulator_scenery_place_file.h"
#include "converter/tarmacker.h"
#include "converter/tm_airport_pd_batch_convert.h"
#include "custom_model_test_util.h"
#include "foundation/tmmath.h"
#include "tests/converter/converter_test_util.h"
#include "tests/foundation/log_capture.h"

namespace tm_airport_pd_batch_convert_test {

namespace {

using namespace converter_test;
using custom_model_test::Text16;
using custom_model_test::Text8;

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string Std(const tmstring8& text) {
    return std::string(text.View());
}
std::string Std(const tmfilename& path) {
    return std::string(path.ToString8().View());
}

// A scene file in text form at path with the ICAO code and short name; one static object of type "object"
// with geometry `model` when it is not empty.
void WriteScene(const std::string& path, const std::string& icao, const std::string& name = "scene",
                const std::string& model = "") {
    tmsimulator_scenery_place place = SceneryPlace(icao, name);
    if (!model.empty()) {
        tmsimulator_scenery_object& object = *place.objects.AddDefault();
        object.type = Text8("object");
        object.geometry = Text8(model);
        object.position = {11.5, 48.3, 450};
    }
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(SaveSceneryPlace(place, Path(path), true));
}

// A model of one flat square, saved in text form as folder/file.
void WriteSquareModel(const scratch_folder& folder, const std::string& file) {
    tmxglscene_impexp model;
    const int32 material = custom_model_test::AddMaterial(model, "walls", "");
    custom_model_test::AddGeometry(model, "body")
        .patch_list.Add(custom_model_test::SquarePatch(10, 0, material));
    fs::create_directories(fs::path(folder / file).parent_path());
    custom_model_test::SaveModel(folder, file, model);
}

// Every file below root (relative paths) with its bytes.
std::map<std::string, std::string> TreeOf(const std::string& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
    }
    return files;
}

bool StartsAsText(const std::string& path) {
    return ReadFile(path).rfind("<[file][", 0) == 0;
}

TEST(SceneFolders, FoundAtAnyDepthBelowEachEntryAndSkippedByTheirPathRules) {
    scratch_folder folder;
    struct Case {
        const char* scene_file;  // below in/
        const char* bytes;       // "" writes an empty file
        bool found;
    };
    const Case kCases[] = {
        {"e1/a/a.tsc", "x", true},
        {"e1/a/deep/er/er.tsc", "x", true},  // nested at any depth
        {"e1/e1.tsc", "x", false},           // the entry folder is not a scene folder
        {"e1/__x/b/b.tsc", "x", false},      // "/__" anywhere in the path
        {"e1/c/__d/__d.tsc", "x", false},
        // A folder whose path ends with "tex/" is a scene folder only with its own non-empty scene file;
        // texture folders of images stay out.
        {"e1/ktex/ktex.tsc", "x", true},
        {"e1/tex/tex.tsc", "x", true},
        {"e1/tex/inner/inner.tsc", "x", true},
        {"e2/tex/runway.png", "x", false},
        {"e1/airport_tex/apron.png", "x", false},
        {"e2/ktex/ktex.tsc", "", false},
        {"e2/ytex/YTEX.tsc", "x", true},  // matched without regard to case like any other
        {"e1/__ktex/__ktex.tsc", "x", false},
        {"e1/empty/empty.tsc", "", false},   // an empty scene file
        {"e1/named/other.tsc", "x", false},  // not named after its folder
        {"e2/Mixed/mixed.TSC", "x", true},   // the name's case is ignored
        {"e2/b/b.tsc", "x", true},
        {".hidden/h/h.tsc", "x", false},  // hidden entries are left out
    };
    for (const Case& c : kCases) WriteFile(folder / ("in/" + std::string(c.scene_file)), c.bytes);
    fs::create_directories(folder / "in/e1/none");  // a folder without a scene file

    const tmlist<tmairport_pd_tsc_task> tasks = FindTSCTasks({.input_folder = Path(folder / "in/"),
                                                              .intermediate_folder = Path(folder / "mid/"),
                                                              .force_tap_ground_from_c4d = true})
                                                    .tasks;
    // Entries sorted, then each entry's folders depth first, each level sorted by code unit.
    const std::vector<std::string> expected = {
        "e1/a/a.tsc",     "e1/a/deep/er/er.tsc",    "e1/ktex/ktex.tsc",
        "e1/tex/tex.tsc", "e1/tex/inner/inner.tsc", "e2/Mixed/mixed.TSC",
        "e2/b/b.tsc",     "e2/ytex/YTEX.tsc"};
    std::vector<std::string> found;
    for (const tmairport_pd_tsc_task& task : tasks) {
        const std::string scene_file = Std(task.scene_file);
        const std::string relative = scene_file.substr((folder / "in/").size());
        found.push_back(relative);
        SCOPED_TRACE(relative);
        EXPECT_EQ(Std(task.entry), relative.substr(0, 2));
        EXPECT_EQ(Std(task.scene_folder), scene_file.substr(0, scene_file.rfind('/') + 1));
        EXPECT_EQ(Std(task.input_folder), folder / "in/");
        EXPECT_EQ(Std(task.intermediate_folder), folder / "mid/");
        EXPECT_TRUE(task.force_tap_ground_from_c4d);
        EXPECT_FALSE(task.debug_write);
    }
    EXPECT_EQ(found, expected);
    for (const Case& c : kCases) {
        EXPECT_EQ(std::count(found.begin(), found.end(), c.scene_file), c.found ? 1 : 0) << c.scene_file;
    }
}

// A missing input folder has no scenes, and its conversion fails naming it with the system's reason.
TEST(SceneFolders, MissingInputFolderHasNoScenesAndFails) {
    scratch_folder folder;
    log_capture log;
    const tmairport_pd_export_settings settings{.input_folder = Path(folder / "nothing/"),
                                                .intermediate_folder = Path(folder / "mid/")};
    const tmairport_pd_tsc_listing scenes = FindTSCTasks(settings);
    EXPECT_TRUE(scenes.tasks.IsEmpty());
    tmairport_pd_export_counts counts;
    EXPECT_FALSE(tm_airport_pd_batch_convert::BatchConvertTSC(scenes, 2, &counts));
    EXPECT_EQ(counts.folders_failed, 1u);
    EXPECT_EQ(log.Messages().at(0),
              "ERROR:  (folder '" + (folder / "nothing/") +
                  "' cannot be read: No such file or directory: its scene folders are not "
                  "converted)");
    EXPECT_FALSE(fs::exists(folder / "mid"));
}

// The output folder and files are named after the lower-case ICAO code, not after the scene folder; the
// placement and detailed airport files are text whatever debug_write says, the models' text twins appear
// only with it.
TEST(BatchConvertTSC, WritesEachSceneUnderItsLowerCaseIcaoCode) {
    for (const bool debug_write : {false, true}) {
        SCOPED_TRACE(debug_write ? "debug_write" : "no debug_write");
        scratch_folder folder;
        log_capture log;
        WriteScene(folder / "in/entry/X/X.tsc", "ABCD", "Scene X", "hangar");
        WriteSquareModel(folder, "in/entry/X/hangar.tgi");
        ASSERT_TRUE(tm_airport_pd_batch_convert::BatchConvertTSC(
            FindTSCTasks({.input_folder = Path(folder / "in/"),
                          .intermediate_folder = Path(folder / "mid/"),
                          .debug_write = debug_write}),
            2));
        const std::string out = folder / "mid/entry/abcd/";
        std::vector<std::string> expected = {"abcd.tap", "abcd.wad", "hangar.tgi"};
        if (debug_write) expected.push_back("hangar.tgi.txt");
        std::vector<std::string> written;
        for (const auto& [name, bytes] : TreeOf(folder / "mid")) written.push_back(name);
        std::vector<std::string> expected_paths;
        for (const std::string& name : expected) expected_paths.push_back("entry/abcd/" + name);
        EXPECT_EQ(written, expected_paths);
        EXPECT_TRUE(StartsAsText(out + "abcd.tap"));
        EXPECT_TRUE(StartsAsText(out + "abcd.wad"));
        EXPECT_FALSE(StartsAsText(out + "hangar.tgi"));
        EXPECT_TRUE(HasLine(log.Messages(), "airport 'abcd'..."));

        tm_airport_pd airport;
        ASSERT_TRUE(LoadAirportPd(airport, Path(out + "abcd.tap"), false));
        EXPECT_EQ(std::string(airport.icao.View()), "ABCD");
        ASSERT_EQ(airport.custom_models.Count(), 1u);
        EXPECT_EQ(std::string(airport.custom_models[0].name.View()), "hangar");
        tmworld_airport_detailed detailed;
        ASSERT_TRUE(LoadAirportDetailed(Path(out + "abcd.wad"), tmfilename(), detailed));
        EXPECT_EQ(std::string(detailed.icao.View()), "ABCD");
    }
}

// A code beyond ASCII names its folder and files as the stored form of names reads back: UTF-8 where it
// holds a character beyond Latin-1 (the name a folder 成田 gives such a code), else one character per byte.
TEST(BatchConvertTSC, CodesBeyondAsciiNameTheirFolderAsStoredNamesRead) {
    struct Case {
        std::string code;    // the place's bytes
        std::string folder;  // the output folder's name on disk (UTF-8)
    };
    const Case cases[] = {
        {"\xe6\x88\x90\xe7\x94\xb0", "\xe6\x88\x90\xe7\x94\xb0"},  // 成田
        {"Z\xdcRI", "z\xc3\x9cri"},                                // Latin-1 U+00DC, lower-cased as ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        scratch_folder folder;
        WriteScene(folder / "in/entry/X/X.tsc", c.code);
        tmlist<tmfilename> written;
        ASSERT_TRUE(tm_airport_pd_batch_convert::BatchConvertTSC(
            FindTSCTasks(
                {.input_folder = Path(folder / "in/"), .intermediate_folder = Path(folder / "mid/")}),
            1, nullptr, &written));
        const std::string placement = folder / ("mid/entry/" + c.folder + "/" + c.folder + ".tap");
        EXPECT_TRUE(fs::exists(placement));
        EXPECT_TRUE(fs::exists(folder / ("mid/entry/" + c.folder + "/" + c.folder + ".wad")));
        ASSERT_EQ(written.Count(), 1u) << "the pair exports the placement file written";
        EXPECT_EQ(std::string(written[0].ToUtf8().View()), placement);
    }
}

// A scene folder named like an airport whose code ends in "TEX" becomes a placement file like any other;
// the texture folders beside and below it are no scenes.
TEST(BatchConvertTSC, SceneFolderWhoseNameEndsInTexIsConverted) {
    scratch_folder folder;
    log_capture log;
    WriteScene(folder / "in/entry/ktex/ktex.tsc", "KTEX", "Telluride", "hangar");
    WriteSquareModel(folder, "in/entry/ktex/hangar.tgi");
    WriteFile(folder / "in/entry/ktex/hangar.png", "hangar image");
    WriteFile(folder / "in/entry/ktex/tex/runway.png", "runway image");
    WriteFile(folder / "in/entry/airport_tex/apron.png", "apron image");
    ASSERT_TRUE(tm_airport_pd_batch_convert::BatchConvertTSC(
        FindTSCTasks({.input_folder = Path(folder / "in/"), .intermediate_folder = Path(folder / "mid/")}),
        2));
    const std::vector<std::string> expected = {"entry/ktex/hangar.png", "entry/ktex/hangar.tgi",
                                               "entry/ktex/ktex.tap", "entry/ktex/ktex.wad"};
    std::vector<std::string> written;
    for (const auto& [name, bytes] : TreeOf(folder / "mid")) written.push_back(name);
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(HasLine(log.Messages(), "airport 'ktex'..."));

    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(folder / "mid/entry/ktex/ktex.tap"), false));
    EXPECT_EQ(std::string(airport.icao.View()), "KTEX");
    EXPECT_EQ(Std(airport.name.ToString8()), "Telluride");
    ASSERT_EQ(airport.custom_models.Count(), 1u);
    EXPECT_EQ(std::string(airport.custom_models[0].name.View()), "hangar");
}

// A model that the scene names with a sub-folder is written into the same sub-folder of the output.
TEST(BatchConvertTSC, ModelInASubFolderKeepsItsSubFolder) {
    scratch_folder folder;
    log_capture log;
    WriteScene(folder / "in/entry/s/s.tsc", "EDSB", "scene", "models/tower");
    WriteSquareModel(folder, "in/entry/s/models/tower.tgi");
    EXPECT_TRUE(tm_airport_pd_batch_convert::BatchConvertTSC(
        FindTSCTasks({.input_folder = Path(folder / "in/"), .intermediate_folder = Path(folder / "mid/")}),
        2));
    EXPECT_TRUE(fs::is_regular_file(folder / "mid/entry/edsb/models/tower.tgi"));
}

// Only the scene folder's own files of the listed kinds are copied, whatever the case of their names,
// with their modification times.
TEST(BatchConvertTSC, CopiesTheFolderOwnImagesAnimationsAddendaAndLightConfiguration) {
    scratch_folder folder;
    log_capture log;
    const std::string scene = folder / "in/entry/s/";
    WriteScene(scene + "s.tsc", "EDSS");
    const std::vector<std::string> copied = {"a.png", "b.tif",          "c.bmp",           "d.JPG",
                                             "e.tma", "x_addendum.tap", "light_config.tmc"};
    const std::vector<std::string> kept = {"notes.txt", "y.tap", "light_config.tmc.bak", "f.jpeg",
                                           "sub/z.png"};
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const std::string& name : copied) {
        WriteFile(scene + name, "bytes of " + name);
        fs::last_write_time(scene + name, old_time);
    }
    for (const std::string& name : kept) WriteFile(scene + name, "bytes of " + name);

    ASSERT_TRUE(tm_airport_pd_batch_convert::BatchConvertTSC(
        FindTSCTasks({.input_folder = Path(folder / "in/"), .intermediate_folder = Path(folder / "mid/")}),
        2));
    const std::string out = folder / "mid/entry/edss/";
    for (const std::string& name : copied) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(out + name));
        EXPECT_EQ(ReadFile(out + name), "bytes of " + name);
        EXPECT_EQ(fs::last_write_time(out + name), fs::last_write_time(scene + name));
    }
    for (const std::string& name : kept) EXPECT_FALSE(fs::exists(out + name)) << name;
    EXPECT_FALSE(fs::exists(out + "sub"));
}

// Skipped: a scene file that does not load, one without an ICAO code, one whose code cannot name a folder,
// and the second scene of an entry with a code met before (the first found is kept). Each is named in an
// error line; the others are converted and the batch reports false.
TEST(BatchConvertTSC, SkipsBadAndRepeatedScenesNamingThemAndReportsFalse) {
    scratch_folder folder;
    log_capture log;
    const std::string in = folder / "in/";
    WriteFile(in + "e/bad/bad.tsc", "not a scene file at all");
    WriteScene(in + "e/dup1/dup1.tsc", "EDDA", "first");
    WriteScene(in + "e/dup2/dup2.tsc", "edda", "second");
    WriteScene(in + "e/good/good.tsc", "GOOD");
    WriteScene(in + "e/noicao/noicao.tsc", "");
    WriteScene(in + "e/slash/slash.tsc", "ED/X");
    WriteScene(in + "e/unsafe/unsafe.tsc", "../up");
    WriteScene(in + "f/other/other.tsc", "EDDA", "other entry");

    EXPECT_FALSE(tm_airport_pd_batch_convert::BatchConvertTSC(
        FindTSCTasks({.input_folder = Path(in), .intermediate_folder = Path(folder / "mid/")}), 3));

    const std::vector<std::string> lines = log.Messages();
    const std::string skipped = "ERROR:  (scene '" + in;
    EXPECT_TRUE(HasLine(lines, skipped + "e/bad/bad.tsc' skipped: its scene file does not load)"));
    EXPECT_TRUE(HasLine(lines, skipped + "e/noicao/noicao.tsc' skipped: it has no icao code)"));
    EXPECT_TRUE(
        HasLine(lines, skipped + "e/slash/slash.tsc' skipped: its icao code 'ED/X' cannot name a folder"));
    EXPECT_TRUE(
        HasLine(lines, skipped + "e/unsafe/unsafe.tsc' skipped: its icao code '../up' cannot name a folder"));
    EXPECT_TRUE(HasLine(lines, skipped + "e/dup2/dup2.tsc' skipped: its icao code 'edda' is that of '" + in +
                                   "e/dup1/dup1.tsc' in entry 'e')"));

    std::vector<std::string> written;
    for (const auto& [name, bytes] : TreeOf(folder / "mid")) written.push_back(name);
    const std::vector<std::string> expected = {"e/edda/edda.tap", "e/edda/edda.wad", "e/good/good.tap",
                                               "e/good/good.wad", "f/edda/edda.tap", "f/edda/edda.wad"};
    EXPECT_EQ(written, expected);
    tm_airport_pd kept;
    ASSERT_TRUE(LoadAirportPd(kept, Path(folder / "mid/e/edda/edda.tap"), false));
    EXPECT_EQ(Std(kept.name.ToString8()), "first");
    EXPECT_FALSE(fs::exists(folder / "up"));
}

// One worker or several: the same files with the same bytes.
TEST(BatchConvertTSC, SameFilesOnOneWorkerAndOnSeveral) {
    scratch_folder folder;
    log_capture log;
    for (int i = 0; i < 12; ++i) {
        const std::string scene = "s" + std::to_string(i);
        const std::string path = folder / ("in/e" + std::to_string(i % 3) + "/" + scene + "/");
        WriteScene(path + scene + ".tsc", "X" + std::to_string(i), scene, "model_" + std::to_string(i));
        WriteSquareModel(
            folder, "in/e" + std::to_string(i % 3) + "/" + scene + "/model_" + std::to_string(i) + ".tgi");
        WriteFile(path + "image.png", "png " + scene);
    }
    ASSERT_TRUE(tm_airport_pd_batch_convert::BatchConvertTSC(
        FindTSCTasks({.input_folder = Path(folder / "in/"),
                      .intermediate_folder = Path(folder / "one/"),
                      .debug_write = true}),
        1));
    ASSERT_TRUE(tm_airport_pd_batch_convert::BatchConvertTSC(
        FindTSCTasks({.input_folder = Path(folder / "in/"),
                      .intermediate_folder = Path(folder / "many/"),
                      .debug_write = true}),
        6));
    const std::map<std::string, std::string> one = TreeOf(folder / "one");
    EXPECT_EQ(one.size(), 12u * 5);  // .tap, .wad, .tgi, .tgi.txt, image.png
    EXPECT_TRUE(one == TreeOf(folder / "many"));
}

// The program converts a "tsc" pair's scene folders into its intermediate folder and exports from there.
TEST(TarmackerScenes, SceneFolderPairIsConvertedThenExported) {
    scratch_folder folder;
    log_capture log;
    WriteScene(folder / "in/entry/X/X.tsc", "ABCD");
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{folder / "in/", folder / "out/", "TSC", folder / "mid/"}})}));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_TRUE(fs::exists(folder / "mid/entry/abcd/abcd.tap"));
    EXPECT_TRUE(HasLine(log.Messages(), "processing '" + (folder / "mid/") + "'"));
    EXPECT_TRUE(HasLine(log.Messages(), "airport 1/1:  name='abcd'  errors=0"));
}

// A skipped scene does not keep the pair's other airports, nor the next pair, from being exported; the run
// then ends with -104.
TEST(TarmackerScenes, SkippedSceneExportsEveryPairThenEndsWithMinus104) {
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced ground" : "export");
        scratch_folder folder;
        log_capture log;
        WriteScene(folder / "in/entry/X/X.tsc", "ABCD");
        WriteScene(folder / "in/entry/Y/Y.tsc", "");
        WriteFile(folder / "in2/a.tap", TapText("XA"));
        const std::string members =
            forced ? "                <[bool][force_tap_ground_from_c4d][true]>\n" : "";
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{folder / "in/", folder / "out/", "tsc", folder / "mid/"},
                                       {folder / "in2/", folder / "out2/", ""}},
                                      members)}));
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
        EXPECT_TRUE(fs::exists(folder / "mid/entry/abcd/abcd.tap"));
        EXPECT_EQ(HasLine(log.Messages(), "airport 1/1:  name='abcd'  errors=0"), !forced);
        EXPECT_TRUE(HasLine(log.Messages(), "ERROR:  (scene folders of '" + (folder / "in/") +
                                                "' with errors: see the lines above)"));
        EXPECT_EQ(fs::exists(folder / "out2/a/a.tsc"), !forced) << "a forced job exports nothing";
    }
}

// Every file a scene pair writes below root (out/, tbf/ and mid/; the folders' lock files left out), its
// path relative to root, with its bytes.
std::map<std::string, std::string> OutputOf(const scratch_folder& folder) {
    std::map<std::string, std::string> files;
    for (const std::string top : {"out", "tbf", "mid"}) {
        for (const auto& [path, bytes] : TreeOf(folder / top)) {
            if (!path.ends_with(".tarmacker.lock")) files[top + "/" + path] = bytes;
        }
    }
    return files;
}

// Over what an earlier good run left: a scene whose scene file is now damaged (skipped) and a scene folder
// since deleted. The pair exports only the airports its scenes gave in this run: the skipped scene is a
// failed airport, counted once, whose airport folder, bundle and intermediate files stay as they were;
// the deleted scene's airport is not exported either, and one warning names the intermediate airports no
// scene of the run gave. The run ends with -104 for the skipped scene.
TEST(TarmackerScenes, SkippedAndDeletedScenesAreNotExportedFromEarlierIntermediateFiles) {
    struct Case {
        const char* what;
        std::vector<std::string> scenes;  // scene folders below in/entry/, named after their codes
        std::vector<std::string> damaged, deleted;
        std::string outcome;             // the pair's last line
        std::vector<std::string> named;  // the intermediate airports the warning names
    };
    const Case kCases[] = {
        {"one damaged scene",
         {"bbbb"},
         {"bbbb"},
         {},
         "  1 airport:  0 converted, 0 converted with problems, 1 failed",
         {"bbbb"}},
        {"a damaged and a deleted scene beside a good one",
         {"aaaa", "bbbb", "cccc"},
         {"bbbb"},
         {"cccc"},
         // an empty scene warns; its airport, unchanged, is not converted again
         "  2 airports:  0 converted, 1 converted with problems (1 up to date), 1 failed",
         {"bbbb", "cccc"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        for (const std::string& scene : c.scenes) {
            std::string icao = scene;
            for (char& ch : icao) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            WriteScene(folder / ("in/entry/" + scene + "/" + scene + ".tsc"), icao);
        }
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{folder / "in/", folder / "out/", "tsc", folder / "mid/"}},
                                      "                <[string8][folder_output_file_bundles][" +
                                          (folder / "tbf/") + "]>\n")}));
        {
            log_capture log;
            ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
        }
        const std::map<std::string, std::string> earlier = OutputOf(folder);
        for (const std::string& scene : c.scenes) {
            ASSERT_EQ(earlier.count("tbf/" + scene + ".tbf"), 1u) << scene;
            ASSERT_EQ(earlier.count("mid/entry/" + scene + "/" + scene + ".tap"), 1u) << scene;
        }
        for (const std::string& scene : c.damaged)
            WriteFile(folder / ("in/entry/" + scene + "/" + scene + ".tsc"), "not a scene file");
        for (const std::string& scene : c.deleted) fs::remove_all(folder / ("in/entry/" + scene));

        log_capture log;
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
        const std::vector<std::string> lines = log.Messages();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.outcome), 1) << c.outcome;
        const bool one = c.named.size() == 1;
        std::string warning =
            "WARNING:  (" + std::to_string(c.named.size()) + (one ? " airport" : " airports") +
            " of intermediate folder '" + (folder / "mid/") +
            (one ? "' comes from no scene converted in this run (its scene folder is gone or "
                   "was skipped): not exported: "
                 : "' come from no scene converted in this run (their scene folders are gone "
                   "or were skipped): not exported: ");
        for (size_t i = 0; i < c.named.size(); ++i) {
            warning += (i > 0 ? ", '" : "'") +
                       (folder / ("mid/entry/" + c.named[i] + "/" + c.named[i] + ".tap")) + "'";
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), warning + ")"), 1) << warning;
        const std::map<std::string, std::string> now = OutputOf(folder);
        for (const auto& [path, bytes] : earlier) {
            if (path.find("aaaa") != std::string::npos) continue;  // exported again
            ASSERT_EQ(now.count(path), 1u) << path;
            EXPECT_EQ(now.at(path), bytes) << path;
        }
        EXPECT_EQ(now.size(), earlier.size()) << "nothing new for the failed and the deleted airports";
        // Neither is listed for the export nor exported ("airport <i>:  '<path>'", "airport <n>/<count>:").
        for (const std::string& m : lines) {
            if (m.rfind("airport ", 0) != 0) continue;
            EXPECT_EQ(m.find("bbbb"), std::string::npos) << m;
            EXPECT_EQ(m.find("cccc"), std::string::npos) << m;
        }
    }
}

// The scene tree of tests/data/converter/scenes: the entry "country_de" holds the scene folder
// state_by/edxx/ (ICAO EDXX, one runway, a parking position, the model hangar_big_v2 with a light dummy and
// an airport light dummy, the ground object edxx_rwy whose model is also the premade ground: an apron ring
// around a hole and a runway strip), three images and an addendum.
const std::string kSceneTree = std::string(TM_TEST_DATA_DIR) + "/converter/scenes/";
const char kForced[] = "                <[bool][force_tap_ground_from_c4d][true]>\n";

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : TreeOf(folder)) names.push_back(name);
    return names;
}

std::vector<std::string> CustomModelNames(const tm_airport_pd& airport) {
    std::vector<std::string> names;
    for (const tm_airport_pd_custom_model& model : airport.custom_models) names.push_back(Std(model.name));
    return names;
}

// Paths below root whose file name is name.
std::vector<std::string> FindFiles(const std::string& root, const std::string& name) {
    std::vector<std::string> found;
    if (!fs::exists(root)) return found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (e.path().filename() == name) found.push_back(e.path().string());
    }
    return found;
}

TEST(TscEndToEnd, SceneTreeBecomesAnAirportOfTheIntermediateFolderThatExports) {
    scratch_folder folder;
    log_capture log;
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{kSceneTree, folder / "out/", "tsc", folder / "mid/"}})}));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);

    const std::string out = folder / "mid/country_de/edxx/";
    const std::vector<std::string> expected = {"asphalt_runway__typeconcrete__brightness07.png",
                                               "edxx.tap",
                                               "edxx.wad",
                                               "edxx_addendum.tap",
                                               "edxx_rwy.tgi",
                                               "hangar.png",
                                               "hangar_v2.tgi",
                                               "runway.png"};
    EXPECT_EQ(FileNames(out), expected);

    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(out + "edxx.tap"), true));  // passes the range check
    EXPECT_EQ(std::string(airport.icao.View()), "EDXX");
    EXPECT_EQ(Std(airport.batch_code), "korvel_c4d_de_by");
    EXPECT_EQ(airport.runway_pairs.Count(), 1u);
    EXPECT_EQ(airport.parking_positions.Count(), 1u);
    EXPECT_EQ(CustomModelNames(airport), (std::vector<std::string>{"hangar_v2", "edxx_rwy"}));
    EXPECT_TRUE(airport.tarmacs.IsEmpty());
    EXPECT_EQ(airport.lights.Count(), 1u);
    ASSERT_EQ(airport.airport_lights.Count(), 1u);
    EXPECT_EQ(Std(airport.airport_lights[0].name), "runway_edge_light");
    tmworld_airport_detailed detailed;
    ASSERT_TRUE(LoadAirportDetailed(Path(out + "edxx.wad"), tmfilename(), detailed));
    EXPECT_EQ(std::string(detailed.icao.View()), "EDXX");
    EXPECT_EQ(detailed.runway_pairs.Count(), 1u);

    EXPECT_TRUE(HasLine(log.Messages(), "airport 1/1:  name='edxx'  errors=0"));
    EXPECT_EQ(FindFiles(folder / "out", "edxx.tmb").size(), 1u);
    EXPECT_EQ(FindFiles(folder / "out", "edxx.wad").size(), 1u);
}

// A re-run of a scene pair with nothing changed writes no file but the log and the stat cache: the scene's
// files in the intermediate folder (the copies of its images, animations and addenda included) and the
// airport's outputs keep their inode and times, and the problems map and report are told as kept.
TEST(TscEndToEnd, RerunWithNothingChangedWritesNoFile) {
    scratch_folder folder;
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{kSceneTree, folder / "out/", "tsc", folder / "mid/"}})}));
    // Inode, modification and change time of every file below the folder but the log and the stat cache.
    const auto states = [&] {
        std::map<std::string, std::tuple<ino_t, int64_t, int64_t>> states;
        for (const auto& e : fs::recursive_directory_iterator(folder.path)) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file() || name == "tm.log" || name == "tm.stat_cache") continue;
            struct stat st {};
            if (::stat(e.path().c_str(), &st) != 0) continue;
            states[fs::relative(e.path(), folder.path).string()] = {
                st.st_ino, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
        }
        return states;
    };
    const std::string told = "problems map 'airports_problems.geojson' and report 'airports_problems.html' ";
    {
        log_capture log;
        ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
        EXPECT_TRUE(HasLine(log.Messages(), told + "written:  "));
    }
    const auto before = states();
    ASSERT_TRUE(before.contains("mid/country_de/edxx/hangar.png"));
    ASSERT_TRUE(before.contains("mid/country_de/edxx/edxx_addendum.tap"));
    log_capture log;
    ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_TRUE(HasLine(log.Messages(), "airport 1/1:  name='edxx'  up to date"));
    EXPECT_TRUE(HasLine(log.Messages(), told + "kept:  "));
    const auto after = states();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, state] : after) {
        const auto was = before.find(path);
        EXPECT_TRUE(was != before.end() && was->second == state) << path << " was written again";
    }
}

// Forced: the premade ground becomes tarmacs (the apron at level 1, its hole at level 10), the ground
// object is no custom model, the ground points give the boundary hull, and nothing is exported.
TEST(TscEndToEnd, ForcedGroundBecomesTarmacsAndNothingIsExported) {
    scratch_folder folder;
    log_capture log;
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{kSceneTree, folder / "out/", "tsc", folder / "mid/"}}, kForced)}));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
    EXPECT_FALSE(fs::exists(folder / "out"));
    EXPECT_FALSE(HasLine(log.Messages(), "processing '"));

    const std::string out = folder / "mid/country_de/edxx/";
    EXPECT_FALSE(fs::exists(out + "edxx_rwy.tgi"));
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(out + "edxx.tap"), false));
    EXPECT_EQ(CustomModelNames(airport), std::vector<std::string>{"hangar_v2"});
    ASSERT_EQ(airport.tarmacs.Count(), 2u);
    const tm_airport_pd_tarmac* apron = nullptr;
    const tm_airport_pd_tarmac* hole = nullptr;
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) (tarmac.level == 10 ? hole : apron) = &tarmac;
    ASSERT_TRUE(apron && hole);
    EXPECT_EQ(apron->level, 1);
    EXPECT_EQ(Std(apron->material), "asphalt_apron__typeconcrete");
    EXPECT_NEAR(apron->brightness, 0.9, 1e-9);
    EXPECT_EQ(Std(hole->material), "hole");
    EXPECT_EQ(apron->points.Count(), 5u);
    EXPECT_EQ(hole->points.Count(), 5u);

    // The hull of every ground point: the runway strip's and the apron's outer corners; every tarmac point
    // lies inside its box. The strip reaches 430 m east and west of the reference point.
    ASSERT_EQ(airport.boundaries.Count(), 1u);
    const tmlist<vector2_float64>& hull = airport.boundaries[0].points;
    ASSERT_GE(hull.Count(), 6u);
    double west = 180, east = -180, south = 90, north = -90;
    for (const vector2_float64& p : hull) {
        west = std::min(west, p.x), east = std::max(east, p.x);
        south = std::min(south, p.y), north = std::max(north, p.y);
    }
    const double metres_per_degree_east = 111319.49 * TmCos(48.3 * 0.017453292519943295);
    EXPECT_NEAR((east - west) * metres_per_degree_east, 860, 5);
    EXPECT_NEAR(0.5 * (west + east), 11.5, 1e-6);
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
        for (const vector2_float64& p : tarmac.points) {
            EXPECT_TRUE(p.x >= west && p.x <= east && p.y >= south && p.y <= north);
        }
    }
}

}  // namespace

}  // namespace tm_airport_pd_batch_convert_test
