// Whether a ring crosses itself: the cases a hand-drawn or smoothed outline meets (crossings, touches,
// repeated corners, spikes, the closing point), and random rings against CGAL's simplicity test, an
// independent reference.

#include "planar/tmring_crossing.h"
#include "foundation/tmmath.h"

#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

// CGAL's verdict on the ring as the triangulation receives it: without repeated neighbours and without the
// closing point.
bool CgalCrosses(const std::vector<vector2_float64>& ring) {
    std::vector<kernel::Point_2> points;
    for (const vector2_float64& p : ring) {
        const kernel::Point_2 q(p.x, p.y);
        if (points.empty() || points.back() != q) points.push_back(q);
    }
    while (points.size() >= 2 && points.back() == points.front()) points.pop_back();
    if (points.size() < 3) return false;
    return !CGAL::is_simple_2(points.begin(), points.end(), kernel());
}

// n points on a circle of radius r about c, counterclockwise.
std::vector<vector2_float64> Circle(size_t n, double r, const vector2_float64& c = {0, 0}) {
    std::vector<vector2_float64> ring;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        ring.push_back({c.x + r * TmCos(a), c.y + r * TmSin(a)});
    }
    return ring;
}

TEST(RingCrossing, CrossingsTouchesAndFoldsCountSimpleRingsDoNot) {
    struct Case {
        const char* what;
        std::vector<vector2_float64> ring;
        bool crosses;
    };
    const Case kCases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
        {"square, clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false},
        {"square with its closing point", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false},
        {"square with repeated corners", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}}, false},
        {"triangle", {{0, 0}, {10, 0}, {5, 8}}, false},
        {"two points", {{0, 0}, {10, 0}}, false},
        {"one point repeated", {{1, 1}, {1, 1}, {1, 1}}, false},
        {"figure eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
        {"collinear triangle", {{0, 0}, {10, 0}, {5, 0}}, true},
        {"spike folding back along an edge", {{0, 0}, {10, 0}, {10, 10}, {10, 5}, {0, 10}}, true},
        {"spike folding back onto its start", {{0, 0}, {10, 0}, {20, 0}, {10, 0}, {10, 10}}, true},
        {"corner lying on another edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, true},
        {"corner visited twice", {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}}, true},
        {"closing edge crossing the second", {{0, 5}, {10, 0}, {10, 10}, {5, -5}}, true},
        {"notch just short of the far edge", {{0, 0}, {10, 0}, {10, 10}, {5, 1e-12}, {0, 10}}, false},
        {"corner exactly on a slanted edge", {{0, 0}, {10, 1}, {10, 10}, {5, 0.5}, {0, 10}}, true},
        // 0.1 is held a hair above a tenth: the corner lies just inside the edge from (0, 0) to (10, 1).
        {"corner a rounding step inside a slanted edge",
         {{0, 0}, {10, 1}, {10, 10}, {1, 0.1}, {0, 10}},
         false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(RingCrossesItself(c.ring), c.crosses) << c.what;
        EXPECT_EQ(CgalCrosses(c.ring), c.crosses) << c.what << " (CGAL)";
    }
}

TEST(RingCrossing, LargeRingsAreTestedThroughTheSweep) {
    std::vector<vector2_float64> circle = Circle(5000, 800);
    EXPECT_FALSE(RingCrossesItself(circle));
    // One point pulled across the ring's far side.
    std::vector<vector2_float64> pulled = circle;
    pulled[10] = {-900, 1};
    EXPECT_TRUE(RingCrossesItself(pulled));
    // One point moved onto its neighbour's far neighbour: a touch between edges that share no corner.
    std::vector<vector2_float64> touching = circle;
    touching[2000] = touching[2002];
    EXPECT_TRUE(RingCrossesItself(touching));
    // A thin ring: two long sides 1 cm apart that meet only at their ends.
    std::vector<vector2_float64> thin;
    for (int i = 0; i <= 2000; ++i) thin.push_back({i * 0.5, 0});
    for (int i = 2000; i >= 0; --i) thin.push_back({i * 0.5, 0.01});
    EXPECT_FALSE(RingCrossesItself(thin));
    thin[3000].y = -0.001;
    EXPECT_TRUE(RingCrossesItself(thin));
}

