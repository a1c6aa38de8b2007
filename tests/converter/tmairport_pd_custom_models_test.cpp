// Custom models through the export's per-model road: the type table, premade collision meshes in their
// geometry's frame, decal coordinates, ground materials and surface colours from texture names, vertex
// colours turned into weights, scenery objects, and the models that do not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "converter/tmairport_pd_custom_models.h"
#include "custom_model_test_util.h"
#include "generation/tmairport_pd_colors.h"
#include "tests/foundation/log_capture.h"
#include "xgl/tmxglscene_file.h"

namespace tmairport_pd_custom_models_test {

namespace {

using namespace converter_test;
using namespace custom_model_test;

// Degrees-to-radians factor (pi / 180); the lonlat rows expect each given degree value times this,
// e.g. 8.5 degrees gives about 0.14835 radians.
constexpr double kRadians = 0.017453292519943295;

// True only when one captured message equals the text whole; a message that merely contains it
// does not count, so expected lines must match spacing and punctuation exactly.
bool HasLine(const log_capture& log, const std::string& text) {
    const std::vector<std::string> messages = log.Messages();
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

// Linear scan returning the first geometry of that name, or null when there is none; the tests use
// null to show that a collision geometry was taken out of the output.
const tmxglgeometry* FindGeometry(const tmxglscene& scene, std::string_view name) {
    for (uint64 i = 0; i < scene.geometry_list.Count(); ++i) {
        if (scene.geometry_list[i].name.View() == name) return &scene.geometry_list[i];
    }
    return nullptr;
}

// Returns the first uniform of that name, or null; a null result is how the outside material is
// shown to carry no base colour.
const tm_shader_fixed_uniform* FindUniform(const tmxglmaterial& material, std::string_view name) {
    for (const tm_shader_fixed_uniform& uniform : material.uniform_list) {
        if (uniform.uniform_name.View() == name) return &uniform;
    }
    return nullptr;
}

// Checks that the uniform exists and holds exactly four values, then compares each one with no
// tolerance, so the expected colour must come from the same colour helpers the converter uses.
void ExpectColour(const tm_shader_fixed_uniform* uniform, const vector4_float32& colour) {
    ASSERT_NE(uniform, nullptr);
    ASSERT_EQ(uniform->value_list.Count(), 4u);
    EXPECT_EQ(uniform->value_list[0], colour.x);
    EXPECT_EQ(uniform->value_list[1], colour.y);
    EXPECT_EQ(uniform->value_list[2], colour.z);
    EXPECT_EQ(uniform->value_list[3], colour.w);
}

// Sorting the points lexicographically makes the comparison independent of the order in which
// import and welding leave the vertices.
std::vector<std::array<float, 3>> SortedPoints(const tmxglmesh& mesh) {
    std::vector<std::array<float, 3>> points;
    for (const vector3_float32& p : mesh.point_list) points.push_back({p.x, p.y, p.z});
    std::sort(points.begin(), points.end());
    return points;
}

// Each row pairs a model type string with the kind the converter derives from it; any type not in
// the table falls back to the plain object row.
TEST(CustomModelKind, TypeTableGivesObjectTypeTagKindProcessingAndGround) {
    using p = tmcustom_model_processing;
    struct Case {
        const char* type;
        const char* object_type;
        const char* tag_kind;
        tmcustom_model_processing processing;
        bool custom_ground;
        bool collision_meshes;
    };
    const Case cases[] = {
        {"ground", "ground", "ground_with_runway", p::ground_materials, true, true},
        {"ground_mesh", "ground_mesh", "mesh_replacement", p::vertex_colors_to_weights, true, true},
        {"object", "object", "object_solid", p::textured_patches, false, true},
        {"decal", "decal", "decal", p::decal, false, false},
        {"object_transparent_atc", "object_transparent_atc", "object_transparent_atc", p::textured_patches,
         false, true},
        {"object_transparent_bac", "object_transparent_bac", "object_transparent_bac", p::textured_patches,
         false, true},
        {"object_transparent_banc", "object_transparent_banc", "object_transparent_banc", p::textured_patches,
         false, true},
        {"hangar", "object", "object_solid", p::textured_patches, false, true},
        {"", "object", "object_solid", p::textured_patches, false, true},
        // Comparisons are exact: case and length count.
        {"Ground", "object", "object_solid", p::textured_patches, false, true},
        {"decals", "object", "object_solid", p::textured_patches, false, true},
        {"object_transparent", "object", "object_solid", p::textured_patches, false, true},
    };
    // Runs every row through CustomModelKindOf and checks all five fields, so a row that matches
    // the fallback still has to match it in every field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const tmcustom_model_kind kind = CustomModelKindOf(c.type);
        EXPECT_EQ(kind.object_type, c.object_type);
        EXPECT_EQ(kind.tag_kind, c.tag_kind);
        EXPECT_EQ(kind.processing, c.processing);
        EXPECT_EQ(kind.custom_ground, c.custom_ground);
        EXPECT_EQ(kind.collision_meshes, c.collision_meshes);
    }
}

// The premade collision geometry is removed from the output, and its points are moved from its own
// frame through world space into the frame of the geometry that uses it.
TEST(CustomModels, PremadeCollisionMeshIsBroughtIntoItsGeometrysFrame) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    const int32 wall = AddMaterial(model, "wall", "hangar_wall");
    // The hangar: turned half a turn about z and moved by (4, 0, 1).
    AddGeometry(model, "hangar", RotateZThenMove(kTmPi, {4, 0, 1})).patch_list.Add(SquarePatch(2, 0, wall));
    // Its collision geometry: turned a quarter turn and moved by (10, 20, 5).
    AddGeometry(model, "hangar__collision", RotateZThenMove(kTmPi / 2, {10, 20, 5}))
        .patch_list.Add(TrianglePatch({{0, 0, 0}, {1, 0, 0}, {0, 2, 3}}, wall));
    // A geometry without a premade mesh gets one from its own patches, in its own frame.
    AddGeometry(model, "shed", MoveTo({100, 0, 0}))
        .patch_list.Add(TrianglePatch({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, wall));
    // The fixture below reads the model from this folder by name, so the file must be written
    // before the fixture is built.
    SaveModel(folder, "hangar.tgi", model);

    airport_fixture airport(folder);
    const log_capture log;
    // The object type is used because, in the type table, only kinds with collision meshes look
    // for premade meshes.
    ASSERT_TRUE(AddCustomModel(airport.context, Model("hangar", "object")));

    // Two geometries remain, hangar and shed, since the collision geometry is consumed rather than
    // copied.
    ASSERT_EQ(airport.output.geometry_list.Count(), 2u);
    EXPECT_EQ(FindGeometry(airport.output, "hangar__collision"), nullptr);
    const tmxglgeometry* hangar = FindGeometry(airport.output, "hangar");
    ASSERT_NE(hangar, nullptr);
    // World points of the collision triangle: (10, 20, 5), (10, 21, 5), (8, 20, 8); in the hangar's frame
    // (less (4, 0, 1), then half a turn): (-6, -20, 4), (-6, -21, 4), (-4, -20, 7).
    const std::vector<std::array<float, 3>> expected = {{-6, -21, 4}, {-6, -20, 4}, {-4, -20, 7}};
    // Sorted to match the expected list, which is already in lexicographic order.
    const std::vector<std::array<float, 3>> actual = SortedPoints(hangar->mesh_collision);
    ASSERT_EQ(actual.size(), 3u);
    // A tolerance is used because turning half a turn in floating point leaves small errors near
    // zero.
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[i][k], expected[i][k], 1e-5) << i << " " << k;
    }
    // Three indices mean the premade mesh kept its single triangle.
    EXPECT_EQ(hangar->mesh_collision.face_indices_list.Count(), 3u);
    // p is the point count and f the face count of the premade mesh: three points, one face.
    EXPECT_TRUE(HasLine(log, "'hangar' -> using premade collmesh 'hangar__collision' (p=3  f=1)"));

