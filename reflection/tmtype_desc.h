#pragma once
// Type and member descriptors: the run-time description through which every persistent type is created,
// read and written. A tmtype_desc exists once per type (primitives: constant data; records: built by the
// type's GetTypeDesc on first use, see tmrecord_desc.h) and lists the type's members as tmmember_desc
// objects in registration order, which is the order the writers emit them in. A member descriptor's
// dynamic class is its member kind (tmmember_kinds.h): it knows how the member's value is counted,
// addressed, written, read and appended to. Descriptors are read-only once built, so any number of threads
// may use them at once.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "foundation/tmfunction.h"
#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysmemory.h"

class tmtype_desc;
struct tminstance_pool;

// The state of one property-file load, handed by the readers to the member kinds' appends.
struct tm2file_load_state {
    tminstance_pool* instance_pool = nullptr;  // where tmtype_desc::Create takes instances; null: the heap
};

// {type descriptor, object}: the record a property file fills or is written from; passed by value.
struct tmobject_ref {
    const tmtype_desc* type = nullptr;
    void* object = nullptr;
};

// How a value text departs from the forms the text writer produces. The member holds the value its kind's
// parsers give for the text either way (the format's reading); a reader of files names the departure in a
// warning, so that a text the writer would never have written is not read silently.
enum class tmvalue_oddity : uint8_t {
    kNone,           // the writer's form (blanks around numbers and a '+' sign aside)
    kEmpty,          // nothing but blanks: reads as 0
    kNoNumber,       // no number where one belongs: reads as 0
    kMissing,        // fewer numbers than the value has components: the rest read as 0
    kExtra,          // more numbers than the value has components: the rest are not read
    kOutOfRange,     // an integer beyond its type: stored as its low bits (a list element beyond 64 bits: 0)
    kHexadecimal,    // a hexadecimal number, read as strtod reads it
    kTrailing,       // text after the number that is not read
    kReadAsTrue,     // a bool text other than the words true and false, reading as true
    kReadAsFalse,    // a bool text other than the words true and false, reading as false
    kListForm,       // a list or array element in another form than the writer's: a point without its
                     // parentheses, with commas, quoted, of another count, left open; a number grouped
    kSurplus,        // more elements than an array or a fixed list holds: the rest are not read
    kFewer,          // fewer elements than an array holds: the others keep their values
    kBeyondFloat32,  // a number beyond float32: read as the infinity of its sign
    kBeyondFloat64,  // a number beyond float64: read as the infinity of its sign
    kCut,            // a text longer than its fixed string's capacity (detail): the rest not read
    kNarrowed,       // a character above U+00FF (detail: its code point) in 8-bit text: read as '?'
    kNarrowedToLowByte,  // the same where the kind keeps the low byte of each unit (fixed strings)
    // Binary payloads (at: 0).
    kPayloadShort,       // a payload of detail bytes, too short for the value: the member keeps its value
    kPayloadLonger,      // the last detail bytes, after the value or the last whole element: not read
    kLengthPastPayload,  // a string whose stored length reaches past its payload: its detail bytes read
    kZeroByte,           // a zero byte inside a string, after detail characters: the rest not read
};

// The words a warning uses for an oddity that needs no detail ("empty, read as 0"); empty for kNone.
std::string_view TmValueOddityText(tmvalue_oddity oddity);

// What reading a value text or payload found: the writer's form, or the first departure, where it starts
// (in units from a value text's start) and, for the oddities that say so, a number that the warning names.
struct tmvalue_read {
    tmvalue_oddity oddity = tmvalue_oddity::kNone;
    uint64_t at = 0;
    uint64_t detail = 0;

    bool IsWritersForm() const { return oddity == tmvalue_oddity::kNone; }
    static tmvalue_read Odd(tmvalue_oddity oddity, uint64_t at, uint64_t detail = 0) {
        return {oddity, at, detail};
    }
    // Keeps the first departure: the other one only when this is the writer's form.
    void Note(const tmvalue_read& other) {
        if (IsWritersForm()) *this = other;
    }
};

// The words a warning uses for a departure, its detail included ("longer than its 6 characters, the rest
// not read"); empty for the writer's form.
tmstring8 TmValueReadWords(const tmvalue_read& read);
// The departure alone, without how it reads ("neither true nor false", "text after the number", "longer than
// its 6 characters"): for a reader that refuses the file for it (tm2file::strict), whose line must not say
// how a value it refuses would have been read.
tmstring8 TmValueDepartureWords(const tmvalue_read& read);

// A typed view of one member of one object (bound by TmBindAccessor): get() returns a copy of the value.
template <class T>
struct tmmember_accessor {
    tmfunction<T()> get;
    void* object = nullptr;

    T Read() const { return get(); }
    bool IsBound() const { return !get.IsEmpty(); }
};

