// Taxiway signs: element kinds and sizes, the split into sides, glyph widths, layout and atlas cells, the
// face and case meshes, supports, placement, the signs that are left out and the log lines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_taxisigns.h"
#include "planar/tmmatrix_chain.h"
#include "planar/tmshape_append.h"
#include "planar/tmvertex_append.h"
#include "tests/foundation/log_capture.h"
#include "texture/tmtexture_cache.h"
#include "xgl/tmxglmesh_check.h"

namespace tmairport_pd_taxisigns_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 180/π, used to turn an arc length divided by a radius into degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
// On the equator the local frame is metres of longitude and latitude without second-order terms.
const vector2_float64 kReference = {0, 0};

// TaxiSignElementKind matches the type text exactly, so the string given here decides the kind, as
// ElementKindsAreExactTypeTexts shows.
tm_airport_pd_taxisign_element Element(const char* type, const char* value) {
    tm_airport_pd_taxisign_element e;
    e.type = tmstring8::InitFromCString(type);
    e.value = tmstring8::InitFromCString(value);
    return e;
}

// A sign at the local point (east, north) in metres.
tm_airport_pd_taxisign Sign(int32_t sizetype, const std::vector<tm_airport_pd_taxisign_element>& elements,
                            double direction = 0, vector2_float64 local = {0, 0}) {
    tm_airport_pd_taxisign s;
    s.sizetype = sizetype;
    s.direction = direction;
    s.name = tmstring8::InitFromCString("sign");
    // Each metre offset is divided by its own radius, giving radians, then scaled to degrees: 30 m
    // east becomes 30 / 6378137 × 57.2958 ≈ 2.695e-4 degrees. Against kReference the generator
    // turns this back into about 30 m, which SignFacesItsDirection checks on the matrix
    // translation.
    s.position = {local.x / 6378137.0 * kDegreesPerRadian, local.y / 6335439.0 * kDegreesPerRadian};
    // Element order is kept; the side split depends on where the first linebreak falls.
    for (const auto& e : elements) s.elements.Add(e);
    return s;
}

// A resource scene whose "taxisign_support" is one triangle at the origin (and an unrelated geometry).
tmxglscene SupportResources() {
    tmxglscene scene;
    // Both geometries carry the same triangle and material; they differ only in name.
    for (const char* name : {"taxisign_support", "collection_00"}) {
        tmlist<tmxglmesh_data> inputs;
        tmxglmesh_data& input = inputs.Emplace();
        input.name = tmstring8::InitFromCString(name);
        input.material_name = tmstring8::InitFromCString("support_mat");
        input.shader_hint = tmstring8::InitFromCString("terrain_bldg");
        input.format = PlainVertexFormat();
        // The triangle lies in the y-z plane with a +x normal: edges (0,0,-0.2) and (0,0.1,0)
        // cross to (0.02,0,0), so it passes ExpectTrianglesFaceTheirNormals. Its one vertex off y
        // = 0 lets a support's y position be read from vertex 0.
        AppendVertex({0, 0, 0}, {1, 0, 0}, {0, 0}, input.vertices);
        AppendVertex({0, 0, -0.2}, {1, 0, 0}, {0, 1}, input.vertices);
        AppendVertex({0, 0.1, 0}, {1, 0, 0}, {1, 0}, input.vertices);
        AppendTriangleIndices(0, 1, 2, input.indices);
        scene.AddGeometry(tmstring8::InitFromCString(name), matrix4_float64::Identity(), inputs, false);
    }
    return scene;
}

// The scene CreateTaxiSigns fills, together with the log lines captured during that call.
struct built {
    tmxglscene scene;
    std::vector<std::string> log;
};

built Create(const std::vector<tm_airport_pd_taxisign>& list, bool with_support = true) {
    // Function-local statics are built once, on first use, and C++ makes that initialisation
    // thread-safe. `none` is an empty resource scene with no support geometry.
    static const tmxglscene support = SupportResources();
    static const tmxglscene none;
    tmlist<tm_airport_pd_taxisign> signs;
    for (const auto& s : list) signs.Add(s);
    built result;
    // The capture is opened just before the call and read at the end while it is still in scope,
    // so only this call's lines are returned.
    log_capture log;
    // The airport name "XTST" is the one error lines quote, as seen in
    // SignWithANumberThatIsNotFinite.
    CreateTaxiSigns(result.scene, tmstring16::InitFromString8("XTST"), signs, kReference,
                    with_support ? support : none);
    result.log = log.Messages();
    return result;
}

// One vertex of the plain format as Vertices reads it: position, normal, then u and v.
struct plain_vertex {
    vector3_float64 p, n;
    double u, v;
};

std::vector<plain_vertex> Vertices(const tmxglpatch& patch) {
    std::vector<plain_vertex> out;
    // The bound i + kTmPlainVertexFloats ≤ Count stops before a partial vertex at the end. Only
    // the first eight floats of each vertex are read.
    for (uint64_t i = 0; i + kTmPlainVertexFloats <= patch.vertices.Count(); i += kTmPlainVertexFloats) {
        const float* f = patch.vertices.begin() + i;
        out.push_back({{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6], f[7]});
    }
    return out;
}

// Returns the first patch with that name, or nullptr; tests use nullptr to mean the generator made
// no such patch.
const tmxglpatch* Patch(const tmxglgeometry& geometry, const char* name) {
    for (const tmxglpatch& patch : geometry.patch_list) {
        if (patch.name.View() == name) return &patch;
    }
    return nullptr;
}

// Token glyphs show their token text and character glyphs their single byte, so frame marks appear
// as "FRAMEBEGINN" and "FRAMEEND".
std::vector<std::string> Glyphs(const tmairport_pd_taxisign_side& side) {
    std::vector<std::string> out;
    for (const tmairport_pd_taxisign_glyph& g : side.glyphs)
        out.push_back(g.is_token ? std::string(g.token.View())
                                 : std::string(1, static_cast<char>(g.character)));
    return out;
}

// The sides of one sign, laid out.
struct layout {
    tmlist<tmairport_pd_taxisign_side> sides;
    // Written by LayoutTaxiSignSides through its output argument.
    double widest = 0;
    std::vector<std::string> log;
};

