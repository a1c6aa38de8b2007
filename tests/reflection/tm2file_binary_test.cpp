// The binary form: the writer's exact bytes and the reader's handling of foreign and malformed records.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"
#include "reflection/tmsysfile_bundle.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

// Records that store members of the schema's names in other shapes, and a record of a type whose unknown
// records pass silently.
struct tmtest_three_ends {
    tmlist<tmtest_element> ends;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_five_slots {
    tmlist<tmtest_element> slots;
    int32 i32 = 6;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_short_lists {
    tmlist<tmtest_element> elements;  // empty
    tmlist<uint8> uniforms;           // 3 bytes: less than one float32
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_x_only {
    float64 x = 0;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_reordered {
    tmstring8 code;
    int32 i32 = 0;
    tmtest_x_only mesh;
    float64 f64 = 0;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_one_byte {
    uint8 u8 = 0;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_cultivation_like {
    int32 i32 = 0;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_virtual_geometry_like {
    int32 i32 = 0;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_base_runway_like {
    int32 i32 = 0;
    static const tmtype_desc* GetTypeDesc();
};
struct tmtest_unknowns {
    int32 i32 = 1;
    int32 num_vertices = 2;
    int32 face_index_list = 3;
    int32 unheard_of = 4;
    static const tmtype_desc* GetTypeDesc();
};

}  // namespace

TM_RECORD_BEGIN(tmtest_three_ends)
    TM_MEMBER(ends)
TM_RECORD_END()
TM_RECORD_BEGIN(tmtest_five_slots)
    TM_MEMBER(slots)
    TM_MEMBER(i32)
TM_RECORD_END()
TM_RECORD_BEGIN(tmtest_short_lists)
    TM_MEMBER(elements)
    TM_MEMBER(uniforms)
TM_RECORD_END()
// Registered under the element's name, so that its records carry the element's type id.
TM_RECORD_BEGIN_NAMED(tmtest_x_only, "tmtest_element")
    TM_MEMBER(x)
TM_RECORD_END()
TM_RECORD_BEGIN(tmtest_reordered)
    TM_MEMBER(f64)
    TM_MEMBER_NAMED("mesh", mesh)
    TM_MEMBER(i32)
    TM_MEMBER(code)
TM_RECORD_END()
TM_RECORD_BEGIN(tmtest_one_byte)
    TM_MEMBER(u8)
TM_RECORD_END()
TM_RECORD_BEGIN_NAMED(tmtest_virtual_geometry_like, "tmxglgeometry_virtual_impexp")
    TM_MEMBER(i32)
TM_RECORD_END()
TM_RECORD_BEGIN_NAMED(tmtest_base_runway_like, "tmworld_airport_base_rwy")
    TM_MEMBER(i32)
TM_RECORD_END()
TM_RECORD_BEGIN_NAMED(tmtest_cultivation_like, "cultivation")
    TM_MEMBER(i32)
TM_RECORD_END()
TM_RECORD_BEGIN(tmtest_unknowns)
    TM_MEMBER(i32)
    TM_MEMBER(num_vertices)
    TM_MEMBER(face_index_list)
    TM_MEMBER(unheard_of)
TM_RECORD_END()

namespace {

std::string Str(const tmstring8& s) {
    return std::string(s.View());
}

void Words(tmbytes& out, std::initializer_list<uint64_t> words) {
    for (const uint64_t w : words) out.AppendBytes(&w, 8);
}

// The bundle of the worked example: one file with a 5-byte name, an empty folder and 3 bytes.
tmsysfile_bundle WorkedBundle() {
    tmsysfile_bundle bundle;
    tmsysfile_bundle_file& file = *bundle.files.AddDefault();
    file.filename.AssignName("a.tmb");
    file.data.AppendBytes("\x07\x00\xff", 3);
    return bundle;
}

tmbytes WorkedBundleBytes() {
    tmbytes b;
    Words(b, {0x8addd68094d22db6, 0xec5f6d20cb86e3c3, 256, 32});    // top_level
    Words(b, {0x8addd68094d22db6, 0x26d45b846b0825ce, 224, 32});    // object
    Words(b, {0x250a76d2740ebfeb, 0x230ec9a8e7aff6d0, 192, 32});    // list record of "files"
    Words(b, {0x250a76d2740ebfeb, 0x230ec9a8e7aff6d0, 160, 32});    // element record
    Words(b, {0xbdd1ac684b2ddb9d, 0x427553c35c9df378, 48, 48, 5});  // "filename"
    b.AppendBytes("a.tmb\0\0\0", 8);
    Words(b, {0xbdd1ac684b2ddb9d, 0x5c3086300b1a77c7, 40, 40, 0});  // "folder"
    Words(b, {0x020202020256769e, 0x3d7c2357a576c67f, 35, 40});     // "data"
    b.AppendBytes("\x07\x00\xff\0\0\0\0\0", 8);
    return b;
}

TEST(BinaryForm, WorkedExampleBundleIs256Bytes) {
    static_assert("tmsysfile_bundle"_tmhash == 0x8addd68094d22db6ull);
    static_assert("tmsysfile_bundle_file"_tmhash == 0x250a76d2740ebfebull);
    tmsysfile_bundle bundle = WorkedBundle();
    const tmbytes written = BinaryForm(TmObjectRef(bundle));
    const tmbytes expected = WorkedBundleBytes();
    ASSERT_EQ(written.Size(), 256u);
    EXPECT_EQ(ToString(written), ToString(expected));

    tmsysfile_bundle read;
    ASSERT_TRUE(LoadBytes(expected, TmObjectRef(read)));
    ASSERT_EQ(read.files.Count(), 1u);
    EXPECT_EQ(Str(read.files[0].filename), "a.tmb");
    EXPECT_EQ(Str(read.files[0].folder), "");
    EXPECT_EQ(ToString(read.files[0].data), std::string("\x07\x00\xff", 3));
}

TEST(BinaryForm, OneByteValueIsPaddedToForty) {
    tmtest_one_byte record;
    record.u8 = 9;
    const tmbytes bytes = BinaryForm(TmObjectRef(record));
    ASSERT_EQ(bytes.Size(), 104u);
    EXPECT_EQ(WordAt(bytes, 64), tmtype_id::kUint8);
    EXPECT_EQ(WordAt(bytes, 64 + 16), 33u);
    EXPECT_EQ(WordAt(bytes, 64 + 24), 40u);
    EXPECT_EQ(WordAt(bytes, 96), 9u) << "the value, then zero bytes";
}

TEST(BinaryForm, SecondSaveOfALoadedRecordIsIdentical) {
    tmtest_schema schema;
    schema.code.AssignName("code");
    schema.points.Add({1, 2});
    schema.elements.AddDefault()->ids.Add(5);
    schema.owned.AddDefault()->label.AssignName("owned");
    schema.slots.AddDefault()->x = 7;
    const tmbytes first = BinaryForm(TmObjectRef(schema));
    tmtest_schema read;
    ASSERT_TRUE(LoadBytes(first, TmObjectRef(read)));
    EXPECT_EQ(ToString(BinaryForm(TmObjectRef(read))), ToString(first));
}

TEST(BinaryForm, ReaderTakesRecordsOfOtherShapesByName) {
    tmtest_three_ends three_ends;
    for (int i = 1; i <= 3; ++i) three_ends.ends.AddDefault()->x = i;
    tmtest_five_slots five_slots;
    for (int i = 1; i <= 5; ++i) five_slots.slots.AddDefault()->x = i;
    tmtest_short_lists short_lists;
    short_lists.uniforms.AppendRange(reinterpret_cast<const uint8*>("\x01\x02\x03"), 3);
    tmtest_reordered reordered;
    reordered.code.AssignName("moved");
    reordered.i32 = 17;
    reordered.mesh.x = 8;
    reordered.f64 = 0.25;
    tmtest_one_byte unrelated;

    struct Case {
        const char* what;
        tmbytes file;
        std::function<void(const tmtest_schema&)> check;
        std::vector<std::string> warnings = {};  // what each warning says after its offset
    };
    const Case kCases[] = {
        {"two-element array given three element records: the third is not read",
         BinaryForm(TmObjectRef(three_ends)),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.ends[0].x, 1);
             EXPECT_EQ(s.ends[1].x, 2);
         },
         {"'ends': element 2 beyond its count, not read"}},
        {"full fixed list reads a fifth stored element into its fourth",
         BinaryForm(TmObjectRef(five_slots)),
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.slots.Count(), 4u);
             for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(s.slots[i].x, static_cast<double>(i + 1));
             EXPECT_EQ(s.slots[3].x, 5);
             EXPECT_EQ(s.i32, 6);
         },
         {"'slots': element 4 beyond its capacity, read into the last element"}},
        {"list record without elements empties, short payload empties a value list",
         BinaryForm(TmObjectRef(short_lists)),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.elements.Count(), 0u);
             EXPECT_EQ(s.uniforms.Count(), 0u);
         },
         {"'uniforms': stored as uint8, read as float32",
          "'uniforms': the last 3 bytes of its payload not read"}},
        {"members in another order", BinaryForm(TmObjectRef(reordered)),
         [](const tmtest_schema& s) {
             EXPECT_EQ(Str(s.code), "moved");
             EXPECT_EQ(s.i32, 17);
             EXPECT_EQ(s.embedded.x, 8);
             EXPECT_EQ(Str(s.embedded.label), "keep") << "an embedded record is not reset";
             EXPECT_EQ(s.f64, 0.25);
             EXPECT_EQ(s.elements.Count(), 2u) << "a list without a record keeps its elements";
         }},
        {"a file of another root type fills nothing", BinaryForm(TmObjectRef(unrelated)),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.u8, 0u) << "u8 has the same name and is filled";
             EXPECT_EQ(s.i32, -70000);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        schema.elements.AddDefault();
        schema.elements.AddDefault();
        schema.embedded.label.AssignName("keep");
        schema.uniforms.Add(1);
        EXPECT_TRUE(LoadBytes(c.file, TmObjectRef(schema)));
        c.check(schema);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), c.warnings.size());
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].rfind("WARNING:  memory: offset ", 0), 0u) << messages[i];
            EXPECT_EQ(messages[i].substr(messages[i].find(":  '") + 3), c.warnings[i]);
        }
    }
}

