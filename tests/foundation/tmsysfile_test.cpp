#include "foundation/tmsysfile.h"

#include "log_capture.h"
#include "scratch_folder_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tmsysfile_test {

namespace {

namespace fs = std::filesystem;

using namespace file_layer_test;

std::vector<std::string> Texts(const tmlist<tmfilename>& names) {
    std::vector<std::string> out;
    for (const tmfilename& n : names) out.push_back(Text(n));
    return out;
}

// Every test works in a fresh temporary folder, which is also the current folder while it runs.
class FileLayer : public scratch_folder_test {};

// --- Whole files ---

TEST_F(FileLayer, ReadFileResultsFollowTheTable) {
    Put("ten.bin", "0123456789");
    Put("empty.bin");
    fs::create_directory("folder");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    struct Case {
        std::string path;
        uint64_t offset;
        uint64_t count;
        int64_t result;
        std::string_view content;
    };
    const Case cases[] = {
        {"", 0, 0, -1, ""},
        {"missing.bin", 0, 0, -2, ""},
        {"folder", 0, 0, -2, ""},
        {"pipe", 0, 0, -2, ""},  // never waits for a writer
        {"empty.bin", 0, 0, -3, ""},
        {"ten.bin", 10, 0, -3, ""},
        {"ten.bin", 11, 5, -3, ""},
        {"ten.bin", 4, 0, 6, "456789"},
        {"ten.bin", 4, 100, 6, "456789"},
        {"ten.bin", 0, 3, 3, "012"},
        {"ten.bin", 9, 1, 1, "9"},
        {"ten.bin", 0, 0, 10, "0123456789"},
        {"./ten.bin", 2, 2, 2, "23"},
        {"folder\\..\\ten.bin", 8, 0, 2, "89"},
    };
    for (const Case& c : cases) {
        tmbytes bytes = Bytes("previous");
        EXPECT_EQ(tmsysfile::ReadFile(P(c.path), bytes, c.offset, c.count), c.result)
            << c.path << " @" << c.offset;
        if (c.result > 0) {
            EXPECT_EQ(AsText(bytes), c.content) << c.path;
        }
    }
    tmbytes bytes;
    EXPECT_EQ(tmsysfile::ReadFile(Abs("ten.bin"), bytes, 1, 2), 2);
}

TEST_F(FileLayer, ReadFileOfAFileThatHoldsLessThanItsSizeFailsWithAnEmptyDestination) {
    // Kernel attribute files report 4096 bytes and hold a few.
    const char* const candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                                      "/sys/kernel/profiling"};
    for (const char* candidate : candidates) {
        struct stat st;
        if (stat(candidate, &st) != 0 || st.st_size != 4096 || access(candidate, R_OK) != 0) continue;
        tmbytes bytes = Bytes("previous");
        EXPECT_EQ(tmsysfile::ReadFile(P(candidate), bytes, 0, 0), -5);
        EXPECT_EQ(bytes.Size(), 0u);
        return;
    }
    GTEST_SKIP() << "no file with a size larger than its content on this machine";
}

TEST_F(FileLayer, WriteFileReplacesTheWholeFile) {
    EXPECT_TRUE(tmsysfile::WriteFile(P("empty.bin"), tmbytes()));
    EXPECT_TRUE(fs::exists("empty.bin"));
    EXPECT_EQ(fs::file_size("empty.bin"), 0u);

    Put("data.bin", "old content that is long");
    chmod("data.bin", 0640);
    EXPECT_TRUE(tmsysfile::WriteFile(P("data.bin"), Bytes("new")));
    EXPECT_EQ(Get("data.bin"), "new");
    struct stat st;
    ASSERT_EQ(stat("data.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions stay

    EXPECT_TRUE(tmsysfile::WriteFile(Abs("sub\\..\\abs.bin"), Bytes("x")) == false);  // "sub" does not exist
    fs::create_directory("sub");
    EXPECT_TRUE(tmsysfile::WriteFile(P("sub\\back.bin"), Bytes("x")));
    EXPECT_EQ(Get("sub/back.bin"), "x");
    EXPECT_TRUE(Leftovers().empty());
}

// A write of the bytes a file holds already leaves the file as it is (inode and time), also in a folder
// that can no longer be written; any other content, of the same length too, replaces it.
TEST_F(FileLayer, WriteOfTheSameBytesLeavesTheFileAsItIs) {
    const std::string big(200000, 'b');
    struct Case {
        const char* what;
        std::string old_content;
        std::string new_content;
        bool kept;
    };
    const Case cases[] = {
        {"same bytes", "unchanged content", "unchanged content", true},
        {"same bytes, larger than a block", big, big, true},
        {"empty both", "", "", true},
        {"same length, other bytes", "unchanged content", "unchanged CONTENT", false},
        {"other bytes at the end of a large file", big, big.substr(0, big.size() - 1) + "c", false},
        {"longer", "abc", "abcd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("f.bin", c.old_content);
        const timespec old_time{1'000'000'000, 0};
        const timespec times[2] = {old_time, old_time};
        ASSERT_EQ(utimensat(AT_FDCWD, "f.bin", times, 0), 0);
        struct stat before {};
        ASSERT_EQ(stat("f.bin", &before), 0);
        EXPECT_TRUE(tmsysfile::WriteFile(P("f.bin"), Bytes(c.new_content)));
        struct stat after {};
        ASSERT_EQ(stat("f.bin", &after), 0);
        EXPECT_EQ(Get("f.bin"), c.new_content);
        EXPECT_EQ(after.st_ino == before.st_ino && after.st_mtim.tv_sec == old_time.tv_sec, c.kept);
    }
    Put("ro/f.bin", "same");
    chmod("ro", 0555);
    const bool kept = tmsysfile::WriteFile(P("ro/f.bin"), Bytes("same"));
    chmod("ro", 0755);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FileLayer, FailedWritesLeaveTheOldFileAndNoTemporaryFile) {
    Put("keep.bin", "old");
    fs::create_directory("a_folder");
    EXPECT_FALSE(tmsysfile::WriteFile(P(""), Bytes("x")));
    EXPECT_FALSE(tmsysfile::WriteFile(P("missing/x.bin"), Bytes("x")));
    EXPECT_FALSE(tmsysfile::WriteFile(P("a_folder"), Bytes("x")));
    EXPECT_TRUE(fs::is_directory("a_folder"));

    // A file-size limit makes the write fail half-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = tmsysfile::WriteFile(P("keep.bin"), tmbytes::InitFill(1000, 'n'));
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(Get("keep.bin"), "old");
    EXPECT_TRUE(Leftovers().empty());
}

// The seam tests use to make a chosen write fail: the target keeps its old content, no temporary file stays,
// and other writes go on.
TEST_F(FileLayer, InjectedWriteFaultFailsOnlyTheChosenTargets) {
    Put("keep.bin", "old");
    Put("source.bin", "src");
    std::vector<std::string> asked;
    tmsysfile::SetWriteFault([&asked](const tmfilename& target) {
        asked.push_back(Text(target));
        return Text(target).find("keep") != std::string::npos;
    });
    EXPECT_FALSE(tmsysfile::WriteFile(P("keep.bin"), Bytes("new")));
    EXPECT_FALSE(tmsysfile::CopyFile(P("source.bin"), P("keep.bin")));
    EXPECT_TRUE(tmsysfile::WriteFile(P("other.bin"), Bytes("fine")));
    EXPECT_TRUE(tmsysfile::CopyFile(P("source.bin"), P("copy.bin")));
    tmsysfile::SetWriteFault(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"keep.bin", "keep.bin", "other.bin", "copy.bin"}));
    EXPECT_EQ(Get("keep.bin"), "old");
    EXPECT_EQ(Get("other.bin"), "fine");
    EXPECT_EQ(Get("copy.bin"), "src");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(tmsysfile::WriteFile(P("keep.bin"), Bytes("new"))) << "no seam, no fault";
}

// Every failing call leaves the system's reason for the caller's line, whichever step failed: the open, the
// write (a full disk, through the seam), the rename, a folder in the way; the folder creation logs it.
TEST_F(FileLayer, FailedCallsLeaveTheSystemsReason) {
    Put("file", "x");
    fs::create_directories("folder");
    Put("source.bin", "src");
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the call failed
        int error;
    };
    tmbytes bytes;
    const Case kCases[] = {
        {"read of a missing file", [&] { return tmsysfile::ReadFile(P("missing"), bytes, 0, 0) == -2; },
         ENOENT},
        {"read of a folder", [&] { return tmsysfile::ReadFile(P("folder"), bytes, 0, 0) == -2; }, EISDIR},
        {"size below a file", [&] { return tmsysfile::GetFileSize(P("file/x")) == -2; }, ENOTDIR},
        {"write into a missing folder", [&] { return !tmsysfile::WriteFile(P("none/x"), Bytes("y")); },
         ENOENT},
        {"write over a folder", [&] { return !tmsysfile::WriteFile(P("folder"), Bytes("y")); }, EISDIR},
        {"copy of a missing file", [&] { return !tmsysfile::CopyFile(P("missing"), P("copy")); }, ENOENT},
        {"folder over a file", [&] { return !tmsysfile::CreateFolder(P("file")); }, EEXIST},
        {"folder below a file", [&] { return !tmsysfile::CreateFolder(P("file/x")); }, ENOTDIR},
        {"write to a full disk",
         [&] {
             tmsysfile::SetWriteFault([](const tmfilename&) { return true; }, ENOSPC);
             const bool failed = !tmsysfile::WriteFile(P("full.bin"), Bytes("y"));
             tmsysfile::SetWriteFault(nullptr);
             return failed;
         },
         ENOSPC},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.call());
        EXPECT_EQ(tmsysfile::LastError(), c.error);
        EXPECT_EQ(tmsysfile::LastErrorText().View(), std::string_view(std::strerror(c.error)));
    }
    EXPECT_EQ(tmsysfile::ErrorText(ENOSPC).View(), "No space left on device");
    EXPECT_TRUE(Leftovers().empty());

    log_capture log;
    EXPECT_FALSE(tmsysfile::CreateFolderPath(P("file/sub/deeper")));
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"ERROR:  (cannot create folder 'file/sub/': Not a directory)", ""}));
    EXPECT_EQ(tmsysfile::LastError(), ENOTDIR);  // the logged line leaves the reason for the caller
}

