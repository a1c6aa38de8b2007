// Number texts: the engine's parsers and formatters against std::from_chars / std::to_chars and strtod /
// strtoll / snprintf, on the same generated inputs in one run. One iteration converts a whole batch of
// 4096 values; after the runs the ratio engine / reference of every pair is printed (below 1: faster).

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/tmnumtext.h"
#include "tm_bench_ratio.h"

namespace {

// Times the engine's number-text parsers and formatters beside standard and C-library conversions,
// all fed from shared value batches. Doubles and Integers draw kBatch values each from fixed
// seeds; Texts renders them with snprintf, DoubleTexts and IntegerTexts cache those texts, and
// EngineStrings copies them into tmstring8 or tmstring16 before any timing starts. Finish turns
// iteration counts into per-value item counts. main registers every benchmark under a
// "Topic/implementation" name and passes engine/reference name pairs to TmBenchRunWithRatios.
constexpr size_t kBatch = 4096;

// Doubles as the text form of property files holds them: coordinates, angles, small counts, large values.
const std::vector<double>& Doubles() {
    // The static initializer runs only on the first call, and the fixed seed gives the same batch
    // every run, so every benchmark of a pair converts identical values.
    static const std::vector<double> values = [] {
        std::mt19937_64 random(2105);
        std::uniform_real_distribution<double> degrees(-180, 180);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<double> v;
        for (size_t i = 0; i < kBatch; ++i) {
            // Cycling on i % 4 gives each of the four kinds exactly a quarter of the batch, 1024
            // values: for example, i = 5 lands in case 1 and i = 6 in case 2.
            switch (i % 4) {
                case 0:
                    v.push_back(degrees(random));
                    break;
                case 1:
                    v.push_back(unit(random) * 1e-3);
                    break;
                case 2:
                    // Whole numbers 0 to 9999, whose "%.15g" texts carry no fraction or exponent.
                    v.push_back(static_cast<double>(random() % 10000));
                    break;
                default:
                    // Values in [0, 6.5e6), the widest magnitudes of the batch.
                    v.push_back(unit(random) * 6.5e6);
                    break;
            }
        }
        return v;
    }();
    return values;
}

const std::vector<int64_t>& Integers() {
    static const std::vector<int64_t> values = [] {
        std::mt19937_64 random(116);
        std::vector<int64_t> v;
        for (size_t i = 0; i < kBatch; ++i) {
            // Upper bound on the digit count, from 1 to 18.
            const int digits = 1 + static_cast<int>(random() % 18);
            // The modulo keeps x below 1e18, at most 18 digits, so it fits int64_t before any
            // negation.
            int64_t x = static_cast<int64_t>(random() % 1000000000000000000ull);
            // Each division drops one digit: for digits = 3 the loop divides 15 times, leaving x
            // below 1000; leading zeros can make the value shorter still.
            for (int d = 18; d > digits; --d) x /= 10;
            // Indices 0, 3, 6 and so on are negated, so about a third of the texts carry a minus
            // sign; x = 0 stays "0".
            v.push_back(i % 3 == 0 ? -x : x);
        }
        return v;
    }();
    return values;
}

// The texts of the values, as the C library writes them ("%.15g" and "%lld").
template <class T>
std::vector<std::string> Texts(const std::vector<T>& values) {
    std::vector<std::string> texts;
    for (const T& v : values) {
        // 64 bytes hold any "%.15g" text of a double and any "%lld" text.
        char text[64];
        // The format is chosen at compile time; integers are cast to long long because "%lld"
        // expects exactly that type, whatever int64_t is defined as.
        if constexpr (std::is_floating_point_v<T>)
            std::snprintf(text, sizeof(text), "%.15g", v);
        else
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(v));
        texts.emplace_back(text);
    }
    return texts;
}

const std::vector<std::string>& DoubleTexts() {
    // Built once on first use and shared by the engine and reference parse benchmarks.
    static const std::vector<std::string> texts = Texts(Doubles());
    return texts;
}
const std::vector<std::string>& IntegerTexts() {
    static const std::vector<std::string> texts = Texts(Integers());
    return texts;
}

template <class String>
std::vector<String> EngineStrings(const std::vector<std::string>& texts) {
    std::vector<String> out;
    for (const std::string& t : texts) {
        // The tmstring16 copies come from the same 8-bit texts, so both engine string types parse
        // the same characters; this copying happens before the timed loop.
        if constexpr (std::is_same_v<String, tmstring8>)
            out.push_back(tmstring8::FromView(t));
        else
            out.push_back(tmstring16::InitFromString8(t));
    }
    return out;
}

