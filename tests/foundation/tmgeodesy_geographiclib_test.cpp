// The WGS84 conversions checked against GeographicLib on a worldwide grid, poles and antimeridian included.

#include <gtest/gtest.h>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"

namespace tmgeodesy_geographiclib_test {

namespace {

using GeographicLib::Geocentric;
using GeographicLib::LocalCartesian;

// Converts degrees to radians: the library takes degrees, and the functions under test take
// radians.
constexpr double kDeg = kTmPi / 180;

// Steps of 2.5 degrees from -90 to 90 give 73 values, each sum exact in binary. It adds values
// within 1e-7 and 1e-4 degrees of the poles, one just south of the equator, and two arbitrary
// ones.
std::vector<double> GridLatitudes() {
    std::vector<double> lats;
    for (double lat = -90; lat <= 90; lat += 2.5) lats.push_back(lat);
    for (double lat : {-89.9999999, -89.9999, 89.9999, 89.9999999, -0.0001, 47.123456, -33.87})
        lats.push_back(lat);
    return lats;
}

// Steps of 15 degrees give 25 values, including both -180 and 180. It adds values just inside the
// antimeridian, one just west of 0, and one arbitrary longitude.
std::vector<double> GridLongitudes() {
    std::vector<double> lons;
    for (double lon = -180; lon <= 180; lon += 15) lons.push_back(lon);
    for (double lon : {-179.9999999, 179.9999999, -0.0001, 8.5}) lons.push_back(lon);
    return lons;
}

TEST(GeodesyReference, LonLatHeightToEcefMatchesGeocentricForward) {
    const Geocentric& earth = Geocentric::WGS84();
    // Heights run from 1 km below the ellipsoid to 1000 km above, each over the full grid.
    for (double h : {-1000.0, 0.0, 1000.0, 10000.0, 100000.0, 1e6}) {
        for (double lat : GridLatitudes()) {
            for (double lon : GridLongitudes()) {
                double x, y, z;
                earth.Forward(lat, lon, h, x, y, z);
                const vector3_float64 p = LonLatHeightToEcef(lon * kDeg, lat * kDeg, h);
                // Radians from degrees cost an ulp or two of the angle: a few nanometres at this radius.
                const double tolerance = 1e-8;
                ASSERT_NEAR(p.x, x, tolerance) << lat << ", " << lon << ", " << h;
                ASSERT_NEAR(p.y, y, tolerance) << lat << ", " << lon << ", " << h;
                ASSERT_NEAR(p.z, z, tolerance) << lat << ", " << lon << ", " << h;
            }
        }
    }
}

TEST(GeodesyReference, EcefToLonLatMatchesGeocentricReverseWithinItsOneStepAccuracy) {
    const Geocentric& earth = Geocentric::WGS84();
    // Latitude error of the single refinement step grows with the height; longitude is exact.
    struct Band {
        const char* name;
        std::vector<double> heights;
        double latitude_tolerance;  // radians
    };
    // Past 1 km, each tenfold rise in height allows roughly a hundred times the latitude error.
    const Band bands[] = {
        {"within 1 km of the ellipsoid", {-1000, -100, 0, 500, 1000}, 4e-15},
        {"up to 10 km", {5000, 10000}, 3e-13},
        {"up to 100 km", {50000, 100000}, 3e-11},
        {"up to 1000 km", {1e6}, 2e-9},
    };
    for (const Band& band : bands) {
        SCOPED_TRACE(band.name);
        double worst_lat = 0, worst_lon_arc = 0;
        for (double h : band.heights) {
            for (double lat : GridLatitudes()) {
                for (double lon : GridLongitudes()) {
                    double x, y, z, ref_lat, ref_lon, ref_h;
                    earth.Forward(lat, lon, h, x, y, z);
                    // The library's reverse result, not the grid value, is the reference. Error in
                    // the round trip through Forward does not count against EcefToLonLat.
                    earth.Reverse(x, y, z, ref_lat, ref_lon, ref_h);
                    const vector2_float64 lon_lat = EcefToLonLat({x, y, z});
                    ASSERT_GE(lon_lat.x, 0.0);
                    ASSERT_LT(lon_lat.x, 2 * kTmPi);
                    worst_lat = std::max(worst_lat, std::fabs(lon_lat.y - ref_lat * kDeg));
                    // Longitude as arc on the parallel, so that the poles do not count.
                    const double lon_error = std::remainder(lon_lat.x - ref_lon * kDeg, 2 * kTmPi);
                    // For example, at latitude 60 degrees an error of 2e-15 rad in longitude
                    // counts as 1e-15.
                    worst_lon_arc = std::max(worst_lon_arc, std::fabs(lon_error) * TmCos(ref_lat * kDeg));
                }
            }
        }
        EXPECT_LE(worst_lat, band.latitude_tolerance);
        // Longitude has one bound at every height.
        EXPECT_LE(worst_lon_arc, 2e-15);
    }
}

// Tangent-plane offsets: measured in GeographicLib's local east-north-up frame of the origin the point lies
// at (east, north, up - s^2 / (2a)), and its height above the ellipsoid is the origin's plus up to within
// the curvature approximation 5.5e-10 * s^2 (the earth's radii of curvature differ from a by up to 0.7 %).
// The frame's up vector leans by up to 5.3e-10 rad per metre of origin height.
TEST(GeodesyReference, EcefAddLocalOffset3MatchesLocalCartesianWithTheCurvatureDrop) {
    const Geocentric& earth = Geocentric::WGS84();
    // Origins include both poles, the antimeridian from both sides and the prime meridian. The
    // 2000 m origin height brings in the lean of the up vector.
    const double origin_lats[] = {-90, -89.9, -60, -12.5, 0, 33.3, 46.95, 75, 89.99, 90};
    const double origin_lons[] = {-180, -179.99, -45, 0, 8.5, 120, 180};
    const double distances[] = {0, 1, 100, 1000, 5000, 20000, 50000};
    for (double h0 : {0.0, 2000.0}) {
        for (double lat0 : origin_lats) {
            for (double lon0 : origin_lons) {
                const LocalCartesian local(lat0, lon0, h0, earth);
                const vector3_float64 origin = LonLatHeightToEcef(lon0 * kDeg, lat0 * kDeg, h0);
                for (int direction = 0; direction < 8; ++direction) {
                    // Eight directions 45 degrees apart, turned by 0.1 rad so that none lies
                    // exactly east or north.
                    const double azimuth = direction * kTmPi / 4 + 0.1;
                    for (double s : distances) {
                        for (double up : {0.0, 300.0, -50.0}) {
                            const double east = s * TmCos(azimuth), north = s * TmSin(azimuth);
                            const vector3_float64 p = EcefAddLocalOffset3(origin, {east, north, up});
                            double lat, lon, h, x, y, z;
                            // The point goes through the library's reverse conversion and then
                            // into the origin's local frame, so x, y, z compare directly with the
                            // requested east, north and up.
                            earth.Reverse(p.x, p.y, p.z, lat, lon, h);
                            local.Forward(lat, lon, h, x, y, z);
                            SCOPED_TRACE(testing::Message() << lat0 << ", " << lon0 << ", " << h0 << " by "
                                                            << east << ", " << north << ", " << up);
                            const double lean = 5.3e-10 * h0;
                            // At a 2000 m origin the lean is 1.06e-6 rad per metre, which allows
                            // about 5 cm at 50 km.
                            const double frame_tolerance = 1e-8 + lean * (s + std::fabs(up));
                            ASSERT_NEAR(x, east, frame_tolerance);
                            ASSERT_NEAR(y, north, frame_tolerance);
                            // The vertical coordinate must sit below the tangent plane by s^2
                            // times kTmCurvatureDropPerSquareMetre, so the offset follows the
                            // curved surface.
                            ASSERT_NEAR(z, up - s * s * kTmCurvatureDropPerSquareMetre, frame_tolerance);
                            // At 50 km the curvature term alone is 5.5e-10 * 2.5e9, about 1.4 m.
                            ASSERT_NEAR(h, h0 + up, 1e-8 + 5.5e-10 * s * s + lean * s);
                        }
                    }
                }
            }
        }
    }
}

TEST(GeodesyReference, EcefAddLocalOffset2MatchesLocalCartesianOnTheGround) {
    const Geocentric& earth = Geocentric::WGS84();
    for (double lat0 : {-89.5, -20.0, 0.0, 47.0, 89.5}) {
        for (double lon0 : {-180.0, 8.5, 179.5}) {
            const LocalCartesian local(lat0, lon0, 0, earth);
            // The origin lies on the ellipsoid, so the two-component offset should stay at height
            // 0 up to the curvature approximation.
            const vector3_float64 origin = LonLatToEcef(lon0 * kDeg, lat0 * kDeg);
            for (const vector2_float64 offset :
                 {vector2_float64{1000, 0}, vector2_float64{-3000, 4000}, vector2_float64{0, -10000}}) {
                const vector3_float64 p = EcefAddLocalOffset2(origin, offset);
                double lat, lon, h, x, y, z;
                earth.Reverse(p.x, p.y, p.z, lat, lon, h);
                local.Forward(lat, lon, h, x, y, z);
                // Squared offset length, 25e6 for (-3000, 4000).
                const double s2 = LengthSquared(offset);
                EXPECT_NEAR(x, offset.x, 1e-8);
                EXPECT_NEAR(y, offset.y, 1e-8);
                EXPECT_NEAR(z, -s2 * kTmCurvatureDropPerSquareMetre, 1e-8);
                EXPECT_NEAR(h, 0, 1e-8 + 5.5e-10 * s2);
            }
        }
    }
}

}  // namespace

}  // namespace tmgeodesy_geographiclib_test
