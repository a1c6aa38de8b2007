/*
 * Builds and converts tmstring8 and tmstring16 on top of tmstring_base. Most Init factories start
 * empty, reserve, then append or assign, while the count-taking Assign/Append forms stop at a zero
 * byte. Eight-bit and 16-bit text convert three ways: byte-to-unit widening, narrowing with '?',
 * and UTF-8 through tmutf8. InitStoredName and InitFromStoredName pair these into the stored form
 * of names. TmEditDistance and TmNearestName match a misspelt word against known names.
 */
#include "foundation/tmstring.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/tmutf8.h"

// --- tmstring8 ---

tmstring8 tmstring8::InitFill(uint64_t n, char c) {
    tmstring8 result;
    result.Resize(n, c);
    return result;
}

tmstring8 tmstring8::InitFromCountedText(uint64_t count, const char* text) {
    tmstring8 result;
    result.AssignText(count, text);
    return result;
}

tmstring8 tmstring8::InitFromCString(const char* text) {
    return text ? FromView(std::string_view(text)) : tmstring8();
}

tmstring8 tmstring8::InitFromString16(std::u16string_view units) {
    tmstring8 result;
    result.AssignString16(units);
    return result;
}

std::optional<tmstring8> tmstring8::TryFromString16(std::u16string_view units) {
    // Only the test happens here; the narrowing in InitFromString16 then loses nothing.
    if (std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 0xff; })) return std::nullopt;
    return InitFromString16(units);
}

tmstring8 tmstring8::InitUtf8(std::u16string_view units) {
    tmstring8 result;
    result.AssignUtf8(units);
    return result;
}

tmutf8_form tmstring8::AssignUtf8(std::u16string_view units) {
    Clear();
    // Each unit may need up to kTmUtf8MaxBytesPerUnit bytes, so that many are counted in first and
    // Truncate cuts back to what TmUtf8Encode wrote. A buffer already big enough is kept, so
    // AppendUninitialised does not grow it.
    const uint64_t room = units.size() * kTmUtf8MaxBytesPerUnit;
    if (room > Capacity()) ClearReserve(room);
    const tmutf8_encoded encoded = TmUtf8Encode(units, reinterpret_cast<uint8_t*>(AppendUninitialised(room)));
    Truncate(encoded.bytes);
    return encoded.form;
}

tmstring8::narrowing tmstring8::AssignNarrowed(std::u16string_view units) {
    Clear();
    if (units.size() > Capacity()) ClearReserve(units.size());
    char* out = AppendUninitialised(units.size());
    narrowing lost;
    for (uint64_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        out[i] = u > 0xff ? '?' : static_cast<char>(u);
        // The post-increment compares the old count, so only the first unit above 255 sets
        // first_at: "aĀbĀ" gives lost 2, first_at 1.
        if (u > 0xff && lost.lost++ == 0) lost.first_at = i;
    }
    // The character is read from the text starting at the first lost unit, not from that unit
    // alone.
    if (lost.lost > 0) lost.first = TmNarrowingLoss(units.substr(lost.first_at)).code_point;
    return lost;
}

tmstring8 tmstring8::InitStoredName(std::u16string_view units) {
    std::optional<tmstring8> bytes = TryFromString16(units);
    return bytes ? std::move(*bytes) : InitUtf8(units);
}

tmstring8 tmstring8::InitConcatNames(tmnametext a, tmnametext b) {
    // Each part is cut at its first zero byte before the reserve, so the buffer is sized exactly
    // to the joined text.
    const uint64_t na = tmstring_detail::CountToZero(a.text, a.length);
    const uint64_t nb = tmstring_detail::CountToZero(b.text, b.length);
    tmstring8 result;
    result.ClearReserve(na + nb);
    result.AppendUnits(a.text, na);
    result.AppendUnits(b.text, nb);
    return result;
}

tmstring8 tmstring8::InitCharConcat(char c, std::string_view text) {
    tmstring8 result;
    result.ClearReserve(1 + text.size());
    result.AppendChar(c);
    result.AppendString8(text);
    return result;
}

void tmstring8::AssignText(uint64_t count, const char* text) {
    AssignUnits(text, text ? tmstring_detail::CountToZero(text, count) : 0);
}

void tmstring8::AppendText(uint64_t count, const char* text) {
    if (text) AppendUnits(text, tmstring_detail::CountToZero(text, count));
}

bool tmstring8::EqualsString16(std::u16string_view units) const {
    // Units compare by value, so byte 0xE9 equals unit 0x00E9.
    return units.size() == Length() && tmstring_detail::SameValues(Data(), units.data(), Length());
}

