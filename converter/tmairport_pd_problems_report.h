#pragma once
// "airports_problems.html": the run's report, one self-contained HTML file (no script, style sheet, font or
// image from anywhere else) written into the working folder beside "airports_all.kml" each run, for the
// scenery maker to open in a browser. It holds the run's summary (its airports converted, converted with
// problems and failed, and the problems told with their places by kind), then one section per airport
// that failed or has problems, in the order of the run's results:
//
//   <section class="airport" id="airport-<n>" data-airport="<name>" data-state="failed|problems">
//     its name, state and input folder, the errors of a failed airport,
//     the drawing of the airport with its problems marked (tmairport_pd_problems_drawing.h), beside it the
//     numbered list of those problems (<li class="problem" data-problem="<n>" data-kind="<kind>">: the
//     message naming the file line, element and coordinates), and every error and warning line it logged
//   </section>
//
// Texts are the UTF-8 of the results, escaped for HTML; a byte that is not part of a UTF-8 sequence becomes
// U+FFFD. The drawings carry the report's weight: each is simplified to its resolution, so the report of a
// whole world stays small.

#include <span>

#include "converter/tm_airport_pd_export.h"
#include "converter/tm_airport_pd_export_batch.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

// The document (UTF-8). counts: the run's numbers, as its last line gives them.
tmstring8 MakeProblemsReport(std::span<const tmairport_pd_export_result> results,
                             const tmairport_pd_export_counts& counts);
// Writes the document to path (temporary name, then renamed); false with an error line on the channel
// "zuz_oz" naming the path and the system's reason when it cannot be written.
bool WriteProblemsReport(const tmfilename& path, std::span<const tmairport_pd_export_result> results,
                         const tmairport_pd_export_counts& counts);
