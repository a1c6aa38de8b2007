#include "generation/tmairport_pd_entry_bounds.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmnumtext.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_taxisigns.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmrecord_numbers.h"

namespace {

// --- Telling ---

// A warning about the value `member` of entry `index` of the state's list `list` (index -1: a member of
// the placement record), placed at `places` (degrees).
void Tell(tmairport_pd_convert_state& state, const tmstring16& airport_name, std::string_view kind,
          std::string_view list, int64_t index, std::string_view member,
          std::span<const vector2_float64> places, const tmstring8& text) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kind);
    problem.level = tmstring8::FromView(kTmProblemWarning);
    problem.list = tmstring8::FromView(list);
    problem.index = index;
    problem.member = tmstring8::FromView(member);
    for (const vector2_float64& place : places) AddProblemPlace(problem, place);
    problem.text = text;
    // What the reader said of the value, in this one line: "holds 1e+308 m, ... ('elevation': ...): set to
    // 0".
    if (const tmstring8 read = TakeLoadWarning(state, list, index, member); !read.IsEmpty()) {
        const uint64_t colon = problem.text.View().rfind(": ");
        tmstring8 told = tmstring8::FromView(problem.text.View().substr(0, colon));
        told.AppendString8(" (");
        told.AppendString8(read.View());
        told.AppendChar(')');
        told.AppendString8(problem.text.View().substr(colon));
        problem.text = std::move(told);
    }
    if (!problem.places.IsEmpty()) {
        const tmstring8 where = ProblemPlacesText(problem);
        const uint64_t colon = problem.text.View().rfind(": ");
        tmstring8 placed = tmstring8::FromView(problem.text.View().substr(0, colon));
        placed.AppendChar(',');
        placed.AppendString8(where.View());
        placed.AppendString8(problem.text.View().substr(colon));
        problem.text = std::move(placed);
    }
    TellProblem(&state, airport_name, std::move(problem));
}

// The entries of a list kept (dropped[i]: entry i as the list was), and their origins with them.
template <class T>
void DropEntries(tmairport_pd_convert_state& state, tmlist<T>& list, std::string_view member,
                 const std::vector<bool>& dropped) {
    uint64_t kept = 0;
    for (uint64_t i = 0; i < list.Count(); ++i) {
        if (dropped[i]) continue;
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.Resize(kept);
    tmlist<uint32>* origins = state.origins.Of(member);
    if (!origins || origins->Count() != dropped.size()) return;
    kept = 0;
    for (uint64_t i = 0; i < dropped.size(); ++i) {
        if (!dropped[i]) (*origins)[kept++] = (*origins)[i];
    }
    origins->Resize(kept);
}

// --- Texts ---

// The length of the text's first `n` bytes, shortened so that no markup the text closes later stands open at
// its end: a '<' (a taxiway sign's or ground text's token) or a '{' (a sign name's colour mark) whose '>' or
// '}' lies beyond it is left out with what follows it.
uint64_t ClosedMarkupLength(std::string_view text, uint64_t n) {
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [open, close] : {std::pair{'<', '>'}, std::pair{'{', '}'}}) {
            const std::string_view kept = text.substr(0, n);
            const uint64_t at = kept.rfind(open);
            if (at == std::string_view::npos || kept.find(close, at) != std::string_view::npos) continue;
            if (text.find(close, n) == std::string_view::npos) continue;
            n = at;
            moved = true;
        }
    }
    return n;
}

// The length of text cut to at most `most` bytes, at a whole UTF-8 character and never inside markup
// (ClosedMarkupLength).
uint64_t CutLength(std::string_view text, uint64_t most) {
    if (text.size() <= most) return text.size();
    uint64_t n = most;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return ClosedMarkupLength(text, n);
}

// Cuts a text to `most` bytes (CutLength) and tells it: "holds <n> characters, more than the <most> <what>:
// cut to its first <kept>".
void CutText(tmairport_pd_convert_state& state, const tmstring16& airport_name, std::string_view list,
             int64_t index, std::string_view member, tmstring8& text, uint64_t most, std::string_view what) {
    const uint64_t kept = CutLength(text.View(), most);
    Tell(state, airport_name, kTmProblemTooLarge, list, index, member, {},
         ProblemText("holds %u characters, more than the %u %s: cut to its first %u", text.Length(), most,
                     what, kept));
    // A copy, so that the long text's storage goes.
    text = tmstring8::FromView(text.View().substr(0, kept));
}

