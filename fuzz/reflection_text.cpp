// Loads untrusted bytes as a text property file. Invariants: nothing reads outside the buffer (ASan), every
// scan ends, fixed strings and fixed lists stay within their capacity, the load succeeds exactly when a
// reader written straight from the form's rules on 16-bit units finds a reading (every element closed, no
// header running across a line into the next element), the record is filled exactly as that reader fills
// it (also as far as a text without a reading was read), every number a member kind stores is the one that
// reader reads from the text by the parsers' rules, the load warns exactly when that reader meets a reading
// the writer never produces, and the text written from a record that loaded can be written whole and read
// again without a single line. The lookup of a value's token texts (TmSourceTokensOf, which quotes a point as
// its file writes it) reads only within the bytes and gives each token without its parentheses or the
// blanks around it, also when many values are looked up at once (TmSourceLookUp).
//
// Input: the file's bytes; when they do not start as a text file, the text form's opening is put in front
// and short inputs are filled up with line ends, so that every input reaches the text reader.

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "reflection/tm2file_lines.h"
#include "reflection/tmprimitives.h"
#include "reflection_propfile_record.h"
#include "reflection_text_reference.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // the readings the writer never produces log a warning each
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr char kOpening[] = "<[file][][]\n";
    tm2file file;
    if (!tm2file::StartsAsText({data, size})) file.buffer.AppendBytes(kOpening, sizeof kOpening - 1);
    file.buffer.AppendBytes(data, size);
    while (file.buffer.Size() < 12) file.buffer.Add('\n');  // shorter buffers are no property file

    // The token texts of a list of vectors and of a single vector, looked up in the bytes as they are.
    const uint64_t tokens[] = {0, 1, 7, kTmWholeValue};
    for (const char* path : {"points", "v2d", "embedded.label", "elements[1].ids"}) {
        const std::vector<std::string> texts = TmSourceTokensOf(file.buffer.Span(), path, tokens);
        if (texts.size() != std::size(tokens)) __builtin_trap();
        for (const std::string& t : texts) {
            if (t.size() > file.buffer.Size()) __builtin_trap();
        }
        // A whole value without the blanks around it.
        const std::string& whole = texts.back();
        if (!whole.empty() && (TmIsValueSeparator(whole.front()) || TmIsValueSeparator(whole.back())))
            __builtin_trap();
    }

    // Many values looked up in one walk, their paths sharing steps: an answer per query, a text per token
    // asked, each within the bytes.
    std::vector<tmsource_query> queries;
    for (const char* path : {"points", "elements[1].ids", "elements[0].x", "elements[1]", "embedded.label",
                             "elements[1].ids", "v2d", "elements", "elements[0]"})
        queries.push_back({path, {0, 2, kTmWholeValue}});
    const std::vector<tmsource_answer> answers = TmSourceLookUp(file.buffer.Span(), queries);
    if (answers.size() != queries.size()) __builtin_trap();
    for (const tmsource_answer& answer : answers) {
        if (answer.texts.size() != 3 || answer.line > file.buffer.Size() + 1) __builtin_trap();
        for (const std::string& t : answer.texts) {
            if (t.size() > file.buffer.Size()) __builtin_trap();
        }
    }

    // The reference reads the bytes before tm2file's reader normalises them in place.
    tmtest_schema expected;
    tmfuzz_reference_text_reader reference;
    const bool well_formed = reference.Read(file.buffer.Span(), TmObjectRef(expected));
    if (reference.Disagreed()) __builtin_trap();
    tmtest_schema record;
    bool loaded = false;
    bool warned = false;
    {
        tmsyslog_capture capture;
        loaded = file.LoadFromMemory(file.buffer.Span(), tmstring16(), TmObjectRef(record));
        warned = !capture.Take().IsEmpty();
    }
    if (loaded != well_formed) __builtin_trap();
    if (loaded && warned != reference.MetOdd()) __builtin_trap();
    TmFuzzCheckBounds(record);
    tmbytes expected_bytes;
    tm2file::WriteBinary(expected_bytes, TmObjectRef(expected));
    tmbytes record_bytes;
    tm2file::WriteBinary(record_bytes, TmObjectRef(record));
    if (expected_bytes.Size() != record_bytes.Size() ||
        std::memcmp(expected_bytes.data, record_bytes.data, record_bytes.Size()) != 0) {
        __builtin_trap();
    }

    if (!loaded) return 0;
    // A value read from text holds no ']', TAB, CR, line starting with "//" or lone surrogate, and its list
    // strings are tokens of the text: the text form can hold every value but an 8-bit string's zero byte
    // and a number next to the largest double, whose text rounds up beyond it.
    tmstring16 text;
    tmunwritable unwritable;
    if (!tm2file::WriteText(text, TmObjectRef(record), &unwritable)) {
        if (unwritable.reason != kTmZeroByteTextLoss && unwritable.reason != kTmInfiniteTextLoss)
            __builtin_trap();
        return 0;
    }
    tmbytes utf8;
    if (Utf16ToUtf8(text.View(), utf8) != 0) return 0;  // a text without a UTF-8 form (a lone surrogate)
    tmtest_schema again;
    tmsyslog_capture capture;
    if (!file.LoadFromMemory(utf8.Span(), tmstring16(), TmObjectRef(again))) __builtin_trap();
    if (!capture.Take().IsEmpty()) __builtin_trap();  // the writer's own text
    TmFuzzCheckBounds(again);
    return 0;
}