// A failure that no system call made keeps a reason of its own, also after another failure on the same
// thread: never the earlier failure's reason, nor "Success". A call that fails for the system's reason is
// cleared first, so its reason is the system's.
TEST_F(FileLayer, FailuresOfNoSystemCallKeepTheirOwnReason) {
    Put("empty");
    Put("ten", "0123456789");
    tmbytes bytes;
    uint64_t size = 0;
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the call failed
        int error;
        const char* reason;
    };
    const std::u16string lone_high = u"runway 09\xd800";
    const Case kCases[] = {
        {"read of an empty file", [&] { return tmsysfile::ReadFile(P("empty"), bytes, 0, 0) == -3; }, ENODATA,
         "the file is empty"},
        {"read past the end", [&] { return tmsysfile::ReadFile(P("ten"), bytes, 10, 0) == -3; }, ENODATA,
         "nothing lies at the offset"},
        {"read of a file over its limit",
         [&] { return tmsysfile::ReadFileWithin(P("ten"), bytes, 9, &size) == tmsysfile::kOverLimit; }, EFBIG,
         "the file is larger than its reader takes"},
        {"text holding a lone surrogate", [&] { return !tmsysfile::WriteTextUtf8(P("text.txt"), lone_high); },
         EILSEQ, "the text holds a lone surrogate, which has no UTF-8 form"},
        {"write to an empty path", [&] { return !tmsysfile::WriteFile(P(""), Bytes("y")); }, ENOENT,
         "No such file or directory"},
        {"read of a missing file after the others",
         [&] { return tmsysfile::ReadFileWithin(P("missing"), bytes, 100) == -2; }, ENOENT,
         "No such file or directory"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // An unrelated failure first, of another reason.
        tmsysfile::SetLastError(EACCES);
        ASSERT_TRUE(c.call());
        EXPECT_EQ(tmsysfile::LastError(), c.error);
        EXPECT_EQ(tmsysfile::LastErrorText().View(), c.reason);
    }
    EXPECT_EQ(size, 10u) << "the size of the file refused";
    EXPECT_FALSE(fs::exists(root_ / "text.txt"));
    tmsysfile::ClearLastError();
    EXPECT_EQ(tmsysfile::LastError(), 0);
    EXPECT_EQ(tmsysfile::LastErrorText().View(), "the reason is unknown");
}

// A file over a reader's limit is refused by its size: nothing of it is read or allocated, however large.
TEST_F(FileLayer, WholeFileOverItsLimitIsRefusedBeforeItIsRead) {
    Put("huge");
    fs::resize_file(root_ / "huge", uint64_t{5} << 30);  // sparse: no disk space taken
    tmbytes bytes;
    uint64_t size = 0;
    EXPECT_EQ(tmsysfile::ReadFileWithin(P("huge"), bytes, uint64_t{1} << 20, &size), tmsysfile::kOverLimit);
    EXPECT_EQ(size, uint64_t{5} << 30);
    EXPECT_EQ(bytes.Capacity(), 0u);
    Put("small", "abc");
    EXPECT_EQ(tmsysfile::ReadFileWithin(P("small"), bytes, 3, &size), 3);
    EXPECT_EQ(AsText(bytes), "abc");
}

TEST(FileSizes, AreToldInBinaryUnitsAndNeverAsALimitTheyPass) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case kCases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {1536, "1.5 KiB"},
        {1025, "1.0 KiB"},
        {uint64_t{256} << 20, "256 MiB"},
        {(uint64_t{256} << 20) + 1, "256.0 MiB"},
        {3000000000, "2.7 GiB"},
        {uint64_t{3} << 30, "3 GiB"},
        {(uint64_t{1} << 40) - 1, "1023.9 GiB"},
        {~uint64_t{0}, "15.9 EiB"},
    };
    for (const Case& c : kCases) EXPECT_EQ(tmsysfile::SizeText(c.bytes).View(), c.text) << c.bytes;
}

