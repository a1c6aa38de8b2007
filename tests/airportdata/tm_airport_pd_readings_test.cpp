// Hand-written placement files that the writer never produces but the property file forms read: each row
// holds one such text, what the airport holds after the load and the one warning that names the reading
// (file, line or offset, member, what was read). Then the damaged texts that have no reading, or a value
// that cannot be true, and fail naming the file.
#include <gtest/gtest.h>

#include "airportdata/tmlonlat_check.h"

#include <functional>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmcompress.h"
#include "reflection/tm2file_compressed.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"

namespace tm_airport_pd_readings_test {

namespace {

const std::string kName = "hand.tap";

// A small airport as the writer would write it, but for the members it leaves out.
const std::string kBase =
    "<[file][][]\n"                                                                             // 1
    "    <[tm_airport_pd][][]\n"                                                                // 2
    "        <[stringt8c][icao][LSGY]>\n"                                                       // 3
    "        <[string8][name][Yverdon Les Bains]>\n"                                            // 4
    "        <[float64][elevation][433.1208]>\n"                                                // 5
    "        <[vector2_float64][tower_position][6.61 46.76]>\n"                                 // 6
    "        <[list_tm_airport_pd_rwy_pair][runway_pairs][]\n"                                  // 7
    "            <[tm_airport_pd_rwy_pair][element][0]\n"                                       // 8
    "                <[array_tm_airport_pd_rwy][runway_pair][]\n"                               // 9
    "                    <[tm_airport_pd_rwy][element][0]\n"                                    // 10
    "                        <[vector2_float64][threshold][6.61051725 46.75967272]>\n"          // 11
    "                        <[bool][marking_piano][false]>\n"                                  // 12
    "                    >\n"                                                                   // 13
    "                    <[tm_airport_pd_rwy][element][1]\n"                                    // 14
    "                        <[vector2_float64][threshold][6.61747142 46.76413063]>\n"          // 15
    "                    >\n"                                                                   // 16
    "                >\n"                                                                       // 17
    "                <[float64][width][20.12]>\n"                                               // 18
    "            >\n"                                                                           // 19
    "        >\n"                                                                               // 20
    "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"                                         // 21
    "            <[tm_airport_pd_tarmac][element][0]\n"                                         // 22
    "                <[list_vector2_float64][points][(6.6 46.7) (6.61 46.71) (6.62 46.7) ]>\n"  // 23
    "                <[int32][level][2]>\n"                                                     // 24
    "            >\n"                                                                           // 25
    "        >\n"                                                                               // 26
    "        <[list_tm_airport_pd_light][lights][]\n"                                           // 27
    "            <[tm_airport_pd_light][element][0]\n"                                          // 28
    "                <[vector3_float64][position][6.61 46.76 440]>\n"                           // 29
    "                <[uint32][group_index][3]>\n"                                              // 30
    "            >\n"                                                                           // 31
    "            <[tm_airport_pd_light][element][1]\n"                                          // 32
    "                <[vector3_float64][position][6.62 46.77 441]>\n"                           // 33
    "            >\n"                                                                           // 34
    "        >\n"                                                                               // 35
    "    >\n"                                                                                   // 36
    ">\n";                                                                                      // 37

// The base text with every occurrence of `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to) {
    std::string text = kBase;
    EXPECT_NE(text.find(from), std::string::npos) << from;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct outcome {
    bool loaded = false;
    std::vector<std::string> lines;
    tm_airport_pd airport;
};

outcome Load(std::string_view bytes) {
    outcome r;
    log_capture log;
    r.loaded = LoadAirportPdFromMemory(r.airport, Bytes(bytes), tmstring16::InitFromString8(kName), false);
    r.lines = log.Messages();
    return r;
}

// A record of the base airport: every value as the writer would write it.
const tm_airport_pd& BaseAirport() {
    static const tm_airport_pd airport = [] {
        outcome r = Load(kBase);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.lines, std::vector<std::string>{});
        return std::move(r.airport);
    }();
    return airport;
}

std::string ValueText(const tm_airport_pd& airport, const std::string& path);

// The text form of one value of the airport, found by its path: "elevation", "lights[1].position",
// "runway_pairs[0].runway_pair[0].threshold".
std::string ValueText(const tmtype_desc& type, const void* object, const std::string& path) {
    const size_t dot = path.find('.');
    const std::string head = path.substr(0, dot);
    const size_t bracket = head.find('[');
    const std::string name = head.substr(0, bracket);
    const tmmember_desc* member = type.FindMember(TmHash(name.c_str()));
    EXPECT_NE(member, nullptr) << name;
    if (!member) return {};
    void* mutable_object = const_cast<void*>(object);
    if (bracket == std::string::npos) {
        tmstring16 text;
        member->WriteText(text, object);
        return std::string(text.ToString8().View());
    }
    const uint64_t index = std::stoull(head.substr(bracket + 1));
    if (index >= member->GetCount(object)) return "(no element " + std::to_string(index) + ")";
    const void* element = member->GetElementAddress(mutable_object, index);
    if (dot == std::string::npos) return "(an element)";
    return ValueText(*member->GetValueType(), element, path.substr(dot + 1));
}

std::string ValueText(const tm_airport_pd& airport, const std::string& path) {
    return ValueText(*tm_airport_pd::GetTypeDesc(), &airport, path);
}

// Each text the form reads although its writer never writes it, as the form reads it, with one warning.
TEST(AirportPdReadings, TextsTheWriterNeverWritesAreReadAsTheFormSaysAndNamed) {
    struct Case {
        const char* what;
        std::string text;
        std::string value_path;  // a value the reading decides, as the writer writes it after the load
        std::string value;
        std::string warning;  // after "WARNING:  hand.tap:"; "" for none
    };
    const std::string kLightsFromCultivation = Edited("<[tm_airport_pd_light][element]", "<[light][element]");
    const Case kCases[] = {
        // List elements: read in the order of appearance whatever their index and type fields say.
        {"runway pairs numbered from 1",
         Edited("<[tm_airport_pd_rwy_pair][element][0]", "<[tm_airport_pd_rwy_pair][element][1]"),
         "runway_pairs[0].width", "20.12",
         "8:  'runway_pairs': element 0 numbered otherwise, read in the order of appearance: '1'"},
        {"lights with a gap in their numbers",
         Edited("[tm_airport_pd_light][element][1]", "[tm_airport_pd_light][element][2]"),
         "lights[1].position", "6.62 46.77 441",
         "32:  'lights': element 1 numbered otherwise, read in the order of appearance: '2'"},
        {"lights numbered 0 twice",
         Edited("[tm_airport_pd_light][element][1]", "[tm_airport_pd_light][element][0]"),
         "lights[1].position", "6.62 46.77 441",
         "32:  'lights': element 1 numbered otherwise, read in the order of appearance: '0'"},
        {"lights copied from a cultivation file", kLightsFromCultivation, "lights[1].position",
         "6.62 46.77 441", "28:  'lights': element 0 of another type, read as tm_airport_pd_light: 'light'"},
        // Values: what their kinds' parsers read.
        {"an empty number", Edited("[elevation][433.1208]", "[elevation][]"), "elevation", "0",
         "5:  'elevation': empty, read as 0: ''"},
        {"an empty bool", Edited("[marking_piano][false]", "[marking_piano][]"),
         "runway_pairs[0].runway_pair[0].marking_piano", "false",
         "12:  'marking_piano': neither true nor false, read as false: ''"},
        {"a threshold without its latitude", Edited("[6.61051725 46.75967272]", "[6.61051725]"),
         "runway_pairs[0].runway_pair[0].threshold", "6.61051725 0",
         "11:  'threshold': missing components, read as 0: '6.61051725'"},
        {"a light position with a fourth number", Edited("[6.61 46.76 440]", "[6.61 46.76 440 0]"),
         "lights[0].position", "6.61 46.76 440",
         "29:  'position': more numbers than components, the rest not read: '6.61 46.76 440 0'"},
        {"an unsigned group index of -1", Edited("[group_index][3]", "[group_index][-1]"),
         "lights[0].group_index", "4294967295",
         "30:  'group_index': integer beyond its type, not stored as written: '-1'"},
        {"a bool written 1", Edited("[marking_piano][false]", "[marking_piano][1]"),
         "runway_pairs[0].runway_pair[0].marking_piano", "false",
         "12:  'marking_piano': neither true nor false, read as false: '1'"},
        {"a bool written trueish", Edited("[marking_piano][false]", "[marking_piano][trueish]"),
         "runway_pairs[0].runway_pair[0].marking_piano", "true",
         "12:  'marking_piano': neither true nor false, read as true: 'trueish'"},
        {"a bool ' true' after a blank", Edited("[marking_piano][false]", "[marking_piano][ true]"),
         "runway_pairs[0].runway_pair[0].marking_piano", "false",
         "12:  'marking_piano': neither true nor false, read as false: ' true'"},
        {"an integer written 7.0", Edited("[level][2]", "[level][7.0]"), "tarmacs[0].level", "7",
         "24:  'level': text after the number not read: '7.0'"},
        {"a number with its unit", Edited("[433.1208]", "[433.5 m]"), "elevation", "433.5",
         "5:  'elevation': text after the number not read: '433.5 m'"},
        {"a hexadecimal float", Edited("[433.1208]", "[0x1.bp+8]"), "elevation", "432",
         "5:  'elevation': hexadecimal number: '0x1.bp+8'"},
        {"a point list with commas",
         Edited("(6.6 46.7) (6.61 46.71) (6.62 46.7) ", "(6.6,46.7) (6.61,46.71) (6.62,46.7)"),
         "tarmacs[0].points", "(6.6 46.7) (6.61 46.71) (6.62 46.7) ",
         "23:  'points': element not in the writer's form: '(6.6,46.7) (6.61,46.71) (6.62,46.7)'"},
        {"a point list of quoted groups",
         Edited("(6.6 46.7) (6.61 46.71) (6.62 46.7) ", "\"6.6 46.7\" \"6.61 46.71\" \"6.62 46.7\""),
         "tarmacs[0].points", "(6.6 46.7) (6.61 46.71) (6.62 46.7) ",
         "23:  'points': element not in the writer's form: '\"6.6 46.7\" \"6.61 46.71\" \"6.62 46.7\"'"},
        {"a point list of three-number groups",
         Edited("(6.6 46.7) (6.61 46.71) (6.62 46.7) ", "(6.6 46.7 0) (6.61 46.71 0)"), "tarmacs[0].points",
         "(6.6 46.7) (6.61 46.71) ",
         "23:  'points': element not in the writer's form: '(6.6 46.7 0) (6.61 46.71 0)'"},
        {"a point list whose last group is left open", Edited("(6.62 46.7) ]", "(6.62 46.7]"),
         "tarmacs[0].points", "(6.6 46.7) (6.61 46.71) (6.62 46.7) ",
         "23:  'points': element not in the writer's form: '(6.62 46.7'"},
        // The tree: each element is read in turn; what follows the root's '>' is not read.
        {"a value appended at the end to override one above",
         Edited("        >\n    >\n>\n", "        >\n        <[float64][elevation][500]>\n    >\n>\n"),
         "elevation", "500", "36:  'elevation': given again, the later one stands: '500'"},
        {"a note line after the root element", kBase + "checked by hand\n", "elevation", "433.1208",
         "38:  text after the root element not read: 'checked by hand '"},
        {"Ctrl-Z after the root element", kBase + "\x1a", "elevation", "433.1208",
         "38:  text after the root element not read: '?'"},
        {"NUL padding after the root element", kBase + std::string(8, '\0'), "elevation", "433.1208",
         "38:  text after the root element not read: '" + std::string(8, '?') + "'"},
        {"the file element's last '>' missing", kBase.substr(0, kBase.size() - 2), "elevation", "433.1208",
         "36:  the file element is not closed by '>': ''"},
        {"a text file of 12 bytes and more without a root", "<[file][][]\n\n\n", "elevation", "0",
         "1:  no root element, nothing read: ''"},
        {"text between a value's ']' and its '>'", Edited("[Yverdon Les Bains]", "[Yverdon [Les] Bains]"),
         "name", "Yverdon [Les", "4:  'name': text between the value's ']' and its '>' not read: 'Bains]'"},
        {"a misspelt list", Edited("[runway_pairs]", "[runwaf_pairs]"), "runway_pairs[0].width",
         "(no element 0)", "7:  unknown key 'runwaf_pairs' skipped"},
        // Texts a member cannot hold as they are: cut to a fixed string's capacity, characters beyond 8 bits
        // narrowed as the kind narrows them, numbers beyond their type read as infinity.
        {"an icao longer than its 6 characters", Edited("[icao][LSGY]", "[icao][LSGYXXXX]"), "icao", "LSGYXX",
         "3:  'icao': longer than its 6 characters, the rest not read: 'XX'"},
        {"an icao beyond 8 bits",
         Edited("[icao][LSGY]",
                "[icao][\xc5\x81\xc3\x93"
                "D\xc5\xb9]"),
         "icao",
         "A\xd3"
         "Dy",
         "3:  'icao': character U+0141 beyond 8 bits, read as its low byte: '\xc5\x81\xc3\x93"
         "D\xc5\xb9'"},
        {"a tarmac material beyond 8 bits",
         Edited("<[int32][level][2]>\n",
                "<[int32][level][2]>\n                <[string8u][material][\xc5\x81\xc3\xb3"
                "d\xc5\xba]>\n"),
         "tarmacs[0].material",
         "?\xf3"
         "d?",
         "25:  'material': character U+0141 beyond 8 bits, read as '?': '\xc5\x81\xc3\xb3"
         "d\xc5\xba'"},
        // Type fields: read by the member's own kind.
        {"a float64 member written as float32", Edited("<[float64][elevation]", "<[float32][elevation]"),
         "elevation", "433.1208", "5:  'elevation': of another type, read as float64: 'float32'"},
        {"a list written with another container type",
         Edited("<[list_tm_airport_pd_light][lights]", "<[list_light][lights]"), "lights[1].position",
         "6.62 46.77 441", "27:  'lights': of another type, read as list_tm_airport_pd_light: 'list_light'"},
        // Blanks between fields: not read; the fields are read as they are.
        {"blanks between a list element's fields",
         Edited("<[tm_airport_pd_rwy_pair][element][0]", "<[tm_airport_pd_rwy_pair] [element] [0]"),
         "runway_pairs[0].width", "20.12",
         "8:  'runway_pairs': element 0 with text between its fields, not read: ' '"},
        {"blanks between a value element's fields",
         Edited("<[float64][elevation][", "<[float64] [elevation] ["), "elevation", "433.1208",
         "5:  'elevation': text between its fields not read: ' '"},
        {"the writer's own text", kBase, "elevation", "433.1208", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const outcome r = Load(c.text);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(ValueText(r.airport, c.value_path), c.value);
        EXPECT_EQ(r.lines, c.warning.empty()
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{"WARNING:  " + kName + ":" + c.warning});
    }
}

// The binary form's records, found by walking the record tree: each record's offset and name hash.
struct record_at {
    uint64_t offset = 0;
    uint64_t name_hash = 0;
};

void Walk(const tmbytes& bytes, uint64_t begin, uint64_t end, std::vector<record_at>& out) {
    for (uint64_t offset = begin; offset + 32 <= end;) {
        const uint64_t a = WordAt(bytes, offset + 16);
        const uint64_t b = WordAt(bytes, offset + 24);
        out.push_back({offset, WordAt(bytes, offset + 8)});
        if (b == 32) Walk(bytes, offset + 32, offset + a, out);  // a compound record
        offset += (a + 7) / 8 * 8;
    }
}

// A name hash in 16 hexadecimal digits.
std::string HashText(uint64_t hash) {
    return std::string(tmstring8::InitFromUint64(hash, 16, 16).View());
}

// Adds `extra` zero bytes (a multiple of 8) to the payload of the value record at offset, and as many to the
// size of every record around it.
void GrowValue(tmbytes& bytes, uint64_t offset, uint64_t extra) {
    std::vector<record_at> records;
    Walk(bytes, 0, bytes.Size(), records);
    const uint64_t a = WordAt(bytes, offset + 16);
    for (const record_at& r : records) {
        const uint64_t r_a = WordAt(bytes, r.offset + 16);
        if (r.offset < offset && offset < r.offset + r_a) PutWord(bytes, r.offset + 16, r_a + extra);
    }
    PutWord(bytes, offset + 16, a + extra);
    PutWord(bytes, offset + 24, WordAt(bytes, offset + 24) + extra);
    tmbytes grown;
    grown.AppendBytes(bytes.data, offset + a);
    for (uint64_t i = 0; i < extra; ++i) grown.Add(0);
    grown.AppendBytes(bytes.data + offset + a, bytes.Size() - offset - a);
    bytes = std::move(grown);
}

// The offset of the n-th record (from 0) of the name.
uint64_t RecordOffset(const tmbytes& bytes, uint64_t name_hash, int n) {
    std::vector<record_at> records;
    Walk(bytes, 0, bytes.Size(), records);
    for (const record_at& r : records) {
        if (r.name_hash == name_hash && n-- == 0) return r.offset;
    }
    ADD_FAILURE() << "no such record";
    return 0;
}

// The same readings in the binary form, where it has them: a list's element records named otherwise than
// the list are read as its elements; a list record of an unknown name is skipped with the form's own
// warning; a member given twice takes its later value. Each named with the record's offset.
TEST(AirportPdReadings, BinaryRecordsTheWriterNeverWritesAreReadAndNamed) {
    const tmbytes intact = BinaryForm(TmObjectRef(const_cast<tm_airport_pd&>(BaseAirport())));
    struct Case {
        const char* what;
        uint64_t name_hash;  // of the record to rename
        int n;               // its place among the records of that name
        uint64_t new_hash;
        std::string value_path;
        std::string value;
        std::string warning;  // after "WARNING:  hand.tap: offset <offset>:  "; or the unknown member's line
                              // after its mark, up to its offset
        std::function<void(tmbytes&, uint64_t)> edit =
            nullptr;  // of the bytes at the record; null: rename it
    };
    const Case kCases[] = {
        {"a light's element record named otherwise", "lights"_tmhash, 2, "light"_tmhash, "lights[1].position",
         "6.62 46.77 441", "'lights': element 1 named otherwise, read as an element"},
        {"a misspelt list", "runway_pairs"_tmhash, 0, "runwaf_pairs"_tmhash, "runway_pairs[0].width",
         "(no element 0)",
         "file 'hand.tap': property not found in this context tm_airport_pd: name hash 0x" +
             HashText("runwaf_pairs"_tmhash) + " at offset "},
        {"a member given twice", "tower_height"_tmhash, 0, "elevation"_tmhash, "elevation",
         ValueText(BaseAirport(), "tower_height"), "'elevation': given again, the later one stands"},
        {"an elevation stored with float32's type id", "elevation"_tmhash, 0, 0, "elevation", "433.1208",
         "'elevation': stored as float32, read as float64",
         [](tmbytes& bytes, uint64_t offset) { PutWord(bytes, offset, tmtype_id::kFloat32); }},
        {"a 16-byte elevation payload", "elevation"_tmhash, 0, 0, "elevation", "433.1208",
         "'elevation': the last 8 bytes of its payload not read",
         [](tmbytes& bytes, uint64_t offset) { GrowValue(bytes, offset, 8); }},
        {"a point list with surplus bytes", "points"_tmhash, 0, 0, "tarmacs[0].points",
         "(6.6 46.7) (6.61 46.71) (6.62 46.7) ", "'points': the last 8 bytes of its payload not read",
         [](tmbytes& bytes, uint64_t offset) { GrowValue(bytes, offset, 8); }},
        {"an icao stored longer than its 6 characters", "icao"_tmhash, 0, 0, "icao", "LSGYXX",
         "'icao': longer than its 6 characters, the rest not read",
         [](tmbytes& bytes, uint64_t offset) {
             PutWord(bytes, offset + 32, 8);
             std::memcpy(bytes.data + offset + 44, "XXXX", 4);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmbytes bytes;
        bytes.AppendBytes(intact.data, intact.Size());
        const uint64_t offset = RecordOffset(bytes, c.name_hash, c.n);
        if (c.edit) {
            c.edit(bytes, offset);
        } else {
            PutWord(bytes, offset + 8, c.new_hash);
        }
        const outcome r = Load(ToString(bytes));
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(ValueText(r.airport, c.value_path), c.value);
        const std::string line =
            "WARNING:  " + (c.warning.rfind("file '", 0) == 0
                                ? c.warning + std::to_string(offset)
                                : kName + ": offset " + std::to_string(offset) + ":  " + c.warning);
        EXPECT_EQ(r.lines, std::vector<std::string>{line});
    }
}

// A record after the object record, inside the top_level record, is not read: the airport loads, and the
// record is named with its offset. A record there of one of the airport's members is what a damaged size
// word of the object record leaves behind, and fails (DamagedAirport.BinaryObjectRecordSizeShortOf...).
TEST(AirportPdReadings, BinaryRecordAfterTheObjectRecordIsNotReadAndNamed) {
    const tmbytes intact = BinaryForm(TmObjectRef(const_cast<tm_airport_pd&>(BaseAirport())));
    tmbytes bytes;
    bytes.AppendBytes(intact.data, intact.Size());
    const uint64_t words[4] = {tm_airport_pd::GetTypeDesc()->id, "object"_tmhash, 32, 32};
    bytes.AppendBytes(words, sizeof words);
    PutWord(bytes, 16, bytes.Size());
    const outcome r = Load(ToString(bytes));
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(ValueText(r.airport, "elevation"), "433.1208");
    EXPECT_EQ(r.lines,
              std::vector<std::string>{"WARNING:  " + kName + ": offset " + std::to_string(intact.Size()) +
                                       ":  a record after the object record not read"});
}

// A compressed file of an inner image: the container around the image's bytes, as the savers write it.
std::string Compressed(const tmbytes& image) {
    tmfile_compressed container;
    EXPECT_TRUE(tmcompress::Compress(image, container.Compressed, tmcompress::kMethodLzham, 3, 21));
    container.SizeUncompressed = image.Size();
    container.SizeCompressed = container.Compressed.Size();
    container.ChecksumUncompressed = TmCrc32(image.Span());
    return ToString(BinaryForm({tmfile_compressed::GetTypeDesc(), &container}));
}

// The compressed form's inner image is read by the text or the binary reader: the same readings, named with
// the file's name and the inner image's lines or offsets.
TEST(AirportPdReadings, CompressedImagesHaveTheReadingsOfTheirInnerForm) {
    tmbytes object_record;
    tm2file::WriteObjectRecord(object_record, TmObjectRef(const_cast<tm_airport_pd&>(BaseAirport())));
    const uint64_t offset = RecordOffset(object_record, "lights"_tmhash, 2);
    PutWord(object_record, offset + 8, "light"_tmhash);
    tmbytes float32_elevation;
    tm2file::WriteObjectRecord(float32_elevation, TmObjectRef(const_cast<tm_airport_pd&>(BaseAirport())));
    const uint64_t elevation = RecordOffset(float32_elevation, "elevation"_tmhash, 0);
    PutWord(float32_elevation, elevation, tmtype_id::kFloat32);
    struct Case {
        const char* what;
        std::string file;
        std::string warning;
    };
    const Case kCases[] = {
        {"an inner text of lights copied from a cultivation file",
         Compressed(ToBytes(Edited("<[tm_airport_pd_light][element]", "<[light][element]"))),
         "WARNING:  hand.tap:28:  'lights': element 0 of another type, read as tm_airport_pd_light: 'light'"},
        {"an inner object record whose light element record is named otherwise", Compressed(object_record),
         "WARNING:  hand.tap: offset " + std::to_string(offset) +
             ":  'lights': element 1 named otherwise, read as an element"},
        {"an inner text whose icao is longer than its capacity",
         Compressed(ToBytes(Edited("[icao][LSGY]", "[icao][LSGYXXXX]"))),
         "WARNING:  hand.tap:3:  'icao': longer than its 6 characters, the rest not read: 'XX'"},
        {"an inner object record whose elevation has float32's type id", Compressed(float32_elevation),
         "WARNING:  hand.tap: offset " + std::to_string(elevation) +
             ":  'elevation': stored as float32, read as float64"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const outcome r = Load(c.file);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.airport.lights.Count(), 2u);
        EXPECT_EQ(r.lines, std::vector<std::string>{c.warning});
    }
}

// Texts without a reading, or with a value that cannot be true, fail. A text without a reading: the
// reader's line names the file and the line, then the loader's line names the file and gives the reason
// again. A value that cannot be true (a position out of range, a number read as infinity, which no member
// of a placement may hold; a NUL character, which no output of the airport can hold): the loader's one line
// names the file, the file line of the value, its member as a path and its value in its shortest text,
// after the reader's warning where the reading itself departs from the writer's.
TEST(AirportPdReadings, DamagedTextsWithoutAReadingFailNamingTheFile) {
    struct Case {
        const char* what;
        std::string text;
        std::string first;   // the first line, or its start
        std::string reason;  // the loader's reason; empty: the reader's
    };
    const std::string kAcross =
        "ERROR:  (error loading file 'hand.tap': line 11: an element's field runs across its line into the "
        "next "
        "element: '";
    const std::string kOutside = ": a position outside [-360, 360] x [-180, 180] degrees";
    const Case kCases[] = {
        {"a threshold whose ']' went missing: its type field runs into the next element",
         Edited("<[vector2_float64][threshold][6.61051725 46.75967272]>",
                "<[vector2_float64[threshold[6.61051725 46.75967272>"),
         kAcross + "<[vector2_float64[threshold[6.61051725 4'...)", ""},
        {"a name field that runs into the next element",
         Edited("[threshold][6.61051725 46.75967272]>", "[threshold[6.61051725 46.75967272]>"),
         kAcross + "<[vector2_float64][threshold[6.61051725 '...)", ""},
        {"a file cut short", kBase.substr(0, kBase.find("<[list_tm_airport_pd_light]") + 10),
         "ERROR:  (error loading file 'hand.tap': line 27: the text ends inside an open element)", ""},
        {"a light position out of range", Edited("[6.61 46.76 440]", "[6.61 196.76 440]"), "",
         "line 29: 'lights[0].position' = (6.61 196.76 440)" + kOutside},
        {"a tarmac point out of range on the second line of its value",
         Edited("[(6.6 46.7) (6.61 46.71) (6.62 46.7) ]", "[(6.6 46.7)\r\n (6.61 1e308) (6.62 46.7) ]"), "",
         "line 24: 'tarmacs[0].points[1]' = (6.61 1e+308)" + kOutside},
        {"a light intensity beyond float32",
         Edited("<[uint32][group_index][3]>\n",
                "<[uint32][group_index][3]>\n                <[float32][intensity][1e39]>\n"),
         "WARNING:  hand.tap:31:  'intensity': beyond float32, read as infinity: '1e39'",
         "line 31: 'lights[0].intensity' = inf: not a finite number"},
        {"an elevation beyond float64", Edited("[433.1208]", "[-2e308]"),
         "WARNING:  hand.tap:5:  'elevation': beyond float64, read as infinity: '-2e308'",
         "line 5: 'elevation' = -inf: not a finite number"},
        {"a NUL character in the name",
         Edited("[Yverdon Les Bains]", std::string("[Yverdon\0Les Bains]", 19)), "",
         "line 4: 'name' holds a NUL character (U+0000), which the airport's output files cannot hold"},
    };
    const std::string reader_line = "ERROR:  (error loading file 'hand.tap': ";
    const std::string loader_line = "ERROR:  (error loading airport pd file 'hand.tap': ";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const outcome r = Load(c.text);
        EXPECT_FALSE(r.loaded);
        ASSERT_EQ(r.lines.size(), c.first.empty() ? 1u : 2u);
        EXPECT_EQ(r.lines[0].substr(0, c.first.size()), c.first);
        const std::string reason = c.reason.empty() ? r.lines[0].substr(reader_line.size()) : c.reason + ")";
        EXPECT_EQ(r.lines.back(), loader_line + reason);
    }
}

// The readings of characters inside values that the writer never writes are named with their line, and
// the airport loads as the format reads them; CR LF inside a value is one line break.
TEST(AirportPdReadings, OddCharactersInsideValuesAreNamedWithTheirLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string name;  // what the airport's name reads
        std::vector<std::string> lines;
    };
    const Case kCases[] = {
        {"a TAB",
         Edited("[Yverdon Les Bains]", "[Yverdon\tLes Bains]"),
         "Yverdon Les Bains",
         {"WARNING:  hand.tap:4:  'name': a TAB inside the value, read as a blank: 'Yverdon Les Bains'"}},
        {"a lone CR",
         Edited("[Yverdon Les Bains]", "[Yverdon\rLes Bains]"),
         "Yverdon\nLes Bains",
         {"WARNING:  hand.tap:4:  'name': a CR inside the value, read as a line break: 'Yverdon Les Bains'"}},
        {"CR LF", Edited("[Yverdon Les Bains]", "[Yverdon\r\nLes Bains]"), "Yverdon\nLes Bains", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const outcome r = Load(c.text);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.airport.name.ToString8().View(), c.name);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.airport.lights.Count(), 2u) << "the members after it are read";
    }
}

}  // namespace

}  // namespace tm_airport_pd_readings_test
