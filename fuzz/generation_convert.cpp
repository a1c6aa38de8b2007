// The whole airport conversion from untrusted placement bytes: a TAP file that the loader accepts as the
// conversion loads it (any of its forms, converted to radians, the reader's warnings held for the conversion
// to tell at their elements, a number that is not finite left for it to leave out) goes through the
// conversion's record stages (seed, reference point, runway
// layouts, markings, lines, outlines and paved hull, ground mesh and geometry, ground texts, signs,
// buildings, jetways, decal meshes, cultivation, detailed record, final check) against the resource scene
// built in memory. Invariants: the conversion returns true; every patch of the three scene parts passes the
// scene model's check (whole vertices and triangles, indices inside the vertices, every value finite); no
// vertex, matrix, cultivation entry or detailed-record number is NaN or infinite; the ground and decal parts
// hold only the geometries their stages name; and the work ends within the fuzzer's timeout.
//
// The conversion's time grows with the ground's area (the refinement keeps its triangles near one size, and
// the triangulation's budget allows hundreds of thousands of them: a tarmac of 400 km² takes 20 s in a
// release build). That is honest work, not a hang, so inputs whose kept outlines cover more than 20 km², or
// whose runways are longer than 6 km or wider than 1 km, are left to the unit tests and the triangulation's
// own target (entries beyond the conversion's reach are left out before they cost anything, so they stay).
// Values far beyond any airport are bounded where they enter the conversion and cost nothing either: the
// seed hostile_values.tap (the sample airfield in the compressed form, 16 KB) holds a sign text, a ground
// text, a runway identifier and a line name of a million letters, a tarmac of a million points and a runway
// extension of 1e308 m, and converts within the fuzzer's timeout; the seed out_of_range.tap (the sample
// airfield with a light intensity beyond float32, a custom model at x = 1e308, an animation of 1e308 s, a
// runway 1e-308 m wide, a sign's '<' without '>', a brightness of 1e308 and a misspelt key) converts with
// one line for each.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_entry_bounds.h"
#include "tests/generation/tmconvert_test_util.h"
#include "xgl/tmxglmesh_check.h"

namespace {

// Square metres of the kept outlines (tarmacs and boundaries, their areas added up), and metres of a runway's
// length and width, beyond which an input is not converted here.
constexpr double kFuzzOutlineArea = 20e6;
constexpr double kFuzzRunwayLength = 6000;
constexpr double kFuzzRunwayWidth = 1000;

// The area of a ring of lon/lat radians, in square metres on a sphere about its first point.
double RingArea(const tmlist<vector2_float64>& points) {
    if (points.Count() < 3) return 0;
    constexpr double kRadius = 6371000;
    const vector2_float64 o = points[0];
    const double c = TmCos(o.y);
    const auto local = [&](const vector2_float64& p) {
        return vector2_float64{std::remainder(p.x - o.x, 2 * M_PI) * c * kRadius, (p.y - o.y) * kRadius};
    };
    double twice = 0;
    for (uint64_t i = 0; i < points.Count(); ++i) {
        const vector2_float64 p = local(points[i]);
        const vector2_float64 q = local(points[(i + 1) % points.Count()]);
        twice += p.x * q.y - q.x * p.y;
    }
    return std::fabs(twice) / 2;
}

// True when the entries that the conversion keeps (those within its reach of the reference point) make a
// ground of at most kFuzzOutlineArea and runways of at most kFuzzRunwayLength by kFuzzRunwayWidth.
bool WithinFuzzExtent(const tm_airport_pd& airport, const tmstring16& name) {
    tmairport_pd_convert_state probe;
    probe.airport = airport;
    probe.origins.Reset(probe.airport);
    // What the conversion leaves out or bounds where it enters (a number that is not finite, a runway's
    // extension far beyond any airport, which is set to 0) costs nothing, and is converted.
    DropNonFiniteEntries(probe.airport, name, &probe.origins);
    BoundEntryValues(probe, name);
    SetReferencePoint(probe);
    DropDistantEntries(probe, name);
    double area = 0;
    for (const tm_airport_pd_tarmac& tarmac : probe.airport.tarmacs) area += RingArea(tarmac.points);
    for (const tm_airport_pd_boundary& boundary : probe.airport.boundaries) area += RingArea(boundary.points);
    if (!(area <= kFuzzOutlineArea)) return false;
    for (const tm_airport_pd_rwy_pair& pair : probe.airport.runway_pairs) {
        const tm_airport_pd_rwy& a = pair.runway_pair[0];
        const tm_airport_pd_rwy& b = pair.runway_pair[1];
        const double dx = std::remainder(b.threshold.x - a.threshold.x, 2 * M_PI) * TmCos(a.threshold.y);
        const double length = TmHypot(dx, b.threshold.y - a.threshold.y) * 6371000 + a.xtension + b.xtension;
        if (!(length <= kFuzzRunwayLength) || !(pair.width <= kFuzzRunwayWidth)) return false;
    }
    return true;
}

void CheckPatches(const tmxglscene& scene) {
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            if (ValidatePatch(patch)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // signs, decals and skipped records log as they go
    convert_test::Resources();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tmstring16 name = tmstring16::InitFromCString("fuzz");
    tmairport_pd_convert_state state;
    // Loaded as the conversion loads a placement file: the reader's warnings held for the conversion to tell
    // at their elements, a number that is not finite left to it.
    tmlist<tm2file_warning> warnings;
    if (!LoadAirportPdFromMemory(state.airport, {data, size}, name, true, nullptr, nullptr,
                                 {.warnings = &warnings, .keep_non_finite = true}))
        return 0;
    for (tm2file_warning& warning : warnings) state.load_warnings.AddDefault()->warning = std::move(warning);
    if (!WithinFuzzExtent(state.airport, name)) return 0;
    // No addendum or ".wad" (their loaders have targets of their own); bits of the input choose the settings,
    // so that the lines-only path of a scene-folder airport and unsmoothed outlines are reached too.
    tmairport_pd_convert_settings settings;
    settings.from_scene_folder = size > 0 && (data[0] & 1) == 0 && (data[size - 1] & 3) == 3;
    settings.smooth_lines_and_areas = size < 2 || (data[1] & 2) == 0;
    const tm_airport_pd addendum;
    tmairport_pd_scene scene;
    ConvertAirportRecords(state, name, settings, addendum, convert_test::Resources(),
                          tmairport_pd_detailed_file::kNone, scene);

    CheckPatches(scene.ground);
    CheckPatches(scene.objects);
    CheckPatches(scene.decals);
    if (!convert_test::FirstNonFinite(scene).empty()) __builtin_trap();
    if (scene.ground.geometry_list.Count() > 1) __builtin_trap();
    if (scene.ground.geometry_list.Count() == 1 && scene.ground.geometry_list[0].name.View() != "ground")
        __builtin_trap();
    for (uint64_t g = 0; g < scene.decals.geometry_list.Count(); ++g) {
        if (!scene.decals.geometry_list[g].name.View().starts_with("decals__priority")) __builtin_trap();
    }
    if (scene.decals.geometry_list.Count() > 20) __builtin_trap();
    if (scene.name.View() != name.View()) __builtin_trap();
    return 0;
}
