/*
 * Tests a shared texture cache. LoadTexture finds a file from a stem, registers the texture, and
 * hands the same handle to later loads of that stem unless bypass is set. FindOrCreate and
 * FindOrCreate2D find an entry by lower-cased name and exact type, target and size, or make one,
 * and Add registers a value that is already built. Each entry leaves the cache with its last
 * handle, so the fixture checks that Count ends where it began. Threaded tests race loads,
 * lookups, copies and releases against one another, and a failure must reach every caller that
 * waited on it.
 */
#include "texture/tmtexture_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_read_log.h"
#include "tests/foundation/log_capture.h"
#include "tests/texture/texture_test_util.h"
#include "texture/tmtexture_file.h"

namespace tmtexture_cache_test {

namespace {

namespace fs = std::filesystem;

// Every test leaves the cache as it found it.
class TextureCache : public ::testing::Test {
protected:
    // Every handle made in a test body is destroyed before TearDown runs, so an entry left over
    // here means a release did not remove it.
    void SetUp() override { cached_before = tmtexture_cache::Count(); }
    void TearDown() override { EXPECT_EQ(tmtexture_cache::Count(), cached_before); }

    // A valid ".ttx" of type r, width x 1 texels, one level.
    tmfilename WriteGood(const std::string& name, int32 width) {
        // The last argument is the data's byte count: type_r at width x 1 needs width bytes.
        tmtexturevalue record = TtxRecord("type_r", width, 1, 1, static_cast<uint64>(width));
        const tmfilename path = scratch.File(name);
        EXPECT_TRUE(WriteTtx(path, record, ttx_form::kBinary));
        return path;
    }
    // A ".ttx" whose data is shorter than its size claims.
    tmfilename WriteShort(const std::string& name) {
        // A 4x4 RGBA level needs 64 bytes; 63 leaves it one byte short.
        tmtexturevalue record = TtxRecord("type_rgba", 4, 4, 1, 63);
        const tmfilename path = scratch.File(name);
        EXPECT_TRUE(WriteTtx(path, record, ttx_form::kBinary));
        return path;
    }
    // Callers pass names without an extension, so LoadTexture has to find the file itself.
    tmfilename Stem(const std::string& name) const { return scratch.File(name); }

    scratch_folder scratch;
    uint64 cached_before = 0;
};

TEST_F(TextureCache, TwoLoadsShareTheTextureAndBypassMakesAnother) {
    const tmfilename path = WriteGood("road.ttx", 8);
    // The arguments after the name are clamp S, clamp T, uv scale, bypass and report, as the
    // checks below and the later tests show.
    const tmtexture_handle first = LoadTexture(Stem("road"), nullptr, 1, 0, 0.5f, false, true);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first.GetWidth(), 8);
    EXPECT_EQ(first.GetType(), kTmTextureTypeR);
    EXPECT_TRUE(first->path.Equals(path));
    EXPECT_EQ(first.GetClampS(), 1u);
    EXPECT_EQ(first->uv_scale, 0.5f);
    EXPECT_EQ(tmtexture_cache::Count(), cached_before + 1);

    // Asking for "road.png" still finds road.ttx's entry, and the cached texture keeps its first
    // clamp and uv values instead of taking the new ones.
    const tmtexture_handle second = LoadTexture(Stem("road.png"), nullptr, 0, 1, 1.0f, false, true);
    EXPECT_TRUE(second == first);  // the cached texture, with the values it was loaded with
    EXPECT_EQ(second.GetClampS(), 1u);

    // Bypass makes a second entry with its own clamp values, even though one for this file already
    // exists.
    const tmtexture_handle bypass = LoadTexture(Stem("road"), nullptr, 0, 1, 1.0f, true, true);
    ASSERT_FALSE(bypass.IsEmpty());
    EXPECT_FALSE(bypass == first);
    EXPECT_EQ(bypass.GetClampT(), 1u);
    EXPECT_EQ(tmtexture_cache::Count(), cached_before + 2);

