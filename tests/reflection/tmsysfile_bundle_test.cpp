// File bundles: look-ups by exact name, growth, packing a folder, and the saved file read back.
#include "reflection/tmsysfile_bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/tmcompress.h"
#include "reflection/tm2file_compressed.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace tmsysfile_bundle_test {

namespace {

// Builds a tmstring8 from a NUL-terminated C string; the cases below pass raw Latin-1 and UTF-8
// bytes through it.
tmstring8 Name(const char* text) {
    return tmstring8::InitFromCString(text);
}

// Copies the view into a std::string so that EXPECT_EQ can compare it with literals and print it.
std::string Str(const tmstring8& s) {
    return std::string(s.View());
}

// The temporary stream is closed at the end of the statement, so the file is complete before
// AddFolder reads it; binary mode and a length-built std::string keep zero and 0xff bytes.
void WriteDiskFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileBundle, LookUpsMatchTheWholeNameExactly) {
    tmsysfile_bundle bundle;
    bundle.AddFile(Name("a.ttx"), Name("textures"), ToBytes("A"));
    bundle.AddFile(Name("b.tmb"), tmstring8(), ToBytes("B"));
    bundle.AddFile(Name("\xe9t\xe9.dds"), tmstring8(), ToBytes("C"));  // Latin-1 bytes
    bundle.AddFile(Name("b.tmb"), tmstring8(), ToBytes("second b"));
    bundle.AddFile(Name("\xe6\x88\x90.tmb"), tmstring8(), ToBytes("D"));  // U+6210 stored as UTF-8

    struct Case {
        std::u16string path;
        int found;  // index of the element, -1 for none
    };
    const Case kCases[] = {
        {u"b.tmb", 1},
        {u"a.ttx", 0},
        {u"\u00e9t\u00e9.dds", 2},
        {u"B.tmb", -1},
        {u"./b.tmb", -1},
        {u"x/b.tmb", -1},
        {u"textures/a.ttx", -1},
        {u"b.tm", -1},
        {u"b.tmb ", -1},
        {u"", -1},
        {u"\u00c3\u00a9t\u00c3\u00a9.dds", -1},  // the UTF-8 bytes widened
        {u"\u6210.tmb", 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(tmstring8::InitFromString16(c.path).View()));
        const tmfilename path = tmfilename::FromView(c.path);
        const tmsysfile_bundle_file* found = bundle.FindFile(path);
        EXPECT_EQ(bundle.HasFile(path), c.found >= 0);
        if (c.found < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, &bundle.files[c.found]);
        }
    }
    tmsysfile_bundle empty;
    EXPECT_FALSE(empty.HasFile(tmfilename::FromView(u"")));
    EXPECT_FALSE(empty.HasFile(tmfilename::FromView(u"a.ttx")));
}

// AddFile copies its arguments, so changing the caller's name and bytes afterwards leaves the
// element unchanged. A file with no bytes is still added and found.
TEST(FileBundle, AddedFilesAreCopiesAndEmptyDataIsKept) {
    tmsysfile_bundle bundle;
    tmstring8 name = Name("x.tmb");
    tmbytes data = ToBytes("bytes");
    bundle.AddFile(name, Name("folder"), data);
    bundle.AddFile(Name("empty.bin"), tmstring8(), tmbytes());
    name.AssignName("changed");
    data[0] = 'B';
    ASSERT_EQ(bundle.files.Count(), 2u);
    EXPECT_EQ(Str(bundle.files[0].filename), "x.tmb");
    EXPECT_EQ(Str(bundle.files[0].folder), "folder");
    EXPECT_EQ(ToString(bundle.files[0].data), "bytes");
    EXPECT_EQ(bundle.files[0].data.Capacity(), 5u) << "the bytes take storage of exactly their length";
    EXPECT_TRUE(bundle.files[1].data.IsEmpty());
    EXPECT_TRUE(bundle.HasFile(tmfilename::FromView(u"empty.bin")));
}

// Capacity goes to old + old/2 + 4. From 0 it becomes 4; the fifth file grows 4 to 4 + 2 + 4 = 10,
// and the eleventh grows 10 to 10 + 5 + 4 = 19.
TEST(FileBundle, ListGrowsByHalfPlusFour) {
    tmsysfile_bundle bundle;
    EXPECT_EQ(bundle.files.Capacity(), 0u);
    const uint64_t kCapacities[] = {4, 4, 4, 4, 10, 10, 10, 10, 10, 10, 19};
    for (const uint64_t capacity : kCapacities) {
        bundle.AddFile(Name("f"), tmstring8(), ToBytes("x"));
        EXPECT_EQ(bundle.files.Capacity(), capacity) << "after " << bundle.files.Count() << " files";
    }
    bundle.Destroy();
    EXPECT_EQ(bundle.files.Count(), 0u);
    EXPECT_EQ(bundle.files.Capacity(), 0u);
}

