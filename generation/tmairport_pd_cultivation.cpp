/*
 * Turns the converted airport's point objects into cultivation entries: placement xrefs, plants,
 * parked cars, marking objects, airport lights and lights, then lights along each light line. Car
 * parks draw from the state's random generator in a fixed order per slot and pick models by the
 * running sum of their normalised weights; the model list is built once into a function-local
 * static. Each light line is dispatched on its kind to PlaceLightsAlongLine and
 * PlaceLineEndLights, with fixed light type and configuration strings.
 */
#include "generation/tmairport_pd_cultivation.h"

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_lines.h"
#include "generation/tmairport_pd_problems.h"
#include "planar/tmlocal_coordinates.h"

namespace {

// Up to 4 degrees either way, radians.
constexpr double kCarTurn = 0.06981317007977318;
// Slots whose draw reaches this stay empty.
constexpr double kCarlotTakenBelow = 0.85;

// A car model's name and its weight before normalising.
struct car_weight {
    std::string_view name;
    double weight;
};
constexpr car_weight kCarWeights[] = {
    {"car_00", 0.25}, {"car_01", 0.9},  {"car_02", 0.5}, {"car_03", 0.75}, {"car_04", 0.9},  {"car_05", 0.5},
    {"car_06", 0.05}, {"car_07", 0.5},  {"car_08", 0.5}, {"car_09", 0.05}, {"car_10", 0.75}, {"car_11", 0.75},
    {"car_12", 0.75}, {"car_13", 0.75}, {"car_14", 0.5}, {"car_15", 0.9},  {"car_16", 0.9},  {"car_17", 0.9},
};

// The types and configurations of the light-line lights; built once, then only read (any thread).
struct light_line_texts {
    tmstring8 taxiway = tmstring8::InitFromCString("taxiway_00_light");
    tmstring8 centre = tmstring8::InitFromCString("center_line_light");
    tmstring8 guard = tmstring8::InitFromCString("runway_guard_light");
    tmstring8 b = tmstring8::InitFromCString("b");
    tmstring8 gg = tmstring8::InitFromCString("gg");
    tmstring8 yy = tmstring8::InitFromCString("yy");
};

void PlaceLightLine(const tmairport_pd_convert_state& state, const tmairport_pd_light_line& line,
                    ::cultivation& cultivation) {
    // A function-local static: it is built on the first call, and C++ makes that initialisation
    // run once even across threads.
    static const light_line_texts t;
    // Kinds other than the three below place nothing.
    switch (line.kind) {
        case kTmLightLineTaxiwayEdge:
            PlaceLightsAlongLine(state, 25.0, t.taxiway, t.b, 0, 0.0, line, cultivation);
            break;
        case kTmLightLineCentre:
            PlaceLightsAlongLine(state, 15.0, t.centre, t.gg, 0, 0.0, line, cultivation);
            break;
        case kTmLightLineHoldLine:
            // A hold line gets guard lights from PlaceLineEndLights, then centre-line lights with
            // the yy configuration, given kTmHalfPi where the other kinds give 0.
            PlaceLineEndLights(state, 1.5, t.guard, t.yy, 0, line, cultivation);
            PlaceLightsAlongLine(state, 3.0, t.centre, t.yy, 0, kTmHalfPi, line, cultivation);
            break;
        default:
            break;
    }
}

}  // namespace

tmairport_pd_car_models BuildCarModelList() {
    // Each probability is weight / sum, so the probabilities add up to 1 apart from rounding.
    double sum = 0;
    for (const car_weight& car : kCarWeights) sum += car.weight;
    tmairport_pd_car_models models;
    for (const car_weight& car : kCarWeights) models.Add({car.name, car.weight / sum});
    return models;
}

