// The bundle step of an airport's export: which bundle and database folders get the airport's bundle and
// detailed airport file, what the bundle holds, and the airport without an ICAO code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "converter/tmairport_pd_export_batch.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_bundle_test {

namespace {

using namespace export_files_test;

struct folders {
    std::string bundles, bundles_flat, airports_db, airports_db_flat;
};

// Exports the placement files below in/ into out/ with the folders given (relative to the scratch folder,
// "" for none).
batch_run ExportWith(const scratch_folder& folder, const folders& f, bool debug_write = false,
                     uint32_t workers = 2) {
    const auto path = [&](const std::string& name) {
        return name.empty() ? tmfilename() : Path(folder / name);
    };
    return ExportBatch(folder,
                       {.output_folder = Path(folder / "out/"),
                        .bundles = path(f.bundles),
                        .bundles_flat = path(f.bundles_flat),
                        .airports_db = path(f.airports_db),
                        .airports_db_flat = path(f.airports_db_flat),
                        .debug_write = debug_write},
                       workers);
}

std::vector<std::string> Errors(const tmlist<tmairport_pd_export_result>& results, const std::string& name) {
    for (const tmairport_pd_export_result& r : results) {
        if (r.name.View() == name) return ErrorTexts(r);
    }
    return {"<no result>"};
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& messages,
                                           const std::string& start) {
    std::vector<std::string> lines;
    for (const std::string& m : messages) {
        if (m.rfind(start, 0) == 0) lines.push_back(m);
    }
    return lines;
}

// The bundle's files hold the bytes of the airport folder's files of the same names.
void ExpectBundleHoldsTheFolder(const std::string& bundle_path, const std::string& airport_folder,
                                const std::vector<std::string>& names) {
    tmsysfile_bundle bundle;
    ASSERT_TRUE(LoadBundleFile(bundle_path, bundle)) << bundle_path;
    EXPECT_EQ(BundleNames(bundle), names);
    for (const tmsysfile_bundle_file& file : bundle.files) {
        EXPECT_TRUE(file.folder.IsEmpty());
        const std::string bytes(reinterpret_cast<const char*>(file.data.data), file.data.Size());
        EXPECT_EQ(bytes, ReadFile(airport_folder + std::string(file.filename.View())))
            << file.filename.View();
    }
}

TEST(AirportBundles, BundleAndDetailedAirportGoWhereFoldersAreSet) {
    struct Case {
        const char* what;
        folders f;
        std::vector<std::string> bundles;  // folders that get xgrd.tbf and xgrd.wad
    };
    const Case kCases[] = {
        {"only the flat bundle folder", {"", "flat/", "db/", "db_flat/"}, {"flat/"}},
        {"both bundle folders", {"tbf/", "flat/", "db/", ""}, {"tbf/", "flat/"}},
        {"no bundle folder: nothing is copied", {"", "", "db/", "db_flat/"}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopyAirport(folder, "xgrd");
        const batch_run run = ExportWith(folder, c.f);
        EXPECT_TRUE(run.clean);
        const std::vector<std::string> written = {"xgrd.tmb", "xgrd.tsc", "xgrd.wad"};
        EXPECT_EQ(FileNames(folder / "out/xgrd"), written);
        for (const std::string& target : c.bundles) {
            ExpectBundleHoldsTheFolder(folder / (target + "xgrd.tbf"), folder / "out/xgrd/", written);
            EXPECT_EQ(ReadFile(folder / (target + "xgrd.wad")), ReadFile(folder / "out/xgrd/xgrd.wad"));
        }
        if (c.bundles.size() == 2) {
            EXPECT_EQ(ReadFile(folder / "tbf/xgrd.tbf"), ReadFile(folder / "flat/xgrd.tbf"));
        }
        for (const std::string& db : {c.f.airports_db, c.f.airports_db_flat}) {
            if (db.empty()) continue;
            EXPECT_EQ(FileNames(folder / db),
                      c.bundles.empty() ? std::vector<std::string>{} : std::vector<std::string>{"xgrd.wad"});
            if (!c.bundles.empty()) {
                EXPECT_EQ(ReadFile(folder / (db + "xgrd.wad")),
                          ReadFile(folder / (c.bundles.back() + "xgrd.wad")));
            }
        }
        // With a bundle, the progress line counts its files and the written scene.
        const std::vector<std::string> progress =
            LinesStartingWith(run.messages, "airport 1/1:  name='xgrd'");
        ASSERT_EQ(progress.size(), 1u);
        const tmairport_pd_export_result& r = run.results[0];
        if (c.bundles.empty()) {
            EXPECT_EQ(progress[0], "airport 1/1:  name='xgrd'  errors=0  failed_so_far=0");
        } else {
            EXPECT_EQ(progress[0],
                      "airport 1/1:  name='xgrd'  files=3  custom_models=0  geometries=1  patches=" +
                          std::to_string(r.patches) + "  faces=" + std::to_string(r.faces));
            EXPECT_GT(r.faces, 0u);
        }
    }
}

// Textures whose names the conversion derives (a bump map's normal map, a gloss map's reflection map) are
// bundled as the folder holds them, once converted and again when a later run finds them up to date.
TEST(AirportBundles, BundleHoldsTheTexturesTheRulesName) {
    scratch_folder folder;
    CopyAirport(folder, "xgrd");
    ASSERT_TRUE(WriteSmoothPng(folder / "in/xgrd/ramp_bump.png", 32, 32, 3, 1));
    ASSERT_TRUE(WriteSmoothPng(folder / "in/xgrd/ramp_gloss.png", 32, 32, 3, 2));
    const std::vector<std::string> written = {"ramp_normal.ttx", "ramp_reflection.ttx", "xgrd.tmb",
                                              "xgrd.tsc", "xgrd.wad"};
    for (const char* run : {"converted", "up to date"}) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(ExportWith(folder, {"tbf/", "", "", ""}).clean);
        EXPECT_EQ(FileNames(folder / "out/xgrd"), written);
        ExpectBundleHoldsTheFolder(folder / "tbf/xgrd.tbf", folder / "out/xgrd/", written);
    }
}

// A debug run leaves text twins in the airport folder; a later run without debug_write neither writes nor
// bundles text twins, and the old ones go with its commit, as the record of the debug run names them.
TEST(AirportBundles, BundleHoldsOnlyWhatThisExportWrote) {
    scratch_folder folder;
    CopyAirport(folder, "xobj");
    const folders f{"tbf/", "", "", ""};
    ExportWith(folder, f, true);
    tmsysfile_bundle debug_bundle;
    ASSERT_TRUE(LoadBundleFile(folder / "tbf/xobj.tbf", debug_bundle));
    const std::vector<std::string> debug_names = BundleNames(debug_bundle);
    EXPECT_NE(std::find(debug_names.begin(), debug_names.end(), "xobj.tsc.txt"), debug_names.end());
    EXPECT_NE(std::find(debug_names.begin(), debug_names.end(), "xobj.toc.txt"), debug_names.end());

    const batch_run run = ExportWith(folder, f, false);
    ASSERT_EQ(run.results.Count(), 1u);
    std::vector<std::string> fresh;
    for (const std::string& name : FileNames(folder / "out/xobj")) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) fresh.push_back(name);
    }
    EXPECT_EQ(fresh, (std::vector<std::string>{"xobj.toc", "xobj.tsc", "xobj.wad"}));
    EXPECT_EQ(FileNames(folder / "out/xobj").size(), fresh.size()) << "the debug run's twins are gone";
    ExpectBundleHoldsTheFolder(folder / "tbf/xobj.tbf", folder / "out/xobj/", fresh);
}

