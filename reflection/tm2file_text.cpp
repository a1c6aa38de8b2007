// The text form: one bracketed element per member, "<[type][name][value]" closed by ">", compound members
// with their members nested inside, 4 blanks of indentation per level and LF line ends:
//
//   <[file][][]
//       <[tm_airport_pd][][]
//           <[list_tm_airport_pd_rwy_pair][runway_pairs][]
//               <[tm_airport_pd_rwy_pair][element][0]
//                   <[float64][width][45]>
//               >
//           >
//       >
//   >
//
// The writer is strict and refuses a value holding ']', which no reader could get back whole. The reader
// is tolerant in what it reads: it ignores the type names of values and anything between elements, skips
// unknown elements (iteratively, whatever they nest), and accepts "//" comments and bare "[name][value]"
// shorthands. It is strict about what cannot mean what it would be read as, so that a damaged file never
// loads as a success holding other records: a text cut short, an element left open, a '>' without an open
// element, text after the root element, a value that does not read whole as its member's kind, a member
// given twice in one record (but a fixed list of values, whose texts add up), and a list element whose
// type field names another registered type or whose index field holds another number than its place fail
// the load with a line naming the file and the line. An empty or unknown type field and an index field
// that is no number are still read as the list's own elements.
//
// The text is 16-bit units decoded from UTF-8, or one unit per byte when the bytes are not UTF-8. Every
// character the reader looks for is ASCII, and in both decodings an ASCII byte is exactly one unit of the
// same value and no other byte is, so the reader scans the bytes themselves and decodes only the fields
// it hands on: a name to hash, a value to its member kind.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tmfile_properties";
constexpr uint32_t kIndentStep = 4;

// --- UTF-8 ---

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t LoadWord(const uint8_t* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return word;
}

bool IsAscii(std::string_view text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    for (; end - p >= 8; p += 8) {
        if (LoadWord(p) & kHighBits) return false;
    }
    for (; p < end; ++p) {
        if (*p >= 0x80) return false;
    }
    return true;
}

bool StartsWithByteOrderMark(const uint8_t* p, uint64_t n) {
    return n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf;
}

// --- Writing ---

void AppendBlanks(tmstring16& out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out.AppendChar(u' ');
}

void AppendOpening(tmstring16& out, uint32_t indent, std::string_view type_name, std::string_view name) {
    AppendBlanks(out, indent);
    out.AppendString8("<[");
    out.AppendString8(type_name);
    out.AppendString8("][");
    out.AppendString8(name);
    out.AppendString8("][");
}

void AppendClosing(tmstring16& out, uint32_t indent) {
    AppendBlanks(out, indent);
    out.AppendString8(">\n");
}

void WriteTextMembers(tmstring16& out, const tmtype_desc& type, const void* object, uint32_t indent,
                      tmtext_unwritable& unwritable);

void WriteTextMember(tmstring16& out, const tmmember_desc& member, const tmtype_desc& type,
                     const void* object, uint32_t indent, tmtext_unwritable& unwritable) {
    const tmstring8 type_name = member.GetTypeName();
    AppendOpening(out, indent, type_name.View(), member.name.View());
    if (!member.IsCompound()) {
        const uint64_t value_start = out.Length();
        member.WriteText(out, object);
        // The form has no escapes: a ']' would end the value early when it is read back.
        if (!unwritable.member && out.FindChar(u']', value_start) != kTmNotFound) {
            unwritable = {&type, &member};
        }
        out.AppendString8("]>\n");
        return;
    }
    out.AppendString8("]\n");
    const tmtype_desc& value_type = *member.GetValueType();
    if (member.IsList() || member.IsArray()) {
        TmForEachElementRecord(member, object, [&](uint64_t index, const void* element) {
            AppendOpening(out, indent + kIndentStep, value_type.name.View(), "element");
            tmvalue_text::AppendUint64(out, index);
            out.AppendString8("]\n");
            WriteTextMembers(out, value_type, element, indent + 2 * kIndentStep, unwritable);
            AppendClosing(out, indent + kIndentStep);
        });
    } else if (const void* embedded = member.GetMemberAddress(const_cast<void*>(object))) {
        WriteTextMembers(out, value_type, embedded, indent + kIndentStep, unwritable);
    }
    AppendClosing(out, indent);
}

