/*
 * Turns each ground text into decals. LayOutGroundText scans the value into glyphs whose widths
 * come from a per-byte factor table. A line_builder places each line as it ends and centres the
 * whole block vertically once the value is done. CreateGroundTexts then maps text coordinates onto
 * the ground through a reading direction u and an up direction v at the text's local origin. It
 * makes one rectangular decal per non-space glyph and, for a "box" background, a tiled box decal
 * and a smoothed band line along the box's outline. Each decal made for a text is then stamped
 * with the text's list name and index.
 */
#include "generation/tmairport_pd_ground_texts.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_colors.h"
#include "generation/tmairport_pd_glyphs.h"
#include "generation/tmairport_pd_problems.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmpolyline.h"

namespace {

// Every character in characters shares this width factor; a glyph of such a character is the cell
// width times factor wide.
struct advance_group {
    double factor;
    std::string_view characters;
};

constexpr advance_group kAdvanceGroups[] = {
    {0.225, ".il"},      {0.275, "I"},          {0.325, "!,:;"},
    {0.375, "Jfj"},      {0.5, " -1EFLckrstz"}, {0.625, "+/?BCHKPRSTUYZabdeghnopquvxy"},
    {0.65, "023456789"}, {0.75, "ADGNOVX"},     {0.8, "m"},
    {0.85, "%"},         {0.875, "Q"},
};

// Width factors by byte; 1.0 for every byte without a group.
constexpr std::array<double, 256> MakeAdvanceTable() {
    // Every byte starts at 1.0 and a byte listed in a group is then overwritten, so a byte listed
    // twice would take the later group's factor.
    std::array<double, 256> table{};
    for (double& factor : table) factor = 1.0;
    for (const advance_group& group : kAdvanceGroups) {
        // The cast to unsigned char makes bytes from 128 up index slots 128 to 255 instead of a
        // negative slot.
        for (const char ch : group.characters) table[static_cast<unsigned char>(ch)] = group.factor;
    }
    return table;
}
// Computed at compile time; InitChar looks a character up by its byte.
constexpr std::array<double, 256> kAdvanceFactors = MakeAdvanceTable();

// "left" 0, "right" 2, anything else 1 (centred).
int Alignment(std::string_view code) {
    if (code == "left") return 0;
    if (code == "right") return 2;
    return 1;
}

char ToUpper(char ch) {
    // Only ASCII a to z change; every other byte, those from 128 up included, passes through
    // unchanged.
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Tags are compared after this, so "<lb>", "<Lb>" and "<LB>" all break a line.
std::string UpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& ch : upper) ch = ToUpper(ch);
    return upper;
}

// Lays out the lines of one text as they end. The layout moves every earlier line up by half a cell height
// when a line ends; it is kept per line and applied once at the end, as whole multiples of the half height.
class line_builder {
public:
    line_builder(tmairport_pd_groundtext_layout& layout, int text_alignment, double cell_height)
        : layout_(layout), alignment_(text_alignment), cell_height_(cell_height), half_(cell_height / 2) {}

    void EndLine() {
        const uint64_t first = line_start_;
        const uint64_t end = layout_.glyphs.Count();
        const uint64_t index = lines_.size();
        double y = 0;
        if (last_glyph_line_ != kNone) {
            const line& previous = lines_[last_glyph_line_];
            y = previous.y + static_cast<double>(index - last_glyph_line_) * half_ - cell_height_;
        }
        double total = 0;
        for (uint64_t i = first; i < end; ++i) total += layout_.glyphs[i].advance;
        // The shift puts the line's left end at x = 0 (left), its middle at 0 (centred) or its
        // right end at 0 (right). Centred advances 1 and 2 give total 3, shift 1.5 and centres -1
        // and 0.5.
        const double shift = alignment_ == 0 ? 0 : alignment_ == 1 ? total / 2 : total;
        double running = 0;
        for (uint64_t i = first; i < end; ++i) {
            tmairport_pd_groundtext_glyph& glyph = layout_.glyphs[i];
            glyph.position.x = running + glyph.advance / 2 - shift;
            running += glyph.advance;
        }
        lines_.push_back({first, end, y});
        // Only a line that holds glyphs becomes the reference for the next line's y.
        if (end > first) last_glyph_line_ = index;
        if (total > layout_.widest) layout_.widest = total;
        // Height counts every ended line, including one with no glyphs.
        layout_.height += cell_height_;
        line_start_ = end;
    }

