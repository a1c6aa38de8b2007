/*
 * Tests the two layers of tmsyslog: first the formatter, then the process-wide log. ConvertMessage
 * writes a format with a tmsyslog_args record of typed entries, and the entry's kind, not the
 * conversion letter, decides how the value is written. tmsyslog_lines turns messages into finished
 * lines with a time prefix, joins messages through an open line per thread, and cuts long text.
 * The Log tests drive Info, Error, Warning, Verbatim and Print against a log_capture file and echo
 * streams. They check marks, console routing, a log file that cannot be written, threads, the
 * writer thread, quiet_scope and name_alias. Tests that switch echo or the writer thread on switch
 * them back off before they end.
 */
#include "foundation/tmsyslog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "foundation/tmsyslog_capture.h"
#include "foundation/tmsyslog_format.h"
#include "log_capture.h"

namespace {

// Builds an entry that holds its value directly; the braces follow the field order value, length,
// kind.
tmsyslog_arg Arg(uint32_t kind, uint64_t value, uint32_t length = 0) {
    return {value, length, kind};
}
template <class T>
tmsyslog_arg Ptr(uint32_t kind, const T* p, uint32_t length = 0) {
    return {reinterpret_cast<uint64_t>(p), length, kind};
}

std::string Convert(std::string_view format, const std::vector<tmsyslog_arg>& args) {
    tmsyslog_args record;
    // At most kMaxArgs entries are copied into the fixed array of the record.
    for (size_t i = 0; i < args.size() && i < tmsyslog_args::kMaxArgs; ++i) record.entries[i] = args[i];
    record.count = static_cast<uint32_t>(args.size());
    tmstring8 out;
    tmsyslog::ConvertMessage(format, record, out);
    return std::string(out.View());
}

TEST(LogFormat, ConversionsAreWrittenByArgumentKind) {
    // The pointer kinds store these addresses, so the values must stay alive while the case table
    // is converted.
    static const double two_and_half = 2.5;
    static const double three = 3.0;
    static const float one_and_half = 1.5f;
    static const double v2[2] = {1.0, 2.0};
    static const double v3[3] = {0.25, -1.5, 8.0};
    static const double v4[4] = {1, 2, 3, 4};
    static const float f2[2] = {0.5f, 1.5f};
    static const float f3[3] = {1, 2, 3};
    static const float f4[4] = {4, 3, 2, 1};
    static const tmhashname name("channel");
    // This name holds a NUL after its second byte; the hash-name case shows that the conversion
    // stops there.
    static const tmhashname name_with_nul("ab\0cd", 5);
    static const char16_t wide[] = u"a\u00e9\u4e2d";
    // A pair for U+1F600, a lone high surrogate, a name byte 0xFC that is not UTF-8 (unit 0xDCFC).
    static const char16_t surrogates[] = u"\xd83d\xde00|\xd800|\xdcfc";
    // Escapes whose bytes make U+00E9, and escapes of bytes that make no character.
    static const char16_t escapes[] = u"\xdcc3\xdca9|\xdced\xdcb0";
    static const char latin1[] = "z\xfcrich \xc3\xa9";  // a stray 0xFC beside well-formed UTF-8
    // Shared by the counted-character and C-string cases, which read 4, 3, 0 or 2 characters of
    // it, or all of it up to the NUL.
    static const char* const text = "abcdef";
    static const double huge = 1e308;
    static const double largest = std::numeric_limits<double>::max();
    static const double huge_point[2] = {1e308, -1e308};
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    static const double inf = std::numeric_limits<double>::infinity();
    // 1e308 as a double, in fixed-point notation: its exact 309 integer digits.
    const std::string kHugeText =
        "1000000000000000010979063629440455417404923096773118463368106829031575854049114915371633289784946888"
        "9906124966972117251561159028374314008832830700919814604603127166450293302718569748969958855904333838"
        "4466165001178426897626212945177628091195786707458122783970171784415105291802893207873272974885715430"
        "223118336";
    // DBL_MAX in fixed-point notation: its 309 exact integer digits.
    const std::string kLargestText =
        "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
        "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
        "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
        "124858368";
    // what labels a failure, format and args go to Convert, and expected is the exact text it must
    // produce.
    struct Case {
        const char* what;
        std::string_view format;
        std::vector<tmsyslog_arg> args;
        std::string expected;
    };
    // The kind decides the output: %x with an unsigned entry prints decimal, and %s or %d with a
    // double prints fixed-point. Width, precision and flags apply to numbers but not to texts. A
    // vector is written in parentheses with its components separated by blanks, each component
    // under the same spec. A spec or precision beyond the writer's limit, an unknown kind, a null
    // pointer and any conversion after the twelfth write nothing, while the text around them
    // stays.
    const Case cases[] = {
        {"signed decimal", "v=%d;", {Arg(kTmLogInt64, static_cast<uint64_t>(-5))}, "v=-5;"},
        {"unsigned decimal", "%u", {Arg(kTmLogUint64, 18446744073709551615ull)}, "18446744073709551615"},
        {"x with a kind-1 argument prints decimal", "%x", {Arg(kTmLogUint64, 255)}, "255"},
        {"width and precision of a double", "%5.1f", {Ptr(kTmLogFloat64, &two_and_half)}, "  2.5"},
        {"s with a double prints fixed-point", "%s", {Ptr(kTmLogFloat64, &two_and_half)}, "2.500000"},
        {"d with a double prints fixed-point", "%d", {Ptr(kTmLogFloat64, &two_and_half)}, "2.500000"},
        {"s with a signed value prints the number", "%s", {Arg(kTmLogInt64, 7)}, "7"},
        {"float widened", "%.2f", {Ptr(kTmLogFloat32, &one_and_half)}, "1.50"},
        {"zero padding", "%05d", {Arg(kTmLogInt64, 42)}, "00042"},
        {"left alignment", "%-5d|", {Arg(kTmLogInt64, 42)}, "42   |"},
        {"plus sign", "%+d", {Arg(kTmLogInt64, 42)}, "+42"},
        {"integer precision", "%.3u", {Arg(kTmLogUint64, 7)}, "007"},
        {"length modifiers are ignored",
         "%lld %llu %lf",
         {Arg(kTmLogInt64, 1), Arg(kTmLogUint64, 2), Ptr(kTmLogFloat64, &three)},
         "1 2 3.000000"},
        {"# is dropped for integers", "%#x", {Arg(kTmLogUint64, 255)}, "255"},
        {"# keeps the point of a float", "%#.0f", {Ptr(kTmLogFloat64, &three)}, "3."},
        {"a dot alone is precision 0", "%.f", {Ptr(kTmLogFloat64, &two_and_half)}, "2"},
        {"byte kind takes the low byte", "%d", {Arg(kTmLogByte, 0x1ff)}, "255"},
        {"spec of 7 characters is honoured whole",
         "%123456d",
         {Arg(kTmLogInt64, 1)},
         std::string(123455, ' ') + "1"},
        {"a huge double is written whole", "%.0f", {Ptr(kTmLogFloat64, &huge)}, kHugeText},
        {"the largest double with decimals", "%.2f", {Ptr(kTmLogFloat64, &largest)}, kLargestText + ".00"},
        {"a huge point is written whole",
         "%.0f",
         {Ptr(kTmLogVector2F64, huge_point)},
         "(" + kHugeText + " -" + kHugeText + ")"},
        {"not-a-number and infinity",
         "%f %f",
         {Ptr(kTmLogFloat64, &nan), Ptr(kTmLogFloat64, &inf)},
         "nan inf"},
        {"a precision above the writer's limit leaves the number out",
         "[%.401f]",
         {Ptr(kTmLogFloat64, &three)},
         "[]"},
        {"spec of 8 characters leaves the number out", "[%1234567d]", {Arg(kTmLogInt64, 1)}, "[]"},
        {"vector of two doubles", "%.1f", {Ptr(kTmLogVector2F64, v2)}, "(1.0 2.0)"},
        {"vector of three doubles", "%.2f", {Ptr(kTmLogVector3F64, v3)}, "(0.25 -1.50 8.00)"},
        {"vector of four doubles", "%.0f", {Ptr(kTmLogVector4F64, v4)}, "(1 2 3 4)"},
        {"vector of two floats", "%.1f", {Ptr(kTmLogVector2F32, f2)}, "(0.5 1.5)"},
        {"vector of three floats", "%.0f", {Ptr(kTmLogVector3F32, f3)}, "(1 2 3)"},
        {"vector of four floats", "%.0f", {Ptr(kTmLogVector4F32, f4)}, "(4 3 2 1)"},
        {"vector passed to s", "%s", {Ptr(kTmLogVector2F64, v2)}, "(1.000000 2.000000)"},
        {"long spec: vector keeps parentheses and blank", "%00000000f", {Ptr(kTmLogVector2F64, v2)}, "( )"},
        {"long spec: three-vector keeps two blanks", "%00000000f", {Ptr(kTmLogVector3F64, v3)}, "(  )"},
        {"hash name", "<%s>", {Ptr(kTmLogHashName, &name)}, "<channel>"},
        {"hash name stops at a NUL", "<%s>", {Ptr(kTmLogHashName, &name_with_nul)}, "<ab>"},
        {"16-bit string as UTF-8", "%s", {Ptr(kTmLogString16, wide, 3)}, "a\xc3\xa9\xe4\xb8\xad"},
        {"16-bit string: pair, lone surrogate, byte of a name that is not UTF-8",
         "%s",
         {Ptr(kTmLogString16, surrogates, 6)},
         "\xf0\x9f\x98\x80|\xef\xbf\xbd|\\xFC"},
        {"16-bit string: escapes as the bytes they stand for, shown as 8-bit text is",
         "%s",
         {Ptr(kTmLogString16, escapes, 5)},
         "\xc3\xa9|\\xED\\xB0"},
        {"16-bit string: characters of the low bytes",
         "%s",
         {Ptr(kTmLogString16Low, wide, 3)},
         "a\xc3\xa9\x2d"},
        {"8-bit string", "%s", {Ptr(kTmLogString8, text, 4)}, "abcd"},
        {"8-bit string: a byte that is not UTF-8 as its hex escape",
         "%s",
         {Ptr(kTmLogString8, latin1, 9)},
         "z\\xFCrich \xc3\xa9"},
        {"counted characters", "[%s]", {Ptr(kTmLogChars, text, 3)}, "[abc]"},
        {"counted characters of length 0 write nothing", "[%s]", {Ptr(kTmLogChars, text, 0)}, "[]"},
        {"C string up to its NUL", "[%s]", {Ptr(kTmLogCString, text, 0)}, "[abcdef]"},
        {"C string with a length", "[%s]", {Ptr(kTmLogCString, text, 2)}, "[ab]"},
        {"kinds ignore flags of texts", "[%10s]", {Ptr(kTmLogCString, text, 0)}, "[abcdef]"},
        {"unknown kind writes nothing", "[%d]", {Arg(17, 5)}, "[]"},
        {"null pointers write nothing",
         "[%f%s%f]",
         {Arg(kTmLogFloat64, 0), Arg(kTmLogCString, 0), Arg(kTmLogVector2F64, 0)},
         "[]"},
        {"%% writes one percent", "100%% %d", {Arg(kTmLogInt64, 5)}, "100% 5"},
        {"a trailing % consumes an entry and writes nothing",
         "a%d b%",
         {Arg(kTmLogInt64, 1), Arg(kTmLogInt64, 2)},
         "a1 b"},
        {"no conversion letter drops the rest", "x %5 y", {Arg(kTmLogInt64, 1)}, "x "},
        {"letter ends the conversion; text goes on",
         "%5.1fs!",
         {Ptr(kTmLogFloat64, &two_and_half)},
         "  2.5s!"},
        {"conversions past the twelfth write nothing", "%d%d%d%d%d%d%d%d%d%d%d%d|%d",
         std::vector<tmsyslog_arg>(12, Arg(kTmLogInt64, 1)), "111111111111|"},
        {"empty format", "", {}, ""},
    };
    // Each case is checked on its own, with its label attached to a failure.
    for (const Case& c : cases) EXPECT_EQ(Convert(c.format, c.args), c.expected) << c.what;
}

TEST(LogFormat, EngineTypesConvertThroughTheirOverloads) {
    const tmstring8 s8 = tmstring8::FromView("eight");
    const tmstring16 s16 = tmstring16::FromView(u"sixteen \u00e9\u4e2d");
    const tmfilename path = tmfilename::FromView(u"dir/\u4e2d.tap");
    // MakeArgs picks each entry's kind from the type of the argument, so engine strings, file
    // names, TmLogArgLowBytes and a plain u16 view need no kind of their own.
    const tmsyslog_args args =
        tmsyslog::MakeArgs(s8, s16, path, TmLogArgLowBytes(u"\u4e2d"), std::u16string_view(u"v"));
    tmstring8 out;
    tmsyslog::ConvertMessage("%s|%s|%s|%s|%s", args, out);
    // All five %s conversions print text: the 16-bit strings and the file name come out as UTF-8,
    // and TmLogArgLowBytes prints the character of each unit's low byte.
    EXPECT_EQ(out.View(), "eight|sixteen \xc3\xa9\xe4\xb8\xad|dir/\xe4\xb8\xad.tap|\x2d|v");
}

// A message as one thread logs it: its text, the time in seconds shown in the prefix, and the
// channel name.
struct Message {
    std::string_view text;
    double seconds;
    std::string_view channel;
};

// The messages of one thread: the lines they end, then what is left open.
std::string AddAll(tmsyslog_lines& lines, const std::vector<Message>& messages) {
    std::string out;
    tmstring8 open;
    tmstring8 finished;
    for (const Message& m : messages) {
        lines.Add(m.text, m.seconds, m.channel, open, finished);
        // A call may finish several lines, but only lines that end in a line break.
        EXPECT_TRUE(finished.IsEmpty() || finished.View().back() == '\n') << "only whole lines are finished";
        out.append(finished.View());
    }
    // The open part is appended last, so the result reads the way the file would after the thread
    // stops.
    out.append(open.View());
    return out;
}

TEST(LogFormat, LinesGetTheirPrefixWhereTheyStart) {
    struct Case {
        const char* what;
        bool channel_prefix;
        uint32_t column;
        std::vector<Message> messages;
        std::string expected;
    };
    // The time is right-aligned with two decimals in a field of 12, followed by ":" or by
    // "-channel:". Blanks then pad the line to the column. For example "        1.50:" is 13
    // characters, so 3 blanks reach column 16. "0.25-tmmodule:" fills 22 characters, so 16 blanks
    // reach column 38. A prefix longer than the column gets no blanks at all.
    const Case cases[] = {
        {"continued messages share one prefix",
         false,
         16,
         {{"abc", 1.5, "zuz_oz"}, {"def\n", 2.0, "zuz_oz"}},
         "        1.50:   abcdef\n"},
        {"a line break inside a message starts a new prefix",
         false,
         16,
         {{"a\nb", 2.0, "x"}},
         "        2.00:   a\n        2.00:   b"},
        {"channel prefix on, initial column 38",
         true,
         38,
         {{"text\n", 0.25, "tmmodule"}},
         "        0.25-tmmodule:                text\n"},
        {"SetColumn 200 gives column 80",
         false,
         200,
         {{"t\n", 0.0, "c"}},
         "        0.00:" + std::string(80 - 13, ' ') + "t\n"},
        {"a prefix longer than the column gets no blanks",
         true,
         10,
         {{"t\n", 1.0, "chan"}},
         "        1.00-chan:t\n"},
        {"column 0", false, 0, {{"t\n", 1.0, "c"}}, "        1.00:t\n"},
        {"times with more digits widen the prefix",
         false,
         16,
         {{"t\n", 1234567890.5, "c"}},
         "1234567890.50:  t\n"},
        {"rounded to two decimals", false, 16, {{"t\n", 12345.678, "c"}}, "    12345.68:   t\n"},
        {"channel name stops at a NUL",
         true,
         0,
         {{"t\n", 0.0, std::string_view("ab\0c", 4)}},
         "        0.00-ab:t\n"},
        {"an empty message writes nothing and keeps the line open",
         false,
         16,
         {{"a", 1.0, "c"}, {"", 2.0, "c"}, {"b\n", 3.0, "c"}},
         "        1.00:   ab\n"},
        {"zero characters are dropped",
         false,
         16,
         {{std::string_view("a\0b\n", 4), 1.0, "c"}},
         "        1.00:   ab\n"},
        {"a zero character where a line starts gives that line one prefix",
         false,
         16,
         {{std::string_view("a\n\0b\n\0", 6), 1.0, "c"}},
         "        1.00:   a\n        1.00:   b\n        1.00:   "},
        {"the next message after a line break gets its own time",
         false,
         16,
         {{"a\n", 1.0, "c"}, {"b\n", 2.0, "c"}},
         "        1.00:   a\n        2.00:   b\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh line settings and an empty open line.
        tmsyslog_lines lines;
        lines.SetChannelPrefix(c.channel_prefix);
        lines.SetColumn(c.column);
        EXPECT_EQ(AddAll(lines, c.messages), c.expected) << c.what;
    }
}

TEST(LogFormat, SetColumnTakesTheMinimumWith80AsUnsigned) {
    struct Case {
        uint32_t n;
        uint32_t expected;
    };
    // The column is min(n, 80) taken as unsigned, so 0xFFFFFFFF also gives 80 rather than
    // wrapping.
    const Case cases[] = {{0, 0}, {16, 16}, {80, 80}, {81, 80}, {200, 80}, {0xFFFFFFFFu, 80}};
    for (const Case& c : cases) {
        tmsyslog_lines lines;
        lines.SetColumn(c.n);
        EXPECT_EQ(lines.Column(), c.expected) << c.n;
    }
}

// Line settings of the main function: no channel, text at column 16.
tmsyslog_lines MainLines() {
    tmsyslog_lines lines;
    lines.SetChannelPrefix(false);
    lines.SetColumn(16);
    return lines;
}

TEST(LogFormat, LongMessageIsCutTo1023CharactersButLineStartsStayRight) {
    tmsyslog_lines lines = MainLines();
    // 2000 characters with no line break: the message is cut to 1023 characters, prefix included.
    const std::string long_text(2000, 'x');
    tmstring8 open;
    tmstring8 finished;
    lines.Add(long_text, 1.0, "c", open, finished);
    EXPECT_TRUE(finished.IsEmpty());
    // The message does not end its line, so all 1023 characters stay in open and nothing is
    // finished.
    ASSERT_EQ(open.Length(), 1023u);
    EXPECT_EQ(open.View().substr(0, 16), "        1.00:   ");
    // 16 prefix characters plus 1007 'x' make the 1023.
    EXPECT_EQ(open.View().substr(16), std::string(1023 - 16, 'x'));
    // The cut message did not end its line: the next one continues it without a prefix.
    lines.Add("y\n", 2.0, "c", open, finished);
    // The finished line starts with the 1023 kept characters, and "y\n" follows them without a new
    // prefix.
    EXPECT_EQ(finished.View().substr(1023), "y\n");
    EXPECT_TRUE(open.IsEmpty());
    // A cut message that ends its line keeps that line break: the next line starts on a line of its own.
    lines.Add(long_text + "\n", 3.0, "c", open, finished);
    // 1023 characters plus the kept line break give 1024.
    ASSERT_EQ(finished.Length(), 1024u);
    // The last 13 characters before the line break, from 1010 to 1022, are 'x'.
    EXPECT_EQ(finished.View().substr(1010), std::string(13, 'x') + "\n");
}

// The cut falls before a UTF-8 sequence it would split, so a cut line is still UTF-8; nothing after the
// cut is kept but the line break that ends the message.
TEST(LogFormat, CutNeverSplitsAUtf8Sequence) {
    tmsyslog_lines lines = MainLines();
    tmstring8 open;
    tmstring8 finished;
    // 1023 - 16 prefix characters leave room for 1007: 1006 'x' and one byte of the three of U+4E2D.
    lines.Add(std::string(1006, 'x') + "\xe4\xb8\xad" + "tail\n", 1.0, "c", open, finished);
    // 16 + 1006 = 1022, and all three bytes of the sequence would reach 1025, so the whole
    // sequence and "tail" are dropped. Only the line break is kept.
    EXPECT_EQ(finished.View(), "        1.00:   " + std::string(1006, 'x') + "\n");
}

TEST(LogFormat, OpenLineBeyondTheLimitIsEndedBeforeTheNextMessage) {
    tmsyslog_lines lines = MainLines();
    const std::string chunk(1000, 'x');
    tmstring8 open;
    tmstring8 finished;
    // The open line grows by 1000 characters per message, each continuing it without a prefix,
    // until it passes kOpenLineLimit.
    while (open.Length() <= tmsyslog_lines::kOpenLineLimit) {
        lines.Add(chunk, 1.0, "c", open, finished);
        EXPECT_TRUE(finished.IsEmpty());
    }
    const uint64_t length = open.Length();
    lines.Add("z", 3.0, "c", open, finished);
    // Before it writes "z", Add finishes the oversized open line with a line break, giving length
    // + 1.
    ASSERT_EQ(finished.Length(), length + 1);
    EXPECT_EQ(finished.View().back(), '\n');
    // z then starts a line of its own, with its own time of 3.00.
    EXPECT_EQ(open.View(), "        3.00:   z");
}

TEST(LogFormat, EachThreadsOpenLineIsContinuedOnlyByItsOwnMessages) {
    tmsyslog_lines lines = MainLines();
    // first and second act as the open lines of two threads.
    tmstring8 first;
    tmstring8 second;
    tmstring8 finished;
    std::string out;
    lines.Add("materials=4", 1.0, "c", first, finished);
    out.append(finished.View());
    // The second thread's line is finished on its own, and the first thread's open text stays in
    // first.
    lines.Add("taxi sign side 0\n", 2.0, "c", second, finished);
    out.append(finished.View());
    lines.Add("  merged\n", 3.0, "c", first, finished);
    out.append(finished.View());
    // The first line keeps the time of the message that began it, 1.00, even though it is finished
    // at 3.00.
    EXPECT_EQ(out, "        2.00:   taxi sign side 0\n        1.00:   materials=4  merged\n");
}

// --- The process-wide log: file, console, threads ---

TEST(Log, LinesGoToTheFileWithErrorsMarked) {
    const log_capture log;
    // No line break here, so the error that follows continues this line and its mark appears
    // mid-line.
    tmsyslog::Info("tmtest", "(loading '%s', %d items) ", "a.tap", 3);
    tmsyslog::Error("tmtest", "(error loading airport pd file '%s')\n", "a.tap");
    tmsyslog::Error("tmtest", "(starts a line)\n");
    // An empty message writes nothing and adds no line.
    tmsyslog::Info("tmtest", "");
    const std::vector<std::string> expected = {
        "(loading 'a.tap', 3 items) ERROR:  (error loading airport pd file 'a.tap')",
        "ERROR:  (starts a line)",
    };
    // Messages returns the lines without their prefix, and Lines returns them whole.
    EXPECT_EQ(log.Messages(), expected);
    for (const std::string& line : log.Lines()) {
        // Every file line begins with the 16-character time prefix.
        EXPECT_TRUE(std::regex_match(line.substr(0, 16), std::regex(" *[0-9]+\\.[0-9]{2}: *"))) << line;
    }
}

// Verbatim lines carry no time column, in the file as on the console, so that what they show can be copied
// as it stands; a "%" is itself, and the lines around them keep their prefix.
TEST(Log, VerbatimLinesAreWrittenWithoutThePrefix) {
    const log_capture log;
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    // Echo goes to a temporary file, so the test can read back what the console would have shown.
    tmsyslog::SetEchoStream(console);
    // Init with true turns echo on; as the next test shows, Init also empties the log file first.
    tmsyslog::Init(true, false);
    tmsyslog::Info("tmtest", "paste this:\n");
    tmsyslog::Verbatim("tmtest", "<[file][][]\n");
    // The "%d" is written as it stands, because verbatim text is not converted.
    tmsyslog::Verbatim("tmtest", "    <[string8][name][100%d]>\n");
    tmsyslog::Verbatim("tmtest", ">");
    // ">" and the line break arrive in separate calls and still form the single line ">".
    tmsyslog::Verbatim("tmtest", "\n");
    tmsyslog::Info("tmtest", "done\n");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 5u);
    // The information lines around the verbatim ones keep their prefix.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(" *[0-9]+\\.[0-9]{2}: +paste this:"))) << lines[0];
    EXPECT_EQ(lines[1], "<[file][][]");
    EXPECT_EQ(lines[2], "    <[string8][name][100%d]>");
    EXPECT_EQ(lines[3], ">");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(" *[0-9]+\\.[0-9]{2}: +done"))) << lines[4];
    std::fflush(console);
    std::rewind(console);
    std::string shown;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, console)) shown += buffer;
    std::fclose(console);
    // Echo is switched off and the echo stream set back to stdout, so later tests are unaffected.
    tmsyslog::Init(false, false);
    tmsyslog::SetEchoStream(stdout);
    // On the console the three verbatim lines show with no prefix and in order.
    EXPECT_NE(shown.find("\n<[file][][]\n    <[string8][name][100%d]>\n>\n"), std::string::npos) << shown;
}

