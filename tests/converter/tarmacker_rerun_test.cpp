// Runs of the program over what an earlier good run left: an airport name taken by an earlier pair that
// writes into the same folders, a platform switched between runs, configurations that would read what they
// write, temporary files of killed runs, and an animated object named like its airport.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "tests/converter/custom_model_test_util.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"

namespace tarmacker_rerun_test {

namespace {

using namespace export_files_test;

// Every file below the scratch folder but the configuration, the folders' lock files (no output), the stat
// cache and the base list step's records (the working folder's) and the placement inputs' folders named, with
// its bytes (path relative to the scratch folder). Conversion records count: they hold content alone.
std::map<std::string, std::string> Tree(const scratch_folder& folder,
                                        const std::vector<std::string>& left_out = {"in"}) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder.path)) {
        if (!e.is_regular_file() || e.path().filename() == ".tarmacker.lock") continue;
        const std::string relative = fs::relative(e.path(), folder.path).string();
        // The run's own reports, not outputs of its airports.
        if (relative == "config.txt" || relative == "tm.log" || relative == kTarmackerStatCacheFile ||
            relative == kTarmackerBaseListRecordFile || relative == kTarmackerBaseListFilesFile ||
            relative == kTarmackerProblemsMapFile || relative == kTarmackerProblemsReportFile)
            continue;
        if (std::any_of(left_out.begin(), left_out.end(),
                        [&](const std::string& top) { return relative.rfind(top + "/", 0) == 0; }))
            continue;
        files[relative] = ReadFile(e.path().string());
    }
    return files;
}

struct program_run {
    int code = 0;
    std::vector<std::string> messages;
};

program_run RunProgram(const scratch_folder& folder, const std::string& config) {
    WriteFile(folder / "config.txt", config);
    program_run run;
    log_capture log;
    run.code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
    run.messages = log.Messages();
    return run;
}

std::string Member(const char* key, const std::string& value) {
    return "                <[string8][" + std::string(key) + "][" + value + "]>\n";
}

// The summary's lines of airports converted with problems.
std::vector<std::string> ProblemLines(const std::vector<std::string>& messages) {
    std::vector<std::string> lines;
    for (const std::string& m : messages) {
        if (m.rfind("  PROBLEMS airport", 0) == 0 || m.rfind("    LINE = ", 0) == 0) lines.push_back(m);
    }
    return lines;
}

