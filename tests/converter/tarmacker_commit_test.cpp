// Runs that end in the middle of a commit, over what an earlier good run left: the program killed (SIGKILL)
// at every step of an airport's commit and of the base list's, on a file system that can exchange two files
// and on one that cannot; the next run puts back the earlier run's files before anything else, byte for
// byte, and then converts as usual. A put-back that fails loses nothing, and every line says what is true.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "storage/tmsysfile_folder_lock.h"
#include "storage/tmsysfile_write_group.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"
#include "worlddb/tmworld_airport_base_file.h"

namespace tarmacker_commit_test {

namespace {

using namespace export_files_test;
using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;

// One job: the airport's folder below out/, both bundle folders and both database folders (the first the
// one the base list is made from), a base list from lists/in.bin to lists/list.bin and the overview.
// flat: with the flat bundle folder.
std::string Config(bool flat = true) {
    std::string members;
    for (const auto& [key, output] : {std::pair{"folder_output_file_bundles", "tbf/"},
                                      {"folder_output_file_bundles_flat", "flat/"},
                                      {"folder_output_airports_db", "cdnorigin/ios/airports_db/"},
                                      {"folder_output_airports_db_flat", "db_flat/"}}) {
        if (!flat && std::string_view(output) == "flat/") continue;
        members += "                <[string8][" + std::string(key) + "][" + output + "]>\n";
    }
    return ConfigText({JobText({{"in/", "out/", ""}}, members)},
                      "        <[string8][world_airports_base_db_input][lists/in.bin]>\n"
                      "        <[string8][world_airports_base_db_output][lists/list.bin]>\n");
}

// Every file a run writes (all but the inputs, the configuration, the logs, the base list step's records and
// the problems map and report, which tell of the run itself), with its bytes: the airport folder, bundles,
// database copies, base list, text twin and overview, and whatever else a run leaves.
std::map<std::string, std::string> Written(const scratch_folder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder.path)) {
        const std::string relative = fs::relative(e.path(), folder.path).string();
        if (!e.is_regular_file() || relative.rfind("in/", 0) == 0 || relative == "lists/in.bin") continue;
        if (relative == "config.txt" || relative == "tm.log" || relative == kTarmackerStatCacheFile ||
            relative == kTarmackerBaseListRecordFile || relative == kTarmackerBaseListFilesFile ||
            relative.rfind("std", 0) == 0)
            continue;
        if (relative.rfind("airports_problems.", 0) == 0) continue;
        files[relative] = ReadFile(e.path().string());
    }
    return files;
}

// The airport's input of the earlier run (elevation 300) or of the later one (450), which gives other bytes
// in every file of the airport; the later one also brings a base list to extend, with another airport, so
// that the list and its twin change too (the overview lists the same airports and keeps its bytes).
void WriteInput(const scratch_folder& folder, int elevation) {
    WriteFullAirport(folder, elevation);
    if (elevation == 300) return;
    tmworld_airport_base_list list;
    tmworld_airport_base& entry = *list.airports.AddDefault();
    entry.icao.Assign("XOLD");
    entry.name.Assign("Airport XOLD");
    entry.rwys.Add(tmworld_airport_base_rwy::InitWith({100, 200}, {100, 201}, 2500));
    fs::create_directories(folder / "lists");
    ASSERT_TRUE(SaveAirportBaseList(list, Path(folder / "lists/in.bin"), false));
}

// Inputs that fail the next run where it reads them: a placement file that does not load and a base list
// that does not load (the run leaves the list as it is).
void DamageInput(const scratch_folder& folder) {
    WriteFile(folder / "in/xful/xful.tap", BrokenTapText());
    WriteFile(folder / "lists/in.bin", "no list");
}

// The earlier good run, over fresh folders.
void RunEarlier(const scratch_folder& folder) {
    fs::create_directories(folder / "lists");
    WriteFile(folder / "config.txt", Config());
    WriteInput(folder, 300);
    ASSERT_EQ(RunProgram({"config.txt"}).status, 0);
}

