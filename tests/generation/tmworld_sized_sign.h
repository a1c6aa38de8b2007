#pragma once
// A taxiway sign as large as the world's largest (ebbr's two-sided signs): 12 elements, one of them the line
// break, 167 bytes with the arrows written as "<leftdown>", 82 glyphs. A real value: every bound lets it
// through whole. Its elements as type and value, and as the elements of a placement file's sign.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

inline constexpr std::pair<std::string_view, std::string_view> kTmWorldSizedSign[] = {
    {"destination", "<leftdown>A<leftup>"},
    {"destination", "INNER TAXIWAY 7<up>"},
    {"location", "B"},
    {"destination", "APRON 2 SOUTH<rightup>"},
    {"runway", "07R-25L"},
    {"destination", "CARGO<rightdown>"},
    {"linebreak", ""},
    {"destination", "<leftup>OUTER 5"},
    {"location", "D"},
    {"destination", "<left>E1<right>"},
    {"runway", "02-20<up>"},
    {"destination", "<leftdown>GA APRON WEST<rightdown><rightup>"},
};
inline constexpr size_t kTmWorldSizedSignBytes = 167;
inline constexpr size_t kTmWorldSizedSignGlyphs = 82;

// The sign's elements as a placement file writes them, on one line: "<[tm_airport_pd_taxisign_element]
// [element][0]<[string8u][type][...]><[string8u][value][...]>>..."; with `open` the first element's opening
// and the last one's '>' left to the text around it.
inline std::string TmWorldSizedSignElements(bool open = false) {
    std::string text;
    for (size_t e = 0; e < std::size(kTmWorldSizedSign); ++e) {
        if (e > 0 || !open) text += "<[tm_airport_pd_taxisign_element][element][" + std::to_string(e) + "]";
        text += "<[string8u][type][" + std::string(kTmWorldSizedSign[e].first) + "]><[string8u][value][" +
                std::string(kTmWorldSizedSign[e].second) + "]>";
        if (e + 1 < std::size(kTmWorldSizedSign) || !open) text += ">";
    }
    return text;
}
