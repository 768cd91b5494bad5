// Mixer cost of one 256-frame block with all 48 voices playing, as a multiple
// of real time on one core (goal: at least 500×). Voices play from memory so
// that only the mixer is measured, not the loader's disk reads; each reads its
// own part of the sound, as voices streaming different files would.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/mixer_harness.h"

using namespace mixtest;

namespace {

constexpr int kBlocks = 5000; // 26.7 s of audio: every voice plays throughout

// fading: every voice also runs a command fade, so the per-chunk gain work
// (sines, the fade law) is paid on every chunk.
void renderBlocks(benchmark::State& state, bool fading)
{
    Engine e = offline();
    engine_clip* clip = makeClip(sine(35.0, 441.0, 0.02f));
    std::vector<engine_voice_handle> voices;
    for (int i = 0; i < ENGINE_MAX_VOICES; ++i) {
        auto o = options(i % 6 == 0 ? 1 : 0);
        o.gain_db = -0.25 * i;
        o.fade_in_s = 0.05;
        o.fade_out_s = 1.0;
        voices.push_back(memoryVoice(e.get(), clip, o, 0.0, int64_t(i) * 4801));
        engine_voice_start(e.get(), voices.back(), fading ? 30.0 : 0.0);
    }
    engine_set_duck(e.get(), 1);
    engine_set_master_db(e.get(), -2.0);
    std::vector<float> out(ENGINE_BLOCK * 2);
    engine_render_offline(e.get(), out.data(), ENGINE_BLOCK); // starts every voice

    for (auto _ : state) {
        engine_render_offline(e.get(), out.data(), ENGINE_BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    engine_voice_info i{};
    engine_voice_get_info(e.get(), voices.back(), &i);
    if (i.status != 3)
        state.SkipWithError("a voice stopped playing during the benchmark");
    state.counters["x_realtime"] =
        benchmark::Counter(double(ENGINE_BLOCK) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
    engine_clip_release(clip);
}

void BM_MixerBlock48Voices(benchmark::State& state)
{
    renderBlocks(state, false);
}
void BM_MixerBlock48VoicesFading(benchmark::State& state)
{
    renderBlocks(state, true);
}

BENCHMARK(BM_MixerBlock48Voices)
    ->Iterations(kBlocks)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerBlock48VoicesFading)
    ->Iterations(kBlocks)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
