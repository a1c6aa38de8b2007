#include "planar/tmring_crossing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "planar/tmplanar_predicates.h"

namespace {

// Rings up to this many points compare every pair of edges; a sweep costs more than it saves below it.
constexpr size_t kDirectPoints = 24;

// p, which lies on the line through a and b, lies on the segment from a to b (its ends included).
bool OnSegment(const vector2_float64& a, const vector2_float64& b, const vector2_float64& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// The edges a-b and b-c that meet at b fold back over each other: c lies on the line through a and b, on
// a's side of b. a, b and c are distinct from their neighbours, so on a line that is not upright the x
// coordinates tell the sides apart, on an upright one the y coordinates.
bool FoldsBack(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    if (Orientation(a, b, c) != 0) return false;
    if (a.x != b.x) return (a.x > b.x) == (c.x > b.x);
    return (a.y > b.y) == (c.y > b.y);
}

// The segments a-b and c-d have a point in common.
bool SegmentsMeet(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c,
                  const vector2_float64& d) {
    const int o1 = Orientation(a, b, c);
    const int o2 = Orientation(a, b, d);
    if (o1 == o2 && o1 != 0) return false;
    const int o3 = Orientation(c, d, a);
    const int o4 = Orientation(c, d, b);
    if (o3 == o4 && o3 != 0) return false;
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && OnSegment(a, b, c)) || (o2 == 0 && OnSegment(a, b, d)) ||
           (o3 == 0 && OnSegment(c, d, a)) || (o4 == 0 && OnSegment(c, d, b));
}

// The ring's edges i (from point i to point i + 1, the last one back to the first) and their tests.
class ring_edges {
public:
    explicit ring_edges(const std::vector<vector2_float64>& points) : p(points), n(points.size()) {}

    // Edges i and j (i != j) share a corner.
    bool Neighbours(size_t i, size_t j) const {
        const size_t d = i > j ? i - j : j - i;
        return d == 1 || d == n - 1;
    }
    bool Meet(size_t i, size_t j) const { return SegmentsMeet(p[i], p[Next(i)], p[j], p[Next(j)]); }
    size_t Next(size_t i) const { return i + 1 == n ? 0 : i + 1; }
    size_t Count() const { return n; }
    const vector2_float64& Point(size_t i) const { return p[i]; }

private:
    const std::vector<vector2_float64>& p;
    size_t n;
};

// Calls meet(i, j) for each pair of edges i, j that are not neighbours and have a point in common, each
// pair once, until it returns true; returns whether one did. Small rings compare every pair (i < j);
// larger ones pair the edges whose boxes overlap, found by a sweep from left to right: the edges in order
// of their left ends, each compared with the edges before it whose boxes still reach its left end.
template <class Meet>
bool AnyPairMeets(const ring_edges& edges, const Meet& meet) {
    const size_t n = edges.Count();
    if (n <= kDirectPoints) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 2; j < n; ++j) {
                if (!edges.Neighbours(i, j) && edges.Meet(i, j) && meet(i, j)) return true;
            }
        }
        return false;
    }
    struct edge_box {
        double x0, x1, y0, y1;
        uint32_t edge;
    };
    std::vector<edge_box> boxes(n);
    for (size_t i = 0; i < n; ++i) {
        const vector2_float64& a = edges.Point(i);
        const vector2_float64& b = edges.Point(edges.Next(i));
        boxes[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y),
                    static_cast<uint32_t>(i)};
    }
    std::sort(boxes.begin(), boxes.end(), [](const edge_box& a, const edge_box& b) {
        return a.x0 < b.x0 || (a.x0 == b.x0 && a.edge < b.edge);
    });
    std::vector<edge_box> active;
    for (const edge_box& e : boxes) {
        size_t kept = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const edge_box& other = active[k];
            if (other.x1 < e.x0) continue;  // left behind by the sweep: no later box reaches it
            active[kept++] = other;
            if (other.y1 < e.y0 || e.y1 < other.y0 || edges.Neighbours(e.edge, other.edge)) continue;
            if (edges.Meet(e.edge, other.edge) && meet(other.edge, e.edge)) return true;
        }
        active.resize(kept);
        active.push_back(e);
    }
    return false;
}

