#pragma once
// Storage and common operations of the engine's counted strings (tmstring8, tmstring16, tmfilename).
//
// A string is {data, length, capacity-or-inline-buffer}: short texts live in the inline buffer inside the
// object, longer ones in a tmsysmemory heap block the string owns. No terminating zero is stored. The three
// types differ only in unit type, inline size, growth constant, how a multi-unit append grows, and whether
// texts built from a pointer and a count end at a zero unit; those are the template parameters here.
//
// data points into the object while the text is inline, so a string is not bitwise relocatable: the move
// constructor re-points it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/tmhashname.h"
#include "foundation/tmsysmemory.h"
#include "foundation/tmutf8.h"

// Result of every search that finds nothing.
inline constexpr uint64_t kTmNotFound = ~uint64_t{0};
static_assert(kTmNotFound == std::string_view::npos);

// The text of a name as the string operations read it: from a tmhashname or straight from a string literal
// (no hash is computed). The text is not owned.
struct tmnametext {
    const char* text;
    uint64_t length;

    constexpr tmnametext(const tmhashname& name)  // NOLINT(google-explicit-constructor)
        : text(name.text), length(name.length) {}
    template <size_t N>
    constexpr tmnametext(const char (&literal)[N])  // NOLINT(google-explicit-constructor)
        : text(literal), length(N - 1) {}
    constexpr tmnametext(const char* text, uint64_t length) : text(text), length(length) {}
};

// How an append of several units grows a string that cannot hold them.
enum class tmstring_growth {
    kToNeed,      // capacity becomes max(needed, capacity * 3/2 + growth)
    kUnitByUnit,  // as if appended one unit at a time: capacity * 3/2 + growth until it holds them
};

namespace tmstring_detail {

// A unit's value as an unsigned number: bytes 0-255, 16-bit units 0-65535.
template <class Unit>
constexpr uint32_t Value(Unit u) {
    return static_cast<std::make_unsigned_t<Unit>>(u);
}

constexpr uint32_t FoldAscii(uint32_t v) {
    return v >= 'A' && v <= 'Z' ? v + ('a' - 'A') : v;
}

// Units before the first zero unit among the first max units of p.
template <class Unit>
uint64_t CountToZero(const Unit* p, uint64_t max) {
    if constexpr (sizeof(Unit) == 1) {
        const void* zero = std::memchr(p, 0, max);
        return zero ? static_cast<uint64_t>(static_cast<const Unit*>(zero) - p) : max;
    } else {
        uint64_t n = 0;
        while (n < max && p[n] != 0) ++n;
        return n;
    }
}

// True when the n units of a and b have equal values.
template <class A, class B>
bool SameValues(const A* a, const B* b, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        if (Value(a[i]) != Value(b[i])) return false;
    }
    return true;
}

// First position >= from of needle in hay, comparing unit values (a byte matches the 16-bit unit of the
// same value), A-Z folded to a-z on both sides when fold is set. Empty needles are never found.
template <class A, class B>
uint64_t Search(const A* hay, uint64_t hay_length, const B* needle, uint64_t needle_length, uint64_t from,
                bool fold) {
    if (needle_length == 0 || from >= hay_length || needle_length > hay_length - from) return kTmNotFound;
    const auto key = [fold](uint32_t v) { return fold ? FoldAscii(v) : v; };
    for (uint64_t i = from; i <= hay_length - needle_length; ++i) {
        uint64_t k = 0;
        while (k < needle_length && key(Value(hay[i + k])) == key(Value(needle[k]))) ++k;
        if (k == needle_length) return i;
    }
    return kTmNotFound;
}

}  // namespace tmstring_detail

// GCC 12 follows data into the inline buffer on paths that the capacity checks rule out (a heap-sized copy
// "into" a 56-byte object) and warns; the copies below are bounded by the capacity.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

