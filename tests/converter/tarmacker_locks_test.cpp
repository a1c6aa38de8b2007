// Runs of the program that meet another run over the same folders: one run owns the folders it writes, a
// second one that needs them while it lives does not start (also one of another user), a run killed while
// it holds them (kill -9) leaves them free, its temporary files to the next run, and no run leaves a file of
// its locks in the folders it writes.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/tmsysfile_folder_lock.h"
#include "tests/converter/converter_test_util.h"

extern char** environ;

namespace tarmacker_locks_test {

namespace {

using namespace converter_test;

// The placement file of a real airport, large enough that a run takes a while.
const std::string kAirport = std::string(TM_TEST_DATA_DIR) + "/airportdata/lsgy.tap";

// One job: in/ to out/, with bundles in tbf/.
std::string Config() {
    return ConfigText(
        {JobText({{"in/", "out/", ""}}, "                <[string8][folder_output_file_bundles][tbf/]>\n")});
}

// Every file the runs write (below out/ and tbf/; the conversion records, which name their own folder's
// input times, left out), path relative to root, with its bytes.
std::map<std::string, std::string> Written(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const char* top : {"out", "tbf"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            if (e.is_regular_file() && !IsConversionRecord(e.path()))
                files[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
        }
    }
    return files;
}

// True when the system's lock list shows the process holding a flock on the folder: each line of
// "/proc/locks" is "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", the device's numbers
// in hex.
bool HoldsFolder(pid_t pid, const fs::path& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return false;
    std::ostringstream device;
    device << std::hex << std::setfill('0') << std::setw(2) << major(st.st_dev) << ':' << std::setw(2)
           << minor(st.st_dev) << ':' << std::dec << st.st_ino;
    std::ifstream list("/proc/locks");
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, holder, where;
        fields >> number >> kind >> advisory >> mode >> holder >> where;
        if (kind == "FLOCK" && mode == "WRITE" && holder == std::to_string(pid) && where == device.str())
            return true;
    }
    return false;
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