// The ring without repeated points and without a closing point; origin, when given, receives the index in
// ring of each point kept.
std::vector<vector2_float64> CleanRing(std::span<const vector2_float64> ring,
                                       std::vector<uint32_t>* origin = nullptr) {
    std::vector<vector2_float64> points;
    points.reserve(ring.size());
    for (size_t i = 0; i < ring.size(); ++i) {
        if (!points.empty() && points.back() == ring[i]) continue;
        points.push_back(ring[i]);
        if (origin) origin->push_back(static_cast<uint32_t>(i));
    }
    while (points.size() >= 2 && points.back() == points.front()) {
        points.pop_back();
        if (origin) origin->pop_back();
    }
    return points;
}

// The rays from p towards u and towards v (both other than p) point the same way: exactly, or with snap
// above 0 also when the nearer of u and v lies within snap of the line through p and the other.
bool SameDirection(const vector2_float64& p, const vector2_float64& u, const vector2_float64& v,
                   double snap) {
    if (Orientation(p, u, v) == 0 && (u.x > p.x) == (v.x > p.x) && (u.x < p.x) == (v.x < p.x) &&
        (u.y > p.y) == (v.y > p.y) && (u.y < p.y) == (v.y < p.y))
        return true;
    if (!(snap > 0)) return false;
    const vector2_float64 du = u - p;
    const vector2_float64 dv = v - p;
    if (!(Dot(du, dv) > 0)) return false;
    const bool u_nearer = LengthSquared(du) < LengthSquared(dv);
    const vector2_float64& far = u_nearer ? dv : du;
    return std::fabs(Cross(far, u_nearer ? du : dv)) <= snap * Length(far);
}

// Distance from p to the segment from a to b.
double DistanceToSegment(const vector2_float64& p, const vector2_float64& a, const vector2_float64& b) {
    const vector2_float64 along = b - a;
    const double length2 = LengthSquared(along);
    const double t = length2 > 0 ? std::clamp(Dot(p - a, along) / length2, 0.0, 1.0) : 0.0;
    return Length(p - a - t * along);
}

// The ray from p towards b lies strictly inside the sector swept counterclockwise from the ray towards a1
// to the ray towards a2 (the two rays point different ways, b along neither).
bool InSector(const vector2_float64& p, const vector2_float64& a1, const vector2_float64& a2,
              const vector2_float64& b) {
    const int turn = Orientation(p, a1, a2);
    if (turn > 0) return Orientation(p, a1, b) > 0 && Orientation(p, b, a2) > 0;
    // Wider than a half turn: everything outside the closed sector from a2 round to a1.
    if (turn < 0) return !(Orientation(p, a2, b) >= 0 && Orientation(p, b, a1) >= 0);
    return Orientation(p, a1, b) > 0;  // a half turn: the side left of a1
}

// One pass of the ring through a point p: it comes from `from` and goes on to `to`.
struct ring_pass {
    vector2_float64 from;
    vector2_float64 to;
};

// What two passes through p do there.
enum class pass_meeting { kTouch, kOverlap, kCross };

pass_meeting MeetingOf(const vector2_float64& p, const ring_pass& a, const ring_pass& b, double snap) {
    if (SameDirection(p, a.from, b.from, snap) || SameDirection(p, a.from, b.to, snap) ||
        SameDirection(p, a.to, b.from, snap) || SameDirection(p, a.to, b.to, snap)) {
        return pass_meeting::kOverlap;
    }
    // A spike: b stays on one side of it.
    if (SameDirection(p, a.from, a.to, snap)) return pass_meeting::kTouch;
    return InSector(p, a.from, a.to, b.from) != InSector(p, a.from, a.to, b.to) ? pass_meeting::kCross
                                                                                : pass_meeting::kTouch;
}

// The form of a point where the passes meet: crossing when two of them cross over, else overlapping when
// two share an edge's direction, else a corner on an edge when an edge passes through inside, else a
// point visited twice.
tmring_contact_form FormOfMeeting(const vector2_float64& p, const std::vector<ring_pass>& passes,
                                  bool through_edge, double snap) {
    bool overlap = false;
    for (size_t i = 0; i < passes.size(); ++i) {
        for (size_t j = i + 1; j < passes.size(); ++j) {
            const pass_meeting meeting = MeetingOf(p, passes[i], passes[j], snap);
            if (meeting == pass_meeting::kCross) return tmring_contact_form::kCornerCross;
            overlap = overlap || meeting == pass_meeting::kOverlap;
        }
    }
    if (overlap) return tmring_contact_form::kEdgesOverlap;
    return through_edge ? tmring_contact_form::kCornerOnEdge : tmring_contact_form::kPointTwice;
}

