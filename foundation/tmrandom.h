#pragma once
// tmrandom: the engine's random generator, Marsaglia's multiply-with-carry generator of order four. A plain
// value that its user owns and seeds; the same seed gives the same sequence on every run and thread, which
// the scenery generation relies on.
//
// tmrandom_module: the engine module "tmrandom" (order 5), which only reports the start-up seed taken
// from the time-stamp counter before main.

#include <cstdint>
#include <type_traits>

#include "foundation/tmmodule.h"

struct tmrandom {
    uint32_t x0 = 0;  // newest output
    uint32_t x1 = 0;
    uint32_t x2 = 0;
    uint32_t x3 = 0;  // oldest output
    uint32_t carry = 0;

    // The start state for a seed: five values of w = w * 29943829 - 1 from w = seed, then 19 steps.
    void Seed(uint32_t seed);
    // One step; returns the new x0.
    uint32_t Step();
    // Steps once: a + (b - a) * x0 / 2^32, in [a, b) for a < b.
    double Uniform(double a, double b);
    // Steps once (unless a >= b): a + floor((b - a + 1) * x0 / 2^32), never above b; every value of the
    // range gets an equal share of x0. a == b returns a and a > b returns INT32_MIN, both without stepping.
    int32_t UniformInt(int32_t a, int32_t b);
};
static_assert(std::is_trivially_copyable_v<tmrandom> && sizeof(tmrandom) == 20);

class tmrandom_module : public tmmodule {
public:
    // Logs the start-up seed on "tmrandom"; returns 1.
    int32_t Init() override;
    const char* GetName() const override { return "tmrandom"; }
    int32_t GetOrder() const override { return 5; }
};
