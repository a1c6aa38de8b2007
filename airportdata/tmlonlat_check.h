#pragma once
// The check a placement or scenery place record passes after it has been read from a file, before anything
// converts or uses it: every number is finite, and every longitude/latitude position (degrees, as files
// hold them) lies in [-360, 360] x [-180, 180]. The check walks the record's registered numbers in file
// order (tmrecord_numbers.h), so a member a record gains is checked without another line here; the loader
// only tells which numbers are positions. The walk stops at the first offender, which it describes for the
// loader's one line: the path to it from the root record, as the source-line lookup takes it
// ("tarmacs[3].points[5]", "runway_pairs[0].runway_pair[1].elevation", "tower_position"), and its value in
// words, each number in its shortest exact text:
//
//   'tarmacs[3].points[5]' = (400 46.9): a position outside [-360, 360] x [-180, 180] degrees
//   'elevation' = inf: not a finite number
//
// A loader puts the file line in front where the file is text (TmLonLatFailure):
//
//   tmlonlat_offender offender;
//   if (!TmCheckLonLatRecord(TmObjectRef(place), is_position, &offender))
//       reason = TmLonLatFailure(offender, TmSourceLineOf(path, offender.path.View()));
//
// Only reads the record; any thread, one check per record at a time.

#include <cstdint>
#include <string_view>

#include "foundation/tmfunction.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmrecord_numbers.h"
#include "reflection/tmtype_desc.h"

// Tells whether a visited number is a lon/lat position in degrees: x and y of a vector of doubles (a
// vector3's z is a height, which need only be finite), or every point of a list of them. Every other
// number only needs to be finite.
using tmlonlat_members = tmfunction<bool(const tmnumber_visit&)>;
// The first number of a record that fails the check.
struct tmlonlat_offender {
    tmstring8 path;   // from the root record: member names, list and array positions, joined by '.'
    tmstring8 words;  // "'<path>' = <value>: <what fails>"
};

// True when every number of the record passes; otherwise the first offender goes to offender (when given)
// and false. With positions_only, only the positions' x and y are checked (a caller that leaves out what
// holds a number that is not finite itself). Logs nothing.
bool TmCheckLonLatRecord(tmobject_ref root, const tmlonlat_members& lon_lat,
                         tmlonlat_offender* offender = nullptr, bool positions_only = false);

// A loader's reason for a record that failed the check: "line <line>: <words>", or the words alone for
// line 0 (a file that is not text, or a line not found).
tmstring8 TmLonLatFailure(const tmlonlat_offender& offender, uint32_t line);

// True when the lon/lat position in degrees is finite and inside [-360, 360] x [-180, 180] (NaN fails).
inline bool TmIsLonLatInRange(const vector2_float64& p) {
    return p.x >= -360.0 && p.x <= 360.0 && p.y >= -180.0 && p.y <= 180.0;
}