// Why a path names no folder, in the words of the line that names it; a folder on the way that cannot be
// searched gives the system's reason, not "does not exist".
TEST_F(FileLayer, FolderCheckGivesTheSystemsReason) {
    Put("file", "x");
    fs::create_directories(root_ / "locked/in");
    fs::create_directories(root_ / "folder");
    struct Case {
        const char* path;
        const char* reason;  // empty: a folder
    };
    const Case kCases[] = {
        {"folder/", ""},
        {"folder", ""},
        {"missing/", "does not exist"},
        {"file", "is not a folder"},
        {"file/x/", "cannot be searched: Not a directory"},
    };
    for (const Case& c : kCases) EXPECT_EQ(tmsysfile::WhyNotAFolder(P(c.path)).View(), c.reason) << c.path;

    // A folder on the way that cannot be searched, seen by a user without the right to (as root every
    // folder can be searched: the check runs in a child as user nobody).
    ASSERT_EQ(::chmod((root_ / "locked").c_str(), 0), 0);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
        const tmstring8 reason = tmsysfile::WhyNotAFolder(P((root_ / "locked/in/").string()));
        const ssize_t written = ::write(channel[1], reason.Data(), reason.Length());
        _exit(written == static_cast<ssize_t>(reason.Length()) ? 0 : 3);
    }
    ::close(channel[1]);
    char reason[256] = {};
    const ssize_t n = ::read(channel[0], reason, sizeof reason - 1);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ::chmod((root_ / "locked").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop its rights";
    EXPECT_EQ(std::string(reason, static_cast<size_t>(std::max<ssize_t>(n, 0))),
              "cannot be searched: Permission denied");
}

// Every temporary file of the whole-file writes goes, whichever process its name gives (the caller holds
// the folder: no process writes there meanwhile); look-alikes, folders and the folders below stay.
TEST_F(FileLayer, EveryTemporaryFileOfAHeldFolderIsRemoved) {
    const std::string own = std::to_string(getpid());
    const std::string running = std::to_string(getppid());
    for (const std::string& name :
         {std::string(".tm-999999999-0.tmp"), std::string(".tm-12-17.tmp"), ".tm-" + own + "-3.tmp",
          ".tm-" + running + "-1.tmp", std::string(".tm-12-x.tmp"), std::string(".tm--1.tmp"),
          std::string(".tm-12-.tmp"), std::string("tm-12-0.tmp"), std::string(".tm-12-0.tmp.keep"),
          std::string("airport/.tm-12-0.tmp")}) {
        Put("airport/" + name, "partial");
    }
    fs::create_directories("airport/.tm-12-9.tmp");
    EXPECT_EQ(tmsysfile::RemoveStaleTemporaries(P("airport/")), 4u);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator("airport"))
        left.push_back(fs::relative(e.path(), "airport").string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{".tm-12-x.tmp",         ".tm--1.tmp",        ".tm-12-.tmp",
                                      "tm-12-0.tmp",          ".tm-12-0.tmp.keep", "airport",
                                      "airport/.tm-12-0.tmp", ".tm-12-9.tmp"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(tmsysfile::RemoveStaleTemporaries(P("missing/")), 0u);
}

// A temporary file another user owns is that user's run's (live, or kept by its journal): the sweep of a
// held folder leaves it, and removes this user's.
TEST_F(FileLayer, AnotherUsersTemporaryFileStaysInAHeldFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    Put("airport/.tm-12-1.tmp", "another user's earlier content");
    Put("airport/.tm-12-2.tmp", "this user's partial file");
    ASSERT_EQ(chown("airport/.tm-12-1.tmp", 4242, 4242), 0);
    EXPECT_EQ(tmsysfile::RemoveStaleTemporaries(P("airport/")), 1u);
    EXPECT_TRUE(fs::exists("airport/.tm-12-1.tmp"));
    EXPECT_FALSE(fs::exists("airport/.tm-12-2.tmp"));
}

// A '\\' inside a listed name would separate folders when the name is used: such entries are not listed, so a
// name from a listing never leads out of its folder.
TEST_F(FileLayer, ListedNamesNeverHoldABackslash) {
    fs::create_directories("input/x");
    Put("evil.tap", "outside");
    Put("input/x\\..\\..\\evil.tap", "trap");
    Put("input/good.tap", "g");
    std::vector<std::string> listed;
    for (const tmfilename& path : tmsysfile::ListFilesRecursive(P("input/"), u"*.tap", 5))
        listed.push_back(Text(path));
    EXPECT_EQ(listed, std::vector<std::string>{"input/good.tap"});
    EXPECT_TRUE(tmsysfile::IsFolder(P("input/x")));
    EXPECT_FALSE(tmsysfile::IsFolder(P("input/good.tap")));
    EXPECT_FALSE(tmsysfile::IsFolder(P("missing")));
}

// A text file is UTF-8 text: a lone surrogate has no place in it. One that stands for no byte has no
// UTF-8 form at all (as its own code point it would be the bytes of three escapes, ill-formed), and an
// escape stands for a byte that is not UTF-8, which would make a reader take the whole file one byte per
// character; such a text is refused and the file keeps what it held.
TEST_F(FileLayer, TextIsWrittenAsUtf8) {
    struct Case {
        std::u16string_view text;
        bool ok;
        std::string_view bytes;
    };
    const Case cases[] = {
        {u"abc", true, "abc"},
        {u"\u00e9", true, "\xc3\xa9"},
        {u"\u20ac", true, "\xe2\x82\xac"},
        {u"\xd83d\xde00", true, "\xf0\x9f\x98\x80"},
        {u"\xd83d\xdc80", true, "\xf0\x9f\x92\x80"},  // a pair whose low unit could pass for an escape
        {u"", true, ""},
        {u"\u20ac\u20acabcdefghijklmnopqrstuvwxyz\u00e9", true,
         "\xe2\x82\xac\xe2\x82\xac"
         "abcdefghijklmnopqrstuvwxyz\xc3\xa9"},  // runs after wider characters
        {u"a\xdc00z", false, ""},
        {u"\xd800z", false, ""},
        {u"ab\xd800", false, ""},
        {u"\xde00\xd83d", false, ""},  // a pair the wrong way round
        {u"a\xdcffz", false, ""},      // an escape
        {u"\xdcc3\xdca9", false, ""},  // escapes whose bytes would read as U+00E9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(tmfilename::FromView(c.text)));
        Put("text.txt", "old");
        EXPECT_EQ(tmsysfile::WriteTextUtf8(P("text.txt"), c.text), c.ok);
        EXPECT_EQ(Get("text.txt"), c.ok ? std::string(c.bytes) : "old");
        if (!c.ok) {
            EXPECT_EQ(tmsysfile::LastError(), EILSEQ);
        }
    }
    tmbytes out = Bytes("keep");
    EXPECT_EQ(Utf16ToUtf8(u"\xd800", out), 1);
    EXPECT_EQ(AsText(out), "keep");
    EXPECT_EQ(Utf16ToUtf8(u"\u00e9 and more", out), 0);
    EXPECT_EQ(AsText(out), "keep\xc3\xa9 and more");
}

TEST_F(FileLayer, FileSizesAndTimes) {
    Put("ten.bin", "0123456789");
    fs::create_directory("folder");
    EXPECT_EQ(tmsysfile::GetFileSize(P("ten.bin")), 10);
    EXPECT_EQ(tmsysfile::GetFileSize(P("")), -1);
    EXPECT_EQ(tmsysfile::GetFileSize(P("missing")), -2);
    EXPECT_EQ(tmsysfile::GetFileSize(P("folder")), -2);

    struct Case {
        int64_t seconds;  // since 1970
        long nanoseconds;
        uint64_t ticks;  // 100 ns since 1601
    };
    const Case cases[] = {
        {0, 0, 116444736000000000u},
        {1577836800, 123456789, 132223104001234567u},  // 2020-01-01 00:00:00.123456789
        {-2147483648, 0, 94969899520000000u},          // 1901-12-13 20:45:52, before the Unix epoch
    };
    for (const Case& c : cases) {
        const timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, "ten.bin", times, 0), 0);
        EXPECT_EQ(tmsysfile::GetFileTime(P("ten.bin")), c.ticks) << c.seconds;
    }
    EXPECT_EQ(tmsysfile::GetFileTime(P("missing")), 0u);
    EXPECT_EQ(tmsysfile::GetFileTime(P("folder")), 0u);
}

