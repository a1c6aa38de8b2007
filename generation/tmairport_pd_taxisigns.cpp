/*
 * Builds the meshes of taxiway signs: CreateTaxiSigns takes each sign, splits its elements into a
 * front and an optional back side at the first linebreak, and turns every element into glyphs
 * framed by FRAMEBEGINN and FRAMEEND tokens. LayoutTaxiSignSides then centres each side's glyphs
 * on x = 0 and gives each one its atlas cell, which BuildTaxiSignMeshes needs before it can emit
 * the glyph quads, fillers, frame strips and case box. A sign has three meshes: plain glyphs,
 * remaining-runway glyphs and the case. Its supports are added as premodelled objects, and every
 * sign is merged into one scene.
 */
#include "generation/tmairport_pd_taxisigns.h"

#include <cmath>
#include <utility>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_resources.h"
#include "generation/tmairport_pd_rooftop.h"
#include "generation/tmscene_gather.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmmatrix_chain.h"
#include "planar/tmshape_append.h"
#include "texture/tmtexture_cache.h"
#include "xgl/tmtexture_slot.h"

namespace {

// Log channel of every Info message in this file.
constexpr tmhashname kTaxisignsChannel = "tap_create_taxisigns";
// Passed as g to BuildSide and BuildCaseBox. CreateTaxiSigns adds 0.1 (two borders) to both the
// text width and the panel height, so the frame exactly surrounds the panel.
constexpr double kBorder = 0.05;  // frame border width g
constexpr double kCell = 0.0625;  // atlas cell width of the 16 x 8 atlases
constexpr double kRow = 0.125;    // atlas cell height

// substr clamps to the text, so a text shorter than the prefix compares unequal; an empty prefix
// always matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The advance factor of a character glyph.
double CharFactor(uint8_t c) {
    switch (c) {
        case 'I':
            return 0.15;
        case '1':
            return 0.25;
        case 'E':
        case 'F':
        case 'J':
        case 'L':
        case 'T':
            return 0.55;
        case '2':
        case '3':
        case '5':
        case '6':
        case '8':
        case '9':
        case 'B':
        case 'C':
        case 'D':
        case 'G':
        case 'N':
        case 'P':
        case 'S':
        case 'U':
        case 'X':
        case 'Z':
            return 0.6;
        case '0':
        case '7':
        case 'H':
        case 'K':
        case 'O':
        case 'Q':
        case 'R':
            return 0.61;
        case '4':
        case 'M':
        case 'V':
            return 0.67;
        case 'A':
        case 'W':
        case 'Y':
            return 0.79;
        default:
            return 1.0;
    }
}

// An atlas rectangle in texture space. A mirrored cell has u_left > u_right, and a flipped one has
// v_bottom > v_top.
struct cell {
    double u_left, u_right, v_bottom, v_top;
};

// A cell of the 16 x 8 atlases walked from base by index cells: a run wraps into the next lower row.
cell RunCell(double base, double index, double top) {
    const double h = base + index * kCell;
    const double whole = std::floor(h);
    const double u = h - whole;
    const double v_top = top - whole * kRow;
    return {u, u + kCell, v_top - kRow, v_top};
}

// The token row of a kind: v 0.625-0.75 (kinds 0, 2, 4, 5), 0.25-0.375 (kind 3), -0.125-0 (kind 1).
cell TokenRow(int32_t kind, double u_left, double u_right) {
    if (kind == kTmTaxiSignRunway) return {u_left, u_right, 0.25, 0.375};
    if (kind == kTmTaxiSignLocation) return {u_left, u_right, -0.125, 0};
    return {u_left, u_right, 0.625, 0.75};
}

// The vertical mirror of a cell; the DOWN arrows reuse the UP cells upside down.
cell Flipped(cell c) {
    std::swap(c.v_bottom, c.v_top);
    return c;
}

// The order of the tests matters: the exact HOLD and arrow names come before the prefix/suffix
// tests, so "RIGHT" never reaches the RIGHT...UP diagonal. LEFT is RIGHT's cell with u swapped. An
// unknown token gets the whole texture {0, 1, 0, 1}.
cell TokenCell(std::string_view token, int32_t kind) {
    if (token == "HOLD0") return TokenRow(kind, 0.6875, 0.75);
    if (token == "HOLD1") return TokenRow(kind, 0.75, 0.8125);
    if (StartsWith(token, "FRAME") || token.ends_with("FRAME")) {
        cell c;
        switch (kind) {
            case kTmTaxiSignDestination:
                c = {0.6015625, 0.6171875, 0.625, 0.75};
                break;
            case kTmTaxiSignRunway:
                c = {0.6015625, 0.6171875, 0.25, 0.375};
                break;
            case kTmTaxiSignLocation:
                c = {0.98125, 0.996875, 0, 0.125};
                break;
            default:
                c = {0, 0.015625, 1.0, 1.125};
                break;
        }
        // Only the opening frame is mirrored in u, so FRAMEBEGINN and FRAMEEND show the same cell
        // facing opposite ways.
        if (token.size() >= 6 && token.ends_with("BEGINN")) std::swap(c.u_left, c.u_right);
        return c;
    }
    if (token == "RIGHT") return TokenRow(kind, 0.25, 0.3125);
    if (token == "LEFT") return TokenRow(kind, 0.3125, 0.25);
    if (token == "UP") return TokenRow(kind, 0.375, 0.4375);
    if (token == "DOWN") return Flipped(TokenRow(kind, 0.375, 0.4375));
    if (StartsWith(token, "RIGHT") && token.ends_with("UP")) return TokenRow(kind, 0.3125, 0.375);
    if (StartsWith(token, "LEFT") && token.ends_with("UP")) return TokenRow(kind, 0.375, 0.3125);
    if (StartsWith(token, "RIGHT") && token.ends_with("DOWN")) return Flipped(TokenRow(kind, 0.3125, 0.375));
    if (StartsWith(token, "LEFT") && token.ends_with("DOWN")) return Flipped(TokenRow(kind, 0.375, 0.3125));
    if (token == "NE") {
        if (kind == kTmTaxiSignRunway) return {0.9375, 1.0, 0.625, 0.75};
        return {0.875, 0.9375, 0.625, 0.75};
    }
    // HALF has a cell only on remaining-runway signs, four times wider than a plain token cell;
    // elsewhere it falls to the whole texture.
    if (token == "HALF" && kind == kTmTaxiSignRemainingRunway) return {0.5, 0.75, 0.25, 0.5};
    return {0, 1, 0, 1};
}

// The punctuation cell of a destination (row v 0.625-0.75) or runway (0.25-0.375) glyph; false for other
// characters.
bool PunctuationCell(uint8_t c, int32_t kind, cell& out) {
    double u = 0;
    double w = 0.03125;
    switch (c) {
        case '*':
            u = 0.4375;
            break;
        case '/':
            u = 0.46875;
            break;
        case '-':
            u = 0.5;
            break;
        case '.':
            u = 0.53125;
            break;
        case ',':
            u = 0.5625;
            break;
        case ' ':
            u = 0.59375;
            w = 0.015625;
            break;
        default:
            return false;
    }
    out = kind == kTmTaxiSignRunway ? cell{u, u + w, 0.25, 0.375} : cell{u, u + w, 0.625, 0.75};
    return true;
}

// Letters and digits walk the atlas with RunCell from a start cell per kind. Remaining-runway
// digits instead sit four to a row in quarter cells: '6' gives u 0.5-0.75 and v 0.5-0.75.
// Punctuation is looked up only for destination and runway kinds, and anything unmatched gets a
// fallback cell per kind.
cell CharCell(uint8_t c, int32_t kind, const tmairport_pd_taxisign_glyph& glyph) {
    if (c >= 'A' && c <= 'Z') {
        const double index = c - 'A';
        if (kind == kTmTaxiSignRunway) return RunCell(0, index, 0.625);
        if (kind == kTmTaxiSignLocation) return RunCell(0.6875, index, 0.375);
        return RunCell(0, index, 1.0);
    }
    if (c >= '0' && c <= '9') {
        const int32_t d = c - '0';
        if (kind == kTmTaxiSignRemainingRunway) {
            const double u = (d % 4) * 0.25;
            const double v_top = 1.0 - (d / 4) * 0.25;
            const cell result{u, u + 0.25, v_top - 0.25, v_top};
            tmsyslog::Info(kTaxisignsChannel, "REMRWY UV = %s -- %d , %d , %d , %d -- DefauiltSize %d , %d\n",
                           static_cast<int64_t>(c), result.u_left, result.u_right, result.v_bottom,
                           result.v_top, glyph.cell_x, glyph.cell_y);
            return result;
        }
        if (kind == kTmTaxiSignRunway) return RunCell(0.625, d, 0.5);
        if (kind == kTmTaxiSignLocation) return RunCell(0.3125, d, 0.125);
        return RunCell(0.625, d, 0.875);
    }
    cell result;
    if ((kind == kTmTaxiSignDestination || kind == kTmTaxiSignRunway) && PunctuationCell(c, kind, result)) {
        return result;
    }
    if (kind == kTmTaxiSignDestination && c == 'm') return {0.625, 0.6875, 0.625, 0.75};
    if (kind == kTmTaxiSignLocation && c == ' ') return {0.953125, 0.96875, 0, 0.125};
    if (kind == kTmTaxiSignRunway) return {0, kCell, 0.625, 0.75};
    return {0, kCell, 1.0, 1.125};
}

// ASCII a-z to upper case.
tmstring8 UpperToken(std::string_view text) {
    tmstring8 token = tmstring8::InitFromCountedText(text.size(), text.data());
    for (char& c : token) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return token;
}

// True for the hold markings HOLD0 and HOLD1 (upper case), which show three glyphs each.
bool IsHoldToken(std::string_view token) {
    return token == "HOLD0" || token == "HOLD1";
}

// The glyphs of one element, appended to the side.
void LayoutElement(tmairport_pd_taxisign_side& side, const tm_airport_pd_taxisign_element& element,
                   const vector2_float64& plain_cell, const vector2_float64& remaining_runway_cell,
                   double panel) {
    const int32_t kind = TaxiSignElementKind(element.type.View());
    const vector2_float64& size = kind == kTmTaxiSignRemainingRunway ? remaining_runway_cell : plain_cell;
    side.glyphs.Add(tmairport_pd_taxisign_glyph::InitToken("FRAMEBEGINN", size, element, panel));
    const std::string_view value = element.value.View();
    WalkTaxiSignValue(value, [&](const tmairport_pd_taxisign_piece& piece) {
        if (!piece.token) {
            side.glyphs.Add(tmairport_pd_taxisign_glyph::InitChar(static_cast<uint8_t>(value[piece.begin]),
                                                                  size, element, panel));
            return true;
        }
        const tmstring8 token = UpperToken(piece.Token(value));
        const int repeats = IsHoldToken(token.View()) ? 3 : 1;
        for (int r = 0; r < repeats; ++r)
            side.glyphs.Add(tmairport_pd_taxisign_glyph::InitToken(token.View(), size, element, panel));
        return true;
    });
    side.glyphs.Add(tmairport_pd_taxisign_glyph::InitToken("FRAMEEND", size, element, panel));
}

// A face of the mesh: four corners with their texture coordinates and one normal, appended (through
// matrix when given) in the order that makes it face along the normal.
void Face(tmxglmesh_data& mesh, const matrix4_float64* matrix, const vector3_float64 (&p)[4],
          const vector2_float64 (&uv)[4], const vector3_float64& normal) {
    const vector3_float64 a = p[1] - p[0];
    const vector3_float64 b = p[2] - p[0];
    const bool along = Dot(Cross(a, b), normal) >= 0;
    const int order[2][4] = {{0, 3, 2, 1}, {0, 1, 2, 3}};
    tmshape_vertex quad[4];
    for (int k = 0; k < 4; ++k) {
        const int i = order[along ? 1 : 0][k];
        quad[k] = {p[i], normal, uv[i]};
    }
    if (matrix != nullptr) {
        AppendTransformedQuad(quad, *matrix, mesh.vertices, mesh.indices);
    } else {
        AppendQuad(quad, mesh.vertices, mesh.indices);
    }
}

// The text frame of a side in the sign frame: the front face in the plane x = +H/4 with the text along
// +y, the back face in x = -H/4 with the text along -y; text up is z.
matrix4_float64 SideMatrix(bool front, double case_height) {
    const double s = front ? 1.0 : -1.0;
    matrix4_float64 m = matrix4_float64::Identity();
    m.m[0] = 0;
    m.m[1] = s;  // text x -> sign y
    m.m[5] = 0;
    m.m[6] = 1;  // text y -> sign z
    m.m[10] = 0;
    m.m[8] = s;  // text z -> sign x
    m.m[12] = s * case_height / 4;
    return m;
}

// The glyph quads, frame strips and fillers of one side, in its text frame.
void BuildSide(const tmairport_pd_taxisign_side& side, double W, double H, double g, double a,
               tmxglmesh_data& plain, tmxglmesh_data& remaining_runway, tmxglmesh_data& case_mesh) {
    const matrix4_float64 m = SideMatrix(side.front != 0, H);
    const vector3_float64 out = {0, 0, 1};
    for (const tmairport_pd_taxisign_glyph& glyph : side.glyphs) {
        const double hw = glyph.width / 2;
        const double hh = glyph.height / 2;
        // The quad covers only width/cell_x of its cell, so the UVs are trimmed by the same share.
        // A token 0.9 of its cell wide drops 5% of the cell's u span at each end.
        const double du = (glyph.u_right - glyph.u_left) * (1 - glyph.width / glyph.cell_x) / 2;
        const double dv = (glyph.v_top - glyph.v_bottom) * (1 - glyph.height / glyph.cell_y) / 2;
        const double u0 = glyph.u_left + du;
        const double u1 = glyph.u_right - du;
        const double v0 = glyph.v_bottom + dv;
        const double v1 = glyph.v_top - dv;
        const vector3_float64 p[4] = {{glyph.x - hw, glyph.y - hh, 0},
                                      {glyph.x + hw, glyph.y - hh, 0},
                                      {glyph.x + hw, glyph.y + hh, 0},
                                      {glyph.x - hw, glyph.y + hh, 0}};
        const vector2_float64 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        Face(glyph.kind == kTmTaxiSignRemainingRunway ? remaining_runway : plain, &m, p, uv, out);
    }

    const double text = side.TextWidth();
    // Only the narrower side of a two-sided sign gets fillers, because W is the widest text plus
    // 2g. For example, with W = 3.1 and text 2.0, f = 0.5, and the fillers span ±1.0 to ±1.5,
    // leaving 0.05 for the border. The widest side gives f = 0 and is skipped by the 1 mm test.
    if (W - (2 * g + text) >= 0.001) {
        const double f = (W - 2 * g - text) / 2;
        // The u span of the filler grows with f/a, so the texture keeps its proportion however
        // wide the gap is.
        const double k = (f / a) * 0.18125;
        for (const double sign : {-1.0, 1.0}) {
            const double cx = sign * (f + text) / 2;
            const vector3_float64 p[4] = {{cx - f / 2, -a / 2, 0},
                                          {cx + f / 2, -a / 2, 0},
                                          {cx + f / 2, a / 2, 0},
                                          {cx - f / 2, a / 2, 0}};
            const vector2_float64 uv[4] = {
                {0.5 - k, 0.575}, {0.5 + k, 0.575}, {0.5 + k, 0.9375}, {0.5 - k, 0.9375}};
            Face(case_mesh, &m, p, uv, out);
        }
    }

    // End strips: full height at the outer edge, the border narrower inside; u runs up the strip.
    const double e = (H / g) / 32;
    for (const double sign : {-1.0, 1.0}) {
        const double xo = sign * W / 2;
        const double xi = sign * (W / 2 - g);
        const vector3_float64 p[4] = {
            {xo, -H / 2, 0}, {xo, H / 2, 0}, {xi, H / 2 - g, 0}, {xi, -(H / 2 - g), 0}};
        const vector2_float64 uv[4] = {
            {0.5 - e, 0.9375}, {0.5 + e, 0.9375}, {0.5 + e - 0.0625, 1.0}, {0.5 - e + 0.0625, 1.0}};
        Face(case_mesh, &m, p, uv, out);
    }
    // Top and bottom strips; u runs along the text.
    const double t = (W / g) / 32;
    for (const double sign : {-1.0, 1.0}) {
        const double yo = sign * H / 2;
        const double yi = sign * (H / 2 - g);
        const vector3_float64 p[4] = {
            {-W / 2, yo, 0}, {W / 2, yo, 0}, {W / 2 - g, yi, 0}, {-(W / 2 - g), yi, 0}};
        const vector2_float64 uv[4] = {
            {0.5 - (t + 0.0625), 0.9375}, {0.5 + (t + 0.0625), 0.9375}, {0.5 + t, 1.0}, {0.5 - t, 1.0}};
        Face(case_mesh, &m, p, uv, out);
    }
}

// The case box around the faces, in the sign frame.
void BuildCaseBox(bool one_side, double W, double H, double g, tmxglmesh_data& case_mesh) {
    const double d = H / 4;  // half the depth
    const double h = H / 2;
    const double w = W / 2;
    const double wi = W / 2 - g;
    // End caps: u up the cap, v across the depth.
    for (const double s : {-1.0, 1.0}) {
        const vector3_float64 p[4] = {{-d, s * w, -h}, {d, s * w, -h}, {d, s * w, h}, {-d, s * w, h}};
        const vector2_float64 uv[4] = {{0.5, 0}, {0.5, 0.25}, {1.0, 0.25}, {1.0, 0}};
        Face(case_mesh, nullptr, p, uv, {0, s, 0});
    }
    // Rims of the top and bottom faces at both ends, u across the depth.
    const double r = (H / 2 / g) / 32;
    for (const double z : {1.0, -1.0}) {
        for (const double s : {-1.0, 1.0}) {
            const vector3_float64 p[4] = {
                {-d, s * w, z * h}, {d, s * w, z * h}, {d, s * wi, z * h}, {-d, s * wi, z * h}};
            const vector2_float64 uv[4] = {
                {0.5 - r, 0.9375}, {0.5 + r, 0.9375}, {0.5 + r, 1.0}, {0.5 - r, 1.0}};
            Face(case_mesh, nullptr, p, uv, {0, 0, z});
        }
    }
    if (one_side) {
        // The back face: two end strips (u up the strip) and the centre.
        const double e = (H / g) / 32;
        for (const double s : {-1.0, 1.0}) {
            const vector3_float64 p[4] = {{-d, s * w, -h}, {-d, s * w, h}, {-d, s * wi, h}, {-d, s * wi, -h}};
            const vector2_float64 uv[4] = {
                {0.5 - e, 0.9375}, {0.5 + e, 0.9375}, {0.5 + e, 1.0}, {0.5 - e, 1.0}};
            Face(case_mesh, nullptr, p, uv, {-1, 0, 0});
        }
        const double c = (W / H) / 4;
        const vector3_float64 p[4] = {{-d, -wi, -h}, {-d, wi, -h}, {-d, wi, h}, {-d, -wi, h}};
        const vector2_float64 uv[4] = {{0.5 - c, 0.5}, {0.5 + c, 0.5}, {0.5 + c, 1.0}, {0.5 - c, 1.0}};
        Face(case_mesh, nullptr, p, uv, {-1, 0, 0});
    }
    // Top and bottom faces between the rims: u along the sign, v across the depth.
    const double c = W / (4 * H);
    for (const double z : {1.0, -1.0}) {
        const vector3_float64 p[4] = {{-d, -wi, z * h}, {-d, wi, z * h}, {d, wi, z * h}, {d, -wi, z * h}};
        const vector2_float64 uv[4] = {{0.5 - c, 0.25}, {0.5 + c, 0.25}, {0.5 + c, 0.5}, {0.5 - c, 0.5}};
        Face(case_mesh, nullptr, p, uv, {0, 0, z});
    }
}

// A mesh input of the sign with its texture, made for this sign alone (the cache is not searched).
tmxglmesh_data SignInput(const char* name, const char* material, const char* texture, bool clamp) {
    tmxglmesh_data input;
    input.name = tmstring8::InitFromCString(name);
    input.material_name = tmstring8::InitFromCString(material);
    input.shader_hint = tmstring8::InitFromCString("terrain_bldg");
    input.format = PlainVertexFormat();
    tmstring16 texture_name = tmstring16::InitFromCString(texture);
    const uint32 c = clamp ? 1 : 0;
    input.textures.Add(tm_tmtexture_index_pair::InitWithTexture(
        tmtexture_slot::FindByNumber(14),
        tmtexture_cache::FindOrCreate(texture_name, kTmTextureTypeRgba, kTmTextureTarget2d, 2048, 2048, 1,
                                      nullptr, true, c, c, true)));
    return input;
}

// The sign is left out for reason: an error naming it, at its position (degrees).
void SkipSign(const tmstring16& airport, const tm_airport_pd_taxisign& sign, uint64_t index,
              const char* reason) {
    TellEntryProblem(nullptr, airport, kTmProblemLeftOut, true, "taxisigns", static_cast<int64_t>(index),
                     {&sign.position, 1}, reason, "left out");
}

}  // namespace

