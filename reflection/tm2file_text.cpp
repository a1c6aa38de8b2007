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
// The writer is strict; the reader is tolerant: it ignores type names, indices and anything between
// elements, skips unknown elements (iteratively, whatever they nest), accepts "//" comments and bare
// "[name][value]" shorthands, and takes malformed text as far as it goes.
//
// The text is 16-bit units decoded from UTF-8, or one unit per byte when the bytes are not UTF-8. Every
// character the reader looks for is ASCII, and in both decodings an ASCII byte is exactly one unit of the
// same value and no other byte is, so the reader scans the bytes themselves and decodes only the fields
// it hands on: a name to hash, a value to its member kind.
#include <algorithm>
#include <cstring>

#include "foundation/tmsyslog.h"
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

// Bytes of the well-formed UTF-8 sequence that starts with the non-ASCII byte at p; 0 when it is
// ill-formed (a stray continuation byte, an overlong form, a surrogate, above U+10FFFF) or cut by the end.
int SequenceLength(const uint8_t* p, const uint8_t* end) {
    const uint8_t lead = *p;
    int length = 0;
    uint8_t low = 0x80;  // the range of the second byte, which depends on the lead byte
    uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    }
    if (length == 0 || end - p < length || p[1] < low || p[1] > high) return 0;
    for (int k = 2; k < length; ++k) {
        if ((p[k] & 0xc0) != 0x80) return 0;
    }
    return length;
}

// How the bytes of a text become its units.
enum class text_bytes {
    kAscii,  // ASCII only: one unit per byte, whichever way it is read
    kUtf8,   // well-formed UTF-8 with characters beyond ASCII: decoded
    kOther,  // not UTF-8: one unit per byte
};

text_bytes Classify(const uint8_t* p, const uint8_t* const end) {
    bool ascii = true;
    while (p < end) {
        while (end - p >= 32 &&
               !((LoadWord(p) | LoadWord(p + 8) | LoadWord(p + 16) | LoadWord(p + 24)) & kHighBits)) {
            p += 32;
        }
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = SequenceLength(p, end);
        if (length == 0) return text_bytes::kOther;
        ascii = false;
        p += length;
    }
    return ascii ? text_bytes::kAscii : text_bytes::kUtf8;
}

// Decodes n bytes of well-formed UTF-8 into out (room for n units); returns the units written. Code points
// above U+FFFF become surrogate pairs.
uint64_t DecodeUtf8(const uint8_t* p, uint64_t n, char16_t* out) {
    const uint8_t* const end = p + n;
    char16_t* const first = out;
    while (p < end) {
        while (end - p >= 8 && !(LoadWord(p) & kHighBits)) {
            for (int k = 0; k < 8; ++k) out[k] = p[k];
            p += 8;
            out += 8;
        }
        if (p == end) break;
        const uint8_t lead = *p;
        if (lead < 0x80) {
            *out++ = lead;
            ++p;
            continue;
        }
        const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        uint32_t code = lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) code = code << 6 | (p[k] & 0x3f);
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = static_cast<char16_t>(0xd800 + (code >> 10));
            *out++ = static_cast<char16_t>(0xdc00 + (code & 0x3ff));
        } else {
            *out++ = static_cast<char16_t>(code);
        }
        p += length;
    }
    return static_cast<uint64_t>(out - first);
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

void WriteTextMembers(tmstring16& out, const tmtype_desc& type, const void* object, uint32_t indent);

// A value element whose text holds ']' ends early when read back; the form has no escape for it.
void WarnIfUnreadable(const tmstring16& out, uint64_t value_start, const tmmember_desc& member,
                      const tmtype_desc& type) {
    if (out.FindChar(u']', value_start) == kTmNotFound) return;
    tmsyslog::Info(kChannel,
                   "WARNING:  property '%s' of type '%s' holds ']', which the text form cannot read back.\n",
                   member.name, type.name);
}

