/*
 * Registers reflection descriptors for the shared test records and fills one schema record with
 * non-default values. The macro blocks list each record's members; the NAMED forms register a
 * record under a name other than its C++ one, and a NAMED member is exposed under a different
 * name. The accessed record has no plain fields: each of its properties goes through a getter and
 * setter pair. The based record builds its descriptor by hand so it can attach the runway end as a
 * base.
 */
#include "tests/common/tmtest_records.h"

#include "reflection/tmrecord_desc.h"

TM_RECORD_BEGIN(tmtest_element)
    TM_MEMBER(x)
    TM_MEMBER(label)
    TM_MEMBER(ids)
TM_RECORD_END()

TM_RECORD_BEGIN_NAMED(tmtest_rwy, "tm_airport_pd_rwy")
    TM_MEMBER(threshold)
    TM_MEMBER(xtension)
    TM_MEMBER(identifier)
    TM_MEMBER(direction)
TM_RECORD_END()

TM_RECORD_BEGIN_NAMED(tmtest_rwy_pair, "tm_airport_pd_rwy_pair")
    TM_MEMBER(runway_pair)
    TM_MEMBER(width)
    TM_MEMBER(material)
    TM_MEMBER(brightness)
    TM_MEMBER(marking_sidelines)
    TM_MEMBER(marking_centreline)
TM_RECORD_END()

TM_RECORD_BEGIN_NAMED(tmtest_airport, "tm_airport_pd")
    TM_MEMBER(runway_pairs)
TM_RECORD_END()

TM_RECORD_BEGIN(tmtest_accessed)
    TM_ACCESSOR("channel", GetChannel, SetChannel)
    TM_ACCESSOR("name", GetName, SetName)
    TM_ACCESSOR("repeat_s", GetRepeat, SetRepeat)
    TM_ACCESSOR("uvscaling", GetScale, SetScale)
TM_RECORD_END()

TM_RECORD_BEGIN(tmtest_schema)
    TM_MEMBER(i8)
    TM_MEMBER(u8)
    TM_MEMBER(u16)
    TM_MEMBER(i32)
    TM_MEMBER(u32)
    TM_MEMBER(u64)
    TM_MEMBER(f32)
    TM_MEMBER(f64)
    TM_MEMBER(flag)
    TM_MEMBER(v2f)
    TM_MEMBER(v3f)
    TM_MEMBER(v4f)
    TM_MEMBER(v2d)
    TM_MEMBER(v3d)
    TM_MEMBER(matrix)
    TM_MEMBER(rotation)
    TM_MEMBER(name)
    TM_MEMBER(code)
    TM_MEMBER(icao)
    TM_MEMBER(usage)
    TM_MEMBER(local_name)
    TM_MEMBER(bytes)
    TM_MEMBER(raw)
    TM_MEMBER(points)
    TM_MEMBER(words)
    TM_MEMBER(uniforms)
    TM_MEMBER(heights)
    TM_MEMBER(quad)
    TM_MEMBER(positions)
    TM_MEMBER(texts)
    TM_MEMBER(params)
    TM_MEMBER(outline)
    TM_MEMBER(elements)
    TM_MEMBER(inline_elements)
    TM_MEMBER(ends)
    TM_MEMBER(slots)
    TM_MEMBER(owned)
    TM_MEMBER_NAMED("mesh", embedded)
TM_RECORD_END()

const tmtype_desc* tmtest_based::GetTypeDesc() {
    // The descriptor is a function-local static, so it is built once and every call returns the
    // same pointer.
    static tmrecord_desc<tmtest_based> desc("tmtest_based", [](tmrecord_builder<tmtest_based>& builder) {
        builder.Member("extra", &tmtest_based::extra);
    });
    // The base is attached inside a static initializer, so AddBase runs only on the first call and
    // later calls never add the runway end twice.
    static const bool based = (desc.AddBase(*tmtest_rwy::GetTypeDesc()), true);
    (void)based;
    return &desc;
}

void TmTestFillRich(tmtest_schema& s) {
    s.i8 = -100;
    s.u8 = 200;
    s.u16 = 1234;
    s.i32 = -5;
    s.u32 = 7;
    // All bits set, the largest uint64 value, 18446744073709551615.
    s.u64 = ~uint64_t{0};
    // One third has no exact binary form, so the stored value is a rounded float.
    s.f32 = 1.0f / 3;
    s.f64 = -2.0 / 3;
    s.flag = false;
    s.v2f = {0.25f, -8};
    s.v3f = {1e-3f, 2e5f, -0.5f};
    s.v4f = {1, 2, 3, 4.5f};
    // 1e300 fits a double but is far beyond the range of float32.
    s.v2d = {1.0 / 7, 1e300};
    s.v3d = {-1, 0, 1};
    // Only one matrix element changes; the rest keep their defaults.
    s.matrix.m[3] = 12.5;
    s.rotation = {0.5, 0.5, 0.5, 0.5};
    s.name.AssignString8("Z\xfcrich Kloten");
    s.code.AssignName("LSZH");
    s.icao.Assign("LSZH");
    s.usage.Assign("civil airport");
    s.local_name.Assign(u"Flughafen");
    s.bytes.Add(0);
    s.bytes.Add(255);
    s.raw.AppendBytes("raw", 3);
    s.points.Add({1.5, -2.5});
    s.points.Add({3, 4});
    s.words.Add(tmstring8::InitFromCString("one"));
    s.words.Add(tmstring8::InitFromCString("two"));
    // Six values, 0, 0.5, 1, 1.5, 2 and 2.5, more than the 4 named in the member's type.
    for (int i = 0; i < 6; ++i) s.uniforms.Add(i * 0.5f);
    s.heights = {{1, 2}};
    s.quad = {{4, 3, 2, 1}};
    // Index 0 keeps its default; only the second position changes.
    s.positions[1] = {7, 8, 9};
    s.texts[0].AssignName("north");
    s.params.Add(0.125);
    s.outline.Add({1, 1});
    s.outline.Add({2, 2});
    // The reference is used only until the list's next AddDefault, so it is never touched after
    // another element is added.
    tmtest_element& e = *s.elements.AddDefault();
    e.x = 11;
    e.label.AssignName("first");
    e.ids.Add(1);
    e.ids.Add(2);
    s.elements.AddDefault()->label.AssignName("second");
    s.inline_elements.AddDefault()->x = 12;
    // ends[0] stays a default element, so the array mixes default and changed records.
    s.ends[1].label.AssignName("end");
    s.slots.AddDefault()->ids.Add(9);
    // Two owned elements, each changed in a different member.
    s.owned.AddDefault()->x = -1;
    s.owned.AddDefault()->label.AssignName("owned");
    s.embedded.x = 99;
    s.embedded.ids.Add(3);
}
