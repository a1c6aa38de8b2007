/*
 * Checks the geodesy helpers against hand-derived values, with angles in radians throughout. It
 * covers coordinate-system names, angle wrapping, and WGS84 conversions between longitude,
 * latitude, height and earth-centred coordinates. It also covers the local east-north-up frame,
 * offsets along that frame, and the Swiss, web Mercator, Mercator and packed grid formats. The
 * last group checks SelectCoordinateConverter, which fills a tmcoordinate_converter, a scale and a
 * Swiss flag from a system code. converter(origin, offset) gives an earth-centred point, and an
 * offset in metres times the scale lands that many metres away.
 */
#include "foundation/tmgeodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "foundation/tmmath.h"

namespace tmgeodesy_test {

namespace {

constexpr double kPi = kTmPi;
constexpr double kDeg = kPi / 180;
// Semi-minor axis a (1 - f).
constexpr double kWgs84B = 6356752.314245179;

// Each component is compared separately, so a failure names the axis.
void ExpectVectorNear(const vector3_float64& actual, const vector3_float64& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CoordinateSystem, NamesFollowTheCodeAndEveryUnknownCodeIsLonLat) {
    struct Case {
        int32_t code;
        std::string_view name;
    };
    // Codes 0 to 3 have their own names, and 7 and -1 fall back to 'lonlat'. The stored hash must
    // equal TmHash of the name text.
    const Case cases[] = {{0, "swiss"}, {1, "web_mercator"}, {2, "lonlat"},
                          {3, "flat"},  {7, "lonlat"},       {-1, "lonlat"}};
    for (const Case& c : cases) {
        const tmhashname name = CoordinateSystemName(static_cast<tmcoordinate_system>(c.code));
        EXPECT_EQ(name.View(), c.name) << c.code;
        EXPECT_EQ(name.hash, TmHash(c.name)) << c.code;
    }
}

TEST(Angles, PolarAngleLiesInZeroToTwoPi) {
    struct Case {
        double x, y, expected;
    };
    // Angles run counterclockwise from +x into [0, 2pi): (1, -1) gives 1.75pi and (-1, -0.0) gives
    // pi. The degenerate (0, 0) is given 1.5pi, the same as straight down.
    const Case cases[] = {
        {0, 0, 1.5 * kPi},
        {-1, 0, kPi},
        {1, -1, 1.75 * kPi},
        {1, 0, 0},
        {0, 2, 0.5 * kPi},
        {0, -2, 1.5 * kPi},
        {-1, -1, 1.25 * kPi},
        {-1, 1, 0.75 * kPi},
        {3, 3, 0.25 * kPi},
        {-1, -0.0, kPi},
        {1e-300, 1, 0.5 * kPi},
        // A negative angle too small to show beside 2pi comes back as 0, not 2pi.
        {1, -1e-20, 0},
    };
    for (const Case& c : cases) {
        const double angle = PolarAngle(c.x, c.y);
        EXPECT_NEAR(angle, c.expected, 1e-15) << c.x << ", " << c.y;
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, 2 * kPi);
    }
}

TEST(Angles, WrapToRangeMovesByWholePeriods) {
    struct Case {
        double value, lo, hi, expected;
    };
    // Values move by whole multiples of hi - lo: 1.5 in [-1, 1] loses 2 to give -0.5, and 725 in
    // [0, 360] loses 720 to give 5. Values already at lo or hi stay, while 3 ends on -1 and -3 on
    // 1.
    const Case cases[] = {
        {1.5, -1, 1, -0.5},
        {-3, -1, 1, 1},
        {1, -1, 1, 1},
        {-1, -1, 1, -1},
        {0.25, -1, 1, 0.25},
        {3, -1, 1, -1},
        {-1.5, -1, 1, 0.5},
        {7.5, 0, 2 * kPi, 7.5 - 2 * kPi},
        {-0.5, 0, 2 * kPi, 2 * kPi - 0.5},
        {725, 0, 360, 5},
        {-725, -180, 180, -5},
        // A zero-width range holds only lo.
        {5, 2, 2, 2},
        {-5, 2, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(WrapToRange(c.value, c.lo, c.hi), c.expected, 1e-12)
            << c.value << " in " << c.lo << ".." << c.hi;
    }
}

TEST(Ecef, LonLatToEcefPlacesPointsOnTheEllipsoid) {
    struct Case {
        double lon, lat;
        vector3_float64 expected;
    };
    const Case cases[] = {
        {0, 0, {6378137, 0, 0}},       {0, kPi / 2, {0, 0, kWgs84B}}, {0, -kPi / 2, {0, 0, -kWgs84B}},
        {kPi / 2, 0, {0, 6378137, 0}}, {kPi, 0, {-6378137, 0, 0}},    {-kPi / 2, 0, {0, -6378137, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat);
        ExpectVectorNear(LonLatToEcef(c.lon, c.lat), c.expected, 1e-6);
        ExpectVectorNear(LonLatToEcef(vector2_float64{c.lon, c.lat}), c.expected, 1e-6);
    }
    // The height moves along the normal.
    const vector3_float64 up = LonLatHeightToEcef(0.3, 0.8, 1000) - LonLatToEcef(0.3, 0.8);
    // 1000 m of height must equal 1000 times the unit normal at the ground point.
    ExpectVectorNear(up, EcefNormal(LonLatToEcef(0.3, 0.8)) * 1000, 1e-8);
}

TEST(Ecef, EcefToLonLatRoundTripsWithLongitudeInZeroToTwoPi) {
    // Latitudes include both poles and points 1e-9 from the north pole and from the equator.
    // Longitudes include both -pi and pi.
    const double lats[] = {-kPi / 2, -1.2, -0.5, 0, 1e-9, 0.7, 1.4, kPi / 2 - 1e-9, kPi / 2};
    const double lons[] = {-kPi, -2.5, -1e-12, 0, 0.4, 3.0, kPi};
    for (double lat : lats) {
        for (double lon : lons) {
            SCOPED_TRACE(testing::Message() << lon << ", " << lat);
            const vector2_float64 back = EcefToLonLat(LonLatHeightToEcef(lon, lat, 1000));
            EXPECT_NEAR(back.y, lat, 1e-12);
            EXPECT_GE(back.x, 0.0);
            EXPECT_LT(back.x, 2 * kPi);
            // Within 1e-6 of a pole longitude is not checked. Elsewhere a negative input comes
            // back 2pi higher, compared modulo 2pi so that pi and -pi agree.
            if (std::fabs(lat) < kPi / 2 - 1e-6) {
                const double expected_lon = lon < 0 ? lon + 2 * kPi : lon;
                EXPECT_NEAR(std::remainder(back.x - expected_lon, 2 * kPi), 0, 1e-12);
            }
        }
    }
}

TEST(Ecef, PointsOnThePolarAxisAndAtTheCentreGiveFiniteAngles) {
    struct Case {
        vector3_float64 p;
        double lat;
    };
    // On the polar axis and at the centre, the longitude must be 1.5pi in every case. Latitude
    // follows the sign of z and is 0 at the centre. (0, 0, 1), deep inside the earth, still gives
    // pi/2.
    const Case cases[] = {
        {{0, 0, kWgs84B}, kPi / 2}, {{0, 0, -kWgs84B}, -kPi / 2}, {{0, 0, 0}, 0}, {{0, 0, 1}, kPi / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.z);
        const vector2_float64 lon_lat = EcefToLonLat(c.p);
        EXPECT_EQ(lon_lat.x, 1.5 * kPi);
        EXPECT_EQ(lon_lat.y, c.lat);
        const vector2_float64 grid = EcefToWebMercator(c.p);
        EXPECT_TRUE(std::isfinite(grid.x) && std::isfinite(grid.y));
    }
}

TEST(Ecef, LocalFrameIsOrthonormalAndRightHandedEverywhere) {
    // Points include both poles, given as angles and as axis points, plus the earth's centre and a
    // point 1e-200 from the axis.
    const vector3_float64 points[] = {
        LonLatToEcef(0, 0),
        LonLatToEcef(2.0, 0.9),
        LonLatToEcef(-3.0, -1.3),
        LonLatHeightToEcef(kPi, 0.2, 9000),
        LonLatToEcef(0, kPi / 2),
        LonLatToEcef(1.0, -kPi / 2),
        {0, 0, kWgs84B},
        {0, 0, -kWgs84B},
        {0, 0, 0},
        {1e-200, 0, 5},
    };
    for (const vector3_float64& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        const tmecef_frame f = EcefLocalFrame(p);
        ASSERT_TRUE(IsFinite(f.east) && IsFinite(f.north) && IsFinite(f.normal));
        EXPECT_NEAR(Length(f.east), 1, 1e-15);
        EXPECT_NEAR(Length(f.north), 1, 1e-15);
        EXPECT_NEAR(Length(f.normal), 1, 1e-15);
        EXPECT_NEAR(Dot(f.east, f.north), 0, 1e-15);
        EXPECT_NEAR(Dot(f.east, f.normal), 0, 1e-15);
        // normal × east = north makes the frame right-handed.
        ExpectVectorNear(Cross(f.normal, f.east), f.north, 1e-15);
        // The combined frame must equal the three separate functions exactly, not just nearly.
        EXPECT_EQ(f.east, EcefEastVector(p));
        EXPECT_EQ(f.north, EcefNorthVector(p));
        EXPECT_EQ(f.normal, EcefNormal(p));
    }
}

TEST(Ecef, FrameOnThePolarAxisIsTheFrameOfTheLongitudeReportedThere) {
    // On the axis the frame must be the one at the longitude EcefToLonLat reports there, so the
    // frame and the reported longitude agree.
    for (const vector3_float64 axis : {vector3_float64{0, 0, kWgs84B}, vector3_float64{0, 0, -kWgs84B}}) {
        const vector2_float64 lon_lat = EcefToLonLat(axis);
        const vector3_float64 nearby = LonLatToEcef(lon_lat);
        // The comparison needs a point off the axis. This checks that LonLatToEcef at the reported
        // pole latitude lands a nonzero distance from it through rounding.
        ASSERT_GT(nearby.x * nearby.x + nearby.y * nearby.y, 0);
        const tmecef_frame on_axis = EcefLocalFrame(axis);
        const tmecef_frame off_axis = EcefLocalFrame(nearby);
        ExpectVectorNear(on_axis.east, off_axis.east, 1e-12);
        ExpectVectorNear(on_axis.north, off_axis.north, 1e-12);
        ExpectVectorNear(on_axis.normal, off_axis.normal, 1e-12);
    }
}

TEST(Ecef, LocalOffsetDropsBelowTheTangentPlaneByTheCurvature) {
    const vector3_float64 origin = LonLatHeightToEcef(0.14, 0.82, 500);
    const tmecef_frame f = EcefLocalFrame(origin);
    struct Case {
        vector3_float64 offset;
        double drop;
    };
    // The drop is s^2 / (2a) with a = 6378137, so 1000 m gives 1e6 / 12756274, about 0.0784 m. The
    // (3000, 4000) case, with s = 5000, gives about 1.96 m. A vertical component adds nothing to
    // the drop.
    const Case cases[] = {
        {{1000, 0, 0}, 1000.0 * 1000 / (2 * 6378137.0)},  // about 0.0784 m
        {{0, -1000, 0}, 0.0784},
        {{600, 800, 0}, 0.0784},
        {{0, 0, 50}, 0},
        {{3000, 4000, -20}, 25e6 / (2 * 6378137.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.y << ", " << c.offset.z);
        const vector3_float64 moved = EcefAddLocalOffset3(origin, c.offset) - origin;
        EXPECT_NEAR(Dot(moved, f.east), c.offset.x, 1e-8);
        EXPECT_NEAR(Dot(moved, f.north), c.offset.y, 1e-8);
        EXPECT_NEAR(Dot(moved, f.normal), c.offset.z - c.drop, 1e-4);
        const vector3_float64 flat = EcefAddLocalOffset2(origin, {c.offset.x, c.offset.y}) - origin;
        // The 3-component offset must equal the 2-component one plus z along the origin's normal,
        // so up adds linearly and apart from the drop.
        ExpectVectorNear(flat + f.normal * c.offset.z, moved, 1e-8);
    }
    EXPECT_NEAR(Dot(EcefAddLocalOffset3(origin, {1000, 0, 0}) - origin, f.normal), -0.0784, 5e-5);
}

TEST(SwissGrid, Lv95AndLv03GiveTheSamePointAndMatchSwisstopoReferencePoints) {
    // The formulas' origin, and swisstopo's worked example 46 deg 02' 38.86", 8 deg 43' 49.80".
    constexpr double kOriginLat = 0.8194509527598063, kOriginLon = 0.12982871138918287;
    constexpr double kExampleLat = (46 + 2 / 60.0 + 38.86 / 3600) * kDeg;
    constexpr double kExampleLon = (8 + 43 / 60.0 + 49.80 / 3600) * kDeg;
    // A hundredth of an arc second is about 0.3 m of latitude.
    constexpr double k001Sec = 0.01 * kDeg / 3600;  // a hundredth of an arc second
    struct Case {
        const char* name;
        vector3_float64 origin, offset;
        double lat, lon;  // radians
        double tolerance;
    };
    // clang-format off
    const Case cases[] = {
        {"LV03 origin",           {600000, 200000, 0},   {},              kOriginLat,  kOriginLon,  1e-12},
        {"LV95 origin",           {2600000, 1200000, 0}, {},              kOriginLat,  kOriginLon,  1e-12},
        {"LV95 origin by offset", {2599000, 1199000, 0}, {1000, 1000, 0}, kOriginLat,  kOriginLon,  1e-12},
        {"LV03 700000/100000",    {700000, 100000, 0},   {},              kExampleLat, kExampleLon, k001Sec},
        {"LV95 2700000/1100000",  {2700000, 1100000, 0}, {},              kExampleLat, kExampleLon, k001Sec},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vector3_float64 p = SwissToEcef(c.origin, c.offset);
        const vector2_float64 lon_lat = EcefToLonLat(p);
        EXPECT_NEAR(lon_lat.y, c.lat, c.tolerance);
        EXPECT_NEAR(lon_lat.x, c.lon, c.tolerance);
        // With height 0 in every case, the point must lie on the ellipsoid.
        ExpectVectorNear(p, LonLatToEcef(lon_lat), 1e-6);
    }
    // Both grids must give bit-identical results for the same point.
    ExpectVectorNear(SwissToEcef({2600000, 1200000, 0}, {}), SwissToEcef({600000, 200000, 0}, {}), 0);
    // z is the height above the ellipsoid: origin and offset heights add.
    const vector3_float64 raised = SwissToEcef({600000, 200000, 400}, {0, 0, 100});
    const vector3_float64 ground = SwissToEcef({600000, 200000, 0}, {});
    // The heights add: 400 + 100 m above the ground point.
    EXPECT_NEAR(Length(raised - ground), 500, 1e-8);
}

TEST(SwissGrid, GridIsChosenByTheOriginAlone) {
    // An LV03 origin whose offset reaches LV95-sized eastings stays LV03, and the other way round.
    ExpectVectorNear(SwissToEcef({1900000, 0, 0}, {800000, 1100000, 0}),
                     SwissToEcef({0, 0, 0}, {2700000, 1100000, 0}), 1e-6);
    ExpectVectorNear(SwissToEcef({2600000, 1200000, 0}, {-1900000, -1100000, 0}),
                     SwissToEcef({2000001, 0, 0}, {-1300001, 100000, 0}), 1e-6);
    EXPECT_GT(
        Length(SwissToEcef({1900000, 0, 0}, {800000, 1100000, 0}) - SwissToEcef({2700000, 1100000, 0}, {})),
        1e5);
}

TEST(WebMercator, GridUnitsMapToLongitudeAndLatitude) {
    struct Case {
        vector2_float64 grid;
        double lon, lat;
    };
    // 65536 grid units span the whole range on both axes, with 32768 at longitude and latitude 0
    // and y growing northward. The edges map to ±pi and to the poles.
    const Case cases[] = {
        {{32768, 32768}, 0, 0},       {{0, 65536}, -kPi, kPi / 2},   {{65536, 0}, kPi, -kPi / 2},
        {{49152, 32768}, kPi / 2, 0}, {{16384, 32768}, -kPi / 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.x << ", " << c.grid.y);
        const vector2_float64 lon_lat = WebMercatorToLonLat(c.grid);
        EXPECT_NEAR(lon_lat.x, c.lon, 1e-12);
        EXPECT_NEAR(lon_lat.y, c.lat, 1e-12);
        // Height 250 m must be carried along the normal as LonLatHeightToEcef carries it.
        ExpectVectorNear(WebMercatorToEcef(c.grid, 250), LonLatHeightToEcef(c.lon, c.lat, 250), 1e-6);
    }
}

TEST(WebMercator, LongitudeAndLatitudeMapToGridUnits) {
    struct Case {
        double lon, lat;
        vector2_float64 expected;
        double tolerance;
    };
    const Case cases[] = {
        {0, 0, {32768, 32768}, 1e-9},
        {kPi, 0, {65536, 32768}, 1e-9},
        {-kPi, 0, {0, 32768}, 1e-9},
        {3 * kPi, 0, {0, 32768}, 1e-9},  // wrapped by whole turns
        {-kPi / 2 - 2 * kPi, 0, {16384, 32768}, 1e-9},
        {0, kPi / 2, {32768, 65536}, 1e-9},
        {0, -kPi / 2, {32768, 0}, 1e-9},
        // Not Mercator away from the equator: Mercator would give 41961.1.
        {0, kPi / 4, {32768, 42033.5}, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat);
        const vector2_float64 grid = LonLatToWebMercator(c.lon, c.lat);
        EXPECT_NEAR(grid.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(grid.y, c.expected.y, c.tolerance);
        const vector2_float64 via_ecef = EcefToWebMercator(LonLatToEcef(c.lon, c.lat));
        // The antimeridian may come back on either edge.
        EXPECT_NEAR(std::remainder(via_ecef.x - c.expected.x, 65536.0), 0, 1e-6);
        // The route through earth-centred coordinates must give the same grid point to 1e-6 units.
        EXPECT_NEAR(via_ecef.y, c.expected.y, std::max(c.tolerance, 1e-6));
    }
}

TEST(WebMercator, EcefRoundTripKeepsGridPoints) {
    // Height, from below the ellipsoid to 12 km above, must not shift the grid position.
    for (double x : {0.5, 1000.0, 32768.0, 40000.25, 65535.5}) {
        for (double y : {1.0, 9000.0, 32768.0, 50000.0, 65535.0}) {
            for (double h : {-300.0, 0.0, 12000.0}) {
                SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << h);
                const vector2_float64 back = EcefToWebMercator(WebMercatorToEcef({x, y}, h));
                EXPECT_NEAR(back.x, x, 1e-8);
                EXPECT_NEAR(back.y, y, 1e-8);
            }
        }
    }
}

TEST(WebMercator, PackedCoordinatesHoldTwentyFourBitFixedPoint) {
    struct Case {
        uint64_t packed;
        vector2_float64 expected;
    };
    // Bits 40-63 hold x and bits 16-39 hold y, each in 1/256 units. In the first case the x bits
    // 0x800080 = 8388736 give 32768.5, and the y bits 0x006400 = 25600 give 100.
    const Case cases[] = {
        {0x8000800064000000ull, {32768.5, 100}},
        {0, {0, 0}},
        {0x000000000000ffffull, {0, 0}},  // bits 0-15 play no part
        {0xffffffffffffffffull, {65535.99609375, 65535.99609375}},
        {0x0000010000010000ull, {1.0 / 256, 1.0 / 256}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodePackedCoordinate(c.packed), c.expected) << std::hex << c.packed;
}

TEST(Mercator, PlacementMercatorCentresOnLongitudeZeroAndGrowsSouthward) {
    struct Case {
        const char* name;
        vector3_float64 origin, offset;
        double lon, lat, h;
    };
    // The grid is centred at (65536, 65536), with x 0 at longitude -pi, so (98304 - 65536) / 65536
    // * pi = pi/2. y is 65536 minus 65536 ln(tan(pi/4 + lat/2)) / pi, so it falls going north.
    const Case cases[] = {
        {"centre", {65536, 65536, 0}, {}, 0, 0, 0},
        {"left edge", {0, 65536, 0}, {}, -kPi, 0, 0},
        {"origin plus offset", {60000, 70000, 10}, {5536, -4464, -10}, 0, 0, 0},
        {"north of the centre",
         {65536, 65536 - 65536 * TmLog(TmTan(kPi / 4 + 0.5 / 2)) / kPi, 300},
         {},
         0,
         0.5,
         300},
        {"south of the centre",
         {98304, 65536 + 65536 * TmLog(TmTan(kPi / 4 + 0.3 / 2)) / kPi, 0},
         {},
         kPi / 2,
         -0.3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVectorNear(MercatorToEcef(c.origin, c.offset), LonLatHeightToEcef(c.lon, c.lat, c.h), 1e-6);
    }
    ExpectVectorNear(MercatorToEcef({65536, 65536, 0}, {}), {6378137, 0, 0}, 1e-6);
    // y values 1e9 beyond the grid must still give finite points.
    EXPECT_TRUE(IsFinite(MercatorToEcef({0, -1e9, 0}, {})));
    EXPECT_TRUE(IsFinite(MercatorToEcef({0, 1e9, 0}, {})));
}

// No selection ever sets this converter, so a case that leaves it in place shows the converter
// untouched.
vector3_float64 Sentinel(const vector3_float64&, const vector3_float64&) {
    return {-1, -2, -3};
}

TEST(ConverterSelection, EachCodeSetsItsConverterScalesAndSwissFlag) {
    constexpr double kMetre = 0.0032706661366698306;
    // Mercator y at latitude pi/3, since pi/4 + pi/6 is pi/4 + lat/2.
    const double lat60_y = 65536 - 65536 * TmLog(TmTan(kPi / 4 + kPi / 6)) / kPi;
    struct Case {
        const char* name;
        int32_t code;
        vector3_float64 origin, offset;
        bool known;
        tmcoordinate_converter_fn expected_converter;
        vector3_float64 expected_scale;
        bool expected_swiss;
    };
    // The Mercator scale doubles from the equator to 60 degrees, since 1/cos(pi/3) = 2, and its y
    // is negative because that grid's y grows southward. The lonlat scale turns metres into
    // radians, with longitude's doubled at 60 degrees. 'same' is the untouched starting scale.
    const vector3_float64 m0{kMetre, -kMetre, 1};
    const vector3_float64 m60{2 * kMetre, -2 * kMetre, 1};
    const vector3_float64 r60{2 / 6371005.0, 1 / 6371005.0, 1};
    const vector3_float64 unit{1, 1, 1};
    const vector3_float64 same{5, 6, 7};  // the scale before the call
    // clang-format off
    const Case cases[] = {
        {"swiss",              0, {600000, 200000, 400}, {10, 20, 3},     true,  &SwissToEcef,           unit,  true},
        {"mercator, equator",  1, {65536, 65536, 0},     {7, 8, 9},       true,  &MercatorToEcef,        m0,    false},
        {"mercator, 60 deg",   1, {65536, lat60_y, 0},   {7, 8, 9},       true,  &MercatorToEcef,        m60,   false},
        {"lonlat, 60 deg",     2, {0.1, kPi / 3, 50},    {1e-6, 2e-6, 3}, true,  &LonLatHeightSumToEcef, r60,   false},
        {"flat",               3, LonLatToEcef(0.1, 0.2), {30, 40, 5},    true,  &EcefAddLocalOffset3,   unit,  false},
        {"code 7, no change",  7, {1, 2, 3},             {4, 5, 6},       false, &Sentinel,              same,  true},
        {"code -1, no change", -1, {1, 2, 3},            {4, 5, 6},       false, &Sentinel,              same,  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmcoordinate_converter converter;
        // Each case starts from Sentinel, scale (5, 6, 7) and swiss true. An unknown code must
        // return false and change none of them, while known codes replace all three.
        SetCoordinateConverter(converter, &Sentinel);
        vector3_float64 scale{5, 6, 7};
        bool swiss = true;
        EXPECT_EQ(SelectCoordinateConverter(static_cast<tmcoordinate_system>(c.code), c.origin, converter,
                                            scale, swiss),
                  c.known);
        EXPECT_EQ(swiss, c.expected_swiss);
        EXPECT_NEAR(scale.x, c.expected_scale.x, 1e-12 * std::fabs(c.expected_scale.x));
        EXPECT_NEAR(scale.y, c.expected_scale.y, 1e-12 * std::fabs(c.expected_scale.y));
        EXPECT_EQ(scale.z, c.expected_scale.z);
        // The chosen converter must give exactly the point the expected function gives for that
        // origin and offset.
        EXPECT_EQ(converter(c.origin, c.offset), c.expected_converter(c.origin, c.offset));
    }
}

TEST(ConverterSelection, ScaledMetresMoveByThatManyMetres) {
    // 10 m east and 20 m north through each system's scale land about 22.4 m away.
    struct Case {
        int32_t code;
        vector3_float64 origin;
    };
    // Mercator, lonlat and flat origins. sqrt(500), about 22.36 m, is the length of (10, 20),
    // allowed 2 %.
    const Case cases[] = {{1, {70000, 50000, 0}}, {2, {0.2, 0.9, 0}}, {3, LonLatToEcef(0.2, 0.9)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        tmcoordinate_converter converter;
        vector3_float64 scale{1, 1, 1};
        bool swiss = true;
        ASSERT_TRUE(SelectCoordinateConverter(static_cast<tmcoordinate_system>(c.code), c.origin, converter,
                                              scale, swiss));
        const vector3_float64 start = converter(c.origin, {});
        const vector3_float64 moved = converter(c.origin, {10 * scale.x, 20 * scale.y, 0});
        EXPECT_NEAR(Length(moved - start), std::sqrt(500.0), 0.02 * std::sqrt(500.0));
        const tmecef_frame f = EcefLocalFrame(start);
        // The move must also point mostly east and north in the start point's frame.
        EXPECT_GT(Dot(moved - start, f.east), 9.5);
        EXPECT_GT(Dot(moved - start, f.north), 19);
    }
}

TEST(ConverterSelection, ScalesStayFiniteAtThePoles) {
    struct Case {
        int32_t code;
        vector3_float64 origin;
    };
    const Case cases[] = {
        {1, {0, 0, 0}}, {1, {0, -1e12, 0}}, {1, {0, 1e12, 0}}, {2, {0, kPi / 2, 0}}, {2, {0, -kPi / 2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " at y " << c.origin.y);
        tmcoordinate_converter converter;
        vector3_float64 scale;
        bool swiss = false;
        ASSERT_TRUE(SelectCoordinateConverter(static_cast<tmcoordinate_system>(c.code), c.origin, converter,
                                              scale, swiss));
        EXPECT_TRUE(IsFinite(scale));
        EXPECT_TRUE(IsFinite(converter(c.origin, {scale.x, scale.y, 0})));
    }
}

TEST(ConverterSelection, SetCoordinateConverterReplacesOrEmptiesTheCallable) {
    tmcoordinate_converter converter;
    SetCoordinateConverter(converter, &Sentinel);
    EXPECT_EQ(converter({}, {}), (vector3_float64{-1, -2, -3}));
    SetCoordinateConverter(converter, &LonLatHeightSumToEcef);
    ExpectVectorNear(converter({0, 0, 0}, {0, 0, 0}), {6378137, 0, 0}, 1e-9);
    // Passing nullptr must leave the converter empty.
    SetCoordinateConverter(converter, nullptr);
    EXPECT_TRUE(converter.IsEmpty());
}

}  // namespace

}  // namespace tmgeodesy_test