void WriteTextMember(tmstring16& out, const tmmember_desc& member, const tmtype_desc& type,
                     const void* object, uint32_t indent) {
    const tmstring8 type_name = member.GetTypeName();
    AppendOpening(out, indent, type_name.View(), member.name.View());
    if (!member.IsCompound()) {
        const uint64_t value_start = out.Length();
        member.WriteText(out, object);
        WarnIfUnreadable(out, value_start, member, type);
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
            WriteTextMembers(out, value_type, element, indent + 2 * kIndentStep);
            AppendClosing(out, indent + kIndentStep);
        });
    } else if (const void* embedded = member.GetMemberAddress(const_cast<void*>(object))) {
        WriteTextMembers(out, value_type, embedded, indent + kIndentStep);
    }
    AppendClosing(out, indent);
}

// Each base's members (its own bases first), then the type's own members in registration order.
void WriteTextMembers(tmstring16& out, const tmtype_desc& type, const void* object, uint32_t indent) {
    for (uint64_t i = 0; i < type.BaseCount(); ++i) WriteTextMembers(out, type.Base(i), object, indent);
    for (uint64_t i = 0; i < type.MemberCount(); ++i) {
        WriteTextMember(out, type.Member(i), type, object, indent);
    }
}

// --- Reading ---

// True when any of the 16 bytes at p is a CR, a TAB or a '/': the bytes Normalise may change.
bool MayNeedNormalising(const uint8_t* p) {
    typedef uint8_t bytes16 __attribute__((vector_size(16)));
    bytes16 v;
    std::memcpy(&v, p, sizeof v);
    const auto found = (v == '\r') | (v == '\t') | (v == '/');
    uint64_t words[2];
    std::memcpy(words, &found, sizeof words);
    return (words[0] | words[1]) != 0;
}

// Blanks the comment that starts at p up to the end of its line; returns the position of the LF that ends
// it (a CR there becomes that LF) or end.
uint8_t* BlankComment(uint8_t* p, uint8_t* const end) {
    for (; p < end; ++p) {
        if (*p == '\r') *p = '\n';
        if (*p == '\n') return p;
        *p = ' ';
    }
    return end;
}

// CR becomes LF and TAB a blank everywhere, values included, and a line whose first units other than
// blanks are "//" is blanked up to its LF: such a "//" has only blanks between it and the LF before it (or
// the start). One pass from start to end, in steps of 16 bytes where there is nothing to change.
void Normalise(uint8_t* const text, uint64_t n) {
    uint8_t* const end = text + n;
    uint8_t* p = text;
    while (p < end) {
        if (end - p >= 16 && !MayNeedNormalising(p)) {
            p += 16;
            continue;
        }
        if (*p == '\r') *p = '\n';
        if (*p == '\t') *p = ' ';
        if (*p == '/' && end - p >= 2 && p[1] == '/') {
            const uint8_t* start = p;  // everything before p is normalised already
            while (start > text && start[-1] == ' ') --start;
            if (start == text || start[-1] == '\n') {
                p = BlankComment(p, end);
                continue;
            }
        }
        ++p;
    }
}

// Offsets at which the lines of a text begin; "\r\n", "\n" and a lone "\r" each end one line. Taken before
// the text is normalised (which turns every CR into an LF), so that a CRLF text counts its lines right.
tmlist<uint64_t> LineStarts(const uint8_t* text, uint64_t n) {
    tmlist<uint64_t> starts;
    starts.Add(0);
    for (uint64_t i = 0; i < n; ++i) {
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') starts.Add(i + 1);
    }
    return starts;
}

// Where the warnings about unknown keys point: the file and the line starts of its text.
struct unknown_key_report {
    const tmfilename* file = nullptr;
    tmlist<uint64_t> line_starts;
};

// Reads elements from one normalised text into records. Every position it returns lies in [0, n]; n means
// the scan ran to the end of the text.
class text_reader {
public:
    // utf8: the text holds UTF-8 sequences beyond ASCII, else each byte is one unit. With a report, every
    // element whose name is no member of its record is named in a warning line (it is skipped either way).
    text_reader(const uint8_t* text, uint64_t n, bool utf8, const unknown_key_report* report = nullptr)
        : text_(text), n_(n), utf8_(utf8), report_(report) {}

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
    // Position after the count-th bracketed field ("[" ... "]") at or after from.
    uint64_t PastFields(uint64_t from, int count) const {
        uint64_t p = from;
        for (int i = 0; i < count && p < n_; ++i) p = Next(Find(']', Find('[', p)));
        return p;
    }