// One step of a run's commits, as the seam is asked about it.
struct step_seen {
    commit_step_kind kind;
    std::string target;
};

// The steps of the later run's commits, through the seam in a run of this process.
std::vector<step_seen> StepsOf(bool no_exchange) {
    scratch_folder folder;
    RunEarlier(folder);
    WriteInput(folder, 450);
    std::vector<step_seen> steps;
    tmsysfile::SetCommitStepFault([&](const tmsysfile::commit_step& step) {
        if (no_exchange && step.kind == commit_step_kind::kExchange)
            return tmsysfile::commit_step_answer{commit_step_action::kFail, EINVAL};
        steps.push_back({step.kind, std::string(step.target.ToUtf8().View())});
        return tmsysfile::commit_step_answer{};
    });
    const log_capture log;
    const int code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
    tmsysfile::SetCommitStepFault(nullptr);
    EXPECT_EQ(code, 0);
    return steps;
}

// 14 files of the airport (7 in its folder and its conversion record, 2 bundles with a ".wad" beside each,
// 2 database copies), then the base list and its twin: each switched in one step, or (no exchange) linked,
// then replaced. The overview, whose bytes stay the same, is not written again. After each switch, the
// journal's copies go (one in each folder the commit writes in: the output folder, both bundle folders, both
// database folders; the list's folder), and then the old contents.
constexpr int kAirportFiles = 14;
constexpr int kAirportRoots = 5;
constexpr int kListFiles = 2;
constexpr int kListRoots = 1;

int StepCount(bool no_exchange) {
    const int per_file = no_exchange ? 2 : 1;
    return kAirportFiles * (per_file + 1) + kAirportRoots + kListFiles * (per_file + 1) + kListRoots;
}

struct killed_case {
    bool no_exchange;
    int step;
};

void PrintTo(const killed_case& c, std::ostream* out) {
    *out << (c.no_exchange ? "no exchange, step " : "exchange, step ") << c.step;
}

class CommitKilled : public testing::TestWithParam<killed_case> {};