bool PointLess(const vector2_float64& a, const vector2_float64& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

}  // namespace

bool RingCrossesItself(std::span<const vector2_float64> ring) {
    const std::vector<vector2_float64> points = CleanRing(ring);
    const size_t n = points.size();
    if (n < 3) return false;

    const ring_edges edges(points);
    for (size_t i = 0; i < n; ++i) {
        if (FoldsBack(points[i == 0 ? n - 1 : i - 1], points[i], points[edges.Next(i)])) return true;
    }
    // Every edge of a triangle neighbours the other two.
    if (n == 3) return false;
    return AnyPairMeets(edges, [](size_t, size_t) { return true; });
}

std::string_view RingContactWords(tmring_contact_form form) {
    switch (form) {
        case tmring_contact_form::kEdgesCross:
            return "two edges cross";
        case tmring_contact_form::kCornerCross:
            return "it crosses over at a point it passes twice";
        case tmring_contact_form::kPointTwice:
            return "a point visited twice";
        case tmring_contact_form::kCornerOnEdge:
            return "a corner lies on another edge";
        case tmring_contact_form::kEdgesOverlap:
            return "two edges overlap";
        case tmring_contact_form::kSpike:
            return "a zero-width spike";
    }
    return "?";
}

std::vector<tmring_contact> RingContacts(std::span<const vector2_float64> ring, double snap) {
    std::vector<uint32_t> origin;
    const std::vector<vector2_float64> points = CleanRing(ring, &origin);
    const size_t n = points.size();
    std::vector<tmring_contact> found;
    if (n < 3) return found;
    const ring_edges edges(points);
    const auto previous = [n](size_t i) { return i == 0 ? n - 1 : i - 1; };
    const auto corner_contact = [&](size_t corner, tmring_contact_form form, size_t first_edge) {
        tmring_contact contact;
        contact.point = points[corner];
        contact.form = form;
        contact.order = origin[first_edge];
        contact.corner = origin[corner];
        return contact;
    };
    for (size_t i = 0; i < n; ++i) {
        if (FoldsBack(points[previous(i)], points[i], points[edges.Next(i)]))
            found.push_back(corner_contact(i, tmring_contact_form::kSpike, previous(i)));
    }

    // Points where edges meet other than inside both: the first edge that meets there, a point of the ring
    // that is the place and the edges that pass through inside.
    struct corner_meeting {
        uint32_t first_edge = 0;
        uint32_t corner = 0;
        std::vector<uint32_t> inner_edges;
    };
    const auto less = [](const vector2_float64& a, const vector2_float64& b) { return PointLess(a, b); };
    std::map<vector2_float64, corner_meeting, decltype(less)> corners(less);
    if (n > 3) {
        AnyPairMeets(edges, [&](size_t i, size_t j) {
            const vector2_float64& a = points[i];
            const vector2_float64& b = points[edges.Next(i)];
            const vector2_float64& c = points[j];
            const vector2_float64& d = points[edges.Next(j)];
            const size_t first = std::min(i, j);
            // An end of one on the other (inner: inside it, not at one of its ends).
            const auto meet_at = [&](size_t end, size_t other, bool inner) {
                const uint32_t first_edge = static_cast<uint32_t>(first);
                const auto [at, fresh] = corners.try_emplace(
                    points[end], corner_meeting{first_edge, static_cast<uint32_t>(end), {}});
                corner_meeting& meeting = at->second;
                meeting.first_edge = std::min(meeting.first_edge, first_edge);
                const uint32_t edge = static_cast<uint32_t>(other);
                if (inner && std::find(meeting.inner_edges.begin(), meeting.inner_edges.end(), edge) ==
                                 meeting.inner_edges.end()) {
                    meeting.inner_edges.push_back(edge);
                }
            };
            if (Orientation(a, b, c) * Orientation(a, b, d) < 0 &&
                Orientation(c, d, a) * Orientation(c, d, b) < 0) {
                if (snap > 0) {
                    // An end within snap of the other edge is where the edges meet.
                    const std::pair<size_t, size_t> ends[] = {
                        {i, j}, {edges.Next(i), j}, {j, i}, {edges.Next(j), i}};
                    size_t nearest = 0;
                    double distance = snap;
                    for (size_t k = 0; k < 4; ++k) {
                        const size_t other = ends[k].second;
                        const double d_k = DistanceToSegment(points[ends[k].first], points[other],
                                                             points[edges.Next(other)]);
                        if (d_k <= distance) {
                            distance = d_k;
                            nearest = k + 1;
                        }
                    }
                    if (nearest != 0) {
                        meet_at(ends[nearest - 1].first, ends[nearest - 1].second, true);
                        return false;
                    }
                }
                // Inside both: where along the first edge the other crosses it.
                const vector2_float64& s = first == i ? a : c;
                const vector2_float64& e = first == i ? b : d;
                const vector2_float64& u = first == i ? c : a;
                const vector2_float64& v = first == i ? d : b;
                tmring_contact contact;
                // Held to the edge: for edges close to parallel the rounded share can fall outside it.
                const double along = Cross(u - s, v - u) / Cross(e - s, v - u);
                contact.along = std::isfinite(along) ? std::clamp(along, 0.0, 1.0) : 0.5;
                contact.point = s + contact.along * (e - s);
                contact.form = tmring_contact_form::kEdgesCross;
                contact.order = origin[first];
                contact.edge_start = origin[first];
                contact.edge_end = origin[edges.Next(first)];
                const size_t second = first == i ? j : i;
                contact.other_start = origin[second];
                contact.other_end = origin[edges.Next(second)];
                found.push_back(contact);
                return false;
            }
            // Otherwise an end of one lies on the other.
            const auto note = [&](size_t end, size_t other) {
                const vector2_float64& q = points[end];
                const vector2_float64& s = points[other];
                const vector2_float64& e = points[edges.Next(other)];
                if (Orientation(s, e, q) != 0 || !OnSegment(s, e, q)) return;
                meet_at(end, other, !(q == s) && !(q == e));
            };
            note(i, j);
            note(edges.Next(i), j);
            note(j, i);
            note(edges.Next(j), i);
            return false;
        });
    }
    if (!corners.empty()) {
        std::map<vector2_float64, std::vector<ring_pass>, decltype(less)> passes(less);
        // The first point of the ring at each place other than the meeting's corner: its second visit.
        std::map<vector2_float64, uint32_t, decltype(less)> visits(less);
        for (size_t i = 0; i < n; ++i) {
            const auto meeting = corners.find(points[i]);
            if (meeting == corners.end()) continue;
            passes[points[i]].push_back({points[previous(i)], points[edges.Next(i)]});
            if (i != meeting->second.corner) visits.try_emplace(points[i], static_cast<uint32_t>(i));
        }
        for (const auto& [p, meeting] : corners) {
            std::vector<ring_pass>& through = passes[p];
            for (const uint32_t e : meeting.inner_edges)
                through.push_back({points[e], points[edges.Next(e)]});
            tmring_contact contact =
                corner_contact(meeting.corner, FormOfMeeting(p, through, !meeting.inner_edges.empty(), snap),
                               meeting.first_edge);
            if (const auto again = visits.find(p); again != visits.end())
                contact.other_corner = origin[again->second];
            if (!meeting.inner_edges.empty()) {
                contact.other_start = origin[meeting.inner_edges[0]];
                contact.other_end = origin[edges.Next(meeting.inner_edges[0])];
            }
            found.push_back(contact);
        }
    }

    // One place per point: a crossing form before a touching one, else the first found.
    std::stable_sort(found.begin(), found.end(), [](const tmring_contact& a, const tmring_contact& b) {
        if (PointLess(a.point, b.point) || PointLess(b.point, a.point)) return PointLess(a.point, b.point);
        return IsCrossingContact(a.form) && !IsCrossingContact(b.form);
    });
    std::vector<tmring_contact> places;
    for (const tmring_contact& contact : found) {
        if (!places.empty() && places.back().point == contact.point) {
            places.back().order = std::min(places.back().order, contact.order);
            continue;
        }
        places.push_back(contact);
    }
    std::stable_sort(places.begin(), places.end(), [](const tmring_contact& a, const tmring_contact& b) {
        return a.order < b.order || (a.order == b.order && PointLess(a.point, b.point));
    });
    return places;
}
