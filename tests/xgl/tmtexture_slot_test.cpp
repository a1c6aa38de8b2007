// The texture slot table and its look-ups, and the material texture slot: its construction, its texture
// reference, the values it writes to files and what reading a file does to it.

#include "xgl/tmtexture_slot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "tests/xgl/xgl_test_util.h"
#include "xgl/tmxglmaterial.h"

namespace {

// Compile-time checks that the _tmhash literal yields these fixed values for four index names the
// tests look up by hash.
static_assert("diffuse"_tmhash == 0x1a51288cf6ebc227);
static_assert("normal"_tmhash == 0x97bc9734992697b6);
static_assert("specular"_tmhash == 0x6b5180e891abcce0);
static_assert("luminance"_tmhash == 0x5779bf683d6c85d3);

// Every test leaves the texture cache as it found it: the slots' references are all released.
class TextureSlot : public ::testing::Test {
protected:
    // Records the cache's entry count before each test; TearDown expects the same count
    // afterwards, so a reference held past a test's end fails it.
    void SetUp() override { cached_before = tmtexture_cache::Count(); }
    void TearDown() override { EXPECT_EQ(tmtexture_cache::Count(), cached_before); }

    // Set in SetUp; the reference-count test also uses it as its baseline.
    uint64 cached_before = 0;
};

TEST(TextureSlotTable, LookupsReturnTheFirstMatchOrTheFallback) {
    struct Case {
        const char* what;
        tmtexture_slot found;
        uint32 slot_number;
        const char* uniform_name;
        uint32 kind;
        uint32 mode;
        const char* index_name;
    };
    // Out-of-range numbers (51 and 0xFFFFFFFF) and unknown hashes all give the fallback row,
    // numbered 11 with index name "error"; FindByHash's fallback carries the mode it was asked
    // for, as 1 and 7 show, and "Diffuse" differs from "diffuse" only in case yet is an unknown
    // hash.
    const Case cases[] = {
        {"number 0", tmtexture_slot::FindByNumber(0), 0, "TM_TEXTURE_0", 0, 2, "0"},
        {"number 28", tmtexture_slot::FindByNumber(28), 28, "TM_TEXTURE_DECAL_ALPHA", 0, 2, "decal_alpha"},
        {"number 29", tmtexture_slot::FindByNumber(29), 29, "TM_TEXTURE_DECAL_DIFFUSE", 0, 2,
         "decal_diffuse"},
        {"number 31", tmtexture_slot::FindByNumber(31), 31, "TM_TEXTURE_BONE_TRANSFORM", 6, 1,
         "bone_transform"},
        {"number 50", tmtexture_slot::FindByNumber(50), 50, "TM_TEXTURE_SHADOWMAP_LOOKUP", 0, 2,
         "shadowmap_lookup"},
        {"number 51", tmtexture_slot::FindByNumber(51), 11, "TM_TEXTURE_0", 0, 2, "error"},
        {"number 4294967295", tmtexture_slot::FindByNumber(0xFFFFFFFFu), 11, "TM_TEXTURE_0", 0, 2, "error"},
        {"vertex_data mode 2", tmtexture_slot::FindByHash("vertex_data"_tmhash, 2), 30,
         "TM_TEXTURE_VERTEX_DATA", 0, 2, "vertex_data"},
        {"diffuse mode 1", tmtexture_slot::FindByHash("diffuse"_tmhash, 1), 14, "TM_TEXTURE_DIFFUSE", 0, 1,
         "diffuse"},
        {"3d1 mode 2", tmtexture_slot::FindByHash("3d1"_tmhash, 2), 13, "TM_TEXTURE_3D_1", 5, 2, "3d1"},
        {"unknown hash mode 1", tmtexture_slot::FindByHash("Diffuse"_tmhash, 1), 11, "TM_TEXTURE_0", 0, 1,
         "error"},
        {"unknown hash mode 7", tmtexture_slot::FindByHash(0, 7), 11, "TM_TEXTURE_0", 0, 7, "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.found.slot_number, c.slot_number);
        EXPECT_EQ(c.found.uniform_name, c.uniform_name);
        EXPECT_EQ(c.found.kind, c.kind);
        EXPECT_EQ(c.found.mode, c.mode);
        EXPECT_EQ(c.found.index_name, c.index_name);
        // Holds for the fallback too, whose hash is that of "error".
        EXPECT_EQ(c.found.index_name_hash, TmHash(c.index_name));
    }
}

// Each slot number 0..50 has one row, and the three look-ups agree on it.
TEST(TextureSlotTable, EverySlotNumberHasOneRowThatEveryLookupFinds) {
    // Equal set sizes at the end prove no two rows share an index name or a uniform name.
    std::set<std::string_view> index_names;
    std::set<std::string_view> uniform_names;
    // Each number from 0 to kTmTextureSlotCount - 1 must find the row carrying that number.
    for (uint32 number = 0; number < kTmTextureSlotCount; ++number) {
        SCOPED_TRACE(number);
        const tmtexture_slot row = tmtexture_slot::FindByNumber(number);
        EXPECT_EQ(row.slot_number, number);
        EXPECT_NE(row.index_name, "error");
        EXPECT_EQ(row.index_name_hash, TmHash(row.index_name));
        EXPECT_TRUE(row.uniform_name.starts_with("TM_TEXTURE_"));
        EXPECT_TRUE(row.mode == 1 || row.mode == 2);
        index_names.insert(row.index_name);
        uniform_names.insert(row.uniform_name);

        // Round trip through the other two look-ups: the hash with the row's mode, and
        // SetIndexName with its name, each give back the same row.
        EXPECT_EQ(tmtexture_slot::FindByHash(row.index_name_hash, row.mode), row);
        tm_tmtexture_index_pair pair;
        EXPECT_TRUE(pair.SetIndexName(row.index_name));
        EXPECT_EQ(pair.slot, row);
    }
    EXPECT_EQ(index_names.size(), kTmTextureSlotCount);
    EXPECT_EQ(uniform_names.size(), kTmTextureSlotCount);
}

TEST(TextureSlotTable, IndexNamesMatchOnlyExactly) {
    struct Case {
        const char* index_name;
        bool supported;
    };
    const Case cases[] = {{"diffuse", true},        {"Diffuse", false},   {"diffuse ", false},
                          {"diffus", false},        {"", false},          {"error", false},
                          {"uninitialized", false}, {"decal_alpha", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index_name);
        // Every case starts from the "normal" row, row 15, with texture name "bricks", so a
        // refused name can be seen to leave the row alone and the error line to name the texture.
        tm_tmtexture_index_pair pair =
            tm_tmtexture_index_pair::InitByIndexName("normal", S16("bricks"), true);
        log_capture log;
        // Matching is exact: a case difference, a trailing space, a prefix, the empty string and
        // the names "error" and "uninitialized" are all refused.
        EXPECT_EQ(pair.SetIndexName(c.index_name), c.supported);
        if (c.supported) {
            EXPECT_EQ(pair.slot.index_name, c.index_name);
            EXPECT_TRUE(log.Messages().empty());
        } else {
            EXPECT_EQ(pair.slot, tmtexture_slot::FindByNumber(15));  // unchanged
            EXPECT_EQ(log.Messages(),
                      std::vector<std::string>{"ERROR:  (index name '" + std::string(c.index_name) +
                                               "' not supported.  texture='bricks')"});
        }
    }
}

TEST_F(TextureSlot, ConstructionSetsNameFlagsAndRow) {
    // Default construction: no texture, the "uninitialized" row with uniform TM_TEXTURE_0 and mode
    // 2, an empty name, both repeat flags off and a scale of 1.
    const tm_tmtexture_index_pair empty;
    EXPECT_TRUE(empty.texture.IsEmpty());
    EXPECT_EQ(empty.slot, kTmTextureSlotUninitialized);
    EXPECT_EQ(empty.slot.index_name, "uninitialized");
    EXPECT_EQ(empty.slot.uniform_name, "TM_TEXTURE_0");
    EXPECT_EQ(empty.slot.mode, 2u);
    EXPECT_TRUE(empty.texture_name.IsEmpty());
    EXPECT_FALSE(empty.repeat_s || empty.repeat_t);
    EXPECT_EQ(empty.uvscaling, 1.0f);

    // The last argument sets both repeat flags; no texture is attached.
    const tm_tmtexture_index_pair by_name =
        tm_tmtexture_index_pair::InitByIndexName("specular", S16("x"), true);
    EXPECT_EQ(by_name.slot.slot_number, 16u);
    EXPECT_EQ(Str(by_name.texture_name), "x");
    EXPECT_TRUE(by_name.repeat_s && by_name.repeat_t);
    EXPECT_TRUE(by_name.texture.IsEmpty());

    {
        log_capture log;
        // An unknown name logs with the texture name and leaves the default row, with repeat flags
        // off since the argument is false.
        const tm_tmtexture_index_pair unknown =
            tm_tmtexture_index_pair::InitByIndexName("Normal", S16("y"), false);
        EXPECT_EQ(unknown.slot, kTmTextureSlotUninitialized);
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"ERROR:  (index name 'Normal' not supported.  texture='y')"});
    }

