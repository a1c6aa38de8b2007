/*
 * Checks the texture value type and the size arithmetic behind it: level counts, bytes per level
 * and per chain, and components per type code, over tables that include zero, negative and
 * 65536-texel sides. Value tests follow how type and target codes stay in step with their names
 * through UpdateNames, ReadNames and Set, including the legacy "type_rgb" widening and the six
 * type names that are written but refused when read. Handle tests check shared use counts, move
 * and copy assignment, and the accessors. The last test pins the exact text form of a stored
 * record, which fixes the fields a file holds.
 */
#include "texture/tmtexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/texture/texture_test_util.h"

namespace {

TEST(TextureCodes, LevelCountHalvesUntilBothSidesAreOne) {
    struct Case {
        int32 width, height;
        uint32 type;
        int32 levels;
    };
    // Worked counts: 1024 halves to 1 in 11 levels; an ETC2 chain stops at 4, giving 9; 3x1 gives
    // 3 then 1, two levels; 65536 is 2^16, giving 17.
    const Case cases[] = {
        {1024, 1024, kTmTextureTypeRgba, 11},
        {1024, 1024, kTmTextureTypeRgbEtc2, 9},  // ETC2 chains end at the 4-texel level
        {1024, 1024, kTmTextureTypeRgbaEtc2, 9},
        {1024, 256, kTmTextureTypeRgba, 11},  // the longer side decides
        {256, 1024, kTmTextureTypeRgbDxt1, 11},
        {2, 2, kTmTextureTypeRgbEtc2, 1},  // never below one level
        {4, 4, kTmTextureTypeRgbaEtc2, 1},
        {8, 8, kTmTextureTypeRgbaEtc2, 2},
        {1, 1, kTmTextureTypeRgba, 1},
        {3, 1, kTmTextureTypeRgba, 2},
        {0, 0, kTmTextureTypeRgba, 1},  // sides below 1 count as 1
        {-7, 0, kTmTextureTypeRgba, 1},
        {-7, 3, kTmTextureTypeRgba, 2},
        {65536, 1, kTmTextureTypeRgba, 17},
        {1000, 1, 40, 10},  // unknown types have full chains
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureLevelCount(c.width, c.height, c.type), c.levels)
            << c.width << "x" << c.height << " type " << c.type;
    }
}

TEST(TextureCodes, LevelBytesCountWholeBlocksOfTheType) {
    struct Case {
        int32 width, height;
        uint32 type;
        uint64 bytes;
    };
    // 9x9 with 8x8 ASTC blocks rounds up to 2x2 blocks of 16 bytes, 64 in all. The last case is
    // 65536 squared times 16 bytes, 2^36, which needs a 64-bit result.
    const Case cases[] = {
        {5, 5, kTmTextureTypeRgbDxt1, 32},       // four 4x4 blocks of 8 bytes
        {12, 12, kTmTextureTypeRgbAstc6x6, 64},  // four 6x6 blocks of 16 bytes
        {3, 3, kTmTextureTypeRgba, 36},
        {1, 1, kTmTextureTypeRgbaDxt5, 16},  // a partial block is a whole block
        {8, 8, kTmTextureTypeRgbAstc8x8, 16},
        {9, 9, kTmTextureTypeRgbaAstc8x8, 64},
        {4, 8, kTmTextureTypeRgRgtc2, 32},
        {7, 3, kTmTextureTypeRgba32f, 7 * 3 * 16},
        {7, 3, kTmTextureTypeRgb32f, 7 * 3 * 12},
        {7, 3, kTmTextureTypeRg16f, 7 * 3 * 4},
        {7, 3, kTmTextureTypeDepthmapStencil, 7 * 3 * 2},
        {7, 3, kTmTextureTypeR8ui, 7 * 3},
        {2, 2, kTmTextureTypeBasisu, 16},
        {2, 2, 40, 16},  // unknown codes: 4 bytes a texel
        {0, 5, kTmTextureTypeRgba, 0},
        {-3, 5, kTmTextureTypeRgbDxt1, 0},
        {65536, 65536, kTmTextureTypeRgba32f, 68719476736ull},  // 2^36: no 32-bit wrap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureLevelBytes(c.width, c.height, c.type), c.bytes)
            << c.width << "x" << c.height << " type " << c.type;
    }
}