// A binary file of the schema type whose object record holds the given member records, each {type id,
// name hash, payload}, then the given records after the object record inside the top_level record.
struct value_record {
    uint64_t type_id;
    uint64_t name_hash;
    std::string payload;
};
tmbytes SchemaFileOf(const std::vector<value_record>& members, const std::vector<value_record>& after = {}) {
    const auto append = [](tmbytes& out, const value_record& r) {
        const uint64_t a = 32 + r.payload.size();
        Words(out, {r.type_id, r.name_hash, a, (a + 7) / 8 * 8});
        out.AppendBytes(r.payload.data(), r.payload.size());
        while (out.Size() % 8) out.Add(0);
    };
    tmbytes object;
    Words(object, {tmtest_schema::GetTypeDesc()->id, "object"_tmhash, 0, 32});
    for (const value_record& r : members) append(object, r);
    PutWord(object, 16, object.Size());
    tmbytes rest;
    for (const value_record& r : after) append(rest, r);
    tmbytes file;
    Words(file, {tmtest_schema::GetTypeDesc()->id, "top_level"_tmhash, 32 + object.Size() + rest.Size(), 32});
    file.AppendBytes(object.data, object.Size());
    file.AppendBytes(rest.data, rest.Size());
    return file;
}

// Little-endian bytes of values.
template <class... T>
std::string Le(const T&... values) {
    std::string bytes;
    ((bytes.append(reinterpret_cast<const char*>(&values), sizeof values)), ...);
    return bytes;
}
// A stored string: its u64 length, then the text (zero bytes up to a multiple of 8 are the caller's).
std::string Stored(uint64_t length, const std::string& text) {
    return Le(length) + text;
}

