// Runway markings: which markings each switch draws, where they lie in the runway's own frame (metres along
// from threshold 0 and across towards the left), the descriptors of the marking kinds and digits, the sizes
// of the premodelled meshes, the grass runway's marker objects, and the skid marks' random draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_entry_bounds.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "planar/tmlocal_coordinates.h"

namespace tmairport_pd_runway_markings_test {

namespace {

// On the equator the local frame is metres of longitude and latitude without second-order terms.
const vector2_float64 kReference = {0, 0};
// Metres per radian at the equator, east and north; Geodetic divides by them to go from local
// metres back to radians.
constexpr double kEastPerRadian = 6378137.0;
constexpr double kNorthPerRadian = 6335439.0;
// All positions are compared within a nanometre, which the exact equator frame allows.
constexpr double kTolerance = 1e-9;

// Inverse of the local frame about kReference: e.g. 6378137 m east becomes 1 rad of longitude.
vector2_float64 Geodetic(const vector2_float64& local) {
    return {local.x / kEastPerRadian, local.y / kNorthPerRadian};
}

// A runway of thresholds distance metres apart, heading 30 degrees north of east, every switch off.
tm_airport_pd_rwy_pair Pair(double distance, double width, const char* material = "asphalt_runway_00") {
    // Threshold 0 sits at local (-120, 40), so the runway frame is neither centred on the
    // reference nor aligned with its axes, and the along and across projections are really
    // exercised.
    const vector2_float64 start = {-120, 40};
    // Unit vector 30 degrees from east: (cos 30°, sin 30°) ≈ (0.866, 0.5).
    const vector2_float64 u = {TmCos(kTmPi / 6), TmSin(kTmPi / 6)};
    tm_airport_pd_rwy_pair pair;
    pair.runway_pair[0].threshold = Geodetic(start);
    // Threshold 1 lies exactly distance metres along u from threshold 0.
    pair.runway_pair[1].threshold = Geodetic(start + distance * u);
    pair.width = width;
    pair.material = tmstring8::InitFromCString(material);
    return pair;
}

// Everything one marking run produces, kept together so tests can read the layouts as
// CreateRunwayMarkings left them, together with the generator's final state.
struct painted {
    tmlist<tmairport_pd_runway_layout> layouts;
    tmlist<tmairport_pd_decal> decals;
    tmlist<tmairport_pd_object_placement> placements;
    // Kept by value so the state after all draws can be compared with a replay.
    tmrandom random;

    // Metres along from threshold 0 and across towards the left of the first runway.
    double Along(const vector2_float64& p) const {
        // Signed distance past threshold 0 along the first runway's direction: 0 at threshold 0
        // and distance at threshold 1.
        return Dot(p - layouts[0].marking_thresholds[0], layouts[0].direction);
    }
    // Signed distance off the centre line along the normal, positive on the left of the direction.
    double Across(const vector2_float64& p) const {
        return Dot(p - layouts[0].marking_thresholds[0], layouts[0].normal);
    }