// Visits every text of a record (its string8u members, and its string8 members as their UTF-8), also those
// of its embedded records and of the records of its lists and arrays, with the path below the record
// ("elements[4].value").
template <class Visit>
void WalkTexts(const tmtype_desc& type, void* object, std::string& path, const Visit& visit) {
    for (uint64_t b = 0; b < type.BaseCount(); ++b) WalkTexts(type.Base(b), object, path, visit);
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        const tmtype_desc* value_type = member.GetValueType();
        if (!value_type) continue;
        const uint64_t length = path.size();
        if (!path.empty()) path += '.';
        path += member.name.View();
        if (member.IsCompound() && (member.IsList() || member.IsArray())) {
            const uint64_t at = path.size();
            for (uint64_t i = 0; i < member.GetCount(object); ++i) {
                void* element = member.GetElementAddress(object, i);
                if (!element) continue;
                path.resize(at);
                path += '[' + std::to_string(i) + ']';
                WalkTexts(*value_type, element, path, visit);
            }
        } else if (void* address = member.GetMemberAddress(object); address && !member.IsList()) {
            if (member.IsCompound()) {
                WalkTexts(*value_type, address, path, visit);
            } else if (value_type == tmtype_desc::Get<string8u>()) {
                visit(path, *static_cast<tmstring8*>(address));
            } else if (value_type == tmtype_desc::Get<string8>()) {
                tmstring16& units = *static_cast<tmstring16*>(address);
                if (units.Length() > kTmAirportMaxText) {
                    tmstring8 text = units.ToUtf8();
                    visit(path, text);
                    units = tmstring16::InitFromUtf8(text.View());
                }
            }
        }
        path.resize(length);
    }
}

// "elements[5] left out", "elements[5] to elements[11] left out": the elements from `first` on of a sign of
// `count`.
std::string LeftOutElements(uint64_t first, uint64_t count) {
    std::string words = "elements[" + std::to_string(first) + "]";
    if (count - first > 1) words += " to elements[" + std::to_string(count - 1) + "]";
    return words + " left out";
}

// A taxiway sign's element values with markup that never closes, each cut at its '<' (the layout shows
// nothing from there on), and the sign bounded by what it shows: its elements and their glyphs together
// (WalkTaxiSignValue: a token counts as the glyphs it draws, one for an arrow). Past a bound, the value in
// which it falls is cut after its last whole glyph and the elements after it are left out, in one warning
// that names them; a value that would keep no glyph is left out with them.
void BoundSign(tmairport_pd_convert_state& state, const tmstring16& airport_name, uint64_t index,
               tm_airport_pd_taxisign& sign) {
    tmlist<tm_airport_pd_taxisign_element>& elements = sign.elements;
    const int64_t entry = static_cast<int64_t>(index);
    std::vector<uint64_t> glyphs(elements.Count(), 0);
    uint64_t total = 0;
    for (uint64_t e = 0; e < elements.Count(); ++e) {
        tmstring8& value = elements[e].value;
        const tmairport_pd_taxisign_walk walk =
            WalkTaxiSignValue(value.View(), [&](const tmairport_pd_taxisign_piece& piece) {
                glyphs[e] += TaxiSignPieceGlyphs(value.View(), piece);
                return true;
            });
        total += glyphs[e];
        if (!walk.open) continue;
        Tell(state, airport_name, kTmProblemLeftOut, "taxisigns", entry,
             "elements[" + std::to_string(e) + "].value", {},
             ProblemText(
                 "holds a '<' at byte %u without a '>' after it: the sign shows nothing from there on: "
                 "cut there",
                 walk.end));
        value = tmstring8::FromView(value.View().substr(0, walk.end));
    }
    if (elements.Count() <= kTmTaxiSignMaxElements && total <= kTmTaxiSignMaxGlyphs) return;

    const uint64_t count = elements.Count();
    uint64_t shown = 0;
    for (uint64_t e = 0; e < count; ++e) {
        if (e == kTmTaxiSignMaxElements) {
            Tell(state, airport_name, kTmProblemTooLarge, "taxisigns", entry,
                 "elements[" + std::to_string(e) + "]", {},
                 ProblemText("the sign holds %u elements, more than the %u a sign shows: %s", count,
                             kTmTaxiSignMaxElements, std::string_view(LeftOutElements(e, count))));
            elements.Resize(e);
            return;
        }
        if (shown + glyphs[e] <= kTmTaxiSignMaxGlyphs) {
            shown += glyphs[e];
            continue;
        }
        // The glyphs of this value that still fit, ending where no markup stands open.
        tmstring8& value = elements[e].value;
        uint64_t end = 0;
        WalkTaxiSignValue(value.View(), [&](const tmairport_pd_taxisign_piece& piece) {
            if (shown + TaxiSignPieceGlyphs(value.View(), piece) > kTmTaxiSignMaxGlyphs) return false;
            shown += TaxiSignPieceGlyphs(value.View(), piece);
            end = piece.end;
            return true;
        });
        end = ClosedMarkupLength(value.View(), end);
        const std::string over(ProblemText("the sign's texts show %u glyphs, more than the %u a sign shows",
                                           total, kTmTaxiSignMaxGlyphs)
                                   .View());
        if (end == 0) {
            Tell(state, airport_name, kTmProblemTooLarge, "taxisigns", entry,
                 "elements[" + std::to_string(e) + "]", {},
                 tmstring8::FromView(over + ": " + LeftOutElements(e, count)));
            elements.Resize(e);
            return;
        }
        uint64_t kept = 0;
        WalkTaxiSignValue(value.View().substr(0, end), [&](const tmairport_pd_taxisign_piece& piece) {
            kept += TaxiSignPieceGlyphs(value.View(), piece);
            return true;
        });
        std::string rest;
        if (e + 1 < count) rest = "; " + LeftOutElements(e + 1, count);
        Tell(state, airport_name, kTmProblemTooLarge, "taxisigns", entry,
             "elements[" + std::to_string(e) + "].value", {},
             ProblemText("%s: cut to its first %u glyphs%s", std::string_view(over), kept,
                         std::string_view(rest)));
        // A copy, so that the long text's storage goes.
        value = tmstring8::FromView(value.View().substr(0, end));
        elements.Resize(e + 1);
        return;
    }
}

