// TAP loading from untrusted bytes in all three forms (the form is told by the bytes themselves), with the
// value check and the conversion to radians. Invariants: nothing reads outside the input (ASan); a load
// that succeeds holds no NaN or infinite number anywhere, every lon/lat position inside the range the
// check accepts (in radians where the load converts, in degrees for the positions that stay in degrees);
// and the binary form of a loaded record is stable: once written and read back, it writes the same bytes
// again. (The first write is not compared with the second: the text reader keeps zero characters inside
// string values, which the binary string reader cuts off.)
#include <cstdint>
#include <cstring>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata_checks.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

// Every lon/lat position of a converted record: radians where the load converts, degrees for the jetway,
// jetway extension, ground text and taxiway sign positions, which it keeps.
bool PositionsInRange(const tm_airport_pd& a) {
    constexpr double kRad = kTmAirportPdDegToRad;
    bool ok = TmFuzzLonLatInRange(a.tower_position, kRad) && TmFuzzLonLatInRange(a.model_center, kRad);
    for (const tm_airport_pd_rwy_pair& pair : a.runway_pairs) {
        for (const tm_airport_pd_rwy& end : pair.runway_pair)
            ok = ok && TmFuzzLonLatInRange(end.threshold, kRad);
    }
    for (const tm_airport_pd_tarmac& e : a.tarmacs) ok = ok && TmFuzzLonLatInRange(e.points, kRad);
    for (const tm_airport_pd_boundary& e : a.boundaries) ok = ok && TmFuzzLonLatInRange(e.points, kRad);
    for (const tm_airport_pd_line& e : a.lines) ok = ok && TmFuzzLonLatInRange(e.points, kRad);
    for (const tm_airport_pd_helipad& e : a.helipads) ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_glider_winch& e : a.glider_winches) {
        ok = ok && TmFuzzLonLatInRange(e.position, kRad) && TmFuzzLonLatInRange(e.winch, kRad);
    }
    for (const tm_airport_pd_glider_aerotow& e : a.glider_aerotows) {
        ok = ok && TmFuzzLonLatInRange(e.position, kRad) && TmFuzzLonLatInRange(e.waypoints, kRad);
    }
    for (const tm_airport_pd_parking_position& e : a.parking_positions)
        ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_animated_object& e : a.animated_objects)
        ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_generic_object& e : a.generic_objects)
        ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_xref& e : a.xrefs) ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_plant& e : a.plants) ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_carlot& e : a.carlots) ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_airportlight& e : a.airport_lights)
        ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_light& e : a.lights) ok = ok && TmFuzzLonLatInRange(e.position, kRad);
    for (const tm_airport_pd_building& e : a.buildings) {
        ok = ok && TmFuzzLonLatInRange(e.position, kRad) && TmFuzzLonLatInRange(e.outline, kRad);
    }
    for (const tm_airport_pd_jetway& e : a.jetways) ok = ok && TmFuzzLonLatInRange(e.position, 1);
    for (const tm_airport_pd_jetway_extension& e : a.jetway_extensions) {
        ok = ok && TmFuzzLonLatInRange(e.position, 1) && TmFuzzLonLatInRange(e.end_position, 1);
    }
    for (const tm_airport_pd_groundtext& e : a.groundtexts) ok = ok && TmFuzzLonLatInRange(e.position, 1);
    for (const tm_airport_pd_taxisign& e : a.taxisigns) ok = ok && TmFuzzLonLatInRange(e.position, 1);
    return ok;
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
    if (!TmFuzzAllFinite(*tm_airport_pd::GetTypeDesc(), &airport)) __builtin_trap();
    if (!PositionsInRange(airport)) __builtin_trap();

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
