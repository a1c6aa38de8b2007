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
// The writer is strict and refuses a value that no reader could get back whole (the form has no escapes: a
// ']', a TAB, a CR, a line starting with "//", a lone surrogate; see tm2file::WriteText); list strings that
// a bare token would not give back go in quotes or parentheses, which the reader's tokens understand. The
// reader reads every text as the form says: it reads values by their member's kind whatever the type field
// says, takes list children as elements in the order of appearance, skips unknown elements (iteratively,
// whatever they nest), reads each element in turn (a member given again takes the later value), reads
// nothing after the root element, and accepts "//" comments and bare "[name][value]" shorthands. Whatever it
// reads otherwise than the writer would have written it, it names in one warning line with the file and the
// line: an unknown name (once per name), a type field other than the member's, text between an element's
// fields, a list child of another type or number, a value text in another form or one its member cannot hold
// as it is (the member kind tells which), a TAB or a lone CR inside a value (read as a blank and a line
// break; a CR LF pair is one line break there as anywhere), a member given twice, text outside the
// elements. Only a text without a reading fails, with a line naming the file and the line: one that ends
// inside an element, or whose element header runs across a line break into the next element (a ']' lost).
//
// The text is 16-bit units decoded from UTF-8 (foundation/tmutf8.h), or, as the form says, one unit per
// byte when any byte is not part of a well-formed UTF-8 sequence; such a text is named in one warning with
// the line and column of the first such byte. A byte-order mark in front is passed over either way. Every
// character the reader looks for is ASCII, and in both decodings an ASCII byte is exactly one unit of the
// same value and no other byte is, so the reader scans the bytes themselves and decodes only the fields
// it hands on: a name to hash, a value to its member kind.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_lines.h"
#include "reflection/tm2file_read_path.h"
#include "reflection/tmprimitives.h"

