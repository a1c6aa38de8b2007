#include "generation/tmairport_pd_reference_point.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>

#include "foundation/tmgeodesy.h"
#include "planar/tmlocal_coordinates.h"

namespace {

// A point of a record that keeps its position in degrees, in radians.
vector2_float64 Radians(const vector2_float64& degrees) {
    return {degrees.x * kTmRadiansPerDegree, degrees.y * kTmRadiansPerDegree};
}

// The ground position of a point with a height.
vector2_float64 Ground(const vector3_float64& p) {
    return {p.x, p.y};
}

// The records that keep their positions in degrees: nothing of them is converted on loading.
template <class T>
constexpr bool kInDegrees =
    std::is_same_v<T, tm_airport_pd_jetway> || std::is_same_v<T, tm_airport_pd_jetway_extension> ||
    std::is_same_v<T, tm_airport_pd_groundtext> || std::is_same_v<T, tm_airport_pd_taxisign>;

// The walk over the points that place an entry (radians), in member order: visit(point, member, token) for
// each, token the point's position in its member's list (-1: the member is the point). A visit that
// returns true ends the walk, which then returns true.
template <class V>
bool VisitList(const tmlist<vector2_float64>& points, std::string_view member, V& visit) {
    for (uint64_t k = 0; k < points.Count(); ++k) {
        if (visit(points[k], member, static_cast<int64_t>(k))) return true;
    }
    return false;
}

template <class T, class V>
bool VisitPlaces(const T& e, V& visit) {
    if constexpr (std::is_same_v<T, tm_airport_pd_rwy_pair>) {
        return visit(e.runway_pair[0].threshold, "runway_pair[0].threshold", -1) ||
               visit(e.runway_pair[1].threshold, "runway_pair[1].threshold", -1);
    } else if constexpr (requires { e.points; }) {
        return VisitList(e.points, "points", visit);  // tarmacs, boundaries, lines
    } else {
        vector2_float64 position;
        if constexpr (kInDegrees<T>) {
            position = Radians(e.position);
        } else if constexpr (std::is_same_v<decltype(T::position), vector3_float64>) {
            position = Ground(e.position);  // lights, animated and generic objects
        } else {
            position = e.position;
        }
        if (visit(position, "position", -1)) return true;
        if constexpr (std::is_same_v<T, tm_airport_pd_jetway_extension>) {
            return visit(Radians(e.end_position), "end_position", -1);
        } else if constexpr (std::is_same_v<T, tm_airport_pd_building>) {
            return VisitList(e.outline, "outline", visit);
        } else if constexpr (std::is_same_v<T, tm_airport_pd_glider_winch>) {
            return visit(e.winch, "winch", -1);
        } else if constexpr (std::is_same_v<T, tm_airport_pd_glider_aerotow>) {
            return VisitList(e.waypoints, "waypoints", visit);
        } else {
            return false;
        }
    }
}

// Calls f(list, name) for every list of positioned entries of the airport, in file order. Custom models are
// not among them (their positions are in their own coordinate systems).
template <class A, class F>
void ForEachPlacedList(A& airport, F&& f) {
    f(airport.runway_pairs, "runway_pairs");
    f(airport.jetway_extensions, "jetway_extensions");
    f(airport.jetways, "jetways");
    f(airport.buildings, "buildings");
    f(airport.groundtexts, "groundtexts");
    f(airport.taxisigns, "taxisigns");
    f(airport.animated_objects, "animated_objects");
    f(airport.generic_objects, "generic_objects");
    f(airport.tarmacs, "tarmacs");
    f(airport.boundaries, "boundaries");
    f(airport.lines, "lines");
    f(airport.helipads, "helipads");
    f(airport.glider_winches, "glider_winches");
    f(airport.glider_aerotows, "glider_aerotows");
    f(airport.parking_positions, "parking_positions");
    f(airport.xrefs, "xrefs");
    f(airport.plants, "plants");
    f(airport.airport_lights, "airport_lights");
    f(airport.lights, "lights");
    f(airport.carlots, "carlots");
}

// A tower position other than (0, 0), the placement file's default.
bool IsTowerSet(const tm_airport_pd& airport) {
    return airport.tower_position.x != 0 || airport.tower_position.y != 0;
}

// True when p lies within reach of the reference point (a point that is not finite does not).
bool WithinReach(const vector2_float64& reference, const vector2_float64& p) {
    return Length(GeodeticToLocal(reference, p)) <= kTmAirportReach;
}

// The middle of a runway pair's thresholds, the short way round in longitude.
vector2_float64 RunwayMiddle(const tm_airport_pd_rwy_pair& pair) {
    const vector2_float64& a = pair.runway_pair[0].threshold;
    const vector2_float64& b = pair.runway_pair[1].threshold;
    return {a.x + WrapToRange(b.x - a.x, -kTmPi, kTmPi) / 2, (a.y + b.y) * 0.5};
}

// AirportOutlineCentre over the entries whose every point keep(point) accepts.
template <class Keep>
bool OutlineCentre(const tm_airport_pd& airport, Keep keep, vector2_float64& centre, std::string_view& what) {
    bool any = false;
    vector2_float64 first;
    vector2_float64 low;
    vector2_float64 high;
    const auto add = [&](const vector2_float64& p) {
        if (!any) {
            any = true;
            first = p;
            low = high = {0, p.y};
        }
        const vector2_float64 q = {WrapToRange(p.x - first.x, -kTmPi, kTmPi), p.y};
        low = {std::min(low.x, q.x), std::min(low.y, q.y)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y)};
    };
    const auto kept = [&](const tmlist<vector2_float64>& points) {
        return std::all_of(points.begin(), points.end(), keep);
    };
    const auto outlines = [&](const auto& list, std::string_view name) {
        for (const auto& entry : list) {
            if (!kept(entry.points)) continue;
            for (const vector2_float64& p : entry.points) add(p);
        }
        if (any) what = name;
        return any;
    };
    if (!outlines(airport.lines, "lines") && !outlines(airport.tarmacs, "tarmacs") &&
        !outlines(airport.boundaries, "boundaries")) {
        for (const tm_airport_pd_parking_position& parking : airport.parking_positions) {
            if (keep(parking.position)) add(parking.position);
        }
        if (!any) return false;
        what = "parking positions";
    }
    centre = {first.x + (low.x + high.x) / 2, (low.y + high.y) / 2};
    return true;
}

