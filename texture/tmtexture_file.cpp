#include "texture/tmtexture_file.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "foundation/tmhashname.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_head.h"
#include "texture/tmimage.h"
#include "texture/tmtexture_basis.h"

namespace {

constexpr tmhashname kTextureFileChannel = "tmxgl";
// Largest side a ".ttx" file may claim.
constexpr int32 kMaxTextureSide = 65536;
// Largest ".ttx" file read: the levels of the largest image (its pixels and a third more for the smaller
// levels), above the property files' limit.
constexpr uint64 kTtxFileLimit = kTmImageMaxBytes / 2 * 3;

// Image files tried after ".ttx", in this order.
constexpr std::array<tmnametext, 4> kOtherExtensions = {"basis", "bmp", "png", "tif"};

// The file a candidate names on disk, with at least one byte: path as spelt, else path with its part after
// prefix (the folder it was built in) resolved without regard to ASCII case.
bool ExistingFile(const tmfilename& folder, const tmfilename& path, uint64 prefix, tmfilename& found) {
    if (tmsysfile::GetFileSize(path) > 0) {
        found = path;
        return true;
    }
    const std::u16string_view relative = std::u16string_view(path).substr(prefix);
    if (tmsysfile::UnsafeNameReason(relative) != nullptr) return false;
    tmfilename resolved;
    if (!tmsysfile::ResolveNoCase(folder, relative, resolved) || tmsysfile::GetFileSize(resolved) < 1)
        return false;
    found = std::move(resolved);
    return true;
}

// The ".ttx" (bundle, disk) and, unless ttx_only, the other image files of a path without caring for its
// extension; found holds the file. prefix: the length of folder at the start of path.
bool FindCandidate(const tmfilename& folder, const tmfilename& path, uint64 prefix,
                   const tmsysfile_bundle* bundle, bool ttx_only, tmfilename& found) {
    tmfilename candidate = path;
    candidate.SetExtension("ttx");
    if (bundle && bundle->HasFile(candidate)) {
        found = std::move(candidate);
        return true;
    }
    if (ExistingFile(folder, candidate, prefix, found)) return true;
    if (ttx_only) return false;
    for (const tmnametext extension : kOtherExtensions) {
        candidate = path;
        candidate.SetExtension(extension);
        if (ExistingFile(folder, candidate, prefix, found)) return true;
    }
    return false;
}

void LogLoadFailure(const tmfilename& path) {
    tmsyslog::Error(kTextureFileChannel, "(failed to load texture '%s')\n", path);
}

// A "type_basisu" record: its data, a basis file, becomes the transcoded levels.
bool TranscodeTtxBasisData(const tmfilename& path, tmtexturevalue& texture) {
    const tmbytes basis = texture.data;
    uint32 width = 0;
    uint32 height = 0;
    uint32 type = kTmTextureTypeBasisu;
    if (!TranscodeBasisData(path.GetFileStem8(), basis, texture.data, width, height, type)) {
        tmsyslog::Error(kTextureFileChannel, "(failed to decode bu image data for '%s')\n", path);
        return false;
    }
    const uint32 expected_width = static_cast<uint32>(texture.width);
    const uint32 expected_height = static_cast<uint32>(texture.height);
    if (width != expected_width || height != expected_height) {
        tmsyslog::Error(kTextureFileChannel,
                        "(wrong decoded image size:  expected=%ux%u  actual=%ux%u  file='%s')\n",
                        expected_width, expected_height, width, height, path);
        return false;
    }
    texture.Set(type, kTmTextureTarget2d, texture.width, texture.height, 1, texture.data, texture.nummipmap);
    return true;
}

}  // namespace

bool FindTextureFile(const tmfilename& name, tmfilename& out, const tmsysfile_bundle* bundle, bool ttx_only) {
    if (name.Length() < 5) return false;
    const tmfilename folder = name.GetFolder();
    tmfilename found;
    if (FindCandidate(folder, name, folder.Length(), bundle, ttx_only, found)) {
        out = std::move(found);
        return true;
    }
    out = name;
    return false;
}

bool TextureFileExists(const tmfilename& name, bool ttx_only) {
    tmfilename out;
    return FindTextureFile(name, out, nullptr, ttx_only);
}

