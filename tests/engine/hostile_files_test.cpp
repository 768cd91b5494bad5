// Damaged and hostile audio files, made by the test: whatever a file holds,
// the analysis gives a refusal or finite values, the mix stays finite and
// under the limiter's ceiling, a good voice beside it plays on unchanged,
// and nothing the engine opens can block it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/streaming.h"
#include "support/audio_fixtures.h"

namespace {

constexpr int kRate = 48000;
constexpr float kCeiling = 0.89125094f;  // -1 dBFS
constexpr int kBadFrame = kRate / 2;     // where a file's one bad sample sits
constexpr int kWaitMs = 20000;

using Clock = std::chrono::steady_clock;

std::vector<char> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

void writeBytes(const std::string& path, const std::vector<char>& b) {
    std::ofstream(path, std::ios::binary).write(b.data(), (std::streamsize)b.size());
}

// One second of stereo silence with `bad` as the left sample of one frame.
std::vector<float> silenceWith(float bad) {
    std::vector<float> v(2 * kRate, 0.0f);
    v[2 * kBadFrame] = bad;
    return v;
}

bool floatWav(const std::string& path, float bad) {
    return fixtures::writeSndfile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, silenceWith(bad));
}

// A WAV whose header says 1 Hz (and a byte rate to match).
bool wavAtOneHz(const std::string& path) {
    if (!fixtures::writeSignal(path, fixtures::Format::Wav, kRate, 2, silenceWith(0.5f))) return false;
    std::vector<char> b = readBytes(path);
    const unsigned char rate[4] = {1, 0, 0, 0}, bytes[4] = {4, 0, 0, 0};
    std::memcpy(&b[24], rate, 4);
    std::memcpy(&b[28], bytes, 4);
    writeBytes(path, b);
    return true;
}

// An MP3 of silence whose Xing/Info header claims 2^31 frames.
bool mp3ClaimingForever(const std::string& dir, const std::string& path) {
    const std::string src = dir + "/mp3src.wav";
    if (!fixtures::writeSignal(src, fixtures::Format::Wav, kRate, 2, silenceWith(0.0f))) return false;
    if (!fixtures::ffmpegConvert(src, path, "-c:a libmp3lame -b:a 128k")) return false;
    std::vector<char> b = readBytes(path);
    for (size_t i = 0; i + 12 <= b.size() && i < 8192; ++i) {
        if (std::memcmp(&b[i], "Xing", 4) != 0 && std::memcmp(&b[i], "Info", 4) != 0) continue;
        if (!(b[i + 7] & 1)) return false;  // no frame count to lie about
        const unsigned char frames[4] = {0x80, 0, 0, 0};
        std::memcpy(&b[i + 8], frames, 4);
        writeBytes(path, b);
        return true;
    }
    return false;
}

// A FLAC of silence whose STREAMINFO claims 2^36 - 1 samples.
bool flacClaimingForever(const std::string& path) {
    if (!fixtures::writeSignal(path, fixtures::Format::Flac, kRate, 2, silenceWith(0.0f))) return false;
    std::vector<char> b = readBytes(path);
    if (b.size() < 42 || std::memcmp(b.data(), "fLaC", 4) != 0) return false;
    // Bytes 18..25: rate (20 bits), channels (3), bits (5), total samples (36).
    b[21] = (char)(b[21] | 0x0F);
    for (int i = 22; i < 26; ++i) b[i] = (char)0xFF;
    writeBytes(path, b);
    return true;
}