// The program is killed at the step (the process ends there, nothing of it runs again); the next run, with
// the airport's placement file and the base list damaged meanwhile, finishes or undoes what the killed commit
// left, before anything else: killed before the removal of its first journal, the commit is undone, with one
// line naming the airport or the base list and how many of its files were put back (as many as it had
// switched); killed while its journals go, it is finished; killed once they are gone, its old contents are
// temporary files, which go. Either way every file is wholly one run's, byte for byte, and nothing of the
// killed run is left. The run after it, over good inputs again, converts as usual.
TEST_P(CommitKilled, NextRunPutsBackTheEarlierRunsFilesByteForByte) {
    const killed_case c = GetParam();
    // Counted once per process and way of switching.
    static std::map<bool, std::vector<step_seen>> steps;
    if (!steps.count(c.no_exchange)) steps[c.no_exchange] = StepsOf(c.no_exchange);
    const std::vector<step_seen>& all = steps[c.no_exchange];
    ASSERT_EQ(static_cast<int>(all.size()), StepCount(c.no_exchange));
    const step_seen& killed_at = all[c.step - 1];
    // The airport's commit comes first, up to the last removal of its old contents; then the base list's.
    int airport_steps = 0;
    while (airport_steps < static_cast<int>(all.size()) && all[airport_steps].target.rfind("lists/", 0) != 0)
        ++airport_steps;
    const bool airport_step = c.step <= airport_steps;
    // The commit point: the first journal copy's removal is made after this step.
    const auto first_forget = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (all[i].kind == commit_step_kind::kForget) return i + 1;
        }
        return 0;
    };
    const int commit_point =
        airport_step ? first_forget(0, airport_steps) : first_forget(airport_steps, all.size());
    const bool undone = c.step <= commit_point;
    const bool finished = !undone && killed_at.kind == commit_step_kind::kForget;

    scratch_folder folder;
    RunEarlier(folder);
    const std::map<std::string, std::string> earlier = Written(folder);
    ASSERT_EQ(earlier.size(), 17u);

    WriteInput(folder, 450);
    const std::string command = std::string("'") + TM_TARMACKER_KILLED_AT_STEP_PATH + "' " +
                                std::to_string(c.step) + (c.no_exchange ? " --no-exchange" : "") +
                                " config.txt > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    // A shell that does not hand its last command the process shows the signal as the status 128 + 9.
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))
        << "the run was killed at its step: " << ReadFile(folder / "stderr.txt");
    const std::map<std::string, std::string> killed = Written(folder);
    EXPECT_NE(killed, earlier) << "the killed run left its journal or its files";

    DamageInput(folder);
    const program_run next = RunProgram({"config.txt"});
    EXPECT_EQ(next.status, 152) << next.err;
    const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
    const std::string whose = airport_step ? "airport 'xful'" : "the base list 'lists/list.bin'";
    if (undone) {
        // As many files are put back as the killed commit had switched.
        int switched = 0;
        for (int i = airport_step ? 0 : airport_steps; i < c.step - 1; ++i) {
            const commit_step_kind kind = all[i].kind;
            switched += kind == commit_step_kind::kExchange || kind == commit_step_kind::kReplace ||
                                kind == commit_step_kind::kMove
                            ? 1
                            : 0;
        }
        const int files = airport_step ? kAirportFiles : kListFiles;
        const std::string counted = switched == files ? "its " + std::to_string(files) + " files are put back"
                                    : switched == 0
                                        ? "none of its " + std::to_string(files) + " files is put back"
                                        : std::to_string(switched) + " of its " + std::to_string(files) +
                                              (switched == 1 ? " files is put back" : " files are put back");
        EXPECT_TRUE(Contains(
            log, "WARNING:  (the commit of " + whose + " was cut short when its run ended: " + counted))
            << ReadFile(folder / "tm.log");
    } else if (finished) {
        EXPECT_TRUE(Contains(log, "(the commit of " + whose + " had moved all its "))
            << ReadFile(folder / "tm.log");
    }
    EXPECT_TRUE(Contains(log, "  ERROR airport 'xful':"));
    const std::map<std::string, std::string> now = Written(folder);
    EXPECT_EQ(now.size(), earlier.size()) << "nothing of the killed commit is left";
    for (const auto& [path, bytes] : now) {
        EXPECT_EQ(path.find(".tm-"), std::string::npos) << path << ": no temporary file or journal is left";
    }
    if (airport_step && undone) {
        EXPECT_TRUE(now == earlier) << "every file is the earlier run's";
    } else {
        // The killed run had committed its airport: the airport's files are its; the base list and its twin
        // are the earlier run's unless their commit was done too (the next run does not write them).
        const bool list_done = !airport_step && !undone;
        for (const char* list : {"lists/list.bin", "lists/list.bin.txt"}) {
            EXPECT_EQ(now.at(list) == earlier.at(list), !list_done) << list;
        }
        EXPECT_NE(now.at("out/xful/xful.wad"), earlier.at("out/xful/xful.wad"));
    }

    WriteInput(folder, 450);
    fs::remove(folder / "lists/in.bin");
    const program_run again = RunProgram({"config.txt"});
    EXPECT_EQ(again.status, 0) << again.err;
    const std::map<std::string, std::string> later = Written(folder);
    EXPECT_EQ(later.size(), earlier.size()) << "no file of the killed run is left";
    EXPECT_NE(later.at("out/xful/xful.wad"), earlier.at("out/xful/xful.wad"));
}