    // Returns pointers into decals in creation order; they are valid only while this painted
    // object lives.
    std::vector<const tmairport_pd_decal*> WithMesh(std::string_view mesh) const {
        std::vector<const tmairport_pd_decal*> found;
        for (const tmairport_pd_decal& decal : decals) {
            if (decal.desc.mesh_name.View() == mesh) found.push_back(&decal);
        }
        return found;
    }
    std::vector<const tmairport_pd_decal*> WithMaterial(std::string_view material) const {
        std::vector<const tmairport_pd_decal*> found;
        for (const tmairport_pd_decal& decal : decals) {
            if (decal.desc.material.name.View() == material) found.push_back(&decal);
        }
        return found;
    }
};

// The layout must be built first; CreateRunwayMarkings then appends decals and placements and
// moves each layout's cursors and origins, which the tests read afterwards.
painted Paint(const tm_airport_pd_rwy_pair& pair, uint32_t seed = 19) {
    painted result;
    tmlist<tm_airport_pd_rwy_pair> pairs;
    pairs.Add(pair);
    result.layouts = BuildRunwayLayout(kReference, pairs, 30.0);
    EXPECT_EQ(result.layouts.Count(), 1u);
    // A fixed seed (19 by default) makes the skid marks repeatable.
    result.random.Seed(seed);
    // The layouts are passed mutably, so cursors and origins after this call reflect the markings
    // placed.
    CreateRunwayMarkings(kReference, result.random, result.layouts, result.decals, result.placements);
    return result;
}

// The placement centre in the runway frame, and the outline's centre agrees with it.
void ExpectAt(const painted& p, const tmairport_pd_decal& decal, double along, double across,
              const std::string& what) {
    // The decal's centre must land on the expected spot in the runway frame.
    EXPECT_NEAR(p.Along(decal.centre), along, kTolerance) << what;
    EXPECT_NEAR(p.Across(decal.centre), across, kTolerance) << what;
    ASSERT_EQ(decal.outline.Count(), 4u) << what;
    // The average of the four outline points must agree with the centre, which also checks that
    // the rectangle is symmetric about it.
    const vector2_float64 middle =
        0.25 * (decal.outline[0] + decal.outline[1] + decal.outline[2] + decal.outline[3]);
    EXPECT_NEAR(p.Along(middle), along, kTolerance) << what;
    EXPECT_NEAR(p.Across(middle), across, kTolerance) << what;
}

void ExpectVector(const vector2_float64& actual, const vector2_float64& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
}

// Skid decals are recognised by material prefix, because fine marks carry no mesh name.
bool IsSkidMark(const tmairport_pd_decal& decal) {
    return decal.desc.material.name.View().starts_with("decal_skidmark");
}

// With every switch off, skid areas are the only markings drawn, and no objects are placed.
TEST(RunwayMarkings, EverySwitchOffLeavesOnlySkidMarks) {
    const painted p = Paint(Pair(1000, 30));
    ASSERT_FALSE(p.decals.IsEmpty());
    for (const tmairport_pd_decal& decal : p.decals)
        EXPECT_TRUE(IsSkidMark(decal)) << decal.desc.material.name.View();
    // 1000 m by 30 m gives two coarse areas, since 500 / 30 is at least 8.
    EXPECT_EQ(p.WithMaterial("decal_skidmark_coarse").size(), 2u);
    EXPECT_TRUE(p.placements.IsEmpty());
    // The origins still move inward by 12 m past the (empty) threshold markings.
    EXPECT_NEAR(p.Along(p.layouts[0].marking_origins[0]), 12, kTolerance);
    EXPECT_NEAR(p.Along(p.layouts[0].marking_origins[1]), 1000 - 12, kTolerance);
}

// A surface type outside the grass and paved ones produces no decals and draws nothing from the
// generator.
TEST(RunwayMarkings, SurfaceTypesOutsideGrassAndPavedGetNothing) {
    tmlist<tm_airport_pd_rwy_pair> pairs;
    pairs.Add(Pair(1000, 30));
    tmlist<tmairport_pd_runway_layout> layouts = BuildRunwayLayout(kReference, pairs, 30.0);
    // Set directly on the built layout, since no material name maps to 5.
    layouts[0].surface_type = 5;
    tmrandom random;
    random.Seed(19);
    // The state before the call is copied so that any draw would show up as a changed x0.
    const tmrandom before = random;
    tmlist<tmairport_pd_decal> decals;
    tmlist<tmairport_pd_object_placement> placements;
    CreateRunwayMarkings(kReference, random, layouts, decals, placements);
    EXPECT_TRUE(decals.IsEmpty());
    // An equal x0 shows that no random number was drawn.
    EXPECT_EQ(random.x0, before.x0);
}

// The touchdown zone is drawn only with the aiming point, and any touchdown distance whose stripes
// would overlap the aiming point is skipped. On 1000 m by 30 m this leaves 150 m at each end.
TEST(RunwayMarkings, TouchdownZoneNeedsTheAimingPointAndAvoidsIt) {
    struct Case {
        bool aiming;
        bool touchdown;
        size_t aiming_decals;
        size_t touchdown_decals;
    };
    // Per case: switches on both ends, and the expected decal counts summed over both ends.
    const Case cases[] = {
        {false, true, 0, 0},  // the touchdown switch alone draws nothing
        {true, false, 4, 0},
        {true, true, 4, 4},  // per end: the pair at 150 m; 300 m overlaps the aiming point's 200..335 m
    };
    for (const Case& c : cases) {
        tm_airport_pd_rwy_pair pair = Pair(1000, 30);
        for (tm_airport_pd_rwy& end : pair.runway_pair) {
            end.marking_aimingpoint = c.aiming;
            end.marking_touchdown = c.touchdown;
        }
        const painted p = Paint(pair);
        const std::string what =
            "aiming " + std::to_string(c.aiming) + " touchdown " + std::to_string(c.touchdown);
        // Aiming point and touchdown decals are picked out by mesh name; creation order is end 0
        // first, then end 1.
        const auto aiming = p.WithMesh("rwy_identifier_decal_aimpoint");
        const auto touchdown = p.WithMesh("rwy_identifier_decal_tdzone");
        ASSERT_EQ(aiming.size(), c.aiming_decals) << what;
        ASSERT_EQ(touchdown.size(), c.touchdown_decals) << what;
        if (c.aiming) {
            // 250 m + 35/2, 7 m half gap + 6/2; the side of the normal first at both ends.
            ExpectAt(p, *aiming[0], 267.5, 10, what);
            ExpectAt(p, *aiming[1], 267.5, -10, what);
            ExpectAt(p, *aiming[2], 1000 - 267.5, 10, what);
            ExpectAt(p, *aiming[3], 1000 - 267.5, -10, what);
        }
        // 8.5 m across is the 7 m half gap plus half the 3 m stripe width.
        if (c.touchdown_decals > 0) {
            // Centred on the listed distance; the side against the normal first at both ends.
            ExpectAt(p, *touchdown[0], 150, -8.5, what);
            ExpectAt(p, *touchdown[1], 150, 8.5, what);
            ExpectAt(p, *touchdown[2], 850, -8.5, what);
            ExpectAt(p, *touchdown[3], 850, 8.5, what);
            // along_size is negative and across_size positive, as for every decal checked in this
            // file.
            EXPECT_DOUBLE_EQ(touchdown[0]->along_size, -37.5);
            EXPECT_DOUBLE_EQ(touchdown[0]->across_size, 3.0);
        }
    }
}

// Arrows need at least 30 m of extension before threshold 0: 29.99 m gives none and 105 m gives
// two. They repeat every 60 m back from the threshold, and the cursor ends one spacing past the
// last arrow.
TEST(RunwayMarkings, DisplacedThresholdArrowsPointAtTheThreshold) {
    struct Case {
        double extension;
        size_t arrows;
    };
    // Only end 0 is extended, so all arrows belong to it.
    for (const Case& c : {Case{30, 1}, Case{29.99, 0}, Case{105, 2}}) {
        tm_airport_pd_rwy_pair pair = Pair(1000, 30);
        pair.runway_pair[0].xtension = c.extension;
        const painted p = Paint(pair);
        const std::string what = "extension " + std::to_string(c.extension);
        const auto heads = p.WithMesh("rwy_identifier_decal_arrowhead");
        const auto shafts = p.WithMesh("rwy_identifier_decal_arrowshaft");
        ASSERT_EQ(heads.size(), c.arrows) << what;
        ASSERT_EQ(shafts.size(), c.arrows) << what;
        for (size_t k = 0; k < c.arrows; ++k) {
            // The first tip 10 m before the threshold: head 15 m long, shaft 20 m behind it, 60 m apart.
            ExpectAt(p, *heads[k], -17.5 - 60.0 * k, 0, what);
            ExpectAt(p, *shafts[k], -35 - 60.0 * k, 0, what);
            // The head points against the runway direction, towards the threshold for traffic
            // coming from beyond end 0.
            ExpectVector(heads[k]->desc.axis, -1.0 * p.layouts[0].direction, what);
        }
        if (c.arrows > 0) {
            // One arrow leaves the cursor at -10 - 60 = -70 m, behind the threshold.
            EXPECT_DOUBLE_EQ(p.layouts[0].marking_cursors[0], -10 - 60.0 * c.arrows) << what;
        }
    }
}

// Designator "09L"/"27R" on a 30 m runway. A letter row starts 12 m in from the threshold and the
// digit row follows 6 m after it. The two digits sit side by side across the runway, ordered so a
// pilot landing at that end reads them left to right.
TEST(RunwayMarkings, DesignatorPutsLettersNearestTheThresholdAndReadsForThePilot) {
    tm_airport_pd_rwy_pair pair = Pair(1000, 30);
    pair.runway_pair[0].identifier = tmstring8::InitFromCString("09L");
    pair.runway_pair[1].identifier = tmstring8::InitFromCString("27R");
    const painted p = Paint(pair);
    // W 30: glyphs 5.5 wide, 16.5 long, 5.5/3 apart.
    const double length = 16.5;
    // Centre-to-centre spacing of two digits: 5.5 + 5.5 / 3 ≈ 7.33 m, so each digit sits ±3.67 m
    // off the centre line.
    const double step = 5.5 + 5.5 / 3;
    const std::vector<std::string> meshes = {"rwy_identifier_decal_l", "rwy_identifier_decal_0",
                                             "rwy_identifier_decal_9", "rwy_identifier_decal_r",
                                             "rwy_identifier_decal_2", "rwy_identifier_decal_7"};
    std::vector<const tmairport_pd_decal*> glyphs;
    for (const tmairport_pd_decal& decal : p.decals) {
        if (!IsSkidMark(decal)) glyphs.push_back(&decal);
    }
    ASSERT_EQ(glyphs.size(), meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) EXPECT_EQ(glyphs[i]->desc.mesh_name.View(), meshes[i]);
    // The letter row centre is 12 + 8.25 = 20.25 m from the threshold.
    const double letters = 12 + length / 2;
    // The digit row centre is 12 + 16.5 + 6 + 8.25 = 42.75 m.
    const double digits = 12 + length + 6 + length / 2;
    ExpectAt(p, *glyphs[0], letters, 0, "l");
    // A pilot at end 0 flies along the direction, so the left is the normal side, and the first
    // digit gets +step / 2.
    ExpectAt(p, *glyphs[1], digits, step / 2, "0 on the left of a pilot landing at end 0");
    ExpectAt(p, *glyphs[2], digits, -step / 2, "9");
    ExpectAt(p, *glyphs[3], 1000 - letters, 0, "r");
    // At end 1 the pilot faces the other way, so the first digit is on the negative normal side.
    ExpectAt(p, *glyphs[4], 1000 - digits, -step / 2, "2 on the left of a pilot landing at end 1");
    ExpectAt(p, *glyphs[5], 1000 - digits, step / 2, "7");
    // along_size is the glyph length, negated like every along_size here; across_size is the glyph
    // width.
    EXPECT_DOUBLE_EQ(glyphs[1]->along_size, -length);
    EXPECT_DOUBLE_EQ(glyphs[1]->across_size, 5.5);
    ExpectVector(glyphs[1]->desc.anchor, glyphs[1]->centre, "anchor");
    ExpectVector(glyphs[1]->desc.axis, -1.0 * p.layouts[0].direction, "axis at end 0");
    ExpectVector(glyphs[4]->desc.axis, p.layouts[0].direction, "axis at end 1");
    // The cursor passed both rows; the origin lies 12 m beyond it.
    const double cursor = 12 + length + 6 + length;
    // 12 + 16.5 + 6 + 16.5 = 51 m.
    EXPECT_DOUBLE_EQ(p.layouts[0].marking_cursors[0], cursor);
    EXPECT_NEAR(p.Along(p.layouts[0].marking_origins[0]), cursor + 12, kTolerance);
    EXPECT_NEAR(p.Along(p.layouts[0].marking_origins[1]), 1000 - cursor - 12, kTolerance);
}

// A letter is kept only if it is a runway letter ("H" here, "L" and "R" above); other characters
// are dropped. A letter row costs its length plus 6 m, and a digit row its length. Any non-empty
// identifier costs the 12 m gap, even if nothing of it is drawn.
TEST(RunwayMarkings, DesignatorKeepsOnlyDigitsAndRunwayLetters) {
    struct Case {
        const char* identifier;
        bool no_numbers;
        std::vector<std::string> meshes;
        double cursor;  // of end 0 afterwards, with threshold bar and stripes (W 30: 1 + 6 + 30)
    };
    // Worked cursors: "H" gives 37 + 12 + 16.5 + 6 = 71.5 m; "x1" gives 37 + 12 + 16.5 = 65.5 m,
    // with no 6 m since there is no letter row; no-numbers or empty stays at 37 m.
    const Case cases[] = {
        {"H", false, {"rwy_identifier_decal_h"}, 37 + 12 + 16.5 + 6},
        {"x1", false, {"rwy_identifier_decal_1"}, 37 + 12 + 16.5},
        {"09L", true, {}, 37},
        {"", false, {}, 37},
        {"Xy", false, {}, 37 + 12},  // not empty: the designator's 12 m are taken, nothing is drawn
    };
    for (const Case& c : cases) {
        tm_airport_pd_rwy_pair pair = Pair(1000, 30);
        pair.runway_pair[0].identifier = tmstring8::InitFromCString(c.identifier);
        pair.runway_pair[0].marking_nonumbers = c.no_numbers;
        pair.runway_pair[0].marking_threshold = true;
        pair.runway_pair[0].marking_piano = true;
        const painted p = Paint(pair);
        std::vector<std::string> meshes;
        for (const tmairport_pd_decal& decal : p.decals) {
            const std::string_view mesh = decal.desc.mesh_name.View();
            // Unnamed meshes (the bar and the skid marks) and the piano stripes are skipped,
            // leaving only designator glyphs.
            if (!mesh.empty() && mesh != "rwy_identifier_decal_piano") meshes.emplace_back(mesh);
        }
        EXPECT_EQ(meshes, c.meshes) << c.identifier;
        // The origin always lies 12 m past the cursor, whatever was drawn.
        EXPECT_DOUBLE_EQ(p.layouts[0].marking_cursors[0], c.cursor) << c.identifier;
        EXPECT_NEAR(p.Along(p.layouts[0].marking_origins[0]), c.cursor + 12, kTolerance) << c.identifier;
    }
}

// Threshold markings on end 1 of a 60 m runway: a bar across the whole width at the threshold,
// then 16 stripes inside it.
TEST(RunwayMarkings, ThresholdBarAndStripesSpreadAcrossTheWidth) {
    tm_airport_pd_rwy_pair pair = Pair(1000, 60);
    pair.runway_pair[1].marking_threshold = true;
    pair.runway_pair[1].marking_piano = true;
    const painted p = Paint(pair);
    // The bar at threshold 1, across the whole width.
    const tmairport_pd_decal& bar = p.decals[0];
    EXPECT_EQ(bar.desc.material.texture_list.Count(), 2u);
    ExpectAt(p, bar, 1000, 0, "bar");
    // The bar lies across the runway along the normal, so its along_size is the runway width (60)
    // and its across_size the bar thickness (2).
    EXPECT_DOUBLE_EQ(bar.along_size, -60);
    EXPECT_DOUBLE_EQ(bar.across_size, 2);
    ExpectVector(bar.desc.anchor, p.layouts[0].marking_thresholds[1], "bar anchor");
    ExpectVector(bar.desc.axis, p.layouts[0].normal, "bar axis at end 1");

    const auto stripes = p.WithMesh("rwy_identifier_decal_piano");
    // 60 m falls in the 16-stripe band.
    ASSERT_EQ(stripes.size(), 16u);
    // Pitch (30 - 2 - 0.5) * 2 / 16 = 3.4375 m, the first centre 3 m from the centre line, the side of the
    // normal first.
    const double along = 1000 - (1 + 6 + 15);
    for (int i = 0; i < 8; ++i) {
        ExpectAt(p, *stripes[i], along, 3 + 3.4375 * i, "stripe " + std::to_string(i));
        ExpectAt(p, *stripes[8 + i], along, -(3 + 3.4375 * i), "stripe " + std::to_string(8 + i));
    }
    // The cursor at end 1 advanced by the bar half, the offset and the stripe length: 37 m.
    EXPECT_DOUBLE_EQ(p.layouts[0].marking_cursors[1], 1 + 6 + 30);
}

// The centre line is built in two mirrored halves from the origins towards the middle, and a
// middle stripe fills any gap that is wide enough.
TEST(RunwayMarkings, CentreLineIsSymmetricWithAMiddleStripeWhenTheGapIsWide) {
    struct Case {
        double distance;
        double middle;  // length of the middle stripe, 0 for none
        int per_half;
    };
    // Origins 12 m inside the thresholds: half-length g0, stripes of 30 m every 50 m, g the rest.
    const Case cases[] = {
        {1000, 0, 10},   // g0 488: g 8, no middle stripe
        {1024, 15, 10},  // g0 500: g 20, middle 2 * 20 - 25
        {1064, 30, 10},  // g0 520: g 40, 55 is over 1.1 * 30: a full stripe
    };
    for (const Case& c : cases) {
        tm_airport_pd_rwy_pair pair = Pair(c.distance, 30);
        pair.marking_centreline = true;
        const painted p = Paint(pair);
        const std::string what = "distance " + std::to_string(c.distance);
        const auto stripes = p.WithMesh("rwy_identifier_decal_centerstripe");
        // The middle stripe, when present, is created first.
        const size_t middle = c.middle > 0 ? 1 : 0;
        ASSERT_EQ(stripes.size(), middle + 2 * c.per_half) << what;
        const double g0 = c.distance / 2 - 12;
        // The last of n stripes ends 50n - 20 m past the origin, so g is what is left to the
        // middle: e.g. 488 - 480 = 8 m for 1000 m.
        const double g = g0 - (c.per_half * 50 - 20);
        const vector2_float64 u = p.layouts[0].direction;
        if (middle) {
            ExpectAt(p, *stripes[0], c.distance / 2, 0, what + " middle");
            EXPECT_NEAR(stripes[0]->along_size, -c.middle, kTolerance) << what;
            ExpectVector(stripes[0]->desc.axis, u, what);
        }
        for (int j = 0; j < c.per_half; ++j) {
            const tmairport_pd_decal& first = *stripes[middle + j];
            const tmairport_pd_decal& second = *stripes[middle + c.per_half + j];
            ExpectAt(p, first, 12 + 50.0 * j + 15, 0, what + " half 0");
            // The second half starts g past the middle, so its stripes mirror the first half's
            // about the middle.
            ExpectAt(p, second, c.distance / 2 + g + 50.0 * j + 15, 0, what + " half 1");
            ExpectVector(first.desc.axis, -1.0 * u, what);
            ExpectVector(second.desc.axis, u, what);
        }
        // Mirror images of each other about the middle.
        EXPECT_NEAR(
            p.Along(stripes[middle + c.per_half - 1]->centre) + p.Along(stripes[middle + c.per_half]->centre),
            c.distance, kTolerance)
            << what;
    }
}

// Side stripes span the paved length, not the threshold distance, so the extension at end 0
// lengthens them.
TEST(RunwayMarkings, SideStripesRunAlongThePavementEdges) {
    tm_airport_pd_rwy_pair pair = Pair(1000, 30);
    pair.marking_sidelines = true;
    pair.runway_pair[0].xtension = 20;
    const painted p = Paint(pair);
    ASSERT_GE(p.decals.Count(), 2u);
    // Centred between the paved ends (-20 and 1000), on the edges.
    ExpectAt(p, p.decals[0], 490, 15, "left edge");
    ExpectAt(p, p.decals[1], 490, -15, "right edge");
    // Paved length 1000 + 20 = 1020 m.
    EXPECT_DOUBLE_EQ(p.decals[0].along_size, -1020);
    ExpectVector(p.decals[0].desc.anchor, p.layouts[0].marking_thresholds[0], "anchor");
}

// Coarse skid areas sit at the threshold ends and are at most 950 m long, with the runway's full
// width.
TEST(RunwayMarkings, SkidAreasFollowTheLengthAndTheWidth) {
    struct Case {
        double distance;
        double width;
        std::vector<double> centres;  // along, in the order made
        double length;
    };
    // 2500 m by 45 m: 1250 / 45 is at least 8, giving two areas of 950 m running 0 to 950 and 1550
    // to 2500.
    const Case cases[] = {
        {1000, 30, {250, 750}, 500},  // 500 / 30 >= 8: two areas of L/2
        {1000, 80, {525}, 950},       // 500 / 80 < 8: one of 950, reaching in from threshold 1
        {700, 80, {350}, 700},        // one area of the whole length
        {2500, 45, {475, 2025}, 950},
    };
    for (const Case& c : cases) {
        // Each case uses only default switches, so the coarse skid areas are the only coarse
        // decals.
        const painted p = Paint(Pair(c.distance, c.width));
        const std::string what = std::to_string(c.distance) + " x " + std::to_string(c.width);
        const auto areas = p.WithMaterial("decal_skidmark_coarse");
        ASSERT_EQ(areas.size(), c.centres.size()) << what;
        for (size_t k = 0; k < areas.size(); ++k) {
            ExpectAt(p, *areas[k], c.centres[k], 0, what);
            EXPECT_DOUBLE_EQ(areas[k]->along_size, -c.length) << what;
            EXPECT_DOUBLE_EQ(areas[k]->across_size, c.width) << what;
            EXPECT_EQ(areas[k]->desc.priority, 6) << what;
        }
    }
}

// The draws of the skid marks, replayed: the cell draws of every area, then three draws for each fine mark
// of a paved runway. Returns the number of fine marks.
int ReplaySkidDraws(tmrandom& random, const std::vector<double>& lengths, double width, bool paved) {
    // The test holds CreateRunwayMarkings to exactly this draw order by comparing generator states
    // afterwards; any extra, missing or reordered draw fails it.
    int marks = 0;
    for (const double length : lengths) {
        // One row per 20 m of area: 500 m gives 25 rows, and 950 m gives 47.
        const int rows = static_cast<int>(length * 0.05);
        // One column per 5 m of width, capped at 100: 30 m gives 6 columns and 600 m gives 100.
        const int cols = std::min(static_cast<int>(width * 0.2), 100);
        int kept = 0;
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) {
                // A cell whose first draw is above 0.75 is skipped and costs no jitter draws.
                if (random.Uniform(0, 1) > 0.75) continue;
                // Up to ±10 m of jitter, scaled to the area's half size, added to the cell
                // centre's position in [-1, 1].
                const double a = random.Uniform(-10, 10) / length + ((i + 0.5) * 2 / rows - 1);
                const double b = random.Uniform(-10, 10) / width + ((j + 0.5) * 2 / cols - 1);
                // A mark is kept inside the ellipse of radius 0.75, since 0.75² = 0.5625.
                if (a * a + b * b < 0.5625) ++kept;
            }
        }
        // Grass draws the cells like paved runways but places no fine marks, so its per-mark draws
        // are missing.
        if (!paved) continue;
        for (int k = 0; k < kept; ++k) {
            random.UniformInt(0, 3);
            random.UniformInt(0, 1);
            random.Uniform(0.5, 1.5);
        }
        marks += kept;
    }
    return marks;
}