TEST(TextureCodes, DataBytesSumTheLevelsOfTheChain) {
    struct Case {
        int32 width, height;
        uint32 type;
        bool with_mips;
        uint64 bytes;
    };
    // A 2048 DXT1 chain has 512 squared plus every smaller square down to 1 in blocks, 349525,
    // plus one block each for 2x2 and 1x1: 349527 blocks of 8 bytes is 2796216. The rgba 1024x256
    // case sums to the same 349527 texels, times 4 bytes.
    const Case cases[] = {
        {4, 4, kTmTextureTypeRgbaDxt5, true, 48},  // 4x4, 2x2 and 1x1: one block each
        {4, 4, kTmTextureTypeRgbaDxt5, false, 16},
        {1024, 256, kTmTextureTypeRgba, true, 4 * 349527ull},  // ends with 4x1, 2x1, 1x1
        {2048, 2048, kTmTextureTypeRgbDxt1, true, 2796216},
        {16, 16, kTmTextureTypeRgbEtc2, true, 128 + 32 + 8},       // 16, 8 and 4 texels
        {65536, 65536, kTmTextureTypeRgba, true, 22906492244ull},  // 4 * (4^17 - 1) / 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureDataBytes(c.width, c.height, c.type, c.with_mips), c.bytes)
            << c.width << "x" << c.height << " type " << c.type;
    }
}

TEST(TextureCodes, ComponentsFollowTheTypeTable) {
    const uint32 expected[kTmTextureTypeCount] = {1, 2, 4, 1, 2, 3, 4, 1, 2, 4, 3, 4, 4, 4, 1, 2,
                                                  3, 4, 1, 2, 1, 1, 4, 3, 4, 3, 4, 3, 4, 3, 4};
    for (uint32 type = 0; type < kTmTextureTypeCount; ++type)
        EXPECT_EQ(TextureTypeComponents(type), expected[type]) << type;
    // Codes at or past the end of the table, up to the largest uint32, count 4 components.
    EXPECT_EQ(TextureTypeComponents(31), 4u);
    EXPECT_EQ(TextureTypeComponents(0xffffffffu), 4u);
}

TEST(TextureValue, InitGivesRgba2dWithTheGivenValues) {
    // The four arguments set clamp_s, clamp_t, uv_scale and path; everything else starts as an
    // empty rgba 2D texture with matching names.
    const tmtexturevalue texture(1, 0, 2.5f, Path("textures/grass.ttx"));
    EXPECT_EQ(texture.type, kTmTextureTypeRgba);
    EXPECT_EQ(texture.target, kTmTextureTarget2d);
    EXPECT_EQ(texture.type_name.View(), "type_rgba");
    EXPECT_EQ(texture.target_name.View(), "target_2d");
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.height, 0);
    EXPECT_EQ(texture.depth, 0);
    EXPECT_EQ(texture.nummipmap, 0);
    EXPECT_EQ(texture.clamp_s, 1u);
    EXPECT_EQ(texture.clamp_t, 0u);
    EXPECT_EQ(texture.uv_scale, 2.5f);
    EXPECT_EQ(Str(texture.path), "textures/grass.ttx");
    EXPECT_TRUE(texture.data.IsEmpty());
}

TEST(TextureValue, UpdateNamesKeepsNamesOfUnknownCodes) {
    tmtexturevalue texture;
    texture.type = kTmTextureTypeRgbAstc8x8;
    texture.target = kTmTextureTargetCubemap;
    texture.UpdateNames();
    EXPECT_EQ(texture.type_name.View(), "type_rgb_astc_8x8");
    EXPECT_EQ(texture.target_name.View(), "target_cubemap");
    // Codes with no name leave the earlier names in place rather than clearing them.
    texture.type = 40;
    texture.target = 9;
    texture.UpdateNames();
    EXPECT_EQ(texture.type_name.View(), "type_rgb_astc_8x8");
    EXPECT_EQ(texture.target_name.View(), "target_cubemap");
}