// The first source of the reference point whose points usable(point) accepts, in the order of the header's
// comment; without one, fallback (kUnset: the tower position).
template <class Usable>
tmairport_pd_reference_point FirstSource(const tm_airport_pd& airport, Usable usable,
                                         const tmairport_pd_reference_point& fallback) {
    using source = tmairport_pd_reference_source;
    tmairport_pd_reference_point r;
    for (uint64_t i = 0; i < airport.runway_pairs.Count(); ++i) {
        const tm_airport_pd_rwy_pair& pair = airport.runway_pairs[i];
        if (!usable(pair.runway_pair[0].threshold) || !usable(pair.runway_pair[1].threshold)) continue;
        r.point = RunwayMiddle(pair);
        r.source = source::kRunwayPair;
        r.index = i;
        return r;
    }
    for (uint64_t i = 0; i < airport.helipads.Count(); ++i) {
        if (!usable(airport.helipads[i].position)) continue;
        r.point = airport.helipads[i].position;
        r.source = source::kHelipad;
        r.index = i;
        return r;
    }
    if (IsTowerSet(airport) && usable(airport.tower_position)) {
        r.point = airport.tower_position;
        r.source = source::kTower;
        return r;
    }
    // A tower that is set but not usable leaves the outlines to decide, as an unset one does.
    if (OutlineCentre(airport, usable, r.point, r.outlines)) {
        r.source = source::kOutlines;
        return r;
    }
    return fallback;
}

// The place most of the votes lie near: the vote nearest (the first of equals) to the point whose
// earth-centred coordinates are the medians of theirs. Where more than half of the votes lie together, each
// median lies within their range, and so does that point. Needs at least one vote.
vector2_float64 MajorityPlace(const std::vector<vector2_float64>& votes) {
    std::vector<vector3_float64> ecef;
    ecef.reserve(votes.size());
    for (const vector2_float64& v : votes) ecef.push_back(LonLatToEcef(v));
    const auto median = [&](double vector3_float64::*axis) {
        std::vector<double> values;
        values.reserve(ecef.size());
        for (const vector3_float64& p : ecef) values.push_back(p.*axis);
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    const vector3_float64 centre = {median(&vector3_float64::x), median(&vector3_float64::y),
                                    median(&vector3_float64::z)};
    size_t nearest = 0;
    double best = Length(ecef[0] - centre);
    for (size_t k = 1; k < ecef.size(); ++k) {
        const double d = Length(ecef[k] - centre);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return votes[nearest];
}

}  // namespace

bool AirportOutlineCentre(const tm_airport_pd& airport, vector2_float64& centre, std::string_view& what) {
    return OutlineCentre(
        airport, [](const vector2_float64&) { return true; }, centre, what);
}

std::vector<vector2_float64> ReferenceVotes(const tm_airport_pd& airport) {
    std::vector<vector2_float64> votes;
    if (IsTowerSet(airport)) votes.push_back(airport.tower_position);
    const auto first = [&votes](const vector2_float64& p, std::string_view, int64_t) {
        votes.push_back(p);
        return true;
    };
    const auto both_ends = [&votes](const vector2_float64& p, std::string_view, int64_t) {
        votes.push_back(p);
        return false;
    };
    ForEachPlacedList(airport, [&](const auto& list, std::string_view) {
        for (const auto& entry : list) {
            if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, tm_airport_pd_rwy_pair>) {
                VisitPlaces(entry, both_ends);
            } else {
                VisitPlaces(entry, first);
            }
        }
    });
    return votes;
}

