// The images of an airport converted into textures: which images are taken, when a texture counts as up to
// date, the platforms' textures decoded by outside readers (libsquish, the basisu tool), failures in the
// result, and the process-wide encode slots.
#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "converter/tmairport_pd_images.h"
#include "foundation/tmmath.h"
#include "storage/tmdigest.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"
#include "texture/tmtexture.h"
#include "texture/tmtexture_file.h"

namespace tmairport_pd_images_test {

namespace {

using namespace export_files_test;

std::string ConvertingLine(unsigned count) {
    return "  converting " + std::to_string(count) + (count == 1 ? " image file" : " image files") +
           " in parallel";
}

bool HasLine(const std::vector<std::string>& messages, const std::string& line) {
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

bool HasLineStartingWith(const std::vector<std::string>& messages, const std::string& start) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.rfind(start, 0) == 0; });
}

// The images of folder in/ converted into out/ for the platform the name names.
struct image_run {
    tmairport_pd_export_result result;
    tmairport_pd_output_files files;
    uint64_t queued = 0;
    std::vector<std::string> messages;
};

// What an airport's conversion record keeps of its textures between runs: what each was made from and
// what was written.
struct image_memory {
    tmairport_pd_record record;
};

// With memory, the textures are judged by what it holds and it is updated afterwards, as the export keeps
// an airport's record; without, every texture is converted. input: the images' folder.
image_run ConvertImages(const scratch_folder& folder, const std::string& platform = "desktop",
                        image_memory* memory = nullptr, const std::string& input = "in/") {
    fs::create_directories(folder / input);
    fs::create_directories(folder / "out");
    image_run run;
    log_capture log;
    tmsysfile_write_group group;
    const tmairport_pd_record_roots roots{Path(folder / input), {}, Path(folder / "out/"), {}};
    tmairport_pd_texture_sources sources{memory ? &memory->record : nullptr, roots, nullptr, {}};
    run.queued = ConvertAirportImages(Path(folder / input), Path(folder / "out/"),
                                      AirportPdPlatformOf(platform).value(), group, run.result, &run.files,
                                      &EncodeSlots(), &sources);
    EXPECT_TRUE(group.Commit());
    run.messages = log.Messages();
    if (memory) {
        memory->record = {};
        memory->record.textures = sources.made;
        for (const tmstring8& name : run.files.names) {
            const tmfilename path = Path(folder / ("out/" + std::string(name.View())));
            tmdigest digest;
            uint64_t size = 0;
            EXPECT_TRUE(TmDigestFile(path, digest, &size));
            memory->record.outputs.Add({RecordOutputPath(path, roots), size, digest.ToText()});
        }
    }
    return run;
}