std::vector<killed_case> KilledCases() {
    std::vector<killed_case> cases;
    for (int step = 1; step <= StepCount(false); ++step) cases.push_back({false, step});
    for (int step = 1; step <= StepCount(true); ++step) cases.push_back({true, step});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CommitKilled, testing::ValuesIn(KilledCases()),
                         [](const testing::TestParamInfo<killed_case>& info) {
                             return std::string(info.param.no_exchange ? "no_exchange_" : "exchange_") +
                                    std::to_string(info.param.step);
                         });

// The commits' steps are as many as the table above says, with and without exchange, in its order.
TEST(CommitSteps, AreTheFilesOfTheAirportAndOfTheBaseList) {
    for (const bool no_exchange : {false, true}) {
        const std::vector<step_seen> steps = StepsOf(no_exchange);
        std::string seen;
        for (const step_seen& step : steps)
            seen += std::to_string(static_cast<int>(step.kind)) + " " + step.target + "\n";
        EXPECT_EQ(static_cast<int>(steps.size()), StepCount(no_exchange)) << seen;
    }
}

// Ends the seam with the scope, also when an assertion leaves the test early.
struct step_fault_scope {
    explicit step_fault_scope(tmsysfile::commit_step_fault fault) {
        tmsysfile::SetCommitStepFault(std::move(fault));
    }
    ~step_fault_scope() { tmsysfile::SetCommitStepFault(nullptr); }
};

struct logged_run {
    int code = 0;
    std::vector<std::string> messages;
};

logged_run RunInProcess(const scratch_folder& folder) {
    const log_capture log;
    logged_run run;
    run.code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
    run.messages = log.Messages();
    return run;
}

// A run of this process stopped at the step of its commits (counted from 1) as a process ends there: no
// later step is made, the base list's neither.
void RunStoppedAtStep(const scratch_folder& folder, int stop) {
    int steps = 0;
    const step_fault_scope seam([&](const tmsysfile::commit_step&) -> tmsysfile::commit_step_answer {
        return {++steps >= stop ? commit_step_action::kStop : commit_step_action::kGo};
    });
    RunInProcess(folder);
}