// Fine marks and the generator's final state must equal the replay, for paved and grass runways
// and for the 100-column cap.
TEST(RunwayMarkings, SkidMarksDrawCellsThenMarksAndGrassDrawsWithoutMarks) {
    struct Case {
        const char* material;
        double width;
        bool paved;
    };
    // A 600 m width gives one 950 m area (500 / 600 is under 8) and 120 columns capped to 100.
    for (const Case& c : {Case{"asphalt", 30, true}, Case{"grass", 30, false}, Case{"asphalt", 600, true}}) {
        const painted p = Paint(Pair(1000, c.width, c.material), 7);
        tmrandom replay;
        replay.Seed(7);
        const std::vector<double> lengths =
            c.width == 30 ? std::vector<double>{500, 500} : std::vector<double>{950};
        const int marks = ReplaySkidDraws(replay, lengths, c.width, c.paved);
        const std::string what = std::string(c.material) + " " + std::to_string(c.width);
        EXPECT_EQ(p.WithMaterial("decal_skidmark_fine").size(), static_cast<size_t>(marks)) << what;
        if (c.paved) {
            EXPECT_GT(marks, 0) << what;
        }
        // The whole visible generator state must match, not just the mark count.
        EXPECT_EQ(p.random.x0, replay.x0) << what;
        EXPECT_EQ(p.random.x3, replay.x3) << what;
        EXPECT_EQ(p.random.carry, replay.carry) << what;
    }
}

