// Loading and saving ".ttx" files and looking textures up in the cache.
//
// Files: a 2048 x 2048 BC1 texture with its 12 levels (2.8 MB of data), saved plain and compressed (lzham,
// level 3) in the temporary folder and loaded back with LoadTtxFile. References in the same run: the bare
// tmcompress::Decompress of the very stream the compressed file holds, and a memcpy of the plain file's
// bytes. Each is what its load cannot avoid, so the compressed load should stay within 1.2 x the bare
// decompression and the plain load within 3 x the memcpy.
//
// Heads: LoadTtxFileHead (type and sides, as the export's up-to-date check reads them) of the same files,
// beside the whole load and beside the file-time query the check makes anyway: the head should cost a small
// fraction of a whole load (below 0.01 of it) and, for the compressed file, tens of microseconds, mostly the
// decoder's set-up (a few dozen file-time queries). Times of the file benchmarks are in microseconds, so that
// the ratios compare like with like.
//
// Lookups: FindOrCreate2D hits on a random one of 100 or 5,000 cached textures, from 1 and 8 threads
// (items/s counts lookups).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/tmcompress.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_compressed.h"
#include "texture/tmtexture.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_file.h"
#include "tm_bench_ratio.h"

namespace {

constexpr int32 kSide = 2048;

// BC1 blocks of a smooth colour field: two 5:6:5 end points that drift across the texture and index bits
// from a cheap hash, so the stream compresses as real block data does (the end points well, the indices
// poorly).
const tmtexture_handle& Texture() {
    static const tmtexture_handle texture = [] {
        tmbytes levels;
        levels.Resize(TextureDataBytes(kSide, kSide, kTmTextureTypeRgbDxt1, true));
        uint64 at = 0;
        uint32 hash = 0x12345678u;
        for (int32 side = kSide; side >= 1; side = side > 1 ? side / 2 : 0) {
            const int32 blocks = (side + 3) / 4;
            for (int32 by = 0; by < blocks; ++by) {
                for (int32 bx = 0; bx < blocks; ++bx) {
                    const uint16_t c0 =
                        static_cast<uint16_t>(((bx * 31 / blocks) << 11) | ((by * 63 / blocks) << 5) | 8);
                    const uint16_t c1 = static_cast<uint16_t>(c0 ^ 0x0841);
                    hash = hash * 1664525u + 1013904223u;
                    const uint32 indices = (hash >> 8) & 0x55555555u;  // mostly the two end points
                    std::memcpy(levels.data + at, &c0, 2);
                    std::memcpy(levels.data + at + 2, &c1, 2);
                    std::memcpy(levels.data + at + 4, &indices, 4);
                    at += 8;
                }
            }
            if (side == 1) break;
        }
        tmtexturevalue value(0, 0, 1.0f, tmfilename::InitFromString8("bench"));
        value.Set(kTmTextureTypeRgbDxt1, kTmTextureTarget2d, kSide, kSide, 1, levels, 12);
        return tmtexture_handle::MakeShared(std::move(value));
    }();
    return texture;
}

tmfilename FilePath(bool compressed) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tm_bench_ttx_" + std::to_string(::getpid()) + (compressed ? "_lzham.ttx" : "_plain.ttx"));
    return tmfilename::InitFromString8(path.string());
}

bool EnsureSaved(bool compressed) {
    static bool saved[2] = {false, false};
    if (!saved[compressed]) saved[compressed] = SaveTtxFile(Texture(), FilePath(compressed), compressed);
    return saved[compressed];
}

// The file is saved, or the benchmark skipped with an error (false).
bool SavedOrSkipped(benchmark::State& state, bool compressed) {
    if (EnsureSaved(compressed)) return true;
    state.SkipWithError("save failed");
    return false;
}

void BM_TtxSave(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    for (auto _ : state) {
        if (!SaveTtxFile(Texture(), FilePath(compressed), compressed)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Texture().GetData().Size()));
}

void BM_TtxLoad(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    if (!SavedOrSkipped(state, compressed)) return;
    const tmfilename path = FilePath(compressed);
    for (auto _ : state) {
        tmtexturevalue texture;
        if (!LoadTtxFile(path, nullptr, texture) || texture.data.Size() != Texture().GetData().Size()) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(texture.data.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Texture().GetData().Size()));
}

