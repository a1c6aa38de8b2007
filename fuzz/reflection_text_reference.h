#pragma once
// A second text reader written straight from the text form's rules, for the text fuzz target: the whole
// buffer decoded into 16-bit units, normalised line by line, scanned unit by unit, every value handed to its
// kind as units, and every value text read again by rules of its own: single values with the C library's
// strtoll, strtoull, strtod and strtof over the parsers' windows, list and array elements token by token with
// std::from_chars at a cursor. tm2file's reader scans the bytes instead, decodes only the fields it hands on
// and lets the member kinds parse their texts; the target checks that both find the same texts readable, fill
// a record alike, that every number the kind stored is the one this reader reads, and that tm2file's reader
// warns exactly when this one meets a reading the writer never produces. Also used by the tests of files
// saved as text, to read them back independently. Included by one source of each target.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "utf8_reference.h"

class tmfuzz_reference_text_reader {
public:
    // Reads the text file's bytes into target as tm2file::ReadText does; false where the text has no
    // reading: a scan that reaches the end inside an element, or an element header (from its '<' to its value
    // field, a list child's to its third field) that holds a '<', a '>' or a line break.
    bool Read(std::span<const uint8_t> bytes, tmobject_ref target) {
        const bool utf8 = DecodeText(bytes, units_);
        text_ = units_.data;
        n_ = units_.Count();
        malformed_ = false;
        disagreed_ = false;
        odd_ = !utf8;  // a text that is not UTF-8 is named
        Normalise();
        uint64_t p = 0;
        for (int i = 0; i < 3; ++i) {
            p = Find(u']', Find(u'[', p));
            if (p >= n_) return false;
            ++p;
        }
        if (!HeaderFits(0, p - 1)) return false;
        p = SkipSpace(p);
        const uint64_t root = Find(u'<', p);
        if (root >= n_) return Odd(), true;  // no root: nothing is read
        if (p < root) Odd();                 // text before the root
        uint64_t body = root;
        for (int i = 0; i < 3 && body < n_; ++i) body = Next(Find(u']', body));
        if (body >= n_) return false;
        if (!HeaderFits(root, body - 1)) return false;
        p = ReadBody(body, *target.type, target.object);
        if (malformed_) return false;
        // The root's '>' ends the reading; the file element's '>' is expected after it, and nothing else.
        p = SkipSpace(p);
        if (p >= n_ || text_[p] != u'>') return Odd(), true;
        if (SkipSpace(p + 1) != n_) Odd();
        return true;
    }

