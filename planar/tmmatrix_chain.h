#pragma once
// Placement transforms written as chains: A · B · C applied to a model from right to left, so C acts first
// (on the model in its own frame) and A last. Matrices follow the frame's layout (tmlocal_coordinates.h): row
// vectors, x' = x*m0 + y*m4 + z*m8 + m12. Every product goes through MultiplyMatrix4 (self, result, other),
// which makes other act first; PreMultiplyMatrix4 (a, b) = MultiplyMatrix4 (a, a, b) extends a chain a by b
// on the right.
//
//   // turn the model by rho, move it by o, turn by theta, move to c
//   const matrix4_float64 m = ChainMatrix4({TranslationMatrix4(c), RotationZMatrix4(theta),
//                                           TranslationMatrix4(o), RotationZMatrix4(rho)});
//
// Angles in radians, counterclockwise seen from above; offsets in metres. Pure functions; any thread.

#include <initializer_list>

#include "foundation/tmvector.h"

// The product of the chain as written, the rightmost matrix acting first; the identity when empty.
matrix4_float64 ChainMatrix4(std::initializer_list<matrix4_float64> chain);

// The move by offset.
matrix4_float64 TranslationMatrix4(const vector3_float64& offset);

// The counterclockwise turn by angle about the vertical (z) axis: (1, 0, 0) turned by pi/2 is (0, 1, 0).
matrix4_float64 RotationZMatrix4(double angle);

// The turn by angle about the frame's y axis that raises the +x end for a positive angle: (1, 0, 0) turned by
// pi/2 is (0, 0, 1).
matrix4_float64 RotationYMatrix4(double angle);

// A point moved by the matrix (translation included).
vector3_float64 TransformPoint4(const matrix4_float64& matrix, const vector3_float64& point);

// True when all sixteen elements are finite.
bool IsFiniteMatrix4(const matrix4_float64& matrix);
