// Loads untrusted bytes as a detailed airport file (any form) and completes the record. Invariants: nothing
// reads outside the input (ASan), fixed texts stay within their capacity, the completion of a record with
// finite positions gives finite lengths, headings within [-pi, pi] and a finite tower, and the binary form
// of the stored members is stable once it has been read back.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace {

void CheckCompleted(const tmworld_airport_detailed& r) {
    if (r.icao.length > 6 || r.iata.length > 3 || r.name.length > 32 || r.country.length > 2)
        __builtin_trap();
    for (const tmworld_airport_detailed_rwy_pair& pair : r.runway_pairs) {
        const tmworld_airport_detailed_rwy& end0 = pair.runway_pair[0];
        const tmworld_airport_detailed_rwy& end1 = pair.runway_pair[1];
        if (!IsFinite(end0.threshold) || !IsFinite(end1.threshold)) continue;
        for (const tmworld_airport_detailed_rwy& end : pair.runway_pair) {
            if (!std::isfinite(end.derived_length) || end.derived_length < 0) __builtin_trap();
            if (!(std::fabs(end.derived_heading) <= 3.2)) __builtin_trap();
        }
    }
    // Heights far beyond any airport overflow the squared distances; within them the tower is finite.
    if (IsFinite(r.position) && std::fabs(r.elevation) < 1e7 && !IsFinite(r.tower_ecef)) __builtin_trap();
}

tmbytes Binary(tmworld_airport_detailed& record) {
    tmbytes out;
    tm2file::WriteBinary(out, TmObjectRef(record));
    return out;
}

void ReadRaw(const tmbytes& bytes, tmworld_airport_detailed& record) {
    tm2file file;
    file.LoadFromMemory(bytes.Span(), tmstring16(), TmObjectRef(record));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmworld_airport_detailed record;
    if (!LoadAirportDetailedFromMemory({data, size}, tmstring16::InitFromCString("fuzz.wad"), record))
        return 0;
    CheckCompleted(record);

    // Strings may lose the bytes after a zero byte on their first trip through the binary form; from then on
    // writing, reading and writing again gives the same bytes.
    tmworld_airport_detailed normalised;
    ReadRaw(Binary(record), normalised);
    const tmbytes first = Binary(normalised);
    tmworld_airport_detailed again;
    ReadRaw(first, again);
    const tmbytes second = Binary(again);
    if (first.Size() != second.Size() || std::memcmp(first.data, second.data, first.Size()) != 0)
        __builtin_trap();
    return 0;
}