// A case-sensitive exact match; any other type, including an empty one, is kTmTaxiSignOther.
int32_t TaxiSignElementKind(std::string_view type) {
    if (type == "location") return kTmTaxiSignLocation;
    if (type == "destination") return kTmTaxiSignDestination;
    if (type == "runway") return kTmTaxiSignRunway;
    if (type == "linebreak") return kTmTaxiSignLinebreak;
    if (type == "remainingrunway") return kTmTaxiSignRemainingRunway;
    return kTmTaxiSignOther;
}

// Sizetypes 1 to 5 have their own rows. Every other value, including 0 and negatives, gets the
// default row, which differs from 3 only in its third value, 2.0 instead of 1.5.
tmairport_pd_taxisign_size TaxiSignSize(int32_t sizetype) {
    switch (sizetype) {
        case 1:
            return {0.305, 0.457, 1.25, 0.25};
        case 2:
            return {0.381, 0.61, 1.5, 0.25};
        case 3:
            return {0.457, 0.762, 1.5, 0.25};
        case 4:
            return {1.016, 1.219, 2.0, 0.5};
        case 5:
            return {0.635, 0.762, 1.5, 0.25};
        default:
            return {0.457, 0.762, 2.0, 0.25};
    }
}

// The cell is twice as tall as wide: legend 0.457 gives 0.5223 x 1.0446.
vector2_float64 TaxiSignPlainCell(double legend) {
    return {legend * 8 / 7, legend * 16 / 7};
}

