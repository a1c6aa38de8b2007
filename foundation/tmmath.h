#pragma once
// The maths functions that shape output: one implementation, the same bits on every processor.
//
// The C library's sin, cos, atan2, exp, log, pow and friends run other code where the processor has FMA or
// AVX2 (glibc picks it when the program starts), and that code rounds otherwise now and then: the same input
// would write other bytes on another machine, while the program's identity says nothing changed. Every
// function here comes from the codecs library (codecs/src/maths.rs: musl's algorithms, built without any
// processor-specific path). What IEEE arithmetic defines exactly stays the compiler's and <cmath>'s:
// std::sqrt, std::fmod, std::remainder, rounding, std::fma. Nothing else in the project calls <cmath>'s
// other functions: scripts/check-maths refuses such a call, and a test refuses a program that imports one
// from the C library.
//
//   const double s = TmSin(angle);  // radians
//   const float g = TmPow(level, 1 / 2.2f);
//
// float arguments take the float functions, double arguments the double ones; an integer argument does not
// compile (say which). Pure functions: any thread.

extern "C" {
double tmmath_sin(double x);
double tmmath_cos(double x);
double tmmath_tan(double x);
double tmmath_asin(double x);
double tmmath_acos(double x);
double tmmath_atan(double x);
double tmmath_atan2(double y, double x);
double tmmath_exp(double x);
double tmmath_exp2(double x);
double tmmath_expm1(double x);
double tmmath_log(double x);
double tmmath_log2(double x);
double tmmath_log10(double x);
double tmmath_log1p(double x);
double tmmath_pow(double x, double y);
double tmmath_cbrt(double x);
double tmmath_hypot(double x, double y);
double tmmath_sinh(double x);
double tmmath_cosh(double x);
double tmmath_tanh(double x);
void tmmath_sincos(double x, double* sin, double* cos);
float tmmath_sinf(float x);
float tmmath_cosf(float x);
float tmmath_tanf(float x);
float tmmath_asinf(float x);
float tmmath_acosf(float x);
float tmmath_atanf(float x);
float tmmath_atan2f(float y, float x);
float tmmath_expf(float x);
float tmmath_exp2f(float x);
float tmmath_expm1f(float x);
float tmmath_logf(float x);
float tmmath_log2f(float x);
float tmmath_log10f(float x);
float tmmath_log1pf(float x);
float tmmath_powf(float x, float y);
float tmmath_cbrtf(float x);
float tmmath_hypotf(float x, float y);
float tmmath_sinhf(float x);
float tmmath_coshf(float x);
float tmmath_tanhf(float x);
void tmmath_sincosf(float x, float* sin, float* cos);
}

// Angles in radians.
inline double TmSin(double x) {
    return tmmath_sin(x);
}
inline float TmSin(float x) {
    return tmmath_sinf(x);
}
inline double TmCos(double x) {
    return tmmath_cos(x);
}
inline float TmCos(float x) {
    return tmmath_cosf(x);
}
inline double TmTan(double x) {
    return tmmath_tan(x);
}
inline float TmTan(float x) {
    return tmmath_tanf(x);
}
inline double TmAsin(double x) {
    return tmmath_asin(x);
}
inline float TmAsin(float x) {
    return tmmath_asinf(x);
}
inline double TmAcos(double x) {
    return tmmath_acos(x);
}
inline float TmAcos(float x) {
    return tmmath_acosf(x);
}
inline double TmAtan(double x) {
    return tmmath_atan(x);
}
inline float TmAtan(float x) {
    return tmmath_atanf(x);
}
inline double TmAtan2(double y, double x) {
    return tmmath_atan2(y, x);
}
inline float TmAtan2(float y, float x) {
    return tmmath_atan2f(y, x);
}
inline double TmSinh(double x) {
    return tmmath_sinh(x);
}
inline float TmSinh(float x) {
    return tmmath_sinhf(x);
}
inline double TmCosh(double x) {
    return tmmath_cosh(x);
}
inline float TmCosh(float x) {
    return tmmath_coshf(x);
}
inline double TmTanh(double x) {
    return tmmath_tanh(x);
}
inline float TmTanh(float x) {
    return tmmath_tanhf(x);
}

inline double TmExp(double x) {
    return tmmath_exp(x);
}
inline float TmExp(float x) {
    return tmmath_expf(x);
}
inline double TmExp2(double x) {
    return tmmath_exp2(x);
}
inline float TmExp2(float x) {
    return tmmath_exp2f(x);
}
inline double TmExpm1(double x) {
    return tmmath_expm1(x);
}
inline float TmExpm1(float x) {
    return tmmath_expm1f(x);
}
inline double TmLog(double x) {
    return tmmath_log(x);
}
inline float TmLog(float x) {
    return tmmath_logf(x);
}
inline double TmLog2(double x) {
    return tmmath_log2(x);
}
inline float TmLog2(float x) {
    return tmmath_log2f(x);
}
inline double TmLog10(double x) {
    return tmmath_log10(x);
}
inline float TmLog10(float x) {
    return tmmath_log10f(x);
}
inline double TmLog1p(double x) {
    return tmmath_log1p(x);
}
inline float TmLog1p(float x) {
    return tmmath_log1pf(x);
}
inline double TmPow(double x, double y) {
    return tmmath_pow(x, y);
}
inline float TmPow(float x, float y) {
    return tmmath_powf(x, y);
}
inline double TmCbrt(double x) {
    return tmmath_cbrt(x);
}
inline float TmCbrt(float x) {
    return tmmath_cbrtf(x);
}
inline double TmHypot(double x, double y) {
    return tmmath_hypot(x, y);
}
inline float TmHypot(float x, float y) {
    return tmmath_hypotf(x, y);
}
