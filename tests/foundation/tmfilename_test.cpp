/*
 * Checks the path type tmfilename through table-driven cases. Each PathCase pairs an 8-bit input
 * with the expected 8-bit result, and ExpectAll builds a path from the input, applies one
 * operation and compares its Text form. The cases pin down how separators fold, how file name,
 * folder, stem and extension are cut, and how storage grows from 114 inline units to heap
 * capacities. Others cover how names, comparisons and searches match units, and how copies and
 * moves keep separate buffers. The storage tests read Capacity and IsInline directly, so they
 * depend on the exact growth arithmetic.
 */
#include "foundation/tmfilename.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/foundation/scratch_folder_test.h"

namespace {

// Every case input passes through here; each byte becomes one unit, an embedded zero byte
// included.
tmfilename Path(std::string_view text) {
    return tmfilename::InitFromString8(text);
}
using file_layer_test::Text;

// One path operation applied to an input, with the expected result as 8-bit text.
struct PathCase {
    std::string_view input;
    std::string_view expected;
};

// Runs op on every case and reports the operation name and the input on a failure. op's result
// must compare equal with a std::string_view, which is why the lambdas return Text(...) or
// std::string.
template <class Op>
void ExpectAll(const char* what, const std::initializer_list<PathCase>& cases, Op op) {
    for (const PathCase& c : cases)
        EXPECT_EQ(op(Path(c.input)), c.expected) << what << ": '" << c.input << "'";
}

TEST(Filename, NormalizingFoldsSeparatorRunsToOneSlash) {
    ExpectAll("InitNormalized",
              {
                  {"a\\\\b//c/", "a/b/c/"},
                  {"\\\\srv\\share", "\\\\srv/share"},
                  {"/\\x", "/x"},
                  {"//srv", "/srv"},  // a leading '//' is the root, not a network path
                  {"///srv//share", "/srv/share"},
                  {"\\\\\\srv", "\\\\/srv"},
                  {"\\", "/"},
                  {"", ""},
                  {"C:\\data\\airports\\", "C:/data/airports/"},
                  {"plain.tap", "plain.tap"},
              },
              [](const tmfilename& p) { return Text(tmfilename::InitNormalized(p)); });
}

TEST(Filename, FileNameIsTheTextAfterTheLastSeparator) {
    // '/b' comes back whole, so a separator at position 0 does not split off a file name. A
    // trailing separator leaves an empty name, and '\' and '/' split alike.
    ExpectAll("GetFileName",
              {
                  {"C:/a/b.tap", "b.tap"},
                  {"b.tap", "b.tap"},
                  {"/b", "/b"},
                  {"a/", ""},
                  {"a\\b\\c.tsc", "c.tsc"},
                  {"a/b\\c", "c"},
                  {"", ""},
              },
              [](const tmfilename& p) { return Text(p.GetFileName()); });
    // GetFileName8 narrows units to bytes: 0xE9 round-trips, while U+0100, which does not fit in a
    // byte, becomes '?'.
    EXPECT_EQ(Path("x/\xe9.tap").GetFileName8().View(), "\xe9.tap");
    tmfilename wide = Path("x/");
    wide.AppendChar(u'\u0100');
    EXPECT_EQ(wide.GetFileName8().View(), "?");
}

TEST(Filename, FolderKeepsItsTrailingSeparator) {
    // The folder runs up to and including the last separator, kept as written ('a\b' gives 'a\').
    // A name with no separator, or whose only separator is at position 0, has an empty folder.
    ExpectAll("GetFolder",
              {
                  {"C:/a/b.tap", "C:/a/"},
                  {"b.tap", ""},
                  {"/b", ""},
                  {"/", ""},
                  {"a/", "a/"},
                  {"a\\b", "a\\"},
                  {"a/b/", "a/b/"},
              },
              [](const tmfilename& p) { return Text(p.GetFolder()); });
}

TEST(Filename, StemsCutAtLastOrFirstDotOfTheFileName) {
    // GetFileStem cuts at the last dot of the file name, so 'b.c.d' gives 'b.c'. A dot that starts
    // the name is not cut, and dots in folder names never count.
    ExpectAll("GetFileStem",
              {
                  {"a/b.c.d", "b.c"},
                  {"b.tap", "b"},
                  {"a/.hidden", ".hidden"},
                  {"a.b/c", "c"},
                  {"noext", "noext"},
              },
              [](const tmfilename& p) { return Text(p.GetFileStem()); });
    // GetFileStem8 cuts at the first dot instead: 'b.c.d' gives 'b', and '.x' gives an empty stem.
    ExpectAll("GetFileStem8",
              {
                  {"a/b.c.d", "b"},
                  {"a.b/c", "c"},
                  {"a/.x", ""},
                  {"x", "x"},
              },
              [](const tmfilename& p) { return std::string(p.GetFileStem8().View()); });
}

TEST(Filename, ExtensionIgnoresDotsInFolderNames) {
    // The extension is the text after the file name's last dot, and is empty when that dot ends
    // the name or there is none. '.tap' as the whole path gives '', while '/.x' gives 'x'.
    ExpectAll("GetExtension8",
              {
                  {"c.tap", "tap"},
                  {".tap", ""},
                  {"a.b/c", ""},
                  {"a.b\\c", ""},
                  {"a.b/c.tsc", "tsc"},
                  {"a/b.c.d", "d"},
                  {"a/b.", ""},
                  {"noext", ""},
                  {"/.x", "x"},
              },
              [](const tmfilename& p) { return std::string(p.GetExtension8().View()); });
}

TEST(Filename, StripExtensionCutsOnlyTheFileNamesDot) {
    ExpectAll("StripExtension",
              {
                  {"a/b.c.d", "a/b.c"},
                  {"a.b/c", "a.b/c"},
                  {"a.b\\c", "a.b\\c"},
                  {".x", ".x"},
                  {"c.tap", "c"},
                  {"plain", "plain"},
              },
              [](const tmfilename& p) {
                  // The destination starts out holding other text, so each case shows that
                  // StripExtension overwrites it rather than appending.
                  tmfilename destination = Path("old contents");
                  tmfilename::StripExtension(p, destination);
                  return Text(destination);
              });
    // Source and destination may be the same object.
    tmfilename same = Path("dir/file.tap");
    tmfilename::StripExtension(same, same);
    EXPECT_EQ(Text(same), "dir/file");
}

TEST(Filename, SetExtensionReplacesTheFileNamesExtension) {
    // A missing extension is appended after a dot, so an empty path becomes '.tsc', and '.x'
    // becomes '.x.tsc'.
    ExpectAll("SetExtension",
              {
                  {"a/b.tap", "a/b.tsc"},
                  {"a.b/c", "a.b/c.tsc"},
                  {"a.b\\c", "a.b\\c.tsc"},
                  {"a/b", "a/b.tsc"},
                  {".x", ".x.tsc"},
                  {"", ".tsc"},
              },
              [](const tmfilename& p) {
                  tmfilename edited = p;
                  edited.SetExtension("tsc");
                  return Text(edited);
              });
}

TEST(Filename, GrowsUnitByUnit) {
    struct Case {
        const char* what;
        uint64_t start_length, appended, capacity;
        bool is_inline;
    };
    // Inline storage holds 114 units. Each growth step takes old*3/2+32 and repeats until the
    // length fits. A full path plus 100 needs 214, so it steps 114 to 203 to 336. 400 units step
    // on to 536.
    const Case cases[] = {
        {"114 units are inline", 0, 114, 114, true},
        {"the 115th unit moves to 114*3/2+32", 114, 1, 203, false},
        {"100 units at once onto a full path", 114, 100, 336, false},
        {"many units at once onto an empty path", 0, 400, 536, false},
    };
    for (const Case& c : cases) {
        tmfilename p = tmfilename::InitFromString8(std::string(c.start_length, 'p'));
        p.AppendString8(std::string(c.appended, 'q'));
        EXPECT_EQ(p.Length(), c.start_length + c.appended) << c.what;
        EXPECT_EQ(p.Capacity(), c.capacity) << c.what;
        EXPECT_EQ(p.IsInline(), c.is_inline) << c.what;
    }
    // One by one gives the same capacities as all at once.
    tmfilename one_by_one;
    // Appending 400 units one at a time passes through the same steps: 114, 203, 336, 536.
    for (int i = 0; i < 400; ++i) one_by_one.AppendChar(u'r');
    EXPECT_EQ(one_by_one.Capacity(), 536u);
    EXPECT_EQ(tmfilename::InitFromString8(std::string(150, 'e')).Capacity(), 150u);  // construction is exact
}

TEST(Filename, StorageOperations) {
    tmfilename p = Path("abc");
    // A request of 100, within the 114 inline units, keeps the path inline. A request of 300 moves
    // it to the heap with exactly that capacity and keeps the contents.
    p.SetCapacity(100);
    EXPECT_TRUE(p.IsInline());
    p.SetCapacity(300);
    EXPECT_EQ(p.Capacity(), 300u);
    EXPECT_EQ(Text(p), "abc");
    // ClearReserve empties the path and sets the capacity to the request, even shrinking 200 to
    // 115. A request of 114 returns the path to inline storage.
    p.ClearReserve(200);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.Capacity(), 200u);
    p.ClearReserve(115);
    EXPECT_EQ(p.Capacity(), 115u);
    p.ClearReserve(114);
    EXPECT_TRUE(p.IsInline());
    p = Path(std::string(200, 'z'));
    // Destroy leaves an empty path that is inline again, even after heap storage.
    p.Destroy();
    EXPECT_TRUE(p.IsInline());
    EXPECT_TRUE(p.IsEmpty());
}

