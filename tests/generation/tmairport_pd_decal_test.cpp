// Decal descriptors and materials, decal records and their texture placement, the glyph atlas and the
// colour tables.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "generation/tmairport_pd_colors.h"
#include "generation/tmairport_pd_decal.h"
#include "generation/tmairport_pd_decal_desc.h"
#include "generation/tmairport_pd_glyphs.h"

namespace {

constexpr vector4_float32 kRed = {0.5f, 0.25f, 0.125f, 1.0f};

tmairport_pd_decal_desc SampleDesc() {
    return tmairport_pd_decal_desc::Init(
        MakeDecalMaterial("rwy_marking_00", "terrain_decal", "tap_airport_lines_00", kRed),
        tmstring8::InitFromCString("rwy_identifier_decal_7"), 0.257, 0.311, 0.48, 1.0, true, 3, 0.75);
}

// EXPECT_FLOAT_EQ allows a few units in the last place, so colours computed through a brightness
// curve can still match; the name tags each failure with its case.
void ExpectColor(const vector4_float32& actual, const vector4_float32& expected, const std::string& name) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << name;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << name;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << name;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << name;
}

// The centre is the mean of start and end, (0.257 + 0.311) / 2 = 0.284 and (0.48 + 1.0) / 2 =
// 0.74, and the size is end minus start, 0.054 and 0.52; anchor, axis and mask_layout get fixed
// defaults.
TEST(DecalDesc, InitDerivesTheTextureCentreAndSize) {
    const tmairport_pd_decal_desc desc = SampleDesc();
    EXPECT_EQ(desc.u_start, 0.257);
    EXPECT_EQ(desc.u_end, 0.311);
    EXPECT_EQ(desc.v_start, 0.48);
    EXPECT_EQ(desc.v_end, 1.0);
    EXPECT_DOUBLE_EQ(desc.uv_centre.x, 0.284);
    EXPECT_DOUBLE_EQ(desc.uv_centre.y, 0.74);
    EXPECT_DOUBLE_EQ(desc.uv_size.x, 0.054);
    EXPECT_DOUBLE_EQ(desc.uv_size.y, 0.52);
    EXPECT_EQ(desc.anchor, (vector2_float64{0, 0}));
    EXPECT_EQ(desc.axis, (vector2_float64{1, 0}));
    EXPECT_FALSE(desc.mask_layout);
    EXPECT_TRUE(desc.keep_aspect);
    EXPECT_EQ(desc.priority, 3);
    EXPECT_EQ(desc.line_scale, 0.75);
    EXPECT_EQ(desc.mesh_name.View(), "rwy_identifier_decal_7");
}

TEST(DecalDesc, BackwardRectangleHasANegativeSize) {
    const tmairport_pd_decal_desc desc = tmairport_pd_decal_desc::InitMasked(
        tmairport_pd_decal_material(), tmstring8(), 0.972, 0.8, 0.2, 0.1, false, true, 5);
    EXPECT_DOUBLE_EQ(desc.uv_size.x, 0.8 - 0.972);
    EXPECT_NEAR(desc.uv_size.x, -0.172, 1e-15);
    EXPECT_NEAR(desc.uv_size.y, -0.1, 1e-15);
    EXPECT_DOUBLE_EQ(desc.uv_centre.x, 0.886);
    EXPECT_TRUE(desc.mask_layout);
    EXPECT_EQ(desc.line_scale, 0);
    EXPECT_EQ(desc.priority, 5);
}

