#pragma once
// Registering a record type. The record is plain data with its defaults as member initialisers and a
// static type getter; one block beside it in its .cpp lists the members in file order:
//
//   struct tm_airport_pd_rwy_pair {
//       tmarray<tm_airport_pd_rwy, 2> runway_pair;
//       float64 width = 0;
//       tmstring8 material;
//       float64 brightness = 0.5;
//       static const tmtype_desc* GetTypeDesc();
//   };
//
//   TM_RECORD_BEGIN(tm_airport_pd_rwy_pair)
//       TM_MEMBER(runway_pair)
//       TM_MEMBER(width)
//       TM_MEMBER(material)
//       TM_MEMBER_NAMED("brightness", brightness)
//   TM_RECORD_END()
//
// The member kind comes from the member's C++ type (tmmember_kinds.h); a type without a kind does not
// compile. Member types: the primitives (int8 ... uint64, float32, float64, bool, the vectors,
// matrix4_float64, quaternion_float64, tmstring16 = "string8", tmstring8 = "string8u", stringt8c<N>,
// stringt16c), tmlist<T> / tmlist<T, N> / tmbytes, tmarray<T, N>, tmlist_fixed<T, N>, tmpointer_list<T>
// and registered records (embedded in place). A value behind a getter and a setter is registered with
// TM_ACCESSOR("channel", GetChannel, SetChannel); a type registered under another name than its C++ name
// begins with TM_RECORD_BEGIN_NAMED(T, "name"). Names are hashed by the compiler (tmhashed_literal).
// TM_RECORD_BEGIN also installs the start-up hook that builds the descriptor during static initialisation,
// before any worker thread exists. The same can be written without macros:
//
//   const tmtype_desc* tm_airport_pd_rwy_pair::GetTypeDesc() {
//       static const tmrecord_desc<tm_airport_pd_rwy_pair> desc(
//           "tm_airport_pd_rwy_pair", [](tmrecord_builder<tm_airport_pd_rwy_pair>& b) {
//               b.Member("runway_pair", &tm_airport_pd_rwy_pair::runway_pair);
//           });
//       return &desc;
//   }
//
// A record that has the layout of another under its own type name derives from it without adding members
// (struct light : tm_airport_pd_light {...}) and registers the inherited members in the same way.
//
// Record operations come from the C++ type: Create and list appends default-construct (the member
// initialisers are the defaults a file may leave out), lists grow by moving elements, copies copy.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "reflection/tmhashed_literals.h"
#include "reflection/tmmember_kinds.h"
#include "reflection/tmtype_desc.h"

// Byte offset of a data member, from its member pointer (the Itanium C++ ABI stores data member
// pointers as offsets).
template <class R, class M>
int32_t TmMemberOffset(M R::*member) {
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t),
                  "data member pointers are expected to be offsets");
    static_assert(sizeof(R) <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
    std::ptrdiff_t offset = 0;
    std::memcpy(&offset, &member, sizeof offset);
    return static_cast<int32_t>(offset);
}

// Adds the members of record type R to its descriptor, in the order of the calls (the file order).
template <class R>
class tmrecord_builder {
public:
    explicit tmrecord_builder(tmtype_desc& desc) : desc_(desc) {}

    // A member held in the record; its kind follows from M.
    template <class M>
    tmrecord_builder& Member(tmhashed_literal name, M R::*member) {
        static_assert(std::is_standard_layout_v<R>,
                      "records whose members are addressed by offset must be "
                      "standard-layout (no virtual functions, one access level)");
        desc_.AddMember<typename tmmember_kind_of<M>::type>(name, TmMemberOffset(member), 0);
        return *this;
    }
    // A member declared in a base type of R: records that share another record's layout under their own
    // type name derive from it and register its members.
    template <class M, class B>
    requires(!std::is_same_v<B, R> && std::is_base_of_v<B, R>) tmrecord_builder& Member(tmhashed_literal name,
                                                                                        M B::*member) {
        return Member(name, static_cast<M R::*>(member));
    }

    // A value reached through a getter (R const& -> T: a const member function or a free function) and a
    // setter (R&, T const&); T is a primitive type.
    template <auto Getter, auto Setter>
    tmrecord_builder& Accessor(tmhashed_literal name) {
        using T = std::remove_cvref_t<std::invoke_result_t<decltype(Getter), const R&>>;
        static_assert(tm_primitive<T>, "accessor members hold primitive values");
        static_assert(std::is_invocable_v<decltype(Setter), R&, const T&>, "the setter takes (R&, const T&)");
        constexpr auto get = [](const void* object) -> T {
            return std::invoke(Getter, *static_cast<const R*>(object));
        };
        constexpr auto set = [](void* object, const T& value) {
            std::invoke(Setter, *static_cast<R*>(object), value);
        };
        desc_.AddMember<tmmember_getset<T>>(name, 0, 0, +get, +set);
        return *this;
    }

private:
    tmtype_desc& desc_;
};

// The descriptor of a record type R: built once by R::GetTypeDesc (a function-local static), it creates
// instances with R's default constructor.
template <class R>
class tmrecord_desc final : public tmtype_desc {
    static_assert(alignof(R) <= 16, "instances come from 16-byte aligned engine heap blocks");

public:
    // Type id = the hash of the type name.
    template <class Build>
    tmrecord_desc(tmhashed_literal type_name, Build&& build)
        : tmrecord_desc(type_name, type_name.Hash(), build) {}
    // A type whose id is not the hash of its name.
    template <class Build>
    tmrecord_desc(tmhashed_literal type_name, uint64_t type_id, Build&& build)
        : tmtype_desc(type_id, type_name) {
        tmrecord_builder<R> builder(*this);
        build(builder);
    }

    uint64_t InstanceSize() const override { return sizeof(R); }
    void ConstructInstance(void* storage) const override { ::new (storage) R(); }
    void DestructInstance(void* instance) const override { static_cast<R*>(instance)->~R(); }
};

#define TM_RECORD_CONCAT_(a, b) a##b
#define TM_RECORD_CONCAT(a, b) TM_RECORD_CONCAT_(a, b)

// Builds R's descriptor during static initialisation; the result is not kept.
#define TM_RECORD_STARTUP_HOOK(R)                                                          \
    [[maybe_unused]] static const bool TM_RECORD_CONCAT(tm_record_startup_, __COUNTER__) = \
        (R::GetTypeDesc(), true);

// Defines R::GetTypeDesc, registering R under the type name type_name.
#define TM_RECORD_BEGIN_NAMED(R, type_name)   \
    TM_RECORD_STARTUP_HOOK(R)                 \
    const tmtype_desc* R::GetTypeDesc() {     \
        using tm_record [[maybe_unused]] = R; \
        static const tmrecord_desc<R> tm_desc(type_name, [](tmrecord_builder<R>& tm_builder) {
// Defines R::GetTypeDesc, registering R under its C++ name.
#define TM_RECORD_BEGIN(R) TM_RECORD_BEGIN_NAMED(R, #R)
// A member registered under its C++ name.
#define TM_MEMBER(member) tm_builder.Member(#member, &tm_record::member);
// A member registered under another name.
#define TM_MEMBER_NAMED(name, member) tm_builder.Member(name, &tm_record::member);
// A value behind the member functions getter (const, returns the value) and setter (takes const T&).
#define TM_ACCESSOR(name, getter, setter) tm_builder.Accessor<&tm_record::getter, &tm_record::setter>(name);
#define TM_RECORD_END() \
    });                 \
    return &tm_desc;    \
    }
