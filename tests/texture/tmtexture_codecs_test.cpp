#include "texture/tmtexture_codecs.h"

#include <gtest/gtest.h>
#include <squish.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tmmath.h"
#include "fuzz/texture_basis_checksums.h"

// etcpak's builds in the codecs library, by their C names: the scalar build the encoder calls on every
// processor, the SSE 4.1 build it calls in its place where the processor has SSE 4.1 and POPCNT
// (codecs/src/etcpak.rs), and the AVX2 build the crate would pick where the processor has it.
extern "C" {
void etcpak_scalar_CompressEtc2Rgb(const uint32_t* src, uint64_t* dst, uint32_t blocks, size_t width,
                                   bool heuristics);
void etcpak_scalar_CompressEtc2Rgba(const uint32_t* src, uint64_t* dst, uint32_t blocks, size_t width,
                                    bool heuristics);
void etcpak_scalar_DecodeRGB(const uint64_t* src, uint32_t* dst, int32_t width, int32_t height);
void etcpak_scalar_DecodeRGBA(const uint64_t* src, uint32_t* dst, int32_t width, int32_t height);
void etcpak_scalar_DecodeBc7(const uint64_t* src, uint32_t* dst, int32_t width, int32_t height);
void etcpak_sse41_CompressEtc2Rgb(const uint32_t* src, uint64_t* dst, uint32_t blocks, size_t width,
                                  bool heuristics);
void etcpak_sse41_CompressEtc2Rgba(const uint32_t* src, uint64_t* dst, uint32_t blocks, size_t width,
                                   bool heuristics);
void etcpak_sse41_DecodeRGB(const uint64_t* src, uint32_t* dst, int32_t width, int32_t height);
void etcpak_sse41_DecodeRGBA(const uint64_t* src, uint32_t* dst, int32_t width, int32_t height);
void etcpak_sse41_DecodeBc7(const uint64_t* src, uint32_t* dst, int32_t width, int32_t height);
void etcpak_avx2_CompressEtc2Rgba(const uint32_t* src, uint64_t* dst, uint32_t blocks, size_t width,
                                  bool heuristics);
}

// basis_universal's own choice of its SSE 4.1 kernels, set from the processor by the encoder's set-up.
namespace basisu {
extern bool g_cpu_supports_sse41;
}

namespace {

using bytes = std::vector<uint8_t>;

bytes ReadFixture(const std::string& name) {
    std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/texture/" + name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

struct transcoder_closer {
    void operator()(tmcodecs_basis_transcoder* t) const { tmcodecs_basis_close(t); }
};
using transcoder_ptr = std::unique_ptr<tmcodecs_basis_transcoder, transcoder_closer>;

struct opened {
    tmcodecs_status status = TMCODECS_INVALID_ARGUMENT;
    transcoder_ptr transcoder;
    tmcodecs_basis_info info{};
};

opened Open(const bytes& file) {
    opened out;
    tmcodecs_basis_transcoder* t = nullptr;
    out.status = tmcodecs_basis_open(file.data(), file.size(), &t, &out.info);
    out.transcoder.reset(t);
    return out;
}

// One level of image 0 in the target, or empty on any failure.
struct level {
    tmcodecs_basis_level desc{};
    bytes data;
};

std::vector<level> TranscodeAll(const bytes& file, tmcodecs_basis_target target) {
    opened o = Open(file);
    EXPECT_EQ(o.status, TMCODECS_OK);
    if (o.status != TMCODECS_OK) return {};
    EXPECT_EQ(tmcodecs_basis_start(o.transcoder.get()), TMCODECS_OK);
    std::vector<level> levels(o.info.levels);
    for (uint32_t i = 0; i < o.info.levels; ++i) {
        EXPECT_EQ(tmcodecs_basis_describe_level(o.transcoder.get(), i, target, &levels[i].desc), TMCODECS_OK);
        levels[i].data.resize(levels[i].desc.bytes);
        EXPECT_EQ(tmcodecs_basis_transcode_level(o.transcoder.get(), i, target, levels[i].data.data(),
                                                 levels[i].data.size()),
                  TMCODECS_OK);
    }
    return levels;
}

// RGBA texels of decoded blocks. libsquish decodes block by block here: its whole-image decoder starts
// worker threads.
bytes SquishDecode(const bytes& blocks, uint32_t w, uint32_t h, int flags) {
    const size_t block_bytes = (flags & squish::kDxt1) ? 8 : 16;
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    bytes rgba(size_t{w} * h * 4);
    uint8_t texels[64];
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            squish::Decompress(texels, blocks.data() + (size_t{by} * bw + bx) * block_bytes, flags);
            for (uint32_t y = 0; y < 4 && by * 4 + y < h; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < w; ++x)
                    std::copy_n(texels + (y * 4 + x) * 4, 4,
                                rgba.begin() + ((by * 4 + y) * size_t{w} + bx * 4 + x) * 4);
        }
    return rgba;
}

bytes DecodeBlocks(tmcodecs_basis_target target, const level& l) {
    const uint32_t w = l.desc.width, h = l.desc.height;
    bytes rgba(size_t{w} * h * 4);
    switch (target) {
        case TMCODECS_TARGET_BC1_RGB:
            return SquishDecode(l.data, w, h, squish::kDxt1);
        case TMCODECS_TARGET_BC3_RGBA:
            return SquishDecode(l.data, w, h, squish::kDxt5);
        case TMCODECS_TARGET_BC7_RGBA:
            EXPECT_EQ(tmcodecs_bc7_decode(l.data.data(), l.data.size(), w, h, rgba.data(), rgba.size()),
                      TMCODECS_OK);
            return rgba;
        case TMCODECS_TARGET_ETC2_RGBA:
            EXPECT_EQ(tmcodecs_etc2_decode(l.data.data(), l.data.size(), w, h, 1, rgba.data(), rgba.size()),
                      TMCODECS_OK);
            return rgba;
        case TMCODECS_TARGET_RGBA32:
            break;
    }
    return l.data;
}

// Largest difference of one channel, and the PSNR over the colour channels (alpha too when asked).
struct difference {
    int max_colour = 0;
    int max_alpha = 0;
    double psnr = 0;
};

difference Compare(const bytes& a, const bytes& b) {
    difference d;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int e = std::abs(int{a[i]} - int{b[i]});
        if (i % 4 == 3) {
            d.max_alpha = std::max(d.max_alpha, e);
        } else {
            d.max_colour = std::max(d.max_colour, e);
            sum += double(e) * e;
            ++n;
        }
    }
    const double mse = n ? sum / double(n) : 0;
    d.psnr = mse > 0 ? 10.0 * TmLog10(255.0 * 255.0 / mse) : 99.0;
    return d;
}

