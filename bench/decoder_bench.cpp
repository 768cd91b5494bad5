// Decoder and resampler throughput, as multiples of real time ("x_realtime":
// seconds of sound produced per second of wall time, one thread).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/resampler.h"
#include "support/audio_fixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 30;

// Thirty seconds of music-like material: a few partials and some noise,
// so the lossy encoders spend bits as they would on a song.
const std::string& fixtureDir()
{
    // Made on the first call and shared by all the benchmarks here; each asks for its path before
    // its timing loop, so the encoding is never measured.
    static const std::string dir = [] {
        std::string d = fixtures::tempDir("decoder_bench");
        const size_t frames = (size_t)(kSeconds * kRate);
        std::vector<float> v(2 * frames);
        // A fixed seed repeats the same noise on every run, which keeps results comparable.
        std::mt19937 rng(7);
        std::normal_distribution<float> n(0, 0.03f);
        for (size_t i = 0; i < frames; ++i) {
            double t = (double)i / kRate;
            // The amplitudes add up to at most 0.35, leaving the noise ample room below full
            // scale.
            double s = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 331 * t)
                + 0.05 * std::sin(2 * M_PI * 1760 * t * (1 + 0.01 * std::sin(t)));
            v[2 * i] = (float)s + n(rng);
            // Quieter and with its own noise, so the two channels are not identical.
            v[2 * i + 1] = (float)(0.8 * s) + n(rng);
        }
        fixtures::writeSignal(d + "/a.wav", fixtures::Format::Wav, kRate, 2, v);
        fixtures::writeSignal(d + "/a.flac", fixtures::Format::Flac, kRate, 2, v);
        fixtures::writeSignal(d + "/a.mp3", fixtures::Format::Mp3, kRate, 2, v);
        // Converted from the WAV, which must therefore be written first.
        fixtures::ffmpegConvert(d + "/a.wav", d + "/a.m4a", "-c:a aac -b:a 256k");
        return d;
    }();
    return dir;
}

// Each iteration times a whole pass: open, decode to the end, close.
void decodeFile(benchmark::State& state, const char* name)
{
    const std::string path = fixtureDir() + "/" + name;
    std::vector<float> buf(2 * 8192);
    double seconds = 0;
    for (auto _ : state) {
        engine_decoder* d = nullptr;
        if (engine_decoder_open(path.c_str(), 1, &d) != 0) {
            state.SkipWithError("cannot open the fixture");
            return;
        }
        int64_t frames = 0, got;
        // The count is in stereo frames, so 8192 of them fill the 16384 floats; zero or a negative
        // result ends the pass.
        while ((got = engine_decoder_read_stereo(d, buf.data(), 8192)) > 0)
            frames += got;
        // The rate is asked of the decoder, so this must come before the close. At 44100 Hz,
        // 1323000 frames add 30 seconds.
        seconds += (double)frames / engine_decoder_rate(d);
        engine_decoder_close(d);
    }
    // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time: ten passes
    // of 30 seconds in half a second give 600.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_DecodeWav(benchmark::State& s)
{
    decodeFile(s, "a.wav");
}
void BM_DecodeFlac(benchmark::State& s)
{
    decodeFile(s, "a.flac");
}
void BM_DecodeMp3(benchmark::State& s)
{
    decodeFile(s, "a.mp3");
}
void BM_DecodeM4a(benchmark::State& s)
{
    decodeFile(s, "a.m4a");
}
BENCHMARK(BM_DecodeWav)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFlac)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeM4a)->UseRealTime()->Unit(benchmark::kMillisecond);

// 44.1 -> 48 kHz from the WAV, whose decoding costs next to nothing beside
// the filter; the seek (and its ring set-up) is timed with each pass.
void BM_Resample44to48(benchmark::State& state)
{
    const std::string path = fixtureDir() + "/a.wav";
    engine_decoder* d = nullptr;
    if (engine_decoder_open(path.c_str(), 1, &d) != 0) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    engine_resampler r{};
    engine_resampler_init(&r, kRate, 48000);
    std::vector<float> buf(2 * 8192);
    double seconds = 0;
    for (auto _ : state) {
        // The decoder and resampler are shared by all passes; without going back to the start, a
        // second pass would find the file already read to its end.
        engine_resampler_seek(&r, d, 0);
        int64_t frames = 0, got;
        while ((got = engine_resampler_read(&r, d, buf.data(), 8192)) > 0)
            frames += got;
        // Counted at the output rate: 30 seconds of sound come out as about 1440000 frames, not
        // the 1323000 that went in.
        seconds += (double)frames / 48000;
    }
    engine_resampler_free(&r);
    engine_decoder_close(d);
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample44to48)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