// Derived is the concrete string type (CRTP: results are Derived). N inline units, growth constant Grow.
// StopAtZero: texts taken from a pointer and a count (substrings, appended names) end at a zero unit.
template <class Derived, class Unit, uint64_t N, uint64_t Grow, tmstring_growth Growth, bool StopAtZero>
class tmstring_base {
public:
    using unit_type = Unit;
    using view_type = std::basic_string_view<Unit>;
    static constexpr uint64_t kInlineCapacity = N;
    static constexpr uint64_t kGrowth = Grow;

    // Empty, on the inline buffer; never touches the heap.
    tmstring_base() noexcept : data(inline_units), length(0) {}
    // Same units; a heap buffer is sized exactly to the length.
    tmstring_base(const tmstring_base& other) : tmstring_base() { AssignUnits(other.data, other.length); }
    // Takes the other's heap buffer or copies its inline units; the other ends empty on its inline buffer.
    tmstring_base(tmstring_base&& other) noexcept : tmstring_base() { TakeFrom(other); }
    tmstring_base& operator=(const tmstring_base& other) {
        CopyAssign(static_cast<const Derived&>(other));
        return *this;
    }
    tmstring_base& operator=(tmstring_base&& other) noexcept {
        MoveAssign(static_cast<Derived&>(other));
        return *this;
    }
    ~tmstring_base() { ReleaseHeap(); }

    // A new string holding exactly the units of the view (zero units included).
    static Derived FromView(view_type units) {
        Derived result;
        result.AssignUnits(units.data(), units.size());
        return result;
    }

    // --- Storage ---

    uint64_t Length() const { return length; }
    bool IsEmpty() const { return length == 0; }
    // N while on the inline buffer, else the units of the heap buffer (always more than N).
    uint64_t Capacity() const { return IsInline() ? N : capacity; }
    bool IsInline() const { return data == inline_units; }
    const Unit* Data() const { return data; }
    Unit* Data() { return data; }
    view_type View() const { return {data, static_cast<size_t>(length)}; }
    operator view_type() const { return View(); }  // NOLINT(google-explicit-constructor)

    Unit& operator[](uint64_t i) { return data[i]; }
    const Unit& operator[](uint64_t i) const { return data[i]; }
    Unit* begin() { return data; }
    Unit* end() { return data + length; }
    const Unit* begin() const { return data; }
    const Unit* end() const { return data + length; }

    // Raises the capacity to exactly n when it is below n (nothing for n <= N on the inline buffer). From the
    // inline buffer a zero-filled heap block takes the text; a heap block is reallocated. Never shrinks.
    void SetCapacity(uint64_t n) {
        if (n > Capacity()) MoveToLargerBuffer(n);
    }
    void Reserve(uint64_t n) { SetCapacity(n); }
    // Drops the text and any heap buffer; for n > N takes an uninitialised heap buffer of exactly n units.
    void ClearReserve(uint64_t n) {
        ReleaseHeap();
        length = 0;
        if (n > N) {
            data = static_cast<Unit*>(tmsysmemory::AllocOrDie(Bytes(n)));
            capacity = n;
        }
    }
    // Releases a heap buffer; the string is empty on its inline buffer afterwards.
    void Destroy() {
        ReleaseHeap();
        length = 0;
    }
    // Length 0, buffer kept.
    void Clear() { length = 0; }
    // Length becomes n when n is below it.
    void Truncate(uint64_t n) { length = std::min(length, n); }
    // Removes the last n units; all of them when n >= length.
    void DropLast(uint64_t n) { length = n >= length ? 0 : length - n; }
    // n below the length cuts; above it the capacity becomes exactly n (when smaller) and the new units are
    // fill.
    void Resize(uint64_t n, Unit fill) {
        if (n <= length) {
            length = n;
            return;
        }
        SetCapacity(n);
        std::fill(data + length, data + n, fill);
        length = n;
    }

    // --- Assignment ---

