#pragma once
// Texture slots: the table of every shader texture slot the system knows, and a material's texture slot
// (tm_tmtexture_index_pair), which binds one shared texture to a copy of one table row.
//
// The table is constant data (51 rows; see tmtexture_slot.cpp). Files and generators address a row by its
// short index name ("diffuse", "normal", "decal_alpha", ...); lookups return copies of rows and, where
// nothing matches, the fallback row (slot number 11, index name "error"). The decal rows stand in the order
// "decal_diffuse" (slot 29) before "decal_alpha" (slot 28); every lookup returns the first match.
//
//   tm_tmtexture_index_pair slot = tm_tmtexture_index_pair::InitWithTexture(
//       tmtexture_slot::FindByHash("diffuse"_tmhash, 2), texture);   // texture name and repeat flags
//   material.texture_list.Add(std::move(slot));                       //   come from the texture
//
// A slot shares its texture with the texture cache and every other holder: copying a slot adds a reference,
// destroying it releases one, and the last release takes the texture out of the cache. Slots are not
// synchronised; the table is read-only and may be read from any thread.

#include <cstdint>
#include <string_view>

#include "foundation/tmhashname.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"
#include "texture/tmtexture.h"

// One row of the texture slot table. The names are the table's own constant texts.
struct tmtexture_slot {
    uint32 slot_number = 0;         // shader slot number
    std::string_view uniform_name;  // the shader uniform that receives the texture
    uint32 kind = 0;                // 0, 1, 2, 5 or 6: carried and compared, not interpreted
    uint32 mode = 2;                // 2 or 1
    uint64 index_name_hash = TmHash("");
    std::string_view index_name;  // the short name files and generators use

    // A row; the hash is that of the index name.
    static constexpr tmtexture_slot Make(uint32 slot_number, std::string_view uniform_name, uint32 kind,
                                         uint32 mode, std::string_view index_name) {
        return {slot_number, uniform_name, kind, mode, TmHash(index_name), index_name};
    }

    // The first row with the slot number, else the fallback row.
    static tmtexture_slot FindByNumber(uint32 slot_number);
    // The first row with the index-name hash with its mode replaced by mode, else the fallback row with
    // that mode.
    static tmtexture_slot FindByHash(uint64 index_name_hash, uint32 mode);

    friend constexpr bool operator==(const tmtexture_slot&, const tmtexture_slot&) = default;
};

// The row a new material slot starts with.
inline constexpr tmtexture_slot kTmTextureSlotUninitialized =
    tmtexture_slot::Make(0, "TM_TEXTURE_0", 0, 2, "uninitialized");
// The row the number and hash lookups return when nothing matches (the hash lookup puts its mode in).
inline constexpr tmtexture_slot kTmTextureSlotFallback =
    tmtexture_slot::Make(11, "TM_TEXTURE_0", 0, 2, "error");
inline constexpr uint64 kTmTextureSlotCount = 51;

// One texture slot of a material. "tm_tmtexture_index_pair" in files, written and read through accessors
// in this order: "channel" (the row's index name), "name" (the texture name), "repeat_s", "repeat_t",
// "uvscaling". While a texture is attached, the repeat flags and the uv scaling that are written come
// from it (repeat = not clamp, uvscaling = the texture's uv_scale); SyncFromTexture stores those values in
// the slot, as the scene writer does before it writes.
struct tm_tmtexture_index_pair {
    tmtexture_handle texture;  // shared; empty when none is attached
    tmtexture_slot slot = kTmTextureSlotUninitialized;
    tmstring16 texture_name;  // the texture's file name up to its first '.'
    bool repeat_s = false;
    bool repeat_t = false;
    float32 uvscaling = 1.0f;

    // Init: no texture, the "uninitialized" row, empty name, no repeat, uv scaling 1.
    tm_tmtexture_index_pair() = default;

    // The texture name copied, both repeat flags set to repeat, then SetIndexName(index_name) (which logs
    // and keeps the "uninitialized" row for a name no row holds).
    static tm_tmtexture_index_pair InitByIndexName(std::string_view index_name,
                                                   const tmstring16& texture_name, bool repeat);
    // The row copied and the texture taken over; uv scaling 1. With a texture: its name from the texture's
    // path and repeat = not clamp; without: empty name, no repeat.
    static tm_tmtexture_index_pair InitWithTexture(const tmtexture_slot& row, tmtexture_handle texture);

    // Copies the first row whose index name equals index_name byte for byte (case matters). No such row:
    // "(index name '%s' not supported.  texture='%s')" on "tmxgl" with the slot's texture name, the slot is
    // left unchanged and the result is false.
    bool SetIndexName(std::string_view index_name);
    // Takes the texture over (releasing the one held before). A non-empty texture also sets the texture
    // name from its path and the repeat flags from its clamp flags.
    void SetTexture(tmtexture_handle new_texture);
    // With a texture: its path's file name up to the first '.' becomes the stored name. The stored name.
    const tmstring16& GetTextureName();
    // With a texture: its clamp flag; without: not the slot's repeat flag.
    bool GetClampS() const;
    bool GetClampT() const;
    // False when a texture is attached; else true after "(remove invalid texture at index '%s')" on
    // "tmxgl" with the index name.
    bool IsInvalid() const;
    // With a texture: repeat_s, repeat_t and uvscaling become the values the writers take from it.
    void SyncFromTexture();

    // --- Accessors of the stored members ---
    tmstring8 GetChannel() const;
    void SetChannel(const tmstring8& index_name) { SetIndexName(index_name.View()); }
    // The stored texture name, as it is.
    tmstring16 GetName() const { return texture_name; }
    void SetName(const tmstring16& name) { texture_name.CopyAssign(name); }
    bool GetRepeatS() const;
    void SetRepeatS(const bool& value) { repeat_s = value; }
    bool GetRepeatT() const;
    void SetRepeatT(const bool& value) { repeat_t = value; }
    float32 GetUvScaling() const;
    void SetUvScaling(const float32& value) { uvscaling = value; }

    static const tmtype_desc* GetTypeDesc();
};
