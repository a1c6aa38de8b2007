// Damaged copies of the real airports in every form. Each load keeps one property: it fails, its last line
// the loader's naming the file; or it succeeds with exactly the record the intact bytes of the same form
// give, every list count, position and number compared; or it succeeds with what the damaged bytes say and at
// least one warning line naming the file. No damaged load differs from what the reader would have read from
// the intact bytes without a line. The binary form carries no checksum, so a changed number can pass there
// unseen; a success without a warning must still keep every record of every list, every number finite and
// every position in range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmlonlat_check.h"
#include "foundation/tmnumtext.h"
#include "foundation/tmsyslog_capture.h"
#include "tests/airportdata/tm_airport_pd_test_util.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"

namespace tm_airport_pd_damaged_test {

namespace {

enum class form { kText, kBinary, kCompressed };
constexpr form kForms[] = {form::kText, form::kBinary, form::kCompressed};

const char* FormName(form f) {
    return f == form::kText ? "text" : f == form::kBinary ? "binary" : "compressed";
}

tm_airport_pd LoadOriginal(const std::string& airport_name) {
    tm_airport_pd airport;
    const tmfilename path =
        tmfilename::InitFromString8(std::string(TM_TEST_DATA_DIR) + "/airportdata/" + airport_name + ".tap");
    EXPECT_TRUE(LoadAirportPd(airport, path, false)) << airport_name;
    return airport;
}

// The file bytes of a record in a form; the compressed form as the savers write it (lzham, level 3), or
// with deflate set through the other codec, which is quicker to make.
std::string FileBytes(const tm_airport_pd& airport, form f, bool deflate = false) {
    const tmobject_ref source{tm_airport_pd::GetTypeDesc(), const_cast<tm_airport_pd*>(&airport)};
    if (f == form::kText) return TextForm(source);
    if (f == form::kBinary) return ToString(BinaryForm(source));
    scratch_folder folder;
    const tmfilename path = folder.File("saved.tap");
    tm2file file;
    EXPECT_TRUE(deflate ? file.SaveFile(path, source, 2, 0) : SaveAirportPd(airport, path, false));
    tmbytes bytes;
    tmsysfile::ReadFile(path, bytes, 0, 0);
    return ToString(bytes);
}

// Elements of every list of records, by the list's path ("buildings.roof_installations").
using census = std::map<std::string, uint64_t>;

void Count(const tmtype_desc& type, void* object, const std::string& prefix, census& out) {
    for (uint64_t i = 0; i < type.MemberCount(); ++i) {
        const tmmember_desc& member = type.Member(i);
        if (!member.IsCompound()) continue;
        const std::string path = prefix + std::string(member.name.View());
        const uint64_t n = member.GetCount(object);
        out[path] += n;
        for (uint64_t e = 0; e < n; ++e)
            Count(*member.GetValueType(), member.GetElementAddress(object, e), path + ".", out);
    }
}

census Census(tm_airport_pd& airport) {
    census out;
    Count(*tm_airport_pd::GetTypeDesc(), &airport, "", out);
    return out;
}

// Every float finite, and every lon/lat position in [-360, 360] x [-180, 180] degrees, found through the
// descriptors: positions are recognised by their member names (a custom model's position is in its own
// coordinate system). The first offender's member name goes to offender.
bool ValuesSound(const tmtype_desc& type, void* object, std::string& offender) {
    static const std::set<std::string_view> kLonLat = {"tower_position", "model_center", "threshold",
                                                       "points",         "position",     "winch",
                                                       "waypoints",      "outline",      "end_position"};
    const bool own_system = type.name.View() == "tm_airport_pd_custom_model";
    for (uint64_t i = 0; i < type.MemberCount(); ++i) {
        const tmmember_desc& member = type.Member(i);
        if (member.IsCompound()) {
            for (uint64_t e = 0; e < member.GetCount(object); ++e) {
                if (!ValuesSound(*member.GetValueType(), member.GetElementAddress(object, e), offender))
                    return false;
            }
            continue;
        }
        const tmstring8 kind = member.GetTypeName();
        const bool f64 = kind.View().find("float64") != std::string_view::npos;
        const bool f32 = kind.View().find("float32") != std::string_view::npos;
        if (!f64 && !f32) continue;
        tmbytes bytes;
        member.WriteBinary(bytes, object);
        const uint64_t width = f64 ? 8 : 4;
        const uint64_t components = kind.View().find("vector3") != std::string_view::npos   ? 3
                                    : kind.View().find("vector2") != std::string_view::npos ? 2
                                                                                            : 1;
        const bool lonlat = !own_system && components > 1 && kLonLat.count(member.name.View());
        for (uint64_t k = 0; k * width < bytes.Size(); ++k) {
            double value = 0;
            if (f64) {
                std::memcpy(&value, bytes.data + k * 8, 8);
            } else {
                float single = 0;
                std::memcpy(&single, bytes.data + k * 4, 4);
                value = single;
            }
            const uint64_t axis = k % components;
            const double limit = axis == 0 ? 360 : 180;
            if (!std::isfinite(value) || (lonlat && axis < 2 && std::fabs(value) > limit)) {
                offender = std::string(member.name.View());
                return false;
            }
        }
    }
    return true;
}

struct outcome {
    bool loaded = false;
    std::vector<std::string> lines;     // as the log writes them
    std::vector<std::string> warnings;  // the warning lines, as the capture marks them
    tm_airport_pd airport;

