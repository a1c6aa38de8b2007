#!/usr/bin/env python3
"""Reference values for the random generator test (tests/foundation/tmrandom_test.cpp).

Marsaglia's "mother of all" multiply-with-carry generator of order four, written from its published
definition and independently of the engine's code: seeded with 19, it prints the first raw outputs, then
the results of Uniform(-1, 3) and UniformInt(-50, 49) drawn in turn from a fresh generator, as C++
initialisers. Run it and paste its output into the test when the reference changes.
"""
import math

M32 = 0xFFFFFFFF


def seeded(seed):
    w = seed
    words = []
    for _ in range(5):
        w = (w * 29943829 - 1) & M32
        words.append(w)
    state = words  # x0 (newest), x1, x2, x3 (oldest), carry
    for _ in range(19):
        step(state)
    return state


def step(s):
    x0, x1, x2, x3, carry = s
    t = 2111111111 * x3 + 1492 * x2 + 1776 * x1 + 5115 * x0 + carry
    s[:] = [t & M32, x0, x1, x2, t >> 32]
    return s[0]


def uniform(s, a, b):
    return (step(s) * 2.0**-32) * (b - a) + a


def uniform_int(s, a, b):
    x = step(s)
    return min(b, math.floor((b - a + 1) * x * 2.0**-32 + a))


s = seeded(19)
print("// raw outputs")
print(", ".join("0x%08xu" % step(s) for _ in range(12)))
s = seeded(19)
print("// Uniform(-1, 3) and UniformInt(-50, 49) in turn")
pairs = []
for _ in range(6):
    u = uniform(s, -1.0, 3.0)
    i = uniform_int(s, -50, 49)
    pairs.append("{%s, %d}" % (float.hex(u), i))
print(", ".join(pairs))