    // Without a premade mesh, the shed's collision mesh keeps its own local points, and the move
    // to (100, 0, 0) does not enter them.
    const tmxglgeometry* shed = FindGeometry(airport.output, "shed");
    ASSERT_NE(shed, nullptr);
    EXPECT_EQ(SortedPoints(shed->mesh_collision),
              (std::vector<std::array<float, 3>>{{0, 0, 0}, {0, 3, 0}, {3, 0, 0}}));
    // The tag is "type_", the kind's tag kind, a space and the model name; here the geometry name
    // and the model name are the same.
    EXPECT_EQ(hangar->tag.View(), "type_object_solid hangar");
}

// With two collision geometries of one name, only the first is used; a collision geometry with no
// matching geometry is dropped.
TEST(CustomModels, CollisionMeshesComeFromTheFirstMatchAndOrphansVanish) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    const int32 wall = AddMaterial(model, "wall", "wall");
    // Geometry a has no transform given, so its collision points are compared unmoved.
    AddGeometry(model, "a").patch_list.Add(SquarePatch(1, 0, wall));
    // The first a__collision, of size 5, is the one expected on a.
    AddGeometry(model, "a__collision").patch_list.Add(TrianglePatch({{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, wall));
    // This second match, of size 7, must not replace the first.
    AddGeometry(model, "a__collision").patch_list.Add(TrianglePatch({{0, 0, 0}, {7, 0, 0}, {0, 7, 0}}, wall));
    // No geometry is named gone, so this one vanishes from the output along with the other
    // collision geometries.
    AddGeometry(model, "gone__collision")
        .patch_list.Add(TrianglePatch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, wall));
    // Suffix in capitals is no collision geometry; it stays as a geometry of its own.
    AddGeometry(model, "b__COLLISION").patch_list.Add(TrianglePatch({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, wall));
    // Saved as m.tgi so the model name m finds it.
    SaveModel(folder, "m.tgi", model);

    airport_fixture airport(folder);
    ASSERT_TRUE(AddCustomModel(airport.context, Model("m", "object")));
    // The two remaining geometries are a and b__COLLISION; every lower-case collision geometry has
    // been removed.
    ASSERT_EQ(airport.output.geometry_list.Count(), 2u);
    const tmxglgeometry* a = FindGeometry(airport.output, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SortedPoints(a->mesh_collision),
              (std::vector<std::array<float, 3>>{{0, 0, 0}, {0, 5, 0}, {5, 0, 0}}));
    EXPECT_NE(FindGeometry(airport.output, "b__COLLISION"), nullptr);
}

// Calls the two steps directly: SetApartCollisionGeometries takes collision geometries out of a
// scene, and ExtractCollisionMesh looks one up for a geometry, either by exact name or with prefix
// matching allowed.
TEST(CustomModels, ExtractCollisionMeshMatchesByNameOrByPrefixInListOrder) {
    tmxglscene scene;
    // Builds a geometry holding one triangle (0,0,0), (size,0,0), (0,size,0) with positions only;
    // point 1 then has x equal to size, which shows which collision geometry was matched.
    const auto add = [&scene](std::string_view name, double size) {
        tmxglgeometry& geometry = *scene.geometry_list.AddDefault();
        geometry.name = Text8(name);
        tmxglpatch patch;
        const float f = static_cast<float>(size);
        for (const float v : {0.0f, 0.0f, 0.0f, f, 0.0f, 0.0f, 0.0f, f, 0.0f}) patch.vertices.Add(v);
        for (const uint32 index : {0u, 1u, 2u}) patch.index_list.Add(index);
        // Attribute slot 0 holds three floats at offset 0, and the vertex stride vf_size is also
        // 3.
        patch.vertex_attrib_size[0] = 3;
        patch.vertex_attrib_offset[0] = 0;
        patch.vf_size = 3;
        patch.num_faces = 1;
        geometry.patch_list.Add(std::move(patch));
    };
    add("tower_long_name_part", 1);
    add("tower_long_name_1234567890123456", 2);  // its name less 16 characters begins "tower_long_name_part"
    add("tower_long_name_part__collision", 3);
    add("short__collision", 4);  // 16 characters: no prefix left
    // The two __collision geometries are moved out of the scene and into the returned set, leaving
    // the two tower geometries behind.
    const tmcollision_geometries collisions = SetApartCollisionGeometries(scene);
    ASSERT_EQ(collisions.Count(), 2u);
    ASSERT_EQ(scene.geometry_list.Count(), 2u);

    // prefix_match is passed through to ExtractCollisionMesh; size is the expected x of point 1
    // when a mesh is found.
    struct Case {
        const char* geometry;
        bool prefix_match;
        bool found;
        float size;
    };
    // The exact-name lookup finds size 3 for the tower and size 4 for short; the long numbered
    // name finds nothing by exact name; other finds nothing even with prefix matching.
    const Case cases[] = {
        {"tower_long_name_part", false, true, 3},
        {"tower_long_name_part", true, true, 3},
        {"tower_long_name_1234567890123456", false, false, 0},
        {"short", false, true, 4},
        {"other", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.geometry) + (c.prefix_match ? " prefix" : ""));
        // A fresh geometry for each row starts with an empty collision mesh, so a failed lookup
        // can be shown to leave it empty.
        tmxglgeometry geometry;
        geometry.name = Text8(c.geometry);
        EXPECT_EQ(ExtractCollisionMesh(geometry, c.prefix_match, collisions), c.found);
        if (c.found) {
            ASSERT_EQ(geometry.mesh_collision.point_list.Count(), 3u);
            // 3 means the triangle came from tower_long_name_part__collision, and 4 means it came
            // from short__collision.
            EXPECT_EQ(geometry.mesh_collision.point_list[1].x, c.size);
        } else {
            EXPECT_TRUE(geometry.mesh_collision.point_list.IsEmpty());
        }
    }
}

