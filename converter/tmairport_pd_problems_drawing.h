#pragma once
// The drawing of an airport with its problems (airportdata/tm_airport_pd_problem.h), for the run's report
// (tmairport_pd_problems_report.h): the data, made once when the airport is converted and kept in its
// conversion record, and the SVG made from it each time a report is written.
//
//   const tmairport_pd_problems_drawing drawing = MakeProblemsDrawing(state.airport, state.problems.Span(),
//                                                                     &state.origins, addendum_name);
//   const tmlist<uint64_t> numbers = PlacedProblemNumbers(result.located_problems.Span());
//   AppendProblemsView(svg, drawing.views[0], result.located_problems.Span(), numbers.Span());
//
// The data holds numbers only: views, each of outlines in whole units and of marks; the texts (the
// problems' messages, their numbers) come from the problems when the SVG is made, escaped, so that nothing a
// stored drawing holds can become markup.
//
// Views. The first is the whole airport: its boundaries, tarmacs, runways and painted lines from above,
// north up, in the airport's local frame (tmlocal_coordinates.h about its reference point), fitted into at
// most kTmProblemDrawingSize units a side. Entries with a point that is not finite or lies farther than
// kTmAirportReach from the reference point are left out, as the conversion leaves them out. Outlines are
// simplified to the view's resolution (whole units, points within half a unit of the course of their
// neighbours dropped, rings under a unit wide left out), so that the drawing of a large airport stays some
// tens of kilobytes. Then the close-ups of each problem with places within reach, each a window of
// kTmProblemCloseUpSize units centred on its places and drawn at a scale where the fault shows there: a
// crossing with the two edges that cross, as far as the corners that close its smaller loop (a sliver of
// 0.3 m and 2.4 m is shown whole, its crossing at the centre); the point a ring touches itself at with the
// edges of its visits, as far as their nearest corner; a short line's points standing apart; a small
// element's other problems with all of the element; else about 60 m. Places farther apart than their
// window get a close-up each (places that a window at most 2.5 times their own, and at most 150 m, holds
// share one), at most 12 per problem (kTmProblemMaxCloseUps; the report names the places left without
// one). Each close-up outlines the element as the file holds it and the outlines around it faint, each
// clipped to the window, and marks every place of its problem whose disc lies wholly inside it. A place out
// of reach (a far entry, which the conversion leaves out) or off the globe (which only stored problems can
// hold, ProblemPlaceIsOnGlobe) has no close-up: a problem with no other has none, and the report says why.
//
// Marks. Every place of a problem inside a view is a mark: on the SVG a disc <circle class="mark"
// data-place="<label>"> that reacts to the pointer over its whole area, followed by its label ("2", or "2a",
// "2b" ... for a problem of several places), in its problem's group <g class="marks" data-problem="<n>"
// data-kind="<kind>">, which holds the problem's message as a title. n is the problem's number in the
// airport's list (from 1); the data names a problem by its ordinal among the problems with places, which
// keeps it whatever lines without a place the list gains.
//
// The data depends only on the record and the problems: an airport can be drawn again from its placement
// file (loaded with conversion) and its stored problems. Any thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tm_airport_pd_problem.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "generation/tmairport_pd_convert_state.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmrecord_desc.h"
#include "reflection/tmtype_desc.h"

// The larger side of the whole-airport view, units (pixels at its full size).
inline constexpr int kTmProblemDrawingSize = 800;
// The side of a close-up, units.
inline constexpr int kTmProblemCloseUpSize = 240;
// The most close-ups of one problem; its further places are marked in the whole view only.
inline constexpr uint64_t kTmProblemMaxCloseUps = 12;
// The strip below a close-up's window that holds its scale bar, units: no mark or label lies under it.
inline constexpr int kTmProblemScaleStrip = 22;

// What an outline of a view is.
inline constexpr int32_t kTmDrawingBoundary = 0;
inline constexpr int32_t kTmDrawingTarmac = 1;
inline constexpr int32_t kTmDrawingRunway = 2;
inline constexpr int32_t kTmDrawingLine = 3;
inline constexpr int32_t kTmDrawingElementRing = 4;    // the problem's element, a ring (close-ups)
inline constexpr int32_t kTmDrawingElementCourse = 5;  // the problem's element, a course (close-ups)
inline constexpr int32_t kTmDrawingLayers = 6;