// Random rings on a coarse lattice (so that touches, shared corners and collinear edges are common) and
// jittered circles with a few points thrown across: the verdict is CGAL's on every one, through the
// direct comparison of small rings and the sweep of large ones alike.
TEST(RingCrossing, AgreesWithCgalOnRandomRings) {
    std::mt19937 random(19);
    int crossing = 0;
    int simple = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<vector2_float64> ring;
        if (trial % 3 != 2) {
            const int n = 3 + static_cast<int>(random() % (trial % 3 == 0 ? 8 : 60));
            const int lattice = 2 + static_cast<int>(random() % 12);
            for (int i = 0; i < n; ++i) {
                ring.push_back(
                    {static_cast<double>(random() % lattice), static_cast<double>(random() % lattice)});
            }
        } else {
            const size_t n = 30 + random() % 400;
            ring = Circle(n, 100, {1000, -2000});
            std::uniform_real_distribution<double> jitter(-0.4, 0.4);
            for (vector2_float64& p : ring) p = {p.x + jitter(random), p.y + jitter(random)};
            const int thrown = static_cast<int>(random() % 3);
            for (int k = 0; k < thrown; ++k) ring[random() % n] = ring[random() % n];
        }
        const bool expected = CgalCrosses(ring);
        ASSERT_EQ(RingCrossesItself(ring), expected) << "trial " << trial;
        (expected ? crossing : simple) += 1;
    }
    // Both verdicts are well represented.
    EXPECT_GT(crossing, 500);
    EXPECT_GT(simple, 500);
}

// Every form a maker's ring meets itself in, each at its place: crossings (inside two edges, or through a
// point the ring passes twice), and touches that change nothing under the even-odd rule (a point visited
// twice, a corner on an edge, edges along each other, spikes of no width), ordered along the ring.
TEST(RingContacts, EachPlaceIsToldWithItsForm) {
    using form = tmring_contact_form;
    struct place {
        vector2_float64 point;
        form how;
    };
    struct Case {
        const char* what;
        std::vector<vector2_float64> ring;
        std::vector<place> places;
    };
    const Case kCases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {}},
        {"square with repeated corners and its closing point",
         {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         {}},
        {"figure eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {{{5, 5}, form::kEdgesCross}}},
        {"figure eight through a corner of both passes",
         {{0, 0}, {5, 5}, {10, 10}, {10, 0}, {5, 5}, {0, 10}},
         {{{5, 5}, form::kCornerCross}}},
        {"corner on an edge, the ring crossing over it there",
         {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}, {5, -5}, {3, -5}, {3, 10}, {0, 10}},
         {{{3, 0}, form::kEdgesCross}, {{5, 0}, form::kCornerCross}}},
        {"two lobes sharing a corner",
         {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}},
         {{{5, 5}, form::kPointTwice}}},
        {"corner lying on another edge",
         {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}},
         {{{5, 0}, form::kCornerOnEdge}}},
        {"edges running along each other",
         {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 0}, {4, 0}, {4, 10}, {0, 10}},
         {{{4, 0}, form::kEdgesOverlap}, {{6, 0}, form::kEdgesOverlap}}},
        {"spike folding back along an edge",
         {{0, 0}, {10, 0}, {10, 10}, {10, 5}, {0, 10}},
         {{{10, 5}, form::kEdgesOverlap}, {{10, 10}, form::kSpike}}},
        {"collinear triangle", {{0, 0}, {10, 0}, {5, 0}}, {{{10, 0}, form::kSpike}, {{0, 0}, form::kSpike}}},
        {"third edge crossing the first",
         {{0, 5}, {10, 0}, {10, 10}, {5, -5}},
         {{{50.0 / 7, 10.0 / 7}, form::kEdgesCross}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::vector<tmring_contact> contacts = RingContacts(c.ring);
        ASSERT_EQ(contacts.size(), c.places.size());
        for (size_t i = 0; i < contacts.size(); ++i) {
            EXPECT_NEAR(contacts[i].point.x, c.places[i].point.x, 1e-12) << i;
            EXPECT_NEAR(contacts[i].point.y, c.places[i].point.y, 1e-12) << i;
            EXPECT_EQ(contacts[i].form, c.places[i].how) << i << ": " << RingContactWords(contacts[i].form);
        }
        EXPECT_EQ(contacts.empty(), !RingCrossesItself(c.ring));
    }
}

