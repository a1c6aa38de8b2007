/*
 * Turns source images and texture files into the engine's texture files, choosing per source how
 * to read, reshape and encode it, and keeps shared error and success counts for callers that
 * convert many files. ConvertTexture dispatches by extension: ttx and tmt sources are read and
 * saved as they are, dds sources are saved or decoded and re-encoded, ttc sources are rewritten
 * compressed, and any other image is loaded, reduced to 8 bits, fitted in size and passed through
 * the naming rules for normal maps, companion alpha images and gloss or reflection maps before
 * EncodeTextureLevels writes it. ConvertedTexturePath predicts the file name ConvertTexture
 * writes, and TextureFreshness with TextureFileWrittenBy judges whether a written file still
 * matches its source and settings. Every failure logs a line carrying the running error count.
 */
#include "texture/tmtexture_convert.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string_view>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "texture/tmimage_bc.h"
#include "texture/tmimage_maps.h"
#include "texture/tmimage_readers.h"
#include "texture/tmimage_resize.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_dds.h"
#include "texture/tmtexture_encode.h"
#include "texture/tmtexture_file.h"
#include "texture/tmtexture_tmt.h"
#include "texture/tmtexture_ttc.h"

namespace {

// Channel that every log line of the conversion goes to.
constexpr char kTextureConvertChannel[] = "dummy";

// fetch_add returns the count before this error, so the result includes it: the first error of a
// run gives 1, which is the number the error lines print.
uint32 CountConvertError(std::atomic<uint32>& errors) {
    return errors.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The source was made before the file at path was last written (a missing file has time 0).
bool IsOlderThan(const tmfilename& source, const tmfilename& path) {
    return tmsysfile::GetFileTime(source) < tmsysfile::GetFileTime(path);
}

// Position of the needle in the path's file name when it lies above the name's first unit.
bool NameContains(const tmfilename& name, std::u16string_view needle) {
    // Starting the search at position 1 means a file name that begins with the needle, such as
    // "_bump.png", does not count.
    return name.Find(needle, 1) != kTmNotFound;
}

// The target with the first "_bump." of its file name (above its first unit) spelt "_normal.".
tmfilename BumpToNormalPath(const tmfilename& target) {
    const tmfilename name = target.GetFileName();
    // Callers check NameContains first, so the search finds a position here. For "wall_bump.png"
    // at is 4, and the path becomes the folder plus "wall" + "_normal." + "png".
    const uint64 at = name.Find(u"_bump.", 1);
    tmfilename path = target.GetFolder();
    path.AppendString16(name.View().substr(0, at));
    path.AppendString8("_normal.");
    path.AppendString16(name.View().substr(at + 6));
    return path;
}

// The target with "_gloss" at the end of its stem spelt "_reflection" (appended when the stem lacks it).
tmfilename GlossToReflectionPath(const tmfilename& target) {
    tmfilename path;
    tmfilename::StripExtension(target, path);
    // The tail past the stripped path is the dot and extension: "rock_gloss.png" gives ".png", the
    // stem loses its six-unit "_gloss" and the result is "rock_reflection.png".
    const tmfilename dot_extension = target.Tail(path.Length());
    if (path.EndsWithName("_gloss")) path.DropLast(6);
    path.AppendString8("_reflection");
    path.AppendString16(dot_extension.View());
    return path;
}

// A companion alpha image, 8-bit, halved while a side is above max_size; empty when it cannot be read.
tmimage LoadCompanion(const tmfilename& path, const tmtexture_convert_settings& settings) {
    tmimage alpha = tmimage::Load(path, settings.bottom_up == 0);
    if (!alpha.IsValid() || !alpha.ReduceTo8Bits()) return tmimage();
    // A max_size of 0 or below is treated as 1, and the companion is halved only when its width
    // exceeds that limit.
    const uint32 limit = static_cast<uint32>(std::max(settings.max_size, 1));
    if (limit < alpha.width) alpha.HalveUntil(limit);
    return alpha;
}

// The image (3 channels) and its companion of the same size become one RGBA image; else the error line of
// the kind (specular or colour) naming both.
uint32 CombineWithCompanion(const tmfilename& source, tmimage& image, const tmfilename& alpha_path,
                            const tmimage& alpha, bool specular, std::atomic<uint32>& errors) {
    // Only a three-channel image with a valid companion of exactly its width and height is
    // combined; any other case, including a companion that failed to load, is counted and logged
    // as an error.
    if (image.components == 3 && alpha.IsValid() && alpha.width == image.width &&
        alpha.height == image.height) {
        tmimage combined = CombineRGBAlpha(image, alpha);
        if (combined.IsValid()) {
            image = std::move(combined);
            if (specular) {
                tmsyslog::Info(kTextureConvertChannel, "  (specular_alpha_combine)  ");
            } else {
                tmsyslog::Info(kTextureConvertChannel, "  (color_alpha_combine)  ");
            }
            return kTmRuleDone;
        }
    }
    const uint32 count = CountConvertError(errors);
    if (specular) {
        tmsyslog::Error(kTextureConvertChannel,
                        "(unable to combine specular_rgb '%s' (%ux%ux%u) and specular_alpha '%s' (%ux%ux%u). "
                        "errors=%u)\n\n",
                        source, image.width, image.height, image.components, alpha_path, alpha.width,
                        alpha.height, alpha.components, count);
    } else {
        tmsyslog::Error(
            kTextureConvertChannel,
            "(unable to combine color_rgb '%s' (%ux%ux%u) and color_alpha '%s' (%ux%ux%u). errors=%u)\n\n",
            source, image.width, image.height, image.components, alpha_path, alpha.width, alpha.height,
            alpha.components, count);
    }
    return kTmRuleFailed;
}

// Every alpha byte of an 8-bit RGBA image is 255.
bool HasOnlyWhiteAlpha(const tmimage& image) {
    if (image.components != 4 || image.bits_per_component != 8) return false;
    // The texel count is taken in 64 bits so width times height cannot wrap for large sides.
    const uint64 texels = uint64{image.width} * image.height;
    const uint8* p = image.pixels.data;
    for (uint64 i = 0; i < texels; ++i) {
        if (p[4 * i + 3] != 255) return false;
    }
    return true;
}

bool IsPowerOfTwo(uint32 v) {
    return std::has_single_bit(v);
}

// Mip chains want sides that are powers of two, unless the image is made square (and so a power of two).
bool LacksPowerOfTwoSides(uint32 width, uint32 height, const tmtexture_convert_settings& settings) {
    // ConvertTexture checks this before any resizing, so an image that would need mips with sides
    // that are not powers of two is refused rather than resampled.
    return !settings.make_square && settings.mipmaps && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height));
}