    // Reads the children of one record from p up to and including its closing '>'.
    uint64_t ReadBody(uint64_t p, const tmtype_desc& type, void* object) {
        while (p < n_) {
            switch (text_[p]) {
                case '<':
                    p = ReadElement(p, type, object);
                    break;
                case '>':
                    return p + 1;
                case '[':
                    p = ReadShorthand(p, type, object);
                    break;
                case '/':
                    p = IsComment(p) ? SkipComment(p) : p + 1;
                    break;
                default:
                    p = SkipBlanks(p + 1);
            }
        }
        return n_;
    }

private:
    struct field {
        uint64_t begin = 0;  // first byte inside the brackets
        uint64_t end = 0;    // the closing ']'; n when missing
    };

    uint64_t Next(uint64_t p) const { return p < n_ ? p + 1 : n_; }
    // Past the blanks at p, eight at a time (the indentation of the lines).
    uint64_t SkipBlanks(uint64_t p) const {
        constexpr uint64_t kBlanks = 0x2020202020202020ull;
        while (n_ - p >= 8 && LoadWord(text_ + p) == kBlanks) p += 8;
        while (p < n_ && text_[p] == ' ') ++p;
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
            out.Truncate(DecodeUtf8(bytes, n, out.Data()));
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
    // Hands the value's text to the member's kind: as bytes when each byte is one unit.
    void Parse(const tmmember_desc& member, void* object, const field& value) {
        const std::string_view bytes = Bytes(value);
        if (!utf8_ || IsAscii(bytes)) {
            member.ParseTextBytes(object, bytes, units_);
            return;
        }
        Units(value, units_);
        member.ParseText(object, units_);
    }

    // One element "<[type][name][value]" of a record's body, from its '<'.
    uint64_t ReadElement(uint64_t p, const tmtype_desc& type, void* object) {
        const field type_field = FieldAt(p + 1);
        const field name = FieldAt(Next(type_field.end));
        const field value = FieldAt(Next(name.end));
        if (value.end >= n_) return n_;
        const uint64_t after = value.end + 1;
        const tmmember_desc* member = type.FindMember(Hash(name));
        if (!member) {
            if (report_) WarnUnknownKey(name);
            return SkipElement(after);
        }
        if (!member->IsCompound()) {
            Parse(*member, object, value);
            return Next(Find('>', after));
        }
        const tmtype_desc& value_type = *member->GetValueType();
        if (member->IsList()) {
            member->Clear(object);
            return ReadChildElements(after, value_type,
                                     [&](uint64_t) { return member->AppendElement(object, &state_); });
        }
        if (member->IsArray()) {
            return ReadChildElements(
                after, value_type, [&](uint64_t index) { return member->GetElementAddress(object, index); });
        }
        void* embedded = member->GetMemberAddress(object);
        return embedded ? ReadBody(after, value_type, embedded) : SkipElement(after);  // not reset first
    }

    // The element records of a list or an array, up to the container's closing '>'. element_at(k) gives
    // the record the k-th child is read into; a null record (a full fixed list, an index past an array's
    // count) passes the child over.
    template <class ElementAt>
    uint64_t ReadChildElements(uint64_t p, const tmtype_desc& element_type, ElementAt element_at) {
        uint64_t index = 0;
        while (p < n_) {
            const uint8_t c = text_[p];
            if (c == '>') return p + 1;
            if (c == '<') {
                void* element = element_at(index++);
                const uint64_t body = PastBrackets(p, 3);  // the child's fields, whatever they hold
                p = element ? ReadBody(body, element_type, element) : SkipElement(body);
            } else {
                p = IsComment(p) ? SkipComment(p) : p + 1;
            }
        }
        return n_;
    }

    // A bare "[name][value]" pair inside a record's body, from its '['.
    uint64_t ReadShorthand(uint64_t p, const tmtype_desc& type, void* object) {
        const field name{p + 1, Find(']', p + 1)};
        if (name.end >= n_) return n_;
        const tmmember_desc* member = type.FindMember(Hash(name));
        if (!member && report_) {
            WarnUnknownKey(name);
        } else if (!member) {
            Units(name, units_);
            tmsyslog::Info(kChannel, "WARNING:  property '%s' is not a member of type '%s'.\n", units_.View(),
                           type.name);
        }
        const field value = FieldAt(name.end + 1);
        if (value.end >= n_) return n_;
        if (member && !member->IsCompound()) Parse(*member, object, value);
        return value.end + 1;
    }

    // Passes over the rest of an element from inside its header or body: up to and including the '>'
    // that closes it, nested elements included. Inside a nested element a field runs to its ']', so the
    // fields of nested elements may hold '<' and '>'. Iterative: nesting is only counted.
    uint64_t SkipElement(uint64_t p) const {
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
        return n_;
    }

    // "WARNING:  <file>:<line>:  unknown key '<name>' skipped"; lines count from 1.
    void WarnUnknownKey(const field& name) {
        const tmlist<uint64_t>& starts = report_->line_starts;
        const uint64_t line = static_cast<uint64_t>(
            std::upper_bound(starts.begin(), starts.end(), name.begin) - starts.begin());
        Units(name, units_);
        tmsyslog::Info(kChannel, "WARNING:  %s:%u:  unknown key '%s' skipped\n", *report_->file, line,
                       units_.View());
    }

    const uint8_t* text_;
    uint64_t n_;
    bool utf8_;
    const unknown_key_report* report_;
    tmstring16 units_;  // the units of the field at hand, reused from field to field
    tm2file_load_state state_;
};

}  // namespace