    // True when the text holds a reading the writer never produces: tm2file's reader warns then.
    bool MetOdd() const { return odd_; }
    // True when a value text was stored by its kind as another value than the one this reader reads from it
    // (what is stored is in `disagreement`).
    bool Disagreed() const { return disagreed_; }
    std::string disagreement;

private:
    void Odd() { odd_ = true; }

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
    static bool HasDigit(std::string_view text) { return text.find_first_of("0123456789") != text.npos; }
    static bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    static void AppendInteger(std::string& bytes, uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    static void AppendFloat(std::string& bytes, char number, double value) {
        if (number == 'f') {
            const float single = static_cast<float>(value);
            bytes.append(reinterpret_cast<const char*>(&single), sizeof single);
        } else {
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
    }

    // The C library's window of a 16-bit parser: at most `most` units from `from`, up to a zero unit, each
    // unit above 127 as '?'.
    static std::string Window(std::u16string_view text, size_t from, size_t most) {
        std::string window;
        for (size_t i = from; i < text.size() && window.size() < most && text[i] != 0; ++i)
            window += text[i] < 128 ? static_cast<char>(text[i]) : '?';
        return window;
    }
    static bool RestIsSpace(std::u16string_view text, size_t from) {
        for (size_t i = from; i < text.size(); ++i) {
            if (text[i] >= 128 || !IsCSpace(static_cast<char>(text[i]))) return false;
        }
        return true;
    }

    // One value text as the 16-bit parsers read it: the value's bytes as its binary form stores them; false
    // when the writer would not have written the text.
    static bool ScalarValue(std::u16string_view text, const value_form& form, std::string& bytes) {
        if (form.number == 'b') {
            const bool value = text.size() >= 4 && std::tolower(text[0] < 128 ? text[0] : 0) == 't' &&
                               std::tolower(text[1] < 128 ? text[1] : 0) == 'r' &&
                               std::tolower(text[2] < 128 ? text[2] : 0) == 'u' &&
                               std::tolower(text[3] < 128 ? text[3] : 0) == 'e';
            bytes += value ? '\1' : '\0';
            size_t first = 0, last = text.size();
            while (first < last && IsSeparator(text[first])) ++first;
            while (last > first && IsSeparator(text[last - 1])) --last;
            std::string word;
            for (size_t i = first; i < last; ++i)
                word += text[i] < 128 ? static_cast<char>(std::tolower(static_cast<char>(text[i]))) : '?';
            return (word == "true" && value) || (word == "false" && !value);
        }
        if (form.number == 'i') {
            const std::string window = Window(text, 0, 64);
            char* end = nullptr;
            errno = 0;
            uint64_t value = 0;
            if (form.is_signed) {
                value = static_cast<uint64_t>(std::strtoll(window.c_str(), &end, 10));
            } else {
                value = std::strtoull(window.c_str(), &end, 10);
            }
            const bool overflow = errno == ERANGE;
            AppendInteger(bytes, value, form.width);
            const size_t used = static_cast<size_t>(end - window.c_str());
            if (used == 0) return false;
            // The digits' own magnitude and sign decide the range.
            size_t p = 0;
            while (IsCSpace(window[p])) ++p;
            const bool negative = window[p] == '-';
            const unsigned long long magnitude =
                std::strtoull(window.c_str() + p + (window[p] == '+' || negative), nullptr, 10);
            const int bits = 8 * form.width;
            const unsigned long long most =
                form.is_signed ? (1ull << (bits - 1)) - 1 : (bits == 64 ? ~0ull : (1ull << bits) - 1);
            const bool in_range =
                !overflow && (form.is_signed ? magnitude <= most + (negative ? 1 : 0)
                                             : (!negative || magnitude == 0) && magnitude <= most);
            return in_range && RestIsSpace(text, used);
        }
        // Floating-point components one after another: strtod or strtof over 35 units from the cursor, which
        // moves past what each one used; one that cannot be read is 0 and keeps the cursor, and so are all
        // later ones.
        size_t cursor = 0;
        int read = 0;
        bool hexadecimal = false;
        bool beyond = false;
        for (int k = 0; k < form.components; ++k) {
            const std::string window = Window(text, cursor, 35);
            char* end = nullptr;
            const double value = form.number == 'f' ? static_cast<double>(std::strtof(window.c_str(), &end))
                                                    : std::strtod(window.c_str(), &end);
            const size_t used = static_cast<size_t>(end - window.c_str());
            AppendFloat(bytes, form.number, used ? value : 0);
            if (used == 0) continue;
            ++read;
            size_t p = 0;
            while (IsCSpace(window[p])) ++p;
            if (window[p] == '+' || window[p] == '-') ++p;
            hexadecimal = hexadecimal || (window[p] == '0' &&
                                          (window[p + 1] == 'x' || window[p + 1] == 'X') && used > p + 2);
            // A number's text read as an infinity lies beyond the type (the text of one has no digit).
            beyond = beyond || (std::isinf(value) && HasDigit(window.substr(0, used)));
            cursor += used;
        }
        return read == form.components && RestIsSpace(text, cursor) && !hexadecimal && !beyond;
    }

    // The 8-bit cursor parser, one number at a time: at or past the end nothing is read; blanks are skipped
    // (nothing is read when only blanks are left), then one '+'; from_chars reads at most 65535 characters;
    // the cursor then moves one character past the number, or one character when nothing was read.
    struct token_read {
        double value = 0;
        uint64_t integer = 0;
        bool read = false;
        bool in_range = false;  // an integer within its type
        bool beyond = false;    // a floating-point number beyond its type, read as an infinity
        size_t end = 0;         // where the number ends
    };
    static token_read CursorNumber(std::string_view token, size_t& cursor, const value_form& form) {
        token_read r;
        if (cursor >= token.size()) return r;
        while (cursor < token.size() && token[cursor] == ' ') ++cursor;
        if (cursor == token.size()) return r;
        if (token[cursor] == '+') ++cursor;
        const char* const first = token.data() + cursor;
        const char* const last = first + std::min<size_t>(65535, token.size() - cursor);
        const char* end = first;
        if (form.number == 'i') {
            const int bits = 8 * form.width;
            std::from_chars_result result{};
            if (form.is_signed) {
                int64_t value = 0;
                result = std::from_chars(first, last, value);
                const int64_t most = bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1;
                r.in_range = result.ec == std::errc{} && value <= most && value >= -most - 1;
                r.integer = result.ec == std::errc{} ? static_cast<uint64_t>(value) : 0;
            } else {
                uint64_t value = 0;
                result = std::from_chars(first, last, value);
                r.in_range = result.ec == std::errc{} && (bits == 64 || value < (uint64_t{1} << bits));
                r.integer = result.ec == std::errc{} ? value : 0;
            }
            r.read = result.ec != std::errc::invalid_argument;
            end = result.ptr;
        } else {
            double value = 0;
            float single = 0;
            const auto result = form.number == 'f' ? std::from_chars(first, last, single)
                                                   : std::from_chars(first, last, value);
            r.read = result.ec != std::errc::invalid_argument;
            if (result.ec == std::errc{}) r.value = form.number == 'f' ? single : value;
            if (result.ec == std::errc::result_out_of_range) {
                // Beyond the range: the infinity or zero of its sign, as strtod reads the same characters.
                const std::string number(first, result.ptr);
                r.value = form.number == 'f' ? std::strtof(number.c_str(), nullptr)
                                             : std::strtod(number.c_str(), nullptr);
                r.beyond = std::isinf(r.value);
            }
            end = result.ptr;
        }
        r.end = r.read ? static_cast<size_t>(end - token.data()) : cursor;
        cursor = std::min(r.end + 1, token.size());
        return r;
    }

    // A list or array element token.
    struct token {
        std::string text;  // units above 255 as '?'
        char16_t opening = 0;
        bool closed = true;
        bool narrowed = false;  // it held a unit above 255
    };
    // The tokens of a list or array value text: separators between them, '"' and '(' open a token that
    // ends at the next '"' or ')' (nothing nests), a plain token ends before a separator.
    static std::vector<token> Tokens(std::u16string_view text) {
        std::vector<token> tokens;
        size_t i = 0;
        bool narrowed = false;
        const auto narrow = [&narrowed](std::u16string_view units) {
            std::string s;
            for (const char16_t u : units) s += u < 256 ? static_cast<char>(u) : '?';
            narrowed = std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 255; });
            return s;
        };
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
                t.text = narrow(text.substr(i + 1, end - i - 1));
                i = t.closed ? end + 1 : end;
            } else {
                const size_t start = i;
                while (i < text.size() && !IsSeparator(text[i])) ++i;
                t.text = narrow(text.substr(start, i - start));
            }
            t.narrowed = narrowed;
            tokens.push_back(t);
        }
        return tokens;
    }

    // One element token as the 8-bit parsers read it, its value's bytes appended; false when the writer would
    // not have written it so: a plain number of the type's range, or the vector's numbers in parentheses
    // with one separator (and blanks) between two.
    static bool TokenValue(const token& t, const value_form& form, std::string& bytes) {
        size_t cursor = 0;
        if (form.components == 1) {
            const token_read r = CursorNumber(t.text, cursor, form);
            if (form.number == 'i') {
                AppendInteger(bytes, r.integer, form.width);
            } else {
                AppendFloat(bytes, form.number, r.value);
            }
            return !t.opening && r.read && (form.number != 'i' || r.in_range) && r.end == t.text.size() &&
                   !r.beyond;
        }
        bool plain = t.opening == u'(' && t.closed;
        size_t end = 0;
        for (int k = 0; k < form.components; ++k) {
            if (k > 0) plain = plain && end < t.text.size() && IsSeparator(static_cast<uint8_t>(t.text[end]));
            const token_read r = CursorNumber(t.text, cursor, form);
            AppendFloat(bytes, form.number, r.value);
            plain = plain && r.read && !r.beyond;
            end = r.end;
        }
        for (size_t i = end; i < t.text.size(); ++i)
            plain = plain && IsSeparator(static_cast<uint8_t>(t.text[i]));
        return plain;
    }

    // Hands the value text to the member's kind, reads it again by the rules above, and compares the
    // numbers the kind stored with those read here. A text the writer would not have written is odd.
    void ParseValue(const tmmember_desc& member, void* object, uint64_t begin, uint64_t end) {
        const value_form form = FormOf(std::string(member.GetTypeName().View()));
        const uint64_t before = member.GetCount(object);
        // The value's text: without the CRs of CR LF pairs; a TAB or a lone CR in it is odd.
        std::u16string value;
        for (uint64_t i = begin; i < end; ++i) {
            if (was_[i] == kChanged) Odd();
            if (was_[i] != kPairCr) value += text_[i];
        }
        member.ParseText(object, tmstring16::FromView(value));
        const uint64_t after = member.GetCount(object);
        const std::u16string_view text(value);
        if (!object) return;
        if (form.number == 's') {
            if (!StringWritten(member, text, form, after)) Odd();
            return;
        }
        std::string expected;
        bool plain = true;
        uint64_t stored_from = 0;
        if (form.container == value_form::shape::kScalar) {
            plain = ScalarValue(text, form, expected);
        } else {
            const std::vector<token> tokens = Tokens(text);
            uint64_t room = ~uint64_t{0};
            if (form.container == value_form::shape::kArray) room = after;  // its fixed count
            if (form.container == value_form::shape::kFixedList) room = after - before;
            const uint64_t taken = std::min<uint64_t>(tokens.size(), room);
            for (uint64_t k = 0; k < taken; ++k) plain = TokenValue(tokens[k], form, expected) && plain;
            if (tokens.size() > taken) plain = false;  // more than it holds
            if (form.container == value_form::shape::kArray && taken < after) plain = false;  // fewer
            if (form.container == value_form::shape::kFixedList) stored_from = before;
        }
        if (!plain) Odd();
        tmbytes stored_bytes;
        member.WriteBinary(stored_bytes, object);
        std::string stored(reinterpret_cast<const char*>(stored_bytes.data), stored_bytes.Size());
        if (stored_from > 0)
            stored = stored.substr(stored_from * (stored.size() / std::max<uint64_t>(after, 1)));
        if (form.container == value_form::shape::kArray) stored = stored.substr(0, expected.size());
        if (!SameNumbers(stored, expected, form)) {
            disagreed_ = true;
            disagreement = std::string(member.name.View()) + ": stored bytes differ from the text's numbers";
        }
    }

    // True when a string value text is one the writer writes: an 8-bit string's characters fit a byte, and
    // a fixed string's, within its capacity, which the text does not pass; a string list's or array's
    // tokens hold such characters, an array's as many tokens as it has strings (count).
    static bool StringWritten(const tmmember_desc& member, std::u16string_view text, const value_form& form,
                              uint64_t count) {
        const auto fits = [](std::u16string_view units) {
            return std::none_of(units.begin(), units.end(), [](char16_t u) { return u > 255; });
        };
        if (form.container != value_form::shape::kScalar) {
            const std::vector<token> tokens = Tokens(text);
            for (const token& t : tokens) {
                if (t.narrowed) return false;
            }
            return form.container != value_form::shape::kArray || tokens.size() == count;
        }
        const std::string_view type_name = member.GetValueType()->name.View();
        if (type_name == "string8") return true;
        if (type_name == "string8u") return fits(text);
        const uint64_t capacity = type_name == "stringt16c" ? 32 : member.GetValueType()->InstanceSize() - 1;
        return fits(text.substr(0, capacity)) && text.size() <= capacity;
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

    // --- The text ---

    // The text's units as the form reads them, decoded by rules of its own (utf8_reference.h): a byte-order
    // mark in front is passed over; the rest is decoded as UTF-8 when every sequence is well-formed, and is
    // one unit per byte otherwise (the result is then false).
    static bool DecodeText(std::span<const uint8_t> bytes, tmlist<char16_t>& units) {
        const bool mark = bytes.size() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
        const std::span<const uint8_t> text = bytes.subspan(mark ? 3 : 0);
        units.Clear();
        if (text.size() > units.Capacity()) units.ClearReserve(text.size());
        for (size_t k = 0; k < text.size();) {
            const tmfuzz_utf8_sequence sequence = TmFuzzUtf8SequenceAt(text, k);
            if (sequence.length == 0) {
                units.Clear();
                for (const uint8_t b : text) units.Add(b);
                return false;
            }
            TmFuzzPutUnits(sequence.code, [&](char16_t u) { units.Add(u); });
            k += sequence.length;
        }
        return true;
    }

    // --- The tree ---

    // CR becomes LF and TAB a blank; what each was stays known to the values (was_): a CR LF pair is one
    // line break there, a TAB or a lone CR is odd. A comment line is blanked from its "//" on, whatever
    // it held.
    void Normalise() {
        char16_t* t = units_.data;
        was_.assign(n_, kPlain);
        for (uint64_t i = 0; i < n_; ++i) {
            if (t[i] == u'\r') was_[i] = i + 1 < n_ && t[i + 1] == u'\n' ? kPairCr : kChanged;
            if (t[i] == u'\t') was_[i] = kChanged;
            if (t[i] == u'\r') t[i] = u'\n';
            if (t[i] == u'\t') t[i] = u' ';
        }
        uint64_t i = 0;
        while (i < n_) {
            while (i < n_ && (t[i] == u'\n' || t[i] == u' ')) ++i;
            const bool comment = i + 1 < n_ && t[i] == u'/' && t[i + 1] == u'/';
            for (; i < n_ && t[i] != u'\n'; ++i) {
                if (comment) {
                    t[i] = u' ';
                    was_[i] = kPlain;
                }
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
    // The end of the text where a scan needed more: the text has no reading.
    uint64_t Malformed() {
        malformed_ = true;
        return n_;
    }
    // No '<', '>' or line break between an element's opening and the end of its header.
    bool HeaderFits(uint64_t open, uint64_t last) {
        for (uint64_t p = open + 1; p < last; ++p) {
            if (text_[p] == u'<' || text_[p] == u'>' || text_[p] == u'\n') {
                malformed_ = true;
                return false;
            }
        }
        return true;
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
    // Text between elements: not read (odd), from its first unit up to the next element, '>', line end or
    // comment, or in a body (where it opens a shorthand) '['.
    uint64_t Stray(uint64_t p, bool in_body) {
        Odd();
        ++p;
        while (p < n_ && text_[p] != u'<' && text_[p] != u'>' && !(in_body && text_[p] == u'[') &&
               text_[p] != u'\n' && !IsComment(p))
            ++p;
        return p;
    }
    tmstring16 Field(uint64_t begin, uint64_t end) const {
        return tmstring16::FromView({text_ + begin, end - begin});
    }

    // A member a record body names a second time is odd; the later one is read all the same.
    void NoteGiven(const tmmember_desc& member, std::vector<const tmmember_desc*>& given) {
        for (const tmmember_desc* g : given) {
            if (g == &member) return Odd();
        }
        given.push_back(&member);
    }
    void Unknown(const tmstring16& name, const tmtype_desc& type) {
        if (!TmIsSilentlySkipped(name.Hash(), type)) Odd();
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
            } else if (u == u' ' || u == u'\n') {
                ++p;
            } else {
                p = IsComment(p) ? SkipComment(p) : Stray(p, true);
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
        if (!HeaderFits(p, value_open)) return n_;
        const uint64_t after = value_close + 1;
        const tmstring16 name = Field(name_open + 1, name_close);
        const tmmember_desc* member = type.FindMember(name.Hash());
        if (!member) {
            Unknown(name, type);
            return Skip(after);
        }
        NoteGiven(*member, given);
        // The writer's header: nothing between its fields, the member's own type name.
        if (type_open != p + 1 || name_open != type_close + 1 || value_open != name_close + 1) Odd();
        if (Field(type_open + 1, type_close).ToString8().View() != member->GetTypeName().View()) Odd();
        if (!member->IsCompound()) {
            ParseValue(*member, object, value_open + 1, value_close);
            const uint64_t close = Find(u'>', after);
            if (close >= n_) return Malformed();
            for (uint64_t q = after; q < close; ++q) {
                if (text_[q] != u' ' && text_[q] != u'\n') Odd();
            }
            return close + 1;
        }
        const tmtype_desc& value_type = *member->GetValueType();
        if (member->IsList() || member->IsArray()) {
            if (member->IsList()) member->Clear(object);
            uint64_t index = 0;
            uint64_t q = after;
            while (q < n_) {
                if (text_[q] == u'>') return q + 1;
                if (text_[q] == u' ' || text_[q] == u'\n') {
                    ++q;
                    continue;
                }
                if (text_[q] != u'<') {
                    q = IsComment(q) ? SkipComment(q) : Stray(q, false);
                    continue;
                }
                const uint64_t type_end = Find(u']', q + 1);
                const uint64_t name_end = Find(u']', Next(type_end));
                const uint64_t index_end = Find(u']', Next(name_end));
                if (index_end >= n_) return Malformed();
                if (!HeaderFits(q, index_end)) return n_;
                if (!ElementWritten(q + 1, type_end, name_end, index_end, index, value_type)) Odd();
                void* element = nullptr;
                if (member->IsList()) {
                    const uint64_t count = member->GetCount(object);
                    element = member->AppendElement(object, &state_);
                    if (member->GetCount(object) == count) Odd();  // read into a full fixed list's last
                } else {
                    element = member->GetElementAddress(object, index);
                    if (!element) Odd();  // beyond the array's count
                }
                ++index;
                q = element ? ReadBody(index_end + 1, value_type, element) : Skip(index_end + 1);
            }
            return Malformed();
        }
        void* embedded = member->GetMemberAddress(object);
        return embedded ? ReadBody(after, value_type, embedded) : Skip(after);
    }
    // A list child's field from `begin` to its ']' at `end`: from after the first '[' in between, what lies
    // before that '[' is no field (`gap`); without a '[', all of it.
    uint64_t ChildFieldStart(uint64_t begin, uint64_t end, bool& gap) const {
        for (uint64_t i = begin; i < end; ++i) {
            if (text_[i] == u'[') {
                gap = gap || i > begin;
                return i + 1;
            }
        }
        return begin;
    }
    // True when a list child's fields (from type_begin, each to its ']') have nothing between them, its type
    // field is the elements' type name and its index field its place in decimal, as the writer writes them.
    bool ElementWritten(uint64_t type_begin, uint64_t type_end, uint64_t name_end, uint64_t index_end,
                        uint64_t place, const tmtype_desc& element_type) const {
        bool gap = false;
        type_begin = ChildFieldStart(type_begin, type_end, gap);
        ChildFieldStart(type_end + 1, name_end, gap);
        const uint64_t index_begin = ChildFieldStart(name_end + 1, index_end, gap);
        if (gap) return false;
        const std::u16string_view type_name(text_ + type_begin, type_end - type_begin);
        const std::string_view expected = element_type.name.View();
        if (type_name.size() != expected.size()) return false;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (type_name[i] != static_cast<uint8_t>(expected[i])) return false;
        }
        const std::u16string_view index(text_ + index_begin, index_end - index_begin);
        const std::string decimal = std::to_string(place);
        if (index.size() != decimal.size()) return false;
        for (size_t i = 0; i < decimal.size(); ++i) {
            if (index[i] != static_cast<uint8_t>(decimal[i])) return false;
        }
        return true;
    }
    uint64_t ReadShorthand(uint64_t p, const tmtype_desc& type, void* object,
                           std::vector<const tmmember_desc*>& given) {
        const uint64_t name_close = Find(u']', p + 1);
        if (name_close >= n_) return Malformed();
        const uint64_t value_open = Find(u'[', name_close + 1);
        const uint64_t value_close = Find(u']', Next(value_open));
        if (value_close >= n_) return Malformed();
        if (!HeaderFits(p, value_open)) return n_;
        const tmstring16 name = Field(p + 1, name_close);
        const tmmember_desc* member = type.FindMember(name.Hash());
        if (!member) {
            Unknown(name, type);
        } else {
            NoteGiven(*member, given);
            if (member->IsCompound()) {
                Odd();  // a value for a list or record is not read
            } else {
                ParseValue(*member, object, value_open + 1, value_close);
            }
        }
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
    // What each unit was before Normalise.
    static constexpr uint8_t kPlain = 0;
    static constexpr uint8_t kPairCr = 1;   // the CR of a CR LF pair
    static constexpr uint8_t kChanged = 2;  // a TAB or a lone CR
    std::vector<uint8_t> was_;
    const char16_t* text_ = nullptr;
    uint64_t n_ = 0;
    bool malformed_ = false;
    bool disagreed_ = false;
    bool odd_ = false;
    tm2file_load_state state_;
};
