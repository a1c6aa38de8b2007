/*
 * Lays the decals and marker objects of every runway. CreateRunwayMarkings runs one runway_painter
 * per layout: Grass for surface type 0, Paved for types 1 to 4, nothing for other types. It then
 * tags each decal it added with the list and index of its pair. The painter writes back into the
 * layout: the per-end marking_cursors grow as bar, stripes and designator are laid, and
 * marking_origins move inward. The paved centre line then spans the moved origins, so the ends
 * must be painted before it. Materials, meshes and texture windows come from kMarkingRows through
 * MakeMarkingDecal, and digits from MakeDigitDecal. Skid marks draw from the shared generator, so
 * the results depend on the order of the layouts.
 */
#include "generation/tmairport_pd_runway_markings.h"

#include <cmath>
#include <string>
#include <utility>

#include "foundation/tmgeodesy.h"
#include "planar/tmlocal_coordinates.h"

namespace {

constexpr vector4_float32 kWhite = {1, 1, 1, 1};
constexpr std::string_view kMeshPrefix = "rwy_identifier_decal_";
constexpr std::string_view kContrastSuffix = "_contrast";

enum marking_material { kBar, kGlyph, kSkidPaved, kSkidGrass };

// One kMarkingRows entry. The u and v values bound the texture window, and a u_start above u_end
// mirrors it. The priority and the two flags go unchanged to tmairport_pd_decal_desc::InitMasked.
struct marking_row {
    std::string_view mesh;  // without the prefix "rwy_identifier_decal_"; empty for a flat decal
    marking_material material;
    double u_start, u_end, v_start, v_end;
    int32_t priority;
    bool keep_aspect;
    bool mask_layout;
};

// By marking type; rows 14 and 15 are the grass edge marker, which every other value also gets.
constexpr marking_row kMarkingRows[] = {
    {"", kBar, 0.787, 0.981, 0.0, 1.0, 3, true, true},                  // threshold bar
    {"piano", kGlyph, 0.257, 0.311, 0.48, 1.0, 3, false, false},        // threshold stripe
    {"l", kGlyph, 0.553, 0.647, 0.279, 0.494, 3, false, false},         // letter l
    {"r", kGlyph, 0.444, 0.532, 0.279, 0.494, 3, false, false},         // letter r
    {"c", kGlyph, 0.677, 0.758, 0.279, 0.494, 3, false, false},         // letter c
    {"h", kGlyph, 0.444, 0.532, 0.037, 0.249, 3, false, false},         // letter h
    {"t", kGlyph, 0.553, 0.647, 0.037, 0.249, 3, false, false},         // letter t
    {"aimpoint", kGlyph, 0.004, 0.181, 0.104, 1.0, 3, false, false},    // aiming point
    {"tdzone", kGlyph, 0.0, 0.181, 0.105, 1.0, 3, false, false},        // touchdown zone
    {"arrowhead", kGlyph, 0.972, 0.8, 0.52, 0.225, 3, false, false},    // arrowhead, mirrored both ways
    {"arrowshaft", kGlyph, 0.315, 0.351, 0.364, 1.0, 3, false, false},  // arrow shaft
    {"", kBar, 0.787, 0.981, 0.0, 1.0, 3, true, true},                  // side stripe
    {"", kGlyph, 0.257, 0.311, 0.48, 1.0, 3, true, false},              // grass threshold marker
    {"centerstripe", kGlyph, 0.32, 0.35, 0.364, 1.0, 3, false, false},  // centre-line stripe
    {"", kGlyph, 0.356, 0.388, 0.0, 1.0, 3, true, false},               // grass edge marker
    {"", kGlyph, 0.356, 0.388, 0.0, 1.0, 3, true, false},               // grass edge marker
    {"", kSkidPaved, 0.15, 0.3, 0.0, 1.0, 6, false, false},             // skid marks, paved
    {"", kSkidGrass, 0.15, 0.3, 0.0, 1.0, 6, false, false},             // skid marks, grass
};

// An empty name gives an empty mesh name. Otherwise, for example, "piano" with contrast gives
// "rwy_identifier_decal_piano_contrast".
tmstring8 MeshName(std::string_view name, bool contrast) {
    if (name.empty()) return tmstring8();
    tmstring8 mesh = tmstring8::FromView(kMeshPrefix);
    mesh.AppendString8(name);
    if (contrast) mesh.AppendString8(kContrastSuffix);
    return mesh;
}

// Bars and glyphs pick the plain or the contrast texture; the two skid materials ignore contrast.
// kSkidGrass leaves the switch and takes the return after it.
tmairport_pd_decal_material MarkingMaterial(marking_material material, bool contrast) {
    switch (material) {
        case kBar: {
            tmairport_pd_decal_material bar =
                MakeDecalMaterial("decal_01", "terrain_decal",
                                  contrast ? "tap_rwy_decal_variant_01" : "tap_rwy_decal_variant_00", kWhite);
            // The mask is the same texture for both variants and keeps its name.
            bar.texture_list.Add(tm_tmtexture_index_pair::InitByIndexName(
                "decal_alpha", tmstring16::InitFromString8("tap_rwy_decal_variant_00_color_mask"), true));
            return bar;
        }
        case kGlyph:
            return MakeDecalMaterial("decal_01", "terrain_decal",
                                     contrast ? "tap_rwy_decal_variant_03" : "tap_rwy_decal_variant_02",
                                     kWhite);
        case kSkidPaved:
            return MakeDecalMaterial("decal_skidmark_coarse", "terrain_decal", "tap_rwy_skidmark_coarse_00",
                                     {0.05f, 0.05f, 0.05f, 0.8f});
        case kSkidGrass:
            break;
    }
    return MakeDecalMaterial("decal_skidmark_grass_coarse", "terrain_decal", "tap_rwy_skidmark_coarse_00",
                             {0.54f, 0.47f, 0.37f, 0.2f});
}

// The material of each single fine skid mark laid by FineMarks, whatever the contrast.
tmairport_pd_decal_material FineSkidMaterial() {
    return MakeDecalMaterial("decal_skidmark_fine", "terrain_decal", "tap_rwy_skidmark_fine_00",
                             {0.02f, 0.02f, 0.02f, 0.35f});
}

// A count from a real number: truncated, at most cap, 0 for anything not positive.
int64_t CappedCount(double value, double cap) {
    // NaN and values above cap become cap, and anything not above 0 gives 0. For example 12.7 with
    // cap 47 gives 12, -3 gives 0 and NaN gives 47.
    if (!(value <= cap)) value = cap;  // NaN included
    return value > 0 ? static_cast<int64_t>(value) : 0;
}

// Marking type of a designator letter, or -1.
int32_t LetterType(char letter) {
    // Only lowercase letters match; Designator folds uppercase before asking.
    switch (letter) {
        case 'l':
            return kTmMarkingLetterL;
        case 'r':
            return kTmMarkingLetterR;
        case 'c':
            return kTmMarkingLetterC;
        case 'h':
            return kTmMarkingLetterH;
        case 't':
            return kTmMarkingLetterT;
        default:
            return -1;
    }
}

// Lays the markings of one runway layout.
class runway_painter {
public:
    // Direction, normal, marking width and heading are taken from the layout once, here. The
    // layout itself is kept for the cursors and origins that the painting moves.
    runway_painter(const vector2_float64& reference_point, tmrandom& random,
                   tmairport_pd_runway_layout& layout, tmlist<tmairport_pd_decal>& decals,
                   tmlist<tmairport_pd_object_placement>& placements)
        : reference_point_(reference_point),
          random_(random),
          layout_(layout),
          decals_(decals),
          placements_(placements),
          u_(layout.direction),
          n_(layout.normal),
          width_(layout.marking_width),
          heading_(PolarAngle(layout.direction.x, layout.direction.y)) {}

