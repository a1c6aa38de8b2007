// Fuzz target: every number parser and formatter on arbitrary text.
//
// Input: one selector byte, then the text (bytes for the 8-bit parsers; the same bytes widened for the
// 16-bit ones, plus the little-endian 16-bit reading of them). Checked:
// - no parser reads past the string's length: each text is parsed twice, with different bytes stored
//   behind its end inside the string's buffer, and both parses must agree bit for bit;
// - 8-bit cursor parsers: from a cursor inside the text, the cursor strictly advances and never passes
//   the end; outside the text it stays. 16-bit cursor parsers: the cursor stays inside [start, end] and
//   moves at most over its window (35 units for floats, 64 for integers);
// - a parsed double written with "%.15g" and read back gives the same text again;
// - FormatToBuffer with the text as format writes within its buffer and ends the text with a zero byte.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "foundation/tmnumtext.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

uint64_t Bits(double v) {
    return std::bit_cast<uint64_t>(v);
}
uint64_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}
template <class T>
requires std::is_integral_v<T> uint64_t Bits(T v) {
    return static_cast<uint64_t>(v);
}
template <class T, size_t N>
uint64_t Bits(const std::array<T, N>& values) {
    uint64_t h = 0;
    for (const T& v : values) h = h * 31 + Bits(v);
    return h;
}

// A copy of the text whose buffer holds `filler` behind the text's end.
template <class String>
String WithTail(std::basic_string_view<typename String::unit_type> text, typename String::unit_type filler) {
    String s;
    s.ClearReserve(text.size() + 16);
    s.AppendUnits(text.data(), text.size());
    for (uint64_t i = text.size(); i < s.Capacity(); ++i) s.Data()[i] = filler;
    return s;
}

// Runs parse on both copies and checks that they agree.
template <class String, class Parse>
void Twice(const String& a, const String& b, Parse&& parse) {
    Check(Bits(parse(a)) == Bits(parse(b)));
}

void Fuzz8(std::string_view text, uint8_t selector) {
    const tmstring8 a = WithTail<tmstring8>(text, '7');
    const tmstring8 b = WithTail<tmstring8>(text, ' ');
    const int64_t length = static_cast<int64_t>(text.size());
    const uint64_t maximum = selector % 7 == 0 ? 65535 : selector % 23;

    // Walk the whole text with each cursor parser.
    for (int kind = 0; kind < 4; ++kind) {
        int64_t ca = 0;
        int64_t cb = 0;
        for (int64_t steps = 0; ca < length; ++steps) {
            Check(steps <= length);
            const int64_t before = ca;
            uint64_t va = 0;
            uint64_t vb = 0;
            switch (kind) {
                case 0:
                    va = Bits(a.ParseFloat64At(ca, maximum)), vb = Bits(b.ParseFloat64At(cb, maximum));
                    break;
                case 1:
                    va = Bits(a.ParseFloat32At(ca, maximum)), vb = Bits(b.ParseFloat32At(cb, maximum));
                    break;
                case 2:
                    va = Bits(a.ParseInt64At(ca, maximum)), vb = Bits(b.ParseInt64At(cb, maximum));
                    break;
                default:
                    va = Bits(a.ParseUint64At(ca, maximum)), vb = Bits(b.ParseUint64At(cb, maximum));
                    break;
            }
            Check(va == vb && ca == cb);
            Check(ca > before && ca <= length);
        }
    }
    for (const int64_t outside : {int64_t{-1}, length, length + 5, std::numeric_limits<int64_t>::min()}) {
        int64_t cursor = outside;
        Check(a.ParseFloat64At(cursor, maximum) == 0 && cursor == outside);
        Check(a.ParseInt64At(cursor, maximum) == 0 && cursor == outside);
    }

    const uint64_t start = selector % 5;
    Twice(a, b, [](const tmstring8& s) { return s.ParseFloat64(); });
    Twice(a, b, [](const tmstring8& s) { return s.ParseFloat32(); });
    Twice(a, b, [&](const tmstring8& s) { return s.ParseInt64(start, maximum); });
    Twice(a, b, [&](const tmstring8& s) { return s.ParseUint64(start, maximum); });
    Twice(a, b, [&](const tmstring8& s) { return s.ParseHex32(start, maximum); });
    Twice(a, b, [](const tmstring8& s) { return s.ParseVector2Float64(); });
    Twice(a, b, [](const tmstring8& s) { return s.ParseVector3Float32(); });

    // 15 significant digits survive a round trip through the text.
    const double value = a.ParseFloat64();
    const tmstring16 written = tmstring16::InitFromFloat64(value);
    Check(tmstring16::InitFromFloat64(written.ParseFloat64()).Equals(written));
    const tmstring8 fixed =
        tmstring8::InitFromFloat64Fixed(value, selector % 40, selector % 20, selector & 1);
    Check(fixed.Length() < 420);

    // Integers written in any base read back in base 10.
    const int64_t number = a.ParseInt64(0, 65535);
    Check(tmstring8::InitFromInt64(number).ParseInt64() == number);
    Check(tmstring16::InitFromInt64(number, selector % 30).ParseInt64() == number);
    Check(tmstring8::InitFromUint64(static_cast<uint64_t>(number), -1, selector % 18).Length() <= 64);
}