    // True when a warning line names the file.
    bool WarnedAbout(const std::string& name) const {
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const std::string& line) { return line.find(name) != std::string::npos; });
    }
};

outcome Load(const std::string& bytes, const std::string& name) {
    outcome result;
    log_capture log;
    tmsyslog_capture capture;
    result.loaded =
        LoadAirportPdFromMemory(result.airport, Bytes(bytes), tmstring16::InitFromString8(name), false);
    result.lines = log.Messages();
    for (const tmstring8& line : capture.Take()) {
        if (tmsyslog_capture::IsWarningLine(line.View())) result.warnings.emplace_back(line.View());
    }
    return result;
}

// The intact bytes of one form and what they load to.
struct reference {
    std::string name;  // the file name the loads are given
    std::string bytes;
    std::string loaded;  // the binary form of the record the intact bytes load to
    census records;
    tap_test::snapshot values;  // every value of that record by its path
};

reference Reference(const tm_airport_pd& original, form f, const std::string& name) {
    reference r{name, FileBytes(original, f), {}, {}, {}};
    outcome intact = Load(r.bytes, name);
    EXPECT_TRUE(intact.loaded) << FormName(f);
    r.loaded = ToString(BinaryForm(TmObjectRef(intact.airport)));
    r.records = Census(intact.airport);
    r.values = tap_test::Snapshot(intact.airport);
    return r;
}

// The record holds what the reference's does: every list's count, every position and number, every other
// value (and so writes the same bytes).
void ExpectTheReferenceRecord(tm_airport_pd& airport, const reference& ref) {
    EXPECT_EQ(Census(airport), ref.records);
    EXPECT_EQ(tap_test::Differences(tap_test::Snapshot(airport), ref.values), std::vector<std::string>{});
    EXPECT_TRUE(ToString(BinaryForm(TmObjectRef(airport))) == ref.loaded);
}

