/*
 * Implements the descriptors' out-of-line parts: a member's clipped binary read and its type-name
 * test, the warning words for value oddities, and the type descriptor's growable member and base
 * tables, member look-up and instance creation. A type descriptor owns its members through an
 * array of unique_ptr slots that grows by half its capacity; FindMember searches the own members,
 * then each base in turn. Create takes memory from the load state's pool (a released block of
 * equal size first, then the arena) or from the heap, and constructs the instance there. Pool
 * instances go back through tminstance_pool::Release, heap instances through DestroyInstance.
 */
#include "reflection/tmtype_desc.h"

#include <algorithm>
#include <utility>

// The kind never sees bytes outside the buffer. A position at or past the end hands on an empty
// payload; otherwise the length is clipped to what remains. With a 10-byte buffer, position 8 and
// length 5, the kind gets the 2 bytes at 8 and 9.
tmvalue_read tmmember_desc::ReadBinaryAt(const tmbytes& buffer, uint64_t position, uint64_t length,
                                         void* object) const {
    const uint64_t size = buffer.Size();
    if (position >= size) return ReadBinary({}, object);
    return ReadBinary(std::span<const uint8_t>(buffer.data + position, std::min(length, size - position)),
                      object);
}

// Without a value type, the full name is built and compared. With one, the length is checked
// first, then the prefix and the element type's name, so nothing is built. For prefix "list_" and
// type "float64", the text must be 12 characters long, start with "list_" and end with "float64".
bool tmmember_desc::HasTypeName(std::string_view text) const {
    const tmtype_desc* type = GetValueType();
    if (!type) return GetTypeName().View() == text;
    const std::string_view prefix = TypeNamePrefix();
    return text.size() == prefix.size() + type->name.length && text.starts_with(prefix) &&
           text.substr(prefix.size()) == type->name.View();
}

std::string_view TmValueOddityText(tmvalue_oddity oddity) {
    switch (oddity) {
        case tmvalue_oddity::kNone:
            return {};
        case tmvalue_oddity::kEmpty:
            return "empty, read as 0";
        case tmvalue_oddity::kNoNumber:
            return "no number, read as 0";
        case tmvalue_oddity::kMissing:
            return "missing components, read as 0";
        case tmvalue_oddity::kExtra:
            return "more numbers than components, the rest not read";
        case tmvalue_oddity::kOutOfRange:
            return "integer beyond its type, not stored as written";
        case tmvalue_oddity::kHexadecimal:
            return "hexadecimal number";
        case tmvalue_oddity::kTrailing:
            return "text after the number not read";
        case tmvalue_oddity::kReadAsTrue:
            return "neither true nor false, read as true";
        case tmvalue_oddity::kReadAsFalse:
            return "neither true nor false, read as false";
        case tmvalue_oddity::kListForm:
            return "element not in the writer's form";
        case tmvalue_oddity::kSurplus:
            return "more elements than it holds, the rest not read";
        case tmvalue_oddity::kFewer:
            return "fewer elements than it holds, the rest kept";
        case tmvalue_oddity::kBeyondFloat32:
            return "beyond float32, read as infinity";
        case tmvalue_oddity::kBeyondFloat64:
            return "beyond float64, read as infinity";
        default:
            return {};  // the words name the detail (TmValueReadWords)
    }
}

