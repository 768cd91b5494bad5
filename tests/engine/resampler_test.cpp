// The resampler against a windowed sinc evaluated directly, and its output
// spectrum against the pass band and stop band it is meant to have.
#include "engine/resampler.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "support/audio_fixtures.h"
#include "support/decoders_fixtures.h"
#include "support/decoders_spectrum.h"

namespace {

class ResamplerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir = new std::string(fixtures::tempDir("resampler")); }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*dir);
        delete dir;
    }
    // Float WAV, so the decoder hands back exactly these samples.
    static std::string writeFloat(const std::string& name, int rate, const std::vector<float>& stereo) {
        std::string p = *dir + "/" + name;
        EXPECT_TRUE(fixtures::writeSndfile(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, stereo));
        return p;
    }
    static std::string* dir;
};
std::string* ResamplerTest::dir = nullptr;

struct Session {
    engine_decoder* d = nullptr;
    engine_resampler r{};
    Session(const std::string& path, int target) {
        EXPECT_EQ(engine_decoder_open(path.c_str(), 1, &d), 0);
        EXPECT_EQ(engine_resampler_init(&r, engine_decoder_rate(d), target), 0);
    }
    ~Session() {
        engine_resampler_free(&r);
        engine_decoder_close(d);
    }
    std::vector<float> read(int64_t frames, int64_t block = 4096) {
        std::vector<float> all, buf(2 * block);
        while ((int64_t)all.size() < 2 * frames) {
            int64_t want = std::min(block, frames - (int64_t)all.size() / 2);
            int64_t got = engine_resampler_read(&r, d, buf.data(), want);
            all.insert(all.end(), buf.begin(), buf.begin() + 2 * got);
            if (got < want) break;
        }
        return all;
    }
};

std::vector<float> noise(int64_t frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> v(2 * frames);
    for (float& s : v) s = u(rng);
    return v;
}

// The interpolating filter evaluated at the exact fractional position in
// double precision: Kaiser (beta 9) windowed sinc over 32 taps, unity gain
// at 0 Hz; source frames outside the file are silence.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) term *= (x / 2) * (x / 2) / ((double)k * k), sum += term;
    return sum;
}

void reference(const std::vector<float>& src, double pos, double fc, double out[2]) {
    const int64_t n = (int64_t)src.size() / 2;
    const int64_t F = (int64_t)std::floor(pos);
    const double f = pos - (double)F;
    double c[32], sum = 0;
    for (int k = 0; k < 32; ++k) {
        double x = (k - 15) - f;
        double sinc = std::fabs(x) < 1e-9 ? fc : std::sin(fc * M_PI * x) / (M_PI * x);
        double u = x / 16;
        c[k] = std::fabs(u) >= 1 ? 0 : sinc * besselI0(9 * std::sqrt(1 - u * u)) / besselI0(9);
        sum += c[k];
    }
    out[0] = out[1] = 0;
    for (int k = 0; k < 32; ++k) {
        int64_t i = F - 15 + k;
        if (i < 0 || i >= n) continue;
        out[0] += c[k] / sum * src[2 * i];
        out[1] += c[k] / sum * src[2 * i + 1];
    }
}

TEST_F(ResamplerTest, EqualRatesPassTheDecoderFramesThroughUntouched) {
    std::vector<float> src = noise(30000, 1);
    std::string p = writeFloat("equal.wav", 44100, src);
    Session s(p, 44100);
    EXPECT_EQ(s.r.active, 0);
    std::vector<float> got = s.read(40000, 1000);
    ASSERT_EQ(got.size(), src.size());
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(got[i], src[i]) << i;
    // Seek rounds to the nearest frame.
    for (auto [pos, frame] : {std::pair{1000.6, 1001}, std::pair{1000.4, 1000}, std::pair{0.4, 0}}) {
        ASSERT_EQ(engine_resampler_seek(&s.r, s.d, pos), 0);
        float f[2];
        ASSERT_EQ(engine_resampler_read(&s.r, s.d, f, 1), 1);
        EXPECT_EQ(f[0], src[2 * frame]) << pos;
        EXPECT_EQ(f[1], src[2 * frame + 1]) << pos;
    }
}

// Covers the table, the phase interpolation, the 15 frames of history after
// a seek (silence before the file's start) and the ring refills: 20000
// source frames pass through two and a half rings.
TEST_F(ResamplerTest, MatchesTheWindowedSincEvaluatedDirectly) {
    struct Case {
        int from, to;
    } cases[] = {{44100, 48000}, {48000, 44100}, {22050, 48000}, {96000, 44100}};
    std::vector<float> src = noise(20000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        std::string p = writeFloat("ref" + std::to_string(c.from) + ".wav", c.from, src);
        Session s(p, c.to);
        ASSERT_EQ(s.r.active, 1);
        const double step = (double)c.from / c.to;
        const double fc = c.to >= c.from ? 0.98 : 0.98 * c.to / c.from;
        for (double start : {0.0, 7.25, 15.5, 1234.75}) {
            SCOPED_TRACE(start);
            ASSERT_EQ(engine_resampler_seek(&s.r, s.d, start), 0);
            const int64_t frames = (int64_t)((20000 - start - 40) / step);
            std::vector<float> got = s.read(frames, 1500);
            ASSERT_EQ((int64_t)got.size(), 2 * frames);
            double worst = 0;
            for (int64_t m = 0; m < frames; ++m) {
                double want[2];
                reference(src, start + (double)m * step, fc, want);
                worst = std::max({worst, std::fabs(got[2 * m] - want[0]), std::fabs(got[2 * m + 1] - want[1])});
            }
            EXPECT_LT(worst, 2e-5);
        }
    }
}