// The property every damaged copy must keep. A failure ends with the loader's line naming the file; with
// named_by_reader an earlier line of the property-file reader names it too (whatever a decoder's own line
// said before). A success with a warning naming the file read what the bytes say and said so. A success
// without one gives back the reference's record (exact), or (binary, no checksum) loses no record of any
// list and has sound values.
void ExpectFailsNamingTheFileOrKeepsTheRecords(outcome& r, const reference& ref, bool exact,
                                               bool named_by_reader, const std::string& what) {
    SCOPED_TRACE(what);
    if (!r.loaded) {
        ASSERT_FALSE(r.lines.empty());
        const std::string loader_line = "ERROR:  (error loading airport pd file '" + ref.name + "': ";
        ASSERT_TRUE(r.lines.back().starts_with(loader_line) && r.lines.back().size() > loader_line.size() + 1)
            << r.lines.back();
        if (named_by_reader) {
            // The reader's line names the file and gives the reason the loader's line repeats.
            const std::string reason =
                r.lines.back().substr(loader_line.size(), r.lines.back().size() - loader_line.size() - 1);
            const std::string reader_line = "error loading file '" + ref.name + "'";
            EXPECT_TRUE(std::any_of(r.lines.begin(), r.lines.end() - 1,
                                    [&](const std::string& line) {
                                        return line.find(reader_line) != std::string::npos &&
                                               line.find(reason) != std::string::npos;
                                    }))
                << r.lines.front() << "\n"
                << r.lines.back();
        }
        return;
    }
    if (r.WarnedAbout(ref.name)) return;
    EXPECT_EQ(r.warnings, std::vector<std::string>{}) << "a warning that does not name the file";
    if (exact) {
        ExpectTheReferenceRecord(r.airport, ref);
        return;
    }
    const census records = Census(r.airport);
    for (const auto& [list, count] : ref.records) {
        const auto found = records.find(list);
        EXPECT_GE(found == records.end() ? 0 : found->second, count) << list;
    }
    std::string offender;
    EXPECT_TRUE(ValuesSound(*tm_airport_pd::GetTypeDesc(), &r.airport, offender)) << offender;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// At most about `most` indices spread evenly over [0, n).
std::vector<size_t> Sample(size_t n, size_t most) {
    std::vector<size_t> out;
    const size_t step = n > most ? n / most : 1;
    for (size_t i = 0; i < n; i += step) out.push_back(i);
    return out;
}

class DamagedAirport : public ::testing::TestWithParam<const char*> {
protected:
    std::string Name() const { return std::string(GetParam()) + ".tap"; }
};

TEST_P(DamagedAirport, CutAtEveryTwentiethFailsInEveryForm) {
    const tm_airport_pd original = LoadOriginal(GetParam());
    for (const form f : kForms) {
        const reference ref = Reference(original, f, Name());
        for (int k = 1; k < 20; ++k) {
            outcome r = Load(ref.bytes.substr(0, ref.bytes.size() * k / 20), ref.name);
            EXPECT_FALSE(r.loaded) << FormName(f) << " cut at " << k << "/20";
            ExpectFailsNamingTheFileOrKeepsTheRecords(r, ref, true, f != form::kBinary,
                                                      std::string(FormName(f)) + " cut " + std::to_string(k));
        }
    }
}

// A closing line deleted makes the next '>' close the element, and the file's '>' the root: the text reads
// on with the file element left open, or ends inside an element. A closing line doubled closes the root
// early: what follows is not read. Either is named, or the load fails naming the line.
TEST_P(DamagedAirport, ClosingLinesDeletedOrDoubledFailOrAreNamed) {
    const reference ref = Reference(LoadOriginal(GetParam()), form::kText, Name());
    const std::vector<std::string> lines = log_capture::Split(ref.bytes);
    std::vector<size_t> closing;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t first = lines[i].find_first_not_of(' ');
        if (first != std::string::npos && lines[i].substr(first) == ">") closing.push_back(i);
    }
    ASSERT_GT(closing.size(), 10u);
    for (const size_t pick : Sample(closing.size(), 40)) {
        const size_t at = closing[pick];
        std::vector<std::string> deleted = lines;
        deleted.erase(deleted.begin() + static_cast<std::ptrdiff_t>(at));
        std::vector<std::string> doubled = lines;
        doubled.insert(doubled.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
        for (const auto& [what, text] :
             {std::pair{"deleted", Join(deleted)}, std::pair{"doubled", Join(doubled)}}) {
            outcome r = Load(text, ref.name);
            SCOPED_TRACE(std::string(what) + " line " + std::to_string(at + 1));
            EXPECT_TRUE(r.loaded ? r.WarnedAbout(ref.name) : true);
            ExpectFailsNamingTheFileOrKeepsTheRecords(r, ref, true, true, "");
            if (r.loaded) continue;
            std::vector<std::string> errors;
            std::copy_if(r.lines.begin(), r.lines.end(), std::back_inserter(errors),
                         [](const std::string& line) { return line.rfind("ERROR:  ", 0) == 0; });
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_EQ(errors[0].rfind("ERROR:  (error loading file '" + ref.name + "': line ", 0), 0u)
                << errors[0];
        }
    }
}

TEST_P(DamagedAirport, UnknownElementsAmongMembersAreSkipped) {
    const reference ref = Reference(LoadOriginal(GetParam()), form::kText, Name());
    const std::vector<std::string> lines = log_capture::Split(ref.bytes);
    // Among the members of a record: after a value element's line. (Inside a list every child element is
    // one of the list's records, whatever its names say.)
    std::vector<size_t> after_value;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > 2 && lines[i].compare(lines[i].size() - 2, 2, "]>") == 0)
            after_value.push_back(i + 1);
    }
    for (const size_t pick : Sample(after_value.size(), 20)) {
        const size_t at = after_value[pick];
        std::vector<std::string> text = lines;
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at),
                    {"<[list_nothing][inserted][]", "    <[nothing][element][0]",
                     "        <[float64][x][nan]>", "    >", ">", "<[float64][also_inserted][1e308]>"});
        outcome r = Load(Join(text), ref.name);
        EXPECT_TRUE(r.loaded) << "inserted at line " << at + 1;
        EXPECT_EQ(r.warnings.size(), 2u) << "each unknown name once";
        ExpectTheReferenceRecord(r.airport, ref);
    }
}

