#include "foundation/tmgeodesy.h"

#include <cmath>

#include "foundation/tmmath.h"

namespace {

// Smallest cosine of latitude the scales divide by: within about 6 micrometres of a pole east has no
// meaning, and the cap keeps the east scale finite there.
constexpr double kMinCosLatitude = 1e-12;

inline double CappedCosine(double cosine) {
    return std::fabs(cosine) < kMinCosLatitude ? std::copysign(kMinCosLatitude, cosine) : cosine;
}

}  // namespace

tmhashname CoordinateSystemName(tmcoordinate_system code) {
    switch (code) {
        case tmcoordinate_system::swiss:
            return "swiss";
        case tmcoordinate_system::web_mercator:
            return "web_mercator";
        case tmcoordinate_system::flat:
            return "flat";
        case tmcoordinate_system::lonlat:
            break;
    }
    return "lonlat";
}

vector3_float64 SwissToEcef(const vector3_float64& origin, const vector3_float64& offset) {
    // The grid is told by the origin alone, so one model never straddles LV03 and LV95.
    const bool lv95 = origin.x > 2000000.0;
    const double false_easting = lv95 ? 2600000.0 : 600000.0;
    const double false_northing = lv95 ? 1200000.0 : 200000.0;
    // Auxiliary values in 1000 km: y' easting, x' northing.
    const double ye = (origin.x + offset.x - false_easting) * 1e-6;
    const double xn = (origin.y + offset.y - false_northing) * 1e-6;
    const double ye2 = ye * ye;
    const double xn2 = xn * xn;
    const double lat = 0.8194509527598063 + 0.1569958568753939 * xn - 0.013137384167969984 * ye2 -
                       0.0001225608985844907 * xn2 - 0.002167117154559626 * ye2 * xn -
                       0.0006787391535533503 * xn2 * xn;
    const double lon = 0.12982871138918287 + 0.2292675171320736 * ye + 0.03837222715792999 * ye * xn +
                       0.006331666675290539 * ye * xn2 - 0.0021137876496375766 * ye2 * ye;
    return LonLatHeightToEcef(lon, lat, origin.z + offset.z);
}

void SetCoordinateConverter(tmcoordinate_converter& converter, tmcoordinate_converter_fn function) {
    if (!function) {
        converter = nullptr;
        return;
    }
    converter = function;
}

bool SelectCoordinateConverter(tmcoordinate_system code, const vector3_float64& origin,
                               tmcoordinate_converter& converter, vector3_float64& scale, bool& swiss) {
    switch (code) {
        case tmcoordinate_system::swiss:
            SetCoordinateConverter(converter, &SwissToEcef);
            scale = {1, 1, 1};
            swiss = true;
            return true;
        case tmcoordinate_system::web_mercator: {
            // Latitude of the origin's Mercator y: phi0 = 2 atan(q) - pi/2, so cos(phi0) = 2q / (q^2 + 1),
            // written as 2 / (q + 1/q) to stay finite when q over- or underflows.
            const double q = TmExp((65536.0 - origin.y) * (kTmPi / 65536.0));
            const double cos_lat = CappedCosine(q > 0 ? 2 / (q + 1 / q) : 0.0);
            SetCoordinateConverter(converter, &MercatorToEcef);
            scale = {kTmMercatorUnitsPerMetre / cos_lat, -kTmMercatorUnitsPerMetre / cos_lat, 1};
            swiss = false;
            return true;
        }
        case tmcoordinate_system::lonlat: {
            const double radians_per_metre = 1.0 / kTmEarthRadiusForAngles;
            SetCoordinateConverter(converter, &LonLatHeightSumToEcef);
            scale = {radians_per_metre / CappedCosine(TmCos(origin.y)), radians_per_metre, 1};
            swiss = false;
            return true;
        }
        case tmcoordinate_system::flat:
            SetCoordinateConverter(converter, &EcefAddLocalOffset3);
            scale = {1, 1, 1};
            swiss = false;
            return true;
    }
    return false;
}