// MakeDecalMaterial appends "_color" to the texture base name and puts it in the single "diffuse"
// slot, repeating in s and t with no texture loaded; the colour becomes one four-float
// "base_color" uniform.
TEST(DecalDesc, MaterialHasTheColorTextureAndTheBaseColor) {
    const tmairport_pd_decal_material material =
        MakeDecalMaterial("line_decal_00", "terrain_decal", "tap_airport_lines_00", kRed);
    EXPECT_EQ(material.name.View(), "line_decal_00");
    EXPECT_EQ(material.shader_hint.View(), "terrain_decal");
    ASSERT_EQ(material.texture_list.Count(), 1u);
    const tm_tmtexture_index_pair& slot = material.texture_list[0];
    EXPECT_EQ(slot.slot.index_name, "diffuse");
    EXPECT_TRUE(slot.texture_name.EqualsString8("tap_airport_lines_00_color"));
    EXPECT_TRUE(slot.repeat_s);
    EXPECT_TRUE(slot.repeat_t);
    EXPECT_FALSE(slot.texture);
    ASSERT_EQ(material.uniform_list.Count(), 1u);
    EXPECT_EQ(material.uniform_list[0].uniform_name.View(), "base_color");
    const std::vector<float> values(material.uniform_list[0].value_list.begin(),
                                    material.uniform_list[0].value_list.end());
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
}

// Editing the copy's name, first colour value and mesh name leaves the original untouched, so
// strings and lists are duplicated, not shared.
TEST(DecalDesc, CopiesAreDeepAndMovesEmptyTheSource) {
    tmairport_pd_decal_desc original = SampleDesc();
    tmairport_pd_decal_desc copy = original;
    copy.material.name.AppendString8("_x");
    copy.material.uniform_list[0].value_list[0] = 9.0f;
    copy.mesh_name.Clear();
    EXPECT_EQ(original.material.name.View(), "rwy_marking_00");
    EXPECT_EQ(original.material.uniform_list[0].value_list[0], 0.5f);
    EXPECT_EQ(original.mesh_name.View(), "rwy_identifier_decal_7");
    EXPECT_EQ(copy.material.texture_list.Count(), 1u);

    tmairport_pd_decal_desc_optional optional;
    EXPECT_FALSE(optional.valid);
    EXPECT_EQ(optional.desc.axis, (vector2_float64{0, 0}));  // an absent descriptor is all zero
    // MoveToOptional sets valid and takes over the descriptor's strings and lists, leaving the
    // source's empty.
    tmairport_pd_decal_desc_optional::MoveToOptional(optional, std::move(original));
    EXPECT_TRUE(optional.valid);
    EXPECT_EQ(optional.desc.material.name.View(), "rwy_marking_00");
    EXPECT_EQ(optional.desc.u_end, 0.311);
    // NOLINTNEXTLINE(bugprone-use-after-move): the source's lists and strings were taken over
    EXPECT_TRUE(original.material.texture_list.IsEmpty() && original.material.uniform_list.IsEmpty() &&
                original.material.name.IsEmpty() && original.mesh_name.IsEmpty());
}

// Each returned reference must be the last element at the time of return, across twenty appends
// that grow the list.
TEST(DecalDesc, AppendFloat4AddsANamedUniform) {
    tmlist<tm_shader_fixed_uniform> uniforms;
    for (int i = 0; i < 20; ++i) {
        tm_shader_fixed_uniform& u =
            AppendFloat4(uniforms, "value_" + std::to_string(i), {float(i), 1, 2, 3});
        EXPECT_EQ(&u, &uniforms.Last());
    }
    ASSERT_EQ(uniforms.Count(), 20u);
    EXPECT_EQ(uniforms[7].uniform_name.View(), "value_7");
    EXPECT_EQ(uniforms[7].value_list.Count(), 4u);
    EXPECT_EQ(uniforms[7].value_list[0], 7.0f);
    // The four values stay in the value list's inline storage.
    EXPECT_TRUE(uniforms[7].value_list.IsInline());
}

