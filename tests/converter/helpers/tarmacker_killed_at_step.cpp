// The program as users run it (TarmackerMain), ended by SIGKILL at one step of its commits, for the tests of
// what the next run finds: a process that dies there, as one killed by a user, the system's out-of-memory
// killer or a power cut would, with nothing of it running afterwards.
//
//   tarmacker_killed_at_step <n> [--no-exchange] <configuration file>
//
// The n-th step (from 1) of all the commits of the run (tmsysfile::commit_step: each exchange, move, link,
// copy, replace or put-back) raises SIGKILL instead of being made. --no-exchange makes every exchange fail
// as on a file system that cannot exchange two files (the commits then link and replace). A run that makes
// fewer steps ends as the program does.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/tarmacker.h"
#include "storage/tmsysfile_write_group.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long kill_at = std::strtol(argv[1], nullptr, 10);
    const bool no_exchange = std::strcmp(argv[2], "--no-exchange") == 0;
    // The steps come from the committing threads (one after another for the one airport of the tests'
    // configurations, and the base list's after them): counted atomically all the same.
    static std::atomic<long> steps = 0;
    tmsysfile::SetCommitStepFault([kill_at, no_exchange](const tmsysfile::commit_step& step) {
        if (no_exchange && step.kind == tmsysfile::commit_step_kind::kExchange)
            return tmsysfile::commit_step_answer{tmsysfile::commit_step_action::kFail, EINVAL};
        if (++steps == kill_at) std::raise(SIGKILL);
        return tmsysfile::commit_step_answer{};
    });
    std::vector<char*> arguments = {argv[0]};
    for (int i = no_exchange ? 3 : 2; i < argc; ++i) arguments.push_back(argv[i]);
    return TarmackerMain(static_cast<int>(arguments.size()), arguments.data());
}
