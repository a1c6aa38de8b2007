// Runs of the program after a commit ended early, where what the journal names was changed meanwhile: a
// bundle replaced by hand (the journal keeps the airport from being written until it is settled), an airport
// folder that is a link to another disk (also where the only copy of the journal left lies behind the link),
// a link put in its place that leads elsewhere, a second configuration that shares the bundle folder, another
// user's commit in folders both users write, a journal and a link planted by another user, a journal older
// than a later complete commit, an output tree copied away and back. Every row runs the program itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "storage/tmdigest.h"
#include "storage/tmsysfile_folder_lock.h"
#include "tests/converter/journal_runs_test_util.h"

namespace {

using namespace journal_runs_test;

// An output changed by hand in the bundle folder makes the next conversion commit the bundle alone; that
// commit killed at the bundle's exchange, and the bundle then replaced by hand again, the next run does not
// convert the airport (its line names the journal), and changes nothing in the bundle folder. Settled
// ("--settle-journals"), the journal goes, naming the bundle it keeps as it is; the run after converts as
// usual.
TEST(JournalRuns, BundleReplacedAfterAKilledCommitIsKeptUntilSettled) {
    scratch_folder folder;
    RunBundledEarlier(folder);
    const std::string converted = ReadFile(folder / "tbf/xful.tbf");

    WriteFile(folder / "tbf/xful.tbf", converted + "changed by hand");
    RunKilledAt(1);
    const std::vector<std::string> journals = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder.path / "tbf"))
            if (e.path().extension() == ".journal") found.push_back(e.path().string());
        return found;
    }();
    ASSERT_EQ(journals.size(), 1u) << "the bundle's commit left its journal beside the bundle";
    WriteFile(folder / "tbf/xful.tbf", "replaced by hand");
    const std::map<std::string, std::string> replaced = Files(folder, {"tbf", "out"});

    const program_run next = RunProgram({"config.txt"});
    EXPECT_EQ(next.status, 152) << next.err;
    EXPECT_TRUE(Says(next.err,
                     "ERROR:  (airport 'xful' is not converted: the commit of an ended run left files of "
                     "it that are not put back (journal '"));
    EXPECT_TRUE(Says(next.err,
                     "tbf/xful.tbf' is another file now, neither that run's nor the earlier one, left as "
                     "it is"));
    EXPECT_TRUE(Files(folder, {"tbf", "out"}) == replaced)
        << "nothing in the bundle folder (or the airport's) changes";

    const program_run settle = RunProgram({"--settle-journals", "config.txt"});
    EXPECT_EQ(settle.status, 0) << settle.err;
    EXPECT_TRUE(Says(settle.err, "is settled: its files are kept as they are now: '"));
    EXPECT_TRUE(Says(settle.err, "tbf/xful.tbf' holds another file"));
    EXPECT_TRUE(Says(settle.out, "settle:  1 journal settled, 0 not:  exit code 0"));
    EXPECT_EQ(ReadFile(folder / "tbf/xful.tbf"), "replaced by hand");
    EXPECT_FALSE(HasTemporaryOrJournal(Files(folder, {"tbf", "out"})));

    const program_run after = RunProgram({"config.txt"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(ReadFile(folder / "tbf/xful.tbf"), converted) << "converted as usual";
    EXPECT_NE(RunProgram({"-h"}).out.find("  --settle-journals  keeps the files of stopped commits"),
              std::string::npos)
        << "the usage names the option";
}

// A journal that cannot be read names nothing anyone can trust: it binds everything in its folder and the
// airport folders below it, so the airport is not converted and nothing of it changes, until it is settled;
// the run after that converts as usual.
TEST(JournalRuns, UnreadableJournalKeepsItsFoldersUntilSettled) {
    scratch_folder folder;
    RunBundledEarlier(folder);
    WriteFullAirport(folder, 450);
    WriteFile(folder / "out/.tm-1-1.journal", "tarmacker commit journal 2\nlabel 3\nab");
    const std::map<std::string, std::string> before = Files(folder, {"out", "tbf"});

    const program_run next = RunProgram({"config.txt"});
    EXPECT_EQ(next.status, 152) << next.err;
    EXPECT_TRUE(Says(
        next.err, "ERROR:  (journal '" + fs::canonical(folder.path / "out").string() +
                      "/.tm-1-1.journal' of an ended run's commit cannot be read: it ends inside a field; it "
                      "stays, nothing in its folder or the folders below it is written"));
    EXPECT_TRUE(Says(next.err, "ERROR:  (airport 'xful' is not converted: the journal '"));
    EXPECT_TRUE(Files(folder, {"out", "tbf"}) == before);

    const program_run settle = RunProgram({"--settle-journals", "config.txt"});
    EXPECT_EQ(settle.status, 0) << settle.err;
    EXPECT_TRUE(Says(settle.err,
                     ".tm-1-1.journal' is settled: it is removed, and whatever it names is kept as it is"));
    EXPECT_EQ(RunProgram({"config.txt"}).status, 0);
    EXPECT_NE(Files(folder, {"out"}).at("out/xful/xful.wad"), before.at("out/xful/xful.wad")) << "converted";
}

// An airport folder that is a link (scenery kept on another disk) commits and recovers like any other: the
// program killed at every step of its airport's commit, the next run (whose placement file does not load)
// leaves every file wholly one run's, byte for byte, through the link, and nothing of the commit beside them.
// The folder behind the link is a root of the commit's own, with its own copy of the journal: a recovery
// follows no link below the output folder.
TEST(JournalRuns, AirportFolderThatIsALinkIsRestoredAfterAKillAtEveryStep) {
    // 8 files in the airport folder (its record among them) and 2 bundle files: switched, their journal's 3
    // copies removed (the output folder's, the linked airport folder's, the bundle folder's), their old
    // contents removed.
    constexpr int kSteps = 10 + 3 + 10;
    // The earlier run is the same for every step: each starts from a copy of its folder.
    scratch_folder converted;
    WriteFile(converted / "config.txt", BundleConfig());
    fs::create_directories(converted / "disk/xful");
    fs::create_directories(converted / "out");
    fs::create_directory_symlink("../disk/xful", converted / "out/xful");
    WriteFullAirport(converted, 300);
    ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
    for (int step = 1; step <= kSteps; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        scratch_folder folder;
        ASSERT_TRUE(CopyTreeWithTimes(converted.path, folder.path));
        const std::map<std::string, std::string> earlier = Files(folder, {"disk", "tbf", "out"});
        ASSERT_EQ(earlier.size(), 11u) << "the link, 8 files through it, 2 bundle files";

        WriteFullAirport(folder, 450);
        RunKilledAt(step);
        WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
        const program_run next = RunProgram({"config.txt"});
        EXPECT_EQ(next.status, 152) << next.err;
        const std::map<std::string, std::string> now = Files(folder, {"disk", "tbf", "out"});
        EXPECT_FALSE(HasTemporaryOrJournal(now));
        ASSERT_TRUE(now.count("out/xful")) << "the link stays";
        EXPECT_EQ(now.at("out/xful"), "-> ../disk/xful");
        EXPECT_EQ(now.size(), earlier.size());
        // Up to the removal of the journal's first copy, the commit is undone; after it, finished.
        const bool undone = step <= 11;
        for (const auto& [path, bytes] : earlier) {
            if (path == "out/xful" || path.ends_with(".conversion_record")) continue;
            EXPECT_EQ(now.at(path) == bytes, undone) << path;
        }
    }
}

// An airport folder that is a link, and no bundle folder: the commit's journal has two copies, the output
// folder's and the linked folder's. Killed where the linked folder's copy is the only one left (while the
// copies go, or, as a kill between the two writes leaves it, before the switch with the output folder's copy
// gone), the next run finds that copy behind the link and ends the commit as its files say, also a run that
// only settles journals: no journal and no temporary file is left, and every file is wholly one run's.
TEST(JournalRuns, JournalCopyLeftOnlyBehindALinkedAirportFolderIsFound) {
    struct Case {
        const char* what;
        int kill_at;              // the step the commit is killed at
        bool remove_output_copy;  // the output folder's copy deleted after the kill
        bool settle;              // the next run only settles journals
        bool finished;            // the later run's files stay (else the earlier run's are back)
    };
    // 8 files in the airport folder, switched; then the copies go, the output folder's first.
    const Case kCases[] = {
        {"killed removing the linked folder's copy", 10, false, false, true},
        {"the same, then journals settled", 10, false, true, true},
        {"killed before the switch, the output folder's copy gone", 1, true, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
        fs::create_directories(folder / "disk/xful");
        fs::create_directories(folder / "out");
        fs::create_directory_symlink("../disk/xful", folder / "out/xful");
        WriteFullAirport(folder, 300);
        ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
        const std::map<std::string, std::string> earlier = Files(folder, {"disk"});
        ASSERT_EQ(earlier.size(), 8u);

        WriteFullAirport(folder, 450);
        RunKilledAt(c.kill_at);
        const std::map<std::string, std::string> killed = Files(folder, {"disk", "out"});
        int copies = 0;
        for (const auto& e : fs::directory_iterator(folder.path / "out")) {
            if (e.path().extension() != ".journal") continue;
            ++copies;
            if (c.remove_output_copy) fs::remove(e.path());
        }
        ASSERT_EQ(copies, c.remove_output_copy ? 1 : 0) << "the output folder's copy";
        int linked = 0;
        for (const auto& e : fs::directory_iterator(folder.path / "disk/xful"))
            linked += e.path().extension() == ".journal";
        ASSERT_EQ(linked, 1) << "the linked folder's copy";

        WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
        const program_run next =
            c.settle ? RunProgram({"--settle-journals", "config.txt"}) : RunProgram({"config.txt"});
        EXPECT_EQ(next.status, c.settle ? 0 : 152) << next.err;
        const std::map<std::string, std::string> now = Files(folder, {"disk", "out"});
        EXPECT_FALSE(HasTemporaryOrJournal(now)) << next.out << next.err;
        for (const auto& [path, bytes] : earlier) {
            if (path.ends_with(".conversion_record")) continue;
            EXPECT_EQ(now.at(path) == bytes, !c.finished) << path;
        }
        if (c.finished) {
            for (const auto& [path, bytes] : killed) {
                if (path.find("/.tm-") == std::string::npos && path != "out/xful") {
                    EXPECT_TRUE(now.at(path) == bytes) << path << " as the killed commit left it";
                }
            }
        }
    }
}

// A link put in the place of the airport folder after a killed commit, to another folder that holds copies of
// its files, is a link below the output folder, which a recovery never follows: the journal is refused, its
// line says so, the airport is not converted, and nothing in the other folder is touched.
TEST(JournalRuns, JournalTargetReachedThroughALinkLeadingOutIsRefused) {
    scratch_folder folder;
    RunBundledEarlier(folder);
    WriteFullAirport(folder, 450);
    RunKilledAt(4);
    fs::create_directories(folder / "elsewhere");
    fs::copy(folder / "out/xful", folder / "elsewhere/xful", fs::copy_options::recursive);
    fs::remove_all(folder / "out/xful");
    fs::create_directory_symlink("../elsewhere/xful", folder / "out/xful");
    const std::map<std::string, std::string> outside = Files(folder, {"elsewhere"});

    const program_run next = RunProgram({"config.txt"});
    EXPECT_EQ(next.status, 152) << next.err;
    EXPECT_TRUE(Says(next.err, "/out/xful/', which is reached through a symbolic link below '" +
                                   fs::canonical(folder.path / "out").string() +
                                   "/': a recovery follows no link, so nothing there is its commit's to "
                                   "change; it stays, with its files: --settle-journals keeps its files as "
                                   "they are now and removes it)"));
    EXPECT_TRUE(Says(next.err, "ERROR:  (airport 'xful' is not converted: the journal '"));
    EXPECT_TRUE(Files(folder, {"elsewhere"}) == outside) << "nothing outside is touched";
}

// Two configurations share the bundle folder. The first's commit is killed after it parked its airport's
// earlier bundle there; the second runs before the first runs again. The second finds the journal's copy in
// the bundle folder, which names the first's output folder: a folder the second's configuration does not
// name, where a recovery never acts (whether or not another run holds it). It keeps the journal and the
// parked bundle (its sweep leaves them), its line names that folder and the way out, and the first's next
// run restores its airport, its earlier run's, byte for byte.
TEST(JournalRuns, SecondConfigurationSharingTheBundleFolderNeverLosesTheFirstsParkedContent) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the first's output folder held" : "free");
        scratch_folder folder;
        WriteFile(folder / "a.txt", BundleConfig("in/", "out_a/"));
        WriteFile(folder / "b.txt", BundleConfig("in_b/", "out_b/"));
        WriteFullAirport(folder, 300);
        WriteFile(folder / "in_b/xb/xb.tap", TapText("XB", HelipadAndApronMembers()));
        ASSERT_EQ(RunProgram({"a.txt"}).status, 0);
        ASSERT_EQ(RunProgram({"b.txt"}).status, 0);
        const std::map<std::string, std::string> earlier = Files(folder, {"out_a", "tbf"});

        WriteFullAirport(folder, 450);
        RunKilledAt(10, "a.txt");  // after the bundle's exchange: its earlier bundle waits in tbf/
        {
            tmsysfile_folder_lock other;
            if (held) {
                ASSERT_EQ(other.Acquire(Path(folder / "out_a")), tmsysfile_folder_lock::kHeld);
            }
            const program_run second = RunProgram({"b.txt"});
            EXPECT_EQ(second.status, 152) << second.err;
            EXPECT_TRUE(
                Says(second.err, "it names files in '" + fs::canonical(folder.path / "out_a").string() +
                                     "/', a folder outside those this run writes: a recovery acts only "
                                     "in those; it stays, with its files: a run of a configuration "
                                     "that names '"));
        }
        WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
        const program_run first = RunProgram({"a.txt"});
        EXPECT_EQ(first.status, 152) << first.err;
        EXPECT_EQ(first.err.find("its earlier content is lost"), std::string::npos) << first.err;
        std::map<std::string, std::string> now = Files(folder, {"out_a", "tbf"});
        for (const auto& [path, bytes] : earlier) {
            if (path.rfind("tbf/xb.", 0) == 0) continue;  // the second's
            EXPECT_EQ(now[path], bytes) << path;
        }
        EXPECT_FALSE(HasTemporaryOrJournal(now));
    }
}

