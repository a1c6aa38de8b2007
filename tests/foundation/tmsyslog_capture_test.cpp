/*
 * Tests tmsyslog_capture, a scope object that collects the warning and error lines its own thread
 * logs and hands them out, each with its mark, through Take. Each test keeps a log_capture alive
 * for its whole run, logs through tmsyslog, and compares Take's lines with the text the log file
 * received. Captures nest: an inner one passes the lines it did not take to the one around it when
 * it ends. A held capture also keeps lines out of the log. The work of a parallel loop, or of a
 * pool job posted under a capture, reports to that capture, and a job may outlive it.
 */
#include "foundation/tmsyslog_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tmsyslog.h"
#include "foundation/tmsysthread_parallel_for.h"
#include "foundation/tmsysthread_pool.h"
#include "log_capture.h"

namespace {

// Turns the taken lines into std::string so EXPECT_EQ can compare them with vector literals and
// print them on a failure.
std::vector<std::string> Strings(const tmlist<tmstring8>& lines) {
    std::vector<std::string> result;
    for (const tmstring8& line : lines) result.emplace_back(line.View());
    return result;
}

// Logs one error that names its index, so the tests can tell which worker or job wrote each caught
// line.
void LogIndexError(uint64_t i) {
    tmsyslog::Error("test", "(item %u is bad)\n", i);
}

}  // namespace

TEST(LogCapture, CatchesErrorLinesOfItsThreadAndLeavesThemInTheLog) {
    const log_capture log;
    tmsyslog_capture capture;
    // An information line is not caught: the expected list holds only the two errors.
    tmsyslog::Info("test", "(just information)\n");
    // The trailing line breaks make no extra entries; the message is kept as one line without
    // them.
    tmsyslog::Error("test", "(cannot write file '%s')\n\n", "a/b.tmb");
    // Leading and trailing blanks are dropped and the inner line break becomes one blank, so this
    // message is caught as "two lines".
    tmsyslog::Error("test", "\n  two\nlines  \n");
    EXPECT_EQ(Strings(capture.Take()),
              (std::vector<std::string>{"ERROR:  (cannot write file 'a/b.tmb')", "ERROR:  two lines"}));
    // Take empties the capture, so a second call returns nothing.
    EXPECT_TRUE(capture.Take().IsEmpty()) << "taken lines are gone";
    // A plain capture copies lines and does not remove them from the log, unlike the held capture
    // tested below.
    EXPECT_NE(log.Text().find("ERROR:  (cannot write file 'a/b.tmb')"), std::string::npos);
}

TEST(LogCapture, ErrorAndWarningLinesAreCaughtWithTheirMarks) {
    const log_capture log;
    tmsyslog_capture capture;
    // The warning mark is "WARNING:" followed by two blanks, the same shape as the error mark.
    tmsyslog::Warning("test", "runway '%s' has no direction\n", "09");
    tmsyslog::Error("test", "(cannot write file '%s')\n", "x.tmb");
    // Of a line a warning continues, the capture keeps the warning's own text.
    tmsyslog::Info("test", "(loading '%s') ", "a.tif");
    // In the log this warning continues the open line "(loading 'a.tif') ", but the caught entry
    // starts at the warning's own mark.
    tmsyslog::Warning("test", "%s", "from a library");
    tmsyslog::Info("test", "\n");
    // A warning spread over two lines is caught as one entry, joined with a blank.
    tmsyslog::Warning("test", "two\nlines\n");
    EXPECT_EQ(Strings(capture.Take()), (std::vector<std::string>{
                                           "WARNING:  runway '09' has no direction",
                                           "ERROR:  (cannot write file 'x.tmb')",
                                           "WARNING:  from a library",
                                           "WARNING:  two lines",
                                       }));
    // The log writes the mark: once, and a warning is never marked as an error.
    const std::string text = log.Text();
    EXPECT_NE(text.find("WARNING:  runway '09' has no direction"), std::string::npos);
    // In the file the mark sits in the middle of the line, where the warning begins.
    EXPECT_NE(text.find("(loading 'a.tif') WARNING:  from a library"), std::string::npos);
    // Neither mark is written twice, and an error mark is not put in front of a warning mark.
    EXPECT_EQ(text.find("WARNING:  WARNING"), std::string::npos);
    EXPECT_EQ(text.find("ERROR:  WARNING"), std::string::npos);
}

