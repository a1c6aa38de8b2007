// Journals found after a commit ended, judged by what the files hold: a file someone wrote over a target
// (with the very inode number the commit's new content had), a tree copied away and back (new inodes), a
// journal older than a later complete commit, a folder reached through a link (the commit's own, or one that
// leads elsewhere), a journal another user owns; settled journals; what goes to the disk and when; and a
// journal of a million files read in a bounded multiple of a bare read of its bytes.
#include "storage/tmsysfile_write_group.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/tmsysfile.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_folder_lock.h"
#include "tests/foundation/scratch_folder_test.h"
#include "tests/foundation/thread_cpu_time.h"
#include "tests/storage/journal_text_test_util.h"

namespace tmsysfile_journal_test {

namespace {

namespace fs = std::filesystem;
using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;
using tmsysfile_journal_recovery::kCompleted;
using tmsysfile_journal_recovery::kNotPutBack;
using tmsysfile_journal_recovery::kPutBack;
using tmsysfile_journal_recovery::kRefused;

using namespace file_layer_test;
using namespace journal_text_test;

// An optimised build without a sanitizer (g++ and clang name theirs differently), where times are the
// program's own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TM_JOURNAL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(TM_JOURNAL_TEST_SANITIZED)
constexpr bool kOptimised = false;
#elif defined(NDEBUG)
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

// Ends the seams with the scope, also when an assertion leaves the test early.
struct seams_scope {
    ~seams_scope() {
        tmsysfile::SetCommitStepFault(nullptr);
        tmsysfile::SetSyncObserver(nullptr);
        tmsysfile::SetWriteFault(nullptr);
        tmsysfile::SetCommitSync(tmsysfile::commit_sync::kEverything);
    }
};

const auto kPut = [](std::string_view text) {
    return [text](const tmfilename& path) { return tmsysfile::WriteFile(path, Bytes(text)); };
};

class Journal : public scratch_folder_test {
protected:
    // The files below the folder (relative, links as "-> target"), with their bytes.
    std::map<std::string, std::string> Tree(const std::string& folder = ".") {
        std::map<std::string, std::string> tree;
        for (const auto& e : fs::recursive_directory_iterator(root_ / folder)) {
            const std::string name = fs::relative(e.path(), root_).string();
            tree[name] = e.is_symlink()     ? "-> " + fs::read_symlink(e.path()).string()
                         : e.is_directory() ? "<folder>"
                                            : Get(name);
        }
        return tree;
    }
    std::vector<std::string> Journals(const std::string& folder) {
        std::vector<std::string> paths;
        for (const tmfilename& path : tmsysfile::ListJournals(P(folder))) paths.push_back(Text(path));
        return paths;
    }
    // A commit over out/a.bin ("old a" to "new a"), out/sub/b.bin ("old b" to "new b") and the new out/c.bin,
    // stopped before its step `stop` (counted from 1): its journal stays in out/.
    std::string StopCommit(int stop) {
        Put("out/a.bin", "old a");
        Put("out/sub/b.bin", "old b");
        int steps = 0;
        tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step&) {
            return tmsysfile::commit_step_answer{++steps >= stop ? commit_step_action::kStop
                                                                 : commit_step_action::kGo};
        });
        {
            tmsysfile_write_group group(P("out/"), "the test's files");
            EXPECT_TRUE(group.Write(P("out/a.bin"), kPut("new a")) &&
                        group.Write(P("out/sub/b.bin"), kPut("new b")) &&
                        group.Write(P("out/c.bin"), kPut("new c")));
            EXPECT_FALSE(group.Commit());
        }
        tmsysfile::SetCommitStepFault(nullptr);
        const std::vector<std::string> journals = Journals("out/");
        EXPECT_EQ(journals.size(), 1u);
        return journals.empty() ? std::string() : journals[0];
    }
    static tmsysfile::recovery_scope Anywhere() { return {{}, true, {}, {}}; }

    seams_scope seams_;
};

// The journal's line for a target's new content, its device and inode replaced.
std::string WithNewIdentity(const std::string& journal, const std::string& name, const struct stat& st) {
    const size_t entry = journal.find("\n" + name + "\n");
    const size_t line = journal.find("\nnew ", entry) + 1;
    const size_t fields = journal.find(' ', journal.find(' ', line + 4) + 1);  // after "new <dev> <ino>"
    std::string changed = journal;
    changed.replace(
        line, fields - line,
        "new " + std::to_string(st.st_dev) + " " + std::to_string(static_cast<uint64_t>(st.st_ino)));
    return Resummed(changed);
}

// A file written by hand over a target the killed commit had switched gets the inode number the commit's
// new content had (a file system hands a freed number out again at once), and, in the harder case, its size
// and modification time too: the recovery compares the content and names it as someone else's, keeps it,
// keeps the earlier content where the journal says, and puts the other targets back. The journal stays.
TEST_F(Journal, FileWrittenByHandWithTheFreedInodeIsSomeoneElses) {
    struct Case {
        const char* what;
        std::string hand;
        bool same_time;  // its modification time set to the new content's (touch -r)
    };
    const Case cases[] = {
        {"other bytes", "written by hand", false},
        {"same size and time", "HAND!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        const std::string journal_path = StopCommit(3);  // a and b switched, c not moved
        struct stat switched {};
        ASSERT_EQ(stat("out/a.bin", &switched), 0);
        fs::remove("out/a.bin");
        Put("out/a.bin", c.hand);
        if (c.same_time) {
            const timespec times[2] = {switched.st_atim, switched.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, "out/a.bin", times, 0), 0);
        }
        struct stat hand {};
        ASSERT_EQ(stat("out/a.bin", &hand), 0);
        // The number the file system gave back: the journal's new content had it.
        Put(journal_path, WithNewIdentity(Get(journal_path), "a.bin", hand));

        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journal_path), Anywhere());
        EXPECT_EQ(r.result, kNotPutBack) << r.reason.View();
        EXPECT_EQ(Get("out/a.bin"), c.hand) << "kept";
        EXPECT_EQ(Get("out/sub/b.bin"), "old b");
        EXPECT_FALSE(fs::exists("out/c.bin"));
        ASSERT_EQ(r.files.Count(), 3u);
        EXPECT_EQ(r.files[0].what, tmsysfile_recovered_file::kOther);
        EXPECT_EQ(Get(Text(r.files[0].earlier)), "old a") << "the earlier content waits where it says";
        EXPECT_EQ(r.files[1].what, tmsysfile_recovered_file::kPutBack);
        EXPECT_EQ(r.files[2].what, tmsysfile_recovered_file::kAsBefore);
        EXPECT_EQ(Journals("out/"), std::vector<std::string>{journal_path});
    }
}

