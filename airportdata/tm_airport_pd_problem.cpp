#include "airportdata/tm_airport_pd_problem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "foundation/tmsyslog_format.h"
#include "foundation/tmutf8.h"

TM_RECORD_BEGIN(tm_airport_pd_problem)
    TM_MEMBER(kind)
    TM_MEMBER(level)
    TM_MEMBER(file)
    TM_MEMBER(list)
    TM_MEMBER(index)
    TM_MEMBER(member)
    TM_MEMBER(line)
    TM_MEMBER(offset)
    TM_MEMBER(text)
    TM_MEMBER(places)
    TM_MEMBER(place_count)
    TM_MEMBER(place_points)
TM_RECORD_END()

TM_RECORD_BEGIN(tm_airport_pd_problems)
    TM_MEMBER(problems)
TM_RECORD_END()

namespace {

// Where a problem stands among its airport's: with a file line, with an element or an offset only (a file not
// in text form), with neither.
int Rank(const tm_airport_pd_problem& problem) {
    if (problem.line != 0) return 0;
    return problem.list.IsEmpty() && problem.offset < 0 ? 2 : 1;
}

// The line of a text reader's warning, "<path>:<line>:  ...": the path's end and the line; false for any
// other text.
bool ReaderLine(std::string_view text, uint64_t& path_end, uint32_t& line) {
    for (uint64_t colon = text.find(':'); colon != std::string_view::npos;
         colon = text.find(':', colon + 1)) {
        uint64_t p = colon + 1;
        uint64_t value = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9' && value < UINT32_MAX)
            value = value * 10 + static_cast<uint64_t>(text[p++] - '0');
        if (p == colon + 1 || value == 0 || value > UINT32_MAX) continue;
        if (text.substr(p, 3) != ":  ") continue;
        path_end = colon;
        line = static_cast<uint32_t>(value);
        return colon > 0;
    }
    return false;
}

// The decimal number at p of text (at most 2^40, a property file's size is far below), its end in end;
// false without one.
bool NumberAt(std::string_view text, uint64_t p, uint64_t& value, uint64_t& end) {
    constexpr uint64_t kMost = uint64_t{1} << 40;
    value = 0;
    end = p;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && value <= kMost)
        value = value * 10 + static_cast<uint64_t>(text[end++] - '0');
    return end > p && value <= kMost;
}

// The file and offset of a binary reader's warning: "<path>: offset <n>:  ..." or, for a record of no
// member, "file '<path>': ... at offset <n>": the path's span and the offset; false for any other text.
bool BinaryReaderLine(std::string_view text, uint64_t& path_begin, uint64_t& path_end, int64_t& offset) {
    uint64_t value = 0;
    uint64_t end = 0;
    constexpr std::string_view kFile = "file '";
    constexpr std::string_view kAtOffset = " at offset ";
    const uint64_t quote = text.find("': ");
    const uint64_t at = text.rfind(kAtOffset);
    if (text.substr(0, kFile.size()) == kFile && quote != std::string_view::npos &&
        at != std::string_view::npos && at > quote && NumberAt(text, at + kAtOffset.size(), value, end) &&
        end == text.size()) {
        path_begin = kFile.size();
        path_end = quote;
        offset = static_cast<int64_t>(value);
        return path_end > path_begin;
    }
    constexpr std::string_view kMark = ": offset ";
    for (uint64_t mark = text.find(kMark); mark != std::string_view::npos;
         mark = text.find(kMark, mark + 1)) {
        if (!NumberAt(text, mark + kMark.size(), value, end) || text.substr(end, 3) != ":  ") continue;
        path_begin = 0;
        path_end = mark;
        offset = static_cast<int64_t>(value);
        return mark > 0;
    }
    return false;
}

// True when a '\' at k of a line's text begins a byte shown as "\xHH" (TmUtf8Showing: a byte that is not
// part of a UTF-8 sequence, 0x80 or above).
bool ShownByteAt(std::string_view text, uint64_t k) {
    const auto upper_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return k + 3 < text.size() && text[k] == '\\' && text[k + 1] == 'x' && upper_hex(text[k + 2]) &&
           text[k + 2] >= '8' && upper_hex(text[k + 3]);
}

// The last part of a path as a line shows it: after its last '/' or '\', but for a '\' that begins a shown
// byte.
std::string_view LastPathPart(std::string_view path) {
    for (uint64_t k = path.size(); k-- > 0;) {
        if (path[k] == '/' || (path[k] == '\\' && !ShownByteAt(path, k))) return path.substr(k + 1);
    }
    return path;
}

bool IsUtf8(std::string_view text) {
    return TmUtf8Classify(reinterpret_cast<const uint8_t*>(text.data()), text.size()).kind !=
           tmutf8_kind::kOther;
}

// Two files' names compared as lines show them (TmUtf8Showing), so that a reader's line, which shows a byte
// that is not UTF-8 as "\xHH", and a told problem, which keeps the byte, name one file.
int CompareFiles(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    if (IsUtf8(a) && IsUtf8(b)) return a.compare(b);
    return TmUtf8Showing(a).compare(TmUtf8Showing(b));
}

}  // namespace

bool ProblemIsError(const tm_airport_pd_problem& problem) {
    return problem.level.View() == kTmProblemError;
}

bool ProblemPlaceIsOnGlobe(const vector2_float64& degrees) {
    return IsFinite(degrees) && std::fabs(degrees.y) <= 90 && std::fabs(degrees.x) <= 360;
}

tmstring8 ProblemElement(const tm_airport_pd_problem& problem) {
    tmstring8 element = problem.list;
    if (!element.IsEmpty() && problem.index >= 0) {
        element.AppendChar('[');
        element.AppendString8(tmstring8::InitFromUint64(static_cast<uint64_t>(problem.index)).View());
        element.AppendChar(']');
    }
    if (!element.IsEmpty() && !problem.member.IsEmpty()) {
        element.AppendChar('.');
        element.AppendString8(problem.member.View());
    }
    return element;
}

