// TriangulateShapes: the front end of the triangulation kit (tmtriangulation_kit.h). It cleans the
// outlines, leaves out those that cannot enclose anything, and turns the kit's findings into log lines.

#include "planar/tmtriangulation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/tmsyslog.h"
#include "planar/tmtriangulation_kit.h"

namespace {

constexpr tmhashname kTriangulationChannel = "dummy";

// A last point this close to the first (in x and in y, in the points' units) closes the outline.
constexpr double kClosingTolerance = 1e-4;

// The outline without repeated points and without a closing point; empty with a reason when the shape
// cannot take part.
const char* CleanOutline(const tmlist<vector2_float64>& in, tmlist<vector2_float64>& out) {
    for (const vector2_float64& p : in) {
        if (!IsFinite(p)) return "non-finite point";
    }
    out.Reserve(in.Count());
    for (const vector2_float64& p : in) {
        if (out.IsEmpty() || !(out.Last() == p)) out.Add(p);
    }
    if (out.Count() >= 2 && std::fabs(out[0].x - out.Last().x) <= kClosingTolerance &&
        std::fabs(out[0].y - out.Last().y) <= kClosingTolerance) {
        out.RemoveAt(out.Count() - 1);
    }
    while (out.Count() >= 2 && out.Last() == out[0]) out.RemoveAt(out.Count() - 1);

    std::vector<vector2_float64> distinct(out.begin(), out.end());
    const auto less = [](const vector2_float64& a, const vector2_float64& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    };
    std::sort(distinct.begin(), distinct.end(), less);
    const auto last = std::unique(distinct.begin(), distinct.end());
    if (last - distinct.begin() < 3) return "fewer than three distinct points";
    return nullptr;
}

void LogFailure(const tmlist<tmtriangulation_shape>& shapes, const tmstring8& name, const char* cause) {
    tmsyslog::Error(kTriangulationChannel, "(triangulate '%s':  %s)\n", name, cause);
    tmsyslog::Error(kTriangulationChannel, "(triangulate '%s':  input_shapes=%u failed)\n", name,
                    static_cast<uint32_t>(shapes.Count()));
    for (const tmtriangulation_shape& shape : shapes) {
        tmsyslog::Info(kTriangulationChannel, "  shape:  p=%u  level=%u  dir=%f\n",
                       static_cast<uint32_t>(shape.points.Count()), shape.level, shape.direction.x);
    }
}

}  // namespace

bool TriangulateShapes(const tmlist<tmtriangulation_shape>& shapes, const tmstring8& name, tmmesh2d& mesh,
                       tmlist<tmtriangulation_shape_report>* reports) {
    if (reports) reports->Resize(0);
    if (shapes.IsEmpty()) {
        mesh = tmmesh2d();
        return true;
    }

    // Outlines that can take part, with the index of their shape; reasons for those that cannot.
    std::vector<tmtriangulation_shape> outlines;
    std::vector<uint32_t> shape_of_outline;
    std::vector<const char*> left_out(shapes.Count(), nullptr);
    outlines.reserve(shapes.Count());
    for (uint64_t i = 0; i < shapes.Count(); ++i) {
        const tmtriangulation_shape& shape = shapes[i];
        tmtriangulation_shape outline;
        outline.level = shape.level;
        outline.grid_origin = shape.grid_origin;
        outline.edge_length = shape.edge_length;
        outline.min_angle = shape.min_angle;
        outline.direction = shape.direction;
        left_out[i] = CleanOutline(shape.points, outline.points);
        if (left_out[i]) continue;
        outlines.push_back(std::move(outline));
        shape_of_outline.push_back(static_cast<uint32_t>(i));
    }

    tmmesh2d result_mesh;
    const tmtriangulation_kit::result result =
        tmtriangulation_kit::Triangulate(outlines, kTmTriangulationMaxTriangles, result_mesh);

    std::vector<bool> crosses_itself(shapes.Count(), false);
    for (uint64_t k = 0; k < result.outlines.size(); ++k) {
        const uint32_t i = shape_of_outline[k];
        if (!result.outlines[k].has_inside)
            left_out[i] = "no inside";
        else
            crosses_itself[i] = result.outlines[k].crosses_itself;
    }
    if (reports) {
        reports->Reserve(shapes.Count());
        for (uint64_t i = 0; i < shapes.Count(); ++i) reports->Add({left_out[i], crosses_itself[i]});
    }
    for (uint64_t i = 0; i < shapes.Count() && !reports; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        if (left_out[i]) {
            tmsyslog::Warning(kTriangulationChannel,
                              "(triangulate '%s':  shape %u  level=%d  left out: %s)\n", name, index,
                              shapes[i].level, left_out[i]);
        } else if (crosses_itself[i]) {
            tmsyslog::Warning(kTriangulationChannel,
                              "(triangulate '%s':  shape %u  level=%d crosses itself)\n", name, index,
                              shapes[i].level);
        }
    }

    switch (result.failed) {
        case tmtriangulation_kit::failure::kNone:
            mesh = std::move(result_mesh);
            return true;
        case tmtriangulation_kit::failure::kTooManyTriangles:
            LogFailure(shapes, name, "more than 2000000 triangles");
            return false;
        case tmtriangulation_kit::failure::kKitError: {
            // The kit's own message may run over several lines; the log line keeps it on one.
            std::string cause = "triangulation error: " + result.detail;
            std::replace(cause.begin(), cause.end(), '\n', ' ');
            LogFailure(shapes, name, cause.c_str());
            return false;
        }
        case tmtriangulation_kit::failure::kNoTriangles:
            LogFailure(shapes, name, "no triangle at all");
            return false;
    }
    return false;
}