layout Layout(const tm_airport_pd_taxisign& sign) {
    // The size row gives the legend height, from which both cells are derived, and the panel
    // height, which becomes every glyph's height. For size 3 the plain cell is 0.457·8/7 by
    // 0.457·16/7.
    const tmairport_pd_taxisign_size size = TaxiSignSize(sign.sizetype);
    layout result;
    result.sides = SplitTaxiSignSides(sign);
    log_capture log;
    LayoutTaxiSignSides(result.sides, TaxiSignPlainCell(size.legend),
                        TaxiSignRemainingRunwayCell(size.legend), result.widest, size.panel);
    result.log = log.Messages();
    return result;
}

// Kinds 1 to 5 need the exact lower-case text. A capital letter, a trailing space, an underscore
// or an empty type all give 0.
TEST(TaxiSigns, ElementKindsAreExactTypeTexts) {
    const struct Case {
        const char* type;
        int32_t kind;
    } cases[] = {{"location", 1},        {"destination", 2}, {"runway", 3},  {"linebreak", 4},
                 {"remainingrunway", 5}, {"Location", 0},    {"runway ", 0}, {"", 0},
                 {"remaining_runway", 0}};
    for (const Case& c : cases) EXPECT_EQ(TaxiSignElementKind(c.type), c.kind) << c.type;
}

// c is the legend height, a the panel height, s the support spacing and l the lift. Every size
// type outside 1 to 5 takes size 3's heights and lift but a spacing of 2.0 instead of 1.5.
TEST(TaxiSigns, SizeTypesGiveTheirDimensionsAndOthersActAsTypeThreeWithWiderSpacing) {
    const struct Case {
        int32_t sizetype;
        double c, a, s, l;
    } cases[] = {{1, 0.305, 0.457, 1.25, 0.25}, {2, 0.381, 0.61, 1.5, 0.25},  {3, 0.457, 0.762, 1.5, 0.25},
                 {4, 1.016, 1.219, 2.0, 0.5},   {5, 0.635, 0.762, 1.5, 0.25}, {0, 0.457, 0.762, 2.0, 0.25},
                 {6, 0.457, 0.762, 2.0, 0.25},  {-1, 0.457, 0.762, 2.0, 0.25}};
    for (const Case& c : cases) {
        const tmairport_pd_taxisign_size size = TaxiSignSize(c.sizetype);
        EXPECT_EQ(size.legend, c.c) << c.sizetype;
        EXPECT_EQ(size.panel, c.a) << c.sizetype;
        EXPECT_EQ(size.spacing, c.s) << c.sizetype;
        EXPECT_EQ(size.lift, c.l) << c.sizetype;
    }
}

// The first side always has front = 1 and a second side front = 0. A leading linebreak keeps every
// element, the linebreak included, on the front while the back gets the rest. A trailing linebreak
// leaves one side without it. A lone linebreak stays as one side holding it.
TEST(TaxiSigns, TheFirstLineBreakSplitsTheTextIntoTwoSides) {
    const auto B = Element("location", "B");
    const auto BR = Element("linebreak", "");
    const auto R = Element("runway", "27");
    const struct Case {
        const char* what;
        std::vector<tm_airport_pd_taxisign_element> elements;
        std::vector<std::string> front, back;  // element values; back empty: one side
        bool two_sides;
    } cases[] = {
        {"B / linebreak / 27", {B, BR, R}, {"B"}, {"27"}, true},
        {"leading linebreak keeps the front whole", {BR, B, R}, {"", "B", "27"}, {"B", "27"}, true},
        {"trailing linebreak", {B, R, BR}, {"B", "27"}, {}, false},
        {"only the first linebreak splits", {B, BR, R, BR, B}, {"B"}, {"27", "", "B"}, true},
        {"no elements", {}, {}, {}, false},
        {"a lone linebreak", {BR}, {""}, {}, false},
    };
    for (const Case& c : cases) {
        // The size type plays no part in the split, so every case uses 3.
        const tmlist<tmairport_pd_taxisign_side> sides = SplitTaxiSignSides(Sign(3, c.elements));
        ASSERT_EQ(sides.Count(), c.two_sides ? 2u : 1u) << c.what;
        const auto values = [](const tmairport_pd_taxisign_side& side) {
            std::vector<std::string> v;
            for (const auto& e : side.elements) v.push_back(std::string(e.value.View()));
            return v;
        };
        EXPECT_EQ(sides[0].front, 1) << c.what;
        EXPECT_EQ(values(sides[0]), c.front) << c.what;
        if (c.two_sides) {
            EXPECT_EQ(sides[1].front, 0) << c.what;
            EXPECT_EQ(values(sides[1]), c.back) << c.what;
        }
    }
}

// Widths for size 3, where the cell is 0.52229 wide: each frame is a quarter cell times 0.9 =
// 0.1175, "A" is 0.52229·0.79·1.15 = 0.4745, and the RIGHT token is 0.9 cells = 0.4701. The sum is
// 1.1796.
TEST(TaxiSigns, DestinationLetterAndArrowLayOutWithTheirWidthsAndCells) {
    const layout l = Layout(Sign(3, {Element("destination", "A<RIGHT>")}));
    ASSERT_EQ(l.sides.Count(), 1u);
    const tmairport_pd_taxisign_side& side = l.sides[0];
    EXPECT_EQ(Glyphs(side), (std::vector<std::string>{"FRAMEBEGINN", "A", "RIGHT", "FRAMEEND"}));
    const double widths[] = {0.1175, 0.4745, 0.4701, 0.1175};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(side.glyphs[i].width, widths[i], 5e-5) << i;
        // Every glyph is as tall as the panel, 0.762 for size 3.
        EXPECT_DOUBLE_EQ(side.glyphs[i].height, 0.762);
        EXPECT_EQ(side.glyphs[i].kind, kTmTaxiSignDestination);
    }
    EXPECT_NEAR(side.TextWidth(), 1.1796, 5e-5);
    EXPECT_DOUBLE_EQ(l.widest, side.TextWidth());
    // Centred: the first glyph starts at -text/2, the last ends at +text/2.
    EXPECT_NEAR(side.glyphs[0].x - side.glyphs[0].width / 2, -side.TextWidth() / 2, 1e-12);
    EXPECT_NEAR(side.glyphs[3].x + side.glyphs[3].width / 2, side.TextWidth() / 2, 1e-12);
    const tmairport_pd_taxisign_glyph& a = side.glyphs[1];
    // Display-atlas cells are 1/16 wide and 1/8 tall; a destination "A" takes column 0 of the top
    // row.
    EXPECT_EQ(a.u_left, 0);
    EXPECT_EQ(a.u_right, 0.0625);
    EXPECT_EQ(a.v_bottom, 0.875);
    EXPECT_EQ(a.v_top, 1.0);
    const tmairport_pd_taxisign_glyph& arrow = side.glyphs[2];
    EXPECT_EQ(arrow.u_left, 0.25);
    EXPECT_EQ(arrow.u_right, 0.3125);
    EXPECT_EQ(arrow.v_bottom, 0.625);
    EXPECT_EQ(arrow.v_top, 0.75);
    // The destination frame: mirrored at the beginning, upright at the end.
    EXPECT_EQ(side.glyphs[0].u_left, 0.6171875);
    EXPECT_EQ(side.glyphs[0].u_right, 0.6015625);
    EXPECT_EQ(side.glyphs[3].u_left, 0.6015625);
    // One line per laid-out side, giving its front flag.
    EXPECT_EQ(l.log, (std::vector<std::string>{"taxi sign side 1"}));
}

