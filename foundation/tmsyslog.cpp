// The log: message slots taken without a lock, one log lock around line prefixing and output, each
// thread's unfinished line kept apart until that thread ends it, the log file kept open in append mode and
// flushed per message, and an optional writer thread.
#include "foundation/tmsyslog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/tmfunction.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile_platform.h"
#include "foundation/tmsyslog_capture.h"
#include "foundation/tmsyslog_format.h"
#include "foundation/tmsystimer.h"

namespace {

constexpr size_t kSlotCount = 256;
constexpr uint64_t kSlotText = 256;

// One message being made: taken by compare-and-exchange on busy, so that conversion needs no lock.
struct tmsyslog_slot {
    std::atomic<uint8_t> busy{0};
    tmstring8 text;
    double time = 0.0;
    tmhashname channel;
    tmsyslog_level level = tmsyslog_level::kInfo;
    bool prefixed = true;    // the lines it starts begin with the time (Verbatim's do not)
    std::thread::id thread;  // the thread that logged the message, whose line it continues

    tmsyslog_slot() { text.Reserve(kSlotText); }
};

// The log file, kept open for appending between messages: reopening it per message costs an open and a
// close per line for the same file contents. Opened on the first message after a path change or a
// failure, so a file that cannot be opened now is tried again with the next message. An empty path
// writes nothing. The first failure to open, empty or write the file is told once on the problems stream
// (standard error), outside the log: the log goes on on the console.
class tmsyslog_file {
public:
    ~tmsyslog_file() { Close(); }

    // Appends the bytes and flushes them to the operating system; nothing when the file cannot be opened.
    void Append(const tmstring8& path, const char* bytes, size_t n, std::FILE* problems) {
        if (path.IsEmpty()) return;
        uint64_t link_owner = 0;
        if (!stream)
            stream = tmsysfile_platform::OpenAppendNotThroughOthersLink(CPath(path), false, link_owner);
        if (!stream) {
            Failed(path, "opened", errno, link_owner, problems);
            return;
        }
        if (std::fwrite(bytes, 1, n, stream) != n || std::fflush(stream) != 0) {
            Failed(path, "written", errno, 0, problems);
            Close();  // reopened for the next message
        }
    }
    // Empties the file (nothing when it cannot be opened); it is reopened for the next message.
    void Truncate(const tmstring8& path, std::FILE* problems) {
        Close();
        if (path.IsEmpty()) return;
        uint64_t link_owner = 0;
        if (std::FILE* truncated =
                tmsysfile_platform::OpenAppendNotThroughOthersLink(CPath(path), true, link_owner)) {
            std::fclose(truncated);
        } else {
            Failed(path, "emptied", errno, link_owner, problems);
        }
    }
    void Close() {
        if (stream) std::fclose(stream);
        stream = nullptr;
    }
    // The next failure is told again (a new path).
    void Reset() {
        Close();
        told = false;
    }

private:
    // The path with a terminating zero for the C library.
    const char* CPath(const tmstring8& path) {
        zpath.CopyAssign(path);
        zpath.AppendChar('\0');
        return zpath.Data();
    }

    // link_owner: not 0 where the file is a link of that other user, which is not written through.
    void Failed(const tmstring8& path, const char* what, int error, uint64_t link_owner,
                std::FILE* problems) {
        if (told || !problems) return;
        told = true;
        char reason[256];
        const std::string_view mark = tmsyslog::MarkOf(tmsyslog_level::kError);
        if (link_owner != 0) {
            std::fprintf(problems,
                         "%.*s(log file '%.*s' is a symbolic link of another user (user id %llu): it is not "
                         "written through; the log goes to the console only)\n",
                         static_cast<int>(mark.size()), mark.data(), static_cast<int>(path.Length()),
                         path.Data(), static_cast<unsigned long long>(link_owner));
        } else {
            std::fprintf(problems,
                         "%.*s(log file '%.*s' cannot be %s: %s; the log goes to the console only)\n",
                         static_cast<int>(mark.size()), mark.data(), static_cast<int>(path.Length()),
                         path.Data(), what, TmErrorText(error, reason));
        }
        std::fflush(problems);
    }

