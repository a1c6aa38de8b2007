/*
 * Opens basis data through the codec transcoder, refuses images with a side above 65536, picks a
 * block-compressed target from the image's format and alpha, then transcodes the levels one by
 * one. Before a level is written, DescribeChainLevel checks that its size is the size of its place
 * in the mip chain. TranscodeBasisData writes into an output sized beforehand for the whole chain
 * and chooses BC7 for UASTC data, while LoadBasisFile appends each level to a growing list, always
 * as BC1 or BC3, and hands that list to the texture through Set. The transcoder is owned by a
 * unique_ptr, so every return path closes it.
 */
#include "texture/tmtexture_basis.h"

#include <algorithm>
#include <memory>

#include "foundation/tmhashname.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "texture/tmtexture_codecs.h"

namespace {

constexpr tmhashname kTextureBasisChannel = "tmxgl";
// Largest side of a basis image this engine takes, as for ".ttx" files.
constexpr uint32 kMaxBasisSide = 65536;

// The deleter for transcoder_ptr; unique_ptr skips it for a null pointer, so the close call always
// gets a transcoder that was opened.
struct transcoder_closer {
    void operator()(tmcodecs_basis_transcoder* transcoder) const { tmcodecs_basis_close(transcoder); }
};
using transcoder_ptr = std::unique_ptr<tmcodecs_basis_transcoder, transcoder_closer>;

// Opens the basis file; the status of the first failing check (sides above the limit fail as image
// information).
tmcodecs_status OpenBasis(const tmbytes& file, transcoder_ptr& transcoder, tmcodecs_basis_info& info) {
    tmcodecs_basis_transcoder* opened = nullptr;
    const tmcodecs_status status = tmcodecs_basis_open(file.data, file.Size(), &opened, &info);
    // Taken into ownership before the status is checked, so anything the open call handed back is
    // closed even when it failed.
    transcoder.reset(opened);
    if (status != TMCODECS_OK) return status;
    if (info.width > kMaxBasisSide || info.height > kMaxBasisSide) {
        transcoder.reset();
        return TMCODECS_INVALID_IMAGE_INFO;
    }
    return TMCODECS_OK;
}

// Describes a level and checks that it has the size of its place in the image's mip chain.
bool DescribeChainLevel(const tmcodecs_basis_transcoder* transcoder, const tmcodecs_basis_info& info,
                        uint32 level, tmcodecs_basis_target target, tmcodecs_basis_level& desc) {
    if (tmcodecs_basis_describe_level(transcoder, level, target, &desc) != TMCODECS_OK) return false;
    // Capped at 31 because shifting a 32-bit value by 32 or more is undefined; at that depth both
    // expected sides are 1 anyway.
    const uint32 shift = std::min<uint32>(level, 31);
    // For a 100x60 image, level 2 must be 25x15, and level 7 must be 1x1 (100>>7 and 60>>7 are
    // both 0, raised to 1).
    return desc.width == std::max<uint32>(info.width >> shift, 1) &&
           desc.height == std::max<uint32>(info.height >> shift, 1);
}

}  // namespace

bool TranscodeBasisData(const tmstring8& name, const tmbytes& source, tmbytes& output, uint32& width,
                        uint32& height, uint32& type) {
    transcoder_ptr transcoder;
    tmcodecs_basis_info info{};
    if (OpenBasis(source, transcoder, info) != TMCODECS_OK) return false;
    width = info.width;
    height = info.height;
    // Stays BC1 only for ETC1S data without alpha.
    tmcodecs_basis_target target = TMCODECS_TARGET_BC1_RGB;
    if (info.uastc) {
        type = info.has_alpha ? kTmTextureTypeRgbaBc7 : kTmTextureTypeRgbBc7;
        // UASTC data always transcodes to the BC7 RGBA target; only the type code reports whether
        // alpha is present.
        target = TMCODECS_TARGET_BC7_RGBA;
    } else if (info.has_alpha) {
        type = kTmTextureTypeRgbaDxt5;
        target = TMCODECS_TARGET_BC3_RGBA;
    } else {
        type = kTmTextureTypeRgbDxt1;
    }
    if (tmcodecs_basis_start(transcoder.get()) != TMCODECS_OK) {
        tmsyslog::Error(kTextureBasisChannel,
                        "image decoding error:  name='%s'  size=%ux%u  levels=%u  alpha=%u  memdfd=%u\n",
                        name, width, height, info.levels, info.has_alpha, source.Size());
        return false;
    }
    // These casts cannot overflow, since OpenBasis refused sides above 65536.
    const int32 w = static_cast<int32>(width);
    const int32 h = static_cast<int32>(height);
    output.Clear();
    // Sized for the full chain of the chosen type: BC1 at 4x4 has 3 levels of one 8-byte block
    // each, 24 bytes.
    output.Resize(TextureDataBytes(w, h, type, true));

    uint64 offset = 0;
    // This keeps adding every described level, including the one that does not fit, so the summary
    // line shows what the file wanted against mema.
    uint64 needed = 0;  // all levels of the file, for the summary line
    for (uint32 level = 0; level < info.levels; ++level) {
        tmcodecs_basis_level desc{};
        const bool described = DescribeChainLevel(transcoder.get(), info, level, target, desc);
        bool transcoded = false;
        if (described) {
            needed += desc.bytes;
            // offset only grows by levels that fit, so it never exceeds the size and the
            // subtraction cannot wrap; breaking leaves transcoded false and falls through to the
            // summary error.
            if (desc.bytes > output.Size() - offset) break;  // more levels than the chain holds
            transcoded = tmcodecs_basis_transcode_level(transcoder.get(), level, target, output.data + offset,
                                                        output.Size() - offset) == TMCODECS_OK;
            if (!transcoded) {
                tmsyslog::Error(kTextureBasisChannel,
                                "image decoding error:  name='%s'  level=%u  size=%ux%u  mema=%u  type=%u\n",
                                name, level, desc.width, desc.height, desc.bytes,
                                static_cast<uint32>(target));
            }
        }
        // A level that fails to describe, to fit or to transcode ends here, with this summary as
        // the last line logged.
        if (!transcoded) {
            tmsyslog::Error(
                kTextureBasisChannel,
                "image decoding error:  name='%s'  size=%ux%u  levels=%u  alpha=%u  mema=%u  memc=%u\n", name,
                width, height, info.levels, info.has_alpha, output.Size(), needed);
            return false;
        }
        offset += desc.bytes;
    }
    return true;
}

