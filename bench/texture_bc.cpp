// BC encoding and the texture conversion on real textures (Debian's colobot-common-textures: a 1024 x 1024
// RGB and a 512 x 512 RGBA picture), against libsquish's whole-image encoder in the same run:
//   levels        EncodeLevelBC over every level of the mip chain (what EncodeTextureLevels mode 1 encodes)
//                 vs squish::CompressImage on the same levels with the same flags (iterative cluster fit),
//                 and, for scale, squish::CompressImage with its default cluster fit
//   whole call    EncodeTextureLevels mode 1 with mips (resampling, encoding, saving)
// Each level benchmark reports its speed (MP/s over all levels) and the PSNR of the decoded levels against
// the levels (squish::ComputeMSE; colour, and alpha for RGBA). libsquish runs on one thread (as with
// OMP_NUM_THREADS=1), the engine's encoder never starts threads.
// Then one 2048 x 2048 RGB conversion (the RGB picture tiled 2 x 2, written as PNG) is split into its
// phases: load, mip chain resampling, encoding, saving, and the whole ConvertTexture; and the peak memory of
// converting a 4096 x 4096 RGB source (tiled 4 x 4) is measured in a fresh run of this program (its peak
// resident size, less that of a run that converts nothing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <png.h>
#include <spawn.h>
#include <squish.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "texture/tmimage.h"
#include "texture/tmimage_resize.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_convert.h"
#include "texture/tmtexture_encode.h"
#include "texture/tmtexture_file.h"
#include "tm_bench_ratio.h"

extern char** environ;

namespace {

constexpr char kRgbPng[] = "/usr/share/games/colobot/mods/AltTextures/textures/objects/apollo.png";
constexpr char kRgbaPng[] = "/usr/share/games/colobot/mods/AltTextures/textures/effect03.png";

std::string ScratchFolder() {
    static const std::string folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tm_bench_texture_bc_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

tmimage LoadPicture(const std::string& path) {
    tmimage image = tmimage::Load(tmfilename::InitFromString8(path), true);
    image.ReduceTo8Bits();
    return image;
}

// One picture's mip chain (each level from the full picture, as EncodeTextureLevels makes it) and the same
// levels as the RGBA texels libsquish reads.
struct chain {
    const char* name = "";
    tmimage picture;
    std::vector<tmimage> levels;
    std::vector<std::vector<uint8_t>> rgba;
    uint64_t texels = 0;
    int format = 0;  // squish::kDxt1 or kDxt5
};

std::vector<uint8_t> ToRgba(const tmimage& level) {
    const uint64_t n = uint64_t{level.width} * level.height;
    std::vector<uint8_t> rgba(n * 4, 255);
    for (uint64_t i = 0; i < n; ++i)
        std::memcpy(&rgba[i * 4], level.pixels.data + i * level.components, level.components);
    return rgba;
}

chain MakeChain(const char* name, const char* path) {
    chain c;
    c.name = name;
    c.picture = LoadPicture(path);
    if (!c.picture.IsValid()) return c;
    c.format = c.picture.components == 3 ? squish::kDxt1 : squish::kDxt5;
    const tmimage_resampler resampler(c.picture);
    uint32_t w = c.picture.width;
    uint32_t h = c.picture.height;
    for (;;) {
        c.levels.push_back(resampler.Resize(w, h, kTmResizeLanczos));
        c.rgba.push_back(ToRgba(c.levels.back()));
        c.texels += uint64_t{w} * h;
        if (w == 1 && h == 1) break;
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);
    }
    return c;
}

chain& Chain(int64_t index) {
    static chain chains[2] = {MakeChain("rgb_1024", kRgbPng), MakeChain("rgba_512", kRgbaPng)};
    return chains[index];
}

// PSNR of blocks against the levels, texel-weighted over all levels; alpha only for BC3.
void SetQuality(benchmark::State& state, const chain& c, const std::vector<std::vector<uint8_t>>& blocks) {
    double colour = 0;
    double alpha = 0;
    for (size_t i = 0; i < c.levels.size(); ++i) {
        double colour_mse = 0;
        double alpha_mse = 0;
        squish::ComputeMSE(c.rgba[i].data(), static_cast<int>(c.levels[i].width),
                           static_cast<int>(c.levels[i].height), blocks[i].data(), c.format, colour_mse,
                           alpha_mse);
        const double texels = static_cast<double>(c.levels[i].width) * c.levels[i].height;
        colour += colour_mse * texels;
        alpha += alpha_mse * texels;
    }
    const auto psnr = [&](double mse_sum) {
        const double mse = mse_sum / static_cast<double>(c.texels);
        return mse > 0 ? 10.0 * TmLog10(255.0 * 255.0 / mse) : 99.0;
    };
    state.counters["PSNR"] = psnr(colour);
    if (c.format == squish::kDxt5) state.counters["PSNR_a"] = psnr(alpha);
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(c.texels) * 1e-6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.SetLabel(c.name);
}

void BM_EncodeLevels(benchmark::State& state) {
    const chain& c = Chain(state.range(0));
    if (c.levels.empty()) return state.SkipWithError("colobot-common-textures is not installed");
    std::vector<std::vector<uint8_t>> blocks(c.levels.size());
    for (auto _ : state) {
        for (size_t i = 0; i < c.levels.size(); ++i) {
            tmbytes out;
            EncodeLevelBC(c.levels[i], c.levels[i].components, kTmTextureModeBC, out);
            blocks[i].assign(out.begin(), out.end());
        }
    }
    SetQuality(state, c, blocks);
}

void SquishLevels(benchmark::State& state, int fit) {
    const chain& c = Chain(state.range(0));
    if (c.levels.empty()) return state.SkipWithError("colobot-common-textures is not installed");
    std::vector<std::vector<uint8_t>> blocks(c.levels.size());
    for (auto _ : state) {
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const int w = static_cast<int>(c.levels[i].width);
            const int h = static_cast<int>(c.levels[i].height);
            blocks[i].resize(static_cast<size_t>(squish::GetStorageRequirements(w, h, c.format | fit)));
            squish::CompressImage(c.rgba[i].data(), w, h, blocks[i].data(), c.format | fit);
        }
    }
    SetQuality(state, c, blocks);
}

