/*
 * Describes each texture type's level layout and turns sizes into byte counts, single levels or
 * whole mip chains, which the loaders use to size level data. It also maps type and target codes
 * to their stored names and back. tmtexturevalue keeps its codes and names in step: Set and the
 * constructors write the names from the codes through UpdateNames, and after a record is read
 * ReadNames sets the codes from the names. Handles share one block made by MakeShared; copy and
 * move assignment order the reference changes so that the block held before is released last.
 */
#include "texture/tmtexture.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "foundation/tmhashname.h"
#include "foundation/tmsyslog.h"
#include "reflection/tmrecord_desc.h"

// Only these members are stored, under these names, so a value read from a record has its names
// but still the codes from construction until ReadNames runs.
TM_RECORD_BEGIN(tmtexturevalue)
    TM_MEMBER_NAMED("type", type_name)
    TM_MEMBER_NAMED("target", target_name)
    TM_MEMBER(width)
    TM_MEMBER(height)
    TM_MEMBER(depth)
    TM_MEMBER(nummipmap)
    TM_MEMBER(data)
TM_RECORD_END()

namespace {

// The log channel for every line written here.
constexpr tmhashname kTextureChannel = "tmxgl";

// How one level of a type is laid out: bytes per texel, or bytes per block of footprint x footprint texels.
struct type_row {
    std::string_view name;
    uint32 components;
    uint32 footprint;  // 1 for uncompressed types
    uint32 unit_bytes;
};

// Indexed by type code, so the rows must stay in the order of the type enum; the array size ties
// their count to kTmTextureTypeCount.
constexpr std::array<type_row, kTmTextureTypeCount> kTypeRows = {{
    {"type_r", 1, 1, 1},
    {"type_rg", 2, 1, 2},
    {"type_rgba", 4, 1, 4},
    {"type_r_32f", 1, 1, 4},
    {"type_rg_32f", 2, 1, 8},
    {"type_rgb_32f", 3, 1, 12},
    {"type_rgba_32f", 4, 1, 16},
    {"type_r_16f", 1, 1, 2},
    {"type_rg_16f", 2, 1, 4},
    {"type_rgba_16f", 4, 1, 8},
    {"type_rgb_s3tc_dxt1", 3, 4, 8},
    {"type_rgba_s3tc_dxt3", 4, 4, 16},
    {"type_rgba_s3tc_dxt5", 4, 4, 16},
    {"type_rgba_s3tc_dxt1", 4, 4, 8},
    {"type_r_rgtc1", 1, 4, 8},
    {"type_rg_rgtc2", 2, 4, 16},
    {"type_rgb_etc2", 3, 4, 8},
    {"type_rgba_etc2", 4, 4, 16},
    {"type_depthmap", 1, 1, 1},
    {"type_depthmap_stencil", 2, 1, 2},
    {"type_r_8ui", 1, 1, 1},
    {"type_buffer", 1, 1, 1},
    {"type_basisu", 4, 1, 4},
    {"type_rgb_bc7", 3, 4, 16},
    {"type_rgba_bc7", 4, 4, 16},
    {"type_rgb_astc_4x4", 3, 4, 16},
    {"type_rgba_astc_4x4", 4, 4, 16},
    {"type_rgb_astc_6x6", 3, 6, 16},
    {"type_rgba_astc_6x6", 4, 6, 16},
    {"type_rgb_astc_8x8", 3, 8, 16},
    {"type_rgba_astc_8x8", 4, 8, 16},
}};

// Indexed by target code, in the order of the target enum.
constexpr std::array<std::string_view, kTmTextureTargetCount> kTargets = {
    "target_2d", "target_3d", "target_cubemap", "target_2d_array", "target_1d", "target_buffer",
};

// Type names a reader accepts, by hash. The float types with fewer than three channels, the depth-stencil
// map and the 8-bit integer type are written but not read back.
struct accepted_type {
    uint64 hash;
    uint32 type;
};
// Searched linearly by ReadNames; a code missing here is still named by kTypeRows but makes
// ReadNames fail.
constexpr accepted_type kAcceptedTypes[] = {
    {"type_r"_tmhash, kTmTextureTypeR},
    {"type_rg"_tmhash, kTmTextureTypeRg},
    {"type_rgba"_tmhash, kTmTextureTypeRgba},
    {"type_rgb_32f"_tmhash, kTmTextureTypeRgb32f},
    {"type_rgba_32f"_tmhash, kTmTextureTypeRgba32f},
    {"type_rgba_16f"_tmhash, kTmTextureTypeRgba16f},
    {"type_rgb_s3tc_dxt1"_tmhash, kTmTextureTypeRgbDxt1},
    {"type_rgba_s3tc_dxt3"_tmhash, kTmTextureTypeRgbaDxt3},
    {"type_rgba_s3tc_dxt5"_tmhash, kTmTextureTypeRgbaDxt5},
    {"type_rgba_s3tc_dxt1"_tmhash, kTmTextureTypeRgbaDxt1},
    {"type_r_rgtc1"_tmhash, kTmTextureTypeRRgtc1},
    {"type_rg_rgtc2"_tmhash, kTmTextureTypeRgRgtc2},
    {"type_rgb_etc2"_tmhash, kTmTextureTypeRgbEtc2},
    {"type_rgba_etc2"_tmhash, kTmTextureTypeRgbaEtc2},
    {"type_depthmap"_tmhash, kTmTextureTypeDepthmap},
    {"type_buffer"_tmhash, kTmTextureTypeBuffer},
    {"type_basisu"_tmhash, kTmTextureTypeBasisu},
    {"type_rgb_bc7"_tmhash, kTmTextureTypeRgbBc7},
    {"type_rgba_bc7"_tmhash, kTmTextureTypeRgbaBc7},
    {"type_rgb_astc_4x4"_tmhash, kTmTextureTypeRgbAstc4x4},
    {"type_rgba_astc_4x4"_tmhash, kTmTextureTypeRgbaAstc4x4},
    {"type_rgb_astc_6x6"_tmhash, kTmTextureTypeRgbAstc6x6},
    {"type_rgba_astc_6x6"_tmhash, kTmTextureTypeRgbaAstc6x6},
    {"type_rgb_astc_8x8"_tmhash, kTmTextureTypeRgbAstc8x8},
    {"type_rgba_astc_8x8"_tmhash, kTmTextureTypeRgbaAstc8x8},
};

// Any hash that matches no case, "target_2d" itself included, gives target 2d, so a target name
// never makes reading fail.
uint32 TargetFromName(uint64 hash) {
    switch (hash) {
        case "target_1d"_tmhash:
            return kTmTextureTarget1d;
        case "target_3d"_tmhash:
            return kTmTextureTarget3d;
        case "target_2d_array"_tmhash:
            return kTmTextureTarget2dArray;
        case "target_cubemap"_tmhash:
            return kTmTextureTargetCubemap;
        case "target_buffer"_tmhash:
            return kTmTextureTargetBuffer;
        default:
            return kTmTextureTarget2d;
    }
}

// Every whole group of 3 bytes becomes the 3 bytes and 255; a shorter tail is dropped.
void WidenRgbToRgba(tmbytes& data) {
    // Integer division drops the tail: 7 bytes make 2 groups, giving 8 bytes with the seventh
    // input byte lost.
    const uint64 groups = data.Size() / 3;
    tmbytes widened;
    widened.Resize(groups * 4);
    for (uint64 i = 0; i < groups; ++i) {
        widened[i * 4 + 0] = data[i * 3 + 0];
        widened[i * 4 + 1] = data[i * 3 + 1];
        widened[i * 4 + 2] = data[i * 3 + 2];
        widened[i * 4 + 3] = 255;
    }
    data = std::move(widened);
}

// Clamps negative sides to 0, so a level with a negative side has 0 bytes instead of wrapping in
// the unsigned arithmetic.
uint64 Side(int32 side) {
    return side < 0 ? 0 : static_cast<uint64>(side);
}

// A side of 1 or less, including 0 and negatives, is returned unchanged, so repeated halving
// settles at 1 instead of reaching 0.
int32 Halve(int32 side) {
    return side > 1 ? side / 2 : side;
}

}  // namespace

