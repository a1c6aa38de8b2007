#pragma once
// The texture cache: the process-wide list of shared textures under one lock, so that the scene model, the
// generators, the interchange loader and the export find a texture already in memory instead of loading or
// creating it again. Entries hold weak references: a texture lives as long as some handle holds it, and
// the release of its last handle removes its entry under the cache lock, so a lookup only ever returns a
// live texture.
//
//   tmtexture_handle grass = LoadTexture(path, nullptr, 0, 0, 1.0f, false, true);   // empty on failure
//   tmtexture_handle again = LoadTexture(path, nullptr, 0, 0, 1.0f, false, true);   // the same texture
//   tmtexture_handle mask = tmtexture_cache::FindOrCreate2D(name, kTmTextureTypeR, 64, 64, nullptr, ...);
//
// Threads: any thread may use the cache. Scans and list changes happen under the cache lock; a file is
// loaded under its texture's lock only, so different textures load in parallel. Lock order: the cache
// lock before a texture's lock, and nothing takes the cache lock while holding a texture's lock. A lookup
// meeting a texture that is still being loaded takes a reference, drops the cache lock and waits on the
// texture's lock; it returns the texture only when that load succeeded, and otherwise looks again (as if it
// had come after the failed load). Handles are never released while the cache lock is held. Scans read a
// cached texture's path, codes and sizes without its lock: whoever fills a texture it made fills its data
// and leaves those alone.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmsysfile_bundle.h"
#include "texture/tmtexture.h"

class tmtexture_cache {
public:
    // Makes the value shared (moved in) and registers it; returns the first handle.
    static tmtexture_handle Add(tmtexturevalue&& value);

    // The cached texture whose path stem (file name up to its first '.') equals name and whose type,
    // target, width, height and depth equal the requested values as given; without bypass the first such
    // entry in list order is returned. Otherwise a new texture is made and registered: the requested codes
    // with their names, width, height and depth raised to at least 1, the clamp flags, uv scale 1,
    // nummipmap 1 with no_mips and else TextureLevelCount, path = name, data = a copy of initial_data (or
    // empty). name is lower-cased (ASCII) in place first. A texture still being loaded is never a hit.
    static tmtexture_handle FindOrCreate(tmstring16& name, uint32 type, uint32 target, int32 width,
                                         int32 height, int32 depth, const tmbytes* initial_data, bool no_mips,
                                         uint32 clamp_s, uint32 clamp_t, bool bypass);
    // FindOrCreate of a 2-D texture (target 2d, depth 1) on a copy of the name.
    static tmtexture_handle FindOrCreate2D(const tmstring16& name, uint32 type, int32 width, int32 height,
                                           const tmbytes* initial_data, bool no_mips, uint32 clamp_s,
                                           uint32 clamp_t, bool bypass);

    // LoadTexture after the name has been resolved to an existing file: the cached texture whose path
    // equals path unit for unit (without bypass), else a new texture (type rgba, target 2d, sizes 0, the
    // given clamp flags and uv scale, path = path) registered and loaded by the loader the extension
    // chooses ("ttx", "basis"; any other fails). A failed load logs "failed to load texture '%s' (%d)"
    // with -1 on "tmxgl", takes the texture out of the cache and returns an empty handle.
    static tmtexture_handle LoadResolved(const tmfilename& path, const tmsysfile_bundle* bundle,
                                         uint32 clamp_s, uint32 clamp_t, float32 uv_scale, bool bypass);

    // Entries in the cache now.
    static uint64 Count();
};

// Resolves name with FindTextureFile and loads it through the cache (LoadResolved); an empty handle on
// failure. A name that is not found gives "failed to load texture '%s'" on "tmxgl" with the name when
// report_missing is set and the name was long enough to be looked for.
tmtexture_handle LoadTexture(const tmfilename& name, const tmsysfile_bundle* bundle, uint32 clamp_s,
                             uint32 clamp_t, float32 uv_scale, bool bypass, bool report_missing);
// A ".ttx" source of the texture conversion: always a texture of its own (bypass), clamped, reported.
tmtexture_handle LoadTextureForConversion(const tmfilename& name);
