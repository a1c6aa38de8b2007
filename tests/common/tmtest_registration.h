#pragma once
// The registration of a record type as one compact text, for tests, fuzz targets and benchmarks that pin
// what files rely on:
//
//   "type_name(base, ...): member:kind member:kind ..."
//
// The bases' part appears only for a type with bases. A member with flags carries "!flags" (hexadecimal)
// after its kind, and a type whose id is not the hash of its name ends with " id=" and the id in hexadecimal,
// so that the one text also pins zero flags and ids that are name hashes.

#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "foundation/tmhashname.h"
#include "reflection/tmtype_desc.h"

inline std::string TmRegistrationText(const tmtype_desc& type) {
    const auto hex = [](uint64_t value) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
        return std::string(digits);
    };
    std::string text(type.name.View());
    for (uint64_t b = 0; b < type.BaseCount(); ++b) {
        text += b == 0 ? "(" : ", ";
        text += type.Base(b).name.View();
        if (b + 1 == type.BaseCount()) text += ")";
    }
    text += ":";
    for (uint64_t i = 0; i < type.MemberCount(); ++i) {
        const tmmember_desc& member = type.Member(i);
        text += " ";
        text += member.name.View();
        text += ":";
        text += member.GetTypeName().View();
        if (member.flags != 0) text += "!" + hex(member.flags);
    }
    if (type.id != TmHash(type.name.View())) text += " id=" + hex(type.id);
    return text;
}

// A type and the registration text it is expected to have.
struct tmtest_registration {
    const tmtype_desc* type;
    std::string_view text;
};

// The expected registrations that the types do not have, as lines "expected: ..." and "   found: ...";
// empty when every type has its text.
inline std::string TmRegistrationMismatches(std::span<const tmtest_registration> expected) {
    std::string mismatches;
    for (const tmtest_registration& e : expected) {
        const std::string found = e.type ? TmRegistrationText(*e.type) : "(no type)";
        if (found != e.text) mismatches += "expected: " + std::string(e.text) + "\n   found: " + found + "\n";
    }
    return mismatches;
}
inline std::string TmRegistrationMismatches(std::initializer_list<tmtest_registration> expected) {
    return TmRegistrationMismatches(std::span<const tmtest_registration>(expected.begin(), expected.size()));
}