// Only the oddities that carry a detail are assembled here from read.detail; every other oddity
// falls back to TmValueOddityText, so kNone gives an empty text.
tmstring8 TmValueReadWords(const tmvalue_read& read) {
    const auto number = [](uint64_t n) { return tmstring8::InitFromUint64(n); };
    const auto words = [](std::initializer_list<std::string_view> parts) {
        tmstring8 text;
        for (const std::string_view part : parts) text.AppendString8(part);
        return text;
    };
    switch (read.oddity) {
        case tmvalue_oddity::kCut:
            return words({"longer than its ", number(read.detail).View(), " characters, the rest not read"});
        case tmvalue_oddity::kNarrowed:
        case tmvalue_oddity::kNarrowedToLowByte: {
            // The code point is printed in base 16 and upper-cased, so the warning reads like
            // "U+20AC".
            tmstring8 code = tmstring8::InitFromUint64(read.detail, 4, 16);
            code.ToUpperAscii();
            return words({"character U+", code.View(), " beyond 8 bits, read as ",
                          read.oddity == tmvalue_oddity::kNarrowed ? "'?'" : "its low byte"});
        }
        case tmvalue_oddity::kPayloadShort:
            return words(
                {"payload of ", number(read.detail).View(), " bytes, too short for its value, not read"});
        case tmvalue_oddity::kPayloadLonger:
            return words({"the last ", number(read.detail).View(), " bytes of its payload not read"});
        case tmvalue_oddity::kLengthPastPayload:
            return words({"stored length beyond its payload, ", number(read.detail).View(), " bytes read"});
        case tmvalue_oddity::kZeroByte:
            return words(
                {"a zero byte after ", number(read.detail).View(), " characters, the rest not read"});
        default:
            return tmstring8::FromView(TmValueOddityText(read.oddity));
    }
}

// Gives the same wording as TmValueReadWords without the "read as" part. For kCut with detail 6 it
// gives "longer than its 6 characters".
tmstring8 TmValueDepartureWords(const tmvalue_read& read) {
    std::string_view words;
    switch (read.oddity) {
        case tmvalue_oddity::kEmpty:
            words = "empty";
            break;
        case tmvalue_oddity::kNoNumber:
            words = "no number";
            break;
        case tmvalue_oddity::kMissing:
            words = "missing components";
            break;
        case tmvalue_oddity::kExtra:
            words = "more numbers than components";
            break;
        case tmvalue_oddity::kOutOfRange:
            words = "integer beyond its type";
            break;
        case tmvalue_oddity::kTrailing:
            words = "text after the number";
            break;
        case tmvalue_oddity::kReadAsTrue:
        case tmvalue_oddity::kReadAsFalse:
            words = "neither true nor false";
            break;
        case tmvalue_oddity::kSurplus:
            words = "more elements than it holds";
            break;
        case tmvalue_oddity::kFewer:
            words = "fewer elements than it holds";
            break;
        case tmvalue_oddity::kBeyondFloat32:
            words = "beyond float32";
            break;
        case tmvalue_oddity::kBeyondFloat64:
            words = "beyond float64";
            break;
        case tmvalue_oddity::kCut: {
            tmstring8 text = tmstring8::InitFromCString("longer than its ");
            text.AppendString8(tmstring8::InitFromUint64(read.detail).View());
            text.AppendString8(" characters");
            return text;
        }
        case tmvalue_oddity::kNarrowed:
        case tmvalue_oddity::kNarrowedToLowByte: {
            tmstring8 code = tmstring8::InitFromUint64(read.detail, 4, 16);
            code.ToUpperAscii();
            tmstring8 text = tmstring8::InitFromCString("character U+");
            text.AppendString8(code.View());
            text.AppendString8(" beyond 8 bits");
            return text;
        }
        default:
            // The others name no reading ("hexadecimal number", "element not in the writer's form") or
            // belong to the binary forms.
            return TmValueReadWords(read);
    }
    // Reached only by the cases above that set words and break.
    return tmstring8::FromView(words);
}

// units is the caller's scratch, refilled on each call, so repeated parses reuse its storage.
tmvalue_read tmmember_desc::ParseTextBytes(void* object, std::string_view text, tmstring16& units) const {
    TmWidenBytes(text, units);
    return ParseText(object, units);
}

// The block is not freed: it stays in the arena and is listed with the type's instance size.
// Create reuses it only for a later instance of exactly that size.
void tminstance_pool::Release(const tmtype_desc& type, void* instance) {
    if (!instance) return;
    type.DestructInstance(instance);
    free_blocks.Add({instance, type.InstanceSize()});
}

tmtype_desc::~tmtype_desc() {
    Destroy();
}

// Destroy runs first, so a descriptor initialised again starts with no members and no bases.
void tmtype_desc::Init(uint64_t type_id, const tmhashname& type_name) {
    Destroy();
    id = type_id;
    name = type_name;
}

