// The local frame checked against GeographicLib: GeodeticToLocal against LocalCartesian's tangent-plane
// coordinates of points a geodesic distance away, LocalToGeodetic against LocalCartesian's way back.

#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <algorithm>
#include <cmath>

#include "foundation/tmmath.h"
#include "planar/tmlocal_coordinates.h"

namespace tmlocal_coordinates_geographiclib_test {

namespace {

using GeographicLib::Geodesic;
using GeographicLib::LocalCartesian;

constexpr double kDeg = kTmPi / 180;

TEST(LocalFrameReference, GeodeticToLocalFollowsLocalCartesianWithinTheFormulasError) {
    // The second-order formula's own error, worst at mid latitudes: about 2.2 cm at 1 km and 12.6 cm at
    // 5 km (47 degrees); the bounds leave a little room.
    struct Case {
        double distance;   // metres from the reference point
        double tolerance;  // metres
    };
    const Case cases[] = {{1000, 0.03}, {5000, 0.15}};
    const Geodesic& geodesic = Geodesic::WGS84();
    for (const Case& c : cases) {
        for (double lat0 : {0.0, 10.0, 20.0, 30.0, 40.0, 47.0, 55.0, 65.0, -33.9, -65.0}) {
            for (double lon0 : {-179.99, 7.4982, 120.0}) {
                const LocalCartesian frame(lat0, lon0, 0);
                const vector2_float64 reference = {lon0 * kDeg, lat0 * kDeg};
                for (double azimuth = 0; azimuth < 360; azimuth += 22.5) {
                    double lat = 0, lon = 0;
                    geodesic.Direct(lat0, lon0, azimuth, c.distance, lat, lon);
                    double x = 0, y = 0, z = 0;
                    frame.Forward(lat, lon, 0, x, y, z);
                    const vector2_float64 local = GeodeticToLocal(reference, {lon * kDeg, lat * kDeg});
                    ASSERT_NEAR(local.x, x, c.tolerance) << "lat " << lat0 << " lon " << lon0 << " azimuth "
                                                         << azimuth << " at " << c.distance;
                    ASSERT_NEAR(local.y, y, c.tolerance) << "lat " << lat0 << " lon " << lon0 << " azimuth "
                                                         << azimuth << " at " << c.distance;
                }
            }
        }
    }
}

TEST(LocalFrameReference, LocalToGeodeticMatchesLocalCartesianOnTheSurface) {
    // LocalToGeodetic moves along the tangent plane and drops by (x^2 + y^2) / 2a to the surface; that is
    // LocalCartesian's point (x, y, -(x^2 + y^2) / 2a), to well within a millimetre.
    for (double lat0 : {0.0, 30.0, 47.0, 65.0, -47.0, 89.0}) {
        for (double lon0 : {-179.99, 7.4982, 179.99}) {
            const LocalCartesian frame(lat0, lon0, 0);
            const vector2_float64 reference = {lon0 * kDeg, lat0 * kDeg};
            for (const vector2_float64 q : {vector2_float64{5000, 0}, vector2_float64{-3000, 4000},
                                            vector2_float64{0, -5000}, vector2_float64{250, 17}}) {
                double lat = 0, lon = 0, h = 0;
                frame.Reverse(q.x, q.y, -(q.x * q.x + q.y * q.y) * kTmCurvatureDropPerSquareMetre, lat, lon,
                              h);
                const vector2_float64 g = LocalToGeodetic(reference, q);
                const double north_error = (g.y - lat * kDeg) * 6.4e6;
                const double east_error =
                    WrapToRange(g.x - lon * kDeg, -kTmPi, kTmPi) * 6.4e6 * TmCos(lat * kDeg);
                EXPECT_NEAR(north_error, 0, 1e-3) << lat0 << " " << lon0 << " " << q.x << " " << q.y;
                EXPECT_NEAR(east_error, 0, 1e-3) << lat0 << " " << lon0 << " " << q.x << " " << q.y;
            }
        }
    }
}

}  // namespace

}  // namespace tmlocal_coordinates_geographiclib_test
