// Loading a material's textures by the names its slots carry (names read from scene files).

#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_file.h"
#include "xgl/tmxgl_log.h"
#include "xgl/tmxglmaterial.h"

bool tmxglmaterial::LoadTextures(const tmsysfile_bundle* bundle, std::span<const tmfilename> folders) {
    bool missing = false;
    for (tm_tmtexture_index_pair& pair : texture_list) {
        const tmstring16& name = pair.GetTextureName();
        tmfilename candidate;
        if (!FindTextureInFolders(folders, name.View(), bundle, candidate)) {
            missing = true;
            // A name that could leave its folder has been refused with the file layer's line already.
            const bool refused =
                !name.IsEmpty() && !folders.empty() && tmsysfile::UnsafeNameReason(name.View()) != nullptr;
            if (!refused) tmsyslog::Error(kTmXglChannel, "(texture '%s' not found)\n", name);
            continue;
        }
        tmtexture_handle texture = LoadTexture(candidate, bundle, pair.GetClampS() ? 1u : 0u,
                                               pair.GetClampT() ? 1u : 0u, 1.0f, false, false);
        // SetTexture takes the name and repeat flags from a loaded texture; an empty one only replaces the
        // handle.
        pair.SetTexture(std::move(texture));
    }
    return missing;
}
