#pragma once
// The limit of a text load in the benchmarks of the text forms: a bare std::from_chars scan that reads every
// number of a text and nothing else (no tokens, no members, no checks), so that a load's time over the
// scan's says what the reader costs beyond converting the numbers.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>

#include "foundation/tmlist.h"

// One iteration: from_chars at every digit or '-' that starts a number, the values summed; bytes per second
// of the text.
inline void TmBenchFromCharsScan(benchmark::State& state, const tmbytes& text) {
    const char* const begin = reinterpret_cast<const char*>(text.data);
    const char* const end = begin + text.Size();
    for (auto _ : state) {
        double sum = 0;
        for (const char* p = begin; p < end;) {
            const char c = *p;
            if ((c >= '0' && c <= '9') || c == '-') {
                double value = 0;
                const auto r = std::from_chars(p, end, value);
                sum += value;
                p = r.ptr == p ? p + 1 : r.ptr;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.Size()));
}
