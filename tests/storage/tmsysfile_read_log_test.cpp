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

// A time long after every time a test sets: nothing counts as just written.
constexpr uint64_t kLater = ~uint64_t{0} / 2;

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
    EXPECT_EQ(whole->time, tmsysfile::GetFileTime(P(At("whole.bin"))));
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
    EXPECT_FALSE(check.Unchanged(reads[0], kLater));
}

TEST_F(ReadLog, WhatWasLookedAtListedAndResolvedIsNoted) {
    fs::create_directory(root_ / "in");
    Write(At("in/Model.TGI"), "model");
    Write(At("in/a.png"), "a");
    tmsysfile_read_log log;
    tmfilename found;
    ASSERT_TRUE(tmsysfile::ResolveNoCase(P(At("in")), u"model.tgi", found));
    EXPECT_FALSE(tmsysfile::ResolveNoCase(P(At("in")), u"missing.tgi", found));
    EXPECT_EQ(tmsysfile::GetFileSize(P(At("in/light_config.tmc"))), tmsysfile::kCannotOpen);
    EXPECT_TRUE(tmsysfile::IsFolder(P(At("in"))));
    EXPECT_EQ(tmsysfile::ListFiles(P(At("in")), u"*.png").Count(), 1u);
    const tmlist<tmsysfile_read> reads = log.Take();

    const tmsysfile_read* missing = Find(reads, tmsysfile_read::kind::kEntry, At("in/light_config.tmc"));
    const tmsysfile_read* folder = Find(reads, tmsysfile_read::kind::kEntry, At("in"));
    const tmsysfile_read* listing = Find(reads, tmsysfile_read::kind::kListing, At("in"));
    ASSERT_TRUE(missing && folder && listing);
    EXPECT_EQ(missing->size, tmsysfile_read::kMissing);
    EXPECT_EQ(folder->size, tmsysfile_read::kFolder);
    EXPECT_EQ(listing->size, 1);
    uint64_t resolved = 0;
    for (const tmsysfile_read& r : reads) {
        if (r.what != tmsysfile_read::kind::kResolved) continue;
        ++resolved;
        EXPECT_EQ(r.found.IsEmpty(), r.name == P("missing.tgi"));
    }
    EXPECT_EQ(resolved, 2u);

    // Each still reads the same, until what it saw changes.
    tmsysfile_read_check same;
    for (const tmsysfile_read& r : reads) EXPECT_TRUE(same.Unchanged(r, kLater)) << r.path.ToString8().View();
    Write(At("in/light_config.tmc"), "lights");
    Write(At("in/b.png"), "b");
    Write(At("in/MISSING.tgi"), "now there");
    tmsysfile_read_check changed;
    uint64_t changes = 0;
    for (const tmsysfile_read& r : reads) changes += changed.Unchanged(r, kLater) ? 0 : 1;
    EXPECT_EQ(changes, 3u);  // the entry, the listing, the name that resolves now
}

// Rows: what happens to a file read whole, and whether it still counts as unchanged.
TEST_F(ReadLog, FileCountsAsUnchangedByItsContentWhateverItsTime) {
    struct Case {
        const char* what;
        std::string content;  // written after the read
        int64_t time_shift;   // added to the recorded time afterwards (0: the time is kept as read)
        bool just_written;    // the record was made within two seconds of the file's time
        bool unchanged;
    };
    const Case cases[] = {
        {"untouched", "", 0, false, true},
        {"touched, same bytes", "original", 50'000'000, false, true},
        {"same bytes, older time", "original", -50'000'000, false, true},
        {"other bytes, older time", "modified", -50'000'000, false, false},
        {"other bytes, newer time", "modified", 50'000'000, false, false},
        {"other length", "original and more", 0, false, false},
        {"other bytes, time put back", "modified", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = At("input.bin");
        Write(file, "original");
        tmlist<tmsysfile_read> reads;
        {
            tmsysfile_read_log log;
            tmbytes bytes;
            ASSERT_GT(tmsysfile::ReadFile(P(file.string()), bytes, 0, 0), 0);
            reads = log.Take();
        }
        ASSERT_EQ(reads.Count(), 1u);
        const uint64_t read_time = reads[0].time;
        if (!c.content.empty()) Write(file, c.content);
        SetTime(file, read_time + c.time_shift);
        tmsysfile_read_check check;
        EXPECT_EQ(check.Unchanged(reads[0], c.just_written ? read_time + 1 : kLater), c.unchanged);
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
