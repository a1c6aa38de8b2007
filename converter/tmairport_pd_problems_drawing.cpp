#include "converter/tmairport_pd_problems_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "converter/tmairports_kml.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_convert.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmpolyline.h"

TM_RECORD_BEGIN(tmairport_pd_drawing_part)
    TM_MEMBER(layer)
    TM_MEMBER(points)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_drawing_mark)
    TM_MEMBER(problem)
    TM_MEMBER(place)
    TM_MEMBER(x)
    TM_MEMBER(y)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_drawing_view)
    TM_MEMBER(problem)
    TM_MEMBER(width)
    TM_MEMBER(height)
    TM_MEMBER(metres_per_unit)
    TM_MEMBER(parts)
    TM_MEMBER(marks)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_problems_drawing)
    TM_MEMBER(views)
TM_RECORD_END()

namespace {

using points = std::vector<vector2_float64>;

// Blank units around the whole-airport view.
constexpr double kMargin = 16;
// The smallest extent of the whole-airport view, metres: a single point or a short line still gets a frame
// of some size.
constexpr double kMinExtent = 50;
// Close-up windows, metres: the usual one, the largest that holds spread places, the smallest.
constexpr double kCloseUpWindow = 60;
constexpr double kCloseUpLargest = 150;
constexpr double kCloseUpSmallest = 0.05;
// The window of one place at which its fault shows is this many times the distance from the place to the
// corners that show it (a crossing's loop, a touch's nearest corner), so that they lie inside with room.
constexpr double kFaultWindowPerDistance = 2.2;
// Places held in one close-up lie within this share of its side (so each keeps a tenth of the side to the
// window's edge), and their window grows to at most this many times the smallest fault window among them.
constexpr double kPlacesShare = 1 / 1.25;
constexpr double kClusterGrowth = 2.5;
// Radius of a mark's disc, units, in the whole view and in a close-up.
constexpr double kMarkRadius = 7;
constexpr double kCloseUpMarkRadius = 6;
// Places closer than this (metres) to an edge or a corner are on it, for finding where the ring passes a
// place: a place lies on its drawn edge, which the local frame bows by some millimetres.
constexpr double kOnRing = 1e-2;

// An axis-aligned box of the local frame, metres.
struct box {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool any = false;

    void Add(const vector2_float64& p) {
        if (!any) {
            min_x = max_x = p.x;
            min_y = max_y = p.y;
            any = true;
            return;
        }
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    double Size() const { return std::max(max_x - min_x, max_y - min_y); }
    vector2_float64 Centre() const { return {(min_x + max_x) / 2, (min_y + max_y) / 2}; }
};

// A view's frame: local metres to units, y down.
struct frame {
    double scale = 1;  // units per metre
    double left = 0;   // metres at unit x 0
    double top = 0;    // metres at unit y 0
    int width = 0;
    int height = 0;

