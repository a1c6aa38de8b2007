// TAP loading from untrusted bytes in all three forms (the form is told by the bytes themselves), with the
// range check and the conversion to radians. Invariants: nothing reads outside the input (ASan); a load that
// succeeds leaves every tarmac and line point inside the range the check accepts, in radians; and the
// binary form of a loaded record is stable: once written and read back, it writes the same bytes again.
// (The first write is not compared with the second: the text reader keeps zero characters inside string
// values, which the binary string reader cuts off.)
#include <cstdint>
#include <cstring>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

bool InRadianRange(const tmlist<vector2_float64>& points) {
    for (const vector2_float64& p : points) {
        if (!(p.x >= -360 * kTmAirportPdDegToRad && p.x <= 360 * kTmAirportPdDegToRad &&
              p.y >= -180 * kTmAirportPdDegToRad && p.y <= 180 * kTmAirportPdDegToRad)) {
            return false;
        }
    }
    return true;
}

bool SameBytes(const tmbytes& a, const tmbytes& b) {
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.data, b.data, a.Size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // failed loads log a line each
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tmstring16 name = tmstring16::InitFromCString("fuzz.tap");
    tm_airport_pd airport;
    if (!LoadAirportPdFromMemory(airport, {data, size}, name, true)) return 0;
    if (airport.in_degrees) __builtin_trap();
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) {
        if (!InRadianRange(tarmac.points)) __builtin_trap();
    }
    for (const tm_airport_pd_line& line : airport.lines) {
        if (!InRadianRange(line.points)) __builtin_trap();
    }

    tmbytes first;
    tm2file::WriteBinary(first, TmObjectRef(airport));
    tm_airport_pd reloaded;
    if (!LoadAirportPdFromMemory(reloaded, first.Span(), name, false)) __builtin_trap();
    tmbytes second;
    tm2file::WriteBinary(second, TmObjectRef(reloaded));
    if (!LoadAirportPdFromMemory(reloaded, second.Span(), name, false)) __builtin_trap();
    tmbytes third;
    tm2file::WriteBinary(third, TmObjectRef(reloaded));
    if (!SameBytes(second, third)) __builtin_trap();
    return 0;
}