// The texels (RGBA) of the BC1 levels of a texture, decoded by libsquish.
std::vector<std::vector<uint8_t>> DecodeBc1Levels(const tmtexturevalue& texture) {
    std::vector<std::vector<uint8_t>> levels;
    uint64_t offset = 0;
    int32_t w = texture.width, h = texture.height;
    for (int32_t level = 0; level < texture.nummipmap; ++level) {
        const uint64_t bytes = TextureLevelBytes(w, h, kTmTextureTypeRgbDxt1);
        if (offset + bytes > texture.data.Size()) break;
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        squish::DecompressImage(rgba.data(), w, h, texture.data.data + offset, squish::kDxt1);
        levels.push_back(std::move(rgba));
        offset += bytes;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return levels;
}

// The picture halved by 2x2 averages (3 channels).
std::vector<uint8_t> Halve(const std::vector<uint8_t>& texels, uint32_t side) {
    const uint32_t half = side / 2;
    std::vector<uint8_t> out(size_t(half) * half * 3);
    for (uint32_t y = 0; y < half; ++y)
        for (uint32_t x = 0; x < half; ++x)
            for (uint32_t k = 0; k < 3; ++k) {
                const auto at = [&](uint32_t xx, uint32_t yy) {
                    return texels[(size_t(yy) * side + xx) * 3 + k];
                };
                out[(size_t(y) * half + x) * 3 + k] =
                    static_cast<uint8_t>((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                          at(2 * x + 1, 2 * y + 1) + 2) /
                                         4);
            }
    return out;
}

// PSNR of the colour channels of RGBA texels against RGB texels.
double ColourPsnr(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& rgb) {
    if (rgba.size() / 4 != rgb.size() / 3) return 0;
    double sum = 0;
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        for (size_t k = 0; k < 3; ++k) {
            const double e = double(rgba[i * 4 + k]) - double(rgb[i * 3 + k]);
            sum += e * e;
        }
    return sum == 0 ? 99.0 : 10.0 * TmLog10(255.0 * 255.0 * double(rgb.size()) / sum);
}

std::string BasisTool() {
    return TM_SOURCE_DIR "/scripts/basisu";
}

TEST(AirportImages, FoldersWithoutConvertibleImagesLogNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
    };
    const Case kCases[] = {
        {"no files", {}},
        {"a jpeg and other files", {"photo.jpg", "notes.txt", "model.tgi"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        for (const std::string& name : c.files) WriteFile(folder / ("in/" + name), "not an image");
        const image_run run = ConvertImages(folder);
        EXPECT_EQ(run.queued, 0u);
        EXPECT_TRUE(run.messages.empty());
        EXPECT_TRUE(run.result.errors.IsEmpty());
        EXPECT_TRUE(FileNames(folder / "out").empty());
    }
}

// A texture is kept exactly when everything its conversion read reads the same and it is itself as it was
// written, whatever the files' times say: an image replaced by another with an older time (an unpacked
// archive, `cp -p`) is converted again, one only touched is not; so is a texture whose colour image gained
// or changed its alpha companion, and one changed by hand.
TEST(AirportImages, TexturesAreJudgedByContentNotByTime) {
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&)> change;
        bool kept;
    };
    const auto older = [](const std::string& path) {
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    };
    const Case kCases[] = {
        {"nothing", [](const scratch_folder&) {}, true},
        {"image touched, same bytes",
         [](const scratch_folder& f) {
             const std::string bytes = ReadFile(f / "in/wall_color.png");
             WriteFile(f / "in/wall_color.png", bytes);
         },
         true},
        {"image replaced, older time",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(WriteSmoothPng(f / "in/wall_color.png", 16, 16, 3, 7));
             older(f / "in/wall_color.png");
         },
         false},
        {"image replaced, newer time",
         [](const scratch_folder& f) { ASSERT_TRUE(WriteSmoothPng(f / "in/wall_color.png", 16, 16, 3, 7)); },
         false},
        {"alpha companion added, older time",
         [&](const scratch_folder& f) {
             ASSERT_TRUE(WriteSmoothPng(f / "in/wall_color_alpha.png", 16, 16, 1, 3));
             older(f / "in/wall_color_alpha.png");
         },
         false},
        {"texture changed by hand",
         [](const scratch_folder& f) {
             WriteFile(f / "out/wall_color.ttx", ReadFile(f / "out/wall_color.ttx") + "!");
         },
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        ASSERT_TRUE(WriteSmoothPng(folder / "in/wall_color.png", 16, 16, 3, 1));
        image_memory memory;
        ASSERT_EQ(ConvertImages(folder, "desktop", &memory).queued, 1u);
        c.change(folder);
        const fs::file_time_type before = fs::last_write_time(folder / "out/wall_color.ttx");
        const image_run run = ConvertImages(folder, "desktop", &memory);
        EXPECT_TRUE(run.result.errors.IsEmpty());
        EXPECT_EQ(run.queued, c.kept ? 0u : 1u);
        EXPECT_EQ(HasLine(run.messages, ConvertingLine(1)), !c.kept);
        EXPECT_EQ(fs::last_write_time(folder / "out/wall_color.ttx") == before, c.kept) << "written again";
        // The kept texture is still one of the airport's files, and the record knows what it is made from.
        EXPECT_EQ(Names(run.files), std::vector<std::string>{"wall_color.ttx"});
        ASSERT_EQ(memory.record.textures.Count(), 1u);
        const tmlist<tmairport_pd_record_read>& reads = memory.record.textures[0].reads;
        EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [&](const tmairport_pd_record_read& r) {
            return r.kind.View() == "file" && r.root.View() == "input" && r.path.View() == "wall_color.png";
        }));
        // Whatever was kept or written is what a fresh conversion of the images writes.
        scratch_folder fresh;
        fs::copy(folder / "in", fresh / "in", fs::copy_options::recursive);
        ConvertImages(fresh);
        EXPECT_TRUE(ReadFile(folder / "out/wall_color.ttx") == ReadFile(fresh / "out/wall_color.ttx"));
    }
}