    const tmtexture_slot row = tmtexture_slot::FindByHash("luminance"_tmhash, 1);
    // After the path, CachedTexture takes clamp_s, clamp_t and scale: clamp 0 on s gives repeat_s
    // true, clamp 1 on t gives repeat_t false, and the name "lights" is the file name up to its
    // first dot.
    const tm_tmtexture_index_pair with_texture =
        tm_tmtexture_index_pair::InitWithTexture(row, CachedTexture("maps/lights.night.ttx", 0, 1, 3.0f));
    EXPECT_EQ(with_texture.slot, row);
    EXPECT_EQ(Str(with_texture.texture_name), "lights");
    EXPECT_TRUE(with_texture.repeat_s);
    EXPECT_FALSE(with_texture.repeat_t);
    EXPECT_EQ(with_texture.uvscaling, 1.0f);  // the stored value; the texture's is written
    // GetUvScaling returns the texture's 3, not the stored 1.
    EXPECT_EQ(with_texture.GetUvScaling(), 3.0f);

    // An empty handle keeps the row but sets no name and leaves both flags off.
    const tm_tmtexture_index_pair without = tm_tmtexture_index_pair::InitWithTexture(row, tmtexture_handle());
    EXPECT_EQ(without.slot, row);
    EXPECT_TRUE(without.texture_name.IsEmpty());
    EXPECT_FALSE(without.repeat_s || without.repeat_t);
}

