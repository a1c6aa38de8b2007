#include "reflection/tmrecord_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/common/tmtest_records.h"

namespace {

// "member[i].member" down to the value, and its component count.
std::string PathText(const tmnumber_visit& v) {
    std::string text;
    for (const tmnumber_step& step : v.path) {
        if (!text.empty()) text += '.';
        text += step.member->name.View();
        if (step.index != ~uint64_t{0}) text += "[" + std::to_string(step.index) + "]";
    }
    return text + " " + std::to_string(v.components) + (v.single ? "f" : "d");
}

std::vector<std::string> Visits(tmobject_ref root) {
    std::vector<std::string> visits;
    TmWalkNumbers(root, [&](const tmnumber_visit& v) {
        visits.push_back(PathText(v));
        return true;
    });
    return visits;
}

}  // namespace

// Every float32 and float64 value of every member kind is visited once, in registration order, with the
// elements of lists, arrays, fixed lists, pointer lists and the embedded record; integers, flags, strings
// and getter/setter members are not numbers of the walk.
TEST(RecordNumbers, EveryNumberOfEveryKindIsVisitedInRegistrationOrder) {
    tmtest_schema s;
    TmTestFillRich(s);
    std::vector<std::string> expected = {"f32 1f", "f64 1d", "v2f 2f",     "v3f 3f",     "v4f 4f",
                                         "v2d 2d", "v3d 3d", "matrix 16d", "rotation 4d"};
    for (uint64_t i = 0; i < s.points.Count(); ++i)
        expected.push_back("points[" + std::to_string(i) + "] 2d");
    for (uint64_t i = 0; i < s.uniforms.Count(); ++i)
        expected.push_back("uniforms[" + std::to_string(i) + "] 1f");
    for (uint64_t i = 0; i < 2; ++i) expected.push_back("heights[" + std::to_string(i) + "] 1f");
    for (uint64_t i = 0; i < 2; ++i) expected.push_back("positions[" + std::to_string(i) + "] 3d");
    for (uint64_t i = 0; i < s.params.Count(); ++i)
        expected.push_back("params[" + std::to_string(i) + "] 1d");
    for (uint64_t i = 0; i < s.outline.Count(); ++i)
        expected.push_back("outline[" + std::to_string(i) + "] 2f");
    const auto records = [&](const char* member, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
            expected.push_back(std::string(member) + "[" + std::to_string(i) + "].x 1d");
    };
    records("elements", s.elements.Count());
    records("inline_elements", s.inline_elements.Count());
    records("ends", 2);
    records("slots", s.slots.Count());
    records("owned", s.owned.Count());
    expected.push_back("mesh.x 1d");  // the embedded record, registered as "mesh"
    ASSERT_GT(s.elements.Count() + s.owned.Count() + s.points.Count(), 0u) << "the record holds lists";
    EXPECT_EQ(Visits(TmObjectRef(s)), expected);
}

// The record's own numbers are its scalars, vectors, matrix and quaternion, in registration order; the
// numbers of its lists, arrays and embedded records are not among them.
TEST(RecordNumbers, OwnNumbersLeaveOutContainersAndEmbeddedRecords) {
    tmtest_schema s;
    TmTestFillRich(s);
    std::vector<std::string> own;
    EXPECT_TRUE(TmWalkOwnNumbers(TmObjectRef(s), [&](const tmnumber_visit& v) {
        own.push_back(PathText(v));
        return true;
    }));
    EXPECT_EQ(own, (std::vector<std::string>{"f32 1f", "f64 1d", "v2f 2f", "v3f 3f", "v4f 4f", "v2d 2d",
                                             "v3d 3d", "matrix 16d", "rotation 4d"}));
    tmtest_based based;
    own.clear();
    TmWalkOwnNumbers(TmObjectRef(based), [&](const tmnumber_visit& v) {
        own.push_back(PathText(v));
        return true;
    });
    EXPECT_EQ(own, (std::vector<std::string>{"threshold 2d", "xtension 1d", "direction 1d", "extra 1d"}));
}

// A base's members come first, as the writers write them; a visit that returns false ends the walk.
TEST(RecordNumbers, BasesComeFirstAndAVisitCanStopTheWalk) {
    tmtest_based based;
    EXPECT_EQ(Visits(TmObjectRef(based)),
              (std::vector<std::string>{"threshold 2d", "xtension 1d", "direction 1d", "extra 1d"}));
    int visited = 0;
    EXPECT_FALSE(TmWalkNumbers(TmObjectRef(based), [&](const tmnumber_visit&) { return ++visited < 2; }));
    EXPECT_EQ(visited, 2);
}

// The finite test sees a value wherever it sits: a scalar, one component of a vector or matrix, an element
// of a list of values, a number inside a record of a list.
TEST(RecordNumbers, ANonFiniteNumberAnywhereMakesTheRecordNotFinite) {
    struct Case {
        const char* where;
        void (*spoil)(tmtest_schema&);
    };
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const Case kCases[] = {
        {"scalar", [](tmtest_schema& s) { s.f64 = kNan; }},
        {"float32", [](tmtest_schema& s) { s.f32 = static_cast<float>(kInf); }},
        {"vector component", [](tmtest_schema& s) { s.v3d.z = -kInf; }},
        {"matrix element", [](tmtest_schema& s) { s.matrix.m[11] = kNan; }},
        {"list of points", [](tmtest_schema& s) { s.points.Last().y = kNan; }},
        {"fixed list", [](tmtest_schema& s) { s.params[0] = kInf; }},
        {"record in a list", [](tmtest_schema& s) { s.elements.Last().x = kNan; }},
        {"record in a pointer list", [](tmtest_schema& s) { s.owned[0].x = kNan; }},
        {"embedded record", [](tmtest_schema& s) { s.embedded.x = kInf; }},
    };
    tmtest_schema clean;
    TmTestFillRich(clean);
    EXPECT_TRUE(TmAllNumbersFinite(TmObjectRef(clean)));
    for (const Case& c : kCases) {
        tmtest_schema s;
        TmTestFillRich(s);
        c.spoil(s);
        EXPECT_FALSE(TmAllNumbersFinite(TmObjectRef(s))) << c.where;
    }
}
