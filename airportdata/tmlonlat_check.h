#pragma once
// The check a placement or scenery place record passes after it has been read from a file, before anything
// converts or uses it: every number is finite, and every longitude/latitude position (degrees, as files
// hold them) lies in [-360, 360] x [-180, 180]. A loader walks its record's members in file order through
// one tmlonlat_check; the first offender is logged as one error line on the loader's channel and every
// later check passes silently, so a record yields at most one line:
//
//   (ERROR:  <list> <index>:  <member>=<value>)    a member of the element <index> (from 0) of a list
//   (ERROR:  <root type>:  <member>=<value>)       a member of the root record
//
// with the value as the log writes numbers: a point as "(x y)", each coordinate by "%f", whole.
//
//   tmlonlat_check check("tm_airport_pd");
//   check.Record("helipads", i);
//   check.LonLat("position", helipad.position);
//   check.Value("radius", helipad.radius);
//   if (!check.Passed()) return false;
//
// A check belongs to one thread; it keeps only the channel and the record being walked.

#include <cstdint>
#include <string_view>

#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmvector.h"
#include "reflection/tmvalue_types.h"

class tmlonlat_check {
public:
    // channel: a literal (the log keeps a pointer to its text only during a call).
    explicit tmlonlat_check(tmhashname channel) : channel_(channel) {}

    // The record whose members the next checks name: the root record of the given type name, or element
    // index of the list member named list.
    void Root(std::string_view type_name);
    void Record(std::string_view list, uint64_t index);

    // Numbers that are not positions: every component finite.
    void Value(std::string_view member, double value);
    void Value(std::string_view member, float value);
    void Value(std::string_view member, const vector2_float64& value);
    void Value(std::string_view member, const vector3_float64& value);
    void Value(std::string_view member, const vector2_float32& value);
    void Value(std::string_view member, const vector3_float32& value);
    void Value(std::string_view member, const vector4_float32& value);
    // Numbers of a list, each finite; an offender is named "<member>[<k>]".
    void Values(std::string_view member, const double* values, uint64_t count);

    // Longitude/latitude positions in degrees: finite and inside [-360, 360] x [-180, 180]. For a vector3,
    // x and y are the position and z (a height) must be finite.
    void LonLat(std::string_view member, const vector2_float64& position);
    void LonLat(std::string_view member, const vector3_float64& position);
    // Each point of a list; an offender is named "<member>[<k>]".
    void LonLats(std::string_view member, const tmlist<vector2_float64>& points);

    // Logs the line for a value found wrong by the caller's own test (for members named by the caller).
    void Fail(std::string_view member, const tmsyslog_arg& value);
    // Marks the check failed after the caller has logged the offender in a line of its own.
    void Reported() { passed_ = false; }

    // False once an offender has been reported.
    bool Passed() const { return passed_; }

private:
    void Report(std::string_view member, int64_t element, const tmsyslog_arg& value);

    tmhashname channel_;
    std::string_view list_;  // the list, or the root type's name when root_ is set
    uint64_t index_ = 0;
    bool root_ = true;
    bool passed_ = true;
};

// True when the lon/lat position in degrees is finite and inside [-360, 360] x [-180, 180] (NaN fails).
inline bool TmIsLonLatInRange(const vector2_float64& p) {
    return p.x >= -360.0 && p.x <= 360.0 && p.y >= -180.0 && p.y <= 180.0;
}
