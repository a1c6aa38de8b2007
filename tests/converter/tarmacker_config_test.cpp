// The configuration: its records and defaults, and the checks the program makes before any work.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "converter/tarmacker.h"
#include "converter/tmairport_pd_config.h"
#include "converter/tmairport_pd_export.h"
#include "converter/tmsysprocess.h"
#include "converter_test_util.h"
#include "reflection/tm2file.h"
#include "tests/common/tmtest_registration.h"
#include "tests/foundation/log_capture.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_base_file.h"

namespace {

using namespace converter_test;

std::string Str(const tmstring8& s) {
    return std::string(s.View());
}
std::string Str(const tmstring16& s) {
    return std::string(s.ToString8().View());
}

TEST(TarmackerConfig, OneJobAndOnePairTakeTheDefaults) {
    scratch_folder folder;
    WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
    tmairport_pd_configs configs;
    tm2file file;
    ASSERT_TRUE(file.LoadFile(Path(folder / "config.txt"), TmObjectRef(configs)));
    EXPECT_TRUE(configs.world_airports_base_db_input.IsEmpty());
    EXPECT_TRUE(configs.world_airports_base_db_output.IsEmpty());
    ASSERT_EQ(configs.configs.Count(), 1u);
    const tmairport_pd_config& job = configs.configs[0];
    EXPECT_EQ(Str(job.platform), "desktop");
    EXPECT_TRUE(job.airports_filter.IsEmpty());
    EXPECT_TRUE(job.folder_output_file_bundles.IsEmpty() && job.folder_output_file_bundles_flat.IsEmpty());
    EXPECT_TRUE(job.folder_output_airports_db.IsEmpty() && job.folder_output_airports_db_flat.IsEmpty());
    EXPECT_TRUE(job.overwrite);
    EXPECT_TRUE(job.smooth_lines_and_areas);
    EXPECT_EQ(job.triangulate_min_angle, 0.1);
    EXPECT_FALSE(job.fuse_close_ground_mesh_points || job.force_tap_ground_from_c4d || job.debug_write ||
                 job.debug_write_tgi || job.debug_verbose);
    ASSERT_EQ(job.folder_pairs.Count(), 1u);
    EXPECT_EQ(Str(job.folder_pairs[0].input_folder), "in/");
    EXPECT_EQ(Str(job.folder_pairs[0].output_folder), "out/");
    EXPECT_TRUE(job.folder_pairs[0].intermediate_folder.IsEmpty());
    EXPECT_TRUE(job.folder_pairs[0].airports_filter_setting.IsEmpty());
}

// The record layout every configuration file relies on: member names and kinds in file order.
TEST(TarmackerConfig, RecordsAreRegisteredInFileOrder) {
    EXPECT_EQ(TmRegistrationText(*tmairport_pd_configs::GetTypeDesc()),
              "tmairport_pd_configs: world_airports_base_db_input:string8 "
              "world_airports_base_db_output:string8 configs:list_tmairport_pd_config");
    EXPECT_EQ(TmRegistrationText(*tmairport_pd_config_folder_pair::GetTypeDesc()),
              "tmairport_pd_config_folder_pair: input_folder:string8 intermediate_folder:string8 "
              "output_folder:string8 airports_filter_setting:string8u");
    EXPECT_EQ(TmRegistrationText(*tmairport_pd_config::GetTypeDesc()),
              "tmairport_pd_config: airports_filter:list_string8u "
              "folder_pairs:list_tmairport_pd_config_folder_pair platform:string8u "
              "folder_output_file_bundles:string8 folder_output_file_bundles_flat:string8 "
              "folder_output_airports_db:string8 folder_output_airports_db_flat:string8 overwrite:bool "
              "smooth_lines_and_areas:bool triangulate_min_angle:float64 "
              "fuse_close_ground_mesh_points:bool force_tap_ground_from_c4d:bool debug_write:bool "
              "debug_write_tgi:bool debug_verbose:bool");
}

// A second job with a platform other than the three exact names stops the program before anything is
// created, also for the first job.
TEST(TarmackerConfig, PlatformOutsideTheThreeNamesStopsBeforeAnyFolderIsMade) {
    struct Case {
        const char* platform_line;
        int expected;
    };
    const Case kCases[] = {
        {"<[string8u][platform][Desktop]>", -14}, {"<[string8u][platform][]>", -14},
        {"<[string8u][platform][ios ]>", -14},    {"<[string8u][platform][mobile]>", 0},
        {"<[string8u][platform][ios]>", 0},       {"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.platform_line);
        scratch_folder folder;
        log_capture log;
        WriteFile(folder / "in1/a.tap", TapText("XA", HelipadAndApronMembers()));
        fs::create_directories(folder / "in2");
        WriteFile(folder / "config.txt",
                  ConfigText({JobText({{folder / "in1/", folder / "out1/", ""}}),
                              JobText({{folder / "in2/", folder / "out2/", ""}},
                                      std::string("                ") + c.platform_line + "\n")}));
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), c.expected);
        EXPECT_EQ(fs::exists(folder / "out1"), c.expected == 0);
        if (c.expected != 0) {
            EXPECT_TRUE(Contains(log.Messages(), "of job 2 in config '" + (folder / "config.txt") +
                                                     "' is invalid. must be desktop, mobile or ios)"));
        }
    }
}

