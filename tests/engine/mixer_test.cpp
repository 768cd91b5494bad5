// The mixer measured through what it renders: an offline engine at 48 kHz,
// voices fed from memory (or from files where the streaming path matters),
// and the rendered samples compared with the gains the design asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/streaming.h"
#include "support/audio_fixtures.h"
#include "support/core_signals.h"
#include "support/mixer_harness.h"

using namespace mixtest;

namespace {

constexpr float kLevel = 0.5f;  // below the limiter's ceiling: the output is the mix, delayed

// Gain applied at frame f of the render (counted from the first rendered
// frame), read from the output the limiter delays by its look-ahead.
double gainAt(const std::vector<float>& out, int64_t f, int ch = 0, float level = kLevel) {
    return out[size_t(2 * (f + kLookAhead) + ch)] / level;
}

double law(double x) { return x <= 0 ? 0 : x >= 1 ? 1 : std::pow(10.0, -3.5 * (1 - x)) * (x < 0.05 ? x / 0.05 : 1); }

struct MixerTest : ::testing::Test {
    Engine e = offline();
    std::vector<float> out;

    engine_voice_handle voice(const std::vector<float>& frames, engine_voice_options o, double seg_start_s = 0) {
        engine_clip* c = makeClip(frames);
        engine_voice_handle h = memoryVoice(e.get(), c, o, seg_start_s);
        engine_clip_release(c);  // the voice keeps its own reference
        return h;
    }
    // Renders and appends to `out`.
    void run(int frames) {
        auto more = render(e.get(), frames);
        out.insert(out.end(), more.begin(), more.end());
    }
    int64_t rendered() const { return int64_t(out.size() / 2); }
};

// ---- Fades -----------------------------------------------------------------

struct FadeCase {
    const char* name;
    int kind;  // 0 automatic fade-in, 1 automatic fade-out, 2 stop dB curve, 3 stop cosine, 4 start sine
    double length_s;
    std::vector<std::pair<double, double>> points;  // (fraction of the fade, expected linear gain)
};

class FadeShapes : public MixerTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeShapes, GainFollowsTheLawAndTheVoiceEndsWithTheFade) {
    const FadeCase& c = GetParam();
    const int64_t len = int64_t(c.length_s * kRate);
    auto o = options();
    int64_t fade_start = 0;  // render frame where the fade begins
    double start_fade = 0;
    if (c.kind == 0) {
        o.trim_in_s = 1.0;
        o.fade_in_s = c.length_s;
    } else if (c.kind == 1) {
        o.trim_out_s = 1.0 + c.length_s;
        o.fade_out_s = c.length_s;
        fade_start = kRate;
    } else if (c.kind == 4) {
        start_fade = c.length_s;
    }
    auto h = voice(constant(6.0, kLevel, kLevel), o, c.kind == 0 ? 1.0 : 0.0);
    engine_voice_start(e.get(), h, start_fade);
    if (c.kind == 2 || c.kind == 3) {
        fade_start = 12288;
        run(int(fade_start));
        engine_voice_stop(e.get(), h, c.kind == 3 ? 1 : 0, c.length_s);
    }
    run(int(fade_start + len - rendered()) + 4096);