// A square cell: legend 0.457 gives 0.5493 on each side.
vector2_float64 TaxiSignRemainingRunwayCell(double legend) {
    return {legend * 125 / 104, legend * 125 / 104};
}

// Remaining-runway glyphs are square, panel by panel. Others are scaled by CharFactor. Position
// and atlas cell stay unset until LayoutTaxiSignSides.
tmairport_pd_taxisign_glyph tmairport_pd_taxisign_glyph::InitChar(
    uint8_t character, const vector2_float64& cell, const tm_airport_pd_taxisign_element& element,
    double panel_height) {
    tmairport_pd_taxisign_glyph glyph;
    glyph.character = character;
    glyph.cell_x = cell.x;
    glyph.cell_y = cell.y;
    glyph.kind = TaxiSignElementKind(element.type.View());
    glyph.width =
        glyph.kind == kTmTaxiSignRemainingRunway ? panel_height : cell.x * CharFactor(character) * 1.15;
    glyph.height = panel_height;
    return glyph;
}

tmairport_pd_taxisign_glyph tmairport_pd_taxisign_glyph::InitToken(
    std::string_view token, const vector2_float64& cell, const tm_airport_pd_taxisign_element& element,
    double panel_height) {
    tmairport_pd_taxisign_glyph glyph;
    glyph.token = tmstring8::InitFromCountedText(token.size(), token.data());
    glyph.is_token = 1;
    glyph.cell_x = cell.x;
    glyph.cell_y = cell.y;
    // Only tokens starting with FRAME and longer than four letters, the frame ends, get a
    // quarter-width cell. For legend 0.457 this is 0.1306, drawn 0.1175 wide.
    if (token.size() > 4 && StartsWith(token, "FRAME")) glyph.cell_x /= 4;
    glyph.kind = TaxiSignElementKind(element.type.View());
    glyph.width = glyph.cell_x * 0.9;
    glyph.height = panel_height;
    return glyph;
}