    vector2_float64 Unit(const vector2_float64& local) const {
        return {(local.x - left) * scale, (top - local.y) * scale};
    }
    vector2_float64 Local(const vector2_float64& unit) const {
        return {unit.x / scale + left, top - unit.y / scale};
    }
};

// The whole-airport frame around the box.
frame WholeFrame(const box& b) {
    frame f;
    const double extent = std::max({b.max_x - b.min_x, b.max_y - b.min_y, kMinExtent});
    f.scale = (kTmProblemDrawingSize - 2 * kMargin) / extent;
    f.width = static_cast<int>(std::ceil((b.max_x - b.min_x) * f.scale + 2 * kMargin));
    f.height = static_cast<int>(std::ceil((b.max_y - b.min_y) * f.scale + 2 * kMargin));
    f.width = std::clamp(f.width, 200, kTmProblemDrawingSize);
    f.height = std::clamp(f.height, 200, kTmProblemDrawingSize);
    const vector2_float64 c = b.Centre();
    f.left = c.x - f.width / 2.0 / f.scale;
    f.top = c.y + f.height / 2.0 / f.scale;
    return f;
}

// A close-up's frame: a square window of `window` metres about centre.
frame CloseUpFrame(const vector2_float64& centre, double window) {
    frame f;
    f.width = f.height = kTmProblemCloseUpSize;
    f.scale = kTmProblemCloseUpSize / window;
    f.left = centre.x - window / 2;
    f.top = centre.y + window / 2;
    return f;
}

// The outlines of the airport in the local frame, each with its layer.
struct outline {
    int32_t layer = 0;
    points ring;  // a ring (closed implicitly) or a course
    box bounds;
};

bool Closed(int32_t layer) {
    return layer != kTmDrawingLine && layer != kTmDrawingElementCourse;
}

// The part in whole units, simplified to half a unit; empty for a part that comes down to less than a
// course (two units) or a ring (three).
tmlist<int32> UnitPart(const frame& f, const points& part, bool closed) {
    std::vector<vector2_float64> units;
    units.reserve(part.size() + 1);
    for (const vector2_float64& p : part) {
        const vector2_float64 q = f.Unit(p);
        const vector2_float64 rounded = {std::round(q.x), std::round(q.y)};
        if (units.empty() || !(units.back() == rounded)) units.push_back(rounded);
    }
    if (closed && units.size() > 1 && !(units.back() == units.front())) units.push_back(units.front());
    tmlist<int32> out;
    if (units.size() < 2) return out;
    const tmlist<vector2_float64> kept = SimplifyPolyline(units, 0.5);
    const uint64_t count = closed ? kept.Count() - 1 : kept.Count();
    if (count < (closed ? 3u : 2u)) return out;
    out.Reserve(2 * count);
    for (uint64_t i = 0; i < count; ++i) {
        out.Add(static_cast<int32>(kept[i].x));
        out.Add(static_cast<int32>(kept[i].y));
    }
    return out;
}

// The ring clipped to the box (Sutherland-Hodgman, edge by edge of the box): the part of its even-odd inside
// within the box, with edges along the box where it was cut.
points ClipRing(const points& ring, const box& b) {
    points out = ring;
    for (int side = 0; side < 4 && !out.empty(); ++side) {
        const auto inside = [&](const vector2_float64& p) {
            switch (side) {
                case 0:
                    return p.x >= b.min_x;
                case 1:
                    return p.x <= b.max_x;
                case 2:
                    return p.y >= b.min_y;
                default:
                    return p.y <= b.max_y;
            }
        };
        const auto cut = [&](const vector2_float64& p, const vector2_float64& q) {
            const double t = side < 2 ? ((side == 0 ? b.min_x : b.max_x) - p.x) / (q.x - p.x)
                                      : ((side == 2 ? b.min_y : b.max_y) - p.y) / (q.y - p.y);
            return p + t * (q - p);
        };
        const points in = std::move(out);
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const vector2_float64& p = in[i];
            const vector2_float64& q = in[(i + 1) % in.size()];
            const bool p_in = inside(p);
            const bool q_in = inside(q);
            if (p_in) out.push_back(p);
            if (p_in != q_in) out.push_back(cut(p, q));
        }
    }
    return out;
}

// The pieces of the course inside the box (Liang-Barsky, segment by segment).
std::vector<points> ClipCourse(const points& course, const box& b) {
    std::vector<points> pieces;
    points piece;
    for (size_t i = 0; i + 1 < course.size(); ++i) {
        const vector2_float64 p = course[i];
        const vector2_float64 d = course[i + 1] - p;
        double t0 = 0, t1 = 1;
        const double ps[4] = {-d.x, d.x, -d.y, d.y};
        const double qs[4] = {p.x - b.min_x, b.max_x - p.x, p.y - b.min_y, b.max_y - p.y};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (ps[k] == 0) {
                visible = qs[k] >= 0;
            } else {
                const double r = qs[k] / ps[k];
                if (ps[k] < 0) {
                    t0 = std::max(t0, r);
                } else {
                    t1 = std::min(t1, r);
                }
                visible = t0 <= t1;
            }
        }
        if (!visible) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        const vector2_float64 a = p + t0 * d;
        const vector2_float64 e = p + t1 * d;
        if (piece.empty() || !(piece.back() == a)) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece = {a};
        }
        piece.push_back(e);
        if (t1 < 1) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (piece.size() > 1) pieces.push_back(std::move(piece));
    return pieces;
}

// What an outline clipped to the frame keeps: the frame with some room (local metres). An outline whose
// bounds miss it gives no part.
box ClipWindow(const frame& f) {
    box window;
    window.Add(f.Local({-4, -4}));
    window.Add(f.Local({f.width + 4.0, f.height + 4.0}));
    return window;
}

// Adds the outline, clipped to the frame (ClipWindow) where clip is set, as parts of the view.
void AddOutline(tmairport_pd_drawing_view& view, const frame& f, int32_t layer, const points& ring,
                bool clip) {
    const bool closed = Closed(layer);
    std::vector<points> pieces;
    if (!clip) {
        pieces.push_back(ring);
    } else {
        const box window = ClipWindow(f);
        if (closed) {
            pieces.push_back(ClipRing(ring, window));
        } else {
            pieces = ClipCourse(ring, window);
        }
    }
    for (const points& piece : pieces) {
        tmlist<int32> units = UnitPart(f, piece, closed);
        if (units.IsEmpty()) continue;
        tmairport_pd_drawing_part& part = *view.parts.AddDefault();
        part.layer = layer;
        part.points = std::move(units);
    }
}

// A runway's rectangle between its thresholds a and b (local metres), width metres across; false where the
// thresholds coincide or the width is not finite.
bool RunwayRectangle(const vector2_float64& a, const vector2_float64& b, double width, points& ring) {
    const double length = Length(b - a);
    if (!(length > 0) || !std::isfinite(width)) return false;
    const vector2_float64 across = (std::fabs(width) / 2 / length) * vector2_float64{a.y - b.y, b.x - a.x};
    ring = {a + across, b + across, b - across, a - across};
    return true;
}

// The element a problem names, in the local frame: its ring or course and whether it is a ring; false for
// none (another list, an entry no longer in the airport's lists, a point entry).
bool ElementOutline(const tm_airport_pd& airport, const tm_airport_pd_problem& problem,
                    const tmairport_pd_entry_origins* origins, std::string_view addendum,
                    const vector2_float64& reference, points& ring, bool& closed) {
    if (problem.list.IsEmpty() || problem.index < 0) return false;
    const std::string_view list = problem.list.View();
    const bool in_addendum = !addendum.empty() && problem.file.View() == addendum;
    int64_t index = problem.index;
    if (origins) {
        index = origins->StateIndex(list, static_cast<uint64_t>(problem.index), in_addendum);
    } else if (in_addendum) {
        return false;
    }
    if (index < 0) return false;
    const uint64_t i = static_cast<uint64_t>(index);
    const tmlist<vector2_float64>* course = nullptr;
    closed = true;
    if (list == "tarmacs" && i < airport.tarmacs.Count()) course = &airport.tarmacs[i].points;
    if (list == "boundaries" && i < airport.boundaries.Count()) course = &airport.boundaries[i].points;
    if (list == "buildings" && i < airport.buildings.Count()) course = &airport.buildings[i].outline;
    if (list == "lines" && i < airport.lines.Count()) {
        course = &airport.lines[i].points;
        closed = false;
    }
    ring.clear();
    if (course) {
        for (const vector2_float64& p : *course) {
            if (!IsFinite(p)) return false;
            ring.push_back(GeodeticToLocal(reference, p));
        }
        return !ring.empty();
    }
    if (list == "runway_pairs" && i < airport.runway_pairs.Count()) {
        const tm_airport_pd_rwy_pair& pair = airport.runway_pairs[i];
        const vector2_float64 a = GeodeticToLocal(reference, pair.runway_pair[0].threshold);
        const vector2_float64 b = GeodeticToLocal(reference, pair.runway_pair[1].threshold);
        return RunwayRectangle(a, b, pair.width, ring);
    }
    return false;
}