    for (auto [fraction, expected] : c.points) {
        const int64_t f = fade_start + int64_t(std::llround(fraction * double(len))) - 1;
        const double got = gainAt(out, f);
        if (expected > 1e-6)
            EXPECT_NEAR(db(got), db(expected), 0.05) << c.name << " at " << fraction;
        else
            EXPECT_LT(std::fabs(got), 1e-6) << c.name << " at " << fraction;
    }
    auto i = info(e.get(), h);
    if (c.kind == 0 || c.kind == 4) {
        EXPECT_EQ(i.status, 3);
        return;
    }
    // A fade that ends the voice: silent from its last frame on, and ended.
    for (int64_t f = fade_start + len; f < rendered() - kLookAhead; ++f) ASSERT_EQ(gainAt(out, f), 0.0) << f;
    EXPECT_GT(gainAt(out, fade_start + len - 40), 0.0);
    EXPECT_EQ(i.status, 5);
    EXPECT_EQ(i.end_reason, c.kind == 1 ? 1 : 2);
    EXPECT_EQ(i.fading_to_stop, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, FadeShapes,
    ::testing::Values(
        FadeCase{"AutomaticFadeIn2s",
                 0,
                 2.0,
                 {{0.02, 0.4 * std::pow(10.0, -3.43)}, {0.1, law(0.1)}, {0.5, law(0.5)}, {1.0, 1.0}}},
        FadeCase{"AutomaticFadeOut2s", 1, 2.0, {{0.1, law(0.9)}, {0.5, law(0.5)}, {0.9, law(0.1)}, {1.0, 0.0}}},
        FadeCase{"StopDbCurve3s", 2, 3.0, {{0.1, law(0.9)}, {0.5, law(0.5)}, {1.0, 0.0}}},
        FadeCase{"StopCosine3s", 3, 3.0, {{0.1, std::cos(0.05 * M_PI)}, {0.5, std::sqrt(0.5)}, {1.0, 0.0}}},
        FadeCase{"StartSine2s", 4, 2.0, {{0.1, std::sin(0.05 * M_PI)}, {0.5, std::sqrt(0.5)}, {1.0, 1.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixerTest, LawValuesAtTheMarkedPoints) {
    // −63 dB at a tenth of a fade-in, −35 dB half-way, silence at the start.
    EXPECT_NEAR(db(engine_fade_law(0.1)), -63.0, 1e-9);
    EXPECT_NEAR(db(engine_fade_law(0.5)), -35.0, 1e-9);
    EXPECT_NEAR(engine_fade_law(0.02), 0.4 * std::pow(10.0, -3.43), 1e-12);
    EXPECT_EQ(engine_fade_law(0.0), 0.0);
    EXPECT_EQ(engine_fade_law(1.0), 1.0);
}

// ---- Segues -----------------------------------------------------------------

// The target either comes after the fading voice in the slot scan or before
// it; both start at the segue's frame.
class Segues : public MixerTest, public ::testing::WithParamInterface<bool> {
protected:
    // Voices a (the playing one) and b (the target) in the asked slot order.
    std::pair<engine_voice_handle, engine_voice_handle> pair(const std::vector<float>& fa, engine_voice_options oa,
                                                             const std::vector<float>& fb) {
        engine_voice_handle a = 0, b = 0;
        if (GetParam()) {
            b = voice(fb, options());
            a = voice(fa, oa);
        } else {
            a = voice(fa, oa);
            b = voice(fb, options());
        }
        return {a, b};
    }
};

TEST_P(Segues, ArmedTimeStartsTheTargetAndCrossfadesEqualPower) {
    // a on the left, b on the right, so each can be measured alone.
    auto [a, b] = pair(constant(4.0, kLevel, 0), options(), constant(4.0, 0, kLevel));
    engine_voice_start(e.get(), a, 0);
    const int64_t at = 48100;  // not on a block boundary
    const int64_t xfade = 24000;
    engine_voice_arm_segue(e.get(), a, b, double(at) / kRate, double(xfade) / kRate);
    run(int(at + xfade + 8192));

    EXPECT_EQ(gainAt(out, at - 1, 1), 0.0);
    EXPECT_GT(gainAt(out, at, 1), 0.0);
    const int64_t mid = at + xfade / 2 - 1;
    EXPECT_NEAR(gainAt(out, mid, 0), std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(gainAt(out, mid, 1), std::sqrt(0.5), 1e-3);
    for (int64_t f = at; f < at + xfade; f += 997) {
        const double ga = gainAt(out, f, 0), gb = gainAt(out, f, 1);
        EXPECT_NEAR(ga * ga + gb * gb, 1.0, 0.01) << "equal power at " << f;
    }
    // Both fades end within a chunk of the crossfade's length.
    EXPECT_NEAR(gainAt(out, at + xfade, 0), 0.0, 1e-3);
    EXPECT_EQ(gainAt(out, at + xfade + 32, 0), 0.0);
    EXPECT_NEAR(gainAt(out, at + xfade, 1), 1.0, 1e-4);
    EXPECT_EQ(gainAt(out, at + xfade + 32, 1), 1.0);

    auto ia = info(e.get(), a);
    EXPECT_EQ(ia.status, 5);
    EXPECT_EQ(ia.end_reason, 2);
    EXPECT_EQ(ia.segue_started_handle, b);
    EXPECT_EQ(info(e.get(), b).status, 3);
}

TEST_P(Segues, JoinWithoutCrossfadeIsSampleExact) {
    // One continuous sine cut in two at a frame that is not on a block
    // boundary; a plays its part up to its play range's end, b the rest.
    const int64_t cut = 48037;
    auto whole = sine(2.0, 441.0, kLevel);
    std::vector<float> tail(whole.begin() + 2 * cut, whole.end());
    auto oa = options();
    oa.trim_out_s = double(cut) / kRate;
    auto [a, b] = pair(whole, oa, tail);
    engine_voice_start(e.get(), a, 0);
    engine_voice_arm_segue(e.get(), a, b, double(cut) / kRate, 0);
    run(2 * kRate - 2 * kLookAhead);

    // After a's first chunk (which rises from silence) the output is the
    // original sine, frame for frame, across the join.
    for (int64_t f = 32; f < rendered() - kLookAhead; ++f)
        ASSERT_NEAR(out[size_t(2 * (f + kLookAhead))], whole[size_t(2 * f)], 1e-6) << "frame " << f;
    auto ia = info(e.get(), a);
    EXPECT_EQ(ia.end_reason, 1);
    EXPECT_EQ(ia.segue_started_handle, b);
}

INSTANTIATE_TEST_SUITE_P(Mixer, Segues, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TargetInEarlierSlot" : "TargetInLaterSlot"; });

TEST_F(MixerTest, SegueToAStaleTargetStillFadesTheVoiceOut) {
    auto a = voice(constant(3.0, kLevel, kLevel), options());
    engine_voice_start(e.get(), a, 0);
    const engine_voice_handle stale = (7 << 8) | 9;
    engine_voice_arm_segue(e.get(), a, stale, 0.5, 0.5);
    run(kRate + 4096);
    auto ia = info(e.get(), a);
    EXPECT_EQ(ia.segue_started_handle, stale);
    EXPECT_EQ(ia.status, 5);
    EXPECT_EQ(ia.end_reason, 2);
}

TEST_F(MixerTest, TwoSeguesToOneTargetInOneBlockStartItOnce) {
    auto target = voice(constant(2.0, 0, kLevel), options());  // slot before both: started after the scan
    auto a = voice(constant(2.0, 0.2f, 0), options());
    auto c = voice(constant(2.0, 0.2f, 0), options());
    engine_voice_start(e.get(), a, 0);
    engine_voice_start(e.get(), c, 0);
    engine_voice_arm_segue(e.get(), a, target, 1000.0 / kRate, 0);
    engine_voice_arm_segue(e.get(), c, target, 1010.0 / kRate, 0);  // same block
    run(8192);
    EXPECT_EQ(gainAt(out, 999, 1), 0.0);
    for (int64_t f = 1000; f < 8000; ++f) ASSERT_EQ(gainAt(out, f, 1), 1.0) << f;
    EXPECT_EQ(info(e.get(), a).segue_started_handle, target);
    EXPECT_EQ(info(e.get(), c).segue_started_handle, target);
}

// ---- Loop, trim, pause ------------------------------------------------------

TEST_F(MixerTest, LoopJumpsFromTheEndToTrimInWithoutADiscontinuity) {
    // A sine whose period does not divide the loop: any missing, repeated or
    // crossfaded frame at the jump shows as a mismatch.
    auto file = sine(3.0, 437.0, kLevel);
    const int64_t in = kRate / 2, end = 3 * kRate / 2;
    auto o = options();
    o.trim_in_s = 0.5;
    o.trim_out_s = 1.5;
    o.loop = 1;
    engine_clip* c = makeClip(std::vector<float>(file.begin() + 2 * in, file.end()));
    auto h = memoryVoice(e.get(), c, o, 0.5);
    engine_voice* v = voiceOf(e.get(), h);
    engine_voice_start(e.get(), h, 0);
    while (rendered() < 7 * kRate / 2) {
        ASSERT_TRUE(supplyLoopSegment(v, c, 0.5));
        run(ENGINE_BLOCK);
    }
    for (int64_t f = 32; f < rendered() - kLookAhead; ++f) {
        const int64_t src = in + f % (end - in);
        ASSERT_NEAR(out[size_t(2 * (f + kLookAhead))], file[size_t(2 * src)], 1e-6) << "frame " << f;
    }
    EXPECT_EQ(info(e.get(), h).status, 3);
    engine_status st{};
    engine_get_status(e.get(), &st);
    EXPECT_EQ(st.underruns, 0);
    engine_clip_release(c);
}

TEST_F(MixerTest, LoopSegmentNotReadyAtTheEndGivesSilenceAndJumpsWhenItIs) {
    auto o = options();
    o.trim_in_s = 0.5;
    o.trim_out_s = 1.0;
    o.loop = 1;
    engine_clip* c = makeClip(constant(1.0, kLevel, kLevel));
    auto h = memoryVoice(e.get(), c, o, 0.5);
    engine_voice_start(e.get(), h, 0);
    run(kRate / 2 + 10 * ENGINE_BLOCK);  // ten blocks past the end, with no loop segment
    const int64_t end = kRate / 2;
    EXPECT_EQ(gainAt(out, end - 1), 1.0);
    for (int64_t f = end; f < rendered() - kLookAhead; ++f) ASSERT_EQ(gainAt(out, f), 0.0) << f;
    engine_status st{};
    engine_get_status(e.get(), &st);
    EXPECT_GE(st.underruns, 10);  // counted offline too: the audience hears a gap
    auto i = info(e.get(), h);
    EXPECT_EQ(i.status, 3);
    EXPECT_NEAR(i.position_s, 1.0, double(ENGINE_BLOCK) / kRate);

    const int64_t resumed = rendered();
    ASSERT_TRUE(supplyLoopSegment(voiceOf(e.get(), h), c, 0.5));
    run(4096);
    EXPECT_EQ(gainAt(out, resumed), 1.0);  // straight on at full level from trim-in
    EXPECT_NEAR(info(e.get(), h).position_s, 0.5 + 4096.0 / kRate, 1e-9);
    engine_clip_release(c);
}

TEST_F(MixerTest, LoopAppliesTheAutomaticFadesOnEveryPass) {
    auto o = options();
    o.trim_in_s = 0.5;
    o.trim_out_s = 1.5;
    o.fade_in_s = 0.2;
    o.loop = 1;
    engine_clip* c = makeClip(constant(1.0, kLevel, kLevel));
    auto h = memoryVoice(e.get(), c, o, 0.5);
    engine_voice* v = voiceOf(e.get(), h);
    engine_voice_start(e.get(), h, 0);
    while (rendered() < 3 * kRate + 4096) {
        ASSERT_TRUE(supplyLoopSegment(v, c, 0.5));
        run(ENGINE_BLOCK);
    }
    for (int pass = 0; pass < 3; ++pass) {
        const int64_t start = int64_t(pass) * kRate;
        EXPECT_NEAR(db(gainAt(out, start + 960 - 1)), -63.0, 0.05) << "pass " << pass;
        EXPECT_NEAR(gainAt(out, start + 9600 + 100), 1.0, 1e-6) << "pass " << pass;
    }
    engine_clip_release(c);
}

TEST_F(MixerTest, TrimOutEndsOnTheExactFrame) {
    const int64_t last = kRate + 37;  // frames played
    auto o = options();
    o.trim_out_s = double(last) / kRate;
    auto h = voice(constant(2.0, kLevel, kLevel), o);
    engine_voice_start(e.get(), h, 0);
    run(2 * kRate);
    EXPECT_GT(gainAt(out, 0), 0.0);
    EXPECT_EQ(gainAt(out, last - 1), 1.0);
    EXPECT_EQ(gainAt(out, last), 0.0);
    auto i = info(e.get(), h);
    EXPECT_EQ(i.status, 5);
    EXPECT_EQ(i.end_reason, 1);
}

TEST_F(MixerTest, PauseAndResumeAreDeclickedRamps) {
    auto h = voice(constant(5.0, kLevel, kLevel), options());
    engine_voice_start(e.get(), h, 0);
    run(12288);
    const int64_t paused_at = rendered();
    engine_voice_pause(e.get(), h);
    run(4096);
    // 10 ms (480 frames) down a quarter sine, then silence.
    EXPECT_NEAR(gainAt(out, paused_at + 256 - 1), std::sin((1.0 - 256.0 / 480) * M_PI / 2), 1e-4);
    EXPECT_EQ(gainAt(out, paused_at + 480), 0.0);
    EXPECT_GT(gainAt(out, paused_at + 479 - 32), 0.0);
    auto i = info(e.get(), h);
    EXPECT_EQ(i.status, 4);
    EXPECT_NEAR(i.position_s, double(paused_at + 480) / kRate, 1e-9);

    const int64_t resumed_at = rendered();
    engine_voice_resume(e.get(), h, 1.0);
    run(kRate + 4096);
    EXPECT_NEAR(gainAt(out, resumed_at + kRate / 2 - 1), std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(gainAt(out, resumed_at + kRate), 1.0, 1e-6);
    // No step anywhere: the largest change between two frames stays tiny.
    double step = 0;
    for (int64_t f = paused_at - 10; f < rendered() - kLookAhead - 1; ++f)
        step = std::max(step, std::fabs(gainAt(out, f + 1) - gainAt(out, f)));
    EXPECT_LT(step, 0.005);
    // Nothing was skipped while paused.
    EXPECT_NEAR(info(e.get(), h).position_s, double(rendered() - (resumed_at - paused_at - 480)) / kRate, 1e-9);
}

// ---- Buses, master, meters --------------------------------------------------

TEST_F(MixerTest, DuckingLowersOnlyTheMainBus) {
    auto music = voice(constant(5.0, kLevel, 0), options(0));
    auto effect = voice(constant(5.0, 0, 0.25f), options(1));
    engine_voice_start(e.get(), music, 0);
    engine_voice_start(e.get(), effect, 0);
    run(12288);
    const int64_t on = rendered();
    engine_set_duck(e.get(), 1);
    run(kRate);
    // 12 dB at 24 dB/s: half-way at 0.25 s, all the way at 0.5 s (the
    // 94th block).
    EXPECT_NEAR(db(gainAt(out, on + 47 * 256 - 1)), -6.0, 0.2);
    EXPECT_NEAR(db(gainAt(out, on + 94 * 256 - 1)), -12.0, 1e-3);
    EXPECT_NEAR(db(gainAt(out, on + kRate - kLookAhead - 1)), -12.0, 1e-3);
    const int64_t off = rendered();
    engine_set_duck(e.get(), 0);
    run(2 * kRate);
    // Back at 8 dB/s: 1.5 s.
    EXPECT_NEAR(db(gainAt(out, off + 141 * 256 - 1)), -6.0, 0.2);
    EXPECT_NEAR(db(gainAt(out, off + 282 * 256 - 1)), 0.0, 1e-3);
    for (int64_t f = 32; f < rendered() - kLookAhead; f += 7)
        ASSERT_EQ(out[size_t(2 * (f + kLookAhead) + 1)], 0.25f) << f;
}

TEST_F(MixerTest, MasterChangesAreSmoothedWithoutAStep) {
    auto h = voice(constant(3.0, kLevel, kLevel), options());
    engine_voice_start(e.get(), h, 0);
    run(4864);
    const int64_t at = rendered();
    engine_set_master_db(e.get(), -6.0);
    run(kRate / 2 + 4096);
    const double m = std::pow(10.0, -6.0 / 20);
    for (int blocks : {1, 6, 12}) {
        const double t = blocks * 256.0 / kRate;
        EXPECT_NEAR(gainAt(out, at + blocks * 256 - 1), m + (1 - m) * std::exp(-t / 0.03), 1e-4) << blocks;
    }
    EXPECT_NEAR(gainAt(out, at + kRate / 2 - 1), m, 1e-4);
    double step = 0;
    for (int64_t f = at - 10; f < at + 4096; ++f) step = std::max(step, std::fabs(gainAt(out, f + 1) - gainAt(out, f)));
    EXPECT_LT(step, 0.001);
}

TEST_F(MixerTest, MetersReportThePeakSinceTheLastReadAndReset) {
    auto h = voice(constant(3.0, kLevel, 0.25f), options());
    engine_voice_start(e.get(), h, 0);
    run(4096);
    engine_voice_set_gain_db(e.get(), h, -20.0);
    run(kRate / 2);  // the level falls to a tenth; the peak stays
    float l = 0, r = 0;
    engine_read_peaks(e.get(), &l, &r);
    EXPECT_FLOAT_EQ(l, kLevel);
    EXPECT_FLOAT_EQ(r, 0.25f);
    run(1024);
    engine_read_peaks(e.get(), &l, &r);
    EXPECT_NEAR(l, kLevel / 10, 1e-4);
    EXPECT_NEAR(r, 0.025, 1e-4);
}

// ---- Through files: the streaming path and the mixer together ------------

// Every frame of the file holds its own number, so a rendered sample tells
// which frame was played.
float frameValue(int64_t frame) { return float(frame % 100000) / 250000.0f; }

struct FileVoices : MixerTest {
    std::string dir = fixtures::tempDir("mixer_files");
    std::string path = dir + "/numbered.wav";

    void SetUp() override { ASSERT_TRUE(core_signals::writeFloatWav(path, kRate, 4 * kRate, frameValue)); }
    void TearDown() override {
        e.reset();
        std::filesystem::remove_all(dir);
    }
    engine_voice_handle create(engine_voice_options o) {
        auto h = engine_voice_create(e.get(), path.c_str(), &o);
        EXPECT_NE(h, 0);
        return h;
    }
    // Renders in slices the loader can keep ahead of, without timing.
    void runBuffered(int frames) {
        for (int done = 0; done < frames; done += 8192) {
            ASSERT_TRUE(engine_wait_idle(e.get(), 20000));
            run(std::min(8192, frames - done));
        }
    }
    // Output frames [from, to) of the render are file frames first, first + 1, …
    void expectFrames(int64_t from, int64_t to, int64_t first) {
        for (int64_t f = from; f < to; ++f)
            ASSERT_EQ(out[size_t(2 * (f + kLookAhead))], frameValue(first + f - from)) << "render frame " << f;
    }
};

TEST_F(FileVoices, TrimInAndTrimOutAreSampleAccurate) {
    const int64_t in = 12345, end = 54321;
    auto o = options();
    o.trim_in_s = double(in) / kRate;
    o.trim_out_s = double(end) / kRate;
    auto h = create(o);
    engine_voice_start(e.get(), h, 0);
    runBuffered(kRate);
    expectFrames(32, end - in, in + 32);
    EXPECT_EQ(gainAt(out, end - in), 0.0);
    auto i = info(e.get(), h);
    EXPECT_EQ(i.status, 5);
    EXPECT_EQ(i.end_reason, 1);
}

TEST_F(FileVoices, SeekLandsOnTheAskedFrame) {
    // Idle: the voice starts where the seek put it.
    auto idle = create(options());
    engine_voice_seek(e.get(), idle, 30000.0 / kRate);
    runBuffered(ENGINE_BLOCK);  // adopts the first segment
    ASSERT_TRUE(engine_wait_idle(e.get(), 20000));
    runBuffered(ENGINE_BLOCK);  // and then the one at the sought frame
    EXPECT_DOUBLE_EQ(info(e.get(), idle).position_s, 30000.0 / kRate);
    out.clear();
    engine_voice_start(e.get(), idle, 0);
    runBuffered(kRate / 4);
    expectFrames(32, kRate / 4 - kLookAhead, 30000 + 32);

    // Playing: after the 20 ms crossfade from the old material, the new.
    out.clear();
    engine_voice_seek(e.get(), idle, 100000.0 / kRate);
    ASSERT_TRUE(engine_wait_idle(e.get(), 20000));
    run(kRate / 4);  // the switch happens in this render's first block
    expectFrames(960 + 32, kRate / 4 - kLookAhead, 100000 + 960 + 32);
    EXPECT_DOUBLE_EQ(info(e.get(), idle).position_s, (100000.0 + kRate / 4) / kRate);
}

TEST_F(FileVoices, LoopingFileHasNoDiscontinuityAtTheLoopPoint) {
    const int64_t in = 12000, end = 36037;
    auto o = options();
    o.trim_in_s = double(in) / kRate;
    o.trim_out_s = double(end) / kRate;
    o.loop = 1;
    auto h = create(o);
    engine_voice_start(e.get(), h, 0);
    runBuffered(3 * kRate);
    for (int64_t f = 32; f < rendered() - kLookAhead; ++f)
        ASSERT_EQ(out[size_t(2 * (f + kLookAhead))], frameValue(in + f % (end - in))) << "render frame " << f;
    EXPECT_EQ(info(e.get(), h).status, 3);
}

}  // namespace
