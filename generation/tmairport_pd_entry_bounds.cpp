#include "generation/tmairport_pd_entry_bounds.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmnumtext.h"
#include "generation/tmairport_pd_problems.h"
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

// The length of text cut to at most `most` bytes, at a whole UTF-8 character.
uint64_t CutLength(std::string_view text, uint64_t most) {
    if (text.size() <= most) return text.size();
    uint64_t n = most;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return n;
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

// A taxiway sign's elements and their texts together, bounded.
void BoundSign(tmairport_pd_convert_state& state, const tmstring16& airport_name, uint64_t index,
               tm_airport_pd_taxisign& sign) {
    tmlist<tm_airport_pd_taxisign_element>& elements = sign.elements;
    if (elements.Count() > kTmTaxiSignMaxElements) {
        const std::string first = "elements[" + std::to_string(kTmTaxiSignMaxElements) + "]";
        Tell(
            state, airport_name, kTmProblemTooLarge, "taxisigns", static_cast<int64_t>(index), first, {},
            ProblemText("the sign holds %u elements, more than the %u a sign shows: this one and those after "
                        "it left out",
                        elements.Count(), kTmTaxiSignMaxElements));
        elements.Resize(kTmTaxiSignMaxElements);
    }
    uint64_t total = 0;
    for (uint64_t e = 0; e < elements.Count(); ++e) {
        tmstring8& value = elements[e].value;
        if (total + value.Length() <= kTmTaxiSignMaxCharacters) {
            total += value.Length();
            continue;
        }
        const std::string member = "elements[" + std::to_string(e) + "].value";
        CutText(state, airport_name, "taxisigns", static_cast<int64_t>(index), member, value,
                kTmTaxiSignMaxCharacters - total, "a sign shows with its other texts");
        // The elements after it would show nothing but their frames.
        elements.Resize(e + 1);
        break;
    }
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
    std::string path;
    WalkTexts(*tm_airport_pd::GetTypeDesc(), &airport, path, [&](const std::string& at, tmstring8& text) {
        if (text.Length() <= kTmAirportMaxText) return;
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
        CutText(state, airport_name, list, index, member, text, kTmAirportMaxText,
                "any text of an airport holds");
    });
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
    kMetres,   // a width, length, radius, height, extension or elevation
    kDegrees,  // an angle the file gives in degrees, held so
    kRadians,  // an angle the file gives in degrees, held in radians after the load
};

struct measure_row {
    const tmtype_desc* (*type)();
    std::string_view member;
    measure unit;
    double most;  // metres or degrees, whatever the unit the number is held in
};

// The numbers whose size the geometry depends on, by record and member, with their bounds: an angle
// kTmAirportMaxDegrees; a height or elevation that only places things kTmAirportMaxMetres; what the work
// grows with (a runway's width, a building's or tree's height and its floors, a helipad's or parking's
// radius, a jetway's reach, an object's size) kTmAirportMaxExtent, far beyond the largest of its kind; a
// ground text's glyph cell, whose decal grid grows with its square, kTmGroundTextMaxCell.
constexpr measure_row kMeasures[] = {
    {&tm_airport_pd::GetTypeDesc, "elevation", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd::GetTypeDesc, "tower_height", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd::GetTypeDesc, "tower_view_height", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_rwy::GetTypeDesc, "xtension", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_rwy::GetTypeDesc, "elevation", measure::kMetres, kTmAirportMaxMetres},
    {&tm_airport_pd_rwy::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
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
    {&tm_airport_pd_light::GetTypeDesc, "direction1", measure::kRadians, kTmAirportMaxDegrees},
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
    {&tm_airport_pd_animated_object::GetTypeDesc, "rotation_in_degree", measure::kDegrees,
     kTmAirportMaxDegrees},
    {&tm_airport_pd_generic_object::GetTypeDesc, "size", measure::kMetres, kTmAirportMaxExtent},
    {&tm_airport_pd_generic_object::GetTypeDesc, "rotation_in_degree", measure::kDegrees,
     kTmAirportMaxDegrees},
    {&tm_airport_pd_carlot::GetTypeDesc, "direction", measure::kRadians, kTmAirportMaxDegrees},
    {&tm_airport_pd_groundtext::GetTypeDesc, "size", measure::kMetres, kTmGroundTextMaxCell},
    {&tm_airport_pd_groundtext::GetTypeDesc, "direction", measure::kDegrees, kTmAirportMaxDegrees},
    {&tm_airport_pd_taxisign::GetTypeDesc, "direction", measure::kDegrees, kTmAirportMaxDegrees},
};

// The row of a visited number, or null for a number that is not measured.
const measure_row* MeasureOf(const tmnumber_visit& v) {
    const tmnumber_step& step = v.path.back();
    for (const measure_row& row : kMeasures) {
        if (row.type() == step.record && row.member == step.member->name.View()) return &row;
    }
    return nullptr;
}

// The first component of a visited number beyond its row's bound, in the unit the file gives it (degrees
// for an angle), in out; false when every component is within.
bool Beyond(const tmnumber_visit& v, const measure_row& row, double& out) {
    for (uint32_t i = 0; i < v.components; ++i) {
        double value = v.Component(i);
        if (row.unit == measure::kRadians) value *= kTmDegreesPerRadian;
        if (std::fabs(value) > row.most) {
            out = value;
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

// "holds 1e+308 m, beyond any airport (at most 10000 m): <consequence>".
tmstring8 BeyondText(double value, const measure_row& row, std::string_view consequence) {
    tmstring8 shown;
    if (row.unit == measure::kRadians) {
        // Held in radians: the degrees the file gives, to the digits that survive the conversion back.
        shown = tmstring8::FromView(FormatSignificant(value));
    } else {
        TmAppendShortest(shown, value);
    }
    tmstring8 most;
    TmAppendShortest(most, row.most);
    const std::string_view unit = row.unit == measure::kMetres ? "m" : "degrees";
    return ProblemText("holds %s %s, beyond any airport (at most %s %s): %s", shown, unit, most, unit,
                       consequence);
}

// The path of a visited number below the entry the walk began at: "runway_pair[1].xtension".
std::string MemberPath(const tmnumber_visit& v) {
    std::string path;
    for (const tmnumber_step& step : v.path) {
        if (!path.empty()) path += '.';
        path += step.member->name.View();
        if (step.index != kTmNotFound) path += '[' + std::to_string(step.index) + ']';
    }
    return path;
}

// A runway's thresholds, in degrees.
std::vector<vector2_float64> RunwayPlaces(const tm_airport_pd_rwy_pair& pair) {
    return {ProblemDegrees(pair.runway_pair[0].threshold), ProblemDegrees(pair.runway_pair[1].threshold)};
}

// Leaves out the entries of a list holding a measured number beyond its bound.
template <class T>
void BoundNumbers(tmairport_pd_convert_state& state, const tmstring16& airport_name, tmlist<T>& list,
                  std::string_view member) {
    std::vector<bool> dropped(list.Count(), false);
    bool any = false;
    for (uint64_t i = 0; i < list.Count(); ++i) {
        TmWalkNumbers({T::GetTypeDesc(), &list[i]}, [&](const tmnumber_visit& v) {
            const measure_row* row = MeasureOf(v);
            double value = 0;
            if (!row || !Beyond(v, *row, value)) return true;
            Tell(state, airport_name, kTmProblemLeftOut, member, static_cast<int64_t>(i), MemberPath(v), {},
                 BeyondText(value, *row, "left out"));
            dropped[i] = true;
            return false;
        });
        any = any || dropped[i];
    }
    if (any) DropEntries(state, list, member, dropped);
}

// Sets every component of a visited number to 0.
void SetToZero(const tmnumber_visit& v) {
    for (uint32_t i = 0; i < v.components; ++i) {
        if (v.single) {
            static_cast<float32*>(v.value)[i] = 0;
        } else {
            static_cast<float64*>(v.value)[i] = 0;
        }
    }
}

// The measured members of the placement record itself beyond their bound: set to 0.
void BoundRootNumbers(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    TmWalkOwnNumbers({tm_airport_pd::GetTypeDesc(), &state.airport}, [&](const tmnumber_visit& v) {
        const measure_row* row = MeasureOf(v);
        double value = 0;
        if (!row || !Beyond(v, *row, value)) return true;
        Tell(state, airport_name, kTmProblemTooLarge, v.Member(), -1, "", {},
             BeyondText(value, *row, "set to 0"));
        SetToZero(v);
        return true;
    });
}

// The measured numbers of the runways beyond their bound (an extension, an elevation, a heading): set to 0,
// the runway kept. A runway decides how the whole airport is built (without one, its tarmacs are ground
// only beside a helipad), so a value of it is refused, not the runway; a width beyond any runway leaves the
// runway out of the layout (BuildRunwayLayout), the runway kept in the list all the same.
void BoundRunwayNumbers(tmairport_pd_convert_state& state, const tmstring16& airport_name) {
    tmlist<tm_airport_pd_rwy_pair>& pairs = state.airport.runway_pairs;
    for (uint64_t i = 0; i < pairs.Count(); ++i) {
        const std::vector<vector2_float64> places = RunwayPlaces(pairs[i]);
        TmWalkNumbers({tm_airport_pd_rwy_pair::GetTypeDesc(), &pairs[i]}, [&](const tmnumber_visit& v) {
            const measure_row* row = MeasureOf(v);
            double value = 0;
            if (!row || !Beyond(v, *row, value)) return true;
            Tell(state, airport_name, kTmProblemTooLarge, "runway_pairs", static_cast<int64_t>(i),
                 MemberPath(v), places, BeyondText(value, *row, "set to 0"));
            SetToZero(v);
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
