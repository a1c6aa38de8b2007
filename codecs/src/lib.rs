//! The codecs that the engine links as one static library: lzham (whose C interface the engine calls
//! directly), and the texture block codecs behind a small C interface of our own, declared in
//! texture/tmtexture_codecs.h: the basis file encoder and transcoder (basis_universal) and the ETC2
//! encoder with the ETC2 and BC7 decoders (etcpak); and the maths functions that shape output, declared in
//! foundation/tmmath.h (maths.rs).
//!
//! Every entry point checks its pointers and sizes before it touches a codec and reports a status; the
//! crates underneath assert on bad sizes, and a panic here aborts the whole program (the profile's
//! panic strategy), so nothing in this file may panic on any input.

// The C names are those of the header; the contracts of the unsafe entry points are written there.
#![allow(non_camel_case_types, clippy::missing_safety_doc)]

// Naming the crates makes rustc link them, and with them bundle the codecs' static libraries (etcpak's
// builds are called by their C names, etcpak.rs).
extern crate ctt_etcpak;
extern crate lzham_sys;

mod etcpak;
mod maths;

use basis_universal_sys as basis;
use std::ffi::c_void;
use std::sync::Once;

// Status codes; the header lists the same numbers.
const OK: u32 = 0;
const INVALID_ARGUMENT: u32 = 1;
const OUTPUT_TOO_SMALL: u32 = 2;
const INVALID_HEADER: u32 = 3;
const INVALID_FILE_INFO: u32 = 4;
const INVALID_IMAGE_INFO: u32 = 5;
const START_FAILED: u32 = 6;
const INVALID_LEVEL: u32 = 7;
const TRANSCODE_FAILED: u32 = 8;
const ENCODER_INIT_FAILED: u32 = 9;
const ENCODER_PROCESS_FAILED: u32 = 10;
const OUT_OF_MEMORY: u32 = 11;

// Transcoder targets, numbered as the transcoder numbers its formats.
const TARGET_ETC2_RGBA: u32 = 1;
const TARGET_BC1_RGB: u32 = 2;
const TARGET_BC3_RGBA: u32 = 3;
const TARGET_BC7_RGBA: u32 = 6;
const TARGET_RGBA32: u32 = 13;

/// Largest basis file the transcoder accepts (1 GiB).
const MAX_BASIS_FILE_BYTES: usize = 1 << 30;
/// Largest side the basis encoder accepts (the encoder's own limit).
const MAX_BASIS_ENCODE_SIDE: u32 = 16384;
/// Largest side of an ETC2 or BC7 level.
const MAX_BLOCK_SIDE: u32 = 65536;

static TRANSCODER_INIT: Once = Once::new();
static ENCODER_INIT: Once = Once::new();

fn init_transcoder() {
    TRANSCODER_INIT.call_once(|| unsafe { basis::basisu_transcoder_init() });
}

fn init_encoder() {
    init_transcoder();
    ENCODER_INIT.call_once(|| unsafe { basis::basisu_encoder_init() });
}

/// The caller's bytes as a slice; None for a null pointer with a non-zero size. The pointer and size come
/// from the caller and describe its memory; sizes are checked against the task before anything is read.
unsafe fn input<'a>(data: *const u8, size: usize) -> Option<&'a [u8]> {
    if size == 0 {
        Some(&[])
    } else if data.is_null() {
        None
    } else {
        Some(std::slice::from_raw_parts(data, size))
    }
}

/// The caller's output buffer as a slice, as `input`.
unsafe fn output<'a>(data: *mut u8, size: usize) -> Option<&'a mut [u8]> {
    if size == 0 {
        Some(&mut [])
    } else if data.is_null() {
        None
    } else {
        Some(std::slice::from_raw_parts_mut(data, size))
    }
}

/// A zero-filled vector, or None when the memory is not there.
fn zeroed<T: Copy + Default>(count: usize) -> Option<Vec<T>> {
    let mut v = Vec::new();
    v.try_reserve_exact(count).ok()?;
    v.resize(count, T::default());
    Some(v)
}

/// width * height * 4 for sides in 1..=max, else None.
fn texel_bytes(width: u32, height: u32, max: u32) -> Option<usize> {
    if width == 0 || height == 0 || width > max || height > max {
        return None;
    }
    (width as usize).checked_mul(height as usize)?.checked_mul(4)
}

