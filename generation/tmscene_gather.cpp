#include "generation/tmscene_gather.h"

#include <algorithm>

namespace {

// An empty list is left alone: Merge takes the other scene's list over instead of copying it.
template <class List>
void GrowAhead(List& list, uint64_t incoming) {
    const uint64_t needed = list.Count() + incoming;
    if (list.Count() == 0 || needed <= list.Capacity()) return;
    list.Reserve(std::max(needed, list.Capacity() * 3 / 2 + 4));
}

}  // namespace

bool MergeGrowing(tmxglscene& into, tmxglscene& part) {
    GrowAhead(into.geometry_list, part.geometry_list.Count());
    GrowAhead(into.material_list, part.material_list.Count());
    return into.Merge(part);
}