    // Moves every line up by half a height for each line that ended after it.
    void Finish() {
        const uint64_t count = lines_.size();
        for (uint64_t j = 0; j < count; ++j) {
            // count - 1 - j is how many lines ended after line j, so the last line keeps the y
            // EndLine gave it.
            const double y = lines_[j].y + static_cast<double>(count - 1 - j) * half_;
            for (uint64_t i = lines_[j].first; i < lines_[j].end; ++i) layout_.glyphs[i].position.y = y;
        }
    }

private:
    // Marks that no line with glyphs has ended yet, which puts the first line at y = 0.
    static constexpr uint64_t kNone = ~uint64_t{0};
    struct line {
        // first and end bound the line's glyphs in layout_.glyphs, end exclusive; a line with no
        // glyphs has first == end.
        uint64_t first;
        uint64_t end;
        double y;  // when the line ended
    };

    tmairport_pd_groundtext_layout& layout_;
    const int alignment_;
    const double cell_height_;
    const double half_;
    std::vector<line> lines_;
    // Index of the first glyph not yet in an ended line.
    uint64_t line_start_ = 0;
    // Index in lines_ of the latest line that held glyphs.
    uint64_t last_glyph_line_ = kNone;
};

// The decal of one visible glyph; the glyph's descriptor is taken over.
void AddGlyphDecal(tmairport_pd_groundtext_glyph& glyph, const vector2_float64& origin,
                   const vector2_float64& u, const vector2_float64& v, tmlist<tmairport_pd_decal>& decals) {
    // The descriptor is anchored at the glyph's centre in text coordinates, with the text's x
    // axis, before it is moved into the decal.
    glyph.desc.anchor = glyph.position;
    glyph.desc.axis = {1, 0};
    tmairport_pd_decal decal;
    decal.desc = std::move(glyph.desc);
    tmairport_pd_decal& added = decals.Add(std::move(decal));
    // Maps the text-coordinate centre onto the ground: x steps along the reading direction u and y
    // along the up direction v.
    const vector2_float64 c = origin + glyph.position.x * u + glyph.position.y * v;
    const vector2_float64 half_u = (glyph.advance / 2) * u;
    const vector2_float64 half_v = (glyph.height / 2) * v;
    // The four corners lie half the advance along u and half the height along v from c, in the
    // order (-,-), (+,-), (+,+), (-,+).
    added.outline.Reserve(4);
    added.outline.Add(c - half_u - half_v);
    added.outline.Add(c + half_u - half_v);
    added.outline.Add(c + half_u + half_v);
    added.outline.Add(c - half_u + half_v);
    added.SetPlacement(c, v, glyph.cell_size.y, glyph.cell_size.x);
}