    // Stops the run while it holds out/: waits until the system lists its lock, stops it, and checks that
    // it holds it still. False when the run ended or let go before it could be stopped.
    bool StopWhileHolding() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (HoldsFolder(pid_, "out")) {
                kill(pid_, SIGSTOP);
                // The signal takes effect a moment after kill returns: the run is caught only once it has
                // stopped, so that it writes nothing while the second run is looked at.
                int status = 0;
                if (waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) {
                    ended_ = true;
                    return false;
                }
                if (HoldsFolder(pid_, "out")) return true;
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
            EXPECT_NE(
                second.err.find("ERROR:  (this run does not start: a folder it writes is in use by "
                                "another run (process " +
                                std::to_string(first.Pid()) + " on host '" + HostName() + "'): '" + out +
                                "', output_folder 'out/' of folder pair 1 of job 1 in config "
                                "'config.txt')"),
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
            EXPECT_NE(again.out.find(" of ended runs from '" + out + "')"), std::string::npos);
            EXPECT_TRUE(Written(folder.path) == alone);
        }
        EXPECT_TRUE(stopped) << "no run could be stopped while it held its folders";
    }
}

// A run of another user over folders a live run holds is refused the same way (-13, nothing written), with
// the holder named; a folder the run must write but may not (read only for its user) refuses the run with
// the system's reason, before anything is written, also where the folder's path fills most of the line
// (the reason comes first). Run as an unprivileged user, whom the permissions stop; the live run is this
// test's own hold of out/.
TEST(TarmackerLocks, RunOfAnotherUserOrWithoutPermissionDoesNotStart) {
    struct Case {
        const char* what;
        bool hold_output;      // this process holds out/
        std::string bundles;   // the bundle folder, relative
        bool read_only;        // the bundle folder is read only for the run's user
        std::string start;     // the refusal's line up to the folder's path
        std::string end = {};  // after it; empty: not checked (the line is cut at the log's length)
    };
    const std::string deep = "deep/" + std::string(220, 'a') + "/" + std::string(220, 'b') + "/" +
                             std::string(220, 'c') + "/" + std::string(220, 'd') + "/tbf/";
    const Case kCases[] = {
        {"another user's run holds the output folder", true, "tbf/", false,
         "ERROR:  (this run does not start: a folder it writes is in use by another run (process " +
             std::to_string(getpid()) + " on host '" + HostName() + "'): '",
         "', output_folder 'out/' of folder pair 1 of job 1 in config 'config.txt')"},
        {"the bundle folder is read only", false, "tbf/", true,
         "ERROR:  (this run does not start: a folder it writes cannot be locked: Permission denied: '",
         "', folder_output_file_bundles 'tbf/' of job 1 in config 'config.txt')"},
        {"a read-only bundle folder near the path limit", false, deep, true,
         "ERROR:  (this run does not start: a folder it writes cannot be locked: Permission denied: '"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
        WriteFile(folder / "config.txt",
                  ConfigText({JobText(
                      {{"in/", "out/", ""}},
                      "                <[string8][folder_output_file_bundles][" + c.bundles + "]>\n")}));
        fs::create_directories(folder / "out");
        fs::create_directories(folder / c.bundles);
        std::string prefix;
        std::string why;
        if (!UnprivilegedPrefix(folder.path, prefix, why)) GTEST_SKIP() << why;
        if (c.read_only) {
            ASSERT_EQ(chmod((folder / c.bundles).c_str(), 0555), 0);
        }
        tmsysfile_folder_lock held;
        if (c.hold_output) {
            ASSERT_EQ(held.Acquire(Path(folder / "out")), tmsysfile_folder_lock::kHeld);
        }
        const std::map<std::string, std::string> before = Everything(folder.path);

        const program_run run = RunProgram({"config.txt"}, prefix);
        EXPECT_EQ(run.status, 243);
        const std::string named =
            fs::canonical(folder.path / (c.hold_output ? std::string("out") : c.bundles)).string() + "/";
        // A line cut at the log's length keeps its start: what happened, the reason and the path's start.
        const std::string expected = c.end.empty() ? c.start + named.substr(0, 200) : c.start + named + c.end;
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("processing '"), std::string::npos);
        EXPECT_TRUE(Everything(folder.path) == before) << "nothing is written";
        if (c.read_only) chmod((folder / c.bundles).c_str(), 0755);
    }
}

// A run leaves no file of its locks in the folders it writes, and removes the lock files runs of earlier
// versions left there (".tarmacker.lock", empty or naming their holder) while no run holds them. One that a
// live run of such a version holds keeps this run from starting (-13), its line naming the lock file and
// the holder, nothing written; a file of that name that holds something else stays.
TEST(TarmackerLocks, RunsLeaveNoLockFilesAndRemoveThoseEarlierVersionsLeft) {
    scratch_folder folder;
    WriteFile(folder / "in/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
    WriteFile(folder / "config.txt", Config());
    WriteFile(folder / "out/.tarmacker.lock", "");
    WriteFile(folder / "tbf/.tarmacker.lock", "4711 build1\n");
    const program_run first = RunProgram({"config.txt"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(LogMessages(first.err).empty()) << first.err;
    EXPECT_FALSE(fs::exists(folder / "out/.tarmacker.lock"));
    EXPECT_FALSE(fs::exists(folder / "tbf/.tarmacker.lock"));
    const std::map<std::string, std::string> written = Written(folder.path);
    for (const auto& [path, bytes] : written) EXPECT_NE(fs::path(path).filename().string()[0], '.') << path;

    WriteFile(folder / "out/.tarmacker.lock", "");
    WriteFile(folder / "tbf/.tarmacker.lock", "a note of the user's");
    const int held = open((folder / "out/.tarmacker.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const std::map<std::string, std::string> before = Everything(folder.path);
    const program_run second = RunProgram({"config.txt"});
    close(held);
    EXPECT_EQ(second.status, 243) << second.err;
    const std::string lock_file = fs::canonical(folder.path / "out").string() + "/.tarmacker.lock";
    EXPECT_NE(second.err.find("ERROR:  (this run does not start: a folder it writes is in use by a run of an "
                              "earlier version (process " +
                              std::to_string(getpid()) + " on host '"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("which holds its lock file '" + lock_file + "'"), std::string::npos)
        << second.err;
    EXPECT_TRUE(Everything(folder.path) == before) << "nothing is written";

    const program_run third = RunProgram({"config.txt"});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_FALSE(fs::exists(folder / "out/.tarmacker.lock")) << "idle again, it goes";
    EXPECT_EQ(ReadFile(folder / "tbf/.tarmacker.lock"), "a note of the user's");
}

}  // namespace

}  // namespace tarmacker_locks_test