    const tmtexture_handle third = LoadTexture(Stem("road"), nullptr, 0, 0, 1.0f, false, true);
    // With two entries for road, the lookup returns the earlier one.
    EXPECT_TRUE(third == first);  // the first entry in list order
}

// Two works that load one texture each note its file, with its content, whichever of them loaded it.
TEST_F(TextureCache, EveryUserOfASharedTextureNotesItsFile) {
    const tmfilename path = WriteGood("apron.ttx", 4);
    // Records the reads made during one load and keeps only those of kind kFile.
    const auto notes = [&](tmtexture_handle& handle) {
        tmsysfile_read_log log;
        handle = LoadTexture(Stem("apron"), nullptr, 0, 0, 1.0f, false, true);
        tmlist<tmsysfile_read> files = log.Take();
        files.RemoveIf([](const tmsysfile_read& r) { return r.what != tmsysfile_read::kind::kFile; });
        return files;
    };
    tmtexture_handle loaded;
    tmtexture_handle shared;
    const tmlist<tmsysfile_read> first = notes(loaded);
    const tmlist<tmsysfile_read> second = notes(shared);
    // The second load is a cache hit, yet it must still note one read, of the same path and with
    // the same digest as the first load.
    ASSERT_TRUE(shared == loaded);
    ASSERT_EQ(first.Count(), 1u);
    ASSERT_EQ(second.Count(), 1u);
    EXPECT_EQ(second[0].path, path);
    EXPECT_EQ(second[0].digest, first[0].digest);
    tmdigest digest;
    ASSERT_TRUE(TmDigestFile(path, digest));
    // The noted digest must match the one computed directly from the file on disk.
    EXPECT_EQ(second[0].digest, digest);
}

TEST_F(TextureCache, ConversionSourcesAreNeverShared) {
    WriteGood("source.ttx", 4);
    // Each call gives its own texture, and both clamps are set to 1 although none is passed.
    const tmtexture_handle a = LoadTextureForConversion(Stem("source"));
    const tmtexture_handle b = LoadTextureForConversion(Stem("source"));
    ASSERT_FALSE(a.IsEmpty());
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.GetClampS(), 1u);
    EXPECT_EQ(a.GetClampT(), 1u);
}

TEST_F(TextureCache, MissingNamesAreReportedOnlyWhenAskedAndLongEnough) {
    struct Case {
        std::string name;
        bool report;
        std::vector<std::string> messages;
    };
    const std::string missing = Str(Stem("missing"));
    const Case cases[] = {
        {"abcd", true, {}},  // 4 units: never looked for, never reported
        {missing, false, {}},
        {missing, true, {"ERROR:  failed to load texture '" + missing + "'"}},
    };
    for (const Case& c : cases) {
        log_capture log;
        // Count stays unchanged in every case, whether or not a line is logged.
        EXPECT_TRUE(LoadTexture(Path(c.name), nullptr, 0, 0, 1.0f, false, c.report).IsEmpty()) << c.name;
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
        EXPECT_EQ(tmtexture_cache::Count(), cached_before);
    }
}

TEST_F(TextureCache, ImageFilesAreNotLoadedAsTextures) {
    WriteRaw(scratch.path / "picture.png", "not read");
    log_capture log;
    // A .png beside the stem is found but not loaded as a texture. The "(-1)" line is logged even
    // though report is false here.
    EXPECT_TRUE(LoadTexture(Stem("picture"), nullptr, 0, 0, 1.0f, false, false).IsEmpty());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  failed to load texture '" +
                                                       Str(Stem("picture.png")) + "' (-1)"});
    EXPECT_EQ(tmtexture_cache::Count(), cached_before);
}

// Short data gives two lines: the loader's line in parentheses, then the cache's line with "(-1)".
// The second attempt gives the same lines, so a failure is not kept as an entry.
TEST_F(TextureCache, FailedLoadsLeaveTheCacheAndAreTriedAgain) {
    const tmfilename path = WriteShort("short.ttx");
    const std::vector<std::string> expected = {
        "ERROR:  (failed to load texture '" + Str(path) + "')",
        "ERROR:  failed to load texture '" + Str(path) + "' (-1)",
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        log_capture log;
        EXPECT_TRUE(LoadTexture(Stem("short"), nullptr, 0, 0, 1.0f, false, true).IsEmpty());
        EXPECT_EQ(log.Messages(), expected) << attempt;
        EXPECT_EQ(tmtexture_cache::Count(), cached_before);
    }
}