// A tree copied away and back after a kill (a backup restore: the same paths, every inode new) is put back
// from the earlier contents the commit parked: the digests decide where the stat data differ.
TEST_F(Journal, TreeCopiedAwayAndBackIsPutBackFromTheParkedContents) {
    for (const int stop : {2, 3, 4}) {  // after a's switch, b's, and c's (before the journal goes)
        SCOPED_TRACE("stopped at step " + std::to_string(stop));
        fs::remove_all("out");
        Put("out/a.bin", "old a");
        Put("out/sub/b.bin", "old b");
        const std::map<std::string, std::string> before = Tree("out");
        fs::remove_all("out");
        const std::string journal_path = StopCommit(stop);
        fs::copy("out", "away", fs::copy_options::recursive);
        fs::remove_all("out");
        fs::copy("away", "out", fs::copy_options::recursive);
        fs::remove_all("away");
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journal_path), Anywhere());
        EXPECT_EQ(r.result, kPutBack) << r.reason.View();
        EXPECT_TRUE(Tree("out") == before) << "every file as before the commit, nothing of it left";
    }
}

// A journal older than a later complete commit of the same targets (a folder written unlocked, where the
// journal was never undone; or one brought back) never rolls that commit back: nothing of its own commit is
// left, and it goes. Each target holds another file than its commit's, or the very bytes its commit would
// have written (the later commit wrote them again, as another file): left as it is either way.
TEST_F(Journal, StaleJournalNeverRollsBackALaterCommit) {
    using file = tmsysfile_recovered_file;
    struct Case {
        const char* what;
        const char* later_c;  // what the later commit writes into c.bin, new in the stale journal's commit
        file::state c_found;
    };
    const Case cases[] = {
        {"the later commit writes other bytes", "later c", file::kOther},
        {"the later commit writes the new target's bytes", "new c", file::kFinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        const std::string journal_path = StopCommit(3);
        const std::string stale = Get(journal_path);
        ASSERT_EQ(tmsysfile::RecoverJournal(P(journal_path), Anywhere()).result, kPutBack);
        {
            tmsysfile_write_group group(P("out/"), "a later run");
            ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("later a")) &&
                        group.Write(P("out/sub/b.bin"), kPut("later b")) &&
                        group.Write(P("out/c.bin"), kPut(c.later_c)));
            ASSERT_TRUE(group.Commit());
        }
        const std::map<std::string, std::string> later = Tree("out");
        Put(journal_path, stale);
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journal_path), Anywhere());
        EXPECT_EQ(r.result, kPutBack) << r.reason.View();
        ASSERT_EQ(r.files.Count(), 3u);
        EXPECT_EQ(r.files[0].what, file::kOther);
        EXPECT_EQ(r.files[1].what, file::kOther);
        EXPECT_EQ(r.files[2].what, c.c_found);
        EXPECT_TRUE(Journals("out/").empty());
        EXPECT_TRUE(Tree("out") == later) << "the later commit's files, byte for byte";
    }
}

// A new target that holds the bytes its commit would write, but is not the file the commit moved there (its
// commit's own new content still waits under its temporary name: someone else wrote the same bytes), is
// someone else's file: left as it is, and the journal stays beside it.
TEST_F(Journal, NewTargetOfTheCommitsBytesThatItNeverMovedIsSomeoneElses) {
    const std::string journal_path = StopCommit(1);  // nothing switched
    Put("out/c.bin", "new c");
    const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journal_path), Anywhere());
    EXPECT_EQ(r.result, kNotPutBack) << r.reason.View();
    ASSERT_EQ(r.files.Count(), 3u);
    EXPECT_EQ(r.files[2].what, tmsysfile_recovered_file::kOther);
    EXPECT_EQ(Get("out/c.bin"), "new c") << "kept";
    EXPECT_EQ(Get("out/a.bin"), "old a");
    EXPECT_EQ(Get("out/sub/b.bin"), "old b");
}

// A commit is done once its journal's copy in the journal folder is gone: a copy left in another folder (its
// removal failed, or the run ended before it) finds it ended when every target holds its new content, or
// every one its earlier content. A finished commit keeps every target as it is and loses only the earlier
// contents left beside targets that hold its new content; a commit that had put every target back keeps them
// so. Where a target holds neither (edited by hand since), how far the commit got is not proved by the
// files: nothing is done, the copy stays, and the reason names the copy that is missing.
TEST_F(Journal, CopyThatOutlivesItsCommitNeverUndoesIt) {
    struct Case {
        const char* what;
        bool fails;   // the commit's move of c.bin fails: it puts everything back
        bool edit_a;  // out/a.bin is edited by hand before the recovery
        tmsysfile_journal_recovery::outcome result;
    };
    const Case cases[] = {
        {"finished", false, false, kCompleted},
        {"finished, a target edited since", false, true, kRefused},
        {"put back", true, false, kPutBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        fs::remove_all("tbf");
        Put("out/a.bin", "old a");
        Put("tbf/t.tbf", "old t");
        std::string copy;  // the path and bytes of the journal's copy in tbf/
        std::string copy_bytes;
        tmsysfile::SetCommitStepFault(
            [&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
                if (step.kind == commit_step_kind::kMove) {
                    copy = Journals("tbf/").at(0);
                    copy_bytes = Get(copy);
                    if (c.fails) return {commit_step_action::kFail, ENOSPC};
                }
                if (step.kind == commit_step_kind::kForget && Text(step.target).starts_with("tbf/"))
                    return {commit_step_action::kFail, EACCES};
                return {};
            });
        {
            tmsysfile_write_group group(P("out/"), "the test's files");
            ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("new a")) &&
                        group.Write(P("tbf/t.tbf"), kPut("new t")) &&
                        group.Write(P("out/c.bin"), kPut("new c")));
            EXPECT_EQ(group.Commit(), !c.fails);
        }
        tmsysfile::SetCommitStepFault(nullptr);
        ASSERT_TRUE(Journals("out/").empty());
        if (c.fails) Put(copy, copy_bytes);  // the run ended before this copy went
        ASSERT_EQ(Journals("tbf/"), std::vector<std::string>{copy});
        if (c.edit_a) Put("out/a.bin", "a by hand");
        const std::map<std::string, std::string> found = Tree();
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(copy), Anywhere());
        EXPECT_EQ(r.result, c.result) << r.reason.View();
        std::map<std::string, std::string> expected = found;
        if (c.result != kRefused) expected.erase(copy);
        EXPECT_TRUE(Tree() == expected) << "every target as it was found, the copy gone unless refused";
        EXPECT_EQ(fs::exists("out/c.bin"), !c.fails);
        if (c.result == kRefused) {
            EXPECT_NE(r.reason.View().find("its copy in '" + fs::canonical(root_ / "out").string() +
                                           "/' is missing"),
                      std::string_view::npos)
                << r.reason.View();
        }
    }
}

