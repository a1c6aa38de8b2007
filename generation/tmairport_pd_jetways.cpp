/*
 * Turns TAP jetway and jetway extension records into scene content. Each jetway record is checked
 * for finite numbers, converted from degrees to the local frame and handed to BuildJetway.
 * BuildJetway chains its part frames from the mount outward and adds one virtual geometry per
 * part, but only after every frame proves finite. Each extension becomes two end frames for
 * BuildJetwayExtension, which cuts a 2.5 m by 3 m tube slanted to each end's face, textures its
 * four faces as quads and merges the mesh into the working scene. Both Create functions fill a
 * fresh scene, move it into out at the end and report left-out records by list index.
 */
#include "generation/tmairport_pd_jetways.h"

#include <cmath>
#include <string_view>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmscene_gather.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmmatrix_chain.h"
#include "planar/tmshape_append.h"
#include "planar/tmvertex_append.h"
#include "texture/tmtexture_cache.h"
#include "xgl/tmtexture_slot.h"

namespace {

// Log channel for the count line that CreateJetwayExtensions writes; error lines go through
// TellEntryProblem instead.
constexpr tmhashname kJetwaysChannel = "tap_create_jetways";
// The sine of 5 degrees: an extension end may turn at most 85 degrees off the walkway.
constexpr double kExtensionLimit = 0.08715574274765814;
constexpr double kStairsLength = 7.6;
// Texture layer that every extension quad is appended with.
constexpr int32_t kExtensionLayer = 21;

// The frame's axis k (0 x, 1 y, 2 z) in the parent frame: row k of the matrix.
vector3_float64 Axis(const matrix4_float64& m, int k) {
    return {m.m[4 * k], m.m[4 * k + 1], m.m[4 * k + 2]};
}

// A copy of m with its translation (elements 12 to 14) replaced and its axes kept, so the wheel
// leg keeps the tunnel's tilt at the new point.
matrix4_float64 WithOrigin(matrix4_float64 m, const vector3_float64& origin) {
    m.m[12] = origin.x;
    m.m[13] = origin.y;
    m.m[14] = origin.z;
    return m;
}

// v divided by its length; (0, 0, 1) when it is shorter than the double epsilon.
vector3_float64 UnitOrUp(const vector3_float64& v) {
    const double length = Length(v);
    if (length < 2.220446049250313e-16) return {0, 0, 1};
    return v * (1 / length);
}

// A part waiting to be added; BuildJetway collects all of them first so that one non-finite frame
// can reject the whole jetway before anything reaches the scene.
struct placed_part {
    std::string_view name;
    matrix4_float64 matrix;
};

// The entry is left out for reason: an error naming it, at its position (degrees).
void SkipRecord(const tmstring16& airport, const char* list, uint64_t index, const vector2_float64& position,
                const char* reason) {
    TellEntryProblem(nullptr, airport, kTmProblemLeftOut, true, list, static_cast<int64_t>(index),
                     {&position, 1}, reason, "left out");
}

// Turns a record's degrees (longitude, latitude) into local metres about reference, which is
// already in radians.
vector2_float64 LocalOf(const vector2_float64& reference, const vector2_float64& degrees) {
    return GeodeticToLocal(reference, {degrees.x * kTmRadiansPerDegree, degrees.y * kTmRadiansPerDegree});
}

// These are the eight numbers BuildJetway takes from a record; the flags docked and
// mounting_support need no check.
bool IsFiniteJetway(const tm_airport_pd_jetway& j) {
    const double values[] = {j.position.x,      j.position.y,       j.direction,      j.extension_direction,
                             j.extension_pitch, j.extension_amount, j.exit_direction, j.mounting_elevation};
    for (const double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// These are all eight numbers of both ends, the only numbers an extension takes from its record.
bool IsFiniteExtension(const tm_airport_pd_jetway_extension& e) {
    const double values[] = {e.position.x,     e.position.y,     e.direction,     e.mounting_elevation,
                             e.end_position.x, e.end_position.y, e.end_direction, e.end_mounting_elevation};
    for (const double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// One end section of the tube: its four corners (0 (-, -), 1 (+, -), 2 (+, +), 3 (-, +) as (across,
// up)) and their offsets from the square section about the same origin.
struct tube_section {
    vector3_float64 corners[4];
    vector3_float64 offsets[4];
};

// Corners lie in the mount frame's y-z plane, at ±1.5 m on z and ±1.25 / d_dot_x m on y. The cut
// is slanted to the end's face, so it is widened by the cosine d_dot_x to keep the tube 2.5 m wide
// across the walkway; d_dot_x = 0.5 (an end 60 degrees off) puts the corners 2.5 m either side. n
// is horizontal and at right angles to d, and d × n is the tube's own up. The square section built
// from them is the one the texture is laid on.
tube_section Section(const matrix4_float64& frame, const vector3_float64& d, const vector3_float64& n,
                     double d_dot_x) {
    static constexpr double kAcross[4] = {-1, 1, 1, -1};
    static constexpr double kUp[4] = {-1, -1, 1, 1};
    const vector3_float64 origin = Origin(frame);
    const vector3_float64 y = Axis(frame, 1);
    const vector3_float64 z = Axis(frame, 2);
    const vector3_float64 dn = Cross(d, n);
    tube_section section;
    for (int j = 0; j < 4; ++j) {
        section.corners[j] = origin + y * (kAcross[j] * 1.25 / d_dot_x) + z * (kUp[j] * 1.5);
        const vector3_float64 square = origin + n * (kAcross[j] * 1.25) + dn * (kUp[j] * 1.5);
        section.offsets[j] = section.corners[j] - square;
    }
    return section;
}

// The offset of a corner along its edge as a share of the edge: negative when it lies ahead along the
// edge.
double EdgeShare(const vector3_float64& offset, const vector3_float64& edge) {
    const double share = Length(offset) / Length(edge);
    return Dot(offset, edge) >= 0 ? -share : share;
}

}  // namespace

// Heading 90 (east) gives 0 and heading 0 gives pi/2; heading 180 gives -pi/2, which is wrapped to
// 3 pi/2.
double HeadingToAngle(double heading_degrees) {
    return WrapToRange(kTmHalfPi - heading_degrees * kTmPi / 180, 0, kTmTwoPi);
}

bool BuildJetway(tmxglscene& out, const vector2_float64& position, double alpha, double extension_direction,
                 double pitch, double extension_amount, double exit_direction, bool docked,
                 double mounting_elevation, bool mounting_support) {
    // Each frame is the previous one chained with a local step: mount position and heading, 1.5 m
    // forward to the base, up by the mounting elevation, a turn by the extension direction to the
    // head, then 1.15 m on and pitched to the tunnel. The tunnel's centre lies (length - 1.5) / 2
    // m along it and its end length m along it; with extension_amount 7 the tunnel is 20 m long
    // and its centre part sits 9.25 m in.
    const double g = mounting_elevation;
    const double length = extension_amount + 13;
    const matrix4_float64 jetway =
        ChainMatrix4({TranslationMatrix4({position.x, position.y, 0}), RotationZMatrix4(alpha)});
    const matrix4_float64 base = ChainMatrix4({jetway, TranslationMatrix4({1.5, 0, 0})});
    const matrix4_float64 raised = ChainMatrix4({base, TranslationMatrix4({0, 0, g})});
    const matrix4_float64 head = ChainMatrix4({raised, RotationZMatrix4(extension_direction)});
    const matrix4_float64 tunnel =
        ChainMatrix4({head, TranslationMatrix4({1.15, 0, 0}), RotationYMatrix4(pitch)});
    const matrix4_float64 centre = ChainMatrix4({tunnel, TranslationMatrix4({(length - 1.5) / 2, 0, 0})});
    const matrix4_float64 end = ChainMatrix4({tunnel, TranslationMatrix4({length, 0, 0})});

    // The stairs hang from a joint behind the tunnel end, heading along the tunnel, and reach 7.6 m down
    // from it.
    const vector3_float64 joint = TransformPoint4(end, {-2.5, -1.95, -0.3});
    // h is the joint's height above the ground. The stairs rise by asin(h / 7.6) so that a 7.6 m
    // flight spans it: h = 3.8 gives pi/6. From 7.6 m up, where the ratio would pass 1, the angle
    // stays at pi/2.
    const double h = std::fabs(joint.z);
    const double rise = h >= kStairsLength ? kTmHalfPi : TmAsin(h / kStairsLength);
    // The stairs and their floor turn with the head but ignore the pitch; the floor stands level
    // at the foot.
    const double heading = alpha + extension_direction;
    const matrix4_float64 stairs =
        ChainMatrix4({TranslationMatrix4(joint), RotationZMatrix4(heading), RotationYMatrix4(rise)});
    const vector3_float64 foot = joint - Axis(stairs, 0) * kStairsLength;
    const matrix4_float64 floor = ChainMatrix4({TranslationMatrix4(foot), RotationZMatrix4(heading)});

    // The wheel leg stands under the tunnel 5.95 m before its end, slid along the tunnel's own vertical
    // so that the wheels stand at 0.5 m.
    vector3_float64 wheel = TransformPoint4(tunnel, {length - 5.95, 0, 0});
    // c is the z component of the tunnel's z axis. Sliding by t along that axis changes the height
    // by c t, so t = -(wheel.z - 0.5) / c brings the wheels to 0.5 m; wheel.z 4.5 with c 0.98
    // slides by about -4.08. Below 0.001 the slide is skipped, since t would grow without bound.
    const double c = tunnel.m[10];
    if (std::fabs(c) >= 0.001) wheel = wheel + Axis(tunnel, 2) * (-(wheel.z - 0.5) / c);
    const matrix4_float64 leg = WithOrigin(tunnel, wheel);
    const matrix4_float64 exit =
        ChainMatrix4({end, TranslationMatrix4({0, 0.2, 0}), RotationZMatrix4(exit_direction)});

    // Both thresholds, 6.08 here and 7.16 below, test the mounting elevation, not the joint
    // height.
    const bool stairs_fit = g < 6.08;
    // There are at most 15 parts: two with mounting support, seven always, three for the stairs
    // and three for the leg and exit. CreateJetways reserves the same 15 per jetway.
    placed_part parts[15];
    int count = 0;
    const auto add = [&](std::string_view name, const matrix4_float64& m) { parts[count++] = {name, m}; };
    if (mounting_support) add("jetway_base", base);
    add("jetway_base_wall_connect", raised);
    if (mounting_support) add("jetway_base_support", raised);
    add("jetway_base_head", head);
    // Pairs of parts share one frame here, at the centre, on the stairs and on the leg.
    add("jetway_extension_base", tunnel);
    add("jetway_center_tube_base", tunnel);
    add("jetway_extension_center", centre);
    add("jetway_center_tube_center", centre);
    add(stairs_fit ? "jetway_extension_end" : "jetway_extension_end_no_stairs", end);
    if (stairs_fit) {
        add("jetway_stairs", stairs);
        add("jetway_stairs_alpha", stairs);
        add("jetway_stairs_floor", floor);
    }
    add(g <= 7.16 ? "jetway_wheel_extension" : "jetway_wheel_extension_long", leg);
    add("jetway_wheel_bogie", leg);
    add(docked ? "jetway_exit_docked" : "jetway_exit", exit);

    // Every frame is checked before any part is added, so a failure leaves out unchanged.
    for (int i = 0; i < count; ++i) {
        if (!IsFiniteMatrix4(parts[i].matrix)) return false;
    }
    for (int i = 0; i < count; ++i) {
        tmxglgeometry_virtual part;
        part.name = tmstring8::InitFromCountedText(parts[i].name.size(), parts[i].name.data());
        part.matrix = parts[i].matrix;
        out.AddVirtualGeometry(part);
    }
    return true;
}

tmxglscene& CreateJetways(tmxglscene& out, const tmstring16& airport_name,
                          const tmlist<tm_airport_pd_jetway>& jetways, const vector2_float64& reference) {
    // Only direction is a compass heading; the extension, pitch and exit angles are turned into
    // radians as they are. A jetway that fails either check is reported by its list index and the
    // loop goes on, since BuildJetway adds nothing when it fails.
    tmxglscene working;
    working.virtual_geometry_list.Reserve(15 * jetways.Count());
    for (uint64_t i = 0; i < jetways.Count(); ++i) {
        const tm_airport_pd_jetway& j = jetways[i];
        if (!IsFiniteJetway(j)) {
            SkipRecord(airport_name, "jetways", i, j.position, "a number is not finite");
            continue;
        }
        if (!BuildJetway(working, LocalOf(reference, j.position), HeadingToAngle(j.direction),
                         j.extension_direction * kTmRadiansPerDegree, j.extension_pitch * kTmRadiansPerDegree,
                         j.extension_amount, j.exit_direction * kTmRadiansPerDegree, j.docked,
                         j.mounting_elevation, j.mounting_support)) {
            SkipRecord(airport_name, "jetways", i, j.position, "a part's placement is not finite");
        }
    }
    // out is replaced as a whole, so whatever it held before is dropped, even when the list is
    // empty.
    out = std::move(working);
    return out;
}

tmairport_pd_walkway_result BuildJetwayExtension(tmxglscene& out, const tmstring8& name,
                                                 const tmairport_pd_walkway_end& start,
                                                 const tmairport_pd_walkway_end& end, double limit) {
    // Both frames stand at their mount, turned to face their angle and raised to elevation + 1.5,
    // the middle of the 3 m tube. The end frame turns by pi more, so an end that faces the start
    // has its x axis along the walkway, like the start's.
    const matrix4_float64 f1 =
        ChainMatrix4({TranslationMatrix4({start.position.x, start.position.y, 0}),
                      RotationZMatrix4(start.angle), TranslationMatrix4({0, 0, start.elevation + 1.5})});
    const matrix4_float64 f2 =
        ChainMatrix4({TranslationMatrix4({end.position.x, end.position.y, 0}), RotationZMatrix4(end.angle),
                      TranslationMatrix4({0, 0, end.elevation + 1.5}), RotationZMatrix4(kTmPi)});
    const vector3_float64 walk = Origin(f2) - Origin(f1);
    const double distance = Length(walk);
    if (!std::isfinite(distance) || !IsFiniteMatrix4(f1) || !IsFiniteMatrix4(f2))
        return tmairport_pd_walkway_result::kNotFinite;
    if (distance < 0.01) return tmairport_pd_walkway_result::kEndsCoincide;
    const vector3_float64 d = walk * (1 / distance);
    // d is the unit walkway from start to end, and k1 and k2 are the cosines between it and each
    // frame's x axis, so both ends must face along it toward each other. With limit sin 5 degrees,
    // an end up to 85 degrees off passes.
    const double k1 = Dot(d, Axis(f1, 0));
    const double k2 = Dot(d, Axis(f2, 0));
    if (k1 < limit || k2 < limit) return tmairport_pd_walkway_result::kTurnedAway;

    // The frames' x axes are horizontal, so k1 is at most the length of d's horizontal part. With
    // a positive limit, passing the check means that part is non-zero and across can be
    // normalised.
    const vector3_float64 across = {-d.y, d.x, 0};
    const vector3_float64 n = across * (1 / Length(across));
    const tube_section s = Section(f1, d, n, k1);
    const tube_section e = Section(f2, d, n, k2);

    // Faces floor, +y wall, roof, -y wall: face f runs between corners f and f + 1, with the texture band
    // v at corner f and v at corner f + 1.
    static constexpr double kBand[4][2] = {{0.5, 0.75}, {0.75, 1.0}, {0.25, 0.5}, {0.25, 0.0}};
    const matrix4_float64 identity = matrix4_float64::Identity();
    tmshape_vertex quads[4][4];
    bool finite = true;
    for (int f = 0; f < 4; ++f) {
        const int g = (f + 1) % 4;
        const vector3_float64 edge_f = e.corners[f] - s.corners[f];
        const vector3_float64 edge_g = e.corners[g] - s.corners[g];
        const vector3_float64 span = s.corners[g] - s.corners[f];
        // a is the face's u extent: its v band times the ratio of its length to its width, so a
        // texel covers as much along the tube as across it. For the floor, a 0.25 band, 2.5 m wide
        // and 10 m long, gives a = 1, which is 0.1 per metre both ways.
        const double a = (kBand[f][1] - kBand[f][0]) * Length(edge_f) / Length(span);
        double u_end_g = 0, u_end_f = 0, u_start_f = a, u_start_g = a;
        // On the floor and the roof the cut corners stray from the square section along the tube.
        // Each u moves by that corner's share of its edge so the texture keeps its place on the
        // tube, and a corner ahead of its square one gets a lower u. The walls keep u from 0 at
        // the end to a at the start.
        if (f == 0 || f == 2) {
            u_end_g = a * EdgeShare(e.offsets[g], edge_g);
            u_end_f = a * EdgeShare(e.offsets[f], edge_f);
            u_start_f = a * (1 + EdgeShare(s.offsets[f], edge_f));
            u_start_g = a * (1 + EdgeShare(s.offsets[g], edge_g));
        }
        // UnitOrUp keeps a degenerate span or edge from dividing by zero; in that case the normal
        // is (0, 0, 1) or a cross product with it.
        const vector3_float64 normal = UnitOrUp(Cross(UnitOrUp(span), UnitOrUp(edge_f)));
        // Each quad runs end g, end f, start f, start g.
        quads[f][0] = {e.corners[g], normal, {u_end_g, kBand[f][1]}};
        quads[f][1] = {e.corners[f], normal, {u_end_f, kBand[f][0]}};
        quads[f][2] = {s.corners[f], normal, {u_start_f, kBand[f][0]}};
        quads[f][3] = {s.corners[g], normal, {u_start_g, kBand[f][1]}};
        // The vertices are stored as float32: a value beyond its range counts as not finite too.
        for (const tmshape_vertex& v : quads[f])
            finite = finite && IsTransformedVertexAppendable(v.position, v.normal, v.uv, identity);
    }
    if (!finite) return tmairport_pd_walkway_result::kNotFinite;

    tmlist<tmxglmesh_data> inputs;
    tmxglmesh_data& input = inputs.Emplace();
    input.name.CopyAssign(name);
    input.material_name = tmstring8::InitFromCString("jw_extension_01_mat");
    input.shader_hint = tmstring8::InitFromCString("terrain_bldgag");
    input.format = LayeredVertexFormat();
    for (const auto& quad : quads)
        AppendLayeredQuad(quad, kExtensionLayer, identity, input.vertices, input.indices);
    tmstring16 texture_name = tmstring16::InitFromString8("corners_concrete_00_color.bmp");
    input.textures.Add(tm_tmtexture_index_pair::InitWithTexture(
        tmtexture_slot::FindByNumber(14),
        tmtexture_cache::FindOrCreate(texture_name, kTmTextureTypeRgba, kTmTextureTarget2d, 2048, 2048, 1,
                                      nullptr, true, 0, 0, true)));
    tmxglscene scene;
    // The mesh goes into a scene of its own, whose materials are merged before that scene is
    // merged into out.
    scene.AddGeometry(tmstring8::InitFromCString("jw_extension_01"), identity, inputs, false);
    scene.MergeMaterials(false);
    MergeGrowing(out, scene);
    return tmairport_pd_walkway_result::kBuilt;
}

tmxglscene& CreateJetwayExtensions(tmxglscene& out, const tmstring16& airport_name,
                                   const tmlist<tm_airport_pd_jetway_extension>& extensions,
                                   const vector2_float64& reference) {
    tmxglscene working;
    tmsyslog::Info(kJetwaysChannel, "airport '%s':  generate jetwasy_extension_meshes=%u\n", airport_name,
                   extensions.Count());
    for (uint64_t i = 0; i < extensions.Count(); ++i) {
        const tm_airport_pd_jetway_extension& x = extensions[i];
        if (!IsFiniteExtension(x)) {
            SkipRecord(airport_name, "jetway_extensions", i, x.position, "a number is not finite");
            continue;
        }
        // Mesh names carry the list index padded to two digits, so index 3 gives
        // "jw_extension_01_03"; names stay distinct even when records are left out.
        tmstring8 name = tmstring8::InitFromCString("jw_extension_01_");
        name.AppendString8(tmstring8::InitFromUint64(i, 2).View());
        const tmairport_pd_walkway_end start{LocalOf(reference, x.position), HeadingToAngle(x.direction),
                                             x.mounting_elevation};
        const tmairport_pd_walkway_end end{LocalOf(reference, x.end_position),
                                           HeadingToAngle(x.end_direction), x.end_mounting_elevation};
        // Built and turned-away extensions get no line; only coinciding ends and non-finite tubes
        // are reported as left out.
        switch (BuildJetwayExtension(working, name, start, end, kExtensionLimit)) {
            case tmairport_pd_walkway_result::kEndsCoincide:
                SkipRecord(airport_name, "jetway_extensions", i, x.position,
                           "its two ends are less than 0.01 m apart");
                break;
            case tmairport_pd_walkway_result::kNotFinite:
                SkipRecord(airport_name, "jetway_extensions", i, x.position,
                           "its tube holds a value that is not finite");
                break;
            case tmairport_pd_walkway_result::kBuilt:
            case tmairport_pd_walkway_result::kTurnedAway:
                break;
        }
    }
    out = std::move(working);
    return out;
}
