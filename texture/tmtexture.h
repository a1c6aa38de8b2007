#pragma once
// Textures: the engine's in-memory form of one GPU texture (type and target codes, size, every mip level in
// one byte block, the file it came from) and the handle through which it is shared.
//
// A tmtexturevalue is also the root record of ".ttx" files (tmtexture_file.h): only the two code names,
// the sizes, the level count and the data are stored; the codes are set from the names after reading
// (ReadNames). Level sizes in bytes are 64-bit throughout, so no side up to 65536 wraps a size.
//
// Sharing: every holder keeps a tmtexture_handle, a reference-counted pointer to one texture block (the
// value and the cache's bookkeeping in one allocation). The process-wide texture cache (tmtexture_cache.h)
// holds weak references only; the last handle released takes the texture out of the cache and destroys it.
//
//   tmtexture_handle texture = tmtexture_cache::FindOrCreate2D(name, kTmTextureTypeRgba, 256, 256, ...);
//   tmtexture_handle shared = texture;           // one more holder, same texture
//   const tmbytes& levels = texture.GetData();   // read without a lock once the texture is made
//
// Threads: handles are copied and released from any thread (the counts are atomic). A texture is filled
// once by its creator or loader under its own lock and only read afterwards; readers take no lock. A handle
// is never released while the cache lock is held (releasing the last one takes that lock).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"
#include "storage/tmsysfile_read_log.h"

// Texture type codes (the layout of one level's bytes).
enum : uint32 {
    kTmTextureTypeR = 0,
    kTmTextureTypeRg = 1,
    kTmTextureTypeRgba = 2,
    kTmTextureTypeR32f = 3,
    kTmTextureTypeRg32f = 4,
    kTmTextureTypeRgb32f = 5,
    kTmTextureTypeRgba32f = 6,
    kTmTextureTypeR16f = 7,
    kTmTextureTypeRg16f = 8,
    kTmTextureTypeRgba16f = 9,
    kTmTextureTypeRgbDxt1 = 10,   // BC1
    kTmTextureTypeRgbaDxt3 = 11,  // BC2
    kTmTextureTypeRgbaDxt5 = 12,  // BC3
    kTmTextureTypeRgbaDxt1 = 13,  // BC1 with its one-bit alpha mode
    kTmTextureTypeRRgtc1 = 14,    // BC4
    kTmTextureTypeRgRgtc2 = 15,   // BC5
    kTmTextureTypeRgbEtc2 = 16,
    kTmTextureTypeRgbaEtc2 = 17,  // ETC2 with EAC alpha
    kTmTextureTypeDepthmap = 18,
    kTmTextureTypeDepthmapStencil = 19,
    kTmTextureTypeR8ui = 20,
    kTmTextureTypeBuffer = 21,
    kTmTextureTypeBasisu = 22,  // the data is a whole basis file
    kTmTextureTypeRgbBc7 = 23,
    kTmTextureTypeRgbaBc7 = 24,
    kTmTextureTypeRgbAstc4x4 = 25,
    kTmTextureTypeRgbaAstc4x4 = 26,
    kTmTextureTypeRgbAstc6x6 = 27,
    kTmTextureTypeRgbaAstc6x6 = 28,
    kTmTextureTypeRgbAstc8x8 = 29,
    kTmTextureTypeRgbaAstc8x8 = 30,
    kTmTextureTypeCount = 31,
};

// Texture target codes.
enum : uint32 {
    kTmTextureTarget2d = 0,
    kTmTextureTarget3d = 1,
    kTmTextureTargetCubemap = 2,
    kTmTextureTarget2dArray = 3,
    kTmTextureTarget1d = 4,
    kTmTextureTargetBuffer = 5,
    kTmTextureTargetCount = 6,
};

// The name of a type or target code ("type_rgba", "target_2d"); empty for a code outside the tables.
std::string_view TextureTypeName(uint32 type);
std::string_view TextureTargetName(uint32 target);

