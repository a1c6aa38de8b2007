#include "planar/tmplanar_predicates.h"

#include <algorithm>
#include <cmath>

namespace {

// x + y == a + b exactly, x the rounded sum.
void TwoSum(double a, double b, double& x, double& y) {
    x = a + b;
    const double b_virtual = x - a;
    const double a_virtual = x - b_virtual;
    y = (a - a_virtual) + (b - b_virtual);
}

// x + y == a * b exactly, x the rounded product (the product must not underflow).
void TwoProduct(double a, double b, double& x, double& y) {
    x = a * b;
    y = std::fma(a, b, -x);
}

// A sum of doubles held exactly: nonoverlapping components, smallest first, zeros left out. Its sign is
// that of its largest component.
struct expansion {
    double terms[12];
    int count = 0;

    // Adds b exactly (Shewchuk's Grow-Expansion with zero elimination).
    void Add(double b) {
        double q = b;
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            double h = 0;
            TwoSum(q, terms[i], q, h);
            if (h != 0) terms[kept++] = h;
        }
        if (q != 0) terms[kept++] = q;
        count = kept;
    }

    void AddProduct(double a, double b) {
        double x = 0, y = 0;
        TwoProduct(a, b, x, y);
        Add(y);
        Add(x);
    }

    int Sign() const {
        if (count == 0) return 0;
        const double top = terms[count - 1];
        return top > 0 ? 1 : (top < 0 ? -1 : 0);
    }
};

}  // namespace

double TwiceSignedArea(std::span<const vector2_float64> ring) {
    const size_t n = ring.size();
    if (n < 3) return 0;
    double sum = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) sum += Cross(ring[j], ring[i]);
    return sum;
}

int tmplanar_detail::ExactOrientation(const vector2_float64& a, const vector2_float64& b,
                                      const vector2_float64& c) {
    // (b - a) x (c - a) = b.x c.y - b.x a.y - a.x c.y - b.y c.x + a.x b.y + a.y c.x.
    expansion sum;
    sum.AddProduct(b.x, c.y);
    sum.AddProduct(-b.x, a.y);
    sum.AddProduct(-a.x, c.y);
    sum.AddProduct(-b.y, c.x);
    sum.AddProduct(a.x, b.y);
    sum.AddProduct(a.y, c.x);
    return sum.Sign();
}

bool LineIntersection(const vector2_float64& p1, const vector2_float64& p2, const vector2_float64& p3,
                      const vector2_float64& p4, vector2_float64& result) {
    const double d = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
    if (d == 0 || std::isnan(d)) {
        result = {0, 0};
        return false;
    }
    const double a = p1.x * p2.y - p2.x * p1.y;
    const double b = p3.x * p4.y - p4.x * p3.y;
    const double r = 1 / d;
    result = {((p3.x - p4.x) * a - (p1.x - p2.x) * b) * r, ((p3.y - p4.y) * a - (p1.y - p2.y) * b) * r};
    return IsFinite(result);
}

tmsegment_intersection IntersectSegments(const vector2_float64& a0, const vector2_float64& a1,
                                         const vector2_float64& b0, const vector2_float64& b1) {
    tmsegment_intersection hits;
    constexpr double kTolerance = 1e-5;
    const vector2_float64 r = a1 - a0;
    const vector2_float64 s = b1 - b0;
    const double rr = Dot(r, r);
    const double ss = Dot(s, s);
    const vector2_float64 qp = b0 - a0;
    if (rr == 0 || ss == 0) {
        // A segment of no length is a point: it meets the other segment when it lies on it.
        if (rr == 0 && ss == 0) {
            if (a0 == b0) hits.points[hits.count++] = a0;
            return hits;
        }
        const vector2_float64& point = rr == 0 ? a0 : b0;
        const vector2_float64& start = rr == 0 ? b0 : a0;
        const vector2_float64& along = rr == 0 ? s : r;
        const double length2 = rr == 0 ? ss : rr;
        const vector2_float64 d = point - start;
        const double c = Cross(d, along);
        const double t = Dot(d, along) / length2;
        if (c * c <= Dot(d, d) * length2 * kTolerance && t >= 0 && t <= 1) hits.points[hits.count++] = point;
        return hits;
    }
    const double rxs = Cross(r, s);
    if (rxs * rxs <= rr * ss * kTolerance) {
        const double c = Cross(qp, r);
        if (c * c > Dot(qp, qp) * rr * kTolerance) return hits;  // parallel, apart
        const double t0 = Dot(qp, r) / rr;
        const double t1 = t0 + Dot(s, r) / rr;
        const double lo = std::max(0.0, std::min(t0, t1));
        const double hi = std::min(1.0, std::max(t0, t1));
        if (!(lo <= hi)) return hits;
        hits.points[hits.count++] = a0 + r * lo;
        if (hi > lo) hits.points[hits.count++] = a0 + r * hi;
        return hits;
    }
    if (Orientation(a0, a1, b0) * Orientation(a0, a1, b1) > 0) return hits;
    if (Orientation(b0, b1, a0) * Orientation(b0, b1, a1) > 0) return hits;
    hits.points[hits.count++] = a0 + r * (Cross(qp, s) / rxs);
    return hits;
}
