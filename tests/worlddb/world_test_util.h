#pragma once
// Helpers of the world database tests.

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmhashname.h"
#include "foundation/tmstring.h"
#include "reflection/tmtype_desc.h"

// Difference of two angles (radians) brought into (-pi, pi]: headings that differ by whole turns, or sit
// on either side of +-pi, compare as equal.
inline double AngleDifference(double a, double b) {
    double d = std::fmod(a - b, kTmTwoPi);
    if (d > kTmPi) d -= kTmTwoPi;
    if (d <= -kTmPi) d += kTmTwoPi;
    return d;
}

// "member:type" for every registered member, in file order.
inline std::vector<std::string> MemberSignatures(const tmtype_desc& desc) {
    std::vector<std::string> result;
    for (uint64_t i = 0; i < desc.MemberCount(); ++i) {
        const tmmember_desc& member = desc.Member(i);
        result.push_back(std::string(member.name.View()) + ":" + std::string(member.GetTypeName().View()));
    }
    return result;
}

// The value text of one member of an object; "<no member>" when the type has none of that name.
inline std::string MemberText(const tmtype_desc& desc, const void* object, std::string_view name) {
    const tmmember_desc* member = desc.FindMember(TmHash(name));
    if (!member) return "<no member>";
    tmstring16 text;
    member->WriteText(text, object);
    return std::string(text.ToString8().View());
}