// Each base's members (its own bases first), then the type's own members in registration order.
void WriteTextMembers(tmstring16& out, const tmtype_desc& type, const void* object, uint32_t indent,
                      tmtext_unwritable& unwritable) {
    for (uint64_t i = 0; i < type.BaseCount(); ++i)
        WriteTextMembers(out, type.Base(i), object, indent, unwritable);
    for (uint64_t i = 0; i < type.MemberCount(); ++i) {
        WriteTextMember(out, type.Member(i), type, object, indent, unwritable);
    }
}

// --- Reading ---

// True when any of the Size bytes at p (16 or 64) is a CR, a TAB or a '/' (the bytes Normalise may
// change), or, with NonAscii, above 127.
template <int Size, bool NonAscii>
bool MayNeedNormalising(const uint8_t* p) {
    typedef uint8_t bytes16 __attribute__((vector_size(16)));
    bytes16 found = {};
    for (int k = 0; k < Size; k += 16) {
        bytes16 v;
        std::memcpy(&v, p + k, sizeof v);
        found |= (v == '\r') | (v == '\t') | (v == '/');
        if constexpr (NonAscii) found |= v;
    }
    uint64_t words[2];
    std::memcpy(words, &found, sizeof words);
    return ((words[0] | words[1]) & (NonAscii ? kHighBits : ~uint64_t{0})) != 0;
}

// A CR turns into an LF; a CR that was followed by an LF is remembered (its position in breaks), so that
// the pair still counts as one line break when a failure names its line.
inline void CarriageReturnToLineFeed(uint8_t* p, const uint8_t* text, const uint8_t* end,
                                     tmlist<uint64_t>& breaks) {
    if (end - p >= 2 && p[1] == '\n') breaks.Add(static_cast<uint64_t>(p - text));
    *p = '\n';
}

// Where Normalise stopped: the position, and whether a comment being blanked goes on from there.
struct normalise_stop {
    uint8_t* at = nullptr;
    bool in_comment = false;
};

// Blanks the comment that goes on at p up to the end of its line; stops at the LF that ends it (a CR there
// becomes that LF) or end, or, with StopAtNonAscii, at a byte above 127 (left unchanged, in_comment set).
template <bool StopAtNonAscii>
normalise_stop BlankComment(uint8_t* p, const uint8_t* text, uint8_t* const end, tmlist<uint64_t>& breaks) {
    for (; p < end; ++p) {
        if (StopAtNonAscii && *p >= 0x80) return {p, true};
        if (*p == '\r') CarriageReturnToLineFeed(p, text, end, breaks);
        if (*p == '\n') return {p, false};
        *p = ' ';
    }
    return {end, false};
}

// CR becomes LF and TAB a blank everywhere, values included, and a line whose first units other than
// blanks are "//" is blanked up to its LF: such a "//" has only blanks between it and the LF before it (or
// the start). One pass over the text from `from` on (everything before it is normalised already, and
// from.in_comment goes on blanking a comment there), in steps of 64 or 16 bytes where there is nothing to
// change. The positions of the CRs of CR LF pairs go to crlf. With StopAtNonAscii the pass stops before the
// first byte above 127 and tells where (the end of the text when there is none), so that the bytes from
// there on can still be classified as they were.
template <bool StopAtNonAscii>
normalise_stop Normalise(uint8_t* const text, uint64_t n, normalise_stop from, tmlist<uint64_t>& crlf) {
    uint8_t* const end = text + n;
    uint8_t* p = from.at;
    if (from.in_comment) {
        const normalise_stop stop = BlankComment<StopAtNonAscii>(p, text, end, crlf);
        if (stop.in_comment) return stop;
        p = stop.at;
    }
    while (p < end) {
        while (end - p >= 64 && !MayNeedNormalising<64, StopAtNonAscii>(p)) p += 64;
        if (p == end) break;
        if (end - p >= 16 && !MayNeedNormalising<16, StopAtNonAscii>(p)) {
            p += 16;
            continue;
        }
        if (StopAtNonAscii && *p >= 0x80) return {p, false};
        if (*p == '\r') CarriageReturnToLineFeed(p, text, end, crlf);
        if (*p == '\t') *p = ' ';
        if (*p == '/' && end - p >= 2 && p[1] == '/') {
            const uint8_t* start = p;  // everything before p is normalised already
            while (start > text && start[-1] == ' ') --start;
            if (start == text || start[-1] == '\n') {
                const normalise_stop stop = BlankComment<StopAtNonAscii>(p, text, end, crlf);
                if (stop.in_comment) return stop;
                p = stop.at;
                continue;
            }
        }
        ++p;
    }
    return {end, false};
}