TEST_P(DamagedAirport, BadNumbersInEveryPositionListFailInEveryForm) {
    const tm_airport_pd original = LoadOriginal(GetParam());
    using position_of = std::function<double*(tm_airport_pd&)>;
    // The first element of each list of positions (made when the airport has none), x or y in turn.
    const auto first = [](auto& list) -> auto& {
        return list.IsEmpty() ? *list.AddDefault() : list[0];
    };
    const auto first_point = [](tmlist<vector2_float64>& points) -> vector2_float64& {
        if (points.IsEmpty()) points.Add({0, 0});
        return points[0];
    };
    const std::vector<std::pair<const char*, position_of>> kPositions = {
        {"tower_position", [](tm_airport_pd& a) { return &a.tower_position.x; }},
        {"model_center", [](tm_airport_pd& a) { return &a.model_center.y; }},
        {"runway threshold",
         [&](tm_airport_pd& a) { return &first(a.runway_pairs).runway_pair[1].threshold.y; }},
        {"tarmac point", [&](tm_airport_pd& a) { return &first_point(first(a.tarmacs).points).x; }},
        {"boundary point", [&](tm_airport_pd& a) { return &first_point(first(a.boundaries).points).y; }},
        {"line point", [&](tm_airport_pd& a) { return &first_point(first(a.lines).points).x; }},
        {"helipad", [&](tm_airport_pd& a) { return &first(a.helipads).position.y; }},
        {"glider winch", [&](tm_airport_pd& a) { return &first(a.glider_winches).winch.x; }},
        {"aerotow waypoint",
         [&](tm_airport_pd& a) { return &first_point(first(a.glider_aerotows).waypoints).y; }},
        {"parking position", [&](tm_airport_pd& a) { return &first(a.parking_positions).position.x; }},
        {"xref", [&](tm_airport_pd& a) { return &first(a.xrefs).position.y; }},
        {"plant", [&](tm_airport_pd& a) { return &first(a.plants).position.x; }},
        {"airport light", [&](tm_airport_pd& a) { return &first(a.airport_lights).position.y; }},
        {"light", [&](tm_airport_pd& a) { return &first(a.lights).position.x; }},
        {"building", [&](tm_airport_pd& a) { return &first(a.buildings).position.y; }},
        {"building outline", [&](tm_airport_pd& a) { return &first_point(first(a.buildings).outline).x; }},
        {"jetway", [&](tm_airport_pd& a) { return &first(a.jetways).position.x; }},
        {"jetway extension end",
         [&](tm_airport_pd& a) { return &first(a.jetway_extensions).end_position.y; }},
        {"ground text", [&](tm_airport_pd& a) { return &first(a.groundtexts).position.x; }},
        {"taxiway sign", [&](tm_airport_pd& a) { return &first(a.taxisigns).position.y; }},
        {"animated object", [&](tm_airport_pd& a) { return &first(a.animated_objects).position.x; }},
        {"generic object", [&](tm_airport_pd& a) { return &first(a.generic_objects).position.y; }},
        {"car park", [&](tm_airport_pd& a) { return &first(a.carlots).position.x; }},
    };
    const double kBad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e308, 999};
    // Every position in every form, the bad values taken in turn so that each meets every form.
    for (size_t p = 0; p < kPositions.size(); ++p) {
        for (const form f : kForms) {
            const double bad = kBad[(p + static_cast<size_t>(f)) % std::size(kBad)];
            tm_airport_pd damaged = original;
            *kPositions[p].second(damaged) = bad;
            const outcome r = Load(FileBytes(damaged, f, true), Name());
            SCOPED_TRACE(std::string(kPositions[p].first) + " = " + std::to_string(bad) + " in " +
                         FormName(f));
            EXPECT_FALSE(r.loaded);
            // One line: the file, in text the file line of the value, its path and its shortest text.
            ASSERT_EQ(r.lines.size(), 1u);
            const std::string prefix = "ERROR:  (error loading airport pd file '" + Name() + "': ";
            ASSERT_EQ(r.lines[0].rfind(prefix, 0), 0u) << r.lines[0];
            tmstring8 value;
            TmAppendShortest(value, bad);
            EXPECT_NE(r.lines[0].find(std::string(value.View())), std::string::npos) << r.lines[0];
            const std::string reason = r.lines[0].substr(prefix.size());
            if (f != form::kText) {
                EXPECT_EQ(reason.rfind("'", 0), 0u) << "no line outside text: " << reason;
                continue;
            }
            ASSERT_EQ(reason.rfind("line ", 0), 0u) << reason;
            const size_t line = std::stoul(reason.substr(5));
            const size_t quote = reason.find('\'');
            const std::string path = reason.substr(quote + 1, reason.find('\'', quote + 1) - quote - 1);
            std::string member = path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
            member = member.substr(0, member.find('['));
            const std::vector<std::string> text = log_capture::Split(FileBytes(damaged, f, true));
            ASSERT_LE(line, text.size());
            EXPECT_NE(text[line - 1].find("[" + member + "]"), std::string::npos)
                << "line " << line << " holds " << path << ": " << text[line - 1];
        }
    }
}

