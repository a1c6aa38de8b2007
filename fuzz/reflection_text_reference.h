#pragma once
// A second text reader written straight from the text form's rules, for the text fuzz target: the whole
// buffer decoded into 16-bit units, normalised line by line, scanned unit by unit, every value handed to
// its kind as units. tm2file's reader scans the bytes instead and decodes only the fields it hands on;
// the target checks that both fill a record alike. Also used by the tests of files saved as text, to read
// them back independently. Included by one source of each target.

#include <cstdint>

#include "reflection/tm2file.h"

class tmfuzz_reference_text_reader {
public:
    // Reads the text file's bytes into target as tm2file::ReadText does; false where it finds the text
    // malformed (a scan that reaches the end inside an element, a value element running into the next '<',
    // anything but blanks, line ends and comments after the root element and the file element's '>').
    bool Read(std::span<const uint8_t> bytes, tmobject_ref target) {
        TmDecodeUtf8Lenient(bytes, units_);
        text_ = units_.data;
        n_ = units_.Count();
        malformed_ = false;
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

private:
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

    uint64_t ReadBody(uint64_t p, const tmtype_desc& type, void* object) {
        while (p < n_) {
            const char16_t u = text_[p];
            if (u == u'<') {
                p = ReadElement(p, type, object);
            } else if (u == u'>') {
                return p + 1;
            } else if (u == u'[') {
                p = ReadShorthand(p, type, object);
            } else if (IsComment(p)) {
                p = SkipComment(p);
            } else {
                ++p;
            }
        }
        return Malformed();
    }
    uint64_t ReadElement(uint64_t p, const tmtype_desc& type, void* object) {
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
        if (!member->IsCompound()) {
            member->ParseText(object, Field(value_open + 1, value_close));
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
                    void* element = member->IsList() ? member->AppendElement(object, &state_)
                                                     : member->GetElementAddress(object, index);
                    ++index;
                    uint64_t body = q;
                    for (int i = 0; i < 3 && body < n_; ++i) body = Next(Find(u']', body));
                    if (body >= n_) return Malformed();
                    q = element ? ReadBody(body, value_type, element) : Skip(body);
                } else {
                    q = IsComment(q) ? SkipComment(q) : q + 1;
                }
            }
            return Malformed();
        }
        void* embedded = member->GetMemberAddress(object);
        return embedded ? ReadBody(after, value_type, embedded) : Skip(after);
    }
    uint64_t ReadShorthand(uint64_t p, const tmtype_desc& type, void* object) {
        const uint64_t name_close = Find(u']', p + 1);
        if (name_close >= n_) return Malformed();
        const tmmember_desc* member = type.FindMember(Field(p + 1, name_close).Hash());
        const uint64_t value_open = Find(u'[', name_close + 1);
        const uint64_t value_close = Find(u']', Next(value_open));
        if (value_close >= n_) return Malformed();
        if (member && !member->IsCompound()) member->ParseText(object, Field(value_open + 1, value_close));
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
    tm2file_load_state state_;
};
