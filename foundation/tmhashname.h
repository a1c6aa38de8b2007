#pragma once
// The engine's name hash: FNV-1a-64 over the text followed by one zero byte, bytes taken unsigned.
// Type ids, member names, log channels and formats, and keywords read from files are all hashed with it,
// so a literal hashed at compile time and the same ASCII text read from a file agree.

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint64_t kTmHashOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kTmHashPrime = 0x100000001b3ull;

// One FNV-1a round over an unsigned byte.
constexpr uint64_t TmHashStep(uint64_t h, uint8_t byte) {
    return (h ^ byte) * kTmHashPrime;
}
// The closing round for the terminating zero byte.
constexpr uint64_t TmHashFinish(uint64_t h) {
    return h * kTmHashPrime;
}

// Running state after n code units; each unit contributes its low 8 bits (16-bit texts hash like the
// same 8-bit text).
template <class Unit>
constexpr uint64_t TmHashContinue(uint64_t h, const Unit* text, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) h = TmHashStep(h, static_cast<uint8_t>(text[i] & 0xff));
    return h;
}

template <class Unit>
constexpr uint64_t TmHashUnits(const Unit* text, uint64_t n) {
    return TmHashFinish(TmHashContinue(kTmHashOffsetBasis, text, n));
}

constexpr uint64_t TmHash(std::string_view text) {
    return TmHashUnits(text.data(), text.size());
}

// A name view: text (not owned, as a rule a literal), its length and its hash.
struct tmhashname {
    const char* text = "";
    uint32_t length = 0;
    uint64_t hash = TmHash("");

    constexpr tmhashname() = default;
    // From a string literal; evaluated at compile time in constant expressions.
    template <size_t N>
    constexpr tmhashname(const char (&literal)[N])  // NOLINT(google-explicit-constructor)
        : text(literal), length(static_cast<uint32_t>(N - 1)), hash(TmHashUnits(literal, N - 1)) {}
    constexpr tmhashname(const char* text, uint32_t length)
        : text(text), length(length), hash(TmHashUnits(text, length)) {}

    constexpr std::string_view View() const { return {text, length}; }

    // Running hash state after the first 34 (67) characters of a literal of at least that many
    // characters; the caller continues over the rest and finishes with TmHashFinish.
    template <size_t N>
    static constexpr uint64_t HashPrefix34(const char (&literal)[N]) {
        static_assert(N - 1 >= 34, "literal shorter than 34 characters");
        return TmHashContinue(kTmHashOffsetBasis, literal, 34);
    }
    template <size_t N>
    static constexpr uint64_t HashPrefix67(const char (&literal)[N]) {
        static_assert(N - 1 >= 67, "literal shorter than 67 characters");
        return TmHashContinue(HashPrefix34(literal), literal + 34, 33);
    }
};

// "text"_tmhash: the name hash of a literal as a compile-time constant.
consteval uint64_t operator""_tmhash(const char* text, size_t n) {
    return TmHashUnits(text, n);
}