TEST_F(TextureSlot, TextureNameIsTheFileNameUpToItsFirstDot) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Dots in directories are ignored, a name without a dot is kept whole, and a file name
    // starting with a dot gives the empty name.
    const Case cases[] = {{"a.b.ttx", "a"},
                          {"textures/grass.ttx", "grass"},
                          {"dir.v2/sub/asphalt_dark.basis", "asphalt_dark"},
                          {"noext", "noext"},
                          {"folder/.hidden.ttx", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tm_tmtexture_index_pair pair;
        pair.texture_name = S16("stale");
        // Assigning the field directly skips the name update: GetName returns the stored name,
        // while GetTextureName derives it from the texture and stores it, as the third check
        // shows.
        pair.texture = CachedTexture(c.path);  // attached without touching the stored name
        EXPECT_EQ(Str(pair.GetName()), "stale");
        EXPECT_EQ(Str(pair.GetTextureName()), c.name);
        EXPECT_EQ(Str(pair.texture_name), c.name);
    }
    // With no texture, GetTextureName returns the stored name unchanged.
    tm_tmtexture_index_pair without;
    without.texture_name = S16("kept");
    EXPECT_EQ(Str(without.GetTextureName()), "kept");
}

TEST_F(TextureSlot, WrittenFlagsAndScalingComeFromTheTexture) {
    struct Case {
        uint32 clamp_s;
        uint32 clamp_t;
        bool own_repeat;
        float uv_scale;
    };
    // The four cases cover every clamp pair, each with stored repeat flags and scale set against
    // the texture's, so the written values show where they come from.
    const Case cases[] = {{1, 0, true, 2.0f}, {0, 1, false, 0.5f}, {1, 1, true, 1.0f}, {0, 0, false, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clamp_s << c.clamp_t << c.own_repeat);
        tm_tmtexture_index_pair pair = tm_tmtexture_index_pair::InitWithTexture(
            tmtexture_slot::FindByHash("diffuse"_tmhash, 2),
            CachedTexture("t.ttx", c.clamp_s, c.clamp_t, c.uv_scale));
        // In case {1, 0, true, 2.0} the stored repeat_s is true but clamp_s is 1, so "false" must
        // be written.
        pair.repeat_s = c.own_repeat;
        pair.repeat_t = c.own_repeat;
        pair.uvscaling = 9.0f;

        const std::string text = TextForm(TmObjectRef(pair));
        const auto written = [](bool flag) { return flag ? std::string("true") : std::string("false"); };
        // Written repeat flags are clamp == 0 of the texture, whatever the stored flags hold.
        EXPECT_NE(text.find("<[bool][repeat_s][" + written(c.clamp_s == 0) + "]>"), std::string::npos)
            << text;
        EXPECT_NE(text.find("<[bool][repeat_t][" + written(c.clamp_t == 0) + "]>"), std::string::npos)
            << text;
        EXPECT_EQ(pair.GetClampS(), c.clamp_s != 0);
        EXPECT_EQ(pair.GetClampT(), c.clamp_t != 0);
        EXPECT_EQ(pair.repeat_s, c.own_repeat);  // writing leaves the stored values alone

        // SyncFromTexture copies the texture's repeat flags and scale into the stored fields; the
        // text form stays the same because it already came from the texture.
        pair.SyncFromTexture();
        EXPECT_EQ(pair.repeat_s, c.clamp_s == 0);
        EXPECT_EQ(pair.repeat_t, c.clamp_t == 0);
        EXPECT_EQ(pair.uvscaling, c.uv_scale);
        EXPECT_EQ(TextForm(TmObjectRef(pair)), text);
    }

    // Without a texture the stored values are written and kept, and clamping is the negated repeat flag.
    tm_tmtexture_index_pair bare = tm_tmtexture_index_pair::InitByIndexName("normal", S16("n"), true);
    // Both flags start true from InitByIndexName; only repeat_t is turned off, so the getters must
    // return the stored values.
    bare.repeat_t = false;
    bare.uvscaling = 0.75f;
    bare.SyncFromTexture();
    EXPECT_TRUE(bare.GetRepeatS());
    EXPECT_FALSE(bare.GetRepeatT());
    EXPECT_FALSE(bare.GetClampS());
    EXPECT_TRUE(bare.GetClampT());
    EXPECT_EQ(bare.GetUvScaling(), 0.75f);
}

