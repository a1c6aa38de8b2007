/*
 * Holds the constant table of shader texture slots, the lookups over it, and the members of the
 * material texture slot record. FindByNumber, FindByHash and SetIndexName each scan kTable front
 * to back and take the first match. The first two return the fallback row on a miss, while
 * SetIndexName logs and keeps the slot's row. The stored name and repeat flags are copies that
 * SetTexture and GetTextureName refresh from an attached texture, while the clamp, repeat and uv
 * getters read the texture whenever one is attached.
 */
#include "xgl/tmtexture_slot.h"

#include <array>
#include <utility>

#include "foundation/tmsyslog.h"
#include "reflection/tmrecord_desc.h"
#include "xgl/tmxgl_log.h"

namespace {

using row = tmtexture_slot;

// Every shader texture slot, in lookup order.
constexpr std::array<tmtexture_slot, kTmTextureSlotCount> kTable = {
    row::Make(0, "TM_TEXTURE_0", 0, 2, "0"),
    row::Make(1, "TM_TEXTURE_1", 0, 2, "1"),
    row::Make(2, "TM_TEXTURE_2", 0, 2, "2"),
    row::Make(3, "TM_TEXTURE_3", 0, 2, "3"),
    row::Make(4, "TM_TEXTURE_4", 0, 2, "4"),
    row::Make(5, "TM_TEXTURE_5", 0, 2, "5"),
    row::Make(6, "TM_TEXTURE_6", 0, 2, "6"),
    row::Make(7, "TM_TEXTURE_7", 0, 2, "7"),
    row::Make(8, "TM_TEXTURE_8", 0, 2, "8"),
    row::Make(9, "TM_TEXTURE_9", 0, 2, "9"),
    row::Make(10, "TM_TEXTURE_10", 0, 2, "10"),
    row::Make(11, "TM_TEXTURE_ARRAY_0", 1, 2, "array_0"),
    row::Make(12, "TM_TEXTURE_3D_0", 5, 2, "3d0"),
    row::Make(13, "TM_TEXTURE_3D_1", 5, 2, "3d1"),
    row::Make(14, "TM_TEXTURE_DIFFUSE", 0, 2, "diffuse"),
    row::Make(15, "TM_TEXTURE_NORMAL", 0, 2, "normal"),
    row::Make(16, "TM_TEXTURE_SPECULAR", 0, 2, "specular"),
    row::Make(17, "TM_TEXTURE_AMBIENT", 0, 2, "ambient"),
    row::Make(18, "TM_TEXTURE_REFLECTION", 0, 2, "reflection"),
    row::Make(19, "TM_TEXTURE_ENVIRONMENT", 2, 2, "environment"),
    row::Make(20, "TM_TEXTURE_INTERIOR", 2, 2, "interior"),
    row::Make(21, "TM_TEXTURE_CAUSTICS", 1, 2, "caustics"),
    row::Make(22, "TM_TEXTURE_LUMINANCE", 0, 2, "luminance"),
    row::Make(23, "TM_TEXTURE_ILLUMINATION", 0, 2, "illumination"),
    row::Make(24, "TM_TEXTURE_DIFFUSE1", 0, 2, "diffuse1"),
    row::Make(25, "TM_TEXTURE_DETAIL_DIFFUSE", 0, 2, "detail_diffuse"),
    row::Make(26, "TM_TEXTURE_DETAIL_NORMAL", 0, 2, "detail_normal"),
    row::Make(27, "TM_TEXTURE_DETAIL_SPECULAR", 0, 2, "detail_specular"),
    row::Make(29, "TM_TEXTURE_DECAL_DIFFUSE", 0, 2, "decal_diffuse"),
    row::Make(28, "TM_TEXTURE_DECAL_ALPHA", 0, 2, "decal_alpha"),
    row::Make(30, "TM_TEXTURE_VERTEX_DATA", 0, 1, "vertex_data"),
    row::Make(31, "TM_TEXTURE_BONE_TRANSFORM", 6, 1, "bone_transform"),
    row::Make(32, "TM_TEXTURE_TREE_DATA_POSITION", 6, 1, "tree_data_position"),
    row::Make(33, "TM_TEXTURE_TREE_DATA_OTHER", 6, 1, "tree_data_other"),
    row::Make(34, "TM_TEXTURE_TREE_DATA_2D_POSITION", 0, 1, "tree_data_2d_position"),
    row::Make(35, "TM_TEXTURE_TREE_DATA_2D_OTHER", 0, 1, "tree_data_2d_other"),
    row::Make(36, "TM_TEXTURE_TREE_IMAGES", 1, 2, "tree_images"),
    row::Make(37, "TM_TEXTURE_DIFFUSE_ARRAY", 1, 2, "diffuse_array"),
    row::Make(38, "TM_TEXTURE_NORMAL_ARRAY", 1, 2, "normal_array"),
    row::Make(39, "TM_TEXTURE_SPECULAR_ARRAY", 1, 2, "specular_array"),
    row::Make(40, "TM_TEXTURE_REFLECTION_ARRAY", 1, 2, "reflection_array"),
    row::Make(41, "TM_TEXTURE_DETAIL_DIFFUSE_ARRAY", 1, 2, "detail_diffuse_array"),
    row::Make(42, "TM_TEXTURE_DETAIL_NORMAL_ARRAY", 1, 2, "detail_normal_array"),
    row::Make(43, "TM_TEXTURE_DETAIL_SPECULAR_ARRAY", 1, 2, "detail_specular_array"),
    row::Make(44, "TM_TEXTURE_LUMINANCE_ARRAY", 1, 2, "luminance_array"),
    row::Make(45, "TM_TEXTURE_TERRAIN_DIFFUSE_ARRAY", 1, 2, "terrain_diffuse_array"),
    row::Make(46, "TM_TEXTURE_TERRAIN_INDEX", 0, 2, "terrain_index"),
    row::Make(47, "TM_TEXTURE_TERRAIN_ARRAY", 1, 2, "terrain_array"),
    row::Make(48, "TM_TEXTURE_SHADOWMAP_MAP", 0, 2, "shadowmap_map"),
    row::Make(49, "TM_TEXTURE_SHADOWMAP_MAP_ARRAY", 1, 2, "shadowmap_map_array"),
    row::Make(50, "TM_TEXTURE_SHADOWMAP_LOOKUP", 0, 2, "shadowmap_lookup"),
};

// The texture's file name up to its first '.'.
tmstring16 TextureNameOf(const tmtexturevalue& texture) {
    // Example: a file name "rock.diff.dds" gives "rock"; the directory part is dropped before the
    // '.' is searched.
    const tmfilename file_name = texture.path.GetFileName();
    return tmstring16::FromView(file_name.View().substr(0, file_name.FindChar(u'.')));
}

}  // namespace

