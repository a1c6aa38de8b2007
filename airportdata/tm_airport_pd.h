#pragma once
// The airport placement records: tm_airport_pd, the root of a TAP file, and its 24 record types. They are
// plain data; the member initialisers are the defaults a file may leave out, the registration blocks in
// tm_airport_pd.cpp list the members in file order, and the C++ special members are the records'
// construction, copy, move and destruction.
//
// Units. Files hold lon/lat positions (x = longitude, y = latitude) and angles in degrees. LoadAirportPd
// with conversion (tm_airport_pd_file.h) turns exactly the members marked "lon/lat" and "angle" below
// into radians; every other member keeps what the file holds:
//   lon/lat    degrees in files, radians after a converting load
//   angle      degrees in files, radians after a converting load
//   degrees    degrees in files and in memory (never converted)
//   metres     lengths, heights, elevations and radii; never converted
//   own        as written in the file, in the coordinate system the record names; never converted
// Records built by hand (the scene-folder conversion) hold degrees until they are saved.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmarray.h"
#include "reflection/tmlist_fixed.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmrecord_desc.h"
#include "reflection/tmstringt.h"
#include "reflection/tmtype_desc.h"

// One runway end.
struct tm_airport_pd_rwy {
    vector2_float64 threshold;  // lon/lat
    float64 xtension = 0;       // metres beyond this end
    tmstring8 identifier;       // designator of this end, e.g. "09"
    tmstring8 appltsys;         // approach light system
    tmstring8 reil;             // runway end identifier lights
    tmstring8 papi;             // precision approach path indicator
    float64 elevation = 0;      // metres
    bool approach = false;
    bool takeoff = false;
    bool marking_piano = false;
    bool marking_touchdown = false;
    bool marking_threshold = false;
    bool marking_aimingpoint = false;
    bool marking_nonumbers = false;
    bool marking_skidmark = false;
    float64 direction = 0;  // angle: heading of this end, clockwise from north

    static const tmtype_desc* GetTypeDesc();
};

// A runway: its two ends and its surface.
struct tm_airport_pd_rwy_pair {
    tmarray<tm_airport_pd_rwy, 2> runway_pair;
    float64 width = 0;  // metres
    tmstring8 material;
    float64 brightness = 0.5;
    bool marking_centreline = false;
    bool marking_sidelines = false;

    static const tmtype_desc* GetTypeDesc();
};

// A paved area.
struct tm_airport_pd_tarmac {
    tmlist<vector2_float64> points;  // outline, lon/lat
    int32 level = 0;                 // drawing level
    tmstring8 material;
    float64 brightness = 0.5;

    static const tmtype_desc* GetTypeDesc();
};

// A boundary polygon of the airport ground.
struct tm_airport_pd_boundary {
    tmlist<vector2_float64> points;  // outline, lon/lat

    static const tmtype_desc* GetTypeDesc();
};

// A painted line.
struct tm_airport_pd_line {
    tmlist<vector2_float64> points;  // course, lon/lat
    tmstring8 name;                  // line style name

    static const tmtype_desc* GetTypeDesc();
};