TEST_F(FileLayer, CopyKeepsContentAndModificationTime) {
    Put("source.bin", std::string(300000, 's'));
    chmod("source.bin", 0600);
    const timespec times[2] = {{1000000000, 5}, {1234567890, 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, "source.bin", times, 0), 0);
    Put("target.bin", "old");
    chmod("target.bin", 0644);

    EXPECT_TRUE(tmsysfile::CopyFile(P("source.bin"), P("target.bin")));
    EXPECT_EQ(Get("target.bin"), std::string(300000, 's'));
    EXPECT_EQ(tmsysfile::GetFileTime(P("target.bin")), tmsysfile::GetFileTime(P("source.bin")));
    struct stat st;
    ASSERT_EQ(stat("target.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_FALSE(tmsysfile::CopyFile(P("missing.bin"), P("target.bin")));
    EXPECT_FALSE(tmsysfile::CopyFile(P("source.bin"), P("no/such/folder.bin")));
    EXPECT_FALSE(tmsysfile::CopyFile(P("source.bin"), P("")));
    EXPECT_EQ(Get("target.bin").size(), 300000u);
    EXPECT_TRUE(Leftovers().empty());
}

// A target that holds the source's bytes already is the copy: it stays (its inode kept, and with nothing
// else to set its times too), given the source's permissions and modification time where they differ; a
// target of other bytes, or a link to a file of the same bytes, is replaced by a new file.
TEST_F(FileLayer, CopyOverAFileOfTheSameBytesKeepsIt) {
    struct Case {
        const char* what;
        std::string bytes;  // the target's
        mode_t mode;
        int64_t modified;   // seconds
        bool link = false;  // the target is a link to a file of these bytes
        bool kept;          // its inode
    };
    const std::string source(70000, 's');  // more than a block of the comparison
    std::string edited = source;
    edited[69999] = 't';
    const Case cases[] = {
        {"the copy as made", source, 0640, 1234567890, false, true},
        {"other permissions", source, 0600, 1234567890, false, true},
        {"another modification time", source, 0640, 1500000000, false, true},
        {"other bytes of the same size", edited, 0640, 1234567890, false, false},
        {"a link to a file of the same bytes", source, 0640, 1234567890, true, false},
    };
    Put("source.bin", source);
    ASSERT_EQ(chmod("source.bin", 0640), 0);
    const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "source.bin", times, 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("target.bin");
        fs::remove("linked.bin");
        const std::string file = c.link ? "linked.bin" : "target.bin";
        Put(file, c.bytes);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        const timespec target_times[2] = {{c.modified, 0}, {c.modified, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), target_times, 0), 0);
        if (c.link) fs::create_symlink("linked.bin", "target.bin");
        struct stat before {};
        ASSERT_EQ(stat("target.bin", &before), 0);
        // A copy kept is no write: the seam is not asked.
        tmsysfile::SetWriteFault([](const tmfilename&) { return true; });
        const bool kept_without_write = tmsysfile::CopyFile(P("source.bin"), P("target.bin"));
        tmsysfile::SetWriteFault(nullptr);
        EXPECT_EQ(kept_without_write, c.kept);
        if (!c.kept) {
            ASSERT_TRUE(tmsysfile::CopyFile(P("source.bin"), P("target.bin")));
        }
        struct stat after {};
        ASSERT_EQ(lstat("target.bin", &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_mtim.tv_sec, 1234567890);
        EXPECT_EQ(Get("target.bin"), source);
        if (c.link) {
            EXPECT_EQ(Get("linked.bin"), source) << "the file the link named is not written through it";
        }
        if (std::string(c.what) == "the copy as made") {
            EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
            EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "a copy as made is not touched";
        }
    }
    EXPECT_TRUE(Leftovers().empty());
}

// On a file system that has no permissions of its own (fusefat answers the call with ENOSYS) whole-file
// writes and copies are made all the same, the file as the file system makes it; a permissions call
// refused for another reason fails the write, the old file untouched and no temporary file left.
TEST_F(FileLayer, WritesWhereTheFileSystemHasNoPermissions) {
    struct Case {
        int refusal;
        bool written;
    };
    const Case cases[] = {{ENOSYS, true}, {EOPNOTSUPP, true}, {EPERM, false}};
    Put("source.bin", "copied");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        Put("written.bin", "old");
        Put("copy.bin", "old");
        tmsysfile::SetModeRefusal(c.refusal);
        const bool written = tmsysfile::WriteFile(P("written.bin"), Bytes("new"));
        const int write_error = tmsysfile::LastError();
        const bool copied = tmsysfile::CopyFile(P("source.bin"), P("copy.bin"));
        const int copy_error = tmsysfile::LastError();
        tmsysfile::SetModeRefusal(0);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(copied, c.written);
        EXPECT_EQ(Get("written.bin"), c.written ? "new" : "old");
        EXPECT_EQ(Get("copy.bin"), c.written ? "copied" : "old");
        if (!c.written) {
            EXPECT_EQ(write_error, c.refusal);
            EXPECT_EQ(copy_error, c.refusal);
        }
        EXPECT_TRUE(Leftovers().empty());
    }
}

// --- Folders and existence ---

TEST_F(FileLayer, ExistenceOfFilesFoldersAndPatterns) {
    Put("data/x.tap", "x");
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {"", false},
        {"data", true},
        {"data/", true},
        {"data//", true},
        {"data\\", true},
        {"data\\x.tap", true},
        {"data/X.TAP", false},  // only patterns ignore case
        {"missing", false},
        {"/", true},
        {"//", true},
        {"data/*.TAP", true},
        {"data/*.none", false},
        {"data/?.tap", true},
        {"dat?", true},
        {"missing/*", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tmsysfile::Exists(P(c.path)), c.exists) << c.path;
    EXPECT_TRUE(tmsysfile::Exists(Abs("data/x.tap")));
}

// Folders are compared as the folders the paths resolve to: relative or absolute, "." and ".." steps,
// doubled or backward separators, a final separator or none, a link to the folder; whether the folder exists
// or not. "<root>" stands for the temporary working folder.
TEST_F(FileLayer, SameFolderByWhereThePathsLead) {
    Put("cdnorigin/ios/airports_db/keep");
    fs::create_directory_symlink("cdnorigin/ios/airports_db", root_ / "db_link");
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"cdnorigin/ios/airports_db/", "cdnorigin/ios/airports_db/", true},
        {"<root>/cdnorigin/ios/airports_db/", "cdnorigin/ios/airports_db/", true},
        {"./cdnorigin//ios\\airports_db", "cdnorigin/ios/airports_db/", true},
        {"cdnorigin/ios/../ios/airports_db", "cdnorigin/ios/airports_db/", true},
        {"db_link/", "cdnorigin/ios/airports_db/", true},
        {"<root>/missing/./db/", "missing/db", true},
        {"cdnorigin/ios/", "cdnorigin/ios/airports_db/", false},
        {"/cdnorigin/ios/airports_db/", "cdnorigin/ios/airports_db/", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const auto resolve = [this](std::string path) {
            if (path.rfind("<root>", 0) == 0) path = root_.string() + path.substr(6);
            return P(path);
        };
        EXPECT_EQ(tmsysfile::IsSameFolder(resolve(c.a), resolve(c.b)), c.same) << c.a << " | " << c.b;
    }
}