TEST(Log, ChannelPrefixNamesTheChannel) {
    const log_capture log;
    tmsyslog::SetChannelPrefix(true);
    tmsyslog::SetColumn(30);
    tmsyslog::Info("win_file", "x\n");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The prefix "-win_file:" ends at 22 characters, so 8 blanks reach column 30.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(" *[0-9]+\\.[0-9]{2}-win_file: {8}x"))) << lines[0];
}

TEST(Log, InitTruncatesTheFileAndEchoesToTheConsoleFromThenOn) {
    const log_capture log;
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    tmsyslog::SetEchoStream(console);
    tmsyslog::Info("tmtest", "before init\n");
    // Before Init the file receives the line but the echo stream does not.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"before init"});

    tmsyslog::Init(true, false);
    // Init empties the file, so the line logged before it is gone.
    EXPECT_EQ(log.Text(), "");
    const std::string long_part(2000, 'q');
    tmsyslog::Info("tmtest", "after %s\n", "init");
    // The 2000-character part, with no line break of its own, is cut to 1023 characters, prefix
    // included.
    tmsyslog::Info("tmtest", "%s", long_part.c_str());
    tmsyslog::Info("tmtest", "\n");
    tmsyslog::Init(false, false);  // echo off again for the other tests

    std::rewind(console);
    std::string echoed;
    for (int c; (c = std::fgetc(console)) != EOF;) echoed.push_back(static_cast<char>(c));
    std::fclose(console);
    // Split breaks the echoed text into lines, so the count and the lengths can be checked.
    const std::vector<std::string> lines = log_capture::Split(echoed);
    ASSERT_EQ(lines.size(), 2u) << "nothing from before init reaches the console";
    EXPECT_EQ(lines[0].substr(16), "after init");
    EXPECT_EQ(lines[1].size(), 1023u) << "a message part is cut to 1023 characters";
    EXPECT_EQ(lines[1].substr(16), std::string(1023 - 16, 'q'));
}

