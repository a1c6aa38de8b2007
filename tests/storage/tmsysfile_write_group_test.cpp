// Write groups: all of their targets change or none, also when the commit ends at any of its steps as a
// killed process would (the journal's recovery then puts every target back), where the file system cannot
// exchange two files or has no hard links, and where a put-back fails (nothing lost: the old content waits
// under a name the group and the journal give). Journals are read as outside input.
#include "storage/tmsysfile_write_group.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmsysfile.h"
#include "storage/tmdigest.h"
#include "tests/foundation/scratch_folder_test.h"
#include "tests/storage/journal_text_test_util.h"

namespace tmsysfile_write_group_test {

namespace {

namespace fs = std::filesystem;
using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;

using namespace file_layer_test;
using journal_text_test::Resummed;

// Ends the seams with the scope, also when an assertion leaves the test early.
struct seam_scope {
    explicit seam_scope(tmsysfile::commit_step_fault fault) {
        tmsysfile::SetCommitStepFault(std::move(fault));
    }
    ~seam_scope() {
        tmsysfile::SetCommitStepFault(nullptr);
        tmsysfile::SetWriteFault(nullptr);
        tmsysfile::SetCommitSync(tmsysfile::commit_sync::kEverything);
    }
};

// A recovery that may take every folder its journal names.
tmsysfile::recovery_scope Anywhere() {
    return {{}, true, {}, {}};
}

// Every test works in a fresh temporary folder, which is also the current folder while it runs.
class WriteGroup : public scratch_folder_test {
protected:
    // Files and folders below the root (relative) with the files' bytes.
    std::map<std::string, std::string> Tree() {
        std::map<std::string, std::string> tree;
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            tree[fs::relative(e.path(), root_).string()] = e.is_directory() ? "<folder>" : Get(e.path());
        }
        return tree;
    }
    std::vector<std::string> Journals(const std::string& folder) {
        std::vector<std::string> names;
        for (const tmfilename& path : tmsysfile::ListJournals(P(folder))) names.push_back(Text(path));
        return names;
    }
    // Recovers the one journal in out/, every folder allowed (a default recovery when there is not one).
    tmsysfile_journal_recovery RecoverOnlyJournal() {
        const std::vector<std::string> journals = Journals("out/");
        EXPECT_EQ(journals.size(), 1u);
        if (journals.size() != 1) return {};
        return tmsysfile::RecoverJournal(P(journals[0]), Anywhere());
    }
};

const auto kPut = [](std::string_view text) {
    return [text](const tmfilename& path) { return tmsysfile::WriteFile(path, Bytes(text)); };
};

// A write group changes all of its targets or none: committed, every target holds its new content (new
// targets too); a failed write or an ended group leaves every target as it was; a commit that meets a
// target turned into a folder (EISDIR), or into a link or another entry that is no file (EINVAL: no
// journal could name what it holds), changes nothing. No temporary file stays in any case.
TEST_F(WriteGroup, WriteGroupReplacesAllTargetsOrNone) {
    enum class at_c { kNothing, kFolder, kLink, kPipe };  // what c.bin becomes before the commit
    struct Case {
        const char* what;
        bool fail_second_write;  // the seam fails b.bin
        bool end_without_commit;
        at_c c_becomes;
        bool changed;  // the targets hold the new contents afterwards
        int error;     // the failed commit's reason
    };
    const Case cases[] = {
        {"committed", false, false, at_c::kNothing, true, 0},
        {"second write fails", true, false, at_c::kNothing, false, 0},
        {"ended without commit", false, true, at_c::kNothing, false, 0},
        {"commit meets a folder", false, false, at_c::kFolder, false, EISDIR},
        {"commit meets a link", false, false, at_c::kLink, false, EINVAL},
        {"commit meets a pipe", false, false, at_c::kPipe, false, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        Put("out/a.bin", "old a");
        Put("out/b.bin", "old b");
        tmsysfile::SetWriteFault(
            [&](const tmfilename& target) { return c.fail_second_write && Text(target) == "out/b.bin"; });
        bool written = true;
        bool committed = false;
        {
            tmsysfile_write_group group;
            written = group.Write(P("out/a.bin"), kPut("new a"));
            EXPECT_EQ(Get("out/a.bin"), "old a") << "nothing moves before the commit";
            EXPECT_EQ(AsText([&] {
                          tmbytes bytes;
                          tmsysfile::ReadFile(group.Staged(P("out/a.bin")), bytes, 0, 0);
                          return bytes;
                      }()),
                      "new a");
            written = written && group.Write(P("out/b.bin"), [&](const tmfilename& path) {
                return tmsysfile::CopyFile(group.Staged(P("out/a.bin")), path);
            });
            written = written && group.Write(P("out/c.bin"), kPut("new c"));
            tmsysfile::SetWriteFault(nullptr);
            if (c.c_becomes == at_c::kFolder) fs::create_directory("out/c.bin");
            if (c.c_becomes == at_c::kLink) fs::create_symlink("a.bin", "out/c.bin");
            if (c.c_becomes == at_c::kPipe) {
                ASSERT_EQ(mkfifo("out/c.bin", 0600), 0);
            }
            if (written && !c.end_without_commit) committed = group.Commit();
            if (c.error != 0) {
                EXPECT_EQ(tmsysfile::LastError(), c.error);
            }
        }
        EXPECT_EQ(written, !c.fail_second_write);
        EXPECT_EQ(committed, c.changed);
        EXPECT_EQ(Get("out/a.bin"), c.changed ? "new a" : "old a");
        EXPECT_EQ(Get("out/b.bin"), c.changed ? "new a" : "old b");
        if (c.c_becomes == at_c::kFolder) {
            EXPECT_TRUE(fs::is_directory("out/c.bin"));
        } else if (c.c_becomes == at_c::kLink) {
            EXPECT_EQ(fs::read_symlink("out/c.bin"), "a.bin") << "the link stays as it was";
        } else if (c.c_becomes == at_c::kPipe) {
            EXPECT_TRUE(fs::is_fifo("out/c.bin"));
        } else {
            EXPECT_EQ(fs::exists("out/c.bin"), c.changed);
        }
        EXPECT_TRUE(Leftovers().empty());
    }
}

// A target that holds its new content already is left out of the commit: it keeps its inode and time and no
// step of the commit touches it; a target of other bytes (of the same length too) is replaced. With every
// target unchanged the commit writes no journal.
TEST_F(WriteGroup, TargetsThatHoldTheirNewBytesAreNotReplaced) {
    const std::string big(300000, 'x');
    struct Case {
        const char* what;
        std::string old_content;
        std::string new_content;
        bool replaced;
    };
    const Case cases[] = {
        {"same bytes", "same", "same", false},
        {"same bytes, several blocks", big, big, false},
        {"same length, other bytes", "same", "SAME", true},
        {"other last byte of several blocks", big, big.substr(1) + "y", true},
        {"empty both", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories("out");
        Put("out/t.bin", c.old_content);
        Put("out/other.bin", "before");
        const timespec old_time{1'000'000'000, 0};
        const timespec times[2] = {old_time, old_time};
        ASSERT_EQ(utimensat(AT_FDCWD, "out/t.bin", times, 0), 0);
        struct stat before {};
        ASSERT_EQ(stat("out/t.bin", &before), 0);
        std::vector<std::string> stepped;
        {
            const seam_scope seam([&](const tmsysfile::commit_step& step) {
                stepped.emplace_back(step.target.ToUtf8().View());
                return tmsysfile::commit_step_answer{};
            });
            tmsysfile_write_group group(P("out/"), "test");
            ASSERT_TRUE(group.Write(P("out/t.bin"), kPut(c.new_content)));
            ASSERT_TRUE(group.Write(P("out/other.bin"), kPut("after")));
            ASSERT_TRUE(group.Commit());
        }
        struct stat after {};
        ASSERT_EQ(stat("out/t.bin", &after), 0);
        EXPECT_EQ(Get("out/t.bin"), c.new_content);
        EXPECT_EQ(Get("out/other.bin"), "after");
        EXPECT_EQ(after.st_ino != before.st_ino || after.st_mtim.tv_sec != old_time.tv_sec, c.replaced);
        // Replaced: its exchange, and the removal of its old content.
        EXPECT_EQ(std::count(stepped.begin(), stepped.end(), "out/t.bin"), c.replaced ? 2 : 0);
        EXPECT_TRUE(Journals("out").empty());
        EXPECT_TRUE(Leftovers().empty());
        fs::remove_all("out");
    }
    // Nothing changed at all: no step, no journal.
    fs::create_directories("out");
    Put("out/a.bin", "a");
    int steps = 0;
    {
        const seam_scope seam([&](const tmsysfile::commit_step&) {
            ++steps;
            return tmsysfile::commit_step_answer{};
        });
        tmsysfile_write_group group(P("out/"), "test");
        ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("a")));
        ASSERT_TRUE(group.Commit());
    }
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(Leftovers().empty());
}

// A group refuses a target that is a folder, and a writer that fails leaves nothing.
TEST_F(WriteGroup, WriteGroupRefusesFoldersAndFailedWriters) {
    fs::create_directories("out/folder.bin");
    tmsysfile_write_group group;
    EXPECT_FALSE(group.Write(P("out/folder.bin"), [](const tmfilename&) { return true; }));
    EXPECT_EQ(tmsysfile::LastError(), EISDIR);
    EXPECT_EQ(tmsysfile::LastErrorText().View(), std::string_view(std::strerror(EISDIR)));
    EXPECT_FALSE(group.Write(P("out/x.bin"), [](const tmfilename&) { return false; }));
    EXPECT_FALSE(group.Write(P("missing/x.bin"), [](const tmfilename&) { return true; }));
    EXPECT_TRUE(group.Staged(P("out/x.bin")).IsEmpty());
    EXPECT_TRUE(group.Commit()) << "an empty group commits";
    EXPECT_FALSE(fs::exists("out/x.bin"));
    EXPECT_TRUE(Leftovers().empty());
}

// A writer that names its files itself takes temporary files with Reserve; each joins the group only when
// Close confirms it: one not written, one the seam fails and one never closed change nothing (the last
// fails the commit as a whole). Of two contents closed for one target the later one stays.
TEST_F(WriteGroup, ReservedFilesJoinTheGroupWhenClosed) {
    const auto fill = [](const tmfilename& temporary, std::string_view text) {
        return tmsysfile::WriteFile(temporary, Bytes(text));
    };
    struct Case {
        const char* what;
        bool write_b;  // b.bin's writer succeeds
        bool seam_b;   // the seam fails b.bin
        bool close_b;  // b.bin's reservation is handed back
        bool committed;
    };
    const Case cases[] = {
        {"all closed", true, false, true, true},
        {"b not written", false, false, true, true},
        {"b failed by the seam", true, true, true, true},
        {"b never closed", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        Put("out/a.bin", "old a");
        Put("out/b.bin", "old b");
        std::vector<std::string> asked;
        tmsysfile::SetWriteFault([&](const tmfilename& target) {
            asked.push_back(Text(target));
            return c.seam_b && Text(target) == "out/b.bin";
        });
        bool committed = false;
        {
            tmsysfile_write_group group;
            const tmfilename first = group.Reserve(P("out/a.bin"));
            const tmfilename b = group.Reserve(P("out/b.bin"));
            const tmfilename second = group.Reserve(P("out/a.bin"));
            ASSERT_FALSE(first.IsEmpty());
            ASSERT_FALSE(b.IsEmpty());
            EXPECT_TRUE(group.Staged(P("out/a.bin")).IsEmpty()) << "nothing staged before it is closed";
            // The second content of a.bin is closed first: the one closed last stays.
            EXPECT_TRUE(group.Close(second, fill(second, "second a")));
            EXPECT_TRUE(group.Close(first, fill(first, "first a")));
            EXPECT_FALSE(group.Close(first, true)) << "closed already";
            EXPECT_EQ(tmsysfile::LastError(), EINVAL);
            if (c.close_b) {
                EXPECT_EQ(group.Close(b, c.write_b && fill(b, "new b")), c.write_b && !c.seam_b);
                if (c.seam_b) {
                    EXPECT_EQ(tmsysfile::LastError(), EIO);
                }
            }
            tmsysfile::SetWriteFault(nullptr);
            committed = group.Commit();
            if (!c.close_b) {
                EXPECT_EQ(tmsysfile::LastError(), EINVAL);
            }
        }
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(Get("out/a.bin"), c.committed ? "first a" : "old a");
        EXPECT_EQ(Get("out/b.bin"), c.committed && c.write_b && !c.seam_b ? "new b" : "old b");
        // The seam is asked about each target once, never about the writers' temporary files.
        for (const std::string& target : asked) EXPECT_EQ(target.rfind("out/", 0), 0u) << target;
        EXPECT_TRUE(std::none_of(asked.begin(), asked.end(),
                                 [](const std::string& t) { return t.find(".tm-") != std::string::npos; }));
        EXPECT_TRUE(Leftovers().empty());
    }
}

// A folder the group creates for its files goes again, when empty, unless the group commits (a commit that
// fails takes back what it moved into them first); one that was there before, and one that holds another
// writer's file, stays.
TEST_F(WriteGroup, FoldersAGroupCreatedGoWithoutACommit) {
    struct Case {
        const char* what;
        bool existed;     // out/a/ was there before
        bool other_file;  // another writer puts a file into out/a/b/ meanwhile
        bool commit;
        bool commit_fails;  // a later target, out/late.bin, becomes a folder before the commit
        bool a_stays;
        bool b_stays;
    };
    const Case cases[] = {
        {"committed", false, false, true, false, true, true},
        {"ended without commit", false, false, false, false, false, false},
        {"the upper level was there", true, false, false, false, true, false},
        {"another writer's file is inside", false, true, false, false, true, true},
        {"the commit fails after moving a file in", false, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        fs::create_directories(c.existed ? "out/a" : "out");
        {
            tmsysfile_write_group group;
            ASSERT_TRUE(group.CreateFolder(P("out/a/")));
            ASSERT_TRUE(group.CreateFolder(P("out/a/b/")));
            ASSERT_TRUE(group.CreateFolder(P("out/a/b/"))) << "a folder that exists is taken as it is";
            ASSERT_TRUE(group.Write(P("out/a/b/x.bin"), [](const tmfilename& path) {
                return tmsysfile::WriteFile(path, Bytes("x"));
            }));
            if (c.other_file) Put("out/a/b/other.bin", "other");
            if (c.commit_fails) {
                ASSERT_TRUE(group.Write(P("out/late.bin"), [](const tmfilename& path) {
                    return tmsysfile::WriteFile(path, Bytes("late"));
                }));
                fs::create_directory("out/late.bin");
            }
            if (c.commit) {
                ASSERT_EQ(group.Commit(), !c.commit_fails);
            }
        }
        EXPECT_EQ(fs::is_directory("out/a"), c.a_stays);
        EXPECT_EQ(fs::is_directory("out/a/b"), c.b_stays);
        EXPECT_EQ(fs::exists("out/a/b/x.bin"), c.commit && !c.commit_fails);
        EXPECT_TRUE(Leftovers().empty());
    }
    tmsysfile_write_group group;
    Put("file", "x");
    EXPECT_FALSE(group.CreateFolder(P("file")));
    EXPECT_EQ(tmsysfile::LastError(), EEXIST);
    EXPECT_FALSE(group.CreateFolder(P("missing/deeper/")));
    EXPECT_EQ(tmsysfile::LastError(), ENOENT);
}

// A writer that fails for a reason of its own leaves no earlier call's reason behind it; one that fails for
// the system's reason leaves that.
TEST_F(WriteGroup, WriteGroupLeavesTheReasonOfItsOwnWrite) {
    tmbytes bytes;
    ASSERT_EQ(tmsysfile::ReadFile(P("missing"), bytes, 0, 0), tmsysfile::kCannotOpen);
    ASSERT_EQ(tmsysfile::LastError(), ENOENT);
    tmsysfile_write_group group;
    EXPECT_FALSE(group.Write(P("a.bin"), [](const tmfilename&) { return false; }));
    EXPECT_EQ(tmsysfile::LastError(), 0);
    EXPECT_FALSE(group.Write(
        P("b.bin"), [](const tmfilename&) { return tmsysfile::WriteFile(P("missing/x.bin"), Bytes("x")); }));
    EXPECT_EQ(tmsysfile::LastError(), ENOENT);
    EXPECT_TRUE(Leftovers().empty());
}

// --- Journaled commits ---

// How the switch of a commit goes where the file system can exchange two files, where it cannot (the seam
// fails each exchange as such a system does) and where it has no hard links either.
enum class switching { kExchange, kLink, kCopy };

const char* Name(switching s) {
    return s == switching::kExchange ? "exchange" : s == switching::kLink ? "hard link" : "copy";
}

// The seam's answer for a step of a commit that switches as s says, stopped or failed at its step number
// `at` (counted from 1 over the steps that are made; 0: none). steps counts them.
tmsysfile::commit_step_answer Answer(switching s, const tmsysfile::commit_step& step, int& steps, int at,
                                     commit_step_action action) {
    if (s != switching::kExchange && step.kind == commit_step_kind::kExchange)
        return {commit_step_action::kFail, EINVAL};
    if (s == switching::kCopy && step.kind == commit_step_kind::kLink)
        return {commit_step_action::kFail, EPERM};
    return {++steps == at ? action : commit_step_action::kGo, ENOSPC};
}

// The three targets of the commits below: two that exist and one that does not; with a removal, a fourth
// that exists and goes with the commit (staged between them).
void PutEarlier(const std::function<void(const std::string&, std::string_view)>& put, bool removal = false) {
    put("out/a.bin", "old a");
    put("out/sub/b.bin", "old b");
    if (removal) put("out/sub/d.bin", "old d");
}

bool StageAll(tmsysfile_write_group& group, bool removal = false) {
    return group.Write(P("out/a.bin"), kPut("new a")) && group.Write(P("out/sub/b.bin"), kPut("new b")) &&
           (!removal || group.Remove(P("out/sub/d.bin"))) && group.Write(P("out/c.bin"), kPut("new c"));
}

// A journaled commit stopped at any of its steps up to the removal of its journal (as a process killed
// there: nothing after the step is made, nothing is cleaned up) leaves its journal, and the recovery puts
// every target back byte for byte, removing the new target and every file of the commit; failed at any of
// those steps instead, the commit itself puts everything back. Stopped or failed while it removes the old
// contents, once the journal is gone, the commit is done: every target is new, and what is left of the old
// contents are temporary files no journal names, which the sweep clears. Each way of switching, both ways of
// syncing, and with a target to remove among them.
TEST_F(WriteGroup, CommitEndedAtAnyStepIsPutBackWhole) {
    const auto put = [this](const std::string& path, std::string_view text) { Put(path, text); };
    const auto committed = [this](bool removal) {
        EXPECT_EQ(Get("out/a.bin"), "new a");
        EXPECT_EQ(Get("out/sub/b.bin"), "new b");
        EXPECT_EQ(Get("out/c.bin"), "new c");
        EXPECT_FALSE(fs::exists("out/sub/d.bin"));
        EXPECT_TRUE(Journals("out/").empty());
        tmsysfile::RemoveStaleTemporaries(P("out/"));
        tmsysfile::RemoveStaleTemporaries(P("out/sub/"));
        EXPECT_TRUE(Leftovers().empty());
        (void)removal;
    };
    for (const bool removal : {false, true}) {
        for (const tmsysfile::commit_sync sync :
             {tmsysfile::commit_sync::kEverything, tmsysfile::commit_sync::kJournal}) {
            for (const switching s : {switching::kExchange, switching::kLink, switching::kCopy}) {
                SCOPED_TRACE(removal ? "with a removal" : "without a removal");
                // The steps of a whole commit, counted once, and their kinds.
                int count = 0;
                std::vector<commit_step_kind> kinds;
                {
                    fs::remove_all("out");
                    PutEarlier(put, removal);
                    const seam_scope seam([&](const tmsysfile::commit_step& step) {
                        const tmsysfile::commit_step_answer answer =
                            Answer(s, step, count, 0, commit_step_action::kGo);
                        if (static_cast<int>(kinds.size()) < count) kinds.push_back(step.kind);
                        return answer;
                    });
                    tmsysfile::SetCommitSync(sync);
                    tmsysfile_write_group group(P("out/"), "the test's files");
                    ASSERT_TRUE(StageAll(group, removal));
                    ASSERT_TRUE(group.Commit());
                    committed(removal);
                }
                // The switch, the journal's removal, the removal of each old content.
                const int old_contents = removal ? 3 : 2;
                EXPECT_EQ(count, (s == switching::kExchange ? 3 : 5) + (removal ? 1 : 0) + 1 + old_contents)
                    << Name(s);
                ASSERT_EQ(static_cast<int>(kinds.size()), count);
                EXPECT_EQ(std::count(kinds.begin(), kinds.end(), commit_step_kind::kForget), 1);
                EXPECT_EQ(std::count(kinds.begin(), kinds.end(), commit_step_kind::kDiscard), old_contents);
                for (int at = 1; at <= count; ++at) {
                    const bool done = kinds[at - 1] == commit_step_kind::kDiscard;
                    for (const commit_step_action action :
                         {commit_step_action::kStop, commit_step_action::kFail}) {
                        SCOPED_TRACE(std::string(Name(s)) +
                                     (action == commit_step_action::kStop ? ", stopped" : ", failed") +
                                     " at step " + std::to_string(at));
                        fs::remove_all("out");
                        PutEarlier(put, removal);
                        const std::map<std::string, std::string> before = Tree();
                        int steps = 0;
                        const seam_scope seam([&](const tmsysfile::commit_step& step) {
                            return Answer(s, step, steps, at, action);
                        });
                        tmsysfile::SetCommitSync(sync);
                        {
                            tmsysfile_write_group group(P("out/"), "the test's files");
                            ASSERT_TRUE(StageAll(group, removal));
                            EXPECT_EQ(group.Commit(), done && action == commit_step_action::kFail);
                            EXPECT_TRUE(group.NotPutBack().IsEmpty());
                        }
                        if (done) {
                            committed(removal);
                            continue;
                        }
                        if (action == commit_step_action::kFail) {
                            EXPECT_EQ(tmsysfile::LastError(), ENOSPC) << "the failed step's reason";
                            EXPECT_TRUE(Tree() == before) << "the commit put everything back";
                            continue;
                        }
                        tmsysfile::SetCommitStepFault(nullptr);
                        const tmsysfile_journal_recovery r = RecoverOnlyJournal();
                        EXPECT_EQ(r.result, tmsysfile_journal_recovery::kPutBack) << r.reason.View();
                        EXPECT_EQ(r.label.View(), "the test's files");
                        EXPECT_EQ(r.targets.Count(), removal ? 4u : 3u);
                        EXPECT_TRUE(Tree() == before) << "every target as it was, no file of the commit left";
                    }
                }
            }
        }
    }
}

// A target to remove goes with the commit and only with it: committed, it is gone and its old content with
// it; a commit that fails after the removal puts it back (the same file, its inode kept); one that is not
// there is left out of the commit; a later write of the target replaces its removal and a later removal a
// write; a folder is refused.
TEST_F(WriteGroup, RemovalGoesWithTheCommitOrNotAtAll) {
    struct Case {
        const char* what;
        std::vector<std::string> staged;  // "w <path>": written, "r <path>": removal, in order
        bool fail_move;                   // the seam fails the move of the new target c.bin
        bool committed;
        std::map<std::string, std::string> after;  // out/'s files afterwards
        std::vector<std::string> stepped;          // the targets the switch stepped on
    };
    const Case cases[] = {
        {"committed",
         {"w out/a.bin", "r out/d.bin", "w out/c.bin"},
         false,
         true,
         {{"a.bin", "new"}, {"c.bin", "new"}},
         {"out/a.bin", "out/d.bin", "out/c.bin"}},
        {"a later step fails",
         {"w out/a.bin", "r out/d.bin", "w out/c.bin"},
         true,
         false,
         {{"a.bin", "old a"}, {"d.bin", "old d"}},
         {"out/a.bin", "out/d.bin", "out/c.bin", "out/d.bin", "out/a.bin"}},
        {"a missing target is left out",
         {"r out/none.bin", "w out/a.bin"},
         false,
         true,
         {{"a.bin", "new"}, {"d.bin", "old d"}},
         {"out/a.bin"}},
        {"removal, then written",
         {"r out/d.bin", "w out/d.bin"},
         false,
         true,
         {{"a.bin", "old a"}, {"d.bin", "new"}},
         {"out/d.bin"}},
        {"written, then removal",
         {"w out/d.bin", "r out/d.bin"},
         false,
         true,
         {{"a.bin", "old a"}},
         {"out/d.bin"}},
        {"only removals, none there",
         {"r out/none.bin"},
         false,
         true,
         {{"a.bin", "old a"}, {"d.bin", "old d"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        Put("out/a.bin", "old a");
        Put("out/d.bin", "old d");
        struct stat before {};
        ASSERT_EQ(stat("out/d.bin", &before), 0);
        std::vector<std::string> stepped;
        {
            const seam_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
                // The switch and its put-backs; not the end of the commit.
                if (step.kind != commit_step_kind::kForget && step.kind != commit_step_kind::kDiscard)
                    stepped.push_back(Text(step.target));
                if (c.fail_move && step.kind == commit_step_kind::kMove)
                    return {commit_step_action::kFail, ENOSPC};
                return {};
            });
            tmsysfile_write_group group(P("out/"), "the test's files");
            for (const std::string& staged : c.staged) {
                const tmfilename target = P(staged.substr(2));
                ASSERT_TRUE(staged[0] == 'r' ? group.Remove(target) : group.Write(target, kPut("new")));
            }
            EXPECT_EQ(group.Commit(), c.committed);
            EXPECT_TRUE(group.NotPutBack().IsEmpty());
        }
        std::map<std::string, std::string> after;
        for (const auto& [path, bytes] : Tree()) after[fs::path(path).filename().string()] = bytes;
        after.erase("out");
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(stepped, c.stepped);
        struct stat now {};
        if (c.after.count("d.bin") && c.after.at("d.bin") == "old d") {
            ASSERT_EQ(stat("out/d.bin", &now), 0);
            EXPECT_EQ(now.st_ino, before.st_ino) << "the same file is put back";
        }
        EXPECT_TRUE(Leftovers().empty());
    }
    fs::create_directories("out/folder.bin");
    tmsysfile_write_group group;
    EXPECT_FALSE(group.Remove(P("out/folder.bin")));
    EXPECT_EQ(tmsysfile::LastError(), EISDIR);
    EXPECT_TRUE(group.Commit());
    EXPECT_TRUE(fs::is_directory("out/folder.bin"));
}

// A put-back that fails (here the second target's, after the new target's move failed) leaves that target
// new and its old content under the name the group gives, and keeps the journal; the other targets are put
// back. The next recovery puts it back too; one whose put-back fails again keeps the journal and names the
// files no sweep may remove.
TEST_F(WriteGroup, FailedPutBackLosesNothingAndTheNextRecoveryFinishesIt) {
    for (const switching s : {switching::kExchange, switching::kLink}) {
        SCOPED_TRACE(Name(s));
        fs::remove_all("out");
        Put("out/a.bin", "old a");
        Put("out/sub/b.bin", "old b");
        const std::map<std::string, std::string> before = Tree();
        int steps = 0;
        const seam_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
            if (step.kind == commit_step_kind::kMove) return {commit_step_action::kFail, ENOSPC};
            if (step.kind == commit_step_kind::kPutBack && Text(step.target).ends_with("sub/b.bin"))
                return {commit_step_action::kFail, EACCES};
            return Answer(s, step, steps, 0, commit_step_action::kGo);
        });
        tmfilename kept_journal;
        {
            tmsysfile_write_group group(P("out/"), "the test's files");
            ASSERT_TRUE(StageAll(group));
            EXPECT_FALSE(group.Commit());
            EXPECT_EQ(tmsysfile::LastError(), ENOSPC) << "the reason is the failed step's";
            ASSERT_EQ(group.NotPutBack().Count(), 1u);
            const tmsysfile_unrestored_file& left = group.NotPutBack()[0];
            EXPECT_EQ(Text(left.target), "out/sub/b.bin");
            EXPECT_EQ(left.error, EACCES);
            EXPECT_EQ(Get(Text(left.earlier)), "old b") << "the old content waits where the group says";
            kept_journal = group.KeptJournal();
            EXPECT_FALSE(kept_journal.IsEmpty());
        }
        EXPECT_EQ(Get("out/a.bin"), "old a");
        EXPECT_EQ(Get("out/sub/b.bin"), "new b");
        EXPECT_FALSE(fs::exists("out/c.bin"));
        EXPECT_EQ(Journals("out/"), std::vector<std::string>{Text(kept_journal)});

        // The next recovery meets the same refusal: it keeps the journal and names the files to keep, which
        // a sweep leaves; then, allowed, it puts the target back.
        tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(kept_journal, Anywhere());
        EXPECT_EQ(r.result, tmsysfile_journal_recovery::kNotPutBack);
        ASSERT_EQ(r.not_put_back.Count(), 1u);
        EXPECT_TRUE(Text(r.not_put_back[0].target).ends_with("/out/sub/b.bin"));
        EXPECT_EQ(r.not_put_back[0].error, EACCES);
        EXPECT_FALSE(r.kept.IsEmpty());
        tmsysfile::RemoveStaleTemporaries(P("out/sub/"), r.kept.Span());
        EXPECT_EQ(Get(Text(r.not_put_back[0].earlier)), "old b");
        tmsysfile::SetCommitStepFault(nullptr);
        r = tmsysfile::RecoverJournal(kept_journal, Anywhere());
        EXPECT_EQ(r.result, tmsysfile_journal_recovery::kPutBack);
        EXPECT_TRUE(Tree() == before);
    }
}

// A commit stopped before its last step (a.bin and sub/b.bin switched, c.bin not yet moved) whose files
// another process changed before the recovery: a target replaced by another file keeps that file and is
// named with where its old content waits (EEXIST); a target that is gone gets its old content back; one
// whose old content is gone keeps its new content and is named without it (ENOENT); a new target someone
// else made meanwhile is no file of the commit and stays as it is, named (EEXIST), while the commit's new
// content for it is kept. The other targets are put back either way, and a journal with a target it left
// beside a file of the commit stays, the commit's files kept from the sweep.
TEST_F(WriteGroup, RecoveryOfTargetsChangedAfterTheCommitEnded) {
    enum class change { kReplaceA, kRemoveA, kRemoveOldA, kMakeC };
    using recovery = tmsysfile_journal_recovery;
    struct Case {
        const char* what;
        switching s;
        change meanwhile;
        recovery::outcome result;
        const char* a;      // a.bin's bytes afterwards
        const char* named;  // the target in NotPutBack; empty: every target put back
        int error;          // its error
        const char* kept;   // the bytes of the commit's file kept for it; empty: none
    };
    const Case cases[] = {
        {"a replaced, exchanged", switching::kExchange, change::kReplaceA, recovery::kNotPutBack, "other a",
         "/out/a.bin", EEXIST, "old a"},
        {"a replaced, linked", switching::kLink, change::kReplaceA, recovery::kNotPutBack, "other a",
         "/out/a.bin", EEXIST, "old a"},
        {"a removed, exchanged", switching::kExchange, change::kRemoveA, recovery::kPutBack, "old a", "", 0,
         ""},
        {"a removed, linked", switching::kLink, change::kRemoveA, recovery::kPutBack, "old a", "", 0, ""},
        {"a's old content removed, exchanged", switching::kExchange, change::kRemoveOldA,
         recovery::kNotPutBack, "new a", "/out/a.bin", ENOENT, ""},
        {"a's old content removed, linked", switching::kLink, change::kRemoveOldA, recovery::kNotPutBack,
         "new a", "/out/a.bin", ENOENT, ""},
        {"c made by another", switching::kExchange, change::kMakeC, recovery::kNotPutBack, "old a",
         "/out/c.bin", EEXIST, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("out");
        PutEarlier([this](const std::string& path, std::string_view text) { Put(path, text); });
        {
            int steps = 0;
            const int last = c.s == switching::kExchange ? 3 : 5;  // c.bin's move
            const seam_scope seam([&](const tmsysfile::commit_step& step) {
                return Answer(c.s, step, steps, last, commit_step_action::kStop);
            });
            tmsysfile_write_group group(P("out/"), "the test's files");
            ASSERT_TRUE(StageAll(group));
            ASSERT_FALSE(group.Commit());
        }
        ASSERT_EQ(Get("out/a.bin"), "new a");
        ASSERT_EQ(Get("out/sub/b.bin"), "new b");
        const std::vector<std::string> journals = Journals("out/");
        ASSERT_EQ(journals.size(), 1u);
        std::string old_a;  // the file that holds a.bin's old content
        for (const std::string& path : Leftovers()) {
            if (Get(path) == "old a") old_a = path;
        }
        ASSERT_FALSE(old_a.empty());
        switch (c.meanwhile) {
            case change::kReplaceA:
                Put("out/other.bin", "other a");
                fs::rename("out/other.bin", "out/a.bin");
                break;
            case change::kRemoveA:
                fs::remove("out/a.bin");
                break;
            case change::kRemoveOldA:
                fs::remove(old_a);
                break;
            case change::kMakeC:
                Put("out/c.bin", "other c");
                break;
        }

        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(journals[0]), Anywhere());
        EXPECT_EQ(r.result, c.result) << r.reason.View();
        EXPECT_EQ(Get("out/a.bin"), c.a);
        EXPECT_EQ(Get("out/sub/b.bin"), "old b");
        EXPECT_EQ(fs::exists("out/c.bin"), c.meanwhile == change::kMakeC);
        if (c.meanwhile == change::kMakeC) {
            EXPECT_EQ(Get("out/c.bin"), "other c");
        }
        if (std::string_view(c.named).empty()) {
            EXPECT_TRUE(r.not_put_back.IsEmpty());
            EXPECT_TRUE(Leftovers().empty()) << "the journal and every file of the commit are gone";
            continue;
        }
        ASSERT_EQ(r.not_put_back.Count(), 1u);
        const tmsysfile_unrestored_file& left = r.not_put_back[0];
        EXPECT_TRUE(Text(left.target).ends_with(c.named)) << Text(left.target);
        EXPECT_EQ(left.error, c.error);
        EXPECT_EQ(Journals("out/"), journals) << "the journal stays";
        tmsysfile::RemoveStaleTemporaries(P("out/"), r.kept.Span());
        if (std::string_view(c.kept).empty()) {
            EXPECT_TRUE(left.earlier.IsEmpty());
        } else {
            EXPECT_EQ(Get(Text(left.earlier)), c.kept) << "kept where the recovery says, also from the sweep";
        }
        const size_t files = Leftovers().size();
        EXPECT_GE(files, 2u) << "the journal and what the commit keeps";
    }
}

// A commit whose step fails puts back what it switched, last first; stopped at one of those put-backs (as a
// process killed there), it leaves its journal, and the recovery puts back every target byte for byte, also
// the ones the commit had put back already. Each way of switching, failed at the last step or before it.
TEST_F(WriteGroup, CommitStoppedWhilePuttingBackIsPutBackWhole) {
    struct Case {
        switching s;
        int fail_at;  // the step that fails, counted as Answer counts
        int stop_at;  // the put-back that stops, counted from 1 over those asked
    };
    const Case cases[] = {
        {switching::kExchange, 3, 1},  // c's move fails; b's put-back stops
        {switching::kExchange, 3, 2},  // b is put back; a's put-back stops
        {switching::kExchange, 2, 1},  // b's exchange fails; a's put-back stops
        {switching::kLink, 5, 1},      // c's move fails; b's put-back stops
        {switching::kLink, 5, 2},      // b is put back; a's put-back stops
        {switching::kLink, 4, 1},      // b's replace fails (its second name goes); a's put-back stops
        {switching::kCopy, 5, 1},      // c's move fails; b's put-back stops
        {switching::kCopy, 5, 2},      // b's copy is put back; a's put-back stops
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.s)) + ", failed at step " + std::to_string(c.fail_at) +
                     ", stopped at put-back " + std::to_string(c.stop_at));
        fs::remove_all("out");
        PutEarlier([this](const std::string& path, std::string_view text) { Put(path, text); });
        const std::map<std::string, std::string> before = Tree();
        int steps = 0;
        int put_backs = 0;
        bool stopped = false;
        const seam_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
            if (step.kind != commit_step_kind::kPutBack)
                return Answer(c.s, step, steps, c.fail_at, commit_step_action::kFail);
            stopped = ++put_backs == c.stop_at;
            return {stopped ? commit_step_action::kStop : commit_step_action::kGo};
        });
        {
            tmsysfile_write_group group(P("out/"), "the test's files");
            ASSERT_TRUE(StageAll(group));
            EXPECT_FALSE(group.Commit());
            EXPECT_TRUE(group.NotPutBack().IsEmpty());
        }
        ASSERT_TRUE(stopped) << "the put-back was reached";
        EXPECT_FALSE(Tree() == before) << "the stop left a target new";
        tmsysfile::SetCommitStepFault(nullptr);
        const tmsysfile_journal_recovery r = RecoverOnlyJournal();
        EXPECT_EQ(r.result, tmsysfile_journal_recovery::kPutBack) << r.reason.View();
        EXPECT_TRUE(Tree() == before) << "every target as it was, no file of the commit left";
    }
}

