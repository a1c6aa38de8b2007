#include "converter/tmairport_pd_problems_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "converter/tm_airports_kml.h"
#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_convert.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmpolyline.h"

namespace {

// Blank pixels around the drawing.
constexpr double kMargin = 16;
// The smallest extent drawn, metres: a single point or a short line still gets a frame of some size.
constexpr double kMinExtent = 50;
// Radius of a mark's circles, pixels.
constexpr int kMarkRadius = 7;

// One layer of the picture: its rings or courses in local metres.
struct layer {
    std::vector<std::vector<vector2_float64>> parts;
    bool closed = false;
};

// The frame: local metres to pixels.
class frame {
public:
    frame(double min_x, double min_y, double max_x, double max_y) {
        const double extent = std::max({max_x - min_x, max_y - min_y, kMinExtent});
        scale_ = (kTmProblemDrawingSize - 2 * kMargin) / extent;
        const double cx = (min_x + max_x) / 2;
        const double cy = (min_y + max_y) / 2;
        width_ = static_cast<int>(std::ceil((max_x - min_x) * scale_ + 2 * kMargin));
        height_ = static_cast<int>(std::ceil((max_y - min_y) * scale_ + 2 * kMargin));
        width_ = std::clamp(width_, 200, kTmProblemDrawingSize);
        height_ = std::clamp(height_, 200, kTmProblemDrawingSize);
        left_ = cx - width_ / 2.0 / scale_;
        top_ = cy + height_ / 2.0 / scale_;
    }
    vector2_float64 Pixel(const vector2_float64& local) const {
        return {(local.x - left_) * scale_, (top_ - local.y) * scale_};
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    double scale_ = 1;
    double left_ = 0;
    double top_ = 0;
    int width_ = 0;
    int height_ = 0;
};

void AppendInt(std::string& out, long value) {
    out += std::to_string(value);
}

// The part in whole pixels, simplified to half a pixel: moves and relative steps of a path ("M12 34l5 6 -3
// 2z"). Nothing for a part that comes down to a single pixel.
void AppendPart(std::string& d, const frame& f, const std::vector<vector2_float64>& part, bool closed) {
    std::vector<vector2_float64> pixels;
    pixels.reserve(part.size() + 1);
    for (const vector2_float64& p : part) {
        const vector2_float64 q = f.Pixel(p);
        const vector2_float64 rounded = {std::round(q.x), std::round(q.y)};
        if (pixels.empty() || !(pixels.back() == rounded)) pixels.push_back(rounded);
    }
    if (closed && pixels.size() > 1 && !(pixels.back() == pixels.front())) pixels.push_back(pixels.front());
    if (pixels.size() < 2) return;
    const tmlist<vector2_float64> kept = SimplifyPolyline(pixels, 0.5);
    const uint64_t count = closed ? kept.Count() - 1 : kept.Count();
    if (count < (closed ? 3u : 2u)) return;
    d += 'M';
    AppendInt(d, static_cast<long>(kept[0].x));
    d += ' ';
    AppendInt(d, static_cast<long>(kept[0].y));
    d += 'l';
    for (uint64_t i = 1; i < count; ++i) {
        if (i > 1) d += ' ';
        AppendInt(d, static_cast<long>(kept[i].x - kept[i - 1].x));
        d += ' ';
        AppendInt(d, static_cast<long>(kept[i].y - kept[i - 1].y));
    }
    if (closed) d += 'z';
}

// A layer as a group: a ring per path of its own, so that overlapping areas do not cut holes in each other
// (each ring filled even-odd by itself), a layer of courses as one path.
void AppendLayer(std::string& svg, const frame& f, const layer& l, const char* name, const char* style) {
    std::string paths;
    std::string courses;
    for (const std::vector<vector2_float64>& part : l.parts) {
        if (!l.closed) {
            AppendPart(courses, f, part, false);
            continue;
        }
        std::string d;
        AppendPart(d, f, part, true);
        if (!d.empty()) paths += "<path d=\"" + d + "\"/>";
    }
    if (!courses.empty()) paths = "<path d=\"" + courses + "\"/>";
    if (paths.empty()) return;
    svg += "<g class=\"";
    svg += name;
    svg += "\" ";
    svg += style;
    svg += ">";
    svg += paths;
    svg += "</g>\n";
}

// One decimal, whatever the locale.
std::string Fixed1(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, error == std::errc() ? end : text);
}

}  // namespace

