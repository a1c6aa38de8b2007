#pragma once
// SortByKeyDescending: the one quicksort of the ground builders. The ground shapes (by level), the runway
// layouts (by surface type) and the tarmac polygons (by level) are ordered with it, largest key first.
// Which of two equal keys comes first decides who keeps ground both outlines cover, so the order of equal
// keys is part of the result: it is the order this partitioning gives, never that of std::sort.
//
//   SortByKeyDescending(shapes, [](const tmtriangulation_shape& s) { return s.level; });
//   SortByKeyDescending(layouts, [](const tmairport_pd_runway_layout& l) { return l.surface_type; },
//                       [](tmairport_pd_runway_layout& a, tmairport_pd_runway_layout& b) { a.Swap(b); });
//
// Keys are compared with < and > only (integers here). Works in place on the caller's list; any thread.

#include <cstdint>
#include <utility>

#include "foundation/tmlist.h"

namespace tmlevel_sort_detail {

// Sorts [lo, hi] (both inclusive, lo <= hi): the pivot is the key of element (lo + hi) / 2; i runs up past
// keys above it, j down past keys below it, the two are exchanged while i < j, and both step on while j >= i;
// then [lo, j] and [i, hi] are sorted in turn.
template <class T, class Key, class Swap>
void SortRange(T* items, int64_t lo, int64_t hi, const Key& key, const Swap& swap) {
    if (lo == hi) return;
    const auto pivot = key(items[(lo + hi) / 2]);
    int64_t i = lo;
    int64_t j = hi;
    while (j >= i) {
        while (key(items[i]) > pivot) ++i;
        while (key(items[j]) < pivot) --j;
        if (i < j) swap(items[i], items[j]);
        if (j >= i) {
            ++i;
            --j;
        }
    }
    if (lo < j) SortRange(items, lo, j, key, swap);
    if (i < hi) SortRange(items, i, hi, key, swap);
}

struct std_swap {
    template <class T>
    void operator()(T& a, T& b) const {
        using std::swap;
        swap(a, b);
    }
};

}  // namespace tmlevel_sort_detail

// Orders the list by key(element), largest first; elements change places through swap(a, b).
template <class T, uint64_t N, class Key, class Swap = tmlevel_sort_detail::std_swap>
void SortByKeyDescending(tmlist<T, N>& list, const Key& key, const Swap& swap = Swap()) {
    if (list.Count() < 2) return;
    tmlevel_sort_detail::SortRange(list.data, 0, static_cast<int64_t>(list.Count()) - 1, key, swap);
}
