#pragma once
// tmlist_fixed<T, N>: a count and room for N elements held inside the owning record. A full list does not
// grow: AddDefault and Add refuse, and the member kind's append hands out the last element again. Items at
// or past the count are not significant; all N items are constructed with the record.

#include <algorithm>
#include <cstdint>

template <class T, uint64_t N>
struct tmlist_fixed {
    static_assert(N > 0, "a fixed list holds at least one element");
    static constexpr uint64_t kCapacity = N;

    uint64_t count = 0;
    T items[N]{};

    // Elements in use; a count above N (only possible from raw bytes) reads as full.
    uint64_t Count() const { return std::min<uint64_t>(count, N); }
    static constexpr uint64_t Capacity() { return N; }
    bool IsEmpty() const { return count == 0; }
    bool IsFull() const { return count >= N; }

    // The next item reset to T's default and counted in; null when the list is full.
    T* AddDefault() {
        if (IsFull()) return nullptr;
        items[count] = T{};
        return &items[count++];
    }
    // Appends a copy; false (nothing changes) when the list is full.
    bool Add(const T& value) {
        if (IsFull()) return false;
        items[count++] = value;
        return true;
    }
    // Count 0; the items keep their bytes until they are appended again.
    void Clear() { count = 0; }

    T& operator[](uint64_t i) { return items[i]; }
    const T& operator[](uint64_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + Count(); }
    const T* begin() const { return items; }
    const T* end() const { return items + Count(); }
};