    // Both ends come first: PavedEnd moves marking_origins inward, and the centre line runs
    // between the moved origins.
    void Paved() {
        for (int e = 0; e < 2; ++e) PavedEnd(e);
        if (layout_.marking_sidelines) SideStripes();
        if (layout_.marking_centreline) {
            StripeLine(layout_.marking_origins[0], layout_.marking_origins[1], layout_.centre_stripe_length,
                       layout_.centre_stripe_gap, layout_.centre_stripe_width, {0, 0}, false);
        }
        SkidMarks(true);
    }

    // Grass runways measure everything from marking_thresholds and never move the origins. Unlike
    // the paved path, Designator runs here even for an empty identifier and still moves the cursor
    // by 12 m. The edge marker rows lie at plus and minus width/2 along n.
    void Grass() {
        for (int e = 0; e < 2; ++e) {
            if (layout_.marking_threshold[e]) GrassThreshold(e);
            if (!layout_.marking_nonumbers[e]) Designator(e);
        }
        if (layout_.marking_sidelines) {
            for (const double t : {-1.0, 1.0}) {
                StripeLine(layout_.marking_thresholds[0], layout_.marking_thresholds[1],
                           layout_.edge_marker_length, layout_.edge_marker_gap, layout_.centre_stripe_width,
                           t * (width_ / 2) * n_, true);
            }
        }
        SkidMarks(false);
    }

private:
    // The marking of a type with its anchor and axis; outline and placement are the caller's.
    tmairport_pd_decal& Add(int32_t type, const vector2_float64& anchor, const vector2_float64& axis) {
        // Returns a reference into decals_ that is good only until the next Add, so each caller
        // finishes the decal first.
        return Add(MakeMarkingDecal(type, layout_.contrast), anchor, axis);
    }
    tmairport_pd_decal& Add(tmairport_pd_decal_desc&& desc, const vector2_float64& anchor,
                            const vector2_float64& axis) {
        desc.anchor = anchor;
        desc.axis = axis;
        tmairport_pd_decal decal;
        decal.desc = std::move(desc);
        return decals_.Add(std::move(decal));
    }
    // A marking centred on its anchor, with the rectangle and the placement of one size along d.
    void AddCentred(int32_t type, const vector2_float64& centre, const vector2_float64& axis,
                    const vector2_float64& d, double along, double across) {
        // The decal keeps the axis given, while its rectangle and placement are laid along d.
        tmairport_pd_decal& decal = Add(type, centre, axis);
        decal.AppendRectangle(along, across, d, centre);
        decal.SetPlacement(centre, d, along, across);
    }

