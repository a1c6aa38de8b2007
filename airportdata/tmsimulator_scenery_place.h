#pragma once
// Scenery place records: the simulator-side description of one place of scenery (an airport's names,
// reference position, objects, runways, helipads, start and parking positions and cultivation files), the
// root record of scenery place files (".tsc"). Plain data with their defaults as member initialisers; the
// registrations in tmsimulator_scenery_place.cpp list the members in file order.
//
// Units. A file stores longitudes, latitudes and the start positions' headings in degrees, and a loaded
// place keeps them until ToRadians; the place does not record which of the two it holds, its caller knows.
// The members that ToRadians / ToDegrees convert (degrees in files, radians after ToRadians):
//   place: position, tower_position (x longitude, y latitude)
//   runway: endpoint1/2, threshold1/2, papi1_custom_position, papi2_custom_position
//   helipad, parking position: position
//   start position: aircraft, heading
//   animated object: x and y of position
//   static object: x and y of position when the object's coordinate system is angular (see ScaleAngles)
// Everything else is never converted: heights, z coordinates and runway widths are metres, helipad and
// parking headings and rot_in_degree are degrees, glide slopes degrees, PAPI spacings metres, helipad radius
// and parking size metres. A static object in a non-angular system holds that system's units (Swiss grid
// metres, "web_mercator" units) in x and y.
//
// Members that name files (geometry, animation, cultivation file names, building texture folders) are
// plain data here; code that opens them joins them to a folder through the file layer's safe join.
//
// A place, its lists and its strings are used by one thread at a time; different places are independent.

#include <cstdint>

#include "foundation/tmgeodesy.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmrecord_numbers.h"
#include "reflection/tmtype_desc.h"

// A static object of a place.
struct tmsimulator_scenery_object {
    tmstring8 type;
    tmstring8 tag;
    tmstring8 geometry;           // name of the object's geometry file
    vector3_float64 position;     // x, y in the object's coordinate system (lon/lat when angular); z metres
    tmstring8 coordinate_system;  // empty: that of the place
    int32 autoheight_override = -1;  // -1: not overridden

    static const tmtype_desc* GetTypeDesc();
};

// An animated object of a place.
struct tmsimulator_scenery_object_animated {
    tmstring8 geometry;
    tmstring8 animation;
    vector3_float64 position;  // x longitude, y latitude; z metres
    float64 rot_in_degree = 0;
    float64 duration = 0;
    float64 time_scale = 1.0;
    bool autoheight = false;

    static const tmtype_desc* GetTypeDesc();
};

// One end of a runway as tmsimulator_runway::InitWith takes it.
struct tmsimulator_runway_end {
    tmstring8 name;
    vector2_float64 endpoint;   // lon/lat
    vector2_float64 threshold;  // lon/lat
    tmstring8 appltsys;
    tmstring8 papi;
    tmstring8 reil;
};

// A runway with its two ends. Declared in memory order; registered in file order.
struct tmsimulator_runway {
    vector2_float64 endpoint1;   // lon/lat
    vector2_float64 endpoint2;   // lon/lat
    vector2_float64 threshold1;  // lon/lat
    vector2_float64 threshold2;  // lon/lat
    float64 width = 45.72;       // metres
    tmstring8 name1;
    tmstring8 name2;
    tmstring8 appltsys1 = tmstring8::InitFromCString("std");
    tmstring8 appltsys2 = tmstring8::InitFromCString("std");
    tmstring8 papi1 = tmstring8::InitFromCString("right");
    tmstring8 papi2 = tmstring8::InitFromCString("right");
    bool papi1_has_custom_position = false;
    bool papi2_has_custom_position = false;
    float64 papi1_glide_slope = 3.0;  // degrees
    float64 papi2_glide_slope = 3.0;
    vector2_float64 papi1_custom_position;  // lon/lat, converted whatever the flags say
    vector2_float64 papi2_custom_position;
    float64 papi1_spacing = 6.0;  // metres
    float64 papi2_spacing = 6.0;
    tmstring8 reil1 = tmstring8::InitFromCString("none");
    tmstring8 reil2 = tmstring8::InitFromCString("none");

    // A runway from its two ends and its width (metres); every other member keeps its default (no custom
    // PAPI positions, glide slopes 3.0, spacings 6.0). The strings are copied.
    static tmsimulator_runway InitWith(const tmsimulator_runway_end& end1, const tmsimulator_runway_end& end2,
                                       float64 width);

    // Direction at threshold 1 towards threshold 2, radians counterclockwise from local east, in (-pi, pi];
    // the thresholds must hold radians. Thresholds without a horizontal direction between them (coinciding or
    // not finite) give 0 and a warning naming the runway. Any thread.
    float64 GetDirection1() const;
    // The reverse direction, from threshold 2 towards threshold 1, in the frame of threshold 1, in
    // (-pi, pi]; 0 where GetDirection1 has no direction (the warning is GetDirection1's alone, so that a
    // runway whose two directions are asked for is named once).
    float64 GetDirection2() const;

    static const tmtype_desc* GetTypeDesc();
};