std::string_view TextureTypeName(uint32 type) {
    // An out-of-range code gives an empty view, which UpdateNames treats as no name to write.
    return type < kTypeRows.size() ? kTypeRows[type].name : std::string_view();
}

std::string_view TextureTargetName(uint32 target) {
    return target < kTargets.size() ? kTargets[target] : std::string_view();
}

uint32 TextureTypeComponents(uint32 type) {
    return type < kTypeRows.size() ? kTypeRows[type].components : 4;
}

uint64 TextureLevelBytes(int32 width, int32 height, uint32 type) {
    // Unknown codes use an uncompressed 4-byte row, matching TextureTypeComponents' default of 4.
    const type_row row = type < kTypeRows.size() ? kTypeRows[type] : type_row{"", 4, 1, 4};
    const uint64 f = row.footprint;
    // Each side is rounded up to whole blocks: dxt1 (footprint 4, 8 bytes) at 10x6 gives (13/4)=3
    // by (9/4)=2 blocks, 6 x 8 = 48 bytes; rgba 3x3 gives 9 x 4 = 36.
    return (Side(width) + f - 1) / f * ((Side(height) + f - 1) / f) * row.unit_bytes;
}

int32 TextureLevelCount(int32 width, int32 height, uint32 type) {
    int32 w = std::max(width, 1);
    int32 h = std::max(height, 1);
    int32 levels = 1;
    // Counts halvings until both sides are 1: 256x64 halves 8 times on the width while the height
    // stays 1 after reaching it, giving 9 levels; 5x3 goes 5,2,1 and 3,1,1, giving 3.
    while (w > 1 || h > 1) {
        w = Halve(w);
        h = Halve(h);
        ++levels;
    }
    // With ETC2, 256x64 gives 7 levels; a 1x1 image still gives 1.
    if (type == kTmTextureTypeRgbEtc2 || type == kTmTextureTypeRgbaEtc2) levels = std::max(levels - 2, 1);
    return levels;
}

