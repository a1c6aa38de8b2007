#pragma once
// The airport conversion driver: one placement file (".tap") becomes the airport's scene (ground, object
// and decal geometry), its cultivation and its detailed airport record. Every generator of this folder is
// a stage called from here, in one fixed order; this is the only place that order is written down.
//
//   1-3   load the placement file, merge "<stem>_addendum.tap", update from "<stem>.tsc"   (ConvertAirport)
//         entries holding a value that is not finite are left out                      (DropNonFiniteEntries)
//   4     seed the airport's random generator from its ICAO code                       (SeedAirportRandom)
//   5     reference point: first runway's thresholds, else first helipad, else tower, else the middle
//         of the lines (tarmacs, boundaries, parking positions), passing over those that lie apart from
//         most of the airport (ChooseReferencePoint); entries farther than 100 km from it are left out
//                                                                                      (DropDistantEntries)
//   6     runway layouts
//   7, 9  lines only (a "decal" custom model, a scene-folder airport, or neither runways nor helipads)?
//         asked before stage 5 leaves entries out: one runway out of reach does not cost the ground
//   8     premodelled resource meshes                                                  (ConvertAirport)
//   10    full path: runway markings, painted lines, tarmac and boundary outlines, the paved hull,
//         ground mesh and geometry, ground texts, taxiway signs, buildings, jetway extensions, jetways,
//         decal meshes
//   11    lines-only path: painted lines
//   12    cultivation                                                                  (FillCultivation)
//   13    detailed airport: "<stem>.wad" when it lies beside the file (gaining the addendum's glider
//         launches), else built from the airport                                       (BuildAirportDetailed)
//   14    every vertex, matrix and detailed position checked finite   (SanitizeConvertedScene)
//
//   tmairport_pd_convert_state state;
//   tmairport_pd_scene scene;
//   const tmairport_pd_convert_settings settings{.fuse_close_ground_mesh_points = true};  // rest default
//   if (!ConvertAirport(state, name, tap_path, settings, resource_folder, scene)) ...;
//
// ConvertAirportRecords runs stages 4 to 14 from records in memory (the addendum, the resource scene and
// what was read of a ".wad" are its inputs), for tests and fuzzing; ConvertAirport reads the files and
// calls it. The stage functions below are the pieces both use.
//
// Units: placement positions and angles radians (the converting load), the state's points local metres
// about the reference point, the cultivation radians until the export writes it, the detailed record
// web-mercator units. Log lines go to "application" (the generators log on their own channels too).
//
// Threads: one state and scene per airport on one thread; airports may convert at once on different
// threads. Output depends only on the inputs: no address, clock or thread decides anything (the optional
// stage timing only measures).

#include <cstdint>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_reference_point.h"
#include "xgl/tmxglscene.h"

// The conversion settings of the configuration that the generator reads.
struct tmairport_pd_convert_settings {
    bool from_scene_folder = false;  // the placement file was made from a scene folder: lines only
    bool smooth_lines_and_areas = true;
    double triangulate_min_angle = 0.1;  // degrees, for the tarmac outlines of the ground mesh
    bool fuse_close_ground_mesh_points = false;
};

// What lay beside the placement file as its detailed airport (".wad").
enum class tmairport_pd_detailed_file {
    kNone,        // no file (or an empty one): the record is built from the airport
    kLoaded,      // read into the scene's detailed record
    kUnreadable,  // present but not read: the record is built from the airport
};

// The stages as the optional timing reports them, in the order they run.
enum tmairport_pd_convert_stage : int {
    kTmStageLoad,              // the placement file read, the addendum merged, the scene file and ".wad" read
    kTmStageResources,         // the premodelled resource meshes loaded
    kTmStageEntries,           // entries holding a value that is not finite left out
    kTmStageLayout,            // random seed, reference point, distant entries left out, runway layouts
    kTmStageMarkings,          // runway markings
    kTmStageLines,             // painted lines (on either path)
    kTmStageOutlines,          // tarmac and boundary outlines, the paved hull
    kTmStageGroundMesh,        // the ground outlines triangulated
    kTmStageGroundGeometry,    // the ground mesh as the ground scene
    kTmStageGroundTexts,       // ground texts
    kTmStageTaxiSigns,         // taxiway signs
    kTmStageBuildings,         // buildings
    kTmStageJetwayExtensions,  // jetway extensions
    kTmStageJetways,           // jetways
    kTmStageDecalMeshes,       // the decal meshes
    kTmStageCultivation,       // the cultivation filled
    kTmStageDetailed,          // the detailed airport record
    kTmStageFinish,            // every vertex, matrix and detailed position checked finite
    kTmConvertStageCount
};
// The stage's name in reports ("ground_mesh").
std::string_view ConvertStageName(int stage);

