#!/usr/bin/env python3
"""Reference seeds for the airport random generator (tests/generation/tmairport_pd_convert_test.cpp).

An airport's generator is seeded from its ICAO code: the FNV-1a-64 hash of the code's bytes and a
terminating zero byte (offset basis 0xcbf29ce484222325, prime 0x100000001b3), whose eight bytes, lowest
first, are folded with FNV-1a-32 (offset basis 0x811c9dc5, prime 0x01000193). Written from those
definitions, independently of the engine's code. Run it and paste its output into the test's table.
"""

M32 = 0xFFFFFFFF
M64 = 0xFFFFFFFFFFFFFFFF


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & M64
    return h


def seed(icao):
    h = fnv1a64(icao.encode("latin-1") + b"\0")
    s = 0x811C9DC5
    for i in range(8):
        s = ((s ^ ((h >> (8 * i)) & 0xFF)) * 0x01000193) & M32
    return s


if __name__ == "__main__":
    for code in ["", "EDDF", "EDDG", "XSAF", "LSGY", "NFFN"]:
        print('        {"%s", 0x%08x},' % (code, seed(code)))
