#include "generation/tmairport_pd_convert.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmhashname.h"
#include "foundation/tmsysclock.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_buildings.h"
#include "generation/tmairport_pd_cultivation.h"
#include "generation/tmairport_pd_decal_meshes.h"
#include "generation/tmairport_pd_detailed.h"
#include "generation/tmairport_pd_entry_bounds.h"
#include "generation/tmairport_pd_ground_geometry.h"
#include "generation/tmairport_pd_ground_mesh.h"
#include "generation/tmairport_pd_ground_texts.h"
#include "generation/tmairport_pd_jetways.h"
#include "generation/tmairport_pd_lines.h"
#include "generation/tmairport_pd_merge.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "generation/tmairport_pd_taxisigns.h"
#include "generation/tmsurface_type.h"
#include "planar/tmconvex_hull.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmmatrix_chain.h"
#include "planar/tmplanar_predicates.h"
#include "planar/tmpolyline.h"
#include "planar/tmring_crossing.h"
#include "reflection/tmrecord_numbers.h"

namespace {

constexpr tmhashname kConvertChannel = "application";

// Runway layouts: spacing of the points along the long edges, metres.
constexpr double kRunwayEdgeSpacing = 30.0;
// Painted lines: corners of edges under 25 m that turn by less than 43 degrees are rounded; thinned at 5 cm.
constexpr double kLineCornerLength = 25.0;
constexpr double kLineCornerAngle = 0.7504915783575618;
constexpr double kLineThinDistance = 0.05;
// Tarmac outlines: corners of edges under 25 m turning by less than 64.5 degrees rounded to 0.2 m.
constexpr double kTarmacCornerLength = 25.0;
constexpr double kTarmacCornerAngle = 1.1257373675363427;
constexpr double kTarmacTolerance = 0.2;
constexpr int32_t kTarmacDepth = 5;
constexpr double kTarmacThinDistance = 0.05;
// Boundaries and the paved hull: only corners of very long edges are rounded; thinned at 25 m.
constexpr double kBoundaryCornerLength = 10000.0;
constexpr double kBoundaryCornerAngle = 1.5707963267948966;
constexpr double kBoundaryTolerance = 0.5;
constexpr int32_t kBoundaryDepth = 6;
constexpr double kBoundaryThinDistance = 25.0;
// The paved cloud: points beside the runway ends and the push away from the centre, metres.
constexpr double kPavedCloudRunwaySide = 100.0;
constexpr double kPavedCloudPush = 100.0;
// The paved hull grows by this share about its box's centre.
constexpr double kPavedHullGrowth = 0.1;
// Four-sided flat decals are meshed in cells of this size, metres.
constexpr double kDecalCellSize = 10.0;

// --- Finite values ---

// True when every value of the list is finite.
template <class T, uint64_t N>
bool AllValuesFinite(const tmlist<T, N>& values) {
    for (const T& v : values) {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(v)) return false;
        } else {
            if (!IsFinite(v)) return false;
        }
    }
    return true;
}

// Every number of an entry of a record list, whether a stage reads it or not: every number its registered
// members hold (tmrecord_numbers.h), and the few members that files do not hold but the stages read.
bool IsFiniteEntry(const tmtype_desc& type, void* entry) {
    if (!TmAllNumbersFinite({&type, entry})) return false;
    if (&type == tm_airport_pd_helipad::GetTypeDesc())
        return std::isfinite(static_cast<const tm_airport_pd_helipad*>(entry)->height);
    if (&type == tm_airport_pd_light::GetTypeDesc()) {
        const auto& light = *static_cast<const tm_airport_pd_light*>(entry);
        return IsFinite(light.direction2) && IsFinite(light.direction2_falloff);
    }
    if (&type == tmworld_airport_detailed_rwy_pair::GetTypeDesc()) {
        for (const tmworld_airport_detailed_rwy& end :
             static_cast<const tmworld_airport_detailed_rwy_pair*>(entry)->runway_pair) {
            if (!std::isfinite(end.derived_heading) || !std::isfinite(end.derived_length) ||
                !std::isfinite(end.threshold_distance))
                return false;
        }
    }
    return true;
}

// The record lists the conversion reads, by the list's member name (placement and detailed records share
// names), with what a line calls one of their entries where no file names it.
struct list_words {
    std::string_view member;
    const char* what;
};
constexpr list_words kListWords[] = {
    {"runway_pairs", "runway pair"},
    {"jetway_extensions", "jetway extension"},
    {"jetways", "jetway"},
    {"buildings", "building"},
    {"groundtexts", "ground text"},
    {"taxisigns", "taxiway sign"},
    {"tarmacs", "tarmac"},
    {"boundaries", "boundary"},
    {"lines", "line"},
    {"helipads", "helipad"},
    {"glider_winches", "glider winch"},
    {"glider_aerotows", "glider aerotow"},
    {"parking_positions", "parking position"},
    {"xrefs", "xref"},
    {"plants", "plant"},
    {"airport_lights", "airport light"},
    {"lights", "light"},
    {"carlots", "car park"},
    {"custom_models", "custom model"},
    {"animated_objects", "animated object"},
    {"generic_objects", "generic object"},
    {"__Areas", "area"},
};

