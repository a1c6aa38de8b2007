#include "airportdata/tmlonlat_check.h"

#include <cmath>
#include <span>

#include "foundation/tmnumtext.h"
#include "foundation/tmstring.h"

namespace {

// The value of a visited number in its shortest exact text: "46.9", a vector as "(400 46.9)".
void AppendValue(tmstring8& out, const tmnumber_visit& v) {
    if (v.components > 1) out.AppendChar('(');
    for (uint32_t i = 0; i < v.components; ++i) {
        if (i > 0) out.AppendChar(' ');
        if (v.single) {
            TmAppendShortest(out, static_cast<const float*>(v.value)[i]);
        } else {
            TmAppendShortest(out, static_cast<const double*>(v.value)[i]);
        }
    }
    if (v.components > 1) out.AppendChar(')');
}

// True when the visited number passes: finite, and for a position inside the lon/lat range (with
// positions_only, a position's x and y in range and nothing else).
bool Passes(const tmnumber_visit& v, bool position, bool positions_only) {
    if (!position) return positions_only || v.Finite();
    const double* xyz = static_cast<const double*>(v.value);
    return TmIsLonLatInRange({xyz[0], xyz[1]}) &&
           (positions_only || v.components < 3 || std::isfinite(xyz[2]));
}

}  // namespace

bool TmCheckLonLatRecord(tmobject_ref root, const tmlonlat_members& lon_lat, tmlonlat_offender* offender,
                         bool positions_only) {
    if (!root.type) return true;
    bool passed = true;
    TmWalkNumbers(root, [&](const tmnumber_visit& v) {
        const bool position = !v.single && v.components >= 2 && lon_lat(v);
        if (Passes(v, position, positions_only)) return true;
        passed = false;
        if (!offender) return false;
        offender->path = TmNumberPath(v.path);
        tmstring8& words = offender->words;
        words = tmstring8::InitFromCString("'");
        words.AppendString8(offender->path.View());
        words.AppendString8("' = ");
        AppendValue(words, v);
        // A position whose x and y are finite but out of range; a z or any other number not finite.
        const bool in_range = position && TmIsLonLatInRange({static_cast<const double*>(v.value)[0],
                                                             static_cast<const double*>(v.value)[1]});
        words.AppendString8((position && v.Finite()) || (positions_only && !in_range)
                                ? ": a position outside [-360, 360] x [-180, 180] degrees"
                                : ": not a finite number");
        return false;
    });
    return passed;
}

tmstring8 TmLonLatFailure(const tmlonlat_offender& offender, uint32_t line) {
    if (line == 0) return offender.words;
    tmstring8 reason = tmstring8::InitFromCString("line ");
    reason.AppendString8(tmstring8::InitFromUint64(line, 0, 10).View());
    reason.AppendString8(": ");
    reason.AppendString8(offender.words.View());
    return reason;
}
