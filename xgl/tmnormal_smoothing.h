#pragma once
// ProcessNormalSmoothing: marked surfaces of a custom model blend into their unmarked neighbours. Modelling
// tools export hard normals; a triangle carrying face attribute 1 asks for its corners to take over the
// normal of a coincident corner of an unmarked triangle.
//
// Every triangle corner of the geometry is an entry (its position and normal, marked when its triangle has
// face attribute 1). For each corner of a marked triangle, the candidates are the unmarked entries closer
// than the tolerance (Euclidean, in model units). Their order is that of a walk over all entries sorted by
// position x (ties in fill order): from the first entry with the corner's x upwards, then from the entry
// before it downwards. Starting from its own normal n and a threshold of 0.2, the corner takes each
// candidate normal whose dot product with n is above the threshold so far (which then becomes the
// threshold); the result is normalised ((0, 0, 1) when its length is not above 2^-52) and written into the
// corner's vertex. A corner without candidates keeps its normal and is not counted.
//
//   const uint32 smoothed = ProcessNormalSmoothing(geometry, 0.001, verbose);
//
// Positions are the first three values of attribute slot 0, normals of slot 1. A patch takes no part (no
// entries, no smoothed corners) unless both slots are present with 3 components or more inside the vertex;
// triangles past num_faces or the index list, or naming a vertex past the vertex list, are skipped; a
// triangle without a face attribute entry counts as unmarked. Candidate normals are the values at the
// start; the corner's own normal is read from the vertex list each time (a vertex shared by several marked
// corners is processed once per corner).
//
// The search is a grid of cubes twice the tolerance wide, so a flat wall of equal x costs no more than any
// other surface.
//
// Threads: touches only the given geometry, its own temporaries and the log.

#include <cstdint>

#include "reflection/tmprimitives.h"
#include "xgl/tmxglscene_impexp.h"

// Rewrites normals in the geometry's vertex lists; returns the number of smoothed corners. With log, two
// information lines on "korvel-exporter": "ProcessNormalSmoothing:  patches=%2u  faces=%6u/%6u
// geometry='%s'  " (patch count, entries / 3, the patches' num_faces summed, the geometry's name; no line
// break) before the search and "normals smoothed = %u" after it.
uint32 ProcessNormalSmoothing(tmxglgeometry_impexp& geometry, double tolerance, bool log);