const char* ListWords(const tmmember_desc& member) {
    for (const list_words& row : kListWords) {
        if (row.member == member.name.View()) return row.what;
    }
    return nullptr;
}

constexpr std::string_view kNotFinite = "holds a value that is not finite";

// Keeps the origins of the entries not dropped (dropped[i]: entry i as the list was before).
void DropOrigins(tmlist<uint32>* origins, const std::vector<bool>& dropped) {
    if (!origins || origins->Count() != dropped.size()) return;
    uint64_t kept = 0;
    for (uint64_t i = 0; i < dropped.size(); ++i) {
        if (!dropped[i]) (*origins)[kept++] = (*origins)[i];
    }
    origins->Resize(kept);
}

// Tells that the element holds a value that is not finite (kind "not_finite", an error, no place) and what
// became of it. detailed: the detailed airport file the record was read from, for its elements; null for the
// placement record (its elements named as the state's origins have them); an empty path for a detailed
// record built from the placement record, whose entries no file holds (named in words, without element).
void TellNotFinite(const tmstring16& airport_name, const tmfilename* detailed, std::string_view list,
                   int64_t index, const char* words, std::string_view consequence,
                   std::string_view member = {}, std::string_view read = {}) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kTmProblemNotFinite);
    problem.level = tmstring8::FromView(kTmProblemError);
    if (detailed && detailed->IsEmpty()) {
        problem.text = tmstring8::InitFromCString("detailed ");
        problem.text.AppendString8(words ? std::string_view(words) : list);
        if (index >= 0) {
            problem.text.AppendChar(' ');
            problem.text.AppendString8(tmstring8::InitFromUint64(static_cast<uint64_t>(index)).View());
        }
        problem.text.AppendChar(' ');
    } else {
        problem.list = tmstring8::FromView(list);
        problem.index = index;
        problem.member = tmstring8::FromView(member);
    }
    problem.text.AppendString8(kNotFinite);
    if (!read.empty()) {
        problem.text.AppendString8(" (");
        problem.text.AppendString8(read);
        problem.text.AppendChar(')');
    }
    problem.text.AppendString8(": ");
    problem.text.AppendString8(consequence);
    TellProblem(nullptr, airport_name, std::move(problem), detailed ? *detailed : tmfilename());
}

// The first number of an entry that is not finite, by its path in the entry (path), and the reader's warning
// about it (TakeLoadWarning): its words, empty without one. Nothing without a state.
tmstring8 TakeNonFiniteWarning(tmairport_pd_convert_state* state, std::string_view list, int64_t index,
                               const tmtype_desc& type, void* entry, tmstring8& path) {
    if (!state) return {};
    TmWalkNumbers({&type, entry}, [&](const tmnumber_visit& v) {
        if (v.Finite()) return true;
        path = TmNumberPath(v.path);
        return false;
    });
    return TakeLoadWarning(*state, list, index, path.View());
}

// Walks the registered members of a record in file order: a number the record holds itself that is not
// finite becomes 0, with a problem naming the member; a record list with words loses the entries that hold
// a number that is not finite (IsFiniteEntry), with a problem each naming the entry (TellNotFinite: by its
// index as the list is before any is left out). origins, when given, loses the entries dropped from its
// lists. state, for the placement record: the line names the number, and the reader's warning about it
// goes into that line (a text beyond float32 read as infinity is one line, not two).
void DropNonFiniteMembers(tmobject_ref record, const tmstring16& airport_name, const tmfilename* detailed,
                          tmairport_pd_entry_origins* origins = nullptr,
                          tmairport_pd_convert_state* state = nullptr) {
    TmWalkOwnNumbers(record, [&](const tmnumber_visit& v) {
        if (v.Finite()) return true;
        const tmstring8 read = state ? TakeLoadWarning(*state, v.Member(), -1, {}) : tmstring8();
        TellNotFinite(airport_name, detailed, v.Member(), -1, nullptr, "set to 0", {}, read.View());
        for (uint32_t i = 0; i < v.components; ++i) {
            if (v.single) {
                static_cast<float32*>(v.value)[i] = 0;
            } else {
                static_cast<float64*>(v.value)[i] = 0;
            }
        }
        return true;
    });
    const tmtype_desc& type = *record.type;
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        const char* what = ListWords(member);
        if (!what || !member.IsList() || !member.IsCompound()) continue;
        const tmtype_desc& entry_type = *member.GetValueType();
        std::vector<bool> dropped(member.GetCount(record.object), false);
        member.RemoveElementsIf(record.object, [&](uint64_t i, void* entry) {
            if (IsFiniteEntry(entry_type, entry)) return false;
            tmstring8 path;
            const tmstring8 read = TakeNonFiniteWarning(state, member.name.View(), static_cast<int64_t>(i),
                                                        entry_type, entry, path);
            TellNotFinite(airport_name, detailed, member.name.View(), static_cast<int64_t>(i), what,
                          "left out", path.View(), read.View());
            if (i < dropped.size()) dropped[i] = true;
            return true;
        });
        if (origins) DropOrigins(origins->Of(member.name.View()), dropped);
    }
}