TEST_P(DamagedAirport, FlippedBytesOfCompressedAndBinaryFormsNeverLoseRecords) {
    const tm_airport_pd original = LoadOriginal(GetParam());
    {
        // The soundness test of the binary successes sees what it must.
        std::string offender;
        tm_airport_pd probe = original;
        EXPECT_TRUE(ValuesSound(*tm_airport_pd::GetTypeDesc(), &probe, offender)) << offender;
        probe.parking_positions.AddDefault()->position.y = 180.5;
        EXPECT_FALSE(ValuesSound(*tm_airport_pd::GetTypeDesc(), &probe, offender));
        EXPECT_EQ(offender, "position");
    }
    for (const form f : {form::kCompressed, form::kBinary}) {
        const reference ref = Reference(original, f, Name());
        int failed = 0;
        for (const size_t at : Sample(ref.bytes.size(), 150)) {
            std::string damaged = ref.bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
            outcome r = Load(damaged, ref.name);
            failed += r.loaded ? 0 : 1;
            const bool compressed = f == form::kCompressed;
            ExpectFailsNamingTheFileOrKeepsTheRecords(
                r, ref, compressed, compressed, std::string(FormName(f)) + " byte " + std::to_string(at));
        }
        EXPECT_GT(failed, 0) << FormName(f);
    }
}

// The text's lines as the writer gives them, and the text of a list of lines.
std::vector<std::string> Lines(const std::string& text) {
    return log_capture::Split(text);
}

// True when `part` is what is left of `whole` after lines were left out, and each line left out is a
// value element or an empty container (what a reader fills in as defaults for members a text lacks).
bool LeftOutOnlyDefaults(const std::vector<std::string>& whole, const std::vector<std::string>& part,
                         std::string& first_other) {
    size_t j = 0;
    std::vector<size_t> left_out;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (j < part.size() && whole[i] == part[j]) {
            ++j;
        } else {
            left_out.push_back(i);
        }
    }
    if (j != part.size()) {
        first_other = "not in the loaded record: " + part[j];
        return false;
    }
    for (size_t k = 0; k < left_out.size(); ++k) {
        const std::string& line = whole[left_out[k]];
        if (line.size() > 2 && line.compare(line.size() - 2, 2, "]>") == 0) continue;
        const bool opens_empty = line.size() > 3 && line.compare(line.size() - 3, 3, "][]") == 0 &&
                                 k + 1 < left_out.size() && left_out[k + 1] == left_out[k] + 1 &&
                                 whole[left_out[k + 1]] == line.substr(0, line.find('<')) + ">";
        if (!opens_empty) {
            first_other = "a record the text lacks: " + line;
            return false;
        }
        ++k;
    }
    return true;
}