// The run's settings take the folders as the run uses them: "%USERNAME%" (exactly) replaced in the output
// and bundle folders only, a final "/" on every folder but the input folder. The configuration itself stays
// as loaded, and each pair's settings keep its texts and numbers for the lines.
TEST(TarmackerConfig, SettingsTakeTheUserNameAndFinalSlashAndKeepTheConfiguredTexts) {
    tmairport_pd_configs configs;
    configs.configs.AddDefault();  // a first job without pairs
    tmairport_pd_config& job = *configs.configs.AddDefault();
    tmairport_pd_config_folder_pair& first = *job.folder_pairs.AddDefault();
    first.input_folder = tmstring16::InitFromCString("first/");
    first.output_folder = tmstring16::InitFromCString("first_out/");
    tmairport_pd_config_folder_pair& pair = *job.folder_pairs.AddDefault();
    const auto set = [](tmstring16& field, const char* text) { field = tmstring16::InitFromCString(text); };
    set(pair.input_folder, "in/%USERNAME%");
    set(pair.intermediate_folder, "mid/%USERNAME%");
    set(pair.output_folder, "/home/%USERNAME%/out/%USERNAME%/%username%");
    pair.airports_filter_setting = tmstring8::InitFromCString("TSC");
    set(job.folder_output_file_bundles, "b/%USERNAME%/");
    set(job.folder_output_file_bundles_flat, "f/%USERNAME%%USERNAME%\\");
    set(job.folder_output_airports_db, "db/%USERNAME%");
    set(job.folder_output_airports_db_flat, "dbf/%USERNAME%/");
    log_capture log;
    ASSERT_EQ(CheckAirportPdConfigs(configs, tmstring8::InitFromCString("c.txt")), 0);
    EXPECT_TRUE(log.Messages().empty());
    const tmairport_pd_run_settings run =
        MakeRunSettings(configs, Path("res/"), tmstring16::InitFromCString("alice"));
    ASSERT_EQ(run.pairs.Count(), 2u);
    const tmairport_pd_export_settings& s = run.pairs[1];
    EXPECT_EQ(Str(s.input_folder.ToString16()), "in/%USERNAME%");
    EXPECT_EQ(Str(s.intermediate_folder.ToString16()), "mid/%USERNAME%/");
    EXPECT_EQ(Str(s.output_folder.ToString16()), "/home/alice/out/alice/%username%/");
    EXPECT_EQ(Str(s.bundles.ToString16()), "b/alice/");
    EXPECT_EQ(Str(s.bundles_flat.ToString16()), "f/alicealice\\");
    EXPECT_EQ(Str(s.airports_db.ToString16()), "db/%USERNAME%/");
    EXPECT_EQ(Str(s.airports_db_flat.ToString16()), "dbf/%USERNAME%/");

    EXPECT_EQ(run.pairs[0].origin.job, 2u);
    EXPECT_EQ(run.pairs[0].origin.pair, 1u);
    EXPECT_EQ(s.origin.job, 2u);
    EXPECT_EQ(s.origin.pair, 2u);
    EXPECT_EQ(Str(s.origin.Place()), "folder pair 2 of job 2");
    EXPECT_EQ(Str(s.origin.Place(false)), "job 2");
    EXPECT_EQ(Str(s.origin.output_folder), "/home/%USERNAME%/out/%USERNAME%/%username%");
    EXPECT_EQ(Str(s.origin.intermediate_folder), "mid/%USERNAME%");
    EXPECT_EQ(Str(s.origin.bundles_flat), "f/%USERNAME%%USERNAME%\\");
    EXPECT_EQ(Str(s.origin.filter_setting), "TSC");
    // The configuration as loaded.
    EXPECT_EQ(Str(pair.output_folder), "/home/%USERNAME%/out/%USERNAME%/%username%");
    EXPECT_EQ(Str(job.folder_output_file_bundles), "b/%USERNAME%/");
    EXPECT_EQ(Str(pair.intermediate_folder), "mid/%USERNAME%");
    EXPECT_EQ(Str(job.folder_output_airports_db), "db/%USERNAME%");
}

// The program takes the user it runs as.
TEST(TarmackerConfig, TheRunCreatesTheOutputFolderOfItsUser) {
    scratch_folder folder;
    log_capture log;
    const std::string user(tmsysprocess::GetUserName().ToString8().View());
    ASSERT_FALSE(user.empty());
    WriteFile(folder / "in/a.tap", TapText("XA", HelipadAndApronMembers()));
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{folder / "in/", folder / "out_%USERNAME%/", ""}})}));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 1), 0);
    EXPECT_TRUE(fs::is_directory(folder / ("out_" + user)));
}