// A texture made by name (as generated meshes make one) is no stand-in for the file of that name: loading
// the file gives what the file gives, whoever holds the made one.
TEST_F(TextureCache, TextureMadeByNameNeverAnswersAFileLoad) {
    const tmfilename image = Stem("made.png");
    WriteRaw(scratch.path / "made.png", "not read");
    // The made texture's name is the full path of made.png, yet loading the stem "made" still
    // tries the png and fails.
    const tmtexture_handle made = tmtexture_cache::FindOrCreate2D(image.ToString16(), kTmTextureTypeRgba, 4,
                                                                  4, nullptr, true, 0, 0, true);
    ASSERT_FALSE(made.IsEmpty());
    log_capture log;
    EXPECT_TRUE(LoadTexture(Stem("made"), nullptr, 0, 0, 1.0f, false, false).IsEmpty());
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  failed to load texture '" + Str(image) + "' (-1)"});

    const tmfilename path = WriteGood("made.ttx", 8);
    // by_name has the full path of made.ttx and the file's own type and width, yet the load reads
    // the file and returns a different handle.
    const tmtexture_handle by_name =
        tmtexture_cache::FindOrCreate2D(path.ToString16(), kTmTextureTypeR, 8, 1, nullptr, true, 0, 0, true);
    const tmtexture_handle loaded = LoadTexture(Stem("made"), nullptr, 0, 0, 1.0f, false, true);
    ASSERT_FALSE(loaded.IsEmpty());
    EXPECT_FALSE(loaded == by_name);
    EXPECT_EQ(loaded.GetWidth(), 8);
}

TEST_F(TextureCache, TheLastReleaseRemovesTheEntry) {
    WriteGood("wall.ttx", 2);
    tmtexture_handle first = LoadTexture(Stem("wall"), nullptr, 0, 0, 1.0f, false, true);
    tmtexture_handle second = first;
    first.Release();
    // The copy in second keeps the entry after first is released.
    EXPECT_EQ(tmtexture_cache::Count(), cached_before + 1);
    const tmtexture_handle found = LoadTexture(Stem("wall"), nullptr, 0, 0, 1.0f, false, true);
    EXPECT_TRUE(found == second);
    second.Release();
    EXPECT_EQ(tmtexture_cache::Count(), cached_before + 1);  // found still holds it
    // target is the only holder of "other", so Count is two above cached_before just before the
    // CopyAssign and one above after it.
    tmtexture_handle target = tmtexture_cache::Add(tmtexturevalue(0, 0, 1.0f, Path("other")));
    target.CopyAssign(found);  // a copy over the last holder of "other" removes "other"
    EXPECT_EQ(tmtexture_cache::Count(), cached_before + 1);
}

TEST_F(TextureCache, ReleasesInAnyOrderLeaveEveryOtherTextureFindable) {
    // Each release moves the last entry into the released one's place: the moved texture must stay
    // findable and be the one removed when its own last handle goes.
    constexpr int kTextures = 64;
    std::vector<tmtexture_handle> handles;
    for (int i = 0; i < kTextures; ++i) {
        handles.push_back(tmtexture_cache::FindOrCreate2D(Name16("order_" + std::to_string(i)),
                                                          kTmTextureTypeR, 4, 4, nullptr, true, 0, 0, false));
    }
    std::vector<int> order(kTextures);
    for (int i = 0; i < kTextures; ++i) order[i] = i;
    // A fixed seed keeps the release order the same on every run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int k = 0; k < kTextures; ++k) {
        handles[order[k]].Release();
        // Each release removes exactly one entry.
        EXPECT_EQ(tmtexture_cache::Count(), cached_before + kTextures - k - 1);
        for (int j = k + 1; j < kTextures; ++j) {
            const int i = order[j];
            // Every texture not yet released must be found again by its name. A lookup that made a
            // new entry instead would return a handle other than handles[i].
            EXPECT_TRUE(tmtexture_cache::FindOrCreate2D(Name16("order_" + std::to_string(i)), kTmTextureTypeR,
                                                        4, 4, nullptr, true, 0, 0, false) == handles[i])
                << "texture " << i << " after " << k + 1 << " releases";
        }
    }
}