TEST_F(FileLayer, CreateFolderMakesOneLevel) {
    EXPECT_TRUE(tmsysfile::CreateFolder(P("one")));
    EXPECT_TRUE(fs::is_directory("one"));
    EXPECT_TRUE(tmsysfile::CreateFolder(P("one/")));  // already there
    EXPECT_FALSE(tmsysfile::CreateFolder(P("two/three")));
    EXPECT_FALSE(tmsysfile::CreateFolder(P("")));
    Put("file");
    EXPECT_FALSE(tmsysfile::CreateFolder(P("file")));
}

TEST_F(FileLayer, CreateFolderPathMakesEveryMissingParent) {
    struct Case {
        std::string path;
        bool result;
        std::string check;  // a folder that must exist afterwards
    };
    Put("file", "x");
    const Case cases[] = {
        {"out\\a\\b", true, "out/a/b"},
        {"out/a/b", true, "out/a/b"},  // existing
        {"out/a/c/", true, "out/a/c"},
        {"p//q///r", true, "p/q/r"},
        {(root_ / "abs/x/y").string(), true, "abs/x/y"},  // absolute paths are ordinary paths
        {(root_ / "abs2" / "").string(), true, "abs2"},
        {"file/x", false, ""},  // a file is in the way
        {"C:/x/y", false, ""},  // the drive is never created, so nothing below it can be
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmsysfile::CreateFolderPath(P(c.path)), c.result) << c.path;
        if (!c.check.empty()) {
            EXPECT_TRUE(fs::is_directory(c.check)) << c.path;
        }
    }
    EXPECT_FALSE(fs::exists("C:"));
}

// The quiet form for a caller that words the failure itself: every level it made, parents first, and the
// level it could not make with the system's reason; nothing logged. A last level that is a file is no
// folder made (the loud form counts any entry there as made, as it always has).
TEST_F(FileLayer, MakeFolderPathNamesWhatItMadeAndTheLevelItCouldNotMake) {
    Put("file", "x");
    struct Case {
        std::string path;
        bool result;
        std::vector<std::string> made;
        std::string failed;
        int error;
    };
    const Case kCases[] = {
        {"out/a/b/", true, {"out/", "out/a/", "out/a/b/"}, "", 0},
        {"out/a/b", true, {}, "", 0},
        {"out\\a\\c", true, {"out/a/c"}, "", 0},
        {"file/x/y", false, {}, "file/x/", ENOTDIR},
        {"file", false, {}, "file", EEXIST},
        {"file/", false, {}, "file/", ENOTDIR},  // as the system says it of "file/"
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        log_capture log;
        tmlist<tmfilename> made;
        tmfilename failed;
        EXPECT_EQ(tmsysfile::MakeFolderPath(P(c.path), made, failed), c.result);
        EXPECT_EQ(Texts(made), c.made);
        EXPECT_EQ(Text(failed), c.failed);
        if (!c.result) {
            EXPECT_EQ(tmsysfile::LastError(), c.error);
        }
        EXPECT_TRUE(log.Messages().empty());
    }
    EXPECT_TRUE(tmsysfile::CreateFolderPath(P("file")));
    // Made folders go again, empty ones only.
    EXPECT_TRUE(tmsysfile::RemoveEmptyFolder(P("out/a/c")));
    EXPECT_FALSE(fs::exists("out/a/c"));
    EXPECT_FALSE(tmsysfile::RemoveEmptyFolder(P("out/a")));
    EXPECT_EQ(tmsysfile::LastError(), ENOTEMPTY);
    EXPECT_FALSE(tmsysfile::RemoveEmptyFolder(P("file")));
    EXPECT_EQ(tmsysfile::LastError(), ENOTDIR);
    EXPECT_EQ(Get("file"), "x");
}

// Two callers making one path at the same moment: each level is made by one of them, and only that one
// names it (a caller that removes what it made must never remove the other's folder).
TEST_F(FileLayer, MakeFolderPathNamesOnlyTheLevelsThisCallMade) {
    for (int round = 0; round < 200; ++round) {
        const std::string path = "race" + std::to_string(round) + "/a/b/";
        tmlist<tmfilename> made[2];
        bool result[2] = {false, false};
        std::latch start(2);
        const auto make = [&](int k) {
            start.arrive_and_wait();
            tmfilename failed;
            result[k] = tmsysfile::MakeFolderPath(P(path), made[k], failed);
        };
        std::thread other(make, 1);
        make(0);
        other.join();
        ASSERT_TRUE(result[0] && result[1]);
        std::vector<std::string> all = Texts(made[0]);
        const std::vector<std::string> second = Texts(made[1]);
        all.insert(all.end(), second.begin(), second.end());
        std::sort(all.begin(), all.end());
        const std::string race = "race" + std::to_string(round) + "/";
        ASSERT_EQ(all, (std::vector<std::string>{race, race + "a/", race + "a/b/"})) << "round " << round;
    }
}

TEST_F(FileLayer, PathsUpToTheLimitWorkAndLongerOnesAreRefused) {
    // A path of exactly 1023 units: components of 99 characters and a final file name.
    std::string path;
    while (path.size() + 100 < 1023) path.append(99, 'd').append(1, '/');
    path += std::string(1023 - path.size(), 'f');
    ASSERT_EQ(path.size(), 1023u);
    const tmfilename at_limit = P(path);
    EXPECT_TRUE(tmsysfile::CreateFolderPath(at_limit.GetFolder()));
    EXPECT_TRUE(tmsysfile::WriteFile(at_limit, Bytes("ok")));
    tmbytes bytes;
    EXPECT_EQ(tmsysfile::ReadFile(at_limit, bytes, 0, 0), 2);

    const tmfilename too_long = P(path + "x");  // 1024 units: refused, not cut back to the 1023 above
    EXPECT_EQ(tmsysfile::ReadFile(too_long, bytes, 0, 0), -2);
    EXPECT_EQ(tmsysfile::GetFileSize(too_long), -2);
    EXPECT_FALSE(tmsysfile::Exists(too_long));
    EXPECT_FALSE(tmsysfile::WriteFile(too_long, Bytes("no")));
    EXPECT_FALSE(tmsysfile::CreateFolderPath(too_long));
    EXPECT_EQ(Get(path), "ok");
}

// --- Listings ---

TEST(FileLayerPatterns, WildcardsMatchIgnoringAsciiCase) {
    struct Case {
        std::u16string_view name;
        std::u16string_view pattern;
        bool match;
    };
    const Case cases[] = {
        {u"x.tap", u"*.TAP", true},
        {u"X.TAP", u"*.tap", true},
        {u"x.tapx", u"*.tap", false},
        {u"x.tap", u"*", true},
        {u"", u"*", true},
        {u"a", u"", false},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"aXbXc", u"*b*c", true},
        {u"abcabd", u"*abd", true},
        {u"ab", u"*abd", false},
        {u"kx_addendum.tap", u"*_addendum.tap", true},
        {u"kx_addendum.tap", u"*_ADDENDUM.tap", true},
        {u"\u00c9", u"\u00e9", false},  // only A-Z fold
        {u"a.b.c", u"*.*", true},
        {u"abc", u"abc*", true},
        {u"abc", u"***", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmsysfile::MatchWildcard(c.name, c.pattern), c.match)
            << Text(tmfilename::FromView(c.name)) << " ~ " << Text(tmfilename::FromView(c.pattern));
    }
}

