// The local frame: conversions to and from longitude/latitude, axis-angle rotations and matrix products.

#include <gtest/gtest.h>

#include <cmath>

#include "planar/tmlocal_coordinates.h"

namespace tmlocal_coordinates_test {

namespace {

// Longitudes and latitudes go to the functions under test in radians, with longitude as x and
// latitude as y; cases written in degrees are multiplied by this.
constexpr double kDeg = kTmPi / 180;

// Multiplies the row (x, y, z, 1) by m stored row by row, so elements 12 to 14 are the
// translation; column 3 is never read and no division by w is done.
vector3_float64 Transform(const matrix4_float64& m, const vector3_float64& p) {
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
            p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// The forward map must give exactly zero at the reference point, while the way back only has to
// land within 1e-14 radians.
TEST(GeodeticToLocal, ReferencePointIsTheOriginAndComesBack) {
    const vector2_float64 references[] = {
        {7.4982 * kDeg, 46.9124 * kDeg}, {-157.9 * kDeg, 21.3 * kDeg}, {0, 0}, {178.5 * kDeg, -17.75 * kDeg}};
    for (const vector2_float64& r : references) {
        const vector2_float64 local = GeodeticToLocal(r, r);
        EXPECT_EQ(local.x, 0);
        EXPECT_EQ(local.y, 0);
        const vector2_float64 back = LocalToGeodetic(r, {0, 0});
        EXPECT_NEAR(back.x, r.x, 1e-14);
        EXPECT_NEAR(back.y, r.y, 1e-14);
    }
}

TEST(GeodeticToLocal, LongitudeDifferenceTakesTheShortWayRound) {
    struct Case {
        const char* name;
        vector2_float64 reference;  // degrees
        vector2_float64 point;      // degrees
        vector2_float64 local;      // metres
    };
    // 179.999 and -179.999 degrees are 0.002 degrees apart across the 180th meridian, so the point
    // lies about 212 m east instead of nearly a full turn west; 359.999 and -0.001 name the same
    // meridian, so the local point is the origin.
    const Case cases[] = {
        {"across the 180th meridian", {179.999, -17.8}, {-179.999, -17.8}, {212.048, -0.001}},
        {"back across it", {-179.999, -17.8}, {179.999, -17.8}, {-212.048, -0.001}},
        {"0..360 against -180..180", {359.999, -17.8}, {-0.001, -17.8}, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const vector2_float64 r = {c.reference.x * kDeg, c.reference.y * kDeg};
        const vector2_float64 p = {c.point.x * kDeg, c.point.y * kDeg};
        const vector2_float64 local = GeodeticToLocal(r, p);
        EXPECT_NEAR(local.x, c.local.x, 5e-4) << c.name;
        EXPECT_NEAR(local.y, c.local.y, 5e-4) << c.name;
        // And back, to within a millimetre (the forward formula's own error at 200 m is far below that).
        const vector2_float64 back = LocalToGeodetic(r, local);
        // The returned longitude may be written on either side of the wrap, so only its wrapped
        // difference from the input is compared; the next two checks require it to stay within -pi
        // to pi.
        EXPECT_NEAR(WrapToRange(back.x - p.x, -kTmPi, kTmPi), 0, 2e-10) << c.name;
        EXPECT_NEAR(back.y, p.y, 2e-10) << c.name;
        EXPECT_GE(back.x, -kTmPi) << c.name;
        EXPECT_LE(back.x, kTmPi) << c.name;
    }
}

TEST(GeodeticToLocal, ListKeepsOrderAndCount) {
    const vector2_float64 r = {8.0 * kDeg, 47.0 * kDeg};
    tmlist<vector2_float64> points;
    for (int i = 0; i < 5; ++i) points.Add({(8.0 + 0.001 * i) * kDeg, (47.0 - 0.002 * i) * kDeg});
    // Each listed result must equal the single-point call bit for bit and keep its index; an empty
    // list gives an empty list.
    const tmlist<vector2_float64> local = GeodeticListToLocal(points, r);
    ASSERT_EQ(local.Count(), points.Count());
    for (uint64_t i = 0; i < points.Count(); ++i) {
        const vector2_float64 one = GeodeticToLocal(r, points[i]);
        EXPECT_EQ(local[i].x, one.x);
        EXPECT_EQ(local[i].y, one.y);
    }
    EXPECT_TRUE(GeodeticListToLocal(tmlist<vector2_float64>(), r).IsEmpty());
}

TEST(LocalToGeodetic, PoleAndDatelineStayInRange) {
    // Near a pole a few hundred metres change the longitude a lot; the result stays wrapped.
    const vector2_float64 r = {179.9 * kDeg, 89.999 * kDeg};
    for (const vector2_float64 q :
         {vector2_float64{300, 0}, vector2_float64{-300, 50}, vector2_float64{0, 200}}) {
        const vector2_float64 g = LocalToGeodetic(r, q);
        EXPECT_GE(g.x, -kTmPi);
        EXPECT_LE(g.x, kTmPi);
        EXPECT_GE(g.y, -kTmHalfPi);
        EXPECT_LE(g.y, kTmHalfPi);
    }
}

TEST(RotationMatrixAxisAngle, TurnsRowVectorsCounterclockwiseAboutTheAxis) {
    struct Case {
        const char* name;
        double angle;
        vector3_float64 axis, point, turned;
    };
    // Turns are counterclockwise seen from the tip of the axis. The axis (0.6, 0.8, 0) has unit
    // length, and a zero angle must leave any point where it was.
    const Case cases[] = {
        {"x to y about z", kTmHalfPi, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"y to z about x", kTmHalfPi, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"z to x about y", kTmHalfPi, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"half turn about z", kTmPi, {0, 0, 1}, {1, 2, 3}, {-1, -2, 3}},
        {"points on the axis stay", 1.234, {0, 0, 1}, {0, 0, 5}, {0, 0, 5}},
        {"zero angle", 0.0, {0.6, 0.8, 0}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const matrix4_float64 m = RotationMatrixAxisAngle(c.angle, c.axis);
        const vector3_float64 p = Transform(m, c.point);
        EXPECT_NEAR(p.x, c.turned.x, 1e-15) << c.name;
        EXPECT_NEAR(p.y, c.turned.y, 1e-15) << c.name;
        EXPECT_NEAR(p.z, c.turned.z, 1e-15) << c.name;
        // Element 3 and element 15 being 0 and 1 keep w unchanged, and element 12 being 0 means
        // the rotation adds no translation.
        EXPECT_EQ(m.m[3], 0) << c.name;
        EXPECT_EQ(m.m[12], 0) << c.name;
        EXPECT_EQ(m.m[15], 1) << c.name;
    }
}

TEST(PreMultiplyMatrix4, TheNewMatrixActsFirst) {
    matrix4_float64 move;  // translation by (10, 0, 0)
    move.m[12] = 10;
    const matrix4_float64 turn = RotationMatrixAxisAngle(kTmHalfPi, {0, 0, 1});
    matrix4_float64 combined = move;
    // The second argument acts before the matrix already held, so with move in place turn is
    // applied first.
    PreMultiplyMatrix4(combined, turn);
    // Turned first: (1, 0, 0) -> (0, 1, 0), then moved -> (10, 1, 0).
    const vector3_float64 p = Transform(combined, {1, 0, 0});
    EXPECT_NEAR(p.x, 10, 1e-15);
    EXPECT_NEAR(p.y, 1, 1e-15);
    EXPECT_NEAR(p.z, 0, 1e-15);

    // The other way round moves first, then turns the moved point.
    matrix4_float64 reversed = turn;
    // Here the move acts first, taking (1, 0, 0) to (11, 0, 0), and the quarter turn about z then
    // carries it to (0, 11, 0).
    PreMultiplyMatrix4(reversed, move);
    const vector3_float64 q = Transform(reversed, {1, 0, 0});
    EXPECT_NEAR(q.x, 0, 1e-14);
    EXPECT_NEAR(q.y, 11, 1e-14);
}

}  // namespace

}  // namespace tmlocal_coordinates_test