// The cell depends on kind, token and character, so it must run after InitChar or InitToken has
// set them.
void tmairport_pd_taxisign_glyph::SetAtlasCell() {
    const cell c = is_token ? TokenCell(token.View(), kind) : CharCell(character, kind, *this);
    u_left = c.u_left;
    u_right = c.u_right;
    v_bottom = c.v_bottom;
    v_top = c.v_top;
}

double tmairport_pd_taxisign_side::TextWidth() const {
    double width = 0;
    for (const tmairport_pd_taxisign_glyph& glyph : glyphs) width += glyph.FullWidth();
    return width;
}

// Returns one or two sides. The front keeps the elements before the first linebreak, and a back
// side is added only if elements follow it; any later linebreaks stay in the back's list.
tmlist<tmairport_pd_taxisign_side> SplitTaxiSignSides(const tm_airport_pd_taxisign& sign) {
    tmlist<tmairport_pd_taxisign_side> sides;
    tmairport_pd_taxisign_side& front = sides.Emplace();
    front.front = 1;
    front.elements = sign.elements;
    const uint64_t n = sign.elements.Count();
    for (uint64_t j = 0; j < n; ++j) {
        if (TaxiSignElementKind(sign.elements[j].type.View()) != kTmTaxiSignLinebreak) continue;
        if (j > 0) sides[0].elements.Resize(j);
        if (j + 1 < n) {
            tmairport_pd_taxisign_side& back = sides.Emplace();
            back.front = 0;
            back.elements.AppendRange(sign.elements.begin() + j + 1, n - j - 1);
        }
        break;
    }
    return sides;
}