// The names the conversion looks up (a style, a material, a building type, a model or animation file): no
// name beyond kTmAirportMaxText exists to be found, so an entry naming one is left out rather than cut, which
// would only fail the look-up in a second line.
struct name_key {
    std::string_view list;
    std::string_view member;
};
constexpr name_key kNameKeys[] = {
    {"tarmacs", "material"},
    {"lines", "name"},
    {"buildings", "type"},
    {"custom_models", "name"},
    {"animated_objects", "geometry"},
    {"animated_objects", "animation"},
};

bool IsNameKey(std::string_view list, std::string_view member) {
    for (const name_key& key : kNameKeys) {
        if (key.list == list && key.member == member) return true;
    }
    return false;
}

// True for the path of a text bounded by what it shows (a sign's element value, a ground text's value).
bool IsShownText(std::string_view path) {
    if (path.starts_with("groundtexts[")) return path.ends_with("].value");
    return path.starts_with("taxisigns[") && path.ends_with("].value") &&
           path.find("].elements[") != std::string_view::npos;
}

// Every text of the placement record, bounded.
void BoundTexts(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    tm_airport_pd& airport = state.airport;
    for (uint64_t i = 0; i < airport.taxisigns.Count(); ++i)
        BoundSign(state, airport_name, i, airport.taxisigns[i]);
    for (uint64_t i = 0; i < airport.groundtexts.Count(); ++i) {
        tmstring8& value = airport.groundtexts[i].value;
        if (value.Length() > kTmGroundTextMaxCharacters)
            CutText(state, airport_name, "groundtexts", static_cast<int64_t>(i), "value", value,
                    kTmGroundTextMaxCharacters, "a ground text shows");
    }
    // Every other text: the element is the path's first step, the member the rest of it.
    std::vector<std::pair<std::string, uint64_t>> left_out;  // entries naming a name beyond the bound
    std::string path;
    WalkTexts(*tm_airport_pd::GetTypeDesc(), &airport, path, [&](const std::string& at, tmstring8& text) {
        if (text.Length() <= kTmAirportMaxText || IsShownText(at)) return;
        const uint64_t open = at.find('[');
        const uint64_t dot = at.find('.');
        std::string_view list = at;
        int64_t index = -1;
        std::string_view member;
        if (open != std::string::npos && open < dot) {
            list = std::string_view(at).substr(0, open);
            index = std::stoll(at.substr(open + 1));
            member = std::string_view(at).substr(dot + 1);
        }
        if (index >= 0 && IsNameKey(list, member)) {
            Tell(state, airport_name, kTmProblemLeftOut, list, index, member, {},
                 ProblemText("holds %u characters, more than the %u any name holds: left out", text.Length(),
                             kTmAirportMaxText));
            left_out.emplace_back(list, static_cast<uint64_t>(index));
            return;
        }
        CutText(state, airport_name, list, index, member, text, kTmAirportMaxText,
                "any text of an airport holds");
    });
    if (left_out.empty()) return;
    const auto drop = [&](auto& entries, std::string_view list) {
        std::vector<bool> dropped(entries.Count(), false);
        bool any = false;
        for (const auto& [name, index] : left_out) {
            if (name != list || index >= dropped.size()) continue;
            dropped[index] = true;
            any = true;
        }
        if (any) DropEntries(state, entries, list, dropped);
    };
    drop(airport.tarmacs, "tarmacs");
    drop(airport.lines, "lines");
    drop(airport.buildings, "buildings");
    drop(airport.custom_models, "custom_models");
    drop(airport.animated_objects, "animated_objects");
}