TEST(FilenameDeathTest, SizeBeyondTheAddressSpaceIsOutOfMemoryNotAWrappedAllocation) {
    // 2^63 units would be 2^64 bytes, which wraps to 0 in 64 bits.
    tmfilename p = Path("abc");
    // Both size requests must stop the process with 'out of memory' instead of allocating a
    // wrapped byte count.
    EXPECT_DEATH(p.Resize(uint64_t{1} << 63, u'x'), "out of memory");
    EXPECT_DEATH(p.ClearReserve(~uint64_t{0}), "out of memory");
}

TEST(Filename, ResizeCutsOrFills) {
    struct Case {
        std::string_view input;
        uint64_t n;
        std::string_view expected;
        uint64_t capacity;
    };
    // Lengths up to 114 stay inline at capacity 114. Growing fills with the given unit, and
    // shrinking cuts from the end.
    const Case cases[] = {
        {"abc", 5, "abc__", 114},
        {"abc", 3, "abc", 114},
        {"abcdef", 2, "ab", 114},
        {"abc", 0, "", 114},
    };
    for (const Case& c : cases) {
        tmfilename p = Path(c.input);
        p.Resize(c.n, u'_');
        EXPECT_EQ(Text(p), c.expected) << c.input << " " << c.n;
        EXPECT_EQ(p.Capacity(), c.capacity);
    }
    tmfilename big = Path("abc");
    // Growing by Resize gives exactly the requested 130, not the 203 that appending one unit past
    // 114 reaches.
    big.Resize(130, u'.');
    EXPECT_EQ(big.Capacity(), 130u);
    EXPECT_EQ(Text(big), "abc" + std::string(127, '.'));
}

