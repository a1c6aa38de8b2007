#pragma once
// The record the property-file fuzz targets load into: one member of every kind, nested records, lists,
// arrays and fixed lists of records, and a base type. Included by exactly one source of each target.

#include <cstdint>

#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"

struct tmfuzz_file_element {
    float64 x = 0;
    tmstring8 label;
    tmlist<uint32> ids;
    static const tmtype_desc* GetTypeDesc();
};

struct tmfuzz_file_base {
    int32 base_value = 0;
    tmstring16 base_name;
    static const tmtype_desc* GetTypeDesc();
};

struct tmfuzz_file_record {
    tmfuzz_file_base base;  // the base type's members, at the start of the record
    int8 i8 = 0;
    uint16 u16 = 0;
    int32 i32 = 0;
    uint64 u64 = 0;
    float32 f32 = 0;
    float64 f64 = 0;
    bool flag = false;
    vector2_float32 v2f;
    vector3_float64 v3d;
    matrix4_float64 matrix;
    quaternion_float64 rotation;
    tmstring16 name;
    tmstring8 code;
    stringt8c<7> icao;
    stringt16c local_name;
    tmlist<uint8> bytes;
    tmlist<vector2_float64> points;
    tmlist<tmstring8> words;
    tmlist<float32, 4> uniforms;
    tmarray<uint32, 4> quad;
    tmlist_fixed<float64, 6> params;
    tmlist<tmfuzz_file_element> elements;
    tmlist<tmfuzz_file_element, 1> inline_elements;
    tmlist_fixed<tmfuzz_file_element, 4> slots;
    tmarray<tmfuzz_file_element, 2> ends;
    tmpointer_list<tmfuzz_file_element> owned;
    tmfuzz_file_element embedded;
    static const tmtype_desc* GetTypeDesc();
};

TM_RECORD_BEGIN(tmfuzz_file_element)
    TM_MEMBER(x)
    TM_MEMBER(label)
    TM_MEMBER(ids)
TM_RECORD_END()

TM_RECORD_BEGIN(tmfuzz_file_base)
    TM_MEMBER(base_value)
    TM_MEMBER(base_name)
TM_RECORD_END()

const tmtype_desc* tmfuzz_file_record::GetTypeDesc() {
    static tmrecord_desc<tmfuzz_file_record> desc(
        "tmfuzz_file_record", [](tmrecord_builder<tmfuzz_file_record>& b) {
            b.Member("i8", &tmfuzz_file_record::i8);
            b.Member("u16", &tmfuzz_file_record::u16);
            b.Member("i32", &tmfuzz_file_record::i32);
            b.Member("u64", &tmfuzz_file_record::u64);
            b.Member("f32", &tmfuzz_file_record::f32);
            b.Member("f64", &tmfuzz_file_record::f64);
            b.Member("flag", &tmfuzz_file_record::flag);
            b.Member("v2f", &tmfuzz_file_record::v2f);
            b.Member("v3d", &tmfuzz_file_record::v3d);
            b.Member("matrix", &tmfuzz_file_record::matrix);
            b.Member("rotation", &tmfuzz_file_record::rotation);
            b.Member("name", &tmfuzz_file_record::name);
            b.Member("code", &tmfuzz_file_record::code);
            b.Member("icao", &tmfuzz_file_record::icao);
            b.Member("local_name", &tmfuzz_file_record::local_name);
            b.Member("bytes", &tmfuzz_file_record::bytes);
            b.Member("points", &tmfuzz_file_record::points);
            b.Member("words", &tmfuzz_file_record::words);
            b.Member("uniforms", &tmfuzz_file_record::uniforms);
            b.Member("quad", &tmfuzz_file_record::quad);
            b.Member("params", &tmfuzz_file_record::params);
            b.Member("elements", &tmfuzz_file_record::elements);
            b.Member("inline_elements", &tmfuzz_file_record::inline_elements);
            b.Member("slots", &tmfuzz_file_record::slots);
            b.Member("ends", &tmfuzz_file_record::ends);
            b.Member("owned", &tmfuzz_file_record::owned);
            b.Member("embedded", &tmfuzz_file_record::embedded);
        });
    static const bool based = (desc.AddBase(*tmfuzz_file_base::GetTypeDesc()), true);
    (void)based;
    return &desc;
}

// Fixed strings and fixed lists stay within their capacity whatever was read.
inline void TmFuzzCheckBounds(const tmfuzz_file_record& r) {
    if (r.icao.length > 6 || r.local_name.length > 32) __builtin_trap();
    if (r.params.count > 6 || r.slots.count > 4) __builtin_trap();
}

// A record with something in every member, for the seed corpora.
inline void TmFuzzFill(tmfuzz_file_record& r) {
    r.base.base_value = 5;
    r.base.base_name.AssignString8("base");
    r.i8 = -8;
    r.u16 = 16;
    r.i32 = -32;
    r.u64 = 64;
    r.f32 = 0.5f;
    r.f64 = 1e-300;
    r.flag = true;
    r.v2f = {1, 2};
    r.v3d = {3, 4, 5};
    r.matrix.m[5] = 2;
    r.name.AssignString8("name");
    r.code.AssignName("code");
    r.icao.Assign("EDDF");
    r.local_name.Assign(u"local");
    r.bytes.Add(1);
    r.points.Add({6, 7});
    r.words.Add(tmstring8::InitFromCString("word"));
    r.uniforms.Add(0.25f);
    r.quad[2] = 9;
    r.params.Add(10);
    tmfuzz_file_element& e = *r.elements.AddDefault();
    e.x = 11;
    e.label.AssignName("label");
    e.ids.Add(12);
    r.inline_elements.AddDefault()->x = 13;
    r.slots.AddDefault()->x = 14;
    r.ends[1].x = 15;
    r.owned.AddDefault()->label.AssignName("owned");
    r.embedded.ids.Add(16);
}