// Only the owning pointers move into the new array, and the members stay where they are.
// References returned by AddMember therefore remain valid across growth.
void tmtype_desc::ReserveMembers(uint64_t n) {
    n = std::max<uint64_t>(n, 4);
    if (n <= member_capacity_) return;
    auto slots = std::make_unique<std::unique_ptr<tmmember_desc>[]>(n);
    for (uint64_t i = 0; i < member_capacity_; ++i) slots[i] = std::move(member_slots_[i]);
    member_slots_ = std::move(slots);
    member_capacity_ = n;
}

tmmember_desc& tmtype_desc::AddMember(std::unique_ptr<tmmember_desc> member) {
    // A full table grows by half: capacity 0 asks for 0, which ReserveMembers raises to 4, then 4
    // becomes 6, 6 becomes 9 and 9 becomes 13.
    if (member_count_ == member_capacity_) ReserveMembers(member_capacity_ + member_capacity_ / 2);
    member_slots_[member_count_] = std::move(member);  // deletes whatever the slot still owned
    return *member_slots_[member_count_++];
}

// Bases are kept by address, so a registered base descriptor must outlive this one. The table
// grows like the member slots, starting at 4.
void tmtype_desc::AddBase(const tmtype_desc& base) {
    if (base_count_ == base_capacity_) {
        const uint64_t capacity = std::max<uint64_t>(4, base_capacity_ + base_capacity_ / 2);
        auto bases = std::make_unique<const tmtype_desc*[]>(capacity);
        std::copy_n(bases_.get(), base_count_, bases.get());
        bases_ = std::move(bases);
        base_capacity_ = capacity;
    }
    bases_[base_count_++] = &base;
}

// The search is linear and compares hashes only. An own member shadows a base member with the same
// hash, and bases are searched depth first in the order they were added.
const tmmember_desc* tmtype_desc::FindMember(uint64_t hash) const {
    for (uint64_t i = 0; i < member_count_; ++i) {
        if (member_slots_[i]->name.hash == hash) return member_slots_[i].get();
    }
    for (uint64_t i = 0; i < base_count_; ++i) {
        if (const tmmember_desc* found = bases_[i]->FindMember(hash)) return found;
    }
    return nullptr;
}

// Every slot up to the capacity is reset, last first, and then the counts are zeroed. Calling
// Destroy again, as the destructor does after an explicit Destroy, finds nothing to release.
void tmtype_desc::Destroy() {
    for (uint64_t i = member_capacity_; i > 0; --i) member_slots_[i - 1].reset();
    member_slots_.reset();
    member_count_ = 0;
    member_capacity_ = 0;
    bases_.reset();
    base_count_ = 0;
    base_capacity_ = 0;
}

// An instance size of 0 marks a type without instances; such a type is never allocated.
void* tmtype_desc::Create(tm2file_load_state* state) const {
    const uint64_t size = InstanceSize();
    if (size == 0) return nullptr;
    tminstance_pool* pool = state ? state->instance_pool : nullptr;
    void* block = nullptr;
    if (!pool) {
        block = tmsysmemory::AllocOrDie(size);
    } else {
        tmlist<tminstance_block>& blocks = pool->free_blocks;
        // The first free block of exactly this size is taken. The last entry is moved into its
        // place and the list shrinks by one, so the free list's order is not kept.
        for (uint64_t i = 0; i < blocks.Count(); ++i) {
            if (blocks[i].size != size) continue;
            block = blocks[i].block;
            blocks[i] = blocks.Last();
            blocks.Resize(blocks.Count() - 1);
            break;
        }
        if (!block) block = pool->arena.Alloc(size);
        // Only the pool path can fail here, when the arena cannot serve the size.
        if (!block) return nullptr;
    }
    // Both paths construct the default instance in the same way, whichever memory it came from.
    ConstructInstance(block);
    return block;
}

void tmtype_desc::DestroyInstance(void* instance) const {
    if (!instance) return;
    DestructInstance(instance);
    tmsysmemory::Free(instance);
}
