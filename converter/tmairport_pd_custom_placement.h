#pragma once
// Where the parts of a custom object model land on the earth. A model is built in its own local metres
// (x east, y north, z up) about an origin given by its position, elevation and coordinate system; a local
// point (x, y, z) is the offset (x*sx, y*sy, h + z) in the system's units, which the system's converter
// (tmgeodesy.h) turns into an earth-centred point. From there:
//
//   - virtual geometries named as plant or light dummies (tmairport_pd_scene_names.h) become plants and
//     lights of the airport's cultivation, at longitude in [0, 360) and latitude in degrees;
//   - the first geometry named as a tower gives the detailed airport's tower position when it has none
//     near its reference point (the xref search of the custom models covers the rest);
//   - virtual geometries that name deprecated models are dropped.
//
// Positions of "lonlat" models are degrees; "flat" models are set up like "lonlat" with their position
// taken as radians, the unit in which placement files written from scene folders hold them.
//
//   tmairport_pd_dummy_context context;
//   if (InitDummyContext(context, model, scene.cultivation)) ConvertVirtualDummies(virtuals, context);
//
// Pure functions of their arguments; they change only the lists and records they are handed.

#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "worlddb/tmterrain_cultivation.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "xgl/tmxglscene.h"

// The coordinate setup of one model and the cultivation its dummies go to.
struct tmairport_pd_dummy_context {
    ::cultivation* cultivation = nullptr;  // receives the plants and lights
    const tm_airport_pd_custom_model* model = nullptr;
    vector3_float64 scale{1, 1, 1};    // local metres to the system's units: (sx, sy, 1)
    tmcoordinate_converter converter;  // origin + offset (system's units) to earth-centred metres
    vector3_float64 origin;            // the model's position (radians for angular systems) and elevation
};

// The code of a model's coordinate-system text (exact): "swiss" swiss, "web_mercator" web_mercator,
// "lonlat" and "flat" lonlat. False for any other text, code untouched.
bool CoordinateSystemFromName(std::string_view name, tmcoordinate_system& code);

// Sets the context up for the model (origin, converter and scales at the origin) with the cultivation
// that receives its dummies. False, context untouched, when the coordinate system is not recognised.
bool InitDummyContext(tmairport_pd_dummy_context& context, const tm_airport_pd_custom_model& model,
                      ::cultivation& cultivation);

// The earth-centred point of a local point of the model (metres).
vector3_float64 ModelPointToEcef(const tmairport_pd_dummy_context& context, const vector3_float64& local);

// Turns one virtual geometry into a plant (tried first) or a light of the context's cultivation at its
// matrix translation. True when it was a plant or light dummy.
bool ConvertVirtualDummy(const tmxglgeometry_virtual& virtual_geometry,
                         const tmairport_pd_dummy_context& context);
// ConvertVirtualDummy on every virtual geometry; each converted one is removed (the last one moves into its
// place and is examined next). Returns how many were converted.
uint64 ConvertVirtualDummies(tmlist<tmxglgeometry_virtual>& virtual_geometries,
                             const tmairport_pd_dummy_context& context);

// True when the name, ASCII lower-cased, is one of the deprecated models (kTscDeprecatedModelNames,
// tmairport_pd_tsc_convert.h).
bool IsDeprecatedModelName(std::string_view name);
// Removes every virtual geometry that names a deprecated model, as ConvertVirtualDummies removes. Returns
// how many went.
uint64 RemoveDeprecatedModels(tmlist<tmxglgeometry_virtual>& virtual_geometries);

// True when a name marks a tower: it holds "tower" and not "mobile_lighttower" (ASCII, any case).
bool IsTowerName(std::string_view name);
// True when the detailed airport's earth-centred tower lies within 10 km of its reference point.
bool TowerPositionUsable(const tmworld_airport_detailed& detailed);
// The first geometry of the model whose name marks a tower gives the detailed airport's tower position
// (web-mercator units of its matrix translation); "airport '<airport>':  tower position through geometry
// '<name>' found" on "application". A tower whose position is not finite (a broken matrix) is passed over.
// False when no geometry marks a tower.
bool TowerFromModelGeometry(const tmxglscene& model, const tmairport_pd_dummy_context& context,
                            tmworld_airport_detailed& detailed, const tmstring8& airport);
// The first xref of the cultivation (positions in degrees) whose name marks a tower gives the tower
// position; "airport '<airport>':  tower position through xref '<name>' found" on "application". Towers
// at non-finite positions are passed over. False when no xref marks a tower.
bool TowerFromXref(const ::cultivation& cultivation, tmworld_airport_detailed& detailed,
                   const tmstring8& airport);
