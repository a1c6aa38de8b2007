#pragma once
// Whether a closed ring crosses itself, decided exactly: the test the ground outlines get before they are
// triangulated, and the triangulation kit's verdict on each outline it receives, so that an outline is told
// to cross itself only when it does. A ring crosses itself when two
// of its edges have a point in common other than the corner that two neighbouring edges share: a crossing,
// a corner lying on another edge or on another corner, or two neighbouring edges folding back over each
// other. Such a ring is not a simple polygon, and the triangulation meshes it by its even-odd inside.
//
//   if (RingCrossesItself(outline.Span())) { ... take the outline as drawn instead ... }
//
// Edges are paired by a sweep over their boxes from left to right, so that only edges whose boxes overlap are
// tested, each pair once: an outline of thousands of short edges (as smoothing and resampling make them)
// costs a sort and a few box comparisons per edge. Every decision is made by exact orientation tests
// (tmplanar_predicates.h), so no rounding makes a touching pair look apart or a pair apart look touching.
// RingContacts goes further and names every place where a ring meets itself, and whether the ring passes
// from one side of itself to the other there (it crosses) or stays on its side (it only touches): a maker's
// outline that touches itself (a point visited twice, two edges along each other, a spike of no width)
// encloses under the even-odd rule what it was drawn to enclose, one that crosses does not.
//
//   for (const tmring_contact& contact : RingContacts(outline.Span())) { ... contact.point ... }
//
// Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/tmvector.h"

// True when the ring crosses itself (see above). The ring is closed implicitly (its last point connects to
// its first); a last point equal to the first and points equal to their predecessor are taken once. A ring
// of fewer than three points (so taken) has nothing to cross: false. Points must be finite.
bool RingCrossesItself(std::span<const vector2_float64> ring);

// How a ring meets itself at one place.
enum class tmring_contact_form : uint8_t {
    kEdgesCross,    // two edges cross at a point inside both
    kCornerCross,   // the ring passes through a point it visits again (a corner, or a corner on an edge) and
                    // crosses over there
    kPointTwice,    // a corner visited twice, the ring staying on its side
    kCornerOnEdge,  // a corner lies on another edge, the ring staying on its side
    kEdgesOverlap,  // two edges run along each other from here (neither side can be told)
    kSpike,         // two neighbouring edges fold back over each other: a spike of no width, its tip here
};

// True for the forms where the ring crosses over (kEdgesCross, kCornerCross); the others only touch.
inline bool IsCrossingContact(tmring_contact_form form) {
    return form == tmring_contact_form::kEdgesCross || form == tmring_contact_form::kCornerCross;
}

// The form in words, for a maker: "two edges cross", "a point visited twice", "a zero-width spike", ...
std::string_view RingContactWords(tmring_contact_form form);

// No point of the ring: an index a contact does not have.
inline constexpr uint32_t kTmRingNone = UINT32_MAX;

// One place where a ring meets itself. Indices count the points of the ring as passed in; an edge runs
// from its start point to the next point that differs from it (a repeated point is passed over).
struct tmring_contact {
    vector2_float64 point;  // where: a point of the ring, or for kEdgesCross where two edges cross (rounded)
    tmring_contact_form form = tmring_contact_form::kEdgesCross;
    uint32_t order = 0;   // the start of the first edge that meets there: the place's order along the ring
    uint32_t corner = 0;  // forms but kEdgesCross: a point of the ring equal to point
    // Forms but kEdgesCross: another point of the ring equal to point, where the ring visits it again (the
    // first such other than corner); kTmRingNone where it passes there only once.
    uint32_t other_corner = kTmRingNone;
    // kEdgesCross: point lies on the edge from point edge_start to point edge_end, at the fraction along of
    // its length (rounded, and held to [0, 1] where edges close to parallel round it beyond).
    uint32_t edge_start = 0;
    uint32_t edge_end = 0;
    double along = 0;
    // kEdgesCross: the other edge that crosses there. Forms but kEdgesCross: an edge that passes through
    // point inside it (the first found), kTmRingNone where none does.
    uint32_t other_start = kTmRingNone;
    uint32_t other_end = kTmRingNone;
};

// Every place where the ring meets itself, one per point, ordered along the ring (by order, then by point):
// the places that make RingCrossesItself true, so the list is empty exactly when it is false. The ring is
// taken as RingCrossesItself takes it (repeated points and a closing point once). At a point where several
// passes of the ring meet, the place crosses when any two of them cross over; two passes that share the
// direction of an edge there overlap and count as touching. With snap 0 every decision is exact; only a
// crossing point inside two edges is rounded. A snap above 0 (in the ring's units) allows for points that
// were meant to lie on an edge and were moved off it by a change of coordinates: where two edges cross
// and an end of one lies within snap of the other, the place is that end, judged as a corner on that edge;
// and two directions from a place count as one where the nearer of their far ends lies within snap of the
// other's line. Points must be finite.
std::vector<tmring_contact> RingContacts(std::span<const vector2_float64> ring, double snap = 0);