bytes RgbaToBgra(bytes texels) {
    for (size_t i = 0; i + 3 < texels.size(); i += 4) std::swap(texels[i], texels[i + 2]);
    return texels;
}

struct fixture {
    const char* name;
    uint32_t width, height, levels;
    bool alpha, uastc;
};

constexpr fixture kFixtures[] = {
    {"etc1s_rgb_mips.basis", 64, 64, 7, false, false}, {"etc1s_rgba_mips.basis", 32, 32, 6, true, false},
    {"uastc_rgb_mips.basis", 32, 32, 6, false, true},  {"uastc_rgba.basis", 32, 32, 1, true, true},
    {"etc1s_30x18.basis", 30, 18, 1, false, false},
};

constexpr tmcodecs_basis_target kTargets[] = {TMCODECS_TARGET_BC1_RGB, TMCODECS_TARGET_BC3_RGBA,
                                              TMCODECS_TARGET_BC7_RGBA, TMCODECS_TARGET_ETC2_RGBA,
                                              TMCODECS_TARGET_RGBA32};

uint32_t BlockBytes(tmcodecs_basis_target target) {
    return target == TMCODECS_TARGET_BC1_RGB ? 8 : 16;
}

TEST(TextureCodecs, FixturesOpenWithTheirShape) {
    for (const fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const opened o = Open(ReadFixture(f.name));
        ASSERT_EQ(o.status, TMCODECS_OK);
        EXPECT_EQ(o.info.width, f.width);
        EXPECT_EQ(o.info.height, f.height);
        EXPECT_EQ(o.info.levels, f.levels);
        EXPECT_EQ(o.info.has_alpha, f.alpha ? 1u : 0u);
        EXPECT_EQ(o.info.uastc, f.uastc ? 1u : 0u);
    }
}

TEST(TextureCodecs, LevelsHalveAndHoldTheirBlocksInEveryTarget) {
    for (const fixture& f : kFixtures) {
        for (const tmcodecs_basis_target target : kTargets) {
            SCOPED_TRACE(std::string(f.name) + " target " + std::to_string(target));
            const std::vector<level> levels = TranscodeAll(ReadFixture(f.name), target);
            ASSERT_EQ(levels.size(), f.levels);
            for (uint32_t i = 0; i < f.levels; ++i) {
                const tmcodecs_basis_level& d = levels[i].desc;
                EXPECT_EQ(d.width, std::max(1u, f.width >> i));
                EXPECT_EQ(d.height, std::max(1u, f.height >> i));
                EXPECT_EQ(d.blocks, ((d.width + 3) / 4) * ((d.height + 3) / 4));
                EXPECT_EQ(d.bytes, target == TMCODECS_TARGET_RGBA32
                                       ? uint64_t{d.width} * d.height * 4
                                       : uint64_t{d.blocks} * BlockBytes(target));
            }
        }
    }
}

TEST(TextureCodecs, RgbaTranscodeIsOpaqueWithoutAlpha) {
    for (const fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::vector<level> levels = TranscodeAll(ReadFixture(f.name), TMCODECS_TARGET_RGBA32);
        ASSERT_FALSE(levels.empty());
        bool all_opaque = true;
        for (size_t i = 3; i < levels[0].data.size(); i += 4)
            all_opaque = all_opaque && levels[0].data[i] == 255;
        EXPECT_EQ(all_opaque, !f.alpha);
    }
}

// Each block target, decoded by a decoder of its own (libsquish for BC1/BC3, etcpak for BC7 and ETC2),
// shows the texels of the RGBA transcode. An ETC1S block is an ETC1 block, so the ETC2 transcode of an
// ETC1S file carries the very colours; everything else is a re-encoding, held to the limits below (the
// figures seen on the fixtures, with some room). BC1 carries no alpha; an opaque file's BC7 blocks may
// hold 254 for alpha.
TEST(TextureCodecs, BlockTranscodesDecodeToTheRgbaTranscode) {
    struct limit {
        int max_colour;
        double min_psnr;
        int max_alpha;
    };
    struct Case {
        tmcodecs_basis_target target;
        limit etc1s, uastc;
    };
    const Case cases[] = {
        {TMCODECS_TARGET_BC1_RGB, {6, 44, 255}, {24, 35, 255}},
        {TMCODECS_TARGET_BC3_RGBA, {6, 44, 12}, {24, 35, 8}},
        {TMCODECS_TARGET_BC7_RGBA, {4, 48, 24}, {4, 48, 4}},
        {TMCODECS_TARGET_ETC2_RGBA, {0, 99, 4}, {40, 30, 8}},
    };
    for (const fixture& f : kFixtures) {
        const bytes file = ReadFixture(f.name);
        const std::vector<level> rgba = TranscodeAll(file, TMCODECS_TARGET_RGBA32);
        for (const Case& c : cases) {
            const std::vector<level> blocks = TranscodeAll(file, c.target);
            ASSERT_EQ(blocks.size(), rgba.size());
            for (size_t i = 0; i < blocks.size(); ++i) {
                SCOPED_TRACE(std::string(f.name) + " target " + std::to_string(c.target) + " level " +
                             std::to_string(i));
                const difference d = Compare(DecodeBlocks(c.target, blocks[i]), rgba[i].data);
                const limit& l = f.uastc ? c.uastc : c.etc1s;
                EXPECT_LE(d.max_colour, l.max_colour);
                EXPECT_GE(d.psnr, l.min_psnr);
                EXPECT_LE(d.max_alpha, f.alpha ? l.max_alpha : 1);
            }
        }
    }
}