// A commit's journal never takes the name of a journal that stays from an ended run (a process of the
// same number): the names after the commit's temporary files are taken, and the commit, stopped at its
// first step, leaves a journal of its own beside them, which puts its targets back.
TEST_F(WriteGroup, JournalTakesNoNameAJournalHasAlready) {
    PutEarlier([this](const std::string& path, std::string_view text) { Put(path, text); });
    const std::map<std::string, std::string> before = Tree();
    tmsysfile_write_group group(P("out/"), "the test's files");
    ASSERT_TRUE(StageAll(group));
    // The highest number of the staged temporary files (".tm-<process>-<n>.tmp") and the next 50 as
    // journals of an ended run.
    uint64_t last = 0;
    std::string prefix;
    for (const auto& e : fs::recursive_directory_iterator("out")) {
        const std::string name = e.path().filename().string();
        if (!name.ends_with(".tmp")) continue;
        const size_t dash = name.rfind('-');
        prefix = name.substr(0, dash + 1);
        last = std::max<uint64_t>(last, std::stoull(name.substr(dash + 1)));
    }
    ASSERT_FALSE(prefix.empty());
    std::map<std::string, std::string> earlier;
    for (uint64_t n = last + 1; n <= last + 50; ++n) {
        const std::string journal = "out/" + prefix + std::to_string(n) + ".journal";
        earlier[journal] = "an ended run's journal " + std::to_string(n);
        Put(journal, earlier[journal]);
    }
    {
        const seam_scope seam([](const tmsysfile::commit_step&) -> tmsysfile::commit_step_answer {
            return {commit_step_action::kStop};
        });
        EXPECT_FALSE(group.Commit());
    }
    for (const auto& [journal, bytes] : earlier) EXPECT_EQ(Get(journal), bytes) << journal;
    std::vector<std::string> journals = Journals("out/");
    ASSERT_EQ(journals.size(), earlier.size() + 1);
    std::string own;
    for (const std::string& journal : journals) {
        if (earlier.count(journal) == 0) own = journal;
    }
    ASSERT_FALSE(own.empty());
    const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P(own), Anywhere());
    EXPECT_EQ(r.result, tmsysfile_journal_recovery::kPutBack) << r.reason.View();
    for (const auto& [journal, bytes] : earlier) fs::remove(journal);
    EXPECT_TRUE(Tree() == before);
}

