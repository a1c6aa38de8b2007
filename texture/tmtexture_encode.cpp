/*
 * Turns one prepared image into the texture file of a conversion mode. EncodeTextureLevels checks
 * the channel count and mode and reduces the image to 8 bits. It then either hands the whole image
 * to EncodeBasisFile, or walks the mip chain, resampling each smaller level from the full image
 * and appending each level's bytes to one buffer through AppendRawLevel, EncodeLevelEtc2 or
 * EncodeLevelBC. WriteOutput stores that buffer as a "ttc" container or as a ".ttx" texture made
 * through the texture cache. Every counted failure bumps the shared atomic counter and logs a line
 * with the new count.
 */
#include "texture/tmtexture_encode.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "texture/tmimage_resize.h"
#include "texture/tmtexture.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_codecs.h"
#include "texture/tmtexture_file.h"
#include "texture/tmtexture_ttc.h"

namespace {

constexpr char kTextureEncodeChannel[] = "texture-compress";

// Returns the count including this increment, which is the number the error lines print; relaxed
// order is enough because the counter guards no other memory.
uint32 CountEncodeError(std::atomic<uint32>& errors) {
    return errors.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool IsEtc2Mode(uint32 mode) {
    return mode == kTmTextureModeEtc2 || mode == kTmTextureModeTtcEtc2;
}

bool IsBasisMode(uint32 mode) {
    return mode == kTmTextureModeBasisEtc1s || mode == kTmTextureModeBasisUastc ||
           mode == kTmTextureModeTtcBasis;
}

bool IsBCMode(uint32 mode) {
    return mode == kTmTextureModeBC || mode == kTmTextureModeBCNormal || mode == kTmTextureModeTtcBC;
}

bool IsTtcMode(uint32 mode) {
    // The TTC modes are the contiguous enum range 8..10, so a value added inside that range would
    // be treated as a container mode.
    return mode >= kTmTextureModeTtcBasis && mode <= kTmTextureModeTtcEtc2;
}

// Modes 5, 7 and anything above 10 are rejected here, so EncodeTextureLevels never reaches an
// encoder with them.
bool IsKnownMode(uint32 mode) {
    return mode == kTmTextureModeRaw || IsBCMode(mode) || IsEtc2Mode(mode) || IsBasisMode(mode);
}

// Writes the encoded levels (or basis file) as the mode's file (written: its path), through the redirect
// when given; false when the file cannot be written.
bool WriteOutput(const tmfilename& target, uint32 mode, uint32 type, uint32 width, uint32 height,
                 int32 level_count, bool compressed_file, tmbytes& output, tmfilename& written,
                 const tmtexture_write_redirect* redirect) {
    if (IsTtcMode(mode)) {
        tmttc_header header;
        header.width = width;
        header.height = height;
        header.levels = static_cast<uint32>(level_count);
        // Gives the format code as an offset from kTmTtcFormatRaw: mode 8 gives +1, mode 9 +2 and
        // mode 10 +3.
        header.format = kTmTtcFormatRaw + (mode - 7);
        written = target;
        written.SetExtension("ttc");
        // A basis payload is never lzham-compressed; the BC and ETC2 containers follow
        // compressed_file.
        const uint32 compression = mode != kTmTextureModeTtcBasis && compressed_file ? kTmTtcCompressionLzham
                                                                                     : kTmTtcCompressionNone;
        // A redirect may answer with an empty path, which fails the write without touching the
        // file.
        const tmfilename path = TextureWritePath(written, redirect);
        return !path.IsEmpty() && WriteTtcFile(path, header, output, compression);
    }
    tmtexture_handle texture =
        tmtexture_cache::FindOrCreate2D(tmstring16::InitFromCString("aa"), type, static_cast<int32>(width),
                                        static_cast<int32>(height), nullptr, level_count < 2, 1, 1, true);
    // The encoded buffer is moved into the texture, so output is no longer usable by the caller
    // after this.
    texture->data = std::move(output);
    written = target;
    const tmfilename path = TextureWritePath(written, redirect);
    return !path.IsEmpty() && SaveTtxFile(texture, path, compressed_file);
}

// The block of texels at (bx, by) as the 16 RGBA texels libsquish reads, and the mask of those inside the
// level. Texels outside stay 0 and are masked out.
template <uint32 kChannels, bool kNormal>
int GatherBlock(const tmimage& level, uint32 bx, uint32 by, uint8 (&rgba)[64]) {
    // Zeroing first keeps the texels outside a partial edge block defined, even though the mask
    // leaves them out of the fit.
    std::memset(rgba, 0, sizeof rgba);
    int mask = 0;
    const uint32 x0 = bx * 4;
    const uint32 y0 = by * 4;
    // Needs x0 < width, which the block counts of CompressBlocks guarantee; for width 6 and bx 1,
    // x0 is 4 and only 2 columns are read.
    const uint32 columns = std::min<uint32>(4, level.width - x0);
    const uint32 rows = std::min<uint32>(4, level.height - y0);
    for (uint32 py = 0; py < rows; ++py) {
        // The row offset is computed in 64 bits so large levels cannot overflow 32-bit arithmetic.
        const uint8* in = level.pixels.data + ((uint64{y0} + py) * level.width + x0) * kChannels;
        for (uint32 px = 0; px < columns; ++px, in += kChannels) {
            uint8* out = rgba + 4 * (4 * py + px);
            // A normal map carries only x in red and y in green; blue stays 0, alpha is 255 and
            // any third or fourth channel is ignored.
            if constexpr (kNormal) {
                out[0] = in[0];
                if constexpr (kChannels >= 2) out[1] = in[1];
                out[3] = 255;
            } else if constexpr (kChannels == 1) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            } else if constexpr (kChannels == 2) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
            } else if constexpr (kChannels == 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            } else {
                std::memcpy(out, in, 4);
            }
            // Bit 4*py+px marks a real texel; a 2x4 corner block sets bits 0, 1, 4, 5, 8, 9, 12
            // and 13.
            mask |= 1 << (4 * py + px);
        }
    }
    return mask;
}

