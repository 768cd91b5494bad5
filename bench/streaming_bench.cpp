// Streaming speed: how fast the loader refills a segment ring (as a multiple
// of real time), and how long a voice takes from engine_voice_create to ready
// when it starts at the start or near the end of a long WAV, FLAC, MP3 or M4A.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/decoder.h"
#include "engine/engine_internal.h"
#include "engine/streaming.h"
#include "support/audio_fixtures.h"

namespace {

enum Kind { Wav, Flac, Mp3, M4a };
const char* kExt[] = {"wav", "flac", "mp3", "m4a"};
const int kFormat[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III};

// A stereo tone written in pieces, so a ten-minute file needs little memory.
std::string longFile(Kind k, int rate, int seconds)
{
    static std::string dir = fixtures::tempDir("streaming_bench");
    static std::map<std::string, std::string> made;
    std::string key = std::string(kExt[k]) + "_" + std::to_string(rate) + "_" + std::to_string(seconds);
    if (made.count(key))
        return made[key];
    std::string path = dir + "/" + key + "." + kExt[k];
    if (k == M4a) {
        std::string wav = longFile(Wav, rate, seconds);
        return made[key] = fixtures::ffmpegConvert(wav, path, "-c:a aac -b:a 192k") ? path : "";
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = kFormat[k];
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf)
        return made[key] = "";
    long total = (long)seconds * rate;
    for (long at = 0; at < total; at += 8192) {
        long n = std::min<long>(8192, total - at);
        const std::vector<float> piece =
            fixtures::tone(rate, 2, double(n) / rate, 440.0, 0.3, 2 * M_PI * 440.0 * double(at) / rate);
        sf_writef_float(sf, piece.data(), n);
    }
    sf_close(sf);
    return made[key] = path;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Loader fill rate: a fresh voice's segment, from its first written frame
// until its ring is full (the open itself is not counted). Counter x_realtime
// = seconds of audio per second of loader work.
void BM_LoaderFill(benchmark::State& state)
{
    Kind k = (Kind)state.range(0);
    int rate = (int)state.range(1);
    std::string path = longFile(k, rate, 120);
    engine_context* e = engine_create_offline(48000);
    engine_voice_options o{};
    double audio = 0, work = 0;
    int n = 0;
    for (auto _ : state) {
        o.start_s = 5.0 * (n++ % 20);
        engine_voice_handle h = engine_voice_create(e, path.c_str(), &o);
        engine_voice& v = e->voices[(h & 0xFF) - 1];
        int idx;
        while ((idx = v.next_pending.load()) < 0 && (idx = v.pending_segment.load()) < 0) {
        }
        engine_segment& s = v.segments[idx];
        int64_t w0;
        while ((w0 = s.written.load()) == 0) {
        }
        auto t0 = std::chrono::steady_clock::now();
        int64_t w1;
        while ((w1 = s.written.load()) < ENGINE_SEGMENT_FRAMES - 8192 && !s.eof.load()) {
        }
        double dt = seconds(std::chrono::steady_clock::now() - t0);
        state.SetIterationTime(dt);
        audio += (double)(w1 - w0) / 48000;
        work += dt;
        engine_voice_release(e, h);
        std::vector<float> out(2 * 256);
        engine_render_offline(e, out.data(), 256);
        engine_wait_idle(e, 10000);
    }
    state.counters["x_realtime"] = audio / work;
    state.SetLabel(std::string(kExt[k]) + " " + std::to_string(rate) + " Hz");
    engine_destroy(e);
}
BENCHMARK(BM_LoaderFill)
    ->Args({Wav, 48000})
    ->Args({Flac, 48000})
    ->Args({Mp3, 48000})
    ->Args({Wav, 44100})
    ->Args({Flac, 44100})
    ->Args({Mp3, 44100})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// From engine_voice_create to status 2 (ready) on an engine without a device,
// for a voice that starts at the file's start or 10 s before the end of a
// ten-minute file. The file has been opened before (as the prepared next
// track or the analysis opened it); BM_Mp3FirstOpen times a first opening.
void BM_CreateToReady(benchmark::State& state)
{
    Kind k = (Kind)state.range(0);
    const int length = 600;
    const double start = (double)state.range(1);
    std::string path = longFile(k, 44100, length);
    if (path.empty()) {
        state.SkipWithError("cannot make the fixture");
        return;
    }
    engine_context* e = engine_create();
    engine_voice_options o{};
    o.start_s = start;
    engine_analysis_result r{};
    engine_analyze_file(path.c_str(), &r, nullptr, 0, nullptr);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine_voice_handle h = engine_voice_create(e, path.c_str(), &o);
        engine_voice_info i{};
        do {
            engine_voice_get_info(e, h, &i);
        } while (i.status == 1 && seconds(std::chrono::steady_clock::now() - t0) < 30);
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - t0));
        if (i.status != 2)
            state.SkipWithError("voice did not become ready");
        state.PauseTiming();
        engine_voice_release(e, h);
        engine_wait_idle(e, 10000);
        state.ResumeTiming();
    }
    char label[96];
    snprintf(label, sizeof label, "%s, 10 min at 44.1 kHz, start at %d:%02d", kExt[k], (int)start / 60,
             (int)start % 60);
    state.SetLabel(label);
    engine_destroy(e);
}
BENCHMARK(BM_CreateToReady)
    ->Args({Wav, 0})
    ->Args({Wav, 590})
    ->Args({Flac, 0})
    ->Args({Flac, 590})
    ->Args({Mp3, 0})
    ->Args({Mp3, 590})
    ->Args({M4a, 0})
    ->Args({M4a, 590})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The first opening of a ten-minute MP3: the scan that makes its seek index
// and finds its true length. A fresh copy each time, so nothing is known of it.
void BM_Mp3FirstOpen(benchmark::State& state)
{
    std::string path = longFile(Mp3, 44100, 600);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = path + "." + std::to_string(n++) + ".mp3";
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        engine_decoder* d = nullptr;
        if (engine_decoder_open(copy.c_str(), 1, &d) != 0)
            state.SkipWithError("cannot open");
        engine_decoder_close(d);
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Mp3FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