void BM_EncodeLevelsSquishIterative(benchmark::State& state) {
    SquishLevels(state, squish::kColourIterativeClusterFit);
}
void BM_EncodeLevelsSquishCluster(benchmark::State& state) {
    SquishLevels(state, squish::kColourClusterFit);
}

void BM_EncodeTextureLevels(benchmark::State& state) {
    const chain& c = Chain(state.range(0));
    if (c.levels.empty()) return state.SkipWithError("colobot-common-textures is not installed");
    const tmfilename target = tmfilename::InitFromString8(ScratchFolder() + "/levels.ttx");
    std::atomic<uint32> errors{0};
    for (auto _ : state) {
        if (!EncodeTextureLevels(c.picture, target, kTmTextureModeBC, true, true, errors))
            return state.SkipWithError("EncodeTextureLevels failed");
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(c.texels) * 1e-6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.SetLabel(c.name);
}

// The RGB picture tiled tiles x tiles, written as PNG; its path, or "" when it cannot be made.
std::string TiledPng(uint32_t tiles) {
    const tmimage& tile = Chain(0).picture;
    if (!tile.IsValid()) return "";
    const std::string path = ScratchFolder() + "/tiled_" + std::to_string(tiles) + ".png";
    if (std::filesystem::exists(path)) return path;
    tmimage image = tmimage::InitSized(tile.width * tiles, tile.height * tiles, 3, 8,
                                       tmstring16::InitFromCString("tiled"));
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t t = 0; t < tiles; ++t) {
            std::memcpy(image.pixels.data + y * image.RowBytes() + t * tile.RowBytes(),
                        tile.pixels.data + (y % tile.height) * tile.RowBytes(), tile.RowBytes());
        }
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data, 0, nullptr)) return "";
    return path;
}

// The phases of one 2048 x 2048 conversion, each on its own.
void BM_Convert2048Load(benchmark::State& state) {
    const std::string path = TiledPng(2);
    if (path.empty()) return state.SkipWithError("colobot-common-textures is not installed");
    for (auto _ : state) {
        tmimage image = LoadPicture(path);
        benchmark::DoNotOptimize(image.pixels.data);
    }
}

const tmimage& Picture2048() {
    static const tmimage picture = LoadPicture(TiledPng(2));
    return picture;
}

void BM_Convert2048Resize(benchmark::State& state) {
    if (!Picture2048().IsValid()) return state.SkipWithError("colobot-common-textures is not installed");
    for (auto _ : state) {
        const tmimage_resampler resampler(Picture2048());
        for (uint32_t side = 1024; side >= 1; side /= 2) {
            tmimage level = resampler.Resize(side, side, kTmResizeLanczos);
            benchmark::DoNotOptimize(level.pixels.data);
        }
    }
}

const std::vector<tmimage>& Levels2048() {
    static const std::vector<tmimage> levels = [] {
        std::vector<tmimage> result;
        if (!Picture2048().IsValid()) return result;
        const tmimage_resampler resampler(Picture2048());
        for (uint32_t side = 2048; side >= 1; side /= 2)
            result.push_back(resampler.Resize(side, side, kTmResizeLanczos));
        return result;
    }();
    return levels;
}

tmbytes& Encoded2048() {
    static tmbytes encoded;
    return encoded;
}

void BM_Convert2048Encode(benchmark::State& state) {
    if (Levels2048().empty()) return state.SkipWithError("colobot-common-textures is not installed");
    for (auto _ : state) {
        tmbytes out;
        for (const tmimage& level : Levels2048()) EncodeLevelBC(level, 3, kTmTextureModeBC, out);
        Encoded2048() = std::move(out);
    }
}

void BM_Convert2048Save(benchmark::State& state) {
    if (Encoded2048().IsEmpty()) return state.SkipWithError("the encode benchmark did not run first");
    const tmfilename target = tmfilename::InitFromString8(ScratchFolder() + "/saved.ttx");
    for (auto _ : state) {
        tmtexture_handle texture =
            tmtexture_cache::FindOrCreate2D(tmstring16::InitFromCString("aa"), kTmTextureTypeRgbDxt1, 2048,
                                            2048, &Encoded2048(), false, 1, 1, true);
        if (!SaveTtxFile(texture, target, true)) return state.SkipWithError("SaveTtxFile failed");
    }
}