// Everything a stream received, the stream closed.
std::string Drain(std::FILE* stream) {
    // Writing left the position at the end, so the stream is rewound before it is read.
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(stream);
    return text;
}

// The log marks errors and warnings itself, and on the console a line goes to the problems stream whole
// when a warning or an error is part of it, whichever message began it; other threads' messages do not
// count for a line that is not theirs. The file keeps every line in order, as the messages made it.
TEST(Log, LinesWithAWarningOrAnErrorGoToTheProblemsStreamWhole) {
    // Short names for the three levels, used by the case table below.
    constexpr tmsyslog_level kInfo = tmsyslog_level::kInfo;
    constexpr tmsyslog_level kWarning = tmsyslog_level::kWarning;
    constexpr tmsyslog_level kError = tmsyslog_level::kError;
    struct Message {
        tmsyslog_level level;
        const char* text;
        bool other_thread = false;  // logged by a thread of its own, which then ends
    };
    // A line of the file and the console stream it goes to.
    enum stream { kOut, kErr };
    // One expected line: its text in the file, and whether the console shows it on the information
    // or the problems stream.
    struct Line {
        std::string text;
        stream to;
    };
    struct Case {
        const char* what;
        std::vector<Message> messages;
        std::vector<Line> lines;
    };
    // A line goes to the problems stream if any part of it is a warning or an error, whichever
    // part began it. A multi-line warning sends each of its lines there, and a line that
    // information alone completes goes to the information stream. A warning from another thread
    // does not move this thread's open line.
    const Case kCases[] = {
        {"information alone", {{kInfo, "info\n"}}, {{"info", kOut}}},
        {"a warning alone", {{kWarning, "warned\n"}}, {{"WARNING:  warned", kErr}}},
        {"information continued by a warning",
         {{kInfo, "info begins "}, {kWarning, "a warning ends it\n"}},
         {{"info begins WARNING:  a warning ends it", kErr}}},
        {"a warning continued by information",
         {{kWarning, "a warning begins "}, {kInfo, "information ends it\n"}},
         {{"WARNING:  a warning begins information ends it", kErr}}},
        {"an error continued by a warning",
         {{kError, "an error begins "}, {kWarning, "a warning ends it\n"}},
         {{"ERROR:  an error begins WARNING:  a warning ends it", kErr}}},
        {"information continued by an error",
         {{kInfo, "(loading 'a.tap') "}, {kError, "(no such file)\n"}},
         {{"(loading 'a.tap') ERROR:  (no such file)", kErr}}},
        {"information inside parentheses around a warning",
         {{kInfo, "("}, {kWarning, "from a library"}, {kInfo, ")"}, {kInfo, " and more\n"}},
         {{"(WARNING:  from a library) and more", kErr}}},
        {"a warning of two lines, then information",
         {{kWarning, "two\nlines\n"}, {kInfo, "info\n"}},
         {{"WARNING:  two", kErr}, {"lines", kErr}, {"info", kOut}}},
        {"a warning that ends a line and begins the next, which information ends",
         {{kInfo, "info "}, {kWarning, "ends\nbegins "}, {kInfo, "next\n"}, {kInfo, "after\n"}},
         {{"info WARNING:  ends", kErr}, {"begins next", kErr}, {"after", kOut}}},
        {"a line left open with a warning in it, ended by EndLine",
         {{kInfo, "info "}, {kWarning, "left open"}},
         {{"info WARNING:  left open", kErr}}},
        {"another thread's warning while a line is open",
         {{kInfo, "info begins "}, {kWarning, "elsewhere\n", true}, {kInfo, "info ends\n"}},
         {{"WARNING:  elsewhere", kErr}, {"info begins info ends", kOut}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file and console captures, so cases do not see each other's
        // lines.
        const log_capture log;
        const console_capture console;
        for (const Message& m : c.messages) {
            const auto print = [&m] {
                const std::string_view text = m.text;
                // The text is passed as the format, with an explicit length and an empty argument
                // record, so the level is set directly through Print.
                tmsyslog::Print(m.level, "tmtest",
                                tmhashname(text.data(), static_cast<uint32_t>(text.size())), {});
            };
            if (m.other_thread) {
                // The other thread is joined before the next message, so its line is already
                // finished while this thread's line is still open.
                std::thread(print).join();
            } else {
                print();
            }
        }
        std::vector<std::string> file;
        // Indexed by the stream enumerators, kOut as 0 and kErr as 1.
        std::vector<std::string> streams[2];
        // The file expects every line in order, and each console stream expects only the lines
        // routed to it.
        for (const Line& line : c.lines) {
            file.push_back(line.text);
            streams[line.to].push_back(line.text);
        }
        EXPECT_EQ(log.Messages(), file);
        EXPECT_EQ(console.Information(), streams[kOut]);
        EXPECT_EQ(console.Problems(), streams[kErr]);
    }
}

// A log file that cannot be written is told once, on the problems stream, and the log goes on on the
// console; an empty path writes no file at all.
TEST(Log, LogFileThatCannotBeWrittenIsToldOnceOnTheProblemsStream) {
    const log_capture log;
    // A directory at this path makes the log file impossible to empty or write.
    const std::filesystem::path folder = log.path + ".folder";
    std::filesystem::create_directories(folder);
    std::FILE* information = std::tmpfile();
    std::FILE* problems = std::tmpfile();
    ASSERT_TRUE(information && problems);
    // Information and problems are echoed to separate temporary files, so each can be checked
    // alone.
    tmsyslog::SetEchoStreams(information, problems);
    tmsyslog::SetFilePath(folder.string());
    tmsyslog::Init(true, false);
    tmsyslog::Info("tmtest", "one\n");
    tmsyslog::Info("tmtest", "two\n");
    tmsyslog::SetFilePath("");
    // With an empty path, Init writes no file and reports no error.
    tmsyslog::Init(true, false);
    tmsyslog::Info("tmtest", "three\n");
    tmsyslog::Init(false, false);  // echo off again for the other tests
    // The capture's own path is set back before the folder is removed.
    tmsyslog::SetFilePath(log.path);
    std::filesystem::remove(folder);
    // All three lines reach the console, although none reaches a file.
    EXPECT_EQ(log_capture::Split(Drain(information)).size(), 3u) << "the console has every line";
    // The problems stream holds exactly one report, even after two lines and a second Init.
    EXPECT_EQ(Drain(problems),
              "ERROR:  (log file '" + folder.string() +
                  "' cannot be emptied: Is a directory; the log goes to the console only)\n");
    // The capture's own file does not exist afterwards, so nothing was written to it while the
    // path pointed elsewhere.
    EXPECT_FALSE(std::filesystem::exists(log.path)) << "nothing is written to the file of another path";
}

TEST(Log, LinesArePresentInTheFileWhenPrintReturns) {
    const log_capture log;
    for (int i = 0; i < 3; ++i) {
        tmsyslog::Info("tmtest", "line %d\n", i);
        // Without the writer thread, Info writes the file before it returns, so each line is
        // counted at once.
        EXPECT_EQ(log.Lines().size(), static_cast<size_t>(i + 1));
    }
}

// Runs work(t) on threads t = 0 .. count - 1 at once and waits for them.
template <class Work>
void OnThreads(int count, Work work) {
    std::vector<std::thread> threads;
    // t is captured by value and work by reference; all threads are joined before OnThreads
    // returns, so work outlives them.
    for (int t = 0; t < count; ++t) threads.emplace_back([t, &work] { work(t); });
    for (std::thread& t : threads) t.join();
}

TEST(Log, ManyThreadsNeverTearOrInterleaveLines) {
    const log_capture log;
    constexpr int kThreads = 8;
    constexpr int kLines = 1500;
    OnThreads(kThreads, [](int t) {
        // Each thread writes a payload of its own length and letter, so a torn or mixed line
        // cannot match the exact comparison below.
        const std::string payload(40 + t * 7, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i)
            tmsyslog::Info("tmtest", "thread %d line %05d %s end\n", t, i, payload.c_str());
    });

    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kLines));
    // next[t] is the index this thread's next line must carry.
    int next[kThreads] = {};
    for (const std::string& m : messages) {
        int t = -1, i = -1;
        char tail[512] = {};
        // %511s reads only the first word of the tail; the exact comparison on the next line
        // checks the whole message.
        ASSERT_EQ(std::sscanf(m.c_str(), "thread %d line %d %511s", &t, &i, tail), 3) << m;
        ASSERT_TRUE(t >= 0 && t < kThreads) << m;
        EXPECT_EQ(m, "thread " + std::to_string(t) + " line " +
                         (std::string(5 - std::to_string(i).size(), '0') + std::to_string(i)) + " " +
                         std::string(40 + t * 7, static_cast<char>('a' + t)) + " end");
        EXPECT_EQ(i, next[t]++) << "a thread's lines keep their order";
    }
}