// The tiled box behind a text and the band along its outline.
void AddBackground(const tm_airport_pd_groundtext& text, const tmairport_pd_groundtext_layout& layout,
                   const vector2_float64& origin, const vector2_float64& u, const vector2_float64& v,
                   const vector2_float64& reference_point, double line_smoothing_distance,
                   tmlist<tmairport_pd_decal>& decals, tmlist<tmairport_pd_decal_line>& decal_lines) {
    const double cell_width = text.size.x;
    // The band takes the stroke colour only when one is given and it differs from the background.
    // Otherwise it takes the background colour, starts at u 0.366 instead of 0.356, and is cell
    // width / 8 wide instead of / 4.
    const bool stroke = !text.strokecolor.IsEmpty() && !(text.strokecolor == text.backgroundcolor);
    const std::string_view band_colour = stroke ? text.strokecolor.View() : text.backgroundcolor.View();
    const double band_u0 = stroke ? 0.356 : 0.366;
    const double band_width = stroke ? cell_width / 4 : cell_width / 8;

    tmairport_pd_decal box;
    box.desc = tmairport_pd_decal_desc::Init(
        MakeDecalMaterial("decal_gt_bg_tiles", "terrain_decal", "tap_gt_bg_tiles",
                          ColorFromName(text.backgroundcolor.View())),
        tmstring8(), 0, 1, 0, 1, false, 0, 0.0);
    tmairport_pd_decal& added = decals.Add(std::move(box));
    const int object_alignment = Alignment(text.objectalign.View());
    // k places the box centre on the block that objectalign produced in LayOutGroundText. Left
    // puts the block on [0, widest], so its centre is widest / 2 along u; right puts it on
    // [-widest, 0].
    const double k = object_alignment == 0 ? 1.0 : object_alignment == 1 ? 0.0 : -1.0;
    const vector2_float64 centre = origin + (k * (layout.widest / 2)) * u;
    // The box is 0.5 m wider than the widest line and 0.5 m taller than the block, a 0.25 m margin
    // on each side.
    SetGroundTextBoxOutline(layout.widest + 0.5, layout.height + 0.5, u, centre, added, text.pointing.View());
    added.grid_direction = u;
    // A block 2 m tall gives grid edges of (2 + 0.5) / 2 = 1.25 m.
    added.grid_edge_length = (layout.height + 0.5) / 2;
    added.desc.anchor = origin;
    added.desc.axis = {1, 0};
    // The tiles repeat every 5 m both ways, in phase with the text's anchor point.
    added.SetPlacement(origin, v, 5.0, 5.0);

    tmairport_pd_decal_desc band = tmairport_pd_decal_desc::Init(
        MakeDecalMaterial("decal_gt_bg_sides", "terrain_decal", "tap_gt_bg_side", ColorFromName(band_colour)),
        tmstring8(), band_u0, 0.388, 0, 1.0, true, 1, band_width);
    // The band's uv window spans u from band_u0 to 0.388 and all of v; a stroke band has centre
    // 0.372 and width 0.032.
    band.uv_centre = {band_u0 + (0.388 - band_u0) / 2, 0.5};
    band.uv_size = {0.388 - band_u0, 1.0};
    // The band follows the box outline, arrow point included, smoothed with
    // line_smoothing_distance and then thinned.
    tmlist<vector2_float64> points =
        ThinPolyline(SmoothPolyline(added.outline, false, reference_point, line_smoothing_distance, true,
                                    25.0, 0.7504915783575618, true, 0.05, 6),
                     0.05);
    // A decal line needs two points; a box always gives them, this only guards the record.
    if (points.Count() < 2) return;
    tmairport_pd_decal_line line;
    line.points = std::move(points);
    line.width = band_width;
    line.style = std::move(band);
    decal_lines.Add(std::move(line));
}

}  // namespace

tmairport_pd_groundtext_glyph tmairport_pd_groundtext_glyph::InitChar(char character,
                                                                      const vector2_float64& size,
                                                                      const tmairport_pd_decal_desc& desc) {
    tmairport_pd_groundtext_glyph glyph;
    // With a cell 2 m wide, 'i' (factor 0.225) advances 0.45 m, and 'W', which is in no group,
    // advances the full 2 m.
    glyph.advance = size.x * kAdvanceFactors[static_cast<unsigned char>(character)];
    glyph.height = size.y;
    glyph.character = character;
    glyph.cell_size = size;
    glyph.desc = desc;
    return glyph;
}

tmairport_pd_groundtext_glyph tmairport_pd_groundtext_glyph::InitArrow(const vector2_float64& size,
                                                                       tmairport_pd_decal_desc&& desc) {
    tmairport_pd_groundtext_glyph glyph;
    glyph.advance = size.x;
    glyph.height = size.y;
    // Because 'O' is not a space, CreateGroundTexts gives the arrow a decal.
    glyph.character = 'O';
    glyph.cell_size = size;
    glyph.desc = std::move(desc);
    return glyph;
}