// A texture is kept only when the file it would be made from now is the file it was made from: an image
// edited with its size and time put back is found by its content; an airport whose placement file moved to
// another folder is judged by the images there (another image of the same name is converted, the same one
// kept), whatever the folder it came from still holds.
TEST(AirportImages, TextureIsKeptOnlyWhenItsSourceNowIsTheFileItWasMadeFrom) {
    // The image with one of its texels given another grey: the same size.
    const auto other_image = [](const std::string& path) {
        std::string bytes = ReadFile(path);
        bytes[60] = 0x10;
        WriteFile(path, bytes);
    };
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&)> change;
        const char* input_now;
        bool kept;
    };
    const Case kCases[] = {
        {"nothing", [](const scratch_folder&) {}, "in/", true},
        {"image edited, its size and time put back",
         [&](const scratch_folder& f) {
             const fs::file_time_type time = fs::last_write_time(f / "in/apron.bmp");
             other_image(f / "in/apron.bmp");
             fs::last_write_time(f / "in/apron.bmp", time);
         },
         "in/", false},
        {"moved to a folder holding another image of that name",
         [&](const scratch_folder& f) {
             fs::copy(f / "in", f / "in2", fs::copy_options::recursive);
             other_image(f / "in2/apron.bmp");
         },
         "in2/", false},
        {"moved to a folder holding the same image",
         [](const scratch_folder& f) { fs::copy(f / "in", f / "in2", fs::copy_options::recursive); }, "in2/",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        fs::create_directories(folder / "in");
        WriteBmp(folder / "in/apron.bmp", 16);
        image_memory memory;
        ASSERT_EQ(ConvertImages(folder, "desktop", &memory).queued, 1u);
        c.change(folder);
        const image_run run = ConvertImages(folder, "desktop", &memory, c.input_now);
        EXPECT_TRUE(run.result.errors.IsEmpty());
        EXPECT_EQ(run.queued, c.kept ? 0u : 1u);
        scratch_folder fresh;
        fs::copy(folder / c.input_now, fresh / "in", fs::copy_options::recursive);
        ConvertImages(fresh);
        EXPECT_TRUE(ReadFile(folder / "out/apron.ttx") == ReadFile(fresh / "out/apron.ttx"));
    }
}