void SetProblemElement(tm_airport_pd_problem& problem, std::string_view path) {
    problem.list.Clear();
    problem.index = -1;
    problem.member.Clear();
    const size_t step_end = std::min(path.find_first_of(".["), path.size());
    const size_t close = path.find(']', step_end);
    uint64_t index = 0;
    const auto [end, ec] = step_end < path.size() && path[step_end] == '[' && close != std::string_view::npos
                               ? std::from_chars(path.data() + step_end + 1, path.data() + close, index)
                               : std::from_chars_result{nullptr, std::errc::invalid_argument};
    if (ec != std::errc{} || end != path.data() + close) {
        problem.list = tmstring8::FromView(path);
        return;
    }
    problem.list = tmstring8::FromView(path.substr(0, step_end));
    problem.index = static_cast<int64_t>(index);
    if (close + 1 < path.size() && path[close + 1] == '.')
        problem.member = tmstring8::FromView(path.substr(close + 2));
}

tmstring8 ProblemWhere(const tm_airport_pd_problem& problem) {
    const tmstring8 element = ProblemElement(problem);
    if (problem.file.IsEmpty()) return element;
    tmstring8 where = tmstring8::InitFromCString("'");
    where.AppendString8(problem.file.View());
    where.AppendChar('\'');
    if (problem.line != 0) {
        where.AppendString8(" line ");
        where.AppendString8(tmstring8::InitFromUint64(problem.line).View());
    } else if (problem.offset >= 0) {
        where.AppendString8(" offset ");
        where.AppendString8(tmstring8::InitFromUint64(static_cast<uint64_t>(problem.offset)).View());
    }
    if (!element.IsEmpty()) {
        where.AppendString8(", ");
        where.AppendString8(element.View());
    }
    return where;
}

tmstring8 ProblemMessage(const tm_airport_pd_problem& problem) {
    if (problem.kind.View() == kTmProblemOther) return problem.text;
    tmstring8 message = ProblemWhere(problem);
    if (message.IsEmpty()) return problem.text;
    message.AppendString8(":  ");
    message.AppendString8(problem.text.View());
    return message;
}

tmstring8 ProblemLineMessage(std::string_view airport, const tm_airport_pd_problem& problem) {
    if (airport.empty() || problem.kind.View() == kTmProblemOther) return ProblemMessage(problem);
    tmstring8 message;
    tmsyslog::ConvertMessage("airport '%s':  %s", tmsyslog::MakeArgs(airport, ProblemMessage(problem)),
                             message);
    return message;
}

tmstring8 ProblemLine(std::string_view airport, const tm_airport_pd_problem& problem) {
    const tmsyslog_level level = ProblemIsError(problem) ? tmsyslog_level::kError : tmsyslog_level::kWarning;
    return tmsyslog_capture::LineOf(level, ProblemLineMessage(airport, problem).View());
}

tm_airport_pd_problem ProblemOfLine(std::string_view line) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kTmProblemOther);
    tmsyslog_level level = tmsyslog_level::kError;
    line = tmsyslog_capture::MessageOf(line, level);
    problem.level =
        tmstring8::FromView(level == tmsyslog_level::kWarning ? kTmProblemWarning : kTmProblemError);
    problem.text = tmstring8::FromView(line);
    uint64_t path_end = 0;
    uint32_t file_line = 0;
    int64_t offset = -1;
    if (ReaderLine(line, path_end, file_line)) {
        problem.file = tmstring8::FromView(LastPathPart(line.substr(0, path_end)));
        problem.line = file_line;
    } else if (uint64_t path_begin = 0; BinaryReaderLine(line, path_begin, path_end, offset)) {
        problem.file = tmstring8::FromView(LastPathPart(line.substr(path_begin, path_end - path_begin)));
        problem.offset = offset;
    }
    return problem;
}

bool ProblemComesBefore(const tm_airport_pd_problem& a, const tm_airport_pd_problem& b) {
    const int rank_a = Rank(a);
    const int rank_b = Rank(b);
    if (rank_a != rank_b) return rank_a < rank_b;
    if (rank_a != 0) return false;
    const int files = CompareFiles(a.file.View(), b.file.View());
    if (files != 0) return files < 0;
    return a.line < b.line;
}

void SortProblems(tmlist<tm_airport_pd_problem>& problems) {
    std::stable_sort(problems.begin(), problems.end(), ProblemComesBefore);
}

tmlist<tm_airport_pd_problem> LocateProblemLines(std::span<const tmstring8> lines,
                                                 std::span<const tm_airport_pd_problem> told,
                                                 std::string_view airport) {
    // The told problems by their lines, each taken once, in the order told.
    std::unordered_map<std::string, std::vector<uint64_t>> by_line;
    for (uint64_t k = told.size(); k-- > 0;)
        by_line[std::string(ProblemLine(airport, told[k]).View())].push_back(k);
    std::vector<bool> taken(told.size(), false);
    tmlist<tm_airport_pd_problem> problems;
    problems.Reserve(lines.size());
    for (const tmstring8& line : lines) {
        const auto found = by_line.find(std::string(line.View()));
        if (found == by_line.end() || found->second.empty()) {
            problems.Add(ProblemOfLine(line.View()));
            continue;
        }
        const uint64_t k = found->second.back();
        found->second.pop_back();
        taken[k] = true;
        problems.Add(told[k]);
    }
    for (uint64_t k = 0; k < told.size(); ++k) {
        if (!taken[k]) problems.Add(told[k]);
    }
    SortProblems(problems);
    return problems;
}