// Our ETC2 encoder on the RGBA transcode of every fixture level: decoded, close to what it was given (a
// level of one or a few blocks is measured on very few texels, hence the lower bound for all levels). The
// worst texel is that of etc1s_rgb_mips's level 0, 56 off, in a block whose squared error is the least of
// the two encodings (etcpak's SSE 4.1 build, which the encoder no longer runs with the heuristics, left it 35
// off at 0.3 dB more).
TEST(TextureCodecs, Etc2EncoderKeepsTheTranscodedTexels) {
    for (const fixture& f : kFixtures) {
        const std::vector<level> rgba = TranscodeAll(ReadFixture(f.name), TMCODECS_TARGET_RGBA32);
        for (size_t i = 0; i < rgba.size(); ++i) {
            SCOPED_TRACE(std::string(f.name) + " level " + std::to_string(i));
            const uint32_t w = rgba[i].desc.width, h = rgba[i].desc.height;
            const int alpha = f.alpha ? 1 : 0;
            const bytes bgra = RgbaToBgra(rgba[i].data);
            bytes encoded(tmcodecs_etc2_size(w, h, alpha));
            ASSERT_EQ(encoded.size(), size_t{(w + 3) / 4} * ((h + 3) / 4) * (alpha ? 16 : 8));
            ASSERT_EQ(
                tmcodecs_etc2_encode(bgra.data(), bgra.size(), w, h, alpha, encoded.data(), encoded.size()),
                TMCODECS_OK);
            bytes decoded(size_t{w} * h * 4);
            ASSERT_EQ(tmcodecs_etc2_decode(encoded.data(), encoded.size(), w, h, alpha, decoded.data(),
                                           decoded.size()),
                      TMCODECS_OK);
            const difference d = Compare(decoded, rgba[i].data);
            EXPECT_GE(d.psnr, i == 0 ? 35.0 : 30.0);
            EXPECT_LE(d.max_colour, 56);
            EXPECT_LE(d.max_alpha, f.alpha ? 16 : 0);
        }
    }
}

bytes RandomTexels(uint32_t w, uint32_t h, uint32_t seed) {
    bytes texels(size_t{w} * h * 4);
    std::mt19937 rng(seed);
    for (uint8_t& t : texels) t = static_cast<uint8_t>(rng());
    return texels;
}

// A level that is not whole blocks is encoded as if its last column and row filled the rest of the block;
// decoding gives back just the level's own texels.
TEST(TextureCodecs, Etc2PadsPartialBlocksWithEdgeTexels) {
    struct Case {
        uint32_t w, h;
    };
    const Case cases[] = {{6, 5}, {1, 1}, {3, 9}, {8, 4}};
    for (const Case& c : cases) {
        for (const int alpha : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " alpha " + std::to_string(alpha));
            const bytes texels = RandomTexels(c.w, c.h, c.w * 100 + c.h);
            const uint32_t pw = (c.w + 3) / 4 * 4, ph = (c.h + 3) / 4 * 4;
            bytes padded(size_t{pw} * ph * 4);
            for (uint32_t y = 0; y < ph; ++y)
                for (uint32_t x = 0; x < pw; ++x)
                    std::copy_n(
                        texels.begin() + (std::min(y, c.h - 1) * size_t{c.w} + std::min(x, c.w - 1)) * 4, 4,
                        padded.begin() + (y * size_t{pw} + x) * 4);

            bytes encoded(tmcodecs_etc2_size(c.w, c.h, alpha)),
                encoded_padded(tmcodecs_etc2_size(pw, ph, alpha));
            ASSERT_EQ(encoded.size(), encoded_padded.size());
            ASSERT_EQ(tmcodecs_etc2_encode(texels.data(), texels.size(), c.w, c.h, alpha, encoded.data(),
                                           encoded.size()),
                      TMCODECS_OK);
            ASSERT_EQ(tmcodecs_etc2_encode(padded.data(), padded.size(), pw, ph, alpha, encoded_padded.data(),
                                           encoded_padded.size()),
                      TMCODECS_OK);
            EXPECT_EQ(encoded, encoded_padded);

            bytes decoded(size_t{c.w} * c.h * 4), decoded_padded(size_t{pw} * ph * 4);
            ASSERT_EQ(tmcodecs_etc2_decode(encoded.data(), encoded.size(), c.w, c.h, alpha, decoded.data(),
                                           decoded.size()),
                      TMCODECS_OK);
            ASSERT_EQ(tmcodecs_etc2_decode(encoded.data(), encoded.size(), pw, ph, alpha,
                                           decoded_padded.data(), decoded_padded.size()),
                      TMCODECS_OK);
            for (uint32_t y = 0; y < c.h; ++y)
                EXPECT_TRUE(std::equal(decoded.begin() + y * size_t{c.w} * 4,
                                       decoded.begin() + (y + 1) * size_t{c.w} * 4,
                                       decoded_padded.begin() + y * size_t{pw} * 4))
                    << "row " << y;
        }
    }
}

