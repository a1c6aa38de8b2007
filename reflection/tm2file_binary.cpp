// The binary form: every member is a record {type id, name hash, size A, size B, body}, all little-endian
// u64 words. A compound record (record, list of records, list element) holds child records from offset B
// to A; a value record holds the member kind's payload in [32, A) and zero padding up to B, a multiple of
// 8. A reader steps from one record to the next by A rounded up to 8, so unknown subtrees are skipped
// whole. A plain file is a top_level record whose only child is the object record.
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_read_path.h"
#include "reflection/tm2file_records.h"
#include "reflection/tmprimitives.h"

namespace {

constexpr tmhashname kBinaryChannel = "tmfile_properties";
constexpr uint64_t kBinaryRecordHeader = kTmRecordHeaderSize;

// Records of unknown members that are passed over without a warning (TmIsSilentlySkipped).
constexpr uint64_t kSilentNames[] = {"face_index_list"_tmhash, "num_vertices"_tmhash};
constexpr uint64_t kSilentTypes[] = {"tmxglgeometry_virtual_impexp"_tmhash, "tmworld_airport_base_rwy"_tmhash,
                                     "cultivation"_tmhash};
static_assert(kSilentNames[0] == 0xe243982410298668ull && kSilentNames[1] == 0xad116f20f6912ba9ull);

using tm2file_records::kObjectHash;
using tm2file_records::kTopLevelHash;
using tm2file_records::PaddedSize;
using tm2file_records::record_head;

// A hash or type id in 16 hexadecimal digits.
tmstring8 Hex(uint64_t value) {
    return tmstring8::InitFromUint64(value, 16, 16);
}

// --- Writing ---

// Appends a record header with placeholder sizes; returns the record's offset.
uint64_t BeginRecord(tmbytes& out, uint64_t type_id, uint64_t name_hash) {
    const uint64_t start = out.Size();
    const uint64_t head[4] = {type_id, name_hash, 0, 0};
    out.AppendBytes(head, sizeof head);
    return start;
}

// Patches A (everything since the record's start) and B of a compound record.
void EndCompound(tmbytes& out, uint64_t start) {
    const uint64_t sizes[2] = {out.Size() - start, kBinaryRecordHeader};
    std::memcpy(out.data + start + 16, sizes, sizeof sizes);
}

// Pads a value record with zero bytes to a multiple of 8 and patches A (unpadded) and B (padded).
void EndValue(tmbytes& out, uint64_t start) {
    const uint64_t a = out.Size() - start;
    const uint64_t b = PaddedSize(a);
    static constexpr uint8_t kZeros[8] = {};
    out.AppendBytes(kZeros, b - a);
    const uint64_t sizes[2] = {a, b};
    std::memcpy(out.data + start + 16, sizes, sizeof sizes);
}

uint64_t IdOf(const tmtype_desc* type) {
    return type ? type->id : 0;
}

void WriteMembers(tmbytes& out, const tmtype_desc& type, const void* object, tmunwritable& unwritable);

// A string8 (or a list or an array of them) whose text holds a character above U+00FF, which the binary
// form stores as '?'.
void NoteNarrowed(const tmmember_desc& member, const tmtype_desc& value_type, const tmtype_desc& type,
                  const void* object, tmunwritable& unwritable) {
    if (value_type.id != tmtype_id::kString8) return;
    tmstring16 text;
    member.WriteText(text, object);
    for (const char16_t u : text.View()) {
        if (u > 0xff) return unwritable.NoteNarrowed(type, member);
    }
}

void WriteMember(tmbytes& out, const tmmember_desc& member, const tmtype_desc& type, const void* object,
                 tmunwritable& unwritable) {
    const tmtype_desc* value_type = member.GetValueType();
    const uint64_t start = BeginRecord(out, IdOf(value_type), member.name.hash);
    if (!member.IsCompound()) {
        unwritable.Note(type, member, member.WriteBinary(out, object));
        if (!unwritable.narrowed && value_type) NoteNarrowed(member, *value_type, type, object, unwritable);
        EndValue(out, start);
        return;
    }
    if (member.IsList() || member.IsArray()) {
        TmForEachElementRecord(member, object, [&](uint64_t, const void* element) {
            const uint64_t element_start = BeginRecord(out, IdOf(value_type), member.name.hash);
            WriteMembers(out, *value_type, element, unwritable);
            EndCompound(out, element_start);
        });
    } else if (const void* embedded = member.GetMemberAddress(const_cast<void*>(object))) {
        WriteMembers(out, *value_type, embedded, unwritable);
    }
    EndCompound(out, start);
}

// The members of one record: each base's members (its own bases first), then the type's own in
// registration order.
void WriteMembers(tmbytes& out, const tmtype_desc& type, const void* object, tmunwritable& unwritable) {
    for (uint64_t i = 0; i < type.BaseCount(); ++i) WriteMembers(out, type.Base(i), object, unwritable);
    for (uint64_t i = 0; i < type.MemberCount(); ++i)
        WriteMember(out, type.Member(i), type, object, unwritable);
}

// --- Reading ---

// Reads the records of one load from a buffer. A record whose header does not fit its container, whose A
// is below the header size or reaches past its container, (compound) whose B lies outside [32, A] or
// (value) whose B is not A padded to 8 ends the read of its container and marks the load malformed.
// Readings the writer never produces are named in warnings with the record's offset: an unknown member, a
// member record of another type than the member's (read by the member's kind all the same), a member given
// twice in one record, a value payload in another form than the writer's (tmmember_desc::ReadBinary), a
// list child named otherwise than its list (read as its element all the same), a child beyond an array's
// count or a fixed list's capacity, records after the object record (not read).
class binary_reader {
public:
    // failure receives the reason of a load that meets malformed sizes.
    // context: the load's, whose held_warnings take the reader's warnings where set.
    binary_reader(const tmbytes& buffer, const tmfilename& file_name, tmstring8& failure,
                  const tm2file& context)
        : buffer_(buffer), file_name_(file_name), failure_(failure), context_(context) {}