// A journal acts only in the folders that hold a copy of it under its name: a commit writes one into each.
// One copied (or planted) into a folder the run holds, naming another folder that holds no copy of it, or
// another file under its name, is refused, names that folder, and changes nothing there, also when it is
// settled.
TEST_F(Journal, JournalChangesNothingInAFolderWithoutItsCopy) {
    struct Case {
        const char* what;
        const char* in_victim;  // what victim/ holds under the journal's name; null: nothing
    };
    const Case cases[] = {
        {"no copy", nullptr},
        {"another journal under its name", "another run's journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        fs::remove_all("victim");
        fs::create_directories("out");
        Put("victim/keep.txt", "kept bytes");
        tmsysfile::SetCommitStepFault([](const tmsysfile::commit_step&) {
            return tmsysfile::commit_step_answer{commit_step_action::kStop};
        });
        {
            tmsysfile_write_group group(P("out/"), "the test's files");
            ASSERT_TRUE(group.Write(P("out/x.bin"), kPut("new x")) &&
                        group.Write(P("victim/other.txt"), kPut("kept bytes")));
            EXPECT_FALSE(group.Commit());
        }
        tmsysfile::SetCommitStepFault(nullptr);
        const std::vector<std::string> journals = Journals("out/");
        ASSERT_EQ(journals.size(), 1u);
        const std::string name = fs::path(journals[0]).filename().string();
        // The journal now names victim/keep.txt (its real bytes), and nothing of it is in victim/.
        std::string bytes = Get(journals[0]);
        const size_t entry = bytes.find("\nother.txt\n");
        ASSERT_NE(entry, std::string::npos) << bytes;
        bytes.replace(entry, 11, "\nkeep.txt\n");
        bytes.replace(bytes.rfind("file 1 0 9\n", entry), 11, "file 1 0 8\n");
        Put(journals[0], Resummed(bytes));
        for (const auto& e : fs::directory_iterator("victim")) {
            if (e.path().filename().string().rfind(".tm-", 0) == 0) fs::remove(e.path());
        }
        if (c.in_victim) Put("victim/" + name, c.in_victim);
        const std::map<std::string, std::string> victim = Tree("victim");

        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journals[0]), Anywhere());
        EXPECT_EQ(r.result, kRefused);
        const std::string reason(r.reason.View());
        EXPECT_NE(reason.find("/victim/'"), std::string::npos) << reason;
        EXPECT_NE(reason.find("no copy"), std::string::npos) << reason;
        EXPECT_TRUE(Tree("victim") == victim) << "nothing there is touched";

        EXPECT_EQ(tmsysfile::SettleJournal(P(journals[0]), Anywhere()).result,
                  tmsysfile_journal_recovery::kSettled);
        EXPECT_TRUE(Journals("out/").empty());
        EXPECT_TRUE(Tree("victim") == victim) << "settled, nothing there is touched either";
    }
}

// A journal keeps one time for the identities it names: that of the earliest read among them (a new content
// was read when its writer closed it, before the commit began), so that a recovery never trusts stat data
// that were taken racily.
TEST_F(Journal, JournalTimeIsTheEarliestReadOfItsIdentities) {
    Put("out/a.bin", "old a");
    int64_t staged_read = 0;
    int64_t before_commit = 0;
    tmsysfile::SetCommitStepFault([](const tmsysfile::commit_step&) {
        return tmsysfile::commit_step_answer{commit_step_action::kStop};
    });
    {
        tmsysfile_write_group group(P("out/"), "the test's files");
        ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("new a")) && group.Write(P("out/c.bin"), kPut("new c")));
        staged_read = group.StagedContent(P("out/a.bin"))->read_ns;
        before_commit = tmsysfile::NowNs();
        EXPECT_FALSE(group.Commit());
    }
    tmsysfile::SetCommitStepFault(nullptr);
    const std::vector<std::string> journals = Journals("out/");
    ASSERT_EQ(journals.size(), 1u);
    const std::string bytes = Get(journals[0]);
    const size_t at = bytes.find("\ntaken ") + 7;
    ASSERT_NE(at, std::string::npos + 7) << bytes;
    const int64_t taken = std::stoll(bytes.substr(at, bytes.find('\n', at) - at));
    EXPECT_LE(taken, staged_read) << "no later than the new content's read";
    EXPECT_LT(taken, before_commit);
    EXPECT_GT(taken, 0);
}

// A folder of targets that is a link (an airport folder kept on another disk) commits and recovers like any
// other: the commit makes the folder behind the link a root of its own, with a copy of the journal, and the
// recovery reaches it there, whatever is put in the link's place meanwhile (a link to a copy of it elsewhere
// is never touched). A link put afterwards in the place of a folder the commit reached without one, to
// another folder that holds the same names, is a link below a root, which a recovery never follows: the
// journal is refused and nothing there is touched.
TEST_F(Journal, FolderReachedThroughALinkIsTheCommitsOwnOrRefused) {
    for (const bool own_link : {true, false}) {
        SCOPED_TRACE(own_link ? "the commit's own link" : "a link put there afterwards");
        fs::remove_all("out");
        fs::remove_all("disk");
        fs::remove_all("elsewhere");
        fs::create_directories("out");
        if (own_link) {
            Put("disk/xful/x.bin", "old x");
            fs::create_directory_symlink("../disk/xful", "out/xful");
        } else {
            Put("out/xful/x.bin", "old x");
        }
        int steps = 0;
        tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step&) {
            return tmsysfile::commit_step_answer{++steps >= 3 ? commit_step_action::kStop
                                                              : commit_step_action::kGo};
        });
        {
            tmsysfile_write_group group(P("out/"), "airport 'xful'");
            ASSERT_TRUE(group.Write(P("out/xful/x.bin"), kPut("new x")) &&
                        group.Write(P("out/xful/y.bin"), kPut("new y")));
            EXPECT_FALSE(group.Commit());
        }
        tmsysfile::SetCommitStepFault(nullptr);
        ASSERT_EQ(Get("out/xful/x.bin"), "new x");
        const std::vector<std::string> journals = Journals("out/");
        ASSERT_EQ(journals.size(), 1u);
        EXPECT_EQ(Journals("disk/xful/").size(), own_link ? 1u : 0u) << "a copy in each root";
        // The folder goes elsewhere; a copy of it, under a link to another place, takes its name.
        const std::string folder = own_link ? "disk" : "out/xful";
        fs::copy(folder, "elsewhere", fs::copy_options::recursive);
        if (own_link) {
            fs::remove("out/xful");
        } else {
            fs::remove_all("out/xful");
        }
        fs::create_directory_symlink(own_link ? "../elsewhere/xful" : "../elsewhere", "out/xful");
        const std::map<std::string, std::string> elsewhere = Tree("elsewhere");
        const std::map<std::string, std::string> found = Tree();
        const tmsysfile::recovery_scope held{{}, true, {}, {}};
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journals[0]), held);
        EXPECT_TRUE(Tree("elsewhere") == elsewhere) << "nothing behind the link is touched";
        if (own_link) {
            EXPECT_EQ(r.result, kPutBack) << r.reason.View();
            const std::map<std::string, std::string> disk = {{"disk/xful", "<folder>"},
                                                             {"disk/xful/x.bin", "old x"}};
            EXPECT_EQ(Tree("disk"), disk) << "the earlier files, in the folder the commit wrote";
            continue;
        }
        EXPECT_EQ(r.result, kRefused);
        EXPECT_NE(r.reason.View().find("reached through a symbolic link below '" +
                                       fs::canonical(root_ / "out").string() + "/'"),
                  std::string_view::npos)
            << r.reason.View();
        EXPECT_TRUE(Tree() == found) << "nothing touched, outside or in";
    }
}