// Two files of an airport whose names a bundle would store alike (a name that is UTF-8 on disk and the
// Latin-1 bytes of the same letters, as archives made on Windows hold them; a Latin-1 name that spells the
// UTF-8 bytes of another) would be one entry, which look-ups would find first: the airport fails, a line
// names both files, and nothing of it is written. Names that differ in their stored form are bundled.
TEST(AirportBundles, TwoFilesOfOneStoredNameFailTheAirportNamingBoth) {
    struct Case {
        const char* what;
        std::string first, second;  // the images' names on disk (bytes), each making "<stem>.ttx"
        bool clash;
        std::string shown_first = {}, shown_second = {};  // as the line shows them, in the bundle's order
        std::string second_note = {};
    };
    const Case kCases[] = {
        {"UTF-8 and Latin-1 bytes of one name", "caf\xc3\xa9.png", "caf\xe9.png", true, "caf\xc3\xa9.png",
         "caf\\xE9.png", " (its name is not UTF-8 on disk)"},
        {"UTF-8 of a name and the Latin-1 letters of those bytes", "\xc3\xa9\xe4\xb8\xad.png",
         "\xc3\x83\xc2\xa9\xc3\xa4\xc2\xb8\xc2\xad.png", true, "\xc3\x83\xc2\xa9\xc3\xa4\xc2\xb8\xc2\xad.png",
         "\xc3\xa9\xe4\xb8\xad.png"},
        {"two names", "caf\xc3\xa9.png", "cafe.png", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        CopyAirport(folder, "xgrd");
        ASSERT_TRUE(WriteSmoothPng(folder / ("in/xgrd/" + c.first), 32, 32, 3, 1));
        ASSERT_TRUE(WriteSmoothPng(folder / ("in/xgrd/" + c.second), 32, 32, 3, 2));
        const batch_run run = ExportWith(folder, {"tbf/", "", "db/", ""});
        const auto ttx = [](const std::string& image) { return image.substr(0, image.size() - 4) + ".ttx"; };
        if (!c.clash) {
            EXPECT_TRUE(run.clean);
            tmsysfile_bundle bundle;
            ASSERT_TRUE(LoadBundleFile(folder / "tbf/xgrd.tbf", bundle));
            EXPECT_EQ(bundle.files.Count(), 5u);
            continue;
        }
        EXPECT_FALSE(run.clean);
        // The line shows a name's bytes that are not UTF-8 as "\xHH", the byte on disk, and says it is such
        // a name.
        const std::string out = folder / "out/xgrd/";
        const std::string line =
            "ERROR:  (files '" + out + ttx(c.shown_first) + "' and '" + out + ttx(c.shown_second) + "'" +
            c.second_note +
            " of airport 'xgrd' would be stored under one name in its bundle: the airport "
            "is not written)";
        EXPECT_TRUE(Contains(run.messages, line)) << line;
        ASSERT_EQ(run.results.Count(), 1u);
        const std::vector<std::string> errors = ErrorTexts(run.results[0]);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find("' have one name in the bundle"), std::string::npos) << errors[0];
        EXPECT_FALSE(fs::exists(folder / "out/xgrd"));
        EXPECT_TRUE(FileNames(folder / "tbf").empty());
        EXPECT_TRUE(FileNames(folder / "db").empty());
    }
}