// Seconds spent in each stage, added up over the conversions it is handed to.
struct tmairport_pd_convert_profile {
    double seconds[kTmConvertStageCount] = {};
};

// --- Stages ---

// The seed of an airport's random generator: the FNV-1a-64 hash of the ICAO text (with its terminating
// zero byte) folded, lowest byte first, by FNV-1a-32.
uint32_t AirportRandomSeed(std::string_view icao);
// The state gets a new generator seeded from its airport's ICAO code (any earlier one is freed).
void SeedAirportRandom(tmairport_pd_convert_state& state);

// Stage 5: the state's reference point (ChooseReferencePoint, tmairport_pd_reference_point.h, with what
// gives it) and its earth-centred position at height 0.
void SetReferencePoint(tmairport_pd_convert_state& state);

// Leaves out every positioned entry of the state's airport that reaches farther than kTmAirportReach from its
// reference point (FarEntries: a threshold, outline point or position; a point that is not finite counts
// as far), each told as an error "out_of_reach" (tmairport_pd_problems.h) at its first point out of reach,
// named by its element in the file (the state's origins, which lose the entries left out). A tower position
// out of reach is told alike and set to (0, 0), as a file without a tower has it.
void DropDistantEntries(tmairport_pd_convert_state& state, const tmstring16& airport_name);

// Stages 4 to 6: the generator seeded, the reference point set, the entries out of reach left out
// (DropDistantEntries) and the runway layouts built (replacing any before). A reference point taken from
// the lines or other outlines of an airport without runway, helipad or tower is told by the information line
// "airport '%s':  no runway, helipad or tower:  reference point at the middle of its %s".
void PrepareAirport(tmairport_pd_convert_state& state, const tmstring16& airport_name);

// True when a custom model's type is exactly "decal".
bool HasDecalCustomModel(const tm_airport_pd& airport);
// True when the airport takes the lines-only path: made from a scene folder, a "decal" custom model, or
// neither runway pairs nor helipads.
bool IsLinesOnlyAirport(const tm_airport_pd& airport, bool from_scene_folder);

// The painted lines of the state's airport into decal lines and light lines (smoothing as asked).
void CreateAirportLines(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth);

// Where a ground outline (tarmac, boundary, paved hull) departs from what smoothing and thinning make of its
// ring. Smoothing rounds corners and thinning drops close points, and either can make an outline cross
// itself, or thinning leave too little of it, where the ring as drawn is sound: the outline then keeps the
// drawn shape, so that a crossing the triangulation reports is one of the input.
struct tmground_outline_notes {
    bool unsmoothed = false;  // the smoothed outline crossed itself, the drawn ring does not: not smoothed
    bool unthinned = false;   // the thinned outline crossed itself, the drawn ring does not: not thinned
    bool thinned_to_few = false;  // thinning would leave fewer than three distinct points: not thinned
};

// A tarmac's outline in local metres about reference (radians): smoothed (corners under 64.5 degrees
// rounded, edges resampled to max_edge metres), then, with smooth set, thinned at 5 cm; as drawn (only
// converted) where that crosses itself and the drawn ring does not. notes, when given, says whether it is.
tmlist<vector2_float64> TarmacOutline(const tm_airport_pd_tarmac& tarmac, const vector2_float64& reference,
                                      double max_edge, bool smooth, tmground_outline_notes* notes = nullptr);
// The unit vector (local metres) of the longest edge of the tarmac's raw closed ring, the earlier of equal
// edges, turned a quarter right for "grass01" and materials beginning "asphalt_runway__" or
// "concrete_apron__"; (1, 0) without an edge of some length.
vector2_float64 TarmacTextureDirection(const tm_airport_pd_tarmac& tarmac, const vector2_float64& reference);
// Every tarmac of the state's airport, in order, as a tarmac polygon of the state (colour white). A polygon
// of 2 points or fewer stays, with an error line naming the airport, the tarmac (by its index in the
// placement file, the state's origins) and its material. An outline not smoothed or not thinned
// (tmground_outline_notes) is told by an information line naming the tarmac so and the rule.
void AddTarmacPolygons(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth);

// A boundary's outline in local metres: smoothed with square corners kept, resampled to max_edge metres,
// thinned at 25 m (also with smooth unset); unsmoothed (thinned), or as drawn, where smoothing or thinning
// makes it cross itself and the drawn ring does not, and unthinned where thinning would leave fewer than
// three distinct points. notes, when given, says which of these applied. Points are radians about reference
// with geodetic set, else local metres already.
tmlist<vector2_float64> BoundaryOutline(const tmlist<vector2_float64>& points, bool geodetic,
                                        const vector2_float64& reference, double max_edge, bool smooth,
                                        tmground_outline_notes* notes = nullptr);