// A journal folder that is itself a link (an output folder configured as a link to another disk) keeps
// working: the journal names the folder the link leads to, and the recovery reaches the targets below it.
TEST_F(Journal, JournalFolderThatIsALinkRecovers) {
    Put("disk/out/xful/x.bin", "old x");
    fs::create_directory_symlink("disk/out", "out");
    int steps = 0;
    tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step&) {
        return tmsysfile::commit_step_answer{++steps >= 2 ? commit_step_action::kStop
                                                          : commit_step_action::kGo};
    });
    {
        tmsysfile_write_group group(P("out/"), "airport 'xful'");
        ASSERT_TRUE(group.Write(P("out/xful/x.bin"), kPut("new x")) &&
                    group.Write(P("out/xful/y.bin"), kPut("new y")));
        EXPECT_FALSE(group.Commit());
    }
    tmsysfile::SetCommitStepFault(nullptr);
    ASSERT_EQ(Get("disk/out/xful/x.bin"), "new x");
    const std::vector<std::string> journals = Journals("out/");
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_NE(Get(journals[0])
                  .find("\nroot " + std::to_string(fs::canonical("disk/out").string().size() + 1) + "\n" +
                        fs::canonical("disk/out").string() + "/\n"),
              std::string::npos)
        << "the journal names the folder the link leads to";
    const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journals[0]), Anywhere());
    EXPECT_EQ(r.result, kPutBack) << r.reason.View();
    EXPECT_EQ(Get("disk/out/xful/x.bin"), "old x");
    EXPECT_FALSE(fs::exists("disk/out/xful/y.bin"));
    EXPECT_TRUE(Leftovers().empty());
}

// The first line of a system file; empty when it cannot be read.
std::string SystemLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The command name of a process, between the parentheses of "/proc/<pid>/stat"; empty when it cannot be read.
std::string CommandOf(pid_t process) {
    const std::string text = SystemLine("/proc/" + std::to_string(process) + "/stat");
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                   : text.substr(open + 1, close - open - 1);
}

