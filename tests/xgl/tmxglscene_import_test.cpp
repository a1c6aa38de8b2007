// Custom geometry import: files that import nothing, virtual names, smoothing only where asked, welding,
// the bad geometry failure (output untouched) and the optional strips.

#include "xgl/tmxglscene_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/xgl/mesh_patch_test_util.h"
#include "tests/xgl/xgl_files_test_util.h"
#include "tests/xgl/xgl_test_util.h"
#include "xgl/tmxglmesh_check.h"

namespace tmxglscene_import_test {

namespace {

// A patch of position (slot 0), normal (slot 1) and uv (slot 2), 8 values a vertex, without material.
tmxglpatch_impexp ImpexpPatch() {
    // Slot 0 takes offset 0, slot 1 offset 3 and slot 2 offset 6, which fills the 8 values. The
    // other five slots keep offset -1.
    tmxglpatch_impexp patch;
    patch.material_id = -1;
    patch.vertex_format_size = 8;
    for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    const int32 sizes[3] = {3, 3, 2};
    for (int s = 0, offset = 0; s < 3; offset += sizes[s], ++s) {
        patch.vertex_attrib_size[s] = sizes[s];
        patch.vertex_attrib_offset[s] = offset;
    }
    return patch;
}

// One triangle, every corner its own vertex: positions a, b, c, one normal, one face attribute.
void AddSoupTriangle(tmxglpatch_impexp& patch, const double (&corners)[3][3], const double (&normal)[3],
                     uint32 attribute) {
    // Each corner gets its own vertex, and its index equals the index count before the add, so
    // triangles never share vertices. The uv is the position's x and y times 0.25, so corners at
    // equal positions also have equal uvs. Only the normal can stop them welding.
    for (int k = 0; k < 3; ++k) {
        const double* p = corners[k];
        const double v[8] = {p[0], p[1], p[2], normal[0], normal[1], normal[2], p[0] * 0.25, p[1] * 0.25};
        patch.vertex_list.AppendRange(v, 8);
        patch.index_list.Add(static_cast<uint32>(patch.index_list.Count()));
    }
    patch.face_attrib_list.Add(attribute);
    // Both counts are recomputed from the list lengths after every triangle, so they stay in step
    // however many triangles are added.
    patch.num_faces = static_cast<uint32>(patch.index_list.Count() / 3);
    patch.num_vertices = static_cast<uint32>(patch.vertex_list.Count() / 8);
}

// side x side quads of a flat grid as a soup (the way modelling tools export).
tmxglpatch_impexp GridSoup(uint32 side) {
    tmxglpatch_impexp patch = ImpexpPatch();
    for (uint32 y = 0; y < side; ++y) {
        for (uint32 x = 0; x < side; ++x) {
            // Each unit quad is split into two triangles, which gives 2 * side * side faces. For
            // side 10 that is 200 faces and 1200 soup vertices, which should weld to the 11 x 11 =
            // 121 grid points.
            const double x0 = x, y0 = y, x1 = x + 1.0, y1 = y + 1.0;
            AddSoupTriangle(patch, {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}}, {0, 0, 1}, 0);
            AddSoupTriangle(patch, {{x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, {0, 0, 1}, 0);
        }
    }
    return patch;
}

// count triangles far apart from one another.
tmxglpatch_impexp Scattered(uint32 count) {
    tmxglpatch_impexp patch = ImpexpPatch();
    for (uint32 t = 0; t < count; ++t) {
        // At a spacing of 5, each unit triangle is at least 4 units from the next, so no corner
        // coincides with another triangle's corner.
        const double x = 5.0 * t;
        AddSoupTriangle(patch, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {0, 0, 1}, 0);
    }
    return patch;
}

tmxglgeometry_impexp& AddGeometry(tmxglscene_impexp& model, const char* name) {
    tmxglgeometry_impexp& geometry = *model.geometry_list.AddDefault();
    geometry.name = S16(name);
    return geometry;
}

tmfilename Save(const scratch_folder& scratch, tmxglscene_impexp& model, const char* name) {
    const tmfilename path = scratch.File(name);
    // EXPECT rather than ASSERT, so the path is still returned after a failed save and the import
    // that follows fails visibly.
    EXPECT_TRUE(SaveGeometryImpexp(model, tmfilename(), path));
    return path;
}

// An output scene with something in it, to see whether it was replaced.
tmxglscene Occupied() {
    tmxglscene scene;
    tmxglgeometry_virtual marker;
    marker.name = S8("previous");
    scene.AddVirtualGeometry(marker);
    return scene;
}
// Passes only if the output holds no real geometry and exactly the one virtual geometry that
// Occupied put there.
bool StillOccupied(const tmxglscene& scene) {
    return scene.geometry_list.Count() == 0 && scene.virtual_geometry_list.Count() == 1 &&
           Str(scene.virtual_geometry_list[0].name) == "previous";
}

// Six inputs that hold no importable geometry: a missing file, an empty file, an empty path, a
// file with only a reference geometry, an empty scene and a file that is not property data. Each
// must make ImportGeometry return false and leave the occupied output scene as it was. Only the
// garbage file logs anything, and it logs two errors: first for loading the file, then for loading
// the geometry.
TEST(ImportGeometry, FilesWithoutGeometryOrVirtualsImportNothingAndLeaveTheOutput) {
    const scratch_folder scratch;
    WriteText(scratch.path / "empty.tgi", "");
    WriteText(scratch.path / "garbage.tgi", "not a property file");
    tmxglscene_impexp references_only;
    tmxglgeometry_reference_impexp& reference = *references_only.reference_geometry_list.AddDefault();
    reference.name = S16("copy");
    reference.ref_name = S16("tower");
    Save(scratch, references_only, "references.tgi");
    tmxglscene_impexp nothing;
    Save(scratch, nothing, "nothing.tgi");

    struct Case {
        const char* file;
        std::vector<std::string> lines;
    };
    const std::string kGarbage =
        "it is neither text, compressed nor binary property data (it starts with \"not a property f\"...)";
    const Case cases[] = {
        {"missing.tgi", {}},
        {"empty.tgi", {}},
        {"", {}},
        {"references.tgi", {}},
        {"nothing.tgi", {}},
        {"garbage.tgi",
         {"ERROR:  (error loading file '" + PathText(scratch.File("garbage.tgi")) + "': " + kGarbage + ")",
          "ERROR:  (error loading geometry '" + PathText(scratch.File("garbage.tgi")) + "': " + kGarbage +
              ")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        tmxglscene output = Occupied();
        log_capture log;
        // An empty file name in the table stands for a default-constructed filename rather than a
        // path inside the scratch folder.
        const tmfilename path = *c.file ? scratch.File(c.file) : tmfilename();
        EXPECT_FALSE(ImportGeometry(path, output, true, true));
        EXPECT_TRUE(StillOccupied(output));
        EXPECT_EQ(log.Messages(), c.lines);
    }
}

TEST(ImportGeometry, VirtualsAloneImportAndLoseOnlyAnExactVirtualSuffix) {
    const scratch_folder scratch;
    tmxglscene_impexp model;
    // Only a trailing lowercase "_virtual" is removed. "_virtual" alone becomes an empty name,
    // while other cases, a bare "virtual" and "_virtual" in the middle of a name are kept.
    const char* names[] = {"tower_virtual", "_virtual",    "TOWER_VIRTUAL",
                           "virtual",       "x_virtual_2", "a_Virtual"};
    for (const char* name : names) model.virtual_geometry_list.AddDefault()->name = S16(name);
    const tmfilename path = Save(scratch, model, "virtuals.tgi");

    tmxglscene output = Occupied();
    // The expected list below lacks "previous", so a successful import replaces the output's
    // virtual geometries rather than appending to them.
    ASSERT_TRUE(ImportGeometry(path, output, true, false));
    std::vector<std::string> got;
    for (const tmxglgeometry_virtual& v : output.virtual_geometry_list) got.push_back(Str(v.name));
    EXPECT_EQ(
        got, (std::vector<std::string>{"tower", "", "TOWER_VIRTUAL", "virtual", "x_virtual_2", "a_Virtual"}));
    EXPECT_EQ(output.geometry_list.Count(), 0u);
}

TEST(ImportGeometry, PatchesAreWeldedAndOnlyMarkedFacesSmoothed) {
    // Two triangles sharing an edge: the first with normal (0, 0, 1), the second (0, 0.6, 0.8). Marked with
    // attribute 1, the first takes the second's normal on the shared corners, which then weld.
    struct Case {
        uint32 attribute;
        uint32 vertices;
        bool smoothing_line;
    };
    // With attribute 1, both shared corners of the first triangle take the normal (0, 0.6, 0.8),
    // so 6 soup vertices weld to 4. With attributes 2 and 0 the normals still differ on the shared
    // corners, so all 6 stay apart.
    const Case cases[] = {{1, 4, true}, {2, 6, false}, {0, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        const scratch_folder scratch;
        tmxglscene_impexp model;
        tmxglpatch_impexp& patch = *AddGeometry(model, "roof").patch_list.AddDefault();
        patch = ImpexpPatch();
        AddSoupTriangle(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, c.attribute);
        AddSoupTriangle(patch, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0.6, 0.8}, 0);
        const tmfilename path = Save(scratch, model, "roof.tgi");

        tmxglscene output;
        log_capture log;
        ASSERT_TRUE(ImportGeometry(path, output, false, true));
        ASSERT_EQ(output.geometry_list.Count(), 1u);
        const tmxglpatch& welded = output.geometry_list[0].patch_list[0];
        EXPECT_EQ(welded.VertexCount(), c.vertices);
        EXPECT_EQ(welded.num_faces, 2u);
        EXPECT_FALSE(ValidatePatch(welded));
        // The smoothing line is logged only in the case where smoothing happened.
        const std::vector<std::string> smoothing = {
            "ProcessNormalSmoothing:  patches= 1  faces=     2/     2  geometry='roof'  normals smoothed = "
            "2"};
        EXPECT_EQ(log.Messages(), c.smoothing_line ? smoothing : std::vector<std::string>{});
    }
}

TEST(ImportGeometry, PatchWhoseTrianglesAllCollapseFailsAndLeavesTheOutput) {
    const scratch_folder scratch;
    tmxglscene_impexp model;
    // The ground geometry is a valid 2 x 2 grid, but the failure of the sliver geometry alone
    // still makes the whole import fail.
    AddGeometry(model, "ground").patch_list.Add(GridSoup(2));
    tmxglpatch_impexp& sliver = *AddGeometry(model, "sliver").patch_list.AddDefault();
    sliver = ImpexpPatch();
    // The first triangle has two corners only 0.00002 apart, and the second has two identical
    // corners. The expected failure shows that both count as collapsed.
    AddSoupTriangle(sliver, {{1, 1, 1}, {1.00002, 1, 1}, {4, 1, 1}}, {0, 0, 1}, 0);
    AddSoupTriangle(sliver, {{2, 1, 1}, {2, 1, 1}, {2, 1, 1.00001}}, {0, 0, 1}, 0);
    const tmfilename path = Save(scratch, model, "sliver.tgi");

    tmxglscene output = Occupied();
    log_capture log;
    EXPECT_FALSE(ImportGeometry(path, output, true, false));
    EXPECT_TRUE(StillOccupied(output));
    // The error names the file and the failing geometry, and is followed by an empty log message.
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"ERROR:  (bad geometry '" + PathText(path) + "' for 'sliver')", ""}));
}

TEST(ImportGeometry, OptimiseKeepsOnlyAStripThatIsShortEnough) {
    const scratch_folder scratch;
    tmxglscene_impexp model;
    tmxglgeometry_impexp& geometry = AddGeometry(model, "apron");
    geometry.patch_list.Add(GridSoup(10));
    geometry.patch_list.Add(Scattered(12));
    const tmfilename path = Save(scratch, model, "apron.tgi");

    tmxglscene plain;
    // With the third argument false no strips are built. The import with it true below must log
    // nothing.
    ASSERT_TRUE(ImportGeometry(path, plain, false, false));
    tmxglscene optimised;
    log_capture log;
    ASSERT_TRUE(ImportGeometry(path, optimised, true, false));
    EXPECT_TRUE(log.Messages().empty());

    const tmxglpatch& grid_plain = plain.geometry_list[0].patch_list[0];
    const tmxglpatch& grid = optimised.geometry_list[0].patch_list[0];
    EXPECT_EQ(grid_plain.VertexCount(), 121u);
    EXPECT_TRUE(grid_plain.strip_index_list.IsEmpty());
    // The optimised grid keeps its triangles only as a strip: the plain index list is emptied, yet
    // num_faces still counts 200 = 2 * 10 * 10. Comparing triangles by vertex values shows the
    // strip describes the same surface.
    EXPECT_TRUE(grid.index_list.IsEmpty());
    ASSERT_FALSE(grid.strip_index_list.IsEmpty());
    EXPECT_EQ(grid.num_faces, 200u);
    EXPECT_FALSE(ValidatePatch(grid));
    EXPECT_EQ(TrianglesByValues(grid), TrianglesByValues(grid_plain));

    const tmxglpatch& scattered_plain = plain.geometry_list[0].patch_list[1];
    const tmxglpatch& scattered = optimised.geometry_list[0].patch_list[1];
    // The scattered patch gets no strip and comes out bit for bit equal to the plain import.
    EXPECT_TRUE(scattered.strip_index_list.IsEmpty());
    EXPECT_TRUE(SamePatchBits(scattered, scattered_plain));
}

}  // namespace

}  // namespace tmxglscene_import_test