// Channels of a type; 4 for an unknown code.
uint32 TextureTypeComponents(uint32 type);
// Bytes of one level of width x height texels (block types: whole blocks covering the level). An unknown
// code counts as 4 bytes a texel; a side below 0 counts as 0.
uint64 TextureLevelBytes(int32 width, int32 height, uint32 type);
// Levels of a full mip chain: 1 plus the halvings (integer division, a side of 1 stays 1) until both sides
// are 1; for the ETC2 types two levels fewer, never below 1. Sides below 1 count as 1.
int32 TextureLevelCount(int32 width, int32 height, uint32 type);
// Bytes of the first `levels` levels, halving width and height after each level (a side of 1 stays 1).
uint64 TextureLevelsBytes(int32 width, int32 height, uint32 type, int32 levels);
// Level 0 alone, or with_mips every level of TextureLevelCount.
uint64 TextureDataBytes(int32 width, int32 height, uint32 type, bool with_mips);

// One texture. "tmtexturevalue" as a record: "type" and "target" (the code names, string8u), "width",
// "height", "depth", "nummipmap" (int32) and "data" (list_uint8); nothing else is stored.
struct tmtexturevalue {
    uint32 type = kTmTextureTypeRgba;
    uint32 target = kTmTextureTarget2d;
    tmstring8 type_name;    // "type" in files
    tmstring8 target_name;  // "target" in files
    int32 width = 0;        // texels of level 0
    int32 height = 0;
    int32 depth = 0;          // layers; 1 for 2-D textures
    uint32 clamp_s = 0;       // non-zero: sampled clamped in s
    uint32 clamp_t = 0;       // the same in t
    float32 uv_scale = 1.0f;  // read by the material slots the texture is attached to
    int32 nummipmap = 0;      // levels held in data
    tmfilename path;          // the file it was loaded from, or the name it was created under
    tmbytes data;             // every level back to back, level 0 first
    std::mutex lock;          // held while the texture is loaded or created

    // Init with no clamping, uv scale 1 and an empty path: type rgba, target 2d, their names.
    tmtexturevalue() { UpdateNames(); }
    // Init: type rgba, target 2d, sizes and nummipmap 0, empty data, a fresh lock, the given values; then
    // UpdateNames.
    tmtexturevalue(uint32 clamp_s, uint32 clamp_t, float32 uv_scale, const tmfilename& path);
    // Move: names, path and data are taken over (the source's data becomes empty), the scalars copied; the
    // new value has its own lock.
    tmtexturevalue(tmtexturevalue&& source) noexcept;
    tmtexturevalue(const tmtexturevalue&) = delete;
    tmtexturevalue& operator=(const tmtexturevalue&) = delete;
    tmtexturevalue& operator=(tmtexturevalue&&) = delete;

    // Frees the data and the storage of the names and the path.
    void Destroy();
    // Stores the scalars and exchanges data with the given list (the caller gets the old bytes back) unless
    // it is this texture's own list; then UpdateNames.
    void Set(uint32 type, uint32 target, int32 width, int32 height, int32 depth, tmbytes& data,
             int32 nummipmap);
    // The names from the codes; a code outside its table leaves that name as it is.
    void UpdateNames();
    // The codes from the names, after a record has been read. Unknown target names give target 2d
    // silently. Type names: the accepted ones give their codes; the legacy "type_rgb" gives rgba and widens
    // every whole 3 bytes of data to 4 (the fourth 255), the name becoming "type_rgba"; any other name
    // (the six that UpdateNames writes but readers refuse included) logs "(unknown typename '%s' for
    // texture '%s')" on "tmxgl" and gives rgba, name and data unchanged. False in that last case.
    bool ReadNames();

    static const tmtype_desc* GetTypeDesc();
};

// How far a texture's filling has come; kept beside the value in its shared block.
enum class tmtexture_state : uint32 {
    kReady = 0,    // made complete, or loaded successfully
    kLoading = 1,  // its loader holds its lock
    kFailed = 2,   // its load failed; it is on its way out of the cache
};

