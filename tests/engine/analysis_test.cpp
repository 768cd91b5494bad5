// File analysis checked against libebur128 as an independent oracle on the
// same decoded samples, and against figures worked out from the signals.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "support/audio_fixtures.h"

namespace {

using fixtures::Format;

const std::string& dir() {
    static const std::string d = fixtures::tempDir("analysis");
    return d;
}

double dbToAmp(double db) { return std::pow(10.0, db / 20); }

// Stereo (or mono) signal built from pieces appended one after another.
struct Signal {
    Signal(int rate, int channels) : rate(rate), channels(channels) {}

    int rate;
    int channels;
    std::vector<float> s;  // interleaved

    // A sine on the given channels (bit 0 left, bit 1 right; mono ignores it).
    Signal& sine(double seconds, double freq, double peakDb, int mask = 3, double phase = 0) {
        for (const float v : fixtures::tone(rate, 1, seconds, freq, dbToAmp(peakDb), phase))
            for (int c = 0; c < channels; ++c) s.push_back(channels == 1 || (mask >> c & 1) ? v : 0.0f);
        return *this;
    }
    Signal& silence(double seconds) {
        s.insert(s.end(), (size_t)std::llround(seconds * rate) * channels, 0.0f);
        return *this;
    }
    // Pink-ish noise (white noise through Kellet's economy filter), scaled
    // so its largest sample has the given level.
    Signal& pink(double seconds, double peakDb, unsigned seed = 7) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        const size_t n = (size_t)std::llround(seconds * rate) * channels;
        std::vector<double> v(n);
        double b[2][3] = {};
        double top = 0;
        for (size_t i = 0; i < n; ++i) {
            double* st = b[i % channels];
            const double w = u(rng);
            st[0] = 0.99765 * st[0] + w * 0.0990460;
            st[1] = 0.96300 * st[1] + w * 0.2965164;
            st[2] = 0.57000 * st[2] + w * 1.0526913;
            v[i] = st[0] + st[1] + st[2] + w * 0.1848;
            top = std::max(top, std::fabs(v[i]));
        }
        const double g = dbToAmp(peakDb) / top;
        for (double x : v) s.push_back((float)(x * g));
        return *this;
    }
    // The given values as frames, the same on every channel.
    Signal& frames(std::initializer_list<float> values) {
        for (float v : values) s.insert(s.end(), (size_t)channels, v);
        return *this;
    }
    // Drum-like hits: noise with a fast exponential decay (time constant in
    // frames), driven into clipping at full scale; the right channel 2 dB down.
    Signal& hits(int count, double spacing, double decayFrames, unsigned seed = 3) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> nd(0, 0.7);
        const int n = (int)std::lround(spacing * rate);
        for (int h = 0; h < count; ++h)
            for (int i = 0; i < n; ++i) {
                const double v = std::clamp(nd(rng) * std::exp(-i / decayFrames), -1.0, 1.0);
                for (int c = 0; c < channels; ++c) s.push_back((float)(c == 1 ? v * 0.8 : v));
            }
        return *this;
    }
    // A square wave alternating between +a and -a every half period.
    Signal& square(double seconds, double freq, double amp) {
        const size_t n = (size_t)std::llround(seconds * rate);
        for (size_t i = 0; i < n; ++i) {
            const float v = std::fmod((double)i * freq / rate, 1.0) < 0.5 ? (float)amp : (float)-amp;
            for (int c = 0; c < channels; ++c) s.push_back(v);
        }
        return *this;
    }
};

std::string ext(Format f) {
    switch (f) {
        case Format::Wav:
            return ".wav";
        case Format::Flac:
            return ".flac";
        case Format::Mp3:
            return ".mp3";
        case Format::Aiff:
            return ".aiff";
    }
    return "";
}

std::string writeFile(const std::string& name, const Signal& sig, Format f = Format::Wav) {
    const std::string path = dir() + "/" + name + ext(f);
    EXPECT_TRUE(fixtures::writeSignal(path, f, sig.rate, sig.channels, sig.s)) << path;
    return path;
}

// What libebur128 measures on the file as libsndfile decodes it, a mono file
// counted on both sides as the player hears it.
struct Oracle {
    double lufs = 0;
    double truePeakDb = 0;
    double samplePeakDb = 0;
    long long frames = 0;
};

