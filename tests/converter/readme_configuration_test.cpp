// README's configuration reference against the configuration records themselves (their registration):
// every key the program accepts, in file order, with its type tag and default, an example value the strict
// reading takes, the platforms, and an example configuration that loads, so that README and the records
// cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter/tmairport_pd_config.h"
#include "tests/foundation/log_capture.h"

namespace {

std::string Readme() {
    std::ifstream in(TM_SOURCE_DIR "/README.md", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The cells of a table row "| a | b |", blanks around each cell dropped.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    size_t at = 1;
    for (size_t bar = row.find('|', at); bar != std::string::npos; bar = row.find('|', at)) {
        cells.push_back(Trim(row.substr(at, bar - at)));
        at = bar + 1;
    }
    return cells;
}

// The text of a cell written as one code span: "`mobile`" gives "mobile"; anything else stays as it is.
std::string Code(const std::string& cell) {
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') return cell.substr(1, cell.size() - 2);
    return cell;
}

// The rows of the table that follows the line ending with the record's name in a code span and ":" (its
// header and separator rows left out).
std::vector<std::vector<std::string>> TableOf(const std::vector<std::string>& lines,
                                              const std::string& record) {
    std::vector<std::vector<std::string>> rows;
    const std::string opening = "`" + record + "`:";
    size_t i = 0;
    while (i < lines.size() &&
           (lines[i].size() < opening.size() ||
            lines[i].compare(lines[i].size() - opening.size(), opening.size(), opening) != 0))
        ++i;
    for (++i; i < lines.size() && lines[i].empty(); ++i) {
    }
    for (i += 2; i < lines.size() && !lines[i].empty() && lines[i][0] == '|'; ++i)
        rows.push_back(Cells(lines[i]));
    return rows;
}

struct record_case {
    const tmtype_desc* type;
    const void* defaults;  // a record as constructed
    void* scratch;         // where the examples are read
};

TEST(ReadmeConfiguration, EveryKeyWithItsTypeTagDefaultAndAnExampleTheStrictReadingTakes) {
    const std::vector<std::string> lines = Lines(Readme());
    ASSERT_FALSE(lines.empty()) << "README.md not found in " << TM_SOURCE_DIR;
    const tmairport_pd_configs configs;
    const tmairport_pd_config job;
    const tmairport_pd_config_folder_pair pair;
    tmairport_pd_configs configs_read;
    tmairport_pd_config job_read;
    tmairport_pd_config_folder_pair pair_read;
    const record_case kRecords[] = {
        {tmairport_pd_configs::GetTypeDesc(), &configs, &configs_read},
        {tmairport_pd_config::GetTypeDesc(), &job, &job_read},
        {tmairport_pd_config_folder_pair::GetTypeDesc(), &pair, &pair_read},
    };
    for (const record_case& r : kRecords) {
        const std::string record(r.type->name.View());
        SCOPED_TRACE(record);
        const std::vector<std::vector<std::string>> rows = TableOf(lines, record);
        ASSERT_EQ(rows.size(), r.type->MemberCount()) << "README's table of " << record << " is not its keys";
        for (uint64_t m = 0; m < r.type->MemberCount(); ++m) {
            const tmmember_desc& member = r.type->Member(m);
            const std::string key(member.name.View());
            SCOPED_TRACE(key);
            const std::vector<std::string>& row = rows[m];
            ASSERT_EQ(row.size(), 5u) << "key | type tag | default | example | meaning";
            EXPECT_EQ(Code(row[0]), key);
            EXPECT_EQ(Code(row[1]), std::string(member.GetTypeName().View()));
            EXPECT_FALSE(row[4].empty());
            if (member.IsCompound()) {
                EXPECT_EQ(row[2], member.GetCount(r.defaults) == 0 ? "empty" : "?");
                continue;
            }
            tmstring16 value;
            member.WriteText(value, r.defaults);
            EXPECT_EQ(row[2], value.IsEmpty() ? "empty" : "`" + std::string(value.ToString8().View()) + "`");
            // The example is a value the strict reading takes: read in the writer's own form.
            const tmstring16 example = tmstring16::InitFromUtf8(Code(row[3]));
            EXPECT_TRUE(member.ParseText(r.scratch, example).IsWritersForm()) << row[3];
        }
    }
}

TEST(ReadmeConfiguration, PlatformsAreTheThreeTheProgramTakes) {
    const std::vector<std::string> lines = Lines(Readme());
    std::vector<std::string> listed;
    size_t i = 0;
    while (i < lines.size() && lines[i] != "| platform | textures |") ++i;
    for (i += 2; i < lines.size() && !lines[i].empty() && lines[i][0] == '|'; ++i)
        listed.push_back(Code(Cells(lines[i])[0]));
    std::vector<std::string> taken;
    for (const tmairport_pd_platform platform :
         {tmairport_pd_platform::kDesktop, tmairport_pd_platform::kMobile, tmairport_pd_platform::kIos})
        taken.emplace_back(AirportPdPlatformName(platform));
    EXPECT_EQ(listed, taken);
    for (const std::string& name : listed) EXPECT_TRUE(AirportPdPlatformOf(name).has_value()) << name;
}

// The example configuration of README's "Configuration" section, as a user would copy it.
TEST(ReadmeConfiguration, ExampleConfigurationLoadsStrictly) {
    const std::string readme = Readme();
    const size_t section = readme.find("\n## Configuration\n");
    ASSERT_NE(section, std::string::npos);
    const size_t begin = readme.find("```\n", section);
    ASSERT_NE(begin, std::string::npos);
    const size_t end = readme.find("```\n", begin + 4);
    ASSERT_NE(end, std::string::npos);
    const std::string example = readme.substr(begin + 4, end - begin - 4);
    log_capture log;
    tmairport_pd_configs configs;
    tmstring8 failure;
    ASSERT_TRUE(LoadAirportPdConfigsFromMemory(
        configs, {reinterpret_cast<const uint8_t*>(example.data()), example.size()},
        tmstring16::InitFromCString("README.md"), &failure))
        << failure.View() << "\n"
        << log.Text();
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
    ASSERT_EQ(configs.configs.Count(), 1u);
    ASSERT_EQ(configs.configs[0].folder_pairs.Count(), 1u);
    EXPECT_EQ(std::string(configs.configs[0].platform.View()), "desktop");
    EXPECT_FALSE(configs.world_airports_base_db_input.IsEmpty());
}

}  // namespace
