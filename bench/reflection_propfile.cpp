// Property files: loading and saving one large record (1000 outlines of 1000 points, a million points in
// all, and 50000 small light records) in text and binary form, beside the two limits of the same run: a
// bare std::from_chars scan of the numbers of the same text, and a memcpy of the same binary bytes. Every
// benchmark reports the bytes of its file per second; after the runs the time ratio of each load to its
// limit is printed. A load adds to its limit the members, their checks and the lists they grow, so the text
// load should stay within 2 x the scan and the binary load within 4 x the copy.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench/support/tm_bench_number_scan.h"
#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"
#include "tm_bench_ratio.h"

namespace {

struct tmbench_outline {
    tmstring8 material;
    int32 level = 0;
    float64 brightness = 0.5;
    tmlist<vector2_float64> points;  // longitude, latitude in degrees
    static const tmtype_desc* GetTypeDesc();
};

struct tmbench_light {
    vector3_float64 position;
    float32 intensity = 1;
    vector4_float32 color;
    uint32 group_index = 0;
    static const tmtype_desc* GetTypeDesc();
};

struct tmbench_airport {
    tmstring8 icao;
    tmstring16 name;
    float64 elevation = 0;
    tmlist<tmbench_outline> outlines;
    tmlist<tmbench_light> lights;
    static const tmtype_desc* GetTypeDesc();
};

}  // namespace

TM_RECORD_BEGIN(tmbench_outline)
    TM_MEMBER(material)
    TM_MEMBER(level)
    TM_MEMBER(brightness)
    TM_MEMBER(points)
TM_RECORD_END()

TM_RECORD_BEGIN(tmbench_light)
    TM_MEMBER(position)
    TM_MEMBER(intensity)
    TM_MEMBER(color)
    TM_MEMBER(group_index)
TM_RECORD_END()

TM_RECORD_BEGIN(tmbench_airport)
    TM_MEMBER(icao)
    TM_MEMBER(name)
    TM_MEMBER(elevation)
    TM_MEMBER(outlines)
    TM_MEMBER(lights)
TM_RECORD_END()

namespace {

constexpr int kOutlines = 1000;
constexpr int kPointsPerOutline = 1000;
constexpr int kLights = 50000;

const tmbench_airport& Airport() {
    static const tmbench_airport airport = [] {
        std::mt19937_64 random(2106);
        std::uniform_real_distribution<double> offset(-0.02, 0.02);
        std::uniform_real_distribution<float> unit(0, 1);
        tmbench_airport a;
        a.icao.AssignName("LSZH");
        a.name.AssignString8("Zurich");
        a.elevation = 432;
        a.outlines.Reserve(kOutlines);
        for (int i = 0; i < kOutlines; ++i) {
            tmbench_outline& outline = *a.outlines.AddDefault();
            outline.material.AssignName("asphalt");
            outline.level = i % 7;
            outline.points.Reserve(kPointsPerOutline);
            for (int k = 0; k < kPointsPerOutline; ++k)
                outline.points.Add({8.55 + offset(random), 47.46 + offset(random)});
        }
        a.lights.Reserve(kLights);
        for (int i = 0; i < kLights; ++i) {
            tmbench_light& light = *a.lights.AddDefault();
            light.position = {8.55 + offset(random), 47.46 + offset(random), 430 + 10 * offset(random)};
            light.intensity = unit(random);
            light.color = {unit(random), unit(random), unit(random), 1};
            light.group_index = static_cast<uint32>(i % 16);
        }
        return a;
    }();
    return airport;
}

tmobject_ref SourceRef() {
    return {tmbench_airport::GetTypeDesc(), const_cast<tmbench_airport*>(&Airport())};
}

const tmbytes& TextFile() {
    static const tmbytes bytes = [] {
        tmstring16 text;
        tm2file::WriteText(text, SourceRef());
        tmbytes utf8;
        Utf16ToUtf8(text.View(), utf8);
        return utf8;
    }();
    return bytes;
}

const tmbytes& BinaryFile() {
    static const tmbytes bytes = [] {
        tmbytes out;
        tm2file::WriteBinary(out, SourceRef());
        return out;
    }();
    return bytes;
}

void Load(benchmark::State& state, const tmbytes& file_bytes) {
    tm2file file;
    file.buffer.AppendBytes(file_bytes.data, file_bytes.Size());
    for (auto _ : state) {
        tmbench_airport airport;
        // The context's own buffer: parsed in place, as after LoadFile's read.
        if (!file.LoadFromMemory(file.buffer.Span(), tmstring16(), TmObjectRef(airport)))
            state.SkipWithError("load");
        benchmark::DoNotOptimize(airport.outlines.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes.Size()));
}

void BM_TextLoad(benchmark::State& state) {
    Load(state, TextFile());
}
void BM_BinaryLoad(benchmark::State& state) {
    Load(state, BinaryFile());
}

// The text form built and encoded as SaveFileText does, without the disk.
void BM_TextSave(benchmark::State& state) {
    for (auto _ : state) {
        tmstring16 text = tmstring16::InitReserve(32768);
        tm2file::WriteText(text, SourceRef());
        tmbytes utf8;
        Utf16ToUtf8(text.View(), utf8);
        benchmark::DoNotOptimize(utf8.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TextFile().Size()));
}

void BM_BinarySave(benchmark::State& state) {
    for (auto _ : state) {
        tmbytes out;
        tm2file::WriteBinary(out, SourceRef());
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BinaryFile().Size()));
}

// The limit of the text load: from_chars over every number of the same text, nothing else.
void BM_FromCharsScan(benchmark::State& state) {
    TmBenchFromCharsScan(state, TextFile());
}

// The limit of the binary load: a copy of the same bytes.
void BM_Memcpy(benchmark::State& state) {
    const tmbytes& bytes = BinaryFile();
    tmbytes copy = tmbytes::InitFill(bytes.Size(), 0);
    for (auto _ : state) {
        std::memcpy(copy.data, bytes.data, bytes.Size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.Size()));
}

BENCHMARK(BM_TextLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinarySave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("text file %.1f MB, binary file %.1f MB\n", static_cast<double>(TextFile().Size()) / 1e6,
                static_cast<double>(BinaryFile().Size()) / 1e6);
    return TmBenchRunWithRatios(argc, argv,
                                {{"BM_TextLoad", "BM_FromCharsScan"}, {"BM_BinaryLoad", "BM_Memcpy"}});
}
