#pragma once
// The cultivation fill: the airport's point objects go into the cultivation record the export writes as
// the airport's ".toc" file, in this order:
//
//   placement xrefs          xref, heading pi/2 - direction, scale 1
//   placement plants         plant, height range (height, height), group = type
//   car parks                parked cars as xrefs (CreateCarlots)
//   marking objects          the state's object placements as xrefs, their heading taken as it is
//   airport lights           longitude brought into [0, 2 pi], latitude as it is, group index read from
//                            the group text
//   lights                   longitude brought into [0, 2 pi], latitude as it is
//   light lines              taxiway edge lights, centre-line lights, hold-line guard and centre lights
//
//   FillCultivation(state, scene.cultivation);   // after the geometry stages, on both conversion paths
//
// While the generator fills it the cultivation holds radians (positions and headings); heights are metres.
// Car parks draw from the airport's random generator, so the cars depend on every earlier draw of the
// conversion. One airport's state on one thread.

#include <cstdint>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "generation/tmairport_pd_convert_state.h"
#include "worlddb/tmterrain_cultivation.h"

// A car model and its share of the parked cars.
struct tmairport_pd_car_model {
    std::string_view name;
    double probability = 0;  // the weights divided by their sum
};

// The car models "car_00" to "car_17" with their weights divided by their sum (11.1), in name order.
using tmairport_pd_car_models = tmlist<tmairport_pd_car_model, 64>;
tmairport_pd_car_models BuildCarModelList();

// A car park with more slots (rows times columns) than this is left out.
inline constexpr uint64_t kTmCarlotMaxSlots = 100000;
// Rows of cars lie this far apart along the car park's heading, cars within a row this far apart across it,
// each moved by up to kTmCarlotJitter in both axes (metres).
inline constexpr double kTmCarlotRowSpacing = 6.8;
inline constexpr double kTmCarlotCarSpacing = 2.6;
inline constexpr double kTmCarlotJitter = 0.25;

// The parked cars of one car park (pattern 0; any other pattern gives none and draws nothing) as xrefs:
// rows and columns centred on its position about the state's reference point, 85 % of the slots taken,
// each car jittered, picked by the weights and turned by up to 4 degrees. Per slot the draws are: taken or
// not, then for a taken slot the two jitters, the model and the turn. A car park of more than
// kTmCarlotMaxSlots slots draws nothing and is told as an error "left_out" at its position
// (tmairport_pd_problems.h), named carlots[index] where index is given (its index in the state's list).
void CreateCarlots(tmairport_pd_convert_state& state, const tm_airport_pd_carlot& carlot,
                   ::cultivation& cultivation, int64_t index = -1);

// Fills the cultivation from the state's airport, object placements and light lines in the order above.
void FillCultivation(tmairport_pd_convert_state& state, ::cultivation& cultivation);
