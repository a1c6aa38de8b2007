#pragma once
// tmsystimer: the engine's clock module. GetSeconds gives the seconds since Start, the time stamp of every
// log line; before Start it is 0.0.

#include <cstdint>

#include "foundation/tmmodule.h"

class tmsystimer : public tmmodule {
public:
    int32_t Init() override { return Start(); }
    const char* GetName() const override { return "tmsystimer"; }
    int32_t GetOrder() const override { return 1; }

    // Makes now the zero of GetSeconds and logs the counter frequency on "tmsystimer"; returns 1.
    static int32_t Start();
    // Seconds since Start; 0.0 before it. Any thread.
    static double GetSeconds();
    // Counts per second of the counter behind GetSeconds.
    static int64_t GetFrequency();
};
