/*
 * Builds light lines with their running lengths, appends point lists and triangulation shapes by
 * moving their points in, and keeps the entry origins that map each record list's entries between
 * the state's order and their index in the placement file or addendum. Reset rebuilds one
 * list_origins per compound list member of the airport, each holding indices 0 to n-1, and carries
 * over the placement count noted earlier for that member. MarkPlacementEntries then sets every
 * placement to the current length. FileIndex and StateIndex translate in the two directions
 * through Find, which matches the member name.
 */
#include "generation/tmairport_pd_convert_state.h"

#include <algorithm>
#include <utility>

// Distances accumulate edge lengths: points (0,0), (3,4), (3,10) give 0, 5, 11.
tmairport_pd_light_line tmairport_pd_light_line::Init(const tmlist<vector2_float64>& points, int32_t kind) {
    tmairport_pd_light_line line;
    line.points = points;
    line.kind = kind;
    line.distances.Reserve(points.Count());
    double running = 0;
    for (uint64_t i = 0; i < points.Count(); ++i) {
        if (i > 0) running += Length(points[i] - points[i - 1]);
        line.distances.Add(running);
    }
    return line;
}

void AppendPointList(tmlist<tmlist<vector2_float64>>& lists, tmlist<vector2_float64>&& points) {
    lists.Add(std::move(points));
}

tmtriangulation_shape& AppendTriangulationShape(tmlist<tmtriangulation_shape>& shapes, int32_t level,
                                                const vector2_float64& grid_origin, double edge_length,
                                                double min_angle, const vector2_float64& direction,
                                                tmlist<vector2_float64>&& points) {
    tmtriangulation_shape& shape = *shapes.AddDefault();
    shape.level = level;
    shape.grid_origin = grid_origin;
    shape.edge_length = edge_length;
    shape.min_angle = min_angle;
    shape.direction = direction;
    shape.points = std::move(points);
    return shape;
}

void tmairport_pd_entry_origins::MarkPlacementEntries(const tm_airport_pd& airport) {
    // Reset comes first so that every record list is covered at its current length; placement then
    // becomes that length, and entries merged in later sit at or past it.
    Reset(airport);
    for (list_origins& list : lists) list.placement = list.merged.Count();
}

void tmairport_pd_entry_origins::Reset(const tm_airport_pd& airport) {
    const tmtype_desc& type = *tm_airport_pd::GetTypeDesc();
    // Moved out before the rebuild so that placements noted earlier survive it; a member absent
    // from them keeps UINT64_MAX, so all its entries count as the placement file's.
    const tmlist<list_origins> marked = std::move(lists);
    lists = {};
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        // Only list members of compound type get origins, so Find returns null for every other
        // member.
        if (!member.IsList() || !member.IsCompound()) continue;
        list_origins& list = *lists.AddDefault();
        list.member = tmstring8::FromView(member.name.View());
        const uint64_t count = member.GetCount(&airport);
        list.merged.Reserve(count);
        // A fresh list maps each entry to itself.
        for (uint64_t i = 0; i < count; ++i) list.merged.Add(static_cast<uint32>(i));
        for (const list_origins& earlier : marked) {
            if (earlier.member.Equals(list.member.View())) list.placement = earlier.placement;
        }
    }
}

const tmairport_pd_entry_origins::list_origins* tmairport_pd_entry_origins::Find(
    std::string_view member) const {
    for (const list_origins& list : lists) {
        if (list.member.View() == member) return &list;
    }
    return nullptr;
}

tmlist<uint32>* tmairport_pd_entry_origins::Of(std::string_view member) {
    const list_origins* list = Find(member);
    return list ? &const_cast<list_origins*>(list)->merged : nullptr;
}

uint64_t tmairport_pd_entry_origins::FileIndex(std::string_view member, uint64_t index,
                                               bool* addendum) const {
    // Cleared first so that it reads false on every early return.
    if (addendum) *addendum = false;
    const list_origins* list = Find(member);
    // Without origins, or past their end, the index stands as the placement file's own.
    if (!list || index >= list->merged.Count()) return index;
    const uint64_t merged = list->merged[index];
    // With placement 3, merged index 5 is entry 2 of the addendum.
    if (merged < list->placement) return merged;
    if (addendum) *addendum = true;
    return merged - list->placement;
}

int64_t tmairport_pd_entry_origins::StateIndex(std::string_view member, uint64_t file_index,
                                               bool addendum) const {
    const list_origins* list = Find(member);
    // Without origins the placement file's indices map to themselves and the addendum has none.
    if (!list) return addendum ? -1 : static_cast<int64_t>(file_index);
    // The placement file's entries come first in the merged list, the addendum's after them: an index past
    // the placement file's entries is none of its own, however many the addendum added.
    if (addendum ? list->placement == UINT64_MAX : file_index >= list->placement) return -1;
    // With placement 3, addendum entry 1 is merged index 4.
    const uint64_t merged = addendum ? list->placement + file_index : file_index;
    // Entries are left out, never moved: the list ascends.
    const auto found = std::lower_bound(list->merged.begin(), list->merged.end(), merged);
    // Not found: the entry was left out of the state's list.
    if (found == list->merged.end() || *found != merged) return -1;
    // The found position is the entry's index in the state's list.
    return static_cast<int64_t>(found - list->merged.begin());
}
