#pragma once
// Member kinds: the classes of member descriptors. A kind decides everything that depends on what a member
// holds; it is chosen from the member's C++ type (tmmember_kind_of), never from its registered name, and
// is generic over the element type, so a record type needs no hand-written operation: elements are built,
// moved, copied and destroyed by T's constructors and destructor and by tmlist.
//
//   C++ member type              kind                          type name          compound  list  array
//   primitive T                  tmmember_value<T>             "float64"          -         -     -
//   tmlist<T, N>, tmbytes        tmmember_list<T, N>           "list_" + T        record    yes   -
//   tmarray<T, N>                tmmember_array<T, N>          "array_" + T       record    -     yes
//   tmlist_fixed<T, N>           tmmember_list_fixed<T, N>     "list_fixed_" + T  record    yes   -
//   tmpointer_list<T>            tmmember_pointer_list<T>      "pointer_list_"+T  yes       yes   -
//   record T                     tmmember_object<T>            T                  yes       -     -
//   getter and setter of T       tmmember_getset<T>            T                  -         -     -
//
// Non-compound members are one value in files (a list of 1000 points is one value); compound members are
// written element by element by the property-file writers through GetCount / GetElementAddress.
// Kinds hold no state: every operation works on the object it is given, so threads may use one kind on
// different objects at once.

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <utility>

#include "foundation/tmfunction.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmarray.h"
#include "reflection/tmlist_fixed.h"
#include "reflection/tmpointer_list.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"

// A registered record type: it has a type getter.
template <class T>
concept tm_record = requires {
    { T::GetTypeDesc() } -> std::convertible_to<const tmtype_desc*>;
};
// What a container may hold: primitive values or records.
template <class T>
concept tm_element = tm_primitive<T> || tm_record<T>;

// The descriptor of a primitive or a record type.
template <tm_element T>
const tmtype_desc* TmTypeDescOf() {
    if constexpr (tm_record<T>) {
        return T::GetTypeDesc();
    } else {
        return tmtype_desc::Get<T>();
    }
}

// Binds a typed accessor to a member of an object when T is the member's own value type; otherwise false
// and the accessor is left as it was.
template <tm_element T>
bool TmBindAccessor(const tmmember_desc& member, void* object, tmmember_accessor<T>& accessor) {
    return member.BindAccessor(object, &accessor, TmTypeDescOf<T>());
}

namespace tmkind_detail {

inline tmstring8 NameOf(const tmtype_desc* type) {
    return tmstring8::InitFromTextCount(type->name.text, type->name.length);
}

// The value text of containers of records, which have none: the writers never ask for it.
inline void AppendNoConversion(tmstring16& out, uint64_t elements) {
    for (uint64_t i = 0; i < elements; ++i) out.AppendString8("no conversion defined ");
}

// Binds accessor (a tmmember_accessor<T>) to a getter that copies the value at the member's address.
template <class T>
bool BindCopy(const tmmember_desc& member, void* object, void* accessor, const tmtype_desc* requested) {
    if (!accessor || requested != member.GetValueType()) return false;
    auto& typed = *static_cast<tmmember_accessor<T>*>(accessor);
    const tmmember_desc* desc = &member;
    tmfunction<T()> get(
        [desc, object]() -> T { return T(*static_cast<const T*>(desc->GetMemberAddress(object))); });
    tmfunction<T()>::Swap(typed.get, get);  // the callable bound before is released with `get`
    typed.object = object;
    return true;
}

}  // namespace tmkind_detail

// One primitive value held in place (numbers, vectors, matrix, quaternion, strings, fixed strings).
template <tm_primitive T>
class tmmember_value final : public tmmember_desc {
    using traits = tmprimitive<T>;

public:
    using tmmember_desc::tmmember_desc;

