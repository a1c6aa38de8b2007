#pragma once
// Hashed literals: names and messages known when the program is built, carried as a tmhashname whose hash
// is computed by the compiler. Member lookup, the binary property form and keyword tests compare these
// 64-bit hashes and never the texts.
//
//   constexpr tmhashname kChannel = "tmfile_properties";        // hashed at compile time
//   desc.Member("threshold", &tm_airport_pd_rwy::threshold);   // tmhashed_literal: compile time enforced
//   if (token.Hash() == "true"_tmhash) ...                      // keyword test by hash

#include <cstddef>
#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmhashname.h"
#include "foundation/tmstring.h"

// A hashed literal that can only be formed from a string literal, at compile time: the registration
// calls take their type and member names as this, so a name is never hashed while descriptors are built.
struct tmhashed_literal {
    tmhashname name;

    template <size_t N>
    consteval tmhashed_literal(const char (&literal)[N])  // NOLINT(google-explicit-constructor)
        : name(literal) {}

    constexpr operator const tmhashname&() const { return name; }  // NOLINT(google-explicit-constructor)
    constexpr uint64_t Hash() const { return name.hash; }
};

// Running FNV-1a state after the first 100 characters of a literal of at least 100 characters; it
// continues the 67-character state, which continues the 34-character one. Finish with TmHashFinish after
// the remaining characters.
template <size_t N>
constexpr uint64_t TmHashPrefix100(const char (&literal)[N]) {
    static_assert(N - 1 >= 100, "literal shorter than 100 characters");
    return TmHashContinue(tmhashname::HashPrefix67(literal), literal + 67, 33);
}

// True when the text's name hash equals the keyword's; only the hashes are compared, so a text in another
// letter case is another keyword.
inline bool TmIsKeyword(const tmstring8& text, const tmhashname& keyword) {
    return text.Hash() == keyword.hash;
}

// The string's text becomes the literal's characters (up to a zero character).
template <size_t N>
void TmAssignLiteral(tmstring8& string, const char (&literal)[N]) {
    string.AssignName(literal);
}

// True exactly when the string has 8 characters equal to the literal's, byte by byte (case matters).
inline bool TmEqualsLiteral8(const tmstring8& string, const char (&literal)[9]) {
    return string.EqualsName(literal);
}

// Replaces the path's extension by a 3-character one ("png"), or appends "." and it when there is none.
inline void TmSetExtensionLiteral3(tmfilename& path, const char (&literal)[4]) {
    path.SetExtension(literal);
}
