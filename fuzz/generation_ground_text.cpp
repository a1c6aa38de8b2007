// Ground texts through the glyph scan, the layout and the painting: any value (tags, unterminated and
// nested "<", long values), any alignment and pointing text, box or not. Invariants: no crash or hang; the
// glyphs are those of a second scan written straight from the tag rules (characters, arrows and the spaces
// of empty lines, in order, and the number of lines); lines lie one cell height apart inside the block,
// which the object alignment places; every decal outline, placement and band point is finite; one glyph
// decal per visible glyph and a box with its band exactly for a boxed text.
//
// Input: byte 0 the text alignment, byte 1 the object alignment, byte 2 the pointing (each an index into a
// list of words, exact and near misses), byte 3 bit 0 "box", bits 1-7 the colours; bytes 4-9 the cell
// width, cell height and direction (16 bits each, scaled to 0.01..100 m and -720..720 degrees); the rest
// is the value.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_ground_texts.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

double Scaled(const uint8_t* bytes, double low, double high) {
    uint16_t v = 0;
    std::memcpy(&v, bytes, 2);
    return low + (high - low) * (v / 65535.0);
}

constexpr const char* kAlignments[] = {"left", "center", "right", "", "Left", "right "};
constexpr const char* kPointing[] = {"down", "left", "up", "right", "", "Up", "none"};
constexpr const char* kColours[] = {"white", "black", "red", "yellow", "green", "blue", "", "Red"};

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
    return upper;
}

// The glyph characters of a value ('O' for an arrow) and its number of lines, from the tag rules.
struct reference_scan {
    std::string glyphs;
    int lines = 0;
};

reference_scan Scan(std::string_view value) {
    reference_scan scan;
    if (value.empty()) return scan;
    size_t i = 0;
    bool last_was_break = false;
    while (i < value.size()) {
        if (value[i] != '<') {
            scan.glyphs += value[i++];
            last_was_break = false;
            continue;
        }
        const size_t close = value.find('>', i);
        if (close == std::string_view::npos) {
            scan.glyphs += value.substr(i);  // no closing bracket: plain characters to the end
            last_was_break = false;
            break;
        }
        const std::string tag = Upper(value.substr(i + 1, close - i - 1));
        last_was_break = tag == "LB";
        if (tag.size() >= 5 && tag.compare(0, 5, "ARROW") == 0) scan.glyphs += 'O';
        if (last_was_break) {
            if (i >= 4 && Upper(value.substr(i - 4, 4)) == "<LB>") scan.glyphs += ' ';
            ++scan.lines;
        }
        i = close + 1;
    }
    if (!last_was_break) ++scan.lines;
    return scan;
}

void CheckLayout(const tm_airport_pd_groundtext& text, const tmairport_pd_groundtext_layout& layout) {
    const std::string_view value = text.value.View();
    const reference_scan scan = Scan(value);
    Check(layout.glyphs.Count() == scan.glyphs.size());
    for (uint64_t i = 0; i < layout.glyphs.Count(); ++i) Check(layout.glyphs[i].character == scan.glyphs[i]);
    const double N = text.size.x;
    const double M = text.size.y;
    Check(std::fabs(layout.height - scan.lines * M) <= 1e-9 * (1 + layout.height));

    const std::string_view objectalign = text.objectalign.View();
    const double widest = layout.widest;
    const double low = objectalign == "left" ? 0 : objectalign == "right" ? -widest : -widest / 2;
    const double slack = 1e-9 * (1 + widest + layout.height);
    double previous_y = INFINITY;
    for (const tmairport_pd_groundtext_glyph& glyph : layout.glyphs) {
        Check(IsFinite(glyph.position));
        Check(glyph.advance > 0 && glyph.advance <= N * (1 + 1e-12));
        Check(glyph.position.x - glyph.advance / 2 >= low - slack);
        Check(glyph.position.x + glyph.advance / 2 <= low + widest + slack);
        Check(std::fabs(glyph.position.y) <= layout.height / 2 + slack);
        // Glyph lines follow each other one cell height apart.
        if (glyph.position.y != previous_y && previous_y != INFINITY)
            Check(std::fabs(previous_y - glyph.position.y - M) <= slack);
        previous_y = glyph.position.y;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        tmsyslog::SetEchoStream(nullptr);
        tmsyslog::SetFilePath("/dev/null");
        return true;
    }();
    (void)quiet;
    if (size < 10) return 0;

    tm_airport_pd_groundtext text;
    text.textalign = tmstring8::InitFromCString(kAlignments[data[0] % std::size(kAlignments)]);
    text.objectalign = tmstring8::InitFromCString(kAlignments[data[1] % std::size(kAlignments)]);
    text.pointing = tmstring8::InitFromCString(kPointing[data[2] % std::size(kPointing)]);
    const bool box = (data[3] & 1) != 0;
    text.background = tmstring8::InitFromCString(box ? "box" : "none");
    text.textcolor = tmstring8::InitFromCString(kColours[(data[3] >> 1) & 7]);
    text.backgroundcolor = tmstring8::InitFromCString(kColours[(data[3] >> 4) & 7]);
    text.strokecolor = tmstring8::InitFromCString(kColours[((data[3] >> 1) + (data[3] >> 4)) & 7]);
    text.size = {Scaled(data + 4, 0.01, 100), Scaled(data + 6, 0.01, 100)};
    text.direction = Scaled(data + 8, -720, 720);
    text.position = {177.44, -17.75};  // degrees, near the reference point
    text.value = tmstring8::InitFromTextCount(reinterpret_cast<const char*>(data + 10), size - 10);

    const tmairport_pd_groundtext_layout layout = LayOutGroundText(text);
    CheckLayout(text, layout);

    tmlist<tm_airport_pd_groundtext> texts;
    texts.Add(text);
    tmlist<tmairport_pd_decal> decals;
    tmlist<tmairport_pd_decal_line> lines;
    const vector2_float64 reference = {177.4431 * 3.141592653589793 / 180,
                                       -17.7554 * 3.141592653589793 / 180};
    CreateGroundTexts(texts, reference, 100.0, decals, lines);

    uint64_t visible = 0;
    for (const tmairport_pd_groundtext_glyph& glyph : layout.glyphs) visible += glyph.character != ' ';
    const bool painted = !text.value.IsEmpty();
    Check(decals.Count() == (painted ? visible + (box ? 1 : 0) : 0));
    Check(lines.Count() == (painted && box ? 1u : 0u));
    for (const tmairport_pd_decal& decal : decals) {
        Check(decal.outline.Count() >= 4 && decal.outline.Count() <= 5);
        for (const vector2_float64& p : decal.outline) Check(IsFinite(p));
        Check(IsFinite(decal.centre) && std::isfinite(decal.along_size) && std::isfinite(decal.across_size));
        for (const double v : decal.uv_axes) Check(std::isfinite(v));
    }
    for (const tmairport_pd_decal_line& line : lines) {
        Check(line.points.Count() >= 2);
        for (const vector2_float64& p : line.points) Check(IsFinite(p));
        Check(line.width > 0 && std::isfinite(line.width));
    }
    return 0;
}
