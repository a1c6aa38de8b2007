#pragma once
// Growable lists: tmlist<T> {data, count, capacity} on the engine heap, tmlist<T, N> keeping its first N
// elements inside the owning object, and tmbytes, the byte buffer passed around by file reading,
// compression and image decoding.
//
// One growth rule for all of them: a full list grows to capacity * 3/2 + max(4, 64 / sizeof(T)).
// Storage comes from tmsysmemory; a list owns its elements and never shrinks its storage except
// through Destroy, ShrinkTo (and ClearReserve for inline lists).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "foundation/tmsysmemory.h"

// Element types whose bytes may be moved to another address in place of a move constructor.
// Trivially copyable types qualify; other types (e.g. lists) opt in by specialisation.
template <class T>
struct tm_is_relocatable : std::bool_constant<std::is_trivially_copyable_v<T>> {};

namespace tmlist_detail {

template <class T>
constexpr uint64_t GrowthConstant() {
    return std::max<uint64_t>(4, 64 / sizeof(T));
}

// capacity * 3/2 + max(4, 64 / sizeof(T)), never wrapping.
template <class T>
constexpr uint64_t GrownCapacity(uint64_t capacity) {
    constexpr uint64_t limit = std::numeric_limits<uint64_t>::max() / sizeof(T);
    if (capacity > (limit - GrowthConstant<T>()) / 3 * 2) tmsysmemory::OutOfMemory(limit);
    return capacity * 3 / 2 + GrowthConstant<T>();
}

template <class T>
T* AllocElements(uint64_t n) {
    if (n > std::numeric_limits<uint64_t>::max() / sizeof(T)) tmsysmemory::OutOfMemory(n);
    return static_cast<T*>(tmsysmemory::AllocOrDie(n * sizeof(T)));
}

// Moves n constructed elements from src into raw storage dst and ends their lifetime at src.
template <class T>
void Relocate(T* dst, T* src, uint64_t n) {
    if constexpr (tm_is_relocatable<T>::value) {
        if (n) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
            src[i].~T();
        }
    }
}

template <class T>
void DestroyRange(T* p, uint64_t n) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (uint64_t i = 0; i < n; ++i) p[i].~T();
    }
}

// Inline area of N elements sharing its first word with the heap capacity.
template <class T, uint64_t N>
struct InlineStorage {
    union {
        uint64_t capacity;
        alignas(T) unsigned char area[N * sizeof(T)];
    };
    T* Area() { return reinterpret_cast<T*>(area); }
    const T* Area() const { return reinterpret_cast<const T*>(area); }
};

template <class T>
struct InlineStorage<T, 0> {
    uint64_t capacity = 0;
    T* Area() { return nullptr; }
    const T* Area() const { return nullptr; }
};

}  // namespace tmlist_detail

template <class T, uint64_t N = 0>
class tmlist {
    static_assert(alignof(T) <= 16, "engine heap blocks are 16-byte aligned");

public:
    using value_type = T;
    static constexpr uint64_t kInline = N;

    tmlist() noexcept {
        data = storage_.Area();
        if constexpr (N == 0) storage_.capacity = 0;
    }
    // Copies take storage of exactly the source's count (an empty source gives an empty list).
    tmlist(const tmlist& other) : tmlist() {
        if (other.count == 0) return;
        if (other.count > N) AdoptHeap(tmlist_detail::AllocElements<T>(other.count), other.count);
        std::uninitialized_copy_n(other.data, other.count, data);
        count = other.count;
    }
    tmlist(tmlist&& other) noexcept : tmlist() { TakeFrom(other); }
    tmlist& operator=(const tmlist& other) {
        if (this != &other) {
            Clear();
            if (other.count > Capacity()) Reserve(other.count);
            std::uninitialized_copy_n(other.data, other.count, data);
            count = other.count;
        }
        return *this;
    }
    tmlist& operator=(tmlist&& other) noexcept {
        if (this != &other) {
            Destroy();
            TakeFrom(other);
        }
        return *this;
    }
    ~tmlist() { Destroy(); }

    static tmlist Copy(const tmlist& other) { return tmlist(other); }