// A commit whose switch fails at its last file of the airport (a full disk), and whose put-back then fails
// for one of the files it had switched (a folder that refuses), loses nothing: the airport's error block
// says that it holds files of this run beside the earlier run's and names the file that is this run's and
// the file that holds its earlier content, which is the earlier run's byte for byte; it does not say that
// the airport keeps what the earlier run wrote. The next run puts it back (with the damaged inputs: every
// file is the earlier run's); a put-back that fails there too keeps the journal for the run after it, its
// line naming the file, and that airport is not converted meanwhile.
TEST(CommitPutBack, ThatFailsLosesNothingAndEveryLineSaysWhatIsTrue) {
    scratch_folder folder;
    RunEarlier(folder);
    const std::map<std::string, std::string> earlier = Written(folder);
    WriteInput(folder, 450);
    fs::remove(folder / "lists/in.bin");  // the base list stays as the earlier run wrote it
    const std::string refused = (fs::canonical(folder.path) / "tbf/xful.tbf").string();
    std::string failing_put_back = "tbf/xful.tbf";
    logged_run run;
    {
        const step_fault_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
            const std::string target(step.target.ToUtf8().View());
            if (step.kind == commit_step_kind::kExchange && target.ends_with("db_flat/xful.wad"))
                return {commit_step_action::kFail, ENOSPC};
            if (step.kind == commit_step_kind::kPutBack && target.ends_with(failing_put_back))
                return {commit_step_action::kFail, EACCES};
            return {};
        });
        run = RunInProcess(folder);
    }
    EXPECT_EQ(run.code, -104);
    EXPECT_TRUE(
        Contains(run.messages,
                 "    ERROR = 'the airport holds files of this run beside those of an earlier one: the "
                 "next run puts the earlier ones back'"));
    EXPECT_FALSE(Contains(run.messages, "keeps what an earlier run wrote"));
    std::string earlier_file;
    for (const std::string& m : run.messages) {
        const std::string text =
            "    ERROR = 'not put back: 'tbf/xful.tbf' is this run's, its earlier content is in '";
        if (m.rfind(text, 0) == 0)
            earlier_file = m.substr(text.size(), m.find('\'', text.size()) - text.size());
    }
    ASSERT_FALSE(earlier_file.empty()) << "the error names where the earlier content is";
    EXPECT_EQ(ReadFile(earlier_file), earlier.at("tbf/xful.tbf"));
    EXPECT_NE(ReadFile(folder / "tbf/xful.tbf"), earlier.at("tbf/xful.tbf"));
    for (const auto& [path, bytes] : earlier) {
        if (path != "tbf/xful.tbf" && path.rfind("lists/", 0) != 0 && path != kTarmackerKmlFile) {
            EXPECT_EQ(ReadFile(folder / path), bytes) << path << " is put back";
        }
    }

    // The next run meets a refusal at the same file: the journal stays, its line names the file, and the
    // airport is not converted while its files are not all put back.
    WriteFile(folder / "lists/in.bin", "no list");
    {
        const step_fault_scope seam([&](const tmsysfile::commit_step& step) -> tmsysfile::commit_step_answer {
            if (step.kind == commit_step_kind::kPutBack &&
                std::string(step.target.ToUtf8().View()).ends_with(failing_put_back))
                return {commit_step_action::kFail, EACCES};
            return {};
        });
        run = RunInProcess(folder);
    }
    EXPECT_EQ(run.code, -104);
    EXPECT_TRUE(Contains(run.messages,
                         "ERROR:  (the commit of airport 'xful' was cut short when its run ended, and not "
                         "every file can be put back: '" +
                             refused + "' is that run's, its earlier content is in '"));
    EXPECT_TRUE(Contains(run.messages, "(Permission denied); the journal '"));
    EXPECT_TRUE(Contains(run.messages,
                         "ERROR:  (airport 'xful' is not converted: the commit of an ended run left files of "
                         "it that are not put back (journal '"));
    EXPECT_TRUE(Contains(run.messages, "1 ended run's commit not undone:  exit code -104"));
    EXPECT_EQ(ReadFile(earlier_file), earlier.at("tbf/xful.tbf")) << "the sweep left what the journal names";

    DamageInput(folder);
    run = RunInProcess(folder);
    EXPECT_EQ(run.code, -104);
    // The one file left new is put back; the others were put back by the commit itself, and the line says
    // so.
    EXPECT_TRUE(
        Contains(run.messages,
                 "WARNING:  (the commit of airport 'xful' was cut short when its run ended: 1 of its 14 "
                 "files is put back as the earlier run left it, 13 were as the earlier run left them "
                 "already (journal '"));
    EXPECT_TRUE(Written(folder) == earlier) << "every file is the earlier run's";
}

// A journal is found wherever its airport's placement file went: with the placement file gone, the next
// run still puts the airport's earlier files back, byte for byte.
TEST(CommitStopped, JournalOfAnAirportWhosePlacementFileIsGoneIsUndone) {
    scratch_folder folder;
    RunEarlier(folder);
    const std::map<std::string, std::string> earlier = Written(folder);
    WriteInput(folder, 450);
    RunStoppedAtStep(folder, 5);
    fs::remove_all(folder / "in/xful");
    fs::create_directories(folder / "in");
    WriteFile(folder / "lists/in.bin", "no list");
    const logged_run run = RunInProcess(folder);
    EXPECT_TRUE(
        Contains(run.messages, "WARNING:  (the commit of airport 'xful' was cut short when its run ended"));
    EXPECT_TRUE(Written(folder) == earlier);
}

