#pragma once
// tmhash_set: the fixed-size hash set behind the mesh de-duplication (tmmesh_dedup.h) and the vertex
// optimisation (tmvertex_optimize.h), and the hashes they use.
//
// Hashes: FNV-1a-64 over the raw little-endian bytes of one value, without a terminating byte, joined by
// the combine step seed ^= h + 0x9e3779b9 + (seed << 6) + (seed >> 2) starting from seed 0. A float or
// double equal to zero (of either sign) or NaN hashes as the bytes of +0.0, so that values comparing equal
// by TmSameFloat hash alike.
//
// The set is open addressing over a power-of-two table, sized once for the entries expected, so the
// de-duplication never rehashes; inserting more than expected stays correct (the table doubles). An entry
// carries 32 bits of its hash (its home slot is hash & (slots - 1)) and whatever identifies it; equality
// beyond the hash is the caller's predicate, so an entry may name a point by index instead of copying it.
//
//   tmhash_set<tmhash_ref> points(point_count);
//   auto [stored, inserted] = points.Insert({TmHashFold32(HashFloat3(x, y, z)), i},
//                                           [&](const tmhash_ref& e) { return SamePoint(e.ref, i); });
//
// A set belongs to one thread.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"
#include "reflection/tmprimitives.h"

// Equal unless one is less or greater than the other: +0.0 equals -0.0, and NaN equals anything.
inline bool TmSameFloat(float a, float b) {
    return !(a < b) && !(a > b);
}
inline bool TmSameFloat(double a, double b) {
    return !(a < b) && !(a > b);
}