    // s is +1 at end 0 and -1 at end 1, so s·u points from threshold T into the runway. c, the
    // end's cursor, is how far along that the markings reach. The bar is centred on T, so only
    // half its length counts.
    void PavedEnd(int e) {
        const double s = e == 0 ? 1.0 : -1.0;
        const vector2_float64 su = s * u_;
        const vector2_float64& T = layout_.marking_thresholds[e];
        double& c = layout_.marking_cursors[e];

        if (layout_.marking_threshold[e]) {
            const double bar = layout_.threshold_bar_length;
            tmairport_pd_decal& decal = Add(kTmMarkingThresholdBar, T, -s * n_);
            decal.AppendRectangle(width_, bar, s * n_, T);
            decal.SetPlacement(T, -s * n_, width_, bar);
            c += bar / 2;
        }
        if (layout_.marking_piano[e]) {
            c += layout_.threshold_stripe_offset;
            const double length = layout_.threshold_stripe_length;
            const double stripe = layout_.threshold_stripe_width;
            const int32_t count = layout_.threshold_stripe_count;
            const double h = c + length / 2;
            // pitch spreads the stripes over each half beyond the side stripe. For example: width
            // 45 m, 2 m stripes, 1 m side stripe and 12 stripes give (22.5 - 2 - 0.5) · 2 / 12 =
            // 3.33 m, with centres 3, 6.33 … 19.67 m off the centre line on each side.
            const double pitch = (width_ / 2 - stripe - layout_.side_stripe_width / 2) * 2 / count;
            for (const double t : {1.0, -1.0}) {
                // Runs while 2i < count, so an odd count lays one more than count / 2 per side;
                // for example 5 gives 3 per side.
                for (int32_t i = 0; 2 * static_cast<int64_t>(i) < count; ++i) {
                    const vector2_float64 centre = T + (s * h) * u_ + (t * (1.5 * stripe + i * pitch)) * n_;
                    AddCentred(kTmMarkingThresholdStripe, centre, (-s) * u_, su, length, stripe);
                }
            }
            c += length;
        }
        if (!layout_.marking_nonumbers[e] && !layout_.identifiers[e].IsEmpty()) Designator(e);
        // The centre line starts 12 m past the last threshold marking. For example, with bar and
        // stripes only, c = 1 + 6 + 30 = 37 moves the origin 49 m inward.
        layout_.marking_origins[e] = layout_.marking_origins[e] + (s * (c + 12)) * u_;

        if (layout_.marking_aimingpoint[e]) {
            const double length = layout_.aiming_point_length;
            const double width = layout_.aiming_point_width;
            for (const double o : {1.0, -1.0}) {
                // The aiming point is measured from T alone, not from the cursor, with one stripe
                // on each side of the centre line.
                const vector2_float64 centre = T + (s * (layout_.aiming_point_distance + length / 2)) * u_ +
                                               (o * (layout_.aiming_half_gap + width / 2)) * n_;
                AddCentred(kTmMarkingAimingPoint, centre, (-s) * u_, su, length, width);
            }
        }
        // Touchdown stripes also need the aiming point, since they are cut around it. Arrows need
        // at least 30 m of extension.
        if (layout_.marking_touchdown[e] && layout_.marking_aimingpoint[e]) TouchdownZone(T, s);
        if (layout_.xtensions[e] >= 30) Arrows(e, c);
    }

