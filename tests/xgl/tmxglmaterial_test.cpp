// Material operations on the texture slot list: uv scaling factors, slot tests and the two clean-ups.

#include "xgl/tmxglmaterial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/xgl/xgl_test_util.h"

namespace {

// The fixture checks that each test leaves the texture cache with the count it found, so every
// texture a test adds to the cache must be released by its end.
class XglMaterial : public ::testing::Test {
protected:
    void SetUp() override { cached_before = tmtexture_cache::Count(); }
    void TearDown() override { EXPECT_EQ(tmtexture_cache::Count(), cached_before); }

    // A slot of the index name bound to a cached texture named name (empty name: no texture).
    static tm_tmtexture_index_pair Slot(const char* index_name, const char* name, float uvscaling = 1.0f) {
        tm_tmtexture_index_pair pair;
        EXPECT_TRUE(pair.SetIndexName(index_name));
        // With an empty name the slot gets no texture, which RemoveInvalidTextures treats as
        // invalid.
        if (*name) pair.SetTexture(CachedTexture(std::string(name) + ".ttx"));
        pair.uvscaling = uvscaling;
        return pair;
    }
    // The four factors come back in the order diffuse, normal, specular, luminance.
    static std::vector<double> Factors(const tmxglmaterial& material) {
        return {material.diffuse_uv_scaling, material.normal_uv_scaling, material.specular_uv_scaling,
                material.luminance_uv_scaling};
    }
    static std::vector<std::string> IndexNames(const tmxglmaterial& material) {
        std::vector<std::string> names;
        for (const tm_tmtexture_index_pair& pair : material.texture_list)
            names.emplace_back(pair.slot.index_name);
        return names;
    }

    uint64 cached_before = 0;
};

// UpdateUvScaling takes each factor from the last slot of that name, so diffuse gets 4.0 from slot
// "b". A name outside the four, such as detail_diffuse, sets no factor, and unused factors stay at
// 1.0.
TEST_F(XglMaterial, UvScalingFollowsTheLastSlotOfEachNameAndDoubleSlotsGo) {
    tmxglmaterial material;
    material.texture_list.Add(Slot("diffuse", "a", 2.0f));
    material.texture_list.Add(Slot("normal", "n", 0.5f));
    material.texture_list.Add(Slot("diffuse", "b", 4.0f));
    material.texture_list.Add(Slot("detail_diffuse", "d", 8.0f));  // not one of the four
    material.UpdateUvScaling();
    EXPECT_EQ(Factors(material), (std::vector<double>{4.0, 0.5, 1.0, 1.0}));

    log_capture log;
    // The removal keeps the first diffuse slot ("a"), logs kept -> removed, and recomputes the
    // factors, so diffuse drops back to 2.0.
    material.RemoveDoubleTextures();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "ERROR:  (remove double index name texture (diffuse a) -> (diffuse b)"});
    EXPECT_EQ(IndexNames(material), (std::vector<std::string>{"diffuse", "normal", "detail_diffuse"}));
    EXPECT_EQ(Str(material.texture_list[0].texture_name), "a");
    EXPECT_EQ(Factors(material), (std::vector<double>{2.0, 0.5, 1.0, 1.0}));
}

