// Effect clips: loaded whole from a file, played from memory on the effects
// bus, any number of times at once, kept alive by the voices playing them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/streaming.h"
#include "support/audio_fixtures.h"
#include "support/mixer_harness.h"

using namespace mixtest;

namespace {

// What an independent reader makes of the file: the reference for the samples.
std::vector<float> readBack(const std::string& path) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) return {};
    std::vector<float> v(size_t(info.frames) * info.channels);
    sf_readf_float(sf, v.data(), info.frames);
    sf_close(sf);
    return v;
}

struct ClipsTest : ::testing::Test {
    std::string dir = fixtures::tempDir("clips");
    Engine e = offline();

    ~ClipsTest() override { std::filesystem::remove_all(dir); }

    std::string tone(const std::string& name, double seconds, double freq, double amp) {
        std::string p = dir + "/" + name;
        EXPECT_TRUE(fixtures::writeTone(p, fixtures::Format::Wav, kRate, 2, seconds, freq, amp));
        return p;
    }
};

TEST_F(ClipsTest, LoadsTheWholeFileAndPlaysItOnceOnTheEffectsBus) {
    auto path = tone("pad.wav", 1.5, 660.0, 0.3);
    auto ref = readBack(path);
    double duration = 0;
    engine_clip* c = engine_clip_load(e.get(), path.c_str(), &duration, 600);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(duration, 1.5);

    // Ducking is on: the effects bus must not care.
    engine_set_duck(e.get(), 1);
    auto h = engine_clip_play(e.get(), c, 0.0);
    ASSERT_NE(h, 0);
    auto out = render(e.get(), 2 * kRate);
    const int64_t frames = int64_t(ref.size() / 2);
    for (int64_t f = 32; f < frames; ++f) {
        ASSERT_EQ(out[size_t(2 * (f + kLookAhead))], ref[size_t(2 * f)]) << f;
        ASSERT_EQ(out[size_t(2 * (f + kLookAhead) + 1)], ref[size_t(2 * f + 1)]) << f;
    }
    EXPECT_EQ(out[size_t(2 * (frames + kLookAhead))], 0.0f);
    auto i = info(e.get(), h);
    EXPECT_EQ(i.status, 5);
    EXPECT_EQ(i.end_reason, 1);
    EXPECT_DOUBLE_EQ(i.duration_s, 1.5);
    engine_voice_release(e.get(), h);
    engine_clip_release(c);
}

TEST_F(ClipsTest, FileAtAnotherRateIsResampledToTheEngineRate) {
    auto path = dir + "/cd.wav";
    ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 44100, 2, 2.0, 1000.0, 0.3));
    double duration = 0;
    engine_clip* c = engine_clip_load(e.get(), path.c_str(), &duration, 600);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->clip_rate, kRate);
    EXPECT_NEAR(double(c->frame_count), 2.0 * kRate, 64);
    EXPECT_NEAR(duration, 2.0, 64.0 / kRate);
    // Still 1000 Hz: 2000 upward zero crossings in two seconds.
    int crossings = 0;
    for (int64_t f = 1; f < c->frame_count; ++f) crossings += c->clip_data[2 * (f - 1)] < 0 && c->clip_data[2 * f] >= 0;
    EXPECT_NEAR(crossings, 2000, 2);
    engine_clip_release(c);
}

TEST_F(ClipsTest, RetriggeredClipPlaysTwiceAtOnceAndOutlivesItsOwner) {
    auto path = tone("shot.wav", 1.0, 500.0, 0.3);
    auto ref = readBack(path);
    engine_clip* c = engine_clip_load(e.get(), path.c_str(), nullptr, 600);
    ASSERT_NE(c, nullptr);
    auto first = engine_clip_play(e.get(), c, 0.0);
    auto out = render(e.get(), 12288);
    auto second = engine_clip_play(e.get(), c, 0.0);
    ASSERT_NE(first, second);
    // The pad lets go of its clip while both voices still play it.
    engine_clip_release(c);
    EXPECT_EQ(c->refcount.load(), 2);
    auto more = render(e.get(), 2 * kRate);
    out.insert(out.end(), more.begin(), more.end());
    for (int64_t f = 12288 + 32; f < kRate; ++f) {
        const float expected = ref[size_t(2 * f)] + ref[size_t(2 * (f - 12288))];
        ASSERT_NEAR(out[size_t(2 * (f + kLookAhead))], expected, 1e-6) << f;
    }
    EXPECT_EQ(info(e.get(), first).status, 5);
    EXPECT_EQ(info(e.get(), second).status, 5);
    // The last voice to be freed frees the clip.
    engine_voice_release(e.get(), first);
    engine_voice_release(e.get(), second);
    render(e.get(), 256);  // the releases travel through the command ring
    ASSERT_TRUE(engine_wait_idle(e.get(), 10000));
    EXPECT_EQ(info(e.get(), first).status, 0);
}