// Fine marks lie inside their area's ellipse, each uses one quarter of the texture's u range on a
// quarter boundary, and each is 5 m wide and 10 to 30 m long.
TEST(RunwayMarkings, FineSkidMarksLieInTheirAreaWithAQuarterOfTheTexture) {
    const painted p = Paint(Pair(1000, 30));
    const auto marks = p.WithMaterial("decal_skidmark_fine");
    ASSERT_FALSE(marks.empty());
    for (const tmairport_pd_decal* mark : marks) {
        const double along = p.Along(mark->centre);
        const double across = p.Across(mark->centre);
        // Inside the ellipse of 0.75 times the area's half sizes (plus the 10 m jitter's share).
        const double a = (along < 500 ? along - 250 : along - 750) / 250;
        const double b = across / 15;
        EXPECT_LT(a * a + b * b, 0.5625 + 1e-9);
        EXPECT_EQ(mark->desc.priority, 8);
        // u spans exactly 0.25 and starts at 0, 0.25, 0.5 or 0.75, in either direction.
        EXPECT_DOUBLE_EQ(std::fabs(mark->desc.u_end - mark->desc.u_start), 0.25);
        EXPECT_DOUBLE_EQ(std::fmod(std::min(mark->desc.u_start, mark->desc.u_end), 0.25), 0.0);
        // Length lies in [10, 30) m.
        EXPECT_GE(-mark->along_size, 10.0);
        EXPECT_LT(-mark->along_size, 30.0);
        EXPECT_DOUBLE_EQ(mark->across_size, 5.0);
        EXPECT_TRUE(mark->desc.mesh_name.IsEmpty());
    }
}

