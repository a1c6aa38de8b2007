// Scenery place files from untrusted bytes, in any form the loader recognises (text, binary, compressed).
//
// Invariants checked for every input that loads:
// - no number is NaN or infinite, and every lon/lat position (degrees, as loaded) lies in [-360, 360] x
//   [-180, 180], a static object's only when its coordinate system is angular;
// - the coordinate-system code is 0, 1 or 2 (never 3);
// - after ToRadians every runway direction is 0 or lies in (-pi, pi], never NaN, and the second direction
//   is the first turned by pi;
// - the binary form settles after one trip: the place written in binary and read back into a fresh place
//   writes the same bytes each time after that. (The first trip may change a text-loaded place: a zero
//   byte inside a string value survives the text reader but ends the string in the binary reader; a
//   coordinate-system name so cut may even make the trip's load refuse an object's position.)
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "airportdata_checks.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool PositionsInRange(const tmsimulator_scenery_place& p) {
    bool ok = TmFuzzLonLatInRange(p.position, 1) && TmFuzzLonLatInRange(p.tower_position, 1);
    for (const tmsimulator_runway& r : p.runways) {
        ok = ok && TmFuzzLonLatInRange(r.endpoint1, 1) && TmFuzzLonLatInRange(r.endpoint2, 1) &&
             TmFuzzLonLatInRange(r.threshold1, 1) && TmFuzzLonLatInRange(r.threshold2, 1) &&
             TmFuzzLonLatInRange(r.papi1_custom_position, 1) &&
             TmFuzzLonLatInRange(r.papi2_custom_position, 1);
    }
    for (const tmsimulator_helipad& e : p.helipads) ok = ok && TmFuzzLonLatInRange(e.position, 1);
    for (const tmsimulator_startposition& e : p.start_positions)
        ok = ok && TmFuzzLonLatInRange(e.aircraft, 1);
    for (const tmsimulator_parking_position& e : p.parking_positions)
        ok = ok && TmFuzzLonLatInRange(e.position, 1);
    for (const tmsimulator_scenery_object_animated& e : p.objects_animated)
        ok = ok && TmFuzzLonLatInRange(e.position, 1);
    const auto angular = [](const tmstring8& name) {
        return name.View() == "lonlat" || name.View() == "flat";
    };
    for (const tmsimulator_scenery_object& e : p.objects) {
        const bool lonlat =
            e.coordinate_system.IsEmpty() ? angular(p.coordinate_system) : angular(e.coordinate_system);
        if (lonlat) ok = ok && TmFuzzLonLatInRange(e.position, 1);
    }
    return ok;
}

bool HoldsZero(const tmstring8& text) {
    return text.View().find('\0') != std::string_view::npos;
}

bool CoordinateSystemHoldsZero(const tmsimulator_scenery_place& place) {
    bool zero = HoldsZero(place.coordinate_system);
    for (const tmsimulator_scenery_object& object : place.objects)
        zero = zero || HoldsZero(object.coordinate_system);
    return zero;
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

    Check(TmFuzzAllFinite(*tmsimulator_scenery_place::GetTypeDesc(), &place));
    Check(PositionsInRange(place));
    const int32_t code = static_cast<int32_t>(place.GetCoordinateSystem());
    Check(code >= 0 && code <= 2);

    tmbytes first;
    tm2file::WriteBinary(first, TmObjectRef(place));
    tmsimulator_scenery_place once;
    if (LoadSceneryPlaceFromMemory(first.Span(), name, once)) {
        tmbytes second;
        tm2file::WriteBinary(second, TmObjectRef(once));
        tmsimulator_scenery_place twice;
        Check(LoadSceneryPlaceFromMemory(second.Span(), name, twice));
        tmbytes third;
        tm2file::WriteBinary(third, TmObjectRef(twice));
        Check(second.Size() == third.Size() && std::memcmp(second.data, third.data, second.Size()) == 0);
    } else {
        // Only a coordinate-system name cut at a zero character by the trip can make the value check
        // refuse what it passed: an object's position then counts as a longitude/latitude.
        Check(CoordinateSystemHoldsZero(place));
    }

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
