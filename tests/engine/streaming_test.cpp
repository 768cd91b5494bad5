// The preparer and loader threads, measured on what an offline engine renders
// from files whose samples encode their own position. Nothing here waits on
// the clock: the test renders only after the workers are idle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_internal.h"
#include "engine/streaming.h"
#include "support/audio_fixtures.h"
#include "support/core_signals.h"

namespace {

using core_signals::rampSeconds;
constexpr int kRate = 48000;
constexpr int kDelay = 96;  // limiter look-ahead at 48 kHz, frames
constexpr int kWaitMs = 20000;

struct Streaming : ::testing::Test {
    engine_context* e = nullptr;
    std::string dir;
    void SetUp() override {
        dir = fixtures::tempDir("streaming");
        e = engine_create_offline(kRate);
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override {
        engine_destroy(e);
        std::filesystem::remove_all(dir);
    }
    std::string ramp(const std::string& name, double seconds) {
        std::string p = dir + "/" + name;
        EXPECT_TRUE(core_signals::writeRampWav(p, kRate, seconds));
        return p;
    }
    engine_voice_handle voice(const std::string& path, double trimIn = 0, double trimOut = 0, int loop = 0) {
        engine_voice_options o{};
        o.trim_in_s = trimIn;
        o.trim_out_s = trimOut;
        o.start_s = -1;
        o.loop = loop;
        return engine_voice_create(e, path.c_str(), &o);
    }
    engine_voice& slot(engine_voice_handle h) { return e->voices[(h & 0xFF) - 1]; }
    engine_voice_info info(engine_voice_handle h) {
        engine_voice_info i;
        engine_voice_get_info(e, h, &i);
        return i;
    }
    // Renders `frames` after the workers caught up, at most 4 s at a time (a
    // segment ring holds 5.4 s), so the offline engine never runs dry.
    std::vector<float> render(long frames) {
        std::vector<float> out(2 * (size_t)frames);
        for (long at = 0; at < frames;) {
            EXPECT_TRUE(engine_wait_idle(e, kWaitMs));
            long n = std::min<long>(frames - at, 4 * kRate);
            engine_render_offline(e, out.data() + 2 * at, (uint32_t)n);
            at += n;
        }
        return out;
    }
    // File position (s) that output frame i of a render shows.
    static double shown(const std::vector<float>& out, long i) { return rampSeconds(out[2 * i]); }
    // Polls a condition for up to 10 s (a guard against a hang, not a timing).
    static bool waitFor(const std::function<bool()>& cond) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    int openSegments(engine_voice_handle h) {
        int n = 0;
        for (auto& s : slot(h).segment_state) n += s.load() != 0;
        return n;
    }
};

TEST_F(Streaming, VoiceStartedBeforeItsFileIsReadyStartsAtItsStartWithASecondBuffered) {
    std::string p = ramp("a.wav", 20);
    engine_voice_handle h = voice(p, 3.0);
    engine_voice_start(e, h, 0);
    // Render as a device would, without waiting: silence until it is ready.
    std::vector<float> block(2 * 256);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        engine_render_offline(e, block.data(), 256);
        if (info(h).status == 3) break;  // started in this block
        for (float v : block) ASSERT_EQ(v, 0.0f);
    }
    ASSERT_EQ(info(h).status, 3);
    engine_segment& s = slot(h).segments[slot(h).current_segment];
    EXPECT_GE(s.written.load(), kRate) << "adopted only with one second buffered";
    auto out = render(kRate);
    // The first frames after the switch ramp up from silence; then the file
    // plays from trim-in on, frame by frame.
    long i = kRate / 2;
    double at = 3.0 + (256.0 - kDelay + i) / kRate;
    EXPECT_NEAR(shown(out, i), at, 1.0 / kRate);
}

TEST_F(Streaming, ShortRangeIsReadyWhenWhollyBufferedAndTrimOutLimitsDecoding) {
    std::string p = ramp("b.wav", 30);
    engine_voice_handle shortRange = voice(p, 1.0, 1.5);
    engine_voice_handle trimmed = voice(p, 0.0, 2.0);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    engine_voice& v = slot(shortRange);
    int pending = v.pending_segment.load();
    ASSERT_GE(pending, 0) << "half a second is the whole range: ready without a full second";
    EXPECT_EQ(v.segments[pending].written.load(), kRate / 2);
    EXPECT_EQ(v.segments[pending].eof.load(), 1);

    engine_voice& t = slot(trimmed);
    engine_segment& ts = t.segments[t.pending_segment.load()];
    EXPECT_EQ(ts.written.load(), 2 * kRate) << "nothing decoded past trim-out";

    // Moving trim-out later while it plays makes the loader decode further.
    engine_voice_start(e, trimmed, 0);
    render(kRate);
    engine_voice_set_trim(e, trimmed, 0.0, 4.0);
    auto out = render(2 * kRate);
    EXPECT_EQ(ts.written.load(), 4 * kRate);
    EXPECT_EQ(info(trimmed).status, 3);
    EXPECT_NEAR(shown(out, kRate), (2 * kRate - kDelay) / double(kRate), 1.0 / kRate)
        << "played on past the old end without a gap";
    out = render(2 * kRate);
    EXPECT_EQ(info(trimmed).status, 5);
    EXPECT_EQ(info(trimmed).end_reason, 1);
    EXPECT_EQ(ts.read.load(), 4 * kRate) << "played up to the new end";
    double heardTo = 0;
    for (long k = 0; k < 2 * kRate; ++k)
        if (out[2 * k] != 0) heardTo = shown(out, k);
    EXPECT_NEAR(heardTo, 4.0 - 1.0 / kRate, 1e-6);
}

// A file at another rate is opened at the asked second of the file, and
// plays at the engine rate: one output frame is 1/48000 s of the file.
TEST_F(Streaming, FileAtAnotherRateStartsAtTheAskedSecond) {
    std::string p = dir + "/r.wav";
    ASSERT_TRUE(core_signals::writeRampWav(p, 44100, 10));
    engine_voice_options o{};
    o.start_s = 3.0;
    engine_voice_handle h = engine_voice_create(e, p.c_str(), &o);
    engine_voice_start(e, h, 0);
    auto out = render(kRate / 2);
    for (long i : {1000L, 10000L, 20000L})
        EXPECT_NEAR(shown(out, i), 3.0 + double(i - kDelay) / kRate, 1e-4) << "frame " << i;
    EXPECT_NEAR(info(h).duration_s, 10.0, 1e-9);
}

TEST_F(Streaming, TwoQuickSeeksPlayOnlyTheNewestAndFreeTheOlder) {
    std::string p = ramp("c.wav", 30);
    engine_voice_handle h = voice(p);
    engine_voice_start(e, h, 0);
    render(kRate / 2);
    engine_voice_seek(e, h, 5.0);
    engine_voice_seek(e, h, 12.0);
    auto out = render(kRate);
    // The older position would show as a run of frames a frame apart around
    // 5 s (the 20 ms switch crossfade mixes old and new, which never steps so).
    for (long i = 0; i + 1 < kRate; ++i) {
        double a = shown(out, i), b = shown(out, i + 1);
        ASSERT_FALSE(a > 4.9 && a < 6.1 && std::fabs(b - a - 1.0 / kRate) < 1e-6)
            << "frame " << i << " played the older seek";
    }
    EXPECT_NEAR(shown(out, kRate - 1), 12.0 + (kRate - 1 - kDelay) / double(kRate), 0.01);
    EXPECT_NEAR(info(h).position_s, 13.0, 0.01);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    EXPECT_EQ(openSegments(h), 1) << "only the playing segment is left";
}

TEST_F(Streaming, LoopSegmentIsPreparedAtTrimInAndReplacedWhenTrimInMoves) {
    std::string p = ramp("d.wav", 10);
    engine_voice_handle h = voice(p, 1.0, 1.5, 1);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    engine_voice& v = slot(h);
    int first = v.loop_segment.load();
    ASSERT_GE(first, 0);
    EXPECT_EQ(v.opened_at_s[first].load(), 1.0);

    engine_voice_set_trim(e, h, 1.0005, 1.5);  // within a millisecond: kept
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    EXPECT_EQ(v.loop_segment.load(), first);

    engine_voice_set_trim(e, h, 1.25, 1.5);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    int moved = v.loop_segment.load();
    ASSERT_GE(moved, 0);
    EXPECT_EQ(v.opened_at_s[moved].load(), 1.25);

    // Played: 1.0 → 1.5, then 1.25 → 1.5 again and again, sample-exact.
    engine_voice_start(e, h, 0);
    std::vector<float> out;
    std::vector<float> piece;
    for (int k = 0; k < 8; ++k) {  // small pieces so the loop segment is re-made between jumps
        piece = render(kRate / 8);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    int jumps = 0;
    for (long i = 2 * kDelay + 64; i + 1 < kRate; ++i) {
        double a = shown(out, i), b = shown(out, i + 1);
        if (b < a) {
            ++jumps;
            EXPECT_NEAR(a, 1.5 - 1.0 / kRate, 1.5 / kRate);
            EXPECT_NEAR(b, 1.25, 0.5 / kRate);
        } else {
            ASSERT_NEAR(b - a, 1.0 / kRate, 1e-6) << "frame " << i;
        }
    }
    EXPECT_EQ(jumps, 2);
    EXPECT_EQ(info(h).status, 3);
}

TEST_F(Streaming, FileFailingMidPlayEndsWithAnErrorInsteadOfSilence) {
    std::string p = ramp("e.wav", 20);
    engine_voice_handle h = voice(p);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    // The medium goes: what is not buffered yet can no longer be read.
    std::filesystem::resize_file(p, 44 + 8 * kRate);
    engine_voice_start(e, h, 0);
    auto out = render(10 * kRate);
    engine_voice_info i = info(h);
    EXPECT_EQ(i.status, 6);
    EXPECT_EQ(i.error, ENGINE_CANNOT_DECODE);
    double heard = 0;
    for (long k = 0; k < 10 * kRate; ++k)
        if (out[2 * k] != 0) heard = k;
    EXPECT_GT(heard / kRate, 5.0) << "what was buffered still played";
    EXPECT_LT(heard / kRate, 6.0);
}

TEST_F(Streaming, LoopingVoiceWhoseFileVanishedEndsWithAnError) {
    std::string p = ramp("f.wav", 10);
    engine_voice_handle h = voice(p, 0.0, 0.5, 1);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    std::filesystem::remove(p);
    engine_voice_start(e, h, 0);
    std::vector<float> block(2 * 256);
    // First pass and the prepared loop pass play; the next loop segment cannot
    // be made, so it must end rather than hang at the loop point.
    for (int k = 0; k < 2000; ++k) {
        if (k % 50 == 0) engine_wait_idle(e, 200);  // let the preparer fail its reopen
        engine_render_offline(e, block.data(), 256);
        if (info(h).status != 3) break;
    }
    EXPECT_EQ(info(h).status, 6);
    EXPECT_NE(info(h).error, 0);
    EXPECT_EQ(info(h).end_reason, 1);
}

TEST_F(Streaming, MissingFileFailsTheVoiceWithItsCode) {
    engine_voice_handle h = voice(dir + "/none.wav");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (info(h).status == 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(info(h).status, 6);
    EXPECT_NE(info(h).error, 0);
    engine_voice_start(e, h, 0);
    render(256);
    EXPECT_EQ(info(h).status, 6) << "a start does not hide the failure";
}

TEST_F(Streaming, FortyEightFilesPlayAtOnceAndTheFortyNinthCreateFails) {
    std::vector<engine_voice_handle> hs;
    double expected = 0;
    for (int i = 0; i < ENGINE_MAX_VOICES; ++i) {
        float level = 0.0004f * (float)(i + 1);
        expected += level;
        std::string p = dir + "/v" + std::to_string(i) + ".wav";
        ASSERT_TRUE(core_signals::writeFloatWav(p, kRate, 2 * kRate, [level](long) { return level; }));
        engine_voice_options o{};
        o.start_s = -1;
        hs.push_back(engine_voice_create(e, p.c_str(), &o));
        ASSERT_NE(hs.back(), 0);
    }
    engine_voice_options o{};
    EXPECT_EQ(engine_voice_create(e, (dir + "/v0.wav").c_str(), &o), 0);
    for (auto h : hs) engine_voice_start(e, h, 0);
    auto out = render(kRate);
    for (auto h : hs) EXPECT_EQ(info(h).status, 3);
    EXPECT_NEAR(out[2 * (kRate / 2)], expected, 1e-4) << "every voice is in the mix";
    EXPECT_EQ(e->underruns.load(), 0);
}

// Idle workers sleep until handed work, with no deadline for the preparer
// when no loop plays: each request must wake it. Polled here without
// engine_wait_idle, which wakes the workers itself.
TEST_F(Streaming, RequestsReachWorkersThatWentToSleep) {
    const std::string p = ramp("w.wav", 8);
    engine_voice_handle h = 0;
    // Each on a voice of its own, so that nothing else (a loop playing, a
    // segment freed) wakes the preparer in its place.
    struct Case {
        const char* what;
        std::function<void()> act;  // on the loaded voice; none: the creation is the request
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"create", nullptr, [&] { return slot(h).pending_segment.load() >= 0; }},
        {"seek", [&] { engine_voice_seek(e, h, 3.0); }, [&] { return slot(h).pending_segment.load() >= 0; }},
        {"loop on", [&] { engine_voice_set_loop(e, h, 1); }, [&] { return slot(h).loop_segment.load() >= 0; }},
    };
    for (const Case& c : cases) {
        if (h) engine_voice_release(e, h);
        h = 0;
        render(256);
        ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both asleep
        h = voice(p);
        if (c.act) {
            ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
            render(256);  // the mixer takes the first segment
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            c.act();
        }
        EXPECT_TRUE(waitFor(c.done)) << c.what;
    }
}

// Without a device the loader stands in for the mixer's command handling:
// nothing advances, but starts register, pauses complete and releases free.
TEST(StreamingNoDevice, CommandsApplyAndPausesCompleteAtOnce) {
    std::string dir = fixtures::tempDir("nodevice");
    std::string p = dir + "/g.wav";
    ASSERT_TRUE(core_signals::writeRampWav(p, kRate, 10));
    engine_context* e = engine_create();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->running.load(), 0);
    engine_voice_options o{};
    o.start_s = 2.0;
    engine_voice_handle a = engine_voice_create(e, p.c_str(), &o);
    engine_voice_handle b = engine_voice_create(e, p.c_str(), &o);
    engine_voice_start(e, a, 0);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    engine_voice_info i;
    engine_voice_get_info(e, a, &i);
    EXPECT_EQ(i.status, 2) << "ready, start registered, no device to play it";
    EXPECT_EQ(i.position_s, 2.0);

    // Stand in for a device for a moment so that `a` plays, then lose it.
    {
        std::lock_guard<std::mutex> lock(e->state_lock);
        e->running.store(1);
    }
    std::vector<float> block(2 * 256);
    engine_render(e, block.data(), 256);
    engine_voice_get_info(e, a, &i);
    ASSERT_EQ(i.status, 3);
    {
        std::lock_guard<std::mutex> lock(e->state_lock);
        e->running.store(0);
    }
    engine_voice_pause(e, a);
    engine_voice_stop(e, b, 0, 3.0);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    engine_voice_get_info(e, a, &i);
    EXPECT_EQ(i.status, 4) << "the pause completed without a device";
    double pausedAt = i.position_s;
    engine_voice_get_info(e, b, &i);
    EXPECT_EQ(i.status, 5);
    EXPECT_EQ(i.end_reason, 2);

    engine_voice_release(e, b);
    ASSERT_TRUE(engine_wait_idle(e, kWaitMs));
    EXPECT_EQ(e->voices[(b & 0xFF) - 1].state.load(), 0) << "released voices are freed";
    engine_voice_get_info(e, a, &i);
    EXPECT_EQ(i.position_s, pausedAt) << "nothing advances without a device";
    engine_destroy(e);
    std::filesystem::remove_all(dir);
}

// The watchdog on a fake clock: lost once, after more than 1500 ms without a
// callback, only while running.
TEST(Watchdog, FlagsAStalledOutputOnceAfter1500ms) {
    engine_context* e = engine_create_offline(kRate);  // its loader runs no watchdog
    engine_watchdog w;
    int flagged = 0;
    EXPECT_EQ(engine_watchdog_step(e, &w, 10000), 0);
    e->render_count.fetch_add(1);
    flagged += engine_watchdog_step(e, &w, 10100);  // callback seen at 10100
    flagged += engine_watchdog_step(e, &w, 11600);
    EXPECT_EQ(e->output_lost.load(), 0) << "1500 ms is not yet more than 1500 ms";
    flagged += engine_watchdog_step(e, &w, 11601);
    EXPECT_EQ(e->output_lost.load(), 1);
    for (int64_t t = 11700; t < 30000; t += 100) flagged += engine_watchdog_step(e, &w, t);
    EXPECT_EQ(flagged, 1);

    // Not running: no stall, however long; then running again starts afresh.
    e->output_lost.store(0);
    e->running.store(0);
    for (int64_t t = 30000; t < 40000; t += 100) flagged += engine_watchdog_step(e, &w, t);
    EXPECT_EQ(e->output_lost.load(), 0);
    e->running.store(1);
    flagged += engine_watchdog_step(e, &w, 41000);
    EXPECT_EQ(e->output_lost.load(), 0);
    flagged += engine_watchdog_step(e, &w, 42600);
    EXPECT_EQ(e->output_lost.load(), 1);
    EXPECT_EQ(flagged, 2);
    engine_destroy(e);
}

// A stream the server has not started yet (a sink with a long latency holds
// its first data) is no stall: the 1500 ms count from the start, and a stream
// that is never started is lost 2500 ms later than a stalled one.
TEST(Watchdog, CountsFromTheServersStartOfTheStream) {
    engine_context* e = engine_create_offline(kRate);
    e->output_started.store(0);
    engine_watchdog w;
    EXPECT_EQ(engine_watchdog_step(e, &w, 10000), 0);
    EXPECT_EQ(engine_watchdog_step(e, &w, 11900), 0);
    EXPECT_EQ(e->output_lost.load(), 0) << "1900 ms without a callback before the server started the stream";
    e->output_started.store(1);
    EXPECT_EQ(engine_watchdog_step(e, &w, 12000), 0);
    EXPECT_EQ(engine_watchdog_step(e, &w, 13500), 0);
    EXPECT_EQ(engine_watchdog_step(e, &w, 13501), 1) << "1501 ms after the start";

    e->output_lost.store(0);
    e->output_started.store(0);  // a new open
    EXPECT_EQ(engine_watchdog_step(e, &w, 20000), 0);
    EXPECT_EQ(engine_watchdog_step(e, &w, 24000), 0);
    EXPECT_EQ(engine_watchdog_step(e, &w, 24001), 1) << "never started: lost after 4000 ms";
    engine_destroy(e);
}

TEST(Watchdog, LoaderFlagsARunningOutputWhoseCallbackNeverComes) {
    engine_context* e = engine_create();
    ASSERT_NE(e, nullptr);
    // The loader sleeps while no device runs; that time is no stall.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    {
        std::lock_guard<std::mutex> lock(e->state_lock);
        e->running.store(1);  // a device that started and then went quiet
        e->output_started.store(1);
    }
    engine_wake_workers(e);  // as the open does
    const auto started = std::chrono::steady_clock::now();
    auto deadline = started + std::chrono::seconds(20);
    while (!e->output_lost.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(e->output_lost.load(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500))
        << "the callback gets its 1500 ms from the start";
    engine_status s;
    engine_get_status(e, &s);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(engine_output_lost_reason(e), ENGINE_LOST_SILENT) << "a silent callback is no device gone";
    {
        std::lock_guard<std::mutex> lock(e->state_lock);
        e->running.store(0);
    }
    engine_destroy(e);
}

}  // namespace