template <uint32 kChannels, bool kNormal>
void CompressBlocks(const tmimage& level, int flags, uint32 block_bytes, uint8* out) {
    // Rounds up to whole blocks: a width of 5 gives 2 block columns.
    const uint32 blocks_x = (level.width + 3) / 4;
    const uint32 blocks_y = (level.height + 3) / 4;
    uint8 rgba[64];
    for (uint32 by = 0; by < blocks_y; ++by) {
        // Blocks are written row by row, top block row first, each block_bytes long, which fills
        // exactly the span EncodeLevelBC reserved.
        for (uint32 bx = 0; bx < blocks_x; ++bx, out += block_bytes) {
            const int mask = GatherBlock<kChannels, kNormal>(level, bx, by, rgba);
            squish::CompressMasked(rgba, mask, out, flags);
        }
    }
}

// The image itself when it is 8-bit, else a copy reduced to 8 bits in holder (empty when that fails).
const tmimage& EightBitLevel(const tmimage& image, tmimage& holder) {
    // The result may refer to holder, so the caller must keep holder alive for as long as it uses
    // the returned image.
    if (image.bits_per_component == 8) return image;
    holder = image;
    if (!holder.ReduceTo8Bits()) holder.Clear();
    return holder;
}

// A raw level appended as it is (RGB widened to RGBA); kTmEncodeLevelInvalid when it cannot be.
int32 AppendRawLevel(const tmimage& level, uint32 channels, tmbytes& output) {
    if (!level.IsValid() || level.bits_per_component != 8 || level.components != channels)
        return kTmEncodeLevelInvalid;
    // One, two and four channels are copied byte for byte; three channels are widened to RGBA, so
    // an RGB level takes 4 bytes per texel.
    if (channels != 3) {
        output.AppendBytes(level.pixels.data, level.pixels.Size());
    } else {
        const tmimage widened = tmimage::ConvertToRGBA(level);
        output.AppendBytes(widened.pixels.data, widened.pixels.Size());
    }
    return 0;
}

}  // namespace

