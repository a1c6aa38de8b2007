/*
 * Ground-mesh checking and tarmac building for "tsc" scenes that take no action here:
 * CheckGroundMesh accepts every mesh and leaves loops unchanged, and AddTarmacsFromGround changes
 * nothing.
 */
#include "converter/tm_airport_pd_tsc_ground.h"

bool CheckGroundMesh(const tmstring16& name, const tmmesh2d& mesh, tmlist<tmairport_pd_border_loop>& loops) {
    (void)name;
    (void)mesh;
    (void)loops;
    return true;
}

void AddTarmacsFromGround(tm_airport_pd& airport, tmlist<vector2_float64>& ground_points, tmxglscene& ground,
                          const std::function<vector2_float64(float64 x, float64 y)>& scene_to_lon_lat) {
    (void)airport;
    (void)ground_points;
    (void)ground;
    (void)scene_to_lon_lat;
}
