#pragma once
// "airports_problems.html": the run's report, one self-contained HTML file (no script, style sheet, font or
// image from anywhere else) written into the working folder beside "airports_all.kml" each run, for the
// scenery maker to open in a browser. It holds the run's summary (its airports converted, converted with
// problems and failed, and the problems told with their places by kind), a table of the airports that
// failed or have problems (airport, ICAO, input folder, state, their problems counted by kind, each linked
// to its section), then one section per such airport, in the order of the run's results:
//
//   <section class="airport" id="airport-<n>" data-airport="<name>" data-state="failed|problems">
//     its name, state, ICAO code and input folder, the errors of a failed airport,
//     the drawing of the airport with every place of its problems marked and numbered ("2", or "2a", "2b"
//     for several; tmairport_pd_problems_drawing.h), beside it the numbered list of all its problems in
//     file order (<li class="problem" data-problem="<n>" data-kind="<kind>" data-level="<level>">: the
//     message naming the file line, element and coordinates, then each place with its label and
//     coordinates, or "no place"),
//     and a close-up of each problem with places (<figure class="closeup" data-problem="<n>">), drawn at a
//     scale where its fault shows
//   </section>
//
// The page scales with its window: the drawing takes the width it has (its viewBox scaled to width 100 %),
// the list and the close-ups wrap below it in a narrow window, and nothing is wider than the page. The
// drawings are made from their data each time (AppendProblemsView), every text of a result (names, folders,
// messages, kinds, also those a conversion record kept) escaped for HTML, so that nothing stored becomes
// markup; a byte that is not part of a UTF-8 sequence is shown as "\xHH", as the console shows it. A number
// a record holds that is none (a place off the globe, a view without a sound scale: ProblemPlaceIsOnGlobe,
// ProblemsViewIsSound) is left out, so that no "nan" or "inf" is written.

#include <span>

#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

// The document (UTF-8). counts: the run's numbers, as its last line gives them.
tmstring8 MakeProblemsReport(std::span<const tmairport_pd_export_result> results,
                             const tmairport_pd_export_counts& counts);
// Writes the document to path (temporary name, then renamed); false with an error line on the channel
// "zuz_oz" naming the path and the system's reason when it cannot be written.
bool WriteProblemsReport(const tmfilename& path, std::span<const tmairport_pd_export_result> results,
                         const tmairport_pd_export_counts& counts);
