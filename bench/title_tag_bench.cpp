// The title of a recorder's unfinished WAV: a data size of 0xFFFFFFF0 and 10
// GiB of zeros (sparse). Reading the title must read only chunk headers;
// budget 100 ms. No outside tool beside it: the usual one (ffprobe) walks the
// zeros as FFmpeg does, which took most of an hour.
#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "support/audio_fixtures.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr double kBudgetMs = 100;

void BM_HugeWavTitle(benchmark::State& state)
{
    const std::string dir = fixtures::tempDir("title_bench");
    const std::string path = dir + "/REC_0001.wav";
    if (!fixtures::writeHugeWav(path, "Phát biểu khai mạc", 10ull << 30)) {
        state.SkipWithError("no fixture");
        return;
    }
    double worstMs = 0;
    for (auto _ : state) {
        char buf[1024];
        const auto t0 = std::chrono::steady_clock::now();
        const int n = engine_read_title_tag(path.c_str(), buf, sizeof buf);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worstMs = std::max(worstMs, ms);
        if (n <= 0)
            state.SkipWithError("no title");
    }
    std::filesystem::remove_all(dir);
    state.counters["worst_ms"] = worstMs;
    state.counters["budget_ms"] = kBudgetMs;
    std::printf("huge WAV title: worst %.3f ms, budget %.0f ms\n", worstMs, kBudgetMs);
}
BENCHMARK(BM_HugeWavTitle)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