bool IsFiniteGeometry(const tmxglgeometry& geometry) {
    if (!IsFiniteMatrix4(geometry.matrix)) return false;
    for (const tmxglpatch& patch : geometry.patch_list) {
        if (!AllValuesFinite(patch.vertices)) return false;
    }
    return AllValuesFinite(geometry.mesh_collision.point_list);
}

// Leaves out the geometries that are not finite; the others keep their order and addresses.
void DropNonFiniteGeometries(tmxglscene& scene, const tmstring16& airport_name) {
    bool all = true;
    for (uint64_t g = 0; g < scene.geometry_list.Count() && all; ++g)
        all = IsFiniteGeometry(scene.geometry_list[g]);
    if (!all) {
        // Taken from the end twice: the order comes back and every geometry keeps its address.
        tmpointer_list<tmxglgeometry> reversed;
        while (!scene.geometry_list.IsEmpty())
            scene.geometry_list.MoveOutMovingLast(scene.geometry_list.Count() - 1, reversed);
        while (!reversed.IsEmpty()) {
            const uint64_t last = reversed.Count() - 1;
            const tmxglgeometry& geometry = reversed[last];
            if (IsFiniteGeometry(geometry)) {
                reversed.MoveOutMovingLast(last, scene.geometry_list);
                continue;
            }
            tmsyslog::Error(kConvertChannel,
                            "(airport '%s':  geometry '%s' holds a value that is not finite, left out)\n",
                            airport_name, geometry.name);
            reversed.RemoveMovingLast(last);
        }
    }
    scene.virtual_geometry_list.RemoveIf([&](const tmxglgeometry_virtual& part) {
        if (IsFiniteMatrix4(part.matrix)) return false;
        tmsyslog::Error(kConvertChannel,
                        "(airport '%s':  placed part '%s' holds a value that is not finite, left out)\n",
                        airport_name, part.name);
        return true;
    });
    scene.reference_geometry_list.RemoveIf([&](const tmxglgeometry_reference& reference) {
        if (IsFiniteMatrix4(reference.matrix) &&
            (reference.target == nullptr || IsFiniteGeometry(*reference.target)))
            return false;
        tmsyslog::Error(kConvertChannel,
                        "(airport '%s':  reference '%s' holds a value that is not finite, left out)\n",
                        airport_name, reference.name);
        return true;
    });
}

// Times the stages when a profile is asked for; reads no clock otherwise.
class stage_timer {
public:
    explicit stage_timer(tmairport_pd_convert_profile* profile) : profile_(profile) {
        if (profile_) last_ = tmsysclock::ReadCounter();
    }
    // The time since the last mark goes to stage.
    void Mark(int stage) {
        if (!profile_) return;
        const int64_t now = tmsysclock::ReadCounter();
        profile_->seconds[stage] +=
            static_cast<double>(now - last_) / static_cast<double>(tmsysclock::CounterFrequency());
        last_ = now;
    }

private:
    tmairport_pd_convert_profile* profile_;
    int64_t last_ = 0;
};

// One object generator's scene (taxiway signs, buildings, jetway extensions, jetways) merged into the
// objects, equal materials merged.
void MergeObjects(tmxglscene& objects, tmxglscene& part) {
    objects.Merge(part);
    objects.MergeMaterials(false);
}

bool HasGeometry(const tmxglscene& part) {
    return !part.geometry_list.IsEmpty() || !part.virtual_geometry_list.IsEmpty() ||
           !part.reference_geometry_list.IsEmpty();
}

// True when the airport has entries that make ground: runway pairs, tarmacs or boundaries.
bool GivesGround(const tm_airport_pd& airport) {
    return !airport.runway_pairs.IsEmpty() || !airport.tarmacs.IsEmpty() || !airport.boundaries.IsEmpty();
}

// An airport with runways, tarmacs or boundaries as loaded whose ground came out empty (every one of them
// left out, or none triangulated): an error placed at the reference point, instead of the scene's line for an
// empty geometry, which names neither the airport nor a place.
void TellNoGround(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    const vector2_float64 place = ProblemDegrees(state.reference_point);
    TellEntryProblem(&state, airport_name, kTmProblemLeftOut, true, {}, -1, {&place, 1},
                     "none of the airport's runways, tarmacs and boundaries gives ground",
                     "its scene has no ground");
}

