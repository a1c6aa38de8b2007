// The maths of foundation/tmmath.h: each function (double and float) against the correctly rounded value
// MPFR computes at 256 bits, over sweeps of its domain; float arguments keep float precision; the C library's
// names in a program of the engine reach the same code (what CImg and the codecs call); sine and cosine at
// once give the bits of the two apart.
#include "foundation/tmmath.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using mpfr_unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using mpfr_binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// Distance in units of the last place between two finite values of one type.
template <typename T>
uint64_t Ulps(T a, T b) {
    using bits = std::conditional_t<sizeof(T) == 8, int64_t, int32_t>;
    const auto ordered = [](T v) {
        const bits i = std::bit_cast<bits>(v);
        return i < 0 ? std::numeric_limits<bits>::min() - i : i;
    };
    const int64_t d = int64_t{ordered(a)} - int64_t{ordered(b)};
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

// The correctly rounded value of f at x (and y) in T.
template <typename T>
T Reference(mpfr_unary f, T x) {
    mpfr_t in, out;
    mpfr_inits2(256, in, out, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(in, x, MPFR_RNDN);
    f(out, in, MPFR_RNDN);
    const T r = sizeof(T) == 8 ? static_cast<T>(mpfr_get_d(out, MPFR_RNDN))
                               : static_cast<T>(mpfr_get_flt(out, MPFR_RNDN));
    mpfr_clears(in, out, static_cast<mpfr_ptr>(nullptr));
    return r;
}

template <typename T>
T Reference(mpfr_binary f, T x, T y) {
    mpfr_t a, b, out;
    mpfr_inits2(256, a, b, out, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    f(out, a, b, MPFR_RNDN);
    const T r = sizeof(T) == 8 ? static_cast<T>(mpfr_get_d(out, MPFR_RNDN))
                               : static_cast<T>(mpfr_get_flt(out, MPFR_RNDN));
    mpfr_clears(a, b, out, static_cast<mpfr_ptr>(nullptr));
    return r;
}

// Arguments spread over [low, high], with their ends.
std::vector<double> Sweep(double low, double high, int count) {
    std::vector<double> xs;
    for (int i = 0; i <= count; ++i) xs.push_back(low + (high - low) * i / count);
    return xs;
}

struct unary_case {
    const char* name;
    double (*d)(double);
    float (*f)(float);
    mpfr_unary reference;
    double low, high;
    uint64_t ulps = 1;  // musl's error bound
};

const unary_case kUnary[] = {
    {"sin", TmSin, TmSin, mpfr_sin, -100, 100},         {"cos", TmCos, TmCos, mpfr_cos, -100, 100},
    {"tan", TmTan, TmTan, mpfr_tan, -1.5, 1.5},         {"asin", TmAsin, TmAsin, mpfr_asin, -1, 1},
    {"acos", TmAcos, TmAcos, mpfr_acos, -1, 1},         {"atan", TmAtan, TmAtan, mpfr_atan, -50, 50},
    {"sinh", TmSinh, TmSinh, mpfr_sinh, -20, 20},       {"cosh", TmCosh, TmCosh, mpfr_cosh, -20, 20},
    {"tanh", TmTanh, TmTanh, mpfr_tanh, -10, 10, 2},    {"exp", TmExp, TmExp, mpfr_exp, -80, 80},
    {"exp2", TmExp2, TmExp2, mpfr_exp2, -120, 120},     {"expm1", TmExpm1, TmExpm1, mpfr_expm1, -5, 5},
    {"log", TmLog, TmLog, mpfr_log, 1e-6, 1e6},         {"log2", TmLog2, TmLog2, mpfr_log2, 1e-6, 1e6},
    {"log10", TmLog10, TmLog10, mpfr_log10, 1e-6, 1e6}, {"log1p", TmLog1p, TmLog1p, mpfr_log1p, -0.9, 100},
    {"cbrt", TmCbrt, TmCbrt, mpfr_cbrt, -1e6, 1e6},
};

struct binary_case {
    const char* name;
    double (*d)(double, double);
    float (*f)(float, float);
    mpfr_binary reference;
    double low, high;  // both arguments
};

const binary_case kBinary[] = {
    {"atan2", TmAtan2, TmAtan2, mpfr_atan2, -10, 10},
    {"pow", TmPow, TmPow, mpfr_pow, 0.01, 9},
    {"hypot", TmHypot, TmHypot, mpfr_hypot, -1e3, 1e3},
};

// musl's functions are within one unit of the last place of the true value (tanh within two).
TEST(TmMath, EveryFunctionIsWithinAnUlpOfTheCorrectlyRoundedValue) {
    for (const unary_case& c : kUnary) {
        SCOPED_TRACE(c.name);
        uint64_t worst_d = 0, worst_f = 0;
        for (const double x : Sweep(c.low, c.high, 4000)) {
            worst_d = std::max(worst_d, Ulps(c.d(x), Reference<double>(c.reference, x)));
            const float xf = static_cast<float>(x);
            worst_f = std::max(worst_f, Ulps(c.f(xf), Reference<float>(c.reference, xf)));
        }
        EXPECT_LE(worst_d, c.ulps);
        EXPECT_LE(worst_f, c.ulps);
    }
    for (const binary_case& c : kBinary) {
        SCOPED_TRACE(c.name);
        uint64_t worst_d = 0, worst_f = 0;
        for (const double x : Sweep(c.low, c.high, 90)) {
            for (const double y : Sweep(c.low * 0.7, c.high * 1.3, 90)) {
                worst_d = std::max(worst_d, Ulps(c.d(x, y), Reference<double>(c.reference, x, y)));
                const float xf = static_cast<float>(x), yf = static_cast<float>(y);
                worst_f = std::max(worst_f, Ulps(c.f(xf, yf), Reference<float>(c.reference, xf, yf)));
            }
        }
        EXPECT_LE(worst_d, 1u);
        EXPECT_LE(worst_f, 1u);
    }
}

// A float argument takes the float function, as <cmath> does, so that replacing std::sin kept each call's
// precision.
TEST(TmMath, FloatArgumentsKeepFloatPrecision) {
    static_assert(std::is_same_v<decltype(TmSin(1.0f)), float>);
    static_assert(std::is_same_v<decltype(TmSin(1.0)), double>);
    static_assert(std::is_same_v<decltype(TmPow(2.0f, 0.5f)), float>);
    EXPECT_EQ(TmSin(0.5f), tmmath_sinf(0.5f));
    EXPECT_EQ(TmExp(0.3f), tmmath_expf(0.3f));
    EXPECT_NE(static_cast<double>(TmSin(0.5f)), TmSin(0.5));
}

// The engine's programs define the C library's names themselves: what code we do not write calls by those
// names (CImg's Lanczos weights, basis_universal's filters, libtiff's colours) computes the same bits as
// foundation/tmmath.h, whatever the processor.
TEST(TmMath, CLibraryNamesReachTheSameCode) {
    for (const double x : Sweep(-30, 30, 3001)) {
        const float xf = static_cast<float>(x);
        const double c_sin = ::sin(x);                      // check-maths: allow
        const double c_exp = ::exp(x);                      // check-maths: allow
        const float c_sinf = ::sinf(xf);                    // check-maths: allow
        const float c_powf = ::powf(std::fabs(xf), 0.45f);  // check-maths: allow
        ASSERT_EQ(std::bit_cast<uint64_t>(c_sin), std::bit_cast<uint64_t>(TmSin(x))) << x;
        ASSERT_EQ(std::bit_cast<uint64_t>(c_exp), std::bit_cast<uint64_t>(TmExp(x))) << x;
        ASSERT_EQ(std::bit_cast<uint32_t>(c_sinf), std::bit_cast<uint32_t>(TmSin(xf))) << x;
        ASSERT_EQ(std::bit_cast<uint32_t>(c_powf), std::bit_cast<uint32_t>(TmPow(std::fabs(xf), 0.45f))) << x;
    }
}

// Compilers turn a sine and a cosine of one angle into sincos: it gives the bits of the two apart.
TEST(TmMath, SineAndCosineAtOnceGiveTheBitsOfTheTwoApart) {
    for (const double x : Sweep(-1e4, 1e4, 20001)) {
        double s = 0, c = 0;
        tmmath_sincos(x, &s, &c);
        ASSERT_EQ(std::bit_cast<uint64_t>(s), std::bit_cast<uint64_t>(TmSin(x))) << x;
        ASSERT_EQ(std::bit_cast<uint64_t>(c), std::bit_cast<uint64_t>(TmCos(x))) << x;
        float sf = 0, cf = 0;
        tmmath_sincosf(static_cast<float>(x), &sf, &cf);
        ASSERT_EQ(sf, TmSin(static_cast<float>(x))) << x;
        ASSERT_EQ(cf, TmCos(static_cast<float>(x))) << x;
    }
}

}  // namespace