// Slot numbers 0 to 50 each occur once in kTable, so 29 finds the decal_diffuse row even though it
// stands before slot 28. A miss such as 51 gives the fallback row, whose slot number 11 equals
// that of the array_0 row.
tmtexture_slot tmtexture_slot::FindByNumber(uint32 slot_number) {
    for (const tmtexture_slot& r : kTable) {
        if (r.slot_number == slot_number) return r;
    }
    return kTmTextureSlotFallback;
}

// The caller's mode replaces the row's own mode on a hit and on a miss. Example: the hash of
// "vertex_data" with mode 2 gives slot 30 with mode 2 instead of the table's 1; an unknown hash
// gives slot 11, "error", mode 2.
tmtexture_slot tmtexture_slot::FindByHash(uint64 index_name_hash, uint32 mode) {
    tmtexture_slot result = kTmTextureSlotFallback;
    for (const tmtexture_slot& r : kTable) {
        if (r.index_name_hash == index_name_hash) {
            result = r;
            break;
        }
    }
    result.mode = mode;
    return result;
}

tm_tmtexture_index_pair tm_tmtexture_index_pair::InitByIndexName(std::string_view index_name,
                                                                 const tmstring16& texture_name,
                                                                 bool repeat) {
    tm_tmtexture_index_pair pair;
    pair.texture_name.CopyAssign(texture_name);
    pair.repeat_s = repeat;
    pair.repeat_t = repeat;
    // The name and flags are set first so that the error line of a miss can print the texture
    // name.
    pair.SetIndexName(index_name);
    return pair;
}