// A grass runway marks its threshold and edges with marker decals and places one object on each of
// them. Its skid areas use the grass material and have no fine marks.
TEST(RunwayMarkings, GrassRunwayPlacesMarkerObjectsAtTheMarkers) {
    tm_airport_pd_rwy_pair pair = Pair(1000, 30, "grass_runway");
    pair.marking_sidelines = true;
    pair.runway_pair[0].marking_threshold = true;
    pair.runway_pair[1].marking_threshold = true;
    pair.runway_pair[0].identifier = tmstring8::InitFromCString("12");
    const painted p = Paint(pair);
    // Each object's heading is the runway's polar angle, here 30 degrees.
    const double heading = PolarAngle(p.layouts[0].direction.x, p.layouts[0].direction.y);
    EXPECT_NEAR(heading, kTmPi / 6, 1e-12);

    // Threshold markers: 4 m wide across, their objects on the runway's edge at the threshold.
    std::vector<const tmairport_pd_decal*> thresholds;
    std::vector<const tmairport_pd_decal*> edges;
    for (const tmairport_pd_decal& decal : p.decals) {
        // Threshold and edge markers are told apart by their descriptors' u_start.
        if (decal.desc.u_start == 0.257) thresholds.push_back(&decal);
        if (decal.desc.u_start == 0.356) edges.push_back(&decal);
    }
    ASSERT_EQ(thresholds.size(), 4u);
    // 4 m markers inside the 15 m edges are centred at ±13 m, right side first.
    ExpectAt(p, *thresholds[0], 0, -13, "threshold marker right");
    ExpectAt(p, *thresholds[1], 0, 13, "threshold marker left");
    ExpectAt(p, *thresholds[3], 1000, 13, "end 1");
    EXPECT_EQ(p.WithMesh("rwy_identifier_decal_1").size(), 1u);
    EXPECT_EQ(p.WithMaterial("decal_skidmark_grass_coarse").size(), 2u);
    EXPECT_TRUE(p.WithMaterial("decal_skidmark_fine").empty());

    // One object per marker: the four threshold objects first, then the edge objects.
    ASSERT_EQ(p.placements.Count(), thresholds.size() + edges.size());
    const tmairport_pd_runway_layout& layout = p.layouts[0];
    const double expected_across[] = {-15, 15, -15, 15};
    for (size_t i = 0; i < 4; ++i) {
        // Threshold objects sit on the runway edge itself (±15 m), not at the decal centre, right
        // then left at each end.
        const vector2_float64 local = layout.marking_thresholds[i / 2] + expected_across[i] * layout.normal;
        const vector2_float64 expected = LocalToGeodetic(kReference, local);
        EXPECT_NEAR(p.placements[i].position.x, expected.x, 1e-15) << i;
        EXPECT_NEAR(p.placements[i].position.y, expected.y, 1e-15) << i;
    }
    // Edge markers: one row per side, right side first, each object at its marker's centre.
    ASSERT_FALSE(edges.empty());
    for (size_t k = 0; k < edges.size(); ++k) {
        const tmairport_pd_object_placement& placement = p.placements[4 + k];
        const vector2_float64 expected = LocalToGeodetic(kReference, edges[k]->centre);
        // Exact equality: the object's position is converted from the same decal centre.
        EXPECT_EQ(placement.position.x, expected.x) << k;
        EXPECT_EQ(placement.position.y, expected.y) << k;
        EXPECT_NEAR(std::fabs(p.Across(edges[k]->centre)), 15, kTolerance);
        EXPECT_EQ(placement.name.View(), "landrider00");
        EXPECT_DOUBLE_EQ(placement.heading, heading);
        EXPECT_DOUBLE_EQ(placement.height, 0);
        ExpectVector(edges[k]->desc.anchor, p.layouts[0].marking_thresholds[0], "edge anchor");
    }
    EXPECT_LT(p.Across(edges.front()->centre), 0);
    EXPECT_GT(p.Across(edges.back()->centre), 0);
}