int32 EncodeLevelBC(const tmimage& level, uint32 channels, uint32 mode, tmbytes& output) {
    if (channels < 1 || channels > 4) return kTmEncodeLevelChannels;
    if (!level.IsValid() || level.bits_per_component != 8 || level.components != channels)
        return kTmEncodeLevelInvalid;
    int flags = 0;
    int32 type = 0;
    // The normal mode chooses BC5 whatever the channel count; only the other modes choose by
    // channels.
    const bool normal = mode == kTmTextureModeBCNormal;
    if (normal) {
        flags = squish::kBc5;
        type = kTmTextureTypeRgRgtc2;
    } else if (channels == 1) {
        flags = squish::kBc4;
        type = kTmTextureTypeRRgtc1;
    } else if (channels == 3) {
        flags = squish::kDxt1;
        type = kTmTextureTypeRgbDxt1;
    } else {
        flags = squish::kDxt5;
        type = kTmTextureTypeRgbaDxt5;
    }
    flags |= squish::kColourIterativeClusterFit;
    // DXT1 and BC4 blocks are 8 bytes, DXT5 and BC5 blocks 16; a 100x60 DXT5 level is 25*15 = 375
    // blocks, 6000 bytes.
    const uint32 block_bytes = (flags & (squish::kDxt1 | squish::kBc4)) ? 8 : 16;
    const uint64 blocks = uint64{(level.width + 3) / 4} * ((level.height + 3) / 4);
    const uint64 start = output.Size();
    // The buffer is resized before out is taken, because resizing may move its data.
    output.Resize(start + blocks * block_bytes);
    uint8* out = output.data + start;
    // Adding 4 for normal maps maps cases 1..4 to plain encodes and 5..8 to normal encodes; since
    // channels is already 1..4, default is only reached for a normal map with 4 channels.
    switch (normal ? channels + 4 : channels) {
        case 1:
            CompressBlocks<1, false>(level, flags, block_bytes, out);
            break;
        case 2:
            CompressBlocks<2, false>(level, flags, block_bytes, out);
            break;
        case 3:
            CompressBlocks<3, false>(level, flags, block_bytes, out);
            break;
        case 4:
            CompressBlocks<4, false>(level, flags, block_bytes, out);
            break;
        case 5:
            CompressBlocks<1, true>(level, flags, block_bytes, out);
            break;
        case 6:
            CompressBlocks<2, true>(level, flags, block_bytes, out);
            break;
        case 7:
            CompressBlocks<3, true>(level, flags, block_bytes, out);
            break;
        default:
            CompressBlocks<4, true>(level, flags, block_bytes, out);
            break;
    }
    return type;
}

int32 EncodeLevelEtc2(const tmimage& level, uint32 channels, tmbytes& output) {
    if (channels != 3 && channels != 4) return kTmEncodeLevelChannels;
    if (!level.IsValid() || level.bits_per_component != 8 || level.components != channels)
        return kTmEncodeLevelInvalid;
    const int alpha = channels == 4 ? 1 : 0;
    const uint64 size = tmcodecs_etc2_size(level.width, level.height, alpha);
    // A size of 0 from the codec means the level cannot be encoded, and nothing has been appended
    // yet.
    if (size == 0) return kTmEncodeLevelInvalid;
    // etcpak reads blue first; without alpha the fourth byte is not read.
    const uint64 texels = uint64{level.width} * level.height;
    tmbytes bgra;
    bgra.Resize(texels * 4);
    const uint8* in = level.pixels.data;
    uint8* out = bgra.data;
    // in steps by the level's channel count while out steps by 4, turning packed RGB or RGBA into
    // BGRA.
    for (uint64 i = 0; i < texels; ++i, in += channels, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = alpha ? in[3] : 255;
    }
    const uint64 start = output.Size();
    output.Resize(start + size);
    if (tmcodecs_etc2_encode(bgra.data, bgra.Size(), level.width, level.height, alpha, output.data + start,
                             size) != TMCODECS_OK) {
        // On failure the reserved span is dropped again, so output keeps only the levels before
        // this one.
        output.Resize(start);
        return kTmEncodeLevelInvalid;
    }
    return alpha ? kTmTextureTypeRgbaEtc2 : kTmTextureTypeRgbEtc2;
}

bool EncodeBasisFile(const tmimage& image, bool with_mips, bool uastc, tmbytes& output) {
    const uint32 channels = image.components;
    if (!image.IsValid() || image.bits_per_component != 8 || channels < 1 || channels > 4) {
        tmsyslog::Error(kTextureEncodeChannel, "unable to init basis compressor\n");
        return false;
    }
    const uint64 texels = uint64{image.width} * image.height;
    tmbytes rgba;
    rgba.Resize(texels * 4);
    const uint8* in = image.pixels.data;
    uint8* out = rgba.data;
    for (uint64 i = 0; i < texels; ++i, in += channels, out += 4) {
        // Gray input is spread to all three colour channels, with its second channel as alpha when
        // there is one.
        if (channels <= 2) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = channels == 2 ? in[1] : 255;
        } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = channels == 4 ? in[3] : 255;
        }
    }
    tmcodecs_bytes file{};
    uint32 code = 0;
    const tmcodecs_status status = tmcodecs_basis_encode(rgba.data, rgba.Size(), image.width, image.height,
                                                         with_mips ? 1 : 0, uastc ? 1 : 0, &file, &code);
    // Only a processing failure carries a code worth logging; every other non-OK status is
    // reported as an init failure.
    if (status == TMCODECS_ENCODER_PROCESS_FAILED) {
        tmsyslog::Error(kTextureEncodeChannel, "unable to process image. code=%u\n", code);
        return false;
    }
    if (status != TMCODECS_OK) {
        tmsyslog::Error(kTextureEncodeChannel, "unable to init basis compressor\n");
        return false;
    }
    output.AppendBytes(file.data, file.size);
    tmcodecs_bytes_free(&file);
    return true;
}