    std::FILE* stream = nullptr;
    tmstring8 zpath;
    bool told = false;  // a failure has been told
};

// A thread that runs queued tasks in order. Stopping waits until the queue is empty.
class tmsyslog_writer {
public:
    // Starts the thread; throws std::system_error when it cannot be started.
    tmsyslog_writer() : thread([this] { Run(); }) {}
    ~tmsyslog_writer() {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return tasks.empty(); });
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
    void Post(tmfunction<void()> task) {
        {
            const std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        changed.notify_all();
    }

private:
    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || !tasks.empty(); });
            if (tasks.empty()) return;
            const tmfunction<void()> task = std::move(tasks.front());
            lock.unlock();
            task();
            lock.lock();
            tasks.pop_front();
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<tmfunction<void()>> tasks;
    bool stop = false;
    std::thread thread;  // last: started once the members above exist
};

// The line a thread has begun and not ended yet, prefix included, with the most severe level of the
// messages that make it so far; an entry with an empty text is free.
struct tmsyslog_open_line {
    std::thread::id thread;
    tmstring8 text;
    tmsyslog_level level = tmsyslog_level::kInfo;
};

struct tmsyslog_state {
    tmsyslog_slot slots[kSlotCount];

    std::mutex lock;  // guards everything below
    tmsyslog_lines lines;
    std::vector<tmsyslog_open_line> open_lines;  // one per thread with an unfinished line
    tmstring8 fresh_line;                        // the open line of a thread at a line start: empty
    tmstring8 finished;                          // whole lines ready for output
    bool echo = false;
    std::FILE* echo_stream = stdout;     // information lines
    std::FILE* problem_stream = stderr;  // error and warning lines
    tmstring8 path = tmstring8::FromView("tm.log");
    tmsyslog_file file;
    std::unique_ptr<tmsyslog_writer> writer;

    tmsyslog_slot& TakeSlot() {
        for (;;) {
            for (tmsyslog_slot& slot : slots) {
                uint8_t expected = 0;
                if (slot.busy.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return slot;
            }
            std::this_thread::yield();  // more than 256 messages are being made: wait for one to finish
        }
    }

    // Writes whole lines to the console and the file: on the console each line goes to the stream of its
    // level, the first line (up to its line break) as first_level, the others as level. Each stream is
    // flushed before the other is written, so the console shows the lines in order. Under the log lock.
    void Output(const tmstring8& text, tmsyslog_level first_level, tmsyslog_level level) {
        if (text.IsEmpty()) return;
        if (echo) {
            const std::string_view all = text.View();
            const size_t first_end = std::min(all.find('\n'), all.size() - 1) + 1;
            Echo(all.substr(0, first_end), first_level);
            Echo(all.substr(first_end), level);
        }
        file.Append(path, text.Data(), text.Length(), problem_stream);
    }
    void Echo(std::string_view lines, tmsyslog_level level) {
        std::FILE* stream = level == tmsyslog_level::kInfo ? echo_stream : problem_stream;
        if (lines.empty() || !stream) return;
        std::fwrite(lines.data(), 1, lines.size(), stream);
        std::fflush(stream);
    }

    // The thread's unfinished line, or null. Under the log lock.
    tmsyslog_open_line* OpenLineOf(std::thread::id thread) {
        for (tmsyslog_open_line& line : open_lines) {
            if (!line.text.IsEmpty() && line.thread == thread) return &line;
        }
        return nullptr;
    }

    // Prefixes the slot's text into the lines of its thread and writes those it ends; frees the slot.
    // Holds the log lock.
    void WriteSlot(tmsyslog_slot& slot) {
        {
            const std::lock_guard guard(lock);
            tmsyslog_open_line* own = OpenLineOf(slot.thread);
            tmstring8& open = own ? own->text : fresh_line;
            // A line goes by the most severe of the messages that make it: a warning or an error that
            // continues the thread's open line takes the whole line to the problems stream. (An open line
            // over the limit is ended before the message, which then begins a line of its own.)
            const bool continued = own && own->text.Length() <= tmsyslog_lines::kOpenLineLimit;
            const tmsyslog_level first_level = !own        ? slot.level
                                               : continued ? std::max(own->level, slot.level)
                                                           : own->level;
            lines.Add(slot.text.View(), slot.time, slot.channel.View(), open, finished, slot.prefixed);
            Output(finished, first_level, slot.level);
            // What stays open after a line the message ended was begun by it.
            if (own) own->level = finished.IsEmpty() ? first_level : slot.level;
            if (!own && !fresh_line.IsEmpty()) {
                // The thread has begun a line: it gets a free entry (whose buffer fresh_line takes over).
                tmsyslog_open_line* entry = nullptr;
                for (tmsyslog_open_line& line : open_lines) {
                    if (line.text.IsEmpty()) {
                        entry = &line;
                        break;
                    }
                }
                if (!entry) entry = &open_lines.emplace_back();
                entry->thread = slot.thread;
                entry->level = slot.level;
                entry->text.MoveAssign(fresh_line);
                fresh_line.Clear();
            }
        }
        slot.busy.exchange(0, std::memory_order_release);
    }

    // A thread that ends leaves no line open: what it began is ended with a line break and written.
    void EndLineOf(std::thread::id thread) {
        const std::lock_guard guard(lock);
        tmsyslog_open_line* own = OpenLineOf(thread);
        if (!own) return;
        finished.Clear();
        finished.AppendString8(own->text.View());
        finished.AppendChar('\n');
        Output(finished, own->level, own->level);
        own->text.Clear();
    }
};

// Built on first use, also by static initialisers of other files, and never destroyed, so that messages
// logged during process exit still find it.
tmsyslog_state& State() {
    alignas(tmsyslog_state) static unsigned char storage[sizeof(tmsyslog_state)];
    static tmsyslog_state* const state = ::new (storage) tmsyslog_state();
    return *state;
}

// The slots exist before main, as the rest of the engine expects.
[[maybe_unused]] const bool g_built_before_main = (State(), true);

// A writer still running at exit finishes its queue.
void StopWriterAtExit() {
    tmsyslog_state& s = State();
    std::unique_ptr<tmsyslog_writer> stopping;
    {
        const std::lock_guard guard(s.lock);
        stopping = std::move(s.writer);
    }
}

// Ends the thread's open line when the thread ends; made on the thread's first message that leaves a
// line open.
struct tmsyslog_thread_end {
    ~tmsyslog_thread_end();
};

void WatchThreadEnd() {
    thread_local const tmsyslog_thread_end watch;
    (void)watch;
}

// Ends the calling thread's open line, through the writer when one runs (after the thread's queued lines).
void EndLineOfThisThread() {
    tmsyslog_state& s = State();
    const std::thread::id thread = std::this_thread::get_id();
    {
        const std::lock_guard guard(s.lock);
        if (s.writer) {
            s.writer->Post([&s, thread] { s.EndLineOf(thread); });
            return;
        }
    }
    s.EndLineOf(thread);
}

tmsyslog_thread_end::~tmsyslog_thread_end() {
    EndLineOfThisThread();
}

}  // namespace

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the XSI one fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(const char* text, const char*) {
    return text;
}
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
    return result == 0 ? buffer : "unknown error";
}

}  // namespace

