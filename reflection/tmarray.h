#pragma once
// tmarray<T, N>: exactly N elements held inside the owning record, one after the other, no count. The
// elements are value-initialised (zero numbers, default records) and live and die with the record.

#include <cstdint>

template <class T, uint64_t N>
struct tmarray {
    static_assert(N > 0, "an array holds at least one element");
    static constexpr uint64_t kCount = N;

    T items[N]{};

    static constexpr uint64_t Count() { return N; }
    T& operator[](uint64_t i) { return items[i]; }
    const T& operator[](uint64_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + N; }
    const T* begin() const { return items; }
    const T* end() const { return items + N; }

    friend bool operator==(const tmarray&, const tmarray&) = default;
};
