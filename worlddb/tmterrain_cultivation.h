#pragma once
// The terrain cultivation: everything the simulator places on the ground of one airport besides its
// scenes (plants, point lights, cone-light groups, airport light fixtures, generic objects, power lines,
// buildings and references to models). Root record of the cultivation files ".toc".
//
// Units: every position is in the cultivation's `coordinate_system`. A "lonlat" cultivation written by
// the converter holds x = longitude and y = latitude in degrees and heights (z, `altitude`) in metres;
// while the scenery generator fills it the same members hold radians, and the export turns them into
// degrees just before saving. Headings (`xref::direction`, `airport_light::orientation`) follow the
// positions: radians while generating, degrees in files. Nothing here converts on load or save.
//
// The records are plain data: their member initialisers are the defaults a file may leave out, and
// copying, moving and list operations come from the C++ types. The registration blocks in
// tmterrain_cultivation.cpp list the members in file order.

#include <cstdint>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmarray.h"
#include "reflection/tmlist_fixed.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmstringt.h"
#include "reflection/tmtype_desc.h"
#include "reflection/tmvalue_types.h"

// One plant. File order: position, altitude, height_range, group, species.
struct plant {
    vector2_float64 position;
    float32 altitude = 0;          // metres
    vector2_float32 height_range;  // smallest and largest plant height, metres
    stringt8c<13> group;           // plant group, at most 12 characters
    stringt8c<9> species;          // species, at most 8 characters

    static const tmtype_desc* GetTypeDesc();
};

// One grid cell of plants stored in the plant collections' raw data.
struct plant_collection {
    vector2_float64 world_grid_position;
    float64 world_grid_size = 0;
    tmstring8 plant_group;
    uint8 plant_species = 0;
    uint32 num_plants = 0;
    uint32 first_index = 0;  // first plant of the cell in the raw data

    static const tmtype_desc* GetTypeDesc();
};

// Plants stored as grid cells over packed raw data. File order: num_plants, plants_raw_data,
// plant_collections.
struct plant_collections {
    tmlist<uint8> plants_raw_data;
    uint32 num_plants = 0;  // plants of all cells
    tmlist<plant_collection> plant_collections;

    static const tmtype_desc* GetTypeDesc();
};

// A cone light. The light configuration's lights share this layout (tmlights_config.h).
struct lightc {
    vector3_float64 position;
    vector3_float64 direction{0, 0, -1};  // cone axis
    vector4_float32 color{248.0f / 255.0f, 238.0f / 255.0f, 227.0f / 255.0f, 1.0f};
    float32 intensity = 5.0f;
    float32 radius = 50.0f;  // reach, metres
    vector2_float32 cone_data{0.5f, 0.9f};

    static const tmtype_desc* GetTypeDesc();
};

// A named group of cone lights.
struct lightc_group {
    tmstring8 name;
    tmlist<lightc> lights;

    static const tmtype_desc* GetTypeDesc();
};

// An airport light fixture. File order: type_name, configuration, position, orientation, group_index.
struct airport_light {
    tmstring8 type_name;
    tmstring8 configuration;
    vector3_float64 position;
    float64 orientation = 0;  // heading, see the units note above
    uint32 group_index = 0;

    static const tmtype_desc* GetTypeDesc();
};

// A generic object; size_dir holds the size along x, y and z and the direction in w.
struct generic_object {
    tmstring8 type;
    tmstring8 tags;
    vector3_float64 position;
    vector4_float32 size_dir{1, 1, 1, 0};
    tmarray<int64, 2> i_val;
    tmarray<uint64, 2> u_val;
    tmarray<float32, 2> f_val;

    static const tmtype_desc* GetTypeDesc();
};

// One power line span between two ends.
struct power_line {
    tmarray<vector3_float64, 2> position;
    tmarray<float32, 2> height;
    tmarray<float32, 2> direction;
    tmarray<uint64, 2> clamps{{1, 1}};
    uint64 cables = 1;
    uint64 voltage = 0;

    static const tmtype_desc* GetTypeDesc();
};

// A building with a parametric shape; size_dir as in generic_object.
struct building_shaped {
    vector3_float64 position;
    vector4_float32 size_dir{1, 1, 1, 0};
    stringt8c<17> usage = stringt8c<17>::From("none");
    stringt8c<17> form = stringt8c<17>::From("none");
    stringt8c<9> roof = stringt8c<9>::From("flat");
    uint32 shape = 0;
    tmarray<uint32, 4> i_val;
    tmarray<float32, 2> f_val;

    static const tmtype_desc* GetTypeDesc();
};