TEST_F(TextureCache, AddedTexturesAreFoundByTheirStem) {
    tmtexturevalue value(1, 1, 3.0f, Path("generated/Noise.v2.ttx"));
    tmbytes levels = Bytes8(std::vector<uint8>(16));
    value.Set(kTmTextureTypeRgba, kTmTextureTarget2d, 2, 2, 1, levels, 1);
    const tmtexture_handle added = tmtexture_cache::Add(std::move(value));
    EXPECT_EQ(tmtexture_cache::Count(), cached_before + 1);
    // The stem is "Noise"; names are lower-cased before they are compared.
    EXPECT_FALSE(tmtexture_cache::FindOrCreate2D(Name16("noise"), kTmTextureTypeRgba, 2, 2, nullptr, false, 0,
                                                 0, false) == added);
    tmtexturevalue lower(1, 1, 3.0f, Path("generated/noise.v2.ttx"));
    lower.Set(kTmTextureTypeRgba, kTmTextureTarget2d, 2, 2, 1, levels, 1);
    const tmtexture_handle lower_added = tmtexture_cache::Add(std::move(lower));
    EXPECT_TRUE(tmtexture_cache::FindOrCreate2D(Name16("NOISE"), kTmTextureTypeRgba, 2, 2, nullptr, false, 0,
                                                0, false) == lower_added);
}

TEST_F(TextureCache, FindOrCreateMatchesTheRequestAsGiven) {
    tmstring16 name = tmstring16::InitFromCString("Mask");
    const tmbytes initial = Bytes8({1, 2, 3});
    const tmtexture_handle made = tmtexture_cache::FindOrCreate(name, kTmTextureTypeR, kTmTextureTarget3d, 8,
                                                                0, 0, &initial, false, 1, 0, false);
    EXPECT_EQ(name.View(), u"mask");  // lower-cased in place
    ASSERT_FALSE(made.IsEmpty());
    // The request's height and depth of 0 are stored as 1.
    EXPECT_EQ(made->height, 1);  // stored raised to 1
    EXPECT_EQ(made->depth, 1);
    EXPECT_EQ(made->width, 8);
    // Four levels, the chain 8, 4, 2, 1 of the width.
    EXPECT_EQ(made->nummipmap, 4);
    EXPECT_EQ(made->type_name.View(), "type_r");
    EXPECT_EQ(made->target_name.View(), "target_3d");
    EXPECT_EQ(Str(made->path), "mask");
    EXPECT_EQ(made->uv_scale, 1.0f);
    EXPECT_EQ(made.GetClampS(), 1u);
    // The texture holds its own copy of the initial bytes, and initial keeps its 3.
    EXPECT_EQ(ToVector(made.GetData()), (std::vector<uint8>{1, 2, 3}));
    EXPECT_EQ(initial.Size(), 3u);

    struct Case {
        const char* what;
        uint32 type, target;
        int32 width, height, depth;
        bool bypass;
        bool hit;
    };
    // Only the stored sizes hit. The height 0 that made the entry does not match the stored 1, and
    // bypass never hits.
    const Case cases[] = {
        {"the stored sizes", kTmTextureTypeR, kTmTextureTarget3d, 8, 1, 1, false, true},
        {"the requested height 0", kTmTextureTypeR, kTmTextureTarget3d, 8, 0, 1, false, false},
        {"another type", kTmTextureTypeRg, kTmTextureTarget3d, 8, 1, 1, false, false},
        {"another target", kTmTextureTypeR, kTmTextureTarget2d, 8, 1, 1, false, false},
        {"bypass", kTmTextureTypeR, kTmTextureTarget3d, 8, 1, 1, true, false},
    };
    for (const Case& c : cases) {
        tmstring16 again = tmstring16::InitFromCString("MASK");
        const uint64 before = tmtexture_cache::Count();
        const tmtexture_handle found = tmtexture_cache::FindOrCreate(
            again, c.type, c.target, c.width, c.height, c.depth, nullptr, true, 0, 0, c.bypass);
        EXPECT_EQ(found == made, c.hit) << c.what;
        // Each miss adds an entry, which found holds until the end of that pass through the loop.
        EXPECT_EQ(tmtexture_cache::Count(), before + (c.hit ? 0 : 1)) << c.what;
        if (!c.hit) {
            EXPECT_EQ(found->nummipmap, 1) << c.what;  // no_mips
        }
    }
}