TEST_F(FileLayer, FlatListingsFilterAndSort) {
    for (const char* name : {"a.b.c", ".cfg", "Z.tap", "a.tap", "b.TAP", "readme"})
        Put(std::string("d/") + name);
    Put("d/sub/inner.tap");
    Put("d/.git/config");
    fs::create_directory("d/B");

    struct Case {
        std::string folder;
        std::u16string_view pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"d", u"*", {".cfg", "Z.tap", "a.b.c", "a.tap", "b.TAP", "readme"}},
        {"d/", u"*", {".cfg", "Z.tap", "a.b.c", "a.tap", "b.TAP", "readme"}},
        {"d\\", u"*.tap", {"Z.tap", "a.tap", "b.TAP"}},
        {"d", u"*.TAP", {"Z.tap", "a.tap", "b.TAP"}},
        {"d", u"sub/*.tap", {"inner.tap"}},
        {"d", u"?.tap", {"Z.tap", "a.tap", "b.TAP"}},
        {"missing", u"*", {}},
        {"", u"*", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(tmsysfile::ListFiles(P(c.folder), c.pattern)), c.names)
            << c.folder << " " << Text(tmfilename::FromView(c.pattern));
    }
}

// Names beyond Latin-1 are listed whole, as the units they were written with (UTF-8 on disk).
TEST_F(FileLayer, WideNamesAreListedAsWritten) {
    ASSERT_TRUE(tmsysfile::CreateFolder(P("w")));
    tmfilename wide = P("w/");
    wide.AppendChar(u'\u0100');
    wide.AppendString8(".tap");
    ASSERT_TRUE(tmsysfile::WriteFile(wide, Bytes("x")));
    ASSERT_TRUE(tmsysfile::WriteFile(P("w/caf\xe9.tap"), Bytes("x")));  // U+00E9 becomes UTF-8 on disk
    ASSERT_TRUE(tmsysfile::WriteFile(P("w/plain.tap"), Bytes("x")));
    EXPECT_TRUE(fs::exists("w/caf\xc3\xa9.tap"));
    const tmlist<tmfilename> names = tmsysfile::ListFiles(P("w"), u"*.tap");
    ASSERT_EQ(names.Count(), 3u);
    EXPECT_EQ(names[0].View(), std::u16string_view(u"caf\u00e9.tap"));
    EXPECT_EQ(names[1].View(), std::u16string_view(u"plain.tap"));
    EXPECT_EQ(names[2].View(), std::u16string_view(u"\u0100.tap"));
}

TEST_F(FileLayer, NamesThatAreNotUtf8SurviveAListingAndARead) {
    Put("raw/\xff\xfe.bin", "raw");
    const tmlist<tmfilename> names = tmsysfile::ListFiles(P("raw"), u"*");
    ASSERT_EQ(names.Count(), 1u);
    EXPECT_EQ(names[0].View(), std::u16string_view(u"\xdcff\xdcfe.bin"));
    tmbytes bytes;
    EXPECT_EQ(tmsysfile::ReadFile(P("raw/").ConcatFilename(names[0]), bytes, 0, 0), 3);
}

// A path holds one name exactly: a lone surrogate that stands for no byte (written as its own code point it
// would spell the escaped bytes ED B0 80), and escapes whose bytes would read as a character, name no file
// of their own and are refused with a line, never taken for the file those bytes name.
TEST_F(FileLayer, PathsThatNameNoFileOfTheirOwnAreRefused) {
    Put("raw/\xed\xb0\x80.bin", "escaped");
    Put("raw/\xc3\xa9.bin", "e acute");
    const tmfilename escaped = P("raw/").ConcatString16(u"\xdced\xdcb0\xdc80.bin");
    tmbytes bytes;
    EXPECT_EQ(tmsysfile::ReadFile(escaped, bytes, 0, 0), 7);
    struct Case {
        std::u16string_view name;
        std::string shown;  // in the log line: U+FFFD, or the bytes of the escapes
    };
    for (const Case& c :
         {Case{u"\xdc00.bin", "\xef\xbf\xbd.bin"}, Case{u"\xdcc3\xdca9.bin", "\xc3\xa9.bin"}}) {
        const tmfilename path = P("raw/").ConcatString16(c.name);
        SCOPED_TRACE(c.shown);
        log_capture log;
        EXPECT_EQ(tmsysfile::ReadFile(path, bytes, 0, 0), tmsysfile::kCannotOpen);
        EXPECT_EQ(tmsysfile::LastError(), EILSEQ);
        EXPECT_FALSE(tmsysfile::Exists(path));
        EXPECT_FALSE(tmsysfile::WriteFile(path, Bytes("new")));
        EXPECT_EQ(tmsysfile::LastError(), EILSEQ);
        EXPECT_EQ(log.Messages().size(), 3u);
        EXPECT_EQ(log.Messages()[0],
                  "ERROR:  (path with a lone surrogate that names no file of its own 'raw/" + c.shown + "')");
    }
    EXPECT_EQ(Get("raw/\xed\xb0\x80.bin"), "escaped");
    EXPECT_EQ(Get("raw/\xc3\xa9.bin"), "e acute");
    EXPECT_EQ(tmsysfile::ListFiles(P("raw"), u"*").Count(), 2u);
}

class RecursiveListing : public FileLayer {
protected:
    void SetUp() override {
        FileLayer::SetUp();
        for (const char* name : {"top/x.tap", "top/y.txt", "top/A/a1.tap", "top/A/deep/d.tap",
                                 "top/A/deep/deeper/e.tap", "top/b/b1.tap", "top/.hidden/h.tap"}) {
            Put(name, "t");
        }
    }
};

TEST_F(RecursiveListing, FilesAreListedFolderFirstThenSubfoldersInOrder) {
    struct Case {
        std::string folder;
        int32_t depth;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"top", 0, {"top/x.tap"}},
        {"top/", -1, {"top/x.tap"}},
        {"top\\", 1, {"top/x.tap", "top/A/a1.tap", "top/b/b1.tap"}},
        {"top",
         5,
         {"top/x.tap", "top/A/a1.tap", "top/A/deep/d.tap", "top/A/deep/deeper/e.tap", "top/b/b1.tap"}},
        {"missing", 5, {}},
        {"", 5, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(tmsysfile::ListFilesRecursive(P(c.folder), u"*.tap", c.depth)), c.paths)
            << c.folder << " depth " << c.depth;
    }
}

TEST_F(RecursiveListing, FoldersAreListedDepthFirstEachLevelSorted) {
    struct Case {
        std::string folder;
        uint32_t levels;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"top/", 0, {}},
        {"top/", 1, {"top/A/", "top/b/"}},
        {"top/", 2, {"top/A/", "top/A/deep/", "top/b/"}},
        {"top", 100, {"top/A/", "top/A/deep/", "top/A/deep/deeper/", "top/b/"}},
        {"top\\A", 1, {"top/A/deep/"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(tmsysfile::ListFoldersRecursive(P(c.folder), c.levels)), c.paths) << c.folder;
    }
}