// An airport whose conversion gave no geometry at all and that has no custom model to give some has an
// empty scene: a warning names it and says why.
void WarnOfEmptyScene(const tm_airport_pd& airport, const tmairport_pd_convert_settings& settings,
                      bool lines_only, const tmstring16& airport_name, const tmairport_pd_scene& scene) {
    if (HasGeometry(scene.ground) || HasGeometry(scene.objects) || HasGeometry(scene.decals) ||
        !airport.custom_models.IsEmpty()) {
        return;
    }
    std::string_view why = "none of its entries gave geometry";
    if (lines_only) {
        why = settings.from_scene_folder
                  ? "made from a scene folder: only its painted lines are converted, into lights"
                  : "it has no runway or helipad: its tarmacs, boundaries and painted lines are made into "
                    "geometry only beside one";
    }
    tmsyslog::Warning(kConvertChannel,
                      "airport '%s':  the conversion gives no ground, object or decal geometry and "
                      "no custom model adds any: its scene is empty (%s)\n",
                      airport_name, why);
}

void RunFullPath(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                 const tmairport_pd_convert_settings& settings, const tmxglscene& resources,
                 bool gives_ground, tmairport_pd_scene& scene, stage_timer& timer) {
    const tm_airport_pd& airport = state.airport;
    CreateRunwayMarkings(state.reference_point, *state.random, state.runway_layouts, state.decals,
                         state.object_placements);
    timer.Mark(kTmStageMarkings);
    CreateAirportLines(state, airport_name, true);
    timer.Mark(kTmStageLines);

    AddGroundOutlines(state, airport_name, settings.smooth_lines_and_areas);
    timer.Mark(kTmStageOutlines);

    if (!BuildGroundMesh(state, settings.triangulate_min_angle, settings.fuse_close_ground_mesh_points,
                         airport_name)) {
        tmsyslog::Info(kConvertChannel,
                       "airport '%s':  has no ground mesh. this might be ok, but better check.\n",
                       airport_name);
    }
    timer.Mark(kTmStageGroundMesh);
    if (gives_ground && state.ground_mesh.indices.IsEmpty()) {
        TellNoGround(state, airport_name);
    } else {
        tmxglscene ground =
            CreateGroundGeometry(state.ground_mesh, state.tarmac_polygons, state.runway_layouts);
        scene.ground.Swap(ground);
    }
    timer.Mark(kTmStageGroundGeometry);
    CreateGroundTexts(airport.groundtexts, state.reference_point, state.line_smoothing_distance, state.decals,
                      state.decal_lines);
    timer.Mark(kTmStageGroundTexts);

    if (!airport.taxisigns.IsEmpty()) {
        tmxglscene part;
        CreateTaxiSigns(part, airport_name, airport.taxisigns, state.reference_point, resources);
        MergeObjects(scene.objects, part);
    }
    timer.Mark(kTmStageTaxiSigns);
    if (!airport.buildings.IsEmpty()) {
        tmxglscene part;
        CreateTerminals(part, airport_name, airport.buildings, state.reference_point, resources);
        MergeObjects(scene.objects, part);
    }
    timer.Mark(kTmStageBuildings);
    if (!airport.jetway_extensions.IsEmpty()) {
        tmxglscene part;
        CreateJetwayExtensions(part, airport_name, airport.jetway_extensions, state.reference_point);
        MergeObjects(scene.objects, part);
    }
    timer.Mark(kTmStageJetwayExtensions);
    if (!airport.jetways.IsEmpty()) {
        tmxglscene part;
        CreateJetways(part, airport_name, airport.jetways, state.reference_point);
        MergeObjects(scene.objects, part);
    }
    timer.Mark(kTmStageJetways);

    {
        tmxglscene decals = CreateDecalMeshes(airport, kDecalCellSize, state.decals, state.decal_lines,
                                              state.decal_meshes, resources);
        scene.decals.Swap(decals);
    }
    timer.Mark(kTmStageDecalMeshes);
}

}  // namespace

std::string_view ConvertStageName(int stage) {
    static constexpr std::string_view kNames[kTmConvertStageCount] = {"load",
                                                                      "resources",
                                                                      "entries",
                                                                      "layout",
                                                                      "markings",
                                                                      "lines",
                                                                      "outlines",
                                                                      "ground_mesh",
                                                                      "ground_geometry",
                                                                      "ground_texts",
                                                                      "taxi_signs",
                                                                      "buildings",
                                                                      "jetway_extensions",
                                                                      "jetways",
                                                                      "decal_meshes",
                                                                      "cultivation",
                                                                      "detailed",
                                                                      "finish"};
    return stage >= 0 && stage < kTmConvertStageCount ? kNames[stage] : std::string_view("?");
}

uint32_t AirportRandomSeed(std::string_view icao) {
    const uint64_t hash = tmstring8::FromView(icao).Hash();
    uint32_t seed = 0x811c9dc5u;
    for (int i = 0; i < 8; ++i) {
        seed ^= static_cast<uint32_t>((hash >> (8 * i)) & 0xff);
        seed *= 0x01000193u;
    }
    return seed;
}