TEST_F(ResamplerTest, OutputEndsWhereTheSourceEnds) {
    const int64_t n = 5000;
    std::vector<float> src = noise(n, 3);
    std::string p = writeFloat("end.wav", 44100, src);
    for (int to : {48000, 44100 / 2}) {
        SCOPED_TRACE(to);
        Session s(p, to);
        ASSERT_EQ(engine_resampler_seek(&s.r, s.d, 0), 0);
        std::vector<float> got = s.read(1 << 20, 777);
        // One output frame for each position before the source's last frame ends.
        const double step = 44100.0 / to;
        int64_t expected = 0;
        while ((double)expected * step < (double)n) ++expected;
        EXPECT_EQ((int64_t)got.size() / 2, expected);
        // The last frames are the filter's tail over the end, not cut short.
        const double fc = to >= 44100 ? 0.98 : 0.98 * to / 44100;
        for (int64_t m = expected - 20; m < expected; ++m) {
            double want[2];
            reference(src, (double)m * step, fc, want);
            EXPECT_NEAR(got[2 * m], want[0], 2e-5) << m;
        }
        float more[2];
        EXPECT_EQ(engine_resampler_read(&s.r, s.d, more, 1), 0);
    }
}

TEST_F(ResamplerTest, ReadBeforeAnySeekStartsAtTheFileStart) {
    std::vector<float> src = noise(3000, 4);
    std::string p = writeFloat("noseek.wav", 48000, src);
    Session s(p, 44100);
    std::vector<float> got = s.read(100);
    ASSERT_EQ(got.size(), 200u);
    for (int64_t m = 0; m < 100; ++m) {
        double want[2];
        reference(src, (double)m * 48000 / 44100, 0.98 * 44100 / 48000, want);
        EXPECT_NEAR(got[2 * m], want[0], 2e-5) << m;
    }
}

struct ToneCase {
    int from, to;
    double hz;
};

class ResamplerToneTest : public ResamplerTest, public ::testing::WithParamInterface<ToneCase> {};

// A sine of amplitude 0.5 must come out at the same level, and whatever
// else the output holds (images of the source spectrum going up, aliases
// going down, interpolation and rounding noise) must stay 90 dB below it.
TEST_P(ResamplerToneTest, KeepsTheLevelAndAddsNothingAudible) {
    const ToneCase& c = GetParam();
    const int64_t measured = 1 << 16, skip = 2000;
    const double seconds = (double)(measured + 2 * skip) / c.to + 0.1;
    std::vector<float> src = fixtures::tone(c.from, 2, seconds, c.hz, 0.5);
    std::string p = writeFloat("tone" + std::to_string(c.from) + "_" + std::to_string((int)c.hz) + ".wav", c.from, src);
    Session s(p, c.to);
    ASSERT_EQ(engine_resampler_seek(&s.r, s.d, 0), 0);
    std::vector<float> got = s.read(measured + skip);
    ASSERT_EQ((int64_t)got.size(), 2 * (measured + skip));
    std::vector<double> left(measured);
    for (int64_t i = 0; i < measured; ++i) left[i] = got[2 * (skip + i)];
    // The sine's phase at the first measured frame does not matter to the fit.
    fixtures::ToneMeasure m = fixtures::measureTone(left, c.to, c.hz);
    const double levelError = m.levelDb - 20 * std::log10(0.5);
    std::printf("%d -> %d Hz, %6.0f Hz: level %+.5f dB, strongest other component %.1f dB at %.0f Hz\n", c.from, c.to,
                c.hz, levelError, m.spurDb, m.spurHz);
    EXPECT_LT(std::fabs(levelError), 0.01);
    EXPECT_LT(m.spurDb, -90);
}

// The pass band of 32 Kaiser-windowed taps (beta 9) reaches about 17.5 kHz
// at these rates: above it the filter's transition band begins (measured:
// 48 -> 44.1 kHz at 18 kHz -0.02 dB; 44.1 -> 48 kHz at 19 kHz -0.16 dB with
// an image at -58 dB, at 20 kHz -1.0 dB and -31 dB).
const ToneCase kTones[] = {
    {44100, 48000, 100},   {44100, 48000, 1000},  {44100, 48000, 5000},  {44100, 48000, 10000},
    {44100, 48000, 15000}, {44100, 48000, 17000}, {48000, 44100, 100},   {48000, 44100, 1000},
    {48000, 44100, 5000},  {48000, 44100, 10000}, {48000, 44100, 15000}, {48000, 44100, 17000},
};

INSTANTIATE_TEST_SUITE_P(Sines, ResamplerToneTest, ::testing::ValuesIn(kTones), [](const auto& info) {
    return std::to_string(info.param.from) + "to" + std::to_string(info.param.to) + "_" +
        std::to_string((int)info.param.hz) + "Hz";
});

}  // namespace