// The sides of an image fitted to the settings (FitTextureSize); false, the sides unchanged, when
// require_square_pow2 refuses them.
bool FitSides(uint32& width, uint32& height, const tmtexture_convert_settings& settings) {
    // bit_ceil rounds each side up to a power of two; the sides count as already fitting only when
    // both are powers of two and equal.
    const uint32 pw = std::bit_ceil(width);
    const uint32 ph = std::bit_ceil(height);
    uint32 w = width;
    uint32 h = height;
    if (w != pw || h != ph || pw != ph) {
        if (settings.require_square_pow2) return false;
        if (settings.make_square) {
            const int64 larger = std::max(w, h);
            const int64 p = std::max(pw, ph);
            // The square side is whichever of p/2 and p lies nearer the larger side, p on a tie.
            // For 300x200, p is 512; |256-300| = 44 is less than |512-300| = 212, so the side is
            // 256.
            const int64 side = std::abs(p / 2 - larger) < std::abs(p - larger) ? p / 2 : p;
            w = h = static_cast<uint32>(side);
        }
    }
    const uint32 limit = static_cast<uint32>(std::max(settings.max_size, 1));
    // Negative extra_halvings counts as none. The loop halves both sides together, never below 1,
    // once per extra halving and then until both fit the limit: 256x256 with one extra halving and
    // max_size 100 goes to 128, then 64.
    int32 halvings = std::max(settings.extra_halvings, 0);
    while (halvings > 0 || w > limit || h > limit) {
        w = std::max<uint32>(w / 2, 1);
        h = std::max<uint32>(h / 2, 1);
        if (halvings > 0) --halvings;
    }
    width = w;
    height = h;
    return true;
}