// What the checks warn about before any work: a database folder that will get nothing (no bundle step to
// copy from, or not the folder the base list is updated from), named as configured.
TEST(TarmackerConfig, ChecksWarnAboutDatabaseFoldersThatGetNothing) {
    struct Case {
        const char* what;
        std::string job;
        std::string root_members;
        std::vector<std::string> warnings;
    };
    const std::string kJobOf = "of job 1 in config 'c.txt'";
    const std::string kBaseList =
        "<[string8][world_airports_base_db_input][list.bin]>\n"
        "<[string8][world_airports_base_db_output][list.bin]>\n";
    const std::string kBundles = "<[string8][folder_output_file_bundles_flat][bf/]>\n";
    const Case kCases[] = {
        {"all well",
         JobText({{"in", "out/", "Include"}, {"in", "out\\", "exclude"}},
                 "<[list_string8u][airports_filter][lsgy ]>\n"),
         "",
         {}},
        {"database folders without a bundle folder",
         JobText({{"in", "out/", ""}},
                 "<[string8][folder_output_airports_db][db/"
                 "]>\n<[string8][folder_output_airports_db_flat][dbf]>\n"),
         "",
         {"WARNING:  folder_output_airports_db 'db/' " + kJobOf +
              " gets nothing: the database copies are made from the bundle step, and "
              "folder_output_file_bundles is empty",
          "WARNING:  folder_output_airports_db_flat 'dbf' " + kJobOf +
              " gets nothing: the database copies are made from the bundle step, and "
              "folder_output_file_bundles is empty"}},
        {"database folder that the base list step does not read",
         JobText({{"in", "out/", ""}}, kBundles + "<[string8][folder_output_airports_db][airports_db/]>\n"),
         kBaseList,
         {"WARNING:  folder_output_airports_db 'airports_db/' " + kJobOf +
          " is not 'cdnorigin/ios/airports_db/', the folder world_airports_base_db_input is updated from: "
          "its "
          "airports are not added"}},
        {"the base list step's folder, spelt otherwise",
         JobText({{"in", "out/", ""}},
                 kBundles + "<[string8][folder_output_airports_db][./cdnorigin//ios\\airports_db]>\n"),
         kBaseList,
         {}},
        {"the base list step's folder, absolute under the working folder",
         JobText({{"in", "out/", ""}},
                 kBundles + "<[string8][folder_output_airports_db][<cwd>/cdnorigin/ios/airports_db/]>\n"),
         kBaseList,
         {}},
        {"the base list step's folder through a link",
         JobText({{"in", "out/", ""}}, kBundles + "<[string8][folder_output_airports_db][db_link]>\n"),
         kBaseList,
         {}},
        {"a folder of the same name elsewhere",
         JobText({{"in", "out/", ""}},
                 kBundles + "<[string8][folder_output_airports_db][<cwd>/in/cdnorigin/ios/airports_db/]>\n"),
         kBaseList,
         {"WARNING:  folder_output_airports_db '<cwd>/in/cdnorigin/ios/airports_db/' " + kJobOf +
          " is not 'cdnorigin/ios/airports_db/', the folder world_airports_base_db_input is updated from: "
          "its "
          "airports are not added"}},
        {"another database folder without a base list",
         JobText({{"in", "out/", ""}}, kBundles + "<[string8][folder_output_airports_db][airports_db/]>\n"),
         "",
         {}},
    };
    // "<cwd>" stands for the working folder, which holds the link db_link to the base list step's folder.
    const auto in_folder = [](std::string text, const std::string& cwd) {
        for (size_t at = text.find("<cwd>"); at != std::string::npos; at = text.find("<cwd>", at))
            text.replace(at, 5, cwd);
        return text;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        fs::create_directories(folder / "cdnorigin/ios/airports_db");
        fs::create_directory_symlink("cdnorigin/ios/airports_db", folder / "db_link");
        const std::string cwd = folder.path.string();
        WriteFile(folder / "c.txt", ConfigText({in_folder(c.job, cwd)}, c.root_members));
        tmairport_pd_configs configs;
        tm2file file;
        ASSERT_TRUE(file.LoadFile(Path(folder / "c.txt"), TmObjectRef(configs)));
        log_capture log;
        EXPECT_EQ(CheckAirportPdConfigs(configs, tmstring8::InitFromCString("c.txt")), 0);
        std::vector<std::string> warnings;
        for (const std::string& w : c.warnings) warnings.push_back(in_folder(w, cwd));
        EXPECT_EQ(log.Messages(), warnings);
    }
}