// first points into files, whose four elements fill the capacity. The fifth AddFile therefore
// reallocates while its arguments still refer to the old storage, and the new element must still
// hold the copied name, folder and bytes.
TEST(FileBundle, AddingACopyOfItsOwnElementSurvivesTheGrowth) {
    tmsysfile_bundle bundle;
    for (const char* name : {"0", "1", "2", "3"}) bundle.AddFile(Name(name), Name("dir"), ToBytes(name));
    ASSERT_EQ(bundle.files.Count(), bundle.files.Capacity());
    const tmsysfile_bundle_file& first = bundle.files[0];
    bundle.AddFile(first.filename, first.folder, first.data);  // the list moves while copying
    ASSERT_EQ(bundle.files.Count(), 5u);
    EXPECT_EQ(Str(bundle.files[4].filename), "0");
    EXPECT_EQ(Str(bundle.files[4].folder), "dir");
    EXPECT_EQ(ToString(bundle.files[4].data), "0");
}

// The bundle id checked here is the same number the saved image below starts with. Create with no
// load state builds an empty heap instance, which DestroyInstance frees.
TEST(FileBundle, DescriptorsCreateEmptyInstances) {
    const tmtype_desc* type = tmsysfile_bundle::GetTypeDesc();
    EXPECT_EQ(type->id, 0x8addd68094d22db6ull);
    EXPECT_EQ(tmsysfile_bundle_file::GetTypeDesc()->id, 0x250a76d2740ebfebull);
    void* created = type->Create(nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(static_cast<tmsysfile_bundle*>(created)->files.IsEmpty());
    type->DestroyInstance(created);

    const tmtype_desc* file_type = tmsysfile_bundle_file::GetTypeDesc();
    void* file = file_type->Create(nullptr);
    ASSERT_NE(file, nullptr);
    const auto* element = static_cast<tmsysfile_bundle_file*>(file);
    EXPECT_TRUE(element->filename.IsEmpty() && element->folder.IsEmpty() && element->data.IsEmpty());
    file_type->DestroyInstance(file);
}

// This linear congruential generator, seeded with 12345, gives the same 5000 bytes on every run;
// the top byte of each state makes data that barely compresses.
TEST(FileBundle, FolderRoundTripsThroughASavedBundle) {
    scratch_folder source;
    std::string random_bytes;
    uint32_t state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1664525u + 1013904223u;
        random_bytes += static_cast<char>(state >> 24);
    }
    struct Entry {
        std::string disk_name;  // UTF-8 on disk
        std::string stored_name;
        std::string bytes;
    };
    const std::vector<Entry> kPacked = {
        {"LSZH.tmb", "LSZH.tmb", std::string("\0\1\2\3binary\xff", 11)},
        {"apron.txt", "apron.txt", "<[file][][]\n    <[x][][]\n    >\n>\n"},
        {"caf\xc3\xa9.dds", "caf\xe9.dds", "latin-1 name"},
        {"noise.bin", "noise.bin", random_bytes},
        {"zzz", "zzz", "no extension"},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", "a name beyond Latin-1: UTF-8"},
    };
    // Disk names are UTF-8. A stored name is Latin-1 when every character fits in a byte, as with
    // café, and stays UTF-8 otherwise.
    for (const Entry& e : kPacked) WriteDiskFile(source.path / e.disk_name, e.bytes);
    // AddFolder skips the empty file and the subfolder, including the file inside it, so it
    // returns six and logs nothing.
    WriteDiskFile(source.path / "empty.bin", "");            // left out: no bytes
    std::filesystem::create_directory(source.path / "sub");  // folders are not files
    WriteDiskFile(source.path / "sub" / "inner.txt", "inner");

    tmsysfile_bundle bundle;
    {
        log_capture log;
        EXPECT_EQ(bundle.AddFolder(tmfilename::InitFromUtf8(source.path.string())), kPacked.size());
        EXPECT_TRUE(log.Messages().empty());
    }

    scratch_folder target;
    const tmfilename path = target.File("LSZH.tbf");
    ASSERT_TRUE(bundle.Save(path));
    tmbytes saved;
    ASSERT_GT(tmsysfile::ReadFile(path, saved, 0, 0), 0);
    // The file's first word differs from the bundle's type id because the file holds the
    // compressed container that is read back below.
    EXPECT_EQ(WordAt(saved, 0), 0xb7eb3cb7c724feb5ull);

    tm2file file;
    tmsysfile_bundle read;
    ASSERT_TRUE(file.LoadFile(path, TmObjectRef(read)));
    ASSERT_EQ(read.files.Count(), kPacked.size());
    // Elements come in byte order of their names: uppercase L before the lowercase names, and the
    // UTF-8 name's high leading byte last. kPacked is listed in that order.
    for (size_t i = 0; i < kPacked.size(); ++i) {  // the listing is sorted by name
        SCOPED_TRACE(kPacked[i].disk_name);
        EXPECT_EQ(Str(read.files[i].filename), kPacked[i].stored_name);
        EXPECT_TRUE(read.files[i].folder.IsEmpty());
        EXPECT_EQ(ToString(read.files[i].data), kPacked[i].bytes);
    }
    EXPECT_TRUE(read.HasFile(tmfilename::FromView(u"caf\u00e9.dds")));
    EXPECT_TRUE(read.HasFile(tmfilename::FromView(u"\u65e5\u672c.txt")));

    // The inner image: the bundle's object record holding one list record with one element per file.
    const tmfile_compressed container = [&] {
        tmfile_compressed c;
        tm2file f;
        f.buffer = saved;
        f.ReadBinary({tmfile_compressed::GetTypeDesc(), &c});
        return c;
    }();
    tmbytes image;
    ASSERT_TRUE(tmcompress::Decompress(container.Compressed, image, 0, 0));
    // Each record holds its type id and, 16 bytes later, its total size. The bundle record spans
    // the whole image; the files list record starts 32 bytes in and runs to the end.
    EXPECT_EQ(WordAt(image, 0), 0x8addd68094d22db6ull);
    EXPECT_EQ(WordAt(image, 16), image.Size());
    EXPECT_EQ(WordAt(image, 32), 0x250a76d2740ebfebull);  // the list record of "files"
    EXPECT_EQ(WordAt(image, 48), image.Size() - 32);
    uint64_t elements = 0;
    // Element records start at byte 64, and each gives its own size 16 bytes in, so stepping by
    // that size visits each element once.
    for (uint64_t offset = 64; offset < image.Size(); offset += WordAt(image, offset + 16)) ++elements;
    EXPECT_EQ(elements, kPacked.size());
}