// A character's width is cell.x × factor × 1.15; characters outside the table, such as lower case,
// space and '#', take factor 1.0. For 'I': 0.52229 × 0.15 × 1.15 = 0.0901.
TEST(TaxiSigns, CharacterWidthsFollowTheirFactors) {
    const vector2_float64 cell = TaxiSignPlainCell(0.457);
    const auto element = Element("location", "");
    const struct Case {
        char c;
        double factor;
    } cases[] = {{'I', 0.15}, {'1', 0.25}, {'T', 0.55}, {'9', 0.6}, {'Z', 0.6}, {'0', 0.61}, {'R', 0.61},
                 {'4', 0.67}, {'V', 0.67}, {'W', 0.79}, {'m', 1.0}, {'i', 1.0}, {' ', 1.0},  {'#', 1.0}};
    for (const Case& c : cases) {
        const auto g = tmairport_pd_taxisign_glyph::InitChar(static_cast<uint8_t>(c.c), cell, element, 0.762);
        EXPECT_DOUBLE_EQ(g.width, cell.x * c.factor * 1.15) << c.c;
        EXPECT_EQ(g.is_token, 0);
    }
    // Remaining-runway characters are as wide as the panel is high; tokens 0.9 cells, frames a quarter.
    const auto remaining = Element("remainingrunway", "");
    const vector2_float64 rcell = TaxiSignRemainingRunwayCell(0.457);
    // Compared exactly: the width is the height argument itself, not computed from the cell.
    EXPECT_EQ(tmairport_pd_taxisign_glyph::InitChar('7', rcell, remaining, 0.762).width, 0.762);
    EXPECT_DOUBLE_EQ(tmairport_pd_taxisign_glyph::InitToken("LEFT", cell, element, 0.762).width,
                     cell.x * 0.9);
    const auto frame = tmairport_pd_taxisign_glyph::InitToken("FRAMEEND", cell, element, 0.762);
    // Only tokens starting with "FRAME" get a quarter cell, and 0.9 of that is their width.
    EXPECT_DOUBLE_EQ(frame.cell_x, cell.x / 4);
    EXPECT_DOUBLE_EQ(frame.width, cell.x / 4 * 0.9);
    // "FRAME" alone is not longer than 4 characters... it is 5: quartered; "XFRAME" does not begin with it.
    EXPECT_DOUBLE_EQ(tmairport_pd_taxisign_glyph::InitToken("XFRAME", cell, element, 0.762).width,
                     cell.x * 0.9);
}

TEST(TaxiSigns, AtlasCellsFollowKindCharacterAndToken) {
    const struct Case {
        const char* type;
        const char* glyph;  // one character, or a token when longer (or empty)
        bool token;
        double uL, uR, vB, vT;
    } cases[] = {
        {"destination", "m", false, 0.625, 0.6875, 0.625, 0.75},
        {"location", "m", false, 0, 0.0625, 1.0, 1.125},
        {"runway", "m", false, 0, 0.0625, 0.625, 0.75},
        {"destination", "Q", false, 0, 0.0625, 0.75, 0.875},  // the 17th letter wraps into the next row
        {"runway", "B", false, 0.0625, 0.125, 0.5, 0.625},
        {"location", "A", false, 0.6875, 0.75, 0.25, 0.375},
        {"location", "F", false, 0, 0.0625, 0.125, 0.25},
        {"", "0", false, 0.625, 0.6875, 0.75, 0.875},
        {"linebreak", "6", false, 0, 0.0625, 0.625, 0.75},
        {"runway", "9", false, 0.1875, 0.25, 0.25, 0.375},
        {"location", "9", false, 0.875, 0.9375, 0, 0.125},
        {"remainingrunway", "K", false, 0.625, 0.6875, 1.0 - 0.125, 1.0},
        {"remainingrunway", "7", false, 0.75, 1.0, 0.5, 0.75},
        {"remainingrunway", "0", false, 0, 0.25, 0.75, 1.0},
        {"remainingrunway", "9", false, 0.25, 0.5, 0.25, 0.5},
        {"remainingrunway", "-", false, 0, 0.0625, 1.0, 1.125},
        {"destination", "-", false, 0.5, 0.53125, 0.625, 0.75},
        {"runway", "/", false, 0.46875, 0.5, 0.25, 0.375},
        {"runway", " ", false, 0.59375, 0.609375, 0.25, 0.375},
        {"location", " ", false, 0.953125, 0.96875, 0, 0.125},
        {"location", "-", false, 0, 0.0625, 1.0, 1.125},
        {"destination", "HOLD0", true, 0.6875, 0.75, 0.625, 0.75},
        {"runway", "HOLD1", true, 0.75, 0.8125, 0.25, 0.375},
        {"location", "RIGHT", true, 0.25, 0.3125, -0.125, 0},
        {"destination", "LEFT", true, 0.3125, 0.25, 0.625, 0.75},
        {"destination", "UP", true, 0.375, 0.4375, 0.625, 0.75},
        {"destination", "DOWN", true, 0.375, 0.4375, 0.75, 0.625},
        {"destination", "RIGHTUP", true, 0.3125, 0.375, 0.625, 0.75},
        {"destination", "LEFT_UP", true, 0.375, 0.3125, 0.625, 0.75},
        {"runway", "RIGHTDOWN", true, 0.3125, 0.375, 0.375, 0.25},
        {"destination", "LEFTDOWN", true, 0.375, 0.3125, 0.75, 0.625},
        {"destination", "NE", true, 0.875, 0.9375, 0.625, 0.75},
        {"runway", "NE", true, 0.9375, 1.0, 0.625, 0.75},
        {"remainingrunway", "HALF", true, 0.5, 0.75, 0.25, 0.5},
        {"destination", "HALF", true, 0, 1, 0, 1},
        {"destination", "", true, 0, 1, 0, 1},
        {"destination", "HOLD2", true, 0, 1, 0, 1},
        {"", "FRAMEBEGINN", true, 0.015625, 0, 1.0, 1.125},
        {"remainingrunway", "FRAMEEND", true, 0, 0.015625, 1.0, 1.125},
        {"runway", "FRAMEEND", true, 0.6015625, 0.6171875, 0.25, 0.375},
        {"location", "FRAMEBEGINN", true, 0.996875, 0.98125, 0, 0.125},
        {"destination", "XFRAME", true, 0.6015625, 0.6171875, 0.625, 0.75},
        {"destination", "FRAMEX", true, 0.6015625, 0.6171875, 0.625, 0.75},
    };
    for (const Case& c : cases) {
        const auto element = Element(c.type, "");
        const vector2_float64 cell = {1, 2};
        tmairport_pd_taxisign_glyph g =
            c.token
                ? tmairport_pd_taxisign_glyph::InitToken(c.glyph, cell, element, 1)
                : tmairport_pd_taxisign_glyph::InitChar(static_cast<uint8_t>(c.glyph[0]), cell, element, 1);
        {
            // Any lines SetAtlasCell logs go into this scoped capture and are not checked.
            log_capture quiet;
            g.SetAtlasCell();
        }
        const std::string what = std::string(c.type) + " " + c.glyph;
        EXPECT_DOUBLE_EQ(g.u_left, c.uL) << what;
        EXPECT_DOUBLE_EQ(g.u_right, c.uR) << what;
        EXPECT_DOUBLE_EQ(g.v_bottom, c.vB) << what;
        EXPECT_DOUBLE_EQ(g.v_top, c.vT) << what;
    }
}