// A decal keeps only textured patches, gets texture coordinates of half its x and y positions in
// slot 5, and gets no collision mesh.
TEST(CustomModels, DecalGetsHalvedPositionsInSlotFiveLosesUntexturedPatchesAndHasNoCollisionMesh) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    const int32 paint = AddMaterial(model, "paint", "paint");
    // An empty texture name counts as untextured, so this patch is dropped from a decal.
    const int32 bare = AddMaterial(model, "bare", "");
    tmxglgeometry_impexp& geometry = AddGeometry(model, "marks");
    geometry.patch_list.Add(SquarePatch(4, 0, paint));
    geometry.patch_list.Add(SquarePatch(6, 0, bare));
    // Material index -1 means no material at all, so this patch is dropped as well.
    geometry.patch_list.Add(SquarePatch(8, 0, -1));
    SaveModel(folder, "marks.tgi", model);

    airport_fixture airport(folder);
    ASSERT_TRUE(AddCustomModel(airport.context, Model("marks", "decal")));
    ASSERT_EQ(airport.output.geometry_list.Count(), 1u);
    const tmxglgeometry& marks = airport.output.geometry_list[0];
    ASSERT_EQ(marks.patch_list.Count(), 1u);
    const tmxglpatch& patch = marks.patch_list[0];
    // Slot 5 carries two components; the test reads only x and y from the four-float result.
    ASSERT_TRUE(patch.HasAttribute(5));
    EXPECT_EQ(patch.vertex_attrib_size[5], 2);
    ASSERT_EQ(patch.VertexCount(), 4u);
    for (uint32 v = 0; v < patch.VertexCount(); ++v) {
        const vector3_float32 p = patch.GetPosition(v);
        const vector4_float32 uv = patch.GetAttribute5(v);
        // A vertex at (x, y) gets coordinates (x/2, y/2), e.g. a corner at (4, 4) would get (2,
        // 2).
        EXPECT_EQ(uv.x, 0.5f * p.x);
        EXPECT_EQ(uv.y, 0.5f * p.y);
    }
    // Not optimised: the triangle list stays.
    EXPECT_EQ(patch.index_list.Count(), 6u);
    // The decal kind has no collision meshes, so none is built even from its own patches.
    EXPECT_TRUE(marks.mesh_collision.point_list.IsEmpty());
    EXPECT_EQ(marks.tag.View(), "type_decal marks");
    // Each model that is added also adds one scenery object of the model's type.
    ASSERT_EQ(airport.context.scenery_objects.Count(), 1u);
    EXPECT_EQ(airport.context.scenery_objects[0].type.View(), "decal");
    // Only the ground and ground_mesh kinds set custom_ground.
    EXPECT_FALSE(airport.context.custom_ground);
}