    void TouchdownZone(const vector2_float64& T, double s) {
        const vector2_float64 su = s * u_;
        const double length = layout_.touchdown_stripe_length;
        const double width = layout_.touchdown_stripe_width;
        // The keep-out runs from 50 m before the aiming point to 50 m after it. Each distance d is
        // tested as the interval [d, d + length]. For example, aiming point at 300 m and 45 m
        // long, stripes 37.5 m: keep-out 250..395, so 300 is dropped and 150, 450 and 600 stay.
        const double keep_out_start = layout_.aiming_point_distance - 50;
        const double keep_out_end = layout_.aiming_point_distance + layout_.aiming_point_length + 50;
        for (const double d : layout_.touchdown_distances) {
            // Touching the aiming point's keep-out interval is no overlap.
            if (keep_out_start < d + length && keep_out_end > d) continue;
            for (const double r : {-1.0, 1.0}) {
                const vector2_float64 centre =
                    T + (s * d) * u_ + (r * (layout_.aiming_half_gap + width / 2)) * n_;
                AddCentred(kTmMarkingTouchdownZone, centre, (-s) * u_, su, length, width);
            }
        }
    }

    // The arrows in the displaced part before the threshold, tips towards it, the first tip 10 m before it.
    void Arrows(int e, double& c) {
        const double s = e == 0 ? 1.0 : -1.0;
        const vector2_float64 su = s * u_;
        const vector2_float64& T = layout_.marking_thresholds[e];
        // The cursor is reused: set to -10 m, before the threshold, then lowered by one spacing
        // per arrow. The origins have already moved, so this only changes the cursor left in the
        // layout.
        c = -10 * layout_.arrow_scale;
        const double head = layout_.arrowhead_length;
        const double shaft = layout_.arrow_shaft_length;
        // One arrow, plus one per full spacing left after the first offset, capped. For example a
        // 200 m extension gives trunc((−10 + 200 − 35) / 60) + 1 = 3 arrows, with tips 10, 70 and
        // 130 m before the threshold. A 30 m extension gives trunc(−0.25) + 1 = 1.
        const int64_t count = CappedCount(
            std::trunc((c + layout_.xtensions[e] - layout_.arrow_first_offset) / layout_.arrow_spacing) + 1,
            kTmRunwayMaxArrows);
        for (int64_t k = 0; k < count; ++k) {
            // The head is centred half its length behind the tip, and the shaft lies directly
            // behind the head.
            AddCentred(kTmMarkingArrowhead, T + (s * (c - head / 2)) * u_, (-s) * u_, su, head,
                       layout_.arrowhead_width);
            AddCentred(kTmMarkingArrowShaft, T + (s * (c - shaft / 2 - head)) * u_, (-s) * u_, su, shaft,
                       layout_.arrow_shaft_width);
            c -= layout_.arrow_spacing;
        }
    }