// Descriptors by marking type. Contrast changes the diffuse texture and adds "_contrast" to any
// mesh name. The cases show types -1 and 18 falling back to type 15's descriptor, and types 16 and
// 17 ignoring contrast.
TEST(RunwayMarkings, MarkingDescriptorsByType) {
    struct Case {
        int32_t type;
        bool contrast;
        const char* mesh;
        const char* diffuse;
        double u_start, u_end, v_start, v_end;
        int32_t priority;
        bool keep_aspect;
        bool mask_layout;
    };
    // Type 9 runs u and v from the larger to the smaller value, so its texture range is reversed
    // in both.
    const Case cases[] = {
        {0, false, "", "tap_rwy_decal_variant_00_color", 0.787, 0.981, 0.0, 1.0, 3, true, true},
        {0, true, "", "tap_rwy_decal_variant_01_color", 0.787, 0.981, 0.0, 1.0, 3, true, true},
        {1, true, "rwy_identifier_decal_piano_contrast", "tap_rwy_decal_variant_03_color", 0.257, 0.311, 0.48,
         1.0, 3, false, false},
        {9, false, "rwy_identifier_decal_arrowhead", "tap_rwy_decal_variant_02_color", 0.972, 0.8, 0.52,
         0.225, 3, false, false},
        {12, true, "", "tap_rwy_decal_variant_03_color", 0.257, 0.311, 0.48, 1.0, 3, true, false},
        {15, false, "", "tap_rwy_decal_variant_02_color", 0.356, 0.388, 0.0, 1.0, 3, true, false},
        {-1, false, "", "tap_rwy_decal_variant_02_color", 0.356, 0.388, 0.0, 1.0, 3, true, false},
        {18, false, "", "tap_rwy_decal_variant_02_color", 0.356, 0.388, 0.0, 1.0, 3, true, false},
        {16, true, "", "tap_rwy_skidmark_coarse_00_color", 0.15, 0.3, 0.0, 1.0, 6, false, false},
        {17, false, "", "tap_rwy_skidmark_coarse_00_color", 0.15, 0.3, 0.0, 1.0, 6, false, false},
    };
    for (const Case& c : cases) {
        // Built directly from the type and contrast flag, without any runway.
        const tmairport_pd_decal_desc desc = MakeMarkingDecal(c.type, c.contrast);
        const std::string what = "type " + std::to_string(c.type) + (c.contrast ? " contrast" : "");
        EXPECT_EQ(desc.mesh_name.View(), c.mesh) << what;
        ASSERT_GE(desc.material.texture_list.Count(), 1u) << what;
        EXPECT_EQ(desc.material.texture_list[0].texture_name, tmstring16::InitFromString8(c.diffuse)) << what;
        EXPECT_EQ(desc.u_start, c.u_start) << what;
        EXPECT_EQ(desc.u_end, c.u_end) << what;
        EXPECT_EQ(desc.v_start, c.v_start) << what;
        EXPECT_EQ(desc.v_end, c.v_end) << what;
        EXPECT_EQ(desc.priority, c.priority) << what;
        EXPECT_EQ(desc.keep_aspect, c.keep_aspect) << what;
        EXPECT_EQ(desc.mask_layout, c.mask_layout) << what;
    }
    // The bar material carries the mask under its own name; the skid materials ignore contrast.
    const tmairport_pd_decal_desc bar = MakeMarkingDecal(kTmMarkingThresholdBar, true);
    ASSERT_EQ(bar.material.texture_list.Count(), 2u);
    EXPECT_EQ(bar.material.texture_list[1].texture_name,
              tmstring16::InitFromString8("tap_rwy_decal_variant_00_color_mask"));
    EXPECT_EQ(bar.material.name.View(), "decal_01");
    // The paved skid material keeps its name with contrast on.
    EXPECT_EQ(MakeMarkingDecal(kTmMarkingSkidPaved, true).material.name.View(), "decal_skidmark_coarse");
    const tmairport_pd_decal_desc grass = MakeMarkingDecal(kTmMarkingSkidGrass, true);
    EXPECT_EQ(grass.material.name.View(), "decal_skidmark_grass_coarse");
    // The grass skid material has one uniform, whose fourth component is 0.2.
    ASSERT_EQ(grass.material.uniform_list.Count(), 1u);
    EXPECT_FLOAT_EQ(grass.material.uniform_list[0].value_list[3], 0.2f);
}

