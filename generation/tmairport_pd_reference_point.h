#pragma once
// Where an airport stands: the origin of its local frame (the reference point), the reach of that frame,
// and the entries that lie beyond it.
//
// The reference point is what the airport's own entries give, first found first: the middle of the first
// runway pair's thresholds, the first helipad, the tower when its position is set, the middle of its lines
// (else of its tarmacs, boundaries or parking positions), else the tower's (0, 0). The entries of every real
// airport lie within a few tens of kilometres of that point. One bad entry must not carry it away: when more
// of the airport's places (ReferenceVotes) lie beyond kTmAirportReach of it than within (the source's own
// places counting as within), as when one runway threshold is typed at longitude 0 and the runway's middle
// lands hundreds of kilometres off, the same order is taken over the entries that lie where most of the
// airport's places lie, passing over those apart from them. Whatever then lies beyond reach of the point is
// left out by the conversion with a problem naming it (FarEntries; DropDistantEntries,
// tmairport_pd_convert.h).
//
//   const tmairport_pd_reference_point reference = ChooseReferencePoint(airport);
//   for (const tmairport_pd_far_entry& far : FarEntries(airport, reference.point)) ...
//
// Units: positions radians (longitude, latitude), as the converting load leaves them (the members the
// records keep in degrees are converted here); distances metres in the local frame about the reference
// point (tmlocal_coordinates.h). Pure functions of the record; any thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmfunction.h"
#include "foundation/tmvector.h"

// How far from the reference point an entry may lie, in metres of the local frame. The largest airport by
// area, King Fahd International (776 square kilometres, some 28 km a side if it were square), has every
// point within about 40 km of any other; 100 km holds any real airport from any of its points, approach
// lights and aerotow routes included. Beyond it the frame is not meant to reach, and an outline resampled
// every 100 m over such distances would cost minutes to mesh.
inline constexpr double kTmAirportReach = 100000.0;

// What gives the reference point.
enum class tmairport_pd_reference_source : int32_t {
    kRunwayPair,  // the middle of the thresholds of runway pair `index`
    kHelipad,     // the position of helipad `index`
    kTower,       // the tower position
    kOutlines,    // the middle of the airport's `outlines` (AirportOutlineCentre)
    kUnset,       // the tower position (0, 0): nothing of the airport gives a point
    kMajority,    // the place most of the airport's places lie near (no runway, helipad, tower or outline
                  // lies there)
};

// The reference point and where it comes from.
struct tmairport_pd_reference_point {
    vector2_float64 point;  // longitude, latitude (radians)
    tmairport_pd_reference_source source = tmairport_pd_reference_source::kUnset;
    uint64_t index = 0;         // kRunwayPair, kHelipad: the entry's index in the airport's list
    std::string_view outlines;  // kOutlines: "lines", "tarmacs", "boundaries" or "parking positions"
    bool passed_over = false;   // the first source lay apart from most of the airport's places
};

// The centre of the bounding box of the points of the airport's lines, or when it has none of its tarmacs,
// or else of its boundaries, or else of its parking positions; longitudes are taken the short way round
// from the list's first point. Sets what to the list's name ("lines", "tarmacs", "boundaries", "parking
// positions"); false (centre and what untouched) when all four are empty.
bool AirportOutlineCentre(const tm_airport_pd& airport, vector2_float64& centre, std::string_view& what);

// The places that say where the airport lies: the first point of every positioned entry (both thresholds
// of a runway pair, one for each end) and the tower when its position is set; radians, in member order.
std::vector<vector2_float64> ReferenceVotes(const tm_airport_pd& airport);

// The airport's reference point (see above). An airport whose places agree with the first source, as every
// real one does, gets exactly that source's point. The midpoint of a runway pair is taken the short way
// round in longitude (lambda0 + WrapToRange(lambda1 - lambda0, -pi, pi) / 2), so that a runway across the
// 180th meridian has its middle there.
tmairport_pd_reference_point ChooseReferencePoint(const tm_airport_pd& airport);
// ChooseReferencePoint's point.
vector2_float64 AirportReferencePoint(const tm_airport_pd& airport);

// An entry with a point beyond reach of the reference point: the first such point of it.
struct tmairport_pd_far_entry {
    std::string_view list;    // the placement record's member: "taxisigns", or "tower_position"
    int64_t index = -1;       // the entry's index in the list; -1 for the tower position
    std::string_view member;  // the member of the entry holding the point: "position", "points"
    int64_t token = -1;       // its position in that member's list; -1: the member is the point itself
    vector2_float64 place;    // the point, radians
};

// Every positioned entry of the airport (runway pairs, outlines, lines, helipads, glider launches, parking
// positions, xrefs, plants, lights, jetways, buildings, animated and generic objects, car parks, ground
// texts, taxiway signs; the tower position when set) that has a point farther than kTmAirportReach from
// reference (a point that is not finite counts as far), in member order and, within a list, in index
// order. Custom models are not among them: their positions are in their own coordinate systems.
std::vector<tmairport_pd_far_entry> FarEntries(const tm_airport_pd& airport,
                                               const vector2_float64& reference);

// Leaves the entries of far (FarEntries of the airport, in its order) out of the airport's lists, the rest
// keeping their order; the tower position, when among them, becomes (0, 0), the value of a file that gives
// none. For each list that loses entries, left_out is called with its name and dropped (dropped[i]: entry i
// of the list as it was).
void LeaveOutFarEntries(tm_airport_pd& airport, const std::vector<tmairport_pd_far_entry>& far,
                        const tmfunction<void(std::string_view, const std::vector<bool>&)>& left_out);