void Finish(benchmark::State& state) {
    // Items are iterations times the batch: 100 iterations give 409600 items, so the reported rate
    // is values per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}

// --- Parsing doubles ---

template <class String>
void ParseDoubleEngine(benchmark::State& state) {
    // The engine strings are made outside the loop, so only ParseFloat64 is timed.
    const std::vector<String> texts = EngineStrings<String>(DoubleTexts());
    for (auto _ : state) {
        for (const String& t : texts) benchmark::DoNotOptimize(t.ParseFloat64());
    }
    Finish(state);
}

void ParseDoubleFromChars(benchmark::State& state) {
    const std::vector<std::string>& texts = DoubleTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            double v = 0;
            // The result struct is ignored: every text comes from snprintf and parses whole.
            std::from_chars(t.data(), t.data() + t.size(), v);
            benchmark::DoNotOptimize(v);
        }
    }
    Finish(state);
}

void ParseDoubleStrtod(benchmark::State& state) {
    const std::vector<std::string>& texts = DoubleTexts();
    for (auto _ : state) {
        // strtod needs a terminated string, which c_str supplies; the end pointer is not
        // requested.
        for (const std::string& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
    }
    Finish(state);
}

// --- Parsing integers ---

template <class String>
void ParseIntegerEngine(benchmark::State& state) {
    const std::vector<String> texts = EngineStrings<String>(IntegerTexts());
    for (auto _ : state) {
        // Same integer texts as the from_chars and strtoll benchmarks below, copied once before
        // timing.
        for (const String& t : texts) benchmark::DoNotOptimize(t.ParseInt64());
    }
    Finish(state);
}

void ParseIntegerFromChars(benchmark::State& state) {
    const std::vector<std::string>& texts = IntegerTexts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            int64_t v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            benchmark::DoNotOptimize(v);
        }
    }
    Finish(state);
}

void ParseIntegerStrtoll(benchmark::State& state) {
    const std::vector<std::string>& texts = IntegerTexts();
    for (auto _ : state) {
        // Base 10 matches the "%lld" texts; strtoll's automatic base detection is not used.
        for (const std::string& t : texts) benchmark::DoNotOptimize(std::strtoll(t.c_str(), nullptr, 10));
    }
    Finish(state);
}

// --- Formatting doubles ("%.15g") ---

void FormatDoubleEngine(benchmark::State& state) {
    for (auto _ : state) {
        // Each timed step includes constructing a tmstring16 object per value, not just writing
        // characters.
        for (const double v : Doubles()) benchmark::DoNotOptimize(tmstring16::InitFromFloat64(v));
    }
    Finish(state);
}

void FormatDoubleFormatToBuffer(benchmark::State& state) {
    for (auto _ : state) {
        for (const double v : Doubles()) {
            char text[64];
            // Writes into the same 64-byte stack buffer shape as the snprintf benchmark, with the
            // same "%.15g" format.
            benchmark::DoNotOptimize(FormatToBuffer(text, sizeof(text), kTmFormatTruncate, "%.15g", v));
        }
    }
    Finish(state);
}

void FormatDoubleToChars(benchmark::State& state) {
    for (auto _ : state) {
        for (const double v : Doubles()) {
            char text[64];
            benchmark::DoNotOptimize(
                std::to_chars(text, text + sizeof(text), v, std::chars_format::general, 15));
        }
    }
    Finish(state);
}

void FormatDoubleSnprintf(benchmark::State& state) {
    for (auto _ : state) {
        for (const double v : Doubles()) {
            char text[64];
            benchmark::DoNotOptimize(std::snprintf(text, sizeof(text), "%.15g", v));
        }
    }
    Finish(state);
}

// --- Formatting fixed-point doubles ("%12.2f", the log's time stamp) ---

void FormatFixedEngine(benchmark::State& state) {
    for (auto _ : state) {
        for (const double v : Doubles())
            benchmark::DoNotOptimize(tmstring8::InitFromFloat64Fixed(v, 12, 2, false));
    }
    Finish(state);
}

