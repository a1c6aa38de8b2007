// Cultivation files from untrusted bytes, in whatever form the bytes claim to be. Invariants: nothing
// reads outside the input (ASan), the check leaves no non-finite position or direction behind, and the
// binary form of what was read is stable once it has been read back.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmterrain_cultivation.h"

namespace {

bool Finite(const vector3_float64& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const vector3_float32& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool AllChecked(const cultivation& c) {
    for (const plant& p : c.plant_list) {
        if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y)) return false;
    }
    for (const light& l : c.light_list) {
        if (!Finite(l.position) || !Finite(l.direction1) || !Finite(l.direction2)) return false;
    }
    for (const lightc_group& g : c.lightc_group_list) {
        for (const lightc& l : g.lights) {
            if (!Finite(l.position) || !Finite(l.direction)) return false;
        }
    }
    for (const airport_light& l : c.airport_light_list) {
        if (!Finite(l.position) || !std::isfinite(l.orientation)) return false;
    }
    for (const generic_object& o : c.generic_object_list) {
        if (!Finite(o.position) || !std::isfinite(o.size_dir.w)) return false;
    }
    for (const building_shaped& b : c.building_shaped_list) {
        if (!Finite(b.position) || !std::isfinite(b.size_dir.w)) return false;
    }
    for (const building_complex& b : c.building_complex_list) {
        if (!Finite(b.position) || !std::isfinite(b.size_dir.w)) return false;
    }
    for (const xref& x : c.xref_list) {
        if (!Finite(x.position) || !std::isfinite(x.direction)) return false;
    }
    return true;
}

tmbytes Binary(cultivation& c) {
    tmbytes out;
    tm2file::WriteBinary(out, TmObjectRef(c));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cultivation read;
    tm2file file;
    if (!file.LoadFromMemory({data, size}, tmstring16::InitFromCString("fuzz.toc"), TmObjectRef(read)))
        return 0;
    read.Sanitize();
    if (!AllChecked(read)) __builtin_trap();

    // Strings stop at a zero byte when read, so the first write may still hold one: compare from the
    // second round on.
    tmbytes first = Binary(read);
    cultivation again;
    if (!file.LoadFromMemory(first.Span(), tmstring16(), TmObjectRef(again))) __builtin_trap();
    tmbytes second = Binary(again);
    cultivation third;
    if (!file.LoadFromMemory(second.Span(), tmstring16(), TmObjectRef(third))) __builtin_trap();
    const tmbytes last = Binary(third);
    if (last.Size() != second.Size() || std::memcmp(last.data, second.data, last.Size()) != 0)
        __builtin_trap();
    return 0;
}
