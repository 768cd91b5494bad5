// The playback stream on the sound server, measured at the sinks' monitors:
// what we play arrives whole, and a stream whose sink goes is never carried
// on to another sink.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/output_device.h"
#include "engine/output_pulse.h"
#include "engine/streaming.h"
#include "support/audio_fixtures.h"
#include "support/pulse_fixture.h"

using namespace pulsetest;

namespace {

constexpr int kRate = 48000;

class PulseStream : public PulseEngineTest {
protected:
    void SetUp() override {
        PulseEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dir = fixtures::tempDir("output_pulse");
    }
    void TearDown() override {
        PulseEngineTest::TearDown();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    // A cosine, so that the first and last frames are loud and the run of
    // tone in the recording can be counted to the frame.
    std::string writeCosine(double seconds, double freq, float amp) {
        const long n = std::lround(seconds * kRate);
        std::vector<float> x(static_cast<size_t>(n) * 2);
        for (long k = 0; k < n; ++k)
            x[2 * k] = x[2 * k + 1] = amp * static_cast<float>(std::cos(2 * M_PI * freq * k / kRate));
        const std::string path = dir + "/cosine.wav";
        EXPECT_TRUE(fixtures::writeSignal(path, fixtures::Format::Wav, kRate, 2, x));
        return path;
    }
    engine_voice_handle startVoice(const std::string& path) {
        engine_voice_options opt{};
        opt.start_s = -1;
        engine_voice_handle h = engine_voice_create(e, path.c_str(), &opt);
        EXPECT_NE(h, 0);
        EXPECT_TRUE(waitUntil([&] { return voiceStatus(h) == 2; }));
        engine_voice_start(e, h, 0);
        return h;
    }
    int voiceStatus(engine_voice_handle h) {
        engine_voice_info info{};
        engine_voice_get_info(e, h, &info);
        return info.status;
    }
    int32_t streamUnderflows() {
        return e->device && e->device->pulse ? engine_pulse_stream_underflows(e->device->pulse) : 0;
    }
    int state() {
        engine_status s;
        engine_get_status(e, &s);
        return s.state;
    }
    std::string dir;
};

TEST_F(PulseStream, ToneArrivesAtTheSinkWholeAtItsLevelAndFrequency) {
    const double seconds = 3.0;
    const std::string path = writeCosine(seconds, 1000.0, 0.5f);
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    // A machine loaded far past its cores can hold the server itself off so
    // long that it runs out of our data; it says so, and only then is the
    // measurement made again. A gap the server did not report is ours.
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        MonitorRecording rec(*server(), kSinkA.name, kRate);
        ASSERT_TRUE(rec.started());
        ASSERT_TRUE(waitUntil([&] { return rec.bytes() > 0; }));
        const int32_t underflowsBefore = streamUnderflows();

        engine_voice_handle h = startVoice(path);
        ASSERT_TRUE(waitUntil([&] { return voiceStatus(h) == 5; }));
        // Let what is still buffered on its way reach the monitor: half a second more.
        const long after = rec.bytes() + kRate / 2 * 8;
        ASSERT_TRUE(waitUntil([&] { return rec.bytes() > after; }));
        std::vector<float> x = rec.finish();
        engine_voice_release(e, h);

        ToneRun t = findTone(x, kRate);
        ASSERT_GE(t.first, 0) << "nothing arrived";
        const long expected = std::lround(seconds * kRate);
        const long run = t.last - t.first + 1;
        // Every frame, nothing inserted: the start ramp of the voice may keep
        // its first few frames under the threshold.
        const bool whole = run <= expected && run >= expected - 64 && t.quietFrames == 0;
        const int32_t serverRanOut = streamUnderflows() - underflowsBefore;
        if (!whole && serverRanOut > 0 && attempt < 3) continue;
        EXPECT_LE(run, expected);
        EXPECT_GE(run, expected - 64);
        EXPECT_EQ(t.quietFrames, 0) << "server underflows during the tone: " << serverRanOut;
        EXPECT_NEAR(20 * std::log10(t.rms / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
        EXPECT_NEAR(t.freqHz, 1000.0, 0.5);
        break;
    }

    engine_status s;
    engine_get_status(e, &s);
    EXPECT_EQ(s.underruns, 0);
    EXPECT_EQ(s.state, 1);
}

TEST_F(PulseStream, AStreamWhoseSinkGoesIsNotMovedToAnother) {
    const std::string path = writeCosine(20.0, 1000.0, 0.5f);
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    MonitorRecording recA(*server(), kSinkA.name, kRate);
    MonitorRecording recB(*server(), kSinkB.name, kSinkB.rate);
    ASSERT_TRUE(waitUntil([&] { return recA.bytes() > 0 && recB.bytes() > 0; }));
    engine_voice_handle h = startVoice(path);
    ASSERT_NE(h, 0);
    // The tone is playing on A...
    ASSERT_TRUE(waitUntil([&] {
        engine_voice_info info{};
        engine_voice_get_info(e, h, &info);
        return info.position_s > 0.5;
    }));
    std::vector<float> onA = recA.finish();
    ASSERT_GE(findTone(onA, kRate).first, 0);

    // ...when A goes away; B, the server's default now, must get nothing.
    ASSERT_TRUE(server()->unloadModule(moduleA));
    moduleA = -1;
    ASSERT_TRUE(waitUntil([&] { return state() == 2; }, 1500));
    const long after = recB.bytes() + kSinkB.rate * 8;  // one more second of B
    ASSERT_TRUE(waitUntil([&] { return recB.bytes() > after; }));
    EXPECT_TRUE(server()->sinksWithStreams().empty());
    std::vector<float> onB = recB.finish();
    ASSERT_GT(onB.size(), static_cast<size_t>(kSinkB.rate) * 2);
    size_t nonZero = 0;
    for (float v : onB) nonZero += v != 0.0f;
    EXPECT_EQ(nonZero, 0u);
}

// A server that never says it started our stream: its asking for data again
// after the first fill starts the stream for the watchdog all the same, so a
// stall later in the stream's life is seen 1.5 s after the last callback,
// not after the 4 s a stream still waiting for its start is given.
TEST_F(PulseStream, AStreamTheServerNeverCallsStartedGetsTheStallBoundOfAStartedOne) {
    // Opened as engine_open_output opens it, with the "started" callback taken away.
    auto* d = new engine_output_device;
    ASSERT_EQ(engine_pulse_stream_init(e, kSinkA.name.c_str(), &d->pulse, &d->rate), 0);
    pa_threaded_mainloop_lock(e->backend->loop);
    pa_stream_set_started_callback(d->pulse->s, nullptr, nullptr);
    pa_threaded_mainloop_unlock(e->backend->loop);
    {
        std::lock_guard open(e->open_lock);
        e->device = d;
        e->device_open = 1;
    }
    {
        std::lock_guard running(e->state_lock);
        e->running = 1;
    }
    engine_wake_workers(e);
    ASSERT_EQ(engine_pulse_stream_start(d->pulse), 0);
    EXPECT_TRUE(waitUntil([&] { return e->output_started.load() == 1; }, 3000))
        << "the server asked for more data, so its sink is playing";
    const int32_t counted = e->render_count.load();
    ASSERT_TRUE(waitUntil([&] { return e->render_count.load() > counted + 10; }));

    server()->freeze(true);
    const auto frozen = std::chrono::steady_clock::now();
    const bool lost = waitUntil([&] { return e->output_lost.load() == 1; }, 8000);
    const auto took = std::chrono::steady_clock::now() - frozen;
    const int reason = engine_output_lost_reason(e);
    server()->freeze(false);
    engine_close_output(e);
    ASSERT_TRUE(lost);
    EXPECT_EQ(reason, ENGINE_LOST_SILENT) << "a server that stopped answering is no device gone";
    EXPECT_LT(took, std::chrono::milliseconds(3000)) << "seen after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

}  // namespace
