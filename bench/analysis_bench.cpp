// File analysis against `ffmpeg -af ebur128=peak=true` on the same 5-minute
// files (FLAC and MP3, made here): both decode the file and measure loudness
// and true peak, so the ratio shows what our one pass costs in comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/audio_fixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 300;

// Something shaped like mastered pop music: a pink-ish bed, a bass line,
// a kick every half second and hi-hat noise, pushed through a soft clipper
// and scaled to a -0.3 dBFS peak, so that loud passages (and with them the
// true-peak interpolation) are as frequent as in real tracks.
std::vector<float> musicLike()
{
    const size_t frames = (size_t)(kSeconds * kRate);
    std::vector<float> out(frames * 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    double pink[2][3] = {};
    double top = 0;
    std::vector<double> tmp(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = (double)i / kRate;
        const double beat = std::fmod(t, 0.5);
        const double kick = 0.9 * std::exp(-beat * 18) * std::sin(2 * M_PI * (50 + 80 * std::exp(-beat * 30)) * beat);
        const double bass = 0.3 * std::sin(2 * M_PI * (55 + 27.5 * (int(t / 2) % 3)) * t);
        const double hatEnv = std::exp(-std::fmod(t + 0.25, 0.5) * 60);
        const double section = 0.6 + 0.4 * std::sin(2 * M_PI * t / 40); // verses and choruses
        for (int c = 0; c < 2; ++c) {
            const double w = u(rng);
            double* b = pink[c];
            b[0] = 0.99765 * b[0] + w * 0.0990460;
            b[1] = 0.96300 * b[1] + w * 0.2965164;
            b[2] = 0.57000 * b[2] + w * 1.0526913;
            const double bed = 0.12 * (b[0] + b[1] + b[2] + w * 0.1848);
            const double v = std::tanh(1.6 * (section * bed + kick + bass + 0.25 * hatEnv * u(rng)));
            tmp[2 * i + c] = v;
            top = std::max(top, std::fabs(v));
        }
    }
    const double g = std::pow(10.0, -0.3 / 20) / top;
    for (size_t j = 0; j < tmp.size(); ++j)
        out[j] = (float)(tmp[j] * g);
    return out;
}

struct Files {
    std::string flac, mp3;
};

const Files& files()
{
    static const Files f = [] {
        const std::string dir = fixtures::tempDir("analysis_bench");
        Files r{dir + "/music.flac", dir + "/music.mp3"};
        const std::vector<float> s = musicLike();
        if (!fixtures::writeSignal(r.flac, fixtures::Format::Flac, kRate, 2, s)
            || !fixtures::writeSignal(r.mp3, fixtures::Format::Mp3, kRate, 2, s)) {
            std::fprintf(stderr, "cannot write the benchmark files in %s\n", dir.c_str());
            std::exit(1);
        }
        return r;
    }();
    return f;
}

const std::string& pathOf(int which)
{
    return which == 0 ? files().flac : files().mp3;
}
const char* nameOf(int which)
{
    return which == 0 ? "FLAC" : "MP3";
}

// Seconds per run, by file and by side, for the summary after the run.
std::map<int, double> ours, theirs;

void BM_Analysis(benchmark::State& state)
{
    const int which = (int)state.range(0);
    const std::string& path = pathOf(which);
    std::vector<float> waveform(1200);
    engine_analysis_result r{};
    for (auto _ : state) {
        if (engine_analyze_file(path.c_str(), &r, waveform.data(), 1200, nullptr) != 0) {
            state.SkipWithError("analysis failed");
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(std::string(nameOf(which)) + " " + std::to_string(r.integrated_lufs).substr(0, 6) + " LUFS "
                   + std::to_string(r.true_peak_db).substr(0, 5) + " dBTP");
}

void BM_Ffmpeg(benchmark::State& state)
{
    const int which = (int)state.range(0);
    const std::string cmd = "ffmpeg -hide_banner -nostats -threads 1 -i '" + pathOf(which)
        + "' -af ebur128=peak=true -f null - >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.SetLabel(nameOf(which));
}

BENCHMARK(BM_Analysis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Ffmpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Keeps the console output and notes each run's real time per iteration.
class Recorder : public benchmark::ConsoleReporter {
public:
    Recorder() : ConsoleReporter(OO_Tabular) {} // plain text: the output is usually kept in a log
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const double s = run.real_accumulated_time / (double)run.iterations;
            const std::string name = run.benchmark_name();
            const int which = name.find("/1") != std::string::npos ? 1 : 0;
            (name.rfind("BM_Analysis", 0) == 0 ? ours : theirs)[which] = s;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    files(); // made before anything is timed
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();
    std::printf("\n5-minute file   analysis     ffmpeg ebur128   ffmpeg / analysis\n");
    for (int which : {0, 1}) {
        if (!ours.count(which) || !theirs.count(which))
            continue;
        std::printf("%-14s  %8.1f ms  %10.1f ms      %6.2fx\n", nameOf(which), ours[which] * 1e3, theirs[which] * 1e3,
                    theirs[which] / ours[which]);
    }
    return 0;
}