bool TmDecodeUtf8Lenient(std::span<const uint8_t> bytes, tmlist<char16_t>& units) {
    units.Clear();
    if (bytes.size() > units.Capacity()) units.ClearReserve(bytes.size());
    const uint8_t* p = bytes.data();
    const uint64_t n = bytes.size();
    if (Classify(p, p + n) == text_bytes::kOther) {
        for (uint64_t i = 0; i < n; ++i) units.data[i] = p[i];
        units.count = n;
        return false;
    }
    const uint64_t skip = StartsWithByteOrderMark(p, n) ? 3 : 0;
    units.count = DecodeUtf8(p + skip, n - skip, units.data);
    return true;
}

void tm2file::WriteText(tmstring16& out, tmobject_ref source) {
    out.AppendString8("<[file][][]\n");
    AppendOpening(out, kIndentStep, source.type->name.View(), "");
    out.AppendString8("]\n");
    WriteTextMembers(out, *source.type, source.object, 2 * kIndentStep);
    AppendClosing(out, kIndentStep);
    out.AppendString8(">\n");
}

bool tm2file::ReadText(tmobject_ref target) {
    uint8_t* const bytes = buffer.data;
    const uint64_t size = buffer.Size();
    // A UTF-8 text starts after its byte-order mark; a text that is not UTF-8 is one unit per byte, a mark
    // included.
    const text_bytes kind = Classify(bytes, bytes + size);
    const bool utf8 = kind == text_bytes::kUtf8;
    const uint64_t start = utf8 && StartsWithByteOrderMark(bytes, size) ? 3 : 0;
    unknown_key_report report;
    if (warn_unknown_keys) report = {&file_name, LineStarts(bytes + start, size - start)};
    Normalise(bytes + start, size - start);
    text_reader reader(bytes + start, size - start, utf8, warn_unknown_keys ? &report : nullptr);
    // The file element's three fields, then the root element, whose fields are not read.
    const uint64_t root = reader.Find('<', reader.PastFields(0, 3));
    reader.ReadBody(reader.PastBrackets(root, 3), *target.type, target.object);
    return true;
}
