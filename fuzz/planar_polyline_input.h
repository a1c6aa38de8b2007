#pragma once
// The input form shared by fuzz/planar_polyline.cpp and fuzz/generation_runway_grid.cpp, so that one seed
// corpus serves both. Byte 0 holds the switches (bit 0 geodetic, bit 1 smooth, bit 2 closed); bytes 1-8 the
// settings (max edge, corner length, corner angle, tolerance, depth, thinning distance, grid cell, runway
// width); then up to 253 4-byte points, two 16-bit values each, scaled into the range of the switch.
// Settings stay near what the generators pass, so that one input cannot ask for millions of points.
// Included by one source per target: it also defines the target's LLVMFuzzerInitialize, which silences the
// log (the generators report suspicious points; the lines are not what is checked).

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/tmgeodesy.h"
#include "foundation/tmlist.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmvector.h"

struct tmfuzz_polyline_input {
    bool geodetic = false;
    bool smooth = false;
    bool closed = false;
    double max_edge = 0;       // 0, -1 .. -4, 10 .. 510 m
    double corner_length = 0;  // 0 .. 127.5 m
    double corner_angle = 0;   // 0 .. 2 pi
    double tolerance = 0;      // 0, 1 m .. 4 mm
    int32_t depth = 0;         // 0 .. 8 halvings
    double thin = 0;           // 0 .. 12.75 m
    double cell = 0;           // 0, 10 .. 264 m
    double width = 0;          // -10 .. 245 m
    bool long_edges = false;   // the maximum edge byte is 128 or more
    vector2_float64 reference;
    tmlist<vector2_float64> points;
};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    tmsyslog::SetEchoStream(nullptr);
    return 0;
}

// A 16-bit value scaled onto [-range, range].
inline double TmFuzzScaled(const uint8_t* bytes, double range) {
    uint16_t v = 0;
    std::memcpy(&v, bytes, 2);
    return (v / 32767.5 - 1.0) * range;
}

// False for inputs shorter than 9 or longer than 1024 bytes.
inline bool TmFuzzReadPolylineInput(const uint8_t* data, size_t size, tmfuzz_polyline_input& in) {
    if (size < 9 || size > 1024) return false;
    in.geodetic = data[0] & 1;
    in.smooth = data[0] & 2;
    in.closed = data[0] & 4;
    in.max_edge = data[1] < 5 ? -data[1] : data[1] * 2.0;
    in.corner_length = data[2] * 0.5;
    in.corner_angle = data[3] * (kTmPi / 128);
    in.tolerance = data[4] == 0 ? 0 : 1.0 / data[4];
    in.depth = data[5] % 9;
    in.thin = data[6] * 0.05;
    in.cell = data[7] == 255 ? 0 : 10.0 + data[7];
    in.width = data[8] - 10.0;
    in.long_edges = data[1] >= 128;
    in.reference = in.geodetic ? vector2_float64{0.3, -0.2} : vector2_float64{0, 0};
    for (size_t at = 9; at + 4 <= size; at += 4) {
        if (in.geodetic) {
            // Near the reference (about +-60 km), so that smoothing and resampling have work to do.
            in.points.Add({in.reference.x + TmFuzzScaled(data + at, 0.01),
                           in.reference.y + TmFuzzScaled(data + at + 2, 0.01)});
        } else {
            // Up to 2 km, or along x up to 1,000 km when the maximum edge is long.
            in.points.Add(
                {TmFuzzScaled(data + at, in.long_edges ? 1e6 : 2000.0), TmFuzzScaled(data + at + 2, 2000.0)});
        }
    }
    return true;
}
