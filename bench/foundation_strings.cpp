// String appends and name hashing: tmstring8 against std::string, TmHash against std::hash, on the same
// inputs in one run. After the runs the ratio engine / standard of every pair is printed (below 1: faster).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmhashname.h"
#include "foundation/tmstring.h"
#include "tm_bench_ratio.h"

namespace {

// chunk times chunks is the length built, e.g. 64 × 64 = 4096, the whole of Source; every entry
// stays within those 4096 characters.
struct AppendInput {
    const char* label;
    uint64_t chunk;   // characters per append; 1 appends char by char
    uint64_t chunks;  // appends per string
};

const AppendInput kAppendInputs[] = {
    {"char/short12", 1, 12},
    {"char/long1000", 1, 1000},
    {"chunk8/short24", 8, 3},
    {"chunk64/long4096", 64, 64},
};

// Built once on first call: 4096 characters cycling a to z, so any slice is plain lowercase text.
const std::string& Source() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 4096; ++i) t.push_back(static_cast<char>('a' + i % 26));
        return t;
    }();
    return text;
}

template <class String>
void Append(String& s, const char* text, uint64_t n) {
    // if constexpr picks the API at compile time; a chunk of 1 goes to the single-character call
    // of each type, larger ones to the range append.
    if constexpr (std::is_same_v<String, tmstring8>) {
        if (n == 1) {
            s.AppendChar(*text);
        } else {
            s.AppendString8(std::string_view(text, n));
        }
    } else {
        if (n == 1) {
            s.push_back(*text);
        } else {
            s.append(text, n);
        }
    }
}

// One iteration builds a whole string from empty and drops it.
template <class String>
void BuildString(benchmark::State& state, AppendInput input) {
    // Chunk i starts at text + i * chunk, so the pieces are consecutive and the built string is
    // the first chunk × chunks characters of Source; items processed are characters appended.
    const char* text = Source().data();
    for (auto _ : state) {
        // Constructed each iteration, so growth from empty and the destruction are both timed.
        String s;
        for (uint64_t i = 0; i < input.chunks; ++i) Append(s, text + i * input.chunk, input.chunk);
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.chunk * input.chunks));
}

// Lengths 6, 25 and 100 match kHashLabels by index.
const std::vector<std::string>& HashInputs() {
    static const std::vector<std::string> inputs = {
        "object",
        "tm_airport_pd_runway_pair",
        std::string(Source().substr(0, 100)),
    };
    return inputs;
}

const char* const kHashLabels[] = {"name6", "name25", "text100"};

void HashTmString8(benchmark::State& state, size_t which) {
    tmstring8 s = tmstring8::FromView(HashInputs()[which]);
    for (auto _ : state) {
        // Passing the string's address each iteration keeps the compiler from hoisting the hash
        // out of the loop as a constant.
        benchmark::DoNotOptimize(&s);
        benchmark::DoNotOptimize(s.Hash());
    }
}

void HashStdString(benchmark::State& state, size_t which) {
    std::string s = HashInputs()[which];
    for (auto _ : state) {
        benchmark::DoNotOptimize(&s);
        benchmark::DoNotOptimize(std::hash<std::string>{}(s));
    }
}

void HashTmHashView(benchmark::State& state, size_t which) {
    const std::string_view v = HashInputs()[which];
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(TmHash(v));
    }
}

void HashStdView(benchmark::State& state, size_t which) {
    const std::string_view v = HashInputs()[which];
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(std::hash<std::string_view>{}(v));
    }
}

}  // namespace

// Every append input gets a tmstring8 and a std::string benchmark, paired for the ratio printout.
int main(int argc, char** argv) {
    std::vector<tm_bench_pair> pairs;
    for (const AppendInput& input : kAppendInputs) {
        const std::string engine = std::string("Append/") + input.label + "/tmstring8";
        const std::string standard = std::string("Append/") + input.label + "/std::string";
        benchmark::RegisterBenchmark(engine.c_str(), BuildString<tmstring8>, input)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(standard.c_str(), BuildString<std::string>, input)
            ->Unit(benchmark::kNanosecond);
        pairs.push_back({engine, standard});
    }
    // The loop runs over the inputs, so kHashLabels needs at least as many entries as HashInputs.
    for (size_t i = 0; i < HashInputs().size(); ++i) {
        const std::string label = kHashLabels[i];
        const std::string strings[] = {"Hash/" + label + "/tmstring8::Hash",
                                       "Hash/" + label + "/std::hash<string>", "Hash/" + label + "/TmHash",
                                       "Hash/" + label + "/std::hash<string_view>"};
        benchmark::RegisterBenchmark(strings[0].c_str(), HashTmString8, i);
        benchmark::RegisterBenchmark(strings[1].c_str(), HashStdString, i);
        benchmark::RegisterBenchmark(strings[2].c_str(), HashTmHashView, i);
        benchmark::RegisterBenchmark(strings[3].c_str(), HashStdView, i);
        // Pairs each engine hash with the standard hash over the same type: tmstring8::Hash with
        // std::hash<string>, TmHash with std::hash<string_view>.
        pairs.push_back({strings[0], strings[1]});
        pairs.push_back({strings[2], strings[3]});
    }

    return TmBenchRunWithRatios(argc, argv, pairs);
}
