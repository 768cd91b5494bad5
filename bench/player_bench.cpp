// The player controller's own costs: how soon GO sounds with a voice opened
// ahead of time, how long GO takes to get an unprepared file ready at its
// start and near its end, and what one tick costs with 4 decks and 9 pads.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "support/audio_fixtures.h"
#include "support/long_tone.h"
#include "support/player_rig.h"

namespace {

using playrig::Rig;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

enum Kind { Wav, Flac, Mp3, M4a };
const char* kExt[] = {"wav", "flac", "mp3", "m4a"};

// Ten-minute stereo files at 44.1 kHz, made once per run.
std::string tenMinutes(Kind k)
{
    static const std::string dir = fixtures::tempDir("player_bench");
    static std::map<Kind, std::string> made;
    if (made.count(k))
        return made[k];
    const std::string path = dir + "/ten." + kExt[k];
    bool ok = false;
    switch (k) {
    case Wav:
        ok = fixtures::writeLongTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 600);
        break;
    case Flac:
        ok = fixtures::writeLongTone(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 600);
        break;
    case Mp3:
        ok = fixtures::writeLongTone(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 600);
        break;
    case M4a:
        ok = fixtures::ffmpegConvert(tenMinutes(Wav), path, "-c:a aac -b:a 192k");
        break;
    }
    return made[k] = ok ? path : "";
}

// GO with the next track's voice already open: frames from the GO to the
// first non-zero sample of the rendered output (the limiter's 96-frame
// look-ahead included). Rendered in 256-frame blocks, as a device would.
void BM_GoPreparedToFirstSample(benchmark::State& state)
{
    Rig rig("bench_go");
    TrackRef t = Rig::track(rig.flat("f.wav", 5, 0.2f), "F", 5);
    std::vector<float> block(2 * 256);
    double worst = 0, sum = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.pc->stopNow();
        rig.pc->setQueue({t});
        rig.pc->queueAt = nullptr;
        rig.run(0.2); // the tick prepares the voice; the killed one drains
        rig.wait(1000);
        state.ResumeTiming();
        rig.pc->go(false);
        long frames = -1;
        for (int b = 0; b < 8 && frames < 0; ++b) {
            engine_render_offline(rig.e(), block.data(), 256);
            for (int i = 0; i < 256; ++i)
                if (block[size_t(2 * i)] != 0) {
                    frames = b * 256 + i;
                    break;
                }
        }
        if (frames < 0)
            state.SkipWithError("no sound within 8 blocks");
        worst = std::max(worst, double(frames));
        sum += double(frames);
        ++n;
    }
    state.counters["frames_to_sound"] = sum / n;
    state.counters["worst_frames"] = worst;
}
BENCHMARK(BM_GoPreparedToFirstSample)->Iterations(50)->Unit(benchmark::kMicrosecond);

// GO of a track nobody prepared: from the GO until the engine has its first
// buffer at the in point (status ready), on an engine without a device (the
// offline engine would wait for a render to take the buffer).
void BM_GoUnpreparedToReady(benchmark::State& state)
{
    const Kind k = Kind(state.range(0));
    const double at = double(state.range(1));
    const std::string path = tenMinutes(k);
    if (path.empty()) {
        state.SkipWithError("cannot make the fixture");
        return;
    }
    AudioEngine engine(engine_create());
    PlayerController pc(engine);
    for (auto _ : state) {
        TrackRef t = Rig::track(path, "T", 600);
        t->inP = at;
        auto t0 = std::chrono::steady_clock::now();
        pc.play(t, true);
        const engine_voice_handle v = pc.players.back()->voice;
        engine_voice_info i{};
        do {
            engine_voice_get_info(engine.h, v, &i);
        } while (i.status == 1 && seconds(std::chrono::steady_clock::now() - t0) < 30);
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - t0));
        if (i.status != 2 && i.status != 3)
            state.SkipWithError("voice did not become ready");
        state.PauseTiming();
        pc.shutdown();
        engine_wait_idle(engine.h, 10000);
        state.ResumeTiming();
    }
    state.SetLabel(std::string(kExt[k]) + ", 10 min at 44.1 kHz, from " + (at > 0 ? "9:50" : "0:00"));
    engine_destroy(engine.h);
}
BENCHMARK(BM_GoUnpreparedToReady)
    ->ArgsProduct({{Wav, Flac, Mp3, M4a}, {0, 590}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// One controller tick with 4 decks and 9 pads sounding and the next track
// prepared and armed.
void BM_TickFourDecksNinePads(benchmark::State& state)
{
    Rig rig("bench_tick");
    PlayerController& pc = *rig.pc;
    const std::string music = rig.flat("m.wav", 60, 0.05f);
    std::vector<TrackRef> q;
    for (int i = 0; i < 5; ++i)
        q.push_back(Rig::track(music, QString::number(i), 60));
    pc.setQueue(q);
    pc.xfade = 50; // older decks keep sounding while they fade
    for (int i = 0; i < 4; ++i) {
        pc.go(true);
        rig.run(0.1);
    }
    double dur = 0;
    pc.fxFade = 50;
    // One 40 s sound shared by the nine pads: the timed ticks cover 22 s.
    const std::string effect = rig.flat("p.wav", 40, 0.05f);
    engine_clip* clip = engine_clip_load(rig.e(), effect.c_str(), &dur, 600);
    for (int n = 0; n < 9; ++n) {
        pc.fx[size_t(n)]->filePath = QString::fromStdString(effect);
        pc.fx[size_t(n)]->sample = clip;
        pc.playFx(n);
        rig.run(1.0 / 30); // a stop before the start would end a pad at once
    }
    rig.run(0.1);
    int sounding = 0;
    for (auto& p : pc.fx)
        sounding += p->isPlaying();
    if (pc.players.size() != 4 || sounding != 9) {
        state.SkipWithError(
            ("not 4 decks and 9 pads: " + std::to_string(pc.players.size()) + " and " + std::to_string(sounding))
                .c_str());
        return;
    }
    std::vector<float> block(2 * playrig::kTickFrames);
    long k = 0;
    for (auto _ : state) {
        pc.tick();
        if (++k % 30 == 0) { // keep the engine moving, untimed
            state.PauseTiming();
            engine_render_offline(rig.e(), block.data(), playrig::kTickFrames);
            state.ResumeTiming();
        }
    }
    int stillSounding = 0;
    for (auto& p : pc.fx)
        stillSounding += p->isPlaying();
    state.counters["decks_at_end"] = double(pc.players.size());
    state.counters["pads_at_end"] = stillSounding;
    pc.shutdown();
    for (auto& p : pc.fx)
        p->sample = nullptr;
    engine_clip_release(clip);
}
BENCHMARK(BM_TickFourDecksNinePads)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
