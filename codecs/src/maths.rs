//! The maths functions whose results shape the program's output, from one implementation: the libm crate
//! (musl's algorithms in plain Rust, built without its architecture-specific paths). It picks no code by
//! processor, and Rust never fuses a multiply and an add behind the code's back, so every x86-64 (and
//! every other target with IEEE doubles) gets the same bits for the same arguments. The C library's maths
//! chooses other code where the processor has FMA or AVX2, and its results differ in the last bit now and
//! then; a last bit is enough to move a vertex, a texel or a digest.
//!
//! The engine calls these through foundation/tmmath.h. Code we do not write calls the C library's names: the
//! codecs' C++ (basis_universal's filters and metrics), the header libraries compiled into the engine
//! (CImg's Lanczos weights) and the shared libraries the program loads (libtiff, libpng). So each function
//! is also defined here under its C name (the `$c` names of the macros below): a program that links this
//! library binds its own calls to those definitions rather than to the C library's, and exports them
//! (--export-dynamic-symbol, codecs/CMakeLists.txt), so that the dynamic linker binds the shared libraries'
//! calls to them too. scripts/check-maths-imports checks every program for it.
//!
//! Every function is pure and may be called from any thread.

// Each function under two names: ours, and the C library's ($c).
macro_rules! unary {
    ($($name:ident, $c:ident => $f:path, $t:ty;)*) => {$(
        #[no_mangle]
        pub extern "C" fn $name(x: $t) -> $t {
            $f(x)
        }
        #[no_mangle]
        pub extern "C" fn $c(x: $t) -> $t {
            $f(x)
        }
    )*};
}

macro_rules! binary {
    ($($name:ident, $c:ident => $f:path, $t:ty;)*) => {$(
        #[no_mangle]
        pub extern "C" fn $name(x: $t, y: $t) -> $t {
            $f(x, y)
        }
        #[no_mangle]
        pub extern "C" fn $c(x: $t, y: $t) -> $t {
            $f(x, y)
        }
    )*};
}

unary! {
    tmmath_sin, sin => libm::sin, f64;
    tmmath_cos, cos => libm::cos, f64;
    tmmath_tan, tan => libm::tan, f64;
    tmmath_asin, asin => libm::asin, f64;
    tmmath_acos, acos => libm::acos, f64;
    tmmath_atan, atan => libm::atan, f64;
    tmmath_exp, exp => libm::exp, f64;
    tmmath_exp2, exp2 => libm::exp2, f64;
    tmmath_expm1, expm1 => libm::expm1, f64;
    tmmath_log, log => libm::log, f64;
    tmmath_log2, log2 => libm::log2, f64;
    tmmath_log10, log10 => libm::log10, f64;
    tmmath_log1p, log1p => libm::log1p, f64;
    tmmath_cbrt, cbrt => libm::cbrt, f64;
    tmmath_sinh, sinh => libm::sinh, f64;
    tmmath_cosh, cosh => libm::cosh, f64;
    tmmath_tanh, tanh => libm::tanh, f64;
    tmmath_sinf, sinf => libm::sinf, f32;
    tmmath_cosf, cosf => libm::cosf, f32;
    tmmath_tanf, tanf => libm::tanf, f32;
    tmmath_asinf, asinf => libm::asinf, f32;
    tmmath_acosf, acosf => libm::acosf, f32;
    tmmath_atanf, atanf => libm::atanf, f32;
    tmmath_expf, expf => libm::expf, f32;
    tmmath_exp2f, exp2f => libm::exp2f, f32;
    tmmath_expm1f, expm1f => libm::expm1f, f32;
    tmmath_logf, logf => libm::logf, f32;
    tmmath_log2f, log2f => libm::log2f, f32;
    tmmath_log10f, log10f => libm::log10f, f32;
    tmmath_log1pf, log1pf => libm::log1pf, f32;
    tmmath_cbrtf, cbrtf => libm::cbrtf, f32;
    tmmath_sinhf, sinhf => libm::sinhf, f32;
    tmmath_coshf, coshf => libm::coshf, f32;
    tmmath_tanhf, tanhf => libm::tanhf, f32;
}

binary! {
    tmmath_atan2, atan2 => libm::atan2, f64;
    tmmath_pow, pow => libm::pow, f64;
    tmmath_hypot, hypot => libm::hypot, f64;
    tmmath_atan2f, atan2f => libm::atan2f, f32;
    tmmath_powf, powf => libm::powf, f32;
    tmmath_hypotf, hypotf => libm::hypotf, f32;
}

/// The sine and cosine of x at once, as the C library's sincos (compilers turn a sine and a cosine of one
/// argument into that call): the same bits as the two apart. Null pointers are skipped.
#[no_mangle]
pub unsafe extern "C" fn tmmath_sincos(x: f64, sin: *mut f64, cos: *mut f64) {
    let (s, c) = libm::sincos(x);
    if !sin.is_null() {
        *sin = s;
    }
    if !cos.is_null() {
        *cos = c;
    }
}

#[no_mangle]
pub unsafe extern "C" fn tmmath_sincosf(x: f32, sin: *mut f32, cos: *mut f32) {
    let (s, c) = libm::sincosf(x);
    if !sin.is_null() {
        *sin = s;
    }
    if !cos.is_null() {
        *cos = c;
    }
}

#[no_mangle]
pub unsafe extern "C" fn sincos(x: f64, sin: *mut f64, cos: *mut f64) {
    tmmath_sincos(x, sin, cos)
}

#[no_mangle]
pub unsafe extern "C" fn sincosf(x: f32, sin: *mut f32, cos: *mut f32) {
    tmmath_sincosf(x, sin, cos)
}