// Where the places stand on the ring as passed in: a corner form names a point of the ring equal to the
// place, a crossing the edge it lies on (between the input's points, repeated ones counted) and where.
TEST(RingContacts, PlacesNameTheirPointsAndEdgesInTheInput) {
    const std::vector<vector2_float64> ring = {{0, 0}, {0, 0}, {10, 10}, {10, 0}, {10, 0}, {0, 10}, {0, 0}};
    const std::vector<tmring_contact> crossing = RingContacts(ring);
    ASSERT_EQ(crossing.size(), 1u);
    EXPECT_EQ(crossing[0].form, tmring_contact_form::kEdgesCross);
    EXPECT_EQ(crossing[0].edge_start, 0u);  // point 1 repeats point 0
    EXPECT_EQ(crossing[0].edge_end, 2u);
    EXPECT_DOUBLE_EQ(crossing[0].along, 0.5);
    EXPECT_EQ(crossing[0].other_start, 3u) << "the edge it crosses, past the repeated point 4";
    EXPECT_EQ(crossing[0].other_end, 5u);
    EXPECT_EQ(crossing[0].other_corner, kTmRingNone);

    const std::vector<vector2_float64> lobes = {{0, 0}, {10, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}};
    const std::vector<tmring_contact> touch = RingContacts(lobes);
    ASSERT_EQ(touch.size(), 1u);
    EXPECT_EQ(touch[0].form, tmring_contact_form::kPointTwice);
    EXPECT_TRUE(lobes[touch[0].corner] == touch[0].point);
    EXPECT_EQ(std::min(touch[0].corner, touch[0].other_corner), 3u) << "both visits named";
    EXPECT_EQ(std::max(touch[0].corner, touch[0].other_corner), 6u);
    EXPECT_EQ(touch[0].other_start, kTmRingNone) << "no edge passes through inside";

    const std::vector<vector2_float64> on_edge = {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}};
    const std::vector<tmring_contact> corner = RingContacts(on_edge);
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(corner[0].form, tmring_contact_form::kCornerOnEdge);
    EXPECT_EQ(corner[0].corner, 3u);
    EXPECT_EQ(corner[0].other_corner, kTmRingNone);
    EXPECT_EQ(corner[0].other_start, 0u) << "the edge it lies on";
    EXPECT_EQ(corner[0].other_end, 1u);
}