// A building with a footprint polygon of at most 16 points; a file with more keeps the first 16.
struct building_complex {
    vector3_float64 position;
    vector4_float32 size_dir{1, 1, 1, 0};
    stringt8c<17> usage = stringt8c<17>::From("none");
    stringt8c<17> form = stringt8c<17>::From("none");
    stringt8c<9> roof = stringt8c<9>::From("flat");
    tmlist_fixed<vector2_float32, 16> point;
    uint32 ival = 0;

    static const tmtype_desc* GetTypeDesc();
};

// A simple building; registered for the files that carry one, not a member of the cultivation.
struct building {
    vector3_float64 position;
    float32 direction = 0;
    float32 length = 1.0f;  // metres
    float32 width = 0;      // metres
    int32 floors = 1;
    stringt8c<9> roof = stringt8c<9>::From("gable");
    stringt8c<17> usage = stringt8c<17>::From("residential");

    static const tmtype_desc* GetTypeDesc();
};

// A placed model. File order: name, position, direction, scale_factor.
struct xref {
    vector3_float64 position;
    float32 direction = 0;  // heading, see the units note above
    float32 scale_factor = 1.0f;
    tmstring8 name;  // model name

    static const tmtype_desc* GetTypeDesc();
};

// A point light: the airport placement light under the type name "light". File order: position,
// direction1, direction1_falloff, color, intensity, flashing, group_index; direction2 and
// direction2_falloff are not stored in files (a loaded light has their defaults).
struct light : tm_airport_pd_light {
    static const tmtype_desc* GetTypeDesc();
};

// A cultivation. File order: coordinate_system, buildings_texture_folder, plant_list,
// plant_collection_list, building_shaped_list, building_complex_list, light_list, lightc_group_list,
// airport_light_list, generic_object_list, power_lines, xref_list.
struct cultivation {
    // "swiss", "web_mercator", "lonlat" or "flat"
    tmstring8 coordinate_system = tmstring8::InitFromCString("lonlat");
    tmlist<plant> plant_list;
    plant_collections plant_collection_list;
    tmlist<light> light_list;
    tmlist<lightc_group> lightc_group_list;
    tmlist<airport_light> airport_light_list;
    tmlist<generic_object> generic_object_list;
    tmlist<power_line> power_lines;
    tmstring16 buildings_texture_folder;  // stored as 8-bit text
    tmlist<building_shaped> building_shaped_list;
    tmlist<building_complex> building_complex_list;
    tmlist<xref> xref_list;

    // Appends a plant; group and species keep their first 12 and 8 bytes.
    void AddPlant(const vector2_float64& position, float32 altitude, const vector2_float32& height_range,
                  const tmstring8& group, const tmstring8& species);
    // Appends a light with the given values; both directions (0, 0, 0), both falloffs (-2, -1).
    void AddLight(const vector3_float64& position, const vector3_float32& color, float32 intensity,
                  uint32 group_index, const vector4_float32& flashing);
    // Appends an airport light; the orientation is stored widened to 64 bits.
    void AddAirportLight(const tmstring8& type_name, const tmstring8& configuration,
                         const vector3_float64& position, float32 orientation, uint32 group_index);
    // Appends a model reference.
    void AddXref(const vector3_float64& position, float32 direction, float32 scale_factor,
                 const tmstring8& name);
    // Append copies of whole records.
    void AppendPlant(const plant& source);
    void AppendLight(const light& source);
    // The cone-light groups become copies of groups. With as many groups as before each group is assigned
    // in place, keeping its storage; otherwise the old groups are released first.
    void SetLightcGroups(const tmlist<lightc_group>& groups);

    // True when any list holds an entry or the plant collections count plants; the coordinate system,
    // the texture folder and plant cells without a plant count do not count.
    bool HasContent() const;
    // Drops every entry whose position or direction is not finite, one error line on channel
    // "tmterrain_cultivation" per dropped entry, survivors in order. A list without faulty entries is
    // left untouched (same storage). Checked: plants, lights, the lights of the cone-light groups (the
    // groups stay), airport lights, generic objects, shaped and complex buildings, model references.
    void Sanitize();

    static const tmtype_desc* GetTypeDesc();
};

// Sanitizes the cultivation (its faulty entries are gone afterwards), then writes it as a property file of
// root type "cultivation": the text form when text is set, else through tm2file::SaveFile with mode and
// level (the converter passes mode 1, lzham, level 3). The writer's result; logs nothing itself.
bool SaveCultivation(cultivation& source, const tmfilename& path, bool text, int32 mode, int32 level);

// True when any component is NaN or infinite.
bool IsNotFiniteVector2(float64 x, float64 y);
bool IsNotFiniteVector3(float64 x, float64 y, float64 z);
bool IsNotFiniteVector3f(float32 x, float32 y, float32 z);