TEST_F(TextureCache, LoadedTexturesAreFoundByFindOrCreate) {
    WriteGood("Curb.ttx", 4);  // the stem keeps its case
    WriteGood("kerb.ttx", 4);
    const tmtexture_handle curb = LoadTexture(Stem("Curb"), nullptr, 0, 0, 1.0f, false, true);
    const tmtexture_handle kerb = LoadTexture(Stem("kerb"), nullptr, 0, 0, 1.0f, false, true);
    const tmtexture_handle found_kerb =
        tmtexture_cache::FindOrCreate2D(Name16("KERB"), kTmTextureTypeR, 4, 1, nullptr, true, 0, 0, false);
    // "KERB" lower-cased matches the lower-case stem kerb. "Curb" lower-cased to "curb" misses the
    // stem Curb, which keeps its case, and so makes a new entry.
    EXPECT_TRUE(found_kerb == kerb);
    const tmtexture_handle made_curb =
        tmtexture_cache::FindOrCreate2D(Name16("Curb"), kTmTextureTypeR, 4, 1, nullptr, true, 0, 0, false);
    EXPECT_FALSE(made_curb == curb);
}

// Loads of one file racing each other end with one texture, whichever thread registers it.
TEST_F(TextureCache, ConcurrentLoadsOfOneFileShareOneTexture) {
    tmtexturevalue record = TtxRecord("type_rgba", 512, 512, 1, 512 * 512 * 4);
    ASSERT_TRUE(WriteTtx(scratch.File("big.ttx"), record, ttx_form::kLzham));
    constexpr int kThreads = 8;
    std::vector<tmtexture_handle> results(kThreads);
    // The barrier lets all threads start their load at the same moment.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = LoadTexture(Stem("big"), nullptr, 0, 0, 1.0f, false, true);
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_FALSE(results[0].IsEmpty());
    EXPECT_EQ(results[0].GetData().Size(), 512u * 512u * 4u);
    for (const tmtexture_handle& h : results) EXPECT_TRUE(h == results[0]);
    // However the race goes, exactly one entry is left.
    EXPECT_EQ(tmtexture_cache::Count(), cached_before + 1);
}

