// Basis files from untrusted bytes through the codec layer (each input given valid checksums first). A file
// that opens describes consistent levels; every level that transcodes writes all of its bytes (two runs into
// differently filled buffers agree); an ETC1S file's ETC2 blocks decode to the colours of its RGBA transcode,
// and without alpha that transcode is opaque; the RGBA level goes through the ETC2 encoder and back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "texture/tmtexture_codecs.h"
#include "texture_basis_checksums.h"

namespace {

// Levels above this size are described but not transcoded, so that a header claiming a huge image costs
// no memory.
constexpr uint64_t kMaxLevelBytes = uint64_t{1} << 20;

constexpr tmcodecs_basis_target kTargets[] = {TMCODECS_TARGET_BC1_RGB, TMCODECS_TARGET_BC3_RGBA,
                                              TMCODECS_TARGET_BC7_RGBA, TMCODECS_TARGET_ETC2_RGBA,
                                              TMCODECS_TARGET_RGBA32};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// The level transcoded twice, into a buffer of zeros and one of 0xFF; both runs must agree.
bool Transcode(tmcodecs_basis_transcoder* t, uint32_t level, tmcodecs_basis_target target, uint64_t bytes,
               std::vector<uint8_t>& out) {
    out.assign(bytes, 0x00);
    const tmcodecs_status first = tmcodecs_basis_transcode_level(t, level, target, out.data(), out.size());
    std::vector<uint8_t> again(bytes, 0xFF);
    const tmcodecs_status second =
        tmcodecs_basis_transcode_level(t, level, target, again.data(), again.size());
    Check(first == second);
    if (first != TMCODECS_OK) return false;
    Check(out == again);
    return true;
}

void CheckRgbaLevel(const tmcodecs_basis_info& info, const tmcodecs_basis_level& desc,
                    const std::vector<uint8_t>& rgba, const std::vector<uint8_t>* etc2) {
    if (!info.uastc && !info.has_alpha)
        for (size_t i = 3; i < rgba.size(); i += 4) Check(rgba[i] == 255);
    std::vector<uint8_t> decoded(rgba.size());
    if (etc2 && !info.uastc) {
        Check(tmcodecs_etc2_decode(etc2->data(), etc2->size(), desc.width, desc.height, 1, decoded.data(),
                                   decoded.size()) == TMCODECS_OK);
        for (size_t i = 0; i < rgba.size(); ++i) Check(i % 4 == 3 || decoded[i] == rgba[i]);
    }
    // Our ETC2 encoder takes the level as BGRA; its blocks decode again.
    std::vector<uint8_t> bgra = rgba;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    const int alpha = info.has_alpha ? 1 : 0;
    std::vector<uint8_t> blocks(tmcodecs_etc2_size(desc.width, desc.height, alpha));
    Check(tmcodecs_etc2_encode(bgra.data(), bgra.size(), desc.width, desc.height, alpha, blocks.data(),
                               blocks.size()) == TMCODECS_OK);
    Check(tmcodecs_etc2_decode(blocks.data(), blocks.size(), desc.width, desc.height, alpha, decoded.data(),
                               decoded.size()) == TMCODECS_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file = basis_fuzz::WithValidChecksums(data, size);
    tmcodecs_basis_transcoder* t = nullptr;
    tmcodecs_basis_info info{};
    const tmcodecs_status opened = tmcodecs_basis_open(file.data(), file.size(), &t, &info);
    Check((opened == TMCODECS_OK) == (t != nullptr));
    if (opened != TMCODECS_OK) return 0;
    Check(info.width > 0 && info.height > 0 && info.levels > 0 && info.has_alpha <= 1 && info.uastc <= 1);

    const bool started = tmcodecs_basis_start(t) == TMCODECS_OK;
    for (uint32_t level = 0; level <= info.levels && level < 32; ++level) {
        std::vector<uint8_t> etc2;
        bool have_etc2 = false;
        for (const tmcodecs_basis_target target : kTargets) {
            tmcodecs_basis_level desc{};
            const tmcodecs_status described = tmcodecs_basis_describe_level(t, level, target, &desc);
            if (level == info.levels) {
                Check(described == TMCODECS_INVALID_LEVEL);
                continue;
            }
            if (described != TMCODECS_OK) continue;
            if (level == 0) Check(desc.width == info.width && desc.height == info.height);
            Check(desc.blocks == uint64_t{(desc.width + 3) / 4} * ((desc.height + 3) / 4));
            Check(desc.bytes == (target == TMCODECS_TARGET_RGBA32    ? uint64_t{desc.width} * desc.height * 4
                                 : target == TMCODECS_TARGET_BC1_RGB ? uint64_t{desc.blocks} * 8
                                                                     : uint64_t{desc.blocks} * 16));
            if (!started || desc.bytes > kMaxLevelBytes) continue;

            std::vector<uint8_t> out;
            if (!Transcode(t, level, target, desc.bytes, out)) continue;
            if (target == TMCODECS_TARGET_ETC2_RGBA) {
                etc2 = out;
                have_etc2 = true;
            } else if (target == TMCODECS_TARGET_BC7_RGBA) {
                std::vector<uint8_t> decoded(uint64_t{desc.width} * desc.height * 4);
                Check(tmcodecs_bc7_decode(out.data(), out.size(), desc.width, desc.height, decoded.data(),
                                          decoded.size()) == TMCODECS_OK);
            } else if (target == TMCODECS_TARGET_RGBA32) {
                CheckRgbaLevel(info, desc, out, have_etc2 ? &etc2 : nullptr);
            }
        }
    }
    tmcodecs_basis_close(t);
    return 0;
}