    // Self-assignment does nothing; text that fits the capacity is copied in place, else the buffer is
    // replaced by one of exactly the other's length.
    void CopyAssign(const Derived& other) { AssignUnits(other.data, other.length); }
    // Inline/inline and heap/inline copy the source's units into this buffer, inline/heap takes the source's
    // buffer (the source ends empty on its inline buffer in these three cases); heap/heap exchanges the two.
    void MoveAssign(Derived& other) {
        tmstring_base& source = other;
        if (&source == this) return;
        if (!source.IsInline() && !IsInline()) {
            std::swap(data, source.data);
            std::swap(length, source.length);
            std::swap(capacity, source.capacity);
            return;
        }
        if (!source.IsInline()) {  // this is inline: take the source's heap buffer
            TakeFrom(source);
            return;
        }
        std::memcpy(data, source.data, source.length * sizeof(Unit));  // fits: inline text <= N < heap
        length = source.length;
        source.length = 0;
    }

    // --- Appending and concatenation ---

    // One unit; a full string grows to capacity * 3/2 + Grow.
    void AppendChar(Unit u) {
        if (length == Capacity()) SetCapacity(GrowTarget(length + 1));
        data[length++] = u;
    }
    // Appends the units (zero units included); they may come from this string itself.
    void AppendUnits(const Unit* units, uint64_t n) {
        if (n == 0) return;
        const bool aliases = units >= data && units < data + Capacity();
        const uint64_t offset = aliases ? static_cast<uint64_t>(units - data) : 0;
        SetCapacity(GrowTarget(length + n));
        if (aliases) units = data + offset;
        std::memmove(data + length, units, n * sizeof(Unit));
        length += n;
    }
    // The name's bytes, each widened to the unit of the same value (for strings up to a zero byte).
    void AppendName(tmnametext name) {
        AppendBytes(name.text,
                    StopAtZero ? tmstring_detail::CountToZero(name.text, name.length) : name.length);
    }
    // New string, sized exactly: this then the units.
    Derived Concat(view_type units) const {
        Derived result;
        result.ClearReserve(length + units.size());
        result.AppendUnits(data, length);
        result.AppendUnits(units.data(), units.size());
        return result;
    }
    // New string: this then the name's bytes widened.
    Derived ConcatName(tmnametext name) const {
        Derived result;
        result.ClearReserve(length + name.length);
        result.AppendUnits(data, length);
        result.AppendName(name);
        return result;
    }
    // New string: this then one unit.
    Derived ConcatChar(Unit u) const { return Concat(view_type(&u, 1)); }

    // --- Comparison and search ---

    // Same length and units.
    bool Equals(view_type other) const {
        return other.size() == length && (length == 0 || std::memcmp(data, other.data(), Bytes(length)) == 0);
    }
    // Same length and every unit equal to the name's byte (0-255).
    bool EqualsName(tmnametext name) const {
        return name.length == length && tmstring_detail::SameValues(data, name.text, length);
    }
    // At the first differing unit the difference of the unit values (this minus other); no difference: -1,
    // 0 or 1 as this length is smaller, equal or larger.
    int Compare(view_type other) const {
        const uint64_t n = std::min<uint64_t>(length, other.size());
        for (uint64_t i = 0; i < n; ++i) {
            const int a = static_cast<int>(tmstring_detail::Value(data[i]));
            const int b = static_cast<int>(tmstring_detail::Value(other[i]));
            if (a != b) return a - b;
        }
        if (length == other.size()) return 0;
        return length < other.size() ? -1 : 1;
    }
    // True when this begins with the prefix (an empty prefix gives true).
    bool StartsWith(view_type prefix) const { return View().substr(0, prefix.size()) == prefix; }
    // True when this ends with the name's bytes (an empty name gives true, a longer one false).
    bool EndsWithName(tmnametext name) const {
        return name.length <= length &&
               tmstring_detail::SameValues(data + length - name.length, name.text, name.length);
    }
    // First position >= from where the needle occurs; kTmNotFound for none or an empty needle.
    uint64_t Find(view_type needle, uint64_t from = 0) const {
        return needle.empty() ? kTmNotFound : View().find(needle, from);
    }
    // As Find, A-Z and a-z compared without case.
    uint64_t FindNoCase(view_type needle, uint64_t from = 0) const {
        return tmstring_detail::Search(data, length, needle.data(), needle.size(), from, true);
    }
    // First position >= from where the name's bytes occur.
    uint64_t FindName(tmnametext name, uint64_t from = 0) const {
        return tmstring_detail::Search(data, length, name.text, name.length, from, false);
    }
    uint64_t FindNameNoCase(tmnametext name, uint64_t from = 0) const {
        return tmstring_detail::Search(data, length, name.text, name.length, from, true);
    }
    // Last position where the needle occurs.
    uint64_t FindLast(view_type needle) const { return needle.empty() ? kTmNotFound : View().rfind(needle); }
    uint64_t FindChar(Unit u, uint64_t from = 0) const { return View().find(u, from); }
    uint64_t FindLastChar(Unit u) const { return View().rfind(u); }