// Why a text is malformed; the first fault found ends the read.
enum class text_fault {
    kNone,
    kEndsOpen,        // the text ends inside an element (a file cut short, a '>' missing)
    kValueNotClosed,  // a value element runs into the next '<' before its '>'
    kStrayClose,      // a '>' after the file element has closed
    kAfterRoot,       // text after the root element has closed
    kBadValue,        // a value that does not read whole as its member's kind
    kElementType,     // a list element whose type field names another registered type
    kElementIndex,    // a list element whose index field holds another number than its place
    kSecondMember,    // a member given a second time in one record
};

// The characters of a value shown in a failure line at most.
constexpr uint64_t kShownValue = 40;

// True when name_hash is the hash of a registered type's name: a primitive or a record type.
bool IsTypeName(uint64_t name_hash) {
    return TmIsPrimitiveName(name_hash) || tmtype_desc::IsRecordName(name_hash);
}

// Reads elements from one normalised text into records. Every position it returns lies in [0, n]; n means
// the scan ran to the end of the text. The text must close every element it opens: the first place where
// it does not is kept as the reader's fault, and every scan then ends.
class text_reader {
public:
    // utf8: the text holds UTF-8 sequences beyond ASCII, else each byte is one unit. crlf: the positions
    // of the CRs of CR LF pairs that normalising turned into LFs (Normalise). With warn_file, every element
    // whose name is no member of its record is named in a warning line with that file and its line (it is
    // skipped either way).
    text_reader(const uint8_t* text, uint64_t n, bool utf8, const tmlist<uint64_t>& crlf,
                const tmfilename* warn_file = nullptr)
        : text_(text), n_(n), utf8_(utf8), crlf_(crlf), warn_file_(warn_file) {}

    // Position of the first c at or after from; n when there is none. Most searches end within a few
    // bytes (the fields of an element), so those bytes are looked at one by one before memchr takes over.
    uint64_t Find(uint8_t c, uint64_t from) const {
        const uint64_t near_end = std::min(n_, from + 24);
        for (uint64_t i = from; i < near_end; ++i) {
            if (text_[i] == c) return i;
        }
        if (near_end >= n_) return n_;
        const void* found = std::memchr(text_ + near_end, c, n_ - near_end);
        return found ? static_cast<uint64_t>(static_cast<const uint8_t*>(found) - text_) : n_;
    }
    // Position after the count-th ']' at or after from.
    uint64_t PastBrackets(uint64_t from, int count) const {
        uint64_t p = from;
        for (int i = 0; i < count && p < n_; ++i) p = Next(Find(']', p));
        return p;
    }

    // Reads the whole text: the file element's fields, the root element into the target, and the file
    // element's closing '>', after which only blanks, line ends and comments may follow. False with the
    // fault kept when the text is malformed.
    bool ReadFile(const tmtype_desc& type, void* object) {
        uint64_t p = n_;
        for (uint64_t field = 0, q = 0; field < 3; ++field) {
            q = Find(']', Find('[', q));
            if (q >= n_) return !Fail(n_, text_fault::kEndsOpen);
            p = q + 1;
        }
        // Anything before the root element is passed over; a '>' there closes a file without a root.
        while (p < n_ && text_[p] != '<' && text_[p] != '>') p = IsComment(p) ? SkipComment(p) : p + 1;
        if (p >= n_) return !Fail(n_, text_fault::kEndsOpen);
        if (text_[p] == '<') {
            // The root element's fields are not read; its type field is only kept for RootType.
            root_type_ = FieldAt(p + 1);
            const uint64_t body = PastBrackets(p, 3);
            p = body >= n_ ? Fail(n_, text_fault::kEndsOpen) : ReadBody(body, type, object);
            if (fault_ != text_fault::kNone) return false;
            root_closed_at_ = p - 1;
            p = SkipSpace(p);
            if (p >= n_) return !Fail(n_, text_fault::kEndsOpen);
            if (text_[p] != '>') return !Fail(p, text_fault::kAfterRoot);
        } else {
            root_closed_at_ = p;
        }
        file_closed_at_ = p;
        p = SkipSpace(p + 1);
        if (p < n_) return !Fail(p, text_[p] == '>' ? text_fault::kStrayClose : text_fault::kAfterRoot);
        return true;
    }