// One outline or course: its points in whole units of its view, x to the right, y down; a ring closes
// itself.
struct tmairport_pd_drawing_part {
    int32 layer = 0;       // kTmDrawing*
    tmlist<int32> points;  // x0, y0, x1, y1, ...

    static const tmtype_desc* GetTypeDesc();
};

// One place of a problem in a view.
struct tmairport_pd_drawing_mark {
    uint32 problem = 0;  // the problem's ordinal among the airport's problems with places, from 0
    uint32 place = 0;    // the place's index in the problem's places
    int32 x = 0;         // tenths of a unit
    int32 y = 0;

    static const tmtype_desc* GetTypeDesc();
};

struct tmairport_pd_drawing_view {
    int32 problem = -1;  // -1: the whole airport; else the ordinal of the problem whose close-up it is
    int32 width = 0;     // units
    int32 height = 0;
    float64 metres_per_unit = 0;
    tmlist<tmairport_pd_drawing_part> parts;
    tmlist<tmairport_pd_drawing_mark> marks;

    static const tmtype_desc* GetTypeDesc();
};

// An airport's drawing: the whole airport first, then the close-ups in the problems' order; no view when no
// problem has a place.
struct tmairport_pd_problems_drawing {
    tmlist<tmairport_pd_drawing_view> views;

    static const tmtype_desc* GetTypeDesc();
};

// The drawing of the airport (radians, as a converting load gives it) with its problems (places in degrees,
// in the order shown). origins: where the airport's list entries stand in their files (the conversion's),
// to find the element a problem names; null: the lists are the placement file's. addendum: the file name of
// the addendum the airport's lists were merged with (a problem naming it names an addendum entry).
// reference_point: the conversion's (radians); null: the airport's own (AirportReferencePoint).
tmairport_pd_problems_drawing MakeProblemsDrawing(const tm_airport_pd& airport,
                                                  std::span<const tm_airport_pd_problem> problems,
                                                  const tmairport_pd_entry_origins* origins = nullptr,
                                                  std::string_view addendum = {},
                                                  const vector2_float64* reference_point = nullptr);

// "2", or "2a", "2b", ... "2z", "2aa" ...: the label of place `place` of problem `number` of `places`.
tmstring8 ProblemPlaceLabel(uint64_t number, uint64_t place, uint64_t places);
// "a", "b", ... "z", "aa" ...: the letters of place `place` (from 0) in its label.
tmstring8 ProblemPlaceLetters(uint64_t place);

// Appends the SVG element of a view ("<svg" to "</svg>", UTF-8): its outlines, a group per layer, and the
// marks of each problem in a group <g class="marks" data-problem="<n>" data-kind="<kind>"> titled with its
// message. problems: the airport's problems as listed (numbered from 1), of which the drawing's ordinals
// count those with places; numbers: their PlacedProblemNumbers, made once for all the views of an airport.
// The whole-airport view scales with the page (width 100 %), a close-up keeps its size where the page has
// room, with a scale bar where it is sound (ProblemsViewIsSound), in a strip of kTmProblemScaleStrip units
// below its window, clear of every mark and label. The colours and lines come from the page's
// style sheet (ProblemsDrawingStyle), once for all the drawings of a page. Labels never overlap one another
// or a mark's disc, and stay inside the view's window: each goes to the first free place around its
// disc; marks whose discs overlap share one label ("2a,2b", "2a,2b,2c,2d+3" for more); a label that fits
// nowhere is left out of the drawing and its text added to unlabelled (when given), for the page to list.
void AppendProblemsView(tmstring8& out, const tmairport_pd_drawing_view& view,
                        std::span<const tm_airport_pd_problem> problems, std::span<const uint64_t> numbers,
                        tmlist<tmstring8>* unlabelled = nullptr);
// The style sheet (CSS) of the views on a page.
std::string_view ProblemsDrawingStyle();

// True for a view whose scale is a number: at least a unit wide and high, its metres per unit finite and
// above 0, its width in metres finite. A view that is not (a damaged record) is drawn without a scale and
// said to be no number of metres across.
bool ProblemsViewIsSound(const tmairport_pd_drawing_view& view);

// The numbers (from 1) in problems of the problems with places, by ordinal.
tmlist<uint64_t> PlacedProblemNumbers(std::span<const tm_airport_pd_problem> problems);
