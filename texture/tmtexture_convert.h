#pragma once
// The texture conversion: one image of an airport becomes the texture file the simulator loads on the
// configured platform. The naming rules of the material system apply on the way: companion alpha images are
// merged in ("_specular", "_color"), bump maps become normal maps ("_bump." -> "_normal.", BC5), normal maps
// keep two channels, gloss maps become one-channel raw reflection maps ("_gloss" -> "_reflection"); then the
// size is checked and fitted and the image is handed to the level encoder (tmtexture_encode.h).
//
//   tmtexture_convert_settings settings;                 // desktop: BC levels, mips, at most 2048
//   std::atomic<uint32> errors{0}, successes{0};
//   ConvertTexture(folder + "x_bump.png", out + "x_bump.ttx", settings, errors, successes);  // x_normal.ttx
//
// Textures already in an engine format are rewritten instead: a ".ttx" (a basis one transcoded) or "tmt"
// becomes a ".ttx" as it is; a "dds" too, unless it lacks the mips the settings want or the platform wants
// ETC2, when its level 0 is decoded and encoded again; a "ttc" is written again, lzham-compressed, as the
// target with the extension "ttc". Failures: "(texture '%s' is invalid. errors=%u)" (an unreadable ttx,
// tmt or dds), "(ttc file '%s' is invalid. errors=%u)", "(texture '%s' issue compressing. errors=%u)"
// (counted besides the encoder's own error) and "(unable to write texture '%s'. errors=%u)".
//
// The rules look at file names, never at folders. Every image is 8 bits a channel right after loading.
// Log lines go to channel "dummy"; a failure is one error line counted in `errors` (a message showing
// "errors=%u" shows the count just after its own increment) and false. A source skipped by a rule gives
// true and counts nothing; a written target counts one success.
//
// Threads: ConvertTexture runs on many threads at once, one call per image; the counters are shared
// (atomic). Targets are written under a temporary name and renamed into place, so two calls writing one
// target (x_bump.png and x_normal.png) leave one whole file, the last one's.

#include <atomic>
#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "texture/tmimage.h"
#include "texture/tmtexture_encode.h"

// The per-platform settings, as the export fills them; the defaults are the desktop platform's.
struct tmtexture_convert_settings {
    uint8 compress = 1;             // 0: levels stored raw (mode 0) whatever the keyword
    uint8 bottom_up = 0;            // images are read with their bottom row first
    uint8 mipmaps = 1;              // build and store the whole mip chain
    int32 max_size = 2048;          // largest side allowed, in texels (below 1 counts as 1)
    int32 extra_halvings = 0;       // halvings always applied before the size limit
    uint8 make_square = 0;          // resize to the nearest power-of-two square (no power-of-two check)
    uint8 white_alpha = 0;          // a one-channel image becomes white RGBA with the channel as alpha
    uint8 drop_alpha = 0;           // DXT3 and DXT5 sources keep only their colour
    uint8 require_square_pow2 = 1;  // an image that is not a square power of two is an error
    uint8 compressed_file = 1;      // the output is lzham-compressed
    tmstring8 keyword = tmstring8::InitFromCString("ttx_dxt");  // target keyword
};

// The conversion mode of the settings (tmtexture_encode.h): 0 without compress, else by the keyword
// ("ttx_dxt" 1, "ttx_bu" 2, "ttx_bu_uastc" 3, "ttx_etc2" 6, "ttc_bu" 8, "ttc_dxt" 9, "ttc_etc2" 10; any
// other text 1).
uint32 TextureConvertMode(const tmtexture_convert_settings& settings);

// True when the ".ttx" file at texture is one that ConvertTexture under the settings writes from the image
// at source (a "png", "tif" or "bmp"), as the file's head tells (LoadTtxFileHead: its levels are not
// read) and the image's header (ReadImageFileSize: no texel decoded): a 2-D texture of a type of the
// settings' mode ("ttx_dxt": BC1, BC3, BC4; "ttx_bu", "ttx_bu_uastc": a basis file; "ttx_etc2": ETC2 RGB and
// RGBA and raw two-channel levels; without compress: raw levels), or of the types every mode writes (BC5
// normal maps, raw one-channel reflection maps); with the sides the settings give the image (as
// FitTextureSize fits them: at most max_size) and the level count they store (the whole chain with
// mipmaps, else 1). A texture that other settings wrote fails it where those settings write another type,
// size or level count, as when the platform changed; one they write alike passes. False for a file that
// is no texture, an image whose sides cannot be read and an image the conversion refuses for its size.
bool TextureFileWrittenBy(const tmfilename& source, const tmfilename& texture,
                          const tmtexture_convert_settings& settings);