    // Reads the children of one record from p up to and including its closing '>'.
    uint64_t ReadBody(uint64_t p, const tmtype_desc& type, void* object) {
        members_read read;
        while (p < n_) {
            switch (text_[p]) {
                case '<':
                    p = ReadElement(p, type, object, read);
                    break;
                case '>':
                    return p + 1;
                case '[':
                    p = ReadShorthand(p, type, object, read);
                    break;
                case '/':
                    p = IsComment(p) ? SkipComment(p) : p + 1;
                    break;
                default:
                    p = SkipBlanks(p + 1);
            }
        }
        return Fail(n_, text_fault::kEndsOpen);
    }

    text_fault Fault() const { return fault_; }
    uint64_t FaultAt() const { return fault_at_; }
    // What the faults after kAfterRoot concern: the member (the value's, the list's or the repeated one),
    // a type (the list's elements, or the record that repeats the member), and the field's text as units
    // (a bad value from its offending token on).
    const tmmember_desc* FaultMember() const { return fault_member_; }
    const tmtype_desc* FaultType() const { return fault_type_; }
    uint64_t FaultPosition() const { return fault_position_; }
    // The field the fault concerns from unit `from` on, at most `most` units with each LF shown as a blank;
    // `cut` tells whether units were left out at the end.
    tmstring16 FaultText(uint64_t most, bool& cut) {
        Units(fault_field_, units_);
        const uint64_t from = std::min<uint64_t>(fault_unit_, units_.Length());
        const uint64_t n = std::min(most, units_.Length() - from);
        cut = units_.Length() - from > n;
        tmstring16 shown = tmstring16::FromView(units_.View().substr(from, n));
        for (uint64_t i = 0; i < shown.Length(); ++i) {
            if (shown[i] == u'\n') shown.Data()[i] = u' ';
        }
        return shown;
    }
    // The '>' that closed the root element (the file element's when it has none) and the file element's.
    uint64_t RootClosedAt() const { return root_closed_at_; }
    // The type the root element names: the hash of its type field and the field's bytes; 0 and empty when
    // the text has no root element.
    void RootType(uint64_t& id, tmstring8& name) {
        const bool found = root_type_.begin > 0 && root_type_.end < n_;
        id = found ? Hash(root_type_) : 0;
        name.Clear();
        if (found) name.AppendString8(Bytes(root_type_));
    }
    uint64_t FileClosedAt() const { return file_closed_at_; }
    // The line (from 1) of position p in the file as it was before normalising: LF, CR LF and a lone CR
    // each end one line. The end of the text is on the last line that holds anything.
    uint64_t LineOf(uint64_t p) {
        if (p >= n_) {
            p = n_;
            while (p > 0 && (text_[p - 1] == '\n' || text_[p - 1] == ' ')) --p;
        }
        const tmlist<uint64_t>& starts = LineStarts();
        return static_cast<uint64_t>(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin());
    }

private:
    struct field {
        uint64_t begin = 0;  // first byte inside the brackets
        uint64_t end = 0;    // the closing ']'; n when missing
    };
    // The members one record body has given so far.
    using members_read = tmlist<const tmmember_desc*, 16>;

    // True the first time a body gives member. A second time the body holds two texts for one value, as a
    // record merged with the tail of the next one by lines gone missing does, and the fault is kept; only
    // a fixed list of values may come twice (its texts add up).
    bool FirstTime(const tmmember_desc& member, members_read& read, const field& name,
                   const tmtype_desc& type) {
        for (const tmmember_desc* given : read) {
            if (given != &member) continue;
            if (!member.IsCompound() && member.IsList() &&
                member.GetTypeName().View().starts_with("list_fixed_"))
                return true;
            Fail(name.begin, text_fault::kSecondMember);
            return FaultIn(member, &type, name, 0, 0);
        }
        read.Add(&member);
        return true;
    }

    // Keeps the first fault; returns n, which ends every scan.
    uint64_t Fail(uint64_t at, text_fault fault) {
        if (fault_ == text_fault::kNone) {
            fault_ = fault;
            fault_at_ = at;
        }
        return n_;
    }

