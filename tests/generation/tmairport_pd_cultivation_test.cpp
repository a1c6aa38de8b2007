// The cultivation fill: order and conversions of the placement objects, the parked cars of a car park
// (slots, draws, limits) and the lights along the light lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_cultivation.h"
#include "planar/tmlocal_coordinates.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_cultivation_test {

namespace {

// Converts the test's degree values to the radians that every position, direction and reference
// point below uses.
constexpr double kPi = 3.14159265358979323846;

tmstring8 S(const char* text) {
    return tmstring8::InitFromCString(text);
}

// A state about (8.2, 46.9) degrees with a generator seeded 7.
std::unique_ptr<tmairport_pd_convert_state> State() {
    // The conversion state starts with only a reference point and a seeded generator set, so
    // nothing else influences FillCultivation or CreateCarlots.
    auto state = std::make_unique<tmairport_pd_convert_state>();
    // Positions are {longitude, latitude} in radians: 8.2° becomes about 0.1431 and 46.9° about
    // 0.8186. The xrefs, plant and placement below sit right next to this point.
    state->reference_point = {8.2 * kPi / 180, 46.9 * kPi / 180};
    state->random = std::make_unique<tmrandom>();
    state->random->Seed(7);
    return state;
}

// Compares the two generator objects byte for byte. The tests use it to check that a call drew no
// number from state->random.
bool SameGenerator(const tmrandom& a, const tmrandom& b) {
    return std::memcmp(&a, &b, sizeof(tmrandom)) == 0;
}

TEST(FillCultivation, PlacementObjectsInOrderWithTheirConversions) {
    auto state = State();
    tm_airport_pd& airport = state->airport;
    struct XrefCase {
        double direction;
        float expected;
    };
    // Xref directions become pi/2 minus the direction, wrapped into [0, 2pi). For example, 0 gives
    // pi/2, pi gives -pi/2 and so 3pi/2, pi/2 gives 0, and -pi gives 3pi/2.
    const XrefCase kXrefs[] = {{0, static_cast<float>(kPi / 2)},
                               {kPi, static_cast<float>(3 * kPi / 2)},
                               {kPi / 2, 0.0f},
                               {-kPi, static_cast<float>(3 * kPi / 2)}};
    for (const XrefCase& c : kXrefs) {
        // The height offset becomes the z of the output position; the scale factor comes out as 1.
        tm_airport_pd_xref& xref = *airport.xrefs.AddDefault();
        xref.position = {0.1431, 0.8186};
        xref.height_offset = 2.5;
        xref.direction = c.direction;
        xref.name = S("hangar_small");
    }
    tm_airport_pd_plant& plant = *airport.plants.AddDefault();
    plant.position = {0.1432, 0.8187};
    plant.altitude = 451;
    plant.height = 12;
    plant.type = S("deciduous_tree_group");
    plant.species = S("quercus_robur");
    // Object placements from the state are appended after the airport's xrefs, so this one is xref
    // 4.
    tmairport_pd_object_placement& placement = *state->object_placements.AddDefault();
    placement.position = {0.1433, 0.8188};
    placement.height = 0.3;
    placement.heading = -0.5;
    placement.name = S("landrider00");

    struct LightCase {
        const char* group;
        uint32_t index;
        vector2_float64 position;
        vector2_float64 stored;
    };
    // The group text is read as an integer and its low 32 bits are kept; text that is empty or
    // does not start with a digit gives 0. For example, "4294967301" is 2^32 + 5, giving 5.
    // Longitude is wrapped into [0, 2pi): -0.2 becomes 2pi - 0.2 and 7.0 becomes 7.0 - 2pi.
    // Latitude is kept as given.
    const LightCase kLights[] = {
        {"12", 12, {0.1, 0.2}, {0.1, 0.2}},
        {"70000", 70000, {0.1, -0.6}, {0.1, -0.6}},  // a southern latitude stays as it is
        {"", 0, {-0.2, 0.2}, {2 * kPi - 0.2, 0.2}},
        {"x7", 0, {7.0, 0.2}, {7.0 - 2 * kPi, 0.2}},
        {"4294967301", 5, {0.1, 0.2}, {0.1, 0.2}},  // low 32 bits
    };
    for (const LightCase& c : kLights) {
        tm_airport_pd_airportlight& light = *airport.airport_lights.AddDefault();
        light.position = c.position;
        light.altitude = 3;
        // Airport-light orientation is expected to be this direction wrapped into [0, 2pi), 3pi/2,
        // with no pi/2 shift as for xrefs.
        light.direction = -kPi / 2;
        light.group = S(c.group);
        light.name = S("taxiway_00_light");
        light.configuration = S("b");
    }
    tm_airport_pd_light& light = *airport.lights.AddDefault();
    // The free light's longitude is wrapped the same way, so -0.1 becomes 2pi - 0.1; z and the
    // other fields are copied.
    light.position = {-0.1, -0.5917, 6};  // 33.9 degrees south
    light.color = {1, 0.5f, 0.25f};
    light.intensity = 3;
    light.group_index = 4;
    light.flashing = {1, 2, 3, 4};

    ::cultivation out;
    // Copied before the call so the check after it can show the generator was left untouched.
    const tmrandom before = *state->random;
    FillCultivation(*state, out);
    EXPECT_TRUE(SameGenerator(before, *state->random));  // no car park: nothing drawn

    // Four airport xrefs, then the one placement.
    ASSERT_EQ(out.xref_list.Count(), 5u);
    for (uint64_t i = 0; i < 4; ++i) {
        const xref& x = out.xref_list[i];
        EXPECT_TRUE(x.position == (vector3_float64{0.1431, 0.8186, 2.5}));
        EXPECT_FLOAT_EQ(x.direction, kXrefs[i].expected) << i;
        EXPECT_EQ(x.scale_factor, 1.0f);
        EXPECT_EQ(x.name.View(), "hangar_small");
    }
    const xref& marker = out.xref_list[4];  // the placement's heading is only wrapped
    EXPECT_TRUE(marker.position == (vector3_float64{0.1433, 0.8188, 0.3}));
    EXPECT_FLOAT_EQ(marker.direction, static_cast<float>(2 * kPi - 0.5));
    EXPECT_EQ(marker.name.View(), "landrider00");

    ASSERT_EQ(out.plant_list.Count(), 1u);
    EXPECT_TRUE(out.plant_list[0].position == plant.position);
    EXPECT_EQ(out.plant_list[0].altitude, 451.0f);
    // The plant's single height fills both ends of its height range.
    EXPECT_EQ(out.plant_list[0].height_range.x, 12.0f);
    EXPECT_EQ(out.plant_list[0].height_range.y, 12.0f);
    EXPECT_EQ(out.plant_list[0].group.View(), "deciduous_tr");  // the adder keeps 12 and 8 characters
    EXPECT_EQ(out.plant_list[0].species.View(), "quercus_");

    ASSERT_EQ(out.airport_light_list.Count(), std::size(kLights));
    for (uint64_t i = 0; i < std::size(kLights); ++i) {
        const airport_light& a = out.airport_light_list[i];
        EXPECT_EQ(a.group_index, kLights[i].index) << kLights[i].group;
        EXPECT_NEAR(a.position.x, kLights[i].stored.x, 1e-15) << i;
        EXPECT_NEAR(a.position.y, kLights[i].stored.y, 1e-15) << i;
        EXPECT_EQ(a.position.z, 3);
        EXPECT_NEAR(a.orientation, 3 * kPi / 2, 1e-6);
        EXPECT_EQ(a.type_name.View(), "taxiway_00_light");
        EXPECT_EQ(a.configuration.View(), "b");
    }
    ASSERT_EQ(out.light_list.Count(), 1u);
    const ::light& l = out.light_list[0];
    EXPECT_DOUBLE_EQ(l.position.x, 2 * kPi - 0.1);
    EXPECT_EQ(l.position.y, -0.5917);
    EXPECT_EQ(l.position.z, 6);
    EXPECT_EQ(l.color.y, 0.5f);
    EXPECT_EQ(l.intensity, 3.0f);
    EXPECT_EQ(l.group_index, 4u);
    EXPECT_EQ(l.flashing.w, 4.0f);
}

TEST(CarModels, EighteenModelsWeightedInNameOrder) {
    const tmairport_pd_car_models models = BuildCarModelList();
    ASSERT_EQ(models.Count(), 18u);
    double sum = 0;
    for (uint64_t i = 0; i < models.Count(); ++i) {
        // The first ten models are car_00 to car_09 and the rest continue from car_10; for
        // example, i = 12 gives "car_1" + "2".
        EXPECT_EQ(models[i].name, (i < 10 ? "car_0" : "car_1") + std::to_string(i % 10));
        sum += models[i].probability;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // The weights are divided by their total of 11.1, so car_00 has weight 0.25 and car_06 has
    // weight 0.05.
    EXPECT_DOUBLE_EQ(models[0].probability, 0.25 / 11.1);
    EXPECT_DOUBLE_EQ(models[6].probability, 0.05 / 11.1);
    EXPECT_TRUE(models.IsInline());
}

// The cars a car park must get, drawn from a copy of the generator in the documented order.
struct expected_car {
    vector2_float64 local;
    std::string model;
    double direction;
};
// Replays CreateCarlots' draws on a copy of the generator passed by value. Each slot first draws a
// keep test, and a draw of 0.85 or more skips the slot after that single draw. A kept slot then
// draws two jitters, a model draw and a direction draw, in that order.
std::vector<expected_car> ExpectedCars(tmrandom random, const vector2_float64& centre, double heading,
                                       const std::vector<double>& is, const std::vector<double>& js) {
    const tmairport_pd_car_models models = BuildCarModelList();
    std::vector<expected_car> cars;
    for (const double i : is) {
        for (const double j : js) {
            if (random.Uniform(0, 1) >= 0.85) continue;
            const double t = random.Uniform(-1, 1), u = random.Uniform(-1, 1);
            // Slots are 6.8 apart along i and 2.6 apart along j. For example, i = 0.5 and j = -1
            // give x = 3.4 and y = -2.6 before rotation by the heading and the ±0.25 jitter.
            const double x = 6.8 * i, y = 2.6 * j;
            const vector2_float64 local = {0.25 * t + TmCos(heading) * x - TmSin(heading) * y + centre.x,
                                           TmSin(heading) * x + 0.25 * u + TmCos(heading) * y + centre.y};
            const double a = random.Uniform(0, 1);
            // If rounding leaves the running sum at or below a, the last model is used.
            std::string model = std::string(models.Last().name);
            double running = 0;
            for (const tmairport_pd_car_model& m : models) {
                running += m.probability;
                if (running > a) {
                    model = std::string(m.name);
                    break;
                }
            }
            const double d = random.Uniform(-1, 1);
            // The car faces the park heading plus up to ±0.0698 rad.
            cars.push_back({local, model, heading + d * 0.06981317007977318});
        }
    }
    return cars;
}

// Slot offsets run symmetrically about 0 with step 1, i.e. index minus (count - 1) / 2: 2 rows
// give -0.5 and 0.5, 3 columns give -1, 0 and 1. A zero row or column count gives no slots.
TEST(CreateCarlots, SlotsRowsAndColumnsCentredOnThePark) {
    struct Case {
        uint32_t rows, columns;
        std::vector<double> is, js;
    };
    const Case kCases[] = {
        {1, 1, {0}, {0}},
        {2, 3, {-0.5, 0.5}, {-1, 0, 1}},
        {4, 2, {-1.5, -0.5, 0.5, 1.5}, {-0.5, 0.5}},
        {0, 5, {}, {}},
        {3, 0, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
            auto state = State();
            state->random->Seed(seed);
            tm_airport_pd_carlot carlot;
            // The park is placed at local {40, -25}. Converting to geodetic and back introduces
            // the small error allowed by the 2e-3 tolerance below.
            carlot.position = LocalToGeodetic(state->reference_point, {40, -25});
            carlot.direction = 0.3;  // heading pi/2 - 0.3
            carlot.rows = c.rows;
            carlot.columns = c.columns;
            const vector2_float64 centre = GeodeticToLocal(state->reference_point, carlot.position);
            // Must be computed before CreateCarlots, which advances the real generator.
            const std::vector<expected_car> expected =
                ExpectedCars(*state->random, centre, kPi / 2 - 0.3, c.is, c.js);
            ::cultivation out;
            CreateCarlots(*state, carlot, out);
            ASSERT_EQ(out.xref_list.Count(), expected.size());
            for (uint64_t k = 0; k < expected.size(); ++k) {
                const xref& car = out.xref_list[k];
                const vector2_float64 local =
                    GeodeticToLocal(state->reference_point, {car.position.x, car.position.y});
                EXPECT_NEAR(local.x, expected[k].local.x, 2e-3);
                EXPECT_NEAR(local.y, expected[k].local.y, 2e-3);
                EXPECT_EQ(car.position.z, 0);
                EXPECT_EQ(car.name.View(), expected[k].model);
                EXPECT_FLOAT_EQ(car.direction, static_cast<float>(expected[k].direction));
                EXPECT_EQ(car.scale_factor, 1.0f);
            }
            // With one slot at offset 0, the car's only displacement is the ±0.25 jitter.
            if (c.rows == 1 && c.columns == 1 && !expected.empty()) {
                const xref& car = out.xref_list[0];
                const vector2_float64 local =
                    GeodeticToLocal(state->reference_point, {car.position.x, car.position.y});
                EXPECT_LE(std::fabs(local.x - centre.x), 0.25 + 1e-3);
                EXPECT_LE(std::fabs(local.y - centre.y), 0.25 + 1e-3);
            }
        }
    }
}

// A nonzero pattern, or more than 100000 places, leaves the park out without drawing. Only the
// oversized case logs an error.
TEST(CreateCarlots, OtherPatternsAndOversizedParksDrawNothing) {
    struct Case {
        uint32_t pattern, rows, columns;
        bool logged;
    };
    const Case kCases[] = {
        {1, 2, 3, false},
        {7, 1, 1, false},
        {0, 100001, 1, true},
        {0, 50000, 3, true},
        {0, 4294967295u, 4294967295u, true},
    };
    for (const Case& c : kCases) {
        auto state = State();
        state->airport.icao.Assign("XSAF");
        tm_airport_pd_carlot carlot;
        // The position sits at the reference point, so the message reports latitude 46.9 and
        // longitude 8.2 in degrees.
        carlot.position = state->reference_point;
        carlot.pattern = c.pattern;
        carlot.rows = c.rows;
        carlot.columns = c.columns;
        const tmrandom before = *state->random;
        ::cultivation out;
        log_capture log;
        CreateCarlots(*state, carlot, out);
        EXPECT_EQ(out.xref_list.Count(), 0u);
        // Even the logged cases draw nothing from the generator.
        EXPECT_TRUE(SameGenerator(before, *state->random));
        if (c.logged) {
            EXPECT_EQ(
                log.Messages(),
                (std::vector<std::string>{"ERROR:  airport 'XSAF':  the car park of " +
                                          std::to_string(c.rows) + " rows and " + std::to_string(c.columns) +
                                          " columns has more than 100000 places, at latitude 46.9000000, "
                                          "longitude 8.2000000: left out"}));
        } else {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

// Each light-line kind maps to its light types and configurations. Kinds 1 and -4 produce no
// lights.
TEST(FillCultivation, LightLinesByKind) {
    struct Case {
        int32_t kind;
        std::vector<std::string> first;  // type/configuration of the first lights, in order
        std::string rest;                // of every later light; empty: there are none
    };
    const Case kCases[] = {
        {0, {"taxiway_00_light/b", "taxiway_00_light/b"}, "taxiway_00_light/b"},
        {2, {"center_line_light/gg", "center_line_light/gg"}, "center_line_light/gg"},
        {3,
         {"runway_guard_light/yy", "runway_guard_light/yy", "center_line_light/yy", "center_line_light/yy"},
         "center_line_light/yy"},
        {1, {}, ""},
        {-4, {}, ""},
    };
    for (const Case& c : kCases) {
        auto state = State();
        tmlist<vector2_float64> points;
        points.Add({0, 0});
        points.Add({60, 0});
        // A straight line with two points 60 apart, plus its kind.
        state->light_lines.Add(tmairport_pd_light_line::Init(points, c.kind));
        ::cultivation out;
        FillCultivation(*state, out);
        std::vector<std::string> got;
        for (const airport_light& light : out.airport_light_list)
            got.push_back(std::string(light.type_name.View()) + "/" +
                          std::string(light.configuration.View()));
        // How many lights the line gets depends on their spacing, so only the leading lights are
        // listed. Beyond them, the test only checks that every later light matches rest.
        ASSERT_GE(got.size(), c.first.size()) << "kind " << c.kind;
        if (c.rest.empty()) {
            EXPECT_EQ(got.size(), c.first.size()) << "kind " << c.kind;
        }
        for (uint64_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], i < c.first.size() ? c.first[i] : c.rest)
                << "kind " << c.kind << " light " << i;
        for (const airport_light& light : out.airport_light_list) EXPECT_EQ(light.group_index, 0u);
        // Light lines add only airport lights, all in group 0.
        EXPECT_EQ(out.xref_list.Count() + out.light_list.Count() + out.plant_list.Count(), 0u);
    }
}

}  // namespace

}  // namespace tmairport_pd_cultivation_test
