// The binary form's warning for a member that one record gives twice: its words say what the later record
// did to the member, as the text form's warning does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

constexpr uint64_t kHeader = kTmRecordHeaderSize;

// The binary form of first with the member records of second that `again` names appended to its object
// record: the top_level record at 0 holds the object record at 32, whose members follow its header.
tmbytes GivenAgain(tmtest_schema& first, tmtest_schema& second, const std::vector<uint64_t>& again) {
    tmbytes out = BinaryForm(TmObjectRef(first));
    const tmbytes later = BinaryForm(TmObjectRef(second));
    EXPECT_EQ(WordAt(out, 16), out.Size());
    EXPECT_EQ(WordAt(out, kHeader + 24), kHeader);
    uint64_t added = 0;
    for (uint64_t offset = 2 * kHeader; offset < later.Size();) {
        const uint64_t size = (WordAt(later, offset + 16) + 7) / 8 * 8;
        if (std::find(again.begin(), again.end(), WordAt(later, offset + 8)) != again.end()) {
            out.AppendBytes(later.data + offset, size);
            added += size;
        }
        offset += size;
    }
    PutWord(out, 16, WordAt(out, 16) + added);
    PutWord(out, kHeader + 16, WordAt(out, kHeader + 16) + added);
    return out;
}

TEST(BinaryGivenAgain, TheWarningSaysWhatTheLaterRecordDid) {
    tmtest_schema first;
    first.i32 = 1;
    first.params.Add(1);
    first.params.Add(2);
    first.elements.AddDefault();
    first.elements.AddDefault();
    first.slots.AddDefault();
    first.slots.AddDefault();
    first.embedded.x = 1;
    tmtest_schema second;
    second.i32 = 2;
    second.params.Add(3);
    second.elements.AddDefault();
    second.slots.AddDefault();
    second.embedded.x = 4;

    struct Case {
        const char* member;
        const char* words;
        std::function<void(const tmtest_schema&)> check;
    };
    // In the order of the records: the members' registration order.
    const Case kCases[] = {
        {"i32", "given again, the later one stands", [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 2); }},
        {"params", "given again, its elements added to the others",
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.params.Count(), 3u);
             EXPECT_EQ(s.params[0], 1);
             EXPECT_EQ(s.params[2], 3);
         }},
        {"elements", "given again, the later one stands",
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements.Count(), 1u); }},
        {"slots", "given again, the later one stands",
         [](const tmtest_schema& s) { EXPECT_EQ(s.slots.Count(), 1u); }},
        {"mesh", "given again, read into the same record",
         [](const tmtest_schema& s) { EXPECT_EQ(s.embedded.x, 4); }},
    };
    std::vector<uint64_t> again;
    for (const Case& c : kCases) again.push_back(TmHashUnits(c.member, std::strlen(c.member)));
    const tmbytes bytes = GivenAgain(first, second, again);

    log_capture log;
    tmtest_schema read;
    ASSERT_TRUE(LoadBytes(bytes, TmObjectRef(read)));
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), std::size(kCases));
    for (size_t i = 0; i < messages.size(); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.member);
        EXPECT_EQ(messages[i].rfind("WARNING:  memory: offset ", 0), 0u) << messages[i];
        EXPECT_EQ(messages[i].substr(messages[i].find(":  '") + 3),
                  std::string("'") + c.member + "': " + c.words);
        c.check(read);
    }
}

}  // namespace