// A helipad. Declared in memory order; registered in file order.
struct tmsimulator_helipad {
    vector2_float64 position;  // lon/lat
    float64 radius = 10.0;     // metres
    float64 heading = 0;       // degrees, never converted
    float64 height = 0;        // metres
    tmstring16 name = tmstring16::InitFromCString("none");
    tmstring8 type_name = tmstring8::InitFromCString("none");

    static const tmtype_desc* GetTypeDesc();
};

// A parking position.
struct tmsimulator_parking_position {
    vector2_float64 position;  // lon/lat
    float64 heading = 0;       // degrees, never converted
    float64 size = 40.0;       // metres
    tmstring16 name;
    tmstring8 tags;

    float64 GetSize() const { return size; }
    const tmstring16& GetName() const { return name; }
    const tmstring8& GetTags() const { return tags; }

    static const tmtype_desc* GetTypeDesc();
};

// A start position. Declared in memory order; registered in file order.
struct tmsimulator_startposition {
    vector2_float64 aircraft;  // lon/lat
    float64 heading = 0;       // degrees in files, radians after ToRadians
    tmstring16 runway;

    static const tmtype_desc* GetTypeDesc();
};

// A cultivation file of a place.
struct tmsimulator_scenery_cultivation {
    tmstring16 filename;
    tmstring16 building_textures_folder;
    bool auto_height = true;
    bool use_height_offset = false;

    static const tmtype_desc* GetTypeDesc();
};

// The root record of a scenery place file. Declared in memory order; registered in file order.
struct tmsimulator_scenery_place {
    tmstring16 sname = tmstring16::InitFromCString("(none)");
    tmstring16 lname;
    tmstring8 icao;
    tmstring8 country;
    // "swiss", "web_mercator", "lonlat" or "flat": the system of the objects that name none of their own.
    tmstring8 coordinate_system;
    vector2_float64 position;        // lon/lat
    vector2_float64 tower_position;  // lon/lat
    float64 height = 0;              // metres
    bool autoheight = true;
    tmstring8 autoheight_method;
    tmstring8 geometry;  // name of the place's geometry file
    tmlist<tmsimulator_scenery_object> objects;
    tmlist<tmsimulator_scenery_object_animated> objects_animated;
    tmlist<tmsimulator_runway> runways;
    tmlist<tmsimulator_helipad> helipads;
    tmlist<tmsimulator_parking_position> parking_positions;
    tmlist<tmsimulator_startposition> start_positions;
    tmlist<tmsimulator_scenery_cultivation> cultivation_files;

    // A default place whose coordinate_system names the code: "swiss", "web_mercator", "flat", and
    // "lonlat" for 2 and every other code.
    static tmsimulator_scenery_place InitWithCoordinateSystem(tmcoordinate_system code);

    void SetNames(const tmstring16& short_name, const tmstring16& long_name);
    void SetGeometry(const tmstring8& geometry_name);
    void SetAutoheight(bool value);
    // Appends one cultivation file with these values (the list grows by its rule).
    void AddCultivationFile(const tmstring16& filename, const tmstring16& building_textures_folder,
                            bool auto_height, bool use_height_offset);
    // Destroys the cultivation files; the list keeps its storage.
    void ClearCultivationFiles();

    // Multiplies the angular values (the members listed at the top of this file) by factor. A static
    // object's x and y are scaled when its coordinate system is angular, or when it names none and the
    // place's is. Names are compared whole and case-sensitively.
    void ScaleAngles(float64 factor);
    // Degrees to radians: ScaleAngles(pi / 180).
    void ToRadians();
    // Radians to degrees: ScaleAngles(180 / pi).
    void ToDegrees();
    // The code of coordinate_system for choosing a coordinate converter: "swiss" 0, "lonlat" and "flat"
    // 2, any other text (the empty one and other letter cases included) 1 ("web_mercator"). Never 3.
    tmcoordinate_system GetCoordinateSystem() const;

    static const tmtype_desc* GetTypeDesc();
};

// True when x and y of a position in the named coordinate system are longitude and latitude: the name is
// exactly "lonlat" or "flat".
bool IsAngularCoordinateSystem(const tmstring8& name);

// True when a number the walk over the place's numbers visits (TmWalkNumbers from the place) holds a
// longitude and latitude in x and y: one of the members listed at the top of this file, a static object's
// position only in an angular coordinate system. ScaleAngles converts them, the value check keeps them in
// range.
bool IsSceneryPlaceLonLat(const tmsimulator_scenery_place& place, const tmnumber_visit& v);

// A lighter place form: registered so that its files can be read and written; nothing builds one.
struct tmsimulator_scenery_place_simple {
    tmstring16 name;
    tmstring8 coordinate_system;
    bool autoheight = true;
    tmstring8 geometry;
    tmstring8 cultivation;
    tmlist<tmsimulator_scenery_object, 4> objects;  // the first four inside the record
    tmlist<tmsimulator_scenery_object_animated> objects_animated;

    static const tmtype_desc* GetTypeDesc();
};

// A named view point: registered so that its files can be read and written; nothing builds one.
struct tmsimulator_view_position {
    vector2_float64 position;  // never converted
    float64 height = 0;        // metres
    tmstring16 name;

    static const tmtype_desc* GetTypeDesc();
};