void SeedAirportRandom(tmairport_pd_convert_state& state) {
    auto random = std::make_unique<tmrandom>();
    random->Seed(AirportRandomSeed(state.airport.icao.View()));
    state.random = std::move(random);
}

void SetReferencePoint(tmairport_pd_convert_state& state) {
    state.reference = ChooseReferencePoint(state.airport);
    state.reference_point = state.reference.point;
    state.reference_ecef = LonLatToEcef(state.reference_point);
}

void DropDistantEntries(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    const std::vector<tmairport_pd_far_entry> far = FarEntries(state.airport, state.reference_point);
    if (far.empty()) return;
    // Worded while the state's lists still hold the entry that gives the reference point.
    const tmstring8 reference = ReferencePointWords(state);
    for (const tmairport_pd_far_entry& entry : far) {
        tmairport_pd_problem_point point;
        point.member = entry.member;
        point.token = entry.token;
        point.degrees = ProblemDegrees(entry.place);
        ReportOutOfReach(state, airport_name, entry.list, entry.index, entry.place, point, reference.View());
    }
    LeaveOutFarEntries(state.airport, far, [&state](std::string_view list, const std::vector<bool>& dropped) {
        DropOrigins(state.origins.Of(list), dropped);
    });
}

void PrepareAirport(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    SeedAirportRandom(state);
    SetReferencePoint(state);
    const tmairport_pd_reference_point& reference = state.reference;
    if (reference.source == tmairport_pd_reference_source::kOutlines && !reference.passed_over) {
        tmsyslog::Info(
            kConvertChannel,
            "airport '%s':  no runway, helipad or tower:  reference point at the middle of its %s\n",
            airport_name, reference.outlines);
    }
    DropDistantEntries(state, airport_name);
    state.runway_layouts =
        BuildRunwayLayout(state.reference_point, state.airport.runway_pairs, kRunwayEdgeSpacing);
}

bool HasDecalCustomModel(const tm_airport_pd& airport) {
    for (const tm_airport_pd_custom_model& model : airport.custom_models) {
        if (model.type.View() == "decal") return true;
    }
    return false;
}

bool IsLinesOnlyAirport(const tm_airport_pd& airport, bool from_scene_folder) {
    return from_scene_folder || HasDecalCustomModel(airport) ||
           (airport.runway_pairs.IsEmpty() && airport.helipads.IsEmpty());
}

void CreateAirportLines(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth) {
    CreateLines(state, airport_name, state.airport.lines, smooth, kLineCornerLength, kLineCornerAngle,
                kLineThinDistance);
}