// The RGBA transcode of a fixture level with a radial alpha laid over it: a realistic source image.
bytes SourceImage(const char* fixture_name, bool alpha, uint32_t* w, uint32_t* h) {
    const std::vector<level> levels = TranscodeAll(ReadFixture(fixture_name), TMCODECS_TARGET_RGBA32);
    if (levels.empty()) return {};
    *w = levels[0].desc.width;
    *h = levels[0].desc.height;
    bytes texels = levels[0].data;
    if (alpha)
        for (uint32_t y = 0; y < *h; ++y)
            for (uint32_t x = 0; x < *w; ++x) {
                const double dx = x - *w / 2.0, dy = y - *h / 2.0;
                texels[(y * size_t{*w} + x) * 4 + 3] =
                    static_cast<uint8_t>(std::clamp(255.0 - 8.0 * std::sqrt(dx * dx + dy * dy), 0.0, 255.0));
            }
    return texels;
}

int RunTool(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Files of our encoder read back through our transcoder with the shape asked for and texels close to the
// source, and the basisu tool validates and unpacks them.
TEST(TextureCodecs, BasisEncoderWritesFilesThatReadBack) {
    struct Case {
        const char* source;
        bool alpha, with_mips, uastc;
        uint32_t levels;
        double min_psnr;
    };
    const Case cases[] = {
        {"etc1s_rgb_mips.basis", false, true, false, 7, 30},
        {"etc1s_rgb_mips.basis", true, false, false, 1, 30},
        {"etc1s_rgb_mips.basis", false, true, true, 7, 38},
        {"etc1s_rgb_mips.basis", true, true, true, 7, 38},
        {"etc1s_30x18.basis", false, true, false, 5, 30},
    };
    const std::string tool = std::string(TM_SOURCE_DIR) + "/scripts/basisu";
    const bool have_tool = RunTool(tool + " -version >/dev/null 2>&1") == 0;
    if (!have_tool)
        std::printf("basisu tool missing (scripts/install-deps installs it): files not checked by it\n");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tmtexture_codecs_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.alpha ? " alpha" : "") + (c.with_mips ? " mips" : "") +
                     (c.uastc ? " uastc" : " etc1s"));
        uint32_t w = 0, h = 0;
        const bytes source = SourceImage(c.source, c.alpha, &w, &h);
        ASSERT_FALSE(source.empty());
        tmcodecs_bytes file{};
        uint32_t code = 99;
        ASSERT_EQ(
            tmcodecs_basis_encode(source.data(), source.size(), w, h, c.with_mips, c.uastc, &file, &code),
            TMCODECS_OK);
        EXPECT_EQ(code, 0u);
        const bytes encoded(file.data, file.data + file.size);
        tmcodecs_bytes_free(&file);
        EXPECT_EQ(file.data, nullptr);

        const opened o = Open(encoded);
        ASSERT_EQ(o.status, TMCODECS_OK);
        EXPECT_EQ(o.info.width, w);
        EXPECT_EQ(o.info.height, h);
        EXPECT_EQ(o.info.levels, c.levels);
        EXPECT_EQ(o.info.has_alpha, c.alpha ? 1u : 0u);
        EXPECT_EQ(o.info.uastc, c.uastc ? 1u : 0u);
        const std::vector<level> back = TranscodeAll(encoded, TMCODECS_TARGET_RGBA32);
        ASSERT_EQ(back.size(), c.levels);
        const difference d = Compare(back[0].data, source);
        EXPECT_GE(d.psnr, c.min_psnr);
        EXPECT_LE(d.max_alpha, c.alpha ? 48 : 0);

        if (!have_tool) continue;
        const std::filesystem::path path = dir / ("encoded" + std::to_string(index++) + ".basis");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(encoded.data()),
                   static_cast<std::streamsize>(encoded.size()));
        EXPECT_EQ(RunTool(tool + " -validate -file '" + path.string() + "' >/dev/null 2>&1"), 0);
        // -unpack writes its images into the working folder.
        EXPECT_EQ(RunTool("cd '" + dir.string() + "' && " + tool + " -unpack -file '" + path.string() +
                          "' >/dev/null 2>&1"),
                  0);
    }
    std::filesystem::remove_all(dir);
}

// The encoder makes the same file every time (the one-thread compressor).
TEST(TextureCodecs, BasisEncoderIsRepeatable) {
    uint32_t w = 0, h = 0;
    const bytes source = SourceImage("etc1s_30x18.basis", true, &w, &h);
    bytes first;
    for (int run = 0; run < 2; ++run) {
        tmcodecs_bytes file{};
        ASSERT_EQ(tmcodecs_basis_encode(source.data(), source.size(), w, h, 1, 0, &file, nullptr),
                  TMCODECS_OK);
        const bytes encoded(file.data, file.data + file.size);
        tmcodecs_bytes_free(&file);
        if (run == 0)
            first = encoded;
        else
            EXPECT_EQ(encoded, first);
    }
}

// The ETC2 encoder writes the blocks of one etcpak build whatever the processor: each of its blocks is the
// scalar build's with or without heuristics. The AVX2 build, where the processor can run it, writes other
// blocks for the same texels: what the encoder would write on such a processor had it taken the crate's pick.
TEST(TextureCodecs, Etc2EncoderWritesTheBlocksOfOneBuildOnEveryProcessor) {
    constexpr uint32_t kSide = 64;
    constexpr uint32_t kBlocks = kSide / 4 * (kSide / 4);
    uint64_t avx2_differs = 0;
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const bytes texels = RandomTexels(kSide, kSide, seed);
        bytes encoded(tmcodecs_etc2_size(kSide, kSide, 1));
        ASSERT_EQ(tmcodecs_etc2_encode(texels.data(), texels.size(), kSide, kSide, 1, encoded.data(),
                                       encoded.size()),
                  TMCODECS_OK);
        std::vector<uint32_t> words(size_t{kSide} * kSide);
        std::memcpy(words.data(), texels.data(), texels.size());
        std::vector<uint64_t> plain(kBlocks * 2), guided(kBlocks * 2), avx2(kBlocks * 2);
        etcpak_scalar_CompressEtc2Rgba(words.data(), plain.data(), kBlocks, kSide, false);
        etcpak_scalar_CompressEtc2Rgba(words.data(), guided.data(), kBlocks, kSide, true);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            const uint8_t* block = encoded.data() + b * 16;
            EXPECT_TRUE(std::memcmp(block, &plain[b * 2], 16) == 0 ||
                        std::memcmp(block, &guided[b * 2], 16) == 0)
                << "block " << b;
        }
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
            __builtin_cpu_supports("bmi2")) {
            etcpak_avx2_CompressEtc2Rgba(words.data(), avx2.data(), kBlocks, kSide, false);
            for (uint32_t b = 0; b < kBlocks; ++b)
                avx2_differs += std::memcmp(&avx2[b * 2], &plain[b * 2], 16) != 0;
        }
    }
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_GT(avx2_differs, 0u);
    }
}