/// The bytes of a vector of words (the codecs read and write whole aligned words).
fn as_bytes<T: Copy>(v: &[T]) -> &[u8] {
    unsafe { std::slice::from_raw_parts(v.as_ptr() as *const u8, std::mem::size_of_val(v)) }
}

fn as_bytes_mut<T: Copy>(v: &mut [T]) -> &mut [u8] {
    unsafe { std::slice::from_raw_parts_mut(v.as_mut_ptr() as *mut u8, std::mem::size_of_val(v)) }
}

/// Bytes copied into aligned 64-bit words, the last one zero-padded.
fn words64(bytes: &[u8]) -> Option<Vec<u64>> {
    let mut words = zeroed::<u64>(bytes.len().div_ceil(8))?;
    as_bytes_mut(&mut words)[..bytes.len()].copy_from_slice(bytes);
    Some(words)
}

fn block_count(width: u32, height: u32) -> usize {
    width.div_ceil(4) as usize * height.div_ceil(4) as usize
}

// ---------------------------------------------------------------------------------------------------------
// Owned byte blocks handed to the caller.

#[repr(C)]
pub struct tmcodecs_bytes {
    pub data: *mut u8,
    pub size: usize,
}

fn give_bytes(bytes: Vec<u8>, out: &mut tmcodecs_bytes) {
    let boxed = bytes.into_boxed_slice();
    out.size = boxed.len();
    out.data = Box::into_raw(boxed) as *mut u8;
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_bytes_free(bytes: *mut tmcodecs_bytes) {
    if bytes.is_null() {
        return;
    }
    let b = &mut *bytes;
    if !b.data.is_null() {
        drop(Box::from_raw(std::ptr::slice_from_raw_parts_mut(b.data, b.size)));
    }
    b.data = std::ptr::null_mut();
    b.size = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Basis encoder.

struct CompressorParams(*mut basis::CompressorParams);
impl Drop for CompressorParams {
    fn drop(&mut self) {
        unsafe { basis::compressor_params_delete(self.0) }
    }
}

struct Compressor(*mut basis::Compressor);
impl Drop for Compressor {
    fn drop(&mut self) {
        unsafe { basis::compressor_delete(self.0) }
    }
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_basis_encode(
    rgba: *const u8,
    rgba_size: usize,
    width: u32,
    height: u32,
    with_mips: i32,
    uastc: i32,
    out: *mut tmcodecs_bytes,
    process_code: *mut u32,
) -> u32 {
    if out.is_null() {
        return INVALID_ARGUMENT;
    }
    let out = &mut *out;
    out.data = std::ptr::null_mut();
    out.size = 0;
    if !process_code.is_null() {
        *process_code = 0;
    }
    let Some(expected) = texel_bytes(width, height, MAX_BASIS_ENCODE_SIDE) else {
        return INVALID_ARGUMENT;
    };
    let Some(texels) = input(rgba, rgba_size) else {
        return INVALID_ARGUMENT;
    };
    if texels.len() != expected {
        return INVALID_ARGUMENT;
    }
    init_encoder();

    let params = CompressorParams(basis::compressor_params_new());
    let image = basis::compressor_params_get_or_create_source_image(params.0, 0);
    basis::image_init(image, texels.as_ptr(), width, height, 4);
    basis::compressor_params_set_status_output(params.0, false);
    basis::compressor_params_set_quality_level(params.0, 255);
    basis::compressor_params_set_uastc(params.0, uastc != 0);
    basis::compressor_params_set_perceptual(params.0, false);
    basis::compressor_params_set_mip_srgb(params.0, false);
    basis::compressor_params_set_generate_mipmaps(params.0, with_mips != 0);

    // One thread in all: the caller's; the conversions run in parallel one level up.
    let compressor = Compressor(basis::compressor_new(1));
    if !basis::compressor_init(compressor.0, params.0) {
        return ENCODER_INIT_FAILED;
    }
    let code = basis::compressor_process(compressor.0);
    if code != basis::basisu_basis_compressor_error_code_cECSuccess {
        if !process_code.is_null() {
            *process_code = code as u32;
        }
        return ENCODER_PROCESS_FAILED;
    }
    let file = basis::compressor_get_output_basis_file(compressor.0);
    let Some(encoded) = input(file.pData, file.length) else {
        return ENCODER_PROCESS_FAILED;
    };
    let mut bytes = Vec::new();
    if bytes.try_reserve_exact(encoded.len()).is_err() {
        return OUT_OF_MEMORY;
    }
    bytes.extend_from_slice(encoded);
    give_bytes(bytes, out);
    OK
}

// ---------------------------------------------------------------------------------------------------------
// Basis transcoder.

#[repr(C)]
pub struct tmcodecs_basis_info {
    pub width: u32,
    pub height: u32,
    pub levels: u32,
    pub has_alpha: u32,
    pub uastc: u32,
}

#[repr(C)]
pub struct tmcodecs_basis_level {
    pub width: u32,
    pub height: u32,
    pub blocks: u32,
    pub bytes: u64,
}

pub struct tmcodecs_basis_transcoder {
    transcoder: *mut basis::Transcoder,
    data: Vec<u8>,
    levels: u32,
    started: bool,
}

impl Drop for tmcodecs_basis_transcoder {
    fn drop(&mut self) {
        unsafe {
            if self.started {
                basis::transcoder_stop_transcoding(self.transcoder);
            }
            basis::transcoder_delete(self.transcoder);
        }
    }
}

impl tmcodecs_basis_transcoder {
    fn data_ptr(&self) -> *const c_void {
        self.data.as_ptr() as *const c_void
    }
    fn data_len(&self) -> u32 {
        self.data.len() as u32 // at most MAX_BASIS_FILE_BYTES
    }
}

fn target_block_bytes(target: u32) -> Option<u64> {
    match target {
        TARGET_BC1_RGB => Some(8),
        TARGET_ETC2_RGBA | TARGET_BC3_RGBA | TARGET_BC7_RGBA => Some(16),
        TARGET_RGBA32 => Some(0),
        _ => None,
    }
}

// The header's size fields fit the file: header size (u16 at 4) and data size (u32 at 8), added in 64 bits.
// The transcoder's own check adds them in 32 bits, so a data size near 4 GiB wraps past it, and its data
// checksum then reads far beyond the file.
fn sizes_fit(data: &[u8]) -> bool {
    if data.len() < 14 {
        return false;
    }
    let header = u16::from_le_bytes([data[4], data[5]]) as u64;
    let data_size = u32::from_le_bytes([data[8], data[9], data[10], data[11]]) as u64;
    header + data_size <= data.len() as u64
}

// Little-endian unsigned field of `bytes` bytes at `at`; None past the end.
fn field(data: &[u8], at: usize, bytes: usize) -> Option<u64> {
    let b = data.get(at..at.checked_add(bytes)?)?;
    Some(b.iter().rev().fold(0u64, |v, &x| (v << 8) | x as u64))
}

// Header (77 bytes) and slice description (23 bytes) of the basis format, as basisu_file_headers.h packs
// them: the offsets of the fields read here.
const HEADER_BYTES: u64 = 77;
const SLICE_DESC_BYTES: u64 = 23;

// Every size the file claims, checked against its bytes before the transcoder reads any of it: the header's
// own size, the codebooks, the Huffman tables, the extended data and the slice descriptions lie within the
// file, and so does every slice's data; every slice has a size, and its block counts are those of its
// size (a 4x4 block grid over width x height). The transcoder sizes its output by the block counts, and
// writes texels by the sides, so a slice whose counts and sides disagree (8 x 2048 texels over 512 x 2
// blocks) would be written past the buffer sized by the sides, however the level is transcoded.
fn layout_fits(data: &[u8]) -> bool {
    layout_check(data).is_some()
}

fn layout_check(data: &[u8]) -> Option<()> {
    let len = data.len() as u64;
    let within = |offset: u64, size: u64| offset.checked_add(size).is_some_and(|end| end <= len);
    if field(data, 4, 2)? != HEADER_BYTES || len < HEADER_BYTES {
        return None;
    }
    let total_slices = field(data, 14, 3)?;
    let ranges = [(41, 45, 3), (50, 54, 3), (57, 61, 4), (69, 73, 4)];
    for (offset_at, size_at, size_bytes) in ranges {
        let size = field(data, size_at, size_bytes)?;
        if size > 0 && !within(field(data, offset_at, 4)?, size) {
            return None;
        }
    }
    let descs = field(data, 65, 4)?;
    if total_slices == 0 || !within(descs, total_slices * SLICE_DESC_BYTES) {
        return None;
    }
    for k in 0..total_slices {
        let at = (descs + k * SLICE_DESC_BYTES) as usize;
        let (width, height) = (field(data, at + 5, 2)?, field(data, at + 7, 2)?);
        let (blocks_x, blocks_y) = (field(data, at + 9, 2)?, field(data, at + 11, 2)?);
        if width == 0 || height == 0 || blocks_x != width.div_ceil(4) || blocks_y != height.div_ceil(4) {
            return None;
        }
        if !within(field(data, at + 13, 4)?, field(data, at + 17, 4)?) {
            return None;
        }
    }
    Some(())
}

fn header_valid(t: &tmcodecs_basis_transcoder) -> bool {
    sizes_fit(&t.data)
        && layout_fits(&t.data)
        && unsafe { basis::transcoder_validate_file_checksums(t.transcoder, t.data_ptr(), t.data_len(), true) }
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_basis_open(
    data: *const u8,
    size: usize,
    out: *mut *mut tmcodecs_basis_transcoder,
    info: *mut tmcodecs_basis_info,
) -> u32 {
    if out.is_null() || info.is_null() {
        return INVALID_ARGUMENT;
    }
    *out = std::ptr::null_mut();
    *info = tmcodecs_basis_info {
        width: 0,
        height: 0,
        levels: 0,
        has_alpha: 0,
        uastc: 0,
    };
    if size == 0 || size > MAX_BASIS_FILE_BYTES {
        return INVALID_ARGUMENT;
    }
    let Some(bytes) = input(data, size) else {
        return INVALID_ARGUMENT;
    };
    let mut copy = Vec::new();
    if copy.try_reserve_exact(bytes.len()).is_err() {
        return OUT_OF_MEMORY;
    }
    copy.extend_from_slice(bytes);
    init_transcoder();
    let t = Box::new(tmcodecs_basis_transcoder {
        transcoder: basis::transcoder_new(),
        data: copy,
        levels: 0,
        started: false,
    });
    let mut t = t;

    if !header_valid(&t) {
        return INVALID_HEADER;
    }
    let mut file_info: basis::FileInfo = std::mem::zeroed();
    if !basis::transcoder_get_file_info(t.transcoder, t.data_ptr(), t.data_len(), &mut file_info) {
        return INVALID_FILE_INFO;
    }
    let mut image: basis::basist_basisu_image_info = std::mem::zeroed();
    if !basis::transcoder_get_image_info(t.transcoder, t.data_ptr(), t.data_len(), &mut image, 0)
        || image.m_orig_width == 0
        || image.m_orig_height == 0
        || image.m_total_levels == 0
    {
        return INVALID_IMAGE_INFO;
    }
    t.levels = image.m_total_levels;
    *info = tmcodecs_basis_info {
        width: image.m_orig_width,
        height: image.m_orig_height,
        levels: image.m_total_levels,
        has_alpha: image.m_alpha_flag as u32,
        uastc: (file_info.m_tex_format == basis::basist_basis_tex_format_cUASTC4x4) as u32,
    };
    *out = Box::into_raw(t);
    OK
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_basis_start(t: *mut tmcodecs_basis_transcoder) -> u32 {
    let Some(t) = t.as_mut() else {
        return INVALID_ARGUMENT;
    };
    if !t.started {
        if !basis::transcoder_start_transcoding(t.transcoder, t.data_ptr(), t.data_len()) {
            return START_FAILED;
        }
        t.started = true;
    }
    OK
}

unsafe fn describe_level(
    t: &tmcodecs_basis_transcoder,
    level: u32,
    target: u32,
) -> Result<tmcodecs_basis_level, u32> {
    let Some(block_bytes) = target_block_bytes(target) else {
        return Err(INVALID_ARGUMENT);
    };
    if level >= t.levels {
        return Err(INVALID_LEVEL);
    }
    let (mut width, mut height, mut blocks) = (0u32, 0u32, 0u32);
    if !basis::transcoder_get_image_level_desc(
        t.transcoder,
        t.data_ptr(),
        t.data_len(),
        0,
        level,
        &mut width,
        &mut height,
        &mut blocks,
    ) || width == 0
        || height == 0
        || blocks as usize != block_count(width, height)
    {
        return Err(INVALID_LEVEL);
    }
    let bytes = if target == TARGET_RGBA32 {
        width as u64 * height as u64 * 4
    } else {
        blocks as u64 * block_bytes
    };
    Ok(tmcodecs_basis_level {
        width,
        height,
        blocks,
        bytes,
    })
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_basis_describe_level(
    t: *const tmcodecs_basis_transcoder,
    level: u32,
    target: u32,
    desc: *mut tmcodecs_basis_level,
) -> u32 {
    let (Some(t), Some(desc)) = (t.as_ref(), desc.as_mut()) else {
        return INVALID_ARGUMENT;
    };
    *desc = tmcodecs_basis_level {
        width: 0,
        height: 0,
        blocks: 0,
        bytes: 0,
    };
    match describe_level(t, level, target) {
        Ok(d) => {
            *desc = d;
            OK
        }
        Err(status) => status,
    }
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_basis_transcode_level(
    t: *mut tmcodecs_basis_transcoder,
    level: u32,
    target: u32,
    out: *mut u8,
    out_size: usize,
) -> u32 {
    let Some(t) = t.as_mut() else {
        return INVALID_ARGUMENT;
    };
    let Some(out) = output(out, out_size) else {
        return INVALID_ARGUMENT;
    };
    if !t.started {
        return START_FAILED;
    }
    let desc = match describe_level(t, level, target) {
        Ok(d) => d,
        Err(status) => return status,
    };
    if (out.len() as u64) < desc.bytes {
        return OUTPUT_TOO_SMALL;
    }
    // The transcoder's own check counts blocks, or texels for the uncompressed target.
    let capacity = if target == TARGET_RGBA32 {
        desc.width as u64 * desc.height as u64
    } else {
        desc.blocks as u64
    };
    let Ok(capacity) = u32::try_from(capacity) else {
        return OUTPUT_TOO_SMALL;
    };
    // Blocks are written through 16-bit and 32-bit stores, so the transcoder works in a buffer of its own
    // alignment and the result is copied out.
    let Some(mut scratch) = zeroed::<u64>(desc.bytes.div_ceil(8) as usize) else {
        return OUT_OF_MEMORY;
    };
    if !basis::transcoder_transcode_image_level(
        t.transcoder,
        t.data_ptr(),
        t.data_len(),
        0,
        level,
        scratch.as_mut_ptr() as *mut c_void,
        capacity,
        target as basis::basist_transcoder_texture_format,
        0,
        0,
        std::ptr::null_mut(),
        0,
    ) {
        return TRANSCODE_FAILED;
    }
    let n = desc.bytes as usize;
    out[..n].copy_from_slice(&as_bytes(&scratch)[..n]);
    OK
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_basis_close(t: *mut tmcodecs_basis_transcoder) {
    if !t.is_null() {
        drop(Box::from_raw(t));
    }
}

// ---------------------------------------------------------------------------------------------------------
// ETC2 encoder, ETC2 and BC7 decoders.

fn etc2_block_bytes(alpha: i32) -> usize {
    if alpha != 0 {
        16
    } else {
        8
    }
}

/// Encoded size of a level, 0 for sides outside 1..=65536.
#[no_mangle]
pub extern "C" fn tmcodecs_etc2_size(width: u32, height: u32, alpha: i32) -> u64 {
    if texel_bytes(width, height, MAX_BLOCK_SIDE).is_none() {
        return 0;
    }
    (block_count(width, height) * etc2_block_bytes(alpha)) as u64
}

/// The level's texels as 32-bit words on whole 4x4 blocks, the last column and row repeated into the
/// padding.
fn padded_words(texels: &[u8], width: u32, height: u32) -> Option<(Vec<u32>, u32, u32)> {
    let pw = width.div_ceil(4) * 4;
    let ph = height.div_ceil(4) * 4;
    let mut words = zeroed::<u32>(pw as usize * ph as usize)?;
    let (w, h, pw_us) = (width as usize, height as usize, pw as usize);
    for y in 0..ph as usize {
        let sy = y.min(h - 1);
        let row = texels.get(sy * w * 4..(sy + 1) * w * 4)?;
        let dst = words.get_mut(y * pw_us..(y + 1) * pw_us)?;
        for (x, d) in dst.iter_mut().enumerate() {
            let sx = x.min(w - 1) * 4;
            let t = row.get(sx..sx + 4)?;
            *d = u32::from_le_bytes([t[0], t[1], t[2], t[3]]);
        }
    }
    Some((words, pw, ph))
}

/// Squared error of each 4x4 block of decoded RGBA texels (pw x ph, red first) against the source words
/// (blue first); alpha counts only with `alpha`.
fn block_errors(decoded: &[u8], source: &[u32], pw: u32, ph: u32, alpha: bool) -> Vec<u64> {
    let bw = (pw / 4) as usize;
    let mut errors = vec![0u64; bw * (ph / 4) as usize];
    for (i, (d, s)) in decoded.chunks_exact(4).zip(source.iter()).enumerate() {
        let (x, y) = (i % pw as usize, i / pw as usize);
        let s = s.to_le_bytes();
        let diff = |a: u8, b: u8| {
            let e = a as i64 - b as i64;
            (e * e) as u64
        };
        let mut e = diff(d[0], s[2]) + diff(d[1], s[1]) + diff(d[2], s[0]);
        if alpha {
            e += diff(d[3], s[3]);
        }
        errors[(y / 4) * bw + x / 4] += e;
    }
    errors
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_etc2_encode(
    bgra: *const u8,
    bgra_size: usize,
    width: u32,
    height: u32,
    alpha: i32,
    out: *mut u8,
    out_size: usize,
) -> u32 {
    let Some(expected) = texel_bytes(width, height, MAX_BLOCK_SIDE) else {
        return INVALID_ARGUMENT;
    };
    let (Some(texels), Some(out)) = (input(bgra, bgra_size), output(out, out_size)) else {
        return INVALID_ARGUMENT;
    };
    if texels.len() != expected {
        return INVALID_ARGUMENT;
    }
    let block_bytes = etc2_block_bytes(alpha);
    let encoded_size = block_count(width, height) * block_bytes;
    if out.len() < encoded_size {
        return OUTPUT_TOO_SMALL;
    }
    let Some((words, pw, ph)) = padded_words(texels, width, height) else {
        return OUT_OF_MEMORY;
    };
    // etcpak's two ways of choosing a block's mode: without heuristics every block compares ETC1 with
    // planar; with them the block's luma picks planar, T/H (against ETC1) or ETC1 alone. Each block keeps
    // the encoding that decodes closer to its texels, so T/H blocks come in where they are better.
    let (Some(mut plain), Some(mut guided)) = (
        zeroed::<u64>(encoded_size / 8),
        zeroed::<u64>(encoded_size / 8),
    ) else {
        return OUT_OF_MEMORY;
    };
    let kernels = etcpak::kernels();
    let (compress, compress_guided, decompress) = if alpha != 0 {
        (kernels.compress_etc2_rgba, kernels.guided_etc2_rgba, kernels.decode_etc2_rgba)
    } else {
        (kernels.compress_etc2_rgb, kernels.guided_etc2_rgb, kernels.decode_etc2_rgb)
    };
    let texel_count = pw as usize * ph as usize;
    let (Some(mut plain_texels), Some(mut guided_texels)) =
        (zeroed::<u32>(texel_count), zeroed::<u32>(texel_count))
    else {
        return OUT_OF_MEMORY;
    };
    for (heuristics, blocks, decoded) in [
        (false, &mut plain, &mut plain_texels),
        (true, &mut guided, &mut guided_texels),
    ] {
        let compress = if heuristics { compress_guided } else { compress };
        // The buffers hold exactly the padded texels and their blocks (sides multiples of 4).
        unsafe {
            compress(words.as_ptr(), blocks.as_mut_ptr(), (pw / 4) * (ph / 4), pw as usize, heuristics);
            decompress(blocks.as_ptr(), decoded.as_mut_ptr(), pw as i32, ph as i32);
        }
    }
    let plain_errors = block_errors(as_bytes(&plain_texels), &words, pw, ph, alpha != 0);
    let guided_errors = block_errors(as_bytes(&guided_texels), &words, pw, ph, alpha != 0);
    let (plain_bytes, guided_bytes) = (as_bytes(&plain), as_bytes(&guided));
    for (i, chunk) in out[..encoded_size].chunks_exact_mut(block_bytes).enumerate() {
        let from = if guided_errors[i] < plain_errors[i] {
            guided_bytes
        } else {
            plain_bytes
        };
        chunk.copy_from_slice(&from[i * block_bytes..(i + 1) * block_bytes]);
    }
    OK
}

#[derive(Clone, Copy)]
enum BlockFormat {
    Etc2Rgb,
    Etc2Rgba,
    Bc7,
}

unsafe fn decode(
    format: BlockFormat,
    blocks: *const u8,
    blocks_size: usize,
    width: u32,
    height: u32,
    rgba: *mut u8,
    rgba_size: usize,
) -> u32 {
    let Some(expected) = texel_bytes(width, height, MAX_BLOCK_SIDE) else {
        return INVALID_ARGUMENT;
    };
    let (Some(src), Some(out)) = (input(blocks, blocks_size), output(rgba, rgba_size)) else {
        return INVALID_ARGUMENT;
    };
    let block_bytes = match format {
        BlockFormat::Etc2Rgb => 8,
        _ => 16,
    };
    if src.len() != block_count(width, height) * block_bytes {
        return INVALID_ARGUMENT;
    }
    if out.len() < expected {
        return OUTPUT_TOO_SMALL;
    }
    let pw = width.div_ceil(4) * 4;
    let ph = height.div_ceil(4) * 4;
    let (Some(words), Some(mut texels)) = (words64(src), zeroed::<u32>(pw as usize * ph as usize)) else {
        return OUT_OF_MEMORY;
    };
    let kernels = etcpak::kernels();
    let kernel = match format {
        BlockFormat::Etc2Rgb => kernels.decode_etc2_rgb,
        BlockFormat::Etc2Rgba => kernels.decode_etc2_rgba,
        BlockFormat::Bc7 => kernels.decode_bc7,
    };
    // words holds every block of the padded sides, texels every padded texel.
    unsafe { kernel(words.as_ptr(), texels.as_mut_ptr(), pw as i32, ph as i32) };
    let row = width as usize * 4;
    let texels = as_bytes(&texels);
    for y in 0..height as usize {
        let from = y * pw as usize * 4;
        out[y * row..(y + 1) * row].copy_from_slice(&texels[from..from + row]);
    }
    OK
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_etc2_decode(
    blocks: *const u8,
    blocks_size: usize,
    width: u32,
    height: u32,
    alpha: i32,
    rgba: *mut u8,
    rgba_size: usize,
) -> u32 {
    let format = if alpha != 0 {
        BlockFormat::Etc2Rgba
    } else {
        BlockFormat::Etc2Rgb
    };
    decode(format, blocks, blocks_size, width, height, rgba, rgba_size)
}

#[no_mangle]
pub unsafe extern "C" fn tmcodecs_bc7_decode(
    blocks: *const u8,
    blocks_size: usize,
    width: u32,
    height: u32,
    rgba: *mut u8,
    rgba_size: usize,
) -> u32 {
    decode(
        BlockFormat::Bc7,
        blocks,
        blocks_size,
        width,
        height,
        rgba,
        rgba_size,
    )
}

// ---------------------------------------------------------------------------------------------------------
// The processor features that pick the codecs' code.

/// The code the processor picks in the codecs, as text: "basis_universal:sse4.1 etcpak:sse4.1" where
/// basis_universal's encoder runs its SSE 4.1 kernels and etcpak its SSE 4.1 build (for what it writes as
/// the scalar build does, etcpak.rs), "plain" in place of "sse4.1" for a codec whose features the processor
/// lacks (basis_universal wants SSE3, SSSE3 and SSE 4.1, etcpak SSE 4.1 and POPCNT), the target's name
/// elsewhere. Either way the codecs write the same bytes: the faster code writes what the plain code writes
/// (tests/texture/tmtexture_codecs_test.cpp), the codecs' maths is maths.rs, and everything else is built for
/// the x86-64 baseline. A static string.
#[no_mangle]
pub extern "C" fn tmcodecs_cpu_features() -> *const std::ffi::c_char {
    // basis_universal takes its kernels where SSE3, SSSE3 and SSE 4.1 are all there (its own cpuid test).
    #[cfg(target_arch = "x86_64")]
    let basis = std::arch::is_x86_feature_detected!("sse3")
        && std::arch::is_x86_feature_detected!("ssse3")
        && std::arch::is_x86_feature_detected!("sse4.1");
    #[cfg(target_arch = "x86_64")]
    let text: &'static std::ffi::CStr = match (basis, etcpak::runs_sse41()) {
        (true, true) => c"basis_universal:sse4.1 etcpak:sse4.1",
        (true, false) => c"basis_universal:sse4.1 etcpak:plain",
        (false, true) => c"basis_universal:plain etcpak:sse4.1",
        (false, false) => c"basis_universal:plain etcpak:plain",
    };
    #[cfg(not(target_arch = "x86_64"))]
    let text: &'static std::ffi::CStr = c"one build";
    text.as_ptr()
}