    // Both stripes span the paved ends (side_stripe_length) about paved_centre, at plus and minus
    // width/2, and are anchored at threshold 0.
    void SideStripes() {
        for (const double t : {1.0, -1.0}) {
            const vector2_float64 centre = layout_.paved_centre + (t * (width_ / 2)) * n_;
            tmairport_pd_decal& decal = Add(kTmMarkingSideStripe, layout_.marking_thresholds[0], u_);
            decal.AppendRectangle(layout_.side_stripe_length, layout_.side_stripe_width, u_, centre);
            decal.SetPlacement(centre, u_, layout_.side_stripe_length, layout_.side_stripe_width);
        }
    }

    // Stripes of length S and gap G from A to B in two symmetric halves with a middle stripe when the gap
    // left between them is wide: the paved centre line, or (grass_edge) one row of grass edge markers moved
    // by shift onto the runway edge, each with a marker object.
    void StripeLine(const vector2_float64& A, const vector2_float64& B, double S, double G, double w,
                    const vector2_float64& shift, bool grass_edge) {
        // Each half holds m stripes of period P = S + G, with m = trunc((g0 - S) / P) + 1, and g
        // is what is left between a half's last stripe and the midpoint. For example 1000 m with S
        // 30 and G 20: g0 500, m 10, g 20. Since 2g = 40 > 30, a middle stripe of 40 − 25 = 15 m
        // fills the gap; it is set to S once it reaches 1.1 S.
        const vector2_float64 M = Midpoint(A, B);
        const double g0 = Length(B - A) / 2;
        const double P = S + G;
        double m = std::trunc((g0 - S) / P) + 1;
        if (m > kTmRunwayMaxStripesPerHalf) m = kTmRunwayMaxStripesPerHalf;
        const double g = g0 - (m * P - G);
        const int32_t type = grass_edge ? kTmMarkingGrassEdge : kTmMarkingCentreStripe;
        const vector2_float64 edge_anchor = layout_.marking_thresholds[0];

        if (2 * g > 1.5 * G) {
            double middle = 2 * g - 1.25 * G;
            if (middle >= 1.1 * S) middle = S;
            const vector2_float64 centre = M + shift;
            tmairport_pd_decal& decal = Add(type, grass_edge ? edge_anchor : M, u_);
            decal.AppendRectangle(middle, w, u_, centre);
            decal.SetPlacement(centre, u_, middle, w);
            if (grass_edge) AddMarkerObject(centre);
        }
        const int64_t count = CappedCount(m, kTmRunwayMaxStripesPerHalf);
        for (int half = 0; half < 2; ++half) {
            // The first half runs from A and the second from M + g·u, so its last stripe ends at
            // B. Grass edge markers all anchor at threshold 0 with axis u; centre-line stripes
            // anchor at their own centres with axis -u, then u.
            const vector2_float64 start = half == 0 ? A : M + g * u_;
            const vector2_float64 axis = half == 0 ? -1.0 * u_ : u_;
            for (int64_t j = 0; j < count; ++j) {
                const vector2_float64 centre = start + (static_cast<double>(j) * P + S / 2) * u_ + shift;
                tmairport_pd_decal& decal = grass_edge ? Add(type, edge_anchor, u_) : Add(type, centre, axis);
                decal.AppendRectangle(S, w, u_, centre);
                decal.SetPlacement(centre, u_, S, w);
                if (grass_edge) AddMarkerObject(centre);
            }
        }
    }

    // Markers of grass_marker_width sit just inside each edge, with a marker object on the edge
    // itself. As with the paved bar, only half the bar length advances the cursor.
    void GrassThreshold(int e) {
        const vector2_float64& T = layout_.marking_thresholds[e];
        const double marker = layout_.grass_marker_width;
        const double bar = layout_.threshold_bar_length;
        for (const double t : {-1.0, 1.0}) {
            const vector2_float64 centre = T + (t * (width_ / 2 - marker / 2)) * n_;
            tmairport_pd_decal& decal = Add(kTmMarkingGrassThreshold, layout_.marking_thresholds[0], u_);
            decal.AppendRectangle(marker, bar, n_, centre);
            decal.SetPlacement(centre, n_, marker, bar);
            AddMarkerObject(T + (t * (width_ / 2)) * n_);
        }
        layout_.marking_cursors[e] += bar / 2;
    }