tmairport_pd_reference_point ChooseReferencePoint(const tm_airport_pd& airport) {
    tmairport_pd_reference_point unset;
    unset.point = airport.tower_position;
    const tmairport_pd_reference_point first = FirstSource(
        airport, [](const vector2_float64&) { return true; }, unset);
    const std::vector<vector2_float64> votes = ReferenceVotes(airport);
    const auto near_first = [&first](const vector2_float64& p) { return WithinReach(first.point, p); };
    uint64_t apart =
        static_cast<uint64_t>(std::count_if(votes.begin(), votes.end(), std::not_fn(near_first)));
    uint64_t with = votes.size() - apart;
    // The source's own places side with it whatever they are: a lone runway longer than the reach still
    // gives its middle, and a source and one entry apart from it have no majority to decide between them.
    const auto own = [&](const vector2_float64& p) {
        if (near_first(p)) return;
        --apart;
        ++with;
    };
    switch (first.source) {
        case tmairport_pd_reference_source::kRunwayPair:
            own(airport.runway_pairs[first.index].runway_pair[0].threshold);
            own(airport.runway_pairs[first.index].runway_pair[1].threshold);
            break;
        case tmairport_pd_reference_source::kHelipad:
            own(airport.helipads[first.index].position);
            break;
        case tmairport_pd_reference_source::kTower:
            own(airport.tower_position);
            break;
        default:
            break;
    }
    if (apart <= with) return first;

    // Most places lie apart from the first source: take the sources that lie where most of them lie.
    tmairport_pd_reference_point majority;
    majority.point = MajorityPlace(votes);
    majority.source = tmairport_pd_reference_source::kMajority;
    const vector2_float64 place = majority.point;
    tmairport_pd_reference_point chosen = FirstSource(
        airport, [&place](const vector2_float64& p) { return WithinReach(place, p); }, majority);
    chosen.passed_over = true;
    return chosen;
}

vector2_float64 AirportReferencePoint(const tm_airport_pd& airport) {
    return ChooseReferencePoint(airport).point;
}

std::vector<tmairport_pd_far_entry> FarEntries(const tm_airport_pd& airport,
                                               const vector2_float64& reference) {
    std::vector<tmairport_pd_far_entry> far;
    if (IsTowerSet(airport) && !WithinReach(reference, airport.tower_position)) {
        tmairport_pd_far_entry tower;
        tower.list = "tower_position";
        tower.member = "tower_position";
        tower.place = airport.tower_position;
        far.push_back(tower);
    }
    ForEachPlacedList(airport, [&](const auto& list, std::string_view name) {
        for (uint64_t i = 0; i < list.Count(); ++i) {
            tmairport_pd_far_entry entry;
            const auto beyond = [&](const vector2_float64& p, std::string_view member, int64_t token) {
                if (WithinReach(reference, p)) return false;
                entry.member = member;
                entry.token = token;
                entry.place = p;
                return true;
            };
            if (!VisitPlaces(list[i], beyond)) continue;
            entry.list = name;
            entry.index = static_cast<int64_t>(i);
            far.push_back(entry);
        }
    });
    return far;
}

void LeaveOutFarEntries(tm_airport_pd& airport, const std::vector<tmairport_pd_far_entry>& far,
                        const tmfunction<void(std::string_view, const std::vector<bool>&)>& left_out) {
    ForEachPlacedList(airport, [&](auto& list, std::string_view name) {
        std::vector<bool> dropped;
        for (const tmairport_pd_far_entry& entry : far) {
            if (entry.list != name || entry.index < 0 || static_cast<uint64_t>(entry.index) >= list.Count())
                continue;
            dropped.resize(list.Count(), false);
            dropped[static_cast<size_t>(entry.index)] = true;
        }
        if (dropped.empty()) return;
        // Each entry is asked where it stands, before any is moved over it.
        list.RemoveIf([&](const auto& e) { return dropped[static_cast<size_t>(&e - list.data)]; });
        left_out(name, dropped);
    });
    for (const tmairport_pd_far_entry& entry : far) {
        if (entry.index < 0 && entry.list == "tower_position") airport.tower_position = {0, 0};
    }
}