// A picture whose 4x4 blocks are each of one kind, in turn, so that every mode of ETC2 is chosen somewhere:
// noise, a flat colour, a smooth gradient (planar), two colours far apart (T and H), one colour with a little
// noise (differential), two halves of other colours (individual, flipped or not); the alpha of each block
// is opaque, a gradient, two levels or noise in turn. BGRA, as the encoder takes it.
bytes EveryKindOfBlock(uint32_t side, uint32_t seed) {
    bytes texels(size_t{side} * side * 4);
    std::mt19937 rng(seed);
    auto any = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (uint32_t by = 0; by < side / 4; ++by)
        for (uint32_t bx = 0; bx < side / 4; ++bx) {
            const int kind = static_cast<int>((by * (side / 4) + bx) % 7);
            const int alpha_kind = static_cast<int>((by * (side / 4) + bx) / 7 % 4);
            int a[3], b[3], dx[3], dy[3];
            for (int c = 0; c < 3; ++c) {
                a[c] = any(0, 255);
                b[c] = 255 - a[c];
                dx[c] = any(-12, 12);
                dy[c] = any(-12, 12);
            }
            const int split = any(0, 1);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    uint8_t* t = &texels[((by * 4 + y) * size_t{side} + bx * 4 + x) * 4];
                    const bool second = split ? x >= 2 : y >= 2;
                    for (int c = 0; c < 3; ++c) {
                        int v = a[c];
                        if (kind == 0) v = any(0, 255);
                        if (kind == 2) v = a[c] + dx[c] * int(x) + dy[c] * int(y);
                        if (kind == 3) v = any(0, 1) ? a[c] : b[c];
                        if (kind == 4) v = a[c] + any(-3, 3);
                        if (kind == 5 || kind == 6) v = second ? b[c] : a[c];
                        t[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                    }
                    const int alpha[4] = {255, int(x * 40 + y * 20), second ? 30 : 220, any(0, 255)};
                    t[3] = static_cast<uint8_t>(alpha[alpha_kind]);
                }
        }
    return texels;
}

// The ETC2 mode of a colour block (8 bytes as written): individual, differential, T, H or planar.
enum class etc2_mode { kIndividual, kDifferential, kT, kH, kPlanar };
etc2_mode Etc2Mode(const uint8_t* block) {
    if ((block[3] & 2) == 0) return etc2_mode::kIndividual;
    auto overflows = [block](int byte) {
        const int base = block[byte] >> 3, delta = (block[byte] & 7) ^ 4;
        const int sum = base + delta - 4;
        return sum < 0 || sum > 31;
    };
    if (overflows(0)) return etc2_mode::kT;
    if (overflows(1)) return etc2_mode::kH;
    if (overflows(2)) return etc2_mode::kPlanar;
    return etc2_mode::kDifferential;
}