// Every key of a job and of a folder pair, set to a value other than its default, lands in the settings
// field the run reads it from, and in no other; the rows cover every key the two records register, so a key
// that a record gains without a row, or a row whose key reaches no field, fails here.
TEST(TarmackerConfig, EveryJobAndPairKeyLandsInItsSettingsField) {
    using settings = tmairport_pd_export_settings;
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    // Each settings field as text, by name.
    const std::vector<std::pair<std::string, std::function<std::string(const settings&)>>> kFields = {
        {"input_folder", [](const settings& s) { return Str(s.input_folder.ToString16()); }},
        {"intermediate_folder", [](const settings& s) { return Str(s.intermediate_folder.ToString16()); }},
        {"output_folder", [](const settings& s) { return Str(s.output_folder.ToString16()); }},
        {"resource_folder", [](const settings& s) { return Str(s.resource_folder.ToString16()); }},
        {"filter_setting",
         [](const settings& s) { return std::string(AirportsFilterSettingName(s.filter_setting)); }},
        {"airports_filter",
         [](const settings& s) {
             std::string texts;
             for (const tmstring8& text : s.airports_filter) texts += Str(text) + ";";
             return texts;
         }},
        {"convert.from_scene_folder", [&](const settings& s) { return flag(s.convert.from_scene_folder); }},
        {"convert.smooth_lines_and_areas",
         [&](const settings& s) { return flag(s.convert.smooth_lines_and_areas); }},
        {"convert.triangulate_min_angle",
         [](const settings& s) { return std::to_string(s.convert.triangulate_min_angle); }},
        {"convert.fuse_close_ground_mesh_points",
         [&](const settings& s) { return flag(s.convert.fuse_close_ground_mesh_points); }},
        {"platform", [](const settings& s) { return std::string(AirportPdPlatformName(s.platform)); }},
        {"bundles", [](const settings& s) { return Str(s.bundles.ToString16()); }},
        {"bundles_flat", [](const settings& s) { return Str(s.bundles_flat.ToString16()); }},
        {"airports_db", [](const settings& s) { return Str(s.airports_db.ToString16()); }},
        {"airports_db_flat", [](const settings& s) { return Str(s.airports_db_flat.ToString16()); }},
        {"force_tap_ground_from_c4d", [&](const settings& s) { return flag(s.force_tap_ground_from_c4d); }},
        {"debug_write", [&](const settings& s) { return flag(s.debug_write); }},
        {"debug_write_tgi", [&](const settings& s) { return flag(s.debug_write_tgi); }},
        {"debug_verbose", [&](const settings& s) { return flag(s.debug_verbose); }},
    };
    struct Case {
        const char* key;
        std::string job_lines;                     // member lines of the job
        std::string pair_lines;                    // member lines of its one folder pair
        std::map<std::string, std::string> lands;  // field: its text; every other field as by default
    };
    const Case kCases[] = {
        {"airports_filter",
         "<[list_string8u][airports_filter][lsgy nffn ]>\n",
         "<[string8u][airports_filter_setting][exclude]>\n",
         {{"airports_filter", "lsgy;nffn;"}, {"filter_setting", "exclude"}}},
        {"platform", "<[string8u][platform][ios]>\n", "", {{"platform", "ios"}}},
        {"folder_output_file_bundles",
         "<[string8][folder_output_file_bundles][b/%USERNAME%]>\n",
         "",
         {{"bundles", "b/alice/"}}},
        {"folder_output_file_bundles_flat",
         "<[string8][folder_output_file_bundles_flat][bf]>\n",
         "",
         {{"bundles_flat", "bf/"}}},
        {"folder_output_airports_db",
         "<[string8][folder_output_airports_db][db]>\n",
         "",
         {{"airports_db", "db/"}}},
        {"folder_output_airports_db_flat",
         "<[string8][folder_output_airports_db_flat][dbf]>\n",
         "",
         {{"airports_db_flat", "dbf/"}}},
        {"overwrite", "<[bool][overwrite][false]>\n", "", {}},  // stored; nothing reads it
        {"smooth_lines_and_areas",
         "<[bool][smooth_lines_and_areas][false]>\n",
         "",
         {{"convert.smooth_lines_and_areas", "0"}}},
        {"triangulate_min_angle",
         "<[float64][triangulate_min_angle][0.25]>\n",
         "",
         {{"convert.triangulate_min_angle", std::to_string(0.25)}}},
        {"fuse_close_ground_mesh_points",
         "<[bool][fuse_close_ground_mesh_points][true]>\n",
         "",
         {{"convert.fuse_close_ground_mesh_points", "1"}}},
        {"force_tap_ground_from_c4d",
         "<[bool][force_tap_ground_from_c4d][true]>\n",
         "",
         {{"force_tap_ground_from_c4d", "1"}}},
        {"debug_write", "<[bool][debug_write][true]>\n", "", {{"debug_write", "1"}}},
        {"debug_write_tgi", "<[bool][debug_write_tgi][true]>\n", "", {{"debug_write_tgi", "1"}}},
        {"debug_verbose", "<[bool][debug_verbose][true]>\n", "", {{"debug_verbose", "1"}}},
        {"input_folder", "", "<[string8][input_folder][in]>\n", {{"input_folder", "in"}}},
        {"intermediate_folder",
         "",
         "<[string8][intermediate_folder][mid]>\n<[string8u][airports_filter_setting][tsc]>\n",
         {{"intermediate_folder", "mid/"}, {"filter_setting", "tsc"}, {"convert.from_scene_folder", "1"}}},
        {"output_folder",
         "",
         "<[string8][output_folder][out/%USERNAME%]>\n",
         {{"output_folder", "out/alice/"}}},
        {"airports_filter_setting",
         "<[list_string8u][airports_filter][lsgy ]>\n",
         "<[string8u][airports_filter_setting][Include]>\n",
         {{"airports_filter", "lsgy;"}, {"filter_setting", "include"}}},
    };
    // The run's settings of a configuration of one job with one folder pair, whose input and output
    // folders, which a pair needs, are "in0" and "out0" unless the pair's lines give them.
    const auto settings_of = [](const std::string& job_lines, std::string pair_lines) {
        for (const auto& [key, folder] :
             {std::pair("input_folder", "in0"), std::pair("output_folder", "out0")}) {
            if (pair_lines.find(std::string("[") + key + "]") == std::string::npos)
                pair_lines += std::string("<[string8][") + key + "][" + folder + "]>\n";
        }
        const std::string text = ConfigText({job_lines +
                                             "<[list_tmairport_pd_config_folder_pair][folder_pairs][]\n"
                                             "<[tmairport_pd_config_folder_pair][element][0]\n" +
                                             pair_lines + ">\n>\n"});
        tmairport_pd_configs configs;
        log_capture log;
        const bool loaded = LoadAirportPdConfigsFromMemory(
            configs, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
            tmstring16::InitFromCString("c.txt"));
        EXPECT_TRUE(loaded && CheckAirportPdConfigs(configs, tmstring8::InitFromCString("c.txt")) == 0)
            << text;
        const tmairport_pd_run_settings run =
            MakeRunSettings(configs, Path("res/"), tmstring16::InitFromCString("alice"));
        EXPECT_EQ(run.pairs.Count(), 1u);
        return run.pairs.IsEmpty() ? tmairport_pd_export_settings{} : run.pairs[0];
    };

    const settings defaults = settings_of("", "");
    EXPECT_EQ(Str(defaults.resource_folder.ToString16()), "res/");
    std::set<std::string> keys;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        keys.insert(c.key);
        const settings got = settings_of(c.job_lines, c.pair_lines);
        for (const auto& [field, text] : kFields) {
            const auto lands = c.lands.find(field);
            EXPECT_EQ(text(got), lands != c.lands.end() ? lands->second : text(defaults)) << field;
        }
    }
    // Every key of the two records has its row; the job's folder_pairs holds the pair.
    for (const tmtype_desc* type :
         {tmairport_pd_config::GetTypeDesc(), tmairport_pd_config_folder_pair::GetTypeDesc()}) {
        for (uint64_t i = 0; i < type->MemberCount(); ++i) {
            const std::string key(type->Member(i).name.View());
            EXPECT_TRUE(key == "folder_pairs" || keys.count(key) == 1) << key;
        }
    }
}

// A base list to update without a file to save it to is a mistake found before any work: -13 naming both
// keys, and nothing is converted.
TEST(TarmackerConfig, BaseListInputWithoutOutputEndsTheRunWithMinus13) {
    scratch_folder folder;
    log_capture log;
    WriteFile(folder / "in/a.tap", TapText("XA"));
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{folder / "in/", folder / "out/", ""}})},
                         "        <[string8][world_airports_base_db_input][list.bin]>\n"));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 1), -13);
    EXPECT_TRUE(Contains(log.Messages(), "ERROR:  (world_airports_base_db_input 'list.bin' in config '" +
                                             (folder / "config.txt") +
                                             "' is set but world_airports_base_db_output is empty: the "
                                             "updated list would go nowhere)"));
    EXPECT_FALSE(fs::exists(folder / "out"));
}