tmairport_pd_groundtext_layout LayOutGroundText(const tm_airport_pd_groundtext& text) {
    tmairport_pd_groundtext_layout layout;
    const vector2_float64 size = text.size;
    const std::string_view colour = text.textcolor.View();
    const std::string_view value = text.value.View();
    // Lines are aligned here by textalign; objectalign is applied to the whole block after Finish.
    line_builder lines(layout, Alignment(text.textalign.View()), size.y);
    const auto add_char = [&](char ch) {
        layout.glyphs.Add(tmairport_pd_groundtext_glyph::InitChar(ch, size, CharGlyphDescriptor(ch, colour)));
    };

    bool plain_rest = false;      // an unterminated "<" was met
    bool ended_by_break = false;  // the value so far ends with a line break
    size_t i = 0;
    while (i < value.size()) {
        const char ch = value[i];
        // Once plain_rest is set, every remaining byte, further '<' and '>' included, becomes a
        // glyph.
        if (ch != '<' || plain_rest) {
            add_char(ch);
            ended_by_break = false;
            ++i;
            continue;
        }
        const size_t close = value.find('>', i);
        // When no '>' follows, i stays put, so the loop meets this same '<' again and, with
        // plain_rest now set, adds it as a character.
        if (close == std::string_view::npos) {
            plain_rest = true;
            continue;
        }
        // The tag is the text between the brackets, uppercased; a tag that is neither LB nor
        // starts with ARROW makes nothing.
        const std::string tag = UpperCopy(value.substr(i + 1, close - i - 1));
        ended_by_break = false;
        // The rest of the tag after ARROW picks the arrow, so "<arrowup>" passes "UP".
        if (tag.size() >= 5 && tag.starts_with("ARROW")) {
            layout.glyphs.Add(tmairport_pd_groundtext_glyph::InitArrow(
                size, ArrowGlyphDescriptor(colour, std::string_view(tag).substr(5))));
        } else if (tag == "LB") {
            // An empty line keeps its height through one space.
            if (i >= 4 && UpperCopy(value.substr(i - 4, 4)) == "<LB>") add_char(' ');
            lines.EndLine();
            ended_by_break = true;
        }
        i = close + 1;
    }
    // A value ending in "<LB>" has already closed its last line, so "AB<LB>" makes one line, not
    // two; any other non-empty value closes its final line here.
    if (!value.empty() && !ended_by_break) lines.EndLine();
    lines.Finish();

    const int a = Alignment(text.textalign.View());
    const int b = Alignment(text.objectalign.View());
    // objectalign moves the whole block. Text left with object centred gives shift -widest / 2, so
    // lines starting at 0 now start at -widest / 2. Text right with object left gives +widest,
    // which puts the block on [0, widest].
    if (a != b) {
        const double shift = (a - b) * layout.widest / 2;
        for (tmairport_pd_groundtext_glyph& glyph : layout.glyphs) glyph.position.x += shift;
    }
    return layout;
}

void SetGroundTextBoxOutline(double width, double height, const vector2_float64& d, const vector2_float64& P,
                             tmairport_pd_decal& decal, std::string_view pointing) {
    const double A = width / 2;
    const double B = height / 2;
    // e is the direction turned counter-clockwise by a right angle, so with d = (1, 0) the corners
    // run TL, BL, BR, TR counter-clockwise.
    const vector2_float64 e = {-d.y, d.x};
    const vector2_float64 TL = P - A * d + B * e;
    const vector2_float64 BL = P - A * d - B * e;
    const vector2_float64 BR = P + A * d - B * e;
    const vector2_float64 TR = P + A * d + B * e;
    tmlist<vector2_float64>& outline = decal.outline;
    // The outline is cleared first because the decal may already carry one.
    outline.Clear();
    // Each arrow point is inserted between its side's two corners. The left and right points lie B
    // beyond their edge, while the down and up points lie A from the centre. Width 10 and height 4
    // give A = 5 and B = 2: the left point is 2 m beyond the left edge and the up point is 3 m
    // above the top.
    if (pointing == "down") {
        for (const vector2_float64& p : {TL, BL, P - A * e, BR, TR}) outline.Add(p);
    } else if (pointing == "left") {
        for (const vector2_float64& p : {TL, P - (A + B) * d, BL, BR, TR}) outline.Add(p);
    } else if (pointing == "up") {
        for (const vector2_float64& p : {TL, BL, BR, TR, P + A * e}) outline.Add(p);
    } else if (pointing == "right") {
        for (const vector2_float64& p : {TL, BL, BR, P + (A + B) * d, TR}) outline.Add(p);
    } else {
        for (const vector2_float64& p : {TL, BL, BR, TR}) outline.Add(p);
    }
}

