// The program's premodelled resource meshes: the build writes them beside bin/, and the program checks them
// once after naming its resource folder, then goes on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "converter_test_util.h"
#include "generation/tmairport_pd_resources.h"
#include "xgl/tmxglscene_impexp.h"

namespace tarmacker_resources_test {

namespace {

using namespace converter_test;

// The build folder: bin/tarmacker's parent's parent.
fs::path BuildFolder() {
    return fs::path(TM_TARMACKER_PATH).parent_path().parent_path();
}

// Runs a program with the configuration; its exit status and its console.
struct run {
    int status = -1;
    std::string console;
};

run RunProgram(const scratch_folder& folder, const std::string& program, const std::string& config) {
    const std::string command = "'" + program + "' '" + config + "' > '" + (folder / "stdout.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    run result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.console = ReadFile(folder / "stdout.txt");
    return result;
}

// The console lines after the resource folder's line, up to the next line without "resource mesh", without
// their prefix column; the folder named is returned in folder.
std::vector<std::string> CheckLines(const std::string& console, std::string& folder) {
    std::vector<std::string> lines;
    std::istringstream in(console);
    std::string line;
    bool after = false;
    while (std::getline(in, line)) {
        const size_t at = line.find("resource folder = '");
        if (at != std::string::npos) {
            folder = line.substr(at + 19, line.size() - at - 20);
            after = true;
            continue;
        }
        if (!after) continue;
        if (line.find("(resource mesh") == std::string::npos) break;
        lines.push_back(line.substr(line.find("ERROR:")));
    }
    return lines;
}

TEST(TarmackerResources, BuildFolderHoldsTheCurrentResourceMeshesBesideBin) {
    scratch_folder folder;
    ASSERT_TRUE(SaveResourceMeshes(Path(folder / "")));
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        const std::string built = ReadFile((BuildFolder() / file.path).string());
        EXPECT_FALSE(built.empty()) << file.path;
        EXPECT_EQ(built, ReadFile(folder / std::string(file.path))) << file.path;
    }
    WriteFile(folder / "config.txt", ConfigText({}));
    const run r = RunProgram(folder, TM_TARMACKER_PATH, folder / "config.txt");
    EXPECT_EQ(r.status, 0);
    std::string named;
    EXPECT_EQ(CheckLines(r.console, named), std::vector<std::string>());
    EXPECT_EQ(fs::canonical(named), fs::canonical(BuildFolder()));
}

// A copy of the program whose resource folder lacks the sign supports' file and whose rooftop objects lack
// "collection_02": one line each, once, after the folder's line; the run goes on.
TEST(TarmackerResources, ProgramNamesMissingResourceMeshesOnceAndGoesOn) {
    scratch_folder folder;
    fs::create_directories(folder.path / "bin");
    const std::string program = folder / "bin/tarmacker";
    fs::copy_file(TM_TARMACKER_PATH, program);
    ASSERT_TRUE(SaveResourceMeshes(Path(folder / "")));
    fs::remove(folder / std::string(kTmResourceMeshFiles[1].path));
    tmxglscene_impexp roof = BuildResourceMeshes(kTmResourceMeshFiles[0]);
    tmlist<tmxglgeometry_impexp> kept;
    for (tmxglgeometry_impexp& geometry : roof.geometry_list) {
        if (!geometry.name.EqualsString8("collection_02_mesh")) kept.Add(std::move(geometry));
    }
    roof.geometry_list = std::move(kept);
    ASSERT_TRUE(
        SaveGeometryImpexp(roof, tmfilename(), Path(folder / std::string(kTmResourceMeshFiles[0].path))));

    WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in/", folder / "out/", ""}})}));
    WriteFile(folder / "in/a.tap", TapText("XA"));
    const run r = RunProgram(folder, program, folder / "config.txt");
    EXPECT_EQ(r.status, 0);
    std::string named;
    const std::vector<std::string> lines = CheckLines(r.console, named);
    EXPECT_EQ(fs::canonical(named), fs::canonical(folder.path));
    const std::vector<std::string> expected = {
        "ERROR:  (resource mesh 'collection_02' is missing from '" + named +
            std::string(kTmResourceMeshFiles[0].path) + "')",
        "ERROR:  (resource meshes '" + named + std::string(kTmResourceMeshFiles[1].path) +
            "' cannot be loaded: taxiway sign supports will be missing)"};
    EXPECT_EQ(lines, expected);
    // Once per run, and the airport is still converted.
    size_t count = 0;
    for (size_t at = r.console.find("(resource mesh"); at != std::string::npos;
         at = r.console.find("(resource mesh", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(fs::is_directory(folder / "out/a"));
}

}  // namespace

}  // namespace tarmacker_resources_test