// A texture whose sources are unchanged is kept only when it is one the job's platform writes: its type
// (read from the head of the ".ttx") and its size. Textures of the other platform, textures too large for it,
// and files that are no texture are converted again, and the result is what a fresh run of the platform
// writes. A derived map (a bump map's normal map) is judged itself: kept, its image is not even queued.
TEST(AirportImages, TexturesAreKeptOnlyWhenWrittenForThePlatform) {
    struct Case {
        const char* what;
        const char* earlier;  // platform of the earlier run; null: the file is no texture
        const char* now;
        uint32_t side;
        const char* image;  // image name; its texture's name
        const char* texture;
        bool kept;
    };
    const Case kCases[] = {
        {"desktop, then desktop", "desktop", "desktop", 32, "apron.png", "apron.ttx", true},
        {"desktop, then mobile", "desktop", "mobile", 32, "apron.png", "apron.ttx", false},
        {"mobile, then desktop", "mobile", "desktop", 32, "apron.png", "apron.ttx", false},
        {"mobile, then ios", "mobile", "ios", 32, "apron.png", "apron.ttx", true},
        {"a desktop normal map too large for mobile", "desktop", "mobile", 2048, "ramp_bump.png",
         "ramp_normal.ttx", false},
        {"a desktop normal map mobile writes alike", "desktop", "mobile", 64, "ramp_bump.png",
         "ramp_normal.ttx", true},
        {"no texture at all", nullptr, "desktop", 32, "apron.png", "apron.ttx", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        ASSERT_TRUE(WriteSmoothPng(folder / ("in/" + std::string(c.image)), c.side, c.side));
        const std::string texture = folder / ("out/" + std::string(c.texture));
        image_memory memory;
        if (c.earlier) {
            ASSERT_TRUE(ConvertImages(folder, c.earlier, &memory).result.errors.IsEmpty());
        } else {
            // A record that names the file as written, and it holds no texture.
            ASSERT_TRUE(ConvertImages(folder, "desktop", &memory).result.errors.IsEmpty());
            WriteFile(texture, "not a texture");
            tmdigest digest;
            uint64_t size = 0;
            ASSERT_TRUE(TmDigestFile(Path(texture), digest, &size));
            memory.record.outputs[0].size = size;
            memory.record.outputs[0].digest = digest.ToText();
        }
        const fs::file_time_type kept_time = fs::last_write_time(texture);
        const image_run run = ConvertImages(folder, c.now, &memory);
        EXPECT_TRUE(run.result.errors.IsEmpty());
        EXPECT_EQ(fs::last_write_time(texture) == kept_time, c.kept);
        EXPECT_EQ(run.queued, c.kept ? 0u : 1u);
        EXPECT_EQ(HasLine(run.messages, "  texture '" + texture + "' is not one that platform '" + c.now +
                                            "' writes: converted again"),
                  !c.kept);
        EXPECT_EQ(Names(run.files), std::vector<std::string>{c.texture});
        // Whatever was kept or written is what a fresh run of the platform writes.
        scratch_folder fresh;
        ASSERT_TRUE(WriteSmoothPng(fresh / ("in/" + std::string(c.image)), c.side, c.side));
        ConvertImages(fresh, c.now);
        EXPECT_TRUE(ReadFile(texture) == ReadFile(fresh / ("out/" + std::string(c.texture))));
    }
}

// Desktop textures are BC1 with their whole mip chain; the levels decode (libsquish) close to the image
// halved as often (levels below 16 texels, whose few texels the resampler's edges dominate, are not
// measured).
TEST(AirportImages, DesktopTextureLevelsDecodeCloseToTheImage) {
    scratch_folder folder;
    const uint32_t side = 64;
    std::vector<uint8_t> texels = SmoothTexels(side, side, 3);
    ASSERT_TRUE(WritePng(folder / "in/apron.png", side, side, 3, texels));
    const image_run run = ConvertImages(folder, "desktop");
    ASSERT_TRUE(run.result.errors.IsEmpty());
    tmtexturevalue texture;
    ASSERT_TRUE(LoadTtxFile(Path(folder / "out/apron.ttx"), nullptr, texture));
    EXPECT_EQ(texture.type, kTmTextureTypeRgbDxt1);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.nummipmap, 7);
    const std::vector<std::vector<uint8_t>> levels = DecodeBc1Levels(texture);
    ASSERT_EQ(levels.size(), 7u);
    for (uint32_t level = 0, s = side; s >= 16; ++level, s /= 2) {
        EXPECT_GE(ColourPsnr(levels[level], texels), level == 0 ? 35.0 : 30.0) << "level " << level;
        texels = Halve(texels, s);
    }
    EXPECT_EQ(Names(run.files), std::vector<std::string>{"apron.ttx"});
}

