//! etcpak's kernels, one choice of blocks for every processor. The crate builds etcpak three times on x86-64
//! (its "scalar" build, an SSE 4.1 one, and an AVX2 one with fused multiply-add contracted in) and calls the
//! best one the processor has; the AVX2 build writes other blocks for most images (nearly every block where
//! the heuristics are off), and the SSE 4.1 build other blocks than the scalar build for some where the
//! heuristics are on (4 to 9 in a hundred of the tests' pictures), so the same texels gave other files on
//! another machine. Here the processor decides no block: the AVX2 build is never
//! called; with the heuristics every processor runs the scalar build (built for the x86-64 baseline, as
//! every codec is: codecs/CMakeLists.txt); without them, and for decoding, the SSE 4.1 build runs where the
//! processor has SSE 4.1 and POPCNT, since there it writes the scalar build's blocks and texels in less time.
//! tests/texture/tmtexture_codecs_test.cpp compares the builds on blocks of every mode. Elsewhere the
//! crate's own choice stands (one build on AArch64).
//!
//! Sides are multiples of 4 here; the callers pad.

/// Compresses `width` x `height` BGRA texels (rows packed) into blocks.
pub type CompressFn =
    unsafe extern "C" fn(src: *const u32, dst: *mut u64, blocks: u32, width: usize, heuristics: bool);
/// Decodes blocks into `width` x `height` RGBA texels.
pub type DecodeFn = unsafe extern "C" fn(src: *const u64, dst: *mut u32, width: i32, height: i32);

pub struct Kernels {
    /// Without the heuristics.
    pub compress_etc2_rgb: CompressFn,
    pub compress_etc2_rgba: CompressFn,
    /// With the heuristics.
    pub guided_etc2_rgb: CompressFn,
    pub guided_etc2_rgba: CompressFn,
    pub decode_etc2_rgb: DecodeFn,
    pub decode_etc2_rgba: DecodeFn,
    pub decode_bc7: DecodeFn,
}

// The crate's scalar and SSE 4.1 builds, by their C names.
#[cfg(target_arch = "x86_64")]
mod builds {
    use super::Kernels;

    macro_rules! build {
        ($name:ident: $rgb:ident, $rgba:ident, $drgb:ident, $drgba:ident, $dbc7:ident) => {
            extern "C" {
                fn $rgb(src: *const u32, dst: *mut u64, blocks: u32, width: usize, heuristics: bool);
                fn $rgba(src: *const u32, dst: *mut u64, blocks: u32, width: usize, heuristics: bool);
                fn $drgb(src: *const u64, dst: *mut u32, width: i32, height: i32);
                fn $drgba(src: *const u64, dst: *mut u32, width: i32, height: i32);
                fn $dbc7(src: *const u64, dst: *mut u32, width: i32, height: i32);
            }
            pub const $name: Kernels = Kernels {
                compress_etc2_rgb: $rgb,
                compress_etc2_rgba: $rgba,
                guided_etc2_rgb: etcpak_scalar_CompressEtc2Rgb,
                guided_etc2_rgba: etcpak_scalar_CompressEtc2Rgba,
                decode_etc2_rgb: $drgb,
                decode_etc2_rgba: $drgba,
                decode_bc7: $dbc7,
            };
        };
    }
    build!(SCALAR: etcpak_scalar_CompressEtc2Rgb, etcpak_scalar_CompressEtc2Rgba, etcpak_scalar_DecodeRGB,
           etcpak_scalar_DecodeRGBA, etcpak_scalar_DecodeBc7);
    build!(SSE41: etcpak_sse41_CompressEtc2Rgb, etcpak_sse41_CompressEtc2Rgba, etcpak_sse41_DecodeRGB,
           etcpak_sse41_DecodeRGBA, etcpak_sse41_DecodeBc7);

    /// Whether the processor runs the SSE 4.1 build: it is compiled with SSE 4.1 and POPCNT.
    pub fn sse41() -> bool {
        std::arch::is_x86_feature_detected!("sse4.1") && std::arch::is_x86_feature_detected!("popcnt")
    }

    pub fn chosen() -> &'static Kernels {
        if sse41() {
            &SSE41
        } else {
            &SCALAR
        }
    }
}

// The crate's one build on other targets, through its public functions.
#[cfg(not(target_arch = "x86_64"))]
mod builds {
    use super::Kernels;

    fn surface<'a>(src: *const u32, blocks: u32, width: usize) -> ctt_etcpak::Surface<'a> {
        let height = blocks as usize / (width / 4) * 4;
        let bytes = unsafe { std::slice::from_raw_parts(src as *const u8, width * height * 4) };
        ctt_etcpak::Surface::new(bytes, width as u32, height as u32)
    }

    unsafe extern "C" fn rgb(src: *const u32, dst: *mut u64, blocks: u32, width: usize, heuristics: bool) {
        let out = std::slice::from_raw_parts_mut(dst as *mut u8, blocks as usize * 8);
        ctt_etcpak::etc2_rgb::compress_blocks_into(&surface(src, blocks, width), heuristics, out);
    }
    unsafe extern "C" fn rgba(src: *const u32, dst: *mut u64, blocks: u32, width: usize, heuristics: bool) {
        let out = std::slice::from_raw_parts_mut(dst as *mut u8, blocks as usize * 16);
        ctt_etcpak::etc2_rgba::compress_blocks_into(&surface(src, blocks, width), heuristics, out);
    }
    macro_rules! decoder {
        ($name:ident, $f:path, $block:expr) => {
            unsafe extern "C" fn $name(src: *const u64, dst: *mut u32, width: i32, height: i32) {
                let (w, h) = (width as usize, height as usize);
                let blocks = std::slice::from_raw_parts(src as *const u8, w / 4 * (h / 4) * $block);
                let out = std::slice::from_raw_parts_mut(dst as *mut u8, w * h * 4);
                $f(blocks, width as u32, height as u32, out);
            }
        };
    }
    decoder!(drgb, ctt_etcpak::decode::decode_rgb_into, 8);
    decoder!(drgba, ctt_etcpak::decode::decode_rgba_into, 16);
    decoder!(dbc7, ctt_etcpak::decode::decode_bc7_into, 16);

    pub const ONE: Kernels = Kernels {
        compress_etc2_rgb: rgb,
        compress_etc2_rgba: rgba,
        guided_etc2_rgb: rgb,
        guided_etc2_rgba: rgba,
        decode_etc2_rgb: drgb,
        decode_etc2_rgba: drgba,
        decode_bc7: dbc7,
    };

    pub fn chosen() -> &'static Kernels {
        &ONE
    }
}

/// The build this processor runs.
pub fn kernels() -> &'static Kernels {
    builds::chosen()
}

/// Whether that is the SSE 4.1 build (x86-64 only).
pub fn runs_sse41() -> bool {
    #[cfg(target_arch = "x86_64")]
    return builds::sse41();
    #[cfg(not(target_arch = "x86_64"))]
    return false;
}