// --- Lists of points ---

// Leaves out the entries of the list whose point list (points_of) holds more than kTmEntryMaxPoints.
template <class T, class Points>
void BoundPoints(tmairport_pd_convert_state& state, const tmstring16& airport_name, tmlist<T>& list,
                 std::string_view member, std::string_view points_member, Points points_of) {
    std::vector<bool> dropped(list.Count(), false);
    bool any = false;
    for (uint64_t i = 0; i < list.Count(); ++i) {
        const tmlist<vector2_float64>& points = points_of(list[i]);
        if (points.Count() <= kTmEntryMaxPoints) continue;
        const vector2_float64 first = ProblemDegrees(points[0]);
        Tell(state, airport_name, kTmProblemLeftOut, member, static_cast<int64_t>(i), points_member,
             {&first, 1},
             ProblemText("holds %u points, more than the %u an entry may hold: left out", points.Count(),
                         kTmEntryMaxPoints));
        dropped[i] = true;
        any = true;
    }
    if (any) DropEntries(state, list, member, dropped);
}

// --- Lengths of lists ---

// The most entries of each list of the placement record. Each rests on the longest such list of a real
// airport (the 34,074 airports of the world's airport data in Debian's flightgear-data-base, cycle 2013.10,
// where it holds the kind; a list it does not hold rests on the real list its entries stand beside) and
// stays far above it, within what the conversion builds in some tens of seconds: a runway, painted line,
// car park or building is costly (100 copies of a real runway take some 10 s and 200 MB, 10,000 lines or
// buildings some 30 s), a light, plant or empty outline is not.
struct list_bound {
    std::string_view member;
    uint64_t most;
};
constexpr list_bound kListBounds[] = {
    // 14 runways at KEDW (lakebed runways among them), the most of any airport.
    {"runway_pairs", 100},
    // 1,367 paved areas at KEWR.
    {"tarmacs", 100000},
    // 4 boundaries at EDCG.
    {"boundaries", 100},
    // 1,372 painted or lighted lines at LEBL.
    {"lines", 10000},
    // 29 helipads at WBSB.
    {"helipads", 1000},
    // Not in the data: a glider field's winches and tow routes start from its runways (14 at most).
    {"glider_winches", 1000},
    {"glider_aerotows", 1000},
    // 235 start positions at LEBL.
    {"parking_positions", 10000},
    // 28 windsocks at KEDW, 6 beacons at YSSY: the objects placed by name.
    {"xrefs", 10000},
    // Not in the data: trees stand on the ground around the paved areas (1,367 at KEWR).
    {"plants", 100000},
    // 189 lighting objects (approach path indicators, wig-wags) at KORD.
    {"airport_lights", 10000},
    // Not in the data: single lights stand along the painted and lighted lines (1,372 at LEBL), some tens
    // on each.
    {"lights", 100000},
    // Not in the data: models, jetways and their extensions, buildings and objects stand at the start
    // positions and beside the paved areas (235 and 1,367 at most).
    {"custom_models", 10000},
    {"jetway_extensions", 10000},
    {"jetways", 10000},
    {"buildings", 10000},
    {"animated_objects", 10000},
    {"generic_objects", 10000},
    // Not in the data: a car park stands beside the terminal buildings, some tens at the largest airports.
    {"carlots", 1000},
    // Not in the data: a text is painted beside a taxiway sign or a stand (901 signs at LFPG).
    {"groundtexts", 10000},
    // 901 taxiway signs at LFPG.
    {"taxisigns", 10000},
};

// "the list holds <n> entries, more than the <most> any airport holds: this one and the <n - most - 1> after
// it left out".
tmstring8 LongListText(uint64_t count, uint64_t most) {
    return ProblemText(
        "the list holds %u entries, more than the %u of any airport: this one and the %u after "
        "it left out",
        count, most, count - most - 1);
}

// --- Numbers ---

enum class measure : uint8_t {
    kMetres,   // a width, length, radius, height, extension, elevation or position's height
    kDegrees,  // an angle the file gives in degrees, held so
    kRadians,  // an angle the file gives in degrees, held in radians after the load
    kSeconds,  // a duration
    kShare,    // a brightness, colour, intensity, flash setting or time scale: a plain number
};

constexpr double kNoReset = -1;

// A number's range by record and member: components from `from` on hold at most `most` in magnitude (in the
// unit the file gives them) and, when not 0, at least `least`; beyond it the entry is left out, or, with a
// reset of 0 or more, the value set to it and the entry kept.
struct measure_row {
    const tmtype_desc* (*type)();
    std::string_view member;
    measure unit;
    double most;
    uint32_t from = 0;
    double least = 0;
    double reset = kNoReset;
};

