#pragma once
// Coordinate systems and geodesy on the WGS84 ellipsoid.
//
// Angles are radians, earth-centred earth-fixed points (ECEF) metres. The per-vertex conversions are inline
// and allocation-free; every function is pure and may be called from any thread. Wherever a formula would
// divide by zero (on the polar axis, at the earth's centre, for a zero-width range) the result is a
// defined finite value, documented at the function, never NaN for finite input.
//
// Two planar grids are in use and meet only through longitude/latitude or ECEF:
// - web-mercator units: the world database's 65536 x 65536 square over the globe, y growing northward,
//   following Mercator only near the equator (LonLatToWebMercator and friends);
// - the "web_mercator" system of placement files: spherical Mercator with 131072 units per turn of
//   longitude, y growing southward (MercatorToEcef).

#include <cmath>
#include <cstdint>

#include "foundation/tmfunction.h"
#include "foundation/tmhashname.h"
#include "foundation/tmmath.h"
#include "foundation/tmvector.h"

// Coordinate-system codes of placement and scenery files; a file may hold any other value.
enum class tmcoordinate_system : int32_t {
    swiss = 0,         // Swiss grid metres (LV03 or LV95): x easting, y northing, z height
    web_mercator = 1,  // spherical Mercator units, 131072 per turn, y southward, z height in metres
    lonlat = 2,        // x longitude, y latitude (radians), z height in metres
    flat = 3,          // metres east, north and up of an ECEF origin
};

inline constexpr double kTmPi = 3.14159265358979323846;
inline constexpr double kTmHalfPi = kTmPi / 2;
inline constexpr double kTmTwoPi = kTmPi * 2;
// Degrees per radian and radians per degree: the doubles nearest 180/pi and pi/180.
inline constexpr double kTmDegreesPerRadian = 57.29577951308232;
inline constexpr double kTmRadiansPerDegree = 0.017453292519943295;
static_assert(kTmDegreesPerRadian == 180 / kTmPi && kTmRadiansPerDegree == kTmPi / 180);

// WGS84.
inline constexpr double kTmWgs84SemiMajorAxis = 6378137.0;                     // a, metres
inline constexpr double kTmWgs84E2 = 0.0066943799901413165;                    // first eccentricity squared
inline constexpr double kTmWgs84OneMinusE2 = 0.9933056200098587;               // 1 - e^2
inline constexpr double kTmWgs84InvOneMinusE2 = 1.0067394967422765;            // 1 / (1 - e^2)
inline constexpr double kTmCurvatureDropPerSquareMetre = 7.83927971443699e-8;  // 1 / (2a), 1/metres

// Web-mercator units (the world database grid).
inline constexpr double kTmWebMercatorSize = 65536.0;
inline constexpr double kTmWebMercatorHalf = 32768.0;
inline constexpr double kTmWebMercatorYScale = 14056.748120938362;     // 65536 / kTmWebMercatorTanRange
inline constexpr double kTmWebMercatorLatFactor = 0.7420192964070961;  // kTmWebMercatorTanRange / (2 pi)
inline constexpr double kTmWebMercatorInvLatFactor = 1.3476738473541896;
inline constexpr double kTmWebMercatorTanRange = 4.6622447408288;  // 4 u, u the positive root of tan u = 2u

// Scales of the converter selection.
inline constexpr double kTmMercatorUnitsPerMetre = 0.0032706661366698306;  // 65536 / (pi a), at the equator
inline constexpr double kTmEarthRadiusForAngles = 6371005.0;               // metres

// Conversion of an origin and an offset (both in the system's units) into an ECEF point.
using tmcoordinate_converter_fn = vector3_float64 (*)(const vector3_float64& origin,
                                                      const vector3_float64& offset);
using tmcoordinate_converter =
    tmfunction<vector3_float64(const vector3_float64& origin, const vector3_float64& offset)>;

// The east, north and up (ellipsoid normal) unit vectors at an ECEF point.
struct tmecef_frame {
    vector3_float64 east;
    vector3_float64 north;
    vector3_float64 normal;
};

// Name of a coordinate-system code: "swiss", "web_mercator", "flat", and "lonlat" for 2 and every other code.
tmhashname CoordinateSystemName(tmcoordinate_system code);

// Angle of the vector (x, y) in [0, 2pi) counterclockwise from +x; on the y axis pi/2 (y > 0) or 3pi/2
// (y <= 0, the zero vector included). A tiny negative angle that would round up to 2pi gives 0.
inline double PolarAngle(double x, double y) {
    if (x > 0) {
        const double angle = TmAtan(y / x);
        if (!(y < 0)) return angle;
        const double wrapped = angle + kTmTwoPi;
        return wrapped < kTmTwoPi ? wrapped : 0.0;
    }
    if (x < 0) return TmAtan(y / x) + kTmPi;
    return y > 0 ? kTmHalfPi : 3 * kTmHalfPi;
}

