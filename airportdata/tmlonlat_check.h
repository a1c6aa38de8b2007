#pragma once
// The check a placement or scenery place record passes after it has been read from a file, before anything
// converts or uses it: every number is finite, and every longitude/latitude position (degrees, as files
// hold them) lies in [-360, 360] x [-180, 180]. The check walks the record's registered numbers in file
// order (tmrecord_numbers.h), so a member a record gains is checked without another line here; the loader
// only tells which numbers are positions. The first offender is logged as one error line on the loader's
// channel and the walk stops there, so a record yields at most one line:
//
//   (ERROR:  <list> <index>:  <member>=<value>)    a member of the element <index> (from 0) of a list of
//                                                  the root record ("<array>[<i>].<member>" below it)
//   (ERROR:  <root type>:  <member>=<value>)       a member of the root record
//
// with the value as the log writes numbers: a point as "(x y)", each coordinate by "%f", whole; an element
// of a list of numbers is named "<member>[<k>]".
//
//   const bool passed = TmCheckLonLatRecord("tmsimulator_place", TmObjectRef(place),
//                                           [](const tmnumber_visit& v) { return IsPosition(v); });
//
// Only reads the record; any thread, one check per record at a time.

#include <cstdint>
#include <string_view>

#include "foundation/tmfunction.h"
#include "foundation/tmhashname.h"
#include "foundation/tmvector.h"
#include "reflection/tmrecord_numbers.h"
#include "reflection/tmtype_desc.h"

// Tells whether a visited number is a lon/lat position in degrees: x and y of a vector of doubles (a
// vector3's z is a height, which need only be finite), or every point of a list of them. Every other
// number only needs to be finite.
using tmlonlat_members = tmfunction<bool(const tmnumber_visit&)>;
// Logs a lon/lat point out of range in a line of the loader's own (the point of a list, inside the element
// `element` of one of the root's lists) and returns true; false leaves the line to the check.
using tmlonlat_report = tmfunction<bool(const tmnumber_visit&, uint64_t element, const vector2_float64&)>;

// A loader's words for a record that failed the check, for its own line after the check's.
inline constexpr std::string_view kTmLonLatCheckFailed =
    "a number in it is not finite or a position is out of range (the line above names it)";

// True when every number of the record passes; otherwise one error line on channel (a literal) naming the
// first offender, and false.
bool TmCheckLonLatRecord(tmhashname channel, tmobject_ref root, const tmlonlat_members& lon_lat,
                         const tmlonlat_report& report = nullptr);

// True when the lon/lat position in degrees is finite and inside [-360, 360] x [-180, 180] (NaN fails).
inline bool TmIsLonLatInRange(const vector2_float64& p) {
    return p.x >= -360.0 && p.x <= 360.0 && p.y >= -180.0 && p.y <= 180.0;
}