double SegmentDistance(const vector2_float64& p, const vector2_float64& a, const vector2_float64& b) {
    const vector2_float64 along = b - a;
    const double length2 = LengthSquared(along);
    const double t = length2 > 0 ? std::clamp(Dot(p - a, along) / length2, 0.0, 1.0) : 0.0;
    return Length(p - a - t * along);
}

// Where the ring passes the place, as positions along it: a corner k at 2k, inside edge e at 2e + 1; the
// passes nearest the place first.
std::vector<size_t> PassesAt(const points& ring, const vector2_float64& place) {
    const size_t n = ring.size();
    std::vector<std::pair<double, size_t>> found;
    for (size_t k = 0; k < n; ++k) {
        const double corner = Length(ring[k] - place);
        if (corner < kOnRing) {
            found.push_back({corner, 2 * k});
            continue;
        }
        const double edge = SegmentDistance(place, ring[k], ring[(k + 1) % n]);
        if (edge < kOnRing && Length(ring[(k + 1) % n] - place) >= kOnRing)
            found.push_back({edge, 2 * k + 1});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> passes;
    for (const auto& [distance, at] : found) passes.push_back(at);
    return passes;
}

// The distance from the place to the nearest corner of the passes through it (the ends of the edges that
// meet there other than the place itself); 0 where there is none.
double NearestCorner(const points& ring, const vector2_float64& place, const std::vector<size_t>& passes) {
    const size_t n = ring.size();
    double nearest = 0;
    const auto consider = [&](size_t k) {
        const double d = Length(ring[k % n] - place);
        if (d >= kOnRing && (nearest == 0 || d < nearest)) nearest = d;
    };
    for (const size_t at : passes) {
        const size_t k = at / 2;
        if (at % 2 == 0) {
            consider(k + n - 1);
            consider(k + 1);
        } else {
            consider(k);
            consider(k + 1);
        }
    }
    return nearest;
}

// The distance from a crossing to the farther of the two corners next to it on the smaller of the loops it
// cuts the ring into (the ends of the crossing edges on that side: for a sliver, its wide end); 0 where the
// place is no crossing of two passes.
double LoopCorners(const points& ring, const vector2_float64& place, std::vector<size_t> passes) {
    const size_t n = ring.size();
    if (n < 3 || passes.size() < 2) return 0;
    passes.resize(2);
    std::sort(passes.begin(), passes.end());
    const size_t s1 = passes[0];
    const size_t s2 = passes[1];
    // The corners strictly between the two passes, and those of the rest of the ring, each in ring order
    // from the first pass on.
    points inner = {place};
    points outer = {place};
    for (size_t k = 0; k < n; ++k) {
        const size_t at = 2 * k;
        if (at > s1 && at < s2) inner.push_back(ring[k]);
    }
    for (size_t step = 0; step < n; ++step) {
        const size_t k = (s2 / 2 + 1 + step) % n;
        const size_t at = 2 * k;
        if (at < s1 || at > s2) outer.push_back(ring[k]);
    }
    const auto area = [](const points& p) {
        double twice = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const vector2_float64& a = p[i];
            const vector2_float64& b = p[(i + 1) % p.size()];
            twice += a.x * b.y - b.x * a.y;
        }
        return std::fabs(twice) / 2;
    };
    const double inner_area = inner.size() >= 3 ? area(inner) : 0;
    const double outer_area = outer.size() >= 3 ? area(outer) : 0;
    const points* smaller = nullptr;
    if (inner_area > 0 && (outer_area <= 0 || inner_area <= outer_area)) smaller = &inner;
    if (outer_area > 0 && (inner_area <= 0 || outer_area < inner_area)) smaller = &outer;
    if (!smaller) return 0;
    return std::max(Length(smaller->at(1) - place), Length(smaller->back() - place));
}

// The side (metres) of a close-up centred on a place of the problem at which its fault shows: for a ring
// that crosses itself the crossing with its two edges as far as the corners that close its smaller loop
// (a sliver whole, to its wide end), for a ring that touches itself the place with the edges of its passes
// as far as their nearest corner; the usual window elsewhere.
double FaultWindow(const tm_airport_pd_problem& problem, const points* element, bool closed,
                   const vector2_float64& place) {
    const std::string_view kind = problem.kind.View();
    if (!element || !closed || (kind != kTmProblemCrossing && kind != kTmProblemTouch)) return kCloseUpWindow;
    const std::vector<size_t> passes = PassesAt(*element, place);
    const double distance = kind == kTmProblemCrossing ? LoopCorners(*element, place, passes)
                                                       : NearestCorner(*element, place, passes);
    if (!(distance > 0)) return kCloseUpWindow;
    return std::clamp(kFaultWindowPerDistance * distance, kCloseUpSmallest, kCloseUpWindow);
}