// Every code's name read back: the accepted ones give their code, the six written-only ones fall back to
// rgba with the unknown-typename line.
TEST(TextureValue, ReadNamesAcceptsAllButTheSixWrittenOnlyTypeNames) {
    const std::vector<uint32> written_only = {
        kTmTextureTypeR32f,  kTmTextureTypeRg32f,           kTmTextureTypeR16f,
        kTmTextureTypeRg16f, kTmTextureTypeDepthmapStencil, kTmTextureTypeR8ui};
    for (uint32 type = 0; type < kTmTextureTypeCount; ++type) {
        log_capture log;
        tmtexturevalue texture(0, 0, 1.0f, Path("t.ttx"));
        // Each name is made from its code through UpdateNames, then the code is set to 99, so
        // ReadNames has to derive it again from the name alone.
        texture.type = type;
        texture.UpdateNames();
        const std::string name(texture.type_name.View());
        texture.type = 99;
        const bool refused = std::find(written_only.begin(), written_only.end(), type) != written_only.end();
        EXPECT_EQ(texture.ReadNames(), !refused) << name;
        // A refused name sets the code to rgba but keeps its own text in type_name.
        EXPECT_EQ(texture.type, refused ? kTmTextureTypeRgba : type) << name;
        EXPECT_EQ(texture.type_name.View(), name);
        if (refused) {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (unknown typename '" + name +
                                                               "' for texture 't.ttx')"});
        } else {
            EXPECT_TRUE(log.Messages().empty()) << name;
        }
    }
}

TEST(TextureValue, ReadNamesOfTypeNamesFromFiles) {
    struct Case {
        std::string name;
        uint32 type;
        bool logged;
    };
    // Names are compared exactly: upper case, a trailing space or an empty name is refused;
    // "type_r_16f" is one of the written-only names.
    const Case cases[] = {
        {"type_rgb_astc_8x8", kTmTextureTypeRgbAstc8x8, false},
        {"type_rgb_astc_6x6", kTmTextureTypeRgbAstc6x6, false},
        {"type_rgba_s3tc_dxt1", kTmTextureTypeRgbaDxt1, false},
        {"type_r_16f", kTmTextureTypeRgba, true},
        {"TYPE_RGBA", kTmTextureTypeRgba, true},  // names are compared exactly
        {"type_rgba ", kTmTextureTypeRgba, true},
        {"", kTmTextureTypeRgba, true},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmtexturevalue texture(0, 0, 1.0f, Path("dir/x.ttx"));
        texture.type_name = Str8(c.name);
        // The data is set so the test can show that ReadNames leaves it untouched for any name
        // other than the legacy one.
        texture.data = Bytes8({1, 2, 3, 4, 5});
        EXPECT_EQ(texture.ReadNames(), !c.logged) << c.name;
        EXPECT_EQ(texture.type, c.type) << c.name;
        EXPECT_EQ(texture.type_name.View(), c.name);
        EXPECT_EQ(ToVector(texture.data), (std::vector<uint8>{1, 2, 3, 4, 5})) << c.name;
        EXPECT_EQ(log.Messages().size(), c.logged ? 1u : 0u) << c.name;
        if (c.logged && !log.Messages().empty()) {
            EXPECT_EQ(log.Messages()[0],
                      "ERROR:  (unknown typename '" + c.name + "' for texture 'dir/x.ttx')");
        }
    }
}