// Only a piece spanning seven bytes is tested further; its upper-cased token must read HOLD0 or
// HOLD1 to count as three glyphs, matching LayoutElement.
uint32_t TaxiSignPieceGlyphs(std::string_view value, const tmairport_pd_taxisign_piece& piece) {
    if (!piece.token || piece.end - piece.begin != 7) return 1;
    return IsHoldToken(UpperToken(piece.Token(value)).View()) ? 3 : 1;
}

// The glyphs are cleared first, so laying the sides out again does not duplicate them. For
// example, glyphs with FullWidth 0.1 and 0.3 and no gap have text 0.4, so they centre at -0.15 and
// 0.05 and span -0.2 to 0.2. widest becomes the largest side text, and the side count is returned.
uint32_t LayoutTaxiSignSides(tmlist<tmairport_pd_taxisign_side>& sides, const vector2_float64& plain_cell,
                             const vector2_float64& remaining_runway_cell, double& widest,
                             double panel_height) {
    widest = 0;
    for (tmairport_pd_taxisign_side& side : sides) {
        tmsyslog::Info(kTaxisignsChannel, "taxi sign side %d\n", static_cast<int32_t>(side.front));
        side.glyphs.Clear();
        for (const tm_airport_pd_taxisign_element& element : side.elements)
            LayoutElement(side, element, plain_cell, remaining_runway_cell, panel_height);
        const double text = side.TextWidth();
        double before = 0;
        for (tmairport_pd_taxisign_glyph& glyph : side.glyphs) {
            glyph.x = glyph.width / 2 + before + glyph.gap_before - text / 2;
            glyph.y = 0;
            before += glyph.FullWidth();
            glyph.SetAtlasCell();
        }
        if (text > widest) widest = text;
    }
    return static_cast<uint32_t>(sides.Count());
}

