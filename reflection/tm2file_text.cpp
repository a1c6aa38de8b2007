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
// "[name][value]" shorthands, and takes malformed text as far as it goes. The text is read as 16-bit units
// decoded from UTF-8 (one unit per byte when the bytes are not UTF-8).
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tmfile_properties";
constexpr uint32_t kIndentStep = 4;

// --- UTF-8 ---

// The bytes, one unit each.
void WidenBytes(std::span<const uint8_t> bytes, tmlist<char16_t>& units) {
    for (uint64_t i = 0; i < bytes.size(); ++i) units.data[i] = bytes[i];
    units.count = bytes.size();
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
    // The kinds address elements through non-const pointers; the writers only read through them.
    void* mutable_object = const_cast<void*>(object);
    if (member.IsList() || member.IsArray()) {
        const uint64_t count = member.GetCount(object);
        for (uint64_t i = 0; i < count; ++i) {
            const void* element = member.GetElementAddress(mutable_object, i);
            if (!element) continue;
            AppendOpening(out, indent + kIndentStep, value_type.name.View(), "element");
            tmvalue_text::AppendUint64(out, i);
            out.AppendString8("]\n");
            WriteTextMembers(out, value_type, element, indent + 2 * kIndentStep);
            AppendClosing(out, indent + kIndentStep);
        }
    } else if (const void* embedded = member.GetMemberAddress(mutable_object)) {
        WriteTextMembers(out, value_type, embedded, indent + kIndentStep);
    }
    AppendClosing(out, indent);
}

// Each base's members (its own bases first), then the type's own members in registration order.
void WriteTextMembers(tmstring16& out, const tmtype_desc& type, const void* object, uint32_t indent) {
    for (uint64_t i = 0; i < type.BaseCount(); ++i) WriteTextMembers(out, type.Base(i), object, indent);
    for (uint64_t i = 0; i < type.MemberCount(); ++i)
        WriteTextMember(out, type.Member(i), type, object, indent);
}

// --- Reading ---

// CR becomes LF and TAB a blank everywhere; a line whose first units other than blanks are "//" is blanked
// up to its LF. One pass; lines are found after the CR they may end with has become LF.
void Normalise(char16_t* text, uint64_t n) {
    uint64_t i = 0;
    while (i < n) {
        // The start of a line: LFs and blanks are passed.
        for (; i < n; ++i) {
            char16_t& u = text[i];
            if (u == u'\r') u = u'\n';
            if (u == u'\t') u = u' ';
            if (u != u'\n' && u != u' ') break;
        }
        const bool comment = i + 1 < n && text[i] == u'/' && text[i + 1] == u'/';
        for (; i < n; ++i) {
            char16_t& u = text[i];
            if (u == u'\r') u = u'\n';
            if (u == u'\n') break;
            if (comment || u == u'\t') u = u' ';
        }
    }
}

// Reads elements from one decoded, normalised text into records. Every position it returns lies in
// [0, n]; n means the scan ran to the end of the text.
class text_reader {
public:
    text_reader(const char16_t* text, uint64_t n) : text_(text), n_(n) {}

    // Position of the first u at or after from; n when there is none.
    uint64_t Find(char16_t u, uint64_t from) const {
        for (uint64_t i = from; i < n_; ++i) {
            if (text_[i] == u) return i;
        }
        return n_;
    }
    // Position after the count-th ']' at or after from.
    uint64_t PastBrackets(uint64_t from, int count) const {
        uint64_t p = from;
        for (int i = 0; i < count && p < n_; ++i) p = Next(Find(u']', p));
        return p;
    }
    // Position after the count-th bracketed field ("[" ... "]") at or after from.
    uint64_t PastFields(uint64_t from, int count) const {
        uint64_t p = from;
        for (int i = 0; i < count && p < n_; ++i) p = Next(Find(u']', Find(u'[', p)));
        return p;
    }

    // Reads the children of one record from p up to and including its closing '>'.
    uint64_t ReadBody(uint64_t p, const tmtype_desc& type, void* object) {
        while (p < n_) {
            switch (text_[p]) {
                case u'<':
                    p = ReadElement(p, type, object);
                    break;
                case u'>':
                    return p + 1;
                case u'[':
                    p = ReadShorthand(p, type, object);
                    break;
                case u'/':
                    p = IsComment(p) ? SkipComment(p) : p + 1;
                    break;
                default:
                    ++p;
            }
        }
        return n_;
    }

private:
    struct field {
        uint64_t begin = 0;  // first unit inside the brackets
        uint64_t end = 0;    // the closing ']'; n when missing
    };