// With a report, a walk names what it leaves out: a folder it cannot read with the system's reason, the
// folders one level below its depth that hold matching files (and those files, at any depth), and the
// names holding '\\' (a matching file, a folder); hidden folders and other files stay out of it.
TEST_F(RecursiveListing, ReportNamesWhatTheWalkLeavesOut) {
    Put("top/A/deep/x\\y.tap", "t");
    Put("top/A/deep/x\\y.txt", "t");
    fs::create_directories("top/b/c\\d");
    Put("top/.hidden/deeper/h.tap", "t");
    Put("top/b/empty/nothing.txt", "t");
    Put("plain", "a file");
    struct Case {
        std::string folder;
        int32_t depth;
        std::vector<std::string> paths;
        std::vector<std::string> unreadable;  // folder: reason
        std::vector<std::string> below;       // folder: its files
        std::vector<std::string> separators;  // folder + name, "/" after a folder
    };
    const Case cases[] = {
        {"top",
         1,
         {"top/x.tap", "top/A/a1.tap", "top/b/b1.tap"},
         {},
         {"top/A/deep/: top/A/deep/d.tap top/A/deep/deeper/e.tap"},
         {"top/b/c\\d/"}},
        {"top",
         5,
         {"top/x.tap", "top/A/a1.tap", "top/A/deep/d.tap", "top/A/deep/deeper/e.tap", "top/b/b1.tap"},
         {},
         {},
         {"top/A/deep/x\\y.tap", "top/b/c\\d/"}},
        {"missing", 5, {}, {"missing/: No such file or directory"}, {}, {}},
        {"plain", 5, {}, {"plain/: Not a directory"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " depth " + std::to_string(c.depth));
        tmsysfile_listing_report report;
        EXPECT_EQ(Texts(tmsysfile::ListFilesRecursive(P(c.folder), u"*.tap", c.depth, &report)), c.paths);
        std::vector<std::string> unreadable;
        for (const auto& u : report.unreadable)
            unreadable.push_back(Text(u.folder) + ": " + std::strerror(u.error));
        EXPECT_EQ(unreadable, c.unreadable);
        std::vector<std::string> below;
        for (const auto& d : report.below_depth) {
            std::string line = Text(d.folder) + ":";
            for (const tmfilename& file : d.files) line += " " + Text(file);
            below.push_back(line);
        }
        EXPECT_EQ(below, c.below);
        std::vector<std::string> separators;
        for (const auto& n : report.separator_names)
            separators.push_back(Text(n.folder.ConcatFilename(n.name)) + (n.is_folder ? "/" : ""));
        EXPECT_EQ(separators, c.separators);
    }
    tmsysfile_listing_report folders;
    EXPECT_EQ(
        Texts(tmsysfile::ListFoldersRecursive(P("top/"), 100, &folders)),
        (std::vector<std::string>{"top/A/", "top/A/deep/", "top/A/deep/deeper/", "top/b/", "top/b/empty/"}));
    ASSERT_EQ(folders.separator_names.Count(), 1u);
    EXPECT_EQ(Text(folders.separator_names[0].name), "c\\d");
    EXPECT_TRUE(folders.unreadable.IsEmpty());
}

// A name holding '\\' that listings without a report meet is warned of once per process, whichever listing
// meets it; one a report took is the report's to tell and is not warned of again.
TEST_F(FileLayer, NameHoldingABackslashIsWarnedOfOnce) {
    Put("once/a\\b.png", "x");
    Put("taken/c\\d.tap", "x");
    Put("walked/sub/e\\f.png", "x");
    log_capture log;
    EXPECT_TRUE(tmsysfile::ListFilesRecursive(P("walked"), u"*.png", 2).IsEmpty());
    EXPECT_EQ(tmsysfile::ListFoldersRecursive(P("walked"), 2).Count(), 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(tmsysfile::ListFiles(P("once"), u"*").IsEmpty());
        EXPECT_TRUE(tmsysfile::ListFilesRecursive(P("once"), u"*.png", 2).IsEmpty());
        EXPECT_FALSE(tmsysfile::Exists(P("once/*")));  // its only name is left out
    }
    tmsysfile_listing_report report;
    EXPECT_TRUE(tmsysfile::ListFilesRecursive(P("taken"), u"*.tap", 2, &report).IsEmpty());
    EXPECT_EQ(report.separator_names.Count(), 1u);
    EXPECT_TRUE(tmsysfile::ListFiles(P("taken"), u"*").IsEmpty());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"WARNING:  (file name 'e\\f.png' in 'walked/sub/' "
                                                        "holds '\\', which separates folders here: left out)",
                                                        "WARNING:  (file name 'a\\b.png' in 'once/' holds "
                                                        "'\\', which separates folders here: left out)"}));
}

TEST_F(RecursiveListing, ALinkBackToAnEnclosingFolderIsNotFollowedAgain) {
    ASSERT_EQ(symlink("../..", "top/A/deep/up"), 0);
    EXPECT_EQ(Texts(tmsysfile::ListFoldersRecursive(P("top/"), 1000)),
              (std::vector<std::string>{"top/A/", "top/A/deep/", "top/A/deep/deeper/", "top/A/deep/up/",
                                        "top/b/"}));
    EXPECT_EQ(Texts(tmsysfile::ListFilesRecursive(P("top"), u"*.tap", 1000)),
              (std::vector<std::string>{"top/x.tap", "top/A/a1.tap", "top/A/deep/d.tap",
                                        "top/A/deep/deeper/e.tap", "top/b/b1.tap"}));
}

TEST(FileLayerSorting, NamesSortByCodeUnitWithPrefixesFirst) {
    tmlist<tmfilename> names;
    for (const char* n : {"a.tap", "Z.tap", "B", "a", "\xe9"}) names.Add(P(n));
    tmsysfile::SortFilenames(names, tmsysfile::CompareFilenames);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"B", "Z.tap", "a", "a.tap", "\xe9"}));
    tmsysfile::SortFilenames(names, [](const tmfilename& a, const tmfilename& b) { return b.Compare(a); });
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"\xe9", "a.tap", "a", "Z.tap", "B"}));
}

// --- Names read from files ---

TEST(FileLayerJoin, NamesThatCouldLeaveTheFolderAreRefused) {
    struct Case {
        std::string folder;
        std::u16string_view name;
        const char* joined;  // null: refused
        std::string_view reason;
    };
    const Case cases[] = {
        {"base", u"a/b.tap", "base/a/b.tap", ""},
        {"base/", u"a\\b.tap", "base/a/b.tap", ""},
        {"base\\", u"x", "base/x", ""},
        {"", u"x.tap", "x.tap", ""},
        {"base", u"..a", "base/..a", ""},
        {"base", u"a..", "base/a..", ""},
        {"base", u"./a", "base/./a", ""},
        {"base", u"ab:c", "base/ab:c", ""},
        {"base", u"", nullptr, "empty name"},
        {"base", u".", nullptr, "'.' names the folder itself"},
        {"base", u"/etc/passwd", nullptr, "absolute path"},
        {"base", u"\\\\server\\share", nullptr, "absolute path"},
        {"base", u"C:x", nullptr, "drive prefix"},
        {"base", u"c:/x", nullptr, "drive prefix"},
        {"base", u"..", nullptr, "'..' component"},
        {"base", u"../x", nullptr, "'..' component"},
        {"base", u"a/../../x", nullptr, "'..' component"},
        {"base", u"a\\..\\b", nullptr, "'..' component"},
        {"base", u"a/..", nullptr, "'..' component"},
        {"base", std::u16string_view(u"a\0b", 3), nullptr, "zero character"},
    };
    for (const Case& c : cases) {
        const std::string name = Text(tmfilename::FromView(c.name));
        tmfilename path = P("untouched");
        const bool ok = tmsysfile::JoinSafe(P(c.folder), c.name, path);
        EXPECT_EQ(ok, c.joined != nullptr) << c.folder << " + " << name;
        EXPECT_EQ(Text(path), c.joined ? c.joined : "untouched") << name;
        const char* reason = tmsysfile::UnsafeNameReason(c.name);
        EXPECT_EQ(reason ? std::string_view(reason) : std::string_view(), c.reason) << name;
    }
}

