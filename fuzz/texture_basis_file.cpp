// ".basis" files from untrusted bytes through the engine's loaders (written to a scratch file for
// LoadBasisFile; each input is given valid checksums first). Invariants: nothing reads outside the file
// (ASan); a loaded texture is BC1 or BC3 by the image's alpha, its sides those of the file, its level count
// within the chain and its data exactly those levels; TranscodeBasisData of the same bytes agrees on the
// sides, gives an output sized for the whole chain and, for ETC1S files (BC1 or BC3 both ways), holds the
// very levels LoadBasisFile made.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/tmsyslog.h"
#include "support/tmfuzz_scratch.h"
#include "texture/tmtexture_basis.h"
#include "texture/tmtexture_codecs.h"
#include "texture_basis_checksums.h"

namespace {

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "texture_basis_file: %s\n", invariant);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* fuzzed, size_t fuzzed_size) {
    const std::vector<uint8_t> basis = basis_fuzz::WithValidChecksums(fuzzed, fuzzed_size);
    const uint8_t* data = basis.data();
    const size_t size = basis.size();
    // Images claiming millions of texels are skipped: their transcoding only costs memory and time.
    tmcodecs_basis_transcoder* probe = nullptr;
    tmcodecs_basis_info info{};
    if (tmcodecs_basis_open(data, size, &probe, &info) == TMCODECS_OK) {
        tmcodecs_basis_close(probe);
        if (uint64_t{info.width} * info.height > (uint64_t{1} << 22)) return 0;
    }
    const char* path_text = TmFuzzScratchFile("fuzz_input.basis");
    if (!TmFuzzWriteScratch(path_text, data, size)) return 0;

    tmtexturevalue texture;
    const bool loaded = LoadBasisFile(tmfilename::InitFromString8(path_text), texture);
    tmbytes source;
    source.AppendBytes(data, size);
    tmbytes output;
    uint32 width = 0, height = 0, type = 0;
    const bool transcoded =
        TranscodeBasisData(tmstring8::InitFromCString("fuzz"), source, output, width, height, type);
    if (!loaded) return 0;

    if (texture.type != (info.has_alpha ? kTmTextureTypeRgbaDxt5 : kTmTextureTypeRgbDxt1))
        Broken("type not BC3 with alpha, else BC1");
    if (texture.width != static_cast<int32>(info.width) || texture.height != static_cast<int32>(info.height))
        Broken("sides differ from the file's");
    if (texture.nummipmap < 1 ||
        texture.nummipmap > TextureLevelCount(texture.width, texture.height, texture.type))
        Broken("level count outside the chain");
    const uint64 held = TextureLevelsBytes(texture.width, texture.height, texture.type, texture.nummipmap);
    if (texture.data.Size() != held) Broken("data is not exactly its levels");
    if (!transcoded) Broken("a file that loads does not transcode");
    if (width != info.width || height != info.height) Broken("transcoded sides differ");
    if (output.Size() != TextureDataBytes(texture.width, texture.height, type, true))
        Broken("transcoded output is not sized for the chain");
    if (!info.uastc) {
        if (type != texture.type) Broken("ETC1S transcoded to another type");
        if (!std::equal(texture.data.begin(), texture.data.end(), output.begin()))
            Broken("ETC1S levels differ between the two loaders");
    } else if (type != (info.has_alpha ? kTmTextureTypeRgbaBc7 : kTmTextureTypeRgbBc7)) {
        Broken("UASTC not transcoded to BC7");
    }
    return 0;
}
