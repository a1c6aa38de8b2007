#pragma once
// Double-precision value types shared by geometry, geodesy and the scene code.
//
// They are plain standard-layout structs of doubles (x, y(, z) in that order; a matrix is 16 doubles,
// element (row r, column c) at m[4 * c + r]) so that their bytes are their file form and lists may move
// them with memcpy. The helpers are constexpr or inline and never allocate.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/tmsyslog.h"

struct vector2_float64 {
    double x = 0;
    double y = 0;
};

struct vector3_float64 {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct matrix4_float64 {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr matrix4_float64 Identity() { return {}; }
    // Element of row r, column c.
    constexpr double& At(int r, int c) { return m[4 * c + r]; }
    constexpr double At(int r, int c) const { return m[4 * c + r]; }
};

// The origin of the frame the matrix places: its translation (m12, m13, m14) in the parent frame.
constexpr vector3_float64 Origin(const matrix4_float64& m) {
    return {m.m[12], m.m[13], m.m[14]};
}

static_assert(std::is_standard_layout_v<vector2_float64> && std::is_trivially_copyable_v<vector2_float64>);
static_assert(std::is_standard_layout_v<vector3_float64> && std::is_trivially_copyable_v<vector3_float64>);
static_assert(std::is_standard_layout_v<matrix4_float64> && std::is_trivially_copyable_v<matrix4_float64>);
static_assert(sizeof(vector2_float64) == 16 && sizeof(vector3_float64) == 24 &&
              sizeof(matrix4_float64) == 128);

constexpr vector2_float64 operator+(const vector2_float64& a, const vector2_float64& b) {
    return {a.x + b.x, a.y + b.y};
}
constexpr vector2_float64 operator-(const vector2_float64& a, const vector2_float64& b) {
    return {a.x - b.x, a.y - b.y};
}
constexpr vector2_float64 operator*(const vector2_float64& a, double s) {
    return {a.x * s, a.y * s};
}
constexpr vector2_float64 operator*(double s, const vector2_float64& a) {
    return {a.x * s, a.y * s};
}
constexpr bool operator==(const vector2_float64& a, const vector2_float64& b) {
    return a.x == b.x && a.y == b.y;
}
constexpr double Dot(const vector2_float64& a, const vector2_float64& b) {
    return a.x * b.x + a.y * b.y;
}
constexpr double LengthSquared(const vector2_float64& a) {
    return Dot(a, a);
}
inline double Length(const vector2_float64& a) {
    return std::sqrt(LengthSquared(a));
}
// Midpoint of a and b.
constexpr vector2_float64 Midpoint(const vector2_float64& a, const vector2_float64& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}

constexpr vector3_float64 operator+(const vector3_float64& a, const vector3_float64& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr vector3_float64 operator-(const vector3_float64& a, const vector3_float64& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr vector3_float64 operator-(const vector3_float64& a) {
    return {-a.x, -a.y, -a.z};
}
constexpr vector3_float64 operator*(const vector3_float64& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr vector3_float64 operator*(double s, const vector3_float64& a) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr bool operator==(const vector3_float64& a, const vector3_float64& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
constexpr double Dot(const vector3_float64& a, const vector3_float64& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr vector3_float64 Cross(const vector3_float64& a, const vector3_float64& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr double LengthSquared(const vector3_float64& a) {
    return Dot(a, a);
}
inline double Length(const vector3_float64& a) {
    return std::sqrt(LengthSquared(a));
}

// Finite, and finite still when stored as a 32-bit float (NaN fails the comparison).
inline bool FitsFloat32(double v) {
    return std::fabs(v) <= FLT_MAX;
}

// Every component finite (neither infinite nor NaN).
inline bool IsFinite(const vector2_float64& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
inline bool IsFinite(const vector3_float64& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every component fits a 32-bit float, as the vertex lists store them.
inline bool FitsFloat32(const vector2_float64& v) {
    return FitsFloat32(v.x) && FitsFloat32(v.y);
}
inline bool FitsFloat32(const vector3_float64& v) {
    return FitsFloat32(v.x) && FitsFloat32(v.y) && FitsFloat32(v.z);
}

// Log arguments: the log writes a vector as "(x y)" or "(x y z)", each component by the conversion ("%f").
template <>
inline constexpr tmsyslog_arg_kind kTmLogPointerKind<vector2_float64> = kTmLogVector2F64;
template <>
inline constexpr tmsyslog_arg_kind kTmLogPointerKind<vector3_float64> = kTmLogVector3F64;
