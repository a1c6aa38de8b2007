#pragma once
// Rooftop installations of a building: single units, small rooftop buildings, and rectangles or ring
// sectors of the roof filled with a regular grid of rooftop objects. Rooftop objects are copies of the
// premodelled geometries "collection_00" .. "collection_04" of the converter's resource scene; a rooftop
// building is modelled here into the building's own vertex and index lists (layered vertices).
//
//   tmairport_pd_rooftop_target target{airport_name, mesh_name, reference, resources, inputs};
//   AddRoofInstallations(target, building.roof_installations, roof_z, t, 2, roof_layer, floats, indices);
//
// Installation parameters: positions in degrees (longitude, latitude) taken to local metres about the
// reference point (radians); headings and bearings in degrees clockwise from north; sizes in metres. Every
// installation of the list counts for the collection choice, whatever its type. A grid that would place
// more than kTmRooftopMaxObjects objects (or a count that is not finite) places nothing, told as an error
// "left_out" of the building (TellBuildingProblem): the counts are taken in double and the positions walked
// as whole steps, so that no radius or size can make the walk endless. An installation without the
// parameters its type needs is told as a warning and skipped. Other lines go to "tap_create_terminals".
// One building on one thread.

#include <cstdint>
#include <limits>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglmesh_data.h"
#include "xgl/tmxglscene.h"

inline constexpr double kTmRooftopMaxObjects = 10000;

// Where a building's rooftop objects go and what the lines name.
struct tmairport_pd_rooftop_target {
    const tmstring16& airport_name;
    const tmstring8& building_name;    // the building's mesh name
    const vector2_float64& reference;  // the local frame's origin, longitude and latitude in radians
    const tmxglscene& resources;       // premodelled meshes, looked up by geometry name
    tmlist<tmxglmesh_data>& inputs;    // the building's mesh inputs; placed objects are appended
    int64_t building_index = -1;       // its index in the airport's buildings, for its problems; -1: none
    // Where it is (longitude, latitude, degrees), for its problems; not finite: unknown.
    vector2_float64 building_place = {std::numeric_limits<double>::quiet_NaN(), 0};
};

// A problem of the target's building (tmairport_pd_problems.h: TellEntryProblem): named by its element
// buildings[i] where the target has an index, else by its mesh name in the words; placed at the given place
// (degrees) or, without one, where the building is.
void TellBuildingProblem(const tmairport_pd_rooftop_target& target, std::string_view kind, bool error,
                         const vector2_float64* place, std::string_view reason, std::string_view consequence);

// The rooftop object of collection k (0..4, taken mod 5): its geometry name and footprint (width, length)
// in metres.
void RooftopCollectionSize(int32_t k, std::string_view& name, vector2_float64& footprint);

// Copies every patch of every resource geometry called name, transformed by matrix, into mesh inputs named
// after the geometry with the patch material's name, shader hint, texture slots and uniforms. Returns the
// inputs added (0 when the resource scene has no such geometry).
uint32_t PlaceRooftopObject(const tmxglscene& resources, std::string_view name, const matrix4_float64& matrix,
                            tmlist<tmxglmesh_data>& inputs);

// A box of width a (x), depth b (y) and height c (metres) standing on z at position (local metres), turned
// by pi - heading (heading in degrees): four textured walls, a roof 0.25 m inside the walls at c - 0.25 and
// a 0.25 m rim with its inner face. The texture offsets come from a generator seeded with 19 for every box.
// Quads whose vertices are not finite are dropped whole.
void BuildRooftopBuilding(const vector2_float64& position, double z, double a, double b, double c,
                          double heading, int32_t wall_layer, int32_t roof_layer, int32_t rim_layer,
                          tmlist<float32>& floats, tmlist<uint32>& indices);

// A grid of collection objects over a rectangle of size (along direction, across it; metres) about centre
// at height z, each turned to the direction. footprint, margins and spacings are (along, across) pairs.
// Returns the objects placed (each may add several inputs); 0 with an error line when the grid is too large.
uint32_t PlaceRooftopObjectsInRectangle(const tmairport_pd_rooftop_target& target,
                                        const vector2_float64& centre, const vector2_float64& direction,
                                        const vector2_float64& perpendicular, const vector2_float64& size,
                                        double z, const vector2_float64& footprint,
                                        const vector2_float64& margins, const vector2_float64& spacings,
                                        std::string_view name);

// A grid of collection objects over the ring sector between the counterclockwise angles first and second
// (radians from east, wrapped into [0, 2 pi]) and the radii inner and outer (metres) about centre, each
// turned to face along the ring. margins and spacings are (angular, radial) pairs, footprint (width,
// length). Returns the objects placed; 0 with the "bogus data" lines when the sector collapses to one angle
// or one radius, and 0 with an error line when the grid is too large.
uint32_t PlaceRooftopObjectsInAnnulusSector(const tmairport_pd_rooftop_target& target,
                                            const vector2_float64& centre, double first, double second,
                                            double inner, double outer, double z,
                                            const vector2_float64& footprint, const vector2_float64& margins,
                                            const vector2_float64& spacings, std::string_view name);

// Every installation in list order: "rooftop_hvac_unit", "rooftop_building", "rectangle" and
// "annulus_sector" (exact spelling; other types are passed over). Installation i uses collection
// (t + 1 + i) mod 5, a unit always "collection_03". An installation with fewer parameters than its type
// needs (3, 6, 5, 6) or a size not above 0 (an inner radius may be 0) is skipped with a warning. Rooftop
// buildings go into floats and indices with the wall and roof layers given and rim layer 1. Parameters are
// expected finite (the building generator refuses buildings with others).
void AddRoofInstallations(const tmairport_pd_rooftop_target& target,
                          const tmlist<tm_airport_pd_roof_installation>& installations, double z, uint32_t t,
                          int32_t wall_layer, int32_t roof_layer, tmlist<float32>& floats,
                          tmlist<uint32>& indices);
