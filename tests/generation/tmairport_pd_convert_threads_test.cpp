// Conversions are deterministic: the sample airport, LSGY and NFFN converted one after another, then six at
// once (each twice) on thread pools of one and of eight workers, write the same bytes of every file (each
// scene part's ".tmb" and ".tgi" text, the ".toc", the ".wad"). The pools compare the records uncompressed
// (every byte of them shows, and compressing is most of the time otherwise); the first conversions also write
// the compressed files twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tmsysthread_pool.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_resources.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmconvert_test_util.h"
#include "tests/reflection/tm2file_test_util.h"

namespace tmairport_pd_convert_threads_test {

namespace {

tmfilename Path(const std::filesystem::path& path) {
    return tmfilename::InitFromString8(path.string());
}

struct airport_input {
    std::filesystem::path tap;
    const char* name;
};

const airport_input kAirports[] = {
    {std::filesystem::path(TM_SOURCE_DIR) / "examples/sample_airport/sample.tap", "sample"},
    {std::filesystem::path(TM_TEST_DATA_DIR) / "airportdata/lsgy.tap", "lsgy"},
    {std::filesystem::path(TM_TEST_DATA_DIR) / "airportdata/nffn.tap", "nffn"},
};

// Converts the airport and writes its files into a fresh folder; the bytes of every file.
convert_test::airport_files ConvertAndSave(const airport_input& airport, const tmfilename& resources,
                                           const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    tmairport_pd_convert_state state;
    tmairport_pd_scene scene;
    EXPECT_TRUE(ConvertAirport(state, tmstring16::InitFromCString(airport.name), Path(airport.tap),
                               tmairport_pd_convert_settings{}, resources, scene));
    return convert_test::SaveConvertedAirport(scene, folder, false);
}

TEST(ConvertThreads, SameBytesOneAfterAnotherAndOnPoolsOfOneAndEightWorkers) {
    scratch_folder scratch;
    tmfilename resources = Path(scratch.path / "resources");
    resources.AppendString8("/");
    ASSERT_TRUE(SaveResourceMeshes(resources));
    log_capture log;

    std::vector<convert_test::airport_files> reference;
    for (const airport_input& airport : kAirports) {
        reference.push_back(
            ConvertAndSave(airport, resources, scratch.path / ("alone_" + std::string(airport.name))));
        const convert_test::airport_files& files = reference.back();
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(files.tmb[i].empty()) << airport.name;
        EXPECT_FALSE(files.toc.empty()) << airport.name;
        EXPECT_FALSE(files.wad.empty()) << airport.name;
        // The compressed files as the converter writes them, twice.
        convert_test::airport_files compressed[2];
        for (int run = 0; run < 2; ++run) {
            const std::filesystem::path folder =
                scratch.path / ("compressed_" + std::string(airport.name) + std::to_string(run));
            std::filesystem::create_directories(folder);
            tmairport_pd_convert_state state;
            tmairport_pd_scene scene;
            ASSERT_TRUE(ConvertAirport(state, tmstring16::InitFromCString(airport.name), Path(airport.tap),
                                       tmairport_pd_convert_settings{}, resources, scene));
            compressed[run] = convert_test::SaveConvertedAirport(scene, folder);
        }
        EXPECT_TRUE(compressed[0] == compressed[1]) << airport.name;
        EXPECT_FALSE(compressed[0] == files) << airport.name;  // they are the compressed forms
    }

    for (const uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        std::unique_ptr<tmsysthread_pool> pool = tmsysthread_pool::Create(0, 0, workers, 16, workers);
        ASSERT_TRUE(pool);
        ASSERT_EQ(pool->WorkerCount(tmsysthread_pool::kBackgroundLow), workers);
        constexpr int kJobs = 6;
        std::vector<convert_test::airport_files> results(kJobs);
        std::vector<tmsysthread_job_handle> jobs;
        for (int k = 0; k < kJobs; ++k) {
            jobs.push_back(tmsysthread_job::Create());
            const std::filesystem::path folder =
                scratch.path / ("pool" + std::to_string(workers) + "_" + std::to_string(k));
            convert_test::airport_files* out = &results[k];
            const airport_input* airport = &kAirports[k % 3];
            ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow,
                                               jobs.back().get(),
                                               [out, airport, &resources, folder](uint64_t) {
                                                   *out = ConvertAndSave(*airport, resources, folder);
                                               }));
        }
        for (tmsysthread_job_handle& job : jobs) tmsysthread_job::WaitAndRelease(job);
        tmsysthread_pool::DestroyHandle(pool);
        for (int k = 0; k < kJobs; ++k) {
            const convert_test::airport_files& got = results[k];
            const convert_test::airport_files& want = reference[k % 3];
            const char* name = kAirports[k % 3].name;
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(got.tmb[i] == want.tmb[i]) << name << " scene part " << i;
                EXPECT_TRUE(got.tgi[i] == want.tgi[i]) << name << " interchange part " << i;
            }
            EXPECT_TRUE(got.toc == want.toc) << name;
            EXPECT_TRUE(got.wad == want.wad) << name;
        }
    }
}

}  // namespace

}  // namespace tmairport_pd_convert_threads_test