    // The head of the record at offset, which must lie inside [offset, end); false when it does not.
    bool Head(uint64_t offset, uint64_t end, record_head& head) const {
        if (end > buffer_.Size()) return false;
        return tm2file_records::ReadHead(buffer_.Span().first(end), offset, head) && head.a <= end - offset;
    }

    // Reads the records in [begin, end) into object, a record of type `type`.
    void ReadChildren(uint64_t begin, uint64_t end, const tmtype_desc& type, void* object) {
        members_read read;
        ForEachRecord(begin, end, [&](const record_head& head, uint64_t) {
            return ReadRecord(head, type, object, read);
        });
    }

    // Reads the object record at offset, which fills [offset, end) or is followed there by whole records
    // that name no member of the target's type (not read, the first named in a warning), into target; false
    // when the load met malformed sizes. Other bytes after the object record have no reading: bytes that are
    // no whole records, or the records of members that a damaged size word cut off the object record, which
    // would make an airport load with only its first members, or none.
    bool ReadObject(uint64_t offset, uint64_t end, tmobject_ref target) {
        record_head object;
        if (!Head(offset, end, object)) {
            MalformedHead(offset, end);
            return false;
        }
        const uint64_t after = offset + PaddedSize(object.a);
        if (object.a != end - offset && (after >= end || !AreForeignRecords(after, end, *target.type))) {
            malformed_ = true;
            Fail("the object record at offset %u holds %u bytes, its container %u", offset, object.a,
                 end - offset);
            return false;
        }
        ReadCompound(object, *target.type, target.object);
        if (after < end && !malformed_) Warn(after, {}, "a record after the object record not read");
        return !malformed_;
    }
    // Reads the object record that is the first child of container (the top_level record).
    bool ReadObjectIn(const record_head& container, tmobject_ref target) {
        if (!container.HasValidChildren()) {
            MalformedChildren(container);
            return false;
        }
        return ReadObject(container.ChildrenBegin(), container.End(), target);
    }

    // Reads a compound record's children into object.
    bool ReadCompound(const record_head& head, const tmtype_desc& type, void* object) {
        if (!head.HasValidChildren()) {
            MalformedChildren(head);
            return false;
        }
        ReadChildren(head.ChildrenBegin(), head.End(), type, object);
        return true;
    }

private:
    // The members one record has given so far.
    using members_read = tmlist<const tmmember_desc*, 16>;