    // The name hash: FNV-1a-64 over the low byte of every unit and a closing zero byte.
    uint64_t Hash() const { return TmHashUnits(data, length); }

    // --- Substrings (new strings) ---

    // min(count, length - start) units from start; empty when start >= length.
    Derived Substring(uint64_t start, uint64_t count) const {
        if (start >= length) return Derived();
        return Piece(data + start, std::min(count, length - start));
    }
    Derived Left(uint64_t n) const { return Substring(0, n); }
    Derived Right(uint64_t n) const {
        const uint64_t count = std::min(n, length);
        return Piece(data + length - count, count);
    }
    // Units first..last inclusive, last clamped to the end; empty when first >= length or last < first.
    Derived Mid(uint64_t first, uint64_t last) const {
        if (first >= length || last < first) return Derived();
        return Piece(data + first, std::min(last, length - 1) - first + 1);
    }
    Derived Tail(uint64_t start) const { return Substring(start, length); }

    // --- Editing in place ---

    // Every occurrence of the needle becomes the replacement; the search resumes behind the inserted
    // replacement, so 'aaa' with 'a' -> 'ba' gives 'bababa'. An empty needle replaces nothing.
    void ReplaceAll(view_type needle, view_type replacement) {
        if (needle.empty()) return;
        if (Overlaps(needle) || Overlaps(replacement)) {
            const Derived needle_copy = FromView(needle);
            const Derived replacement_copy = FromView(replacement);
            ReplaceAll(needle_copy.View(), replacement_copy.View());
            return;
        }
        const uint64_t r = replacement.size();
        uint64_t p = 0;
        while ((p = Find(needle, p)) != kTmNotFound) {
            const uint64_t tail = length - p - needle.size();
            // Grow as cutting at the match, appending the replacement and then the tail would.
            uint64_t target = Capacity();
            if (p + r > target) target = GrowTarget(p + r);
            if (p + r + tail > target) target = GrowTargetFrom(target, p + r + tail);
            SetCapacity(target);
            std::memmove(data + p + r, data + p + needle.size(), tail * sizeof(Unit));
            std::memcpy(data + p, replacement.data(), r * sizeof(Unit));
            length = p + r + tail;
            p += r;
        }
    }
    // Every unit a becomes b.
    void ReplaceChar(Unit a, Unit b) { std::replace(begin(), end(), a, b); }
    // A-Z become a-z, every other unit unchanged.
    void ToLowerAscii() {
        for (Unit& u : *this) {
            if (u >= 'A' && u <= 'Z') u = static_cast<Unit>(u + ('a' - 'A'));
        }
    }
    // a-z become A-Z.
    void ToUpperAscii() {
        for (Unit& u : *this) {
            if (u >= 'a' && u <= 'z') u = static_cast<Unit>(u - ('a' - 'A'));
        }
    }

protected:
    // Byte size of n units; a count whose size does not fit 64 bits cannot be allocated.
    static uint64_t Bytes(uint64_t n) {
        if (n > std::numeric_limits<uint64_t>::max() / sizeof(Unit)) tmsysmemory::OutOfMemory(n);
        return n * sizeof(Unit);
    }

