// ".ttx" texture files from untrusted bytes, in any property-file form. Invariants: nothing reads outside
// the input (ASan); every texture that loads has both sides in 1..65536 and, unless its type name fell back
// to rgba, data holding the levels its type and level count need; a loaded texture saved in the binary form
// loads back equal. The head of the bytes (TmReadFileHead, as the export's up-to-date check reads it) reads
// nothing outside them either, and where the record reads whole, a head that spans it reads the same type,
// sides and level count.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "foundation/tmcompress.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_head.h"
#include "reflection/tmsysfile_bundle.h"
#include "texture/tmtexture.h"
#include "texture/tmtexture_file.h"

namespace {

// A path that names no file: a load that the bundle cannot serve fails on the disk too.
const tmfilename& FuzzPath() {
    static const tmfilename path = tmfilename::InitFromString8("no_such_folder_for_fuzzing/texture.ttx");
    return path;
}

bool Load(const tmbytes& bytes, tmtexturevalue& texture) {
    tmsysfile_bundle bundle;
    bundle.AddFile(FuzzPath().ToString8(), tmstring8(), bytes);
    return LoadTtxFile(FuzzPath(), &bundle, texture);
}

// Levels of a full chain, counted from the larger side: floor(log2(side)) + 1, two fewer for ETC2.
int32 ReferenceLevelCount(int32 width, int32 height, uint32 type) {
    const uint32 side = static_cast<uint32>(std::max(width, height));
    const int32 levels = 32 - __builtin_clz(side);
    const bool etc2 = type == kTmTextureTypeRgbEtc2 || type == kTmTextureTypeRgbaEtc2;
    return etc2 ? std::max(levels - 2, 1) : levels;
}

// Stops the run, naming the broken invariant.
[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "texture_ttx: %s\n", invariant);
    __builtin_trap();
}

// The head of the bytes: read at the export's size, and, where the record reads whole, at a size that
// spans it, which must give what the whole read gives.
void CheckHead(const tmbytes& bytes) {
    tmtexturevalue head;
    (void)TmReadFileHead(bytes.Span(), TmObjectRef(head), 512);
    if (tm2file::StartsAsText(bytes.Span())) return;
    tm2file file;
    tmtexturevalue record;
    if (!file.LoadFromMemory(bytes.Span(), tmstring16::InitFromCString("fuzz.ttx"), TmObjectRef(record)))
        return;
    tmtexturevalue spanning;
    if (!TmReadFileHead(bytes.Span(), TmObjectRef(spanning), tmcompress::kMaxDecompressedSize)) {
        Broken("a record that reads whole has no head");
    }
    if (!(spanning.type_name == record.type_name) || !(spanning.target_name == record.target_name) ||
        spanning.width != record.width || spanning.height != record.height ||
        spanning.nummipmap != record.nummipmap) {
        Broken("a head that spans the record reads otherwise than the whole read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmbytes bytes;
    bytes.AppendBytes(data, size);
    CheckHead(bytes);
    tmtexturevalue texture;
    if (!Load(bytes, texture)) return 0;

    if (texture.width < 1 || texture.width > 65536 || texture.height < 1 || texture.height > 65536)
        Broken("a side outside 1..65536 loaded");
    const bool known_name = texture.type_name.View() == TextureTypeName(texture.type);
    if (known_name) {
        const int32 levels = std::min(std::max(texture.nummipmap, 1),
                                      ReferenceLevelCount(texture.width, texture.height, texture.type));
        uint64_t needed = 0;
        int32 w = texture.width;
        int32 h = texture.height;
        for (int32 level = 0; level < levels; ++level) {
            needed += TextureLevelBytes(w, h, texture.type);
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        if (texture.data.Size() < needed) Broken("data shorter than its levels loaded");
    } else if (texture.type != kTmTextureTypeRgba) {
        Broken("a name that is not its type's own did not fall back to rgba");
    }
    if (texture.target >= kTmTextureTargetCount) Broken("target code outside the table");

    // The binary form ends a name at its first zero byte, which can make another name of it: a type or
    // target name holding one may load back as another type or target.
    if (texture.type_name.View().find('\0') != std::string_view::npos ||
        texture.target_name.View().find('\0') != std::string_view::npos) {
        return 0;
    }
    tmbytes saved;
    tm2file::WriteBinary(saved, TmObjectRef(texture));
    tmtexturevalue again;
    if (!Load(saved, again)) Broken("a loaded texture saved in binary form does not load");
    if (again.type != texture.type || again.target != texture.target || again.width != texture.width ||
        again.height != texture.height || again.depth != texture.depth ||
        again.nummipmap != texture.nummipmap || !(again.type_name == texture.type_name) ||
        again.data.Size() != texture.data.Size() ||
        !std::equal(again.data.begin(), again.data.end(), texture.data.begin())) {
        Broken("a loaded texture saved in binary form loads back different");
    }
    return 0;
}