tmstring8 DrawAirportProblems(const tm_airport_pd& airport, std::span<const tm_airport_pd_problem> problems) {
    const vector2_float64 reference = AirportReferencePoint(airport);
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool any = false;
    const auto extend = [&](const vector2_float64& p) {
        if (!any) {
            min_x = max_x = p.x;
            min_y = max_y = p.y;
            any = true;
        }
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    };
    // A point in the frame, or false when it is not finite or out of reach.
    const auto local_of = [&](const vector2_float64& radians, vector2_float64& local) {
        if (!IsFinite(radians)) return false;
        local = GeodeticToLocal(reference, radians);
        return IsFinite(local) && Length(local) <= kTmAirportReach;
    };
    const auto add_part = [&](layer& l, const tmlist<vector2_float64>& points) {
        std::vector<vector2_float64> part;
        part.reserve(points.Count());
        for (const vector2_float64& p : points) {
            vector2_float64 local;
            if (!local_of(p, local)) return;
            part.push_back(local);
        }
        if (part.empty()) return;
        for (const vector2_float64& p : part) extend(p);
        l.parts.push_back(std::move(part));
    };

    layer boundaries{.parts = {}, .closed = true};
    layer tarmacs{.parts = {}, .closed = true};
    layer runways{.parts = {}, .closed = true};
    layer lines;
    for (const tm_airport_pd_boundary& boundary : airport.boundaries) add_part(boundaries, boundary.points);
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) add_part(tarmacs, tarmac.points);
    for (const tm_airport_pd_rwy_pair& pair : airport.runway_pairs) {
        vector2_float64 a, b;
        if (!local_of(pair.runway_pair[0].threshold, a) || !local_of(pair.runway_pair[1].threshold, b))
            continue;
        const double length = Length(b - a);
        if (!(length > 0) || !std::isfinite(pair.width)) continue;
        const vector2_float64 across =
            (std::fabs(pair.width) / 2 / length) * vector2_float64{a.y - b.y, b.x - a.x};
        std::vector<vector2_float64> corners = {a + across, b + across, b - across, a - across};
        for (const vector2_float64& p : corners) extend(p);
        runways.parts.push_back(std::move(corners));
    }
    for (const tm_airport_pd_line& line : airport.lines) add_part(lines, line.points);

    // The places of the problems, in the frame.
    std::vector<std::vector<vector2_float64>> places(problems.size());
    for (size_t k = 0; k < problems.size(); ++k) {
        for (const vector2_float64& degrees : problems[k].places) {
            vector2_float64 local;
            if (!local_of({degrees.x * kTmRadiansPerDegree, degrees.y * kTmRadiansPerDegree}, local))
                continue;
            extend(local);
            places[k].push_back(local);
        }
    }

    const frame f(min_x, min_y, max_x, max_y);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"airport-drawing\" width=\"";
    AppendInt(svg, f.Width());
    svg += "\" height=\"";
    AppendInt(svg, f.Height());
    svg += "\" viewBox=\"0 0 ";
    AppendInt(svg, f.Width());
    svg += ' ';
    AppendInt(svg, f.Height());
    svg += "\">\n<rect class=\"ground\" width=\"100%\" height=\"100%\" fill=\"#f4f1e8\"/>\n";
    AppendLayer(svg, f, boundaries, "boundaries", "fill=\"#dbe8c8\" stroke=\"#7f9a5c\" stroke-width=\"1\"");
    AppendLayer(svg, f, tarmacs, "tarmacs",
                "fill=\"#a9a9a9\" fill-opacity=\"0.8\" fill-rule=\"evenodd\" stroke=\"#6b6b6b\" "
                "stroke-width=\"0.5\"");
    AppendLayer(svg, f, runways, "runways", "fill=\"#4a4a4a\" stroke=\"none\"");
    AppendLayer(svg, f, lines, "lines", "fill=\"none\" stroke=\"#d4a017\" stroke-width=\"0.7\"");
    for (size_t k = 0; k < problems.size(); ++k) {
        if (places[k].empty()) continue;
        const std::string number = std::to_string(k + 1);
        const std::string_view kind = problems[k].kind.View();
        const char* colour = kind == kTmProblemCrossing ? "#d7191c"
                             : kind == kTmProblemTouch  ? "#f28e00"
                                                        : "#b0008a";
        svg += "<g class=\"mark\" data-problem=\"" + number + "\" data-kind=\"";
        svg += kind;
        svg += "\" fill=\"none\" stroke=\"";
        svg += colour;
        svg += "\" stroke-width=\"2\"><title>";
        tmstring8 title = tmstring8::InitFromCString(number.c_str());
        title.AppendString8(". ");
        AppendXmlTextUtf8(title, ProblemMessage(problems[k]).View());
        svg += title.View();
        svg += "</title>";
        for (const vector2_float64& p : places[k]) {
            const vector2_float64 q = f.Pixel(p);
            svg += "<circle cx=\"" + Fixed1(q.x) + "\" cy=\"" + Fixed1(q.y) + "\" r=\"" +
                   std::to_string(kMarkRadius) + "\"/>";
        }
        const vector2_float64 first = f.Pixel(places[k][0]);
        svg += "<text x=\"" + Fixed1(first.x + kMarkRadius + 2) + "\" y=\"" + Fixed1(first.y - kMarkRadius) +
               "\" fill=\"";
        svg += colour;
        svg +=
            "\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\" font-size=\"14\" "
            "font-family=\"sans-serif\" font-weight=\"bold\">" +
            number + "</text></g>\n";
    }
    svg += "</svg>";
    return tmstring8::FromView(svg);
}
