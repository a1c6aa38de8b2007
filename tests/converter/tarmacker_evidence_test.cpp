// Runs of the program over stored state that says more than it proves: a journal unpacked with a link that
// leads out of the output folder, a journal whose output folder's copy was deleted after a kill in the middle
// of the switch, a live run's journal found by another run where folders cannot be locked, an airport folder
// that the user moves while the run stages it, a user's file over an output no longer written, another
// user's stat cache and conversion record, another user's links in a shared folder, outputs left as they
// were that would tell a wrong clock, and a problems map and report that cannot be written. Each row runs
// the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_file_system.h"
#include "storage/tmsysfile_stat_cache.h"
#include "storage/tmsysfile_write_group.h"
#include "tests/converter/journal_runs_test_util.h"
#include "tests/foundation/log_capture.h"

namespace tarmacker_evidence_test {

namespace {

using namespace journal_runs_test;

// The user id the tests give files and links of "another user".
constexpr uid_t kOtherUser = 4242;

// One job: the airports below out/, bundles in tbf/; further member lines of the job.
std::string Config(const std::string& input = "in/", const std::string& members = "") {
    return ConfigText({JobText({{input, "out/", ""}},
                               "                <[string8][folder_output_file_bundles][tbf/]>\n" + members)});
}

// The earlier run: the airport converted from its first input into fresh folders.
void RunEarlier(const scratch_folder& folder, const std::string& config = Config()) {
    WriteFile(folder / "config.txt", config);
    WriteFullAirport(folder, 300);
    const program_run run = RunProgram({"config.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
}

// Why files cannot be given to another user here; empty where they can (the tests run as root).
std::string WhyNoOtherUser() {
    return ::geteuid() == 0 ? std::string()
                            : "only root can give a file to another user (chown), and these tests do not "
                              "run as root";
}

// A journal of the earlier form, as a forger writes it: one root (the output folder), one folder below it
// (below, as reached: reached_folder's identity and path) and one new target there, whose new content is
// the file's own identity and digest (as if the commit had moved that very file there).
std::string ForgedJournal(const std::string& root, const std::string& below,
                          const std::string& reached_folder, const std::string& target_name,
                          const std::string& target_path) {
    struct stat file {};
    struct stat reached {};
    EXPECT_EQ(::stat(target_path.c_str(), &file), 0);
    EXPECT_EQ(::stat(reached_folder.c_str(), &reached), 0);
    const std::string reached_text = fs::canonical(reached_folder).string() + "/";
    const std::string digest(TmDigestOf(std::string_view(ReadFile(target_path))).ToText().View());
    const int64_t mtime = static_cast<int64_t>(file.st_mtim.tv_sec) * 1'000'000'000 + file.st_mtim.tv_nsec;
    const int64_t ctime = static_cast<int64_t>(file.st_ctim.tv_sec) * 1'000'000'000 + file.st_ctim.tv_nsec;
    std::string journal =
        "tarmacker commit journal 2\nlabel 14\nairport 'evil'\ntaken " +
        std::to_string(ctime + 10'000'000'000) + "\nroots 1\nroot " + std::to_string(root.size()) + "\n" +
        root + "\nfolders 1\nfolder 0 " + std::to_string(below.size()) + "\n" + below + "\nreached " +
        std::to_string(reached.st_dev) + " " + std::to_string(reached.st_ino) + " " +
        std::to_string(reached_text.size()) + "\n" + reached_text + "\nfiles 1\nfile 0 0 " +
        std::to_string(target_name.size()) + "\n" + target_name + "\nnew " + std::to_string(file.st_dev) +
        " " + std::to_string(file.st_ino) + " " + std::to_string(file.st_size) + " " + std::to_string(mtime) +
        " " + std::to_string(ctime) + " " + digest + "\nstaged 11\n.tm-1-2.tmp\n";
    return journal + "end " + std::string(TmDigestOf(std::string_view(journal)).ToText().View()) + "\n";
}

// An output tree unpacked from an archive (tar) holds a journal of the run's own user and a link below the
// output folder to a folder outside it, where the user keeps a file; the journal names that file as a new
// target of its commit, with the file's very identity and digest, and says where the link "reached". The
// recovery follows no link below the output folder: the journal is refused and named, the file outside
// stays byte for byte, and the airport converts as usual.
TEST(JournalRuns, UnpackedJournalWithALinkLeavesTheFileOutsideAlone) {
    scratch_folder folder;
    WriteFile(folder / "config.txt", Config());
    WriteFullAirport(folder, 300);
    WriteFile(folder / "private/notes.txt", "the user's notes");
    const std::string out = (fs::canonical(folder.path) / "out").string() + "/";
    // The archive, made elsewhere: out/ with the link and the journal.
    fs::create_directories(folder / "packed/out");
    fs::create_directory_symlink("../private", folder / "packed/out/evil");
    const std::string journal =
        ForgedJournal(out, "evil/", folder / "private", "notes.txt", folder / "private/notes.txt");
    WriteFile(folder / "packed/out/.tm-1-1.journal", journal);
    ASSERT_EQ(std::system(("tar -C '" + folder / "packed" + "' -cf '" + folder / "tree.tar" +
                           "' out && tar -C '" + folder.path.string() + "' -xf '" + folder / "tree.tar" + "'")
                              .c_str()),
              0);
    ASSERT_TRUE(fs::is_symlink(folder / "out/evil"));
    const std::string notes = ReadFile(folder / "private/notes.txt");

    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(ReadFile(folder / "private/notes.txt"), notes) << "the file outside, byte for byte";
    EXPECT_TRUE(fs::exists(folder / "private/notes.txt"));
    EXPECT_EQ(run.status, 152) << run.err;
    EXPECT_TRUE(Says(run.err, "ERROR:  (journal '" + out +
                                  ".tm-1-1.journal' of the commit of airport 'evil' "
                                  "is not undone: it names '" +
                                  out + "evil/', which is reached through a symbolic link below '" + out +
                                  "': a recovery follows no link"));
    EXPECT_TRUE(fs::exists(folder / "out/xful/xful.wad")) << "converted as usual";
}

// The steps of a run's commits before the first removal of a journal's copy (its switch), counted through
// the seam in a run of this process over the earlier run's output.
int SwitchSteps() {
    scratch_folder folder;
    RunEarlier(folder);
    WriteFullAirport(folder, 450);
    int steps = 0;
    bool forgot = false;
    tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step& step) {
        forgot = forgot || step.kind == tmsysfile::commit_step_kind::kForget;
        if (!forgot) ++steps;
        return tmsysfile::commit_step_answer{};
    });
    const log_capture log;
    const int code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
    tmsysfile::SetCommitStepFault(nullptr);
    EXPECT_EQ(code, 0);
    return steps;
}

// A run killed at each step of its airport's switch leaves the journal's copies in the output folder and the
// bundle folder; the output folder's copy is then deleted (by hand, or a tree copied without it). The next
// run (whose placement file does not load) finds the bundle folder's copy: where every file proves how far
// the commit got, it puts the airport back, wholly the earlier run's, byte for byte, and no line says the
// commit is finished; no earlier content is deleted.
TEST(JournalRuns, OutputFoldersCopyDeletedAfterAKillInTheSwitchLeavesTheAirportOneRuns) {
    const int switch_steps = SwitchSteps();
    ASSERT_GE(switch_steps, 2);
    for (int step = 1; step <= switch_steps; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        scratch_folder folder;
        RunEarlier(folder);
        const std::map<std::string, std::string> earlier = Files(folder, {"out", "tbf"});
        WriteFullAirport(folder, 450);
        RunKilledAt(step);
        int deleted = 0;
        for (const auto& e : fs::directory_iterator(folder.path / "out")) {
            if (e.path().extension() == ".journal") deleted += fs::remove(e.path()) ? 1 : 0;
        }
        ASSERT_EQ(deleted, 1) << "the killed commit's copy in the output folder";
        WriteFile(folder / "in/xful/xful.tap", BrokenTapText());

        const program_run next = RunProgram({"config.txt"});
        EXPECT_EQ(next.status, 152) << next.err;
        EXPECT_EQ(next.out.find("it is finished"), std::string::npos) << next.out;
        const std::map<std::string, std::string> now = Files(folder, {"out", "tbf"});
        EXPECT_FALSE(HasTemporaryOrJournal(now));
        EXPECT_TRUE(now == earlier) << "wholly the earlier run's, byte for byte";
    }
}

// Two runs over folders that cannot be locked (every flock fails, as on a network file system without
// locking; a preloaded library makes it so): run A converts the airport and is paused just before its
// commit removes its journal; run B, of another configuration that writes the same output folder, starts
// meanwhile and finds A's journal. A's writer still runs: B leaves the journal alone and says why. A then
// ends its commit, and its airport is what it says: a run after it finds every file as A's record says.
TEST(JournalRuns, LiveRunsJournalIsNotUndoneWhereFoldersCannotBeLocked) {
    scratch_folder folder;
    RunEarlier(folder);
    const std::map<std::string, std::string> earlier = Files(folder, {"out/xful"});
    WriteFile(folder / "b.txt", Config("in_b/"));
    WriteFile(folder / "in_b/xb/xb.tap", TapText("XB", HelipadAndApronMembers()));
    WriteFullAirport(folder, 450);
    const std::string preload = Unlocked();
    const std::string marker = folder / "a.paused";

    StartPausedRun(preload, marker);
    ASSERT_TRUE(WaitFor(marker)) << "run A reached its journal's removal: " << ReadFile(folder / "a_err.txt");

    const program_run b = RunProgram({"b.txt"}, preload);
    fs::remove(marker);
    ASSERT_TRUE(WaitFor(folder / "a_status.txt")) << "run A ended";
    ASSERT_TRUE(Says(b.err, "(a folder is written unlocked, as its file system does not lock"))
        << "the preloaded library makes every flock fail";
    EXPECT_TRUE(Says(b.err, "still runs: a live commit is never undone"));
    const std::string a_out = ReadFile(folder / "a_out.txt");
    const int a_status = std::stoi(ReadFile(folder / "a_status.txt"));
    if (a_status == 0) {
        EXPECT_TRUE(Says(a_out, "run:  1 airport converted"));
        EXPECT_NE(Files(folder, {"out/xful"}), earlier);
        // The same program as A (the helper, the library preloaded), which stops at no step of its own.
        const std::string same_program = preload + " '" + TM_TARMACKER_KILLED_AT_STEP_PATH + "' 1000000";
        EXPECT_EQ(std::system((same_program + " config.txt > after.txt 2>&1").c_str()), 0);
        EXPECT_TRUE(Says(ReadFile(folder / "after.txt"), "name='xful'  up to date"))
            << "every file as A's record says";
    } else {
        EXPECT_EQ(a_status, 152);
        EXPECT_EQ(a_out.find("run:  1 airport converted"), std::string::npos) << a_out;
    }
}

// The user moves the airport folder to another disk while a run stages the airport's files, and puts a link
// in its place: to the moved folder (the airport commits through it, as into any airport folder kept on
// another disk), or to another folder (the commit finds the folder its files were written in gone from its
// place: the airport fails, its line says why, and the moved folder keeps the earlier run's files). Either
// way no temporary file is left anywhere, and the folder the link leads to receives none of the run's.
TEST(StoredStateRuns, LinkPutInPlaceOfTheAirportFolderWhileStagingGetsNoTemporary) {
    struct Case {
        const char* what;
        const char* link_to;  // relative to out/
        bool converted;
    };
    const Case kCases[] = {
        {"a link to the moved folder", "../disk/xful", true},
        {"a link to another folder", "../elsewhere/xful", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        RunEarlier(folder);
        std::map<std::string, std::string> earlier;
        for (const auto& [path, bytes] : Files(folder, {"out/xful"}))
            earlier["disk" + path.substr(3)] = bytes;
        WriteFile(folder / "elsewhere/xful/notes.txt", "the user's notes");
        fs::create_directories(folder / "disk");
        WriteFullAirport(folder, 450);
        // The move comes after the airport's first file is staged, before its second.
        int staged = 0;
        tmsysfile::SetWriteFault([&](const tmfilename& target) {
            if (target.ToUtf8().View().find("out/xful/") != std::string_view::npos && ++staged == 1) {
                fs::rename(folder / "out/xful", folder / "disk/xful");
                fs::create_directory_symlink(c.link_to, folder / "out/xful");
            }
            return false;
        });
        int code = 0;
        std::vector<std::string> lines;
        {
            const log_capture log;
            code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
            lines = log.Messages();
        }
        tmsysfile::SetWriteFault(nullptr);
        ASSERT_GE(staged, 2) << "files staged after the move";
        EXPECT_EQ(code, c.converted ? 0 : kTarmackerExportFailed);
        const std::map<std::string, std::string> now = Files(folder, {"out", "disk", "elsewhere", "tbf"});
        EXPECT_FALSE(HasTemporaryOrJournal(now));
        EXPECT_EQ(Files(folder, {"elsewhere"}),
                  (std::map<std::string, std::string>{{"elsewhere/xful/notes.txt", "the user's notes"}}));
        for (const auto& [path, bytes] : earlier) {
            if (!path.ends_with(".conversion_record")) {
                EXPECT_EQ(now.at(path) == bytes, !c.converted) << path;
            }
        }
        if (!c.converted) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("cannot be moved into place: '") != std::string::npos &&
                       line.find("' leads to another folder now than the one its files were written in") !=
                           std::string::npos;
            }));
        }
    }
}

