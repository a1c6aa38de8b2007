/*
 * Describes tmxglmesh for files and moves tmmesh2d's lists.
 */
#include "xgl/tmxglmesh.h"

#include <utility>

#include "reflection/tmrecord_desc.h"

TM_RECORD_BEGIN(tmxglmesh)
    TM_MEMBER(point_list)
    TM_MEMBER(face_indices_list)
TM_RECORD_END()

tmmesh2d::tmmesh2d(tmmesh2d&& source) noexcept
    : points(std::move(source.points)), indices(std::move(source.indices)), bounds(source.bounds) {
    // The source no longer holds the points, so its bounds are reset.
    source.bounds.Reset();
}

tmmesh2d& tmmesh2d::operator=(tmmesh2d&& source) noexcept {
    if (this != &source) {
        // The source receives this mesh's old lists.
        std::swap(points, source.points);
        std::swap(indices, source.indices);
        bounds = source.bounds;
        source.bounds.Reset();
    }
    return *this;
}