namespace {

// How a ground outline is made from its ring: the smoothing's corner rounding and the thinning distance.
struct ground_outline_rules {
    double corner_length;  // metres
    double corner_angle;   // radians
    double tolerance;      // metres
    int32_t depth;
    double thin_distance;  // metres
    bool thin_unsmoothed;  // thinned also when smoothing is off
    // Kept unthinned when thinning would leave fewer than three distinct points: a boundary thinned at
    // 25 m can be a small heliport's whole ground; a tarmac that 5 cm thinning undoes has no area to keep.
    bool keep_when_too_few;
};
constexpr ground_outline_rules kTarmacOutline = {.corner_length = kTarmacCornerLength,
                                                 .corner_angle = kTarmacCornerAngle,
                                                 .tolerance = kTarmacTolerance,
                                                 .depth = kTarmacDepth,
                                                 .thin_distance = kTarmacThinDistance,
                                                 .thin_unsmoothed = false,
                                                 .keep_when_too_few = false};
constexpr ground_outline_rules kBoundaryOutline = {.corner_length = kBoundaryCornerLength,
                                                   .corner_angle = kBoundaryCornerAngle,
                                                   .tolerance = kBoundaryTolerance,
                                                   .depth = kBoundaryDepth,
                                                   .thin_distance = kBoundaryThinDistance,
                                                   .thin_unsmoothed = true,
                                                   .keep_when_too_few = true};

// The ring holds three points that differ from each other.
bool HasThreeDistinctPoints(const tmlist<vector2_float64>& ring) {
    if (ring.IsEmpty()) return false;
    const vector2_float64 a = ring[0];
    const vector2_float64* b = nullptr;
    for (const vector2_float64& p : ring) {
        if (p == a) continue;
        if (!b) {
            b = &p;
        } else if (!(p == *b)) {
            return true;
        }
    }
    return false;
}

// The ring thinned at the rules' distance, or, where the rules keep such rings, as it is when thinning would
// leave fewer than three distinct points of three or more.
tmlist<vector2_float64> ThinRing(const tmlist<vector2_float64>& ring, const ground_outline_rules& rules,
                                 tmground_outline_notes& notes) {
    tmlist<vector2_float64> thinned = ThinPolyline(ring, rules.thin_distance);
    if (!rules.keep_when_too_few || HasThreeDistinctPoints(thinned) || !HasThreeDistinctPoints(ring))
        return thinned;
    notes.thinned_to_few = true;
    return ring;
}

// The outline of a tarmac or boundary ring: smoothed (when asked) and thinned by the rules; when that
// crosses itself and the ring as drawn (converted, closed when its ends meet) does not, the ring without
// smoothing (thinned as without smoothing), or where thinning too made it cross, the ring as drawn.
tmlist<vector2_float64> GroundOutline(const tmlist<vector2_float64>& points, bool geodetic,
                                      const vector2_float64& reference, double max_edge, bool smooth,
                                      const ground_outline_rules& rules, tmground_outline_notes* notes_out) {
    const auto ring_of = [&](bool smoothed) {
        return SmoothPolyline(points, geodetic, reference, max_edge, smoothed, rules.corner_length,
                              rules.corner_angle, true, rules.tolerance, rules.depth);
    };
    tmlist<vector2_float64> drawn;  // made once, where it is needed
    const auto unsmoothed = [&](tmground_outline_notes& notes) {
        return rules.thin_unsmoothed ? ThinRing(drawn, rules, notes) : drawn;
    };
    tmground_outline_notes notes;
    tmlist<vector2_float64> outline;
    if (smooth) {
        outline = ThinRing(ring_of(true), rules, notes);
    } else {
        drawn = ring_of(false);
        outline = unsmoothed(notes);
    }
    // Thinning keeps a subsequence of the ring: an unsmoothed outline with as many points as the drawn ring
    // is that ring, which crosses itself exactly where the drawn ring does, and so needs no test.
    if ((smooth || outline.Count() != drawn.Count()) && RingCrossesItself(outline.Span())) {
        if (smooth) drawn = ring_of(false);
        if (!RingCrossesItself(drawn.Span())) {
            notes = {};
            if (smooth) {
                notes.unsmoothed = true;
                outline = unsmoothed(notes);
            }
            if (!smooth || (outline.Count() != drawn.Count() && RingCrossesItself(outline.Span()))) {
                notes.unthinned = true;
                notes.thinned_to_few = false;
                outline = std::move(drawn);
            }
        }
    }
    if (notes_out) *notes_out = notes;
    return outline;
}

// One information line per rule that kept an outline from being smoothed or thinned; what and index name
// the outline ("boundary", 2).
void LogOutlineNotes(const tmstring16& airport_name, std::string_view what, uint64_t index,
                     const ground_outline_rules& rules, const tmground_outline_notes& notes, uint64_t count) {
    if (notes.unsmoothed && !notes.unthinned) {
        tmsyslog::Info(kConvertChannel,
                       "airport '%s':  %s %u:  the smoothed outline crosses itself where the drawn one does "
                       "not: used unsmoothed\n",
                       airport_name, what, index);
    }
    if (notes.unthinned) {
        tmsyslog::Info(kConvertChannel,
                       "airport '%s':  %s %u:  the %s outline crosses itself where the drawn one does not: "
                       "used as drawn\n",
                       airport_name, what, index,
                       std::string_view(notes.unsmoothed ? "smoothed and thinned" : "thinned"));
    }
    if (notes.thinned_to_few) {
        tmsyslog::Info(
            kConvertChannel,
            "airport '%s':  %s %u:  thinning at %.2f m would leave fewer than three points: its %u "
            "points are kept\n",
            airport_name, what, index, rules.thin_distance, count);
    }
}

}  // namespace

tmlist<vector2_float64> TarmacOutline(const tm_airport_pd_tarmac& tarmac, const vector2_float64& reference,
                                      double max_edge, bool smooth, tmground_outline_notes* notes) {
    return GroundOutline(tarmac.points, true, reference, max_edge, smooth, kTarmacOutline, notes);
}

vector2_float64 TarmacTextureDirection(const tm_airport_pd_tarmac& tarmac, const vector2_float64& reference) {
    const tmlist<vector2_float64> local = GeodeticListToLocal(tarmac.points, reference);
    vector2_float64 direction = {1, 0};
    double longest = 0;
    for (uint64_t j = 0; j < local.Count(); ++j) {
        const vector2_float64 d = local[(j + 1) % local.Count()] - local[j];
        const double squared = LengthSquared(d);
        if (squared > longest) {
            longest = squared;
            direction = (1 / std::sqrt(squared)) * d;
        }
    }
    const std::string_view m = tarmac.material.View();
    const bool turned = (m.size() >= 16 &&
                         (m.substr(0, 16) == "asphalt_runway__" || m.substr(0, 16) == "concrete_apron__")) ||
                        m == "grass01";
    return turned ? vector2_float64{direction.y, -direction.x} : direction;
}