tm_tmtexture_index_pair tm_tmtexture_index_pair::InitWithTexture(const tmtexture_slot& row,
                                                                 tmtexture_handle texture) {
    tm_tmtexture_index_pair pair;
    // The row is copied as given, not looked up again, so a mode set by FindByHash survives.
    pair.slot = row;
    pair.SetTexture(std::move(texture));
    return pair;
}

// Compares the full text, not the hash; a match replaces the whole row, mode included.
bool tm_tmtexture_index_pair::SetIndexName(std::string_view index_name) {
    for (const tmtexture_slot& r : kTable) {
        if (r.index_name == index_name) {
            slot = r;
            return true;
        }
    }
    tmsyslog::Error(kTmXglChannel, "(index name '%s' not supported.  texture='%s')\n", index_name,
                    texture_name);
    return false;
}

void tm_tmtexture_index_pair::SetTexture(tmtexture_handle new_texture) {
    // An empty handle still replaces the held texture but keeps the stored name and flags.
    // Example: clamp_s 0 and clamp_t 1 give repeat_s true and repeat_t false.
    if (const tmtexturevalue* value = new_texture.Get()) {
        texture_name = TextureNameOf(*value);
        repeat_s = value->clamp_s == 0;
        repeat_t = value->clamp_t == 0;
    }
    // Moved last, because the value is read through new_texture above.
    texture = std::move(new_texture);
}

// Recomputes the name on every call and assigns only when it differs, so the returned reference
// always points at the member.
const tmstring16& tm_tmtexture_index_pair::GetTextureName() {
    if (const tmtexturevalue* value = texture.Get()) {
        tmstring16 name = TextureNameOf(*value);
        if (!texture_name.Equals(name.View())) texture_name = std::move(name);
    }
    return texture_name;
}

bool tm_tmtexture_index_pair::GetClampS() const {
    // While a texture is attached, its flag wins, so SetRepeatS shows no effect until the texture
    // is gone.
    return texture ? texture.GetClampS() != 0 : !repeat_s;
}

bool tm_tmtexture_index_pair::GetClampT() const {
    return texture ? texture.GetClampT() != 0 : !repeat_t;
}

// Logs on every call that finds no texture.
bool tm_tmtexture_index_pair::IsInvalid() const {
    if (texture) return false;
    tmsyslog::Error(kTmXglChannel, "(remove invalid texture at index '%s')\n", slot.index_name);
    return true;
}

// Without a texture, the getters already return the stored values, so there is nothing to copy.
void tm_tmtexture_index_pair::SyncFromTexture() {
    if (!texture) return;
    repeat_s = GetRepeatS();
    repeat_t = GetRepeatT();
    uvscaling = GetUvScaling();
}

tmstring8 tm_tmtexture_index_pair::GetChannel() const {
    return tmstring8::InitFromCountedText(slot.index_name.size(), slot.index_name.data());
}

bool tm_tmtexture_index_pair::GetRepeatS() const {
    return texture ? texture.GetClampS() == 0 : repeat_s;
}

bool tm_tmtexture_index_pair::GetRepeatT() const {
    return texture ? texture.GetClampT() == 0 : repeat_t;
}

float32 tm_tmtexture_index_pair::GetUvScaling() const {
    return texture ? texture->uv_scale : uvscaling;
}

// Because the getters read an attached texture, its repeat and uv values are written even without
// SyncFromTexture.
TM_RECORD_BEGIN(tm_tmtexture_index_pair)
    TM_ACCESSOR("channel", GetChannel, SetChannel)
    TM_ACCESSOR("name", GetName, SetName)
    TM_ACCESSOR("repeat_s", GetRepeatS, SetRepeatS)
    TM_ACCESSOR("repeat_t", GetRepeatT, SetRepeatT)
    TM_ACCESSOR("uvscaling", GetUvScaling, SetUvScaling)
TM_RECORD_END()
