#pragma once
// tmsyslog_capture: the problems of one piece of work, gathered while the log goes on as ever. While a
// capture lives on a thread, every error and warning line formatted on that thread is also appended to it
// with its mark, "ERROR:  " or "WARNING:  " (the log's, tmsyslog::MarkOf, which comes from the level alone),
// blanks and line breaks at either end dropped, inner line breaks as blanks. A line keeps its mark wherever
// it is shown, so that an error can be told from a warning or a note in a report. Information lines are not
// caught. The work's owner then takes the lines and reports them with the work:
//
//   tmsyslog_capture capture;
//   ConvertOne(job);                                 // logs as usual
//   result.problems = capture.Take();                // the error and warning lines ConvertOne logged
//
// Work that runs on other threads for the capturing one keeps reporting to it: the thread pool and
// parallel-for hand the capture current when work is posted or a loop starts on to the threads that run it.
// A loop's lines join the capture when the loop ends, in index order (the order one thread would have
// logged them in); a pool job's lines join when the job ends. Captures nest: the innermost one catches, and
// a capture that ends hands the lines nobody took to the one that was current when it began.
//
// A held capture catches its thread's error and warning lines the same way but keeps them from the log:
// nothing the thread logs while it is current is written (information lines are dropped), and what it
// caught is its owner's to log later, where it belongs, or never (work whose lines are told only where its
// result is used). A quiet scope (tmsyslog.h) inside it still drops every line; work handed on to other
// threads is held alike; lines not taken when it ends are dropped.
//
// Threads: a capture belongs to the thread that made it (made and ended there, in nested order); Take is
// called by that thread after the work it handed on has ended. Links may be copied to any thread.

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsyslog.h"

class tmsyslog_capture {
public:
    struct sink;
    // A shared reference to a capture's lines, for handing work on to other threads; null for none.
    using link = std::shared_ptr<sink>;

    // Catches the calling thread's error lines from now on.
    tmsyslog_capture();
    // Catches the calling thread's error lines and hands whatever is not taken to target when it ends
    // (target null: they are dropped), whichever capture was current before; held when target is (work
    // relayed for a held capture is held alike).
    explicit tmsyslog_capture(link target);
    // A held capture (see above) that drops what is not taken.
    struct held_tag {};
    static constexpr held_tag kHeld{};
    explicit tmsyslog_capture(held_tag);
    // The capture that was current before becomes current again.
    ~tmsyslog_capture();
    tmsyslog_capture(const tmsyslog_capture&) = delete;
    tmsyslog_capture& operator=(const tmsyslog_capture&) = delete;

    // The lines caught so far, oldest first; the capture is then empty.
    tmlist<tmstring8> Take();

    // The capture current on the calling thread, or null.
    static link Current();
    // True for a held capture (null: false).
    static bool IsHeld(const link& capture);
    // Appends lines to the capture behind target (nothing for null), after those it holds. Any thread.
    static void Append(const link& target, tmlist<tmstring8> lines);
    // The text a capture keeps of an error or a warning message (see above).
    static tmstring8 LineOf(tmsyslog_level level, std::string_view message);
    // True for a line that LineOf kept of a warning.
    static bool IsWarningLine(std::string_view line);
    // The message of a line LineOf kept, without its mark, and its level from the mark; a line without a
    // warning's or an error's mark is an error's, whole. The view is into line.
    static std::string_view MessageOf(std::string_view line, tmsyslog_level& level);

private:
    link own_;
    link handed_to_;
    std::shared_ptr<sink> previous_;
};

namespace tmsyslog_detail {
// Called by the log for every error and warning message formatted on this thread: appends it to the
// current capture.
void CaptureMessage(tmsyslog_level level, std::string_view message);
// True while the capture current on this thread is a held one: the log writes nothing of the thread's.
bool Holding();
}  // namespace tmsyslog_detail
