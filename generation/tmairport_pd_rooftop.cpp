/*
 * Turns a building's roof installations into geometry. Premodelled objects are copied from the
 * resource scene into target.inputs, and small rooftop buildings become quads in the caller's
 * float and index lists. AddRoofInstallations is the entry point. It matches each installation's
 * type string, checks its parameters, picks a collection object by (t + 1 + i) % 5 and converts
 * its longitude and latitude to local metres. It then places one unit, builds one building, or
 * lays out a rectangle or annulus-sector grid that calls PlaceRooftopObject once per position.
 * Rejected installations and oversized grids are reported through TellBuildingProblem, which falls
 * back to target.building_place when no finite place is given.
 */
#include "generation/tmairport_pd_rooftop.h"

#include <cmath>
#include <limits>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmrandom.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_resources.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmmatrix_chain.h"
#include "planar/tmshape_append.h"

namespace {

// Log channel for the annulus-sector placing's errors on collapsed sectors.
constexpr tmhashname kRooftopChannel = "tap_create_terminals";

// floor(x + 0.5).
double RoundRooftop(double x) {
    // Rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
    return std::floor(x + 0.5);
}

// An object turned by angle about the vertical axis, then moved to (position, z).
matrix4_float64 ObjectMatrix(const vector2_float64& position, double z, double angle) {
    return ChainMatrix4({TranslationMatrix4({position.x, position.y, z}), RotationZMatrix4(angle)});
}

vector2_float64 LocalPosition(const vector2_float64& reference, double longitude, double latitude) {
    // Longitude and latitude arrive in degrees and are turned to radians, longitude first, before
    // GeodeticToLocal measures them against reference.
    return GeodeticToLocal(reference, {longitude * kTmRadiansPerDegree, latitude * kTmRadiansPerDegree});
}

// Positions of one grid axis: first, then whole steps; count 0 (none), 1 (first only) or more.
struct grid_axis {
    // First object centre on the axis, in the same local units as size.
    double first = 0;
    // Distance between neighbouring centres; it stays 0 when count is 0 or 1.
    double step = 0;
    double limit = 0;  // positions beyond it are not used
    double count = 0;  // in double until it is known to be small
};

// first = -size/2 + w/2 + margin up to last = size/2 - w/2 - margin, with room w + spacing per object.
grid_axis RectangleAxis(double size, double w, double margin, double spacing) {
    // Example: size 10, w 2, margin 1, spacing 1 gives first -3 and last 3. Then g = floor((6 - 3)
    // / 3) + 1 = 2, step 6 / 2 = 3 and count 3, so centres fall at -3, 0 and 3.
    grid_axis axis;
    axis.first = -size / 2 + w / 2 + margin;
    const double last = size / 2 - w / 2 - margin;
    axis.limit = last + 0.01;
    // The axis is too short for one object plus its margins, so count stays 0 and the caller
    // places nothing.
    if (axis.first > axis.limit) return axis;
    const double g = std::floor((last - axis.first - (w + spacing)) / (w + spacing)) + 1;
    // The test also catches NaN: a NaN count is passed on so GridFits rejects it, and any other
    // non-positive g leaves a single object at first.
    if (!(g > 0)) {
        axis.count = std::isnan(g) ? g : 1;
        return axis;
    }
    // The g gaps are spread evenly, so the last centre lands on last rather than at first plus
    // whole (w + spacing) steps.
    axis.step = std::fabs(last - axis.first) / g;
    axis.count = g + 1;
    return axis;
}

// False, with the error line, when the grid holds more objects than placing may add (or no finite count).
bool GridFits(const tmairport_pd_rooftop_target& target, double count) {
    // A NaN count fails this comparison, as does a count above the limit, so both are reported as
    // left out.
    if (count <= kTmRooftopMaxObjects) return true;
    TellBuildingProblem(target, kTmProblemLeftOut, true, nullptr,
                        ProblemText("its rooftop grid of %f objects is more than the %u placed at most",
                                    count, static_cast<uint32_t>(kTmRooftopMaxObjects))
                            .View(),
                        "not placed");
    return false;
}

tmshape_vertex Vertex(double x, double y, double z, const vector3_float64& normal, double u, double v) {
    return {{x, y, z}, normal, {u, v}};
}

}  // namespace

