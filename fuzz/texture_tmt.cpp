// "tmt" texture files from untrusted bytes (written to a scratch file, as the reader takes a path), against
// a second reader written straight from the layout: the texture exists exactly when the reference accepts
// the file, and then has the reference's type, sides, level count and data (three-byte texels widened).
// Invariants besides: nothing reads outside the file (ASan); the error counter is never changed.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/tmsyslog.h"
#include "support/tmfuzz_scratch.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_tmt.h"

namespace {

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "texture_tmt: %s\n", invariant);
    __builtin_trap();
}

uint32_t Word(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct reference {
    bool ok = false;
    uint32_t type = 0, width = 0, height = 0;
    int32_t levels = 0;
    std::vector<uint8_t> data;
};

// Texel size or block layout of each file type: {code, type, bytes per texel or per 4x4 block, blocks}.
struct layout {
    uint32_t code, type, unit;
    bool blocks;
};
constexpr layout kLayouts[] = {{1, 0, 1, false},   {2, 1, 2, false},   {3, 2, 3, false},   {4, 2, 4, false},
                               {12, 10, 8, true},  {13, 11, 16, true}, {14, 12, 16, true}, {18, 13, 8, true},
                               {26, 15, 16, true}, {27, 14, 8, true}};

reference Reference(const uint8_t* data, size_t size) {
    reference r;
    if (size < 32 || Word(data) != 12345) return r;
    const layout* found = nullptr;
    for (const layout& l : kLayouts)
        if (l.code == Word(data + 4)) found = &l;
    if (!found) return r;
    r.width = Word(data + 8);
    r.height = Word(data + 12);
    const uint32_t offset = Word(data + 20);
    if (r.width < 1 || r.width > 65536 || r.height < 1 || r.height > 65536) return r;
    if (offset < 32 || offset > size || Word(data + 24) != 0) return r;
    r.type = found->type;
    uint64_t w = r.width, h = r.height, at = offset;
    const int32_t chain = 32 - __builtin_clz(std::max(r.width, r.height));
    while (r.levels < chain) {
        const uint64_t bytes =
            found->blocks ? (w + 3) / 4 * ((h + 3) / 4) * found->unit : w * h * found->unit;
        if (bytes > size - at) break;
        for (uint64_t i = 0; i < bytes; ++i) {
            r.data.push_back(data[at + i]);
            if (found->code == 3 && i % 3 == 2) r.data.push_back(255);
        }
        at += bytes;
        ++r.levels;
        w = std::max<uint64_t>(w / 2, 1);
        h = std::max<uint64_t>(h / 2, 1);
    }
    r.ok = r.levels > 0;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Sides above a few thousand texels only cost time: the rules do not change with size.
    if (size >= 16 && (uint64_t{Word(data + 8)} * Word(data + 12) > (uint64_t{1} << 24))) return 0;
    const char* path_text = TmFuzzScratchFile("fuzz_input.tmt");
    if (!TmFuzzWriteScratch(path_text, data, size)) return 0;

    std::atomic<uint32> errors{7};
    const tmtexture_handle texture = ReadTmtTexture(tmfilename::InitFromString8(path_text), errors);
    const reference r = Reference(data, size);
    if (errors.load() != 7) Broken("the error counter changed");
    if (texture.IsEmpty() != !r.ok) Broken("texture made where the layout refuses it, or refused where not");
    if (texture.IsEmpty()) return 0;
    if (texture.GetType() != r.type || texture.GetWidth() != static_cast<int32>(r.width) ||
        texture.GetHeight() != static_cast<int32>(r.height) || texture.GetMipCount() != r.levels)
        Broken("type, sides or level count differ from the layout's");
    const tmbytes& got = texture.GetData();
    if (got.Size() != r.data.size() || !std::equal(r.data.begin(), r.data.end(), got.begin()))
        Broken("data differs from the layout's levels");
    return 0;
}