// Another user writes the output and bundle folders of this user's runs too (a shared scenery tree). That
// user's commit is killed after it parked its airport's earlier bundle in the bundle folder; this user's
// run over another airport meets that user's journal there, leaves it as it is, and its sweep leaves what
// the journal keeps, whoever owns it: that user's earlier contents, or this user's own where that user's
// commit replaced them. That user's next run puts the airport back, byte for byte.
TEST(JournalRuns, AnotherUsersKilledCommitKeepsItsEarlierContentsThroughThisUsersSweep) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    constexpr uid_t kOther = 4242;
    for (const bool earlier_by_other : {true, false}) {
        SCOPED_TRACE(earlier_by_other ? "the earlier files are the other user's"
                                      : "the earlier files are this user's");
        scratch_folder folder;
        WriteFile(folder / "theirs.txt", BundleConfig("in/", "out/"));
        WriteFile(folder / "mine.txt", BundleConfig("in_a/", "out_a/"));
        WriteFullAirport(folder, 300);
        WriteFile(folder / "in_a/xa/xa.tap", TapText("XA", HelipadAndApronMembers()));
        std::string as_other;
        std::string why;
        if (!AsUserPrefix(folder.path, kOther, "user 4242", as_other, why)) GTEST_SKIP() << why;
        ASSERT_EQ(RunProgram({"theirs.txt"}, earlier_by_other ? as_other : "").status, 0);
        if (!earlier_by_other) {
            // This user's files in folders both users write.
            for (const auto& e : fs::recursive_directory_iterator(folder.path)) {
                if (e.is_directory()) fs::permissions(e.path(), fs::perms::all);
            }
            for (const auto& e : fs::directory_iterator(folder.path)) {
                if (e.is_regular_file())
                    fs::permissions(e.path(), fs::perms::all & ~fs::perms::owner_exec &
                                                  ~fs::perms::group_exec & ~fs::perms::others_exec);
            }
        }
        const std::map<std::string, std::string> earlier = Files(folder, {"out", "tbf"});

        WriteFullAirport(folder, 450);
        const int killed = std::system((as_other + " '" + TM_TARMACKER_KILLED_AT_STEP_PATH +
                                        "' 10 theirs.txt > stdout.txt 2> stderr.txt")
                                           .c_str());
        ASSERT_TRUE((WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) ||
                    (WIFEXITED(killed) && WEXITSTATUS(killed) == 128 + SIGKILL))
            << ReadFile("stderr.txt");

        const program_run mine = RunProgram({"mine.txt"});
        EXPECT_EQ(mine.status, 0) << mine.err;
        EXPECT_TRUE(Says(mine.err, "is left as it is: it belongs to another user (user id 4242)"));
        EXPECT_TRUE(fs::exists(folder / "tbf/xa.tbf")) << "converted as usual";

        WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
        const program_run theirs = RunProgram({"theirs.txt"}, as_other);
        EXPECT_EQ(theirs.status, 152) << theirs.err;
        EXPECT_EQ(theirs.err.find("earlier content"), std::string::npos) << theirs.err;
        const std::map<std::string, std::string> now = Files(folder, {"out", "tbf"});
        for (const auto& [path, bytes] : earlier) EXPECT_TRUE(now.at(path) == bytes) << path;
        EXPECT_FALSE(HasTemporaryOrJournal(now));
    }
}

