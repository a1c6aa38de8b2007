#pragma once
// Helpers of the tests that run the program over what ended runs left (tarmacker_journals_test.cpp,
// tarmacker_evidence_test.cpp, tarmacker_writers_test.cpp): a configuration with a bundle folder and its
// earlier run, the files of folders with their bytes, whether a temporary file or journal is among them, an
// output that says a text, and the program killed or paused at a step of its commits.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/converter/export_files_test_util.h"

namespace journal_runs_test {

using namespace export_files_test;

// One job: the airports of the input below the output folder, bundles in tbf/.
inline std::string BundleConfig(const std::string& input = "in/", const std::string& output = "out/") {
    return ConfigText(
        {JobText({{input, output, ""}}, "                <[string8][folder_output_file_bundles][tbf/]>\n")});
}

// The earlier run of config.txt (BundleConfig): the airport converted from its first input into fresh
// folders.
inline void RunBundledEarlier(const scratch_folder& folder) {
    WriteFile(folder / "config.txt", BundleConfig());
    WriteFullAirport(folder, 300);
    const program_run run = RunProgram({"config.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
}

// The prefix of a run whose every flock fails, as on a network file system without locking (a preloaded
// library makes it so).
inline std::string Unlocked() {
    return "env LD_PRELOAD='" TM_TEST_FLOCK_REFUSED_PATH "'";
}

// Waits up to a minute for the file.
inline bool WaitFor(const std::string& path) {
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(path);
}

// Starts the program on config.txt in the background (prefix before it), paused just before its commit
// removes its first journal's copy: the file marker is made there, and the run goes on once it is removed.
// Its output goes to a_out.txt and a_err.txt, its exit status to a_status.txt once it ends.
inline void StartPausedRun(const std::string& prefix, const std::string& marker) {
    const std::string run = "( " + prefix + " '" + TM_TARMACKER_KILLED_AT_STEP_PATH + "' forget --pause '" +
                            marker + "' config.txt > a_out.txt 2> a_err.txt; echo $? > a_status.txt ) &";
    ASSERT_EQ(std::system(run.c_str()), 0);
}

// Every file below the folders (relative to the scratch folder; links as "-> <target>"), with its bytes.
inline std::map<std::string, std::string> Files(const scratch_folder& folder,
                                                const std::vector<std::string>& tops) {
    std::map<std::string, std::string> files;
    for (const std::string& top : tops) {
        if (!fs::exists(folder.path / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(folder.path / top)) {
            // Lexically: a link is named as it is, not as what it leads to.
            const std::string relative = e.path().lexically_relative(folder.path).string();
            if (e.is_symlink()) {
                files[relative] = "-> " + fs::read_symlink(e.path()).string();
            } else if (e.is_regular_file()) {
                files[relative] = ReadFile(e.path().string());
            }
        }
    }
    return files;
}

inline bool HasTemporaryOrJournal(const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
        if (path.find("/.tm-") != std::string::npos || path.rfind(".tm-", 0) == 0) return true;
    }
    return false;
}

// Whether the output holds the text; the output is shown where it does not.
inline testing::AssertionResult Says(const std::string& output, const std::string& text) {
    if (output.find(text) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no \"" << text << "\" in:\n" << output;
}

// The program run on the configuration, killed (SIGKILL) at the step of its commits (counted from 1; or
// "forget<k>", the k-th removal of a journal's copy).
inline void RunKilledAt(const std::string& step, const std::string& config = "config.txt") {
    const std::string command = std::string("'") + TM_TARMACKER_KILLED_AT_STEP_PATH + "' " + step + " '" +
                                config + "' > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))
        << "killed at step " << step << ": " << ReadFile("stderr.txt");
}
inline void RunKilledAt(int step, const std::string& config = "config.txt") {
    RunKilledAt(std::to_string(step), config);
}

}  // namespace journal_runs_test