// A label with control characters (an airport's name from a file name may hold a TAB) is kept with '?' in
// their place, so that the journal reads back and its commit is put back.
TEST_F(WriteGroup, LabelWithControlCharactersGivesAJournalThatReadsBack) {
    PutEarlier([this](const std::string& path, std::string_view text) { Put(path, text); });
    const std::map<std::string, std::string> before = Tree();
    {
        const seam_scope seam([](const tmsysfile::commit_step&) -> tmsysfile::commit_step_answer {
            return {commit_step_action::kStop};
        });
        tmsysfile_write_group group(P("out/"), std::string_view("airport 'a\tb\x7f'"));
        ASSERT_TRUE(StageAll(group));
        EXPECT_FALSE(group.Commit());
    }
    const tmsysfile_journal_recovery r = RecoverOnlyJournal();
    EXPECT_EQ(r.result, tmsysfile_journal_recovery::kPutBack) << r.reason.View();
    EXPECT_EQ(r.label.View(), "airport 'a?b?'");
    EXPECT_TRUE(Tree() == before);
}

// A commit that had switched every target and removed its journal's old contents, but whose journal is
// found (its removal did not reach the disk before the old contents' did), is finished, not undone: every
// target keeps its new content.
TEST_F(WriteGroup, CommitFoundSwitchedWithItsOldContentsGoneIsFinished) {
    Put("out/a.bin", "old a");
    Put("out/sub/b.bin", "old b");
    std::string journal_bytes;
    const seam_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
        // At the last step the journal is there: keep its bytes.
        if (step.kind == commit_step_kind::kMove) {
            const std::vector<std::string> journals = Journals("out/");
            if (journals.size() == 1) journal_bytes = Get(journals[0]);
        }
        return {};
    });
    {
        tmsysfile_write_group group(P("out/"), "the test's files");
        ASSERT_TRUE(StageAll(group));
        ASSERT_TRUE(group.Commit());
    }
    ASSERT_FALSE(journal_bytes.empty());
    Put("out/.tm-1-1.journal", journal_bytes);
    const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P("out/.tm-1-1.journal"), Anywhere());
    EXPECT_EQ(r.result, tmsysfile_journal_recovery::kCompleted);
    EXPECT_EQ(Get("out/a.bin"), "new a");
    EXPECT_EQ(Get("out/sub/b.bin"), "new b");
    EXPECT_EQ(Get("out/c.bin"), "new c");
    EXPECT_TRUE(Leftovers().empty());
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A journal is read as outside input: one that ends early, whose check sum does not match, or that breaks
// any rule of its form (checked with a right check sum) is not acted on: the targets stay as the stopped
// commit left them, and so does the journal. One whose folder the caller neither holds nor may take is
// refused the same way, and names the files it keeps.
TEST_F(WriteGroup, JournalThatFailsAnyCheckIsNotActedOn) {
    Put("out/a.bin", "old a");
    Put("out/sub/b.bin", "old b");
    {
        int steps = 0;
        const seam_scope seam([&](const tmsysfile::commit_step& step) {
            return Answer(switching::kExchange, step, steps, 2, commit_step_action::kStop);
        });
        tmsysfile_write_group group(P("out/"), "the test's files");
        ASSERT_TRUE(StageAll(group));
        ASSERT_FALSE(group.Commit());
    }
    const std::vector<std::string> journals = Journals("out/");
    ASSERT_EQ(journals.size(), 1u);
    const std::string journal = Get(journals[0]);
    const std::string out = (fs::canonical(root_) / "out").string() + "/";
    const std::string root = "root " + std::to_string(out.size()) + "\n" + out + "\n";
    const std::string root_entry = root + "through 0\n\n";
    ASSERT_NE(journal.find("roots 1\n" + root_entry + "folders 2\nfolder 0 0\n\nreached "), std::string::npos)
        << journal;
    ASSERT_NE(journal.find("\nfolder 0 4\nsub/\nreached "), std::string::npos) << journal;
    ASSERT_NE(journal.find("\nfile 0 1 5\na.bin\nold "), std::string::npos) << journal;
    ASSERT_NE(journal.find("\nfile 0 0 5\nc.bin\nnew "), std::string::npos) << journal;
    ASSERT_EQ(Resummed(journal), journal) << "the test's check sum is the journal's";

    // The first line that begins with key.
    const auto line = [&](const std::string& key) {
        const size_t at = journal.find("\n" + key + " ") + 1;
        return journal.substr(at, journal.find('\n', at) + 1 - at);
    };
    // The writer's first field, its host's name with it; its program's, its command name with it.
    const auto field_lines = [&](const std::string& key) {
        const size_t at = journal.find("\n" + key + " ") + 1;
        return journal.substr(at, journal.find('\n', journal.find('\n', at) + 1) + 1 - at);
    };
    const std::string writer = field_lines("writer");
    const std::string program = field_lines("program");
    const std::string old_a = line("old");
    const size_t inode_end = old_a.find(' ', old_a.find(' ', 4) + 1);
    struct Case {
        std::string what;
        std::string bytes;
        std::string reason;  // a part of the reason it gives; empty: any
    };
    std::vector<Case> cases = {
        {"empty", "", "does not begin with"},
        {"another head", Resummed(Replaced(journal, "tarmacker commit", "tarmacker-commit")),
         "does not begin with"},
        {"a head of another form", Resummed(Replaced(journal, "journal 4", "journal 1")), "another form"},
        {"the earliest form's head over the writer's fields",
         Resummed(Replaced(journal, "journal 4", "journal 2")), "out of order"},
        {"the earlier form's head over the writer's namespace and program",
         Resummed(Replaced(journal, "journal 4", "journal 3")), "out of order"},
        {"a writer's command name with a blank", Resummed(Replaced(journal, program, "program 1 2 3\na b\n")),
         "writer is not named"},
        {"a writer's namespace that is no number", Resummed(Replaced(journal, line("space"), "space 1 x\n")),
         "not written as the form says"},
        {"a writer of process 0", Resummed(Replaced(journal, writer, "writer 0 1 2\nvm\n")),
         "writer is not named"},
        {"a writer's host with a blank", Resummed(Replaced(journal, writer, "writer 7 1 3\na b\n")),
         "writer is not named"},
        {"a writer's host with a control character",
         Resummed(Replaced(journal, writer,
                           "writer 7 1 3\na\x01"
                           "b\n")),
         "writer is not named"},
        {"a check sum that does not match", Replaced(journal, "the test's", "The test's"), "does not match"},
        {"a byte after the end", journal + "x", "32 hex digits"},
        {"a check sum of 31 digits", journal.substr(0, journal.size() - 2) + "\n", "32 hex digits"},
        {"a relative root",
         Resummed(
             Replaced(journal, root, "root " + std::to_string(out.size() - 1) + "\n" + out.substr(1) + "\n")),
         "no absolute folder"},
        {"a root with '..'",
         Resummed(Replaced(
             journal, root,
             "root " + std::to_string(out.size() - 1) + "\n" + out.substr(0, out.size() - 4) + "../\n")),
         "no absolute folder"},
        {"a root named twice",
         Resummed(Replaced(journal, "roots 1\n" + root_entry, "roots 2\n" + root_entry + root_entry)),
         "twice"},
        {"a way to the first root", Resummed(Replaced(journal, root_entry, root + "through 5\nxful/\n")),
         "way from the first root is no folder below it"},
        {"a way that climbs out of the first root",
         Resummed(Replaced(journal, "roots 1\n" + root_entry,
                           "roots 2\n" + root_entry + "root 6\n/disk/\nthrough 3\n../\n")),
         "way from the first root is no folder below it"},
        {"a root without its way", Resummed(Replaced(journal, root_entry, root)), "out of order"},
        {"a folder that climbs out of its root",
         Resummed(Replaced(journal, "folder 0 4\nsub/", "folder 0 3\n../")), "no folder below its root"},
        {"a folder below without its '/'", Resummed(Replaced(journal, "folder 0 4\nsub/", "folder 0 3\nsub")),
         "no folder below its root"},
        {"a folder of a root it does not have",
         Resummed(Replaced(journal, "folder 0 4\nsub/", "folder 1 4\nsub/")), "not among its roots"},
        {"a folder named twice", Resummed(Replaced(journal, "folder 0 4\nsub/\n", "folder 0 0\n\n")),
         "twice"},
        {"a file of a folder it does not have",
         Resummed(Replaced(journal, "file 0 1 5\na.bin", "file 7 1 5\na.bin")), "not among its folders"},
        {"a change of another kind", Resummed(Replaced(journal, "file 0 1 5\na.bin", "file 0 3 5\na.bin")),
         "none of 0, 1, 2"},
        {"a change that does not fit its fields",
         Resummed(Replaced(journal, "file 0 1 5\na.bin", "file 0 0 5\na.bin")), "out of order"},
        {"a name with a separator", Resummed(Replaced(journal, "\na.bin\n", "\na/bin\n")),
         "no name of a file"},
        {"a name '..'", Resummed(Replaced(journal, "file 0 1 5\na.bin\n", "file 0 1 2\n..\n")),
         "no name of a file"},
        {"a target named twice", Resummed(Replaced(journal, "\nc.bin\n", "\na.bin\n")), "twice"},
        {"a new content that is no temporary name",
         Resummed(Replaced(journal, ".tmp\nparked", ".tmq\nparked")),
         "new content's name is no temporary name"},
        {"an old content's second name that is no temporary name",
         Resummed(Replaced(journal, ".tmp\nfile", ".tmq\nfile")), "second name is no temporary name"},
        {"an old content of inode 0", Resummed(Replaced(journal, old_a, "old 1 0" + old_a.substr(inode_end))),
         "identity is no file's"},
        {"a digest that is no hex",
         Resummed(Replaced(journal, old_a, old_a.substr(0, old_a.size() - 2) + "g\n")), "not 32 hex digits"},
        {"a zero byte inside a field", Resummed(Replaced(journal, "\na.bin\n", std::string("\na\0bin\n", 7))),
         "zero byte"},
        {"a number with a leading zero", Resummed(Replaced(journal, "files 3", "files 03")),
         "not written as the form says"},
        {"a number with a sign", Resummed(Replaced(journal, "files 3", "files +3")),
         "not written as the form says"},
        {"a negative zero", Resummed(Replaced(journal, line("taken"), "taken -0\n")),
         "not written as the form says"},
        {"a number of 21 digits",
         Resummed(Replaced(journal, line("taken"), "taken 1" + std::string(20, '0') + "\n")), "too large"},
        {"a number over 64 bits", Resummed(Replaced(journal, "roots 1\n", "roots 18446744073709551616\n")),
         "too large"},
        {"more roots than any journal has", Resummed(Replaced(journal, "roots 1\n", "roots 65\n")),
         "out of its range"},
        {"a field of more bytes than any", Resummed(Replaced(journal, "label 16", "label 8193")),
         "out of its range"},
        {"a field out of its place", Resummed(Replaced(journal, "taken ", "takne ")), "out of order"},
        {"no file", Resummed(Replaced(journal, "files 3", "files 0")), "names no file"},
        {"more files than it holds", Resummed(Replaced(journal, "files 3", "files 4")), "out of order"},
        {"a control character in the label", Resummed(Replaced(journal, "test's", "test\x01s")),
         "control character"},
        {"a length longer than its field", Resummed(Replaced(journal, "label 16", "label 17")),
         "longer than its length"},
    };
    // Every shorter prefix: a journal that ends early.
    for (size_t n = 1; n < journal.size(); n += 7)
        cases.push_back({"cut after " + std::to_string(n), journal.substr(0, n), ""});
    const std::map<std::string, std::string> stopped = Tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, journal);
        Put("out/.tm-1-1.journal", c.bytes);
        const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(P("out/.tm-1-1.journal"), Anywhere());
        EXPECT_EQ(r.result, tmsysfile_journal_recovery::kUnreadable);
        EXPECT_FALSE(r.reason.IsEmpty());
        EXPECT_NE(r.reason.View().find(c.reason), std::string_view::npos) << r.reason.View();
        fs::remove("out/.tm-1-1.journal");
        EXPECT_TRUE(Tree() == stopped) << "nothing is touched";
    }

    const tmsysfile_journal_recovery refused = tmsysfile::RecoverJournal(P(journals[0]), {});
    EXPECT_EQ(refused.result, tmsysfile_journal_recovery::kRefused);
    EXPECT_NE(refused.reason.View().find(out), std::string_view::npos) << refused.reason.View();
    EXPECT_EQ(refused.kept.Count(), 3u) << "a's old content, b's and c's new ones";
    EXPECT_TRUE(Tree() == stopped);
}