// The index wraps into 0..4 even when negative: k = -1 gives ((-1 % 5) + 5) % 5 = 4.
void RooftopCollectionSize(int32_t k, std::string_view& name, vector2_float64& footprint) {
    // Footprints of the premodelled objects kTmRoofObjectNames, in collection order.
    static constexpr vector2_float64 kFootprints[5] = {
        {2.4997887, 2.4997887},         {5.4554, 3.1499},
        {7.53926343364, 2.64005772537}, {2.64005596718, 5.66009696029},
        {4.79886075208, 2.54769728062},
    };
    const int32_t c = ((k % 5) + 5) % 5;
    name = kTmRoofObjectNames[c];
    footprint = kFootprints[c];
}

// Every geometry whose renamed name equals name is used, with each of its patches becoming one
// mesh input. The return value counts the patches added and is 0 when no geometry has that name.
uint32_t PlaceRooftopObject(const tmxglscene& resources, std::string_view name, const matrix4_float64& matrix,
                            tmlist<tmxglmesh_data>& inputs) {
    uint32_t added = 0;
    for (uint64_t g = 0; g < resources.geometry_list.Count(); ++g) {
        const tmxglgeometry* geometry = resources.geometry_list.At(g);
        if (geometry == nullptr || geometry->name.View() != name) continue;
        for (const tmxglpatch& source : geometry->patch_list) {
            // The patch is copied because resources is const and its vertices are moved into the
            // input below.
            tmxglpatch patch = source;
            patch.TransformVertices(matrix, 0, patch.VertexCount());
            tmxglmesh_data& input = inputs.Emplace();
            input.name.CopyAssign(geometry->name);
            // The format is read before the vertices are moved out of the patch.
            input.format = patch.GetVertexFormat();
            input.vertices = std::move(patch.vertices);
            patch.AppendTriangleIndices(input.indices, 0);
            // The material is looked up by the source patch's id; when no material is found, the
            // input keeps its material fields as Emplace made them.
            if (const tmxglmaterial* material = resources.GetMaterial(source.material_id)) {
                input.material_name.CopyAssign(material->name);
                input.shader_hint.CopyAssign(material->shader_hint);
                input.textures = material->texture_list;
                input.uniforms = material->uniform_list;
            }
            ++added;
        }
    }
    return added;
}

