/*
 * Checks the tmrandom generator against fixed reference values: the raw Step sequence after
 * Seed(19), the Uniform and UniformInt draws built on it, and that seeding gives identical runs in
 * separate threads. Most cases skip seeding and use NextYields, which loads a state whose next
 * step yields a chosen x0, so each mapping from x0 to a result can be pinned exactly. UniformInt
 * is checked at its endpoints, for floor rounding on negative ranges, for not stepping on an empty
 * or single-value range, and, by bisection over all 2^32 outputs, for equal shares.
 */
#include "foundation/tmrandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

namespace {

constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// A generator whose next step yields x0 = next: with x0..x3 zero the step's sum is the carry.
tmrandom NextYields(uint32_t next) {
    tmrandom r;
    r.carry = next;
    return r;
}

// Compares all five state fields, so any step taken shows up as a difference.
bool SameState(const tmrandom& a, const tmrandom& b) {
    return a.x0 == b.x0 && a.x1 == b.x1 && a.x2 == b.x2 && a.x3 == b.x3 && a.carry == b.carry;
}

// Values from tests/data/random_seed19.py, an independent implementation of the generator.
constexpr uint32_t kSeed19Outputs[] = {0xa4b14722u, 0x865e92fau, 0x8ce284e7u, 0x4346a7d7u,
                                       0x1730c8ccu, 0xeffde36eu, 0x62d9c8e4u, 0x1a847cdfu,
                                       0xf4aef97fu, 0x84e0acbau, 0xec52ce7cu, 0xce99e449u};
struct Draw {
    double uniform;       // Uniform(-1, 3)
    int32_t uniform_int;  // UniformInt(-50, 49)
};
constexpr Draw kSeed19Draws[] = {{0x1.92c51c8800000p+0, 2},   {0x1.338a139c00000p+0, -24},
                                 {-0x1.4679b9a000000p-1, 43}, {0x1.16ce472000000p-1, -40},
                                 {0x1.695df2fe00000p+1, 1},   {0x1.58a59cf800000p+1, 30}};

TEST(Random, Seed19GivesTheReferenceSequence) {
    tmrandom r;
    r.Seed(19);
    for (const uint32_t expected : kSeed19Outputs) EXPECT_EQ(r.Step(), expected);

    // Reseeding restarts the sequence. The draws alternate Uniform and UniformInt, so their order
    // is part of the expected values.
    r.Seed(19);
    for (const Draw& d : kSeed19Draws) {
        EXPECT_EQ(r.Uniform(-1.0, 3.0), d.uniform);
        EXPECT_EQ(r.UniformInt(-50, 49), d.uniform_int);
    }
}

TEST(Random, Seed19GivesTheSameSequenceInEveryThread) {
    uint32_t outputs[4][12] = {};
    std::thread threads[4];
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop variable changes before the thread runs. Each
        // thread writes only its own row of outputs, so the threads share no state until join.
        threads[t] = std::thread([&outputs, t] {
            tmrandom r;
            r.Seed(19);
            for (uint32_t& v : outputs[t]) v = r.Step();
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& run : outputs) {
        for (int i = 0; i < 12; ++i) EXPECT_EQ(run[i], kSeed19Outputs[i]);
    }
}

TEST(Random, UniformIntEdgeCases) {
    struct Case {
        const char* what;
        uint32_t next_x0;
        int32_t a, b;
        int32_t expected;
    };
    // The expected values agree with a + floor(x0 · n / 2^32), where n = b − a + 1. For −5..5, n
    // is 11 and 2^32/11 is about 390451572.4, so x0 390451572 gives a (−5) and 390451573 gives a +
    // 1 (−4).
    const Case cases[] = {
        {"low end of a positive range", 0, 10, 19, 10},
        {"top output stays at b", 0xFFFFFFFFu, 10, 19, 19},
        {"one above the middle", 0x80000000u, 0, 1, 1},
        {"negative range: x0 0 gives a", 0, -5, 5, -5},
        {"negative range: small x0 still gives a (floor, not truncation)", 1000, -5, 5, -5},
        {"negative range: top output gives b", 0xFFFFFFFFu, -5, 5, 5},
        {"negative range: just below the first boundary", 390451572u, -5, 5, -5},
        {"negative range: at the first boundary", 390451573u, -5, 5, -4},
        {"entire 32-bit range, low end", 0, kMinInt, kMaxInt, kMinInt},
        {"entire 32-bit range, top", 0xFFFFFFFFu, kMinInt, kMaxInt, kMaxInt},
        {"entire 32-bit range maps x0 one to one", 0x80000000u, kMinInt, kMaxInt, 0},
        {"range touching INT32_MAX", 0xFFFFFFFFu, kMaxInt - 1, kMaxInt, kMaxInt},
    };
    for (const Case& c : cases) {
        tmrandom r = NextYields(c.next_x0);
        EXPECT_EQ(r.UniformInt(c.a, c.b), c.expected) << c.what;
        EXPECT_EQ(r.x0, c.next_x0) << c.what << ": one step";
    }
}

TEST(Random, UniformIntWithoutARangeDoesNotStep) {
    struct Case {
        int32_t a, b;
        int32_t expected;
    };
    // A single-value range returns that value and a reversed range (a > b) returns kMinInt;
    // neither advances the state.
    const Case cases[] = {{5, 5, 5}, {6, 5, kMinInt}, {kMaxInt, kMinInt, kMinInt}, {-3, -3, -3}};
    for (const Case& c : cases) {
        tmrandom r;
        r.Seed(7);
        const tmrandom before = r;
        EXPECT_EQ(r.UniformInt(c.a, c.b), c.expected);
        EXPECT_TRUE(SameState(r, before)) << c.a << ".." << c.b;
    }
}

// The share of x0 values that map to each value of a range: the boundaries are found by bisection over
// x0 (the mapping is monotonic), so every one of the 2^32 outputs is accounted for.
TEST(Random, UniformIntGivesEveryValueAnEqualShareAlsoForNegativeRanges) {
    struct Case {
        int32_t a, b;
    };
    const Case cases[] = {{-5, 5}, {-7, -1}, {0, 9}, {-1000, 999}, {-3, 0}};
    for (const Case& c : cases) {
        const auto value_at = [&](uint64_t x0) {
            return NextYields(static_cast<uint32_t>(x0)).UniformInt(c.a, c.b);
        };
        // b − a + 1 is formed in int64 so that it cannot overflow int32 before the count is taken.
        const uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(c.b) - c.a + 1);
        // With n values spread over 2^32 outputs, each value gets fair or fair + 1 of them. For
        // −5..5, fair is 390451572 and value −5 gets 390451573.
        const uint64_t fair = (uint64_t{1} << 32) / n;
        uint64_t first = 0;  // first x0 giving value v
        for (int64_t v = c.a; v <= c.b; ++v) {
            ASSERT_EQ(value_at(first), v);
            // hi starts one past the largest x0. Because mid always stays below hi, value_at never
            // receives 2^32 and the cast to uint32 never wraps.
            uint64_t lo = first, hi = uint64_t{1} << 32;  // first x0 with a larger value lies in (lo, hi]
            while (hi - lo > 1) {
                const uint64_t mid = lo + (hi - lo) / 2;
                (value_at(mid) > v ? hi : lo) = mid;
            }
            const uint64_t share = hi - first;
            EXPECT_TRUE(share == fair || share == fair + 1)
                << c.a << ".." << c.b << " value " << v << " share " << share;
            first = hi;
        }
        // The last value's share ends at 2^32, so the shares together cover every output exactly
        // once.
        EXPECT_EQ(first, uint64_t{1} << 32);
    }
}

TEST(Random, UniformStaysInItsHalfOpenRange) {
    struct Case {
        uint32_t next_x0;
        double a, b;
        double expected;
    };
    // The expectations fit a + (b − a) · x0 / 2^32. For example, 2 + 4 · 0.5 gives 4, and the
    // largest x0 on [0, 1) stays just below 1.
    const Case cases[] = {
        {0, 2.0, 5.0, 2.0},
        {0x80000000u, 2.0, 6.0, 4.0},
        {0xFFFFFFFFu, 0.0, 1.0, 0xFFFFFFFFp-32},
    };
    for (const Case& c : cases) {
        tmrandom r = NextYields(c.next_x0);
        const double v = r.Uniform(c.a, c.b);
        EXPECT_EQ(v, c.expected);
        EXPECT_LT(v, c.b);
    }
}

}  // namespace
