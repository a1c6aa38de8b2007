/*
 * Reads a tmt file whole, checks its 32-byte header and turns the whole levels its payload holds
 * into a texture made through the texture cache. TmtTextureType maps the file's type code through
 * kTmtTypes. ReadTmtTexture calls it, then checks the sides, payload offset and scramble key,
 * counts the levels that fit, and copies them, widening 3-byte texels to 4. Any failed check
 * returns an empty handle, and only an unknown type or a scrambled file logs a line.
 */
#include "texture/tmtexture_tmt.h"

#include <algorithm>

#include "foundation/tmbyteorder.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "texture/tmtexture_cache.h"

namespace {

constexpr char kTextureTmtChannel[] = "dummy";
constexpr uint64 kMaxFileBytes = uint64{1} << 30;
constexpr uint32 kMaxTmtSide = 65536;
constexpr uint32 kFileTypeRgb = 3;

struct type_pair {
    uint32 file_type;
    uint32 type;
};
// File type codes 3 and 4 both give rgba; only code 3 is widened from 3-byte texels in
// ReadTmtTexture.
constexpr type_pair kTmtTypes[] = {
    {1, kTmTextureTypeR},         {2, kTmTextureTypeRg},        {3, kTmTextureTypeRgba},
    {4, kTmTextureTypeRgba},      {12, kTmTextureTypeRgbDxt1},  {13, kTmTextureTypeRgbaDxt3},
    {14, kTmTextureTypeRgbaDxt5}, {18, kTmTextureTypeRgbaDxt1}, {26, kTmTextureTypeRgRgtc2},
    {27, kTmTextureTypeRRgtc1},
};

}  // namespace

bool TmtTextureType(uint32 file_type, uint32& type) {
    for (const type_pair& pair : kTmtTypes) {
        if (pair.file_type != file_type) continue;
        type = pair.type;
        return true;
    }
    return false;
}

tmtexture_handle ReadTmtTexture(const tmfilename& path, std::atomic<uint32>& errors) {
    const int64 size = tmsysfile::GetFileSize(path);
    // A file larger than 1 GiB is refused before any byte is read.
    if (size < 1 || static_cast<uint64>(size) > kMaxFileBytes) return tmtexture_handle();
    tmbytes file;
    if (tmsysfile::ReadFile(path, file, 0, 0) < int64{kTmTmtHeaderSize}) return tmtexture_handle();
    const uint8* h = file.data;
    if (TmLoadLe32(h) != kTmTmtMagic) return tmtexture_handle();
    const uint32 file_type = TmLoadLe32(h + 4);
    uint32 type = 0;
    if (!TmtTextureType(file_type, type)) {
        tmsyslog::Error(kTextureTmtChannel, "(unsupported texture type for '%s'' -> %d. errors=%u)\n", path,
                        static_cast<int32>(file_type), errors.load(std::memory_order_relaxed));
        return tmtexture_handle();
    }
    const uint32 width = TmLoadLe32(h + 8);
    const uint32 height = TmLoadLe32(h + 12);
    const uint32 offset = TmLoadLe32(h + 20);
    const uint32 key = TmLoadLe32(h + 24);
    if (width < 1 || width > kMaxTmtSide || height < 1 || height > kMaxTmtSide) return tmtexture_handle();
    // An offset equal to the file size passes here but leaves an empty payload, which the level
    // count then refuses.
    if (offset < kTmTmtHeaderSize || offset > file.Size()) return tmtexture_handle();
    if (key != 0) {
        tmsyslog::Error(kTextureTmtChannel, "(tmt file '%s' is scrambled, which is not supported)\n", path);
        return tmtexture_handle();
    }

    // The whole levels the payload holds, in the file's own texel size.
    const uint64 payload = file.Size() - offset;
    // Code 3 texels are 3 bytes on disk though the texture type is rgba, so its level sizes are
    // counted at 3 bytes a texel rather than through TextureLevelBytes.
    const bool rgb = file_type == kFileTypeRgb;
    const int32 w = static_cast<int32>(width);
    const int32 h_side = static_cast<int32>(height);
    const int32 chain = TextureLevelCount(w, h_side, type);
    int32 levels = 0;
    uint64 held = 0;
    for (int32 lw = w, lh = h_side; levels < chain; ++levels) {
        const uint64 bytes = rgb ? uint64{static_cast<uint32>(lw)} * static_cast<uint32>(lh) * 3
                                 : TextureLevelBytes(lw, lh, type);
        // held never exceeds payload, so this subtraction cannot wrap. With a 4 x 4 code-3 file
        // and a 60-byte payload, level 0 takes 48 bytes and level 1 takes 12, then level 2 needs 3
        // with 0 left, so levels is 2 and held is 60.
        if (bytes > payload - held) break;
        held += bytes;
        lw = std::max(lw / 2, 1);
        lh = std::max(lh / 2, 1);
    }
    // A payload short of level 0 gives no texture.
    if (levels == 0) return tmtexture_handle();

    tmbytes data;
    const uint8* in = file.data + offset;
    if (rgb) {
        // held is a sum of whole 3-byte texels, so in the example 60 bytes become 20 texels and 80
        // bytes.
        data.Resize(held / 3 * 4);
        uint8* out = data.data;
        for (uint64 i = 0; i < held / 3; ++i, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    } else {
        data.AppendBytes(in, held);
    }
    // The file's bytes are freed before the texture is made, since the levels now live in data.
    file.Destroy();

    tmtexture_handle texture =
        tmtexture_cache::FindOrCreate2D(path.ToString16(), type, w, h_side, nullptr, false, 0, 0, true);
    texture->data = std::move(data);
    // nummipmap is the count of whole levels copied, not the full chain length.
    texture->nummipmap = levels;
    return texture;
}