// A dead process's number, for temporary files a killed run left.
pid_t DeadProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Two placement files of one airport name in two folders, "a/LSGY.tap" and "b/lsgy.tap" (another airport):
// where their pairs share an output, bundle or database folder (as the folders resolve), the later pair does
// not export it (-104, one line naming both files) and the earlier airport's files are those of the
// earlier good run, byte for byte; where they share none (a database folder without a bundle folder gets
// nothing), both are exported.
TEST(TarmackerRerun, NameTakenByAnEarlierPairIsNotExportedWhereTheyShareAFolder) {
    struct Case {
        const char* what;
        std::string first_job;   // members after the folder pairs' list, of the job of a/
        std::string second_job;  // of the job of b/; empty: b/ is a second pair of the first job
        std::string first_output, second_output;
        bool clash;
        std::string second_bundle = {};  // the later airport's bundle where there is no clash; empty: none
    };
    const std::string tbf = Member("folder_output_file_bundles", "tbf/");
    const std::string db = Member("folder_output_airports_db", "db/");
    const Case kCases[] = {
        {"two pairs, one output folder", "", "", "out/", "out/", true},
        {"two pairs, one output folder spelt two ways", "", "", "out/", "./x/../out", true},
        {"two jobs, one bundle folder", tbf, tbf, "out1/", "out2/", true},
        {"two jobs, a bundle folder that is the other's flat one", tbf,
         Member("folder_output_file_bundles_flat", "tbf/"), "out1/", "out2/", true},
        {"two jobs sharing no folder", tbf, Member("folder_output_file_bundles", "tbf2/"), "out1/", "out2/",
         false, "tbf2/lsgy.tbf"},
        // Without a bundle folder nothing goes to the database folder, so sharing it is no clash.
        {"two jobs, one database folder and no bundle folder", db, db, "out1/", "out2/", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/a/LSGY.tap", TapText("LSGY"));
        WriteFile(folder / "in/b/lsgy.tap", TapText("XOTH"));
        const pair_text first{"in/a/", c.first_output, ""};
        const pair_text second{"in/b/", c.second_output, ""};
        ASSERT_EQ(RunProgram(folder, ConfigText({JobText({first}, c.first_job)})).code, 0);
        const std::map<std::string, std::string> earlier = Tree(folder);
        ASSERT_FALSE(earlier.empty());

        const std::string config =
            c.second_job.empty()
                ? ConfigText({JobText({first, second}, c.first_job)})
                : ConfigText({JobText({first}, c.first_job), JobText({second}, c.second_job)});
        const program_run run = RunProgram(folder, config);
        EXPECT_EQ(run.code, c.clash ? -104 : 0);
        EXPECT_EQ(Contains(run.messages,
                           "ERROR:  (airport 'lsgy' of 'in/b/lsgy.tap' is not exported: 'in/a/LSGY.tap' "
                           "has the same name)"),
                  c.clash);
        const std::map<std::string, std::string> now = Tree(folder);
        if (c.clash) {
            EXPECT_TRUE(now == earlier)
                << "the first airport's files as the earlier run left them, nothing else";
        } else {
            for (const auto& [path, bytes] : earlier) EXPECT_EQ(now.at(path), bytes) << path;
            EXPECT_TRUE(fs::exists(folder / "out2/lsgy/lsgy.wad"));
            if (!c.second_bundle.empty()) {
                EXPECT_TRUE(fs::exists(folder / c.second_bundle));
            }
        }
    }
}

// The same configuration run for desktop, then for mobile, into one output folder: the mobile run converts
// the desktop textures again, so the airport folder and its bundle hold what a fresh mobile run writes.
TEST(TarmackerRerun, DesktopThenMobileLeavesWhatAFreshMobileRunWrites) {
    const auto config = [](const char* platform) {
        return ConfigText(
            {JobText({{"in/", "out/", ""}}, "                <[string8u][platform][" + std::string(platform) +
                                                "]>\n" + Member("folder_output_file_bundles", "tbf/"))});
    };
    const auto prepare = [](const scratch_folder& folder) {
        CopyAirport(folder, "xgrd");
        ASSERT_TRUE(WriteSmoothPng(folder / "in/xgrd/tex0.png", 32, 32, 3, 1));
        ASSERT_TRUE(WriteSmoothPng(folder / "in/xgrd/tex1.png", 64, 64, 4, 2));
    };
    scratch_folder fresh;
    prepare(fresh);
    ASSERT_EQ(RunProgram(fresh, config("mobile")).code, 0);

    scratch_folder folder;
    prepare(folder);
    ASSERT_EQ(RunProgram(folder, config("desktop")).code, 0);
    const std::map<std::string, std::string> desktop = Tree(folder);
    const program_run run = RunProgram(folder, config("mobile"));
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(Contains(run.messages, "  converting 2 image files in parallel"));
    const std::map<std::string, std::string> mobile = Tree(folder);
    EXPECT_NE(mobile.at("out/xgrd/tex0.ttx"), desktop.at("out/xgrd/tex0.ttx"));
    EXPECT_TRUE(mobile == Tree(fresh));
}

// Colour ramps with grain, as photographs have (alpha, of four channels, 255): their encoded levels hardly
// compress, as those of real textures.
std::vector<uint8_t> GrainyTexels(uint32_t side, uint32_t channels) {
    std::vector<uint8_t> texels(size_t(side) * side * channels);
    std::mt19937 random(side);
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint32_t k = i % channels;
        const size_t texel = i / channels;
        const uint32_t x = texel % side;
        const uint32_t y = static_cast<uint32_t>(texel / side);
        const int ramp = k == 0   ? 40 + 170 * x / side
                         : k == 1 ? 40 + 170 * y / side
                                  : 40 + 80 * (x + y) / side / 2;
        texels[i] = k == 3 ? 255 : static_cast<uint8_t>(std::clamp(ramp + int(random() % 33) - 16, 0, 255));
    }
    return texels;
}

