#pragma once
// "airports_problems.html": the run's report, one self-contained HTML file (no script, style sheet, font or
// image from anywhere else) written into the working folder beside "airports_all.kml" each run, for the
// scenery maker to open in a browser. Its head names the configuration the run read and gives the run's
// summary (its airports converted, converted with problems and failed, and the problems told with their
// places by kind), a legend of the marks' colours by kind and of the outlines, a table of the problems by
// kind (how many, in how many airports) and a filter that shows only the airports that failed, have errors,
// have warnings only or have problems of one kind (radio buttons and the style sheet: no script). Then the
// airports that failed or have problems, those that failed first, then those with errors, then those with
// warnings only (in the run's order within each): as a table for up to 20 (airport, ICAO, input folder,
// state, their problems counted by kind, each linked to its section), as a short index of their names for
// more; then one section per airport in that order:
//
//   <section class="airport" id="airport-<n>" data-airport="<name>" data-state="failed|problems"
//            data-rank="failed|errors|warnings" data-kinds="<its kinds>">
//     its name, state, ICAO code and input folder, the errors of a failed airport,
//     the drawing of the airport with every place of its problems marked and numbered ("2", or "2a", "2b"
//     for several; tmairport_pd_problems_drawing.h), beside it the numbered list of all its problems in
//     file order (<li class="problem" data-problem="<n>" data-kind="<kind>" data-level="<level>">: the
//     message naming the file line, element, the points involved with their coordinates as the file writes
//     them and the places, then each place with its label, coordinates and the points that make it
//     (<span class="points">, tm_airport_pd_problem::place_points), or "no place"; for a problem
//     with a place but no close-up, why: a far entry's place lies beyond the drawing),
//     and the close-ups of each problem with places (<figure class="closeup" data-problem="<n>">, one or
//     more), each centred on its places at a scale where the fault shows, its caption naming the places it
//     holds
//   </section>
//
// n is the airport's number in the run's results (from 1). The page scales with its window: the drawing
// takes the width it has (its viewBox scaled to width 100 %), the list and the close-ups wrap below it in a
// narrow window, nothing is wider than the page, and a table's header breaks between words only. The
// drawings are made from their data each time (AppendProblemsView), their labels kept apart (those that
// fit nowhere listed below the drawing or in the close-up's caption), every text of a result (names,
// folders, messages, kinds, also those a conversion record kept) escaped for HTML, so that nothing stored
// becomes markup; a byte that is not part of a UTF-8 sequence is shown as "\xHH", as the console shows it. A
// number a record holds that is none (a place off the globe, a view without a sound scale:
// ProblemPlaceIsOnGlobe, ProblemsViewIsSound) is left out, so that no "nan" or "inf" is written.

#include <span>
#include <string_view>

#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

// The document (UTF-8). counts: the run's numbers, as its last line gives them; configuration: the path of
// the configuration the run read, as given (UTF-8).
tmstring8 MakeProblemsReport(std::span<const tmairport_pd_export_result> results,
                             const tmairport_pd_export_counts& counts, std::string_view configuration = {});
// Writes the document to path (temporary name, then renamed; kept, when given, says whether the file held
// it already and was left as it is); false with an error line on the channel "zuz_oz" naming the path and
// the system's reason when it cannot be written.
bool WriteProblemsReport(const tmfilename& path, std::span<const tmairport_pd_export_result> results,
                         const tmairport_pd_export_counts& counts, std::string_view configuration = {},
                         bool* kept = nullptr);
