/*
 * Maps a character or an arrow word to its rectangle in the ground-text atlas and wraps it in a
 * decal descriptor. CharGlyphDescriptor picks a row and column by character class.
 * ArrowGlyphDescriptor returns fixed rectangles and reverses a range to mirror a cell. Both end in
 * GlyphDescriptor, so glyphs differ only in colour and rectangle.
 */
#include "generation/tmairport_pd_glyphs.h"

#include "generation/tmairport_pd_colors.h"

namespace {

constexpr double kCellWidth = 0.05;
constexpr double kCellHeight = 0.2;
// Ten marks that take the digit row's columns 10 to 19, after the digits, so u 0.5 to 1.0: '%' at
// index 5 gets u 0.75..0.8.
constexpr std::string_view kPunctuation = "-+.,/%!?:;";

tmairport_pd_decal_desc GlyphDescriptor(std::string_view colour, double u_start, double u_end, double v_start,
                                        double v_end) {
    return tmairport_pd_decal_desc::Init(
        MakeDecalMaterial("text_decal_00", "terrain_decal", "tap_gt_00", ColorFromName(colour)), tmstring8(),
        u_start, u_end, v_start, v_end, false, 1, 0.0);
}

}  // namespace

tmairport_pd_decal_desc CharGlyphDescriptor(char character, std::string_view colour) {
    // Bytes above 0x7F become negative here and fall in no range, so they get the blank cell.
    const signed char ch = static_cast<signed char>(character);
    // The rows' tops; each row's bottom is its top minus a cell height, in double precision.
    constexpr double kTopRow = 1.0;
    constexpr double kSecondRow = 0.8;
    constexpr double kThirdRow = kSecondRow - kCellHeight;
    constexpr double kDigitRow = 0.4;
    constexpr double kBlankRow = 0.2;
    double column = 0;
    double u_shift = 0;
    double top = kBlankRow;
    const size_t punctuation = kPunctuation.find(static_cast<char>(ch));
    if (ch >= '0' && ch <= '9') {
        column = ch - '0';
        top = kDigitRow;
    } else if (punctuation != std::string_view::npos) {
        column = static_cast<double>(10 + punctuation);
        top = kDigitRow;
    } else if (ch >= 'A' && ch <= 'T') {
        column = ch - 'A';
        top = kTopRow;
    } else if (ch >= 'U' && ch <= 'Z') {
        column = ch - 'U';
        top = kSecondRow;
    } else if (ch >= 'a' && ch <= 'n') {
        column = ch - 'a';
        // Six cells, the width U-Z takes in the same row, so 'a' starts at u 0.3 right after 'Z':
        // 'c' gets u 0.4..0.45, v 0.6..0.8.
        u_shift = 0.3;
        top = kSecondRow;
    } else if (ch >= 'o' && ch <= 'z') {
        column = ch - 'o';
        top = kThirdRow;
    }
    const double u_start = column * kCellWidth + u_shift;
    return GlyphDescriptor(colour, u_start, u_start + kCellWidth, top - kCellHeight, top);
}

tmairport_pd_decal_desc ArrowGlyphDescriptor(std::string_view colour, std::string_view word) {
    constexpr double kUpEnd = 0.1 + 0.2;  // one unit in the last place above 0.3
    if (word == "RIGHT") return GlyphDescriptor(colour, 0, 0.1, 0.1, 0.2);
    // Swapping u_start and u_end mirrors the RIGHT cell into a left arrow; DOWN likewise swaps the
    // v range of the UP cell.
    if (word == "LEFT") return GlyphDescriptor(colour, 0.1, 0, 0.1, 0.2);
    if (word == "UP") return GlyphDescriptor(colour, 0.2, kUpEnd, 0.1, 0.2);
    if (word == "DOWN") return GlyphDescriptor(colour, 0.2, kUpEnd, 0.2, 0.1);
    const bool left = word.starts_with("LEFT");
    const bool right = word.starts_with("RIGHT");
    const bool up = word.ends_with("UP");
    const bool down = word.ends_with("DOWN");
    if (left && up) return GlyphDescriptor(colour, 0.2, 0.1, 0.1, 0.2);
    if (left && down) return GlyphDescriptor(colour, 0.2, 0.1, 0.2, 0.1);
    if (right && up) return GlyphDescriptor(colour, 0.1, 0.2, 0.1, 0.2);
    if (right && down) return GlyphDescriptor(colour, 0.1, 0.2, 0.2, 0.1);
    return GlyphDescriptor(colour, 0, 1.0, 0, 1.0);
}
