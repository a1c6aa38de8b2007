// Folder locks: one holder at a time, nothing left in the folder, the holder named to whoever is turned away,
// the lock gone with its process however it ends, a folder this process cannot write refused with the
// system's reason, the system's lock list read field by field, and the lock files of earlier versions
// removed only when nothing holds them.
#include "storage/tmsysfile_folder_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/tmsysfile.h"
#include "tests/foundation/scratch_folder_test.h"

namespace tmsysfile_folder_lock_test {

namespace {

namespace fs = std::filesystem;

tmfilename P(const std::string& text) {
    return tmfilename::InitFromString8(text);
}

std::string HostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// Every test works in a fresh temporary folder.
class FolderLock : public scratch_folder_test {};

// The first lock of a folder holds it and makes nothing in it; a second one (here another open of the same
// folder in this process, as another process would be) is turned away with the holder's name as the system
// lists it. Released, the second lock then holds the folder.
TEST_F(FolderLock, OneHolderAtATimeNamedToTheOthers) {
    const std::string self = std::to_string(getpid());
    tmsysfile_folder_lock first;
    ASSERT_EQ(first.Acquire(P(root_.string())), tmsysfile_folder_lock::kHeld);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_TRUE(Entries(root_).empty()) << "the lock leaves nothing in the folder";

    tmsysfile_folder_lock second;
    EXPECT_EQ(second.Acquire(P(root_.string() + "/")), tmsysfile_folder_lock::kBusy);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(std::string(second.Holder().View()), "process " + self + " on host '" + HostName() + "'");
    EXPECT_EQ(tmsysfile::LastError(), EWOULDBLOCK);

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    ASSERT_EQ(second.Acquire(P(root_.string())), tmsysfile_folder_lock::kHeld);
    EXPECT_TRUE(second.Holder().IsEmpty());

    // Moved, the lock stays held by its new owner; the moved-from object lets go of nothing.
    tmsysfile_folder_lock moved = std::move(second);
    EXPECT_FALSE(second.IsHeld());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(moved.IsHeld());
    EXPECT_EQ(first.Acquire(P(root_.string())), tmsysfile_folder_lock::kBusy);
    EXPECT_TRUE(Entries(root_).empty());
}

// A process that holds a folder and is killed (kill -9: nothing of it runs again) leaves the folder free:
// the system let go of the lock, not the process.
TEST_F(FolderLock, LockOfAKilledProcessIsFree) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tmsysfile_folder_lock lock;
        const char held = lock.Acquire(P(root_.string())) == tmsysfile_folder_lock::kHeld ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 'y');

    tmsysfile_folder_lock lock;
    EXPECT_EQ(lock.Acquire(P(root_.string())), tmsysfile_folder_lock::kBusy);
    EXPECT_EQ(std::string(lock.Holder().View()),
              "process " + std::to_string(child) + " on host '" + HostName() + "'");
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(lock.Acquire(P(root_.string())), tmsysfile_folder_lock::kHeld);
    EXPECT_TRUE(Entries(root_).empty());
}

// No lock where there is no folder, and none of a folder this process cannot open or write: the outcome
// carries the system's reason. The permission cases run in a child process as user nobody (the tests may
// run as root, whom permissions do not stop), which reports the outcome and the reason.
TEST_F(FolderLock, NoLockOfAFolderThatCannotBeOpenedOrWritten) {
    struct Case {
        const char* what;
        std::string folder;
        mode_t mode;  // 0: no permission case
        int error;
    };
    fs::create_directories(root_ / "read_only");
    fs::create_directories(root_ / "closed");
    std::ofstream(root_ / "file") << "not a folder";
    const Case kCases[] = {
        {"missing folder", (root_ / "missing").string(), 0, ENOENT},
        {"no folder named", "", 0, ENOENT},
        {"a file", (root_ / "file").string(), 0, ENOTDIR},
        {"a folder others may only read", (root_ / "read_only").string(), 0755, EACCES},
        {"a folder others may not open", (root_ / "closed").string(), 0700, EACCES},
    };
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.mode == 0) {
            tmsysfile_folder_lock lock;
            EXPECT_EQ(lock.Acquire(P(c.folder)), tmsysfile_folder_lock::kFailed);
            EXPECT_FALSE(lock.IsHeld());
            EXPECT_EQ(tmsysfile::LastError(), c.error);
            continue;
        }
        ASSERT_EQ(chmod(c.folder.c_str(), c.mode), 0);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t kNobody = 65534;
            if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
            tmsysfile_folder_lock lock;
            const int outcome[2] = {lock.Acquire(P(c.folder)), tmsysfile::LastError()};
            if (write(report[1], outcome, sizeof outcome) != sizeof outcome) _exit(1);
            _exit(0);
        }
        close(report[1]);
        int outcome[2] = {-1, -1};
        EXPECT_EQ(read(report[0], outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(outcome[0], tmsysfile_folder_lock::kFailed);
        EXPECT_EQ(outcome[1], c.error);
        EXPECT_TRUE(Entries(c.folder).empty());
    }
}

