// The program as users run it (TarmackerMain), ended by SIGKILL at one step of its commits, for the tests of
// what the next run finds: a process that dies there, as one killed by a user, the system's out-of-memory
// killer or a power cut would, with nothing of it running afterwards. Or paused there, for the tests of what
// another run does meanwhile.
//
//   tarmacker_killed_at_step <n | forget[k]> [--no-exchange] [--pause <marker>] <configuration file>
//
// The n-th step (from 1) of all the commits of the run (tmsysfile::commit_step: each exchange, move, link,
// copy, replace or put-back), or with "forget" the first removal of a journal's copy (the step before which
// a commit is still live; "forget2" the second, and so on), raises SIGKILL instead of being made.
// --no-exchange makes every exchange fail as on a file system that cannot exchange two files (the commits
// then link and replace). --pause makes the step wait instead: the file marker is made, and the step is made
// once the file is gone (after two minutes at most). A run that makes fewer steps ends as the program does.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "storage/tmsysfile_write_group.h"

namespace {

// Makes the marker file and waits until it is gone, two minutes at most.
void PauseUntilRemoved(const std::string& marker) {
    std::ofstream(marker) << ::getpid() << "\n";
    for (int waited = 0; waited < 12000 && ::access(marker.c_str(), F_OK) == 0; ++waited) ::usleep(10000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool at_forget = std::strncmp(argv[1], "forget", 6) == 0;
    const long forget_at = at_forget && argv[1][6] != '\0' ? std::strtol(argv[1] + 6, nullptr, 10) : 1;
    const long kill_at = at_forget ? 0 : std::strtol(argv[1], nullptr, 10);
    int next = 2;
    const bool no_exchange = std::strcmp(argv[next], "--no-exchange") == 0;
    if (no_exchange) ++next;
    std::string pause;
    if (next + 1 < argc && std::strcmp(argv[next], "--pause") == 0) {
        pause = argv[next + 1];
        next += 2;
    }
    // The steps come from the committing threads (one after another for the one airport of the tests'
    // configurations, and the base list's after them): counted atomically all the same.
    static std::atomic<long> steps = 0;
    static std::atomic<long> forgot = 0;
    tmsysfile::SetCommitStepFault(
        [kill_at, at_forget, forget_at, no_exchange, pause](const tmsysfile::commit_step& step) {
            if (no_exchange && step.kind == tmsysfile::commit_step_kind::kExchange)
                return tmsysfile::commit_step_answer{tmsysfile::commit_step_action::kFail, EINVAL};
            const bool here = at_forget
                                  ? step.kind == tmsysfile::commit_step_kind::kForget && ++forgot == forget_at
                                  : ++steps == kill_at;
            if (here && pause.empty()) std::raise(SIGKILL);
            if (here) PauseUntilRemoved(pause);
            return tmsysfile::commit_step_answer{};
        });
    std::vector<char*> arguments = {argv[0]};
    for (int i = next; i < argc; ++i) arguments.push_back(argv[i]);
    return TarmackerMain(static_cast<int>(arguments.size()), arguments.data());
}
