// What a work read, as the file layer notes it: contents with their digests, paths looked at, listings and
// names resolved; handed on to the threads of a loop and a pool; and whether each still reads the same.
#include "storage/tmsysfile_read_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/tmsysfile.h"
#include "foundation/tmsysthread_parallel_for.h"
#include "foundation/tmsysthread_pool.h"

namespace tmsysfile_read_log_test {

namespace {

namespace fs = std::filesystem;

tmfilename P(const std::string& text) {
    return tmfilename::InitFromString8(text);
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sets the file's last-write time to ticks (100 ns since 1601), as an unpacked archive or `cp -p` does.
void SetTime(const fs::path& path, uint64_t ticks) {
    constexpr uint64_t kEpoch = 11644473600ull * 10'000'000ull;
    const uint64_t unix_ticks = ticks - kEpoch;
    const struct timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(unix_ticks / 10'000'000), static_cast<long>(unix_ticks % 10'000'000) * 100}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ReadLog : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tmreadlog_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root_ = folder;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string At(const std::string& name) const { return (root_ / name).string(); }

    // The one entry of the kind for the path in reads; fails the test when there is none.
    static const tmsysfile_read* Find(const tmlist<tmsysfile_read>& reads, tmsysfile_read::kind what,
                                      const std::string& path) {
        for (const tmsysfile_read& r : reads) {
            if (r.what == what && r.path == P(path)) return &r;
        }
        ADD_FAILURE() << "no entry for " << path;
        return nullptr;
    }

    fs::path root_;
};

TEST_F(ReadLog, WholeAndPartialReadsGiveTheDigestOfTheWholeFile) {
    Write(At("whole.bin"), "the whole content");
    Write(At("head.bin"), "a header, then much more");
    tmlist<tmsysfile_read> reads;
    {
        tmsysfile_read_log log;
        tmbytes bytes;
        ASSERT_GT(tmsysfile::ReadFile(P(At("whole.bin")), bytes, 0, 0), 0);
        ASSERT_EQ(tmsysfile::ReadFile(P(At("head.bin")), bytes, 0, 8), 8);
        ASSERT_GT(tmsysfile::ReadFileWithin(P(At("whole.bin")), bytes, 1000), 0);  // once more: one entry
        reads = log.Take();
    }
    ASSERT_EQ(reads.Count(), 2u);
    const tmsysfile_read* whole = Find(reads, tmsysfile_read::kind::kFile, At("whole.bin"));
    const tmsysfile_read* head = Find(reads, tmsysfile_read::kind::kFile, At("head.bin"));
    ASSERT_TRUE(whole && head);
    EXPECT_EQ(whole->digest, TmDigestOf(std::string_view("the whole content")));
    EXPECT_EQ(whole->size, 17);
    // The stat data the system gave when the file was opened, for a stat cache.
    tmsysfile_stat stat;
    ASSERT_TRUE(tmsysfile::StatOf(P(At("whole.bin")), stat));
    EXPECT_EQ(whole->stat, stat);
    EXPECT_GT(whole->read_ns, 0);
    EXPECT_EQ(head->digest, TmDigestOf(std::string_view("a header, then much more")));
    EXPECT_TRUE(whole->digest_known && head->digest_known);
}

TEST_F(ReadLog, FileChangedAfterItsHeadWasReadNeverCountsAsUnchanged) {
    Write(At("image.png"), "header + pixels");
    tmsysfile_read_log log;
    tmbytes bytes;
    ASSERT_EQ(tmsysfile::ReadFile(P(At("image.png")), bytes, 0, 6), 6);
    Write(At("image.png"), "another image, longer");
    const tmlist<tmsysfile_read> reads = log.Take();
    ASSERT_EQ(reads.Count(), 1u);
    EXPECT_FALSE(reads[0].digest_known);
    tmsysfile_read_check check;
    EXPECT_FALSE(check.Unchanged(reads[0]));
}

TEST_F(ReadLog, WhatWasLookedAtListedAndResolvedIsNoted) {
    fs::create_directories(root_ / "in/deep");
    Write(At("in/Model.TGI"), "model");
    Write(At("in/a.png"), "a");
    Write(At("in/deep/c.png"), "c");
    tmsysfile_read_log log;
    tmfilename found;
    ASSERT_TRUE(tmsysfile::ResolveNoCase(P(At("in")), u"model.tgi", found));
    EXPECT_FALSE(tmsysfile::ResolveNoCase(P(At("in")), u"missing.tgi", found));
    EXPECT_EQ(tmsysfile::GetFileSize(P(At("in/light_config.tmc"))), tmsysfile::kCannotOpen);
    EXPECT_TRUE(tmsysfile::IsFolder(P(At("in"))));
    EXPECT_EQ(tmsysfile::ListFiles(P(At("in")), u"*.png").Count(), 1u);
    EXPECT_EQ(tmsysfile::ListFilesRecursive(P(At("in")), u"*.png", 2).Count(), 2u);
    const tmlist<tmsysfile_read> reads = log.Take();

    const tmsysfile_read* missing = Find(reads, tmsysfile_read::kind::kEntry, At("in/light_config.tmc"));
    const tmsysfile_read* folder = Find(reads, tmsysfile_read::kind::kEntry, At("in"));
    ASSERT_TRUE(missing && folder);
    EXPECT_EQ(missing->size, tmsysfile_read::kMissing);
    EXPECT_EQ(folder->size, tmsysfile_read::kFolder);
    // A listing keeps its names, a walk's below the folder; a name resolved keeps what it found there.
    std::vector<std::vector<std::string>> listed;
    for (const tmsysfile_read& r : reads) {
        if (r.what != tmsysfile_read::kind::kListing) continue;
        std::vector<std::string> names;
        for (const tmfilename& name : r.names) names.push_back(std::string(name.ToUtf8().View()));
        listed.push_back(names);
        EXPECT_EQ(r.size, static_cast<int64_t>(names.size()));
    }
    EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{{"a.png"}, {"a.png", "deep/c.png"}}));
    uint64_t resolved = 0;
    for (const tmsysfile_read& r : reads) {
        if (r.what != tmsysfile_read::kind::kResolved) continue;
        ++resolved;
        EXPECT_EQ(r.found, r.name == P("missing.tgi") ? P("") : P("Model.TGI"));
    }
    EXPECT_EQ(resolved, 2u);