// For a ground model, a material's name and texture name choose its shader hint, its texture and
// its base colour; the markers in the names are matched without regard to case.
TEST(CustomModels, GroundMaterialsGetRunwayAndOutsideShadersAndSurfaceColours) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    // The material name marks the runway; the texture name gives the surface "std" and brightness
    // digits "09".
    const int32 runway = AddMaterial(model, "Main__AIRPORT__Runway", "asphalt__typestd__Brightness09");
    // An outside material keeps neither its texture nor a base colour.
    const int32 outside = AddMaterial(model, "field__Airport__OUTSIDE", "grass__typegrass__brightness03");
    // The apron texture gives a variation level of 3 and a trailing "_b" that is added back to the
    // texture name.
    const int32 apron = AddMaterial(model, "ramp__airport__apron", "concrete__TYPEx__variation03_b");
    const int32 plain = AddMaterial(model, "other", "");
    // Legacy material: no texture, and a shader hint given in advance that the converter replaces.
    const int32 old_shader = AddMaterial(model, "legacy", "", "terrain_rwy_t1g1r0d1d1");
    tmxglgeometry_impexp& geometry = AddGeometry(model, "ground");
    for (const int32 material : {runway, outside, apron, plain, old_shader}) {
        geometry.patch_list.Add(SquarePatch(10, material, material));
    }
    SaveModel(folder, "field.tgi", model);

    airport_fixture airport(folder);
    ASSERT_TRUE(AddCustomModel(airport.context, Model("field", "ground")));
    EXPECT_TRUE(airport.context.custom_ground);
    // The materials stay in the order they were added, so indices 0 to 4 below are runway,
    // outside, apron, plain and legacy.
    ASSERT_EQ(airport.output.material_list.Count(), 5u);
    // Untextured patches stay in a ground model.
    ASSERT_EQ(airport.output.geometry_list.Count(), 1u);
    EXPECT_EQ(airport.output.geometry_list[0].patch_list.Count(), 5u);
    EXPECT_EQ(airport.output.geometry_list[0].tag.View(), "type_ground_with_runway field");
    // The ground kind builds a collision mesh from the model's own patches.
    EXPECT_FALSE(airport.output.geometry_list[0].mesh_collision.point_list.IsEmpty());

    tmxglmaterial& m_runway = airport.output.material_list[0];
    // The runway hint differs from the plain ground hint "terrain_rwy_t1g1r0d0d1" in one digit.
    EXPECT_EQ(m_runway.shader_hint.View(), "terrain_rwy_t1g1r0d0d1");
    ASSERT_EQ(m_runway.texture_list.Count(), 1u);
    // The brightness digits "09" give level 9, clamped to 7; the texture is the name without the surface.
    EXPECT_EQ(Std(m_runway.texture_list[0].GetTextureName().ToString8()), "asphalt");
    // Clamping in S is expected to be off on the rewritten runway texture.
    EXPECT_EQ(m_runway.texture_list[0].GetClampS(), false);
    ExpectColour(FindUniform(m_runway, "base_color"), BaseColorFromBrightnessLevel("std", 7));

    tmxglmaterial& m_outside = airport.output.material_list[1];
    // An outside material gets its own hint and loses its texture and base colour.
    EXPECT_EQ(m_outside.shader_hint.View(), "terrain_rwy_t1g0r0d0d0");
    EXPECT_TRUE(m_outside.texture_list.IsEmpty());
    EXPECT_EQ(FindUniform(m_outside, "base_color"), nullptr);

    tmxglmaterial& m_apron = airport.output.material_list[2];
    EXPECT_EQ(m_apron.shader_hint.View(), "terrain_rwy_t1g1r0d0d1");
    // "concrete" is the part before "__TYPE"; "_b" is whatever follows the variation digits.
    EXPECT_EQ(Std(m_apron.texture_list[0].GetTextureName().ToString8()), "concrete_b");
    ExpectColour(FindUniform(m_apron, "base_color"), BaseColorFromVariation(3));

    // A material with no parsed name gets white as its base colour.
    ExpectColour(FindUniform(airport.output.material_list[3], "base_color"), {1, 1, 1, 1});
    // The legacy hint is replaced by the plain ground hint and its base colour is set to white.
    EXPECT_EQ(airport.output.material_list[4].shader_hint.View(), "terrain_rwy_t1g1r0d0d1");
    ExpectColour(FindUniform(airport.output.material_list[4], "base_color"), {1, 1, 1, 1});

    ASSERT_EQ(airport.context.scenery_objects.Count(), 1u);
    EXPECT_EQ(airport.context.scenery_objects[0].type.View(), "ground");
}