void AddTarmacPolygons(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth) {
    const tm_airport_pd& airport = state.airport;
    for (uint64_t i = 0; i < airport.tarmacs.Count(); ++i) {
        const tm_airport_pd_tarmac& tarmac = airport.tarmacs[i];
        tmground_outline_notes notes;
        tmlist<vector2_float64> outline =
            TarmacOutline(tarmac, state.reference_point, state.line_smoothing_distance, smooth, &notes);
        const uint64_t file_index = state.origins.FileIndex("tarmacs", i);
        LogOutlineNotes(airport_name, "tarmac", file_index, kTarmacOutline, notes, outline.Count());
        tmairport_pd_tarmac_polygon& polygon = AddTarmacPolygon(
            state.tarmac_polygons, std::move(outline), SurfaceTypeFromName(tarmac.material.View()),
            tarmac.material, tarmac.brightness, {1, 1, 1, 1},
            TarmacTextureDirection(tarmac, state.reference_point), tarmac.level);
        polygon.tarmac_index = static_cast<int64>(i);
        // Thinning never adds points: a smoothed outline of two points or fewer gives such a polygon.
        if (polygon.points.Count() <= 2) {
            const tmstring8 reason = ProblemText("its outline ('%s') has %u points after smoothing",
                                                 tarmac.material, polygon.points.Count());
            std::vector<vector2_float64> first;
            if (!tarmac.points.IsEmpty()) first.push_back(ProblemDegrees(tarmac.points[0]));
            TellEntryProblem(&state, airport_name, kTmProblemLeftOut, true, "tarmacs",
                             static_cast<int64_t>(i), first, reason.View(), "too few for an area");
        }
    }
}

tmlist<vector2_float64> BoundaryOutline(const tmlist<vector2_float64>& points, bool geodetic,
                                        const vector2_float64& reference, double max_edge, bool smooth,
                                        tmground_outline_notes* notes) {
    return GroundOutline(points, geodetic, reference, max_edge, smooth, kBoundaryOutline, notes);
}

void AddBoundaryPolygons(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth) {
    const tmlist<tm_airport_pd_boundary>& boundaries = state.airport.boundaries;
    for (uint64_t i = 0; i < boundaries.Count(); ++i) {
        tmground_outline_notes notes;
        tmlist<vector2_float64> outline = BoundaryOutline(boundaries[i].points, true, state.reference_point,
                                                          state.line_smoothing_distance, smooth, &notes);
        LogOutlineNotes(airport_name, "boundary", state.origins.FileIndex("boundaries", i), kBoundaryOutline,
                        notes, outline.Count());
        AppendPointList(state.boundary_polygons, std::move(outline));
    }
}

tmlist<vector2_float64> PavedCloud(const tmairport_pd_convert_state& state) {
    tmlist<vector2_float64> cloud;
    for (const tmairport_pd_tarmac_polygon& polygon : state.tarmac_polygons) cloud.Append(polygon.points);
    const auto beside = [&cloud](const vector2_float64& a, const vector2_float64& b) {
        const vector2_float64 m = Midpoint(a, b);
        const vector2_float64 u = (1 / Length(b - a)) * (b - a);
        cloud.Add(m + kPavedCloudRunwaySide * u);
        cloud.Add(m - kPavedCloudRunwaySide * u);
    };
    for (const tmairport_pd_runway_layout& layout : state.runway_layouts) {
        for (const vector2_float64& corner : layout.corners) cloud.Add(corner);
        beside(layout.corners[0], layout.corners[1]);
        beside(layout.corners[2], layout.corners[3]);
    }
    if (cloud.IsEmpty()) return cloud;
    vector2_float64 lo = cloud[0], hi = cloud[0];
    for (const vector2_float64& p : cloud) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y)};
    }
    const vector2_float64 c = Midpoint(lo, hi);
    for (vector2_float64& p : cloud) {
        const vector2_float64 d = p - c;
        const double length = Length(d);
        if (length > 0) p = p + (kPavedCloudPush / length) * d;
    }
    return cloud;
}

void ReplaceBoundaryWithPavedHull(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                                  bool smooth) {
    const tm_airport_pd& airport = state.airport;
    if (airport.boundaries.IsEmpty()) return;
    tmlist<vector2_float64> hull;
    ConvexHull(PavedCloud(state), hull);
    if (hull.IsEmpty()) return;
    vector2_float64 lo = hull[0], hi = hull[0];
    for (const vector2_float64& p : hull) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y)};
    }
    const vector2_float64 c = Midpoint(lo, hi);
    for (vector2_float64& p : hull) p = p + kPavedHullGrowth * (p - c);
    CopyPointList(state.paved_hull, hull);

    tmlist<vector2_float64> ring = GeodeticListToLocal(airport.boundaries[0].points, state.reference_point);
    if (!ring.IsEmpty()) ring.Add(ring[0]);
    if (!(std::fabs(TwiceSignedArea(hull.Span())) < std::fabs(TwiceSignedArea(ring.Span())))) return;
    // The hull takes the place of the boundary it was compared with.
    state.paved_hull_in_boundary = true;
    tmground_outline_notes notes;
    state.boundary_polygons[0] = BoundaryOutline(state.paved_hull, false, state.reference_point,
                                                 state.line_smoothing_distance, smooth, &notes);
    LogOutlineNotes(airport_name, "paved hull in place of boundary", 0, kBoundaryOutline, notes,
                    state.boundary_polygons[0].Count());
}

