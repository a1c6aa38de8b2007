#pragma once
// Helpers of the airport placement tests: a record filled through its descriptors with a distinct value in
// every registered number, and every registered value of a record by its path, for exact comparisons.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "reflection/tmmember_kinds.h"

namespace tap_test {

inline int ComponentsOf(const std::string& type_name) {
    if (type_name.find("vector2") != std::string::npos) return 2;
    if (type_name.find("vector3") != std::string::npos) return 3;
    if (type_name.find("vector4") != std::string::npos) return 4;
    return 1;
}

// The next `n` counter values as "a b c".
inline std::string Numbers(int n, int& counter) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? " " : "") + std::to_string(counter++);
    return text;
}

// One element in every list of records (and its own lists), two in every list of values, every number a
// small integer of its own.
inline void Fill(const tmtype_desc* type, void* object, int& counter) {
    for (uint64_t i = 0; i < type->MemberCount(); ++i) {
        const tmmember_desc& member = type->Member(i);
        if (member.IsCompound()) {
            if (member.IsList()) member.AppendElement(object, nullptr);
            for (uint64_t e = 0; e < member.GetCount(object); ++e)
                Fill(member.GetValueType(), member.GetElementAddress(object, e), counter);
            continue;
        }
        const std::string type_name(member.GetTypeName().View());
        const int components = ComponentsOf(type_name);
        std::string text;
        if (type_name.rfind("list_", 0) == 0) {
            for (int e = 0; e < 2; ++e) text += "(" + Numbers(components, counter) + ") ";
        } else if (type_name == "bool") {
            text = "true";
        } else if (type_name.rfind("string", 0) == 0) {
            text = "S" + std::to_string(counter++);
        } else {
            text = Numbers(components, counter);
        }
        member.ParseText(object, tmstring16::InitFromString8(text));
    }
}

// Every registered value by its path ("lights[0].direction1.y"): floats by value, the rest as bytes.
struct component {
    int width = 0;  // 8 or 4 for floats, 0 for other values
    double value = 0;
    std::string bytes;
};
using snapshot = std::map<std::string, component>;

inline void Walk(const tmtype_desc* type, void* object, const std::string& prefix, snapshot& out) {
    static const char* const kAxes[] = {".x", ".y", ".z", ".w"};
    for (uint64_t i = 0; i < type->MemberCount(); ++i) {
        const tmmember_desc& member = type->Member(i);
        const std::string key = prefix + std::string(member.name.View());
        if (member.IsCompound()) {
            for (uint64_t e = 0; e < member.GetCount(object); ++e)
                Walk(member.GetValueType(), member.GetElementAddress(object, e),
                     key + "[" + std::to_string(e) + "].", out);
            continue;
        }
        const std::string type_name(member.GetTypeName().View());
        tmbytes bytes;
        member.WriteBinary(bytes, object);
        const int width = type_name.find("float64") != std::string::npos   ? 8
                          : type_name.find("float32") != std::string::npos ? 4
                                                                           : 0;
        if (width == 0) {
            out[key] = {0, 0, std::string(reinterpret_cast<const char*>(bytes.data), bytes.Size())};
            continue;
        }
        const bool list = type_name.rfind("list_", 0) == 0;
        const int components = ComponentsOf(type_name);
        const uint64_t values = bytes.Size() / width;
        for (uint64_t v = 0; v < values; ++v) {
            std::string path = key;
            if (list) path += "[" + std::to_string(v / components) + "]";
            if (components > 1) path += kAxes[v % components];
            component c{width, 0, {}};
            if (width == 8) {
                std::memcpy(&c.value, bytes.data + v * 8, 8);
            } else {
                float f;
                std::memcpy(&f, bytes.data + v * 4, 4);
                c.value = f;
            }
            out[path] = c;
        }
    }
}

inline snapshot Snapshot(tm_airport_pd& airport) {
    snapshot out;
    Walk(tm_airport_pd::GetTypeDesc(), &airport, "", out);
    return out;
}

// The paths whose values differ between two snapshots (at most `most` of them), for readable failures.
inline std::vector<std::string> Differences(const snapshot& a, const snapshot& b, size_t most = 10) {
    std::vector<std::string> out;
    for (const auto& [key, value] : a) {
        const auto other = b.find(key);
        const bool same = other != b.end() && other->second.width == value.width &&
                          other->second.bytes == value.bytes &&
                          (other->second.value == value.value ||
                           (value.value != value.value && other->second.value != other->second.value));
        if (!same && out.size() < most) out.push_back(key);
    }
    for (const auto& [key, value] : b) {
        if (!a.count(key) && out.size() < most) out.push_back(key + " (only in the second)");
    }
    return out;
}

}  // namespace tap_test
