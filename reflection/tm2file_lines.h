#pragma once
// Where a value of a text property file stands: its file line, found only when a problem is told. The
// text is read again with the text reader's own rules (tm2file_text.cpp), so a load pays nothing for it.
//
//   const uint32_t line = TmSourceLineOf(path, "tarmacs[10].points[3]");   // 0: not found
//
// Many values of one text are looked up at once (TmSourceLookUp): the text is prepared and walked once for
// all of them, so that the problems of a file cost one walk of it whatever their number.
//
// Any bytes may be given: they are read as the text reader reads them, copied first, never outside the
// span. Safe to call from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmfilename.h"

// The file line (from 1) at which the value at `path` begins in the text property file `bytes`, as the
// text reader reads the file: path = member names and list positions from the root record, e.g.
// "tarmacs[10]" (where that list element begins), "tarmacs[10].points[3]", "runways[0].width". A list's
// position counts its elements in the order the reader reads them (whatever type name or index the file
// writes on them). 0 when the bytes are not a text property file or the path names nothing in it.
uint32_t TmSourceLineOf(std::span<const uint8_t> bytes, std::string_view path);
// The same for a file on disk (read within the property-file size limit); 0 when it cannot be read.
uint32_t TmSourceLineOf(const tmfilename& file, std::string_view path);
// The lines of several paths in one text (TmSourceLookUp): one line per path, as TmSourceLineOf gives it.
std::vector<uint32_t> TmSourceLinesOf(std::span<const uint8_t> bytes, std::span<const std::string> paths);

// A token position that stands for a value's whole text (TmSourceTokensOf).
inline constexpr uint64_t kTmWholeValue = UINT64_MAX;
// The texts of element tokens of the value at `path` in the text property file `bytes`, as the file writes
// them: for a list of vectors ("tarmacs[10].points") token 3 is its fourth vector without the parentheses
// around it ("8.2 46.9"); kTmWholeValue is the value's whole text without the blanks around it, for a value
// that is one vector ("runway_pairs[0].runway_pair[1].threshold"). One text per position asked; empty for a
// position the value does not have, and all empty where the bytes are no text property file, the path names
// no value (an element with a body, a token) or the value is not ASCII.
std::vector<std::string> TmSourceTokensOf(std::span<const uint8_t> bytes, std::string_view path,
                                          std::span<const uint64_t> tokens);

// One path asked of a text together with others (TmSourceLookUp): the line of its value and the texts of
// tokens of it, as TmSourceTokensOf names them (none: the line alone).
struct tmsource_query {
    std::string path;
    std::vector<uint64_t> tokens;
};
// What a text gives for one query: the line as TmSourceLineOf gives it, one text per token asked as
// TmSourceTokensOf gives it.
struct tmsource_answer {
    uint32_t line = 0;
    std::vector<std::string> texts;
};
// The answers to many queries of one text (answers[k] that of queries[k]) in one walk of it: an element that
// several paths name is followed once for all of them, a list's children walked once for all the positions
// asked of it. In a text as the writer writes it, each is what the query alone gives. Where the text holds
// what the writer never writes, an element one path follows (as a list, or into a child's body) and another
// passes over is followed for both, which may end it elsewhere than passing over it alone would.
std::vector<tmsource_answer> TmSourceLookUp(std::span<const uint8_t> bytes,
                                            std::span<const tmsource_query> queries);