    uint64_t Next(uint64_t p) const { return p < n_ ? p + 1 : n_; }
    // Past the blanks at p, eight at a time (the indentation of the lines).
    uint64_t SkipBlanks(uint64_t p) const {
        constexpr uint64_t kBlanks = 0x2020202020202020ull;
        while (n_ - p >= 8 && LoadWord(text_ + p) == kBlanks) p += 8;
        while (p < n_ && text_[p] == ' ') ++p;
        return p;
    }
    // Past blanks, line ends and comments.
    uint64_t SkipSpace(uint64_t p) const {
        while (p < n_) {
            if (text_[p] == ' ' || text_[p] == '\n') {
                ++p;
            } else if (IsComment(p)) {
                p = SkipComment(p);
            } else {
                break;
            }
        }
        return p;
    }
    bool IsComment(uint64_t p) const { return p + 1 < n_ && text_[p] == '/' && text_[p + 1] == '/'; }
    // Past the LF that ends the comment's line and every LF that follows.
    uint64_t SkipComment(uint64_t p) const {
        p = Find('\n', p);
        while (p < n_ && text_[p] == '\n') ++p;
        return p;
    }
    // The field that opens at the first '[' at or after from.
    field FieldAt(uint64_t from) const {
        const uint64_t begin = Next(Find('[', from));
        return {begin, Find(']', begin)};
    }

    // The field's 16-bit units into out.
    void Units(const field& f, tmstring16& out) const {
        const uint64_t n = f.end - f.begin;
        const uint8_t* bytes = text_ + f.begin;
        out.Clear();
        out.Resize(n, 0);
        if (utf8_) {
            out.Truncate(TmUtf8Decode(bytes, n, out.Data()));
        } else {
            char16_t* units = out.Data();
            for (uint64_t i = 0; i < n; ++i) units[i] = bytes[i];
        }
    }
    // The name hash of a field: the low 8 bits of each unit, which are the bytes themselves unless a UTF-8
    // text holds non-ASCII characters there.
    uint64_t Hash(const field& f) {
        const std::string_view bytes = Bytes(f);
        if (!utf8_ || IsAscii(bytes)) return TmHashUnits(bytes.data(), bytes.size());
        Units(f, units_);
        return units_.Hash();
    }
    std::string_view Bytes(const field& f) const {
        return {reinterpret_cast<const char*>(text_ + f.begin), static_cast<size_t>(f.end - f.begin)};
    }
    // Hands the value's text to the member's kind: as bytes when each byte is one unit. False, with the
    // fault kept, when the text does not read whole as the kind.
    bool Parse(const tmmember_desc& member, void* object, const field& value) {
        const std::string_view bytes = Bytes(value);
        tmvalue_read read;
        if (!utf8_ || IsAscii(bytes)) {
            read = member.ParseTextBytes(object, bytes, units_);
        } else {
            Units(value, units_);
            read = member.ParseText(object, units_);
        }
        if (read.IsWhole()) return true;
        Fail(ByteOfUnit(value, read.fault_at), text_fault::kBadValue);
        return FaultIn(member, nullptr, value, read.fault_at, 0);
    }
    // The position of unit k of a field (each byte one unit, or UTF-8 sequences of one unit or, from four
    // bytes, two); the field's end when it has fewer units.
    uint64_t ByteOfUnit(const field& f, uint64_t k) const {
        if (!utf8_) return std::min(f.begin + k, f.end);
        uint64_t p = f.begin;
        for (uint64_t units = 0; p < f.end; ++p) {
            const uint8_t b = text_[p];
            if ((b & 0xc0) == 0x80) continue;  // a continuation byte
            if (units >= k) break;
            units += b >= 0xf0 ? 2 : 1;
        }
        return p;
    }

    // One element "<[type][name][value]" of a record's body, from its '<'.
    uint64_t ReadElement(uint64_t p, const tmtype_desc& type, void* object, members_read& read) {
        const field type_field = FieldAt(p + 1);
        const field name = FieldAt(Next(type_field.end));
        const field value = FieldAt(Next(name.end));
        if (value.end >= n_) return Fail(n_, text_fault::kEndsOpen);
        const uint64_t after = value.end + 1;
        const tmmember_desc* member = type.FindMember(Hash(name));
        if (!member) {
            if (warn_file_) WarnUnknownKey(name);
            return SkipElement(after);
        }
        if (!FirstTime(*member, read, name, type)) return n_;
        if (!member->IsCompound()) {
            if (!Parse(*member, object, value)) return n_;
            return PastValueClose(p, after);
        }
        const tmtype_desc& value_type = *member->GetValueType();
        if (member->IsList()) {
            member->Clear(object);
            return ReadChildElements(after, *member, value_type,
                                     [&](uint64_t) { return member->AppendElement(object, &state_); });
        }
        if (member->IsArray()) {
            return ReadChildElements(after, *member, value_type, [&](uint64_t index) {
                return member->GetElementAddress(object, index);
            });
        }
        void* embedded = member->GetMemberAddress(object);
        return embedded ? ReadBody(after, value_type, embedded) : SkipElement(after);  // not reset first
    }