// The ranges of the numbers the conversion uses (see tmairport_pd_entry_bounds.h for the figure each rests
// on): an angle kTmAirportMaxDegrees; a height or elevation that only places things kTmAirportMaxMetres;
// what the work grows with (a runway's width, a building's or tree's height and its floors, a helipad's or
// parking's radius, a jetway's reach, an object's size) kTmAirportMaxExtent; a ground text's glyph cell,
// whose decal grid grows with its square, kTmGroundTextMaxCell; what only colours or times a thing (a
// brightness, a light's colour, intensity and flashing, an animation's duration and time scale) its own.
// A custom model's position (by its coordinate system) and a roof installation's parameters (by their type)
// have ranges of their own (RangeOf).
constexpr measure_row kMeasures[] = {
    {&tm_airport_pd::GetTypeDesc, "elevation", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd::GetTypeDesc, "tower_height", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd::GetTypeDesc, "tower_view_height", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_rwy::GetTypeDesc, "xtension", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_rwy::GetTypeDesc, "elevation", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_rwy::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_rwy_pair::GetTypeDesc, "brightness", measure::kShare, kTmAirportMaxBrightness, 0, 0,
     kTmAirportDefaultBrightness},
    {&tm_airport_pd_tarmac::GetTypeDesc, "brightness", measure::kShare, kTmAirportMaxBrightness, 0, 0,
     kTmAirportDefaultBrightness},
    {&tm_airport_pd_helipad::GetTypeDesc, "radius", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_helipad::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_helipad::GetTypeDesc, "height", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_glider_winch::GetTypeDesc, "spacing", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_glider_aerotow::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_parking_position::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_parking_position::GetTypeDesc, "radius", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_xref::GetTypeDesc, "height_offset", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_xref::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_plant::GetTypeDesc, "altitude", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_plant::GetTypeDesc, "height", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_airportlight::GetTypeDesc, "altitude", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_airportlight::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_light::GetTypeDesc, "position", measure::kMetres, kTmAirportMaxMetres, 2},
    {&tm_airport_pd_light::GetTypeDesc, "direction1", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_light::GetTypeDesc, "color", measure::kShare, kTmLightMaxColor},
    {&tm_airport_pd_light::GetTypeDesc, "intensity", measure::kShare, kTmLightMaxIntensity},
    {&tm_airport_pd_light::GetTypeDesc, "flashing", measure::kShare, kTmLightMaxFlashing},
    {&tm_airport_pd_custom_model::GetTypeDesc, "elevation", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_jetway::GetTypeDesc, "direction", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_jetway::GetTypeDesc, "extension_direction", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_jetway::GetTypeDesc, "extension_pitch", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_jetway::GetTypeDesc, "extension_amount", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_jetway::GetTypeDesc, "exit_direction", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_jetway::GetTypeDesc, "mounting_elevation", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_jetway_extension::GetTypeDesc, "direction", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_jetway_extension::GetTypeDesc, "end_direction", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_jetway_extension::GetTypeDesc, "mounting_elevation", measure::kMetres,
     kTmAirportMaxExtent},
    {&tm_airport_pd_jetway_extension::GetTypeDesc, "end_mounting_elevation", measure::kMetres,
     kTmAirportMaxExtent},
    {&tm_airport_pd_building::GetTypeDesc, "height", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_animated_object::GetTypeDesc, "position", measure::kMetres, kTmAirportMaxMetres, 2},
    {&tm_airport_pd_animated_object::GetTypeDesc, "rotation_in_degree", measure::kDegrees,
     kTmAirportMaxDegrees},
    {&tm_airport_pd_animated_object::GetTypeDesc, "duration", measure::kSeconds, kTmAnimationMaxSeconds},
    {&tm_airport_pd_animated_object::GetTypeDesc, "time_scale", measure::kShare, kTmAnimationMaxTimeScale},
    {&tm_airport_pd_generic_object::GetTypeDesc, "size", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_generic_object::GetTypeDesc, "rotation_in_degree", measure::kDegrees,
     kTmAirportMaxDegrees},
    {&tm_airport_pd_carlot::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_groundtext::GetTypeDesc, "size", measure::kMetres, kTmGroundTextMaxCell, 0,
     kTmGroundTextMinCell},
    {&tm_airport_pd_groundtext::GetTypeDesc, "direction", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_taxisign::GetTypeDesc, "direction", measure::kDegrees, kTmAirportMaxDegrees},
};

// The range of one component of a number, as a line tells it.
struct number_range {
    double most = 0;
    double least = 0;
    double reset = kNoReset;
    double shown = 1;         // what the held value is multiplied by to give the file's unit
    std::string_view unit;    // the file's unit: "m", "degrees", "s"; empty for a plain number
    std::string_view beyond;  // where the range ends: "any airport", "the web_mercator map"
};

