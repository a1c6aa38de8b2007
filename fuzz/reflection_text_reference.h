#pragma once
// A second text reader written straight from the text form's rules, for the text fuzz target: the whole
// buffer decoded into 16-bit units, normalised line by line, scanned unit by unit, every value handed to
// its kind as units, and every value text judged by rules of its own: numbers read with the C library's
// strtod, strtof and strtoull. tm2file's reader scans the bytes instead, decodes only the fields it hands
// on and lets the member kinds judge their texts; the target checks that both find the same texts whole
// and fill a record alike, and that every number this reader reads from a whole text is the one the kind
// stored. Also used by the tests of files saved as text, to read them back independently. Included by one
// source of each target.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reflection/tm2file.h"

class tmfuzz_reference_text_reader {
public:
    // Reads the text file's bytes into target as tm2file::ReadText does; false where it finds the text
    // malformed: a scan that reaches the end inside an element, a value element running into the next '<',
    // anything but blanks, line ends and comments after the root element and the file element's '>', a
    // value text that is not whole, a member given twice in one record (but a fixed list of values), and a
    // list child whose type field names another registered type or whose index field another number.
    bool Read(std::span<const uint8_t> bytes, tmobject_ref target) {
        TmDecodeUtf8Lenient(bytes, units_);
        text_ = units_.data;
        n_ = units_.Count();
        malformed_ = false;
        disagreed_ = false;
        Normalise();
        uint64_t p = 0;
        for (int i = 0; i < 3; ++i) {
            p = Find(u']', Find(u'[', p));
            if (p >= n_) return false;
            ++p;
        }
        while (p < n_ && text_[p] != u'<' && text_[p] != u'>') p = IsComment(p) ? SkipComment(p) : p + 1;
        if (p >= n_) return false;
        if (text_[p] == u'<') {
            uint64_t root = p;
            for (int i = 0; i < 3 && root < n_; ++i) root = Next(Find(u']', root));
            if (root >= n_) return false;
            p = ReadBody(root, *target.type, target.object);
            if (malformed_) return false;
            p = SkipSpace(p);
            if (p >= n_ || text_[p] != u'>') return false;
        }
        return SkipSpace(p + 1) == n_;
    }

    // True when a value text read whole was stored by its kind as another value than the one this reader
    // reads from it (what is stored is in `disagreement`).
    bool Disagreed() const { return disagreed_; }
    std::string disagreement;

private:
    // --- Value texts ---

    // What a kind's type name says about its values.
    struct value_form {
        enum class shape { kScalar, kList, kArray, kFixedList };
        shape container = shape::kScalar;
        char number = 's';  // 'i' integer, 'f' float32, 'd' float64, 'b' bool, 's' any text (strings)
        int components = 1;
        int width = 0;  // bytes of an integer
        bool is_signed = false;
    };

    static value_form FormOf(std::string name) {
        value_form form;
        for (const auto& [prefix, shape] :
             {std::pair{"list_fixed_", value_form::shape::kFixedList},
              std::pair{"list_", value_form::shape::kList}, std::pair{"array_", value_form::shape::kArray}}) {
            if (name.rfind(prefix, 0) == 0) {
                form.container = shape;
                name = name.substr(std::strlen(prefix));
                break;
            }
        }
        struct primitive {
            const char* name;
            char number;
            int components;
            int width;
            bool is_signed;
        };
        static const primitive kPrimitives[] = {
            {"int8", 'i', 1, 1, true},
            {"uint8", 'i', 1, 1, false},
            {"uint16", 'i', 1, 2, false},
            {"int32", 'i', 1, 4, true},
            {"uint32", 'i', 1, 4, false},
            {"int64", 'i', 1, 8, true},
            {"uint64", 'i', 1, 8, false},
            {"float32", 'f', 1, 0, false},
            {"float64", 'd', 1, 0, false},
            {"bool", 'b', 1, 0, false},
            {"vector2_float32", 'f', 2, 0, false},
            {"vector3_float32", 'f', 3, 0, false},
            {"vector4_float32", 'f', 4, 0, false},
            {"vector2_float64", 'd', 2, 0, false},
            {"vector3_float64", 'd', 3, 0, false},
            {"quaternion_float64", 'd', 4, 0, false},
            {"matrix4_float64", 'd', 16, 0, false},
        };
        for (const primitive& p : kPrimitives) {
            if (name == p.name) {
                form.number = p.number;
                form.components = p.components;
                form.width = p.width;
                form.is_signed = p.is_signed;
            }
        }
        return form;
    }

