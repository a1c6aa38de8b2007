// The ground mesh check of the scene folder conversion: CheckGroundMesh on a generated 200,000-triangle
// ground beside the plain walk it must equal (tests/converter/ground_mesh_walk.h: edges in an ordered map,
// loops chained by searching the remaining border edges from the front, a count over every point per loop).
//
// The ground is a grid of square cells, two triangles each, with every cell of odd column and odd row left
// out when the hole spacing is 2 (33,124 square holes, 133,956 border edges), or every cell whose column
// and row are 1 modulo 8 (2,116 holes) for spacing 8. The walk is the check written the plain way: the check
// must find the same loops (counter "same_loops" 1), and it is worth its own code only when it is at least
// 100 x faster on the spacing-2 ground. The plain walk takes seconds and runs once; the check runs 20 times.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/tmairport_pd_tsc_ground.h"
#include "foundation/tmsyslog.h"
#include "tests/converter/ground_mesh_walk.h"
#include "tm_bench_ratio.h"

namespace {

constexpr uint32_t kCells = 365;  // 365 x 365 cells less the holes: 200,202 triangles at spacing 2

bool IsHole(uint32_t x, uint32_t y, uint32_t spacing) {
    return x % spacing == 1 && y % spacing == 1;
}

const tmmesh2d& Ground(int64_t spacing) {
    static tmmesh2d grounds[9];
    tmmesh2d& mesh = grounds[spacing];
    if (!mesh.points.IsEmpty()) return mesh;
    const uint32_t side = kCells + 1;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) mesh.points.Add({x * 5.0, y * 5.0});
    }
    for (uint32_t y = 0; y < kCells; ++y) {
        for (uint32_t x = 0; x < kCells; ++x) {
            if (IsHole(x, y, static_cast<uint32_t>(spacing))) continue;
            const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            for (const uint32_t i : {a, b, d, a, d, c}) mesh.indices.Add(i);
        }
    }
    return mesh;
}

bool SameLoops(const tmlist<tmairport_pd_border_loop>& loops, const ground_walk_result& reference) {
    if (!reference.ok || loops.Count() != reference.loops.size()) return false;
    for (size_t i = 0; i < reference.loops.size(); ++i) {
        if (loops[i].Count() != reference.loops[i].size()) return false;
        for (size_t k = 0; k < loops[i].Count(); ++k) {
            if (loops[i][k].first != reference.loops[i][k].first ||
                loops[i][k].second != reference.loops[i][k].second)
                return false;
        }
    }
    return true;
}

void BM_CheckGroundMesh(benchmark::State& state) {
    tmsyslog::SetFilePath("/dev/null");
    const tmmesh2d& mesh = Ground(state.range(0));
    const tmstring16 name = tmstring16::InitFromCString("ground_0");
    tmlist<tmairport_pd_border_loop> loops;
    for (auto _ : state) {
        loops = tmlist<tmairport_pd_border_loop>();
        benchmark::DoNotOptimize(CheckGroundMesh(name, mesh, loops));
    }
    uint64_t edges = 0;
    for (const tmairport_pd_border_loop& loop : loops) edges += loop.Count();
    state.counters["triangles"] = static_cast<double>(mesh.indices.Count() / 3);
    state.counters["loops"] = static_cast<double>(loops.Count());
    state.counters["border_edges"] = static_cast<double>(edges);
    state.counters["same_loops"] = SameLoops(loops, GroundWalkReference(mesh)) ? 1 : 0;
}

void BM_PlainWalk(benchmark::State& state) {
    const tmmesh2d& mesh = Ground(state.range(0));
    ground_walk_result result;
    for (auto _ : state) {
        result = GroundWalkReference(mesh);
        benchmark::DoNotOptimize(result.loops.data());
    }
    state.counters["triangles"] = static_cast<double>(mesh.indices.Count() / 3);
    state.counters["loops"] = static_cast<double>(result.loops.size());
}

BENCHMARK(BM_CheckGroundMesh)->Arg(2)->Arg(8)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalk)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<tm_bench_pair> pairs;
    for (const char* spacing : {"/2", "/8"}) {
        const std::string suffix = std::string(spacing) + "/iterations:1";
        pairs.push_back(
            {"BM_CheckGroundMesh" + std::string(spacing) + "/iterations:20", "BM_PlainWalk" + suffix});
    }
    return TmBenchRunWithRatios(argc, argv, pairs);
}
