#pragma once
// The small fixed-layout value types that records store: float vectors, the quaternion and, until the
// shared double-precision types are available from foundation/tmvector.h, stand-ins for those with the
// same layout. Components lie in x, y, z, w order (the quaternion: scalar part first), so the bytes of a
// value are its binary file form and lists move values with memcpy.

#include <type_traits>

#if __has_include("foundation/tmvector.h")
#include "foundation/tmvector.h"
#else
// Stand-ins for foundation/tmvector.h (same layout and defaults); they go when that header exists.
struct vector2_float64 {
    double x = 0;
    double y = 0;
};
struct vector3_float64 {
    double x = 0;
    double y = 0;
    double z = 0;
};
// 16 doubles, element (row r, column c) at m[4 * c + r]; the identity by default.
struct matrix4_float64 {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
constexpr bool operator==(const vector2_float64& a, const vector2_float64& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator==(const vector3_float64& a, const vector3_float64& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
#endif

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
