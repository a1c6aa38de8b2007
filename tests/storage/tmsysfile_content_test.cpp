// Content identity: what a kept identity says of a file now, by the stat rule with the digest deciding.
#include "storage/tmsysfile_content.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_folder.h"
#include "tests/foundation/scratch_folder_test.h"

namespace tmsysfile_content_test {

namespace {

namespace fs = std::filesystem;
using file_layer_test::P;
using file_layer_test::SetModified;
using file_layer_test::Write;

// The two forms of the functions over the file "f.bin" of the scratch folder: by its path, and by its name
// in the open folder.
struct form {
    const char* name;
    bool follows_links;
    std::function<bool(tmsysfile_content&)> content_of;
    std::function<tmsysfile_content_match(const tmsysfile_content&, tmsysfile_content*)> match;
};

class ContentIdentity : public scratch_folder_test {
protected:
    void SetUp() override {
        scratch_folder_test::SetUp();
        ASSERT_TRUE(folder_.Open(tmfilename::InitFromString8(root_.string())));
    }
    std::vector<form> Forms() const {
        const tmfilename name = P("f.bin");
        return {
            {"path", true, [name](tmsysfile_content& c) { return TmContentOf(name, c); },
             [name](const tmsysfile_content& known, tmsysfile_content* now) {
                 return TmContentMatch(name, known, now);
             }},
            {"folder", false, [this, name](tmsysfile_content& c) { return TmContentOf(folder_, name, c); },
             [this, name](const tmsysfile_content& known, tmsysfile_content* now) {
                 return TmContentMatch(folder_, name, known, now);
             }},
        };
    }

    tmsysfile_folder folder_;
};

// Each row changes the file after its identity was taken (or not) and says what the match finds, by path
// and through the open folder alike but for a link, which only the path form follows. "later" rows take the
// read as made a minute after the file's last change, so that its stat data are trusted.
TEST_F(ContentIdentity, StatDataTellUnchangedFilesAndTheDigestDecidesTheRest) {
    struct Case {
        const char* what;
        bool read_later;
        std::function<void()> change;
        tmsysfile_content_match expected;
        std::optional<tmsysfile_content_match> in_folder = {};  // the folder form's, where it differs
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
        {"a link to a copy of the same bytes in its place", true,
         [] {
             Write("copy.bin", "hello world");
             fs::remove("f.bin");
             fs::create_symlink("copy.bin", "f.bin");
         },
         tmsysfile_content_match::kSameContent, tmsysfile_content_match::kMissing},
    };
    for (const form& f : Forms()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            fs::remove_all("f.bin");
            Put("f.bin", "hello world");
            SetModified("f.bin", 1'500'000'000);
            tmsysfile_content seen;
            ASSERT_TRUE(f.content_of(seen));
            EXPECT_EQ(seen.digest, TmDigestOf(std::string_view("hello world")));
            EXPECT_EQ(seen.stat.size, 11);
            EXPECT_EQ(seen.stat.modified_ns, 1'500'000'000'000'000'000);
            EXPECT_TRUE(seen.Racy()) << "the change time is the moment of the write";
            if (c.read_later) seen.read_ns = seen.stat.changed_ns + 60'000'000'000;
            c.change();
            tmsysfile_content now;
            const tmsysfile_content_match expected =
                f.follows_links ? c.expected : c.in_folder.value_or(c.expected);
            EXPECT_EQ(f.match(seen, &now), expected);
            if (expected == tmsysfile_content_match::kSameContent) {
                EXPECT_EQ(now.digest, seen.digest);
                EXPECT_FALSE(c.read_later && now.stat == seen.stat)
                    << "the fresh stat data replace the kept ones";
            }
        }
    }
}

// Trusted stat data are the whole answer: the file is not read (a kept digest that no longer fits is not
// looked at), which is what makes a re-run over unchanged inputs read nothing.
TEST_F(ContentIdentity, TrustedStatDataReadNothing) {
    Put("f.bin", "hello world");
    for (const form& f : Forms()) {
        SCOPED_TRACE(f.name);
        tmsysfile_content seen;
        ASSERT_TRUE(f.content_of(seen));
        seen.read_ns = seen.stat.changed_ns + 60'000'000'000;
        seen.digest = TmDigestOf(std::string_view("something else"));
        EXPECT_EQ(f.match(seen, nullptr), tmsysfile_content_match::kSame);
        seen.read_ns = seen.stat.changed_ns + tmsysfile_content::kRacyNs;
        EXPECT_EQ(f.match(seen, nullptr), tmsysfile_content_match::kChanged) << "racy: digested";
    }
}

}  // namespace

}  // namespace tmsysfile_content_test