// An option that needs a partner it lacks would do nothing of what it says, silently, and a filter setting
// the program does not know would be read as no filter: a base list output without an input, a pair whose
// input folder is given as an empty text, an exporting pair whose output folder is, a filter setting none
// of include, exclude and tsc (a misspelt "tsc" too), a filter list without a filter setting, a filter
// setting without a filter list, a "tsc" pair without an intermediate folder and an intermediate folder on
// a pair that is not "tsc", and a folder that no path can be (it holds a zero character or is longer than
// the file layer takes) end the run with -13 before anything is written, with one error line naming the
// key; a "tsc" pair has no filter to apply and passes, and the setting's case does not matter. A job that
// exports nothing needs no output folder, and an empty bundle folder is none.
TEST(TarmackerConfig, HalfConfiguredAndUnknownOptionsEndTheRunWithMinus13) {
    struct Case {
        const char* what;
        std::string job_members;
        std::string setting;
        std::string root_members;
        std::string line;               // "<config>" stands for the path; empty: the run goes ahead
        std::string intermediate = {};  // the pair's intermediate folder, which a "tsc" pair needs
        std::string input = "in/";      // the pair's folders, below the test's folder; empty: given empty
        std::string output = "out/";
        std::string made = "out/a";  // what a run that goes ahead makes
    };
    const std::string kForced = "                <[bool][force_tap_ground_from_c4d][true]>\n";
    const std::string kFilter = "                <[list_string8u][airports_filter][lsgy nffn ]>\n";
    const Case kCases[] = {
        {"base list output without input", "", "",
         "        <[string8][world_airports_base_db_output][list.bin]>\n",
         "ERROR:  (world_airports_base_db_output 'list.bin' in config '<config>' is set but "
         "world_airports_base_db_input is empty: no list would be updated)"},
        {"filter list without a setting", kFilter, "", "",
         "ERROR:  (airports_filter of job 1 in config '<config>' holds 2 texts but airports_filter_setting "
         "of its folder pair 1 is '', neither include nor exclude: the filter would not be applied)"},
        {"filter list with a setting of no meaning", kFilter, "inclde", "",
         "ERROR:  (airports_filter_setting 'inclde' of folder pair 1 of job 1 in config '<config>' is none "
         "of include, exclude, tsc)"},
        {"misspelt scene setting", "", "tcs", "",
         "ERROR:  (airports_filter_setting 'tcs' of folder pair 1 of job 1 in config '<config>' is none of "
         "include, exclude, tsc)",
         "mid/"},
        {"scene pair without an intermediate folder", "", "tsc", "",
         "ERROR:  (intermediate_folder of folder pair 1 of job 1 in config '<config>' is empty but "
         "airports_filter_setting 'tsc' converts scene folders: their placement files would have no folder "
         "to go to)"},
        {"intermediate folder on a pair without a setting", "", "", "",
         "ERROR:  (intermediate_folder '<folder>mid/' of folder pair 1 of job 1 in config '<config>' is set "
         "but airports_filter_setting '' is not tsc: nothing would be written there)",
         "mid/"},
        {"intermediate folder on a filtering pair", kFilter, "include", "",
         "ERROR:  (intermediate_folder '<folder>mid/' of folder pair 1 of job 1 in config '<config>' is set "
         "but airports_filter_setting 'include' is not tsc: nothing would be written there)",
         "mid/"},
        {"include without a filter list", "", "Include", "",
         "ERROR:  (airports_filter_setting 'Include' of folder pair 1 of job 1 in config '<config>' asks for "
         "a filter but airports_filter is empty: nothing would be filtered)"},
        {"exclude without a filter list", "", "exclude", "",
         "ERROR:  (airports_filter_setting 'exclude' of folder pair 1 of job 1 in config '<config>' asks for "
         "a filter but airports_filter is empty: nothing would be filtered)"},
        {"filter list with its setting", kFilter, "exclude", "", ""},
        {"filter list with a scene pair", kFilter, "tsc", "", "", "mid/", "in/", "out/", "out"},
        {"scene pair in capitals", "", "TsC", "", "", "mid/", "in/", "out/", "out"},
        {"input folder given empty", "", "", "",
         "ERROR:  (input_folder of folder pair 1 of job 1 in config '<config>' is empty: the pair would have "
         "nothing to convert)",
         "", ""},
        {"output folder given empty", "", "", "",
         "ERROR:  (output_folder of folder pair 1 of job 1 in config '<config>' is empty: its airports would "
         "have no folder to go to)",
         "", "in/", ""},
        {"scene pair exporting nothing without an output folder", kForced, "tsc", "", "", "mid/", "in/", "",
         "mid"},
        {"bundle folder given empty", "                <[string8][folder_output_file_bundles][]>\n", "", "",
         ""},
        {"bundle folder longer than any path",
         "                <[string8][folder_output_file_bundles][" + std::string(1100, 'b') + "]>\n", "", "",
         "ERROR:  (folder_output_file_bundles '" + std::string(64, 'b') +
             "...' of job 1 in config '<config>' can name no file or folder: it is 1100 characters long, "
             "more "
             "than 1023)"},
        {"database folder holding a zero character",
         std::string("                <[string8][folder_output_airports_db][db") + '\0' + "x]>\n", "", "",
         "ERROR:  (folder_output_airports_db 'dbx' of job 1 in config '<config>' can name no file or folder: "
         "it "
         "holds a zero character)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        log_capture log;
        WriteFile(folder / "in/a.tap", TapText("XA"));
        // A scene pair that goes ahead finds a scene folder (a run that finds no airport anywhere converts
        // nothing).
        tmstring8 setting = tmstring8::FromView(c.setting);
        setting.ToLowerAscii();
        if (setting.View() == "tsc" && c.line.empty()) {
            ASSERT_TRUE(WriteSceneFile(folder / "in/entry/X/X.tsc", "ABCD"));
        }
        const std::string config = folder / "config.txt";
        const auto in_folder = [&folder](const std::string& name) {
            return name.empty() ? "" : folder / name;
        };
        WriteFile(config, ConfigText({JobText({{in_folder(c.input), in_folder(c.output), c.setting,
                                                in_folder(c.intermediate)}},
                                              c.job_members)},
                                     c.root_members));
        const int code = RunTarmacker(tmstring8::FromView(config), 1);
        if (c.line.empty()) {
            EXPECT_EQ(code, 0);
            EXPECT_FALSE(Contains(log.Messages(), "the filter would not be applied"));
            EXPECT_TRUE(fs::is_directory(folder / c.made));
            EXPECT_FALSE(fs::exists(folder / "a.tbf")) << "an empty bundle folder is none";
            continue;
        }
        EXPECT_EQ(code, -13);
        std::string line = c.line;
        line.replace(line.find("<config>"), 8, config);
        if (const size_t at = line.find("<folder>"); at != std::string::npos)
            line.replace(at, 8, folder / "");
        const std::vector<std::string> messages = log.Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1) << line;
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) { return m.rfind("ERROR:", 0) == 0; }),
                  1);
        // Nothing is written: no output, intermediate or airport folder.
        std::set<std::string> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path))
            entries.insert(fs::relative(entry.path(), folder.path).string());
        EXPECT_EQ(entries, (std::set<std::string>{"config.txt", "in", "in/a.tap"}));
    }
}