// The device and inode of what a path leads to; 0 0 when it cannot be looked at.
std::pair<uint64_t, uint64_t> IdentityAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// A journal names its writer; a commit whose writer may still run is never undone, and one whose writer is
// seen running is not settled either. A writer is ended only on proof: every folder of the commit locked
// (a writer that still ran would hold the lock), or its identity shows it gone from this machine: of this
// machine, boot and PID namespace, its process id gone, handed on to a process started later, or running
// another program (pid 1 with its real start, as the commit's program). A writer of another machine, of
// another boot of a machine of this name and id (a cloned one), of another PID namespace, or one a journal
// of an earlier version does not name whole, cannot be seen from here: where a folder is written without a
// lock its journal is refused, and settling it takes the writer for ended as the user says (its commit is
// undone, nothing of it left).
TEST_F(Journal, JournalIsUndoneOnlyOnceItsWriterIsProvenEnded) {
    journal_writer_text me;
    me.host = SystemLine("/proc/sys/kernel/hostname");
    me.machine = SystemLine("/etc/machine-id");
    me.boot = SystemLine("/proc/sys/kernel/random/boot_id");
    me.space = IdentityAt("/proc/self/ns/pid");
    const pid_t parent = ::getppid();
    if (me.host.empty() || me.boot.empty() || me.space.second == 0 || StartTicks(parent) == 0 ||
        StartTicks(1) == 0)
        GTEST_SKIP() << "the system lists no processes (/proc) or names no host, boot or PID namespace";
    // The parent runs on: as the writer, its program named as it runs.
    journal_writer_text running = me;
    running.process = static_cast<uint64_t>(parent);
    running.start = StartTicks(parent);
    running.program = IdentityAt("/proc/" + std::to_string(parent) + "/exe");
    running.command = CommandOf(parent);
    // A process that has ended: a child, waited for.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    journal_writer_text ended = running;
    ended.process = static_cast<uint64_t>(child);
    ended.start = 1;
    journal_writer_text handed_on = running;
    ++handed_on.start;
    journal_writer_text other_program = running;
    other_program.program = IdentityAt("/proc/self/exe");
    other_program.command = "tarmacker";
    journal_writer_text first_process = running;  // pid 1 with its real start, named as this program
    first_process.process = 1;
    first_process.start = StartTicks(1);
    first_process.program = IdentityAt("/proc/self/exe");
    first_process.command = CommandOf(::getpid());
    journal_writer_text other_boot = running;
    other_boot.boot = "00000000-0000-0000-0000-000000000000";
    journal_writer_text other_space = running;
    ++other_space.space.second;
    journal_writer_text other_host = running;
    other_host.host = "elsewhere";
    journal_writer_text no_machine_id = running;
    no_machine_id.machine = me.machine.empty() ? "another machine's id" : "";
    journal_writer_text earlier_form = running;
    earlier_form.form = 3;
    journal_writer_text unnamed;
    unnamed.form = 2;
    struct Case {
        const char* what;
        journal_writer_text writer;
        bool unlocked;       // out/ is written without a lock
        const char* reason;  // of a refusal; null: undone
    };
    const Case cases[] = {
        {"its writer still runs", running, false, "still runs: a live commit is never undone"},
        {"its writer still runs, unlocked", running, true, "still runs"},
        {"its writer's id handed on", handed_on, true, nullptr},
        {"its writer has ended", ended, true, nullptr},
        {"its id runs another program", other_program, true, nullptr},
        {"pid 1 with its real start, named as this program", first_process, true, nullptr},
        {"another boot of this machine's name and id, locked", other_boot, false, nullptr},
        {"another boot of this machine's name and id, unlocked", other_boot, true,
         "cannot be seen to have ended (it ran on another boot of a machine of this name and id"},
        {"another PID namespace, locked", other_space, false, nullptr},
        {"another PID namespace, unlocked", other_space, true,
         "cannot be seen to have ended (it ran in another PID namespace"},
        {"another host, locked", other_host, false, nullptr},
        {"another host, unlocked", other_host, true,
         "cannot be seen to have ended (it ran on another machine)"},
        {"another machine id, unlocked", no_machine_id, true,
         "cannot be seen to have ended (it ran on another machine)"},
        {"a live writer of the earlier form, locked", earlier_form, false, nullptr},
        {"a live writer of the earlier form, unlocked", earlier_form, true,
         "cannot be seen to have ended (a journal of an earlier version names neither its PID namespace nor "
         "its program), and '"},
        {"no writer (the earliest form), locked", unnamed, false, nullptr},
        {"no writer (the earliest form), unlocked", unnamed, true,
         "its writer is not named (a journal of an earlier version), and '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        const std::string journal_path = StopCommit(2);  // a switched, b and c not
        Put(journal_path, WithWriter(Get(journal_path), c.writer));
        const std::map<std::string, std::string> stopped = Tree();
        tmsysfile::recovery_scope scope = Anywhere();
        if (c.unlocked) {
            struct stat st {};
            ASSERT_EQ(::stat("out", &st), 0);
            scope.unlocked.Add({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
        }
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journal_path), scope);
        if (!c.reason) {
            EXPECT_EQ(r.result, kPutBack) << r.reason.View();
            EXPECT_EQ(Get("out/a.bin"), "old a");
            continue;
        }
        EXPECT_EQ(r.result, kRefused);
        EXPECT_NE(r.reason.View().find(c.reason), std::string_view::npos) << r.reason.View();
        EXPECT_TRUE(Tree() == stopped) << "nothing is touched";
        EXPECT_EQ(r.kept.Count(), 3u) << "a's old content, b's and c's new ones, kept from the sweep";
        const tmsysfile_journal_recovery settled = tmsysfile::SettleJournal(P(journal_path), scope);
        if (std::string_view(c.reason).find("still runs") != std::string_view::npos) {
            EXPECT_EQ(r.refused, tmsysfile_journal_recovery::kWriterRuns);
            EXPECT_EQ(settled.result, kRefused);
            EXPECT_TRUE(Tree() == stopped) << "a live commit is not settled either";
            continue;
        }
        EXPECT_EQ(r.refused, tmsysfile_journal_recovery::kWriterUnseen);
        EXPECT_EQ(settled.result, tmsysfile_journal_recovery::kSettled) << settled.reason.View();
        EXPECT_TRUE(settled.undone) << "its writer taken for ended, as the user says";
        EXPECT_EQ(Get("out/a.bin"), "old a");
        EXPECT_EQ(Get("out/sub/b.bin"), "old b");
        EXPECT_FALSE(fs::exists("out/c.bin"));
        EXPECT_TRUE(Leftovers().empty()) << "no journal, no temporary file";
    }
}

// A commit of this process is live until it returns: a recovery that meets its journal meanwhile (another
// run of the process, or of another process, that takes it for an ended one) refuses it. A commit whose
// switch was changed under it by another that took it for an ended one fails, says why, and changes nothing
// more: its journal removed before the commit's own check, or between that check and the commit's removal
// of it (the removal finds it gone), or a target put back by the other while the commit removed its earlier
// contents.
TEST_F(Journal, LiveCommitIsNotUndoneAndOneChangedUnderItFails) {
    struct Case {
        const char* what;
        commit_step_kind at;  // the step before which the other acts
        bool recover;         // it runs a recovery (else: it removes the journal, or puts a.bin back)
        const char* changed;  // what the commit says changed under it; null: it commits
    };
    const Case cases[] = {
        {"a recovery meets it", commit_step_kind::kMove, true, nullptr},
        {"its journal removed before its check", commit_step_kind::kMove, false,
         "' is gone or changed: another run took its commit for an ended one"},
        {"its journal removed after its check", commit_step_kind::kForget, false,
         "' is gone: another run took its commit for an ended one"},
        {"a target put back as it removes the earlier contents", commit_step_kind::kDiscard, false,
         "out/a.bin' is no longer the file this commit put there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        Put("out/a.bin", "old a");
        tmsysfile_journal_recovery met;
        bool acted = false;
        tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step& step) {
            if (step.kind != c.at || acted) return tmsysfile::commit_step_answer{};
            acted = true;
            if (c.at == commit_step_kind::kDiscard) {
                // The other put the earlier content back over the target, as a recovery does.
                for (const auto& e : fs::directory_iterator("out")) {
                    if (e.path().extension() == ".tmp" && Get(e.path().string()) == "old a")
                        fs::rename(e.path(), "out/a.bin");
                }
                return tmsysfile::commit_step_answer{};
            }
            const std::vector<std::string> journals = Journals("out/");
            EXPECT_EQ(journals.size(), 1u);
            if (c.recover) {
                met = tmsysfile::RecoverJournal(P(journals.at(0)), Anywhere());
            } else {
                fs::remove(journals.at(0));
            }
            return tmsysfile::commit_step_answer{};
        });
        tmsysfile_write_group group(P("out/"), "the test's files");
        ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("new a")) && group.Write(P("out/c.bin"), kPut("new c")));
        EXPECT_EQ(group.Commit(), c.changed == nullptr);
        tmsysfile::SetCommitStepFault(nullptr);
        EXPECT_TRUE(acted);
        EXPECT_EQ(Get("out/c.bin"), "new c");
        if (!c.changed) {
            EXPECT_EQ(Get("out/a.bin"), "new a");
            EXPECT_EQ(met.result, kRefused);
            EXPECT_NE(met.reason.View().find("still runs: a live commit is never undone"),
                      std::string_view::npos)
                << met.reason.View();
            EXPECT_TRUE(group.ChangedUnder().empty());
            EXPECT_TRUE(Journals("out/").empty());
            continue;
        }
        EXPECT_NE(group.ChangedUnder().find(c.changed), std::string::npos) << group.ChangedUnder();
        EXPECT_EQ(std::string(tmsysfile::LastErrorText().View()), group.ChangedUnder());
        EXPECT_TRUE(group.NotPutBack().IsEmpty());
    }
}