// Every boundary of the state's airport, in order, appended to the state's boundary polygons (an empty
// outline too, so that polygon i is boundary i); an outline not smoothed or not thinned is told by an
// information line naming the boundary (by its index in the placement file) and the rule.
void AddBoundaryPolygons(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth);

// The paved cloud (local metres): every tarmac polygon point, then per runway layout its four corners and
// the points 100 m beside each end's midpoint across the runway; every point then moved 100 m away from the
// centre of the cloud's box (a point at the centre stays).
tmlist<vector2_float64> PavedCloud(const tmairport_pd_convert_state& state);
// With at least one boundary: the convex hull of the paved cloud, enlarged by 10 % about its box's
// centre, becomes the state's paved hull; when its area is below that of the first boundary's raw ring,
// the hull, smoothed and thinned as a boundary, replaces the first boundary polygon.
void ReplaceBoundaryWithPavedHull(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                                  bool smooth);

// Entries of the airport's lists are left out when they hold a number that is not finite, each told as an
// error "not_finite" naming its element (its index before any was left out, mapped by the origins where the
// airport is the state's). A number of the airport itself (elevation, tower, model centre) that is not
// finite becomes 0, told alike naming the member. The problems follow the file order of the members.
// origins, when given, loses the entries left out of its lists.
void DropNonFiniteEntries(tm_airport_pd& airport, const tmstring16& airport_name,
                          tmairport_pd_entry_origins* origins = nullptr);
// The same for the state's airport, its origins losing the entries left out; each line names the number in
// its entry, and where the reader warned about it (a text beyond float32, read as infinity) says what the
// reader said (TakeLoadWarning), so that the value costs one line.
void DropNonFiniteEntries(tmairport_pd_convert_state& state, const tmstring16& airport_name);

// The last check of a conversion: geometries of the three scenes with a vertex or matrix value that is not
// finite, virtual geometries and references with such a matrix, and entries of the detailed record with
// such a number are left out, each with an error line; a detailed position, tower or elevation that is not
// finite becomes 0. The detailed record's problems name their element in detailed_file, the file it was read
// from; without one (a record built from the placement record) they are told in words. The cultivation is
// sanitised (tmterrain_cultivation.h).
void SanitizeConvertedScene(tmairport_pd_scene& scene, const tmstring16& airport_name,
                            const tmfilename& detailed_file = {});

// Stage 13 from records: with detailed_file kLoaded the scene's detailed record (as read) stays and gains
// copies of the glider winches and aerotows built from the addendum; when it was unreadable, or its
// position or tower is not finite, it is replaced by the record built from the airport, with an error line.
// Without a file the record built from the airport is taken.
void BuildSceneDetailed(const tm_airport_pd& airport, const tm_airport_pd& addendum,
                        tmairport_pd_detailed_file detailed_file, const tmstring16& airport_name,
                        tmworld_airport_detailed& detailed);

// The outlines of the full path: the tarmac polygons, the boundary polygons and, with a boundary, the paved
// hull that may take the first one's place. The reference point and runway layouts must be set.
void AddGroundOutlines(tmairport_pd_convert_state& state, const tmstring16& airport_name, bool smooth);

// --- The conversion ---

// Stages 4 to 14 over the state's airport (loaded and merged, radians): fills the state and the scene.
// addendum: the addendum airport (empty without one); resources: the premodelled meshes (read only);
// detailed_file: what the scene's detailed record holds on entry. profile (optional) receives the time of
// each stage.
void ConvertAirportRecords(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                           const tmairport_pd_convert_settings& settings, const tm_airport_pd& addendum,
                           const tmxglscene& resources, tmairport_pd_detailed_file detailed_file,
                           tmairport_pd_scene& scene, tmairport_pd_convert_profile* profile = nullptr);

// The whole conversion of the placement file at tap_path into the fresh state and scene. The optional
// files beside it are found under the file's own stem, ignoring case: "<stem>_addendum.tap", "<stem>.tsc"
// and "<stem>.wad" (a file of size 0 counts as missing). resource_folder ends in a separator. False only
// when the placement file cannot be loaded ("(error loading tap '<path>': <reason>)"; the reason also in
// state.load_failure).
bool ConvertAirport(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                    const tmfilename& tap_path, const tmairport_pd_convert_settings& settings,
                    const tmfilename& resource_folder, tmairport_pd_scene& scene,
                    tmairport_pd_convert_profile* profile = nullptr);

// The path of an optional file beside the placement file: its folder joined with its stem followed by
// suffix, matched without regard to case. False when there is no such file.
bool FindBesideTap(const tmfilename& tap_path, std::string_view suffix, tmfilename& path);
