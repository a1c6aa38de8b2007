#pragma once
// Test helper: the processor time the calling thread spends on a piece of work, for the tests that bound a
// cost. A busy machine stretches wall time by whatever else runs, but hardly the thread's own processor time;
// a bound compared with a reference measured alike in the same run holds on a slow machine as on a fast one.

#include <time.h>

#include <algorithm>
#include <limits>

// The calling thread's processor time so far, in seconds.
inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The least processor time of `runs` runs of work(), in seconds: the run least disturbed by other threads.
template <class Work>
double LeastThreadCpuSeconds(int runs, const Work& work) {
    double least = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const double start = ThreadCpuSeconds();
        work();
        least = std::min(least, ThreadCpuSeconds() - start);
    }
    return least;
}