// A copy of a journal whose journal folder cannot be opened (the output folder moved away, a disk not
// mounted) never decides on its own whether its commit has ended. Another copy's folder that holds none
// tells it has (the journal folder's copy goes first), and the commit is finished where it can be seen;
// else the files must tell it (every target holding its new content and its earlier contents going), or
// nothing is changed: a commit that had switched every target is never put back, nor one that had switched
// some. Settled, the files stay as they are, and the commit's own files go where they can be reached.
TEST_F(Journal, CopyWhoseJournalFolderCannotBeOpenedNeverDecidesAlone) {
    struct Case {
        const char* what;
        commit_step_kind kind;  // the step at which the commit stops: the n-th of its kind
        int nth;
        const char* from;  // the folder whose copy the recovery is given
        tmsysfile_journal_recovery::outcome result;
        const char* t;  // what tbf/t.tbf holds afterwards
        const char* d;  // what db/d.wad holds afterwards
    };
    const Case cases[] = {
        {"switched, the journal folder's copy gone", commit_step_kind::kForget, 2, "tbf/", kRefused, "new t",
         "new d"},
        {"switched, two copies gone", commit_step_kind::kForget, 3, "db/", kCompleted, "new t", "new d"},
        {"part switched", commit_step_kind::kExchange, 2, "tbf/", kRefused, "old t", "old d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* top : {"out", "moved", "tbf", "db"}) fs::remove_all(top);
        Put("out/a.bin", "old a");
        Put("tbf/t.tbf", "old t");
        Put("db/d.wad", "old d");
        int seen = 0;
        tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step& step) {
            const bool stop = step.kind == c.kind && ++seen == c.nth;
            return tmsysfile::commit_step_answer{stop ? commit_step_action::kStop : commit_step_action::kGo};
        });
        {
            tmsysfile_write_group group(P("out/"), "the test's files");
            ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("new a")) &&
                        group.Write(P("tbf/t.tbf"), kPut("new t")) &&
                        group.Write(P("db/d.wad"), kPut("new d")));
            EXPECT_FALSE(group.Commit());
        }
        tmsysfile::SetCommitStepFault(nullptr);
        fs::rename("out", "moved");
        const std::vector<std::string> copies = Journals(c.from);
        ASSERT_EQ(copies.size(), 1u);
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(copies[0]), Anywhere());
        EXPECT_EQ(r.result, c.result) << r.reason.View();
        EXPECT_EQ(Get("tbf/t.tbf"), c.t);
        EXPECT_EQ(Get("db/d.wad"), c.d);
        if (c.result == kRefused) {
            EXPECT_NE(
                r.reason.View().find(fs::canonical(root_).string() + "/out/' (No such file or directory)"),
                std::string_view::npos)
                << r.reason.View();
            const tmsysfile_journal_recovery settled = tmsysfile::SettleJournal(P(copies[0]), Anywhere());
            EXPECT_EQ(settled.result, tmsysfile_journal_recovery::kSettled) << settled.reason.View();
            EXPECT_EQ(Get("tbf/t.tbf"), c.t) << "kept as it is";
            EXPECT_EQ(Get("db/d.wad"), c.d);
        }
        // What is left lies in the folder moved away, or (finished) in a folder without a copy, where the
        // sweep takes it.
        for (const std::string& left : Leftovers()) {
            const bool swept = c.result == kCompleted && left.find("/tbf/") != std::string::npos;
            EXPECT_TRUE(swept || left.find("/moved/") != std::string::npos) << left;
        }
    }
}

// A journal another user owns is not read: refused with its reason, nothing it names is touched, and it
// names no file to keep.
TEST_F(Journal, JournalAnotherUserOwnsIsNotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string journal_path = StopCommit(3);
    ASSERT_EQ(chown(journal_path.c_str(), 4242, 4242), 0);
    const std::map<std::string, std::string> stopped = Tree();
    const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journal_path), Anywhere());
    EXPECT_EQ(r.result, kRefused);
    EXPECT_TRUE(r.other_user);
    EXPECT_NE(r.reason.View().find("another user (user id 4242)"), std::string_view::npos) << r.reason.View();
    EXPECT_TRUE(r.targets.IsEmpty() && r.kept.IsEmpty());
    EXPECT_TRUE(Tree() == stopped);
}

// Another user's journal names its commit's files for the sweep alone: the earlier contents it keeps and the
// new content it never switched stay through a sweep of every folder it names, whoever owns them, and a
// recovery of the journal (once it is this user's again) still puts every target back. A journal that
// fails a check names nothing, with its reason.
TEST_F(Journal, AnotherUsersJournalKeepsItsFilesFromTheSweep) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string journal_path = StopCommit(3);  // a and b switched, c not moved
    ASSERT_EQ(chown(journal_path.c_str(), 4242, 4242), 0);
    Put("out/.tm-999999-1.tmp", "what an ended run of this user left");
    tmlist<tmsysfile_identity> kept;
    tmstring8 why;
    ASSERT_TRUE(tmsysfile::FilesOfJournal(P(journal_path), kept, why)) << why.View();
    EXPECT_EQ(kept.Count(), 3u) << "a's and b's earlier contents, c's new one";
    EXPECT_EQ(tmsysfile::RemoveStaleTemporaries(P("out/"), kept.Span()), 1u);
    EXPECT_EQ(tmsysfile::RemoveStaleTemporaries(P("out/sub/"), kept.Span()), 0u);

    ASSERT_EQ(chown(journal_path.c_str(), geteuid(), getegid()), 0);
    const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journal_path), Anywhere());
    EXPECT_EQ(r.result, tmsysfile_journal_recovery::kPutBack) << r.reason.View();
    EXPECT_EQ(Get("out/a.bin"), "old a");
    EXPECT_EQ(Get("out/sub/b.bin"), "old b");
    EXPECT_FALSE(fs::exists("out/c.bin"));

    Put("out/.tm-1-1.journal", "tarmacker commit journal 3\nnot a journal\n");
    kept.Clear();
    EXPECT_FALSE(tmsysfile::FilesOfJournal(P("out/.tm-1-1.journal"), kept, why));
    EXPECT_FALSE(why.IsEmpty());
    EXPECT_TRUE(kept.IsEmpty());
}

