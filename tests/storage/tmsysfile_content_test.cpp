// Content identity: what a kept identity says of a file now, by the stat rule with the digest deciding.
#include "storage/tmsysfile_content.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/tmsysfile.h"
#include "tests/foundation/scratch_folder_test.h"

namespace {

namespace fs = std::filesystem;
using file_layer_test::P;
using file_layer_test::SetModified;
using file_layer_test::Write;

class ContentIdentity : public scratch_folder_test {};

// Each row changes the file after its identity was taken (or not) and says what the match finds. "later"
// rows take the read as made a minute after the file's last change, so that its stat data are trusted.
TEST_F(ContentIdentity, StatDataTellUnchangedFilesAndTheDigestDecidesTheRest) {
    struct Case {
        const char* what;
        bool read_later;
        std::function<void()> change;
        tmsysfile_content_match expected;
    };
    const Case cases[] = {
        {"nothing changed", true, [] {}, tmsysfile_content_match::kSame},
        {"nothing changed, read right after it was written", false, [] {},
         tmsysfile_content_match::kSameContent},
        {"touched", true, [] { SetModified("f.bin", 1'000'000'000); }, tmsysfile_content_match::kSameContent},
        {"edited, size and time put back", true,
         [] {
             Write("f.bin", "HELLO world");
             SetModified("f.bin", 1'500'000'000);
         },
         tmsysfile_content_match::kChanged},
        {"replaced by a copy of the same bytes", true,
         [] {
             Write("copy.bin", "hello world");
             fs::rename("copy.bin", "f.bin");
         },
         tmsysfile_content_match::kSameContent},
        {"replaced by another file of its size and time", true,
         [] {
             Write("other.bin", "HELLO WORLD");
             SetModified("other.bin", 1'500'000'000);
             fs::rename("other.bin", "f.bin");
         },
         tmsysfile_content_match::kChanged},
        {"removed", true, [] { fs::remove("f.bin"); }, tmsysfile_content_match::kMissing},
        {"a folder in its place", true,
         [] {
             fs::remove("f.bin");
             fs::create_directory("f.bin");
         },
         tmsysfile_content_match::kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("f.bin");
        Put("f.bin", "hello world");
        SetModified("f.bin", 1'500'000'000);
        tmsysfile_content seen;
        ASSERT_TRUE(TmContentOf(P("f.bin"), seen));
        EXPECT_EQ(seen.digest, TmDigestOf(std::string_view("hello world")));
        EXPECT_EQ(seen.stat.size, 11);
        EXPECT_EQ(seen.stat.modified_ns, 1'500'000'000'000'000'000);
        EXPECT_TRUE(seen.Racy()) << "the change time is the moment of the write";
        if (c.read_later) seen.read_ns = seen.stat.changed_ns + 60'000'000'000;
        c.change();
        tmsysfile_content now;
        EXPECT_EQ(TmContentMatch(P("f.bin"), seen, &now), c.expected);
        if (c.expected == tmsysfile_content_match::kSameContent) {
            EXPECT_EQ(now.digest, seen.digest);
            EXPECT_FALSE(c.read_later && now.stat == seen.stat)
                << "the fresh stat data replace the kept ones";
        }
    }
}

// Trusted stat data are the whole answer: the file is not read (a kept digest that no longer fits is not
// looked at), which is what makes a re-run over unchanged inputs read nothing.
TEST_F(ContentIdentity, TrustedStatDataReadNothing) {
    Put("f.bin", "hello world");
    tmsysfile_content seen;
    ASSERT_TRUE(TmContentOf(P("f.bin"), seen));
    seen.read_ns = seen.stat.changed_ns + 60'000'000'000;
    seen.digest = TmDigestOf(std::string_view("something else"));
    EXPECT_EQ(TmContentMatch(P("f.bin"), seen), tmsysfile_content_match::kSame);
    seen.read_ns = seen.stat.changed_ns + tmsysfile_content::kRacyNs;
    EXPECT_EQ(TmContentMatch(P("f.bin"), seen), tmsysfile_content_match::kChanged) << "racy: digested";
}

}  // namespace