uint64 TextureLevelsBytes(int32 width, int32 height, uint32 type, int32 levels) {
    uint64 total = 0;
    for (int32 level = 0; level < levels; ++level) {
        // Each level rounds up on its own, so rgba 4x4 over 3 levels is 64 + 16 + 4 = 84 bytes.
        total += TextureLevelBytes(width, height, type);
        width = Halve(width);
        height = Halve(height);
    }
    return total;
}

uint64 TextureDataBytes(int32 width, int32 height, uint32 type, bool with_mips) {
    if (!with_mips) return TextureLevelBytes(width, height, type);
    return TextureLevelsBytes(width, height, type, TextureLevelCount(width, height, type));
}

// --- tmtexturevalue ---

tmtexturevalue::tmtexturevalue(uint32 clamp_s, uint32 clamp_t, float32 uv_scale, const tmfilename& path)
    : clamp_s(clamp_s), clamp_t(clamp_t), uv_scale(uv_scale), path(path) {
    UpdateNames();
}

tmtexturevalue::tmtexturevalue(tmtexturevalue&& source) noexcept
    : type(source.type),
      target(source.target),
      type_name(std::move(source.type_name)),
      target_name(std::move(source.target_name)),
      width(source.width),
      height(source.height),
      depth(source.depth),
      clamp_s(source.clamp_s),
      clamp_t(source.clamp_t),
      uv_scale(source.uv_scale),
      nummipmap(source.nummipmap),
      path(std::move(source.path)),
      data(std::move(source.data)) {}

void tmtexturevalue::Destroy() {
    data.Destroy();
    type_name.Destroy();
    target_name.Destroy();
    path.Destroy();
}

void tmtexturevalue::Set(uint32 new_type, uint32 new_target, int32 new_width, int32 new_height,
                         int32 new_depth, tmbytes& new_data, int32 new_nummipmap) {
    type = new_type;
    target = new_target;
    width = new_width;
    height = new_height;
    depth = new_depth;
    nummipmap = new_nummipmap;
    // Passing this texture's own list exchanges nothing; otherwise the caller's list receives the
    // bytes held before.
    if (&new_data != &data) std::swap(data, new_data);
    UpdateNames();
}

void tmtexturevalue::UpdateNames() {
    const std::string_view target_text = TextureTargetName(target);
    // Out-of-range codes leave the previous name in place rather than clearing it.
    if (!target_text.empty()) target_name.AssignText(target_text.size(), target_text.data());
    const std::string_view type_text = TextureTypeName(type);
    if (!type_text.empty()) type_name.AssignText(type_text.size(), type_text.data());
}

bool tmtexturevalue::ReadNames() {
    // The target is set first and never fails, whatever the type name turns out to be.
    target = TargetFromName(target_name.Hash());

    const uint64 hash = type_name.Hash();
    // Set before the search, so every path that finds no accepted type, including the failing one,
    // leaves rgba.
    type = kTmTextureTypeRgba;
    for (const accepted_type& accepted : kAcceptedTypes) {
        if (accepted.hash == hash) {
            type = accepted.type;
            return true;
        }
    }
    if (hash == "type_rgb"_tmhash) {
        // The data widens in place, and the name becomes "type_rgba" so that writing the value out
        // again stores it as the layout it now has.
        WidenRgbToRgba(data);
        type_name.AssignName("type_rgba");
        return true;
    }
    tmsyslog::Error(kTextureChannel, "(unknown typename '%s' for texture '%s')\n", type_name, path);
    return false;
}

// --- tmtexture_handle ---

// Records hold handles and are addressed by member offsets.
static_assert(std::is_standard_layout_v<tmtexture_handle>);
static_assert(std::is_standard_layout_v<tmtexturevalue>);

tmtexture_handle& tmtexture_handle::operator=(const tmtexture_handle& source) noexcept {
    // Assigning the shared_ptr takes the new reference before dropping the old one, so assigning a
    // handle to itself, or to one sharing its block, never frees the block in between.
    block_ = source.block_;  // the new reference is taken before the old one is released
    return *this;
}

tmtexture_handle& tmtexture_handle::operator=(tmtexture_handle&& source) noexcept {
    if (this != &source) {
        // After the swap the source holds this handle's old block, and releasing it there frees
        // that block only if no other handle holds it.
        block_.swap(source.block_);
        source.Release();
    }
    return *this;
}

tmtexture_handle tmtexture_handle::MakeShared(tmtexturevalue&& value) {
    // make_shared places the block and its reference counts in one allocation; the block is not in
    // the cache, and its cached flag stays false.
    return tmtexture_handle(std::make_shared<tmtexture_block>(std::move(value)));
}