    // Each still reads the same, until what it saw changes; each change names the file that appeared.
    tmsysfile_read_check same;
    for (const tmsysfile_read& r : reads) EXPECT_TRUE(same.Unchanged(r)) << r.path.ToString8().View();
    Write(At("in/light_config.tmc"), "lights");
    Write(At("in/b.png"), "b");
    Write(At("in/MISSING.tgi"), "now there");
    fs::remove(At("in/deep/c.png"));
    tmsysfile_read_check changed;
    std::vector<std::pair<tmsysfile_read_change, std::string>> changes;
    for (const tmsysfile_read& r : reads) {
        tmfilename which;
        const tmsysfile_read_change change = changed.Change(r, &which);
        if (change != tmsysfile_read_change::kNone) changes.emplace_back(change, which.ToString8().View());
    }
    const std::vector<std::pair<tmsysfile_read_change, std::string>> expected = {
        {tmsysfile_read_change::kAppeared, At("in/light_config.tmc")},  // the entry
        {tmsysfile_read_change::kAppeared, At("in/b.png")},             // the folder's listing
        {tmsysfile_read_change::kAppeared, At("in/b.png")},             // the walk's, which also lost c.png
        {tmsysfile_read_change::kAppeared, At("in/MISSING.tgi")},       // the name that resolves now
    };
    EXPECT_EQ(changes, expected);
    fs::remove(At("in/b.png"));
    tmsysfile_read_check gone;
    tmfilename which;
    for (const tmsysfile_read& r : reads) {
        if (r.what == tmsysfile_read::kind::kListing && r.depth > 0) {
            EXPECT_EQ(gone.Change(r, &which), tmsysfile_read_change::kWent);
            EXPECT_EQ(which, P(At("in/deep/c.png")));
        }
    }
}