bool tmstring8::IsNumber() const {
    if (IsEmpty()) return false;
    // Only membership is checked, so "1.2.3" and "(-)" also count as numbers.
    constexpr std::string_view allowed = "0123456789()+-.";
    return std::all_of(begin(), end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

// --- tmstring16 ---

tmstring16 tmstring16::InitReserve(uint64_t n) {
    tmstring16 result;
    result.ClearReserve(n);
    return result;
}

tmstring16 tmstring16::InitFromCountedText(uint64_t count, const char* text) {
    tmstring16 result;
    // Null is tested before CountToZero, which would read through the pointer.
    if (!text) return result;
    const uint64_t n = tmstring_detail::CountToZero(text, count);
    result.ClearReserve(n);
    result.AppendBytes(text, n);
    return result;
}

tmstring16 tmstring16::InitFromUnits(uint64_t count, const char16_t* units) {
    if (!units) return tmstring16();
    return FromView(std::u16string_view(units, tmstring_detail::CountToZero(units, count)));
}

tmstring16 tmstring16::InitFromName(tmnametext name) {
    tmstring16 result;
    result.ClearReserve(name.length);
    // Unlike the counted-text forms, the whole length is widened, zero bytes included.
    result.AppendBytes(name.text, name.length);
    return result;
}

tmstring16 tmstring16::InitFromUtf8(std::string_view bytes) {
    tmstring16 result;
    result.ClearReserve(bytes.size());
    result.AppendUtf8(bytes);
    return result;
}

tmstring16 tmstring16::InitFromStoredName(std::string_view bytes) {
    // The stored form writes a name whose units all fit a byte as those bytes, any other name as its UTF-8,
    // which then holds a character above U+00FF; bytes that decode to Latin-1 characters alone are a name
    // of bytes.
    tmstring16 result;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // A well-formed text that decodes only to units up to 0xFF is treated as bytes. "caf\xC3\xA9"
    // decodes to "café", so it falls through and becomes the five units "cafÃ©".
    if (TmUtf8Classify(p, bytes.size()).kind == tmutf8_kind::kUtf8) {
        result.AppendUtf8(bytes);
        if (std::any_of(result.begin(), result.end(), [](char16_t u) { return u > 0xff; })) return result;
    }
    // TmWidenBytes clears first, so any units decoded above are replaced.
    TmWidenBytes(bytes, result);
    return result;
}

tmstring16 tmstring16::InitFromCString(const char* text) {
    return InitFromCountedText(text ? std::strlen(text) : 0, text);
}

tmstring16 tmstring16::InitConcat8And16(std::string_view text, std::u16string_view units) {
    tmstring16 result;
    result.ClearReserve(text.size() + units.size());
    result.AppendBytes(text.data(), text.size());
    result.AppendString16(units);
    return result;
}

tmstring16 tmstring16::InitConcatNameAnd16(tmnametext name, std::u16string_view units) {
    return InitConcat8And16(std::string_view(name.text, name.length), units);
}

void tmstring16::AssignText(uint64_t count, const char* text) {
    Clear();
    if (!text) return;
    // The capacity becomes count even when the text stops earlier at a zero byte.
    SetCapacity(count);
    AppendBytes(text, tmstring_detail::CountToZero(text, count));
}

void tmstring16::AppendText(uint64_t count, const char* text) {
    if (text) AppendBytes(text, tmstring_detail::CountToZero(text, count));
}

void TmWidenBytes(std::string_view text, tmstring16& units) {
    units.Clear();
    units.Resize(text.size(), 0);
    char16_t* out = units.Data();
    // The cast through uint8_t keeps bytes above 127 as units 128..255 instead of sign-extending
    // them.
    for (const char c : text) *out++ = static_cast<uint8_t>(c);
}

tmstring8 TmCounted(uint64_t count, std::string_view one, std::string_view many) {
    tmstring8 text = tmstring8::InitFromUint64(count);
    text.AppendChar(' ');
    // Only 1 takes the singular; 0 takes many.
    text.AppendString8(count == 1 ? one : many);
    return text;
}

uint64_t TmEditDistance(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Three rows of the optimal string alignment table: the row two back gives the swap of neighbours.
    const uint64_t width = b.size() + 1;
    // before holds row i-2, last row i-1 and row the one being filled, each of width b.size() + 1.
    std::vector<uint64_t> rows(3 * width);
    uint64_t* before = rows.data();
    uint64_t* last = before + width;
    uint64_t* row = last + width;
    // Row 0: turning an empty prefix of a into j characters of b takes j insertions.
    for (uint64_t j = 0; j < width; ++j) last[j] = j;
    for (uint64_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (uint64_t j = 1; j < width; ++j) {
            const bool same = fold(a[i - 1]) == fold(b[j - 1]);
            // The three choices are removing a[i-1], inserting b[j-1], or replacing, which costs 0
            // when the characters match.
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
            // A swap of neighbours costs one edit from row i-2, so "teh" is 1 from "the", not 2.
            if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // The rotation hands the oldest buffer to row for reuse: before takes the finished i-1
        // row, last the new row.
        std::swap(before, last);
        std::swap(last, row);
    }
    // After the final rotation last is row a.size(); for empty a it is row 0, giving b.size().
    return last[b.size()];
}

std::string_view TmNearestName(std::string_view text, std::span<const std::string_view> names) {
    std::string_view nearest;
    uint64_t best = kTmNotFound;
    for (const std::string_view name : names) {
        const uint64_t distance = TmEditDistance(text, name);
        // With six characters of text, at most 2 edits are accepted. The strict < keeps the first
        // of equally near names.
        if (distance * 3 <= text.size() && distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

bool tmstring16::EqualsString8(std::string_view text) const {
    return text.size() == Length() && tmstring_detail::SameValues(Data(), text.data(), Length());
}
