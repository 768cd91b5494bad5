// Decoder front end and both back ends, on files the tests write themselves.
#include "engine/decoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/audio_fixtures.h"
#include "support/decoders_fixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 66150;  // 1.5 s: not a multiple of any codec frame

// Left and right differ so that a swapped or duplicated channel shows.
std::vector<float> stereoSignal(int64_t frames) {
    std::vector<float> v(2 * frames);
    for (int64_t i = 0; i < frames; ++i) {
        v[2 * i] = (float)(0.5 * std::sin(2 * M_PI * 440.0 * i / kRate));
        v[2 * i + 1] = (float)(0.3 * std::sin(2 * M_PI * 660.0 * i / kRate));
    }
    return v;
}

struct Opened {
    engine_decoder* d = nullptr;
    int code = 1;
    explicit Opened(const std::string& path, int accurate = 1) { code = engine_decoder_open(path.c_str(), accurate, &d); }
    ~Opened() { engine_decoder_close(d); }
};

class DecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(fixtures::tempDir("decoder"));
        source = new std::vector<float>(stereoSignal(kFrames));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*dir);
        delete dir;
        delete source;
    }
    static std::string path(const std::string& name) { return *dir + "/" + name; }
    static std::string* dir;
    static std::vector<float>* source;
};
std::string* DecoderTest::dir = nullptr;
std::vector<float>* DecoderTest::source = nullptr;

TEST_F(DecoderTest, LosslessFilesReadBackExactly) {
    struct Case {
        const char* name;
        fixtures::Format format;
    } cases[] = {{"a.wav", fixtures::Format::Wav}, {"a.flac", fixtures::Format::Flac}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::writeSignal(path(c.name), c.format, kRate, 2, *source));
        Opened o(path(c.name));
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(engine_decoder_kind(o.d), 1);
        EXPECT_EQ(engine_decoder_rate(o.d), kRate);
        EXPECT_EQ(engine_decoder_channels(o.d), 2);
        EXPECT_EQ(engine_decoder_length(o.d), kFrames);
        std::vector<float> got = fixtures::readAllStereo(o.d, 3000);
        ASSERT_EQ((int64_t)got.size(), 2 * kFrames);
        for (int64_t i = 0; i < 2 * kFrames; ++i)
            ASSERT_NEAR(got[i], (*source)[i], 1.0 / 32768) << "sample " << i;
    }
}

TEST_F(DecoderTest, Mp3HasItsEncoderDelayAndPaddingRemoved) {
    ASSERT_TRUE(fixtures::writeSignal(path("a.mp3"), fixtures::Format::Mp3, kRate, 2, *source));
    Opened o(path("a.mp3"));
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(engine_decoder_kind(o.d), 1);
    EXPECT_EQ(engine_decoder_length(o.d), kFrames);
    std::vector<float> got = fixtures::readAllStereo(o.d);
    EXPECT_EQ((int64_t)got.size(), 2 * kFrames);
    // No delay left in: the decoded sine lines up with the source in phase.
    double err = 0;
    for (int64_t i = 10000; i < 20000; ++i) err = std::max(err, (double)std::fabs(got[2 * i] - (*source)[2 * i]));
    EXPECT_LT(err, 0.05);
}