Oracle oracle(const std::string& path) {
    Oracle o;
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) {
        ADD_FAILURE() << "libsndfile cannot read " << path;
        return o;
    }
    ebur128_state* st = ebur128_init((unsigned)info.channels, (unsigned long)info.samplerate,
                                     EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    if (info.channels == 1) ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
    std::vector<float> buf(4096 * (size_t)info.channels);
    sf_count_t got;
    while ((got = sf_readf_float(sf, buf.data(), 4096)) > 0) {
        ebur128_add_frames_float(st, buf.data(), (size_t)got);
        o.frames += got;
    }
    sf_close(sf);
    ebur128_loudness_global(st, &o.lufs);
    double tp = 0, sp = 0;
    for (int c = 0; c < info.channels; ++c) {
        double v;
        ebur128_true_peak(st, (unsigned)c, &v);
        tp = std::max(tp, v);
        ebur128_sample_peak(st, (unsigned)c, &v);
        sp = std::max(sp, v);
    }
    o.truePeakDb = 20 * std::log10(tp);
    o.samplePeakDb = 20 * std::log10(sp);
    ebur128_destroy(&st);
    return o;
}

engine_analysis_result analyze(const std::string& path, int* code = nullptr, float* wf = nullptr, int points = 0) {
    engine_analysis_result r;
    std::memset(&r, 0x55, sizeof r);  // the analysis must overwrite every field
    const int c = engine_analyze_file(path.c_str(), &r, wf, points, nullptr);
    if (code)
        *code = c;
    else
        EXPECT_EQ(c, 0) << path;
    return r;
}

// ---------------------------------------------------------------- loudness

struct LoudnessCase {
    const char* name;
    std::function<Signal()> make;
    Format format;
    double expected;  // LUFS worked out from the signal; NAN when only the oracle knows
};

void PrintTo(const LoudnessCase& c, std::ostream* os) { *os << c.name; }

class Loudness : public ::testing::TestWithParam<LoudnessCase> {};

TEST_P(Loudness, MatchesLibebur128) {
    const LoudnessCase& c = GetParam();
    const Signal sig = c.make();
    const std::string path = writeFile(c.name, sig, c.format);
    const Oracle o = oracle(path);
    const engine_analysis_result r = analyze(path);
    EXPECT_NEAR(r.integrated_lufs, o.lufs, 0.1);
    if (!std::isnan(c.expected)) {
        EXPECT_NEAR(r.integrated_lufs, c.expected, 0.1);
    }
    EXPECT_EQ(r.sample_rate, sig.rate);
    EXPECT_EQ(r.channels, sig.channels);
    EXPECT_DOUBLE_EQ(r.duration_s, (double)o.frames / sig.rate);
}

const LoudnessCase kLoudnessCases[] = {
    {"sine_m20_48k",
     [] {
         return Signal{48000, 2}.sine(10, 1000, -20);
     },
     Format::Wav, -20},
    {"sine_m23_44k",
     [] {
         return Signal{44100, 2}.sine(10, 1000, -23);
     },
     Format::Wav, -23},
    // One channel only: the channels add, so half the power.
    {"sine_left_only",
     [] {
         return Signal{48000, 2}.sine(10, 1000, -20, 1);
     },
     Format::Wav, -23},
    // Mono counts on both sides: the same as the stereo file above.
    {"mono_m20_44k",
     [] {
         return Signal{44100, 1}.sine(10, 1000, -20);
     },
     Format::Wav, -20},
    {"pink_48k",
     [] {
         return Signal{48000, 2}.pink(20, -3);
     },
     Format::Wav, NAN},
    {"pink_44k_flac",
     [] {
         return Signal{44100, 2}.pink(20, -6, 11);
     },
     Format::Flac, NAN},
    {"pink_44k_mp3",
     [] {
         return Signal{44100, 2}.pink(20, -6, 13);
     },
     Format::Mp3, NAN},
    {"low_rate_22k",
     [] {
         return Signal{22050, 2}.pink(10, -10, 17);
     },
     Format::Wav, NAN},
    // Long quiet passages that the relative gate must leave out.
    {"gated_quiet_passages",
     [] {
         return Signal{48000, 2}.sine(5, 1000, -18).pink(30, -45).sine(5, 440, -18).silence(20).pink(10, -12);
     },
     Format::Wav, NAN},
    // EBU Tech 3341 test signals 1 to 5 (stereo 1 kHz sine).
    {"tech3341_case1",
     [] {
         return Signal{48000, 2}.sine(20, 1000, -23);
     },
     Format::Wav, -23},
    {"tech3341_case2",
     [] {
         return Signal{48000, 2}.sine(20, 1000, -33);
     },
     Format::Wav, -33},
    {"tech3341_case3",
     [] {
         return Signal{48000, 2}.sine(10, 1000, -36).sine(60, 1000, -23).sine(10, 1000, -36);
     },
     Format::Wav, -23},
    {"tech3341_case4",
     [] {
         return Signal{48000, 2}
             .sine(10, 1000, -72)
             .sine(10, 1000, -36)
             .sine(60, 1000, -23)
             .sine(10, 1000, -36)
             .sine(10, 1000, -72);
     },
     Format::Wav, -23},
    {"tech3341_case5",
     [] {
         return Signal{48000, 2}.sine(20, 1000, -26).sine(20.1, 1000, -20).sine(20, 1000, -26);
     },
     Format::Wav, -23},
};

