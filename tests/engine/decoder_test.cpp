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

// Chirps, rising on the left and falling on the right: a swapped channel
// shows, and a delay shows as one clear correlation peak.
std::vector<float> stereoSignal(int64_t frames) {
    std::vector<float> v(2 * frames);
    const double T = (double)frames / kRate;
    for (int64_t i = 0; i < frames; ++i) {
        double t = (double)i / kRate;
        v[2 * i] = (float)(0.5 * std::sin(2 * M_PI * (200 * t + (4800 / (2 * T)) * t * t)));
        v[2 * i + 1] = (float)(0.3 * std::sin(2 * M_PI * (3000 * t - (2700 / (2 * T)) * t * t)));
    }
    return v;
}

// The lag (in frames) at which channel `ch` of got best matches the source.
int bestLag(const std::vector<float>& got, const std::vector<float>& src, int ch, int maxLag) {
    const int64_t n = (int64_t)std::min(got.size(), src.size()) / 2;
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (int64_t i = maxLag; i + maxLag < n; i += 3) sum += (double)got[2 * (i + lag) + ch] * src[2 * i + ch];
        if (sum > bestSum) bestSum = sum, best = lag;
    }
    return best;
}

struct Opened {
    engine_decoder* d = nullptr;
    int code = 1;
    explicit Opened(const std::string& path, int accurate = 1) {
        code = engine_decoder_open(path.c_str(), accurate, &d);
    }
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
        for (int64_t i = 0; i < 2 * kFrames; ++i) ASSERT_NEAR(got[i], (*source)[i], 1.0 / 32768) << "sample " << i;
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
    EXPECT_EQ(bestLag(got, *source, 0, 2000), 0);
    EXPECT_EQ(bestLag(got, *source, 1, 2000), 0);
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
        std::string wav = path("multi" + std::to_string(ch) + ".wav");
        ASSERT_TRUE(fixtures::writeSndfile(wav, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, kRate, ch, in));
        // The same channels through FFmpeg, which must keep their order.
        std::string aiff = path("multi" + std::to_string(ch) + ".aiff");
        ASSERT_TRUE(fixtures::ffmpegConvert(wav, aiff, "-c:a pcm_f32be"));
        for (const std::string& p : {wav, aiff}) {
            SCOPED_TRACE(p);
            Opened o(p);
            ASSERT_EQ(o.code, 0);
            EXPECT_EQ(engine_decoder_kind(o.d), p == wav ? 1 : 3);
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
}

// A pure tone is the hard case for MP3: the encoder leans on the bit
// reservoir, so a seek that does not rebuild it gives silence first.
TEST_F(DecoderTest, SeekGivesTheSameFramesAsAStraightRead) {
    // AAC's noise substitution draws from a generator whose state follows
    // the whole decode, so no seek can repeat its noise: it is turned off.
    struct Case {
        const char* name;
        fixtures::Format format;
        const char* ffmpegArgs;  // non-null: converted from the WAV by FFmpeg
    } cases[] = {{"seek.wav", fixtures::Format::Wav, nullptr},
                 {"seek.flac", fixtures::Format::Flac, nullptr},
                 {"seek.mp3", fixtures::Format::Mp3, nullptr},
                 {"seek.m4a", fixtures::Format::Wav, "-c:a aac -aac_pns 0"},
                 {"seek.aiff", fixtures::Format::Wav, ""},
                 // Millisecond timestamps: a frame's place comes from the codec's frame grid.
                 {"seek.mkv", fixtures::Format::Wav, "-c:a aac -aac_pns 0"},
                 {"seek.wma", fixtures::Format::Wav, "-c:a wmav2"}};
    std::vector<float> tone = fixtures::tone(kRate, 2, 3.0, 440, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ffmpegArgs) {
            ASSERT_TRUE(fixtures::writeSignal(path("seek_src.wav"), c.format, kRate, 2, tone));
            ASSERT_TRUE(fixtures::ffmpegConvert(path("seek_src.wav"), path(c.name), c.ffmpegArgs));
        } else {
            ASSERT_TRUE(fixtures::writeSignal(path(c.name), c.format, kRate, 2, tone));
        }
        Opened o(path(c.name));
        ASSERT_EQ(o.code, 0);
        std::vector<float> straight = fixtures::readAllStereo(o.d);
        const int64_t n = (int64_t)straight.size() / 2;
        ASSERT_GT(n, 100000);
        // Backwards and forwards, on and off codec frame boundaries.
        for (int64_t target : {int64_t(70000), int64_t(1), int64_t(12345), int64_t(1152 * 20), int64_t(0),
                               int64_t(100003), n - 1000, int64_t(50000)}) {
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

struct FfmpegCase {
    const char* name;
    const char* args;
    int rate;           // of the encoded file
    int64_t slack;      // frames the decoded length may exceed the source by; -1: may fall short by a frame
    int frame;          // codec frame, in frames
    int64_t lengthOff;  // how far the reported length may be from the decoded one
    bool exactLength;   // the container records the length to the sample
    bool lossless;
};

// Every extension that goes to FFmpeg first. MP4-family files record the
// encoder delay and padding (edit list), Matroska Opus its pre-skip and
// discard padding, so those come out at the source's exact length; raw ADTS
// and MP3 in AVI record neither, so their delay and last-frame padding stay.
// FFmpeg's WMA encoder drops the source's last partial frame. Matroska and
// ASF keep their length in milliseconds and CAF counts whole ALAC packets,
// so their lengths are right to within a codec frame only. ASF gives every
// stream the whole file's play time: in the WMV the picture runs on 0.1 s.
const FfmpegCase kFfmpegCases[] = {
    {"f.m4a", "-c:a aac -b:a 160k", kRate, 0, 1024, 0, true, false},
    {"f.aac", "-c:a aac -b:a 160k", kRate, 1024 + 1024, 1024, 0, true, false},
    {"f.wma", "-c:a wmav2 -b:a 160k", kRate, -1, 2048, 2048, false, false},
    {"f.mp4", "-c:a aac -b:a 160k", kRate, 0, 1024, 0, true, false},
    {"f.m4v", "-f lavfi -i testsrc=size=64x48:rate=10 -map 0:a -map 1:v -shortest -c:v mpeg4 -c:a aac -b:a 160k -f mp4",
     kRate, 0, 1024, 0, true, false},
    {"f.mov", "-f lavfi -i testsrc=size=64x48:rate=10 -map 1:v -map 0:a -shortest -c:v mpeg4 -c:a aac -b:a 160k", kRate,
     0, 1024, 0, true, false},
    {"f.mkv", "-c:a libopus -b:a 160k", 48000, 0, 960, 960, false, false},
    {"f.avi", "-c:a libmp3lame -b:a 192k", kRate, 1152 + 1152, 1152, 1152, false, false},
    {"f.wmv", "-f lavfi -i testsrc=size=64x48:rate=10 -map 0:a -map 1:v -shortest -c:v wmv2 -c:a wmav2 -b:a 160k",
     kRate, -1, 2048, 8820, false, false},
    {"f.3gp", "-c:a aac -b:a 128k", kRate, 0, 1024, 0, true, false},
    {"f.caf", "-c:a alac", kRate, 0, 4096, 4096, false, true},
    {"f.aif", "", kRate, 0, 0, 0, true, true},
    {"f.aiff", "", kRate, 0, 0, 0, true, true},
};

class FfmpegFormatTest : public DecoderTest, public ::testing::WithParamInterface<FfmpegCase> {};

TEST_P(FfmpegFormatTest, DecodesToTheSourceLength) {
    const FfmpegCase& c = GetParam();
    ASSERT_TRUE(fixtures::writeSignal(path("src.wav"), fixtures::Format::Wav, kRate, 2, *source));
    ASSERT_TRUE(fixtures::ffmpegConvert(path("src.wav"), path(c.name), c.args));
    Opened o(path(c.name));
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(engine_decoder_kind(o.d), 3);
    EXPECT_EQ(engine_decoder_rate(o.d), c.rate);
    EXPECT_EQ(engine_decoder_channels(o.d), 2);
    std::vector<float> got = fixtures::readAllStereo(o.d, 5000);
    const int64_t n = (int64_t)got.size() / 2;
    const int64_t expected = kFrames * c.rate / kRate;
    if (c.slack >= 0) {
        EXPECT_GE(n, expected);
        EXPECT_LE(n, expected + c.slack);
    } else {
        EXPECT_GE(n, expected - c.frame);
        EXPECT_LE(n, expected);
    }
    const int64_t length = engine_decoder_length(o.d);
    if (c.exactLength) {
        EXPECT_EQ(length, n);
    }
    if (length >= 0) {
        EXPECT_LE(std::llabs(length - n), c.lengthOff);
    }
    if (c.lossless) {
        ASSERT_EQ(n, kFrames);
        for (int64_t i = 0; i < 2 * kFrames; ++i) ASSERT_NEAR(got[i], (*source)[i], 1.0 / 32768) << "sample " << i;
    } else if (c.rate == kRate && c.slack == 0) {
        // The delay is really gone, not just the length trimmed.
        EXPECT_EQ(bestLag(got, *source, 0, 2000), 0);
        EXPECT_EQ(bestLag(got, *source, 1, 2000), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Extensions, FfmpegFormatTest, ::testing::ValuesIn(kFfmpegCases), [](const auto& info) {
    std::string n = info.param.name;
    return n.substr(n.find('.') + 1);
});

TEST_F(DecoderTest, ExtensionChoosesTheBackEndIgnoringCase) {
    // Both back ends read this WAV, so only the name decides.
    ASSERT_TRUE(fixtures::writeSignal(path("route.wav"), fixtures::Format::Wav, kRate, 2, *source));
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"r.wav", 1}, {"r.WAV", 1},   {"r.MP3", 1}, {"r.flac", 1}, {"r.xyz", 1},  {"noext", 1},
                 {"raiff", 1}, {"r.aiffx", 1}, {"r.m4a", 3}, {"r.M4A", 3},  {"r.aac", 3},  {"r.wma", 3},
                 {"r.Mp4", 3}, {"r.m4v", 3},   {"r.mov", 3}, {"r.MOV", 3},  {"r.mkv", 3},  {"r.avi", 3},
                 {"r.wmv", 3}, {"r.3gp", 3},   {"r.caf", 3}, {"r.aif", 3},  {"r.aiff", 3}, {"r.AIFF", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::copyFile(path("route.wav"), path(c.name)));
        Opened o(path(c.name));
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(engine_decoder_kind(o.d), c.kind);
        EXPECT_EQ(engine_decoder_length(o.d), kFrames);
        std::vector<float> got = fixtures::readAllStereo(o.d);
        EXPECT_EQ((int64_t)got.size(), 2 * kFrames);
    }
}

TEST_F(DecoderTest, TheOtherBackEndTakesOverWhenTheFirstRefuses) {
    // MATLAB 5 files are libsndfile's alone; AAC in MP4 is FFmpeg's alone.
    ASSERT_TRUE(fixtures::writeSndfile(path("only_sndfile.mov"), SF_FORMAT_MAT5 | SF_FORMAT_FLOAT, kRate, 2, *source));
    ASSERT_TRUE(fixtures::writeSignal(path("src.wav"), fixtures::Format::Wav, kRate, 2, *source));
    ASSERT_TRUE(fixtures::ffmpegConvert(path("src.wav"), path("aac.m4a"), "-c:a aac"));
    ASSERT_TRUE(fixtures::copyFile(path("aac.m4a"), path("only_ffmpeg.wav")));
    ASSERT_TRUE(fixtures::copyFile(path("aac.m4a"), path("only_ffmpeg.MP3")));
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"only_sndfile.mov", 1}, {"only_ffmpeg.wav", 3}, {"only_ffmpeg.MP3", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(path(c.name));
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(engine_decoder_kind(o.d), c.kind);
        std::vector<float> got = fixtures::readAllStereo(o.d);
        EXPECT_EQ((int64_t)got.size(), 2 * kFrames);
        EXPECT_EQ(bestLag(got, *source, 0, 2000), 0);
    }
}

// Silence first, so the first frame's bit rate says little about the rest:
// a length guessed from it would end the file after a fraction of it.
TEST_F(DecoderTest, Mp3WithoutALengthHeaderIsReadToItsEnd) {
    const int64_t frames = 10 * kRate;
    std::vector<float> v(2 * frames, 0.0f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    for (int64_t i = 2 * kRate; i < frames; ++i) v[2 * i] = v[2 * i + 1] = u(rng);
    ASSERT_TRUE(fixtures::writeSignal(path("vbr.wav"), fixtures::Format::Wav, kRate, 2, v));
    ASSERT_TRUE(fixtures::ffmpegConvert(path("vbr.wav"), path("noheader.mp3"), "-c:a libmp3lame -q:a 4 -write_xing 0"));
    ASSERT_TRUE(fixtures::ffmpegConvert(path("vbr.wav"), path("header.mp3"), "-c:a libmp3lame -q:a 4"));
    for (const char* name : {"noheader.mp3", "header.mp3"}) {
        SCOPED_TRACE(name);
        Opened o(path(name));
        ASSERT_EQ(o.code, 0);
        std::vector<float> got = fixtures::readAllStereo(o.d);
        const int64_t n = (int64_t)got.size() / 2;
        EXPECT_GE(n, frames);
        EXPECT_LE(n, frames + 2 * 1152);  // no LAME tag: the delay and padding stay
        EXPECT_EQ(engine_decoder_length(o.d), n);
    }
    // With the header libsndfile knows the length and keeps the file.
    Opened o(path("header.mp3"));
    EXPECT_EQ(engine_decoder_kind(o.d), 1);
}

TEST_F(DecoderTest, DamagedFramesAreSkippedNotTheRestOfTheFile) {
    ASSERT_TRUE(fixtures::writeTone(path("long.wav"), fixtures::Format::Wav, kRate, 2, 10.0));
    ASSERT_TRUE(fixtures::ffmpegConvert(path("long.wav"), path("damaged.m4a"), "-c:a aac"));
    {
        std::fstream f(path("damaged.m4a"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(60000);
        for (int i = 0; i < 2000; ++i) f.put((char)(0xA5 ^ (i * 37)));
    }
    Opened o(path("damaged.m4a"));
    ASSERT_EQ(o.code, 0);
    std::vector<float> got = fixtures::readAllStereo(o.d);
    const int64_t n = (int64_t)got.size() / 2;
    EXPECT_GT(n, 10 * kRate * 9 / 10);
    EXPECT_LE(n, 10 * kRate);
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