void FormatFixedSnprintf(benchmark::State& state) {
    for (auto _ : state) {
        for (const double v : Doubles()) {
            // "%f" writes every integer digit, so the buffer is sized well past the 12-wide field;
            // values here stay below 6.5e6 in magnitude.
            char text[400];
            benchmark::DoNotOptimize(std::snprintf(text, sizeof(text), "%12.2f", v));
        }
    }
    Finish(state);
}

// --- Formatting integers ---

void FormatIntegerEngine(benchmark::State& state) {
    for (auto _ : state) {
        for (const int64_t v : Integers()) benchmark::DoNotOptimize(tmstring8::InitFromInt64(v));
    }
    Finish(state);
}

void FormatIntegerToChars(benchmark::State& state) {
    for (auto _ : state) {
        for (const int64_t v : Integers()) {
            // 32 bytes cover the longest int64_t text, a minus sign and 19 digits.
            char text[32];
            benchmark::DoNotOptimize(std::to_chars(text, text + sizeof(text), v));
        }
    }
    Finish(state);
}

void FormatIntegerSnprintf(benchmark::State& state) {
    for (auto _ : state) {
        for (const int64_t v : Integers()) {
            char text[32];
            benchmark::DoNotOptimize(std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(v)));
        }
    }
    Finish(state);
}

}  // namespace

int main(int argc, char** argv) {
    // Pairing each name with a plain function pointer lets one loop register both template
    // instances and plain functions.
    struct entry {
        const char* name;
        void (*run)(benchmark::State&);
    };
    const entry entries[] = {
        {"ParseDouble/tmstring8", ParseDoubleEngine<tmstring8>},
        {"ParseDouble/tmstring16", ParseDoubleEngine<tmstring16>},
        {"ParseDouble/from_chars", ParseDoubleFromChars},
        {"ParseDouble/strtod", ParseDoubleStrtod},
        {"ParseInt64/tmstring8", ParseIntegerEngine<tmstring8>},
        {"ParseInt64/tmstring16", ParseIntegerEngine<tmstring16>},
        {"ParseInt64/from_chars", ParseIntegerFromChars},
        {"ParseInt64/strtoll", ParseIntegerStrtoll},
        {"FormatG15/tmstring16::InitFromFloat64", FormatDoubleEngine},
        {"FormatG15/FormatToBuffer", FormatDoubleFormatToBuffer},
        {"FormatG15/to_chars", FormatDoubleToChars},
        {"FormatG15/snprintf", FormatDoubleSnprintf},
        {"Format12.2f/tmstring8::InitFromFloat64Fixed", FormatFixedEngine},
        {"Format12.2f/snprintf", FormatFixedSnprintf},
        {"FormatInt64/tmstring8::InitFromInt64", FormatIntegerEngine},
        {"FormatInt64/to_chars", FormatIntegerToChars},
        {"FormatInt64/snprintf", FormatIntegerSnprintf},
    };
    // Names registered here are the keys the ratio pairs below refer to, so a renamed entry must
    // be renamed in both places.
    for (const entry& e : entries) benchmark::RegisterBenchmark(e.name, e.run)->Unit(benchmark::kMicrosecond);
    // Each pair lists the engine side first and its reference second; the ParseDouble, ParseInt64
    // and FormatG15 groups each compare one engine entry against two references.
    return TmBenchRunWithRatios(argc, argv,
                                {
                                    {"ParseDouble/tmstring8", "ParseDouble/from_chars"},
                                    {"ParseDouble/tmstring8", "ParseDouble/strtod"},
                                    {"ParseDouble/tmstring16", "ParseDouble/strtod"},
                                    {"ParseInt64/tmstring8", "ParseInt64/from_chars"},
                                    {"ParseInt64/tmstring8", "ParseInt64/strtoll"},
                                    {"ParseInt64/tmstring16", "ParseInt64/strtoll"},
                                    {"FormatG15/tmstring16::InitFromFloat64", "FormatG15/to_chars"},
                                    {"FormatG15/tmstring16::InitFromFloat64", "FormatG15/snprintf"},
                                    {"FormatG15/FormatToBuffer", "FormatG15/snprintf"},
                                    {"Format12.2f/tmstring8::InitFromFloat64Fixed", "Format12.2f/snprintf"},
                                    {"FormatInt64/tmstring8::InitFromInt64", "FormatInt64/to_chars"},
                                    {"FormatInt64/tmstring8::InitFromInt64", "FormatInt64/snprintf"},
                                });
}
