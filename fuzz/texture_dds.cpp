// "dds" files from untrusted bytes (written to a scratch file, as the reader takes a path), against a
// second reader written straight from the layout, whose vertical flip moves every texel's index on its own
// (texel (x, y) of a level takes the index of texel (x, h' - 1 - y), h' the level's rows of whole blocks)
// instead of exchanging block rows and reversing row fields. Invariants: the texture exists exactly when the
// reference accepts the file, with its type, sides, level count and bytes; with drop_alpha a DXT3 or DXT5
// file becomes DXT1 blocks of half the size whose decoded colours are those of the full blocks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/tmsyslog.h"
#include "support/tmfuzz_scratch.h"
#include "texture/tmimage_bc.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_dds.h"

namespace {

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "texture_dds: %s\n", invariant);
    __builtin_trap();
}

uint32_t Word(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A field of `bits` bits per texel, texel i at bit i * bits from the field's first byte (little-endian).
uint32_t GetField(const uint8_t* field, uint32_t i, uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t b = 0; b < bits; ++b) {
        const uint32_t at = i * bits + b;
        v |= ((field[at / 8] >> (at % 8)) & 1u) << b;
    }
    return v;
}
void SetField(uint8_t* field, uint32_t i, uint32_t bits, uint32_t v) {
    for (uint32_t b = 0; b < bits; ++b) {
        const uint32_t at = i * bits + b;
        field[at / 8] =
            static_cast<uint8_t>((field[at / 8] & ~(1u << (at % 8))) | (((v >> b) & 1u) << (at % 8)));
    }
}

struct reference {
    bool ok = false;
    uint32_t type = 0;
    int32_t levels = 0;
    std::vector<uint8_t> data;
};

reference Reference(const uint8_t* file, size_t size) {
    reference r;
    if (size <= 128 || std::memcmp(file, "DDS ", 4) != 0 || !(Word(file + 80) & 4)) return r;
    uint32_t block = 16;
    if (!std::memcmp(file + 84, "DXT1", 4)) {
        r.type = 10;
        block = 8;
    } else if (!std::memcmp(file + 84, "DXT3", 4)) {
        r.type = 11;
    } else if (!std::memcmp(file + 84, "DXT5", 4)) {
        r.type = 12;
    } else {
        return r;
    }
    const uint32_t height = Word(file + 12), width = Word(file + 16);
    if (width < 1 || width > 65536 || height < 1 || height > 65536) return r;
    const int32_t chain = 32 - __builtin_clz(std::max(width, height));
    r.levels = static_cast<int32_t>(std::clamp<uint32_t>(Word(file + 28), 1, static_cast<uint32_t>(chain)));
    const uint8_t* payload = file + 128;
    const uint64_t payload_size = size - 128;
    uint64_t at = 0;
    uint32_t w = width, h = height;
    for (int32_t level = 0; level < r.levels; ++level) {
        const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
        const uint64_t bytes = uint64_t{bw} * bh * block;
        if (bytes > payload_size - at) return r;
        const uint8_t* in = payload + at;
        std::vector<uint8_t> out(in, in + bytes);
        if (w >= 4 && h >= 4) {
            // Whole blocks move with their row (endpoints and all), then every index is set from its texel.
            for (uint32_t by = 0; by < bh; ++by)
                std::copy_n(in + uint64_t{bh - 1 - by} * bw * block, uint64_t{bw} * block,
                            out.begin() + uint64_t{by} * bw * block);
            const uint32_t rows = bh * 4;
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < bw * 4; ++x) {
                    const uint32_t sy = rows - 1 - y;
                    const uint8_t* src = in + (uint64_t{sy / 4} * bw + x / 4) * block;
                    uint8_t* dst = out.data() + (uint64_t{y / 4} * bw + x / 4) * block;
                    const uint32_t si = (sy % 4) * 4 + x % 4, di = (y % 4) * 4 + x % 4;
                    const uint32_t colour = block == 8 ? 4 : 12;
                    SetField(dst + colour, di, 2, GetField(src + colour, si, 2));
                    if (r.type == 11) SetField(dst, di, 4, GetField(src, si, 4));
                    if (r.type == 12) SetField(dst + 2, di, 3, GetField(src + 2, si, 3));
                }
        }
        r.data.insert(r.data.end(), out.begin(), out.end());
        at += bytes;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    r.ok = true;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path_text = TmFuzzScratchFile("fuzz_input.dds");
    if (!TmFuzzWriteScratch(path_text, data, size)) return 0;
    const tmfilename path = tmfilename::InitFromString8(path_text);

    tmtexture_convert_settings settings;
    const tmtexture_handle texture = ReadDdsTexture(path, settings);
    const reference r = Reference(data, size);
    if (texture.IsEmpty() != !r.ok) Broken("texture made where the layout refuses it, or refused where not");
    if (texture.IsEmpty()) return 0;
    if (texture.GetType() != r.type || texture.GetWidth() != static_cast<int32>(Word(data + 16)) ||
        texture.GetHeight() != static_cast<int32>(Word(data + 12)) || texture.GetMipCount() != r.levels)
        Broken("type, sides or level count differ from the layout's");
    const tmbytes& got = texture.GetData();
    if (got.Size() != r.data.size() || !std::equal(r.data.begin(), r.data.end(), got.begin()))
        Broken("flipped levels differ from the reference's");

    settings.drop_alpha = 1;
    const tmtexture_handle colour = ReadDdsTexture(path, settings);
    if (colour.IsEmpty()) Broken("drop_alpha refused a file that reads");
    if (r.type == 10) {
        if (colour.GetType() != 10 || colour.GetData().Size() != got.Size())
            Broken("drop_alpha changed DXT1");
        return 0;
    }
    if (colour.GetType() != 10 || colour.GetData().Size() * 2 != got.Size())
        Broken("drop_alpha gave no DXT1");
    // Every block decoded as one 4x4 image, both ways; the colours (not the alpha) must agree.
    const uint64_t blocks = got.Size() / 16;
    uint8_t full[64], reduced[64];
    for (uint64_t i = 0; i < blocks; ++i) {
        if (!DecodeBC3Blocks(got.data + i * 16, 16, 4, 4, full, sizeof full) ||
            !DecodeBC1Blocks(colour.GetData().data + i * 8, 8, 4, 4, reduced, sizeof reduced))
            Broken("a block does not decode");
        for (int t = 0; t < 16; ++t) {
            if (std::memcmp(full + 4 * t, reduced + 4 * t, 3) != 0)
                Broken("drop_alpha changed a block's colours");
        }
    }
    return 0;
}
