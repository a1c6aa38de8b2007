#pragma once
// tmpointer_list<T>: a growable list of pointers to records that the list allocates on the engine heap and
// owns. Element addresses stay put when the list grows (only the pointer array moves), which is why scene
// geometries and materials are kept this way. A full pointer array grows to capacity * 3/2 + 8.

#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/tmlist.h"
#include "foundation/tmsysmemory.h"

template <class T>
class tmpointer_list {
    static_assert(alignof(T) <= 16, "engine heap blocks are 16-byte aligned");

public:
    tmpointer_list() noexcept = default;
    // Deep copy: every record is copied into a record of its own.
    tmpointer_list(const tmpointer_list& other) {
        Reserve(other.count_);
        for (uint64_t i = 0; i < other.count_; ++i) Add(*other.data_[i]);
    }
    tmpointer_list(tmpointer_list&& other) noexcept { Take(other); }
    tmpointer_list& operator=(const tmpointer_list& other) {
        if (this != &other) {
            tmpointer_list copy(other);
            Destroy();
            Take(copy);
        }
        return *this;
    }
    tmpointer_list& operator=(tmpointer_list&& other) noexcept {
        if (this != &other) {
            Destroy();
            Take(other);
        }
        return *this;
    }
    ~tmpointer_list() { Destroy(); }

    uint64_t Count() const { return count_; }
    uint64_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T& operator[](uint64_t i) { return *data_[i]; }
    const T& operator[](uint64_t i) const { return *data_[i]; }
    // The i-th record's address; null for an index at or past the count.
    T* At(uint64_t i) const { return i < count_ ? data_[i] : nullptr; }

    // A new default record, owned by the list; returns its address.
    T* AddDefault() { return Emplace(); }
    T* Add(const T& value) { return Emplace(value); }
    T* Add(T&& value) { return Emplace(std::move(value)); }
    template <class... Args>
    T* Emplace(Args&&... args) {
        if (count_ == capacity_) Reserve(tmlist_detail::GrownCapacity<T*>(capacity_));
        void* block = tmsysmemory::AllocOrDie(sizeof(T));
        T* record = ::new (block) T(std::forward<Args>(args)...);
        data_[count_++] = record;
        return record;
    }
    // The pointer array holds exactly n pointers when n exceeds its capacity; records do not move.
    void Reserve(uint64_t n) {
        if (n <= capacity_) return;
        if (n > std::numeric_limits<uint64_t>::max() / sizeof(T*)) tmsysmemory::OutOfMemory(n);
        data_ = static_cast<T**>(tmsysmemory::ReallocOrDie(data_, n * sizeof(T*)));
        capacity_ = n;
    }
    // Appends other's records in order and leaves other without records (its pointer array stays); the
    // records keep their addresses. This array grows to exactly the sum of both counts when it is too
    // small.
    void TakeAppend(tmpointer_list& other) {
        if (&other == this || other.count_ == 0) return;
        Reserve(count_ + other.count_);
        for (uint64_t i = 0; i < other.count_; ++i) data_[count_ + i] = other.data_[i];
        count_ += other.count_;
        other.count_ = 0;
    }
    // Hands record i (which keeps its address) over to the end of target; the last record of this list takes
    // its place. i must be below the count.
    void MoveOutMovingLast(uint64_t i, tmpointer_list& target) {
        if (target.count_ == target.capacity_)
            target.Reserve(tmlist_detail::GrownCapacity<T*>(target.capacity_));
        target.data_[target.count_++] = data_[i];
        data_[i] = data_[--count_];
    }
    // Destroys and frees record i; the last record takes its place. i must be below the count.
    void RemoveMovingLast(uint64_t i) {
        T* record = data_[i];
        data_[i] = data_[--count_];
        record->~T();
        tmsysmemory::Free(record);
    }
    // Destroys and frees every record; the pointer array and its capacity stay.
    void Clear() {
        for (uint64_t i = 0; i < count_; ++i) {
            data_[i]->~T();
            tmsysmemory::Free(data_[i]);
        }
        count_ = 0;
    }
    // Clear, then the pointer array is released too.
    void Destroy() {
        Clear();
        tmsysmemory::Free(data_);
        data_ = nullptr;
        capacity_ = 0;
    }

private:
    void Take(tmpointer_list& other) {
        data_ = std::exchange(other.data_, nullptr);
        count_ = std::exchange(other.count_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }

    T** data_ = nullptr;
    uint64_t count_ = 0;
    uint64_t capacity_ = 0;
};

// Three words pointing elsewhere: moving the bytes is a valid move.
template <class T>
struct tm_is_relocatable<tmpointer_list<T>> : std::true_type {};