TEST_F(ClipsTest, LongFileIsCutAtTheFirstReadPastTheMaximum) {
    auto path = tone("long.wav", 40.0, 220.0, 0.1);
    double duration = 0;
    engine_clip* c = engine_clip_load(e.get(), path.c_str(), &duration, 10.0);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(c->frame_count, 10 * kRate);
    EXPECT_LT(c->frame_count, 10 * kRate + 8192);
    EXPECT_DOUBLE_EQ(duration, double(c->frame_count) / kRate);
    engine_clip_release(c);

    // No maximum: the whole 40 s, past the first 30 s reserved.
    c = engine_clip_load(e.get(), path.c_str(), &duration, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frame_count, 40 * kRate);
    EXPECT_DOUBLE_EQ(duration, 40.0);
    auto ref = readBack(path);
    EXPECT_EQ(c->clip_data[2 * (40 * kRate - 1)], ref[2 * (40 * kRate - 1)]);
    engine_clip_release(c);
}

// A pad's file can be hours long; whatever the caller asks, a clip holds at
// most ten minutes (one read more), at a low rate to keep the file small.
TEST(ClipCap, NoCallerGetsMoreThanTenMinutes) {
    constexpr int kLowRate = 8000;
    const std::string dir = fixtures::tempDir("clipcap");
    const std::string path = dir + "/long.wav";
    ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, kLowRate, 1, 620.0, 100.0, 0.1));
    Engine e = offline(kLowRate);
    for (double max : {0.0, -5.0, 1e9, 700.0}) {
        SCOPED_TRACE(max);
        double duration = 0;
        engine_clip* c = engine_clip_load(e.get(), path.c_str(), &duration, max);
        ASSERT_NE(c, nullptr);
        EXPECT_GE(c->frame_count, int64_t(600) * kLowRate);
        EXPECT_LT(c->frame_count, int64_t(600) * kLowRate + 8192);
        engine_clip_release(c);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ClipsTest, FilesThatGiveNoSoundGiveNoClip) {
    auto empty = dir + "/empty.wav";
    ASSERT_TRUE(fixtures::writeSignal(empty, fixtures::Format::Wav, kRate, 2, {}));
    auto text = dir + "/notes.wav";
    std::ofstream(text) << "not audio at all";
    double duration = -1;
    for (const std::string& p : {empty, text, dir + "/missing.wav"})
        EXPECT_EQ(engine_clip_load(e.get(), p.c_str(), &duration, 600), nullptr) << p;
    EXPECT_EQ(duration, -1);
    EXPECT_EQ(engine_clip_load(nullptr, empty.c_str(), nullptr, 600), nullptr);
    EXPECT_EQ(engine_clip_load(e.get(), nullptr, nullptr, 600), nullptr);
    engine_clip_release(nullptr);
    EXPECT_EQ(engine_clip_play(e.get(), nullptr, 0), 0);
    EXPECT_EQ(engine_clip_play(nullptr, nullptr, 0), 0);
}

TEST_F(ClipsTest, NoFreeSlotGivesNoVoiceAndKeepsTheClipsCount) {
    engine_clip* c = makeClip(constant(0.1, 0.1f, 0.1f));
    for (int i = 0; i < ENGINE_MAX_VOICES; ++i) ASSERT_NE(engine_clip_play(e.get(), c, -6.0), 0) << i;
    EXPECT_EQ(engine_clip_play(e.get(), c, -6.0), 0);
    EXPECT_EQ(c->refcount.load(), 1 + ENGINE_MAX_VOICES);
    engine_clip_release(c);
}

}  // namespace