    tmstring8 GetTypeName() const override { return tmkind_detail::NameOf(GetValueType()); }
    // Fixed strings: the descriptor of the member's own capacity.
    const tmtype_desc* GetValueType() const override { return tmtype_desc::Get<T>(); }
    void* GetMemberAddress(void* object) const override { return object ? &At<T>(object) : nullptr; }
    std::string_view WriteBinary(tmbytes& out, const void* object) const override {
        traits::Write(out, At<T>(object));
        return TmBinaryLoss(At<T>(object));
    }
    tmvalue_read ReadBinary(std::span<const uint8_t> payload, void* object) const override {
        return object ? TmReadValuePayload(payload, At<T>(object)) : tmvalue_read{};
    }
    std::string_view WriteText(tmstring16& out, const void* object) const override {
        traits::AppendText(out, At<T>(object));
        return TmTextLoss(At<T>(object));
    }
    tmvalue_read ParseText(void* object, const tmstring16& text) const override {
        return object ? TmParseValueText(text, At<T>(object)) : tmvalue_read{};
    }
    tmvalue_read ParseTextBytes(void* object, std::string_view text, tmstring16& units) const override {
        return object ? TmParseValueBytes(text, At<T>(object), units) : tmvalue_read{};
    }
    bool BindAccessor(void* object, void* accessor, const tmtype_desc* requested) const override {
        return tmkind_detail::BindCopy<T>(*this, object, accessor, requested);
    }
};

namespace tmkind_detail {

// What the container kinds share: the container C at the member's offset, its element type T, and the
// value forms of a container of values (the elements' binary forms back to back, no count; each
// element's text and a blank, vectors in parentheses: "(1 2) (3 4) "). Containers of records are
// compound: the writers walk their elements and never ask for a value form.
template <class C, tm_element T>
class container_kind : public tmmember_desc {
public:
    using tmmember_desc::tmmember_desc;

    // The kind's prefix (TypeNamePrefix) followed by the element type's registered name.
    tmstring8 GetTypeName() const override {
        const std::string_view prefix = this->TypeNamePrefix();
        return tmstring8::InitConcatNames({prefix.data(), prefix.size()}, GetValueType()->name);
    }
    const tmtype_desc* GetValueType() const override { return TmTypeDescOf<T>(); }
    void* GetMemberAddress(void* object) const override { return object ? &At<C>(object) : nullptr; }
    std::string_view WriteBinary(tmbytes& out, const void* object) const override {
        std::string_view loss;
        if constexpr (!kRecords) {
            for (const T& value : At<C>(object)) {
                tmprimitive<T>::Write(out, value);
                if (loss.empty()) loss = TmBinaryLoss(value);
            }
        }
        return loss;
    }
    std::string_view WriteText(tmstring16& out, const void* object) const override {
        std::string_view loss;
        if constexpr (kRecords) {
            AppendNoConversion(out, GetCount(object));
        } else {
            for (const T& value : At<C>(object)) {
                const std::string_view element_loss = TmAppendElementText(out, value);
                if (loss.empty()) loss = element_loss;
            }
        }
        return loss;
    }
    bool IsCompound() const override { return kRecords; }

protected:
    static constexpr bool kRecords = tm_record<T>;

    C& Container(void* object) const { return At<C>(object); }
    const C& Container(const void* object) const { return At<C>(object); }
};

// Reads up to max values one after another while the payload holds a whole value; store(i, value) keeps
// each. Returns how many were read; notes in read how the payload departs from at most max values back to
// back: a value's own departure, another whole value after the max-th (kSurplus), bytes that are no whole
// value.
template <tm_primitive T, class Store>
uint64_t ReadValues(std::span<const uint8_t> payload, uint64_t max, tmvalue_read& read, Store store) {
    uint64_t position = 0;
    uint64_t i = 0;
    for (; i < max; ++i) {
        T value{};
        tmvalue_read value_read;
        const uint64_t used = TmReadValueNoting(payload.subspan(position), value, value_read);
        if (used == 0) break;
        read.Note(value_read);
        position += used;
        store(i, std::move(value));
    }
    if (position < payload.size()) {
        T more{};
        tmvalue_read ignored;
        const bool whole = i == max && TmReadValueNoting(payload.subspan(position), more, ignored) > 0;
        read.Note(whole ? tmvalue_read::Odd(tmvalue_oddity::kSurplus, 0)
                        : tmvalue_read::Odd(tmvalue_oddity::kPayloadLonger, 0, payload.size() - position));
    }
    return i;
}

}  // namespace tmkind_detail