// The shared block behind handles: one allocation per texture.
struct tmtexture_block {
    tmtexturevalue value;
    // Written by the loader under the value's lock (release), read by cache scans under the cache lock.
    std::atomic<tmtexture_state> state{tmtexture_state::kReady};
    // Set by the cache when it registers the block, before any other thread can see it.
    bool cached = false;
    // Loaded from its file (tmtexture_cache::LoadResolved), set before the block is registered. Only such a
    // block stands for a file: a texture made by name (FindOrCreate) never hides what loading the file of
    // that name would give, so that an airport's textures and lines do not depend on what another airport
    // holds at the time.
    bool from_file = false;
    // The place of the block's entry in the cache's list, so that leaving the cache takes no search. Read
    // and written under the cache lock only.
    uint64 cache_index = 0;
    // What its load read (tmsysfile_read_log.h), noted again for every later user that the cache hands it
    // to, so that what a work read does not depend on who loaded a shared texture first. Written by the
    // loader before the block is ready, read only afterwards.
    tmlist<tmsysfile_read> reads;

    explicit tmtexture_block(tmtexturevalue&& source) : value(std::move(source)) {}
    tmtexture_block(const tmtexture_block&) = delete;
    tmtexture_block& operator=(const tmtexture_block&) = delete;
    // A cached block leaves the cache here, under the cache lock, before its value is destroyed.
    ~tmtexture_block();
};

// A shared reference to one texture, or empty. Copies share the texture; the texture ends with its last
// handle. The accessors read the texture behind a non-empty handle and take no lock.
class tmtexture_handle {
public:
    // Init: empty.
    tmtexture_handle() noexcept = default;
    // Copy: shares the source's texture.
    tmtexture_handle(const tmtexture_handle& source) noexcept = default;
    tmtexture_handle(tmtexture_handle&& source) noexcept = default;
    // CopyAssign: takes a reference to the source's texture, then releases the one held before.
    tmtexture_handle& operator=(const tmtexture_handle& source) noexcept;
    // MoveAssign: exchanges the two handles, then releases the reference this one held before (the source
    // ends empty).
    tmtexture_handle& operator=(tmtexture_handle&& source) noexcept;
    // Destroy: Release.
    ~tmtexture_handle() = default;

    static tmtexture_handle Copy(const tmtexture_handle& source) { return source; }
    void CopyAssign(const tmtexture_handle& source) { *this = source; }
    void MoveAssign(tmtexture_handle& source) { *this = std::move(source); }
    void Destroy() { Release(); }

    // A new shared block holding the value (moved in), not registered in the cache. Textures to be shared
    // are made through tmtexture_cache, which registers each one as it makes it.
    static tmtexture_handle MakeShared(tmtexturevalue&& value);

    // Empties the handle; the last release of a cached texture takes it out of the cache first.
    void Release() noexcept { block_.reset(); }
    void Swap(tmtexture_handle& other) noexcept { block_.swap(other.block_); }

    bool IsEmpty() const { return !block_; }
    explicit operator bool() const { return static_cast<bool>(block_); }
    // The texture, or null for an empty handle.
    tmtexturevalue* Get() const { return block_ ? &block_->value : nullptr; }
    tmtexturevalue* operator->() const { return &block_->value; }
    tmtexturevalue& operator*() const { return block_->value; }
    // Holders of this texture (0 for an empty handle).
    long UseCount() const { return block_.use_count(); }

    uint32 GetType() const { return block_->value.type; }
    int32 GetWidth() const { return block_->value.width; }
    int32 GetHeight() const { return block_->value.height; }
    tmbytes& GetData() const { return block_->value.data; }
    uint32 GetComponents() const { return TextureTypeComponents(block_->value.type); }
    int32 GetMipCount() const { return block_->value.nummipmap; }
    uint32 GetClampS() const { return block_->value.clamp_s; }
    uint32 GetClampT() const { return block_->value.clamp_t; }

    // Same texture (or both empty).
    friend bool operator==(const tmtexture_handle& a, const tmtexture_handle& b) {
        return a.block_ == b.block_;
    }

private:
    friend class tmtexture_cache;
    explicit tmtexture_handle(std::shared_ptr<tmtexture_block> block) noexcept : block_(std::move(block)) {}

    std::shared_ptr<tmtexture_block> block_;
};
