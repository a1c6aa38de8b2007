#include "generation/tmairport_pd_decal.h"

#include <cmath>

tmairport_pd_decal tmairport_pd_decal::InitFromDesc(const tmairport_pd_decal_desc& desc) {
    tmairport_pd_decal decal;
    decal.desc = desc;
    return decal;
}

void tmairport_pd_decal::SetPlacement(const vector2_float64& new_centre, const vector2_float64& direction,
                                      double along, double across) {
    centre = new_centre;
    uv_axes[0] = direction.y;
    uv_axes[1] = -direction.x;
    uv_axes[2] = -direction.x;
    uv_axes[3] = -direction.y;
    across_size = across;
    along_size = -along;
}

vector2_float64 tmairport_pd_decal::MapToUv(const vector2_float64& p, const vector2_float64& offset,
                                            const vector2_float64& scale) const {
    const vector2_float64 s = p - centre;
    double u = offset.x + scale.x * (s.x * uv_axes[0] + s.y * uv_axes[2]) / across_size;
    double v = offset.y + scale.y * (s.x * uv_axes[1] + s.y * uv_axes[3]) / along_size;
    // An unplaced decal (size 0) would give 0/0 or an infinity here; its texture stays at the offset.
    if (!std::isfinite(u)) u = offset.x;
    if (!std::isfinite(v)) v = offset.y;
    return {u, v};
}

tmairport_pd_decal& AppendFromDesc(tmlist<tmairport_pd_decal>& list, const tmairport_pd_decal_desc& desc) {
    return list.Add(tmairport_pd_decal::InitFromDesc(desc));
}