// A growable list, tmlist<T, N> (N > 0: the first N elements inside the record). Values: one value
// holding all elements; records: compound, element by element.
template <tm_element T, uint64_t N = 0>
class tmmember_list final : public tmkind_detail::container_kind<tmlist<T, N>, T> {
    using base = tmkind_detail::container_kind<tmlist<T, N>, T>;
    using base::Container;
    using base::kRecords;

public:
    using base::base;

    std::string_view TypeNamePrefix() const override { return "list_"; }
    void* GetElementAddress(void* object, uint64_t index) const override {
        tmlist<T, N>& list = Container(object);
        return index < list.Count() ? list.data + index : nullptr;
    }
    uint64_t GetCount(const void* object) const override { return Container(object).Count(); }
    // Values: the payload's whole elements replace the list's contents. Records: only emptied.
    tmvalue_read ReadBinary(std::span<const uint8_t> payload, void* object) const override {
        if (!object) return {};
        if constexpr (kRecords) {
            Container(object).Clear();
            return {};
        } else {
            return TmReadValueList(Container(object), payload);
        }
    }
    // One element per token (records: a default element per token, the tokens are not read); a list too
    // small for the tokens ends with storage of exactly their count.
    tmvalue_read ParseText(void* object, const tmstring16& text) const override {
        return ParseTokens(object, text.View());
    }
    tmvalue_read ParseTextBytes(void* object, std::string_view text, tmstring16& /*units*/) const override {
        return ParseTokens(object, text);
    }
    void* AppendElement(void* object, tm2file_load_state* /*state*/) const override {
        return Container(object).AddDefault();
    }
    void Clear(void* object) const override { Container(object).Clear(); }
    void Reserve(void* object, uint64_t n) const override { Container(object).Reserve(n); }
    uint64_t RemoveElementsIf(void* object, const tmfunction<bool(uint64_t, void*)>& drop) const override {
        tmlist<T, N>& list = Container(object);
        // RemoveIf is std::remove_if, which (in libstdc++ as in libc++) asks about each element once, front
        // to back, before anything moves into its place: the distance from the start is the element's index,
        // and drop sees the indices in order.
        T* const first = list.begin();
        return list.RemoveIf(
            [&](T& element) { return drop(static_cast<uint64_t>(&element - first), &element); });
    }
    bool IsList() const override { return true; }

private:
    // Fills the emptied list with count default records, in storage of exactly count when its capacity is
    // too small.
    [[gnu::noinline]] static void DefaultElements(tmlist<T, N>& list, uint64_t capacity, uint64_t count) {
        if (count > capacity) {
            tmlist<T, N> exact;
            exact.Reserve(count);
            list = std::move(exact);
        }
        for (uint64_t i = 0; i < count; ++i) list.AddDefault();
    }
    template <class Unit>
    tmvalue_read ParseTokens(void* object, std::basic_string_view<Unit> text) const {
        if (!object) return {};
        tmlist<T, N>& list = Container(object);
        const uint64_t capacity = list.Capacity();
        list.Clear();
        if constexpr (kRecords) {
            // Only the number of tokens matters (counted by one function for every record type).
            DefaultElements(list, capacity, TmCountValueTokens(text));
            return {};
        } else {
            if constexpr (sizeof(Unit) == 1 && tm_one_number_token<T>) {
                // A long text takes storage for about its count at once instead of growing through copies;
                // the storage is made exact (or given back) below.
                const uint64_t expected = list.IsInline() ? 0 : TmExpectedValueTokens(text, sizeof(T));
                if (expected > capacity) list.Reserve(expected);
            }
            const tmvalue_read read = TmReadValueTokens<T>(text, [&] { return list.AddDefault(); });
            // Storage of exactly the count when the list was too small for it, else the storage it had.
            list.ShrinkTo(list.Count() > capacity ? 0 : capacity);
            return read;
        }
    }
};