// Lines written in several calls (the first ones without a line break) by many threads at once: each line
// holds its own thread's parts only, in order, and lines of other threads never start inside it.
TEST(Log, LinesWrittenInPartsBelongToTheThreadThatBeganThem) {
    const log_capture log;
    constexpr int kThreads = 8;
    constexpr int kLines = 600;
    // The last thread ends with its line unfinished: the line is ended for it, on a line of its own.
    OnThreads(kThreads + 1, [](int t) {
        if (t == kThreads) {
            tmsyslog::Info("tmtest", "left open by its thread");
            return;
        }
        for (int i = 0; i < kLines; ++i) {
            tmsyslog::Info("tmtest", "thread %d line %05d:", t, i);
            tmsyslog::Info("tmtest", "  part b of %d", t);
            // An error part in the middle of a line keeps its mark where it is.
            if (i % 7 == 0) tmsyslog::Error("tmtest", "  part c");
            tmsyslog::Info("tmtest", "  end %d\n", t);
        }
    });

    const std::vector<std::string> messages = log.Messages();
    // Every thread's lines plus the one line left open by the last thread.
    ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kLines + 1));
    int next[kThreads] = {};
    int left_open = 0;
    for (const std::string& m : messages) {
        if (m == "left open by its thread") {
            ++left_open;
            continue;
        }
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(m.c_str(), "thread %d line %d:", &t, &i), 2) << m;
        ASSERT_TRUE(t >= 0 && t < kThreads) << m;
        char number[8];
        std::snprintf(number, sizeof number, "%05d", i);
        const std::string tag = std::to_string(t);
        EXPECT_EQ(m, "thread " + tag + " line " + number + ":  part b of " + tag +
                         (i % 7 == 0 ? "ERROR:    part c" : "") + "  end " + tag);
        EXPECT_EQ(i, next[t]++) << "a thread's lines keep their order";
    }
    EXPECT_EQ(left_open, 1);
    // Lines finished by many threads still carry the full time prefix.
    for (const std::string& line : log.Lines()) {
        EXPECT_TRUE(std::regex_match(line.substr(0, 16), std::regex(" *[0-9]+\\.[0-9]{2}: *"))) << line;
    }
    // A reader of the log ends its own thread's open line first (EndLine); the next message starts anew.
    tmsyslog::Info("tmtest", "open on the reading thread");
    // Reading the log finishes the reading thread's open line, so it appears as the last message.
    EXPECT_EQ(log.Messages().back(), "open on the reading thread");
    tmsyslog::Info("tmtest", "next\n");
    // The next message begins a new line instead of continuing the one that was finished.
    EXPECT_EQ(log.Messages().back(), "next");
}