TEST(Filename, NamesMatchUnitsOfTheSameValue) {
    tmfilename p;
    p.AppendChar(u'\u00e9');
    // Name bytes are widened as unsigned values, so byte 0xE9 matches unit U+00E9.
    EXPECT_TRUE(p.EqualsName("\xe9"));
    EXPECT_TRUE(p.EqualsLiteral("\xe9"));
    EXPECT_FALSE(Path("ab").EqualsName("abc"));
    EXPECT_TRUE(Path("file.WAD").EqualsName(tmhashname("file.WAD")));
    tmfilename sign_extended;
    // 0xFFE9 is what a sign-extended 0xE9 byte would give, and it must not match.
    sign_extended.AppendChar(u'\uffe9');
    EXPECT_FALSE(sign_extended.EqualsName("\xe9"));

    struct Case {
        std::string_view path, name;
        bool ends;
    };
    // EndsWithName is case-sensitive. An empty name ends every path, and a name longer than the
    // path never does.
    const Case cases[] = {
        {"a/b.tap", ".tap", true},  {"a/b.tap", "", true}, {"tap", "a/b.tap", false},
        {"a/b.tap", ".TAP", false}, {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path(c.path).EndsWithName(tmnametext(c.name.data(), c.name.size())), c.ends)
            << c.path << " / " << c.name;
    }
}