// An airport without an ICAO code failed: its result names the fault, and nothing of it is written, no
// airport folder, no bundle and no database copy (files without their detailed airport would look
// complete).
TEST(AirportBundles, AirportWithoutIcaoGetsNoFilesAndNoBundle) {
    scratch_folder folder;
    CopyAirport(folder, "xnoi");
    const batch_run run = ExportWith(folder, {"tbf/", "flat/", "db/", "db_flat/"});
    EXPECT_FALSE(run.clean);
    EXPECT_EQ(Errors(run.results, "xnoi"),
              (std::vector<std::string>{
                  "world airport detailed has no icao. airport=xnoi",
                  "the airport keeps what an earlier run wrote: not every file was written"}));
    EXPECT_TRUE(run.results[0].Failed());
    EXPECT_FALSE(fs::exists(folder / "out/xnoi"));
    for (const char* bundle_or_database : {"tbf", "flat", "db", "db_flat"})
        EXPECT_TRUE(FileNames(folder / bundle_or_database).empty()) << bundle_or_database;
}

// The whole program: the airport without an ICAO code is in the summary's error block and the run ends
// with -104; the other airport is exported and bundled, the failed one is not.
TEST(AirportBundles, ProgramListsTheAirportWithoutIcaoAsAnError) {
    scratch_folder folder;
    CopyAirport(folder, "xnoi");
    CopyAirport(folder, "xgrd");
    WriteFile(
        folder / "config.txt",
        ConfigText({JobText({{folder / "in/", folder / "out/", ""}},
                            "                <[string8][folder_output_file_bundles][" + (folder / "tbf/") +
                                "]>\n                <[string8][folder_output_airports_db][" +
                                (folder / "db/") + "]>\n")}));
    fs::create_directories(folder / "tbf");
    fs::create_directories(folder / "db");
    log_capture log;
    EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104);
    const std::vector<std::string> messages = log.Messages();
    const auto errors_block = std::find(messages.begin(), messages.end(), "= ERRORS " + std::string(83, '='));
    ASSERT_NE(errors_block, messages.end());
    const auto in_block = [&](const std::string& start) {
        return std::any_of(errors_block, messages.end(),
                           [&](const std::string& m) { return m.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(in_block("  ERROR airport 'xnoi':"));
    EXPECT_TRUE(in_block("    ERROR = 'world airport detailed has no icao. airport=xnoi'"));
    EXPECT_FALSE(in_block("  ERROR airport 'xgrd':"));
    // The airport's files alone: the run's locks and journals leave nothing in the folders users deliver.
    EXPECT_EQ(FileNames(folder / "tbf"), (std::vector<std::string>{"xgrd.tbf", "xgrd.wad"}));
    EXPECT_EQ(FileNames(folder / "db"), (std::vector<std::string>{"xgrd.wad"}));
}

}  // namespace

// Six airports (the sample, two real ones, three small ones, some with images) exported on three workers
// with cores to spare (image loops on several threads, compressions with helper threads), on three workers
// with a core each and none to spare (everything on the workers), and on one: the same results, files and
// bundles, byte for byte.
TEST(AirportBatch, SixAirportsGiveTheSameBundlesOnAnyWorkerCount) {
    scratch_folder folder;
    fs::create_directories(folder / "in/sample");
    fs::copy(fs::path(TM_SOURCE_DIR) / "examples/sample_airport", folder / "in/sample",
             fs::copy_options::recursive);
    for (const char* real : {"lsgy", "nffn"}) {
        fs::create_directories(folder / ("in/" + std::string(real)));
        fs::copy_file(fs::path(TM_TEST_DATA_DIR) / "airportdata" / (std::string(real) + ".tap"),
                      folder / ("in/" + std::string(real) + "/" + real + ".tap"));
    }
    for (const char* small : {"xgrd", "xobj", "xemp"}) CopyAirport(folder, small);
    for (const char* airport : {"sample", "lsgy", "xgrd"}) {
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(WriteSmoothPng(
                folder / ("in/" + std::string(airport) + "/tex" + std::to_string(i) + ".png"), 32, 32, 3, i));
        }
    }
    const std::vector<std::string> airports = {"lsgy", "nffn", "sample", "xemp", "xgrd", "xobj"};

    struct Case {
        uint32_t workers;
        uint32_t cores;  // the caller's core and its spare ones
    };
    const Case cases[] = {{3, 8}, {3, 3}, {1, 8}};
    std::vector<std::string> bundles[std::size(cases)];
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << c.workers << " workers on " << c.cores << " cores");
        const std::string tbf = "tbf" + std::to_string(k) + "/";
        fs::remove_all(folder / "out");
        const tmsysthread_spare_cores spare(c.cores - 1);
        const batch_run run = ExportWith(folder, {tbf, "", "db/", ""}, false, c.workers);
        EXPECT_TRUE(run.clean);
        std::vector<std::string> names;
        for (const tmairport_pd_export_result& r : run.results) {
            names.emplace_back(r.name.View());
            EXPECT_TRUE(r.errors.IsEmpty()) << r.name.View();
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, airports);
        for (const std::string& name : airports) {
            const std::vector<std::string> progress = LinesStartingWith(run.messages, "airport ");
            EXPECT_EQ(std::count_if(progress.begin(), progress.end(),
                                    [&](const std::string& line) {
                                        return line.find("/6:  name='" + name + "'  files=") !=
                                               std::string::npos;
                                    }),
                      1)
                << name;
            tmsysfile_bundle bundle;
            ASSERT_TRUE(LoadBundleFile(folder / (tbf + name + ".tbf"), bundle)) << name;
            EXPECT_EQ(BundleNames(bundle), FileNames(folder / ("out/" + name))) << name;
            bundles[k].push_back(ReadFile(folder / (tbf + name + ".tbf")));
        }
        for (const char* airport : {"sample", "lsgy", "xgrd"}) {
            for (const char* texture : {"tex0.ttx", "tex1.ttx", "tex2.ttx"})
                EXPECT_TRUE(fs::is_regular_file(folder / ("out/" + std::string(airport) + "/" + texture)));
        }
        EXPECT_EQ(FileNames(folder / "db").size(), airports.size());
    }
    for (size_t k = 1; k < std::size(cases); ++k) {
        ASSERT_EQ(bundles[0].size(), bundles[k].size());
        for (size_t i = 0; i < bundles[0].size(); ++i)
            EXPECT_TRUE(bundles[0][i] == bundles[k][i]) << airports[i] << ", case " << k;
    }
}

}  // namespace tmairport_pd_bundle_test