// The lines of a text in the writer's layout without the elements of the given unknown names (with what
// such an element holds: the lines up to its own closing line).
std::vector<std::string> WithoutUnknown(const std::vector<std::string>& lines,
                                        const std::set<std::string>& names) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t open = lines[i].find("<[");
        const size_t name = lines[i].find("][", open);
        if (open == std::string::npos || name == std::string::npos ||
            !names.count(lines[i].substr(name + 2, lines[i].find(']', name + 2) - name - 2))) {
            kept.push_back(lines[i]);
            continue;
        }
        if (lines[i].compare(lines[i].size() - 2, 2, "]>") == 0) continue;
        const std::string closing = lines[i].substr(0, open) + ">";
        while (i + 1 < lines.size() && lines[i + 1] != closing) ++i;
        ++i;
    }
    return kept;
}

// The names that the warnings of a load name as unknown.
std::set<std::string> UnknownNames(const std::vector<std::string>& log_lines) {
    static const std::string kKey = "unknown key '";
    std::set<std::string> names;
    for (const std::string& line : log_lines) {
        const size_t at = line.find(kKey);
        if (line.rfind("WARNING:  ", 0) == 0 && at != std::string::npos)
            names.insert(line.substr(at + kKey.size(), line.rfind("' skipped") - at - kKey.size()));
    }
    return names;
}

// Ten lines deleted at offsets all over the text. A load either fails naming the file, or it names in a
// warning what it read otherwise than the writer would have written it (a list's elements read into another
// list, an element's members read into its list, a root closed early, ...), or the text left is one that
// leaves members or whole elements out (or holds members a record does not know, named in warnings) and
// reads as exactly what it says: the loaded record, written again, is the damaged text with defaults for what
// it lacks. Never the elements of one list read into another, two elements merged into one, a member given
// twice, or a value read as another, without a line. The deletions that make a list take the next list's
// elements (its closing line and the next list's opening line among the ten) are there.
TEST_P(DamagedAirport, TenDeletedLinesFailOrLoadWhatIsLeftOrAreNamed) {
    const reference ref = Reference(LoadOriginal(GetParam()), form::kText, Name());
    const std::vector<std::string> lines = Lines(ref.bytes);
    ASSERT_GT(lines.size(), 40u);
    std::vector<size_t> offsets = Sample(lines.size() - 10, 400);
    // Each list's closing line and the next line, the opening of another list, among the ten.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "        >" && lines[i + 1].rfind("        <[list_", 0) == 0)
            offsets.push_back(i >= 4 ? i - 4 : 0);
    }
    int failed = 0;
    int named = 0;
    int merged_lists = 0;
    for (const size_t at : offsets) {
        SCOPED_TRACE("lines " + std::to_string(at + 1) + " to " + std::to_string(at + 10) + " deleted");
        std::vector<std::string> damaged = lines;
        damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at),
                      damaged.begin() + static_cast<std::ptrdiff_t>(std::min(at + 10, lines.size())));
        const std::string text = Join(damaged);
        outcome r = Load(text, ref.name);
        for (const std::string& line : r.warnings)
            merged_lists += line.find("of another type, read as tm_airport_pd_") != std::string::npos ? 1 : 0;
        if (!r.loaded) {
            ++failed;
            // A text whose first line went is no text file: only the loader names the file then.
            ExpectFailsNamingTheFileOrKeepsTheRecords(r, ref, true, tm2file::StartsAsText(Bytes(text)), "");
            continue;
        }
        std::set<std::string> unknown = UnknownNames(r.lines);
        if (r.warnings.size() > unknown.size()) {
            // Something besides unknown names was read otherwise than written: named, with the file.
            ++named;
            EXPECT_TRUE(r.WarnedAbout(ref.name));
            continue;
        }
        std::string other;
        EXPECT_TRUE(LeftOutOnlyDefaults(Lines(TextForm(TmObjectRef(r.airport))),
                                        WithoutUnknown(damaged, unknown), other))
            << other;
    }
    EXPECT_GT(failed + named, 0);
    EXPECT_GT(merged_lists, 0) << "a list's elements met the previous list and were named";
}

// The line of the first value element of `member` at or after line `from`; lines.size() when none.
size_t LineOfMember(const std::vector<std::string>& lines, const std::string& member, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find("][" + member + "][") != std::string::npos &&
            lines[i].compare(lines[i].size() - 2, 2, "]>") == 0)
            return i;
    }
    return lines.size();
}

// The value element at line `at` with another value text.
std::string WithValue(const std::string& line, const std::string& value) {
    const size_t open = line.rfind("][") + 2;
    return line.substr(0, open) + value + "]>";
}