// Token text is upper-cased before lookup ("<left>" becomes LEFT and takes its mirrored cell).
// Each HOLD0 or HOLD1 token is drawn as three identical glyphs.
TEST(TaxiSigns, TokensAreUpperCasedAndHoldMarkingsComeThreeTimes) {
    const layout l = Layout(Sign(3, {Element("destination", "<left>x<Hold0>")}));
    EXPECT_EQ(Glyphs(l.sides[0]),
              (std::vector<std::string>{"FRAMEBEGINN", "LEFT", "x", "HOLD0", "HOLD0", "HOLD0", "FRAMEEND"}));
    const tmairport_pd_taxisign_glyph& left = l.sides[0].glyphs[1];
    EXPECT_EQ(left.u_left, 0.3125);
    EXPECT_EQ(left.u_right, 0.25);
    for (int i = 4; i <= 5; ++i) {
        EXPECT_EQ(l.sides[0].glyphs[i].u_left, l.sides[0].glyphs[3].u_left);
        EXPECT_EQ(l.sides[0].glyphs[i].width, l.sides[0].glyphs[3].width);
        // Neighbouring centres are exactly one width apart, so repeated glyphs touch without a
        // gap.
        EXPECT_NEAR(l.sides[0].glyphs[i].x - l.sides[0].glyphs[i - 1].x, l.sides[0].glyphs[3].width, 1e-12);
    }
    // Plain characters keep their case: the lower-case x takes the fallback cell.
    EXPECT_EQ(l.sides[0].glyphs[2].character, 'x');
    EXPECT_EQ(l.sides[0].glyphs[2].v_bottom, 1.0);
}

// The layout ends a value at a '<' that no '>' closes; the conversion cuts such a value there first and names
// it (tmairport_pd_entry_bounds_test.cpp), so the layout itself adds no line.
TEST(TaxiSigns, UnterminatedTokenEndsTheValue) {
    const struct Case {
        const char* value;
        std::vector<std::string> glyphs;
    } cases[] = {
        {"A<LEFT", {"FRAMEBEGINN", "A", "FRAMEEND"}},
        {"<", {"FRAMEBEGINN", "FRAMEEND"}},
        {"B<<UP>C<", {"FRAMEBEGINN", "B", "<UP", "C", "FRAMEEND"}},
    };
    for (const Case& c : cases) {
        // The runway element "1<2>" gets its own frame pair after the tested one; the token "<2>"
        // appears as "2".
        tm_airport_pd_taxisign sign = Sign(3, {Element("destination", c.value), Element("runway", "1<2>")});
        // The name carries no line of its own in Layout; only CreateTaxiSigns logs the name, so
        // one line is expected.
        sign.name = tmstring8::InitFromCString("{@Y}A");
        const layout l = Layout(sign);
        std::vector<std::string> expected = c.glyphs;
        for (const char* g : {"FRAMEBEGINN", "1", "2", "FRAMEEND"}) expected.push_back(g);
        EXPECT_EQ(Glyphs(l.sides[0]), expected) << c.value;
        EXPECT_EQ(l.log.size(), 1u) << c.value << ": only the side's line";
    }
}

