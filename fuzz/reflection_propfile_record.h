#pragma once
// The record the property-file fuzz targets load into, the tests' record with one member of every kind
// (nested records, lists, arrays and fixed lists of records), with the targets' checks and seed filling.

#include <cstdint>

#include "reflection/tm2file.h"
#include "tests/common/tmtest_records.h"

// Fixed strings and fixed lists stay within their capacity whatever was read.
inline void TmFuzzCheckBounds(const tmtest_schema& r) {
    if (r.icao.length > 6 || r.usage.length > 16 || r.local_name.length > 32) __builtin_trap();
    if (r.params.count > 6 || r.outline.count > 16 || r.slots.count > 4) __builtin_trap();
}

// A record with something in every member, for the seed corpora.
inline void TmFuzzFill(tmtest_schema& r) {
    r.i8 = -8;
    r.u8 = 8;
    r.u16 = 16;
    r.i32 = -32;
    r.u32 = 32;
    r.u64 = 64;
    r.f32 = 0.5f;
    r.f64 = 1e-300;
    r.flag = false;
    r.v2f = {1, 2};
    r.v3f = {3, 4, 5};
    r.v4f = {6, 7, 8, 9};
    r.v2d = {0.25, -0.5};
    r.v3d = {3, 4, 5};
    r.matrix.m[5] = 2;
    r.name.AssignString8("name");
    r.code.AssignName("code");
    r.icao.Assign("EDDF");
    r.usage.Assign("terminal");
    r.local_name.Assign(u"local");
    r.bytes.Add(1);
    r.raw.Add(2);
    r.points.Add({6, 7});
    r.words.Add(tmstring8::InitFromCString("word"));
    r.uniforms.Add(0.25f);
    r.heights[1] = 3.5f;
    r.quad[2] = 9;
    r.positions[0] = {1, 2, 3};
    r.texts[1] = tmstring8::InitFromCString("text");
    r.params.Add(10);
    r.outline.Add({1, 1});
    tmtest_element& e = *r.elements.AddDefault();
    e.x = 11;
    e.label.AssignName("label");
    e.ids.Add(12);
    r.inline_elements.AddDefault()->x = 13;
    r.slots.AddDefault()->x = 14;
    r.ends[1].x = 15;
    r.owned.AddDefault()->label.AssignName("owned");
    r.embedded.ids.Add(16);
}