// InitFromDesc copies the descriptor and starts the decal unplaced: empty outline, zero grid,
// centre and sizes, min_angle 0.1 and uv_axes the identity 1, 0, 0, 1.
TEST(Decal, BuiltFromADescriptor) {
    const tmairport_pd_decal_desc desc = SampleDesc();
    const tmairport_pd_decal decal = tmairport_pd_decal::InitFromDesc(desc);
    EXPECT_TRUE(decal.outline.IsEmpty());
    EXPECT_EQ(decal.grid_direction, (vector2_float64{0, 0}));
    EXPECT_EQ(decal.grid_edge_length, 0);
    EXPECT_EQ(decal.min_angle, 0.1);
    EXPECT_EQ(decal.uv_axes[0], 1);
    EXPECT_EQ(decal.uv_axes[1], 0);
    EXPECT_EQ(decal.uv_axes[2], 0);
    EXPECT_EQ(decal.uv_axes[3], 1);
    EXPECT_EQ(decal.centre, (vector2_float64{0, 0}));
    EXPECT_EQ(decal.across_size, 0);
    EXPECT_EQ(decal.along_size, 0);
    EXPECT_EQ(decal.desc.material.name.View(), "rwy_marking_00");
    EXPECT_EQ(decal.desc.mesh_name.View(), "rwy_identifier_decal_7");
    EXPECT_EQ(decal.desc.uv_size.y, desc.uv_size.y);
    // Distinct texture list buffers show the decal owns its own copy of the material.
    EXPECT_NE(decal.desc.material.texture_list.data, desc.material.texture_list.data);
}

// From the cases, u moves from offset.x by scale.x times the point's distance right of the
// direction over the across size, and v by scale.y times its distance along over the along size.
// East: (103, 52) lies 3 m along and 2 m left, so u = 0.5 - 2/5 = 0.1 and v = 0.5 + 3/20 = 0.65.
TEST(Decal, PlacementMapsTheTextureAcrossAndAlongTheDirection) {
    struct Case {
        const char* name;
        vector2_float64 centre, direction;
        double along, across;
        vector2_float64 point, offset, scale, uv;
    };
    // For north, right is +x, so (1, 2) gives u = 1/4 and v = 2/10; a scale.y of -0.5 flips v: 0.5
    // - 0.5 * 5/10 = 0.25.
    const Case cases[] = {
        {"east, 20 m along, 5 m across",
         {100, 50},
         {1, 0},
         20,
         5,
         {103, 52},
         {0.5, 0.5},
         {1, 1},
         {0.1, 0.65}},
        {"the centre maps to the offset",
         {100, 50},
         {0.6, 0.8},
         20,
         5,
         {100, 50},
         {0.3, 0.7},
         {2, 3},
         {0.3, 0.7}},
        {"north: along is y, across is x", {0, 0}, {0, 1}, 10, 4, {1, 2}, {0, 0}, {1, 1}, {0.25, 0.2}},
        {"scaled and mirrored texture", {0, 0}, {1, 0}, 10, 4, {5, 0}, {0.5, 0.5}, {1, -0.5}, {0.5, 0.25}},
    };
    for (const Case& c : cases) {
        tmairport_pd_decal decal = tmairport_pd_decal::InitFromDesc(SampleDesc());
        decal.SetPlacement(c.centre, c.direction, c.along, c.across);
        // SetPlacement stores the along size negated, 20 becoming -20, and the across size as
        // given.
        EXPECT_EQ(decal.along_size, -c.along) << c.name;
        EXPECT_EQ(decal.across_size, c.across) << c.name;
        const vector2_float64 uv = decal.MapToUv(c.point, c.offset, c.scale);
        EXPECT_NEAR(uv.x, c.uv.x, 1e-15) << c.name;
        EXPECT_NEAR(uv.y, c.uv.y, 1e-15) << c.name;
    }
}