void BuildRooftopBuilding(const vector2_float64& position, double z, double a, double b, double c,
                          double heading, int32_t wall_layer, int32_t roof_layer, int32_t rim_layer,
                          tmlist<float32>& floats, tmlist<uint32>& indices) {
    // The heading in degrees becomes an angle of pi minus heading in radians, wrapped to 0..2pi.
    // Heading 90 gives pi/2 and heading 0 gives pi.
    const matrix4_float64 m =
        ObjectMatrix(position, z, WrapToRange(kTmPi - heading * kTmPi / 180, 0, kTmTwoPi));
    tmrandom random;
    // With a fixed seed, the ten draws below give every building the same texture offsets. The
    // draws come in order: four walls, two roof values, then four rim sides.
    random.Seed(19);
    const double ha = a / 2;
    const double hb = b / 2;
    // The inner rectangle sits 0.25 inside each side; it bounds the roof and the rim band's inner
    // edge.
    const double ia = ha - 0.25;
    const double ib = hb - 0.25;
    const vector2_float64 outer[4] = {{-ha, -hb}, {ha, -hb}, {ha, hb}, {-ha, hb}};
    const vector2_float64 inner[4] = {{-ia, -ib}, {ia, -ib}, {ia, ib}, {-ia, ib}};
    const vector3_float64 up = {0, 0, 1};

    // Walls, counterclockwise from (-a/2, -b/2) along +x.
    constexpr double kWallV = 13.0 / 30.0;
    for (int s = 0; s < 4; ++s) {
        const vector2_float64& p = outer[s];
        const vector2_float64& q = outer[(s + 1) % 4];
        const double length = s % 2 == 0 ? a : b;
        // Each wall starts at a random eighth of the texture and spans one eighth per 7.5 of
        // length, at least one. A 20 long wall spans round(2.67) = 3 eighths.
        const double us = random.UniformInt(0, 7) / 8.0;
        const double ue = us + std::max(1.0, RoundRooftop(length / 7.5)) / 8;
        const vector2_float64 d = q - p;
        // The direction rotated clockwise and divided by the side's length points outward for
        // these counterclockwise sides. Side 0 runs along +x at y = -b/2 and gets (0, -1, 0).
        const vector3_float64 normal = {d.y / length, -d.x / length, 0};
        // The texture's v grows by one sixtieth per unit of wall height: a wall of height 6 runs
        // from 13/30 to 13/30 + 0.1.
        const tmshape_vertex quad[4] = {Vertex(p.x, p.y, 0, normal, us, kWallV),
                                        Vertex(q.x, q.y, 0, normal, ue, kWallV),
                                        Vertex(q.x, q.y, c, normal, ue, kWallV + c / 60),
                                        Vertex(p.x, p.y, c, normal, us, kWallV + c / 60)};
        AppendLayeredQuad(quad, wall_layer, m, floats, indices);
    }

    // Roof, inside the rim.
    {
        // v is drawn before u; changing the draw order changes every later offset.
        const double vs = random.UniformInt(0, 7) / 8.0;
        const double us = random.UniformInt(0, 7) / 8.0;
        const double ue = us + std::max(1.0, RoundRooftop((a - 0.5) / 7.5)) / 8;
        const double ve = vs + std::max(1.0, RoundRooftop((b - 0.5) / 7.5)) / 8;
        // The roof lies 0.25 below the rim's top at height c.
        const double h = c - 0.25;
        const tmshape_vertex quad[4] = {Vertex(-ia, -ib, h, up, us, vs), Vertex(ia, -ib, h, up, ue, vs),
                                        Vertex(ia, ib, h, up, ue, ve), Vertex(-ia, ib, h, up, us, ve)};
        AppendLayeredQuad(quad, roof_layer, m, floats, indices);
    }

    // Rim: a flat band along the inside of each side, and its inner face down to the roof.
    constexpr double kNarrow = 0.015743073047858942;
    constexpr double kOuterV = 0.9617430730478589;
    constexpr double kInnerV = 0.9774861460957178;
    for (int s = 0; s < 4; ++s) {
        const vector2_float64& p = outer[s];
        const vector2_float64& q = outer[(s + 1) % 4];
        const vector2_float64& pi = inner[s];
        const vector2_float64& qi = inner[(s + 1) % 4];
        const double length = s % 2 == 0 ? a : b;
        // Rim offsets are drawn in thirty-seconds of the texture rather than eighths.
        const double us = random.UniformInt(0, 31) / 32.0;
        const double ue = us + std::max(1.0, RoundRooftop(length * 2.0151133501259446)) / 32;
        const tmshape_vertex flat[4] = {Vertex(p.x, p.y, c, up, us, kOuterV),
                                        Vertex(q.x, q.y, c, up, ue, kOuterV),
                                        Vertex(qi.x, qi.y, c, up, ue - kNarrow, kInnerV),
                                        Vertex(pi.x, pi.y, c, up, us + kNarrow, kInnerV)};
        AppendLayeredQuad(flat, rim_layer, m, floats, indices);
        const vector2_float64 d = q - p;
        // The inward normal is the reverse of the wall normal computed above, since the face looks
        // toward the roof.
        const vector3_float64 inward = {-d.y / length, d.x / length, 0};
        const double h = c - 0.25;
        // The face runs from roof height h up to c along the inner edge. It is wound from qi to pi
        // so that it faces inward.
        const tmshape_vertex face[4] = {Vertex(qi.x, qi.y, h, inward, ue - kNarrow, kOuterV),
                                        Vertex(pi.x, pi.y, h, inward, us + kNarrow, kOuterV),
                                        Vertex(pi.x, pi.y, c, inward, us + kNarrow, kInnerV),
                                        Vertex(qi.x, qi.y, c, inward, ue - kNarrow, kInnerV)};
        AppendLayeredQuad(face, rim_layer, m, floats, indices);
    }
}

