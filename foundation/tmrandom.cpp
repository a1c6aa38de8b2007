/*
 * A four-word multiply-with-carry generator. Seed fills x0..x3 and carry from a scrambled seed and
 * runs 19 warm-up steps. Step advances the whole state and yields x0. Uniform and UniformInt each
 * take one such x0 scaled by 2^-32 into the asked range. The module's Init only logs the counter
 * value that g_startup_seed read during static initialisation.
 */
#include "foundation/tmrandom.h"

#include <cmath>
#include <limits>

#include "foundation/tmsysclock.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr double kTwoPowMinus32 = 1.0 / 4294967296.0;

const uint32_t g_startup_seed = static_cast<uint32_t>(tmsysclock::ReadTimeStampCounter());

}  // namespace

void tmrandom::Seed(uint32_t seed) {
    uint32_t w = seed;
    uint32_t* const words[] = {&x0, &x1, &x2, &x3, &carry};
    for (uint32_t* word : words) {
        // Unsigned arithmetic wraps mod 2^32, and the five successive values go to x0, x1, x2, x3
        // and carry in that order.
        w = w * 29943829u - 1u;
        *word = w;
    }
    for (int i = 0; i < 19; ++i) Step();
}

uint32_t tmrandom::Step() {
    // Each coefficient is below 2^31, so the sum of four products and the carry stays below 2^64.
    // The low half becomes the new x0 and the high half the next carry.
    const uint64_t t = 2111111111ull * x3 + 1492ull * x2 + 1776ull * x1 + 5115ull * x0 + carry;
    x3 = x2;
    x2 = x1;
    x1 = x0;
    x0 = static_cast<uint32_t>(t);
    carry = static_cast<uint32_t>(t >> 32);
    return x0;
}

double tmrandom::Uniform(double a, double b) {
    Step();
    return (static_cast<double>(x0) * kTwoPowMinus32) * (b - a) + a;
}

int32_t tmrandom::UniformInt(int32_t a, int32_t b) {
    if (a == b) return a;
    if (a > b) return std::numeric_limits<int32_t>::min();
    Step();
    // The span is taken in 64 bits: the full 32-bit range has 2^32 values. Flooring (not truncating toward
    // zero) keeps negative ranges unbiased; for a >= 0 both agree.
    const int64_t span = static_cast<int64_t>(b) - a + 1;
    const double r = (static_cast<double>(span) * static_cast<double>(x0)) * kTwoPowMinus32 + a;
    const int64_t value = static_cast<int64_t>(std::floor(r));
    // The double product can round up so that r reaches b + 1; the clamp keeps b. For a = 0, b =
    // 9, x0 = 2^31: r = 10 * 0.5 = 5.0, giving 5.
    return value > b ? b : static_cast<int32_t>(value);
}

int32_t tmrandom_module::Init() {
    tmsyslog::Info("tmrandom", "(tmrandom=%u) ", g_startup_seed);
    return 1;
}