// A second run of one configuration over the same images converts no texture on any platform: every
// texture the first run wrote (opaque RGB and white-alpha RGBA of 256 texels, RGBA with alpha, a colour
// image with its alpha companion, a normal map of a bump map, a reflection map of a gloss map) is found up
// to date, no conversion line is logged, and every ".ttx" keeps its bytes and its time.
TEST(TarmackerRerun, SecondRunOfAPlatformConvertsNoTexture) {
    for (const char* platform : {"desktop", "mobile", "ios"}) {
        SCOPED_TRACE(platform);
        scratch_folder folder;
        CopyAirport(folder, "xgrd");
        const fs::path images = folder / "in/xgrd";
        ASSERT_TRUE(WritePng(images / "apron.png", 256, 256, 3, GrainyTexels(256, 3)));
        ASSERT_TRUE(WritePng(images / "hangar.png", 256, 256, 4, GrainyTexels(256, 4)));
        ASSERT_TRUE(WriteSmoothPng(images / "fence.png", 32, 32, 4, 1));
        ASSERT_TRUE(WriteSmoothPng(images / "sign_color.png", 32, 32, 3, 2));
        ASSERT_TRUE(WriteSmoothPng(images / "sign_color_alpha.png", 32, 32, 3, 3));
        ASSERT_TRUE(WriteSmoothPng(images / "ramp_bump.png", 32, 32, 3, 4));
        ASSERT_TRUE(WriteSmoothPng(images / "glass_gloss.png", 32, 32, 3, 5));
        const std::string config =
            ConfigText({JobText({{"in/", "out/", ""}},
                                "                <[string8u][platform][" + std::string(platform) + "]>\n")});

        const program_run first = RunProgram(folder, config);
        ASSERT_EQ(first.code, 0);
        // The alpha companion has no texture of its own.
        EXPECT_TRUE(Contains(first.messages, "  converting 6 image files in parallel"));
        // What the first run wrote: every ".ttx" with its bytes and time.
        std::map<std::string, std::pair<std::string, fs::file_time_type>> textures;
        for (const auto& e : fs::directory_iterator(folder / "out/xgrd")) {
            if (e.path().extension() == ".ttx") {
                textures[e.path().filename().string()] = {ReadFile(e.path().string()), e.last_write_time()};
            }
        }
        std::vector<std::string> names;
        for (const auto& [name, texture] : textures) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"apron.ttx", "fence.ttx", "glass_reflection.ttx",
                                                   "hangar.ttx", "ramp_normal.ttx", "sign_color.ttx"}));

        const program_run second = RunProgram(folder, config);
        EXPECT_EQ(second.code, 0);
        for (const std::string& m : second.messages) {
            EXPECT_EQ(m.find("image files in parallel"), std::string::npos) << m;
            EXPECT_EQ(m.find("converted again"), std::string::npos) << m;
        }
        for (const auto& [name, texture] : textures) {
            SCOPED_TRACE(name);
            const fs::path path = folder / ("out/xgrd/" + name);
            EXPECT_TRUE(ReadFile(path.string()) == texture.first);
            EXPECT_EQ(fs::last_write_time(path), texture.second);
        }
    }
}

