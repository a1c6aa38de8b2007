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
// Pure function; any thread.

#include <span>

#include "foundation/tmvector.h"

// True when the ring crosses itself (see above). The ring is closed implicitly (its last point connects to
// its first); a last point equal to the first and points equal to their predecessor are taken once. A ring
// of fewer than three points (so taken) has nothing to cross: false. Points must be finite.
bool RingCrossesItself(std::span<const vector2_float64> ring);
