// The ground mesh check on random triangles, against the plain walk written straight from its rules
// (tests/converter/ground_mesh_walk.h). Input: byte 0 picks the form, then
//   form 0: point count 1 + byte 1 % 32, then one byte per index (taken modulo the point count);
//   form 1: point count 1 + (bytes 1-2) % 4096, then two bytes per index (modulo the point count);
//   form 2: as form 0, but index bytes of 250 and above name points past the end.
// Invariants: an index past the points refuses the mesh and appends no loop; otherwise the result and the
// loops (edges, order, chain order) equal the plain walk's, every loop is closed, and the loops come after
// what the list held before.

#include <cstddef>
#include <cstdint>

#include "converter/tmairport_pd_tsc_ground.h"
#include "foundation/tmsyslog.h"
#include "tests/converter/ground_mesh_walk.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // refused meshes and crossings log lines
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t form = data[0] % 3;
    uint32_t point_count = 0;
    size_t at = 0;
    if (form == 1) {
        point_count = 1 + (data[1] | uint32_t{data[2]} << 8) % 4096;
        at = 3;
    } else {
        point_count = 1 + data[1] % 32;
        at = 2;
    }
    tmmesh2d mesh;
    for (uint32_t i = 0; i < point_count; ++i) mesh.points.Add({static_cast<double>(i), 0.0});
    while (at < size) {
        if (form == 1) {
            if (at + 1 >= size) break;
            mesh.indices.Add((data[at] | uint32_t{data[at + 1]} << 8) % point_count);
            at += 2;
            continue;
        }
        const uint8_t b = data[at++];
        if (form == 2 && b >= 250) {
            mesh.indices.Add(point_count + (b - 250));
            continue;
        }
        mesh.indices.Add(b % point_count);
    }
    // Only whole triangles count: an index past the end in a trailing partial triangle is never read.
    bool past_end = false;
    for (uint64_t i = 0; i < mesh.indices.Count() / 3 * 3; ++i)
        past_end = past_end || mesh.indices[i] >= point_count;

    tmlist<tmairport_pd_border_loop> loops;
    loops.AddDefault()->Add({1, 2, -1});
    const bool ok = CheckGroundMesh(tmstring16::InitFromCString("fuzz"), mesh, loops);
    Check(loops.Count() >= 1 && loops[0].Count() == 1 && loops[0][0].first == 1);
    if (past_end) {
        Check(!ok && loops.Count() == 1);
        return 0;
    }
    const ground_walk_result reference = GroundWalkReference(mesh);
    Check(ok == reference.ok);
    Check(loops.Count() == 1 + reference.loops.size());
    for (size_t i = 0; i < reference.loops.size(); ++i) {
        const tmairport_pd_border_loop& loop = loops[1 + i];
        Check(loop.Count() == reference.loops[i].size());
        for (size_t k = 0; k < loop.Count(); ++k) {
            Check(loop[k].first == reference.loops[i][k].first &&
                  loop[k].second == reference.loops[i][k].second);
            Check(loop[k].reserved == -1);
        }
        Check(loop.Last().second == loop[0].first);
    }
    Check(reference.open_loops == 0);
    return 0;
}