// A helipad. height and type_name are not stored in files: the scene-folder conversion fills them and the
// generator passes them on to the detailed airport and the scenery place.
struct tm_airport_pd_helipad {
    vector2_float64 position;  // centre, lon/lat
    float64 radius = 0;        // metres
    float64 direction = 0;     // angle
    float64 height = 0;        // metres; not stored
    tmstring8 name;
    tmstring8 type_name;  // not stored

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_glider_winch {
    tmstring8 name;
    vector2_float64 position;  // start position, lon/lat
    vector2_float64 winch;     // winch position, lon/lat
    float64 spacing = 20.0;    // metres

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_glider_aerotow {
    tmstring8 name;
    vector2_float64 position;           // start position, lon/lat
    float64 direction = 0;              // start heading, angle
    tmlist<vector2_float64> waypoints;  // route, lon/lat

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_parking_position {
    vector2_float64 position;  // lon/lat
    float64 direction = 0;     // angle
    float64 radius = 0;        // metres
    tmstring8 type;
    tmstring8 name;

    static const tmtype_desc* GetTypeDesc();
};

// An object placed by its reference name.
struct tm_airport_pd_xref {
    vector2_float64 position;   // lon/lat
    float64 height_offset = 0;  // metres
    float64 direction = 0;      // angle
    tmstring8 name;

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_plant {
    vector2_float64 position;  // lon/lat
    float64 altitude = 0;      // metres
    float64 height = 0;        // metres
    tmstring8 type;
    tmstring8 species;

    static const tmtype_desc* GetTypeDesc();
};

// A light placed by a light configuration name.
struct tm_airport_pd_airportlight {
    vector2_float64 position;  // lon/lat
    float64 altitude = 0;      // metres
    float64 direction = 0;     // angle
    tmstring8 name;
    tmstring8 configuration;
    tmstring8 group;

    static const tmtype_desc* GetTypeDesc();
};

// A single light. The cultivation's light record shares this layout. direction2 and direction2_falloff are
// not stored in files; direction2 is converted like direction1.
struct tm_airport_pd_light {
    vector3_float64 position;                    // x, y lon/lat; z metres
    vector3_float32 direction1;                  // three angles (32-bit conversion)
    vector3_float32 direction2;                  // three angles; not stored
    vector2_float32 direction1_falloff{-2, -1};  // never converted
    vector2_float32 direction2_falloff{-2, -1};  // not stored
    vector3_float32 color{1, 1, 1};
    float32 intensity = 0;
    vector4_float32 flashing{0, 0, 1, 0};
    uint32 group_index = 0;

    static const tmtype_desc* GetTypeDesc();
};

// Registers the stored members of a placement light in file order. Every record with this layout (the
// placement light and the cultivation's light) registers them through here.
template <class R>
void TmRegisterLightMembers(tmrecord_builder<R>& builder) {
    builder.Member("position", &tm_airport_pd_light::position);
    builder.Member("direction1", &tm_airport_pd_light::direction1);
    builder.Member("direction1_falloff", &tm_airport_pd_light::direction1_falloff);
    builder.Member("color", &tm_airport_pd_light::color);
    builder.Member("intensity", &tm_airport_pd_light::intensity);
    builder.Member("flashing", &tm_airport_pd_light::flashing);
    builder.Member("group_index", &tm_airport_pd_light::group_index);
}

// A custom 3D model; nothing of it is converted on loading.
struct tm_airport_pd_custom_model {
    vector2_float64 position;  // own: in the coordinate system named by coordinate_system
    float64 elevation = 0;     // metres
    tmstring8 coordinate_system = tmstring8::InitFromCString("web_mercator");
    tmstring8 name;
    tmstring8 type = tmstring8::InitFromCString("object");
    int32 autoheight_override = -1;  // -1: not overridden

    static const tmtype_desc* GetTypeDesc();
};

// A jetway; nothing of it is converted on loading.
struct tm_airport_pd_jetway {
    vector2_float64 position;          // degrees: mounting position
    float64 direction = 0;             // degrees
    float64 extension_direction = 0;   // degrees
    float64 extension_pitch = 0;       // degrees
    float64 extension_amount = 0;      // never converted
    float64 exit_direction = 0;        // degrees
    float64 mounting_elevation = 4.5;  // metres
    bool mounting_support = true;
    bool docked = false;

    static const tmtype_desc* GetTypeDesc();
};

// A jetway extension; nothing of it is converted on loading.
struct tm_airport_pd_jetway_extension {
    vector2_float64 position;              // degrees: start position
    float64 direction = 0;                 // degrees
    float64 mounting_elevation = 4.5;      // metres
    vector2_float64 end_position;          // degrees
    float64 end_direction = 0;             // degrees
    float64 end_mounting_elevation = 4.5;  // metres
    uint32 group_id = 0;

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_roof_installation {
    tmstring8 type;
    tmlist_fixed<float64, 6> params;  // up to six values, never converted; further values are dropped

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_building {
    vector2_float64 position;  // lon/lat
    tmstring8 type;
    uint32 group_id = 0;
    float64 height = 0;               // metres
    tmlist<vector2_float64> outline;  // lon/lat
    tmstring8 rooftype;
    tmlist<tm_airport_pd_roof_installation> roof_installations;

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_animated_object {
    tmstring8 geometry;
    tmstring8 animation;
    vector3_float64 position;        // x, y lon/lat; z metres
    float64 rotation_in_degree = 0;  // degrees
    float64 duration = 0;            // never converted
    float64 time_scale = 1.0;
    int32 autoheight_override = -1;  // -1: not overridden

    static const tmtype_desc* GetTypeDesc();
};

struct tm_airport_pd_generic_object {
    tmstring8 type;
    tmstring8 tags;
    vector3_float64 position;        // x, y lon/lat; z metres
    vector3_float64 size;            // metres
    float64 rotation_in_degree = 0;  // degrees

    static const tmtype_desc* GetTypeDesc();
};

// A car park.
struct tm_airport_pd_carlot {
    vector2_float64 position;  // lon/lat
    float64 direction = 0;     // angle
    uint32 pattern = 0;
    uint32 rows = 0;
    uint32 columns = 0;

    static const tmtype_desc* GetTypeDesc();
};

// A text painted on the ground; nothing of it is converted on loading.
struct tm_airport_pd_groundtext {
    vector2_float64 position;  // degrees: lon/lat
    vector2_float64 size;      // metres: glyph cell width and height
    float64 direction = 0;     // degrees
    tmstring8 name;
    tmstring8 value;
    tmstring8 objectalign;
    tmstring8 textalign;
    tmstring8 textcolor = tmstring8::InitFromCString("white");
    tmstring8 background;
    tmstring8 backgroundcolor;
    tmstring8 strokecolor;
    tmstring8 pointing;

    static const tmtype_desc* GetTypeDesc();
};

// One panel of a taxiway sign.
struct tm_airport_pd_taxisign_element {
    tmstring8 type;
    tmstring8 value;

    static const tmtype_desc* GetTypeDesc();
};

// A taxiway sign; nothing of it is converted on loading.
struct tm_airport_pd_taxisign {
    vector2_float64 position;  // degrees: lon/lat
    float64 direction = 0;     // degrees, compass
    tmstring8 name;
    int32 sizetype = 0;
    int32 level = 0;
    float64 brightness = 0.5;
    tmlist<tm_airport_pd_taxisign_element> elements;

    static const tmtype_desc* GetTypeDesc();
};

// One airport: the root record of a TAP file.
struct tm_airport_pd {
    tmstring8 batch_code;
    stringt8c<7> icao;  // at most 6 characters
    stringt8c<4> iata;  // at most 3 characters
    tmstring16 name;    // stored as 8-bit text
    tmstring16 name_short;
    stringt8c<3> country;            // at most 2 characters
    float64 elevation = 0;           // metres
    vector2_float64 tower_position;  // lon/lat
    float64 tower_height = 0;        // metres
    float64 tower_view_height = 0;   // metres
    bool auto_height = true;
    vector2_float64 model_center;  // lon/lat
    tmlist<tm_airport_pd_rwy_pair> runway_pairs;
    tmlist<tm_airport_pd_tarmac> tarmacs;
    tmlist<tm_airport_pd_boundary> boundaries;
    tmlist<tm_airport_pd_line> lines;
    tmlist<tm_airport_pd_helipad> helipads;
    tmlist<tm_airport_pd_glider_winch> glider_winches;
    tmlist<tm_airport_pd_glider_aerotow> glider_aerotows;
    tmlist<tm_airport_pd_parking_position> parking_positions;
    tmlist<tm_airport_pd_xref> xrefs;
    tmlist<tm_airport_pd_plant> plants;
    tmlist<tm_airport_pd_airportlight> airport_lights;
    tmlist<tm_airport_pd_light> lights;
    tmlist<tm_airport_pd_custom_model> custom_models;
    tmlist<tm_airport_pd_jetway_extension> jetway_extensions;
    tmlist<tm_airport_pd_jetway> jetways;
    tmlist<tm_airport_pd_building> buildings;
    tmlist<tm_airport_pd_animated_object> animated_objects;
    tmlist<tm_airport_pd_generic_object> generic_objects;
    tmlist<tm_airport_pd_carlot> carlots;
    tmlist<tm_airport_pd_groundtext> groundtexts;
    tmlist<tm_airport_pd_taxisign> taxisigns;
    // Not stored: true while the lon/lat and angle members hold degrees. The converting load clears it.
    bool in_degrees = true;

    // Appends a custom model with the defaults (position (0, 0), elevation 0, "web_mercator", no name,
    // "object", no height override) and returns it; valid until the list next grows.
    tm_airport_pd_custom_model& AddCustomModel() { return *custom_models.AddDefault(); }

    static const tmtype_desc* GetTypeDesc();
};