// Value payloads and records the writer never writes, read as the binary form says, each named in one
// warning with the record's offset (the first member record lies at offset 64).
TEST(BinaryForm, ValuePayloadsTheWriterNeverWritesAreReadAndNamed) {
    using namespace tmtype_id;
    struct Case {
        const char* what;
        std::vector<value_record> members;
        std::string value_path;  // the member, as the writer writes its text after the load
        std::string value;
        std::string warning;  // after "WARNING:  memory: offset 64:  "; "" for none
        std::vector<value_record> after = {};
    };
    const Case kCases[] = {
        {"the writer's float64", {{kFloat64, "f64"_tmhash, Le(433.5)}}, "f64", "433.5", ""},
        {"a 16-byte float64 payload",
         {{kFloat64, "f64"_tmhash, Le(433.5, 1.0)}},
         "f64",
         "433.5",
         "'f64': the last 8 bytes of its payload not read"},
        {"a float64 payload of 4 bytes",
         {{kFloat64, "f64"_tmhash, Le(1.5f)}},
         "f64",
         "2.5",
         "'f64': payload of 4 bytes, too short for its value, not read"},
        {"a float64 member stored with float32's type id",
         {{kFloat32, "f64"_tmhash, Le(433.5)}},
         "f64",
         "433.5",
         "'f64': stored as float32, read as float64"},
        {"a value record with an unknown type id",
         {{0x1234, "i32"_tmhash, Le(int32_t{5})}},
         "i32",
         "5",
         "'i32': stored as type 0x0000000000001234, read as int32"},
        {"a point list with 8 surplus bytes",
         {{kVector2Float64, "points"_tmhash, Le(1.0, 2.0, 3.0, 4.0, 5.0)}},
         "points",
         "(1 2) (3 4) ",
         "'points': the last 8 bytes of its payload not read"},
        {"a fixed list given more values than it holds",
         {{kFloat64, "params"_tmhash, Le(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0)}},
         "params",
         "1 2 3 4 5 6 ",
         "'params': more elements than it holds, the rest not read"},
        {"an array given more values than it holds",
         {{kUint32, "quad"_tmhash, Le(1u, 2u, 3u, 4u, 5u, 6u)}},
         "quad",
         "1 2 3 4 ",
         "'quad': more elements than it holds, the rest not read"},
        {"an array given fewer values than it holds",
         {{kUint32, "quad"_tmhash, Le(9u, 8u)}},
         "quad",
         "9 8 0 0 ",
         "'quad': fewer elements than it holds, the rest kept"},
        {"a fixed string stored longer than its capacity",
         {{kStringt8c, "icao"_tmhash, Stored(8, "LSZHXXXX")}},
         "icao",
         "LSZHXX",
         "'icao': longer than its 6 characters, the rest not read"},
        {"a string whose stored length reaches past its payload",
         {{kString8u, "code"_tmhash, Stored(20, "abc")}},
         "code",
         "abc",
         "'code': stored length beyond its payload, 3 bytes read"},
        {"a string with a zero byte inside",
         {{kString8u, "code"_tmhash, Stored(5, std::string("ab\0cd", 5))}},
         "code",
         "ab",
         "'code': a zero byte after 2 characters, the rest not read"},
        {"a string payload without its length word",
         {{kString8u, "code"_tmhash, "abc"}},
         "code",
         "",
         "'code': payload of 3 bytes, too short for its value, not read"},
        {"a record after the object record: not read",
         {{kInt32, "i32"_tmhash, Le(int32_t{5})}},
         "i32",
         "5",
         "a record after the object record not read",
         {{tmtest_schema::GetTypeDesc()->id, "object"_tmhash, ""}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const tmbytes file = SchemaFileOf(c.members, c.after);
        log_capture log;
        tmtest_schema schema;
        schema.code.Clear();
        schema.quad = {{0, 0, 0, 0}};
        schema.f64 = 2.5;
        EXPECT_TRUE(LoadBytes(file, TmObjectRef(schema)));
        tmstring16 text;
        tmtest_schema::GetTypeDesc()->FindMember(TmHash(c.value_path.c_str()))->WriteText(text, &schema);
        EXPECT_EQ(Str(text.ToString8()), c.value);
        const uint64_t offset = c.after.empty() ? 64 : file.Size() - 32;
        EXPECT_EQ(log.Messages(), c.warning.empty()
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{"WARNING:  memory: offset " +
                                                                 std::to_string(offset) + ":  " + c.warning});
    }
}

// Records that the writer never makes but the binary form reads: a list's child named otherwise than its
// list is read as the list's element all the same, with one warning naming the list and the child's
// offset; a list record whose own name is damaged is an unknown member, skipped with the warning of unknown
// members; a member given twice in one record takes its later value, named with its offset.
TEST(BinaryForm, RecordsTheWriterNeverMakesAreReadAndNamed) {
    struct Case {
        const char* what;
        uint64_t offset;  // of the word to change in the worked example
        uint64_t word;
        std::vector<std::string> messages;
        uint64_t files;        // the bundle's files after the load
        const char* filename;  // of files[0]; null: no file
    };
    const Case kCases[] = {
        {"a list child named otherwise",
         96 + 8,
         0x1234,
         {"WARNING:  memory: offset 96:  'files': element 0 named otherwise, read as an element"},
         1,
         "a.tmb"},
        {"a list record whose name is damaged",
         64 + 8,
         0x230ec9a8e7aff6d0ull ^ 0xff,
         {"WARNING:  file 'memory': property not found in this context tmsysfile_bundle: name hash "
          "0x230ec9a8e7aff62f at offset 64"},
         0,
         nullptr},
        {"a member given twice: folder's record named filename",
         176 + 8,
         "filename"_tmhash,
         {"WARNING:  memory: offset 176:  'filename': given again, the later one stands"},
         1,
         ""},  // the later record, the empty folder text, stands
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmbytes bytes = WorkedBundleBytes();
        PutWord(bytes, c.offset, c.word);
        log_capture log;
        tmsysfile_bundle read;
        EXPECT_TRUE(LoadBytes(bytes, TmObjectRef(read)));
        EXPECT_EQ(log.Messages(), c.messages);
        ASSERT_EQ(read.files.Count(), c.files);
        if (c.filename) {
            EXPECT_EQ(Str(read.files[0].filename), c.filename);
        }
    }
}

// A record of a member the target does not have is named in a warning (marked, on the console's problems
// stream as in the log file) with its name hash and offset, except where the format keeps it silent.
TEST(BinaryForm, UnknownRecordsAreReportedUnlessKnownToBeSilent) {
    scratch_folder folder;
    const tmfilename path = folder.File("unknowns.bin");
    tmtest_unknowns unknowns;
    tm2file file;
    ASSERT_TRUE(file.SaveFile(path, TmObjectRef(unknowns), 0, 3));

    struct Case {
        const char* what;
        tmobject_ref target;
        std::vector<std::string> messages;
    };
    tmtest_one_byte one_byte;
    tmtest_cultivation_like cultivation;
    tmtest_virtual_geometry_like virtual_geometry;
    tmtest_base_runway_like base_runway;
    const std::string prefix =
        "WARNING:  file '" + std::string(path.ToString8().View()) + "': property not found in this context ";
    const Case kCases[] = {
        {"one line per unknown record, with its name hash and offset, none for the two silent names",
         TmObjectRef(one_byte),
         {prefix + "tmtest_one_byte: name hash 0x" + Str(tmstring8::InitFromUint64("i32"_tmhash, 16, 16)) +
              " at offset 64",
          prefix + "tmtest_one_byte: name hash 0x" +
              Str(tmstring8::InitFromUint64("unheard_of"_tmhash, 16, 16)) + " at offset 184"}},
        {"no line inside a cultivation", TmObjectRef(cultivation), {}},
        {"no line inside a virtual interchange geometry", TmObjectRef(virtual_geometry), {}},
        {"no line inside a base list runway", TmObjectRef(base_runway), {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        const console_capture console;
        EXPECT_TRUE(file.LoadFile(path, c.target));
        EXPECT_EQ(log.Messages(), c.messages);
        EXPECT_EQ(console.Problems(), c.messages) << "warnings, on the console too";
        EXPECT_TRUE(console.Information().empty());
    }
    EXPECT_EQ(cultivation.i32, 1);
}

TEST(BinaryForm, MalformedSizesFailCleanly) {
    struct Case {
        const char* what;
        uint64_t offset;  // of the word to change in the worked example
        uint64_t word;
        std::vector<std::string> messages;
    };
    const std::string line = "ERROR:  (error loading file 'memory': malformed record at offset ";
    const Case kCases[] = {
        {"object record A = 0", 32 + 16, 0, {line + "32: its size 0 is smaller than its 32-byte header)"}},
        {"object record A past its container",
         32 + 16,
         232,
         {line + "32: its size 232 reaches past its container, which ends 224 bytes after it)"}},
        {"object record B > A",
         32 + 24,
         256,
         {line + "32: its children begin 256 bytes after it, outside its header and its size 224)"}},
        {"object record B below the header",
         32 + 24,
         8,
         {line + "32: its children begin 8 bytes after it, outside its header and its size 224)"}},
        {"list record A = 0", 64 + 16, 0, {line + "64: its size 0 is smaller than its 32-byte header)"}},
        {"list record A past the end",
         64 + 16,
         1u << 20,
         {line + "64: its size 1048576 reaches past its container, which ends 192 bytes after it)"}},
        {"list record A huge",
         64 + 16,
         ~uint64_t{0},
         {line +
          "64: its size 18446744073709551615 reaches past its container, which ends 192 bytes after it)"}},
        {"list record B > A",
         64 + 24,
         200,
         {line + "64: its children begin 200 bytes after it, outside its header and its size 192)"}},
        {"element record A = 31",
         96 + 16,
         31,
         {line + "96: its size 31 is smaller than its 32-byte header)"}},
        {"element record B > A",
         96 + 24,
         161,
         {line + "96: its children begin 161 bytes after it, outside its header and its size 160)"}},
        {"value record A = 0", 128 + 16, 0, {line + "128: its size 0 is smaller than its 32-byte header)"}},
        {"value record A past its container",
         216 + 16,
         41,
         {line + "216: its size 41 reaches past its container, which ends 40 bytes after it)"}},
        {"top_level B past A",
         24,
         264,
         {line + "0: its children begin 264 bytes after it, outside its header and its size 256)"}},
        {"top_level without room for the object record",
         24,
         256,
         {line + "256: its 32-byte header does not fit in the 0 bytes left of its container)"}},
        {"top_level B below the header",
         24,
         0,
         {line + "0: its children begin 0 bytes after it, outside its header and its size 256)"}},
        {"top_level A differs from the size",
         16,
         248,
         {"ERROR:  (error loading file 'memory': its size field says 248 bytes, the file has 256)"}},
        {"value record B not its A padded to 8",
         128 + 24,
         56,
         {line + "128: its padded size 56 is not its size 48 rounded up to 8)"}},
        {"value record A grown past its B",
         176 + 16,
         48,
         {line + "176: its padded size 40 is not its size 48 rounded up to 8)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmbytes bytes = WorkedBundleBytes();
        PutWord(bytes, c.offset, c.word);
        log_capture log;
        tmsysfile_bundle read;
        EXPECT_FALSE(LoadBytes(bytes, TmObjectRef(read)));
        EXPECT_EQ(log.Messages(), c.messages);
    }
}

// An object record shorter than the top_level record is read only when what follows it are whole records
// of no member of the root type: a size word between the header's 32 bytes and the container's 224 that
// still passes the padding rule would leave the bundle's own records after it unread, the bundle empty or
// cut short. Every such word fails, with one line naming the file and both sizes.
TEST(BinaryForm, ObjectRecordShorterThanItsContainerFails) {
    for (uint64_t a = 32; a < 224; a += 8) {
        SCOPED_TRACE(a);
        tmbytes bytes = WorkedBundleBytes();
        PutWord(bytes, 32 + 16, a);
        log_capture log;
        tmsysfile_bundle read;
        EXPECT_FALSE(LoadBytes(bytes, TmObjectRef(read)));
        // The records after the cut name a member of the bundle, or the cut leaves its list record reaching
        // past the object record.
        const std::string holds =
            "ERROR:  (error loading file 'memory': the object record at offset 32 holds " +
            std::to_string(a) + " bytes, its container 224)";
        const std::string past =
            "ERROR:  (error loading file 'memory': malformed record at offset 64: its size 192 reaches past "
            "its "
            "container, which ends " +
            std::to_string(a - 32) + " bytes after it)";
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0] == holds || messages[0] == past) << messages[0];
        EXPECT_EQ(read.files.Count(), 0u);
    }
}

TEST(BinaryForm, ObjectImageAtOffsetZeroIsRead) {
    tmsysfile_bundle bundle = WorkedBundle();
    tm2file file;
    tm2file::WriteObjectRecord(file.buffer, TmObjectRef(bundle));
    tmsysfile_bundle read;
    ASSERT_TRUE(file.ReadObjectRecord(TmObjectRef(read)));
    ASSERT_EQ(read.files.Count(), 1u);
    EXPECT_EQ(Str(read.files[0].filename), "a.tmb");

    log_capture log;
    file.buffer.Resize(file.buffer.Size() - 8);  // the object record reaches past the image
    tmsysfile_bundle truncated;
    EXPECT_FALSE(file.ReadObjectRecord(TmObjectRef(truncated)));
    EXPECT_EQ(truncated.files.Count(), 0u);
    EXPECT_EQ(log.Messages().size(), 1u);

    file.buffer.Resize(file.buffer.Size() + 16);  // the image holds bytes after the object record
    EXPECT_FALSE(file.ReadObjectRecord(TmObjectRef(truncated)));
    EXPECT_EQ(truncated.files.Count(), 0u);
    EXPECT_EQ(log.Messages().size(), 2u);
}

}  // namespace

namespace {

// A stored list of records is read into storage reserved once at its stored count: the list ends with
// exactly that capacity, not with whatever growing element by element would leave.
TEST(BinaryForm, StoredListsOfRecordsAreReservedAtTheirCount) {
    for (const uint64_t n : {1u, 5u, 7u, 100u}) {
        tmtest_schema source;
        for (uint64_t i = 0; i < n; ++i) source.elements.AddDefault()->x = static_cast<double>(i);
        tmbytes bytes;
        tm2file::WriteBinary(bytes, TmObjectRef(source));
        tmtest_schema read;
        tm2file file;
        ASSERT_TRUE(file.LoadFromMemory(bytes.Span(), tmstring16(), TmObjectRef(read)));
        ASSERT_EQ(read.elements.Count(), n);
        EXPECT_EQ(read.elements.Capacity(), n);
        EXPECT_EQ(read.elements[n - 1].x, static_cast<double>(n - 1));
    }
}

}  // namespace