    // Past the '>' that closes the value element opened at `open`, from after its value field. What lies
    // between is passed over, but not the start of another element: that one's '>' would close this one.
    uint64_t PastValueClose(uint64_t open, uint64_t p) {
        for (; p < n_; ++p) {
            if (text_[p] == '>') return p + 1;
            if (text_[p] == '<') return Fail(open, text_fault::kValueNotClosed);
        }
        return Fail(n_, text_fault::kEndsOpen);
    }

    // The element records of a list or an array, up to the container's closing '>'. element_at(k) gives
    // the record the k-th child is read into; a null record (a full fixed list, an index past an array's
    // count) passes the child over. A child's three fields run to the first three ']' after its '<',
    // whatever they hold; its type and index fields are checked before it is read (ChildFits).
    template <class ElementAt>
    uint64_t ReadChildElements(uint64_t p, const tmmember_desc& list, const tmtype_desc& element_type,
                               ElementAt element_at) {
        uint64_t index = 0;
        while (p < n_) {
            const uint8_t c = text_[p];
            if (c == '>') return p + 1;
            if (c == '<') {
                const uint64_t type_end = Find(']', p + 1);
                const uint64_t name_end = Find(']', Next(type_end));
                const uint64_t index_end = Find(']', Next(name_end));
                if (index_end >= n_) return Fail(n_, text_fault::kEndsOpen);
                if (!ChildFits(ChildField(p + 1, type_end), ChildField(name_end + 1, index_end), index, list,
                               element_type)) {
                    return n_;
                }
                void* element = element_at(index++);
                const uint64_t body = index_end + 1;
                p = element ? ReadBody(body, element_type, element) : SkipElement(body);
            } else {
                p = IsComment(p) ? SkipComment(p) : p + 1;
            }
        }
        return Fail(n_, text_fault::kEndsOpen);
    }

    // The text of a list child's field from `from` up to its ']' at `end`, without the '[' that opens it.
    field ChildField(uint64_t from, uint64_t end) const {
        return {from < end && text_[from] == '[' ? from + 1 : from, end};
    }

