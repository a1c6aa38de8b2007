// README's "Your own airports" as a newcomer follows it: its commands, taken from README itself, run as
// written in a shell, from a folder outside the repository, on a copy of the configuration the demo writes
// (taken from scripts/demo itself), with the user's own placement file. The user's one step that is no
// command, writing the folder of their placement files in the editor, is played by an "editor" on the PATH
// that writes it on the line README names. So README, the demo and this test cannot drift apart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converter/tmairport_pd_config.h"
#include "converter_test_util.h"
#include "tests/foundation/log_capture.h"

namespace {

using namespace converter_test;

std::string Source(const std::string& name) {
    return ReadFile(std::string(TM_SOURCE_DIR) + "/" + name);
}

// The command lines of README's "### Your own airports": its lines indented by four blanks, up to the next
// heading, without the indentation.
std::vector<std::string> ReadmeCommands() {
    std::istringstream in(Source("README.md"));
    std::vector<std::string> commands;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) {
            if (inside) break;
            inside = line == "### Your own airports";
            continue;
        }
        if (inside && line.starts_with("    ") && line.find_first_not_of(' ') != std::string::npos)
            commands.push_back(line.substr(4));
    }
    return commands;
}

// The configuration scripts/demo writes, with the folders it names as it names them from the repository.
std::string DemoConfiguration() {
    const std::string script = Source("scripts/demo");
    const std::string opening = "cat > \"$demo/config.txt\" <<CONFIG\n";
    const size_t begin = script.find(opening);
    const size_t end = script.find("\nCONFIG\n", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    std::string text = script.substr(begin + opening.size(), end - begin - opening.size() + 1);
    const std::string repo = std::string(TM_SOURCE_DIR) + "/";
    const std::pair<std::string, std::string> folders[] = {
        {"$sample", repo + "examples/sample_airport/"},
        {"$shared", repo + "tests/data/airportdata/"},
        {"$with_problems", repo + "tests/data/converter/xpro/"},
    };
    for (const auto& [name, folder] : folders) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), folder);
    }
    return text;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(ReadmeOwnAirports, StepsRunAsWrittenConvertExactlyTheUsersAirport) {
    const std::vector<std::string> commands = ReadmeCommands();
    ASSERT_FALSE(commands.empty()) << "README has no commands under \"### Your own airports\"";
    // The editor's line: the line of the configuration where the user writes their folder.
    int editor_line = 0;
    const std::regex editor(R"(^editor my_config\.txt +# line ([0-9]+): input_folder)");
    for (const std::string& command : commands) {
        std::smatch match;
        if (std::regex_search(command, match, editor)) editor_line = std::stoi(match[1]);
    }
    ASSERT_GT(editor_line, 0)
        << "README's steps open my_config.txt in the editor, naming input_folder's line";
    const std::string demo = DemoConfiguration();
    ASSERT_FALSE(demo.empty()) << "scripts/demo writes no configuration this test finds";
    ASSERT_EQ(demo.find('$'), std::string::npos) << demo;

    // The repository's folder as README's steps see it after `make demo`: the demo's configuration and the
    // program (a link: it finds its premodelled meshes beside its own folder), in a folder of its own.
    scratch_folder folder;
    const fs::path repo = folder.path / "repo";
    const fs::path home = folder.path / "home";
    WriteFile((repo / "build/demo/config.txt").string(), demo);
    fs::create_directories(repo / "build/release/bin");
    fs::create_symlink(TM_TARMACKER_PATH, repo / "build/release/bin/tarmacker");
    WriteFile((home / "airports/myfield/myfield.tap").string(), TapText("XMYF", HelipadAndApronMembers()));
    // The user at the editor: the folder of their placement files in place of the one on the line README
    // names, which must be input_folder's.
    const std::string user_folder = (home / "airports").string() + "/";
    WriteFile((folder.path / "tools/editor").string(),
              "#!/bin/sh\n"
              "sed -n '" +
                  std::to_string(editor_line) +
                  "p' \"$1\" | grep -q '\\[input_folder\\]' || exit 1\n"
                  "sed -i '" +
                  std::to_string(editor_line) + "s|\\[input_folder\\]\\[[^]]*\\]|[input_folder][" +
                  user_folder + "]|' \"$1\"\n");
    ASSERT_EQ(chmod((folder.path / "tools/editor").c_str(), 0755), 0);
    std::string steps;
    for (const std::string& command : commands) steps += command + "\n";
    WriteFile((folder.path / "steps.sh").string(), steps);

    const char* path = std::getenv("PATH");
    const std::string shell = "cd '" + repo.string() + "' && HOME='" + home.string() + "' PATH='" +
                              (folder.path / "tools").string() + ":" + (path ? path : "/usr/bin:/bin") +
                              "' bash -e '" + (folder.path / "steps.sh").string() + "' > '" +
                              (folder.path / "out.txt").string() + "' 2> '" +
                              (folder.path / "err.txt").string() + "'";
    const int status = std::system(shell.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << steps << ReadFile((folder.path / "err.txt").string());

    // One job with one folder pair, reading the user's folder.
    const fs::path scenery = home / "scenery";
    tmairport_pd_configs configs;
    ASSERT_TRUE(LoadAirportPdConfigs(configs, Path((scenery / "my_config.txt").string())));
    ASSERT_EQ(configs.configs.Count(), 1u);
    ASSERT_EQ(configs.configs[0].folder_pairs.Count(), 1u);
    EXPECT_EQ(configs.configs[0].folder_pairs[0].input_folder.ToString8().View(), user_folder);

    // The user's airport, and no other, in every folder the job writes; the list and the overview beside the
    // configuration.
    EXPECT_EQ(Names(scenery / "output"), std::set<std::string>{"myfield"});
    EXPECT_TRUE(fs::is_regular_file(scenery / "output/myfield/myfield.wad"));
    for (const char* bundles : {"bundles", "bundles_flat"})
        EXPECT_EQ(Names(scenery / bundles), (std::set<std::string>{"myfield.tbf", "myfield.wad"})) << bundles;
    EXPECT_EQ(Names(scenery / "cdnorigin/ios/airports_db"), std::set<std::string>{"myfield.wad"});
    const std::vector<std::string> log = LogMessages(ReadFile((scenery / "tm.log").string()));
    EXPECT_TRUE(Contains(log, "  1 airport:  1 converted, 0 converted with problems, 0 failed"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "run:  1 airport converted, 0 converted with problems, 0 failed, 0 folders failed, base list "
              "updated, KML written (1 airport):  exit code 0");
    EXPECT_TRUE(fs::is_regular_file(scenery / "airports_base.bin"));
    EXPECT_NE(ReadFile((scenery / "airports_all.kml").string()).find("<name>ap_XMYF</name>"),
              std::string::npos);
    // Nothing was written into the repository's folder.
    EXPECT_EQ(Names(repo), std::set<std::string>{"build"});
    EXPECT_EQ(Names(repo / "build"), (std::set<std::string>{"demo", "release"}));
}

// README's demo paragraph on text copies names the line to add and the line of the demo's configuration it
// goes below: added there, the demo's first job writes text twins, and only it.
TEST(ReadmeOwnAirports, DebugWriteLineGoesIntoTheDemosFirstJob) {
    const std::string readme = Source("README.md");
    const std::regex sentence(
        R"(add the line `([^`]+)` to the demo's first job in\s+build/demo/config\.txt, below its line `([^`]+)`)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(readme, match, sentence)) << "README names no line to add for debug_write";
    const std::string added = match[1];
    const std::string below = match[2];
    EXPECT_NE(readme.find("`cd build/demo && ../release/bin/tarmacker config.txt`"), std::string::npos);
    EXPECT_NE(Source("scripts/demo").find("(cd \"$demo\" && \"$program\" config.txt)"), std::string::npos)
        << "the demo runs the program in its folder, as README's command does";

    std::istringstream in(DemoConfiguration());
    std::string config;
    bool placed = false;
    for (std::string line; std::getline(in, line);) {
        config += line + "\n";
        const size_t text = line.find_first_not_of(' ');
        if (placed || text == std::string::npos || line.substr(text) != below) continue;
        config += line.substr(0, text) + added + "\n";
        placed = true;
    }
    ASSERT_TRUE(placed) << "the demo's configuration has no line " << below;
    log_capture log;
    tmairport_pd_configs configs;
    tmstring8 failure;
    ASSERT_TRUE(LoadAirportPdConfigsFromMemory(
        configs, {reinterpret_cast<const uint8_t*>(config.data()), config.size()},
        tmstring16::InitFromCString("config.txt"), &failure))
        << failure.View() << "\n"
        << log.Text();
    ASSERT_EQ(configs.configs.Count(), 2u);
    EXPECT_TRUE(configs.configs[0].debug_write);
    EXPECT_FALSE(configs.configs[1].debug_write);
}

// README's way onto the PATH is the Makefile's: `make install` in the repository's folder, its default PREFIX
// for root, the folders below PREFIX the install rules use.
TEST(ReadmeOwnAirports, InstallParagraphSaysWhatTheMakefileDoes) {
    // README's text with each run of blanks and line breaks one blank, as it reads.
    const std::string readme = std::regex_replace(Source("README.md"), std::regex(R"(\s+)"), " ");
    const std::string makefile = Source("Makefile");
    const std::smatch prefix = [&] {
        std::smatch match;
        std::regex_search(makefile, match, std::regex(R"(\nPREFIX\s*\?=\s*(\S+))"));
        return match;
    }();
    ASSERT_FALSE(prefix.empty()) << "the Makefile gives PREFIX no default";
    const std::string default_prefix = prefix[1];
    EXPECT_NE(readme.find("`make install`, run in the repository's folder"), std::string::npos);
    EXPECT_NE(readme.find("No rule to make target 'install'"), std::string::npos);
    EXPECT_NE(readme.find(default_prefix + "/bin/, which is on the PATH already"), std::string::npos)
        << default_prefix;
    EXPECT_NE(readme.find(default_prefix + "/lib/tarmacker/"), std::string::npos);
    EXPECT_NE(readme.find("PREFIX=$HOME/.local"), std::string::npos);
    const std::string rules = Source("converter/CMakeLists.txt");
    EXPECT_NE(rules.find("DESTINATION lib/tarmacker/bin"), std::string::npos);
    EXPECT_NE(rules.find("DESTINATION lib/tarmacker/tarmacker_objects"), std::string::npos);
}

}  // namespace