// The pieces of a value as the layout reads them, and the glyphs each shows: the bound of a sign counts
// them, so they must be the layout's own.
TEST(TaxiSigns, ValuePiecesAreTheLayoutsGlyphs) {
    // WalkTaxiSignValue passes each piece's begin and end offsets to the callback, and returning
    // true continues the walk. TaxiSignPieceGlyphs counts 3 for a HOLD0 or HOLD1 token, 1 for
    // HOLD2 and 1 for anything else. In "B<<UP>C<" the token runs from the first '<' to the first
    // '>', and the final '<' sets open.
    const struct Case {
        const char* value;
        std::vector<std::string> pieces;  // characters and tokens with their brackets
        uint32_t glyphs;
        bool open;  // a '<' without a '>' ends the walk
    } cases[] = {
        {"APRON 2 SOUTH<rightup>",
         {"A", "P", "R", "O", "N", " ", "2", " ", "S", "O", "U", "T", "H", "<rightup>"},
         14,
         false},
        {"<hold0>", {"<hold0>"}, 3, false},
        {"<HOLD1>A", {"<HOLD1>", "A"}, 4, false},
        {"<HOLD2>", {"<HOLD2>"}, 1, false},
        {"B<<UP>C<", {"B", "<<UP>", "C"}, 3, true},
        {"", {}, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        uint32_t glyphs = 0;
        const std::string_view value = c.value;
        const tmairport_pd_taxisign_walk walk =
            WalkTaxiSignValue(value, [&](const tmairport_pd_taxisign_piece& piece) {
                pieces.emplace_back(value.substr(piece.begin, piece.end - piece.begin));
                glyphs += TaxiSignPieceGlyphs(value, piece);
                return true;
            });
        EXPECT_EQ(pieces, c.pieces) << c.value;
        EXPECT_EQ(glyphs, c.glyphs) << c.value;
        EXPECT_EQ(walk.open, c.open) << c.value;
        // The layout draws a glyph per counted one, besides the element's two frame marks.
        const layout l = Layout(Sign(3, {Element("destination", c.value)}));
        // Two more for the element's beginning and end frames.
        EXPECT_EQ(l.sides[0].glyphs.Count(), glyphs + 2) << c.value;
    }
}

// The cases fit u = W − 0.15: when u is below s the spacing is 0.7u (1.0 gives 0.85 × 0.7 =
// 0.595), and when u ≤ 0.75 there is one support. Otherwise q = (u − s)/s, so 5.15 gives (5.0 −
// 1.5)/1.5 = 2.33. Positions are always symmetric about 0.
TEST(TaxiSigns, SupportsFollowTheCaseWidthAndSpacing) {
    const struct Case {
        double W, s;
        double spacing;
        std::vector<double> positions;
    } cases[] = {
        {1.0, 1.5, 0.595, {-0.2975, 0.2975}},     // a 1.0 m sign: the spacing shrinks to 0.7 u
        {0.1, 1.5, -0.035, {0}},                  // an empty sign: one support
        {0.9, 2.0, 0.525, {0}},                   // u = 0.75 exactly: one support
        {5.15, 1.5, 1.5, {-1.5, 0, 1.5}},         // q = 2.33: three
        {6.65, 1.5, 1.5, {-3, -1.5, 0, 1.5, 3}},  // q = 3.33: four, and one more for the wide rest
        {3.15, 1.5, 1.5, {-0.75, 0.75}},          // q = 1: two
    };
    for (const Case& c : cases) {
        const tmairport_pd_taxisign_supports s = TaxiSignSupports(c.W, c.s);
        EXPECT_NEAR(s.spacing, c.spacing, 1e-12) << c.W;
        ASSERT_EQ(s.positions.Count(), c.positions.size()) << c.W;
        for (size_t k = 0; k < c.positions.size(); ++k)
            EXPECT_NEAR(s.positions[k], c.positions[k], 1e-12) << c.W;
    }
}

// Every triangle of every patch faces the way its vertices' normals point.
void ExpectTrianglesFaceTheirNormals(const tmxglscene& scene) {
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            EXPECT_EQ(ValidatePatch(patch), std::nullopt);
            const std::vector<plain_vertex> v = Vertices(patch);
            // t + 2 < Count takes only whole index triples.
            for (uint64_t t = 0; t + 2 < patch.index_list.Count(); t += 3) {
                const plain_vertex& a = v[patch.index_list[t]];
                const plain_vertex& b = v[patch.index_list[t + 1]];
                const plain_vertex& c = v[patch.index_list[t + 2]];
                const vector3_float64 n = Cross(b.p - a.p, c.p - a.p);
                EXPECT_GT(Dot(n, a.n + b.n + c.n), 0) << patch.name.View() << " triangle " << t / 3;
            }
        }
    }
}

