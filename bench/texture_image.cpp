// Image reading and resampling on real textures (Debian's colobot-common-textures: a 1024 x 1024 RGB and a
// 2048 x 1536 RGBA picture), each against the reference named beside it, measured in the same run:
//   PNG load            tmimage::Load            vs libpng's simplified reader (png_image_*) into a buffer
//   TIFF load (LZW)     tmimage::Load            vs TIFFReadRGBAImageOriented into a plain buffer
//   resize 2048 -> 1024 ResizeImage (Lanczos)    vs CImg's resize of float planes made beforehand
//   mip chain 2048 -> 1 tmimage_resampler, each level from the full picture (what ResizeImage per level
//                       gives)                vs CImg's resize per level of the same ready planes
// The TIFF files are written (LZW) by the benchmark from the decoded PNG pictures. After the runs the ratio
// engine / reference of each pair is printed (below 1: the engine is faster).
#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include "foundation/tmsyslog.h"
#include "texture/tmimage.h"
#include "texture/tmimage_resize.h"
#include "tm_bench_ratio.h"

namespace {

// The RGB test picture. Its decoded size is taken from the file, and only the RGBA one below is
// checked for sides.
constexpr char kRgbPng[] = "/usr/share/games/colobot/mods/AltTextures/textures/objects/apollo.png";
// The RGBA test picture. Square2048 relies on it being 2048 wide with four components and returns
// an empty image otherwise.
constexpr char kRgbaPng[] = "/usr/share/games/colobot/textures/interface/generico.png";

// One test picture: the label shown in the results, the PNG source, and the TIFF path that Prepare
// fills in.
struct picture {
    const char* name;
    const char* png;
    std::string tiff;  // written from the decoded PNG
};

// Benchmarks pick an entry with state.range(0), so Arg(0) and Arg(1) in the registrations below
// must stay within these two entries.
picture g_pictures[] = {{"rgb_1024", kRgbPng, {}}, {"rgba_2048x1536", kRgbaPng, {}}};

// Built once per process from the process id, so programs run at once write to different folders.
// main removes it after all runs.
std::string ScratchFolder() {
    static const std::string folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tm_bench_texture_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

tmimage LoadPicture(const char* path) {
    return tmimage::Load(tmfilename::InitFromString8(path), true);
}

// The image as an LZW-compressed TIFF with strips of 16 rows.
bool WriteTiff(const tmimage& image, const std::string& path) {
    // TIFFOpen returns null when the file cannot be created, and Prepare then reports failure.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    // The sample count follows the decoded picture, three or four. A fourth sample needs the
    // EXTRASAMPLES tag set below.
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.components));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Each LZW strip holds 16 rows. For a 1536-row picture that gives 96 strips.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    if (image.components == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    bool written = true;
    for (uint32_t y = 0; y < image.height && written; ++y) {
        // TIFFWriteScanline returns -1 on error. The loop stops at the first failed row, but the
        // file is still closed.
        written = TIFFWriteScanline(tif, image.pixels.data + y * image.RowBytes(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return written;
}

// Runs once per process. A failure on either picture is cached as false, so every later call skips
// without trying again.
bool Prepare() {
    static const bool prepared = [] {
        for (picture& p : g_pictures) {
            const tmimage image = LoadPicture(p.png);
            if (!image.IsValid()) return false;
            // The TIFF name comes from the picture's label, for example rgb_1024.tif inside the
            // scratch folder.
            p.tiff = ScratchFolder() + "/" + p.name + ".tif";
            if (!WriteTiff(image, p.tiff)) return false;
        }
        return true;
    }();
    return prepared;
}

// 2048 x 2048 RGBA: the RGBA picture with its first 512 rows repeated below it.
const tmimage& Square2048() {
    static const tmimage square = [] {
        const tmimage source = LoadPicture(kRgbaPng);
        // The 2048 x 2048 target is allocated before the source is checked. On a mismatch it is
        // dropped and an empty image is returned.
        tmimage image = tmimage::InitSized(2048, 2048, 4, 8, tmstring16::InitFromCString("square"));
        // An empty image fails IsValid. The resize benchmarks check that to skip when the PNG is
        // missing or has another shape.
        if (source.width != 2048 || source.components != 4) return tmimage();
        for (uint32_t y = 0; y < 2048; ++y) {
            std::memcpy(image.pixels.data + y * image.RowBytes(),
                        source.pixels.data + (y % source.height) * source.RowBytes(), image.RowBytes());
        }
        return image;
    }();
    return square;
}

// The same picture as the float planes CImg works on (value / 255).
const cimg_library::CImg<float>& SquarePlanes() {
    // Built once and outside any timed loop, so the CImg benchmarks measure only the resize and
    // not this conversion.
    static const cimg_library::CImg<float> planes = [] {
        const tmimage& image = Square2048();
        cimg_library::CImg<float> p(image.width, image.height, 1, image.components);
        cimg_forXYC(p, x, y, c) {
            p(x, y, 0, c) =
                image.pixels[(static_cast<uint64_t>(y) * image.width + x) * image.components + c] / 255.0f;
        }
        return p;
    }();
    return planes;
}

void SetPictureBytes(benchmark::State& state, const picture& p) {
    // The PNG is decoded again after the timed loop ends, only to learn the picture's size. The
    // TIFF benchmarks use this size too, so all four load benchmarks count the same bytes.
    const tmimage image = LoadPicture(p.png);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.pixels.Size()));
}

void BM_PngLoad(benchmark::State& state) {
    const picture& p = g_pictures[state.range(0)];
    if (!Prepare()) return state.SkipWithError("colobot-common-textures is not installed");
    state.SetLabel(p.name);
    for (auto _ : state) {
        tmimage image = LoadPicture(p.png);
        benchmark::DoNotOptimize(image.pixels.data);
    }
    SetPictureBytes(state, p);
}

void BM_PngLoadLibpngSimplified(benchmark::State& state) {
    const picture& p = g_pictures[state.range(0)];
    if (!Prepare()) return state.SkipWithError("colobot-common-textures is not installed");
    state.SetLabel(p.name);
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, p.png))
            return state.SkipWithError("png_image_begin_read");
        // This asks for RGB or RGBA to match the file's alpha. The result then has as many
        // channels as the engine's picture, rather than libpng's default format.
        image.format = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));  // a fresh picture each time, as a load makes
        // A row stride of 0 lets libpng use the packed width as the stride. The null colormap fits
        // the non-colormapped formats chosen above.
        if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
            return state.SkipWithError("png_image_finish_read");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    SetPictureBytes(state, p);
}