// A removal whose put-back fails keeps the old content under its second name and the journal, which names
// it; the next recovery puts it back. A journal found after the commit had removed its targets and old
// contents is finished: the target stays removed. A journal whose removal breaks the form is not acted on.
TEST_F(WriteGroup, RemovalIsJournaledLikeAReplacedTarget) {
    Put("out/a.bin", "old a");
    Put("out/d.bin", "old d");
    const std::map<std::string, std::string> before = Tree();
    tmfilename kept_journal;
    std::string journal_bytes;
    {
        const seam_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
            if (step.kind == commit_step_kind::kMove) {
                journal_bytes = Get(Journals("out/").at(0));
                return {commit_step_action::kFail, ENOSPC};
            }
            if (step.kind == commit_step_kind::kPutBack && Text(step.target) == "out/d.bin")
                return {commit_step_action::kFail, EACCES};
            return {};
        });
        tmsysfile_write_group group(P("out/"), "the test's files");
        ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("new a")));
        ASSERT_TRUE(group.Remove(P("out/d.bin")));
        ASSERT_TRUE(group.Write(P("out/c.bin"), kPut("new c")));
        EXPECT_FALSE(group.Commit());
        ASSERT_EQ(group.NotPutBack().Count(), 1u);
        const tmsysfile_unrestored_file& left = group.NotPutBack()[0];
        EXPECT_EQ(Text(left.target), "out/d.bin");
        EXPECT_EQ(left.error, EACCES);
        EXPECT_EQ(Get(Text(left.earlier)), "old d") << "the old content waits where the group says";
        kept_journal = group.KeptJournal();
    }
    EXPECT_FALSE(fs::exists("out/d.bin"));
    EXPECT_EQ(Get("out/a.bin"), "old a");
    ASSERT_FALSE(journal_bytes.empty());
    // The removal's entry: its old content and the name it is parked under, no new content.
    const size_t entry = journal_bytes.find("\nfile 0 2 5\nd.bin\nold ");
    ASSERT_NE(entry, std::string::npos) << journal_bytes;
    const size_t parked = journal_bytes.find('\n', entry + 18) + 1;
    EXPECT_EQ(journal_bytes.substr(parked, 7), "parked ") << journal_bytes;
    const tmsysfile_journal_recovery r = tmsysfile::RecoverJournal(kept_journal, Anywhere());
    EXPECT_EQ(r.result, tmsysfile_journal_recovery::kPutBack) << r.reason.View();
    EXPECT_TRUE(Tree() == before);

    // The same journal found once the commit was done: every target new, the old contents gone.
    {
        tmsysfile_write_group group(P("out/"), "the test's files");
        ASSERT_TRUE(group.Write(P("out/a.bin"), kPut("new a")));
        ASSERT_TRUE(group.Remove(P("out/d.bin")));
        ASSERT_TRUE(group.Write(P("out/c.bin"), kPut("new c")));
        const seam_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
            if (step.kind == commit_step_kind::kMove) journal_bytes = Get(Journals("out/").at(0));
            return {};
        });
        ASSERT_TRUE(group.Commit());
    }
    Put("out/.tm-1-1.journal", journal_bytes);
    const tmsysfile_journal_recovery done = tmsysfile::RecoverJournal(P("out/.tm-1-1.journal"), Anywhere());
    EXPECT_EQ(done.result, tmsysfile_journal_recovery::kCompleted) << done.reason.View();
    EXPECT_FALSE(fs::exists("out/d.bin"));
    EXPECT_EQ(Get("out/a.bin"), "new a");
    EXPECT_TRUE(Leftovers().empty());

    // A journal whose removal breaks the form is not acted on.
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        const char* reason;
    };
    const Case cases[] = {
        {"a removal with a new content", "file 0 2 5\nd.bin", "file 0 1 5\nd.bin", "out of order"},
        {"a removal of a target that was not there", "file 0 2 5\nd.bin", "file 0 0 5\nd.bin",
         "out of order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("out/.tm-1-1.journal", Resummed(Replaced(journal_bytes, c.from, c.to)));
        const std::map<std::string, std::string> kept = Tree();
        const tmsysfile_journal_recovery broken =
            tmsysfile::RecoverJournal(P("out/.tm-1-1.journal"), Anywhere());
        EXPECT_EQ(broken.result, tmsysfile_journal_recovery::kUnreadable);
        EXPECT_NE(broken.reason.View().find(c.reason), std::string_view::npos) << broken.reason.View();
        EXPECT_TRUE(Tree() == kept);
    }
}