// A slot as the system writes it, whose "channel" names no row: "name" follows "channel", so the error
// line names no texture, and the slot keeps the "uninitialized" row.
constexpr std::string_view kMaterialWithUnknownChannel = R"(<[file][][]
<[tmxglmaterial][][]
    <[string8u][name][paint]>
    <[list_tm_tmtexture_index_pair][texture_list][]
        <[tm_tmtexture_index_pair][element][0]
            <[string8u][channel][albedo]>
            <[string8][name][paint_white]>
            <[bool][repeat_s][TRUE]>
            <[bool][repeat_t][false]>
            <[float32][uvscaling][0.5]>
        >
        <[tm_tmtexture_index_pair][element][1]
            <[string8u][channel][detail_normal]>
            <[string8][name][noise]>
        >
    >
>
>
)";

// The first element's channel "albedo" names no row, so it keeps the default row; since "name" is
// read after "channel", the error line shows an empty texture name. Its other fields are still
// read, "TRUE" as true. "detail_normal" is row 26, and its absent fields keep the defaults false
// and 1.
TEST_F(TextureSlot, ReadingAnUnknownChannelLogsWithoutTextureNameAndKeepsTheDefaultRow) {
    tmxglmaterial material;
    log_capture log;
    // ASSERT so that a failed load stops the test before the list is read.
    ASSERT_TRUE(LoadBytes(kMaterialWithUnknownChannel, TmObjectRef(material)));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (index name 'albedo' not supported.  texture='')"});
    // The unknown channel does not drop its element: both are read.
    ASSERT_EQ(material.texture_list.Count(), 2u);
    const tm_tmtexture_index_pair& unknown = material.texture_list[0];
    EXPECT_EQ(unknown.slot, kTmTextureSlotUninitialized);
    EXPECT_EQ(Str(unknown.texture_name), "paint_white");
    EXPECT_TRUE(unknown.repeat_s);
    EXPECT_FALSE(unknown.repeat_t);
    EXPECT_EQ(unknown.uvscaling, 0.5f);
    const tm_tmtexture_index_pair& known = material.texture_list[1];
    EXPECT_EQ(known.slot, tmtexture_slot::FindByNumber(26));
    EXPECT_EQ(Str(known.texture_name), "noise");
    EXPECT_FALSE(known.repeat_s);
    EXPECT_EQ(known.uvscaling, 1.0f);
}