void CreateCarlots(tmairport_pd_convert_state& state, const tm_airport_pd_carlot& carlot,
                   ::cultivation& cultivation, int64_t index) {
    // Other patterns return before any draw, so the random sequence of later car parks is
    // unchanged.
    if (carlot.pattern != 0) return;
    // Widened to 64 bits before the multiply, so the product is compared against the cap without
    // wrapping.
    const uint64_t slots = static_cast<uint64_t>(carlot.rows) * carlot.columns;
    if (slots > kTmCarlotMaxSlots) {
        const vector2_float64 place = ProblemDegrees(carlot.position);
        // Named carlots[index] when an index is given, and unnamed otherwise.
        TellEntryProblem(&state, tmstring16::InitFromString8(state.airport.icao.View()), kTmProblemLeftOut,
                         true, index >= 0 ? "carlots" : "", index, {&place, 1},
                         ProblemText("the car park of %u rows and %u columns has more than %u places",
                                     carlot.rows, carlot.columns, kTmCarlotMaxSlots)
                             .View(),
                         "left out");
        return;
    }
    // Empty car parks, and states that have no generator yet, place nothing and draw nothing.
    if (slots == 0 || !state.random) return;
    tmrandom& random = *state.random;
    static const tmairport_pd_car_models models = BuildCarModelList();

    const vector2_float64 centre = GeodeticToLocal(state.reference_point, carlot.position);
    // Direction turned into heading: direction 0 gives pi/2, and pi/2 gives 0.
    const double heading = WrapToRange(kTmHalfPi - carlot.direction, 0, kTmTwoPi);
    const double s = TmSin(heading);
    const double k = TmCos(heading);
    const double rows = carlot.rows;
    const double columns = carlot.columns;
    // Offsets are centred on zero: 3 rows give i = -1, 0, 1, and 4 rows give -1.5, -0.5, 0.5, 1.5.
    for (double i = -(rows - 1) / 2; i < rows / 2; i += 1) {
        for (double j = -(columns - 1) / 2; j < columns / 2; j += 1) {
            // Draws of 0.85 or more leave the slot empty; an empty slot uses exactly one draw.
            if (random.Uniform(0, 1) >= kCarlotTakenBelow) continue;
            const double t = random.Uniform(-1, 1);
            const double u = random.Uniform(-1, 1);
            const double x = kTmCarlotRowSpacing * i;
            const double y = kTmCarlotCarSpacing * j;
            // The row and column offsets are turned by the heading, each axis is jittered by up to
            // kTmCarlotJitter, and the result is added to the car park's centre.
            const vector2_float64 local = {kTmCarlotJitter * t + k * x - s * y + centre.x,
                                           s * x + kTmCarlotJitter * u + k * y + centre.y};
            vector2_float64 position = LocalToGeodetic(state.reference_point, local);
            // Longitude is brought into [-pi, pi].
            position.x = WrapToRange(position.x, -kTmPi, kTmPi);
            const double a = random.Uniform(0, 1);
            // The last model is the default in case rounding leaves the running sum at or below
            // the draw.
            const tmairport_pd_car_model* model = &models.Last();
            double running = 0;
            for (const tmairport_pd_car_model& candidate : models) {
                running += candidate.probability;
                // The first model whose running sum exceeds the draw wins: a = 0.05 passes car_00
                // (about 0.023) and stops at car_01 (about 0.104).
                if (running > a) {
                    model = &candidate;
                    break;
                }
            }
            const double d = random.Uniform(-1, 1);
            // Height 0 and scale 1; the heading is turned by up to kCarTurn either way.
            cultivation.AddXref({position.x, position.y, 0}, static_cast<float32>(heading + d * kCarTurn),
                                1.0f, tmstring8::FromView(model->name));
        }
    }
}

void FillCultivation(tmairport_pd_convert_state& state, ::cultivation& cultivation) {
    const tm_airport_pd& airport = state.airport;
    for (const tm_airport_pd_xref& xref : airport.xrefs) {
        // Placement directions become headings as pi/2 - direction, then wrapped.
        cultivation.AddXref({xref.position.x, xref.position.y, xref.height_offset},
                            static_cast<float32>(WrapHeading(kTmHalfPi - xref.direction)), 1.0f, xref.name);
    }
    for (const tm_airport_pd_plant& plant : airport.plants) {
        const float32 height = static_cast<float32>(plant.height);
        cultivation.AddPlant(plant.position, static_cast<float32>(plant.altitude), {height, height},
                             plant.type, plant.species);
    }
    // The list index is passed so that an oversized car park's problem names its entry.
    for (uint64_t i = 0; i < airport.carlots.Count(); ++i)
        CreateCarlots(state, airport.carlots[i], cultivation, static_cast<int64_t>(i));
    for (const tmairport_pd_object_placement& placement : state.object_placements) {
        cultivation.AddXref({placement.position.x, placement.position.y, placement.height},
                            static_cast<float32>(WrapHeading(placement.heading)), 1.0f, placement.name);
    }
    for (const tm_airport_pd_airportlight& light : airport.airport_lights) {
        const uint32 group = static_cast<uint32>(light.group.ParseUint64(0, 65535));
        cultivation.AddAirportLight(light.name, light.configuration,
                                    {WrapHeading(light.position.x), light.position.y, light.altitude},
                                    static_cast<float32>(WrapHeading(light.direction)), group);
    }
    for (const tm_airport_pd_light& light : airport.lights) {
        // Longitude is wrapped as in the airport lights; latitude and height are taken as they
        // are.
        cultivation.AddLight({WrapHeading(light.position.x), light.position.y, light.position.z}, light.color,
                             light.intensity, light.group_index, light.flashing);
    }
    // Light lines come last, after every other entry.
    for (const tmairport_pd_light_line& line : state.light_lines) PlaceLightLine(state, line, cultivation);
}