// etcpak's SSE 4.1 build, which the encoder runs without the heuristics where the processor has it, writes
// the blocks of its scalar build, which runs on every other processor: with and without alpha, for blocks of
// every ETC2 mode; and its decoders give the scalar build's texels for any blocks. With the heuristics it
// writes other blocks for some (the encoder runs the scalar build there on every processor).
TEST(TextureCodecs, Etc2Sse41BuildWritesTheScalarBuildsBlocksWithoutHeuristics) {
    if (!__builtin_cpu_supports("sse4.1") || !__builtin_cpu_supports("popcnt"))
        GTEST_SKIP() << "this processor cannot run etcpak's SSE 4.1 build";
    constexpr uint32_t kSide = 64;
    constexpr uint32_t kBlocks = kSide / 4 * (kSide / 4);
    using compress = void (*)(const uint32_t*, uint64_t*, uint32_t, size_t, bool);
    using decode = void (*)(const uint64_t*, uint32_t*, int32_t, int32_t);
    struct Case {
        const char* what;
        compress scalar, sse41;
        decode scalar_decode, sse41_decode;
        uint32_t words;  // a block's 64-bit words
    };
    const Case cases[] = {
        {"rgb", etcpak_scalar_CompressEtc2Rgb, etcpak_sse41_CompressEtc2Rgb, etcpak_scalar_DecodeRGB,
         etcpak_sse41_DecodeRGB, 1},
        {"rgba", etcpak_scalar_CompressEtc2Rgba, etcpak_sse41_CompressEtc2Rgba, etcpak_scalar_DecodeRGBA,
         etcpak_sse41_DecodeRGBA, 2},
    };
    uint64_t guided_differ = 0;
    for (const Case& c : cases) {
        uint64_t modes[5] = {};
        for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
            for (const bool real : {false, true}) {
                // Synthetic blocks of every kind, and a real picture (the fixture's level 0, tiled).
                bytes texels = EveryKindOfBlock(kSide, seed);
                if (real) {
                    uint32_t w = 0, h = 0;
                    const bytes picture = RgbaToBgra(SourceImage("etc1s_30x18.basis", true, &w, &h));
                    ASSERT_FALSE(picture.empty());
                    for (uint32_t y = 0; y < kSide; ++y)
                        for (uint32_t x = 0; x < kSide; ++x)
                            std::memcpy(&texels[(y * size_t{kSide} + x) * 4],
                                        &picture[((y * seed) % h * size_t{w} + (x + seed) % w) * 4], 4);
                }
                std::vector<uint32_t> words(size_t{kSide} * kSide);
                std::memcpy(words.data(), texels.data(), texels.size());
                for (const bool heuristics : {false, true}) {
                    SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed) +
                                 (real ? " picture" : " synthetic") + (heuristics ? " heuristics" : ""));
                    std::vector<uint64_t> scalar(kBlocks * c.words), sse41(kBlocks * c.words, ~uint64_t{0});
                    c.scalar(words.data(), scalar.data(), kBlocks, kSide, heuristics);
                    c.sse41(words.data(), sse41.data(), kBlocks, kSide, heuristics);
                    uint32_t differ = 0;
                    for (uint32_t b = 0; b < kBlocks; ++b) {
                        const uint8_t* block = reinterpret_cast<const uint8_t*>(&scalar[b * c.words]);
                        ++modes[static_cast<int>(Etc2Mode(block + 8 * (c.words - 1)))];
                        differ += std::memcmp(block, &sse41[b * c.words], 8 * c.words) != 0;
                    }
                    if (heuristics)
                        guided_differ += differ;
                    else
                        EXPECT_EQ(differ, 0u) << "blocks of " << kBlocks;
                    std::vector<uint32_t> scalar_texels(words.size()), sse41_texels(words.size(), 0xa5a5a5a5);
                    c.scalar_decode(scalar.data(), scalar_texels.data(), kSide, kSide);
                    c.sse41_decode(scalar.data(), sse41_texels.data(), kSide, kSide);
                    EXPECT_EQ(scalar_texels, sse41_texels);
                }
            }
        }
        for (int mode = 0; mode < 5; ++mode) EXPECT_GT(modes[mode], 0u) << c.what << " mode " << mode;
    }
    EXPECT_GT(guided_differ, 0u);
    // Blocks of random bytes reach every mode of every decoder, BC7's eight included.
    struct decoder {
        const char* what;
        decode scalar, sse41;
        uint32_t words;
    };
    const decoder decoders[] = {{"rgb", etcpak_scalar_DecodeRGB, etcpak_sse41_DecodeRGB, 1},
                                {"rgba", etcpak_scalar_DecodeRGBA, etcpak_sse41_DecodeRGBA, 2},
                                {"bc7", etcpak_scalar_DecodeBc7, etcpak_sse41_DecodeBc7, 2}};
    for (const decoder& d : decoders) {
        SCOPED_TRACE(d.what);
        const bytes noise = RandomTexels(kSide, kSide, 7);
        std::vector<uint64_t> blocks(kBlocks * d.words);
        std::memcpy(blocks.data(), noise.data(), blocks.size() * 8);
        std::vector<uint32_t> scalar(size_t{kSide} * kSide), sse41(scalar.size(), 0xa5a5a5a5);
        d.scalar(blocks.data(), scalar.data(), kSide, kSide);
        d.sse41(blocks.data(), sse41.data(), kSide, kSide);
        EXPECT_EQ(scalar, sse41);
    }
}

// basis_universal's encoder takes its SSE 4.1 kernels where the processor has SSE 4.1 (its own cpuid test,
// which the program's identity reports, tmcodecs_cpu_features): the files are the same without them.
TEST(TextureCodecs, BasisEncoderWritesTheSameFilesWithoutItsSse41Kernels) {
    const bool basis =
        __builtin_cpu_supports("sse3") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    const bool etcpak = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
    EXPECT_EQ(std::string(tmcodecs_cpu_features()),
              std::string(basis ? "basis_universal:sse4.1" : "basis_universal:plain") +
                  (etcpak ? " etcpak:sse4.1" : " etcpak:plain"));
    uint32_t w = 0, h = 0;
    const bytes source = SourceImage("etc1s_30x18.basis", true, &w, &h);
    for (const int uastc : {0, 1}) {
        SCOPED_TRACE(uastc);
        bytes files[2];
        for (const bool sse41 : {false, true}) {
            tmcodecs_bytes file{};
            // The first encoding runs the encoder's set-up, which sets the flag from the processor.
            ASSERT_EQ(tmcodecs_basis_encode(source.data(), source.size(), w, h, 1, uastc, &file, nullptr),
                      TMCODECS_OK);
            tmcodecs_bytes_free(&file);
            const bool processor = basisu::g_cpu_supports_sse41;
            basisu::g_cpu_supports_sse41 = sse41 && processor;
            const tmcodecs_status status =
                tmcodecs_basis_encode(source.data(), source.size(), w, h, 1, uastc, &file, nullptr);
            basisu::g_cpu_supports_sse41 = processor;
            ASSERT_EQ(status, TMCODECS_OK);
            files[sse41].assign(file.data, file.data + file.size);
            tmcodecs_bytes_free(&file);
        }
        EXPECT_EQ(files[0], files[1]);
    }
}

