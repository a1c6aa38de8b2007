#include "reflection/tmprimitives.h"

#include "foundation/tmnumtext.h"

namespace {

// Bytes of a stored string up to its length or its first zero byte.
std::span<const uint8_t> UpToZero(std::span<const uint8_t> bytes) {
    const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
    return zero ? bytes.first(static_cast<const uint8_t*>(zero) - bytes.data()) : bytes;
}

// Variable-length strings use the low 32 bits of the stored length.
bool ReadVariableText(std::span<const uint8_t> payload, tmstored_text& stored) {
    if (!TmReadStoredText(payload, stored)) return false;
    const uint64_t length = stored.length & 0xffffffffu;
    if (stored.present.size() > length) stored.present = stored.present.first(length);
    stored.present = UpToZero(stored.present);
    return true;
}

}  // namespace

bool TmReadStoredText(std::span<const uint8_t> payload, tmstored_text& text) {
    if (payload.size() < 8) return false;
    std::memcpy(&text.length, payload.data(), 8);
    const uint64_t available = payload.size() - 8;
    const uint64_t present = std::min(text.length, available);
    text.present = payload.subspan(8, present);
    // 8 + length rounded up to 8, without overflow for any stored length.
    const uint64_t padded =
        text.length > available ? available : std::min(available, (text.length + 7) / 8 * 8);
    text.consumed = 8 + padded;
    return true;
}

uint64_t tmprimitive<string8>::Read(std::span<const uint8_t> payload, string8& value) {
    tmstored_text stored;
    if (!ReadVariableText(payload, stored)) return 0;
    value.AssignText(stored.present.size(), reinterpret_cast<const char*>(stored.present.data()));
    return stored.consumed;
}

uint64_t tmprimitive<string8u>::Read(std::span<const uint8_t> payload, string8u& value) {
    tmstored_text stored;
    if (!ReadVariableText(payload, stored)) return 0;
    value.AssignText(stored.present.size(), reinterpret_cast<const char*>(stored.present.data()));
    return stored.consumed;
}

bool TmIsPrimitiveName(uint64_t name_hash) {
    static constexpr uint64_t kNames[] = {
        tmprimitive<int8>::kName.hash,
        tmprimitive<uint8>::kName.hash,
        tmprimitive<uint16>::kName.hash,
        tmprimitive<int32>::kName.hash,
        tmprimitive<uint32>::kName.hash,
        tmprimitive<int64>::kName.hash,
        tmprimitive<uint64>::kName.hash,
        tmprimitive<float32>::kName.hash,
        tmprimitive<float64>::kName.hash,
        tmprimitive<bool>::kName.hash,
        tmprimitive<vector2_float32>::kName.hash,
        tmprimitive<vector3_float32>::kName.hash,
        tmprimitive<vector4_float32>::kName.hash,
        tmprimitive<vector2_float64>::kName.hash,
        tmprimitive<vector3_float64>::kName.hash,
        tmprimitive<matrix4_float64>::kName.hash,
        tmprimitive<quaternion_float64>::kName.hash,
        tmprimitive<string8>::kName.hash,
        tmprimitive<string8u>::kName.hash,
        tmprimitive<stringt8c<3>>::kName.hash,
        tmprimitive<stringt16c>::kName.hash,
    };
    return std::find(std::begin(kNames), std::end(kNames), name_hash) != std::end(kNames);
}

void TmWidenBytes(std::string_view text, tmstring16& units) {
    units.Clear();
    units.Resize(text.size(), 0);
    char16_t* out = units.Data();
    for (const char c : text) *out++ = static_cast<uint8_t>(c);
}

bool tmvalue_strict::ReadBool(std::string_view text, bool& value) {
    const char* const end = text.data() + text.size();
    const char* const start = SkipSeparators(text.data(), end);
    const char* stop = start;
    while (stop < end && !TmIsValueSeparator(*stop)) ++stop;
    if (SkipSeparators(stop, end) != end) return false;
    const auto is_word = [&](std::string_view word) {
        if (static_cast<size_t>(stop - start) != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            const char c =
                start[i] >= 'A' && start[i] <= 'Z' ? static_cast<char>(start[i] - 'A' + 'a') : start[i];
            if (c != word[i]) return false;
        }
        return true;
    };
    if (is_word("true")) {
        value = true;
    } else if (is_word("false")) {
        value = false;
    } else {
        return false;
    }
    return true;
}

bool TmParseBool(std::u16string_view text) {
    constexpr char16_t kTrue[] = u"true";
    if (text.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        const char16_t u =
            text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + (u'a' - u'A')) : text[i];
        if (u != kTrue[i]) return false;
    }
    return true;
}

uint64_t TmCountValueTokens(std::u16string_view text) {
    uint64_t count = 0;
    TmForEachValueToken(text, [&](const tmvalue_token&) { return ++count, true; });
    return count;
}
uint64_t TmCountValueTokens(std::string_view text) {
    uint64_t count = 0;
    TmForEachValueToken(text, [&](const tmvalue_token&) { return ++count, true; });
    return count;
}

uint64_t TmExpectedValueTokens(std::string_view text, uint64_t element_size) {
    constexpr uint64_t kSample = 4096;
    if (text.size() < 16 * kSample || element_size == 0) return 0;
    const uint64_t sampled = TmCountValueTokens(text.substr(0, kSample));
    const uint64_t scaled = text.size() / kSample * sampled;
    return std::min(scaled + scaled / 16 + 16, text.size() / element_size);
}

tmlist<tmstring8, 8> SplitValueTokens(std::u16string_view text) {
    tmlist<tmstring8, 8> tokens;
    TmForEachValueToken(text, [&](const tmvalue_token& token) {
        tokens.Add(tmstring8::FromView(token.text));
        return true;
    });
    return tokens;
}

namespace tmvalue_text {

void AppendInt64(tmstring16& out, int64_t value) {
    out.AppendString16(tmstring16::InitFromInt64(value).View());
}
void AppendUint64(tmstring16& out, uint64_t value) {
    out.AppendString16(tmstring16::InitFromUint64(value).View());
}
void AppendFloat64(tmstring16& out, double value) {
    out.AppendString16(tmstring16::InitFromFloat64(value).View());
}

int64_t ParseInt64(const tmstring16& text) {
    return text.ParseInt64(0, 65536);
}
uint64_t ParseUint64(const tmstring16& text) {
    return text.ParseUint64(0, 65536);
}
double ParseFloat64At(const tmstring16& text, int64_t& cursor) {
    return text.ParseFloat64At(cursor);
}
float ParseFloat32At(const tmstring16& text, int64_t& cursor) {
    return text.ParseFloat32At(cursor);
}

int64_t ParseInt64(std::string_view token) {
    int64_t cursor = 0;
    return TmParseInt64At(token, cursor, kTokenWindow);
}
uint64_t ParseUint64(std::string_view token) {
    int64_t cursor = 0;
    return TmParseUint64At(token, cursor, kTokenWindow);
}
double ParseFloat64At(std::string_view token, int64_t& cursor) {
    return TmParseFloat64At(token, cursor, kTokenWindow);
}
float ParseFloat32At(std::string_view token, int64_t& cursor) {
    return TmParseFloat32At(token, cursor, kTokenWindow);
}

}  // namespace tmvalue_text