    // Placed at height 0 with the runway's heading, converted back to longitude and latitude about
    // the reference point.
    void AddMarkerObject(const vector2_float64& local) {
        tmairport_pd_object_placement placement;
        placement.position = LocalToGeodetic(reference_point_, local);
        placement.height = 0;
        placement.heading = heading_;
        placement.name = tmstring8::InitFromCString("landrider00");
        placements_.Add(std::move(placement));
    }

    // The end's identifier: its letters nearest the threshold, then its digits, each group reading left to
    // right for a pilot landing at this end.
    void Designator(int e) {
        // 12 m first, then the letters, 6 m, then the digits. For example "09L" gives the letter
        // row "l", then the row "09". Other characters, and letters other than l, r, c, h and t,
        // are dropped.
        double& c = layout_.marking_cursors[e];
        c += 12;
        std::string letters;
        std::string digits;
        for (char ch : layout_.identifiers[e].View()) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (ch >= '0' && ch <= '9') digits += ch;
            if (LetterType(ch) >= 0) letters += ch;
        }
        const double glyph_length = layout_.designator_glyph_length;
        if (!letters.empty()) {
            GlyphRow(e, letters, false);
            c += glyph_length + 6;
        }
        if (!digits.empty()) {
            GlyphRow(e, digits, true);
            c += glyph_length;
        }
    }

    void GlyphRow(int e, const std::string& glyphs, bool are_digits) {
        const double s = e == 0 ? 1.0 : -1.0;
        const vector2_float64 su = s * u_;
        const vector2_float64& T = layout_.marking_thresholds[e];
        const double c = layout_.marking_cursors[e];
        const double Lg = layout_.designator_glyph_length;
        const double Wg = layout_.designator_glyph_width;
        const double step = Wg + layout_.designator_glyph_gap;
        // Glyphs are centred across the runway, step = glyph width + gap apart; glyph i is offset
        // ((k − 1) / 2 − i) · step along s·n. For example two 7 m glyphs with a 2.33 m gap sit
        // 4.67 m to each side. The factor s mirrors the order at end 1, keeping the first glyph on
        // the landing pilot's left.
        const double k = static_cast<double>(glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const vector2_float64 centre =
                T + (s * (c + Lg / 2)) * u_ + (s * ((k - 1) / 2 - static_cast<double>(i)) * step) * n_;
            // The digit's optional desc is read directly, because only the characters 0 to 9 reach
            // a digit row.
            tmairport_pd_decal& decal =
                are_digits
                    ? Add(std::move(MakeDigitDecal(glyphs[i], layout_.contrast).desc), centre, (-s) * u_)
                    : Add(LetterType(glyphs[i]), centre, (-s) * u_);
            decal.AppendRectangle(Lg, Wg, su, centre);
            decal.SetPlacement(centre, su, Lg, Wg);
        }
    }

    // Skid areas near the touchdown points: one coarse decal per area, then fine marks in a jittered grid
    // cut to an ellipse. The cell draws happen on grass runways too, without fine marks.
    void SkidMarks(bool paved) {
        // For L of 1900 m and more: two areas 950 m long. Otherwise two areas of L/2 when L/2 is
        // at least 8 widths, else one area of min(L, 950). For example 1200 m by 30 m gives 600 /
        // 30 = 20, so two 600 m areas; 600 m by 45 m gives 6.7, so one 600 m area.
        const double L = layout_.threshold_distance;
        int areas = 1;
        double length = L >= 950 ? 950 : L;
        if (L / 2 >= 950) {
            areas = 2;
            length = 950;
        } else if ((L / 2) / width_ >= 8) {
            areas = 2;
            length = L / 2;
        }
        // k = 2 is the area measured from threshold 0 along u, and k = 1 the one from threshold 1
        // along −u, so a single area lies at end 1. This order also fixes the order of the random
        // draws.
        for (int k = areas; k >= 1; --k) {
            const double g = k == 2 ? 1.0 : -1.0;
            const vector2_float64& base = layout_.marking_thresholds[k == 2 ? 0 : 1];
            const vector2_float64 K = base + (g * (length / 2)) * u_;
            const vector2_float64 D = g * u_;
            tmairport_pd_decal& coarse =
                Add(paved ? kTmMarkingSkidPaved : kTmMarkingSkidGrass, layout_.marking_thresholds[0], u_);
            coarse.AppendRectangle(length, width_, -1.0 * D, K);
            coarse.SetPlacement(K, -1.0 * D, length, width_);
            FineMarks(paved, K, D, g, length);
        }
    }