void AddGroundOutlines(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth) {
    AddTarmacPolygons(state, airport_name, smooth);
    AddBoundaryPolygons(state, airport_name, smooth);
    if (!state.airport.boundaries.IsEmpty()) ReplaceBoundaryWithPavedHull(state, airport_name, smooth);
}

void DropNonFiniteEntries(tm_airport_pd& airport, const tmstring16& airport_name,
                          tmairport_pd_entry_origins* origins) {
    DropNonFiniteMembers({tm_airport_pd::GetTypeDesc(), &airport}, airport_name, nullptr, origins);
}

void DropNonFiniteEntries(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    DropNonFiniteMembers({tm_airport_pd::GetTypeDesc(), &state.airport}, airport_name, nullptr,
                         &state.origins, &state);
}

void SanitizeConvertedScene(tmairport_pd_scene& scene, const tmstring16& airport_name,
                            const tmfilename& detailed_file) {
    DropNonFiniteGeometries(scene.ground, airport_name);
    DropNonFiniteGeometries(scene.objects, airport_name);
    DropNonFiniteGeometries(scene.decals, airport_name);

    tmworld_airport_detailed& detailed = scene.detailed;
    DropNonFiniteMembers({tmworld_airport_detailed::GetTypeDesc(), &detailed}, airport_name, &detailed_file);
    // Derived from the position and not stored in files.
    if (!IsFinite(detailed.tower_ecef)) {
        const tmfilename none;
        TellNotFinite(airport_name, &none, "tower_ecef", -1, nullptr, "set to 0");
        detailed.tower_ecef = {};
    }

    scene.cultivation.Sanitize();
}

void BuildSceneDetailed(const tm_airport_pd& airport, const tm_airport_pd& addendum,
                        tmairport_pd_detailed_file detailed_file, const tmstring16& airport_name,
                        tmworld_airport_detailed& detailed) {
    if (detailed_file == tmairport_pd_detailed_file::kLoaded) {
        if (IsFinite(detailed.position) && IsFinite(detailed.tower_position)) {
            const tmworld_airport_detailed extra = BuildAirportDetailed(addendum);
            AppendRecordList(detailed.glider_winches, extra.glider_winches);
            AppendRecordList(detailed.glider_aerotows, extra.glider_aerotows);
            return;
        }
        tmsyslog::Error(kConvertChannel,
                        "(airport '%s':  the detailed airport file holds a position or tower that is not "
                        "finite; the record is built from the tap)\n",
                        airport_name);
    } else if (detailed_file == tmairport_pd_detailed_file::kUnreadable) {
        tmsyslog::Error(kConvertChannel,
                        "(airport '%s':  the detailed airport file could not be read; the record is built "
                        "from the tap)\n",
                        airport_name);
    }
    detailed = BuildAirportDetailed(airport);
}

void ConvertAirportRecords(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                           const tmairport_pd_convert_settings& settings, const tm_airport_pd& addendum,
                           const tmxglscene& resources, tmairport_pd_detailed_file detailed_file,
                           tmairport_pd_scene& scene, tmairport_pd_convert_profile* profile) {
    stage_timer timer(profile);
    // The problems told from here on are logged in file order when the conversion ends.
    tmairport_pd_problem_scope problems(state, airport_name);
    const bool gives_ground = GivesGround(state.airport);
    state.origins.Reset(state.airport);
    BoundListLengths(state, airport_name);
    DropNonFiniteEntries(state, airport_name);
    BoundEntryValues(state, airport_name);
    timer.Mark(kTmStageEntries);

    // Asked before the entries out of reach are left out: an airport whose one runway lies out of reach
    // keeps the ground of its tarmacs.
    const bool lines_only = IsLinesOnlyAirport(state.airport, settings.from_scene_folder);
    PrepareAirport(state, airport_name);
    timer.Mark(kTmStageLayout);

    if (lines_only) {
        CreateAirportLines(state, airport_name, settings.smooth_lines_and_areas);
        timer.Mark(kTmStageLines);
    } else {
        RunFullPath(state, airport_name, settings, resources, gives_ground, scene, timer);
    }

    scene.name = airport_name;
    FillCultivation(state, scene.cultivation);
    timer.Mark(kTmStageCultivation);
    // A detailed record read from its file keeps the file's entries: its problems name them there.
    const bool detailed_read = detailed_file == tmairport_pd_detailed_file::kLoaded &&
                               IsFinite(scene.detailed.position) && IsFinite(scene.detailed.tower_position);
    BuildSceneDetailed(state.airport, addendum, detailed_file, airport_name, scene.detailed);
    timer.Mark(kTmStageDetailed);
    SanitizeConvertedScene(scene, airport_name, detailed_read ? state.detailed_path : tmfilename());
    WarnOfEmptyScene(state.airport, settings, lines_only, airport_name, scene);
    TellLoadWarnings(state);
    timer.Mark(kTmStageFinish);
}
