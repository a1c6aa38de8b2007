#pragma once
// Small records covering every member kind, shared by the reflection tests and the property-file fuzz
// targets (the library tmtest_common).

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmarray.h"
#include "reflection/tmlist_fixed.h"
#include "reflection/tmpointer_list.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmstringt.h"
#include "reflection/tmtype_desc.h"

// An element record that owns heap memory and counts its live instances.
struct tmtest_element {
    static inline int live = 0;

    float64 x = 1.5;
    tmstring8 label;
    tmlist<uint32> ids;

    tmtest_element() { ++live; }
    tmtest_element(const tmtest_element& other) : x(other.x), label(other.label), ids(other.ids) { ++live; }
    tmtest_element(tmtest_element&& other) noexcept
        : x(other.x), label(std::move(other.label)), ids(std::move(other.ids)) {
        ++live;
    }
    tmtest_element& operator=(const tmtest_element&) = default;
    tmtest_element& operator=(tmtest_element&&) = default;
    ~tmtest_element() { --live; }

    static const tmtype_desc* GetTypeDesc();
};

// A texture-pair-like record whose values live behind a getter and a setter; the channel setter
// refuses names it does not know and keeps the old value.
struct tmtest_accessed {
    tmstring8 channel_value = tmstring8::InitFromCString("diffuse");
    tmstring16 name_value;
    bool repeat_value = false;
    float32 scale_value = 1;

    tmstring8 GetChannel() const { return channel_value; }
    void SetChannel(const tmstring8& channel) {
        if (channel.EqualsName("diffuse") || channel.EqualsName("normal")) channel_value = channel;
    }
    tmstring16 GetName() const { return name_value; }
    void SetName(const tmstring16& name) { name_value = name; }
    bool GetRepeat() const { return repeat_value; }
    void SetRepeat(const bool& repeat) { repeat_value = repeat; }
    float32 GetScale() const { return scale_value; }
    void SetScale(const float32& scale) { scale_value = scale; }

    static const tmtype_desc* GetTypeDesc();
};

// A runway end and a runway pair, registered under the airport placement names; the pair declares its
// two flags in the other order than it registers them.
struct tmtest_rwy {
    vector2_float64 threshold;
    float64 xtension = 0;
    tmstring8 identifier;
    float64 direction = 0;

    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_rwy_pair {
    tmarray<tmtest_rwy, 2> runway_pair;
    float64 width = 0;
    tmstring8 material;
    float64 brightness = 0.5;
    bool marking_centreline = false;
    bool marking_sidelines = false;

    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_airport {
    tmlist<tmtest_rwy_pair> runway_pairs;

    static const tmtype_desc* GetTypeDesc();
};

// One member of every kind class.
struct tmtest_schema {
    // values
    int8 i8 = -3;
    uint8 u8 = 7;
    uint16 u16 = 65000;
    int32 i32 = -70000;
    uint32 u32 = 4000000000u;
    uint64 u64 = 0x123456789abcdef0ull;
    float32 f32 = 0.1f;
    float64 f64 = 2.5;
    bool flag = true;
    vector2_float32 v2f{1, 2};
    vector3_float32 v3f{1, 2, 3};
    vector4_float32 v4f{1, 2, 3, 4};
    vector2_float64 v2d{0.5, -1};
    vector3_float64 v3d{1, 2, 3};
    matrix4_float64 matrix;
    quaternion_float64 rotation;
    tmstring16 name;  // "string8"
    tmstring8 code;   // "string8u"
    stringt8c<7> icao;
    stringt8c<17> usage;
    stringt16c local_name;
    // lists of values
    tmlist<uint8> bytes;
    tmbytes raw;
    tmlist<vector2_float64> points;
    tmlist<tmstring8> words;
    tmlist<float32, 4> uniforms;
    // arrays and fixed lists of values
    tmarray<float32, 2> heights;
    tmarray<uint32, 4> quad;
    tmarray<vector3_float64, 2> positions;
    tmarray<tmstring8, 2> texts;
    tmlist_fixed<float64, 6> params;
    tmlist_fixed<vector2_float32, 16> outline;
    // records
    tmlist<tmtest_element> elements;
    tmlist<tmtest_element, 1> inline_elements;
    tmarray<tmtest_element, 2> ends;
    tmlist_fixed<tmtest_element, 4> slots;
    tmpointer_list<tmtest_element> owned;
    tmtest_element embedded;

    static const tmtype_desc* GetTypeDesc();
};

// Sets every member of s away from its default, the lists and the records with one or two elements (the
// property-file tests and the fuzz targets' seeds).
void TmTestFillRich(tmtest_schema& s);

// A record whose descriptor names a base type: the base's members are those of the runway end at the start
// of the record, and the record adds one of its own.
struct tmtest_based {
    tmtest_rwy end;
    float64 extra = 0;

    static const tmtype_desc* GetTypeDesc();
};