    void FineMarks(bool paved, const vector2_float64& K, const vector2_float64& D, double g, double length) {
        // At most 950 m long: 47 rows.
        const int64_t rows = CappedCount(std::trunc(length * 0.05), 47);
        const int64_t cols = CappedCount(std::trunc(width_ * 0.2), kTmRunwayMaxSkidColumns);
        const double rows_real = static_cast<double>(rows);
        const double cols_real = static_cast<double>(cols);
        tmlist<vector2_float64> kept;
        for (int64_t i = 0; i < rows; ++i) {
            for (int64_t j = 0; j < cols; ++j) {
                // About a quarter of the cells are skipped after one draw. A kept cell draws two
                // jitters of ±10 m, scaled to the area, and survives inside the ellipse of radius
                // 0.75 (0.5625 = 0.75²) in the area's normalised coordinates.
                if (random_.Uniform(0, 1) > 0.75) continue;
                const double y1 = random_.Uniform(-10, 10);
                const double y2 = random_.Uniform(-10, 10);
                const double a = y1 / length + ((static_cast<double>(i) + 0.5) * 2 / rows_real - 1);
                const double b = y2 / width_ + ((static_cast<double>(j) + 0.5) * 2 / cols_real - 1);
                if (a * a + b * b < 0.5625) kept.Add({a, b});
            }
        }
        // Grass areas stop here after drawing, so they still consume the same draws.
        if (!paved) return;
        for (const vector2_float64& ab : kept) {
            const vector2_float64 centre = K + (length / 2 * ab.x) * D + (g * (width_ / 2 * ab.y)) * n_;
            const int32_t variant = random_.UniformInt(0, 3);
            const int32_t flip = random_.UniformInt(0, 1);
            // variant picks one quarter of the texture's u range, and flip swaps its ends to
            // mirror the mark. Marks are 10 to 30 m long and 5 m wide.
            const double u0 = variant / 4.0;
            const double u1 = u0 + 0.25;
            tmairport_pd_decal decal;
            decal.desc = tmairport_pd_decal_desc::Init(FineSkidMaterial(), tmstring8(), flip == 1 ? u1 : u0,
                                                       flip == 1 ? u0 : u1, 0, 1, false, 8, 0.0);
            tmairport_pd_decal& added = decals_.Add(std::move(decal));
            const double mark = random_.Uniform(0.5, 1.5) * 20;
            added.AppendRectangle(mark, 5, D, centre);
            added.SetPlacement(centre, D, mark, 5.0);
        }
    }

    const vector2_float64& reference_point_;
    tmrandom& random_;
    tmairport_pd_runway_layout& layout_;
    tmlist<tmairport_pd_decal>& decals_;
    tmlist<tmairport_pd_object_placement>& placements_;
    const vector2_float64 u_;
    const vector2_float64 n_;
    const double width_;
    const double heading_;  // angle of u, radians in [0, 2 pi)
};

}  // namespace

// type indexes kMarkingRows directly; a type outside the table takes the grass edge row.
tmairport_pd_decal_desc MakeMarkingDecal(int32_t type, bool contrast) {
    const bool known = type >= 0 && type < static_cast<int32_t>(std::size(kMarkingRows));
    const marking_row& row = kMarkingRows[known ? type : kTmMarkingGrassEdge];
    return tmairport_pd_decal_desc::InitMasked(
        MarkingMaterial(row.material, contrast), MeshName(row.mesh, contrast), row.u_start, row.u_end,
        row.v_start, row.v_end, row.keep_aspect, row.mask_layout, row.priority);
}