number_range RangeOfRow(const measure_row& row) {
    number_range range;
    range.most = row.most;
    range.least = row.least;
    range.reset = row.reset;
    range.beyond = "any airport";
    switch (row.unit) {
        case measure::kMetres:
            range.unit = "m";
            break;
        case measure::kDegrees:
            range.unit = "degrees";
            break;
        case measure::kRadians:
            range.unit = "degrees";
            range.shown = kTmDegreesPerRadian;
            break;
        case measure::kSeconds:
            range.unit = "s";
            break;
        case measure::kShare:
            break;
    }
    return range;
}

// The range of component `component` of a custom model's position in its coordinate system: the extent of
// the web_mercator map (kTmWebMercatorPlacementSize units), of the Swiss grid (kTmSwissGridMaxMetres), of
// longitude and latitude in degrees ("lonlat") or radians ("flat"). A system the placement cannot read
// has none.
bool CustomModelRange(const tm_airport_pd_custom_model& model, uint32_t component, number_range& out) {
    const std::string_view system = model.coordinate_system.View();
    if (system == "web_mercator") {
        out.most = kTmWebMercatorPlacementSize;
        out.beyond = "the web_mercator map";
    } else if (system == "swiss") {
        out.most = kTmSwissGridMaxMetres;
        out.unit = "m";
        out.beyond = "the Swiss grid";
    } else if (system == "lonlat") {
        out.most = component == 0 ? 360 : 180;
        out.unit = "degrees";
        out.beyond = component == 0 ? "any longitude" : "any latitude";
    } else if (system == "flat") {
        out.most = component == 0 ? 2 * kTmPi : kTmPi;
        out.unit = "radians";
        out.beyond = component == 0 ? "any longitude" : "any latitude";
    } else {
        return false;
    }
    return true;
}

// The range of a roof installation's parameter by its type (p0 and p1 its position in degrees, then sizes
// in metres and headings in degrees); parameters that the type does not read have none.
bool RoofParameterRange(const tm_airport_pd_roof_installation& installation, uint64_t index,
                        number_range& out) {
    // Per type, what p2..p5 are: 'm' a size, 'd' a heading, '-' not read.
    struct parameter_kinds {
        std::string_view type;
        const char* kinds;
    };
    static constexpr parameter_kinds kKinds[] = {
        {"rooftop_hvac_unit", "d---"},
        {"rooftop_building", "mmmd"},
        {"rectangle", "mmd-"},
        {"annulus_sector", "mmdd"},
    };
    const parameter_kinds* kinds = nullptr;
    for (const parameter_kinds& row : kKinds) {
        if (row.type == installation.type.View()) kinds = &row;
    }
    if (!kinds || index >= 6) return false;
    if (index < 2) {
        out.most = index == 0 ? 360 : 180;
        out.unit = "degrees";
        out.beyond = index == 0 ? "any longitude" : "any latitude";
        return true;
    }
    const char kind = kinds->kinds[index - 2];
    if (kind == '-') return false;
    out.most = kind == 'm' ? kTmAirportMaxExtent : kTmAirportMaxDegrees;
    out.unit = kind == 'm' ? "m" : "degrees";
    out.beyond = "any airport";
    return true;
}

// The range of component `component` of a visited number; false for a number the conversion does not
// bound.
bool RangeOf(const tmnumber_visit& v, uint32_t component, number_range& out) {
    const tmnumber_step& step = v.path.back();
    if (step.record == tm_airport_pd_custom_model::GetTypeDesc() && step.member->name.View() == "position")
        return CustomModelRange(*static_cast<const tm_airport_pd_custom_model*>(v.record), component, out);
    if (step.record == tm_airport_pd_roof_installation::GetTypeDesc() && step.member->name.View() == "params")
        return RoofParameterRange(*static_cast<const tm_airport_pd_roof_installation*>(v.record), step.index,
                                  out);
    for (const measure_row& row : kMeasures) {
        if (row.type() != step.record || row.member != step.member->name.View()) continue;
        if (component < row.from) return false;
        out = RangeOfRow(row);
        return true;
    }
    return false;
}

// A number beyond its range: the first component out of it (in the file's unit) and its range.
struct beyond_range {
    double value = 0;
    number_range range;
};

// The first component of a visited number beyond its range, in out; false when every component is within.
bool Beyond(const tmnumber_visit& v, beyond_range& out) {
    for (uint32_t i = 0; i < v.components; ++i) {
        number_range range;
        if (!RangeOf(v, i, range)) continue;
        const double value = v.Component(i) * range.shown;
        const double size = std::fabs(value);
        if (size > range.most || (size > 0 && size < range.least)) {
            out = {value, range};
            return true;
        }
    }
    return false;
}

