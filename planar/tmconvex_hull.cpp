#include "planar/tmconvex_hull.h"

#include <algorithm>
#include <vector>

#include "planar/tmplanar_predicates.h"

namespace {

// x first, then y.
bool Before(const vector2_float64& a, const vector2_float64& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// Appends p to a chain being built from left to right and drops the points before it that no longer turn
// the chain's way (side 1: the upper chain, turning clockwise; -1: the lower one): a point b between a and p
// stays only when it lies strictly on that side of the line from a to p, decided exactly.
void AddToChain(std::vector<vector2_float64>& chain, const vector2_float64& p, int side) {
    chain.push_back(p);
    while (chain.size() >= 3) {
        const vector2_float64 last = chain.back();
        const vector2_float64& b = chain[chain.size() - 2];
        const vector2_float64& a = chain[chain.size() - 3];
        if (side * Orientation(a, last, b) > 0) return;
        chain.pop_back();
        chain.back() = last;
    }
}

// The chain from left to right over the points of one side, sorted by Before.
std::vector<vector2_float64> Chain(const std::vector<vector2_float64>& sorted, const vector2_float64& left,
                                   const vector2_float64& right, int side) {
    std::vector<vector2_float64> chain;
    chain.reserve(sorted.size() + 2);
    chain.push_back(left);
    for (const vector2_float64& p : sorted) AddToChain(chain, p, side);
    AddToChain(chain, right, side);
    return chain;
}

}  // namespace

void ConvexHull(const tmlist<vector2_float64>& points, tmlist<vector2_float64>& ring) {
    ring.Clear();
    // A NaN would break the ordering the hull is built on; an infinity has no place on a ring.
    const vector2_float64* left = nullptr;
    const vector2_float64* right = nullptr;
    for (const vector2_float64& p : points) {
        if (!IsFinite(p)) continue;
        if (!left || Before(p, *left)) left = &p;
        if (!right || Before(*right, p)) right = &p;
    }
    if (!left) return;
    // Every other point lies above the line from the leftmost to the rightmost point (left of it, seen
    // along it), below it, or on it, where it is no corner.
    std::vector<vector2_float64> above;
    std::vector<vector2_float64> below;
    for (const vector2_float64& p : points) {
        if (!IsFinite(p)) continue;
        const int side = Orientation(*left, *right, p);
        if (side > 0) above.push_back(p);
        if (side < 0) below.push_back(p);
    }
    std::sort(above.begin(), above.end(), Before);
    std::sort(below.begin(), below.end(), Before);
    const std::vector<vector2_float64> upper = Chain(above, *left, *right, 1);
    const std::vector<vector2_float64> lower = Chain(below, *left, *right, -1);
    // Clockwise: the upper chain left to right, then the lower one back, closed at the leftmost point.
    const uint64_t count = upper.size() + lower.size() - 1;
    ring.Reserve(std::max<uint64_t>(count, 4));
    for (const vector2_float64& p : upper) ring.Add(p);
    for (auto p = lower.rbegin() + 1; p != lower.rend(); ++p) ring.Add(*p);
    if (count < 4) ring.Add(upper.front());
}
