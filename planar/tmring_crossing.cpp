#include "planar/tmring_crossing.h"

#include <algorithm>
#include <cstdint>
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

bool AnyPairMeets(const ring_edges& edges) {
    for (size_t i = 0; i < edges.Count(); ++i) {
        for (size_t j = i + 2; j < edges.Count(); ++j) {
            if (!edges.Neighbours(i, j) && edges.Meet(i, j)) return true;
        }
    }
    return false;
}

// The pairs of edges whose boxes overlap, found by a sweep from left to right: the edges in order of their
// left ends, each compared with the edges before it whose boxes still reach its left end.
bool AnyPairMeetsInSweep(const ring_edges& edges) {
    const size_t n = edges.Count();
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
            if (edges.Meet(e.edge, other.edge)) return true;
        }
        active.resize(kept);
        active.push_back(e);
    }
    return false;
}

}  // namespace

bool RingCrossesItself(std::span<const vector2_float64> ring) {
    std::vector<vector2_float64> points;
    points.reserve(ring.size());
    for (const vector2_float64& q : ring) {
        if (points.empty() || !(points.back() == q)) points.push_back(q);
    }
    while (points.size() >= 2 && points.back() == points.front()) points.pop_back();
    const size_t n = points.size();
    if (n < 3) return false;

    const ring_edges edges(points);
    for (size_t i = 0; i < n; ++i) {
        if (FoldsBack(points[i == 0 ? n - 1 : i - 1], points[i], points[edges.Next(i)])) return true;
    }
    // Every edge of a triangle neighbours the other two.
    if (n == 3) return false;
    return n <= kDirectPoints ? AnyPairMeets(edges) : AnyPairMeetsInSweep(edges);
}