// Digit descriptors take texture cells in two rows of five, 0.115 apart in u with the second row
// 0.242 lower in v. Each cell is 0.08 by 0.206.
TEST(RunwayMarkings, DigitDescriptorsSitInTwoRowsOfFive) {
    struct Case {
        char digit;
        bool contrast;
        const char* mesh;
        double u_start, v_start;
    };
    // '7' is column 2 of the second row, so digits 5 to 9 make up that row.
    const Case cases[] = {
        {'0', false, "rwy_identifier_decal_0", 0.45, 0.775},
        {'4', false, "rwy_identifier_decal_4", 0.45 + 0.115 * 4, 0.775},
        {'7', true, "rwy_identifier_decal_7_contrast", 0.45 + 0.115 * 2, 0.775 - 0.242},
    };
    for (const Case& c : cases) {
        // Returns valid only for '0' to '9'.
        const tmairport_pd_decal_desc_optional digit = MakeDigitDecal(c.digit, c.contrast);
        ASSERT_TRUE(digit.valid) << c.digit;
        EXPECT_EQ(digit.desc.mesh_name.View(), c.mesh);
        EXPECT_DOUBLE_EQ(digit.desc.u_start, c.u_start) << c.digit;
        EXPECT_DOUBLE_EQ(digit.desc.u_end, c.u_start + 0.08) << c.digit;
        EXPECT_DOUBLE_EQ(digit.desc.v_start, c.v_start) << c.digit;
        EXPECT_DOUBLE_EQ(digit.desc.v_end, c.v_start + 0.206) << c.digit;
        EXPECT_EQ(digit.desc.priority, 3);
        EXPECT_FALSE(digit.desc.keep_aspect);
        EXPECT_EQ(digit.desc.material.name.View(), "decal_01");
    }
    // Letters, the characters next to the digits in ASCII ('/' and ':'), and NUL are all rejected.
    for (const char other : {'a', '/', ':', '\0', 'L'})
        EXPECT_FALSE(MakeDigitDecal(other, false).valid) << other;
}