// Each row parses one texture name: on success the part before "__type" plus whatever follows the
// level digits is the new name, and the colour comes from the surface's brightness level or from
// the variation level.
TEST(CustomModels, TextureNameRewriteReadsSurfaceAndLevelWithinTheName) {
    struct Case {
        const char* name;
        bool matched;
        const char* new_name;
        const char* surface;  // brightness colour of this surface; null: variation colour
        int level;
    };
    // Worked row: in "asphalt__typestd__brightness06x" the surface is "std" and the level is 6,
    // and "x" is added to "asphalt". Levels above 7 clamp to 7, a negative sign gives 0, and a
    // name with no digits gives level 0.
    const Case cases[] = {
        {"asphalt__typestd__brightness06x", true, "asphaltx", "std", 6},
        {"a__TYPEblue__BRIGHTNESS05", true, "a", "blue", 5},
        {"a__typeblue__brightness09", true, "a", "blue", 7},
        {"a__typeblue__brightness-3", true, "a", "blue", 0},
        {"a__typeblue__brightness7", true, "a", "blue", 7},  // one digit, cut by the end of the name
        {"a__typeblue__brightness", true, "a", "blue", 0},   // no digits: no number
        {"a__type__brightness04", true, "a", "", 4},
        {"g__typex__variation05_c", true, "g_c", nullptr, 5},
        {"g__typex__variation", true, "g", nullptr, 0},
        {"g__brightness04__typex__variation02", true, "g__brightness04", nullptr, 2},  // brightness first
        {"__typestd__brightness04", false, "", "", 0},  // "__type" opens the name
        {"plain", false, "", "", 0},
        {"a__typestd", false, "", "", 0},
        {"a__brightness04__typestd", false, "", "", 0},
        {"", false, "", "", 0},
    };
    // Names that fail must leave both outputs untouched; names that succeed must match the
    // expected name and all four colour components exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sentinel values prove that a failed parse writes nothing.
        tmstring8 new_name = Text8("untouched");
        vector4_float32 colour{-1, -1, -1, -1};
        EXPECT_EQ(ParseCustomModelTextureName(c.name, new_name, colour), c.matched);
        if (!c.matched) {
            EXPECT_EQ(Std(new_name), "untouched");
            EXPECT_EQ(colour.x, -1);
            continue;
        }
        EXPECT_EQ(Std(new_name), c.new_name);
        const vector4_float32 expected =
            c.surface ? BaseColorFromBrightnessLevel(c.surface, c.level) : BaseColorFromVariation(c.level);
        EXPECT_EQ(colour.x, expected.x);
        EXPECT_EQ(colour.y, expected.y);
        EXPECT_EQ(colour.z, expected.z);
        EXPECT_EQ(colour.w, expected.w);
    }
}