void BM_TiffLoad(benchmark::State& state) {
    const picture& p = g_pictures[state.range(0)];
    if (!Prepare()) return state.SkipWithError("colobot-common-textures is not installed");
    state.SetLabel(p.name);
    for (auto _ : state) {
        tmimage image = LoadPicture(p.tiff.c_str());
        benchmark::DoNotOptimize(image.pixels.data);
    }
    SetPictureBytes(state, p);
}

void BM_TiffLoadLibtiffRgba(benchmark::State& state) {
    const picture& p = g_pictures[state.range(0)];
    if (!Prepare()) return state.SkipWithError("colobot-common-textures is not installed");
    state.SetLabel(p.name);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(p.tiff.c_str(), "r");
        if (!tif) return state.SkipWithError("TIFFOpen");
        uint32_t width = 0;
        uint32_t height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> raster(uint64_t{width} * height);  // a fresh picture each time
        // Each pixel is packed into one uint32 here, whether the file has three or four samples.
        // The rows come out top row first.
        const int read = TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
        TIFFClose(tif);
        if (!read) return state.SkipWithError("TIFFReadRGBAImageOriented");
        benchmark::DoNotOptimize(raster.data());
    }
    SetPictureBytes(state, p);
}

void BM_Resize2048To1024(benchmark::State& state) {
    if (!Square2048().IsValid()) return state.SkipWithError("colobot-common-textures is not installed");
    for (auto _ : state) {
        tmimage level = ResizeImage(Square2048(), 1024, 1024, kTmResizeLanczos);
        benchmark::DoNotOptimize(level.pixels.data);
    }
}