// The configuration decides where files go, so it is read strictly: an unknown key (at any level), a value
// of the wrong form and a file of another root type end the run with -13 before anything is written, each
// offending line named with the file and its line. Valid configurations in every form run.
TEST(TarmackerConfig, ConfigurationIsReadStrictlyAndNothingIsWrittenWhenItIsRefused) {
    // A name that one log line gives with the configuration's path and the line it stands on.
    struct offender {
        std::string name;
        int line;
    };
    struct Case {
        const char* what;
        std::function<std::string(const scratch_folder&)> config;  // the file's bytes
        int expected;
        std::vector<offender> offenders;
        std::vector<std::string> lines;  // further lines expected, "<config>" standing for the path
    };
    // A one-job configuration: the root on line 2, then the root members, two lines, the job's members, two
    // lines, and its pair's input and output folders (the output folder's key given as output_key).
    const auto config_text = [](const std::string& job_members, const std::string& root_members = "",
                                const std::string& setting = "", const std::string& output_key = "") {
        return [=](const scratch_folder& folder) {
            std::string text = ConfigText(
                {JobText({{folder / "in/", folder / "out/", setting}}, job_members)}, root_members);
            if (!output_key.empty()) text.replace(text.find("[output_folder]"), 15, "[" + output_key + "]");
            return text;
        };
    };
    const auto configs_of = [](const scratch_folder& folder) {
        tmairport_pd_configs configs;
        tmairport_pd_config_folder_pair& pair = *configs.configs.AddDefault()->folder_pairs.AddDefault();
        pair.input_folder = tmstring16::InitFromString8(folder / "in/");
        pair.output_folder = tmstring16::InitFromString8(folder / "out/");
        return configs;
    };
    const auto saved = [&](int32_t mode) {
        return [=](const scratch_folder& folder) {
            tmairport_pd_configs configs = configs_of(folder);
            tm2file file;
            EXPECT_TRUE(file.SaveFile(Path(folder / "saved.bin"), TmObjectRef(configs), mode, 3));
            return ReadFile(folder / "saved.bin");
        };
    };
    const auto binary_airport = [](const scratch_folder&) {
        tm_airport_pd airport;
        airport.icao.Assign("XA");
        tmbytes bytes;
        tm2file::WriteBinary(bytes, TmObjectRef(airport));
        return std::string(reinterpret_cast<const char*>(bytes.data), bytes.Size());
    };
    const auto compressed_wad = [](const scratch_folder& folder) {
        EXPECT_TRUE(SaveDetailedAirport(folder / "xa.wad", "XA", 8.5, 47.4));
        return ReadFile(folder / "xa.wad");
    };
    const auto failed = [](const std::string& reason) {
        return "ERROR:  (failed to load config file '<config>': " + reason + ")";
    };
    const auto strictly = [](int lines) {
        return lines == 1 ? std::string("it is read strictly: refused for the line above")
                          : "it is read strictly: refused for the " + std::to_string(lines) + " lines above";
    };
    // A file of another record type: one line saying what the file is (and, for a placement file, where it
    // belongs), none of the reader's own.
    const auto other_record = [&](const std::string& words, const std::string& belongs = "") {
        return std::vector<std::string>{
            failed("it is " + words + ", not a configuration ('tmairport_pd_configs')" + belongs)};
    };
    const std::string kPlacementBelongs =
        ": its folder belongs in the input_folder of a configuration's folder pair";
    const Case kCases[] = {
        {"valid text", config_text(""), 0, {}, {}},
        {"valid binary", saved(0), 0, {}, {}},
        {"valid compressed", saved(1), 0, {}, {}},
        {"unknown key at the top level",
         config_text("", "<[string8][world_airports_base_db_inptu][list.bin]>\n"),
         -13,
         {{"world_airports_base_db_inptu", 3}},
         {failed(strictly(1))}},
        {"unknown key in a job",
         config_text("<[bool][smooth_lines][false]>\n"),
         -13,
         {{"smooth_lines", 5}},
         {failed(strictly(1))}},
        {"unknown key in a folder pair",
         config_text("", "", "", "ouput_folder"),
         -13,
         {{"ouput_folder", 8}},
         {failed(strictly(1))}},
        {"misspelt bundle folder key",
         config_text("<[string8][folder_output_file_bundle][bundles/]>\n"),
         -13,
         {{"folder_output_file_bundle", 5}},
         {failed(strictly(1))}},
        {"every offending line, at every level",
         config_text("<[string8u][platfrom][mobile]>\n<[string8][folder_output_file_bundle][bundles/]>\n",
                     "<[string8][world_airports_base_db_inptu][list.bin]>\n", "", "ouput_folder"),
         -13,
         {{"world_airports_base_db_inptu", 3},
          {"platfrom", 6},
          {"folder_output_file_bundle", 7},
          {"ouput_folder", 11}},
         {failed(strictly(4))}},
        {"bool of the wrong form",
         config_text("<[bool][debug_write][yes]>\n"),
         -13,
         {{"debug_write", 5}},
         {failed(strictly(1))}},
        {"number with trailing text",
         config_text("<[float64][triangulate_min_angle][0.1 deg]>\n"),
         -13,
         {{"triangulate_min_angle", 5}},
         {failed(strictly(1))}},
        {"placement file",
         [](const scratch_folder&) { return TapText("XA"); },
         -13,
         {},
         other_record("a placement file ('tm_airport_pd')", kPlacementBelongs)},
        {"binary placement file",
         binary_airport,
         -13,
         {},
         other_record("a placement file ('tm_airport_pd')", kPlacementBelongs)},
        {"compressed detailed airport file",
         compressed_wad,
         -13,
         {},
         other_record("a detailed airport file ('tmworld_airport_detailed')")},
        {"text of a record no user file holds",
         [](const scratch_folder&) {
             return std::string("<[file][][]\n<[tmtest_rwx][][]\n<[bool][a][true]>\n>\n>\n");
         },
         -13,
         {},
         {failed("it holds a 'tmtest_rwx', not a configuration ('tmairport_pd_configs')")}},
        {"a byte that is not UTF-8 in a comment: the folders would be read one byte per character",
         [&](const scratch_folder& folder) {
             std::string text = config_text("")(folder);
             return text.insert(text.find("        <[list_tmairport_pd_config]"), "        // \xff\n");
         },
         -13,
         {},
         {"WARNING:  <config>:3:  column 12: byte 0xff is not UTF-8: the whole text is read one byte per "
          "character",
          failed(strictly(1))}},
        {"no root record",
         [](const scratch_folder&) { return std::string("<[file][][]\n>\n"); },
         -13,
         {},
         {failed("it holds no root record, not a 'tmairport_pd_configs'")}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        const std::string config = folder / "config.cfg";
        WriteFile(config, c.config(folder));
        fs::remove(folder / "saved.bin");
        fs::remove(folder / "xa.wad");
        WriteFile(folder / "in/a.tap", TapText("XA"));
        log_capture log;
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(config), 1), c.expected);
        const std::vector<std::string> messages = log.Messages();
        for (const offender& o : c.offenders) {
            const std::string line = std::to_string(o.line);
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
                return m.find(config) != std::string::npos &&
                       m.find("'" + o.name + "'") != std::string::npos &&
                       (m.find(":" + line + ":") != std::string::npos ||
                        m.find("line " + line + ":") != std::string::npos);
            })) << o.name;
        }
        for (std::string line : c.lines) {
            line.replace(line.find("<config>"), 8, config);
            EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end()) << line;
        }
        if (c.expected == 0) {
            EXPECT_TRUE(fs::is_directory(folder / "out/a"));
            continue;
        }
        // The reason is told once, in the one error line; the offending lines are warnings before it.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) { return m.starts_with("ERROR:"); }),
                  1);
        // Nothing is written: no folder (not the output folder, not an airport in the working folder where
        // an output folder misread as empty would put it, not a bundle folder) and no airport in the log.
        std::set<std::string> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path))
            entries.insert(fs::relative(entry.path(), folder.path).string());
        EXPECT_EQ(entries, (std::set<std::string>{"config.cfg", "in", "in/a.tap"}));
        EXPECT_FALSE(Contains(messages, "resource folder"));
        EXPECT_FALSE(Contains(messages, "airport 0:"));
        EXPECT_FALSE(Contains(messages, "processing '"));
    }
}