// A ground_mesh model loses its four-component vertex colour in slot 2 and gains two weights in
// slot 3.
TEST(CustomModels, GroundMeshTurnsVertexColoursIntoTwoWeights) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    const int32 grass = AddMaterial(model, "grass", "grass");
    // Position and a colour in slot 2 (four components) derived from the position, so that the vertices
    // can be recognised after the import's reordering: c = (0.1 x, 0.2, 0.3, 0.05 y).
    tmxglpatch_impexp patch = PatchWithLayout({3, 0, 4}, grass);
    // Corners of a 4 by 6 rectangle; for example, (4, 6, 0) gets colour (0.4, 0.2, 0.3, 0.3).
    const vector3_float64 corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 6, 0}, {0, 6, 0}};
    for (const vector3_float64& p : corners)
        AddVertex(patch, {p.x, p.y, p.z, 0.1 * p.x, 0.2, 0.3, 0.05 * p.y});
    // Two triangles share the diagonal from corner 0 to corner 2, so the weld leaves four
    // vertices.
    AddTriangle(patch, 0, 1, 2);
    AddTriangle(patch, 0, 2, 3);
    AddGeometry(model, "mesh").patch_list.Add(std::move(patch));
    SaveModel(folder, "blend.tgi", model);

    airport_fixture airport(folder);
    const log_capture log;
    ASSERT_TRUE(AddCustomModel(airport.context, Model("blend", "ground_mesh")));
    // The whole log line must match, including the two spaces and the "1." step marker.
    EXPECT_TRUE(HasLine(
        log, "custom_model 'blend':  type='ground_mesh' -> 1.  converting vertex colors to 2 weights"));
    EXPECT_TRUE(airport.context.custom_ground);
    ASSERT_EQ(airport.output.geometry_list.Count(), 1u);
    const tmxglpatch& out = airport.output.geometry_list[0].patch_list[0];
    EXPECT_FALSE(out.HasAttribute(2));
    ASSERT_TRUE(out.HasAttribute(3));
    EXPECT_EQ(out.vertex_attrib_size[3], 2);
    // The stride is 5: three position floats plus two weights.
    EXPECT_EQ(out.vf_size, 5);
    ASSERT_EQ(out.VertexCount(), 4u);
    for (uint32 v = 0; v < out.VertexCount(); ++v) {
        const vector3_float32 p = out.GetPosition(v);
        const vector4_float32 w = out.GetAttribute(3, v);
        // The first weight is 1 minus the colour's fourth component, and the second is its first
        // component; green and blue are dropped. At (4, 6) that gives 0.7 and 0.4.
        EXPECT_FLOAT_EQ(w.x, 1.0f - static_cast<float>(0.05 * p.y)) << v;
        EXPECT_FLOAT_EQ(w.y, static_cast<float>(0.1 * p.x)) << v;
    }
    EXPECT_EQ(airport.output.geometry_list[0].tag.View(), "type_mesh_replacement blend");
    EXPECT_EQ(airport.context.scenery_objects[0].type.View(), "ground_mesh");
}

