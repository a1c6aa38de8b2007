#pragma once
// Helpers of the world database tests.

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmhashname.h"
#include "foundation/tmstring.h"
#include "reflection/tm2file.h"
#include "reflection/tmtype_desc.h"
#include "worlddb/tmworld_airport_base.h"

// Difference of two angles (radians) brought into (-pi, pi]: headings that differ by whole turns, or sit
// on either side of +-pi, compare as equal.
inline double AngleDifference(double a, double b) {
    double d = std::fmod(a - b, kTmTwoPi);
    if (d > kTmPi) d -= kTmTwoPi;
    if (d <= -kTmPi) d += kTmTwoPi;
    return d;
}

// The value text of one member of an object; "<no member>" when the type has none of that name.
inline std::string MemberText(const tmtype_desc& desc, const void* object, std::string_view name) {
    const tmmember_desc* member = desc.FindMember(TmHash(name));
    if (!member) return "<no member>";
    tmstring16 text;
    member->WriteText(text, object);
    return std::string(text.ToString8().View());
}

// An entry of the base list in full, without the padding of its bytes in memory (whose value is
// indeterminate): its binary form, then every character of its fixed texts and the binary form of every
// runway slot, the unused ones included.
inline std::vector<uint8_t> WholeEntry(const tmworld_airport_base& entry) {
    tmworld_airport_base& e = const_cast<tmworld_airport_base&>(entry);  // the writers only read
    tmbytes bytes;
    tm2file::WriteObjectRecord(bytes, TmObjectRef(e));
    const auto add = [&bytes](const void* data, size_t n) { bytes.AppendBytes(data, n); };
    add(e.icao.text, sizeof e.icao.text);
    add(e.iata.text, sizeof e.iata.text);
    add(e.name.text, sizeof e.name.text);
    add(e.local_name.text, sizeof e.local_name.text);
    add(e.country.text, sizeof e.country.text);
    for (tmworld_airport_base_rwy& slot : e.rwys.items) tm2file::WriteObjectRecord(bytes, TmObjectRef(slot));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
