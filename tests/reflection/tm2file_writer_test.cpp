// What the writer saves reads back as it was, in each form, or the save is refused naming the member and
// the reason: values of the characters and shapes that the forms treat specially.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

// The three save forms each case runs through. kBinary and kCompressed both go through SaveFile
// and differ only in the mode argument, 0 or 1, so they share one expected refusal in Case.
enum class form { kText, kBinary, kCompressed };

// Gives the form's word for the scoped trace, so a failing expectation names the form as well as
// the case.
const char* NameOf(form f) {
    return f == form::kText ? "text" : f == form::kBinary ? "binary" : "compressed";
}

// A member's value as both forms write it: its text and its binary payload (exact for every string).
std::string ValueOf(const tmtest_schema& schema, const std::string& member_name) {
    // The member must belong to tmtest_schema, because the lookup result is dereferenced as it
    // comes. The text is turned into UTF-8 so that both halves join into one std::string that
    // EXPECT_EQ can print.
    const tmmember_desc& member = *tmtest_schema::GetTypeDesc()->FindMember(TmHash(member_name.c_str()));
    tmstring16 text;
    member.WriteText(text, &schema);
    tmbytes binary;
    member.WriteBinary(binary, &schema);
    tmbytes utf8;
    Utf16ToUtf8(text.View(), utf8);
    return ToString(utf8) + " | " + ToString(binary);
}

// Builds a 16-bit string unit by unit. This lets a case hold a zero unit, where building from a
// u"" literal would stop, or a lone surrogate, which a u"" literal cannot hold.
std::u16string Units(std::initializer_list<char16_t> units) {
    return std::u16string(units);
}