// Positions are turned from degrees into radians only for the exact string "lonlat"; every other
// coordinate system, including "LonLat", keeps the values as given.
TEST(CustomModels, SceneryObjectCarriesThePositionInRadiansOnlyForLonLat) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    AddGeometry(model, "box").patch_list.Add(SquarePatch(1, 0, AddMaterial(model, "m", "t")));
    SaveModel(folder, "box.tgi", model);

    struct Case {
        const char* coordinate_system;
        vector2_float64 position;
        vector2_float64 expected;
    };
    const Case cases[] = {
        {"lonlat", {8.5, 47.4}, {8.5 * kRadians, 47.4 * kRadians}},
        {"flat", {0.148, 0.827}, {0.148, 0.827}},
        {"web_mercator", {68523.64, 46154.16}, {68523.64, 46154.16}},
        {"swiss", {2600000, 1200000}, {2600000, 1200000}},
        {"LonLat", {8.5, 47.4}, {8.5, 47.4}},
    };
    // One fixture serves all five adds, so scenery objects and geometries build up in the order of
    // the rows.
    airport_fixture airport(folder);
    for (const Case& c : cases) {
        // Arguments after the type are the coordinate system, the 2D position and the height,
        // 431.5.
        ASSERT_TRUE(
            AddCustomModel(airport.context, Model("box", "object", c.coordinate_system, c.position, 431.5)));
    }
    ASSERT_EQ(airport.context.scenery_objects.Count(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].coordinate_system);
        const tmsimulator_scenery_object& object = airport.context.scenery_objects[i];
        EXPECT_EQ(object.type.View(), "object");
        EXPECT_EQ(object.tag.View(), "box");
        // The scenery object refers to the model by its tag and carries no geometry of its own.
        EXPECT_TRUE(object.geometry.IsEmpty());
        EXPECT_EQ(object.position.x, cases[i].expected.x);
        EXPECT_EQ(object.position.y, cases[i].expected.y);
        EXPECT_EQ(object.position.z, 431.5);
        EXPECT_EQ(object.coordinate_system.View(), cases[i].coordinate_system);
        // Every custom model object is expected to carry an autoheight override of 1.
        EXPECT_EQ(object.autoheight_override, 1);
    }
    // Two models of one name are merged and tagged alike.
    EXPECT_EQ(airport.output.geometry_list.Count(), std::size(cases));
    EXPECT_EQ(airport.output.geometry_list[0].tag.View(), airport.output.geometry_list[1].tag.View());
    // custom_models counts every add, here five.
    EXPECT_EQ(airport.context.custom_models, std::size(cases));
}

TEST(CustomModels, ModelFilesAreFoundWhateverTheirCaseAndTheTgiComesFirst) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    AddGeometry(model, "from_tgi").patch_list.Add(SquarePatch(1, 0, AddMaterial(model, "m", "t")));
    SaveModel(folder, "Hangar.TGI", model);
    // A scene file beside it is not read while the interchange file holds bytes.
    tmxglscene other;
    tmxglgeometry_virtual marker;
    marker.name = Text8("from_tmb");
    other.AddVirtualGeometry(marker);
    // The same marker scene is written for both models; only shed's empty .tgi lets it be read.
    ASSERT_TRUE(SaveScene(Path(folder / "hangar.tmb"), other, false, true));
    ASSERT_TRUE(SaveScene(Path(folder / "shed.tmb"), other, false, true));
    WriteFile(folder / "shed.tgi", "");  // empty: the scene file is read instead

    airport_fixture airport(folder);
    // Model name "hangar" finds "Hangar.TGI"; finding no virtual geometry shows hangar.tmb was not
    // read.
    ASSERT_TRUE(AddCustomModel(airport.context, Model("hangar", "object")));
    ASSERT_EQ(airport.output.geometry_list.Count(), 1u);
    EXPECT_EQ(airport.output.geometry_list[0].name.View(), "from_tgi");
    EXPECT_TRUE(airport.output.virtual_geometry_list.IsEmpty());

    ASSERT_TRUE(AddCustomModel(airport.context, Model("shed", "object")));
    ASSERT_EQ(airport.output.virtual_geometry_list.Count(), 1u);
    EXPECT_EQ(airport.output.virtual_geometry_list[0].name.View(), "from_tmb");
    // The kind's tag is applied to virtual geometries too.
    EXPECT_EQ(airport.output.virtual_geometry_list[0].tag.View(), "type_object_solid shed");
}

