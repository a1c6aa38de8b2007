#pragma once
// Taxiway signs: every TAP sign becomes one geometry "taxi_sign" of lit glyph faces (cells of two glyph
// atlases), a framed sign case and copies of the premodelled support "taxisign_support" of the resource
// scene.
//
//   tmxglscene signs;
//   CreateTaxiSigns(signs, airport_name, state.airport.taxisigns, state.reference_point, resources);
//
// A sign's text is a list of elements; each element's kind (location, destination, runway, remaining
// runway, line break) picks the colour scheme of its glyphs, and its value holds plain characters and
// tokens in angle brackets (frames, hold markings, arrows). The first line break splits the text into a
// front and a back side.
//
// Frames. Text frame of one side: x along the text (centred on the sign), y up, z out of the face. Sign
// frame: x across the sign (the front face looks along +x), y along it, z up, origin at the case centre.
// The sign frame is turned to its compass direction and stands the sign's lift above the ground in the
// local frame (metres east, north, up; tmlocal_coordinates.h). Sizes in metres; texture coordinates in
// atlas units (v upwards). Sign positions and directions are degrees (TAP records are not converted on
// loading). A sign with a number that is not finite, or whose placement is not, is left out with an error
// line; the others stay. Log lines go to "tap_create_taxisigns". One airport on one thread; the texture
// cache is shared (every sign makes three textures of its own).

#include <cstdint>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglmesh_data.h"
#include "xgl/tmxglscene.h"

// Element kinds, as TaxiSignElementKind gives them.
enum : int32_t {
    kTmTaxiSignOther = 0,
    kTmTaxiSignLocation = 1,
    kTmTaxiSignDestination = 2,
    kTmTaxiSignRunway = 3,
    kTmTaxiSignLinebreak = 4,
    kTmTaxiSignRemainingRunway = 5,
};

// The kind of an element type text: "location" 1, "destination" 2, "runway" 3, "linebreak" 4,
// "remainingrunway" 5 (exact, case-sensitive), anything else 0.
int32_t TaxiSignElementKind(std::string_view type);

// Dimensions of a sign size type, metres: legend height c, panel height a, support spacing s, lift l (the
// case bottom above the ground). Types 1..5; any other acts as 3 with a spacing of 2.0.
struct tmairport_pd_taxisign_size {
    double legend = 0;
    double panel = 0;
    double spacing = 0;
    double lift = 0;
};
tmairport_pd_taxisign_size TaxiSignSize(int32_t sizetype);

// Cell sizes (width, height; metres) of the plain glyphs, c * 8/7 by c * 16/7, and of the remaining-runway
// glyphs, c * 125/104 square.
vector2_float64 TaxiSignPlainCell(double legend);
vector2_float64 TaxiSignRemainingRunwayCell(double legend);

// One laid-out glyph of a side.
struct tmairport_pd_taxisign_glyph {
    float64 width = 0;   // advance along the text, metres
    float64 height = 0;  // the panel height
    float64 x = 0;       // centre along the text, metres
    float64 y = 0;       // centre height, always 0
    float64 u_left = 0;  // atlas cell; u_left > u_right mirrors it, v_bottom > v_top flips it
    float64 u_right = 1;
    float64 v_bottom = 0;
    float64 v_top = 1;
    uint8 character = 0;   // 0 for a token
    tmstring8 token;       // upper case
    float64 cell_x = 2.0;  // cell size, metres
    float64 cell_y = 4.0;
    float64 gap_before = 0;
    float64 gap_after = 0;
    int32 kind = 0;      // the element's kind
    uint8 is_token = 0;  // 1 for a token glyph

    // A character glyph: width = cell width * the character's factor * 1.15 ('I' 0.15; '1' 0.25; E F J L T
    // 0.55; 2 3 5 6 8 9 B C D G N P S U X Z 0.6; 0 7 H K O Q R 0.61; 4 M V 0.67; A W Y 0.79; others 1.0),
    // the panel height for the remaining-runway kind; height the panel height.
    static tmairport_pd_taxisign_glyph InitChar(uint8_t character, const vector2_float64& cell,
                                                const tm_airport_pd_taxisign_element& element,
                                                double panel_height);
    // A token glyph (token upper case): width = cell width * 0.9, the cell width first quartered for a
    // token of more than 4 characters beginning with "FRAME"; height the panel height.
    static tmairport_pd_taxisign_glyph InitToken(std::string_view token, const vector2_float64& cell,
                                                 const tm_airport_pd_taxisign_element& element,
                                                 double panel_height);

    // The atlas cell of the glyph by its kind, character or token (16 x 8 atlases of 0.0625 x 0.125 cells;
    // remaining-runway digits from a 4 x 4 atlas, each logged with its "REMRWY UV" line).
    void SetAtlasCell();