void Fuzz16(std::u16string_view text, uint8_t selector) {
    const tmstring16 a = WithTail<tmstring16>(text, u'7');
    const tmstring16 b = WithTail<tmstring16>(text, u' ');
    const int64_t length = static_cast<int64_t>(text.size());
    const int32_t base = selector % 3 == 0 ? 10 : static_cast<int32_t>(selector % 40);
    const uint64_t maximum = selector % 70;

    for (int64_t start = 0; start <= length; ++start) {
        for (int kind = 0; kind < 4; ++kind) {
            int64_t ca = start;
            int64_t cb = start;
            uint64_t va = 0;
            uint64_t vb = 0;
            int64_t window = 35;
            switch (kind) {
                case 0:
                    va = Bits(a.ParseFloat64At(ca)), vb = Bits(b.ParseFloat64At(cb));
                    break;
                case 1:
                    va = Bits(a.ParseFloat32At(ca)), vb = Bits(b.ParseFloat32At(cb));
                    break;
                case 2:
                    va = Bits(a.ParseInt64At(ca, base, maximum)),
                    vb = Bits(b.ParseInt64At(cb, base, maximum));
                    window = std::min<int64_t>(64, static_cast<int64_t>(maximum));
                    break;
                default:
                    va = Bits(a.ParseUint64At(ca, base, maximum)),
                    vb = Bits(b.ParseUint64At(cb, base, maximum));
                    window = std::min<int64_t>(64, static_cast<int64_t>(maximum));
                    break;
            }
            Check(va == vb && ca == cb);
            Check(ca >= start && ca <= length && ca - start <= window);
            if (ca == start) Check(va == 0);
        }
    }
    Twice(a, b, [](const tmstring16& s) { return s.ParseVector4Float32(); });
    Twice(a, b, [](const tmstring16& s) { return s.ParseQuaternion(); });
    Twice(a, b, [](const tmstring16& s) { return s.ParseMatrix4(); });
    Twice(a, b, [](const tmstring16& s) { return s.ParseUint64(); });
    Twice(a, b, [](const tmstring16& s) { return s.ParseInt64(1, 5); });
}

void FuzzFormat(std::string_view format, uint8_t selector) {
    char buffer[600];
    std::memset(buffer, 'x', sizeof(buffer));
    const uint64_t size = selector % 2 ? 520 : selector % 64;
    const double value = std::ldexp(static_cast<double>(selector) + 0.5, selector % 64 - 32);
    const int64_t n = FormatToBuffer(buffer, size, selector % 3 ? kTmFormatTruncate : selector % 17, format,
                                     value, int64_t{-7}, std::string_view("text"));
    for (uint64_t i = size; i < sizeof(buffer); ++i) Check(buffer[i] == 'x');
    if (size == 0) {
        Check(n == -1);
        return;
    }
    Check(n >= -1 && n < static_cast<int64_t>(size));
    Check(buffer[n < 0 ? 0 : n] == 0);
    const tmstring16 formatted = tmstring16::InitFormatFloat64(value, format);
    Check(formatted.Length() <= 31);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const uint8_t selector = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    Fuzz8(text, selector);

    tmstring16 widened;
    for (const char c : text) widened.AppendChar(static_cast<unsigned char>(c));
    Fuzz16(widened, selector);
    tmstring16 pairs;
    for (size_t i = 1; i + 1 < size; i += 2)
        pairs.AppendChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    Fuzz16(pairs, selector);

    FuzzFormat(text, selector);
    return 0;
}