// Exactly N elements in place (tmarray<T, N>); the count is N whatever the contents. Readers overwrite
// only the elements a file holds and never more than N.
template <tm_element T, uint64_t N>
class tmmember_array final : public tmkind_detail::container_kind<tmarray<T, N>, T> {
    using base = tmkind_detail::container_kind<tmarray<T, N>, T>;
    using base::Container;
    using base::kRecords;

public:
    using base::base;

    std::string_view TypeNamePrefix() const override { return "array_"; }
    void* GetElementAddress(void* object, uint64_t index) const override {
        return index < N ? &Container(object)[index] : nullptr;
    }
    uint64_t GetCount(const void* /*object*/) const override { return N; }
    // Elements in order while the payload holds a whole element; the rest keep their values.
    tmvalue_read ReadBinary(std::span<const uint8_t> payload, void* object) const override {
        tmvalue_read read;
        if constexpr (!kRecords) {
            if (!object) return read;
            tmarray<T, N>& array = Container(object);
            const uint64_t count = tmkind_detail::ReadValues<T>(
                payload, N, read, [&](uint64_t i, T&& value) { array[i] = std::move(value); });
            // The writer writes all N elements.
            if (count < N) read.Note(tmvalue_read::Odd(tmvalue_oddity::kFewer, 0));
        }
        return read;
    }
    // The first min(tokens, N) elements from the tokens (records: reset to their defaults); tokens past
    // N are not read.
    tmvalue_read ParseText(void* object, const tmstring16& text) const override {
        return ParseTokens(object, text.View());
    }
    tmvalue_read ParseTextBytes(void* object, std::string_view text, tmstring16& /*units*/) const override {
        return ParseTokens(object, text);
    }
    bool IsArray() const override { return true; }

private:
    template <class Unit>
    tmvalue_read ParseTokens(void* object, std::basic_string_view<Unit> text) const {
        if (!object) return {};
        tmarray<T, N>& array = Container(object);
        if constexpr (kRecords) {
            const uint64_t count = std::min<uint64_t>(TmCountValueTokens(text), N);
            for (uint64_t i = 0; i < count; ++i) array[i] = T{};
            return {};
        } else {
            uint64_t i = 0;
            const tmvalue_read read =
                TmReadValueTokens<T>(text, [&]() -> T* { return i < N ? &array[i++] : nullptr; });
            // The writer writes all N elements.
            if (i < N && read.IsWritersForm()) return tmvalue_read::Odd(tmvalue_oddity::kFewer, 0);
            return read;
        }
    }
};

// A count and up to N elements in place (tmlist_fixed<T, N>). Values are appended after the elements
// already present while there is room; the rest are not read. AppendElement on a full list gives its last
// element as it is, so that a reader reads a surplus stored element into it (the last one stored stands).
template <tm_element T, uint64_t N>
class tmmember_list_fixed final : public tmkind_detail::container_kind<tmlist_fixed<T, N>, T> {
    using base = tmkind_detail::container_kind<tmlist_fixed<T, N>, T>;
    using base::Container;
    using base::kRecords;

public:
    using base::base;