    // gap before + width + gap after.
    double FullWidth() const { return gap_before + width + gap_after; }
};

// One face of a sign: its elements and, once laid out, its glyphs.
struct tmairport_pd_taxisign_side {
    uint8 front = 1;  // 1: the first side, 0: the second
    tmlist<tm_airport_pd_taxisign_element> elements;
    tmlist<tmairport_pd_taxisign_glyph> glyphs;

    // Sum of the glyphs' full widths.
    double TextWidth() const;
};

// The sides of a sign: the front holds every element, unless the first "linebreak" element stands at
// j > 0, when it keeps elements 0 .. j - 1; elements after that line break form the back side.
tmlist<tmairport_pd_taxisign_side> SplitTaxiSignSides(const tm_airport_pd_taxisign& sign);

// One piece of an element's value as the layout reads it: a character, or a token written from a '<' to the
// next '>'. begin and end are its byte offsets in the value (a token's take in its brackets).
struct tmairport_pd_taxisign_piece {
    uint64_t begin = 0;
    uint64_t end = 0;
    bool token = false;

    // A token's text between its brackets.
    std::string_view Token(std::string_view value) const { return value.substr(begin + 1, end - begin - 2); }
};

// Where a walk over a value ended: at its end, at the piece a visit stopped at, or at a '<' without a '>'
// after it (open), from which the layout shows nothing.
struct tmairport_pd_taxisign_walk {
    uint64_t end = 0;
    bool open = false;
};

// Walks the pieces of an element's value in order, calling visit(piece) for each until it returns false.
template <class Visit>
tmairport_pd_taxisign_walk WalkTaxiSignValue(std::string_view value, const Visit& visit) {
    uint64_t i = 0;
    while (i < value.size()) {
        tmairport_pd_taxisign_piece piece{i, i + 1, false};
        if (value[i] == '<') {
            const uint64_t close = value.find('>', i);
            if (close == std::string_view::npos) return {i, true};
            piece = {i, close + 1, true};
        }
        if (!visit(piece)) return {i, false};
        i = piece.end;
    }
    return {i, false};
}

// The glyphs a piece of the value shows: three for the hold markings HOLD0 and HOLD1 (a token in any case),
// one for any other token or character.
uint32_t TaxiSignPieceGlyphs(std::string_view value, const tmairport_pd_taxisign_piece& piece);

// Lays every side out: per element a "FRAMEBEGINN" token, the value's characters and tokens ('<' to the
// next '>', upper-cased; HOLD0 and HOLD1 three times), a "FRAMEEND" token; glyphs centred on the sign and
// their atlas cells set. widest receives the widest side's text width. A '<' without a '>' ends the value
// (the conversion cuts such a value there first and names it: BoundEntryValues). Returns the number of
// sides.
uint32_t LayoutTaxiSignSides(tmlist<tmairport_pd_taxisign_side>& sides, const vector2_float64& plain_cell,
                             const vector2_float64& remaining_runway_cell, double& widest,
                             double panel_height);

// The sign's faces and case, in the sign frame: every side's glyphs (remaining-runway glyphs into
// remaining_runway, the others into plain, cells cropped to the quad's share of the glyph cell) and its
// frame and filler strips (into case_mesh), then the case box. case_width W, case_height H, border g,
// panel a; metres. Plain vertices (8 floats); every quad is appended whole or not at all.
void BuildTaxiSignMeshes(const tmlist<tmairport_pd_taxisign_side>& sides, double case_width,
                         double case_height, double border, double panel, tmxglmesh_data& plain,
                         tmxglmesh_data& remaining_runway, tmxglmesh_data& case_mesh);

// Where the supports of a case of width W stand (y along the sign, metres), with u = W - 0.15 and the
// spacing s of the size type: n = ceil((u - s) / s) when that is above 2, else 2, plus one when
// (u - (n - 1 + s)) / 2 > s / 2; the spacing becomes 0.7 u when s > u; n supports s apart centred on the
// sign when u > 0.75, else one at 0.
struct tmairport_pd_taxisign_supports {
    double spacing = 0;
    tmlist<float64> positions;
};
tmairport_pd_taxisign_supports TaxiSignSupports(double case_width, double spacing);

// Builds every sign of the list into a fresh scene that replaces out and returns out: one geometry
// "taxi_sign" per sign, then equal materials merged. airport_name names the airport in error lines;
// reference is the local frame's origin (longitude, latitude in radians); resources holds the support
// mesh (read only; without a geometry "taxisign_support" the signs have no supports).
tmxglscene& CreateTaxiSigns(tmxglscene& out, const tmstring16& airport_name,
                            const tmlist<tm_airport_pd_taxisign>& signs, const vector2_float64& reference,
                            const tmxglscene& resources);