    // A list child whose type field names another registered type than the list's elements, or whose index
    // field is a number other than its place (from 0), is no element of this list: another list's element
    // read into it, or a sibling merged into it by lines gone missing. False with the fault kept. An empty
    // or unknown type and an index field that is not a number are read as they come.
    bool ChildFits(const field& type_field, const field& index_field, uint64_t position,
                   const tmmember_desc& list, const tmtype_desc& element_type) {
        const std::string_view type_name = Bytes(type_field);
        if (!type_name.empty() && type_name != element_type.name.View()) {
            const uint64_t hash = Hash(type_field);
            if (hash != element_type.name.hash && IsTypeName(hash)) {
                Fail(type_field.begin, text_fault::kElementType);
                return FaultIn(list, &element_type, type_field, 0, position);
            }
        }
        const std::string_view index_text = Bytes(index_field);
        const size_t first = index_text.find_first_not_of(' ');
        if (first == std::string_view::npos) return true;
        const std::string_view digits =
            index_text.substr(first, index_text.find_last_not_of(' ') + 1 - first);
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) return true;
        uint64_t number = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec == std::errc{} && number == position) return true;
        Fail(index_field.begin, text_fault::kElementIndex);
        return FaultIn(list, &element_type, index_field, 0, position);
    }
    // Keeps what the first fault of the kinds after kAfterRoot concerns: the member, a type, the field, the
    // unit of the field where it lies and a list child's place. False.
    bool FaultIn(const tmmember_desc& member, const tmtype_desc* type, const field& f, uint64_t unit,
                 uint64_t position) {
        if (fault_member_) return false;
        fault_member_ = &member;
        fault_type_ = type;
        fault_field_ = f;
        fault_unit_ = unit;
        fault_position_ = position;
        return false;
    }

    // A bare "[name][value]" pair inside a record's body, from its '['.
    uint64_t ReadShorthand(uint64_t p, const tmtype_desc& type, void* object, members_read& read) {
        const field name{p + 1, Find(']', p + 1)};
        if (name.end >= n_) return Fail(n_, text_fault::kEndsOpen);
        const tmmember_desc* member = type.FindMember(Hash(name));
        if (member && !FirstTime(*member, read, name, type)) return n_;
        if (!member && warn_file_) {
            WarnUnknownKey(name);
        } else if (!member) {
            Units(name, units_);
            tmsyslog::Warning(kChannel, "WARNING:  property '%s' is not a member of type '%s'.\n",
                              units_.View(), type.name);
        }
        const field value = FieldAt(name.end + 1);
        if (value.end >= n_) return Fail(n_, text_fault::kEndsOpen);
        if (member && !member->IsCompound() && !Parse(*member, object, value)) return n_;
        return value.end + 1;
    }

    // Passes over the rest of an element from inside its header or body: up to and including the '>'
    // that closes it, nested elements included. Inside a nested element a field runs to its ']', so the
    // fields of nested elements may hold '<' and '>'. Iterative: nesting is only counted.
    uint64_t SkipElement(uint64_t p) {
        uint64_t depth = 0;
        while (p < n_) {
            const uint8_t c = text_[p];
            if (c == '>') {
                if (depth == 0) return p + 1;
                --depth;
                ++p;
            } else if (c == '<') {
                ++depth;
                ++p;
            } else if (c == '[' && depth > 0) {
                p = Next(Find(']', p + 1));
            } else {
                p = IsComment(p) ? SkipComment(p) : p + 1;
            }
        }
        return Fail(n_, text_fault::kEndsOpen);
    }

    // "WARNING:  <file>:<line>:  unknown key '<name>' skipped", once per name; lines count from 1.
    void WarnUnknownKey(const field& name) {
        const uint64_t hash = Hash(name);
        for (const uint64_t warned : warned_) {
            if (warned == hash) return;
        }
        warned_.Add(hash);
        const uint64_t line = LineOf(name.begin);
        Units(name, units_);
        tmsyslog::Warning(kChannel, "WARNING:  %s:%u:  unknown key '%s' skipped\n", *warn_file_, line,
                          units_.View());
    }

    // Offsets at which the lines begin, made on first use: after every LF but the first of a pair that
    // was CR LF before normalising.
    const tmlist<uint64_t>& LineStarts() {
        if (!line_starts_.IsEmpty()) return line_starts_;
        line_starts_.Add(0);
        const uint64_t* pair = crlf_.begin();
        for (uint64_t i = 0; i < n_; ++i) {
            if (text_[i] != '\n') continue;
            while (pair != crlf_.end() && *pair < i) ++pair;
            if (pair != crlf_.end() && *pair == i) continue;  // the CR of a CR LF: the LF ends the line
            line_starts_.Add(i + 1);
        }
        return line_starts_;
    }

    const uint8_t* text_;
    uint64_t n_;
    bool utf8_;
    const tmlist<uint64_t>& crlf_;
    const tmfilename* warn_file_;
    tmlist<uint64_t> line_starts_;  // made on first use (LineStarts)
    tmlist<uint64_t> warned_;       // the hashes of the unknown names warned about
    tmstring16 units_;              // the units of the field at hand, reused from field to field
    tm2file_load_state state_;
    text_fault fault_ = text_fault::kNone;
    uint64_t fault_at_ = 0;
    const tmmember_desc* fault_member_ = nullptr;
    const tmtype_desc* fault_type_ = nullptr;
    field fault_field_;
    uint64_t fault_unit_ = 0;
    uint64_t fault_position_ = 0;
    uint64_t root_closed_at_ = 0;
    field root_type_;  // begin 0: no root element
    uint64_t file_closed_at_ = 0;
};

}  // namespace

bool TmDecodeUtf8Lenient(std::span<const uint8_t> bytes, tmlist<char16_t>& units) {
    units.Clear();
    if (bytes.size() > units.Capacity()) units.ClearReserve(bytes.size());
    const uint8_t* p = bytes.data();
    const uint64_t n = bytes.size();
    if (TmUtf8Classify(p, n) == tmutf8_kind::kOther) {
        for (uint64_t i = 0; i < n; ++i) units.data[i] = p[i];
        units.count = n;
        return false;
    }
    const uint64_t skip = StartsWithByteOrderMark(p, n) ? 3 : 0;
    units.count = TmUtf8Decode(p + skip, n - skip, units.data);
    return true;
}