// Random rings, as CGAL's simplicity test sees them: places are found exactly where RingCrossesItself says
// the ring meets itself; each lies on the ring (a corner form on one of its points, a crossing on the edge
// it names); and on rings in general position (random coordinates, no three points on a line) every place
// is a crossing inside two edges, one for each pair of edges that cross, counted pair by pair.
TEST(RingContacts, FoundExactlyWhereTheRingMeetsItself) {
    std::mt19937 random(23);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<vector2_float64> ring;
        const bool general = trial % 2 == 1;
        const int n = 3 + static_cast<int>(random() % (trial % 4 < 2 ? 10 : 60));
        const int lattice = 2 + static_cast<int>(random() % 12);
        std::uniform_real_distribution<double> coordinate(0, 100);
        for (int i = 0; i < n; ++i) {
            ring.push_back(general ? vector2_float64{coordinate(random), coordinate(random)}
                                   : vector2_float64{static_cast<double>(random() % lattice),
                                                     static_cast<double>(random() % lattice)});
        }
        const std::vector<tmring_contact> contacts = RingContacts(ring);
        ASSERT_EQ(contacts.empty(), !RingCrossesItself(ring)) << "trial " << trial;
        for (const tmring_contact& contact : contacts) {
            // An edge a place names holds it: exactly for an edge it lies inside, up to the rounding of the
            // crossing point for the other edge of a crossing.
            const auto on_edge = [&](uint32_t start, uint32_t end) {
                const vector2_float64 along = ring[end] - ring[start];
                const vector2_float64 d = contact.point - ring[start];
                const double t = Dot(d, along) / LengthSquared(along);
                return t >= -1e-9 && t <= 1 + 1e-9 && Length(d - t * along) <= 1e-9;
            };
            if (contact.form != tmring_contact_form::kEdgesCross) {
                ASSERT_LT(contact.corner, ring.size());
                EXPECT_TRUE(ring[contact.corner] == contact.point) << "trial " << trial;
                if (contact.other_corner != kTmRingNone) {
                    ASSERT_LT(contact.other_corner, ring.size());
                    EXPECT_NE(contact.other_corner, contact.corner);
                    EXPECT_TRUE(ring[contact.other_corner] == contact.point) << "trial " << trial;
                }
                if (contact.other_start != kTmRingNone) {
                    ASSERT_LT(contact.other_end, ring.size());
                    EXPECT_TRUE(on_edge(contact.other_start, contact.other_end)) << "trial " << trial;
                }
                continue;
            }
            ASSERT_LT(contact.other_end, ring.size());
            EXPECT_TRUE(on_edge(contact.other_start, contact.other_end)) << "trial " << trial;
            const vector2_float64& a = ring[contact.edge_start];
            const vector2_float64& b = ring[contact.edge_end];
            EXPECT_GT(contact.along, 0);
            EXPECT_LT(contact.along, 1);
            EXPECT_NEAR(contact.point.x, a.x + contact.along * (b.x - a.x), 1e-9) << "trial " << trial;
            EXPECT_NEAR(contact.point.y, a.y + contact.along * (b.y - a.y), 1e-9) << "trial " << trial;
        }
        if (!general) continue;
        // Pairs of edges that cross, by brute force with plain arithmetic (points in general position).
        size_t pairs = 0;
        const auto side = [](const vector2_float64& p, const vector2_float64& q, const vector2_float64& r) {
            return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x) > 0;
        };
        for (size_t i = 0; i < ring.size(); ++i) {
            for (size_t j = i + 2; j < ring.size(); ++j) {
                if (i == 0 && j == ring.size() - 1) continue;
                const vector2_float64 &a = ring[i], &b = ring[i + 1], &c = ring[j],
                                      &d = ring[(j + 1) % ring.size()];
                if (side(a, b, c) != side(a, b, d) && side(c, d, a) != side(c, d, b)) ++pairs;
            }
        }
        EXPECT_EQ(contacts.size(), pairs) << "trial " << trial;
        for (const tmring_contact& contact : contacts)
            EXPECT_EQ(contact.form, tmring_contact_form::kEdgesCross);
    }
}

// A corner meant to lie on an edge and moved a hair off it (as a change of coordinates moves it): with a snap
// distance it is judged as a corner on the edge, crossing or touching by where the ring goes on from it;
// without one, by the exact figures. A corner short of the edge meets nothing either way.
TEST(RingContacts, CornersWithinTheSnapOfAnEdgeAreCornersOnIt) {
    using form = tmring_contact_form;
    struct Case {
        const char* what;
        std::vector<vector2_float64> ring;
        double snap;
        std::vector<form> forms;
    };
    const std::vector<vector2_float64> below = {{0, 0}, {10, 0}, {10, 10}, {5, -1e-9}, {0, 10}};
    const std::vector<vector2_float64> short_of = {{0, 0}, {10, 0}, {10, 10}, {5, 1e-9}, {0, 10}};
    const std::vector<vector2_float64> through = {{0, 0},  {10, 0}, {10, 10}, {5, 10}, {5, 1e-9},
                                                  {5, -5}, {3, -5}, {3, 10},  {0, 10}};
    const Case kCases[] = {
        {"a hair beyond the edge, exactly", below, 0, {form::kEdgesCross, form::kEdgesCross}},
        {"a hair beyond the edge, snapped", below, 1e-3, {form::kCornerOnEdge}},
        {"a hair short of the edge, exactly", short_of, 0, {}},
        {"a hair short of the edge, snapped", short_of, 1e-3, {}},
        {"passing through a hair from the edge, exactly", through, 0, {form::kEdgesCross, form::kEdgesCross}},
        {"passing through a hair from the edge, snapped",
         through,
         1e-3,
         {form::kEdgesCross, form::kCornerCross}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<form> forms;
        for (const tmring_contact& contact : RingContacts(c.ring, c.snap)) forms.push_back(contact.form);
        EXPECT_EQ(forms, c.forms);
    }
}

}  // namespace
