#pragma once
// Gathering many small scenes (one per sign, per building, per walkway) into one. tmxglscene::Merge grows
// the receiving lists to exactly what they must hold, which is right for one merge but copies the lists
// again on every merge when thousands of small scenes arrive one by one; MergeGrowing grows them ahead by
// half again first, so that gathering n scenes moves each list O(n) times in all. The result is the same
// as Merge's. One scene pair on one thread.
//
//   tmxglscene working;
//   for (...) { tmxglscene part; part.AddGeometry(...); MergeGrowing(working, part); }

#include "xgl/tmxglscene.h"

// Merge (tmxglscene.h) of part into into, after growing into's geometry and material lists by half again
// when they cannot take part's. False when Merge refuses.
bool MergeGrowing(tmxglscene& into, tmxglscene& part);