// One combine step.
inline uint64 TmHashCombine(uint64 seed, uint64 value_hash) {
    return seed ^ (value_hash + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

// Four FNV-1a rounds over the little-endian bytes of a 32-bit value, written out (the byte loop is the
// cost of every vertex hash).
inline uint64 TmHashStep4(uint64 h, uint32 bits) {
    h = (h ^ (bits & 0xFF)) * kTmHashPrime;
    h = (h ^ ((bits >> 8) & 0xFF)) * kTmHashPrime;
    h = (h ^ ((bits >> 16) & 0xFF)) * kTmHashPrime;
    return (h ^ (bits >> 24)) * kTmHashPrime;
}
inline uint64 TmHashBytes32(uint32 bits) {
    return TmHashStep4(kTmHashOffsetBasis, bits);
}

// The FNV-1a-64 of a float's bytes, zero and NaN taken as +0.0.
inline uint64 TmHashFloatBytes(float value) {
    uint32 bits;
    std::memcpy(&bits, &value, 4);
    return TmHashBytes32(value == 0.0f || value != value ? 0u : bits);
}
inline uint64 TmHashDoubleBytes(double value) {
    uint64 bits;
    std::memcpy(&bits, &value, 8);
    if (value == 0.0 || value != value) bits = 0;
    return TmHashStep4(TmHashBytes32(static_cast<uint32>(bits)), static_cast<uint32>(bits >> 32));
}

// The combine of the three indices' hashes, in the order a, b, c.
inline uint64 HashIndexTriple(uint32 a, uint32 b, uint32 c) {
    uint64 seed = TmHashCombine(0, TmHashBytes32(a));
    seed = TmHashCombine(seed, TmHashBytes32(b));
    return TmHashCombine(seed, TmHashBytes32(c));
}
// The combine of the three floats' hashes, in the order x, y, z.
inline uint64 HashFloat3(float x, float y, float z) {
    uint64 seed = TmHashCombine(0, TmHashFloatBytes(x));
    seed = TmHashCombine(seed, TmHashFloatBytes(y));
    return TmHashCombine(seed, TmHashFloatBytes(z));
}
// One combine step with the double's hash; the double point sets hash x, then y (then z) from seed 0.
inline uint64 HashCombineDouble(uint64 seed, double d) {
    return TmHashCombine(seed, TmHashDoubleBytes(d));
}
// The combine, from seed 0, of the floats' hashes in order; 0 for no values.
inline uint64 HashFloatArray(const float* values, uint64 count) {
    uint64 seed = 0;
    for (uint64 i = 0; i < count; ++i) seed = TmHashCombine(seed, TmHashFloatBytes(values[i]));
    return seed;
}

// The 32 bits of a 64-bit hash that a set entry keeps.
inline uint32 TmHashFold32(uint64 hash) {
    return static_cast<uint32>(hash ^ (hash >> 32));
}

inline constexpr uint32 kTmHashEmpty = 0xFFFFFFFFu;

// An entry naming an item by index (a point or a vertex of the caller's arrays). Empty: all bits set.
struct tmhash_ref {
    uint32 hash = 0;
    uint32 ref = kTmHashEmpty;

    bool IsEmpty() const { return ref == kTmHashEmpty; }
};

// A triangle's three indices, rotated so that the smallest comes first (TmRotateTriple).
// Empty: all bits set.
struct tmhash_triple {
    uint32 a = kTmHashEmpty;
    uint32 b = 0;
    uint32 c = 0;
    uint32 hash = 0;

    // A rotated triple starts with kTmHashEmpty only when all three indices are that value, a degenerate
    // triangle no set receives.
    bool IsEmpty() const { return a == kTmHashEmpty; }
    static tmhash_triple Make(uint32 a, uint32 b, uint32 c) {
        return {a, b, c, TmHashFold32(HashIndexTriple(a, b, c))};
    }
};

// The triangle (i0, i1, i2) turned so that its smallest index comes first, keeping the cyclic order.
inline tmhash_triple TmRotateTriple(uint32 i0, uint32 i1, uint32 i2) {
    if (i0 <= i1 && i0 <= i2) return tmhash_triple::Make(i0, i1, i2);
    if (i1 <= i2) return tmhash_triple::Make(i1, i2, i0);
    return tmhash_triple::Make(i2, i0, i1);
}

template <class Entry>
class tmhash_set {
public:
    // A set for about `expected` entries: max(8, the smallest power of two >= expected) buckets, held in
    // a table of a power of two >= 1.25 x expected slots.
    explicit tmhash_set(uint64 expected) : buckets_(BucketCountFor(expected)) {
        uint64 slots = BucketCountFor(expected + expected / 4);
        Allocate(slots);
    }

    // The smallest power of two that is at least n, and at least 8.
    static uint64 BucketCountFor(uint64 n) { return n <= 8 ? 8 : std::bit_ceil(n); }

    uint64 Count() const { return count_; }
    uint64 BucketCount() const { return buckets_; }

    // Looks for a stored entry with the entry's hash for which equal(stored) holds. Found: the stored entry
    // and false, the set unchanged. Else the entry is stored: its address and true. The address is valid
    // until the next insert.
    template <class Equal>
    std::pair<const Entry*, bool> Insert(const Entry& entry, Equal&& equal) {
        if ((count_ + 1) * 8 > slots_.Count() * 7) Grow();
        uint64 i = entry.hash & mask_;
        for (uint64 step = 1;; ++step) {
            Entry& slot = slots_[i];
            if (slot.IsEmpty()) {
                slot = entry;
                ++count_;
                return {&slot, true};
            }
            if (slot.hash == entry.hash && equal(static_cast<const Entry&>(slot))) return {&slot, false};
            i = (i + step) & mask_;  // triangular steps visit every slot of a power-of-two table
        }
    }

    // Asks for the memory of the entry's home slot ahead of an Insert or Find with that hash.
    void Prefetch(uint32 hash) const { __builtin_prefetch(slots_.data + (hash & mask_)); }

    // The stored entry with the hash for which equal(stored) holds, or null.
    template <class Equal>
    const Entry* Find(uint32 hash, Equal&& equal) const {
        uint64 i = hash & mask_;
        for (uint64 step = 1;; ++step) {
            const Entry& slot = slots_[i];
            if (slot.IsEmpty()) return nullptr;
            if (slot.hash == hash && equal(slot)) return &slot;
            i = (i + step) & mask_;
        }
    }

private:
    // Every slot empty: all bytes 0xFF is the empty state of both entry types.
    void Allocate(uint64 slots) {
        static_assert(std::is_trivially_copyable_v<Entry>);
        slots_.Destroy();
        slots_.Reserve(slots);
        std::memset(static_cast<void*>(slots_.data), 0xFF, slots * sizeof(Entry));
        slots_.count = slots;
        mask_ = slots - 1;
    }
    // Doubles the table; entries are placed again by their kept hash bits (identical entries are never
    // stored twice, so no equality test is needed).
    void Grow() {
        tmlist<Entry> old = std::move(slots_);
        Allocate(old.Count() * 2);
        for (const Entry& e : old) {
            if (e.IsEmpty()) continue;
            uint64 i = e.hash & mask_;
            for (uint64 step = 1; !slots_[i].IsEmpty(); ++step) i = (i + step) & mask_;
            slots_[i] = e;
        }
    }

    uint64 buckets_ = 0;
    uint64 count_ = 0;
    uint64 mask_ = 0;
    tmlist<Entry> slots_;
};