// A number with 10 significant digits ("1000000000", "1e+20").
std::string FormatSignificant(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A number as a line shows it: in its shortest exact text, or, held in other units than the file's, to the
// 10 digits that survive the conversion back.
tmstring8 ShownNumber(double value, const number_range& range) {
    if (range.shown != 1) return tmstring8::FromView(FormatSignificant(value));
    tmstring8 shown;
    TmAppendShortest(shown, value);
    return shown;
}

// "holds 1e+308 m, beyond any airport (at most 10000 m): <consequence>"; for a value too small, "holds
// 1e-308 m, too small for any airport (at least 0.01 m): ...".
tmstring8 BeyondText(const beyond_range& b, std::string_view consequence) {
    const number_range& range = b.range;
    const bool small = std::fabs(b.value) <= range.most;
    std::string unit;
    if (!range.unit.empty()) unit = " " + std::string(range.unit);
    tmstring8 bound;
    TmAppendShortest(bound, small ? range.least : range.most);
    return ProblemText("holds %s%s, %s %s (at %s %s%s): %s", ShownNumber(b.value, range),
                       std::string_view(unit), small ? "too small for" : "beyond", range.beyond,
                       small ? "least" : "most", bound, std::string_view(unit), consequence);
}

// Sets every component of a visited number that its range bounds to value.
void SetBounded(const tmnumber_visit& v, double value) {
    for (uint32_t i = 0; i < v.components; ++i) {
        number_range range;
        if (!RangeOf(v, i, range)) continue;
        if (v.single) {
            static_cast<float32*>(v.value)[i] = static_cast<float32>(value);
        } else {
            static_cast<float64*>(v.value)[i] = value;
        }
    }
}

// What becomes of a value kept beyond its range: its reset, or 0 where it has none.
double KeptValue(const beyond_range& b) {
    return b.range.reset >= 0 ? b.range.reset : 0.0;
}

// "set to 0.5".
tmstring8 SetToText(double value) {
    tmstring8 text = tmstring8::FromView("set to ");
    TmAppendShortest(text, value);
    return text;
}

// A runway's thresholds, in degrees.
std::vector<vector2_float64> RunwayPlaces(const tm_airport_pd_rwy_pair& pair) {
    return {ProblemDegrees(pair.runway_pair[0].threshold), ProblemDegrees(pair.runway_pair[1].threshold)};
}

// Leaves out the entries of a list holding a number beyond its range, or, for a number with a reset, sets
// it to that and keeps the entry.
template <class T>
void BoundNumbers(tmairport_pd_convert_state& state, const tmstring16& airport_name, tmlist<T>& list,
                  std::string_view member) {
    std::vector<bool> dropped(list.Count(), false);
    bool any = false;
    for (uint64_t i = 0; i < list.Count(); ++i) {
        TmWalkNumbers({T::GetTypeDesc(), &list[i]}, [&](const tmnumber_visit& v) {
            beyond_range b;
            if (!Beyond(v, b)) return true;
            if (b.range.reset >= 0) {
                Tell(state, airport_name, kTmProblemTooLarge, member, static_cast<int64_t>(i),
                     TmNumberPath(v.path).View(), {}, BeyondText(b, SetToText(b.range.reset).View()));
                SetBounded(v, b.range.reset);
                return true;
            }
            Tell(state, airport_name, kTmProblemLeftOut, member, static_cast<int64_t>(i),
                 TmNumberPath(v.path).View(), {}, BeyondText(b, "left out"));
            dropped[i] = true;
            return false;
        });
        any = any || dropped[i];
    }
    if (any) DropEntries(state, list, member, dropped);
}

// The numbers of the placement record itself beyond their range: set to 0 (or their reset).
void BoundRootNumbers(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    TmWalkOwnNumbers({tm_airport_pd::GetTypeDesc(), &state.airport}, [&](const tmnumber_visit& v) {
        beyond_range b;
        if (!Beyond(v, b)) return true;
        Tell(state, airport_name, kTmProblemTooLarge, v.Member(), -1, "", {},
             BeyondText(b, SetToText(KeptValue(b)).View()));
        SetBounded(v, KeptValue(b));
        return true;
    });
}

// The numbers of the runways beyond their range (an extension, an elevation, a heading, a brightness): set
// to 0 (or their reset), the runway kept. A runway decides how the whole airport is built (without one, its
// tarmacs are ground only beside a helipad), so a value of it is refused, not the runway; a width beyond
// any runway leaves the runway out of the layout (BuildRunwayLayout), the runway kept in the list all the
// same.
void BoundRunwayNumbers(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    tmlist<tm_airport_pd_rwy_pair>& pairs = state.airport.runway_pairs;
    for (uint64_t i = 0; i < pairs.Count(); ++i) {
        const std::vector<vector2_float64> places = RunwayPlaces(pairs[i]);
        TmWalkNumbers({tm_airport_pd_rwy_pair::GetTypeDesc(), &pairs[i]}, [&](const tmnumber_visit& v) {
            beyond_range b;
            if (!Beyond(v, b)) return true;
            Tell(state, airport_name, kTmProblemTooLarge, "runway_pairs", static_cast<int64_t>(i),
                 TmNumberPath(v.path).View(), places, BeyondText(b, SetToText(KeptValue(b)).View()));
            SetBounded(v, KeptValue(b));
            return true;
        });
    }
}

}  // namespace