// The case height H is the panel plus 0.1 = 0.862, so the face sits at H/4 = 0.2155. The width is
// text plus 0.1 = 1.2796, and the depth H/2 runs from −0.2155 to 0.2155.
TEST(TaxiSigns, OneSidedSignHasItsFaceAtAQuarterOfTheCaseHeightAndABackFace) {
    const built b = Create({Sign(3, {Element("destination", "A<RIGHT>")})});
    ASSERT_EQ(b.scene.geometry_list.Count(), 1u);
    const tmxglgeometry& sign = b.scene.geometry_list[0];
    EXPECT_EQ(std::string(sign.name.View()), "taxi_sign");
    ExpectTrianglesFaceTheirNormals(b.scene);

    const tmxglpatch* plain = Patch(sign, "taxisigns_patch");
    ASSERT_NE(plain, nullptr);
    const std::vector<plain_vertex> glyphs = Vertices(*plain);
    // Four glyphs, four vertices each.
    ASSERT_EQ(glyphs.size(), 16u);
    for (const plain_vertex& v : glyphs) {
        EXPECT_NEAR(v.p.x, 0.2155, 1e-6);
        EXPECT_NEAR(v.n.x, 1, 1e-6);
        EXPECT_NEAR(std::fabs(v.p.z), 0.381, 1e-6);  // the panel height a = 0.762
    }
    // The letter's quad (second glyph): its cell cropped to the share of the cell the quad covers.
    double y_min = 1e9, y_max = -1e9, u_min = 1e9, u_max = -1e9, v_min = 1e9, v_max = -1e9;
    for (int i = 4; i < 8; ++i) {
        y_min = std::min(y_min, glyphs[i].p.y);
        y_max = std::max(y_max, glyphs[i].p.y);
        u_min = std::min(u_min, glyphs[i].u);
        u_max = std::max(u_max, glyphs[i].u);
        v_min = std::min(v_min, glyphs[i].v);
        v_max = std::max(v_max, glyphs[i].v);
    }
    // The size-3 plain cell is 0.457 × 8/7 wide and 0.457 × 16/7 tall.
    const double cell_x = 0.457 * 8 / 7;
    const double cell_y = 0.457 * 16 / 7;
    const double width = cell_x * 0.79 * 1.15;
    EXPECT_NEAR(y_max - y_min, width, 1e-6);
    // The letter starts one frame width after the text's left end: −0.5898 + 0.1175 = −0.4723.
    EXPECT_NEAR(y_min, -1.1796 / 2 + 0.1175, 1e-4);  // the text runs along +y on the front
    // The quad covers width/cell_x = 0.79 × 1.15 = 0.9085 of the cell, so u shrinks by 0.0625 ×
    // 0.0915 / 2 ≈ 0.00286 on each side. In v, 0.762 / 1.0446 of the cell is used, trimming about
    // 0.0169 at each end.
    const double du = 0.0625 * (1 - width / cell_x) / 2;
    const double dv = 0.125 * (1 - 0.762 / cell_y) / 2;
    EXPECT_NEAR(u_min, du, 1e-7);
    EXPECT_NEAR(u_max, 0.0625 - du, 1e-7);
    EXPECT_NEAR(v_min, 0.875 + dv, 1e-7);
    EXPECT_NEAR(v_max, 1.0 - dv, 1e-7);

    // The case: W 1.2796 by H 0.862, H/2 deep; one side only, so a back face at x = -H/4.
    const tmxglpatch* box = Patch(sign, "taxisigns_case_patch");
    ASSERT_NE(box, nullptr);
    vector3_float64 lo = {1e9, 1e9, 1e9}, hi = {-1e9, -1e9, -1e9};
    int back = 0;
    for (const plain_vertex& v : Vertices(*box)) {
        lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
        hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
        if (v.n.x < -0.5) ++back;
    }
    EXPECT_NEAR(hi.y - lo.y, 1.2796, 5e-5);
    EXPECT_NEAR(hi.z - lo.z, 0.862, 1e-6);
    EXPECT_NEAR(hi.x, 0.2155, 1e-6);
    EXPECT_NEAR(lo.x, -0.2155, 1e-6);
    EXPECT_EQ(back, 12);  // two end strips and the centre
    // Remaining-runway mesh: nothing (no patch without vertices).
    EXPECT_EQ(Patch(sign, "taxisigns_remrwy_patch"), nullptr);
    // Two supports (u = 1.1296 < s = 1.5: spacing 0.7 u), hanging from the case bottom.
    const tmxglpatch* support = Patch(sign, "taxisign_support");
    ASSERT_NE(support, nullptr);
    const std::vector<plain_vertex> sv = Vertices(*support);
    // Two supports, one three-vertex triangle each.
    ASSERT_EQ(sv.size(), 6u);
    // u = 1.2796 − 0.15 = 1.1296 is below s, so the supports stand at ±0.7 × 1.1296 / 2 ≈ ±0.3954.
    // Each triangle's first vertex is at y = 0 in the support mesh, and the supports hang from the
    // case bottom at −H/2 = −0.431.
    EXPECT_NEAR(sv[0].p.y, -0.7 * (1.2796 - 0.15) / 2, 5e-5);
    EXPECT_NEAR(sv[3].p.y, 0.7 * (1.2796 - 0.15) / 2, 5e-5);
    EXPECT_NEAR(sv[0].p.z, -0.431, 1e-6);
}

// Size 2 with "B" on the front and "27-09" on the back, so the front is narrower. Front: four
// frame strips plus two fillers is 6 quads × 4 = 24 vertices. Back: 4 strips × 4 = 16.
TEST(TaxiSigns, FillersSitOnlyOnTheNarrowerSideOfATwoSidedSign) {
    const built b =
        Create({Sign(2, {Element("location", "B"), Element("linebreak", ""), Element("runway", "27-09")})});
    ASSERT_EQ(b.scene.geometry_list.Count(), 1u);
    ExpectTrianglesFaceTheirNormals(b.scene);
    const tmxglpatch* box = Patch(b.scene.geometry_list[0], "taxisigns_case_patch");
    ASSERT_NE(box, nullptr);
    int front = 0, back = 0;
    for (const plain_vertex& v : Vertices(*box)) {
        if (v.n.x > 0.5) ++front;
        if (v.n.x < -0.5) ++back;
    }
    EXPECT_EQ(front, 24);  // four frame strips and two fillers
    EXPECT_EQ(back, 16);   // the frame strips only: the widest side fills the case
    // The back side's text runs along -y: its first glyph lies at the +y end.
    const std::vector<plain_vertex> glyphs = Vertices(*Patch(b.scene.geometry_list[0], "taxisigns_patch"));
    // The largest y over all back-face glyph vertices.
    double first_back_y = -1e9;
    for (const plain_vertex& v : glyphs) {
        if (v.n.x < -0.5) first_back_y = std::max(first_back_y, v.p.y);
    }
    double last_back_glyph_y = 0;
    int back_vertices = 0;
    for (const plain_vertex& v : glyphs) {
        // The largest y among the first four back vertices, the first back glyph's quad. It
        // matches the overall largest, so the back text starts at +y and runs towards −y.
        if (v.n.x < -0.5 && back_vertices++ < 4) last_back_glyph_y = std::max(last_back_glyph_y, v.p.y);
    }
    EXPECT_DOUBLE_EQ(last_back_glyph_y, first_back_y);
}

// A single remaining-runway "7" yields three quads, its two frames and the digit, all in the
// remaining-runway patch. The digit is vertices 4 to 7.
TEST(TaxiSigns, RemainingRunwayDigitIsASquareOfThePanelHeightOnTheSecondAtlas) {
    const built b = Create({Sign(3, {Element("remainingrunway", "7")})});
    ASSERT_EQ(b.scene.geometry_list.Count(), 1u);
    const tmxglpatch* remaining = Patch(b.scene.geometry_list[0], "taxisigns_remrwy_patch");
    ASSERT_NE(remaining, nullptr);
    const std::vector<plain_vertex> v = Vertices(*remaining);
    ASSERT_EQ(v.size(), 12u);  // its two frames and the digit
    EXPECT_NEAR(v[5].p.y - v[4].p.y, 0.762, 1e-6);
    EXPECT_NEAR(v[6].p.z - v[5].p.z, 0.762, 1e-6);
    // The 0.762 m quad is larger than the 0.549 m cell: the cell widens about its centre.
    EXPECT_NEAR((v[4].u + v[5].u) / 2, 0.875, 1e-6);
    EXPECT_NEAR((v[5].v + v[6].v) / 2, 0.625, 1e-6);
    // No display glyph means no display patch.
    EXPECT_EQ(Patch(b.scene.geometry_list[0], "taxisigns_patch"), nullptr);
    bool logged = false;
    for (const std::string& line : b.log) logged = logged || line.rfind("REMRWY UV = 55 -- 0.75", 0) == 0;
    EXPECT_TRUE(logged);
}

