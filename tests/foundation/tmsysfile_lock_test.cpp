// Folder locks: one holder at a time, the holder named to whoever is turned away, the lock gone with its
// process however it ends, and the lock file read as untrusted bytes.
#include "foundation/tmsysfile_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/tmsysfile.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kName[] = u".test.lock";

tmfilename P(const std::string& text) {
    return tmfilename::InitFromString8(text);
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string HostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

class FolderLock : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tmsysfile_lock_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root_ = folder;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

// The first lock of a folder holds it and names this process in the lock file; a second one (here another
// open of the same file in this process, as another process would be) is turned away with the holder's
// name. Released, the file is emptied and stays; the second lock then holds the folder.
TEST_F(FolderLock, OneHolderAtATimeNamedToTheOthers) {
    const std::string self = std::to_string(getpid());
    const std::string host = HostName();
    tmsysfile_folder_lock first;
    ASSERT_EQ(first.Acquire(P(root_.string()), kName), tmsysfile_folder_lock::kHeld);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(Read(root_ / ".test.lock"), self + " " + host + "\n");

    tmsysfile_folder_lock second;
    EXPECT_EQ(second.Acquire(P(root_.string() + "/"), kName), tmsysfile_folder_lock::kBusy);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(std::string(second.Holder().View()), "process " + self + " on host '" + host + "'");
    EXPECT_EQ(tmsysfile::LastError(), EWOULDBLOCK);

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(fs::exists(root_ / ".test.lock"));
    EXPECT_EQ(Read(root_ / ".test.lock"), "");
    ASSERT_EQ(second.Acquire(P(root_.string()), kName), tmsysfile_folder_lock::kHeld);
    EXPECT_TRUE(second.Holder().IsEmpty());

    // Moved, the lock stays held by its new owner; the moved-from object lets go of nothing.
    tmsysfile_folder_lock moved = std::move(second);
    EXPECT_FALSE(second.IsHeld());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(moved.IsHeld());
    EXPECT_EQ(first.Acquire(P(root_.string()), kName), tmsysfile_folder_lock::kBusy);
}

// A process that holds a folder and is killed (kill -9: nothing of it runs again) leaves the folder free,
// its name still in the lock file: the system let go of the lock, not the process.
TEST_F(FolderLock, LockOfAKilledProcessIsFree) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tmsysfile_folder_lock lock;
        const char held = lock.Acquire(P(root_.string()), kName) == tmsysfile_folder_lock::kHeld ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 'y');

    tmsysfile_folder_lock lock;
    EXPECT_EQ(lock.Acquire(P(root_.string()), kName), tmsysfile_folder_lock::kBusy);
    EXPECT_EQ(std::string(lock.Holder().View()),
              "process " + std::to_string(child) + " on host '" + HostName() + "'");
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(Read(root_ / ".test.lock"), std::to_string(child) + " " + HostName() + "\n");
    EXPECT_EQ(lock.Acquire(P(root_.string()), kName), tmsysfile_folder_lock::kHeld);
    EXPECT_EQ(Read(root_ / ".test.lock"), std::to_string(getpid()) + " " + HostName() + "\n");
}

// No lock where there is no folder or where the lock file's name is taken by what no lock file is: a
// folder, or a link (followed, it would lock and write another file).
TEST_F(FolderLock, NoLockWithoutAFolderOrWhereTheNameIsNoFile) {
    struct Case {
        const char* what;
        std::string folder;
        int error;
    };
    fs::create_directories(root_ / "named_folder/.test.lock");
    fs::create_directories(root_ / "named_link");
    std::ofstream(root_ / "elsewhere") << "a file of the user's";
    fs::create_symlink(root_ / "elsewhere", root_ / "named_link/.test.lock");
    const Case kCases[] = {
        {"missing folder", (root_ / "missing").string(), ENOENT},
        {"no folder named", "", ENOENT},
        {"lock name taken by a folder", (root_ / "named_folder").string(), EISDIR},
        {"lock name taken by a link", (root_ / "named_link").string(), ELOOP},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmsysfile_folder_lock lock;
        EXPECT_EQ(lock.Acquire(P(c.folder), kName), tmsysfile_folder_lock::kFailed);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(tmsysfile::LastError(), c.error);
    }
    EXPECT_EQ(Read(root_ / "elsewhere"), "a file of the user's");
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// A lock file is read as bytes anyone may have written: only "<digits> <host>" with an optional line end
// names a holder, and the host only of visible ASCII without quotes.
TEST_F(FolderLock, HolderIsNamedOnlyFromWhatALockWrites) {
    struct Case {
        std::string content;
        std::string holder;  // empty: none
    };
    const Case kCases[] = {
        {"4711 build1\n", "process 4711 on host 'build1'"},
        {"4711 build1", "process 4711 on host 'build1'"},
        {"4711 \n", "process 4711"},
        {"", ""},
        {"\n", ""},
        {"4711\n", ""},
        {" build1\n", ""},
        {"47x1 build1\n", ""},
        {"4711 build 1\n", ""},
        {"4711 build1\n\n", ""},
        {"4711 it's\n", ""},
        {"4711 b\x01uild\n", ""},
        {"4711 b\xc3\xa4r\n", ""},
        {"12345678901234567890 build1\n", ""},
        {"4711 " + std::string(256, 'h') + "\n", ""},
        {"4711 " + std::string(255, 'h') + "\n", "process 4711 on host '" + std::string(255, 'h') + "'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(std::string(tmsysfile_folder_lock::HolderOf(c.content).View()), c.holder);
    }
}

}  // namespace