// One member of a record type: its name, flags and byte offset, and through its dynamic class (the member
// kind) everything that depends on what the member holds. "object" is always the containing record.
// Operations that are not meaningful for a kind keep the neutral results given here.
class tmmember_desc {
public:
    static constexpr uint32_t kFlagPolymorphic = 0x100000;  // a polymorphic member; no registration sets it

    tmmember_desc(const tmhashname& name, int32_t offset, uint32_t flags)
        : name(name), flags(flags), offset(offset) {}
    virtual ~tmmember_desc() = default;
    tmmember_desc(const tmmember_desc&) = delete;
    tmmember_desc& operator=(const tmmember_desc&) = delete;

    // The registry type name written to text files ("float64", "list_tm_airport_pd_rwy_pair", ...).
    virtual tmstring8 GetTypeName() const = 0;
    // What a container's type name puts before its elements' type name ("list_", "array_", ...); empty for
    // the kinds whose type name is their value type's.
    virtual std::string_view TypeNamePrefix() const { return {}; }
    // True when text is GetTypeName(), told without building it.
    bool HasTypeName(std::string_view text) const;
    // The type of the value (value kinds), of the elements (containers) or of the embedded record.
    virtual const tmtype_desc* GetValueType() const { return nullptr; }
    // Address of element i of a container; null past the elements an array or fixed list holds.
    virtual void* GetElementAddress(void* /*object*/, uint64_t /*index*/) const { return nullptr; }
    // object + offset for members held in place; null for accessor members.
    virtual void* GetMemberAddress(void* /*object*/) const { return nullptr; }
    // Elements of a container (an array: its fixed count); 0 for everything else.
    virtual uint64_t GetCount(const void* /*object*/) const { return 0; }

    // Appends the member's binary value form (value members: scalars, strings, lists of values). Returns why
    // the value would not read back from it as it is (the words after "holds", TmBinaryLoss); empty when it
    // would.
    virtual std::string_view WriteBinary(tmbytes& /*out*/, const void* /*object*/) const { return {}; }
    // Reads the binary value form from exactly the payload's bytes; never reads outside it. A null object
    // changes nothing. Tells how the payload departs from the writer's form of the value, if it does.
    virtual tmvalue_read ReadBinary(std::span<const uint8_t> /*payload*/, void* /*object*/) const {
        return {};
    }
    // Appends the member's value text. Returns why the value would not read back from it as it is by what
    // the value holds (TmTextLoss, TmAppendElementText); empty when it would.
    virtual std::string_view WriteText(tmstring16& /*out*/, const void* /*object*/) const { return {}; }
    // Stores the value the format's parsers read from a value text and tells how the text departs from the
    // writer's form, if it does; a null object changes nothing. Kinds without a value text take any text.
    virtual tmvalue_read ParseText(void* /*object*/, const tmstring16& /*text*/) const { return {}; }
    // ParseText for a value text given as bytes, each byte one unit (units 0-255). Kinds that narrow their
    // text to bytes anyway (numbers, lists and arrays of values) read the bytes as they are; the others
    // widen them into units (scratch storage, reused by the caller) and call ParseText.
    virtual tmvalue_read ParseTextBytes(void* object, std::string_view text, tmstring16& units) const;

    // Appends one default element to a list and returns it. A full fixed list does not grow: it returns its
    // last element as it is, which the reader then reads the stored element into. Null for kinds that are no
    // list. A reader tells a full fixed list by the count, which the append left as it was.
    virtual void* AppendElement(void* /*object*/, tm2file_load_state* /*state*/) const { return nullptr; }
    // Empties a list (elements destroyed, storage kept).
    virtual void Clear(void* /*object*/) const {}
    // Makes room for exactly n elements when n exceeds the list's capacity.
    virtual void Reserve(void* /*object*/, uint64_t /*n*/) const {}
    // Removes the elements of a growable list (tmlist) for which drop(index, element) is true, keeping the
    // order and the storage of the rest; drop sees each element once, in order, with its index before any
    // was removed. Returns how many were removed; 0 for every other kind.
    virtual uint64_t RemoveElementsIf(void* /*object*/,
                                      const tmfunction<bool(uint64_t, void*)>& /*drop*/) const {
        return 0;
    }

    // Binds a tmmember_accessor<T> (passed untyped; requested is T's descriptor) when requested is the
    // member's own value type. Use TmBindAccessor rather than calling this directly.
    virtual bool BindAccessor(void* /*object*/, void* /*accessor*/, const tmtype_desc* /*requested*/) const {
        return false;
    }

    // Dispatch of the readers and writers: compound members (records and containers of records) are written
    // element by element, all others as one value.
    virtual bool IsCompound() const { return false; }
    virtual bool IsList() const { return false; }
    virtual bool IsArray() const { return false; }
    // A list with room for a fixed count inside the record (tmlist_fixed): a value text read into it again
    // adds its elements after those it holds, while there is room.
    virtual bool IsFixedList() const { return false; }

