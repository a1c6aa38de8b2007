#include "texture/tmtexture_cache.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "foundation/tmhashname.h"
#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_read_log.h"
#include "texture/tmtexture_basis.h"
#include "texture/tmtexture_file.h"

namespace {

constexpr tmhashname kTextureCacheChannel = "tmxgl";

// One registered texture: its block (the key for removal) and a weak reference to it. The stem of the
// texture's path (file name up to its first '.') is kept as a range of the path, which does not change
// while the texture is cached.
struct cache_entry {
    tmtexture_block* block = nullptr;
    std::weak_ptr<tmtexture_block> ref;
    uint64 stem_begin = 0;
    uint64 stem_length = 0;

    std::u16string_view Stem() const {
        return std::u16string_view(block->value.path).substr(stem_begin, stem_length);
    }
};

// Set when the process-wide list has been destroyed at exit; blocks released later have nothing to leave.
constinit std::atomic<bool> g_cache_closed{false};

struct cache_state {
    std::mutex lock;
    tmlist<cache_entry> entries;  // insertion order until a removal moves the last entry into the gap

    ~cache_state() {
        g_cache_closed.store(true);
        const std::lock_guard<std::mutex> guard(lock);
        entries.Destroy();
    }
};

cache_state& Cache() {
    static cache_state state;
    return state;
}
// The list exists before the main function runs.
[[maybe_unused]] const bool g_cache_made = (Cache(), true);

bool IsSeparator(char16_t u) {
    return u == u'/' || u == u'\\';
}

// The file name of the path up to its first '.', as a range of the path.
cache_entry EntryFor(const std::shared_ptr<tmtexture_block>& block) {
    const std::u16string_view path = block->value.path;
    uint64 begin = path.size();
    while (begin > 1 && !IsSeparator(path[begin - 1])) --begin;
    if (begin == 1) begin = 0;  // position 0 never separates (as in tmfilename)
    const uint64 dot = path.find(u'.', begin);
    const uint64 end = dot == std::u16string_view::npos ? path.size() : dot;
    return cache_entry{block.get(), block, begin, end - begin};
}

// Appends the block's entry; under the cache lock.
void Register(cache_state& cache, const std::shared_ptr<tmtexture_block>& block) {
    block->cached = true;
    block->cache_index = cache.entries.Count();
    cache.entries.Add(EntryFor(block));
}

}  // namespace

tmtexture_block::~tmtexture_block() {
    if (!cached || g_cache_closed.load()) return;
    cache_state& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    tmlist<cache_entry>& entries = cache.entries;
    uint64 i = cache_index;
    if (i >= entries.Count() || entries[i].block != this) {
        for (i = 0; i < entries.Count() && entries[i].block != this; ++i) {
        }
        if (i == entries.Count()) return;
    }
    // The last entry moves into the gap; its block (alive, or waiting for the lock in this destructor)
    // learns its new place.
    const uint64 last = entries.Count() - 1;
    if (i != last) {
        entries[i] = std::move(entries[last]);
        entries[i].block->cache_index = i;
    }
    entries.Resize(last);
}

tmtexture_handle tmtexture_cache::Add(tmtexturevalue&& value) {
    auto block = std::make_shared<tmtexture_block>(std::move(value));
    cache_state& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    Register(cache, block);
    return tmtexture_handle(std::move(block));
}

namespace {

// A new texture of the requested codes and sizes (width, height and depth raised to at least 1), not yet
// registered.
std::shared_ptr<tmtexture_block> NewBlock(std::u16string_view name, uint32 type, uint32 target, int32 width,
                                          int32 height, int32 depth, const tmbytes* initial_data,
                                          bool no_mips, uint32 clamp_s, uint32 clamp_t) {
    tmtexturevalue value(clamp_s, clamp_t, 1.0f, tmfilename::FromView(name));
    value.type = type;
    value.target = target;
    value.width = std::max(width, 1);
    value.height = std::max(height, 1);
    value.depth = std::max(depth, 1);
    value.nummipmap = no_mips ? 1 : TextureLevelCount(width, height, type);
    if (initial_data) value.data = *initial_data;
    value.UpdateNames();
    return std::make_shared<tmtexture_block>(std::move(value));
}

}  // namespace

tmtexture_handle tmtexture_cache::FindOrCreate(tmstring16& name, uint32 type, uint32 target, int32 width,
                                               int32 height, int32 depth, const tmbytes* initial_data,
                                               bool no_mips, uint32 clamp_s, uint32 clamp_t, bool bypass) {
    name.ToLowerAscii();
    const std::u16string_view wanted = name;
    cache_state& cache = Cache();
    if (bypass) {
        // Nothing is looked up: the texture is made before the lock is taken, which then only registers it.
        std::shared_ptr<tmtexture_block> block =
            NewBlock(wanted, type, target, width, height, depth, initial_data, no_mips, clamp_s, clamp_t);
        const std::lock_guard<std::mutex> guard(cache.lock);
        Register(cache, block);
        return tmtexture_handle(std::move(block));
    }
    const std::lock_guard<std::mutex> guard(cache.lock);
    for (const cache_entry& entry : cache.entries) {
        if (entry.Stem() != wanted) continue;
        // Only a finished texture's codes and sizes are settled; one being loaded is no hit.
        if (entry.block->state.load(std::memory_order_acquire) != tmtexture_state::kReady) continue;
        const tmtexturevalue& texture = entry.block->value;
        if (texture.type != type || texture.target != target || texture.width != width ||
            texture.height != height || texture.depth != depth) {
            continue;
        }
        if (std::shared_ptr<tmtexture_block> live = entry.ref.lock())
            return tmtexture_handle(std::move(live));
    }
    std::shared_ptr<tmtexture_block> block =
        NewBlock(wanted, type, target, width, height, depth, initial_data, no_mips, clamp_s, clamp_t);
    Register(cache, block);
    return tmtexture_handle(std::move(block));
}

