#pragma once
// Properties of a record that an airportdata loader accepted, for the fuzz targets of that folder: every
// floating-point value is finite, and every longitude/latitude lies inside the range the loaders promise.
// Finiteness is found through the record's descriptors (each float member's binary form, whatever its
// kind), not through the loaders' own check. Included by one source per target.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "reflection/tmtype_desc.h"

// True when every value of every member of kind float32 or float64 (scalars, vectors, lists and fixed
// lists of them) in the record and all its nested records is finite.
inline bool TmFuzzAllFinite(const tmtype_desc& type, void* object) {
    for (uint64_t b = 0; b < type.BaseCount(); ++b) {
        if (!TmFuzzAllFinite(type.Base(b), object)) return false;
    }
    for (uint64_t i = 0; i < type.MemberCount(); ++i) {
        const tmmember_desc& member = type.Member(i);
        if (member.IsCompound()) {
            for (uint64_t e = 0; e < member.GetCount(object); ++e) {
                void* element = member.GetElementAddress(object, e);
                if (element && !TmFuzzAllFinite(*member.GetValueType(), element)) return false;
            }
            if (!member.IsList() && !member.IsArray()) {
                void* embedded = member.GetMemberAddress(object);
                if (embedded && !TmFuzzAllFinite(*member.GetValueType(), embedded)) return false;
            }
            continue;
        }
        const tmstring8 type_name = member.GetTypeName();
        const std::string_view name = type_name.View();
        const bool f64 = name.find("float64") != std::string_view::npos;
        const bool f32 = name.find("float32") != std::string_view::npos;
        if (!f64 && !f32) continue;
        tmbytes bytes;
        member.WriteBinary(bytes, object);
        for (uint64_t at = 0; at + (f64 ? 8 : 4) <= bytes.Size(); at += f64 ? 8 : 4) {
            double value = 0;
            if (f64) {
                std::memcpy(&value, bytes.data + at, 8);
            } else {
                float single = 0;
                std::memcpy(&single, bytes.data + at, 4);
                value = single;
            }
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

// Longitude in [-360, 360] and latitude in [-180, 180] times the unit (1 for degrees, pi/180 for radians).
inline bool TmFuzzLonLatInRange(double x, double y, double unit) {
    return x >= -360 * unit && x <= 360 * unit && y >= -180 * unit && y <= 180 * unit;
}
inline bool TmFuzzLonLatInRange(const vector2_float64& p, double unit) {
    return TmFuzzLonLatInRange(p.x, p.y, unit);
}
inline bool TmFuzzLonLatInRange(const vector3_float64& p, double unit) {
    return TmFuzzLonLatInRange(p.x, p.y, unit);
}
inline bool TmFuzzLonLatInRange(const tmlist<vector2_float64>& points, double unit) {
    for (const vector2_float64& p : points) {
        if (!TmFuzzLonLatInRange(p, unit)) return false;
    }
    return true;
}