    // ReadBinary on a payload inside a buffer: the part of [position, position + length) that lies inside
    // the buffer is handed on.
    tmvalue_read ReadBinaryAt(const tmbytes& buffer, uint64_t position, uint64_t length, void* object) const;

    tmhashname name;     // the member name: a literal and its hash
    uint32_t flags = 0;  // kFlagPolymorphic or 0
    int32_t offset = 0;  // byte offset inside the record (unused by accessor members)

protected:
    // The member's storage as M inside the record.
    template <class M>
    M& At(void* object) const {
        return *reinterpret_cast<M*>(static_cast<char*>(object) + offset);
    }
    template <class M>
    const M& At(const void* object) const {
        return *reinterpret_cast<const M*>(static_cast<const char*>(object) + offset);
    }
};

// A block of a pool's free list.
struct tminstance_block {
    void* block = nullptr;
    uint64_t size = 0;
};

// Optional allocator of instances for tmtype_desc::Create: released blocks are reused for instances of the
// same size, everything else comes from a zero-filled arena that is freed with the pool. Used by one thread
// at a time.
struct tminstance_pool {
    explicit tminstance_pool(uint64_t chunk_size = 64 * 1024) : arena(chunk_size) {}

    // Destroys an instance that Create took from this pool and keeps its block for the next Create of an
    // instance of the same size.
    void Release(const tmtype_desc& type, void* instance);

    tmsysmemory_arena arena;
    tmlist<tminstance_block> free_blocks;
};

// The descriptor of one type. Never copied or moved: kinds and records refer to it by address.
class tmtype_desc {
public:
    constexpr tmtype_desc() = default;
    constexpr tmtype_desc(uint64_t id, const tmhashname& name) : id(id), name(name) {}
    virtual ~tmtype_desc();
    tmtype_desc(const tmtype_desc&) = delete;
    tmtype_desc& operator=(const tmtype_desc&) = delete;

    // The constant descriptor of a primitive type (tmprimitives.h defines it for the 29 primitives).
    template <class T>
    static const tmtype_desc* Get();

    // Sets id and name and drops every member and base.
    void Init(uint64_t type_id, const tmhashname& type_name);
    // Grows the member slots to max(n, 4) when they hold fewer; never shrinks.
    void ReserveMembers(uint64_t n);
    // Appends a member (growing full slots to capacity + capacity / 2: 4, 6, 9, 13, ...) and returns it.
    tmmember_desc& AddMember(std::unique_ptr<tmmember_desc> member);
    // A new member of kind K (its constructor takes name, offset, flags and then extra).
    template <class K, class... Extra>
    K& AddMember(const tmhashname& member_name, int32_t member_offset, uint32_t member_flags,
                 Extra&&... extra) {
        // The kind is owned through its base class from the start: one unique_ptr type for every kind.
        return static_cast<K&>(AddMember(std::unique_ptr<tmmember_desc>(
            new K(member_name, member_offset, member_flags, std::forward<Extra>(extra)...))));
    }
    // Registers a base type, searched after the own members.
    void AddBase(const tmtype_desc& base);
    // The member whose name hash is hash: own members in registration order first, then each base in
    // order (depth first); null when none has it. Only hashes are compared.
    const tmmember_desc* FindMember(uint64_t hash) const;
    // Deletes the members (last first) and releases the member slots and the base list.
    void Destroy();

    uint64_t MemberCount() const { return member_count_; }
    uint64_t MemberCapacity() const { return member_capacity_; }
    const tmmember_desc& Member(uint64_t i) const { return *member_slots_[i]; }
    uint64_t BaseCount() const { return base_count_; }
    const tmtype_desc& Base(uint64_t i) const { return *bases_[i]; }

    // A new default instance of the type: from the load state's pool when it has one (a released block of
    // the same size first, else the pool's arena), else from the engine heap. Null for a type that cannot
    // be created (InstanceSize 0) or when the arena cannot serve the size. Heap instances are released
    // with DestroyInstance, pool instances with tminstance_pool::Release.
    void* Create(tm2file_load_state* state) const;
    // Destroys and frees an instance that Create took from the heap; null is ignored.
    void DestroyInstance(void* instance) const;

    // Instance operations of the concrete type; the base type makes no instances.
    virtual uint64_t InstanceSize() const { return 0; }
    virtual void ConstructInstance(void* /*storage*/) const {}
    virtual void DestructInstance(void* /*instance*/) const {}

    uint64_t id = 0;  // type id stored by binary files: the name hash for records, fixed for primitives
    tmhashname name;  // the registered type name

private:
    std::unique_ptr<std::unique_ptr<tmmember_desc>[]> member_slots_;
    uint64_t member_count_ = 0;
    uint64_t member_capacity_ = 0;
    std::unique_ptr<const tmtype_desc*[]> bases_;
    uint64_t base_count_ = 0;
    uint64_t base_capacity_ = 0;
};