namespace {

constexpr tmhashname kTextChannel = "tmfile_properties";
constexpr uint32_t kIndentStep = 4;

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t LoadWord(const uint8_t* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return word;
}

bool IsAscii(std::string_view text) {
    return TmUtf8IsAscii(reinterpret_cast<const uint8_t*>(text.data()), text.size());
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

// What in a value text the reader would not give back as written, in the words of a save's refusal (after
// "holds"); empty when it holds nothing of the kind. The form has no escapes: a ']' ends the value, the
// reader turns a TAB into a blank and a CR into a line end and blanks a line whose first characters other
// than blanks are "//" (the value starts on its element's line, so only after a line end of its own), and
// UTF-8 has no lone surrogate.
std::string_view TextFormLoss(std::u16string_view value) {
    for (uint64_t i = 0; i < value.size(); ++i) {
        const char16_t u = value[i];
        if (u == u']') return "']', which the text form cannot hold";
        if (u == u'\t') return "a TAB, which the text form reads as a blank";
        if (u == u'\r') return "a CR, which the text form reads as a line end";
        if (u == u'/' && i + 1 < value.size() && value[i + 1] == u'/') {
            for (uint64_t j = i; j > 0 && (value[j - 1] == u' ' || value[j - 1] == u'\n'); --j) {
                if (value[j - 1] == u'\n')
                    return "a line starting with \"//\", which the text form reads as a comment";
            }
        }
        if (u >= 0xd800 && u < 0xe000) {
            const bool pair =
                u < 0xdc00 && i + 1 < value.size() && value[i + 1] >= 0xdc00 && value[i + 1] < 0xe000;
            if (!pair)
                return "a lone surrogate (a byte of a name that is not UTF-8), which UTF-8 cannot hold";
            ++i;
        }
    }
    return {};
}

void WriteTextMembers(tmstring16& out, const tmtype_desc& type, const void* object, uint32_t indent,
                      tmunwritable& unwritable);

void WriteTextMember(tmstring16& out, const tmmember_desc& member, const tmtype_desc& type,
                     const void* object, uint32_t indent, tmunwritable& unwritable) {
    const tmstring8 type_name = member.GetTypeName();
    AppendOpening(out, indent, type_name.View(), member.name.View());
    if (!member.IsCompound()) {
        const uint64_t value_start = out.Length();
        const std::string_view loss = member.WriteText(out, object);
        if (!unwritable.member)
            unwritable.Note(type, member,
                            !loss.empty() ? loss : TextFormLoss(out.View().substr(value_start)));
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
                      tmunwritable& unwritable) {
    for (uint64_t i = 0; i < type.BaseCount(); ++i)
        WriteTextMembers(out, type.Base(i), object, indent, unwritable);
    for (uint64_t i = 0; i < type.MemberCount(); ++i) {
        WriteTextMember(out, type.Member(i), type, object, indent, unwritable);
    }
}

// --- Reading ---

// What normalising changed that the reader still tells: the line breaks of CR LF pairs, the TABs and lone
// CRs that became blanks and line ends, and zero bytes.
struct normalise_marks {
    tmlist<uint64_t> crlf;     // the positions of the CRs of CR LF pairs, now LFs
    tmlist<uint64_t> changed;  // a bit per byte, made at the first: the TABs and lone CRs
    bool zero = false;         // the text holds a zero byte outside comments

    // Marks the byte at position `at` of a text of n bytes as changed.
    void Change(uint64_t at, uint64_t n) {
        if (changed.IsEmpty()) changed.Resize(n / 64 + 1);
        changed[at / 64] |= uint64_t{1} << (at % 64);
    }
    // The first changed position in [begin, end); end when there is none.
    uint64_t FirstChanged(uint64_t begin, uint64_t end) const {
        if (changed.IsEmpty() || begin >= end) return end;
        for (uint64_t word = begin / 64; word * 64 < end; ++word) {
            uint64_t bits = changed[word];
            if (word == begin / 64) bits &= ~uint64_t{0} << (begin % 64);
            if (bits == 0) continue;
            const uint64_t at = word * 64 + static_cast<uint64_t>(__builtin_ctzll(bits));
            return at < end ? at : end;
        }
        return end;
    }
};

// True when any of the Size bytes at p (16 or 64) may be a CR, a TAB, a '/' or a zero byte (the bytes
// Normalise may change or marks), or, with NonAscii, above 127.
template <int Size, bool NonAscii>
bool MayNeedNormalising(const uint8_t* p) {
    typedef uint8_t bytes16 __attribute__((vector_size(16)));
    bytes16 found = {};
    for (int k = 0; k < Size; k += 16) {
        bytes16 v;
        std::memcpy(&v, p + k, sizeof v);
        // CR, TAB and the zero byte are among the bytes up to CR other than LF (the others are rare, and
        // the byte-wise path passes over them as it does over any byte).
        found |= ((v <= '\r') & (v != '\n')) | (v == '/');
        if constexpr (NonAscii) found |= v;
    }
    uint64_t words[2];
    std::memcpy(words, &found, sizeof words);
    return ((words[0] | words[1]) & (NonAscii ? kHighBits : ~uint64_t{0})) != 0;
}

// A CR turns into an LF; a CR that was followed by an LF is remembered (its position in crlf), so that
// the pair still counts as one line break, and a lone one is marked as changed.
inline void CarriageReturnToLineFeed(uint8_t* p, const uint8_t* text, const uint8_t* end,
                                     normalise_marks& marks) {
    const uint64_t at = static_cast<uint64_t>(p - text);
    if (end - p >= 2 && p[1] == '\n') {
        marks.crlf.Add(at);
    } else {
        marks.Change(at, static_cast<uint64_t>(end - text));
    }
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
normalise_stop BlankComment(uint8_t* p, const uint8_t* text, uint8_t* const end, normalise_marks& marks) {
    for (; p < end; ++p) {
        if (StopAtNonAscii && *p >= 0x80) return {p, true};
        if (*p == '\r') CarriageReturnToLineFeed(p, text, end, marks);
        if (*p == '\n') return {p, false};
        *p = ' ';
    }
    return {end, false};
}

// CR becomes LF and TAB a blank everywhere, values included, and a line whose first units other than
// blanks are "//" is blanked up to its LF: such a "//" has only blanks between it and the LF before it (or
// the start). One pass over the text from `from` on (everything before it is normalised already, and
// from.in_comment goes on blanking a comment there), in steps of 64 or 16 bytes where there is nothing to
// change. What it changes and the zero bytes it meets go to marks. With StopAtNonAscii the pass stops before
// the first byte above 127 and tells where (the end of the text when there is none), so that the bytes from
// there on can still be classified as they were.
template <bool StopAtNonAscii>
normalise_stop Normalise(uint8_t* const text, uint64_t n, normalise_stop from, normalise_marks& marks) {
    uint8_t* const end = text + n;
    uint8_t* p = from.at;
    if (from.in_comment) {
        const normalise_stop stop = BlankComment<StopAtNonAscii>(p, text, end, marks);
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
        if (*p == '\r') CarriageReturnToLineFeed(p, text, end, marks);
        if (*p == '\t') {
            *p = ' ';
            marks.Change(static_cast<uint64_t>(p - text), n);
        }
        if (*p == 0) marks.zero = true;
        if (*p == '/' && end - p >= 2 && p[1] == '/') {
            const uint8_t* start = p;  // everything before p is normalised already
            while (start > text && start[-1] == ' ') --start;
            if (start == text || start[-1] == '\n') {
                const normalise_stop stop = BlankComment<StopAtNonAscii>(p, text, end, marks);
                if (stop.in_comment) return stop;
                p = stop.at;
                continue;
            }
        }
        ++p;
    }
    return {end, false};
}

// A text made ready for text_reader: its bytes from `start` on (past a byte-order mark) normalised in place.
struct normalised_text {
    uint64_t start = 0;
    bool utf8 = false;  // UTF-8 beyond ASCII; else each byte is one unit
    normalise_marks marks;
    uint64_t ill_formed_at = 0;      // from start: the first byte that is not part of a well-formed sequence
    uint64_t ill_formed_column = 0;  // its column in characters from 1; 0: every byte is well-formed
    uint8_t ill_formed_byte = 0;
};

// An ASCII text, the usual one, is normalised in the pass that finds it ASCII. At the first byte above 127
// the kind of the text is that of the bytes from there on (those before are ASCII), found before
// normalising changes them. The text starts after a byte-order mark, and one that is not UTF-8 is one unit
// per byte, its first byte that is not told by line and column.
void NormaliseText(uint8_t* const bytes, uint64_t size, normalised_text& text) {
    const normalise_stop ascii_end = Normalise<true>(bytes, size, {bytes, false}, text.marks);
    if (ascii_end.at == bytes + size) return;
    const uint64_t ascii = static_cast<uint64_t>(ascii_end.at - bytes);
    const tmutf8_check check = TmUtf8Classify(ascii_end.at, size - ascii);
    text.utf8 = check.kind == tmutf8_kind::kUtf8;
    // Only where the first byte is not ASCII.
    const uint64_t start = TmUtf8StartsWithByteOrderMark(bytes, size) ? 3 : 0;
    text.start = start;
    if (check.kind == tmutf8_kind::kOther) {
        // The column from the line's start (a LF, or a CR, also one the pass turned into a LF), over the
        // bytes as they were: well-formed UTF-8 up to the byte.
        const uint64_t at = ascii + check.ill_formed_at;
        uint64_t line = at;
        while (line > start && bytes[line - 1] != '\n' && bytes[line - 1] != '\r') --line;
        text.ill_formed_at = at - start;
        text.ill_formed_column = TmUtf8CharacterCount(bytes + line, at - line) + 1;
        text.ill_formed_byte = bytes[at];
    }
    normalise_stop from = ascii_end;
    if (start > 0) from = {bytes + start, false};
    Normalise<false>(bytes + start, size - start, from, text.marks);
}

// One step of a path to a value (TmSourceLineOf): a member name's hash and, for a list, a position.
struct path_step {
    uint64_t hash = 0;
    bool indexed = false;
    uint64_t index = 0;
};

// "name", "name[3]", joined by '.'; false for anything else (an empty name, a bracket left open, a position
// that is no decimal number).
bool ParsePath(std::string_view path, tmlist<path_step, 8>& steps) {
    while (true) {
        const uint64_t name_end = std::min(path.find_first_of(".[]"), path.size());
        if (name_end == 0) return false;
        path_step step{TmHashUnits(path.data(), name_end)};
        path.remove_prefix(name_end);
        if (!path.empty() && path[0] == '[') {
            const uint64_t close = path.find(']');
            if (close == std::string_view::npos || close == 1) return false;
            const auto [end, ec] = std::from_chars(path.data() + 1, path.data() + close, step.index);
            if (ec != std::errc{} || end != path.data() + close) return false;
            step.indexed = true;
            path.remove_prefix(close + 1);
        }
        steps.Add(step);
        if (path.empty()) return true;
        if (path[0] != '.') return false;
        path.remove_prefix(1);
    }
}

// Why a text has no reading; the first one found ends the read.
enum class text_fault {
    kNone,
    kEndsOpen,     // the text ends inside an element (a file cut short, a '>' missing)
    kFieldAcross,  // an element's type or name field runs across a line break into the next element
};

// The characters of a text shown in a warning or a failure line at most.
constexpr uint64_t kShown = 40;

// Reads elements from one normalised text into records, as the text form says, and names in one warning
// each (file, line, member, what was read) every reading that the writer would never have produced. Every
// position it returns lies in [0, n]; n means the scan ran to the end of the text. Only a text without a
// reading fails: one that ends inside an element, or whose element header (type and name field) runs across
// a line break into the next element; the first such place is kept as the reader's fault, and every scan
// then ends.
class text_reader {
public:
    // utf8: the text holds UTF-8 sequences beyond ASCII, else each byte is one unit. marks: what
    // normalising changed (Normalise). file: the name the lines give.
    text_reader(const uint8_t* text, uint64_t n, bool utf8, const normalise_marks& marks,
                const tmfilename& file)
        : text_(text),
          n_(n),
          utf8_(utf8),
          marked_(!marks.crlf.IsEmpty() || !marks.changed.IsEmpty() || marks.zero),
          marks_(marks),
          crlf_(marks.crlf),
          file_(file) {}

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

    // The file element's fields and the root element's header (the root element is the first element after
    // them): where the root's body begins. n when there is no root element (named; nothing to read) or the
    // text has no reading there (the fault kept).
    uint64_t RootBody() {
        // The file element's three bracketed fields.
        uint64_t fields_end = 0;
        for (int field = 0; field < 3; ++field) {
            const uint64_t close = Find(']', Find('[', fields_end));
            if (close >= n_) return Fail(n_, text_fault::kEndsOpen);
            fields_end = close + 1;
        }
        if (!HeaderFits(0, fields_end - 1)) return n_;
        // What lies before the root element is not read.
        const uint64_t p = SkipSpace(fields_end);
        const uint64_t root = Find('<', p);
        if (root >= n_) {
            WarnPlain(p, "no root element, nothing read", Span(p, n_));
            return n_;
        }
        if (p < root) WarnPlain(p, "text before the root element not read", Span(p, root));
        // The root element's fields are not read; its type field is only kept for RootType.
        root_type_ = FieldAt(root + 1);
        // A root of another type than the one required is left unread, for the caller to refuse.
        if (required_root_ != 0 && root_type_.end < n_ && Hash(root_type_) != required_root_) return n_;
        const uint64_t body = PastFields(root + 1, 3);
        if (body >= n_) return Fail(n_, text_fault::kEndsOpen);
        if (!HeaderFits(root, body - 1)) return n_;
        return body;
    }

    // Reads the whole text: the root element into the target, and what follows it. False with the fault
    // kept when the text has no reading.
    bool ReadFile(const tmtype_desc& type, void* object) {
        const uint64_t body = RootBody();
        if (body >= n_) return fault_ == text_fault::kNone;
        uint64_t p = ReadBody(body, type, object);
        if (fault_ != text_fault::kNone) return false;
        // The root's '>' ends the reading: the file element's '>' and whatever follows it are not read.
        p = SkipSpace(p);
        if (p >= n_) {
            WarnPlain(n_, "the file element is not closed by '>'", Span(n_, n_));
            return true;
        }
        if (text_[p] == '>') p = SkipSpace(p + 1);
        if (p < n_) WarnPlain(p, "text after the root element not read", Span(p, n_));
        return true;
    }

    // Reads the children of one record from p up to and including its closing '>'.
    uint64_t ReadBody(uint64_t p, const tmtype_desc& type, void* object) {
        members_read read;
        return WalkBody(
            p, [&](uint64_t at) { return ReadElement(at, type, object, read); },
            [&](uint64_t at) { return ReadShorthand(at, type, object, read); });
    }
    // A record's body from p up to and including its closing '>': element(at) takes each element from its
    // '<', shorthand(at) each bare "[name][value]" pair from its '[', and each returns where the walk goes
    // on; blanks, line ends and comments are passed over, other text is named and passed over.
    template <class Element, class Shorthand>
    uint64_t WalkBody(uint64_t p, Element element, Shorthand shorthand) {
        while (p < n_) {
            switch (text_[p]) {
                case '<':
                    p = element(p);
                    break;
                case '>':
                    return p + 1;
                case '[':
                    p = shorthand(p);
                    break;
                case ' ':
                    p = SkipBlanks(p + 1);
                    break;
                case '\n':
                    ++p;
                    break;
                default:
                    p = IsComment(p) ? SkipComment(p) : PastStrayText(p, true);
            }
        }
        return Fail(n_, text_fault::kEndsOpen);
    }

    // ReadFile reads no root element whose type name has another hash than this (0: any type).
    void RequireRoot(uint64_t name_hash) { required_root_ = name_hash; }
    // The lines about names say what to write instead (tm2file::strict).
    void SetStrict(bool on) { strict_ = on; }

    // The type the root element names: the hash of its type field and the field's bytes; 0 and empty when
    // the text has no root element.
    void RootType(uint64_t& id, tmstring8& name) {
        const bool found = root_type_.begin > 0 && root_type_.end < n_;
        id = found ? Hash(root_type_) : 0;
        name.Clear();
        if (found) name.AppendString8(Bytes(root_type_));
    }

    // "WARNING:  <file>:<line>:  column <c>: byte 0x<hh> is not UTF-8: ...": the first byte of the text (at
    // p, in the column counted in characters from 1) that is not part of a well-formed sequence, which makes
    // the whole text read one byte per character.
    void WarnNotUtf8(uint64_t p, uint64_t column, uint8_t byte) {
        Warn(p, {}, "column %u: byte 0x%s is not UTF-8: the whole text is read one byte per character",
             column, tmstring8::InitFromUint64(byte, 2, 16));
    }
    // The readers' warnings go to held instead of the log (tm2file::held_warnings).
    void HoldWarnings(tmlist<tm2file_warning>* held) { held_ = held; }

    // --- Locating values (TmSourceLookUp) ---
    // The elements of a text are walked as ReadFile reads them, following only the paths' members; nothing
    // is read into records and nothing is named in a warning. Without the record types, an element's kind
    // is told by what follows its value field: a value's '>' (also an empty container's), or a body of
    // elements, which a list's position counts in the order of appearance. Elements off every path are
    // passed over as the reader passes over an unknown one (SkipElement), so that the walk nests no deeper
    // than the longest path. Every path is followed in the one walk: an element that several name is
    // followed once for all of them, a list's children walked once for all the positions asked of it.

    // What the walk finds of one path.
    struct path_lookup {
        std::span<const path_step> steps;
        uint64_t line = 0;  // the line (from 1) at which the value at the path begins; 0: none
        // The text of the value at the path, between its brackets, where the path ends at a value (not at
        // an element with a body, nor at one of a value's tokens): its first byte and its closing ']';
        // value_begin at the text's end: none.
        uint64_t value_begin = 0;
        uint64_t value_end = 0;
    };

    // Locates every path of lookups in one walk of the root's body: each gets the line and value a walk
    // for it alone would give.
    void LocatePaths(std::span<path_lookup> lookups) {
        quiet_ = true;
        lookups_ = lookups;
        std::vector<size_t> these;
        for (size_t k = 0; k < lookups.size(); ++k) {
            lookups[k].value_begin = n_;
            lookups[k].value_end = n_;
            if (!lookups[k].steps.empty()) these.push_back(k);
        }
        const uint64_t body = RootBody();
        if (body >= n_ || these.empty()) return;
        std::vector<uint64_t> lines(these.size(), 0);
        LocateInBody(body, these, 0, lines);
        for (size_t i = 0; i < these.size(); ++i) lookups[these[i]].line = lines[i];
    }
    // The text of a value LocatePaths found; false for none.
    bool ValueText(const path_lookup& lookup, std::string_view& value) const {
        const field found{lookup.value_begin, lookup.value_end};
        if (found.begin >= n_ || found.end > n_ || found.end < found.begin) return false;
        value = Bytes(found);
        return true;
    }

    // The first string value read with a NUL character: its line (0: none) and its member.
    uint64_t NulLine() const { return zero_line_; }
    const tmmember_desc* NulMember() const { return zero_member_; }

    text_fault Fault() const { return fault_; }
    uint64_t FaultAt() const { return fault_at_; }
    // The header that runs across its line (from its '<'), shown as in a warning; `cut` tells whether
    // units were left out at the end.
    tmstring16 FaultText(bool& cut) { return Shown(fault_span_, 0, cut); }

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

    // Keeps the first fault; returns n, which ends every scan.
    uint64_t Fail(uint64_t at, text_fault fault) {
        if (fault_ == text_fault::kNone) {
            fault_ = fault;
            fault_at_ = at;
        }
        return n_;
    }

    uint64_t Next(uint64_t p) const { return p < n_ ? p + 1 : n_; }
    // Position after the count-th ']' at or after from.
    uint64_t PastFields(uint64_t from, int count) const {
        uint64_t p = from;
        for (int i = 0; i < count && p < n_; ++i) p = Next(Find(']', p));
        return p;
    }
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
    field Span(uint64_t begin, uint64_t end) const { return {std::min(begin, n_), std::min(end, n_)}; }

    // An element's header from its '<' (or the file element's start) to the ']' at `last` that ends its last
    // field before the value: no writer puts '<', '>' or a line break there, and no reading gives them a
    // meaning: a ']' was lost and the field ran on into the next element. False with the fault kept.
    bool HeaderFits(uint64_t open, uint64_t last) {
        uint64_t p = open + 1;
        for (; p + 16 <= last; p += 16) {
            if (HoldsHeaderEnd(text_ + p)) break;
        }
        for (; p < last; ++p) {
            const uint8_t c = text_[p];
            if (c == '<' || c == '>' || c == '\n') {
                Fail(open, text_fault::kFieldAcross);
                fault_span_ = {open, last};
                return false;
            }
        }
        return true;
    }
    // True when any of the 16 bytes at p is a '<', a '>' or an LF.
    static bool HoldsHeaderEnd(const uint8_t* p) {
        typedef uint8_t bytes16 __attribute__((vector_size(16)));
        bytes16 v;
        std::memcpy(&v, p, sizeof v);
        const bytes16 found = (v == '<') | (v == '>') | (v == '\n');
        uint64_t words[2];
        std::memcpy(words, &found, sizeof words);
        return (words[0] | words[1]) != 0;
    }

    // The field's 16-bit units into out.
    void Units(const field& f, tmstring16& out) const { Units(Bytes(f), out); }
    // The 16-bit units of bytes of the text (or of a copy of them) into out.
    void Units(std::string_view text, tmstring16& out) const {
        const uint64_t n = text.size();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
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
    // The position of unit k of a field (each byte one unit, or as UTF-8 decodes); the field's end when it
    // has fewer units.
    uint64_t ByteOfUnit(const field& f, uint64_t k) const {
        if (!utf8_) return std::min(f.begin + k, f.end);
        return f.begin + TmUtf8OffsetOfUnit(text_ + f.begin, f.end - f.begin, k);
    }

    // --- Warnings ---

    // A field's text from unit `from` on, at most kShown units, each LF shown as a blank and every other
    // unit below 32 as '?'; `cut` tells whether units were left out at the end.
    tmstring16 Shown(const field& f, uint64_t from, bool& cut) {
        const pair_span pairs = PairsIn(f);
        if (pairs.first == pairs.last) {
            Units(f, units_);
        } else {
            Units(WithoutPairCrs(f, pairs).View(), units_);
        }
        from = std::min<uint64_t>(from, units_.Length());
        const uint64_t n = std::min(kShown, units_.Length() - from);
        cut = units_.Length() - from > n;
        tmstring16 shown = tmstring16::FromView(units_.View().substr(from, n));
        for (uint64_t i = 0; i < shown.Length(); ++i) {
            if (shown[i] < u' ') shown.Data()[i] = shown[i] == u'\n' ? u' ' : u'?';
        }
        return shown;
    }
    // A warning "<file>:<line>:  <words>" about the element at `path` (empty: none), its words formatted
    // as the log formats a line (TmReadWarning).
    template <class... A>
    void Warn(uint64_t at, std::string_view path, std::string_view format, const A&... args) {
        tmstring8 place;
        tmsyslog::ConvertMessage("%s:%u:", tmsyslog::MakeArgs(file_, LineOf(at)), place);
        tmstring8 words;
        tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), words);
        TmReadWarning(kTextChannel, held_, place.View(), words.View(), path);
    }
    // The path of the record being read, or of its member `name` (only where warnings are held).
    tmstring8 PathOf(std::string_view name = {}) const { return path_.Of(held_ != nullptr, name); }
    // The path of element `index` of the list or array being read.
    tmstring8 ChildPathOf(uint64_t index) { return path_.OfElement(held_ != nullptr, index); }

    // "WARNING:  <file>:<line>:  <what>: '<text>'" about the text, not a member.
    void WarnPlain(uint64_t at, std::string_view what, const field& text) {
        if (quiet_) return;
        bool cut = false;
        const tmstring16 shown = Shown(text, 0, cut);
        Warn(at, PathOf().View(), "%s: '%s'%s", what, shown.View(), cut ? "..." : "");
    }
    // "WARNING:  <file>:<line>:  '<member>': <what>: '<text>'", the text from unit `from` of the field.
    void WarnMember(uint64_t at, const tmmember_desc& member, std::string_view what, const field& text,
                    uint64_t from = 0) {
        bool cut = false;
        const tmstring16 shown = Shown(text, from, cut);
        Warn(at, PathOf(member.name.View()).View(), "'%s': %s: '%s'%s", member.name, what, shown.View(),
             cut ? "..." : "");
    }
    // A value's departure from the writer's form, as its kind's parser found it (read), named from the
    // departure's unit. Strict, the file is refused for it: the line names the departure without saying how
    // the value reads, and for a bool gives the two elements to write instead ("'debug_write': neither true
    // nor false: 'yes': write <[bool][debug_write][true]> or <[bool][debug_write][false]>").
    void WarnValue(uint64_t at, const tmmember_desc& member, const tmvalue_read& read, const field& value) {
        if (!strict_) return WarnMember(at, member, TmValueReadWords(read).View(), value, read.at);
        bool cut = false;
        const tmstring16 shown = Shown(value, read.at, cut);
        tmstring8 fix;
        if (read.oddity == tmvalue_oddity::kReadAsTrue || read.oddity == tmvalue_oddity::kReadAsFalse) {
            const tmstring8 type_name = member.GetTypeName();
            for (const char* word : {"true", "false"}) {
                fix.AppendString8(fix.IsEmpty() ? ": write <[" : " or <[");
                fix.AppendString8(type_name.View());
                fix.AppendString8("][");
                fix.AppendString8(member.name.View());
                fix.AppendString8("][");
                fix.AppendString8(word);
                fix.AppendString8("]>");
            }
        }
        Warn(at, PathOf(member.name.View()).View(), "'%s': %s: '%s'%s%s", member.name,
             TmValueDepartureWords(read), shown.View(), cut ? "..." : "", fix);
    }
    // "WARNING:  <file>:<line>:  unknown key '<name>' skipped", once per name and file. Strict, what to
    // write instead: "unknown key '<name>' in '<record>': did you mean '<key>'?" with the record's nearest
    // key, or "...: its keys are <key>, <key>, ..." when none is near.
    void WarnUnknownKey(const field& name, const tmtype_desc& type) {
        const uint64_t hash = Hash(name);
        if (TmIsSilentlySkipped(hash, type)) return;
        for (const uint64_t warned : warned_) {
            if (warned == hash) return;
        }
        warned_.Add(hash);
        Units(name, units_);
        if (!strict_) {
            const tmstring8 key = units_.ToUtf8();
            Warn(name.begin, PathOf(key.View()).View(), "unknown key '%s' skipped", units_.View());
            return;
        }
        tmlist<std::string_view, 16> keys;
        AddKeys(type, keys);
        const std::string_view nearest = TmNearestName(Bytes(name), keys.Span());
        tmstring8 fix;
        if (!nearest.empty()) {
            fix.AppendString8("did you mean '");
            fix.AppendString8(nearest);
            fix.AppendString8("'?");
        } else {
            fix.AppendString8(keys.IsEmpty() ? "it has no keys" : "its keys are ");
            for (uint64_t i = 0; i < keys.Count(); ++i) {
                if (i > 0) fix.AppendString8(", ");
                fix.AppendString8(keys[i]);
            }
        }
        const tmstring8 key = units_.ToUtf8();
        Warn(name.begin, PathOf(key.View()).View(), "unknown key '%s' in '%s': %s", units_.View(), type.name,
             fix);
    }
    // The names of the type's members, its own in registration order, then its bases' (as FindMember
    // searches them).
    static void AddKeys(const tmtype_desc& type, tmlist<std::string_view, 16>& keys) {
        for (uint64_t i = 0; i < type.MemberCount(); ++i) keys.Add(type.Member(i).name.View());
        for (uint64_t i = 0; i < type.BaseCount(); ++i) AddKeys(type.Base(i), keys);
    }
    // Strict: "WARNING:  <file>:<line>:  '<key>': its type tag is '<tag>', not '<given>': write <[<tag>]...",
    // the element as it is to be written (write: its opening up to the value, which a value element shows
    // as given, cut as a warning cuts it). subject: "'<key>'", or "'<list>': element <n>".
    void WarnTypeTag(uint64_t at, std::string_view path, std::string_view subject, std::string_view tag,
                     const field& given, std::string_view write, const field* value) {
        bool cut = false;
        const tmstring16 shown = value ? Shown(*value, 0, cut) : tmstring16();
        tmstring16 given_units;
        Units(given, given_units);
        Warn(at, path, "%s: its type tag is '%s', not '%s': write %s%s%s%s", subject, tag, given_units.View(),
             write, shown.View(), cut ? "..." : "", value ? "]>" : "");
    }

    // Text between elements, which no reading takes: named, then passed over from its first unit up to the
    // next element, '>', line end or comment, or (in a record's body, where it opens a shorthand) '['.
    uint64_t PastStrayText(uint64_t p, bool in_body) {
        uint64_t end = p + 1;
        while (end < n_ && text_[end] != '<' && text_[end] != '>' && !(in_body && text_[end] == '[') &&
               text_[end] != '\n' && !IsComment(end))
            ++end;
        WarnPlain(p, "text between elements not read", Span(p, end));
        return end;
    }

    // A member a body gives again: each element is read in turn, into what the earlier one left
    // (TmGivenAgainText).
    void NoteGiven(const tmmember_desc& member, members_read& read, uint64_t at, const field& shown) {
        for (const tmmember_desc* given : read) {
            if (given != &member) continue;
            WarnMember(at, member, TmGivenAgainText(member), shown);
            return;
        }
        read.Add(&member);
    }

    // Hands the value's text to the member's kind. A text that departs from the writer's form is named,
    // from the token where it does. A text that normalising changed or that holds a zero byte is read by
    // ParseMarked.
    void Parse(const tmmember_desc& member, void* object, const field& value) {
        if (marked_) [[unlikely]] {
            return ParseMarked(member, object, value);
        }
        const tmvalue_read read = ParseBytes(member, object, Bytes(value));
        if (read.IsWritersForm()) return;
        WarnValue(ByteOfUnit(value, read.at), member, read, value);
    }
    // The member's kind reads the text: as bytes when each byte is one unit.
    tmvalue_read ParseBytes(const tmmember_desc& member, void* object, std::string_view bytes) {
        if (!utf8_ || IsAscii(bytes)) return member.ParseTextBytes(object, bytes, units_);
        Units(bytes, units_);
        return member.ParseText(object, units_);
    }

    // Parse for a text with marks. A TAB or a lone CR inside the value (read as a blank and a line break,
    // which the writer never writes) is named; the first string holding a zero byte is kept (NulLine: the
    // writer writes one in 16-bit and fixed strings, but no output of an airport holds one); a CR LF pair
    // inside the value reads as one line break, as it does between elements: the value's text leaves out
    // its CR.
    [[gnu::noinline]] void ParseMarked(const tmmember_desc& member, void* object, const field& value) {
        const uint64_t changed = marks_.FirstChanged(value.begin, value.end);
        if (changed < value.end) {
            WarnMember(changed, member,
                       text_[changed] == ' ' ? "a TAB inside the value, read as a blank"
                                             : "a CR inside the value, read as a line break",
                       value);
        }
        if (marks_.zero && zero_line_ == 0 && HoldsText(member)) {
            if (const void* zero = std::memchr(text_ + value.begin, 0, value.end - value.begin)) {
                zero_line_ = LineOf(static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - text_));
                zero_member_ = &member;
            }
        }
        const pair_span pairs = PairsIn(value);
        if (pairs.first == pairs.last) {
            const tmvalue_read read = ParseBytes(member, object, Bytes(value));
            if (read.IsWritersForm()) return;
            WarnValue(ByteOfUnit(value, read.at), member, read, value);
            return;
        }
        const tmstring8 compact = WithoutPairCrs(value, pairs);
        const tmvalue_read read = ParseBytes(member, object, compact.View());
        if (read.IsWritersForm()) return;
        // Where the departure stands in the text, past the CRs left out before it.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(compact.View().data());
        uint64_t at = value.begin + (utf8_ ? TmUtf8OffsetOfUnit(bytes, compact.Length(), read.at)
                                           : std::min<uint64_t>(read.at, compact.Length()));
        for (const uint64_t* pair = pairs.first; pair != pairs.last && *pair <= at; ++pair) ++at;
        WarnValue(at, member, read, value);
    }
    // The CR LF pairs whose CRs lie inside a field (positions in crlf_).
    struct pair_span {
        const uint64_t* first = nullptr;
        const uint64_t* last = nullptr;
    };
    pair_span PairsIn(const field& f) const {
        if (crlf_.IsEmpty()) return {};
        pair_span pairs;
        pairs.first = std::lower_bound(crlf_.begin(), crlf_.end(), f.begin);
        pairs.last = pairs.first;
        while (pairs.last != crlf_.end() && *pairs.last < f.end) ++pairs.last;
        return pairs;
    }
    // The field's bytes without the CRs of its CR LF pairs: its text as it reads.
    tmstring8 WithoutPairCrs(const field& f, const pair_span& pairs) const {
        tmstring8 compact;
        compact.Reserve(f.end - f.begin);
        uint64_t from = f.begin;
        for (const uint64_t* pair = pairs.first; pair != pairs.last; ++pair) {
            compact.AppendString8(Bytes({from, *pair}));
            from = *pair + 1;
        }
        compact.AppendString8(Bytes({from, f.end}));
        return compact;
    }
    // True for a member that holds text: a string, or a list or an array of them.
    static bool HoldsText(const tmmember_desc& member) {
        const tmtype_desc* type = member.GetValueType();
        if (!type) return false;
        return type->id == tmtype_id::kString8 || type->id == tmtype_id::kString8u ||
               type->id == tmtype_id::kStringt8c || type->id == tmtype_id::kStringt16c;
    }

    // The three fields of an element "<[type][name][value]".
    struct element_head {
        field type;
        field name;
        field value;
    };
    // The fields of the element from its '<'; false where the text has no reading there (the fault kept).
    bool ElementHead(uint64_t p, element_head& head) {
        head.type = FieldAt(p + 1);
        head.name = FieldAt(Next(head.type.end));
        head.value = FieldAt(Next(head.name.end));
        if (head.value.end >= n_) {
            Fail(n_, text_fault::kEndsOpen);
            return false;
        }
        return HeaderFits(p, head.value.begin - 1);
    }

    // One element "<[type][name][value]" of a record's body, from its '<'.
    uint64_t ReadElement(uint64_t p, const tmtype_desc& type, void* object, members_read& read) {
        element_head head;
        if (!ElementHead(p, head)) return n_;
        const field& type_field = head.type;
        const field& name = head.name;
        const field& value = head.value;
        const uint64_t after = value.end + 1;
        const tmmember_desc* member = type.FindMember(Hash(name));
        if (!member) {
            WarnUnknownKey(name, type);
            return SkipElement(after);
        }
        NoteHeader(p, type_field, name, value, *member);
        if (!member->IsCompound()) {
            NoteGiven(*member, read, name.begin, value);
            Parse(*member, object, value);
            return PastValueClose(*member, value);
        }
        NoteGiven(*member, read, name.begin, type_field);
        const tmtype_desc& value_type = *member->GetValueType();
        path_.Enter(*member);
        uint64_t end = 0;
        if (member->IsList()) {
            member->Clear(object);
            end = ReadChildElements(after, *member, object, value_type);
        } else if (member->IsArray()) {
            end = ReadChildElements(after, *member, object, value_type);
        } else {
            void* embedded = member->GetMemberAddress(object);
            end = embedded ? ReadBody(after, value_type, embedded) : SkipElement(after);  // not reset first
        }
        path_.Leave();
        return end;
    }

    // An element header as the writer writes it: "<[type][name][" with nothing between the fields, and the
    // type field the member's own type name. Either departure is named; the element is read all the same.
    void NoteHeader(uint64_t open, const field& type_field, const field& name, const field& value,
                    const tmmember_desc& member) {
        const field gaps[] = {{open + 1, type_field.begin - 1},
                              {type_field.end + 1, name.begin - 1},
                              {name.end + 1, value.begin - 1}};
        for (const field& gap : gaps) {
            if (gap.begin < gap.end) {
                WarnMember(gap.begin, member, "text between its fields not read", gap);
                break;
            }
        }
        if (!member.HasTypeName(Bytes(type_field))) {
            const tmstring8 type_name = member.GetTypeName();
            if (strict_) {
                // "<[string8u][platform][" then the value and "]>"; a compound member's
                // "<[list_x][configs][]".
                tmstring8 write = tmstring8::InitFromCString("<[");
                write.AppendString8(type_name.View());
                write.AppendString8("][");
                write.AppendString8(member.name.View());
                write.AppendString8(member.IsCompound() ? "][]" : "][");
                tmstring8 subject = tmstring8::InitConcatNames("'", member.name);
                subject.AppendChar('\'');
                WarnTypeTag(type_field.begin, PathOf(member.name.View()).View(), subject.View(),
                            type_name.View(), type_field, write.View(),
                            member.IsCompound() ? nullptr : &value);
                return;
            }
            tmstring8 words = tmstring8::InitFromCString("of another type, read as ");
            words.AppendString8(type_name.View());
            WarnMember(type_field.begin, member, words.View(), type_field);
        }
    }

    // Past the '>' that closes a value element, from after its value field. What lies between is not read
    // (also the start of another element, which that '>' then closes along with this one), and is named.
    uint64_t PastValueClose(const tmmember_desc& member, const field& value) {
        const uint64_t close = Find('>', value.end + 1);
        if (close >= n_) return Fail(n_, text_fault::kEndsOpen);
        for (uint64_t p = value.end + 1; p < close; ++p) {
            if (text_[p] != ' ' && text_[p] != '\n') {
                WarnMember(p, member, "text between the value's ']' and its '>' not read", Span(p, close));
                break;
            }
        }
        return close + 1;
    }

    // The element records of a list or an array, up to the container's closing '>', each read in the order
    // of appearance into the next element: a list's appended one (a full fixed list gives its last element
    // again), an array's next one (past its count, the child is passed over). A child's three fields run to
    // the first three ']' after its '<'; its type and index fields are not read, but text between its
    // fields, a type other than the elements' own, an index other than its place and a child beyond the
    // container's room are named (the first of each kind per container).
    uint64_t ReadChildElements(uint64_t p, const tmmember_desc& container, void* object,
                               const tmtype_desc& element_type) {
        uint64_t index = 0;
        bool named_gap = false;
        bool named_type = false;
        bool named_index = false;
        bool named_surplus = false;
        child_head child;
        while (NextChild(p, child)) {
            const uint64_t type_end = child.type_end;
            const uint64_t name_end = child.name_end;
            const uint64_t index_end = child.index_end;
            field gaps[3];
            const field type_field = ChildField(p + 1, type_end, gaps[0]);
            ChildField(type_end + 1, name_end, gaps[1]);
            const field index_field = ChildField(name_end + 1, index_end, gaps[2]);
            for (const field& gap : gaps) {
                if (named_gap || gap.begin == gap.end) continue;
                named_gap = true;
                WarnChild(gap.begin, container, index, "with text between its fields, not read", gap);
            }
            if (!named_type && Bytes(type_field) != element_type.name.View()) {
                named_type = true;
                if (strict_) {
                    tmstring8 subject = tmstring8::InitConcatNames("'", container.name);
                    subject.AppendString8("': element ");
                    subject.AppendString8(tmstring8::InitFromUint64(index).View());
                    tmstring8 write = tmstring8::InitFromCString("<[");
                    write.AppendString8(element_type.name.View());
                    write.AppendString8("][element][");
                    write.AppendString8(tmstring8::InitFromUint64(index).View());
                    write.AppendString8("]");
                    WarnTypeTag(p, ChildPathOf(index).View(), subject.View(), element_type.name.View(),
                                type_field, write.View(), nullptr);
                } else {
                    WarnChild(
                        p, container, index,
                        tmstring8::InitConcatNames("of another type, read as ", element_type.name).View(),
                        type_field);
                }
            }
            if (!named_index && !IsIndex(index_field, index)) {
                named_index = true;
                WarnChild(p, container, index, "numbered otherwise, read in the order of appearance",
                          index_field);
            }
            void* element = nullptr;
            bool surplus = false;
            if (container.IsList()) {
                const uint64_t count = container.GetCount(object);
                element = container.AppendElement(object, &state_);
                surplus = container.GetCount(object) == count;
            } else {
                element = container.GetElementAddress(object, index);
                surplus = !element;
            }
            if (surplus && !named_surplus) {
                named_surplus = true;
                WarnChild(p, container, index,
                          element ? "beyond its capacity, read into the last element"
                                  : "beyond its count, not read",
                          index_field);
            }
            path_.SetIndex(index);
            ++index;
            const uint64_t body = index_end + 1;
            p = element ? ReadBody(body, element_type, element) : SkipElement(body);
        }
        return p;
    }
    // The head of a list's or an array's child: its '<' and the ']' of each of its three fields.
    struct child_head {
        uint64_t type_end = 0;
        uint64_t name_end = 0;
        uint64_t index_end = 0;
    };
    // The next child of a list or an array from p, past blanks, line ends, comments and text between the
    // children (named): true with p at its '<' and its head; false at the container's closing '>', with p
    // past it, or where the text has no reading, with p at n and the fault kept.
    bool NextChild(uint64_t& p, child_head& child) {
        while (p < n_) {
            const uint8_t c = text_[p];
            if (c == '>') {
                ++p;
                return false;
            }
            if (c == ' ' || c == '\n') {
                p = SkipBlanks(p + 1);
                continue;
            }
            if (c != '<') {
                p = IsComment(p) ? SkipComment(p) : PastStrayText(p, false);
                continue;
            }
            child.type_end = Find(']', p + 1);
            child.name_end = Find(']', Next(child.type_end));
            child.index_end = Find(']', Next(child.name_end));
            if (child.index_end >= n_) {
                p = Fail(n_, text_fault::kEndsOpen);
                return false;
            }
            if (!HeaderFits(p, child.index_end)) {
                p = n_;
                return false;
            }
            return true;
        }
        p = Fail(n_, text_fault::kEndsOpen);
        return false;
    }
    // "WARNING:  <file>:<line>:  '<container>': element <index> <what>: '<field>'".
    void WarnChild(uint64_t at, const tmmember_desc& container, uint64_t index, std::string_view what,
                   const field& text) {
        bool cut = false;
        const tmstring16 shown = Shown(text, 0, cut);
        Warn(at, ChildPathOf(index).View(), "'%s': element %u %s: '%s'%s", container.name, index, what,
             shown.View(), cut ? "..." : "");
    }

    // The text of a list child's field up to its ']' at `end`: from after the first '[' at or after `from`,
    // what lies before that '[' going to gap; without a '[', from `from` (gap empty).
    field ChildField(uint64_t from, uint64_t end, field& gap) const {
        const void* open = from < end ? std::memchr(text_ + from, '[', end - from) : nullptr;
        if (!open) {
            gap = {from, from};
            return {from, end};
        }
        const uint64_t at = static_cast<uint64_t>(static_cast<const uint8_t*>(open) - text_);
        gap = {from, at};
        return {at + 1, end};
    }
    // True when the field is the decimal index the writer gives the element at `position`.
    bool IsIndex(const field& f, uint64_t position) const {
        const std::string_view digits = Bytes(f);
        uint64_t number = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        return ec == std::errc{} && end == digits.data() + digits.size() && number == position &&
               (digits.size() == 1 || digits[0] != '0');
    }

    // A bare "[name][value]" pair inside a record's body, from its '['.
    uint64_t ReadShorthand(uint64_t p, const tmtype_desc& type, void* object, members_read& read) {
        const field name{p + 1, Find(']', p + 1)};
        if (name.end >= n_) return Fail(n_, text_fault::kEndsOpen);
        const field value = FieldAt(name.end + 1);
        if (value.end >= n_) return Fail(n_, text_fault::kEndsOpen);
        if (!HeaderFits(p, value.begin - 1)) return n_;
        const tmmember_desc* member = type.FindMember(Hash(name));
        if (!member) {
            WarnUnknownKey(name, type);
        } else {
            NoteGiven(*member, read, name.begin, value);
            if (member->IsCompound()) {
                WarnMember(name.begin, *member, "a value given to a list or record, not read", value);
            } else {
                Parse(*member, object, value);
            }
        }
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

    // --- Locating values ---

    // Step `depth` of lookup k's path.
    const path_step& StepOf(size_t k, size_t depth) const { return lookups_[k].steps[depth]; }
    bool LastStep(size_t k, size_t depth) const { return depth + 1 == lookups_[k].steps.size(); }
    void SetValue(size_t k, const field& value) {
        lookups_[k].value_begin = value.begin;
        lookups_[k].value_end = value.end;
    }

    // A record's body from p up to and including its closing '>' (ReadBody's walk) for the paths `these`
    // (indices into the lookups) at step `depth`; lines[i] is the line found of these[i]. Each element that
    // gives a path's step is followed, and a later one takes the line from an earlier one, as each element
    // is read in turn; an embedded record given again is read into again, so a later one that does not hold
    // the rest of the path leaves the line found before.
    uint64_t LocateInBody(uint64_t p, std::span<const size_t> these, size_t depth,
                          std::span<uint64_t> lines) {
        // The paths by the name of their step, and of one name by position (unindexed first): those an
        // element gives are a run of them.
        std::vector<size_t> order(these.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const path_step& x = StepOf(these[a], depth);
            const path_step& y = StepOf(these[b], depth);
            if (x.hash != y.hash) return x.hash < y.hash;
            if (x.indexed != y.indexed) return !x.indexed;
            return x.index < y.index;
        });
        std::vector<uint64_t> hashes(order.size());
        for (size_t j = 0; j < order.size(); ++j) hashes[j] = StepOf(these[order[j]], depth).hash;
        const auto named = [&](const field& name) {
            const auto [first, last] = std::equal_range(hashes.begin(), hashes.end(), Hash(name));
            return std::span<const size_t>(order.data() + (first - hashes.begin()), last - first);
        };
        return WalkBody(
            p, [&](uint64_t at) { return LocateElement(at, these, depth, named, lines); },
            [&](uint64_t at) { return LocateShorthand(at, these, depth, named, lines); });
    }

    // One element "<[type][name][value]" from its '<' (ReadElement's fields) for the paths whose step it
    // gives (named(name): their positions in these, unindexed first, then by position).
    template <class Named>
    uint64_t LocateElement(uint64_t p, std::span<const size_t> these, size_t depth, const Named& named,
                           std::span<uint64_t> lines) {
        element_head head;
        if (!ElementHead(p, head)) return n_;
        const std::span<const size_t> matched = named(head.name);
        const field& value = head.value;
        const uint64_t after = value.end + 1;
        const uint64_t next = SkipSpace(after);
        if (next >= n_) return Fail(n_, text_fault::kEndsOpen);
        const bool has_body = text_[next] != '>';
        if (matched.empty()) return has_body ? SkipElement(after) : next + 1;
        if (!has_body) {
            for (const size_t i : matched) {
                const size_t k = these[i];
                const path_step& step = StepOf(k, depth);
                const bool last = LastStep(k, depth);
                uint64_t found = 0;
                if (last) found = step.indexed ? LineOfToken(value, step.index) : LineOf(value.begin);
                if (last && !step.indexed) SetValue(k, value);
                if (step.indexed || last || found != 0) lines[i] = found;
            }
            return next + 1;
        }
        // A body: a path whose step names no position ends here or goes on into it as a record's; one that
        // names a position goes on into its children as a list's.
        std::vector<size_t> into;
        std::vector<size_t> indexed;
        for (const size_t i : matched) {
            const size_t k = these[i];
            if (StepOf(k, depth).indexed) {
                indexed.push_back(i);
            } else if (LastStep(k, depth)) {
                lines[i] = LineOf(value.begin);
            } else {
                into.push_back(i);
            }
        }
        uint64_t end = n_;
        bool walked = false;
        if (!into.empty()) {
            std::vector<size_t> deeper(into.size());
            for (size_t j = 0; j < into.size(); ++j) deeper[j] = these[into[j]];
            std::vector<uint64_t> found(into.size(), 0);
            end = LocateInBody(after, deeper, depth + 1, found);
            walked = true;
            for (size_t j = 0; j < into.size(); ++j) {
                if (found[j] != 0) lines[into[j]] = found[j];
            }
        }
        if (!indexed.empty()) {
            // A name given both as a record and as a list (no real file does): the body is walked for each.
            const uint64_t list_end = LocateChildren(after, these, depth, indexed, lines);
            if (!walked) end = list_end;
            walked = true;
        }
        return walked ? end : SkipElement(after);
    }

    // The children of a list or an array up to its closing '>' (ReadChildElements' walk) for the paths
    // whose step names a position (indexed: positions in these, by position): the child at that position,
    // in the order of appearance, is followed; a path whose position the list lacks finds nothing.
    uint64_t LocateChildren(uint64_t p, std::span<const size_t> these, size_t depth,
                            std::span<const size_t> indexed, std::span<uint64_t> lines) {
        for (const size_t i : indexed) lines[i] = 0;
        uint64_t index = 0;
        size_t j = 0;
        child_head child;
        while (NextChild(p, child)) {
            const uint64_t body = child.index_end + 1;
            while (j < indexed.size() && StepOf(these[indexed[j]], depth).index < index) ++j;
            std::vector<size_t> into;
            for (; j < indexed.size() && StepOf(these[indexed[j]], depth).index == index; ++j) {
                const size_t i = indexed[j];
                if (LastStep(these[i], depth)) {
                    lines[i] = LineOf(p);
                } else {
                    into.push_back(i);
                }
            }
            ++index;
            if (into.empty()) {
                p = SkipElement(body);
                continue;
            }
            std::vector<size_t> deeper(into.size());
            for (size_t m = 0; m < into.size(); ++m) deeper[m] = these[into[m]];
            std::vector<uint64_t> found(into.size(), 0);
            p = LocateInBody(body, deeper, depth + 1, found);
            for (size_t m = 0; m < into.size(); ++m) lines[into[m]] = found[m];
        }
        return p;
    }

    // A bare "[name][value]" pair from its '[' (ReadShorthand's fields): a value the paths whose last step
    // it gives end at.
    template <class Named>
    uint64_t LocateShorthand(uint64_t p, std::span<const size_t> these, size_t depth, const Named& named,
                             std::span<uint64_t> lines) {
        const field name{p + 1, Find(']', p + 1)};
        if (name.end >= n_) return Fail(n_, text_fault::kEndsOpen);
        const field value = FieldAt(name.end + 1);
        if (value.end >= n_) return Fail(n_, text_fault::kEndsOpen);
        if (!HeaderFits(p, value.begin - 1)) return n_;
        for (const size_t i : named(name)) {
            const size_t k = these[i];
            if (!LastStep(k, depth)) continue;
            const path_step& step = StepOf(k, depth);
            lines[i] = step.indexed ? LineOfToken(value, step.index) : LineOf(value.begin);
            if (!step.indexed) SetValue(k, value);
        }
        return value.end + 1;
    }

    // The line of element token `wanted` of a value text (a list or an array of values holds one element
    // per token, tmvalue_token); 0 when the text has fewer tokens.
    uint64_t LineOfToken(const field& value, uint64_t wanted) {
        uint64_t k = 0;
        uint64_t unit = UINT64_MAX;
        const auto visit = [&](const tmvalue_token& token) {
            if (k++ != wanted) return true;
            unit = token.offset;
            return false;
        };
        const std::string_view bytes = Bytes(value);
        if (!utf8_ || IsAscii(bytes)) {
            TmForEachValueToken(bytes, visit);
        } else {
            Units(value, units_);
            TmForEachValueToken(units_.View(), visit);
        }
        return unit == UINT64_MAX ? 0 : LineOf(ByteOfUnit(value, unit));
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
    bool marked_;  // normalising changed or met something a value may hold (ParseMarked)
    const normalise_marks& marks_;
    const tmlist<uint64_t>& crlf_;
    const tmfilename& file_;
    tmlist<uint64_t> line_starts_;  // made on first use (LineStarts)
    tmlist<uint64_t> warned_;       // the hashes of the unknown names warned about
    tmstring16 units_;              // the units of the field at hand, reused from field to field
    tm2file_load_state state_;
    text_fault fault_ = text_fault::kNone;
    uint64_t fault_at_ = 0;
    field fault_span_;
    field root_type_;                          // begin 0: no root element
    bool quiet_ = false;                       // locating values: no warning is given
    std::span<path_lookup> lookups_{};         // what LocatePaths is looking for
    tm2file_read_path path_;                   // where the reader stands, for the element its warnings name
    tmlist<tm2file_warning>* held_ = nullptr;  // where warnings go instead of the log; null: the log
    uint64_t zero_line_ = 0;  // the line of the first string value read with a zero byte; 0: none
    const tmmember_desc* zero_member_ = nullptr;  // its member
    uint64_t required_root_ = 0;
    bool strict_ = false;
};

}  // namespace

bool tm2file::WriteText(tmstring16& out, tmobject_ref source, tmunwritable* unwritable) {
    tmunwritable first;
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
    normalised_text text;
    NormaliseText(buffer.data, buffer.Size(), text);
    text_reader reader(buffer.data + text.start, buffer.Size() - text.start, text.utf8, text.marks,
                       source_name);
    if (text.ill_formed_column > 0)
        reader.WarnNotUtf8(text.ill_formed_at, text.ill_formed_column, text.ill_formed_byte);
    reader.HoldWarnings(held_warnings);
    if (require_target_root) reader.RequireRoot(target.type->name.hash);
    reader.SetStrict(strict);
    const bool read = reader.ReadFile(*target.type, target.object);
    reader.RootType(root_type_id, root_type_name);
    nul_line = reader.NulLine();
    nul_member = reader.NulMember();
    if (read) return !RefusesRoot(*target.type, true);
    const uint64_t line = reader.LineOf(reader.FaultAt());
    failure_line = line;
    if (reader.Fault() == text_fault::kFieldAcross) {
        bool cut = false;
        const tmstring16 shown = reader.FaultText(cut);
        SetFailure("line %u: an element's field runs across its line into the next element: '%s'%s", line,
                   shown.View(), cut ? "..." : "");
    } else {
        SetFailure("line %u: the text ends inside an open element", line);
    }
    LogFailure();
    return false;
}

namespace {

// Calls locate(reader) with a reader of the text as the reader reads it (normalised); no call for bytes that
// are no text.
template <class Locate>
void WithPathReader(std::span<const uint8_t> bytes, const Locate& locate) {
    if (!tm2file::StartsAsText(bytes)) return;
    tmbytes copy;
    copy.AppendBytes(bytes.data(), bytes.size());
    normalised_text text;
    NormaliseText(copy.data, copy.Size(), text);
    const tmfilename no_name;
    text_reader reader(copy.data + text.start, copy.Size() - text.start, text.utf8, text.marks, no_name);
    locate(reader);
}

uint32_t LineNumber(uint64_t line) {
    return static_cast<uint32_t>(std::min<uint64_t>(line, UINT32_MAX));
}

// The token texts asked of a value's text (TmSourceTokensOf).
void ValueTokens(std::string_view value, std::span<const uint64_t> tokens, std::vector<std::string>& texts) {
    // Coordinates and numbers are ASCII; a value that is not is no such text.
    if (tokens.empty() || !IsAscii(value)) return;
    std::vector<std::string> found;
    uint64_t last = 0;
    for (const uint64_t t : tokens) last = std::max(last, t == kTmWholeValue ? 0 : t + 1);
    if (last > 0) {
        TmForEachValueToken(value, [&](const tmvalue_token& token) {
            found.emplace_back(token.text);
            return found.size() < last;
        });
    }
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k] == kTmWholeValue) {
            const size_t first = value.find_first_not_of(" \t\n\r");
            const size_t end = value.find_last_not_of(" \t\n\r");
            if (first != std::string_view::npos) texts[k] = std::string(value.substr(first, end + 1 - first));
        } else if (tokens[k] < found.size()) {
            texts[k] = found[tokens[k]];
        }
    }
}

}  // namespace