    // The capacity after growing from `from` until it holds needed units (from when it already does).
    static uint64_t GrowTargetFrom(uint64_t from, uint64_t needed) {
        if (needed <= from) return from;
        const auto grown = [](uint64_t c) { return c + c / 2 + Grow; };  // c * 3/2 without overflow
        if constexpr (Growth == tmstring_growth::kToNeed) {
            return std::max(needed, grown(from));
        } else {
            uint64_t c = from;
            while (c < needed) c = grown(c);
            return c;
        }
    }
    uint64_t GrowTarget(uint64_t needed) const { return GrowTargetFrom(Capacity(), needed); }

    // Copy-assignment of n units, which may lie inside this buffer.
    void AssignUnits(const Unit* units, uint64_t n) {
        if (units == data && n == length) return;
        if (n > Capacity()) ClearReserve(n);  // such a text cannot come from this buffer
        if (n) std::memmove(data, units, n * sizeof(Unit));
        length = n;
    }
    // Appends n bytes, each widened to the unit of the same value.
    void AppendBytes(const char* bytes, uint64_t n) {
        if constexpr (sizeof(Unit) == 1) {
            AppendUnits(bytes, n);
        } else {
            Unit* out = AppendUninitialised(n);
            for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<Unit>(tmstring_detail::Value(bytes[i]));
        }
    }
    // Appends UTF-8 bytes decoded into 16-bit units (TmUtf8Decode: bytes that are not UTF-8 become
    // escapes), the decoding that tmstring16 and tmfilename share.
    void AppendUtf8(std::string_view bytes) requires(sizeof(Unit) == 2) {
        Unit* out = AppendUninitialised(bytes.size());  // a byte never becomes more than one unit
        const uint64_t units =
            TmUtf8Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
        length -= bytes.size() - units;
    }
    // Grows for n more units, counts them in and returns where they go; the caller writes all n.
    Unit* AppendUninitialised(uint64_t n) {
        SetCapacity(GrowTarget(length + n));
        Unit* out = data + length;
        length += n;
        return out;
    }
    // A new string from n units of text (for strings, up to a zero unit), sized exactly.
    static Derived Piece(const Unit* units, uint64_t n) {
        Derived result;
        result.AssignUnits(units, StopAtZero ? tmstring_detail::CountToZero(units, n) : n);
        return result;
    }

private:
    // The slow path of SetCapacity (n above the capacity), kept out of line.
    [[gnu::noinline]] void MoveToLargerBuffer(uint64_t n) {
        if (IsInline()) {
            Unit* heap = static_cast<Unit*>(tmsysmemory::ReallocOrDie(nullptr, Bytes(n)));
            std::memcpy(heap, inline_units, length * sizeof(Unit));
            data = heap;
        } else {
            data = static_cast<Unit*>(tmsysmemory::ReallocOrDie(data, Bytes(n)));
        }
        capacity = n;
    }
    bool Overlaps(view_type v) const { return v.data() >= data && v.data() < data + Capacity(); }
    void ReleaseHeap() {
        if (!IsInline()) tmsysmemory::Free(data);
        data = inline_units;
    }
    // This is empty on its inline buffer; takes the other's text and leaves it empty on its inline buffer.
    void TakeFrom(tmstring_base& other) {
        if (other.IsInline()) {
            std::memcpy(inline_units, other.inline_units, std::min(other.length, N) * sizeof(Unit));
        } else {
            data = other.data;
            capacity = other.capacity;
            other.data = other.inline_units;
        }
        length = other.length;
        other.length = 0;
    }

    Unit* data;
    uint64_t length;
    union {
        uint64_t capacity;  // units of the heap buffer, valid while data is not inline_units
        Unit inline_units[N];
    };
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