bool LoadBasisFile(const tmfilename& path, tmtexturevalue& texture) {
    tmbytes file;
    const int64 size = tmsysfile::GetFileSize(path);
    // The size is checked before the file is read, so an empty file or one over the codec's limit
    // is never loaded into memory.
    if (size < 1 || static_cast<uint64>(size) > kTmcodecsBasisMaxFileBytes ||
        tmsysfile::ReadFile(path, file, 0, 0) < 1) {
        tmsyslog::Error(kTextureBasisChannel, "(unable to load bu file '%s')\n", path);
        return false;
    }
    transcoder_ptr transcoder;
    tmcodecs_basis_info info{};
    switch (OpenBasis(file, transcoder, info)) {
        case TMCODECS_OK:
            break;
        case TMCODECS_INVALID_FILE_INFO:
            tmsyslog::Error(kTextureBasisChannel, "(invalid file info for bu file '%s')\n", path);
            return false;
        case TMCODECS_INVALID_IMAGE_INFO:
            tmsyslog::Error(kTextureBasisChannel, "(invalid image info for bu file '%s')\n", path);
            return false;
        default:
            tmsyslog::Error(kTextureBasisChannel, "(invalid header for bu file '%s')\n", path);
            return false;
    }
    // The target is chosen from alpha alone, whatever the file's format; TranscodeBasisData
    // chooses differently for UASTC.
    const uint32 type = info.has_alpha ? kTmTextureTypeRgbaDxt5 : kTmTextureTypeRgbDxt1;
    const tmcodecs_basis_target target = info.has_alpha ? TMCODECS_TARGET_BC3_RGBA : TMCODECS_TARGET_BC1_RGB;
    const int32 width = static_cast<int32>(info.width);
    const int32 height = static_cast<int32>(info.height);
    // Levels past the 1x1 level would repeat it: a file claiming them is not a mip chain.
    if (info.levels > static_cast<uint32>(TextureLevelCount(width, height, type))) return false;
    tmbytes data;
    // Reserving the whole chain up front keeps the per-level appends from reallocating.
    data.Reserve(TextureDataBytes(width, height, type, true));
    if (tmcodecs_basis_start(transcoder.get()) != TMCODECS_OK) return false;
    tmbytes scratch;
    for (uint32 level = 0; level < info.levels; ++level) {
        tmcodecs_basis_level desc{};
        if (!DescribeChainLevel(transcoder.get(), info, level, target, desc)) return false;
        // scratch is resized to each level's own byte count, then its bytes are appended to data.
        scratch.Resize(desc.bytes);
        if (tmcodecs_basis_transcode_level(transcoder.get(), level, target, scratch.data, scratch.Size()) !=
            TMCODECS_OK)
            return false;
        data.AppendBytes(scratch.data, scratch.Size());
    }
    // Closes the transcoder before the texture takes the data.
    transcoder.reset();
    // Set exchanges data into the texture, which writes the names from the codes; ReadNames then
    // sets the codes back from those names, and because types 10 and 12 are both accepted it
    // always succeeds here.
    texture.Set(type, kTmTextureTarget2d, width, height, 1, data, static_cast<int32>(info.levels));
    texture.ReadNames();
    // The path is assigned only when it differs, leaving an equal path unchanged.
    if (!texture.path.Equals(path)) texture.path = path;
    return true;
}