void CreateGroundTexts(const tmlist<tm_airport_pd_groundtext>& groundtexts,
                       const vector2_float64& reference_point, double line_smoothing_distance,
                       tmlist<tmairport_pd_decal>& decals, tmlist<tmairport_pd_decal_line>& decal_lines) {
    for (uint64_t index = 0; index < groundtexts.Count(); ++index) {
        const tm_airport_pd_groundtext& text = groundtexts[index];
        // An empty value makes no decals and no error line.
        if (text.value.IsEmpty()) continue;
        // Reports the text as left out, adding the first load warning found for its size, position
        // or direction, checked in that order.
        const auto left_out = [index, &text] {
            // What the reader said of the value that made it so (a size of one component, read as 0).
            tmstring8 reason = tmstring8::FromView("its size or position is unusable");
            for (const std::string_view member : {"size", "position", "direction"}) {
                const tmstring8 read =
                    TakeLoadWarningHere("groundtexts", static_cast<int64_t>(index), member);
                if (read.IsEmpty()) continue;
                reason.AppendString8(" (");
                reason.AppendString8(read.View());
                reason.AppendChar(')');
                break;
            }
            TellEntryProblem(nullptr, {}, kTmProblemLeftOut, true, "groundtexts", static_cast<int64_t>(index),
                             {&text.position, 1}, reason.View(), "left out");
        };
        // These checks run before any layout, so nothing from such a text reaches the lists.
        if (!IsFinite(text.position) || !IsFinite(text.size) || !std::isfinite(text.direction) ||
            !(text.size.x > 0) || !(text.size.y > 0)) {
            left_out();
            continue;
        }
        // Direction 0 gives u = (1, 0) and v = (0, 1); direction 90 gives u = (0, -1) and v = (1,
        // 0).
        const double direction = WrapToRange(text.direction, 0, 360) * kTmRadiansPerDegree;
        const vector2_float64 v = {TmSin(direction), TmCos(direction)};   // up the letters
        const vector2_float64 u = {TmCos(direction), -TmSin(direction)};  // reading direction
        // Position x and y are degrees and are converted to radians to match the reference point.
        const vector2_float64 origin = GeodeticToLocal(
            reference_point, {text.position.x * kTmRadiansPerDegree, text.position.y * kTmRadiansPerDegree});

        // Marks where this text's decals start, so that only they get its source below.
        const uint64_t first = decals.Count();
        tmairport_pd_groundtext_layout layout = LayOutGroundText(text);
        // Every outline point lies within the block's extent of the origin; a block that does not fit the
        // finite range would paint infinities.
        if (!std::isfinite(Length(origin) + 2 * (layout.widest + layout.height) + text.size.x +
                           text.size.y)) {
            left_out();
            continue;
        }
        for (tmairport_pd_groundtext_glyph& glyph : layout.glyphs) {
            // Spaces take their advance in the line but make no decal.
            if (glyph.character != ' ') AddGlyphDecal(glyph, origin, u, v, decals);
        }
        // Any background value other than "box" adds nothing.
        if (text.background.View() == "box") {
            AddBackground(text, layout, origin, u, v, reference_point, line_smoothing_distance, decals,
                          decal_lines);
        }
        // Glyph and box decals get the source; the band line added to decal_lines does not.
        for (uint64_t d = first; d < decals.Count(); ++d) {
            decals[d].source_list = "groundtexts";
            decals[d].source_index = static_cast<int64>(index);
        }
    }
}