TEST_F(XglMaterial, RemoveDoubleTexturesKeepsTheFirstOfEachNameInOrder) {
    tmxglmaterial material;
    // Slots 2 and 5 repeat normal and slot 4 repeats specular; every slot is left without a
    // texture.
    for (const char* name : {"normal", "specular", "normal", "luminance", "specular", "normal"})
        material.texture_list.Add(Slot(name, ""));
    material.texture_list[3].uvscaling = 3.0f;
    log_capture log;
    material.RemoveDoubleTextures();
    EXPECT_EQ(IndexNames(material), (std::vector<std::string>{"normal", "specular", "luminance"}));
    // The messages come grouped by the kept name: both later normal slots are reported before the
    // specular one, not in index order.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "ERROR:  (remove double index name texture (normal ) -> (normal )",
                                  "ERROR:  (remove double index name texture (normal ) -> (normal )",
                                  "ERROR:  (remove double index name texture (specular ) -> (specular )",
                              }));
    // Luminance keeps 3.0 from slot 3, which survives as the only slot of its name.
    EXPECT_EQ(Factors(material), (std::vector<double>{1.0, 1.0, 1.0, 3.0}));

    // One slot: nothing to remove, but the factors are brought up to date all the same.
    tmxglmaterial single;
    single.texture_list.Add(Slot("specular", "", 5.0f));
    single.RemoveDoubleTextures();
    EXPECT_EQ(Factors(single), (std::vector<double>{1.0, 1.0, 5.0, 1.0}));
}

// An invalid slot is replaced by the last slot of the list, and the same index is checked again.
// Example: 0,1,2,3,4 with 1 and 3 empty gives 0,4,2,3 once 4 fills index 1; index 3 is then last
// and is dropped, leaving 0,4,2.
TEST_F(XglMaterial, RemoveInvalidTexturesFillsGapsFromTheEnd) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> slots;  // index name, texture ("" none)
        std::vector<std::string> kept;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"all loaded", {{"diffuse", "d"}, {"normal", "n"}}, {"diffuse", "normal"}, {}},
        {"gaps in the middle",
         {{"0", "t0"}, {"1", ""}, {"2", "t2"}, {"3", ""}, {"4", "t4"}},
         {"0", "4", "2"},
         {"ERROR:  (remove invalid texture at index '1')", "ERROR:  (remove invalid texture at index '3')"}},
        {"the moved slot is examined next",
         {{"diffuse", ""}, {"normal", "n"}, {"specular", ""}},
         {"normal"},
         {"ERROR:  (remove invalid texture at index 'diffuse')",
          "ERROR:  (remove invalid texture at index 'specular')"}},
        {"none loaded",
         {{"diffuse", ""}, {"normal", ""}},
         {},
         {"ERROR:  (remove invalid texture at index 'diffuse')",
          "ERROR:  (remove invalid texture at index 'normal')"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglmaterial material;
        for (const auto& [index_name, texture] : c.slots)
            material.texture_list.Add(Slot(index_name, texture));
        log_capture log;
        // The return value counts removed slots, which equals the number of log lines in each
        // case.
        EXPECT_EQ(material.RemoveInvalidTextures(), c.slots.size() - c.kept.size());
        EXPECT_EQ(IndexNames(material), c.kept);
        EXPECT_EQ(log.Messages(), c.messages);
        // Every slot left in the list has a texture.
        for (const tm_tmtexture_index_pair& pair : material.texture_list)
            EXPECT_FALSE(pair.texture.IsEmpty());
    }
}