// Another user, sharing the output folder (mode 1777), plants a journal (its own file, as it would be) and a
// link one level below the output folder to a folder of the owner's elsewhere: the journal names a file
// there as a target the commit made. The owner's run refuses the journal with its reason, names it, and the
// file outside stays byte for byte; the run converts as usual.
TEST(JournalRuns, PlantedJournalAndLinkLeaveTheOwnersFileAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can plant a file of another user";
    scratch_folder folder;
    WriteFile(folder / "config.txt", BundleConfig());
    WriteFullAirport(folder, 300);
    fs::create_directories(folder / "out");
    ASSERT_EQ(chmod((folder / "out").c_str(), 01777), 0);
    WriteFile(folder / "private/notes.txt", "the owner's notes");
    fs::create_directory_symlink("../private", folder / "out/evil");
    // The journal of a commit that made notes.txt below out/evil/: recovering it would remove that file.
    struct stat notes {};
    struct stat link_target {};
    ASSERT_EQ(stat((folder / "private/notes.txt").c_str(), &notes), 0);
    ASSERT_EQ(stat((folder / "private").c_str(), &link_target), 0);
    const std::string out = fs::canonical(folder.path / "out").string() + "/";
    const std::string reached = fs::canonical(folder.path / "private").string() + "/";
    const std::string digest(TmDigestOf(std::string_view("the owner's notes")).ToText().View());
    std::string journal = "tarmacker commit journal 2\nlabel 14\nairport 'evil'\ntaken 1\nroots 1\nroot " +
                          std::to_string(out.size()) + "\n" + out +
                          "\nfolders 1\nfolder 0 5\nevil/\nreached " + std::to_string(link_target.st_dev) +
                          " " + std::to_string(link_target.st_ino) + " " + std::to_string(reached.size()) +
                          "\n" + reached + "\nfiles 1\nfile 0 0 9\nnotes.txt\nnew " +
                          std::to_string(notes.st_dev) + " " + std::to_string(notes.st_ino) + " " +
                          std::to_string(notes.st_size) + " 1 1 " + digest + "\nstaged 11\n.tm-1-2.tmp\n";
    journal += "end " + std::string(TmDigestOf(std::string_view(journal)).ToText().View()) + "\n";
    WriteFile(folder / "out/.tm-1-1.journal", journal);
    ASSERT_EQ(lchown((folder / "out/.tm-1-1.journal").c_str(), 4242, 4242), 0);
    ASSERT_EQ(lchown((folder / "out/evil").c_str(), 4242, 4242), 0);

    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Says(run.err, "WARNING:  (journal '" + out +
                                  ".tm-1-1.journal' is left as it is: it belongs to another "
                                  "user (user id 4242) than the one of this run (0): it is not acted on)"));
    EXPECT_EQ(ReadFile(folder / "private/notes.txt"), "the owner's notes");
    EXPECT_TRUE(fs::exists(folder / "out/xful/xful.wad")) << "converted as usual";
}

