#pragma once
// Ground texts: the words, numbers and arrows painted on the apron. A text's value is scanned into glyphs
// of a fixed cell size (tags in angle brackets: "<LB>" breaks the line, "<ARROWUP>" and the like draw
// arrows, case-insensitive), laid out line by line and aligned; every visible glyph becomes a decal cut
// from the glyph atlas (tmairport_pd_glyphs.h). A text with a "box" background also gets a tiled box decal,
// with an arrow point on one side when asked, and a painted band along the box's outline. Nothing is meshed
// here.
//
//   CreateGroundTexts(state.airport.groundtexts, state.reference_point, state.line_smoothing_distance,
//                     state.decals, state.decal_lines);
//
// Text coordinates are metres with x along the reading direction and y up the letters; decals are in
// local metres about the reference point. Pure functions of their arguments apart from the lists they
// append to and one error line per unusable text; one airport's lists on one thread.

#include <cstdint>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_decal.h"
#include "generation/tmairport_pd_decal_desc.h"

// One glyph of a text being laid out.
struct tmairport_pd_groundtext_glyph {
    float64 advance = 0;        // width the glyph takes in its line, metres
    float64 height = 0;         // height of its outline, metres
    vector2_float64 position;   // centre in text coordinates
    char character = 0;         // a space makes no decal
    vector2_float64 cell_size;  // the text's glyph cell: width, height (metres)
    tmairport_pd_decal_desc desc;

    // A glyph of a character: its advance the cell width times the character's width factor (1.0 for
    // characters without one, every byte from 128 up included), position (0, 0), desc copied.
    static tmairport_pd_groundtext_glyph InitChar(char character, const vector2_float64& size,
                                                  const tmairport_pd_decal_desc& desc);
    // An arrow glyph (character 'O'): the whole cell wide; desc taken over.
    static tmairport_pd_groundtext_glyph InitArrow(const vector2_float64& size,
                                                   tmairport_pd_decal_desc&& desc);
};

// A text laid out and aligned, in text coordinates.
struct tmairport_pd_groundtext_layout {
    tmlist<tmairport_pd_groundtext_glyph> glyphs;  // in value order, spaces included
    float64 widest = 0;                            // longest line, metres
    float64 height = 0;                            // lines times the cell height, metres
};

// The glyphs of a text's value in textcolor, in lines one cell height apart centred on y = 0, each line
// aligned at x = 0 by textalign and the block placed by objectalign ("left", "right", anything else
// centred). A "<" without a closing ">" makes the rest of the value plain characters.
tmairport_pd_groundtext_layout LayOutGroundText(const tm_airport_pd_groundtext& text);

// Replaces the decal's outline by a box of width along direction (a unit vector) and height across it,
// centred on centre (metres), with an arrow point on the side named by pointing ("down", "left", "up",
// "right"; anything else none).
void SetGroundTextBoxOutline(double width, double height, const vector2_float64& direction,
                             const vector2_float64& centre, tmairport_pd_decal& decal,
                             std::string_view pointing);

// Paints the ground texts in list order: glyph decals, then for a "box" background the box decal and its
// band (smoothed with line_smoothing_distance metres as the longest edge). reference_point is longitude,
// latitude (radians); text positions are degrees. An empty value makes nothing; a text whose position,
// size or direction is not finite, whose size is not positive or whose layout leaves the finite range is
// left out with an error line on "application".
void CreateGroundTexts(const tmlist<tm_airport_pd_groundtext>& groundtexts,
                       const vector2_float64& reference_point, double line_smoothing_distance,
                       tmlist<tmairport_pd_decal>& decals, tmlist<tmairport_pd_decal_line>& decal_lines);
