#pragma once
// Names that carry meaning in scenes built with a modelling tool. A virtual geometry named as a light or a
// plant dummy stands for a light or a plant at its position:
//
//   light_..._dummy (this case), holding any of _<colour>_, _c<rrggbb>_, _intensity<nnn>, _flash<d>
//   ...plant_type_<type>[_t<species>][_s<size in cm, 5 characters>][_virtual] (any case)
//
// Colour words (any case): _red_, _yellow_, _green_, _blue_, _orange_ (a later word of this list wins); an
// explicit colour "_c" + six hexadecimal digits + "_" replaces them. Every fixed-width field is read only as
// far as the name goes: a field cut off by the end of the name reads as no number (0). Numbers are read by
// the engine's readers (tmnumtext.h).
//
//   const tmairport_pd_light_dummy light = ParseLightDummyName(name.View(), lon_lat_deg, height);
//   if (light.valid) cultivation.AppendLight(...);
//
// Pure functions of their arguments; any thread.

#include <array>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmstringt.h"
#include "xgl/tmxglscene.h"

// A light dummy read from a name; every field default when the name is none.
struct tmairport_pd_light_dummy {
    tm_airport_pd_light light;
    bool valid = false;
};

// A plant dummy read from a name; every field 0 (texts empty) when the name is none.
struct tmairport_pd_plant_dummy {
    vector2_float64 position;  // as given
    float32 altitude = 0;      // as given, metres
    float32 min_height = 0;    // 0.95 x size, or 0 without a size; metres
    float32 max_height = 0;    // 1.05 x size, or 0
    stringt8c<13> type;        // plant type, its first 12 characters ("fir" reads as "conifer")
    stringt8c<9> species;      // species, its first 8 characters; empty for "xx" and "xxx"
    bool valid = false;
};

// The light a name stands for: a light dummy begins with "light_" and ends with "_dummy" (both exact). Its
// position is (position, z); colour white unless a colour word or "_c" field says otherwise (each channel in
// [0, 1]); intensity 1, or the three characters after "_intensity" read as a number and clamped to
// [0.01, 100], or 10 with "_flash"; flashing (d, 0, 1, 0) with the digit d after "_flash", else 0;
// direction (0, 0, 0), falloff (-2, -1), group 0.
tmairport_pd_light_dummy ParseLightDummyName(std::string_view name, const vector2_float64& position,
                                             float64 z);

// The plant a name stands for: the name, lower-cased, contains "plant_type_"; the rest after its first
// occurrence (less a final "_virtual") gives the type up to the first "_", the species after "_t" and the
// size after "_s": five characters that form a number (digits and "()+-." only) of centimetres, clamped to
// [0.05, 100] metres, give the heights 0.95 and 1.05 times the size; otherwise both heights are 0.
tmairport_pd_plant_dummy ParsePlantDummyName(std::string_view name, const vector2_float64& position,
                                             float64 z);

// Virtual geometry names that stand for an airport light of a scene; the airport light's name is the name
// without its "al_" prefix. Compared exactly.
inline constexpr std::array<std::string_view, 14> kSceneAirportLightNames = {
    "al_helipad_beacon",
    "al_center_line_light",
    "al_helipad_insert_perimeter_light",
    "al_helipad_flood_light",
    "al_helipad_perimeter_light",
    "al_helipad_large_flood_light",
    "al_runway_approach_light",
    "al_papi_2_light",
    "al_papi_3_light",
    "al_runway_end_light",
    "al_runway_edge_light",
    "al_runway_guard_light",
    "al_runway_end_light_ident",
    "al_taxiway_01_light",
};
// Names that all stand for the airport light "taxiway_light" (direction 0). Compared exactly.
inline constexpr std::array<std::string_view, 3> kSceneTaxiwayLightNames = {"taxilight", "taxilight01",
                                                                            "al_taxiway_00_light"};

// True when name is one of kSceneAirportLightNames.
bool IsSceneAirportLightName(std::string_view name);
// True when name is one of kSceneTaxiwayLightNames.
bool IsSceneTaxiwayLightName(std::string_view name);

// The runway material of a ground scene at a point (web-mercator units). Patches whose material has a
// texture take part, in geometry and patch order; their triangles (placed by the geometry's matrix) are
// mapped as scene points: offset (x*sx, y*sy, 0) from reference through converter, then to web-mercator
// units. For the first triangle holding the point (even-odd rule) whose texture name t is "grass00_color"
// or "grass01_color", material := t; or whose t holds "__type" and then "__brightness", material := t up
// to "__brightness" followed by "__brightness" and the two-character number after it written in decimal
// ("06x" -> "6"). False, material unchanged, when no triangle qualifies.
bool ParseSceneMaterialName(const vector2_float64& point, const tmxglscene& ground,
                            const tmcoordinate_converter& converter, const vector3_float64& scale,
                            const vector3_float64& reference, tmstring8& material);