// Each failing case returns false, logs exactly its expected lines and adds no scenery object,
// geometry or material.
TEST(CustomModels, ModelsThatDoNotLoadAddNothing) {
    const scratch_folder folder;
    WriteFile(folder / "broken.tgi", "not a property file");
    WriteFile(folder / "broken.tmb", "not read either");
    WriteFile(folder / "empty.tgi", "");
    WriteFile(folder / "empty.tmb", "");
    WriteFile(folder / "empty_tgi.tgi", "");
    // A directory named like a model file cannot be read as one.
    fs::create_directories(folder / "folder.tgi");
    // A model holding only reference geometries loads but has nothing to place.
    tmxglscene_impexp only_references;
    only_references.reference_geometry_list.AddDefault()->name = Text16("copy");
    SaveModel(folder, "references.tgi", only_references);

    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    // Joining an empty name gives the folder path with a trailing separator, so base plus a file
    // name matches the paths in the messages.
    const std::string base = folder / "";
    const std::string kBroken =
        "it is neither text, compressed nor binary property data (it starts with \"not a property f\"...)";
    // Broken gives two errors and the .tmb file is never tried; the two empty cases report each
    // file separately; references fails with no message; a name containing ".." is refused before
    // any file is looked up.
    const Case cases[] = {
        {"missing",
         {"ERROR:  (custom model 'missing' of airport 'xtst':  neither '" + base + "missing.tgi' nor '" +
          base + "missing.tmb' found)"}},
        {"broken",
         {"ERROR:  (error loading file '" + base + "broken.tgi': " + kBroken + ")",
          "ERROR:  (error loading geometry '" + base + "broken.tgi': " + kBroken + ")"}},
        {"empty",
         {"ERROR:  (custom model 'empty' of airport 'xtst':  '" + base + "empty.tgi' is empty, '" + base +
          "empty.tmb' is empty)"}},
        {"empty_tgi",
         {"ERROR:  (custom model 'empty_tgi' of airport 'xtst':  '" + base + "empty_tgi.tgi' is empty, '" +
          base + "empty_tgi.tmb' not found)"}},
        {"folder",
         {"ERROR:  (custom model 'folder' of airport 'xtst':  '" + base +
          "folder.tgi' cannot be read: Is a directory, '" + base + "folder.tmb' not found)"}},
        {"references", {}},
        {"../outside", {"ERROR:  (unsafe file name '../outside.tgi': '..' component)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row lets every count below start from zero.
        airport_fixture airport(folder);
        const log_capture log;
        EXPECT_FALSE(AddCustomModel(airport.context, Model(c.name, "object")));
        EXPECT_EQ(log.Messages(), c.lines);
        // The model is counted even though it added nothing.
        EXPECT_EQ(airport.context.custom_models, 1u);
        EXPECT_TRUE(airport.context.scenery_objects.IsEmpty());
        EXPECT_TRUE(airport.output.geometry_list.IsEmpty());
        EXPECT_TRUE(airport.output.material_list.IsEmpty());
    }
}

// A model file holding one patch with nothing in it (no vertices, no indices, vertex size 0) loses only that
// patch, with its warning: the model with its other patches is placed.
TEST(CustomModels, EmptyPatchIsDroppedAndTheModelKept) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    tmxglgeometry_impexp& body = AddGeometry(model, "body");
    body.patch_list.Add(SquarePatch(1, 0, AddMaterial(model, "m", "t")));
    // An empty default patch is added as patch 1, after the square patch.
    body.patch_list.AddDefault();
    SaveModel(folder, "hollow.tgi", model);

    airport_fixture airport(folder);
    const log_capture log;
    EXPECT_TRUE(AddCustomModel(airport.context, Model("hollow", "object")));
    // The warning names the patch by its index in the geometry and gives the file's full path.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"WARNING:  patch 1 of geometry 'body' in '" + (folder / "hollow.tgi") +
                                       "' has no indices or no vertices, dropped"});
    ASSERT_EQ(airport.output.geometry_list.Count(), 1u);
    EXPECT_EQ(airport.output.geometry_list[0].name.View(), "body");
    // Only the square patch remains.
    EXPECT_EQ(airport.output.geometry_list[0].patch_list.Count(), 1u);
    EXPECT_EQ(airport.context.scenery_objects.Count(), 1u);
}

// If welding leaves any patch empty, the whole model is refused, and anything added by earlier
// models stays.
TEST(CustomModels, ModelWhoseWeldLeavesAPatchEmptyIsDroppedWhole) {
    const scratch_folder folder;
    tmxglscene_impexp model;
    const int32 m = AddMaterial(model, "m", "t");
    AddGeometry(model, "good").patch_list.Add(SquarePatch(1, 0, m));
    // Every triangle degenerate: two corners at one point.
    AddGeometry(model, "flat").patch_list.Add(TrianglePatch({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, m));
    SaveModel(folder, "bad.tgi", model);
    tmxglscene_impexp good;
    // A good model is loaded first so the output has contents that a later failure must not
    // disturb.
    AddGeometry(good, "fine").patch_list.Add(SquarePatch(1, 0, AddMaterial(good, "m", "t")));
    SaveModel(folder, "fine.tgi", good);

    airport_fixture airport(folder);
    ASSERT_TRUE(AddCustomModel(airport.context, Model("fine", "object")));
    // Captured after the first add, so only messages from the bad model are compared.
    const log_capture log;
    // It is added as ground so the check below shows custom_ground is not set for a model that is
    // refused.
    EXPECT_FALSE(AddCustomModel(airport.context, Model("bad", "ground")));
    // The expected messages are the error followed by an empty line.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "ERROR:  (bad geometry '" + (folder / "bad.tgi") + "' for 'flat')", ""}));
    ASSERT_EQ(airport.output.geometry_list.Count(), 1u);
    EXPECT_EQ(airport.output.geometry_list[0].name.View(), "fine");
    EXPECT_EQ(airport.context.scenery_objects.Count(), 1u);
    // The failed ground model leaves custom_ground false, while the earlier object model stays
    // placed.
    EXPECT_FALSE(airport.context.custom_ground);
}

}  // namespace

}  // namespace tmairport_pd_custom_models_test
