// The engine wrapper: what it turns engine records and text buffers into.
#include "playback/AudioEngine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine_internal.h"
#include "support/audio_fixtures.h"

namespace {

// Exercises the wrapper on an engine made with create(true) and on audio files written into a
// temporary directory, both new for each fixture test. Some checks go through the wrapper's own
// calls. Others read or set fields of the raw engine behind `h`, so a value stored there can be
// followed into what the wrapper reports. The text buffer test needs neither and runs without the
// fixture.
struct Wrapper : ::testing::Test {
    std::unique_ptr<AudioEngine> engine = AudioEngine::create(true);
    std::string dir = fixtures::tempDir("audioengine");
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT_TRUE(engine), so the pointer may be null here.
        if (engine)
            engine_destroy(engine->h);
        std::filesystem::remove_all(dir);
    }
};

TEST(StringFromCBuffer, StopsAtTheFirstZeroAndRepairsInvalidUtf8)
{
    // sizeof counts the bytes after the embedded zero too, so only that zero can end the text, not
    // the length.
    const char named[] = "Loa s\xc3\xa2n kh\xe1\xba\xa5u\0garbage";
    EXPECT_EQ(stringFromCBuffer(named, sizeof named), QString::fromUtf8("Loa sân khấu"));
    // 0xff never occurs in UTF-8, and 0xc3 opens a two-byte sequence that the terminator cuts
    // short. Each becomes one U+FFFD, so four bytes give four characters.
    const char broken[] = {'A', '\xff', 'B', '\xc3', 0};
    EXPECT_EQ(stringFromCBuffer(broken, sizeof broken), QString("A") + QChar(0xFFFD) + "B" + QChar(0xFFFD));
    const char full[3] = {'a', 'b', 'c'}; // no terminator at all: the whole buffer
    EXPECT_EQ(stringFromCBuffer(full, sizeof full), QString("abc"));
    EXPECT_EQ(stringFromCBuffer(nullptr, 4), QString());
}

TEST_F(Wrapper, SelfTestEngineIsOfflineAt48k)
{
    ASSERT_TRUE(engine);
    ASSERT_NE(engine->h, nullptr);
    EXPECT_EQ(engine->h->offline, 1);
    DeviceStatus s = engine->deviceStatus();
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.rate, 48000);
    EXPECT_FALSE(s.exclusive);
    EXPECT_FALSE(s.refused);
    EXPECT_EQ(s.underruns, 0);
    EXPECT_TRUE(engine->outputDevices().isEmpty()) << "an offline engine lists no devices";
    engine->h->output_lost.store(1);
    engine->h->exclusive_failed.store(1);
    engine->h->underruns.store(7);
    // The status is a snapshot, so it must be fetched again to show the stored flags: output_lost
    // moves state from 1 to 2, and exclusive_failed appears as refused.
    s = engine->deviceStatus();
    EXPECT_EQ(s.state, 2);
    EXPECT_TRUE(s.refused);
    EXPECT_EQ(s.underruns, 7);
}

TEST_F(Wrapper, AnalyzeReturnsAWaveformOnlyWhenAskedFor)
{
    std::string p = dir + "/tone.wav";
    ASSERT_TRUE(fixtures::writeTone(p, fixtures::Format::Wav, 44100, 2, 3.0, 440, 0.5));
    Analysis none = engine->analyze(QString::fromStdString(p), 0);
    EXPECT_EQ(none.code, 0);
    EXPECT_FALSE(none.waveform.has_value());
    // A millisecond is about 44 frames at 44100 Hz.
    EXPECT_NEAR(none.result.duration, 3.0, 1e-3);
    EXPECT_EQ(none.result.sampleRate, 44100);
    EXPECT_EQ(none.result.channels, 2);

    Analysis full = engine->analyze(QString::fromStdString(p), 1200);
    EXPECT_EQ(full.code, 0);
    ASSERT_TRUE(full.waveform.has_value());
    ASSERT_EQ(full.waveform->size(), 1200u);
    float top = 0;
    for (float v : *full.waveform) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
        top = std::max(top, v);
    }
    // The range checks alone would also pass on an all-zero waveform, which is what a failed
    // analysis returns.
    EXPECT_GT(top, 0.0f);

    Analysis failed = engine->analyze(QString::fromStdString(dir + "/none.wav"), 1200);
    EXPECT_NE(failed.code, 0);
    // A failure still yields the requested number of points, so callers must look at the code, not
    // at whether a waveform is present.
    ASSERT_TRUE(failed.waveform.has_value());
    EXPECT_EQ(failed.waveform->size(), 1200u);
    for (float v : *failed.waveform)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(Wrapper, ReadTitleTrimsBlanksToAnEmptyTextAndGivesNothingWithoutATag)
{
    std::string plain = dir + "/plain.wav";
    ASSERT_TRUE(fixtures::writeTone(plain, fixtures::Format::Wav, 44100, 2, 0.5));
    EXPECT_FALSE(engine->readTitle(QString::fromStdString(plain)).has_value());

    std::string blank = dir + "/blank.mp3";
    ASSERT_TRUE(fixtures::ffmpegConvert(plain, blank, "-metadata title='   '"));
    std::optional<QString> t = engine->readTitle(QString::fromStdString(blank));
    ASSERT_TRUE(t.has_value());
    // A null and an empty QString compare equal, so the has_value check above is what separates a
    // blank title from no title.
    EXPECT_EQ(*t, QString());

    std::string named = dir + "/named.mp3";
    // Two leading spaces and a trailing newline must go, while the spaces between the words stay.
    ASSERT_TRUE(fixtures::ffmpegConvert(plain, named, "-metadata title='  Bài ca điện\n'"));
    t = engine->readTitle(QString::fromStdString(named));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, QString::fromUtf8("Bài ca điện"));
}

} // namespace