// A line the capture kept gives back its message and level: the mark's, or an error's for a line without
// one (kept whole).
TEST(LogCapture, MessageOfALineIsItsTextAfterTheMark) {
    // line is a stored entry, level is what MessageOf reports for it, and message is the text
    // after the mark.
    struct Case {
        const char* line;
        tmsyslog_level level;
        const char* message;
    };
    // A mark is recognised only at the start of the line and only with two blanks; any other line
    // counts as an error and is kept whole, the empty line included.
    const Case kCases[] = {
        {"WARNING:  runway '09' has no direction", tmsyslog_level::kWarning, "runway '09' has no direction"},
        {"ERROR:  (cannot write file 'x.tmb')", tmsyslog_level::kError, "(cannot write file 'x.tmb')"},
        {"(no mark) WARNING:  later", tmsyslog_level::kError, "(no mark) WARNING:  later"},
        {"WARNING: one blank", tmsyslog_level::kError, "WARNING: one blank"},
        {"", tmsyslog_level::kError, ""},
    };
    for (const Case& c : kCases) {
        // level starts as kInfo, so each case shows that MessageOf sets it.
        tmsyslog_level level = tmsyslog_level::kInfo;
        EXPECT_EQ(tmsyslog_capture::MessageOf(c.line, level), c.message) << c.line;
        EXPECT_EQ(level, c.level) << c.line;
        const tmstring8 kept = tmsyslog_capture::LineOf(c.level, c.message);
        // The round trip through LineOf is checked only for lines that begin with their level's
        // mark; an unmarked line would gain an error mark and differ.
        if (std::string_view(c.line).starts_with(tmsyslog::MarkOf(c.level))) {
            EXPECT_EQ(kept.View(), c.line) << "LineOf makes the line again";
        }
    }
}

TEST(LogCapture, NoCaptureNoLinesAndOtherThreadsAreNotCaught) {
    const log_capture log;
    // With no capture on this thread Current returns nullptr.
    EXPECT_EQ(tmsyslog_capture::Current(), nullptr);
    tmsyslog_capture capture;
    // The line comes from another thread, which is joined before Take, so the capture has had
    // every chance to see it and still holds nothing.
    std::thread([] { tmsyslog::Error("test", "(from a thread of its own)\n"); }).join();
    EXPECT_TRUE(capture.Take().IsEmpty());
}

TEST(LogCapture, InnerCaptureHandsWhatItDidNotTakeToTheOuterOne) {
    const log_capture log;
    tmsyslog_capture outer;
    tmsyslog::Error("test", "(first)\n");
    {
        // What inner does not take goes to outer when inner ends, after outer's own "(first)".
        tmsyslog_capture inner;
        tmsyslog::Error("test", "(second)\n");
        {
            // This capture empties itself with Take before it ends, so it passes nothing on to
            // inner.
            tmsyslog_capture taken;
            tmsyslog::Error("test", "(taken by its owner)\n");
            EXPECT_EQ(Strings(taken.Take()), std::vector<std::string>{"ERROR:  (taken by its owner)"});
        }
        tmsyslog::Error("test", "(third)\n");
    }
    tmsyslog::Error("test", "(fourth)\n");
    // outer receives all four lines in logging order, and the line taken by its owner is missing.
    EXPECT_EQ(Strings(outer.Take()), (std::vector<std::string>{"ERROR:  (first)", "ERROR:  (second)",
                                                               "ERROR:  (third)", "ERROR:  (fourth)"}));
}

