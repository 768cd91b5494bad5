// The output limiter, measured on what an offline engine renders: it holds
// everything under −1 dBFS, never lets a peak through (the look-ahead brings
// the gain down before the peak leaves the delay line), and lets go with a
// 100 ms time constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/mixer_harness.h"

using namespace mixtest;

namespace {

constexpr double kCeiling = 0.89125093813;  // −1 dBFS

struct Rendered {
    std::vector<float> out;
    double peak(int64_t from, int64_t to) const {
        double p = 0;
        for (int64_t f = from; f < to; ++f)
            p = std::max({p, double(std::fabs(out[2 * f])), double(std::fabs(out[2 * f + 1]))});
        return p;
    }
};

Rendered play(int rate, const std::vector<float>& frames, double gain_db, int64_t render_frames) {
    Engine e = offline(rate);
    engine_clip* c = makeClip(frames, rate);
    auto o = options();
    o.gain_db = gain_db;
    auto h = memoryVoice(e.get(), c, o);
    engine_clip_release(c);
    engine_voice_start(e.get(), h, 0);
    return Rendered{render(e.get(), int(render_frames))};
}

TEST(Limiter, SinePushedSixDbOverFullScaleStaysAtTheCeiling) {
    auto r = play(kRate, sine(3.0, 997.0, 1.0f), 6.0, 3 * kRate);
    EXPECT_LE(r.peak(0, 3 * kRate), kCeiling + 1e-7);
    // Steady state: every 50 ms the peak sits within 0.1 dB of −1 dBFS.
    for (int64_t from = kRate / 2; from + 2400 <= 3 * kRate; from += 2400)
        EXPECT_NEAR(db(r.peak(from, from + 2400)), -1.0, 0.1) << "at frame " << from;
}

TEST(Limiter, ReleasesWithAHundredMillisecondTimeConstant) {
    // One second a sine at twice full scale, then the same sine at −20 dBFS:
    // after the loud part the gain is ceiling/2 and climbs back towards 1.
    const int64_t loud = kRate;
    auto frames = sine(3.0, 1000.0, 2.0f);  // 48 frames a period: the peak sample is the amplitude
    for (size_t i = 2 * loud; i < frames.size(); ++i) frames[i] *= 0.05f;
    auto r = play(kRate, frames, 0.0, 3 * kRate);
    const double g0 = kCeiling / 2;
    EXPECT_NEAR(r.peak(loud - 4800, loud), kCeiling, 1e-4);
    for (double t : {0.05, 0.1, 0.2, 0.3, 0.5}) {
        // The output shows input frame f at f + look-ahead.
        const int64_t m = int64_t(t * kRate);
        const double expected = 1 - (1 - g0) * std::exp(-double(m) / (0.1 * kRate));
        const double got = r.peak(loud + m + kLookAhead, loud + m + kLookAhead + 48) / 0.1;
        EXPECT_NEAR(got, expected, 0.003) << "t = " << t;
    }
}

struct ImpulseCase {
    int rate;
    int look_ahead;  // 2 ms, clamped to 8 … 512 frames
};

class LimiterImpulse : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(LimiterImpulse, FullScaleSampleLeavesTheDelayAtTheCeiling) {
    const auto [rate, look_ahead] = GetParam();
    const int64_t at = 2000;
    std::vector<float> frames(size_t(3 * at) * 2, 0.0f);
    frames[2 * at] = frames[2 * at + 1] = 1.0f;
    auto r = play(rate, frames, 0.0, 3 * at);
    EXPECT_EQ(r.peak(0, at + look_ahead), 0.0);
    EXPECT_NEAR(r.out[2 * (at + look_ahead)], kCeiling, 1e-6);
    EXPECT_LE(r.peak(0, 3 * at), kCeiling + 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Rates, LimiterImpulse,
                         ::testing::Values(ImpulseCase{48000, 96}, ImpulseCase{44100, 88}, ImpulseCase{96000, 192},
                                           ImpulseCase{3000, 8}, ImpulseCase{384000, 512}),
                         [](const auto& info) { return std::to_string(info.param.rate); });

TEST(Limiter, NothingPassesFullScaleHoweverLoud) {
    auto r = play(kRate, sine(1.0, 997.0, 1.0f), 40.0, kRate);
    EXPECT_LE(r.peak(0, kRate), kCeiling + 1e-7);
}

// The master level is set before anything plays and the mix is a steady
// 0.25: what comes out, once the master's smoothing has settled, tells which
// level the engine took.
TEST(Limiter, MasterLevelOutsideItsRangeIsRefusedWhateverTheCallerPasses) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double db;
        double expected_db;  // the level the output settles at
    } cases[] = {
        {1e308, -6}, {1000, -6}, {700, -6}, {0.5, -6}, {-30.5, -6}, {-1e308, -6},
        {std::nan(""), -6}, {inf, -6}, {-inf, -6},
        {0, 0}, {-30, -30}, {-0.4, -0.4},  // the ends of the range and a level between steps are taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        Engine e = offline();
        engine_set_master_db(e.get(), -6.0);
        engine_set_master_db(e.get(), c.db);
        engine_clip* clip = makeClip(constant(1.0, 0.25f, 0.25f));
        auto h = memoryVoice(e.get(), clip, options());
        engine_clip_release(clip);
        engine_voice_start(e.get(), h, 0);
        const std::vector<float> out = render(e.get(), kRate / 2);
        EXPECT_EQ(std::count_if(out.begin(), out.end(), [](float x) { return !std::isfinite(x); }), 0);
        Rendered r{out};
        EXPECT_LE(r.peak(0, kRate / 2), kCeiling + 1e-7);
        EXPECT_NEAR(db(r.peak(kRate / 2 - 480, kRate / 2) / 0.25), c.expected_db, 0.01);
    }
}

}  // namespace