TEST(Filename, ComparisonAndSearch) {
    const tmfilename p = Path("C:/Data/Airports/data.tap");
    EXPECT_TRUE(p.Equals(Path("C:/Data/Airports/data.tap")));
    EXPECT_FALSE(p.Equals(Path("c:/Data/Airports/data.tap")));
    EXPECT_TRUE(p.Equals(tmstring16::InitFromString8("C:/Data/Airports/data.tap")));
    EXPECT_TRUE(p == p.ConcatString8(""));
    // The expected results are the difference of the first differing units ('c' - 'd' = -1, 'a' -
    // 0x100 = -159). In the prefix cases shown they are -1 or 1.
    EXPECT_EQ(Path("abc").Compare(Path("abd")), -1);
    EXPECT_EQ(Path("ab").Compare(Path("abc")), -1);
    EXPECT_EQ(Path("abc").Compare(tmstring16::InitFromString8("ab")), 1);
    EXPECT_EQ(Path("abc").Compare(Path("abc")), 0);
    EXPECT_EQ(Path("a").Compare(u"\u0100"), 'a' - 0x100);

    struct Case {
        const char* what;
        uint64_t got, expected;
    };
    // In 'C:/Data/Airports/data.tap', 'Data' is at 3, 'Airports' at 8, the last '/' at 16, 'data'
    // at 17 and its last 'a' at 23. The case-sensitive FindName skips 'Data', the no-case searches
    // find it, and an empty needle gives kTmNotFound.
    const Case cases[] = {
        {"FindName", p.FindName("data", 0), 17},
        {"FindName from", p.FindName("a", 21), 23},
        {"FindName empty", p.FindName("", 0), kTmNotFound},
        {"FindNameNoCase", p.FindNameNoCase("data", 0), 3},
        {"FindNoCase", p.FindNoCase(u"AIRPORTS", 0), 8},
        {"FindNoCase from", p.FindNoCase(u"DATA", 4), 17},
        {"FindNoCase empty", p.FindNoCase(u"", 0), kTmNotFound},
        {"FindChar", p.FindChar(u'/', 3), 7},
        {"FindLastChar", p.FindLastChar(u'/'), 16},
        {"FindLastChar none", p.FindLastChar(u'\\'), kTmNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Filename, SubstringsKeepEveryUnit) {
    const tmfilename p = Path("folder/file");
    EXPECT_EQ(Text(p.Left(6)), "folder");
    EXPECT_EQ(Text(p.Left(60)), "folder/file");
    // The cases show Mid's second argument as the last index taken: Mid(7, 8) gives units 7 and 8,
    // 'fi'. An end past the path is clamped, and an end before the start or a start at the length
    // gives an empty path.
    EXPECT_EQ(Text(p.Mid(7, 8)), "fi");
    EXPECT_EQ(Text(p.Mid(7, 800)), "file");
    EXPECT_EQ(Text(p.Mid(11, 12)), "");
    EXPECT_EQ(Text(p.Mid(5, 4)), "");
    // Tail(n) keeps the units from index n to the end.
    EXPECT_EQ(Text(p.Tail(7)), "file");
    EXPECT_EQ(Text(p.Tail(11)), "");
    struct Case {
        uint64_t start, count;
        std::string_view expected;
    };
    // InitSubstring takes a count, clamped to the end. A start at or past the length, or a zero
    // count, gives an empty path.
    const Case cases[] = {{0, 6, "folder"}, {7, 100, "file"}, {11, 1, ""}, {50, 1, ""}, {3, 0, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(Text(tmfilename::InitSubstring(p, c.start, c.count)), c.expected)
            << c.start << "," << c.count;
    }
    // A path keeps zero units: bytes are widened all of them.
    const tmfilename with_zero = tmfilename::InitFromString8(std::string_view("a\0b", 3));
    EXPECT_EQ(with_zero.Length(), 3u);
    EXPECT_EQ(with_zero.Left(3).Length(), 3u);
}

TEST(Filename, BuildingPaths) {
    const tmfilename folder = Path("out/");
    // The Concat functions add no separator; the folder already ends in '/'.
    EXPECT_EQ(Text(folder.ConcatFilename(Path("a.tap"))), "out/a.tap");
    EXPECT_EQ(Text(folder.ConcatString8("b")), "out/b");
    EXPECT_EQ(Text(folder.ConcatString16(u"c")), "out/c");
    EXPECT_EQ(Text(folder.ConcatName(tmhashname(".wad"))), "out/.wad");
    EXPECT_EQ(Text(folder.ConcatLiteral("*")), "out/*");
    EXPECT_EQ(Text(folder.ConcatChar(u'x')), "out/x");
    EXPECT_EQ(Text(tmfilename::InitFromName("name")), "name");

    tmfilename p = Path("a");
    p.AppendString8("\xe9");
    p.AppendString16(u"/b");
    p.AppendName("_addendum.tap");
    p.AppendChar(u'!');
    EXPECT_EQ(Text(p), "a\xe9/b_addendum.tap!");
    EXPECT_TRUE(p.ToString16().EqualsString8("a\xe9/b_addendum.tap!"));

    tmfilename windows = Path("C:\\Data\\X.TAP");
    windows.ReplaceChar(u'\\', u'/');
    windows.ToLowerAscii();
    EXPECT_EQ(Text(windows), "c:/data/x.tap");
    // Truncate keeps the first n units. DropLast removes n from the end and empties the path when
    // n exceeds the length.
    windows.Truncate(6);
    EXPECT_EQ(Text(windows), "c:/dat");
    windows.DropLast(3);
    EXPECT_EQ(Text(windows), "c:/");
    windows.DropLast(9);
    EXPECT_TRUE(windows.IsEmpty());
}

TEST(Filename, CopyAndMoveKeepTheirOwnBuffers) {
    const tmfilename long_path = Path(std::string(150, 'l'));
    // The copy of a heap path gets its own buffer with the same 150-unit capacity.
    tmfilename copy(long_path);
    EXPECT_EQ(copy.Capacity(), 150u);
    EXPECT_NE(copy.Data(), long_path.Data());
    tmfilename short_path = Path("short");
    tmfilename moved(std::move(short_path));
    EXPECT_EQ(Text(moved), "short");
    moved.AppendChar(u'!');
    EXPECT_EQ(Text(moved), "short!");
    tmfilename heap = Path(std::string(200, 'h'));
    heap.MoveAssign(copy);
    EXPECT_EQ(heap.Length(), 150u);
    EXPECT_EQ(copy.Length(), 200u);  // two heap paths exchange their contents
    // Self copy-assignment leaves the contents unchanged.
    heap.CopyAssign(heap);
    EXPECT_EQ(heap.Length(), 150u);
}

}  // namespace