// The texture types a conversion under the settings writes into ".ttx" files.
bool TypeWrittenBy(const tmtexture_convert_settings& settings, uint32 type) {
    // Normal maps (BC5) and reflection maps (raw, one channel) come out alike in every mode.
    if (type == kTmTextureTypeRgRgtc2 || type == kTmTextureTypeR) return true;
    // Any mode not listed falls to the default and writes no other ".ttx" types.
    switch (TextureConvertMode(settings)) {
        case kTmTextureModeRaw:
            return type == kTmTextureTypeRg || type == kTmTextureTypeRgba;
        case kTmTextureModeBC:
            return type == kTmTextureTypeRgbDxt1 || type == kTmTextureTypeRgbaDxt5 ||
                   type == kTmTextureTypeRRgtc1;
        case kTmTextureModeBasisEtc1s:
        case kTmTextureModeBasisUastc:
            return type == kTmTextureTypeBasisu;
        case kTmTextureModeEtc2:
            return type == kTmTextureTypeRgbEtc2 || type == kTmTextureTypeRgbaEtc2 ||
                   type == kTmTextureTypeRg;
        case kTmTextureModeTtcEtc2:
            return type == kTmTextureTypeRg;  // two-channel images stay raw ".ttx" files
        default:
            return false;  // the "ttc" modes write their block types into ".ttc" files
    }
}

// A one-channel 8-bit image as white RGBA with the channel as alpha.
tmimage WhiteWithAlpha(const tmimage& image) {
    tmimage white;
    // Expects one 8-bit channel; ConvertTexture calls this only after ReduceTo8Bits and a check of
    // exactly one component.
    white.Allocate(image.width, image.height, 4, 8, image.name);
    const uint64 texels = uint64{image.width} * image.height;
    const uint8* in = image.pixels.data;
    uint8* out = white.pixels.data;
    for (uint64 i = 0; i < texels; ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = 255;
        out[4 * i + 3] = in[i];
    }
    return white;
}

// Which normal-map rule the target's name selects; kNone leaves the companion and reflection rules
// in play.
enum class normal_kind { kNone, kBump, kNormal };

void LogInvalidTexture(const tmfilename& source, std::atomic<uint32>& errors) {
    const uint32 count = CountConvertError(errors);
    tmsyslog::Error(kTextureConvertChannel, "(texture '%s' is invalid. errors=%u)\n\n", source, count);
}

// Saves a texture read from an engine format as it is (through the redirect when given); a failed write is
// counted.
bool SaveAsItIs(const tmtexture_handle& texture, const tmfilename& target, bool compressed,
                std::atomic<uint32>& errors, const tmtexture_write_redirect* redirect) {
    // An empty path from TextureWritePath is treated as a failed write and counted like one.
    const tmfilename path = TextureWritePath(target, redirect);
    if (!path.IsEmpty() && SaveTtxFile(texture, path, compressed)) return true;
    const uint32 count = CountConvertError(errors);
    tmsyslog::Error(kTextureConvertChannel, "(unable to write texture '%s': %s. errors=%u)\n\n", target,
                    tmsysfile::LastErrorText(), count);
    return false;
}