// With debug_write on, the airport's text twins are written; a user then writes notes over one of them.
// With debug_write off, the next conversion no longer writes the twins: those that still hold what the
// earlier conversion wrote go with its commit, the user's notes stay, named in one line.
TEST(StoredStateRuns, UserFileOverAnOutputNoLongerWrittenIsKept) {
    scratch_folder folder;
    RunEarlier(folder, Config("in/", "                <[bool][debug_write][true]>\n"));
    std::vector<std::string> twins;
    for (const auto& e : fs::directory_iterator(folder.path / "out/xful")) {
        if (e.path().extension() == ".txt") twins.push_back(e.path().filename().string());
    }
    ASSERT_GE(twins.size(), 2u) << "text twins to drop";
    const std::string notes = "out/xful/" + twins[0];
    WriteFile(folder / notes, "the user's notes, written over a debug twin");

    WriteFile(folder / "config.txt", Config());
    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(folder / notes), "the user's notes, written over a debug twin");
    EXPECT_TRUE(Says(run.err, "(file 'out/xful/" + twins[0] +
                                  "' of airport 'xful' is no longer written, but it is not what the earlier "
                                  "conversion wrote there: it is kept as it is)"));
    for (size_t i = 1; i < twins.size(); ++i)
        EXPECT_FALSE(fs::exists(folder / ("out/xful/" + twins[i]))) << twins[i] << " goes";
}