// A journal that names a folder the next run's configuration does not write (the flat bundle folder, taken
// out of the configuration meanwhile) is not acted on: a recovery acts only in the folders the configuration
// names. The journal stays with every file it names, whether or not another run holds that folder: its
// airport is not converted, its line names the folder and the way out, and the run ends with -104; settling
// it with that configuration cannot act there either, and says so once. The configuration that named the
// folder undoes it (here in a run that settles journals, which undoes what it can first), and the next run
// of the new configuration converts as usual, the flat bundle folder holding the earlier run's files.
TEST(CommitStopped, JournalNamingAFolderTheRunDoesNotWriteStaysUntilARunThatWritesItUndoesIt) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by another run" : "free");
        scratch_folder folder;
        RunEarlier(folder);
        const std::map<std::string, std::string> earlier = Written(folder);
        WriteInput(folder, 450);
        RunStoppedAtStep(folder, 5);
        const std::map<std::string, std::string> stopped = Written(folder);
        WriteFile(folder / "config.txt", Config(false));
        WriteFile(folder / "lists/in.bin", "no list");  // the list stays as it is
        const std::string flat = fs::canonical(folder.path / "flat").string() + "/";
        logged_run run;
        logged_run settle;
        {
            tmsysfile_folder_lock other;
            if (held) {
                ASSERT_EQ(other.Acquire(Path(folder / "flat")), tmsysfile_folder_lock::kHeld);
            }
            run = RunInProcess(folder);
            const log_capture log;
            settle.code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2,
                                       {.settle_journals = true, .program_build = {}});
            settle.messages = log.Messages();
        }
        const std::map<std::string, std::string> after = Written(folder);
        EXPECT_EQ(run.code, -104);
        EXPECT_TRUE(Contains(run.messages,
                             " of the commit of airport 'xful' is not undone: it names files in '" + flat +
                                 "', a folder outside those this run writes: a recovery acts "
                                 "only in those; it stays, with its files: a run of a "
                                 "configuration that names '" +
                                 flat + "' undoes it, or settles it with --settle-journals)"));
        EXPECT_TRUE(Contains(run.messages, "ERROR:  (airport 'xful' is not converted: the journal '"));
        EXPECT_TRUE(Contains(run.messages, "1 ended run's commit not undone:  exit code -104"));
        // Every file of the airport, the journal's copies among them, is as the stopped run left it (the
        // base list's stopped commit, in folders the run holds, is undone).
        const auto airport = [](std::map<std::string, std::string> files) {
            std::erase_if(files, [](const auto& file) { return file.first.rfind("lists/", 0) == 0; });
            return files;
        };
        EXPECT_TRUE(airport(after) == airport(stopped));
        EXPECT_EQ(settle.code, -104);
        EXPECT_TRUE(
            Contains(settle.messages, "' cannot be settled: it names files in '" + flat +
                                          "', a folder outside those this run writes: a recovery acts "
                                          "only in those; a run of a configuration that names '" +
                                          flat + "' undoes it, or settles it with --settle-journals)"))
            << "its reason, once, and the way out";
        if (held) continue;

        WriteFile(folder / "config.txt", Config(true));
        {
            const log_capture log;
            EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2,
                                   {.settle_journals = true, .program_build = {}}),
                      0);
            EXPECT_TRUE(
                Contains(log.Messages(),
                         "WARNING:  (the commit of airport 'xful' was cut short when its run ended: 4 of "
                         "its 14 files are put back as the earlier run left them"));
        }
        WriteFile(folder / "config.txt", Config(false));
        fs::remove(folder / "lists/in.bin");
        EXPECT_EQ(RunInProcess(folder).code, 0);
        const std::map<std::string, std::string> converted = Written(folder);
        for (const char* file : {"flat/xful.tbf", "flat/xful.wad"})
            EXPECT_EQ(converted.at(file), earlier.at(file));
        EXPECT_NE(converted.at("tbf/xful.tbf"), earlier.at("tbf/xful.tbf")) << "converted as usual";
        for (const auto& [name, bytes] : converted) EXPECT_EQ(name.find(".tm-"), std::string::npos) << name;
    }
}

}  // namespace

}  // namespace tarmacker_commit_test