// Conversions run on many threads at once, each with its own encoder and transcoder: every thread's files
// and blocks are those of a lone run.
TEST(TextureCodecs, CodecsRunOnManyThreadsAtOnce) {
    uint32_t w = 0, h = 0;
    const bytes source = SourceImage("etc1s_30x18.basis", true, &w, &h);
    auto run = [&] {
        bytes out;
        for (const int uastc : {0, 1}) {
            tmcodecs_bytes file{};
            EXPECT_EQ(tmcodecs_basis_encode(source.data(), source.size(), w, h, 1, uastc, &file, nullptr),
                      TMCODECS_OK);
            const bytes encoded(file.data, file.data + file.size);
            tmcodecs_bytes_free(&file);
            out.insert(out.end(), encoded.begin(), encoded.end());
            for (const level& l : TranscodeAll(encoded, TMCODECS_TARGET_BC7_RGBA))
                out.insert(out.end(), l.data.begin(), l.data.end());
        }
        const bytes bgra = RgbaToBgra(source);
        bytes blocks(tmcodecs_etc2_size(w, h, 1));
        EXPECT_EQ(tmcodecs_etc2_encode(bgra.data(), bgra.size(), w, h, 1, blocks.data(), blocks.size()),
                  TMCODECS_OK);
        out.insert(out.end(), blocks.begin(), blocks.end());
        return out;
    };
    const bytes alone = run();
    std::vector<bytes> results(4);
    std::vector<std::thread> threads;
    for (bytes& r : results) threads.emplace_back([&r, &run] { r = run(); });
    for (std::thread& t : threads) t.join();
    for (const bytes& r : results) EXPECT_EQ(r, alone);
}

// Every damaged copy of a fixture is refused when opened: cut short anywhere, or any one byte changed.
TEST(TextureCodecs, DamagedFilesAreRefusedAtOpen) {
    for (const fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const bytes file = ReadFixture(f.name);
        for (size_t n = 0; n < file.size(); ++n) {
            const bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            const opened o = Open(cut);
            EXPECT_EQ(o.status, n == 0 ? TMCODECS_INVALID_ARGUMENT : TMCODECS_INVALID_HEADER)
                << "cut at " << n;
            EXPECT_EQ(o.transcoder, nullptr);
        }
        for (size_t i = 0; i < file.size(); ++i) {
            bytes flipped = file;
            flipped[i] ^= static_cast<uint8_t>(1u << (i % 8));
            EXPECT_EQ(Open(flipped).status, TMCODECS_INVALID_HEADER) << "byte " << i;
        }
    }
}

