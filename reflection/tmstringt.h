#pragma once
// Fixed-capacity strings held inside their record: no heap, no count word, bounded by their type.
//   stringt8c<N>: N - 1 8-bit characters followed by one length byte (N bytes in all).
//   stringt16c:   32 16-bit units followed by one length byte.
// The length never exceeds the capacity and the units past it are zero after every assignment, so two
// equal texts have equal bytes. Longer texts are cut to the capacity without a message here (the
// property-file readers name a cut of what they read).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <uint32_t N>
struct stringt8c {
    static_assert(N >= 2 && N <= 256, "a stringt8c holds 1 to 255 characters and a length byte");
    static constexpr uint32_t kCapacity = N - 1;  // characters

    char text[N - 1] = {};
    uint8_t length = 0;

    // Characters in use; a length byte above the capacity (only possible from raw bytes) reads as full.
    uint32_t Length() const { return std::min<uint32_t>(length, kCapacity); }
    std::string_view View() const { return {text, Length()}; }
    bool IsEmpty() const { return length == 0; }

    // The first min(size, capacity) characters of the text; the rest are zeroed.
    void Assign(std::string_view source) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(source.size(), kCapacity));
        if (n) std::memcpy(text, source.data(), n);
        std::memset(text + n, 0, kCapacity - n);
        length = static_cast<uint8_t>(n);
    }
    static stringt8c From(std::string_view source) {
        stringt8c value;
        value.Assign(source);
        return value;
    }

    friend bool operator==(const stringt8c& a, const stringt8c& b) { return a.View() == b.View(); }
};

struct stringt16c {
    static constexpr uint32_t kCapacity = 32;  // units

    char16_t text[kCapacity] = {};
    uint8_t length = 0;

    uint32_t Length() const { return std::min<uint32_t>(length, kCapacity); }
    std::u16string_view View() const { return {text, Length()}; }
    bool IsEmpty() const { return length == 0; }

    void Assign(std::u16string_view source) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(source.size(), kCapacity));
        for (uint32_t i = 0; i < kCapacity; ++i) text[i] = i < n ? source[i] : u'\0';
        length = static_cast<uint8_t>(n);
    }
    static stringt16c From(std::u16string_view source) {
        stringt16c value;
        value.Assign(source);
        return value;
    }

    friend bool operator==(const stringt16c& a, const stringt16c& b) { return a.View() == b.View(); }
};

static_assert(sizeof(stringt8c<3>) == 3 && sizeof(stringt8c<17>) == 17 && sizeof(stringt8c<33>) == 33);
static_assert(offsetof(stringt16c, length) == 64);