// Values in other forms than the writer's are read as their kinds read them and named in one warning with
// the file, the line, the member and what was read: point lists with groups cut open, nested, of the wrong
// count or without parentheses, integers beyond their type, numbers followed by other text, bool words other
// than true and false. A value read as infinity fails the airport's value check. The same values written with
// other blanks and spellings of the same numbers load as the original exactly and silently.
TEST_P(DamagedAirport, ValuesInOtherFormsAreReadAsTheirKindsReadThemAndNamed) {
    const reference ref = Reference(LoadOriginal(GetParam()), form::kText, Name());
    const std::vector<std::string> lines = Lines(ref.bytes);
    const std::string kForm = "element not in the writer's form";
    struct Case {
        const char* member;  // the first value element of this name is given the value
        std::string value;
        std::string what;  // the warning's words; "" for the line's own value with more blanks, which loads
                           // as the original; "!" for a value the airport's check refuses
    };
    const Case kCases[] = {
        {"points", "(((", kForm},
        {"points", "1 2 3 4", kForm},
        {"points", "(6.6 46.7 (6.61 46.71) ", kForm},
        {"points", "(6.6 46.7) (6.61) ", kForm},
        {"points", "(6.6 46.7) (6.61 46.71 0) ", kForm},
        {"points", "(6.6 46.7) 6.61 46.71", kForm},
        {"points", "(6.6 46.7) (6.61 46.71", kForm},
        {"points", "(6.6,46.7) ", kForm},
        {"points", "(6.6 46.7)) ", kForm},
        {"points", "(6.6 46.7) x ", kForm},
        {"level", "99999999999999999999", "integer beyond its type, not stored as written"},
        {"level", "4294967296", "integer beyond its type, not stored as written"},
        {"level", "1.5", "text after the number not read"},
        {"elevation", "17.9832 x", "text after the number not read"},
        {"elevation", "433.5 m", "text after the number not read"},
        {"elevation", "0x1p+2000", "!"},
        {"elevation", "17,98", "text after the number not read"},
        {"elevation", "", "empty, read as 0"},
        {"tower_position", "177.446389 -17.758795 0", "more numbers than components, the rest not read"},
        {"tower_position", "177.446389", "missing components, read as 0"},
        {"tower_position", "177.446389 0x1p+2000", "!"},
        {"threshold", "1e5x 2", "!"},  // 100000 degrees of longitude
        {"marking_piano", "1", "neither true nor false, read as false"},
        {"marking_piano", "truely", "neither true nor false, read as true"},
        {"points", "", ""},
        {"tower_position", "", ""},
        {"elevation", "", ""},
        {"level", "", ""},
    };
    for (const Case& c : kCases) {
        const bool respaced = c.what.empty();
        SCOPED_TRACE(std::string(c.member) + " <- " + (respaced ? "respaced" : c.value));
        const size_t at = LineOfMember(lines, c.member);
        ASSERT_LT(at, lines.size());
        std::vector<std::string> damaged = lines;
        if (!respaced) {
            damaged[at] = WithValue(lines[at], c.value);
        } else {
            // The same numbers with more blanks around and between them and inside the parentheses: the
            // writer's form as far as the values go, read as the same values.
            const size_t open = lines[at].rfind("][") + 2;
            std::string spaced = "  ";
            for (const char ch : lines[at].substr(open, lines[at].size() - 2 - open)) {
                spaced += ch == ' '   ? std::string("   ")
                          : ch == '(' ? std::string("(  ")
                          : ch == ')' ? std::string("  ) ")
                                      : std::string(1, ch);
            }
            damaged[at] = WithValue(lines[at], spaced + "  ");
        }
        outcome r = Load(Join(damaged), ref.name);
        if (respaced) {
            EXPECT_TRUE(r.loaded) << damaged[at];
            EXPECT_EQ(r.lines, std::vector<std::string>{});
            ExpectTheReferenceRecord(r.airport, ref);
            continue;
        }
        if (c.what == "!") {
            EXPECT_FALSE(r.loaded);
            ExpectFailsNamingTheFileOrKeepsTheRecords(r, ref, true, false, "");
            continue;
        }
        EXPECT_TRUE(r.loaded);
        ASSERT_EQ(r.lines.size(), 1u);
        const std::string head = "WARNING:  " + ref.name + ":" + std::to_string(at + 1) + ":  '" + c.member +
                                 "': " + c.what + ": '";
        EXPECT_EQ(r.lines[0].substr(0, head.size()), head);
    }
}

