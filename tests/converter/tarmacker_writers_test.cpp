// Runs of the program over journals whose writer, or whose folders, cannot be judged from here: a live run
// in another PID namespace or on another boot of a machine of this host name and machine id, over folders
// that cannot be locked; a commit whose output folder was moved away; a journal that names a folder the
// configuration does not name; a journal naming a live process that is not the program (pid 1 with its real
// start time). Each row runs the program itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "storage/tmdigest.h"
#include "tests/converter/journal_runs_test_util.h"
#include "tests/storage/journal_text_test_util.h"

namespace tarmacker_writers_test {

namespace {

using namespace journal_runs_test;
using namespace journal_text_test;

// How often the text is in the output.
size_t Count(const std::string& output, const std::string& text) {
    size_t n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
    return n;
}

// The paths of the journals below the folders.
std::vector<std::string> JournalsIn(const scratch_folder& folder, const std::vector<std::string>& tops) {
    std::vector<std::string> journals;
    for (const auto& [path, bytes] : Files(folder, tops))
        if (path.ends_with(".journal")) journals.push_back(path);
    return journals;
}

// The journal, its writer named as one elsewhere: with another boot id (its last character changed), or in
// another PID namespace (its inode one more).
std::string Elsewhere(const std::string& journal, const std::string& where) {
    journal_writer_text writer = WriterOf(journal);
    if (where == "space") {
        ++writer.space.second;
    } else {
        writer.boot.back() = writer.boot.back() == '0' ? '1' : '0';
    }
    return WithWriter(journal, writer);
}

// A live run (A) whose writer cannot be seen from here, paused just before its commit removes its journal,
// over folders that cannot be locked (a network file system): in a PID namespace of its own (where the
// tests run as root; else its journal is made to name another), or on another boot of a machine of this
// host name and machine id (a cloned machine that runs at the same time: its journal is made to name
// another boot). Run B, of another configuration that writes the same output folder, finds A's journal: its
// writer is not proven ended, so B leaves it alone, its line naming the writer and the way out. A's commit
// then ends: its airport is what A says, never "converted" with the earlier run's files.
TEST(WriterProofRuns, WriterThatCannotBeSeenKeepsItsCommit) {
    const bool own_namespace =
        ::geteuid() == 0 && std::system("unshare --pid --fork --mount-proc true > /dev/null 2>&1") == 0;
    struct Case {
        const char* what;
        std::string prefix;  // before A's command
        std::string named;   // the writer's field the journal is made to name otherwise; empty: none
        const char* unseen;  // why B cannot see A
    };
    const Case cases[] = {
        {"in a PID namespace of its own", own_namespace ? "unshare --pid --fork --mount-proc" : "",
         own_namespace ? "" : "space", "it ran in another PID namespace"},
        {"on another boot of this machine's name and id", "", "boot",
         "it ran on another boot of a machine of this name and id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        RunBundledEarlier(folder);
        const std::map<std::string, std::string> earlier = Files(folder, {"out/xful"});
        WriteFile(folder / "b.txt", BundleConfig("in_b/"));
        WriteFile(folder / "in_b/xb/xb.tap", TapText("XB", HelipadAndApronMembers()));
        WriteFullAirport(folder, 450);
        const std::string marker = folder / "a.paused";
        StartPausedRun(c.prefix + " " + Unlocked(), marker);
        ASSERT_TRUE(WaitFor(marker)) << "run A reached its journal's removal: "
                                     << ReadFile(folder / "a_err.txt");
        if (!c.named.empty()) {
            const std::vector<std::string> journals = JournalsIn(folder, {"out", "tbf"});
            ASSERT_EQ(journals.size(), 2u);
            const std::string named = Elsewhere(ReadFile(folder / journals[0]), c.named);
            for (const std::string& journal : journals) WriteFile(folder / journal, named);
        }

        const program_run b = RunProgram({"b.txt"}, Unlocked());
        fs::remove(marker);
        ASSERT_TRUE(WaitFor(folder / "a_status.txt")) << "run A ended";
        EXPECT_TRUE(Says(b.err, std::string("cannot be seen to have ended (") + c.unseen));
        EXPECT_TRUE(Says(b.err, "has ended, --settle-journals takes it for ended and undoes its commit)"));
        const std::string a_out = ReadFile(folder / "a_out.txt");
        const int a_status = std::stoi(ReadFile(folder / "a_status.txt"));
        if (a_status == 0) {
            EXPECT_TRUE(Says(a_out, "run:  1 airport converted"));
            EXPECT_NE(Files(folder, {"out/xful"}), earlier) << "converted, with its own files";
        } else {
            EXPECT_EQ(a_status, 152);
            EXPECT_EQ(a_out.find("run:  1 airport converted"), std::string::npos) << a_out;
        }
    }
}

// A commit had moved every file into place and removed its journal's copy in the output folder when its run
// ended; then the output folder is moved away (or its disk is not mounted). A run of another configuration
// that shares the bundle folder finds the copy there: that copy cannot tell on its own whether the commit
// ended, nor can the files (their earlier contents are still there), so the committed bundle is never put
// back to its earlier content. Settled, the bundle stays the committed one, and nothing of the commit is
// left in the bundle folder.
TEST(WriterProofRuns, JournalFolderGoneNeverPutsTheCommittedBundleBack) {
    scratch_folder folder;
    RunBundledEarlier(folder);
    const std::string earlier = ReadFile(folder / "tbf/xful.tbf");
    WriteFullAirport(folder, 450);
    RunKilledAt("forget2");  // the output folder's copy gone, the bundle folder's not
    ASSERT_EQ(JournalsIn(folder, {"out", "tbf"}).size(), 1u);
    const std::string committed = ReadFile(folder / "tbf/xful.tbf");
    ASSERT_NE(committed, earlier);
    const std::string out = fs::canonical(folder.path / "out").string() + "/";
    fs::rename(folder / "out", folder / "out.moved");
    WriteFile(folder / "b.txt", BundleConfig("in_b/", "out_b/"));
    WriteFile(folder / "in_b/xb/xb.tap", TapText("XB", HelipadAndApronMembers()));

    const program_run b = RunProgram({"b.txt"});
    EXPECT_EQ(b.status, 152) << b.err;
    EXPECT_EQ(ReadFile(folder / "tbf/xful.tbf"), committed) << "never put back";
    EXPECT_TRUE(
        Says(b.err, "is not undone: its copy in '" + out +
                        "' (No such file or directory) cannot be looked at, and neither its other copies "
                        "nor its files tell whether its commit has ended: nothing is changed; it "
                        "stays, with its files: --settle-journals keeps its files as they are now and "
                        "removes it)"));

    const program_run settle = RunProgram({"--settle-journals", "b.txt"});
    EXPECT_EQ(settle.status, 0) << settle.err;
    EXPECT_EQ(ReadFile(folder / "tbf/xful.tbf"), committed);
    EXPECT_FALSE(HasTemporaryOrJournal(Files(folder, {"tbf"})));
}

// A journal in the output folder names a folder the configuration does not name, with a copy of itself
// placed there, and a file there as the new target of its commit (its identity and digest, as a forger reads
// them). The run acts only in the folders its configuration names: the journal stays, its line names that
// folder and the way out, the file stays byte for byte; settling it with this configuration cannot act
// there either, and says why once.
TEST(WriterProofRuns, JournalNamingAnUnconfiguredFolderNeverActsThere) {
    scratch_folder folder;
    RunBundledEarlier(folder);
    WriteFile(folder / "other/victim.txt", "the user's file");
    const std::string out = fs::canonical(folder.path / "out").string() + "/";
    const std::string other = fs::canonical(folder.path / "other").string() + "/";
    struct stat file {};
    struct stat reached {};
    ASSERT_EQ(::stat((folder / "other/victim.txt").c_str(), &file), 0);
    ASSERT_EQ(::stat((folder / "other").c_str(), &reached), 0);
    const auto ns = [](const timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    const auto field = [](const std::string& key, const std::string& bytes) {
        return key + " " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
    };
    const std::string journal =
        Resummed("tarmacker commit journal 2\n" + field("label", "airport 'xful'") + "taken " +
                 std::to_string(ns(file.st_ctim) + 10'000'000'000) + "\nroots 2\n" + field("root", out) +
                 field("root", other) + "folders 1\nfolder 1 0\n\nreached " + std::to_string(reached.st_dev) +
                 " " + std::to_string(reached.st_ino) + " " + std::to_string(other.size()) + "\n" + other +
                 "\nfiles 1\n" + field("file 0 0", "victim.txt") + "new " + std::to_string(file.st_dev) +
                 " " + std::to_string(file.st_ino) + " " + std::to_string(file.st_size) + " " +
                 std::to_string(ns(file.st_mtim)) + " " + std::to_string(ns(file.st_ctim)) + " " +
                 std::string(TmDigestOf(std::string_view("the user's file")).ToText().View()) + "\n" +
                 field("staged", ".tm-1-2.tmp") + "end \n");
    WriteFile(folder / "out/.tm-1-1.journal", journal);
    WriteFile(folder / "other/.tm-1-1.journal", journal);

    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(ReadFile(folder / "other/victim.txt"), "the user's file");
    EXPECT_EQ(run.status, 152) << run.err;
    const std::string outside = "it names files in '" + other +
                                "', a folder outside those this run writes: a recovery acts only in those";
    EXPECT_TRUE(Says(run.err, outside + "; it stays, with its files: a run of a configuration that names '" +
                                  other + "' undoes it, or settles it with --settle-journals)"));

    const program_run settle = RunProgram({"--settle-journals", "config.txt"});
    EXPECT_EQ(settle.status, 152) << settle.err;
    EXPECT_EQ(Count(settle.err, outside), 1u) << settle.err;
    EXPECT_EQ(ReadFile(folder / "other/victim.txt"), "the user's file");
    EXPECT_TRUE(fs::exists(folder / "other/.tm-1-1.journal"));
}

// A run killed in the middle of its commit leaves its journal, which is then made to name a live process
// that is not the program as its writer: pid 1, with its real start time. Named whole (this machine, boot
// and PID namespace, and the program that wrote it), that process runs another program: the writer has
// ended, and the commit is undone, also over folders that cannot be locked. Named as an earlier version
// names it (no PID namespace, no program), it is ended only where its folders lock; where they cannot, the
// journal stays, its line naming the writer and the way out, and settling takes the writer for ended as
// asked: every file the earlier run's again, nothing of the commit left, each reason said once.
TEST(WriterProofRuns, LiveProcessThatIsNotTheProgramDoesNotBindItsJournal) {
    const uint64_t first_start = StartTicks(1);
    if (first_start == 0) GTEST_SKIP() << "the system lists no processes (/proc)";
    struct Case {
        const char* what;
        bool earlier_form;
        bool unlocked;  // the runs' flocks fail
        bool undone;    // by the next run (else: by settling it)
    };
    const Case cases[] = {
        {"named whole, folders that cannot be locked", false, true, true},
        {"named as an earlier version names it, folders that lock", true, false, true},
        {"named as an earlier version names it, folders that cannot be locked", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        RunBundledEarlier(folder);
        const std::map<std::string, std::string> earlier = Files(folder, {"out", "tbf"});
        WriteFullAirport(folder, 450);
        RunKilledAt(4);
        const std::vector<std::string> journals = JournalsIn(folder, {"out", "tbf"});
        ASSERT_EQ(journals.size(), 2u) << "a copy in out/ and one in tbf/";
        const std::string journal = ReadFile(folder / journals[0]);
        journal_writer_text writer = WriterOf(journal);
        writer.process = 1;
        writer.start = first_start;
        writer.form = c.earlier_form ? 3 : 4;
        const std::string named = WithWriter(journal, writer);
        for (const std::string& journal : journals) WriteFile(folder / journal, named);
        WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
        const std::string prefix = c.unlocked ? Unlocked() : "";

        const program_run next = RunProgram({"config.txt"}, prefix);
        EXPECT_EQ(next.status, 152) << next.err;  // the placement file does not load
        if (c.undone) {
            EXPECT_TRUE(Says(next.err, "was cut short when its run ended: "));
            EXPECT_TRUE(Files(folder, {"out", "tbf"}) == earlier) << "wholly the earlier run's";
            continue;
        }
        const std::string unseen =
            "cannot be seen to have ended (a journal of an earlier version names neither "
            "its PID namespace nor its program)";
        EXPECT_TRUE(Says(next.err, unseen));
        EXPECT_TRUE(Says(next.err, "once process 1 on host '"));
        EXPECT_TRUE(
            Says(next.err, "' has ended, --settle-journals takes it for ended and undoes its commit)"));
        const program_run settle = RunProgram({"--settle-journals", "config.txt"}, prefix);
        EXPECT_EQ(settle.status, 0) << settle.err;
        EXPECT_TRUE(Says(settle.err, "is settled: its writer, process 1 on host '"));
        EXPECT_TRUE(Says(settle.err, "is taken for ended, and its commit undone as an ended run's: "));
        EXPECT_TRUE(Says(settle.err, " files are put back as the earlier run left them"));
        EXPECT_EQ(Count(settle.err, unseen), 1u) << settle.err;
        const std::map<std::string, std::string> now = Files(folder, {"out", "tbf"});
        EXPECT_FALSE(HasTemporaryOrJournal(now)) << "no temporary file, no journal";
        EXPECT_TRUE(now == earlier) << "no part-switched airport: wholly the earlier run's";
    }
}

}  // namespace

}  // namespace tarmacker_writers_test