// Settling keeps every target as it is, whatever it holds, names what each holds, and removes the journal's
// copies and the commit's own files (the earlier contents it kept, new contents never switched).
TEST_F(Journal, SettledJournalKeepsTheTargetsAsTheyAre) {
    const std::string journal_path = StopCommit(2);  // a switched, b and c not
    Put("out/sub/b.bin", "b by hand");
    const tmsysfile_journal_recovery r = tmsysfile::SettleJournal(P(journal_path), Anywhere());
    EXPECT_EQ(r.result, tmsysfile_journal_recovery::kSettled) << r.reason.View();
    EXPECT_EQ(Get("out/a.bin"), "new a");
    EXPECT_EQ(Get("out/sub/b.bin"), "b by hand");
    EXPECT_FALSE(fs::exists("out/c.bin"));
    ASSERT_EQ(r.files.Count(), 3u);
    EXPECT_EQ(r.files[0].what, tmsysfile_recovered_file::kFinished);
    EXPECT_EQ(r.files[1].what, tmsysfile_recovered_file::kOther);
    EXPECT_EQ(r.files[2].what, tmsysfile_recovered_file::kAsBefore);
    EXPECT_EQ(r.removed.Count(), 3u) << "a's earlier content, b's and c's new ones";
    EXPECT_TRUE(Journals("out/").empty());
    for (const auto& [path, bytes] : Tree()) EXPECT_EQ(path.find(".tm-"), std::string::npos) << path;
}

// A journal refused for a folder another run holds is not settled while it is held; refused for a link that
// leads elsewhere, settling removes its copies and touches nothing behind the link.
TEST_F(Journal, RefusedJournalIsSettledOnlyWhileItsFoldersAreHeld) {
    Put("out/xful/x.bin", "old x");
    Put("tbf/xful.tbf", "old tbf");
    int steps = 0;
    tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step&) {
        return tmsysfile::commit_step_answer{++steps >= 2 ? commit_step_action::kStop
                                                          : commit_step_action::kGo};
    });
    {
        tmsysfile_write_group group(P("out/"), "airport 'xful'");
        ASSERT_TRUE(group.Write(P("out/xful/x.bin"), kPut("new x")) &&
                    group.Write(P("tbf/xful.tbf"), kPut("new tbf")));
        EXPECT_FALSE(group.Commit());
    }
    tmsysfile::SetCommitStepFault(nullptr);
    const std::vector<std::string> journals = Journals("out/");
    ASSERT_EQ(journals.size(), 1u);
    ASSERT_EQ(Journals("tbf/").size(), 1u) << "a copy in each folder the commit writes in";
    {
        tmsysfile_folder_lock other;
        ASSERT_EQ(other.Acquire(Abs("tbf")), tmsysfile_folder_lock::kHeld);
        const std::map<std::string, std::string> held = Tree();
        const tmsysfile_journal_recovery r = tmsysfile::SettleJournal(P(journals[0]), Anywhere());
        EXPECT_EQ(r.result, kRefused);
        EXPECT_NE(r.reason.View().find("another run holds"), std::string_view::npos) << r.reason.View();
        EXPECT_TRUE(Tree() == held);
    }
    // A copy elsewhere: another folder than the one the commit wrote.
    fs::copy("out/xful", "away", fs::copy_options::recursive);
    fs::remove_all("out/xful");
    fs::create_directory_symlink("../away", "out/xful");
    const std::map<std::string, std::string> away = Tree("away");
    const tmsysfile_journal_recovery r = tmsysfile::SettleJournal(P(journals[0]), Anywhere());
    EXPECT_EQ(r.result, tmsysfile_journal_recovery::kSettled) << r.reason.View();
    EXPECT_TRUE(Journals("out/").empty() && Journals("tbf/").empty());
    EXPECT_TRUE(Tree("away") == away) << "nothing behind the link is touched";
}

// What goes to the disk, in order: the parent of every folder the group created before the journal that
// needs it (in either sync setting), each journal copy's folder after the copy is removed, the journal
// folder's before any other copy goes; and the parent of each level CreateFolderPathDurably makes.
TEST_F(Journal, ParentsOfCreatedFoldersAreSyncedBeforeTheJournalAndItsFoldersAfterItsRemoval) {
    struct event {
        tmsysfile::sync_event::kind what;
        std::string path;
    };
    for (const tmsysfile::commit_sync sync :
         {tmsysfile::commit_sync::kEverything, tmsysfile::commit_sync::kJournal}) {
        fs::remove_all("out");
        fs::remove_all("tbf");
        fs::create_directories("out");
        fs::create_directories("tbf");
        std::vector<event> events;
        tmsysfile::SetSyncObserver([&](const tmsysfile::sync_event& e) {
            events.push_back({e.what, Text(e.path)});
        });
        tmsysfile::SetCommitSync(sync);
        {
            tmsysfile_write_group group(P("out/"), "airport 'xful'");
            ASSERT_TRUE(group.CreateFolder(P("out/ch/")) && group.CreateFolder(P("out/ch/xful/")));
            ASSERT_TRUE(group.Write(P("out/ch/xful/x.bin"), kPut("x")) &&
                        group.Write(P("tbf/xful.tbf"), kPut("t")));
            ASSERT_TRUE(group.Commit());
        }
        tmsysfile::SetSyncObserver(nullptr);
        const auto first = [&](tmsysfile::sync_event::kind what, const std::string& path, size_t from = 0) {
            for (size_t i = from; i < events.size(); ++i) {
                if (events[i].what == what && events[i].path == path) return i;
            }
            return events.size();
        };
        size_t journal = events.size();
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].what == tmsysfile::sync_event::kJournalWritten) journal = std::min(journal, i);
        }
        ASSERT_LT(journal, events.size());
        EXPECT_LT(first(tmsysfile::sync_event::kFolder, "out/"), journal) << "the parent of out/ch/";
        EXPECT_LT(first(tmsysfile::sync_event::kFolder, "out/ch/"), journal) << "the parent of out/ch/xful/";
        size_t removed = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].what != tmsysfile::sync_event::kJournalRemoved) continue;
            ++removed;
            const std::string folder = events[i].path.substr(0, events[i].path.rfind('/') + 1);
            EXPECT_LT(first(tmsysfile::sync_event::kFolder, folder, i + 1), events.size())
                << events[i].path << ": its folder synced after its removal";
        }
        EXPECT_EQ(removed, 2u) << "a copy in out/ and one in tbf/";
        // The journal folder's copy goes first, its removal on the disk before the other copy goes: a copy
        // found without it is always one of a commit that has ended.
        std::vector<size_t> removals;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].what == tmsysfile::sync_event::kJournalRemoved) removals.push_back(i);
        }
        ASSERT_EQ(removals.size(), 2u);
        EXPECT_EQ(events[removals[0]].path.rfind("out/", 0), 0u) << events[removals[0]].path;
        EXPECT_LT(first(tmsysfile::sync_event::kFolder, "out/", removals[0] + 1), removals[1]);
    }

    std::vector<std::string> synced;
    tmsysfile::SetSyncObserver([&](const tmsysfile::sync_event& e) {
        if (e.what == tmsysfile::sync_event::kFolder) synced.push_back(Text(e.path));
    });
    ASSERT_TRUE(tmsysfile::CreateFolderPathDurably(P("made/a/b")));
    EXPECT_TRUE(fs::is_directory("made/a/b"));
    EXPECT_EQ(synced, (std::vector<std::string>{"./", "made/", "made/a/"}));
}

