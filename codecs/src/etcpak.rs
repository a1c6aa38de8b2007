//! etcpak's kernels in one build for every processor. The crate builds etcpak three times on x86-64 (its
//! "scalar" build, an SSE 4.1 one, and an AVX2 one with fused multiply-add contracted in) and calls the best
//! one the processor has; the AVX2 build writes other blocks for most images (nearly every block where the
//! heuristics are off), so the same texels gave other files on another machine. Here the processor decides
//! nothing: every x86-64 processor runs the crate's "scalar" build. It is compiled with the codecs' own flags
//! (SSE 4.1 kernels included, codecs/CMakeLists.txt), so it takes etcpak's SSE 4.1 code and runs as fast as
//! the SSE 4.1 build, without that build's demand for POPCNT. Elsewhere the crate's own choice stands (one
//! build on AArch64).
//!
//! Sides are multiples of 4 here; the callers pad.

/// Compresses `width` x `height` BGRA texels (rows packed) into blocks.
pub type CompressFn =
    unsafe extern "C" fn(src: *const u32, dst: *mut u64, blocks: u32, width: usize, heuristics: bool);
/// Decodes blocks into `width` x `height` RGBA texels.
pub type DecodeFn = unsafe extern "C" fn(src: *const u64, dst: *mut u32, width: i32, height: i32);

pub struct Kernels {
    pub compress_etc2_rgb: CompressFn,
    pub compress_etc2_rgba: CompressFn,
    pub decode_etc2_rgb: DecodeFn,
    pub decode_etc2_rgba: DecodeFn,
    pub decode_bc7: DecodeFn,
}

// The crate's "scalar" build, by its C names.
#[cfg(target_arch = "x86_64")]
mod builds {
    use super::Kernels;

    extern "C" {
        fn etcpak_scalar_CompressEtc2Rgb(
            src: *const u32,
            dst: *mut u64,
            blocks: u32,
            width: usize,
            heuristics: bool,
        );
        fn etcpak_scalar_CompressEtc2Rgba(
            src: *const u32,
            dst: *mut u64,
            blocks: u32,
            width: usize,
            heuristics: bool,
        );
        fn etcpak_scalar_DecodeRGB(src: *const u64, dst: *mut u32, width: i32, height: i32);
        fn etcpak_scalar_DecodeRGBA(src: *const u64, dst: *mut u32, width: i32, height: i32);
        fn etcpak_scalar_DecodeBc7(src: *const u64, dst: *mut u32, width: i32, height: i32);
    }

    pub const ONE: Kernels = Kernels {
        compress_etc2_rgb: etcpak_scalar_CompressEtc2Rgb,
        compress_etc2_rgba: etcpak_scalar_CompressEtc2Rgba,
        decode_etc2_rgb: etcpak_scalar_DecodeRGB,
        decode_etc2_rgba: etcpak_scalar_DecodeRGBA,
        decode_bc7: etcpak_scalar_DecodeBc7,
    };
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
        decode_etc2_rgb: drgb,
        decode_etc2_rgba: drgba,
        decode_bc7: dbc7,
    };
}

/// The one build of this target.
pub fn kernels() -> &'static Kernels {
    &builds::ONE
}