// No configuration or a missing one: -13 naming the file, and nothing is made.
TEST(TarmackerConfig, ConfigurationThatDoesNotLoadEndsTheRunWithMinus13) {
    scratch_folder folder;
    struct Case {
        std::string path;
        std::vector<std::string> messages;
    };
    const Case kCases[] = {
        {"",
         {"ERROR:  (failed to load config file '': no file is named)",
          "usage: tarmacker [--convert-all] <configuration file>"}},
        {folder / "missing.txt",
         {"ERROR:  (failed to load config file '" + (folder / "missing.txt") +
          "': No such file or directory: no file '" + fs::canonical(folder.path).string() +
          "/missing.txt')"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        log_capture log;
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(c.path), 1), -13);
        for (const std::string& message : c.messages)
            EXPECT_TRUE(Contains(log.Messages(), message)) << message;
        EXPECT_FALSE(Contains(log.Messages(), "resource folder"));
    }
}

// A configuration whose text is cut short does not load (the text reader refuses it): -13 before any
// work, where a tolerant read would have run the jobs read so far.
TEST(TarmackerConfig, CutConfigurationTextEndsTheRunWithMinus13) {
    scratch_folder folder;
    log_capture log;
    WriteFile(folder / "in/a.tap", TapText("XA"));
    const std::string whole = ConfigText({JobText({{folder / "in/", folder / "out/", ""}})});
    WriteFile(folder / "cut.txt", whole.substr(0, whole.rfind("        >\n    >")));
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "cut.txt"), 1), -13);
    EXPECT_TRUE(Contains(log.Messages(), "ERROR:  (failed to load config file '" + (folder / "cut.txt") +
                                             "': line 11: the text ends inside an open element)"))
        << log.Text();
    EXPECT_FALSE(Contains(log.Messages(), "resource folder"));
    EXPECT_FALSE(fs::exists(folder / "out"));
}