const char* TmErrorText(int error, char (&buffer)[256]) {
    buffer[0] = 0;
    return ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

namespace tmsyslog {

std::string_view MarkOf(tmsyslog_level level) {
    // By the level's value: information, warning, error.
    constexpr std::string_view kMarks[] = {{}, "WARNING:  ", "ERROR:  "};
    const auto index = static_cast<size_t>(level);
    return index < std::size(kMarks) ? kMarks[index] : std::string_view{};
}

namespace {
thread_local uint32_t t_quiet = 0;          // quiet scopes living on the thread
thread_local uint64_t t_quiet_dropped = 0;  // error and warning lines they kept from the log
}  // namespace

quiet_scope::quiet_scope() : dropped_before_(t_quiet_dropped) {
    ++t_quiet;
}

quiet_scope::~quiet_scope() {
    --t_quiet;
}

uint64_t quiet_scope::Dropped() const {
    return t_quiet_dropped - dropped_before_;
}

namespace {

// The aliases that live, by the order they were made in.
struct alias_table {
    std::mutex mutex;
    std::vector<std::pair<uint64_t, std::pair<std::string, std::string>>> aliases;  // under mutex
    uint64_t next = 0;                                                              // under mutex
    std::atomic<uint64_t> count{0};
};

alias_table& Aliases() {
    static alias_table table;
    return table;
}

// The text with every name of a living alias replaced by what it shows.
void ShowAliases(tmstring8& text) {
    alias_table& table = Aliases();
    if (table.count.load(std::memory_order_acquire) == 0 || text.Find(".tm-") == kTmNotFound) return;
    const std::lock_guard lock(table.mutex);
    for (const auto& [id, alias] : table.aliases) text.ReplaceAll(alias.first, alias.second);
}

}  // namespace

name_alias::name_alias(std::string_view name, std::string_view shown) {
    alias_table& table = Aliases();
    const std::lock_guard lock(table.mutex);
    id_ = table.next++;
    table.aliases.push_back({id_, {std::string(name), std::string(shown)}});
    table.count.store(table.aliases.size(), std::memory_order_release);
}

name_alias::~name_alias() {
    alias_table& table = Aliases();
    const std::lock_guard lock(table.mutex);
    std::erase_if(table.aliases, [&](const auto& alias) { return alias.first == id_; });
    table.count.store(table.aliases.size(), std::memory_order_release);
}

namespace {

// The message in the slot, filled by the caller, is stamped and written (by the writer thread when there is
// one).
void PostSlot(tmsyslog_state& s, tmsyslog_slot& slot, tmsyslog_level level, tmhashname channel,
              bool prefixed) {
    slot.time = tmsystimer::GetSeconds();
    slot.channel = channel;
    slot.level = level;
    slot.prefixed = prefixed;
    slot.thread = std::this_thread::get_id();
    if (!slot.text.View().ends_with('\n')) WatchThreadEnd();
    {
        const std::lock_guard guard(s.lock);
        if (s.writer) {
            s.writer->Post([&s, &slot] { s.WriteSlot(slot); });
            return;
        }
    }
    s.WriteSlot(slot);
}

}  // namespace

void Print(tmsyslog_level level, tmhashname channel, tmhashname format, const tmsyslog_args& args) {
    if (t_quiet > 0) {
        if (level != tmsyslog_level::kInfo) ++t_quiet_dropped;
        return;
    }
    if (tmsyslog_detail::Holding()) {
        // Caught for its owner, who logs it later or never; nothing of it is written now.
        if (level == tmsyslog_level::kInfo) return;
        tmstring8 text = tmstring8::FromView(MarkOf(level));
        ConvertMessage(format.View(), args, text);
        ShowAliases(text);
        tmsyslog_detail::CaptureMessage(level, text.View());
        return;
    }
    tmsyslog_state& s = State();
    tmsyslog_slot& slot = s.TakeSlot();
    slot.text.Clear();
    slot.text.AppendString8(MarkOf(level));
    ConvertMessage(format.View(), args, slot.text);
    ShowAliases(slot.text);
    if (level != tmsyslog_level::kInfo) tmsyslog_detail::CaptureMessage(level, slot.text.View());
    PostSlot(s, slot, level, channel, true);
}

void Verbatim(tmhashname channel, std::string_view text) {
    if (t_quiet > 0) return;
    tmsyslog_state& s = State();
    tmsyslog_slot& slot = s.TakeSlot();
    slot.text.Clear();
    slot.text.AppendString8(text);
    PostSlot(s, slot, tmsyslog_level::kInfo, channel, false);
}

void EndLine() {
    EndLineOfThisThread();
}

void Init(bool echo, bool writer) {
    tmsyslog_state& s = State();
    std::unique_ptr<tmsyslog_writer> stopping;
    bool writer_failed = false;
    {
        const std::lock_guard guard(s.lock);
        s.file.Truncate(s.path, s.problem_stream);
        s.echo = echo;
        if (writer && !s.writer) {
            try {
                s.writer = std::make_unique<tmsyslog_writer>();
                static const bool registered = (std::atexit(StopWriterAtExit), true);
                (void)registered;
            } catch (const std::system_error&) {
                writer_failed = true;
            }
        } else if (!writer) {
            stopping = std::move(s.writer);
        }
    }
    // The writer's queued messages take the log lock, so it is drained outside it.
    stopping.reset();
    if (writer_failed)
        Print(tmsyslog_level::kError, "tmsyslog",
              "(cannot start the log writer, lines are written at once)\n", {});
}

void SetChannelPrefix(bool on) {
    tmsyslog_state& s = State();
    const std::lock_guard guard(s.lock);
    s.lines.SetChannelPrefix(on);
}

void SetColumn(uint32_t n) {
    tmsyslog_state& s = State();
    const std::lock_guard guard(s.lock);
    s.lines.SetColumn(n);
}

void SetFilePath(std::string_view path) {
    tmsyslog_state& s = State();
    const std::lock_guard guard(s.lock);
    s.file.Reset();
    s.path = tmstring8::FromView(path);
}

std::string FilePath() {
    tmsyslog_state& s = State();
    const std::lock_guard guard(s.lock);
    return std::string(s.path.View());
}

void SetEchoStream(std::FILE* stream) {
    SetEchoStreams(stream, stream);
}

void SetEchoStreams(std::FILE* information, std::FILE* problems) {
    tmsyslog_state& s = State();
    const std::lock_guard guard(s.lock);
    s.echo_stream = information;
    s.problem_stream = problems;
}

}  // namespace tmsyslog