// One close-up: a square window of `size` metres about centre.
struct close_up {
    vector2_float64 centre;
    double size = kCloseUpWindow;
};

// The close-ups of a problem (see the header): its places within reach (local metres) gathered into windows,
// in the order of their first place, at most kTmProblemMaxCloseUps. A short line is one window about all its
// points, at a scale where they stand apart; a small element's other problems one window about all of it;
// else each place has the window its fault shows at (FaultWindow), and a place joins the first window that
// can hold it without growing beyond kClusterGrowth times the smallest fault window in it, nor beyond
// kCloseUpLargest.
std::vector<close_up> CloseUps(const tm_airport_pd_problem& problem, const points& places,
                               const points* element, bool closed) {
    std::vector<close_up> windows;
    if (places.empty()) return windows;
    box spread;
    for (const vector2_float64& p : places) spread.Add(p);
    const std::string_view kind = problem.kind.View();
    if (kind == kTmProblemShortLine) {
        const double size = spread.Size() > 0 ? kFaultWindowPerDistance * spread.Size() : 2.0;
        windows.push_back({spread.Centre(), std::clamp(size, kCloseUpSmallest, kCloseUpLargest)});
        return windows;
    }
    const bool fault = kind == kTmProblemCrossing || kind == kTmProblemTouch;
    if (element && !fault) {
        box extent;
        for (const vector2_float64& p : *element) extent.Add(p);
        if (extent.Size() / kPlacesShare < kCloseUpWindow) {
            for (const vector2_float64& p : places) extent.Add(p);
            windows.push_back({extent.Centre(), std::max(extent.Size() / kPlacesShare, 2.0)});
            return windows;
        }
    }
    struct cluster {
        box places;
        double smallest = kCloseUpWindow;  // the smallest fault window of its places
    };
    std::vector<cluster> clusters;
    for (const vector2_float64& p : places) {
        const double own = FaultWindow(problem, element, closed, p);
        bool joined = false;
        for (cluster& c : clusters) {
            box grown = c.places;
            grown.Add(p);
            const double smallest = std::min(c.smallest, own);
            const double most = std::min(kClusterGrowth * smallest, kCloseUpLargest);
            if (grown.Size() / kPlacesShare > most) continue;
            c.places = grown;
            c.smallest = smallest;
            joined = true;
            break;
        }
        if (!joined && clusters.size() < kTmProblemMaxCloseUps) {
            cluster& c = clusters.emplace_back();
            c.places.Add(p);
            c.smallest = own;
        }
    }
    for (const cluster& c : clusters)
        windows.push_back({c.places.Centre(), std::max(c.smallest, c.places.Size() / kPlacesShare)});
    return windows;
}

// Adds a mark of the place where its disc (of radius units) lies wholly inside the frame.
void AddMark(tmairport_pd_drawing_view& view, const frame& f, uint32_t ordinal, uint32_t place,
             const vector2_float64& local, double radius) {
    const vector2_float64 q = f.Unit(local);
    if (!(q.x >= radius && q.x <= f.width - radius && q.y >= radius && q.y <= f.height - radius)) return;
    tmairport_pd_drawing_mark& mark = *view.marks.AddDefault();
    mark.problem = ordinal;
    mark.place = place;
    mark.x = static_cast<int32>(std::lround(q.x * 10));
    mark.y = static_cast<int32>(std::lround(q.y * 10));
}

void AppendInt(std::string& out, long value) {
    out += std::to_string(value);
}

// One decimal, whatever the locale.
std::string Fixed1(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, error == std::errc() ? end : text);
}

// A number of tenths as text with one decimal: 125 gives "12.5".
std::string Tenths(int32_t tenths) {
    return Fixed1(tenths / 10.0);
}

// The path data of a part: a move and relative steps ("M12 34l5 6 -3 2z").
void AppendPath(std::string& d, const tmlist<int32>& p, bool closed) {
    if (p.Count() < 4) return;
    d += 'M';
    AppendInt(d, p[0]);
    d += ' ';
    AppendInt(d, p[1]);
    d += 'l';
    for (uint64_t i = 2; i + 1 < p.Count(); i += 2) {
        if (i > 2) d += ' ';
        AppendInt(d, static_cast<long>(p[i]) - p[i - 2]);
        d += ' ';
        AppendInt(d, static_cast<long>(p[i + 1]) - p[i - 1]);
    }
    if (closed) d += 'z';
}

// The layers' class names, in layer order.
constexpr const char* kLayerNames[kTmDrawingLayers] = {"boundaries", "tarmacs", "runways",
                                                       "lines",      "element", "element"};

// A length for a scale bar about a quarter of `metres`: 1, 2 or 5 times a power of ten.
double ScaleBarMetres(double metres) {
    const double target = metres / 4;
    const double power = TmPow(10.0, std::floor(TmLog10(target)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= target) return step * power;
    }
    return power;
}

// A number of metres to six significant digits, whatever the locale: "2.9", "0.05".
std::string NumberText(double metres) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, metres, std::chars_format::general, 6);
    return std::string(text, error == std::errc() ? end : text);
}