// Runs fn on its own thread; false when it has not returned after `ms`
// (the thread is then left behind: the test has failed anyway).
bool returnsWithin(int ms, std::function<void()> fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    std::thread([fn, done] {
        fn();
        done->set_value();
    }).detach();
    return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

struct Hostile {
    const char* name;
    std::function<bool(const std::string& dir, const std::string& path)> make;
    bool refused;  // the file must be refused as undecodable rather than played
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

const Hostile kCases[] = {
    {"nan.wav", [](auto&, auto& p) { return floatWav(p, std::numeric_limits<float>::quiet_NaN()); }, false},
    {"inf.wav", [](auto&, auto& p) { return floatWav(p, std::numeric_limits<float>::infinity()); }, false},
    {"minus_inf.wav", [](auto&, auto& p) { return floatWav(p, -std::numeric_limits<float>::infinity()); }, false},
    {"huge.wav", [](auto&, auto& p) { return floatWav(p, 1e30f); }, false},
    {"one_hz.wav", [](auto&, auto& p) { return wavAtOneHz(p); }, true},
    {"xing_forever.mp3", [](auto& d, auto& p) { return mp3ClaimingForever(d, p); }, false},
    {"flac_forever.flac", [](auto&, auto& p) { return flacClaimingForever(p); }, false},
};

class HostileFile : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override { dir = fixtures::tempDir("hostile"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

// Renders `frames` of a good tone voice, alone or beside the hostile one.
std::vector<float> renderBeside(const std::string& good, const std::string* hostile, long frames,
                                engine_voice_info* hostileInfo) {
    engine_context* e = engine_create_offline(kRate);
    engine_voice_options o{};
    o.start_s = -1;
    engine_voice_handle g = engine_voice_create(e, good.c_str(), &o);
    engine_voice_handle h = hostile ? engine_voice_create(e, hostile->c_str(), &o) : 0;
    EXPECT_TRUE(engine_wait_idle(e, kWaitMs));
    engine_voice_start(e, g, 0);
    if (h) engine_voice_start(e, h, 0);
    std::vector<float> out(2 * (size_t)frames);
    engine_render_offline(e, out.data(), (uint32_t)frames);
    if (h && hostileInfo) {
        EXPECT_TRUE(engine_wait_idle(e, kWaitMs));
        engine_voice_get_info(e, h, hostileInfo);
    }
    engine_destroy(e);
    return out;
}

TEST_P(HostileFile, AnalysedFiniteAndMixedUnderTheCeilingBesideAGoodVoice) {
    const Hostile& c = GetParam();
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(c.make(dir, path));

    engine_analysis_result r{};
    std::vector<float> wave(1200, -1.0f);
    const int code = engine_analyze_file(path.c_str(), &r, wave.data(), (int)wave.size(), nullptr);
    if (c.refused) {
        EXPECT_EQ(code, ENGINE_CANNOT_DECODE);
    } else {
        ASSERT_EQ(code, 0);
        // What decoded: one second, whatever a header claimed.
        EXPECT_NEAR(r.duration_s, 1.0, 0.1);
        for (double v : {r.integrated_lufs, r.true_peak_db, r.lead_in_s}) EXPECT_TRUE(std::isfinite(v)) << v;
        EXPECT_LT(r.true_peak_db, 30.0);
        for (float w : wave) ASSERT_TRUE(w >= 0.0f && w <= 1.0f) << w;
    }

    const std::string good = dir + "/good.wav";
    ASSERT_TRUE(fixtures::writeTone(good, fixtures::Format::Wav, kRate, 2, 3.0, 440.0, 0.5));
    const long frames = 2 * kRate;
    const std::vector<float> alone = renderBeside(good, nullptr, frames, nullptr);
    engine_voice_info hi{};
    const std::vector<float> mixed = renderBeside(good, &path, frames, &hi);
    if (c.refused) {
        EXPECT_EQ(hi.status, 6);
    } else {
        EXPECT_NEAR(hi.duration_s, 1.0, 0.1) << "the voice is as long as what decoded";
    }
    // The limiter may duck around a sample far above full scale: from its
    // look-ahead before it to ten times its 100 ms release after it.
    const long reactFrom = kBadFrame - kRate / 100, reactTo = kBadFrame + kRate;
    long changed = 0;
    for (long i = 0; i < frames; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            const float v = mixed[2 * i + ch];
            ASSERT_TRUE(std::isfinite(v)) << "frame " << i;
            ASSERT_LE(std::fabs(v), kCeiling) << "frame " << i;
            if (i >= reactFrom && i < reactTo) continue;
            // After a reaction the limiter's gain settles 0.0012 dB short of
            // unity (its release step falls below float resolution).
            if (std::fabs(v - alone[2 * i + ch]) > 1e-3f * std::fabs(alone[2 * i + ch]) + 1e-6f) ++changed;
        }
    }
    EXPECT_EQ(changed, 0) << "good voice's samples changed outside the limiter's reaction";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '.') ch = '_';
    return n;
});

// A FIFO named like a song would block whoever opens it until some writer
// came: the preparer (so no other voice could load), the analysis, the clip
// loader and the title reader; and engine_destroy would wait on them forever.
TEST(HostileFifo, IsRefusedAtOnceEverywhereAndBlocksNothing) {
    const std::string dir = fixtures::tempDir("fifo");
    const std::string fifo = dir + "/x.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = dir + "/good.wav";
    ASSERT_TRUE(fixtures::writeTone(good, fixtures::Format::Wav, kRate, 2, 2.0));

    engine_context* e = engine_create_offline(kRate);
    int analysed = 1, titled = 1;
    engine_clip* clip = reinterpret_cast<engine_clip*>(1);
    EXPECT_TRUE(returnsWithin(100, [&] {
        engine_analysis_result r{};
        analysed = engine_analyze_file(fifo.c_str(), &r, nullptr, 0, nullptr);
        char title[64];
        titled = engine_read_title_tag(fifo.c_str(), title, sizeof title);
        clip = engine_clip_load(e, fifo.c_str(), nullptr, 10);
    }));
    EXPECT_EQ(analysed, ENGINE_CANNOT_DECODE);
    EXPECT_EQ(titled, 0);
    EXPECT_EQ(clip, nullptr);

    engine_voice_options o{};
    o.start_s = -1;
    const auto t0 = Clock::now();
    engine_voice_handle bad = engine_voice_create(e, fifo.c_str(), &o);
    engine_voice_info i{};
    do {
        engine_voice_get_info(e, bad, &i);
    } while (i.status == 1 && Clock::now() - t0 < std::chrono::seconds(5));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_EQ(i.status, 6);
    EXPECT_EQ(i.error, ENGINE_CANNOT_DECODE);

    engine_voice_handle ok = engine_voice_create(e, good.c_str(), &o);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    std::vector<float> block(2 * 256);
    engine_render_offline(e, block.data(), 256);  // the mixer adopts what is buffered
    engine_voice_get_info(e, ok, &i);
    EXPECT_EQ(i.status, 2) << "a second voice still loads";
    EXPECT_TRUE(returnsWithin(5000, [e] { engine_destroy(e); }));
    std::filesystem::remove_all(dir);
}

}  // namespace