// The sides must already be laid out. A single side makes BuildCaseBox close the back of the box.
void BuildTaxiSignMeshes(const tmlist<tmairport_pd_taxisign_side>& sides, double case_width,
                         double case_height, double border, double panel, tmxglmesh_data& plain,
                         tmxglmesh_data& remaining_runway, tmxglmesh_data& case_mesh) {
    for (const tmairport_pd_taxisign_side& side : sides)
        BuildSide(side, case_width, case_height, border, panel, plain, remaining_runway, case_mesh);
    BuildCaseBox(sides.Count() == 1, case_width, case_height, border, case_mesh);
}

tmairport_pd_taxisign_supports TaxiSignSupports(double case_width, double spacing) {
    tmairport_pd_taxisign_supports result;
    const double u = case_width - 0.15;
    double s = spacing;
    const double q = (u - s) / s;
    double n = q > 2 ? std::ceil(q) : 2;
    // The count is compared with metres here, as the support layout always has been.
    if ((u - (n - 1 + s)) / 2 > s / 2) n += 1;
    if (s > u) s = 0.7 * u;
    result.spacing = s;
    if (u > 0.75) {
        const uint64_t count = static_cast<uint64_t>(n);
        result.positions.Reserve(count);
        for (uint64_t k = 0; k < count; ++k)
            result.positions.Add(-(n - 1) * s / 2 + static_cast<double>(k) * s);
    } else {
        result.positions.Add(0.0);
    }
    return result;
}

