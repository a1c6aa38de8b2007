/*
 * Keeps a per-thread stack of captures through a thread-local link. Each constructor saves the
 * current link and makes its own sink current. Each destructor restores the saved one and hands
 * untaken lines to its target. The log calls CaptureMessage to add each error or warning line to
 * the current sink, and calls Holding to learn whether that sink is held. Other threads reach a
 * sink only through links and Append, so its lines are guarded by its mutex.
 */
#include "foundation/tmsyslog_capture.h"

#include <mutex>
#include <utility>

struct tmsyslog_capture::sink {
    std::mutex mutex;
    tmlist<tmstring8> lines;  // under mutex
    bool held = false;        // set before the sink is current anywhere
};

namespace {

// The capture current on this thread.
thread_local std::shared_ptr<tmsyslog_capture::sink> t_current_capture;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Targets the capture current now, so lines left untaken pass outward to the enclosing capture.
tmsyslog_capture::tmsyslog_capture() : tmsyslog_capture(t_current_capture) {}

tmsyslog_capture::tmsyslog_capture(link target)
    : own_(std::make_shared<sink>()), handed_to_(std::move(target)), previous_(t_current_capture) {
    // Held is settled before the sink becomes current, so Holding never sees a half-made capture.
    own_->held = IsHeld(handed_to_);
    t_current_capture = own_;
}

tmsyslog_capture::tmsyslog_capture(held_tag) : tmsyslog_capture(nullptr) {
    own_->held = true;
}

tmsyslog_capture::~tmsyslog_capture() {
    // Restores the outer capture before handing on, so only lines already caught are passed.
    t_current_capture = std::move(previous_);
    if (handed_to_) Append(handed_to_, Take());
}

tmlist<tmstring8> tmsyslog_capture::Take() {
    const std::lock_guard lock(own_->mutex);
    return std::exchange(own_->lines, {});
}

tmsyslog_capture::link tmsyslog_capture::Current() {
    return t_current_capture;
}

bool tmsyslog_capture::IsHeld(const link& capture) {
    return capture && capture->held;
}

void tmsyslog_capture::Append(const link& target, tmlist<tmstring8> lines) {
    if (!target || lines.IsEmpty()) return;
    const std::lock_guard lock(target->mutex);
    // An empty target takes the whole list by move; otherwise lines follow the existing ones in
    // order.
    if (target->lines.IsEmpty()) {
        target->lines = std::move(lines);
        return;
    }
    for (tmstring8& line : lines) target->lines.Add(std::move(line));
}

tmstring8 tmsyslog_capture::LineOf(tmsyslog_level level, std::string_view message) {
    // The mark, then the message's own text trimmed.
    const std::string_view mark = tmsyslog::MarkOf(level);
    // A message already carrying the mark is not marked twice: "ERROR:  disk full\n" at error
    // level becomes "ERROR:  disk full".
    if (message.starts_with(mark)) message.remove_prefix(mark.size());
    while (!message.empty() && IsBlank(message.front())) message.remove_prefix(1);
    while (!message.empty() && IsBlank(message.back())) message.remove_suffix(1);
    tmstring8 line;
    line.Reserve(mark.size() + message.size());
    line.AppendString8(mark);
    for (const char c : message) line.AppendChar(c == '\n' || c == '\r' ? ' ' : c);
    return line;
}

bool tmsyslog_capture::IsWarningLine(std::string_view line) {
    return line.starts_with(tmsyslog::MarkOf(tmsyslog_level::kWarning));
}

std::string_view tmsyslog_capture::MessageOf(std::string_view line, tmsyslog_level& level) {
    // Any line without a warning's mark counts as an error's.
    level = IsWarningLine(line) ? tmsyslog_level::kWarning : tmsyslog_level::kError;
    const std::string_view mark = tmsyslog::MarkOf(level);
    if (line.starts_with(mark)) line.remove_prefix(mark.size());
    return line;
}

namespace tmsyslog_detail {

void CaptureMessage(tmsyslog_level level, std::string_view message) {
    if (!t_current_capture) return;
    tmlist<tmstring8> line;
    line.Add(tmsyslog_capture::LineOf(level, message));
    tmsyslog_capture::Append(t_current_capture, std::move(line));
}

bool Holding() {
    return tmsyslog_capture::IsHeld(t_current_capture);
}

}  // namespace tmsyslog_detail