// What a conversion of the image at source finds of the file it writes (written: ConvertedTexturePath of
// the source and its target), judged by the files' times, for a conversion that keeps no record of its
// sources. The program judges its airports' textures by content instead, by what their conversion read
// (converter/tmairport_pd_images.h).
enum class tmtexture_freshness : uint8 {
    kNothing,  // the naming rules skip the source (written is empty): nothing to convert
    kStale,    // written is missing, or not newer than the image: to be converted
    kCurrent,  // newer than the image, and a ".ttx" the settings write from it (TextureFileWrittenBy), or a
               // "ttc" container (judged by age alone): to be kept
    kForeign,  // newer than the image, but a ".ttx" the settings do not write: to be converted again
};
tmtexture_freshness TextureFreshness(const tmfilename& source, const tmfilename& written,
                                     const tmtexture_convert_settings& settings);

// Converts the source file into the target (the ".ttx" path of the source's stem in the output folder;
// the rules may change it). True when the target was written or a rule skipped the source. A normal or
// reflection map that is newer than its image is kept as it is (true, nothing written). With a redirect,
// every file the conversion writes goes where the redirect says for it (its file names, and the rules that
// read them, stay the target's), and the caller has judged what is up to date: the source is converted
// whatever maps lie beside the target.
bool ConvertTexture(const tmfilename& source, const tmfilename& target,
                    const tmtexture_convert_settings& settings, std::atomic<uint32>& errors,
                    std::atomic<uint32>& successes, const tmtexture_write_redirect* redirect = nullptr);

// The file that ConvertTexture writes for this source and target, by the naming rules alone: the ".ttc"
// beside the target for a "ttc" source; the target for "ttx", "tmt" and "dds" sources; empty for the
// sources the rules skip ("_alpha" companions other than "decal_alpha", "preview_" names). For an image:
// the normal-map path for a "_bump." target (file name), the target for a "_normal." one; for a stem
// ending with "_gloss", the "_reflection" target unless white_alpha or a normal-map name takes it; a
// "_reflection" target stays (reflection maps are raw ".ttx"); any other image's target takes the
// extension "ttc" in the "ttc" modes (keywords "ttc_bu", "ttc_dxt", "ttc_etc2"). Reads no file, so it
// cannot see what only the content decides: a one- or two-channel image under "ttc_etc2" is written raw
// as the ".ttx" target, and a "dds" source of one level (with mipmaps set) is encoded again, under a
// "ttc" keyword as ".ttc".
tmfilename ConvertedTexturePath(const tmfilename& source, const tmfilename& target,
                                const tmtexture_convert_settings& settings);

// The image fitted to the settings: a size that is not a square power of two fails with
// require_square_pow2 ("(texture is not square and n-power2 '%s' (%ux%ux%u). errors=%u)", counted), or
// with make_square becomes the nearer power-of-two square (the larger on a tie); then both sides are halved
// for each of extra_halvings and while a side is above max_size (never below 1). A changed size logs
// "scaleto=%dx%d  " and resamples the image once (Lanczos). Empty on failure.
tmimage FitTextureSize(const tmfilename& source, const tmimage& image,
                       const tmtexture_convert_settings& settings, std::atomic<uint32>& errors);

// Results of the companion and reflection rules.
enum : uint32 {
    kTmRuleDone = 0,           // the rule changed the image
    kTmRuleFailed = 1,         // an error was logged and counted
    kTmRuleNotApplicable = 2,  // the rule does not apply (or left nothing to do)
};

// A "_specular" target (file stem) whose image lacks alpha takes it from the companion: the source path
// without its extension + "_alpha", any image extension. It must have the image's size, the image 3
// channels: the image becomes RGBA ("  (specular_alpha_combine)  "), else the specular_rgb error line.
uint32 CombineSpecularAlpha(const tmfilename& source, const tmfilename& target,
                            const tmtexture_convert_settings& settings, tmimage& image,
                            std::atomic<uint32>& errors);
// A "_color" source (path without its extension) whose image lacks alpha takes it from the last existing
// non-empty one of <path>_alpha.bmp, .png and .tif (none: not applicable); sizes and channels as above
// ("  (color_alpha_combine)  ", else the color_rgb error line).
uint32 CombineColorAlpha(const tmfilename& source, const tmfilename& target,
                         const tmtexture_convert_settings& settings, tmimage& image,
                         std::atomic<uint32>& errors);
// A "_reflection" target (file stem): a 3- or 4-channel image becomes its first channel alone, stored raw
// (mode 0); a "_gloss" source first has every texel whose first channel is below 255 halved. Other channel
// counts fail with the reflection map error line. Returns kTmRuleFailed or kTmRuleNotApplicable.
uint32 ConvertReflectionMap(const tmfilename& source, const tmfilename& target,
                            const tmtexture_convert_settings& settings, tmimage& image, uint32& mode,
                            std::atomic<uint32>& errors);