// Rows: what happens to a file read whole, and whether it still counts as unchanged. Times put back do not
// hide an edit (its change time and the digest give it away); a touch of the same bytes is no change.
TEST_F(ReadLog, FileCountsAsUnchangedByItsContentWhateverItsTime) {
    struct Case {
        const char* what;
        std::string content;  // written after the read (empty: not written)
        int64_t time_shift;   // ticks added to the time the file had when it was read
        bool unchanged;
    };
    const Case cases[] = {
        {"untouched", "", 0, true},
        {"touched, same bytes", "original", 50'000'000, true},
        {"same bytes, older time", "original", -50'000'000, true},
        {"other bytes, older time", "modified", -50'000'000, false},
        {"other bytes, newer time", "modified", 50'000'000, false},
        {"other length", "original and more", 0, false},
        {"other bytes, time put back", "modified", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = At("input.bin");
        Write(file, "original");
        const uint64_t read_time = tmsysfile::GetFileTime(P(file.string()));
        tmlist<tmsysfile_read> reads;
        {
            tmsysfile_read_log log;
            tmbytes bytes;
            ASSERT_GT(tmsysfile::ReadFile(P(file.string()), bytes, 0, 0), 0);
            reads = log.Take();
        }
        ASSERT_EQ(reads.Count(), 1u);
        if (!c.content.empty()) Write(file, c.content);
        SetTime(file, read_time + c.time_shift);
        tmsysfile_read_check check;
        EXPECT_EQ(check.Unchanged(reads[0]), c.unchanged);
    }
}

TEST_F(ReadLog, ReadsOfALoopAndOfPoolWorkJoinTheLogOfTheirCaller) {
    constexpr uint64_t kFiles = 24;
    for (uint64_t i = 0; i < kFiles; ++i) Write(At("f" + std::to_string(i)), std::to_string(i));
    tmsysfile_read_log log;
    tmsysthread_parallel_for::DoWork(kFiles, 4, [&](uint64_t i) {
        tmbytes bytes;
        tmsysfile::ReadFile(P(At("f" + std::to_string(i))), bytes, 0, 0);
    });
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 2, 8, 2);
    ASSERT_TRUE(pool);
    tmsysthread_job_handle job = tmsysthread_job::Create();
    ASSERT_TRUE(
        tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow, job.get(), [&](uint64_t) {
            tmbytes bytes;
            tmsysfile::ReadFile(P(At("f0")), bytes, 0, 0);
            tmsysfile::GetFileSize(P(At("pool-only")));
        }));
    tmsysthread_job::WaitAndRelease(job);
    tmsysthread_pool::DestroyHandle(pool);
    const tmlist<tmsysfile_read> reads = log.Take();
    EXPECT_EQ(reads.Count(), kFiles + 1);
    for (uint64_t i = 0; i < kFiles; ++i)
        Find(reads, tmsysfile_read::kind::kFile, At("f" + std::to_string(i)));
    Find(reads, tmsysfile_read::kind::kEntry, At("pool-only"));
}

TEST_F(ReadLog, InnerLogSeesItsOwnReadsAndHandsThemToTheOuterOne) {
    Write(At("a"), "a");
    Write(At("b"), "b");
    tmsysfile_read_log outer;
    tmbytes bytes;
    tmsysfile::ReadFile(P(At("a")), bytes, 0, 0);
    {
        tmsysfile_read_log inner;
        tmsysfile::ReadFile(P(At("b")), bytes, 0, 0);
        const tmlist<tmsysfile_read> own = inner.Take();
        ASSERT_EQ(own.Count(), 1u);
        EXPECT_EQ(own[0].path, P(At("b")));
    }
    EXPECT_EQ(outer.Take().Count(), 2u);
}

TEST_F(ReadLog, WritesAndTheirTemporaryFilesAreNotNoted) {
    tmsysfile_read_log log;
    tmbytes bytes;
    bytes.AppendBytes("x", 1);
    ASSERT_TRUE(tmsysfile::WriteFile(P(At("out.bin")), bytes));
    EXPECT_TRUE(log.Take().IsEmpty());
}

TEST_F(ReadLog, NothingIsNotedWithoutALog) {
    Write(At("a"), "a");
    tmbytes bytes;
    tmsysfile::ReadFile(P(At("a")), bytes, 0, 0);
    tmsysfile_read_log log;
    EXPECT_TRUE(log.Take().IsEmpty());
}

}  // namespace

}  // namespace tmsysfile_read_log_test