bool tm2file::WriteText(tmstring16& out, tmobject_ref source, tmtext_unwritable* unwritable) {
    tmtext_unwritable first;
    out.AppendString8("<[file][][]\n");
    AppendOpening(out, kIndentStep, source.type->name.View(), "");
    out.AppendString8("]\n");
    WriteTextMembers(out, *source.type, source.object, 2 * kIndentStep, first);
    AppendClosing(out, kIndentStep);
    out.AppendString8(">\n");
    if (unwritable) *unwritable = first;
    return first.member == nullptr;
}

bool tm2file::ReadText(tmobject_ref target) {
    uint8_t* const bytes = buffer.data;
    const uint64_t size = buffer.Size();
    // An ASCII text, the usual one, is normalised in the pass that finds it ASCII. At the first byte above
    // 127 the kind of the text is that of the bytes from there on (those before are ASCII), found before
    // normalising changes them. A UTF-8 text starts after its byte-order mark; a text that is not UTF-8 is
    // one unit per byte, a mark included.
    tmlist<uint64_t> crlf;
    const normalise_stop ascii_end = Normalise<true>(bytes, size, {bytes, false}, crlf);
    bool utf8 = false;
    uint64_t start = 0;
    if (ascii_end.at != bytes + size) {
        const tmutf8_kind kind =
            TmUtf8Classify(ascii_end.at, static_cast<uint64_t>(bytes + size - ascii_end.at));
        utf8 = kind == tmutf8_kind::kUtf8;
        start =
            utf8 && StartsWithByteOrderMark(bytes, size) ? 3 : 0;  // only where the first byte is not ASCII
        normalise_stop from = ascii_end;
        if (start > 0) from = {bytes + start, false};
        Normalise<false>(bytes + start, size - start, from, crlf);
    }
    text_reader reader(bytes + start, size - start, utf8, crlf, warn_unknown_keys ? &source_name : nullptr);
    const bool read = reader.ReadFile(*target.type, target.object);
    reader.RootType(root_type_id, root_type_name);
    if (read) return true;
    const uint64_t line = reader.LineOf(reader.FaultAt());
    switch (reader.Fault()) {
        case text_fault::kEndsOpen:
            tmsyslog::Error(kChannel,
                            "(error loading file '%s': line %u: the text ends inside an open element)\n",
                            source_name, line);
            break;
        case text_fault::kValueNotClosed:
            tmsyslog::Error(
                kChannel,
                "(error loading file '%s': line %u: element not closed by '>' before the next one)\n",
                source_name, line);
            break;
        case text_fault::kAfterRoot:
            tmsyslog::Error(
                kChannel,
                "(error loading file '%s': line %u: text after the root element, which the '>' in "
                "line %u closed)\n",
                source_name, line, reader.LineOf(reader.RootClosedAt()));
            break;
        case text_fault::kBadValue: {
            bool cut = false;
            const tmstring16 shown = reader.FaultText(kShownValue, cut);
            const tmmember_desc& member = *reader.FaultMember();
            tmsyslog::Error(
                kChannel, "(error loading file '%s': line %u: '%s' does not read as %s: '%s'%s)\n",
                source_name, line, member.name, member.GetTypeName(), shown.View(), cut ? "..." : "");
            break;
        }
        case text_fault::kElementType: {
            bool cut = false;
            const tmstring16 found = reader.FaultText(kShownValue, cut);
            tmsyslog::Error(
                kChannel,
                "(error loading file '%s': line %u: element %u of '%s' has the type '%s', not '%s')\n",
                source_name, line, reader.FaultPosition(), reader.FaultMember()->name, found.View(),
                reader.FaultType()->name);
            break;
        }
        case text_fault::kElementIndex: {
            bool cut = false;
            const tmstring16 found = reader.FaultText(kShownValue, cut);
            tmsyslog::Error(kChannel,
                            "(error loading file '%s': line %u: element %u of '%s' is numbered '%s'%s)\n",
                            source_name, line, reader.FaultPosition(), reader.FaultMember()->name,
                            found.View(), cut ? "..." : "");
            break;
        }
        case text_fault::kSecondMember:
            tmsyslog::Error(kChannel, "(error loading file '%s': line %u: a second '%s' in one %s)\n",
                            source_name, line, reader.FaultMember()->name, reader.FaultType()->name);
            break;
        case text_fault::kStrayClose:
        case text_fault::kNone:
            tmsyslog::Error(
                kChannel,
                "(error loading file '%s': line %u: '>' without an open element; the file element "
                "closed in line %u)\n",
                source_name, line, reader.LineOf(reader.FileClosedAt()));
            break;
    }
    return false;
}