tmtexture_handle tmtexture_cache::FindOrCreate2D(const tmstring16& name, uint32 type, int32 width,
                                                 int32 height, const tmbytes* initial_data, bool no_mips,
                                                 uint32 clamp_s, uint32 clamp_t, bool bypass) {
    tmstring16 copy = name;
    return FindOrCreate(copy, type, kTmTextureTarget2d, width, height, 1, initial_data, no_mips, clamp_s,
                        clamp_t, bypass);
}

tmtexture_handle tmtexture_cache::LoadResolved(const tmfilename& path, const tmsysfile_bundle* bundle,
                                               uint32 clamp_s, uint32 clamp_t, float32 uv_scale,
                                               bool bypass) {
    cache_state& cache = Cache();
    for (;;) {
        std::shared_ptr<tmtexture_block> waiting;  // a texture another thread is loading
        std::shared_ptr<tmtexture_block> mine;     // a texture this call registers and loads
        {
            const std::lock_guard<std::mutex> guard(cache.lock);
            if (!bypass) {
                for (const cache_entry& entry : cache.entries) {
                    if (!entry.block->from_file || !entry.block->value.path.Equals(path)) continue;
                    const tmtexture_state state = entry.block->state.load(std::memory_order_acquire);
                    if (state == tmtexture_state::kFailed) continue;  // leaving the cache
                    std::shared_ptr<tmtexture_block> live = entry.ref.lock();
                    if (!live) continue;
                    if (state == tmtexture_state::kReady) {
                        tmsysfile_read_log::NoteAgain(live->reads);
                        return tmtexture_handle(std::move(live));
                    }
                    waiting = std::move(live);
                    break;
                }
            }
            if (!waiting) {
                mine = std::make_shared<tmtexture_block>(tmtexturevalue(clamp_s, clamp_t, uv_scale, path));
                mine->state.store(tmtexture_state::kLoading, std::memory_order_relaxed);
                mine->from_file = true;
                mine->value.lock.lock();  // nobody else knows the block yet: never blocks
                Register(cache, mine);
            }
        }

        if (waiting) {
            // The loader holds the texture's lock until its outcome is stored.
            { const std::lock_guard<std::mutex> wait(waiting->value.lock); }
            if (waiting->state.load(std::memory_order_acquire) == tmtexture_state::kReady) {
                tmsysfile_read_log::NoteAgain(waiting->reads);
                return tmtexture_handle(std::move(waiting));
            }
            continue;  // that load failed: look again, as a call after it would
        }

        tmtexturevalue& texture = mine->value;
        tmstring8 extension = path.GetExtension8();
        extension.ToLowerAscii();
        bool loaded = false;
        {
            // What the load reads goes to the caller's read log too, when the log ends.
            const tmsysfile_read_log reads;
            if (extension.EqualsName("ttx")) {
                loaded = LoadTtxFile(path, bundle, texture);
            } else if (extension.EqualsName("basis")) {
                loaded = LoadBasisFile(path, texture);
            }
            mine->reads = reads.Take();
        }
        if (loaded) {
            mine->state.store(tmtexture_state::kReady, std::memory_order_release);
            texture.lock.unlock();
            return tmtexture_handle(std::move(mine));
        }
        tmsyslog::Error(kTextureCacheChannel, "failed to load texture '%s' (%d)\n", path, -1);
        mine->state.store(tmtexture_state::kFailed, std::memory_order_release);
        texture.lock.unlock();
        return tmtexture_handle();  // mine, the last reference, leaves the cache on its way out
    }
}

uint64 tmtexture_cache::Count() {
    cache_state& cache = Cache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    return cache.entries.Count();
}

tmtexture_handle LoadTexture(const tmfilename& name, const tmsysfile_bundle* bundle, uint32 clamp_s,
                             uint32 clamp_t, float32 uv_scale, bool bypass, bool report_missing) {
    tmfilename resolved;
    if (!FindTextureFile(name, resolved, bundle, false)) {
        if (report_missing && !resolved.IsEmpty()) {
            tmsyslog::Error(kTextureCacheChannel, "failed to load texture '%s'\n", name);
        }
        return tmtexture_handle();
    }
    return tmtexture_cache::LoadResolved(resolved, bundle, clamp_s, clamp_t, uv_scale, bypass);
}

tmtexture_handle LoadTextureForConversion(const tmfilename& name) {
    return LoadTexture(name, nullptr, 1, 1, 1.0f, true, true);
}