// value brought into [lo, hi] by whole periods hi - lo, the number of periods found by truncation; values
// inside (lo and hi included) are returned unchanged. A zero-width range gives lo.
inline double WrapToRange(double value, double lo, double hi) {
    const double period = hi - lo;
    if (period == 0) return lo;
    if (value < lo) return value + std::trunc((hi - value) / period) * period;
    if (value > hi) return value - std::trunc((value - lo) / period) * period;
    return value;
}

// ECEF point of longitude, latitude (radians) and height h (metres above the ellipsoid).
inline vector3_float64 LonLatHeightToEcef(double lon, double lat, double h) {
    const double sin_lat = TmSin(lat);
    const double cos_lat = TmCos(lat);
    const double n = kTmWgs84SemiMajorAxis / std::sqrt(1 - kTmWgs84E2 * sin_lat * sin_lat);
    const double r = (n + h) * cos_lat;
    return {r * TmCos(lon), r * TmSin(lon), (n * kTmWgs84OneMinusE2 + h) * sin_lat};
}
// (x longitude, y latitude, z height).
inline vector3_float64 LonLatHeightToEcef(const vector3_float64& lon_lat_h) {
    return LonLatHeightToEcef(lon_lat_h.x, lon_lat_h.y, lon_lat_h.z);
}
// ECEF point on the ellipsoid (height 0).
inline vector3_float64 LonLatToEcef(double lon, double lat) {
    return LonLatHeightToEcef(lon, lat, 0.0);
}
inline vector3_float64 LonLatToEcef(const vector2_float64& lon_lat) {
    return LonLatHeightToEcef(lon_lat.x, lon_lat.y, 0.0);
}

// Converter of "lonlat": the ECEF point of origin + offset, both (longitude, latitude, height).
inline vector3_float64 LonLatHeightSumToEcef(const vector3_float64& origin, const vector3_float64& offset) {
    return LonLatHeightToEcef(origin + offset);
}

// Converter of "swiss": swisstopo's approximate formulas from Swiss grid metres (LV95 when the origin's
// easting exceeds 2,000,000, else LV03) to WGS84; z is the height above the ellipsoid.
vector3_float64 SwissToEcef(const vector3_float64& origin, const vector3_float64& offset);

// Converter of "web_mercator": spherical Mercator units of origin + offset (131072 per turn of longitude,
// 65536 at longitude 0 and at the equator, y growing southward), z metres.
inline vector3_float64 MercatorToEcef(const vector3_float64& origin, const vector3_float64& offset) {
    constexpr double radians_per_unit = kTmPi / 65536.0;
    const vector3_float64 sum = origin + offset;
    const double lon = sum.x * radians_per_unit - kTmPi;
    const double lat = 2 * TmAtan(TmExp(-(sum.y - 65536.0) * radians_per_unit)) - kTmHalfPi;
    return LonLatHeightToEcef(lon, lat, sum.z);
}

// (longitude, latitude) of a point in web-mercator units.
inline vector2_float64 WebMercatorToLonLat(const vector2_float64& p) {
    return {(p.x / kTmWebMercatorSize - 0.5) * kTmTwoPi,
            TmAtan((p.y / kTmWebMercatorSize - 0.5) * kTmWebMercatorTanRange) * kTmWebMercatorInvLatFactor};
}
// ECEF point of a point in web-mercator units at height h metres.
inline vector3_float64 WebMercatorToEcef(const vector2_float64& p, double h) {
    const vector2_float64 lon_lat = WebMercatorToLonLat(p);
    return LonLatHeightToEcef(lon_lat.x, lon_lat.y, h);
}
// Web-mercator units of longitude and latitude (radians); the longitude is wrapped into [-pi, pi].
inline vector2_float64 LonLatToWebMercator(double lon, double lat) {
    return {(WrapToRange(lon / kTmPi, -1.0, 1.0) + 1) * kTmWebMercatorHalf,
            TmTan(lat * kTmWebMercatorLatFactor) * kTmWebMercatorYScale + kTmWebMercatorHalf};
}
inline vector2_float64 LonLatToWebMercator(const vector2_float64& lon_lat) {
    return LonLatToWebMercator(lon_lat.x, lon_lat.y);
}

// (longitude in [0, 2pi), geodetic latitude) of an ECEF point, with one refinement step from the latitude
// of the point scaled onto the ellipsoid. Latitude error against a converged solution: below 2e-15 rad for
// heights within +-1 km, 1.5e-13 at 10 km, 1.5e-11 at 100 km, 1e-9 at 1000 km. On the polar axis the
// longitude is 3pi/2 (PolarAngle of the zero vector) and the latitude +-pi/2, 0 at the centre.
inline vector2_float64 EcefToLonLat(const vector3_float64& p) {
    const double lon = PolarAngle(p.x, p.y);
    const double rho = std::sqrt(p.x * p.x + p.y * p.y);
    if (!(rho > 0)) return {lon, p.z > 0 ? kTmHalfPi : (p.z < 0 ? -kTmHalfPi : 0.0)};
    // First latitude atan(z / ((1 - e^2) rho)): its sine and cosine straight from the sides of the
    // triangle, and the height rho / cos - N with it.
    const double scaled_rho = kTmWgs84OneMinusE2 * rho;
    const double hypotenuse = std::sqrt(scaled_rho * scaled_rho + p.z * p.z);
    const double s = p.z / hypotenuse;
    const double w2 = 1 - kTmWgs84E2 * s * s;
    const double n = kTmWgs84SemiMajorAxis / std::sqrt(w2);
    const double h = hypotenuse * kTmWgs84InvOneMinusE2 - n;
    // The denominator only reaches zero or below deep inside the earth; atan2 keeps that finite.
    const double d = rho * (1 - kTmWgs84E2 * n / (n + h * w2));
    return {lon, TmAtan2(d < 0 ? -p.z : p.z, std::fabs(d))};
}