// The x axis of size, footprint, margins and spacings runs along direction, and the y axis along
// perpendicular. The result counts grid positions, not the patches each one added.
uint32_t PlaceRooftopObjectsInRectangle(const tmairport_pd_rooftop_target& target,
                                        const vector2_float64& centre, const vector2_float64& direction,
                                        const vector2_float64& perpendicular, const vector2_float64& size,
                                        double z, const vector2_float64& footprint,
                                        const vector2_float64& margins, const vector2_float64& spacings,
                                        std::string_view name) {
    const grid_axis along = RectangleAxis(size.x, footprint.x, margins.x, spacings.x);
    const grid_axis across = RectangleAxis(size.y, footprint.y, margins.y, spacings.y);
    // An empty axis places nothing and logs nothing. A NaN count passes this test and is then
    // rejected by GridFits.
    if (along.count == 0 || across.count == 0) return 0;
    if (!GridFits(target, along.count * across.count)) return 0;
    // Every object in the rectangle shares its rotation.
    const double angle = PolarAngle(direction.x, direction.y);
    uint32_t placed = 0;
    // Each count is a whole number of at least 1 here, so GridFits' bound on the product keeps
    // both casts small.
    const uint32_t nx = static_cast<uint32_t>(along.count);
    const uint32_t ny = static_cast<uint32_t>(across.count);
    for (uint32_t i = 0; i < nx; ++i) {
        const double x = along.first + i * along.step;
        // The 0.01 tolerance keeps the last centre when rounding puts it just past last.
        if (x > along.limit) break;
        for (uint32_t j = 0; j < ny; ++j) {
            const double y = across.first + j * across.step;
            if (y > across.limit) break;
            const vector2_float64 p = centre + direction * x + perpendicular * y;
            PlaceRooftopObject(target.resources, name, ObjectMatrix(p, z, angle), target.inputs);
            ++placed;
        }
    }
    return placed;
}

// first and second are angles in radians and inner and outer are radii. footprint.x is measured
// along the arc and footprint.y along the ray. The margins and spacings follow the same x-angular,
// y-radial split, with angular values taken as arc lengths at r1.
uint32_t PlaceRooftopObjectsInAnnulusSector(const tmairport_pd_rooftop_target& target,
                                            const vector2_float64& centre, double first, double second,
                                            double inner, double outer, double z,
                                            const vector2_float64& footprint, const vector2_float64& margins,
                                            const vector2_float64& spacings, std::string_view name) {
    const double w = footprint.x;
    const double l = footprint.y;
    const double angular_margin = margins.x;
    const double radial_margin = margins.y;
    // r1 and r2 bound the radii of object centres, keeping half an object plus the radial margin
    // inside the ring.
    const double r1 = inner + radial_margin + l / 2;
    const double r2 = outer - radial_margin - l / 2;
    if (r1 > r2) return 0;
    if (2 * angular_margin > std::fabs(first - second) * r1) return 0;
    // Arc lengths are turned into angles at the inner radius r1. When the wrapped end falls below
    // the start, the start moves back by 2pi so the sweep crosses zero: first near 350 degrees and
    // second near 10 degrees give s about -10 degrees after the shrink.
    double s = WrapToRange(first + (w / 2 + angular_margin) / r1, 0, kTmTwoPi);
    const double e = WrapToRange(second - (w / 2 + angular_margin) / r1, 0, kTmTwoPi);
    if (e < s) s -= kTmTwoPi;
    // The collapsed cases are told before any count divides by them.
    if (e == s) {
        tmsyslog::Error(kRooftopChannel,
                        "(airport '%s':  bogus data  X min - %d , max - %d, inputs = %d - %d %s\n",
                        target.building_name, s, e, first, second);
    }
    if (r1 == r2) {
        tmsyslog::Error(kRooftopChannel,
                        "(airport '%s':  bogus data  Y min - %d , max - %d, inputs = %d - %d %s\n",
                        target.building_name, r1, r2, first, second);
    }
    // A sector collapsed to one angle or one radius places nothing after being logged.
    if (e == s || r1 == r2) return 0;

    const double radial_spacing = spacings.y;
    const double angular_spacing = spacings.x;
    // Example: r1 10, r2 20, l 2 and radial spacing 1 give f = floor(7 / 3) + 1 = 3. That yields
    // four radii at steps of 10/3.
    const double f = std::floor((r2 - r1 - radial_spacing - l) / (l + radial_spacing)) + 1;
    const double m = std::floor(((e - s) * r1 - angular_spacing - w) / (w + angular_spacing)) + 1;
    // A positive gap count gives gaps plus one positions, anything else a single position at the
    // start. NaN is kept so GridFits rejects it.
    const double radial_count = std::isnan(f) ? f : f > 0 ? f + 1 : 1;
    const double angular_count = std::isnan(m) ? m : m > 0 ? m + 1 : 1;
    if (!GridFits(target, radial_count * angular_count)) return 0;
    const double radial_step = f > 0 ? std::fabs(r2 - r1) / f : 0;
    // This equals |e - s| / m, so the m angular gaps split the shrunk sweep evenly.
    const double angular_step = m > 0 ? w / r1 + (std::fabs(e - s) - w * m / r1) / m : 0;

    uint32_t placed = 0;
    const uint32_t na = static_cast<uint32_t>(angular_count);
    const uint32_t nr = static_cast<uint32_t>(radial_count);
    for (uint32_t i = 0; i < na; ++i) {
        const double angle = s + i * angular_step;
        // The tolerances are 0.01 in radians here and 0.01 in length for the radius check below.
        if (angle > e + 0.01) break;
        const vector2_float64 ray = {TmCos(angle), TmSin(angle)};
        for (uint32_t j = 0; j < nr; ++j) {
            const double radius = r1 + j * radial_step;
            if (radius > r2 + 0.01) break;
            const vector2_float64 p = centre + ray * radius;
            const vector2_float64 d = p - centre;
            // Rotating by the ray's angle minus pi/2 turns the object's local +y outward along the
            // ray, matching footprint.y being the radial length.
            PlaceRooftopObject(target.resources, name, ObjectMatrix(p, z, PolarAngle(d.x, d.y) - kTmHalfPi),
                               target.inputs);
            ++placed;
        }
    }
    return placed;
}