// The object record of the binary form must fill its container, the top_level record: a size word from
// the header's 32 bytes up to the container's size leaves records unread (the airport loads empty or with
// its first members only) and fails naming the file; the intact word loads the original.
TEST_P(DamagedAirport, BinaryObjectRecordSizeShortOfItsContainerFails) {
    const reference ref = Reference(LoadOriginal(GetParam()), form::kBinary, Name());
    const uint64_t container = ref.bytes.size() - 32;
    uint64_t intact = 0;
    std::memcpy(&intact, ref.bytes.data() + 48, 8);
    ASSERT_EQ(intact, container);
    std::vector<uint64_t> sizes;
    for (const size_t k : Sample(static_cast<size_t>(container - 32) / 8, 120)) sizes.push_back(32 + 8 * k);
    for (const uint64_t odd : {uint64_t{33}, uint64_t{39}, container - 8, container - 1, container + 8})
        sizes.push_back(odd);
    for (const uint64_t size : sizes) {
        SCOPED_TRACE("object record size " + std::to_string(size));
        std::string damaged = ref.bytes;
        std::memcpy(damaged.data() + 48, &size, 8);
        outcome r = Load(damaged, ref.name);
        EXPECT_FALSE(r.loaded);
        ExpectFailsNamingTheFileOrKeepsTheRecords(r, ref, true, true, "");
    }
    outcome r = Load(ref.bytes, ref.name);
    ASSERT_TRUE(r.loaded);
    ExpectTheReferenceRecord(r.airport, ref);
}

// The member of the record `expected` whose name is `name` (a member of tm_airport_pd) set to its default.
void ResetMember(tm_airport_pd& airport, const tmmember_desc& member) {
    if (member.IsCompound()) {
        member.Clear(&airport);
        return;
    }
    tm_airport_pd defaults;
    tmbytes value;
    member.WriteBinary(value, &defaults);
    member.ReadBinary(value.Span(), &airport);
}

// A member name with one character changed is an unknown member: it is skipped, with one warning naming
// the file, its line and the name, and the airport loads as the original without that member (a list
// empty, a value at its default). Every member of the airport in turn, and one inside a runway end.
TEST_P(DamagedAirport, MisspeltMemberNameLoadsTheOriginalWithoutItAndIsNamed) {
    const tm_airport_pd original = LoadOriginal(GetParam());
    const std::vector<std::string> lines = Lines(FileBytes(original, form::kText));
    const tmtype_desc& type = *tm_airport_pd::GetTypeDesc();
    const auto misspelt = [](std::string name) {
        char& c = name[name.size() / 2];
        c = c == 'q' ? 'x' : 'q';
        return name;
    };
    for (uint64_t m = 0; m <= type.MemberCount(); ++m) {
        // The last round: the threshold of the first runway end.
        const bool nested = m == type.MemberCount();
        const std::string name = nested ? "threshold" : std::string(type.Member(m).name.View());
        SCOPED_TRACE(name);
        size_t at = lines.size();
        for (size_t i = 0; i < lines.size() && at == lines.size(); ++i) {
            if (lines[i].find("][" + name + "][") != std::string::npos &&
                (nested || lines[i].rfind("        <[", 0) == 0))
                at = i;
        }
        if (at == lines.size()) {
            ASSERT_TRUE(nested);
            continue;  // an airport without runways
        }
        std::vector<std::string> damaged = lines;
        const std::string wrong = misspelt(name);
        damaged[at].replace(damaged[at].find("][" + name + "][") + 2, name.size(), wrong);
        tm_airport_pd expected = original;
        if (nested) {
            expected.runway_pairs[0].runway_pair[0].threshold = {};
        } else {
            ResetMember(expected, type.Member(m));
        }
        const reference ref = Reference(expected, form::kText, Name());

        outcome r = Load(Join(damaged), Name());
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.lines, std::vector<std::string>{"WARNING:  " + Name() + ":" + std::to_string(at + 1) +
                                                    ":  unknown key '" + wrong + "' skipped"});
        ExpectTheReferenceRecord(r.airport, ref);
    }
}

INSTANTIATE_TEST_SUITE_P(RealAirports, DamagedAirport, ::testing::Values("lsgy", "nffn"));

}  // namespace

}  // namespace tm_airport_pd_damaged_test