uint64_t AirportListBound(std::string_view member) {
    for (const list_bound& bound : kListBounds) {
        if (bound.member == member) return bound.most;
    }
    return 0;
}

void BoundListLengths(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    tm_airport_pd& airport = state.airport;
    const tmtype_desc& type = *tm_airport_pd::GetTypeDesc();
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        if (!member.IsList() || !member.IsCompound()) continue;
        const std::string_view name = member.name.View();
        const uint64_t most = AirportListBound(name);
        const uint64_t count = member.GetCount(&airport);
        if (most == 0 || count <= most) continue;
        Tell(state, airport_name, kTmProblemTooLarge, name, static_cast<int64_t>(most), "", {},
             LongListText(count, most));
        member.RemoveElementsIf(&airport, [most](uint64_t i, void*) { return i >= most; });
        tmlist<uint32>* origins = state.origins.Of(name);
        if (origins && origins->Count() > most) origins->Resize(most);
    }
    for (uint64_t i = 0; i < airport.buildings.Count(); ++i) {
        tmlist<tm_airport_pd_roof_installation>& installations = airport.buildings[i].roof_installations;
        if (installations.Count() <= kTmRoofInstallationsMost) continue;
        const std::string first = "roof_installations[" + std::to_string(kTmRoofInstallationsMost) + "]";
        Tell(state, airport_name, kTmProblemTooLarge, "buildings", static_cast<int64_t>(i), first, {},
             LongListText(installations.Count(), kTmRoofInstallationsMost));
        installations.Resize(kTmRoofInstallationsMost);
    }
}

void BoundEntryValues(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    BoundTexts(state, airport_name);

    tm_airport_pd& airport = state.airport;
    const auto points = [](const auto& entry) -> const tmlist<vector2_float64>& { return entry.points; };
    BoundPoints(state, airport_name, airport.tarmacs, "tarmacs", "points", points);
    BoundPoints(state, airport_name, airport.boundaries, "boundaries", "points", points);
    BoundPoints(state, airport_name, airport.lines, "lines", "points", points);
    BoundPoints(state, airport_name, airport.buildings, "buildings", "outline",
                [](const tm_airport_pd_building& b) -> const tmlist<vector2_float64>& { return b.outline; });
    BoundPoints(
        state, airport_name, airport.glider_aerotows, "glider_aerotows", "waypoints",
        [](const tm_airport_pd_glider_aerotow& a) -> const tmlist<vector2_float64>& { return a.waypoints; });

    BoundRootNumbers(state, airport_name);
    BoundRunwayNumbers(state, airport_name);
    BoundNumbers(state, airport_name, airport.tarmacs, "tarmacs");
    BoundNumbers(state, airport_name, airport.helipads, "helipads");
    BoundNumbers(state, airport_name, airport.glider_winches, "glider_winches");
    BoundNumbers(state, airport_name, airport.glider_aerotows, "glider_aerotows");
    BoundNumbers(state, airport_name, airport.parking_positions, "parking_positions");
    BoundNumbers(state, airport_name, airport.xrefs, "xrefs");
    BoundNumbers(state, airport_name, airport.plants, "plants");
    BoundNumbers(state, airport_name, airport.airport_lights, "airport_lights");
    BoundNumbers(state, airport_name, airport.lights, "lights");
    BoundNumbers(state, airport_name, airport.custom_models, "custom_models");
    BoundNumbers(state, airport_name, airport.jetways, "jetways");
    BoundNumbers(state, airport_name, airport.jetway_extensions, "jetway_extensions");
    BoundNumbers(state, airport_name, airport.buildings, "buildings");
    BoundNumbers(state, airport_name, airport.animated_objects, "animated_objects");
    BoundNumbers(state, airport_name, airport.generic_objects, "generic_objects");
    BoundNumbers(state, airport_name, airport.carlots, "carlots");
    BoundNumbers(state, airport_name, airport.groundtexts, "groundtexts");
    BoundNumbers(state, airport_name, airport.taxisigns, "taxisigns");
}