    // Reads one record into the member of the container that its name hash names; false when the
    // record's sizes end the container's read.
    bool ReadRecord(const record_head& head, const tmtype_desc& type, void* object, members_read& read) {
        const tmmember_desc* member = type.FindMember(head.name_hash);
        if (!member) {
            if (!TmIsSilentlySkipped(head.name_hash, type)) {
                // The record holding it is the element it is about: its name is not known.
                tmstring8 place;
                tmsyslog::ConvertMessage("file '%s':", tmsyslog::MakeArgs(file_name_), place);
                tmstring8 words;
                tmsyslog::ConvertMessage("property not found in this context %s: name hash 0x%s at offset %u",
                                         tmsyslog::MakeArgs(type.name, Hex(head.name_hash), head.offset),
                                         words);
                TmReadWarningOneBlank(place, words, PathOf().View());
            }
            return true;
        }
        if (!member->IsCompound()) {
            // A damaged B would also make the step to the next record land inside the records that follow.
            if (!head.HasValuePadding()) {
                MalformedPadding(head);
                return false;
            }
            NoteGiven(*member, read, head.offset);
            NoteType(head, *member, member->GetValueType());
            const std::span<const uint8_t> payload(buffer_.data + head.offset + kBinaryRecordHeader,
                                                   head.a - kBinaryRecordHeader);
            const tmvalue_read value = member->ReadBinary(payload, object);
            if (!value.IsWritersForm()) Warn(head.offset, *member, TmValueReadWords(value).View());
            return true;
        }
        if (!head.HasValidChildren()) {
            MalformedChildren(head);
            return false;
        }
        NoteGiven(*member, read, head.offset);
        const tmtype_desc* element_type = member->GetValueType();
        NoteType(head, *member, element_type);
        path_.Enter(*member);
        if (member->IsList()) {
            ReadList(head, *member, *element_type, object);
        } else if (member->IsArray()) {
            ReadArray(head, *member, *element_type, object);
        } else if (void* embedded = member->GetMemberAddress(object)) {
            ReadChildren(head.ChildrenBegin(), head.End(), *element_type, embedded);  // not reset first
        }
        path_.Leave();
        return true;
    }

    // A member a record gives again is read again, into what the earlier one left (TmGivenAgainText).
    void NoteGiven(const tmmember_desc& member, members_read& read, uint64_t offset) {
        for (const tmmember_desc* given : read) {
            if (given == &member) {
                Warn(offset, member, TmGivenAgainText(member));
                return;
            }
        }
        read.Add(&member);
    }

    // The writer gives each member record the type id of the member's value (or elements, or record), type
    // (member.GetValueType()): a record of another type is read by the member's kind all the same.
    void NoteType(const record_head& head, const tmmember_desc& member, const tmtype_desc* type) {
        if (!type || head.type_id == type->id) return;
        tmstring8 stored_as = tmstring8::FromView(TmPrimitiveNameOf(head.type_id));
        if (stored_as.IsEmpty()) {
            stored_as.AppendString8("type 0x");
            stored_as.AppendString8(Hex(head.type_id).View());
        }
        Warn(head.offset, PathOf(member.name.View()).View(), "'%s': stored as %s, read as %s", member.name,
             stored_as, type->name);
    }

    // Element records that a read of [begin, end) would visit, counted with the same guards.
    uint64_t CountChildren(uint64_t begin, uint64_t end) const {
        uint64_t count = 0;
        record_head head;
        for (uint64_t offset = begin; offset < end && Head(offset, end, head); offset += PaddedSize(head.a)) {
            ++count;
        }
        return count;
    }

    // True when [begin, end) holds whole records, one after another up to its end, none of which names a
    // member of type.
    bool AreForeignRecords(uint64_t begin, uint64_t end, const tmtype_desc& type) const {
        record_head head;
        uint64_t offset = begin;
        for (; offset < end && Head(offset, end, head); offset += PaddedSize(head.a)) {
            if (type.FindMember(head.name_hash)) return false;
        }
        return offset == end;
    }

    // A stored list replaces the list: emptied, reserved once at the stored count, refilled element by
    // element. A full fixed list gives its last element again, which the stored element is read into (the
    // first such element named).
    void ReadList(const record_head& head, const tmmember_desc& member, const tmtype_desc& element_type,
                  void* object) {
        member.Clear(object);
        member.Reserve(object, CountChildren(head.ChildrenBegin(), head.End()));
        bool named = false;
        bool named_surplus = false;
        ForEachRecord(head.ChildrenBegin(), head.End(), [&](const record_head& child, uint64_t index) {
            NoteName(child, head, member, index, named);
            const uint64_t count = member.GetCount(object);
            void* element = member.AppendElement(object, &state_);
            if (element && member.GetCount(object) == count && !named_surplus) {
                named_surplus = true;
                WarnElement(child.offset, member, index, "beyond its capacity, read into the last element");
            }
            path_.SetIndex(index);
            return element ? ReadCompound(child, element_type, element) : true;
        });
    }