// Mobile textures are basis files ("ttx_bu") of at most 1024 texels a side: the basisu tool accepts
// them, and they load as BC1 close to the image. (About 2 s: only an image above the limit shows it, and
// its basis encoding is the costly part.)
TEST(AirportImages, MobileTexturesAreBasisFilesOfAtMost1024) {
    scratch_folder folder;
    const uint32_t side = 2048;
    const std::vector<uint8_t> texels = SmoothTexels(side, side, 3);
    ASSERT_TRUE(WritePng(folder / "in/big.png", side, side, 3, texels));
    const image_run run = ConvertImages(folder, "mobile");
    ASSERT_TRUE(run.result.errors.IsEmpty());
    EXPECT_TRUE(HasLineStartingWith(run.messages, "scaleto=1024x1024"));

    tmtexturevalue record;
    tm2file reader;
    ASSERT_TRUE(reader.LoadFile(Path(folder / "out/big.ttx"), TmObjectRef(record)));
    EXPECT_EQ(std::string(record.type_name.View()), "type_basisu");
    EXPECT_EQ(record.width, 1024);
    EXPECT_EQ(record.height, 1024);
    EXPECT_EQ(record.nummipmap, 11);

    tmtexturevalue texture;
    ASSERT_TRUE(LoadTtxFile(Path(folder / "out/big.ttx"), nullptr, texture));
    ASSERT_EQ(texture.type, kTmTextureTypeRgbDxt1);
    const std::vector<std::vector<uint8_t>> levels = DecodeBc1Levels(texture);
    ASSERT_FALSE(levels.empty());
    EXPECT_GE(ColourPsnr(levels[0], Halve(texels, side)), 30.0);

    if (RunCommand(BasisTool() + " -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "basisu tool missing (scripts/install-deps installs it): file not checked by it";
    }
    const std::string basis = folder / "big.basis";
    std::ofstream(basis, std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data.data),
               static_cast<std::streamsize>(record.data.Size()));
    EXPECT_EQ(RunCommand(BasisTool() + " -validate -file '" + basis + "' >/dev/null 2>&1"), 0);
}

// One image of three cannot be converted: one error naming its path; the other two are written.
TEST(AirportImages, ImageThatFailsIsNamedInTheResult) {
    scratch_folder folder;
    ASSERT_TRUE(WriteSmoothPng(folder / "in/a.png", 16, 16));
    ASSERT_TRUE(WriteSmoothPng(folder / "in/b.png", 2048, 1024));
    ASSERT_TRUE(WriteSmoothPng(folder / "in/c.png", 32, 32));
    const image_run run = ConvertImages(folder);
    EXPECT_EQ(run.queued, 3u);
    EXPECT_EQ(ErrorTexts(run.result),
              std::vector<std::string>{"cannot convert image '" + (folder / "in/b.png") + "'"});
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"a.ttx", "c.ttx"}));
    EXPECT_EQ(Names(run.files), (std::vector<std::string>{"a.ttx", "c.ttx"}));
}

// A texture the airport's write group does not take (a full disk) fails its image as a failed conversion
// does, with a line naming the texture and the system's reason; the others are staged.
TEST(AirportImages, TextureTheGroupRefusesFailsItsImage) {
    scratch_folder folder;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(WriteSmoothPng(folder / ("in/" + std::string(name) + ".png"), 16, 16));
    const std::string refused = folder / "out/b.ttx";
    tmsysfile::SetWriteFault([&](const tmfilename& target) { return target.ToString8().View() == refused; },
                             ENOSPC);
    const image_run run = ConvertImages(folder);
    tmsysfile::SetWriteFault(nullptr);
    EXPECT_EQ(ErrorTexts(run.result),
              std::vector<std::string>{"cannot convert image '" + (folder / "in/b.png") + "'"});
    EXPECT_TRUE(HasLine(run.messages, "ERROR:  (texture '" + refused + "' of image '" +
                                          (folder / "in/b.png") +
                                          "' cannot be written: No space left on device)"));
    EXPECT_EQ(Names(run.files), (std::vector<std::string>{"a.ttx", "c.ttx"}));
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"a.ttx", "c.ttx"}));
}