// A failed load is reported to every caller that waited for it, as if each had loaded it alone.
TEST_F(TextureCache, ConcurrentLoadsOfABadFileEachFail) {
    const tmfilename path = WriteShort("bad.ttx");
    constexpr int kThreads = 8;
    log_capture log;
    std::atomic<int> empty{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            if (LoadTexture(Stem("bad"), nullptr, 0, 0, 1.0f, false, true).IsEmpty()) ++empty;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(empty.load(), kThreads);
    const std::string failed = "ERROR:  failed to load texture '" + Str(path) + "' (-1)";
    int failures = 0;
    // Only exact copies of the cache's "(-1)" line are counted; each thread must produce its own.
    for (const std::string& m : log.Messages()) failures += m == failed;
    EXPECT_EQ(failures, kThreads);
}

// Eight threads copy, release, look up and load textures, some of which fail; every handle they get is a
// whole texture, and the cache ends empty. Run under ThreadSanitizer by "make tsan".
TEST(TextureCacheStress, EightThreadsCopyReleaseLookUpAndLoad) {
    scratch_folder scratch;
    const uint64 cached_before = tmtexture_cache::Count();
    constexpr int kGood = 4;
    for (int k = 0; k < kGood; ++k) {
        // Widths of 16, 32, 64 and 128 texels, each with as many bytes as texels, written
        // alternately in the binary and lzham forms.
        tmtexturevalue record = TtxRecord("type_r", 16 << k, 1, 1, 16u << k);
        ASSERT_TRUE(WriteTtx(scratch.File("good" + std::to_string(k) + ".ttx"), record,
                             k % 2 ? ttx_form::kLzham : ttx_form::kBinary));
    }
    tmtexturevalue short_record = TtxRecord("type_rgba", 4, 4, 1, 10);
    ASSERT_TRUE(WriteTtx(scratch.File("bad0.ttx"), short_record, ttx_form::kBinary));
    // A png that the cache does not load as a texture, a second kind of failure.
    WriteRaw(scratch.path / "bad1.png", "png");

    log_capture log;  // the failures' lines
    constexpr int kThreads = 8;
    constexpr int kIterations = 5000;
    std::atomic<int> faults{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(19 + t);
            std::vector<tmtexture_handle> held;
            // Gives a value in [0, n).
            const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32>(n)); };
            // A handle is whole only if it is non-empty and its width and byte count both match
            // the file's.
            const auto check = [&](const tmtexture_handle& h, int32 width) {
                if (h.IsEmpty() || h.GetWidth() != width || h.GetData().Size() != static_cast<uint64>(width))
                    ++faults;
            };
            start.arrive_and_wait();
            for (int i = 0; i < kIterations; ++i) {
                // 0-1 load a good file (one time in four with bypass), 2 loads a bad one and must
                // fail, 3 finds or makes an 8-wide texture by name, 4 copies a held handle, 5-6
                // release one by moving the last into its place, and 7 move-assigns one held
                // handle onto another, possibly onto itself.
                switch (pick(8)) {
                    case 0:
                    case 1: {
                        const int k = pick(kGood);
                        const bool bypass = pick(4) == 0;
                        tmtexture_handle h = LoadTexture(scratch.File("good" + std::to_string(k)), nullptr, 0,
                                                         0, 1.0f, bypass, true);
                        check(h, 16 << k);
                        held.push_back(std::move(h));
                        break;
                    }
                    case 2: {
                        const std::string name = "bad" + std::to_string(pick(2));
                        if (!LoadTexture(scratch.File(name), nullptr, 0, 0, 1.0f, false, true).IsEmpty())
                            ++faults;
                        break;
                    }
                    case 3: {
                        const int k = pick(3);
                        tmtexture_handle h = tmtexture_cache::FindOrCreate2D(
                            Name16("made" + std::to_string(k)), kTmTextureTypeR, 8, 1, nullptr, true, 0, 0,
                            false);
                        if (h.IsEmpty() || h.GetWidth() != 8) ++faults;
                        held.push_back(std::move(h));
                        break;
                    }
                    case 4:
                        if (!held.empty()) held.push_back(held[pick(static_cast<int>(held.size()))]);
                        break;
                    case 5:
                    case 6:
                        if (!held.empty()) {
                            const int at = pick(static_cast<int>(held.size()));
                            held[at] = std::move(held.back());
                            held.pop_back();
                        }
                        break;
                    default:
                        if (held.size() >= 2) {
                            const int a = pick(static_cast<int>(held.size()));
                            const int b = pick(static_cast<int>(held.size()));
                            held[a].MoveAssign(held[b]);
                        }
                        break;
                }
                // Caps each thread's holdings at 24 by dropping the oldest 12, which releases
                // them.
                if (held.size() > 24) held.erase(held.begin(), held.begin() + 12);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(faults.load(), 0);
    // Every held handle was destroyed with its thread, so the cache must be back at its starting
    // count.
    EXPECT_EQ(tmtexture_cache::Count(), cached_before);
}

// Two holders releasing the last two references at the same moment: exactly one of them is the last, and
// the entry leaves with it.
TEST(TextureCacheStress, SimultaneousLastReleasesLeaveNoEntry) {
    const uint64 cached_before = tmtexture_cache::Count();
    constexpr int kRounds = 2000;
    // The main thread fills both slots with one entry each round; each worker then releases its
    // own slot at the same moment.
    tmtexture_handle slots[2];
    // Three parties: the two workers and the main thread. The first wait starts the releases, and
    // the second waits for both to finish.
    std::barrier sync(3);
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                sync.arrive_and_wait();
                slots[w].Release();
                sync.arrive_and_wait();
            }
        });
    }
    int left_behind = 0;
    for (int round = 0; round < kRounds; ++round) {
        slots[0] = tmtexture_cache::Add(tmtexturevalue(0, 0, 1.0f, Path("shared")));
        slots[1] = slots[0];
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        // Counts every round that ends with the shared entry still in the cache.
        left_behind += tmtexture_cache::Count() != cached_before;
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(left_behind, 0);
}

}  // namespace

}  // namespace tmtexture_cache_test