// The system's lock list is read line by line, field by field: only a flock held for writing on the
// folder's device and inode names a holder; a waiting lock ("->"), another kind of lock, another device
// or inode, and a line whose numbers are not numbers name none.
TEST(FolderLockList, HolderIsTheFlockOnTheFoldersDeviceAndInode) {
    const tmsysfile_identity folder{makedev(0xfe, 0x01), 9987738};
    struct Case {
        const char* what;
        std::string list;
        uint64_t holder;
    };
    const Case kCases[] = {
        {"the folder's lock", "1: FLOCK  ADVISORY  WRITE 4711 fe:01:9987738 0 EOF\n", 4711},
        {"among others",
         "1: POSIX  ADVISORY  WRITE 12 fe:01:9987738 0 EOF\n2: FLOCK  ADVISORY  WRITE 13 fe:01:55 0 EOF\n"
         "3: FLOCK  ADVISORY  WRITE 4711 fe:01:9987738 0 EOF\n",
         4711},
        {"no line end", "1: FLOCK  ADVISORY  WRITE 4711 fe:01:9987738 0 EOF", 4711},
        {"a waiting lock", "1: -> FLOCK  ADVISORY  WRITE 99 fe:01:9987738 0 EOF\n", 0},
        {"a lock to read", "1: FLOCK  ADVISORY  READ 4711 fe:01:9987738 0 EOF\n", 0},
        {"a record lock", "1: POSIX  ADVISORY  WRITE 4711 fe:01:9987738 0 EOF\n", 0},
        {"another device", "1: FLOCK  ADVISORY  WRITE 4711 fe:02:9987738 0 EOF\n", 0},
        {"another inode", "1: FLOCK  ADVISORY  WRITE 4711 fe:01:9987739 0 EOF\n", 0},
        {"no process", "1: FLOCK  ADVISORY  WRITE 0 fe:01:9987738 0 EOF\n", 0},
        {"a process that is no number", "1: FLOCK  ADVISORY  WRITE 47x1 fe:01:9987738 0 EOF\n", 0},
        {"a device in decimal letters", "1: FLOCK  ADVISORY  WRITE 4711 zz:01:9987738 0 EOF\n", 0},
        {"an inode in hex", "1: FLOCK  ADVISORY  WRITE 4711 fe:01:98ab 0 EOF\n", 0},
        {"too few fields", "1: FLOCK  ADVISORY  WRITE 4711\n", 0},
        {"an overflowing number", "1: FLOCK  ADVISORY  WRITE 99999999999999999999999 fe:01:9987738 0 EOF\n",
         0},
        {"nothing", "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tmsysfile_folder_lock::HolderInLockList(c.list, folder), c.holder);
    }
}

// A ".tarmacker.lock" that an earlier version left goes when it is empty or names a holder and nothing
// holds it; a file another open holds stays and is told as held, with its holder; one with other content, a
// link, a folder and another user's file of that name (in a shared folder) stay; no file is told as none.
TEST_F(FolderLock, LockFileOfAnEarlierVersionGoesOnlyWhenIdle) {
    using lock = tmsysfile_folder_lock;
    struct Case {
        const char* what;
        std::string content;
        bool held;
        const char* kind;  // "file", "link", "folder", "none", "other's" (a file of another user)
        lock::earlier_lock found;
    };
    const Case kCases[] = {
        {"empty", "", false, "file", lock::kRemoved},
        {"naming a holder", "4711 build1\n", false, "file", lock::kRemoved},
        {"held by a run", "", true, "file", lock::kHeldByARun},
        {"other content", "the user's notes\n", false, "file", lock::kNotALockFile},
        {"a link", "", false, "link", lock::kNotALockFile},
        {"a folder", "", false, "folder", lock::kNotALockFile},
        {"none", "", false, "none", lock::kNoLockFile},
        {"another user's", "", false, "other's", lock::kNotALockFile},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.kind) == "other's" && geteuid() != 0) continue;  // only root gives files away
        const fs::path folder = root_ / "f";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path lock_file = folder / ".old.lock";
        if (std::string(c.kind) == "folder") {
            fs::create_directory(lock_file);
        } else if (std::string(c.kind) == "link") {
            std::ofstream(root_ / "target") << c.content;
            fs::create_symlink(root_ / "target", lock_file);
        } else if (std::string(c.kind) == "file" || std::string(c.kind) == "other's") {
            std::ofstream(lock_file) << c.content;
        }
        if (std::string(c.kind) == "other's") {
            ASSERT_EQ(chown(lock_file.c_str(), 4242, 4242), 0);
        }
        const int holder = c.held ? open(lock_file.c_str(), O_RDONLY) : -1;
        if (c.held) {
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        tmstring8 holder_text;
        EXPECT_EQ(lock::RemoveIdleLockFile(P(folder.string()), u".old.lock", &holder_text), c.found);
        EXPECT_EQ(fs::exists(fs::symlink_status(lock_file)),
                  c.found == lock::kHeldByARun || c.found == lock::kNotALockFile);
        if (c.held) {
            EXPECT_EQ(std::string(holder_text.View()).rfind("process " + std::to_string(getpid()), 0), 0u)
                << holder_text.View();
        }
        if (holder >= 0) close(holder);
    }
}

}  // namespace

}  // namespace tmsysfile_folder_lock_test