// Web-mercator units of an ECEF point.
inline vector2_float64 EcefToWebMercator(const vector3_float64& p) {
    const vector2_float64 lon_lat = EcefToLonLat(p);
    double c = lon_lat.x / kTmPi;
    if (c > 1) c -= 2;
    return {(c + 1) * kTmWebMercatorHalf,
            TmTan(lon_lat.y * kTmWebMercatorLatFactor) * kTmWebMercatorYScale + kTmWebMercatorHalf};
}

// (x, y) of the 64-bit packed form: two 24-bit fixed-point values with 8 fraction bits in bits 40-63 and
// 16-39; bits 0-15 play no part.
constexpr vector2_float64 DecodePackedCoordinate(uint64_t v) {
    return {static_cast<double>(v >> 40) / 256.0, static_cast<double>((v >> 16) & 0xffffff) / 256.0};
}

// East, north and up unit vectors at an ECEF point. Up is (x, y, z / (1 - e^2)) normalised: the ellipsoid
// normal for a point on the ellipsoid; at height h it leans by up to h * 5.3e-10 rad (at 45 degrees
// latitude) from the normal through the point, so frames are best taken at height 0. On the polar axis,
// where east is undefined, the frame is the one of longitude 3pi/2, the longitude EcefToLonLat reports
// there: east (1, 0, 0), up (0, 0, +-1) by the sign of z (+ at the centre), north = up x east.
inline tmecef_frame EcefLocalFrame(const vector3_float64& p) {
    const double rho_sq = p.x * p.x + p.y * p.y;
    if (!(rho_sq > 0)) {
        const double up = p.z < 0 ? -1.0 : 1.0;
        return {{1, 0, 0}, {0, up, 0}, {0, 0, up}};
    }
    const double rho = std::sqrt(rho_sq);
    const double w = p.z * kTmWgs84InvOneMinusE2;
    const double inv_rho = 1 / rho;
    const double inv_length = 1 / std::sqrt(rho_sq + w * w);
    const double w_scaled = w * inv_rho * inv_length;
    return {{-p.y * inv_rho, p.x * inv_rho, 0},
            {-w_scaled * p.x, -w_scaled * p.y, rho * inv_length},
            {p.x * inv_length, p.y * inv_length, w * inv_length}};
}
inline vector3_float64 EcefEastVector(const vector3_float64& p) {
    return EcefLocalFrame(p).east;
}
inline vector3_float64 EcefNorthVector(const vector3_float64& p) {
    return EcefLocalFrame(p).north;
}
inline vector3_float64 EcefNormal(const vector3_float64& p) {
    return EcefLocalFrame(p).normal;
}

// Converter of "flat": p moved by (east, north, up) metres in the tangent frame at p, lowered by the
// curvature drop (east^2 + north^2) / (2a) along the normal so that the offset follows the earth's surface.
inline vector3_float64 EcefAddLocalOffset3(const vector3_float64& p, const vector3_float64& offset) {
    const tmecef_frame frame = EcefLocalFrame(p);
    const double drop = (offset.x * offset.x + offset.y * offset.y) * kTmCurvatureDropPerSquareMetre;
    return p + frame.east * offset.x + frame.north * offset.y + frame.normal * (offset.z - drop);
}
// The same without an up offset: (east, north) metres.
inline vector3_float64 EcefAddLocalOffset2(const vector3_float64& p, const vector2_float64& offset) {
    return EcefAddLocalOffset3(p, {offset.x, offset.y, 0.0});
}

// Makes the callable call the plain conversion function (a null function empties it).
void SetCoordinateConverter(tmcoordinate_converter& converter, tmcoordinate_converter_fn function);

// For a known code: the converter, the scales turning local metres (east, north, up) into offsets in the
// system's units at the origin's latitude, and whether the system is the Swiss grid; returns true. Any
// other code changes nothing and returns false. Near a pole the east scale is capped (the cosine of the
// latitude is taken as at least 1e-12), so the scales stay finite.
bool SelectCoordinateConverter(tmcoordinate_system code, const vector3_float64& origin,
                               tmcoordinate_converter& converter, vector3_float64& scale, bool& swiss);