    std::string_view TypeNamePrefix() const override { return "list_fixed_"; }
    void* GetElementAddress(void* object, uint64_t index) const override {
        tmlist_fixed<T, N>& list = Container(object);
        return index < list.Count() ? &list.items[index] : nullptr;
    }
    uint64_t GetCount(const void* object) const override { return Container(object).Count(); }
    // Values: the payload's whole elements are appended while the list has room. Records: emptied.
    tmvalue_read ReadBinary(std::span<const uint8_t> payload, void* object) const override {
        tmvalue_read read;
        if (!object) return read;
        tmlist_fixed<T, N>& list = Container(object);
        if constexpr (kRecords) {
            list.Clear();
        } else {
            tmkind_detail::ReadValues<T>(payload, N - list.Count(), read,
                                         [&](uint64_t, T&& value) { list.Add(value); });
        }
        return read;
    }
    // Values: each token appended while the list has room; the tokens past it are not read. Records:
    // emptied, a default element per token.
    tmvalue_read ParseText(void* object, const tmstring16& text) const override {
        return ParseTokens(object, text.View());
    }
    tmvalue_read ParseTextBytes(void* object, std::string_view text, tmstring16& /*units*/) const override {
        return ParseTokens(object, text);
    }
    void* AppendElement(void* object, tm2file_load_state* /*state*/) const override {
        tmlist_fixed<T, N>& list = Container(object);
        T* added = list.AddDefault();
        return added ? added : &list.items[N - 1];
    }
    void Clear(void* object) const override { Container(object).Clear(); }
    bool IsList() const override { return true; }
    bool IsFixedList() const override { return true; }

private:
    template <class Unit>
    tmvalue_read ParseTokens(void* object, std::basic_string_view<Unit> text) const {
        if (!object) return {};
        tmlist_fixed<T, N>& list = Container(object);
        if constexpr (kRecords) {
            list.Clear();
            const uint64_t count = TmCountValueTokens(text);
            for (uint64_t i = 0; i < count && list.AddDefault(); ++i) {
            }
            return {};
        } else {
            return TmReadValueTokens<T>(text, [&] { return list.AddDefault(); });
        }
    }
};

// Records allocated one by one and owned by the list (tmpointer_list<T>); read and written like a list of
// records, with the element addresses taken from the stored pointers.
template <tm_record T>
class tmmember_pointer_list final : public tmkind_detail::container_kind<tmpointer_list<T>, T> {
    using base = tmkind_detail::container_kind<tmpointer_list<T>, T>;
    using base::Container;

public:
    using base::base;

    std::string_view TypeNamePrefix() const override { return "pointer_list_"; }
    void* GetElementAddress(void* object, uint64_t index) const override {
        return Container(object).At(index);
    }
    uint64_t GetCount(const void* object) const override { return Container(object).Count(); }
    void* AppendElement(void* object, tm2file_load_state* /*state*/) const override {
        return Container(object).AddDefault();
    }
    // Destroys and frees the records.
    void Clear(void* object) const override { Container(object).Clear(); }
    void Reserve(void* object, uint64_t n) const override { Container(object).Reserve(n); }
    bool IsList() const override { return true; }
};

// A record embedded in place; readers read into it without resetting it first.
template <tm_record T>
class tmmember_object final : public tmmember_desc {
public:
    using tmmember_desc::tmmember_desc;

    tmstring8 GetTypeName() const override { return tmkind_detail::NameOf(GetValueType()); }
    const tmtype_desc* GetValueType() const override { return T::GetTypeDesc(); }
    void* GetMemberAddress(void* object) const override { return object ? &At<T>(object) : nullptr; }
    std::string_view WriteText(tmstring16& out, const void* /*object*/) const override {
        out.AppendString8("no conversion defined");
        return {};
    }
    // Binds a getter that returns a copy of the record (its copy constructor).
    bool BindAccessor(void* object, void* accessor, const tmtype_desc* requested) const override {
        return tmkind_detail::BindCopy<T>(*this, object, accessor, requested);
    }
    bool IsCompound() const override { return true; }
};

// A value reached through the record's getter and setter instead of its storage: written as a value,
// read by decoding the value and handing it to the setter (which applies its own checks).
template <tm_primitive T>
class tmmember_getset final : public tmmember_desc {
    using traits = tmprimitive<T>;

public:
    using getter = T (*)(const void* object);
    using setter = void (*)(void* object, const T& value);

    tmmember_getset(const tmhashname& name, int32_t offset, uint32_t flags, getter get, setter set)
        : tmmember_desc(name, offset, flags), get_(get), set_(set) {}