// The program's options: -h and --help print the usage and what a run writes, and succeed; any other
// argument that begins with "-" is no configuration file: one line with the nearest option where one is
// near and every option, the usage and -13 (243 to the shell), with no configuration loaded.
TEST(TarmackerProgram, HelpPrintsTheUsageAndOtherOptionsAreRefused) {
    struct Case {
        const char* argument;
        int status;
        const char* line;  // besides the usage
    };
    const Case kCases[] = {
        {"-h", 0, nullptr},
        {"--help", 0, nullptr},
        {"-x", 243,
         "ERROR:  (unknown option '-x': tarmacker knows --convert-all, --settle-journals, --version, -h and "
         "--help)"},
        {"--config", 243,
         "ERROR:  (unknown option '--config': tarmacker knows --convert-all, --settle-journals, --version, "
         "-h and --help)"},
        {"--verison", 243,
         "ERROR:  (unknown option '--verison': did you mean '--version'? tarmacker knows --convert-all, "
         "--settle-journals, --version, -h and --help)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.argument);
        scratch_folder folder;
        const std::string command =
            std::string("'") + TM_TARMACKER_PATH + "' " + c.argument + " > stdout.txt 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string console = ReadFile(folder / "stdout.txt");
        EXPECT_NE(console.find("usage: tarmacker [--convert-all] <configuration file>"), std::string::npos);
        EXPECT_NE(console.find("  -h, --help      prints this usage"), std::string::npos);
        EXPECT_EQ(console.find("failed to load config file"), std::string::npos);
        // What a run writes, for the usage asked for.
        EXPECT_EQ(console.find("a run writes") != std::string::npos, c.status == 0);
        if (c.line) {
            EXPECT_NE(console.find(c.line), std::string::npos);
        }
    }
}

// The program itself without an argument: the banner and the usage, no error line (no configuration was
// named, so none failed to load); the shell sees -13 as 243.
TEST(TarmackerProgram, WithoutArgumentItPrintsTheUsageAndExitsWithMinus13) {
    scratch_folder folder;
    const std::string command = std::string("'") + TM_TARMACKER_PATH + "' > stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 243);
    const std::string console = ReadFile(folder / "stdout.txt");
    EXPECT_NE(console.find("Halvora tarmacker version 4.7.2"), std::string::npos);
    EXPECT_EQ(console.find("ERROR"), std::string::npos);
    EXPECT_EQ(console.find("failed to load config file"), std::string::npos);
    const std::vector<std::string> messages = LogMessages(console);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "  -h, --help      prints this usage");
    EXPECT_TRUE(Contains(messages, "usage: tarmacker [--convert-all] <configuration file>"));
    EXPECT_EQ(ReadFile(folder / "tm.log"), console);
}

// --version prints the banner's version line alone on standard output, for scripts and bug reports: no
// banner, nothing on standard error, and the log of the last run stays as it was.
TEST(TarmackerProgram, VersionPrintsTheBannersVersionLineAlone) {
    scratch_folder folder;
    WriteFile(folder / "tm.log", "the last run's log\n");
    const program_run run = RunProgram({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("Halvora tarmacker version ") + kTarmackerVersion + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(folder / "tm.log"), "the last run's log\n");
    log_capture log;
    LogTarmackerBanner();
    EXPECT_EQ(log.Messages()[2], "//" + std::string(16, ' ') + run.out.substr(0, run.out.size() - 1));
}

// The likely first mistakes with the files at hand: a placement file, or the base list a run wrote, given
// as the configuration. None of its members is read: no warning, only one line saying what the file is and
// where such a file belongs; -13 (243 to the shell) before anything is written.
TEST(TarmackerProgram, PlacementFileOrBaseListGivenAsConfigurationIsNamedInOneLine) {
    struct Case {
        const char* file;
        std::function<void(const std::string&)> write;
        std::string words;  // what the file is and where it belongs
    };
    const auto base_list = [](bool text) {
        return [text](const std::string& path) {
            tmworld_airport_base_list list;
            list.airports.AddDefault()->icao.Assign("LSGY");
            list.airports.AddDefault()->icao.Assign("NFFN");
            ASSERT_TRUE(SaveAirportBaseList(list, Path(path), text));
        };
    };
    const Case kCases[] = {
        {"lsgy.tap",
         [](const std::string& path) { WriteFile(path, ReadFile(TM_TEST_DATA_DIR "/airportdata/lsgy.tap")); },
         "a placement file ('tm_airport_pd'), not a configuration ('tmairport_pd_configs'): its folder "
         "belongs "
         "in the input_folder of a configuration's folder pair"},
        {"airports_base.bin", base_list(false),
         "an airport base list ('tmworld_airport_base_list'), not a configuration ('tmairport_pd_configs'): "
         "it "
         "belongs in the world_airports_base_db_input of a configuration"},
        {"airports_base.bin.txt", base_list(true),
         "an airport base list ('tmworld_airport_base_list'), not a configuration ('tmairport_pd_configs'): "
         "it "
         "belongs in the world_airports_base_db_input of a configuration"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        scratch_folder folder;
        c.write(folder / c.file);
        const program_run run = RunProgram({c.file});
        EXPECT_EQ(run.status, 243);
        EXPECT_EQ(run.out.find("WARNING"), std::string::npos);
        EXPECT_EQ(LogMessages(run.err),
                  (std::vector<std::string>{"ERROR:  (failed to load config file '" + std::string(c.file) +
                                            "': it is " + c.words + ")"}));
        std::set<std::string> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path))
            entries.insert(entry.path().filename().string());
        EXPECT_EQ(entries, (std::set<std::string>{c.file, "stdout.txt", "stderr.txt", "tm.log"}));
    }
}

// The banner: 19 lines, each 80 characters with its line break but the first, the title and the last.
TEST(TarmackerProgram, BannerIsNineteenLinesInTheFrame) {
    log_capture log;
    LogTarmackerBanner();
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 20u);  // the last line ends with an empty one
    const std::string frame = "// " + std::string(76, '-');
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], frame);
    EXPECT_EQ(lines[2], "//" + std::string(16, ' ') + "Halvora tarmacker version 4.7.2");
    EXPECT_EQ(lines[3], "//" + std::string(77, ' '));
    for (size_t i = 3; i < 18; ++i) {
        EXPECT_EQ(lines[i].size(), 79u) << i;
        EXPECT_EQ(lines[i].substr(0, 2), "//") << i;
    }
    EXPECT_EQ(lines[6], lines[3]);
    EXPECT_EQ(lines[9], lines[3]);
    EXPECT_EQ(lines[18], frame);
    EXPECT_EQ(lines[19], "");
}

}  // namespace