// The sweep of a held folder leaves the files a journal that stays names; every other temporary file goes.
TEST_F(WriteGroup, SweepKeepsWhatAJournalStillNames) {
    Put("out/.tm-1-1.tmp", "old content a journal names");
    Put("out/.tm-1-2.tmp", "half a file");
    struct stat st;
    ASSERT_EQ(stat("out/.tm-1-1.tmp", &st), 0);
    const tmsysfile_identity keep[] = {{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}};
    EXPECT_EQ(tmsysfile::RemoveStaleTemporaries(P("out/"), keep), 1u);
    EXPECT_TRUE(fs::exists("out/.tm-1-1.tmp"));
    EXPECT_FALSE(fs::exists("out/.tm-1-2.tmp"));
}

// A target's folder moved away while its files are staged, and a link put in its place (a user moving an
// airport folder to another disk): the files staged before and after the move lie in the folder the group
// opened, wherever it is now, and go from there; the link's folder never receives one. Where the link leads
// to that very folder the commit goes through it; where it leads to another, the commit fails (ESTALE) and
// nothing is switched anywhere.
TEST_F(WriteGroup, LinkPutInPlaceOfATargetsFolderWhileStagingReceivesNoTemporary) {
    enum class end_c { kCommit, kAbort };
    struct Case {
        const char* what;
        const char* link_to;  // the link's target, relative to out/
        end_c end;
        bool committed;
    };
    const Case cases[] = {
        {"a link to another folder, committed", "../elsewhere", end_c::kCommit, false},
        {"a link to another folder, ended without commit", "../elsewhere", end_c::kAbort, false},
        {"a link to the moved folder, committed", "../disk/air", end_c::kCommit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* top : {"out", "disk", "elsewhere"}) fs::remove_all(top);
        Put("out/air/a.bin", "old a");
        Put("elsewhere/a.bin", "the other folder's a");
        fs::create_directories("disk");
        const std::map<std::string, std::string> elsewhere = Tree();
        {
            tmsysfile_write_group group(P("out/"), "airport 'air'");
            ASSERT_TRUE(group.Write(P("out/air/a.bin"), kPut("new a")));
            fs::rename("out/air", "disk/air");
            fs::create_directory_symlink(c.link_to, "out/air");
            ASSERT_TRUE(group.Write(P("out/air/b.bin"), kPut("new b")));
            if (c.end == end_c::kCommit) {
                EXPECT_EQ(group.Commit(), c.committed);
                if (!c.committed) {
                    EXPECT_EQ(tmsysfile::LastError(), ESTALE);
                }
            }
        }
        std::map<std::string, std::string> now = Tree();
        for (const auto& [path, bytes] : now) EXPECT_EQ(path.find(".tm-"), std::string::npos) << path;
        EXPECT_EQ(Get("elsewhere/a.bin"), "the other folder's a");
        EXPECT_FALSE(fs::exists("elsewhere/b.bin"));
        EXPECT_EQ(Get("disk/air/a.bin"), c.committed ? "new a" : "old a");
        EXPECT_EQ(fs::exists("disk/air/b.bin"), c.committed);
    }
}