// p[0] and p[1] are longitude and latitude in degrees for every type. A unit adds a heading; a
// building adds sizes a, b, c and a heading; a rectangle adds two sizes and a bearing; a sector
// adds inner and outer radii and two bearings.
void AddRoofInstallations(const tmairport_pd_rooftop_target& target,
                          const tmlist<tm_airport_pd_roof_installation>& installations, double z, uint32_t t,
                          int32_t wall_layer, int32_t roof_layer, tmlist<float32>& floats,
                          tmlist<uint32>& indices) {
    enum kind { kUnit, kBuilding, kRectangle, kSector };
    struct installation_type {
        std::string_view type;
        kind code;
        uint32_t parameters;
    };
    static constexpr installation_type kTypes[] = {
        {"rooftop_hvac_unit", kUnit, 3},
        {"rooftop_building", kBuilding, 6},
        {"rectangle", kRectangle, 5},
        {"annulus_sector", kSector, 6},
    };
    for (uint64_t i = 0; i < installations.Count(); ++i) {
        const tm_airport_pd_roof_installation& installation = installations[i];
        const installation_type* type = nullptr;
        // The scan keeps the last matching entry.
        for (const installation_type& candidate : kTypes) {
            if (installation.type.View() == candidate.type) type = &candidate;
        }
        // Installations of an unknown type are skipped without any report.
        if (type == nullptr) continue;
        const auto& p = installation.params;
        bool usable = p.Count() >= type->parameters;
        if (usable && type->code == kBuilding) usable = p[2] > 0 && p[3] > 0 && p[4] > 0;
        if (usable && type->code == kRectangle) usable = p[2] > 0 && p[3] > 0;
        // A sector needs only inner >= 0 and outer > 0; an outer radius not beyond the inner one
        // passes here and places nothing later.
        if (usable && type->code == kSector) usable = p[2] >= 0 && p[3] > 0;
        if (!usable) {
            constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
            // With fewer than two parameters the place is NaN, so TellBuildingProblem reports at
            // the building's own place.
            const vector2_float64 place = {p.Count() >= 2 ? p[0] : kNone, p.Count() >= 2 ? p[1] : kNone};
            TellBuildingProblem(
                target, kTmProblemLeftOut, false, &place,
                ProblemText("roof installation %u '%s' needs %u parameters with sizes above 0", i,
                            installation.type, type->parameters)
                    .View(),
                "skipped");
            continue;
        }
        std::string_view name;
        vector2_float64 footprint;
        // The collection rotates with t and the installation index: t 2 and i 0 give
        // collection_03.
        RooftopCollectionSize(static_cast<int32_t>((t + 1 + i) % 5), name, footprint);
        const double w = footprint.x;
        const double l = footprint.y;
        const vector2_float64 position = LocalPosition(target.reference, p[0], p[1]);
        switch (type->code) {
            case kUnit: {
                // A unit always places collection_03, whatever the collection index chose. Its
                // heading becomes pi/2 minus the heading in radians, so heading 90 gives 0.
                const double angle = WrapToRange(kTmHalfPi - p[2] * kTmPi / 180, 0, kTmTwoPi);
                PlaceRooftopObject(target.resources, kTmRoofObjectNames[3], ObjectMatrix(position, z, angle),
                                   target.inputs);
                break;
            }
            case kBuilding:
                // The rim always goes to layer 1.
                BuildRooftopBuilding(position, z, p[2], p[3], p[4], p[5], wall_layer, roof_layer, 1, floats,
                                     indices);
                break;
            case kRectangle: {
                // A bearing clockwise from north in degrees becomes a counterclockwise angle from
                // +x: bearing 0 gives 90 degrees and direction (0, 1).
                const double angle = WrapToRange(90 - p[4], 0, 360) * kTmPi / 180;
                vector2_float64 direction = {TmCos(angle), TmSin(angle)};
                direction = direction * (1 / std::sqrt(Dot(direction, direction)));
                const vector2_float64 perpendicular = {-direction.y, direction.x};
                // Margins are footprint multiples plus 10 percent of the rectangle's size, and
                // spacings add 20 percent. A 40 by 20 rectangle of collection_00 has margins of
                // about 11.5 and 5.1.
                PlaceRooftopObjectsInRectangle(target, position, direction, perpendicular, {p[2], p[3]}, z,
                                               footprint, {w * 3 + p[2] * 0.1, l * 1.25 + p[3] * 0.1},
                                               {w * 0.75 + p[2] * 0.2, l * 0.75 + p[3] * 0.2}, name);
                break;
            }
            case kSector: {
                const double first = WrapToRange((90 - p[4]) * kTmPi / 180, 0, kTmTwoPi);
                const double second = WrapToRange((90 - p[5]) * kTmPi / 180, 0, kTmTwoPi);
                const double bearing_difference = std::fabs(p[4] - p[5]);
                PlaceRooftopObjectsInAnnulusSector(
                    target, position, first, second, p[2], p[3], z, footprint,
                    {w * 3 + bearing_difference * 0.1, l * 1.25 + (p[3] - p[2]) * 0.1},
                    {w * 2.75 + bearing_difference * 0.2, l * 0.75 + (p[3] - p[2]) * 0.2}, name);
                break;
            }
        }
    }
}

void TellBuildingProblem(const tmairport_pd_rooftop_target& target, std::string_view kind, bool error,
                         const vector2_float64* place, std::string_view reason,
                         std::string_view consequence) {
    // The given place is used only when it is non-null and finite; otherwise the building's place
    // is used.
    const vector2_float64 where = place && IsFinite(*place) ? *place : target.building_place;
    // A building with an index is reported under "buildings" by that index. Without one, its name
    // leads the text and no collection is given.
    const bool named = target.building_index >= 0;
    tmstring8 words;
    if (!named) {
        words = target.building_name;
        words.AppendString8(": ");
    }
    words.AppendString8(reason);
    TellEntryProblem(nullptr, target.airport_name, kind, error, named ? "buildings" : "",
                     target.building_index, {&where, 1}, words.View(), consequence);
}