// Save must produce exactly the bytes of tm2file::SaveFile called on the bundle with arguments 1
// and 3.
TEST(FileBundle, SaveWritesTheCompressedFormWithLzhamAtLevelThree) {
    tmsysfile_bundle bundle;
    bundle.AddFile(Name("a.tmb"), tmstring8(), ToBytes("payload payload payload"));
    scratch_folder folder;
    const tmfilename saved_path = folder.File("a.tbf");
    const tmfilename reference_path = folder.File("reference.tbf");
    ASSERT_TRUE(bundle.Save(saved_path));
    tm2file file;
    ASSERT_TRUE(file.SaveFile(reference_path, TmObjectRef(bundle), 1, 3));
    tmbytes saved;
    tmbytes reference;
    tmsysfile::ReadFile(saved_path, saved, 0, 0);
    tmsysfile::ReadFile(reference_path, reference, 0, 0);
    EXPECT_EQ(ToString(saved), ToString(reference));
}

// The missing subfolder makes the write fail. Save returns false, and the only logged line is the
// saver's own error.
TEST(FileBundle, SaveIntoAMissingFolderFailsWithTheSaversLine) {
    scratch_folder folder;
    const tmfilename path = folder.File("missing/LSZH.tbf");
    tmsysfile_bundle bundle;
    log_capture log;
    EXPECT_FALSE(bundle.Save(path));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "ERROR:  (tm2file::SaveFile failed. error writing file '" +
                                  std::string(path.ToString8().View()) + "': No such file or directory)"});
}

// A saved bundle packed inside another is read straight from the element's bytes, under the
// element's name, and gives back its one file.
TEST(FileBundle, ElementLoadsFromMemoryLikeTheFileOnDisk) {
    tmsysfile_bundle inner;
    inner.AddFile(Name("deep.txt"), tmstring8(), ToBytes("deep"));
    scratch_folder folder;
    ASSERT_TRUE(inner.Save(folder.File("inner.tbf")));
    tmsysfile_bundle outer;
    ASSERT_EQ(outer.AddFolder(tmfilename::InitFromString8(folder.path.string())), 1u);

    const tmsysfile_bundle_file* element = outer.FindFile(tmfilename::FromView(u"inner.tbf"));
    ASSERT_NE(element, nullptr);
    tm2file file;
    tmsysfile_bundle read;
    ASSERT_TRUE(
        file.LoadFromMemory(element->data.Span(), tmstring16::FromView(u"inner.tbf"), TmObjectRef(read)));
    ASSERT_EQ(read.files.Count(), 1u);
    EXPECT_EQ(ToString(read.files[0].data), "deep");
}

}  // namespace

}  // namespace tmsysfile_bundle_test
