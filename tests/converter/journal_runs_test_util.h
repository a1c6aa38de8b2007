#pragma once
// Helpers of the tests that run the program over what ended runs left (tarmacker_journals_test.cpp,
// tarmacker_evidence_test.cpp): the files of folders with their bytes, whether a temporary file or journal
// is among them, an output that says a text, and the program killed at a step of its commits.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/converter/export_files_test_util.h"

namespace journal_runs_test {

using namespace export_files_test;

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

// The program run on the configuration, killed (SIGKILL) at the step of its commits (counted from 1).
inline void RunKilledAt(int step, const std::string& config = "config.txt") {
    const std::string command = std::string("'") + TM_TARMACKER_KILLED_AT_STEP_PATH + "' " +
                                std::to_string(step) + " '" + config + "' > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))
        << "killed at step " << step << ": " << ReadFile("stderr.txt");
}

}  // namespace journal_runs_test