// The bare decompression of the compressed file's stream, into a fresh list each time as the loader does.
void BM_Decompress(benchmark::State& state) {
    if (!SavedOrSkipped(state, true)) return;
    tm2file file;
    tmfile_compressed container;
    if (tmsysfile::ReadFile(FilePath(true), file.buffer, 0, 0) <= 0 ||
        !file.ReadBinary({tmfile_compressed::GetTypeDesc(), &container})) {
        state.SkipWithError("container unreadable");
        return;
    }
    const uint32_t size = static_cast<uint32_t>(container.SizeUncompressed);
    for (auto _ : state) {
        tmbytes image;
        if (!tmcompress::Decompress(container.Compressed, image, size, 0)) {
            state.SkipWithError("decompression failed");
            return;
        }
        benchmark::DoNotOptimize(image.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Texture().GetData().Size()));
}

// A memcpy of the plain file's bytes into a buffer already in use.
void BM_Memcpy(benchmark::State& state) {
    if (!SavedOrSkipped(state, false)) return;
    tmbytes source;
    tmsysfile::ReadFile(FilePath(false), source, 0, 0);
    std::vector<uint8_t> target(source.Size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data, source.Size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Texture().GetData().Size()));
}

// What the export's up-to-date check of a texture reads: the head of the file (type and sides), no levels.
// References: the whole load of the same file (what the check would cost without the head read) and the
// file-time query the check makes anyway.
void BM_TtxHead(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    if (!SavedOrSkipped(state, compressed)) return;
    const tmfilename path = FilePath(compressed);
    for (auto _ : state) {
        tmtexturevalue head;
        if (!LoadTtxFileHead(path, head) || head.type != kTmTextureTypeRgbDxt1 || head.width != kSide) {
            state.SkipWithError("head not read");
            return;
        }
        benchmark::DoNotOptimize(head.type);
    }
}

void BM_FileTime(benchmark::State& state) {
    if (!SavedOrSkipped(state, true)) return;
    const tmfilename path = FilePath(true);
    for (auto _ : state) benchmark::DoNotOptimize(tmsysfile::GetFileTime(path));
}

BENCHMARK(BM_TtxSave)->ArgName("lzham")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TtxLoad)->ArgName("lzham")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Decompress)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TtxHead)->ArgName("lzham")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FileTime)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- Cache lookups ---

std::vector<tmtexture_handle> g_cached;

tmstring16 CachedName(int64_t i) {
    return tmstring16::InitFromString8("texture_" + std::to_string(i));
}

void BM_CacheLookup(benchmark::State& state) {
    const int64_t entries = state.range(0);
    if (state.thread_index() == 0) {
        for (int64_t i = 0; i < entries; ++i) {
            g_cached.push_back(tmtexture_cache::FindOrCreate2D(CachedName(i), kTmTextureTypeRgba, 64, 64,
                                                               nullptr, true, 0, 0, false));
        }
    }
    std::vector<tmstring16> names;
    for (int64_t i = 0; i < entries; ++i) names.push_back(CachedName(i));
    std::mt19937 random(19 + state.thread_index());
    for (auto _ : state) {
        const tmstring16& name = names[random() % static_cast<uint64_t>(entries)];
        tmtexture_handle hit =
            tmtexture_cache::FindOrCreate2D(name, kTmTextureTypeRgba, 64, 64, nullptr, true, 0, 0, false);
        benchmark::DoNotOptimize(hit.Get());
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        g_cached.clear();
        if (tmtexture_cache::Count() != 0) state.SkipWithError("lookups made textures");
    }
}

BENCHMARK(BM_CacheLookup)->ArgName("entries")->Arg(100)->Arg(5000)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tmsyslog::SetFilePath("/dev/null");
    const int result =
        TmBenchRunWithRatios(argc, argv,
                             {
                                 {"BM_TtxLoad/lzham:1/real_time", "BM_Decompress/real_time"},
                                 {"BM_TtxLoad/lzham:0/real_time", "BM_Memcpy/real_time"},
                                 {"BM_TtxHead/lzham:1/real_time", "BM_TtxLoad/lzham:1/real_time"},
                                 {"BM_TtxHead/lzham:0/real_time", "BM_TtxLoad/lzham:0/real_time"},
                                 {"BM_TtxHead/lzham:1/real_time", "BM_FileTime/real_time"},
                             });
    std::filesystem::remove(FilePath(false).ToString8().View());
    std::filesystem::remove(FilePath(true).ToString8().View());
    return result;
}