// A journal older than a later complete commit (one that stayed in a folder written unlocked, or one brought
// back): every file it names holds the later commit's content and nothing of its own commit is left, so it
// rolls nothing back; it goes, and the run goes on as usual (the airport up to date).
TEST(JournalRuns, StaleJournalDoesNotRollBackALaterCompleteCommit) {
    scratch_folder folder;
    RunBundledEarlier(folder);
    WriteFullAirport(folder, 450);
    RunKilledAt(4);
    std::map<std::string, std::string> stale;
    for (const auto& [path, bytes] : Files(folder, {"out", "tbf"}))
        if (path.ends_with(".journal")) stale[path] = bytes;
    ASSERT_EQ(stale.size(), 2u) << "a copy in out/ and one in tbf/";
    ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
    const std::map<std::string, std::string> later = Files(folder, {"out", "tbf"});
    for (const auto& [path, bytes] : stale) WriteFile(folder / path, bytes);

    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        // The later run wrote the same bytes as the killed one but for its conversion record.
        run.err.find(
            "none of its 10 files is put back: 9 hold what that run wrote, their earlier content gone; 1 "
            "is another file now, neither that run's nor the earlier one, left as it is: '"),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(Files(folder, {"out", "tbf"}) == later) << "the later commit's files, byte for byte";
}