// A held capture keeps its thread's problem lines from the log (information lines too) and from the capture
// around it, also those of a parallel loop's threads, and loses what a quiet scope inside it drops; what it
// did not hand out is gone when it ends, and logging resumes as before.
TEST(LogCapture, HeldCaptureKeepsLinesFromTheLogForItsOwner) {
    const log_capture log;
    tmsyslog_capture outer;
    {
        // kHeld keeps this thread's lines out of the log and out of outer.
        tmsyslog_capture held(tmsyslog_capture::kHeld);
        // The held information line appears neither in Take nor in the log: the search for "held"
        // below finds nothing.
        tmsyslog::Info("test", "(held information)\n");
        tmsyslog::Warning("test", "(held warning %u)\n", 1u);
        {
            // The quiet scope drops this error before the held capture sees it, so it is missing
            // from Take as well.
            const tmsyslog::quiet_scope quiet;
            tmsyslog::Error("test", "(quieted inside)\n");
        }
        // Four items on four threads; their errors reach the held capture in index order.
        tmsysthread_parallel_for::DoWork(4, 4, [](uint64_t i) { LogIndexError(i); });
        EXPECT_EQ(Strings(held.Take()),
                  (std::vector<std::string>{"WARNING:  (held warning 1)", "ERROR:  (item 0 is bad)",
                                            "ERROR:  (item 1 is bad)", "ERROR:  (item 2 is bad)",
                                            "ERROR:  (item 3 is bad)"}));
        // This line is never taken; when held ends it is lost and reaches neither outer nor the
        // log.
        tmsyslog::Error("test", "(held, never taken)\n");
    }
    tmsyslog::Error("test", "(logged after)\n");
    // Once held has ended, lines go to outer and to the log again.
    EXPECT_EQ(Strings(outer.Take()), std::vector<std::string>{"ERROR:  (logged after)"});
    const std::string text = log.Text();
    EXPECT_EQ(text.find("held"), std::string::npos) << text;
    EXPECT_EQ(text.find("item"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR:  (logged after)"), std::string::npos) << text;
}

// The lines of a parallel loop join the capture in index order, whatever the number of threads, and after
// the lines logged before the loop.
TEST(LogCapture, ParallelForHandsTheCaptureOnInIndexOrderOnAnyThreadCount) {
    const log_capture log;
    constexpr uint64_t kCount = 40;
    std::vector<std::string> expected{"ERROR:  (before the loop)"};
    for (uint64_t i = 0; i < kCount; ++i) {
        // Indexes 0, 3, ... 39 log an error, giving 14 item lines between the line logged before
        // the loop and the line logged after it.
        if (i % 3 == 0) expected.push_back("ERROR:  (item " + std::to_string(i) + " is bad)");
    }
    expected.push_back("ERROR:  (after the loop)");
    // Thread counts range from a single thread to one thread per item.
    for (const uint32_t threads : {1u, 2u, 3u, 8u, 40u}) {
        tmsyslog_capture capture;
        tmsyslog::Error("test", "(before the loop)\n");
        tmsysthread_parallel_for::DoWork(kCount, threads, [](uint64_t i) {
            // Yielding on some items changes the order in which items finish, so index order has
            // to come from the loop and not from timing.
            if (i % 7 == 1) std::this_thread::yield();
            if (i % 3 == 0) LogIndexError(i);
        });
        tmsyslog::Error("test", "(after the loop)\n");
        EXPECT_EQ(Strings(capture.Take()), expected) << threads << " threads";
    }
}

TEST(LogCapture, LinesOfAThrowingLoopStillJoinTheCapture) {
    const log_capture log;
    tmsyslog_capture capture;
    EXPECT_THROW(tmsysthread_parallel_for::DoWork(4, 4,
                                                  [](uint64_t i) {
                                                      LogIndexError(i);
                                                      // Item 2 logs its line before it throws, so the
                                                      // lines of all four items are still expected.
                                                      if (i == 2) throw std::runtime_error("x");
                                                  }),
                 std::runtime_error);
    // Only the count is checked here; the order is not asserted when the loop throws.
    EXPECT_EQ(Strings(capture.Take()).size(), 4u);
}

// Pool jobs posted under a capture report to it, also when they run after the poster's own lines; jobs
// posted without one are not caught.
TEST(LogCapture, PoolJobsReportToTheCaptureOfTheirPoster) {
    const log_capture log;
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 4, 0, 4);
    ASSERT_TRUE(pool);
    tmlist<tmsysthread_job_handle> jobs;
    tmsyslog_capture capture;
    // Six jobs are posted while capture is the current capture, and each logs its own index.
    for (uint64_t i = 0; i < 6; ++i) {
        tmsysthread_job_handle& job = jobs.Add(tmsysthread_job::Create());
        ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow, job.get(),
                                           [i](uint64_t) { LogIndexError(i); }));
    }
    tmsysthread_job_handle uncaught = tmsysthread_job::Create();
    {
        // A job posted under other reports to other, even though capture is still alive around it.
        tmsyslog_capture other;
        ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow, uncaught.get(),
                                           [](uint64_t) { tmsyslog::Error("test", "(someone else's)\n"); }));
        // The job is waited for before Take, because it runs on a pool thread and may not have
        // logged yet.
        tmsysthread_job::WaitAndRelease(uncaught);
        EXPECT_EQ(Strings(other.Take()), std::vector<std::string>{"ERROR:  (someone else's)"});
    }
    // All six jobs are waited for before Take; they may run after the poster's own lines and after
    // other has ended.
    for (tmsysthread_job_handle& job : jobs) tmsysthread_job::WaitAndRelease(job);
    std::vector<std::string> lines = Strings(capture.Take());
    // Pool jobs finish in no fixed order, so the lines are sorted before they are compared.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"ERROR:  (item 0 is bad)", "ERROR:  (item 1 is bad)",
                                               "ERROR:  (item 2 is bad)", "ERROR:  (item 3 is bad)",
                                               "ERROR:  (item 4 is bad)", "ERROR:  (item 5 is bad)"}));
    tmsysthread_pool::DestroyHandle(pool);
}

// A capture that ends before the job it handed on to does not leave the job a dangling target.
TEST(LogCapture, JobOutlivingItsPostersCaptureIsSafe) {
    const log_capture log;
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 1, 0, 1);
    ASSERT_TRUE(pool);
    tmsysthread_job_handle job = tmsysthread_job::Create();
    // go keeps the job spinning until the capture it was posted under has ended.
    std::atomic<bool> go{false};
    {
        tmsyslog_capture capture;
        ASSERT_TRUE(
            tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow, job.get(), [&go](uint64_t) {
                while (!go.load()) std::this_thread::yield();
                tmsyslog::Error("test", "(late)\n");
            }));
    }
    // The job logs only after this, when its poster's capture no longer exists.
    go = true;
    tmsysthread_job::WaitAndRelease(job);
    tmsysthread_pool::DestroyHandle(pool);
    // The late line lands in the log.
    EXPECT_NE(log.Text().find("(late)"), std::string::npos);
}