tmairport_pd_decal_desc_optional MakeDigitDecal(char digit, bool contrast) {
    tmairport_pd_decal_desc_optional result;
    if (digit < '0' || digit > '9') return result;
    // Digits sit in two rows of five: d % 5 is the column, d / 5 the row. For example "7" gives u
    // 0.68..0.76, v 0.533..0.739 and mesh "rwy_identifier_decal_7".
    const int d = digit - '0';
    const int k = d % 5;
    const int r = d / 5;
    const double u_start = 0.45 + 0.115 * k;
    const double v_start = 0.775 - 0.242 * r;
    tmairport_pd_decal_desc_optional::MoveToOptional(
        result, tmairport_pd_decal_desc::InitMasked(
                    MarkingMaterial(kGlyph, contrast), MeshName(std::string_view(&digit, 1), contrast),
                    u_start, u_start + 0.08, v_start, v_start + 0.206, false, false, 3));
    return result;
}

vector2_float64 DecalElementSize(std::string_view mesh_name) {
    struct element_size {
        std::string_view name;  // after "rwy_identifier_decal_"
        vector2_float64 plain;
        vector2_float64 contrast;
    };
    static constexpr element_size kSizes[] = {
        {"aimpoint", {8.77647765572, 58.7607984937}, {10.0, 59.99994}},
        {"arrowhead", {5.61792481336, 17.6501219725}, {6.33219612287, 18.686487786}},
        {"arrowshaft", {1.0, 20.0}, {1.55027197851, 20.3600397468}},
        {"centerstripe", {0.636368069055, 29.462933397}, {1.0, 30.0}},
        {"piano", {1.64, 29.1000000402}, {2.54244604476, 30.0}},
        {"tdzone", {2.46, 35.5666667158}, {3.56018989124, 36.6666666667}},
    };
    static constexpr element_size kGlyph = {
        "", {9.19083642334, 26.2069595476}, {10.0108830806, 27.0270062049}};
    constexpr vector2_float64 kOther = {1.0, 1.0};

    // Returns the plain or the contrast pair of the named element, chosen by the suffix. Single
    // digits and the letters c, h, l, r and t share one glyph pair. Names without the prefix, and
    // unknown names, give {1, 1}.
    if (!mesh_name.starts_with(kMeshPrefix)) return kOther;
    std::string_view rest = mesh_name.substr(kMeshPrefix.size());
    const bool contrast = rest.ends_with(kContrastSuffix);
    if (contrast) rest.remove_suffix(kContrastSuffix.size());
    if (rest.size() == 1) {
        const char ch = rest[0];
        const bool glyph =
            (ch >= '0' && ch <= '9') || ch == 'c' || ch == 'h' || ch == 'l' || ch == 'r' || ch == 't';
        if (!glyph) return kOther;
        return contrast ? kGlyph.contrast : kGlyph.plain;
    }
    for (const element_size& size : kSizes) {
        if (rest == size.name) return contrast ? size.contrast : size.plain;
    }
    return kOther;
}

void CreateRunwayMarkings(const vector2_float64& reference_point, tmrandom& random,
                          tmlist<tmairport_pd_runway_layout>& runway_layouts,
                          tmlist<tmairport_pd_decal>& decals,
                          tmlist<tmairport_pd_object_placement>& object_placements) {
    for (tmairport_pd_runway_layout& layout : runway_layouts) {
        // Decals from index first on belong to this layout and are tagged below with runway_pairs
        // and the pair index. Object placements are not tagged.
        const uint64_t first = decals.Count();
        runway_painter painter(reference_point, random, layout, decals, object_placements);
        // Surface types outside 0 .. 4 get no markings, though the painter is still built.
        if (layout.surface_type == 0) {
            painter.Grass();
        } else if (layout.surface_type >= 1 && layout.surface_type <= 4) {
            painter.Paved();
        }
        for (uint64_t d = first; d < decals.Count(); ++d) {
            decals[d].source_list = "runway_pairs";
            decals[d].source_index = layout.pair_index;
        }
    }
}
