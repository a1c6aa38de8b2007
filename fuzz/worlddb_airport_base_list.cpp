// Loads untrusted bytes as an airport base list file (any form). Invariants: nothing reads outside the
// input (ASan), every entry's texts and runway list stay within their capacities, and the binary form is
// stable once it has been read back.

#include <cstdint>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_base_file.h"

namespace {

void CheckBounds(const tmworld_airport_base_list& list) {
    for (const tmworld_airport_base& e : list.airports) {
        if (e.icao.length > 6 || e.iata.length > 3 || e.name.length > 32 || e.country.length > 2)
            __builtin_trap();
        if (e.local_name.length > 32 || e.rwys.count > 4) __builtin_trap();
    }
}

tmbytes Binary(tmworld_airport_base_list& list) {
    tmbytes out;
    tm2file::WriteBinary(out, TmObjectRef(list));
    return out;
}

void ReadRaw(const tmbytes& bytes, tmworld_airport_base_list& list) {
    tm2file file;
    file.LoadFromMemory(bytes.Span(), tmstring16(), TmObjectRef(list));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmworld_airport_base_list list;
    LoadAirportBaseListFromMemory(list, {data, size}, tmstring16::InitFromCString("fuzz.tmc"));
    CheckBounds(list);

    tmworld_airport_base_list normalised;
    ReadRaw(Binary(list), normalised);
    CheckBounds(normalised);
    const tmbytes first = Binary(normalised);
    tmworld_airport_base_list again;
    ReadRaw(first, again);
    const tmbytes second = Binary(again);
    if (first.Size() != second.Size() || std::memcmp(first.data, second.data, first.Size()) != 0)
        __builtin_trap();
    return 0;
}
