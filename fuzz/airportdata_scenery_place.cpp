// Scenery place files from untrusted bytes, in any form the loader recognises (text, binary, compressed).
//
// Invariants checked for every input that loads:
// - the coordinate-system code is 0, 1 or 2 (never 3);
// - after ToRadians every runway direction is 0 or lies in (-pi, pi], never NaN, and the second direction
//   is the first turned by pi;
// - the binary form settles after one trip: the place written in binary and read back into a fresh place
//   writes the same bytes each time after that. (The first trip may change a text-loaded place: a zero
//   byte inside a string value survives the text reader but ends the string in the binary reader.)
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckDirection(double angle) {
    Check(angle > -kTmPi && angle <= kTmPi);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Rejected inputs log a line each; keep them out of the working folder.
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tmstring16 name = tmstring16::InitFromCString("fuzz.tsc");
    tmsimulator_scenery_place place;
    if (!LoadSceneryPlaceFromMemory(std::span<const uint8_t>(data, size), name, place)) return 0;

    const int32_t code = static_cast<int32_t>(place.GetCoordinateSystem());
    Check(code >= 0 && code <= 2);

    tmbytes first;
    tm2file::WriteBinary(first, TmObjectRef(place));
    tmsimulator_scenery_place once;
    Check(LoadSceneryPlaceFromMemory(first.Span(), name, once));
    tmbytes second;
    tm2file::WriteBinary(second, TmObjectRef(once));
    tmsimulator_scenery_place twice;
    Check(LoadSceneryPlaceFromMemory(second.Span(), name, twice));
    tmbytes third;
    tm2file::WriteBinary(third, TmObjectRef(twice));
    Check(second.Size() == third.Size() && std::memcmp(second.data, third.data, second.Size()) == 0);

    place.ToRadians();
    for (const tmsimulator_runway& runway : place.runways) {
        const double direction1 = runway.GetDirection1();
        const double direction2 = runway.GetDirection2();
        CheckDirection(direction1);
        CheckDirection(direction2);
        const double turn = std::remainder(direction2 - direction1 - kTmPi, 2 * kTmPi);
        Check(direction1 == 0 && direction2 == 0 ? true : std::fabs(turn) < 1e-12);
    }
    place.ToDegrees();
    return 0;
}