void BM_Convert2048Whole(benchmark::State& state) {
    const std::string path = TiledPng(2);
    if (path.empty()) return state.SkipWithError("colobot-common-textures is not installed");
    const tmtexture_convert_settings settings;
    const tmfilename target = tmfilename::InitFromString8(ScratchFolder() + "/tiled_2.ttx");
    for (auto _ : state) {
        std::atomic<uint32> errors{0};
        std::atomic<uint32> successes{0};
        std::filesystem::remove(ScratchFolder() + "/tiled_2.ttx");
        if (!ConvertTexture(tmfilename::InitFromString8(path), target, settings, errors, successes))
            return state.SkipWithError("ConvertTexture failed");
    }
}

BENCHMARK(BM_EncodeLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeLevelsSquishIterative)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeLevelsSquishCluster)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeTextureLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Convert2048Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert2048Resize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert2048Encode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Convert2048Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert2048Whole)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- Peak memory, in a child process of this program ---

constexpr char kPeakFlag[] = "--peak-memory-source=";

// The process's peak resident size since it started its program (VmHWM), in KiB; -1 when unknown.
long PeakResidentKib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// The child: converts the source (nothing for an empty one) and writes its peak resident size to out.
int RunPeakChild(const std::string& source, const char* out) {
    bool converted = true;
    if (!source.empty()) {
        const tmtexture_convert_settings settings;
        std::atomic<uint32> errors{0};
        std::atomic<uint32> successes{0};
        const std::string target = (std::filesystem::path(source).parent_path() / "peak.ttx").string();
        converted = ConvertTexture(tmfilename::InitFromString8(source), tmfilename::InitFromString8(target),
                                   settings, errors, successes);
    }
    std::FILE* file = std::fopen(out, "w");
    if (!file) return 1;
    std::fprintf(file, "%ld\n", PeakResidentKib());
    std::fclose(file);
    return converted ? 0 : 1;
}

// Peak resident size of a fresh run of this program converting source, in KiB; -1 on failure. (Measured
// inside the child: a spawned child's resource usage also counts its parent's pages from before the exec.)
long ChildPeakKib(const std::string& source) {
    const std::string flag = std::string(kPeakFlag) + source;
    const std::string out = ScratchFolder() + "/peak_kib.txt";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(flag.c_str()), const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::FILE* file = std::fopen(out.c_str(), "r");
    if (!file) return -1;
    long kib = -1;
    if (std::fscanf(file, "%ld", &kib) != 1) kib = -1;
    std::fclose(file);
    return kib;
}

void PrintPeakMemory() {
    const std::string source = TiledPng(4);
    if (source.empty()) return;
    const long baseline = ChildPeakKib("");
    const long peak = ChildPeakKib(source);
    std::printf(
        "\npeak memory of ConvertTexture on a 4096 x 4096 RGB PNG (desktop settings, max_size 2048):\n");
    std::printf(
        "  peak resident size %.1f MiB, of a run converting nothing %.1f MiB, conversion %.1f MiB "
        "(source texels alone: %.1f MiB)\n",
        peak / 1024.0, baseline / 1024.0, (peak - baseline) / 1024.0, 4096.0 * 4096.0 * 3.0 / (1 << 20));
}

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetFilePath("/dev/null");
    // libsquish's whole-image encoder runs under OpenMP: the reference runs on one thread, as the engine.
    using set_threads = void (*)(int);
    if (void* symbol = dlsym(RTLD_DEFAULT, "omp_set_num_threads")) reinterpret_cast<set_threads>(symbol)(1);
    if (argc == 3 && std::strncmp(argv[1], kPeakFlag, sizeof kPeakFlag - 1) == 0)
        return RunPeakChild(argv[1] + sizeof kPeakFlag - 1, argv[2]);

    const int result = TmBenchRunWithRatios(
        argc, argv,
        {
            {"BM_EncodeLevels/0/min_time:2.000", "BM_EncodeLevelsSquishIterative/0/min_time:2.000"},
            {"BM_EncodeLevels/1/min_time:2.000", "BM_EncodeLevelsSquishIterative/1/min_time:2.000"},
            {"BM_EncodeLevels/0/min_time:2.000", "BM_EncodeLevelsSquishCluster/0/min_time:2.000"},
            {"BM_EncodeLevels/1/min_time:2.000", "BM_EncodeLevelsSquishCluster/1/min_time:2.000"},
            {"BM_EncodeTextureLevels/0/min_time:2.000", "BM_EncodeLevelsSquishIterative/0/min_time:2.000"},
            {"BM_EncodeTextureLevels/1/min_time:2.000", "BM_EncodeLevelsSquishIterative/1/min_time:2.000"},
        });
    PrintPeakMemory();
    std::filesystem::remove_all(ScratchFolder());
    return result;
}