    // Elements the storage holds: N while inline, else the heap capacity.
    uint64_t Capacity() const { return IsInline() ? N : storage_.capacity; }
    uint64_t Count() const { return count; }
    bool IsEmpty() const { return count == 0; }
    bool IsInline() const {
        if constexpr (N == 0)
            return false;
        else
            return data == storage_.Area();
    }

    T& operator[](uint64_t i) { return data[i]; }
    const T& operator[](uint64_t i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
    T& Last() { return data[count - 1]; }
    const T& Last() const { return data[count - 1]; }
    std::span<T> Span() { return {data, count}; }
    std::span<const T> Span() const { return {data, count}; }

    // Appends one default-constructed element (growing a full list by the rule) and returns it.
    T* AddDefault() {
        T* slot = ::new (static_cast<void*>(Slot())) T();
        ++count;
        return slot;
    }
    T& Add(const T& value) {
        if (count == Capacity() && Owns(&value)) {
            T copy(value);
            return Add(std::move(copy));
        }
        ::new (static_cast<void*>(Slot())) T(value);
        return data[count++];
    }
    T& Add(T&& value) {
        if (count == Capacity() && Owns(&value)) {
            T moved(std::move(value));
            return Add(std::move(moved));
        }
        ::new (static_cast<void*>(Slot())) T(std::move(value));
        return data[count++];
    }
    template <class... Args>
    T& Emplace(Args&&... args) {
        ::new (static_cast<void*>(Slot())) T(std::forward<Args>(args)...);
        return data[count++];
    }

    // Appends copies of n elements; a list that cannot hold them grows to
    // max(count + n, capacity * 3/2 + constant).
    void AppendRange(const T* first, uint64_t n) {
        if (n == 0) return;
        if (n > Capacity() - count) {
            if (Owns(first)) {
                tmlist copy;
                copy.AppendRange(first, n);
                AppendMoved(copy);
                return;
            }
            Reserve(std::max(NeededCount(n), tmlist_detail::GrownCapacity<T>(Capacity())));
        }
        std::uninitialized_copy_n(first, n, data + count);
        count += n;
    }
    template <uint64_t M>
    void Append(const tmlist<T, M>& other) {
        AppendRange(other.data, other.count);
    }

    // Storage of exactly n elements when n exceeds the capacity (smaller requests do nothing); the
    // elements are moved into it.
    void Reserve(uint64_t n) {
        if (n <= Capacity()) return;
        if constexpr (tm_is_relocatable<T>::value) {
            // Heap storage of relocatable elements grows in place where the heap can (large blocks are
            // remapped, not copied).
            if (data && !IsInline()) {
                if (n > std::numeric_limits<uint64_t>::max() / sizeof(T)) tmsysmemory::OutOfMemory(n);
                AdoptHeap(static_cast<T*>(tmsysmemory::ReallocOrDie(data, n * sizeof(T))), n);
                return;
            }
        }
        T* fresh = tmlist_detail::AllocElements<T>(n);
        tmlist_detail::Relocate(fresh, data, count);
        ReleaseHeap();
        AdoptHeap(fresh, n);
    }
    // Heap storage of exactly max(n, count) elements, when that exceeds the inline area and the heap
    // capacity exceeds it (else nothing changes). Relocatable elements stay in their block where the heap
    // can shrink it in place.
    void ShrinkTo(uint64_t n) {
        n = std::max(n, count);
        if (IsInline() || n <= N || n >= storage_.capacity) return;
        if constexpr (tm_is_relocatable<T>::value) {
            AdoptHeap(static_cast<T*>(tmsysmemory::ReallocOrDie(data, n * sizeof(T))), n);
        } else {
            T* fresh = tmlist_detail::AllocElements<T>(n);
            tmlist_detail::Relocate(fresh, data, count);
            ReleaseHeap();
            AdoptHeap(fresh, n);
        }
    }
    // Destroys the elements; the storage is kept.
    void Clear() {
        tmlist_detail::DestroyRange(data, count);
        count = 0;
    }
    // Destroys the elements and releases the storage.
    void Destroy() {
        Clear();
        ReleaseHeap();
        data = storage_.Area();
        if constexpr (N == 0) storage_.capacity = 0;
    }
    // Drops everything and, when n exceeds the inline area, takes storage of exactly n.
    void ClearReserve(uint64_t n) {
        Destroy();
        if (n > N) AdoptHeap(tmlist_detail::AllocElements<T>(n), n);
    }
    // Count becomes n: new elements are default-constructed (storage grows to exactly n), extra ones
    // destroyed.
    void Resize(uint64_t n) {
        if (n < count) {
            tmlist_detail::DestroyRange(data + n, count - n);
            count = n;
            return;
        }
        Reserve(n);
        for (; count < n; ++count) ::new (static_cast<void*>(data + count)) T();
    }
    // Removes the element at i, keeping the order of the rest.
    void RemoveAt(uint64_t i) {
        std::move(data + i + 1, data + count, data + i);
        data[--count].~T();
    }
    // Removes every element for which pred is true, keeping the order of the rest; returns how many.
    template <class Pred>
    uint64_t RemoveIf(Pred pred) {
        T* kept_end = std::remove_if(data, data + count, pred);
        const uint64_t removed = static_cast<uint64_t>(data + count - kept_end);
        tmlist_detail::DestroyRange(kept_end, removed);
        count -= removed;
        return removed;
    }

    T* data;             // first element; null (N = 0) or the inline area while there is no heap storage
    uint64_t count = 0;  // constructed elements at the start of the storage
    // Heap capacity or inline area; read it through Capacity(). Public only because a class whose data
    // members differ in access is not standard-layout, and records holding lists are addressed by offset.
    tmlist_detail::InlineStorage<T, N> storage_;

private:
    template <class, uint64_t>
    friend class tmlist;

    uint64_t NeededCount(uint64_t n) const {
        if (n > std::numeric_limits<uint64_t>::max() - count) tmsysmemory::OutOfMemory(n);
        return count + n;
    }
    bool Owns(const T* p) const {
        return std::less_equal<const T*>()(data, p) && std::less<const T*>()(p, data + count);
    }
    // Address of the next element, growing a full list by the rule.
    T* Slot() {
        if (count == Capacity()) Reserve(tmlist_detail::GrownCapacity<T>(Capacity()));
        return data + count;
    }
    void AdoptHeap(T* heap, uint64_t capacity) {
        data = heap;
        storage_.capacity = capacity;
    }
    void ReleaseHeap() {
        if (data && !IsInline()) tmsysmemory::Free(data);
    }
    void AppendMoved(tmlist& other) {
        Reserve(std::max(NeededCount(other.count), tmlist_detail::GrownCapacity<T>(Capacity())));
        tmlist_detail::Relocate(data + count, other.data, other.count);
        count += other.count;
        other.count = 0;
    }
    void TakeFrom(tmlist& other) noexcept {
        if (other.IsInline()) {
            tmlist_detail::Relocate(data, other.data, other.count);
            count = other.count;
            other.count = 0;
            return;
        }
        data = other.data;
        count = other.count;
        storage_.capacity = other.storage_.capacity;
        other.data = other.storage_.Area();
        other.count = 0;
        if constexpr (N == 0) other.storage_.capacity = 0;
    }
};

// A heap-only list is three words pointing elsewhere: moving its bytes is a valid move.
template <class T>
struct tm_is_relocatable<tmlist<T, 0>> : std::true_type {};

// The byte buffer: a list of bytes with byte-oriented helpers. Grows by half plus 64 bytes.
class tmbytes : public tmlist<uint8_t> {
public:
    using tmlist<uint8_t>::tmlist;

    uint64_t Size() const { return count; }

    // n bytes of the value; empty and storage-free when n is 0.
    static tmbytes InitFill(uint64_t n, uint8_t value) {
        tmbytes bytes;
        bytes.AssignFill(n, value);
        return bytes;
    }
    // The content becomes n copies of the value; when the capacity is below n the old storage is
    // released first and storage of exactly n taken.
    void AssignFill(uint64_t n, const uint8_t& value) {
        if (n > Capacity()) ClearReserve(n);
        if (n) std::memset(data, value, n);
        count = n;
    }
    // Appends n raw bytes.
    void AppendBytes(const void* bytes, uint64_t n) { AppendRange(static_cast<const uint8_t*>(bytes), n); }
    // Size becomes n; new bytes are zero; storage grows to exactly n when needed.
    void Resize(uint64_t n) {
        if (n > count) {
            Reserve(n);
            std::memset(data + count, 0, n - count);
        }
        count = n;
    }
};
template <>
struct tm_is_relocatable<tmbytes> : std::true_type {};