// A target that holds its new content already is left as it is (its inode too) and named by Unchanged,
// with the content the commit read; OwnTarget switches it all the same where another user owns it, so that
// the file becomes this user's, and leaves it where this user (or root) does.
TEST_F(WriteGroup, TargetHoldingItsNewContentIsLeftUnlessAnotherUsersFileMustBecomeOwn) {
    struct Case {
        const char* what;
        bool own;           // OwnTarget asked for record.bin
        bool another_user;  // record.bin belongs to user 4242 (root only)
        bool switched;      // record.bin is a new file of this process's user afterwards
    };
    const Case cases[] = {
        {"this user's file", false, false, false},
        {"this user's file, own asked", true, false, false},
        {"another user's file", false, true, false},
        {"another user's file, own asked", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.another_user && geteuid() != 0) continue;  // only root gives a file away
        fs::remove_all("out");
        Put("out/record.bin", "same");
        Put("out/data.bin", "old data");
        if (c.another_user) {
            ASSERT_EQ(chown("out/record.bin", 4242, 4242), 0);
        }
        struct stat before {};
        ASSERT_EQ(stat("out/record.bin", &before), 0);
        tmsysfile_write_group group(P("out/"), "airport 'air'");
        ASSERT_TRUE(group.Write(P("out/data.bin"), kPut("new data")));
        ASSERT_TRUE(group.Write(P("out/record.bin"), kPut("same")));
        if (c.own) {
            ASSERT_TRUE(group.OwnTarget(P("out/record.bin")));
        }
        ASSERT_TRUE(group.Commit());
        struct stat after {};
        ASSERT_EQ(stat("out/record.bin", &after), 0);
        EXPECT_EQ(Get("out/record.bin"), "same");
        EXPECT_EQ(Get("out/data.bin"), "new data");
        EXPECT_EQ(after.st_ino != before.st_ino, c.switched);
        EXPECT_EQ(after.st_uid, c.switched ? geteuid() : before.st_uid);
        if (c.switched) {
            EXPECT_TRUE(group.Unchanged().IsEmpty());
        } else {
            ASSERT_EQ(group.Unchanged().Count(), 1u);
            EXPECT_EQ(Text(group.Unchanged()[0].target), "out/record.bin");
            EXPECT_EQ(group.Unchanged()[0].content.stat.inode, static_cast<uint64_t>(before.st_ino));
            EXPECT_EQ(group.Unchanged()[0].content.digest, TmDigestOf(std::string_view("same")));
        }
        for (const auto& [path, bytes] : Tree()) EXPECT_EQ(path.find(".tm-"), std::string::npos) << path;
    }
    EXPECT_FALSE(tmsysfile_write_group().OwnTarget(P("out/none.bin"))) << "nothing staged for it";
}

}  // namespace

}  // namespace tmsysfile_write_group_test