// A mark's label as drawn: the mark's centre (units), its label, and where its text goes. Marks whose discs
// overlap share one label, their labels joined ("2a,2b"), at the first of them.
struct mark_label {
    bool shown = true;  // the mark is drawn (it names a problem of the list)
    double x = 0;
    double y = 0;
    tmstring8 text;   // the mark's own label
    tmstring8 words;  // the text drawn at it; empty: none (another mark's label holds its own, or none fits)
    double text_x = 0;
    double text_y = 0;
};

// An axis-aligned box of a view, units.
struct label_box {
    double left = 0, top = 0, right = 0, bottom = 0;

    bool Overlaps(const label_box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

// The boxes placed in a view so far, found by the cells of a grid they cover, so that a view of thousands of
// marks places its labels in time proportional to their number.
class box_grid {
public:
    void Add(const label_box& b) {
        const uint64_t k = boxes_.size();
        boxes_.push_back(b);
        ForCells(b, [&](int64_t key) {
            cells_[key].push_back(k);
            return true;
        });
    }
    bool Free(const label_box& b) const {
        return ForCells(b, [&](int64_t key) {
            const auto found = cells_.find(key);
            if (found == cells_.end()) return true;
            for (const uint64_t k : found->second) {
                if (boxes_[k].Overlaps(b)) return false;
            }
            return true;
        });
    }
    // The first box added that overlaps b; -1 for none.
    int64_t FirstOverlap(const label_box& b) const {
        int64_t first = -1;
        ForCells(b, [&](int64_t key) {
            const auto found = cells_.find(key);
            if (found == cells_.end()) return true;
            for (const uint64_t k : found->second) {
                if (boxes_[k].Overlaps(b) && (first < 0 || k < static_cast<uint64_t>(first)))
                    first = static_cast<int64_t>(k);
            }
            return true;
        });
        return first;
    }

private:
    static constexpr double kCell = 32;
    // Calls visit(key) for each cell the box covers until it returns false; false then.
    template <class Visit>
    static bool ForCells(const label_box& b, const Visit& visit) {
        const auto cell = [](double v) {
            return static_cast<int64_t>(std::floor(std::clamp(v, -1e6, 1e6) / kCell));
        };
        for (int64_t cx = cell(b.left); cx <= cell(b.right); ++cx) {
            for (int64_t cy = cell(b.top); cy <= cell(b.bottom); ++cy) {
                if (!visit(cx * 1000003 + cy)) return false;
            }
        }
        return true;
    }
    std::vector<label_box> boxes_;
    std::unordered_map<int64_t, std::vector<uint64_t>> cells_;
};

// The box a label's text takes at (x, baseline y): bold 14-unit digits and letters are under 10 units wide,
// the font's line reaches 13 units above the baseline and 3.5 below, with the white edge drawn around them.
label_box TextBox(double x, double y, uint64_t characters) {
    return {x - 1.5, y - 14, x + 10.0 * static_cast<double>(characters) + 1.5, y + 4.5};
}

// Places the labels of a view's marks so that none overlaps another label or a mark's disc, each inside the
// view's window: at the first of eight places around its disc that is free, then of eight farther out. Marks
// whose discs overlap share the first one's label. A label that fits nowhere is not drawn; its text is added
// to unlabelled (when given).
void PlaceLabels(std::vector<mark_label>& labels, double radius, double width, double height,
                 tmlist<tmstring8>* unlabelled) {
    box_grid taken;
    for (const mark_label& l : labels) {
        if (l.shown) taken.Add({l.x - radius, l.y - radius, l.x + radius, l.y + radius});
    }
    // The marks that share a label: those whose centres lie within a radius of an earlier mark that has a
    // label of its own (the first such).
    std::vector<int64_t> head(labels.size(), -1);
    {
        box_grid centres;  // a point box at each mark with a label of its own, in the order added
        std::vector<uint64_t> heads;
        for (uint64_t k = 0; k < labels.size(); ++k) {
            if (!labels[k].shown) continue;
            const int64_t near = centres.FirstOverlap(
                {labels[k].x - radius, labels[k].y - radius, labels[k].x + radius, labels[k].y + radius});
            if (near >= 0) {
                head[k] = static_cast<int64_t>(heads[static_cast<uint64_t>(near)]);
                continue;
            }
            heads.push_back(k);
            centres.Add({labels[k].x, labels[k].y, labels[k].x + 1e-9, labels[k].y + 1e-9});
        }
    }
    std::vector<std::vector<uint64_t>> shared(labels.size());
    for (uint64_t k = 0; k < labels.size(); ++k) {
        if (head[k] >= 0) shared[static_cast<uint64_t>(head[k])].push_back(k);
    }
    for (uint64_t k = 0; k < labels.size(); ++k) {
        mark_label& l = labels[k];
        if (!l.shown || head[k] >= 0) continue;
        tmstring8 words = l.text;
        constexpr uint64_t kJoined = 4;
        for (uint64_t i = 0; i < shared[k].size() && i + 1 < kJoined; ++i) {
            words.AppendChar(',');
            words.AppendString8(labels[shared[k][i]].text.View());
        }
        if (shared[k].size() + 1 > kJoined) {
            words.AppendChar('+');
            words.AppendString8(std::to_string(shared[k].size() + 1 - kJoined));
        }
        const uint64_t characters = words.View().size();
        const double w = 10.0 * static_cast<double>(characters);
        bool placed = false;
        for (const double far : {2.0, 12.0}) {
            const double r = radius + far;
            // x of the text's left end, y of its baseline.
            const std::pair<double, double> spots[] = {
                {l.x + r, l.y - radius + 2},  {l.x - r - w, l.y - radius + 2},
                {l.x + r, l.y + radius + 12}, {l.x - r - w, l.y + radius + 12},
                {l.x + r, l.y + 5},           {l.x - r - w, l.y + 5},
                {l.x - w / 2, l.y - r - 4},   {l.x - w / 2, l.y + r + 12},
            };
            for (const auto& [x, y] : spots) {
                const label_box b = TextBox(x, y, characters);
                if (b.left < 0 || b.top < 0 || b.right > width || b.bottom > height || !taken.Free(b))
                    continue;
                taken.Add(b);
                l.words = words;
                l.text_x = x;
                l.text_y = y;
                placed = true;
                break;
            }
            if (placed) break;
        }
        if (!placed && unlabelled) unlabelled->Add(words);
    }
}

}  // namespace

tmstring8 ProblemPlaceLetters(uint64_t place) {
    // a .. z, then aa, ab, ...: as spreadsheet columns.
    std::string letters;
    for (uint64_t k = place + 1; k > 0; k = (k - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('a' + (k - 1) % 26));
    return tmstring8::FromView(letters);
}

tmstring8 ProblemPlaceLabel(uint64_t number, uint64_t place, uint64_t places) {
    tmstring8 label = tmstring8::InitFromUint64(number);
    if (places <= 1) return label;
    label.AppendString8(ProblemPlaceLetters(place).View());
    return label;
}

bool ProblemsViewIsSound(const tmairport_pd_drawing_view& view) {
    const double metres = view.width * view.metres_per_unit;
    return view.width > 0 && view.height > 0 && std::isfinite(view.metres_per_unit) &&
           view.metres_per_unit > 0 && std::isfinite(metres);
}

tmlist<uint64_t> PlacedProblemNumbers(std::span<const tm_airport_pd_problem> problems) {
    tmlist<uint64_t> numbers;
    for (uint64_t k = 0; k < problems.size(); ++k) {
        if (!problems[k].places.IsEmpty()) numbers.Add(k + 1);
    }
    return numbers;
}

tmairport_pd_problems_drawing MakeProblemsDrawing(const tm_airport_pd& airport,
                                                  std::span<const tm_airport_pd_problem> problems,
                                                  const tmairport_pd_entry_origins* origins,
                                                  std::string_view addendum,
                                                  const vector2_float64* reference_point) {
    tmairport_pd_problems_drawing drawing;
    const bool any_place = std::any_of(problems.begin(), problems.end(),
                                       [](const tm_airport_pd_problem& p) { return !p.places.IsEmpty(); });
    if (!any_place) return drawing;
    const vector2_float64 reference = reference_point ? *reference_point : AirportReferencePoint(airport);
    // A point in the frame, or false when it is not finite or out of reach.
    const auto local_of = [&](const vector2_float64& radians, vector2_float64& local) {
        if (!IsFinite(radians)) return false;
        local = GeodeticToLocal(reference, radians);
        return IsFinite(local) && Length(local) <= kTmAirportReach;
    };
    std::vector<outline> outlines;
    box whole;
    const auto add = [&](int32_t layer, const tmlist<vector2_float64>& radians) {
        outline o;
        o.layer = layer;
        o.ring.reserve(radians.Count());
        for (const vector2_float64& p : radians) {
            vector2_float64 local;
            if (!local_of(p, local)) return;
            o.ring.push_back(local);
            o.bounds.Add(local);
        }
        if (o.ring.empty()) return;
        for (const vector2_float64& p : o.ring) whole.Add(p);
        outlines.push_back(std::move(o));
    };
    for (const tm_airport_pd_boundary& boundary : airport.boundaries)
        add(kTmDrawingBoundary, boundary.points);
    for (const tm_airport_pd_tarmac& tarmac : airport.tarmacs) add(kTmDrawingTarmac, tarmac.points);
    for (const tm_airport_pd_rwy_pair& pair : airport.runway_pairs) {
        vector2_float64 a, b;
        if (!local_of(pair.runway_pair[0].threshold, a) || !local_of(pair.runway_pair[1].threshold, b))
            continue;
        outline o;
        o.layer = kTmDrawingRunway;
        if (!RunwayRectangle(a, b, pair.width, o.ring)) continue;
        for (const vector2_float64& p : o.ring) {
            o.bounds.Add(p);
            whole.Add(p);
        }
        outlines.push_back(std::move(o));
    }
    for (const tm_airport_pd_line& line : airport.lines) add(kTmDrawingLine, line.points);

    // The problems with places, by ordinal, with their places on the globe in the frame (out of reach too).
    struct placed_problem {
        const tm_airport_pd_problem* problem = nullptr;
        points places;                // local metres
        std::vector<uint32_t> index;  // each place's index in the problem's places
        std::vector<bool> near;       // each place within reach
    };
    std::vector<placed_problem> placed;
    for (const tm_airport_pd_problem& problem : problems) {
        if (problem.places.IsEmpty()) continue;
        placed_problem& p = placed.emplace_back();
        p.problem = &problem;
        for (uint64_t i = 0; i < problem.places.Count(); ++i) {
            const vector2_float64& degrees = problem.places[i];
            // A stored problem may hold a place off the globe: no place.
            if (!ProblemPlaceIsOnGlobe(degrees)) continue;
            const vector2_float64 radians = {degrees.x * kTmRadiansPerDegree,
                                             degrees.y * kTmRadiansPerDegree};
            vector2_float64 local = GeodeticToLocal(reference, radians);
            const bool in_reach = local_of(radians, local);
            if (!IsFinite(local)) local = {0, 0};
            p.places.push_back(local);
            p.index.push_back(static_cast<uint32_t>(i));
            p.near.push_back(in_reach);
            if (in_reach) whole.Add(local);
        }
    }

    const frame f = WholeFrame(whole);
    tmairport_pd_drawing_view& overview = *drawing.views.AddDefault();
    overview.width = f.width;
    overview.height = f.height;
    overview.metres_per_unit = 1 / f.scale;
    for (int32_t layer = 0; layer < kTmDrawingLayers; ++layer) {
        for (const outline& o : outlines) {
            if (o.layer == layer) AddOutline(overview, f, layer, o.ring, false);
        }
    }
    for (size_t k = 0; k < placed.size(); ++k) {
        const placed_problem& p = placed[k];
        for (size_t i = 0; i < p.places.size(); ++i) {
            if (p.near[i]) AddMark(overview, f, static_cast<uint32_t>(k), p.index[i], p.places[i], 0);
        }
    }

    for (size_t k = 0; k < placed.size(); ++k) {
        const placed_problem& p = placed[k];
        // A place out of reach (a far entry, which the conversion left out) has no close-up: the report
        // says why.
        points near;
        for (size_t i = 0; i < p.places.size(); ++i) {
            if (p.near[i]) near.push_back(p.places[i]);
        }
        if (near.empty()) continue;
        points element;
        bool closed = true;
        const bool has_element =
            ElementOutline(airport, *p.problem, origins, addendum, reference, element, closed);
        for (const close_up& window : CloseUps(*p.problem, near, has_element ? &element : nullptr, closed)) {
            const frame c = CloseUpFrame(window.centre, window.size);
            tmairport_pd_drawing_view& view = *drawing.views.AddDefault();
            view.problem = static_cast<int32>(k);
            view.width = c.width;
            view.height = c.height;
            view.metres_per_unit = 1 / c.scale;
            const box seen = ClipWindow(c);
            for (int32_t layer = 0; layer < kTmDrawingElementRing; ++layer) {
                for (const outline& o : outlines) {
                    const bool overlaps = o.layer == layer && o.bounds.max_x >= seen.min_x &&
                                          o.bounds.min_x <= seen.max_x && o.bounds.max_y >= seen.min_y &&
                                          o.bounds.min_y <= seen.max_y;
                    if (overlaps) AddOutline(view, c, layer, o.ring, true);
                }
            }
            if (has_element)
                AddOutline(view, c, closed ? kTmDrawingElementRing : kTmDrawingElementCourse, element, true);
            for (size_t i = 0; i < p.places.size(); ++i) {
                if (p.near[i])
                    AddMark(view, c, static_cast<uint32_t>(k), p.index[i], p.places[i], kCloseUpMarkRadius);
            }
        }
    }
    return drawing;
}

std::string_view ProblemsDrawingStyle() {
    return "svg.airport-drawing,svg.closeup-drawing{background:#f4f1e8}"
           ".airport-drawing .boundaries{fill:#dbe8c8;stroke:#7f9a5c;stroke-width:1}"
           ".airport-drawing .tarmacs{fill:#a9a9a9;fill-opacity:.8;fill-rule:evenodd;stroke:#6b6b6b;"
           "stroke-width:.5}"
           ".airport-drawing .runways{fill:#4a4a4a}"
           ".airport-drawing .lines{fill:none;stroke:#d4a017;stroke-width:.7}"
           ".closeup-drawing .boundaries{fill:#dbe8c8;fill-opacity:.6;stroke:#7f9a5c;stroke-opacity:.6}"
           ".closeup-drawing .tarmacs{fill:#a9a9a9;fill-opacity:.35;fill-rule:evenodd;stroke:#6b6b6b;"
           "stroke-opacity:.5}"
           ".closeup-drawing .runways{fill:#4a4a4a;fill-opacity:.35}"
           ".closeup-drawing .lines{fill:none;stroke:#d4a017;stroke-opacity:.6;stroke-width:1.5}"
           ".closeup-drawing g.element{fill:#7a7a7a;fill-opacity:.55;fill-rule:evenodd;stroke:#111;"
           "stroke-width:1.5}"
           ".closeup-drawing g.element.course{fill:none;stroke-width:2.5}"
           // Marks: each kind its own colour, apart from one another and from the painted lines' yellow (grey
           // for "other" and a kind only a record holds); a disc that takes the pointer over its whole area.
           "g.marks{stroke:#666;fill:#666}"
           "g.marks[data-kind=crossing]{stroke:#d7191c;fill:#d7191c}"
           "g.marks[data-kind=touch]{stroke:#2b6cd4;fill:#2b6cd4}"
           "g.marks[data-kind=short_line]{stroke:#b0008a;fill:#b0008a}"
           "g.marks[data-kind=out_of_reach]{stroke:#6a3d9a;fill:#6a3d9a}"
           "g.marks[data-kind=left_out]{stroke:#00838f;fill:#00838f}"
           "g.marks[data-kind=too_large]{stroke:#e66101;fill:#e66101}"
           "g.marks[data-kind=not_finite]{stroke:#1a9641;fill:#1a9641}"
           "circle.mark{fill:#fff;fill-opacity:.35;stroke-width:2.5;pointer-events:all}"
           "g.marks text{stroke:#fff;stroke-width:3;paint-order:stroke;font:bold 14px sans-serif;"
           "pointer-events:none}"
           "rect.scale{fill:#fff;stroke:#bbb;stroke-width:1}"
           "path.scale{stroke:#111;stroke-width:2}text.scale{fill:#111;font:12px sans-serif}";
}

void AppendProblemsView(tmstring8& out, const tmairport_pd_drawing_view& view,
                        std::span<const tm_airport_pd_problem> problems, std::span<const uint64_t> numbers,
                        tmlist<tmstring8>* unlabelled) {
    const bool whole = view.problem < 0;
    const bool sound = ProblemsViewIsSound(view);
    std::string svg =
        whole ? "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"airport-drawing\" width=\"100%\""
              : "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"closeup-drawing\" width=\"";
    // A sound close-up has its scale bar in a strip below its window.
    const int strip = !whole && sound ? kTmProblemScaleStrip : 0;
    if (!whole) {
        AppendInt(svg, view.width);
        svg += "\" height=\"";
        AppendInt(svg, view.height + strip);
        svg += '"';
        if (sound) {
            svg += " data-metres=\"";
            svg += NumberText(view.width * view.metres_per_unit);
            svg += '"';
        }
    }
    svg += " viewBox=\"0 0 ";
    AppendInt(svg, view.width);
    svg += ' ';
    AppendInt(svg, view.height + strip);
    svg += "\">\n";
    for (int32_t layer = 0; layer < kTmDrawingLayers; ++layer) {
        std::string paths;
        std::string courses;
        for (const tmairport_pd_drawing_part& part : view.parts) {
            if (part.layer != layer) continue;
            if (!Closed(layer)) {
                AppendPath(courses, part.points, false);
                continue;
            }
            std::string d;
            AppendPath(d, part.points, true);
            if (!d.empty()) paths += "<path d=\"" + d + "\"/>";
        }
        if (!courses.empty()) paths = "<path d=\"" + courses + "\"/>";
        if (paths.empty()) continue;
        svg += "<g class=\"";
        svg += kLayerNames[layer];
        if (layer == kTmDrawingElementCourse) svg += " course";
        svg += "\">";
        svg += paths;
        svg += "</g>\n";
    }
    out.AppendString8(svg);
    // The marks of one problem in a group titled with its message (shown where the pointer rests on any),
    // each labelled where its label fits (PlaceLabels).
    const double radius = whole ? kMarkRadius : kCloseUpMarkRadius;
    std::vector<mark_label> labels;
    labels.reserve(view.marks.Count());
    for (const tmairport_pd_drawing_mark& mark : view.marks) {
        mark_label& l = labels.emplace_back();
        if (mark.problem >= numbers.size() || numbers[mark.problem] - 1 >= problems.size()) {
            l.shown = false;
            continue;
        }
        const uint64_t number = numbers[mark.problem];
        l.text = ProblemPlaceLabel(number, mark.place, problems[number - 1].place_count);
        l.x = mark.x / 10.0;
        l.y = mark.y / 10.0;
    }
    PlaceLabels(labels, radius, view.width, view.height, unlabelled);
    uint64_t open = UINT64_MAX;
    for (uint64_t k = 0; k < view.marks.Count(); ++k) {
        const tmairport_pd_drawing_mark& mark = view.marks[k];
        const mark_label& l = labels[k];
        if (!l.shown) continue;
        const uint64_t number = numbers[mark.problem];
        const tm_airport_pd_problem& problem = problems[number - 1];
        if (mark.problem != open) {
            if (open != UINT64_MAX) out.AppendString8("</g>\n");
            open = mark.problem;
            out.AppendString8("<g class=\"marks\" data-problem=\"");
            out.AppendString8(std::to_string(number));
            out.AppendString8("\" data-kind=\"");
            AppendXmlTextUtf8(out, problem.kind.View());
            out.AppendString8("\"><title>");
            out.AppendString8(std::to_string(number));
            out.AppendString8(". ");
            AppendXmlTextUtf8(out, ProblemMessage(problem).View());
            out.AppendString8("</title>\n");
        }
        std::string m = "<circle class=\"mark\" data-place=\"";
        m += l.text.View();
        m += "\" cx=\"" + Tenths(mark.x) + "\" cy=\"" + Tenths(mark.y) + "\" r=\"" + Fixed1(radius) + "\"/>";
        if (!l.words.IsEmpty()) {
            m += "<text x=\"" + Fixed1(l.text_x) + "\" y=\"" + Fixed1(l.text_y) + "\">";
            m += l.words.View();
            m += "</text>";
        }
        m += "\n";
        out.AppendString8(m);
    }
    if (open != UINT64_MAX) out.AppendString8("</g>\n");
    if (strip > 0) {
        // The strip covers what the outlines' clipping leaves beyond the window's lower edge; the bar and its
        // length side by side in it.
        const double metres = ScaleBarMetres(view.width * view.metres_per_unit);
        const double units = metres / view.metres_per_unit;
        const double y = view.height + strip / 2.0;
        std::string bar = "<rect class=\"scale\" x=\"0\" y=\"" + std::to_string(view.height) + "\" width=\"" +
                          std::to_string(view.width) + "\" height=\"" + std::to_string(strip) +
                          "\"/><path class=\"scale\" data-metres=\"" + NumberText(metres) + "\" d=\"M10 " +
                          Fixed1(y) + "h" + Fixed1(units) + "\"/><text class=\"scale\" x=\"" +
                          Fixed1(16 + units) + "\" y=\"" + Fixed1(y + 4) + "\">" + NumberText(metres) +
                          " m</text>\n";
        out.AppendString8(bar);
    }
    out.AppendString8("</svg>");
}