// A folder that cannot be made names the first level that cannot be, with the system's reason, and gives
// the levels it made before (parents first) for a caller that takes them back.
TEST_F(Journal, FolderPathThatCannotBeMadeNamesItsFirstLevel) {
    struct Case {
        const char* folder;
        const char* failed;
        int error;
        std::vector<std::string> made;
    };
    const Case cases[] = {
        {"new/a/b/", "", 0, {"new/", "new/a/", "new/a/b/"}},
        {"file/a/b/", "file/a/", ENOTDIR, {}},
        {"file/", "file/", ENOTDIR, {}},
        {"file", "file/", ENOTDIR, {}},
        {"new\\a", "", 0, {"new/", "new/a/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        fs::remove_all("new");
        Put("file", "a file");
        tmlist<tmfilename> made;
        tmfilename failed;
        EXPECT_EQ(tmsysfile::CreateFolderPathDurably(P(c.folder), &made, &failed), c.error == 0);
        EXPECT_EQ(Text(failed), c.failed);
        if (c.error != 0) {
            EXPECT_EQ(tmsysfile::LastError(), c.error);
        }
        std::vector<std::string> made_text;
        for (const tmfilename& level : made) made_text.push_back(Text(level));
        EXPECT_EQ(made_text, c.made);
    }
}

// A durable write replaces the file in one rename of its synced temporary file, then syncs the folder; one
// that fails (the write-fault seam, a folder in the file's place, a folder that is not there) leaves the
// file as it was, with the reason, and no temporary file behind.
TEST_F(Journal, DurableWriteReplacesTheFileOrLeavesItAsItWas) {
    struct Case {
        const char* what;
        const char* path;
        bool fault;  // the write-fault seam fails the path
        int error;   // 0: written
    };
    const Case cases[] = {
        {"written", "out/f.json", false, 0},
        {"failed by the seam", "out/f.json", true, ENOSPC},
        {"a folder in its place", "out/folder.json", false, EISDIR},
        {"its folder is not there", "missing/f.json", false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        Put("out/f.json", "old");
        Put("out/folder.json/inside", "kept");
        const std::map<std::string, std::string> before = Tree();
        std::vector<std::string> events;
        tmsysfile::SetSyncObserver([&](const tmsysfile::sync_event& e) { events.push_back(Text(e.path)); });
        tmsysfile::SetWriteFault([&](const tmfilename& target) { return c.fault && Text(target) == c.path; },
                                 ENOSPC);
        const std::string_view bytes = "new";
        const bool written = tmsysfile::WriteFileDurably(
            P(c.path), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        tmsysfile::SetWriteFault(nullptr);
        tmsysfile::SetSyncObserver(nullptr);
        EXPECT_EQ(written, c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(Get(c.path), "new");
            EXPECT_EQ(events, (std::vector<std::string>{c.path, "out/"})) << "the file, then its folder";
        } else {
            EXPECT_EQ(tmsysfile::LastError(), c.error);
            EXPECT_TRUE(Tree() == before) << "as it was";
        }
        EXPECT_TRUE(Leftovers().empty());
    }
}

// The reader is linear: a journal of 1,000,000 files (each a new target of its own name) reads whole, and is
// found to name a target twice when its last file repeats its first, in under forty times what the least
// reader of the file spends: reading its bytes and computing their check sum once (bench/storage_journal.cpp
// measures some ten times). Both are measured in this thread's processor time, the least of three runs, so
// that a busy machine slows both alike; a reader that went back over the files for each file would take
// thousands of times as long. Optimised builds only: a sanitizer slows the two unequally.
TEST_F(Journal, MillionFilesReadWithinFortyBareReadsAndSums) {
    constexpr int kFiles = 1'000'000;
    std::string bytes = "tarmacker commit journal 2\nlabel 5\nmany!\ntaken 1\nroots 1\n";
    const std::string out = (fs::canonical(root_) / "out").string() + "/";
    fs::create_directories("out");
    bytes += "root " + std::to_string(out.size()) + "\n" + out + "\nfolders 1\nfolder 0 0\n\nreached 1 2 " +
             std::to_string(out.size()) + "\n" + out + "\nfiles " + std::to_string(kFiles) + "\n";
    const std::string content = " 1 2 3 4 5 0123456789abcdef0123456789abcdef\n";
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i == kFiles - 1 ? 0 : i) + ".bin";
        bytes += "file 0 0 " + std::to_string(name.size()) + "\n" + name + "\nnew" + content +
                 "staged 11\n.tm-1-1.tmp\n";
    }
    bytes = Resummed(bytes + "end \n");
    Put("out/.tm-1-1.journal", bytes);
    const tmfilename journal = P("out/.tm-1-1.journal");
    const int runs = kOptimised ? 3 : 1;
    const double seconds = LeastThreadCpuSeconds(runs, [&] {
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(journal, {});
        EXPECT_EQ(r.result, tmsysfile_journal_recovery::kUnreadable);
        EXPECT_NE(r.reason.View().find("twice"), std::string_view::npos) << r.reason.View();
    });
    if (kOptimised) {
        const tmdigest whole = TmDigestOf(std::string_view(bytes));
        const double bare = LeastThreadCpuSeconds(runs, [&] {
            std::string read(bytes.size(), '\0');
            std::ifstream("out/.tm-1-1.journal", std::ios::binary)
                .read(read.data(), static_cast<std::streamsize>(read.size()));
            EXPECT_TRUE(TmDigestOf(std::string_view(read)) == whole) << "the bytes read are the journal's";
        });
        EXPECT_LT(seconds, 40 * bare)
            << bytes.size() << " bytes read in " << seconds << " s, read and summed in " << bare << " s";
        RecordProperty("bare_seconds", std::to_string(bare));
    }
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("a journal of %d files (%zu bytes) read in %.3f s of processor time\n", kFiles, bytes.size(),
                seconds);
}

}  // namespace

}  // namespace tmsysfile_journal_test

#undef TM_JOURNAL_TEST_SANITIZED
