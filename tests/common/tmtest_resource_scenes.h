#pragma once
// Resource scenes in place of the resource meshes for the generators' tests, fuzz targets and benchmarks
// (the library tmtest_generation): small models under the geometry names the generators look up, each with
// plain vertices (position, normal, texture coordinates) and the shader hint "terrain_bldg". Every call
// builds a new scene; any thread.

#include <initializer_list>
#include <string_view>

#include "xgl/tmxglscene.h"

// One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) in metres, facing up, under each name, with a material of
// the same name.
tmxglscene TmTestOneTriangleResources(std::initializer_list<std::string_view> names);

// The five rooftop collections "collection_00" to "collection_04", one triangle each.
tmxglscene TmTestRooftopResources();

// "taxisign_support" with the material "taxisign_support_mat": a post of four sides, corners 0.03 m from its
// axis, reaching from the sign's origin 0.25 m down.
tmxglscene TmTestTaxiSignResources();
