// Ground texts: glyph widths, the tag scan (line breaks, arrows, unknown and unterminated tags), the line
// and block layout, the glyph decals on the ground, the background box with its arrow point and band, and
// the texts that are left out.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_colors.h"
#include "generation/tmairport_pd_glyphs.h"
#include "generation/tmairport_pd_ground_texts.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/foundation/log_capture.h"

namespace {

constexpr double kTolerance = 1e-9;

// Builds a ground text with cell size (2, 5) and both alignments "left" unless given otherwise.
// Every other field keeps its default, so each test sets only what it varies.
tm_airport_pd_groundtext Text(const std::string& value, vector2_float64 size = {2, 5},
                              const char* textalign = "left", const char* objectalign = "left") {
    tm_airport_pd_groundtext text;
    text.value = tmstring8::FromView(value);
    text.size = size;
    text.textalign = tmstring8::InitFromCString(textalign);
    text.objectalign = tmstring8::InitFromCString(objectalign);
    return text;
}

struct glyph_at {
    char character;
    double x;
    double y;
};

// Checks the glyph count first, then each glyph's character and centre in layout order; the what
// argument labels any failure.
void ExpectGlyphs(const tmairport_pd_groundtext_layout& layout, const std::vector<glyph_at>& expected,
                  const std::string& what) {
    ASSERT_EQ(layout.glyphs.Count(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.glyphs[i].character, expected[i].character) << what << " glyph " << i;
        EXPECT_NEAR(layout.glyphs[i].position.x, expected[i].x, kTolerance) << what << " glyph " << i;
        EXPECT_NEAR(layout.glyphs[i].position.y, expected[i].y, kTolerance) << what << " glyph " << i;
    }
}

void ExpectPoint(const vector2_float64& actual, const vector2_float64& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
}

// decals receives the glyphs and boxes, lines receives the box bands, and log receives the
// messages captured while painting.
struct painted_texts {
    tmlist<tmairport_pd_decal> decals;
    tmlist<tmairport_pd_decal_line> lines;
    std::vector<std::string> log;
};

// Copies the texts into a tmlist and paints them around the geodetic origin (0, 0), the same
// origin the position test passes to GeodeticToLocal. Log lines are captured only during the call.
painted_texts Paint(const std::vector<tm_airport_pd_groundtext>& texts) {
    tmlist<tm_airport_pd_groundtext> list;
    for (const tm_airport_pd_groundtext& text : texts) list.Add(text);
    painted_texts out;
    log_capture log;
    CreateGroundTexts(list, {0, 0}, 100.0, out.decals, out.lines);
    out.log = log.Messages();
    return out;
}

TEST(GroundTextGlyphs, AdvanceIsTheCellWidthTimesTheCharactersFactor) {
    struct Case {
        char character;
        double advance;
    };
    // Each advance is the cell width 2 times the character's factor: 'i' at 0.45 means a factor of
    // 0.225, a space is 0.5 and 'W' is 1.0. Bytes above 0x7f, such as 0x80 and 0xff, take the full
    // cell width.
    const Case cases[] = {
        {'i', 0.45}, {'.', 0.45}, {'I', 0.55}, {';', 0.65},   {'j', 0.75},   {' ', 1.0},
        {'1', 1.0},  {'z', 1.0},  {'?', 1.25}, {'a', 1.25},   {'7', 1.3},    {'0', 1.3},
        {'V', 1.5},  {'m', 1.6},  {'%', 1.7},  {'Q', 1.75},   {'W', 2.0},    {'M', 2.0},
        {'w', 2.0},  {'"', 2.0},  {'<', 2.0},  {'\x80', 2.0}, {'\xff', 2.0},
    };
    // One descriptor serves every case, so the advance can depend only on the character and the
    // cell size.
    const tmairport_pd_decal_desc desc = CharGlyphDescriptor('a', "white");
    for (const Case& c : cases) {
        const tmairport_pd_groundtext_glyph glyph =
            tmairport_pd_groundtext_glyph::InitChar(c.character, {2, 5}, desc);
        EXPECT_DOUBLE_EQ(glyph.advance, c.advance)
            << static_cast<int>(static_cast<unsigned char>(c.character));
        EXPECT_EQ(glyph.height, 5.0);
        EXPECT_EQ(glyph.character, c.character);
        ExpectPoint(glyph.position, {0, 0}, "position");
        ExpectPoint(glyph.cell_size, {2, 5}, "cell");
    }
    // An arrow uses the character 'O', advances the full cell width, and takes its atlas region
    // from the direction word; for "UP", u starts at 0.2.
    const tmairport_pd_groundtext_glyph arrow =
        tmairport_pd_groundtext_glyph::InitArrow({2, 5}, ArrowGlyphDescriptor("white", "UP"));
    EXPECT_EQ(arrow.character, 'O');
    EXPECT_EQ(arrow.advance, 2.0);
    EXPECT_EQ(arrow.height, 5.0);
    EXPECT_EQ(arrow.desc.u_start, 0.2);
}

TEST(GroundTextLayout, LinesAndTagsLayOutInCellHeights) {
    // widest is the width of the widest line, and height is the number of lines times the cell
    // height, so two lines give 10.
    struct Case {
        std::string value;
        std::vector<glyph_at> glyphs;
        double widest;
        double height;
    };
    // Size (2, 5), both alignments "left": A 1.5 wide, B 1.25, C 1.25, D 1.5.
    const Case cases[] = {
        {"AB", {{'A', 0.75, 0}, {'B', 2.125, 0}}, 2.75, 5},
        {"AB<LB>CD", {{'A', 0.75, 2.5}, {'B', 2.125, 2.5}, {'C', 0.625, -2.5}, {'D', 2.0, -2.5}}, 2.75, 10},
        // The empty middle line keeps its height through a space.
        {"A<LB><LB>B", {{'A', 0.75, 5}, {' ', 0.5, 0}, {'B', 0.625, -5}}, 1.5, 15},
        {"A<lb><Lb>B", {{'A', 0.75, 5}, {' ', 0.5, 0}, {'B', 0.625, -5}}, 1.5, 15},
        // A break at the very end opens no further line; anything after it does.
        {"AB<LB>", {{'A', 0.75, 0}, {'B', 2.125, 0}}, 2.75, 5},
        {"AB<LB><x>", {{'A', 0.75, 2.5}, {'B', 2.125, 2.5}}, 2.75, 10},
        // Fewer than four characters before the first break: no space, the empty line only adds height.
        {"<LB>A", {{'A', 0.75, 0}}, 1.5, 10},
        {"<arrowup>", {{'O', 1.0, 0}}, 2, 5},
        {"<none>", {}, 0, 5},
        {"<ARROW>", {{'O', 1.0, 0}}, 2, 5},  // without a direction word: the whole atlas
        // An unterminated "<" makes the rest plain characters; a "<" inside a tag belongs to the tag.
        {"A<B", {{'A', 0.75, 0}, {'<', 2.5, 0}, {'B', 4.125, 0}}, 4.75, 5},
        {"<A<LB>B", {{'B', 0.625, 0}}, 1.25, 5},
        {"A<LB><B", {{'A', 0.75, 2.5}, {'<', 1.0, -2.5}, {'B', 2.625, -2.5}}, 3.25, 10},
    };
    // Worked trace for "AB": A advances 1.5, so its centre is 0.75; B starts at 1.5 and is 1.25
    // wide, so its centre is 2.125; the line is 2.75 long. Two lines are centred vertically at
    // +2.5 and -2.5, three lines at 5, 0 and -5. In "A<B" the stray '<' is 2 wide, spanning 1.5 to
    // 3.5, so B starts at 3.5.
    for (const Case& c : cases) {
        const tmairport_pd_groundtext_layout layout = LayOutGroundText(Text(c.value));
        ExpectGlyphs(layout, c.glyphs, c.value);
        EXPECT_NEAR(layout.widest, c.widest, kTolerance) << c.value;
        EXPECT_NEAR(layout.height, c.height, kTolerance) << c.value;
    }
}

TEST(GroundTextLayout, ArrowGlyphsTakeTheirWordAfterArrow) {
    // Tag words are matched regardless of case, and the word after "arrow" picks the glyph's
    // region in the atlas.
    const tmairport_pd_groundtext_layout layout = LayOutGroundText(Text("<arrowleft_down><ArrowRight>"));
    ASSERT_EQ(layout.glyphs.Count(), 2u);
    // LEFT_DOWN: u 0.2 to 0.1, v 0.2 to 0.1; RIGHT: u 0 to 0.1.
    EXPECT_EQ(layout.glyphs[0].desc.u_start, 0.2);
    EXPECT_EQ(layout.glyphs[0].desc.v_start, 0.2);
    EXPECT_EQ(layout.glyphs[1].desc.u_start, 0.0);
    EXPECT_EQ(layout.glyphs[1].desc.u_end, 0.1);
    // Each arrow advances the full cell width of 2, whatever its direction.
    for (const tmairport_pd_groundtext_glyph& glyph : layout.glyphs) EXPECT_EQ(glyph.advance, 2.0);
}

TEST(GroundTextLayout, AlignmentsPlaceLinesAndTheBlock) {
    struct Case {
        const char* textalign;
        const char* objectalign;
        std::vector<glyph_at> glyphs;  // of "AB<LB>D"
    };
    // Lines 2.75 and 1.5 wide.
    const Case cases[] = {
        {"left", "left", {{'A', 0.75, 2.5}, {'B', 2.125, 2.5}, {'D', 0.75, -2.5}}},
        {"center", "center", {{'A', -0.625, 2.5}, {'B', 0.75, 2.5}, {'D', 0, -2.5}}},
        {"right", "right", {{'A', -2.0, 2.5}, {'B', -0.625, 2.5}, {'D', -0.75, -2.5}}},
        // Right-aligned lines in a left block span 0 .. widest.
        {"right", "left", {{'A', 0.75, 2.5}, {'B', 2.125, 2.5}, {'D', 2.0, -2.5}}},
        {"left", "right", {{'A', -2.0, 2.5}, {'B', -0.625, 2.5}, {'D', -2.0, -2.5}}},
        {"Left", "", {{'A', -0.625, 2.5}, {'B', 0.75, 2.5}, {'D', 0, -2.5}}},  // exact codes only
    };
    // Worked for center/center: the block is 2.75 wide and spans -1.375 to 1.375, so A sits at
    // -0.625; the 1.5 line is centred, putting D at 0. For right/left the block spans 0 to 2.75
    // and the short line ends at 2.75, putting D at 2.0. The inexact codes "Left" and "" lay out
    // as centred.
    for (const Case& c : cases) {
        const std::string what = std::string(c.textalign) + "/" + c.objectalign;
        ExpectGlyphs(LayOutGroundText(Text("AB<LB>D", {2, 5}, c.textalign, c.objectalign)), c.glyphs, what);
    }
}

TEST(GroundTexts, GlyphDecalsLieAlongTheReadingDirection) {
    struct Case {
        double direction;  // degrees: where the tops of the letters point
        vector2_float64 u;
    };
    // A direction of 90 turns the reading direction to (0, -1), clockwise from (1, 0). 450 and
    // -270 give the same result, and 180 reverses it.
    const Case cases[] = {{0, {1, 0}}, {90, {0, -1}}, {450, {0, -1}}, {-270, {0, -1}}, {180, {-1, 0}}};
    for (const Case& c : cases) {
        tm_airport_pd_groundtext text = Text("Ai", {2, 5});
        text.direction = c.direction;
        text.textcolor = tmstring8::InitFromCString("yellow");
        const painted_texts out = Paint({text});
        const std::string what = "direction " + std::to_string(c.direction);
        ASSERT_EQ(out.decals.Count(), 2u) << what;
        EXPECT_TRUE(out.lines.IsEmpty()) << what;
        const vector2_float64 u = c.u;
        // v, the letters' up direction, is u turned a quarter turn counterclockwise.
        const vector2_float64 v = {-u.y, u.x};
        // "i": 0.45 wide, centred at 1.5 + 0.225 along the line.
        const tmairport_pd_decal& i = out.decals[1];
        // A is 1.5 wide and i is 0.45, so the centre of i lies 1.5 + 0.225 = 1.725 along the
        // reading direction.
        const vector2_float64 centre = 1.725 * u;
        ASSERT_EQ(i.outline.Count(), 4u) << what;
        ExpectPoint(i.outline[0], centre - 0.225 * u - 2.5 * v, what);
        ExpectPoint(i.outline[1], centre + 0.225 * u - 2.5 * v, what);
        ExpectPoint(i.outline[2], centre + 0.225 * u + 2.5 * v, what);
        ExpectPoint(i.outline[3], centre - 0.225 * u + 2.5 * v, what);
        // The whole cell maps around the glyph's centre: 5 along the letters' up direction, 2 across.
        ExpectPoint(i.centre, centre, what);
        // along_size is the full cell height 5 with a negative sign, and across_size is the cell
        // width 2.
        EXPECT_EQ(i.along_size, -5.0) << what;
        EXPECT_EQ(i.across_size, 2.0) << what;
        EXPECT_NEAR(i.uv_axes[0], v.y, kTolerance) << what;
        EXPECT_NEAR(i.uv_axes[1], -v.x, kTolerance) << what;
        // The descriptor keeps the unrotated layout position and axis, which are the same for
        // every direction.
        ExpectPoint(i.desc.anchor, {1.725, 0}, what);
        ExpectPoint(i.desc.axis, {1, 0}, what);
        EXPECT_EQ(i.desc.material.name.View(), "text_decal_00") << what;
        EXPECT_EQ(i.desc.priority, 1) << what;
        EXPECT_EQ(i.desc.u_start, CharGlyphDescriptor('i', "yellow").u_start) << what;
        ASSERT_EQ(i.desc.material.uniform_list.Count(), 1u);
        EXPECT_EQ(i.desc.material.uniform_list[0].value_list[2], 0.1f) << what;  // yellow's blue
    }
}

TEST(GroundTexts, TheTextStandsAtItsPositionInDegrees) {
    tm_airport_pd_groundtext text = Text("W", {2, 5}, "center", "center");
    text.position = {0.01, -0.02};
    const painted_texts out = Paint({text});
    ASSERT_EQ(out.decals.Count(), 1u);
    // Degrees are converted to radians before GeodeticToLocal, using the same origin (0, 0) that
    // Paint passes.
    ExpectPoint(out.decals[0].centre, GeodeticToLocal({0, 0}, {0.01 * kTmPi / 180, -0.02 * kTmPi / 180}),
                "centre");
}

TEST(GroundTexts, BoxOutlineCarriesItsPointOnTheNamedSide) {
    struct Case {
        const char* pointing;
        std::vector<vector2_float64> outline;  // for the box 10.5 x 3.5 about (0, 0), reading along x
    };
    const double A = 5.25;
    const double B = 1.75;
    const vector2_float64 TL = {-A, B}, BL = {-A, -B}, BR = {A, -B}, TR = {A, B};
    // For "WWWWW" at (2, 3), five advances of 2 make 10, and the box adds 0.5 to both lengths,
    // giving 10.5 by 3.5. The down and up points sit A = 5.25 from the centre; the left and right
    // points sit 7.0 = A + B away. Each point goes between the two corners of its side, and "Left"
    // or "" adds no point.
    const Case cases[] = {
        {"down", {TL, BL, {0, -A}, BR, TR}}, {"left", {TL, {-7.0, 0}, BL, BR, TR}},
        {"up", {TL, BL, BR, TR, {0, A}}},    {"right", {TL, BL, BR, {7.0, 0}, TR}},
        {"Left", {TL, BL, BR, TR}},          {"", {TL, BL, BR, TR}},
    };
    for (const Case& c : cases) {
        tm_airport_pd_groundtext text = Text("WWWWW", {2, 3}, "center", "center");
        text.background = tmstring8::InitFromCString("box");
        text.pointing = tmstring8::InitFromCString(c.pointing);
        const painted_texts out = Paint({text});
        ASSERT_EQ(out.decals.Count(), 6u) << c.pointing;
        // The box is painted after the five glyphs, as the last decal.
        const tmairport_pd_decal& box = out.decals[5];
        ASSERT_EQ(box.outline.Count(), c.outline.size()) << c.pointing;
        for (size_t i = 0; i < c.outline.size(); ++i) ExpectPoint(box.outline[i], c.outline[i], c.pointing);
    }
}

TEST(GroundTexts, BoxFollowsTheObjectAlignmentAndTilesFromTheAnchor) {
    struct Case {
        const char* objectalign;
        double centre_x;  // along the reading direction (0, -1) of direction 90
    };
    // "AB" is 2.75 long, so a left-aligned block is centred 1.375 ahead along the reading
    // direction, and a right-aligned one 1.375 back.
    for (const Case& c : {Case{"left", 1.375}, Case{"center", 0}, Case{"right", -1.375}}) {
        tm_airport_pd_groundtext text = Text("AB", {2, 5}, "left", c.objectalign);
        text.direction = 90;
        text.background = tmstring8::InitFromCString("box");
        text.backgroundcolor = tmstring8::InitFromCString("blue");
        const painted_texts out = Paint({text});
        ASSERT_EQ(out.decals.Count(), 3u) << c.objectalign;
        const tmairport_pd_decal& box = out.decals[2];
        const vector2_float64 u = {0, -1};
        // Corners TL and BR: (-A, +B) and (A, -B) about the box centre, A 1.625, B 2.75.
        ExpectPoint(box.outline[0], c.centre_x * u - 1.625 * u + 2.75 * vector2_float64{1, 0}, c.objectalign);
        ExpectPoint(box.outline[2], c.centre_x * u + 1.625 * u - 2.75 * vector2_float64{1, 0}, c.objectalign);
        ExpectPoint(box.grid_direction, u, c.objectalign);
        // The tiling grid runs along the reading direction with an edge of 2.75. The decal's
        // centre and anchor stay at the text position (0, 0) for every alignment, even though the
        // box outline moves.
        EXPECT_EQ(box.grid_edge_length, 2.75) << c.objectalign;
        ExpectPoint(box.centre, {0, 0}, c.objectalign);
        EXPECT_EQ(box.along_size, -5.0);
        EXPECT_EQ(box.across_size, 5.0);
        ExpectPoint(box.desc.anchor, {0, 0}, c.objectalign);
        EXPECT_EQ(box.desc.material.name.View(), "decal_gt_bg_tiles");
        EXPECT_EQ(box.desc.material.texture_list[0].texture_name,
                  tmstring16::InitFromString8("tap_gt_bg_tiles_color"));
        EXPECT_EQ(box.desc.material.uniform_list[0].value_list[2], ColorFromName("blue").z);
        EXPECT_EQ(box.desc.priority, 0);
        EXPECT_EQ(box.desc.u_end, 1.0);
        EXPECT_EQ(box.desc.uv_centre.x, 0.5);
    }
}

TEST(GroundTexts, BandTakesTheStrokeOnlyWhenItDiffersFromTheBackground) {
    struct Case {
        const char* stroke;
        const char* background;
        const char* colour;
        double u0;
        double width;  // size x 4
    };
    // A stroke that differs from the background makes the band in the stroke colour, with u from
    // 0.356 and width 1.0, a quarter of the cell width 4. A stroke equal to the background, or an
    // empty one, gives the background colour, with u from 0.366 and width 0.5. A red stroke with
    // no background still counts as differing.
    const Case cases[] = {
        {"red", "blue", "red", 0.356, 1.0},
        {"blue", "blue", "blue", 0.366, 0.5},
        {"", "green", "green", 0.366, 0.5},
        {"red", "", "red", 0.356, 1.0},
    };
    for (const Case& c : cases) {
        tm_airport_pd_groundtext text = Text("AB", {4, 5});
        text.background = tmstring8::InitFromCString("box");
        text.strokecolor = tmstring8::InitFromCString(c.stroke);
        text.backgroundcolor = tmstring8::InitFromCString(c.background);
        const painted_texts out = Paint({text});
        const std::string what = std::string(c.stroke) + " on " + c.background;
        ASSERT_EQ(out.lines.Count(), 1u) << what;
        const tmairport_pd_decal_line& band = out.lines[0];
        EXPECT_EQ(band.width, c.width) << what;
        EXPECT_EQ(band.style.line_scale, c.width) << what;
        EXPECT_EQ(band.style.u_start, c.u0) << what;
        EXPECT_EQ(band.style.u_end, 0.388) << what;
        EXPECT_EQ(band.style.uv_centre.x, c.u0 + (0.388 - c.u0) / 2) << what;
        EXPECT_EQ(band.style.uv_size.x, 0.388 - c.u0) << what;
        EXPECT_TRUE(band.style.keep_aspect) << what;
        EXPECT_EQ(band.style.priority, 1) << what;
        EXPECT_EQ(band.style.material.name.View(), "decal_gt_bg_sides") << what;
        EXPECT_EQ(band.style.material.texture_list[0].texture_name,
                  tmstring16::InitFromString8("tap_gt_bg_side_color"));
        EXPECT_EQ(band.style.material.uniform_list[0].value_list[0], ColorFromName(c.colour).x) << what;
        // Along the box's outline, closed.
        ASSERT_GE(band.points.Count(), 5u) << what;
        // The band repeats its first point at the end to close the ring.
        ExpectPoint(band.points[0], band.points.Last(), what);
        for (const vector2_float64& p : band.points) {
            // For "AB" at (4, 5) the glyphs take 3 + 2.5 = 5.5, so the left-aligned box is centred
            // at x = 2.75 with half sizes 3 and 2.75. Every band point must stay within those
            // bounds.
            EXPECT_LE(std::fabs(p.x - 2.75), 3 + 1e-9) << what;
            EXPECT_LE(std::fabs(p.y), 2.75 + 1e-9) << what;
        }
    }
}

TEST(GroundTexts, BackgroundOnlyForBoxAndEmptyValuesMakeNothing) {
    struct Case {
        std::string value;
        const char* background;
        size_t decals;
        size_t lines;
        double box_width;  // 0 when no box
    };
    // Only the exact code "box" adds a box decal and its band. "   " has three spaces of 1.0 each,
    // giving no glyph decals but a box 3 + 0.5 = 3.5 wide, while "AB" gives 2.75 + 0.5 = 3.25. An
    // empty value makes nothing at all.
    const Case cases[] = {
        {"AB", "none", 2, 0, 0},   {"AB", "Box", 2, 0, 0}, {"AB", "box", 3, 1, 3.25},
        {"   ", "box", 1, 1, 3.5},  // spaces: no glyph decals, a box over their advances
        {"", "box", 0, 0, 0},
    };
    for (const Case& c : cases) {
        tm_airport_pd_groundtext text = Text(c.value, {2, 5}, "center", "center");
        text.background = tmstring8::InitFromCString(c.background);
        text.strokecolor = tmstring8::InitFromCString("red");
        const painted_texts out = Paint({text});
        const std::string what = "'" + c.value + "' " + c.background;
        ASSERT_EQ(out.decals.Count(), c.decals) << what;
        EXPECT_EQ(out.lines.Count(), c.lines) << what;
        EXPECT_TRUE(out.log.empty()) << what;
        if (c.box_width > 0) {
            const tmairport_pd_decal& box = out.decals.Last();
            EXPECT_NEAR(box.outline[2].x - box.outline[0].x, c.box_width, kTolerance) << what;
            // The box is the cell height 5 plus 0.5 tall.
            EXPECT_NEAR(box.outline[0].y - box.outline[1].y, 5.5, kTolerance) << what;
        }
    }
}

TEST(GroundTexts, UnusableTextsAreLeftOutAndTheOthersPainted) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    struct Case {
        std::string what;
        vector2_float64 position;
        vector2_float64 size;
        double direction;
    };
    // Each case spoils one of size, position or direction with a zero, negative, NaN, infinite or
    // overflowing value.
    const Case cases[] = {
        {"zero width", {0, 0}, {0, 5}, 0},
        {"negative height", {0, 0}, {2, -5}, 0},
        {"NaN size", {0, 0}, {nan, 5}, 0},
        {"infinite position", {inf, 0}, {2, 5}, 0},
        {"NaN latitude", {0, nan}, {2, 5}, 0},
        {"infinite direction", {0, 0}, {2, 5}, -inf},
        {"size beyond the finite range", {0, 0}, {1e308, 1e308}, 0},
    };
    for (const Case& c : cases) {
        tm_airport_pd_groundtext bad = Text("AB", c.size);
        bad.position = c.position;
        bad.direction = c.direction;
        bad.background = tmstring8::InitFromCString("box");
        // The bad text sits between two good ones, whose glyphs A and B are the only two decals
        // expected. The bad text's box and band are left out along with it.
        const painted_texts out = Paint({Text("A"), bad, Text("B")});
        EXPECT_EQ(out.decals.Count(), 2u) << c.what;
        EXPECT_TRUE(out.lines.IsEmpty()) << c.what;
        // Named by its element, at its position where that is finite.
        ASSERT_EQ(out.log.size(), 1u) << c.what;
        // The message names the text by its index in the list, and this prefix must start at the
        // message's first character.
        EXPECT_EQ(out.log[0].rfind("ERROR:  groundtexts[1]:  its size or position is unusable", 0), 0u)
            << out.log[0];
        // A finite position is written in degrees to seven places; otherwise the message ends
        // straight after "unusable".
        EXPECT_TRUE(out.log[0].ends_with(IsFinite(c.position)
                                             ? ", at latitude 0.0000000, longitude 0.0000000: left out"
                                             : "unusable: left out"))
            << out.log[0];
        // Every decal that is kept must have finite outline points.
        for (const tmairport_pd_decal& decal : out.decals) {
            for (const vector2_float64& p : decal.outline)
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.what;
        }
    }
}

}  // namespace