TEST(Log, WriterThreadWritesTheLinesInOrder) {
    const log_capture log;
    // Init's second argument hands the lines to a writer thread, so they reach the file later, and
    // the test polls for up to 10 seconds.
    tmsyslog::Init(false, true);
    for (int i = 0; i < 50; ++i) tmsyslog::Info("tmtest", "queued %d\n", i);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.Lines().size() < 50 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) expected.push_back("queued " + std::to_string(i));
    // The writer thread keeps the order in which the lines were logged.
    EXPECT_EQ(log.Messages(), expected);
    tmsyslog::Init(false, false);
    tmsyslog::Info("tmtest", "direct\n");
    // After Init switches direct writing back on, the file holds only the line logged after it.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"direct"});
}

}  // namespace

namespace {

TEST(Log, QuietScopeKeepsItsThreadsLinesFromTheLogAndCapturesAndCountsThem) {
    log_capture log;
    tmsyslog_capture capture;
    tmsyslog::Info("t", "before\n");
    {
        const tmsyslog::quiet_scope quiet;
        tmsyslog::Error("t", "(dropped error)\n");
        {
            const tmsyslog::quiet_scope inner;
            tmsyslog::Warning("t", "dropped warning\n");
            // Each scope counts only the lines it dropped itself, so inner counts the one warning.
            EXPECT_EQ(inner.Dropped(), 1u);
        }
        tmsyslog::Info("t", "dropped information\n");
        // Another thread is not quieted.
        std::thread([] { tmsyslog::Error("t", "(other thread)\n"); }).join();
        // The outer scope counts the dropped error and information lines, but not the inner
        // scope's warning.
        EXPECT_EQ(quiet.Dropped(), 2u);
    }
    tmsyslog::Info("t", "after\n");
    const std::vector<std::string> messages = log.Messages();
    // Only the other thread's error survives from inside the quiet scopes.
    EXPECT_EQ(messages, (std::vector<std::string>{"before", "ERROR:  (other thread)", "after"}));
    // Dropped lines reach no capture, and the other thread's line belongs to no capture of this
    // thread.
    EXPECT_EQ(capture.Take().Count(), 0u);  // the other thread's line belongs to no capture of this thread
}

// While a temporary file stands for the file it becomes, every line of any thread that names it names that
// file; before and after, the line is as written.
TEST(Log, NameAliasShowsTheFileATemporaryBecomes) {
    log_capture log;
    const auto line = [] { tmsyslog::Warning("t", "(file 'out/x/.tm-12-3.tmp': saved as '?')\n"); };
    line();
    {
        // While alias lives, lines of any thread show "out/x/x.wad" wherever the temporary name
        // appears.
        const tmsyslog::name_alias alias("out/x/.tm-12-3.tmp", "out/x/x.wad");
        line();
        // The alias also applies to a line logged on another thread.
        std::thread(line).join();
        // This name is not the aliased one, since ".tm-12-30.tmp" does not contain ".tm-12-3.tmp",
        // so it is written unchanged.
        tmsyslog::Info("t", "out/x/.tm-12-30.tmp stays\n");
    }
    // Once alias has ended, the temporary name is written as it stands again.
    line();
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "WARNING:  (file 'out/x/.tm-12-3.tmp': saved as '?')",
                                  "WARNING:  (file 'out/x/x.wad': saved as '?')",
                                  "WARNING:  (file 'out/x/x.wad': saved as '?')", "out/x/.tm-12-30.tmp stays",
                                  "WARNING:  (file 'out/x/.tm-12-3.tmp': saved as '?')"}));
}

}  // namespace