TEST_F(TextureSlot, CopiesMovesAndDestructionKeepTheReferenceCount) {
    const uint64 before = cached_before;
    {
        tm_tmtexture_index_pair first = tm_tmtexture_index_pair::InitWithTexture(
            tmtexture_slot::FindByNumber(14), CachedTexture("shared.ttx"));
        // One new cache entry; a use count of 1 means the pair holds the only reference.
        EXPECT_EQ(tmtexture_cache::Count(), before + 1);
        EXPECT_EQ(first.texture.UseCount(), 1);

        tm_tmtexture_index_pair copy(first);
        // A copy shares the texture and adds a reference.
        EXPECT_EQ(first.texture.UseCount(), 2);
        EXPECT_TRUE(copy.texture == first.texture);
        EXPECT_EQ(Str(copy.texture_name), "shared");

        // A move takes the reference over: the source is left empty and the count stays 2.
        tm_tmtexture_index_pair moved(std::move(copy));
        EXPECT_TRUE(copy.texture.IsEmpty());
        EXPECT_EQ(first.texture.UseCount(), 2);

        // Copy-assignment takes the new reference, then releases the old texture (its last holder here).
        tm_tmtexture_index_pair other = tm_tmtexture_index_pair::InitWithTexture(
            tmtexture_slot::FindByNumber(15), CachedTexture("other.ttx", 1, 1, 2.0f));
        EXPECT_EQ(tmtexture_cache::Count(), before + 2);
        other = first;
        // Back to before + 1: other.ttx lost its only holder and left the cache, while first's
        // texture gained a holder.
        EXPECT_EQ(tmtexture_cache::Count(), before + 1);
        EXPECT_EQ(first.texture.UseCount(), 3);
        EXPECT_EQ(other.slot.slot_number, 14u);
        EXPECT_TRUE(other.repeat_s);
        const tm_tmtexture_index_pair& same = other;
        // Self-assignment through a const reference; the count stays 3: first, moved and other.
        other = same;  // self-assignment keeps everything
        EXPECT_EQ(first.texture.UseCount(), 3);

        // Move-assignment exchanges and releases the target's old texture.
        tm_tmtexture_index_pair third = tm_tmtexture_index_pair::InitWithTexture(
            tmtexture_slot::FindByNumber(16), CachedTexture("third.ttx"));
        // third.ttx leaves the cache with its last holder; moved is left empty and first's count
        // stays 3.
        third = std::move(moved);
        EXPECT_EQ(tmtexture_cache::Count(), before + 1);
        EXPECT_TRUE(moved.texture.IsEmpty());
        EXPECT_EQ(first.texture.UseCount(), 3);

        // SetTexture takes a new texture over and releases the old reference.
        tm_tmtexture_index_pair fourth = first;
        // "fourth.b.ttx" gives the name "fourth"; clamp 1 on s and 0 on t give repeat_s false and
        // repeat_t true.
        fourth.SetTexture(CachedTexture("fourth.b.ttx", 1, 0));
        EXPECT_EQ(Str(fourth.texture_name), "fourth");
        EXPECT_FALSE(fourth.repeat_s);
        EXPECT_TRUE(fourth.repeat_t);
        EXPECT_EQ(first.texture.UseCount(), 3);
        fourth.SetTexture(tmtexture_handle());  // an empty handle releases and keeps name and flags
        EXPECT_TRUE(fourth.texture.IsEmpty());
        EXPECT_EQ(Str(fourth.texture_name), "fourth");
        EXPECT_EQ(tmtexture_cache::Count(), before + 1);

        // Slots in lists and materials: growth moves them, material copies share them.
        tmxglmaterial material;
        // Twenty copies on top of first, other and third: 3 + 20 = 23; growing the list moves
        // elements and adds no references.
        for (int i = 0; i < 20; ++i) material.texture_list.Add(first);
        EXPECT_EQ(first.texture.UseCount(), 23);
        // Constructing from the lists copies all twenty entries: 23 + 20 = 43.
        const tmxglmaterial material_copy(S8("m"), S8("h"), material.texture_list, material.uniform_list);
        EXPECT_EQ(first.texture.UseCount(), 43);
        // Clearing the original's textures drops its twenty: 43 − 20 = 23.
        material.ClearTextures();
        EXPECT_EQ(first.texture.UseCount(), 23);
    }
    EXPECT_EQ(tmtexture_cache::Count(), before);  // the last release emptied the cache
}

TEST_F(TextureSlot, IsInvalidLogsOnlySlotsWithoutTexture) {
    // Only the slot without a texture logs; the capture must hold exactly one line, naming that
    // row's index name.
    log_capture log;
    const tm_tmtexture_index_pair with_texture =
        tm_tmtexture_index_pair::InitWithTexture(tmtexture_slot::FindByNumber(22), CachedTexture("glow.ttx"));
    EXPECT_FALSE(with_texture.IsInvalid());
    const tm_tmtexture_index_pair without =
        tm_tmtexture_index_pair::InitByIndexName("luminance", S16("glow"), true);
    EXPECT_TRUE(without.IsInvalid());
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (remove invalid texture at index 'luminance')"});
}

}  // namespace