// A configuration whose run would read what it writes is refused before anything is written (-13), with a
// line naming the two folders; here over what an earlier good run left, which stays as it was. An output
// folder inside the input folder whose airport folders meet no placement file, and a scene pair whose
// output folder is its intermediate folder, overlap harmlessly: they run, and a second run reads nothing of
// the first one's files back (the same files, the same problems).
TEST(TarmackerRerun, ConfigurationThatWouldReadWhatItWritesIsRefused) {
    struct Case {
        const char* what;
        std::vector<pair_text> pairs;
        std::string job_members;
        std::vector<std::string> named;  // texts of the refusal line; empty: the run is accepted
    };
    const std::string bundles_into_input = Member("folder_output_file_bundles", "in/flat/");
    const Case kCases[] = {
        {"bundle folder is the input folder",
         {{"in/flat/", "out/", ""}},
         bundles_into_input,
         {"ERROR:  (folder_output_file_bundles 'in/flat/' of job 1 lies where input_folder 'in/flat/' of "
          "folder "
          "pair 1 of job 1 is searched for placement files"}},
        {"database folder below the input folder",
         {{"in/", "out/", ""}},
         Member("folder_output_file_bundles", "tbf/") + Member("folder_output_airports_db", "in/db/"),
         {"ERROR:  (folder_output_airports_db 'in/db/' of job 1 lies where input_folder 'in/' of folder pair "
          "1 of "
          "job 1 is searched"}},
        {"output folder is an input folder of per-airport folders",
         {{"in/", "in/", ""}},
         "",
         {"ERROR:  (output_folder 'in/' of folder pair 1 of job 1 puts airport folders where input_folder "
          "'in/' "
          "of folder pair 1 of job 1 keeps its inputs: the airport folder '",
          "in/xgrd/' holds '"}},
        {"output folder is that input folder spelt another way",
         {{"in/", "./in/xgrd/../", ""}},
         "",
         {"ERROR:  (output_folder './in/xgrd/../' of folder pair 1 of job 1 puts airport folders where"}},
        {"output folder of one pair is the input folder of another",
         {{"in/", "out/", ""}, {"in2/", "in/", ""}},
         "",
         {"ERROR:  (output_folder 'in/' of folder pair 2 of job 1 puts airport folders where input_folder "
          "'in/' "
          "of folder pair 1 of job 1 keeps its inputs"}},
        {"intermediate folder where another pair searches placement files",
         {{"scenes/", "out_scenes/", "tsc", "in/mid/"}, {"in/", "out/", ""}},
         "",
         {"ERROR:  (intermediate_folder 'in/mid/' of folder pair 1 of job 1 lies where input_folder 'in/' of "
          "folder pair 2 of job 1 is searched for placement files"}},
        {"output folder of a scene pair where its scene folders lie",
         {{"scenes/", "scenes/entry/", "tsc", "mid/"}},
         "",
         {"ERROR:  (output_folder 'scenes/entry/' of folder pair 1 of job 1 puts airport folders where "
          "input_folder 'scenes/' of folder pair 1 of job 1 keeps its inputs: the airport folder '",
          "scenes/entry/edxx/' holds '"}},
        {"output folder where a scene pair searches scene folders, before any airport folder is there",
         {{"in/", "scenes/out/", ""}, {"scenes/", "out_scenes/", "tsc", "mid/"}},
         "",
         {"ERROR:  (output_folder 'scenes/out/' of folder pair 1 of job 1 lies where input_folder 'scenes/' "
          "of folder pair 2 of job 1 is searched for scene folders"}},
        {"output folder inside the input folder, with other names", {{"in/", "in/out/", ""}}, "", {}},
        {"output folder in a scene tree's folder that scene walks skip",
         {{"in/", "scenes/__out/", ""}, {"scenes/", "out_scenes/", "tsc", "mid/"}},
         "",
         {}},
        {"output folder in a scene tree's hidden folder",
         {{"in/", "scenes/entry/.out/", ""}, {"scenes/", "out_scenes/", "tsc", "mid/"}},
         "",
         {}},
        {"scene pair whose output folder is its intermediate folder",
         {{"scenes/", "mid/", "tsc", "mid/"}},
         "",
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopyAirport(folder, "xgrd");
        WriteFile(folder / "in/flat/xflt.tap", TapText("XFLT"));
        WriteFile(folder / "in2/xgrd/xgrd.tap", TapText("XTWO"));
        fs::create_directories(folder / "scenes/entry");
        fs::copy(fs::path(TM_TEST_DATA_DIR) / "converter/scenes/country_de/state_by/edxx",
                 folder / "scenes/entry/edxx");
        ASSERT_EQ(RunProgram(folder, ConfigText({JobText({{"in/", "out/", ""}})})).code, 0);
        const std::map<std::string, std::string> earlier = Tree(folder, {});

        const program_run run = RunProgram(folder, ConfigText({JobText(c.pairs, c.job_members)}));
        if (c.named.empty()) {
            EXPECT_EQ(run.code, 0);
            const std::map<std::string, std::string> first = Tree(folder, {});
            const program_run again = RunProgram(folder, ConfigText({JobText(c.pairs, c.job_members)}));
            EXPECT_EQ(again.code, 0);
            EXPECT_TRUE(Tree(folder, {}) == first) << "the second run reads nothing of the first back";
            EXPECT_EQ(ProblemLines(again.messages), ProblemLines(run.messages));
            continue;
        }
        EXPECT_EQ(run.code, -13);
        for (const std::string& text : c.named) EXPECT_TRUE(Contains(run.messages, text)) << text;
        EXPECT_TRUE(Contains(run.messages,
                             "a run of config '" + (folder / "config.txt") + "' would read what it writes"));
        EXPECT_FALSE(Contains(run.messages, "processing '"));
        EXPECT_TRUE(Tree(folder, {}) == earlier) << "nothing is written";
    }
}

// Links count where the run's folders are compared: an airport folder that is a link into the input folder,
// or an output folder reached through one, is where the link leads, among the many airport folders that
// are none.
TEST(TarmackerRerun, AirportFolderThatLeadsIntoTheInputsIsRefused) {
    struct Case {
        const char* what;
        const char* link;    // made in the scratch folder
        const char* target;  // what it leads to, from the link's folder
        const char* output;  // the pair's output folder
    };
    const Case kCases[] = {
        {"airport folder is a link to its input folder", "out2/xgrd", "../in/xgrd", "out2/"},
        {"output folder below a link to the input folder", "through", "in", "through/"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopyAirport(folder, "xgrd");
        for (int i = 0; i < 5; ++i)
            WriteFile(folder / ("in/many/xm" + std::to_string(i) + ".tap"),
                      TapText("XMN" + std::to_string(i)));
        const fs::path link = folder / c.link;
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(c.target, link);
        const std::map<std::string, std::string> earlier = Tree(folder, {});

        const program_run run = RunProgram(folder, ConfigText({JobText({{"in/", c.output, ""}})}));
        EXPECT_EQ(run.code, -13);
        EXPECT_TRUE(
            Contains(run.messages, "ERROR:  (output_folder '" + std::string(c.output) +
                                       "' of folder pair 1 of job 1 puts airport folders where "
                                       "input_folder 'in/' of folder pair 1 of job 1 keeps its inputs"));
        EXPECT_FALSE(Contains(run.messages, "processing '"));
        EXPECT_TRUE(Tree(folder, {}) == earlier) << "nothing is written";
    }
}

// Temporary files that killed runs left in the output, bundle, flat bundle, database, flat database, base
// list and KML folders go at the start of the next run, which holds these folders: no other run writes
// there, so every temporary file in them is stale, also one named after a process that runs (as a process
// of another host or PID namespace may be named).
TEST(TarmackerRerun, TemporariesOfKilledRunsGoFromEveryFolderTheRunWrites) {
    scratch_folder folder;
    CopyAirport(folder, "xgrd");
    const std::string config =
        ConfigText({JobText({{"in/", "out/", ""}},
                            Member("folder_output_file_bundles", "tbf/") +
                                Member("folder_output_file_bundles_flat", "flat/") +
                                Member("folder_output_airports_db", "cdnorigin/ios/airports_db/") +
                                Member("folder_output_airports_db_flat", "db_flat/"))},
                   "        <[string8][world_airports_base_db_input][lists/base.bin]>\n"
                   "        <[string8][world_airports_base_db_output][lists/base.bin]>\n");
    fs::create_directories(folder / "lists");
    ASSERT_EQ(RunProgram(folder, config).code, 0);

    const std::string dead = ".tm-" + std::to_string(DeadProcess()) + "-7.tmp";
    const std::string running = ".tm-" + std::to_string(getppid()) + "-7.tmp";
    const std::vector<std::string> folders = {"out/",     "tbf/",   "flat/", "cdnorigin/ios/airports_db/",
                                              "db_flat/", "lists/", ""};
    for (const std::string& f : folders) WriteFile(folder / (f + dead), "half a file");
    WriteFile(folder / ("out/" + running), "a file of a process of that number elsewhere");
    WriteFile(folder / "in/.tm-1-1.tmp", "not in a folder the run writes");

    const program_run run = RunProgram(folder, config);
    EXPECT_EQ(run.code, 0);
    for (const std::string& f : folders) {
        EXPECT_FALSE(fs::exists(folder / (f + dead))) << f;
        const int n = f == "out/" ? 2 : 1;
        EXPECT_TRUE(Contains(run.messages, "(removed " + std::to_string(n) +
                                               (n == 1 ? " temporary file" : " temporary files") +
                                               " of ended runs from '" + fs::canonical(folder.path).string() +
                                               "/" + f + "')"))
            << f;
    }
    EXPECT_FALSE(fs::exists(folder / ("out/" + running)));
    EXPECT_TRUE(fs::exists(folder / "in/.tm-1-1.tmp"));
}

// An animated object whose model would be the airport's own scene file ("xani" in airport xani, also when
// spelt "XANI": names compare as the file layer compares them) is not written: an error line of the airport
// names both files, and the airport's scene stays what the earlier good run wrote. A second object of the
// same model is written once, a model whose files another model's names take is not written.
TEST(TarmackerRerun, AnimatedObjectNamedLikeItsAirportLeavesTheAirportsSceneWhole) {
    using namespace custom_model_test;
    const auto tap = [](const std::vector<std::string>& geometries) {
        std::string members =
            HelipadAndApronMembers() + "        <[list_tm_airport_pd_animated_object][animated_objects][]\n";
        for (size_t i = 0; i < geometries.size(); ++i) {
            members +=
                "            <[tm_airport_pd_animated_object][element][" + std::to_string(i) +
                "]\n                <[string8u][geometry][" + geometries[i] +
                "]>\n                <[vector3_float64][position][8.2002 46.9002 10]>\n            >\n";
        }
        return TapText("XANI", members + "        >\n");
    };
    scratch_folder folder;
    fs::create_directories(folder / "in/xani");
    for (const char* model : {"xani", "beacon", "Beacon"}) {
        tmxglscene_impexp scene;
        const int32 material = AddMaterial(scene, "lamp", "");
        AddGeometry(scene, std::string(model) + "_light").patch_list.Add(SquarePatch(2, 0, material));
        SaveModel(folder, "in/xani/" + std::string(model) + ".tgi", scene);
        ASSERT_TRUE(SaveTwoFrameAnimation(folder / ("in/xani/" + std::string(model) + ".tma"),
                                          std::string(model) + "_light"));
    }
    const std::string config =
        ConfigText({JobText({{"in/", "out/", ""}}, Member("folder_output_file_bundles", "tbf/"))});
    WriteFile(folder / "in/xani/xani.tap", tap({"beacon"}));
    ASSERT_EQ(RunProgram(folder, config).code, 0);
    const std::string scene = ReadFile(folder / "out/xani/xani.tmb");
    ASSERT_GT(scene.size(), 1000u);

    WriteFile(folder / "in/xani/xani.tap", tap({"beacon", "xani", "beacon", "Beacon", "XANI"}));
    const program_run run = RunProgram(folder, config);
    EXPECT_EQ(run.code, 0) << "converted with problems";
    EXPECT_EQ(ReadFile(folder / "out/xani/xani.tmb"), scene);
    const std::string out = "out/xani/";  // as the configuration names it
    for (const std::string geometry : {"xani", "XANI"}) {
        EXPECT_TRUE(Contains(run.messages, "ERROR:  (animated object '" + geometry +
                                               "' of airport 'xani' is not written: its file '" + out +
                                               geometry + ".tmb' would replace '" + out +
                                               "xani.tmb' of the airport)"));
    }
    EXPECT_TRUE(Contains(
        run.messages, "ERROR:  (animated object 'Beacon' of airport 'xani' is not written: its file '" + out +
                          "Beacon.tmb' would replace '" + out + "beacon.tmb' of animated object 'beacon')"));
    EXPECT_TRUE(Contains(run.messages, "  PROBLEMS airport 'xani':"));
    EXPECT_EQ(FileNames(folder / out),
              (std::vector<std::string>{"beacon.tma", "beacon.tmb", "xani.tmb", "xani.tsc", "xani.wad"}));
    tmsysfile_bundle bundle;
    ASSERT_TRUE(LoadBundleFile(folder / "tbf/xani.tbf", bundle));
    EXPECT_EQ(BundleNames(bundle), FileNames(folder / out));
}

}  // namespace

}  // namespace tarmacker_rerun_test
