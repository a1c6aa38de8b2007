/*
 * Builds small mesh scenes for resource tests. A helper adds one mesh input with a name, a
 * material, a fixed shader hint and the plain vertex format. The one-triangle builder adds one
 * geometry per name, and the rooftop scene reuses it with five names. The taxi-sign scene builds a
 * single geometry from four side quads.
 */
#include "tests/common/tmtest_resource_scenes.h"

#include <cmath>
#include <string>

#include "foundation/tmmath.h"
#include "planar/tmshape_append.h"
#include "planar/tmvertex_append.h"

namespace {

// Returns a reference into inputs so the caller can append vertices and indices to the new mesh.
tmxglmesh_data& AddInput(tmlist<tmxglmesh_data>& inputs, std::string_view name, std::string_view material) {
    tmxglmesh_data& input = inputs.Emplace();
    input.name = tmstring8::FromView(name);
    input.material_name = tmstring8::FromView(material);
    input.shader_hint = tmstring8::InitFromCString("terrain_bldg");
    input.format = PlainVertexFormat();
    return input;
}

}  // namespace

tmxglscene TmTestOneTriangleResources(std::initializer_list<std::string_view> names) {
    tmxglscene scene;
    for (const std::string_view name : names) {
        // A fresh list per name, so each geometry holds exactly one mesh input.
        tmlist<tmxglmesh_data> inputs;
        tmxglmesh_data& input = AddInput(inputs, name, name);
        // The corners are (0,0,0), (1,0,0) and (0,1,0), each with a +z normal and a uv equal to
        // its x and y.
        AppendVertex({0, 0, 0}, {0, 0, 1}, {0, 0}, input.vertices);
        AppendVertex({1, 0, 0}, {0, 0, 1}, {1, 0}, input.vertices);
        AppendVertex({0, 1, 0}, {0, 0, 1}, {0, 1}, input.vertices);
        AppendTriangleIndices(0, 1, 2, input.indices);
        scene.AddGeometry(tmstring8::FromView(name), matrix4_float64::Identity(), inputs, false);
    }
    return scene;
}

// Yields five geometries, collection_00 to collection_04, each using the material of the same
// name.
tmxglscene TmTestRooftopResources() {
    return TmTestOneTriangleResources(
        {"collection_00", "collection_01", "collection_02", "collection_03", "collection_04"});
}

tmxglscene TmTestTaxiSignResources() {
    // A quarter turn is pi/2 radians.
    constexpr double kQuarterTurn = 1.5707963267948966;
    constexpr double kRadius = 0.03;
    tmxglscene scene;
    tmlist<tmxglmesh_data> inputs;
    tmxglmesh_data& input = AddInput(inputs, "taxisign_support", "taxisign_support_mat");
    // Each quad spans a quarter turn at radius 0.03, from z = -0.25 to 0. For example, k = 1 runs
    // from (0, 0.03) to (-0.03, 0).
    for (int k = 0; k < 4; ++k) {
        const double a = k * kQuarterTurn, b = a + kQuarterTurn;
        // The normal is horizontal and shared by the quad's four corners, so each side is
        // flat-shaded.
        const vector3_float64 n = {TmCos(a + 0.785), TmSin(a + 0.785), 0};
        const tmshape_vertex quad[4] = {{{kRadius * TmCos(a), kRadius * TmSin(a), -0.25}, n, {0, 0}},
                                        {{kRadius * TmCos(b), kRadius * TmSin(b), -0.25}, n, {1, 0}},
                                        {{kRadius * TmCos(b), kRadius * TmSin(b), 0}, n, {1, 1}},
                                        {{kRadius * TmCos(a), kRadius * TmSin(a), 0}, n, {0, 1}}};
        AppendQuad(quad, input.vertices, input.indices);
    }
    // All four quads go into one geometry with an identity transform.
    scene.AddGeometry(tmstring8::InitFromCString("taxisign_support"), matrix4_float64::Identity(), inputs,
                      false);
    return scene;
}