    uint64_t Next(uint64_t p) const { return p < n_ ? p + 1 : n_; }
    bool IsComment(uint64_t p) const { return p + 1 < n_ && text_[p] == u'/' && text_[p + 1] == u'/'; }
    // Past the LF that ends the comment's line and every LF that follows.
    uint64_t SkipComment(uint64_t p) const {
        p = Find(u'\n', p);
        while (p < n_ && text_[p] == u'\n') ++p;
        return p;
    }
    // The field that opens at the first '[' at or after from.
    field FieldAt(uint64_t from) const {
        const uint64_t open = Find(u'[', from);
        const uint64_t begin = Next(open);
        return {begin, Find(u']', begin)};
    }
    std::u16string_view Text(const field& f) const { return {text_ + f.begin, f.end - f.begin}; }
    const tmmember_desc* Lookup(const tmtype_desc& type, const field& name) const {
        return type.FindMember(TmHashUnits(text_ + name.begin, name.end - name.begin));
    }
    void Parse(const tmmember_desc& member, void* object, const field& value) {
        value_.Clear();
        value_.AppendString16(Text(value));
        member.ParseText(object, value_);
    }

    // One element "<[type][name][value]" of a record's body, from its '<'.
    uint64_t ReadElement(uint64_t p, const tmtype_desc& type, void* object) {
        const field type_field = FieldAt(p + 1);
        const field name = FieldAt(Next(type_field.end));
        const field value = FieldAt(Next(name.end));
        if (value.end >= n_) return n_;
        const uint64_t after = value.end + 1;
        const tmmember_desc* member = Lookup(type, name);
        if (!member) return SkipElement(after);
        if (!member->IsCompound()) {
            Parse(*member, object, value);
            return Next(Find(u'>', after));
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

    // The element records of a list or an array, up to the container's closing '>'. element(k) gives the
    // record the k-th child is read into; a null record (a full fixed list, an index past an array's
    // count) passes the child over.
    template <class ElementAt>
    uint64_t ReadChildElements(uint64_t p, const tmtype_desc& element_type, ElementAt element_at) {
        uint64_t index = 0;
        while (p < n_) {
            const char16_t u = text_[p];
            if (u == u'>') return p + 1;
            if (u == u'<') {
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
        const field name{p + 1, Find(u']', p + 1)};
        if (name.end >= n_) return n_;
        const tmmember_desc* member = Lookup(type, name);
        if (!member) {
            tmsyslog::Info(kChannel, "WARNING:  property '%s' is not a member of type '%s'.\n", Text(name),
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
            const char16_t u = text_[p];
            if (u == u'>') {
                if (depth == 0) return p + 1;
                --depth;
                ++p;
            } else if (u == u'<') {
                ++depth;
                ++p;
            } else if (u == u'[' && depth > 0) {
                p = Next(Find(u']', p + 1));
            } else {
                p = IsComment(p) ? SkipComment(p) : p + 1;
            }
        }
        return n_;
    }

    const char16_t* text_;
    uint64_t n_;
    tmstring16 value_;  // the value text handed to a member kind, reused from element to element
    tm2file_load_state state_;
};

}  // namespace

bool TmDecodeUtf8Lenient(std::span<const uint8_t> bytes, tmlist<char16_t>& units) {
    units.Clear();
    if (bytes.size() > units.Capacity()) units.ClearReserve(bytes.size());
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    if (bytes.size() >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf) p += 3;
    char16_t* out = units.data;
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word = 0;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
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
        // Well-formed sequences only (no overlong forms, surrogates or code points above U+10FFFF): the
        // second byte's range depends on the lead byte.
        int length = 0;
        uint32_t code = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
            if (lead == 0xe0) low = 0xa0;
            if (lead == 0xed) high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xf0) low = 0x90;
            if (lead == 0xf4) high = 0x8f;
        }
        bool valid = length > 0 && end - p >= length && p[1] >= low && p[1] <= high;
        for (int k = 2; valid && k < length; ++k) valid = (p[k] & 0xc0) == 0x80;
        if (!valid) {
            WidenBytes(bytes, units);
            return false;
        }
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
    units.count = static_cast<uint64_t>(out - units.data);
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
    tmlist<char16_t> units;
    TmDecodeUtf8Lenient(buffer.Span(), units);
    Normalise(units.data, units.Count());
    text_reader reader(units.data, units.Count());
    // The file element's three fields, then the root element, whose fields are not read.
    const uint64_t root = reader.Find(u'<', reader.PastFields(0, 3));
    reader.ReadBody(reader.PastBrackets(root, 3), *target.type, target.object);
    return true;
}