    static bool IsSeparator(char16_t u) { return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r'; }

    // The pieces of a text between separators, each unit above 127 as '?' (no number holds one).
    static std::vector<std::string> Pieces(std::u16string_view text) {
        std::vector<std::string> pieces;
        std::string piece;
        for (const char16_t u : text) {
            if (IsSeparator(u)) {
                if (!piece.empty()) pieces.push_back(piece);
                piece.clear();
            } else {
                piece += u < 128 ? static_cast<char>(u) : '?';
            }
        }
        if (!piece.empty()) pieces.push_back(piece);
        return pieces;
    }

    // One number of the form's kind, its value appended to `bytes` as the binary form stores it: an
    // optional sign and a decimal number as strtod reads it (no hexadecimal, no white space, no second
    // sign), whole; integers within their type's bounds.
    static bool Number(const std::string& piece, const value_form& form, std::string& bytes) {
        if (form.number == 'b') {
            std::string lower;
            for (const char c : piece) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != "true" && lower != "false") return false;
            bytes += lower == "true" ? '\1' : '\0';
            return true;
        }
        const size_t sign = !piece.empty() && (piece[0] == '+' || piece[0] == '-') ? 1 : 0;
        const std::string body = piece.substr(sign);
        if (body.empty() || body[0] == '+' || body[0] == '-' ||
            std::isspace(static_cast<unsigned char>(body[0])))
            return false;
        const bool negative = sign && piece[0] == '-';
        if (form.number == 'i') {
            if (body.find_first_not_of("0123456789") != std::string::npos) return false;
            errno = 0;
            const unsigned long long magnitude = std::strtoull(body.c_str(), nullptr, 10);
            if (errno == ERANGE) return false;
            const int bits = 8 * form.width;
            const unsigned long long most =
                form.is_signed ? (1ull << (bits - 1)) - 1 : (bits == 64 ? ~0ull : (1ull << bits) - 1);
            if (form.is_signed ? magnitude > most + (negative ? 1 : 0)
                               : (negative && magnitude != 0) || magnitude > most)
                return false;
            const unsigned long long value = negative ? 0ull - magnitude : magnitude;
            for (int i = 0; i < form.width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
            return true;
        }
        if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) return false;
        const std::string number = negative ? "-" + body : body;
        char* end = nullptr;
        if (form.number == 'f') {
            const float value = std::strtof(number.c_str(), &end);
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        } else {
            const double value = std::strtod(number.c_str(), &end);
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
        return end == number.c_str() + number.size();
    }

    // Exactly the form's count of numbers between separators.
    static bool Numbers(std::u16string_view text, const value_form& form, std::string& bytes) {
        const std::vector<std::string> pieces = Pieces(text);
        if (pieces.size() != static_cast<size_t>(form.components)) return false;
        for (const std::string& piece : pieces) {
            if (!Number(piece, form, bytes)) return false;
        }
        return true;
    }

    // A list or array element token.
    struct token {
        std::u16string_view text;
        char16_t opening = 0;
        bool closed = true;
    };
    // The tokens of a list or array value text: separators between them, '"' and '(' open a token that
    // ends at the next '"' or ')' (nothing nests), a plain token ends before a separator.
    static std::vector<token> Tokens(std::u16string_view text) {
        std::vector<token> tokens;
        size_t i = 0;
        while (i < text.size()) {
            if (IsSeparator(text[i])) {
                ++i;
                continue;
            }
            token t;
            if (text[i] == u'"' || text[i] == u'(') {
                t.opening = text[i];
                const size_t close = text.find(text[i] == u'"' ? u'"' : u')', i + 1);
                t.closed = close != std::u16string_view::npos;
                const size_t end = t.closed ? close : text.size();
                t.text = text.substr(i + 1, end - i - 1);
                i = t.closed ? end + 1 : end;
            } else {
                const size_t start = i;
                while (i < text.size() && !IsSeparator(text[i])) ++i;
                t.text = text.substr(start, i - start);
            }
            tokens.push_back(t);
        }
        return tokens;
    }

    // Whether the value text reads whole as the member's kind; the numbers it holds go to `bytes` (for the
    // elements a container takes: `taken` tokens at most).
    static bool Whole(std::u16string_view text, const value_form& form, uint64_t taken, std::string& bytes) {
        if (form.number == 's') return true;
        if (form.container == value_form::shape::kScalar) return Numbers(text, form, bytes);
        const std::vector<token> tokens = Tokens(text);
        for (size_t k = 0; k < tokens.size() && k < taken; ++k) {
            const token& t = tokens[k];
            const bool framed = t.closed && (form.components == 1 || t.opening == u'(');
            if (!framed || !Numbers(t.text, form, bytes)) return false;
        }
        return true;
    }

    // Hands the value text to the member's kind, then judges it; false (malformed) when it is not whole.
    // A whole text's numbers must be the values the kind stored.
    bool ParseValue(const tmmember_desc& member, void* object, uint64_t begin, uint64_t end) {
        const value_form form = FormOf(std::string(member.GetTypeName().View()));
        const uint64_t before = member.GetCount(object);
        member.ParseText(object, Field(begin, end));
        const uint64_t after = member.GetCount(object);
        const std::u16string_view text(text_ + begin, end - begin);
        uint64_t taken = ~uint64_t{0};
        if (form.container == value_form::shape::kArray) taken = after;  // its fixed count
        if (form.container == value_form::shape::kFixedList) taken = after - before;
        std::string expected;
        if (!Whole(text, form, taken, expected)) {
            malformed_ = true;
            return false;
        }
        if (form.number == 's' || !object) return true;
        tmbytes stored_bytes;
        member.WriteBinary(stored_bytes, object);
        std::string stored(reinterpret_cast<const char*>(stored_bytes.data), stored_bytes.Size());
        if (form.container == value_form::shape::kFixedList) {
            const uint64_t element = stored.size() / std::max<uint64_t>(after, 1);
            stored = stored.substr(before * element);
        }
        if (form.container == value_form::shape::kArray) stored = stored.substr(0, expected.size());
        if (!SameNumbers(stored, expected, form)) {
            disagreed_ = true;
            disagreement = std::string(member.name.View()) + ": stored bytes differ from the text's numbers";
        }
        return true;
    }

    // Equal bytes, a NaN matching any NaN.
    static bool SameNumbers(const std::string& a, const std::string& b, const value_form& form) {
        if (a.size() != b.size()) return false;
        const size_t width = form.number == 'f' ? 4 : form.number == 'd' ? 8 : 0;
        if (width == 0) return a == b;
        for (size_t i = 0; i < a.size(); i += width) {
            double x = 0, y = 0;
            if (width == 4) {
                float fx, fy;
                std::memcpy(&fx, a.data() + i, 4);
                std::memcpy(&fy, b.data() + i, 4);
                x = fx;
                y = fy;
            } else {
                std::memcpy(&x, a.data() + i, 8);
                std::memcpy(&y, b.data() + i, 8);
            }
            if (std::isnan(x) && std::isnan(y)) continue;
            if (std::memcmp(a.data() + i, b.data() + i, width) != 0) return false;
        }
        return true;
    }

    // --- The tree ---

    void Normalise() {
        char16_t* t = units_.data;
        for (uint64_t i = 0; i < n_; ++i) {
            if (t[i] == u'\r') t[i] = u'\n';
            if (t[i] == u'\t') t[i] = u' ';
        }
        uint64_t i = 0;
        while (i < n_) {
            while (i < n_ && (t[i] == u'\n' || t[i] == u' ')) ++i;
            const bool comment = i + 1 < n_ && t[i] == u'/' && t[i + 1] == u'/';
            for (; i < n_ && t[i] != u'\n'; ++i) {
                if (comment) t[i] = u' ';
            }
        }
    }
    uint64_t Find(char16_t u, uint64_t from) const {
        for (uint64_t i = from; i < n_; ++i) {
            if (text_[i] == u) return i;
        }
        return n_;
    }
    uint64_t Next(uint64_t p) const { return p < n_ ? p + 1 : n_; }
    // The end of the text where a scan needed more: the text is malformed.
    uint64_t Malformed() {
        malformed_ = true;
        return n_;
    }
    uint64_t SkipSpace(uint64_t p) const {
        while (p < n_ && (text_[p] == u' ' || text_[p] == u'\n' || IsComment(p)))
            p = IsComment(p) ? SkipComment(p) : p + 1;
        return p;
    }
    bool IsComment(uint64_t p) const { return p + 1 < n_ && text_[p] == u'/' && text_[p + 1] == u'/'; }
    uint64_t SkipComment(uint64_t p) const {
        p = Find(u'\n', p);
        while (p < n_ && text_[p] == u'\n') ++p;
        return p;
    }
    tmstring16 Field(uint64_t begin, uint64_t end) const {
        return tmstring16::FromView({text_ + begin, end - begin});
    }

    // A member a record body names a second time, other than a fixed list of values: malformed.
    bool Repeated(const tmmember_desc& member, std::vector<const tmmember_desc*>& given) {
        for (const tmmember_desc* g : given) {
            if (g != &member) continue;
            const bool adds_up = !member.IsCompound() && member.IsList() &&
                                 member.GetTypeName().View().rfind("list_fixed_", 0) == 0;
            if (adds_up) return false;
            malformed_ = true;
            return true;
        }
        given.push_back(&member);
        return false;
    }

    uint64_t ReadBody(uint64_t p, const tmtype_desc& type, void* object) {
        std::vector<const tmmember_desc*> given;
        while (p < n_) {
            const char16_t u = text_[p];
            if (u == u'<') {
                p = ReadElement(p, type, object, given);
            } else if (u == u'>') {
                return p + 1;
            } else if (u == u'[') {
                p = ReadShorthand(p, type, object, given);
            } else if (IsComment(p)) {
                p = SkipComment(p);
            } else {
                ++p;
            }
        }
        return Malformed();
    }
    uint64_t ReadElement(uint64_t p, const tmtype_desc& type, void* object,
                         std::vector<const tmmember_desc*>& given) {
        const uint64_t type_open = Find(u'[', p + 1);
        const uint64_t type_close = Find(u']', Next(type_open));
        const uint64_t name_open = Find(u'[', Next(type_close));
        const uint64_t name_close = Find(u']', Next(name_open));
        const uint64_t value_open = Find(u'[', Next(name_close));
        const uint64_t value_close = Find(u']', Next(value_open));
        if (value_close >= n_) return Malformed();
        const uint64_t after = value_close + 1;
        const tmmember_desc* member = type.FindMember(Field(name_open + 1, name_close).Hash());
        if (!member) return Skip(after);
        if (Repeated(*member, given)) return n_;
        if (!member->IsCompound()) {
            if (!ParseValue(*member, object, value_open + 1, value_close)) return n_;
            const uint64_t close = Find(u'>', after);
            if (close >= n_ || Find(u'<', after) < close) return Malformed();
            return close + 1;
        }
        const tmtype_desc& value_type = *member->GetValueType();
        if (member->IsList() || member->IsArray()) {
            if (member->IsList()) member->Clear(object);
            uint64_t index = 0;
            uint64_t q = after;
            while (q < n_) {
                if (text_[q] == u'>') return q + 1;
                if (text_[q] == u'<') {
                    const uint64_t type_end = Find(u']', q + 1);
                    const uint64_t name_end = Find(u']', Next(type_end));
                    const uint64_t index_end = Find(u']', Next(name_end));
                    if (index_end >= n_) return Malformed();
                    if (!ElementFits(q + 1, type_end, name_end + 1, index_end, index, value_type)) return n_;
                    void* element = member->IsList() ? member->AppendElement(object, &state_)
                                                     : member->GetElementAddress(object, index);
                    ++index;
                    q = element ? ReadBody(index_end + 1, value_type, element) : Skip(index_end + 1);
                } else {
                    q = IsComment(q) ? SkipComment(q) : q + 1;
                }
            }
            return Malformed();
        }
        void* embedded = member->GetMemberAddress(object);
        return embedded ? ReadBody(after, value_type, embedded) : Skip(after);
    }
    // A list child's type field (from type_begin to its ']') names no registered type but the list's own
    // (an empty or unknown name passes), and its index field, when it is a number, is the child's place.
    bool ElementFits(uint64_t type_begin, uint64_t type_end, uint64_t index_begin, uint64_t index_end,
                     uint64_t place, const tmtype_desc& element_type) {
        if (type_begin < type_end && text_[type_begin] == u'[') ++type_begin;
        if (index_begin < index_end && text_[index_begin] == u'[') ++index_begin;
        const tmstring16 type_name = Field(type_begin, type_end);
        const uint64_t hash = type_name.Hash();
        if (!type_name.IsEmpty() && hash != element_type.name.hash &&
            (TmIsPrimitiveName(hash) || tmtype_desc::IsRecordName(hash))) {
            malformed_ = true;
            return false;
        }
        std::u16string_view index(text_ + index_begin, index_end - index_begin);
        while (!index.empty() && index.front() == u' ') index.remove_prefix(1);
        while (!index.empty() && index.back() == u' ') index.remove_suffix(1);
        if (index.empty()) return true;
        std::string digits;
        for (const char16_t u : index) {
            if (u < u'0' || u > u'9') return true;
            digits += static_cast<char>(u);
        }
        errno = 0;
        const unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
        if (errno != ERANGE && number == place) return true;
        malformed_ = true;
        return false;
    }
    uint64_t ReadShorthand(uint64_t p, const tmtype_desc& type, void* object,
                           std::vector<const tmmember_desc*>& given) {
        const uint64_t name_close = Find(u']', p + 1);
        if (name_close >= n_) return Malformed();
        const tmmember_desc* member = type.FindMember(Field(p + 1, name_close).Hash());
        if (member && Repeated(*member, given)) return n_;
        const uint64_t value_open = Find(u'[', name_close + 1);
        const uint64_t value_close = Find(u']', Next(value_open));
        if (value_close >= n_) return Malformed();
        if (member && !member->IsCompound() && !ParseValue(*member, object, value_open + 1, value_close))
            return n_;
        return value_close + 1;
    }
    uint64_t Skip(uint64_t p) {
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
        return Malformed();
    }

    tmlist<char16_t> units_;
    const char16_t* text_ = nullptr;
    uint64_t n_ = 0;
    bool malformed_ = false;
    bool disagreed_ = false;
    tm2file_load_state state_;
};
