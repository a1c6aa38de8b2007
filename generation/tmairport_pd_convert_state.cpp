#include "generation/tmairport_pd_convert_state.h"

#include <utility>

tmairport_pd_light_line tmairport_pd_light_line::Init(const tmlist<vector2_float64>& points, int32_t kind) {
    tmairport_pd_light_line line;
    line.points = points;
    line.kind = kind;
    line.distances.Reserve(points.Count());
    double running = 0;
    for (uint64_t i = 0; i < points.Count(); ++i) {
        if (i > 0) running += Length(points[i] - points[i - 1]);
        line.distances.Add(running);
    }
    return line;
}

void AppendPointList(tmlist<tmlist<vector2_float64>>& lists, tmlist<vector2_float64>&& points) {
    lists.Add(std::move(points));
}

tmtriangulation_shape& AppendTriangulationShape(tmlist<tmtriangulation_shape>& shapes, int32_t level,
                                                const vector2_float64& grid_origin, double edge_length,
                                                double min_angle, const vector2_float64& direction,
                                                tmlist<vector2_float64>&& points) {
    tmtriangulation_shape& shape = *shapes.AddDefault();
    shape.level = level;
    shape.grid_origin = grid_origin;
    shape.edge_length = edge_length;
    shape.min_angle = min_angle;
    shape.direction = direction;
    shape.points = std::move(points);
    return shape;
}

namespace {

void Count(tmlist<uint32>& origins, uint64_t count) {
    origins.Resize(0);
    origins.Reserve(count);
    for (uint64_t i = 0; i < count; ++i) origins.Add(static_cast<uint32>(i));
}

}  // namespace

void tmairport_pd_entry_origins::Reset(const tm_airport_pd& airport) {
    Count(tarmacs, airport.tarmacs.Count());
    Count(boundaries, airport.boundaries.Count());
    Count(lines, airport.lines.Count());
}

uint64_t tmairport_pd_entry_origins::FileIndex(std::string_view member, uint64_t index) {
    const tmlist<uint32>* origins = Of(member);
    return origins && index < origins->Count() ? (*origins)[index] : index;
}

tmlist<uint32>* tmairport_pd_entry_origins::Of(std::string_view member) {
    if (member == "tarmacs") return &tarmacs;
    if (member == "boundaries") return &boundaries;
    if (member == "lines") return &lines;
    return nullptr;
}
