// The stat cache: a file's content known by its stat data, the digest deciding on doubt; kept between runs
// in a file of its own that is read as outside input.
#include "storage/tmsysfile_stat_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_file_system.h"
#include "storage/tmsysfile_folder.h"
#include "tests/foundation/log_capture.h"
#include "tests/foundation/scratch_folder_test.h"
#include "tests/storage/mounted_image_test.h"

namespace tmsysfile_stat_cache_test {

namespace {

namespace fs = std::filesystem;
using file_layer_test::P;
using file_layer_test::SetModified;
using file_layer_test::Write;

// A digest no file of a test holds: a cache that answers it has not read the file.
const tmdigest kNoted = TmDigestOf(std::string_view("noted, never read"));

// The digest a cache told of seen (as an earlier run's entry) gives for the file at path now.
tmdigest AnswerAfter(const std::string& path, const tmsysfile_content& seen) {
    tmsysfile_stat_cache cache;
    cache.Note(P(path), seen);
    tmdigest digest;
    int64_t size = 0;
    EXPECT_TRUE(cache.ContentOf(P(path), digest, size));
    return digest;
}

// Stat data take their mount in one form (the kernel's unique mount ids, where it gives them, or not) while
// the object lives.
class mount_ids {
public:
    explicit mount_ids(bool unique) { tmsysfile::SetUniqueMountIds(unique); }
    ~mount_ids() { tmsysfile::SetUniqueMountIds(true); }
    mount_ids(const mount_ids&) = delete;
    mount_ids& operator=(const mount_ids&) = delete;
};

class StatCache : public scratch_folder_test {
protected:
    // Keeps for f.bin its stat data now, with kNoted, as read a minute after its last change (trusted).
    static void NoteTrusted(tmsysfile_stat_cache& cache) {
        tmsysfile_content content;
        ASSERT_TRUE(tmsysfile::StatOf(P("f.bin"), content.stat));
        content.digest = kNoted;
        content.read_ns = std::max(content.stat.changed_ns, content.stat.modified_ns) + 60'000'000'000;
        cache.Note(P("f.bin"), content);
    }
};

// Each row changes f.bin after its entry was kept (or not) and says whether the cache answers from the entry
// (nothing read) or from the file's digest; a missing file has no content.
TEST_F(StatCache, KeptStatDataAnswerAndAnyDifferenceLeadsToTheDigest) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool from_entry;
        bool there = true;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"touched", [] { SetModified("f.bin", 1'600'000'000); }, false},
        {"edited, size and time put back",
         [] {
             Write("f.bin", "HELLO world");
             SetModified("f.bin", 1'500'000'000);
         },
         false},
        {"replaced by another file of its size and time",
         [] {
             Write("other.bin", "HELLO WORLD");
             SetModified("other.bin", 1'500'000'000);
             fs::rename("other.bin", "f.bin");
         },
         false},
        {"a link moved to another file of its size and time",
         [] {
             Write("other.bin", "HELLO WORLD");
             SetModified("other.bin", 1'500'000'000);
             fs::rename("f.bin", "first.bin");
             fs::create_symlink("other.bin", "f.bin");
         },
         false},
        {"removed", [] { fs::remove("f.bin"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"f.bin", "other.bin", "first.bin"}) fs::remove(name);
        Write("f.bin", "hello world");
        SetModified("f.bin", 1'500'000'000);
        tmsysfile_stat_cache cache;
        NoteTrusted(cache);
        c.change();
        const tmsysfile_stat_cache::digests before = tmsysfile_stat_cache::Digested();
        tmdigest digest;
        int64_t size = 0;
        EXPECT_EQ(cache.ContentOf(P("f.bin"), digest, size), c.there);
        if (!c.there) continue;
        std::ifstream file("f.bin", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(digest, c.from_entry ? kNoted : TmDigestOf(std::string_view(bytes)));
        EXPECT_EQ(size, 11);
        EXPECT_EQ(tmsysfile_stat_cache::Digested().files - before.files, c.from_entry ? 0u : 1u);
        // Looked at once in the object's life: asked again, it reads nothing more.
        EXPECT_TRUE(cache.ContentOf(P("f.bin"), digest, size));
        EXPECT_EQ(tmsysfile_stat_cache::Digested().files - before.files, c.from_entry ? 0u : 1u);
    }
}

// Stat data taken within the file system's clock step of the change (a file just written) are no answer:
// the content is digested, and a file changed meanwhile is found so.
TEST_F(StatCache, RacyEntryIsDigested) {
    Write("f.bin", "hello world");
    tmsysfile_content content;
    ASSERT_TRUE(TmContentOf(P("f.bin"), content));
    ASSERT_TRUE(content.Racy());
    content.digest = kNoted;
    tmsysfile_stat_cache cache;
    cache.Note(P("f.bin"), content);
    tmdigest digest;
    int64_t size = 0;
    ASSERT_TRUE(cache.ContentOf(P("f.bin"), digest, size));
    EXPECT_EQ(digest, TmDigestOf(std::string_view("hello world")));
}

// The mount is part of a file's stat data: an entry whose every other stat datum is the file's but was
// kept on another mount (an image mounted again), or by a store that kept none (an earlier version's
// cache), is no answer: the digest decides.
TEST_F(StatCache, EntryOfAnotherMountIsDigested) {
    struct Case {
        const char* what;
        uint64_t (*mount)(uint64_t now);
        bool from_entry;
    };
    const Case cases[] = {
        {"the same mount", [](uint64_t now) { return now; }, true},
        {"another mount", [](uint64_t now) { return now ^ 1; }, false},
        {"no mount kept", [](uint64_t) { return uint64_t{0}; }, false},
    };
    Write("f.bin", "hello world");
    SetModified("f.bin", 1'500'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmsysfile_content content;
        ASSERT_TRUE(tmsysfile::StatOf(P("f.bin"), content.stat));
        ASSERT_NE(content.stat.mount, 0u);
        content.stat.mount = c.mount(content.stat.mount);
        content.digest = kNoted;
        content.read_ns = content.stat.changed_ns + 60'000'000'000;
        EXPECT_EQ(AnswerAfter("f.bin", content),
                  c.from_entry ? kNoted : TmDigestOf(std::string_view("hello world")));
    }
}

// The mount is taken one way however a file is looked at (by path, through its open descriptor, by its
// folder and name), so that stat data taken one way match those taken another, with and without the
// kernel's unique mount ids; files of two mounts (the scratch folder's, /proc's) have two.
TEST_F(StatCache, MountIsTheSameByPathDescriptorAndFolder) {
    Write("f.bin", "hello world");
    for (const bool unique : {true, false}) {
        SCOPED_TRACE(unique ? "unique mount ids" : "mount ids of older kernels");
        const mount_ids form(unique);
        tmsysfile_stat by_path;
        ASSERT_TRUE(tmsysfile::StatOf(P("f.bin"), by_path));
        tmsysfile_stat opened;
        ASSERT_TRUE(tmsysfile::ReadFileInBlocks(
            P("f.bin"), [](std::span<const uint8_t>) {}, nullptr, nullptr, &opened));
        tmsysfile_folder folder;
        ASSERT_TRUE(folder.Open(P("./")));
        tmsysfile_stat in_folder;
        ASSERT_EQ(folder.KindOf(P("f.bin"), &in_folder), tmsysfile_folder::kFile);
        EXPECT_NE(by_path.mount, 0u);
        EXPECT_EQ(opened, by_path);
        EXPECT_EQ(in_folder, by_path);
        tmsysfile_stat proc;
        ASSERT_TRUE(tmsysfile::StatOf(P("/proc/self/status"), proc));
        EXPECT_NE(proc.mount, by_path.mount);
    }
}

// A cache of the earlier form (without the mount) loads: its entries answer nothing, each file is digested
// once, and the cache is saved in the new form, with the refreshed entry.
TEST_F(StatCache, CacheOfTheFormWithoutMountLoadsAndCostsOneDigest) {
    Write("f.bin", "hello world");
    SetModified("f.bin", 1'500'000'000);
    tmsysfile_stat stat;
    ASSERT_TRUE(tmsysfile::StatOf(P("f.bin"), stat));
    // The earlier form, written here from its description: magic, count, then per entry the path's length
    // and bytes, device, inode, size, modified_ns, changed_ns, read_ns and the digest; then the check sum.
    const std::string path = (fs::current_path() / "f.bin").string();
    tmbytes bytes;
    const auto put = [&](uint64_t value, int n) {
        for (int i = 0; i < n; ++i) {
            const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
            bytes.AppendBytes(&byte, 1);
        }
    };
    bytes.AppendBytes("tarmacker stat cache 1\n", 23);
    put(1, 8);
    put(path.size(), 4);
    bytes.AppendBytes(path.data(), path.size());
    for (const uint64_t value :
         {stat.device, stat.inode, static_cast<uint64_t>(stat.size), static_cast<uint64_t>(stat.modified_ns),
          static_cast<uint64_t>(stat.changed_ns), static_cast<uint64_t>(stat.changed_ns + 60'000'000'000),
          kNoted.high, kNoted.low})
        put(value, 8);
    const tmdigest sum = TmDigestOf(bytes.Span());
    put(sum.high, 8);
    put(sum.low, 8);
    std::ofstream("tm.stat_cache", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data), static_cast<std::streamsize>(bytes.Size()));

    tmsysfile_stat_cache earlier;
    tmstring8 why;
    ASSERT_TRUE(earlier.Load(P("tm.stat_cache"), &why)) << why.View();
    EXPECT_EQ(earlier.Count(), 1u);
    const tmsysfile_stat_cache::digests before = tmsysfile_stat_cache::Digested();
    tmdigest digest;
    int64_t size = 0;
    ASSERT_TRUE(earlier.ContentOf(P("f.bin"), digest, size));
    EXPECT_EQ(digest, TmDigestOf(std::string_view("hello world"))) << "the entry without a mount answered";
    EXPECT_EQ(tmsysfile_stat_cache::Digested().files - before.files, 1u);
    ASSERT_TRUE(earlier.Save(P("tm.stat_cache")));

    tmsysfile_stat_cache next;
    ASSERT_TRUE(next.Load(P("tm.stat_cache"), &why)) << why.View();
    EXPECT_EQ(next.Count(), 1u);
    ASSERT_TRUE(next.ContentOf(P("f.bin"), digest, size));
    EXPECT_EQ(digest, TmDigestOf(std::string_view("hello world")));
    std::ifstream saved("tm.stat_cache", std::ios::binary);
    std::string magic(23, '\0');
    saved.read(magic.data(), 23);
    EXPECT_EQ(magic, "tarmacker stat cache 2\n");
}

// Every spelling of a path is one entry.
TEST_F(StatCache, SpellingsOfOnePathShareTheirEntry) {
    fs::create_directory("in");
    Write("in/f.bin", "hello world");
    SetModified("in/f.bin", 1'500'000'000);
    tmsysfile_content content;
    ASSERT_TRUE(tmsysfile::StatOf(P("in/f.bin"), content.stat));
    content.digest = kNoted;
    content.read_ns = content.stat.changed_ns + 60'000'000'000;
    tmsysfile_stat_cache cache;
    cache.Note(P("./in//f.bin"), content);
    for (const std::string& path :
         {std::string("in/f.bin"), (fs::current_path() / "in/../in/f.bin").string()}) {
        tmdigest digest;
        int64_t size = 0;
        ASSERT_TRUE(cache.ContentOf(P(path), digest, size));
        EXPECT_EQ(digest, kNoted) << path;
    }
    EXPECT_EQ(cache.Count(), 1u);
}

// What a cache kept is what the next one loads: an entry of the earlier run answers, as long as its file
// is as it was; one whose file changed is left out of the next save; a cache that learnt nothing is not
// written again.
TEST_F(StatCache, SavedCacheLoadsBackAndDropsWhatChanged) {
    Write("a.bin", "aaa");
    Write("f.bin", "hello world");
    SetModified("f.bin", 1'500'000'000);
    {
        tmsysfile_stat_cache cache;
        NoteTrusted(cache);
        tmdigest digest;
        int64_t size = 0;
        ASSERT_TRUE(cache.ContentOf(P("a.bin"), digest, size));
        ASSERT_TRUE(cache.Save(P("tm.stat_cache")));
    }
    tmsysfile_stat_cache loaded;
    tmstring8 why;
    ASSERT_TRUE(loaded.Load(P("tm.stat_cache"), &why)) << why.View();
    EXPECT_EQ(loaded.Count(), 2u);
    tmdigest digest;
    int64_t size = 0;
    ASSERT_TRUE(loaded.ContentOf(P("f.bin"), digest, size));
    EXPECT_EQ(digest, kNoted);
    // A cache that learnt nothing since it was loaded writes nothing.
    fs::remove("tm.stat_cache");
    ASSERT_TRUE(loaded.Save(P("tm.stat_cache")));
    EXPECT_FALSE(fs::exists("tm.stat_cache"));
    // An entry not looked at is kept while its file holds its stat data.
    const tmbytes kept = loaded.ToBytes();
    SetModified("a.bin", 1'600'000'000);
    tmsysfile_stat_cache next;
    ASSERT_TRUE(next.LoadFromBytes(loaded.ToBytes().Span()));
    EXPECT_EQ(next.Count(), 1u);
    EXPECT_NE(kept.Size(), loaded.ToBytes().Size());
}

// A cache file is outside input: a missing one is no cache, and every damage (each byte flipped, the file
// cut, another file) is named and gives an empty cache.
TEST_F(StatCache, DamagedCacheIsAnEmptyOne) {
    Write("f.bin", "hello world");
    SetModified("f.bin", 1'500'000'000);
    tmsysfile_stat_cache cache;
    NoteTrusted(cache);
    const tmbytes bytes = cache.ToBytes();
    tmsysfile_stat_cache loaded;
    tmstring8 why;
    EXPECT_FALSE(loaded.Load(P("missing"), &why));
    EXPECT_TRUE(why.IsEmpty());
    ASSERT_TRUE(loaded.LoadFromBytes(bytes.Span(), &why));
    for (uint64_t i = 0; i < bytes.Size(); ++i) {
        tmbytes flipped = bytes;
        flipped.data[i] ^= 0x10;
        EXPECT_FALSE(loaded.LoadFromBytes(flipped.Span(), &why)) << i;
        EXPECT_FALSE(why.IsEmpty());
        EXPECT_EQ(loaded.Count(), 0u);
    }
    for (const uint64_t size : {uint64_t{0}, uint64_t{10}, bytes.Size() - 1}) {
        EXPECT_FALSE(loaded.LoadFromBytes(bytes.Span().first(size), &why)) << size;
    }
    Write("other", "<[file][][]\n");
    EXPECT_FALSE(loaded.Load(P("other"), &why));
    EXPECT_EQ(std::string(why.View()), "it is no stat cache of this program");
}

// A file this process wrote is known by the digest of what it wrote, but only as racy: once its times lie
// further back than the clock step, ConfirmRacy digests it, and a later look reads nothing. A touch costs
// one digest, after which the refreshed entry answers.
TEST_F(StatCache, WrittenAndTouchedFilesCostOneDigestEach) {
    Write("out.bin", "written");
    Write("f.bin", "hello world");
    SetModified("f.bin", 1'500'000'000);
    tmsysfile_stat_cache cache;
    cache.NoteWritten(P("out.bin"), TmDigestOf(std::string_view("written")), tmsysfile::NowNs());
    NoteTrusted(cache);
    SetModified("f.bin", 1'600'000'000);  // touched
    EXPECT_EQ(cache.ConfirmRacy(), 0u) << "written just now";
    std::this_thread::sleep_for(std::chrono::nanoseconds(tmsysfile_content::kRacyNs + 100'000'000));
    tmdigest digest;
    int64_t size = 0;
    ASSERT_TRUE(cache.ContentOf(P("f.bin"), digest, size));  // the touch: one digest
    EXPECT_EQ(cache.ConfirmRacy(), 1u) << "the written file";
    ASSERT_TRUE(cache.Save(P("tm.stat_cache")));

    tmsysfile_stat_cache next;
    ASSERT_TRUE(next.Load(P("tm.stat_cache")));
    const tmsysfile_stat_cache::digests before = tmsysfile_stat_cache::Digested();
    for (const char* name : {"out.bin", "f.bin"}) ASSERT_TRUE(next.ContentOf(P(name), digest, size));
    EXPECT_EQ(tmsysfile_stat_cache::Digested().files, before.files);
    EXPECT_EQ(digest, TmDigestOf(std::string_view("hello world")));
}

// The process's clock set ahead of the system's for a test's life, and what was learnt of file systems
// forgotten before and after.
class skewed_clock {
public:
    explicit skewed_clock(int64_t skew_ns) {
        tmsysfile_file_system::Forget();
        tmsysfile::SetClockSkew(skew_ns);
    }
    ~skewed_clock() {
        tmsysfile::SetClockSkew(0);
        tmsysfile_file_system::Forget();
    }
    skewed_clock(const skewed_clock&) = delete;
    skewed_clock& operator=(const skewed_clock&) = delete;
};

// FAT keeps no change time and makes up its inode numbers: an edit whose size and modification time are put
// back (cp -p, touch -r, rsync -t, tar) leaves every stat datum as it was. There the digest decides on every
// look, also for a cache loaded from an earlier run's, and one line says so once for the file system.
TEST(StatCacheOnFat, EditWithSizeAndTimePutBackIsFound) {
    mounted_image fat;
    std::string why;
    if (!fat.Mount(mounted_image::kind::kFat, why)) GTEST_SKIP() << why;
    const skewed_clock clock(0);
    log_capture log;
    const std::string f = (fat.path / "f.bin").string();
    Write(f, "hello world");
    SetModified(f, 1'500'000'000);
    tmsysfile_stat_cache cache;
    tmdigest digest;
    int64_t size = 0;
    ASSERT_TRUE(cache.ContentOf(P(f), digest, size));
    EXPECT_EQ(digest, TmDigestOf(std::string_view("hello world")));
    tmsysfile_content seen;
    ASSERT_TRUE(TmContentOf(P(f), seen));
    // A minute later, as an earlier run's entry would be: trusted anywhere its stat data stand for content.
    seen.read_ns = std::max(seen.stat.modified_ns, seen.stat.changed_ns) + 60'000'000'000;
    cache.Note(P(f), seen);
    const tmbytes saved = cache.ToBytes();

    Write(f, "HELLO world");
    SetModified(f, 1'500'000'000);
    tmsysfile_stat now;
    ASSERT_TRUE(tmsysfile::StatOf(P(f), now));
    EXPECT_EQ(now, seen.stat) << "the file system keeps a change time: the edit shows in the stat data";

    tmsysfile_stat_cache next;
    ASSERT_TRUE(next.LoadFromBytes(saved.Span()));
    ASSERT_TRUE(next.ContentOf(P(f), digest, size));
    EXPECT_EQ(digest, TmDigestOf(std::string_view("HELLO world")));
    EXPECT_EQ(TmContentMatch(P(f), seen), tmsysfile_content_match::kChanged);
    int told = 0;
    for (const std::string& line : log.Messages())
        told += line.find("keep no change time or no lasting inode number") != std::string::npos;
    EXPECT_EQ(told, 1);
}

// A read-only image (squashfs, erofs, an overlay over squashfs) made again from an edited file of the same
// size and time shows that file with the stat data of the earlier image: its device (where the loop device
// is given again), its inode and its times, which the image carries; even the mount where the kernel gives
// a mount id again. There the digest decides on every look, and one line names the file system.
TEST(StatCacheOnImages, EditInAnImageMadeAgainIsFound) {
    for (const read_only_image& c : kReadOnlyImages) {
        SCOPED_TRACE(c.name);
        mounted_image image;
        Write((image.source / "f.bin").string(), "hello world");
        SetModified((image.source / "f.bin").string(), 1'500'000'000);
        std::string why;
        if (!image.Mount(c.kind, why)) GTEST_SKIP() << why;
        const skewed_clock clock(0);
        log_capture log;
        const std::string f = (image.path / "f.bin").string();
        tmsysfile_content seen;
        ASSERT_TRUE(TmContentOf(P(f), seen));
        ASSERT_EQ(seen.digest, TmDigestOf(std::string_view("hello world")));

        Write((image.source / "f.bin").string(), "HELLO world");
        SetModified((image.source / "f.bin").string(), 1'500'000'000);
        ASSERT_TRUE(image.Remount(why)) << why;
        tmsysfile_stat now;
        ASSERT_TRUE(tmsysfile::StatOf(P(f), now));
        EXPECT_EQ(now.inode, seen.stat.inode);
        EXPECT_EQ(now.size, seen.stat.size);
        EXPECT_EQ(now.modified_ns, seen.stat.modified_ns);
        EXPECT_EQ(now.changed_ns, seen.stat.changed_ns) << "the image carries its change time";
        // The entry as a kernel that gives the mount id again keeps it: every stat datum as now.
        seen.stat = now;
        seen.read_ns = std::max(now.modified_ns, now.changed_ns) + 60'000'000'000;
        EXPECT_EQ(AnswerAfter(f, seen), TmDigestOf(std::string_view("HELLO world")));
        EXPECT_EQ(TmContentMatch(P(f), seen), tmsysfile_content_match::kChanged);
        int told = 0;
        for (const std::string& line : log.Messages())
            told +=
                line.find(std::string("(files on the ") + c.name + " file system of") != std::string::npos;
        EXPECT_EQ(told, 1);
    }
}

// An image of a file system that keeps stat data (ext4), made again with a file edited in the same second
// to the same size and times (as a build that sets every time does), mounted again on the same loop device:
// only the mount tells the two apart. With the kernel's unique mount ids that is always so; without them,
// where the file system's own id is another (a new image's).
TEST(StatCacheOnImages, ImageMountedAgainIsAnotherMount) {
    struct Case {
        const char* what;
        bool unique;             // the kernel's unique mount ids taken
        const char* uuid_again;  // the file system id of the image made again
    };
    const Case cases[] = {
        {"mount ids of older kernels, a new file system id", false, "6a5e3c1e-0000-4000-8000-000000000002"},
        {"unique mount ids, the same file system id", true, "6a5e3c1e-0000-4000-8000-000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mount_ids form(c.unique);
        mounted_image image;
        Write((image.source / "f.bin").string(), "hello world");
        std::string why;
        if (!image.Mount(mounted_image::kind::kExt4Image, why)) GTEST_SKIP() << why;
        const std::string f = (image.path / "f.bin").string();
        if (c.unique) {
            tmsysfile_stat older;
            tmsysfile::SetUniqueMountIds(false);
            ASSERT_TRUE(tmsysfile::StatOf(P(f), older));
            tmsysfile::SetUniqueMountIds(true);
            tmsysfile_stat unique;
            ASSERT_TRUE(tmsysfile::StatOf(P(f), unique));
            if (unique.mount == older.mount)
                GTEST_SKIP() << "the kernel gives no unique mount ids (Linux 6.8 on)";
        }
        tmsysfile_content seen;
        ASSERT_TRUE(TmContentOf(P(f), seen));
        seen.read_ns = seen.stat.changed_ns + 60'000'000'000;
        ASSERT_FALSE(seen.Racy());

        Write((image.source / "f.bin").string(), "HELLO world");
        image.uuid = c.uuid_again;
        ASSERT_TRUE(image.Remount(why)) << why;
        tmsysfile_stat now;
        ASSERT_TRUE(tmsysfile::StatOf(P(f), now));
        tmsysfile_stat but_mount = now;
        but_mount.mount = seen.stat.mount;
        ASSERT_EQ(but_mount, seen.stat) << "the image made again shows every other stat datum as before";
        EXPECT_NE(now.mount, seen.stat.mount);
        EXPECT_EQ(AnswerAfter(f, seen), TmDigestOf(std::string_view("HELLO world")));
    }
}

// The racy rule on the file system's clock: with the process's clock ten seconds ahead of a file system of
// whole-second times, a file changed in the same second in which it was read keeps every stat datum; the
// entry of that read is racy on the file system's clock (learnt from a file this process wrote there), so
// that the next look digests the file and finds the change. On the process's clock the read would lie ten
// seconds after the change, and the stat data would be trusted.
TEST(StatCacheClock, SameSecondEditIsFoundWithTheProcessClockAhead) {
    mounted_image seconds;
    std::string why;
    if (!seconds.Mount(mounted_image::kind::kExt4Seconds, why)) GTEST_SKIP() << why;
    const skewed_clock clock(10'000'000'000);
    const std::string f = (seconds.path / "f.bin").string();
    const std::string written = (seconds.path / "written.bin").string();
    bool tried = false;
    for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
        // Begins right after the file system's second turns, so that the read and the edit share one.
        Write(written, "x");
        tmsysfile_stat first;
        ASSERT_TRUE(tmsysfile::StatOf(P(written), first));
        tmsysfile_stat turned = first;
        while (turned.changed_ns == first.changed_ns) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Write(written, "x");
            ASSERT_TRUE(tmsysfile::StatOf(P(written), turned));
        }
        ASSERT_TRUE(tmsysfile_file_system::LearnClock(P(written)));
        Write(f, "hello world");
        tmsysfile_stat before;
        ASSERT_TRUE(tmsysfile::StatOf(P(f), before));
        tmsysfile_stat_cache cache;
        tmdigest digest;
        int64_t size = 0;
        ASSERT_TRUE(cache.ContentOf(P(f), digest, size));
        const tmbytes saved = cache.ToBytes();
        Write(f, "HELLO world");
        tmsysfile_stat after;
        ASSERT_TRUE(tmsysfile::StatOf(P(f), after));
        if (!(after == before)) continue;  // the second turned meanwhile: not the case this test is about
        tried = true;
        tmsysfile_stat_cache next;
        ASSERT_TRUE(next.LoadFromBytes(saved.Span()));
        ASSERT_TRUE(next.ContentOf(P(f), digest, size));
        EXPECT_EQ(digest, TmDigestOf(std::string_view("HELLO world")));
    }
    if (!tried) GTEST_SKIP() << "no read and edit fell into one second of the file system in five tries";
}

}  // namespace

}  // namespace tmsysfile_stat_cache_test