void BM_Resize2048To1024Cimg(benchmark::State& state) {
    if (!Square2048().IsValid()) return state.SkipWithError("colobot-common-textures is not installed");
    const cimg_library::CImg<float>& planes = SquarePlanes();
    for (auto _ : state) {
        // Interpolation type 6 is CImg's Lanczos, which matches kTmResizeLanczos. The 1 and 4 keep
        // the depth and the four channels.
        cimg_library::CImg<float> level = planes.get_resize(1024, 1024, 1, 4, 6, 0, 0);
        benchmark::DoNotOptimize(level.data());
    }
}

// Every level below the full size, each from the full picture.
void BM_MipChain2048(benchmark::State& state) {
    if (!Square2048().IsValid()) return state.SkipWithError("colobot-common-textures is not installed");
    for (auto _ : state) {
        // The resampler is built inside the timed loop, so its set-up over the full picture is
        // counted once per chain.
        const tmimage_resampler resampler(Square2048());
        // The sides are 1024, 512, ..., 1, which makes 11 levels. After side 1 the halving gives 0
        // and the loop ends.
        for (uint32_t side = 1024; side >= 1; side /= 2) {
            tmimage level = resampler.Resize(side, side, kTmResizeLanczos);
            benchmark::DoNotOptimize(level.pixels.data);
        }
    }
}

void BM_MipChain2048Cimg(benchmark::State& state) {
    if (!Square2048().IsValid()) return state.SkipWithError("colobot-common-textures is not installed");
    const cimg_library::CImg<float>& planes = SquarePlanes();
    for (auto _ : state) {
        for (int side = 1024; side >= 1; side /= 2) {
            // Like the engine chain, each level is resized from the full 2048 planes, not from the
            // level above.
            cimg_library::CImg<float> level = planes.get_resize(side, side, 1, 4, 6, 0, 0);
            benchmark::DoNotOptimize(level.data());
        }
    }
}

// The two arguments give the run names BM_PngLoad/0 and BM_PngLoad/1. main's ratio pairs look up
// results by exactly these names.
BENCHMARK(BM_PngLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadLibpngSimplified)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffLoadLibtiffRgba)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The resize benchmarks take no argument, so their run names have no suffix, as main's pairs
// expect.
BENCHMARK(BM_Resize2048To1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize2048To1024Cimg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChain2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChain2048Cimg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The engine log is sent to /dev/null, so no log file is written while the benchmarks run.
    tmsyslog::SetFilePath("/dev/null");
    // Each pair is engine first, then reference. A pair whose benchmarks were filtered out or did
    // not run prints no ratio.
    const int result = TmBenchRunWithRatios(argc, argv,
                                            {
                                                {"BM_PngLoad/0", "BM_PngLoadLibpngSimplified/0"},
                                                {"BM_PngLoad/1", "BM_PngLoadLibpngSimplified/1"},
                                                {"BM_TiffLoad/0", "BM_TiffLoadLibtiffRgba/0"},
                                                {"BM_TiffLoad/1", "BM_TiffLoadLibtiffRgba/1"},
                                                {"BM_Resize2048To1024", "BM_Resize2048To1024Cimg"},
                                                {"BM_MipChain2048", "BM_MipChain2048Cimg"},
                                            });
    // This runs after every benchmark. If no benchmark made the folder, ScratchFolder creates it
    // here first.
    std::filesystem::remove_all(ScratchFolder());
    return result;
}