    tmstring8 GetTypeName() const override { return tmkind_detail::NameOf(GetValueType()); }
    const tmtype_desc* GetValueType() const override { return tmtype_desc::Get<T>(); }
    std::string_view WriteBinary(tmbytes& out, const void* object) const override {
        if (!object) return {};
        const T value = get_(object);
        traits::Write(out, value);
        return TmBinaryLoss(value);
    }
    // A payload too short for the value leaves the member as it was.
    tmvalue_read ReadBinary(std::span<const uint8_t> payload, void* object) const override {
        if (!object) return {};
        T value{};
        const tmvalue_read read = TmReadValuePayload(payload, value);
        if (read.oddity != tmvalue_oddity::kPayloadShort) set_(object, value);
        return read;
    }
    std::string_view WriteText(tmstring16& out, const void* object) const override {
        if (!object) return {};
        const T value = get_(object);
        traits::AppendText(out, value);
        return TmTextLoss(value);
    }
    tmvalue_read ParseText(void* object, const tmstring16& text) const override {
        if (!object) return {};
        T value{};
        const tmvalue_read read = TmParseValueText(text, value);
        set_(object, value);
        return read;
    }

private:
    getter get_;
    setter set_;
};

// --- The kind of a member, from its C++ type ---

template <class M>
inline constexpr bool tmkind_unsupported = false;

template <class M>
struct tmmember_kind_of {
    static_assert(
        tmkind_unsupported<M>,
        "this member type has no member kind: use a primitive (number, bool, vector, matrix, quaternion, "
        "tmstring8, tmstring16, stringt8c<N>, stringt16c), tmlist, tmbytes, tmarray, tmlist_fixed, "
        "tmpointer_list or a record type with a static GetTypeDesc(); values behind a getter and a "
        "setter are registered with Accessor");
};
template <tm_primitive M>
struct tmmember_kind_of<M> {
    using type = tmmember_value<M>;
};
template <tm_record M>
struct tmmember_kind_of<M> {
    using type = tmmember_object<M>;
};
template <class T, uint64_t N>
struct tmmember_kind_of<tmlist<T, N>> {
    static_assert(tm_element<T>, "list elements must be primitive values or record types");
    using type = tmmember_list<T, N>;
};
template <>
struct tmmember_kind_of<tmbytes> {
    using type = tmmember_list<uint8_t>;
};
template <class T, uint64_t N>
struct tmmember_kind_of<tmarray<T, N>> {
    static_assert(tm_element<T>, "array elements must be primitive values or record types");
    using type = tmmember_array<T, N>;
};
template <class T, uint64_t N>
struct tmmember_kind_of<tmlist_fixed<T, N>> {
    static_assert(tm_element<T>, "fixed-list elements must be primitive values or record types");
    using type = tmmember_list_fixed<T, N>;
};
template <class T>
struct tmmember_kind_of<tmpointer_list<T>> {
    static_assert(tm_record<T>, "pointer lists hold record types");
    using type = tmmember_pointer_list<T>;
};

// --- Kinds compiled once ---
// The kinds of the primitives of fixed size are compiled in tmmember_kinds.cpp, not again in every
// registration block that uses them (stringt8c<N> and the arrays and fixed lists, whose kinds depend on a
// capacity, and every container of records are compiled where they are registered).
// clang-format off
#define TM_MEMBER_KIND_PRIMITIVES(X) \
    X(int8) \
    X(uint8) \
    X(uint16) \
    X(int32) \
    X(uint32) \
    X(int64) \
    X(uint64) \
    X(float32) \
    X(float64) \
    X(bool) \
    X(vector2_float32) \
    X(vector3_float32) \
    X(vector4_float32) \
    X(vector2_float64) \
    X(vector3_float64) \
    X(matrix4_float64) \
    X(quaternion_float64) \
    X(string8) \
    X(string8u) \
    X(stringt16c)
// clang-format on
#define TM_MEMBER_KIND_EXTERN(T)             \
    extern template class tmmember_value<T>; \
    extern template class tmmember_list<T>;  \
    extern template class tmmember_getset<T>;
TM_MEMBER_KIND_PRIMITIVES(TM_MEMBER_KIND_EXTERN)
#undef TM_MEMBER_KIND_EXTERN