bool FindTextureInFolders(std::span<const tmfilename> folders, std::u16string_view texture_name,
                          const tmsysfile_bundle* bundle, tmfilename& candidate) {
    if (texture_name.empty()) return false;  // a slot without a texture name: nothing to look for
    for (const tmfilename& folder : folders) {
        tmfilename joined;
        if (!tmsysfile::JoinSafe(folder, texture_name, joined)) return false;  // the same for every folder
        if (joined.Length() <= 4) continue;
        // JoinSafe puts the folder first, then a '/' when the folder needs one, then the name.
        uint64 prefix = folder.Length();
        if (prefix > 0 && prefix < joined.Length() && folder[prefix - 1] != u'/' &&
            folder[prefix - 1] != u'\\')
            ++prefix;
        tmfilename found;
        if (FindCandidate(folder, joined, prefix, bundle, false, found)) {
            tmfilename::StripExtension(found, candidate);
            return true;
        }
    }
    return false;
}

bool LoadTtxFile(const tmfilename& path, const tmsysfile_bundle* bundle, tmtexturevalue& texture) {
    bool read = false;
    if (bundle) {
        if (const tmsysfile_bundle_file* file = bundle->FindFile(path)) {
            tm2file context;
            read = context.LoadFromMemory(
                file->data.Span(), tmstring16::InitFromString8(file->filename.View()), TmObjectRef(texture));
        }
    }
    if (!read) {
        tm2file context;
        context.size_limit = kTtxFileLimit;
        read = context.LoadFile(path, TmObjectRef(texture));
    }
    if (!read || texture.width < 1 || texture.width > kMaxTextureSide || texture.height < 1 ||
        texture.height > kMaxTextureSide) {
        LogLoadFailure(path);
        return false;
    }
    if (!texture.path.Equals(path)) texture.path = path;

    if (texture.type_name.Hash() == "type_basisu"_tmhash) return TranscodeTtxBasisData(path, texture);
    // A name that falls back to rgba keeps its data as it was: there is no layout to hold it to.
    if (!texture.ReadNames()) return true;
    const int32 levels = std::min(std::max(texture.nummipmap, 1),
                                  TextureLevelCount(texture.width, texture.height, texture.type));
    if (texture.data.Size() >= TextureLevelsBytes(texture.width, texture.height, texture.type, levels)) {
        return true;
    }
    // Fewer levels than the file names: the whole ones are used, as long as there is a first level.
    int32 whole = 0;
    while (whole < levels && texture.data.Size() >=
                                 TextureLevelsBytes(texture.width, texture.height, texture.type, whole + 1)) {
        ++whole;
    }
    if (whole == 0) {
        LogLoadFailure(path);
        return false;
    }
    tmsyslog::Warning(kTextureFileChannel, "texture '%s' holds %d of its %d levels, loaded with %d\n", path,
                      whole, texture.nummipmap, whole);
    texture.nummipmap = whole;
    return true;
}

bool LoadTtxFileHead(const tmfilename& path, tmtexturevalue& head) {
    // The record's value members come first; their largest possible size is far below this.
    constexpr uint64_t kHeadBytes = 512;
    head.type_name.Clear();
    head.target_name.Clear();
    if (!TmLoadFileHead(path, TmObjectRef(head), kHeadBytes)) return false;
    // The codes by name, without the unknown-name line of ReadNames: an unknown name only means "not ours".
    const auto code_of = [](std::string_view name, uint32 count, std::string_view (*name_of)(uint32),
                            uint32& code) {
        for (uint32 c = 0; c < count; ++c) {
            if (!name.empty() && name_of(c) == name) {
                code = c;
                return true;
            }
        }
        return false;
    };
    return code_of(head.type_name.View(), kTmTextureTypeCount, TextureTypeName, head.type) &&
           code_of(head.target_name.View(), kTmTextureTargetCount, TextureTargetName, head.target);
}

bool SaveTtxFile(const tmtexture_handle& texture, const tmfilename& path, bool compressed) {
    if (texture.IsEmpty() || texture.GetData().IsEmpty()) {
        tmsysfile::SetLastError(EINVAL, "the texture holds no data");
        tmsyslog::Error(kTextureFileChannel, "(unable to save texture '%s', no memory block exists)\n", path);
        return false;
    }
    tm2file context;
    return context.SaveFile(path, TmObjectRef(*texture), compressed ? 1 : 0, 3);
}
