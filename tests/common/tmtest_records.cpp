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
    static tmrecord_desc<tmtest_based> desc("tmtest_based", [](tmrecord_builder<tmtest_based>& builder) {
        builder.Member("extra", &tmtest_based::extra);
    });
    static const bool based = (desc.AddBase(*tmtest_rwy::GetTypeDesc()), true);
    (void)based;
    return &desc;
}