TEST_F(DecoderTest, MonoReadsAsEqualLeftAndRight) {
    std::vector<float> mono = fixtures::tone(kRate, 1, 1.0, 1000, 0.5);
    ASSERT_TRUE(fixtures::writeSndfile(path("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, mono));
    Opened o(path("mono.wav"));
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(engine_decoder_channels(o.d), 1);
    std::vector<float> got = fixtures::readAllStereo(o.d, 1000);
    ASSERT_EQ(got.size(), 2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(got[2 * i], mono[i]) << i;
        ASSERT_EQ(got[2 * i + 1], mono[i]) << i;
    }
}

// Each channel carries its own ramp, so every output sample shows exactly
// which channels went into it.
std::vector<float> multichannel(int channels, int64_t frames) {
    std::vector<float> v(channels * frames);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v[i * channels + c] = (float)((c + 1) * 0.01 + (i % 97) * 0.001 * (c + 1));
    return v;
}

TEST_F(DecoderTest, MultichannelFilesFoldToStereo) {
    for (int ch : {3, 4, 5, 6, 8}) {
        SCOPED_TRACE(ch);
        const int64_t frames = 10000;
        std::vector<float> in = multichannel(ch, frames);
        std::string p = path("multi" + std::to_string(ch) + ".wav");
        ASSERT_TRUE(fixtures::writeSndfile(p, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, kRate, ch, in));
        Opened o(p);
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(engine_decoder_channels(o.d), ch);
        // Blocks of different sizes: the scratch buffer grows between reads.
        std::vector<float> got;
        for (int64_t block : {100, 5000, 7000}) {
            std::vector<float> buf(2 * block);
            int64_t n = engine_decoder_read_stereo(o.d, buf.data(), block);
            got.insert(got.end(), buf.begin(), buf.begin() + 2 * n);
        }
        ASSERT_EQ((int64_t)got.size(), 2 * frames);
        for (int64_t i = 0; i < frames; ++i) {
            const float* f = &in[i * ch];
            float l = f[0], r = f[1];
            if (ch >= 6) {
                l = (f[0] + 0.7071f * f[2] + 0.7071f * f[4]) * 0.4142f;
                r = (f[1] + 0.7071f * f[2] + 0.7071f * f[5]) * 0.4142f;
            }
            ASSERT_EQ(got[2 * i], l) << i;
            ASSERT_EQ(got[2 * i + 1], r) << i;
        }
    }
}

// A pure tone is the hard case for MP3: the encoder leans on the bit
// reservoir, so a seek that does not rebuild it gives silence first.
TEST_F(DecoderTest, SeekGivesTheSameFramesAsAStraightRead) {
    struct Case {
        const char* name;
        fixtures::Format format;
    } cases[] = {{"seek.wav", fixtures::Format::Wav},
                 {"seek.flac", fixtures::Format::Flac},
                 {"seek.mp3", fixtures::Format::Mp3}};
    std::vector<float> tone = fixtures::tone(kRate, 2, 3.0, 440, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::writeSignal(path(c.name), c.format, kRate, 2, tone));
        Opened o(path(c.name));
        ASSERT_EQ(o.code, 0);
        std::vector<float> straight = fixtures::readAllStereo(o.d);
        const int64_t n = (int64_t)straight.size() / 2;
        ASSERT_GT(n, 100000);
        // Backwards and forwards, on and off codec frame boundaries.
        for (int64_t target : {int64_t(70000), int64_t(1), int64_t(12345), int64_t(1152 * 20), int64_t(0),
                               int64_t(100003), n - 1000}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(engine_decoder_seek(o.d, target), 0);
            std::vector<float> buf(2 * 4096);
            int64_t got = engine_decoder_read_stereo(o.d, buf.data(), 4096);
            ASSERT_EQ(got, std::min<int64_t>(4096, n - target));
            for (int64_t i = 0; i < 2 * got; ++i) ASSERT_EQ(buf[i], straight[2 * target + i]) << "sample " << i;
        }
        // Past the end and below zero: at the end, and at the start.
        EXPECT_EQ(engine_decoder_seek(o.d, n + 5000), 0);
        float one[2];
        EXPECT_EQ(engine_decoder_read_stereo(o.d, one, 1), 0);
        EXPECT_EQ(engine_decoder_seek(o.d, -7), 0);
        ASSERT_EQ(engine_decoder_read_stereo(o.d, one, 1), 1);
        EXPECT_EQ(one[0], straight[0]);
    }
}

TEST_F(DecoderTest, UnreadablePathsGiveTheirCodes) {
    std::ofstream(path("noise.wav"), std::ios::binary) << std::string(5000, '\x5a');
    fixtures::copyFile(path("noise.wav"), path("noise.mov"));
    struct Case {
        std::string path;
        int code;
    } cases[] = {{"", ENGINE_BAD_PATH},  // no file URL: the platform back end's code comes last
                 {path("missing.wav"), ENGINE_CANNOT_DECODE},
                 {path("missing.mov"), ENGINE_CANNOT_DECODE},
                 {path("noise.wav"), ENGINE_CANNOT_DECODE},
                 {path("noise.mov"), ENGINE_CANNOT_DECODE},
                 {*dir, ENGINE_CANNOT_DECODE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        engine_decoder* d = reinterpret_cast<engine_decoder*>(1);
        EXPECT_EQ(engine_decoder_open(c.path.c_str(), 0, &d), c.code);
        EXPECT_EQ(d, nullptr);
    }
    engine_decoder* d = reinterpret_cast<engine_decoder*>(1);
    EXPECT_EQ(engine_decoder_open(nullptr, 0, &d), ENGINE_BAD_PATH);
    EXPECT_EQ(d, nullptr);
    engine_decoder_close(nullptr);
}

}  // namespace