TEST_F(XglMaterial, SlotTestsAndClearing) {
    tmxglmaterial material;
    EXPECT_FALSE(material.HasTextureSlot("diffuse"_tmhash));
    material.texture_list.Add(Slot("normal", "n", 0.5f));
    material.texture_list.Add(Slot("luminance", "", 2.0f));
    EXPECT_TRUE(material.HasTextureSlot("normal"_tmhash));
    EXPECT_TRUE(material.HasTextureSlot("luminance"_tmhash));
    EXPECT_FALSE(material.HasTextureSlot("diffuse"_tmhash));
    material.UpdateUvScaling();
    // Luminance gets 2.0 even though its slot has no texture, so the factor follows the slot, not
    // the texture.
    EXPECT_EQ(Factors(material), (std::vector<double>{1.0, 0.5, 1.0, 2.0}));

    material.ClearTextures();
    EXPECT_EQ(material.texture_list.Count(), 0u);
    // Clearing the list also resets all four factors to 1.0.
    EXPECT_EQ(Factors(material), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
}

TEST_F(XglMaterial, CopyConstructionCopiesWithUnitFactorsAndUniformsGrowByTheListRule) {
    tmxglmaterial source;
    source.texture_list.Add(Slot("diffuse", "grass", 2.0f));
    tm_shader_fixed_uniform uniform;
    uniform.uniform_name = S8("tint");
    uniform.value_list.Add(1.0f);
    source.AddUniform(std::move(uniform));
    EXPECT_TRUE(source.uniform_list.IsInline());

    // The new material copies the slots with their per-slot factors, but its material factors stay
    // at 1.0 because UpdateUvScaling is not called.
    const tmxglmaterial copy(S8("lawn"), S8("terrain"), source.texture_list, source.uniform_list);
    EXPECT_EQ(Str(copy.name), "lawn");
    EXPECT_EQ(Str(copy.shader_hint), "terrain");
    ASSERT_EQ(copy.texture_list.Count(), 1u);
    EXPECT_TRUE(copy.texture_list[0].texture == source.texture_list[0].texture);
    EXPECT_EQ(copy.texture_list[0].uvscaling, 2.0f);
    EXPECT_EQ(Factors(copy), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
    ASSERT_EQ(copy.uniform_list.Count(), 1u);
    EXPECT_EQ(Str(copy.uniform_list[0].uniform_name), "tint");

    // The one inline uniform; a second one moves the list to the heap with room for 1 * 3/2 + 4.
    tm_shader_fixed_uniform second;
    second.uniform_name = S8("gloss");
    source.AddUniform(std::move(second));
    EXPECT_FALSE(source.uniform_list.IsInline());
    // Integer arithmetic: 1 * 3 / 2 = 1, plus 4 gives room for 5.
    EXPECT_EQ(source.uniform_list.Capacity(), 5u);
    EXPECT_EQ(Str(source.uniform_list[0].uniform_name), "tint");
    EXPECT_EQ(source.uniform_list[0].value_list[0], 1.0f);
    source.SetShaderHint(S8("glass"));
    EXPECT_EQ(Str(source.shader_hint), "glass");
}

// Uniform names and value lists point into their own inline storage: every move of a material (a move of
// its own, or the growth of the scene's material list) must rebuild those pointers in the new place.
TEST_F(XglMaterial, MovedMaterialsKeepTheirInlineUniforms) {
    // Each material holds three inline uniform values and a slot factor equal to i, so a stale
    // pointer after a move would show up as another material's value.
    const auto make = [](int i) {
        tmxglmaterial material;
        material.name = S8("m" + std::to_string(i));
        tm_shader_fixed_uniform uniform;
        uniform.uniform_name = S8("u" + std::to_string(i));
        for (int v = 0; v < 3; ++v) uniform.value_list.Add(static_cast<float>(i * 10 + v));
        material.AddUniform(std::move(uniform));
        material.texture_list.Add(Slot("diffuse", "", static_cast<float>(i)));
        return material;
    };
    tmlist<tmxglmaterial> materials;
    // Adding 40 materials makes the list grow and move its elements several times.
    for (int i = 0; i < 40; ++i) materials.Add(make(i));  // grows several times
    // Moving out of element 39 and back into it tests both the move constructor and move
    // assignment on the same material.
    tmxglmaterial moved(std::move(materials[39]));
    materials[39] = std::move(moved);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const tmxglmaterial& material = materials[i];
        ASSERT_TRUE(material.uniform_list.IsInline());
        const tm_shader_fixed_uniform& uniform = material.uniform_list[0];
        EXPECT_EQ(Str(uniform.uniform_name), "u" + std::to_string(i));
        EXPECT_TRUE(uniform.value_list.IsInline());
        ASSERT_EQ(uniform.value_list.Count(), 3u);
        EXPECT_EQ(uniform.value_list[2], static_cast<float>(i * 10 + 2));
        EXPECT_EQ(material.texture_list[0].uvscaling, static_cast<float>(i));
    }
}

}  // namespace