TEST_F(FileLayer, ResolverFindsNamesInAnyCase) {
    Put("scenery/Textures/Grass.PNG", "g");
    Put("scenery/Textures/grass.png.bak", "b");
    Put("scenery/twins/A.png", "A");
    Put("scenery/twins/a.png", "a");
    struct Case {
        std::u16string_view name;
        const char* resolved;  // null: not found
    };
    const Case cases[] = {
        {u"Textures/Grass.PNG", "scenery/Textures/Grass.PNG"},
        {u"textures/grass.png", "scenery/Textures/Grass.PNG"},
        {u"TEXTURES\\GRASS.PNG", "scenery/Textures/Grass.PNG"},
        {u"textures", "scenery/Textures"},
        {u"twins/A.PNG", "scenery/twins/A.png"},  // two match: the first in code-unit order
        {u"twins/a.png", "scenery/twins/a.png"},  // the exact spelling first
        {u"textures/missing.png", nullptr},
        {u"grass.png", nullptr},
        {u"../scenery/Textures/Grass.PNG", nullptr},
    };
    for (const Case& c : cases) {
        tmfilename path;
        EXPECT_EQ(tmsysfile::ResolveNoCase(P("scenery"), c.name, path), c.resolved != nullptr)
            << Text(tmfilename::FromView(c.name));
        if (c.resolved) {
            EXPECT_EQ(Text(path), c.resolved) << Text(tmfilename::FromView(c.name));
        }
    }
    tmfilename path;
    fs::current_path("scenery");
    EXPECT_TRUE(tmsysfile::ResolveNoCase(P(""), u"textures/GRASS.png", path));
    EXPECT_EQ(Text(path), "Textures/Grass.PNG");
}

// Names are one file when they differ only in ASCII case; the folded form is their common key.
TEST(FileLayerNames, NamesEqualButForAsciiCaseAreOneName) {
    struct Case {
        std::u16string_view a, b;
        bool same;
    };
    const Case cases[] = {
        {u"LSGY.tap", u"lsgy.TAP", true},
        {u"sample", u"Sample", true},
        {u"a", u"b", false},
        {u"ab", u"abc", false},
        {u"\u00c9t\u00e9", u"\u00e9t\u00e9", false},  // ASCII only
        {u"", u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(tmfilename::FromView(c.a)) + " / " + Text(tmfilename::FromView(c.b)));
        EXPECT_EQ(tmsysfile::FoldedName(c.a) == tmsysfile::FoldedName(c.b), c.same);
    }
}

// Every spelling of one folder resolves to one absolute text ending with "/": relative or absolute, with
// "." and ".." steps, doubled or backward separators, through a link, and also below it where the path does
// not exist yet.
TEST_F(FileLayer, FolderSpellingsResolveToOneText) {
    fs::create_directories("data/in");
    fs::create_directory_symlink(root_ / "data", "link");
    const std::string canonical = (fs::canonical(root_) / "data/in/").string();
    for (const std::string& spelling :
         {std::string("data/in"), std::string("data/in/"), std::string("./data//in/."),
          std::string("data\\in"), std::string("data/x/../in/"), std::string("link/in/"),
          (root_ / "data/in").string()}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(Text(tmsysfile::ResolveFolder(P(spelling))), canonical);
    }
    EXPECT_EQ(Text(tmsysfile::ResolveFolder(P("link/new/deeper/../more"))),
              (fs::canonical(root_) / "data/new/more/").string());
    EXPECT_EQ(Text(tmsysfile::ResolveFolder(P("/"))), "/");
    EXPECT_TRUE(tmsysfile::ResolveFolder(P("")).IsEmpty());
    // The bytes of a name that is not UTF-8 come back as the units a listing gives, naming the folder again.
    fs::create_directory("raw\xff");
    const tmfilename raw = tmsysfile::ResolveFolder(tmfilename::FromView(u"raw\xdcff"));
    EXPECT_EQ(raw.View(), P(fs::canonical(root_).string()).ConcatString16(u"/raw\xdcff/").View());
    EXPECT_TRUE(tmsysfile::IsFolder(raw));
}

// Paths taken by their names alone: every spelling of one path gives one absolute text (no file is asked,
// so a path that does not exist has one too), and one path is seen from a folder with a "../" per level up.
TEST_F(FileLayer, LexicalPathsAndPathsSeenFromAFolder) {
    const std::string here = fs::current_path().string();
    struct Case {
        const char* path;
        std::string lexical;
    };
    const Case lexical[] = {
        {"out/x/", here + "/out/x/"},
        {"./out//x/.", here + "/out/x"},
        {"out\\y/../x/", here + "/out/x/"},
        {"/a/../../b", "/b"},
        {"/", "/"},
        {".", here},
    };
    for (const Case& c : lexical) EXPECT_EQ(Text(tmsysfile::LexicalPath(P(c.path))), c.lexical) << c.path;
    EXPECT_TRUE(tmsysfile::LexicalPath(P("")).IsEmpty());
    struct Seen {
        const char* folder;
        const char* path;
        const char* relative;
    };
    const Seen seen[] = {
        {"out/x/", "out/x/x.tmb", "x.tmb"},
        {"./out/x", "out//x/models/a.tmb", "models/a.tmb"},
        {"out/x/", "tbf/x.tbf", "../../tbf/x.tbf"},
        {"out/country/x/", "./tbf/", "../../../tbf/"},
        {"out/x/", "out/x/", ""},
        {"in/a/", "in/a", ""},
    };
    for (const Seen& c : seen)
        EXPECT_EQ(Text(tmsysfile::RelativePath(P(c.folder), P(c.path))), c.relative)
            << c.folder << " " << c.path;
    EXPECT_EQ(Text(tmsysfile::RelativePath(P(here + "/out/x/"), P("tbf/x.tbf"))), "../../tbf/x.tbf");
}

TEST_F(FileLayer, RefusalsLogOneErrorLineNamingThePath) {
    struct Case {
        std::u16string_view name;
        const char* line;
    };
    const Case cases[] = {
        {u"../x.tgi", "ERROR:  (unsafe file name '../x.tgi': '..' component)"},
        {u"/etc/passwd", "ERROR:  (unsafe file name '/etc/passwd': absolute path)"},
        {u"C:\\x.png", "ERROR:  (unsafe file name 'C:\\x.png': drive prefix)"},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmfilename path;
        EXPECT_FALSE(tmsysfile::JoinSafe(P("folder"), c.name, path));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.line});
    }
    log_capture log;
    tmbytes bytes;
    EXPECT_LT(tmsysfile::ReadFile(P(std::string(1100, 'a')), bytes, 0, 0), 0);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("ERROR:  (path of 1100 characters is longer than 1023: 'aaaa", 0), 0u)
        << messages[0];
}

}  // namespace

}  // namespace tmsysfile_test