std::vector<tmsource_answer> TmSourceLookUp(std::span<const uint8_t> bytes,
                                            std::span<const tmsource_query> queries) {
    std::vector<tmsource_answer> answers(queries.size());
    for (size_t k = 0; k < queries.size(); ++k) answers[k].texts.resize(queries[k].tokens.size());
    if (queries.empty()) return answers;
    // A path that is none looks for nothing (no steps).
    std::vector<tmlist<path_step, 8>> steps(queries.size());
    for (size_t k = 0; k < queries.size(); ++k) {
        if (!ParsePath(queries[k].path, steps[k])) steps[k].Clear();
    }
    WithPathReader(bytes, [&](text_reader& reader) {
        std::vector<text_reader::path_lookup> lookups(queries.size());
        for (size_t k = 0; k < queries.size(); ++k)
            lookups[k].steps = std::span<const path_step>(steps[k].begin(), steps[k].Count());
        reader.LocatePaths(lookups);
        for (size_t k = 0; k < queries.size(); ++k) {
            answers[k].line = LineNumber(lookups[k].line);
            std::string_view value;
            if (reader.ValueText(lookups[k], value)) ValueTokens(value, queries[k].tokens, answers[k].texts);
        }
    });
    return answers;
}

std::vector<uint32_t> TmSourceLinesOf(std::span<const uint8_t> bytes, std::span<const std::string> paths) {
    std::vector<tmsource_query> queries(paths.size());
    for (size_t k = 0; k < paths.size(); ++k) queries[k].path = paths[k];
    const std::vector<tmsource_answer> answers = TmSourceLookUp(bytes, queries);
    std::vector<uint32_t> lines(paths.size(), 0);
    for (size_t k = 0; k < paths.size(); ++k) lines[k] = answers[k].line;
    return lines;
}

std::vector<std::string> TmSourceTokensOf(std::span<const uint8_t> bytes, std::string_view path,
                                          std::span<const uint64_t> tokens) {
    if (tokens.empty()) return {};
    const tmsource_query query{std::string(path), std::vector<uint64_t>(tokens.begin(), tokens.end())};
    return std::move(TmSourceLookUp(bytes, {&query, 1})[0].texts);
}

uint32_t TmSourceLineOf(std::span<const uint8_t> bytes, std::string_view path) {
    const tmsource_query query{std::string(path), {}};
    return TmSourceLookUp(bytes, {&query, 1})[0].line;
}

uint32_t TmSourceLineOf(const tmfilename& file, std::string_view path) {
    tmbytes bytes;
    if (tmsysfile::ReadFileWithin(file, bytes, kTmPropertyFileLimit) <= 0) return 0;
    return TmSourceLineOf(bytes.Span(), path);
}
