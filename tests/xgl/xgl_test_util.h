#pragma once
// Helpers of the scene model tests: engine strings from test text, cached textures, and the registered
// members of a type.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "reflection/tmtype_desc.h"
#include "texture/tmtexture.h"
#include "texture/tmtexture_cache.h"

inline tmstring8 S8(std::string_view text) {
    return tmstring8::InitFromCountedText(text.size(), text.data());
}
inline tmstring16 S16(std::string_view text) {
    return tmstring16::InitFromString8(text);
}
inline std::string Str(const tmstring8& text) {
    return std::string(text.View());
}
inline std::string Str(const tmstring16& text) {
    return std::string(text.ToString8().View());
}

// A texture made and registered in the texture cache under the path, with the clamp flags and uv scale.
inline tmtexture_handle CachedTexture(std::string_view path, uint32_t clamp_s = 0, uint32_t clamp_t = 0,
                                      float uv_scale = 1.0f) {
    return tmtexture_cache::Add(
        tmtexturevalue(clamp_s, clamp_t, uv_scale, tmfilename::InitFromString8(path)));
}