// A zero size leaves that coordinate at its offset instead of dividing by zero.
TEST(Decal, UnplacedSizesMapToTheOffset) {
    tmairport_pd_decal decal = tmairport_pd_decal::InitFromDesc(SampleDesc());
    // Never placed: both sizes 0.
    vector2_float64 uv = decal.MapToUv({3, 4}, {0.25, 0.75}, {1, 1});
    EXPECT_EQ(uv.x, 0.25);
    EXPECT_EQ(uv.y, 0.75);
    // Placed with no width: u stays at the offset, v is mapped.
    decal.SetPlacement({0, 0}, {1, 0}, 10, 0);
    uv = decal.MapToUv({5, 0}, {0.25, 0.75}, {1, 1});
    EXPECT_EQ(uv.x, 0.25);
    // The point 5 m along a 10 m decal maps to 0.75 + 5/10 = 1.25; the result is not clamped to 1.
    EXPECT_DOUBLE_EQ(uv.y, 1.25);
    // The centre itself (0/0) too.
    uv = decal.MapToUv({0, 0}, {0.25, 0.75}, {1, 1});
    EXPECT_EQ(uv.x, 0.25);
    EXPECT_EQ(uv.y, 0.75);
}

// Every decal must still hold its own priority and the outline point added through the returned
// reference, however the forty appends moved the storage.
TEST(Decal, AppendedDecalsKeepTheirContentWhileTheListGrows) {
    tmlist<tmairport_pd_decal> decals;
    for (int i = 0; i < 40; ++i) {
        tmairport_pd_decal_desc desc = SampleDesc();
        desc.priority = i;
        tmairport_pd_decal& decal = AppendFromDesc(decals, desc);
        EXPECT_EQ(&decal, &decals.Last());
        decal.outline.Add({double(i), 0});
    }
    ASSERT_EQ(decals.Count(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(decals[i].desc.priority, i);
        EXPECT_EQ(decals[i].desc.material.name.View(), "rwy_marking_00");
        ASSERT_EQ(decals[i].outline.Count(), 1u);
        EXPECT_EQ(decals[i].outline[0].x, i);
    }
    const tmairport_pd_decal copy = decals[3];
    EXPECT_NE(copy.outline.data, decals[3].outline.data);
    EXPECT_EQ(copy.outline[0].x, 3);
}

// The cases fit 20 columns of 0.05 and five rows of 0.2, top row 0.8 to 1.0: 'A' to 'T' on top,
// 'U' to 'Z' then 'a' to 'n' next, 'o' to 'z' third, digits and punctuation fourth, and characters
// such as space, '#', a byte above 127 or NUL in the bottom row's first cell.
TEST(GlyphAtlas, CharacterCells) {
    struct Case {
        char character;
        double u_start, v_start, v_end;
    };
    const Case cases[] = {
        {' ', 0, 0, 0.2},
        {'A', 0, 0.8, 1.0},
        {'T', 19 * 0.05, 0.8, 1.0},
        {'U', 0, 0.6000000000000001, 0.8},
        {'Z', 5 * 0.05, 0.6000000000000001, 0.8},
        {'a', 0.3, 0.6000000000000001, 0.8},
        {'n', 13 * 0.05 + 0.3, 0.6000000000000001, 0.8},
        {'o', 0, 0.4000000000000001, 0.6000000000000001},
        {'z', 11 * 0.05, 0.4000000000000001, 0.6000000000000001},
        {'0', 0, 0.2, 0.4},
        {'5', 5 * 0.05, 0.2, 0.4},
        {'-', 10 * 0.05, 0.2, 0.4},
        {'%', 15 * 0.05, 0.2, 0.4},
        {';', 19 * 0.05, 0.2, 0.4},
        {'#', 0, 0, 0.2},
        {'\xe9', 0, 0, 0.2},
        {'\0', 0, 0, 0.2},
    };
    for (const Case& c : cases) {
        const tmairport_pd_decal_desc desc = CharGlyphDescriptor(c.character, "white");
        const std::string name = std::string("character ") + std::to_string(int(c.character));
        EXPECT_EQ(desc.u_start, c.u_start) << name;
        EXPECT_EQ(desc.u_end, c.u_start + 0.05) << name;
        EXPECT_EQ(desc.v_start, c.v_start) << name;
        EXPECT_EQ(desc.v_end, c.v_end) << name;
    }
    // The spelled-out examples.
    const tmairport_pd_decal_desc five = CharGlyphDescriptor('5', "white");
    EXPECT_DOUBLE_EQ(five.u_start, 0.25);
    EXPECT_DOUBLE_EQ(five.u_end, 0.3);
}

// Glyphs use the "text_decal_00" material on "tap_gt_00_color" with the named colour as its
// uniform, priority 1, keep_aspect off, line scale 0 and no mesh; arrows share the material.
TEST(GlyphAtlas, GlyphsUseTheTextMaterialInTheirColour) {
    const tmairport_pd_decal_desc desc = CharGlyphDescriptor('K', "yellow");
    EXPECT_EQ(desc.material.name.View(), "text_decal_00");
    EXPECT_EQ(desc.material.shader_hint.View(), "terrain_decal");
    ASSERT_EQ(desc.material.texture_list.Count(), 1u);
    EXPECT_TRUE(desc.material.texture_list[0].texture_name.EqualsString8("tap_gt_00_color"));
    ASSERT_EQ(desc.material.uniform_list.Count(), 1u);
    const tmlist<float32, 4>& color = desc.material.uniform_list[0].value_list;
    ASSERT_EQ(color.Count(), 4u);
    const vector4_float32 yellow = ColorFromName("yellow");
    EXPECT_EQ(color[0], yellow.x);
    EXPECT_EQ(color[2], yellow.z);
    EXPECT_EQ(desc.priority, 1);
    EXPECT_FALSE(desc.keep_aspect);
    EXPECT_EQ(desc.line_scale, 0);
    EXPECT_TRUE(desc.mesh_name.IsEmpty());
    const tmairport_pd_decal_desc arrow = ArrowGlyphDescriptor("black", "UP");
    EXPECT_EQ(arrow.material.name.View(), "text_decal_00");
    EXPECT_EQ(arrow.material.uniform_list[0].value_list[0], ColorFromName("black").x);
}

// RIGHT is u 0 to 0.1, v 0.1 to 0.2; LEFT reverses its u, DOWN reverses UP's v, and diagonals use
// the 0.1 to 0.2 column with u reversed for LEFT. Words are case-sensitive, the underscore
// optional, and an unknown, reordered or empty word gets the whole texture, 0 to 1.
TEST(GlyphAtlas, ArrowCells) {
    struct Case {
        const char* word;
        double u_start, u_end, v_start, v_end;
    };
    const Case cases[] = {
        {"RIGHT", 0, 0.1, 0.1, 0.2},
        {"LEFT", 0.1, 0, 0.1, 0.2},
        {"UP", 0.2, 0.30000000000000004, 0.1, 0.2},
        {"DOWN", 0.2, 0.30000000000000004, 0.2, 0.1},
        {"LEFTUP", 0.2, 0.1, 0.1, 0.2},
        {"LEFT_UP", 0.2, 0.1, 0.1, 0.2},
        {"LEFTDOWN", 0.2, 0.1, 0.2, 0.1},
        {"RIGHTUP", 0.1, 0.2, 0.1, 0.2},
        {"RIGHT_DOWN", 0.1, 0.2, 0.2, 0.1},
        {"LEFTWARDS", 0, 1.0, 0, 1.0},
        {"right", 0, 1.0, 0, 1.0},
        {"UPLEFT", 0, 1.0, 0, 1.0},
        {"", 0, 1.0, 0, 1.0},
    };
    for (const Case& c : cases) {
        const tmairport_pd_decal_desc desc = ArrowGlyphDescriptor("white", c.word);
        EXPECT_EQ(desc.u_start, c.u_start) << c.word;
        EXPECT_EQ(desc.u_end, c.u_end) << c.word;
        EXPECT_EQ(desc.v_start, c.v_start) << c.word;
        EXPECT_EQ(desc.v_end, c.v_end) << c.word;
    }
}

// Lit channels are 180/255 and the rest 0.1, black is 18/255, alpha is 1 in every case; names
// match exactly, so "Red" and the empty name fall back to white.
TEST(Colors, NamedPaintColours) {
    const float grey = 180.0f / 255.0f;
    struct Case {
        const char* name;
        vector4_float32 color;
    };
    const Case cases[] = {
        {"black", {18.0f / 255, 18.0f / 255, 18.0f / 255, 1}},
        {"red", {grey, 0.1f, 0.1f, 1}},
        {"yellow", {grey, grey, 0.1f, 1}},
        {"green", {0.1f, grey, 0.1f, 1}},
        {"blue", {0.1f, 0.1f, grey, 1}},
        {"white", {grey, grey, grey, 1}},
        {"Red", {grey, grey, grey, 1}},
        {"", {grey, grey, grey, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorFromName(c.name), c.color) << c.name;
}

// At brightness 1 asphalt is 195, 200, 205 over 255; types starting with "blue" in any case get
// 185, 200, 215, but "darkblue" and "blu" do not; brightness 0 gives black with alpha 1.
TEST(Colors, BaseColourByBrightness) {
    struct Case {
        const char* type;
        double brightness;
        vector4_float32 color;
    };
    const Case cases[] = {
        {"asphalt", 1.0, {195.0f / 255, 200.0f / 255, 205.0f / 255, 1}},
        {"blue_concrete", 1.0, {185.0f / 255, 200.0f / 255, 215.0f / 255, 1}},
        {"BLUEISH", 1.0, {185.0f / 255, 200.0f / 255, 215.0f / 255, 1}},
        {"Blue", 1.0, {185.0f / 255, 200.0f / 255, 215.0f / 255, 1}},
        {"darkblue", 1.0, {195.0f / 255, 200.0f / 255, 205.0f / 255, 1}},
        {"blu", 1.0, {195.0f / 255, 200.0f / 255, 205.0f / 255, 1}},
        {"asphalt", 0.0, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) ExpectColor(BaseColorFromBrightness(c.type, c.brightness), c.color, c.type);
    // Brightness 0.5: the curve input is 0.3 and green 0.4.
    EXPECT_FLOAT_EQ(BaseColorFromBrightness("asphalt", 0.5).y, 0.4f);
}

// Level 3 maps to 3.5 / 8 = 0.4375; levels -1 and 8 follow the same formula, giving -0.0625 and
// 1.0625.
TEST(Colors, BrightnessLevelIsTheBrightnessAtTheMiddleOfItsEighth) {
    for (int32_t level = -1; level <= 8; ++level) {
        for (const char* type : {"asphalt", "blue"}) {
            ExpectColor(BaseColorFromBrightnessLevel(type, level),
                        BaseColorFromBrightness(type, (level + 0.5) / 8),
                        std::string(type) + " level " + std::to_string(level));
        }
    }
}

// Variations 1 to 5 pick presets; 0, 6 and -3 all get the fallback 88, 107, 76.
TEST(Colors, VariationPresets) {
    struct Case {
        int32_t variation;
        float r, g, b;
    };
    const Case cases[] = {{1, 75, 107, 85},  {2, 47, 77, 73},  {3, 76, 116, 76}, {4, 118, 156, 97},
                          {5, 60, 112, 106}, {0, 88, 107, 76}, {6, 88, 107, 76}, {-3, 88, 107, 76}};
    for (const Case& c : cases) {
        EXPECT_EQ(BaseColorFromVariation(c.variation), (vector4_float32{c.r / 255, c.g / 255, c.b / 255, 1}))
            << c.variation;
    }
}

}  // namespace

namespace {

// With a 10 m cell the cases fit max(2, floor(length / 10)) points per edge: 40 m gives 4 points,
// 30 m 3, 25 m and 20 m 2, and 100 m 10, so 9 x 9 cells of two triangles, 162. The slanted edges
// are 40 m and 30 m long and perpendicular.
TEST(DecalGrid, CellsOfTheParallelogram) {
    struct Case {
        const char* name;
        vector2_float64 edge1, edge2;
        uint64_t points, triangles;
    };
    const Case cases[] = {
        {"4 x 3 m: only the corners", {4, 0}, {0, 3}, 4, 2},
        {"25 x 5 m: 2 x 2", {25, 0}, {0, 5}, 4, 2},
        {"30 x 20 m: 3 x 2", {30, 0}, {0, 20}, 6, 4},
        {"slanted 40 x 30 m", {32, 24}, {-18, 24}, 4 * 3, 3 * 2 * 2},
        {"100 x 100 m", {100, 0}, {0, 100}, 100, 162},
    };
    for (const Case& c : cases) {
        const vector2_float64 origin = {1000, -50};
        const tmmesh2d mesh = BuildDecalGrid(origin, c.edge1, c.edge2, 10.0);
        EXPECT_EQ(mesh.points.Count(), c.points) << c.name;
        EXPECT_EQ(mesh.indices.Count(), 3 * c.triangles) << c.name;
        // Every triangle is counter-clockwise when the edges are, and the cells cover the parallelogram.
        double area = 0;
        for (uint64_t t = 0; t + 2 < mesh.indices.Count(); t += 3) {
            const vector2_float64 a = mesh.points[mesh.indices[t]];
            const vector2_float64 b = mesh.points[mesh.indices[t + 1]];
            const vector2_float64 d = mesh.points[mesh.indices[t + 2]];
            const double twice = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
            EXPECT_GT(twice, 0) << c.name;
            area += twice / 2;
        }
        // Positive areas must sum to the edges' cross product, e.g. 32 * 24 - 24 * (-18) = 1200 =
        // 40 * 30, so the cells cover exactly the parallelogram's area.
        EXPECT_NEAR(area, c.edge1.x * c.edge2.y - c.edge1.y * c.edge2.x, 1e-6) << c.name;
        // The four corners are grid points.
        for (const vector2_float64 corner :
             {origin, origin + c.edge1, origin + c.edge2, origin + c.edge1 + c.edge2}) {
            bool found = false;
            for (const vector2_float64& p : mesh.points) found = found || (Length(p - corner) < 1e-9);
            EXPECT_TRUE(found) << c.name;
        }
        EXPECT_TRUE(mesh.bounds.IsEmpty()) << c.name;
    }
}

// Any cell size not positive and finite, any non-finite input or an oversized point count yields
// no points and no indices rather than a partial mesh.
TEST(DecalGrid, NothingToGridGivesAnEmptyMesh) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        vector2_float64 origin, edge1, edge2;
        double cell;
    };
    // With cell 1, edges of 1000 m and 1001 m give 1,001,000 points, and a 1e-300 cell on a 1 m
    // edge would ask for about 1e300 points.
    const Case cases[] = {
        {"zero cell", {0, 0}, {10, 0}, {0, 10}, 0},
        {"negative cell", {0, 0}, {10, 0}, {0, 10}, -10},
        {"NaN cell", {0, 0}, {10, 0}, {0, 10}, nan},
        {"infinite cell", {0, 0}, {10, 0}, {0, 10}, inf},
        {"NaN edge", {0, 0}, {nan, 0}, {0, 10}, 10},
        {"infinite edge", {0, 0}, {10, 0}, {0, inf}, 10},
        {"NaN origin", {nan, 0}, {10, 0}, {0, 10}, 10},
        {"one row more than a million points", {0, 0}, {1000, 0}, {0, 1001}, 1},
        {"a cell too small for the edge", {0, 0}, {1, 0}, {0, 1}, 1e-300},
    };
    for (const Case& c : cases) {
        const tmmesh2d mesh = BuildDecalGrid(c.origin, c.edge1, c.edge2, c.cell);
        EXPECT_TRUE(mesh.points.IsEmpty()) << c.name;
        EXPECT_TRUE(mesh.indices.IsEmpty()) << c.name;
    }
    // Zero edges: the points weld into one and every cell collapses, so no triangle is left.
    EXPECT_TRUE(BuildDecalGrid({5, 5}, {0, 0}, {0, 0}, 10).indices.IsEmpty());
}

}  // namespace