// A bump map and a normal map of one stem both make its normal map: the later image's (in name order)
// stays, whichever conversion ends last.
TEST(AirportImages, TwoImagesOfOneNormalMapLeaveTheLaterOnes) {
    scratch_folder folder;
    ASSERT_TRUE(WriteSmoothPng(folder / "in/ramp_bump.png", 32, 32, 3, 1));
    ASSERT_TRUE(WriteSmoothPng(folder / "in/ramp_normal.png", 32, 32, 3, 2));
    const image_run run = ConvertImages(folder);
    EXPECT_EQ(run.queued, 2u);
    EXPECT_EQ(Names(run.files), std::vector<std::string>{"ramp_normal.ttx"});
    scratch_folder alone;
    ASSERT_TRUE(WriteSmoothPng(alone / "in/ramp_normal.png", 32, 32, 3, 2));
    ConvertImages(alone);
    EXPECT_TRUE(ReadFile(folder / "out/ramp_normal.ttx") == ReadFile(alone / "out/ramp_normal.ttx"));
    EXPECT_EQ(FileNames(folder / "out"), std::vector<std::string>{"ramp_normal.ttx"});
}

// Images named alike but for their extension would make one texture: the first in the order tif, png, bmp
// is converted, and a warning names each other one.
TEST(AirportImages, ImagesOfOneStemMakeOneTextureFromTheFirst) {
    scratch_folder folder;
    ASSERT_TRUE(WriteSmoothPng(folder / "in/sign.png", 16, 16));
    WriteBmp(folder / "in/sign.bmp", 32);
    WriteBmp(folder / "in/grass.bmp", 16);
    const image_run run = ConvertImages(folder);
    EXPECT_EQ(run.queued, 2u);
    EXPECT_TRUE(HasLine(run.messages, "WARNING:  image '" + (folder / "in/sign.bmp") +
                                          "' is not converted: '" + (folder / "in/sign.png") +
                                          "' makes the same texture '" + (folder / "out/sign.ttx") + "'"));
    tmtexturevalue texture;
    ASSERT_TRUE(LoadTtxFile(Path(folder / "out/sign.ttx"), nullptr, texture));
    EXPECT_EQ(texture.width, 16) << "from sign.png, not the 32-texel sign.bmp";
    EXPECT_TRUE(fs::is_regular_file(folder / "out/grass.ttx"));
}

// The slots let at most their count of holders work at once, whatever the number of threads asking.
TEST(EncodeSlots, AtMostTheirCountWorkAtOnce) {
    struct Case {
        uint32_t count;
        uint32_t limit;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
        tmencode_slots slots(c.count);
        EXPECT_EQ(slots.Count(), c.limit);
        std::atomic<uint32_t> inside{0}, most{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    slots.Acquire();
                    const uint32_t now = inside.fetch_add(1) + 1;
                    uint32_t seen = most.load();
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    inside.fetch_sub(1);
                    slots.Release();
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_LE(most.load(), c.limit) << c.count;
        EXPECT_GE(most.load(), 1u);
        EXPECT_EQ(inside.load(), 0u);
    }
}

// An airport's images on a loop of many threads, with one encode slot for the whole process: every image
// still converts, in the same bytes as with the process's slots.
TEST(AirportImages, OneEncodeSlotGivesTheSameTextures) {
    scratch_folder folder;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(WriteSmoothPng(folder / ("in/t" + std::to_string(i) + ".png"), 32, 32, 3, i));
    fs::create_directories(folder / "one");
    tmencode_slots one(1);
    tmairport_pd_export_result result;
    {
        log_capture log;
        tmsysfile_write_group group;
        EXPECT_EQ(ConvertAirportImages(Path(folder / "in/"), Path(folder / "one/"),
                                       tmairport_pd_platform::kDesktop, group, result, nullptr, &one),
                  6u);
        EXPECT_TRUE(group.Commit());
    }
    const image_run run = ConvertImages(folder);
    EXPECT_TRUE(result.errors.IsEmpty());
    ASSERT_EQ(FileNames(folder / "one"), FileNames(folder / "out"));
    for (const std::string& name : FileNames(folder / "out"))
        EXPECT_EQ(ReadFile(folder / ("one/" + name)), ReadFile(folder / ("out/" + name))) << name;
}

}  // namespace

}  // namespace tmairport_pd_images_test
