// Runs of the program that meet another run over the same folders: one run owns the folders it writes, a
// second one that needs them while it lives does not start, and a run killed while it holds them (kill -9)
// leaves them free, its temporary files to the next run.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/converter/converter_test_util.h"

extern char** environ;

namespace {

using namespace converter_test;

// The placement file of a real airport, large enough that a run takes a while.
const std::string kAirport = std::string(TM_TEST_DATA_DIR) + "/airportdata/lsgy.tap";

// One job: in/ to out/, with bundles in tbf/.
std::string Config() {
    return ConfigText(
        {JobText({{"in/", "out/", ""}}, "                <[string8][folder_output_file_bundles][tbf/]>\n")});
}

// Every file the runs write (below out/ and tbf/; the lock files, which hold no output, and the
// conversion records, which name their own folder's input times, left out), path relative to root, with
// its bytes.
std::map<std::string, std::string> Written(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const char* top : {"out", "tbf"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            if (e.is_regular_file() && e.path().filename() != ".tarmacker.lock" &&
                !IsConversionRecord(e.path()))
                files[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
        }
    }
    return files;
}

// Every entry below root but the consoles' and the log's files, with the bytes of the files.
std::map<std::string, std::string> Everything(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(e.path(), root).string();
        if (relative.ends_with(".txt") || relative == "tm.log") continue;
        entries[relative] = e.is_regular_file() ? ReadFile(e.path().string()) : "<folder>";
    }
    return entries;
}

std::string HostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// The program run in the background in the working folder with config.txt, its consoles into a_out.txt
// and a_err.txt.
class background_run {
public:
    background_run() {
        const std::string command =
            std::string("exec '") + TM_TARMACKER_PATH + "' config.txt > a_out.txt 2> a_err.txt";
        char sh[] = "sh";
        char dash_c[] = "-c";
        std::vector<char> text(command.begin(), command.end());
        text.push_back('\0');
        char* argv[] = {sh, dash_c, text.data(), nullptr};
        if (posix_spawnp(&pid_, "sh", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~background_run() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    background_run(const background_run&) = delete;
    background_run& operator=(const background_run&) = delete;

    pid_t Pid() const { return pid_; }

    // Stops the run while it holds out/: waits until the lock file names it, stops it, and checks that it
    // names it still (a run lets go of its folders by emptying the file first). False when the run ended
    // or let go before it could be stopped.
    bool StopWhileHolding() {
        const std::string holder = std::to_string(pid_) + " ";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadFile("out/.tarmacker.lock").starts_with(holder)) {
                kill(pid_, SIGSTOP);
                // The signal takes effect a moment after kill returns: the run is caught only once it has
                // stopped, so that it writes nothing while the second run is looked at.
                int status = 0;
                if (waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) {
                    ended_ = true;
                    return false;
                }
                if (ReadFile("out/.tarmacker.lock").starts_with(holder)) return true;
                kill(pid_, SIGCONT);
                return false;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    void Continue() const { kill(pid_, SIGCONT); }
    void Kill() const { kill(pid_, SIGKILL); }
    // The exit status as the shell sees it; -1 when the run did not exit (it was killed).
    int Wait() {
        int status = 0;
        if (!ended_ && waitpid(pid_, &status, 0) != pid_) return -1;
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Two runs of one configuration over one output folder: the second, started while the first holds its
// folders, does not start (-13: 243 to the shell) and writes nothing, its error line naming the folder and
// the first run's process and host. The first, let go on, writes what a run alone writes, byte for byte;
// killed (kill -9) instead, it leaves its folders free: the second run, started again, removes the
// temporary file the killed run had in flight and writes what a run alone writes.
TEST(TarmackerLocks, SecondRunOverTheFoldersALiveRunHoldsDoesNotStart) {
    std::map<std::string, std::string> alone;
    {
        scratch_folder folder;
        WriteFile(folder / "in/lsgy/lsgy.tap", ReadFile(kAirport));
        WriteFile(folder / "config.txt", Config());
        ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
        alone = Written(folder.path);
        ASSERT_GT(alone.size(), 3u);
    }
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "first run killed" : "first run let go on");
        bool stopped = false;
        // A run caught between taking and letting go of its folders; a few tries, as the machine may let
        // a run end before it is caught.
        for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
            scratch_folder folder;
            WriteFile(folder / "in/lsgy/lsgy.tap", ReadFile(kAirport));
            WriteFile(folder / "config.txt", Config());
            background_run first;
            ASSERT_GT(first.Pid(), 0);
            if (!first.StopWhileHolding()) continue;
            stopped = true;
            const std::string in_flight = "out/.tm-" + std::to_string(first.Pid()) + "-99.tmp";
            if (killed) WriteFile(folder / in_flight, "half a file");
            const std::map<std::string, std::string> before = Everything(folder.path);

            const program_run second = RunProgram({"config.txt"});
            EXPECT_EQ(second.status, 243);
            const std::string out = fs::canonical(folder.path / "out").string() + "/";
            EXPECT_NE(second.err.find("ERROR:  (folder '" + out +
                                      "', output_folder 'out/' of folder pair 1 of job 1 in config "
                                      "'config.txt', is in use by another run (process " +
                                      std::to_string(first.Pid()) + " on host '" + HostName() +
                                      "'): this run does not start)"),
                      std::string::npos)
                << second.err;
            EXPECT_EQ(second.out.find("processing '"), std::string::npos);
            EXPECT_TRUE(Everything(folder.path) == before) << "the second run wrote nothing";

            if (!killed) {
                first.Continue();
                EXPECT_EQ(first.Wait(), 0);
                EXPECT_TRUE(Written(folder.path) == alone);
                continue;
            }
            first.Kill();
            EXPECT_EQ(first.Wait(), -1);
            const program_run again = RunProgram({"config.txt"});
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_FALSE(fs::exists(folder / in_flight));
            EXPECT_NE(again.out.find("temporary files of ended runs from '" + out + "')"), std::string::npos);
            EXPECT_TRUE(Written(folder.path) == alone);
        }
        EXPECT_TRUE(stopped) << "no run could be stopped while it held its folders";
    }
}

// A folder whose lock cannot be taken (here its lock file's name is taken by a folder) is written unlocked
// after one warning naming it and the reason: the run goes on, and the folder keeps the temporary files it
// holds, as no lock tells that no other run writes them.
TEST(TarmackerLocks, FolderThatCannotBeLockedIsWrittenUnlockedAfterAWarning) {
    scratch_folder folder;
    WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
    WriteFile(folder / "config.txt", Config());
    fs::create_directories(folder / "out/.tarmacker.lock");
    WriteFile(folder / "out/.tm-1-1.tmp", "a file another run may be writing");
    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string out = fs::canonical(folder.path / "out").string() + "/";
    EXPECT_EQ(
        LogMessages(run.err),
        std::vector<std::string>{"WARNING:  (folder '" + out +
                                 "', output_folder 'out/' of folder pair 1 of job 1, cannot be locked: Is a "
                                 "directory; another run may write it meanwhile, and temporary files of "
                                 "ended runs stay in it)"});
    EXPECT_TRUE(fs::exists(folder / "out/.tm-1-1.tmp"));
    EXPECT_TRUE(fs::exists(folder / "out/xa/xa.tsc"));
    EXPECT_TRUE(fs::exists(folder / "tbf/xa.tbf"));
    EXPECT_EQ(ReadFile(folder / "tbf/.tarmacker.lock"), "") << "the other folder was locked and let go";
}

}  // namespace