// An output tree copied away and back after a kill (a backup restored: the same paths, every inode new) is
// put back from the earlier contents the killed commit parked, byte for byte.
TEST(JournalRuns, OutputTreeCopiedAwayAndBackIsRestoredFromTheParkedContents) {
    scratch_folder folder;
    RunBundledEarlier(folder);
    const std::map<std::string, std::string> earlier = Files(folder, {"out", "tbf"});
    WriteFullAirport(folder, 450);
    RunKilledAt(6);
    for (const std::string top : {"out", "tbf"}) {
        ASSERT_EQ(std::system(("cp -a '" + folder / top + "' '" + folder / (top + ".away") + "' && rm -rf '" +
                               folder / top + "' && cp -a '" + folder / (top + ".away") + "' '" +
                               folder / top + "' && rm -rf '" + folder / (top + ".away") + "'")
                                  .c_str()),
                  0);
    }
    WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
    const program_run next = RunProgram({"config.txt"});
    EXPECT_EQ(next.status, 152) << next.err;
    EXPECT_TRUE(Says(next.err,
                     "WARNING:  (the commit of airport 'xful' was cut short when its run ended: 5 of its 10 "
                     "files are put back as the earlier run left them"));
    EXPECT_TRUE(Files(folder, {"out", "tbf"}) == earlier) << "every file the earlier run's, nothing else";
}

}  // namespace
