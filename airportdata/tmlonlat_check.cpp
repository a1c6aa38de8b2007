#include "airportdata/tmlonlat_check.h"

#include <cmath>
#include <span>

#include "foundation/tmstring.h"
#include "foundation/tmsyslog.h"

namespace {

// The value of a visited number as the log writes it.
tmsyslog_arg NumberArg(const tmnumber_visit& v) {
    const tmsyslog_arg_kind kind = [&] {
        if (v.components == 1) return v.single ? kTmLogFloat32 : kTmLogFloat64;
        if (v.components == 2) return v.single ? kTmLogVector2F32 : kTmLogVector2F64;
        if (v.components == 3) return v.single ? kTmLogVector3F32 : kTmLogVector3F64;
        return v.single ? kTmLogVector4F32 : kTmLogVector4F64;
    }();
    return TmLogArgPointer(v.value, kind);
}

// The offender's name below the record its line names: "<member>", "<member>[<k>]" for an element of a list
// of numbers, "<array>[<i>].<member>" inside the records of an array or list.
tmstring8 NameBelow(std::span<const tmnumber_step> path) {
    tmstring8 name;
    for (const tmnumber_step& step : path) {
        if (!name.IsEmpty()) name.AppendChar('.');
        name.AppendString8(step.member->name.View());
        if (step.index == kTmNotFound) continue;
        name.AppendChar('[');
        name.AppendString8(tmstring8::InitFromUint64(step.index, 0, 10).View());
        name.AppendChar(']');
    }
    return name;
}

// True when the visited number passes: finite, and for a position inside the lon/lat range.
bool Passes(const tmnumber_visit& v, bool position) {
    if (!position) return v.Finite();
    const double* xyz = static_cast<const double*>(v.value);
    return TmIsLonLatInRange({xyz[0], xyz[1]}) && (v.components < 3 || std::isfinite(xyz[2]));
}

}  // namespace

bool TmCheckLonLatRecord(tmhashname channel, tmobject_ref root, const tmlonlat_members& lon_lat,
                         const tmlonlat_report& report) {
    if (!root.type) return true;
    bool passed = true;
    TmWalkNumbers(root, [&](const tmnumber_visit& v) {
        const bool position = !v.single && v.components >= 2 && lon_lat(v);
        if (Passes(v, position)) return true;
        passed = false;
        // A member of an element of one of the root's lists is named below that element.
        const tmnumber_step& top = v.path.front();
        const bool in_list = top.member->IsList() && top.index != kTmNotFound && v.path.size() > 1;
        if (position && v.path.back().index != kTmNotFound && !report.IsEmpty()) {
            const double* xy = static_cast<const double*>(v.value);
            if (report(v, top.index, {xy[0], xy[1]})) return false;
        }
        const tmstring8 name = NameBelow(in_list ? v.path.subspan(1) : v.path);
        if (in_list) {
            tmsyslog::Error(channel, "(ERROR:  %s %d:  %s=%f)\n", top.member->name.View(), top.index, name,
                            NumberArg(v));
        } else {
            tmsyslog::Error(channel, "(ERROR:  %s:  %s=%f)\n", root.type->name.View(), name, NumberArg(v));
        }
        return false;
    });
    return passed;
}