INSTANTIATE_TEST_SUITE_P(Signals, Loudness, ::testing::ValuesIn(kLoudnessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalysisLoudness, ShortFilesUseTheirSubBlocks) {
    // 250 ms: two 100 ms sub-blocks and no 400 ms block; still measured.
    const engine_analysis_result shortOne = analyze(writeFile("short_250ms", Signal{48000, 2}.sine(0.25, 1000, -20)));
    EXPECT_NEAR(shortOne.integrated_lufs, -20, 0.15);
    // Under 100 ms there is nothing to measure.
    const engine_analysis_result tiny = analyze(writeFile("short_80ms", Signal{48000, 2}.sine(0.08, 1000, -20)));
    EXPECT_EQ(tiny.integrated_lufs, -70);
    EXPECT_NEAR(tiny.duration_s, 0.08, 1e-9);
}

TEST(AnalysisLoudness, DigitalSilence) {
    const engine_analysis_result r = analyze(writeFile("silence", Signal{44100, 2}.silence(3)));
    EXPECT_EQ(r.integrated_lufs, -70);
    EXPECT_EQ(r.true_peak_db, -120);
    EXPECT_EQ(r.lead_in_s, 0);
    EXPECT_DOUBLE_EQ(r.duration_s, 3.0);
}

// --------------------------------------------------------------- true peak

struct PeakCase {
    const char* name;
    std::function<Signal()> make;
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

class TruePeak : public ::testing::TestWithParam<PeakCase> {};

TEST_P(TruePeak, MatchesLibebur128) {
    const Signal sig = GetParam().make();
    const std::string path = writeFile(GetParam().name, sig);
    const Oracle o = oracle(path);
    const engine_analysis_result r = analyze(path);
    EXPECT_NEAR(r.true_peak_db, o.truePeakDb, 0.2) << "sample peak " << o.samplePeakDb;
    EXPECT_GE(r.true_peak_db, o.samplePeakDb - 1e-6);
}

const PeakCase kPeakCases[] = {
    // A quarter of the rate with 45 degrees of phase: every sample sits at
    // 0.707 of the crest, so the true peak is 3 dB above the sample peak.
    {"quarter_rate_45deg_48k",
     [] {
         return Signal{48000, 2}.sine(2, 12000, -6, 3, M_PI / 4);
     }},
    {"quarter_rate_45deg_44k_full",
     [] {
         return Signal{44100, 2}.sine(2, 11025, 0, 3, M_PI / 4);
     }},
    {"sine_1k_m6",
     [] {
         return Signal{48000, 2}.sine(2, 1000, -6);
     }},
    {"pink_near_full_scale",
     [] {
         return Signal{44100, 2}.pink(10, -0.5, 5);
     }},
    {"square_full_scale",
     [] {
         return Signal{48000, 2}.square(2, 1000, 0.999);
     }},
    // Short transients whose inter-sample peak has died away six frames later.
    {"click_pair",
     [] {
         return Signal{48000, 2}.silence(0.5).frames({0.7f, 0.7f}).silence(0.5);
     }},
    {"click_alternating",
     [] {
         return Signal{48000, 2}.silence(0.5).frames({0.7f, -0.7f, 0.7f, -0.7f}).silence(0.5);
     }},
    {"clipped_drum_hits",
     [] {
         return Signal{44100, 2}.hits(40, 0.1, 40);
     }},
    {"ending_on_inter_sample_peaks",
     [] {
         return Signal{48000, 2}.sine(1, 12000, -1, 3, M_PI / 4);
     }},
    {"mono_high_tone",
     [] {
         return Signal{44100, 1}.sine(2, 9000, -1, 3, 0.3);
     }},
};

INSTANTIATE_TEST_SUITE_P(Signals, TruePeak, ::testing::ValuesIn(kPeakCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalysisTruePeak, InterSamplePeakIsAboutThreeDbAboveTheSamples) {
    const std::string path = writeFile("isp", Signal{48000, 2}.sine(2, 12000, -6, 3, M_PI / 4));
    const engine_analysis_result r = analyze(path);
    EXPECT_NEAR(r.true_peak_db - oracle(path).samplePeakDb, 3.01, 0.2);
    EXPECT_NEAR(r.true_peak_db, -6, 0.2);
}

TEST(AnalysisTruePeak, SquareOvershootsAndSineAtItsCrestsDoesNot) {
    EXPECT_GT(analyze(writeFile("square", Signal{48000, 2}.square(1, 1000, 0.999))).true_peak_db, 0.0);
    // fs/4 with zero phase: samples 0, 1, 0, -1 land on the crests.
    EXPECT_NEAR(analyze(writeFile("crests", Signal{48000, 2}.sine(1, 12000, -0.01))).true_peak_db, 0, 0.1);
}

// ----------------------------------------------------------------- lead-in

TEST(AnalysisLeadIn, SilenceBeforeATone) {
    const engine_analysis_result r = analyze(writeFile("lead_48k", Signal{48000, 2}.silence(2.5).sine(3, 440, -6)));
    EXPECT_NEAR(r.lead_in_s, 2.5, 0.01);
    EXPECT_LE(r.lead_in_s, 2.5);
}

TEST(AnalysisLeadIn, FoundInWholeWindowsNeverAfterTheFirstLoudSample) {
    // At 44.1 kHz the tone starts inside window 107 (frames 109568...110591),
    // and that window's first frame is the lead-in.
    const engine_analysis_result r = analyze(writeFile("lead_44k", Signal{44100, 2}.silence(2.5).sine(3, 440, -6)));
    EXPECT_DOUBLE_EQ(r.lead_in_s, 107 * 1024 / 44100.0);
}

TEST(AnalysisLeadIn, QuietSoundBelowFiftyDbDoesNotCount) {
    // -60 dBFS hiss for 1.6 s: below the threshold, so the lead-in is where
    // the -40 dBFS tone begins (a window boundary at 48 kHz: 75 * 1024 frames).
    const Signal s = Signal{48000, 2}.pink(1.6, -60).sine(2, 1000, -40);
    const engine_analysis_result r = analyze(writeFile("lead_quiet", s));
    EXPECT_DOUBLE_EQ(r.lead_in_s, 1.6);
    // Nothing ever loud enough: 0.
    EXPECT_EQ(analyze(writeFile("lead_never", Signal{48000, 2}.pink(3, -55))).lead_in_s, 0);
    // Sound from the first frame: 0.
    EXPECT_EQ(analyze(writeFile("lead_none", Signal{48000, 2}.sine(1, 1000, -20))).lead_in_s, 0);
}

// ---------------------------------------------------------------- waveform

// RMS of every 1024-frame window, worked out from the samples written.
std::vector<double> windowRms(const Signal& sig) {
    std::vector<double> out;
    const size_t frames = sig.s.size() / sig.channels;
    for (size_t w = 0; w < frames; w += 1024) {
        const size_t end = std::min(frames, w + 1024);
        double sum = 0;
        for (size_t f = w; f < end; ++f) {
            const double l = sig.s[f * sig.channels], r = sig.s[f * sig.channels + sig.channels - 1];
            sum += (l * l + r * r) / 2;
        }
        out.push_back(std::sqrt(sum / (double)(end - w)));
    }
    return out;
}

TEST(AnalysisWaveform, PointsAreTheLoudestWindowOfTheirShareScaledToOne) {
    const Signal sig = Signal{48000, 2}.sine(4, 200, -20).sine(4, 200, -2).silence(2);
    const std::string path = writeFile("wave", sig);
    const std::vector<double> rms = windowRms(sig);
    const int h = (int)rms.size();
    double top = 0;
    for (double v : rms) top = std::max(top, v);

    for (int n : {1, 37, 300, h, 1200}) {
        SCOPED_TRACE(n);
        std::vector<float> wf(n + 4, -1.0f);
        int code = -99;
        analyze(path, &code, wf.data(), n);
        ASSERT_EQ(code, 0);
        for (int k = n; k < n + 4; ++k) EXPECT_EQ(wf[k], -1.0f) << "written beyond the asked points";
        float maxPoint = 0;
        for (int m = 0; m < n; ++m) {
            int from = (int)((long long)m * h / n), to = (int)((long long)(m + 1) * h / n);
            to = std::min(std::max(to, from + 1), h);
            double want = 0;
            for (int j = from; j < to; ++j) want = std::max(want, rms[j]);
            // 16-bit samples in the file against the float ones here.
            EXPECT_NEAR(wf[m], want / top, 2e-3) << "point " << m;
            maxPoint = std::max(maxPoint, wf[m]);
        }
        EXPECT_FLOAT_EQ(maxPoint, 1.0f);
    }
}

TEST(AnalysisWaveform, MorePointsThanWindowsRepeatValues) {
    const Signal sig = Signal{44100, 2}.sine(1, 300, -10).pink(1, -3);  // 87 windows
    std::vector<float> wf(1200);
    int code = -99;
    analyze(writeFile("wave_short", sig), &code, wf.data(), 1200);
    ASSERT_EQ(code, 0);
    int repeats = 0;
    for (int m = 1; m < 1200; ++m) repeats += wf[m] == wf[m - 1];
    EXPECT_GE(repeats, 1200 - 87);
    EXPECT_GT(wf[0], 0.0f);
    EXPECT_FLOAT_EQ(*std::max_element(wf.begin(), wf.end()), 1.0f);
}

TEST(AnalysisWaveform, SilenceGivesZeroPoints) {
    std::vector<float> wf(50, -1.0f);
    int code = -99;
    analyze(writeFile("wave_silence", Signal{48000, 2}.silence(1)), &code, wf.data(), 50);
    ASSERT_EQ(code, 0);
    for (float v : wf) EXPECT_EQ(v, 0.0f);
}

// ------------------------------------------------------------------ errors

// A failed analysis returns its code with zero measurements, the file's
// format where it was read, and the waveform untouched.
struct ErrorCase {
    const char* name;
    std::function<std::string()> file;
    int cancel;
    int code;
    int rate, channels;  // as read before the failure; 0 when the file did not open
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class AnalysisErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AnalysisErrors, CodeZerosAndUntouchedWaveform) {
    const ErrorCase& c = GetParam();
    const std::string path = c.file();
    const volatile int cancel = c.cancel;
    engine_analysis_result r;
    std::memset(&r, 0x55, sizeof r);
    std::vector<float> wf(10, -1.0f);
    EXPECT_EQ(engine_analyze_file(path.c_str(), &r, wf.data(), 10, &cancel), c.code);
    EXPECT_EQ(r.duration_s, 0);
    EXPECT_EQ(r.integrated_lufs, 0);
    EXPECT_EQ(r.true_peak_db, 0);
    EXPECT_EQ(r.lead_in_s, 0);
    EXPECT_EQ(r.sample_rate, c.rate);
    EXPECT_EQ(r.channels, c.channels);
    for (float v : wf) EXPECT_EQ(v, -1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnalysisErrors,
    ::testing::Values(ErrorCase{"CancelledBeforeTheFirstRead",
                                [] {
                                    return writeFile("cancel", Signal{48000, 2}.sine(2, 1000, -10));
                                },
                                1, ENGINE_CANCELLED, 48000, 2},
                      ErrorCase{"UndecodableFile",
                                [] {
                                    const std::string path = dir() + "/garbage.wav";
                                    std::ofstream f(path, std::ios::binary);
                                    for (int i = 0; i < 5000; ++i) f.put((char)(i * 37 + 11));
                                    return path;
                                },
                                0, ENGINE_CANNOT_DECODE, 0, 0},
                      ErrorCase{"FileWithoutFrames",
                                [] {
                                    return writeFile("empty", Signal{44100, 1});
                                },
                                0, ENGINE_CANNOT_DECODE, 44100, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs may overlap, including the very first ones, which build the shared
// interpolation tables.
TEST(AnalysisConcurrency, OverlappingRunsAgree) {
    const std::string path = writeFile("threads", Signal{44100, 2}.pink(3, -1, 23));
    engine_analysis_result r[4];
    std::vector<std::thread> ts;
    for (auto& x : r) ts.emplace_back([&x, &path] { engine_analyze_file(path.c_str(), &x, nullptr, 0, nullptr); });
    for (auto& t : ts) t.join();
    for (auto& x : r) {
        EXPECT_EQ(x.true_peak_db, r[0].true_peak_db);
        EXPECT_EQ(x.integrated_lufs, r[0].integrated_lufs);
    }
}

}  // namespace