// A stat cache that another user owns (in a shared working folder) is not read: an entry rewritten by that
// user (the placement file's present stat data with its old digest) would pass a same-size edit off as
// unchanged. The edit is converted; so is an airport whose conversion record another user owns.
TEST(StoredStateRuns, AnotherUsersStatCacheAndRecordAreNotRead) {
    if (const std::string why = WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    for (const bool record : {false, true}) {
        SCOPED_TRACE(record ? "another user's conversion record" : "another user's stat cache");
        scratch_folder folder;
        RunEarlier(folder);
        const std::string tap = folder / "in/xful/xful.tap";
        const std::string before = ReadFile(tap);
        std::string edited = before;
        const size_t at = edited.find("[300]");
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, 5, "[301]");
        WriteFile(tap, edited);
        // The cache's entry of the placement file: its stat data now, its old digest, read long after.
        tmsysfile_stat_cache cache;
        ASSERT_TRUE(cache.Load(Path(folder / kTarmackerStatCacheFile)));
        tmsysfile_content forged;
        ASSERT_TRUE(tmsysfile::StatOf(Path(tap), forged.stat));
        forged.digest = TmDigestOf(std::string_view(before));
        forged.read_ns = std::max(forged.stat.modified_ns, forged.stat.changed_ns) + 3'000'000'000;
        cache.Note(Path(tap), forged);
        ASSERT_TRUE(cache.Save(Path(folder / kTarmackerStatCacheFile)));
        const std::string owned = record ? "out/xful/xful.conversion_record" : kTarmackerStatCacheFile;
        ASSERT_EQ(::chown((folder / owned).c_str(), kOtherUser, kOtherUser), 0);

        const program_run run = RunProgram({"config.txt"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("up to date"), std::string::npos) << run.out;
        EXPECT_TRUE(
            Says(run.out, record ? "(airport 'xful' is converted again: its conversion record '"
                                 : "(stat cache 'tm.stat_cache' belongs to another user (user id 4242)"));
        EXPECT_TRUE(
            Says(run.out, "belongs to another user (user id 4242), whose word this run does not take"));
    }
}

// A conversion record of another user (in a shared output folder) is not taken: the airport is converted
// again, and its record, of the same bytes, becomes this user's file, so that the run after finds the airport
// up to date instead of converting it on every run.
TEST(StoredStateRuns, AnotherUsersRecordOfTheSameBytesIsTakenOverOnce) {
    if (const std::string why = WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    scratch_folder folder;
    RunEarlier(folder);
    const std::string record = folder / "out/xful/xful.conversion_record";
    const std::string bytes = ReadFile(record);
    ASSERT_EQ(::chown(record.c_str(), kOtherUser, kOtherUser), 0);

    const program_run again = RunProgram({"config.txt"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Says(again.out, "(airport 'xful' is converted again: its conversion record '"));
    EXPECT_EQ(ReadFile(record), bytes) << "the record the conversion writes has the same bytes";
    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());

    const program_run third = RunProgram({"config.txt"});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_TRUE(Says(third.out, "name='xful'  up to date"));
}

// Outputs a conversion finds holding its bytes already are left as they are, their times too: they tell
// nothing of the file system's clock, which only files the run writes do. After a "--convert-all" over
// settled outputs, the next run digests nothing; outputs dated two hours ahead (copied from a machine whose
// clock was off) do not set the clock ahead, under which a file changed a moment before it was read would
// pass for settled.
TEST(StoredStateRuns, OutputsLeftAsTheyWereDoNotTellTheClock) {
    struct Case {
        const char* what;
        int64_t dated_ahead_ns;
    };
    const Case kCases[] = {
        {"settled outputs", 0},
        {"outputs dated two hours ahead", int64_t{7200} * 1'000'000'000},
    };
    // Every row's earlier run first, then one wait: once their times lie further back than the racy margin,
    // the outputs are settled.
    scratch_folder folders[std::size(kCases)];
    for (const scratch_folder& folder : folders) {
        fs::current_path(folder.path);
        ASSERT_NO_FATAL_FAILURE(RunEarlier(folder));
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(tmsysfile_content::kRacyNs + 100'000'000));
    for (size_t row = 0; row < std::size(kCases); ++row) {
        const Case& c = kCases[row];
        SCOPED_TRACE(c.what);
        const scratch_folder& folder = folders[row];
        fs::current_path(folder.path);
        if (c.dated_ahead_ns != 0) {
            const int64_t at = tmsysfile::NowNs() + c.dated_ahead_ns;
            const timespec times[2] = {{0, UTIME_OMIT}, {at / 1'000'000'000, at % 1'000'000'000}};
            for (const auto& [path, bytes] : Files(folder, {"out", "tbf"}))
                ASSERT_EQ(::utimensat(AT_FDCWD, (folder / path).c_str(), times, 0), 0) << path;
        }
        struct stat wad {};
        ASSERT_EQ(::stat((folder / "out/xful/xful.wad").c_str(), &wad), 0);
        tmsysfile_file_system::Forget();
        tarmacker_options all;
        all.convert_all = true;
        {
            const log_capture log;
            ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2, all), 0);
        }
        struct stat after {};
        ASSERT_EQ(::stat((folder / "out/xful/xful.wad").c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, wad.st_ino) << "the output is left as it was";
        EXPECT_LT(tmsysfile_file_system::Now(static_cast<uint64_t>(after.st_dev)) - tmsysfile::NowNs(),
                  int64_t{60} * 1'000'000'000)
            << "the file system's clock is not taken to run ahead";
        if (c.dated_ahead_ns == 0) {
            const tmsysfile_stat_cache::digests before = tmsysfile_stat_cache::Digested();
            const log_capture log;
            ASSERT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
            EXPECT_EQ(tmsysfile_stat_cache::Digested().files, before.files)
                << "the run after digests nothing";
        }
        tmsysfile_file_system::Forget();
    }
}

// Another user's links in a shared folder (mode 1777, that user's) are not written through, where the
// system would follow them: a link named "tm.log" to a file of this user's leaves the file as it is (the
// log goes to the console, its line says why), and a link in the place of a not yet converted airport's
// folder gets none of its files (the airport fails, naming it).
TEST(StoredStateRuns, AnotherUsersLinksInASharedFolderAreNotWrittenThrough) {
    if (const std::string why = WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    scratch_folder folder;
    WriteFile(folder / "config.txt", Config());
    WriteFullAirport(folder, 300);
    WriteFile(folder / "victim.txt", "this user's file");
    fs::create_directories(folder / "out");
    fs::create_directories(folder / "theirs");
    for (const std::string shared : {".", "out", "theirs"}) {
        ASSERT_EQ(::chmod((folder / shared).c_str(), 01777), 0);
        ASSERT_EQ(::chown((folder / shared).c_str(), kOtherUser, kOtherUser), 0);
    }
    fs::create_symlink("victim.txt", folder / "tm.log");
    fs::create_directory_symlink("../theirs", folder / "out/xful");
    for (const std::string link : {"tm.log", "out/xful"})
        ASSERT_EQ(::lchown((folder / link).c_str(), kOtherUser, kOtherUser), 0);

    const program_run run = RunProgram({"config.txt"});
    EXPECT_EQ(ReadFile(folder / "victim.txt"), "this user's file");
    EXPECT_TRUE(fs::is_empty(folder / "theirs")) << "nothing written through the link";
    EXPECT_EQ(run.status, 152) << run.err;
    EXPECT_TRUE(Says(run.err,
                     "(log file 'tm.log' is a symbolic link of another user (user id 4242): it is "
                     "not written through; the log goes to the console only)"));
    EXPECT_TRUE(Says(run.err,
                     "(airport 'xful' is not converted: its folder 'out/xful/' is a symbolic link of "
                     "another user (user id 4242), which this run does not write through)"));
}

// A problems map and report that cannot be written (a full disk: the write seam fails them) fail the run:
// exit -104, the last line says which, and the earlier run's files of their names are gone, so that none
// is taken for this run's.
TEST(StoredStateRuns, ProblemsMapAndReportNotWrittenFailTheRun) {
    scratch_folder folder;
    RunEarlier(folder);
    // An earlier run's map and report, which this run's differ from.
    WriteFile(folder / kTarmackerProblemsMapFile, "an earlier run's map");
    WriteFile(folder / kTarmackerProblemsReportFile, "an earlier run's report");
    WriteFullAirport(folder, 450);
    tmsysfile::SetWriteFault(
        [](const tmfilename& target) {
            const std::string name(target.GetFileName().ToUtf8().View());
            return name == kTarmackerProblemsMapFile || name == kTarmackerProblemsReportFile;
        },
        ENOSPC);
    const log_capture log;
    const int code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
    tmsysfile::SetWriteFault(nullptr);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(code, -104);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(
        messages.back().find(", problems map not written, problems report not written:  exit code -104"),
        std::string::npos)
        << messages.back();
    EXPECT_FALSE(fs::exists(folder / kTarmackerProblemsMapFile));
    EXPECT_FALSE(fs::exists(folder / kTarmackerProblemsReportFile));
}

}  // namespace

}  // namespace tarmacker_evidence_test