// Level 0 of a DXT1, DXT3 or DXT5 texture decoded into an 8-bit RGBA image named "bmp" (DXT1 opaque, DXT3
// and DXT5 with their alpha); empty when its data is short.
tmimage DecodeDxtLevel(const tmtexture_handle& texture) {
    tmimage image =
        tmimage::InitSized(static_cast<uint32>(texture.GetWidth()), static_cast<uint32>(texture.GetHeight()),
                           4, 8, tmstring16::InitFromCString("bmp"));
    const tmbytes& data = texture.GetData();
    // DXT1 picks the BC1 decoder and DXT3 the BC2 decoder; every other type is decoded as BC3.
    const auto decode = texture.GetType() == kTmTextureTypeRgbDxt1    ? DecodeBC1Blocks
                        : texture.GetType() == kTmTextureTypeRgbaDxt3 ? DecodeBC2Blocks
                                                                      : DecodeBC3Blocks;
    // A failed decode clears the image so callers see it as invalid.
    if (!decode(data.data, data.Size(), image.width, image.height, image.pixels.data, image.pixels.Size()))
        image.Clear();
    return image;
}

// A "ttx" or "tmt" source: its texture saved as it is.
bool ConvertTextureFile(const tmfilename& source, const tmfilename& target,
                        const tmtexture_convert_settings& settings, bool tmt, std::atomic<uint32>& errors,
                        std::atomic<uint32>& successes, const tmtexture_write_redirect* redirect) {
    // tmt files go through their own reader; ttx files load through the cache with bypass, so each
    // conversion gets a texture of its own rather than a shared one.
    const tmtexture_handle texture = tmt ? ReadTmtTexture(source, errors) : LoadTextureForConversion(source);
    if (texture.IsEmpty()) {
        LogInvalidTexture(source, errors);
        return false;
    }
    if (!SaveAsItIs(texture, target, settings.compressed_file != 0, errors, redirect)) return false;
    successes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// A "dds" source: re-encoded in the platform's mode when it lacks the mips it should have or the platform
// wants ETC2, else saved as it is.
bool ConvertDds(const tmfilename& source, const tmfilename& target,
                const tmtexture_convert_settings& settings, std::atomic<uint32>& errors,
                std::atomic<uint32>& successes, const tmtexture_write_redirect* redirect) {
    const tmtexture_handle texture = ReadDdsTexture(source, settings);
    if (texture.IsEmpty()) {
        LogInvalidTexture(source, errors);
        return false;
    }
    const uint32 mode = TextureConvertMode(settings);
    // Re-encoding happens when mips are wanted but the file has at most one level, or when the
    // mode is ETC2; only level 0 is decoded, and the levels then come from EncodeTextureLevels.
    if ((texture.GetMipCount() <= 1 && settings.mipmaps) || mode == kTmTextureModeEtc2) {
        tmimage image = DecodeDxtLevel(texture);
        // A DXT1 source is taken as opaque, and drop_alpha asks for the alpha of other types to be
        // dropped too.
        if (image.IsValid() && (texture.GetType() == kTmTextureTypeRgbDxt1 || settings.drop_alpha))
            image.ConvertToRGB();
        if (!image.IsValid() || !EncodeTextureLevels(image, target, mode, settings.mipmaps != 0,
                                                     settings.compressed_file != 0, errors, redirect)) {
            const uint32 count = CountConvertError(errors);
            tmsyslog::Error(kTextureConvertChannel, "(texture '%s' issue compressing. errors=%u)\n\n", source,
                            count);
            return false;
        }
    } else if (!SaveAsItIs(texture, target, settings.compressed_file != 0, errors, redirect)) {
        return false;
    }
    tmsyslog::Info(kTextureConvertChannel, "\n");
    successes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// A "ttc" source: read and written again beside the target, always lzham-compressed.
bool ConvertTtc(const tmfilename& source, const tmfilename& target, std::atomic<uint32>& errors,
                std::atomic<uint32>& successes, const tmtexture_write_redirect* redirect) {
    tmttc_header header;
    tmbytes payload;
    if (!ReadTtcFile(source, header, payload)) {
        const uint32 count = CountConvertError(errors);
        tmsyslog::Error(kTextureConvertChannel, "(%s file '%s' is invalid. errors=%u)\n\n", "ttc", source,
                        count);
        return false;
    }
    tmfilename path = target;
    // The ttc output keeps the target's name with its extension set to "ttc", the same name
    // ConvertedTexturePath gives.
    path.SetExtension("ttc");
    const tmfilename written = TextureWritePath(path, redirect);
    // The payload is written with lzham whatever compression the source file used.
    if (written.IsEmpty() || !WriteTtcFile(written, header, payload, kTmTtcCompressionLzham)) {
        const uint32 count = CountConvertError(errors);
        tmsyslog::Error(kTextureConvertChannel, "(unable to write texture '%s': %s. errors=%u)\n\n", path,
                        tmsysfile::LastErrorText(), count);
        return false;
    }
    successes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace

bool TextureFileWrittenBy(const tmfilename& source, const tmfilename& texture,
                          const tmtexture_convert_settings& settings) {
    tmtexturevalue head;
    uint32 width = 0;
    uint32 height = 0;
    // If either read fails, the file cannot be shown to be this conversion's output.
    if (!LoadTtxFileHead(texture, head) || !ReadImageFileSize(source, width, height)) return false;
    // The sides the conversion gives the image.
    if (LacksPowerOfTwoSides(width, height, settings) || !FitSides(width, height, settings)) return false;
    // The level count a conversion under these settings writes: the full chain for the fitted
    // sides and the file's type, or 1 without mipmaps.
    const int32 levels =
        settings.mipmaps ? TextureLevelCount(static_cast<int32>(width), static_cast<int32>(height), head.type)
                         : 1;
    // The file counts as this conversion's output only when each of these properties equals what
    // the settings would produce now.
    return head.target == kTmTextureTarget2d && head.depth == 1 && head.width == static_cast<int32>(width) &&
           head.height == static_cast<int32>(height) && head.nummipmap == levels &&
           TypeWrittenBy(settings, head.type);
}

tmtexture_freshness TextureFreshness(const tmfilename& source, const tmfilename& written,
                                     const tmtexture_convert_settings& settings) {
    // Order matters: no written file gives kNothing; a source not older than its written file
    // gives kStale; a written file with any extension other than ttx is taken as current; only a
    // ttx file has its head opened and checked.
    if (written.IsEmpty()) return tmtexture_freshness::kNothing;
    if (!IsOlderThan(source, written)) return tmtexture_freshness::kStale;
    if (!written.GetExtension8().EqualsName("ttx")) return tmtexture_freshness::kCurrent;
    return TextureFileWrittenBy(source, written, settings) ? tmtexture_freshness::kCurrent
                                                           : tmtexture_freshness::kForeign;
}

uint32 TextureConvertMode(const tmtexture_convert_settings& settings) {
    // Without compress every keyword gives raw mode; with it, a keyword matching none of the six
    // names gives BC mode.
    if (!settings.compress) return kTmTextureModeRaw;
    const tmstring8& keyword = settings.keyword;
    if (keyword.EqualsName("ttx_bu")) return kTmTextureModeBasisEtc1s;
    if (keyword.EqualsName("ttx_bu_uastc")) return kTmTextureModeBasisUastc;
    if (keyword.EqualsName("ttx_etc2")) return kTmTextureModeEtc2;
    if (keyword.EqualsName("ttc_bu")) return kTmTextureModeTtcBasis;
    if (keyword.EqualsName("ttc_dxt")) return kTmTextureModeTtcBC;
    if (keyword.EqualsName("ttc_etc2")) return kTmTextureModeTtcEtc2;
    return kTmTextureModeBC;
}

tmimage FitTextureSize(const tmfilename& source, const tmimage& image,
                       const tmtexture_convert_settings& settings, std::atomic<uint32>& errors) {
    uint32 width = image.width;
    uint32 height = image.height;
    if (!FitSides(width, height, settings)) {
        const uint32 count = CountConvertError(errors);
        tmsyslog::Error(kTextureConvertChannel,
                        "(texture is not square and n-power2 '%s' (%ux%ux%u). errors=%u)\n\n", source,
                        image.width, image.height, image.components, count);
        return tmimage();
    }
    // When the fitted sides equal the image's, the image is returned as it is without resampling.
    if (width == image.width && height == image.height) return image;
    tmsyslog::Info(kTextureConvertChannel, "scaleto=%dx%d  ", width, height);
    tmimage resized = ResizeImage(image, width, height, kTmResizeLanczos);
    // The failure is counted here, while the log line is left to the resampler.
    if (!resized.IsValid()) CountConvertError(errors);  // the resampler logged why
    return resized;
}

uint32 CombineSpecularAlpha(const tmfilename& source, const tmfilename& target,
                            const tmtexture_convert_settings& settings, tmimage& image,
                            std::atomic<uint32>& errors) {
    // Applies by the target's stem; a four-channel image already has alpha and is left alone.
    if (!target.GetFileStem().EndsWithName("_specular") || image.components == 4) return kTmRuleNotApplicable;
    tmfilename alpha_path;
    // The companion path is the source without its extension plus "_alpha": "tree_specular.tga"
    // looks for "tree_specular_alpha".
    tmfilename::StripExtension(source, alpha_path);
    alpha_path.AppendString8("_alpha");
    const tmimage alpha = LoadCompanion(alpha_path, settings);
    return CombineWithCompanion(source, image, alpha_path, alpha, true, errors);
}

uint32 CombineColorAlpha(const tmfilename& source, const tmfilename& target,
                         const tmtexture_convert_settings& settings, tmimage& image,
                         std::atomic<uint32>& errors) {
    (void)target;
    tmfilename base;
    tmfilename::StripExtension(source, base);
    if (!base.EndsWithName("_color") || image.components == 4) return kTmRuleNotApplicable;
    tmfilename alpha_path;
    // All three candidates are checked and the last one present with a size above 0 wins: with
    // both "_alpha.bmp" and "_alpha.tif" present, the tif is used.
    for (const char* suffix : {"_alpha.bmp", "_alpha.png", "_alpha.tif"}) {
        tmfilename candidate = base.ConcatString8(suffix);
        if (tmsysfile::GetFileSize(candidate) > 0) alpha_path = std::move(candidate);
    }
    if (alpha_path.IsEmpty()) return kTmRuleNotApplicable;
    const tmimage alpha = LoadCompanion(alpha_path, settings);
    return CombineWithCompanion(source, image, alpha_path, alpha, false, errors);
}

uint32 ConvertReflectionMap(const tmfilename& source, const tmfilename& target,
                            const tmtexture_convert_settings& settings, tmimage& image, uint32& mode,
                            std::atomic<uint32>& errors) {
    if (!target.GetFileStem().EndsWithName("_reflection")) return kTmRuleNotApplicable;
    // Only 3- or 4-channel images are accepted, and ReduceTo8Bits runs as part of the check so the
    // loop below works on bytes.
    if ((image.components != 3 && image.components != 4) || !image.ReduceTo8Bits()) {
        const uint32 count = CountConvertError(errors);
        tmsyslog::Error(
            kTextureConvertChannel,
            "(unable to convert reflection map '%s' (%ux%ux%u) wrong number of components. errors=%u)\n\n",
            source, image.width, image.height, image.components, count);
        return kTmRuleFailed;
    }
    // A texel whose first channel is 255 stays as it is; any other has every channel shifted right
    // by one, so 200 becomes 100.
    if (source.GetFileStem().EndsWithName("_gloss")) {
        // Gloss below full strength counts half as reflection.
        const uint64 texels = uint64{image.width} * image.height;
        const uint32 c = image.components;
        uint8* p = image.pixels.data;
        for (uint64 i = 0; i < texels; ++i, p += c) {
            if (p[0] == 255) continue;
            for (uint32 k = 0; k < c; ++k) p[k] = static_cast<uint8>(p[k] >> 1);
        }
    }
    image = ReflectionFromImage(image, 1);
    // Reflection maps are written raw whatever the settings' mode. ConvertTexture tests only for
    // kTmRuleFailed, so the value returned below lets encoding go on.
    mode = kTmTextureModeRaw;
    if (settings.keyword.EqualsName("ttx_etc2") || settings.keyword.EqualsName("ttc_etc2")) {
        tmsyslog::Info(kTextureConvertChannel, "  (reflection_conversion etc/pvr)  ");
    } else {
        tmsyslog::Info(kTextureConvertChannel, "  (reflection_conversion)  ");
    }
    return kTmRuleNotApplicable;
}

tmfilename ConvertedTexturePath(const tmfilename& source, const tmfilename& target,
                                const tmtexture_convert_settings& settings) {
    const tmstring8 extension = source.GetExtension8();
    // Engine-format sources keep the target as given; ttc sources keep its name with the "ttc"
    // extension.
    if (extension.EqualsName("ttx") || extension.EqualsName("tmt") || extension.EqualsName("dds"))
        return target;
    if (extension.EqualsName("ttc")) {
        tmfilename path = target;
        path.SetExtension("ttc");
        return path;
    }
    const tmfilename source_stem = source.GetFileStem();
    // An empty path means ConvertTexture writes nothing for this source: alpha companions other
    // than "decal_alpha" ones, and previews.
    if (source_stem.EndsWithName("_alpha") && !source_stem.EndsWithName("decal_alpha")) return {};
    if (source.GetFileName().FindNameNoCase("preview_") != kTmNotFound) return {};
    const tmfilename target_name = target.GetFileName();
    // Normal maps are tested before the gloss rule, as ConvertTexture turns a normal or bump
    // source into a normal map and skips the companion rules.
    if (NameContains(target_name, u"_normal.")) return target;
    if (NameContains(target_name, u"_bump.")) return BumpToNormalPath(target);
    tmfilename written = target;
    // With white_alpha ConvertTexture skips the companion and reflection rules, so the gloss
    // renaming is skipped here too.
    if (!settings.white_alpha) {
        if (source_stem.EndsWithName("_gloss")) written = GlossToReflectionPath(target);
        // Reflection maps are stored raw, always as ".ttx".
        if (written.GetFileStem().EndsWithName("_reflection")) return written;
    }
    const uint32 mode = TextureConvertMode(settings);
    // Modes from kTmTextureModeTtcBasis to kTmTextureModeTtcEtc2 are treated as the ttc modes,
    // whose output takes the "ttc" extension.
    if (mode >= kTmTextureModeTtcBasis && mode <= kTmTextureModeTtcEtc2) written.SetExtension("ttc");
    return written;
}

bool ConvertTexture(const tmfilename& source, const tmfilename& target_path,
                    const tmtexture_convert_settings& settings, std::atomic<uint32>& errors,
                    std::atomic<uint32>& successes, const tmtexture_write_redirect* redirect) {
    // Textures already in an engine format are rewritten by their own readers.
    const tmstring8 extension = source.GetExtension8();
    if (extension.EqualsName("ttx") || extension.EqualsName("tmt"))
        return ConvertTextureFile(source, target_path, settings, extension.EqualsName("tmt"), errors,
                                  successes, redirect);
    if (extension.EqualsName("dds"))
        return ConvertDds(source, target_path, settings, errors, successes, redirect);
    if (extension.EqualsName("ttc")) return ConvertTtc(source, target_path, errors, successes, redirect);
    tmfilename target = target_path;

    // Normal maps by name: a bump map's normal map replaces it; a newer normal map means nothing to do.
    const tmfilename target_name = target.GetFileName();
    normal_kind kind = normal_kind::kNone;
    tmfilename normal_path;
    if (NameContains(target_name, u"_normal.")) {
        kind = normal_kind::kNormal;
        normal_path = target;
    } else if (NameContains(target_name, u"_bump.")) {
        kind = normal_kind::kBump;
        normal_path = BumpToNormalPath(target);
    }
    // With a redirect the caller has judged what is up to date.
    const bool keep_newer = redirect == nullptr;
    // Returns true without counting a success, so an existing newer normal map is left untouched;
    // with a redirect this check is skipped.
    if (kind != normal_kind::kNone && keep_newer && IsOlderThan(source, normal_path)) return true;

    // Companions are merged into the image they belong to; previews are not textures.
    const tmfilename source_stem = source.GetFileStem();
    // Also true without a success: an "_alpha" image is read as a companion by
    // CombineSpecularAlpha or CombineColorAlpha, not converted on its own.
    if (source_stem.EndsWithName("_alpha") && !source_stem.EndsWithName("decal_alpha")) return true;
    if (source.GetFileName().FindNameNoCase("preview_") != kTmNotFound) return true;

    tmimage image = tmimage::Load(source, settings.bottom_up == 0);
    // Every later step works on 8 bits a channel, so an image that cannot be reduced is reported
    // as invalid.
    if (!image.IsValid() || !image.ReduceTo8Bits()) {
        const uint32 count = CountConvertError(errors);
        tmsyslog::Error(kTextureConvertChannel, "(texture '%s' is invalid. errors=%u)\n\n", source, count);
        return false;
    }
    // Only PNG sources get this check; after it the image is three-channel, which the companion
    // rules need before they combine an alpha image.
    if (source.GetExtension8().EqualsName("png") && HasOnlyWhiteAlpha(image)) {
        tmsyslog::Info(kTextureConvertChannel,
                       "image '%s' has 4 components but alpha channel is only white. converting to RGB\n",
                       source);
        image.ConvertToRGB();
    }
    if (LacksPowerOfTwoSides(image.width, image.height, settings)) {
        const uint32 count = CountConvertError(errors);
        tmsyslog::Error(kTextureConvertChannel,
                        "(image '%s' dimensions is not power of two -> %u x %u. errors=%u)\n\n", source,
                        image.width, image.height, count);
        return false;
    }
    // FitTextureSize counts and logs its own failures, so a plain return is enough here.
    image = FitTextureSize(source, image, settings, errors);
    if (!image.IsValid()) return false;

    uint32 mode = TextureConvertMode(settings);
    bool companions = true;
    // white_alpha needs a one-channel source; the result is white RGBA with the channel as alpha,
    // and the companion rules are skipped for it.
    if (settings.white_alpha) {
        if (image.components != 1) {
            const uint32 count = CountConvertError(errors);
            tmsyslog::Error(kTextureConvertChannel,
                            "(expand alpha to white_alpha. image '%s' is not a one component image. size=%u "
                            "x %u. errors=%u)\n\n",
                            source, image.width, image.height, count);
            return false;
        }
        tmsyslog::Info(kTextureConvertChannel, "converting one component image '%s' %ux%u to white alpha\n",
                       source, image.width, image.height);
        image = WhiteWithAlpha(image);
        companions = false;
    }
    // Normal maps are encoded in the normal mode; a bump source is first turned into a normal map
    // and written under the normal map's name.
    if (kind != normal_kind::kNone) {
        mode = kTmTextureModeBCNormal;
        if (kind == normal_kind::kBump) {
            image = BumpToNormal(image, 1.0);
            target = normal_path;
        } else {
            image = NormalToTwoChannels(image);
        }
        companions = false;
    }
    if (companions) {
        // The rules run in order: a specular companion first, then a colour companion, and only
        // when neither combined does the gloss and reflection handling run.
        uint32 rule = CombineSpecularAlpha(source, target, settings, image, errors);
        if (rule == kTmRuleFailed) return false;
        if (rule != kTmRuleDone) rule = CombineColorAlpha(source, target, settings, image, errors);
        if (rule == kTmRuleFailed) return false;
        if (rule != kTmRuleDone) {
            if (source_stem.EndsWithName("_gloss")) {
                // A gloss source is written as a reflection map, and skipped when that file is
                // newer and no redirect is given.
                target = GlossToReflectionPath(target);
                if (keep_newer && IsOlderThan(source, target)) return true;
            }
            if (ConvertReflectionMap(source, target, settings, image, mode, errors) == kTmRuleFailed)
                return false;
        }
    }

    // The encoder counts and logs its own failures, so a success is counted only once the levels
    // are written.
    if (!EncodeTextureLevels(image, target, mode, settings.mipmaps != 0, settings.compressed_file != 0,
                             errors, redirect))
        return false;
    successes.fetch_add(1, std::memory_order_relaxed);
    return true;
}