// The signs are built in order into a local scene that is moved into out at the end, so out is
// replaced even when every sign is skipped.
tmxglscene& CreateTaxiSigns(tmxglscene& out, const tmstring16& airport_name,
                            const tmlist<tm_airport_pd_taxisign>& signs, const vector2_float64& reference,
                            const tmxglscene& resources) {
    tmxglscene working;
    tmsyslog::Info(kTaxisignsChannel, "generate taxi signs: %u\n", signs.Count());
    for (uint64_t si = 0; si < signs.Count(); ++si) {
        const tm_airport_pd_taxisign& sign = signs[si];
        // Signs are checked before any mesh is built; a skipped sign adds nothing and the loop
        // goes on.
        if (!std::isfinite(sign.position.x) || !std::isfinite(sign.position.y) ||
            !std::isfinite(sign.direction)) {
            SkipSign(airport_name, sign, si, "the position or the direction is not finite");
            continue;
        }
        const tmairport_pd_taxisign_size size = TaxiSignSize(sign.sizetype);
        tmlist<tmairport_pd_taxisign_side> sides = SplitTaxiSignSides(sign);
        tmsyslog::Info(kTaxisignsChannel,
                       "%s =========================================\ntaxi_sign_elements_list=%u\n",
                       sign.name, sides.Count());
        double widest = 0;
        LayoutTaxiSignSides(sides, TaxiSignPlainCell(size.legend), TaxiSignRemainingRunwayCell(size.legend),
                            widest, size.panel);
        // Adds one border (kBorder) on each side, so the widest text and the panel exactly fill
        // the frame.
        const double W = widest + 0.1;
        const double H = size.panel + 0.1;

        const vector2_float64 local = GeodeticToLocal(
            reference, {sign.position.x * kTmRadiansPerDegree, sign.position.y * kTmRadiansPerDegree});
        // The direction in degrees is turned a quarter back and wrapped to [0, 360): direction 0
        // gives 270, and direction 90 gives 0, which keeps the front text along local +y.
        const double turn = WrapToRange(sign.direction - 90, 0, 360);
        // The sign frame is rotated about z, then lifted so the bottom of the case, at -H/2, rests
        // at size.lift.
        const matrix4_float64 placement =
            ChainMatrix4({TranslationMatrix4({local.x, local.y, H / 2 + size.lift}),
                          RotationZMatrix4(-turn * kTmRadiansPerDegree)});
        if (!IsFiniteMatrix4(placement) || !std::isfinite(W)) {
            SkipSign(airport_name, sign, si, "its placement is not finite");
            continue;
        }

        tmlist<tmxglmesh_data> inputs;
        inputs.Add(SignInput("taxisigns_patch", "taxisigns_mat", "tap_taxisigns_display_00_color", true));
        inputs.Add(SignInput("taxisigns_remrwy_patch", "taxisigns_remrwy_mat",
                             "tap_taxisigns_display_01_color", true));
        inputs.Add(
            SignInput("taxisigns_case_patch", "taxisigns_case_mat", "tap_taxisigns_case_color", false));
        // The inputs are passed by index, matching the order they were added: plain glyphs,
        // remaining-runway glyphs, case.
        BuildTaxiSignMeshes(sides, W, H, kBorder, size.panel, inputs[0], inputs[1], inputs[2]);

        const tmairport_pd_taxisign_supports supports = TaxiSignSupports(W, size.spacing);
        // The supports are premodelled copies, placed as the rooftop objects are.
        for (const float64 y : supports.positions)
            PlaceRooftopObject(resources, kTmTaxiSignObjectNames[0], TranslationMatrix4({0, y, -H / 2}),
                               inputs);

        tmxglscene scene;
        scene.AddGeometry(tmstring8::InitFromCString("taxi_sign"), placement, inputs, true);
        MergeGrowing(working, scene);
    }
    // Materials are merged once, after every sign, because each sign brought its own three inputs.
    working.MergeMaterials(true);
    out = std::move(working);
    return out;
}