    // The k-th stored element goes to the array's k-th element; elements past the array's count are
    // passed over (the first named).
    void ReadArray(const record_head& head, const tmmember_desc& member, const tmtype_desc& element_type,
                   void* object) {
        bool named = false;
        bool named_surplus = false;
        ForEachRecord(head.ChildrenBegin(), head.End(), [&](const record_head& child, uint64_t index) {
            NoteName(child, head, member, index, named);
            void* element = member.GetElementAddress(object, index);
            if (!element && !named_surplus) {
                named_surplus = true;
                WarnElement(child.offset, member, index, "beyond its count, not read");
            }
            path_.SetIndex(index);
            return element ? ReadCompound(child, element_type, element) : true;
        });
    }

    // The writer names every element record of a list or an array as the list: another name is read as an
    // element all the same, the first one named in a warning.
    void NoteName(const record_head& child, const record_head& list, const tmmember_desc& member,
                  uint64_t index, bool& named) {
        if (named || child.name_hash == list.name_hash) return;
        named = true;
        WarnElement(child.offset, member, index, "named otherwise, read as an element");
    }

    // "WARNING:  <file>: offset <offset>:  <words>" about the element at `path` (empty: none), its words
    // formatted as the log formats a line (TmReadWarning).
    template <class... A>
    void Warn(uint64_t offset, std::string_view path, std::string_view format, const A&... args) {
        tmstring8 place;
        tmsyslog::ConvertMessage("%s: offset %u:", tmsyslog::MakeArgs(file_name_, offset), place);
        tmstring8 words;
        tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), words);
        TmReadWarning(kBinaryChannel, context_.held_warnings, place.View(), words.View(), path);
    }
    // A warning whose place ends in one blank, not two ("file '<file>': <words>"): logged as it always was.
    void TmReadWarningOneBlank(const tmstring8& place, const tmstring8& words, std::string_view path) {
        if (!context_.held_warnings) {
            tmsyslog::Warning(kBinaryChannel, "%s %s\n", place, words);
            return;
        }
        tm2file_warning& warning = *context_.held_warnings->AddDefault();
        warning.message = place;
        warning.message.AppendChar(' ');
        warning.message.AppendString8(words.View());
        warning.words = words;
        warning.path = tmstring8::FromView(path);
    }
    // "WARNING:  <file>: offset <offset>:  '<member>': <what>".
    void Warn(uint64_t offset, const tmmember_desc& member, std::string_view what) {
        Warn(offset, PathOf(member.name.View()).View(), "'%s': %s", member.name, what);
    }
    // "WARNING:  <file>: offset <offset>:  '<member>': element <index> <what>".
    void WarnElement(uint64_t offset, const tmmember_desc& member, uint64_t index, std::string_view what) {
        Warn(offset, ChildPathOf(index).View(), "'%s': element %u %s", member.name, index, what);
    }
    // The path of the record being read, or of its member `name` (only where warnings are held).
    tmstring8 PathOf(std::string_view name = {}) const {
        return path_.Of(context_.held_warnings != nullptr, name);
    }
    // The path of element `index` of the list or array being read.
    tmstring8 ChildPathOf(uint64_t index) {
        return path_.OfElement(context_.held_warnings != nullptr, index);
    }

    // visit(head, index) for each record in [begin, end), one after another; stops when visit returns
    // false or a record's sizes are malformed.
    template <class Visit>
    void ForEachRecord(uint64_t begin, uint64_t end, Visit visit) {
        uint64_t offset = begin;
        for (uint64_t index = 0; offset < end && end - offset >= kBinaryRecordHeader; ++index) {
            record_head head;
            if (!Head(offset, end, head)) return MalformedHead(offset, end);
            if (!visit(head, index)) return;
            offset += PaddedSize(head.a);
        }
    }

    // One error line per load: the first malformed record and the size check it failed, "malformed
    // record at offset <offset>: <check>".
    template <class... A>
    void Malformed(uint64_t offset, std::string_view check, const A&... args) {
        if (malformed_) return;
        malformed_ = true;
        tmstring8 format = tmstring8::InitFromCString("malformed record at offset %u: ");
        format.AppendString8(check);
        Fail(format.View(), offset, args...);
    }
    // A record that Head refused inside its container [offset, end).
    void MalformedHead(uint64_t offset, uint64_t end) {
        record_head head;
        const uint64_t room = end >= offset ? end - offset : 0;
        if (room < kBinaryRecordHeader ||
            !tm2file_records::ReadHead(buffer_.Span().first(end), offset, head)) {
            if (room < kBinaryRecordHeader) {
                return Malformed(
                    offset, "its 32-byte header does not fit in the %u bytes left of its container", room);
            }
            return Malformed(offset, "its size %u is smaller than its 32-byte header", head.a);
        }
        Malformed(offset, "its size %u reaches past its container, which ends %u bytes after it", head.a,
                  room);
    }
    // A compound record whose children do not begin inside it.
    void MalformedChildren(const record_head& head) {
        Malformed(head.offset, "its children begin %u bytes after it, outside its header and its size %u",
                  head.b, head.a);
    }
    // A value record whose padding disagrees with its size.
    void MalformedPadding(const record_head& head) {
        Malformed(head.offset, "its padded size %u is not its size %u rounded up to 8", head.b, head.a);
    }
    // The load's reason and its line.
    template <class... A>
    void Fail(std::string_view format, const A&... args) {
        context_.LogHeldWarnings();
        failure_.Clear();
        tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), failure_);
        tmsyslog::Error(kBinaryChannel, "(error loading file '%s': %s)\n", file_name_, failure_);
    }

    const tmbytes& buffer_;
    const tmfilename& file_name_;
    tmstring8& failure_;
    const tm2file& context_;
    tm2file_load_state state_;
    bool malformed_ = false;
    tm2file_read_path path_;  // where the reader stands, for the element its warnings name
};

}  // namespace