bool EncodeTextureLevels(const tmimage& image, const tmfilename& target, uint32 mode, bool with_mips,
                         bool compressed_file, std::atomic<uint32>& errors,
                         const tmtexture_write_redirect* redirect) {
    const uint32 channels = image.components;
    // This fallback runs before the channel check, so an ETC2 request with 5 channels becomes raw
    // and is then rejected as a wrong channel count.
    if (IsEtc2Mode(mode) && channels != 3 && channels != 4) {
        tmsyslog::Info(kTextureEncodeChannel,
                       "  etc2 texture adjustment: %u component input image is using uncompressed format\n",
                       channels);
        mode = kTmTextureModeRaw;
    }
    if (channels < 1 || channels > 4) {
        const uint32 count = CountEncodeError(errors);
        tmsyslog::Error(kTextureEncodeChannel, "(wrong number of incomponents=%d. errors=%u)\n\n", channels,
                        count);
        return false;
    }
    if (!IsKnownMode(mode)) {
        const uint32 count = CountEncodeError(errors);
        tmsyslog::Error(kTextureEncodeChannel, "(texture mode %u is unknown. errors=%u)\n\n", mode, count);
        return false;
    }

    tmimage holder;
    const tmimage& source = EightBitLevel(image, holder);
    // This is the raw-mode type: 1 channel gives R, 2 give RG, and 3 or 4 give RGBA because
    // AppendRawLevel widens RGB.
    uint32 type = channels == 1 ? kTmTextureTypeR : channels == 2 ? kTmTextureTypeRg : kTmTextureTypeRgba;
    tmbytes output;
    int32 level_count = 0;
    if (IsBasisMode(mode)) {
        if (!EncodeBasisFile(source, with_mips, mode == kTmTextureModeBasisUastc, output)) {
            const uint32 count = CountEncodeError(errors);
            tmsyslog::Error(kTextureEncodeChannel, "(unable to create bu image. errors=%u)\n\n", count);
            return false;
        }
        type = kTmTextureTypeBasisu;
        // The basis encoder builds its own chain, so the count comes from the image size as an
        // RGBA chain, or 1 without mips.
        level_count = with_mips ? TextureLevelCount(static_cast<int32>(source.width),
                                                    static_cast<int32>(source.height), kTmTextureTypeRgba)
                                : 1;
    } else {
        std::unique_ptr<tmimage_resampler> resampler;  // made for the first level below the image's size
        uint32 width = source.width;
        uint32 height = source.height;
        for (;;) {
            tmimage resized;
            const tmimage* level = &source;
            // The first pass encodes the source at full size; only smaller levels need the
            // resampler, which is made once and reused.
            if (width != source.width || height != source.height) {
                if (!resampler) resampler = std::make_unique<tmimage_resampler>(source);
                // Every smaller level is resampled from the full source, not from the previous
                // level, so errors do not build up along the chain.
                resized = resampler->Resize(width, height, kTmResizeLanczos);
                level = &resized;
            }
            int32 code = 0;
            if (mode == kTmTextureModeRaw) {
                code = AppendRawLevel(*level, channels, output);
            } else if (IsEtc2Mode(mode)) {
                code = EncodeLevelEtc2(*level, channels, output);
            } else {
                code = EncodeLevelBC(*level, channels, mode, output);
            }
            if (code < 0) {
                CountEncodeError(errors);
                tmsyslog::Error(kTextureEncodeChannel, "compression returned an error %d\n", code);
                return false;
            }
            // Raw levels keep the channel-based type; for the other modes each level returns the
            // same type code, and the last one is kept.
            if (mode != kTmTextureModeRaw) type = static_cast<uint32>(code);
            ++level_count;
            // A 5x3 image gives 5x3, 2x1 and then 1x1, where the loop stops with 3 levels.
            if (!with_mips || (width == 1 && height == 1)) break;
            width = std::max<uint32>(width / 2, 1);
            height = std::max<uint32>(height / 2, 1);
        }
    }

    tmfilename written;
    // written receives the file's path even when writing fails, so the error line below can name
    // it.
    if (!WriteOutput(target, mode, type, source.width, source.height, level_count, compressed_file, output,
                     written, redirect)) {
        const uint32 count = CountEncodeError(errors);
        tmsyslog::Error(kTextureEncodeChannel, "(unable to write texture '%s': %s. errors=%u)\n\n", written,
                        tmsysfile::LastErrorText(), count);
        return false;
    }
    return true;
}