// With no text the case is 0.1 wide, so its edge is at y = 0.05. u = −0.05 gives one support at 0,
// which is the resource triangle unchanged.
TEST(TaxiSigns, EmptySignIsACaseOfTenCentimetresWithOneSupport) {
    const built b = Create({Sign(3, {})});
    ASSERT_EQ(b.scene.geometry_list.Count(), 1u);
    const tmxglgeometry& sign = b.scene.geometry_list[0];
    double y_max = -1e9;
    for (const plain_vertex& v : Vertices(*Patch(sign, "taxisigns_case_patch")))
        y_max = std::max(y_max, v.p.y);
    EXPECT_NEAR(y_max, 0.05, 1e-7);
    const tmxglpatch* support = Patch(sign, "taxisign_support");
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->VertexCount(), 3u);
    EXPECT_NEAR(support->GetPosition(0).y, 0, 1e-7);
}

// The empty resource scene has no "taxisign_support" geometry; signs still build, with no support
// patch and no ERROR line.
TEST(TaxiSigns, WithoutASupportMeshSignsHaveNoSupportsAndNoMessage) {
    const built b = Create({Sign(3, {Element("location", "B")})}, false);
    ASSERT_EQ(b.scene.geometry_list.Count(), 1u);
    EXPECT_EQ(Patch(b.scene.geometry_list[0], "taxisign_support"), nullptr);
    for (const std::string& line : b.log) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

// Direction is in degrees clockwise from north: 0 faces +y and 90 faces +x, while −90 and 450 wrap
// to 270 and 90. Matrix elements 0 and 1 are the first column, the sign's +x, and 12 to 14 the
// translation. The height is H/2 plus the lift: (1.219 + 0.1)/2 + 0.5 = 1.1595 for size 4.
TEST(TaxiSigns, SignFacesItsDirectionAndStandsItsLiftAboveTheGround) {
    const struct Case {
        double direction;
        vector2_float64 facing;  // where the front face's normal points
    } cases[] = {{0, {0, 1}},
                 {90, {1, 0}},
                 {180, {0, -1}},
                 {270, {-1, 0}},
                 {-90, {-1, 0}},
                 {450, {1, 0}},
                 {45, {std::sqrt(0.5), std::sqrt(0.5)}}};
    for (const Case& c : cases) {
        const built b = Create({Sign(4, {Element("location", "B")}, c.direction, {30, -20})});
        ASSERT_EQ(b.scene.geometry_list.Count(), 1u);
        const matrix4_float64& m = b.scene.geometry_list[0].matrix;
        // The sign frame's +x (the front normal) in the local frame.
        EXPECT_NEAR(m.m[0], c.facing.x, 1e-9) << c.direction;
        EXPECT_NEAR(m.m[1], c.facing.y, 1e-9) << c.direction;
        EXPECT_NEAR(m.m[12], 30, 1e-6);
        EXPECT_NEAR(m.m[13], -20, 1e-6);
        EXPECT_NEAR(m.m[14], (1.219 + 0.1) / 2 + 0.5, 1e-12);
    }
}

// The bad sign sits between two good ones at index 1. Only it is dropped, leaving two geometries
// and exactly one ERROR line that names the airport, the index and the reason. With 1e308 degrees
// north the inputs are finite, but the placement computed from them is not.
TEST(TaxiSigns, SignWithANumberThatIsNotFiniteIsLeftOutWithAnErrorLine) {
    const struct Case {
        vector2_float64 position;
        double direction;
        const char* reason;
    } cases[] = {
        {{kNaN, 0}, 0, "the position or the direction is not finite"},
        {{0, kInf}, 0, "the position or the direction is not finite"},
        {{0, 0}, kNaN, "the position or the direction is not finite"},
        {{0, 1e308}, 0, "its placement is not finite"},  // north overflows
    };
    for (const Case& c : cases) {
        tm_airport_pd_taxisign bad = Sign(3, {Element("location", "B")});
        bad.position = c.position;
        bad.direction = c.direction;
        const built b =
            Create({Sign(3, {Element("location", "A")}), bad, Sign(3, {Element("location", "C")})});
        EXPECT_EQ(b.scene.geometry_list.Count(), 2u);
        int errors = 0;
        for (const std::string& line : b.log) {
            if (line.rfind("ERROR", 0) != 0) continue;
            ++errors;
            EXPECT_EQ(line.rfind("ERROR:  airport 'XTST':  taxisigns[1]:  " + std::string(c.reason), 0), 0u)
                << line;
            EXPECT_TRUE(line.ends_with(": left out")) << line;
        }
        EXPECT_EQ(errors, 1);
    }
}

// No support scene, so the geometry line counts only the sign's own meshes. The order is: sign
// count, then name line, element count, one line per side in front-then-back order, and finally
// the AddGeometry summary.
TEST(TaxiSigns, LogNamesTheSignsTheirSidesAndTheirGeometries) {
    tm_airport_pd_taxisign sign =
        Sign(3, {Element("location", "B"), Element("linebreak", ""), Element("runway", "27")});
    sign.name = tmstring8::InitFromCString("{@L}B{@R}27");
    const built b = Create({sign}, false);
    ASSERT_GE(b.log.size(), 6u);
    EXPECT_EQ(b.log[0], "generate taxi signs: 1");
    EXPECT_EQ(b.log[1], "{@L}B{@R}27 =========================================");
    EXPECT_EQ(b.log[2], "taxi_sign_elements_list=2");
    EXPECT_EQ(b.log[3], "taxi sign side 1");
    EXPECT_EQ(b.log[4], "taxi sign side 0");
    EXPECT_EQ(
        b.log[5].rfind("AddGeometry 'taxi_sign':  mesh_datas_in=3  mesh_datas_optimized=3  patches=2", 0), 0u)
        << b.log[5];
}

// After the merge the two signs' display, remaining-runway, case and support materials collapse to
// four. Each carries one texture in slot 14: 2048 square, one mip and no pixel data. The display
// atlases clamp and the case texture does not.
TEST(TaxiSigns, EverySignGetsTexturesOfItsOwnAndEqualMaterialsMergeAtTheEnd) {
    const built b = Create({Sign(3, {Element("location", "A")}), Sign(3, {Element("remainingrunway", "3")})});
    ASSERT_EQ(b.scene.geometry_list.Count(), 2u);
    // Display and remaining-runway atlases, case and support: one material each after the merge.
    ASSERT_EQ(b.scene.material_list.Count(), 4u);
    const struct Case {
        const char* material;
        const char* texture;
        uint32 clamp;
    } cases[] = {{"taxisigns_mat", "tap_taxisigns_display_00_color", 1},
                 {"taxisigns_remrwy_mat", "tap_taxisigns_display_01_color", 1},
                 {"taxisigns_case_mat", "tap_taxisigns_case_color", 0}};
    for (const Case& c : cases) {
        const tmxglmaterial* found = nullptr;
        for (const tmxglmaterial& m : b.scene.material_list) {
            if (m.name.View() == c.material) found = &m;
        }
        ASSERT_NE(found, nullptr) << c.material;
        ASSERT_EQ(found->texture_list.Count(), 1u);
        const tm_tmtexture_index_pair& slot = found->texture_list[0];
        EXPECT_EQ(slot.slot.slot_number, 14u);
        const tmtexture_handle& t = slot.texture;
        ASSERT_TRUE(t);
        EXPECT_EQ(tmstring8::InitFromString16(t->path).View(), c.texture);
        EXPECT_EQ(t.GetWidth(), 2048);
        EXPECT_EQ(t.GetHeight(), 2048);
        EXPECT_EQ(t.GetMipCount(), 1);
        EXPECT_EQ(t.GetData().Count(), 0u);
        EXPECT_EQ(t.GetClampS(), c.clamp);
        EXPECT_EQ(t.GetClampT(), c.clamp);
        EXPECT_EQ(found->shader_hint.View(), "terrain_bldg");
    }
    // The patches of both signs share the merged materials.
    const tmxglpatch* first = Patch(b.scene.geometry_list[0], "taxisigns_case_patch");
    const tmxglpatch* second = Patch(b.scene.geometry_list[1], "taxisigns_case_patch");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(first->material_id, second->material_id);
}

// Both files are read from under TM_SOURCE_DIR. Each sign must give one geometry with no ERROR
// line, valid triangles facing their normals, and a translation within 5 km of the reference.
TEST(TaxiSigns, AirportSignsBuildOneValidGeometryEach) {
    for (const char* file : {"/tests/data/airportdata/nffn.tap", "/examples/sample_airport/sample.tap"}) {
        tm_airport_pd airport;
        ASSERT_TRUE(
            LoadAirportPd(airport, tmfilename::InitFromString8(std::string(TM_SOURCE_DIR) + file), true));
        ASSERT_GT(airport.taxisigns.Count(), 0u);
        static const tmxglscene support = SupportResources();
        tmxglscene out;
        {
            log_capture log;
            // The tower stands in for the reference point (one of the files has no model centre).
            CreateTaxiSigns(out, tmstring16::InitFromString8("X"), airport.taxisigns, airport.tower_position,
                            support);
            for (const std::string& line : log.Messages())
                EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
        }
        EXPECT_EQ(out.geometry_list.Count(), airport.taxisigns.Count()) << file;
        ExpectTrianglesFaceTheirNormals(out);
        for (uint64_t g = 0; g < out.geometry_list.Count(); ++g) {
            const matrix4_float64& m = out.geometry_list[g].matrix;
            // Within a few kilometres of the airport's reference point.
            EXPECT_LT(TmHypot(m.m[12], m.m[13]), 5000) << file;
        }
    }
}

// Airports convert on worker threads at once, sharing the texture cache and the log: every airport's
// signs come out as they do alone.
TEST(TaxiSignsThreads, AirportsConvertedAtOnceGiveWhatTheyGiveAlone) {
    static const tmxglscene support = SupportResources();
    // Each airport has 40 signs cycling size types 1 to 5, with varied direction and position, and
    // a back side that alternates runway and remaining-runway.
    const auto airport = [](int a) {
        tmlist<tm_airport_pd_taxisign> signs;
        for (int i = 0; i < 40; ++i) {
            signs.Add(Sign(1 + (a + i) % 5,
                           {Element("location", "B"), Element("linebreak", ""),
                            Element(i % 2 ? "runway" : "remainingrunway", "27<LEFT>")},
                           i * 9.0 + a, {i * 3.0, a * 10.0}));
        }
        return signs;
    };
    // Every vertex float of every patch, followed by each geometry's matrix cast to float, so
    // placement differences show as well.
    const auto vertices = [](const tmxglscene& scene) {
        std::vector<float> all;
        for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
            for (const tmxglpatch& p : scene.geometry_list[g].patch_list)
                all.insert(all.end(), p.vertices.begin(), p.vertices.end());
            for (const double m : scene.geometry_list[g].matrix.m) all.push_back(static_cast<float>(m));
        }
        return all;
    };
    constexpr int kAirports = 4;
    // One capture spans both the sequential and the threaded runs, so all four threads log into it
    // at the same time.
    log_capture log;
    std::vector<std::vector<float>> alone(kAirports), together(kAirports);
    for (int a = 0; a < kAirports; ++a) {
        tmxglscene out;
        CreateTaxiSigns(out, tmstring16::InitFromString8("A"), airport(a), kReference, support);
        alone[a] = vertices(out);
    }
    std::vector<std::thread> threads;
    for (int a = 0; a < kAirports; ++a) {
        // a is captured by value so each thread keeps its own airport index; each writes only its
        // own slot in together.
        threads.emplace_back([&, a] {
            const tmlist<tm_airport_pd_taxisign> signs = airport(a);
            tmxglscene out;
            CreateTaxiSigns(out, tmstring16::InitFromString8("A"), signs, kReference, support);
            together[a] = vertices(out);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int a = 0; a < kAirports; ++a) {
        EXPECT_FALSE(alone[a].empty());
        EXPECT_EQ(alone[a], together[a]) << a;
    }
}

}  // namespace

}  // namespace tmairport_pd_taxisigns_test