TEST(TextureValue, LegacyRgbNameWidensEveryWholeTexelToOpaqueRgba) {
    struct Case {
        std::vector<uint8> data;
        std::vector<uint8> widened;
    };
    // Twelve bytes are four texels; four bytes are one texel plus one byte that is dropped; two
    // bytes are no texel at all.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {{1, 2, 3, 4}, {1, 2, 3, 255}},  // a partial texel is dropped
        {{1, 2}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmtexturevalue texture;
        texture.type_name = Str8("type_rgb");
        texture.data = Bytes8(c.data);
        EXPECT_TRUE(texture.ReadNames());
        EXPECT_EQ(texture.type, kTmTextureTypeRgba);
        EXPECT_EQ(texture.type_name.View(), "type_rgba");
        EXPECT_EQ(ToVector(texture.data), c.widened);
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST(TextureValue, ReadNamesSetsTheTargetSilently) {
    struct Case {
        std::string name;
        uint32 target;
    };
    const Case cases[] = {
        {"target_1d", kTmTextureTarget1d},           {"target_2d", kTmTextureTarget2d},
        {"target_3d", kTmTextureTarget3d},           {"target_2d_array", kTmTextureTarget2dArray},
        {"target_cubemap", kTmTextureTargetCubemap}, {"target_buffer", kTmTextureTargetBuffer},
        {"target_4d", kTmTextureTarget2d},           {"", kTmTextureTarget2d},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmtexturevalue texture;
        // The target starts at 77, so an unknown name visibly resets it to 2D instead of leaving
        // it alone.
        texture.target = 77;
        texture.target_name = Str8(c.name);
        texture.ReadNames();
        EXPECT_EQ(texture.target, c.target) << c.name;
        EXPECT_EQ(texture.target_name.View(), c.name);
        EXPECT_TRUE(log.Messages().empty()) << c.name;
    }
}

TEST(TextureValue, SetExchangesTheDataAndRenames) {
    tmtexturevalue texture;
    texture.data = Bytes8({9, 9});
    tmbytes levels = Bytes8({1, 2, 3, 4, 5, 6, 7, 8});
    // Arguments in order: type, target, width, height, depth, data, nummipmap. The data is
    // exchanged with the texture's own bytes, not copied.
    texture.Set(kTmTextureTypeRgbDxt1, kTmTextureTarget2dArray, 4, 4, 3, levels, 1);
    EXPECT_EQ(ToVector(texture.data), (std::vector<uint8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ToVector(levels), (std::vector<uint8>{9, 9}));  // the caller gets the old bytes
    EXPECT_EQ(texture.type_name.View(), "type_rgb_s3tc_dxt1");
    EXPECT_EQ(texture.target_name.View(), "target_2d_array");
    EXPECT_EQ(texture.width, 4);
    EXPECT_EQ(texture.height, 4);
    EXPECT_EQ(texture.depth, 3);
    EXPECT_EQ(texture.nummipmap, 1);

    texture.Set(kTmTextureTypeRgba, kTmTextureTarget2d, 2, 1, 1, texture.data, 1);  // its own list stays
    EXPECT_EQ(ToVector(texture.data), (std::vector<uint8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(texture.type_name.View(), "type_rgba");
}

TEST(TextureValue, MoveTakesOverNamesPathAndData) {
    tmtexturevalue source(1, 1, 0.5f, Path("a/b.ttx"));
    tmbytes levels = Bytes8({1, 2, 3, 4});
    source.Set(kTmTextureTypeR, kTmTextureTarget2d, 2, 2, 1, levels, 1);
    const std::lock_guard<std::mutex> held(source.lock);  // the moved value does not share the lock
    // The source's lock is held during the move, yet the moved value's lock is free afterwards.
    tmtexturevalue moved(std::move(source));
    EXPECT_TRUE(source.data.IsEmpty());
    EXPECT_EQ(ToVector(moved.data), (std::vector<uint8>{1, 2, 3, 4}));
    EXPECT_EQ(Str(moved.path), "a/b.ttx");
    EXPECT_EQ(moved.type_name.View(), "type_r");
    EXPECT_EQ(moved.width, 2);
    EXPECT_EQ(moved.clamp_s, 1u);
    EXPECT_EQ(moved.uv_scale, 0.5f);
    EXPECT_TRUE(moved.lock.try_lock());
    moved.lock.unlock();
}

TEST(TextureHandle, CopiesShareAndTheLastReleaseEndsTheTexture) {
    tmtexture_handle first = tmtexture_handle::MakeShared(tmtexturevalue(1, 0, 1.0f, Path("x")));
    ASSERT_FALSE(first.IsEmpty());
    // MakeShared leaves exactly one holder.
    EXPECT_EQ(first.UseCount(), 1);
    tmtexture_handle second = first;
    EXPECT_EQ(first.UseCount(), 2);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(second.GetClampS(), 1u);
    EXPECT_EQ(second.GetClampT(), 0u);
    first.Release();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.UseCount(), 1);
    first.Release();  // releasing an empty handle does nothing
    EXPECT_EQ(second.UseCount(), 1);
}

TEST(TextureHandle, MoveAssignReleasesWhatTheTargetHeld) {
    tmtexture_handle a = tmtexture_handle::MakeShared(tmtexturevalue(0, 0, 1.0f, Path("a")));
    tmtexture_handle b = tmtexture_handle::MakeShared(tmtexturevalue(0, 0, 1.0f, Path("b")));
    // The watchers keep both textures alive, so their use counts can be read after the move.
    const tmtexture_handle a_watch = a;
    const tmtexture_handle b_watch = b;
    // After the move, b is empty and a holds b's texture. The texture a held before is released,
    // so only a_watch still holds it.
    a.MoveAssign(b);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(a == b_watch);
    EXPECT_EQ(a_watch.UseCount(), 1);  // only the watcher is left
    EXPECT_EQ(b_watch.UseCount(), 2);
    a.CopyAssign(a);  // self-assignment keeps the reference
    EXPECT_EQ(b_watch.UseCount(), 2);
}

TEST(TextureHandle, AccessorsReadTheTexture) {
    tmtexturevalue value(0, 1, 1.0f, Path("x"));
    // 24 bytes fit two DXT1 levels: 8x4 is two 8-byte blocks, and 4x2 is one more.
    tmbytes levels = Bytes8(std::vector<uint8>(24));
    value.Set(kTmTextureTypeRgbDxt1, kTmTextureTarget2d, 8, 4, 1, levels, 2);
    const tmtexture_handle texture = tmtexture_handle::MakeShared(std::move(value));
    EXPECT_EQ(texture.GetType(), kTmTextureTypeRgbDxt1);
    EXPECT_EQ(texture.GetWidth(), 8);
    EXPECT_EQ(texture.GetHeight(), 4);
    // DXT1 reports three components.
    EXPECT_EQ(texture.GetComponents(), 3u);
    EXPECT_EQ(texture.GetMipCount(), 2);
    EXPECT_EQ(texture.GetData().Size(), 24u);
    EXPECT_EQ(texture.GetClampT(), 1u);
}

TEST(TextureValue, RecordStoresOnlyNamesSizesLevelCountAndData) {
    tmtexturevalue texture(1, 1, 3.0f, Path("p.ttx"));
    tmbytes levels = Bytes8({7, 8});
    texture.Set(kTmTextureTypeRg, kTmTextureTarget3d, 1, 1, 2, levels, 1);
    // Clamp values, uv_scale and path are not stored. Each data byte is followed by a space,
    // including the last.
    EXPECT_EQ(TextForm(TmObjectRef(texture)),
              "<[file][][]\n"
              "    <[tmtexturevalue][][]\n"
              "        <[string8u][type][type_rg]>\n"
              "        <[string8u][target][target_3d]>\n"
              "        <[int32][width][1]>\n"
              "        <[int32][height][1]>\n"
              "        <[int32][depth][2]>\n"
              "        <[int32][nummipmap][1]>\n"
              "        <[list_uint8][data][7 8 ]>\n"
              "    >\n"
              ">\n");
}

}  // namespace
