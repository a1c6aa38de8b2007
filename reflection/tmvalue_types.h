#pragma once
// The small fixed-layout value types that records store besides the double-precision vectors and the
// matrix of foundation/tmvector.h: float vectors and the quaternion. Components lie in x, y, z, w order
// (the quaternion: scalar part first), so the bytes of a value are its binary file form and lists move
// values with memcpy.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/tmsyslog.h"
#include "foundation/tmvector.h"

struct vector2_float32 {
    float x = 0;
    float y = 0;
    friend constexpr bool operator==(const vector2_float32&, const vector2_float32&) = default;
};
struct vector3_float32 {
    float x = 0;
    float y = 0;
    float z = 0;
    friend constexpr bool operator==(const vector3_float32&, const vector3_float32&) = default;
};
struct vector4_float32 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
    friend constexpr bool operator==(const vector4_float32&, const vector4_float32&) = default;
};
// Rotation as a unit quaternion, scalar part first; the identity rotation by default.
struct quaternion_float64 {
    double w = 1;
    double x = 0;
    double y = 0;
    double z = 0;
    friend constexpr bool operator==(const quaternion_float64&, const quaternion_float64&) = default;
};

static_assert(sizeof(vector2_float32) == 8 && sizeof(vector3_float32) == 12 && sizeof(vector4_float32) == 16);
static_assert(sizeof(vector2_float64) == 16 && sizeof(vector3_float64) == 24);
static_assert(sizeof(quaternion_float64) == 32 && sizeof(matrix4_float64) == 128);
static_assert(std::is_trivially_copyable_v<vector2_float64> && std::is_trivially_copyable_v<matrix4_float64>);

// Every component finite (neither infinite nor NaN), as IsFinite of the double vectors (tmvector.h).
inline bool IsFinite(const vector2_float32& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
inline bool IsFinite(const vector3_float32& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFinite(const vector4_float32& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Log arguments: the log writes a vector as "(x y ...)", each component by the conversion ("%f").
template <>
inline constexpr tmsyslog_arg_kind kTmLogPointerKind<vector2_float32> = kTmLogVector2F32;
template <>
inline constexpr tmsyslog_arg_kind kTmLogPointerKind<vector3_float32> = kTmLogVector3F32;
template <>
inline constexpr tmsyslog_arg_kind kTmLogPointerKind<vector4_float32> = kTmLogVector4F32;
