// Soak of the output path: 8 looping file voices and pads fired over them,
// played through a private PulseAudio server's null sink for a long time
// (600 s unless QUORLA_SOAK_SECONDS says otherwise). Reports the mixer's
// underruns, the server's underflows of our stream, and whether the output
// was ever lost. Not part of the test run: start it by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/output_device.h"
#include "engine/output_pulse.h"
#include "support/audio_fixtures.h"
#include "support/pulse_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double soakSeconds() {
    const char* s = std::getenv("QUORLA_SOAK_SECONDS");
    double v = s ? std::atof(s) : 600.0;
    return v > 0 ? v : 600.0;
}

void BM_OutputSoak(benchmark::State& state) {
    const std::string missing = pulsetest::missingTools();
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    pulsetest::PulseServer server;
    std::string why;
    if (!server.start(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const pulsetest::NullSink sink{"quorla_soak", "Loa soak", 48000};
    if (server.loadNullSink(sink) < 0) {
        state.SkipWithError("null sink could not be loaded");
        return;
    }
    server.useInThisProcess();

    // Music at the sink's rate and at 44.1 kHz (resampled), pads short.
    const std::string dir = fixtures::tempDir("soak");
    std::vector<std::string> music, pads;
    for (int k = 0; k < 8; ++k) {
        const int rate = k % 2 ? 44100 : 48000;
        music.push_back(dir + "/music" + std::to_string(k) + ".wav");
        fixtures::writeTone(music.back(), fixtures::Format::Wav, rate, 2, 20.0 + k, 110.0 * (k + 1), 0.05);
    }
    for (int k = 0; k < 3; ++k) {
        pads.push_back(dir + "/pad" + std::to_string(k) + ".wav");
        fixtures::writeTone(pads.back(), fixtures::Format::Wav, 48000, 2, 1.5, 880.0 + 220 * k, 0.05);
    }

    const double seconds = soakSeconds();
    int32_t underruns = 0, underflows = 0, lost = 0, callbacks = 0, padPresses = 0;
    for (auto _ : state) {
        engine_context* e = engine_create();
        if (!e || engine_open_output(e, sink.description.c_str(), 0) != 0) {
            state.SkipWithError("the null sink could not be opened");
            engine_destroy(e);
            break;
        }
        std::vector<engine_voice_handle> voices;
        for (auto& m : music) {
            engine_voice_options opt{};
            opt.start_s = -1;
            opt.loop = 1;
            opt.fade_in_s = 0.5;
            voices.push_back(engine_voice_create(e, m.c_str(), &opt));
        }
        for (auto h : voices) engine_voice_start(e, h, 0);
        std::vector<engine_clip*> clips;
        for (auto& p : pads) clips.push_back(engine_clip_load(e, p.c_str(), nullptr, 600));

        const int32_t firstCount = e->render_count.load();
        std::vector<engine_voice_handle> sounding;
        const auto start = Clock::now();
        auto nextPad = start;
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            if (Clock::now() >= nextPad) {
                engine_clip* c = clips[static_cast<size_t>(padPresses) % clips.size()];
                if (c) sounding.push_back(engine_clip_play(e, c, -6.0));
                ++padPresses;
                nextPad += std::chrono::milliseconds(700);
            }
            // Pads that ended are released, as the application's tick does.
            for (auto it = sounding.begin(); it != sounding.end();) {
                engine_voice_info info{};
                engine_voice_get_info(e, *it, &info);
                if (info.status == 5 || info.status == 0) {
                    engine_voice_release(e, *it);
                    it = sounding.erase(it);
                } else {
                    ++it;
                }
            }
            engine_status s;
            engine_get_status(e, &s);
            if (s.state == 2) lost = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        engine_status s;
        engine_get_status(e, &s);
        underruns = s.underruns;
        if (e->device && e->device->pulse) underflows = engine_pulse_stream_underflows(e->device->pulse);
        callbacks = e->render_count.load() - firstCount;
        for (auto h : sounding) engine_voice_release(e, h);
        for (auto h : voices) engine_voice_release(e, h);
        engine_close_output(e);
        for (auto* c : clips) engine_clip_release(c);
        engine_destroy(e);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["seconds"] = seconds;
    state.counters["underruns"] = underruns;
    state.counters["stream_underflows"] = underflows;
    state.counters["output_lost"] = lost;
    state.counters["device_callbacks"] = callbacks;
    state.counters["pad_presses"] = padPresses;
}
BENCHMARK(BM_OutputSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