// Each refusal reason below is the tail that follows "holds " in the writer's error line; the loop
// builds the whole expected message around it.
TEST(WriterReadsBack, ValuesReadBackInEachFormOrTheSaveIsRefused) {
    const std::string kCommentLine = "a line starting with \"//\", which the text form reads as a comment";
    const std::string kTab = "a TAB, which the text form reads as a blank";
    const std::string kCr = "a CR, which the text form reads as a line end";
    const std::string kZeroText = "a zero byte, where its text ends";
    const std::string kZeroStored = "a zero byte, where its stored form ends";
    const std::string kSurrogate =
        "a lone surrogate (a byte of a name that is not UTF-8), which UTF-8 cannot hold";
    const std::string kUngroupable =
        "an element that needs quotes or parentheses and holds both '\"' and ')'";
    // A case is a member, a setter that puts its value into a fresh record, and the reason each
    // form refuses it. An empty reason means that form's save must succeed and read back equal.
    struct Case {
        const char* what;
        const char* member;
        std::function<void(tmtest_schema&)> set;
        std::string text_refusal;    // "" : the text save reads back equal
        std::string binary_refusal;  // the same for the binary and compressed saves
        // The value the binary and compressed forms give back where the form keeps 8 bits of a 16-bit
        // string (null: the value saved).
        std::function<void(tmtest_schema&)> binary_reads = nullptr;
    };
    // Each helper returns a setter that captures its value by copy, so kCases can keep the setters
    // after the helper calls return. The words setter clears the list first, so the list holds
    // exactly the given elements.
    const auto code = [](const std::string& text) {
        return [text](tmtest_schema& s) { s.code = tmstring8::FromView(text); };
    };
    const auto name = [](const std::u16string& units) {
        return [units](tmtest_schema& s) { s.name = tmstring16::FromView(units); };
    };
    const auto words = [](std::vector<std::string> elements) {
        return [elements](tmtest_schema& s) {
            s.words.Clear();
            for (const std::string& e : elements) s.words.Add(tmstring8::FromView(e));
        };
    };
    const Case kCases[] = {
        {"a line starting with //", "code", code("name\n// not a comment"), kCommentLine, ""},
        {"a line starting with blanks and //", "code", code("a\n\n   //b"), kCommentLine, ""},
        {"// inside a line", "code", code("see http://example.org // here"), "", ""},
        {"// after blanks on the value's first line", "code", code("  // first"), "", ""},
        {"a 16-bit string's line starting with //", "name", name(u"x\n//y"), kCommentLine, ""},
        {"a list string's line starting with //", "words", words({"a\n//b"}), kCommentLine, ""},
        {"a zero byte in an 8-bit string", "code", code(std::string("ab\0cd", 5)), kZeroText, kZeroStored},
        {"a zero unit in a 16-bit string", "name", name(Units({u'a', 0, u'b'})), "", kZeroStored},
        {"a zero byte in a list string", "words", words({std::string("a\0b", 3)}), kZeroText, kZeroStored},
        {"a zero byte in a fixed string", "icao",
         [](tmtest_schema& s) { s.icao = stringt8c<7>::From(std::string_view("LS\0ZH", 5)); }, "", ""},
        {"list strings with blanks and empty ones", "words", words({"x y", "w", ""}), "", ""},
        {"a list of one empty string", "words", words({""}), "", ""},
        {"list strings opening with a quote or a parenthesis", "words", words({"\"a", "(b", "c\"d", "(e f)"}),
         "", ""},
        {"a list string with a blank, '\"' and ')'", "words", words({"say \"hi\" :)"}), kUngroupable, ""},
        {"an array string with a blank", "texts",
         [](tmtest_schema& s) { s.texts[1] = tmstring8::FromView("a b"); }, "", ""},
        {"a TAB", "code", code("a\tb"), kTab, ""},
        {"a CR", "code", code("a\rb"), kCr, ""},
        {"a CR LF", "name", name(u"a\r\nb"), kCr, ""},
        {"a TAB in a list string", "words", words({"a\tb"}), kTab, ""},
        {"a line end", "code", code("a\nb\n"), "", ""},
        {"bytes above 127", "code", code("\x80\xe9\xff"), "", ""},
        {"characters beyond U+00FF in a 16-bit string", "name", name(u"\u0141\u00f3d\u017a \u6210\U0001f600"),
         "", "", name(u"?\u00f3d? ???")},
        {"a lone surrogate standing for a byte that is not UTF-8", "name", name(Units({u'a', 0xdce9})),
         kSurrogate, "", name(u"a?")},
        {"a lone high surrogate at the end", "name", name(Units({u'a', 0xd800})), kSurrogate, "",
         name(u"a?")},
        {"a surrogate pair", "name", name(Units({0xd83d, 0xde00})), "", "", name(u"??")},
        {"the largest double, whose text rounds up beyond it", "f64",
         [](tmtest_schema& s) { s.f64 = -std::numeric_limits<double>::max(); },
         "a number next to the largest, whose text of 15 digits reads back as infinity", ""},
        {"a point next to the largest double", "points",
         [](tmtest_schema& s) {
             // Rounded to 15 significant digits, both this value and the largest double give
             // 1.79769313486232e308, which lies above the largest and reads back as infinity, so
             // the text save is refused. The 1.79769313486231e308 case below is already a 15-digit
             // value and passes.
             s.points.Add({1, std::nextafter(std::numeric_limits<double>::max(), 0.0)});
         },
         "a number next to the largest, whose text of 15 digits reads back as infinity", ""},
        {"a double one 15-digit step below the largest", "f64",
         [](tmtest_schema& s) { s.f64 = 1.79769313486231e308; }, "", ""},
        {"the largest float", "f32", [](tmtest_schema& s) { s.f32 = std::numeric_limits<float>::max(); }, "",
         ""},
        {"a fixed 16-bit string's characters beyond U+00FF keep their low byte", "local_name",
         [](tmtest_schema& s) { s.local_name = stringt16c::From(u"\u0141\u00f3d\u017a"); }, "", "",
         [](tmtest_schema& s) { s.local_name = stringt16c::From(u"A\u00f3dz"); }},
    };
    // One scratch folder serves every run, and each run saves to the same file name inside it.
    scratch_folder folder;
    for (const Case& c : kCases) {
        // Every case runs in all three forms. Each run gets a fresh record, tm2file and
        // log_capture, so no value or message carries over from one run to the next.
        for (const form f : {form::kText, form::kBinary, form::kCompressed}) {
            SCOPED_TRACE(std::string(c.what) + ", " + NameOf(f));
            tmtest_schema saved;
            c.set(saved);
            const tmfilename path = folder.File("saved.tmc");
            // The file from the previous run is removed first, so the refusal branch's exists
            // check sees only what this save wrote.
            std::filesystem::remove(folder.path / "saved.tmc");
            tm2file file;
            log_capture log;
            // The text form has its own call. The other two share SaveFile, whose third argument
            // selects binary (0) or compressed (1), while the fourth, 3, is the same for both.
            const bool written = f == form::kText
                                     ? file.SaveFileText(path, TmObjectRef(saved))
                                     : file.SaveFile(path, TmObjectRef(saved), f == form::kBinary ? 0 : 1, 3);
            // Binary and compressed read the same binary_refusal, so a value is refused by both of
            // them or by neither.
            const std::string& refusal = f == form::kText ? c.text_refusal : c.binary_refusal;
            // A refused save must return false, leave no file behind and log exactly one error
            // line naming the call, the path, the member and the case's reason.
            if (!refusal.empty()) {
                EXPECT_FALSE(written);
                EXPECT_FALSE(std::filesystem::exists(folder.path / "saved.tmc")) << "nothing is written";
                EXPECT_EQ(
                    log.Messages(),
                    std::vector<std::string>{
                        "ERROR:  (tm2file::" + std::string(f == form::kText ? "SaveFileText" : "SaveFile") +
                        " failed. error writing file '" + (folder.path / "saved.tmc").string() +
                        "': property '" + c.member + "' of type 'tmtest_schema' holds " + refusal + ")"});
                continue;
            }
            // ASSERT returns from the whole test, so a failed save here also skips every remaining
            // case and form.
            ASSERT_TRUE(written);
            tmtest_schema read;
            ASSERT_TRUE(file.LoadFile(path, TmObjectRef(read)));
            // A save that stores '?' for a 16-bit string's characters says so, naming the member; the
            // writer's own form then reads without a line.
            std::vector<std::string> expected_lines;
            // Only the "name" cases expect the warning. local_name also has a binary_reads value,
            // yet its run expects an empty log, because its fixed field keeps low bytes rather
            // than storing '?'.
            if (f != form::kText && c.binary_reads && std::string(c.member) == "name") {
                expected_lines.push_back(
                    std::string("WARNING:  (tm2file::SaveFile: file 'saved.tmc': property '") + c.member +
                    "' of type 'tmtest_schema' holds characters above U+00FF, saved as '?')");
            }
            // The capture also holds whatever LoadFile logged, so an empty expectation means
            // neither the save nor the read logged anything.
            EXPECT_EQ(log.Messages(), expected_lines);
            tmtest_schema expected;
            (f != form::kText && c.binary_reads ? c.binary_reads : c.set)(expected);
            // Only the case's own member is compared, through both its text and its binary bytes,
            // so a difference that one form hides still shows.
            EXPECT_EQ(ValueOf(read, c.member), ValueOf(expected, c.member));
        }
    }
}

}  // namespace