namespace {

// Writes a little-endian field of `size` bytes at `at`.
void PutField(bytes& file, size_t at, size_t size, uint64_t value) {
    for (size_t i = 0; i < size; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The header's two checksums made valid again, as a writer that lied about its sizes would leave them.
void FixChecksums(bytes& file) {
    file = basis_fuzz::WithValidChecksums(file.data(), file.size());
}

}  // namespace

// A file whose checksums hold but whose sizes lie is refused at open, before any target is transcoded:
// slice block counts that do not cover its sides the way its sides say (the transcoder would write the
// texels of 512 blocks into a row of 2), slice data, codebooks or slice descriptions past the end of the
// file, a slice of no size. The first case is the fuzzed file that made the ETC1S transcoder write past its
// output, as that fuzz target makes it (with its checksums made valid).
TEST(TextureCodecs, SizesAFileClaimsAreCheckedAgainstItsBytes) {
    constexpr size_t kSlices = 65;     // the slice descriptions' offset in the header (u32)
    constexpr size_t kSlice = 23;      // bytes per slice description
    constexpr size_t kCount = 14;      // the slice count (u24)
    constexpr size_t kEndpoints = 45;  // the endpoint codebook's size (u24)
    struct Case {
        const char* what;
        void (*damage)(bytes& file, size_t descs);
    };
    const Case kCases[] = {
        {"blocks across the sides",
         [](bytes& f, size_t d) {
             const size_t s = d + 3 * kSlice;
             PutField(f, s + 5, 2, 8);
             PutField(f, s + 7, 2, 2048);
             PutField(f, s + 9, 2, 512);
             PutField(f, s + 11, 2, 2);
         }},
        {"more blocks than the sides", [](bytes& f, size_t d) { PutField(f, d + 9, 2, 17); }},
        {"slice data past the end", [](bytes& f, size_t d) { PutField(f, d + 13, 4, f.size() - 1); }},
        {"slice size past the end", [](bytes& f, size_t d) { PutField(f, d + 17, 4, 0xFFFFFFFFu); }},
        {"codebook past the end", [](bytes& f, size_t) { PutField(f, kEndpoints, 3, 0xFFFFFF); }},
        {"slice descriptions past the end", [](bytes& f, size_t) { PutField(f, kCount, 3, 100000); }},
        {"a slice of no size",
         [](bytes& f, size_t d) {
             for (const size_t at : {5, 7, 9, 11}) PutField(f, d + 2 * kSlice + at, 2, 0);
         }},
    };
    for (const char* name : {"etc1s_rgb_mips.basis", "uastc_rgb_mips.basis"}) {
        const bytes intact = ReadFixture(name);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            bytes file = intact;
            size_t descs = 0;
            for (size_t i = 0; i < 4; ++i) descs |= size_t{file[kSlices + i]} << (8 * i);
            c.damage(file, descs);
            FixChecksums(file);
            const opened o = Open(file);
            EXPECT_EQ(o.status, TMCODECS_INVALID_HEADER);
            EXPECT_EQ(o.transcoder, nullptr);
        }
    }
    bytes fuzzed = ReadFixture("etc1s_blocks_across_sides.basis");
    ASSERT_GT(fuzzed.size(), 77u);
    FixChecksums(fuzzed);
    EXPECT_EQ(Open(fuzzed).status, TMCODECS_INVALID_HEADER);
}

// Wrong sizes, null pointers, levels and targets that do not exist: a status each, never an abort.
TEST(TextureCodecs, BadArgumentsGiveAStatus) {
    const bytes file = ReadFixture("etc1s_rgb_mips.basis");
    opened o = Open(file);
    ASSERT_EQ(o.status, TMCODECS_OK);
    tmcodecs_basis_transcoder* t = o.transcoder.get();
    bytes out(64 * 64 * 4);
    tmcodecs_basis_level desc{};
    // Sizes stated too large stay inside the buffers: only what the functions are told is theirs.
    bytes texels = RandomTexels(8, 8, 1);
    texels.resize(texels.size() + 64);
    const size_t texel_bytes = 8 * 8 * 4;
    bytes blocks(128);
    tmcodecs_bytes encoded{};
    tmcodecs_basis_info info{};
    tmcodecs_basis_transcoder* none = nullptr;

    EXPECT_EQ(tmcodecs_basis_transcode_level(t, 0, TMCODECS_TARGET_BC1_RGB, out.data(), out.size()),
              TMCODECS_START_FAILED);
    ASSERT_EQ(tmcodecs_basis_start(t), TMCODECS_OK);
    EXPECT_EQ(tmcodecs_basis_start(t), TMCODECS_OK);

    struct Case {
        const char* what;
        tmcodecs_status status;
        tmcodecs_status expected;
    };
    const Case cases[] = {
        {"open null data", tmcodecs_basis_open(nullptr, 10, &none, &info), TMCODECS_INVALID_ARGUMENT},
        {"open null out", tmcodecs_basis_open(file.data(), file.size(), nullptr, &info),
         TMCODECS_INVALID_ARGUMENT},
        {"open null info", tmcodecs_basis_open(file.data(), file.size(), &none, nullptr),
         TMCODECS_INVALID_ARGUMENT},
        {"open over 1 GiB", tmcodecs_basis_open(file.data(), kTmcodecsBasisMaxFileBytes + 1, &none, &info),
         TMCODECS_INVALID_ARGUMENT},
        {"start null", tmcodecs_basis_start(nullptr), TMCODECS_INVALID_ARGUMENT},
        {"level past the last", tmcodecs_basis_describe_level(t, 7, TMCODECS_TARGET_BC1_RGB, &desc),
         TMCODECS_INVALID_LEVEL},
        {"unknown target", tmcodecs_basis_describe_level(t, 0, static_cast<tmcodecs_basis_target>(7), &desc),
         TMCODECS_INVALID_ARGUMENT},
        {"describe null", tmcodecs_basis_describe_level(t, 0, TMCODECS_TARGET_BC1_RGB, nullptr),
         TMCODECS_INVALID_ARGUMENT},
        {"transcode past the last",
         tmcodecs_basis_transcode_level(t, 7, TMCODECS_TARGET_BC1_RGB, out.data(), out.size()),
         TMCODECS_INVALID_LEVEL},
        {"transcode short",
         tmcodecs_basis_transcode_level(t, 0, TMCODECS_TARGET_BC1_RGB, out.data(), 16 * 16 * 8 - 1),
         TMCODECS_OUTPUT_TOO_SMALL},
        {"transcode rgba short",
         tmcodecs_basis_transcode_level(t, 0, TMCODECS_TARGET_RGBA32, out.data(), out.size() - 1),
         TMCODECS_OUTPUT_TOO_SMALL},
        {"transcode null out",
         tmcodecs_basis_transcode_level(t, 0, TMCODECS_TARGET_BC1_RGB, nullptr, out.size()),
         TMCODECS_INVALID_ARGUMENT},
        {"encode width 0", tmcodecs_basis_encode(texels.data(), texel_bytes, 0, 8, 0, 0, &encoded, nullptr),
         TMCODECS_INVALID_ARGUMENT},
        {"encode size off",
         tmcodecs_basis_encode(texels.data(), texel_bytes - 1, 8, 8, 0, 0, &encoded, nullptr),
         TMCODECS_INVALID_ARGUMENT},
        {"encode too wide",
         tmcodecs_basis_encode(texels.data(), texel_bytes, kTmcodecsBasisMaxEncodeSide + 1, 8, 0, 0, &encoded,
                               nullptr),
         TMCODECS_INVALID_ARGUMENT},
        {"encode null out", tmcodecs_basis_encode(texels.data(), texel_bytes, 8, 8, 0, 0, nullptr, nullptr),
         TMCODECS_INVALID_ARGUMENT},
        {"etc2 size off",
         tmcodecs_etc2_encode(texels.data(), texel_bytes + 4, 8, 8, 0, blocks.data(), blocks.size()),
         TMCODECS_INVALID_ARGUMENT},
        {"etc2 height 0", tmcodecs_etc2_encode(texels.data(), 0, 8, 0, 0, blocks.data(), blocks.size()),
         TMCODECS_INVALID_ARGUMENT},
        {"etc2 null input", tmcodecs_etc2_encode(nullptr, texel_bytes, 8, 8, 0, blocks.data(), blocks.size()),
         TMCODECS_INVALID_ARGUMENT},
        {"etc2 rgba short", tmcodecs_etc2_encode(texels.data(), texel_bytes, 8, 8, 1, blocks.data(), 63),
         TMCODECS_OUTPUT_TOO_SMALL},
        {"etc2 decode blocks off", tmcodecs_etc2_decode(blocks.data(), 31, 8, 8, 0, out.data(), out.size()),
         TMCODECS_INVALID_ARGUMENT},
        {"etc2 decode short", tmcodecs_etc2_decode(blocks.data(), 32, 8, 8, 0, out.data(), 8 * 8 * 4 - 1),
         TMCODECS_OUTPUT_TOO_SMALL},
        {"bc7 decode blocks off", tmcodecs_bc7_decode(blocks.data(), 65, 8, 8, out.data(), out.size()),
         TMCODECS_INVALID_ARGUMENT},
        {"bc7 decode too wide",
         tmcodecs_bc7_decode(blocks.data(), 64, kTmcodecsMaxBlockSide + 1, 8, out.data(), out.size()),
         TMCODECS_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(encoded.data, nullptr);
    EXPECT_EQ(tmcodecs_etc2_size(0, 4, 0), 0u);
    EXPECT_EQ(tmcodecs_etc2_size(kTmcodecsMaxBlockSide, kTmcodecsMaxBlockSide, 1), uint64_t{1} << 32);
    tmcodecs_basis_close(nullptr);
    tmcodecs_bytes_free(nullptr);
}

}  // namespace