std::string_view TmGivenAgainText(const tmmember_desc& member) {
    if (member.IsCompound()) {
        return member.IsList() || member.IsArray() ? "given again, the later one stands"
                                                   : "given again, read into the same record";
    }
    return member.IsFixedList() ? "given again, its elements added to the others"
                                : "given again, the later one stands";
}

bool TmIsSilentlySkipped(uint64_t name_hash, const tmtype_desc& container) {
    for (const uint64_t silent : kSilentNames) {
        if (name_hash == silent) return true;
    }
    for (const uint64_t silent : kSilentTypes) {
        if (container.name.hash == silent) return true;
    }
    return false;
}

uint64_t tm2file::WriteObjectRecord(tmbytes& out, tmobject_ref source, tmunwritable* unwritable) {
    const uint64_t start = BeginRecord(out, source.type->id, kObjectHash);
    tmunwritable first;
    WriteMembers(out, *source.type, source.object, first);
    EndCompound(out, start);
    if (unwritable) *unwritable = first;
    return out.Size() - start;
}

uint64_t tm2file::WriteBinary(tmbytes& out, tmobject_ref source, tmunwritable* unwritable) {
    const uint64_t start = BeginRecord(out, source.type->id, kTopLevelHash);
    WriteObjectRecord(out, source, unwritable);
    EndCompound(out, start);
    return out.Size() - start;
}

bool tm2file::ReadBinary(tmobject_ref target) {
    binary_reader reader(buffer, source_name, failure, *this);
    record_head top;
    if (!reader.Head(0, buffer.Size(), top) || top.a != buffer.Size()) return false;
    record_head object;
    if (top.HasValidChildren() && reader.Head(top.ChildrenBegin(), top.End(), object))
        root_type_id = object.type_id;
    if (RefusesRoot(*target.type, false)) return false;
    return reader.ReadObjectIn(top, target);
}

bool tm2file::ReadObjectRecord(tmobject_ref target) {
    binary_reader reader(buffer, source_name, failure, *this);
    record_head object;
    if (reader.Head(0, buffer.Size(), object)) root_type_id = object.type_id;
    if (RefusesRoot(*target.type, false)) return false;
    return reader.ReadObject(0, buffer.Size(), target);
}