// Sizes are looked up by exact, case-sensitive full name; anything unknown gets (1, 1). x is the
// size across and y the size along.
TEST(RunwayMarkings, DecalElementSizeByFullMeshName) {
    struct Case {
        const char* name;
        double across;
        double along;
    };
    // A letter such as "t" shares a digit's size, while "77", a doubled suffix and an empty suffix
    // are unknown.
    const Case cases[] = {
        {"rwy_identifier_decal_7", 9.19083642334, 26.2069595476},
        {"rwy_identifier_decal_7_contrast", 10.0108830806, 27.0270062049},
        {"rwy_identifier_decal_t", 9.19083642334, 26.2069595476},
        {"rwy_identifier_decal_aimpoint_contrast", 10.0, 59.99994},
        {"rwy_identifier_decal_arrowhead", 5.61792481336, 17.6501219725},
        {"rwy_identifier_decal_arrowshaft_contrast", 1.55027197851, 20.3600397468},
        {"rwy_identifier_decal_centerstripe", 0.636368069055, 29.462933397},
        {"rwy_identifier_decal_piano", 1.64, 29.1000000402},
        {"rwy_identifier_decal_tdzone_contrast", 3.56018989124, 36.6666666667},
        {"rwy_identifier_decal_x", 1, 1},
        {"rwy_identifier_decal_77", 1, 1},
        {"rwy_identifier_decal_7_contrast_contrast", 1, 1},
        {"rwy_identifier_decal_", 1, 1},
        {"RWY_IDENTIFIER_DECAL_7", 1, 1},
        {"decal_7", 1, 1},
        {"", 1, 1},
    };
    for (const Case& c : cases) {
        // Only the mesh name is passed, with no runway.
        const vector2_float64 size = DecalElementSize(c.name);
        EXPECT_EQ(size.x, c.across) << c.name;
        EXPECT_EQ(size.y, c.along) << c.name;
    }
}

TEST(RunwayMarkings, AppendRectangleRunsAroundFromTheBackRight) {
    tmairport_pd_decal decal;
    // 4 m along (0, 1) and 2 m across, centred on (10, 20); q is the along axis turned left.
    decal.AppendRectangle(4, 2, {0, 1}, {10, 20});
    ASSERT_EQ(decal.outline.Count(), 4u);
    // Along (0, 1), q = (-1, 0): back right, front right, front left, back left.
    ExpectVector(decal.outline[0], {11, 18}, "0");
    ExpectVector(decal.outline[1], {11, 22}, "1");
    ExpectVector(decal.outline[2], {9, 22}, "2");
    ExpectVector(decal.outline[3], {9, 18}, "3");
}

// Huge values from the input are capped: the arrow count stops at kTmRunwayMaxArrows, and the fine
// skid marks stay within one area's cell count.
TEST(RunwayMarkings, AbsurdCountsFromTheFileAreCapped) {
    // The widest runway the layout takes (a wider one is left out, tmairport_pd_entry_bounds.h).
    tm_airport_pd_rwy_pair pair = Pair(1000, kTmAirportMaxExtent);
    pair.runway_pair[0].xtension = 1e12;
    const painted p = Paint(pair);
    // An extension of 1e12 m would otherwise produce about 1.7e10 arrows at 60 m spacing.
    EXPECT_EQ(p.WithMesh("rwy_identifier_decal_arrowhead").size(), static_cast<size_t>(kTmRunwayMaxArrows));
    // One skid area of 950 m: 47 rows of at most 100 columns.
    EXPECT_LE(p.WithMaterial("decal_skidmark_fine").size(), 4700u);
}

}  // namespace

}  // namespace tmairport_pd_runway_markings_test
